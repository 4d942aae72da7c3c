// The translator's values and the grammar's actions: value texts and temporary strings, the
// joined texts of token lists, the function escapes with their server forms, date, time,
// timestamp and interval literals, procedure calls and pass-through escapes, and the ON
// conditions of outer joins on their way into the WHERE clause.
#include "sql/sqlxlat.h"
#include "sql_grammar.hpp"
#include "stmt.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include "vlmdate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The translation state hangs off the statement, so every action given the same context sees the
// same error flag, temporaries and join conditions.
cli_sqlxlat &xl_of(cli_sql_ctx *ctx) { return cli_sqltext_of(ctx->stmt).xl; }

// Values shorter than this many bytes live inside the value.
constexpr size_t inline_limit = 20;
// A value whose text is a growing buffer of a token list (heap flag 2): its capacity sits in
// the four bytes before the text.
constexpr int16_t heap_list = 2;

// Blank, or tab through carriage return (tab, line feed, vertical tab, form feed). It does not
// depend on the locale, and bytes above 127 are never blank.
bool blank_char(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// False for an empty text, so joining an empty left text with "a" in cli_sql_join_tokens gives "
// a", with the blank.
bool ends_with(const char *s, char c)
{
    const size_t n = std::strlen(s);
    return n != 0 && s[n - 1] == c;
}

// The text between the quotes of a quoted string (the whole text when it is not quoted).
std::string unquoted(const char *q)
{
    const size_t n = std::strlen(q);
    // Both ends must carry the same quote character, and a lone quote has no closing partner, so
    // such texts come back whole. Doubled quotes inside the text are left doubled.
    if (n >= 2 && (q[0] == '\'' || q[0] == '"') && q[n - 1] == q[0])
        return std::string(q + 1, n - 2);
    return q;
}

// The server versions that have the newer function escapes: 7.30 to 7.99 and 9.20 onward.
bool has_new_functions(const cli_dbc *dbc)
{
    // Without a connection the version counts as 0, which makes every version-dependent escape
    // fail as a syntax error in cli_sql_function.
    const int32_t v = dbc != nullptr ? dbc->server_version : 0;
    return (v >= 730 && v <= 799) || v >= 920;
}

// The server functions a generic function escape may name, in their table order.
constexpr const char *server_functions[] = {
    "ABS", "ACOS", "ASIN", "ATAN", "ATAN2", "AVG", "COS", "COUNT", "DAYOFWEEK", "DAY", "DBINFO", "EXP",
    "HEX", "LENGTH", "LOGN", "LOG10", "LTRIM", "MAX", "MDY", "MIN", "MOD", "MONTH", "POW", "ROOT",
    "ROUND", "RTRIM", "SIN", "SUM", "SQRT", "TAN", "TRUNC", "USER", "WEEKDAY", "YEAR"};

// ODBC function names inside escape clauses that the server spells otherwise.
struct func_rename {
    const char *odbc;
    const char *server;
};
// cli_sql_word applies these before cli_sql_generic_function looks a name up: LOG is not in
// server_functions and passes only as LOGN. A new server name must be short enough for the value's
// inline buffer, since it is copied there without a length check.
constexpr func_rename renames[] = {{"DAYOFMONTH", "DAY"}, {"LOG", "LOGN"}, {"POWER", "POW"}, {"TRUNCATE", "TRUNC"}};

// True when the text begins with the name (without regard to case), followed by optional
// white space and then "(" or the end.
bool names_function(const char *text, const char *name)
{
    const size_t n = std::strlen(name);
    if (strncasecmp(text, name, n) != 0)
        return false;
    // The first n characters matched, so the text is at least n long and this stays inside it. The
    // test on what follows keeps ATAN from matching "ATAN2(x)" and DAY from matching
    // "DAYOFWEEK(x)".
    const char *p = text + n;
    while (blank_char(*p))
        ++p;
    return *p == '(' || *p == 0;
}

// "user", optional blanks, "(", optional blanks, ")".
bool is_user_call(const char *text)
{
    if (strncasecmp(text, "user", 4) != 0)
        return false;
    const char *p = text + 4;
    while (blank_char(*p))
        ++p;
    if (*p != '(')
        return false;
    ++p;
    while (blank_char(*p))
        ++p;
    return *p == ')';
}

// Returns -1 besides recording the error, so that a case of cli_sql_function can use it directly
// as its result.
int32_t fail_func(cli_sql_ctx *ctx)
{
    cli_sql_fail(ctx, CLI_SQLE_SYNTAX, CLI_SQLE_SYNTAX_FUNC);
    return -1;
}

// The connection's current database name as the statement's text needs it.
std::string current_database(cli_sql_ctx *ctx, bool *ok)
{
    *ok = true;
    cli_dbc *dbc = ctx->dbc;
    if (dbc == nullptr)
        return {};
#if defined(CLI_WIDE)
    // 128 bytes of name and a terminator; the conversion is told of 128 only, which keeps the last
    // byte free for the zero.
    char out[129] = {};
    // The input length is in bytes, two for each wide character.
    int32_t in = 2 * cli_wlen(dbc->settings.database);
    int32_t out_len = 128;
    const int32_t rc = dbc->own_locale != 0 ? cli_wide_to_client(dbc, dbc->settings.database, &in, out, &out_len)
                                            : cli_wide_to_dsn(dbc, dbc->settings.database, &in, out, &out_len);
    // The failure is posted on the connection, not through cli_sql_fail: xl.error stays as it was
    // and the caller decides through *ok whether the translation goes on.
    if (rc != 0) {
        int32_t warn = 0;
        cli_post_error(&dbc->h, -rc, &warn);
        *ok = false;
        return {};
    }
    // A reported length outside 0 to 128 is not used as an index; the name then becomes empty.
    out[out_len >= 0 && out_len <= 128 ? out_len : 0] = 0;
    return out;
#else
    return reinterpret_cast<const char *>(dbc->settings.database);
#endif
}

} // namespace

