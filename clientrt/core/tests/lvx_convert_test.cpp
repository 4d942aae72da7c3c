// The code-set conversion services: sizes from the expansion factor, cut output, invalid
// characters, the copies made without a handle, allocation failures, the entry points for
// other libraries and the file-name wrappers.
#include "rt_fixture.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "oslib/cv_files.h"
#include "scratch_dir.h"
#include "zq_api.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Latin-1 and UTF-8 spellings of the same texts.
const char latin_cafe[] = "caf\xE9";
// The accented letter is one byte in Latin-1 and two in UTF-8, so the word takes 4 bytes in one
// and 5 in the other, terminator not counted. Many expected results below follow from this.
const char utf8_cafe[] = "caf\xC3\xA9";

// Binds the default locale and opens one conversion in each direction. Handles opened through the
// fixture are released by it, so a test must not unload them itself.
class Convert : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS"})
            env.unset(v);
        unbind_locale();
        // A fatal failure here leaves SetUp before the handles are opened. GoogleTest then skips
        // the test body but still runs TearDown, which finds an empty list.
        ASSERT_EQ(lvx_init(), 0);
        to_utf8 = open("en_us.utf8", "en_us.8859-1");
        to_latin = open("en_us.8859-1", "en_us.utf8");
    }
    void TearDown() override
    {
        // The file-name test stores one of these handles in the context. The pointer is cleared
        // before the handles are unloaded, so the context does not keep one that is gone.
        get_lvx_env()->settings->cv_filename = nullptr;
        for (zq_cv_handle *cv : handles) {
            // The table is reached through the handle, so it has to be released first.
            zq_destroystring(cv->sb_table);
            zq_cv_unload(cv);
        }
        Runtime::TearDown();
    }
    // Takes the target before the source, as zq_cv_load does, which reports success with 1. A
    // failed load is recorded as a test failure and returns what the library left in cv, null if
    // it left nothing.
    zq_cv_handle *open(const char *target, const char *source)
    {
        zq_cv_handle *cv = nullptr;
        EXPECT_EQ(zq_cv_load(&cv, target, source, nullptr, nullptr), 1) << source << " to " << target;
        if (cv != nullptr)
            handles.push_back(cv);
        return cv;
    }
    // Takes a count because converted output need not end in a NUL.
    static std::string text(const char *p, int32_t n) { return std::string(p, static_cast<size_t>(n)); }

    zq_cv_handle *to_utf8 = nullptr;
    zq_cv_handle *to_latin = nullptr;
    std::vector<zq_cv_handle *> handles;
};

TEST_F(Convert, NeededSizesComeFromTheExpansionFactor)
{
    // A handle whose factor is 1.5 (the conversion itself is Latin-1 to UTF-8).
    zq_cv_handle *cv = open("en_us.utf8", "en_us.8859-1");
    ASSERT_NE(cv, nullptr);
    cv->expansion = 1.5f;
    // The last row multiplies 2147483632 by 1.5, about 3.2 billion. That does not fit in an
    // int32_t, so the answer is -1 and not a wrapped size.
    struct row {
        const char *why;
        zq_cv_handle *cv;
        int32_t n;
        int32_t size;
    } rows[] = {
        {"3 bytes need 4.5, raised", cv, 3, 5},
        {"a whole product stays", cv, 4, 6},
        {"nothing needs nothing", cv, 0, 0},
        {"without a handle n itself", nullptr, 7, 7},
        {"a negative count", cv, -1, -1},
        {"past what a block can hold", cv, 0x7FFFFFF0, -1},
    };
    for (const row &r : rows)
        EXPECT_EQ(lvx_conv_outlen(r.cv, r.n), r.size) << r.why;

    // The growable buffer is sized the same way: a given length of 3 needs 5, a terminated
    // text of 3 characters 6 (its terminator is converted with it).
    lvx_growbuf buf{0, nullptr};
    const int32_t three = 3;
    EXPECT_EQ(lvx_conv_tobuf(cv, "abc", &three, &buf), 3);
    EXPECT_EQ(buf.size, 5);
    // With the recorded size back at 0, the second call has to size the buffer anew, and the 6
    // comes from that call alone.
    buf.size = 0;
    EXPECT_EQ(lvx_conv_tobuf(cv, "abc", nullptr, &buf), 4);
    EXPECT_EQ(buf.size, 6);
    crtv_free(buf.data);
}

