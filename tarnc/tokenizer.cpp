// The C tokenizer: tokens of C and embedded-SQL text read from the character source, with
// their wide and multibyte texts and a hand-back of two whole tokens.
#include "tarnc.h"

#include "char_source.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_text.h"

#include <cstring>

zq_wchar p_tokwtext[P_TOKEN_MAX + 1];
int p_toklen = 0;
char *p_toktext = nullptr;
int p_noword_lookup = 0;
int p_keepcont = 0;
int p_oneline = 0;
int p_expanding = 0;
int p_sqlcomment = 0;
int p_inbracket = 0;
int p_hint = 0;
int p_ansiparams = 0;
int p_paramlist2 = 0;

namespace {

constexpr int text_after_quote_max = P_TOKEN_MAX - 1;   // 16383
constexpr int comment_max = P_TOKEN_MAX - 1;

// Phase one: the multibyte text of the last token, room for the longest token in any code
// set (so that it is never cut).
char g_text1[4 * P_TOKEN_MAX + 4];

struct handed {
    int code;
    zq_wchar *text;
};
// A queue, not a stack: g_back[0] is the next token out, and tokens come back in the order they
// were handed in.
handed g_back[2];
int g_nback = 0;

// The text of the token being read, in p_tokwtext.
struct token_text {
    int len = 0;
    bool cut = false;
    // Past P_TOKEN_MAX characters the rest is dropped and only cut remembers it. The array's one
    // extra place stays free for the terminator.
    void add(int c)
    {
        if (len < P_TOKEN_MAX)
            p_tokwtext[len++] = static_cast<zq_wchar>(c);
        else
            cut = true;
    }
    void add(const char *s)
    {
        while (*s != '\0')
            add(*s++);
    }
};

bool is_space(int c) { return p_wc_space(c); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return p_wc_letter(c); }
bool is_word_char(int c) { return p_wc_wordchar(c); }

// Ends the token: its texts, and its code.
int finish(const token_text &t, int code)
{
    // The terminator must be in place before p_strpool_add, which finds the end of the text by it.
    p_tokwtext[t.len] = 0;
    p_toklen = t.len;
    if (p_phase == 2) {
        // Pooled, so the text outlives the next token and lasts until p_strpool_reset. It is null
        // when the pool could not supply it.
        p_toktext = p_strpool_add(p_tokwtext);
    } else {
        const int n = p_wcs_to_mbs(p_locale(), g_text1, sizeof g_text1 - 1, p_tokwtext, t.len);
        // A conversion that yields nothing or fails leaves an empty text, not the previous
        // token's.
        g_text1[n > 0 ? n : 0] = '\0';
        p_toktext = g_text1;
    }
    return code;
}

// The report of a token that was cut: -33048 with the text kept.
int finish_cut(const token_text &t, int code)
{
    const int r = finish(t, code);
    if (t.cut)
        p_error(-33048, p_toktext);
    return r;
}

// Reads digits, one optional point and an optional exponent. "12" is T_INTNUM, while "12.", ".5"
// and "1e3" are T_FLOATNUM. A second point is left for the next token.
int number(token_text &t, int c)
{
    bool real = false;
    if (c == '.') {
        t.add('.');
        real = true;
        c = p_nextc();
    }
    while (is_digit(c)) {
        t.add(c);
        c = p_nextc();
    }
    if (!real && c == '.') {
        t.add('.');
        real = true;
        c = p_nextc();
        while (is_digit(c)) {
            t.add(c);
            c = p_nextc();
        }
    }
    if (c == 'e' || c == 'E') {
        const int e = c;
        // Taken now because the next p_nextc changes what p_src_first answers. The flag goes back
        // with the character if it is pushed.
        const bool e_first = p_src_first();
        int sign = 0;
        bool sign_first = false;
        c = p_nextc();
        if (c == '+' || c == '-') {
            sign = c;
            sign_first = p_src_first();
            c = p_nextc();
        }
        if (!is_digit(c)) {
            // Not an exponent: the letter (and sign) come back for the next token.
            p_unputc();
            if (sign != 0)
                p_src_push(sign, sign_first);
            p_src_push(e, e_first);
            return finish_cut(t, real ? T_FLOATNUM : T_INTNUM);
        }
        t.add(e);
        if (sign != 0)
            t.add(sign);
        while (is_digit(c)) {
            t.add(c);
            c = p_nextc();
        }
        real = true;
    }
    p_unputc();
    return finish_cut(t, real ? T_FLOATNUM : T_INTNUM);
}

bool function_like(int code)
{
    switch (code) {
    case T_AVG: case T_MIN: case T_SUM: case T_RANGE: case T_MEDIAN: case T_VARIANCE:
    case T_STDEV: case T_COUNT: case T_TRIM: case T_EXTEND: case T_LABELTOSTRING:
    case T_LABELGLB:
        return true;
    default:
        return false;
    }
}

int identifier(token_text &t, int c)
{
    bool cut = false;
    while (is_word_char(c)) {
        // Tested before adding, so the character that does not fit is still in c and goes back
        // through p_unputc.
        if (t.len == P_TOKEN_MAX) {
            cut = true;   // the rest becomes the next token
            break;
        }
        t.add(c);
        c = p_nextc();
    }
    p_unputc();
    // The texts are set before the word lookup and the look ahead, so they are right whichever
    // code is returned.
    finish(t, T_IDENT);
    if (cut)
        p_error(-33048, p_toktext);
    if (p_noword_lookup || p_keepcont)
        return T_IDENT;
    const int code = p_word_lookup(p_tokwtext);
    if (!function_like(code))
        return code;
    // A function-like word is a keyword only before '(' (past blanks and line ends).
    const src_mark mark = p_src_mark();
    int next = p_nextc();
    while (next != 0 && is_space(next))
        next = p_nextc();
    p_src_restore(mark);
    return next == '(' ? code : T_IDENT;
}

int string(token_text &t, int q)
{
    t.add(q);
    // Inside an SQL comment or a hint a quote stands alone as a token, so an apostrophe there does
    // not start a string that runs on to some later quote.
    if (p_sqlcomment || p_hint)
        return finish(t, T_IDENT);
    bool too_long = false;
    auto add = [&](int c) {
        // t.len includes the opening quote, so t.len - 1 counts what follows it: 16383 characters
        // at most. Beyond that, reading goes on to the closing quote without storing, so the token
        // after the string is still found correctly.
        if (t.len - 1 >= text_after_quote_max) {
            too_long = true;
            return;
        }
        t.add(c);
    };
    for (;;) {
        int c = p_nextc();
        if (c == 0) {
            finish(t, T_OTHER);
            p_error(-33005);
            return T_OTHER;
        }
        if (c == '\\') {
            const int n = p_nextc();
            // Both characters vanish from the text. With p_keepcont they are kept.
            if (n == '\n' && !p_keepcont)
                continue;   // a continued line
            add(c);
            if (n == 0) {
                finish(t, T_OTHER);
                p_error(-33005);
                return T_OTHER;
            }
            // The character after a backslash is stored without being looked at, so an escaped
            // quote does not end the string.
            add(n);
            continue;
        }
        if (c == q) {
            const int n = p_nextc();
            if (n == q) {
                // A doubled quote does not end the string. 'a''b' keeps both quotes in the text,
                // while "a""b" keeps one.
                add(q);
                if (q == '\'')
                    add(q);
                continue;
            }
            p_unputc();
            add(q);
            break;
        }
        if (c == '\n') {
            // In one-line mode the line end is an error and goes back to the source. Otherwise it
            // is left out of the text and the string continues on the next line.
            if (p_oneline) {
                p_unputc();
                finish(t, T_OTHER);
                p_error(-33005);
                return T_OTHER;
            }
            continue;
        }
        add(c);
    }
    // With p_delimident set, double quotes delimit a name, and the quotes stay in the token's
    // text.
    const int code = q == '"' && p_delimident ? T_IDENT : T_STRING;
    finish(t, code);
    if (too_long)
        p_error(-33048, p_toktext);
    return code;
}

int block_comment(token_text &t)
{
    t.add("/*");
    int prev = 0;
    int count = 2;
    for (;;) {
        const int c = p_nextc();
        if (c == 0)
            return finish(t, T_OTHER);
        if (c == '\n') {
            // A '*' that ends one line and a '/' that begins the next do not close the comment.
            // Line ends are neither stored nor counted.
            prev = 0;
            continue;
        }
        // count goes on past the limit while the text stops, so the comment is read to its end and
        // the test after the loop sees its true length. 16383 characters pass, 16384 give -33072.
        if (count < comment_max)
            t.add(c);
        ++count;
        if (prev == '*' && c == '/')
            break;
        prev = c;
    }
    if (count > comment_max) {
        finish(t, T_OTHER);
        p_error(-33072);
        return T_OTHER;
    }
    // T_END here does not mean that the source has run out. Callers that must know ask
    // p_src_at_end as well, as p_read_unit does.
    return finish(t, p_oneline || p_expanding || p_keepcc ? T_COMMENT : T_END);
}

int line_comment(token_text &t)
{
    t.add("//");
    int count = 2;
    for (;;) {
        const int c = p_nextc();
        if (c == 0)
            return finish(t, T_OTHER);
        if (c == '\n') {
            // The line end is not part of the comment and goes back for the next token.
            p_unputc();
            break;
        }
        if (count < comment_max)
            t.add(c);
        ++count;
    }
    if (count > comment_max) {
        finish(t, T_OTHER);
        p_error(-33072);
        return T_OTHER;
    }
    return finish(t, p_oneline ? T_COMMENT : T_END);
}

int hash_line(token_text &t)
{
    t.add('#');
    bool cut = false;
    for (;;) {
        const int c = p_nextc();
        if (c == 0)
            break;
        if (t.len == P_TOKEN_MAX)
            cut = true;
        else
            t.add(c);
        // The line end has been stored by now, so the text includes it. A continued line carries
        // on into the next one within the same token.
        if (c == '\n' && !p_src_line_continued())
            break;
    }
    finish(t, T_HASHLINE);
    if (cut)
        p_error(-33048, p_toktext);
    return T_HASHLINE;
}

// A one- or two-character token: second completes it, or goes back.
int pair(token_text &t, int first, int second, int both, int alone)
{
    t.add(first);
    const int c = p_nextc();
    if (c == second) {
        t.add(c);
        return finish(t, both);
    }
    p_unputc();
    return finish(t, alone);
}

int punctuation(token_text &t, int c)
{
    switch (c) {
    case '!': {
        t.add(c);
        const int n = p_nextc();
        if (n == '=') {
            t.add(n);
            return finish(t, T_RELOP);
        }
        p_unputc();
        return finish(t, p_sqlcomment ? T_IDENT : T_OTHER);
    }
    case '"':
    case '\'':
        return string(t, c);
    case '$': t.add(c); return finish(t, T_DOLLAR);
    case '&': t.add(c); return finish(t, T_AMPER);
    case '*': t.add(c); return finish(t, T_STAR);
    case '+': t.add(c); return finish(t, T_PLUS);
    case ',': t.add(c); return finish(t, T_COMMA);
    case ';': t.add(c); return finish(t, T_SEMI);
    case '?': t.add(c); return finish(t, T_QMARK);
    case '@': t.add(c); return finish(t, T_AT);
    case '(':
        ++p_parendepth;
        t.add(c);
        return finish(t, T_LPAREN);
    case ')':
        // Only the ')' that brings the depth to 0 clears the two flags: in "(a(b))" the depth runs
        // 1, 2, 1, 0.
        if (--p_parendepth == 0) {
            p_ansiparams = 0;
            p_paramlist2 = 0;
        }
        t.add(c);
        return finish(t, T_RPAREN);
    case '-': {
        t.add(c);
        const int n = p_nextc();
        // Just the two dashes are the token, and the text after them is read as ordinary tokens.
        // It is the caller, such as gather(), that sets p_sqlcomment.
        if (n == '-' || n == '>') {
            t.add(n);
            return finish(t, n == '-' ? T_DASHES : T_ARROW);
        }
        p_unputc();
        return finish(t, T_MINUS);
    }
    case '.': {
        // Only a peek: number() stores the point itself and reads the digit again, so nothing may
        // be added to t before this choice.
        const int n = p_nextc();
        p_unputc();
        if (is_digit(n))
            return number(t, '.');
        t.add(c);
        return finish(t, T_DOT);
    }
    case '/': {
        // The '/' is not stored yet because the comment readers add their own two-character
        // opening.
        const int n = p_nextc();
        if (n == '*')
            return block_comment(t);
        if (n == '/')
            return line_comment(t);
        p_unputc();
        t.add(c);
        return finish(t, T_SLASH);
    }
    case ':': return pair(t, ':', ':', T_SCOPE, T_COLON);
    case '<': {
        t.add(c);
        const int n = p_nextc();
        if (n == '=' || n == '>')
            t.add(n);
        else
            p_unputc();
        return finish(t, T_RELOP);
    }
    // Both forms share one code, so a caller tells ">" from ">=" by the token's text.
    case '>': return pair(t, '>', '=', T_RELOP, T_RELOP);
    case '=': return pair(t, '=', '=', T_EQUAL, T_EQUAL);
    case '[':
        // A flag, not a depth: the first ']' clears it. gather() reads it so that "--" inside
        // brackets does not start an SQL comment.
        p_inbracket = 1;
        t.add(c);
        return finish(t, T_LBRACK);
    case ']':
        p_inbracket = 0;
        t.add(c);
        return finish(t, T_RBRACK);
    case '{': {
        t.add(c);
        const int n = p_nextc();
        if (n == '+') {
            t.add(n);
            // Stays set until the next '}' token, and meanwhile string() returns quotes singly.
            p_hint = 1;
        } else {
            p_unputc();
        }
        return finish(t, T_LBRACE);
    }
    case '}':
        p_hint = 0;
        t.add(c);
        return finish(t, T_RBRACE);
    case '|': return pair(t, '|', '|', T_CONCAT, T_OTHER);
    default:
        t.add(c);
        return finish(t, T_OTHER);
    }
}

} // namespace

