// Byte, string, CHAR-field and number helpers and string lists.
#include "core/bytes.h"

#include "rt_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the byte, string, CHAR-field and number helpers mostly through tables of inputs and
// expected results, and the string lists through growth and failed allocations. Fields without a
// terminator and binary numbers are turned into counted strings before they are compared, so zero
// bytes and trailing blanks count. The plain tests call the helpers directly, and the one for
// byfill attaches the library around its calls. The list tests run on the Runtime fixture, whose
// allocation counter and armed failures they use.
std::string bytes(const char *p, size_t n) { return std::string(p, n); }

TEST(Bytes, CompareAsUnsigned)
{
    struct row {
        const char *a, *b;
        int32_t n, want;
    };
    // The 0x80 row fails for a signed comparison, where 0x80 would be -128 and sort below 0x7f.
    // With n of 2, \"abc\" and \"abd\" are equal because the differing third byte is not reached,
    // and n of 0 makes different bytes equal.
    const row rows[] = {
        {"abc", "abc", 3, 0},  {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1}, {"abc", "abd", 2, 0},
        {"\x80", "\x7f", 1, 1}, {"a", "b", 0, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(bycmpr(r.a, r.b, r.n), r.want) << r.a << " / " << r.b << " / " << r.n;
}

TEST(Bytes, CopyKeepsTheSourceAsItWasWhenRangesOverlap)
{
    struct row {
        const char *what;
        int32_t from, to, n;
    };
    // The first row needs a copy that does not overwrite source bytes still to be read at the far
    // end, the second the same at the near end. The largest use is 10010 + 10000 = 20010 bytes,
    // within the 20020 of the buffer.
    const row rows[] = {
        {"destination 10 bytes after the source", 0, 10, 10000},
        {"destination 10 bytes before the source", 10, 0, 10000},
        {"one byte apart", 0, 1, 500},
        {"apart", 0, 10010, 10000},
        {"same place", 5, 5, 100},
    };
    for (const auto &r : rows) {
        std::vector<char> buf(20020);
        // Steps of 7 repeat only after 256 bytes, so content shifted by 1 or 10 places cannot pass
        // for the original.
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = static_cast<char>(i * 7 + 3);
        // Saved before the call, because an overlapping copy changes the source range itself.
        const std::string before(buf.data() + r.from, static_cast<size_t>(r.n));
        bycopy(buf.data() + r.from, buf.data() + r.to, r.n);
        EXPECT_EQ(std::string(buf.data() + r.to, static_cast<size_t>(r.n)), before) << r.what;
    }
    char dst[4] = "xyz";
    // A null pointer on either side, a zero length and a negative length each leave the
    // destination untouched.
    bycopy(nullptr, dst, 3);
    bycopy("abc", nullptr, 3);
    bycopy("abc", dst, 0);
    bycopy("abc", dst, -5);
    EXPECT_STREQ(dst, "xyz");
}

TEST(Bytes, FillAllAndTrailingBlanks)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);   // byfill goes through the C-runtime table
    char buf[8] = "abcdefg";
    byfill(buf, 3, '*');
    EXPECT_STREQ(buf, "***defg");
    byfill(buf, 0, '#');
    EXPECT_STREQ(buf, "***defg");
    clientrt_dll_main(RT_PROCESS_DETACH);

    struct row {
        const char *field;
        int32_t width, want;
    };
    // Only blanks are trimmed: \"a\\t \" at width 3 gives 2, as the tab counts as content. A null
    // field has length 0 whatever its width.
    const row lengths[] = {{"ab  ", 4, 2}, {"    ", 4, 0}, {"a\t ", 3, 2}, {" a", 2, 2}, {"ab", 0, 0}, {nullptr, 5, 0}};
    for (const auto &r : lengths)
        EXPECT_EQ(vlm_byleng(r.field, r.width), r.want) << (r.field ? r.field : "(null)");

    EXPECT_EQ(byallchr("aaaa", 4, 'a'), 1);
    EXPECT_EQ(byallchr("aaab", 4, 'a'), 0);
    // The width ends the check before the 'b', so the same text that failed at 4 passes at 3.
    EXPECT_EQ(byallchr("aaab", 3, 'a'), 1);
    EXPECT_EQ(byallchr(nullptr, 4, 'a'), 0);
}

