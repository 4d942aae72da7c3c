// The routine-text parser's scanner, the effects of its grammar and the type-name table
// (proc_text.h; the grammar is catalog/proc_grammar.y).
#include "catalog/proc_text.h"

#include "proc_grammar.hpp"
#include "stmt.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// The lookup compares each name as a prefix and takes the first hit, so a longer name must stand
// before a shorter one it begins with: datetime before date, decimal before dec, int8 and integer
// before int, serial8 before serial, timestamp before time. "character varying" gives 12, while a
// plain "character" falls through to "char" and gives 1. The length must equal the name's own
// length.
const cli_proctext_type cli_proctext_types[35] = {
    {"bigint", -5, 6},     {"binary", -2, 6},        {"bit", -7, 3},
    {"byte", -4, 4},       {"blob", -4, 4},          {"character varying", 12, 17},
    {"char", 1, 4},        {"clob", -1, 4},          {"datetime", 11, 8},
    {"date", 9, 4},        {"decimal", 3, 7},        {"dec", 3, 3},
    {"double", 8, 6},      {"float", 6, 5},          {"integer", 4, 7},
    {"int8", -5, 4},       {"int", 4, 3},            {"lvarchar", -1, 8},
    {"money", 3, 5},       {"nchar", 1, 5},          {"numeric", 2, 7},
    {"nvarchar", -1, 8},   {"real", 7, 4},           {"serial8", -5, 7},
    {"serial", 4, 6},      {"smallfloat", 7, 10},    {"smallint", 5, 8},
    {"sqludtvar", 40, 9},  {"sqludtfixed", 41, 11},  {"tinyint", -6, 7},
    {"timestamp", 11, 9},  {"time", 10, 4},          {"text", -1, 4},
    {"varchar", 12, 7},    {"varbinary", -3, 9},
};

namespace {

struct proc_keyword {
    const char *word;
    int token;
};
// Whole words are compared, so the order of these rows is free. RETURNS and RETURNING share one
// token, and the grammar sees no difference between them.
const proc_keyword proc_keywords[] = {
    {"BYTE", PT_BYTE},           {"CREATE", PT_CREATE},       {"DBA", PT_DBA},
    {"DEFAULT", PT_DEFAULT},     {"LIKE", PT_LIKE},           {"NULL", PT_NULL_KW},
    {"PROCEDURE", PT_PROCEDURE}, {"REFERENCES", PT_REFERENCES}, {"RETURNING", PT_RETURNING},
    {"RETURNS", PT_RETURNING},   {"FUNCTION", PT_FUNCTION},   {"OUT", PT_OUT},
    {"SPECIFIC", PT_SPECIFIC},   {"WITH", PT_WITH},           {"END", PT_END},
    {"DOCUMENT", PT_DOCUMENT},   {"TEXT", PT_TEXT},           {"DEFINE", PT_DEFINE},
    {"EXTERNAL", PT_EXTERNAL},
};

// Bytes the scanner reads as a blank.
bool proc_blank(unsigned char c) { return c == ' ' || (c >= 1 && c <= 30) || c >= 128; }
bool proc_ident_start(unsigned char c) { return (c < 128 && std::isalpha(c) != 0) || c == '_' || c == '"'; }
bool proc_ident_char(unsigned char c)
{
    // The dot, colon and at sign keep a qualified name such as owner.table.column in one token.
    return proc_ident_start(c) || (c >= '0' && c <= '9') || c == '$' || c == '.' || c == ':' || c == '@';
}
// The white space of the type lookup and the returns check: ASCII only.
bool proc_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

cli_cat_param_entry &current(cli_proctext_ctx *ctx) { return ctx->block->entries[*ctx->index]; }

// src copied into a field of size bytes, cut to fit.
void put_field(char *field, size_t size, const char *src)
{
    // The size must be at least 1, since size - 1 would wrap at 0.
    const size_t n = std::min(std::strlen(src), size - 1);
    std::memcpy(field, src, n);
    field[n] = 0;
}

// A NUMBER's decimal value, held at the type's largest.
int32_t number_value(const char *text, int32_t most)
{
    int64_t v = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Testing after each digit keeps v far from overflowing: with a limit of 32767, "40000"
        // reaches 40000 at its fifth digit and gives 32767. Text without a leading digit gives 0.
        if (v > most)
            return most;
    }
    return static_cast<int32_t>(v);
}

}   // namespace

const char *cli_proctext_text(const cli_proctext_value *v)
{
    if (v->is_pooled != 0)
        return v->pooled != nullptr ? v->pooled : "";
    // This pointer lies inside the value itself, so it goes stale when the value is overwritten or
    // goes away; a pooled one lasts until the clean-up.
    return v->inline_text;
}

void cli_proctext_start(cli_cat_param_block *block, int16_t *index, const char *text)
{
    // The text is borrowed, not copied, and must outlive the parse. The pool fields are left alone
    // here, which is why the block has to be cleared beforehand.
    block->parse.input = text;
    block->parse.line = 1;
    block->parse.prev_char = '\n';
    block->parse.token_length = 0;
    *index = 0;
}

