// The code-generation handler table: an accepted statement reaches its call writer through
// the fixed slot its check names.  Each handler takes the operands out of the statement
// record, turns names and host variables into the texts the generated code uses (entering
// statement and cursor names in the name table) and calls the writer.
// The WHENEVER record's name is also the generator's WHENEVER table: the record's header
// comes first, and the record is named as a struct below.
#include "embedded_nodes.h"

#include "checks/checks.h"
#include "codegen/codegen.h"
#include "decl_nodes.h"
#include "host_symbols.h"
#include "tarnc.h"

#include <cstring>

namespace {

// A name operand as the writers take it: the name-table entry of an identifier or string,
// else the host variable's expression.
p_gen_name gen_name(const p_clause *operand, int selector, int declare, bool *failed)
{
    p_operand_rec rec;
    p_operand_rec_clear(&rec);
    rec.selector = static_cast<int16_t>(selector);
    p_gen_name n;
    if (operand == nullptr)
        return n;
    if (operand->kind == P_OP_HOSTVAR) {
        n.text = p_operand_text(operand, nullptr, 0);
        if (n.text == nullptr && failed != nullptr)
            *failed = true;
        return n;
    }
    const char *text = p_operand_text(operand, &rec, declare);
    n.entry = selector == 1 ? rec.entry2 : rec.entry1;
    if (n.entry == nullptr)
        n.text = text;
    return n;
}

// The text of a host variable or string operand (none when absent).
const char *value_text(const p_clause *operand, bool *failed)
{
    if (operand == nullptr)
        return nullptr;
    const char *t = p_operand_text(operand, nullptr, 0);
    if (t == nullptr)
        *failed = true;
    return t;
}

const p_clause *as_clause(const void *v) { return static_cast<const p_clause *>(v); }

int cg_none(void *, void *, void *, int32_t) { return 1; }

int cg_nothing(void *, void *, void *, int32_t) { return 0; }

int cg_generic(void *, void *, void *, int32_t)
{
    p_gen_cmdtxt(p_stmt_text());
    p_gen_stmt_call();
    return 0;
}

int cg_autofree(void *body, void *, void *, int32_t)
{
    const p_clause *c = as_clause(body);
    const p_clause *cursor = reinterpret_cast<const p_clause *>(c->b);
    bool failed = false;
    const p_gen_name n = gen_name(cursor, 2, 0, &failed);
    if (failed)
        return 1;
    const bool named = cursor != nullptr;
    int mode = 0;
    if (c->a == 8)
        mode = named ? 0 : 2;
    else if (c->a == 1)
        mode = named ? 1 : 3;
    p_gen_autofree(n, mode);
    return 0;
}

int cg_db_close(void *, void *, void *, int32_t)
{
    p_gen_db_close();
    return 0;
}

int cg_connection(void *body, void *, void *, int32_t)
{
    const auto *c = static_cast<const p_conn *>(body);
    bool failed = false;
    switch (c->statement) {
    case 54: {
        const p_connspec *s = c->spec;
        if (s == nullptr || s->kind == 63) {
            p_gen_connect(1, nullptr, nullptr, nullptr, nullptr, s != nullptr && s->concurrent == 65);
            return 0;
        }
        const char *env = value_text(s->target, &failed);
        const char *name = value_text(s->name, &failed);
        const char *user = s->user != nullptr ? value_text(s->user->user, &failed) : nullptr;
        const char *password = nullptr;
        if (s->user != nullptr && s->user->password != nullptr) {
            password = p_hv_resolve_name(s->user->password);
            failed = failed || password == nullptr;
        }
        if (failed)
            return 1;
        p_gen_connect(0, env, name, user, password, s->concurrent == 65);
        return 0;
    }
    case 66: {
        int mode = 0;
        const char *name = nullptr;
        switch (c->dis_target) {
        case 24: mode = 3; break;
        case 63: mode = 1; break;
        case 69: mode = 2; break;
        default: name = value_text(c->dis_name, &failed); break;
        }
        if (failed)
            return 1;
        p_gen_disconnect(mode, name);
        return 0;
    }
    case 68: {
        int mode = 0;
        const char *name = nullptr;
        if (c->set_target == 24)
            mode = 3;
        else if (c->set_target == 63)
            mode = 1;
        else
            name = value_text(c->set_name, &failed);
        if (failed)
            return 1;
        p_gen_set_connection(mode, name, c->dormant == 67);
        return 0;
    }
    default:
        return 0;
    }
}

int cg_create_routine_from(void *body, void *, void *, int32_t)
{
    bool failed = false;
    const char *file = value_text(reinterpret_cast<const p_clause *>(as_clause(body)->b), &failed);
    if (failed)
        return 1;
    p_gen_proc_create(file);
    return 0;
}

int cg_whenever(void *body, void *, void *, int32_t)
{
    const auto *w = static_cast<const struct p_whenever *>(body);
    int cond = P_WHEN_SQLERROR;
    if (w->condition == 57)
        cond = P_WHEN_NOTFOUND;
    else if (w->condition == 58)
        cond = P_WHEN_SQLWARNING;
    int32_t action = P_ACT_CONTINUE;
    switch (w->action) {
    case 60: action = P_ACT_STOP; break;
    case 61: action = P_ACT_GOTO; break;
    case 62: action = P_ACT_CALL; break;
    default: break;
    }
    const char *label = nullptr;
    if ((action == P_ACT_GOTO || action == P_ACT_CALL) && w->target != nullptr)
        label = static_cast<const p_name *>(w->target)->text;
    p_whenever_set(cond, action, label);
    return 0;
}

// BEGIN, COMMIT and ROLLBACK WORK: the statement word is the clause's kind; BEGIN WORK's
// mode comes from the statement's flags word (the extra argument).
int cg_transaction(void *body, void *, void *, int32_t flags)
{
    switch (as_clause(body)->kind) {
    case 3: p_gen_trans_begin(flags); break;
    case 6: p_gen_trans_commit(); break;
    case 29: p_gen_trans_rollback(); break;
    default: break;
    }
    return 0;
}

int cg_print_decl(void *body, void *, void *, int32_t)
{
    return p_print_decl(static_cast<const p_decl *>(body), nullptr, 0);
}

int cg_defprep(void *body, void *, void *, int32_t)
{
    p_gen_defprep(as_clause(body)->kind == 8 ? 1 : 0);
    return 0;
}

int cg_dormant(void *body, void *, void *, int32_t)
{
    p_gen_setdormant(as_clause(body)->kind == 8 ? 1 : 0);
    return 0;
}

int cg_tcb_macros(void *, void *, void *, int32_t)
{
    p_gen_tcb_macros();
    return 0;
}

int cg_plain_macros(void *, void *, void *, int32_t)
{
    p_gen_plain_macros();
    return 0;
}

int cg_close(void *body, void *, void *, int32_t)
{
    bool failed = false;
    const p_gen_name n = gen_name(as_clause(body), 2, 0, &failed);
    if (failed)
        return 1;
    p_gen_close(n);
    return 0;
}

int cg_flush(void *body, void *, void *, int32_t)
{
    bool failed = false;
    const p_gen_name n = gen_name(as_clause(body), 2, 0, &failed);
    if (failed)
        return 1;
    p_gen_flush(n);
    return 0;
}

int cg_free(void *body, void *, void *, int32_t)
{
    bool failed = false;
    const p_gen_name n = gen_name(as_clause(body), 2, 0, &failed);
    if (failed)
        return 1;
    p_gen_free(n);
    return 0;
}

int cg_select(void *, void *, void *, int32_t)
{
    p_gen_cmdtxt(p_stmt_text());
    p_gen_select_into();
    return 0;
}

} // namespace

