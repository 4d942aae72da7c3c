// SELECT, INSERT, UPDATE and DELETE: the walk over every expression of a statement (names,
// constants and parameter markers, host variables bound in the clause they stand in,
// subqueries, casts, CASE, aggregates, the built-in functions behind call syntax, ESCAPE),
// the declared-type and default rules, the placement rules of each statement, and the
// generation steps that settle the statement-type code and the output list before the
// statement reaches its call writer.
#include "embedded_nodes.h"

#include "checks/checks.h"
#include "checks/chk_coll.h"
#include "codegen/codegen.h"
#include "host_symbols.h"
#include "parse_change.h"
#include "query_tree.h"
#include "tarnc.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Scope kinds the rules ask about.
constexpr int sc_table_check = 1;
constexpr int sc_routine = 6;
// Pushed by p_chk_query_block for the first pass over the select list, so that p_chk_marker runs
// under it there.
constexpr int sc_projection = 7;
// Lets column names and aggregates through: p_chk_varlist refuses a plain column without it, and
// p_chk_aggregate wants it or sc_clause. Query blocks, UPDATE and DELETE push it, and INSERT does
// so when its values hold a sequence reference.
constexpr int sc_sql = 10;
constexpr int sc_concat = 11;
constexpr int sc_call_args = 17;
// Pushed inside sc_sql around the WHERE of a query block, an UPDATE or a DELETE. HAVING is walked
// without it.
constexpr int sc_clause = 18;
constexpr int sc_fragment = 21;
constexpr int sc_subquery = 23;

// Generation-context bits of the clauses.
constexpr int32_t gc_where = 0x1;
constexpr int32_t gc_having = 0x2;
constexpr int32_t gc_values = 0x8;
constexpr int32_t gc_set = 0x20;
// Set for the select list and FROM entries of a query block, and also for the arguments of an
// executed routine.
constexpr int32_t gc_query = 0x40;

bool inside(int kind, p_chkctx *ctx, int cross = 1)
{
    // p_scope_find answers 0 when it finds the scope, hence the comparison. The cross argument is
    // handed on unchanged, 1 unless a rule passes 0.
    return p_scope_find(nullptr, kind, cross, nullptr, ctx) == 0;
}

// Stands in P_NOPOS for a missing node or position, so a rule can report on an expression without
// testing it first.
const p_pos *at(const p_expr *e) { return e != nullptr && e->pos != nullptr ? e->pos : P_NOPOS; }

int fail(const p_pos *pos, int index, const char *text, p_chkctx *ctx)
{
    // The result is -1 whatever p_sem_error does, so a rule can report and stop in a single return
    // statement.
    p_sem_error(pos != nullptr ? pos : P_NOPOS, index, text, ctx);
    return -1;
}

// The cast is unchecked. It is right only for kinds whose operands field heads a list of
// expressions; values, columns, CASE and subqueries keep other records there.
p_expr *first_operand(const p_expr *e) { return static_cast<p_expr *>(e->operands); }

// The text of a string constant written as a value: a one-part name of kind 2, or a name
// operand of kind 2.  Null for anything else.
const char *string_constant(const p_expr *e)
{
    if (e == nullptr)
        return nullptr;
    if (e->kind == P_EX_PATH && e->path != nullptr && e->path->next == nullptr &&
        e->path->name != nullptr && e->path->name->kind == 2)
        return e->path->name->text;
    if (e->kind == P_EX_VALUE) {
        const auto *o = static_cast<const p_operand *>(e->operands);
        if (o != nullptr && o->kind == P_OP_NAME) {
            // The value field is an integer that holds a pointer when the operand is a name, so
            // the operand kind must be tested before the cast.
            const auto *n = reinterpret_cast<const p_name *>(o->value);
            if (n != nullptr && n->kind == 2)
                return n->text;
        }
    }
    return nullptr;
}

std::string lower(const char *s)
{
    std::string out = s != nullptr ? s : "";
    // std::tolower is undefined for negative values other than EOF, so each char passes through
    // unsigned char first. A null input has already become an empty string.
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The host-variable reference of an expression (kind 141, or a value whose operand is one).
p_hostref *hostref_of(const p_expr *e)
{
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

// The parameter-marker name of an expression, or null.
const p_name *marker_of(const p_expr *e)
{
    if (e == nullptr)
        return nullptr;
    if (e->kind == P_EX_VALUE) {
        const auto *o = static_cast<const p_operand *>(e->operands);
        if (o != nullptr && o->kind == P_OP_NAME) {
            const auto *n = reinterpret_cast<const p_name *>(o->value);
            // Name kind 3 is the marker, where string_constant looks for kind 2; one name operand
            // can therefore never be taken for both.
            return n != nullptr && n->kind == 3 ? n : nullptr;
        }
    }
    if (e->kind == P_EX_PATH && e->path != nullptr && e->path->name != nullptr &&
        e->path->name->kind == 3)
        return e->path->name;
    return nullptr;
}

bool is_aggregate(int kind)
{
    // Both the placement rules of p_chk_aggregate and the nesting test depend on this set. A kind
    // added here gets both, and one left out is walked like an ordinary operator.
    return kind == 2 || kind == 5 || kind == 20 || kind == 22 || kind == 37;
}

// The one column name of a reference (kind 4 or 88), or null.
const char *column_name(const p_expr *e)
{
    if (e == nullptr)
        return nullptr;
    if (e->kind == P_EX_COLUMN) {
        const auto *c = static_cast<const p_colref *>(e->operands);
        return c != nullptr && c->column != nullptr ? c->column->text : nullptr;
    }
    if (e->kind == P_EX_PATH && e->path != nullptr && e->path->name != nullptr) {
        // The last part of a dotted name is the column: t.c gives c, and a one-part name gives
        // itself.
        const p_dotname *d = e->path;
        while (d->next != nullptr)
            d = d->next;
        return d->name != nullptr ? d->name->text : nullptr;
    }
    return nullptr;
}

int walk(p_expr *list, p_chkctx *ctx);
int walk_one(p_expr *e, p_chkctx *ctx);
int check_query(p_query *q, p_chkctx *ctx);

// A host variable inside an SQL clause: bound there (or refused outside every clause).
int host_variable(p_expr *e, p_hostref *ref, p_chkctx *ctx)
{
    // Without a clause the variable has nowhere to be bound, so index 135 is reported before any
    // binding is tried. Callers set the clause bits through walk_clause or p_genctx_set.
    if (p_genctx_test(2) == 1)
        return fail(at(e), 135, p_hv_name(ref), ctx);
    return p_chk_expr_hostvar(ref, 0, ctx) != 0 ? -1 : 0;
}

// Aggregates inside an aggregate: -544; calls inside one are marked.
int nested_aggregates(p_expr *list, p_chkctx *ctx)
{
    for (p_expr *e = list; e != nullptr; e = e->next) {
        if (is_aggregate(e->kind))
            return fail(at(e), 3, nullptr, ctx);
        if (e->kind == 45) {
            // The call is marked but its arguments are not searched. The mark lies in the low 16
            // bits of value, which walk_one keeps when it later writes the upper half.
            e->value |= 0x400;
            continue;
        }
        if (e->kind == 113) {
            for (auto *w = static_cast<p_when *>(e->operands); w != nullptr; w = w->next)
                if (nested_aggregates(w->cond, ctx) != 0 || nested_aggregates(w->result, ctx) != 0)
                    return -1;
            continue;
        }
        // These kinds do not hold an expression list in operands, so going on to first_operand
        // would misread their records.
        if (e->kind == P_OP_HOSTVAR || p_expr_is_operand(e->kind) != 0 || e->kind == P_EX_PATH)
            continue;
        if (nested_aggregates(first_operand(e), ctx) != 0)
            return -1;
    }
    return 0;
}

// The row of a built-in function behind call syntax.
struct builtin {
    // Compared with strcmp, so letter case counts; the rows are in lower case.
    const char *name;
    // The node kind that a matching call takes on in place of 45.
    int16_t kind;
    int16_t min;      // -1: by the first argument; -2: not counted
    int16_t max;
    // Bits added to the flags of the context when a call matches this row. A dbinfo call takes its
    // marks from its own table instead.
    int32_t marks;
};

constexpr builtin builtins[] = {
    {"date", 6, 1, 1, 0x4},        {"year", 42, 1, 1, 0x4},   {"month", 24, 1, 1, 0x4},
    {"day", 7, 1, 1, 0x4},         {"weekday", 41, 1, 1, 0x4}, {"mdy", 21, 3, 3, 0x4},
    {"extend", 11, 1, 2, 0x4},     {"family", 54, 1, 1, 0x16}, {"volume", 55, 1, 1, 0x16},
    {"descr", 56, 1, 1, 0x16},     {"dbinfo", 57, -1, -1, 0x4}, {"trim", 61, -2, -2, 0x4},
    {"cardinality", 78, 1, 1, 0x4}, {"nvl", 121, 2, 2, 0x4},
};

} // namespace

const void *p_builtin_find(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const builtin &b : builtins)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    return nullptr;
}