cli_sqltext &cli_sqltext_of(cli_stmt *stmt) { return stmt->sql; }

// For a short value the pointer leads into the value itself, so it is good only while that value
// exists and is not overwritten. For a longer one it leads into a buffer that lives until
// cli_sql_cleanup.
const char *cli_sql_text(const cli_sql_value *v) { return v->heap != 0 ? v->text : v->buf; }

// The target must have room for 129 bytes: a text longer than 128 is cut there, and the terminator
// follows.
void cli_copy_name128(char *out, const char *text)
{
    size_t n = std::strlen(text);
    if (n > 128)
        n = 128;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Posts the error and marks the translation as failed. The mark also keeps cli_sql_parse_failed
// from adding a general syntax error on top of the specific one.
void cli_sql_fail(cli_sql_ctx *ctx, int32_t error, int32_t secondary)
{
    cli_sqlxlat &xl = xl_of(ctx);
    if (secondary != 0)
        cli_post_error_sec(ctx->h, error, secondary, ctx->warn);
    else
        cli_post_error(ctx->h, error, ctx->warn);
    xl.error = -1;
}

// Called with a parse that could not be completed. It posts at most one error, and none when the
// statement is marked no_scan; xl.error is -1 afterwards in each case, so it alone does not tell
// whether a diagnostic was posted.
void cli_sql_parse_failed(cli_sql_ctx *ctx, bool stack_full)
{
    cli_sqlxlat &xl = xl_of(ctx);
    cli_stmt *stmt = ctx->stmt;
    // A failure the scanner or an action already reported stands alone.
    if (xl.error != 0)
        return;
    xl.error = -1;
    if (stack_full) {
        cli_post_error_text(ctx->h, "Parser stack overflow", ctx->warn);
        return;
    }
    if (stmt->no_scan != 0) {
        // The source goes to the server unchanged: its markers are counted as it stands.
        xl.marker_count = cli_count_markers(xl.text_start);
        return;
    }
    cli_post_error_text(ctx->h, "Syntax error", ctx->warn);
}

// Returns a buffer of n + 1 bytes with the last one zero; the others are not initialised. The
// buffer belongs to the translation state, so callers must not free it: cli_sql_cleanup does. On
// null the error has already been posted.
char *cli_sql_alloc(cli_sql_ctx *ctx, size_t n)
{
    cli_sqlxlat &xl = xl_of(ctx);
    if (xl.temps == nullptr || (xl.temp_count != 0 && xl.temp_count % 5 == 0)) {
        // The pointer table starts with 5 places and is enlarged whenever the count reaches a
        // multiple of 5: at count 5 it gets 11 places, at count 10 it gets 16. The slot written
        // below therefore exists.
        const size_t want = xl.temps == nullptr ? 5 : static_cast<size_t>(xl.temp_count) + 6;
        void *grown = std::realloc(xl.temps, want * sizeof(char *));
        if (grown == nullptr) {
            cli_sql_fail(ctx, CLI_E_MEMORY, 0);
            return nullptr;
        }
        // Stored before the next allocation can fail, because realloc may have moved the table and
        // the old pointer is then no longer valid.
        xl.temps = static_cast<char **>(grown);
    }
    auto *s = static_cast<char *>(std::malloc(n + 1));
    if (s == nullptr) {
        cli_sql_fail(ctx, CLI_E_MEMORY, 0);
        return nullptr;
    }
    s[n] = 0;
    xl.temps[xl.temp_count++] = s;
    return s;
}

// Concatenates 1 to 10 texts into *v. A count outside that range returns -1 without posting an
// error.
int32_t cli_sql_set_value(cli_sql_ctx *ctx, cli_sql_value *v, int32_t count, const char *const *texts)
{
    if (count < 1 || count > 10)
        return -1;
    size_t total = 0;
    size_t lens[10];
    for (int32_t i = 0; i < count; ++i) {
        lens[i] = std::strlen(texts[i]);
        total += lens[i];
    }
    char *out = nullptr;
    // The result is built aside and assigned at the end, so the texts may point into *v itself. As
    // it starts from zero, in_escape of the old value is not carried over.
    cli_sql_value built{};
    // Up to 19 bytes fit in the value with their terminator; a text of 20 bytes already takes a
    // temporary.
    if (total < inline_limit) {
        out = built.buf;
    } else {
        out = cli_sql_alloc(ctx, total);
        if (out == nullptr)
            return -1;
        built.text = out;
        built.heap = 1;
    }
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(out + at, texts[i], lens[i]);
        at += lens[i];
    }
    out[at] = 0;
    *v = built;
    return 0;
}

