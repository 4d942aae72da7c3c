// The conversion objects the kit ships, as the build writes them into the tree: found by
// code-set numbers, the single-byte pair total and reversible, fragments giving one pass,
// and every conversion checked against the C library's converter on a mixed corpus.
#include <iconv.h>

#include <cstring>

#include "cv_test_util.h"
#include "lc_conv.h"

namespace {

using cv_test::error_of;

// Runs conversion handles loaded by locale spec through cv_test::convert and compares the bytes,
// consumed counts and error codes with fixed tables and with iconv. Each shipped_set joins the
// name zq_cv_load takes, the name iconv_open takes and a number by which corpus_of picks its
// characters. VELMORTADIR must be set before a handle is loaded, so the fixture sets it first. The
// last test sends one corpus through both converters, character by character and then as a single
// text.
struct shipped_set {
    const char *spec;
    const char *iconv;
    uint16_t number;
};
const shipped_set cp1252{"en_us.cp1252", "CP1252", 0x04e4};
const shipped_set latin1{"en_us.8859-1", "ISO-8859-1", 0x0333};
const shipped_set utf8{"en_us.utf8", "UTF-8", 0xe01c};
const shipped_set eucjp{"ja_jp.ujis", "EUC-JP", 0xe007};
const shipped_set thai{"th_th.thai620", "TIS-620", 0xe01d};

class CvShipped : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.env.set("VELMORTADIR", build != nullptr ? build : ".");
    }
    // The target comes first, as in zq_cv_load, while the case tables list the source first. The
    // result is null when loading gave no handle or the handle carries an error, so callers assert
    // on it before use.
    zq_cv_handle *open(const shipped_set &target, const shipped_set &source)
    {
        zq_cv_handle *cv = nullptr;
        EXPECT_EQ(zq_cv_load(&cv, target.spec, source.spec, nullptr, nullptr), 1)
            << source.iconv << " to " << target.iconv << " (is the lvx_locales target built?)";
        // Recorded before the error check below, so that a handle rejected there is still
        // released. Static handles are left out and are never unloaded here.
        if (cv != nullptr && !zq_cv_is_static(cv))
            handles.push_back(cv);
        return cv != nullptr && error_of(cv) == 0 ? cv : nullptr;
    }
    void TearDown() override
    {
        for (zq_cv_handle *cv : handles) {
            // The table pointer is read from the handle, so it has to be released before the
            // handle goes.
            zq_destroystring(cv->sb_table);
            zq_cv_unload(cv);
        }
    }
    lc_test::isolated_env env;
    std::vector<zq_cv_handle *> handles;
};

// The count constructor keeps byte 0 as a string of one character; built from a C string it would
// be empty.
std::string one_byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST_F(CvShipped, SingleBytePairIsTotalAndComesBack)
{
    zq_cv_handle *there = open(latin1, cp1252);
    zq_cv_handle *back = open(cp1252, latin1);
    ASSERT_NE(there, nullptr);
    ASSERT_NE(back, nullptr);
    for (zq_cv_handle *cv : {there, back}) {
        // Both directions must use the table converter, and the table must exist before the loop
        // indexes it.
        EXPECT_EQ(cv->convert, zq_cv_convert_single);
        ASSERT_NE(cv->sb_table, nullptr);
    }
    for (int b = 0; b < 256; ++b) {
        cv_test::result r = cv_test::convert(there, one_byte(b));
        ASSERT_EQ(r.rc, 0) << b;
        ASSERT_EQ(r.out.size(), 1u);
        EXPECT_EQ(there->sb_table[b], static_cast<unsigned char>(r.out[0])) << b;
        // Bytes that differ in meaning are substitutes; the others are exact and unchanged.
        bool differs = b >= 0x80 && b <= 0x9F;
        // cv_test::convert starts the count at -1, so 0 as well as 1 shows that the conversion set
        // it.
        EXPECT_EQ(r.substituted, differs ? 1 : 0) << b;
        if (!differs) {
            EXPECT_EQ(static_cast<unsigned char>(r.out[0]), b);
        }
        // Substitutes have to come back too: 0x80 counts as substituted on the way out, yet must
        // return as 0x80. This means no two source bytes may share an output byte.
        cv_test::result home = cv_test::convert(back, r.out);
        ASSERT_EQ(home.rc, 0) << b;
        EXPECT_EQ(home.out, one_byte(b)) << b;
    }
}