int p_chk_dbinfo(p_expr *call, const char *name, p_expr *args, p_chkctx *ctx)
{
    // An empty argument list yields null here too and gets the same diagnostic, so args is known
    // to exist when args->next is read below.
    const char *first = string_constant(args);
    if (first == nullptr)
        return fail(at(call), 44, nullptr, ctx);
    if (inside(sc_table_check, ctx) || inside(sc_fragment, ctx))
        return fail(at(call), 14, nullptr, ctx);
    // The count includes the leading selector string. The limits in the rows do as well: dbspace
    // with 2 to 3 takes one or two arguments after its selector.
    const int n = p_expr_count(args);
    const std::string form = lower(first);
    struct row {
        const char *text;
        int16_t min, max, kind;
        int32_t marks;
    };
    // A min of -1 turns the argument count off for that form. The selector was put in lower case
    // first, so these texts must stay in lower case to match.
    static constexpr row rows[] = {
        {"dbspace", 2, 3, 58, 0x2},    {"sessionid", 1, 1, 76, 0x2}, {"coserverid", -1, -1, 57, 0},
        {"serial8", -1, -1, 77, 0},    {"utc_to_datetime", 2, 2, 65, 0},
        {"utc_current", 1, 1, 66, 0},  {"get_tz", 1, 1, 67, 0},      {"dbhostname", 1, 1, 114, 0},
    };
    int kind = -1;
    int32_t marks = 0;
    int min = 0, max = 0;
    for (const row &r : rows) {
        if (form == r.text) {
            kind = r.kind;
            marks = r.marks;
            min = r.min;
            max = r.max;
        }
    }
    p_expr *operands = args->next;
    // The prefix is 13 characters long, so a size of 14 leaves exactly one digit at index 13. The
    // selector sqlca.sqlerrd2 becomes kind 60, while sqlca.sqlerrd3 stays unknown and ends at
    // index 124.
    if (kind < 0 && form.rfind("sqlca.sqlerrd", 0) == 0 && form.size() == 14 &&
        (form[13] == '1' || form[13] == '2')) {
        kind = form[13] == '1' ? 59 : 60;
        min = max = 1;
    }
    if (kind < 0 && form == "version") {
        min = max = 2;
        // The count is tested here already, because the second argument is read next and decides
        // the kind.
        if (n != 2)
            return fail(at(call), 111, name, ctx);
        const char *second = string_constant(args->next);
        if (second == nullptr)
            return fail(at(call), 44, nullptr, ctx);
        const std::string v = lower(second);
        // An unlisted word is not refused but gets kind 120. Like the selector, the word is
        // compared in lower case.
        kind = v == "server-type" ? 115 : v == "major" ? 116 : v == "minor" ? 117
             : v == "os" ? 118 : v == "level" ? 119 : 120;
    }
    if (kind < 0)
        return fail(at(call), 124, first, ctx);
    if (min >= 0 && (n < min || n > max))
        return fail(at(call), 111, name, ctx);
    ctx->flags |= marks;
    call->kind = static_cast<int16_t>(kind);
    // The callee and the selector string both drop out of the tree, since the new kind already
    // says which form it is. For dbinfo('dbspace', x) the node becomes kind 58 with x as its sole
    // operand.
    call->operands = operands;
    return 0;
}

int p_chk_aggregate(p_expr *e, p_chkctx *ctx)
{
    if (!is_aggregate(e->kind))
        return 0;
    p_expr *op = first_operand(e);
    // With bit 0x40 set in value, the operand has to be a plain column reference, so an expression
    // such as a + b is refused with index 36.
    if ((e->value & 0x40) != 0 && op != nullptr && op->kind != P_EX_COLUMN && op->kind != P_EX_PATH)
        return fail(at(e), 36, nullptr, ctx);
    // Markers, casts (86) and typed arguments (89) are refused as direct operands only; one buried
    // deeper in an expression is not seen by this loop.
    for (p_expr *o = op; o != nullptr; o = o->next)
        if (marker_of(o) != nullptr || o->kind == 86 || o->kind == 89)
            return fail(at(o), 14, nullptr, ctx);
    const bool sql = inside(sc_sql, ctx, 0);
    if (!sql && !inside(sc_clause, ctx, 0))
        return fail(at(e), 1, nullptr, ctx);
    // The search for nested aggregates runs before walk_one descends into the operands, while
    // calls still have kind 45 and can be given their mark.
    if (sql)
        return nested_aggregates(op, ctx);
    return 0;
}

