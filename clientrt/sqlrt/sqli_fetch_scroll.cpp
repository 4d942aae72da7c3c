// The FETCH of a scroll cursor.  The rows of the buffer are a window of the result, rows
// _SQCfirst to _SQClast (numbered from 1), as the server's SQ_TUPID placed them; a fetch
// that lands inside the window is served from the buffer, any other asks the server with
// SQ_SFETCH.  The server's rows go into a buffer of their own, so that a failed fetch
// leaves the previous window whole and usable.
#include "sqlrt/sqli_fetch.h"

#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

enum : int32_t {
    NOT_FOUND = 100,
    E_BADWINDOW = -408   // the server placed its rows where no row of the result can be
};

int32_t scroll_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

bool scroll_varsize(const _vlm_cursor *c) { return c->_SQCcl_num != 0 && c->_SQCcl_tupleinfo != nullptr; }

// The index (from 0) of the row at the read position: the rows of the window delivered.
int64_t scroll_position(const _vlm_cursor *c)
{
    if (scroll_varsize(c))
        return std::max(c->_SQCcl_tupleinfo->last, 0);
    if (c->_SQCtsize < 1 || c->_SQCtbuf == nullptr || c->_SQCtuple == nullptr)
        return 0;
    return (c->_SQCtuple - c->_SQCtbuf) / c->_SQCtsize;
}

// The rows the buffer holds, when the window the server gave agrees with them: first at
// least 1, and last - first + 1 rows.  -1 otherwise.
int64_t scroll_held(const _vlm_cursor *c)
{
    const int64_t held = scroll_position(c) + std::max<int32_t>(c->_SQCtcount, 0);
    if (c->_SQCfirst < 1 || static_cast<int64_t>(c->_SQClast) - c->_SQCfirst + 1 != held)
        return -1;
    return held;
}

// The byte offset of row k of the buffer (k from 0, at most the rows held); -1 when the
// sizes recorded do not reach it inside the buffer.
int64_t scroll_offset(const _vlm_cursor *c, int64_t k)
{
    int64_t off = 0;
    if (scroll_varsize(c)) {
        const vlm_cl_tupinfo *t = c->_SQCcl_tupleinfo;
        if (k > t->capacity)
            return -1;
        for (int64_t i = 0; i < k; ++i)
            off += std::max(t->sizes[i], 0);
    } else {
        off = k * c->_SQCtsize;
    }
    return off <= c->_SQCtbsize ? off : -1;
}

// Puts the read position on row k of the buffer.  False when it is not inside it.
bool scroll_move_to(_vlm_cursor *c, int64_t k, int64_t held)
{
    if (k < 0 || k >= held)
        return false;
    const int64_t off = scroll_offset(c, k);
    if (off < 0)
        return false;
    c->_SQCtuple = c->_SQCtbuf + off;
    c->_SQCtcount = static_cast<int16_t>(held - k);
    if (scroll_varsize(c))
        c->_SQCcl_tupleinfo->last = static_cast<int32_t>(k);
    return true;
}

// The row number of an ABSOLUTE or RELATIVE fetch into *row: the first item of the
// row-number descriptor when it has one (a long read as it is, other hosts through a value),
// else the _FetchSpec's.  0, or the sqlcode of a host variable that does not convert: no
// row number is made up for it, since 0 would turn RELATIVE into CURRENT and ABSOLUTE into
// "no row".
int32_t scroll_row_number(const sqlda *rowdesc, const _FetchSpec *spec, int32_t *row, sqlitcb *s)
{
    *row = spec != nullptr ? spec->fval : 0;
    if (rowdesc == nullptr || rowdesc->sqld <= 0 || rowdesc->sqlvar == nullptr ||
        rowdesc->sqlvar[0].sqldata == nullptr)
        return 0;
    sqlvar_struct &item = rowdesc->sqlvar[0];
    if (item.sqltype == CLONGTYPE) {
        long v = 0;
        std::memcpy(&v, item.sqldata, sizeof v);
        *row = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        return 0;
    }
    set_toerrno_tcb(0, s->back);
    value v{};
    if (_sqhostval_tcb(&item, &v, s->back) != 0) {
        // A converter that recorded its reason keeps it; a bare refusal says the host type.
        if (const int32_t code = sqli_sqlcode(s); code < 0)
            return code;
        const int32_t st = get_toerrno_tcb(s->back);
        return scroll_fail(st < 0 ? st : packed_err::host_type, s);
    }
    const int32_t n = tolong(&v);
    if (const int32_t st = get_toerrno_tcb(s->back); st < 0)
        return scroll_fail(st, s);
    *row = n;
    return 0;
}

