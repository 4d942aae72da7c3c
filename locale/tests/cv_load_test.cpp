// Conversion handles: reading the conversion object file and its failures with their log
// lines, the converter and byte table chosen at load, the opens by file name, by code-set
// names, by locale specifications and by code-set numbers, release, and buffer sizes.
#include <climits>
#include <cstring>
#include <functional>

#include "cv_test_util.h"
#include "lc_conv.h"
#include "lc_support.h"

namespace {

using cv_test::error_of;
using cv_test::fixture;
using cv_test::loaded;

// Turns logging on before each test, so that a test can check the lines an open leaves behind as
// well as its result.
class CvLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.env.set("LVXLOG", "on");
        zq_diag_settings();
    }
    void TearDown() override { zq_diag_settings(); }
    // Reads the file anew on each call, so lines written since the last call are seen.
    std::vector<std::string> log() const
    {
        return lc_test::lines_of(lc_test::read_file(env.log_file()));
    }
    // Looks for the text anywhere in a line, so whatever stands in front of the message does not
    // matter.
    bool logged(const std::string &line) const
    {
        for (const std::string &l : log())
            if (l.find(line) != std::string::npos)
                return true;
        return false;
    }
    lc_test::isolated_env env;
};

TEST_F(CvLoad, FileFieldsAndTheirFailures)
{
    // Each row edits one part of a working fixture and names the resulting error. A null log_line
    // means that the log is not checked for that row.
    struct file_case {
        const char *what;
        std::function<void(fixture &)> change;
        int32_t err; // 0: loads
        const char *log_line;
    } cases[] = {
        {"the base file", [](fixture &) {}, 0, "CVO file loaded successfully."},
        {"wrong type", [](fixture &f) { f.type = "FILE_TYPE=charmap_object"; }, ZQ_ENOFILE,
         "Invalid CVO file. Wrong FILE_TYPE."},
        {"compiler version 8", [](fixture &f) { f.version = "COMPILER_VERSION=8"; }, ZQ_ENOFILE,
         "Invalid CVO file. Wrong Version."},
        {"file ends in the header", [](fixture &f) { f.header = "HEADER_LENGTH=90"; }, ZQ_ENOFILE,
         nullptr},
        {"target length 0", [](fixture &f) { f.numbers = "1 0 0 0 1 2 1"; }, ZQ_ENOFILE,
         "cv->target_max_len should be in range 1..4"},
        {"target length 5", [](fixture &f) { f.numbers = "1 5 0 0 1 2 1"; }, ZQ_ENOFILE,
         "cv->target_max_len should be in range 1..4"},
        {"shift sequence of 5 bytes", [](fixture &f) { f.sequences = "50102030405000"; },
         ZQ_ENOFILE, nullptr},
        {"shift sequence with a bad digit", [](fixture &f) { f.sequences = "1G1000"; },
         ZQ_ENOFILE, nullptr},
        {"missing numbers", [](fixture &f) { f.numbers = "x"; }, ZQ_ENOFILE, nullptr},
        {"factor not a number", [](fixture &f) { f.factor = "x"; }, ZQ_ENOFILE, nullptr},
        {"negative factor", [](fixture &f) { f.factor = "-1.5"; }, ZQ_ENOFILE, nullptr},
        {"value longer than the target's characters",
         [](fixture &f) { f.chars.push_back({"Z", "13414243"}); }, ZQ_ENOMEM, nullptr},
        {"trie of 5-byte characters", [](fixture &f) { f.tries = "5 1 1\n00\n1 0\n00000000\n"; },
         ZQ_ECHARLEN, nullptr},
        {"trie cut short", [](fixture &f) { f.tries = "1 1 1\n00\n1 1\n4100"; }, ZQ_ENOMEM,
         nullptr},
        {"second trie missing", [](fixture &f) { f.shifts = "1 0"; }, ZQ_ENOMEM, nullptr},
    };
    // Even a failed load returns a handle of its own, not a static one, because the caller reads
    // the error from it. Errors in the header and the text fields give ZQ_ENOFILE; a trie cut
    // short or absent, or a value that is too long, gives ZQ_ENOMEM; a trie for 5-byte characters
    // gives ZQ_ECHARLEN.
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.what);
        fixture f;
        c.change(f);
        loaded h(f);
        ASSERT_NE(h.cv, nullptr);
        EXPECT_FALSE(zq_cv_is_static(h.cv));
        EXPECT_EQ(h.rc, c.err == 0 ? 0 : -1);
        EXPECT_EQ(error_of(h.cv), c.err);
        if (c.log_line != nullptr) {
            EXPECT_TRUE(logged(c.log_line));
        }
        if (c.err != 0) {
            // A failed handle converts nothing and keeps its error.
            const unsigned char *in = reinterpret_cast<const unsigned char *>("A");
            unsigned char buf[4];
            unsigned char *out = buf;
            int32_t len = 1;
            int32_t room = 4;
            EXPECT_EQ(zq_miconv(h.cv, &in, &len, &out, &room, nullptr), -1);
            // The conversion attempt must not replace the load error with one of its own.
            EXPECT_EQ(error_of(h.cv), c.err);
        }
    }
}

