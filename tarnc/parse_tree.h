// The statement tree the grammar builds and the checker walks: the records every statement
// family shares, their constructors, lists and predicates; the parse-context variables of the
// statement being parsed; and the end of a statement list (p_stmt_done) with its check
// context, check-scope stack and semantic-error reports.  Every record comes zero-filled from
// the current pool level and lives until pass two releases it after the statement.
//
// Constructors take the place for the result first; they return 0, or -1 when a record
// cannot be allocated (the action then fails the parse); they report nothing themselves.
#ifndef TARNC_PARSE_TREE_H
#define TARNC_PARSE_TREE_H

#include "sql_lexer.h"

#include <cstdint>
#include <cstdio>

struct p_name;
struct p_dotname;
struct p_colref;
struct p_list;

// ---- Statement flags (p_flags, p_stmt.flags) ----------------------------------------------
constexpr int32_t P_SF_NONANSI = 0x4;       // syntax outside ANSI SQL
constexpr int32_t P_SF_NONXOPEN = 0x100;    // a construct outside X/Open
constexpr int32_t P_SF_OUTER = 0x4000;      // an OUTER table at this query level
constexpr int32_t P_SF_ANSIJOIN = 0x8000;   // an ANSI join at this query level

// ---- Records ------------------------------------------------------------------------------

struct p_stmt {
    p_pos *pos;
    int32_t flags;
    int16_t kind;
    void *body;
    p_list *ranges;      // directive-text spans of a statement inside a trigger action
    p_stmt *next;
};

struct p_expr {
    p_pos *pos;
    int16_t kind;
    int32_t value;
    p_name *alias;
    void *operands;      // p_expr list; for the operand kinds the one operand record
    p_dotname *path;     // kind 88
    p_expr *next;
};

// Expression kinds the records themselves depend on.
constexpr int16_t P_EX_COLUMN = 4;
constexpr int16_t P_EX_VALUE = 40;
constexpr int16_t P_EX_PATH = 88;

struct p_operand {
    p_pos *pos;
    int16_t kind;
    int32_t number;
    intptr_t value;
};

// Operand kinds.
constexpr int16_t P_OP_NAME = 0;
constexpr int16_t P_OP_INT = 2;
constexpr int16_t P_OP_FLOAT = 3;
constexpr int16_t P_OP_DECIMAL = 5;
constexpr int16_t P_OP_NULL = 9;
constexpr int16_t P_OP_FETCHPOS = 13;
constexpr int16_t P_OP_INTERVAL = 14;
constexpr int16_t P_OP_INT8 = 17;
constexpr int16_t P_OP_DESCRIPTOR = 18;
constexpr int16_t P_OP_CURRENT = 25;
constexpr int16_t P_OP_HOSTVAR = 141;

// A DATETIME or INTERVAL literal converted at parse time (the value: a dtime_t or
// intrvl_t, 22 bytes in their stored form).
struct p_dtlit {
    int16_t qualifier;
    void *value;
};

struct p_name {
    p_pos *pos;
    int16_t plain;       // 0 when a delimited identifier lost its double quotes
    int16_t delimited;   // P_NAME_DELIM: from a DELIMIDENT token, its case kept
    int16_t kind;        // 1 identifier, 2 string or text piece, 9 a declarator's '*'
    char *text;
    p_name *next;
};
constexpr int16_t P_NAME_DELIM = 1;

// The generic clause: a kind and five words whose meaning depends on the kind.
struct p_clause {
    p_pos *pos;
    int16_t kind;
    intptr_t a, b, c, d, e;
};

struct p_subscript {
    int32_t first;
    int32_t last;        // 0 when only one position is given
};

struct p_colref {
    p_pos *pos;
    int16_t kind;        // 1 named, 2 by number, 3 all columns, 6 derived list, 7 by expression
    intptr_t number;     // the column number, or for kind 7 the ordering expression
    int16_t quoted;
    p_name *column;
    p_name *server;
    p_name *database;
    p_name *owner;
    p_name *table;
    p_subscript *subscript;
    int16_t order;       // 1 ASC, 13 DESC, 0 none
    p_colref *next;
};

