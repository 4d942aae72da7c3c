// The records of INSERT, UPDATE and DELETE and of the table definitions, and the
// accumulators of the table-definition rules.
#include "parse_change.h"
#include "query_tree.h"
#include "tarnc.h"

#include <cstring>

// ---- INSERT, UPDATE, DELETE -----------------------------------------------------------------

namespace {

// A statement on a cursor's position uses no directive: its list is cut to the first, whose
// code becomes 5.
void *position_directives(int form, void *directives)
{
    // A searched statement keeps its whole directive list, and a null list stays null.
    if (form != P_CHG_CURRENT || directives == nullptr)
        return directives;
    auto *first = static_cast<struct p_directive *>(directives);
    // The caller's own record is changed in place, so the directives after the first can no longer
    // be reached through it.
    first->next = nullptr;
    first->code = 5;
    return first;
}

} // namespace

// The constructors here share one pattern: a null record gives -1 before *out is touched, and the
// arguments are linked into the record, not copied, so they must live as long as it does.
int p_new_insert(p_insert **out, int form, p_tabref *table, p_colref *columns, p_expr *at,
                 void *source)
{
    p_insert *r = p_placed<p_insert>();
    if (r == nullptr)
        return -1;
    r->form = static_cast<int16_t>(form);
    r->table = table;
    r->columns = columns;
    r->at = at;
    r->source = source;
    *out = r;
    return 0;
}

int p_new_set_elem(p_set_elem **out, void *target, void *source)
{
    p_set_elem *r = p_placed<p_set_elem>();
    if (r == nullptr)
        return -1;
    r->target = target;
    r->source = source;
    *out = r;
    return 0;
}

int p_new_update(p_update **out, int form, p_tabref *table, p_set_elem *set, void *where,
                 void *directives)
{
    p_update *r = p_placed<p_update>();
    if (r == nullptr)
        return -1;
    r->form = static_cast<int16_t>(form);
    r->table = table;
    r->set = set;
    r->where = where;
    // Goes through position_directives, so for P_CHG_CURRENT the list passed in is itself altered.
    r->directives = position_directives(form, directives);
    *out = r;
    return 0;
}

int p_new_delete(p_delete **out, int form, p_tabref *table, void *where, void *directives)
{
    p_delete *r = p_placed<p_delete>();
    if (r == nullptr)
        return -1;
    r->form = static_cast<int16_t>(form);
    r->table = table;
    r->where = where;
    r->directives = position_directives(form, directives);
    *out = r;
    return 0;
}

// The typed wrappers around p_chain_append keep a caller from linking records of different types
// into one list.
int p_set_elem_append(p_set_elem *head, p_set_elem *rec) { return p_chain_append(head, rec); }

// For TABLE(a, b) this leaves *columns as the list a, b and the table as kind 1 with the name
// "table". With a single name, TABLE(a), nothing changes and 0 is returned.
int p_insert_target(p_tabref *table, p_colref **columns)
{
    if (table == nullptr || table->kind != 3 || table->name == nullptr ||
        table->name->next == nullptr)
        return 0;
    if (*columns != nullptr) {
        p_sem_error(table->pos, 14, nullptr, nullptr);
        return -1;
    }
    // The list is built aside, and the table and *columns are written only after every allocation
    // has succeeded, so a return of -1 leaves both as they were.
    p_colref *list = nullptr;
    for (p_name *n = table->name; n != nullptr; n = n->next) {
        p_name *column = nullptr;
        p_colref *c = nullptr;
        if (p_new_name_at(&column, n) != 0 ||
            p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, column, 0, 0, nullptr) != 0)
            return -1;
        c->pos = n->pos;
        // The first reference becomes the head and the others are appended to it, which keeps the
        // names in written order.
        if (list == nullptr)
            list = c;
        else
            p_colref_append(list, c);
    }
    p_name *name = nullptr;
    char *word = nullptr;
    if (p_new_name_at(&name, table->name) != 0 || p_tok_strdup("table", &word) != 0)
        return -1;
    // The new name was made from the first column's name, so its text and quoting marks are
    // replaced here and its link is cleared to make it stand alone.
    name->text = word;
    name->plain = 1;
    name->delimited = 0;
    name->next = nullptr;
    table->kind = 1;
    table->name = name;
    table->source = nullptr;
    *columns = list;
    return 0;
}