int p_chk_escape(p_expr *e, p_chkctx *ctx)
{
    if (e->kind != 17 && e->kind != 19 && e->kind != 30 && e->kind != 31)
        return 0;
    p_expr *op = first_operand(e);
    // The escape character is the third operand, after the value and the pattern. With fewer than
    // three operands it is null and there is nothing to check.
    p_expr *escape = op != nullptr && op->next != nullptr ? op->next->next : nullptr;
    p_hostref *ref = hostref_of(escape);
    if (ref != nullptr)
        return host_variable(escape, ref, ctx) != 0 ? fail(at(escape), 40, nullptr, ctx) : 0;
    // Any other ESCAPE operand (a constant, a marker) is walked as one.
    return escape != nullptr ? walk_one(escape, ctx) : 0;
}

int p_chk_constant(p_expr *e, p_chkctx *ctx)
{
    auto *o = static_cast<p_operand *>(e->operands);
    if (o == nullptr)
        return 0;
    if (o->kind == P_OP_HOSTVAR)
        return host_variable(e, reinterpret_cast<p_hostref *>(o->value), ctx);
    if (o->kind == P_OP_NAME) {
        int tag = 0;
        if (p_chk_marker(reinterpret_cast<const void *>(o->value), &tag, ctx) != 0)
            return -1;
        // A tag of 0 leaves the number already stored in the operand alone.
        if (tag != 0)
            o->number = tag;
        return 0;
    }
    if (o->kind == P_OP_CURRENT && (inside(sc_table_check, ctx) || inside(sc_fragment, ctx)))
        return fail(at(e), 14, nullptr, ctx);
    return 0;
}

int p_chk_typedecl(const p_coldef *type, const p_pos *pos, p_chkctx *ctx)
{
    if (type == nullptr)
        return 0;
    const int32_t s1 = type->length;
    const int32_t s2 = type->scale;
    // A position given by the caller wins over the one in the type and is handed down to element
    // and field types, so an error deep in a nested type is reported at the outer place.
    const p_pos *where = pos != nullptr ? pos : type->pos;
    switch (type->type) {
    case 0: case 15:
        // The limits in this switch are inclusive: a length of 32767 passes here and 32768 is
        // refused.
        if (s1 > 32767)
            return fail(where, 25, nullptr, ctx);
        break;
    case 3:
        if (s1 > 16)
            return fail(where, 137, nullptr, ctx);
        break;
    case 5: case 8:
        // The scale may equal the length but not exceed it: 10 with 10 passes, 10 with 12 gives
        // index 28.
        if (s1 > 32 || s2 > s1)
            return fail(where, 28, nullptr, ctx);
        break;
    case 13: case 16:
        if (s1 > 255 || s2 > 255)
            return fail(where, 29, nullptr, ctx);
        if (s2 > s1)
            return fail(where, 30, nullptr, ctx);
        break;
    case 19: case 20: case 21:
        // These types hold a single element type, and a missing one passes through the null test
        // at the top.
        return p_chk_typedecl(static_cast<const p_coldef *>(type->element), pos, ctx);
    case 22:
        // Each field is checked on its own. The recursive call does not follow next, so this loop
        // has to step through the list.
        for (auto *f = static_cast<const p_coldef *>(type->element); f != nullptr; f = f->next)
            if (p_chk_typedecl(f, pos, ctx) != 0)
                return -1;
        break;
    default:
        break;
    }
    return 0;
}

int p_chk_default(const p_coldef *type, const char *name, const p_expr *value, p_chkctx *ctx)
{
    // Type 26 takes whatever default is given, and a missing type or value leaves nothing to
    // compare.
    if (type == nullptr || value == nullptr || type->type == 26)
        return 0;
    const int t = type->type;
    const p_pos *pos = at(value);
    if (t == 6 || t == 18)
        return fail(pos, 27, nullptr, ctx);
    // The kind the default counts as: a constant by its constant kind, else its expression.
    int kind = value->kind;
    const p_operand *o = value->kind == P_EX_VALUE ? static_cast<const p_operand *>(value->operands)
                                                   : nullptr;
    // A name operand counts as kind 0, the same as a string constant written as a path below, so
    // both spellings meet the same list of types.
    if (o != nullptr)
        kind = o->kind == P_OP_NAME ? 0 : o->kind;
    if (value->kind == P_EX_PATH && string_constant(value) != nullptr)
        kind = 0;
    if (value->kind == P_EX_PATH && string_constant(value) == nullptr) {
        const std::string n = lower(column_name(value));
        // Other names get -1, which matches no case in the switch, so fits stays true and they
        // pass without a diagnostic. Types 11 and 12 are the exception, since they take nothing
        // but a null.
        kind = n == "today" ? 29 : n == "user" ? 30 : n == "null" ? 9 : -1;
    }
    if (t == 11 || t == 12)
        return kind == P_OP_NULL ? 0 : fail(pos, 8, nullptr, ctx);
    bool fits = true;
    // Searches a list for the declared type t. The -1 in several lists is matched as a type code
    // like the rest, and has nothing to do with the -1 of an unknown name.
    auto in = [t](std::initializer_list<int> l) {
        for (int x : l)
            if (x == t)
                return true;
        return false;
    };
    switch (kind) {
    case 0: fits = in({0, 7, 13, 15, 16, 19, 20, 21, 22, 23, 43, 45, -1}); break;
    case 2: fits = in({1, 2, 3, 4, 5, 8, 17, -1}); break;
    case 5: fits = in({3, 4, 5, 8, -1}); break;
    case 17: fits = in({3, 4, 5, 8, 17, -1}); break;
    case 28: case 30:
        fits = in({0, 13, 15, 16});
        // A type that fits but is shorter than 128 only raises flag 0x4, and the default is still
        // accepted. A length of 32 sets the flag for user, a length of 128 does not, and kind 28
        // never does.
        if (fits && kind == 30 && type->length < 128)
            ctx->flags |= 0x4;
        break;
    case 29: fits = t == 7; break;
    default: break;
    }
    return fits ? 0 : fail(pos, 107, name, ctx);
}

int p_chk_typed_list(void *record, p_chkctx *ctx)
{
    auto *c = static_cast<p_cast *>(record);
    if (c == nullptr)
        return 0;
    // The expression is walked before the type is judged, so when both are wrong the diagnostic is
    // about the expression. The flag below is set only when both pass.
    if (walk(c->expr, ctx) != 0 || p_chk_typedecl(c->type, c->pos, ctx) != 0)
        return -1;
    ctx->flags |= 0x2000;
    return 0;
}

int p_splvar_find(int number, p_splvar **out, p_chkctx *ctx)
{
    // A linear search by number. On a miss out is left untouched, so a caller must look at the
    // result before using it.
    for (p_splvar *v = ctx->vars; v != nullptr; v = v->next) {
        if (v->number == number) {
            if (out != nullptr)
                *out = v;
            return 0;
        }
    }
    return -1;
}

