// The records of the database, session and administration statements, of routines and of
// the routine language, as the grammar builds them (the bodies of their p_stmt), with their
// constructors and the parse-context accumulators they are made from.  Conventions as for
// the shared records (parse_tree.h): zero-filled records of the statement pool, constructors
// that take the place for the result first and return 0, or -1 when a record cannot be made.
#ifndef TARNC_SESSION_NODES_H
#define TARNC_SESSION_NODES_H

#include "parse_tree.h"

#include <cstdint>

struct p_list;

// ---- Databases, sessions, administration --------------------------------------------------

// Database statements' operations.
constexpr int16_t P_DB_CREATE = 1;
constexpr int16_t P_DB_CLOSE = 2;
constexpr int16_t P_DB_DROP = 3;
constexpr int16_t P_DB_ROLLFORWARD = 4;
constexpr int16_t P_DB_DATABASE = 6;
constexpr int16_t P_DB_START = 8;

// Database option bits.
constexpr int32_t P_DBO_ANSI = 1;
constexpr int32_t P_DBO_BUFFERED = 2;
constexpr int32_t P_DBO_EXCLUSIVE = 4;
constexpr int32_t P_DBO_LOG = 8;
constexpr int32_t P_DBO_HOSTVAR = 16;
constexpr int32_t P_DBO_PASSWORD = 0x100000;

struct p_db_stmt {
    p_pos *pos;
    int16_t operation;
    int32_t options;
    p_name *database;    // kind 141: a host-variable reference held as the text
    p_name *server;
    p_name *space;
    p_name *log_file;
    p_name *password;
};

struct p_role_stmt {
    p_pos *pos;
    int16_t operation;   // 1 CREATE ROLE, 3 DROP ROLE, 9 SET ROLE, 10 SET DBPASSWORD
    p_name *name;        // the role, or the FOR user of SET DBPASSWORD
    p_name *password;
};

struct p_guid_stmt {
    p_pos *pos;
    int16_t operation;   // 1 CREATE, 3 DROP, 5 ALTER
    int32_t options;
    p_name *name;
};

struct p_label_stmt {
    p_pos *pos;
    int16_t operation;   // 96 SET SESSION LEVEL, 97 SET SESSION AUTHORIZATION
    p_expr *value;
};

struct p_table_label_stmt {
    p_pos *pos;
    int16_t operation;   // 98 SET TABLE HIGH, 99 SET extent sizes FOR ... AT
    p_tabref *table;
    p_expr *value;
    int32_t first_size;
    int32_t next_size;
};

struct p_resident_stmt {
    p_pos *pos;
    int16_t object;      // 1 TABLE, 2 INDEX
    p_tabref *name;
    p_name *fragments;
    int16_t state;       // 1 MEMORY_RESIDENT, 0 NON_RESIDENT
};

struct p_param;

// UPDATE STATISTICS.
struct p_updstats {
    p_pos *pos;
    int16_t always_one;
    int16_t mode;        // 0 database, 1 FOR TABLE, 17 ONLY(table), 2 ROUTINE, 4 PROCEDURE, 8 FUNCTION
    p_tabref *target;    // the table or routine
    p_colref *columns;
    p_expr *resolution;  // one or two literals
    int16_t level;       // 65 LOW, 78 MEDIUM, 64 HIGH
    int16_t distributions;   // 0, 1 DROP DISTRIBUTIONS, 2 DISTRIBUTIONS ONLY
    p_param *param_types;
    p_tabref *specific;
    int16_t types_written;
};

struct p_optical_stmt {
    p_pos *pos;
    int16_t operation;   // 1 CREATE, 3 DROP, 5 ALTER
    p_tabref *cluster;
    p_tabref *table;
    p_colref *cluster_columns;
    p_colref *on_columns;
    int32_t size;
};

