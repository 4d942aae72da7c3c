// TARNC_DUMP=tree for the bodies of the type, cast, access-method, operator-class, sequence,
// trigger, synonym, index, privilege and view statements, in the tree dump's form: one line
// per record, two blanks per level, the record's name, its fields and its position.
#include "parse_change.h"
#include "parse_schema.h"
#include "query_tree.h"
#include "session_nodes.h"

#include <cstdio>
#include <string>

namespace {

// Prints one schema statement's body as an indented tree on standard output. p_dump_schema picks
// the record type from the statement kind and hands the body to a scd_ function, which prints its
// own line and then its fields one level deeper. Small helpers for names, tables, expressions and
// operands print nothing for a null field, so an absent clause leaves no line. No state is kept
// between calls: the depth argument alone carries the nesting.
std::string scd_hex(long v)
{
    char b[32];
    // A negative value prints in the full width of long: -1 gives 0xffffffffffffffff where long
    // has 64 bits.
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

std::string scd_num(long v) { return std::to_string(v); }

// Text is passed as an argument and not as the format, so a percent sign in a name prints as it
// stands. A null pos leaves out the position suffix.
void scd_line(int depth, const std::string &text, const p_pos *pos)
{
    // The empty string padded to depth * 2 makes the indent: depth 2 puts four blanks after "tree
    // ", and depth 0 puts none.
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

// The field word is repeated on every line instead of standing as a heading above the list. The
// list arrives untyped, so the caller must be sure that it is a p_name chain.
void scd_names(int depth, const char *field, const void *list)
{
    // The parentheses round both choices matter, since + binds tighter than ?: and the line would
    // otherwise be built from the wrong operands. A name with a null text shows as "-".
    for (auto *n = static_cast<const p_name *>(list); n != nullptr; n = n->next)
        scd_line(depth,
                 std::string(field) + " name kind=" + scd_num(n->kind) + " text=" +
                     (n->text != nullptr ? n->text : "-") +
                     (n->delimited != 0 ? " delimited" : ""),
                 n->pos);
}

// Takes the reference untyped because some records do not declare the field as p_tabref; the cast
// is unchecked. The heading goes out at depth and the reference one level below it.
void scd_table(int depth, const char *field, const void *t)
{
    if (t == nullptr)
        return;
    scd_line(depth, field, nullptr);
    p_dump_tabref(depth + 1, static_cast<const p_tabref *>(t));
}

// Follows the same pattern as scd_table, for a field that must point to a p_expr.
void scd_exprs(int depth, const char *field, const void *e)
{
    if (e == nullptr)
        return;
    scd_line(depth, field, nullptr);
    p_dump_expr(depth + 1, static_cast<const p_expr *>(e));
}

void scd_operand(int depth, const char *field, const p_operand *o)
{
    if (o == nullptr)
        return;
    scd_line(depth, field, nullptr);
    p_dump_operand(depth + 1, o);
}

// A type with what p_dump_coldef leaves out: the named type, the SERIAL8 start and the
// element (a collection's, or a ROW type's fields).
void scd_type(int depth, const char *field, const p_coldef *c)
{
    if (c == nullptr)
        return;
    scd_line(depth, field, nullptr);
    // All definitions of a chain stand under the one heading, so the fields of a ROW type come out
    // side by side.
    for (; c != nullptr; c = c->next) {
        // The copy is shallow and lives for one turn of the loop. Clearing its next confines
        // p_dump_coldef to this definition, so that the lines for type, start and element follow
        // the definition they belong to.
        p_coldef one = *c;
        one.next = nullptr;
        p_dump_coldef(depth + 1, &one);
        scd_table(depth + 2, "type", c->type_name);
        // The start member is read as an operand pointer for type 18 alone; for other types it is
        // left out.
        if (c->type == 18)
            scd_operand(depth + 2, "start", reinterpret_cast<const p_operand *>(c->start));
        // The recursion ends at a null element. Called at depth 1, the heading is at 1, the
        // definition at 2, the "element" heading at 3 and the element's own definition at 4.
        scd_type(depth + 2, "element", static_cast<const p_coldef *>(c->element));
    }
}

// A null storage prints nothing, so scd_index can pass the field without a test. Fragments are
// printed in chain order, each with its space names and its condition below it.
void scd_storage(int depth, const void *storage)
{
    const auto *s = static_cast<const p_fragspec *>(storage);
    if (s == nullptr)
        return;
    scd_line(depth, "fragspec kind=" + scd_num(s->kind), s->pos);
    scd_names(depth + 1, "space", s->space);
    for (const p_frag *f = s->fragments; f != nullptr; f = f->next) {
        scd_line(depth + 1, "frag kind=" + scd_num(f->kind), f->pos);
        scd_names(depth + 2, "space", f->space);
        scd_exprs(depth + 2, "condition", f->condition);
    }
    // The operator class belongs to the whole specification, so it is printed at the fragments'
    // level and not beneath the last of them.
    scd_table(depth + 1, "opclass", s->opclass);
}

// Serves both an access-method statement of its own and the access method nested in an index
// statement. It reads the record at once, so the pointer must not be null.
void scd_am(int depth, const p_am_stmt *a)
{
    scd_line(depth,
             "am_stmt operation=" + scd_num(a->operation) + " type=" + scd_num(a->type),
             a->pos);
    scd_table(depth + 1, "name", a->name);
    for (const p_am_item *i = a->options; i != nullptr; i = i->next) {
        scd_line(depth + 1, "am_item operation=" + scd_num(i->operation), i->pos);
        p_dump_expr(depth + 2, i->value);
    }
}

void scd_rowtype(int depth, const p_rowtype_stmt *r)
{
    scd_line(depth,
             "rowtype_stmt operation=" + scd_num(r->operation) + " options=" +
                 scd_hex(r->options),
             r->pos);
    scd_table(depth + 1, "name", r->name);
    scd_table(depth + 1, "under", r->supertype);
    // Each field is wrapped in a p_tabitem whose payload is a p_coldef; the item's line comes
    // first and the definition goes below it.
    for (auto *i = static_cast<const p_tabitem *>(r->fields); i != nullptr; i = i->next) {
        scd_line(depth + 1,
                 "tabitem operation=" + scd_num(i->operation) + " kind=" + scd_num(i->kind),
                 i->pos);
        // The payload is copied without a test, so each item has to carry a definition. With next
        // cleared, scd_type prints this field alone even if the definitions are also chained to
        // each other.
        p_coldef one = *static_cast<const p_coldef *>(i->payload);
        one.next = nullptr;
        scd_type(depth + 2, "field", &one);
    }
}

// Four statement kinds share this record, and the line does not tell which of them it was.
void scd_bt(int depth, const p_bt_stmt *b)
{
    scd_line(depth, "bt_stmt operation=" + scd_num(b->operation), b->pos);
    scd_table(depth + 1, "name", b->name);
    for (const p_bt_mod *m = b->modifiers; m != nullptr; m = m->next)
        scd_line(depth + 1,
                 "bt_mod code=" + scd_num(m->code) + " operation=" + scd_num(m->operation) +
                     " number=" + scd_num(m->number),
                 m->pos);
}

// Increment and cache are plain numbers and print even when zero; start, maximum and minimum are
// operands and show up only when present.
void scd_seq(int depth, const p_seq_stmt *q)
{
    scd_line(depth,
             "seq_stmt operation=" + scd_num(q->operation) + " options=" + scd_hex(q->options) +
                 " increment=" + scd_num(q->increment) + " cache=" + scd_num(q->cache),
             q->pos);
    scd_table(depth + 1, "name", q->name);
    scd_operand(depth + 1, "start", q->start);
    scd_operand(depth + 1, "maximum", q->maximum);
    scd_operand(depth + 1, "minimum", q->minimum);
}

// Prints the index and table names, then the key parts in order, then the storage and the access
// method.
void scd_index(int depth, const p_index_stmt *x)
{
    scd_line(depth,
             "index_stmt operation=" + scd_num(x->operation) + " options=" +
                 scd_hex(x->options) + " fillfactor=" + scd_num(x->fillfactor) +
                 " mode=" + scd_num(x->mode),
             x->pos);
    scd_table(depth + 1, "index", x->index);
    scd_table(depth + 1, "table", x->table);
    for (const p_index_part *k = x->parts; k != nullptr; k = k->next) {
        scd_line(depth + 1,
                 "index_part kind=" + scd_num(k->kind) + " order=" + scd_num(k->order),
                 k->pos);
        if (k->key != nullptr) {
            // The key is copied with next cleared so that each part shows just its own key,
            // followed by its own operator class.
            p_expr key = *k->key;
            key.next = nullptr;
            p_dump_expr(depth + 2, &key);
        }
        scd_table(depth + 2, "opclass", k->opclass);
    }
    scd_storage(depth + 1, x->storage);
    // This test is needed because scd_am, unlike the field helpers, does not accept null.
    if (x->access_method != nullptr)
        scd_am(depth + 1, static_cast<const p_am_stmt *>(x->access_method));
}

void scd_spans(int depth, const p_list *ranges)
{
    if (ranges == nullptr)
        return;
    for (const p_node *n = ranges->first; n != nullptr; n = n->next) {
        const auto *s = static_cast<const p_textspan *>(n->item);
        // The end pointer is on the last character and not past it, hence the + 1: a span of one
        // character has start equal to end.
        scd_line(depth, "span text=" + std::string(s->start, s->end + 1), nullptr);
    }
}

// One action line per element, each repeating the field word, so two BEFORE actions give two
// "action before" lines. An empty chain prints nothing.
void scd_actions(int depth, const char *field, const p_trigger_action *a)
{
    for (; a != nullptr; a = a->next) {
        scd_line(depth, std::string("action ") + field, a->pos);
        scd_exprs(depth + 1, "when", a->when);
        for (const p_stmt *s = a->stmts; s != nullptr; s = s->next) {
            // Statements are handed over one at a time, on a copy without its successor, so that
            // the text spans of each are printed right after it and not after the whole list.
            p_stmt one = *s;
            one.next = nullptr;
            p_dump_stmts(depth + 1, &one);
            scd_spans(depth + 2, s->ranges);
        }
    }
}

void scd_trigger(int depth, const p_trigger_stmt *t)
{
    scd_line(depth, "trigger_stmt operation=" + scd_num(t->operation), t->pos);
    // The definition is read without a test, so a trigger statement must have one, while its body
    // may be missing.
    const p_trigger_def *d = t->definition;
    // The event is shown as a number and as a character: 'I' gives event=73(I). The cast to
    // unsigned char keeps a code above 127 from printing as negative.
    scd_line(depth + 1,
             "trigger_def event=" + scd_num(static_cast<unsigned char>(d->event)) + "(" +
                 std::string(1, d->event) + ") mode=" + scd_num(d->mode),
             d->pos);
    scd_table(depth + 2, "name", d->name);
    scd_table(depth + 2, "table", d->table);
    scd_names(depth + 2, "column", d->columns);
    if (d->referencing != nullptr) {
        scd_line(depth + 2, "referencing", nullptr);
        scd_names(depth + 3, "old", d->referencing->old_name);
        scd_names(depth + 3, "new", d->referencing->new_name);
    }
    const p_trigger_body *b = t->body;
    if (b == nullptr)
        return;
    std::string work = "trigger_body work=";
    // The comma goes before each word but the first, so words 3, 0 and 1 read work=3,0,1.
    for (int i = 0; i < P_TRIGGER_WORK_WORDS; ++i)
        work += (i != 0 ? "," : "") + scd_num(b->work[i]);
    scd_line(depth + 1, work, nullptr);
    scd_actions(depth + 2, "before", b->before);
    scd_actions(depth + 2, "for each row", b->each_row);
    scd_actions(depth + 2, "after", b->after);
}

void scd_priv(int depth, const p_priv *p)
{
    scd_line(depth,
             "priv operation=" + scd_num(p->operation) + " privileges=" +
                 scd_hex(p->privileges) + " parameters=" + scd_num(p->parameters_written),
             p->pos);
    scd_names(depth + 1, "user", p->users);
    scd_names(depth + 1, "as", p->as_user);
    scd_names(depth + 1, "language", p->language);
    scd_table(depth + 1, "object", p->object);
    scd_names(depth + 1, "select", p->select_columns);
    scd_names(depth + 1, "update", p->update_columns);
    scd_names(depth + 1, "references", p->references_columns);
    // Only the presence of parameter types is noted; the types themselves are not printed.
    if (p->parameter_types != nullptr)
        scd_line(depth + 1, "parameter types", nullptr);
    scd_names(depth + 1, "fragment", p->fragments);
    scd_names(depth + 1, "role", p->role);
    scd_table(depth + 1, "specific", p->specific_name);
}

// A UNION chain: each element's form, a single query's record below it.
void scd_union(int depth, const p_union *u)
{
    // The right links are walked in this loop and stay at one depth, while nesting on the left
    // goes deeper by recursion.
    for (; u != nullptr; u = u->right) {
        scd_line(depth, "union form=" + scd_num(u->form), u->pos);
        // The form decides what left points to: a p_query for form 3, another p_union otherwise.
        // Reading it under the wrong form would treat one record as the other.
        if (u->form == 3)
            p_dump_query(depth + 1, static_cast<const p_query *>(u->left));
        else
            scd_union(depth + 1, static_cast<const p_union *>(u->left));
    }
}

// The query field is read as a UNION chain even for a single query; a null query prints nothing,
// because the loop in scd_union does not start.
void scd_view(int depth, const p_view_stmt *v)
{
    scd_line(depth,
             "view_stmt operation=" + scd_num(v->operation) + " options=" + scd_hex(v->options),
             v->pos);
    scd_table(depth + 1, "name", v->name);
    scd_names(depth + 1, "column", v->columns);
    scd_table(depth + 1, "type", v->type);
    scd_union(depth + 1, static_cast<const p_union *>(v->query));
}

void scd_opclass(int depth, const p_opclass_stmt *o)
{
    scd_line(depth, "opclass_stmt operation=" + scd_num(o->operation), o->pos);
    scd_table(depth + 1, "name", o->name);
    scd_table(depth + 1, "access method", o->access_method);
    // A strategy's line tells only whether it has parameter types; its name follows one level
    // below.
    for (const p_func_sig *f = o->strategies; f != nullptr; f = f->next) {
        scd_line(depth + 1,
                 std::string("func_sig") + (f->parameter_types != nullptr ? " parameters" : ""),
                 f->pos);
        scd_table(depth + 2, "name", f->name);
    }
    scd_exprs(depth + 1, "support", o->support);
}

// CREATE and DROP AGGREGATE: a routine statement with its name and modifiers only.
void scd_aggregate(int depth, const p_routine_stmt *r)
{
    scd_line(depth, "aggregate operation=" + scd_num(r->operation), r->pos);
    scd_table(depth + 1, "name", r->name);
    for (const p_modifier *m = r->modifiers; m != nullptr; m = m->next) {
        scd_line(depth + 1,
                 "modifier kind=" + scd_num(m->kind) + " operation=" + scd_num(m->operation),
                 m->pos);
        p_dump_operand(depth + 2, static_cast<const p_operand *>(m->value));
    }
}

} // namespace

// Returns 1 when the statement was printed, and 0 with no output when it is null, has no body or
// is of a kind not listed here. The kinds taken here and by p_dump_session do not overlap, so a
// caller may try the two in either order.
int p_dump_schema(int depth, const p_stmt *s)
{
    if (s == nullptr || s->body == nullptr)
        return 0;
    // The body is untyped and the kind alone tells its record, so each case must cast to the type
    // that statement was built with.
    const void *b = s->body;
    switch (s->kind) {
    case 100: {
        const auto *d = static_cast<const p_domain_stmt *>(b);
        scd_line(depth, "domain_stmt operation=" + scd_num(d->operation), d->pos);
        scd_table(depth + 1, "name", d->name);
        scd_type(depth + 1, "definition", d->definition);
        return 1;
    }
    case 101:
        scd_rowtype(depth, static_cast<const p_rowtype_stmt *>(b));
        return 1;
    case 102: {
        const auto *d = static_cast<const p_distinct_stmt *>(b);
        scd_line(depth, "distinct_stmt operation=" + scd_num(d->operation), d->pos);
        scd_table(depth + 1, "name", d->name);
        scd_table(depth + 1, "source", d->source);
        // The definition is shown only when no source name is given.
        if (d->source == nullptr)
            scd_type(depth + 1, "definition", d->definition);
        return 1;
    }
    case 103: {
        const auto *c = static_cast<const p_cast_stmt *>(b);
        scd_line(depth,
                 "cast_stmt operation=" + scd_num(c->operation) + " mode=" + scd_num(c->mode),
                 c->pos);
        scd_type(depth + 1, "source", c->source);
        scd_type(depth + 1, "target", c->target);
        scd_table(depth + 1, "routine", c->routine);
        return 1;
    }
    case 104:
    case 107:
    case 152:
    case 153:
        scd_bt(depth, static_cast<const p_bt_stmt *>(b));
        return 1;
    case 105:
        scd_am(depth, static_cast<const p_am_stmt *>(b));
        return 1;
    case 106:
        scd_opclass(depth, static_cast<const p_opclass_stmt *>(b));
        return 1;
    case 156:
        scd_seq(depth, static_cast<const p_seq_stmt *>(b));
        return 1;
    // This kind also carries a p_routine_stmt, but only its name and modifiers are shown;
    // p_dump_session prints the full routine record for kind 56.
    case 146:
        scd_aggregate(depth, static_cast<const p_routine_stmt *>(b));
        return 1;
    case 77:
        scd_trigger(depth, static_cast<const p_trigger_stmt *>(b));
        return 1;
    case 36: {
        const auto *y = static_cast<const p_synonym_stmt *>(b);
        scd_line(depth,
                 "synonym_stmt operation=" + scd_num(y->operation) + " scope=" +
                     scd_num(y->scope),
                 y->pos);
        scd_table(depth + 1, "synonym", y->synonym);
        scd_table(depth + 1, "target", y->target);
        return 1;
    }
    case 17:
        scd_index(depth, static_cast<const p_index_stmt *>(b));
        return 1;
    case 25:
        scd_priv(depth, static_cast<const p_priv *>(b));
        return 1;
    case 43:
        scd_view(depth, static_cast<const p_view_stmt *>(b));
        return 1;
    default:
        return 0;
    }
}
