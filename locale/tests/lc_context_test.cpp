// Locale contexts from hand-written locale objects: every category read and prepared,
// queries, the environment fallbacks, collation lists, a 14-month calendar, a code set of
// two-byte characters, sharing, copying, release, and a table of malformed objects.
#include <cstring>
#include <cwchar>
#include <vector>

#include "lc_category.h"
#include "lc_test_util.h"
#include "lc_trie.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_context.h"

namespace {

// A null result becomes the text <null>, so a failed call can be compared like any other value;
// building a std::string from a null pointer would be undefined.
std::string text_of(const char *t) { return t != nullptr ? std::string(t) : std::string("<null>"); }

// Copies unit by unit up to the terminating zero. A null pointer gives an empty string, so an
// expectation on this result cannot tell null from empty text.
std::wstring wide_of(const zq_wchar *w)
{
    std::wstring s;
    for (; w != nullptr && *w != 0; ++w)
        s.push_back(static_cast<wchar_t>(*w));
    return s;
}

// Returns a reference, so tests both read the context's error number and clear it before a call
// whose error they check.
int32_t &error_word(zq_locale *ctx) { return *_zq_ext_errno(ctx); }

// Lets byte literals go to the converters. A literal holding \x00 keeps its bytes, because the
// calls pass a length rather than relying on a terminator.
const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// A search path of dir and the build tree's map directory, where the registry lies.
std::string search_path(const std::string &dir)
{
    // With KIT_BUILD_DIR unset the registry is looked for under the current directory, so the
    // tests then depend on where they are started.
    const char *build = std::getenv("KIT_BUILD_DIR");
    return dir + ";" + (build != nullptr ? build : ".") + "/lvx/cm3";
}

// An era definition whose direction is neither '+' nor '-' (tiny.lco's line 95).
constexpr const char *bad_era_line =
    "36 2A3A313A313938392F30312F30383A2B2A3A4E616D65413A4E616D65423A254543254579";

// tiny.lco with its 1-based line `line` replaced.
std::string tiny_with_line(int line, const std::string &replacement)
{
    // getline drops each newline and the loop puts one back, so untouched lines come out as they
    // were. A number past the last line replaces nothing and the text stays valid.
    std::istringstream in(lc_test::read_file(lc_test::fixtures() / "locale" / "tiny.lco"));
    std::string out, text;
    for (int n = 1; std::getline(in, text); ++n)
        out += (n == line ? replacement : text) + "\n";
    return out;
}

// A context in the environment of the fixtures: the locale search looks in the fixture
// directory, code sets resolve through the build tree's registry, the log is on.
class Contexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.env.set("ZQ_PATH", search_path((lc_test::fixtures() / "locale").string()));
        // Clears what the caller's shell may have set; otherwise the tests of the environment
        // fallback would depend on the machine they run on.
        for (const char *v : {"ZQ_ALL", "ZQ_CTYPE", "ZQ_COLLATE", "ZQ_NUMERIC", "ZQ_MONETARY",
                              "ZQ_TIME", "ZQ_MESSAGES", "ZQ_LANG"})
            env.env.unset(v);
        env.env.set("LVXLOG", "on");
        zq_diag_settings();
        // A fatal failure here makes googletest skip the test body, so no test goes on with a
        // context that was not created.
        ASSERT_EQ(zq_create_null_locale_4(&ctx), 0);
    }
    // Runs before the fixture's members are destroyed, so the context is unloaded while env still
    // exists.
    void TearDown() override { zq_lc_unload(ctx); }

    // Sets a category and returns the result text (released).
    std::string set(int32_t category, const char *text)
    {
        // The returned string belongs to the caller. It is copied into s first and released
        // afterwards, so the tests compare a copy that outlives it.
        char *r = zq_setlocale_4(ctx, category, text);
        std::string s = text_of(r);
        zq_destroystring(r);
        return s;
    }
    // Reads the log file afresh on each call, so a test can look at it before and after a release.
    std::vector<std::string> log() const { return lc_test::lines_of(lc_test::read_file(env.log_file())); }

    lc_test::isolated_env env;
    zq_locale *ctx = nullptr;
};

TEST_F(Contexts, NullContextState)
{
    // Both factors start at 1.0, the neutral value, until a category that changes them is loaded.
    EXPECT_EQ(ctx->case_expansion, 1.0);
    EXPECT_EQ(ctx->coll_max_chars, 1.0);
    // The map of an unloaded category is an empty tree and not a null pointer, so emptiness has to
    // be asked with zq_mbtree_empty.
    EXPECT_NE(ctx->ctype_map, nullptr);
    EXPECT_TRUE(zq_mbtree_empty(ctx->ctype_map));
    // An unset number is the largest int32_t in lc_values and 127, the largest signed char, in the
    // conventions record, as in the C library's lconv.
    EXPECT_EQ(ctx->lc_values.frac_digits, 2147483647);
    EXPECT_EQ(ctx->lc_conv.frac_digits, 127);
    // A null text is a query. For a category that holds nothing the answer is an empty string,
    // which differs from the null of a failure.
    EXPECT_EQ(set(ZQ_LC_COLLATE, nullptr), "");
    // The whole-locale query lists six entries even when no file is loaded; the empty name leaves
    // two spaces between the equals sign and the semicolon.
    EXPECT_EQ(set(ZQ_LC_ALL, nullptr),
              "ZQ_CTYPE =  ; ZQ_COLLATE =  ; ZQ_NUMERIC =  ; ZQ_MONETARY =  ; ZQ_TIME =  ; "
              "ZQ_MESSAGES =  ; ");
}