// One conversion into a buffer of the given size. The result is the number of bytes written or -1,
// and out is compared only when it is not negative.
struct into_row {
    const char *why;
    bool latin_to_utf8;   // else UTF-8 to Latin-1
    std::string in;
    bool terminated;      // no length given
    int32_t size;
    int32_t result;
    std::string out;
    int32_t cut;
    int32_t code;         // thread's locale error word after a failure
};

TEST_F(Convert, IntoACallerBuffer)
{
    // Output is cut only between characters. Three accented letters need 6 bytes, so 4 bytes hold
    // two of them; in 2 bytes "a" fits but the next character would end at 3, so only 1 byte is
    // written. The last two rows differ in cause, a euro sign that Latin-1 lacks and a lead byte
    // with nothing after it, yet report the same code.
    const std::vector<into_row> rows = {
        {"converted whole", true, latin_cafe, false, 16, 5, utf8_cafe, 0, 0},
        {"a terminated text brings its terminator", true, latin_cafe, true, 16, 6,
         std::string(utf8_cafe, 6), 0, 0},
        {"6 bytes needed, 4 there: cut", true, "\xE9\xE9\xE9", false, 4, 4, "\xC3\xA9\xC3\xA9", 1, 0},
        {"cut before a character that does not fit whole", true, "a\xE9", false, 2, 1, "a", 1, 0},
        {"back to Latin-1", false, utf8_cafe, false, 16, 4, latin_cafe, 0, 0},
        {"a character Latin-1 lacks", false, "\xE2\x82\xAC", false, 16, -1, "", 0, -23103},
        {"a broken character", false, "a\xC3", false, 16, -1, "", 0, -23103},
    };
    for (const into_row &r : rows) {
        SCOPED_TRACE(r.why);
        // Cleared for each row, so that a code left by an earlier failure cannot be taken for this
        // row's.
        set_lvxerrno(0);
        char out[32] = {};
        // Seeded with a value that is neither 0 nor 1: the call must write the flag even when the
        // conversion fails.
        int32_t cut = 7;
        const auto n = static_cast<int32_t>(r.in.size());
        // The length counts the text without its NUL. A null length means up to and including the
        // NUL, which is why the terminated row returns 6 and not 5.
        const int32_t got = lvx_conv_into(r.latin_to_utf8 ? to_utf8 : to_latin, r.in.c_str(),
                                          r.terminated ? nullptr : &n, out, r.size, &cut);
        EXPECT_EQ(got, r.result);
        if (got >= 0) {
            EXPECT_EQ(text(out, got), r.out);
        }
        EXPECT_EQ(cut, r.cut);
        EXPECT_EQ(get_lvxerrno_tcb(rt_check_alltcb()), r.code);
    }
}

TEST_F(Convert, WithoutAHandleTheTextIsCopied)
{
    char out[8] = {};
    int32_t cut = 7;
    // Returns 0 here, not the number of bytes copied. A caller must not use the result as a length
    // when there is no handle.
    EXPECT_EQ(lvx_conv_into(nullptr, "abc", nullptr, out, sizeof out, &cut), 0);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(cut, 0);
    // The three characters fill the room of 3 completely. The NUL that ends the string read below
    // is provided by this clearing.
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(lvx_conv_into(nullptr, "abcdef", nullptr, out, 3, &cut), 0);
    EXPECT_EQ(std::string(out), "abc");
    EXPECT_EQ(cut, 1) << "a copy cut short says so";

    char room[8] = "abc";
    EXPECT_EQ(lvx_conv_inplace(nullptr, room, nullptr, sizeof room, &cut), 0);
    EXPECT_STREQ(room, "abc");

    char *block = nullptr;
    const int32_t two = 2;
    EXPECT_EQ(lvx_conv_alloc(nullptr, "abc", &two, &block), 0);
    ASSERT_NE(block, nullptr);
    // The length of 2 leaves out a terminator, yet the new block has one.
    EXPECT_STREQ(block, "ab");
    crtv_free(block);

    // Without a length the terminator is counted, giving 4 for three characters; a given length
    // comes back as it is.
    EXPECT_EQ(lvx_conv_len(nullptr, "abc", nullptr), 4);
    EXPECT_EQ(lvx_conv_len(nullptr, "abc", &two), 2);
    EXPECT_EQ(lvx_conv_outlen(nullptr, 9), 9);
}

