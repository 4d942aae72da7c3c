// The string library of multibyte and wide strings: the explicit-length rules, positions,
// trailing blanks, display widths, copy, concatenation and searches.
#include <cstring>
#include <functional>

#include "text_test_util.h"
#include "zq_text.h"

namespace {

using text_test::hex;
using text_test::u;

// Adds one cast helper to the base fixture, which loads the contexts anew and zeroes their error
// words for each test. Inside a test the error word lives on between calls, so a check that
// expects the same code as the one before it clears the word first; otherwise the old value would
// satisfy it.
class TextStrings : public text_test::TextLocales {
protected:
    // The copy stops at the first zero byte, so this suits terminated one-byte results. Results of
    // the counted forms carry no terminator and are compared through hex instead.
    static std::string str(const unsigned char *p) { return reinterpret_cast<const char *>(p); }
};

// Runs a table of bad calls. Each must return its failure result, set the expected code and leave
// both target buffers as they were.
TEST_F(TextStrings, ExplicitLengthMisuseFailsBeforeTouchingAnything)
{
    // The lambdas capture these buffers by reference, so a call sees what the loop below has just
    // filled in, not the contents at the time the table is built.
    unsigned char mb[8];
    zq_wchar w[4];
    const zq_wchar src[] = {0x41, 0};
    zq_locale *c = utf8;
    // A length of -1 means zero-terminated, and both lengths of a call must be of the same kind: 0
    // with -1 gives ZQ_ELENGTHS because 0 is an explicit length. A value below -1 gives
    // ZQ_EBADARG, even beside a usable one as in -7 and 2. The lambda reduces integer and pointer
    // results to one bool, so that a single table serves both.
    struct row {
        const char *why;
        std::function<bool()> fails; // true when the result is the failure result
        int32_t error;
    } rows[] = {
        {"wcscat lengths 3 and -1", [&] { return _vlm_zq_wcscat(c, w, 3, src, -1) == -1; },
         ZQ_ELENGTHS},
        {"wcscat lengths -1 and 3", [&] { return _vlm_zq_wcscat(c, w, -1, src, 3) == -1; },
         ZQ_ELENGTHS},
        {"wcscat lengths -2 and -2", [&] { return _vlm_zq_wcscat(c, w, -2, src, -2) == -1; },
         ZQ_EBADARG},
        {"wcscat null source", [&] { return _vlm_zq_wcscat(c, w, -1, nullptr, -1) == -1; },
         ZQ_ENULL},
        {"wcsncat lengths 0 and -1", [&] { return _vlm_zq_wcsncat(c, w, 0, src, -1, 1) == -1; },
         ZQ_ELENGTHS},
        {"wcscpy count -2", [&] { return _vlm_zq_wcscpy(c, w, src, -2) == -1; }, ZQ_EBADARG},
        {"wcscpy null target", [&] { return _vlm_zq_wcscpy(c, nullptr, src, -1) == -1; },
         ZQ_ENULL},
        {"wcsncpy count -3", [&] { return _vlm_zq_wcsncpy(c, w, src, -3, 2) == -1; },
         ZQ_EBADARG},
        {"wcschr count -2", [&] { return _vlm_zq_wcschr(c, src, -2, 0x41) == nullptr; },
         ZQ_EBADARG},
        {"wcsspn lengths -1 and 1", [&] { return _vlm_zq_wcsspn(c, src, -1, src, 1) == -1; },
         ZQ_ELENGTHS},
        {"wcswcs null sub", [&] { return _vlm_zq_wcswcs(c, src, -1, nullptr, -1) == nullptr; },
         ZQ_ENULL},
        {"wcsntslen count -2", [&] { return _vlm_zq_wcsntslen(c, src, -2) == -1; }, ZQ_EBADARG},
        {"mbscpy length -2", [&] { return _vlm_zq_mbscpy(c, mb, u("ab"), -2) == -1; },
         ZQ_EBADARG},
        {"mbscpy null source", [&] { return _vlm_zq_mbscpy(c, mb, nullptr, 2) == -1; },
         ZQ_ENULL},
        {"mbsncpy length -5", [&] { return _vlm_zq_mbsncpy(c, mb, u("ab"), -5, 1) == -1; },
         ZQ_EBADARG},
        {"mbscat lengths 5 and -1", [&] { return _vlm_zq_mbscat(c, mb, 5, u("ab"), -1) == -1; },
         ZQ_ELENGTHS},
        {"mbscat lengths -7 and 2", [&] { return _vlm_zq_mbscat(c, mb, -7, u("ab"), 2) == -1; },
         ZQ_EBADARG},
        {"mbsncat lengths -1 and 2",
         [&] { return _vlm_zq_mbsncat(c, mb, -1, u("ab"), 2, 1) == -1; }, ZQ_ELENGTHS},
        {"mbschr lengths -1 and 1",
         [&] { return _vlm_zq_mbschr(c, u("ab"), -1, u("a"), 1) == nullptr; }, ZQ_ELENGTHS},
        {"mbsrchr null string",
         [&] { return _vlm_zq_mbsrchr(c, nullptr, 2, u("a"), 1) == nullptr; }, ZQ_ENULL},
        {"mbsspn lengths 2 and -1",
         [&] { return _vlm_zq_mbsspn(c, u("ab"), 2, u("a"), -1) == -1; }, ZQ_ELENGTHS},
        {"mbspbrk lengths -3 and -3",
         [&] { return _vlm_zq_mbspbrk(c, u("ab"), -3, u("a"), -3) == nullptr; }, ZQ_EBADARG},
        {"mbsmbs lengths -1 and 0",
         [&] { return _vlm_zq_mbsmbs(c, u("ab"), -1, u("a"), 0) == nullptr; }, ZQ_ELENGTHS},
        {"mbsntslen length -2", [&] { return _vlm_zq_mbsntslen(c, u("ab"), -2) == -1; },
         ZQ_EBADARG},
        {"mbsntsbytes null string", [&] { return _vlm_zq_mbsntsbytes(c, nullptr, 2) == -1; },
         ZQ_ENULL},
        {"mbfslen length -9", [&] { return _vlm_zq_im_mbfslen(c, u("ab"), -9) == -1; },
         ZQ_EBADARG},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // Refilled for each row, so that a stray write is reported under the row that made it.
        memset(mb, 0xEE, sizeof mb);
        // After this fill the wide target holds no 0. A call with target length -1 therefore has
        // to check its arguments before it looks for the target's end, or it would run off the
        // array.
        for (zq_wchar &v : w)
            v = 7;
        // Neighbouring rows often expect the same code, so a value left by the previous row could
        // hide a call that sets nothing.
        err(c) = 0;
        EXPECT_TRUE(r.fails());
        EXPECT_EQ(err(c), r.error);
        EXPECT_EQ(hex(mb, sizeof mb), "EE EE EE EE EE EE EE EE");
        EXPECT_EQ(w[0], 7u);
    }
}

// The _vlm_ forms return a count of characters and the plain forms return the target. The filler 9
// shows which elements a call has left alone.
TEST_F(TextStrings, WideCopyAndConcatenation)
{
    const zq_wchar ab[] = {0x61, 0x62, 0};
    zq_wchar dst[8];
    auto fill = [&] {
        for (zq_wchar &v : dst)
            v = 9;
    };
    fill();
    // The copy accepts a null context.
    EXPECT_EQ(_vlm_zq_wcscpy(nullptr, dst, ab, 2), 2);
    EXPECT_EQ(dst[2], 9u); // a counted copy writes no 0
    // With -1 the terminator is copied as well, so dst[2] turns from 9 to 0, but the returned 2
    // does not count it.
    EXPECT_EQ(_vlm_zq_wcscpy(nullptr, dst, ab, -1), 2);
    EXPECT_EQ(dst[2], 0u);
    fill();
    // The source ends after 2 of the 5 characters, so elements 2 to 4 are filled with 0 and dst[5]
    // keeps its 9. The result is the 2 characters copied, not the 5 elements written.
    EXPECT_EQ(_vlm_zq_wcsncpy(nullptr, dst, ab, -1, 5), 2);
    EXPECT_EQ(dst[1], 0x62u);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(dst[i], 0u);
    EXPECT_EQ(dst[5], 9u);
    fill();
    // The smaller of source length 2 and count 1 wins, and no 0 follows the single character.
    EXPECT_EQ(_vlm_zq_wcsncpy(utf8, dst, ab, 2, 1), 1);
    EXPECT_EQ(dst[1], 9u);
    EXPECT_EQ(zq_wcsncpy(dst, ab, 1), dst);

    zq_wchar cat[8] = {0x78, 0};
    EXPECT_EQ(_vlm_zq_wcscat(utf8, cat, -1, ab, -1), 3);
    EXPECT_EQ(cat[2], 0x62u);
    EXPECT_EQ(cat[3], 0u);
    // Appending the same two letters again gives x a b a b. The counted call further down relies
    // on these contents.
    EXPECT_EQ(zq_wcscat(cat, ab), cat);
    EXPECT_EQ(zq_wcslen(cat), 5);
    // Target length 2 puts the new character at index 2, over the old 0x62. Index 3 still holds
    // the 0x61 of the previous append; a terminator would have replaced it with 0.
    EXPECT_EQ(_vlm_zq_wcsncat(utf8, cat, 2, ab, 2, 1), 3);
    EXPECT_EQ(cat[2], 0x61u);
    EXPECT_EQ(cat[3], 0x61u); // nothing terminated in the counted form
    // A count of 0 appends nothing and returns the present length, 5.
    EXPECT_EQ(_vlm_zq_wcsncat(utf8, cat, -1, ab, -1, 0), 5);
    EXPECT_EQ(zq_wcsncat(cat, ab, 1), cat);
    EXPECT_EQ(zq_wcslen(cat), 6);
    EXPECT_EQ(zq_wcscpy(nullptr, ab), nullptr);
}

TEST_F(TextStrings, WideSearches)
{
    const zq_wchar s[] = {0x61, 0x62, 0x61, 0x63, 0};
    const zq_wchar set[] = {0x62, 0x61, 0};
    const zq_wchar sub[] = {0x61, 0x63, 0};
    const zq_wchar empty[] = {0};
    const zq_wchar missing[] = {0x63, 0x61, 0};
    EXPECT_EQ(zq_wcschr(utf8, s, 0x61), s);
    EXPECT_EQ(zq_wcsrchr(utf8, s, 0x61), s + 2);
    // In the terminated form the 0 character can be searched for, and both directions find the
    // terminator itself at index 4. The multibyte searches differ here: they report the NUL
    // character as not found.
    EXPECT_EQ(_vlm_zq_wcschr(utf8, s, -1, 0), s + 4);
    EXPECT_EQ(_vlm_zq_wcsrchr(utf8, s, -1, 0), s + 4);
    // The set is b and a in either order: a, b, a belong to it and c ends the span at 3.
    EXPECT_EQ(zq_wcsspn(utf8, s, set), 3);
    EXPECT_EQ(zq_wcscspn(utf8, s, sub), 0);
    // Starts at b with a set cut to its first member, a. The b is passed and the next a stops the
    // count at 1.
    EXPECT_EQ(_vlm_zq_wcscspn(utf8, s + 1, 3, sub, 1), 1);
    EXPECT_EQ(zq_wcspbrk(utf8, s, sub), s);
    EXPECT_EQ(zq_wcswcs(utf8, s, sub), s + 2);
    // An empty sub matches at the start of the string.
    EXPECT_EQ(zq_wcswcs(utf8, s, empty), s);
    EXPECT_EQ(_vlm_zq_wcswcs(utf8, s, 3, sub, 2), nullptr); // the sub must lie within 3
    // Nothing found: null with the error word cleared.
    struct miss {
        const char *why;
        std::function<zq_wchar *()> call;
    } misses[] = {
        {"wcschr", [&] { return zq_wcschr(utf8, s, 0x7A); }},
        {"counted wcschr", [&] { return _vlm_zq_wcschr(utf8, s, 2, 0x63); }},
        {"wcsrchr", [&] { return zq_wcsrchr(utf8, s, 0x7A); }},
        {"wcspbrk", [&] { return zq_wcspbrk(utf8, s, empty); }},
        {"wcswcs", [&] { return zq_wcswcs(utf8, s, missing); }},
    };
    for (const miss &m : misses) {
        SCOPED_TRACE(m.why);
        // Null alone does not tell a miss from a failure, so callers depend on the error word. The
        // planted 99 proves that the call itself stored the 0.
        err(utf8) = 99;
        EXPECT_EQ(m.call(), nullptr);
        EXPECT_EQ(err(utf8), 0);
    }
}

// Checks that the character count, the byte count and the truncating functions agree on where the
// text ends once its trailing blanks are left out.
TEST_F(TextStrings, TrailingBlanks)
{
    struct row {
        const char *why;
        zq_locale *ctx;
        const char *text;
        // Characters and bytes differ once the text is multibyte: in the ideographic row C3 A9
        // remains, which is 1 character of 2 bytes, after a one-byte and a three-byte blank are
        // dropped.
        int32_t chars;
        int32_t bytes;
    } rows[] = {
        {"two letters, two blanks", latin1, "ab  ", 2, 2},
        {"blank between letters", latin1, "a b", 3, 3},
        {"only blanks", latin1, "  ", 0, 0},
        {"a tab is a control", latin1, "a\t", 2, 2},
        {"ideographic space", utf8, "\xC3\xA9\xE3\x80\x80 ", 1, 2},
        {"empty", utf8, "", 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(zq_mbsntslen(r.ctx, u(r.text)), r.chars);
        EXPECT_EQ(zq_mbsntsbytes(r.ctx, u(r.text)), r.bytes);
        // strlen leaves the terminator out, so the explicit form sees the same text and must give
        // the same answers.
        auto n = static_cast<int32_t>(strlen(r.text));
        EXPECT_EQ(_vlm_zq_mbsntslen(r.ctx, u(r.text), n), r.chars);
        EXPECT_EQ(_vlm_zq_mbsntsbytes(r.ctx, u(r.text), n), r.bytes);
    }
    // Inside an explicit length the NUL character is not a blank.
    EXPECT_EQ(_vlm_zq_mbsntslen(latin1, u("a\0 "), 3), 2);
    // Bytes that can't form a character give ZQ_EILSEQ, whereas a character cut off by the
    // explicit length gives ZQ_EINVAL, as in the next call, where length 2 ends after C3.
    EXPECT_EQ(zq_mbsntslen(utf8, u("a\xC0\xAF")), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    EXPECT_EQ(_vlm_zq_mbsntsbytes(utf8, u("a\xC3\xA9"), 2), -1);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);

    // Wide values in this context are the UTF-8 bytes put together as one number, so E3 80 80
    // becomes 0xE38080.
    const zq_wchar ws[] = {0x61, 0xE38080, 0x20, 0};
    const zq_wchar wt[] = {0x61, 0x20, 0x09, 0};
    EXPECT_EQ(zq_wcsntslen(utf8, ws), 1);
    EXPECT_EQ(zq_wcsntslen(utf8, wt), 3); // the tab is a control character
    // Length 2 leaves the tab out of view, so the blank before it becomes trailing and the result
    // drops from 3 to 1.
    EXPECT_EQ(_vlm_zq_wcsntslen(utf8, wt, 2), 1);
    zq_wchar cut[] = {0x61, 0x20, 0x09, 0xE38080, 0};
    // Truncation goes further than wcsntslen: the tab is removed together with the blanks around
    // it, and the text ends after its first letter.
    EXPECT_EQ(zq_wcsntstrunc(utf8, cut), cut);
    EXPECT_EQ(cut[1], 0u);
    EXPECT_EQ(zq_wcsntstrunc(utf8, nullptr), nullptr);
    EXPECT_EQ(err(utf8), ZQ_ENULL);

    unsigned char s[] = "ab \xE3\x80\x80 ";
    // The result points to where the new terminator was written, two bytes in.
    EXPECT_EQ(zq_mbsntstrunc(utf8, s), s + 2);
    EXPECT_EQ(str(s), "ab");
    // Null here means that there was nothing to cut; the text stays as it is.
    EXPECT_EQ(zq_mbsntstrunc(utf8, s), nullptr);
    EXPECT_EQ(str(s), "ab");
}

TEST_F(TextStrings, DisplayWidths)
{
    EXPECT_EQ(zq_wcwidth(utf8, 0), 0);
    EXPECT_EQ(zq_wcwidth(utf8, 0x61), 1);
    EXPECT_EQ(zq_wcwidth(utf8, 0xE4B880), 2); // a CJK ideograph is full width
    EXPECT_EQ(zq_wcwidth(utf8, 0x0A), -1);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
    EXPECT_EQ(zq_wcwidth(latin1, 0x141), -1);
    EXPECT_EQ(err(latin1), ZQ_EINVAL);
    // A one-byte control character has width 1 here, while the two-byte control C2 85 below is
    // refused.
    EXPECT_EQ(zq_mbwidth(latin1, u("\x01")), 1);
    EXPECT_EQ(zq_mbwidth(utf8, u("")), 0);
    EXPECT_EQ(zq_mbwidth(utf8, u("\xE4\xB8\x80")), 2);
    err(utf8) = 0;
    EXPECT_EQ(zq_mbwidth(utf8, u("\xC2\x85")), -1); // a two-byte control character
    EXPECT_EQ(err(utf8), ZQ_EINVAL);

    const zq_wchar w[] = {0x61, 0xE4B880, 0x62, 0};
    // Widths add up as 1 + 2 + 1 = 4. The count of 10 is an upper limit, and the terminator ends
    // the sum earlier.
    EXPECT_EQ(zq_wcswidth(utf8, w, 10), 4);
    EXPECT_EQ(zq_wcswidth(utf8, w, 2), 3);
    EXPECT_EQ(zq_wcswidth(utf8, w, 0), 0);
    EXPECT_EQ(zq_wcswidth(utf8, w, -1), -1);
    EXPECT_EQ(err(utf8), ZQ_ECOUNT);
    // The end position is exclusive: w + 2 stops before the b, leaving 1 + 2 = 3.
    EXPECT_EQ(zq_wcspwidth(utf8, w, w + 2), 3);
    EXPECT_EQ(zq_wcspwidth(utf8, w + 2, w), -1);
    EXPECT_EQ(err(utf8), ZQ_EPOS);

    // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
    const unsigned char *s = u("a\xE4\xB8\x80"
                               "b");
    EXPECT_EQ(zq_mbswidth(utf8, s, 10), 4);
    EXPECT_EQ(zq_mbswidth(utf8, s, 1), 1);
    EXPECT_EQ(zq_mbswidth(utf8, u("a\xFF"), 5), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(utf8) = 99;
    EXPECT_EQ(zq_mbspwidth(utf8, s, s + 4), 3);
    EXPECT_EQ(err(utf8), 0); // cleared first
    EXPECT_EQ(zq_mbspwidth(utf8, u("a\xC2\x85"), u("a\xC2\x85") + 3), -1);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
}

TEST_F(TextStrings, Positions)
{
    // Characters start at offsets 0, 1 and 4, and the terminator is at 6. The expected pointers
    // below follow from this.
    const unsigned char *s = u("a\xE4\xB8\x80\xC3\xA9");
    EXPECT_EQ(zq_full_mbsnext(utf8, s + 1), s + 4);
    EXPECT_EQ(zq_full_mbsnext(utf8, s + 6), s + 7); // the terminator steps like a character
    // Two bytes are too few for the three-byte character, which counts as incomplete rather than
    // invalid.
    EXPECT_EQ(_vlm_zq_full_mbsnext(utf8, s + 1, 2), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
    EXPECT_EQ(zq_full_mbsnext(utf8, u("\xFF")), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);

    EXPECT_EQ(zq_full_mbsprev(utf8, s, s + 4), s + 1);
    EXPECT_EQ(zq_full_mbsprev(utf8, s, s + 3), s + 1); // inside a character
    EXPECT_EQ(zq_full_mbsprev(utf8, s, s + 1), s);
    // No character lies before the start of the string, so this is a position error.
    EXPECT_EQ(zq_full_mbsprev(utf8, s, s), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EPOS);

    EXPECT_EQ(zq_full_getmbsi(utf8, s, 0), s);
    EXPECT_EQ(zq_full_getmbsi(utf8, s, 2), s + 4);
    EXPECT_EQ(zq_full_getmbsi(utf8, s, 3), s + 6);   // the terminator
    EXPECT_EQ(zq_full_getmbsi(utf8, s, 4), nullptr); // nothing is read past it
    EXPECT_EQ(err(utf8), ZQ_ECOUNT);
    err(utf8) = 0;
    EXPECT_EQ(zq_full_getmbsi(utf8, s, -1), nullptr);
    EXPECT_EQ(err(utf8), ZQ_ECOUNT);

    int32_t len = 0;
    // The result is the distance from the start of the character that holds the position, and len
    // receives that character's size: offset 2 is the second byte of E4 B8 80, hence 1 and 3.
    EXPECT_EQ(zq_full_charoffset(utf8, s, s + 2, &len), 1);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(zq_full_charoffset(utf8, s, s + 3, &len), 2);
    EXPECT_EQ(zq_full_charoffset(utf8, s, s + 4, &len), 0);
    EXPECT_EQ(len, 2);
    // A position before the string fails, and len is set to 0 instead of keeping its last value.
    EXPECT_EQ(zq_full_charoffset(utf8, s + 1, s, &len), -1);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
    EXPECT_EQ(zq_full_charoffset(utf8, s, s + 8, &len), -1);
    EXPECT_EQ(err(utf8), ZQ_ECOUNT);

    unsigned char t[16] = "abc";
    // The new character may differ in size from the old one. Here one byte becomes three, so the
    // tail moves up by two and the buffer must have room for it; the next call moves it back down.
    EXPECT_EQ(zq_full_putmbsi(utf8, t, 1, u("\xE4\xB8\x80")), t + 1);
    EXPECT_EQ(str(t), "a\xE4\xB8\x80"
                      "c");
    EXPECT_EQ(zq_full_putmbsi(utf8, t, 1, u("x")), t + 1);
    EXPECT_EQ(str(t), "axc");
    EXPECT_EQ(zq_full_putmbsi(utf8, t, 3, u("y")), nullptr); // the terminator stays
    EXPECT_EQ(err(utf8), ZQ_ECOUNT);
    EXPECT_EQ(zq_full_putmbsi(utf8, t, 0, u("\xFF")), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    EXPECT_EQ(str(t), "axc");
}

TEST_F(TextStrings, MultibyteCopyAndConcatenation)
{
    unsigned char d[16];
    auto fill = [&] { memset(d, 0xEE, sizeof d); };
    fill();
    EXPECT_EQ(zq_full_mbscpy(utf8, d, u("a\xC3\xA9")), d);
    EXPECT_EQ(hex(d, 5), "61 C3 A9 00 EE");
    // With -1 the returned byte count includes the terminator, 2 + 1 = 3, unlike the wide copy
    // above.
    EXPECT_EQ(_vlm_zq_mbscpy(utf8, d, u("xy"), -1), 3);
    fill();
    EXPECT_EQ(_vlm_zq_mbscpy(utf8, d, u("a\xC3\xA9"), 3), 3);
    EXPECT_EQ(hex(d, 4), "61 C3 A9 EE");
    EXPECT_EQ(_vlm_zq_mbscpy(utf8, d, u("a\xC3\xA9"), 2), -1); // copied, then found cut
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
    EXPECT_EQ(zq_full_mbscpy(utf8, d, u("\xFF")), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);

    fill();
    // The limit counts characters, not bytes: 2 characters take 3 bytes, and a terminator follows.
    EXPECT_EQ(zq_mbsncpy(utf8, d,
                         u("a\xC3\xA9"
                           "b"),
                         2),
              d);
    EXPECT_EQ(hex(d, 5), "61 C3 A9 00 EE");
    // Unlike mbscpy with -1, the result leaves out the terminator: 1 + 2 + 1 = 4 bytes.
    EXPECT_EQ(_vlm_zq_mbsncpy(utf8, d,
                              u("a\xC3\xA9"
                                "b"),
                              -1, 9),
              4);
    fill();
    EXPECT_EQ(_vlm_zq_mbsncpy(utf8, d,
                              u("a\xC3\xA9"
                                "b"),
                              4, 2),
              3);
    EXPECT_EQ(hex(d, 4), "61 C3 A9 EE");
    EXPECT_EQ(zq_mbsncpy(utf8, d, u("ab"), -1), nullptr);
    EXPECT_EQ(err(utf8), ZQ_ECOUNT);

    memcpy(d, "ab", 3);
    EXPECT_EQ(zq_full_mbscat(utf8, d, u("\xC3\xA9")), d);
    EXPECT_EQ(str(d), "ab\xC3\xA9");
    // Five bytes of text plus the terminator make 6.
    EXPECT_EQ(_vlm_zq_mbscat(utf8, d, -1, u("c"), -1), 6);
    EXPECT_EQ(str(d), "ab\xC3\xA9"
                      "c");
    // An explicit target length of 2 sets the place to write, whatever the buffer holds beyond it;
    // the result is 2 + 3 bytes.
    EXPECT_EQ(_vlm_zq_mbscat(utf8, d, 2, u("\xE4\xB8\x80"), 3), 5);
    EXPECT_EQ(hex(d, 5), "61 62 E4 B8 80");
    EXPECT_EQ(_vlm_zq_mbscat(utf8, d, 2, u("\xE4\xB8\x80"), 2), -1);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);

    memcpy(d, "ab", 3);
    EXPECT_EQ(zq_mbsncat(utf8, d,
                         u("\xC3\xA9"
                           "cd"),
                         2),
              d);
    EXPECT_EQ(str(d), "ab\xC3\xA9"
                      "c");
    // Also 6, but here that is the text alone, without its terminator.
    EXPECT_EQ(_vlm_zq_mbsncat(utf8, d, -1, u("xyz"), -1, 1), 6);
    EXPECT_EQ(str(d), "ab\xC3\xA9"
                      "cx");
    EXPECT_EQ(_vlm_zq_mbsncat(utf8, d, 1, u("\xC3\xA9\xC3\xA9"), 4, 1), 3);
    EXPECT_EQ(hex(d, 3), "61 C3 A9");

    // In the two-byte code set the terminator is two zero bytes.
    fill();
    // The result is one two-byte character plus a two-byte terminator. The leading 00 of 00 41
    // must not be taken for the end.
    EXPECT_EQ(_vlm_zq_mbscpy(twobyte, d, u("\x00\x41\x00\x00"), -1), 4);
    EXPECT_EQ(zq_mbsncat(twobyte, d, u("\x81\x40\x00\x61\x00\x00"), 1), d);
    EXPECT_EQ(hex(d, 7), "00 41 81 40 00 00 EE");
}

TEST_F(TextStrings, MultibyteSearches)
{
    const unsigned char *s = u("a\xC3\xA9"
                               "b\xC3\xA9");
    EXPECT_EQ(zq_full_mbschr(utf8, s, u("\xC3\xA9")), s + 1);
    EXPECT_EQ(zq_full_mbsrchr(utf8, s, u("\xC3\xA9")), s + 4);
    EXPECT_EQ(_vlm_zq_mbschr(utf8, s, 6, u("b"), 1), s + 3);
    // Only the first 3 bytes are searched, so the last match is at offset 1 and not at 4.
    EXPECT_EQ(_vlm_zq_mbsrchr(utf8, s, 3, u("\xC3\xA9"), 2), s + 1);
    // A sought character cut to one byte is an error, not a miss.
    EXPECT_EQ(_vlm_zq_mbschr(utf8, s, 6, u("\xC3\xA9"), 1), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);

    // Spans are counted in characters: the two leading ones fill 4 bytes but give 2.
    EXPECT_EQ(zq_full_mbsspn(utf8,
                             u("\xC3\xA9\xC3\xA9"
                               "ab"),
                             u("\xC3\xA9"
                               "b")),
              2);
    EXPECT_EQ(zq_full_mbscspn(utf8, s, u("b")), 2);
    EXPECT_EQ(_vlm_zq_mbsspn(utf8, s, 3, u("a\xC3\xA9"), 3), 2);
    EXPECT_EQ(_vlm_zq_mbscspn(utf8, s, 6, u("b\0"), 2), 2);
    EXPECT_EQ(zq_full_mbspbrk(utf8, s, u("b\xC3\xA9")), s + 1);
    EXPECT_EQ(_vlm_zq_mbspbrk(utf8, s, 6, u("b"), 1), s + 3);
    EXPECT_EQ(zq_full_mbsspn(utf8, u("a\xFF"), u("a")), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);

    EXPECT_EQ(zq_full_mbsmbs(utf8, s, u("b\xC3\xA9")), s + 3);
    EXPECT_EQ(zq_full_mbsmbs(utf8, s, u("")), s);
    EXPECT_EQ(_vlm_zq_mbsmbs(utf8, s, 6, u("\xC3\xA9"), 2), s + 1);
    EXPECT_EQ(_vlm_zq_mbsmbs(utf8, s, 2, u("\xC3\xA9"), 2), nullptr); // not within 2 bytes
    err(utf8) = 0;
    EXPECT_EQ(_vlm_zq_mbsmbs(utf8, s, 6, u("\xC3\xA9"), 1), nullptr);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);

    // An empty sub matches at the start of a text that has characters, as checked above, but
    // counts as a miss in an empty string.
    struct miss {
        const char *why;
        std::function<unsigned char *()> call;
    } misses[] = {
        {"the NUL character is never found", [&] { return zq_full_mbschr(utf8, s, u("")); }},
        {"mbschr", [&] { return zq_full_mbschr(utf8, s, u("z")); }},
        {"mbsrchr", [&] { return zq_full_mbsrchr(utf8, s, u("z")); }},
        {"mbspbrk", [&] { return zq_full_mbspbrk(utf8, s, u("xyz")); }},
        {"mbsmbs", [&] { return zq_full_mbsmbs(utf8, s, u("ab")); }},
        {"empty sub in an empty string", [&] { return zq_full_mbsmbs(utf8, u(""), u("")); }},
    };
    for (const miss &m : misses) {
        SCOPED_TRACE(m.why);
        err(utf8) = 99;
        EXPECT_EQ(m.call(), nullptr);
        EXPECT_EQ(err(utf8), 0);
    }
    // Two-byte characters are compared whole, from character starts only.
    const unsigned char two[] = {0x00, 0x41, 0x00, 0x61, 0x00, 0x00};
    // The sought character begins with a zero byte, which must not make it look like an empty
    // string.
    EXPECT_EQ(zq_full_mbschr(twobyte, two, u("\x00\x61")), two + 2);
    EXPECT_EQ(zq_full_mbsmbs(twobyte, two, u("\x00\x61\x00\x00")), two + 2);
}

} // namespace