// Parse-context accumulators of these statements.  The database-option word and the
// server-GUID options are cleared by the statements' mid-rule actions (the checks clear the
// option word again once a database statement is generated), the read-only mark and the
// target of SET object modes at the start of every statement.
extern int32_t p_dbopt_word;
extern int32_t p_guid_options;
extern p_name *p_guid_name;
extern int16_t p_readonly_mark;
extern int32_t p_setobj_target;

// A copy of the accumulators' database statement at the current token.
int p_new_db_stmt(p_db_stmt **out, int operation, int32_t options, p_name *database,
                  p_name *server, p_name *space, p_name *log_file, p_name *password);
// A password text over 32 bytes is semantic error 64 at the password:
// reported, and -1.
int p_new_role_stmt(p_role_stmt **out, int operation, p_name *name, p_name *password);
int p_new_guid_stmt(p_guid_stmt **out, int operation);
int p_new_label_stmt(p_label_stmt **out, int operation, p_expr *value);
int p_new_table_label_stmt(p_table_label_stmt **out, int operation, p_tabref *table,
                           p_expr *value, int32_t first_size, int32_t next_size);
int p_new_resident_stmt(p_resident_stmt **out, int object, p_tabref *name, p_name *fragments,
                        int state);
// The record of UPDATE STATISTICS; p_locdecimal is cleared.
int p_new_updstats(p_updstats **out, int mode, p_tabref *target, p_colref *columns,
                   p_expr *resolution, int level, int distributions, p_param *param_types,
                   p_tabref *specific, int types_written);
int p_new_optical_stmt(p_optical_stmt **out, int operation, p_tabref *cluster,
                       p_tabref *table, p_colref *cluster_columns, p_colref *on_columns,
                       int32_t size);
// A name of kind 141 whose text slot holds a host-variable reference.
int p_new_hostvar_name(p_name **out, void *hostref);
// The bytes of a string literal's text (the lexer has taken its quotes off).
int p_string_length(const p_name *literal);

// ---- Routines and the routine language ------------------------------------------------------

struct p_modifier {
    p_pos *pos;
    int16_t operation;   // 1 add or plain, 5 MODIFY, 3 DROP
    int32_t kind;        // 0 CLASS ... 22 EXECUTEANYWHERE
    void *value;         // a p_expr or p_operand, or null
    p_modifier *next;
};

struct p_param {
    p_pos *pos;
    int32_t marks;       // 4 OUT, 1 GLOBAL
    p_name *name;        // a parameter's name, a DEFINE's name list, or null
    p_coldef *definition;    // its default field holds the DEFAULT value
    p_colref *like;
    p_param *next;
};
constexpr int32_t P_PARAM_GLOBAL = 1;
constexpr int32_t P_PARAM_OUT = 4;

struct p_external {
    p_name *name;        // the EXTERNAL NAME string
    int16_t style;       // 1 the default, 2 SQL, 3 GENERAL
    p_name *language;
    int16_t variance;    // 17 VARIANT, 10 NOT VARIANT, -1 not given
};

struct p_exception_handler;

struct p_block {
    p_pos *pos;
    int16_t body_kind;   // 0 routine language, 1 external
    int16_t end_written;
    int32_t end_word;    // 0 PROCEDURE, 1 FUNCTION, 2 not written
    void *declarations;  // the DEFINE p_param list, or the p_external of an external body
    p_exception_handler *handlers;
    p_stmt *stmts;
};

struct p_routine_stmt {
    p_pos *pos;
    int32_t mode;        // 8 CREATE DBA
    p_tabref *name;
    int16_t operation;   // 1 CREATE, 3 DROP, 11 ALTER
    int16_t params_written;
    p_param *params;     // for DROP and ALTER the parameter types
    p_name *documents;
    p_param *returned;
    p_name *listing;
    p_block *body;
    p_name *text;        // the statement text in pieces
    int32_t routine_type;    // 0 PROCEDURE, 1 FUNCTION, 2 ROUTINE
    p_modifier *modifiers;
    p_tabref *specific;
};

