// FETCH: the deferred OPEN of open-fetch-close sent with the first FETCH, the refill of the
// row buffer from the server in batches, and the delivery of one row at a time (or of a
// whole batch into host arrays) into the application's host variables with the row marks
// of the statement table.  Scroll cursors take the scroll fetch.
#include "sqlrt/sqli_stmt_table.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_fetch.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/sqli_stmt.h"

#include <algorithm>

namespace {

enum : int32_t {
    NOT_FOUND = 100,
    E_NOT_OPEN = -400,
    E_NOBLOCK = -404,
    E_NODESC = -469,
    E_DIRECTION = -482,
    E_NOT_FETCHABLE = -488,
    E_AUTOFREED = -276,
    E_NOBITMAP = -1812
};

constexpr int16_t stmt_procedure = 56;
constexpr int32_t using_from_fetch = 2;   // the using flag of a deferred OPEN

int32_t fetch_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

// The cursor's own mark decides auto-free, else the thread's setting.
bool fetch_autofree(const _vlm_cursor *cursor, const sqlitcb *s)
{
    if ((cursor->_SQCflags & SQC_AUTOFREED) != 0 || (cursor->_SQCflags & SQC_AUTOFREE) != 0)
        return true;
    if ((cursor->_SQCflags & SQC_NOAUTOFREE) != 0)
        return false;
    return (s->flags & SQLI_FLAG_AUTOFREE) != 0;
}

// Asks the server for the next batch of rows.  0 with rows in the buffer (*ended set when
// the end of the rows came with them), else the sqlcode; *gone when the block no longer
// exists.
int32_t fetch_refill(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, int32_t named,
                     bool *ended, bool *gone, sqlitcb *s)
{
    cursor->_SQCtuple = cursor->_SQCtbuf;
    if (cursor->_SQCcl_num != 0 && cursor->_SQCcl_tupleinfo != nullptr) {
        cursor->_SQCcl_tupleinfo->last = -1;
        cursor->_SQCcl_tupleinfo->total = 0;
    }
    if (named == 0 && sqli_fetarr_buffer(cursor, s) != 0)
        return sqli_sqlcode(s);
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : fetch_fail(-1, s);
    if (int32_t rc = sqli_fetch_prologue(cursor, count, items, named, s, nullptr); rc != 0)
        return rc;
    _sqs_fetch(sqli_fetch_bufsize(cursor, s), s);
    if (sqli_row_marks *m = sqli_curs_entry(cursor); m != nullptr) {
        m->next = 0;
        m->valid = 0;
    }
    if (!sqli_exchange(cursor, s)) {
        *gone = true;
        return sqli_sqlcode(s);
    }
    if (const int32_t code = sqli_sqlcode(s); code < 0) {
        if (code == E_AUTOFREED && fetch_autofree(cursor, s)) {
            sqli_curs_drop(cursor, s);
            *gone = true;
        }
        return code;
    }
    if (cursor->_SQCtcount <= 0) {
        cursor->_SQCtcount = 0;
        _iqseterr_tcb(NOT_FOUND, s->back);
        if (sqli_fetarr_size() > 0 && s->sqlca != nullptr)
            s->sqlca->sqlerrd[2] = 0;
        return sqli_sqlcode(s);
    }
    cursor->_SQCtuple = cursor->_SQCtbuf;
    if (cursor->_SQCcl_num != 0 && cursor->_SQCcl_tupleinfo != nullptr)
        cursor->_SQCcl_tupleinfo->last = 0;
    *ended = (cursor->_SQCflags & SQC_DONE) != 0;
    return 0;
}

// The row marks of the row delivered (m: those of the block's table entry, null for a block
// outside the table): a row the server marked as changed sets sqlwarn4.  A block outside
// the statement table may deliver only the one row of a described statement.  0, or -1
// with -1812 recorded.
int32_t fetch_marks(const _vlm_cursor *cursor, sqli_row_marks *m, sqlitcb *s)
{
    if (m == nullptr) {
        if ((s->flags & SQLI_FLAG_NOBITMAP) != 0 && cursor->_SQCtcount == 1)
            return 0;
        _iqseterr_tcb(E_NOBITMAP, s->back);
        return -1;
    }
    if (m->valid != 0) {
        if (m->bitmap == nullptr) {
            _iqseterr_tcb(E_NOBITMAP, s->back);
            return -1;
        }
        const int32_t i = m->next;
        if (i >= 0 && i < m->capacity && (m->bitmap[i / 8] & (1u << (i % 8))) != 0 && s->sqlca != nullptr) {
            s->sqlca->sqlwarn.sqlwarn0 = 'W';
            s->sqlca->sqlwarn.sqlwarn4 = 'W';
        }
    }
    ++m->next;
    return 0;
}

// Moves the read position past the row just delivered.
void fetch_advance(_vlm_cursor *cursor)
{
    const int32_t size = sqli_fetch_row_size(cursor);
    --cursor->_SQCtcount;
    const int64_t used = cursor->_SQCtuple - cursor->_SQCtbuf;
    cursor->_SQCtuple = cursor->_SQCtbuf + std::min<int64_t>(used + size, cursor->_SQCtbsize);
    if (cursor->_SQCcl_num != 0 && cursor->_SQCcl_tupleinfo != nullptr)
        ++cursor->_SQCcl_tupleinfo->last;
}

} // namespace

