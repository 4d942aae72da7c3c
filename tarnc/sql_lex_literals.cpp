// Literals of the SQL lexer: numbers (LONG, INT8, DECIMAL, FLOAT) and strings and delimited
// identifiers, kept in the C string-literal form the server text needs.
#include "sql_lex_int.h"

#include "decimal.h"
#include "int8.h"
#include "zq_langinfo.h"

#include <cstring>

using namespace sqllex;

namespace {

// Reads a numeric or quoted literal from the current character, returns its token and leaves the
// value in p_lexval. Numbers are first gathered as text, then offered to the conversions from the
// narrowest type to the widest, and echoed in their original spelling. Strings are gathered in the
// string buffer in escaped form, and the part between the delimiters is copied to a pool block.
// Malformed literals end in LEXERROR, with the scanner moved back to the token when the error is
// reported here.
constexpr int string_max = 16383;   // bytes of a string's text

// The locale's decimal point (its first byte), '.' when it gives none.
int32_t locale_point()
{
    const char *p = zq_nl_langinfo(p_locale(), ZQ_RADIXCHAR);
    return p != nullptr && p[0] != '\0' ? static_cast<unsigned char>(p[0]) : '.';
}

// p_lexval then holds the address of a pool block, unlike LONG, whose value is stored in p_lexval
// directly. T is copied bytewise, so it must be a plain data type.
template <typename T> bool pool_value(const T &v)
{
    void *block = p_pool_alloc(static_cast<int>(sizeof(T)));
    if (block == nullptr)
        return false;
    std::memcpy(block, &v, sizeof(T));
    p_lexval = reinterpret_cast<intptr_t>(block);
    return true;
}

} // namespace

