// The definition statements: views, tables, indexes, ALTER FRAGMENT, access methods with
// their purpose table, opaque types, operator classes, row types and triggers.  Each rejects
// what can be judged without the server (reserved and repeated names, option combinations,
// sizes, fragment lists, purpose values, type modifiers, the statements of trigger actions)
// and then hands the statement to the generic generator, which sends its text as written.
#include "checks/checks.h"
#include "codegen/codegen.h"
#include "parse_change.h"
#include "parse_schema.h"
#include "query_tree.h"
#include "session_nodes.h"
#include "tarnc.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Scope kinds these rules push or ask about.
constexpr int dsc_table_check = 1;
constexpr int dsc_view = 13;
constexpr int dsc_trigger = 19;
// p_corr_ref asks for this scope to tell a FOR EACH ROW action from the BEFORE and AFTER ones;
// trigger_actions pushes it around the row actions alone.
constexpr int dsc_row_actions = 20;
constexpr int dsc_fragment = 21;

// Nodes may lack a position; P_NOPOS stands in so that p_sem_error is not handed a null one.
const p_pos *pos_or(const p_pos *pos) { return pos != nullptr ? pos : P_NOPOS; }

// The result is -1 whatever was reported, so a rule can report and leave in one return statement.
// index selects the message and text fills it in; callers pass null when there is no name to show.
int def_fail(const p_pos *pos, int index, const char *text, p_chkctx *ctx)
{
    p_sem_error(pos_or(pos), index, text, ctx);
    return -1;
}

