// The C tokenizer over line lists: characters with their line ends and push-back, token
// codes and texts under the switches, the word table, the hand-back and the token-string
// pool.
#include "tarnc_fixture.h"

namespace {

using namespace tarnc_test;

// A line list of the text's lines (a line ending in a backslash is marked continued).
struct source {
    // p_lines_select() takes the address of this member, which p_stmt_lines then holds, so the
    // source has to stay in scope while tokens are read. Copying a source would release the same
    // records twice.
    p_lines lines{};
    // Cuts the text at its line ends, which are not stored. A text that ends in a line end gets
    // one more, empty line, and an empty text gives a single empty line.
    explicit source(const std::string &text)
    {
        EXPECT_EQ(p_lines_init(&lines), 0);
        size_t start = 0;
        int no = 1;
        bool first = true;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            p_line *l = first ? lines.first : p_lines_append(&lines);
            first = false;
            std::vector<zq_wchar> w(line.begin(), line.end());
            // Plain char may be signed, and a byte above 0x7F would then widen to a huge value.
            // The copy made by the constructor above has that flaw, so each character is written
            // again.
            for (size_t i = 0; i < line.size(); ++i)
                w[i] = static_cast<unsigned char>(line[i]);
            p_line_set(l, w.data(), static_cast<int>(w.size()), no++);
            // The backslash stays in the line's text; the mark is set beside it.
            l->continued = !line.empty() && line.back() == '\\';
            start = end + 1;
            if (end == text.size())
                break;
        }
        // Selected once the list is complete, since each append moves the list's current line.
        p_lines_select(&lines);
    }
    ~source() { p_lines_release(&lines); }
};

using token = std::pair<int, std::string>;

// Reads until code 0, which is kept as the last entry, so the expected lists end with it too. The
// limit stops a tokenizer that never reaches the end.
std::vector<token> tokens_of(const std::string &text, size_t limit = 64)
{
    source s(text);
    std::vector<token> out;
    for (size_t i = 0; i < limit; ++i) {
        const int code = p_gettoken();
        // The text is copied at once, because p_toktext is set anew by the next token.
        out.push_back({code, p_toktext != nullptr ? p_toktext : "(none)"});
        if (code == 0)
            break;
    }
    return out;
}

struct switches {
    // The rows fill these by position: {1} is delimident and {0, 0, 0, 1} is oneline, so a new
    // switch belongs at the end.
    int delimident = 0, keepcc = 0, keepcont = 0, oneline = 0, noword = 0;
};

struct token_case {
    const char *why;
    std::string text;
    switches sw;
    std::vector<token> want;
    int errors = 0;
};

