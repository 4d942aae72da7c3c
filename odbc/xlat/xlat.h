// The binding of a connection to the translation library: loading the library and its
// options, unloading them, the conversion wrappers with their one error rule, and the
// translation of column text into the application's buffer.  The wide build (odbcdrvw)
// binds all eleven entries and three options; the narrow build (odbcdrv) seven entries and
// one option.
#ifndef ODBC_XLAT_XLAT_H
#define ODBC_XLAT_XLAT_H

#include "cli.h"

// Code-set numbers: none determined, and Unicode (the wide side of an option).
constexpr int32_t CLI_CS_NONE = 0xE000;
constexpr int32_t CLI_CS_UNICODE = 0xE005;

// Driver numbers of the binding.
constexpr int32_t CLI_E_XLAT_LOAD = 11048;
constexpr int32_t CLI_E_XLAT_OPTION = 11066;

// The conversion results.
enum cli_xlat_result : int32_t {
    CLI_XLAT_BAD_CHAR = -21000,
    CLI_XLAT_SPLIT_CHAR = -21001,
    CLI_XLAT_FULL = -21002,
    CLI_XLAT_NO_TRANSLATION = -21003,
    CLI_XLAT_UNKNOWN = -21004
};

// The entries, by their slot in the connection's state.
enum cli_xlat_entry : int32_t {
    CLI_XE_D2S_W, CLI_XE_D2S, CLI_XE_S2D_W, CLI_XE_S2D, CLI_XE_U2C, CLI_XE_C2U,
    CLI_XE_LOAD, CLI_XE_UNLOAD, CLI_XE_CSNUM, CLI_XE_S2D_EXP, CLI_XE_D2S_EXP
};

// The options of the state: client-to-database, client-to-Unicode, database-to-Unicode.
enum cli_xlat_option_slot : int32_t { CLI_XO_CLIENT_DB, CLI_XO_CLIENT_UNI, CLI_XO_DB_UNI };

// A conversion entry, in the argument order of the ODBC translation interface.
using cli_xlat_convert_fn = int32_t (*)(uint32_t option, int16_t sql_type, void *in, int32_t in_len, void *out,
                                        int32_t out_max, int32_t *out_len, unsigned char *err, int16_t err_max,
                                        int16_t *err_len);

// Loads the library the connection names (a pending TRANSLATIONDLL setting, else the path
// kept, else "langxlat.dll"), the option the application chose (a pending TRANSLATIONOPTION,
// else the one chosen before) and the options of the code sets
// of the connection's CLIENT_LOCALE and DB_LOCALE, whose numbers go to the two outputs
// (0xE000 while undetermined).  numbers_only = 1 only asks the numbers (the library is
// unloaded again).  0, or -1 with 11048 posted and nothing left loaded.
SQLRETURN cli_xlat_load(cli_dbc *dbc, int32_t *out_client_cs, int32_t *out_db_cs, int32_t numbers_only,
                        int32_t *warn);
// Makes the option the connection's chosen client-to-database option, unloading the one it
// replaces: recorded only without a loaded library or without a LoadTrans entry, else
// loaded from VELMORTADIR's lvx folder.  0, or -1 with 11066 posted (no VELMORTADIR, or
// the library refused) and the recorded option 0.
SQLRETURN cli_xlat_option(cli_dbc *dbc, int32_t option, int32_t *warn);
// Unloads the loaded options and the library; the client-to-database option stays
// recorded for the next load.  0.
SQLRETURN cli_xlat_unload(cli_dbc *dbc, int32_t *warn);

// The conversions.  *in_len: the input's bytes, then the bytes consumed; *out_len: the
// output buffer's bytes, then the bytes produced.  0, or -21000 (invalid character),
// -21001 (the input ends inside a character: the tail is left for the next piece), -21002
// (the output is full), -21003, -21004; after -21000 to -21002 the lengths say what was
// consumed and produced before the failure.  Nothing is posted.  Without a loaded library
// the narrow forms copy the text unchanged.
int32_t cli_narrow_to_dsn(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len);
// As above into a NUL-terminated output (one byte kept for the terminator).
int32_t cli_dsn_to_narrow(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len);
#if defined(CLI_WIDE)
int32_t cli_wide_to_dsn(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len);
// Into a wide output NUL-terminated at an even position (two bytes kept).
int32_t cli_dsn_to_wide(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len);
int32_t cli_wide_to_client(cli_dbc *dbc, const void *in, int32_t *in_len, void *out, int32_t *out_len);
#endif

// The most bytes that n bytes of data-source text become for the application (the
// library's SrcToDrvExpansion; n itself without it).
int32_t cli_xlat_expansion(cli_dbc *dbc, int32_t n);
// The bytes a data-source text converts to for the application (measured); -1 when it does
// not convert.
int64_t cli_xlat_measure(cli_dbc *dbc, const char *data, int32_t len);

// A character column's text into the application's narrow buffer: the bytes of data from
// *returned onward are converted into out (size bytes, one kept for the terminator).  On
// success *length gets the bytes produced and *returned reaches data_len.  A full buffer
// posts warning 11003: *returned advances by what was consumed and *length gets the length
// the whole rest converts to.  Other failures are posted on h.  0 or -1.
SQLRETURN cli_xlat_col_text(cli_handle *h, cli_dbc *dbc, const char *data, int32_t data_len, int32_t *returned,
                            char *out, SQLLEN size, SQLLEN *length, int32_t *warn);
// One received piece of a TEXT value into the application's narrow buffer (size bytes,
// one kept for the terminator): *consumed and *produced say what was done.  0; -21001
// unposted when the piece ends inside a character (its tail, piece_len - *consumed bytes,
// goes before the next piece); -21002 with warning 11003 posted for a full buffer; other
// failures posted (-21000, -21003 and -21004; anything else as -21004) and -1.
int32_t cli_xlat_text_piece(cli_handle *h, cli_dbc *dbc, const char *piece, int32_t piece_len, int32_t *consumed,
                            char *out, SQLLEN size, SQLLEN *produced, int32_t *warn);

// Decodes a library error text: an error number, optionally "(" a ":" b ")" with the input
// bytes left unconverted and the output bytes left over (both 0 when absent).  The number;
// -21004 when there is none or a number passes the 32-bit range; the lowest 32-bit value
// for an empty text.
int32_t cli_xlat_error(const char *text, int32_t *out_unconverted, int32_t *out_left_over);
// Skips blanks and the characters that are neither digits nor signs, remembering the last
// of those in *sep (0 when none); the position after them.
const char *cli_xlat_skip_sep(const char *p, char *sep);
// Reads a signed decimal number at *p and moves past it: 1, 0 when no digit is there, -1
// when it passes the 32-bit range.
int32_t cli_xlat_scan_int(const char **p, int32_t *value);

// The plain name of a decorated entry name ("_LoadTrans@8" -> "LoadTrans"); the kit's
// libraries export plain names only.
const char *cli_xlat_plain_name(const char *decorated, char *buf, size_t size);

#endif