TEST_F(CvLoad, FieldsOfTheHandle)
{
    fixture f;
    // Reads as 2 with 1B 24, 2 with 1B 28, 3 with 01 02 03, and a final 0 for an empty fourth
    // sequence.
    f.sequences = "21B2421B2830102030";
    // Seven different values, so that two numbers stored in each other's place would show up in
    // the loop below.
    f.numbers = "1 2 3 4 5 6 7";
    // The factor may be written with an exponent.
    f.factor = "1.5e0";
    loaded h(f);
    ASSERT_EQ(h.rc, 0);
    EXPECT_EQ(h.cv->shift_len[0], 2);
    EXPECT_EQ(h.cv->shift_len[1], 2);
    EXPECT_EQ(h.cv->shift_len[2], 3);
    EXPECT_EQ(h.cv->shift_len[3], 0);
    EXPECT_EQ(memcmp(h.cv->shift_seq[0], "\x1B\x24", 2), 0);
    EXPECT_EQ(memcmp(h.cv->shift_seq[2], "\x01\x02\x03", 3), 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(h.cv->n[i], i + 1);
    }
    EXPECT_FLOAT_EQ(zq_iconv_expansion(h.cv), 1.5f);
    EXPECT_EQ(h.cv->second_trie, nullptr);
}

// Both failures hand back an allocated handle that carries the error, so the caller has to release
// it just as after a successful open.
TEST_F(CvLoad, NoFileAndNoName)
{
    zq_cv_handle *cv = nullptr;
    EXPECT_EQ(zq_iconv_open1(&cv, (env.dir.path() / "absent.cvo").c_str()), -1);
    ASSERT_NE(cv, nullptr);
    EXPECT_FALSE(zq_cv_is_static(cv));
    EXPECT_EQ(error_of(cv), ZQ_ENOFILE);
    EXPECT_EQ(zq_cv_unload(cv), 0);

    // Cleared so that the check after the call proves that this open stored a handle, not that the
    // released one is still there.
    cv = nullptr;
    EXPECT_EQ(zq_iconv_open1(&cv, nullptr), -1);
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(error_of(cv), ZQ_ENOFILE);
    EXPECT_EQ(zq_cv_unload(cv), 0);
}

// All 256 bytes to their complement, except the bytes in holes.
std::vector<cv_test::entry> byte_map(std::initializer_list<int> holes = {})
{
    std::vector<cv_test::entry> out;
    for (int b = 0; b < 256; ++b) {
        if (std::find(holes.begin(), holes.end(), b) != holes.end())
            continue;
        char v[8];
        // The digits 11 stand for a conversion of length 1, followed by the byte. For 41 hex the
        // complement is 255 - 65 = 190, giving 11BE. Four digits and the terminator fit in the 8
        // characters.
        snprintf(v, sizeof v, "11%02X", 255 - b);
        out.push_back({std::string(1, static_cast<char>(b)), v});
    }
    return out;
}

