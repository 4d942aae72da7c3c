// The records of host-variable declarations (statements of kind 134): the declaration, its
// storage class, its type and a structure's members.  Conventions as for the shared records
// (parse_tree.h).
#ifndef TARNC_DECL_NODES_H
#define TARNC_DECL_NODES_H

#include "embedded_nodes.h"
#include "host_symbols.h"

#include <cstdint>

struct p_storage {
    p_pos *pos;
    int16_t sclass;          // 1 auto, 2 static, 3 extern, 4 register, 0
    char *extension;         // the at-sign platform extension's string
};

struct p_component;

struct p_typespec {
    p_pos *pos;
    int16_t code;            // C host type code; -2 struct, -4 union, -3 typedef name, 91 void
    p_coldef *definition;    // an SQL-typed declaration's type, or a collection or row one
    int16_t code2;           // 85 short int, 86 long int, 82, 83 blob status/spec, 95, 84
    char *typedef_name;
    char *base_type;         // a string naming a server type
    char *structure_name;    // FIXED BINARY
    char *extension;
    char *tag;
    int16_t far;
    p_component *components;
};

// Declaration kinds.
constexpr int16_t P_DECL_EMPTY = 71;
constexpr int16_t P_DECL_VAR = 72;
constexpr int16_t P_DECL_TYPEDEF = 73;
constexpr int16_t P_DECL_BEGIN = 74;
constexpr int16_t P_DECL_END = 75;
constexpr int16_t P_DECL_LBRACE = 76;
constexpr int16_t P_DECL_RBRACE = 77;

struct p_decl {
    p_pos *pos;
    int16_t kind;
    int16_t parameter;       // 1 in a PARAMETER or ANSI parameter list
    int16_t qualifier;       // 80 volatile, 81 const, 92 signed, 93 unsigned, 0
    p_storage *storage;
    p_typespec *type;
    p_hostref *declarators;
    p_decl *next;
};

struct p_component {
    p_pos *pos;
    p_decl *member;
    p_component *next;
};

int p_new_decl(p_decl **out, int kind, int parameter, int qualifier, p_storage *storage,
               p_typespec *type, p_hostref *declarators);
int p_new_storage(p_storage **out, int sclass, char *extension);
int p_new_typespec(p_typespec **out, int code);
int p_new_component(p_component **out, p_decl *member);
// A statement-pool copy of the type accumulator (p_typeacc).
int p_new_coldef_copy(p_coldef **out, const p_coldef *from);

// The C type code of an SQL type written as a C type.
int p_decl_ctype(int sqltype);

// The C text of a C host type code (the structure name of a FIXED BINARY); null for an
// unknown code.
const char *p_ctype_text(int code, int code2, const char *structure_name);

// Writes a declaration, a brace, or (with the structure's entry) a member, with the kit's
// C types and the initializers its variables need.  Flags: 1 a further declarator, 2 a
// PARAMETER declaration, 4 a structure member, 8 no symbol entries.  0, or -1 for a missing
// declaration, type or entry.
int p_print_decl(const p_decl *d, p_sym *structure, int flags);
// " = text" of an initializer.
void p_ehdo_assign(const char *text);
// The qualifier or null pointer a variable needs: at once at file scope and for statics,
// else after the declaration's end (the pending list).
void p_decl_initializer(p_sym *e);
void p_init_qualifiers(const p_sym *e, const char *name, int in_aggr, int sep);
void p_init_pointer(const p_sym *e, const char *name, int sep);
void p_emit_deferred();
void p_pending_free();
// The declarations and braces of a declare-section statement, written out (none while the
// predefined types are read or for a structure's members).
int p_chk_declare_section(const p_decl *list, p_sym *structure);
// The last SQLCONTEXT variable written in -thread mode; the number of the next temporary.
extern char p_ctx_name[];
// The last ANSI parameter read ended in the list's end comma (the lexer's mark is gone by the
// time the declaration is written).
extern int p_ansi_end_comma;
extern int p_temp_count;

// Enters the variables, typedefs and structures of a declaration list in the symbol table.
void p_decl_enter(const p_decl *list);

// TARNC_DUMP=tree: the declarations of a kind-134 statement.
void p_dump_decls(int depth, const p_decl *list);

#endif