namespace {

bool reserved_in_check(const char *name)
{
    // Lowered first, so USER and user are treated alike.
    const std::string n = lower(name);
    return n == "user" || n == "sitename" || n == "dbservername" || n == "today";
}

} // namespace

// Name references: a routine variable in scope, else a column (or, in a CHECK constraint or
// fragment expression, one of the names refused there).
int p_chk_varref(int rules, p_expr *node, p_expr **replacement, p_chkctx *ctx)
{
    if (replacement != nullptr)
        *replacement = nullptr;
    const char *name = column_name(node);
    if (name == nullptr)
        return 0;
    // A qualified name in a trigger's actions may name a correlated row.
    if (node->kind == P_EX_PATH && node->path != nullptr && node->path->next != nullptr) {
        // A result of 1 means the qualifier is no correlated row, and the ordinary rules go on.
        // Any other result, 0 or a failure, settles the name here.
        const int rc = p_corr_ref(node->path->name, at(node), ctx);
        if (rc != 1)
            return rc;
    }
    // A one-part name may be a routine variable.
    if (node->kind == P_EX_PATH && node->path != nullptr && node->path->next == nullptr) {
        int16_t number = 0;
        // Again 1 means not a variable. On 0 the node gets mark 0x8 and is finished, so a routine
        // variable takes precedence over a column of the same name.
        const int rc = p_spl_name_ref(rules, node->path->name, at(node), &number, ctx);
        if (rc != 1) {
            if (rc == 0)
                node->value |= 0x8;
            return rc;
        }
    }
    if (inside(sc_table_check, ctx) || inside(sc_fragment, ctx)) {
        if (p_is_rowid(name) != 0)
            return fail(at(node), 120, "rowid", ctx);
        // Only a one-part name is tested, so t.user passes where user alone is refused.
        if (node->path != nullptr && node->path->next == nullptr && reserved_in_check(name))
            return fail(at(node), 14, nullptr, ctx);
        return 0;
    }
    // A caller that passes a replacement pointer accepts an unresolved name outside SQL text.
    // walk_one does so for dotted paths, and they are therefore not refused here.
    if (inside(sc_sql, ctx, 0) || replacement != nullptr)
        return 0;
    return fail(at(node), inside(sc_routine, ctx) ? 115 : 14, name, ctx);
}

int p_chk_varlist(p_colref *list, int rules, p_expr **replacement, p_chkctx *ctx)
{
    for (p_colref *c = list; c != nullptr; c = c->next) {
        const char *name = c->column != nullptr ? c->column->text : nullptr;
        if (name == nullptr)
            continue;
        if (c->table != nullptr && c->owner == nullptr) {
            // The three results part ways: -1 is an error already reported, 0 settles the column
            // as a correlated one, and 1 lets the rules below decide.
            const int rc = p_corr_ref(c->table, c->pos, ctx);
            if (rc == -1)
                return -1;
            if (rc == 0)
                continue;
        }
        // An unqualified name may be a routine variable.
        if (c->kind == 1 && c->table == nullptr) {
            int16_t number = 0;
            const int rc = p_spl_name_ref(rules, c->column, c->pos, &number, ctx);
            if (rc == -1)
                return -1;
            if (rc == 0) {
                // A column resolved as a routine variable keeps the variable's number in its node,
                // and the placement rules below do not apply to it.
                c->number = number;
                continue;
            }
        }
        if (inside(sc_table_check, ctx) || inside(sc_fragment, ctx)) {
            if (p_is_rowid(name) != 0)
                return fail(c->pos, 120, "rowid", ctx);
            if (p_is_shadow_col(name) != 0) {
                ctx->flags |= 0x400;
                return 0;
            }
            if (c->table == nullptr && reserved_in_check(name))
                return fail(c->pos, 14, nullptr, ctx);
            return 0;
        }
        if (!inside(sc_sql, ctx, 0) && replacement == nullptr)
            return fail(c->pos, c->table != nullptr ? 14 : inside(sc_routine, ctx) ? 115 : 14,
                        c->table != nullptr ? nullptr : name, ctx);
    }
    return 0;
}

