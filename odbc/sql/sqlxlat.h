// The statement's SQL text and the escape-clause translator: the SQL buffer, the translation
// block of a statement, the semantic values of the grammar, the scanner and the services the
// grammar's actions call.  Shared by the driver's files only.
#ifndef ODBC_SQL_SQLXLAT_H
#define ODBC_SQL_SQLXLAT_H

#include "cli.h"

#include <cstdint>

struct cli_stmt;

// One parameter of a client function: its direction (1 input, 2 input/output, 4 output; 0
// for none), the server type it travels as, the least buffer length it needs (-1: none) and
// the name of its type.
struct cli_clientfn_param {
    int16_t direction;
    int16_t server_type;
    int16_t min_length;
    const char *type_name;
};

// A client-side function of the driver (large-object and row/collection functions): its name
// and the number of characters compared, the routine that runs it, its parameter count, the
// server routine it executes (none for functions that run in the client only) and its
// parameters.
struct cli_client_func {
    const char *name;
    int32_t compare_len;
    SQLRETURN (*routine)(cli_stmt *stmt, int32_t *warn);
    int16_t param_count;
    const char *signature;
    cli_clientfn_param params[9];
};

// The large-object functions, ended by an entry without a name (lo_clientfns.cpp).
extern const cli_client_func cli_lo_clientfns[];

// The entry whose name begins the text (without regard to case): the large-object table,
// then the row/collection table; null when none.
const cli_client_func *cli_client_func_find(const char *text);

// The semantic value of one grammar symbol: a text, inline when shorter than 20 bytes, else
// in a temporary string of the translation; a number (the sign of an interval literal); and
// whether the token was scanned inside an escape clause.
struct cli_sql_value {
    char *text;
    int16_t heap;
    int16_t in_escape;
    int32_t number;
    char buf[22];
};

// The translation block of a statement: cleared by the engine before each translation.
struct cli_sqlxlat {
    const char *scan;               // the next character to scan
    const char *text_start;         // the first character of the source text
    char **join_conds;              // ON conditions waiting for the WHERE clause (grows)
    int32_t join_count;
    int32_t join_cap;
    char **temps;                   // strings allocated during the translation
    int32_t temp_count;
    int16_t *more_kinds;            // kinds of the second and later statements
    int16_t more_kind_count;
    cli_sql_value token;            // the token just scanned
    int32_t marker_count;           // question marks seen in words
    int16_t error;                  // -1 once the translation has failed
    int16_t returns_value;          // a "?=" procedure call
    int16_t oj_pending;             // between LEFT OUTER JOIN and the token after it
    int16_t echo_off;               // scanned tokens are not copied to the SQL buffer
    int16_t for_update;
    int16_t kind;                   // kind of the first statement (0: none yet)
    int16_t where_current_of;
    int16_t tail_dropped;           // a FOR UPDATE or CURRENT OF tail was left out
    int16_t group_by;
    int16_t several_tables;
    int16_t outer_join;
    int16_t esc_depth;
    int16_t call_seen;
    int16_t open_outer;             // ", OUTER ( " parentheses not yet closed
    int16_t after_open;             // the last token was an escape opening
    uint8_t in_proc;                // between CREATE PROCEDURE and END PROCEDURE
    char database[129];
    char table[129];
    char cursor[129];
};

// The statement's SQL text: the buffer the translated text is written into (capacity and
// length are 32-bit: texts up to the 65535-byte limit fit), the translation block, and the
// fields the translation writes besides it.
struct cli_sqltext {
    char *buf;
    int32_t cap;
    int32_t len;
    cli_sqlxlat xl;
    const cli_client_func *client_func;   // a client function call: no SQL is sent
    uint8_t call_param_flags;             // bit 0: the call returns a value
    int16_t pos_helper;                   // a helper of positioned operations
    cli_stmt *cursor_stmt;                // the statement whose cursor a positioned operation uses
    int32_t pos_value_count;
};

// Capacity of a statement's SQL buffer at allocation.
constexpr int32_t CLI_SQLBUF_INITIAL = 4096;
// The longest source and translated text.
constexpr int32_t CLI_SQL_MAX_TEXT = 65535;
// Server error for a statement text that is too long.
constexpr int32_t CLI_SRV_TEXT_TOO_LONG = -460;
// Driver errors of the translator and SQLNativeSql.
constexpr int32_t CLI_SQLE_SYNTAX = 11060;
constexpr int32_t CLI_SQLE_SYNTAX_QUOTE = 11320;     // secondary: malformed text
constexpr int32_t CLI_SQLE_SYNTAX_FUNC = 11323;      // secondary: function not available
constexpr int32_t CLI_SQLE_TRUNCATED = 11003;
constexpr int32_t CLI_SQLE_BAD_LENGTH = 11071;
constexpr int32_t CLI_SQLE_NO_CURSOR = 11034;

// The context every scanner and grammar call gets: the handle diagnostics go to, the
// connection, the statement and the warning flag.
struct cli_sql_ctx {
    cli_handle *h;
    cli_dbc *dbc;
    cli_stmt *stmt;
    int32_t *warn;
};

// ---- the SQL buffer (sql_buffer.cpp) ------------------------------------------------------

// Appends a text (grown when the length plus the text reaches the capacity); 0, or -1 with
// 11061 posted.
SQLRETURN cli_sqlbuf_append(cli_handle *h, cli_stmt *stmt, const char *text, int32_t *warn);
SQLRETURN cli_sqlbuf_append_n(cli_handle *h, cli_stmt *stmt, const char *text, size_t n, int32_t *warn);
SQLRETURN cli_sqlbuf_putc(cli_handle *h, cli_stmt *stmt, char c, int32_t *warn);
// A zeroed buffer of the new capacity holding the old contents; 0, or -1 with 11061 posted.
SQLRETURN cli_sqlbuf_grow(cli_handle *h, cli_stmt *stmt, int32_t capacity, int32_t *warn);
void cli_sqlbuf_free(cli_stmt *stmt);