bool cli_proctext_set(cli_proctext_ctx *ctx, cli_proctext_value *v, const char *text, size_t n)
{
    *v = cli_proctext_value{};
    // The field has 22 bytes, so n up to 19 stays inline and 20 goes to the pool.
    if (n < sizeof v->inline_text - 2) {
        std::memcpy(v->inline_text, text, n);
        v->inline_text[n] = 0;
        return true;
    }
    cli_proctext_state &st = ctx->block->parse;
    if (st.pool_count == st.pool_cap) {
        // The result goes to a separate pointer because a failed realloc leaves the old array
        // allocated, and the clean-up must still find it in st.pool.
        auto **grown = static_cast<char **>(std::realloc(st.pool, sizeof(char *) * (st.pool_cap + 16)));
        if (grown == nullptr) {
            cli_post_error(ctx->h, CLI_E_MEMORY, ctx->warn);
            return false;
        }
        st.pool = grown;
        st.pool_cap += 16;
    }
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr) {
        cli_post_error(ctx->h, CLI_E_MEMORY, ctx->warn);
        return false;
    }
    std::memcpy(copy, text, n);
    copy[n] = 0;
    // The pool owns the copy and the value merely points to it, so values can be copied or dropped
    // by the parser without freeing anything.
    st.pool[st.pool_count++] = copy;
    v->pooled = copy;
    v->is_pooled = 1;
    return true;
}

bool cli_proctext_join(cli_proctext_ctx *ctx, cli_proctext_value *out, const cli_proctext_value *a,
                       const cli_proctext_value *b)
{
    const char *x = cli_proctext_text(a);
    const char *y = cli_proctext_text(b);
    const size_t nx = std::strlen(x);
    const size_t ny = std::strlen(y);
    char small[32];
    // Room for both words, the blank and one spare byte; "double" and "precision" need 17 and stay
    // on the stack. Building the text here first also lets out be the same value as a or b, since
    // the set clears its target before copying.
    char *buf = nx + ny + 2 <= sizeof small ? small : static_cast<char *>(std::malloc(nx + ny + 2));
    if (buf == nullptr) {
        cli_post_error(ctx->h, CLI_E_MEMORY, ctx->warn);
        return false;
    }
    std::memcpy(buf, x, nx);
    buf[nx] = ' ';
    std::memcpy(buf + nx + 1, y, ny);
    const bool ok = cli_proctext_set(ctx, out, buf, nx + ny + 1);
    if (buf != small)
        std::free(buf);
    return ok;
}

int cli_proctext_scan(cli_proctext_value *value, cli_proctext_ctx *ctx)
{
    cli_proctext_state &st = ctx->block->parse;
    *value = cli_proctext_value{};
    const auto *p = reinterpret_cast<const unsigned char *>(st.input);
    while (*p != 0 && proc_blank(*p)) {
        if (*p == '\n')
            ++st.line;
        st.prev_char = *p++;
    }
    st.input = reinterpret_cast<const char *>(p);
    if (*p == 0)
        return PT_YYEOF;   // no further input
    size_t n = 1;
    // An unlisted character, such as an equals sign, keeps this default and becomes a one-byte
    // identifier token instead of an error.
    int token = PT_IDENT;
    if (proc_ident_start(*p)) {
        while (p[n] != 0 && proc_ident_char(p[n]))
            ++n;
    } else if (*p >= '0' && *p <= '9') {
        token = PT_NUMBER;
        while (p[n] >= '0' && p[n] <= '9')
            ++n;
    } else if (*p == '(' || *p == ')' || *p == ',' || *p == ';') {
        // Punctuation is its own token number.
        token = *p;
    }
    st.input += n;
    st.prev_char = p[n - 1];
    // A token longer than the scanner holds fails the parse.
    if (n > static_cast<size_t>(CLI_PROC_TOKEN_MAX))
        return PT_CLI_PTYYUNDEF;
    std::memcpy(st.token, p, n);
    st.token[n] = 0;
    st.token_length = static_cast<int32_t>(n);
    // The second test keeps those one-byte leftovers out of the keyword search.
    if (token == PT_IDENT && proc_ident_start(*p)) {
        for (const proc_keyword &k : proc_keywords) {
            // The length test comes first so that "DEFAULTS" or "END1" stays an identifier.
            if (std::strlen(k.word) == n && strncasecmp(k.word, st.token, n) == 0) {
                token = k.token;
                break;
            }
        }
    }
    if (!cli_proctext_set(ctx, value, st.token, n))
        return PT_CLI_PTYYUNDEF;
    return token;
}

int16_t cli_proctext_type_code(const char *text)
{
    if (strncasecmp(text, "velmorta.", 9) == 0)
        text += 9;
    for (const cli_proctext_type &t : cli_proctext_types) {
        if (strncasecmp(text, t.name, static_cast<size_t>(t.length)) == 0)
            return t.odbc_type;
    }
    return CLI_PROC_TYPE_UNKNOWN;
}