// A name such as count becomes the keyword only if the next character that is not blank, even on a
// later line, is "(". In "1e+x" the "e" and "+" are read while looking for an exponent, then given
// back because no digit follows, so 1, e, + and x come out as four tokens. With one-line strings
// "'ab" ends at the line end with an error, and the quote after cd opens a second open string,
// hence two errors. A block comment that is not kept returns 0 with its text, which stops
// tokens_of() before the x.
const std::vector<token_case> token_cases = {
    {"count before '(' is the keyword", "count(x)", {},
     {{323, "count"}, {646, "("}, {587, "x"}, {608, ")"}, {0, ""}}},
    {"count before '(' across blanks and a line end", "count  \n  (x)", {},
     {{323, "count"}, {646, "("}, {587, "x"}, {608, ")"}, {0, ""}}},
    {"count before '=' is an identifier", "count = 1", {},
     {{587, "count"}, {590, "="}, {588, "1"}, {0, ""}}},
    {"1e5 is a real number", "1e5", {}, {{586, "1e5"}, {0, ""}}},
    {"1e and a blank: an integer, then an identifier", "1e ", {}, {{588, "1"}, {587, "e"}, {0, ""}}},
    {"1e+x gives back the exponent letter and sign", "1e+x", {},
     {{588, "1"}, {587, "e"}, {638, "+"}, {587, "x"}, {0, ""}}},
    {"numbers with points", ".5 2. 1.5E-3 7", {},
     {{586, ".5"}, {586, "2."}, {586, "1.5E-3"}, {588, "7"}, {0, ""}}},
    {"a name, a point and a name", "a.b", {}, {{587, "a"}, {600, "."}, {587, "b"}, {0, ""}}},
    {"doubled single quotes stay two", "'it''s'", {}, {{589, "'it''s'"}, {0, ""}}},
    {"doubled double quotes become one", "\"a\"\"b\"", {}, {{589, "\"a\"b\""}, {0, ""}}},
    {"DELIMIDENT: a double-quoted text is an identifier", "\"My Col\"", {1},
     {{587, "\"My Col\""}, {0, ""}}},
    {"a backslash keeps the next character", "'a\\'b'", {}, {{589, "'a\\'b'"}, {0, ""}}},
    {"a string over a line end goes on", "'ab\ncd'", {}, {{589, "'abcd'"}, {0, ""}}},
    {"with one-line strings the line end ends it", "'ab\ncd'", {0, 0, 0, 1},
     {{633, "'ab"}, {587, "cd"}, {633, "'"}, {0, ""}}, 2},
    {"a string the source ends in", "x 'ab", {}, {{587, "x"}, {633, "'ab"}, {0, ""}}, 1},
    {"a block comment ends the token stream", "/* c */ x", {}, {{0, "/* c */"}}},
    {"with -keepccomment it is a token", "/* c\n d */ x", {0, 1},
     {{611, "/* c d */"}, {587, "x"}, {0, ""}}},
    {"a comment the source ends in", "/* c", {0, 1}, {{633, "/* c"}, {0, ""}}},
    {"a line comment with one-line mode", "x // c\ny", {0, 0, 0, 1},
     {{587, "x"}, {611, "// c"}, {587, "y"}, {0, ""}}},
    {"a line that starts with '#', after blanks", "  # define X 1\nx", {},
     {{632, "# define X 1\n"}, {587, "x"}, {0, ""}}},
    {"a '#' line goes on over continued lines", "#define A \\\n  B\nc", {},
     {{632, "#define A \\\n  B\n"}, {587, "c"}, {0, ""}}},
    {"a '#' after other text", "x # y", {}, {{587, "x"}, {604, "#"}, {587, "y"}, {0, ""}}},
    {"operators", "a->b != c <= d <> e || f :: g -- h == i", {},
     {{587, "a"}, {601, "->"}, {587, "b"}, {593, "!="}, {587, "c"}, {593, "<="}, {587, "d"},
      {593, "<>"}, {587, "e"}, {642, "||"}, {587, "f"}, {644, "::"}, {587, "g"}, {605, "--"},
      {587, "h"}, {590, "=="}, {587, "i"}, {0, ""}}},
    {"single characters", "$&*+,;?@[]:|!/-<>%>", {},
     {{599, "$"}, {594, "&"}, {640, "*"}, {638, "+"}, {597, ","}, {602, ";"}, {603, "?"},
      {595, "@"}, {609, "["}, {610, "]"}, {596, ":"}, {633, "|"}, {633, "!"}, {641, "/"},
      {639, "-"}, {593, "<>"}, {633, "%"}, {593, ">"}, {0, ""}}},
    {"a hint: quotes inside are identifiers", "{+ idx 'x' } 'y'", {},
     {{606, "{+"}, {587, "idx"}, {587, "'"}, {587, "x"}, {587, "'"}, {607, "}"}, {589, "'y'"},
      {0, ""}}},
    {"words: embedded SQL, directives, C declarations, SQL keywords",
     "EXEC sql Define long end else units", {},
     {{257, "EXEC"}, {258, "sql"}, {264, "Define"}, {623, "long"}, {261, "end"}, {265, "else"},
      {643, "units"}, {0, ""}}},
    {"whitespace mode: runs of blanks are tokens, no word lookup", "exec  sql", {0, 0, 1},
     {{587, "exec"}, {612, "  "}, {587, "sql"}, {0, ""}}},
    {"no word lookup", "exec sql", {0, 0, 0, 0, 1}, {{587, "exec"}, {587, "sql"}, {0, ""}}},
};

class Tokenizer : public Routines {
protected:
    // The base comes first because it sets up the pools and the diagnostics. Phase 1 is the normal
    // state here; the pool test switches to phase 2 itself.
    void SetUp() override
    {
        Routines::SetUp();
        p_words_init();
        p_tokens_reset();
        p_pushback_reset();
        p_phase = 1;
    }
    void TearDown() override
    {
        // The base SetUp() clears only p_delimident of these, so the others would carry over into
        // the next row or test.
        p_delimident = p_keepcc = p_keepcont = p_oneline = p_noword_lookup = 0;
        p_sqlcomment = 0;
        p_phase = 0;
        Routines::TearDown();
    }
};

