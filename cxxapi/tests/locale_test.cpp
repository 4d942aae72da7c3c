// ITLocale: the single-byte fast paths against the language library's own answers, the
// errors the paths set, formatting limits, and the one instance under concurrent use.
#include "cxx_fixture.h"

#include <thread>
#include <vector>

#include "zq_api.h"
#include "zq_chars.h"
#include "zq_text.h"

namespace {

// Each test holds one count on the shared locale instance from SetUp to TearDown. The tests also
// reach the language library through ctx(), which gives them its own answers to compare with.
class Locale : public ::testing::Test {
protected:
    void SetUp() override { loc_ = ITLocale::Current(); }
    void TearDown() override { itLocaleRelease(); }
    static zq_locale *ctx() { return it_locale_context(); }
    // The error left in the context by a direct library call. The tests save it before calling
    // ITLocale, so the later call cannot alter the expected number.
    static int lib_error() { return *_zq_ext_errno(ctx()); }
    const ITLocale *loc_ = nullptr;
};

using class_op = int (*)(const ITLocale *, const char *, int);
using wclass_op = int (*)(const ITLocale *, unsigned int);
// op is overloaded for bytes and for wide characters; the two lambdas choose one overload each
// and, capturing nothing, convert to the function pointers class_op and wclass_op.
#define CLASS_ROW(name, op, mask)                                                                  \
    {name, [](const ITLocale *l, const char *ch, int n) { return l->op(ch, n); },                 \
     [](const ITLocale *l, unsigned int ch) { return l->op(ch); }, mask}

// For each byte value the library is asked first, with its error number cleared, and then
// ITLocale; result and error must agree. Where the code set is not single-byte, comparisons that
// need a whole character are left out for bytes from 128 up.
TEST_F(Locale, ClassesAndCaseAgreeWithTheLibraryForEveryByte)
{
    if (cxx_test::utf8_locale()) {
        ASSERT_EQ(ctx()->class_tab, nullptr) << "the fast paths are the single-byte program's";
    }
    const struct {
        const char *name;
        class_op m;
        wclass_op w;
        // The library's class bits. They can be combined: alnum is 12, which is alpha 4 plus digit
        // 8.
        int32_t mask;
    } classes[] = {
        CLASS_ROW("alnum", IsAlnum, 12),
        CLASS_ROW("alpha", IsAlpha, 4),
        CLASS_ROW("blank", IsBlank, 1024),
        CLASS_ROW("cntrl", IsCntrl, 32),
        CLASS_ROW("digit", IsDigit, 8),
        CLASS_ROW("graph", IsGraph, 128),
        CLASS_ROW("lower", IsLower, 2),
        CLASS_ROW("print", IsPrint, 256),
        CLASS_ROW("punct", IsPunct, 64),
        CLASS_ROW("space", IsSpace, 16),
        CLASS_ROW("upper", IsUpper, 1),
        CLASS_ROW("xdigit", IsXDigit, 512),
    };
    const bool single = ctx()->single_byte != 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // A char may be signed, so 200 can be stored as a negative number; the unsigned view below
        // hands the library the byte value itself.
        const char byte[2] = {static_cast<char>(b), 0};
        const unsigned char *ub = reinterpret_cast<const unsigned char *>(byte);
        for (const auto &c : classes) {
            // Width 0 offers no character at all and so covers the error path; width 1 is the
            // normal case.
            for (int width : {0, 1}) {
                *_zq_ext_errno(ctx()) = 0;
                // The library may return whichever nonzero number it likes, while ITLocale is held
                // to 1.
                const int want = _vlm_zq_im_ismctype(ctx(), ub, width, c.mask) != 0 ? 1 : 0;
                const int want_error = lib_error();
                EXPECT_EQ(c.m(loc_, byte, width), want) << c.name << " width " << width;
                EXPECT_EQ(loc_->GetError(), want_error) << c.name << " width " << width;
            }
            *_zq_ext_errno(ctx()) = 0;
            const int want = _zq_im_iswctype(ctx(), static_cast<zq_wchar>(b), c.mask) != 0 ? 1 : 0;
            if (single || b < 128) {
                EXPECT_EQ(c.w(loc_, static_cast<unsigned int>(b)), want) << c.name;
            }
        }
        for (int width : {0, 1}) {
            for (bool upper : {true, false}) {
                // Separate zeroed buffers, so a byte that one side fails to write shows up as a
                // difference.
                unsigned char want_out[4] = {}, got_out[4] = {};
                *_zq_ext_errno(ctx()) = 0;
                // r packs two counts: the low byte holds the bytes written, the next one the bytes
                // taken. 0x0101 would mean one of each.
                const int32_t r = upper ? _vlm_zq_im_tomupper(ctx(), want_out, ub, width)
                                        : _vlm_zq_im_tomlower(ctx(), want_out, ub, width);
                const int want_error = lib_error();
                // 99 is no possible count here, so a call that leaves taken alone is noticed.
                unsigned short taken = 99;
                const unsigned short wrote =
                    upper ? loc_->ToUpper(reinterpret_cast<char *>(got_out), byte, taken, width)
                          : loc_->ToLower(reinterpret_cast<char *>(got_out), byte, taken, width);
                // The calls above are still made, but their results are not compared.
                if (!single && b >= 128)
                    continue;   // not a whole character in this code set
                EXPECT_EQ(wrote, r & 0xff) << upper << " width " << width;
                EXPECT_EQ(taken, (r >> 8) & 0xff) << upper << " width " << width;
                EXPECT_EQ(got_out[0], want_out[0]) << upper << " width " << width;
                EXPECT_EQ(loc_->GetError(), want_error) << upper << " width " << width;
            }
            *_zq_ext_errno(ctx()) = 0;
            const int want_len = _vlm_zq_full_mblen(ctx(), ub, width);
            const int len_error = lib_error();
            if (single || b < 128) {
                EXPECT_EQ(loc_->MCharLen(byte, width), want_len) << "width " << width;
                EXPECT_EQ(loc_->GetError(), len_error);
                *_zq_ext_errno(ctx()) = 0;
                // The pointer after the character is compared as an address, so both sides must
                // step by the same number of bytes from the same start.
                const unsigned char *want_next = _vlm_zq_full_mbsnext(ctx(), ub, width);
                const int next_error = lib_error();
                EXPECT_EQ(reinterpret_cast<const unsigned char *>(loc_->MNextChar(byte, width)), want_next);
                EXPECT_EQ(loc_->GetError(), next_error);
            }
        }
        // The wide case mappings are compared only where a byte value is itself a character of the
        // code set.
        if (single) {
            EXPECT_EQ(loc_->ToUpper(static_cast<unsigned int>(b)), _zq_im_towupper(ctx(), static_cast<zq_wchar>(b)));
            EXPECT_EQ(loc_->ToLower(static_cast<unsigned int>(b)), _zq_im_towlower(ctx(), static_cast<zq_wchar>(b)));
        }
    }
}

