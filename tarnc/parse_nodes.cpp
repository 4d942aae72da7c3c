// The shared records of the statement tree: constructors, lists and predicates.
#include "parse_tree.h"
#include "tarnc.h"

#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "vlmtext.h"

#include <cstring>
#include <string>

namespace {

// A null first argument counts as no match, so callers can pass a record's text unchecked. The
// second argument is dereferenced as it is and must not be null. The comparison is case-sensitive.
bool same(const char *a, const char *b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}

const char *const catalogue_tables[] = {"tables", "columns", "server_info", "sql_languages"};

// The system catalogue stands in for the information_schema views.
void information_schema(p_name *owner, const p_name *table)
{
    // Called while a column or table reference is being built, when either name may still be
    // absent. Without both an owner and a table text there is nothing to map.
    if (owner == nullptr || table == nullptr || table->text == nullptr)
        return;
    // Only the all-lower and all-upper spellings match; a mixed-case owner such as
    // Information_Schema is left alone.
    if (!same(owner->text, "information_schema") && !same(owner->text, "INFORMATION_SCHEMA"))
        return;
    for (const char *t : catalogue_tables)
        if (std::strcmp(table->text, t) == 0) {
            // The sizeof of the literal counts its terminating zero, so the copy below needs no
            // separate terminator.
            char *text = static_cast<char *>(p_pool_alloc(sizeof "velmorta"));
            if (text != nullptr) {
                std::memcpy(text, "velmorta", sizeof "velmorta");
                // The owner record itself is redirected, so whatever else holds this p_name sees
                // the new owner too. The old text is not overwritten, and if the allocation fails
                // the owner keeps it.
                owner->text = text;
            }
            return;
        }
}

} // namespace

// ---- Lists ---------------------------------------------------------------------------------

int p_stmt_append(p_stmt *head, p_stmt *rec) { return p_chain_append(head, rec); }
int p_expr_append(p_expr *head, p_expr *rec) { return p_chain_append(head, rec); }
int p_name_append(p_name *head, p_name *rec) { return p_chain_append(head, rec); }
int p_colref_append(p_colref *head, p_colref *rec) { return p_chain_append(head, rec); }
int p_tabref_append(p_tabref *head, p_tabref *rec) { return p_chain_append(head, rec); }
int p_coldef_append(p_coldef *head, p_coldef *rec) { return p_chain_append(head, rec); }
int p_dotname_append(p_dotname *head, p_dotname *rec) { return p_chain_append(head, rec); }
int p_expr_count(const p_expr *list) { return p_chain_count(list); }
int p_colref_count(const p_colref *list) { return p_chain_count(list); }
// A type list is a chain of p_coldef records, which is why counting types takes a column
// definition.
int p_type_count(const p_coldef *list) { return p_chain_count(list); }

// ---- Constructors --------------------------------------------------------------------------

int p_new_stmt(p_stmt **out, int32_t flags, void *body, int kind)
{
    // The constructors here share one convention: 0 with *out set, or -1 with *out untouched, so a
    // caller must test the result before using the record.
    p_stmt *s = p_placed<p_stmt>();
    if (s == nullptr)
        return -1;
    s->flags = flags;
    // The body is untyped; readers pick the record type to cast it to from kind, so the two must
    // agree.
    s->body = body;
    s->kind = static_cast<int16_t>(kind);
    *out = s;
    return 0;
}

// Builds an expression whose operands are a chain headed by op1. The operands are linked through
// their own next fields, so one expression record cannot sit in two operand lists at once.
int p_new_expr(p_expr **out, int32_t value, int kind, p_expr *op1, p_expr *op2, p_expr *op3,
               p_expr *op4)
{
    p_expr *e = p_placed<p_expr>();
    if (e == nullptr)
        return -1;
    e->value = value;
    e->kind = static_cast<int16_t>(kind);
    e->operands = op1;
    // With a null op1 the other operands are ignored and the expression has none.
    if (op1 != nullptr) {
        p_expr *const rest[] = {op2, op3, op4};
        for (p_expr *op : rest) {
            // The first null ends the list: op1, op2, null, op4 gives a chain of two, and op4 is
            // dropped. Callers must fill the operands from the left.
            if (op == nullptr)
                break;
            p_expr_append(op1, op);
        }
    }
    *out = e;
    return 0;
}

