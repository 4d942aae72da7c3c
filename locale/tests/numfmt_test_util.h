// Helpers of the number and money text tests: a shipped locale loaded from the build tree,
// wide texts from ASCII, and conventions swapped in for one test and put back after it.
#ifndef LOCALE_TESTS_NUMFMT_TEST_UTIL_H
#define LOCALE_TESTS_NUMFMT_TEST_UTIL_H

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_context.h"
#include "zq_numfmt.h"

namespace numfmt_test {

// A terminated wide text of the ASCII characters of s (their wide values are their codes).
inline std::vector<zq_wchar> w(const std::string &s)
{
    std::vector<zq_wchar> out;
    for (unsigned char c : s)
        out.push_back(c);
    out.push_back(0);
    return out;
}

// The ASCII text of a terminated wide text; other values as "<hex>".
inline std::string a(const zq_wchar *s)
{
    std::string out;
    for (; *s != 0; ++s) {
        if (*s < 128) {
            out += static_cast<char>(*s);
        } else {
            char buf[16];
            snprintf(buf, sizeof buf, "<%X>", *s);
            out += buf;
        }
    }
    return out;
}

inline int32_t err(zq_locale *ctx) { return *_zq_ext_errno(ctx); }
inline void clear(zq_locale *ctx) { *_zq_ext_errno(ctx) = 0; }

// A shipped locale of the build tree, loaded once per test.
class ShippedLocale : public ::testing::Test {
protected:
    explicit ShippedLocale(const char *spec = "en_us.8859-1") : spec_(spec) {}
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.env.set("VELMORTADIR", build != nullptr ? build : ".");
        ASSERT_EQ(zq_lc_load(&ctx, spec_, nullptr, nullptr), 0) << spec_;
        saved = ctx->lc_values;
        clear(ctx);
    }
    void TearDown() override
    {
        if (ctx != nullptr) {
            ctx->lc_values = saved;
            zq_lc_unload(ctx);
        }
    }

    // Conventions of the test's own, valid until the test ends; lc_values is put back then.
    zq_wchar *text(const std::string &s)
    {
        texts.push_back(w(s));
        return texts.back().data();
    }
    void numeric(const std::string &point, const std::string &sep, std::vector<int32_t> groups,
                 const std::string &pos = "+", const std::string &neg = "-")
    {
        zq_lc_values &v = ctx->lc_values;
        v.decimal_point_w = text(point);
        v.thousands_sep_w = text(sep);
        v.grouping = grouping(groups);
        v.num_positive_sign_w = text(pos);
        v.num_negative_sign_w = text(neg);
    }
    static zq_grouping grouping(const std::vector<int32_t> &groups)
    {
        zq_grouping g{};
        g.count = static_cast<int32_t>(groups.size());
        for (size_t i = 0; i < groups.size(); ++i)
            g.sizes[i] = groups[i];
        return g;
    }

    lc_test::isolated_env env;
    const char *spec_;
    zq_locale *ctx = nullptr;
    zq_lc_values saved{};
    std::vector<std::vector<zq_wchar>> texts;
};

} // namespace numfmt_test

#endif
