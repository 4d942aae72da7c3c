// Helpers of the text tests: the shipped UTF-8, EUC-JP and ISO 8859-1 contexts, the
// hand-written code sets of two-byte characters and of EUC-JP-style three-byte characters,
// byte literals and a byte view of results.
#ifndef LOCALE_TESTS_TEXT_TEST_UTIL_H
#define LOCALE_TESTS_TEXT_TEST_UTIL_H

#include <string>
#include <vector>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_context.h"

namespace text_test {

inline const unsigned char *u(const char *s)
{
    return reinterpret_cast<const unsigned char *>(s);
}

inline std::string hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i != 0)
            s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string build_dir()
{
    const char *b = std::getenv("KIT_BUILD_DIR");
    return b != nullptr ? b : ".";
}

// Contexts of the shipped locales and of the two-byte fixture, loaded for each test.
class TextLocales : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.env.set("VELMORTADIR", build_dir());
        for (const char *v : {"ZQ_ALL", "ZQ_CTYPE", "ZQ_LANG"})
            env.env.unset(v);
        ASSERT_EQ(zq_lc_load(&utf8, "en_us.utf8", nullptr, nullptr), 0);
        ASSERT_EQ(zq_lc_load(&eucjp, "ja_jp.ujis", nullptr, nullptr), 0);
        ASSERT_EQ(zq_lc_load(&latin1, "en_us.8859-1", nullptr, nullptr), 0);
        env.env.set("ZQ_PATH",
                    (lc_test::fixtures() / "locale").string() + ";" + build_dir() + "/lvx/cm3");
        ASSERT_EQ(zq_create_null_locale_4(&twobyte), 0);
        char *r = zq_setlocale_4(twobyte, ZQ_LC_CTYPE, "twobyte.lco");
        ASSERT_NE(r, nullptr);
        zq_destroystring(r);
        ASSERT_EQ(zq_create_null_locale_4(&threebyte), 0);
        r = zq_setlocale_4(threebyte, ZQ_LC_CTYPE, "threebyte.lco");
        ASSERT_NE(r, nullptr);
        zq_destroystring(r);
        for (zq_locale *c : {utf8, eucjp, latin1, twobyte, threebyte})
            err(c) = 0;
    }
    void TearDown() override
    {
        for (zq_locale *c : {utf8, eucjp, latin1, twobyte, threebyte})
            zq_lc_unload(c);
    }
    static int32_t &err(zq_locale *ctx) { return *_zq_ext_errno(ctx); }

    lc_test::isolated_env env;
    zq_locale *utf8 = nullptr;
    zq_locale *eucjp = nullptr;
    zq_locale *latin1 = nullptr;
    zq_locale *twobyte = nullptr;
    // ASCII, 8E A1 and 8F A1 A1: the EUC-JP forms that glibc maps and leaves unassigned.
    zq_locale *threebyte = nullptr;
};

} // namespace text_test

#endif