TEST_F(Contexts, WholeLocaleFromOneFile)
{
    // The list form is used even though the six names are equal, and the last entry also ends with
    // the separator.
    EXPECT_EQ(set(ZQ_LC_ALL, "tiny.lco"),
              "ZQ_CTYPE = tiny.lco ; ZQ_COLLATE = tiny.lco ; ZQ_NUMERIC = tiny.lco ; "
              "ZQ_MONETARY = tiny.lco ; ZQ_TIME = tiny.lco ; ZQ_MESSAGES = tiny.lco ; ");
    EXPECT_EQ(error_word(ctx), 0);
    // A query for one category returns the bare file name, without keyword or separator.
    EXPECT_EQ(set(ZQ_LC_TIME, nullptr), "tiny.lco");
    EXPECT_STREQ(ctx->cs_names[0], "8859-1");
    EXPECT_EQ(ctx->cs_names_w[0][0], static_cast<zq_wchar>('8'));
    // Per-category arrays count from zero, so index 5 is the sixth slot. The wide copy of the name
    // is filled along with the narrow one.
    EXPECT_EQ(ctx->cat_files_w[5][0], static_cast<zq_wchar>('t'));

    // CTYPE: single-byte tables from the tries, the case pairs and the factor.
    EXPECT_EQ(ctx->single_byte, 1);
    ASSERT_NE(ctx->class_tab, nullptr);
    EXPECT_EQ(ctx->class_tab['A'], 0x0385);
    EXPECT_EQ(ctx->class_tab['0'], 0x0388);
    // A character the fixture does not classify has a zero class word, so Z has none although A
    // does.
    EXPECT_EQ(ctx->class_tab['Z'], 0);
    EXPECT_EQ(ctx->upper_tab['a'], 'A');
    EXPECT_EQ(ctx->lower_tab['B'], 'b');
    // A character without a case pair maps to itself; a table entry is therefore usable without a
    // further check.
    EXPECT_EQ(ctx->upper_tab['z'], 'z');
    EXPECT_EQ(ctx->case_expansion, 4.0); // the line ends after the pairs
    EXPECT_EQ(ctx->class_count, 1);
    EXPECT_STREQ(ctx->class_names[0].name, "full_width");
    EXPECT_EQ(ctx->case_pairs[3].upper, static_cast<zq_wchar>('A'));
    // The code set decides the converter: a single-byte one selects the _zq_is_ function, the
    // two-byte fixture the _zq_im_ one.
    EXPECT_EQ(ctx->to_wcs_fn, _zq_is_mbstowcs);

    // COLLATE: code order.
    EXPECT_EQ(ctx->coll_kind, 1);
    // In plain code order there is nothing to list, so the two arrays below stay null and are not
    // merely empty.
    EXPECT_EQ(ctx->code_order, 1);
    EXPECT_EQ(ctx->coll_ignorables, nullptr);
    EXPECT_EQ(ctx->coll_equivalents, nullptr);

    // NUMERIC and MONETARY with the conventions record.
    const zq_lc_values &v = ctx->lc_values;
    EXPECT_STREQ(v.decimal_point, ".");
    EXPECT_EQ(wide_of(v.thousands_sep_w), L",");
    EXPECT_EQ(v.grouping.count, 2);
    // Each group size becomes one char of the string: the two sizes of 3 give \3\3, followed by
    // the terminating zero checked below.
    EXPECT_STREQ(ctx->lc_conv.grouping, "\3\3");
    EXPECT_STREQ(ctx->lc_conv.mon_grouping, "\3\3");
    EXPECT_EQ(ctx->lc_conv.mon_grouping[2], '\0');
    EXPECT_EQ(v.mon_grouping.sizes[2], 0);
    EXPECT_STREQ(v.int_curr_symbol, "USD ");
    EXPECT_STREQ(ctx->lc_conv.currency_symbol, "$");
    EXPECT_EQ(wide_of(ctx->lc_conv.currency_symbol_w), L"$");
    EXPECT_EQ(v.frac_digits, 2);
    // The value is absent here, and the conversion to the record has to turn 2147483647 into 127
    // rather than cut it down to a char.
    EXPECT_EQ(v.n_sign_posn, 2147483647);
    EXPECT_EQ(ctx->lc_conv.n_sign_posn, 127);
    // An absent sign is an empty string, not a null pointer.
    EXPECT_STREQ(v.positive_sign, "");

    // TIME: names, eras parsed, joined texts, tries.
    const zq_lc_time &t = ctx->lc_time;
    EXPECT_EQ(t.calendar, 1);
    EXPECT_EQ(t.mon_count, 12);
    EXPECT_STREQ(t.mon[11], "December");
    EXPECT_EQ(wide_of(t.abmon_w[0]), L"Jan");
    EXPECT_EQ(wide_of(t.d_fmt_w), L"%m/%d/%Y");
    ASSERT_EQ(t.era_count, 2);
    // The first definition reads +:1:1989/01/08:+*:NameA:NameB:%EC%Ey. The plus gives direction 1,
    // then come the offset 1 and the start date, and the end +* gives open_end 1.
    const zq_era &e = t.eras[0];
    EXPECT_EQ(e.direction, 1);
    EXPECT_EQ(e.offset, 1);
    EXPECT_EQ(e.start_year, 1989);
    EXPECT_EQ(e.start_month, 1);
    EXPECT_EQ(e.start_day, 8);
    EXPECT_EQ(e.open_end, 1);
    EXPECT_STREQ(e.name, "NameA");
    EXPECT_STREQ(e.second_name, "NameB");
    EXPECT_EQ(wide_of(e.year_format_w), L"%EC%Ey");
    // The second definition starts with a minus, hence -1. Its start -5/01/01 shows that a year
    // may be negative, and its end -* gives open_end -1.
    EXPECT_EQ(t.eras[1].direction, -1);
    EXPECT_EQ(t.eras[1].start_year, -5);
    EXPECT_EQ(t.eras[1].open_end, -1);
    // Definitions are joined with a newline between them and none at the end. The colons are still
    // there, so splitting the fields leaves this text intact.
    EXPECT_EQ(std::string(t.era_joined),
              "+:1:1989/01/08:+*:NameA:NameB:%EC%Ey\n-:1:-5/01/01:-*:Before:Bef:%EC %Ey");
    EXPECT_STREQ(t.alt_digits_joined, "zero\none\ntwo");
    const zq_wchar december[] = {'D', 'e', 'c', 'e', 'm', 'b', 'e', 'r', ' ', '1', 0};
    int32_t len = 0;
    int32_t value = -1;
    // The search matches a prefix: of the ten characters in the text the name takes 8, and value
    // is the month's index from zero, 11 for December.
    ASSERT_EQ(zq_wtrie_find(ctx, t.mon_trie, december, &len, &value), 0);
    EXPECT_EQ(value, 11);
    EXPECT_EQ(len, 8);
    // Names are matched through the case map: A and a are one character.
    const zq_wchar april[] = {'a', 'p', 'r', 'i', 'l', 0};
    ASSERT_EQ(zq_wtrie_find(ctx, t.mon_trie, april, &len, &value), 0);
    EXPECT_EQ(value, 3);
    const zq_wchar pm[] = {'P', 'M', 0};
    // The morning name has index 0, so PM gives 1.
    ASSERT_EQ(zq_wtrie_find(ctx, t.ampm_trie, pm, &len, &value), 0);
    EXPECT_EQ(value, 1);
    const zq_wchar nothing[] = {'x', 0};
    // Text that begins with no listed name gives -1.
    EXPECT_EQ(zq_wtrie_find(ctx, t.day_trie, nothing, &len, &value), -1);

    // MESSAGES.
    EXPECT_STREQ(v.msg_texts[2].text, "yes");
    EXPECT_EQ(wide_of(v.msg_texts[3].wide), L"no");
}

