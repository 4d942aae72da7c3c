// The two halves every conversion routine ends in: the item writers, which put a parameter
// value of a server type into SQ_BIND (or into an open insert cursor's row buffer), and the
// column readers, which take a column's value out of the current row (or a routine's reply
// values); with the value routines the conversions share (date-time text, number text,
// hexadecimal, doubles as text, and the ODBC numeric, interval and 64-bit structures).
#ifndef ODBC_CONV_VALUES_H
#define ODBC_CONV_VALUES_H

#include "desc.h"
#include "stmt.h"

#include "datetime.h"
#include "decimal.h"
#include "int8.h"

#include <sqltypes.h>

// Driver numbers of the value routines.
enum cli_value_errno : int32_t {
    CLI_E_VALUE_CUT = 11003,            // warning: data truncated
    CLI_E_TIME_HAS_DATE = 11023,        // a fraction or date part would be lost (22001/01S07 family)
    CLI_E_OUT_OF_RANGE = 11025,         // 22003
    CLI_E_NUMBER_TEXT = 11026,
    CLI_E_DATETIME_TEXT = 11027,        // 22008
    CLI_E_DATETIME_FORMAT = 11104,      // 22007
    CLI_E_INTERVAL_TEXT = 11105,
    CLI_E_CAST = 11106,                 // 22018
    CLI_E_FRACTION_CUT = 11278,         // warning 01S07
    CLI_E_ROW_VALUE = 11020             // a value reaches past its row or message
};
// The value routines' own result for a number that no structure or DECIMAL holds.
constexpr int32_t CLI_VALUE_OVERFLOW = -1200;

