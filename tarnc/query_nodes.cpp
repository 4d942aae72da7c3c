// The records of SELECT and of its expressions: constructors, lists, the query's
// parse-context variables, and their TARNC_DUMP=tree lines.
#include "query_tree.h"
#include "tarnc.h"

#include <cstdio>
#include <string>

// Builds the parse records of a SELECT and prints them as an indented tree. Each constructor takes
// a fresh record, fills in the fields it was given and stores the result through its first
// argument only once nothing more can fail, so after a -1 the caller's pointer is unchanged. The
// dump routines follow the same links downwards, from query block to union chain to query to
// clauses, adding one to the depth at each step. The two variables here are parse state that
// neither half reads: callers pass options and distinct as arguments.
int32_t p_query_opts = 0;
int16_t p_distinct_seen = 0;

int p_new_directive(struct p_directive **out, int cls, int code, p_tabref *table, p_tabref *indexes)
{
    struct p_directive *d = p_placed<struct p_directive>();
    if (d == nullptr)
        return -1;
    // The marks field has no parameter and keeps the value of the new record, so a caller that
    // needs it set must do so afterwards.
    d->cls = cls;
    d->code = static_cast<int16_t>(code);
    d->table = table;
    d->indexes = indexes;
    *out = d;
    return 0;
}

int p_new_query(p_query **out, int32_t distinct, p_expr *select, p_expr *into, p_tabref *from,
                p_expr *where, p_colref *group, p_expr *having, struct p_directive *directives,
                int32_t first)
{
    p_query *q = p_placed<p_query>();
    if (q == nullptr)
        return -1;
    q->distinct = distinct;
    q->select = select;
    q->into = into;
    q->from = from;
    q->where = where;
    q->group = group;
    q->having = having;
    q->directives = directives;
    q->first = first;
    *out = q;
    return 0;
}

int p_new_union(p_union **out, void *left, int form, p_union *right)
{
    p_union *u = p_placed<p_union>();
    if (u == nullptr)
        return -1;
    // The form is the only tag for the untyped left pointer and is not checked here: 3 must come
    // with a p_query, any other value with a p_union.
    u->form = static_cast<int16_t>(form);
    u->left = left;
    u->right = right;
    *out = u;
    return 0;
}

int p_new_query_block(p_query_block **out, int32_t options, p_union *unions, p_colref *order)
{
    p_query_block *b = p_placed<p_query_block>();
    if (b == nullptr)
        return -1;
    // The update_cols, into_temp and with_update fields are not arguments; they stay zero until
    // the caller fills them in.
    b->options = options;
    b->unions = unions;
    b->order = order;
    *out = b;
    return 0;
}

int p_new_when(p_when **out, p_expr *cond, p_expr *result)
{
    p_when *w = p_placed<p_when>();
    if (w == nullptr)
        return -1;
    w->cond = cond;
    w->result = result;
    *out = w;
    return 0;
}

int p_new_cast(p_cast **out, p_expr *expr)
{
    p_cast *c = p_placed<p_cast>();
    if (c == nullptr)
        return -1;
    c->expr = expr;
    // Done after the record is obtained, so that a failure there leaves the accumulated type
    // unconsumed.
    if (p_new_coldef(&c->type) != 0)
        return -1;
    *out = c;
    return 0;
}

int p_directive_append(struct p_directive *head, struct p_directive *rec) { return p_chain_append(head, rec); }
int p_when_append(p_when *head, p_when *rec) { return p_chain_append(head, rec); }

// ---- TARNC_DUMP=tree ---------------------------------------------------------------------------

namespace {

void qn_line(int depth, const std::string &text, const p_pos *pos)
{
    // The empty string padded to a width of depth * 2 makes the indent: depth 3 gives six spaces
    // after "tree ".
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

std::string qn_hex(long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

void qn_dump_directives(int depth, const struct p_directive *d)
{
    for (; d != nullptr; d = d->next) {
        qn_line(depth, "directive class=" + std::to_string(d->cls) + " code=" +
                           std::to_string(d->code) + " marks=" + std::to_string(d->marks),
                d->pos);
        p_dump_tabref(depth + 1, d->table);
        p_dump_tabref(depth + 1, d->indexes);
    }
}

void qn_dump_union(int depth, const p_union *u)
{
    // Right links are siblings at the same depth, left links go one deeper. An element of form 1
    // over one of form 3 prints at depths 0 and 1, and its query at depth 2.
    for (; u != nullptr; u = u->right) {
        qn_line(depth, "union form=" + std::to_string(u->form), u->pos);
        if (u->form == 3)
            p_dump_query(depth + 1, static_cast<const p_query *>(u->left));
        else
            qn_dump_union(depth + 1, static_cast<const p_union *>(u->left));
    }
}

} // namespace

void p_dump_query(int depth, const p_query *q)
{
    if (q == nullptr)
        return;
    // The unsigned cast prevents sign extension where long is 64 bits: DISTINCT with ITEM prints
    // as 0x80000040, not 0xffffffff80000040.
    qn_line(depth, "query distinct=" + qn_hex(static_cast<uint32_t>(q->distinct)) +
                       " first=" + std::to_string(q->first),
            q->pos);
    qn_dump_directives(depth + 1, q->directives);
    p_dump_expr(depth + 1, q->select);
    p_dump_expr(depth + 1, q->into);
    p_dump_tabref(depth + 1, q->from);
    p_dump_expr(depth + 1, q->where);
    p_dump_colref(depth + 1, q->group);
    p_dump_expr(depth + 1, q->having);
}

void p_dump_query_block(int depth, const p_query_block *b)
{
    if (b == nullptr)
        return;
    qn_line(depth, "query_block options=" + qn_hex(b->options), b->pos);
    qn_dump_union(depth + 1, b->unions);
    p_dump_colref(depth + 1, b->order);
    p_dump_colref(depth + 1, b->update_cols);
    p_dump_tabref(depth + 1, b->into_temp);
}

void p_dump_when(int depth, const p_when *w)
{
    for (; w != nullptr; w = w->next) {
        // A null condition is what marks the ELSE entry.
        qn_line(depth, w->cond != nullptr ? "when" : "when else", w->pos);
        p_dump_expr(depth + 1, w->cond);
        p_dump_expr(depth + 1, w->result);
    }
}

void p_dump_cast(int depth, const p_cast *c)
{
    if (c == nullptr)
        return;
    qn_line(depth, "cast", c->pos);
    p_dump_expr(depth + 1, c->expr);
    p_dump_coldef(depth + 1, c->type);
}
