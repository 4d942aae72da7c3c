// The COBOL call interface as the compatibility library binds it: each of the 75 entry points
// at its fixed ordinal reaches the address of its name, and dummy1 to dummy3 at 1 to 3 are
// ZCO_DAT.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks a fixed table of ordinals and names against the loaded clientrt: for each entry, lookup
// by name and lookup by ordinal have to give one address. The three dummy names and their low
// ordinals are then compared with the address of ZCO_DAT, and a lookup with a leading underscore
// has to fail.
struct entry {
    uint32_t ordinal;
    const char *name;
};

// The ordinals run from 313 to 387 without a gap, which makes 75 entries. Callers bind by these
// numbers, so an entry must keep its ordinal.
const entry cobol_entries[] = {
    {313, "ZCO_DAT"},
    {314, "ZCO_DAY"},
    {315, "ZCO_DEF"},
    {316, "ZCO_FMT"},
    {317, "ZCO_JUL"},
    {318, "ZCO_MDY"},
    {319, "ZCO_STR"},
    {320, "ZCO_TDY"},
    {321, "ZCO_LYR"},
    {322, "ZCO_DSH"},
    {323, "ZCO_USH"},
    {324, "ZCO_GST"},
    {325, "ZCO_SQC"},
    {326, "ZCO_MSG"},
    {327, "ZCO_DTS"},
    {328, "ZCO_DAI"},
    {329, "ZCO_DSI"},
    {330, "ZCO_DTC"},
    {331, "ZCO_DTX"},
    {332, "ZCO_INX"},
    {333, "ZCO_IMN"},
    {334, "ZCO_IDN"},
    {335, "ZCO_IDI"},
    {336, "ZCO_DTCVASC"},
    {337, "ZCO_DTTOASC"},
    {338, "ZCO_INCVASC"},
    {339, "ZCO_INTOASC"},
    {340, "ZCO_FIN"},
    {341, "ZCO_FFL"},
    {342, "ZCO_SQS"},
    {343, "ZCO_SQE"},
    {344, "ZCO_SQB"},
    {345, "ZCO_SIG"},
    {346, "ZCO_SQU"},
    {347, "ZCO_IQU"},
    {348, "ZCO_SQBCB"},
    {349, "ZCO_SQD"},
    {350, "ZCO_DSC"},
    {351, "ZCO_ALC"},
    {352, "ZCO_DLC"},
    {353, "ZCO_CDS"},
    {354, "ZCO_BDS"},
    {355, "ZCO_GDS"},
    {356, "ZCO_SDS"},
    {357, "ZCO_DB"},
    {358, "ZCO_CDB"},
    {359, "ZCO_STM"},
    {360, "ZCO_SLC"},
    {361, "ZCO_PRE"},
    {362, "ZCO_IC"},
    {363, "ZCO_OC"},
    {364, "ZCO_DCL"},
    {365, "ZCO_DYN"},
    {366, "ZCO_XIM"},
    {367, "ZCO_XE"},
    {368, "ZCO_COPN"},
    {369, "ZCO_NF"},
    {370, "ZCO_FRE"},
    {371, "ZCO_CLS"},
    {372, "ZCO_FLS"},
    {373, "ZCO_ISP"},
    {374, "ZCO_BWK"},
    {375, "ZCO_CMT"},
    {376, "ZCO_RLB"},
    {377, "ZCO_CRP"},
    {378, "ZCO_EXP"},
    {379, "ZCO_STP"},
    {380, "ZCO_DIA"},
    {381, "ZCO_CONN"},
    {382, "ZCO_DCON"},
    {383, "ZCO_SCON"},
    {384, "ZCO_BOC"},
    {385, "ZCO_OBC"},
    {386, "ZCO_IBC"},
    {387, "ZCO_BIC"},
};

TEST(CobolEntryPoints, EveryOrdinalReachesItsName)
{
    plat_module *mod = plat_load_library("clientrt");
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(sizeof cobol_entries / sizeof cobol_entries[0], 75U);
    for (const entry &e : cobol_entries) {
        SCOPED_TRACE(e.name);
        void *by_name = plat_get_proc_address(mod, e.name);
        // Stops at a missing name; otherwise null from both lookups would pass as a match.
        ASSERT_NE(by_name, nullptr);
        EXPECT_EQ(plat_get_proc_by_ordinal(mod, e.ordinal), by_name);
    }
    // Known not to be null here, since ZCO_DAT is the first entry the loop above has checked.
    void *dat = plat_get_proc_address(mod, "ZCO_DAT");
    for (uint32_t o = 1; o <= 3; ++o) {
        SCOPED_TRACE(o);
        EXPECT_EQ(plat_get_proc_by_ordinal(mod, o), dat);
        // Builds "dummy1" to "dummy3": for o = 1, '0' + 1 is '1'. This works for a single digit
        // only, and the closing '\0' has to be written out because a braced list of characters
        // adds none.
        const char name[] = {'d', 'u', 'm', 'm', 'y', static_cast<char>('0' + o), '\0'};
        EXPECT_EQ(plat_get_proc_address(mod, name), dat);
    }
    // One name each: no underscore form.
    EXPECT_EQ(plat_get_proc_address(mod, "_ZCO_DAT"), nullptr);
    plat_free_library(mod);
}

} // namespace