bool sqli_fetch_defprep_ofc(const _vlm_cursor *cursor, sqlitcb *s)
{
    return (s->flags & SQLI_FLAG_DEFPREP) != 0 && sqli_optofc(cursor, s);
}

int32_t sqli_fetch_row_size(const _vlm_cursor *cursor)
{
    const vlm_cl_tupinfo *t = cursor->_SQCcl_tupleinfo;
    if (cursor->_SQCcl_num == 0 || t == nullptr)
        return cursor->_SQCtsize;
    // The bookkeeping holds capacity + 1 sizes: a batch that fills it ends on sizes[capacity].
    return t->last >= 0 && t->last <= t->capacity ? t->sizes[t->last] : 0;
}

// Before the description (a deferred prepare under open-fetch-close) the block has no
// buffer size yet: the process size, or FET_BUF_SIZE when that is larger.
int32_t sqli_fetch_bufsize(const _vlm_cursor *cursor, sqlitcb *s)
{
    int32_t size = cursor->_SQCtbsize;
    if (size == 0 && sqli_fetch_defprep_ofc(cursor, s)) {
        size = sqli_fetbuf_size();
        if (const int32_t fet = sqli_fet_buf_size(); fet >= size)
            size = fet;
    }
    return std::clamp(size, 0, SQLI_FETCH_BUF_MAX);
}

void sqli_fetch_unsend(_vlm_cursor *cursor, const sqli_fetch_mark &m)
{
    constexpr int32_t types = SQC_RETTYPE_SENT | SQC_RETTYPE_SENT2;
    if (m.io != nullptr && sqli_wtake_back(m.io, m.at))
        cursor->_SQCflags = (cursor->_SQCflags & ~types) | m.types;
}

int32_t sqli_fetch_prologue(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, int32_t named,
                            sqlitcb *s, sqli_fetch_mark *mark)
{
    const bool deferred = sqli_fetch_defprep_ofc(cursor, s);
    sqli_fetch_mark start;
    start.io = sqli_cur_iobuf(s);
    if (start.io != nullptr)
        start.at = sqli_wmark_of(start.io);
    start.types = cursor->_SQCflags & (SQC_RETTYPE_SENT | SQC_RETTYPE_SENT2);
    if (mark != nullptr)
        *mark = start;
    if (!(deferred && cursor->_SQCopen_state != 3))
        _sqs_id(cursor->_SQCsqlid, s);
    const sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || (c->caps & SQLI_CAP_KWS) == 0 || (cursor->_SQCflags & SQC_RETTYPE_SENT) != 0 ||
        count <= 0 || items == nullptr || deferred)
        return 0;
    const int32_t rc = sqli_rettype_send(cursor, s, count, items,
                                         named != 0 ? SQLI_RETTYPE_FETCH_NAMED : SQLI_RETTYPE_FETCH);
    if (rc != 0)
        sqli_fetch_unsend(cursor, start);
    return rc;
}