// ---- Table definitions ------------------------------------------------------------------------

int p_new_table_stmt(p_table_stmt **out, int operation, int32_t options, p_tabref *table)
{
    p_table_stmt *r = p_placed<p_table_stmt>();
    if (r == nullptr)
        return -1;
    // Only the fields known at the start are set. Items, storage, extents and the rest stay zero
    // or null from the zero-filled record until other code sets them.
    r->operation = static_cast<int16_t>(operation);
    r->options = options;
    r->table = table;
    *out = r;
    return 0;
}

// The kind comes before the operation in the arguments, and their values overlap (P_ITEM_MODIFY
// and P_ITEM_COLUMN are both 5), so swapped arguments would compile and go unnoticed.
int p_new_tabitem(p_tabitem **out, int kind, void *payload, int operation)
{
    p_tabitem *r = p_placed<p_tabitem>();
    if (r == nullptr)
        return -1;
    r->kind = static_cast<int16_t>(kind);
    r->payload = payload;
    r->operation = static_cast<int16_t>(operation);
    *out = r;
    return 0;
}

int p_new_constr(p_constr **out, int kind, int operation)
{
    // Uses p_record, not p_placed as the others do, because p_constr has no position field.
    p_constr *r = p_record<p_constr>();
    if (r == nullptr)
        return -1;
    r->name = p_constr_acc.name;
    // For a dropped constraint the other fields stay zero, whatever the accumulator holds.
    if (operation != P_ITEM_DROP) {
        r->mode = p_constr_acc.mode;
        r->key = p_constr_acc.key;
        // The accumulator is not cleared here, so copying by kind keeps fields left from another
        // constraint out of this one. A CHECK, for instance, never picks up refcols or a delete
        // rule.
        switch (kind) {
        case P_ITEM_FOREIGN:
            r->second = p_constr_acc.second;
            r->refcols = p_constr_acc.refcols;
            r->delete_rule = p_constr_acc.delete_rule;
            break;
        case P_ITEM_CHECK:
            r->second = p_constr_acc.second;
            break;
        // The remaining kinds, such as UNIQUE and PRIMARY KEY, need only the name, mode and key
        // copied above.
        default:
            break;
        }
    }
    *out = r;
    return 0;
}

int p_new_fragspec(p_fragspec **out, int kind, p_name *space, p_frag *fragments,
                   p_tabref *opclass)
{
    p_fragspec *r = p_placed<p_fragspec>();
    if (r == nullptr)
        return -1;
    // Nothing checks that the kind agrees with the parts passed; the caller gives null for those
    // the kind does not use.
    r->kind = static_cast<int16_t>(kind);
    r->space = space;
    r->fragments = fragments;
    r->opclass = opclass;
    *out = r;
    return 0;
}

int p_new_frag(p_frag **out, int kind, p_name *space, p_expr *condition)
{
    p_frag *r = p_placed<p_frag>();
    if (r == nullptr)
        return -1;
    r->kind = static_cast<int16_t>(kind);
    r->space = space;
    r->condition = condition;
    *out = r;
    return 0;
}

int p_new_spacename(p_spacename **out, p_name *name)
{
    p_spacename *r = p_placed<p_spacename>();
    if (r == nullptr)
        return -1;
    r->name = name;
    *out = r;
    return 0;
}

int p_new_blobstore(p_blobstore **out, p_name *column, p_spacename *spaces)
{
    p_blobstore *r = p_placed<p_blobstore>();
    if (r == nullptr)
        return -1;
    // Takes p_putacc as it stands and does not reset it. The clause's options must be recorded
    // before this call, and p_putacc_reset must run before the next clause.
    r->extent = p_putacc.extent;
    r->options = p_putacc.options;
    r->column = column;
    r->spaces = spaces;
    *out = r;
    return 0;
}

