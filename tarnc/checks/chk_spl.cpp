// Stored routines: the routine definition (parameters, returned types, modifiers, an external
// or a routine-language body), the variable definitions and the references to them, and every
// statement of the routine language.  The body is wrapped as the server runs it (a block
// holding the body as written, then a RETURN without values); a SELECT ... INTO becomes a
// LET, a call with result variables a LET and one without a CALL; FOREACH cursors get names
// unique in the statement list.  Nothing inside a routine writes a call of its own: the
// routine is sent once with its whole text.
#include "checks/checks.h"
#include "parse_change.h"
#include "query_tree.h"
#include "session_nodes.h"
#include "tarnc.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Kinds of entry on the context's scope stack. A check learns where it stands by searching for a
// kind, so a statement that opens a scope has to pop it before its checker returns normally. The
// view, trigger and SQL kinds are only searched for here.
constexpr int ssc_proc_name = 2;
constexpr int ssc_foreach_select = 3;
constexpr int ssc_for = 4;
constexpr int ssc_cursor = 5;
constexpr int ssc_routine = 6;
constexpr int ssc_returns = 8;
constexpr int ssc_block = 9;
constexpr int ssc_sql = 10;
constexpr int ssc_var = 12;
constexpr int ssc_view = 13;
constexpr int ssc_handler = 14;
constexpr int ssc_foreach = 15;
constexpr int ssc_while = 16;
constexpr int ssc_trigger = 19;
constexpr int ssc_spl_call = 22;

// Raised on the variable of a FOR while its body is checked; let_targets and p_spl_name_ref refuse
// to assign a variable that carries it.
constexpr int16_t var_locked = 0x2;

// Call roles, in the high half of a call node's value word.
constexpr int32_t role_call = 1;
constexpr int32_t role_value = 4;
constexpr int32_t role_iterator = 8;

// Always gives -1, whatever p_sem_error returned, so a rule that goes through here stops the
// check. Rules that may be let pass call p_sem_error directly and look at its result.
int spl_fail(const p_pos *pos, int index, const char *text, p_chkctx *ctx)
{
    p_sem_error(pos != nullptr ? pos : P_NOPOS, index, text, ctx);
    return -1;
}

// p_scope_find gives 0 when it finds an entry, and a null name asks for the kind alone. With cross
// 0 the search does not go out through enclosing blocks.
bool spl_inside(int kind, p_chkctx *ctx, int cross = 1)
{
    return p_scope_find(nullptr, kind, cross, nullptr, ctx) == 0;
}

std::string spl_lower(const char *s)
{
    std::string out = s != nullptr ? s : "";
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The definition is the declaration the variable came from; variables declared together in one
// list share it, and so share their type.
const p_coldef *var_type(const p_splvar *v)
{
    const auto *d = static_cast<const p_param *>(v->definition);
    return d != nullptr ? d->definition : nullptr;
}

bool var_global(const p_splvar *v)
{
    const auto *d = static_cast<const p_param *>(v->definition);
    return d != nullptr && (d->marks & P_PARAM_GLOBAL) != 0;
}

// A missing type gives -1, which matches none of the type codes tested here, so such a variable
// counts as neither plain nor a collection.
int type_code(const p_splvar *v)
{
    const p_coldef *t = var_type(v);
    return t != nullptr ? t->type : -1;
}

// Code 22 is left out: p_type_lacks_elements treats it as a type with a list of elements, unlike
// the single element of 19 to 21.
bool is_collection_code(int t) { return t == 19 || t == 20 || t == 21 || t == 23; }

// Changes only call nodes, kind 45, and keeps the low half of the word: value 5 with role 8
// becomes 0x80005. Other nodes are left alone, so callers may pass a value of any kind.
void set_role(p_expr *call, int32_t role)
{
    if (call != nullptr && call->kind == 45)
        call->value = (call->value & 0xFFFF) | (role << 16);
}

// The variable of a name in scope (crossing blocks), or null.
p_splvar *find_var(const p_name *name, p_chkctx *ctx)
{
    void *data = nullptr;
    if (name == nullptr || name->text == nullptr ||
        p_scope_find(name, ssc_var, 1, &data, ctx) != 0)
        return nullptr;
    return static_cast<p_splvar *>(data);
}

} // namespace

// ---- Variable definitions ----------------------------------------------------------------

bool p_type_lacks_elements(const p_coldef *t)
{
    if (t == nullptr)
        return false;
    // Codes 19 to 22 need an element type. The recursion also finds a gap deeper down, such as a
    // collection whose element is itself a collection without an element.
    if (t->type >= 19 && t->type <= 22) {
        const auto *e = static_cast<const p_coldef *>(t->element);
        if (e == nullptr)
            return true;
        for (; e != nullptr; e = e->next) {
            if (p_type_lacks_elements(e))
                return true;
            // Only code 22 has a chain of elements to walk; for the others the first element is
            // the whole answer.
            if (t->type != 22)
                break;
        }
    }
    return false;
}