// Joins two texts of a token list with one blank, none when the left text ends with "(" or
// the right with "(" or ")".  A list is built in a buffer that grows by doubling, so that a
// long list costs memory in proportion to its text, not to the square of it.
int32_t cli_sql_join_tokens(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *a, const cli_sql_value *b)
{
    const char *left = cli_sql_text(a);
    const char *right = cli_sql_text(b);
    // "<=", ">=" and "!=" (scanned as two tokens) stay whole: the server knows no "< =".
    const bool operator_pair = right[0] == '=' && (ends_with(left, '<') || ends_with(left, '>') || ends_with(left, '!'));
    const bool blank = !ends_with(left, '(') && !ends_with(right, '(') && !ends_with(right, ')') && !operator_pair;
    const size_t ln = std::strlen(left);
    const size_t rn = std::strlen(right);
    const size_t total = ln + (blank ? 1 : 0) + rn;
    if (total < inline_limit) {
        cli_sql_value v{};
        std::memcpy(v.buf, left, ln);
        size_t at = ln;
        if (blank)
            v.buf[at++] = ' ';
        std::memcpy(v.buf + at, right, rn);
        v.buf[at + rn] = 0;
        // The joined list takes its escape mark from the left text; that of the right one is
        // dropped.
        v.in_escape = a->in_escape;
        *out = v;
        return 0;
    }
    char *buf = nullptr;
    // Only buffers made below carry a capacity before the text. A value with heap flag 1 has no
    // such bytes and must not be read this way, so it is copied into a list buffer on its first
    // join.
    if (a->heap == heap_list) {
        uint32_t cap = 0;
        std::memcpy(&cap, a->text - 4, 4);
        // When there is room, the right text is appended in place. The left value then shares its
        // buffer with the result and its own text has grown too, so it must not be used as the old
        // list any more.
        if (total <= cap)
            buf = a->text;
    }
    if (buf == nullptr) {
        size_t cap = 64;
        // A total of 70 bytes, for example, gives a capacity of 128. The outgrown buffer is not
        // freed here but stays among the temporaries until cleanup.
        while (cap < total)
            cap *= 2;
        // Four bytes more for the capacity; the terminator's byte is added by cli_sql_alloc, so a
        // text of exactly cap bytes still fits.
        char *block = cli_sql_alloc(ctx, cap + 4);
        if (block == nullptr)
            return -1;
        const auto cap32 = static_cast<uint32_t>(cap);
        std::memcpy(block, &cap32, 4);
        buf = block + 4;
        std::memmove(buf, left, ln);
    }
    size_t at = ln;
    if (blank)
        buf[at++] = ' ';
    std::memcpy(buf + at, right, rn);
    buf[at + rn] = 0;
    cli_sql_value v{};
    v.text = buf;
    v.heap = heap_list;
    v.in_escape = a->in_escape;
    *out = v;
    return 0;
}