TEST_F(Convert, BadArgumentsAreRefused)
{
    char out[8];
    char text[8] = "abc";
    const int32_t zero = 0;
    const int32_t minus = -1;
    lvx_growbuf buf{0, nullptr};
    char *block = nullptr;
    int32_t cut = 0;
    // Runs the same calls with and without a handle, since the plain copy must refuse the same
    // arguments as a conversion.
    for (zq_cv_handle *cv : {to_utf8, static_cast<zq_cv_handle *>(nullptr)}) {
        SCOPED_TRACE(cv != nullptr ? "with a handle" : "without a handle");
        // All the calls run while this list is built, in the order written. The error word checked
        // after the loop is therefore the one left when the last of them has returned.
        const std::vector<std::pair<const char *, int32_t>> calls = {
            {"into: null text", lvx_conv_into(cv, nullptr, nullptr, out, 8, &cut)},
            {"into: no room", lvx_conv_into(cv, "a", nullptr, out, 0, &cut)},
            {"into: length 0", lvx_conv_into(cv, "a", &zero, out, 8, &cut)},
            {"inplace: null text", lvx_conv_inplace(cv, nullptr, nullptr, 8, &cut)},
            {"inplace: no room", lvx_conv_inplace(cv, text, nullptr, 0, &cut)},
            {"alloc: null text", lvx_conv_alloc(cv, nullptr, nullptr, &block)},
            {"alloc: length 0", lvx_conv_alloc(cv, "a", &zero, &block)},
            {"len: negative length", lvx_conv_len(cv, "a", &minus)},
            {"tobuf: null buffer", lvx_conv_tobuf(cv, "a", nullptr, nullptr)},
            {"tobuf: length 0", lvx_conv_tobuf(cv, "a", &zero, &buf)},
        };
        for (auto &[why, rc] : calls)
            EXPECT_EQ(rc, -1) << why;
        EXPECT_EQ(get_lvxerrno_tcb(rt_check_alltcb()), -23112);
        EXPECT_EQ(block, nullptr);
    }
    // The refused calls with a real buffer must not have allocated anything, so there is nothing
    // to free.
    EXPECT_EQ(buf.data, nullptr);
}

