// TARNC_DUMP=tree: the records of a parsed statement list, one line each, indented two
// blanks per level: "tree " and the record's name, its kind with the kind's name, its fields
// and its position (@offset:line).  A statement whose body has no dumper yet shows only
// "body" on its line.
#include "embedded_nodes.h"
#include "parse_change.h"
#include "parse_tree.h"
#include "query_tree.h"
#include "session_nodes.h"
#include "tarnc.h"

#include <cstdio>
#include <string>

namespace {

// One row of the tables that name_of searches. The same number has a different meaning in each
// table: 17 is "like" among expressions, "int8" among operands and "index" among statements, so a
// kind must be looked up in the table for its own record.
struct kind_name {
    int kind;
    const char *name;
};

// A number with no row, such as 46, prints as "46(?)", so a gap costs the name but not the line.
const kind_name expr_kinds[] = {
    {1, "and"}, {2, "avg"}, {3, "between"}, {4, "column"}, {5, "count"}, {6, "date"},
    {7, "day"}, {8, "/"}, {9, "="}, {10, "exists"}, {11, "extend"}, {12, ">="}, {13, ">"},
    {14, "in"}, {15, "<="}, {16, "length"}, {17, "like"}, {18, "<"}, {19, "matches"},
    {20, "max"}, {21, "mdy"}, {22, "min"}, {23, "-"}, {24, "month"}, {25, "*"}, {26, "<>"},
    {27, "not"}, {28, "not-between"}, {29, "not-in"}, {30, "not-like"}, {31, "not-matches"},
    {32, "not-null"}, {33, "null"}, {34, "or"}, {35, "+"}, {36, "subquery"}, {37, "sum"},
    {38, "units"}, {39, "user function"}, {40, "value"}, {41, "weekday"}, {42, "year"},
    {43, "concatenation"}, {44, "routine call"}, {45, "procedure call"}, {47, "labeleq"},
    {48, "labelgt"}, {49, "labelge"}, {50, "labellt"}, {51, "labelle"}, {52, "labellub"},
    {53, "labelglb"}, {61, "trim"}, {68, "lb2st"}, {69, "st2lb"}, {70, "range"},
    {71, "median"}, {72, "variance"}, {73, "stdev"}, {74, "octet_length"},
    {75, "char_length"}, {79, "list"}, {80, "multiset"}, {81, "set"}, {82, "row"},
    {83, "cardinality"}, {84, "deref"}, {85, "ref"}, {86, "cast"}, {87, "condition"},
    {88, "path"}, {89, "typed parameter"}, {113, "case"}, {126, "substring"},
    {129, "multiset subquery"}, {130, "datetime text"}, {141, "host variables"},
};

const kind_name operand_kinds[] = {
    {0, "name"}, {2, "integer"}, {3, "float"}, {5, "decimal"}, {9, "null"},
    {13, "fetch position"}, {14, "interval"}, {17, "int8"}, {18, "descriptor"},
    {25, "current"}, {141, "host variable"},
};

// Every kind a statement alternative builds, named after its statement.
const kind_name stmt_kinds[] = {
    {0, "statement"}, {2, "audit"}, {10, "database"}, {11, "debug"}, {12, "delete"},
    {17, "index"}, {18, "insert"}, {20, "lock"}, {25, "privilege"}, {27, "rename"},
    {30, "role"}, {31, "schema"}, {32, "query"}, {33, "lock mode"}, {35, "statistics"},
    {36, "synonym"}, {37, "table"}, {38, "transaction"}, {41, "update"}, {43, "view"},
    {46, "assignment"}, {47, "begin end"}, {48, "exit"}, {51, "execute routine"},
    {52, "for"}, {53, "foreach"}, {54, "if"}, {55, "trace"}, {56, "routine"},
    {57, "raise exception"}, {58, "return"}, {60, "while"}, {63, "object mode"},
    {67, "system"}, {70, "debug file"}, {71, "optical cluster"}, {74, "mounting timeout"},
    {75, "optical volume"}, {76, "call"}, {77, "trigger"}, {87, "fragment"},
    {88, "dataskip"}, {93, "start violations"}, {94, "stop violations"},
    {95, "session"}, {98, "table high"}, {99, "extent size"}, {100, "domain"},
    {101, "row type"}, {102, "distinct type"}, {103, "cast"}, {104, "opaque type"},
    {105, "access method"}, {106, "operator class"}, {107, "constructor type"},
    {108, "prepare"}, {109, "declare"}, {110, "free"}, {111, "flush"}, {112, "describe"},
    {113, "open"}, {114, "close"}, {115, "execute"}, {116, "fetch"}, {117, "put"},
    {118, "allocate descriptor"}, {119, "allocate collection"}, {120, "allocate row"},
    {121, "deallocate descriptor"}, {122, "deallocate collection"}, {123, "deallocate row"},
    {124, "get descriptor"}, {125, "set descriptor"}, {126, "get diagnostics"},
    {127, "connection"}, {128, "whenever"}, {131, "execute immediate"},
    {132, "create from"}, {134, "host declaration"}, {135, "autofree"},
    {136, "deferred prepare"}, {138, "dormant"}, {139, "begin context"},
    {140, "end context"}, {142, "pload file"}, {145, "residency"}, {146, "aggregate"},
    {152, "alter opaque type"}, {153, "alter constructor type"}, {156, "sequence"},
    {157, "server guid"},
};

// Returns the name in the first row that has the kind. N is deduced from the array, so the tables
// need no end marker and their rows can stand in any order, but a kind must not appear twice, as
// the second row would never be reached.
template <size_t N> const char *name_of(const kind_name (&table)[N], int kind)
{
    for (const kind_name &k : table)
        if (k.kind == kind)
            return k.name;
    return "?";
}

std::string hex(long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

// Padding the empty string to depth * 2 gives the indent, so depth 3 means six blanks after "tree
// ". Headings and records without a position pass null and get no @ part.
void line(int depth, const std::string &text, const p_pos *pos)
{
    std::printf("tree %*s%s", depth * 2, "", text.c_str());
    if (pos != nullptr)
        std::printf(" @%d:%d", pos->offset, pos->line);
    std::printf("\n");
}

// Gives "-" for a missing name or a missing text, since a std::string cannot be built from a null
// pointer.
std::string text_of(const p_name *n)
{
    return n != nullptr && n->text != nullptr ? n->text : "-";
}

// Walks the chain, so several names under one field give several lines with the same label. For
// P_OP_HOSTVAR, text is not characters but the address of a p_hostref, so the kind must be tested
// before text_of reads it as a string.
void dump_names(int depth, const char *field, const p_name *n)
{
    for (; n != nullptr; n = n->next)
        if (n->kind == P_OP_HOSTVAR)   // a host variable standing for a name
            p_dump_hostref(depth, field, reinterpret_cast<const p_hostref *>(n->text));
        else
            line(depth, std::string(field) + " name kind=" + std::to_string(n->kind) +
                        " text=" + text_of(n) + (n->delimited != 0 ? " delimited" : "") +
                        (n->plain == 0 ? " unquoted" : ""),
             n->pos);
}

// A first of 2 and a last of 5 print as "subscript 2:5"; null, where there is no subscript, prints
// nothing.
void dump_subscript(int depth, const p_subscript *s)
{
    if (s != nullptr)
        line(depth, "subscript " + std::to_string(s->first) + ":" + std::to_string(s->last),
             nullptr);
}

} // namespace

// p_dump_colref and p_dump_expr call each other, so one has to be declared ahead of the other's
// definition.
void p_dump_expr(int depth, const p_expr *e);

void p_dump_path(int depth, const p_dotname *d)
{
    for (; d != nullptr; d = d->next) {
        line(depth, "dotname marks=" + hex(d->marks), d->pos);
        dump_names(depth + 1, "database", d->database);
        dump_names(depth + 1, "server", d->server);
        dump_names(depth + 1, "name", d->name);
        dump_subscript(depth + 1, d->subscript);
    }
}

void p_dump_operand(int depth, const p_operand *o)
{
    if (o == nullptr)
        return;
    std::string t = "operand kind=" + std::to_string(o->kind) + "(" +
                    name_of(operand_kinds, o->kind) + ") number=" + std::to_string(o->number);
    // For these two kinds value is a number. For P_OP_NAME and P_OP_HOSTVAR it is a pointer, which
    // is followed below instead of printed, as an address can change from run to run. Other kinds
    // show only their kind and number.
    if (o->kind == P_OP_INT || o->kind == P_OP_CURRENT)
        t += " value=" + std::to_string(o->value);
    line(depth, t, o->pos);
    if (o->kind == P_OP_NAME)
        dump_names(depth + 1, "value", reinterpret_cast<const p_name *>(o->value));
    else if (o->kind == P_OP_HOSTVAR)
        p_dump_hostref(depth + 1, "value", reinterpret_cast<const p_hostref *>(o->value));
}

void p_dump_colref(int depth, const p_colref *c)
{
    for (; c != nullptr; c = c->next) {
        std::string t = "colref kind=" + std::to_string(c->kind) +
                        " order=" + std::to_string(c->order) +
                        (c->quoted != 0 ? " quoted" : "");
        // In kind 7, number holds the address of an expression, so it is left off the line and the
        // expression is dumped as the last child.
        if (c->kind != 7)
            t += " number=" + std::to_string(c->number);
        line(depth, t, c->pos);
        dump_names(depth + 1, "database", c->database);
        dump_names(depth + 1, "server", c->server);
        dump_names(depth + 1, "owner", c->owner);
        dump_names(depth + 1, "table", c->table);
        dump_names(depth + 1, "column", c->column);
        dump_subscript(depth + 1, c->subscript);
        if (c->kind == 7)
            p_dump_expr(depth + 1, reinterpret_cast<const p_expr *>(c->number));
    }
}

// Siblings linked by next share a depth and operands go one level deeper. If a "+" at depth 0 has
// the operands a and b, its line is followed by the lines of a and then b, both at depth 1.
void p_dump_expr(int depth, const p_expr *e)
{
    for (; e != nullptr; e = e->next) {
        line(depth, "expr kind=" + std::to_string(e->kind) + "(" + name_of(expr_kinds, e->kind) +
                        ") value=" + std::to_string(e->value),
             e->pos);
        dump_names(depth + 1, "alias", e->alias);
        // operands is untyped, and the kind alone says what to cast it to. Kinds with a known
        // record are tested first; p_expr_is_operand then splits the rest into expression lists,
        // which recurse, and other records, which get only a marker line. A new branch for a
        // record type belongs before that test.
        if (e->kind == P_EX_VALUE)
            p_dump_operand(depth + 1, static_cast<const p_operand *>(e->operands));
        else if (e->kind == P_EX_COLUMN)
            p_dump_colref(depth + 1, static_cast<const p_colref *>(e->operands));
        else if (e->kind == 36)
            p_dump_query(depth + 1, static_cast<const p_query *>(e->operands));
        else if (e->kind == 44)
            p_dump_tabref(depth + 1, static_cast<const p_tabref *>(e->operands));
        else if (e->kind == 86)
            p_dump_cast(depth + 1, static_cast<const p_cast *>(e->operands));
        else if (e->kind == 113)
            p_dump_when(depth + 1, static_cast<const p_when *>(e->operands));
        else if (e->kind == P_OP_HOSTVAR)
            p_dump_hostref(depth + 1, "value", static_cast<const p_hostref *>(e->operands));
        else if (!p_expr_is_operand(e->kind))
            p_dump_expr(depth + 1, static_cast<const p_expr *>(e->operands));
        else if (e->operands != nullptr)
            line(depth + 1, "operand record", nullptr);
        // Printed for all kinds, after the operands and at their level.
        p_dump_path(depth + 1, e->path);
    }
}

// Follows next along the list and calls itself for nested and joined. nested gets a heading and
// lies two levels down, while joined has no heading and lies one level down, which tells them
// apart in the dump.
void p_dump_tabref(int depth, const p_tabref *t)
{
    for (; t != nullptr; t = t->next) {
        line(depth, "tabref kind=" + std::to_string(t->kind) + " options=" + hex(t->options) +
                        " join=" + std::to_string(t->join_position) + "/" +
                        std::to_string(t->join_count) + "/" + hex(t->join_marks),
             t->pos);
        dump_names(depth + 1, "database", t->database);
        dump_names(depth + 1, "server", t->server);
        dump_names(depth + 1, "owner", t->owner);
        dump_names(depth + 1, "name", t->name);
        dump_names(depth + 1, "alias", t->alias);
        p_dump_colref(depth + 1, t->columns);
        if (t->source != nullptr) {
            line(depth + 1, "source kind=" + std::to_string(t->source->kind), nullptr);
            p_dump_expr(depth + 2, t->source->expr);
        }
        if (t->nested != nullptr) {
            line(depth + 1, "nested", nullptr);
            p_dump_tabref(depth + 2, static_cast<const p_tabref *>(t->nested));
        }
        // on has no heading, so its expr lines stand at the level of the names, while those of
        // source lie one level deeper under theirs.
        p_dump_expr(depth + 1, t->on);
        if (t->joined != nullptr)
            p_dump_tabref(depth + 1, t->joined);
    }
}

// Prints the whole chain, so a caller that wants a single definition passes a copy with next
// cleared, as chd_items does. chd_items also adds default_value, which is not printed here.
void p_dump_coldef(int depth, const p_coldef *c)
{
    for (; c != nullptr; c = c->next) {
        line(depth, "coldef type=" + std::to_string(c->type) + " length=" +
                        std::to_string(c->length) + " scale=" + std::to_string(c->scale) +
                        " flags=" + hex(c->flags) + (c->quoted != 0 ? " quoted" : ""),
             c->pos);
        dump_names(depth + 1, "column", c->column);
        dump_names(depth + 1, "before", c->before);
        dump_names(depth + 1, "space", c->blob_space);
    }
}

// Takes a single clause and follows no chain. The five values are printed in hex whatever the kind
// is.
void p_dump_clause(int depth, const p_clause *c)
{
    if (c != nullptr)
        line(depth, "clause kind=" + std::to_string(c->kind) + " a=" + hex(c->a) +
                        " b=" + hex(c->b) + " c=" + hex(c->c) + " d=" + hex(c->d) +
                        " e=" + hex(c->e),
             c->pos);
}

void p_dump_stmts(int depth, const p_stmt *list)
{
    for (const p_stmt *s = list; s != nullptr; s = s->next) {
        line(depth, "stmt kind=" + std::to_string(s->kind) + "(" + name_of(stmt_kinds, s->kind) +
                        ") flags=" + hex(s->flags) + (s->body != nullptr ? " body" : ""),
             s->pos);
        // Kind 32 goes straight to the query block dumper. For the rest the dumpers are asked in
        // turn: && stops at the first that returns non-zero, so p_dump_change runs only when both
        // calls returned 0. It hands the kinds it has no case for to p_dump_schema.
        if (s->kind == 32)
            p_dump_query_block(depth + 1, static_cast<const p_query_block *>(s->body));
        else if (p_dump_embedded(depth + 1, s) == 0 && p_dump_session(depth + 1, s) == 0)
            p_dump_change(depth + 1, s);
    }
}

// Starts at depth 0, so the stmt lines of the outer list have no indent; p_dump_stmts takes a
// depth for lists that lie deeper.
void p_dump_tree(const p_stmt *list)
{
    p_dump_stmts(0, list);
}