TEST(CharFields, CompareAsIfPaddedWithBlanks)
{
    struct row {
        const char *a;
        int32_t wa;
        const char *b;
        int32_t wb;
        int32_t want;
    };
    // The shorter field is compared as if blanks followed it: 'x' is above a blank, so \"ab\"
    // sorts before \"ab x\". Two null fields are equal, but a single null gives -1 on whichever
    // side it stands, so swapping the arguments does not flip the sign there.
    const row rows[] = {
        // a tab is the first non-blank extra byte of the longer second field: below the
        // blank, so the longer field sorts first
        {"ab", 2, "ab \t", 4, 1},
        {"ab \t", 4, "ab", 2, -1},
        {"ab", 2, "ab  ", 4, 0},
        {"ab", 2, "ab x", 4, -1},
        {"ab x", 4, "ab", 2, 1},
        {"abc", 3, "abd", 3, -1},
        {"abd", 3, "ab", 2, 1},
        {nullptr, 0, nullptr, 3, 0},
        {nullptr, 2, "ab", 2, -1},
        {"ab", 2, nullptr, 2, -1},
    };
    for (const auto &r : rows)
        EXPECT_EQ(charcmp(r.a, r.wa, r.b, r.wb), r.want)
            << (r.a ? r.a : "(null)") << "/" << r.wa << " vs " << (r.b ? r.b : "(null)") << "/" << r.wb;
}

TEST(CharFields, StoreAndLoad)
{
    // Exactly the field width with no room for a terminator, which is why its content is checked
    // by length.
    char field[5];
    stchar("abc", field, 5);
    EXPECT_EQ(bytes(field, 5), "abc  ");
    char out[8];
    ldchar(field, 5, out);
    EXPECT_STREQ(out, "abc");
    stchar(nullptr, field, 5);
    EXPECT_EQ(bytes(field, 5), "     ");
    ldchar(field, 5, out);
    EXPECT_STREQ(out, "");
    // Eight characters into a width of 5 keep the first five, with no terminator written.
    stchar("abcdefgh", field, 5);
    EXPECT_EQ(bytes(field, 5), "abcde");

    // The first byte is the length, here 5, and the text follows it.
    const char vtext[] = "\x05hello";
    struct row {
        const char *text;
        int32_t n;
        const char *want;
    };
    // The shorter of the length byte and n decides: 5 and 3 give \"hel\", 5 and 10 give \"hello\".
    // A length byte of 0 gives an empty string although \"zz\" follows.
    const row rows[] = {{vtext, 3, "hel"}, {vtext, 10, "hello"}, {"\x00zz", 5, ""}, {vtext, 0, ""}, {nullptr, 4, ""}};
    for (const auto &r : rows) {
        char buf[16];
        // Without this filler a missing terminator could go unnoticed.
        std::memset(buf, '#', sizeof buf);
        vchar_to_str(r.text, r.n, buf);
        EXPECT_STREQ(buf, r.want) << r.n;
    }
}

TEST(Strings, NullTolerantCopiesAndLengths)
{
    char buf[16] = "junk";
    // A null source empties the destination in stcopy, whereas stcat with a null source leaves it
    // as it was.
    stcopy(nullptr, buf);
    EXPECT_STREQ(buf, "");
    stcopy("ab", buf);
    stcat("cd", buf);
    EXPECT_STREQ(buf, "abcd");
    stcat(nullptr, buf);
    stcat("x", nullptr);
    stcopy("x", nullptr);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(stleng(buf), 4);
    EXPECT_EQ(stleng(nullptr), 0);

    EXPECT_EQ(stchr(buf, 'c'), buf + 2);
    EXPECT_EQ(stchr(buf, 'z'), nullptr);
    // Unlike strchr, a search for the terminator finds nothing.
    EXPECT_EQ(stchr(buf, '\0'), nullptr);
    EXPECT_EQ(stchr(nullptr, 'a'), nullptr);
}

TEST(Strings, Comparisons)
{
    struct row {
        const char *a, *b;
        int32_t exact, folded;
    };
    // A null differs even from an empty string and gives -1 on either side. The \"a\" / \"B\" row
    // separates the two functions: 97 is above 66 exactly, but once case is folded a comes before
    // b. \"\\xe9\" sorts above \"a\" only when bytes are unsigned.
    const row rows[] = {
        {nullptr, nullptr, 0, 0}, {nullptr, "", -1, -1}, {"", nullptr, -1, -1}, {"abc", "abc", 0, 0},
        {"a", "b", -1, -1},       {"b", "a", 1, 1},      {"ab", "abc", -1, -1}, {"\xe9", "a", 1, 1},
        {"ABC", "abc", -1, 0},    {"a", "B", 1, -1},     {"Zebra", "zebra", -1, 0},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(stcmpr(r.a, r.b), r.exact) << (r.a ? r.a : "(null)") << " / " << (r.b ? r.b : "(null)");
        EXPECT_EQ(sticmpr(r.a, r.b), r.folded) << (r.a ? r.a : "(null)") << " / " << (r.b ? r.b : "(null)");
    }

    struct text_row {
        const char *a, *b;
        int32_t n, want;
    };
    // The text ends at the first blank, so \"abc def\" equals \"abc\" and an empty string equals a
    // blank one. The limit n still applies: \"abx\" and \"aby\" are equal over 2 characters and
    // differ over 3.
    const text_row texts[] = {
        {"abc def", "abc", 10, 0}, {"abc", "abc  ", 10, 0}, {"abc", "abcd", 10, -1}, {"abx", "aby", 2, 0},
        {"abx", "aby", 3, -1},     {"", " ", 4, 0},         {nullptr, nullptr, 3, 0}, {nullptr, "a", 3, -1},
        {"a", nullptr, 3, -1},
    };
    for (const auto &r : texts)
        EXPECT_EQ(cmprstr(r.a, r.b, r.n), r.want) << (r.a ? r.a : "(null)") << " / " << (r.b ? r.b : "(null)");
}

