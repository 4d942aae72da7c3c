// Statements on collection and row host variables: ALLOCATE and DEALLOCATE COLLECTION and
// ROW, the rules of a collection-derived table over a host variable (a client collection:
// the runtime carries the statement out on the variable's value), the literal-table and
// name-list entries such a statement hands its call, and the type-description rows of a
// typed collection or row declaration.
#include "checks/chk_coll.h"

#include "embedded_nodes.h"

#include "checks/checks.h"
#include "codegen/codegen.h"
#include "codegen/colltabs.h"
#include "host_symbols.h"
#include "parse_change.h"
#include "query_tree.h"
#include "tarnc.h"

#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// ---- Operands ------------------------------------------------------------------------------

int cl_generate(int slot, void *body)
{
    // A nonzero test skips the handler and still reports success, so the check passes although
    // nothing is generated.
    if (p_genctx_test(3) != 0)
        return 0;
    // The handler's result is folded to 0 or 1. A check that returns it therefore fails when the
    // writer's operands could not be turned into text.
    return p_cgtab[slot](body, nullptr, nullptr, 0) != 0 ? 1 : 0;
}

// The constant -1 result lets a check report and leave in one statement, as in "return
// cl_fail(...)". A null position is replaced by P_NOPOS before the call.
int cl_fail(const p_pos *pos, int index, const char *text, p_chkctx *ctx)
{
    p_sem_error(pos != nullptr ? pos : P_NOPOS, index, text, ctx);
    return -1;
}

const p_pos *cl_at(const p_expr *e) { return e != nullptr && e->pos != nullptr ? e->pos : P_NOPOS; }

// The C type code without the client mark (0x8000) and the typed mark (0x80).
int cl_base(const p_sym *e) { return p_sym_basetype(e->sy_type, e->sy_typedef) & 0x7fff & ~0x80; }

// The host-variable reference of an expression (kind 141, or a value whose operand is one).
p_hostref *cl_hostref(const p_expr *e)
{
    // The reference is stored in two ways: directly as the expression's operands, or in the value
    // of an operand beneath a P_EX_VALUE expression. Both casts depend on the kind tested just
    // before them.
    if (e == nullptr)
        return nullptr;
    if (e->kind == P_OP_HOSTVAR)
        return static_cast<p_hostref *>(e->operands);
    if (e->kind == P_EX_VALUE) {
        const auto *o = static_cast<const p_operand *>(e->operands);
        if (o != nullptr && o->kind == P_OP_HOSTVAR)
            return reinterpret_cast<p_hostref *>(o->value);
    }
    return nullptr;
}

// A variable looked up (-33040) and resolved: its entry, or null after a diagnostic.  With a
// wanted type (118 or 123) another type is -33006 naming the variable.
p_sym *cl_variable(p_hostref *ref, int wanted, const char **text)
{
    const char *name = p_hv_name(ref);
    p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
    if (entry == nullptr) {
        p_chk_error(-33040, name != nullptr ? name : "", nullptr, ref != nullptr ? ref->pos : nullptr);
        return nullptr;
    }
    bool failed = false;
    // With wanted 0 any type is accepted, and the caller does its own type test.
    if (wanted != 0 && cl_base(entry) != wanted) {
        p_chk_error(-33006, name, nullptr, ref->pos);
        failed = true;
    }
    *text = name;
    // Resolution runs even after a type mismatch, so its own diagnostics are still given; the
    // mismatch then makes the result null. The entry is passed by address, so callers must use the
    // returned entry and not one they looked up earlier.
    if (p_hv_resolve(ref, text, &entry) != 0 || failed)
        return nullptr;
    return entry;
}

// ALLOCATE / DEALLOCATE COLLECTION and ROW: the operand must be a variable of the type.
int cl_alloc_check(void *body, int wanted, int slot)
{
    const auto *c = static_cast<const p_clause *>(body);
    if (c == nullptr)
        return 1;
    // For another operand kind, b is read as a name, whose text goes into the message. For a host
    // variable the same field is read as a p_hostref, so the kind has to be tested before either
    // cast.
    if (c->kind != P_OP_HOSTVAR) {
        const auto *n = reinterpret_cast<const p_name *>(c->b);
        p_chk_error(-33006, n != nullptr && n->text != nullptr ? n->text : "", nullptr, c->pos);
        return 1;
    }
    auto *ref = reinterpret_cast<p_hostref *>(c->b);
    if (p_hv_prepared_refusal(ref) != 0)
        return 1;
    const char *text = nullptr;
    if (cl_variable(ref, wanted, &text) == nullptr)
        return 1;
    // The handler receives the same clause the check has just accepted and reads the variable from
    // it again, through cl_alloc_operand.
    return cl_generate(slot, body);
}

