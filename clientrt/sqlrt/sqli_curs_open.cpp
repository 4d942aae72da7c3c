// OPEN: the prepare that OPEN issues itself, the cursor's name and kind, its input values,
// auto-free, and the open-fetch-close deferral with its copy of the inputs.
#include "sqlrt/sqli_stmt_table.h"

#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_dynsql.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/sqli_put.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "typed_value.h"

#include <cstring>

namespace {

enum : int32_t {
    E_NOBLOCK = -404,
    E_NOMEM = -406,
    E_INSERT_USING = -416,
    E_NODESC = -469,
    E_REOPEN = -586,
    E_AUTOFREED = -276
};

// Capability bits of the connection's server that OPEN asks about.
enum : uint32_t {
    CAP_OFC = 0x1,
    CAP_AUTOFREE = 0x2 | 0x8,
    CAP_NDESC_ID = 0x20 | 0x40
};

// The using flag of the OPEN that a FETCH sends for a deferred OPEN.
constexpr int32_t using_from_fetch = 2;

int32_t open_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

uint32_t open_caps(sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr ? c->caps : 0;
}

bool open_ansi(sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && c->warn2 != 0;
}

// Whether the cursor is bound to a statement whose prepare is deferred.
bool open_bound_deferred(const _vlm_cursor *b)
{
    const _vlm_cursor *st = b->_SQCcursptr;
    return st != nullptr && (st->_SQCflags & SQC_BOUND) != 0 && (st->_SQCflags & SQC_DEFERRED_PREP) != 0;
}

// The cursor's own mark decides auto-free, else the thread's setting.
bool open_autofree_applies(const _vlm_cursor *b, const sqlitcb *s)
{
    if ((b->_SQCflags & SQC_AUTOFREE) != 0)
        return true;
    if ((b->_SQCflags & SQC_NOAUTOFREE) != 0)
        return false;
    return (s->flags & SQLI_FLAG_AUTOFREE) != 0;
}

char *open_strcopy(const char *text, size_t n)
{
    auto *out = static_cast<char *>(crtv_malloc(n + 1));
    if (out != nullptr) {
        std::memcpy(out, text, n);
        out[n] = '\0';
    }
    return out;
}

// The bytes a host variable of that type and length holds: its length for the text types,
// else the size of the host object in this build.
int32_t open_hostsize(int32_t type, int32_t len)
{
    return sqli_is_strtype(type) != 0 ? len : rtypmsize(type, len);
}

// Copies one item's value, indicator and names; false when memory runs out.
bool open_item_copy(const sqlvar_struct &from, sqlvar_struct &to)
{
    to.sqltype = from.sqltype;
    to.sqllen = from.sqllen;
    to.sqlitype = from.sqlitype;
    to.sqlilen = from.sqlilen;
    bool null_value = false;
    if (from.sqldata != nullptr) {
        const bool text = sqli_is_strtype(from.sqltype) != 0;
        if (from.sqllen <= 0 && !text) {
            null_value = true;
        } else {
            // A text without a length of its own is copied with its NUL; any other value is
            // measured within its length and never read past it.
            const int32_t size = from.sqllen <= 0 ? static_cast<int32_t>(std::strlen(from.sqldata)) + 1
                                                  : open_hostsize(from.sqltype, from.sqllen);
            if (size > 0) {
                to.sqldata = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
                if (to.sqldata == nullptr)
                    return false;
                std::memcpy(to.sqldata, from.sqldata, static_cast<size_t>(size));
            }
        }
    }
    if (from.sqlind != nullptr || null_value) {
        to.sqlind = static_cast<int16_t *>(crtv_malloc(sizeof(int16_t)));
        if (to.sqlind == nullptr)
            return false;
        *to.sqlind = null_value ? -1 : *from.sqlind;
    }
    if (from.sqlname != nullptr) {
        to.sqlname = open_strcopy(from.sqlname, std::strlen(from.sqlname));
        if (to.sqlname == nullptr)
            return false;
    }
    if (from.sqlidata != nullptr) {
        // The indicator variable is a value of its own type, not a string.
        const int32_t size = from.sqlitype != 0 ? open_hostsize(from.sqlitype, from.sqlilen)
                                                : static_cast<int32_t>(sizeof(int16_t));
        if (size > 0) {
            to.sqlidata = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
            if (to.sqlidata == nullptr)
                return false;
            std::memcpy(to.sqlidata, from.sqlidata, static_cast<size_t>(size));
        }
    }
    return true;
}

// The deferred prepare of the cursor's statement, issued now with the cursor's text: it
// goes at once to a server that needs a statement id for the OPEN, else it waits in the send
// buffer for the OPEN's batch (both blocks then have id 0 until the reply names it).  The
// sqlcode; on a failure the statement is gone and the cursor unbound.
int32_t open_deferred_prepare(_vlm_cursor *cursor, _vlm_cursor *st, sqlitcb *s)
{
    const char *first = cursor->_SQCcommand != nullptr ? cursor->_SQCcommand[0] : nullptr;
    if (first == nullptr)
        return open_fail(E_NOBLOCK, s);
    if (int32_t rc = sqli_prep_core(st, first, s); rc < 0)
        return rc;
    if ((s->flags & SQLI_FLAG_DEFPREP) == 0)
        cursor->_SQCiscollstmt = 0;
    cursor->_SQCstmttype = st->_SQCstmttype;
    if (st->_SQCsqlid == -1) {
        st->_SQCsqlid = 0;
        cursor->_SQCsqlid = 0;
    } else {
        sqli_curs_adopt(cursor, st, s);
        cursor->_SQCflags |= SQC_USES_ID;
    }
    return 0;
}

// After the OPEN that carried a deferred prepare: the statement takes the description and
// id the reply gave the cursor and is prepared from now on; after a failure both are
// unprepared again, so that the next OPEN prepares anew.
void open_deferred_done(_vlm_cursor *cursor, bool opened, sqlitcb *s)
{
    _vlm_cursor *st = cursor->_SQCcursptr;
    if (opened) {
        if (st->_SQCfields == nullptr && st->_SQCtbuf == nullptr && st->_SQCstrtab == nullptr)
            sqli_curs_adopt(st, cursor, s);
        st->_SQCsqlid = cursor->_SQCsqlid;
        st->_SQCflags &= ~SQC_DEFERRED_PREP;
        return;
    }
    if (st->_SQCfields == nullptr) {
        st->_SQCsqlid = -1;
        cursor->_SQCsqlid = -1;
        st->_SQCflags &= ~(SQC_DYNAMIC | SQC_PREPARED);
    }
}

} // namespace