namespace {

int subquery(p_expr *e, p_chkctx *ctx)
{
    auto *q = static_cast<p_query *>(e->operands);
    if (q == nullptr)
        return 0;
    p_splvar *holder = nullptr;
    if (p_new_splvar(&holder, nullptr, nullptr, ctx) != 0) {
        p_error(-33043);
        return -1;
    }
    // Saved before the scope is pushed, so a failed push returns with the generation context still
    // as it was.
    const int32_t saved = p_genctx_get();
    if (p_scope_push(nullptr, sc_subquery, holder, ctx) != 0)
        return -1;
    // The inner query starts from an empty context, so the bits of the clause around it do not
    // decide how its host variables are treated. The saved value goes back on success and on
    // failure alike.
    p_genctx_put(0);
    int rc = 0;
    if (q->into != nullptr)
        rc = fail(at(q->into), 104, nullptr, ctx);
    else
        rc = check_query(q, ctx);
    p_genctx_put(saved);
    p_scope_pop(sc_subquery, ctx);
    return rc;
}

// Named arguments: all of a call's arguments or none (-663, with the routine's name), no name
// twice (-671).  1 when they are named, 0 when not, -1 after a diagnostic.
int argument_names(const p_expr *e, const char *routine, const p_expr *args, p_chkctx *ctx)
{
    int named = 0;
    int count = 0;
    for (const p_expr *a = args; a != nullptr; a = a->next) {
        ++count;
        if (a->alias != nullptr)
            ++named;
    }
    if (named == 0)
        return 0;
    // Mixed lists stop here: f(a = 1, 2) has one name for two arguments. Past this point each
    // argument has an alias, which is why the loops below use it without a null test.
    if (named != count)
        return fail(at(e), 109, routine, ctx);
    for (const p_expr *a = args; a != nullptr; a = a->next)
        for (const p_expr *b = a->next; b != nullptr; b = b->next)
            if (a->alias->text != nullptr && b->alias->text != nullptr &&
                std::strcmp(a->alias->text, b->alias->text) == 0)
                return fail(at(b), 119, b->alias->text, ctx);
    return 1;
}

int call(p_expr *e, p_chkctx *ctx)
{
    p_expr *callee = first_operand(e);
    p_expr *args = callee != nullptr ? callee->next : nullptr;
    const auto *routine = callee != nullptr && callee->kind == 44
                              ? static_cast<const p_tabref *>(callee->operands)
                              : nullptr;
    // Settled before the arguments are walked, since named arguments keep the call a routine call
    // even if its name is in the table of built-in functions.
    const int named = argument_names(
        e, routine != nullptr && routine->name != nullptr ? routine->name->text : "", args, ctx);
    if (named < 0)
        return -1;
    if (named != 0)
        e->value |= 0x4;
    if (p_scope_push(nullptr, sc_call_args, nullptr, ctx) != 0)
        return -1;
    // The arguments are walked while the node still has kind 45. When it turns into a built-in
    // below, walk_one returns without descending again, so no argument is checked twice.
    const int rc = walk(args, ctx);
    p_scope_pop(sc_call_args, ctx);
    if (rc != 0)
        return -1;
    if (inside(sc_table_check, ctx))
        e->value |= 0x10;
    if (inside(sc_fragment, ctx))
        e->value |= 0x8;
    const auto *t = callee != nullptr && callee->kind == 44
                         ? static_cast<const p_tabref *>(callee->operands)
                         : nullptr;
    // A qualified name or named arguments keep the node a routine call.
    if (t == nullptr || t->name == nullptr || t->owner != nullptr || t->database != nullptr ||
        named != 0)
        return 0;
    const char *name = t->name->text;
    // A name that is not in the table is no error; the node simply stays a routine call.
    const auto *b = static_cast<const builtin *>(p_builtin_find(name));
    if (b == nullptr)
        return 0;
    if (b->kind == 57)
        return p_chk_dbinfo(e, name, args, ctx);
    ctx->flags |= b->marks;
    // Negative limits mean that the number of arguments is not tested here, as for trim with its
    // -2.
    if (b->min >= 0) {
        const int n = p_expr_count(args);
        if (n < b->min || n > b->max)
            return fail(at(e), 111, name, ctx);
    }
    // The argument list takes the place of the callee: year(d) turns from kind 45 with the callee
    // and d into kind 42 with d alone. Nothing keeps the routine name after this.
    e->kind = b->kind;
    e->operands = args;
    return 0;
}

int walk_one(p_expr *e, p_chkctx *ctx)
{
    // Cases that return have dealt with their whole subtree. Kinds that reach the default go on to
    // the operator rules below and usually end in a walk over their operands. Siblings are left to
    // walk.
    switch (e->kind) {
    case P_EX_COLUMN:
        // The replacement is null here, so unlike a dotted path a column reference outside SQL
        // text is refused.
        return p_chk_varlist(static_cast<p_colref *>(e->operands), 0, nullptr, ctx) != 0 ? -1 : 0;
    case 36:
        return subquery(e, ctx);
    case P_EX_VALUE:
        return p_chk_constant(e, ctx);
    case 86:
        return p_chk_typed_list(e->operands, ctx);
    case 89:
        // A typed routine argument (name # type): its declared type alone.
        return p_chk_typedecl(static_cast<const p_coldef *>(e->operands), e->pos, ctx);
    case 113:
        for (auto *w = static_cast<p_when *>(e->operands); w != nullptr; w = w->next)
            if (walk(w->cond, ctx) != 0 || walk(w->result, ctx) != 0)
                return -1;
        return 0;
    case P_OP_HOSTVAR:
        return host_variable(e, static_cast<p_hostref *>(e->operands), ctx);
    case 129:
        return walk(first_operand(e), ctx);
    case P_EX_PATH: {
        // Markers are tried first, because p_chk_varref would otherwise look up the marker's name
        // as a variable or a column.
        if (const p_name *m = marker_of(e); m != nullptr)
            return p_chk_marker(m, nullptr, ctx) != 0 ? -1 : 0;
        p_expr *replacement = nullptr;
        return p_chk_varref(0, e, &replacement, ctx) != 0 ? -1 : 0;
    }
    case 45:
        if (call(e, ctx) != 0)
            return -1;
        // The kind is tested again because call may have turned the node into a built-in. For one
        // that is still a call, the low 16 bits keep their marks and the upper half becomes 2:
        // 0x0404 turns into 0x20404.
        if (e->kind == 45)
            e->value = (e->value & 0xFFFF) | (2 << 16);
        return 0;
    default:
        break;
    }
    if (p_chk_aggregate(e, ctx) != 0)
        return -1;
    if (e->kind == 5 && (e->value & 0x40) != 0) {
        // An aggregate of kind 5 with bit 0x40 may not be applied to the rowid column.
        // p_chk_aggregate has already made sure that such an operand is a plain reference.
        const char *c = column_name(first_operand(e));
        if (c != nullptr && p_is_rowid(c) != 0)
            return fail(at(e), 14, nullptr, ctx);
    }
    if (e->kind == 84 || e->kind == 85)
        return fail(at(e), 14, nullptr, ctx);
    if (e->kind == 32 || e->kind == 33) {
        const p_expr *op = first_operand(e);
        // These two operators take a bare column, constant or name, so a computed operand gets
        // index 67. A host variable passes this test as a value and is caught by the next one.
        if (op != nullptr && op->kind != P_EX_COLUMN && op->kind != P_EX_VALUE &&
            op->kind != P_EX_PATH)
            return fail(at(e), 67, nullptr, ctx);
        if (op != nullptr && hostref_of(op) != nullptr)
            return fail(at(e), 67, nullptr, ctx);
    }
    if (e->kind == 43) {
        if (p_scope_push(nullptr, sc_concat, nullptr, ctx) != 0)
            return -1;
        const int rc = walk(first_operand(e), ctx);
        p_scope_pop(sc_concat, ctx);
        return rc;
    }
    if (e->kind == 17 || e->kind == 19 || e->kind == 30 || e->kind == 31) {
        // The ESCAPE operand's host variable has its own diagnostic.
        p_expr *op = first_operand(e);
        // Only the value and the pattern are walked here. The third operand is left to
        // p_chk_escape, and a plain walk over the list would check it twice.
        for (int i = 0; op != nullptr && i < 2; ++i, op = op->next)
            if (walk_one(op, ctx) != 0)
                return -1;
        return p_chk_escape(e, ctx);
    }
    // Such kinds are leaves: their operands field is not taken for an expression list.
    if (p_expr_is_operand(e->kind) != 0)
        return 0;
    return walk(first_operand(e), ctx);
}

int walk(p_expr *list, p_chkctx *ctx)
{
    // Stops at the first failure, so one walk yields one diagnostic. Nodes may change kind under
    // the loop, but next is not rewritten, which keeps the iteration valid.
    for (p_expr *e = list; e != nullptr; e = e->next)
        if (walk_one(e, ctx) != 0)
            return -1;
    return 0;
}

// A clause walked with its generation-context bits set (host variables bound there).
int walk_clause(p_expr *list, int32_t bits, p_chkctx *ctx)
{
    // The old context goes back whether the walk succeeded or not, so clauses can nest and a
    // failed one leaves no bits behind.
    const int32_t kept = p_genctx_get();
    p_genctx_set(2, bits | P_GC_INDICATORS);
    const int rc = walk(list, ctx);
    p_genctx_put(kept);
    return rc;
}

// The FROM entries' own expressions, joined and nested entries included.
int from_exprs(p_tabref *list, p_chkctx *ctx)
{
    for (p_tabref *t = list; t != nullptr; t = t->next) {
        for (p_tabref *j = t; j != nullptr; j = j->joined) {
            // A collection-derived table over a host variable has its own rules
            // (p_chk_coll_query); its variable is no expression of the statement.
            if ((j->kind == 3 && (j->options & 0x2) == 0) || j->kind == 4) {
                p_expr *source = j->source != nullptr ? j->source->expr : nullptr;
                if (walk(source, ctx) != 0)
                    return -1;
            }
            // A join condition is walked with the bits of a WHERE, so host variables in it are
            // bound the same way.
            if (j->on != nullptr && walk_clause(j->on, gc_where, ctx) != 0)
                return -1;
            // The inner loop starts at t itself, and the nested list of t is visited after that
            // loop. Without the j != t test it would be walked twice.
            if (j != t && j->nested != nullptr &&
                from_exprs(static_cast<p_tabref *>(j->nested), ctx) != 0)
                return -1;
        }
        if (t->nested != nullptr && from_exprs(static_cast<p_tabref *>(t->nested), ctx) != 0)
            return -1;
    }
    return 0;
}

// The constants and CASE parts of a projection, where parameter markers are refused.
int proj_constants(p_expr *list, p_chkctx *ctx)
{
    for (p_expr *e = list; e != nullptr; e = e->next) {
        // Only markers at the top of a list or inside CASE branches are looked at. One within an
        // operator or a call is left to the later walk of the select list.
        if (marker_of(e) != nullptr && p_chk_marker(marker_of(e), nullptr, ctx) != 0)
            return -1;
        if (e->kind == 113)
            for (auto *w = static_cast<p_when *>(e->operands); w != nullptr; w = w->next)
                if (proj_constants(w->cond, ctx) != 0 || proj_constants(w->result, ctx) != 0)
                    return -1;
    }
    return 0;
}

int check_query(p_query *q, p_chkctx *ctx)
{
    // Closes the recursion: a query block walks its expressions, a subquery among them comes back
    // here, and the inner block is checked by the same rules as the outer one.
    return p_chk_query_block(q, ctx);
}

} // namespace

