// The paths of FETCH behind the statement itself: the fetch-array mode of the sequential
// fetch, the scroll fetch with its reuse of the rows already buffered, and the steps of a
// refill that the two share.
#ifndef CLIENTRT_SQLRT_SQLI_FETCH_H
#define CLIENTRT_SQLRT_SQLI_FETCH_H

#include <cstdint>

#include "sqlcursor.h"
#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqlitcb.h"

// The largest buffer a fetch asks for: the size travels as a 16-bit field.
constexpr int32_t SQLI_FETCH_BUF_MAX = 32767;

// Fetch directions of a _FetchSpec.
enum : int32_t {
    SQLI_DIR_NEXT = 1,
    SQLI_DIR_PREVIOUS = 2,
    SQLI_DIR_FIRST = 3,
    SQLI_DIR_LAST = 4,
    SQLI_DIR_CURRENT = 5,
    SQLI_DIR_ABSOLUTE = 6,
    SQLI_DIR_RELATIVE = 7
};

// Errors of the fetch paths.
enum : int32_t {
    FETCH_E_NOMEM = -406,
    FETCH_E_NOCURRENT = -423,   // CURRENT or RELATIVE 0 before any row
    FETCH_E_HOSTSIZE = -486,    // a host without a positive size in fetch-array mode
    FETCH_E_ARRAY = -1831       // more rows in a batch than the fetch array holds
};

// Whether the deferred prepare is on with open-fetch-close in force.
bool sqli_fetch_defprep_ofc(const _vlm_cursor *cursor, sqlitcb *s);
// The buffer size a fetch request asks for (at most SQLI_FETCH_BUF_MAX).
int32_t sqli_fetch_bufsize(const _vlm_cursor *cursor, sqlitcb *s);
// Where a FETCH began its request: one that stops before the request goes out takes back
// what it wrote, so that none of it goes out in front of the connection's next request,
// and output types it marked sent stay to be sent.
struct sqli_fetch_mark {
    sqli_iobuf *io = nullptr;
    sqli_wmark at{};
    int32_t types = 0;   // the cursor's output-type flags before
};
// Takes back what the FETCH of m wrote, unless part of it went out already.
void sqli_fetch_unsend(_vlm_cursor *cursor, const sqli_fetch_mark &m);
// Writes SQ_ID unless the statement's id goes with a deferred prepare still being sent,
// and negotiates the output types when the server wants them and the cursor has not yet;
// *mark (unless null) where it began.  0, or the sqlcode of a failed negotiation, with
// nothing of this FETCH left to send.
int32_t sqli_fetch_prologue(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, int32_t named,
                            sqlitcb *s, sqli_fetch_mark *mark);
// The size of the row at the read position: its own size for rows of variable size.
int32_t sqli_fetch_row_size(const _vlm_cursor *cursor);

// Before a refill in fetch-array mode: the buffer grows to hold the whole array (at most
// SQLI_FETCH_BUF_MAX bytes, the process fetch-array size lowered to what fits), shared with
// the bound statement block.  0, or -406 recorded.
int32_t sqli_fetarr_buffer(_vlm_cursor *cursor, sqlitcb *s);
// Delivers every buffered row into the host arrays (the items of out, else the count items
// at items), each host variable and indicator stepping one element a row, then set back to
// the array's start; sqlerrd[2] the rows delivered.  flags: the named and NULL-check flags
// of the row conversion.  The sqlcode.
int32_t sqli_fetch_array(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out,
                         int32_t flags, sqlitcb *s);

// Negotiation flags of a cursor's fetch: SQ_RET_TYPE written, the first one of the
// statement, the negotiated types kept, qualifiers checked; and output through a named
// SQL descriptor.
constexpr int32_t SQLI_RETTYPE_FETCH = 29;
constexpr int32_t SQLI_RETTYPE_FETCH_NAMED = 61;
// The output-type negotiation of a fetch (only with an object-relational server): the
// block's negotiated list (_SQCrettype) becomes one entry per output item, SQ_RET_TYPE
// written when a pairing needs it (else the list is dropped), and the block marked as
// negotiated.  0, or the error recorded (-406 and the writer's).
int32_t sqli_rettype_send(_vlm_cursor *cursor, sqlitcb *s, int32_t count, sqlvar_struct *items,
                          int32_t flags);

// The buffer test of a scroll fetch: *direction and *row are rewritten to what the server is
// asked for.  0 the row is served from the buffer (the read position on it), 1 ask the
// server, -1 stop (the sqlcode recorded).
int32_t sqli_scroll_inbuf(_vlm_cursor *cursor, int32_t *direction, int32_t *row, sqlitcb *s);
// The FETCH of a scroll cursor: the row chosen by the _FetchSpec (the row number from the
// first item of rowdesc when it has one) from the buffer or from the server, into out (else
// the cursor's output list).  The sqlcode.
int32_t sqli_fetch_scroll(_vlm_cursor *cursor, sqlda *rowdesc, sqlda *out, int32_t named,
                          const _FetchSpec *spec, const char *desc_name, sqlitcb *s);

#endif
