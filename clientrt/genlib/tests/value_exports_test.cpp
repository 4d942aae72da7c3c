// A value function reached through the shared runtime's ordinal and through its underscore
// name is one function.  (Every name and ordinal of the list is checked by the shared
// library's own test, and the ordinals are pinned by the export baseline.)
#include <gtest/gtest.h>

#include <string>

#include "decimal.h"
#include "platform/module.h"
#include "vlmdefs.h"

namespace {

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
