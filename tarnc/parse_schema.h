// Statement records of the schema statements that define types and type-like objects, as
// the grammar builds them (the bodies of their p_stmt).  Every record comes zero-filled from
// the current pool level, like the shared records of parse_tree.h.
#ifndef TARNC_PARSE_SCHEMA_H
#define TARNC_PARSE_SCHEMA_H

#include "parse_tree.h"
#include "tarnc.h"

#include <cstdint>

// Operations of the definition statements.
constexpr int16_t P_DEF_CREATE = 1;
constexpr int16_t P_DEF_DROP = 3;
constexpr int16_t P_DEF_ALTER = 5;

// CREATE and DROP ROW TYPE.
struct p_rowtype_stmt {
    p_pos *pos;
    int16_t operation;
    int32_t options;         // 65536 RESTRICT, else 0
    void *name;              // the type (a table reference)
    void *supertype;         // the type of UNDER, or null
    void *fields;            // the fields as column items (operation 1), or null
};

// CREATE and DROP DOMAIN.
struct p_domain_stmt {
    p_pos *pos;
    int16_t operation;
    void *name;              // the domain (a table reference)
    p_coldef *definition;    // the type; null for DROP
};

// CREATE, ALTER and DROP OPAQUE TYPE, the constructed-type forms and DROP TYPE.
struct p_bt_mod {
    p_pos *pos;
    int16_t code;            // P_BT_ codes below
    int16_t operation;       // 1 add, 3 drop
    int32_t number;          // internal length, maximum length or alignment
    p_bt_mod *next;
};
constexpr int16_t P_BT_INTERNALLEN = 1;
constexpr int16_t P_BT_MAXLEN = 2;
constexpr int16_t P_BT_ALIGN = 3;
constexpr int16_t P_BT_PASSEDBYVALUE = 4;
constexpr int16_t P_BT_CANNOTHASH = 5;
constexpr int16_t P_BT_VARIABLE = 6;
constexpr int16_t P_BT_DISTRBINARY = 7;
constexpr int16_t P_BT_ISCANONICAL = 8;
constexpr int16_t P_BT_DONOTDISTRIBUTE = 9;
constexpr int16_t P_BT_DISTREFERENCES = 10;

struct p_bt_stmt {
    p_pos *pos;
    int16_t operation;
    void *name;              // the type (a table reference)
    p_bt_mod *modifiers;
};

// CREATE DISTINCT TYPE.
struct p_distinct_stmt {
    p_pos *pos;
    int16_t operation;
    void *name;
    void *source;            // the source type's name, null for a built-in source type
    p_coldef *definition;    // the built-in source type (empty for a named one)
};

// CREATE and DROP CAST.
struct p_cast_stmt {
    p_pos *pos;
    int16_t operation;
    p_coldef *source;
    p_coldef *target;
    void *routine;           // the WITH routine, or null
    int16_t mode;            // 1 IMPLICIT, 0 EXPLICIT or not given
};

// CREATE, ALTER and DROP SEQUENCE.
struct p_seq_stmt {
    p_pos *pos;
    int16_t operation;
    int32_t options;         // P_SEQ_ bits below
    void *name;
    int32_t increment;
    p_operand *start;        // or null
    p_operand *maximum;      // or null
    p_operand *minimum;      // or null
    int32_t cache;           // 20 by default, -1 for NOCACHE
};
constexpr int32_t P_SEQ_CYCLE = 1;
constexpr int32_t P_SEQ_NOCYCLE = 2;
constexpr int32_t P_SEQ_ORDER = 4;
constexpr int32_t P_SEQ_NOORDER = 8;
constexpr int32_t P_SEQ_INCREMENT = 16;
constexpr int32_t P_SEQ_CACHE = 32;
constexpr int32_t P_SEQ_NOCACHE = 64;
constexpr int32_t P_SEQ_START = 128;
constexpr int32_t P_SEQ_MAXVALUE = 256;
constexpr int32_t P_SEQ_NOMAXVALUE = 512;
constexpr int32_t P_SEQ_MINVALUE = 1024;
constexpr int32_t P_SEQ_NOMINVALUE = 2048;

// CREATE and DROP SYNONYM.
struct p_synonym_stmt {
    p_pos *pos;
    int16_t operation;
    int32_t scope;           // 4 not given, 2 PUBLIC, 1 PRIVATE; 0 for DROP
    void *synonym;
    void *target;            // null for DROP
};

// CREATE, ALTER and DROP INDEX.
struct p_index_part {
    p_pos *pos;
    int16_t kind;            // 1 column, 2 function
    p_expr *key;             // the column (kind 4) or the routine call
    void *opclass;           // the operator class, or null
    int16_t order;           // 0, 1 ASC, 13 DESC
    p_index_part *next;
};

struct p_index_stmt {
    p_pos *pos;
    int16_t operation;
    int32_t options;         // 64 UNIQUE or DISTINCT, 4 CLUSTERED
    void *index;
    void *table;
    p_index_part *parts;
    int16_t fillfactor;      // 0 when not given
    void *storage;
    int16_t mode;            // the object mode
    void *access_method;
};

// CREATE and DROP TRIGGER.
struct p_referencing {
    void *old_name;          // the OLD correlation name, or null
    void *new_name;          // the NEW correlation name, or null
};

