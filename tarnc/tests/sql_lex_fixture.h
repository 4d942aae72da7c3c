// The SQL lexer run over one statement text under chosen switches, with its tokens, their
// values and the server text written out for comparison.
#ifndef TARNC_TESTS_SQL_LEX_FIXTURE_H
#define TARNC_TESTS_SQL_LEX_FIXTURE_H

#include "tarnc_fixture.h"

#include "decimal.h"
#include "int8.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tarnc_test {

// The switches the grammar and pass two set around the lexer.
struct lex_modes {
    bool declmode = false;
    bool delimident = false;
    bool intrigger = false;
    bool inliteral = false;
    bool oneline = false;
    bool initmode = false;
    bool hostobj = false;
    bool locdecimal = false;
    bool select = false;       // a SELECT has begun (as the builder marks it)
    int ansiparams = 0;
    int arm_after = 0;         // arms directives after this token, as the grammar does
};

struct lex_result {
    std::string tokens;   // names, with values in parentheses
    std::string srv;      // the server text
    int flags = 0;        // the statement-extension flags
    int last = 0;         // the code that ended the run
};

// The value of a token as text.
inline std::string value_text(int token)
{
    char buf[64] = {};
    switch (token) {
    case IDENTIFIER:
    case FUNCIDENT:
    case STRING:
    case DELIMIDENT:
        return reinterpret_cast<const char *>(p_lexval);
    case LONG:
        return std::to_string(static_cast<int32_t>(p_lexval));
    case INT8:
        vlm_int8toasc(reinterpret_cast<const vlm_int8_t *>(p_lexval), buf, 30);
        break;
    case DECIMAL:
        dectoasc(reinterpret_cast<const dec_t *>(p_lexval), buf, 40, -1);
        break;
    case FLOAT:
        std::snprintf(buf, sizeof buf, "%g", *reinterpret_cast<const double *>(p_lexval));
        break;
    default:
        return {};
    }
    std::string s(buf);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return s;
}

inline bool has_value(int token)
{
    return token == IDENTIFIER || token == FUNCIDENT || token == STRING || token == DELIMIDENT ||
           token == LONG || token == INT8 || token == DECIMAL || token == FLOAT;
}

// Directive words that take no argument list.
inline bool no_arguments(int token)
{
    return token == P_ORDERED || token == P_FIRST_ROWS || token == P_ALL_ROWS ||
           token == P_EXPLAIN || token == P_EXPLAIN_ALL || token == P_AVOID_EXECUTE;
}

class SqlLex : public Routines {
protected:
    void SetUp() override
    {
        Routines::SetUp();
        ASSERT_EQ(p_usepool(pools_, P_POOL_GLOBAL), 1);
        ASSERT_EQ(sqscb_alc(nullptr), 0);
        ASSERT_EQ(pcb_alc(), 0);
        ASSERT_EQ(p_usepool(pools_, P_POOL_LOCAL), 1);
        p_diag_line = 1;
        std::snprintf(p_curfile, sizeof p_curfile, "%s", "t.ec");
    }

    void TearDown() override
    {
        // A test's own statement lines are gone with it.
        p_stmt_lines = nullptr;
        p_dirtext_clear();
        p_srvtext_forget();
        Routines::TearDown();
        p_sqscb = nullptr;
        p_pcb = nullptr;
    }

    // Installs text under the modes; the caller reads tokens.
    void install(const std::string &text, const lex_modes &m = {})
    {
        p_declmode = m.declmode;
        p_intrigger = m.intrigger;
        p_inliteral = m.inliteral;
        p_oneline = m.oneline;
        p_locdecimal = m.locdecimal;
        p_ansiparams = m.ansiparams;
        p_fnstate = p_brackdepth = p_parendepth = p_stmtflags = 0;
        p_ls = p_lexstate{};
        p_ls.ls_initmode = m.initmode;
        p_ls.ls_hostobj = m.hostobj;
        p_ls.ls_select = m.select;
        p_sqscb->sc_delimident = m.delimident ? "y" : nullptr;
        *p_sqscb->sc_dir = p_dirstate{-1, -1, 1, 0, 0, nullptr, nullptr, nullptr};
        ASSERT_EQ(p_getstatement(text.c_str()), 0);
        ASSERT_EQ(p_srvtext_alloc(), 0);
    }

    // Every token to the end of the input or the first LEXERROR (where the parser stops).
    lex_result lex(const std::string &text, const lex_modes &m = {})
    {
        install(text, m);
        lex_result r;
        const size_t cap = 4 * text.size() + 16;
        for (size_t n = 0; n < cap; ++n) {
            const int t = p_sqllex();
            r.last = t;
            if (t < 0)
                break;
            if (!r.tokens.empty())
                r.tokens += ' ';
            const char *name = p_tok_name(t);
            r.tokens += name != nullptr ? name : std::to_string(t);
            if (has_value(t))
                r.tokens += "(" + value_text(t) + ")";
            if (t == m.arm_after)
                p_dir_arm();
            // A directive is complete with its word or its argument list, as the grammar
            // sees it.
            if (no_arguments(t) || (t == RPAREN && p_lex_in_directive() != 0))
                p_dir_argsdone();
            if (t == LEXERROR)
                break;
        }
        r.srv = p_stmt_text() != nullptr ? p_stmt_text() : "";
        r.flags = p_stmtflags;
        return r;
    }
};

// The same with the output file in a temporary file and no line directives, for statements
// that reach the end of their parse.
class SqlLexOutput : public SqlLex {
protected:
    void SetUp() override
    {
        SqlLex::SetUp();
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        p_out_stream = out_;
        p_linemode = 1;
    }

    void TearDown() override
    {
        p_out_stream = nullptr;
        std::fclose(out_);
        p_linemode = 0;
        p_declmode = 0;
        SqlLex::TearDown();
    }

    std::FILE *out_ = nullptr;
};

} // namespace tarnc_test

#endif
