// The host-variable symbol table: the variables, typedef names, tags and members of the
// declare sections in C block scopes; the statement's input and output host variables and
// its descriptors; the program's statement and cursor names.
#ifndef TARNC_HOST_SYMBOLS_H
#define TARNC_HOST_SYMBOLS_H

#include <cstdint>
#include <cstdio>

// One entry: a variable, a typedef or tag, a member, or a statement list's typed copy.
// The name (and a list copy's indicator name) share the entry's block; the three type texts
// are copies the entry owns.
struct p_sym {
    char *sy_name;
    p_sym *sy_next;
    p_sym *sy_prev;
    int16_t sy_type;        // C host type code; -1 not yet typed; -2 structure; -4 union
    int32_t sy_size;        // string length, precision*256+scale, qualifier; -1 undeclared
    int16_t sy_scope;
    int16_t sy_prec;
    int16_t sy_scale;
    int16_t sy_dims;
    p_sym *sy_typedef;
    p_sym *sy_members;
    p_sym *sy_owner;
    char *sy_indname;
    p_sym *sy_indsym;
    int16_t sy_subsused;
    int16_t sy_derefsused;
    int16_t sy_nmembers;
    int16_t sy_ptrs;
    int16_t sy_arrlen;
    int16_t sy_mark;
    int16_t sy_storage;     // 0 none, 1 auto, 2 static, 3 extern, 4 register
    char *sy_typename;
    char *sy_typeowner;
    char *sy_srvtype;
    int32_t sy_param;       // declared in an ANSI PARAMETER list
};

struct p_symlist {
    p_sym *first;
    p_sym *last;
    int count;
};

extern p_symlist p_symbols;
extern p_symlist p_typedefs;
extern p_symlist p_tags;
extern p_symlist p_members;
extern p_symlist p_hv_inputs;
extern p_symlist p_hv_outputs;
extern p_symlist p_decl_pendlist;   // copies whose initializers or type tables are due
extern int16_t p_scope_depth;
extern int16_t p_struct_depth;
extern int16_t p_storage_class;

constexpr int P_SCOPE_MAX = 32;
constexpr int P_STRUCT_MAX = 16;
constexpr int P_DESC_NAME_MAX = 132;

// The statement's descriptors: kind 1 a named system descriptor, 0 a descriptor pointer.
struct p_descref {
    int kind;
    char name[P_DESC_NAME_MAX + 1];
};
extern p_descref p_using_desc;
extern p_descref p_into_desc;

// Scopes and declarations.
p_sym *p_sym_declare(const char *name);
void p_sym_settype(int type, p_sym *td, int32_t size, int prec, int scale, int dims,
                   int nmembers, int ptrs, const char *sizetext, const char *tname,
                   const char *towner, const char *srvtype);
p_sym *p_typedef_declare(const char *name, int type, p_sym *source, int32_t size, int prec,
                         int scale, int dims, int nmembers);
p_sym *p_tag_declare(const char *name, int type, int32_t size, int prec, int scale,
                     int nmembers, int dims, int reserved);
p_sym *p_member_declare(const char *name, p_sym *structure);
int p_member_settype(int type, p_sym *td, int32_t size, int prec, int scale, int dims,
                     int nmembers, int ptrs, const char *sizetext, const char *tname,
                     const char *towner, const char *srvtype);
void p_struct_push(p_sym *entry);
p_sym *p_struct_pop();
void p_struct_attach(p_sym *entry);
void p_note_typed_coll(const p_sym *entry);
// A copy of the entry at the end of the pending list (null when memory is exhausted).
p_sym *p_pending_add(const p_sym *entry);

// Lookups (exact, case-sensitive).
p_sym *p_sym_lookup(const char *name);
p_sym *p_typedef_lookup(const char *name);
p_sym *p_tag_lookup(const char *name);
int p_is_typedef(const char *name);
p_sym *p_sym_find(const char *name, p_sym *first);
int p_sym_basetype(int type, const p_sym *td);
int32_t p_sym_size(const p_sym *e);
int p_sym_dims(const p_sym *e);
int p_sym_ptrs(const p_sym *e);
int p_sym_arrlen(const p_sym *e);
// The member list of a structure or union entry, through its typedef chain.
p_sym *p_sym_memberlist(const p_sym *e);
void p_sym_copytype(p_sym *to, const p_sym *from);

// Statement lists and descriptors.
p_sym *p_hv_add_input(const char *name, const p_sym *entry, const char *indname,
                      const p_sym *indentry);
p_sym *p_hv_add_output(const char *name, const p_sym *entry, const char *indname,
                       const p_sym *indentry);
void p_hvlist_clear(p_symlist *list);
int p_set_using_desc(const char *name, int kind);
int p_set_into_desc(const char *name, int kind);
void p_clear_descs();

// The host variable and structure of the reference the lexer is reading.
extern p_sym *p_cur_hv;
extern p_sym *p_cur_struct;

// Statement and cursor names, newest first.
struct p_cname {
    p_cname *cn_next;
    char *cn_name;
    char *cn_ctext;
    int cn_number;
    int cn_kind;
    int cn_declared;
    int cn_fold;
};
extern p_cname *p_cnames;
p_cname *p_name_lookup(const char *name, int kind);
p_cname *p_name_declare(const char *name, int kind);
// The entry of the name (kind 2: of any kind) without making one, or null.
p_cname *p_name_find(const char *name, int kind);

// TARNC_DUMP=names: the name table, one line a name in the order its constants are written.
void p_dump_names();
void p_write_names(std::FILE *out);

// Removes the size of every lvarchar(N) of a server type text, in place.
void p_strip_lvarchar_sizes(char *text);

// Frees every table (the end of a source file; the name table with names != 0).
void p_symtab_reset(int names);

#endif
