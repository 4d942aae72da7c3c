// The checks of the statements that prepare statements and work with cursors at run time:
// PREPARE (whose literal text is parsed and checked in place), DECLARE, OPEN, FETCH, PUT,
// CLOSE, FREE, FLUSH, DESCRIBE, EXECUTE and EXECUTE IMMEDIATE.  Each tests its host
// variables, fills the statement's input and output lists and its USING / INTO descriptor
// records, and hands the statement to its generation slot.
#include "checks/checks.h"
#include "embedded_nodes.h"
#include "host_symbols.h"
#include "query_tree.h"
#include "sql_lexer.h"
#include "tarnc.h"

#include "oslib/crt_vector.h"
#include "sqltypes.h"

#include <cstring>

namespace {

// The slot unless generation is suppressed.
int generate(int slot, void *body)
{
    if (p_genctx_test(3) != 0)
        return 0;
    return p_cgtab[slot](body, nullptr, nullptr, 0);
}

p_hostref *ref_of(const p_clause *operand)
{
    return reinterpret_cast<p_hostref *>(operand->b);
}

// A host-variable operand naming a statement, cursor or descriptor must be a character
// variable; other operands pass.  0 or 1.
int char_name(const p_clause *operand)
{
    if (operand == nullptr || operand->kind != P_OP_HOSTVAR)
        return 0;
    return p_hv_check_operand(ref_of(operand), nullptr, 1, 0);
}

// A reference looked up and resolved: its entry and expression, or null after -33040 or a
// failed resolution.
p_sym *lookup_resolve(p_hostref *ref, const char **text)
{
    if (p_hv_prepared_refusal(ref) != 0)
        return nullptr;
    const char *name = p_hv_name(ref);
    p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
    if (entry == nullptr) {
        p_chk_error(-33040, name != nullptr ? name : "", nullptr, ref != nullptr ? ref->pos : nullptr);
        return nullptr;
    }
    *text = name;
    return p_hv_resolve(ref, text, &entry) == 0 ? entry : nullptr;
}

// One variable with the indicator that may follow it; the walk's next reference in *next.
// 0, or 1 after a diagnostic (the list is not filled).
int one_variable(p_hostref *ref, char side, p_hostref **next)
{
    *next = ref->next;
    const char *text = nullptr;
    p_sym *entry = lookup_resolve(ref, &text);
    if (entry == nullptr)
        return 1;
    const char *indtext = nullptr;
    p_sym *indentry = nullptr;
    if (p_hostref *ind = ref->next; ind != nullptr && ind->kind == 10) {
        *next = ind->next;
        indentry = lookup_resolve(ind, &indtext);
        if (indentry == nullptr)
            return 1;
    }
    if (side == 'o')
        p_hv_add_output(text, entry, indtext, indentry);
    else
        p_hv_add_input(text, entry, indtext, indentry);
    return 0;
}

// A list of references (INTO of FETCH and EXECUTE): each variable with its indicator onto
// the list of its side; the first undeclared name or failed resolution ends the walk.
int walk_references(p_hostref *list, char side)
{
    for (p_hostref *r = list; r != nullptr;) {
        p_hostref *next = nullptr;
        if (one_variable(r, side, &next) != 0)
            return 1;
        r = next;
    }
    return 0;
}

// A value list (EXECUTE ... USING, PUT ... FROM): host variables as above, a literal as a
// string-typed input value whose text is the literal.
int walk_values(const p_item *items)
{
    for (const p_item *i = items; i != nullptr; i = i->next) {
        const auto *value = static_cast<const p_clause *>(i->value);
        if (value == nullptr)
            continue;
        if (value->kind == P_OP_HOSTVAR) {
            p_hostref *next = nullptr;
            if (one_variable(ref_of(value), 'i', &next) != 0)
                return 1;
            continue;
        }
        const char *text = p_operand_text(value, nullptr, 0);
        if (text == nullptr)
            return 1;
        p_hv_add_input(text, nullptr, nullptr, nullptr);
    }
    return 0;
}

const p_desc_ref *desc_of(const p_vars_clause *v)
{
    return v != nullptr && v->kind == 18 ? static_cast<const p_desc_ref *>(v->descriptor) : nullptr;
}

// The SQL DESCRIPTOR name of EXECUTE: a host variable must be char or string; its text (the
// expression, or the operand's own text) in *text.  0 or 1.
int exec_desc_name(const p_clause *name, const char **text)
{
    *text = nullptr;
    if (name == nullptr)
        return 1;
    if (name->kind != P_OP_HOSTVAR) {
        *text = p_operand_text(name, nullptr, 0);
        return *text != nullptr ? 0 : 1;
    }
    p_hostref *ref = ref_of(name);
    if (p_hv_prepared_refusal(ref) != 0)
        return 1;
    const char *bare = p_hv_name(ref);
    p_sym *entry = bare != nullptr ? p_sym_lookup(bare) : nullptr;
    if (entry == nullptr) {
        p_chk_error(-33040, bare != nullptr ? bare : "", nullptr, ref != nullptr ? ref->pos : nullptr);
        return 1;
    }
    int failed = 0;
    const int type = p_sym_basetype(entry->sy_type, entry->sy_typedef);
    if (type != CCHARTYPE && type != CSTRINGTYPE) {
        p_chk_error(-33006, bare, nullptr, ref->pos);
        failed = 1;
    }
    const char *resolved = bare;
    if (p_hv_resolve(ref, &resolved, &entry) != 0)
        return 1;
    *text = resolved;
    return failed;
}

// EXECUTE's INTO or USING descriptor: the SQL DESCRIPTOR form recorded with flag 1 (char or
// string variables only), the DESCRIPTOR form's identifier with flag 0.  0 or 1.
int exec_descriptor(const p_desc_ref *d, int (*record)(const char *, int))
{
    if (d->form == 16) {
        const char *text = nullptr;
        if (exec_desc_name(static_cast<const p_clause *>(d->name), &text) != 0)
            return 1;
        record(text, 1);
        return 0;
    }
    const auto *n = static_cast<const p_name *>(d->name);
    if (n != nullptr && n->text != nullptr)
        record(n->text, 0);
    return 0;
}

// The SQL DESCRIPTOR name of OPEN, FETCH, PUT and DESCRIBE: a character variable.
int sql_desc_char_name(const p_desc_ref *d)
{
    if (d == nullptr || d->form != 16)
        return 0;
    return char_name(static_cast<const p_clause *>(d->name));
}

// A statement of its own over a body the grammar built inside DECLARE, checked as any
// statement list is, with generation suppressed around it.  0 or 1.
int nested_check(void *body, int kind)
{
    p_stmt *s = nullptr;
    if (p_new_stmt(&s, 0, body, kind) != 0 || s == nullptr)
        return 1;
    const int32_t kept = p_genctx_get();
    p_genctx_set(3, P_GC_SUPPRESS);
    const int rc = p_stmt_done(s);
    // Suppression as it was before: a DECLARE inside a suppressed check stays suppressed.
    p_genctx_put(kept);
    return rc != 0 ? 1 : 0;
}

// The literal text of a PREPARE parsed and checked in place, with generation suppressed and
// the prepared-text flag set.  The parser's own result is not examined: its diagnostics
// count as any other.  0, or 1 when the copy cannot be made (-33043).
int parse_literal(const p_clause *text)
{
    const auto *n = reinterpret_cast<const p_name *>(text->b);
    if (n == nullptr || n->text == nullptr)
        return 0;
    const size_t len = std::strlen(n->text);
    auto *copy = static_cast<char *>(crtv_malloc(len + 2));
    if (copy == nullptr) {
        p_error(-33043);
        return 1;
    }
    std::memset(copy, 0, len + 2);
    // The statement as the server will read it: a doubled quote of the literal is one quote.
    char *to = copy;
    for (const char *c = n->text; *c != '\0'; ++c) {
        if (c[0] == '\'' && c[1] == '\'')
            ++c;
        *to++ = *c;
    }
    const int32_t kept = p_genctx_get();
    const int kept_literal = p_in_prepared_text;
    p_genctx_set(3, P_GC_SUPPRESS);
    if (p_getstatement(copy) == 0 && p_srvtext_alloc() == 0) {
        p_in_prepared_text = 1;
        (void) p_sqlparse();
    }
    // Both as they were: a PREPARE checked inside another suppressed check stays suppressed.
    p_in_prepared_text = kept_literal;
    crtv_free(copy);
    p_genctx_put(kept);
    return 0;
}

} // namespace