// Fixed expectations for the errors of the single-byte paths. The numbers show as 1 for a
// character above 255, 2 for a null pointer, 5 for no previous character and 7 for too few bytes.
TEST_F(Locale, SingleBytePathsSetTheLibrarysErrors)
{
    if (ctx()->single_byte == 0)
        GTEST_SKIP() << "single-byte code sets only";
    EXPECT_EQ(loc_->MLength("abcde"), 5);
    EXPECT_EQ(loc_->IsDigit(300u), 0);
    EXPECT_EQ(loc_->GetError(), 1);
    EXPECT_EQ(loc_->IsAlpha("a", 0), 0);
    EXPECT_EQ(loc_->GetError(), 7);
    // A character outside the code set comes back unchanged, with the error set.
    EXPECT_EQ(loc_->ToUpper(300u), 300u);
    EXPECT_EQ(loc_->GetError(), 1);
    const char text[] = "ab";
    // The position is already the start of the text, so nothing precedes it.
    EXPECT_EQ(loc_->MPrevChar(text, text), nullptr);
    EXPECT_EQ(loc_->GetError(), 5);
    EXPECT_EQ(loc_->MPrevChar(nullptr, text), nullptr);
    EXPECT_EQ(loc_->GetError(), 2);
    EXPECT_EQ(loc_->MPrevChar(text, text + 2), text + 1);
    // A successful call resets the error, so the 2 from the call before does not linger.
    EXPECT_EQ(loc_->GetError(), 0);
    EXPECT_EQ(loc_->MCharLen(nullptr, 1), 0);
    char out = 0;
    // Only the low byte is written: 0x141 becomes 0x41, and no failure is reported.
    EXPECT_EQ(loc_->WToMChar(&out, 0x141u), 1);
    EXPECT_EQ(out, 0x41);
    unsigned short taken = 0;
    EXPECT_EQ(loc_->ToUpper(&out, "q", taken, 1), 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(out, 'Q');
}

// Short texts with known answers, valid in a single-byte locale as well as in UTF-8; the UTF-8
// block at the end adds characters of two bytes.
TEST_F(Locale, MultibyteOperationsCallTheLibrary)
{
    // Leaving out the lengths must give the same answer as passing the full ones.
    EXPECT_EQ(loc_->MCollate("abc", "abd"), loc_->MCollate("abc", "abd", 3, 3));
    EXPECT_LT(loc_->MCollate("abc", "abd"), 0);
    EXPECT_EQ(loc_->MCollate("abc", "abc"), 0);
    // Five characters, then filler: the three from the other string must land on to[5] to to[7],
    // giving a length of 8.
    unsigned int to[16] = {'a', 'b', 'c', 'd', 'e', 'x', 'x', 'x', 'x'};
    const unsigned int from[] = {'f', 'g', 'h', 0};
    EXPECT_EQ(loc_->WConcatenate(to, from, 3, 5), 8);
    EXPECT_EQ(to[5], 'f');
    EXPECT_EQ(to[7], 'h');
    unsigned int wide[8] = {};
    EXPECT_EQ(loc_->MToWString(wide, "abc", 8, 3), 3);
    EXPECT_EQ(wide[2], 'c');
    EXPECT_EQ(loc_->WLength(from), 3);
    // Zeroed, so the text is terminated whatever the conversion writes after its three characters.
    char back[8] = {};
    EXPECT_EQ(loc_->WToMString(back, from, 8, 3), 3);
    EXPECT_STREQ(back, "fgh");
    EXPECT_EQ(loc_->MToWChar("z", 1), static_cast<unsigned int>('z'));
    EXPECT_GE(loc_->MCharBytes(), 1);
    const char s[] = "hello";
    // "hello" has its first l at index 2 and its last at 3, which tells the forward scan from the
    // reverse one.
    EXPECT_EQ(loc_->MScan(s, "l", 5, 1), s + 2);
    EXPECT_EQ(loc_->MRScan(s, "l", 5, 1), s + 3);
    EXPECT_EQ(loc_->MFindSubstr(s, "ll", 5, 2), s + 2);
    // Counts the leading characters that belong to the set: h and e do, the first l ends the run.
    EXPECT_EQ(loc_->MSpanSize(s, "eh", 5, 2), 2);
    if (cxx_test::utf8_locale()) {
        // The two-byte character stands on both sides of the t: 2 + 1 + 2 bytes, but 3 characters.
        EXPECT_EQ(loc_->MLength("\xc3\xa9t\xc3\xa9", 5), 3);
        // One byte of a two-byte character is incomplete, which gives -1 and error 7 rather than a
        // length.
        EXPECT_EQ(loc_->MCharLen("\xc3\xa9", 1), -1);
        EXPECT_EQ(loc_->GetError(), 7);
        zq_wchar w = 0;
        // The library's own decoding supplies the expected value; ASSERT, because w would mean
        // nothing if it failed.
        ASSERT_EQ(_vlm_zq_full_mbtowc(ctx(), &w, reinterpret_cast<const unsigned char *>("\xc3\xa9"), 2), 2);
        EXPECT_EQ(loc_->MToWChar("\xc3\xa9", 2), w);
    }
}

TEST_F(Locale, ConversionsAndFormats)
{
    dec_t big;
    // An all-zero record, kept as the expected result of the failed money conversion. Clearing it
    // bytewise matters since memcmp compares the entire structure.
    std::memset(&big, 0, sizeof big);
    const dec_t parsed = loc_->ConvertNumber("12345");
    EXPECT_EQ(loc_->GetError(), 0);
    char direct[50] = {};
    // Formats the same number directly with the library, to serve as the reference for
    // FormatNumber.
    ASSERT_NE(vlm_zq_format_number(direct, 50, &parsed, nullptr), -1);
    EXPECT_STREQ(loc_->FormatNumber(&parsed).Data(), direct);
    // Only the beginning is fixed; the locale's format may add decimals after the digits.
    EXPECT_EQ(std::string(direct).rfind("12345", 0), 0u) << direct;
    // A format whose text runs past 49 bytes.
    const ITString wide_format(std::string(60, '#').c_str());
    // A text that does not fit gives an empty string, not a shortened one.
    EXPECT_STREQ(loc_->FormatNumber(&parsed, wide_format).Data(), "");
    const dec_t money = loc_->ConvertMoney("\xa4\xa4 12");
    EXPECT_EQ(std::memcmp(&money, &big, sizeof big), 0);
    EXPECT_NE(loc_->GetError(), 0);
    const long day = loc_->ConvertDate("not a date");
    // Text that is no date gives 0.
    EXPECT_EQ(day, 0);
    EXPECT_EQ(loc_->NeedToConvertCodeset("en_us.8859-1", "en_us.8859-1"), 0);
}

TEST_F(Locale, LocaleNameIsClientLocale)
{
    EXPECT_STREQ(loc_->LocaleName(), CXXAPI_TEST_LOCALE);
}

// Two calls of Current return the same instance and leave a count of 2, so the releases return 1
// and then 0. This needs a count of 0 at the start: a Current left unreleased by an earlier test
// would shift these numbers.
TEST(LocaleInstance, ReleaseToZeroDeletesAndTheNextCurrentMakesANewOne)
{
    const ITLocale *a = ITLocale::Current();
    EXPECT_EQ(ITLocale::Current(), a);
    EXPECT_EQ(itLocaleRelease(), 1u);
    EXPECT_EQ(itLocaleRelease(), 0u);
    const ITLocale *b = ITLocale::Current();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetError(), b->GetError());
    EXPECT_EQ(itLocaleRelease(), 0u);
    EXPECT_EQ(itLocaleRelease(), 0u) << "an unmatched release changes nothing";
}

