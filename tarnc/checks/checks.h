// The statement checks: the walk over a parsed statement list (p_check_stmts) with its
// dispatch by statement kind, the generation-context word that says whether code is written,
// the handler table through which an accepted statement reaches the call writers, the
// resolution of host-variable references against their declarations, and the checks of the
// connection, session, transaction and database statements.
#ifndef TARNC_CHECKS_CHECKS_H
#define TARNC_CHECKS_CHECKS_H

#include "parse_tree.h"

#include <cstdint>

struct p_sym;
struct p_cname;
struct p_clause;
struct p_hostref;
struct p_decl;

// ---- Generation context -------------------------------------------------------------------

// Clause marks, the suppression bit and the indicator bit of the generation-context word.
constexpr int32_t P_GC_CLAUSES = 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40 | 0x100;
constexpr int32_t P_GC_SUPPRESS = 0x10;
constexpr int32_t P_GC_INDICATORS = 0x80;

extern int32_t p_genctx;
// Set while the literal text of a PREPARE is parsed and checked in place (the front end's
// p_inliteral is the same flag).
extern int &p_in_prepared_text;

int p_genctx_set(int kind, int32_t bits);
int p_genctx_clear(int kind, int32_t bits);
int p_genctx_test(int kind);
int32_t p_genctx_get();
void p_genctx_put(int32_t word);

int p_gen_generic(void *body);
int p_gen_grant(void *body);
int p_chk_expr_hostvar(p_hostref *ref, int nobind, p_chkctx *ctx);

// ---- Handler table ------------------------------------------------------------------------

// The operands of one handler call.
struct p_operand_rec {
    const char *text1;
    const char *text2;
    p_cname *entry1;
    p_cname *entry2;
    int16_t selector;   // 0 cursor, 1 statement, 2 either
};
p_operand_rec *p_operand_rec_clear(p_operand_rec *rec);

using p_cg_handler = int (*)(void *body, void *, void *, int32_t extra);
constexpr int P_CGTAB_SLOTS = 62;
extern const p_cg_handler p_cgtab[P_CGTAB_SLOTS];

// The text of a name operand (a clause of kind 11 identifier, 12 string, 141 host variable):
// an identifier as it stands, a string as a C string literal, a host variable as its
// resolved C expression.  With a record the identifier or string is entered in the name
// table (declared when declare is 1) with the record's selector as its kind.  Null after a
// diagnostic (a host variable that cannot be resolved).
const char *p_operand_text(const p_clause *operand, p_operand_rec *rec, int declare);
// A host-variable reference's C expression after resolution (null after a diagnostic).
const char *p_hv_resolve_name(p_hostref *ref);

// ---- Host-variable resolution -------------------------------------------------------------

// The bare name of a reference (its first component), or null.
const char *p_hv_name(const p_hostref *ref);
// *text: the bare name on entry, the C expression on success; *entry: the variable's symbol
// on entry, the innermost member reached on success.  0, or -1 after a diagnostic.
int p_hv_resolve(const p_hostref *ref, const char **text, p_sym **entry);
// Inside the literal text of a PREPARE a host variable cannot be had (the server reads the
// text): 1 after the error naming it (-201), else 0.
int p_hv_prepared_refusal(const p_hostref *ref);
// 0 when the operand is usable, 1 after a diagnostic; its resolved text in *text.
int p_hv_check_operand(p_hostref *ref, const char **text, int require_char, int bind);

// An error of the preprocessor's own numbers at a position of the statement (its line: the
// statement's first line plus the line ends before the position's offset).
void p_chk_error(int32_t message, const char *arg1, const char *arg2, const p_pos *pos);

// ---- Checking frame -----------------------------------------------------------------------

// The statement kinds whose checks are not built yet are refused with this error, naming
// the kind.
constexpr int32_t P_MSG_KIND_UNCHECKED = -33212;
// 1: no statement but a declare section is checked; each gets its server text in a comment.
// The program never sets it; the front end's tests of the parser, the server text and pass
// two do, for statements of every family with undeclared host variables.
extern int p_checks_parse_only;

int p_chk_declare_section(const p_decl *list, p_sym *structure);
int p_chk_marker(const void *constant, int *tag, p_chkctx *ctx);