int p_gettoken()
{
    // Handed-back tokens go out before any new character is read. They keep the code they were
    // given, with no second word lookup, and do not touch the parenthesis, bracket or hint state
    // again.
    if (g_nback > 0) {
        const handed h = g_back[0];
        g_back[0] = g_back[1];
        --g_nback;
        token_text t;
        for (const zq_wchar *p = h.text; p != nullptr && *p != 0; ++p)
            t.add(static_cast<int>(*p));
        crtv_free(h.text);
        return finish(t, h.code);
    }
    token_text t;
    bool first = false;
    bool skipped = false;
    int c = p_nextc();
    while (c != 0 && is_space(c)) {
        // Remembers whether the skipped blanks included the first character of a line, so that an
        // indented '#' still counts as the first thing on it.
        first = first || p_src_first();
        skipped = true;
        // Blanks are gathered in t only for T_WHITE. Every other path must set t.len back to 0
        // first.
        t.add(c);
        c = p_nextc();
    }
    if (c == 0) {
        t.len = 0;
        return finish(t, T_END);
    }
    if (c == '#') {
        t.len = 0;
        // "  #define X" is taken whole as a T_HASHLINE, while the '#' in "a # b" is only a
        // T_POUND.
        if (first || p_src_first())
            return hash_line(t);
        t.add('#');
        return finish(t, T_POUND);
    }
    if (p_keepcont && skipped) {
        p_unputc();
        return finish(t, T_WHITE);
    }
    t.len = 0;
    // A very long run of blanks may have set cut, which would then be reported against the token
    // that follows.
    t.cut = false;
    if (is_digit(c))
        return number(t, c);
    if (is_letter(c))
        return identifier(t, c);
    return punctuation(t, c);
}