TEST(LocaleInstance, AnInstanceWithoutImplementationThrows)
{
    // Only the implementation's allocation is made to fail: the instance is still returned but has
    // nothing behind it. The fault is switched off at once, so later allocations succeed.
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 1);
    const ITLocale *none = ITLocale::Current();
    plat_fault_arm(PLAT_FAULT_OBJECT_ALLOC, 0, 0);
    try {
        (void)none->MLength("abc");
        ADD_FAILURE() << "no exception";
    } catch (ITImplException *e) {
        EXPECT_STREQ(e->Text(), "null interface");
        delete e;
    }
    // Strings taking the instance meanwhile throw too; released, a fresh instance works.
    EXPECT_THROW({
        try {
            (void)ITString("abc").Length();
        } catch (ITImplException *e) {
            // EXPECT_THROW looks only at the type of what is thrown. The object is therefore freed
            // here, and the pointer is passed on without being read again.
            delete e;
            throw;
        }
    }, ITImplException *);
    // The empty instance has to go first; while it is counted, the strings would keep using it.
    EXPECT_EQ(itLocaleRelease(), 0u);
    EXPECT_EQ(ITString("abc").Length(), 3);
}

// Each round pairs one Current with one release, so the count can drop to 0 and the instance be
// deleted and remade while other threads ask for it. The pointer may be used only between the two
// calls.
TEST(LocaleInstance, CurrentAndReleaseFromEightThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                const ITLocale *loc = ITLocale::Current();
                EXPECT_NE(loc, nullptr);
                (void)loc->MCharBytes();
                itLocaleRelease();
            }
        });
    }
    // The count can be checked only once no thread is using the instance.
    for (std::thread &t : threads)
        t.join();
    const ITLocale *after = ITLocale::Current();
    // 0 here means that the 16000 rounds left no count behind.
    EXPECT_EQ(itLocaleRelease(), 0u);
    EXPECT_NE(after, nullptr);
}