// The resolved expression and the bare name of the statement's variable; whether it was
// declared with a type.
bool cl_alloc_operand(void *body, const char **expr, const char **name, bool *typed)
{
    const auto *c = static_cast<const p_clause *>(body);
    if (c == nullptr || c->kind != P_OP_HOSTVAR)
        return false;
    auto *ref = reinterpret_cast<p_hostref *>(c->b);
    *name = p_hv_name(ref);
    // This entry comes straight from the lookup because the 0x80 mark is needed below; cl_base,
    // which the check used, masks that bit away.
    const p_sym *entry = *name != nullptr ? p_sym_lookup(*name) : nullptr;
    *expr = p_operand_text(c, nullptr, 0);
    if (entry == nullptr || *expr == nullptr)
        return false;
    *typed = (p_sym_basetype(entry->sy_type, entry->sy_typedef) & 0x80) != 0;
    return true;
}

// The WHERE CURRENT OF cursor of an UPDATE or DELETE, for the call over a collection cursor.
void cl_record_current_of(const void *where)
{
    const auto *n = static_cast<const p_name *>(where);
    // Only the call over a collection cursor names it; an ordinary statement names the cursor
    // in its text, and an entry made for it would be a name constant nothing uses.
    if (n == nullptr || n->text == nullptr || p_coll_stmt == 0) {
        // With both arguments null, neither a name-table entry nor a cursor text is handed on.
        p_set_current_of(nullptr, nullptr);
        return;
    }
    // An existing entry is reused and a new one declared only when the lookup finds none. If
    // declaring fails as well, the cursor's text is passed in place of the entry, so exactly one
    // of the two arguments is non-null.
    p_cname *entry = p_name_lookup(n->text, 0);
    if (entry == nullptr)
        entry = p_name_declare(n->text, 0);
    p_set_current_of(entry, entry == nullptr ? n->text : nullptr);
}

// Makes the same two calls as cg_generic in the handler table, which has internal linkage there.
// The command text is written before the call.
int cl_generic()
{
    p_gen_cmdtxt(p_stmt_text());
    p_gen_stmt_call();
    return 0;
}

// ---- Literal producers ---------------------------------------------------------------------

