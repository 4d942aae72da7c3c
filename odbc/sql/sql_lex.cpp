// The translator's scanner: white space, phrases, punctuation and escape delimiters, quoted
// strings and words, with their echo into the SQL buffer and the flags and counts they set.
#include "core/lvx_env.h"
#include "sql/sqlxlat.h"
#include "sql_grammar.hpp"
#include "stmt.h"
#include "zq_chars.h"
#include "zq_locale.h"

#include <cstring>
#include <strings.h>

namespace {

struct keyword {
    const char *word;
    int token;
};

// Keywords recognised everywhere.
constexpr keyword always_keywords[] = {
    {"begin", TK_BEGIN},   {"by", TK_BY},         {"from", TK_FROM},           {"group", TK_GROUP},
    {"having", TK_HAVING}, {"into", TK_INTO},     {"order", TK_ORDER},         {"procedure", TK_PROCEDURE},
    {"select", TK_SELECT}, {"where", TK_WHERE},   {"insert", TK_INSERT},       {"update", TK_UPDATE},
    {"delete", TK_DELETE}, {"create", TK_CREATE}, {"database", TK_DATABASE},   {"drop", TK_DROP},
    {"union", TK_UNION},   {"work", TK_WORK},     {"with", TK_WITH},           {"only", TK_ONLY},
    {"substring", TK_SUBSTRING}};

// Keywords recognised only inside an escape clause.
constexpr keyword escape_keywords[] = {
    {"char_length", TK_CHAR_LENGTH},
    {"character_length", TK_CHAR_LENGTH},
    {"concat", TK_CONCAT},
    {"curdate", TK_CURDATE},
    {"current_date", TK_CURDATE},
    {"curtime", TK_CURTIME},
    {"current_timestamp", TK_CURRENT_TIMESTAMP},
    {"current_time", TK_CURRENT_TIME},
    {"day", TK_DAY},
    {"dayname", TK_DAYNAME},
    {"monthname", TK_MONTHNAME},
    {"dayofweek", TK_DAYOFWEEK},
    {"fn", TK_FN},
    {"hour", TK_HOUR},
    {"interval", TK_INTERVAL},
    {"ifnull", TK_IFNULL},
    {"lcase", TK_LCASE},
    {"left", TK_LEFT},
    {"ltrim", TK_LTRIM},
    {"rtrim", TK_LTRIM},
    {"replace", TK_REPLACE},
    {"right", TK_RIGHT},
    {"minute", TK_MINUTE},
    {"month", TK_MONTH},
    {"now", TK_NOW},
    {"oj", TK_OJ},
    {"on", TK_ON},
    {"octet_length", TK_OCTET_LENGTH},
    {"d", TK_DATE_KW},
    {"t", TK_DATE_KW},
    {"ts", TK_DATE_KW},
    {"second", TK_SECOND},
    {"to", TK_TO},
    {"ucase", TK_UCASE},
    {"year", TK_YEAR},
    {"-", TK_MINUS}};

struct phrase {
    const char *words[3];
    int token;
};

constexpr phrase phrases[] = {{{"left", "outer", "join"}, TK_LEFT_OUTER_JOIN},
                              {{"current", "of", nullptr}, TK_CURRENT_OF},
                              {{"for", "update", nullptr}, TK_FOR_UPDATE},
                              {{"end", "procedure", nullptr}, TK_END_PROCEDURE}};

struct delimiter {
    const char *text;
    int token;
};

constexpr delimiter delimiters[] = {{"--(*vendor(Microsoft),product(ODBC)", TK_LONG_OPEN},
                                    {"{", TK_ESC_OPEN},
                                    {"*)--", TK_LONG_CLOSE},
                                    {"}", TK_ESC_CLOSE},
                                    {",", ','},
                                    {"(", '('},
                                    {")", ')'},
                                    {";", ';'}};

// The single-byte space class.
bool lex_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Characters that end a word and are left for the next token.
bool ends_word(char c)
{
    switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '(': case ')': case '*': case ',': case ';': case '=':
    case '{': case '}':
        return true;
    default:
        return false;
    }
}

bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The byte count of the character at p (at least 1), in the code set of the thread's current
// locale context; a byte that begins no character of it counts alone.
size_t next_char(const char *p)
{
    if (static_cast<unsigned char>(*p) < 0x80)
        return 1;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr)
        return 1;
    const size_t left = std::strlen(p);
    const int32_t n = zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(p),
                                    static_cast<int32_t>(left < 8 ? left : 8));
    return n > 0 ? static_cast<size_t>(n) : 1;
}