int p_new_operand_expr(p_expr **out, int kind, void *operand)
{
    p_expr *e = p_placed<p_expr>();
    if (e == nullptr)
        return -1;
    e->kind = static_cast<int16_t>(kind);
    // Here operands need not point to an expression: for P_EX_VALUE, p_new_colref reads it back as
    // a p_operand. Check kind before walking it as a chain.
    e->operands = operand;
    *out = e;
    return 0;
}

int p_new_path_expr(p_expr **out, p_dotname *path)
{
    p_expr *e = p_record<p_expr>();
    if (e == nullptr)
        return -1;
    e->kind = P_EX_PATH;
    e->path = path;
    // The expression takes the position of its path, so messages point at the name and not at the
    // token reached when the record is built. A new position is made only when the path has none.
    e->pos = path != nullptr ? path->pos : nullptr;
    if (e->pos == nullptr && (e->pos = p_pos_new(nullptr)) == nullptr)
        return -1;
    *out = e;
    return 0;
}

int p_new_name(p_name **out, int kind, char *text)
{
    p_name *n = p_placed<p_name>();
    if (n == nullptr)
        return -1;
    n->plain = 1;
    // In this mode the name is marked delimited whether or not its text starts with a quote, and
    // p_name_fold then keeps its case.
    if (p_name_delimited != 0) {
        n->delimited = P_NAME_DELIM;
        if (text != nullptr && text[0] == '"') {
            const size_t len = std::strlen(text);
            // Strips the quotes within the caller's buffer. For "Ab" with its quotes, len is 4:
            // three bytes move down and the terminator goes to index 2, leaving Ab. A lone quote
            // has len 1 and becomes the empty string through the index 0 case.
            std::memmove(text, text + 1, len - 1);
            text[len >= 2 ? len - 2 : 0] = '\0';
            n->plain = 0;
            // p_last_quoted describes the latest name built here. p_new_colref and p_new_coldef
            // copy it, so building another name before them changes what they record.
            p_last_quoted = 1;
        } else {
            p_last_quoted = 0;
        }
    } else {
        p_last_quoted = 0;
    }
    // The keyword warning is for names of kind 1 outside host-variable references. The length test
    // must come before the copy, because word holds P_IDENT_MAX characters and a terminator.
    if (kind == 1 && p_ansi_warn != 0 && p_ls.ls_hostobj == 0 && text != nullptr &&
        std::strlen(text) <= P_IDENT_MAX) {
        char word[P_IDENT_MAX + 1];
        std::strcpy(word, text);
        // The lookup folds a private copy, so the name keeps the case it was written in.
        rdownshift(word);
        int16_t flags = 0;
        if (p_kw_row(word, &flags) >= 0 && (flags & 1) != 0) {
            p_warning_at(-33000, nullptr, text, n->pos);
            p_flags |= P_SF_NONANSI;
        }
    }
    n->text = text;
    n->kind = static_cast<int16_t>(kind);
    *out = n;
    return 0;
}

void p_name_fold(p_name *name)
{
    // Folds the shared text in place; every record pointing to the same string changes with it.
    if (name != nullptr && name->text != nullptr && (name->delimited & P_NAME_DELIM) == 0)
        rdownshift(name->text);
}

int p_new_name_at(p_name **out, const p_name *name)
{
    p_name *n = p_record<p_name>();
    if (n == nullptr)
        return -1;
    // The copy stands at the source's position and shares its text pointer, so a later change to
    // the characters shows in both names.
    n->pos = name->pos;
    n->plain = 1;
    n->kind = name->kind;
    n->text = name->text;
    *out = n;
    return 0;
}

