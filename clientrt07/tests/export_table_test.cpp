// The library as an old program binds it: loaded by its module name, every name of the
// previous runtime's table at its ordinal and by name, twins and the marker names at one
// entry, the empty slots empty, and the ordinals the demonstration library imports.
#include "export_table_cases.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The highest ordinal of the table. The test for empty slots probes from 0 to 659, one step beyond
// either end.
constexpr uint32_t table_slots = 658;

class C07ExportTable : public ::testing::Test {
protected:
    // The module is loaded once for the whole suite, and the addresses looked up by the tests stay
    // usable until TearDownTestSuite releases it.
    static void SetUpTestSuite() { mod = plat_load_library("clientrt07.dll"); }
    static void TearDownTestSuite()
    {
        plat_free_library(mod);
        mod = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no lookup is made through a
    // null module.
    void SetUp() override { ASSERT_NE(mod, nullptr) << "clientrt07.dll does not load"; }
    static void *by_ordinal(uint32_t o) { return plat_get_proc_by_ordinal(mod, o); }
    static void *by_name(const char *n) { return plat_get_proc_address(mod, n); }
    static plat_module *mod;
};
plat_module *C07ExportTable::mod = nullptr;


TEST_F(C07ExportTable, EveryNameSitsAtItsOrdinalAndTwinsShareTheEntry)
{
    for (const export_case &c : export_cases) {
        if (std::string(c.group) == "marker")
            continue;
        SCOPED_TRACE(c.name);
        void *entry = by_ordinal(c.ordinal);
        // Checked first because two failed lookups would both be null and compare equal below.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(by_name(c.name), entry);
        if (c.twin != nullptr) {
            EXPECT_EQ(by_ordinal(c.twin_ordinal), entry) << c.twin;
            EXPECT_EQ(by_name(c.twin), entry) << c.twin;
        }
    }
}

TEST_F(C07ExportTable, MarkerNamesAreTheEntryOfZcoDat)
{
    void *zco_dat = by_name("ZCO_DAT");
    ASSERT_NE(zco_dat, nullptr);
    EXPECT_EQ(by_ordinal(246), zco_dat);
    for (const export_case &c : export_cases) {
        if (std::string(c.group) != "marker")
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(by_ordinal(c.ordinal), zco_dat);
        EXPECT_EQ(by_name(c.name), zco_dat);
    }
}

TEST_F(C07ExportTable, SlotsOutsideTheTableAreEmpty)
{
    // Collects the ordinals of twins and markers too, since they occupy slots of their own
    // although they share an entry.
    std::set<uint32_t> used;
    for (const export_case &c : export_cases) {
        used.insert(c.ordinal);
        if (c.twin != nullptr)
            used.insert(c.twin_ordinal);
    }
    for (uint32_t o = 0; o <= table_slots + 1; ++o) {
        if (used.count(o) == 0) {
            EXPECT_EQ(by_ordinal(o), nullptr) << "ordinal " << o;
        }
    }
}

TEST_F(C07ExportTable, TheTableHasItsNamesAndEntries)
{
    size_t names = 0, entries = 0;
    for (const export_case &c : export_cases) {
        // A twin adds a name but no entry, and a marker adds a name but no entry of its own. A
        // case with a twin therefore counts as two names and one entry, a marker without one as
        // one name and none.
        names += c.twin != nullptr ? 2 : 1;
        entries += std::string(c.group) == "marker" ? 0 : 1;
    }
    EXPECT_EQ(names, 431u);
    EXPECT_EQ(entries, 251u);
}

TEST_F(C07ExportTable, TheDemonstrationLibrarysOrdinalsBindTheirFunctions)
{
    const struct {
        uint32_t ordinal;
        const char *name;
    } imports[] = {{16, "_iqdbase"}, {17, "_iqdbclose"}, {37, "_iqslct"}, {38, "_iqstmnt"},
                   {101, "rgetmsg"}, {213, "fnsqlcode"}, {215, "fnsqlca"}};
    for (const auto &imp : imports) {
        SCOPED_TRACE(imp.name);
        void *entry = by_ordinal(imp.ordinal);
        // Without this, an ordinal and a name that are both missing would pass as equal.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry, by_name(imp.name));
    }
}

TEST_F(C07ExportTable, TheForwardersReachTheRuntime)
{
    // fnsqlcode through the library is the runtime's cell of this thread.
    auto *code = reinterpret_cast<int32_t *(*)()>(by_ordinal(213));
    plat_module *rt = plat_load_library("clientrt.dll");
    ASSERT_NE(rt, nullptr);
    auto *rt_code = reinterpret_cast<int32_t *(*)()>(plat_get_proc_address(rt, "fnsqlcode"));
    ASSERT_NE(rt_code, nullptr);
    // Compares the returned addresses, not the codes stored there: equal values in two separate
    // cells would not do.
    EXPECT_EQ(code(), rt_code());
    // A message number and size taken as 16-bit values: 65536 + 100 is message 100.
    auto *getmsg = reinterpret_cast<int32_t (*)(int32_t, char *, int32_t)>(by_ordinal(101));
    auto *rt_getmsg =
        reinterpret_cast<int32_t (*)(int32_t, char *, int32_t)>(plat_get_proc_address(rt, "rgetmsg"));
    // Zeroed, so both buffers are valid strings for the comparison even if nothing is written to
    // them.
    char mine[200] = {}, theirs[200] = {};
    // 65536 - 100 is 65436, which read as a signed 16-bit value is -100, and 65536 + 200 is cut to
    // 200, the true size of the buffers. Without the narrowing the runtime would be told of 65736
    // bytes.
    EXPECT_EQ(getmsg(65536 - 100, mine, 65536 + 200), rt_getmsg(-100, theirs, 200));
    EXPECT_STREQ(mine, theirs);
    // Released only after the last call through rt_code and rt_getmsg, which point into this
    // module.
    plat_free_library(rt);
}

} // namespace