// The end of the phrase at p (after its last letter), or null.
const char *match_phrase(const char *p, const phrase &ph)
{
    const char *at = p;
    const char *end = nullptr;
    for (const char *word : ph.words) {
        if (word == nullptr)
            break;
        if (end != nullptr) {
            while (lex_space(*at))
                ++at;
        }
        const size_t n = std::strlen(word);
        if (strncasecmp(at, word, n) != 0)
            return nullptr;
        at += n;
        if (*at != 0 && !lex_space(*at))
            return nullptr;
        end = at;
    }
    return end;
}

// The end of the delimiter at p: compared exactly, then with white space ignored between its
// characters; null when it does not stand there.
const char *match_delimiter(const char *p, const char *text)
{
    const size_t n = std::strlen(text);
    if (std::strncmp(p, text, n) == 0)
        return p + n;
    const char *at = p;
    for (const char *t = text; *t != 0; ++t) {
        if (t != text) {
            while (lex_space(*at))
                ++at;
        }
        if (*at != *t)
            return nullptr;
        ++at;
    }
    return at;
}

// "d", "t" and "ts" name a literal only as the first word of an escape clause; elsewhere
// (a column of a function escape) they are words.
int keyword_token(const char *text, int16_t depth, bool after_open)
{
    for (const keyword &k : always_keywords) {
        if (strcasecmp(text, k.word) == 0)
            return depth != 0 && k.token == TK_INSERT ? TK_WORD : k.token;
    }
    if (depth != 0) {
        for (const keyword &k : escape_keywords) {
            if (strcasecmp(text, k.word) == 0)
                return k.token != TK_DATE_KW || after_open ? k.token : TK_WORD;
        }
    }
    return TK_WORD;
}

// The scanner's state for one call.
struct scanner {
    cli_sql_ctx *ctx;
    cli_sqlxlat &xl;

    bool put(const char *text, size_t n)
    {
        if (cli_sqlbuf_append_n(ctx->h, ctx->stmt, text, n, ctx->warn) != CLI_OK) {
            xl.error = -1;
            return false;
        }
        return true;
    }
    bool echo(const char *text, size_t n) { return xl.echo_off != 0 || put(text, n); }
    bool value(cli_sql_value *v, const char *p, size_t n)
    {
        char *copy = nullptr;
        cli_sql_value built{};
        if (n < 20) {
            copy = built.buf;
        } else {
            copy = cli_sql_alloc(ctx, n);
            if (copy == nullptr)
                return false;
            built.text = copy;
            built.heap = 1;
        }
        std::memcpy(copy, p, n);
        copy[n] = 0;
        built.in_escape = xl.esc_depth != 0 ? 1 : 0;
        *v = built;
        return true;
    }
    // A FOR UPDATE or CURRENT OF tail stays out of the text for static cursors and under
    // optimised autocommit.
    bool drop_tail() const
    {
        const cli_dbc *dbc = ctx->dbc;
        if (ctx->stmt->cursor_type == SQL_CURSOR_STATIC)
            return true;
        return dbc != nullptr && dbc->settings.optimize_autocommit != 0 && dbc->autocommit == SQL_AUTOCOMMIT_ON;
    }
};

} // namespace