int p_chk_prepare(void *body, p_chkctx *)
{
    auto *pr = static_cast<p_prepare *>(body);
    if (pr == nullptr)
        return 1;
    if (char_name(pr->name) != 0)
        return 1;
    if (pr->text == nullptr)
        return 1;
    if (pr->text->kind == P_OP_HOSTVAR)
        return char_name(pr->text) != 0 ? 1 : generate(30, body);
    // The literal's statement is checked now; under -local the handler prepares the text the
    // scanner rebuilt from it, which is the current server text afterwards.
    if (parse_literal(pr->text) != 0)
        return 1;
    if (p_local != 0) {
        const char *rebuilt = p_stmt_text();
        pr->inner = const_cast<char *>(rebuilt != nullptr ? rebuilt : "");
    }
    return generate(30, body);
}

int p_chk_declare(void *body, p_chkctx *)
{
    auto *d = static_cast<p_cursor_def *>(body);
    if (d == nullptr)
        return 1;
    if (char_name(d->cursor) != 0)
        return 1;
    switch (d->source_kind) {
    case 47:
        if (char_name(static_cast<const p_clause *>(d->source)) != 0)
            return 1;
        break;
    case 48:
        if (d->scroll == 51) {
            p_chk_error(-33030, nullptr, nullptr, d->pos);
            return 1;
        }
        if (nested_check(d->source, 18) != 0)
            return 1;
        break;
    case 49: {
        auto *q = static_cast<p_query_block *>(d->source);
        if (q != nullptr) {
            q->options |= 0x4000;
            // Reported without failing the declaration.
            if (d->scroll == 51 && (q->options & P_QB_FOR_UPDATE) != 0)
                p_chk_error(-33054, nullptr, nullptr, q->pos);
        }
        if (nested_check(d->source, 32) != 0)
            return 1;
        break;
    }
    case 50:
        // The grammar gives EXECUTE PROCEDURE and FUNCTION the kind of CALL.
        if (nested_check(d->source, 51) != 0)
            return 1;
        break;
    default:
        return 1;
    }
    return generate(14, body);
}

