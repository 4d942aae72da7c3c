// The shared runtime exports each DECIMAL and DATE function under its name, its underscore
// name and both ordinals, all reaching one entry.
#include <gtest/gtest.h>

#include <string>

#include "decimal.h"
#include "platform/module.h"
#include "sqliapi.h"

namespace {

struct export_case {
    const char *name;
    uint32_t ordinal;
};

const export_case exports[] = {
    {"decadd", 139},   {"deccmp", 140},    {"deccopy", 141},   {"decdiv", 147},
    {"decmul", 150},   {"decprec", 151},   {"decround", 152},  {"decsub", 153},
    {"dectrunc", 158}, {"rdayofweek", 161}, {"rjulmdy", 164},  {"rleapyear", 165},
    {"rmdyjul", 166},  {"rtoday", 168},
};

class ValueExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        mod_ = plat_load_library("clientrt");
        ASSERT_NE(mod_, nullptr);
    }
    void TearDown() override
    {
        if (mod_ != nullptr)
            plat_free_library(mod_);
    }
    plat_module *mod_ = nullptr;
};

TEST_F(ValueExports, NamesAndOrdinalsReachOneEntry)
{
    for (const export_case &e : exports) {
        SCOPED_TRACE(e.name);
        void *plain = plat_get_proc_address(mod_, e.name);
        ASSERT_NE(plain, nullptr);
        std::string underscored = "_";
        underscored += e.name;
        EXPECT_EQ(plat_get_proc_address(mod_, underscored.c_str()), plain);
        EXPECT_EQ(plat_get_proc_by_ordinal(mod_, e.ordinal), plain);
        EXPECT_EQ(plat_get_proc_by_ordinal(mod_, e.ordinal + 280), plain);
    }
}

TEST_F(ValueExports, UnderscoreNameGivesTheSameResult)
{
    using add_fn = int32_t (*)(const dec_t *, const dec_t *, dec_t *);
    const auto plain = reinterpret_cast<add_fn>(plat_get_proc_by_ordinal(mod_, 139));
    const auto under = reinterpret_cast<add_fn>(plat_get_proc_address(mod_, "_decadd"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(under, nullptr);
    dec_t a{};
    a.dec_pos = DEC_POS_POS;
    a.dec_exp = 1;
    a.dec_ndgts = 1;
    a.dec_dgts[0] = 7;
    dec_t r1{}, r2{};
    EXPECT_EQ(plain(&a, &a, &r1), 0);
    EXPECT_EQ(under(&a, &a, &r2), 0);
    EXPECT_EQ(r1.dec_exp, r2.dec_exp);
    EXPECT_EQ(r1.dec_ndgts, r2.dec_ndgts);
    EXPECT_EQ(r1.dec_dgts[0], 14);
    EXPECT_EQ(r2.dec_dgts[0], 14);
}

} // namespace