TEST_F(Tokenizer, Tokens)
{
    for (const token_case &c : token_cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        // The switches are set after TearDown() and SetUp(), which would clear them.
        p_delimident = c.sw.delimident;
        p_keepcc = c.sw.keepcc;
        p_keepcont = c.sw.keepcont;
        p_oneline = c.sw.oneline;
        p_noword_lookup = c.sw.noword;
        EXPECT_EQ(tokens_of(c.text), c.want);
        EXPECT_EQ(p_errcount, c.errors) << diagnostics();
    }
}

TEST_F(Tokenizer, WordTable)
{
    // Words are found in any mix of case. A code of -1 means that only the range of the SQL
    // keywords is checked, and 587 is the identifier code that an unknown word gets.
    const struct {
        const char *word;
        int code;
    } rows[] = {
        {"exec", 257},    {"SQL", 258},      {"Begin", 259},    {"declare", 260},
        {"end", 261},     {"section", 262},  {"include", 263},  {"whenever", 578},
        {"define", 264},  {"else", 265},     {"elif", 266},     {"endif", 267},
        {"ifdef", 268},   {"ifndef", 269},   {"undef", 270},    {"auto", 613},
        {"const", 614},   {"dec_t", 615},    {"dtime_t", 616},  {"extern", 617},
        {"fixchar", 618}, {"vlm_int8_t", 619}, {"intrvl_t", 620}, {"locator", 621},
        {"loc_t", 622},   {"long", 623},     {"parameter", 624}, {"register", 625},
        {"short", 626},   {"static", 627},   {"string", 628},   {"struct", 629},
        {"typedef", 630}, {"volatile", 631}, {"or", 634},       {"and", 635},
        {"not", 636},     {"between", 637},  {"units", 643},    {"union", 558},
        {"avg", 290},     {"min", 436},      {"sum", 539},      {"range", 486},
        {"median", 434},  {"variance", 570}, {"stdev", 536},    {"count", 323},
        {"trim", 554},    {"extend", 369},   {"labeltostring", 439}, {"stringtolabel", 439},
        {"labelglb", 440}, {"labellub", 440}, {"nosuchword", 587}, {"int", -1},
    };
    for (const auto &row : rows) {
        std::vector<zq_wchar> w(row.word, row.word + std::strlen(row.word));
        // The lookup takes no length, so the word must end in a zero.
        w.push_back(0);
        const int code = p_word_lookup(w.data());
        if (row.code >= 0) {
            EXPECT_EQ(code, row.code) << row.word;
        } else {
            // 578 lies inside the keyword range but belongs to whenever, so no other word may
            // return it.
            EXPECT_TRUE(code >= 271 && code <= 584 && code != 578) << row.word << " " << code;
        }
    }
    // The shared codes, and other words keeping codes of their own.
    auto code_of = [](const char *word) {
        std::vector<zq_wchar> w(word, word + std::strlen(word));
        w.push_back(0);
        return p_word_lookup(w.data());
    };
    EXPECT_EQ(code_of("asc"), code_of("desc"));
    EXPECT_EQ(code_of("length"), code_of("weekday"));
    for (const char *w : {"labelge", "labelgt", "labelle", "labellt"})
        EXPECT_EQ(code_of("labeleq"), code_of(w)) << w;
    EXPECT_EQ(code_of("skall"), code_of("skshow"));
    EXPECT_EQ(code_of("skall"), code_of("skinhibit"));
    std::set<int> distinct;
    const char *own[] = {"absolute", "select", "insert", "update", "delete", "from", "where",
                         "asc", "length", "labeleq", "skall", "vlm_lo_create_spec_t", "year",
                         "int", "integer", "char", "character"};
    // insert() reports false if an earlier word already had the code. Of each group that shares a
    // code only one word is listed, such as asc without desc.
    for (const char *w : own)
        EXPECT_TRUE(distinct.insert(code_of(w)).second) << w;
    // 133 characters are never a word, even beginning with one.
    const std::string long_word = "select" + std::string(127, 'x');
    EXPECT_EQ(code_of(long_word.c_str()), 587);
    EXPECT_EQ(code_of(std::string(132, 'x').c_str()), 587);
}