TEST(Strings, ClipTrailingBlanks)
{
    struct row {
        const char *in;
        int32_t len;
        const char *want;
    };
    // A length of -1 takes the whole string. With 4, only \"ab  \" of \"ab  cd  \" is looked at,
    // and the cut after \"ab\" drops \"cd\" as well. A blank between other characters stays.
    const row rows[] = {
        {"ab  ", -1, "ab"}, {"    ", -1, ""}, {"ab  cd  ", 4, "ab"}, {"abcd", 4, "abcd"}, {"a b", -1, "a b"},
    };
    for (const auto &r : rows) {
        char buf[16];
        std::strcpy(buf, r.in);
        stclip(buf, r.len);
        EXPECT_STREQ(buf, r.want) << r.in << " / " << r.len;
    }
    stclip(nullptr, 3);
}

TEST(Numbers, BigEndianIntegers)
{
    char buf[4];
    int32_t swapped = stlong(258, buf);
    EXPECT_EQ(bytes(buf, 4), bytes("\x00\x00\x01\x02", 4));
    // The result is the stored byte pattern as this machine reads it: 258 is 0x00000102, and its
    // bytes 00 00 01 02 read in little-endian order give 0x02010000.
    EXPECT_EQ(swapped, 0x02010000);
    for (int32_t v : {0, 1, -1, 258, INT32_MIN, INT32_MAX, -123456789}) {
        stlong(v, buf);
        EXPECT_EQ(ldlong(buf), v);
    }
    stlong(-2, buf);
    EXPECT_EQ(bytes(buf, 4), bytes("\xff\xff\xff\xfe", 4));
    // stshort does not swap, unlike stlong: the low byte 02 comes first.
    stshort(0x0102, buf);
    EXPECT_EQ(bytes(buf, 2), bytes("\x02\x01", 2)) << "this machine's order";
}