// Strings of their own compared on eight threads while the instance comes and goes: the
// comparisons borrow or count it, make and fill the per-locale cache, and agree every time.
TEST(LocaleInstance, StringComparisonsFromEightThreadsWhileTheInstanceComesAndGoes)
{
    // The first pair differs only in case, including a two-byte UTF-8 letter; in the second, one
    // text without regard to case is the beginning of the other.
    const char *const texts[][2] = {{"M\xc3\xbcller-Smith", "m\xc3\x9cLLER-smith"}, {"anderson", "Anderson Jr"}};
    // The answers of one thread alone, from a locale whose cache is still to be made.
    int want[2][3] = {};
    for (int k = 0; k < 2; ++k) {
        const ITString a(texts[k][0]);
        const ITString b(texts[k][1]);
        want[k][0] = a.EqualNoCase(b);
        want[k][1] = a.LessThanNoCase(b);
        want[k][2] = a.Equal(b);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it; texts and want are captured
        // by reference and stay valid since the threads are joined before they go out of scope.
        threads.emplace_back([t, &texts, &want] {
            const ITString a(texts[t % 2][0]);
            const ITString b(texts[t % 2][1]);
            for (int i = 0; i < 2000; ++i) {
                // Every third round holds a count of its own, so the comparisons meet both an
                // instance kept alive from outside and one that may vanish between two calls.
                const bool hold = i % 3 == 0;
                if (hold)
                    (void)ITLocale::Current();
                EXPECT_EQ(a.EqualNoCase(b), want[t % 2][0]);
                EXPECT_EQ(a.LessThanNoCase(b), want[t % 2][1]);
                EXPECT_EQ(a.Equal(b), want[t % 2][2]);
                if (hold)
                    itLocaleRelease();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
}

} // namespace
