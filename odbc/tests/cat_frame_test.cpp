// The catalog functions' frame: name arguments checked and copied by kind, lengths and
// limits (patterns counted without wildcards, quotes and escapes, by the client locale's
// characters), the owner and object name rules, names allowed as qualifiers and
// identifiers, literals with their quotes doubled, the two-pass text that never writes past
// its measured size, and the catalog qualifier.
#include "catalog/cat_frame.h"
#include "cat_locale.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(CatalogFrame, NameArguments)
{
    // The lengths sit on both sides of the limits: 66 bytes and a terminator just fill a buffer of
    // 67, 67 bytes do not, and 129 is one over the 128 of a type list.
    const std::string a66(66, 'a'), a67(67, 'a'), t129(129, 'T');
    const struct {
        const char *why;
        const char *locale;   // nullptr: en_US.819
        const char *text;
        // A name has to pass two checks that share the number 11071. The size is the buffer's,
        // terminator included, against the bytes copied; the limit is against the counted
        // characters. "ab\_c%" copies 6 bytes but counts 4 as a pattern (a, b, the underscore and
        // c), and 6 as an ordinary name.
        int32_t length, kind, size, limit;
        // Written as a positive number here and negated for the comparison, as the driver posts
        // its own numbers as negatives. A 0 also demands that nothing was posted.
        int32_t native;       // 0 accepted, else the driver number posted
        const char *out;      // the text to use (nullptr: none)
    } cases[] = {
        {"a pattern counts its escaped underscore, not the backslash or the percent sign", nullptr, "ab\\_c%",
         SQL_NTS, CLI_CAT_PATTERN, 257, 4, 0, "ab\\_c%"},
        {"the same pattern over a limit of 3", nullptr, "ab\\_c%", SQL_NTS, CLI_CAT_PATTERN, 257, 3, 11071, nullptr},
        {"the pattern copied as an ordinary name counts every byte", nullptr, "ab\\_c%", SQL_NTS, CLI_CAT_ORDINARY,
         257, 4, 11071, nullptr},
        {"a name of buffer size minus 1 bytes", nullptr, a66.c_str(), SQL_NTS, CLI_CAT_ORDINARY, 67, 128, 0,
         a66.c_str()},
        {"one byte more", nullptr, a67.c_str(), SQL_NTS, CLI_CAT_ORDINARY, 67, 128, 11071, nullptr},
        {"one byte more by its given length", nullptr, a67.c_str(), 67, CLI_CAT_PATTERN, 67, 128, 11071, nullptr},
        {"a given length shorter than the text", nullptr, "abcdef", 3, CLI_CAT_ORDINARY, 67, 128, 0, "abc"},
        {"metadata-ID: a blank-led two-word schema is its first word", nullptr, "  own er", SQL_NTS,
         CLI_CAT_IDENTIFIER, 67, 8, 0, "own"},
        {"metadata-ID: the limit applies to the word used", nullptr, "  short andaverylongword", SQL_NTS,
         CLI_CAT_IDENTIFIER, 67, 8, 0, "short"},
        {"metadata-ID: NULL is refused", nullptr, nullptr, SQL_NTS, CLI_CAT_IDENTIFIER, 67, 8, 11118, nullptr},
        {"NULL of another kind is no name", nullptr, nullptr, SQL_NTS, CLI_CAT_PATTERN, 67, 8, 0, nullptr},
        {"an owner holding a quote: the quote is not counted", nullptr, "o'neil", SQL_NTS, CLI_CAT_PATTERN, 67, 5, 0,
         "o'neil"},
        {"a double quote is not counted either", nullptr, "\"Own\"", SQL_NTS, CLI_CAT_PATTERN, 67, 3, 0, "\"Own\""},
        {"an escaped percent sign counts", nullptr, "a\\%", SQL_NTS, CLI_CAT_PATTERN, 67, 1, 11071, nullptr},
        // Walked by the locale's characters, each counted with its bytes.
        {"EUC-JP: three characters of two bytes each count 6", "ja_jp.ujis", "\xA4\xA2\xA4\xA4\xA4\xA6", SQL_NTS,
         CLI_CAT_PATTERN, 67, 6, 0, "\xA4\xA2\xA4\xA4\xA4\xA6"},
        {"EUC-JP: over a limit of 5", "ja_jp.ujis", "\xA4\xA2\xA4\xA4\xA4\xA6", SQL_NTS, CLI_CAT_PATTERN, 67, 5,
         11071, nullptr},
        {"EUC-JP: an escaped two-byte character counts its two bytes", "ja_jp.ujis", "\\\xA4\xA2%", SQL_NTS,
         CLI_CAT_PATTERN, 67, 2, 0, "\\\xA4\xA2%"},
        {"EUC-JP: a lead byte at the end is no character and ends the walk", "ja_jp.ujis", "ab\xA4", SQL_NTS,
         CLI_CAT_PATTERN, 67, 2, 0, "ab\xA4"},
        {"a single-byte locale counts that byte", nullptr, "ab\xA4", SQL_NTS, CLI_CAT_PATTERN, 67, 2, 11071,
         nullptr},
        {"SQL_NTS of an empty text", nullptr, "", SQL_NTS, CLI_CAT_PATTERN, 67, 8, 0, ""},
        {"a negative length other than SQL_NTS", nullptr, "abc", -1, CLI_CAT_ORDINARY, 67, 128, 11071, nullptr},
        {"a large negative length", nullptr, "abc", -100000, CLI_CAT_PATTERN, 67, 128, 11071, nullptr},
        {"a type list over its 128", nullptr, t129.c_str(), SQL_NTS, CLI_CAT_TYPE_LIST, 257, 128,
         11071, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_fixture f;
        client_locale loc(c.locale != nullptr ? c.locale : "en_US.819");
        // Larger than the biggest size passed (257), so a write past the given size lands inside
        // the array and shows up as a lost '#' and not as a crash.
        char buf[300];
        std::memset(buf, '#', sizeof buf);
        // Both outputs start with values that no case expects, so a call that accepts the name but
        // forgets to set them fails.
        const char *out = "untouched";
        int32_t out_len = -7;
        const SQLRETURN rc = cli_cat_arg(&f.stmt, c.text, c.length, c.kind, buf, c.size, c.limit, &out, &out_len,
                                         &f.warn);
        EXPECT_EQ(rc, c.native == 0 ? SQL_SUCCESS : SQL_ERROR);
        EXPECT_EQ(stmt_fixture::last_native(&f.stmt.h), -c.native);
        // After a refusal the outputs are not looked at; a caller can rely on them only when the
        // call succeeds.
        if (c.native != 0)
            continue;
        if (c.out == nullptr) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(out_len, 0);
            continue;
        }
        // A null pointer would break the std::string built next, so the case stops here.
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(out_len, static_cast<int32_t>(std::strlen(c.out)));
        // Copied into the buffer, terminated, nothing written past the terminator.
        EXPECT_GE(out, buf);
        // The result may start after the beginning of the buffer, because an identifier's leading
        // blanks are skipped, so a range is checked and not equality.
        EXPECT_LT(out, buf + c.size);
        // What counts is the text copied, not the part used: with "abcdef" and length 3 the
        // terminator is at index 3 and index 4 must still hold '#'. For "  own er" it is all 8
        // bytes, although the name used is "own".
        const size_t copied = c.length == SQL_NTS ? std::strlen(c.text) : static_cast<size_t>(c.length);
        EXPECT_EQ(buf[copied + 1], '#');
    }
}