// ---- translation (sql_translate.cpp) ------------------------------------------------------

// Fills the statement's SQL buffer from the source text (length in bytes or SQL_NTS; out:
// the SQL text's length).  0 or 1 (warning), -1 with the failure posted on h: -460 for a
// text over 65535 bytes, 11061, the translator's errors unless the no-scan attribute is on.
SQLRETURN cli_translate_sql(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, const char *source, int32_t *length,
                            int32_t *warn);
// Question marks outside single- and double-quoted text.
int32_t cli_count_markers(const char *text);

// ---- the translator (sql_grammar.y, sql_lex.cpp, sql_actions.cpp, stmt_kinds.cpp) ----------

// Parses the statement's source text (text start and scan position set, SQL buffer empty)
// into its SQL buffer, recording kinds, names and flags.  0, or -1 with the error flag set.
int32_t cli_sql_parse(cli_sql_ctx *ctx);
// Frees the temporary strings, the pending join conditions and the further-kind list.
void cli_sql_cleanup(cli_stmt *stmt);
// The next token (0 at the end of the text); its text goes to *value.
int cli_sql_lex(cli_sql_value *value, cli_sql_ctx *ctx);
// The translation block and SQL text of a statement.
cli_sqltext &cli_sqltext_of(cli_stmt *stmt);

// A value's text.
const char *cli_sql_text(const cli_sql_value *v);
// Builds the value as the concatenation of 1 to 10 texts (more fails with -1): inline when
// shorter than 20 bytes, else a temporary string.  0, or -1 with 11061 posted and the
// error flag set.
int32_t cli_sql_set_value(cli_sql_ctx *ctx, cli_sql_value *v, int32_t count, const char *const *texts);
template <typename... T>
int32_t cli_sql_setv(cli_sql_ctx *ctx, cli_sql_value *v, T... texts)
{
    const char *list[] = {texts...};
    return cli_sql_set_value(ctx, v, static_cast<int32_t>(sizeof...(T)), list);
}
// A temporary string of n bytes and a terminator, freed at the end of the translation.
char *cli_sql_alloc(cli_sql_ctx *ctx, size_t n);
// Marks the translation failed with the driver error and its secondary error (0: none).
void cli_sql_fail(cli_sql_ctx *ctx, int32_t error, int32_t secondary);
// The parser's own failures: a token that fits nowhere, or its stack used up.
void cli_sql_parse_failed(cli_sql_ctx *ctx, bool stack_full);

// Records a kind; 0, or -1 with 11061 posted and the error flag set.
int32_t cli_stmt_add_kind(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, int32_t *warn, int16_t kind);
// 1 when the kind is the statement's kind or one of its further kinds.
int32_t cli_stmt_has_kind(cli_stmt *stmt, int16_t kind);
// The kind of the statement's translated text by its leading words; 0, or -1 with 11061
// posted and the error flag set when the word table cannot be built.
int32_t cli_stmt_classify(cli_handle *h, cli_stmt *stmt, int16_t *kind, int32_t *warn);
// Frees the statement-kind word table (the library's unload); the next classification
// builds it again.
void cli_stmt_kinds_release();
// A CURRENT OF phrase: the last UPDATE or DELETE recorded becomes its positioned form.
void cli_stmt_mark_current_of(cli_stmt *stmt);

// Copies at most 128 bytes of the text into a 129-byte name, always terminated.
void cli_copy_name128(char *out, const char *text);

// The grammar's actions (sql_actions.cpp): each builds the rule's value into *out and
// returns 0, or -1 with the failure recorded.
int32_t cli_sql_join_tokens(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *a, const cli_sql_value *b);
void cli_sql_word(cli_sql_ctx *ctx, cli_sql_value *v);
int32_t cli_sql_function(cli_sql_ctx *ctx, cli_sql_value *out, int token, const cli_sql_value *fname,
                         const cli_sql_value *a, const cli_sql_value *b, const cli_sql_value *c);
int32_t cli_sql_generic_function(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *tokens);
int32_t cli_sql_datetime_literal(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *kw,
                                 const cli_sql_value *text);
int32_t cli_sql_interval_literal(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *kw, int32_t negative,
                                 const cli_sql_value *text, const cli_sql_value *qualifier);
int32_t cli_sql_word_escape(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *open,
                            const cli_sql_value *word, const cli_sql_value *text, const cli_sql_value *close);
int32_t cli_sql_call_escape(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *open,
                            const cli_sql_value *tokens, const cli_sql_value *close);
// An ON condition of an outer join, held for the WHERE clause.
int32_t cli_sql_add_join_cond(cli_sql_ctx *ctx, const cli_sql_value *cond);
// The pending conditions as a WHERE clause of their own (" WHERE c1 AND c2 ").
int32_t cli_sql_emit_join_where(cli_sql_ctx *ctx);
// The pending conditions ahead of the query's own WHERE condition (" c1 AND  c2 AND ").
int32_t cli_sql_emit_join_and(cli_sql_ctx *ctx);
// Closes the open OUTER parentheses.
int32_t cli_sql_close_outer(cli_sql_ctx *ctx);
// The server's own OUTER word in a FROM list.
void cli_sql_check_outer(cli_sql_ctx *ctx, const cli_sql_value *item);
// Appends unless echo is suppressed.
int32_t cli_sql_echo(cli_sql_ctx *ctx, const char *text);

#endif