// A WORD of an escape clause that names a function the server spells otherwise.
void cli_sql_word(cli_sql_ctx *ctx, cli_sql_value *v)
{
    if (v->in_escape == 0)
        return;
    for (const func_rename &r : renames) {
        if (strcasecmp(cli_sql_text(v), r.odbc) == 0) {
            // Saved because the value is cleared next, which also clears the escape mark that
            // later joins pass on.
            const int16_t esc = v->in_escape;
            *v = cli_sql_value{};
            std::strcpy(v->buf, r.server);
            v->in_escape = esc;
            return;
        }
    }
    (void)ctx;
}

// Appends text to the statement's output unless echoing is off. Returning 0 covers the skipped
// cases as well, and a failed append sets xl.error besides returning -1.
int32_t cli_sql_echo(cli_sql_ctx *ctx, const char *text)
{
    if (xl_of(ctx).echo_off != 0 || text[0] == 0)
        return 0;
    return cli_sqlbuf_append(ctx->h, ctx->stmt, text, ctx->warn) == CLI_OK ? 0 : (xl_of(ctx).error = -1, -1);
}

// Writes the server's form of a function escape into *out. Absent arguments count as empty texts,
// and the forms that need the newer functions are refused for other server versions. With a new
// enough server, LEFT of name and 3 becomes "SUBSTR(name, 1, 3)" and RIGHT becomes "SUBSTR(name,
// -3, 3)".
int32_t cli_sql_function(cli_sql_ctx *ctx, cli_sql_value *out, int token, const cli_sql_value *fname,
                         const cli_sql_value *a, const cli_sql_value *b, const cli_sql_value *c)
{
    const char *x = a != nullptr ? cli_sql_text(a) : "";
    const char *y = b != nullptr ? cli_sql_text(b) : "";
    const char *z = c != nullptr ? cli_sql_text(c) : "";
    const bool versions = has_new_functions(ctx->dbc);
    switch (token) {
    case TK_DAYNAME:
        return versions ? cli_sql_setv(ctx, out, "TO_CHAR(", x, ", '%A')") : fail_func(ctx);
    case TK_MONTHNAME:
        return versions ? cli_sql_setv(ctx, out, "TO_CHAR(", x, ", '%B')") : fail_func(ctx);
    case TK_CONCAT:
        return cli_sql_setv(ctx, out, "( ", x, " || ", y, " )");
    case TK_IFNULL:
        return versions ? cli_sql_setv(ctx, out, "NVL(", x, ",", y, ")") : fail_func(ctx);
    case TK_LCASE:
        return versions ? cli_sql_setv(ctx, out, "LOWER(", x, ")") : fail_func(ctx);
    case TK_UCASE:
        return versions ? cli_sql_setv(ctx, out, "UPPER(", x, ")") : fail_func(ctx);
    case TK_REPLACE:
        return versions ? cli_sql_setv(ctx, out, "REPLACE(", x, ")") : fail_func(ctx);
    case TK_LEFT:
        return versions ? cli_sql_setv(ctx, out, "SUBSTR(", x, ", 1, ", y, ")") : fail_func(ctx);
    case TK_RIGHT:
        return versions ? cli_sql_setv(ctx, out, "SUBSTR(", x, ", -", y, ", ", y, ")") : fail_func(ctx);
    case TK_SUBSTRING:
        return versions ? cli_sql_setv(ctx, out, "SUBSTR(", x, ",", y, ",", z, ")") : fail_func(ctx);
    case TK_CHAR_LENGTH:
        return versions ? cli_sql_setv(ctx, out, "CHAR_LENGTH(", x, ")") : fail_func(ctx);
    case TK_OCTET_LENGTH:
        return versions ? cli_sql_setv(ctx, out, "OCTET_LENGTH(", x, ")") : fail_func(ctx);
    // WEEKDAY counts from 0 and the ODBC function from 1, hence the added one. The outer
    // parentheses keep the sum together inside a larger expression.
    case TK_DAYOFWEEK:
        return cli_sql_setv(ctx, out, "(WEEKDAY(", x, ")+1)");
    // One token stands for both trims; the name as written decides the side, and anything that
    // does not begin with "ltrim" trims the end.
    case TK_LTRIM: {
        const bool leading = strncasecmp(cli_sql_text(fname), "ltrim", 5) == 0;
        return cli_sql_setv(ctx, out, "TRIM(", leading ? "LEADING FROM " : "TRAILING FROM ", x, ")");
    }
    case TK_DATABASE: {
        bool ok = true;
        const std::string name = current_database(ctx, &ok);
        // If the name cannot be converted, the function's own text goes into the statement and the
        // translation continues.
        if (!ok)
            return cli_sql_setv(ctx, out, cli_sql_text(fname));
        return cli_sql_setv(ctx, out, "'", name.c_str(), "'");
    }
    case TK_CURRENT_TIMESTAMP:
        return a != nullptr ? cli_sql_setv(ctx, out, "CURRENT YEAR TO FRACTION(", x, ")")
                            : cli_sql_setv(ctx, out, "CURRENT YEAR TO SECOND");
    case TK_CURRENT_TIME:
        return a != nullptr ? cli_sql_setv(ctx, out, "CURRENT HOUR TO FRACTION(", x, ")")
                            : cli_sql_setv(ctx, out, "CURRENT HOUR TO SECOND");
    case TK_CURDATE:
        return cli_sql_setv(ctx, out, "TODAY");
    case TK_NOW:
        return cli_sql_setv(ctx, out, "CURRENT");
    default:
        return fail_func(ctx);
    }
}