TEST(CatalogFrame, TrimAndUnquote)
{
    const struct {
        const char *in, *trimmed;
    } trims[] = {{"  a b", "a"}, {"abc", "abc"}, {"   ", ""}, {"", ""}, {"ab  ", "ab"}};
    for (const auto &t : trims) {
        // The texts are literals, which cannot be written to, so each goes to an array first.
        char buf[16];
        std::strcpy(buf, t.in);
        EXPECT_EQ(std::string(cli_cat_trim(buf)), t.trimmed) << t.in;
    }
    // NULL passes through, so a caller may trim an absent name without testing it first.
    EXPECT_EQ(cli_cat_trim(nullptr), nullptr);
    // Text after the closing double quote is dropped, and an opening quote without a partner is
    // removed all the same. A single quote does not delimit, so "o'x" stays whole.
    const struct {
        const char *in, *out;
    } names[] = {
        {"\"Mixed\" rest", "Mixed"}, {"\"open", "open"}, {"plain", "plain"}, {"\"\"", ""}, {"o'x", "o'x"},
    };
    for (const auto &n : names) {
        char out[257];
        cli_cat_unquote(n.in, static_cast<int32_t>(std::strlen(n.in)), out, sizeof out);
        EXPECT_EQ(std::string(out), n.out) << n.in;
    }
}