TEST_F(Convert, InPlaceAllocatedAndIntoAGrowableBuffer)
{
    // In place: the converted bytes replace the text; the caller terminates them.
    char room[16] = {};
    std::strcpy(room, latin_cafe);
    int32_t cut = 7;
    // Unlike lvx_conv_into, a null length does not bring the terminator along here: the 4
    // characters give 5, not 6.
    ASSERT_EQ(lvx_conv_inplace(to_utf8, room, nullptr, sizeof room, &cut), 5);
    EXPECT_EQ(text(room, 5), utf8_cafe);
    EXPECT_EQ(cut, 0);
    std::strcpy(room, "\xE9\xE9\xE9");
    // Three accented letters would need 6 bytes; a room of 4 takes two of them and sets cut.
    EXPECT_EQ(lvx_conv_inplace(to_utf8, room, nullptr, 4, &cut), 4);
    EXPECT_EQ(cut, 1);
    std::strcpy(room, "\xE2\x82\xAC");
    EXPECT_EQ(lvx_conv_inplace(to_latin, room, nullptr, sizeof room, &cut), -1);
    EXPECT_STREQ(room, "\xE2\x82\xAC") << "a failed conversion leaves the text";

    // A new block, owned by the caller; a failure leaves none.
    char *block = nullptr;
    ASSERT_EQ(lvx_conv_alloc(to_utf8, latin_cafe, nullptr, &block), 6);
    EXPECT_STREQ(block, utf8_cafe);
    crtv_free(block);
    // Taken once the earlier block is freed, as the baseline for the failed conversion and for
    // each run of the sweep below.
    const long live = rt_test::live.load();
    EXPECT_EQ(lvx_conv_alloc(to_latin, "x\xE2\x82\xAC", nullptr, &block), -1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(get_lvxerrno_tcb(rt_check_alltcb()), -23103);
    EXPECT_EQ(rt_test::live.load(), live);
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        bool failed = false;
        // The helper reports through failed whether the allocation was made to fail in this run,
        // so the body checks both outcomes.
        const int32_t n = rt_test::with_failing_allocation(
            shot, &failed, [&] { return lvx_conv_alloc(to_utf8, latin_cafe, nullptr, &block); });
        EXPECT_EQ(n, failed ? -1 : 6);
        if (failed) {
            EXPECT_EQ(get_lvxerrno_tcb(rt_check_alltcb()), -23102);
            EXPECT_EQ(rt_test::live.load(), live) << "a failed conversion keeps nothing";
        } else {
            EXPECT_STREQ(block, utf8_cafe);
            // Freed within the run, so that the count of live blocks is back at the baseline for
            // the next one.
            crtv_free(block);
        }
    });

    // The length of the converted text, the terminator's conversion included.
    set_lvxerrno(-23103);
    EXPECT_EQ(lvx_conv_len(to_utf8, latin_cafe, nullptr), 6);
    EXPECT_EQ(get_lvxerrno_tcb(rt_check_alltcb()), 0);

    // A growable buffer grows only when it must and keeps its data when it cannot.
    lvx_growbuf buf{0, nullptr};
    const int32_t four = 4;
    ASSERT_EQ(lvx_conv_tobuf(to_utf8, latin_cafe, &four, &buf), 5);
    EXPECT_EQ(text(buf.data, 5), utf8_cafe);
    // Remembers size and address. The next call needs 3 bytes, which the buffer already holds room
    // for, so neither may change.
    const int32_t grown = buf.size;
    char *data = buf.data;
    EXPECT_EQ(lvx_conv_tobuf(to_utf8, "ab", nullptr, &buf), 3);
    EXPECT_EQ(buf.data, data);
    EXPECT_EQ(buf.size, grown);
    // Forty characters of two bytes each, plus the terminator, make the 81 expected below and
    // force the buffer to grow.
    const std::string longer(40, '\xE9');
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // Each run starts from the current block under a separate descriptor. After a failure that
        // block must still be in place with its old size, ready for the next run.
        lvx_growbuf copy{buf.size, data};
        bool failed = false;
        const int32_t n = rt_test::with_failing_allocation(
            shot, &failed, [&] { return lvx_conv_tobuf(to_utf8, longer.c_str(), nullptr, &copy); });
        if (failed) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(get_lvxerrno_tcb(rt_check_alltcb()), -23102);
            EXPECT_EQ(copy.data, data);
            EXPECT_EQ(copy.size, grown);
        } else {
            EXPECT_EQ(n, 81);
            EXPECT_GE(copy.size, 81);
            // Growing may have moved the block, so the old address must not be used again. Both
            // variables take the new one, and the final free releases it.
            data = copy.data;
            buf = copy;
        }
    });
    crtv_free(buf.data);
}

