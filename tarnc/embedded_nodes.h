// The records of the embedded-SQL statements and of host-variable references: cursors,
// dynamic SQL, descriptors, diagnostics, WHENEVER, connections, CREATE SCHEMA, and the
// p_hostref / p_hostcomp chain of a reference.  Conventions as for the shared records
// (parse_tree.h): zero-filled records of the statement pool, constructors that take the place
// for the result first and return 0, or -1 when a record cannot be made.
#ifndef TARNC_EMBEDDED_NODES_H
#define TARNC_EMBEDDED_NODES_H

#include "parse_tree.h"

#include <cstdint>

struct p_vars_clause;

// One component of a host-variable reference: a name with its subscripts; link says what
// stands before it (7 ".", 8 "->", 0 for the first).
struct p_hostcomp {
    p_pos *pos;
    p_name *name;
    p_expr *subscripts;
    int16_t link;
    p_hostcomp *next;
};

// A host-variable reference (or a declarator, whose fields after the components are used only
// by declarations).
struct p_hostref {
    p_pos *pos;
    int16_t marker;          // 2 ':', 3 '$', 0 none
    int16_t kind;            // 141 host variable, 10 indicator, 90 function declarator
    p_name *stars;           // a name of kind 9 per '*'
    p_hostcomp *components;
    char *extension;         // declarations: the at-sign platform extension
    int16_t far;
    p_operand *initializer;  // declarations: the initializer text (a name operand)
    void *inner_params;
    void *params;
    p_hostref *next;
};

struct p_cursor_def {
    p_pos *pos;
    p_clause *cursor;        // stored by DECLARE
    int16_t scroll;          // 51 SCROLL, 0
    int16_t hold;            // 52 WITH HOLD, 0
    int16_t source_kind;     // 47 statement name, 48 INSERT, 49 SELECT, 50 EXECUTE routine
    void *source;
};

struct p_open {
    p_pos *pos;
    p_clause *cursor;
    p_vars_clause *using_vars;
    int16_t reoptimize;      // 14 WITH REOPTIMIZATION, 0
};

struct p_fetch {
    p_pos *pos;
    p_clause *cursor;
    p_clause *direction;     // null for none
    p_vars_clause *targets;
};

struct p_put {
    p_pos *pos;
    p_clause *cursor;
    p_vars_clause *source;
};

struct p_execute {
    p_pos *pos;
    int16_t kind;            // 34 EXECUTE, 35 EXECUTE IMMEDIATE
    p_clause *statement;
    p_vars_clause *targets;
    p_vars_clause *using_vars;
};

struct p_describe {
    p_pos *pos;
    p_clause *statement;
    p_vars_clause *descriptor;
};

struct p_prepare {
    p_pos *pos;
    p_clause *name;
    p_clause *text;
    void *inner;             // the PREPARE check's statement list or text
};

struct p_alloc_desc {
    p_pos *pos;
    p_clause *name;
    p_clause *maximum;
};

struct p_vars_clause {
    p_pos *pos;
    int16_t kind;            // 141 variables, 89 PUT FROM list, 18 descriptor, 11 sqlda name
    void *vars;
    void *descriptor;        // p_desc_ref, or the sqlda name
};

struct p_desc_ref {
    p_pos *pos;
    int16_t direction;       // 15 USING, 17 INTO
    int16_t form;            // 16 SQL DESCRIPTOR name, 11 sqlda structure name
    void *name;
};

struct p_item {
    void *value;
    p_item *next;
};

struct p_desc_items {
    p_pos *pos;
    p_clause *name;          // stored by GET or SET DESCRIPTOR
    p_clause *index;         // VALUE's, null for the COUNT form
    p_item *items;
};

// (struct p_diag_item: the item-word routine of the same name is a function.)
struct p_diag_item {
    p_hostref *var;
    void *item;
    struct p_diag_item *next;
};

struct p_diag {
    p_pos *pos;
    int16_t kind;            // 53 EXCEPTION, 0 statement information
    p_clause *number;
    struct p_diag_item *items;
};

struct p_whenever {
    p_pos *pos;
    int16_t condition;       // 55 SQLERROR, 56 ERROR, 57 NOT FOUND, 58 SQLWARNING
    int16_t action;          // 59 CONTINUE, 60 STOP, 61 GOTO, 62 CALL
    void *target;
};

struct p_user_clause {
    p_clause *user;
    p_hostref *password;
};

struct p_connspec {
    int16_t kind;            // 63 DEFAULT, 64 named
    p_clause *target;
    p_clause *name;
    p_user_clause *user;
    int16_t concurrent;      // 65 WITH CONCURRENT TRANSACTION
};

struct p_conn {
    p_pos *pos;
    int16_t statement;       // 54 CONNECT, 66 DISCONNECT, 68 SET CONNECTION
    p_connspec *spec;
    int16_t dis_target;      // 69 ALL, 24 CURRENT, 63 DEFAULT, 64 named
    p_clause *dis_name;
    int16_t set_target;
    p_clause *set_name;
    int16_t dormant;         // 67 DORMANT
};

struct p_schema {
    p_pos *pos;
    void *owner;
    p_stmt *stmts;
};

int p_new_hostcomp(p_hostcomp **out, p_name *name, p_expr *subscripts);
int p_new_hostref(p_hostref **out, p_name *stars, p_hostcomp *components);
int p_new_cursor_def(p_cursor_def **out, p_clause *cursor, int scroll, int hold,
                     int source_kind, void *source);
int p_new_open(p_open **out, p_clause *cursor, p_vars_clause *using_vars, int reoptimize);
int p_new_fetch(p_fetch **out, p_clause *direction, p_clause *cursor, p_vars_clause *targets);
int p_new_put(p_put **out, p_clause *cursor, p_vars_clause *source);
int p_new_execute(p_execute **out, int kind, p_clause *statement, p_vars_clause *targets,
                  p_vars_clause *using_vars);
int p_new_describe(p_describe **out, p_clause *statement, p_vars_clause *descriptor);
int p_new_prepare(p_prepare **out, p_clause *name, p_clause *text);
int p_new_alloc_desc(p_alloc_desc **out, p_clause *name, p_clause *maximum);
int p_new_vars_clause(p_vars_clause **out, int kind, void *vars, void *descriptor);
int p_new_desc_ref(p_desc_ref **out, int direction, int form, void *name);
int p_new_item(p_item **out, void *value);
int p_new_desc_items(p_desc_items **out, p_clause *name, p_clause *index, p_item *items);
int p_new_diag_item(struct p_diag_item **out, p_hostref *var, void *item);
int p_new_diag(p_diag **out, int kind, p_clause *number, struct p_diag_item *items);
// Written with struct: the code generator has a table of the same name (codegen.h).
int p_new_whenever(struct p_whenever **out, int condition, int action, void *target);
int p_new_user_clause(p_user_clause **out, p_clause *user, p_hostref *password);
int p_new_connspec(p_connspec **out, int kind, p_clause *target, p_clause *name,
                   p_user_clause *user, int concurrent);
int p_new_conn(p_conn **out, int statement, p_connspec *spec, int dis_target,
               p_clause *dis_name, int set_target, p_clause *set_name, int dormant);
int p_new_schema(p_schema **out, void *owner, p_stmt *stmts);

// TARNC_DUMP=tree: the body of a statement of the embedded kinds (and CREATE SCHEMA) at the
// depth; 0 when the kind is not one of them.
int p_dump_embedded(int depth, const p_stmt *stmt);
// A host-variable reference chain, each "FIELD hostref ..." with its components.
void p_dump_hostref(int depth, const char *field, const p_hostref *ref);

#endif
