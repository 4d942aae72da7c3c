// Set-up of a statement block, buffer helpers, the input checks and the common start of an
// execution.
#include "sqlrt/sqli_exec.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_cur7.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"

#include <cstring>

namespace {

// Readies statement blocks and starts the request batch that runs them. sqli_exec_begin clears the
// error state, sets up a block not yet in use, checks string terminators, then writes the
// statement as text or by id, followed by its bound inputs. On success it makes no round trip of
// its own, so the caller completes the batch; after a failure it can send a close or release and
// read the reply. The terminator check and the release mode both depend on the thread's current
// connection.
enum : int32_t { E_NOTEXT = -410, E_NOTERM = -766 };

// C host types of NUL-terminated strings.
enum : int32_t { H_CHAR = 100, H_STRING = 109, H_VARCHAR = 114 };

constexpr uint32_t deferred_prepare = 0x80000;

bool c_string(int32_t type) { return type == H_CHAR || type == H_STRING || type == H_VARCHAR; }

// Whether len bytes at data hold a NUL (searched from the end).
bool terminated(const char *data, int32_t len)
{
    // A null pointer or a length of 0 counts as unterminated. With length 4, "abc" plus its NUL
    // passes at index 3, while "abcd" fails.
    if (data == nullptr || len <= 0)
        return false;
    for (int32_t i = len - 1; i >= 0; --i)
        if (data[i] == '\0')
            return true;
    return false;
}

// The indicator of an item: direct, or through its indicator host variable (a short).
bool null_indicated(const sqlvar_struct &v)
{
    // A direct indicator decides alone: when it is not -1, the indicator host variable is not
    // consulted.
    if (v.sqlind != nullptr)
        return *v.sqlind == -1;
    if (v.sqlidata != nullptr && v.sqlitype != 0) {
        int16_t ind;
        std::memcpy(&ind, v.sqlidata, sizeof ind);
        return ind == -1;
    }
    return false;
}

} // namespace

char *_sqnewbuf(char *old, int32_t size)
{
    // The old buffer is released first whatever the size, so its contents never carry over and a
    // failed allocation leaves the caller with neither.
    crtv_free_if(old);
    return size > 0 ? static_cast<char *>(crtv_malloc(static_cast<size_t>(size))) : nullptr;
}

char *_sqgrowbuf(char *buf, int32_t cur, int32_t need)
{
    // With cur 64, a need of 50 returns buf, or a new 64-byte buffer when buf is null; a need of
    // 100 frees buf and returns 100 fresh bytes without the old contents.
    if (need <= cur)
        return buf != nullptr ? buf : _sqnewbuf(nullptr, cur);
    return _sqnewbuf(buf, need);
}

int32_t sqli_chk_nulterm(const sqlvar_struct *items, const value *vals, int32_t count, sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || c->warn2 == 0 || count <= 0)
        return 0;
    // Descriptor items take precedence; the value records are looked at only when there are none.
    if (items != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            const sqlvar_struct &v = items[i];
            if (null_indicated(v))
                return 0;
            if (c_string(v.sqltype) && !terminated(v.sqldata, v.sqllen)) {
                _iqseterr_tcb(E_NOTERM, s->back);
                return -1;
            }
        }
        return 0;
    }
    if (vals == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const value &v = vals[i];
        if (c_string(v.v_type) && !terminated(v.v_val.vchar.vcp, v.v_val.vchar.vlen)) {
            _iqseterr_tcb(E_NOTERM, s->back);
            return -1;
        }
    }
    return 0;
}

int32_t sqli_chk_nulterm_x(const sqlvar_struct *items, const value *vals, int32_t count)
{
    sqlitcb *s = rt_check_sqli();
    return s != nullptr ? sqli_chk_nulterm(items, vals, count, s) : -1;
}

void sqli_set_release_mode(int32_t mode)
{
    // The mode belongs to the connection, where sqli_exec_begin reads it after a failure: 0 sends
    // a close, anything else a release.
    if (sqli_connection *c = sqli_cur_conn(rt_check_sqli()); c != nullptr)
        c->release_mode = mode;
}

