// Locale information: the items of hand-written locales by number (month items bounded by
// the locale's months, the calendar names, items out of range), the wide copies agreeing
// with the multibyte texts, the shipped locales' names and separators against the C
// library's own compiled locales, the byte-length bounds and the version texts.
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <map>
#include <optional>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_context.h"
#include "zq_langinfo.h"

namespace {

// Gives a missing text a visible form that differs from an empty one. Building a std::string from
// a null pointer would be undefined.
std::string text_or_null(const char *t) { return t != nullptr ? std::string(t) : std::string("<null>"); }

std::string langinfo_search_path(const std::string &dir)
{
    const char *build = std::getenv("KIT_BUILD_DIR");
    // The fixture directory comes first, so its files win over files of the same name in the
    // build.
    return dir + ";" + (build != nullptr ? build : ".") + "/lvx/cm3";
}

// A fixture file with a table of changes: a line number and its replacement, or no
// replacement to drop the line.
std::string fixture_with(const char *file, const std::map<int, std::optional<std::string>> &changes)
{
    std::istringstream in(lc_test::read_file(lc_test::fixtures() / "locale" / file));
    std::string out, text;
    for (int n = 1; std::getline(in, text); ++n) {
        auto it = changes.find(n);
        if (it == changes.end())
            out += text + "\n";
        else if (it->second)
            out += *it->second + "\n";
    }
    return out;
}

class Langinfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // tiny.lco without its two eras but with its alternative digits.
        env.dir.write("variants/no_eras.lco", fixture_with("tiny.lco", {{94, "0"}, {95, {}}, {96, {}}}));
        env.env.set("ZQ_PATH", (env.dir.path() / "variants").string() + ";" +
                                   langinfo_search_path((lc_test::fixtures() / "locale").string()));
        // Cleared so that locale settings of the calling shell cannot reach the tests.
        for (const char *v : {"ZQ_ALL", "ZQ_CTYPE", "ZQ_COLLATE", "ZQ_NUMERIC", "ZQ_MONETARY",
                              "ZQ_TIME", "ZQ_MESSAGES", "ZQ_LANG"})
            env.env.unset(v);
    }
    void TearDown() override
    {
        // Contexts are unloaded here and nowhere else. A test that creates one adds it to made and
        // must not unload it itself.
        for (zq_locale *c : made)
            zq_lc_unload(c);
    }
    // A context of tiny.lco with its time category from file.
    zq_locale *with_time(const char *file)
    {
        zq_locale *ctx = nullptr;
        EXPECT_EQ(zq_create_null_locale_4(&ctx), 0);
        made.push_back(ctx);
        // The whole locale is set before the time category, because setting all categories
        // afterwards would replace the time file again. Each call returns a string that the caller
        // gives back through zq_destroystring.
        char *r = zq_setlocale_4(ctx, ZQ_LC_ALL, "tiny.lco");
        EXPECT_NE(r, nullptr);
        zq_destroystring(r);
        r = zq_setlocale_4(ctx, ZQ_LC_TIME, file);
        EXPECT_NE(r, nullptr) << file;
        zq_destroystring(r);
        *_zq_ext_errno(ctx) = 0;
        // The error is cleared before returning, so a test sees only what its own calls set.
        return ctx;
    }

    lc_test::isolated_env env;
    std::vector<zq_locale *> made;
};

struct item_case {
    const char *why;
    const char *time_file;
    int32_t item;
    const char *text; // null: no text
    // Checked apart from the text, as a null text does not always mean an error: a month the
    // locale lacks sets ZQ_EBADARG, while item 74 leaves 0.
    int32_t err;
};