struct p_tabsource {
    int16_t kind;        // 1 a collection expression, 4 a routine call
    p_expr *expr;
};

struct p_tabref {
    p_pos *pos;
    p_name *alias;
    int16_t kind;        // 1 named table, 3 TABLE(collection), 4 TABLE(routine call)
    int16_t options;     // 1 ONLY(table)
    p_name *server;
    p_name *database;
    p_name *owner;
    p_name *name;
    p_colref *columns;
    void *nested;
    p_tabsource *source;
    p_expr *on;
    int16_t join_position;
    int16_t join_count;
    int16_t join_marks;
    p_tabref *joined;
    p_tabref *next;
};

struct p_coldef {
    p_pos *pos;
    int16_t type;        // SQL type code, -1 for a named type
    int16_t quoted;
    int32_t flags;
    int32_t scale;
    int32_t length;
    void *default_value;
    p_name *blob_space;
    p_name *column;
    p_name *before;
    intptr_t start;      // SERIAL8 start value: the operand, or 0
    void *type_name;
    void *element;
    p_coldef *next;
};

struct p_dotname {
    int16_t marks;       // 16: the database prefix was "into" where an INTO list was expected
    p_pos *pos;
    p_name *database;
    p_name *server;
    p_name *name;
    p_subscript *subscript;
    p_dotname *next;
};

// ---- Lists ----------------------------------------------------------------------------------

// Links rec (itself a list, or null) after the last record of the list at head; an empty
// head does nothing: the actions store the head themselves.
template <typename T> int p_chain_append(T *head, T *rec)
{
    if (head == nullptr)
        return 0;
    while (head->next != nullptr)
        head = head->next;
    head->next = rec;
    return 0;
}

// Records along the next links; 0 for none.
template <typename T> int p_chain_count(const T *list)
{
    int n = 0;
    for (; list != nullptr; list = list->next)
        ++n;
    return n;
}

int p_stmt_append(p_stmt *head, p_stmt *rec);
int p_expr_append(p_expr *head, p_expr *rec);
int p_name_append(p_name *head, p_name *rec);
int p_colref_append(p_colref *head, p_colref *rec);
int p_tabref_append(p_tabref *head, p_tabref *rec);
int p_coldef_append(p_coldef *head, p_coldef *rec);
int p_dotname_append(p_dotname *head, p_dotname *rec);
int p_expr_count(const p_expr *list);
int p_colref_count(const p_colref *list);
int p_type_count(const p_coldef *list);

// ---- Constructors ---------------------------------------------------------------------------

int p_new_stmt(p_stmt **out, int32_t flags, void *body, int kind);
// value and kind, then up to four operands (each may be a list; a null one ends them).
int p_new_expr(p_expr **out, int32_t value, int kind, p_expr *op1 = nullptr,
               p_expr *op2 = nullptr, p_expr *op3 = nullptr, p_expr *op4 = nullptr);
// An expression of one of the operand kinds, carrying the operand record.
int p_new_operand_expr(p_expr **out, int kind, void *operand);
// A dotted-name expression (kind 88) at the path's position.
int p_new_path_expr(p_expr **out, p_dotname *path);

int p_new_name(p_name **out, int kind, char *text);
// A name record of name's kind and text at name's position.
int p_new_name_at(p_name **out, const p_name *name);
// Folds the name to lower case in place unless it came from a delimited identifier.
void p_name_fold(p_name *name);
// Two linked identifiers (old TO new).
int p_new_name_pair(p_name **out, char *old_text, char *new_text);