// The bits of rules are refusals: 0x1 procedure names (code 27), 0x2 a default on a variable that
// is not global, 0x4 LIKE or code 26, 0x8 codes 6 and 18. Bit 0x10 is different: it makes no
// variable for an entry without a name. The names are pushed into the scope that is open at the
// call and stay there, so the caller must open it first and pop it afterwards.
int p_chk_vardefs(p_param *list, int rules, p_chkctx *ctx)
{
    for (p_param *p = list; p != nullptr; p = p->next) {
        const p_coldef *t = p->definition;
        const bool global = (p->marks & P_PARAM_GLOBAL) != 0;
        const char *first = p->name != nullptr && p->name->text != nullptr ? p->name->text : "";
        if (p_chk_typedecl(t, p->pos, ctx) != 0)
            return -1;
        const int code = t != nullptr ? t->type : -1;
        if ((rules & 0x8) != 0 && (code == 6 || code == 18))
            return spl_fail(p->pos, 118, first, ctx);
        // Code 27 declares procedure names, not variables: they are pushed under their own scope
        // kind, and the loop goes on before a variable could be made.
        if (code == 27) {
            if ((rules & 0x1) != 0 || global)
                return spl_fail(p->pos, 7, nullptr, ctx);
            for (p_name *n = p->name; n != nullptr; n = n->next)
                if (p_scope_push(n, ssc_proc_name, nullptr, ctx) != 0)
                    return -1;
            continue;
        }
        if ((p->like != nullptr || code == 26) && ((rules & 0x4) != 0 || global))
            return spl_fail(p->pos, 6, nullptr, ctx);
        const auto *value = t != nullptr ? static_cast<const p_expr *>(t->default_value) : nullptr;
        // A global must have a default, and other variables may have one only when bit 0x2 is
        // down.
        if (value != nullptr) {
            if ((rules & 0x2) != 0 && !global)
                return spl_fail(p->pos, 5, nullptr, ctx);
            if (p_chk_default(t, p->name != nullptr ? first : "no name", value, ctx) != 0)
                return -1;
        } else if (global) {
            return spl_fail(p->pos, 12, nullptr, ctx);
        }
        for (p_name *n = p->name; n != nullptr; n = n->next) {
            // The same name twice in one block is an error. A name that only hides one from an
            // outer block is reported as 140, and the check goes on if p_sem_error returns 0.
            if (p_scope_find(n, ssc_var, 0, nullptr, ctx) == 0)
                return spl_fail(n->pos, 117, n->text, ctx);
            if (p_scope_find(n, ssc_var, 1, nullptr, ctx) == 0 &&
                p_sem_error(n->pos != nullptr ? n->pos : P_NOPOS, 140, n->text, ctx) != 0)
                return -1;
            // Compared in lower case, so NULL and Null are refused as variable names too.
            if (spl_lower(n->text) == "null")
                return spl_fail(n->pos, 136, n->text, ctx);
            p_splvar *v = nullptr;
            if (p_new_splvar(&v, n, p, ctx) != 0)
                return -1;
            // The list keeps the order of declaration; the first variable has no list to be
            // appended to and becomes its head.
            if (ctx->vars == nullptr)
                ctx->vars = v;
            else
                p_splvar_append(ctx->vars, v);
            if (p_scope_push(n, ssc_var, v, ctx) != 0)
                return -1;
        }
        // An entry without a name still gets a variable, so that it keeps its place in the list,
        // but it is not pushed, because nothing could refer to it.
        if (p->name == nullptr && (rules & 0x10) == 0) {
            p_splvar *v = nullptr;
            if (p_new_splvar(&v, nullptr, p, ctx) != 0)
                return -1;
            if (ctx->vars == nullptr)
                ctx->vars = v;
            else
                p_splvar_append(ctx->vars, v);
        }
    }
    return 0;
}

// ---- References to variables (called by the name checks of the expression walk) --------

int p_spl_name_ref(int rules, const p_name *name, const p_pos *pos, int16_t *number,
                   p_chkctx *ctx)
{
    // Three results: 1 when the name is no variable in scope, 0 when it is one, -1 after an error.
    // The number is stored only with 0, so a caller must not read it otherwise.
    p_splvar *v = find_var(name, ctx);
    if (v == nullptr)
        return 1;
    if (spl_inside(ssc_view, ctx))
        return spl_fail(pos, 125, "CREATE VIEW", ctx);
    if (spl_inside(ssc_trigger, ctx))
        return spl_fail(pos, 125, "CREATE TRIGGER", ctx);
    // Rule 0x1 marks a use that assigns and so respects the FOR lock; rule 0x4 refuses a global
    // variable.
    if ((rules & 0x1) != 0 && (v->flags & var_locked) != 0)
        return spl_fail(pos, 106, name->text, ctx);
    if ((rules & 0x4) != 0 && var_global(v))
        return spl_fail(pos, 123, name->text, ctx);
    // Cross 0 limits this to a name standing directly in an SQL statement. A collection variable
    // is reported twice, as 142 and then 141, and either report ends the check only if p_sem_error
    // returns nonzero.
    if (spl_inside(ssc_sql, ctx, 0)) {
        const p_pos *at = pos != nullptr ? pos : P_NOPOS;
        if (is_collection_code(type_code(v)) && p_sem_error(at, 142, name->text, ctx) != 0)
            return -1;
        if (p_sem_error(at, 141, name->text, ctx) != 0)
            return -1;
    }
    if (number != nullptr)
        *number = v->number;
    return 0;
}

