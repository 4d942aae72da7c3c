// The SQL lexer over statement texts: tokens, values and server text under the mode
// switches, the lexical errors with their messages and positions, and hostile texts.
#include "sql_lex_fixture.h"

#include "core/lvx_env.h"

#include <gmock/gmock.h>

namespace {

using namespace tarnc_test;

// A row gives a text, the switches to lex it under and what must come out. The token list is
// compared as one string, names and values together, so a row pins the order of the tokens as well
// as their kinds.
struct lex_case {
    const char *why;
    std::string text;
    lex_modes modes;
    std::string tokens;
    const char *srv;        // null: not compared
    // 0 is a real expectation, so "not compared" needs a negative value. The default lets a row
    // leave the member out, as the number and string rows do. The rows that expect 4 use something
    // outside ANSI SQL, or a brace comment.
    int flags = -1;         // -1: not compared
};

lex_modes decl() { lex_modes m; m.declmode = true; return m; }
lex_modes delim() { lex_modes m; m.delimident = true; return m; }
// The token is the one after which an optimizer directive may follow. With P_SELECT, "{+" after
// SELECT opens a directive; without arming, the same text gives LBRACE PLUS. DELETE needs no
// arming, as its row shows.
lex_modes armed(int token) { lex_modes m; m.arm_after = token; return m; }
// Under this switch braces enclose a comment, and a backslash followed by n is P_END_OF_COMMENT
// rather than an error.
lex_modes literal() { lex_modes m; m.inliteral = true; return m; }
lex_modes trigger() { lex_modes m; m.intrigger = true; return m; }
// Tells the commas of a parameter list apart. In "(a, b), c,  \n" under ansi(1), the comma inside
// the parentheses is ANSI_PARAM_COMMA, the one after them a plain COMMA, and the last, with only
// blanks behind it, ANSI_END_OF_LIST_COMMA.
lex_modes ansi(int n) { lex_modes m; m.ansiparams = n; return m; }
// Sets both switches, as for a declaration that carries initializers. init_only() further down
// leaves declmode off.
lex_modes init() { lex_modes m; m.declmode = true; m.initmode = true; return m; }
// In this mode a $ ends a name instead of belonging to it, and the subscripts and member dots are
// returned as tokens but kept out of the server text.
lex_modes hostobj() { lex_modes m; m.hostobj = true; return m; }
lex_modes selecting() { lex_modes m; m.select = true; return m; }

// Builds names around the length limit: 256 bytes is still an IDENTIFIER, 257 ends the input. A
// row must use the same n in its text and in its expected tokens.
const std::string long_word(size_t n) { return std::string(n, 'w'); }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// lex_case. Without it a failing row would be shown as a dump of its bytes.
void PrintTo(const lex_case &c, std::ostream *os) { *os << c.why; }

// WithParamInterface adds only GetParam(). SqlLex already brings in testing::Test, and
// TestWithParam would add that base a second time.
class SqlLexCases : public SqlLex, public ::testing::WithParamInterface<lex_case> {};

TEST_P(SqlLexCases, TokensValuesAndServerText)
{
    const lex_case &c = GetParam();
    // The modes travel with the row, so a row does not depend on switches that another row set.
    const lex_result r = lex(c.text, c.modes);
    EXPECT_EQ(r.tokens, c.tokens) << c.why;
    // The guard must come before the comparison: srv is a plain pointer, and a std::string cannot
    // be compared with a null one.
    if (c.srv != nullptr) {
        EXPECT_EQ(r.srv, c.srv) << c.why;
    }
    if (c.flags >= 0) {
        EXPECT_EQ(r.flags, c.flags) << c.why;
    }
}

// Mind the two levels of escaping. In a text, "\n" is a real newline; in the server text, "\\n" is
// two characters, a backslash and an n. So "a -- note\nb" must come back with the newline written
// as those two characters, then a blank and b. Double quotes that delimit a string are likewise
// expected with a backslash before them, while one inside single quotes stays bare.
const lex_case lex_cases[] = {
    // Comparison signs; != and == are outside ANSI SQL.
    {"!= is NEQ, outside ANSI", "a != b", {}, "IDENTIFIER(a) NEQ IDENTIFIER(b)", " a != b", 4},
    {"<> is NEQ", "a <> b", {}, "IDENTIFIER(a) NEQ IDENTIFIER(b)", " a <> b", 0},
    {"== is EQUAL, outside ANSI", "a == b", {}, "IDENTIFIER(a) EQUAL IDENTIFIER(b)", " a = b", 4},
    {"the other comparisons", "<=>=< >", {}, "LEQ GEQ LTHAN GTHAN", " <= >= < >", 0},
    // Function-like keywords.
    {"count( is the keyword", "count(*)", {}, "P_COUNT LPAREN STAR RPAREN", " count ( * )", 0},
    {"count without ( is a name, ANSI-reserved", "select count from t", {},
     "P_SELECT IDENTIFIER(count) P_FROM IDENTIFIER(t)", " select count from t", 4},
    {"trim without ( is a name, not reserved", "select trim from t", {},
     "P_SELECT IDENTIFIER(trim) P_FROM IDENTIFIER(t)", nullptr, 0},
    {"blanks before ( still make the keyword", "SUM \n (x)", {},
     "P_SUM LPAREN IDENTIFIER(x) RPAREN", " SUM ( x )", 0},
    // Numbers.
    {"largest LONG", "2147483647", {}, "LONG(2147483647)", " 2147483647"},
    {"one past it is INT8", "2147483648", {}, "INT8(2147483648)", " 2147483648"},
    {"largest INT8", "9223372036854775807", {}, "INT8(9223372036854775807)", nullptr},
    {"twenty nines are DECIMAL", "99999999999999999999", {}, "DECIMAL(99999999999999999999.0)",
     " 99999999999999999999"},
    {"a point makes DECIMAL", "1.5 .5", {}, "DECIMAL(1.5) DECIMAL(0.5)", " 1.5 .5"},
    {"an exponent makes DECIMAL", "1e5", {}, "DECIMAL(100000.0)", " 1e5"},
    {"beyond the DECIMAL range is FLOAT", "1e200", {}, "FLOAT(1e+200)", " 1e200"},
    {"a signed exponent", "2E-3", {}, "DECIMAL(0.002)", " 2E-3"},
    {"12abc is a number, then a name", "12abc", {}, "LONG(12) IDENTIFIER(abc)", " 12 abc"},
    {"1.2.3 is no number", "1.2.3", {}, "LEXERROR", ""},
    {"1e+ has no exponent digits", "1e+ x", {}, "LEXERROR", ""},
    // Strings and delimited identifiers.
    {"doubled single quotes stay", "'it''s'", {}, "STRING(it''s)", " 'it''s'"},
    {"doubled double quotes in C form", "\"a\"\"b\"", {}, "STRING(a\\\"\\\"b)",
     " \\\"a\\\"\\\"b\\\""},
    {"double quotes without DELIMIDENT", "\"Col\"", {}, "STRING(Col)", " \\\"Col\\\""},
    {"double quotes with DELIMIDENT", "\"Col\"", delim(), "DELIMIDENT(\"Col\")",
     " \\\"Col\\\""},
    {"single quotes with DELIMIDENT", "'Col'", delim(), "STRING(Col)", " 'Col'"},
    {"a double quote inside single quotes", "'a\"b'", {}, "STRING(a\"b)", " 'a\"b'"},
    {"a backslash keeps the next character", "'a\\'b'", {}, "STRING(a\\'b)", nullptr},
    {"backslash-newline is dropped", "'a\\\nb'", {}, "STRING(ab)", " 'ab'"},
    {"a newline is dropped", "'a\nb'", {}, "STRING(ab)", " 'ab'"},
    {"-- in a string keeps its line end", "'a--b\nc'", {}, "STRING(a--b\\nc)", nullptr},
    {"an escaped string", "\\'ab\\'", {}, "STRING(ab)", " 'ab'"},
    // Identifiers.
    {"256 bytes is the longest name", long_word(256), {},
     "IDENTIFIER(" + long_word(256) + ")", nullptr},
    {"257 bytes ends the input", long_word(257) + " x", {}, "", nullptr},
    {"keywords in any case", "SeLeCt FROM", {}, "P_SELECT P_FROM", " SeLeCt FROM"},
    {"numeric is DECIMAL, written as it stands", "Numeric", {}, "P_DECIMAL", " Numeric"},
    {"a $ inside a name", "a$b", {}, "IDENTIFIER(a$b)", " a$b"},
    {"a $ ends a name in a host-variable reference", "a$b", hostobj(),
     "IDENTIFIER(a) DOLLAR IDENTIFIER(b)", nullptr},
    {"parameter at depth 1 is the ANSI one", "(parameter, parameter", {},
     "LPAREN P_ANSI_PARAM COMMA P_ANSI_PARAM", " ( parameter , parameter"},
    {"parameter at depth 0", "parameter", {}, "P_PARAMETER", " parameter"},
    // Collection literals.
    {"SET{ is one token", "SET{1,2}", {}, "P_SET_CURLY LONG(1) COMMA LONG(2) RBRACE",
     " set {  1 , 2 }"},
    {"LIST { and MULTISET{", "list {} multiset{}", {},
     "P_LIST_CURLY RBRACE P_MULTISET_CURLY RBRACE", " list {  } multiset {  }"},
    {"SET without a brace", "set x", {}, "P_SET IDENTIFIER(x)", " set x"},
    // INTO before host variables.
    {"INTO :x in a SELECT leaves numbers out", "into :x, 5", selecting(),
     "P_INTO COLON IDENTIFIER(x) COMMA LONG(5)", nullptr},
    // Punctuation.
    {"the signs", "# & ( ) * + - . / ; ? :: -> ||", {},
     "POUND P_AMPER LPAREN RPAREN STAR PLUS MINUS DOT DIVIDE SEMI QMARK P_CASTOP P_ARROW STRCAT",
     " # & ( ) * + - ./; ? :: -> ||"},
    {"brackets and braces", "[]{}", {}, "LBRACK RBRACK LBRACE RBRACE", " [ ] { }"},
    {"a colon that introduces no host variable", "db:tab", {},
     "IDENTIFIER(db) COLON IDENTIFIER(tab)", " db : tab"},
    {"@( is ATLPAREN and echoes nothing", "@(x) @ (y)", {},
     "ATLPAREN IDENTIFIER(x) RPAREN ATLPAREN IDENTIFIER(y) RPAREN", " x ) y )"},
    {"@ before a word is ATSIGN", "@ x", {}, "ATSIGN IDENTIFIER(x)", " @ x"},
    {"a lone ! is an error", "a ! b", {}, "IDENTIFIER(a) LEXERROR", nullptr},
    {"a lone | is an error", "a | b", {}, "IDENTIFIER(a) LEXERROR", nullptr},
    {"a character that starts no token", "a ` b", {}, "IDENTIFIER(a) LEXERROR", nullptr},
    {"a backslash before no quote", "\\x", {}, "LEXERROR", nullptr},
    {"backslash-n in a literal statement", "\\n", literal(), "P_END_OF_COMMENT", nullptr},
    // Commas.
    {"a trigger's action separator", "x, Update y, z", trigger(),
     "IDENTIFIER(x) TRIGTERM P_UPDATE IDENTIFIER(y) COMMA IDENTIFIER(z)", nullptr},
    {"a trigger comma looks past comments", "x, /* c */ delete", trigger(),
     "IDENTIFIER(x) TRIGTERM P_DELETE", nullptr},
    {"updated is no action word", "x, updated", trigger(), "IDENTIFIER(x) COMMA IDENTIFIER(updated)",
     nullptr},
    {"ANSI parameter commas", "(a, b), c,  \n", ansi(1),
     "LPAREN IDENTIFIER(a) ANSI_PARAM_COMMA IDENTIFIER(b) RPAREN COMMA IDENTIFIER(c) "
     "ANSI_END_OF_LIST_COMMA",
     nullptr},
    // Comments.
    {"a line comment reaches the server text", "a -- note\nb", {},
     "IDENTIFIER(a) IDENTIFIER(b)", " a -- note\\n b"},
    {"a line comment's double quotes are escaped", "-- say \"hi\"", {}, "",
     " -- say \\\"hi\\\"\\n"},
    {"a block comment is skipped", "a /* x\n y */ b", {}, "IDENTIFIER(a) IDENTIFIER(b)",
     " a b"},
    {"a block comment without its end", "a /* x", {}, "IDENTIFIER(a) LEXERROR", nullptr},
    {"braces are a comment in a literal statement", "a {x} b", literal(),
     "IDENTIFIER(a) IDENTIFIER(b)", " a b", 4},
    {"a brace comment without its end", "a {x", literal(), "IDENTIFIER(a) LEXERROR", nullptr},
    // Optimizer directives.
    {"a line directive", "SELECT --+ORDERED\n*", armed(P_SELECT),
     "P_SELECT P_DIRECTIVES_BEGIN P_ORDERED P_END_OF_COMMENT STAR",
     " SELECT --+ ORDERED \\n *"},
    {"a line directive with blanks before its end", "SELECT --+ ORDERED \n*", armed(P_SELECT),
     "P_SELECT P_DIRECTIVES_BEGIN P_ORDERED P_END_OF_COMMENT STAR", nullptr},
    {"a brace directive skips junk", "select {+junk ORDERED} x", armed(P_SELECT),
     "P_SELECT P_DIRECTIVES_BEGIN P_ORDERED P_END_OF_COMMENT IDENTIFIER(x)",
     " select {+ junk  ORDERED } x"},
    {"a block directive with arguments", "select /*+ INDEX(t i) */ x", armed(P_SELECT),
     "P_SELECT P_DIRECTIVES_BEGIN P_INDEX LPAREN IDENTIFIER(t) IDENTIFIER(i) RPAREN "
     "P_END_OF_COMMENT IDENTIFIER(x)",
     nullptr},
    {"directives after DELETE", "delete {+ FULL(t) } from", {},
     "P_DELETE P_DIRECTIVES_BEGIN P_FULL LPAREN IDENTIFIER(t) RPAREN P_END_OF_COMMENT P_FROM",
     nullptr},
    {"not armed, {+ is a brace", "select {+ ordered}", {},
     "P_SELECT LBRACE PLUS IDENTIFIER(ordered) RBRACE", nullptr},
    {"a directive open at the end of the text", "select --+ ordered", armed(P_SELECT),
     "P_SELECT P_DIRECTIVES_BEGIN P_ORDERED P_END_OF_COMMENT", nullptr},
    {"a comment disarms", "select -- c\n --+ordered", armed(P_SELECT), "P_SELECT",
     " select -- c\\n --+ordered\\n"},
    // Declarations.
    {"a function declarator", "int f(int a);", decl(),
     "P_INT FUNCIDENT(f) FUNC_LPAREN P_INT FUNCIDENT(a) FUNC_RPAREN SEMI", nullptr},
    {"a pointer to a function", "int (*fp)(void);", decl(),
     "P_INT FUNC_LPAREN FUNCSTAR FUNCIDENT(fp) FUNC_RPAREN FUNC_LPAREN P_VOID FUNC_RPAREN SEMI",
     nullptr},
    {"initializers are captured whole", "a = f(1,2), b = \"x,y\";", init(),
     "IDENTIFIER(a) EQUAL COMMA IDENTIFIER(b) EQUAL SEMI", nullptr},
};

// The rows get their test names from their index, so a row inserted in the middle renumbers those
// after it. The text in why is what identifies a row in a failure message.
INSTANTIATE_TEST_SUITE_P(Edges, SqlLexCases, ::testing::ValuesIn(lex_cases));

} // namespace