// Operands: a name or string (kind 0), an integer, FLOAT, DECIMAL and INT8 literal (the
// lexer's token value), one of a kind alone (NULL), and one of kind, number and value.
int p_new_name_expr(p_operand **out, p_name *name);
int p_new_int_operand(p_operand **out, int32_t value);
int p_new_float_operand(p_operand **out, intptr_t value);
int p_new_decimal_operand(p_operand **out, intptr_t value);
int p_new_int8_operand(p_operand **out, intptr_t value);
int p_new_kind_operand(p_operand **out, int kind);
int p_new_operand(p_operand **out, int kind, int32_t number, intptr_t value);
int p_new_operand_vk(p_operand **out, intptr_t value, int kind);
int p_new_dtlit(p_dtlit **out, int qualifier, void *value);

int p_new_clause(p_clause **out, int kind, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0,
                 intptr_t d = 0, intptr_t e = 0);
int p_new_subscript(p_subscript **out, int32_t first, int32_t last);

// Builds a column reference by the construction rules: -201 is reported (and -1 returned)
// for an ordering by a literal that is not an integer, or by a bare name not marked as a
// plain column (plain_column).
int p_new_colref(p_colref **out, p_name *database, p_name *server, p_name *owner,
                 p_name *table, p_name *column, int number, int order, p_expr *expr,
                 int plain_column = 0);
int p_colref_copy(p_colref **out, const p_colref *from);
int p_new_tabref(p_tabref **out, p_name *database, p_name *server, p_name *owner,
                 p_name *name, void *nested);
// From a path of one or two elements (owner.name); a longer path or a subscript is
// semantic error 14 (reported).
int p_new_tabref_path(p_tabref **out, p_dotname *path);
int p_new_dotname(p_dotname **out, p_name *database, p_name *server, p_name *name,
                  p_subscript *subscript);
// A column or type definition made from the type accumulator, which is cleared.
int p_new_coldef(p_coldef **out);

// ---- Predicates -------------------------------------------------------------------------------

int p_expr_is_operand(int kind);
int p_is_rowid(const char *text);
int p_col_is_rowid(const p_colref *col);
int p_col_is_rowid_w(const p_colref *col);
int p_is_shadow_col(const char *text);
int p_col_is_shadow(const p_colref *col);
// 0 when a VALUES list refers to a sequence (currval or nextval in a dotted name), else -1.
int p_find_seqref(const p_expr *list);
// Negates an integer, DECIMAL, INTERVAL or INT8 literal in place; -1 for any other operand.
int p_negate_literal(p_operand *operand);

// ---- Parse-context variables of the statement being parsed -----------------------------------

extern int32_t p_flags;
extern int32_t p_query_depth;
extern int32_t p_in_schema;
// Nonzero while a REVOKE is read (its RESTRICT or CASCADE then sets statement flag 2).
extern int32_t p_revoke_mark;
extern p_name *p_qual_db;
extern p_name *p_qual_server;
extern int16_t p_name_delimited;
extern int32_t p_last_quoted;
extern p_coldef p_typeacc;
extern p_stmt *p_last_stmts;
extern int16_t p_plain_stmt;
extern int p_can_gen;

// The start-of-statement reset (stmt_init): flags, depths, marks and the type accumulator.
void p_stmt_init();
// A statement alternative's p_stmt: p_stmtflags or-ed into p_flags with the bits given,
// then the record with p_flags (bare: neither); 0 or -1.
int p_stmt_make(intptr_t *out, void *body, int kind, int32_t bits);
int p_stmt_make_bare(intptr_t *out, void *body, int kind);

// ---- End of a statement list, check context, semantic errors -----------------------------------

struct p_stack;

struct p_splvar {
    int16_t flags;       // 0x2 the loop variable of a FOR being checked
    int16_t number;
    p_name *name;
    void *definition;
    p_splvar *next;
};

struct p_name_entry {
    char *text;
    int16_t flags;
    p_name_entry *next;
};