namespace {

// The one-part name of a name reference (kind 88), or null.
p_name *single_name(p_expr *e)
{
    // A path with a second part, such as a.b, gives null, so the lock and initialiser tests look
    // only at names that can stand for a whole variable.
    if (e == nullptr || e->kind != P_EX_PATH || e->path == nullptr || e->path->next != nullptr)
        return nullptr;
    p_name *n = e->path->name;
    return n != nullptr && n->kind == 1 ? n : nullptr;
}

const char *target_name(p_expr *e)
{
    if (p_name *n = single_name(e))
        return n->text;
    // A target may also be a column reference; its column name then serves for the comparison.
    // Null means the target has no simple name and is skipped when duplicates are sought.
    if (e != nullptr && e->kind == P_EX_COLUMN) {
        const auto *c = static_cast<const p_colref *>(e->operands);
        return c != nullptr && c->column != nullptr ? c->column->text : nullptr;
    }
    return nullptr;
}

// Assignment targets: a variable locked by an enclosing FOR cannot be assigned.
int let_targets(p_expr *targets, p_chkctx *ctx)
{
    // The lock is tested over the whole list before the expression check starts, so a locked
    // variable is reported ahead of other errors in the targets.
    for (p_expr *e = targets; e != nullptr; e = e->next) {
        p_name *n = single_name(e);
        p_splvar *v = find_var(n, ctx);
        if (v != nullptr && (v->flags & var_locked) != 0)
            return spl_fail(e->pos, 106, n->text, ctx);
    }
    return p_chk_expr(targets, ctx);
}

int check_let(p_let *l, p_chkctx *ctx)
{
    if (l == nullptr)
        return 0;
    if (let_targets(l->targets, ctx) != 0)
        return -1;
    // The marks must be set before p_chk_expr walks the values: a call is told that its result is
    // used as a value, and a subquery node, kind 36, gets bit 0x100.
    for (p_expr *v = l->values; v != nullptr; v = v->next) {
        set_role(v, role_value);
        if (v->kind == 36)
            v->value |= 0x100;
    }
    return p_chk_expr(l->values, ctx) != 0 ? -1 : 0;
}

// Declared ahead because the two functions call each other: a block checks its handlers, and a
// handler's body is a block.
int check_block(p_block *b, p_chkctx *ctx);

int check_handlers(p_exception_handler *list, p_chkctx *ctx)
{
    // For each handler the variables are checked first, then the body, and only then the types by
    // position.
    for (p_exception_handler *h = list; h != nullptr; h = h->next) {
        if (p_chk_varlist(h->set_vars, 0x1, nullptr, ctx) != 0)
            return -1;
        if (check_block(h->body, ctx) != 0)
            return -1;
        // The position decides the type: the first two variables must have code 1 or 2, the third
        // code 0, 13, 15 or 16, and later ones are not tested. A name that is no routine variable
        // is skipped but still counts as a place.
        int place = 0;
        for (const p_colref *c = h->set_vars; c != nullptr; c = c->next, ++place) {
            p_splvar *v = find_var(c->column, ctx);
            if (v == nullptr)
                continue;
            const int t = type_code(v);
            if (place < 2 && t != 1 && t != 2)
                return spl_fail(c->pos, 114, c->column->text, ctx);
            if (place == 2 && t != 0 && t != 13 && t != 15 && t != 16)
                return spl_fail(c->pos, 121, c->column->text, ctx);
        }
    }
    return 0;
}

// The order matters: the declarations are made first so that handlers and statements can refer to
// them, and the handlers are checked before the statements. The block scope is popped last, which
// ends the visibility of the names declared in it.
int check_block(p_block *b, p_chkctx *ctx)
{
    if (b == nullptr)
        return 0;
    if (p_scope_push(nullptr, ssc_block, nullptr, ctx) != 0)
        return -1;
    // 0xA joins 0x8 and 0x2: codes 6 and 18 are refused and only globals may have a default, while
    // procedure names and LIKE are allowed.
    int rc = p_chk_vardefs(static_cast<p_param *>(b->declarations), 0xA, ctx);
    for (auto *p = static_cast<const p_param *>(b->declarations); rc == 0 && p != nullptr;
         p = p->next)
        if (p_type_lacks_elements(p->definition))
            rc = spl_fail(p->pos, 138, nullptr, ctx);
    // Remembered because the handler scope covers both the handler bodies and the block's own
    // statements, and is popped only after the latter.
    const bool handlers = b->handlers != nullptr;
    if (rc == 0 && handlers) {
        if (p_scope_push(nullptr, ssc_handler, nullptr, ctx) != 0)
            rc = -1;
        else
            rc = check_handlers(b->handlers, ctx);
    }
    if (rc == 0)
        rc = p_check_stmts(b->stmts, ctx);
    if (handlers)
        p_scope_pop(ssc_handler, ctx);
    p_scope_pop(ssc_block, ctx);
    return rc != 0 ? -1 : 0;
}

// Leaves out codes 9, 11 and 12, everything above 18, and the -1 of a variable without a type.
bool plain_type(int t) { return (t >= 0 && t <= 8) || t == 10 || (t >= 13 && t <= 18); }

// True only when each target is a variable of the routine that is neither a parameter nor global,
// has a plain type, and receives a literal. One target that fails is enough to refuse the whole
// LET.
bool let_is_init(const p_let *l, int params, p_chkctx *ctx)
{
    if (l == nullptr || l->targets == nullptr)
        return false;
    for (p_expr *e = l->targets; e != nullptr; e = e->next) {
        p_splvar *v = find_var(single_name(e), ctx);
        if (v == nullptr)
            return false;
        // Parameters are declared first, so their numbers are the lowest: with two parameters a
        // variable numbered 1 is one of them (1 < 2), while number 2 is the first local.
        if (v->number < params || var_global(v) || !plain_type(type_code(v)))
            return false;
    }
    for (const p_expr *v = l->values; v != nullptr; v = v->next)
        if (v->kind != P_EX_VALUE)
            return false;
    return true;
}

} // namespace

// ---- The statements -------------------------------------------------------------------------

int p_chk_let(void *body, p_chkctx *ctx) { return check_let(static_cast<p_let *>(body), ctx); }

int p_chk_spl_block(void *body, p_chkctx *ctx)
{
    return check_block(static_cast<p_block *>(body), ctx);
}