namespace sqllex {

int number()
{
    sqscb *s = sc();
    char text[P_IDENT_MAX + 1];
    int len = 0;
    bool point = false;
    bool exponent = false;
    auto store = [&] {
        // Characters beyond P_IDENT_MAX are still read but not stored, which keeps room for the
        // terminator.
        if (len < P_IDENT_MAX && s->sc_ch > 0 && s->sc_ch < 128)
            text[len++] = static_cast<char>(s->sc_ch);
        p_lex_advance();
    };
    auto bad = [&] {
        text[len] = '\0';
        // p_lex_error uses sc_ident as the message argument when there is no near text, so the
        // part read so far is put there first.
        std::memcpy(s->sc_ident, text, static_cast<size_t>(len) + 1);
        return fail(point ? -204 : -203);
    };
    const int32_t decimal_point = p_locdecimal != 0 ? locale_point() : '.';
    if (s->sc_ch == '.') {
        store();
        point = true;
    }
    // Each pass takes one digit and what may follow it. For 1.5e-3 the passes store "1.", "5e-"
    // and "3". Repeated points, as in 1.2.3, are gathered too and left to the conversions to
    // judge.
    do {
        if (!is_digit(s->sc_ch))
            return bad();
        store();
        if (s->sc_ch == '.' || s->sc_ch == decimal_point) {
            store();
            point = true;
        }
        if (s->sc_ch == 'e' || s->sc_ch == 'E') {
            store();
            point = exponent = true;
            if (s->sc_ch == '+' || s->sc_ch == '-')
                store();
        }
    } while (is_digit(s->sc_ch));
    text[len] = '\0';
    std::memcpy(s->sc_ident, text, static_cast<size_t>(len) + 1);

    int token = 0;
    // 3000000000 does not fit the 32-bit v and goes on to INT8; digits that INT8 refuses as well
    // leave token 0 and are tried as DECIMAL.
    if (!point) {
        int32_t v = 0;
        vlm_int8_t i8{};
        if (rstol(text, &v) == 0) {
            p_lexval = v;
            token = LONG;
        } else if (vlm_int8cvasc(text, len, &i8) == 0) {
            if (!pool_value(i8))
                return LEXERROR;
            token = INT8;
        }
    }
    if (token == 0) {
        // The point becomes the locale's decimal separator for the conversion.
        char local[2 * P_IDENT_MAX + 2];
        // Works on a copy, because the echo below needs the text with its original point.
        std::memcpy(local, text, static_cast<size_t>(len) + 1);
        dec_t d{};
        double f = 0;
        if (rdecstr(local, static_cast<int32_t>(sizeof local) - 1, 1) == 0 &&
            deccvasc(local, static_cast<int32_t>(std::strlen(local)), &d) == 0) {
            if (!pool_value(d))
                return LEXERROR;
            // FLOAT is tried only after an exponent; without one, a number DECIMAL refuses is an
            // error.
            token = DECIMAL;
        } else if (exponent && rstod(local, &f) == 0) {
            if (!pool_value(f))
                return LEXERROR;
            token = FLOAT;
        } else {
            return bad();
        }
    }
    if (p_ls.ls_intoskip == 0) {
        echo(" ");
        echo(text);
    }
    return token;
}

int string(int quote, bool escaped)
{
    sqscb *s = sc();
    // Whether sc_delimident is null decides this, not its contents.
    const int token = s->sc_delimident != nullptr && quote == '"' ? DELIMIDENT : STRING;
    const char *open = quote == '"' ? "\\\"" : "'";
    strbuf_reset();
    strbuf_put(open);
    bool comment = false;
    int rc = 0;
    for (;;) {
        const int32_t c = s->sc_ch;
        // Leaves the loop instead of returning, so that the value is still built before the error
        // is reported below.
        if (strbuf_len >= string_max) {
            rc = -33048;
            break;
        }
        // Must precede the is_print test, which is false for -1 and would report -202 a second
        // time.
        if (c == bad_char)
            return LEXERROR;   // reported when it was read
        if (c != 0 && !is_print(c) && c != '\t' && c != '\n') {
            return fail(-202);
        }
        if (c == 0) {
            return fail(-282);
        }
        // The closing quote: the quote itself, or in an escaped string a backslash and it.
        bool is_quote = false;
        if (escaped) {
            if (c == '\\' && peek_next() == quote) {
                // Makes the quote the current character, so both forms share the code below.
                p_lex_advance();
                is_quote = true;
            }
        } else {
            is_quote = c == quote;
        }
        if (is_quote) {
            p_lex_advance();
            // A doubled quote is text and stays doubled: 'it''s' gives the value it''s.
            if (s->sc_ch == quote) {
                strbuf_put(quote == '"' ? "\\\"\\\"" : "''");
                p_lex_advance();
                continue;
            }
            strbuf_put(open);
            break;
        }
        // The character after a backslash is stored with it and never tested as a quote, so in an
        // unescaped 'a\'b' the middle quote does not close the string. Backslash and newline
        // together vanish unless p_keepcont is set.
        if (c == '\\') {
            p_lex_advance();
            if (s->sc_ch == '\n' && p_keepcont == 0) {
                p_lex_advance();
                continue;
            }
            strbuf_put("\\");
            // At the end of the text or a bad character only the backslash is stored; the next
            // pass handles the rest.
            if (s->sc_ch != 0 && s->sc_ch != bad_char) {
                strbuf_put_current();
                p_lex_advance();
            }
            continue;
        }
        if (c == '-') {
            strbuf_put("-");
            p_lex_advance();
            if (s->sc_ch == '-') {
                strbuf_put("-");
                p_lex_advance();
                comment = true;
            }
            continue;
        }
        if (c == '\n') {
            if (p_oneline != 0) {
                rc = -33005;
                break;
            }
            // Newlines are dropped, so ab, newline, cd becomes abcd. After "--" an escaped newline
            // is kept instead, or the following line would become part of the comment.
            if (comment)
                strbuf_put("\\n");
            comment = false;
            p_lex_advance();
            continue;
        }
        strbuf_put_current();
        p_lex_advance();
    }

    // The value: the text without its delimiters; a delimited identifier between plain
    // double quotes.
    const int open_len = quote == '"' ? 2 : 1;
    const char *inner = s->sc_strbuf + open_len;
    int inner_len = strbuf_len - open_len;
    // The closing delimiter is in the buffer only when the loop ended normally. For "abc" the
    // buffer holds 7 bytes, and 7 - 2 - 2 leaves 3.
    if (rc == 0)
        inner_len -= open_len;
    // The buffer can be shorter than its delimiters when strbuf_put could not grow it and dropped
    // bytes.
    if (inner_len < 0)
        inner_len = 0;
    const bool delim = token == DELIMIDENT;
    auto *value = static_cast<char *>(p_pool_alloc(inner_len + (delim ? 2 : 0) + 4));
    if (value == nullptr)
        return LEXERROR;
    char *v = value;
    if (delim)
        *v++ = '"';
    std::memcpy(v, inner, static_cast<size_t>(inner_len));
    v += inner_len;
    if (delim)
        *v++ = '"';
    *v = '\0';
    p_lexval = reinterpret_cast<intptr_t>(value);
    // This message takes the string itself as near text, which fail() cannot pass, so the shift of
    // p_diag_line to the error's line is repeated here.
    if (rc == -33048) {
        const int kept = p_diag_line;
        p_diag_line += s->sc_lines > 1 ? s->sc_lines - 1 : 0;
        p_lex_error_near(tok_offset(), -33048, s->sc_strbuf);
        p_diag_line = kept;
        return LEXERROR;
    }
    if (rc != 0)
        return fail(rc);
    p_stmt_text_add(token);
    return token;
}

} // namespace sqllex