TEST_F(Langinfo, ItemsByNumber)
{
    // Full months start at item 15 and abbreviated ones at item 35, with 20 places each. December
    // is therefore 15 + 11 = 26 and 35 + 11 = 46. Places beyond the locale's own months give no
    // text and ZQ_EBADARG.
    const item_case cases[] = {
        {"the first full month", "tiny.lco", 15, "January", 0},
        {"the twelfth full month", "tiny.lco", 26, "December", 0},
        {"a thirteenth month in a 12-month locale", "tiny.lco", 27, nullptr, ZQ_EBADARG},
        {"the last abbreviated month", "tiny.lco", 46, "Dec", 0},
        {"a thirteenth abbreviated month in a 12-month locale", "tiny.lco", 47, nullptr, ZQ_EBADARG},
        {"the fourteenth month of the Hebrew fixture", "hebrew.lco", 28, "Adar II", 0},
        {"a fifteenth month of the Hebrew fixture", "hebrew.lco", 29, nullptr, ZQ_EBADARG},
        {"the twentieth month is still a month item", "hebrew.lco", 34, nullptr, ZQ_EBADARG},
        {"the fourteenth abbreviated month", "hebrew.lco", 48, "Ada", 0},
        {"the first full day", "tiny.lco", 1, "Sunday", 0},
        {"the seventh abbreviated day", "tiny.lco", 14, "Sat", 0},
        {"the Gregorian calendar", "tiny.lco", 73, "gregorian\n", 0},
        {"the Hebrew calendar", "hebrew.lco", 73, "hebrew\n", 0},
        {"the Hijri calendar", "hijri.lco", 73, "islamic\n", 0},
        {"the date format", "tiny.lco", 61, "%m/%d/%Y", 0},
        {"the 12-hour time format", "tiny.lco", 63, "%I:%M:%S %p", 0},
        {"the era date format", "tiny.lco", 67, "%EC %Ey", 0},
        {"the era date-and-time format", "tiny.lco", 68, "%EC %Ey %H:%M", 0},
        {"the era time format", "tiny.lco", 69, "%H:%M", 0},
        {"the eras joined", "tiny.lco", 66, "+:1:1989/01/08:+*:NameA:NameB:%EC%Ey\n-:1:-5/01/01:-*:Before:Bef:%EC %Ey", 0},
        {"the alternative digits joined", "tiny.lco", 70, "zero\none\ntwo", 0},
        {"alternative digits without eras", "no_eras.lco", 70, "zero\none\ntwo", 0},
        {"no eras", "no_eras.lco", 66, nullptr, 0},
        {"the decimal point", "tiny.lco", 55, ".", 0},
        {"the thousands separator", "tiny.lco", 56, ",", 0},
        {"the currency symbol", "tiny.lco", 59, "$", 0},
        {"the numeric code set", "tiny.lco", 60, "8859-1", 0},
        {"messages in file order: first", "tiny.lco", 71, "^[yY]", 0},
        {"messages in file order: second", "tiny.lco", 72, "^[nN]", 0},
        {"messages in file order: third", "tiny.lco", 57, "yes", 0},
        {"messages in file order: fourth", "tiny.lco", 58, "no", 0},
        {"item 74 is no item", "tiny.lco", 74, nullptr, 0},
        {"a negative item", "tiny.lco", -1, nullptr, 0},
    };
    for (const item_case &c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh context for each case, so no case depends on the items asked for before it.
        zq_locale *ctx = with_time(c.time_file);
        EXPECT_EQ(text_or_null(zq_nl_langinfo(ctx, c.item)), text_or_null(c.text));
        EXPECT_EQ(*_zq_ext_errno(ctx), c.err);
        *_zq_ext_errno(ctx) = 0;
        // Only presence and error are compared here. WideCopiesMatchTheirTexts compares the
        // characters.
        const zq_wchar *w = zq_wc_nl_langinfo(ctx, c.item);
        EXPECT_EQ(w == nullptr, c.text == nullptr);
        EXPECT_EQ(*_zq_ext_errno(ctx), c.err);
    }
    EXPECT_EQ(zq_nl_langinfo(nullptr, 15), nullptr);
    EXPECT_EQ(zq_wc_nl_langinfo(nullptr, 15), nullptr);
}