// Moves past the row just delivered.
void scroll_advance(_vlm_cursor *c)
{
    const int32_t size = sqli_fetch_row_size(c);
    --c->_SQCtcount;
    const int64_t used = c->_SQCtuple - c->_SQCtbuf;
    c->_SQCtuple = c->_SQCtbuf + std::min<int64_t>(used + size, c->_SQCtbsize);
    if (scroll_varsize(c))
        ++c->_SQCcl_tupleinfo->last;
}

// What a fetch from the server sets aside, given back when it fails.
struct scroll_saved {
    char *buf;
    char *tuple;
    int32_t bsize;
    int16_t count;
    int32_t first;
    int32_t last;
    vlm_cl_tupinfo *info;
};

// The bound statement block shares the cursor's buffer.
void scroll_share(_vlm_cursor *c, char *was)
{
    if (_vlm_cursor *b = c->_SQCcursptr; b != nullptr && b->_SQCtbuf == was) {
        b->_SQCtbuf = c->_SQCtbuf;
        b->_SQCtuple = c->_SQCtbuf;
        b->_SQCtbsize = c->_SQCtbsize;
    }
}

void scroll_restore(_vlm_cursor *c, const scroll_saved &was, bool varsize)
{
    char *now = c->_SQCtbuf;
    c->_SQCtbuf = was.buf;
    c->_SQCtbsize = was.bsize;
    scroll_share(c, now);
    crtv_free_if(now);
    c->_SQCtuple = was.tuple;
    c->_SQCtcount = was.count;
    c->_SQCfirst = was.first;
    c->_SQClast = was.last;
    if (varsize) {
        crtv_free_if(c->_SQCcl_tupleinfo);
        c->_SQCcl_tupleinfo = was.info;
    }
}

// Asks the server for the row; 0 with the row at the read position, else the sqlcode
// (100 when there is no such row, the previous window kept).
int32_t scroll_from_server(_vlm_cursor *c, int32_t direction, int32_t row, int32_t count,
                           sqlvar_struct *items, int32_t named, sqlitcb *s)
{
    if (s->sqlcode != nullptr)
        *s->sqlcode = 0;
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : scroll_fail(-1, s);
    sqli_fetch_mark start;
    if (int32_t rc = sqli_fetch_prologue(c, count, items, named, s, &start); rc != 0) {
        c->_SQCtcount = 0;
        c->_SQCtuple = c->_SQCtbuf;
        return rc;
    }
    const bool varsize = c->_SQCcl_num != 0;
    const int32_t bufsize = sqli_fetch_bufsize(c, s);
    scroll_saved was{c->_SQCtbuf, c->_SQCtuple, c->_SQCtbsize, c->_SQCtcount, c->_SQCfirst, c->_SQClast,
                     c->_SQCcl_tupleinfo};
    const int32_t bsize = std::max(c->_SQCtbsize, bufsize);
    auto *fresh = static_cast<char *>(crtv_zalloc(static_cast<size_t>(std::max(bsize, 1))));
    if (fresh == nullptr) {
        sqli_fetch_unsend(c, start);
        c->_SQCflags |= SQC_SCROLL_FAILED;
        return scroll_fail(FETCH_E_NOMEM, s);
    }
    c->_SQCtbuf = fresh;
    c->_SQCtbsize = bsize;
    scroll_share(c, was.buf);
    c->_SQCtuple = fresh;
    c->_SQCtcount = 0;
    c->_SQCfirst = 0;
    c->_SQClast = 0;
    if (varsize) {
        c->_SQCcl_tupleinfo = nullptr;
        if (sqli_tupinfo_grow(c, s) != 0) {
            scroll_restore(c, was, varsize);
            sqli_fetch_unsend(c, start);
            c->_SQCflags |= SQC_SCROLL_FAILED;
            return sqli_sqlcode(s);
        }
    }
    _sqs_sfetch(direction, row, bufsize, s);
    if (!sqli_exchange(c, s)) {
        // The block went with its connection; what it had set aside goes too.
        crtv_free_if(was.buf);
        if (varsize)
            crtv_free_if(was.info);
        return sqli_sqlcode(s);
    }
    if (int32_t code = sqli_sqlcode(s); code < 0) {
        scroll_restore(c, was, varsize);
        c->_SQCflags |= SQC_SCROLL_FAILED;
        return code;
    }
    if (c->_SQCtcount <= 0) {
        scroll_restore(c, was, varsize);
        return scroll_fail(NOT_FOUND, s);
    }
    // The window must agree with the rows that came.
    c->_SQCtuple = c->_SQCtbuf;
    if (varsize)
        c->_SQCcl_tupleinfo->last = 0;
    if (scroll_held(c) < 0) {
        scroll_restore(c, was, varsize);
        c->_SQCflags |= SQC_SCROLL_FAILED;
        return scroll_fail(E_BADWINDOW, s);
    }
    crtv_free_if(was.buf);
    if (varsize)
        crtv_free_if(was.info);
    return 0;
}

} // namespace

