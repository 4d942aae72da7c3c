// DECLARE over a statement text and over a prepared statement, SET AUTOFREE and SET
// DEFERRED_PREPARE.
#include "sqlrt/sqli_stmt_table.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_stmt.h"
#include "sqldesc.h"
#include "vlmtext.h"

#include <initializer_list>

namespace {

// Declares cursors over a statement text or over a prepared statement, and sets the auto-free and
// deferred-prepare options. A declaration is local bookkeeping: it stores text, items and options
// in the cursor block, after ending whatever the block still holds at the server. The form over a
// prepared statement runs the text form with that statement's text and then links the two blocks,
// which CLOSE, FREE and FETCH rely on later. The options live either as flags of the sqlitcb or as
// marks on the cursor, and FETCH lets the cursor's marks win.
enum : int32_t {
    E_NOBLOCK = -404,
    E_NOMEM = -406,
    E_PREPARED = -276,
    E_NOTPREPARED = -481,
    E_COLL_OPTIONS = -1828
};

// The caller's option bits that may enter the block's flags; others are masked off so they cannot
// disturb its state bits.
constexpr uint32_t declare_options = SQC_SCROLL | SQC_HOLD;
constexpr int32_t converted_items = 0x20;   // sqlflags: an item array made from the older format
constexpr int32_t keep_items = 0x40;

int32_t decl_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

// Takes over the count and the pointer of the descriptor's items without copying them, so the
// array has to outlive its use by the block. A null descriptor gives 0 and null. The conversion
// mark is looked for and answered on the first item alone, hence the check for a non-empty array.
void decl_items(const sqlda *d, int16_t *count, sqlvar_struct **items)
{
    *count = d != nullptr ? d->sqld : 0;
    *items = d != nullptr ? d->sqlvar : nullptr;
    if (*count > 0 && *items != nullptr && ((*items)[0].sqlflags & converted_items) != 0)
        (*items)[0].sqlflags |= keep_items;
}

// Whether an open of the block would close and reopen what is declared differently.
bool decl_differs(const _vlm_cursor *b, const char *const *text, int32_t options)
{
    // A block already declared over a text counts as different even when text and options match,
    // so declaring it again closes it first.
    const bool static_declared = (b->_SQCflags & SQC_DECLARED) != 0 && (b->_SQCflags & SQC_DYNAMIC) == 0;
    return sqli_cmd_cmp(b->_SQCcommand, text) != 0 || static_declared ||
           (b->_SQCflags & declare_options) != (static_cast<uint32_t>(options) & declare_options);
}

} // namespace

// Looks at the low byte alone, so higher bits do not matter: 269 is 0x10D, which masks to 13 and
// gives 1.
int32_t sqli_is_strtype(int32_t type)
{
    switch (type & 0xFF) {
    case 0: case 13: case 15: case 16:
    case 100: case 109: case 114: case 116:
        return 1;
    default:
        return 0;
    }
}

int32_t sqli_defprep_set_tcb(int32_t mode, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return E_NOMEM;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    // A mode other than 0 or 1 changes nothing and still reports success.
    if (mode == 1)
        s->flags |= SQLI_FLAG_DEFPREP;
    else if (mode == 0)
        s->flags = static_cast<uint16_t>(s->flags & ~SQLI_FLAG_DEFPREP);
    sqli_diag_record(s);
    return sqli_sqlcode(s);
}