namespace {

using namespace tarnc_test;

// Lexical errors: the message, the statement line it is reported at, and the token offset
// kept in the scanner's position record.
struct error_case {
    const char *why;
    std::string text;
    lex_modes modes;
    // The two rows with -1, the overlong name and the overlong line comment, still report an
    // error, but the lexer then ends the input instead of returning LEXERROR.
    int last;              // LEXERROR, or -1 where the input ends
    // MatchesRegex has to match the whole of the diagnostics, hence the closing \n in the patterns
    // and the leading .* where the file and line are not checked. Signs such as +, | and { must be
    // escaped to stand for themselves, and counts like n{256} need a regex library that supports
    // them.
    const char *diag;      // regular expression for the diagnostics
    int offset;            // sc_pos.offset
};

void PrintTo(const error_case &c, std::ostream *os) { *os << c.why; }

// A suite has a single parameter type, so the error rows need a class of their own beside
// SqlLexCases.
class SqlLexErrors : public SqlLex, public ::testing::WithParamInterface<error_case> {};

TEST_P(SqlLexErrors, ReportedAtTheToken)
{
    const error_case &c = GetParam();
    // The checks below read p_sqscb and the diagnostics after this call, so lex() has to leave the
    // scanner's state in place when it returns.
    const lex_result r = lex(c.text, c.modes);
    EXPECT_EQ(r.last, c.last) << c.why;
    EXPECT_THAT(diagnostics(), ::testing::MatchesRegex(c.diag)) << c.why;
    EXPECT_EQ(p_sqscb->sc_pos.offset, c.offset) << c.why;
    // Exactly one report for a text: an error followed by a second one for the same fault fails
    // here. The count has to start at 0 for the test, because lex() does not reset it.
    EXPECT_EQ(p_errcount, 1) << c.why;
}

// A newline in a string is normally dropped. Under this switch it is an error, reported at the
// opening quote.
lex_modes oneline() { lex_modes m; m.oneline = true; return m; }
// With initmode alone, "a = 5" has no comma or semicolon to end the initializer, and the error is
// placed at the = sign, offset 3.
lex_modes init_only() { lex_modes m; m.initmode = true; return m; }

// The long texts sit just past their limits or well beyond them: 16384 bytes against 16383 for a
// string, 40000 against 32768 for a comment. The quoted token is cut to 72 characters, which is
// why the long string shows its quote and 71 times s.
const error_case error_cases[] = {
    {"a 257-byte name ends the input", "x " + std::string(257, 'n'), {}, -1,
     "tarnc: t\\.ec, line 1: error -200: The identifier n{256} is longer than 256 bytes\\.\n", 3},
    {"a lone ! near itself", "a\n!b", {}, LEXERROR,
     "tarnc: t\\.ec, line 2: error -33051: ! is not allowed here\\.\n", 3},
    {"a lone |", "|", {}, LEXERROR, ".*error -33051: \\| is not allowed here\\.\n", 1},
    {"a character that starts no token", "a `", {}, LEXERROR, ".*error -202: .*\n", 3},
    {"a backslash before no quote", "\\x", {}, LEXERROR, ".*error -202: .*\n", 1},
    {"a malformed integer", "12 1e+", {}, LEXERROR,
     ".*error -204: The number 1e\\+ is not .*\n", 4},
    {"two points", "1.2.3", {}, LEXERROR, ".*error -204: The number 1\\.2\\.3 .*\n", 1},
    {"the end of the text inside a string", "\n\n'abc", {}, LEXERROR,
     "tarnc: t\\.ec, line 3: error -282: .*\n", 3},
    {"a control character inside a string", "'a\x01'", {}, LEXERROR, ".*error -202: .*\n", 1},
    {"a newline in a single-line string", "'a\nb'", oneline(), LEXERROR,
     ".*error -33005: .*\n", 1},
    {"a string of 16384 bytes", "'" + std::string(16384, 's') + "'", {}, LEXERROR,
     ".*error -33048: The token 's{71} is longer than 16383 characters\\.\n", 1},
    {"a block comment without its end", "a /* b", {}, LEXERROR,
     ".*error -943: A comment that begins with /\\* has no closing \\*/ .*\n", 3},
    {"a brace comment without its end", "{ b", literal(), LEXERROR,
     ".*error -283: A comment that begins with \\{ .*\n", 1},
    {"a line comment past 32768 bytes", "-- " + std::string(40000, 'c') + "\nx", {}, -1,
     ".*error -9642: A string or comment is longer than 32768 bytes\\.\n", 1},
    {"an initializer without its end", "a = 5", init_only(), LEXERROR,
     ".*error -33051: .*\n", 3},
};

INSTANTIATE_TEST_SUITE_P(Lexical, SqlLexErrors, ::testing::ValuesIn(error_cases));

// The switches that the grammar and the builder read back from the lexer.
TEST_F(SqlLex, InitializerTextsAreCapturedToTheirEnd)
{
    // Commas inside parentheses, quotes and braces must not end an initializer; only the outer
    // ones do. After "a =" the captured text is f(1,2), and the next token is the comma before b.
    install("a = f(1,2), b = \"x,y\", c = {1, 2};", init());
    std::vector<std::string> inits;
    // The text is copied as soon as EQUAL comes back, because p_pending_init belongs to the
    // initializer just read and the next one brings a new text.
    for (int t = p_sqllex(); t > 0 && t != LEXERROR; t = p_sqllex())
        if (t == EQUAL)
            inits.emplace_back(p_pending_init != nullptr ? p_pending_init : "(none)");
    EXPECT_EQ(inits, (std::vector<std::string>{"f(1,2)", "\"x,y\"", "{1, 2}"}));
    EXPECT_EQ(p_ls.ls_initmode, 0);
}

TEST_F(SqlLex, HostVariableSubscriptsAreNotEchoed)
{
    // The grammar still needs the subscript and the member, so their tokens are returned. Only the
    // echo is held back: the server text keeps the names s and b and loses "[2 + i]" and the dot.
    const lex_result r = lex("s[2 + i].b", hostobj());
    EXPECT_EQ(r.tokens, "IDENTIFIER(s) LBRACK LONG(2) PLUS IDENTIFIER(i) RBRACK DOT IDENTIFIER(b)");
    EXPECT_EQ(r.srv, " s b");
}

TEST_F(SqlLex, FirstTokenAndLastToken)
{
    // The flags describe the token returned last, so each check has to follow its own call of
    // p_sqllex(). ls_first is 1 after SELECT and back to 0 after the name.
    install("select a");
    EXPECT_EQ(p_sqllex(), P_SELECT);
    EXPECT_EQ(p_ls.ls_first, 1);
    EXPECT_EQ(p_ls.ls_started, 1);
    EXPECT_EQ(p_sqllex(), IDENTIFIER);
    EXPECT_EQ(p_ls.ls_first, 0);
    EXPECT_EQ(p_ls.ls_lasttok, IDENTIFIER);
    EXPECT_EQ(p_sqllex(), -1);
    EXPECT_EQ(p_ls.ls_lasttok, 0) << "the state is cleared at the end of the text";
    EXPECT_EQ(p_sqllex(), -1) << "the end stays the end";
}

TEST_F(SqlLex, IntoBeforeHostVariablesStartsTheSkip)
{
    // Both texts return the same P_INTO; the difference is the colon behind it, which the lexer
    // must have looked at before it returns. Only then is ls_intoskip set.
    install("into :x", selecting());
    EXPECT_EQ(p_sqllex(), P_INTO);
    EXPECT_EQ(p_ls.ls_intoskip, 1);
    // Installing a new text must also start from a clear flag, otherwise the 1 from the first half
    // would still be seen below.
    install("into t", selecting());
    EXPECT_EQ(p_sqllex(), P_INTO);
    EXPECT_EQ(p_ls.ls_intoskip, 0);
}

TEST_F(SqlLex, TriggerCommentTextsAreRecordedSqueezed)
{
    install("a /* one\n   two  */ b", trigger());
    std::string tokens;
    for (int t = p_sqllex(); t > 0; t = p_sqllex())
        tokens += std::string(p_tok_name(t)) + " ";
    EXPECT_EQ(tokens, "IDENTIFIER IDENTIFIER ");
    std::vector<std::string> spans;
    for (p_node *n = p_dirtext_list()->first; n != nullptr; n = n->next) {
        const auto *s = static_cast<const p_textspan *>(n->item);
        // The end pointer is the last character of the span, not one past it, hence the + 1.
        spans.emplace_back(s->start, static_cast<size_t>(s->end - s->start + 1));
    }
    EXPECT_EQ(spans, (std::vector<std::string>{" one two *"}));
}

TEST_F(SqlLex, TriggerDirectiveTextIsRecorded)
{
    install("select {+ ORDERED  ,\n FULL(t)} x", trigger());
    EXPECT_EQ(p_sqllex(), P_SELECT);
    // Arming has to happen between SELECT and the next read. That read meets "{+", which would
    // otherwise be taken as a brace and a plus sign.
    p_dir_arm();
    std::string tokens;
    for (int t = p_sqllex(); t > 0; t = p_sqllex()) {
        tokens += std::string(p_tok_name(t)) + " ";
        // Stands in for the parser, which tells the lexer when a directive is complete: ORDERED
        // takes no arguments and is done at once, FULL is done at its closing parenthesis.
        if (t == P_ORDERED || t == RPAREN)
            p_dir_argsdone();
    }
    // The comma between two directives is only echoed.
    EXPECT_EQ(tokens, "P_DIRECTIVES_BEGIN P_ORDERED P_FULL LPAREN IDENTIFIER RPAREN "
                      "P_END_OF_COMMENT IDENTIFIER ");
    // An assertion, not an expectation, because the next line goes through the first node of the
    // list.
    ASSERT_EQ(p_list_count(p_dirtext_list()), 1);
    const auto *s = static_cast<const p_textspan *>(p_dirtext_list()->first->item);
    // The text begins at the plus sign and stops before the closing brace. The two blanks before
    // the comma become one, and so do the newline and blank after it.
    EXPECT_EQ(std::string(s->start, static_cast<size_t>(s->end - s->start + 1)),
              "+ ORDERED , FULL(t)");
}

TEST_F(SqlLex, PushedBackAndReadAheadTokensComeFirst)
{
    install("x");
    // Set while x is still unread: the SEMI comes back although the text holds none, and x must
    // not be lost by it.
    p_sqscb->sc_dir->ds_pushback = SEMI;
    EXPECT_EQ(p_sqllex(), SEMI);
    static char saved[] = "kept";
    p_sqscb->sc_dir->ds_lookahead = STRING;
    p_sqscb->sc_dir->ds_lookval = saved;
    EXPECT_EQ(p_sqllex(), STRING);
    // This compares addresses, not characters: the value read ahead must be handed over as the
    // same pointer.
    EXPECT_EQ(reinterpret_cast<char *>(p_lexval), saved);
    // Neither stored token may be served twice, so the next read is the x of the text.
    EXPECT_EQ(p_sqllex(), IDENTIFIER);
}

// After an error the lexer called again moves on and reaches the end of the text.
TEST_F(SqlLex, ReadingOnAfterAnErrorEnds)
{
    for (const char *text : {"``", "'a\x01\x01'", "1.2.3.4", "a ! ! |", "\\\\x", "'abc"}) {
        install(text);
        int t = 0;
        size_t n = 0;
        // The bound of 64 calls turns a lexer that stays on the same character into a failure
        // instead of a hang. The texts are far shorter than that, so a lexer that moves on gets to
        // -1 in time.
        for (; n < 64 && (t = p_sqllex()) != -1; ++n) {
        }
        EXPECT_EQ(t, -1) << text;
    }
}

// In a multibyte client locale (loaded in a child of its own): names and strings of
// multibyte characters, and bytes the locale cannot read.
TEST_F(SqlLex, MultibyteClientLocale)
{
    kit_test::scratch_dir dir("tarnc_sqllex");
    const std::vector<env_change> utf8 = {{"CLIENT_LOCALE", "en_us.57372"},
                                          {"DBLANG", "en_us/04e4"}};
    const run_result r = run_child(
        [&] {
            // Drops what has been loaded so far, so that the locale is loaded again under the
            // child's environment.
            lvx_unload_all();
            // If the locale is not there or is single-byte, the printed line cannot match the
            // expected output, so the test fails rather than passing on the wrong locale.
            if (service30(1) != 0 || p_locale() == nullptr || p_locale()->single_byte != 0) {
                std::printf("no multibyte locale\n");
                return;
            }
            // A \x escape takes in all hex digits that follow, so the letter after one must not be
            // 0-9 or a-f; t and v are fine here. The second text ends in the first byte of a
            // two-byte character, and the third holds a byte that starts none.
            for (const char *text : {"select caf\xc3\xa9, 'na\xc3\xafve' from t",
                                     "a \xc3\xa9t\xc3\xa9\xc3", "'x\xff'"}) {
                const lex_result x = lex(text);
                // The results go to the parent as text. p_errcount runs on from one text to the
                // next, which makes the expected counts 0, 1 and 2.
                std::printf("%s [%s] %d\n", x.tokens.c_str(), x.srv.c_str(), p_errcount);
            }
        },
        dir.path(), utf8);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "P_SELECT IDENTIFIER(caf\xc3\xa9) COMMA STRING(na\xc3\xafve) P_FROM "
                     "IDENTIFIER(t) [ select caf\xc3\xa9 , 'na\xc3\xafve' from t] 0\n"
                     "IDENTIFIER(a) LEXERROR [ a] 1\n"
                     "LEXERROR [] 2\n");
}