// The result variables hang on the call's next link. The statement node is rewritten in place,
// kind 51 for CALL or 46 for LET, so the list around it stays linked.
int p_chk_call_or_let(void *body, p_stmt *stmt, p_chkctx *ctx)
{
    auto *call = static_cast<p_expr *>(body);
    if (call == nullptr)
        return 0;
    if (call->next == nullptr) {
        stmt->kind = 51;
        set_role(call, role_call);
        return p_chk_expr(call, ctx) != 0 ? -1 : 0;
    }
    p_expr *targets = call->next;
    // Cut before the LET is built: check_let walks the values by next and would otherwise take the
    // result variables for further values.
    call->next = nullptr;
    p_let *l = nullptr;
    if (p_new_let(&l, targets, call) != 0) {
        p_error(-33043);
        return -1;
    }
    l->pos = call->pos;
    stmt->kind = 46;
    stmt->body = l;
    return check_let(l, ctx);
}

int p_chk_while(void *body, p_chkctx *ctx)
{
    auto *w = static_cast<p_while *>(body);
    if (w == nullptr)
        return 0;
    // The condition is checked before the loop's scope is opened, so only the body counts as being
    // inside the WHILE.
    if (p_chk_expr(w->condition, ctx) != 0 || p_scope_push(nullptr, ssc_while, nullptr, ctx) != 0)
        return -1;
    const int rc = check_block(w->body, ctx);
    p_scope_pop(ssc_while, ctx);
    return rc;
}

int p_chk_if(void *body, p_chkctx *ctx)
{
    auto *i = static_cast<p_if *>(body);
    if (i == nullptr)
        return 0;
    // The branches are plain statement lists, checked in the surrounding block's scope; no scope
    // is opened for them, so there is nothing to pop on the early returns.
    if (p_chk_expr(i->condition, ctx) != 0 || p_check_stmts(i->then_stmts, ctx) != 0)
        return -1;
    for (p_elif *e = i->elifs; e != nullptr; e = e->next)
        if (p_chk_expr(e->condition, ctx) != 0 || p_check_stmts(e->stmts, ctx) != 0)
            return -1;
    return p_check_stmts(i->else_stmts, ctx);
}

// RAISE EXCEPTION and the statement of kind 67: an expression list in word b.
int p_chk_raise(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    return c == nullptr ? 0 : p_chk_expr(reinterpret_cast<p_expr *>(c->b), ctx);
}

int p_chk_kind67(void *body, p_chkctx *ctx) { return p_chk_raise(body, ctx); }

int p_chk_trace(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    // Only kind 59 has an expression in word b; the other forms of the statement have nothing to
    // check.
    if (c == nullptr || c->kind != 59)
        return 0;
    return p_chk_expr(reinterpret_cast<p_expr *>(c->b), ctx);
}

int p_chk_for(void *body, p_chkctx *ctx)
{
    auto *f = static_cast<p_for *>(body);
    if (f == nullptr)
        return 0;
    if (p_chk_varlist(f->variable, 0x5, nullptr, ctx) != 0)
        return -1;
    bool bounded = false;
    // bounded records whether some range has an upper end. A list of single values has none, and
    // then the variable is not held to the types 1 and 2.
    for (p_range *r = f->ranges; r != nullptr; r = r->next) {
        if (p_chk_expr(r->from, ctx) != 0 || p_chk_expr(r->to, ctx) != 0 ||
            p_chk_expr(r->step, ctx) != 0)
            return -1;
        bounded = bounded || r->to != nullptr;
    }
    p_splvar *v = f->variable != nullptr ? find_var(f->variable->column, ctx) : nullptr;
    // The old flags are kept and put back, rather than the lock bit simply being cleared, so a
    // lock that was already there outlives this loop.
    const int16_t kept = v != nullptr ? v->flags : 0;
    if (v != nullptr)
        v->flags |= var_locked;
    int rc = p_scope_push(nullptr, ssc_for, nullptr, ctx);
    if (rc == 0) {
        rc = check_block(f->body, ctx);
        p_scope_pop(ssc_for, ctx);
    }
    // Restored before rc is looked at, so the variable is not left locked when the body fails.
    if (v != nullptr)
        v->flags = kept;
    if (rc != 0)
        return -1;
    if (bounded && v != nullptr && type_code(v) != 1 && type_code(v) != 2)
        return spl_fail(f->variable->pos, 114, v->name->text, ctx);
    return 0;
}

int p_chk_return(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    auto *values = c != nullptr ? reinterpret_cast<p_expr *>(c->b) : nullptr;
    // A RETURN without values passes in each routine; this is also the form that wrap_body adds at
    // the end.
    if (values == nullptr)
        return 0;
    void *returned = nullptr;
    // The entry pushed by spl_body carries the list of returned types. If there is none, the
    // routine returns nothing and a value is an error, 10; with one type declared, RETURN a, b
    // fails as 9.
    if (p_scope_find(nullptr, ssc_returns, 1, &returned, ctx) != 0)
        return spl_fail(c->pos, 10, nullptr, ctx);
    if (p_expr_count(values) != p_chain_count(static_cast<const p_param *>(returned)))
        return spl_fail(c->pos, 9, nullptr, ctx);
    return p_chk_expr(values, ctx);
}

int p_chk_exit_continue(void *body, p_chkctx *ctx)
{
    auto *c = static_cast<p_clause *>(body);
    if (c == nullptr)
        return 0;
    const int loop = static_cast<int>(c->a);
    // A loop word that is neither FOR nor FOREACH is taken as WHILE. If no loop of that kind
    // encloses the statement, p_scope_count fails and the report names the loop.
    const int kind = loop == P_LOOP_FOR ? ssc_for : loop == P_LOOP_FOREACH ? ssc_foreach : ssc_while;
    int32_t handlers = 0;
    int32_t foreachs = 0;
    if (p_scope_count(kind, &handlers, &foreachs, ctx) != 0)
        return spl_fail(c->pos, 116,
                        loop == P_LOOP_FOR ? "FOR" : loop == P_LOOP_FOREACH ? "FOREACH" : "WHILE",
                        ctx);
    // The two counts are stored in the statement node itself, where they remain after the scopes
    // that gave them have been popped.
    c->c = handlers;
    c->d = foreachs;
    return 0;
}