// Checks the escape's text against the table of server functions and leaves it unchanged, except
// that a call "user()" becomes the bare USER. The table is searched with the rewritten text, where
// USER matches because the end of the text may stand in place of "(".
int32_t cli_sql_generic_function(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *tokens)
{
    *out = *tokens;
    if (is_user_call(cli_sql_text(tokens)) && cli_sql_setv(ctx, out, "USER") != 0)
        return -1;
    for (const char *name : server_functions) {
        if (names_function(cli_sql_text(out), name))
            return 0;
    }
    return fail_func(ctx);
}

// Dates go through the date library and come out in the form rdatestr writes; timestamps become
// DATETIME literals after a check of their shape; with another keyword the quoted text is passed
// on unchanged.
int32_t cli_sql_datetime_literal(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *kw,
                                 const cli_sql_value *text)
{
    const char *word = cli_sql_text(kw);
    const char *q = cli_sql_text(text);
    if (word[0] == 'd' || word[0] == 'D') {
        int32_t day = 0;
        char shown[VLM_DATE_TEXT_SIZE] = {};
        int32_t rc = rdefmtdate(&day, "yyyy-mm-dd", unquoted(q).c_str());
        if (rc == 0)
            rc = rdatestr(day, shown);
        if (rc != 0) {
            // The library's code is posted with its sign reversed, and the failure flag is set by
            // hand because cli_sql_fail is not used here.
            cli_post_error(ctx->h, -rc, ctx->warn);
            xl_of(ctx).error = -1;
            return -1;
        }
        return cli_sql_setv(ctx, out, "'", shown, "'");
    }
    if (strcasecmp(word, "ts") == 0) {
        const size_t n = std::strlen(q);
        // The index check makes the shape test usable on texts of any length.
        auto digit = [&](size_t i) { return i < n && q[i] >= '0' && q[i] <= '9'; };
        // Twelve characters are the least: two quotes and a date, as in '2024-03-05'. Only the
        // date part is checked; what follows it is left to the server.
        const bool shaped = n >= 12 && q[0] == '\'' && q[n - 1] == '\'' && digit(1) && digit(2) && digit(3) &&
                            digit(4) && q[5] == '-' && digit(6) && digit(7) && q[8] == '-' && digit(9) && digit(10);
        if (!shaped) {
            cli_sql_fail(ctx, CLI_SQLE_SYNTAX, CLI_SQLE_SYNTAX_QUOTE);
            return -1;
        }
        const std::string inner(q + 1, n - 2);
        // The search starts behind the quote, the ten characters of the date and the separator.
        // With exactly 12 characters it starts at the terminator and finds nothing. '2024-03-05
        // 10:20:30.5' has a point and becomes "DATETIME (2024-03-05 10:20:30.5) YEAR TO
        // FRACTION(5)".
        const bool fraction = std::strchr(q + 12, '.') != nullptr;
        return cli_sql_setv(ctx, out, "DATETIME (", inner.c_str(),
                            fraction ? ") YEAR TO FRACTION(5)" : ".) YEAR TO SECOND");
    }
    return cli_sql_setv(ctx, out, q);
}