int p_new_name_pair(p_name **out, char *old_text, char *new_text)
{
    p_name *a = p_placed<p_name>();
    // Both records are obtained before either is filled, so a failure never yields half a pair.
    p_name *b = a != nullptr ? p_placed<p_name>() : nullptr;
    if (b == nullptr)
        return -1;
    a->plain = b->plain = 1;
    a->kind = b->kind = 1;
    a->text = old_text;
    b->text = new_text;
    // The caller gets the old name; the new one is reached through its next field.
    a->next = b;
    *out = a;
    return 0;
}

int p_new_operand(p_operand **out, int kind, int32_t number, intptr_t value)
{
    p_operand *o = p_placed<p_operand>();
    if (o == nullptr)
        return -1;
    o->kind = static_cast<int16_t>(kind);
    o->number = number;
    // Depending on kind, value is a plain integer or a pointer cast to one. p_negate_literal casts
    // it back by kind, so a wrong kind would make it follow a number as an address.
    o->value = value;
    *out = o;
    return 0;
}

int p_new_name_expr(p_operand **out, p_name *name)
{
    return p_new_operand(out, P_OP_NAME, 0, reinterpret_cast<intptr_t>(name));
}
int p_new_int_operand(p_operand **out, int32_t value)
{
    return p_new_operand(out, P_OP_INT, 0, value);
}
int p_new_float_operand(p_operand **out, intptr_t value)
{
    return p_new_operand(out, P_OP_FLOAT, 0, value);
}
int p_new_decimal_operand(p_operand **out, intptr_t value)
{
    return p_new_operand(out, P_OP_DECIMAL, 0, value);
}
int p_new_int8_operand(p_operand **out, intptr_t value)
{
    return p_new_operand(out, P_OP_INT8, 0, value);
}
int p_new_kind_operand(p_operand **out, int kind)
{
    return p_new_operand(out, kind, 0, 0);
}
int p_new_operand_vk(p_operand **out, intptr_t value, int kind)
{
    return p_new_operand(out, kind, 0, value);
}

int p_new_dtlit(p_dtlit **out, int qualifier, void *value)
{
    p_dtlit *d = p_record<p_dtlit>();
    if (d == nullptr)
        return -1;
    d->qualifier = static_cast<int16_t>(qualifier);
    // The type behind value depends on the literal; for an interval operand p_negate_literal
    // expects an intrvl_t here.
    d->value = value;
    *out = d;
    return 0;
}

int p_new_clause(p_clause **out, int kind, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                 intptr_t e)
{
    p_clause *r = p_placed<p_clause>();
    if (r == nullptr)
        return -1;
    r->kind = static_cast<int16_t>(kind);
    // The five slots are wide enough for a number or a pointer, and their meaning depends on kind.
    r->a = a;
    r->b = b;
    r->c = c;
    r->d = d;
    r->e = e;
    *out = r;
    return 0;
}

int p_new_subscript(p_subscript **out, int32_t first, int32_t last)
{
    p_subscript *s = p_record<p_subscript>();
    if (s == nullptr)
        return -1;
    s->first = first;
    s->last = last;
    *out = s;
    return 0;
}