void sqli_idesc_free(_vlm_cursor *cursor)
{
    if (cursor == nullptr || cursor->_SQCidesc == nullptr)
        return;
    sqlda *d = cursor->_SQCidesc;
    for (int32_t i = 0; d->sqlvar != nullptr && i < d->sqld; ++i) {
        crtv_free_if(d->sqlvar[i].sqldata);
        crtv_free_if(d->sqlvar[i].sqlind);
        crtv_free_if(d->sqlvar[i].sqlname);
        crtv_free_if(d->sqlvar[i].sqlidata);
    }
    crtv_free_if(d->sqlvar);
    crtv_free(d);
    cursor->_SQCidesc = nullptr;
}

void sqli_open_args_free(_vlm_cursor *cursor)
{
    if (cursor == nullptr)
        return;
    sqli_idesc_free(cursor);
    crtv_free_if(cursor->_SQCdesc_name);
    cursor->_SQCdesc_name = nullptr;
}

int32_t sqli_idesc_save(_vlm_cursor *cursor, const sqlda *desc, const char *desc_name, sqlitcb *s)
{
    sqli_idesc_free(cursor);
    auto *copy = static_cast<sqlda *>(crtv_zalloc(sizeof(sqlda)));
    bool ok = copy != nullptr;
    const int32_t n = desc != nullptr && desc->sqlvar != nullptr && desc->sqld > 0 ? desc->sqld : 0;
    if (ok && n > 0) {
        copy->sqlvar = static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct) * static_cast<size_t>(n)));
        ok = copy->sqlvar != nullptr;
    }
    if (ok) {
        copy->sqld = static_cast<int16_t>(n);
        cursor->_SQCidesc = copy;
        if (desc != nullptr) {
            if (desc_name != nullptr) {
                const size_t m = strnlen(desc->desc_name, sizeof copy->desc_name - 1);
                std::memcpy(copy->desc_name, desc->desc_name, m);
            }
            copy->desc_occ = desc->desc_occ;
        }
        for (int32_t i = 0; ok && i < n; ++i)
            ok = open_item_copy(desc->sqlvar[i], copy->sqlvar[i]);
    } else if (copy != nullptr) {
        crtv_free(copy);
    }
    if (ok)
        return 0;
    sqli_idesc_free(cursor);
    _iqseterr_tcb(E_NOMEM, s->back);
    return -1;
}