// A text as a C string literal.
std::string cl_c_string(const char *text)
{
    // A null text gives the empty literal, two quotes with nothing between them.
    std::string out = "\"";
    for (const char *c = text; c != nullptr && *c != '\0'; ++c) {
        // The unsigned copy keeps bytes above 0x7f out of the control-character range, so they
        // pass through unchanged where char is signed.
        const auto u = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += *c;
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            // The escape has a fixed three digits, the most an octal escape in C can take, so a
            // digit that follows is not absorbed. A tab followed by 7 becomes \0117, which C reads
            // as \011 and then 7.
            std::snprintf(buf, sizeof buf, "\\%03o", u);
            out += buf;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

// Returns 1 so that producers can report and fail in one statement. Their callers test for
// nonzero, since p_lit_list fails with -1 and these with 1.
int cl_illegal(const p_expr *e)
{
    p_chk_error(-33051, "illegal value", nullptr, cl_at(e));
    return 1;
}

// The string of a constant written as a value (a name of kind 2 as a value or a one-part
// path), or null.
const p_name *cl_string_name(const p_expr *e)
{
    // A path counts only when it has a single part. A name of kind 3 is returned as well as one of
    // kind 2, and callers must tell them apart: cl_lit_const turns kind 3 into a marker entry.
    if (e->kind == P_EX_PATH && e->path != nullptr && e->path->next == nullptr &&
        e->path->name != nullptr && (e->path->name->kind == 2 || e->path->name->kind == 3))
        return e->path->name;
    if (e->kind == P_EX_VALUE) {
        const auto *o = static_cast<const p_operand *>(e->operands);
        if (o != nullptr && o->kind == P_OP_NAME)
            return reinterpret_cast<const p_name *>(o->value);
    }
    return nullptr;
}

// A constant (sign: 0 none, 23 minus, 35 plus).
int cl_lit_const(const p_expr *e, int *index, int sign)
{
    // The sign codes are the expression kinds 23 and 35 that p_lit_value passes on. A plus leaves
    // a number's text unchanged, but like a minus it is refused on a string, a null or a datetime.
    const bool minus = sign == 23;
    if (const p_name *n = cl_string_name(e); n != nullptr) {
        if (n->kind == 3 || n->text == nullptr) {
            p_lit_add(nullptr, nullptr, P_LIT_MARKER, P_LIT_MARKER, (*index)++);
            return 0;
        }
        if (sign != 0)
            return cl_illegal(e);
        // The lexer leaves a doubled single quote doubled.
        std::string value;
        // Two adjacent single quotes give one: it''s becomes it's. The test of c[1] may read the
        // terminating NUL, which is still within the text.
        for (const char *c = n->text; *c != '\0'; ++c) {
            if (c[0] == '\'' && c[1] == '\'')
                ++c;
            value += *c;
        }
        // The length is that of the value before quoting and escaping. For it's the entry holds
        // the six characters "it's" with length 4.
        p_lit_add(nullptr, cl_c_string(value.c_str()).c_str(), CSTRINGTYPE,
                  static_cast<int32_t>(value.size()), (*index)++);
        return 0;
    }
    // A path that is not a string constant leaves o null and is refused here, as is any other
    // expression kind that is not P_EX_VALUE.
    const auto *o = e->kind == P_EX_VALUE ? static_cast<const p_operand *>(e->operands) : nullptr;
    if (o == nullptr)
        return cl_illegal(e);
    char buf[160];
    switch (o->kind) {
    case P_OP_INT: {
        const long v = static_cast<long>(o->value);
        // The sign is applied as text: 5 under a minus is entered as -5, under a plus or no sign
        // as 5.
        std::snprintf(buf, sizeof buf, minus ? "-%ld" : "%ld", v);
        p_lit_add(nullptr, buf, CINTTYPE, 0, (*index)++);
        return 0;
    }
    case P_OP_DECIMAL: {
        const auto *d = reinterpret_cast<const dec_t *>(o->value);
        // The buffer is zeroed and longer than the 132 bytes offered to dectoasc, so the text
        // stays terminated even if the conversion fills all of them. Trailing blanks are then
        // trimmed before the sign goes on: 12.50 under a minus becomes -12.50.
        char text[134] = {};
        if (d == nullptr || dectoasc(d, text, 132, -1) != 0)
            return cl_illegal(e);
        std::string t = text;
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        if (minus && !t.empty() && t[0] != '-')
            t = "-" + t;
        p_lit_add(nullptr, t.c_str(), CDECIMALTYPE, 0, (*index)++);
        return 0;
    }
    case P_OP_INT8: {
        const auto *v = reinterpret_cast<const vlm_int8_t *>(o->value);
        // Handled like the decimal case: one byte of the zeroed buffer is kept back as terminator,
        // and trailing blanks are cut before the sign is added.
        char text[134] = {};
        if (v == nullptr || vlm_int8toasc(v, text, 133) != 0)
            return cl_illegal(e);
        std::string t = text;
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        if (minus && !t.empty() && t[0] != '-')
            t = "-" + t;
        p_lit_add(nullptr, t.c_str(), CINT8TYPE, 0, (*index)++);
        return 0;
    }
    case P_OP_NULL:
        // A signed null has no meaning as a constant, so it is refused rather than entered with
        // the sign dropped.
        if (sign != 0)
            return cl_illegal(e);
        p_lit_add(nullptr, nullptr, P_LIT_NULL, 0, (*index)++);
        return 0;
    case 10:
    case P_OP_INTERVAL: {
        // Both kinds carry a p_dtlit, so they share the code up to the choice of conversion
        // routine; the cast of lit->value must match the kind.
        const auto *lit = reinterpret_cast<const p_dtlit *>(o->value);
        char text[160] = {};
        if (lit == nullptr || lit->value == nullptr)
            return cl_illegal(e);
        const bool dt = o->kind == 10;
        const int32_t rc = dt ? dttoasc(static_cast<const dtime_t *>(lit->value), text)
                              : intoasc(static_cast<const intrvl_t *>(lit->value), text);
        // An interval may take a sign, while a datetime with either sign is refused.
        if (rc != 0 || (dt && sign != 0))
            return cl_illegal(e);
        std::string t = text;
        if (minus && !t.empty() && t[0] != '-')
            t = "-" + t;
        // The size argument carries the literal's qualifier here, not a text length.
        p_lit_add(nullptr, t.c_str(), dt ? CDATETIMETYPE : CINTERVALTYPE, lit->qualifier,
                  (*index)++);
        return 0;
    }
    default:
        return cl_illegal(e);
    }
}

// Brackets the constructor's elements between a start entry and P_LIT_END. Elements may be
// constructors themselves, as p_lit_list calls p_lit_value, which comes back here; the shared
// index keeps the numbering continuous. Kind 81 over 1 and 2 gives, from index 0: start 19, 1,
// item separator, 2, end at index 4. An empty constructor gives just the start and end entries.
int cl_lit_ctor(p_expr *e, int *index, int start, int separator)
{
    p_lit_add(nullptr, nullptr, start, 0, (*index)++);
    if (p_lit_list(static_cast<p_expr *>(e->operands), index, separator) != 0)
        return 1;
    p_lit_add(nullptr, nullptr, P_LIT_END, P_LIT_END, (*index)++);
    return 0;
}

// ---- Client-collection queries -------------------------------------------------------------

bool cl_client_entry(const p_tabref *t)
{
    // Bit 0x2 must be set, yet an options value of exactly 3 is excluded: 2 and 6 qualify, 1 and 3
    // do not.
    return t != nullptr && t->kind == 3 && (t->options & 0x2) != 0 && t->options != 3;
}

// The entries of a FROM list, joined ones included.
int cl_count_entries(const p_tabref *list, bool *client)
{
    // The outer loop follows the comma-separated entries and the inner one each entry's join
    // chain, starting with the entry itself. Two entries, one of them joined to a third, count 3.
    // The client flag is only set here, so the caller must start it at false.
    int n = 0;
    for (const p_tabref *t = list; t != nullptr; t = t->next)
        for (const p_tabref *j = t; j != nullptr; j = j->joined) {
            ++n;
            if (cl_client_entry(j))
                *client = true;
        }
    return n;
}

// Under the client-collection mark a projection item is the element or a field of it.
int cl_element_only(const p_expr *list, p_chkctx *ctx)
{
    // Stops at the first item that is neither a column nor a path starting with a name of kind 1
    // or 3, and reports it at its own position. An empty list passes.
    for (const p_expr *e = list; e != nullptr; e = e->next) {
        if (e->kind == P_EX_COLUMN)
            continue;
        if (e->kind == P_EX_PATH && e->path != nullptr && e->path->name != nullptr &&
            (e->path->name->kind == 1 || e->path->name->kind == 3))
            continue;
        return cl_fail(cl_at(e), 76, nullptr, ctx);
    }
    return 0;
}

} // namespace

// ---- ALLOCATE and DEALLOCATE ---------------------------------------------------------------

int p_chk_alloc_collection(void *body, p_chkctx *) { return cl_alloc_check(body, CCOLLECTIONTYPE, 1); }
// The last argument is the p_cgtab slot of the matching handler: 5 is p_cg_alloc_row, 11
// p_cg_dealloc_collection and 13 p_cg_dealloc_row. If the table is renumbered, these calls must
// change with it.
int p_chk_alloc_row(void *body, p_chkctx *) { return cl_alloc_check(body, CROWTYPE, 5); }
int p_chk_dealloc_collection(void *body, p_chkctx *) { return cl_alloc_check(body, CCOLLECTIONTYPE, 11); }
int p_chk_dealloc_row(void *body, p_chkctx *) { return cl_alloc_check(body, CROWTYPE, 13); }

namespace {

// The call of an ALLOCATE (writer with the variable, its name and typed mark) or DEALLOCATE
// (writer with the variable) over the statement's operand.
int cl_alloc_call(void *body, void (*alloc)(const char *, const char *, int), void (*dealloc)(const char *))
{
    // Exactly one of the two writers must be given: a non-null alloc is chosen, otherwise dealloc
    // is called without a test. The value 1 on failure travels back through cl_generate to the
    // check.
    const char *expr = nullptr, *name = nullptr;
    bool typed = false;
    if (!cl_alloc_operand(body, &expr, &name, &typed))
        return 1;
    if (alloc != nullptr)
        alloc(expr, name, typed ? 1 : 0);
    else
        dealloc(expr);
    return 0;
}

} // namespace

int p_cg_alloc_collection(void *body, void *, void *, int32_t)
{
    return cl_alloc_call(body, &p_gen_alloc_collection, nullptr);
}

int p_cg_alloc_row(void *body, void *, void *, int32_t) { return cl_alloc_call(body, &p_gen_alloc_row, nullptr); }

int p_cg_dealloc_collection(void *body, void *, void *, int32_t)
{
    return cl_alloc_call(body, nullptr, &p_gen_dealloc_collection);
}

int p_cg_dealloc_row(void *body, void *, void *, int32_t)
{
    return cl_alloc_call(body, nullptr, &p_gen_dealloc_row);
}

int p_cg_update(void *body, void *, void *, int32_t)
{
    // For the P_CHG_CURRENT form, where is read as the cursor's name, so the form has to be tested
    // first. The cursor is recorded before cl_generic writes the call.
    const auto *u = static_cast<const p_update *>(body);
    if (u != nullptr && u->form == P_CHG_CURRENT)
        cl_record_current_of(u->where);
    return cl_generic();
}

int p_cg_delete(void *body, void *, void *, int32_t)
{
    const auto *d = static_cast<const p_delete *>(body);
    if (d != nullptr && d->form == P_CHG_CURRENT)
        cl_record_current_of(d->where);
    return cl_generic();
}

// ---- Collection-derived tables -------------------------------------------------------------

int p_chk_coll_target(p_tabref *t)
{
    // Returns 0 both when there is nothing to check and when the variable is accepted, and 1 after
    // a diagnostic. On success it also sets p_coll_stmt, which cl_record_current_of and the UPDATE
    // and DELETE rules below read, so this check has to run before them.
    if (t == nullptr || t->kind != 3)
        return 0;
    const p_name *n = t->name;
    if (n != nullptr && n->kind == P_OP_HOSTVAR && n->text != nullptr) {
        // For a name of kind P_OP_HOSTVAR the text field holds a pointer to the host reference,
        // not characters, and must not be printed or compared as a string.
        auto *ref = reinterpret_cast<p_hostref *>(n->text);
        if (p_hv_prepared_refusal(ref) != 0)
            return 1;
        const char *name = p_hv_name(ref);
        p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
        if (entry == nullptr) {
            p_chk_error(-33040, name != nullptr ? name : "", nullptr, ref->pos);
            return 1;
        }
        bool failed = false;
        // With options 3 a variable of any type passes; otherwise it must be a collection or a
        // row.
        if (t->options != 3 && cl_base(entry) != CCOLLECTIONTYPE && cl_base(entry) != CROWTYPE) {
            p_chk_error(-33006, name, nullptr, ref->pos);
            failed = true;
        }
        const char *text = name;
        if (p_hv_resolve(ref, &text, &entry) != 0 || failed)
            return 1;
        // Reached only when the type test and the resolution have both succeeded, so a rejected
        // variable is not entered as an input.
        p_hv_add_input(text, entry, nullptr, nullptr);
        // Options 3 clears the mark although a host variable is used; such a statement is then
        // treated as an ordinary one by the rules that test p_coll_stmt.
        p_coll_stmt = t->options == 3 ? 0 : 1;
        return 0;
    }
    // A name of kind 3 gives no variable to look up or enter, but the statement is still marked as
    // one on a client collection.
    if (n != nullptr && n->kind == 3) {
        p_coll_stmt = 1;
        return 0;
    }
    return 0;
}

int p_coll_form(const p_query *q)
{
    // Gives 0 when no entry is a client collection, 1 when one is and it stands alone, and 2 when
    // one is mixed with other entries. A client collection joined to a single table counts two
    // entries and so gives 2.
    if (q == nullptr || q->from == nullptr)
        return 0;
    bool client = false;
    const int n = cl_count_entries(q->from, &client);
    if (!client)
        return 0;
    return n == 1 ? 1 : 2;
}

int p_chk_coll_query(p_query *q, p_chkctx *ctx)
{
    switch (p_coll_form(q)) {
    case 0:
        // An entry with options 3 is not a client entry, so it arrives as form 0. Its variable
        // still has to be checked and entered as an input. Just the first FROM entry is looked at.
        if (q != nullptr && q->from != nullptr && q->from->kind == 3 && q->from->options == 3)
            return p_chk_coll_target(q->from) != 0 ? -1 : 0;
        return 0;
    case 1: {
        p_tabref *t = q->from;
        // The sole entry is known to be the client collection here, because form 1 means one entry
        // in all. A column list on it is refused before its variable is touched.
        if (t->columns != nullptr)
            return cl_fail(t->pos, 77, nullptr, ctx);
        if (p_chk_coll_target(t) != 0)
            return -1;
        if (q->where != nullptr)
            return cl_fail(cl_at(q->where), 75, nullptr, ctx);
        if (q->having != nullptr)
            return cl_fail(cl_at(q->having), 75, nullptr, ctx);
        if (q->group != nullptr)
            return cl_fail(q->group->pos, 75, nullptr, ctx);
        if (cl_element_only(q->select, ctx) != 0)
            return -1;
        // The names are entered last, after every rule has passed, so a refused query adds none to
        // the name list.
        return p_chk_proj_names(q->select) != 0 ? -1 : 0;
    }
    default:
        return cl_fail(q->from->pos, 74, nullptr, ctx);
    }
}

int p_chk_proj_names(p_expr *list)
{
    for (const p_expr *e = list; e != nullptr; e = e->next) {
        // Items that are not paths add no name, and neither do paths whose value is 1024.
        if (e->kind != P_EX_PATH || e->path == nullptr || e->value == 1024)
            continue;
        std::string joined;
        for (const p_dotname *d = e->path; d != nullptr; d = d->next) {
            if (d->name == nullptr || d->name->text == nullptr)
                continue;
            // The dot goes between parts that have a text: a path of a and b is entered as a.b,
            // and a part without a name leaves no stray dot at the front.
            if (!joined.empty())
                joined += '.';
            joined += d->name->text;
        }
        // The presence of DELIMIDENT in the environment is what counts, so setting it to an empty
        // value has the same effect as any other value.
        p_nmlist_add(joined.c_str(), std::getenv("DELIMIDENT") != nullptr ? 1 : 0);
    }
    return 0;
}

int p_chk_coll_select_gen(p_query_block *b, p_chkctx *ctx)
{
    // The left side is cast to p_query, which is done for form 3 alone; any other form leaves with
    // 0 before the cast.
    if (b == nullptr || b->unions == nullptr || b->unions->form != 3)
        return 0;
    auto *q = static_cast<p_query *>(b->unions->left);
    if (p_coll_form(q) != 1)
        return 0;
    // ORDER BY and INTO TEMP hang on the query block, not on the query, so p_chk_coll_query cannot
    // see them and they are refused here.
    if (b->order != nullptr)
        return cl_fail(b->order->pos, 75, nullptr, ctx);
    if (b->into_temp != nullptr)
        return cl_fail(b->into_temp->pos, 75, nullptr, ctx);
    const p_expr *first = q->select;
    // Looks at the first projection item alone: a path with a second part is refused, with the dot
    // as the message text.
    if (first != nullptr && first->kind == P_EX_PATH && first->path != nullptr &&
        first->path->next != nullptr) {
        p_chk_error(-33051, ".", nullptr, cl_at(first));
        return -1;
    }
    return 0;
}

int p_chk_coll_insert_gen(p_insert *ins)
{
    if (ins->at != nullptr) {
        // This start value survives in one accepted case, a marker of kind 3 inside prepared text.
        // A host variable or an integer constant replaces it below, and anything else is an error.
        p_insert_at = "0";
        p_expr *at = ins->at;
        if (p_hostref *ref = cl_hostref(at); ref != nullptr) {
            const char *text = nullptr;
            // Wanted is 0 because three C types are acceptable; they are tested on the resolved
            // entry just below.
            p_sym *entry = cl_variable(ref, 0, &text);
            if (entry == nullptr)
                return -1;
            const int t = cl_base(entry);
            if (t != CSHORTTYPE && t != CINTTYPE && t != CLONGTYPE) {
                p_chk_error(-33200, p_hv_name(ref), nullptr, ref->pos);
                return -1;
            }
            p_insert_at = text;
        } else {
            const auto *o = at->kind == P_EX_VALUE ? static_cast<const p_operand *>(at->operands)
                                                   : nullptr;
            const p_name *marker = at->kind == P_EX_VALUE || at->kind == P_EX_PATH
                                       ? cl_string_name(at) : nullptr;
            if (o != nullptr && o->kind == P_OP_INT) {
                // The position is kept as text, since a host variable gives an expression in the
                // same place: AT 3 stores "3".
                p_insert_at = std::to_string(static_cast<long>(o->value));
            } else if (!(marker != nullptr && marker->kind == 3 && p_in_prepared_text != 0)) {
                const p_name *n = cl_string_name(at);
                p_chk_error(-33200, n != nullptr && n->text != nullptr ? n->text : "", nullptr,
                            cl_at(at));
                return -1;
            }
        }
    }
    if (ins->table == nullptr || ins->table->kind != 3)
        return 0;
    // Column names are entered before the form is tested, so an INSERT whose rows do not come from
    // VALUES still records them.
    for (const p_colref *c = ins->columns; c != nullptr; c = c->next)
        if (c->column != nullptr)
            p_lit_tabname(c->column);
    if (ins->form != P_INS_VALUES || ins->table->options == 3)
        return 0;
    int index = 0;
    for (auto *v = static_cast<p_expr *>(ins->source); v != nullptr; v = v->next) {
        // A value of kind 36 gets no entry of its own, but its separator is still added. With such
        // a value in the middle of three, the entries are first value, separator, separator, third
        // value, which keeps the third in its place.
        if (v->kind != 36 && p_lit_value(v, &index) != 0)
            return -1;
        if (v->next != nullptr)
            p_lit_add(nullptr, nullptr, P_LIT_ITEM_SEP, P_LIT_ITEM_SEP, index++);
    }
    return 0;
}

int p_chk_coll_update_gen(p_update *u)
{
    if (u->table == nullptr || u->table->kind != 3 || p_coll_stmt == 0)
        return 0;
    // One index runs through the whole SET list, so entries are numbered in statement order. SET a
    // = 1, b = 2 gives 1, field separator, 2; several values within one element are parted by item
    // separators instead.
    int index = 0;
    for (p_set_elem *s = u->set; s != nullptr; s = s->next) {
        for (const auto *c = static_cast<const p_colref *>(s->target); c != nullptr; c = c->next) {
            // A column qualified by a table is refused, since the target here is the element or
            // its fields.
            if (c->table != nullptr) {
                p_chk_error(-33051, ".", nullptr, c->pos);
                return -1;
            }
            if (c->column != nullptr)
                p_lit_tabname(c->column);
        }
        for (auto *v = static_cast<p_expr *>(s->source); v != nullptr; v = v->next) {
            if (p_lit_value(v, &index) != 0)
                return -1;
            if (v->next != nullptr)
                p_lit_add(nullptr, nullptr, P_LIT_ITEM_SEP, P_LIT_ITEM_SEP, index++);
        }
        if (s->next != nullptr)
            p_lit_add(nullptr, nullptr, P_LIT_FIELD_SEP, P_LIT_FIELD_SEP, index++);
    }
    return 0;
}

void p_coll_stmt_discard()
{
    // The literal entries, name entries, mark and insert position belong to one statement and are
    // dropped together. A mark left set would make a later UPDATE or DELETE with a kind 3 table
    // follow the client-collection rules.
    p_lit_free();
    p_nmlist_free();
    p_coll_stmt = 0;
    p_insert_at.clear();
}

int p_chk_coll_delete_gen(p_delete *d)
{
    // A DELETE without WHERE and one by WHERE CURRENT OF both pass; a search condition on a client
    // collection does not.
    if (d->form != P_CHG_CURRENT && d->where != nullptr && d->table != nullptr &&
        d->table->kind == 3 && p_coll_stmt != 0) {
        p_chk_error(-33060, nullptr, nullptr, d->pos);
        return -1;
    }
    return 0;
}

// ---- Literal and name entries --------------------------------------------------------------

int p_lit_value(p_expr *value, int *index)
{
    if (value == nullptr)
        return 0;
    // Host variables must be taken out first: one may be wrapped in a P_EX_VALUE expression, which
    // the default case would send to cl_lit_const, where its operand kind is refused.
    if (p_hostref *ref = cl_hostref(value); ref != nullptr)
        return p_lit_hostvar(ref, index);
    switch (value->kind) {
    case 23:
    case 35: {
        auto *op = static_cast<p_expr *>(value->operands);
        // Kinds 23 and 35 are accepted with a single operand, as a sign. A second operand makes it
        // arithmetic, which cannot be entered as a literal.
        if (op == nullptr || op->next != nullptr)
            return cl_illegal(value);
        return cl_lit_const(op, index, value->kind);
    }
    // Each constructor kind has its own start code, 19 to 22. The first three part their elements
    // with item separators, kind 82 with field separators.
    case 81: return cl_lit_ctor(value, index, 19, P_LIT_ITEM_SEP);
    case 80: return cl_lit_ctor(value, index, 20, P_LIT_ITEM_SEP);
    case 79: return cl_lit_ctor(value, index, 21, P_LIT_ITEM_SEP);
    case 82: return cl_lit_ctor(value, index, 22, P_LIT_FIELD_SEP);
    default:
        if (value->kind == P_EX_VALUE || value->kind == P_EX_PATH)
            return cl_lit_const(value, index, 0);
        return cl_illegal(value);
    }
}

int p_lit_list(p_expr *list, int *index, int separator)
{
    // Separators stand between values and not after the last, so three plain constants take five
    // entries. Entries added before a failing value are left in the table; p_coll_stmt_discard
    // frees them.
    for (p_expr *e = list; e != nullptr; e = e->next) {
        if (p_lit_value(e, index) != 0)
            return -1;
        if (e->next != nullptr)
            p_lit_add(nullptr, nullptr, separator, separator, (*index)++);
    }
    return 0;
}

int p_lit_hostvar(p_hostref *ref, int *index)
{
    const char *text = nullptr;
    p_sym *entry = cl_variable(ref, 0, &text);
    if (entry == nullptr)
        return 1;
    // Unlike cl_base, this keeps the mark bits in the type. Type and size are both taken from the
    // entry that resolution returned.
    const int type = p_sym_basetype(entry->sy_type, entry->sy_typedef);
    if (p_lit_add(entry, text, type, p_sym_size(entry), (*index)++) != 0)
        return 1;
    return 0;
}

void p_lit_tabname(const p_name *name)
{
    if (name == nullptr || name->text == nullptr)
        return;
    std::string text = name->text;
    // Longer names are cut to 511 bytes, so two names that differ only after that point are
    // entered alike.
    if (text.size() > 511)
        text.resize(511);
    p_nmlist_add(text.c_str(), name->plain == 0 || name->delimited != 0 ? 1 : 0);
}

// ---- Type-description rows -----------------------------------------------------------------

int32_t p_typerow_size(int type, int32_t second, int32_t first)
{
    using namespace vlm_sql;
    switch (rtosqltype(type)) {
    case SQLSMALLINT: return 2;
    case SQLINT: case SQLSMALLFLOAT: case SQLSERIAL: case SQLDATE: return 4;
    case SQLFLOAT: return 8;
    case SQLINT8: case SQLSERIAL8: return 10;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLUDTVAR: case SQLUDTFIXED:
        return 0;
    // Precision and scale are packed as precision * 256 + scale, with 255 for an absent scale.
    // Precision 8 and scale 2 give 2050, and a decimal of precision 8 alone gives 2303. A money
    // type of precision 8 without a scale takes scale 2 and gives 2050.
    case SQLDECIMAL: case SQLMONEY: {
        int32_t prec = first;
        int32_t scale = second < 0 ? 255 : second;
        if (rtosqltype(type) == SQLMONEY && second < 0 && prec >= 2)
            scale = 2;
        if (prec <= 0)
            prec = 16;
        return prec * 256 + scale;
    }
    case SQLDATETIME: case SQLVARCHAR: case SQLINTERVAL: return first;
    case SQLBYTES: case SQLTEXT: return rtypmsize(type, 0);
    case SQLLVARCHAR: return first > 0 ? first : 0;
    // A CHAR without a length counts as one character, whereas an LVARCHAR without one is given 0.
    case SQLCHAR: return first > 0 ? first : 1;
    case SQLBOOL: return 1;
    // A negative size means an unknown type and makes p_typerow_tree stop. Zero, as collections
    // and rows give, is a valid size.
    default: return -1;
    }
}

// Adds rows parent first, numbering them through the shared counter. From a counter of 0, a LIST
// of a ROW with fields a and b gives row 1 for the list, row 2 for the ROW with parent 1, and rows
// 3 and 4 for the fields with parent 2 and field numbers 1 and 2.
int p_typerow_tree(const p_coldef *node, int *counter, int depth, int parent, int in_row)
{
    using namespace vlm_sql;
    int field_no = 0;
    for (const p_coldef *n = node; n != nullptr; n = n->next) {
        // The number is taken before the element is visited and kept in a local, because the
        // recursion advances the counter while the children still need this row as their parent.
        const int row = ++*counter;
        int type = n->type;
        const char *xname = nullptr;
        const char *xowner = nullptr;
        // Type -1 marks a type given by name: it is entered as SQLUDTVAR, whose size is 0, with
        // the name and owner taken from the table reference if there is one.
        if (type == -1) {
            type = SQLUDTVAR;
            if (const auto *t = static_cast<const p_tabref *>(n->type_name); t != nullptr) {
                xname = t->name != nullptr ? t->name->text : nullptr;
                xowner = t->owner != nullptr ? t->owner->text : nullptr;
            }
        }
        const int32_t size = p_typerow_size(type, n->scale, n->length);
        if (size < 0)
            return -1;
        // The bit is added after the size has been worked out from the plain type, and it goes
        // into the row alone.
        if ((n->flags & 0x8) != 0)
            type |= 0x100;
        const char *field = in_row != 0 && n->column != nullptr ? n->column->text : nullptr;
        if (in_row != 0)
            ++field_no;
        p_typerow_add(row, depth, parent, field, in_row != 0 ? field_no : 0, type, size, xname,
                      xowner, n->column != nullptr && n->column->delimited != 0 ? 1 : 0);
        // The declared type is read afresh, without the 0x100 bit, which would push a collection
        // or row out of the range tested next. A type of -1 also falls outside it, so a named type
        // is not descended into.
        const int base = n->type;
        if ((base >= SQLSET && base <= SQLROW) && n->element != nullptr &&
            p_typerow_tree(static_cast<const p_coldef *>(n->element), counter, depth + 1, row,
                           base == SQLROW ? 1 : 0) != 0)
            return -1;
        if (in_row == 0)
            break;   // an element has no siblings
    }
    return 0;
}
