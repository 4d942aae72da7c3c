// The COBOL call interface's statement, cursor, transaction and connection entry points:
// names and texts taken from PIC X fields, then the bind-list calls over the thread's lists.
#include "sqlrt/calls/zco.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"
#include "sqldesc.h"
#include "sqliapi.h"
#include "sqlimt.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_trans.h"
#include "zcobol.h"

#include <cstring>

using namespace zco;

namespace {

// A name field that may be blank: the name, or null when it is empty.
const char *or_none(const char *name) { return name[0] != '\0' ? name : nullptr; }

// A copy of a field without its trailing blanks, or null for an empty one; `failed` when
// memory runs out.
char *own_copy(const char *field, int32_t len, bool &failed)
{
    // Null has two meanings here: an empty field, or no memory. Only `failed` tells them apart,
    // and it is never set back to false, so the caller must start it as false. One flag can then
    // serve several copies in a row.
    const int32_t n = sqli_trimlen(field, len);
    if (n <= 0)
        return nullptr;
    auto *p = static_cast<char *>(crtv_malloc(static_cast<size_t>(n) + 1));
    if (p == nullptr) {
        failed = true;
        return nullptr;
    }
    std::memcpy(p, field, static_cast<size_t>(n));
    p[n] = '\0';
    return p;
}

// CLOSE or FLUSH of the cursor named by a field.
int32_t by_cursor_name(int32_t (*op)(const char *), const char *cursor, const int32_t *len)
{
    // The bracket is opened here on behalf of ZCO_CLS and ZCO_FLS, which must not open one of
    // their own, since the inner one would end COBOL mode early.
    call c;
    if (!c)
        return e_nomem;
    char n[name_max + 1];
    if (!name_ok(cursor, get4(len), n, e_curs_name, c))
        return e_curs_name;
    return op(n);
}

// DISCONNECT or SET CONNECTION of the kind, on the connection named by a field (blank:
// none named).
int32_t by_connection_name(int32_t (*op)(int32_t, const char *), const int32_t *kind, const char *name,
                           const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    bool failed = false;
    char *n = own_copy(name, get4(len), failed);
    // The flag is tested rather than the pointer, because a blank name also gives null and is a
    // valid request that goes on to op.
    if (failed) {
        _iqseterr_tcb(e_nomem, c.tcb());
        return e_nomem;
    }
    // The copy belongs to this function and is released only after op has returned; the result is
    // held in rc so that the release can come in between.
    const int32_t rc = op(get4(kind), n);
    crtv_free_if(n);
    return rc;
}

} // namespace

