// The evaluator and the picture engine reached through the shared runtime: each name's
// ordinal and its underscore name lead to the same function.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "env_guard.h"
#include "platform/module.h"
#include "typed_value.h"

namespace {

// Loads the shared runtime as a client program would and looks its functions up by name, by
// ordinal and by underscore name. The first test walks the whole table and demands one and the
// same address for the four ways in; the second calls a few of the addresses, so a right number
// that leads to the wrong function is noticed. Each test loads the library anew in SetUp, after
// the environment is set, and frees it in TearDown.
struct export_row {
    const char *name;
    int32_t ordinal;
    int32_t underscore;
};

// Every evaluator and picture export, by the blocks of the export table.
const export_row exports[] = {
    {"rfmtdec", 206, 486},       {"rfmtdouble", 207, 487},   {"rfmtlong", 208, 488},
    {"rfmtnum", 209, 489},       {"excmp", 210, 490},        {"exescmatch", 211, 491},
    {"exand", 212, 492},         {"exor", 213, 493},         {"exnot", 214, 494},
    {"exnull", 215, 495},        {"cvtosmint", 216, 496},    {"exadd", 217, 497},
    {"exsub", 218, 498},         {"exmul", 219, 499},        {"exdiv", 220, 500},
    {"exneg", 221, 501},         {"exxmdy", 222, 502},       {"extodate", 223, 503},
    {"exmdy", 224, 504},         {"exwkday", 225, 505},      {"exextend", 226, 506},
    {"excurrent", 227, 507},     {"exunits", 228, 508},      {"excmpeq", 388, 593},
    {"excmpge", 389, 594},       {"excmpgt", 390, 595},      {"excmple", 391, 596},
    {"excmplt", 392, 597},       {"excmpne", 393, 598},      {"exescmatches", 394, 599},
    {"exescnmatches", 395, 600}, {"exesclike", 396, 601},    {"exescnlike", 397, 602},
    {"exisnull", 398, 603},      {"exxmdy_d", 399, 604},     {"exxmdy_m", 400, 605},
    {"exxmdy_y", 401, 606},      {"exnotnull", 402, 607},
};

class ExprExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is put in place before the library is loaded, so the runtime finds its
        // directory, and the money format does not depend on the machine's own settings.
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        env.unset("CLIENT_LOCALE");
        env.set("DBMONEY", "$.");
        mod = plat_load_library("clientrt");
        // A fatal failure here skips the test body but not TearDown, hence the null check there.
        ASSERT_NE(mod, nullptr);
    }
    void TearDown() override
    {
        if (mod != nullptr)
            plat_free_library(mod);
    }
    kit_test::env_guard env;
    plat_module *mod = nullptr;
};

TEST_F(ExprExports, EveryNameByOrdinalAndUnderscoreName)
{
    for (const export_row &e : exports) {
        SCOPED_TRACE(e.name);
        void *plain = plat_get_proc_address(mod, e.name);
        ASSERT_NE(plain, nullptr);
        // Compares addresses, not behaviour: a second function that did the same work would fail.
        // The plain name was checked for null first, so two failed lookups cannot pass as equal.
        EXPECT_EQ(plat_get_proc_by_ordinal(mod, e.ordinal), plain);
        EXPECT_EQ(plat_get_proc_by_ordinal(mod, e.underscore), plain);
        const std::string under = std::string("_") + e.name;
        EXPECT_EQ(plat_get_proc_address(mod, under.c_str()), plain);
    }
}

TEST_F(ExprExports, CallsThroughTheOrdinals)
{
    using binary_fn = int32_t (*)(value *, value *, value *);
    using picture_fn = int32_t (*)(int32_t, const char *, char *);
    // By the table above, 217 is exadd, 593 is excmpeq under its underscore ordinal and 488 is
    // rfmtlong likewise. The casts must match the real signatures, since nothing checks them when
    // the call is made.
    const auto add = reinterpret_cast<binary_fn>(plat_get_proc_by_ordinal(mod, 217));
    const auto eq = reinterpret_cast<binary_fn>(plat_get_proc_by_ordinal(mod, 593));
    const auto fmt = reinterpret_cast<picture_fn>(plat_get_proc_by_ordinal(mod, 488));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(eq, nullptr);
    ASSERT_NE(fmt, nullptr);
    // The values are filled in by hand, with type codes as plain numbers, and do not use the
    // makers of the evaluator tests.
    value a{};
    a.v_type = 2;   // INTEGER
    a.v_val.vlng = 2;
    value b = a;
    b.v_val.vlng = 3;
    value sum{};
    ASSERT_EQ(add(&a, &b, &sum), 0);
    EXPECT_EQ(sum.v_type, 5);   // DECIMAL
    value five{};
    five.v_type = 0;   // CHAR
    char text[] = "5";
    five.v_val.vchar.vcp = text;
    five.v_val.vchar.vlen = 1;
    value r{};
    // Feeds the result of one export into another: the DECIMAL 5 from the addition is compared
    // with the CHAR "5" as a number, so they are equal.
    ASSERT_EQ(eq(&sum, &five, &r), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    char out[81];
    // The dollar sign floats to the first digit and the two places after the point fill with
    // zeros, so the result has the ten characters of the picture.
    ASSERT_EQ(fmt(-1234, "-$$,$$$.##", out), 0);
    EXPECT_STREQ(out, "-$1,234.00");
}

} // namespace
