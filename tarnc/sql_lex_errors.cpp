// Error reports of the SQL lexer and of the grammar at a place of the statement text: the
// message and its argument (the near text, the current word or the token read so far), the
// diagnostic line, and the scanner moved back to the token.
#include "sql_lex_int.h"
#include "parse_tree.h"

#include "vlmmsg.h"

#include <cstring>
#include <string>

namespace {

constexpr int msg_size = 1024;
constexpr int near_word_max = 1024;

bool syntax_code(int code) { return code == -201 || code == -667; }

// The runtime's text of a message number, its line end and trailing blanks cut.
std::string runtime_text(int code)
{
    char buf[msg_size + 1];
    std::memset(buf, ' ', msg_size);
    buf[msg_size] = '\0';
    if (rgetlmsg(code, buf, msg_size, nullptr) != 0)
        buf[0] = '\0';
    std::string text(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The bytes from the token's first character up to the current one.
std::string token_so_far()
{
    const sqscb *s = sqllex::sc();
    const char *from = sqllex::tokfirst != nullptr ? sqllex::tokfirst : s->sc_tokstart;
    const char *to = s->sc_chstart;
    if (from == nullptr || to == nullptr || to < from || from < s->sc_text)
        return {};
    return std::string(from, static_cast<size_t>(to - from));
}

} // namespace

namespace sqllex {

void report(int code)
{
    sc()->sc_pos.offset = static_cast<int16_t>(tok_offset());
    sc()->sc_pos.line = sc()->sc_lines;
    // The diagnostic line is the statement's first line; the error is on one of its lines.
    const int kept = p_diag_line;
    p_diag_line += sc()->sc_lines > 1 ? sc()->sc_lines - 1 : 0;
    p_lex_error(code);
    p_diag_line = kept;
}

int fail(int code)
{
    const int kept = p_diag_line;
    p_diag_line += sc()->sc_lines > 1 ? sc()->sc_lines - 1 : 0;
    p_lex_error_at(tok_offset(), code);
    p_diag_line = kept;
    return LEXERROR;
}

} // namespace sqllex

using namespace sqllex;

int p_lex_error(int code)
{
    const char *near = p_neartext();
    const char *arg = near[0] != '\0' ? near : sc()->sc_ident;
    if (code == -762) {
        p_error(-33070);
    } else if (syntax_code(code)) {
        const std::string so_far = near[0] != '\0' ? std::string(near) : token_so_far();
        p_error(-33051, so_far.c_str());
    } else {
        const std::string text = runtime_text(code);
        const p_msgrec rec{code, text.c_str()};
        p_error(&rec, arg);
    }
    return code;
}

int p_lex_seek(int offset)
{
    sqscb *s = sc();
    const size_t len = std::strlen(s->sc_text);
    const size_t at = offset < 0 ? 0 : static_cast<size_t>(offset) > len ? len
                                                                         : static_cast<size_t>(offset);
    // The token's first character: known for the current token, else the byte before.
    if (s->sc_text + at != s->sc_tokstart || tokfirst == nullptr)
        tokfirst = s->sc_text + (at > 0 ? at - 1 : 0);
    s->sc_tokstart = s->sc_cur = s->sc_text + at;
    // Reading goes on with the character at the offset (one past the token's first), so
    // that a lexer called again after an error moves on instead of meeting it again.
    int n = 0;
    s->sc_chstart = s->sc_cur;
    s->sc_ch = decode(s->sc_cur, &n);
    s->sc_cur += n;
    at_token = true;
    return -1;
}

int p_lex_error_at(int offset, int code)
{
    sqscb *s = sc();
    s->sc_pos.offset = static_cast<int16_t>(offset);
    s->sc_pos.line = s->sc_lines;
    const char *near = p_neartext();
    if (syntax_code(code) && near[0] == '\0' && at_token &&
        s->sc_tokstart == s->sc_text + offset) {
        // The word that begins at the token, up to the next blank, tab or newline.
        size_t n = 0;
        while (n < near_word_max && tokfirst[n] != '\0' && tokfirst[n] != ' ' &&
               tokfirst[n] != '\t' && tokfirst[n] != '\n')
            ++n;
        const std::string word(tokfirst, n);
        p_error(-33051, word.c_str());
    } else {
        p_lex_error(code);
    }
    return p_lex_seek(offset);
}

int p_lex_error_near(int offset, int code, const char *text)
{
    p_lex_seek(offset);
    char *near = p_neartext();
    const size_t n = text != nullptr ? strnlen(text, P_NEARTEXT_SIZE - 1) : 0;
    std::memcpy(near, text != nullptr ? text : "", n);
    near[n] = '\0';
    p_lex_error_at(offset, code);
    std::memset(near, 0, P_NEARTEXT_SIZE);
    return -1;
}

void p_set_lineno(int offset)
{
    const char *t = sc()->sc_text;
    int lines = 0;
    for (int i = 0; i < offset && t[i] != '\0'; ++i)
        if (t[i] == '\n')
            ++lines;
    p_diag_line += lines;
}

void p_error_at(int message, const char *arg1, const char *arg2, const p_pos *pos, int *errflag)
{
    const int kept = p_diag_line;
    if (pos != nullptr)
        p_diag_line += pos->line > 1 ? pos->line - 1 : 0;
    p_error(message, arg1, arg2);
    p_diag_line = kept;
    if (errflag != nullptr)
        *errflag = 1;
}

void p_warning_at(int message, const char *pattern, const char *arg, p_pos *pos)
{
    const int kept = p_diag_line;
    if (pattern != nullptr && std::strcmp(pattern, sc()->sc_ident) != 0) {
        const char *found = std::strstr(sc()->sc_text, pattern);
        if (found != nullptr && pos != nullptr)
            pos->offset = static_cast<int16_t>(found - sc()->sc_text);
    }
    if (pos != nullptr)
        p_set_lineno(pos->offset);
    p_warning(message, arg);
    p_diag_line = kept;
}

int p_report_sqlerr(int offset, int index, int named, const char *text)
{
    const int code = p_sem_code(index);
    const int kept = p_diag_line;
    p_set_lineno(offset);
    if (named != 0)
        p_lex_error_near(offset, code, text);
    else
        p_lex_error_at(offset, code);
    p_diag_line = kept;
    return -1;
}