TEST_F(CvLoad, ConverterAndByteTableChosenAtLoad)
{
    // The numbers decide the converter: 2 2 in the fifth and sixth place gives two-byte units, 2 2
    // in the first and second gives swapped output, 1 1 in both pairs gives single bytes. The byte
    // table is a further step for single bytes: it needs a last number of 0 and a conversion for
    // all 256 bytes.
    struct choice_case {
        const char *what;
        const char *shifts;
        const char *numbers;
        std::vector<cv_test::entry> chars;
        zq_cv_converter converter;
        bool table;
    } cases[] = {
        {"general", "0 0", "1 2 0 0 1 2 0", fixture{}.chars, zq_cv_convert_general, false},
        {"two-byte units", "0 0", "1 2 0 0 2 2 0", fixture{}.chars, zq_cv_convert_units16, false},
        {"swapped two bytes", "0 0", "2 2 0 0 1 2 0", fixture{}.chars, zq_cv_convert_swapped16,
         false},
        {"single bytes, all convert", "0 0", "1 1 0 0 1 1 0", byte_map(), zq_cv_convert_single,
         true},
        {"single bytes, table not wanted", "0 0", "1 1 0 0 1 1 1", byte_map(),
         zq_cv_convert_single, false},
        {"single bytes, one without conversion", "0 0", "1 1 0 0 1 1 0", byte_map({0x80}),
         zq_cv_convert_single, false},
        // The stateless converters do not serve a target with shift states.
        {"target with shift states", "0 1", "1 1 0 0 1 1 0", byte_map(), zq_cv_convert_general,
         false},
    };
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.what);
        fixture f;
        f.shifts = c.shifts;
        f.numbers = c.numbers;
        f.chars = c.chars;
        loaded h(f);
        ASSERT_EQ(h.rc, 0);
        // A byte without a conversion only costs the table. The handle still loads without an
        // error and converts through the trie.
        EXPECT_EQ(error_of(h.cv), 0);
        EXPECT_EQ(h.cv->convert, c.converter);
        ASSERT_EQ(h.cv->sb_table != nullptr, c.table);
        // Runs only where a table is expected; elsewhere the pointer is null and must not be read.
        for (int b = 0; c.table && b < 256; ++b) {
            EXPECT_EQ(h.cv->sb_table[b], 255 - b) << b;
        }
    }
}

TEST_F(CvLoad, TheByteTableOutlivesTheHandle)
{
    fixture f;
    f.numbers = "1 1 0 0 1 1 0";
    f.chars = byte_map();
    env.dir.write("sb.cvo", f.text());
    zq_cv_handle *cv = nullptr;
    ASSERT_EQ(zq_iconv_open1(&cv, (env.dir.path() / "sb.cvo").c_str()), 0);
    // The pointer is copied out first because the handle cannot be read after its release.
    unsigned char *table = cv->sb_table;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(zq_cv_unload(cv), 0);
    EXPECT_EQ(table[0], 0xFF); // still readable: its user frees it
    zq_destroystring(table);
}