int p_chk_open(void *body, p_chkctx *)
{
    auto *o = static_cast<p_open *>(body);
    if (o == nullptr || char_name(o->cursor) != 0)
        return 1;
    p_set_using_desc(nullptr, 0);
    const p_vars_clause *u = o->using_vars;
    if (u != nullptr && u->kind == P_OP_HOSTVAR) {
        for (auto *r = static_cast<p_hostref *>(u->vars); r != nullptr; r = r->next) {
            if (r->kind == 10)
                continue;
            if (p_hv_check_operand(r, nullptr, 0, 1) != 0)
                return 1;
        }
        p_set_using_desc(nullptr, 0);
    } else if (const p_desc_ref *d = desc_of(u); d != nullptr && d->form == 16) {
        const auto *name = static_cast<const p_clause *>(d->name);
        const char *text = nullptr;
        if (name != nullptr && name->kind == P_OP_HOSTVAR) {
            if (p_hv_check_operand(ref_of(name), &text, 1, 0) != 0)
                return 1;
        } else {
            text = p_operand_text(name, nullptr, 0);
            if (text == nullptr)
                return 1;
        }
        p_set_using_desc(text, 1);
    } else if (d != nullptr) {
        const auto *n = static_cast<const p_name *>(d->name);
        p_set_using_desc(n != nullptr ? n->text : nullptr, 0);
    }
    return generate(28, body);
}