struct p_chkctx {
    int32_t flags;
    int32_t var_count;
    p_stack *scopes;
    int32_t loops14;
    int32_t loops15;
    char *listing_path;
    FILE *listing;
    p_splvar *vars;
    int16_t next_var;
    int32_t markers;     // parameter markers met
};

struct p_scope_entry {
    int32_t kind;
    p_name *name;
    void *data;
};
constexpr int P_SCOPE_BARRIER = 9;   // a routine's boundary
constexpr int P_SCOPE_FOR = 14;
constexpr int P_SCOPE_WHILE = 15;

int p_stmt_done(p_stmt *list);
int p_scope_new(p_chkctx *ctx);
int p_scope_push(p_name *name, int kind, void *data, p_chkctx *ctx);
int p_scope_find(const p_name *name, int kind, int go_on, void **data, p_chkctx *ctx);
int p_scope_count(int kind, int32_t *count14, int32_t *count15, p_chkctx *ctx);
int p_scope_pop(int kind, p_chkctx *ctx);

// No position at all: the position argument.
inline p_pos *const P_NOPOS = reinterpret_cast<p_pos *>(static_cast<intptr_t>(-1));
// Reports checker index at the position (null: nothing reported, P_NOPOS: offset 0): -1 for
// an error, 0 for a listing entry (139 to 142) written or not wanted.
int p_sem_error(const p_pos *pos, int index, const char *text, p_chkctx *ctx);
// Reports checker index at the current token while the statement is read on: reporting moves
// the scanner to the token, so it is put back where it was.
void p_sem_error_read_on(int index);
// The listing texts as if never loaded (the next listing entry loads them again).
void p_listing_texts_forget();
// The SQL error code of a checker index (-392 outside 1 to 138).
int p_sem_code(int index);
int p_nop_check(...);
int p_chkctx_setpath(char *path, p_chkctx *ctx);
int p_chkctx_closelist(p_chkctx *ctx);
int p_new_splvar(p_splvar **out, p_name *name, void *definition, p_chkctx *ctx);
int p_splvar_append(p_splvar *head, p_splvar *rec);
int p_new_name_entry(p_name_entry **out, char *text, int flags);
// The raw text of a DATETIME or INTERVAL literal up to its ')', which is consumed; a pool
// copy, or null without memory.
char *p_read_paren_text();

// ---- The parse driver's services the grammar calls ------------------------------------------

// At a syntax error ("Syntax error") or a full stack ("Parser stack overflow"); 0.
int p_syntax_error(const char *message);

// ---- The statement checks (checks/) -------------------------------------------------------------

int p_check_stmts(p_stmt *list, p_chkctx *ctx);
void p_gen_cmdtxt(const char *text);
void p_gen_stmt_call();

// The check-scope stacks of the checker (checks/chk_frame.cpp): entries of one size in cells
// taken ten at a time from the pool and recycled through a free list; searched from the top
// by a match function (0 found, -1 stop, other values go on).  A popped entry stays readable
// until the next push reuses its cell.
p_stack *p_stack_new(int entry_size);
void *p_stack_push(p_stack *stack);
void *p_stack_pop(p_stack *stack);
void *p_stack_search(p_stack *stack, const void *key,
                     int (*match)(const void *key, void *entry, void *arg, p_chkctx *ctx),
                     void *arg, p_chkctx *ctx);

// TARNC_DUMP=tree: every record of a statement list, and the shared records at a depth
// (for the dumpers of the statement families' bodies).
void p_dump_tree(const p_stmt *list);
void p_dump_stmts(int depth, const p_stmt *list);
void p_dump_expr(int depth, const p_expr *e);
void p_dump_operand(int depth, const p_operand *o);
void p_dump_colref(int depth, const p_colref *c);
void p_dump_tabref(int depth, const p_tabref *t);
void p_dump_coldef(int depth, const p_coldef *c);
void p_dump_path(int depth, const p_dotname *d);
void p_dump_clause(int depth, const p_clause *c);

#endif