int32_t sqli_scroll_inbuf(_vlm_cursor *cursor, int32_t *direction, int32_t *row, sqlitcb *s)
{
    const int64_t held = scroll_held(cursor);
    const int64_t p = scroll_position(cursor);
    if (*direction == SQLI_DIR_FIRST) {
        *direction = SQLI_DIR_ABSOLUTE;
        *row = 1;
    }
    if (*direction == SQLI_DIR_RELATIVE && *row == 0)
        *direction = SQLI_DIR_CURRENT;
    switch (*direction) {
    case SQLI_DIR_NEXT:
        return held > 0 && cursor->_SQCtcount > 0 ? 0 : 1;
    case SQLI_DIR_PREVIOUS:
        return held > 0 && p >= 2 && scroll_move_to(cursor, p - 2, held) ? 0 : 1;
    case SQLI_DIR_LAST:
        return 1;
    case SQLI_DIR_CURRENT:
        if (cursor->_SQCfirst == 0) {
            _iqseterr_tcb(FETCH_E_NOCURRENT, s->back);
            return -1;
        }
        return held > 0 && p >= 1 && scroll_move_to(cursor, p - 1, held) ? 0 : 1;
    case SQLI_DIR_RELATIVE: {
        // The row last delivered is the window's row before the read position.
        const int64_t c = static_cast<int64_t>(cursor->_SQClast) - cursor->_SQCtcount;
        const int64_t n = c + *row;
        *direction = SQLI_DIR_ABSOLUTE;
        *row = static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX));
        if (n > INT32_MAX) {
            _iqseterr_tcb(NOT_FOUND, s->back);
            return -1;
        }
        break;
    }
    case SQLI_DIR_ABSOLUTE:
        break;
    default:
        return 1;   // the server judges a direction it does not know
    }
    const int32_t n = *row;
    if (n <= 0) {
        _iqseterr_tcb(NOT_FOUND, s->back);
        return -1;
    }
    if (held <= 0 || n < cursor->_SQCfirst || n > cursor->_SQClast)
        return 1;
    return scroll_move_to(cursor, static_cast<int64_t>(n) - cursor->_SQCfirst, held) ? 0 : 1;
}

int32_t sqli_fetch_scroll(_vlm_cursor *cursor, sqlda *rowdesc, sqlda *out, int32_t named,
                          const _FetchSpec *spec, const char *desc_name, sqlitcb *s)
{
    int32_t count = cursor->_SQCnobind;
    sqlvar_struct *items = cursor->_SQCobind;
    if (out != nullptr) {
        count = out->sqld;
        items = out->sqlvar;
    }
    int32_t direction = spec != nullptr ? spec->fdir : SQLI_DIR_NEXT;
    int32_t row = 0;
    if (int32_t rc = scroll_row_number(rowdesc, spec, &row, s); rc != 0)
        return rc;
    const int32_t where = sqli_scroll_inbuf(cursor, &direction, &row, s);
    if (where < 0)
        return sqli_sqlcode(s);
    if (where == 1) {
        if (int32_t rc = scroll_from_server(cursor, direction, row, count, items, named, s); rc != 0)
            return rc;
    }
    if (named != 0 && sqli_fetch_defprep_ofc(cursor, s) && cursor->_SQCopen_state == 2) {
        if (int32_t rc = sqli_describe_into(cursor, desc_name, s); rc != 0)
            return sqli_stmt_fail(rc, s);
    }
    const int32_t nullcheck = spec != nullptr ? spec->findchk : 0;
    const int32_t flags = (named != 0 ? SQLI_ROW_NAMED : 0) | (nullcheck != 0 ? SQLI_ROW_NULLCHECK : 0);
    sqli_connection *const held = sqli_cur_conn(s);
    sqli_row_to_host(cursor, count, items, out, flags, s);
    if (sqli_cur_conn(s) != held)
        return sqli_sqlcode(s);   // a TEXT/BYTE value's exchange lost the connection and its cursors
    scroll_advance(cursor);
    return sqli_sqlcode(s);
}