TEST(CatalogFrame, ObjectNamesFoldUnlessDelimited)
{
    client_locale loc("en_US.819");
    const struct {
        const char *in;
        // The length bounds the input: 3 takes "Cus" out of "CusTomer". For the delimited name it
        // is 10, the 8 letters and both quotes.
        int32_t n, delimident;
        const char *out;
    } cases[] = {
        {"CusTomer", 8, 0, "customer"},
        {"CusTomer", 3, 0, "cus"},
        {"\"CusTomer\"", 10, 1, "CusTomer"},
        // Without delimited identifiers the quotes still go, the name is folded.
        {"\"CusTomer\"", 10, 0, "customer"},
        {"A%B_", 4, 0, "a%b_"},
    };
    for (const auto &c : cases) {
        stmt_fixture f;
        // The setting belongs to the connection and decides only about folding; the quotes go in
        // both cases.
        f.dbc()->delimident = c.delimident;
        // The call is given no size for this buffer, so the array has to be large enough for
        // whatever it writes.
        char out[257];
        EXPECT_EQ(cli_cat_object_name(&f.stmt, c.in, c.n, out, &f.warn), SQL_SUCCESS) << c.in;
        EXPECT_EQ(std::string(out), c.out) << c.in;
    }
}

TEST(CatalogFrame, QualifiersAndIdentifiers)
{
    const struct {
        const char *text;
        // The two kinds have separate rules. A qualifier may hold one "@" with text on both sides
        // but no quotes, while an identifier may be enclosed in double quotes, and then holds
        // blanks, but takes no "@" and no further quote inside. The empty text fails as a
        // qualifier, yet the empty quoted name passes as an identifier.
        bool qualifier, ok;
    } cases[] = {
        {"stores", true, true},           {"stores_7", true, true},      {"stores@velmsrv", true, true},
        {"stores@", true, false},         {"@velmsrv", true, false},     {"a@b@c", true, false},
        {"sto res", true, false},         {"st'ores", true, false},      {"stores:", true, false},
        {"", true, false},                {"caf\xE9", true, true},       {"\"Quoted Name\"", false, true},
        {"\"a\"b\"", false, false},       {"\"open", false, false},      {"plain_1", false, true},
        {"a@b", false, false},            {"x;drop", false, false},      {"\"\"", false, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli_cat_name_allowed(c.text, c.qualifier), c.ok) << c.text << (c.qualifier ? " qualifier" : "");
}

TEST(CatalogFrame, TwoPassTextsAndLiterals)
{
    stmt_fixture f;
    // Both passes over the same pieces: the written text is the measured one.
    auto build = [](cli_cat_text &t, const char *owner) {
        // The owner is the only part that varies, so the two passes differ in length exactly when
        // the owner does.
        t.put(" select 1 from x where t.owner = ");
        t.literal(owner);
        t.put(" and t.tabname = ");
        // The second argument replaces the enclosing quote, and that same character is the one
        // doubled: it"s becomes "it""s".
        t.literal("it\"s", '"');
    };
    // Without a buffer the text only measures: len grows while nothing is stored.
    cli_cat_text m;
    build(m, "o'neil");
    cli_cat_text t;
    // Room is taken from the measured length, so the second pass has to be given the same pieces
    // in the same order.
    ASSERT_TRUE(cli_cat_text_alloc(&f.stmt, m, 0, &t, &f.warn));
    build(t, "o'neil");
    EXPECT_FALSE(t.over);
    EXPECT_EQ(t.len, m.len);
    EXPECT_EQ(std::string(t.buf), " select 1 from x where t.owner = 'o''neil' and t.tabname = \"it\"\"s\"");
    // A second pass that writes more than the first measured is cut off, not overrun.
    cli_cat_text u;
    // This buffer is measured for "o'neil" and then gets an owner 9 characters longer.
    ASSERT_TRUE(cli_cat_text_alloc(&f.stmt, m, 0, &u, &f.warn));
    build(u, "o'neil and more");
    EXPECT_TRUE(u.over);
    // Even when cut off, the text ends with a terminator inside its capacity, so it can still be
    // read as a string.
    EXPECT_LE(std::strlen(u.buf) + 1, u.cap);
    // The caller owns the allocated buffers and releases them with free; m never had one.
    std::free(t.buf);
    std::free(u.buf);
    // Literal edge cases: an empty name, a name of quotes only.
    const struct {
        const char *in, *out;
    } lits[] = {{"", "''"}, {"'", "''''"}, {"a''b", "'a''''b'"}, {"%_\\", "'%_\\'"}};
    // A text can also write into an array of the caller's, with no allocation and so nothing to
    // free. Each quote is doubled by itself, so one quote becomes four with the enclosing pair,
    // and the two in a''b become four inside. Pattern characters and the backslash pass unchanged.
    for (const auto &l : lits) {
        cli_cat_text x;
        char b[64];
        x.buf = b;
        x.cap = sizeof b;
        x.literal(l.in);
        EXPECT_EQ(std::string(b), l.out) << l.in;
    }
}

TEST(CatalogFrame, CatalogQualifier)
{
    const struct {
        const char *why;
        // 0 marks a standard-engine server, for which the qualifier stays empty whatever catalog
        // is given.
        int16_t other_family;
        const char *database;
        const char *catalog;
        int32_t length;
        // Lets "%" count as no catalog. Without it the character is tested like any other name and
        // fails as a qualifier.
        bool percent_absent;
        int32_t native;
        // Compared for accepted rows only; in the refused ones it is a filler.
        const char *out;
    } cases[] = {
        {"a standard-engine server: empty", 0, "stores", "mine", SQL_NTS, false, 0, ""},
        {"the catalog given", 1, "stores", "other", SQL_NTS, false, 0, "other:"},
        {"the catalog with its server", 1, "stores", "other@velmsrv", SQL_NTS, false, 0, "other@velmsrv:"},
        {"no catalog: the current database", 1, "stores", nullptr, SQL_NTS, false, 0, "stores:"},
        {"an empty catalog by SQL_NTS", 1, "stores", "", SQL_NTS, false, 0, "stores:"},
        {"a catalog of length 0", 1, "stores", "other", 0, false, 0, "stores:"},
        {"\"%\" absent for SQLTables", 1, "stores", "%", SQL_NTS, true, 0, "stores:"},
        {"\"%\" elsewhere is no qualifier", 1, "stores", "%", SQL_NTS, false, 11071, ""},
        {"a catalog that would leave its place in the text", 1, "stores", "x:velmorta.systables t, y", SQL_NTS,
         false, 11071, ""},
        {"a quote in the catalog", 1, "stores", "o'x", SQL_NTS, false, 11071, ""},
        {"no database and no catalog", 1, "", nullptr, SQL_NTS, false, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The wide build converts the current database's name through the connection's
        // translation, which a connected handle has and this bare one does not.
        const bool current_db = c.other_family != 0 && c.database[0] != 0 &&
                                (c.catalog == nullptr || c.catalog[0] == 0 || c.length == 0 ||
                                 (c.percent_absent && std::strcmp(c.catalog, "%") == 0));
        // Cases that give their own catalog, or a standard-engine server, do not need that
        // conversion and run in both builds.
        if (cli_wide_build && current_db)
            continue;
        stmt_fixture f;
        f.dbc()->other_family = c.other_family;
        size_t i = 0;
        // Copied one by one because cli_char may be wider than char, so a string copy would not
        // fit both builds.
        for (; c.database[i] != 0; ++i)
            f.dbc()->settings.database[i] = static_cast<cli_char>(c.database[i]);
        f.dbc()->settings.database[i] = 0;
        char out[258];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(cli_cat_qualifier(&f.stmt, c.catalog, c.length, c.percent_absent, out, &f.warn),
                  c.native == 0 ? SQL_SUCCESS : SQL_ERROR);
        EXPECT_EQ(stmt_fixture::last_native(&f.stmt.h), -c.native);
        if (c.native == 0) {
            EXPECT_EQ(std::string(out), c.out);
        }
    }
}

}   // namespace