int p_chk_expr(p_expr *list, p_chkctx *ctx) { return walk(list, ctx); }

int p_chk_into_list(p_expr *into)
{
    if (into == nullptr)
        return 0;
    if (into->kind != P_OP_HOSTVAR) {
        p_chk_error(-33060, nullptr, nullptr, into->pos);
        return 1;
    }
    int errors = 0;
    for (auto *r = static_cast<p_hostref *>(into->operands); r != nullptr; r = r->next) {
        // Kind 10 is an indicator. It follows its variable in the list and has already been taken
        // up by the look-ahead below. For :a:i, :b the outputs are a with i, then b with none.
        if (r->kind == 10)
            continue;
        if (p_hv_prepared_refusal(r) != 0)
            return 1;
        const char *name = p_hv_name(r);
        p_sym *entry = name != nullptr ? p_sym_lookup(name) : nullptr;
        if (entry == nullptr) {
            p_chk_error(-33040, name != nullptr ? name : "", nullptr, r->pos);
            return 1;
        }
        const char *text = name;
        // Resolving may replace both the text and the entry, so the output added below uses these
        // and not the bare name.
        if (p_hv_resolve(r, &text, &entry) != 0)
            return 1;
        const char *itext = nullptr;
        p_sym *ientry = nullptr;
        if (r->next != nullptr && r->next->kind == 10) {
            const char *iname = p_hv_name(r->next);
            ientry = iname != nullptr ? p_sym_lookup(iname) : nullptr;
            if (ientry == nullptr) {
                p_chk_error(-33040, iname != nullptr ? iname : "", nullptr, r->next->pos);
                return 1;
            }
            itext = iname;
            if (p_hv_resolve(r->next, &itext, &ientry) != 0)
                return 1;
        }
        if (errors == 0)
            p_hv_add_output(text, entry, itext, ientry);
    }
    return errors;
}

int p_chk_query_block(p_query *q, p_chkctx *ctx)
{
    if (q == nullptr)
        return 0;
    if (inside(sc_table_check, ctx))
        return fail(q->pos, 15, nullptr, ctx);
    if (inside(sc_fragment, ctx))
        return fail(q->pos, 56, nullptr, ctx);
    // "SELECT a into :b" read as a database prefix: the name must be a declared variable.
    if (const p_expr *first = q->select; first != nullptr && first->kind == P_EX_PATH &&
                                         first->path != nullptr && (first->path->marks & 16) != 0) {
        const p_dotname *d = first->path;
        const char *name = d->next != nullptr && d->next->name != nullptr ? d->next->name->text
                                                                          : nullptr;
        // When the name is a declared variable, the path is let through and the checks go on as
        // usual.
        if (name != nullptr && p_sym_lookup(name) == nullptr) {
            p_chk_error(-33040, name, nullptr, d->pos);
            return -1;
        }
    }
    // INTO is handled before anything else is walked, so its variables enter the output list ahead
    // of those of any subquery, which may not have an INTO at all.
    if (q->into != nullptr && p_chk_into_list(q->into) != 0)
        return -1;
    if (p_chk_coll_query(q, ctx) != 0)
        return -1;
    if (p_scope_push(nullptr, sc_projection, nullptr, ctx) != 0)
        return -1;
    int rc = proj_constants(q->select, ctx);
    p_scope_pop(sc_projection, ctx);
    if (rc != 0)
        return -1;
    const int32_t kept = p_genctx_get();
    // The bits for the select list and FROM. WHERE and HAVING set their own through walk_clause,
    // which afterwards puts these back.
    p_genctx_set(2, gc_query);
    if (p_scope_push(nullptr, sc_sql, nullptr, ctx) != 0)
        return -1;
    rc = walk(q->select, ctx);
    if (rc == 0)
        rc = from_exprs(q->from, ctx);
    if (rc == 0 && p_scope_push(nullptr, sc_clause, nullptr, ctx) == 0) {
        rc = walk_clause(q->where, gc_where, ctx);
        p_scope_pop(sc_clause, ctx);
    }
    if (rc == 0)
        rc = walk_clause(q->having, gc_having, ctx);
    p_scope_pop(sc_sql, ctx);
    p_genctx_put(kept);
    return rc != 0 ? -1 : 0;
}

