// The lists a statement over a collection or row host variable hands its call, and the
// type-description tables of typed collection and row variables: the literal table (every
// constant and host-variable value of the statement, in order, with the separator and
// constructor marks between them), the name list (the column names it refers to) and the
// description rows of a declaration's type tree, written inline or saved under a name.
#ifndef TARNC_CODEGEN_COLLTABS_H
#define TARNC_CODEGEN_COLLTABS_H

#include <cstdint>

struct p_sym;

// Literal codes other than SQL types.
constexpr int P_LIT_END = -1;        // end of a collection or ROW constructor
constexpr int P_LIT_NULL = -2;
constexpr int P_LIT_MARKER = -3;     // a parameter marker
constexpr int P_LIT_FIELD_SEP = -4;  // between ROW fields, between SET clauses
constexpr int P_LIT_ITEM_SEP = -5;   // between elements, between values

// One entry: a host variable (sym with its C type code and size), or a constant (text with
// the C type code of its kind, its length or qualifier), or a mark (-1 to -5, 19 to 22).
// 0, or -1 after a diagnostic (-33201 for a fixchar variable at another pointer level).
int p_lit_add(const p_sym *sym, const char *text, int type, int32_t length, int index);
int p_lit_count();
void p_lit_free();
// The static table (vlm_littab[]), its run-time address assignments, and under -thread the
// allocated table with one bind call per row.
void p_gen_littab_open();
void p_gen_littab_addrs();
void p_gen_littab(int count);

// A column name of the statement, folded to lower case unless keep_case.
void p_nmlist_add(const char *name, int keep_case);
int p_nmlist_count();
// The list as vlm_nmlist[]: 0, or -1 after -33051 for a name with a point.
int p_gen_nmlist();
void p_nmlist_free();

// One type-description row: 0, or -1 after -33025 for a text over 128 characters (the row
// stays with the fields set so far).
int p_typerow_add(int seqno, int level, int parent, const char *field, int field_no, int type,
                  int32_t length, const char *xname, const char *xowner, int keep_case);
int p_typerow_count();

#endif
