// The SQL lexer: turns the text of one embedded statement (or one C declaration of a declare
// section) into tokens for the statement grammar, and echoes a normalised form of each token
// into the server text.  Words, numbers, strings and comments have files of their own; this
// one holds the token loop, the punctuation table, commas and initializers.
#include "sql_lex_int.h"

#include <cstring>

using namespace sqllex;

namespace {

// The words after a comma that begin a triggered action.
bool trigger_word_at(const char *p)
{
    static const char *const words[] = {"update", "insert", "delete", "execute"};
    for (const char *w : words) {
        const size_t n = std::strlen(w);
        size_t i = 0;
        while (i < n && p[i] != '\0' && (p[i] | 0x20) == w[i])
            ++i;
        if (i == n && !is_alnum(static_cast<unsigned char>(p[n])) && p[n] != '$')
            return true;
    }
    return false;
}

// Past blanks and comments from p (for the look-ahead after a comma).
const char *skip_blanks_and_comments(const char *p)
{
    for (;;) {
        peek_nonblank(p, &p);
        if (p[0] == '-' && p[1] == '-') {
            while (*p != '\0' && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            if (end == nullptr)
                return p + std::strlen(p);
            p = end + 2;
        } else {
            return p;
        }
    }
}

// Only blanks from p to the end of the text.
bool blank_to_end(const char *p)
{
    const char *at = nullptr;
    return peek_nonblank(p, &at) == 0;
}

// The current character is ','.
int comma()
{
    const char *after = sc()->sc_cur;
    p_lex_advance();
    int token = COMMA;
    if (p_intrigger != 0) {
        if (trigger_word_at(skip_blanks_and_comments(after)))
            token = TRIGTERM;
    } else if (p_ansiparams > 0) {
        if (blank_to_end(after))
            token = ANSI_END_OF_LIST_COMMA;
        else if (p_parendepth == 1)
            token = ANSI_PARAM_COMMA;
    }
    if (token == COMMA) {
        if (p_ls.ls_intoskip == 0)
            echo(" ,");
    } else {
        p_stmt_text_add(token);
    }
    return token;
}

// '=' in initializer mode: the initializer is captured as text.
int initializer()
{
    while (is_space(sc()->sc_ch))
        p_lex_advance();
    // The scanner stays where the capture ends: at the ',' or ';' that ends the declarator,
    // outside quotes, braces and parentheses.
    p_pending_init = getassign();
    while (sc()->sc_ch != ',' && sc()->sc_ch != ';') {
        if (sc()->sc_ch == 0)
            return fail(-201);
        p_lex_advance();
    }
    if (sc()->sc_ch == ';')
        p_ls.ls_initmode = 0;
    echo(" =");
    return EQUAL;
}

// In declaration mode with the declarator state 0: a '(' before the next '=', newline or
// the end of the text makes '*' part of a function declarator.
bool paren_before_assign()
{
    for (const char *p = sc()->sc_cur; *p != '\0' && *p != '=' && *p != '\n'; ++p)
        if (*p == '(')
            return true;
    return false;
}

// Quotes and backslashes inside a directive comment: echoed, and a name whose value is
// the text.
int comment_text(const char *text)
{
    echo(text);
    std::snprintf(sc()->sc_ident, sizeof sc()->sc_ident, "%s", text);
    char *copy = nullptr;
    if (p_tok_strdup(text, &copy) != 0)
        return LEXERROR;
    p_lexval = reinterpret_cast<intptr_t>(copy);
    return IDENTIFIER;
}

// The punctuation table: the current character starts no word and no number.
int punctuation(bool inside)
{
    sqscb *s = sc();
    p_dirstate *d = dir();
    const int32_t c = s->sc_ch;
    const char *past = s->sc_cur;   // just past the first character
    if (c == ',')
        return comma();
    if (c == '"' || c == '\'') {
        p_lex_advance();
        if (!inside)
            return string(c, false);
        return comment_text(c == '"' ? "\\\"" : "'");
    }
    if (c == '\\') {
        p_lex_advance();
        const int32_t n = s->sc_ch;
        if (n == 'n' && p_inliteral != 0) {
            p_lex_advance();
            return P_END_OF_COMMENT;
        }
        if (n == '"' || n == '\'') {
            p_lex_advance();
            if (!inside)
                return string(n, true);
            return comment_text(n == '"' ? "\\\"" : "\\'");
        }
        if (!inside)
            return fail(-202);
        return comment_text("\\");
    }
    if (c == '-' && peek_next() == '-') {
        p_lex_advance();
        p_lex_advance();
        if (inside) {
            echo(" --");
            return MINUS;
        }
        if (s->sc_ch == '+' && (d->ds_flags & P_DS_ALLOWED) != 0)
            return dir_begin(P_DIR_LINE);
        return line_comment();
    }
    if (c == '/' && peek_next() == '*' && !inside) {
        p_lex_advance();
        p_lex_advance();
        if (s->sc_ch == '+' && (d->ds_flags & P_DS_ALLOWED) != 0)
            return dir_begin(P_DIR_BLOCK);
        return block_comment();
    }
    if (c == '{') {
        p_lex_advance();
        if (s->sc_ch == '+' && (d->ds_flags & P_DS_ALLOWED) != 0 && !inside)
            return dir_begin(P_DIR_BRACE);
        if (p_inliteral != 0 && !inside)
            return brace_comment();
        echo(inside ? "{" : " {");
        return LBRACE;
    }
    if (c == '@') {
        const char *at = nullptr;
        if (peek_nonblank(past, &at) == '(') {
            while (s->sc_ch != '(')
                p_lex_advance();
            p_lex_advance();
            return ATLPAREN;
        }
        p_lex_advance();
        echo(" @");
        return ATSIGN;
    }
    // The signs of one or two characters.
    p_lex_advance();
    const int32_t n = s->sc_ch;
    auto two = [&](int token, const char *text) {
        p_lex_advance();
        echo(text);
        return token;
    };
    switch (c) {
    case '!':
        if (n == '=') {
            p_stmtflags |= P_EXT_NONANSI;
            return two(NEQ, " !=");
        }
        if (!inside)
            return fail(-201);
        echo("!");
        return LEXERROR;
    case '#':
        echo(" #");
        return POUND;
    case '$':
        if (inside)
            echo("$");
        p_stmt_text_add(DOLLAR);
        return DOLLAR;
    case '&':
        echo(" &");
        return P_AMPER;
    case '(': {
        int token = LPAREN;
        if (p_declmode != 0 && (p_fnstate == 1 || p_fnstate == 0)) {
            token = FUNC_LPAREN;
            p_fnstate = 1;
        }
        echo(" (");
        ++p_parendepth;
        return token;
    }
    case ')':
        echo(" )");
        --p_parendepth;
        return p_fnstate == 1 ? FUNC_RPAREN : RPAREN;
    case '*':
        if (inside) {
            if (d->ds_kind == P_DIR_BLOCK && n == '/') {
                d->ds_end = s->sc_cur;
                p_lex_advance();
                return STAR;
            }
            echo("*");
            return STAR;
        }
        if (p_ls.ls_hostobj2 == 0 && p_ls.ls_intoskip == 0)
            echo(" *");
        if (p_fnstate == 1 || (p_declmode != 0 && p_fnstate == 0 && paren_before_assign()))
            return FUNCSTAR;
        return STAR;
    case '+':
        echo(inside ? "+" : " +");
        return PLUS;
    case '-':
        if (n == '>') {
            p_lex_advance();
            if (p_ls.ls_intoskip == 0 && p_ls.ls_hostobj == 0)
                echo(" ->");
            return P_ARROW;
        }
        echo(" -");
        return MINUS;
    case '.':
        if (p_ls.ls_intoskip == 0 && p_ls.ls_hostobj == 0)
            echo(" .");
        return DOT;
    case '/':
        if (inside && (d->ds_flags & P_DS_ARGS) != 0) {
            echo("/");
            return FSLASH;
        }
        echo("/");
        return DIVIDE;
    case ':':
        if (n == ':')
            return two(P_CASTOP, " ::");
        if (inside)
            echo(":");
        else
            p_stmt_text_add(COLON);
        return COLON;
    case ';':
        echo(";");
        return SEMI;
    case '<':
        if (n == '=')
            return two(LEQ, " <=");
        if (n == '>')
            return two(NEQ, " <>");
        echo(" <");
        return LTHAN;
    case '=':
        if (p_ls.ls_initmode != 0)
            return initializer();
        if (n == '=') {
            p_stmtflags |= P_EXT_NONANSI;
            return two(EQUAL, " =");
        }
        echo(" =");
        return EQUAL;
    case '>':
        if (n == '=')
            return two(GEQ, " >=");
        echo(" >");
        return GTHAN;
    case '?':
        echo(" ?");
        return QMARK;
    case '[':
        if (p_declmode != 0)
            ++p_brackdepth;
        if (p_ls.ls_hostobj != 0)
            p_ls.ls_insubscript = 1;
        else
            echo(" [");
        return p_fnstate == 1 ? FUNC_LBRACK : LBRACK;
    case ']':
        if (p_declmode != 0)
            --p_brackdepth;
        if (p_ls.ls_insubscript == 0)
            echo(" ]");
        p_ls.ls_insubscript = 0;
        return RBRACK;
    case '|':
        if (n == '|')
            return two(STRCAT, " ||");
        if (!inside)
            return fail(-201);
        echo("|");
        return LEXERROR;
    case '}':
        echo(" }");
        if (inside && d->ds_kind == P_DIR_BRACE)
            d->ds_end = past;
        return RBRACE;
    default:
        break;
    }
    if (c == bad_char)
        return LEXERROR;   // reported when it was read
    if (!inside)
        return fail(-202);
    // Comment text of a directive: the character as written.
    char bytes[8];
    const auto len = static_cast<size_t>(past - tokfirst);
    if (len > 0 && len < sizeof bytes) {
        std::memcpy(bytes, tokfirst, len);
        bytes[len] = '\0';
        echo(bytes);
    }
    return LEXERROR;
}

// The token of the current character on: a word, a number or a sign; 0 when a comment was
// passed and scanning goes on.
int scan_token()
{
    sqscb *s = sc();
    p_dirstate *d = dir();
    skipping = true;
    while (is_space(s->sc_ch)) {
        if (d->ds_kind != 0 && (d->ds_end == nullptr || s->sc_cur <= d->ds_end) &&
            !(s->sc_ch == '\n' && d->ds_kind == P_DIR_LINE))
            echo(" ");
        p_lex_advance();
    }
    skipping = false;
    s->sc_tokstart = s->sc_cur;
    tokfirst = s->sc_chstart;
    p_ls.ls_first = p_ls.ls_started == 0 ? 1 : 0;
    const int32_t c = s->sc_ch;
    if (c == 0) {
        p_stmt_text_finish();
        p_ls = p_lexstate{};
        return -1;
    }
    if (is_letter(c))
        return word();
    if (is_digit(c) || (c == '.' && is_digit(peek_next())))
        return number();
    return punctuation(p_lex_in_directive() != 0);
}

int finish(int token)
{
    if (p_ls.ls_first != 0)
        p_ls.ls_started = 1;
    p_ls.ls_lasttok = token;
    return token;
}

} // namespace

int p_sqllex()
{
    p_dirstate *d = dir();
    if (d->ds_pushback != -1) {
        const int token = d->ds_pushback;
        d->ds_pushback = -1;
        return finish(token);
    }
    if (d->ds_kind == 0 && d->ds_lookahead != -1) {
        const int token = d->ds_lookahead;
        d->ds_lookahead = -1;
        p_lexval = reinterpret_cast<intptr_t>(d->ds_lookval);
        return finish(token);
    }
    if ((d->ds_flags & P_DS_OPEN) != 0)
        return finish(dir_next());
    for (;;) {
        const int token = scan_token();
        if (token != 0)
            return token < 0 ? token : finish(token);
    }
}
