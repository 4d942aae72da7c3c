// Smart large objects in the driver: the client functions that an application calls through
// "{call vlm_lo_...}" escapes (lo_clientfns.cpp), the server routines they execute through
// the fast path, and the automatic large objects of BLOB and CLOB parameters and columns
// under statement attribute 2262 (lo_auto.cpp).  Shared by the driver's files only.
#ifndef ODBC_LO_FNS_H
#define ODBC_LO_FNS_H

#include "desc.h"
#include "stmt.h"

#include <cstdint>

// Sizes of the runtime's records in their client form, and of their compact forms.
constexpr int32_t CLI_LO_SPEC_SIZE = 596;
constexpr int32_t CLI_LO_STAT_SIZE = 644;
constexpr int32_t CLI_LO_SPEC_COMPACT = 164;
constexpr int32_t CLI_LO_STAT_COMPACT = 212;
// The most bytes one SQ_LODATA piece carries.
constexpr int32_t CLI_LO_PIECE = 32000;

// The server routine's handle of a signature on the statement's connection: looked up once
// per connection (SQ_GETROUTINE), then taken from the connection's cache.
SQLRETURN cli_fp_routine(cli_stmt *stmt, const char *signature, int32_t *routine, int32_t *warn);
// Executes the routine with the statement's parameters (SQ_EXFPROUTINE and SQ_BIND); the
// reply's values go into the output and input/output parameters.
SQLRETURN cli_fp_exec(cli_stmt *stmt, int32_t routine, int32_t *warn);
// Stores a value into an output parameter's buffer in its C type (the zeroing of the seek
// and tell positions uses it with 0).
SQLRETURN cli_lofn_zero_output(cli_stmt *stmt, cli_descrec *app, cli_descrec *impl, int32_t value, int32_t *warn);
// The same for any 64-bit value (the values of a routine's reply).
SQLRETURN cli_lofn_store_integer(cli_stmt *stmt, cli_descrec *app, cli_descrec *impl, int64_t value, int32_t *warn);
// The compact forms used towards old servers: from the client form (596 / 644 bytes) into
// the compact one (164 / 212), and back.
void cli_lospec_compact(const unsigned char *spec, unsigned char *out);
void cli_lospec_expand(const unsigned char *compact, unsigned char *out);
void cli_lostat_compact(const unsigned char *stat, unsigned char *out);
void cli_lostat_expand(const unsigned char *compact, unsigned char *out);
// Whether the connection's server takes the compact forms.
bool cli_lo_old_server(const cli_dbc *dbc);
// Drops the connection's routine handles (the session ended).
void cli_routine_cache_drop(cli_dbc *dbc);

// Reads a whole spool file into a new buffer of at most `most` bytes and removes the file;
// *out and *count receive the buffer (the caller frees it with std::free) and the bytes read.
// The path is emptied.  0, or the posted error (-461 open, -463 read, -462 removal, 11061).
SQLRETURN cli_spool_load(cli_stmt *stmt, char *path, int32_t most, char **out, int32_t *count, int32_t *warn);
// Turns the BLOB and CLOB values of the current parameter row into new smart large objects
// whose handles the parameters then carry.  0, or the failure of the helper calls.
SQLRETURN cli_lo_auto_insert(cli_stmt *stmt, int32_t from_dae, int32_t *warn);
// After the row went: the parameters' handles are dropped and their conversions chosen
// afresh for the next row.
void cli_lo_handles_clear(cli_stmt *stmt);
// Whether some parameter of the statement is a described BLOB or CLOB.
bool cli_params_have_smartlob(const cli_stmt *stmt);
// Ends the automatic read of a column's large object: the descriptor is closed on the
// server and the secondary statement dropped (at the next row, at close and at drop).
void cli_lo_read_end(cli_stmt *stmt, int32_t *warn);

#endif
