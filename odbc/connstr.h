// Connection strings: the scanner, the keyword parser into the settings record, the output
// string builder, the masks of the settings a connection needs, and the password step.
// Every operation takes an optional connection header: with one, diagnostics are posted on
// it and *warn (when given) is set for a warning; without one nothing is posted.
#ifndef ODBC_CONNSTR_H
#define ODBC_CONNSTR_H

#include "cli.h"

// The longest connection string processed, in characters.
constexpr int32_t CLI_CONNSTR_MAX = 1024;

// Driver numbers of connection-string handling.
enum cli_connstr_errno : int32_t {
    CLI_E_TRUNCATED = 11003,
    CLI_E_UNKNOWN_KEYWORD = 11005,
    CLI_E_BAD_VALUE = 11060,
    CLI_E_YES_NO = 11317,
    CLI_E_ZERO_ONE = 11318
};

// Where the scan of a string stands between calls of cli_connstr_next_pair.
struct cli_connstr_scan {
    const cli_char *text;
    int32_t length;
    int32_t pos;
};

// The next keyword and value of the string (first = 1 starts at its beginning, 0 goes on from
// the scan's position).  Both buffers (CLI_CONNSTR_MAX + 1 characters) are cleared first; an
// empty keyword means the end.  length -3: terminated string.
SQLRETURN cli_connstr_next_pair(cli_handle *conn, cli_connstr_scan *scan, const cli_char *string, int32_t length,
                                cli_char *keyword, cli_char *value, int32_t first);
// The value of the first pair whose upper-cased keyword begins with `word` (word_length
// characters, -3 terminated); empty when no pair matches.  value holds CLI_CONNSTR_MAX + 1.
SQLRETURN cli_connstr_find(cli_handle *conn, const cli_char *string, int32_t length, const char *word,
                           int32_t word_length, cli_char *value);
// Applies every pair of the string to the settings in order; stops at the first bad value
// with -1 (posting 11060 with 11317 or 11318 on a connection).
SQLRETURN cli_connstr_parse(cli_handle *conn, cli_connattrs *settings, const cli_char *string, int32_t length,
                            int32_t *warn);

// The output connection string (browse = 0: complete form, 1: browse form) into a buffer of
// `size` characters; *out_length gets the length of the whole string even when it was cut
// (11003 posted).
SQLRETURN cli_connstr_build(cli_handle *conn, const cli_connattrs *settings, cli_char *buffer, int32_t size,
                            int32_t *out_length, int32_t browse, int32_t *warn);

// The appending state of the builder.
struct cli_connstr_out {
    cli_handle *conn;
    cli_char *buffer;
    int32_t size;
    int32_t used;       // characters the whole string has so far
    int32_t written;    // characters in the buffer
    int32_t truncated;
    int32_t *warn;
};
// Appends one piece of `length` characters (see the builder's cutting rule).
void cli_connstr_append(cli_connstr_out *out, const cli_char *piece, int32_t length);
// Appends keyword, "=", the value when not empty, and ";".
void cli_connstr_append_pair(cli_connstr_out *out, const char *keyword, const cli_char *value);

uint32_t cli_kwmask_network();
uint32_t cli_kwmask_login();
uint32_t cli_kwmask_database();
uint32_t cli_kwmask_dsn();
uint32_t cli_kwmask_optional();
// The present bits a connection with these settings needs.
uint32_t cli_kwmask_required(const cli_connattrs *settings);
// -1 when a bit of the mask is missing from the connection's settings, else 0.
int32_t cli_kw_missing(const cli_dbc *dbc, uint32_t mask);

// The password step over narrow texts of CLI_PWD_STORED_MAX + 1 bytes: direction 1 makes the
// stored form of the plain text, direction 2 the plain text of a stored form beginning "EP "
// (any other text is copied unchanged).  0, or -1 when the step failed (output left empty).
constexpr int32_t CLI_PWD_STORED_MAX = 511;
int32_t cli_dsn_password_xform(char *stored, char *plain, const char *user, int32_t direction);

// Text helpers of the settings record: length, copy into a field of `cap` characters (cut),
// comparison with an ASCII word.
int32_t cli_text_length(const cli_char *s, int32_t length);
void cli_text_set(cli_char *field, size_t cap, const cli_char *from, int32_t length);
void cli_text_set_ascii(cli_char *field, size_t cap, const char *from);
#define CLI_SET(field, from, length) cli_text_set((field), sizeof(field) / sizeof(cli_char), (from), (length))

#endif
