// The records of SELECT and of the expressions inside it: query blocks, UNION chains, the
// query itself, optimizer directives, CASE entries and casts; their constructors; the
// parse-context variables of the query being parsed; and their TARNC_DUMP=tree lines.
// Conventions of parse_tree.h: zero-filled records from the current pool, constructors that
// take the place for the result first and return 0 or -1.
#ifndef TARNC_QUERY_TREE_H
#define TARNC_QUERY_TREE_H

#include "parse_tree.h"

#include <cstdint>

// The optimizer-directive record shares its name with pass one's directive routine
// (tarnc.h), so it is named as a struct wherever both are seen.

// Options of a query block (or-ed together).
constexpr int32_t P_QB_FOR_UPDATE = 1;
constexpr int32_t P_QB_NO_LOG = 2;         // INTO TEMP ... WITH NO LOG
constexpr int32_t P_QB_WITH_HOLD = 32;     // a routine-language FOREACH ... WITH HOLD
constexpr int32_t P_QB_READ_ONLY = 512;

struct p_directive {
    p_pos *pos;
    int32_t cls;          // 1 error, 2 access method, 4 join order, 8 join method, 16 goal,
                          // 32 explain and execution, 128 predicate order, 256 subquery
                          // flattening, 512 site
    int16_t code;         // the directive (1 error, 1 INDEX ... 21 EXPLAIN_ALL)
    int16_t marks;        // 1 for an error directive
    p_tabref *table;      // the table, or the table list
    p_tabref *indexes;    // the index list
    struct p_directive *next;
};

struct p_query {
    p_pos *pos;
    int32_t distinct;     // 0, 1 ALL, 64 DISTINCT or UNIQUE, | 0x80000000 for ITEM
    p_expr *select;
    p_expr *into;
    p_tabref *from;       // join chains
    p_expr *where;
    p_colref *group;
    p_expr *having;
    struct p_directive *directives;
    int32_t first;        // FIRST n, 0 when absent
};

// One element of a UNION chain.
struct p_union {
    p_pos *pos;
    int16_t form;         // 3 a single query, 1 UNION, 2 UNION ALL
    void *left;           // a p_query, or a p_union chain
    p_union *right;       // the next p_union, or null
};

struct p_query_block {
    p_pos *pos;
    int32_t options;      // P_QB_ bits
    p_union *unions;
    p_colref *order;
    p_colref *update_cols;   // FOR UPDATE OF
    p_tabref *into_temp;
    void *with_update;       // the WITH UPDATE clause
};

// An entry of a CASE or DECODE.
struct p_when {
    p_pos *pos;
    p_expr *cond;         // condition or compared value; null for ELSE
    p_expr *result;
    p_when *next;
};

struct p_cast {
    p_pos *pos;
    p_expr *expr;
    p_coldef *type;
};

int p_new_directive(struct p_directive **out, int cls, int code, p_tabref *table = nullptr,
                    p_tabref *indexes = nullptr);
int p_new_query(p_query **out, int32_t distinct, p_expr *select, p_expr *into, p_tabref *from,
                p_expr *where, p_colref *group, p_expr *having, struct p_directive *directives,
                int32_t first);
int p_new_union(p_union **out, void *left, int form, p_union *right);
int p_new_query_block(p_query_block **out, int32_t options, p_union *unions, p_colref *order);
int p_new_when(p_when **out, p_expr *cond, p_expr *result);
// The cast of expr to the type accumulated in p_typeacc (which is cleared).
int p_new_cast(p_cast **out, p_expr *expr);
int p_directive_append(struct p_directive *head, struct p_directive *rec);
int p_when_append(p_when *head, p_when *rec);

// ---- Parse-context variables of the query being parsed --------------------------------------

// FOR UPDATE, READ ONLY and INTO TEMP options of the current query block; reset when a new
// query of a UNION chain begins.
extern int32_t p_query_opts;
// A DISTINCT or UNIQUE has been read in the current SELECT.
extern int16_t p_distinct_seen;

// ---- TARNC_DUMP=tree ---------------------------------------------------------------------------

void p_dump_query_block(int depth, const p_query_block *b);
void p_dump_query(int depth, const p_query *q);
void p_dump_when(int depth, const p_when *w);
void p_dump_cast(int depth, const p_cast *c);

#endif