namespace {

// The first simple query of a UNION tree (left operands first) with an INTO list: its list
// detached, or null.
p_expr *take_into(p_union *u)
{
    if (u == nullptr)
        return nullptr;
    // Form 3 is a leaf, and there the left link holds a simple query; in other forms it holds
    // another union node, so the form has to be tested before the cast.
    if (u->form == 3) {
        auto *q = static_cast<p_query *>(u->left);
        p_expr *into = q != nullptr ? q->into : nullptr;
        // The list must have one owner: it is cut from the query because the FOREACH takes it over
        // as its targets.
        if (into != nullptr)
            q->into = nullptr;
        return into;
    }
    if (p_expr *into = take_into(static_cast<p_union *>(u->left)))
        return into;
    return take_into(u->right);
}

int foreach_targets(p_expr *targets, p_chkctx *ctx)
{
    // The variables are resolved in a first pass, so an unknown one is reported before a
    // duplicate.
    for (p_expr *e = targets; e != nullptr; e = e->next) {
        p_expr *replacement = nullptr;
        if (p_chk_varref(0x1, e, &replacement, ctx) != 0)
            return -1;
    }
    // Each pair is compared once, and the later one is reported: for a, b, a the error stands at
    // the third target. The comparison is exact, so it tells upper from lower case.
    for (p_expr *e = targets; e != nullptr; e = e->next)
        for (p_expr *f = e->next; f != nullptr; f = f->next) {
            const char *a = target_name(e);
            const char *b = target_name(f);
            if (a != nullptr && b != nullptr && std::strcmp(a, b) == 0)
                return spl_fail(f->pos, 108, b, ctx);
        }
    return 0;
}

} // namespace

int p_chk_foreach(void *body, p_chkctx *ctx)
{
    auto *f = static_cast<p_foreach *>(body);
    if (f == nullptr)
        return 0;
    bool cursor = false;
    // Kind 56 loops over a routine call, which is marked as an iterator before the expression
    // check. The other kinds loop over a query, which may have a cursor name.
    if (f->kind == 56) {
        if (foreach_targets(f->targets, ctx) != 0)
            return -1;
        auto *call = static_cast<p_expr *>(f->source);
        set_role(call, role_iterator);
        if (p_chk_expr(call, ctx) != 0)
            return -1;
    } else {
        auto *select = static_cast<p_query_block *>(f->source);
        // Targets given by the statement itself win; only without them is the INTO list of the
        // query used. If neither exists the loop has nowhere to put its rows, and 14 is reported.
        if (f->targets == nullptr && select != nullptr)
            f->targets = take_into(select->unions);
        if (f->targets == nullptr)
            return spl_fail(f->pos, 14, nullptr, ctx);
        if (foreach_targets(f->targets, ctx) != 0)
            return -1;
        if (f->cursor != nullptr) {
            // Reusing the name of an enclosing cursor is reported as 139, and the check goes on if
            // p_sem_error returns 0, since the name made below differs anyway.
            if (p_scope_find(f->cursor, ssc_cursor, 1, nullptr, ctx) == 0 &&
                p_sem_error(f->cursor->pos != nullptr ? f->cursor->pos : P_NOPOS, 139,
                            f->cursor->text, ctx) != 0)
                return -1;
            p_name *written = f->cursor;
            char number[16];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(ctx->var_count));
            // Digits, the dollar sign, the name and the terminator: number 3 and cursor c1 give 1
            // + 1 + 2 + 1 = 5 bytes for 3$c1.
            const size_t len = std::strlen(number) + 1 + std::strlen(written->text) + 1;
            auto *text = static_cast<char *>(p_pool_alloc(static_cast<int>(len)));
            p_name *unique = nullptr;
            if (text == nullptr || p_new_name_at(&unique, written) != 0) {
                p_error(-33043);
                return -1;
            }
            std::snprintf(text, len, "%s$%s", number, written->text);
            unique->text = text;
            f->cursor = unique;
            // Raised after each named cursor, so two loops that use the same name get different
            // numbers in front of it.
            ++ctx->var_count;
            // The scope entry keeps the name as written, because an UPDATE or DELETE in the body
            // refers to it that way; the query goes with it so that p_chk_routine_dml can mark it.
            if (p_scope_push(written, ssc_cursor, select, ctx) != 0)
                return -1;
            cursor = true;
        }
        // Open only while the query is checked: it is what lets p_chk_routine_dml accept a SELECT
        // without INTO inside a routine.
        if (p_scope_push(nullptr, ssc_foreach_select, nullptr, ctx) != 0)
            return -1;
        const int rc = p_chk_select(select, nullptr, ctx);
        p_scope_pop(ssc_foreach_select, ctx);
        if (rc != 0)
            return -1;
    }
    // Opened after the source has been checked, so the query or call does not count as being
    // inside its own loop.
    if (p_scope_push(nullptr, ssc_foreach, nullptr, ctx) != 0)
        return -1;
    const int rc = check_block(f->body, ctx);
    p_scope_pop(ssc_foreach, ctx);
    // Popped after the loop scope, in the reverse order of the pushes, and only if a cursor was
    // named; an unnamed loop pushed none.
    if (cursor)
        p_scope_pop(ssc_cursor, ctx);
    return rc;
}