TEST_F(Tokenizer, Characters)
{
    source s("ab\n\nc");
    std::string got;
    // The bound keeps a reader that never returns 0 from looping forever.
    for (int i = 0; i < 10; ++i) {
        const int c = p_nextc();
        got += c == 0 ? '0' : static_cast<char>(c);
        if (c == 0)
            break;
    }
    // Each line gives a line end, also the last one, which has none in the source text.
    EXPECT_EQ(got, "ab\n\nc\n0");
    // Reading on after the end keeps returning 0.
    EXPECT_EQ(p_nextc(), 0);
    p_lines_rewind();
    EXPECT_EQ(p_nextc(), 'a');
    p_unputc();
    EXPECT_EQ(p_nextc(), 'a');
    EXPECT_EQ(p_diag_line, 1);
    // 128 characters can be pushed back; the 129th is reported and dropped.
    for (int i = 0; i < 128; ++i)
        p_unputc();
    EXPECT_EQ(p_errcount, 0);
    p_unputc();
    EXPECT_EQ(p_errcount, 1);
    EXPECT_NE(diagnostics().find("error -33010"), std::string::npos);
    // Drops all the characters pushed back, so reading goes on in the line just after the "a".
    p_pushback_reset();
    EXPECT_EQ(p_nextc(), 'b');
    EXPECT_EQ(p_stmt_lines, &s.lines);
}

TEST_F(Tokenizer, HandBack)
{
    source s("x y");
    EXPECT_EQ(p_gettoken(), 587);
    const std::vector<zq_wchar> first = {'f', 'i', 'r', 's', 't', 0};
    const std::vector<zq_wchar> second = {'(', 0};
    // Two tokens can wait at a time, and they come back in the order they were handed back, not
    // last first. A third is refused with an error and leaves the two untouched.
    p_ungettoken(587, first.data());
    p_ungettoken(646, second.data());
    p_ungettoken(602, second.data());   // a third: refused
    EXPECT_EQ(p_errcount, 1);
    EXPECT_EQ(p_gettoken(), 587);
    EXPECT_STREQ(p_toktext, "first");
    EXPECT_EQ(p_gettoken(), 646);
    EXPECT_STREQ(p_toktext, "(");
    // The refused 602 does not turn up; reading goes on in the source after x.
    EXPECT_EQ(p_gettoken(), 587);
    EXPECT_STREQ(p_toktext, "y");
}

TEST_F(Tokenizer, ParenthesisDepthClearsParameterState)
{
    p_parendepth = 0;
    source s("f(a(b)) (");
    p_ansiparams = 2;
    p_paramlist2 = 1;
    std::vector<int> depths;
    for (int code = p_gettoken(); code != 0; code = p_gettoken()) {
        depths.push_back(p_parendepth);
        // The inner group closes here at depth 1, and the parameter state must survive it; only
        // the return to depth 0 clears it.
        if (code == 608 && p_parendepth == 1) {
            EXPECT_EQ(p_ansiparams, 2);
        }
    }
    // The depth is read after each token, so a parenthesis already counts itself: f 0, ( 1, a 1, (
    // 2, b 2, ) 1, ) 0 and the last ( 1.
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 2, 2, 1, 0, 1}));
    EXPECT_EQ(p_ansiparams, 0);
    EXPECT_EQ(p_paramlist2, 0);
}

// Lines hold at most 8192 characters: only tokens that run over lines grow past 16383.
TEST_F(Tokenizer, OverlongTokens)
{
    const std::string part(6000, 'c');
    p_keepcc = 1;
    // Three parts of 6000 make 18000 characters, over the token limit, while each line stays below
    // 8192.
    const std::vector<token> comment = tokens_of("/*" + part + "\n" + part + "\n" + part + "*/ x");
    EXPECT_EQ(comment[0].first, 633);
    // The rest of the overlong comment is skipped up to its end, so the next token is x and not a
    // piece of the comment.
    EXPECT_EQ(comment[1], (token{587, "x"}));
    EXPECT_NE(diagnostics().find("error -33072"), std::string::npos);
    TearDown();
    SetUp();
    const std::vector<token> str = tokens_of("'" + part + "\n" + part + "\n" + part + "' x");
    EXPECT_EQ(str[0].first, 589);
    // Unlike the comment, an overlong string keeps its code: it is cut at P_TOKEN_MAX and the
    // remainder is dropped up to the closing quote.
    EXPECT_EQ(str[0].second.size(), static_cast<size_t>(P_TOKEN_MAX));
    EXPECT_EQ(str[1], (token{587, "x"}));
    EXPECT_NE(diagnostics().find("error -33048"), std::string::npos);
    // The error comes once, not for each character that is dropped.
    EXPECT_EQ(p_errcount, 1);
}