// A null string folds to an empty one, so callers can compare the result directly. The cast to
// unsigned char is needed because tolower is undefined for negative char values, which bytes above
// 127 can be.
std::string folded(const char *s)
{
    std::string out = s != nullptr ? s : "";
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Two absent names do not count as equal. The duplicate checks rely on this: two fragments without
// a space name, or two keys without a column name, are not reported as repeats. The comparison is
// exact, case included.
bool same_text(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

const char *def_name_text(const p_name *n) { return n != nullptr ? n->text : nullptr; }

const char *table_text(const p_tabref *t) { return t != nullptr ? def_name_text(t->name) : nullptr; }

// An expression list walked with a scope pushed around it.
int walk_in(int scope, p_expr *list, p_chkctx *ctx)
{
    if (list == nullptr)
        return 0;
    // A failed push returns before the pop, since there is nothing to take off. After a successful
    // push the pop runs whether or not the walk failed, which keeps the scope stack balanced for
    // the statements checked later.
    if (p_scope_push(nullptr, scope, nullptr, ctx) != 0)
        return -1;
    const int rc = p_chk_expr(list, ctx);
    p_scope_pop(scope, ctx);
    return rc != 0 ? -1 : 0;
}

// A name of a column list: "rowid" refused, a shadow column marks the statement.
int column_name_rule(const char *name, const p_pos *pos, p_chkctx *ctx)
{
    if (name == nullptr)
        return 0;
    if (p_is_rowid(name) != 0)
        return def_fail(pos, 120, name, ctx);
    // The mark stays in ctx after this call: p_chk_table reads the same bit once its items have
    // been walked. The name itself is accepted here.
    if (p_is_shadow_col(name) != 0)
        ctx->flags |= 0x400;
    return 0;
}

int col_names(const p_colref *list, p_chkctx *ctx)
{
    for (const p_colref *c = list; c != nullptr; c = c->next)
        if (column_name_rule(def_name_text(c->column), c->pos, ctx) != 0)
            return -1;
    return 0;
}

// A column list in which a name may not repeat (-542).
int dup_names(const p_colref *list, p_chkctx *ctx)
{
    // Compares each column with those after it and reports at the later one: for (a, b, a) the
    // diagnostic carries the position of the third entry.
    for (const p_colref *c = list; c != nullptr; c = c->next)
        for (const p_colref *d = c->next; d != nullptr; d = d->next)
            if (same_text(def_name_text(c->column), def_name_text(d->column)))
                return def_fail(d->pos, 22, def_name_text(d->column), ctx);
    return 0;
}

// ---- Fragments ------------------------------------------------------------------------------

int fragexpr(p_expr *condition, p_chkctx *ctx) { return walk_in(dsc_fragment, condition, ctx); }

// Checks the fragment list of a storage clause for CREATE TABLE, ALTER TABLE, CREATE INDEX and
// ALTER FRAGMENT INIT. No storage clause means nothing to check. A remainder fragment must be the
// last one, and no two fragments may name the same space.
int fragments(const p_fragspec *store, p_chkctx *ctx)
{
    if (store == nullptr)
        return 0;
    bool remainder = false;
    for (const p_frag *f = store->fragments; f != nullptr; f = f->next) {
        // Reached only when an earlier fragment was the remainder, so whatever follows is refused:
        // 57 if it is a second remainder, 58 if it is an ordinary fragment placed too late.
        if (remainder)
            return def_fail(f->pos, f->kind == P_FRAG_REMAINDER ? 57 : 58, nullptr, ctx);
        if (f->kind == P_FRAG_REMAINDER)
            remainder = true;
        // Conditions are walked for expression storage only; under other storage kinds the
        // condition field is left unread.
        if (store->kind == P_STORE_EXPRESSION && fragexpr(f->condition, ctx) != 0)
            return -1;
        // Looks back over the fragments already passed and stops before f itself, so f is never
        // compared with itself and the repeated space is reported where it occurs the second time.
        for (const p_frag *e = store->fragments; e != f; e = e->next)
            if (same_text(def_name_text(e->space), def_name_text(f->space)))
                return def_fail(f->pos, 61, def_name_text(f->space), ctx);
    }
    return 0;
}

// ---- Tables ---------------------------------------------------------------------------------

bool is_collection(int type) { return type == 19 || type == 20 || type == 21; }

// Element types a collection may not hold (70), looked at through nested collections and the
// fields of ROW types; an unnamed ROW field of a named type is refused with its type name
// (135, reported here).  *index: the rule broken.
int coll_elements(const p_coldef *e, p_chkctx *ctx, const p_pos *pos, int *index)
{
    if (e == nullptr)
        return 0;
    const int t = e->type;
    // Types 6 and 18 are the ones column_item counts with its two serial counters. The caller
    // reports 70, because it knows the column's name and this function does not.
    if (t == 6 || t == 11 || t == 12 || t == 18) {
        *index = 70;
        return -1;
    }
    // A nested collection is judged by its innermost element, so a refused type is found however
    // deep the collections go.
    if (is_collection(t))
        return coll_elements(static_cast<const p_coldef *>(e->element), ctx, pos, index);
    // Each field of a ROW goes through the same test, so a field of type 6 in a row held by a
    // collection is refused with 70, just as a direct element of that type would be.
    if (t == 22)
        for (auto *f = static_cast<const p_coldef *>(e->element); f != nullptr; f = f->next) {
            // Setting 135 tells the caller that the diagnostic has already been issued, so
            // column_item must not add a second one.
            if (f->column == nullptr && f->type == -1) {
                *index = 135;
                return def_fail(pos, 135, table_text(static_cast<const p_tabref *>(f->type_name)),
                                ctx);
            }
            if (coll_elements(f, ctx, pos, index) != 0)
                return -1;
        }
    return 0;
}

bool default_is_null(const p_expr *value)
{
    if (value == nullptr)
        return false;
    if (value->kind == P_EX_VALUE) {
        const auto *o = static_cast<const p_operand *>(value->operands);
        return o != nullptr && o->kind == P_OP_NULL;
    }
    if (value->kind == P_EX_PATH && value->path != nullptr && value->path->next == nullptr &&
        value->path->name != nullptr && value->path->name->kind == 1)
        return folded(value->path->name->text) == "null";
    return false;
}

// Checks one column item of CREATE or ALTER TABLE. The two counters belong to p_chk_table and run
// over the whole item list, so a limit per table can be enforced from here. Only definitions of a
// name, type or default are judged; constraints on the column arrive as separate items.
int column_item(const p_table_stmt *t, const p_tabitem *item, int *serials, int *serial8s,
                p_chkctx *ctx)
{
    const auto *def = static_cast<const p_coldef *>(item->payload);
    if (def == nullptr)
        return 0;
    const char *name = def_name_text(def->column);
    const p_pos *pos = item->pos != nullptr ? item->pos : def->pos;
    if (name != nullptr && p_is_rowid(name) != 0)
        return def_fail(pos, 120, name, ctx);
    // In an ALTER a shadow column only marks the statement. In other operations it is refused when
    // option 0x8000 is set, and passes without a mark when it is not.
    if (name != nullptr && p_is_shadow_col(name) != 0) {
        if (t->operation == P_TAB_ALTER)
            ctx->flags |= 0x400;
        else if ((t->options & 0x8000) != 0)
            return def_fail(pos, 105, name, ctx);
    }
    // The column's own constraint items follow it; a column item of operation 0 belongs to
    // a CREATE (every item added).
    const bool defined = t->operation == P_TAB_CREATE || item->operation == P_ITEM_ADD ||
                         item->operation == P_ITEM_MODIFY || item->operation == 0;
    // A dropped column, for example, is held to the name rules above but not to the type and
    // default rules below.
    if (!defined)
        return 0;
    if (t->operation == P_TAB_CREATE) {
        // The increment happens only for a matching type, so the first such column passes and the
        // second is refused. Types 6 and 18 have separate counters: a table may hold one of each,
        // but not two of either.
        if (def->type == 6 && ++*serials > 1)
            return def_fail(pos, 32, name, ctx);
        if (def->type == 18 && ++*serial8s > 1)
            return def_fail(pos, 32, name, ctx);
    }
    if (is_collection(def->type)) {
        int index = 0;
        // Only 70 is reported here, with the column's name. For 135 the diagnostic is already out,
        // so the failure is just passed on.
        if (coll_elements(static_cast<const p_coldef *>(def->element), ctx, pos, &index) != 0)
            return index == 70 ? def_fail(pos, 70, name, ctx) : -1;
        // This comes before the NULL test further down, so a collection column may not carry even
        // DEFAULT NULL.
        if (def->default_value != nullptr)
            return def_fail(pos, 72, name, ctx);
    }
    if ((is_collection(def->type) || def->type == 22) && def->next != nullptr)
        return def_fail(pos, 73, name, ctx);
    const auto *value = static_cast<const p_expr *>(def->default_value);
    if (value != nullptr) {
        // A NULL default conflicts with NOT NULL on the same column. The search ends at the next
        // column item, since a constraint beyond it belongs to another column. A NULL default is
        // not passed to p_chk_default.
        if (default_is_null(value)) {
            // NOT NULL is a constraint item after the column.
            for (const p_tabitem *c = item->next; c != nullptr && c->kind != P_ITEM_COLUMN;
                 c = c->next)
                if (c->kind == P_ITEM_NOTNULL)
                    return def_fail(pos, 26, name, ctx);
        } else if (p_chk_default(def, name, value, ctx) != 0) {
            return -1;
        }
    }
    return p_chk_typedecl(def, pos, ctx);
}

// Checks one item that is not a column. A dropped constraint has nothing to validate and passes at
// once. alter_names is worked out by p_chk_table and decides whether the key columns also go
// through the rowid and shadow column rules.
int constraint_item(const p_table_stmt *t, const p_tabitem *item, bool alter_names,
                    p_chkctx *ctx)
{
    auto *c = static_cast<p_constr *>(item->payload);
    if (c == nullptr || item->operation == P_ITEM_DROP)
        return 0;
    const bool temp = (t->options & 0x10) != 0;
    // A constraint on a temporary table (option 0x10) may not be named.
    if (temp && c->name != nullptr)
        return def_fail(item->pos, 20, table_text(c->name), ctx);
    // On a temporary table a constraint may leave its mode out or state it as enabled; any other
    // mode is refused.
    if (temp && c->mode != 0 && c->mode != P_MODE_ENABLED)
        return def_fail(item->pos, 65, nullptr, ctx);
    switch (item->kind) {
    case P_ITEM_CHECK:
        return walk_in(dsc_table_check, static_cast<p_expr *>(c->second), ctx);
    case P_ITEM_FOREIGN: {
        if (temp)
            return def_fail(item->pos, 21, nullptr, ctx);
        // For a foreign key the table's own columns hang from second and the referenced ones from
        // refcols. Repeats are looked for in each list separately, so the same name may stand once
        // in both. Only the table's own columns go on to col_names.
        const auto *cols = static_cast<const p_colref *>(c->second);
        if (dup_names(cols, ctx) != 0 || dup_names(c->refcols, ctx) != 0)
            return -1;
        return alter_names ? col_names(cols, ctx) : 0;
    }
    case P_ITEM_UNIQUE: case P_ITEM_PRIMARY: {
        // Unique and primary keys keep their columns in key, unlike the foreign key above, which
        // uses second.
        const auto *cols = static_cast<const p_colref *>(c->key);
        if (dup_names(cols, ctx) != 0)
            return -1;
        return alter_names ? col_names(cols, ctx) : 0;
    }
    default:
        return 0;
    }
}

const char *am_name(const void *access_method)
{
    const auto *am = static_cast<const p_am_stmt *>(access_method);
    if (am == nullptr)
        return nullptr;
    const auto *n = static_cast<const p_tabref *>(am->name);
    return table_text(n);
}

} // namespace

// Judges a CREATE or ALTER TABLE from the cheap whole-statement rules down to the single items:
// access method options, temporary table options, fragments, extent sizes, then columns and
// constraints in the order written. The first broken rule ends the check, and the text is
// generated only when none is broken.
int p_chk_table(void *body, p_chkctx *ctx)
{
    auto *t = static_cast<p_table_stmt *>(body);
    if (t == nullptr)
        return 0;
    // Other table operations have no rules here and go straight to the generator.
    if (t->operation != P_TAB_CREATE && t->operation != P_TAB_ALTER)
        return p_gen_generic(body);
    const bool create = t->operation == P_TAB_CREATE;
    const char *am = am_name(t->access_method);
    // A table using a named access method other than hash may not state options that concern its
    // storage. The name is folded first, so HASH and hash are treated alike.
    if (t->access_method != nullptr && am != nullptr && folded(am) != "hash") {
        const char *what = nullptr;
        // The first option that matches gives the word shown in the message, so a table with both
        // rowids and an extent size is refused for "with rowids". That option is tested for ALTER
        // as well; the others count only in a CREATE.
        if ((t->options & 0x80) != 0)
            what = "with rowids";
        else if (create && t->first_extent != 0)
            what = "extent size";
        else if (create && t->next_extent != 0)
            what = "next size";
        else if (create && (t->options & 0x4) != 0)
            what = "lock mode page";
        if (what != nullptr)
            return def_fail(t->pos, 133, what, ctx);
    }
    // This applies to any access method, hash included, unlike the test above.
    if (create && t->access_method != nullptr && (t->options & 0x10) != 0)
        return def_fail(t->pos, 133, "temp", ctx);
    // Option 0x2 is accepted only together with 0x10, the bit treated as temporary throughout this
    // function.
    if ((t->options & 0x2) != 0 && (t->options & 0x10) == 0)
        return def_fail(t->pos, 14, nullptr, ctx);
    // A temporary table may not be given an owner.
    if ((t->options & 0x10) != 0 && t->table != nullptr && t->table->owner != nullptr)
        return def_fail(t->pos, 14, nullptr, ctx);
    if (fragments(t->storage, ctx) != 0)
        return -1;
    // Zero means that no size was written. Sizes from 1 to 15 are refused: an extent of 8 fails,
    // while 16 passes.
    if ((t->first_extent != 0 && t->first_extent < 16) ||
        (t->next_extent != 0 && t->next_extent < 16))
        return def_fail(t->pos, 122, "16", ctx);
    // Key column names are examined only in an ALTER that has none of these four option bits set;
    // one of them is enough to turn the examination off.
    const bool alter_names =
        !create && (t->options & (0x80 | 0x100 | 0x8000 | 0x40000)) == 0;
    int serials = 0;
    int serial8s = 0;
    for (const p_tabitem *item = t->items; item != nullptr; item = item->next) {
        const int rc = item->kind == P_ITEM_COLUMN
                           ? column_item(t, item, &serials, &serial8s, ctx)
                           : constraint_item(t, item, alter_names, ctx);
        if (rc != 0)
            return -1;
    }
    // column_item already refuses a CREATE's own shadow columns and names them. This last test
    // looks at the mark in ctx instead, which does not say which column set it, so the message has
    // no name.
    if (create && (t->options & 0x8000) != 0 && (ctx->flags & 0x400) != 0)
        return def_fail(t->pos, 105, nullptr, ctx);
    return p_gen_generic(body);
}

// ---- Views ----------------------------------------------------------------------------------

int p_chk_view(void *body, p_chkctx *ctx)
{
    // Only CREATE is examined: first the column names, then each query of the union tree. Other
    // operations are generated as they stand.
    auto *v = static_cast<p_view_stmt *>(body);
    if (v == nullptr)
        return 0;
    if (v->operation == P_DEF_CREATE) {
        for (const auto *n = static_cast<const p_name *>(v->columns); n != nullptr; n = n->next) {
            if (n->text != nullptr && p_is_rowid(n->text) != 0)
                return def_fail(n->pos, 120, n->text, ctx);
            if (n->text != nullptr && p_is_shadow_col(n->text) != 0)
                ctx->flags |= 0x400;
        }
        if (p_scope_push(nullptr, dsc_view, nullptr, ctx) != 0)
            return -1;
        // Every query of the view is below its statement: an INTO anywhere is refused.
        int rc = 0;
        // The union tree is walked with this fixed stack instead of recursion, so its depth is
        // bounded. A tree leaning to the right keeps at most two entries here, while one leaning
        // to the left adds one entry per level.
        p_union *stack[64];
        int depth = 0;
        if (v->query != nullptr)
            stack[depth++] = static_cast<p_union *>(v->query);
        while (rc == 0 && depth > 0) {
            p_union *u = stack[--depth];
            // Form 3 is a leaf whose left pointer is a query; in other forms left and right are
            // both union nodes. The form must therefore be tested before left is cast.
            if (u->form == 3) {
                auto *q = static_cast<p_query *>(u->left);
                if (q != nullptr && q->into != nullptr)
                    rc = def_fail(q->pos, 104, nullptr, ctx);
                else if (p_chk_query_block(q, ctx) != 0)
                    rc = -1;
                continue;
            }
            // Room for both branches is required before either is stored. With 62 entries left
            // after the pop, two more fill the stack exactly; with 63 the statement is refused
            // instead of writing past the end. The break, not a return, lets the scope be popped
            // below.
            if (depth + 2 > 64) {
                rc = def_fail(u->pos, 14, nullptr, ctx);
                break;
            }
            // The right branch goes on first so that the left one comes off first, which makes the
            // queries checked, and their errors reported, in the order written.
            if (u->right != nullptr)
                stack[depth++] = u->right;
            if (u->left != nullptr)
                stack[depth++] = static_cast<p_union *>(u->left);
        }
        // Runs for success and failure alike, because the loop leaves only through rc or break.
        p_scope_pop(dsc_view, ctx);
        if (rc != 0)
            return -1;
    }
    return p_gen_generic(body);
}

// ---- Indexes and ALTER FRAGMENT ----------------------------------------------------------

int p_chk_index(void *body, p_chkctx *ctx)
{
    auto *x = static_cast<p_index_stmt *>(body);
    if (x == nullptr)
        return 0;
    for (const p_index_part *k = x->parts; k != nullptr; k = k->next) {
        // Only parts whose key is a plain column take part in the name rules; other keys are
        // skipped here and again in the inner loop.
        if (k->kind != 1 || k->key == nullptr || k->key->kind != P_EX_COLUMN)
            continue;
        const auto *col = static_cast<const p_colref *>(k->key->operands);
        const char *name = col != nullptr ? def_name_text(col->column) : nullptr;
        // Looks only at later parts, so a repeat is reported at its second place. For keys (a, b,
        // a) the error carries the position of the third part.
        for (const p_index_part *j = k->next; j != nullptr; j = j->next) {
            if (j->kind != 1 || j->key == nullptr || j->key->kind != P_EX_COLUMN)
                continue;
            const auto *other = static_cast<const p_colref *>(j->key->operands);
            if (other != nullptr && same_text(name, def_name_text(other->column)))
                return def_fail(j->pos, 22, name, ctx);
        }
        if (column_name_rule(name, k->pos, ctx) != 0)
            return -1;
    }
    const auto *store = static_cast<const p_fragspec *>(x->storage);
    // An index may not be fragmented round robin. This is tested ahead of fragments(), which does
    // not reject that kind by itself.
    if (store != nullptr && store->kind == P_STORE_ROUND_ROBIN)
        return def_fail(store->pos, 14, nullptr, ctx);
    if (fragments(store, ctx) != 0)
        return -1;
    // The filtering modes are accepted only when option bit 64 is set; without it either one is
    // refused.
    if ((x->options & 64) == 0 && (x->mode & (P_MODE_FILTERING | P_MODE_FILTER_ERROR)) != 0)
        return def_fail(x->pos, 63, nullptr, ctx);
    return p_gen_generic(body);
}

// The type behind op->subject and op->second depends on the operation, so each case below makes
// its own casts, and they hold only for that operation. A statement without an operation goes to
// the generator unchecked, and a null body yields 0 with nothing generated.
int p_chk_alter_fragment(void *body, p_chkctx *ctx)
{
    auto *a = static_cast<p_alter_frag *>(body);
    const p_frag_op *op = a != nullptr ? a->operation : nullptr;
    if (op == nullptr)
        return a == nullptr ? 0 : p_gen_generic(body);
    switch (op->operation) {
    case P_FOP_ADD: {
        const auto *f = static_cast<const p_frag *>(op->subject);
        const auto *where = static_cast<const p_frag_pos *>(op->second);
        if (f != nullptr && fragexpr(f->condition, ctx) != 0)
            return -1;
        // The added fragment may not be positioned relative to its own space. If no position or no
        // space name is given, there is nothing to compare.
        if (f != nullptr && where != nullptr && same_text(def_name_text(where->space),
                                                          def_name_text(f->space)))
            return def_fail(where->pos, 61, def_name_text(f->space), ctx);
        break;
    }
    case P_FOP_MODIFY: {
        // At most one pair may be a remainder, but unlike in fragments() it need not come last.
        bool remainder = false;
        for (auto *p = static_cast<p_frag_pair *>(op->subject); p != nullptr; p = p->next) {
            if (fragexpr(p->condition, ctx) != 0)
                return -1;
            if (p->kind == P_FRAG_REMAINDER) {
                if (remainder)
                    return def_fail(p->pos, 57, nullptr, ctx);
                remainder = true;
            }
            // Old spaces are compared with old ones and new with new, but not across. Changing a
            // to b and b to a in one statement therefore passes, while two pairs that both end in
            // b are refused.
            for (auto *q = static_cast<p_frag_pair *>(op->subject); q != p; q = q->next)
                if (same_text(def_name_text(q->old_space), def_name_text(p->old_space)) ||
                    same_text(def_name_text(q->space), def_name_text(p->space)))
                    return def_fail(p->pos, 61, def_name_text(p->space), ctx);
        }
        break;
    }
    case P_FOP_INIT: {
        const auto *store = static_cast<const p_fragspec *>(op->subject);
        // The same limit that p_chk_index sets: an index may not be given round robin storage by
        // INIT either. A table may.
        if (a->object_kind == P_AFRAG_INDEX && store != nullptr &&
            store->kind == P_STORE_ROUND_ROBIN)
            return def_fail(store->pos, 14, nullptr, ctx);
        if (fragments(store, ctx) != 0)
            return -1;
        break;
    }
    case P_FOP_ATTACH: {
        bool remainder = false;
        for (auto *n = static_cast<p_attach_node *>(op->subject); n != nullptr; n = n->next) {
            if (fragexpr(n->condition, ctx) != 0)
                return -1;
            // Kind 1 counts as the remainder here, and at most one attached table may have it.
            if (n->kind == 1) {
                if (remainder)
                    return def_fail(n->pos, 57, nullptr, ctx);
                remainder = true;
            }
            // The same table name may not be attached twice; the later entry is the one reported.
            for (auto *m = static_cast<p_attach_node *>(op->subject); m != n; m = m->next)
                if (same_text(table_text(m->table), table_text(n->table)))
                    return def_fail(n->pos, 60, table_text(n->table), ctx);
        }
        break;
    }
    case P_FOP_DETACH: {
        const auto *into = static_cast<const p_tabref *>(op->second);
        // The table that receives the detached fragment must be named differently from the one it
        // is detached from.
        if (same_text(table_text(into), table_text(a->object)))
            return def_fail(op->pos, 60, table_text(into), ctx);
        break;
    }
    default:
        break;
    }
    return p_gen_generic(body);
}

// ---- Access methods ---------------------------------------------------------------------

namespace {

// The form decides which shape of value a purpose must have; value_fits has one case for each.
enum am_form { am_routine, am_flag, am_number, am_string, am_opclass };

// One row of the purpose table. max is a length limit in characters and is consulted for string
// values only.
struct am_purpose {
    const char *name;
    am_form form;
    int max;
    char applies;   // A all, P primary only, S secondary only
};

// The table is searched from start to end, so the order of its rows does not matter. Its names are
// in lower case and matched exactly, so a purpose name must reach purpose_find already in lower
// case. A new purpose needs a row here before a statement may use it.
const am_purpose p_am_purpose[] = {
    {"am_beginscan", am_routine, 0, 'A'},  {"am_build", am_routine, 0, 'S'},
    {"am_check", am_routine, 0, 'A'},      {"am_close", am_routine, 0, 'A'},
    {"am_cluster", am_flag, 0, 'P'},       {"am_costfactor", am_number, 0, 'A'},
    {"am_create", am_routine, 0, 'A'},     {"am_defopclass", am_opclass, 128, 'S'},
    {"am_delete", am_routine, 0, 'A'},     {"am_drop", am_routine, 0, 'A'},
    {"am_endscan", am_routine, 0, 'A'},    {"am_getbyid", am_routine, 0, 'P'},
    {"am_getnext", am_routine, 0, 'A'},    {"am_insert", am_routine, 0, 'A'},
    {"am_keyscan", am_flag, 0, 'S'},       {"am_open", am_routine, 0, 'A'},
    {"am_parallel", am_flag, 0, 'A'},      {"am_readwrite", am_flag, 0, 'P'},
    {"am_rescan", am_routine, 0, 'A'},     {"am_rowids", am_flag, 0, 'P'},
    {"am_scancost", am_routine, 0, 'A'},   {"am_sptype", am_string, 3, 'A'},
    {"am_stats", am_routine, 0, 'A'},      {"am_unique", am_flag, 0, 'S'},
    {"am_update", am_routine, 0, 'A'},     {"am_init", am_routine, 0, 'A'},
    {"am_truncate", am_routine, 0, 'A'},
};

// An item without a name finds nothing, since same_text refuses null, and the caller then reports
// it like an unknown purpose.
const am_purpose *purpose_find(const char *name)
{
    for (const am_purpose &p : p_am_purpose)
        if (same_text(p.name, name))
            return &p;
    return nullptr;
}

// The letters of am_sptype: A, D, S, X, each at most once, A alone.
bool sptype_ok(const char *text)
{
    // One mark for each letter of "adsx", by its place in that string. "DS" marks places 1 and 2
    // and passes; "dD" hits place 1 twice and fails; "AD" gets through the loop but fails at the
    // end, because A is not alone.
    bool seen[4] = {};
    int count = 0;
    bool a = false;
    for (const char *c = text; *c != '\0'; ++c) {
        const char *letters = "adsx";
        const char *at = std::strchr(letters, std::tolower(static_cast<unsigned char>(*c)));
        if (at == nullptr || *c == '\0')
            return false;
        const auto i = static_cast<size_t>(at - letters);
        if (seen[i])
            return false;
        seen[i] = true;
        a = a || i == 0;
        ++count;
    }
    return !(a && count > 1);
}

// Tells whether an item's value has the shape its purpose asks for. alter says whether the
// statement is an ALTER, while item->operation says what is done to this one purpose.
bool value_fits(const am_purpose &p, const p_am_item *item, bool alter)
{
    const p_expr *v = item->value;
    const auto *o = v != nullptr && v->kind == P_EX_VALUE
                        ? static_cast<const p_operand *>(v->operands)
                        : nullptr;
    // A purpose written without a value still has an expression node when the caller found its
    // name, since the name is the node's alias. A value node without an operand is therefore
    // counted as no value.
    const bool no_value = v == nullptr || (v->kind == P_EX_VALUE && o == nullptr);
    switch (p.form) {
    case am_flag:
        // A flag is given by its presence alone, so it may carry no value, and an item that would
        // alter it is refused.
        return no_value && item->operation != P_DEF_ALTER;
    case am_routine:
        return v != nullptr && v->kind == 39;
    case am_opclass:
        // An operator class can be set only by ALTER; in a CREATE this purpose is refused with 132
        // whatever its value is.
        return alter && v != nullptr && v->kind == 39;
    case am_number:
        // A cost factor is a number, written with or without a decimal point.
        return o != nullptr && (o->kind == P_OP_DECIMAL || o->kind == P_OP_INT);
    case am_string: {
        if (o == nullptr || o->kind != P_OP_NAME)
            return false;
        // For a name operand the value field holds a pointer to a p_name, so it may be read this
        // way only after the kind test above.
        const auto *n = reinterpret_cast<const p_name *>(o->value);
        if (n == nullptr || n->kind != 2 || n->text == nullptr ||
            std::strlen(n->text) > static_cast<size_t>(p.max))
            return false;
        // The general limit is length; am_sptype must also consist of permitted letters. Its
        // maximum of 3 agrees with that rule, as D, S and X together are the longest valid list.
        return !same_text(p.name, "am_sptype") || sptype_ok(n->text);
    }
    }
    return false;
}

} // namespace

// Checks CREATE and ALTER of an access method in two passes: each purpose alone (known, not
// repeated, fitting the kind, right value), then for a CREATE the combinations of purposes. DROP
// has nothing to check and is generated directly.
int p_chk_access_method(void *body, p_chkctx *ctx)
{
    auto *am = static_cast<p_am_stmt *>(body);
    if (am == nullptr || am->operation == P_DEF_DROP)
        return am == nullptr ? 0 : p_gen_generic(body);
    const bool create = am->operation == P_DEF_CREATE;
    const bool alter = am->operation == P_DEF_ALTER;
    // Bit 128 of the type marks a primary access method; without it the method counts as
    // secondary. The letters are those of the purpose table.
    const char kind = (am->type & 128) != 0 ? 'P' : 'S';
    for (const p_am_item *i = am->options; i != nullptr; i = i->next) {
        // The purpose name is the alias of the item's value expression, so an item without an
        // expression has no name and is refused below as unknown.
        const char *name = i->value != nullptr ? def_name_text(i->value->alias) : nullptr;
        const am_purpose *p = purpose_find(name);
        if (p == nullptr)
            return def_fail(i->pos, 129, name, ctx);
        for (const p_am_item *j = am->options; j != i; j = j->next)
            if (j->value != nullptr && same_text(def_name_text(j->value->alias), name))
                return def_fail(i->pos, 130, name, ctx);
        // A purpose meant for the other kind gets the same message as an unknown one. Only a
        // CREATE is held to this.
        if (create && p->applies != 'A' && p->applies != kind)
            return def_fail(i->pos, 129, name, ctx);
        // Dropping a purpose needs no value, so the value test is passed over; the name and repeat
        // tests above have already applied.
        if (alter && i->operation == P_DEF_DROP)
            continue;
        if (!value_fits(*p, i, alter))
            return def_fail(i->pos, 132, name, ctx);
    }
    // Combinations are judged only for a CREATE, where the list describes the whole method. In an
    // ALTER a purpose missing from the list is not reported.
    if (create) {
        auto has = [am](const char *n) {
            for (const p_am_item *i = am->options; i != nullptr; i = i->next)
                if (i->value != nullptr && same_text(def_name_text(i->value->alias), n))
                    return true;
            return false;
        };
        // The one purpose that both primary and secondary methods must supply.
        if (!has("am_getnext"))
            return def_fail(am->pos, 131, "am_getnext", ctx);
        // Offering rowids obliges the method to supply am_getbyid as well.
        if (has("am_rowids") && !has("am_getbyid"))
            return def_fail(am->pos, 131, "am_getbyid", ctx);
        // Without am_rowids a primary method may not supply the routines listed here. One with
        // am_getnext and am_delete alone is refused, with am_delete named in the message.
        if (kind == 'P' && !has("am_rowids"))
            for (const char *n : {"am_getbyid", "am_delete", "am_update", "am_truncate"})
                if (has(n))
                    return def_fail(am->pos, 129, n, ctx);
        // Runs in addition to the rule above: a primary method that has am_rowids and am_delete
        // passes the first loop, but is still refused here unless am_readwrite is present.
        if (kind == 'P' && !has("am_readwrite"))
            for (const char *n : {"am_insert", "am_delete", "am_update", "am_truncate"})
                if (has(n))
                    return def_fail(am->pos, 129, n, ctx);
    }
    // Sent like every other definition: a checked statement that wrote nothing would never
    // reach the server.
    return p_gen_generic(body);
}

// ---- Types, operator classes, row types --------------------------------------------------

int p_chk_type_def(void *body, p_chkctx *ctx)
{
    auto *b = static_cast<p_bt_stmt *>(body);
    if (b == nullptr)
        return 0;
    // Holds the latest INTERNALLEN met in the walk; -1 means none so far. In that state MAXLEN is
    // accepted and PASSEDBYVALUE is refused.
    int32_t length = -1;
    const char *name = table_text(static_cast<const p_tabref *>(b->name));
    for (const p_bt_mod *m = b->modifiers; m != nullptr; m = m->next) {
        if (m->code == P_BT_INTERNALLEN)
            length = m->number;
        else if (m->code == P_BT_MAXLEN && length >= 0)
            return def_fail(m->pos, 85, nullptr, ctx);
        else if (m->code == P_BT_PASSEDBYVALUE) {
            // Passing by value needs a length of 1, 2 or 4. Length 8 is allowed for the type named
            // "pointer" alone, so another type of 8 bytes, or one of 3, is refused with 86.
            const bool fits = length == 1 || length == 2 || length == 4 ||
                              (length == 8 && same_text(name, "pointer"));
            if (!fits)
                return def_fail(m->pos, 86, nullptr, ctx);
        }
    }
    return p_gen_generic(body);
}

namespace {

// Stops at the first parameter whose type is refused; an empty list passes.
int param_types(const p_param *list, p_chkctx *ctx)
{
    for (const p_param *p = list; p != nullptr; p = p->next)
        if (p_chk_typedecl(p->definition, p->pos, ctx) != 0)
            return -1;
    return 0;
}

} // namespace

int p_chk_kind106(void *body, p_chkctx *ctx)
{
    auto *o = static_cast<p_opclass_stmt *>(body);
    if (o == nullptr)
        return 0;
    // Each strategy function may list its own parameter types, and those are checked as type
    // declarations. A strategy without a list passes.
    for (const p_func_sig *f = o->strategies; f != nullptr; f = f->next)
        if (param_types(static_cast<const p_param *>(f->parameter_types), ctx) != 0)
            return -1;
    return p_gen_generic(body);
}

int p_chk_kind101(void *body, p_chkctx *ctx)
{
    auto *r = static_cast<p_rowtype_stmt *>(body);
    if (r == nullptr)
        return 0;
    // Only a CREATE has its fields checked. Items of other kinds in the list, such as constraints,
    // are passed over without a look at their payload, which is a p_coldef only for column items.
    if (r->operation == P_DEF_CREATE)
        for (auto *item = static_cast<const p_tabitem *>(r->fields); item != nullptr;
             item = item->next)
            if (item->kind == P_ITEM_COLUMN &&
                p_chk_typedecl(static_cast<const p_coldef *>(item->payload), item->pos, ctx) != 0)
                return -1;
    return p_gen_generic(body);
}

// ---- Triggers ---------------------------------------------------------------------------

namespace {

// The trigger whose actions are being checked (triggers do not nest), for its correlation
// names.
const p_trigger_def *corr_trigger = nullptr;

} // namespace

// Decides what a name's qualifier means inside a trigger action: 1 if it is not a correlation name
// of the current trigger, 0 if it is one and may be used here, -1 after a diagnostic. Callers must
// keep 1 apart from failure.
int p_corr_ref(const p_name *qualifier, const p_pos *pos, p_chkctx *ctx)
{
    // Outside p_chk_trigger the pointer is null, so ordinary statements get 1 at once.
    const p_referencing *r = corr_trigger != nullptr ? corr_trigger->referencing : nullptr;
    if (r == nullptr || qualifier == nullptr)
        return 1;
    const bool old_row = same_text(qualifier->text, def_name_text(static_cast<const p_name *>(r->old_name)));
    const bool new_row = same_text(qualifier->text, def_name_text(static_cast<const p_name *>(r->new_name)));
    if (!old_row && !new_row)
        return 1;
    // p_scope_find gives 0 when the scope is found, so this refuses correlation names in BEFORE
    // and AFTER actions, where no row actions scope has been pushed.
    if (p_scope_find(nullptr, dsc_row_actions, 1, nullptr, ctx) != 0)
        return def_fail(pos, 48, nullptr, ctx);
    // A row the event does not have: no new row of a DELETE or SELECT, no old row of an
    // INSERT.
    const char e = corr_trigger->event;
    // In an INSERT trigger, for example, a reference through the old name is refused with 47,
    // while one through the new name is accepted.
    if ((new_row && (e == 'D' || e == 'S')) || (old_row && e == 'I'))
        return def_fail(pos, 47, nullptr, ctx);
    return 0;
}

// Saves the generation context and the statement type, then suppresses generation for as long as
// the object lives. The initialisers run before the body, so the saved context is the one from
// before the suppression.
p_unwritten::p_unwritten() : genctx(p_genctx_get()), stmt_type(p_stmt_type)
{
    p_genctx_set(3, P_GC_SUPPRESS);
}

// Restores both values on every way out of the enclosing block, early returns included. Nested
// objects undo in reverse order, so an inner one puts back the outer one's suppression.
p_unwritten::~p_unwritten()
{
    p_genctx_put(genctx);
    p_stmt_type = stmt_type;
}

int p_check_stmts_unwritten(p_stmt *list, p_chkctx *ctx)
{
    // The named object lives until the function returns, so suppression covers the whole check; an
    // unnamed temporary would end at its own semicolon.
    const p_unwritten kept;
    return p_check_stmts(list, ctx);
}

namespace {

// For each action the WHEN condition is checked before the statements it guards, and the first
// failure ends the list.
int action_list(p_trigger_action *list, p_chkctx *ctx)
{
    for (p_trigger_action *a = list; a != nullptr; a = a->next) {
        if (p_chk_expr(a->when, ctx) != 0)
            return -1;
        if (p_check_stmts(a->stmts, ctx) != 0)
            return -1;
    }
    return 0;
}

// Goes through the three action groups in order: before, for each row, after. Only the middle one
// runs inside the row actions scope, and that is what lets p_corr_ref refuse correlation names in
// the other two.
int trigger_actions(p_trigger_body *b, p_chkctx *ctx)
{
    if (b == nullptr)
        return 0;
    if (action_list(b->before, ctx) != 0)
        return -1;
    if (b->each_row != nullptr) {
        if (p_scope_push(nullptr, dsc_row_actions, nullptr, ctx) != 0)
            return -1;
        const int rc = action_list(b->each_row, ctx);
        // The pop comes before the result is tested, so a refused action does not leave the scope
        // behind.
        p_scope_pop(dsc_row_actions, ctx);
        if (rc != 0)
            return -1;
    }
    return action_list(b->after, ctx);
}

} // namespace

// Checks the trigger's actions with generation suppressed, then generates the trigger as a whole.
// A DROP, or a statement without a definition, is generated at once.
int p_chk_trigger(void *body, p_chkctx *ctx)
{
    auto *t = static_cast<p_trigger_stmt *>(body);
    if (t == nullptr)
        return 0;
    if (t->operation == P_DEF_DROP || t->definition == nullptr)
        return p_gen_generic(body);
    const p_trigger_def *d = t->definition;
    // A column list makes no sense for INSERT and DELETE events, which concern whole rows, so it
    // is refused for both.
    if ((d->event == 'I' || d->event == 'D') && d->columns != nullptr)
        return def_fail(d->pos, 14, nullptr, ctx);
    if (p_scope_push(nullptr, dsc_trigger, nullptr, ctx) != 0)
        return -1;
    // The actions are part of the trigger's text: checked, never written on their own.
    int rc = 0;
    {
        // The inner block matters: kept is destroyed at its closing brace, so the earlier context
        // and statement type are back before p_gen_generic runs below.
        const p_unwritten kept;
        // p_corr_ref reads this pointer while the actions are walked. It is cleared even when they
        // fail, since the result is kept in rc and not returned here; otherwise later statements
        // would be matched against this trigger's names.
        corr_trigger = d;
        rc = trigger_actions(t->body, ctx);
        corr_trigger = nullptr;
    }
    p_scope_pop(dsc_trigger, ctx);
    if (rc != 0)
        return -1;
    return p_gen_generic(body);
}
