// Text in the client locale: the character functions with a multibyte client locale (UTF-8)
// and with a one-byte one, and the two texts the library cuts to a buffer (a printed text, a
// reported input request), which are cut where a whole character ends.
#include "dkw_fixture.h"

#include "env_guard.h"
#include "zq_context.h"

namespace {

using dkw_test::dkw_fixture;
using dkw_test::record_event;
using dkw_test::seen;

class DkwText : public dkw_fixture {
protected:
    void SetUp() override
    {
        dkw_fixture::SetUp();
        const char *build = std::getenv("KIT_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        env.set("VELMORTADIR", build);
        ASSERT_EQ(zq_lc_load(&utf8, "en_us.utf8", nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        use_locale(nullptr);
        zq_lc_unload(utf8);
        dkw_fixture::TearDown();
    }
    // The client locale the runtime's global context names.
    static void use_locale(zq_locale *loc) { *static_cast<zq_locale **>(dkw_rt.lvx_env) = loc; }

    kit_test::env_guard env;
    zq_locale *utf8 = nullptr;
};

const char e_acute[] = "\xc3\xa9";      // two bytes
const char euro[] = "\xe2\x82\xac";     // three bytes

TEST_F(DkwText, CharacterFunctionsInBothKindsOfLocale)
{
    const std::string mixed = std::string(e_acute) + "a" + euro;
    const struct {
        const char *what;
        bool multibyte_locale;
        const char *p;
        int32_t multibyte, nbytes, next8bit;
    } cases[] = {
        {"utf-8: a two-byte character", true, e_acute, 1, 2, -1},
        {"utf-8: a three-byte character", true, euro, 1, 3, -1},
        {"utf-8: an ASCII letter", true, "a", 0, 1, 'a'},
        {"utf-8: null", true, nullptr, 1, 0, -1},
        {"one-byte: the same bytes", false, e_acute, 0, 1, 0xc3},
        {"one-byte: null", false, nullptr, 1, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        use_locale(c.multibyte_locale ? utf8 : nullptr);
        EXPECT_EQ(vlm_lvx_multibyte(c.p), c.multibyte);
        EXPECT_EQ(vlm_lvx_nbytes(c.p), c.nbytes);
        EXPECT_EQ(vlm_lvx_next8bit(c.p), c.next8bit);
    }
    use_locale(utf8);
    EXPECT_EQ(vlm_lvx_strbytes(mixed.c_str()), 6);
    const std::string broken = std::string(e_acute) + "\xff" + "z";
    EXPECT_EQ(vlm_lvx_strbytes(broken.c_str()), 2) << "up to the first byte that is no character";
}

TEST_F(DkwText, CopiesKeepWholeCharacters)
{
    use_locale(utf8);
    const std::string src = std::string(e_acute) + "a" + euro + "b";
    char dst[32];
    std::memset(dst, '#', sizeof dst);
    vlm_lvx_strncpy(dst, src.c_str(), 3);
    EXPECT_EQ(std::string(dst, 7), std::string(e_acute) + "a" + euro + "#") << "three characters, not terminated";
    std::memset(dst, '#', sizeof dst);
    vlm_lvx_strncpy(dst, src.c_str(), 10);
    EXPECT_STREQ(dst, src.c_str()) << "the terminator ends a longer copy";
    vlm_lvx_strcpy(dst, euro);
    vlm_lvx_strcat(dst, e_acute);
    EXPECT_EQ(std::string(dst), std::string(euro) + e_acute);
    use_locale(nullptr);
    std::memset(dst, '#', sizeof dst);
    vlm_lvx_strncpy(dst, "abcdef", 3);
    EXPECT_EQ(std::string(dst, 4), "abc#") << "strncpy in a one-byte locale";
}

TEST_F(DkwText, LongTextsAreCutAfterAWholeCharacter)
{
    use_locale(utf8);
    ASSERT_NE(tq_register_callback(nullptr, 6, &record_event, nullptr, nullptr), nullptr);
    std::string text;
    for (int i = 0; i < 256; ++i)
        text += e_acute;   // 512 bytes: the 256th character would end past the 511th byte
    tq_error_printf(nullptr, "%s", text.c_str());
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].text, text.substr(0, 510));

    std::string request;
    for (int i = 0; i < 120; ++i)
        request += e_acute;
    tq_windows_set_output_mode(1);
    char response[4] = "x";
    ::testing::internal::CaptureStderr();
    tq_windows_input_handler(request.c_str(), response, sizeof response);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // 255 bytes leave room for 112 of the two-byte characters after the head.
    const std::string head = "Cannot process input request \"";
    EXPECT_EQ(printed, head + request.substr(0, 224));
    EXPECT_EQ(std::string(dkw_input_answer()), printed);
    EXPECT_STREQ(response, "");
}

} // namespace
