// A locale object whose counts claim more than the file holds is refused, and no block the
// load asks for is sized from such a count: every allocation stays within the size of the
// file (and the fixed structures of a context).
#include <cstdlib>
#include <string>

#include "lc_support.h"
#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_context.h"

namespace {

size_t largest = 0;

void *recording_malloc(size_t n)
{
    if (n > largest)
        largest = n;
    return std::malloc(n);
}

void plain_free(void *p) { std::free(p); }

struct count_case {
    const char *why;
    const char *from; // text of the base fixture
    const char *to;   // what it becomes
    int32_t err;      // the error word after the failed load
};

class LoadBounds : public ::testing::TestWithParam<count_case> {
protected:
    void TearDown() override
    {
        zq_setextfunc(nullptr, ZQ_EXT_MALLOC, nullptr);
        zq_setextfunc(nullptr, ZQ_EXT_FREE, nullptr);
    }
    lc_test::isolated_env env;
};

TEST_P(LoadBounds, CountBeyondTheFileIsRefusedWithoutABlockSizedFromIt)
{
    const count_case &c = GetParam();
    std::string text = lc_test::read_file(lc_test::fixtures() / "locale" / "tiny.lco");
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.why;
    text.replace(at, strlen(c.from), c.to);
    env.dir.write("counts.lco", text);
    env.env.set("ZQ_PATH", env.dir.str());
    const char *build = std::getenv("KIT_BUILD_DIR");
    env.env.set("VELMORTADIR", build != nullptr ? build : ".");

    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_create_null_locale_4(&ctx), 0);
    largest = 0;
    zq_setextfunc(nullptr, ZQ_EXT_MALLOC, reinterpret_cast<zq_ext_func>(recording_malloc));
    zq_setextfunc(nullptr, ZQ_EXT_FREE, reinterpret_cast<zq_ext_func>(plain_free));
    char *r = zq_setlocale_4(ctx, ZQ_LC_ALL, "counts.lco");
    zq_setextfunc(nullptr, ZQ_EXT_MALLOC, nullptr);
    zq_setextfunc(nullptr, ZQ_EXT_FREE, nullptr);
    EXPECT_EQ(r, nullptr) << c.why;
    zq_destroystring(r);
    EXPECT_EQ(*_zq_ext_errno(ctx), c.err) << c.why;
    EXPECT_LE(largest, sizeof(zq_locale) + text.size() + 16) << c.why;
    zq_lc_unload(ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, LoadBounds,
    ::testing::Values(
        count_case{"shared trie: more state arrays and value blocks than the file holds",
                   "1 1 1\n0000\n1 1\n0000110004", "1 1 3\n0000\n9999999 9999999\n0000110004",
                   ZQ_ENOMEM},
        count_case{"case pairs: 65535 pairs in a file of a few hundred bytes", "\n4\n00000000",
                   "\n65535\n00000000", ZQ_ENOFILE},
        count_case{"collation: weights for 60001 indexes on 8 passes", "1 0 1 0 0 2\n0001\n",
                   "1 60000 8 0 0 2\n0001\n", ZQ_ENOFILE},
        count_case{"string: a length of 99999999 bytes", "### LC_NUMERIC\n1 2E",
                   "### LC_NUMERIC\n99999999 2E", ZQ_ENOFILE},
        count_case{"time: 256 era definitions", "\n2\n36 2B3A", "\n256\n36 2B3A", ZQ_ENOMEM}),
    [](const ::testing::TestParamInfo<count_case> &info) {
        return std::to_string(info.index);
    });

} // namespace