namespace {

// The simple queries of a UNION chain, left to right; depth counts the UNION levels.
int query_tree(p_union *u, p_chkctx *ctx, int depth, bool rightmost_free, bool *has_into)
{
    if (u == nullptr)
        return 0;
    // Form 3 is a leaf whose left field holds a query. In the other forms left and right are
    // subtrees.
    if (u->form == 3) {
        auto *q = static_cast<p_query *>(u->left);
        if (q != nullptr && q->into != nullptr) {
            *has_into = true;
            if (!rightmost_free && depth >= 1)
                return fail(q->pos, 104, nullptr, ctx);
        }
        return p_chk_query_block(q, ctx);
    }
    // The flag is handed on unchanged to the left and cleared to the right, so it stays true only
    // along the left edge. In a UNION b the INTO of a is accepted, while that of b gets index 104.
    if (query_tree(static_cast<p_union *>(u->left), ctx, depth + 1, rightmost_free, has_into) != 0)
        return -1;
    return query_tree(u->right, ctx, depth + 1, false, has_into);
}

int generate(int slot, void *body)
{
    // A nonzero answer skips the call writer and counts as success. Otherwise any nonzero result
    // of the writer is folded into -1, the failure value used by the checks here.
    if (p_genctx_test(3) != 0)
        return 0;
    return p_cgtab[slot](body, nullptr, nullptr, 0) != 0 ? -1 : 0;
}

bool coll_target(const p_tabref *t) { return t != nullptr && t->kind == 3; }

// The AT position of an INSERT: an integer constant, a name or a host variable.
bool position_form(const p_expr *e)
{
    if (hostref_of(e) != nullptr)
        return true;
    // Only the first part of the path is looked at, and it must be a name of kind 1; a quoted
    // string, kind 2, is no position.
    if (e->kind == P_EX_PATH)
        return e->path != nullptr && e->path->name != nullptr && e->path->name->kind == 1;
    const auto *o = e->kind == P_EX_VALUE ? static_cast<const p_operand *>(e->operands) : nullptr;
    return o != nullptr && (o->kind == P_OP_INT || (o->kind == P_OP_NAME && marker_of(e) != nullptr));
}

// A signed SET value on a collection: its operand must be a column or a plain constant.
bool plain_signed(const p_expr *v)
{
    if (v == nullptr || (v->kind != 23 && v->kind != 35))
        return true;
    const p_expr *op = first_operand(v);
    // A sign takes exactly one operand; a missing one or a second one fails the test.
    if (op == nullptr || op->next != nullptr)
        return false;
    if (op->kind == P_EX_PATH || op->kind == P_EX_COLUMN)
        return true;
    const auto *o = op->kind == P_EX_VALUE ? static_cast<const p_operand *>(op->operands) : nullptr;
    // With the column case settled above, -5 passes, while a sign before a host variable, a marker
    // or a string does not.
    return o != nullptr && o->kind != P_OP_HOSTVAR && o->kind != P_OP_NAME;
}

bool has_subquery(const p_expr *list)
{
    // Looks at the members of this list only. A subquery inside one of them, as in 1 + (SELECT
    // ...), is not found.
    for (const p_expr *e = list; e != nullptr; e = e->next)
        if (e->kind == 36)
            return true;
    return false;
}

} // namespace

int p_chk_select(void *body, p_stmt *stmt, p_chkctx *ctx)
{
    (void) stmt;
    auto *b = static_cast<p_query_block *>(body);
    if (b == nullptr)
        return 0;
    bool has_into = false;
    // The whole chain is checked first, which also gathers has_into from every branch for the INTO
    // TEMP test below.
    if (query_tree(b->unions, ctx, 0, true, &has_into) != 0)
        return -1;
    const bool is_union = b->unions != nullptr && b->unions->form != 3;
    if (b->into_temp != nullptr && has_into)
        return fail(b->into_temp->pos, 104, nullptr, ctx);
    if (is_union)
        for (const p_colref *o = b->order; o != nullptr; o = o->next)
            if (o->kind != 2)
                return fail(o->pos, 35, nullptr, ctx);
    if (b->order != nullptr && b->order->kind == 7) {
        if (p_scope_push(nullptr, sc_sql, nullptr, ctx) != 0)
            return -1;
        // For an entry of kind 7 the number field holds a pointer to an expression, which is
        // walked as SQL text. Orders of a UNION do not get this far, as the loop above refuses the
        // kind.
        const int rc = walk(reinterpret_cast<p_expr *>(b->order->number), ctx);
        p_scope_pop(sc_sql, ctx);
        if (rc != 0)
            return -1;
    }
    if ((b->options & P_QB_FOR_UPDATE) != 0) {
        // FOR UPDATE needs option bit 0x4000 or prepared text; with neither, the statement is
        // refused. The INTO TEMP conflict is tested only after that.
        if ((b->options & 0x4000) == 0 && p_in_prepared_text == 0) {
            p_chk_error(-33039, nullptr, nullptr, b->pos);
            return -1;
        }
        if (b->into_temp != nullptr)
            return fail(b->into_temp->pos, 24, nullptr, ctx);
    }
    return 0;
}

int p_chk_select_gen(void *body)
{
    // The collection step comes first, and when it fails p_stmt_type keeps its former value.
    // Insert and update follow the same order.
    if (p_chk_coll_select_gen(static_cast<p_query_block *>(body), nullptr) != 0)
        return -1;
    p_stmt_type = 2;
    return generate(49, body);
}

int p_chk_insert(void *body, p_chkctx *ctx)
{
    auto *ins = static_cast<p_insert *>(body);
    if (ins == nullptr)
        return 0;
    if (ins->table != nullptr && ins->table->columns != nullptr)
        return fail(ins->table->pos, 77, nullptr, ctx);
    if (ins->at != nullptr) {
        // AT is meaningful only for a collection, so the target is tested before the position
        // itself is walked.
        if (!coll_target(ins->table))
            return fail(at(ins->at), 78, nullptr, ctx);
        if (walk_clause(ins->at, 0x4, ctx) != 0)
            return -1;
        // The shape is judged after the walk, so an expression that is wrong in itself is reported
        // for that reason and not for its form.
        if (!position_form(ins->at))
            return fail(at(ins->at), 79, nullptr, ctx);
    }
    if (ins->table != nullptr && ins->table->kind == 4)
        return fail(ins->table->pos, 14, nullptr, ctx);
    if (coll_target(ins->table) && p_chk_coll_target(ins->table) != 0)
        return -1;
    for (const p_colref *c = ins->columns; c != nullptr; c = c->next) {
        const char *name = c->column != nullptr ? c->column->text : nullptr;
        if (name == nullptr)
            continue;
        if (p_is_rowid(name) != 0)
            return fail(c->pos, 112, name, ctx);
        // Each name is compared with those before it, so the repeat is reported and not the first
        // use: in (a, b, a) the diagnostic points at the third entry.
        for (const p_colref *d = ins->columns; d != c; d = d->next)
            if (d->column != nullptr && d->column->text != nullptr &&
                std::strcmp(d->column->text, name) == 0)
                return fail(c->pos, 41, name, ctx);
    }
    if (ins->form == P_INS_SELECT)
        return p_chk_query_block(static_cast<p_query *>(ins->source), ctx);
    auto *source = static_cast<p_expr *>(ins->source);
    // p_find_seqref answers 0 when it finds a reference. The values are then walked in an SQL
    // scope, and without one a plain column among them is refused.
    const bool sequence = p_find_seqref(source) == 0;
    if (sequence && p_scope_push(nullptr, sc_sql, nullptr, ctx) != 0)
        return -1;
    const int rc = walk_clause(source, gc_values, ctx);
    if (sequence)
        p_scope_pop(sc_sql, ctx);
    if (rc != 0)
        return -1;
    if (ins->form == P_INS_EXECUTE && source != nullptr && source->kind == 45)
        source->value = (source->value & 0xFFFF) | (8 << 16);
    return 0;
}