int p_new_colref(p_colref **out, p_name *database, p_name *server, p_name *owner,
                 p_name *table, p_name *column, int number, int order, p_expr *expr,
                 int plain_column)
{
    p_colref *c = p_placed<p_colref>();
    if (c == nullptr)
        return -1;
    // The cases are tried in order and the first match decides kind: an explicit number wins over
    // an expression, and an expression over the column name.
    if (number != 0) {
        c->kind = 2;
        c->number = number;
    } else if (expr != nullptr && expr->kind == P_EX_VALUE) {
        const auto *op = static_cast<const p_operand *>(expr->operands);
        // A literal used as a reference must be an integer, since it is taken as a position. An
        // integer literal 3 gives kind 2 and number 3; a decimal literal is an error.
        if (op == nullptr || op->kind != P_OP_INT) {
            p_lex_error_at(expr->pos != nullptr ? expr->pos->offset : 0, -201);
            return -1;
        }
        c->kind = 2;
        c->number = op->value;
    } else if (expr != nullptr && expr->kind == P_EX_PATH && expr->path != nullptr &&
               expr->path->next == nullptr && plain_column == 0) {
        // A path of a single part is refused here unless the caller sets plain_column; a path of
        // two or more parts goes on to kind 7.
        p_lex_error_at(expr->pos != nullptr ? expr->pos->offset : 0, -201);
        return -1;
    } else if (expr != nullptr) {
        c->kind = 7;
        // For kind 7 the number field carries the expression pointer, so readers must test kind
        // before treating it as a position.
        c->number = reinterpret_cast<intptr_t>(expr);
    } else {
        c->kind = column != nullptr ? 1 : 3;
    }
    c->quoted = static_cast<int16_t>(p_last_quoted);
    c->database = database;
    c->server = server;
    c->owner = owner;
    c->table = table;
    c->column = column;
    c->order = static_cast<int16_t>(order);
    // May change the owner record stored above; c->owner points to that same record and so sees
    // the new text.
    information_schema(owner, table);
    *out = c;
    return 0;
}

int p_colref_copy(p_colref **out, const p_colref *from)
{
    p_colref *c = p_record<p_colref>();
    if (c == nullptr)
        return -1;
    *c = *from;
    // The copy is shallow: names and expression stay shared with the source. Clearing next keeps
    // the source's list from trailing behind the copy.
    c->next = nullptr;
    *out = c;
    return 0;
}

int p_new_tabref(p_tabref **out, p_name *database, p_name *server, p_name *owner,
                 p_name *name, void *nested)
{
    p_tabref *t = p_placed<p_tabref>();
    if (t == nullptr)
        return -1;
    t->kind = 1;
    t->database = database;
    t->server = server;
    t->owner = owner;
    t->name = name;
    t->nested = nested;
    information_schema(owner, name);
    *out = t;
    return 0;
}

int p_new_tabref_path(p_tabref **out, p_dotname *path)
{
    if (path == nullptr)
        return -1;
    // For a.b the first part is the owner and the second the table; for a alone, the single part
    // is the table and there is no owner.
    const p_dotname *last = path->next != nullptr ? path->next : path;
    // A table reference has at most two parts and no subscripts, so a.b.c or a[1] is reported and
    // refused.
    if ((path->next != nullptr && path->next->next != nullptr) || path->subscript != nullptr ||
        last->subscript != nullptr) {
        p_sem_error(path->pos, 14, nullptr, nullptr);
        return -1;
    }
    p_name *owner = path->next != nullptr ? path->name : nullptr;
    if (owner != nullptr) {
        if (owner->kind == 2)
            p_flags |= P_SF_NONANSI;
        else if (owner->text != nullptr)
            p_owner_fold(owner->text, owner->delimited & P_NAME_DELIM);
    }
    if (p_new_tabref(out, path->database, path->server, owner, last->name, nullptr) != 0)
        return -1;
    (*out)->pos = path->pos != nullptr ? path->pos : (*out)->pos;
    return 0;
}

int p_new_dotname(p_dotname **out, p_name *database, p_name *server, p_name *name,
                  p_subscript *subscript)
{
    p_dotname *d = p_placed<p_dotname>();
    if (d == nullptr)
        return -1;
    d->database = database;
    d->server = server;
    d->name = name;
    d->subscript = subscript;
    *out = d;
    return 0;
}

