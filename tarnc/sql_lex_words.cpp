// Words of the SQL lexer: identifiers and keywords, function-like keywords, the derived
// tokens of a few keywords, declarator tracking in declarations and host-variable names.
#include "sql_lex_int.h"

using namespace sqllex;

namespace {

// Keywords only where a '(' follows; otherwise names.
constexpr int function_words[] = {P_AVG,    P_MIN,    P_SUM,       P_RANGE,     P_MEDIAN,
                                  P_SVARIANCE, P_STDEV, P_COUNT,   P_TRIM,      P_EXTEND,
                                  P_LBLUB,  P_LBGLB,  P_LB2ST,     P_ST2LB,     P_DECODE,
                                  P_SUBSTRING, P_SUBSTR, P_NVL};

// Type words of declarations: after one, a name is a declarator's.
constexpr int type_words[] = {P_CLIENT,  P_COLLECTION, P_DATE,     P_DATETIME,  P_DECIMAL,
                              P_INT8,    P_INTERVAL,   P_LIST,     P_MONEY,     P_MULTISET,
                              P_NCHAR,   P_NVARCHAR,   P_ROW,      P_SERIAL,    P_SERIAL8,
                              P_VARCHAR, P_BOOLEAN,    P_DEC_T,    P_DTIME_T,   P_FIXCHAR,
                              P_VLM_INT8_T, P_INTRVL_T, P_LOC_T,   P_LOCATOR,   P_LVARCHAR};

template <size_t N> bool one_of(const int (&set)[N], int token)
{
    for (int t : set)
        if (t == token)
            return true;
    return false;
}

// The word's pool copy as the token value; false when the pool is exhausted.
bool take_value()
{
    char *copy = nullptr;
    if (p_tok_strdup(sc()->sc_ident, &copy) != 0)
        return false;
    p_lexval = reinterpret_cast<intptr_t>(copy);
    return true;
}

// After a structure's name: past blanks and bracketed subscripts, does '.' or "->" follow?
bool member_follows()
{
    const char *p = nullptr;
    int32_t c = next_nonblank(&p);
    while (c == '[') {
        int depth = 0;
        for (; *p != '\0'; ++p) {
            if (*p == '[')
                ++depth;
            else if (*p == ']' && --depth == 0)
                break;
        }
        if (*p == '\0')
            return false;
        c = peek_nonblank(p + 1, &p);
    }
    return c == '.' || (c == '-' && p[1] == '>');
}

// Consumes blanks and the '{' that follows them.
void consume_brace()
{
    while (sc()->sc_ch != '{' && sc()->sc_ch != 0)
        p_lex_advance();
    p_lex_advance();
}

} // namespace

namespace sqllex {

int word()
{
    sqscb *s = sc();
    int len = 0;
    bool too_long = false;
    // Letters, digits, '_' and '$' ('$' ends the word in a host-variable reference).
    for (;;) {
        const int32_t c = s->sc_ch;
        if (!(is_alnum(c) || (c == '$' && p_ls.ls_hostobj == 0)))
            break;
        const auto n = static_cast<int>(s->sc_cur - s->sc_chstart);
        if (len + n <= P_IDENT_MAX) {
            std::memcpy(s->sc_ident + len, s->sc_chstart, static_cast<size_t>(n));
            len += n;
        } else {
            too_long = true;
        }
        if (p_lex_advance() != 0) {
            s->sc_ident[len] = '\0';
            return LEXERROR;   // -202 reported
        }
    }
    s->sc_ident[len] = '\0';
    if (too_long) {
        fail(-200);
        return -1;
    }

    int16_t flags = 0;
    int token = p_kw_token(s->sc_ident, &flags);
    if (token != 0 && p_declmode != 0 && one_of(type_words, token))
        p_fnstate = 2;
    if (token == 0) {
        if (!take_value())
            return LEXERROR;
        token = IDENTIFIER;
        if (p_fnstate == 0)
            p_fnstate = 2;
        if (p_fnstate == 1) {
            token = FUNCIDENT;
        } else if (p_declmode != 0 && p_brackdepth == 0 && next_nonblank() == '(') {
            token = FUNCIDENT;
            p_fnstate = 1;
        }
    } else if (one_of(function_words, token) && next_nonblank() != '(') {
        if (!take_value())
            return LEXERROR;
        if ((flags & 1) != 0)
            p_stmtflags |= P_EXT_NONANSI;
        token = IDENTIFIER;
    }

    if (p_ls.ls_hostobj != 0 && p_lex_hvcheck(token) == 0 && p_ls.ls_isstruct != 0) {
        if (member_follows())
            p_ls.ls_member = 1;
        else
            p_ls.ls_isstruct = 0;
    }
    if ((token == P_SET || token == P_LIST || token == P_MULTISET) && next_nonblank() == '{') {
        consume_brace();
        token = token == P_SET ? P_SET_CURLY : token == P_LIST ? P_LIST_CURLY : P_MULTISET_CURLY;
    }
    if (token == P_INTO && p_ls.ls_select != 0) {
        const int32_t c = next_nonblank();
        if (c == ':' || c == '$')
            p_ls.ls_intoskip = 1;
    }
    p_stmt_text_add(token);
    if (token == P_DELETE)
        p_dir_arm();
    return token;
}

} // namespace sqllex