struct p_let {
    p_pos *pos;
    p_expr *targets;
    p_expr *values;
};

struct p_while {
    p_pos *pos;
    p_expr *condition;
    p_block *body;
};

struct p_range {
    p_pos *pos;
    p_expr *from;
    p_expr *to;
    p_expr *step;
    p_range *next;
};

struct p_for {
    p_pos *pos;
    p_colref *variable;
    p_range *ranges;
    p_block *body;
};

struct p_foreach {
    p_pos *pos;
    int16_t kind;        // 56 EXECUTE PROCEDURE or FUNCTION, 32 SELECT
    p_expr *targets;
    p_name *cursor;
    void *source;        // the routine call (p_expr), or the p_query_block
    p_block *body;
};

struct p_elif {
    p_pos *pos;
    p_expr *condition;
    p_stmt *stmts;
    p_elif *next;
};

struct p_if {
    p_pos *pos;
    p_expr *condition;
    p_stmt *then_stmts;
    p_elif *elifs;
    p_stmt *else_stmts;
};

struct p_exception_handler {
    p_pos *pos;
    int32_t resume;
    p_expr *errors;
    p_colref *set_vars;
    p_block *body;
    p_exception_handler *next;
};

// Loop kinds of EXIT and CONTINUE.
constexpr int P_LOOP_FOR = 52;
constexpr int P_LOOP_FOREACH = 53;
constexpr int P_LOOP_WHILE = 60;

// Value bits of a routine call (the p_expr of kind 45).
constexpr int32_t P_CALL_PROCEDURE = 1;
constexpr int32_t P_CALL_FUNCTION = 2;
constexpr int32_t P_CALL_EXECUTED = 32;
constexpr int32_t P_CALL_AGGREGATE = 256;
constexpr int32_t P_CALL_AGGREGATE_ALL = 512;
constexpr int32_t P_CALL_DISTINCT = 2048;

int p_new_routine_stmt(p_routine_stmt **out, int operation, int routine_type, p_tabref *name);
int p_new_modifier(p_modifier **out, int kind, void *value, int operation);
int p_new_param(p_param **out, int32_t marks, p_name *name, p_coldef *definition,
                p_colref *like);
// A routine-language body holds the three lists; an external one (external not null) holds
// only the p_external.
int p_new_block(p_block **out, p_param *declarations, p_exception_handler *handlers,
                p_stmt *stmts, p_external *external);
int p_new_external(p_external **out, p_name *name, int style, p_name *language, int variance);
int p_new_let(p_let **out, p_expr *targets, p_expr *values);
// The body of a RETURN: a p_clause of kind 0 whose word a is 1 for WITH RESUME and word b
// the expression list; all six values 0 for a RETURN without values.
int p_new_return(p_clause **out, int kind = 0, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0,
                 intptr_t d = 0, intptr_t e = 0);
int p_new_while(p_while **out, p_expr *condition, p_block *body);
int p_new_for(p_for **out, p_colref *variable, p_range *ranges, p_block *body);
int p_new_range(p_range **out, p_expr *from, p_expr *to, p_expr *step);
int p_new_foreach(p_foreach **out, int kind, p_expr *targets, p_name *cursor, void *source,
                  p_block *body);
int p_new_if(p_if **out, p_expr *condition, p_stmt *then_stmts, p_elif *elifs,
             p_stmt *else_stmts);
int p_new_elif(p_elif **out, p_expr *condition, p_stmt *stmts);
int p_new_exception_handler(p_exception_handler **out, int32_t resume, p_expr *errors,
                            p_colref *set_vars, p_block *body);
// A routine call: an expression of kind 45 over the routine's name (kind 44, a table
// reference made from the path) and the arguments.
int p_new_routine_call(p_expr **out, p_dotname *path, p_expr *arguments);

// TARNC_DUMP=tree of the bodies of these statements; 1 when the kind is one of theirs.
int p_dump_session(int depth, const p_stmt *stmt);

#endif
