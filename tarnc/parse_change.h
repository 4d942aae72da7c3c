// The records of the data-changing statements (INSERT, UPDATE, DELETE) and of the table
// definitions (CREATE, ALTER, DROP, RECOVER and TRUNCATE TABLE, ALTER FRAGMENT and the
// clauses other statements borrow from them), their constructors, and the accumulators the
// table-definition rules fill while a statement is read.  Like every parse record they come
// zero-filled from the current pool level; constructors return 0, or -1 when a record cannot
// be allocated, and report nothing themselves unless they say so.
#ifndef TARNC_PARSE_CHANGE_H
#define TARNC_PARSE_CHANGE_H

#include "parse_tree.h"

#include <cstdint>

// ---- INSERT, UPDATE, DELETE -----------------------------------------------------------------

// Forms of INSERT.
constexpr int16_t P_INS_VALUES = 42;    // VALUES, or no source at all
constexpr int16_t P_INS_SELECT = 32;
constexpr int16_t P_INS_EXECUTE = 56;   // EXECUTE PROCEDURE or FUNCTION
// Forms of UPDATE and DELETE.
constexpr int16_t P_CHG_SEARCHED = 45;
constexpr int16_t P_CHG_CURRENT = 8;    // WHERE CURRENT OF a cursor

struct p_insert {
    p_pos *pos;
    int16_t form;
    p_tabref *table;
    p_colref *columns;
    p_expr *at;
    void *source;        // the VALUES list, the query block or the routine call
};

struct p_set_elem {
    p_pos *pos;
    void *target;        // a column reference, or a column list
    void *source;        // an expression, or an expression list
    p_set_elem *next;
};

struct p_update {
    p_pos *pos;
    int16_t form;
    p_tabref *table;     // with the derived column list
    p_set_elem *set;
    void *where;         // the condition, or the cursor's name
    void *directives;
};

struct p_delete {
    p_pos *pos;
    int16_t form;
    p_tabref *table;
    void *where;         // the condition, or the cursor's name
    void *directives;
};

int p_new_insert(p_insert **out, int form, p_tabref *table, p_colref *columns, p_expr *at,
                 void *source);
int p_new_set_elem(p_set_elem **out, void *target, void *source);
int p_new_update(p_update **out, int form, p_tabref *table, p_set_elem *set, void *where,
                 void *directives);
int p_new_delete(p_delete **out, int form, p_tabref *table, void *where, void *directives);
int p_set_elem_append(p_set_elem *head, p_set_elem *rec);

// The target of INSERT written TABLE(name, name, ...): with more than one name the names
// become the column list (*columns, each name keeping its position) and the target the
// table named "table", with the first name's kind and position.  A column list written as
// well (*columns not null) is semantic error 14, reported at the table: -1.  Any other
// target is left alone.  0, or -1.
int p_insert_target(p_tabref *table, p_colref **columns);

// ---- Table definitions ------------------------------------------------------------------------

// Operations of p_table_stmt.
constexpr int16_t P_TAB_CREATE = 1;
constexpr int16_t P_TAB_DROP = 3;
constexpr int16_t P_TAB_ALTER = 5;
constexpr int16_t P_TAB_RECOVER = 7;
constexpr int16_t P_TAB_TRUNCATE = 12;

// Item operations and kinds of p_tabitem.
constexpr int16_t P_ITEM_ADD = 1;
constexpr int16_t P_ITEM_DROP = 3;
constexpr int16_t P_ITEM_MODIFY = 5;
constexpr int16_t P_ITEM_CHECK = 4;
constexpr int16_t P_ITEM_COLUMN = 5;
constexpr int16_t P_ITEM_PRIMARY = 24;
constexpr int16_t P_ITEM_FOREIGN = 26;     // FOREIGN KEY or REFERENCES
constexpr int16_t P_ITEM_UNIQUE = 39;      // UNIQUE or DISTINCT, and every dropped constraint
constexpr int16_t P_ITEM_NOTNULL = 92;

// Object and constraint modes.
constexpr int32_t P_MODE_DISABLED = 1;
constexpr int32_t P_MODE_FILTERING = 2;      // FILTERING WITHOUT ERROR, or FILTERING alone
constexpr int32_t P_MODE_FILTER_ERROR = 4;   // FILTERING WITH ERROR
constexpr int32_t P_MODE_ENABLED = 8;
constexpr int32_t P_MODE_IMMEDIATE = 16;
constexpr int32_t P_MODE_DEFERRED = 32;