TEST_F(Contexts, EmptyTextTakesTheEnvironment)
{
    env.env.set("ZQ_ALL", "tiny.lco");
    env.env.set("ZQ_NUMERIC", "missing.lco");
    // ZQ_ALL comes before the category's own variable, so the missing file named in ZQ_NUMERIC
    // does no harm while ZQ_ALL is set.
    EXPECT_EQ(set(ZQ_LC_CTYPE, ""), "tiny.lco");
    EXPECT_EQ(set(ZQ_LC_NUMERIC, ""), "tiny.lco");
    env.env.unset("ZQ_ALL");
    // With ZQ_ALL gone, ZQ_NUMERIC is consulted; its file does not exist, and the call fails
    // instead of falling back further.
    EXPECT_EQ(set(ZQ_LC_NUMERIC, ""), "<null>");
    EXPECT_EQ(error_word(ctx), ZQ_ENOFILE);
}

TEST_F(Contexts, ListsNativeAndBadArguments)
{
    lc_test::temp_dir dir;
    dir.write("default.lco", lc_test::read_file(lc_test::fixtures() / "locale" / "tiny.lco"));
    dir.write("tiny.lco", lc_test::read_file(lc_test::fixtures() / "locale" / "tiny.lco"));
    env.env.set("ZQ_PATH", search_path(dir.str()));
    // The directory has no file called native, only default.lco and tiny.lco. The category is
    // reported under the name that was asked for.
    EXPECT_EQ(set(ZQ_LC_CTYPE, "native"), "native");
    // From a list, a single category takes its own entry alone: x.lco does not exist, yet NUMERIC
    // loads.
    EXPECT_EQ(set(ZQ_LC_NUMERIC, "ZQ_CTYPE = x.lco ; ZQ_NUMERIC = tiny.lco ; "), "tiny.lco");

    // The categories 0 and 8 lie just outside the valid range. The two runs of x fail differently:
    // 312 characters are refused as an argument, 32 are taken as a name and fail as malformed.
    struct bad {
        int32_t category;
        std::string text;
        int32_t err;
    } cases[] = {
        {0, "tiny.lco", ZQ_EBADARG},
        {8, "tiny.lco", ZQ_EBADARG},
        {ZQ_LC_TIME, std::string(312, 'x'), ZQ_EBADARG},
        {ZQ_LC_TIME, std::string(32, 'x'), ZQ_EINVAL},
        {ZQ_LC_TIME, "missing.lco", ZQ_ENOFILE},
        {ZQ_LC_TIME, "ZQ_CTYPE tiny.lco", ZQ_ENOFILE}, // keyword without '='
    };
    for (const bad &c : cases) {
        // Cleared for each row, so an error left by the previous row cannot satisfy the check.
        error_word(ctx) = 0;
        EXPECT_EQ(set(c.category, c.text.c_str()), "<null>") << c.text;
        EXPECT_EQ(error_word(ctx), c.err) << c.text;
    }
}