extern "C" {

VLM_API int32_t ZCO_DB(const char *name, const int32_t *exclusive, const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    const char *db = text_in(name, get4(len), true, c);
    // Null means only that memory ran out. A blank field comes back as an empty string and is
    // passed on like any other name.
    if (db == nullptr)
        return e_nomem;
    return sqli_mt_database(db, get4(exclusive));
}

VLM_API int32_t ZCO_CDB(void)
{
    call c;
    return c ? sqli_db_close() : e_nomem;
}

VLM_API int32_t ZCO_STM(const char *text, const int32_t *icount, const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    const char *stmt = text_in(text, get4(len), true, c);
    if (stmt == nullptr)
        return e_nomem;
    // The statement goes down as a list of pieces closed by a null pointer; here it is always a
    // single piece, so the null must directly follow it.
    const char *const pieces[] = {stmt, nullptr};
    return sqli_mt_stmnt(pieces, get4(icount));
}

VLM_API int32_t ZCO_SLC(const char *text, const int32_t *icount, const int32_t *ocount, const int32_t *indcheck,
                        const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    // Trimming is off, so the text keeps the full field length, trailing blanks included, unlike
    // the text of ZCO_STM or ZCO_PRE.
    const char *stmt = text_in(text, get4(len), false, c);
    if (stmt == nullptr)
        return e_nomem;
    const char *const pieces[] = {stmt, nullptr};
    return sqli_mt_slct(pieces, get4(icount), get4(ocount), get4(indcheck));
}

VLM_API int32_t ZCO_PRE(const char *name, const char *text, const int32_t *namelen, const int32_t *textlen)
{
    call c;
    if (!c)
        return e_nomem;
    char sname[name_max + 1];
    // The name goes into a local buffer and is checked before the text is taken, so a name that is
    // too long returns without touching the thread's text buffer.
    if (!name_ok(name, get4(namelen), sname, e_curs_name, c))
        return e_curs_name;
    const char *stmt = text_in(text, get4(textlen), true, c);
    if (stmt == nullptr)
        return e_nomem;
    return sqli_mt_prepare(sname, stmt);
}

VLM_API int32_t ZCO_DCL(const char *text, const char *cursor, const int32_t *icount, const int32_t *ocount,
                        const int32_t *options, const int32_t *textlen, const int32_t *cursorlen)
{
    call c;
    if (!c)
        return e_nomem;
    char cname[name_max + 1];
    if (!name_ok(cursor, get4(cursorlen), cname, e_curs_name, c))
        return e_curs_name;
    // The cursor name sits on the stack and the text in the thread's buffer, so the two do not
    // overwrite each other. A second text_in in this call would replace the first text.
    const char *stmt = text_in(text, get4(textlen), true, c);
    if (stmt == nullptr)
        return e_nomem;
    const char *const pieces[] = {stmt, nullptr};
    return sqli_mt_dclcur_tcb(1, cname, pieces, get4(icount), get4(ocount), get4(options), nullptr, nullptr, 0, 0,
                              0, c.tcb());
}

VLM_API int32_t ZCO_DYN(const char *cursor, const char *stmt, const int32_t *options, const int32_t *cursorlen,
                        const int32_t *stmtlen)
{
    call c;
    if (!c)
        return e_nomem;
    char cname[name_max + 1], sname[name_max + 1];
    // The test stops at the first name that is too long. Both names report the same code, so the
    // caller cannot tell from it whether the cursor or the statement was refused.
    if (!name_ok(cursor, get4(cursorlen), cname, e_curs_name, c) ||
        !name_ok(stmt, get4(stmtlen), sname, e_curs_name, c))
        return e_curs_name;
    return sqli_mt_dyndcl(cname, sname, get4(options));
}

VLM_API int32_t ZCO_XIM(const char *text, const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    // The text is passed untrimmed, as in ZCO_SLC, so its length is that of the field as given.
    const char *stmt = text_in(text, get4(len), false, c);
    if (stmt == nullptr)
        return e_nomem;
    return sqli_exec_immed(stmt);
}

VLM_API int32_t ZCO_XE(const char *stmt, const int32_t *icount, const char *idesc, const int32_t *ocount,
                       const char *odesc, const int32_t *stmtlen, const int32_t *idesclen,
                       const int32_t *odesclen, const int32_t *indcheck)
{
    call c;
    if (!c)
        return e_nomem;
    char sname[name_max + 1], iname[name_max + 1], oname[name_max + 1];
    // Descriptor names are checked before the statement name, so when both kinds are too long the
    // caller gets e_desc_name. Keep this order, as it decides which code is recorded.
    if (!name_ok(idesc, get4(idesclen), iname, e_desc_name, c) ||
        !name_ok(odesc, get4(odesclen), oname, e_desc_name, c))
        return e_desc_name;
    if (!name_ok(stmt, get4(stmtlen), sname, e_curs_name, c))
        return e_curs_name;
    // A blank descriptor field passes the length check as an empty string and is turned into null
    // here, which is how the call below is told that no descriptor was named. The statement name
    // gets no such treatment and may arrive empty.
    return sqli_mt_execute(sname, get4(icount), or_none(iname), get4(ocount), or_none(oname), get4(indcheck));
}

VLM_API int32_t ZCO_COPN(const char *cursor, const int32_t *icount, const char *desc, const int32_t *using_flag,
                         const int32_t *cursorlen, const int32_t *desclen, const int32_t *reoptimize)
{
    call c;
    if (!c)
        return e_nomem;
    char cname[name_max + 1], dname[name_max + 1];
    // As in ZCO_XE, the descriptor is checked first, so its error wins over one in the cursor
    // name.
    if (!name_ok(desc, get4(desclen), dname, e_desc_name, c))
        return e_desc_name;
    if (!name_ok(cursor, get4(cursorlen), cname, e_curs_name, c))
        return e_curs_name;
    return sqli_mt_copen(1, cname, get4(icount), nullptr, or_none(dname), get4(using_flag), get4(reoptimize));
}

VLM_API int32_t ZCO_NF(const char *cursor, const int32_t *ocount, const int32_t *icount, const int32_t *direction,
                       const int32_t *fval, const int32_t *indcheck, const char *desc, const int32_t *cursorlen,
                       const int32_t *desclen)
{
    call c;
    if (!c)
        return e_nomem;
    char cname[name_max + 1], dname[name_max + 1];
    if (!name_ok(desc, get4(desclen), dname, e_desc_name, c))
        return e_desc_name;
    if (!name_ok(cursor, get4(cursorlen), cname, e_curs_name, c))
        return e_curs_name;
    // The two nulls are arguments that the COBOL interface has no field for; only the descriptor
    // name can be null through the caller's choice, when its field is blank.
    return sqli_mt_nftch(1, cname, get4(ocount), get4(icount), get4(direction), get4(fval), nullptr, nullptr,
                         get4(indcheck), or_none(dname));
}

VLM_API int32_t ZCO_FRE(const char *name, const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    char n[name_max + 1];
    if (!name_ok(name, get4(len), n, e_curs_name, c))
        return e_curs_name;
    return sqli_mt_free_tcb(n, c.tcb());
}

VLM_API int32_t ZCO_CLS(const char *cursor, const int32_t *len)
{
    return by_cursor_name(sqli_mt_close, cursor, len);
}

VLM_API int32_t ZCO_FLS(const char *cursor, const int32_t *len)
{
    return by_cursor_name(sqli_mt_flush, cursor, len);
}

VLM_API int32_t ZCO_ISP(const char *cursor, const int32_t *icount, const char *desc, const int32_t *cursorlen,
                        const int32_t *desclen)
{
    call c;
    if (!c)
        return e_nomem;
    char cname[name_max + 1], dname[name_max + 1];
    // The order is the reverse of ZCO_COPN and ZCO_NF: the cursor is checked first, so two names
    // that are too long give e_curs_name here and e_desc_name there.
    if (!name_ok(cursor, get4(cursorlen), cname, e_curs_name, c))
        return e_curs_name;
    if (!name_ok(desc, get4(desclen), dname, e_desc_name, c))
        return e_desc_name;
    return sqli_mt_insput(1, cname, get4(icount), nullptr, or_none(dname));
}

VLM_API int32_t ZCO_BWK(void)
{
    call c;
    // Without a thread state c tests false, and e_nomem is returned without the transaction call
    // being made.
    return c ? sqli_trans_begin_tcb(c.tcb()) : e_nomem;
}

VLM_API int32_t ZCO_CMT(void)
{
    call c;
    return c ? sqli_trans_commit_tcb(c.tcb()) : e_nomem;
}

VLM_API int32_t ZCO_RLB(void)
{
    call c;
    return c ? sqli_trans_rollback_tcb(c.tcb()) : e_nomem;
}

VLM_API int32_t ZCO_CRP(const char *text, const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    const char *proc = text_in(text, get4(len), true, c);
    if (proc == nullptr)
        return e_nomem;
    return sqli_proc_create_tcb(proc, c.tcb());
}

VLM_API int32_t ZCO_EXP(const char *text, const int32_t *icount, const int32_t *ocount, const int32_t *indcheck,
                        const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    // Trailing blanks are dropped and the text must outlast the call below, which it does because
    // it lies in the thread's buffer and nothing here calls text_in again.
    const char *proc = text_in(text, get4(len), true, c);
    if (proc == nullptr)
        return e_nomem;
    return sqli_mt_exproc(proc, get4(icount), get4(ocount), get4(indcheck));
}

VLM_API int32_t ZCO_CONN(const int32_t *kind, const char *target, const char *name, const char *user,
                         const char *password, const int32_t *concurrent, const int32_t *targetlen,
                         const int32_t *namelen, const int32_t *userlen, const int32_t *passwordlen)
{
    call c;
    if (!c)
        return e_nomem;
    const int32_t k = get4(kind);
    // Only a CONNECT TO a target (kind 0) takes one.
    const char *dbenv = nullptr;
    // For other kinds the target field is not even read, and dbenv stays null.
    if (k == 0) {
        // The target takes the thread's one text buffer, which is why the name, user and password
        // below get copies of their own: another text_in would overwrite the target. This early
        // return is harmless to them, since none has been allocated yet.
        dbenv = text_in(target, get4(targetlen), true, c);
        if (dbenv == nullptr)
            return e_nomem;
    }
    bool failed = false;
    char *cname = own_copy(name, get4(namelen), failed);
    // Once one copy has failed the later ones are skipped and stay null. From here on there is no
    // early return, so the releases at the end run on every path.
    char *uname = failed ? nullptr : own_copy(user, get4(userlen), failed);
    char *pass = failed ? nullptr : own_copy(password, get4(passwordlen), failed);
    void *record = nullptr;
    // This is the result for each failing path below; only a connect that is actually attempted
    // replaces it.
    int32_t rc = e_nomem;
    // A user record is built when either field is filled. For example, a user with a blank
    // password gives a record with a null password, while two blank fields give no record and
    // connect receives null.
    if (!failed && (uname != nullptr || pass != nullptr)) {
        record = vlm_alloc_conn_user(uname, pass);
        failed = record == nullptr;
    }
    if (failed)
        _iqseterr_tcb(e_nomem, c.tcb());
    else
        rc = sqli_mt_connect(1, k, dbenv, cname, record, get4(concurrent));
    // The record is kept until connect has returned, and is released whether or not the connection
    // was made.
    if (record != nullptr)
        vlm_free_conn_user(&record);
    if (pass != nullptr) {
        // The password copy is wiped before it goes.
        volatile char *p = pass;
        // The writes go through a volatile pointer because the compiler could otherwise drop
        // stores to memory that is about to be freed. Each byte is tested before it is cleared, so
        // the loop stops at the terminator set by own_copy. It runs after failures too.
        for (size_t i = 0; p[i] != '\0'; ++i)
            p[i] = '\0';
    }
    crtv_free_if(cname);
    crtv_free_if(uname);
    crtv_free_if(pass);
    return rc;
}

VLM_API int32_t ZCO_DCON(const int32_t *kind, const char *name, const int32_t *len)
{
    // The helper opens the bracket and owns the name copy, so nothing is left to do here; a blank
    // name reaches the disconnect as null.
    return by_connection_name(sqli_mt_disconnect, kind, name, len);
}

VLM_API int32_t ZCO_SCON(const int32_t *kind, const char *name, const int32_t *len)
{
    return by_connection_name(sqli_mt_setconnect, kind, name, len);
}

} // extern "C"