// Delete rules of a reference.
constexpr char P_DELRULE_RESTRICT = 'R';
constexpr char P_DELRULE_CASCADE = 'C';

// A constraint (no position).
struct p_constr {
    void *key;           // UNIQUE, PRIMARY KEY: the column list; FOREIGN KEY: the referenced
                         // table; a column's CHECK or NOT NULL: the column
    void *second;        // FOREIGN KEY: the referencing columns; CHECK: the condition
    p_colref *refcols;   // the referenced columns
    char delete_rule;    // P_DELRULE_ for a reference, 0 otherwise
    p_tabref *name;      // CONSTRAINT name
    int32_t mode;        // P_MODE_ value
};

struct p_tabitem {
    p_pos *pos;
    int16_t operation;   // P_ITEM_ADD, _DROP, _MODIFY
    int16_t kind;        // P_ITEM_COLUMN, or the constraint's kind
    void *payload;       // a p_coldef for a column, a p_constr otherwise
    p_tabitem *next;
};

// Kinds of p_fragspec and p_frag.
constexpr int16_t P_STORE_IN = 1;
constexpr int16_t P_STORE_ROUND_ROBIN = 2;
constexpr int16_t P_STORE_EXPRESSION = 4;
constexpr int16_t P_FRAG_PLAIN = 0;
constexpr int16_t P_FRAG_REMAINDER = 1;

struct p_frag {
    p_pos *pos;
    int16_t kind;        // P_FRAG_PLAIN or P_FRAG_REMAINDER
    p_name *space;
    p_expr *condition;   // null for round robin
    p_frag *next;
};

struct p_fragspec {
    p_pos *pos;
    int16_t kind;        // P_STORE_ value
    p_name *space;       // IN a space: its name (an identifier or a string)
    p_frag *fragments;   // FRAGMENT BY
    p_tabref *opclass;   // FRAGMENT BY EXPRESSION USING name
};

struct p_spacename {
    p_pos *pos;
    p_name *name;
    p_spacename *next;
};

// PUT options.
constexpr int32_t P_PUT_LOG = 1;
constexpr int32_t P_PUT_NO_LOG = 2;
constexpr int32_t P_PUT_KEEP_ACCESS = 8;
constexpr int32_t P_PUT_NO_KEEP_ACCESS = 16;
constexpr int32_t P_PUT_HIGH_INTEG = 32;
constexpr int32_t P_PUT_MODERATE_INTEG = 64;

struct p_blobstore {
    p_pos *pos;
    int32_t extent;      // -1 when not given
    int32_t options;     // P_PUT_ bits
    p_name *column;
    p_spacename *spaces;
    p_blobstore *next;
};

// The table-statement record, of every operation.
struct p_table_stmt {
    p_pos *pos;
    int16_t operation;   // P_TAB_ value
    int32_t options;
    p_tabref *table;
    p_tabitem *items;
    p_fragspec *storage;
    p_blobstore *put;
    int32_t first_extent;
    int32_t next_extent;
    p_tabref *type_name; // OF TYPE, or ALTER TABLE ADD TYPE
    p_tabref *under;     // the supertable of UNDER
    void *access_method;
};

// ALTER FRAGMENT.
constexpr int16_t P_AFRAG_INDEX = 1;
constexpr int16_t P_AFRAG_TABLE = 2;
constexpr int16_t P_FOP_ADD = 4;
constexpr int16_t P_FOP_MODIFY = 8;
constexpr int16_t P_FOP_DROP = 16;
constexpr int16_t P_FOP_INIT = 32;
constexpr int16_t P_FOP_ATTACH = 64;
constexpr int16_t P_FOP_DETACH = 128;
constexpr int16_t P_FPOS_BEFORE = 1;
constexpr int16_t P_FPOS_AFTER = 2;

struct p_frag_pos {
    p_pos *pos;
    int16_t where;       // P_FPOS_ value
    p_name *space;
};

struct p_frag_pair {
    p_pos *pos;
    p_name *old_space;
    int16_t kind;        // the new fragment's kind, space and condition
    p_name *space;
    p_expr *condition;
    p_frag_pair *next;
};

struct p_attach_node {
    p_pos *pos;
    p_tabref *table;
    int16_t kind;        // 1 AS REMAINDER, else 0
    p_expr *condition;
    p_frag_pos *position;
    p_attach_node *next;
};

