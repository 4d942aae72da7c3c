// The routine-text parser: the head of a stored routine's CREATE text (its name, parameter
// list and returned types) read into the parameter list of the statement's parameter block.
// The body is never read.  SQLProcedureColumns completes the entries it writes.
#pragma once

#include "cli.h"

#include <cstddef>
#include <cstdint>

struct cli_stmt;

// One parameter or returned type of a routine.
struct cli_cat_param_entry {
    int32_t ordinal;          // ORDINAL_POSITION
    int32_t column_size;      // from a precision clause, else 0 until completed
    int16_t kind;             // SQL_PARAM_INPUT 1, SQL_PARAM_OUTPUT 4, SQL_RESULT_COL 3; 0 ends the list
    int16_t odbc_type;        // 0: declared LIKE a column (resolved later); -110: not known
    int16_t buffer_length;
    int16_t decimal_digits;
    int16_t radix;
    int16_t datetime_sub;
    char name[130];           // empty for an unnamed returned type
    char type_name[268];      // for a LIKE declaration the column reference as written
    char nullable[4];         // IS_NULLABLE
};

constexpr int32_t CLI_PROC_PARAMS = 34;
constexpr int16_t CLI_PROC_TYPE_UNKNOWN = -110;
constexpr int32_t CLI_PROC_TOKEN_MAX = 260;   // a longer token fails the parse

// A token's or rule's value: its text inline up to 19 characters, else a pooled copy.
struct cli_proctext_value {
    char *pooled;
    int16_t is_pooled;
    char inline_text[22];
};
const char *cli_proctext_text(const cli_proctext_value *v);

// The parser's state, kept after the parameter list in the parameter block.
struct cli_proctext_state {
    const char *input;        // the routine text (NUL-terminated), advanced as it is read
    char **pool;              // the texts allocated during the parse
    int32_t pool_count;
    int32_t pool_cap;
    int16_t failed;           // 0 after an accepted text, -1 after a failure
    int32_t line;             // the scanner's line number
    int32_t prev_char;        // the character before the current token
    int32_t token_length;
    char token[CLI_PROC_TOKEN_MAX + 1];
};

// The statement's parameter block: the parameter list, then the parser's state.
struct cli_cat_param_block {
    cli_cat_param_entry entries[CLI_PROC_PARAMS];
    cli_proctext_state parse;
};

// A row of the type-name table: a name, its ODBC type and the length compared.
struct cli_proctext_type {
    const char *name;
    int16_t odbc_type;
    int16_t length;
};
extern const cli_proctext_type cli_proctext_types[35];

// The work of one parse: the block, the index of the entry being written (left at the
// number of entries filled), and the handle that receives a memory error.
struct cli_proctext_ctx {
    cli_cat_param_block *block;
    int16_t *index;
    cli_handle *h;
    int32_t *warn;
};

// Sets the starting values of a parse of text over a cleared block: the input at the text's
// start, the index 0, line 1, the previous character a line feed.
void cli_proctext_start(cli_cat_param_block *block, int16_t *index, const char *text);

// Parses the text at the block's input position: 0 when it was accepted, -1 when not (the
// failure mark holds the same).  A pooled text that cannot be allocated posts 11061 on
// ctx->h and fails the parse.
int16_t cli_proctext_run(cli_proctext_ctx *ctx);
// The same on the statement's parameter block and current parameter index.
int16_t cli_proctext_parse(cli_stmt *stmt, int32_t *warn);
// Frees the pooled texts of the last parse.
void cli_proctext_cleanup(cli_cat_param_block *block);

// The scanner and the effects, for the grammar (catalog/proc_grammar.y).
int cli_proctext_scan(cli_proctext_value *value, cli_proctext_ctx *ctx);
// v set to text (n bytes), pooled when longer than 19 characters: false when the pool
// cannot grow (11061 posted).
bool cli_proctext_set(cli_proctext_ctx *ctx, cli_proctext_value *v, const char *text, size_t n);
// The words a and b joined by one blank into out.
bool cli_proctext_join(cli_proctext_ctx *ctx, cli_proctext_value *out, const cli_proctext_value *a,
                       const cli_proctext_value *b);
void cli_proctext_precision(cli_proctext_ctx *ctx, const char *first, const char *second);
void cli_proctext_like(cli_proctext_ctx *ctx, const char *name, const char *column);
void cli_proctext_type_lookup(cli_proctext_ctx *ctx, const char *words);
// The ODBC type of a type text by the type-name table (a leading "velmorta." skipped), or -110.
int16_t cli_proctext_type_code(const char *text);
void cli_proctext_out(cli_proctext_ctx *ctx);
// A parameter or a returned type completed: false when the list is full (the parse fails).
bool cli_proctext_param_done(cli_proctext_ctx *ctx);
bool cli_proctext_result_done(cli_proctext_ctx *ctx);
// After a procedure's parameter list: true when the text goes on to a returned-types clause
// (or ends), false when it is accepted here.
bool cli_proctext_returns_follow(const cli_proctext_ctx *ctx);
