// A statement that is not a cursor, from its text or prepared already: composed into one
// batch (the statement, its inputs, the execution), sent and its reply read into a block of
// its own.  A database statement then sets the connection's database state from the
// warnings of its reply.
#include "sqlrt/sqli_stmt.h"

#include "core/tcb.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

namespace {

enum : int32_t { E_NOTEXT = -410, E_NOTCOLL = -1817 };

// The block of a statement that runs once: its description is not kept for a cursor.
constexpr uint32_t one_shot = 0x200;
// A dynamic statement (its inputs come from a USING descriptor).
constexpr uint32_t dynamic_stmt = 0x8;

bool database_type(int32_t t)
{
    return t == SQLI_STMT_DATABASE || t == SQLI_STMT_CREATE_DB || t == SQLI_STMT_DROP_DB ||
           t == SQLI_STMT_CLOSE_DB || t == SQLI_STMT_DATABASE_EXCL;
}

bool opens_database(int32_t t)
{
    return t == SQLI_STMT_DATABASE || t == SQLI_STMT_CREATE_DB || t == SQLI_STMT_DATABASE_EXCL;
}

// Statements whose server statement goes away by themselves: no SQ_RELEASE follows them.
bool keeps_no_statement(int32_t t)
{
    return t == SQLI_STMT_DATABASE || t == SQLI_STMT_CREATE_DB || t == SQLI_STMT_CLOSE_DB ||
           t == SQLI_STMT_DATABASE_EXCL;
}

int16_t flag_of(char w) { return w == 'W' ? 1 : 0; }

// What a database statement that succeeded changes in the connection.
void database_after(int16_t type, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    sqlca_s blank{};
    sqlca_s *ca = s->sqlca != nullptr ? s->sqlca : &blank;
    if (type != SQLI_STMT_DROP_DB) {
        if (type != SQLI_STMT_CLOSE_DB) {
            c->warn2 = flag_of(ca->sqlwarn.sqlwarn2);
            c->warn7 = flag_of(ca->sqlwarn.sqlwarn7);
        }
        sqli_curs_freeall(s);
    }
    if (type == SQLI_STMT_DROP_DB || type == SQLI_STMT_CLOSE_DB)
        c->warn2 = 0;
    set_ansimode(c->warn2 != 0 ? 1 : 0);
    if (opens_database(type)) {
        c->db_open = 1;
        if (c == sqli_default_conn && sqli_default_kind == 1) {
            // The implicit connection learns its database's nature here, not at its open.
            c->warn1 = flag_of(ca->sqlwarn.sqlwarn1);
            c->warn2 = flag_of(ca->sqlwarn.sqlwarn2);
            c->warn3 = flag_of(ca->sqlwarn.sqlwarn3);
            c->warn4 = flag_of(ca->sqlwarn.sqlwarn4);
            c->warn6 = flag_of(ca->sqlwarn.sqlwarn6);
            c->warn7 = flag_of(ca->sqlwarn.sqlwarn7);
        }
        if ((c->caps & SQLI_CAP_INFO) == 0) {
            // A server of the oldest kind always takes floats as DECIMAL.
            c->warn4 = 1;
            ca->sqlwarn.sqlwarn0 = 'W';
            ca->sqlwarn.sqlwarn4 = 'W';
        }
        const int32_t mode = (c->caps & SQLI_CAP_FLTBIG) != 0 ? 1 : c->warn4 != 0 ? 2 : 0;
        if (c->iobuf != nullptr)
            c->iobuf->io_fltmode = mode;
        if (s->back != nullptr)
            set_fltmode_tcb(mode, s->back);
    }
    if (type == SQLI_STMT_CLOSE_DB)
        c->db_open = 0;
}

// The statement and its inputs written, up to the inputs: 0, or the error (recorded), with
// nothing of this statement written unless *written is set.
int32_t compose(_vlm_statement &r, const char *const *text, int32_t count, sqlvar_struct *inputs,
                value *vals, sqlitcb *s, bool *written)
{
    *written = false;
    if (r.id == -1 && text == nullptr)
        return sqli_stmt_fail(E_NOTEXT, s);
    if (_sqs_(0, s) != 0)
        return sqli_stmt_fail(-1, s);
    if (sqli_chk_nulterm(inputs, vals, count, s) != 0)
        return sqli_stmt_fail(-1, s);
    if (r.id == -1) {
        if (int32_t rc = _sqs_command(text, count, s); rc != 0)
            return sqli_stmt_fail(rc, s);
        const sqli_connection *c = sqli_cur_conn(s);
        if (!(c != nullptr && c->optmsg != 0 && OptMsg == 1))
            _sqs_ndescribe(s);
    } else {
        _sqs_id(r.id, s);
    }
    *written = true;
    if (int32_t rc = _sqs_bind(SQ_BIND, count, inputs, vals, s); rc != 0 || sqli_sqlcode(s) < 0)
        return sqli_stmt_fail(rc != 0 ? rc : sqli_sqlcode(s), s);
    return 0;
}

int32_t run_stmt(_vlm_statement &r, const char *const *text, int32_t count, sqlvar_struct *inputs,
                 value *vals, sqlitcb *s)
{
    _vlm_cursor blk{};
    blk._SQCflags = one_shot;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    if (r.type == 0)
        r.id = -1;
    blk._SQCstmttype = r.type;
    blk._SQCsqlid = r.id;
    const int16_t type_before = r.type;

    bool written = false;
    const int32_t err = compose(r, text, count, inputs, vals, s, &written);
    const sqli_connection *c = sqli_cur_conn(s);
    const bool release_on = c != nullptr && c->release_mode != 0;
    if (err != 0) {
        if (!written)
            return err;
        // The statement went out without its inputs: the reply still has to be read.
        if (release_on && !database_type(type_before))
            _sqs_release(s);
        sqli_roundtrip(&blk, OptMsg, s);
        r.type = blk._SQCstmttype;
        r.id = release_on ? -1 : blk._SQCsqlid;
        sqli_desc_block_free(&blk);
        if (sqli_sqlcode(s) != err)
            _iqseterr_tcb(err, s->back);
        return sqli_sqlcode(s);
    }
    if (s->blob_pending > 0) {
        if (int32_t rc = sqli_blob_send(count, inputs, vals, s); rc != 0) {
            const int32_t code = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : rc;
            sqli_roundtrip(&blk, 0, s);
            r.type = blk._SQCstmttype;
            r.id = blk._SQCsqlid;
            sqli_desc_block_free(&blk);
            if (sqli_sqlcode(s) != code)
                _iqseterr_tcb(code, s->back);
            return sqli_sqlcode(s);
        }
    }
    _sqs_execute(s);
    if (release_on && !keeps_no_statement(type_before))
        _sqs_release(s);
    sqli_roundtrip(&blk, OptMsg, s);
    r.type = blk._SQCstmttype;
    r.id = blk._SQCsqlid;
    sqli_desc_block_free(&blk);
    if (sqli_sqlcode(s) >= 0 && database_type(r.type)) {
        if (sqli_reassoc(s) != 0)
            return sqli_sqlcode(s);
        database_after(r.type, s);
    }
    if (release_on)
        r.id = -1;
    return sqli_sqlcode(s);
}

} // namespace