struct p_trigger_def {
    p_pos *pos;
    void *name;
    char event;              // I INSERT, D DELETE, U UPDATE, S SELECT; a blank for DROP
    void *table;
    void *columns;           // the columns of UPDATE OF, or null
    p_referencing *referencing;
    int16_t mode;            // 8 ENABLED or not given, 1 DISABLED; 0 for DROP
};

struct p_trigger_action {
    p_pos *pos;
    p_expr *when;            // the WHEN condition, or null
    p_stmt *stmts;
    p_trigger_action *next;
};

struct p_trigger_body {
    p_trigger_action *before;
    p_trigger_action *each_row;
    p_trigger_action *after;
    int32_t *work;           // seven zero words for the checker
};
constexpr int P_TRIGGER_WORK_WORDS = 7;

struct p_trigger_stmt {
    p_pos *pos;
    p_trigger_def *definition;
    int16_t operation;
    p_trigger_body *body;    // null for DROP
};

// CREATE and DROP VIEW.
struct p_view_stmt {
    p_pos *pos;
    int16_t operation;
    int32_t options;         // 1 WITH CHECK OPTION, 4096 OF TYPE; for DROP the drop behaviour
    void *name;
    void *columns;           // the column names, or null
    void *query;             // the query, null for DROP
    void *type;              // the type of OF TYPE, or null
};

// GRANT and REVOKE: a copy of the privilege accumulator that the statement's clauses fill.
struct p_priv {
    p_pos *pos;
    int16_t operation;       // 1 GRANT, 3 REVOKE
    int32_t privileges;      // P_PRIV_ bits below
    void *users;
    void *as_user;
    void *language;          // the language of ON LANGUAGE
    void *object;            // the table, routine or type
    void *select_columns;
    void *update_columns;
    void *references_columns;
    void *parameter_types;
    void *fragments;         // the spaces of GRANT and REVOKE FRAGMENT
    void *role;              // the role granted or revoked
    void *specific_name;
    int16_t parameters_written;   // 1 when EXECUTE ON a routine had a parenthesised list
};
constexpr int32_t P_PRIV_ALL = 1;
constexpr int32_t P_PRIV_ALTER = 2;
constexpr int32_t P_PRIV_CONNECT = 4;
constexpr int32_t P_PRIV_DBA = 8;
constexpr int32_t P_PRIV_DELETE = 16;
constexpr int32_t P_PRIV_GRANT_OPTION = 32;
constexpr int32_t P_PRIV_INDEX = 64;
constexpr int32_t P_PRIV_INSERT = 128;
constexpr int32_t P_PRIV_REFERENCES = 256;
constexpr int32_t P_PRIV_RESOURCE = 512;
constexpr int32_t P_PRIV_SELECT = 1024;
constexpr int32_t P_PRIV_UPDATE = 2048;
constexpr int32_t P_PRIV_EXECUTE = 4096;
constexpr int32_t P_PRIV_SELECT_COLUMNS = 8192;
constexpr int32_t P_PRIV_UPDATE_COLUMNS = 16384;
constexpr int32_t P_PRIV_REFERENCES_COLUMNS = 32768;
constexpr int32_t P_PRIV_RESTRICT = 65536;
constexpr int32_t P_PRIV_CASCADE = 131072;
constexpr int32_t P_PRIV_FRAGMENT = 262144;
constexpr int32_t P_PRIV_ROLE = 524288;
constexpr int32_t P_PRIV_UNDER = 2097152;
constexpr int32_t P_PRIV_USAGE = 4194304;
constexpr int32_t P_PRIV_EXECUTE_PROCEDURE = 8388608;
constexpr int32_t P_PRIV_EXECUTE_FUNCTION = 16777216;
constexpr int32_t P_PRIV_LANGUAGE = 33554432;
constexpr int32_t P_PRIV_TYPE = 67108864;

// CREATE, ALTER and DROP ACCESS_METHOD, and the USING clause of a table or index.
struct p_am_item {
    p_pos *pos;
    int16_t operation;       // 1 add or plain, 3 DROP, 5 MODIFY
    p_expr *value;           // its alias holds the option's name
    p_am_item *next;
};

struct p_am_stmt {
    p_pos *pos;
    int16_t operation;       // 0 a USING clause, 1 CREATE, 3 DROP, 5 ALTER
    void *name;              // null in ALTER TABLE MODIFY USING (...)
    p_am_item *options;
    int32_t type;            // 128 PRIMARY, 2048 SECONDARY, 65536 DROP ... RESTRICT, else 0
};

// CREATE and DROP OPCLASS.
struct p_func_sig {
    p_pos *pos;
    void *name;
    void *parameter_types;   // or null
    p_func_sig *next;
};

struct p_opclass_stmt {
    p_pos *pos;
    int16_t operation;
    void *name;
    void *access_method;
    p_func_sig *strategies;
    p_expr *support;
};

// A record of the type at the current token's position; 0, or -1 without memory.
template <typename T> int p_new_schema_record(T **out)
{
    T *r = static_cast<T *>(p_pool_alloc(static_cast<int>(sizeof(T))));
    if (r == nullptr || (r->pos = p_pos_new(nullptr)) == nullptr)
        return -1;
    *out = r;
    return 0;
}

#endif
