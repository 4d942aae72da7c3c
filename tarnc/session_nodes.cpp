// Constructors of the database, session, administration, routine and routine-language
// records (session_nodes.h) and the parse-context accumulators of those statements.
#include "session_nodes.h"

#include "sql_lexer.h"
#include "tarnc.h"

#include <cstring>

// Builds the records that the session dump later prints, and defines globals that hold parts of a
// statement while it is being parsed. A constructor here makes its record through sess_make or
// p_record, fills it from its arguments and stores it in *out, or hands the work to another
// constructor. The result is 0, or -1 when no record could be made. Of the globals defined here,
// the code below reads only the two for GUID statements.
int32_t p_dbopt_word = 0;
int32_t p_guid_options = 0;
// Read together with p_guid_options by p_new_guid_stmt, so both must hold the current statement's
// values before that call.
p_name *p_guid_name = nullptr;
int16_t p_readonly_mark = 0;
int32_t p_setobj_target = 0;

namespace {

// The longest password SET DBPASSWORD takes, in bytes.
constexpr int sess_password_max = 32;

// A record of the type at the current token's position, or -1.
template <typename T> int sess_make(T **out)
{
    // On failure out is left as it was. The constructors pass their own local pointer and assign
    // the caller's only at the end, so a caller never sees a record that is half filled.
    T *r = p_placed<T>();
    if (r == nullptr)
        return -1;
    *out = r;
    return 0;
}

} // namespace

// ---- Databases, sessions, administration --------------------------------------------------

int p_new_db_stmt(p_db_stmt **out, int operation, int32_t options, p_name *database,
                  p_name *server, p_name *space, p_name *log_file, p_name *password)
{
    p_db_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    // Operation codes are narrowed to 16 bits here and in the constructors below, so a code has to
    // fit; the options word keeps its 32 bits.
    r->operation = static_cast<int16_t>(operation);
    r->options = options;
    r->database = database;
    r->server = server;
    r->space = space;
    r->log_file = log_file;
    r->password = password;
    *out = r;
    return 0;
}

// Counts bytes, not characters. A missing literal or one without text counts as 0, the same as an
// empty one.
int p_string_length(const p_name *literal)
{
    return literal != nullptr && literal->text != nullptr
               ? static_cast<int>(std::strlen(literal->text))
               : 0;
}

int p_new_role_stmt(p_role_stmt **out, int operation, p_name *name, p_name *password)
{
    // Checked before the record is made: 32 bytes pass, 33 report error 64 at the password's
    // position and give -1. A role without a password skips the test.
    if (password != nullptr && p_string_length(password) > sess_password_max) {
        p_sem_error(password->pos, 64, nullptr, nullptr);
        return -1;
    }
    p_role_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    r->name = name;
    r->password = password;
    *out = r;
    return 0;
}

int p_new_guid_stmt(p_guid_stmt **out, int operation)
{
    p_guid_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    // Options and name come from the globals and not from arguments. Neither is cleared here, so
    // their values stay until something else assigns them.
    r->options = p_guid_options;
    r->name = p_guid_name;
    *out = r;
    return 0;
}

int p_new_label_stmt(p_label_stmt **out, int operation, p_expr *value)
{
    p_label_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    r->value = value;
    *out = r;
    return 0;
}

int p_new_table_label_stmt(p_table_label_stmt **out, int operation, p_tabref *table,
                           p_expr *value, int32_t first_size, int32_t next_size)
{
    p_table_label_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    r->table = table;
    r->value = value;
    r->first_size = first_size;
    r->next_size = next_size;
    *out = r;
    return 0;
}

// The name is a table reference and the fragments are a p_name chain, which may be null; the dump
// then prints no fragment lines.
int p_new_resident_stmt(p_resident_stmt **out, int object, p_tabref *name, p_name *fragments,
                        int state)
{
    p_resident_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->object = static_cast<int16_t>(object);
    r->name = name;
    r->fragments = fragments;
    r->state = static_cast<int16_t>(state);
    *out = r;
    return 0;
}

int p_new_updstats(p_updstats **out, int mode, p_tabref *target, p_colref *columns,
                   p_expr *resolution, int level, int distributions, p_param *param_types,
                   p_tabref *specific, int types_written)
{
    // Cleared ahead of the allocation, so this global is zero after the call even when the call
    // fails.
    p_locdecimal = 0;
    p_updstats *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    // Set to the same value for every statistics record; the dump shows it as one=1.
    r->always_one = 1;
    r->mode = static_cast<int16_t>(mode);
    r->target = target;
    r->columns = columns;
    r->resolution = resolution;
    r->level = static_cast<int16_t>(level);
    r->distributions = static_cast<int16_t>(distributions);
    r->param_types = param_types;
    r->specific = specific;
    r->types_written = static_cast<int16_t>(types_written);
    *out = r;
    return 0;
}

int p_new_optical_stmt(p_optical_stmt **out, int operation, p_tabref *cluster,
                       p_tabref *table, p_colref *cluster_columns, p_colref *on_columns,
                       int32_t size)
{
    p_optical_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    r->cluster = cluster;
    r->table = table;
    r->cluster_columns = cluster_columns;
    r->on_columns = on_columns;
    r->size = size;
    *out = r;
    return 0;
}

// Wraps a host variable as a p_name so that it can stand wherever a name is expected. The text
// member then holds the reference's address and not characters, so readers must test kind for
// P_OP_HOSTVAR first, as sd_names does.
int p_new_hostvar_name(p_name **out, void *hostref)
{
    p_name *n = nullptr;
    if (sess_make(&n) != 0)
        return -1;
    n->plain = 1;
    n->kind = P_OP_HOSTVAR;
    n->text = static_cast<char *>(hostref);
    *out = n;
    return 0;
}