// Covers two ways to open: zq_iconv_open takes bare code-set names, zq_cv_open takes locale
// specifications and cuts the code set out between the dot and an @ or blank.
TEST_F(CvLoad, OpensByNamesAndSpecifications)
{
    // The file name has the source first, while both opens take the target first; the row with the
    // names the other way round therefore looks for tgt_src and fails.
    env.dir.write("cv/src_tgt.cvo", fixture{}.text());
    env.env.set("ZQ_PATH", env.dir.str() + "/cv");
    // The outcomes differ in ownership: handle is one of the caller's own, with or without an
    // error; none is a null pointer because nothing needs converting; no_file is the shared static
    // handle, given when the arguments yield no usable file name.
    enum outcome { handle, none, no_file };
    struct open_case {
        const char *what;
        std::function<int32_t(zq_cv_handle **)> open;
        // Success is 0 from zq_iconv_open but 1 from zq_cv_open, which keeps 0 for equal code
        // sets. Names are compared without regard to case, and zq_iconv_open treats equal ones as
        // a failure. In the row for long names, 1020 + 1 + 3 gives 1024 characters, one over the
        // limit.
        int32_t rc;
        outcome result;
    } cases[] = {
        {"names, target first", [](zq_cv_handle **cv) { return zq_iconv_open(cv, "tgt", "src"); },
         0, handle},
        {"names the other way", [](zq_cv_handle **cv) { return zq_iconv_open(cv, "src", "tgt"); },
         -1, handle},
        {"equal names", [](zq_cv_handle **cv) { return zq_iconv_open(cv, "Utf8", "utf8"); }, -1,
         no_file},
        {"null name", [](zq_cv_handle **cv) { return zq_iconv_open(cv, nullptr, "src"); }, -1,
         no_file},
        {"name over 1023 characters",
         [](zq_cv_handle **cv) { return zq_iconv_open(cv, std::string(1020, 't').c_str(), "src"); },
         -1, no_file},
        {"specifications",
         [](zq_cv_handle **cv) { return zq_cv_open(cv, "en_us.tgt@euro", "ja_jp.src"); }, 1,
         handle},
        {"code set cut at a blank",
         [](zq_cv_handle **cv) { return zq_cv_open(cv, "en_us.tgt x", "ja_jp.src"); }, 1, handle},
        {"same code set",
         [](zq_cv_handle **cv) { return zq_cv_open(cv, "en_us.UTF8", "de_de.utf8@x"); }, 0, none},
        {"specification without a code set",
         [](zq_cv_handle **cv) { return zq_cv_open(cv, "en_us", "ja_jp.src"); }, -1, no_file},
        {"empty code set",
         [](zq_cv_handle **cv) { return zq_cv_open(cv, "en_us.tgt", "ja_jp.@x"); }, -1, no_file},
        {"no such file", [](zq_cv_handle **cv) { return zq_cv_open(cv, "en_us.a", "ja_jp.b"); }, -1,
         handle},
    };
    for (const open_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a pointer that is not null, so that the row for equal code sets proves the
        // open stored null itself.
        zq_cv_handle *cv = reinterpret_cast<zq_cv_handle *>(&cv);
        EXPECT_EQ(c.open(&cv), c.rc);
        switch (c.result) {
        case handle:
            ASSERT_NE(cv, nullptr);
            EXPECT_FALSE(zq_cv_is_static(cv));
            EXPECT_EQ(error_of(cv), c.rc >= 0 ? 0 : ZQ_ENOFILE);
            break;
        case none:
            EXPECT_EQ(cv, nullptr);
            break;
        case no_file:
            EXPECT_EQ(cv, zq_cv_static_handle(ZQ_ENOFILE));
            break;
        }
        // Releasing null returns -1, so it is skipped; releasing the static handle does nothing
        // and returns 0.
        if (cv != nullptr) {
            EXPECT_EQ(zq_cv_unload(cv), 0);
        }
    }
}