extern "C" {

VLM_API int32_t sqli_curs_open_tcb(int32_t, _vlm_cursor *cursor, sqlda *using_desc,
                                   const char *desc_name, value *vals, int32_t using_flag,
                                   int32_t reoptimize, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (cursor != nullptr)
        cursor->_SQCflags &= ~SQC_SERVER_CLOSED;
    const bool deferrable = cursor != nullptr && sqli_optofc(cursor, s) && cursor->_SQCopen_state == 0;
    if (cursor != nullptr && (cursor->_SQCiscollstmt != 0 || open_bound_deferred(cursor))) {
        if (cursor->_SQCiscollstmt != 0) {
            if (sqli_chk_collvar(cursor, using_desc) != 1)
                return sqli_sqlcode(s);
            if (int32_t rc = _sqclrca(s); rc != 0)
                return rc;
            return sqli_cl_open(cursor, using_desc, desc_name, s);
        }
        if (!deferrable) {
            _vlm_cursor *st = cursor->_SQCcursptr;
            if ((st->_SQCflags & SQC_DYNAMIC) != 0) {
                cursor->_SQCsqlid = st->_SQCsqlid;
                cursor->_SQCflags |= SQC_USES_ID;
            } else if (int32_t rc = open_deferred_prepare(cursor, st, s); rc < 0) {
                return rc;
            }
        }
    }
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    const uint32_t caps = open_caps(s);
    if (cursor != nullptr && (caps & CAP_AUTOFREE) != 0 && sqli_optofc(cursor, s) &&
        open_autofree_applies(cursor, s) && (cursor->_SQCflags & SQC_OPEN) != 0 &&
        (cursor->_SQCflags & SQC_DONE) != 0) {
        // The server has freed the exhausted cursor already.
        sqli_curs_drop(cursor, s);
        _iqseterr_tcb(E_NOBLOCK, s->back);
        return -1;
    }
    if (cursor == nullptr || cursor->_SQCcommand == nullptr)
        return open_fail(E_NOBLOCK, s);

    int32_t count = cursor->_SQCnibind;
    sqlvar_struct *items = cursor->_SQCibind;
    sqlda *named = nullptr;
    if (desc_name != nullptr) {
        named = sqli_desc_lookup(desc_name, s);
        if (named == nullptr)
            return open_fail(E_NODESC, s);
    }
    if (const sqlda *d = named != nullptr ? named : using_desc; d != nullptr) {
        count = d->sqld;
        items = d->sqlvar;
    }
    cursor->_SQCflags &= ~SQC_SCROLL_FAILED;

    const bool defprep = (s->flags & SQLI_FLAG_DEFPREP) != 0;
    bool ndesc_id = false;
    if (!deferrable && cursor->_SQCsqlid == -1) {
        cursor->_SQCflags &= ~SQC_NOCURNAME;
        if (_sqs_(0, s) != 0 || sqli_chk_nulterm(items, vals, count, s) != 0)
            return sqli_sqlcode(s);
        const char *const *text = cursor->_SQCcommand;
        if (int32_t rc = _sqs_command(text, sqtxt_nqmarks_all(text), s); rc != 0)
            return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : open_fail(rc, s);
        ndesc_id = (caps & CAP_NDESC_ID) != 0 && (defprep || open_bound_deferred(cursor));
        if (ndesc_id)
            _sqs_ndesc_id(s);
        else
            _sqs_ndescribe(s);
        _sqs_wantdone(s);
        // The prepare travels with the OPEN only to a server that needs no statement id for
        // it; otherwise the OPEN would have no id to name.
        if (!(defprep && !sqli_optofc(cursor, s) && ndesc_id) && !sqli_exchange(cursor, s))
            return sqli_sqlcode(s);
        if (sqli_sqlcode(s) < 0 && sqli_sqlcode(s) != E_REOPEN) {
            cursor->_SQCflags &= ~(SQC_OPEN | SQC_DONE);
            return sqli_sqlcode(s);
        }
    }
    if (cursor->_SQCstmttype == SQC_STMT_INSERT && using_flag == 1)
        return open_fail(E_INSERT_USING, s);

    if (sqli_optofc(cursor, s)) {
        if (cursor->_SQCopen_state != 0 && using_flag != using_from_fetch && open_ansi(s)) {
            _iqseterr_tcb(E_REOPEN, s->back);
            return -1;
        }
        if (!(cursor->_SQCopen_state != 0 && using_flag == using_from_fetch)) {
            // Nothing goes to the server now: the first FETCH sends the OPEN with these.
            sqli_open_args_free(cursor);
            if (desc_name != nullptr) {
                cursor->_SQCdesc_name = open_strcopy(desc_name, std::strlen(desc_name));
                if (cursor->_SQCdesc_name == nullptr) {
                    _iqseterr_tcb(E_NOMEM, s->back);
                    return -1;
                }
            } else {
                sqlda own{};
                own.sqld = static_cast<int16_t>(count);
                own.sqlvar = items;
                if (sqli_idesc_save(cursor, using_desc != nullptr ? using_desc : &own, nullptr, s) != 0)
                    return -1;
            }
            if (reoptimize != 0)
                cursor->_SQCflags |= SQC_REOPTIMIZE;
            else
                cursor->_SQCflags &= ~SQC_REOPTIMIZE;
            cursor->_SQCopen_state = 1;
            sqli_diag_record(s);
            return 0;
        }
    }

    if (cursor->_SQCstmttype == SQC_STMT_INSERT && (cursor->_SQCflags & SQC_OPEN) != 0 &&
        sqli_put_waiting(cursor) > 0) {
        // A re-OPEN of an insert cursor sends the rows still waiting first, in a batch of
        // their own, before any of the OPEN's messages is written.
        if (sqli_put_send(cursor, s) != 0 || !sqli_exchange(cursor, s) || sqli_sqlcode(s) < 0)
            return sqli_sqlcode(s);
    }
    if (_sqs_(0, s) != 0 || sqli_chk_nulterm(items, vals, count, s) != 0)
        return sqli_sqlcode(s);
    if (!ndesc_id && !(open_bound_deferred(cursor) && (cursor->_SQCflags & SQC_USES_ID) == 0))
        _sqs_id(cursor->_SQCsqlid, s);
    if (cursor->_SQCname != nullptr && (cursor->_SQCflags & SQC_NOCURNAME) == 0)
        _sqs_curname(cursor, s);
    if ((cursor->_SQCflags & SQC_SCROLL) != 0)
        _sqs_scroll(s);
    if ((cursor->_SQCflags & SQC_HOLD) != 0)
        _sqs_hold(s);
    const bool insert = cursor->_SQCstmttype == SQC_STMT_INSERT;
    if (!insert) {
        int32_t rc = _sqs_bind(SQ_BIND, count, items, vals, s);
        if (rc != 0) {
            if (open_ansi(s))
                _sqs_release(s);
        } else {
            cursor->_SQCtcount = 0;
            cursor->_SQCtuple = cursor->_SQCtbuf;
            cursor->_SQCfirst = 0;
            cursor->_SQClast = 0;
            rc = sqli_blob_send(count, items, vals, s);
        }
        if (rc != 0) {
            const int32_t err = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : rc;
            if (!sqli_exchange_deferrable(cursor, s))
                return sqli_sqlcode(s);
            if (sqli_sqlcode(s) == E_AUTOFREED && (cursor->_SQCflags & SQC_AUTOFREED) != 0) {
                sqli_curs_drop(cursor, s);
                return sqli_sqlcode(s);
            }
            if (sqli_sqlcode(s) >= 0 && err < 0)
                _iqseterr_tcb(err, s->back);
            cursor->_SQCflags &= ~(SQC_OPEN | SQC_DONE);
            return sqli_sqlcode(s);
        }
    }
    if ((caps & CAP_AUTOFREE) != 0 && !insert) {
        // Auto-free belongs to one open: a cursor opened without it is closed as usual.
        if (open_autofree_applies(cursor, s)) {
            _sqs_autofree(s);
            cursor->_SQCflags |= SQC_AUTOFREED;
            if (cursor->_SQCcursptr != nullptr)
                cursor->_SQCcursptr->_SQCflags |= SQC_AUTOFREED;
        } else {
            cursor->_SQCflags &= ~SQC_AUTOFREED;
        }
    }
    if ((caps & CAP_OFC) != 0 && reoptimize != 0)
        _sqs_reoptopen(s);
    else
        _sqs_open(s);
    const sqli_connection *c = sqli_cur_conn(s);
    if (!(c != nullptr && c->optofc != 0 && using_flag == using_from_fetch)) {
        const bool kept = open_bound_deferred(cursor) ? sqli_exchange(cursor, s)
                                                      : sqli_exchange_deferrable(cursor, s);
        if (!kept)
            return sqli_sqlcode(s);
    }
    const int32_t code = sqli_sqlcode(s);
    if (open_bound_deferred(cursor))
        open_deferred_done(cursor, code >= 0 || code == E_REOPEN, s);
    if (code < 0 && code != E_REOPEN) {
        cursor->_SQCflags &= ~(SQC_OPEN | SQC_DONE);
        if (code == E_AUTOFREED && (cursor->_SQCflags & SQC_AUTOFREED) != 0)
            sqli_curs_drop(cursor, s);
        return code;
    }
    cursor->_SQCflags = (cursor->_SQCflags | SQC_OPEN | SQC_USES_ID) & ~SQC_DONE;
    if (code == 0)
        sqli_diag_record(s);
    return code;
}

VLM_API int32_t sqli_curs_open(int32_t version, _vlm_cursor *cursor, sqlda *using_desc,
                               const char *desc_name, value *vals, int32_t using_flag,
                               int32_t reoptimize)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_curs_open_tcb(version, cursor, using_desc, desc_name, vals, using_flag, reoptimize, t);
}

} // extern "C"