// The quotes give way to parentheses and the sign moves inside them: INTERVAL, a minus, '5' and
// DAY give "INTERVAL (-5) DAY".
int32_t cli_sql_interval_literal(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *kw, int32_t negative,
                                 const cli_sql_value *text, const cli_sql_value *qualifier)
{
    const std::string inner = unquoted(cli_sql_text(text));
    return cli_sql_setv(ctx, out, cli_sql_text(kw), negative != 0 ? " (-" : " (", inner.c_str(), ") ",
                        cli_sql_text(qualifier));
}

// For LIKE and ESCAPE the escape's braces are dropped and only the word and its text remain. With
// other words the braces are kept, so the escape reaches the server as one.
int32_t cli_sql_word_escape(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *open,
                            const cli_sql_value *word, const cli_sql_value *text, const cli_sql_value *close)
{
    const char *w = cli_sql_text(word);
    if (strcasecmp(w, "ESCAPE") == 0 || strcasecmp(w, "LIKE") == 0)
        return cli_sql_setv(ctx, out, w, " ", cli_sql_text(text));
    return cli_sql_setv(ctx, out, cli_sql_text(open), " ", w, " ", cli_sql_text(text), " ", cli_sql_text(close));
}

// Handles two kinds of escape, told apart by call_seen. Without it the tokens are passed through
// in braces; with it "? = call f(?)" becomes "EXECUTE PROCEDURE f(?)", with the return value noted
// in the state.
int32_t cli_sql_call_escape(cli_sql_ctx *ctx, cli_sql_value *out, const cli_sql_value *open,
                            const cli_sql_value *tokens, const cli_sql_value *close)
{
    cli_sqlxlat &xl = xl_of(ctx);
    cli_sqltext &st = cli_sqltext_of(ctx->stmt);
    if (xl.call_seen == 0) {
        if (std::strcmp(cli_sql_text(open), "{") != 0 || std::strcmp(cli_sql_text(close), "}") != 0) {
            cli_sql_fail(ctx, CLI_SQLE_SYNTAX, CLI_SQLE_SYNTAX_QUOTE);
            return -1;
        }
        return cli_sql_setv(ctx, out, "{", cli_sql_text(tokens), "}");
    }
    // Cleared at once, so that a later escape in the same text is not taken for a call.
    xl.call_seen = 0;
    const char *p = cli_sql_text(tokens);
    while (blank_char(*p))
        ++p;
    if (*p == '?') {
        ++p;
        while (blank_char(*p))
            ++p;
        if (*p == '=') {
            // The leading marker and "=" do not appear in the server's text; these two flags are
            // the record that the call returns a value.
            xl.returns_value = 1;
            st.call_param_flags |= 1;
            ++p;
            while (blank_char(*p))
                ++p;
        }
    }
    if (strncasecmp(p, "call", 4) == 0) {
        p += 4;
        while (blank_char(*p))
            ++p;
    }
    // A function the client carries out itself has no server text: the value stays empty and the
    // statement keeps the function found.
    if (const cli_client_func *f = cli_client_func_find(p); f != nullptr) {
        st.client_func = f;
        *out = cli_sql_value{};
        return 0;
    }
    return cli_sql_setv(ctx, out, "EXECUTE PROCEDURE ", p);
}

// Keeps an ON condition until the WHERE clause is written by cli_sql_emit_join_where or
// cli_sql_emit_join_and. The table holds 22 pointers at first and doubles when full.
int32_t cli_sql_add_join_cond(cli_sql_ctx *ctx, const cli_sql_value *cond)
{
    cli_sqlxlat &xl = xl_of(ctx);
    if (xl.join_count == xl.join_cap) {
        const int32_t cap = xl.join_cap == 0 ? 22 : xl.join_cap * 2;
        void *grown = std::realloc(xl.join_conds, static_cast<size_t>(cap) * sizeof(char *));
        if (grown == nullptr) {
            cli_sql_fail(ctx, CLI_E_MEMORY, 0);
            return -1;
        }
        xl.join_conds = static_cast<char **>(grown);
        xl.join_cap = cap;
    }
    const char *text = cli_sql_text(cond);
    // A copy is needed because a short text lives inside the value, and a list's buffer may still
    // be appended to. The copy is one of the temporaries, so the table does not own it.
    char *copy = cli_sql_alloc(ctx, std::strlen(text));
    if (copy == nullptr)
        return -1;
    std::strcpy(copy, text);
    xl.join_conds[xl.join_count++] = copy;
    return 0;
}