// ---- item writers (conv/param_items.cpp) ---------------------------------------------------
//
// (statement, value in the server type's form, length/indicator (SQL_NULL_DATA: NULL; for
// text and bytes the byte count), IPD record, APD record or none, warning flag) -> 0 or the
// posted error.  An item is the type word, the extended type names of some types, the
// indicator (-1 and a 0 word for NULL, then nothing), the length word and the value; only
// the value goes into an open insert cursor's row buffer.
using cli_item_writer = SQLRETURN (*)(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                                      cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_smallint(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                            cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_integer(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                           cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_float(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                         cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_smallfloat(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                              cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_decimal(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                           cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_date(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                        cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_datetime(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                            cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_interval(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                            cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_int8(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                        cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_char(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                        cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_blob(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                        cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_boolean(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                           cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_smartlob(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                            cli_descrec *apd, int32_t *warn);
SQLRETURN cli_bind_udt(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                       cli_descrec *apd, int32_t *warn);

// Bytes of a smart large object's handle.
constexpr int32_t CLI_LO_HANDLE_SIZE = 72;

// ---- column readers (conv/col_readers.cpp) -------------------------------------------------
//
// (statement, target in the server type's form (the application's bytes for the piecewise
// readers), length out (-1 NULL, else the value's size), IRD record, ARD record, warning flag)
// -> 0, 100 when a value read in pieces has nothing left, or the posted error.  The value is
// taken at the record's offset in the current row, or from the reply values when the
// statement's reply-values flag is set; every length taken from the data is checked against
// the end of the row first (11020).
using cli_col_reader = SQLRETURN (*)(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                     cli_descrec *ard, int32_t *warn);
SQLRETURN cli_col_smallint(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn);
SQLRETURN cli_col_integer(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn);
SQLRETURN cli_col_smallfloat(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                             int32_t *warn);
SQLRETURN cli_col_float(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                        int32_t *warn);
SQLRETURN cli_col_decimal(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn);
SQLRETURN cli_col_datetime(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn);
SQLRETURN cli_col_int8(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                       int32_t *warn);
SQLRETURN cli_col_boolean(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn);
SQLRETURN cli_col_char(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                       int32_t *warn);
SQLRETURN cli_col_varbytes(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn);
SQLRETURN cli_col_udt_bytes(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                            int32_t *warn);
// TEXT and BYTE: the next piece of the value, which is asked for (SQ_FETCHBLOB with the row's
// descriptor) once per value and held in the statement's work buffer while its pieces are
// read; TEXT is translated for SQL_C_CHAR as character data.  A NULL asks for nothing.
SQLRETURN cli_col_blob(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                       int32_t *warn);
// The result of a TEXT or BYTE read deferred to the end of the fetch round (cli_fetch_blobs).
constexpr SQLRETURN CLI_BLOB_DEFERRED = 31415;
// The statement's blob_defer_on while a bound column converts (1) and while SQLGetData reads (2).
constexpr int16_t CLI_BLOB_DEFER_BOUND = 1;
constexpr int16_t CLI_BLOB_DEFER_GET_DATA = 2;
// Leaves the column's TEXT or BYTE value to cli_fetch_blobs when several rows come a request
// and the value is read from its start into the record being converted (not NULL, not
// empty): CLI_BLOB_DEFERRED; 0 when it is to be read now; or the posted error.  A value
// SQLGetData reads is held for its later pieces and leaves the row statuses alone.
SQLRETURN cli_blob_defer(cli_stmt *stmt, cli_descrec *ird, cli_descrec *ard, int32_t *warn);
// Reads the deferred TEXT and BYTE values of the round in one exchange: SQ_FETARRSIZE with
// their count, SQ_FETCHBLOB with each descriptor from the last to the first, then each
// value's pieces through its column's conversion into the buffers of its row; a conversion
// with information marks its row SQL_ROW_SUCCESS_WITH_INFO.  0, 1 (information) or -1.
SQLRETURN cli_fetch_blobs(cli_stmt *stmt, int32_t *warn);
// The whole TEXT or BYTE value of the current row's column (fetched once, as above): its
// bytes, their count and whether it is NULL.  0 or the posted error.
SQLRETURN cli_blob_value(cli_stmt *stmt, cli_descrec *ird, const char **data, int32_t *size, bool *null,
                         int32_t *warn);

// Every reader first hands over to the record's column routine when it has one (desc.h).

// The bytes of the record's field in the current row, to the row's end: false when the row
// or the offset is not there.
bool cli_col_row_bytes(cli_stmt *stmt, const cli_descrec *ird, const unsigned char **p, size_t *left);
// The next piece of a character or byte value of `size` bytes into the application's
// buffer, as the character readers deliver it: cut to SQL_ATTR_MAX_LENGTH, continued from
// the record's count of bytes returned, translated for a narrow call when translate is set
// (not for SQL_C_BINARY), an empty value once with length 0, then 100.
SQLRETURN cli_col_piece(cli_stmt *stmt, const char *data, int32_t size, void *target, SQLLEN *length,
                        cli_descrec *ird, cli_descrec *ard, int32_t translate, int32_t *warn);
// A NULL value read in pieces: SQL_NULL_DATA once, then 100.
SQLRETURN cli_col_null_piece(cli_descrec *ird, SQLLEN *length);

// A packed DECIMAL of the record's column as a double, under the connection's locale.
SQLRETURN cli_decimal_to_double(cli_stmt *stmt, cli_descrec *ird, const char *packed, double *out);
// The part of a text of `total` bytes not yet returned (the IRD record's count) into the
// ARD record's buffer, which is cleared first: a rest that does not fit gives 11025 when
// no_truncate is set and the rest exceeds `minimum`, else what fits with warning 11003.
SQLRETURN cli_text_to_buffer(cli_stmt *stmt, int32_t total, const char *text, SQLLEN *length, int32_t no_truncate,
                             int32_t minimum, cli_descrec *ird, cli_descrec *ard, int32_t *warn);

// ---- value text forms and ODBC structures (conv/value_text.cpp) ---------------------------

// The ODBC forms of date and time text into the canonical text "yyyy-mm-dd hh:mm:ss.fffff"
// (out_text, at least 32 bytes) and its qualifier; target 91, 92 or 93; column set for a
// column conversion; flag_b and flag_c passed through from the caller.  0 or the posted error.
SQLRETURN cli_parse_datetime_text(cli_stmt *stmt, int32_t column, int32_t target, const char *text, int32_t length,
                                  char *out_text, int32_t *out_qualifier, int32_t flag_b, int32_t flag_c,
                                  int32_t *warn);
void cli_text_to_timestamp(const char *text, int32_t target, SQL_TIMESTAMP_STRUCT *out);
// Broken-down DATETIME fields {fraction, second, minute, hour, day, month from 0, year - 1900}.
void cli_dtfields_to_timestamp(const int32_t *fields, SQL_TIMESTAMP_STRUCT *out, int32_t qualifier);
void cli_append_fraction(char *text, uint32_t nanoseconds);

// Numeric text checked and converted for a C target type (4, -16, 5, -15, 7, 8, -28, -26, -6,
// -18, -17, -7); the value as a double.  0 or the posted error.
SQLRETURN cli_check_number_text(cli_stmt *stmt, const char *text, int32_t length, int32_t column,
                                int32_t target_type, double *out_value, int32_t *warn);

int32_t cli_hex_pair(const char *pair, unsigned char *out);
void cli_hex_to_bytes(const char *text, unsigned char *out, int32_t length);
void cli_bytes_to_hex(const unsigned char *data, char *out, int32_t count);
void cli_localize_point(char *out, const char *text);

// A double as text for a character buffer of *in_out_length bytes (the text's length comes
// back); type 8 DOUBLE (15 digits) or 7 REAL (7 digits).  0 or the posted error.
SQLRETURN cli_double_to_text(cli_stmt *stmt, double value, int32_t *in_out_length, char *out, int32_t column,
                             int32_t type, int32_t *warn);

int32_t cli_decimal_prec(const dec_t *value);
void cli_decimal_prec_bytes(const dec_t *value, unsigned char *out);

// 64-bit integers: up to 8 little-endian bytes into an INT8, and back (signed or unsigned).
void cli_bigint_to_int8(int32_t is_signed, const unsigned char *bytes, vlm_int8_t *out, int32_t length);
SQLRETURN cli_int8_to_bigint(cli_stmt *stmt, int32_t is_signed, void *out, const vlm_int8_t *value, int32_t *warn);

// SQL_NUMERIC_STRUCT.
void cli_long_to_numeric(int32_t value, SQL_NUMERIC_STRUCT *out);
void cli_int8_to_numeric(cli_stmt *stmt, SQL_NUMERIC_STRUCT *out, const vlm_int8_t *value);
// kind: 1 SMALLINT, 2 INTEGER, 6 SERIAL.
SQLRETURN cli_numeric_to_long(cli_stmt *stmt, const SQL_NUMERIC_STRUCT *numeric, int32_t *out, int32_t kind,
                              int32_t *warn);
SQLRETURN cli_numeric_to_int8(cli_stmt *stmt, const SQL_NUMERIC_STRUCT *numeric, vlm_int8_t *out, int32_t *warn);
// 0, or -1200 (unposted) for a scale or magnitude the structure or a DECIMAL cannot hold.
int32_t cli_decimal_to_numeric(SQL_NUMERIC_STRUCT *out, const dec_t *value, int32_t precision, int32_t scale);
int32_t cli_numeric_to_decimal(const SQL_NUMERIC_STRUCT *numeric, dec_t *out, int32_t scale);

// SQL_INTERVAL_STRUCT and INTERVAL values.
int32_t cli_qual_interval_code(int32_t qualifier);
int32_t cli_interval_code_qual(int32_t code, int32_t leading_precision, int32_t fraction_digits);
int32_t cli_interval_to_struct(const intrvl_t *value, SQL_INTERVAL_STRUCT *out, int32_t qualifier);
int32_t cli_struct_to_interval(const SQL_INTERVAL_STRUCT *value, intrvl_t *out, int32_t leading_precision);
int32_t cli_text_to_interval(int32_t code, int32_t leading_precision, int32_t fraction_digits, const char *text,
                             intrvl_t *out);
SQLRETURN cli_interval_to_long(cli_stmt *stmt, const intrvl_t *value, int32_t qualifier, int32_t code, int32_t *out,
                               int32_t *warn);
SQLRETURN cli_long_to_interval(cli_stmt *stmt, int32_t value, int32_t code, int32_t leading_precision,
                               int32_t fraction_digits, intrvl_t *out, int32_t *warn);
SQLRETURN cli_long_to_interval_struct(cli_stmt *stmt, int32_t value, SQL_INTERVAL_STRUCT *out, int32_t code,
                                      int32_t *warn);
SQLRETURN cli_interval_struct_to_long(cli_stmt *stmt, int32_t *out, const SQL_INTERVAL_STRUCT *value,
                                      int32_t *warn);
SQLRETURN cli_interval_frac_scale(cli_stmt *stmt, SQL_INTERVAL_STRUCT *value, int32_t digit_index, int32_t column,
                                  int32_t *warn);

#endif