int32_t sqli_fetch_next(_vlm_cursor *cursor, sqlda *out, int32_t named, int32_t nullcheck,
                        const char *desc_name, sqlitcb *s)
{
    if (cursor->_SQCtcount <= 0 && (cursor->_SQCflags & SQC_DONE) != 0) {
        // The end of the rows was reported already: nothing is asked of the server.
        if ((cursor->_SQCflags & SQC_SERVER_CLOSED) != 0 && sqli_optofc(cursor, s) &&
            (cursor->_SQCflags & SQC_SCROLL) == 0 && fetch_autofree(cursor, s))
            sqli_curs_drop(cursor, s);
        if (sqli_fetarr_size() > 0 && s->sqlca != nullptr)
            s->sqlca->sqlerrd[2] = 0;   // no rows in the host arrays
        return fetch_fail(NOT_FOUND, s);
    }
    int32_t count = cursor->_SQCnobind;
    sqlvar_struct *items = cursor->_SQCobind;
    if (out != nullptr) {
        count = out->sqld;
        items = out->sqlvar;
    }
    bool ended = false;
    if (cursor->_SQCtcount <= 0) {
        bool gone = false;
        if (int32_t code = fetch_refill(cursor, count, items, named, &ended, &gone, s); code != 0 || gone)
            return code;
    }
    const int32_t flags = (named != 0 ? SQLI_ROW_NAMED : 0) | (nullcheck != 0 ? SQLI_ROW_NULLCHECK : 0);
    if (sqli_fetarr_size() > 0) {
        if (int32_t rc = sqli_fetch_array(cursor, count, items, out, flags, s); rc != 0)
            return rc;
        if (!ended && sqli_sqlcode(s) == 0)
            sqli_diag_record(s);
        return sqli_sqlcode(s);
    }
    if (named != 0 && sqli_fetch_defprep_ofc(cursor, s) && cursor->_SQCopen_state == 2) {
        if (int32_t rc = sqli_describe_into(cursor, desc_name, s); rc != 0)
            return sqli_stmt_fail(rc, s);
    }
    sqli_stmt_entry *const entry = sqli_curs_entry_of(cursor, s);
    sqli_connection *const held = sqli_cur_conn(s);
    bool through_kept = false;
    sqli_row_to_host_kept(cursor, count, items, out, flags, entry != nullptr ? &entry->kept : nullptr,
                          &through_kept, s);
    if (sqli_cur_conn(s) != held)
        return sqli_sqlcode(s);   // a TEXT/BYTE value's exchange lost the connection and its cursors
    // A row converted through kept pairings had no TEXT or BYTE column: no exchange ran during
    // its conversion, and the entry found before it still stands.
    sqli_row_marks *const marks = through_kept ? &entry->marks : sqli_curs_entry(cursor);
    const int32_t marked = fetch_marks(cursor, marks, s);
    fetch_advance(cursor);
    if (marked != 0)
        return -1;
    if (!ended && sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}

extern "C" {

VLM_API int32_t sqli_curs_fetch_tcb(int32_t version, _vlm_cursor *cursor, sqlda *rowdesc, sqlda *out,
                                    const char *desc_name, _FetchSpec *spec, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (cursor != nullptr && cursor->_SQCiscollstmt != 0)
        return sqli_cl_fetch(cursor, out, desc_name, s);
    if (cursor == nullptr)
        return fetch_fail(E_NOBLOCK, s);
    _sqsetup_tcb(cursor, t);
    if (sqli_optofc(cursor, s)) {
        switch (cursor->_SQCopen_state) {
        case 0:
            return fetch_fail(E_NOT_OPEN, s);
        case 1: {
            // The OPEN kept by OPEN goes out now, in this FETCH's batch.
            cursor->_SQCopen_state = 2;
            const int32_t reopt = (cursor->_SQCflags & SQC_REOPTIMIZE) != 0 ? 1 : 0;
            if (int32_t rc = sqli_curs_open_tcb(version, cursor, cursor->_SQCidesc, cursor->_SQCdesc_name,
                                                nullptr, using_from_fetch, reopt, t);
                rc != 0)
                return rc;
            break;
        }
        case 2:
            cursor->_SQCopen_state = 3;
            break;
        default:
            break;
        }
    }
    if ((cursor->_SQCflags & SQC_OPEN) == 0)
        return fetch_fail(E_NOT_OPEN, s);
    if (cursor->_SQCstmttype != SQC_STMT_SELECT && cursor->_SQCstmttype != stmt_procedure)
        return fetch_fail(E_NOT_FETCHABLE, s);
    if (desc_name != nullptr) {
        out = sqli_desc_lookup(desc_name, s);
        if (out == nullptr)
            return fetch_fail(E_NODESC, s);
    }
    const int32_t direction = spec != nullptr ? spec->fdir : SQLI_DIR_NEXT;
    const int32_t nullcheck = spec != nullptr ? spec->findchk : 0;
    if ((cursor->_SQCflags & SQC_SCROLL) != 0)
        return sqli_fetch_scroll(cursor, rowdesc, out, desc_name != nullptr ? 1 : 0, spec, desc_name, s);
    if (direction != SQLI_DIR_NEXT)
        return fetch_fail(E_DIRECTION, s);
    return sqli_fetch_next(cursor, out, desc_name != nullptr ? 1 : 0, nullcheck, desc_name, s);
}

VLM_API int32_t sqli_curs_fetch(int32_t version, _vlm_cursor *cursor, sqlda *rowdesc, sqlda *out,
                                const char *desc_name, _FetchSpec *spec)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_curs_fetch_tcb(version, cursor, rowdesc, out, desc_name, spec, t);
}

} // extern "C"