int p_chk_fetch(void *body, p_chkctx *)
{
    auto *f = static_cast<p_fetch *>(body);
    if (f == nullptr)
        return 1;
    if (const p_clause *dir = f->direction; dir != nullptr) {
        const bool key = dir->d == 27 || dir->e == 27;
        const auto *o = reinterpret_cast<const p_operand *>(dir->b);
        if ((key || dir->kind == 6 || dir->kind == 7 || dir->kind == 8) && o != nullptr &&
            o->kind == P_OP_HOSTVAR) {
            // A row number or key held in variables travels as input values of the call.
            for (auto *r = reinterpret_cast<p_hostref *>(o->value); r != nullptr; r = r->next) {
                if (r->kind == 10)
                    continue;
                if (p_hv_check_operand(r, nullptr, 0, 1) != 0)
                    return 1;
            }
        }
    }
    if (char_name(f->cursor) != 0)
        return 1;
    const p_vars_clause *t = f->targets;
    if (t != nullptr && t->kind == P_OP_HOSTVAR &&
        walk_references(static_cast<p_hostref *>(t->vars), 'o') != 0)
        return 1;
    if (sql_desc_char_name(desc_of(t)) != 0)
        return 1;
    return generate(21, body);
}

int p_chk_put(void *body, p_chkctx *)
{
    auto *pt = static_cast<p_put *>(body);
    if (pt == nullptr || char_name(pt->cursor) != 0)
        return 1;
    const p_vars_clause *s = pt->source;
    if (s != nullptr && s->kind == 89 && walk_values(static_cast<const p_item *>(s->vars)) != 0)
        return 1;
    if (sql_desc_char_name(desc_of(s)) != 0)
        return 1;
    return generate(31, body);
}

int p_chk_close(void *body, p_chkctx *)
{
    return char_name(static_cast<const p_clause *>(body)) != 0 ? 1 : generate(6, body);
}

int p_chk_free(void *body, p_chkctx *)
{
    return char_name(static_cast<const p_clause *>(body)) != 0 ? 1 : generate(23, body);
}

int p_chk_flush(void *body, p_chkctx *)
{
    return char_name(static_cast<const p_clause *>(body)) != 0 ? 1 : generate(22, body);
}

int p_chk_describe(void *body, p_chkctx *)
{
    auto *d = static_cast<p_describe *>(body);
    if (d == nullptr || char_name(d->statement) != 0)
        return 1;
    if (sql_desc_char_name(desc_of(d->descriptor)) != 0)
        return 1;
    return generate(15, body);
}

int p_chk_execute(void *body, p_chkctx *)
{
    auto *e = static_cast<p_execute *>(body);
    if (e == nullptr || e->statement == nullptr)
        return 1;
    // The statement operand's type is not tested.
    if (e->statement->kind == P_OP_HOSTVAR) {
        const char *text = nullptr;
        if (lookup_resolve(ref_of(e->statement), &text) == nullptr)
            return 1;
    }
    const p_vars_clause *into = e->targets;
    if (into != nullptr && into->kind == P_OP_HOSTVAR &&
        walk_references(static_cast<p_hostref *>(into->vars), 'o') != 0)
        return 1;
    if (const p_desc_ref *d = desc_of(into); d != nullptr && exec_descriptor(d, p_set_into_desc) != 0)
        return 1;
    const p_vars_clause *u = e->using_vars;
    if (u != nullptr && u->kind == P_OP_HOSTVAR &&
        walk_values(static_cast<const p_item *>(u->vars)) != 0)
        return 1;
    if (const p_desc_ref *d = desc_of(u); d != nullptr && exec_descriptor(d, p_set_using_desc) != 0)
        return 1;
    return generate(18, body);
}

int p_chk_exec_immediate(void *body, p_chkctx *)
{
    auto *e = static_cast<p_execute *>(body);
    if (e == nullptr || e->statement == nullptr)
        return 1;
    if (e->statement->kind == P_OP_HOSTVAR) {
        p_hostref *ref = ref_of(e->statement);
        const char *text = nullptr;
        p_sym *entry = lookup_resolve(ref, &text);
        if (entry == nullptr)
            return 1;
        const char *name = p_hv_name(ref);
        const int type = p_sym_basetype(entry->sy_type, entry->sy_typedef);
        int failed = 0;
        if (type == -2 || type == -4) {
            p_chk_error(-33014, name, nullptr, ref->pos);
            failed = 1;
        }
        if (type != CCHARTYPE && type != CSTRINGTYPE && type != CFIXCHARTYPE &&
            type != CVARCHARTYPE) {
            p_chk_error(-33006, name, nullptr, ref->pos);
            failed = 1;
        }
        if (failed != 0)
            return 1;
    }
    return generate(19, body);
}