extern "C" {

// Declares over a text. A block with a live server statement is first freed or closed, then filled
// anew; a negative result from that step stops the declaration before the block's text is
// replaced.
VLM_API int32_t sqli_curs_decl_stat_tcb(int32_t, _vlm_cursor *cursor, const char *name,
                                        const char *const *text, sqlda *idesc, sqlda *odesc,
                                        int32_t options, void *literals, void *names, int32_t type,
                                        int32_t position, int32_t coll_flag, alltcb *t)
{
    sqlitcb *s = nullptr;
    if (int32_t rc = sqli_stmt_call_begin(t, &s); rc != 0)
        return rc;
    if (coll_flag != 0) {
        // Collection cursors take neither SCROLL nor HOLD, so the options are refused before the
        // collection code is reached.
        if ((static_cast<uint32_t>(options) & declare_options) != 0)
            return decl_fail(E_COLL_OPTIONS, s);
        return sqli_cl_decl_stat(cursor, name, text, idesc, odesc, static_cast<const vlm_literal *>(literals),
                                 static_cast<const vlm_namelist *>(names), type, position, s);
    }
    if (cursor == nullptr)
        return decl_fail(E_NOBLOCK, s);
    if (cursor->_SQCstmttype != 0 && cursor->_SQCsqlid != -1) {
        if ((cursor->_SQCflags & SQC_DECLARED) != 0 && (cursor->_SQCflags & SQC_DYNAMIC) != 0) {
            // A cursor over a prepared statement is freed rather than closed, which also undoes
            // its link.
            if (int32_t rc = sqli_curs_free_x(cursor, s); rc < 0)
                return rc;
            // The FREE may have removed the block, so the old pointer is replaced by a lookup
            // under the same name.
            cursor = sqli_curs_byname(name, SQLI_ENTRY_CURSOR, s);
            if (cursor == nullptr)
                return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : decl_fail(E_NOBLOCK, s);
        } else if (decl_differs(cursor, text, options)) {
            // Here the block itself stays and is reused, so closing it is enough.
            if (int32_t rc = sqli_curs_close_x(cursor, s); rc < 0)
                return rc;
        }
    }
    _sqsetup_tcb(cursor, t);
    decl_items(idesc, &cursor->_SQCnibind, &cursor->_SQCibind);
    decl_items(odesc, &cursor->_SQCnobind, &cursor->_SQCobind);
    if (sqli_cmd_save(text, cursor) != 0)
        return decl_fail(E_NOMEM, s);
    // Old options are cleared before the new ones go in: a block that had SCROLL and is declared
    // with HOLD ends with HOLD alone.
    cursor->_SQCflags = (cursor->_SQCflags & ~declare_options) |
                        (static_cast<uint32_t>(options) & declare_options) | SQC_DECLARED;
    // A reserved word as a cursor name is an extension to ANSI SQL: warned of on request.
    const char *own = cursor->_SQCname != nullptr ? cursor->_SQCname : name;
    // A result of 0 is the reserved-word case. It raises a warning and the declaration still
    // stands.
    if (own != nullptr && a_kwcheck(own) == 0)
        sqli_setwarn(0x10, s);
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}

VLM_API int32_t sqli_curs_decl_stat(int32_t version, _vlm_cursor *cursor, const char *name,
                                    const char *const *text, sqlda *idesc, sqlda *odesc,
                                    int32_t options, void *literals, void *names, int32_t type,
                                    int32_t position, int32_t coll_flag)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_curs_decl_stat_tcb(version, cursor, name, text, idesc, odesc, options, literals,
                                   names, type, position, coll_flag, t);
}