int p_chk_spl_call(void *body, p_chkctx *ctx)
{
    if (p_scope_push(nullptr, ssc_spl_call, nullptr, ctx) != 0)
        return -1;
    // Inside a routine the INTO list names routine variables, assigned like LET targets.
    auto *call = static_cast<p_expr *>(body);
    p_expr *into = call != nullptr ? call->next : nullptr;
    // The INTO list is taken off so that p_chk_exec_routine sees the call alone. It is put back
    // even after a failure, which keeps the tree complete.
    if (call != nullptr)
        call->next = nullptr;
    int rc = p_chk_exec_routine(body, ctx);
    if (call != nullptr)
        call->next = into;
    if (rc == 0 && into != nullptr)
        rc = let_targets(into, ctx);
    p_scope_pop(ssc_spl_call, ctx);
    return rc != 0 ? -1 : 0;
}

// ---- The routine-only rules of SELECT, UPDATE and DELETE ----------------------------------

int p_chk_routine_dml(p_stmt *s, p_chkctx *ctx)
{
    // Result 1 means that no rule here settled the statement, 0 that it was turned into a LET and
    // checked, -1 that an error was reported. Outside a routine the answer is 1 at once.
    if (!spl_inside(ssc_routine, ctx))
        return 1;
    if (s->kind == 32) {
        auto *b = static_cast<p_query_block *>(s->body);
        if (b == nullptr)
            return 1;
        if ((b->options & P_QB_FOR_UPDATE) != 0)
            return spl_fail(b->pos, 14, nullptr, ctx);
        p_union *u = b->unions;
        auto *q = u != nullptr && u->form == 3 ? static_cast<p_query *>(u->left) : nullptr;
        // The rewrite needs one simple query: a UNION, an INTO TEMP or an ORDER BY keeps the
        // statement a SELECT.
        if (q != nullptr && q->into != nullptr && b->into_temp == nullptr && b->order == nullptr) {
            // SELECT ... INTO in a routine: LET targets = (SELECT ...).
            p_expr *targets = q->into;
            // Detached so that the list serves only as the LET's targets: SELECT a INTO x FROM t
            // becomes LET x = (SELECT a FROM t), and the subquery must not carry its own INTO.
            q->into = nullptr;
            p_expr *value = nullptr;
            p_let *l = nullptr;
            if (p_new_expr(&value, 0, 36) != 0 || p_new_let(&l, targets, value) != 0) {
                p_error(-33043);
                return -1;
            }
            value->operands = q;
            value->pos = q->pos;
            l->pos = q->pos;
            s->kind = 46;
            s->body = l;
            return check_let(l, ctx);
        }
        // A SELECT left over here has no place for its rows, so it is accepted only as the query
        // of a FOREACH or with INTO TEMP.
        if (!spl_inside(ssc_foreach_select, ctx) && b->into_temp == nullptr)
            return spl_fail(b->pos, 13, nullptr, ctx);
        return 1;
    }
    if (s->kind == 41 || s->kind == 12) {
        const bool update = s->kind == 41;
        auto *up = update ? static_cast<p_update *>(s->body) : nullptr;
        auto *del = update ? nullptr : static_cast<p_delete *>(s->body);
        const int form = update ? (up != nullptr ? up->form : 0) : (del != nullptr ? del->form : 0);
        // Only the form that names a cursor concerns the loop around it; other conditions have no
        // rule here.
        if (form != P_CHG_CURRENT)
            return 1;
        auto *name = static_cast<p_name *>(update ? up->where : del->where);
        // The search yields the query block that p_chk_foreach pushed with the cursor name; if
        // none is found, no enclosing loop has that cursor and 110 is reported.
        void *select = nullptr;
        if (name == nullptr || p_scope_find(name, ssc_cursor, 1, &select, ctx) != 0)
            return spl_fail(update ? up->pos : del->pos, 110,
                            name != nullptr ? name->text : nullptr, ctx);
        auto *b = static_cast<p_query_block *>(select);
        if (b != nullptr) {
            // The loop's query was checked before its body, so it learns only now that its rows
            // are changed: it is made FOR UPDATE after the fact, and the columns set are added to
            // its list.
            b->options |= P_QB_FOR_UPDATE;
            for (p_set_elem *e = update ? up->set : nullptr; e != nullptr; e = e->next) {
                auto *c = static_cast<p_colref *>(e->target);
                for (; c != nullptr; c = c->next) {
                    bool listed = false;
                    // A column already listed is not added again, so two updates of the same
                    // column through one cursor leave one entry.
                    for (const p_colref *o = b->update_cols; o != nullptr && !listed; o = o->next)
                        listed = o->column != nullptr && c->column != nullptr &&
                                 std::strcmp(o->column->text, c->column->text) == 0;
                    if (listed || c->column == nullptr)
                        continue;
                    p_colref *copy = nullptr;
                    if (p_colref_copy(&copy, c) != 0) {
                        p_error(-33043);
                        return -1;
                    }
                    // A copy is appended because the column's own next link still belongs to the
                    // SET list; the copy's link is cleared so that it joins alone.
                    copy->next = nullptr;
                    if (b->update_cols == nullptr)
                        b->update_cols = copy;
                    else
                        p_colref_append(b->update_cols, copy);
                }
            }
        }
        return 1;
    }
    return 1;
}

// ---- The routine definition -----------------------------------------------------------------