namespace {

int scan_token(cli_sql_value *out, cli_sql_ctx *ctx)
{
    cli_sqlxlat &xl = cli_sqltext_of(ctx->stmt).xl;
    scanner sc{ctx, xl};
    *out = cli_sql_value{};
    const char *p = xl.scan;
    while (lex_space(*p)) {
        if (!sc.echo(p, 1))
            return TK_YYEOF;
        ++p;
    }
    xl.scan = p;
    if (*p == 0)
        return TK_YYEOF;

    // Phrases of several words.
    for (const phrase &ph : phrases) {
        if (ph.token == TK_LEFT_OUTER_JOIN && xl.esc_depth == 0)
            continue;
        const char *end = match_phrase(p, ph);
        if (end == nullptr)
            continue;
        const size_t n = static_cast<size_t>(end - p);
        if (!sc.value(out, p, n))
            return TK_YYEOF;
        xl.scan = end;
        switch (ph.token) {
        case TK_LEFT_OUTER_JOIN:
            xl.oj_pending = 1;
            break;
        case TK_FOR_UPDATE:
        case TK_CURRENT_OF:
            if (ph.token == TK_FOR_UPDATE && cli_sql_emit_join_where(ctx) != 0)
                return TK_YYEOF;
            if (sc.drop_tail()) {
                xl.echo_off = 1;
                xl.tail_dropped = 1;
            } else if (!sc.echo(p, n)) {
                return TK_YYEOF;
            }
            break;
        default:
            if (!sc.echo(p, n))
                return TK_YYEOF;
            break;
        }
        return ph.token;
    }

    // Punctuation and escape delimiters.
    for (const delimiter &d : delimiters) {
        const char *end = match_delimiter(p, d.text);
        if (end == nullptr)
            continue;
        const size_t n = static_cast<size_t>(end - p);
        if (!sc.value(out, p, n))
            return TK_YYEOF;
        xl.scan = end;
        switch (d.token) {
        case TK_LONG_OPEN:
        case TK_ESC_OPEN:
            ++xl.esc_depth;
            xl.echo_off = 1;
            break;
        case TK_LONG_CLOSE:
        case TK_ESC_CLOSE:
            // A closing delimiter with no escape open closes nothing.
            if (xl.esc_depth > 0 && --xl.esc_depth == 0 && xl.tail_dropped == 0)
                xl.echo_off = 0;
            break;
        default:
            // Pending outer-join conditions go before a ";" that ends the query.
            if (d.token == ';' && xl.esc_depth == 0 && xl.echo_off == 0 && cli_sql_emit_join_where(ctx) != 0)
                return TK_YYEOF;
            if (!sc.echo(p, n))
                return TK_YYEOF;
            break;
        }
        return d.token;
    }

    // Quoted strings.
    bool quoted_word = false;
    if (*p == '\'' || *p == '"') {
        const char q = *p;
        const char *at = p + 1;
        for (;;) {
            if (*at == 0) {
                cli_sql_fail(ctx, CLI_SQLE_SYNTAX, CLI_SQLE_SYNTAX_QUOTE);
                xl.scan = at;
                sc.value(out, p, static_cast<size_t>(at - p));
                return TK_QSTRING;
            }
            if (*at == q) {
                if (at[1] == q) {
                    at += 2;
                    continue;
                }
                break;
            }
            at += next_char(at);
        }
        const char *end = at + 1;
        if (*end != '.') {
            const size_t n = static_cast<size_t>(end - p);
            if (!sc.value(out, p, n))
                return TK_YYEOF;
            xl.scan = end;
            if (!sc.echo(p, n))
                return TK_YYEOF;
            return TK_QSTRING;
        }
        // A quoted owner or table name before a dot begins a word.
        quoted_word = true;
    }

    // Words: "*" and "=" stand alone; any other run of characters up to a delimiter.
    const char *at = p;
    if (!quoted_word && (*p == '*' || *p == '=')) {
        ++at;
    } else {
        bool quotes_ok = quoted_word;
        while (*at != 0) {
            const char c = *at;
            if (ends_word(c))
                break;
            if ((c == '\'' || c == '"') && !quotes_ok)
                break;
            if (c == '.' || c == ':') {
                ++at;
                const char next = *at;
                if (next == 0)
                    break;
                if (next == '\'' || next == '"') {
                    quotes_ok = true;
                    ++at;
                    continue;
                }
                if (is_alnum(static_cast<unsigned char>(next)) || next == '_' ||
                    static_cast<unsigned char>(next) >= 0x80) {
                    at += next_char(at);
                    continue;
                }
                if (!quotes_ok)
                    break;
                continue;
            }
            if (c == '?')
                ++xl.marker_count;
            at += next_char(at);
        }
    }
    const size_t n = static_cast<size_t>(at - p);
    if (!sc.value(out, p, n))
        return TK_YYEOF;
    xl.scan = at;
    const int token = quoted_word ? TK_WORD : keyword_token(out->heap != 0 ? out->text : out->buf, xl.esc_depth, xl.after_open != 0);

    if (xl.oj_pending != 0) {
        if (xl.open_outer > 0) {
            if (!sc.put(" ) ", 3))
                return TK_YYEOF;
            --xl.open_outer;
        }
        if (!sc.put(", OUTER ( ", 10))
            return TK_YYEOF;
        ++xl.open_outer;
        xl.oj_pending = 0;
    }
    // Pending outer-join conditions go before the clauses that follow a WHERE clause, and
    // before an INTO that ends the query.
    const bool after_where = token == TK_GROUP || token == TK_HAVING || token == TK_ORDER || token == TK_UNION ||
                             (token == TK_INTO && xl.esc_depth == 0 && xl.echo_off == 0);
    if (after_where && cli_sql_emit_join_where(ctx) != 0)
        return TK_YYEOF;
    if (token != TK_ON && !sc.echo(p, n))
        return TK_YYEOF;
    if (token == TK_WORD && xl.esc_depth != 0 && n == 4 && strncasecmp(p, "call", 4) == 0)
        xl.call_seen = 1;
    return token;
}

} // namespace

int cli_sql_lex(cli_sql_value *out, cli_sql_ctx *ctx)
{
    cli_sqlxlat &xl = cli_sqltext_of(ctx->stmt).xl;
    const int token = scan_token(out, ctx);
    xl.after_open = token == TK_ESC_OPEN || token == TK_LONG_OPEN ? 1 : 0;
    return token;
}