// Declares over a prepared statement by reusing its text. The cursor is complete only after the
// steps below the inner call, which add the link and SQC_DYNAMIC.
VLM_API int32_t sqli_curs_decl_dynm_tcb(int32_t version, _vlm_cursor *cursor, const char *name,
                                        _vlm_cursor *stmt, int32_t options, int32_t coll_flag,
                                        alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    // A null block after a lookup that ran out of memory keeps that error.
    const bool no_memory = sqli_sqlcode(s) == E_NOMEM;
    if (coll_flag != 0 || (stmt != nullptr && stmt->_SQCiscollstmt != 0)) {
        if ((static_cast<uint32_t>(options) & declare_options) != 0)
            return decl_fail(E_COLL_OPTIONS, s);
        return no_memory ? sqli_sqlcode(s) : sqli_cl_decl_dynm(cursor, name, stmt, s);
    }
    if (cursor == nullptr)
        return no_memory ? sqli_sqlcode(s) : decl_fail(E_NOBLOCK, s);
    // The block's former server statement is let go first, so the inner declaration does not meet
    // it.
    if (cursor->_SQCstmttype != 0 && cursor->_SQCsqlid != -1)
        sqli_stmt_release(cursor, s);
    // A statement block without a text was never prepared, or no longer is, and has nothing to
    // declare over.
    if (stmt == nullptr || stmt->_SQCcommand == nullptr)
        return decl_fail(E_NOTPREPARED, s);
    if (int32_t rc = sqli_curs_decl_stat_tcb(version, cursor, name, stmt->_SQCcommand, nullptr, nullptr,
                                             options, nullptr, nullptr, 0, 0, 0, t);
        rc < 0)
        return rc;
    // A statement links to one cursor at a time. A second cursor over it still gets the text and
    // SQC_DYNAMIC but no link, so its FREE sends a release of its own.
    if ((stmt->_SQCflags & SQC_BOUND) == 0) {
        // The link runs both ways: SQC_BOUND keeps a FREE of the statement from going to the
        // server, and the cursor's pointer lets sqli_curs_drop unlink both.
        stmt->_SQCcursptr = cursor;
        stmt->_SQCflags |= SQC_BOUND;
        sqli_curs_adopt(cursor, stmt, s);
        // The statement keeps only the auto-free and close marks its cursor has too.
        for (uint32_t bit : {SQC_AUTOFREE, SQC_NOAUTOFREE, SQC_AUTOFREED, SQC_CLOSED})
            if ((cursor->_SQCflags & bit) == 0)
                stmt->_SQCflags &= ~bit;
        cursor->_SQCcursptr = stmt;
    }
    // Set last, since the text form does not set it. It tells CLOSE that this block is declared
    // over a prepared statement.
    cursor->_SQCflags |= SQC_DYNAMIC;
    return sqli_sqlcode(s);
}

VLM_API int32_t sqli_curs_decl_dynm(int32_t version, _vlm_cursor *cursor, const char *name,
                                    _vlm_cursor *stmt, int32_t options, int32_t coll_flag)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_curs_decl_dynm_tcb(version, cursor, name, stmt, options, coll_flag, t);
}

// Modes 2 and 3 set the default for all cursors and ignore the cursor argument, which may be null.
// Other modes mark one cursor: 0 turns auto-free on, anything else turns it off.
VLM_API int32_t sqli_autofree_set_tcb(int32_t, _vlm_cursor *cursor, int32_t mode, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return E_NOMEM;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (mode == 2) {
        // The on and off flags exclude each other, so setting one clears the other in the same
        // step.
        s->flags = static_cast<uint16_t>((s->flags | SQLI_FLAG_AUTOFREE) & ~SQLI_FLAG_AUTOFREE_OFF);
    } else if (mode == 3) {
        s->flags = static_cast<uint16_t>((s->flags | SQLI_FLAG_AUTOFREE_OFF) & ~SQLI_FLAG_AUTOFREE);
    } else {
        if (cursor == nullptr || (cursor->_SQCcommand == nullptr && (cursor->_SQCflags & SQC_DYNAMIC) == 0))
            return decl_fail(E_NOBLOCK, s);
        // A prepared statement is refused with -276.
        if ((cursor->_SQCflags & SQC_PREPARED) != 0)
            return decl_fail(E_PREPARED, s);
        const uint32_t on = mode == 0 ? SQC_AUTOFREE : SQC_NOAUTOFREE;
        const uint32_t off = mode == 0 ? SQC_NOAUTOFREE : SQC_AUTOFREE;
        // The linked statement gets the same mark, so the two blocks agree. With mode 0 each gains
        // SQC_AUTOFREE and loses SQC_NOAUTOFREE; the link is null for a cursor over a text.
        for (_vlm_cursor *b : {cursor, cursor->_SQCcursptr})
            if (b != nullptr)
                b->_SQCflags = (b->_SQCflags | on) & ~off;
    }
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}

// Reports a missing control block as -406, where the DECLARE entry points give -1.
VLM_API int32_t sqli_autofree_set(int32_t version, _vlm_cursor *cursor, int32_t mode)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return E_NOMEM;
    return sqli_autofree_set_tcb(version, cursor, mode, t);
}

// A null control block is passed on and comes back as -406 from the inner call.
VLM_API int32_t sqli_defprep_set(int32_t mode) { return sqli_defprep_set_tcb(mode, rt_check_alltcb()); }

} // extern "C"