int p_new_coldef(p_coldef **out)
{
    p_coldef *c = p_record<p_coldef>();
    if (c == nullptr)
        return -1;
    *c = p_typeacc;
    // The accumulator is emptied once its contents are taken, so the next column's type starts
    // clean. A second call without new type clauses would get an empty definition.
    p_typeacc = p_coldef{};
    if ((c->pos = p_pos_new(nullptr)) == nullptr)
        return -1;
    // The position, quoted and next fields are set after the structure copy, which would otherwise
    // overwrite them with the accumulator's values.
    c->quoted = static_cast<int16_t>(p_last_quoted);
    c->next = nullptr;
    *out = c;
    return 0;
}

// ---- Predicates --------------------------------------------------------------------------

int p_expr_is_operand(int kind)
{
    // A kind that is not listed counts as no operand, so a new operand kind has to be added here.
    switch (kind) {
    case 4: case 36: case 40: case 44: case 86: case 89: case 113:
        return 1;
    default:
        return 0;
    }
}

int p_is_rowid(const char *text)
{
    return same(text, "rowid") ? 1 : 0;
}

int p_col_is_rowid(const p_colref *col)
{
    // Only kind 1 is a reference by column name; positions (2) and expressions (7) are never taken
    // for rowid, whatever their other fields hold.
    return col != nullptr && col->kind == 1 && col->column != nullptr &&
                   p_is_rowid(col->column->text)
               ? 1
               : 0;
}

int p_col_is_rowid_w(const p_colref *col)
{
    return p_col_is_rowid(col);
}

int p_is_shadow_col(const char *text)
{
    return same(text, "cdrserver") || same(text, "cdrtime") ? 1 : 0;
}

int p_col_is_shadow(const p_colref *col)
{
    return col != nullptr && col->kind == 1 && col->column != nullptr &&
                   p_is_shadow_col(col->column->text)
               ? 1
               : 0;
}

int p_find_seqref(const p_expr *list)
{
    // Returns 0 when a sequence reference is found and -1 when not, unlike the 1 and 0 of the
    // predicates above. Only the listed expressions themselves are examined; their operands are
    // not searched.
    for (const p_expr *e = list; e != nullptr; e = e->next) {
        if (e->kind != P_EX_PATH)
            continue;
        // Any part of the path may match, so seq.nextval is found at its second part.
        for (const p_dotname *d = e->path; d != nullptr; d = d->next)
            if (d->name != nullptr && (same(d->name->text, "currval") ||
                                       same(d->name->text, "nextval")))
                return 0;
    }
    return -1;
}

int p_negate_literal(p_operand *operand)
{
    if (operand == nullptr)
        return -1;
    // Changes the literal in place; kinds without a case, such as P_OP_FLOAT, return -1 and stay
    // unchanged.
    switch (operand->kind) {
    case P_OP_INT:
        // An integer is flipped, so a second call restores it. The other cases set the sign to
        // negative, and a second call leaves them negative.
        operand->value = -operand->value;
        return 0;
    case P_OP_DECIMAL: {
        auto *d = reinterpret_cast<dec_t *>(operand->value);
        if (d == nullptr)
            return -1;
        // dec_pos holds the sign of a dec_t, with 0 for negative; the digits and exponent stay as
        // they are.
        d->dec_pos = 0;
        return 0;
    }
    case P_OP_INTERVAL: {
        auto *lit = reinterpret_cast<p_dtlit *>(operand->value);
        if (lit == nullptr || lit->value == nullptr)
            return -1;
        // An interval is reached through two pointers, the p_dtlit and then its value, and keeps
        // its sign in the decimal inside it.
        static_cast<intrvl_t *>(lit->value)->in_dec.dec_pos = 0;
        return 0;
    }
    case P_OP_INT8: {
        auto *v = reinterpret_cast<vlm_int8_t *>(operand->value);
        if (v == nullptr)
            return -1;
        v->sign = -1;
        return 0;
    }
    default:
        return -1;
    }
}