// The checks of the connection, session and database statements and the status-macro
// switches, by kind.
int p_chk_connect(void *body, p_chkctx *ctx);
int p_chk_whenever(void *body, p_chkctx *ctx);
int p_chk_create_routine_from(void *body, p_chkctx *ctx);
int p_chk_set_autofree(void *body, p_chkctx *ctx);
int p_chk_set_defprep(void *body, p_chkctx *ctx);
int p_chk_setdormant(void *body, p_chkctx *ctx);
// BEGIN, COMMIT, ROLLBACK WORK: a clause whose kind is the statement word (3, 6, 29); the
// statement's flags word carries BEGIN WORK's mode.
int p_chk_transaction(void *body, int32_t flags, p_chkctx *ctx);
// The database statements (a p_db_stmt): refused inside a routine but for DROP DATABASE,
// their parameter markers, then the check of the operation.  The front end's database-option
// word is cleared after it.  0 accepted, -1 rejected.
int p_chk_database(void *body, p_chkctx *ctx);
// By operation: 0 accepted, 1 after a diagnostic.
int p_chk_db_create(void *body, p_chkctx *ctx);
int p_chk_db_close(void *body, p_chkctx *ctx);
int p_chk_db_drop(void *body, p_chkctx *ctx);
int p_chk_db_rollforward(void *body, p_chkctx *ctx);
int p_chk_db_open(void *body, p_chkctx *ctx);
int p_chk_db_start(void *body, p_chkctx *ctx);
// SET SESSION (a p_label_stmt), SET DATASKIP (a clause with its name list) and the role
// statements (kind 30, a p_role_stmt): each host-variable value a character variable, bound.
int p_chk_set_session(void *body, p_chkctx *ctx);
int p_chk_set_dataskip(void *body, p_chkctx *ctx);
int p_chk_kind30(void *body, p_chkctx *ctx);
// The dynamic-SQL and cursor statements (each: 0 accepted, 1 after a diagnostic).  Each
// tests its host variables, fills the statement's input and output lists and its USING /
// INTO descriptors, and calls its slot unless generation is suppressed.  PREPARE checks the
// statement of a literal text in place; DECLARE checks the INSERT, SELECT or routine call of
// its cursor as a statement of its own, generation suppressed.
int p_chk_prepare(void *body, p_chkctx *ctx);
int p_chk_declare(void *body, p_chkctx *ctx);
int p_chk_open(void *body, p_chkctx *ctx);
int p_chk_fetch(void *body, p_chkctx *ctx);
int p_chk_put(void *body, p_chkctx *ctx);
int p_chk_close(void *body, p_chkctx *ctx);
int p_chk_free(void *body, p_chkctx *ctx);
int p_chk_flush(void *body, p_chkctx *ctx);
int p_chk_describe(void *body, p_chkctx *ctx);
int p_chk_execute(void *body, p_chkctx *ctx);
int p_chk_exec_immediate(void *body, p_chkctx *ctx);
// Descriptors and diagnostics.  GET and SET DESCRIPTOR write their host-variable table and
// call while they check, item by item; their slots write nothing.
int p_chk_alloc_descriptor(void *body, p_chkctx *ctx);
int p_chk_dealloc_descriptor(void *body, p_chkctx *ctx);
int p_chk_get_descriptor(void *body, p_chkctx *ctx);
int p_chk_set_descriptor(void *body, p_chkctx *ctx);
int p_chk_get_diagnostics(void *body, p_chkctx *ctx);
int p_chk_kind139(void *body, p_chkctx *ctx);

// ---- SELECT, INSERT, UPDATE, DELETE and their expressions --------------------------------

struct p_expr;
struct p_query;
struct p_coldef;
struct p_colref;

// The walk over an expression list: names, constants and parameter markers, host variables
// (bound where a clause mark is set, refused outside every clause), subqueries (under a saved
// generation word), casts, CASE, aggregates, built-in functions behind call syntax and
// ESCAPE.  0, or -1 after a diagnostic.
int p_chk_expr(p_expr *list, p_chkctx *ctx);
int p_chk_constant(p_expr *e, p_chkctx *ctx);
int p_chk_aggregate(p_expr *e, p_chkctx *ctx);
int p_chk_escape(p_expr *e, p_chkctx *ctx);
int p_chk_dbinfo(p_expr *call, const char *name, p_expr *args, p_chkctx *ctx);
// The row of a built-in function name (case-sensitive), or null.
const void *p_builtin_find(const char *name);
int p_chk_typedecl(const p_coldef *type, const p_pos *pos, p_chkctx *ctx);
int p_chk_default(const p_coldef *type, const char *name, const p_expr *value, p_chkctx *ctx);
// A cast record (the expression and its declared type).
int p_chk_typed_list(void *record, p_chkctx *ctx);
int p_chk_varref(int rules, p_expr *node, p_expr **replacement, p_chkctx *ctx);
int p_chk_varlist(p_colref *list, int rules, p_expr **replacement, p_chkctx *ctx);
int p_splvar_find(int number, p_splvar **out, p_chkctx *ctx);
// The statement checks (0 or -1) and their generation steps (0, or -1 when the writer
// failed; nothing is written while generation is suppressed).
int p_chk_select(void *body, p_stmt *stmt, p_chkctx *ctx);
int p_chk_query_block(p_query *q, p_chkctx *ctx);
int p_chk_insert(void *body, p_chkctx *ctx);
int p_chk_update(void *body, p_chkctx *ctx);
int p_chk_delete(void *body, p_chkctx *ctx);
int p_chk_select_gen(void *body);
int p_chk_insert_gen(void *body);
int p_chk_update_gen(void *body);
int p_chk_delete_gen(void *body);
// EXECUTE PROCEDURE or FUNCTION (the grammar gives it the kind of CALL, 51): the arguments
// host variables bound, the INTO list into the output list, then slot 17.  0 or -1.
int p_chk_exec_routine(void *body, p_chkctx *ctx);
// A SELECT's INTO list into the output list: 0, or 1 after a diagnostic.
int p_chk_into_list(p_expr *into);
int p_chk_kind140(void *body, p_chkctx *ctx);

