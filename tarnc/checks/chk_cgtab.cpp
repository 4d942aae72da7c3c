// The code-generation handler table: an accepted statement reaches its call writer through
// the fixed slot its check names.  Each handler takes the operands out of the statement
// record, turns names and host variables into the texts the generated code uses (entering
// statement and cursor names in the name table) and calls the writer.
// The WHENEVER record's name is also the generator's WHENEVER table: the record's header
// comes first, and the record is named as a struct below.
#include "embedded_nodes.h"

#include "checks/checks.h"
#include "checks/chk_coll.h"
#include "codegen/codegen.h"
#include "decl_nodes.h"
#include "host_symbols.h"
#include "session_nodes.h"
#include "tarnc.h"

#include <cstring>
#include <string>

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

// DATABASE: the name a host variable's expression (flag 0x10), a string's C form, or the
// identifier between double quotes; either with "@server" inside the quotes when a server is
// named (a string's server would otherwise be dropped).  Exclusive: flag 0x4.
int cg_database(void *body, void *, void *, int32_t)
{
    const auto *d = static_cast<const p_db_stmt *>(body);
    const p_name *name = d->database;
    if (name == nullptr || name->text == nullptr)
        return 1;
    const int exclusive = (d->options & P_DBO_EXCLUSIVE) != 0 ? 1 : 0;
    if ((d->options & P_DBO_HOSTVAR) != 0) {
        if (name->kind != P_OP_HOSTVAR)
            return 1;
        const char *text = p_hv_resolve_name(reinterpret_cast<p_hostref *>(name->text));
        if (text == nullptr)
            return 1;
        p_gen_db_open(text, exclusive);
        return 0;
    }
    std::string whole = name->text;
    if (d->server != nullptr && d->server->text != nullptr)
        whole += std::string("@") + d->server->text;
    if (name->kind == 2) {
        // The string's own form: a doubled quote read as one.
        p_name piece = *name;
        piece.text = whole.data();
        p_clause operand{};
        operand.kind = 12;
        operand.b = reinterpret_cast<intptr_t>(&piece);
        const char *text = p_operand_text(&operand, nullptr, 0);
        if (text == nullptr)
            return 1;
        p_gen_db_open(text, exclusive);
        return 0;
    }
    std::string quoted = "\"";
    for (char c : whole) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    p_gen_db_open(quoted.c_str(), exclusive);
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
            p_gen_connect(1, nullptr, nullptr, nullptr, nullptr,
                          s != nullptr && s->concurrent == 65);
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

// EXECUTE PROCEDURE or FUNCTION (the call, then its INTO list when it has one): with an INTO
// list the routine-execution call, else the generic statement call.
int cg_exec_routine(void *body, void *, void *, int32_t)
{
    const auto *call = static_cast<const p_expr *>(body);
    p_gen_cmdtxt(p_stmt_text());
    if (call != nullptr && call->next != nullptr)
        p_gen_proc_exec();
    else
        p_gen_stmt_call();
    return 0;
}

int cg_select(void *, void *, void *, int32_t)
{
    p_gen_cmdtxt(p_stmt_text());
    p_gen_select_into();
    return 0;
}


// A descriptor clause's name: an SQL descriptor (form 16) by its name operand, flag 1; a
// descriptor structure (form 11) by its identifier, flag 0.
const char *descriptor_text(const p_desc_ref *d, int *named, bool *failed)
{
    if (d == nullptr)
        return nullptr;
    if (d->form == 16) {
        *named = 1;
        return value_text(static_cast<const p_clause *>(d->name), failed);
    }
    *named = 0;
    const auto *n = static_cast<const p_name *>(d->name);
    return n != nullptr ? n->text : nullptr;
}

// The target of a statement's descriptor clause (none for a host-variable list).
const char *vars_descriptor(const p_vars_clause *v, int *named, bool *failed)
{
    *named = 0;
    if (v == nullptr || v->kind == P_OP_HOSTVAR || v->kind == 89)
        return nullptr;
    if (v->kind == 11) {
        const auto *n = static_cast<const p_name *>(v->descriptor);
        return n != nullptr ? n->text : nullptr;
    }
    return descriptor_text(static_cast<const p_desc_ref *>(v->descriptor), named, failed);
}

int cg_alloc_descriptor(void *body, void *, void *, int32_t)
{
    const auto *a = static_cast<const p_alloc_desc *>(body);
    bool failed = false;
    const char *name = value_text(a->name, &failed);
    std::string max = "100";
    if (a->maximum != nullptr && a->maximum->kind == 13) {
        max = std::to_string(static_cast<long>(a->maximum->d));
    } else if (a->maximum != nullptr) {
        const char *t = value_text(a->maximum, &failed);
        if (t != nullptr)
            max = t;
    }
    if (failed)
        return 1;
    p_gen_desc_alloc(name, max.c_str());
    return 0;
}

int cg_dealloc_descriptor(void *body, void *, void *, int32_t)
{
    bool failed = false;
    const char *name = value_text(as_clause(body), &failed);
    if (failed)
        return 1;
    p_gen_desc_dealloc(name);
    return 0;
}

int cg_declare(void *body, void *, void *, int32_t)
{
    const auto *d = static_cast<const p_cursor_def *>(body);
    bool failed = false;
    const p_gen_name cursor = gen_name(d->cursor, 0, 1, &failed);
    int flags = 0;
    if (d->scroll != 0)
        flags |= 0x20;
    if (d->hold != 0)
        flags |= 0x1000;
    if (d->source_kind == 47) {
        const p_gen_name stmt = gen_name(static_cast<const p_clause *>(d->source), 1, 0, &failed);
        if (failed)
            return 1;
        p_gen_declare_dynamic(cursor, stmt, flags);
        return 0;
    }
    if (failed)
        return 1;
    p_gen_cmdtxt(p_stmt_text());
    p_gen_declare_static(cursor, flags);
    return 0;
}

int cg_describe(void *body, void *, void *, int32_t)
{
    const auto *d = static_cast<const p_describe *>(body);
    bool failed = false;
    const p_gen_name stmt = gen_name(d->statement, 1, 0, &failed);
    int named = 0;
    const char *target = vars_descriptor(d->descriptor, &named, &failed);
    if (failed)
        return 1;
    p_gen_describe(stmt, target, named);
    return 0;
}

int cg_execute(void *body, void *, void *, int32_t)
{
    bool failed = false;
    const p_clause *statement = static_cast<const p_execute *>(body)->statement;
    const p_gen_name stmt = gen_name(statement, 1, 0, &failed);
    if (failed)
        return 1;
    p_gen_execute(stmt);
    return 0;
}

int cg_exec_immed(void *body, void *, void *, int32_t)
{
    bool failed = false;
    const char *text = value_text(static_cast<const p_execute *>(body)->statement, &failed);
    if (failed)
        return 1;
    p_gen_exec_immed(text);
    return 0;
}

int cg_fetch(void *body, void *, void *, int32_t)
{
    const auto *f = static_cast<const p_fetch *>(body);
    bool failed = false;
    std::string value = "0";
    const char *posdesc = nullptr;
    const int direction = f->direction != nullptr ? f->direction->kind : 1;
    if (f->direction != nullptr &&
        (direction == 6 || direction == 7 || direction == 8 || f->direction->d == 27 ||
         f->direction->e == 27)) {
        const auto *o = reinterpret_cast<const p_operand *>(f->direction->b);
        if (o != nullptr && o->kind == P_OP_FETCHPOS) {
            value = (o->number == 32 ? "-" : "") + std::to_string(static_cast<long>(o->value));
        } else if (o != nullptr && o->kind == P_OP_DESCRIPTOR) {
            const auto *n = reinterpret_cast<const p_name *>(o->value);
            posdesc = n != nullptr ? n->text : nullptr;
        }
    }
    const p_gen_name cursor = gen_name(f->cursor, 0, 0, &failed);
    int named = 0;
    const char *into = vars_descriptor(f->targets, &named, &failed);
    if (failed)
        return 1;
    p_gen_fetch(cursor, direction, value.c_str(), posdesc, into, named);
    return 0;
}

int cg_open(void *body, void *, void *, int32_t)
{
    const auto *o = static_cast<const p_open *>(body);
    bool failed = false;
    const p_gen_name cursor = gen_name(o->cursor, 0, 0, &failed);
    if (failed)
        return 1;
    p_gen_open(cursor, o->using_vars != nullptr ? 1 : 0, o->reoptimize == 14 ? 1 : 0);
    return 0;
}

int cg_put(void *body, void *, void *, int32_t)
{
    const auto *pt = static_cast<const p_put *>(body);
    bool failed = false;
    const p_gen_name cursor = gen_name(pt->cursor, 0, 0, &failed);
    int named = 0;
    const char *from = vars_descriptor(pt->source, &named, &failed);
    if (failed)
        return 1;
    p_gen_put(cursor, from, named);
    return 0;
}


int cg_prepare(void *body, void *, void *, int32_t)
{
    const auto *pr = static_cast<const p_prepare *>(body);
    bool failed = false;
    const p_gen_name stmt = gen_name(pr->name, 1, 1, &failed);
    const char *text = value_text(pr->text, &failed);
    if (failed)
        return 1;
    // Under -local a literal is prepared as the scanner rebuilt it (with the file-local forms
    // of the names it holds), kept by the check; the server text is C text already.
    std::string rebuilt;
    if (p_local != 0 && pr->inner != nullptr && pr->text != nullptr && pr->text->kind == 12) {
        rebuilt = static_cast<const char *>(pr->inner);
        while (!rebuilt.empty() && (rebuilt.back() == ';' || rebuilt.back() == ' '))
            rebuilt.pop_back();
        rebuilt.erase(0, rebuilt.find_first_not_of(' '));
        // A statement the scanner builds no server text for (a DECLARE, say) is prepared as
        // written: an empty text would prepare nothing.
        if (!rebuilt.empty()) {
            rebuilt = '"' + rebuilt + '"';
            text = rebuilt.c_str();
        }
    }
    p_gen_prepare(stmt, text);
    return 0;
}

// GET DIAGNOSTICS: the table of items, then the call with the exception number ("-1" and
// the statement-information items without EXCEPTION).
int cg_get_diagnostics(void *body, void *, void *, int32_t)
{
    const auto *d = static_cast<const p_diag *>(body);
    p_gen_htab_open();
    std::string number = "-1";
    int stmt_info = 1;
    if (d->kind == 53) {
        stmt_info = 0;
        if (d->number != nullptr && d->number->kind == 13) {
            number = std::to_string(static_cast<long>(d->number->d));
        } else if (d->number != nullptr) {
            const char *t = p_operand_text(d->number, nullptr, 0);
            if (t == nullptr)
                return 1;
            number = t;
        }
    }
    int index = 0;
    for (const struct p_diag_item *i = d->items; i != nullptr; i = i->next, ++index) {
        const char *name = p_hv_name(i->var);
        p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
        if (entry == nullptr) {
            p_chk_error(-33040, name != nullptr ? name : "", nullptr,
                        i->var != nullptr ? i->var->pos : nullptr);
            return 1;
        }
        const char *expr = name;
        if (p_hv_resolve(i->var, &expr, &entry) != 0)
            return 1;
        const auto *word = static_cast<const p_name *>(i->item);
        if (p_diag_item_add(word != nullptr ? word->text : "", entry, expr, entry->sy_type,
                            index, stmt_info) != 0)
            return 1;
    }
    p_gen_diag_get(number.c_str());
    return 0;
}

} // namespace