int p_chk_insert_gen(void *body)
{
    if (p_chk_coll_insert_gen(static_cast<p_insert *>(body)) != 0)
        return -1;
    p_stmt_type = 6;
    return generate(50, body);
}

int p_chk_update(void *body, p_chkctx *ctx)
{
    auto *u = static_cast<p_update *>(body);
    if (u == nullptr)
        return 0;
    if (u->table != nullptr && u->table->kind == 4)
        return fail(u->table->pos, 14, nullptr, ctx);
    const bool coll = coll_target(u->table);
    if (coll) {
        if (p_chk_coll_target(u->table) != 0)
            return -1;
        // For a collection the derived table may name a single column; the second one is reported.
        if (u->table->columns != nullptr && u->table->columns->next != nullptr)
            return fail(u->table->columns->next->pos, 81, nullptr, ctx);
    }
    if (p_scope_push(nullptr, sc_sql, nullptr, ctx) != 0)
        return -1;
    // From here on errors are carried in rc and not returned, so that the SQL scope is popped on
    // each path out.
    int rc = 0;
    for (p_set_elem *s = u->set; rc == 0 && s != nullptr; s = s->next) {
        for (const auto *c = static_cast<const p_colref *>(s->target); c != nullptr; c = c->next) {
            if (c->column != nullptr && p_is_rowid(c->column->text) != 0) {
                rc = fail(c->pos, 112, c->column->text, ctx);
                break;
            }
        }
        if (rc != 0)
            break;
        auto *values = static_cast<p_expr *>(s->source);
        rc = walk_clause(values, gc_set, ctx);
        // Only the first value of the assignment is judged for its sign, and only when the target
        // is a collection.
        if (rc == 0 && coll && !plain_signed(values))
            rc = fail(at(values), 80, nullptr, ctx);
        for (p_expr *v = values; rc == 0 && v != nullptr; v = v->next)
            if (v->kind == 45)
                v->value = (v->value & 0xFFFF) | (4 << 16);
    }
    // A condition on a collection is refused before it is walked, so errors inside it are not
    // reported as well.
    if (rc == 0 && u->form == P_CHG_SEARCHED && u->where != nullptr && coll)
        rc = fail(at(static_cast<const p_expr *>(u->where)), 75, nullptr, ctx);
    if (rc == 0 && u->form == P_CHG_SEARCHED && u->where != nullptr) {
        if (p_scope_push(nullptr, sc_clause, nullptr, ctx) != 0) {
            rc = -1;
        } else {
            rc = walk_clause(static_cast<p_expr *>(u->where), gc_where, ctx);
            p_scope_pop(sc_clause, ctx);
        }
    }
    p_scope_pop(sc_sql, ctx);
    return rc;
}

int p_chk_update_gen(void *body)
{
    auto *u = static_cast<p_update *>(body);
    if (p_chk_coll_update_gen(u) != 0)
        return -1;
    // The tests that follow run from weak to strong. A subquery in SET gives 2, but the CURRENT
    // form overrides that with 7 and a missing WHERE with 33. With a plain condition the value
    // from the SET list stands.
    p_stmt_type = 4;
    for (const p_set_elem *s = u->set; s != nullptr; s = s->next)
        if (has_subquery(static_cast<const p_expr *>(s->source)))
            p_stmt_type = 2;
    if (u->form == P_CHG_CURRENT) {
        p_stmt_type = 7;
    } else if (u->where == nullptr) {
        p_stmt_type = 33;
    } else {
        // A subquery among the condition's top-level terms.
        const auto *w = static_cast<const p_expr *>(u->where);
        // The kind is tested before first_operand is used, because an operand node has no
        // expression list to search. The search goes one level down, to the direct operands of the
        // condition.
        if (w->kind == 36 || (p_expr_is_operand(w->kind) == 0 && has_subquery(first_operand(w))))
            p_stmt_type = 2;
    }
    return generate(51, body);
}

int p_chk_delete(void *body, p_chkctx *ctx)
{
    auto *d = static_cast<p_delete *>(body);
    if (d == nullptr)
        return 0;
    if (d->table != nullptr && d->table->kind == 4)
        return fail(d->table->pos, 14, nullptr, ctx);
    if (coll_target(d->table)) {
        if (p_chk_coll_target(d->table) != 0)
            return -1;
        if (d->table->columns != nullptr)
            return fail(d->table->pos, 77, nullptr, ctx);
        // The WHERE of a DELETE on a collection is refused by its generation step.
        if (p_coll_stmt != 0)
            return 0;
    }
    // The CURRENT form has no condition to walk, and a DELETE without WHERE is accepted as it is.
    if (d->form != P_CHG_SEARCHED || d->where == nullptr)
        return 0;
    if (p_scope_push(nullptr, sc_sql, nullptr, ctx) != 0)
        return -1;
    // Starts as a failure, so a clause scope that cannot be pushed is reported as -1 while the
    // outer scope is still popped.
    int rc = -1;
    if (p_scope_push(nullptr, sc_clause, nullptr, ctx) == 0) {
        rc = walk_clause(static_cast<p_expr *>(d->where), gc_where, ctx);
        p_scope_pop(sc_clause, ctx);
    }
    p_scope_pop(sc_sql, ctx);
    return rc;
}

int p_chk_delete_gen(void *body)
{
    auto *d = static_cast<p_delete *>(body);
    // Set ahead of the collection step, unlike in the other generation steps, so the code has
    // already changed when that step fails.
    p_stmt_type = d->form == P_CHG_CURRENT ? 8 : 32;
    if (p_chk_coll_delete_gen(d) != 0)
        return -1;
    return generate(52, body);
}

int p_chk_exec_routine(void *body, p_chkctx *ctx)
{
    auto *call = static_cast<p_expr *>(body);
    if (call == nullptr)
        return 0;
    // The arguments: host variables bound, indicators allowed.
    p_expr *callee = call->kind == 45 ? first_operand(call) : nullptr;
    // The arguments are walked directly and the call node itself does not pass through call. A
    // routine that shares its name with a built-in therefore stays a routine call here, while
    // calls among its arguments may still be rewritten.
    if (callee != nullptr && walk_clause(callee->next, gc_query, ctx) != 0)
        return -1;
    // The INTO list hangs on the next pointer of the call. It is checked after the arguments, and
    // its result of 1 is turned into the -1 used here.
    if (call->next != nullptr && p_chk_into_list(call->next) != 0)
        return -1;
    return generate(17, body);
}
