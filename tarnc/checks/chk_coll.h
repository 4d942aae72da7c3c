// Statements on collection and row host variables: ALLOCATE and DEALLOCATE COLLECTION and
// ROW, the collection-derived tables over a host variable (client collections) in SELECT,
// INSERT, UPDATE and DELETE, the literal-table and name-list entries of those statements,
// and the type-description rows of a typed collection or row declaration.
#ifndef TARNC_CHECKS_CHK_COLL_H
#define TARNC_CHECKS_CHK_COLL_H

#include "parse_tree.h"

#include <cstdint>

struct p_query;
struct p_query_block;
struct p_insert;
struct p_update;
struct p_delete;
struct p_hostref;

// ALLOCATE / DEALLOCATE COLLECTION and ROW (the operand clause): 0 accepted, 1 after a
// diagnostic (-33040 undeclared, -33006 of another type or not a variable).
int p_chk_alloc_collection(void *body, p_chkctx *ctx);
int p_chk_alloc_row(void *body, p_chkctx *ctx);
int p_chk_dealloc_collection(void *body, p_chkctx *ctx);
int p_chk_dealloc_row(void *body, p_chkctx *ctx);
// Their generation handlers (slots 1, 5, 11, 13), and those of UPDATE and DELETE (51, 52),
// which record the WHERE CURRENT OF cursor before the generic call.
int p_cg_alloc_collection(void *body, void *, void *, int32_t);
int p_cg_alloc_row(void *body, void *, void *, int32_t);
int p_cg_dealloc_collection(void *body, void *, void *, int32_t);
int p_cg_dealloc_row(void *body, void *, void *, int32_t);
int p_cg_update(void *body, void *, void *, int32_t);
int p_cg_delete(void *body, void *, void *, int32_t);

// A collection-derived table: TABLE(:v) tested and bound (the statement becomes a client
// collection statement), TABLE(?) marked.  0, or 1 after a diagnostic.
int p_chk_coll_target(p_tabref *t);
// 1: the FROM list is one collection-derived table over a host variable; 2: several entries
// include one; 0 otherwise.
int p_coll_form(const p_query *q);
// The client-collection rules of a query block by its form, before its expressions are
// walked.  0, or -1 after a diagnostic.
int p_chk_coll_query(p_query *q, p_chkctx *ctx);
// The generation steps' collection parts.  0, or -1 after a diagnostic.
int p_chk_coll_select_gen(p_query_block *b, p_chkctx *ctx);
int p_chk_coll_insert_gen(p_insert *ins);
int p_chk_coll_update_gen(p_update *u);
int p_chk_coll_delete_gen(p_delete *d);
// What a refused statement left for its call: its literal and name lists, its collection
// flag and insert position.
void p_coll_stmt_discard();
// The name-list entries of a projection: 0, or 1 after a diagnostic.
int p_chk_proj_names(p_expr *list);

// Literal-table entries of a value (the index counts the entries): 0, or 1 after a
// diagnostic (-33051 "illegal value", -33040).
int p_lit_value(p_expr *value, int *index);
int p_lit_list(p_expr *list, int *index, int separator);
int p_lit_hostvar(p_hostref *ref, int *index);
// One name-list entry of a column or table name (case kept when it was quoted).
void p_lit_tabname(const p_name *name);

// The description rows of a type tree, depth first: 0, or -1 for a type without a size.
int p_typerow_tree(const p_coldef *node, int *counter, int depth, int parent, int in_row);
// The size word of a description row of an SQL type, -1 for a type it does not size.
int32_t p_typerow_size(int type, int32_t second, int32_t first);

#endif
