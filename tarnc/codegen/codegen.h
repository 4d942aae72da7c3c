// The C code generator: the frame of the generated file (include lines, name constants,
// line directives, the block of each statement with its statement-text array and WHENEVER
// tests, the status macros), the runtime calls of each statement, and the bind arrays,
// descriptor structures and host-variable tables those calls take.  All of it writes through
// the front end's output routines; its state lives for the run.
#ifndef TARNC_CODEGEN_CODEGEN_H
#define TARNC_CODEGEN_CODEGEN_H

#include <cstdint>
#include <string>

struct p_sym;
struct p_symlist;
struct p_cname;

// ---- Generator state -----------------------------------------------------------------------

// The WHENEVER conditions, in the table's order, and their actions.
enum p_wcond : int { P_WHEN_SQLERROR = 0, P_WHEN_NOTFOUND = 1, P_WHEN_SQLWARNING = 2 };
enum p_waction : int32_t { P_ACT_CONTINUE = 1, P_ACT_STOP = 2, P_ACT_GOTO = 3, P_ACT_CALL = 4 };
struct p_whenever_rec {
    int32_t action = P_ACT_CONTINUE;
    std::string label;   // the GOTO label or CALL function; empty otherwise
};
extern p_whenever_rec p_whenever[3];

extern int p_gen_indent_n;      // blanks before a generated line
extern int p_gen_block_open;    // the block of the current statement is open
extern int p_gen_text_open;     // its statement-text array is open
extern int p_gen_thread_mode;   // between the begin-context and end-context statements
extern std::string p_gen_ctxname;   // the thread context variable's name (empty: none)

// Per-statement values, consumed and reset by the call writers.
extern int32_t p_stmt_type;        // -1: none
extern int p_coll_stmt;            // the statement works on a collection variable
extern std::string p_insert_at;    // INSERT position into a collection ("" none)

// Sets a WHENEVER condition (the label is copied for GOTO and CALL, emptied otherwise).
void p_whenever_set(int cond, int32_t action, const char *label);
// The context variable's name, set when its declaration is written under -thread.
void p_gen_set_context(const char *name);
// Back to the state of a new run (every table, flag and per-statement value).
void p_gen_reset();

// ---- Frame of the generated file -----------------------------------------------------------

void p_gen_includes();
void p_gen_name_consts();
void p_gen_line();
void p_gen_line_reset();
void p_indent();
void p_block_open();
void p_block_close();
void p_gen_cmdtxt(const char *text);
void p_gen_cmdtxt_close();
void p_gen_tcb_macros();
void p_gen_plain_macros();
// The formatted text written at once (no length limit).
void p_gen_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The call-form conversions: "_tcb" and ", context" in the threaded form, else "".
const char *p_gen_tcb();
const char *p_gen_ctxarg();

// ---- Statement calls -----------------------------------------------------------------------

// A name operand: the name-table entry of an identifier or string, else the C expression of
// the character host variable that holds it.
struct p_gen_name {
    const p_cname *entry = nullptr;
    const char *text = nullptr;
};

void p_gen_stmt_call();
void p_gen_prepare(p_gen_name stmt, const char *text);
void p_gen_execute(p_gen_name stmt);
void p_gen_exec_immed(const char *text);
void p_gen_select_into();
void p_gen_declare_static(p_gen_name cursor, int flags);
void p_gen_declare_dynamic(p_gen_name cursor, p_gen_name stmt, int flags);
void p_gen_open(p_gen_name cursor, int using_given, int reoptimize);
void p_gen_close(p_gen_name cursor);
void p_gen_flush(p_gen_name cursor);
void p_gen_free(p_gen_name name);
void p_gen_describe(p_gen_name stmt, const char *target, int named);
void p_gen_fetch(p_gen_name cursor, int direction, const char *value, const char *posdesc,
                 const char *into, int named);
void p_gen_put(p_gen_name cursor, const char *from, int named);
void p_gen_proc_exec();
void p_gen_proc_create(const char *file);
void p_gen_connect(int type, const char *dbenv, const char *name, const char *user,
                   const char *password, int concurrent);
void p_gen_disconnect(int mode, const char *name);
void p_gen_set_connection(int mode, const char *name, int dormant);
void p_gen_db_open(const char *name, int exclusive);
void p_gen_db_close();
void p_gen_trans_begin(int32_t flags);
void p_gen_trans_commit();
void p_gen_trans_rollback();
void p_gen_autofree(p_gen_name cursor, int mode);
void p_gen_defprep(int on);
void p_gen_setdormant(int on);
void p_gen_desc_alloc(const char *name, const char *max);
void p_gen_desc_dealloc(const char *name);
// ALLOCATE / DEALLOCATE COLLECTION and ROW: the variable's expression and, for a variable
// declared with a type (typed 1), its name, which names its type-description table.
void p_gen_alloc_collection(const char *var, const char *name, int typed);
void p_gen_alloc_row(const char *var, const char *name, int typed);
void p_gen_dealloc_collection(const char *var);
void p_gen_dealloc_row(const char *var);
// The WHERE CURRENT OF cursor of an UPDATE or DELETE on a collection variable.
void p_set_current_of(const p_cname *entry, const char *text);
// The collection mark of a statement or cursor name (0 when not recorded).
int p_coll_mark(const char *name);
void p_coll_mark_set(const char *name, int mark);

// ---- Host-variable tables ------------------------------------------------------------------

// One row of a static bind array, for its run-time assignments.
struct p_bind_entry {
    std::string expr;
    const char *prefix = "";
    std::string indexpr;          // empty: no indicator
    const char *indprefix = "";
    std::string tname, towner, named;
    int init = 0;                 // vlm_var_init before the assignments
    p_bind_entry *next = nullptr;
};

int p_check_ptr_depth(const p_sym *v);
const char *p_addr_prefix(int type, int whole, int32_t size, int dims);
p_bind_entry *p_gen_bind_array(const p_symlist *list, char side, int *rows);
void p_gen_bind_assign(const p_bind_entry *entries, char side);
void p_bind_free(p_bind_entry *entries);
std::string p_gen_sqlda_static(int rows, char side, int *counter);
int p_hv_count(const p_symlist *list);
std::string p_gen_sqlda_decl(int *counter);
void p_gen_sqlda_alloc(const std::string &name, char side, int count);
int p_gen_mt_binds(const p_symlist *list, char side);
std::string p_gen_fetchspec(int *counter, int direction, const char *value, int icheck);
int p_hv_leaf_count(const p_sym *v);
int p_stmt_add_markers(const void *sym);

// GET / SET DESCRIPTOR and GET DIAGNOSTICS.
void p_gen_htab_open();
int p_desc_item_add(const char *word, const p_sym *sym, const char *expr, int type,
                    int32_t length, int index, int count_form);
void p_gen_desc_get(const char *name, const char *value);
void p_gen_desc_set(const char *name, const char *value);
int p_diag_item_add(const char *word, const p_sym *sym, const char *expr, int type, int index,
                    int stmt_info);
void p_gen_diag_get(const char *exception);

#endif