namespace {

bool named_builtin(const p_tabref *name)
{
    // A name with an owner never counts as a built-in, so a user's function may share the name
    // when the owner is written.
    return name != nullptr && name->owner == nullptr && name->name != nullptr &&
           p_builtin_find(name->name->text) != nullptr;
}

// Needs a routine with a body, which the caller ensures. A procedure, routine type 0, must not
// declare returned types.
int external_rules(p_routine_stmt *r, int32_t flags, p_chkctx *ctx)
{
    if (r->routine_type == 0 && r->returned != nullptr)
        return spl_fail(r->pos, 88, nullptr, ctx);
    if (p_chk_vardefs(r->returned, flags | 0x7, ctx) != 0)
        return -1;
    int32_t variant = 0;
    for (p_modifier *m = r->modifiers; m != nullptr; m = m->next) {
        // Kinds 10 and 17 contradict each other; writing the same one twice is accepted, since
        // variant then equals the kind.
        if (m->kind == 10 || m->kind == 17) {
            if (variant != 0 && variant != m->kind)
                return spl_fail(m->pos, 90, nullptr, ctx);
            variant = m->kind;
        }
        if ((m->kind == 15 || m->kind == 13) && r->returned == nullptr)
            return spl_fail(m->pos, 94, nullptr, ctx);
        // The mark goes on the first parameter only; a routine without parameters has nothing to
        // carry it.
        if (m->kind == 9 && r->params != nullptr)
            r->params->marks |= 0x8;
    }
    const auto *x = static_cast<const p_external *>(r->body->declarations);
    // A variance of -1 means the external clause gave none. Otherwise it becomes a modifier at the
    // head of the list if the routine has none, and must agree with the one that is there.
    if (x != nullptr && x->variance != -1) {
        if (variant == 0) {
            p_modifier *m = nullptr;
            if (p_new_modifier(&m, x->variance, nullptr, 1) != 0) {
                p_error(-33043);
                return -1;
            }
            m->next = r->modifiers;
            r->modifiers = m;
        } else if (variant != x->variance) {
            return spl_fail(r->pos, 90, nullptr, ctx);
        }
    }
    return 0;
}

// The body as the server runs it: a block holding the body as written, then RETURN.
int wrap_body(p_routine_stmt *r)
{
    p_stmt *block = nullptr;
    p_stmt *ret = nullptr;
    p_clause *values = nullptr;
    p_block *wrapped = nullptr;
    // All the nodes are made before the routine is touched, so a failed allocation leaves r->body
    // as it was.
    if (p_new_stmt(&block, 0, r->body, 47) != 0 || p_new_return(&values) != 0 ||
        p_new_stmt(&ret, 0, values, 58) != 0 ||
        p_new_block(&wrapped, nullptr, nullptr, block, nullptr) != 0) {
        p_error(-33043);
        return -1;
    }
    block->pos = r->body->pos;
    ret->pos = r->body->pos;
    block->next = ret;
    wrapped->pos = r->body->pos;
    // The end words move to the wrapper as well, so code that reads them through r->body still
    // finds what was written.
    wrapped->end_written = r->body->end_written;
    wrapped->end_word = r->body->end_word;
    r->body = wrapped;
    return 0;
}

// Marks only the run of initialising LETs at the start of the body. Kinds 55 and 70 are passed
// over, and the first other statement ends the run: in LET a = 1; CALL p(); LET b = 2 only the
// first LET gets 0x1000.
void mark_init_lets(p_stmt *list, int params, p_chkctx *ctx)
{
    for (p_stmt *s = list; s != nullptr; s = s->next) {
        if (s->kind == 55 || s->kind == 70)
            continue;
        if (s->kind != 46 || !let_is_init(static_cast<const p_let *>(s->body), params, ctx))
            return;
        s->flags |= 0x1000;
    }
}

int spl_body(p_routine_stmt *r, int32_t flags, p_chkctx *ctx)
{
    bool returns = false;
    if (r->returned != nullptr) {
        r->routine_type = 1;
        // 0x1F sets every refusal, and its bit 0x10 keeps unnamed returned types from becoming
        // variables.
        if (p_chk_vardefs(r->returned, 0x1F, ctx) != 0)
            return -1;
        // The list travels with the scope entry, where p_chk_return compares its length with the
        // values of each RETURN.
        if (p_scope_push(nullptr, ssc_returns, r->returned, ctx) != 0)
            return -1;
        returns = true;
        for (const p_param *p = r->returned; p != nullptr; p = p->next)
            if (p_type_lacks_elements(p->definition))
                return spl_fail(p->pos, 138, nullptr, ctx);
    }
    (void) flags;
    // Taken before wrap_body replaces r->body; the checks below work on the body as written.
    p_block *written = r->body;
    if (wrap_body(r) != 0)
        return -1;
    // The body's declarations stay in scope for the initialiser marks: checked in a block of
    // its own, as the wrapped body runs it.
    if (p_scope_push(nullptr, ssc_block, nullptr, ctx) != 0)
        return -1;
    int rc = p_chk_vardefs(static_cast<p_param *>(written->declarations), 0xA, ctx);
    for (auto *p = static_cast<const p_param *>(written->declarations); rc == 0 && p != nullptr;
         p = p->next)
        if (p_type_lacks_elements(p->definition))
            rc = spl_fail(p->pos, 138, nullptr, ctx);
    const bool handlers = written->handlers != nullptr;
    if (rc == 0 && handlers)
        rc = p_scope_push(nullptr, ssc_handler, nullptr, ctx) != 0
                 ? -1
                 : check_handlers(written->handlers, ctx);
    if (rc == 0)
        rc = p_check_stmts(written->stmts, ctx);
    if (handlers)
        p_scope_pop(ssc_handler, ctx);
    // The first statement of the wrapper is the block that has just been checked by hand. Checking
    // it again would repeat its rewrites, so the walk starts at the one after it.
    if (rc == 0)
        rc = p_check_stmts(r->body->stmts->next, ctx);   // the RETURN added
    // Has to run before the block scope is popped, because let_is_init finds the variables by name
    // in that scope.
    if (rc == 0)
        mark_init_lets(written->stmts, p_chain_count(r->params), ctx);
    p_scope_pop(ssc_block, ctx);
    if (returns)
        p_scope_pop(ssc_returns, ctx);
    if (rc != 0)
        return -1;
    // A routine-language body can reach a parameter only by its name, so one without a name is
    // refused here; external routines do not pass this way.
    for (const p_param *p = r->params; p != nullptr; p = p->next)
        if (p->name == nullptr)
            return spl_fail(p->pos, 91, nullptr, ctx);
    return 0;
}

} // namespace