TEST_F(CvShipped, ConversionStopsAtTheFirstCharacterWithoutOne)
{
    // In the first row "caf", the two bytes of é and the space make 6 bytes consumed and 5 written
    // before the euro sign, which Latin-1 lacks. In the second the literal is split because \x81c
    // would be read as one longer escape.
    struct stop_case {
        shipped_set source;
        shipped_set target;
        std::string in;
        std::string out; // converted before the failure
        size_t consumed;
    } cases[] = {
        {utf8, latin1, "caf\xC3\xA9 \xE2\x82\xAC 5", "caf\xE9 ", 6},
        {cp1252, utf8, "ab\x81" "c", "ab", 2},
        {eucjp, utf8, "a\xA4\xA2\xA9\xA1", "a\xE3\x81\x82", 3},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(std::string(c.source.iconv) + " to " + c.target.iconv);
        zq_cv_handle *cv = open(c.target, c.source);
        ASSERT_NE(cv, nullptr);
        cv_test::result r = cv_test::convert(cv, c.in);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.err, ZQ_EILSEQ);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.consumed, c.consumed);
    }
}

// UTF-8 to and from EUC-JP: "é" and its two-byte, three-byte and half-width forms.
TEST_F(CvShipped, KnownCharacters)
{
    // The EUC-JP rows cover two bytes from 0xA1 up, 0x8E with one byte and 0x8F with two. Thai
    // 0xA1 is U+0E01, whose three UTF-8 bytes are E0 B8 81.
    struct known_case {
        shipped_set source;
        shipped_set target;
        std::string in;
        std::string out;
    } cases[] = {
        {utf8, latin1, "\xC3\xA9", "\xE9"},
        {latin1, utf8, "\xE9", "\xC3\xA9"},
        {cp1252, utf8, "\x80", "\xE2\x82\xAC"},
        {utf8, eucjp, "\xEF\xBD\xA1", "\x8E\xA1"},
        {eucjp, utf8, "\x8E\xA1", "\xEF\xBD\xA1"},
        {utf8, eucjp, "\xC2\xA1", "\x8F\xA2\xC2"},
        {eucjp, utf8, "\xA4\xA2", "\xE3\x81\x82"},
        {thai, utf8, "\xA1", "\xE0\xB8\x81"},
    };
    for (const known_case &c : cases) {
        SCOPED_TRACE(std::string(c.source.iconv) + " to " + c.target.iconv);
        zq_cv_handle *cv = open(c.target, c.source);
        ASSERT_NE(cv, nullptr);
        cv_test::result r = cv_test::convert(cv, c.in);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.substituted, 0);
    }
}

TEST_F(CvShipped, FragmentsGiveOnePass)
{
    zq_cv_handle *cv = open(eucjp, utf8);
    ASSERT_NE(cv, nullptr);
    const std::string text = "ab\xE3\x81\x82\xEF\xBD\xA1\xC2\xA1x\xE6\xBC\xA2\xE5\xAD\x97.";
    cv_test::result whole = cv_test::convert(cv, text);
    ASSERT_EQ(whole.rc, 0);
    // The text has 18 bytes, so there are 19 cuts; the first and the last leave one fragment
    // empty.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Both calls share this state, so whatever the first leaves in it reaches the second.
        conv_state st{1, 0, 0, 0, nullptr};
        cv_test::result a = cv_test::convert(cv, text.substr(0, cut), true, 64, &st);
        // A character cut in two stays for the next fragment.
        EXPECT_TRUE(a.rc == 0 || a.err == ZQ_EINVAL);
        st.first_frag = 0;
        st.last_frag = 1;
        // Starts at the bytes consumed, not at the cut. With cut 3 the first call takes "ab" and
        // leaves 0xE3, so this one begins at offset 2 and sees the whole character E3 81 82.
        cv_test::result b = cv_test::convert(cv, text.substr(a.consumed), true, 64, &st);
        EXPECT_EQ(b.rc, 0);
        EXPECT_EQ(a.out + b.out, whole.out);
    }
}

// ---- Agreement with the C library's converter ----------------------------------------

// Characters of a code set to try: every byte of a single-byte set, every sequence EUC-JP
// can form, and for UTF-8 the basic plane with a sample of the planes above.
std::vector<std::string> corpus_of(const shipped_set &s)
{
    std::vector<std::string> out;
    if (s.number == utf8.number) {
        // For example 0x3042 gives E3 (0xE0 with 3), 81 (0x80 with 1) and 82 (0x80 with 2).
        // Surrogates are not checked here; the loop below skips them.
        auto encode = [](uint32_t u) {
            std::string b;
            if (u < 0x80) {
                b += static_cast<char>(u);
            } else if (u < 0x800) {
                b += static_cast<char>(0xC0 | (u >> 6));
                b += static_cast<char>(0x80 | (u & 0x3F));
            } else if (u < 0x10000) {
                b += static_cast<char>(0xE0 | (u >> 12));
                b += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                b += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                b += static_cast<char>(0xF0 | (u >> 18));
                b += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                b += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                b += static_cast<char>(0x80 | (u & 0x3F));
            }
            return b;
        };
        // Above the basic plane the step of 97 gives 10811 samples. As it is odd, the last
        // continuation byte still runs through all of its 64 values.
        for (uint32_t u = 0; u <= 0x10FFFF; u += u < 0x10000 ? 1 : 97)
            if (u < 0xD800 || u > 0xDFFF)
                out.push_back(encode(u));
        // Malformed: an overlong form, a surrogate, a lone continuation byte.
        out.insert(out.end(), {"\xC0\x80", "\xED\xA0\x80", "\x80"});
        return out;
    }
    for (int b = 0; b < 256; ++b)
        out.push_back(one_byte(b));
    if (s.number == eucjp.number) {
        // 94 values for each trailing byte make 8836 two-byte and 8836 three-byte sequences.
        // Unassigned ones are included, and the C library decides which of them must fail.
        for (int a = 0xA1; a <= 0xFE; ++a) {
            out.push_back(one_byte(0x8E) + one_byte(a));
            for (int b = 0xA1; b <= 0xFE; ++b) {
                out.push_back(one_byte(a) + one_byte(b));
                out.push_back(one_byte(0x8F) + one_byte(a) + one_byte(b));
            }
        }
    }
    return out;
}