p_operand_rec *p_operand_rec_clear(p_operand_rec *rec)
{
    std::memset(rec, 0, sizeof *rec);
    return rec;
}

// Slots whose statements' checks come later (the dynamic-SQL, cursor, descriptor,
// collection, row and database statements) hold cg_none until their checks and handlers are
// built; no check calls them before.
const p_cg_handler p_cgtab[P_CGTAB_SLOTS] = {
    cg_none,                 // 0
    cg_none,                 // 1 ALLOCATE COLLECTION
    cg_none,                 // 2
    cg_autofree,             // 3 SET AUTOFREE
    cg_none,                 // 4 ALLOCATE DESCRIPTOR
    cg_none,                 // 5 ALLOCATE ROW
    cg_close,                // 6 CLOSE
    cg_db_close,             // 7 CLOSE DATABASE
    cg_connection,           // 8 CONNECT, DISCONNECT, SET CONNECTION
    cg_create_routine_from,  // 9 CREATE ROUTINE FROM
    cg_generic,              // 10 CREATE DATABASE
    cg_none,                 // 11 DEALLOCATE COLLECTION
    cg_none,                 // 12 DEALLOCATE DESCRIPTOR
    cg_none,                 // 13 DEALLOCATE ROW
    cg_none,                 // 14 DECLARE
    cg_none,                 // 15 DESCRIBE
    cg_generic,              // 16 DROP DATABASE
    cg_none,                 // 17 EXECUTE PROCEDURE or FUNCTION
    cg_none,                 // 18 EXECUTE
    cg_none,                 // 19 EXECUTE IMMEDIATE
    cg_none,                 // 20
    cg_none,                 // 21 FETCH
    cg_flush,                // 22 FLUSH
    cg_free,                 // 23 FREE
    cg_none,                 // 24
    cg_nothing,              // 25 GET DESCRIPTOR
    cg_none,                 // 26 GET DIAGNOSTICS
    cg_generic,              // 27 generic statements
    cg_none,                 // 28 OPEN
    cg_none,                 // 29 DATABASE
    cg_none,                 // 30 PREPARE
    cg_none,                 // 31 PUT
    cg_none,                 // 32
    cg_none,                 // 33
    cg_none,                 // 34
    cg_nothing,              // 35 SET DESCRIPTOR
    cg_none,                 // 36
    cg_generic,              // 37 SET DEBUG FILE
    cg_generic,              // 38 SET SESSION
    cg_generic,              // 39 START DATABASE
    cg_generic,              // 40 kind 30
    cg_generic,              // 41 SET DATASKIP
    cg_none,                 // 42
    cg_none,                 // 43
    cg_none,                 // 44
    cg_none,                 // 45
    cg_whenever,             // 46 WHENEVER
    cg_transaction,          // 47 BEGIN, COMMIT, ROLLBACK WORK
    cg_print_decl,           // 48 declaration of a declare section
    cg_select,               // 49 singleton SELECT
    cg_generic,              // 50 INSERT
    cg_generic,              // 51 UPDATE
    cg_generic,              // 52 DELETE
    cg_generic,              // 53 GRANT, REVOKE
    cg_defprep,              // 54 SET DEFERRED_PREPARE
    cg_dormant,              // 55 dormant connections
    cg_tcb_macros,           // 56 begin-context
    cg_plain_macros,         // 57 end-context
    cg_generic,              // 58 kind 157, subtype 1
    cg_generic,              // 59 kind 157, subtype 3
    cg_generic,              // 60 kind 157, subtype 5
    cg_none,                 // 61
};