TEST_F(Contexts, CollationListsAndTables)
{
    set(ZQ_LC_CTYPE, "tiny.lco");
    // CTYPE is set ahead of this because the other categories are matched against its code set;
    // without it the load would fail.
    ASSERT_EQ(set(ZQ_LC_COLLATE, "coll.lco"), "coll.lco");
    EXPECT_EQ(ctx->code_order, 0);
    EXPECT_EQ(ctx->coll_passes, 2);
    EXPECT_EQ(ctx->coll_pass_flags[1], 2);
    EXPECT_EQ(ctx->coll_weights[0][2], 0x8002);
    ASSERT_EQ(ctx->coll_elem_count, 1);
    // The one collating element is a pair of characters, c followed by h, with an index of its
    // own.
    EXPECT_EQ(ctx->coll_elements[0].index, 9u);
    EXPECT_EQ(ctx->coll_elements[0].chars[1], static_cast<zq_wchar>('h'));
    ASSERT_EQ(ctx->coll_exp_count, 1);
    EXPECT_EQ(ctx->coll_expansions[0].count, 2u);
    // The value rises from the neutral 1.0 to 2.0 with this file, which has a two-character
    // element.
    EXPECT_EQ(ctx->coll_max_chars, 2.0);
    ASSERT_NE(ctx->coll_ignorables, nullptr);
    EXPECT_STREQ(ctx->coll_ignorables[0], "-");
    // The array carries no count; a null pointer ends it. The list of equivalents ends likewise
    // with an entry whose text is null.
    EXPECT_EQ(ctx->coll_ignorables[1], nullptr);
    // The expansion's group first (its index comes first), then A with the equal-weighted 0xC0.
    ASSERT_NE(ctx->coll_equivalents, nullptr);
    EXPECT_STREQ(ctx->coll_equivalents[0].text, "ae");
    EXPECT_STREQ(ctx->coll_equivalents[0].representative, "\xE6");
    EXPECT_STREQ(ctx->coll_equivalents[1].text, "A");
    EXPECT_STREQ(ctx->coll_equivalents[1].representative, "\xC0");
    EXPECT_EQ(ctx->coll_equivalents[2].text, nullptr);
    for (int p = 0; p < 2; ++p) {
        ASSERT_NE(ctx->coll_byte_tabs[p], nullptr);
        // Both passes point to the same expansion record. A byte without an expansion, such as a,
        // has a null entry.
        EXPECT_EQ(ctx->coll_byte_tabs[p][0xE6], &ctx->coll_expansions[0]);
        EXPECT_EQ(ctx->coll_byte_tabs[p]['a'], nullptr);
    }
    ASSERT_NE(ctx->coll_elem_starts, nullptr);
    // The table marks the characters that can begin an element. The h stands second in its
    // element, so it is not marked.
    EXPECT_EQ(ctx->coll_elem_starts['c'], 1);
    EXPECT_EQ(ctx->coll_elem_starts['h'], 0);
    unsigned char out[4] = {};
    // In this single-byte set the character 0xE6 is written as one byte of the same value.
    EXPECT_EQ(_zq_sl_wctomb(ctx, out, 0xE6), 1);
    EXPECT_EQ(out[0], 0xE6);
}