// The reporters the grammar uses: near texts, the word at a token, the diagnostic lines.
TEST_F(SqlLex, GrammarReportsAtAToken)
{
    install("select a\nfrom t\nwhere x");
    p_diag_line = 10;
    // The text must contain a FROM: past the end p_sqllex() keeps returning -1, and the loop has
    // no other way out.
    while (p_sqllex() != P_FROM) {
    }
    const int from = static_cast<int>(p_sqscb->sc_tokstart - p_sqscb->sc_text);
    // The 100 characters are cut to 72 in the message. The codes passed here and in the next two
    // calls, -201, -667 and -762, appear in the diagnostics as -33051, -33051 and -33070.
    p_lex_error_near(from, -201, std::string(100, 'n').c_str());
    EXPECT_EQ(p_lex_error_at(from, -667), -1);
    p_lex_error(-762);
    EXPECT_EQ(p_neartext()[0], '\0') << "the near text is emptied after its report";
    EXPECT_EQ(p_sqscb->sc_pos.offset, from);

    p_diag_line = 10;
    p_set_lineno(from);
    EXPECT_EQ(p_diag_line, 11);
    p_diag_line = 10;
    const p_pos at{0, 3};
    int flag = 0;
    p_error_at(-33009, "s", nullptr, &at, &flag);
    EXPECT_EQ(flag, 1);
    // Goes in empty and is filled by the call, which finds the word in the statement: "select a"
    // and its newline are 9 bytes, "from t" and its newline 7, so WHERE lies at 16, on the third
    // line.
    p_pos where{0, 0};
    p_warning_at(-33036, "where", nullptr, &where);
    EXPECT_EQ(where.offset, 16);
    EXPECT_EQ(p_diag_line, 10) << "the line is given back";
    EXPECT_THAT(diagnostics(),
                ::testing::MatchesRegex("tarnc: t\\.ec, line 10: error -33051: n{72} is not allowed here\\.\n"
                                        ".*line 10: error -33051: from is not allowed here\\.\n"
                                        ".*line 10: error -33070: .*\n"
                                        ".*line 12: error -33009: The structure s .*\n"
                                        ".*line 12: warning -33036: .*\n"));
}

} // namespace