// The C library's conversion of one character; false when it makes none.  A character it
// drops without a trace (it does so with the Unicode tag characters) counts as none: the
// kit's conversions never lose text silently.
bool glibc_convert(iconv_t cd, const std::string &in, std::string &out)
{
    // Null input puts the descriptor back in its initial state, so a character that failed does
    // not affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[32];
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // A call with null input but an output buffer writes out anything the converter still holds
    // back. A result of 0 matters here, since iconv counts inexact conversions in a positive one.
    if (r == 0 && il == 0)
        r = iconv(cd, nullptr, nullptr, &op, &ol);
    out.assign(buf, sizeof buf - ol);
    return r == 0 && il == 0 && !out.empty();
}

TEST_F(CvShipped, EveryConversionAgreesWithTheCLibrary)
{
    const shipped_set *pairs[][2] = {{&cp1252, &latin1}, {&latin1, &utf8}, {&cp1252, &utf8},
                                     {&eucjp, &utf8},    {&thai, &utf8}};
    for (const auto &p : pairs) {
        for (int dir = 0; dir < 2; ++dir) {
            const shipped_set &source = *p[dir];
            const shipped_set &target = *p[1 - dir];
            SCOPED_TRACE(std::string(source.iconv) + " to " + target.iconv);
            zq_cv_handle *cv = open(target, source);
            ASSERT_NE(cv, nullptr);
            iconv_t cd = iconv_open(target.iconv, source.iconv);
            ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
            bool single_pair = cv->convert == zq_cv_convert_single;
            std::string text;
            std::string expected;
            size_t mismatches = 0;
            float ratio = 0;
            for (const std::string &c : corpus_of(source)) {
                std::string want;
                bool glibc_ok = glibc_convert(cd, c, want);
                cv_test::result got = cv_test::convert(cv, c);
                // Where the C library fails, the handle must fail too, except that the single-byte
                // table has an answer for each byte and must then report a substitute. CP1252 0x80
                // to Latin-1 is such a case.
                bool same = glibc_ok ? got.rc == 0 && got.out == want && got.substituted == 0
                                     : got.rc != 0 || (single_pair && got.substituted == 1);
                // Only the first five are reported in detail, but all are counted for the check
                // after the loop.
                if (!same && ++mismatches <= 5) {
                    ADD_FAILURE() << "character of " << c.size() << " bytes, first "
                                  << static_cast<unsigned>(static_cast<unsigned char>(c[0]))
                                  << ": C library " << (glibc_ok ? "converts" : "fails")
                                  << ", handle gives rc " << got.rc << " error " << got.err;
                }
                // The largest growth of one character: Latin-1 0xE9 becomes two UTF-8 bytes and
                // gives 2, EUC-JP A4 A2 becomes three and gives 1.5. The handle must report
                // exactly this maximum, not just a bound.
                if (got.rc == 0) {
                    ratio = std::max(ratio, static_cast<float>(got.out.size()) /
                                                static_cast<float>(c.size()));
                }
                // Characters the C library rejects have no expected bytes to add. The zero byte is
                // compared on its own above but kept out of the joined text.
                if (glibc_ok && c != std::string(1, '\0')) {
                    text += c;
                    expected += want;
                }
            }
            iconv_close(cd);
            EXPECT_EQ(mismatches, 0u);
            EXPECT_FLOAT_EQ(zq_iconv_expansion(cv), ratio);

            // The whole corpus at once, into the room the handle asks for.
            int32_t room = zq_cv_outbuflen(cv, static_cast<int32_t>(text.size()));
            ASSERT_GE(room, static_cast<int32_t>(expected.size()));
            cv_test::result all = cv_test::convert(cv, text, true, room);
            EXPECT_EQ(all.rc, 0);
            // Compared as a condition so that a failure does not print the whole corpus.
            EXPECT_TRUE(all.out == expected) << "whole text differs";
        }
    }
}

} // namespace
