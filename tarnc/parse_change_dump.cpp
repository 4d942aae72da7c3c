// TARNC_DUMP=tree for the bodies of INSERT, UPDATE, DELETE, the table statements and ALTER
// FRAGMENT, in the tree dump's form: one line per record, two blanks per level, the
// record's name, its fields and its position.
#include "parse_change.h"
#include "query_tree.h"

#include <cstdio>
#include <string>

namespace {

// Hex lets the single bits of option and mode words be read off: 18 comes out as 0x12.
std::string chd_hex(long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

// An empty string padded to depth * 2 makes the indent, so depth 2 puts four blanks after "tree "
// and depth 0 none. A null pos leaves the position off, as chd_field needs for its headings. The
// layout has to match line() in parse_dump.cpp, since lines of both land in the same dump.
void chd_line(int depth, const std::string &text, const p_pos *pos)
{
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

// Prints the whole chain, one line per name with the field's label repeated; an empty chain prints
// nothing. A null text becomes "-", as a null pointer must not be appended to a std::string.
void chd_names(int depth, const char *field, const p_name *n)
{
    for (; n != nullptr; n = n->next)
        chd_line(depth,
                 std::string(field) + " name kind=" + std::to_string(n->kind) + " text=" +
                     (n->text != nullptr ? n->text : "-") +
                     (n->delimited != 0 ? " delimited" : ""),
                 n->pos);
}

// A field that holds a record: its name on a line of its own, the record below it.
void chd_field(int depth, const char *field) { chd_line(depth, field, nullptr); }

// list is untyped because constraint records keep lists of different types in one field. The cast
// holds only if the caller has settled from the record's kind that it points to p_colref. Testing
// for null before the heading keeps an absent list from leaving a heading with nothing under it.
void chd_colrefs(int depth, const char *field, const void *list)
{
    if (list == nullptr)
        return;
    chd_field(depth, field);
    p_dump_colref(depth + 1, static_cast<const p_colref *>(list));
}

void chd_exprs(int depth, const char *field, const void *list)
{
    if (list == nullptr)
        return;
    chd_field(depth, field);
    p_dump_expr(depth + 1, static_cast<const p_expr *>(list));
}

void chd_table(int depth, const char *field, const p_tabref *t)
{
    if (t == nullptr)
        return;
    chd_field(depth, field);
    p_dump_tabref(depth + 1, t);
}

void chd_frags(int depth, const p_frag *f)
{
    for (; f != nullptr; f = f->next) {
        chd_line(depth, "frag kind=" + std::to_string(f->kind), f->pos);
        chd_names(depth + 1, "space", f->space);
        chd_exprs(depth + 1, "condition", f->condition);
    }
}

// The helpers print nothing for null, so the parts are passed on without testing which of them
// this kind of fragspec uses.
void chd_storage(int depth, const p_fragspec *s)
{
    if (s == nullptr)
        return;
    chd_line(depth, "fragspec kind=" + std::to_string(s->kind), s->pos);
    chd_names(depth + 1, "space", s->space);
    chd_frags(depth + 1, s->fragments);
    chd_table(depth + 1, "opclass", s->opclass);
}

void chd_put(int depth, const p_blobstore *b)
{
    for (; b != nullptr; b = b->next) {
        chd_line(depth,
                 "blobstore extent=" + std::to_string(b->extent) + " options=" +
                     chd_hex(b->options),
                 b->pos);
        chd_names(depth + 1, "column", b->column);
        // There are two chains to follow: this loop walks the p_spacename records, and chd_names
        // walks the names linked in each.
        for (const p_spacename *s = b->spaces; s != nullptr; s = s->next)
            chd_names(depth + 1, "space", s->name);
    }
}

// kind comes from the owning tabitem and decides how the untyped fields are read. For
// P_ITEM_FOREIGN, key is the referenced table and second the column list. For other kinds key is a
// column list, and second is read only for P_ITEM_CHECK, as an expression. A wrong kind would cast
// to the wrong record.
void chd_constr(int depth, int kind, const p_constr *c)
{
    std::string text = "constr mode=" + chd_hex(c->mode);
    if (c->delete_rule != 0)
        text += std::string(" delete=") + c->delete_rule;
    chd_line(depth, text, nullptr);
    chd_table(depth + 1, "name", c->name);
    if (kind == P_ITEM_FOREIGN) {
        chd_table(depth + 1, "references", static_cast<const p_tabref *>(c->key));
        chd_colrefs(depth + 1, "columns", c->second);
        chd_colrefs(depth + 1, "referenced", c->refcols);
    } else {
        chd_colrefs(depth + 1, "key", c->key);
        if (kind == P_ITEM_CHECK)
            chd_exprs(depth + 1, "check", c->second);
    }
}

void chd_items(int depth, const p_tabitem *i)
{
    for (; i != nullptr; i = i->next) {
        chd_line(depth,
                 "tabitem operation=" + std::to_string(i->operation) + " kind=" +
                     std::to_string(i->kind),
                 i->pos);
        if (i->kind == P_ITEM_COLUMN) {
            const auto *def = static_cast<const p_coldef *>(i->payload);
            // The definition alone, not the definitions linked behind it.
            p_coldef one = *def;
            // p_dump_coldef follows next; clearing it on the copy leaves the statement's own list
            // linked.
            one.next = nullptr;
            p_dump_coldef(depth + 1, &one);
            // Two levels down, beside the names that p_dump_coldef prints under its own line at
            // depth + 1.
            chd_exprs(depth + 2, "default", def->default_value);
        } else if (i->payload != nullptr) {
            chd_constr(depth + 1, i->kind, static_cast<const p_constr *>(i->payload));
        }
    }
}

void chd_table_stmt(int depth, const p_table_stmt *t)
{
    chd_line(depth,
             "table_stmt operation=" + std::to_string(t->operation) + " options=" +
                 chd_hex(t->options) + " extent=" + std::to_string(t->first_extent) + "/" +
                 std::to_string(t->next_extent),
             t->pos);
    chd_table(depth + 1, "table", t->table);
    chd_items(depth + 1, t->items);
    chd_storage(depth + 1, t->storage);
    chd_put(depth + 1, t->put);
    chd_table(depth + 1, "type", t->type_name);
}

void chd_frag_pos(int depth, const p_frag_pos *p)
{
    if (p == nullptr)
        return;
    chd_line(depth, "frag_pos where=" + std::to_string(p->where), p->pos);
    chd_names(depth + 1, "space", p->space);
}

void chd_alter_frag(int depth, const p_alter_frag *a)
{
    chd_line(depth, "alter_frag object=" + std::to_string(a->object_kind), a->pos);
    chd_table(depth + 1, "object", a->object);
    const p_frag_op *op = a->operation;
    if (op == nullptr)
        return;
    chd_line(depth + 1,
             "frag_op operation=" + std::to_string(op->operation) + " rowids=" +
                 std::to_string(op->rowids),
             op->pos);
    // The operation code tells what the untyped subject and second point to, so the casts in a
    // case must match the records stored for that code. Their lines go one level below the frag_op
    // line.
    switch (op->operation) {
    case P_FOP_ADD:
        chd_frags(depth + 2, static_cast<const p_frag *>(op->subject));
        chd_frag_pos(depth + 2, static_cast<const p_frag_pos *>(op->second));
        break;
    case P_FOP_MODIFY:
        for (auto *p = static_cast<const p_frag_pair *>(op->subject); p != nullptr; p = p->next) {
            chd_line(depth + 2, "frag_pair kind=" + std::to_string(p->kind), p->pos);
            chd_names(depth + 3, "old", p->old_space);
            chd_names(depth + 3, "space", p->space);
            chd_exprs(depth + 3, "condition", p->condition);
        }
        break;
    case P_FOP_INIT:
        chd_storage(depth + 2, static_cast<const p_fragspec *>(op->subject));
        break;
    case P_FOP_ATTACH:
        for (auto *n = static_cast<const p_attach_node *>(op->subject); n != nullptr;
             n = n->next) {
            chd_line(depth + 2, "attach kind=" + std::to_string(n->kind), n->pos);
            chd_table(depth + 3, "table", n->table);
            chd_exprs(depth + 3, "condition", n->condition);
            chd_frag_pos(depth + 3, n->position);
        }
        break;
    case P_FOP_DETACH:
        chd_names(depth + 2, "space", static_cast<const p_name *>(op->subject));
        chd_table(depth + 2, "table", static_cast<const p_tabref *>(op->second));
        break;
    // Codes without a case of their own also come here and have their subject read as a name list,
    // so a new operation with another subject needs its own case.
    default:   // DROP
        chd_names(depth + 2, "space", static_cast<const p_name *>(op->subject));
        break;
    }
}

void chd_sets(int depth, const p_set_elem *e)
{
    for (; e != nullptr; e = e->next) {
        chd_line(depth, "set_elem", e->pos);
        chd_colrefs(depth + 1, "target", e->target);
        chd_exprs(depth + 1, "source", e->source);
    }
}

// The WHERE of UPDATE and DELETE: a condition, or the cursor's name.
void chd_where(int depth, int form, const void *where)
{
    // where is untyped: it is read as a p_name with P_CHG_CURRENT and as an expression list with
    // any other form.
    if (form == P_CHG_CURRENT)
        chd_names(depth, "cursor", static_cast<const p_name *>(where));
    else
        chd_exprs(depth, "where", where);
}

} // namespace

// p_dump_stmts comes here for statements that neither p_dump_embedded nor p_dump_session took. The
// case numbers are the kinds named in stmt_kinds of parse_dump.cpp, such as 18 for insert and 87
// for fragment, and each one fixes the type the body is cast to.
void p_dump_change(int depth, const p_stmt *s)
{
    if (s == nullptr || s->body == nullptr)
        return;
    switch (s->kind) {
    case 18: {
        const auto *i = static_cast<const p_insert *>(s->body);
        chd_line(depth, "insert form=" + std::to_string(i->form), i->pos);
        chd_table(depth + 1, "table", i->table);
        chd_colrefs(depth + 1, "columns", i->columns);
        chd_exprs(depth + 1, "at", i->at);
        // form decides the type of source: an expression list for the VALUES and EXECUTE forms, a
        // p_query for the rest. The query needs its own null test because its heading is printed
        // directly, not through chd_exprs.
        if (i->form == P_INS_VALUES)
            chd_exprs(depth + 1, "values", i->source);
        else if (i->form == P_INS_EXECUTE)
            chd_exprs(depth + 1, "source", i->source);
        else if (i->source != nullptr) {
            chd_field(depth + 1, "source");
            p_dump_query(depth + 2, static_cast<const p_query *>(i->source));
        }
        break;
    }
    case 41: {
        const auto *u = static_cast<const p_update *>(s->body);
        chd_line(depth, "update form=" + std::to_string(u->form), u->pos);
        chd_table(depth + 1, "table", u->table);
        chd_sets(depth + 1, u->set);
        chd_where(depth + 1, u->form, u->where);
        break;
    }
    case 12: {
        const auto *d = static_cast<const p_delete *>(s->body);
        chd_line(depth, "delete form=" + std::to_string(d->form), d->pos);
        chd_table(depth + 1, "table", d->table);
        chd_where(depth + 1, d->form, d->where);
        break;
    }
    case 37:
        chd_table_stmt(depth, static_cast<const p_table_stmt *>(s->body));
        break;
    case 87:
        chd_alter_frag(depth, static_cast<const p_alter_frag *>(s->body));
        break;
    // Other kinds go on to p_dump_schema with the whole statement, which still carries the kind.
    default:
        p_dump_schema(depth, s);
        break;
    }
}