int p_chk_routine_def(void *body, p_chkctx *ctx)
{
    auto *r = static_cast<p_routine_stmt *>(body);
    if (r == nullptr)
        return 0;
    // Operations 3 and 11 have only their parameter list checked, with all four refusals on; no
    // routine scope is opened for them.
    if (r->operation == 3 || r->operation == 11)
        return p_chk_vardefs(r->params, 0xF, ctx);
    if (spl_inside(ssc_routine, ctx))
        return spl_fail(r->pos, 11, nullptr, ctx);
    const bool external = r->body != nullptr && r->body->body_kind == 1;
    // Bit 0x8 refuses codes 6 and 18 in parameters and returned types. It is dropped only for an
    // external function whose language is builtin, in upper or lower case.
    int32_t flags = 0x8;
    if (r->routine_type == 1 && external && r->body->end_written == 0 && r->body->end_word == 2) {
        const auto *x = static_cast<const p_external *>(r->body->declarations);
        if (x != nullptr && x->language != nullptr && spl_lower(x->language->text) == "builtin")
            flags &= ~0x8;
    }
    if (p_scope_push(nullptr, ssc_routine, nullptr, ctx) != 0)
        return -1;
    // The variable list and its numbering start afresh for each routine; let_is_init relies on the
    // parameters being the first to be numbered.
    ctx->vars = nullptr;
    ctx->next_var = 0;
    int rc = p_chk_vardefs(r->params, flags | 0x1, ctx);
    if (rc == 0) {
        // The tests form one chain, so only the first fault is reported. The last one compares the
        // word after END with the routine type; the value 2 on either side fits both kinds.
        if (r->routine_type == 1 && named_builtin(r->name))
            rc = spl_fail(r->pos, 99, nullptr, ctx);
        else if (r->routine_type == 1 && r->returned == nullptr)
            rc = spl_fail(r->pos, 89, nullptr, ctx);
        else if (r->body != nullptr && r->body->end_written != 0 && r->routine_type != 2 &&
                 r->body->end_word != 2 && r->body->end_word != r->routine_type)
            rc = spl_fail(r->pos, 92, nullptr, ctx);
    }
    for (p_modifier *m = r->modifiers; rc == 0 && m != nullptr; m = m->next)
        if (r->returned == nullptr && (m->kind == 7 || m->kind == 2))
            rc = spl_fail(m->pos, 93, nullptr, ctx);
    for (p_param *p = r->params; rc == 0 && p != nullptr; p = p->next)
        if ((p->marks & P_PARAM_OUT) != 0) {
            // An OUT parameter has to be the last one, and the routine must return a value: with
            // (OUT a, b) the parameter a is followed by another and 97 is reported.
            if (p->next != nullptr)
                rc = spl_fail(p->pos, 97, nullptr, ctx);
            else if (r->returned == nullptr)
                rc = spl_fail(p->pos, 98, nullptr, ctx);
        }
    // Owners are compared only when both names carry one; a specific name without an owner is
    // accepted.
    if (rc == 0 && r->specific != nullptr && r->name != nullptr && r->specific->owner != nullptr &&
        r->name->owner != nullptr && r->specific->owner->text != nullptr &&
        r->name->owner->text != nullptr &&
        std::strcmp(r->specific->owner->text, r->name->owner->text) != 0)
        rc = spl_fail(r->specific->pos, 100, nullptr, ctx);
    if (rc == 0 && r->body != nullptr) {
        // The body is part of the routine's text: nothing in it writes a call of its own.
        const p_unwritten kept;
        // The guard object kept lives to the end of this block, so it covers either kind of body
        // and is gone before the routine scope is popped.
        rc = external ? external_rules(r, flags, ctx) : spl_body(r, flags, ctx);
    }
    p_scope_pop(ssc_routine, ctx);
    ctx->vars = nullptr;
    ctx->next_var = 0;
    return rc != 0 ? -1 : 0;
}

int p_chk_routine_stmt(void *body, p_chkctx *ctx)
{
    auto *r = static_cast<p_routine_stmt *>(body);
    if (r != nullptr && r->listing != nullptr && r->listing->text != nullptr) {
        const size_t len = std::strlen(r->listing->text) + 1;
        auto *path = static_cast<char *>(p_pool_alloc(static_cast<int>(len)));
        if (path == nullptr) {
            p_error(-33043);
            return -1;
        }
        // The path is copied into the pool with its terminator, so the context holds its own text
        // and not the node's.
        std::memcpy(path, r->listing->text, len);
        if (p_chkctx_setpath(path, ctx) != 0)
            return -1;
    }
    // The whole routine is written by one generic call, and only after its checks have passed.
    int rc = p_chk_routine_def(body, ctx);
    if (rc == 0 && p_gen_generic(body) != 0)
        rc = -1;
    // The listing is closed even when the check failed, and a failed close turns a good result
    // into -1. The path is then cleared so that the next statement does not inherit it.
    if (p_chkctx_closelist(ctx) != 0)
        rc = -1;
    ctx->listing_path = nullptr;
    return rc;
}
