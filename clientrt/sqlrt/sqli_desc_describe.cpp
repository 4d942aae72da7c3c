// DESCRIBE of a prepared statement: its columns as items of a new sqlda, or into an
// allocated SQL descriptor with owned copies of the names and a data buffer for each item.
#include "sqlrt/sqli_dynsql.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqldesc.h"
#include "sqltypes.h"

#include <cstring>

namespace {

enum : int32_t {
    E_NOBLOCK = -404,
    E_NOMEM = -406,
    E_NOTPREPARED = -410,
    E_NODESC = -469,
    E_TOOSMALL = -479,
    E_NOTSENT = -1826
};

// Item ownership marks of sqlflags.
enum : int32_t { OWN_DATA = 0x1, OWN_NAME = 0x4, OWN_OWNER = 0x8, OWN_TYPENAME = 0x10 };

// Statement types that describe with a warning of class 4.
constexpr int16_t stmt_warn_a = 32;
constexpr int16_t stmt_warn_b = 33;
constexpr int32_t warn_bit_4 = 0x8;

// The first error wins: a negative code already in the sqlca is kept and returned. Zero or a
// positive code, such as a statement type put there by store_code, is overwritten by the new
// error.
int32_t describe_fail(int32_t code, sqlitcb *s)
{
    if (sqli_sqlcode(s) >= 0)
        _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

// The code is kept both in the sqlca and behind the thread's sqlcode pointer. Both are set so that
// the two readings agree, and either may be null.
void store_code(int32_t code, sqlitcb *s)
{
    if (s->sqlca != nullptr)
        s->sqlca->sqlcode = code;
    if (s->sqlcode != nullptr)
        *s->sqlcode = code;
}

// Takes the bare type code, so callers mask the flag bits off first.
bool text_type(int32_t code)
{
    return code == vlm_sql::SQLCHAR || code == vlm_sql::SQLVARCHAR || code == vlm_sql::SQLNCHAR ||
           code == vlm_sql::SQLNVCHAR;
}

// Null when the thread has no locale context, no settings or no conversion; lengths then stay as
// the server sent them.
zq_cv_handle *conv_from_db()
{
    const lvx_context *ctx = lvx_env_current();
    return ctx != nullptr && ctx->settings != nullptr
               ? static_cast<zq_cv_handle *>(ctx->settings->cv_from_db)
               : nullptr;
}

// The column names of the block: translated while DBAPICODE is on, else as received.
const char *name_table(const _vlm_cursor *b)
{
    return static_cast<const char *>(b->_SQCapiname != nullptr ? b->_SQCapiname : b->_SQCstrtab);
}

void describe_source(const sqli_coldesc &cd, sqlvar_struct &v)
{
    // cd_srctype has two meanings. For a distinct type over a built-in type the reader stored the
    // built-in type code there; otherwise it is the source id from the server. The field that does
    // not apply is zeroed, as a descriptor item may be reused.
    if ((cd.cd_flags & SQLI_CD_DISTINCT_BUILTIN) != 0) {
        v.sqlsourcetype = static_cast<int16_t>(cd.cd_srctype);
        v.sqlsourceid = 0;
    } else {
        v.sqlsourceid = cd.cd_srctype;
        v.sqlsourcetype = 0;
    }
}

// A null text is copied as an empty string, so a null result means only that memory ran out.
char *text_copy(const char *t)
{
    const size_t n = t != nullptr ? std::strlen(t) : 0;
    auto *out = static_cast<char *>(crtv_malloc(n + 1));
    if (out != nullptr) {
        if (n > 0)
            std::memcpy(out, t, n);
        out[n] = '\0';
    }
    return out;
}

// Replaces an owned text of the item by a copy of t; false when memory runs out.
bool own_text(char **field, int32_t mark, const char *t, sqlvar_struct &v)
{
    // The mark decides whether the old text is freed, since an unmarked pointer does not belong to
    // the item.
    if ((v.sqlflags & mark) != 0)
        crtv_free_if(*field);
    *field = nullptr;
    // The mark goes before the copy is tried: if that fails, the item holds null without a mark
    // and nothing is freed twice later.
    v.sqlflags &= ~mark;
    char *copy = text_copy(t);
    if (copy == nullptr)
        return false;
    *field = copy;
    v.sqlflags |= mark;
    return true;
}

// A new sqlda with its items behind it in one block, for the caller.
int32_t describe_new(const _vlm_cursor *b, sqlda **out, sqlitcb *s)
{
    const int32_t n = b->_SQCfields != nullptr && b->_SQCnfields > 0 ? b->_SQCnfields : 0;
    // The items follow the header at their own alignment.
    constexpr size_t head = (sizeof(sqlda) + alignof(sqlvar_struct) - 1) / alignof(sqlvar_struct) *
                            alignof(sqlvar_struct);
    // Zeroed memory leaves the fields not set below, sqlflags among them, at 0. With no columns
    // the block is the header alone and sqlvar is null.
    auto *block = static_cast<char *>(crtv_zalloc(head + sizeof(sqlvar_struct) * static_cast<size_t>(n)));
    if (block == nullptr)
        return describe_fail(E_NOMEM, s);
    auto *d = reinterpret_cast<sqlda *>(block);
    d->sqld = static_cast<int16_t>(n);
    d->sqlvar = n > 0 ? reinterpret_cast<sqlvar_struct *>(block + head) : nullptr;
    const auto *cols = static_cast<const sqli_coldesc *>(b->_SQCfields);
    const char *names = name_table(b);
    for (int32_t i = 0; i < n; ++i) {
        const sqli_coldesc &cd = cols[i];
        sqlvar_struct &v = d->sqlvar[i];
        sqli_desc_fill(&cd, &v);
        // The three texts are borrowed from the statement block, not copied, and no ownership mark
        // is set. They hold only until the block is described again or its columns are freed.
        v.sqlname = names != nullptr ? const_cast<char *>(names + cd.cd_nameoff) : nullptr;
        v.sqltypename = cd.cd_typename;
        v.sqlownername = cd.cd_ownername;
        v.sqltypelen = cd.cd_typelen;
        v.sqlownerlen = cd.cd_ownerlen;
        v.sqlxid = cd.cd_xid;
        describe_source(cd, v);
    }
    *out = d;
    return 0;
}

// Into the allocated SQL descriptor of that name.
int32_t describe_named(const _vlm_cursor *b, const char *name, sqlitcb *s)
{
    sqlda *d = sqli_desc_lookup(name, s);
    if (d == nullptr)
        return describe_fail(E_NODESC, s);
    const int32_t n = b->_SQCfields != nullptr && b->_SQCnfields > 0 ? b->_SQCnfields : 0;
    // Checked before anything is written, so a descriptor with too few items keeps its former
    // contents.
    if (n > d->desc_occ)
        return describe_fail(E_TOOSMALL, s);
    d->sqld = static_cast<int16_t>(n);
    const auto *cols = static_cast<const sqli_coldesc *>(b->_SQCfields);
    const char *names = name_table(b);
    for (int32_t i = 0; i < n; ++i) {
        const sqli_coldesc &cd = cols[i];
        sqlvar_struct &v = d->sqlvar[i];
        sqli_desc_fill(&cd, &v);
        // sqli_desc_fill does not carry nullability over, so it is added here, for named
        // descriptors only.
        if ((cd.cd_flags & SQLI_CD_NULLABLE) == 0)
            v.sqltype = static_cast<int16_t>(v.sqltype | SQLNOTNULLABLE);
        // The name is replaced for each column, by an empty string when the block has no name
        // table. The ownership mark lets a descriptor be described into repeatedly without losing
        // the earlier copy.
        bool ok = own_text(&v.sqlname, OWN_NAME, names != nullptr ? names + cd.cd_nameoff : "", v);
        if (ok && cd.cd_typelen != 0)
            ok = own_text(&v.sqltypename, OWN_TYPENAME, cd.cd_typename, v);
        if (ok && cd.cd_ownerlen != 0)
            ok = own_text(&v.sqlownername, OWN_OWNER, cd.cd_ownername, v);
        if (!ok)
            return describe_fail(E_NOMEM, s);
        v.sqltypelen = cd.cd_typelen;
        v.sqlownerlen = cd.cd_ownerlen;
        v.sqlxid = cd.cd_xid;
        describe_source(cd, v);
        v.sqlformat = nullptr;
        // The former data is released first, because sqldata is about to be pointed at a buffer
        // sized for the new type and length.
        sqli_desc_freedata(&v, s);
        const int32_t code = v.sqltype & 0xFF;
        // An LVARCHAR, whether known by its type code or by the flag, gets no buffer here.
        if (code != vlm_sql::SQLLVARCHAR && (v.sqltype & SQLDLVARCHAR) == 0) {
            if (int32_t rc = sqli_desc_allocdata(&v.sqldata, v.sqltype, v.sqllen, v.sqlsourcetype); rc != 0)
                return describe_fail(rc, s);
            v.sqlflags |= OWN_DATA;
        }
    }
    // For a statement other than SELECT this is still the positive type stored by the caller, not
    // 0.
    return sqli_sqlcode(s);
}

// Whether the deferred prepare of the statement has not reached the server yet.
bool not_sent(const _vlm_cursor *b, sqlitcb *s)
{
    // Without a deferred prepare there is nothing outstanding. With one, the answer depends on the
    // bound cursor if there is one, else on whether the block still has the id -1.
    if ((b->_SQCflags & SQC_DEFERRED_PREP) == 0)
        return false;
    const _vlm_cursor *cur = (b->_SQCflags & SQC_BOUND) != 0 ? b->_SQCcursptr : nullptr;
    if (cur == nullptr)
        return b->_SQCsqlid == -1;
    if ((cur->_SQCflags & SQC_OPEN) != 0)
        return false;
    // Under open-fetch-close the OPEN goes with the first FETCH, which describes on its way.
    return !(sqli_optofc(cur, s) && cur->_SQCopen_state == 2);
}

} // namespace

void sqli_desc_fill(const sqli_coldesc *cd, sqlvar_struct *item)
{
    // The reader holds a distinct type over a built-in type as type 40 and keeps the real code in
    // cd_srctype. A distinct type over code 2 thus leaves here as 2 with SQLDISTINCT added.
    const int32_t type = (cd->cd_flags & SQLI_CD_DISTINCT_BUILTIN) != 0 ? cd->cd_srctype : cd->cd_type;
    int32_t len = cd->cd_length;
    if (text_type(type & 0xFF)) {
        // The client's code set may need more bytes for the same characters.
        if (zq_cv_handle *cv = conv_from_db(); cv != nullptr) {
            // A result of 0 or less is ignored and the server's length stands.
            const int32_t grown = lvx_conv_outlen(cv, len);
            if (grown > 0)
                len = grown;
        }
    }
    int32_t word = type;
    if ((cd->cd_flags & SQLI_CD_DBOOLEAN) != 0)
        word |= SQLDBOOLEAN;
    else if ((cd->cd_flags & SQLI_CD_DLVARCHAR) != 0)
        word |= SQLDLVARCHAR;
    else if ((cd->cd_flags & SQLI_CD_DISTINCT) != 0)
        word |= SQLDISTINCT;
    if ((cd->cd_flags & (SQLI_CD_NAMED_UDT | SQLI_CD_NAMED)) != 0)
        word |= SQLNAMED;
    item->sqltype = static_cast<int16_t>(word);
    item->sqllen = len;
}

// With a null out the description goes to the named descriptor. Positive results are statement
// types, so an INSERT's 6 becomes 0 here and only errors pass through.
int32_t sqli_describe_into(_vlm_cursor *cursor, const char *desc_name, sqlitcb *s)
{
    const int32_t rc = sqli_describe_stmt_tcb(1, cursor, nullptr, desc_name, s->back);
    return rc < 0 ? rc : 0;
}

extern "C" {

// The result is the sqlcode: 0 for a described SELECT, the statement type for other statements (7
// for a DELETE), or a negative error. The first parameter is ignored.
VLM_API int32_t sqli_describe_stmt_tcb(int32_t, _vlm_cursor *stmt, sqlda **out, const char *desc_name,
                                       alltcb *t)
{
    sqlitcb *s = nullptr;
    if (int32_t rc = sqli_stmt_call_begin(t, &s); rc != 0)
        return rc;
    // Collection statements leave before the checks below, which are made on a server statement's
    // id and flags.
    if (stmt != nullptr && stmt->_SQCiscollstmt != 0)
        return sqli_cl_describe(stmt, out, desc_name, s);
    if (stmt == nullptr)
        return describe_fail(E_NOBLOCK, s);
    // This must come before the id check: a deferred statement without a cursor also has the id -1
    // and would otherwise be reported as -410 instead of -1826.
    if (not_sent(stmt, s))
        return describe_fail(E_NOTSENT, s);
    if (stmt->_SQCsqlid == -1)
        return describe_fail(E_NOTPREPARED, s);
    const int16_t type = stmt->_SQCstmttype;
    if (type != SQC_STMT_SELECT) {
        // Stored before the columns are described, so that a failure there can still replace it
        // with its error.
        store_code(type, s);
        if ((type == stmt_warn_a || type == stmt_warn_b) && s->sqlca != nullptr) {
            s->sqlca->sqlwarn.sqlwarn0 = 'W';
            s->sqlca->sqlwarn.sqlwarn4 = 'W';
            sqli_diag_warnflags(warn_bit_4, s);
        }
    }
    // The results are dropped on purpose of the sqlcode: describe_new returns 0 even when a
    // statement type is stored, and failures of both are recorded there.
    if (out != nullptr)
        describe_new(stmt, out, s);
    else
        describe_named(stmt, desc_name, s);
    // Reached with 0 only by a SELECT that was described without error; a stored type or an error
    // skips it.
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}

VLM_API int32_t sqli_describe_stmt(int32_t version, _vlm_cursor *stmt, sqlda **out, const char *desc_name)
{
    // Without a thread block there is no sqlca to record in, so the caller gets just -1.
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_describe_stmt_tcb(version, stmt, out, desc_name, t);
}

} // extern "C"
