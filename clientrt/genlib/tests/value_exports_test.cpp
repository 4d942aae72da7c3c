// Value functions reached through the shared runtime's ordinals and underscore names compute
// as the functions themselves.  (Every name and ordinal of the list is checked by the shared
// library's own test, and the ordinals are pinned by the export baseline.)
#include <gtest/gtest.h>

#include <string>

#include "decimal.h"
#include "int8.h"
#include "platform/module.h"
#include "vlmdefs.h"

namespace {

// Loads the client runtime before each test and unloads it afterwards, keeping the handle in mod_.
// Each test turns looked-up addresses into typed function pointers, checks them for null and
// compares what the calls return with fixed values. The casts are unchecked, so each alias must
// match the exported function's real signature. The pointers may be used only inside the test
// body, while the module is still loaded.
class ValueExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        mod_ = plat_load_library("clientrt");
        // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
        // that one tests mod_ for null.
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
    // Digits are base 100, so exponent 1 with the single digit 7 is the number 7. The sum 14 still
    // fits one digit, and dec_dgts[0] alone shows it.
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

TEST_F(ValueExports, ByOrdinalComputesTheSame)
{
    using mul_fn = int32_t (*)(const vlm_int8_t *, const vlm_int8_t *, vlm_int8_t *);
    const auto mul = reinterpret_cast<mul_fn>(plat_get_proc_by_ordinal(mod_, 657));
    ASSERT_NE(mul, nullptr);
    // Magnitude and sign are separate fields: -3 times 5 must give 15 in the low word and a
    // negative sign.
    vlm_int8_t a{{3, 0}, INT8_SIGN_NEG}, b{{5, 0}, INT8_SIGN_POS}, r{};
    EXPECT_EQ(mul(&a, &b, &r), 0);
    EXPECT_EQ(r.data[0], 15u);
    EXPECT_EQ(r.sign, INT8_SIGN_NEG);

    using st_fn = void (*)(const dec_t *, char *, int32_t);
    const auto st = reinterpret_cast<st_fn>(plat_get_proc_by_ordinal(mod_, 449));
    ASSERT_NE(st, nullptr);
    dec_t d{};
    d.dec_pos = DEC_POS_POS;
    d.dec_exp = 1;
    d.dec_ndgts = 1;
    d.dec_dgts[0] = 7;
    char out[2] = {};
    st(&d, out, 2);
    // Plain char may be signed, and 0xC1 would then compare as a negative number without the cast.
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xC1);
    EXPECT_EQ(out[1], 7);
}

TEST_F(ValueExports, TextConversionsByOrdinalAndUnderscoreName)
{
    using cvasc_fn = int32_t (*)(const char *, int32_t, dec_t *);
    using toasc_fn = int32_t (*)(const dec_t *, char *, int32_t, int32_t);
    using text_fn = char *(*)();
    const auto cvasc = reinterpret_cast<cvasc_fn>(plat_get_proc_by_ordinal(mod_, 142));
    const auto toasc = reinterpret_cast<toasc_fn>(plat_get_proc_address(mod_, "_dectoasc"));
    const auto point = reinterpret_cast<text_fn>(plat_get_proc_address(mod_, "_mondecm"));
    ASSERT_NE(cvasc, nullptr);
    ASSERT_NE(toasc, nullptr);
    ASSERT_NE(point, nullptr);
    dec_t d{};
    ASSERT_EQ(cvasc("-12.5", 5, &d), 0);
    char buf[8];
    ASSERT_EQ(toasc(&d, buf, 7, 2), 0);
    // The text "-12.50" takes six of the seven places and the last is a blank. The length is
    // passed explicitly because buf starts uninitialised and its eighth byte is not part of the
    // field.
    EXPECT_EQ(std::string(buf, 7), "-12.50 ");
    EXPECT_STREQ(point(), ".");
}

// The type-code and typed-value entries at their ordinals and under their underscore names.
TEST_F(ValueExports, TypeCodesAndValuesByOrdinalAndUnderscoreName)
{
    using map_fn = int32_t (*)(int32_t);
    using size_fn = int32_t (*)(int32_t, int32_t);
    const auto octype = reinterpret_cast<map_fn>(plat_get_proc_by_ordinal(mod_, 703));
    const auto octype_u = reinterpret_cast<map_fn>(plat_get_proc_address(mod_, "_rtoctype"));
    const auto sqltype = reinterpret_cast<map_fn>(plat_get_proc_by_ordinal(mod_, 268));
    const auto msize = reinterpret_cast<size_fn>(plat_get_proc_address(mod_, "_rtypmsize"));
    ASSERT_NE(octype, nullptr);
    ASSERT_NE(octype_u, nullptr);
    ASSERT_NE(sqltype, nullptr);
    ASSERT_NE(msize, nullptr);
    EXPECT_EQ(octype(49), 0);
    EXPECT_EQ(octype_u(9), -1);
    EXPECT_EQ(sqltype(116), 11);
    // The low byte 0x34 is 52, and the expected size is one more.
    EXPECT_EQ(msize(13, 0x1234), 53);

    using prec_fn = int32_t *(*)();
    const auto prec = reinterpret_cast<prec_fn>(plat_get_proc_by_ordinal(mod_, 309));
    const auto prec_u = reinterpret_cast<prec_fn>(plat_get_proc_address(mod_, "_fndbfltprec"));
    ASSERT_NE(prec, nullptr);
    // Compares the addresses returned, not the values: both entries must hand out the same
    // variable.
    EXPECT_EQ(prec(), prec_u());
    EXPECT_EQ(*prec(), 16);
}

} // namespace