// For a statement without a WHERE clause of its own: conditions a and b come out as " WHERE a AND
// b ". With no conditions nothing is written.
int32_t cli_sql_emit_join_where(cli_sql_ctx *ctx)
{
    cli_sqlxlat &xl = xl_of(ctx);
    if (xl.join_count == 0)
        return 0;
    cli_stmt *stmt = ctx->stmt;
    SQLRETURN rc = cli_sqlbuf_append(ctx->h, stmt, " WHERE ", ctx->warn);
    for (int32_t i = 0; rc == CLI_OK && i < xl.join_count; ++i) {
        if (i != 0)
            rc = cli_sqlbuf_append(ctx->h, stmt, " AND ", ctx->warn);
        if (rc == CLI_OK)
            rc = cli_sqlbuf_append(ctx->h, stmt, xl.join_conds[i], ctx->warn);
    }
    if (rc == CLI_OK)
        rc = cli_sqlbuf_putc(ctx->h, stmt, ' ', ctx->warn);
    // Emptied on failure too, so no condition is written twice; the copies remain until cleanup.
    xl.join_count = 0;
    if (rc != CLI_OK) {
        xl.error = -1;
        return -1;
    }
    return 0;
}

// For conditions put in front of an existing WHERE condition. Each one ends with " AND ", the last
// included, so the caller must let a condition follow.
int32_t cli_sql_emit_join_and(cli_sql_ctx *ctx)
{
    cli_sqlxlat &xl = xl_of(ctx);
    SQLRETURN rc = CLI_OK;
    for (int32_t i = 0; rc == CLI_OK && i < xl.join_count; ++i) {
        rc = cli_sqlbuf_putc(ctx->h, ctx->stmt, ' ', ctx->warn);
        if (rc == CLI_OK)
            rc = cli_sqlbuf_append(ctx->h, ctx->stmt, xl.join_conds[i], ctx->warn);
        if (rc == CLI_OK)
            rc = cli_sqlbuf_append(ctx->h, ctx->stmt, " AND ", ctx->warn);
    }
    xl.join_count = 0;
    if (rc != CLI_OK) {
        xl.error = -1;
        return -1;
    }
    return 0;
}

// Writes one ")" for each outer join still open. The count goes down only after a successful
// write, and ends at 0 when all are closed.
int32_t cli_sql_close_outer(cli_sql_ctx *ctx)
{
    cli_sqlxlat &xl = xl_of(ctx);
    for (; xl.open_outer > 0; --xl.open_outer) {
        if (cli_sqlbuf_putc(ctx->h, ctx->stmt, ')', ctx->warn) != CLI_OK) {
            xl.error = -1;
            return -1;
        }
    }
    return 0;
}

// The item must be the word OUTER alone, in either case. The flag is only set here, not cleared
// when another item follows.
void cli_sql_check_outer(cli_sql_ctx *ctx, const cli_sql_value *item)
{
    if (strcasecmp(cli_sql_text(item), "OUTER") == 0)
        xl_of(ctx).outer_join = 1;
}

// Ends the life of every text made by cli_sql_alloc, so values with a nonzero heap flag must not
// be read afterwards. Pointers and counts are reset, which makes a second call harmless and lets
// the next translation start from an empty table.
void cli_sql_cleanup(cli_stmt *stmt)
{
    cli_sqlxlat &xl = cli_sqltext_of(stmt).xl;
    for (int32_t i = 0; i < xl.temp_count; ++i)
        std::free(xl.temps[i]);
    std::free(xl.temps);
    xl.temps = nullptr;
    xl.temp_count = 0;
    // Only the array is freed: the conditions it points to were temporaries and went with the loop
    // above.
    std::free(xl.join_conds);
    xl.join_conds = nullptr;
    xl.join_count = 0;
    xl.join_cap = 0;
    std::free(xl.more_kinds);
    xl.more_kinds = nullptr;
    xl.more_kind_count = 0;
}