TEST_F(Contexts, FourteenMonthHebrewCalendar)
{
    set(ZQ_LC_CTYPE, "tiny.lco");
    ASSERT_EQ(set(ZQ_LC_TIME, "hebrew.lco"), "hebrew.lco");
    const zq_lc_time &t = ctx->lc_time;
    EXPECT_EQ(t.calendar, 2);
    EXPECT_EQ(t.mon_count, 14);
    EXPECT_EQ(t.abmon_count, 14);
    // The twelve months of a regular year, then the two names only a leap year uses.
    EXPECT_STREQ(t.mon[11], "Elul");
    EXPECT_STREQ(t.mon[13], "Adar II");
    EXPECT_EQ(wide_of(t.mon_w[12]), L"Adar I");
    EXPECT_EQ(wide_of(t.abmon_w[11]), L"Elu");
    // A name that begins others does not hide them: the longest name that begins the text.
    struct {
        const wchar_t *text;
        int32_t value, len;
    } names[] = {{L"Adar II 5784", 13, 7}, {L"Adar I 5784", 12, 6}, {L"Adar 5783", 5, 4}};
    for (const auto &n : names) {
        // The unit type may differ from wchar_t, so the text is copied unit by unit; the + 1 takes
        // the terminating zero along.
        std::vector<zq_wchar> text(n.text, n.text + std::wcslen(n.text) + 1);
        int32_t len = 0, value = -1;
        ASSERT_EQ(zq_wtrie_find(ctx, t.mon_trie, text.data(), &len, &value), 0);
        EXPECT_EQ(value, n.value);
        EXPECT_EQ(len, n.len);
    }
    EXPECT_EQ(t.era_count, 0);
    // Without eras the joined text is null, not an empty string.
    EXPECT_EQ(t.era_joined, nullptr);
}

TEST_F(Contexts, TwoByteCodeSet)
{
    ASSERT_EQ(set(ZQ_LC_CTYPE, "twobyte.lco"), "twobyte.lco");
    EXPECT_EQ(ctx->single_byte, 0);
    // A code set that is not single-byte gets no upper-case table, so case lookups cannot assume
    // the pointer is set.
    EXPECT_EQ(ctx->upper_tab, nullptr);
    EXPECT_EQ(ctx->to_wcs_fn, _zq_im_mbstowcs);
    EXPECT_EQ(ctx->case_expansion, 2.0);
    unsigned char out[4] = {};
    // The high byte comes first: 0x41 is written as 00 41. A zero byte is thus part of ordinary
    // text here and does not end it.
    EXPECT_EQ(zq_full_wctomb(ctx, out, 0x41), 2);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x41);
    // The null character also takes two bytes.
    EXPECT_EQ(zq_full_wctomb(ctx, out, 0), 2);
    EXPECT_EQ(zq_full_wctomb(ctx, out, 0x8140), 2);
    EXPECT_EQ(zq_wclen(ctx, 0x8140), 2);
    error_word(ctx) = 0;
    // The value 0x0100 is no character of this set. That is an encoding error, unlike a character
    // that is merely cut short.
    EXPECT_EQ(zq_full_wctomb(ctx, out, 0x0100), -1);
    EXPECT_EQ(error_word(ctx), ZQ_EILSEQ);

    zq_wchar wc = 0;
    EXPECT_EQ(zq_full_mbtowc(ctx, &wc, u("\x00\x41"), 2), 2);
    EXPECT_EQ(wc, 0x41u);
    error_word(ctx) = 0;
    // One byte of a two-byte character is incomplete input, reported as ZQ_EINVAL and not
    // ZQ_EILSEQ.
    EXPECT_EQ(zq_full_mbtowc(ctx, &wc, u("\x00\x41"), 1), -1);
    EXPECT_EQ(error_word(ctx), ZQ_EINVAL);
    // The plain functions return 0 for the null character, as the C library's do; the _vlm_ forms
    // below return its byte length, 2, so a caller can step over it.
    EXPECT_EQ(zq_full_mbtowc(ctx, &wc, u("\x00\x00"), 2), 0);
    EXPECT_EQ(zq_full_mblen(ctx, u("\x00\x00"), 2), 0);
    EXPECT_EQ(_vlm_zq_full_mblen(ctx, u("\x00\x00"), 2), 2);
    // The length -1 is accepted for text that ends with a two-byte zero; the result is still the
    // length of the first character.
    EXPECT_EQ(_vlm_zq_full_mbtowc(ctx, &wc, u("\x81\x40\x00\x00"), -1), 2);
    EXPECT_EQ(wc, 0x8140u);

    const unsigned char text[] = {0x00, 0x41, 0x81, 0x40, 0x00, 0x00};
    zq_wchar w[4] = {9, 9, 9, 9};
    // Two characters are converted, then the zero pair stops the loop. The terminator is stored in
    // w[2] but not counted.
    EXPECT_EQ(_zq_im_mbstowcs(ctx, w, text, 4), 2);
    EXPECT_EQ(w[1], 0x8140u);
    EXPECT_EQ(w[2], 0u);
    // The fourth argument limits the bytes and the last one the characters: four bytes hold two
    // characters, but there is room for one.
    EXPECT_EQ(_vlm_zq_im_mbfstowcfs(ctx, w, text, 4, 1), 1);
    error_word(ctx) = 0;
    // Three bytes end in the middle of the second character. For a counted run this is ZQ_EILSEQ,
    // while the single-character call reports ZQ_EINVAL.
    EXPECT_EQ(_vlm_zq_im_mbfstowcfs(ctx, w, text, 3, 4), -1);
    EXPECT_EQ(error_word(ctx), ZQ_EILSEQ);
    EXPECT_EQ(zq_value16(zq_mbtree_wvalue(ctx, 0x41, ctx->ctype_map)), 0x0185);
}