// ---- Definitions, privileges, SET and the other statements (0, or -1 after a diagnostic) --

// While one lives, generation is suppressed; the generation word and the statement-type code
// the checks set are put back when it ends (statements inside a trigger, a schema or a
// routine are part of the text of the statement around them and write nothing of their own).
struct p_unwritten {
    p_unwritten();
    ~p_unwritten();
    p_unwritten(const p_unwritten &) = delete;
    p_unwritten &operator=(const p_unwritten &) = delete;
    int32_t genctx;
    int32_t stmt_type;
};
int p_check_stmts_unwritten(p_stmt *list, p_chkctx *ctx);

int p_chk_view(void *body, p_chkctx *ctx);
int p_chk_table(void *body, p_chkctx *ctx);
int p_chk_index(void *body, p_chkctx *ctx);
int p_chk_alter_fragment(void *body, p_chkctx *ctx);
// Checked like the other definitions and sent the same way.
int p_chk_access_method(void *body, p_chkctx *ctx);
int p_chk_type_def(void *body, p_chkctx *ctx);
int p_chk_kind106(void *body, p_chkctx *ctx);
int p_chk_kind101(void *body, p_chkctx *ctx);
// The trigger's actions are checked with generation suppressed; the trigger is one call.
int p_chk_trigger(void *body, p_chkctx *ctx);
// A qualified name inside a trigger's actions whose qualifier may be one of its correlation
// names: 0 a correlation reference, -1 after a diagnostic (-732 outside the FOR EACH ROW
// actions, -731 for a row the event does not have), 1 not a correlation name.
int p_corr_ref(const p_name *qualifier, const p_pos *pos, p_chkctx *ctx);
int p_chk_grant(void *body, p_chkctx *ctx);
int p_chk_set_option(void *body, p_chkctx *ctx);
int p_chk_set_debug_file(void *body, p_chkctx *ctx);
int p_chk_kind75(void *body, p_chkctx *ctx);
int p_chk_rename(void *body, p_chkctx *ctx);
// Without a target the statement becomes its table half (mode 1, not written) followed in
// the list by a new routine half (mode 2), which writes the text once.
int p_chk_update_stats(void *body, p_stmt *stmt, p_chkctx *ctx);
int p_chk_set_objmode(void *body, p_chkctx *ctx);
int p_chk_kind157(void *body, p_chkctx *ctx);
int p_chk_kind156(void *body, p_chkctx *ctx);
int p_chk_type_stmt(void *body, p_chkctx *ctx);
int p_chk_set_resident(void *body, p_chkctx *ctx);
// 1 after a diagnostic.
int p_chk_kind142(void *body, p_chkctx *ctx);

// ---- Routines and the routine language (0, or -1 after a diagnostic) ----------------------

struct p_param;
struct p_coldef;
// Variable definitions under rule flags 0x1 no routine types, 0x2 defaults only on GLOBAL,
// 0x4 no LIKE, 0x8 no SERIAL types, 0x10 no record for an unnamed entry.
int p_chk_vardefs(p_param *list, int rules, p_chkctx *ctx);
bool p_type_lacks_elements(const p_coldef *t);
// A name that may be a routine variable (rule flags 0x1 assignment target, 0x4 not GLOBAL):
// 0 a variable (its number in *number), -1 after a diagnostic, 1 not a variable in scope.
int p_spl_name_ref(int rules, const p_name *name, const p_pos *pos, int16_t *number,
                   p_chkctx *ctx);
// The routine definition, and the statement around it: its listing file, the check, the
// routine written once with its whole text.
int p_chk_routine_def(void *body, p_chkctx *ctx);
int p_chk_routine_stmt(void *body, p_chkctx *ctx);
int p_chk_spl_block(void *body, p_chkctx *ctx);
int p_chk_let(void *body, p_chkctx *ctx);
// A call statement becomes a CALL (kind 51) alone, a LET with result variables (kind 46).
int p_chk_call_or_let(void *body, p_stmt *stmt, p_chkctx *ctx);
int p_chk_spl_call(void *body, p_chkctx *ctx);
int p_chk_while(void *body, p_chkctx *ctx);
int p_chk_if(void *body, p_chkctx *ctx);
int p_chk_raise(void *body, p_chkctx *ctx);
int p_chk_kind67(void *body, p_chkctx *ctx);
int p_chk_trace(void *body, p_chkctx *ctx);
int p_chk_for(void *body, p_chkctx *ctx);
int p_chk_return(void *body, p_chkctx *ctx);
int p_chk_exit_continue(void *body, p_chkctx *ctx);
int p_chk_foreach(void *body, p_chkctx *ctx);
// Inside a routine: SELECT ... INTO made a LET (and checked: 0), a SELECT outside a FOREACH
// refused, UPDATE and DELETE WHERE CURRENT OF a FOREACH cursor.  1: go on with the check
// of the statement's kind; -1 after a diagnostic.
int p_chk_routine_dml(p_stmt *stmt, p_chkctx *ctx);

#endif