TEST_F(CvLoad, OpensByCodeSetNumbers)
{
    const char *build = std::getenv("KIT_BUILD_DIR");
    env.env.set("VELMORTADIR", build != nullptr ? build : ".");
    // The name joins the two code-set numbers as four hex digits each, source first: 04e4 is 1252
    // and 0333 is 819, the number of 8859-1.
    env.dir.write("cv/04e40333.cvo", fixture{}.text());
    std::string dir = env.dir.str() + "/cv";
    // A code set that has a number but no matching file gives a handle of the caller's own with
    // ZQ_ENOFILE. A code set without a number, or a null source, fails before a file is looked for
    // and gives the static ZQ_EINVAL handle.
    struct number_case {
        const char *target;
        const char *source;
        int32_t rc;
        int32_t err;     // of the handle
        bool is_static;
    } cases[] = {
        {"en_us.8859-1", "en_us.cp1252", 1, 0, false},
        {"en_us.utf8", "en_us.cp1252", -1, ZQ_ENOFILE, false},
        {"en_us.nosuchset", "en_us.cp1252", -1, ZQ_EINVAL, true},
        {"en_us.8859-1", nullptr, -1, ZQ_EINVAL, true},
    };
    for (const number_case &c : cases) {
        SCOPED_TRACE(c.target);
        zq_cv_handle *cv = nullptr;
        EXPECT_EQ(zq_cv_load(&cv, c.target, c.source, nullptr, dir.c_str()), c.rc);
        ASSERT_NE(cv, nullptr);
        EXPECT_EQ(zq_cv_is_static(cv), c.is_static);
        EXPECT_EQ(error_of(cv), c.err);
        EXPECT_EQ(zq_cv_unload(cv), 0);
    }
    EXPECT_TRUE(logged("Opened: " + dir + "/04e40333.cvo"));

    // Not null beforehand, so the null found after the call must have been stored by it.
    zq_cv_handle *cv = reinterpret_cast<zq_cv_handle *>(&cv);
    // 8859-1 and 819 are two names for one number. The comparison is made on numbers, so no
    // conversion is needed and the result is 0 with no handle.
    EXPECT_EQ(zq_cv_load(&cv, "en_us.8859-1", "de_de.819", nullptr, dir.c_str()), 0);
    EXPECT_EQ(cv, nullptr);
}

TEST_F(CvLoad, ReleaseIgnoresTheStaticHandles)
{
    for (int32_t err : {ZQ_ENOMEM, ZQ_ENOFILE, ZQ_EINVAL}) {
        // Static handles are shared by all callers, so release must neither free them nor clear
        // their error; the error is read again afterwards to show this.
        zq_cv_handle *cv = zq_cv_static_handle(err);
        EXPECT_EQ(error_of(cv), err);
        EXPECT_EQ(zq_cv_unload(cv), 0);
        EXPECT_EQ(error_of(cv), err);
    }
    EXPECT_EQ(zq_cv_unload(nullptr), -1);
}

TEST_F(CvLoad, OutputBufferSizes)
{
    fixture f;
    f.factor = "1.5";
    loaded h(f);
    ASSERT_EQ(h.rc, 0);
    // The factor 1.5 gives 20 for 10 bytes, not 15, so the size is calculated with 2 per byte.
    // This also sets the limit: INT32_MAX / 2 + 1 is 1073741824, and twice that is 2147483648, one
    // more than an int32_t can hold. Without a handle the length comes back unchanged.
    struct size_case {
        zq_cv_handle *cv;
        int32_t n;
        int32_t size;
        int32_t err;
    } cases[] = {
        {h.cv, 10, 20, 0},
        {h.cv, 0, 0, 0},
        {h.cv, -1, -1, ZQ_EBADARG},
        {h.cv, INT32_MAX / 2 + 1, -1, ZQ_ERANGE},
        {nullptr, 7, 7, 0},
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.n);
        // The rows share one handle, so the error of an earlier row is cleared before the next is
        // judged.
        if (c.cv != nullptr)
            c.cv->cv_errno = 0;
        EXPECT_EQ(zq_cv_outbuflen(c.cv, c.n), c.size);
        if (c.cv != nullptr) {
            EXPECT_EQ(error_of(c.cv), c.err);
        }
    }
    EXPECT_FLOAT_EQ(zq_iconv_expansion(nullptr), 1.0f);
    // The bad length is still refused, but the static handle keeps ZQ_ENOFILE where an ordinary
    // one would change to ZQ_EBADARG.
    EXPECT_EQ(zq_cv_outbuflen(zq_cv_static_handle(ZQ_ENOFILE), -1), -1);
    EXPECT_EQ(error_of(zq_cv_static_handle(ZQ_ENOFILE)), ZQ_ENOFILE);
}

} // namespace