// Every item's wide text is the wide form of its multibyte text.
TEST_F(Langinfo, WideCopiesMatchTheirTexts)
{
    for (const char *file : {"tiny.lco", "hebrew.lco", "hijri.lco"}) {
        zq_locale *ctx = with_time(file);
        // Runs from 0 through the last item, so numbers that have no text are covered as well:
        // both forms must then be null.
        for (int32_t item = 0; item <= ZQ_LANGINFO_LAST; ++item) {
            SCOPED_TRACE(std::string(file) + " item " + std::to_string(item));
            const char *text = zq_nl_langinfo(ctx, item);
            const zq_wchar *wide = zq_wc_nl_langinfo(ctx, item);
            if (text == nullptr) {
                EXPECT_EQ(wide, nullptr);
                continue;
            }
            ASSERT_NE(wide, nullptr);
            // The fixtures' code set is single-byte: each byte is one wide character.
            size_t n = strlen(text);
            // i goes up to n inclusive, so the terminator is compared too. The cast through
            // unsigned char keeps bytes from 0x80 up from turning into negative values when
            // widened.
            for (size_t i = 0; i <= n; ++i)
                EXPECT_EQ(wide[i], static_cast<zq_wchar>(static_cast<unsigned char>(text[i])));
        }
    }
}

TEST_F(Langinfo, ConventionsAndCharacterLengths)
{
    zq_locale *ctx = with_time("tiny.lco");
    // The address is compared, not just the contents: the result is the context's own record, so
    // the caller has nothing to free.
    ASSERT_EQ(zq_localeconv(ctx), &ctx->lc_conv);
    EXPECT_STREQ(zq_localeconv(ctx)->decimal_point, ".");
    EXPECT_STREQ(zq_localeconv(ctx)->currency_symbol, "$");
    EXPECT_EQ(zq_localeconv(nullptr), nullptr);
    EXPECT_EQ(zq_mb_loc_max(ctx), 1);
    EXPECT_EQ(zq_mb_loc_min(ctx), 1);

    zq_locale *two = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&two), 0);
    made.push_back(two);
    // A context without characters counts as single-byte.
    EXPECT_EQ(zq_mb_loc_max(two), 1);
    EXPECT_EQ(zq_mb_loc_min(two), 1);
    // The same context gave 1 for both bounds a moment ago, so the lengths must follow the
    // character category when it changes. In this fixture each character takes two bytes, which
    // makes the lower bound 2 as well.
    char *r = zq_setlocale_4(two, ZQ_LC_CTYPE, "twobyte.lco");
    ASSERT_NE(r, nullptr);
    zq_destroystring(r);
    EXPECT_EQ(zq_mb_loc_max(two), 2);
    EXPECT_EQ(zq_mb_loc_min(two), 2);
    // Without a context the answer is -1, which cannot be mistaken for a length.
    EXPECT_EQ(zq_mb_loc_max(nullptr), -1);
    EXPECT_EQ(zq_mb_loc_min(nullptr), -1);
}

// The room a format takes: the formatter's measuring mode through both forms.
struct expand_case {
    const char *why;
    int32_t mode;
    const char *fmt; // null: no format
    int32_t room;    // -1: failure
    int32_t err;
};

// Widens byte by byte, which is enough for the ASCII formats used here, and adds the terminator so
// that data() can be passed as a string.
std::vector<zq_wchar> widened(const char *s)
{
    std::vector<zq_wchar> w;
    for (; *s != '\0'; ++s)
        w.push_back(static_cast<unsigned char>(*s));
    w.push_back(0);
    return w;
}