int32_t sqli_chk_collvar(const _vlm_cursor *cursor, const sqlda *using_desc)
{
    const sqlvar_struct *first = nullptr;
    if (cursor != nullptr) {
        if ((cursor->_SQCflags & dynamic_stmt) == 0) {
            if (cursor->_SQCnibind >= 1)
                first = cursor->_SQCibind;
        } else if (using_desc != nullptr && using_desc->sqld >= 1) {
            first = using_desc->sqlvar;
        }
    }
    if (first != nullptr) {
        const int32_t type = static_cast<uint16_t>(first->sqltype);
        const int32_t code = type & 0xFF;
        if ((code >= vlm_sql::SQLSET && code <= vlm_sql::SQLCOLLECTION) ||
            (code == CCOLLECTIONTYPE && (type & SQLCLIENTCOLLECTION) != 0) || code == CROWTYPE)
            return 1;
    }
    _iqseterr(E_NOTCOLL);
    return -1;
}

void sqli_stmt_dbafter(int16_t type, sqlitcb *s) { database_after(type, s); }

// Records code unless an error is recorded already; the sqlcode.
int32_t sqli_stmt_fail(int32_t code, sqlitcb *s)
{
    if (code < 0 && sqli_sqlcode(s) >= 0)
        _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : code;
}

extern "C" {

VLM_API int32_t sqli_stmt_tcb(int32_t, _vlm_statement *r, const char *const *text, int32_t count,
                              sqlvar_struct *inputs, value *vals, void *coll1, void *coll2,
                              void *coll3, void *coll4, void *coll5, int32_t coll_flag, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (coll_flag != 0) {
        if (int32_t rc = _sqclrca(s); rc != 0)
            return rc;
        void *const coll[5] = {coll1, coll2, coll3, coll4, coll5};
        return sqli_cl_stmt(count, inputs, coll, s);
    }
    _vlm_statement local{0, -1};
    return run_stmt(r != nullptr ? *r : local, text, count, inputs, vals, s);
}

VLM_API int32_t sqli_stmt(int32_t version, _vlm_statement *r, const char *const *text, int32_t count,
                          sqlvar_struct *inputs, value *vals, void *coll1, void *coll2, void *coll3,
                          void *coll4, void *coll5, int32_t coll_flag)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_stmt_tcb(version, r, text, count, inputs, vals, coll1, coll2, coll3, coll4, coll5,
                         coll_flag, t);
}

} // extern "C"