TEST_F(Contexts, SingleByteConverters)
{
    set(ZQ_LC_CTYPE, "tiny.lco");
    const unsigned char text[] = {'a', 0xE9, 0, 'b'};
    zq_wchar w[5] = {9, 9, 9, 9, 9};
    // Conversion stops at the zero byte: a and 0xE9 are counted, the terminator is stored and the
    // b is not reached.
    EXPECT_EQ(_zq_is_mbstowcs(ctx, w, text, 5), 2);
    EXPECT_EQ(w[1], 0xE9u);
    EXPECT_EQ(w[2], 0u);
    // The counted form does not stop at a zero: it converts all four bytes, including the b behind
    // it.
    EXPECT_EQ(_vlm_zq_is_mbfstowcfs(ctx, w, text, 4, 5), 4);
    EXPECT_EQ(w[3], static_cast<zq_wchar>('b'));
    // With room for one character the result is 1, and no terminator is counted.
    EXPECT_EQ(_zq_is_mbstowcs(ctx, w, text, 1), 1);
}

TEST_F(Contexts, SharedLoadsCountReferences)
{
    zq_locale *a = nullptr;
    zq_locale *b = nullptr;
    ASSERT_EQ(zq_lc_load(&a, "tiny.lco", nullptr, nullptr), 0);
    ASSERT_EQ(zq_lc_load(&b, "tiny.lco", nullptr, nullptr), 0);
    // The second load returns the same context and adds a reference, so each load needs its own
    // unload.
    EXPECT_EQ(a, b);
    zq_lc_unload(a);
    EXPECT_STREQ(b->cat_files[0], "tiny.lco"); // still loaded
    for (const std::string &l : log())
        EXPECT_EQ(l.find("freeing locale"), std::string::npos);
    zq_lc_unload(b);
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(log().empty());
    // A search with rfind limited to position 0 tests for a prefix; the address after 0x varies
    // from run to run.
    EXPECT_EQ(log().back().rfind("freeing locale 0x", 0), 0u);

    // A load that leaves an error is not listed.
    env.dir.write("variants/bad/era.lco", tiny_with_line(95, bad_era_line));
    // The variants directory stands first in the path, so the altered object is found there, while
    // the fixtures and the registry remain reachable.
    env.env.set("ZQ_PATH", (env.dir.path() / "variants").string() + ";" +
                               search_path((lc_test::fixtures() / "locale").string()));
    zq_locale *bad = nullptr;
    // A failed load still hands back a context that carries the error number, and the caller has
    // to unload it.
    EXPECT_EQ(zq_lc_load(&bad, "bad/era.lco", nullptr, nullptr), -1);
    EXPECT_EQ(error_word(bad), ZQ_EERA);
    zq_locale *again = nullptr;
    EXPECT_EQ(zq_lc_load(&again, "bad/era.lco", nullptr, nullptr), -1);
    // The first failed context is still held at this point, so a different address proves a new
    // context. Had it been released earlier, the allocator might have reused the address.
    EXPECT_NE(again, bad);
    zq_lc_unload(bad);
    zq_lc_unload(again);
}