p_operand_rec *p_operand_rec_clear(p_operand_rec *rec)
{
    std::memset(rec, 0, sizeof *rec);
    return rec;
}

// Slots whose handlers come with their statements' checks hold cg_none until then; no check
// calls them before.  PREPARE passes its literal as written: the text rebuilt under -local comes with
// the PREPARE check, which parses the literal.
const p_cg_handler p_cgtab[P_CGTAB_SLOTS] = {
    cg_none,                 // 0
    p_cg_alloc_collection,   // 1 ALLOCATE COLLECTION
    cg_none,                 // 2
    cg_autofree,             // 3 SET AUTOFREE
    cg_alloc_descriptor,     // 4 ALLOCATE DESCRIPTOR
    p_cg_alloc_row,          // 5 ALLOCATE ROW
    cg_close,                // 6 CLOSE
    cg_db_close,             // 7 CLOSE DATABASE
    cg_connection,           // 8 CONNECT, DISCONNECT, SET CONNECTION
    cg_create_routine_from,  // 9 CREATE ROUTINE FROM
    cg_generic,              // 10 CREATE DATABASE
    p_cg_dealloc_collection, // 11 DEALLOCATE COLLECTION
    cg_dealloc_descriptor,   // 12 DEALLOCATE DESCRIPTOR
    p_cg_dealloc_row,        // 13 DEALLOCATE ROW
    cg_declare,              // 14 DECLARE
    cg_describe,             // 15 DESCRIBE
    cg_generic,              // 16 DROP DATABASE
    cg_exec_routine,         // 17 EXECUTE PROCEDURE or FUNCTION
    cg_execute,              // 18 EXECUTE
    cg_exec_immed,           // 19 EXECUTE IMMEDIATE
    cg_none,                 // 20
    cg_fetch,                // 21 FETCH
    cg_flush,                // 22 FLUSH
    cg_free,                 // 23 FREE
    cg_none,                 // 24
    cg_nothing,              // 25 GET DESCRIPTOR
    cg_get_diagnostics,      // 26 GET DIAGNOSTICS
    cg_generic,              // 27 generic statements
    cg_open,                 // 28 OPEN
    cg_database,             // 29 DATABASE
    cg_prepare,              // 30 PREPARE
    cg_put,                  // 31 PUT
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
    p_cg_update,             // 51 UPDATE
    p_cg_delete,             // 52 DELETE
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