TEST_F(Convert, EntryPointsBetweenTwoLocaleSpecifications)
{
    struct needed_row {
        const char *a;
        const char *b;
        int32_t rc;
    } needed[] = {
        {"en_US.1252", "en_US.CP1252", 0},
        {"en_US.819", "en_us.8859-1", 0},
        {"en_US.819", "en_US.utf8", 1},
        {"en_US.nosuchset", "en_US.819", -1},
        {nullptr, "en_US.819", -1},
    };
    for (const needed_row &r : needed)
        EXPECT_EQ(vlm_zq_conv_needed(r.a, r.b), r.rc) << (r.a ? r.a : "null") << " " << r.b;

    // The address of this thread's error word is kept and read again after later calls, so those
    // calls must report into the same word.
    int32_t *word = _zq_ext_errno(static_cast<zq_locale *>(get_lvx_locale()));
    ASSERT_NE(word, nullptr);

    // A conversion, with the NUL after what it wrote.
    unsigned char out[16];
    // Filled with x, not zeros, so that the NUL after the converted text can only come from the
    // call.
    std::memset(out, 'x', sizeof out);
    unsigned char *o = out;
    // One byte less than the array, leaving space for the NUL, which is not counted: 15 less the 5
    // bytes written leaves 10.
    int32_t out_room = 15;
    const auto *in = reinterpret_cast<const unsigned char *>(latin_cafe);
    int32_t in_room = 4;
    EXPECT_EQ(vlm_zq_cv_mconv(nullptr, &o, &out_room, "en_US.utf8", &in, &in_room, "en_US.819"), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(out), utf8_cafe);
    EXPECT_EQ(out_room, 10);
    EXPECT_EQ(in_room, 0);

    // The same code set on both sides: a copy, cut where the room ends.
    o = out;
    // A call uses up the counts it is given, so they are set again before each one.
    out_room = 2;
    in = reinterpret_cast<const unsigned char *>("abc");
    in_room = 3;
    // Reports the lack of room but still delivers what fits: "ab" is written and terminated, and
    // in_room says that one byte is left to convert.
    EXPECT_EQ(vlm_zq_cv_mconv(nullptr, &o, &out_room, "en_US.1252", &in, &in_room, "en_US.CP1252"),
              ZQ_E2BIG);
    EXPECT_STREQ(reinterpret_cast<char *>(out), "ab");
    EXPECT_EQ(in_room, 1);

    // A character without a conversion reports the library's error number.
    o = out;
    out_room = 15;
    in = reinterpret_cast<const unsigned char *>("\xE2\x82\xAC");
    in_room = 3;
    EXPECT_EQ(vlm_zq_cv_mconv(nullptr, &o, &out_room, "en_US.819", &in, &in_room, "en_US.utf8"),
              ZQ_EILSEQ);
    // The number arrives both as the return value and in the thread's error word.
    EXPECT_EQ(*word, ZQ_EILSEQ);

    // No conversion to load: error 8 in the current locale.
    *word = 0;
    o = out;
    out_room = 15;
    in_room = 3;
    // Here the return value is only -1 and the library's number is found in the error word alone,
    // unlike the invalid character above.
    EXPECT_EQ(vlm_zq_cv_mconv(nullptr, &o, &out_room, "en_US.nosuchset", &in, &in_room, "en_US.819"), -1);
    EXPECT_EQ(*word, ZQ_ENOFILE);
    EXPECT_EQ(vlm_zq_cv_outbuflen("en_US.nosuchset", "en_US.819", 4), -1);

    EXPECT_EQ(vlm_zq_cv_outbuflen("en_US.1252", "en_US.CP1252", 10), 10);
    // Each of the 10 bytes may become two, so 20 is the least that is enough. Only this lower
    // bound is checked, since the size depends on the conversion's factor.
    EXPECT_GE(vlm_zq_cv_outbuflen("en_US.utf8", "en_US.819", 10), 20);

    // The single-byte table is the caller's; none between equal or multibyte code sets.
    unsigned char *table = reinterpret_cast<unsigned char *>(1);
    ASSERT_EQ(vlm_zq_cv_sb2sb_table("en_US.819", "en_US.1252", &table), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table['A'], 'A');
    EXPECT_EQ(table[0xE9], 0xE9);
    crtv_free(table);
    // The variable still holds the old address, so the null must have been written by the call.
    // The return value is 0 as well: having no table is not an error.
    EXPECT_EQ(vlm_zq_cv_sb2sb_table("en_US.1252", "en_US.CP1252", &table), 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(vlm_zq_cv_sb2sb_table("en_US.utf8", "en_US.819", &table), 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(vlm_zq_cv_sb2sb_table("en_US.819", "en_US.1252", nullptr), -1);
}

TEST_F(Convert, FileNamesGoThroughTheContextsFileNameConversion)
{
    kit_test::scratch_dir dir{"cvfiles"};
    const std::string base = dir.path().string() + "/";
    // Paths are written in UTF-8 and the file system takes Latin-1.
    get_lvx_env()->settings->cv_filename = to_latin;
    FILE *f = cv_fopen((base + utf8_cafe).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Opens the Latin-1 name directly, past the wrappers, so it sees what is really on disk.
    EXPECT_TRUE(std::ifstream(base + latin_cafe).good()) << "the file has its Latin-1 name";
    EXPECT_EQ(cv_access((base + utf8_cafe).c_str(), 0), 0);

    // Cleared first so that the EILSEQ can only come from the call, which fails because the euro
    // sign has no Latin-1 form.
    errno = 0;
    EXPECT_EQ(cv_fopen((base + "\xE2\x82\xAC").c_str(), "w"), nullptr);
    EXPECT_EQ(errno, EILSEQ);
    const std::string deep = base + std::string(300, 'd');
    EXPECT_EQ(cv_access(deep.c_str(), 0), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(cv_access(nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);

    // Without the conversion the path reaches the file system as given.
    get_lvx_env()->settings->cv_filename = nullptr;
    // The file made above exists only under its Latin-1 name. With no conversion the UTF-8
    // spelling names a different file, which is not there.
    EXPECT_EQ(cv_access((base + utf8_cafe).c_str(), 0), -1);
    EXPECT_EQ(cv_access((base + latin_cafe).c_str(), 0), 0);
}

} // namespace
