// Characters and strings between their multibyte and wide forms in the shipped UTF-8,
// EUC-JP and ISO 8859-1 locales and in a code set of two-byte characters; malformed UTF-8;
// lengths; class names and class tests; case of characters and strings.
#include <cstring>

#include "text_test_util.h"
#include "zq_chars.h"
#include "zq_text.h"

namespace {

using text_test::hex;
using text_test::u;

// Checks conversions against the locales supplied by the base fixture: utf8, eucjp, latin1,
// twobyte and threebyte. The tests read the error a call leaves in a locale through err(), and
// many store 0 there first, so that a code left by an earlier call cannot satisfy the check.
// Expected buffers are compared as hexadecimal text, which also shows the bytes that a call left
// alone.
class TextConvert : public text_test::TextLocales {};

TEST_F(TextConvert, CharactersRoundTripBothWays)
{
    // The wide form is the character's bytes packed with the first byte highest, not its Unicode
    // number: C3 A9 gives 0xC3A9, although e acute is U+00E9.
    struct row {
        const char *why;
        zq_locale *ctx;
        const char *bytes;
        zq_wchar wide;
    } rows[] = {
        {"UTF-8 e acute", utf8, "\xC3\xA9", 0xC3A9},
        {"UTF-8 ASCII", utf8, "A", 0x41},
        {"UTF-8 four bytes", utf8, "\xF0\x9F\x98\x80", 0xF09F9880},
        {"EUC-JP half-width katakana", eucjp, "\x8E\xA1", 0x8EA1},
        {"EUC-JP supplementary kanji set", eucjp, "\x8F\xA2\xAF", 0x8FA2AF},
        {"EUC-JP two bytes", eucjp, "\xA4\xA2", 0xA4A2},
        {"EUC-JP-style 8E A1", threebyte, "\x8E\xA1", 0x8EA1},
        {"EUC-JP-style 8F A1 A1", threebyte, "\x8F\xA1\xA1", 0x8FA1A1},
        {"8859-1 e acute", latin1, "\xE9", 0xE9},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        auto len = static_cast<int32_t>(strlen(r.bytes));
        zq_wchar wc = 0;
        // The result is the number of bytes the character takes, so it must equal len although the
        // limit allows 4.
        EXPECT_EQ(zq_full_mbtowc(r.ctx, &wc, u(r.bytes), 4), len);
        EXPECT_EQ(wc, r.wide);
        unsigned char out[8] = {};
        ASSERT_EQ(zq_full_wctomb(r.ctx, out, r.wide), len);
        EXPECT_EQ(hex(out, len), hex(u(r.bytes), len));
        EXPECT_EQ(zq_wclen(r.ctx, r.wide), len);

        // The same through the string converters, with terminators.
        zq_wchar w[3] = {9, 9, 9};
        // The result counts characters without the terminator. The array starts as nines, so the 0
        // in w[1] proves that the terminator was written.
        EXPECT_EQ(r.ctx->to_wcs_fn(r.ctx, w, u(r.bytes), 3), 1);
        EXPECT_EQ(w[0], r.wide);
        EXPECT_EQ(w[1], 0u);
        // Two copies separate characters from bytes. For the four-byte row the string takes 8
        // bytes, the terminator lands in mb[8], the length is 2 characters and zq_mbsbytes gives 9
        // because it counts the terminator.
        const zq_wchar src[] = {r.wide, r.wide, 0};
        unsigned char mb[16];
        memset(mb, 0xEE, sizeof mb);
        EXPECT_EQ(zq_full_wcstombs(r.ctx, mb, src, sizeof mb), 2 * len);
        EXPECT_EQ(hex(mb, len), hex(u(r.bytes), len));
        EXPECT_EQ(mb[2 * len], 0);
        EXPECT_EQ(_zq_im_mbslen(r.ctx, mb), 2);
        EXPECT_EQ(zq_mbsbytes(r.ctx, mb), 2 * len + 1);
        EXPECT_EQ(err(r.ctx), 0);
    }
}

TEST_F(TextConvert, MalformedUtf8IsRejected)
{
    // Two failures are told apart: ZQ_EILSEQ for bytes that form no character, and ZQ_EINVAL for a
    // good start that the limit cuts off. C3 A9 is valid, but with a limit of 1 it ends after C3.
    struct row {
        const char *why;
        const char *bytes;
        int32_t limit;
        int32_t error;
    } rows[] = {
        {"overlong slash in two bytes", "\xC0\xAF", 4, ZQ_EILSEQ},
        {"overlong slash in three bytes", "\xE0\x80\xAF", 4, ZQ_EILSEQ},
        {"overlong slash in four bytes", "\xF0\x80\x80\xAF", 4, ZQ_EILSEQ},
        {"overlong NUL", "\xC0\x80", 4, ZQ_EILSEQ},
        {"high surrogate", "\xED\xA0\x80", 4, ZQ_EILSEQ},
        {"low surrogate", "\xED\xBF\xBF", 4, ZQ_EILSEQ},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4, ZQ_EILSEQ},
        {"lone continuation byte", "\x80", 4, ZQ_EILSEQ},
        {"truncated within the limit", "\xC3\xA9", 1, ZQ_EINVAL},
        {"truncated three-byte character", "\xE4\xB8\x80", 2, ZQ_EINVAL},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        zq_wchar wc = 0;
        err(utf8) = 0;
        EXPECT_EQ(zq_full_mbtowc(utf8, &wc, u(r.bytes), r.limit), -1);
        EXPECT_EQ(err(utf8), r.error);
        err(utf8) = 0;
        // A class test gives 0 both for a character outside the classes and for a failure, so the
        // error code has to be checked as well.
        EXPECT_EQ(_vlm_zq_im_ismctype(utf8, u(r.bytes), r.limit, 0xFFFF), 0);
        EXPECT_EQ(err(utf8), r.error);
    }
    // Truncated at the end of a terminated string or of an explicit length: error 1.
    zq_wchar w[4];
    err(utf8) = 0;
    // The string functions report a cut character as ZQ_EILSEQ, where the single-character calls
    // above report ZQ_EINVAL.
    EXPECT_EQ(_zq_im_mbstowcs(utf8, w, u("a\xC3"), 4), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(utf8) = 0;
    // The length of 2 covers 'a' and C3. The A9 is in memory but outside the length, so it must
    // not complete the character. The final 4 is the room in w.
    EXPECT_EQ(_vlm_zq_im_mbfstowcfs(utf8, w, u("a\xC3\xA9"), 2, 4), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(utf8) = 0;
    EXPECT_EQ(_vlm_zq_im_mbfslen(utf8, u("a\xC3\xA9"), 2), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(utf8) = 0;
    // Failure is 0 here, not -1. It cannot be mistaken for a valid string's size, which includes
    // at least the terminator.
    EXPECT_EQ(zq_mbsbytes(utf8, u("a\xED\xA0\x80")), 0);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
}

TEST_F(TextConvert, TwoByteCodeSetTerminatorsAndSmallCharacters)
{
    unsigned char out[8];
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(zq_mbsterm(twobyte, out), 2);
    EXPECT_EQ(hex(out, 3), "00 00 EE");
    // The result is the terminator's length, or 0 if there is none. One zero byte is not enough:
    // 00 41 is a character that starts with zero.
    EXPECT_EQ(zq_ismbsterm(twobyte, u("\x00\x00")), 2);
    EXPECT_EQ(zq_ismbsterm(twobyte, u("\x00\x41")), 0);
    EXPECT_EQ(zq_full_wctomb(twobyte, out, 0x41), 2);
    EXPECT_EQ(hex(out, 2), "00 41");

    const zq_wchar w[] = {0x41, 0x8140, 0};
    memset(out, 0xEE, sizeof out);
    // The result leaves out the terminator, so it is 4 although 6 bytes are written; zq_mbsbytes
    // below counts all 6.
    EXPECT_EQ(zq_full_wcstombs(twobyte, out, w, sizeof out), 4);
    EXPECT_EQ(hex(out, 7), "00 41 81 40 00 00 EE");
    EXPECT_EQ(zq_mbsbytes(twobyte, out), 6);
    EXPECT_EQ(_zq_im_mbslen(twobyte, out), 2);
    // The terminator needs its two bytes: with five there is no room for it.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(zq_full_wcstombs(twobyte, out, w, 5), 4);
    EXPECT_EQ(hex(out, 5), "00 41 81 40 EE");
    // Inside an explicit length the terminator is one two-byte character.
    EXPECT_EQ(_vlm_zq_im_mbfslen(twobyte, u("\x00\x41\x00\x00\x81\x40"), 6), 3);
    // A length of -1 means up to the terminator, so one character is counted, while the explicit 6
    // above also counts the terminator and what follows it.
    EXPECT_EQ(_vlm_zq_im_mbfslen(twobyte, u("\x00\x41\x00\x00"), -1), 1);

    unsigned char up[8];
    // 00 61 becomes 00 41, and 81 40 comes back as it was. The result is 4 bytes, again without
    // the two-byte terminator.
    EXPECT_EQ(zq_tombsupper(twobyte, up, u("\x00\x61\x81\x40\x00\x00")), 4);
    EXPECT_EQ(hex(up, 6), "00 41 81 40 00 00");
    EXPECT_EQ(zq_case_conv_outbuflen(twobyte, 6), 12);
}

TEST_F(TextConvert, WideToMultibyteStopsAtWholeCharactersAndOutputSize)
{
    unsigned char out[8];
    const zq_wchar two[] = {0x41, 0x42, 0};
    // Single-byte converter: the terminator only when there is room for it.
    memset(out, 0xEE, sizeof out);
    // A size of 2 is filled by the two characters and no terminator follows. The result is 2 with
    // or without one, so a caller cannot tell from it whether the output is terminated.
    EXPECT_EQ(_zq_is_wcstombs(latin1, out, two, 2), 2);
    EXPECT_EQ(hex(out, 3), "41 42 EE");
    EXPECT_EQ(_zq_is_wcstombs(latin1, out, two, 3), 2);
    EXPECT_EQ(out[2], 0);
    // The fourth argument counts wide characters to convert, with -1 for up to the terminator; the
    // fifth is the output size in bytes.
    EXPECT_EQ(_vlm_zq_is_wcstombs(latin1, out, two, 1, 8), 1);
    EXPECT_EQ(_vlm_zq_is_wcstombs(latin1, out, two, -1, 0), 0);
    const zq_wchar wide[] = {0x41, 0x100, 0};
    // 0x41 could be converted, but the 0x100 after it makes the whole call fail instead of giving
    // a count of 1.
    EXPECT_EQ(_vlm_zq_is_wcstombs(latin1, out, wide, -1, 8), -1);
    EXPECT_EQ(err(latin1), ZQ_EILSEQ);

    // General converter: a character that does not fit whole ends the output.
    const zq_wchar cjk[] = {0xE4B880, 0};
    memset(out, 0xEE, sizeof out);
    // The character needs three bytes and there are two, so neither a part of it nor a terminator
    // is written, and the result is 0 rather than an error.
    EXPECT_EQ(_vlm_zq_full_wcstombs(utf8, out, cjk, -1, 2), 0);
    EXPECT_EQ(hex(out, 3), "EE EE EE");
    const zq_wchar e2[] = {0xC3A9, 0xC3A9, 0};
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(zq_full_wcstombs(utf8, out, e2, 4), 4);
    EXPECT_EQ(hex(out, 5), "C3 A9 C3 A9 EE");
    // This array has no terminator, so the count must bound the reading. Two characters give 2 + 1
    // = 3 bytes, and the EE after them shows that no terminator is added although there is room.
    const zq_wchar counted[] = {0xC3A9, 0x41, 0x42};
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(_vlm_zq_full_wcstombs(utf8, out, counted, 2, 8), 3);
    EXPECT_EQ(hex(out, 4), "C3 A9 41 EE");
    EXPECT_EQ(_vlm_zq_full_wcstombs(utf8, out, counted, 0, 8), 0);
    const zq_wchar bad[] = {0x41, 0xC0AF, 0};
    EXPECT_EQ(zq_full_wcstombs(utf8, out, bad, 8), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    // Single-byte code sets: values above 255 are not characters.
    EXPECT_EQ(zq_full_wcstombs(latin1, out, wide, 8), -1);
}

TEST_F(TextConvert, Lengths)
{
    const zq_wchar w[] = {1, 2, 3, 0};
    EXPECT_EQ(zq_wcslen(w), 3);
    // The terminator is included: 4 elements of 4 bytes each make 16.
    EXPECT_EQ(zq_wcsbytes(w), 16);
    EXPECT_EQ(zq_wcslen(nullptr), 0);
    EXPECT_EQ(zq_mbsbytes(utf8, nullptr), 0);
    EXPECT_EQ(zq_mbsbytes(utf8, u("a\xC3\xA9")), 4);
    EXPECT_EQ(_zq_im_mbslen(utf8, u("a\xC3\xA9\xE4\xB8\x80")), 3);
    // The length is in bytes and the result in characters: 3 bytes hold 'a' and one two-byte
    // character, so 2.
    EXPECT_EQ(_vlm_zq_im_mbfslen(utf8, u("a\xC3\xA9"), 3), 2);
    EXPECT_EQ(_vlm_zq_im_mbfslen(utf8, u("a\xC3\xA9"), 0), 0);
    EXPECT_EQ(_vlm_zq_im_mbfslen(utf8, u("a\xC3\xA9"), -1), 2);
    // With an explicit length a zero byte is counted like any other character and does not end the
    // string.
    EXPECT_EQ(_vlm_zq_im_mbfslen(latin1, u("a\0b"), 3), 3);
    // -1 has a meaning of its own as a length, but -2 is refused as a bad argument.
    EXPECT_EQ(_vlm_zq_im_mbfslen(utf8, u("a"), -2), -1);
    EXPECT_EQ(err(utf8), ZQ_EBADARG);
}

TEST_F(TextConvert, ClassNamesAndTests)
{
    // The results are bit masks: 12 is 8 + 4, so alnum joins two bits. Names are matched by case,
    // and an unknown name gives 0, as a null one does.
    EXPECT_EQ(zq_ctype(utf8, "alnum"), 12);
    EXPECT_EQ(zq_ctype(utf8, "Upper"), 0);
    EXPECT_EQ(zq_ctype(utf8, "upper"), 1);
    EXPECT_EQ(zq_ctype(utf8, "blank"), 1024);
    EXPECT_EQ(zq_ctype(utf8, "no_such_class"), 0);
    EXPECT_EQ(zq_ctype(utf8, nullptr), 0);
    // The locale's own classes follow the fixed ones: number k has mask 2048 << k.
    ASSERT_GT(utf8->class_count, 0);
    // For example, number 0 has mask 2048 and number 3 has mask 16384.
    EXPECT_EQ(zq_ctype(utf8, utf8->class_names[0].name), 2048 << utf8->class_names[0].number);

    int32_t lower = zq_ctype(utf8, "lower");
    int32_t upper = zq_ctype(utf8, "upper");
    int32_t digit = zq_ctype(utf8, "digit");
    // The class tests promise a nonzero value, not 1, for a match.
    EXPECT_NE(_zq_im_iswctype(utf8, 0xC3A9, lower), 0);
    EXPECT_EQ(_zq_im_iswctype(utf8, 0xC3A9, upper), 0);
    EXPECT_NE(_zq_im_ismctype(utf8, u("7"), digit), 0);
    EXPECT_NE(_zq_im_ismctype(latin1, u("\xE9"), lower), 0);
    EXPECT_NE(_zq_im_iswctype(latin1, 0xC9, upper), 0);
    EXPECT_NE(_vlm_zq_im_ismctype(eucjp, u("\xA3\xC1"), 2, upper), 0);
    EXPECT_EQ(err(utf8), 0);

    EXPECT_EQ(_zq_im_iswctype(utf8, 0xC0AF, 0xFFFF), 0);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(latin1) = 0;
    EXPECT_EQ(_zq_im_iswctype(latin1, 0x100, 0xFFFF), 0);
    EXPECT_EQ(err(latin1), ZQ_EILSEQ);
    err(utf8) = 0;
    EXPECT_EQ(_zq_im_ismctype(utf8, u("\xFF"), 0xFFFF), 0);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(utf8) = 0;
    // With a length of 0 there is no byte to look at, which is reported like a character cut off
    // by the limit.
    EXPECT_EQ(_vlm_zq_im_ismctype(utf8, u("a"), 0, 0xFFFF), 0);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
}

TEST_F(TextConvert, CaseOfCharacters)
{
    struct row {
        const char *why;
        zq_locale *ctx;
        zq_wchar from;
        zq_wchar upper;
        zq_wchar lower;
    } rows[] = {
        {"ASCII", utf8, 0x61, 0x41, 0x61},
        {"UTF-8 e acute", utf8, 0xC3A9, 0xC389, 0xC3A9},
        {"UTF-8 capital E acute", utf8, 0xC389, 0xC389, 0xC3A9},
        {"UTF-8 digit has no case", utf8, 0x37, 0x37, 0x37},
        {"UTF-8 turned a grows to three bytes", utf8, 0xC990, 0xE2B1AF, 0xC990},
        {"EUC-JP full-width a", eucjp, 0xA3E1, 0xA3C1, 0xA3E1},
        {"8859-1 by table", latin1, 0xE9, 0xC9, 0xE9},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(_zq_im_towupper(r.ctx, r.from), r.upper);
        EXPECT_EQ(_zq_im_towlower(r.ctx, r.from), r.lower);
        unsigned char in[4];
        int32_t l = zq_full_wctomb(r.ctx, in, r.from);
        unsigned char expect[4];
        int32_t w = zq_full_wctomb(r.ctx, expect, r.upper);
        unsigned char out[4] = {};
        // The result packs two lengths, bytes read above the low 8 bits and bytes written in them.
        // Turned a reads 2 and writes 3, so it gives (2 << 8) | 3 = 515.
        EXPECT_EQ(_zq_im_tomupper(r.ctx, out, in), (l << 8) | w);
        EXPECT_EQ(hex(out, w), hex(expect, w));
        EXPECT_EQ(_vlm_zq_im_tomupper(r.ctx, out, in, l), (l << 8) | w);
        EXPECT_EQ(err(r.ctx), 0);
    }
    // Not a character: the wide form comes back unchanged, the multibyte form is copied up
    // to the bad byte; the limited form gives 0.
    EXPECT_EQ(_zq_im_towupper(utf8, 0xC0AF), 0xC0AFu);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(latin1) = 0;
    // The low byte of 0x141 is 0x41, a capital letter. Getting 0x141 back shows that the value was
    // not cut to one byte before the case lookup.
    EXPECT_EQ(_zq_im_towlower(latin1, 0x141), 0x141u);
    EXPECT_EQ(err(latin1), ZQ_EILSEQ);
    unsigned char out[4] = {};
    err(utf8) = 0;
    EXPECT_EQ(_zq_im_tomlower(utf8, out, u("\xFF")), (1 << 8) | 1);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    err(utf8) = 0;
    // C3 89 is a whole character, but the limit of 1 hides its second byte.
    EXPECT_EQ(_vlm_zq_im_tomlower(utf8, out, u("\xC3\x89"), 1), 0);
    EXPECT_EQ(err(utf8), ZQ_EINVAL);
}

TEST_F(TextConvert, CaseOfStrings)
{
    const char *text = "a\xC9\x90\xC3\xA9z";
    // The text has 1 + 2 + 2 + 1 = 6 bytes, 7 with the terminator, and doubling gives 14. Space
    // for growth is needed because C9 90 becomes three bytes, which makes the upper-case text 7
    // bytes long.
    int32_t size = zq_case_conv_outbuflen(utf8, static_cast<int32_t>(strlen(text)) + 1);
    EXPECT_EQ(size, 14); // factor 1.5 rounds up to 2
    std::vector<unsigned char> out(static_cast<size_t>(size), 0xEE);
    EXPECT_EQ(zq_tombsupper(utf8, out.data(), u(text)), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data())), "A\xE2\xB1\xAF\xC3\x89Z");
    EXPECT_EQ(zq_tombslower(utf8, out.data(), u("\xE2\xB1\xAF\xC3\x89Z")), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data())), "\xC9\x90\xC3\xA9z");
    EXPECT_EQ(zq_tombsupper(latin1, out.data(), u("caf\xE9")), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data())), "CAF\xC9");
    EXPECT_EQ(zq_tombsupper(utf8, out.data(), u("a\xC0\xAF")), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);

    zq_wchar w[] = {0x61, 0xC990, 0xC3A9, 0};
    // Source and destination are the same array. That works for wide strings because a character
    // stays one element even when its multibyte form grows.
    EXPECT_EQ(zq_towcsupper(utf8, w, w), 0);
    EXPECT_EQ(w[0], 0x41u);
    EXPECT_EQ(w[1], 0xE2B1AFu);
    EXPECT_EQ(w[2], 0xC389u);
    EXPECT_EQ(w[3], 0u);
    EXPECT_EQ(zq_towcslower(utf8, w, w), 0);
    EXPECT_EQ(w[1], 0xC990u);
    zq_wchar bad[] = {0x61, 0x100, 0};
    EXPECT_EQ(zq_towcsupper(latin1, bad, bad), -1);
    EXPECT_EQ(err(latin1), ZQ_EILSEQ);
    err(utf8) = 0;
    zq_wchar bad8[] = {0x61, 0xC0AF, 0};
    EXPECT_EQ(zq_towcslower(utf8, bad8, bad8), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);

    // A single-byte code set needs no space for growth, so the size comes back unchanged.
    EXPECT_EQ(zq_case_conv_outbuflen(latin1, 10), 10);
    EXPECT_EQ(zq_case_conv_outbuflen(utf8, 0), 0);
}

} // namespace