TEST_F(Contexts, CopiedCategoriesShareDataButNotEras)
{
    zq_locale *src = nullptr;
    ASSERT_EQ(zq_lc_load(&src, "tiny.lco", nullptr, nullptr), 0);
    zq_locale *dst = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&dst), 0);
    ASSERT_EQ(zq_copy_cat(dst, src, ZQ_LC_ALL), 0);
    // The maps are shared: the copy holds the same pointers as the source, so the source must stay
    // loaded as long as the copy is used.
    EXPECT_EQ(dst->ctype_map, src->ctype_map);
    EXPECT_EQ(dst->coll_map, src->coll_map);
    EXPECT_EQ(dst->lc_values.decimal_point, src->lc_values.decimal_point);
    // The strings of the conventions record are the copy's own, with equal text at another
    // address.
    EXPECT_NE(dst->lc_conv.decimal_point, src->lc_conv.decimal_point);
    EXPECT_STREQ(dst->lc_conv.decimal_point, ".");
    EXPECT_EQ(dst->lc_time.mon, src->lc_time.mon);
    ASSERT_NE(dst->lc_time.eras, nullptr);
    // Eras are duplicated together with their names, so they can be freed with the copy while the
    // source keeps its own.
    EXPECT_NE(dst->lc_time.eras, src->lc_time.eras);
    EXPECT_EQ(dst->lc_time.eras[0].start_year, 1989);
    EXPECT_NE(dst->lc_time.eras[0].name, src->lc_time.eras[0].name);
    EXPECT_EQ(dst->case_expansion, src->case_expansion);
    EXPECT_EQ(dst->single_byte, 1);
    EXPECT_NE(dst->upper_tab, src->upper_tab);
    EXPECT_STREQ(dst->cat_files[4], "tiny.lco");

    // Copying into a held category or from a missing one fails and changes nothing.
    EXPECT_EQ(zq_copy_cat(dst, src, ZQ_LC_TIME), -1);
    EXPECT_EQ(error_word(dst), ZQ_EDSTCAT);
    zq_locale *partial = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&partial), 0);
    ASSERT_EQ(zq_copy_cat(partial, src, ZQ_LC_TIME), 0);
    zq_mbtree *own_map = partial->ctype_map;
    // TIME is already held, so copying the whole locale is refused before anything is taken over;
    // the unchanged ctype_map shows that CTYPE was not copied first.
    EXPECT_EQ(zq_copy_cat(partial, src, ZQ_LC_ALL), -1);
    EXPECT_EQ(error_word(partial), ZQ_EDSTCAT);
    EXPECT_EQ(partial->ctype_map, own_map);
    zq_locale *empty = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&empty), 0);
    EXPECT_EQ(zq_copy_cat(partial, empty, ZQ_LC_NUMERIC), -1);
    EXPECT_EQ(error_word(partial), ZQ_ENOSRCCAT);
    EXPECT_EQ(zq_copy_cat(partial, src, 9), -1);
    EXPECT_EQ(error_word(partial), ZQ_EBADARG);

    // Contexts with copied categories are released by this function, which leaves the shared data
    // alone. The context named empty received no copy and is unloaded in the ordinary way.
    zq_free_nonshared_loc(dst);
    zq_free_nonshared_loc(partial);
    zq_lc_unload(empty);
    // The source outlived its copies.
    EXPECT_STREQ(src->lc_time.mon[0], "January");
    // Released last, since dst and partial pointed into its data.
    zq_lc_unload(src);
}

TEST_F(Contexts, WholeLocaleCreation)
{
    lc_test::temp_dir dir;
    std::string tiny = lc_test::read_file(lc_test::fixtures() / "locale" / "tiny.lco");
    dir.write("good/default.lco", tiny);
    // Spoiling the marker line of the TIME section makes the load fail halfway, after the earlier
    // categories have been read.
    dir.write("no_time/default.lco", tiny_with_line(46, "### LC_TIMES"));
    zq_locale *made = nullptr;
    ASSERT_EQ(zq_createlocale2_4(&made, (dir.str() + "/good/").c_str()), 0);
    EXPECT_STREQ(made->cat_files[3], "default.lco");
    EXPECT_STREQ(made->cs_names[5], "8859-1");
    EXPECT_EQ(made->lc_time.mon_count, 12);
    zq_lc_unload(made);

    // The context is handed back although creation failed, so the error number and the categories
    // read so far can be examined; it still has to be unloaded.
    ASSERT_EQ(zq_createlocale2_4(&made, (dir.str() + "/no_time/").c_str()), -1);
    EXPECT_EQ(error_word(made), ZQ_EBADOBJ);
    EXPECT_STREQ(made->lc_values.currency_symbol, "$"); // CTYPE to MONETARY were loaded
    zq_lc_unload(made);

    env.env.set("ZQ_PATH", dir.str() + "/nowhere");
    ASSERT_EQ(zq_createlocale_4(&made), -1);
    EXPECT_EQ(error_word(made), ZQ_ENOFILE);
    zq_lc_unload(made); // the static context: ignored
}

// A malformed object: tiny.lco with one line replaced, or (line 0) a fixture file of its own
// where the fault takes more than one line.  Error 3 also stands for data of the file that
// cannot be read, as when the file ends inside a string, an array or a trie.
struct bad_object {
    const char *file;
    int line;                  // 1-based line of tiny.lco replaced; 0: bad/<file>.lco
    const char *replacement;
    int32_t category;          // category loaded from it (after CTYPE from tiny.lco when not CTYPE)
    int32_t err;
};

// Joins the environment and context of Contexts with a row of the table, so each malformed object
// runs against a fresh context.
class MalformedObjects : public Contexts, public ::testing::WithParamInterface<bad_object> {};

TEST_P(MalformedObjects, FailWithTheirNumber)
{
    const bad_object &c = GetParam();
    std::string file = std::string("bad/") + c.file + ".lco";
    if (c.line != 0) {
        std::filesystem::path variants = env.dir.path() / "variants";
        env.dir.write("variants/" + file, tiny_with_line(c.line, c.replacement));
        env.env.set("ZQ_PATH", variants.string() + ";" + search_path((lc_test::fixtures() / "locale").string()));
    }
    // Without a CTYPE the other categories fail with ZQ_ECSMISMATCH, which would hide the error
    // the row is about.
    if (c.category != ZQ_LC_CTYPE && c.category != ZQ_LC_ALL) {
        ASSERT_EQ(set(ZQ_LC_CTYPE, "tiny.lco"), "tiny.lco");
    }
    error_word(ctx) = 0;
    EXPECT_EQ(set(c.category, file.c_str()), "<null>");
    EXPECT_EQ(error_word(ctx), c.err);
}