// ---- Routines and the routine language ------------------------------------------------------

int p_new_routine_stmt(p_routine_stmt **out, int operation, int routine_type, p_tabref *name)
{
    p_routine_stmt *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    r->routine_type = routine_type;
    r->name = name;
    *out = r;
    return 0;
}

// The value is untyped here, but both dumps read it as a p_operand, so that is what a caller must
// pass.
int p_new_modifier(p_modifier **out, int kind, void *value, int operation)
{
    p_modifier *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->operation = static_cast<int16_t>(operation);
    r->kind = kind;
    r->value = value;
    *out = r;
    return 0;
}

// The definition and the LIKE column are independent fields, and the dump accepts either of them
// as null.
int p_new_param(p_param **out, int32_t marks, p_name *name, p_coldef *definition,
                p_colref *like)
{
    p_param *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->marks = marks;
    r->name = name;
    r->definition = definition;
    r->like = like;
    *out = r;
    return 0;
}

int p_new_block(p_block **out, p_param *declarations, p_exception_handler *handlers,
                p_stmt *stmts, p_external *external)
{
    p_block *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    // An external body reuses the declarations field for its p_external, and body_kind 1 is the
    // mark by which sd_block knows it. The other three arguments are ignored in that case.
    if (external != nullptr) {
        r->body_kind = 1;
        r->declarations = external;
    } else {
        r->declarations = declarations;
        r->handlers = handlers;
        r->stmts = stmts;
    }
    // Set for both forms of body; the dump prints it as word=2 unless it is changed later.
    r->end_word = 2;
    *out = r;
    return 0;
}

int p_new_external(p_external **out, p_name *name, int style, p_name *language, int variance)
{
    // Made with p_record and not through sess_make; the dump prints this record's line without a
    // position.
    auto *r = p_record<p_external>();
    if (r == nullptr)
        return -1;
    r->name = name;
    r->style = static_cast<int16_t>(style);
    r->language = language;
    r->variance = static_cast<int16_t>(variance);
    *out = r;
    return 0;
}

int p_new_let(p_let **out, p_expr *targets, p_expr *values)
{
    p_let *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->targets = targets;
    r->values = values;
    *out = r;
    return 0;
}

// A RETURN gets no record type of its own but an ordinary clause. The session dump reads word b of
// a RETURN clause as an expression, so that is where the returned values belong.
int p_new_return(p_clause **out, int kind, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                 intptr_t e)
{
    return p_new_clause(out, kind, a, b, c, d, e);
}

int p_new_while(p_while **out, p_expr *condition, p_block *body)
{
    p_while *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->condition = condition;
    r->body = body;
    *out = r;
    return 0;
}

int p_new_for(p_for **out, p_colref *variable, p_range *ranges, p_block *body)
{
    p_for *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->variable = variable;
    r->ranges = ranges;
    r->body = body;
    *out = r;
    return 0;
}

// One element of the list that p_new_for takes; the dump follows its next link and treats a null
// step as not written.
int p_new_range(p_range **out, p_expr *from, p_expr *to, p_expr *step)
{
    p_range *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->from = from;
    r->to = to;
    r->step = step;
    *out = r;
    return 0;
}

// The kind must match the source: the dump reads it as a p_query_block for 32 and as a p_expr for
// other kinds.
int p_new_foreach(p_foreach **out, int kind, p_expr *targets, p_name *cursor, void *source,
                  p_block *body)
{
    p_foreach *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->kind = static_cast<int16_t>(kind);
    r->targets = targets;
    r->cursor = cursor;
    r->source = source;
    r->body = body;
    *out = r;
    return 0;
}

// The ELIF branches arrive as a ready chain of p_new_elif records, and the dump prints them in
// chain order.
int p_new_if(p_if **out, p_expr *condition, p_stmt *then_stmts, p_elif *elifs,
             p_stmt *else_stmts)
{
    p_if *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->condition = condition;
    r->then_stmts = then_stmts;
    r->elifs = elifs;
    r->else_stmts = else_stmts;
    *out = r;
    return 0;
}

int p_new_elif(p_elif **out, p_expr *condition, p_stmt *stmts)
{
    p_elif *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->condition = condition;
    r->stmts = stmts;
    *out = r;
    return 0;
}

// The body is a p_block, so a handler can have declarations and handlers of its own.
int p_new_exception_handler(p_exception_handler **out, int32_t resume, p_expr *errors,
                            p_colref *set_vars, p_block *body)
{
    p_exception_handler *r = nullptr;
    if (sess_make(&r) != 0)
        return -1;
    r->resume = resume;
    r->errors = errors;
    r->set_vars = set_vars;
    r->body = body;
    *out = r;
    return 0;
}

int p_new_routine_call(p_expr **out, p_dotname *path, p_expr *arguments)
{
    p_tabref *name = nullptr;
    p_expr *callee = nullptr;
    // The path becomes a table reference, and that becomes the operand of an expression with code
    // 44. The || stops at the first failure, so the second call does not run with a null name.
    if (p_new_tabref_path(&name, path) != 0 || p_new_operand_expr(&callee, 44, name) != 0)
        return -1;
    // The call itself is an expression with code 45, which takes the callee and then the
    // arguments; its result is returned unchanged.
    return p_new_expr(out, 0, 45, callee, arguments);
}
