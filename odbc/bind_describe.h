// Binding and describing: the workers behind SQLBindParameter, SQLBindCol, SQLDescribeCol
// and SQLColAttribute, which the driver's own statements call too, and the 64-bit integer
// narrowing of the SQL_C_ULONG conversion.  Shared by the driver's files only.
#ifndef ODBC_BIND_DESCRIBE_H
#define ODBC_BIND_DESCRIBE_H

#include "cli.h"
#include "stmt.h"

#include "int8.h"
#include "vlmodbc.h"

// The drivers' own column attributes.
constexpr int32_t CLI_COLATTR_FLAGS = SQL_VLM_DESC_FLAGS;
constexpr int32_t CLI_COLATTR_EXT_ID = SQL_VLM_DESC_EXTENDED_TYPE_CODE;
constexpr int32_t CLI_COLATTR_EXT_NAME = SQL_VLM_DESC_EXTENDED_TYPE_NAME;
constexpr int32_t CLI_COLATTR_EXT_OWNER = SQL_VLM_DESC_EXTENDED_TYPE_OWNER;
constexpr int32_t CLI_COLATTR_ALIGNMENT = SQL_VLM_DESC_EXTENDED_TYPE_ALIGNMENT;
constexpr int32_t CLI_COLATTR_SOURCE_TYPE = SQL_VLM_DESC_SOURCE_TYPE_CODE;

// A value beyond the range of its target (22003).
constexpr int32_t CLI_E_NUM_RANGE = 11025;

// SQLBindParameter's worker; the caller holds the statement.  0 or the posted error.
SQLRETURN cli_stmt_bind_param(cli_stmt *stmt, int32_t number, int32_t io_type, int16_t value_type,
                              int16_t param_type, SQLULEN column_size, int16_t digits, SQLPOINTER value,
                              SQLLEN buffer_length, SQLLEN *length_ptr, int32_t *warn);
// SQLBindCol's worker.
SQLRETURN cli_stmt_bind_col(cli_stmt *stmt, int32_t column, int16_t target_type, SQLPOINTER target,
                            SQLLEN buffer_length, SQLLEN *length_ptr, int32_t *warn);
// SQLDescribeCol's worker in the build's characters (the buffer length counts them).
SQLRETURN cli_stmt_describe_col(cli_stmt *stmt, int32_t column, cli_char *name, int32_t buffer_length,
                                int32_t *name_length, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                                SQLSMALLINT *nullable, int32_t *warn);
// SQLColAttribute's worker in the build's characters (the wide build's buffer length and
// reported length count bytes).
SQLRETURN cli_stmt_col_attr(cli_stmt *stmt, int32_t column, int32_t field, SQLPOINTER buf, int32_t buffer_length,
                            SQLSMALLINT *string_length, SQLLEN *numeric, int32_t *warn);
// Whether a column attribute is a text.
bool cli_col_attr_is_text(int32_t field);

// The 32-bit form of an INT8 for SQL_C_ULONG: the low 32 bits of the magnitude, negated for
// a negative value.  0, or 11025 (unposted, nothing written) for a magnitude beyond 32 bits.
int32_t cli_int8_to_int4(const vlm_int8_t *value, int32_t *out);

#endif