TEST_F(Tokenizer, PassTwoTextsLiveInThePool)
{
    // In this phase token texts are put into the pool, so a pointer taken from p_toktext stays
    // good while later tokens are read.
    p_phase = 2;
    source s("alpha beta " + std::string(600, 'g'));
    ASSERT_EQ(p_gettoken(), 587);
    const char *alpha = p_toktext;
    ASSERT_EQ(p_gettoken(), 587);
    const char *beta = p_toktext;
    ASSERT_EQ(p_gettoken(), 587);
    EXPECT_STREQ(alpha, "alpha");
    EXPECT_STREQ(beta, "beta");
    EXPECT_EQ(std::strlen(p_toktext), 600u);
    p_strpool_reset();
    // A reset empties the pool but keeps its memory, which is why alpha can still be read and is
    // now empty. After p_strpool_free() it must not be touched.
    EXPECT_STREQ(alpha, "");
    const std::vector<zq_wchar> again = {'z', 0};
    EXPECT_STREQ(p_strpool_add(again.data()), "z");
    p_strpool_free();
}

TEST_F(Tokenizer, LineStore)
{
    p_lines a{}, b{};
    ASSERT_EQ(p_lines_init(&a), 0);
    EXPECT_EQ(a.first, a.last);
    EXPECT_EQ(a.current, a.first);
    EXPECT_EQ(a.column, 0);
    // The text pointer has room in front of it, filled with " * ", so the characters at -3 to -1
    // may be read. A change to the record's layout has to keep that room.
    EXPECT_EQ(a.first->text[-3], static_cast<zq_wchar>(' '));
    EXPECT_EQ(a.first->text[-2], static_cast<zq_wchar>('*'));
    EXPECT_EQ(a.first->text[-1], static_cast<zq_wchar>(' '));
    p_line *second = p_lines_append(&a);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(a.last, second);
    // Appending also moves the current line to the new record, so a list just filled stands at its
    // end.
    EXPECT_EQ(a.current, second);
    EXPECT_EQ(second->previous, a.first);
    const zq_wchar hi[] = {'h', 'i'};
    p_line_set(second, hi, 2, 7);
    EXPECT_EQ(second->length, 2);
    EXPECT_EQ(second->lineno, 7);
    ASSERT_EQ(p_lines_init(&b), 0);
    p_line *moved = b.first;
    EXPECT_EQ(p_lines_concat(&a, &b), 0);
    // The records of b are linked into a and not copied: moved is the same pointer as before.
    EXPECT_EQ(a.last, moved);
    EXPECT_EQ(moved->previous, second);
    // b gets a fresh first record, so it stays usable and still needs a release of its own.
    ASSERT_NE(b.first, nullptr);
    EXPECT_NE(b.first, moved);
    // This releases three records, the one taken over from b included.
    p_lines_release(&a);
    EXPECT_EQ(a.first, nullptr);
    // Released records are taken again, cleared.
    p_line *again = p_line_new();
    ASSERT_NE(again, nullptr);
    // The records released held text, among them "hi" with length 2, so a record taken again has
    // to come back with its length, links and text cleared.
    EXPECT_EQ(again->length, 0);
    EXPECT_EQ(again->next, nullptr);
    EXPECT_EQ(again->previous, nullptr);
    EXPECT_EQ(again->text[0], 0u);
    // again belongs to no list, so it is wrapped as the first, last and current record of one to
    // be released.
    p_lines c{again, again, again, 0};
    p_lines_release(&c);
    p_lines_release(&b);
    // Comes last, when no list holds a record any more.
    p_lines_free();
}

} // namespace