// Hand tokens back in the order they were read, as classify() does with its two words. A third is
// refused with -33010 and lost. The text is copied, so the caller's buffer may be reused, and a
// null text becomes an empty one.
void p_ungettoken(int code, const zq_wchar *text)
{
    if (g_nback == 2) {
        p_error(-33010);
        return;
    }
    size_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    auto *copy = static_cast<zq_wchar *>(crtv_malloc((n + 1) * sizeof(zq_wchar)));
    if (copy == nullptr) {
        p_error(-33043);
        return;
    }
    if (n > 0)
        std::memcpy(copy, text, n * sizeof(zq_wchar));
    copy[n] = 0;
    g_back[g_nback++] = {code, copy};
}

// For a fresh start: besides freeing the waiting tokens it clears the hint, bracket and
// parenthesis state.
void p_tokens_reset()
{
    for (int i = 0; i < g_nback; ++i)
        crtv_free(g_back[i].text);
    g_nback = 0;
    p_hint = 0;
    p_inbracket = 0;
    p_parendepth = 0;
}

// Drops the waiting tokens but leaves the other state alone. p_read_unit calls it once a unit is
// done, since words left over from its look ahead would otherwise come out before the next text.
void p_tokens_drop_handback()
{
    for (int i = 0; i < g_nback; ++i)
        crtv_free(g_back[i].text);
    g_nback = 0;
}