int p_new_alter_frag(p_alter_frag **out, int object_kind, p_tabref *object, p_frag_op *op)
{
    p_alter_frag *r = p_placed<p_alter_frag>();
    if (r == nullptr)
        return -1;
    r->object_kind = static_cast<int16_t>(object_kind);
    r->object = object;
    r->operation = op;
    *out = r;
    return 0;
}

int p_new_frag_op(p_frag_op **out, int operation, int32_t rowids, void *subject,
                  void *second)
{
    p_frag_op *r = p_placed<p_frag_op>();
    if (r == nullptr)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    r->rowids = rowids;
    // Both pointers are untyped, so the operation is the only sign of which record type they must
    // be cast back to.
    r->subject = subject;
    r->second = second;
    *out = r;
    return 0;
}

int p_new_frag_pos(p_frag_pos **out, int where, p_name *space)
{
    p_frag_pos *r = p_placed<p_frag_pos>();
    if (r == nullptr)
        return -1;
    r->where = static_cast<int16_t>(where);
    r->space = space;
    *out = r;
    return 0;
}

int p_new_frag_pair(p_frag_pair **out, p_name *old_space, const p_frag *fragment)
{
    p_frag_pair *r = p_placed<p_frag_pair>();
    if (r == nullptr)
        return -1;
    r->old_space = old_space;
    // Without a fragment the zero fill stands, which reads as P_FRAG_PLAIN with no space and no
    // condition. With one, its space and condition are shared, and its position and next link are
    // not carried over.
    if (fragment != nullptr) {
        r->kind = fragment->kind;
        r->space = fragment->space;
        r->condition = fragment->condition;
    }
    *out = r;
    return 0;
}

int p_new_attach_node(p_attach_node **out, p_tabref *table, int kind, p_expr *condition,
                      p_frag_pos *position)
{
    p_attach_node *r = p_placed<p_attach_node>();
    if (r == nullptr)
        return -1;
    r->table = table;
    r->kind = static_cast<int16_t>(kind);
    r->condition = condition;
    r->position = position;
    *out = r;
    return 0;
}

int p_tabitem_append(p_tabitem *head, p_tabitem *rec) { return p_chain_append(head, rec); }
int p_frag_append(p_frag *head, p_frag *rec) { return p_chain_append(head, rec); }
int p_spacename_append(p_spacename *head, p_spacename *rec)
{
    return p_chain_append(head, rec);
}
int p_blobstore_append(p_blobstore *head, p_blobstore *rec)
{
    return p_chain_append(head, rec);
}
int p_frag_pair_append(p_frag_pair *head, p_frag_pair *rec)
{
    return p_chain_append(head, rec);
}
int p_attach_node_append(p_attach_node *head, p_attach_node *rec)
{
    return p_chain_append(head, rec);
}

// ---- Accumulators ---------------------------------------------------------------------------

p_coldef *p_last_coldef = nullptr;
// The starting 0 is none of the item operations, which are 1, 3 and 5.
int16_t p_tabitem_op = 0;
p_constr p_constr_acc{};
int32_t p_withopts = 0;
// An extent of -1 marks "not given", so an extent of 0 counts as given.
p_put_acc p_putacc{0, -1};
p_alter_acc p_alteracc{};

void p_putacc_reset() { p_putacc = p_put_acc{0, -1}; }

void p_putacc_option(int32_t bit, int32_t clash)
{
    // The clash mask includes the option's own bit, so a repeat is reported as well as an
    // opposite. With P_PUT_LOG set, P_PUT_NO_LOG and a clash of 3 give 1 & 3, which is not 0; the
    // error is raised and options becomes 3.
    if ((p_putacc.options & clash) != 0)
        p_sem_error_read_on(14);
    p_putacc.options |= bit;
}

void p_putacc_extent(int32_t size)
{
    if (p_putacc.extent != -1)
        p_sem_error_read_on(14);
    // The later size replaces the earlier one even after the error.
    p_putacc.extent = size;
}

// Sets every field to zero or null, next_extent included; unlike p_putacc, nothing here starts at
// -1.
void p_alteracc_reset() { p_alteracc = p_alter_acc{}; }
