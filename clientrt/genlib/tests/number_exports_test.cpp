// The shared runtime exports the DECIMAL machine-number and packed conversions and the INT8
// functions under their names, their underscore names and both ordinals, all reaching one
// entry; sibling libraries bind to these ordinals.
#include <gtest/gtest.h>

#include <string>

#include "decimal.h"
#include "int8.h"
#include "platform/module.h"

namespace {

// Looks up every function of a table in the loaded runtime library by plain name, underscored name
// and both ordinals, and requires the same address each time. A second test calls two of the
// functions through ordinals alone, to show that the numbers lead to the right code and not just
// to matching addresses. The fixture loads the library before each test and releases it
// afterwards, so an address is used only within the test that fetched it.
struct export_case {
    const char *name;
    uint32_t ordinal;
    uint32_t underscore_ordinal;
};

// No single rule gives the second ordinal from the first: deccvdbl to stdecimal are 280 apart,
// dectoflt is 205 apart, and the INT8 pairs are neighbours. A new row needs both numbers written
// out.
const export_case exports[] = {
    {"deccvdbl", 143, 423},      {"deccvflt", 144, 424},      {"deccvint", 145, 425},
    {"deccvlong", 146, 426},     {"dectodbl", 155, 435},      {"dectoint", 156, 436},
    {"dectolong", 157, 437},     {"lddecimal", 159, 439},     {"stdecimal", 169, 449},
    {"dectoflt", 404, 609},      {"vlm_int8cmp", 623, 624},   {"vlm_int8cvlong", 625, 626},
    {"vlm_int8tolong", 627, 628}, {"vlm_int8cvint", 629, 630}, {"vlm_int8toint", 631, 632},
    {"vlm_int8toint2", 633, 634}, {"vlm_int8toint4", 635, 636}, {"vlm_int8toasc", 639, 640},
    {"vlm_int8cvdec", 641, 642}, {"vlm_int8todec", 643, 644}, {"vlm_int8cvdbl", 645, 646},
    {"vlm_int8todbl", 647, 648}, {"vlm_int8cvflt", 649, 650}, {"vlm_int8toflt", 651, 652},
    {"vlm_int8sub", 653, 654},   {"vlm_int8add", 655, 656},   {"vlm_int8mul", 657, 658},
    {"vlm_int8div", 659, 660},   {"vlm_int8copy", 661, 662},  {"ldint8", 789, 790},
    {"stint8", 791, 792},
};

class NumberExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        mod_ = plat_load_library("clientrt");
        ASSERT_NE(mod_, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp has failed, and then there is no module
        // to free.
        if (mod_ != nullptr)
            plat_free_library(mod_);
    }
    plat_module *mod_ = nullptr;
};

TEST_F(NumberExports, NamesAndOrdinalsReachOneEntry)
{
    for (const export_case &e : exports) {
        SCOPED_TRACE(e.name);
        void *plain = plat_get_proc_address(mod_, e.name);
        ASSERT_NE(plain, nullptr);
        const std::string underscored = std::string("_") + e.name;
        EXPECT_EQ(plat_get_proc_address(mod_, underscored.c_str()), plain);
        EXPECT_EQ(plat_get_proc_by_ordinal(mod_, e.ordinal), plain);
        EXPECT_EQ(plat_get_proc_by_ordinal(mod_, e.underscore_ordinal), plain);
    }
}

TEST_F(NumberExports, ByOrdinalComputesTheSame)
{
    using mul_fn = int32_t (*)(const vlm_int8_t *, const vlm_int8_t *, vlm_int8_t *);
    // The cast is unchecked, so mul_fn must match the real signature of vlm_int8mul, whose ordinal
    // is 657.
    const auto mul = reinterpret_cast<mul_fn>(plat_get_proc_by_ordinal(mod_, 657));
    ASSERT_NE(mul, nullptr);
    vlm_int8_t a{{3, 0}, INT8_SIGN_NEG}, b{{5, 0}, INT8_SIGN_POS}, r{};
    EXPECT_EQ(mul(&a, &b, &r), 0);
    EXPECT_EQ(r.data[0], 15u);
    EXPECT_EQ(r.sign, INT8_SIGN_NEG);

    using st_fn = void (*)(const dec_t *, char *, int32_t);
    // 449 is the underscore ordinal of stdecimal, so this call covers the second ordinal column.
    const auto st = reinterpret_cast<st_fn>(plat_get_proc_by_ordinal(mod_, 449));
    ASSERT_NE(st, nullptr);
    dec_t d{};
    d.dec_pos = DEC_POS_POS;
    d.dec_exp = 1;
    d.dec_ndgts = 1;
    d.dec_dgts[0] = 7;
    char out[2] = {};
    st(&d, out, 2);
    // Plain char may be signed, in which case 0xC1 would compare as -63 without the cast.
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xC1);
    EXPECT_EQ(out[1], 7);
}

} // namespace