// Tries the whole text as a type, then the text after its first word. For "p1 decimal" the first
// try fails, the second gives 3, and the entry gets the name "p1" and the type name "DECIMAL".
void cli_proctext_type_lookup(cli_proctext_ctx *ctx, const char *words)
{
    cli_cat_param_entry &e = current(ctx);
    e.odbc_type = cli_proctext_type_code(words);
    const char *source = words;
    if (e.odbc_type == CLI_PROC_TYPE_UNKNOWN) {
        // The first word may be the parameter's name.
        const char *space = words;
        while (*space != 0 && !proc_space(static_cast<unsigned char>(*space)))
            ++space;
        const char *rest = space;
        while (*rest != 0 && proc_space(static_cast<unsigned char>(*rest)))
            ++rest;
        if (*rest != 0) {
            const int16_t code = cli_proctext_type_code(rest);
            if (code != CLI_PROC_TYPE_UNKNOWN) {
                e.odbc_type = code;
                const size_t n = std::min(static_cast<size_t>(space - words), sizeof e.name - 1);
                std::memcpy(e.name, words, n);
                e.name[n] = 0;
            }
        }
        // This holds even when the second try failed: the type name is then the text after the
        // first word, or empty for a single unknown word.
        source = rest;
    }
    put_field(e.type_name, sizeof e.type_name, source);
    for (char *c = e.type_name; *c != 0; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // The size is read from the entry, so a precision clause must have been applied before this
    // call to count here.
    if (e.odbc_type == 11)
        e.decimal_digits = static_cast<int16_t>(std::min<int32_t>(e.column_size, INT16_MAX));
}

void cli_proctext_precision(cli_proctext_ctx *ctx, const char *first, const char *second)
{
    cli_cat_param_entry &e = current(ctx);
    e.column_size = number_value(first, INT32_MAX);
    // Without a second number the entry's digits stay as they were; "10" and "2" give size 10 and
    // digits 2.
    if (second != nullptr)
        e.decimal_digits = static_cast<int16_t>(number_value(second, INT16_MAX));
    e.radix = 10;
}

void cli_proctext_like(cli_proctext_ctx *ctx, const char *name, const char *column)
{
    cli_cat_param_entry &e = current(ctx);
    put_field(e.name, sizeof e.name, name);
    put_field(e.type_name, sizeof e.type_name, column);
    e.odbc_type = 0;
}

void cli_proctext_out(cli_proctext_ctx *ctx) { current(ctx).kind = 4; }

bool cli_proctext_param_done(cli_proctext_ctx *ctx)
{
    cli_cat_param_entry &e = current(ctx);
    // An OUT mark set earlier is kept; an unmarked parameter becomes an input.
    if (e.kind == 0)
        e.kind = 1;
    // At most 33 parameters fit, because the last entry must stay empty to end the list.
    // Completing a 34th takes the index to 34, so it is put back to 33, that entry is cleared and
    // the parse fails.
    if (++*ctx->index == CLI_PROC_PARAMS) {
        *ctx->index = CLI_PROC_PARAMS - 1;
        current(ctx) = cli_cat_param_entry{};
        return false;
    }
    return true;
}

bool cli_proctext_result_done(cli_proctext_ctx *ctx)
{
    current(ctx).kind = 3;
    // Tested before the increment, so the index stays within the list. On failure the 34th entry
    // keeps its kind 3, unlike a parameter in the same place.
    if (*ctx->index + 1 == CLI_PROC_PARAMS)
        return false;
    ++*ctx->index;
    return true;
}

bool cli_proctext_returns_follow(const cli_proctext_ctx *ctx)
{
    // Peeks without moving the input. The answer is right only while the scanner has not yet read
    // the token after the parameter list.
    const char *p = ctx->block->parse.input;
    while (*p != 0 && proc_space(static_cast<unsigned char>(*p)))
        ++p;
    return *p == 0 || strncasecmp(p, "returning ", 10) == 0 || strncasecmp(p, "returns ", 8) == 0;
}

int16_t cli_proctext_run(cli_proctext_ctx *ctx)
{
    const int rc = cli_ptyyparse(ctx);
    // Every nonzero parser result, syntax error or memory failure alike, becomes -1.
    ctx->block->parse.failed = rc == 0 ? 0 : -1;
    return ctx->block->parse.failed;
}

int16_t cli_proctext_parse(cli_stmt *stmt, int32_t *warn)
{
    // The input position must already be set by cli_proctext_start; the index is advanced directly
    // in the statement.
    cli_proctext_ctx ctx{stmt->param_block, &stmt->param_index, &stmt->h, warn};
    return cli_proctext_run(&ctx);
}

void cli_proctext_cleanup(cli_cat_param_block *block)
{
    // Needed after a failed parse too, since its pooled texts remain. The entries hold their own
    // copies and stay valid, and the reset makes a second call harmless.
    cli_proctext_state &st = block->parse;
    for (int32_t i = 0; i < st.pool_count; ++i)
        std::free(st.pool[i]);
    std::free(st.pool);
    st.pool = nullptr;
    st.pool_count = 0;
    st.pool_cap = 0;
}