sqlvar_struct *sqli_sqlvar_alloc(sqlvar_struct *old, int32_t old_count, int32_t count)
{
    // The old array goes even when count is 0 or less, so callers must replace their pointer with
    // the result.
    sqli_sqlvar_free(old, old_count);
    if (count <= 0)
        return nullptr;
    return static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct) * static_cast<size_t>(count)));
}

int32_t sqli_cobtype_sqltype(int32_t) { return -1; }

int32_t sqli_exec_begin(_vlm_cursor *cursor, const char *const *text, int32_t count,
                        sqlvar_struct *inputs, value *vals, int32_t release, sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    cursor->_SQCnibind = static_cast<int16_t>(count);
    cursor->_SQCibind = inputs;
    _sqsetup_tcb(cursor, s->back);
    // Read after the set-up, which clears the flags of a fresh block.
    const bool deferred = (cursor->_SQCflags & deferred_prepare) != 0;
    int32_t rc = 0;
    if (!deferred && cursor->_SQCsqlid == -1) {
        if (text == nullptr) {
            _iqseterr_tcb(E_NOTEXT, s->back);
            return E_NOTEXT;
        }
        rc = _sqs_(0, s);
        if (rc == 0)
            rc = sqli_chk_nulterm(inputs, vals, count, s);
        if (rc == 0)
            rc = _sqs_command(text, count, s);
        if (rc == 0)
            _sqs_ndescribe(s);
    } else {
        rc = _sqs_(0, s);
        if (rc == 0)
            rc = sqli_chk_nulterm(inputs, vals, count, s);
        // A known id, say 7, is sent even for a deferred block; a deferred block still at -1 has
        // no id to send.
        if (rc == 0 && !(deferred && cursor->_SQCsqlid == -1))
            _sqs_id(cursor->_SQCsqlid, s);
    }
    if (rc == 0)
        rc = _sqs_bind(SQ_BIND, count, inputs, vals, s);
    if (rc == 0 && sqli_sqlcode(s) >= 0) {
        cursor->_SQCtcount = 0;
        cursor->_SQCtuple = cursor->_SQCtbuf;
        return 0;
    }
    // Taken before the round trip below, which can change the recorded code.
    const int32_t err = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : rc;
    if (release != 0 && sqli_cur_conn(s) != nullptr) {
        if (sqli_cur_conn(s)->release_mode == 0)
            _sqs_close(s);
        else
            _sqs_release(s);
        sqli_roundtrip(cursor, 0, s);
    }
    if (sqli_sqlcode(s) >= 0 && err < 0)
        _iqseterr_tcb(err, s->back);
    return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : err;
}

extern "C" {

VLM_API void _sqsetup_tcb(_vlm_cursor *cursor, alltcb *t)
{
    // Type 0 marks a block not set up; the -1 stored below makes later calls return here, leaving
    // a prepared block's id intact.
    if (cursor == nullptr || cursor->_SQCstmttype != 0)
        return;
    const sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    sqli_free_conv_sqlvar(cursor->_SQCibind, s != nullptr ? s->conv_ibind : nullptr);
    // Inputs and outputs may share one array, which must be freed only once.
    if (cursor->_SQCobind != cursor->_SQCibind)
        sqli_free_conv_sqlvar(cursor->_SQCobind, s != nullptr ? s->conv_obind : nullptr);
    char *name = cursor->_SQCname;
    const int32_t putcnt = cursor->_SQCcl_putcnt;
    void *older = cursor->_SQCcur7;
    *cursor = _vlm_cursor{};
    cursor->_SQCname = name;
    cursor->_SQCcl_putcnt = putcnt;
    cursor->_SQCcur7 = older;
    cursor->_SQCstmttype = -1;
    cursor->_SQCsqlid = -1;
}

VLM_API void _sqsetup(_vlm_cursor *cursor)
{
    if (alltcb *t = rt_check_alltcb(); t != nullptr)
        _sqsetup_tcb(cursor, t);
}

} // extern "C"