struct p_frag_op {
    p_pos *pos;
    int16_t operation;   // P_FOP_ value
    int32_t rowids;      // INIT: 128 for WITH ROWIDS, else 0
    void *subject;       // ADD: the p_frag; MODIFY: the p_frag_pair list; DROP, DETACH: the
                         // space's name; INIT: the p_fragspec; ATTACH: the p_attach_node list
    void *second;        // ADD: the p_frag_pos; DETACH: the new table
};

struct p_alter_frag {
    p_pos *pos;
    int16_t object_kind; // P_AFRAG_ value
    p_tabref *object;
    p_frag_op *operation;
};

int p_new_table_stmt(p_table_stmt **out, int operation, int32_t options, p_tabref *table);
int p_new_tabitem(p_tabitem **out, int kind, void *payload, int operation);
// A new constraint, copied from the accumulator with only the fields the kind uses: a
// dropped constraint (operation P_ITEM_DROP) only its name.
int p_new_constr(p_constr **out, int kind, int operation);
int p_new_fragspec(p_fragspec **out, int kind, p_name *space, p_frag *fragments,
                   p_tabref *opclass);
int p_new_frag(p_frag **out, int kind, p_name *space, p_expr *condition);
int p_new_spacename(p_spacename **out, p_name *name);
// From the PUT accumulators.
int p_new_blobstore(p_blobstore **out, p_name *column, p_spacename *spaces);
int p_new_alter_frag(p_alter_frag **out, int object_kind, p_tabref *object, p_frag_op *op);
int p_new_frag_op(p_frag_op **out, int operation, int32_t rowids, void *subject,
                  void *second);
int p_new_frag_pos(p_frag_pos **out, int where, p_name *space);
// The old space with the new fragment's kind, space and condition.
int p_new_frag_pair(p_frag_pair **out, p_name *old_space, const p_frag *fragment);
int p_new_attach_node(p_attach_node **out, p_tabref *table, int kind, p_expr *condition,
                      p_frag_pos *position);

int p_tabitem_append(p_tabitem *head, p_tabitem *rec);
int p_frag_append(p_frag *head, p_frag *rec);
int p_spacename_append(p_spacename *head, p_spacename *rec);
int p_blobstore_append(p_blobstore *head, p_blobstore *rec);
int p_frag_pair_append(p_frag_pair *head, p_frag_pair *rec);
int p_attach_node_append(p_attach_node *head, p_attach_node *rec);

// TARNC_DUMP=tree: the body of an INSERT, UPDATE, DELETE, table statement or ALTER FRAGMENT
// (nothing for other statements) at the depth.
void p_dump_change(int depth, const p_stmt *s);
// The same for the type, trigger, synonym, index, privilege and view statements
// (schema_dump.cpp); 1 when the statement was one of them, else 0.
int p_dump_schema(int depth, const p_stmt *s);

// ---- What the table-definition rules gather while a statement is read ------------------------

// The column definition being read (the column-type rules use it too).
extern p_coldef *p_last_coldef;
// The item operation of the columns and constraints of a parenthesised list.
extern int16_t p_tabitem_op;
// The constraint being read; the constraint constructors copy from it.
extern p_constr p_constr_acc;
// The WITH options of CREATE TABLE.
extern int32_t p_withopts;

// The options of the PUT clause being read.
struct p_put_acc {
    int32_t options;
    int32_t extent;      // -1 when not given
};
extern p_put_acc p_putacc;
// No options and no extent size.
void p_putacc_reset();
// Records a PUT option bit; another bit of its group (clash, both bits of the group)
// already given is reported as semantic error 14 at the current token, and the option is
// recorded all the same: the statement is read on from where the scanner stood.
void p_putacc_option(int32_t bit, int32_t clash);
// Records the extent size; one given before is reported as the options are.
void p_putacc_extent(int32_t size);

// The options of ALTER TABLE: the last item written of each kind wins.
struct p_alter_acc {
    int32_t lockmode;
    int32_t rowids;
    int32_t type;
    int32_t ref;
    int32_t crcols;
    int32_t tableclass;
    p_blobstore *put;
    int32_t next_extent;
    p_tabref *type_name;
    void *access_method;
};
extern p_alter_acc p_alteracc;
void p_alteracc_reset();

#endif