TEST_F(Langinfo, RoomOfATimeFormat)
{
    // The room is the longest possible output without the terminator, so an empty format takes 0.
    // For "%m/%d/%iY" it is 2 + 1 + 2 + 1 + 4 = 10, and for "%B" the 9 letters of "September".
    const expand_case cases[] = {
        {"numbers of a date", 1, "%m/%d/%iY", 10, 0},
        {"the longest month name", 1, "%B", 9, 0},
        {"ordinary characters only", 1, "at noon", 7, 0},
        {"an empty format", 1, "", 0, 0},
        {"only mode 1 is defined", 2, "%m/%d/%iY", -1, ZQ_EBADARG},
        {"mode 0", 0, "%m", -1, ZQ_EBADARG},
        {"an unknown conversion", 1, "%Q", -1, ZQ_ENOMATCH},
        {"no format", 1, nullptr, -1, ZQ_ENOOPEN},
    };
    zq_locale *ctx = with_time("tiny.lco");
    for (const expand_case &c : cases) {
        SCOPED_TRACE(c.why);
        *_zq_ext_errno(ctx) = 0;
        EXPECT_EQ(zq_mbsfmtexpand(ctx, c.mode, c.fmt), c.room);
        EXPECT_EQ(*_zq_ext_errno(ctx), c.err);
        *_zq_ext_errno(ctx) = 0;
        // For the case without a format the vector stays empty and the call gets a null pointer,
        // not an empty string, which would be a valid format with room 0.
        std::vector<zq_wchar> w = c.fmt != nullptr ? widened(c.fmt) : std::vector<zq_wchar>{};
        EXPECT_EQ(zq_wcsfmtexpand(ctx, c.mode, c.fmt != nullptr ? w.data() : nullptr), c.room);
        EXPECT_EQ(*_zq_ext_errno(ctx), c.err);
    }
    EXPECT_EQ(zq_mbsfmtexpand(nullptr, 1, "%m"), -1);
    EXPECT_EQ(zq_wcsfmtexpand(nullptr, 1, widened("%m").data()), -1);
}

TEST(LanginfoVersions, TextsOfTheLibraryAndItsObjectFiles)
{
    EXPECT_STREQ(zq_version(), "lvxlib-3.12.TC1");
    // This number and the 11 below also appear in the directory names lvx/cm3 and lvx/lc11 that
    // the tests search.
    EXPECT_STREQ(zq_cm_version(), "3");
    EXPECT_STREQ(zq_lc_version(), "11");
    EXPECT_STREQ(zq_cv_version(), "9");
}

// ---- The shipped locales against the C library ----------------------------------------

struct shipped_locale {
    const char *spec;
    const char *compiled;
    // The text expected for ZQ_CODESET, which is the library's own spelling: "8859-1" where the C
    // library says "ISO-8859-1".
    const char *codeset;
    int32_t mb_max;
};

std::string shipped_name(const ::testing::TestParamInfo<shipped_locale> &info)
{
    // Dots and hyphens are not allowed in GoogleTest names, so en_us.8859-1 becomes en_us_8859_1.
    std::string n = info.param.spec;
    for (char &c : n)
        if (c == '.' || c == '-')
            c = '_';
    return n;
}

// The C library's list of NUL-separated strings as lines.
std::string glibc_list(const char *p, int count)
{
    std::string out;
    // Ends after count strings or at the first empty one, whichever comes first. The strings "a"
    // and "b" with a count of 2 give "a\nb", with no newline at the end.
    for (int i = 0; i < count && p != nullptr && *p != '\0'; ++i) {
        if (i > 0)
            out += "\n";
        out += p;
        // Steps over the string and its terminator to the start of the next one.
        p += strlen(p) + 1;
    }
    return out;
}

class ShippedLanginfo : public ::testing::TestWithParam<shipped_locale> {
protected:
    lc_test::shipped_env env;
};