// The line numbers depend on the layout of tiny.lco: a line added there shifts each row below it.
// The errors depend on the category too: a broken string gives ZQ_ENOFILE in NUMERIC but ZQ_ENOMEM
// in TIME. The file field also names the test, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Contexts, MalformedObjects,
    ::testing::Values(
        bad_object{"wrong_type", 1, "FILE_TYPE=locale_objekt", ZQ_LC_ALL, ZQ_EBADOBJ},
        bad_object{"wrong_version", 2, "COMPILER_VERSION=10", ZQ_LC_ALL, ZQ_EVERSION},
        bad_object{"no_time_marker", 46, "### LC_TIMES", ZQ_LC_ALL, ZQ_EBADOBJ},
        bad_object{"trie_too_long", 7, "5 1 1", ZQ_LC_CTYPE, ZQ_ECHARLEN},
        bad_object{"run_past_end", 10, "0000110004 00000000F00010200510 300010010388 310010010388 410010010385 420010010385 610010010386 620010010386 0A0010010030 00000000", ZQ_LC_CTYPE, ZQ_ENOMEM},
        bad_object{"class_count", 11, "9", ZQ_LC_CTYPE, ZQ_EBADOBJ},
        bad_object{"class_number", 12, " 7 full_width", ZQ_LC_CTYPE, ZQ_EBADOBJ},
        bad_object{"case_index", 16, "0000110004 00000000410010010001 420010010002 610010010003 620010010009 00000000", ZQ_LC_CTYPE, ZQ_EBADOBJ},
        bad_object{"case_pairs_short", 17, "9", ZQ_LC_CTYPE, ZQ_ENOFILE},
        bad_object{"case_expansion", 21, "00000042 00000000 0.5", ZQ_LC_CTYPE, ZQ_EBADOBJ},
        bad_object{"coll_passes", 28, "1 0 9 0 0 2", ZQ_LC_COLLATE, ZQ_EBADOBJ},
        bad_object{"coll_index", 28, "1 70000 1 0 0 2", ZQ_LC_COLLATE, ZQ_EBADOBJ},
        bad_object{"coll_kind", 23, "as_listed", ZQ_LC_COLLATE, ZQ_ESETCAT},
        bad_object{"numeric_string", 32, "1x2E", ZQ_LC_NUMERIC, ZQ_ENOFILE},
        bad_object{"grouping16", 34, "16 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3", ZQ_LC_NUMERIC, ZQ_ECOUNT},
        bad_object{"utf8_numeric", 5, "utf8", ZQ_LC_NUMERIC, ZQ_ECSMISMATCH},
        bad_object{"monetary_number", 45, "2 300 1 0 1 0 1 2147483647", ZQ_LC_MONETARY, ZQ_EBADOBJ},
        bad_object{"calendar", 47, "julian", ZQ_LC_TIME, ZQ_ECALENDAR},
        bad_object{"era", 95, bad_era_line, ZQ_LC_TIME, ZQ_EERA},
        bad_object{"time_string", 48, "3x53756E", ZQ_LC_TIME, ZQ_ENOMEM},
        bad_object{"month_count", 62, "21", ZQ_LC_TIME, ZQ_EBADOBJ},
        bad_object{"truncated_header", 0, nullptr, ZQ_LC_ALL, ZQ_EBADOBJ},
        bad_object{"shared_state_no", 0, nullptr, ZQ_LC_CTYPE, ZQ_ENOMEM},
        bad_object{"truncated_ctype", 0, nullptr, ZQ_LC_CTYPE, ZQ_ENOMEM},
        bad_object{"coll_map_index", 0, nullptr, ZQ_LC_COLLATE, ZQ_EBADOBJ},
        bad_object{"exp_ref", 0, nullptr, ZQ_LC_COLLATE, ZQ_EBADOBJ},
        bad_object{"elem_index", 0, nullptr, ZQ_LC_COLLATE, ZQ_EBADOBJ},
        bad_object{"truncated_time", 0, nullptr, ZQ_LC_TIME, ZQ_ENOMEM}),
    [](const auto &info) { return std::string(info.param.file); });

TEST_F(Contexts, CategoryBeforeCtypeHasNoCodeSet)
{
    // The file itself is sound and loads elsewhere. It fails here because a fresh context has no
    // CTYPE whose code set NUMERIC could match.
    EXPECT_EQ(set(ZQ_LC_NUMERIC, "tiny.lco"), "<null>");
    EXPECT_EQ(error_word(ctx), ZQ_ECSMISMATCH);
}

} // namespace