TEST(Numbers, FloatsInBothOrders)
{
    // 1.5f is 0x3FC00000 and 1.5 is 0x3FF8000000000000; this machine is little-endian.
    const std::string f_native("\x00\x00\xc0\x3f", 4), f_peer("\x3f\xc0\x00\x00", 4);
    const std::string d_native("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8), d_peer("\x3f\xf8\x00\x00\x00\x00\x00\x00", 8);
    struct row {
        int32_t peer;
        bool reversed;
    };
    // Only a peer value of exactly 1 reverses the bytes; 2 and -1 behave like 0.
    for (const row r : {row{0, false}, row{1, true}, row{2, false}, row{-1, false}}) {
        char buf[8];
        stfloat_peer(1.5f, buf, r.peer);
        EXPECT_EQ(bytes(buf, 4), r.reversed ? f_peer : f_native) << r.peer;
        EXPECT_EQ(ldfloat_peer(buf, r.peer), 1.5f);
        stdouble_peer(1.5, buf, r.peer);
        EXPECT_EQ(bytes(buf, 8), r.reversed ? d_peer : d_native) << r.peer;
        EXPECT_EQ(lddouble_peer(buf, r.peer), 1.5);
        // Loads fixed bytes rather than a stored value, so the load is checked apart from the
        // store. When the order is not reversed, the expected value is what the native load makes
        // of the same bytes.
        EXPECT_EQ(lddouble_peer(d_peer.data(), r.peer), r.reversed ? 1.5 : lddouble(d_peer.data()));
    }
    char buf[8];
    stfloat(-2.25f, buf);
    EXPECT_EQ(ldfloat(buf), -2.25f);
    stdouble(1e300, buf);
    EXPECT_EQ(lddouble(buf), 1e300);
}

TEST(Numbers, NullPatterns)
{
    // The NULL pattern is all ones, so it looks the same in both byte orders.
    const std::string ff4(4, '\xff'), ff8(8, '\xff');
    for (int32_t peer : {0, 1}) {
        char buf[8];
        // Neither 0 nor 1, so the checks below pass only if the load writes the indicator.
        int16_t ind = -7;
        stfltnull_peer(3.0f, buf, 1, peer);
        EXPECT_EQ(bytes(buf, 4), ff4);
        float f = ldfltnull_peer(buf, &ind, peer);
        EXPECT_EQ(ind, 1);
        uint32_t bits;
        // The bits are compared as an integer because this pattern is a NaN, which is not equal
        // even to itself.
        std::memcpy(&bits, &f, 4);
        EXPECT_EQ(bits, 0xffffffffu) << "the NULL float has every bit set";

        stdblnull_peer(3.0, buf, 1, peer);
        EXPECT_EQ(bytes(buf, 8), ff8);
        lddblnull_peer(buf, &ind, peer);
        EXPECT_EQ(ind, 1);

        stfltnull_peer(3.0f, buf, 0, peer);
        EXPECT_EQ(ldfltnull_peer(buf, &ind, peer), 3.0f);
        EXPECT_EQ(ind, 0);
        stdblnull_peer(-0.5, buf, 0, peer);
        EXPECT_EQ(lddblnull_peer(buf, &ind, peer), -0.5);
        EXPECT_EQ(ind, 0);
    }
    // The exported native forms.
    char buf[8];
    int16_t ind = -7;
    stfltnull(0.0f, buf, 1);
    EXPECT_EQ(bytes(buf, 4), ff4);
    ldfltnull(buf, &ind);
    EXPECT_EQ(ind, 1);
    // The temporary string lives until the end of the full expression, so its bytes stay valid for
    // the whole call. Eight zero bytes are the number 0.0 and not NULL.
    EXPECT_EQ(lddblnull(std::string(8, '\0').data(), &ind), 0.0);
    EXPECT_EQ(ind, 0);
    ldfltnull("\xff\xff\xff\xfe", &ind);
    EXPECT_EQ(ind, 0) << "three 0xFF bytes and one other is not NULL";
    stdblnull(2.5, buf, 0);
    EXPECT_EQ(lddblnull(buf, &ind), 2.5);
    EXPECT_EQ(ind, 0);
    stdblnull(2.5, buf, 1);
    EXPECT_EQ(bytes(buf, 8), ff8);
}

class StringLists : public rt_test::Runtime {};

TEST_F(StringLists, GrowFindAndFree)
{
    strlist *list = strlist_new();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity, 16);
    // An add returns the index of the new string, so the results run from 0 to 39.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(strlist_add(list, ("s" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(list->count, 40);
    // The array grows by 16 at a time: 16, 32, 48. Doubling would have given 64.
    EXPECT_EQ(list->capacity, 48);
    EXPECT_EQ(strlist_index(list, "s17"), 17);
    EXPECT_EQ(strlist_index(list, "s40"), -1);
    EXPECT_EQ(strlist_index(list, nullptr), -1);
    EXPECT_EQ(strlist_index(nullptr, "s1"), -1);
    EXPECT_EQ(strlist_add(list, nullptr), -1);
    EXPECT_EQ(strlist_add(nullptr, "x"), -1);
    strlist_free(list);
    strlist_free(nullptr);
}

TEST_F(StringLists, FailedGrowthEmptiesTheList)
{
    strlist *list = strlist_new();
    ASSERT_NE(list, nullptr);
    // Fills the 16 places exactly, so the next add has to grow the array before it copies the
    // string.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(strlist_add(list, "x"), i);
    // The two allocations of an add are picked rather than swept: which one fails decides
    // what is left (a failed growth empties the list, a failed copy leaves it as it was).
    rt_test::arm_alloc_failure(1);   // the growth of the full array
    EXPECT_EQ(strlist_add(list, "y"), -1);
    EXPECT_EQ(list->count, 0);
    // The emptied list can still be used, and numbering starts again at 0.
    EXPECT_EQ(strlist_add(list, "z"), 0);
    EXPECT_EQ(strlist_index(list, "z"), 0);
    rt_test::arm_alloc_failure(1);   // the copy of the string
    EXPECT_EQ(strlist_add(list, "w"), -1);
    EXPECT_EQ(list->count, 1) << "a failed copy leaves the list as it was";
    strlist_free(list);

    // The list record, then its array: either failing gives no list and leaves nothing.
    const long live = rt_test::live.load();
    // The live count must return to its earlier value after each failure, which shows that a
    // record made before its array failed is given back.
    const int runs = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        strlist *made = strlist_new();
        shot.disarm();
        if (shot.fired()) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(rt_test::live.load(), live);
        } else {
            EXPECT_NE(made, nullptr);
            strlist_free(made);
        }
    });
    // One run for each of the two allocations in strlist_new; another allocation there would
    // change this number.
    EXPECT_EQ(runs, 2);
}

} // namespace