TEST_P(ShippedLanginfo, NamesAndSeparatorsEqualTheCLibrary)
{
    const shipped_locale &s = GetParam();
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_lc_load(&ctx, s.spec, nullptr, nullptr), 0) << s.spec;
    locale_t loc = newlocale(LC_ALL_MASK, s.compiled, nullptr);
    ASSERT_NE(loc, nullptr) << s.compiled;
    // An item number of this library beside the C library's number for the same text. The two
    // numberings are independent, so each pair is written out.
    struct pair {
        int32_t item;
        nl_item glibc;
    };
    std::vector<pair> pairs;
    // Days and months have consecutive numbers in both libraries, so adding i to the first item
    // reaches the others.
    for (int i = 0; i < 7; ++i) {
        pairs.push_back({ZQ_DAY_1 + i, static_cast<nl_item>(DAY_1 + i)});
        pairs.push_back({ZQ_ABDAY_1 + i, static_cast<nl_item>(ABDAY_1 + i)});
    }
    for (int i = 0; i < 12; ++i) {
        pairs.push_back({ZQ_MON_1 + i, static_cast<nl_item>(MON_1 + i)});
        pairs.push_back({ZQ_ABMON_1 + i, static_cast<nl_item>(ABMON_1 + i)});
    }
    pairs.push_back({ZQ_AM_STR, AM_STR});
    pairs.push_back({ZQ_PM_STR, PM_STR});
    pairs.push_back({ZQ_RADIXCHAR, RADIXCHAR});
    pairs.push_back({ZQ_THOUSEP, THOUSEP});
    for (const pair &p : pairs) {
        SCOPED_TRACE("item " + std::to_string(p.item));
        // A missing text turns into "<null>" and so cannot pass for an empty string from the C
        // library.
        EXPECT_EQ(text_or_null(zq_nl_langinfo(ctx, p.item)), std::string(nl_langinfo_l(p.glibc, loc)));
    }
    // These locales have 12 months, so the place for a thirteenth has no text.
    EXPECT_EQ(zq_nl_langinfo(ctx, ZQ_MON_1 + 12), nullptr);
    EXPECT_STREQ(zq_nl_langinfo(ctx, ZQ_CALENDAR), "gregorian\n");
    EXPECT_STREQ(zq_nl_langinfo(ctx, ZQ_CODESET), s.codeset);

    // The alternative digits, all of them, one a line.
    int alt = ctx->lc_time.alt_digits_count;
    // Locales without alternative digits skip the comparison. In the others the context's own
    // count limits how far the C library's list is read.
    if (alt > 0) {
        EXPECT_EQ(text_or_null(zq_nl_langinfo(ctx, ZQ_ALT_DIGITS)),
                  glibc_list(nl_langinfo_l(ALT_DIGITS, loc), alt));
    }
    // A null separator is compared as an empty string, since the C library gives "" where a locale
    // has none.
    EXPECT_EQ(zq_localeconv(ctx)->mon_decimal_point != nullptr
                  ? std::string(zq_localeconv(ctx)->mon_decimal_point)
                  : std::string(),
              std::string(nl_langinfo_l(MON_DECIMAL_POINT, loc)));
    EXPECT_EQ(zq_mb_loc_max(ctx), s.mb_max);
    EXPECT_EQ(zq_mb_loc_min(ctx), 1);

    // The longest full month name, in bytes and in characters, is the room of "%B".
    int32_t bytes = 0;
    // Kept apart from the byte count because the two differ in multibyte code sets: a month name
    // of two digits and one two-byte character in EUC-JP takes 4 bytes but only 3 characters.
    int32_t chars = 0;
    for (int i = 0; i < 12; ++i) {
        const char *name = nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc);
        bytes = std::max(bytes, static_cast<int32_t>(strlen(name)));
        int32_t n = 0;
        // Counts the library's own wide text up to its terminator, because the C library's name is
        // in bytes and would have to be converted first.
        for (const zq_wchar *w = zq_wc_nl_langinfo(ctx, ZQ_MON_1 + i); *w != 0; ++w)
            ++n;
        chars = std::max(chars, n);
    }
    // The multibyte form must measure in bytes and the wide form below in characters.
    EXPECT_EQ(zq_mbsfmtexpand(ctx, 1, "%B"), bytes);
    const zq_wchar month_name[] = {'%', 'B', 0};
    EXPECT_EQ(zq_wcsfmtexpand(ctx, 1, month_name), chars);
    // Freed only now, because the names returned by nl_langinfo_l belong to loc.
    freelocale(loc);
    zq_lc_unload(ctx);
}

// The last value is the longest character in bytes: 4 for UTF-8, 3 for EUC-JP and 1 for the
// single-byte sets. The shortest is 1 in all five, as the test expects.
INSTANTIATE_TEST_SUITE_P(
    Shipped, ShippedLanginfo,
    ::testing::Values(shipped_locale{"en_us.8859-1", "en_US.ISO-8859-1", "8859-1", 1},
                      shipped_locale{"en_us.cp1252", "en_US.CP1252", "cp1252", 1},
                      shipped_locale{"en_us.utf8", "en_US.UTF-8", "utf8", 4},
                      shipped_locale{"ja_jp.ujis", "ja_JP.EUC-JP", "ujis", 3},
                      shipped_locale{"th_th.thai620", "th_TH.TIS-620", "thai620", 1}),
    shipped_name);

} // namespace
