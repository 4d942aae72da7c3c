// The collection entries of the shared runtime: each at its ordinal, under its underscore
// name too, reaching the same function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "coll_types.h"
#include "platform/module.h"

using namespace coll_test;

namespace {

// For entries reachable by one name and one ordinal, unlike those of the first test.
struct entry_single {
    const char *name;
    int32_t ordinal;
};

// Loads the shared runtime afresh for each test and looks entries up at run time, so what is
// checked is the export table and not what the test was linked with.
class CollExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        mod_ = plat_load_library("clientrt");
        ASSERT_NE(mod_, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there is no module to free.
        if (mod_ != nullptr)
            plat_free_library(mod_);
    }
    plat_module *mod_ = nullptr;
};

TEST_F(CollExports, EveryEntryByOrdinalAndByBothNames)
{
    struct entry {
        const char *name;
        int32_t ordinal;
    };
    // Ordinals here are at least two apart, because each entry also takes the number after its
    // own: vlm_coll_open answers at 711 and 712.
    const entry entries[] = {
        {"vlm_cl_card", 621},         {"vlm_coll_open", 711},
        {"vlm_coll_close", 713},      {"vlm_coll_init", 849},
        {"vlm_coll_free", 851},       {"vlm_coll_elem_type", 853},
        {"vlm_coll_elem_len", 855},   {"vlm_coll_elem_typeinfo", 857},
        {"vlm_get_row_xid", 859},     {"vlm_get_row_extended_name", 861},
        {"vlm_coll_pos", 863},        {"vlm_coll_next", 865},
        {"vlm_coll_insert", 867},     {"vlm_coll_delete", 869},
        {"vlm_coll_update", 871},     {"vlm_coll_tuple", 873},
        {"vlm_coll_set_nested_coll", 875}, {"vlm_coll_put_coll", 877},
        {"vlm_coll_copy", 879},       {"vlm_cltypetostr", 731},
    };
    for (const entry &e : entries) {
        void *plain = plat_get_proc_address(mod_, e.name);
        ASSERT_NE(plain, nullptr) << e.name;
        const std::string under = std::string("_") + e.name;
        // Compared with the address found under the plain name, so a separate wrapper under the
        // underscore name would fail.
        EXPECT_EQ(plat_get_proc_address(mod_, under.c_str()), plain) << e.name;
        EXPECT_EQ(plat_get_proc_by_ordinal(mod_, e.ordinal), plain) << e.name;
        EXPECT_EQ(plat_get_proc_by_ordinal(mod_, e.ordinal + 1), plain) << e.name;
    }
}

TEST_F(CollExports, ImageEntriesUnderOneNameEach)
{
    // These two have neighbouring ordinals, 733 and 734, so neither has room for a second number.
    const entry_single singles[] = {{"stcollection", 733}, {"ldcollection", 734}};
    for (const entry_single &e : singles) {
        void *plain = plat_get_proc_address(mod_, e.name);
        ASSERT_NE(plain, nullptr) << e.name;
        EXPECT_EQ(plat_get_proc_by_ordinal(mod_, e.ordinal), plain) << e.name;
        // The underscore name must not resolve; an export added for symmetry would fail here.
        EXPECT_EQ(plat_get_proc_address(mod_, (std::string("_") + e.name).c_str()), nullptr) << e.name;
    }
}

TEST_F(CollExports, AValueWalkedThroughTheSharedLibrary)
{
    using init_fn = int32_t (*)(vlm_collection_t *, vlm_cltypeinfo_struct *, int16_t, char *,
                                int32_t);
    using card_fn = int32_t (*)(vlm_collection_t *, int32_t *);
    // The lookup gives an untyped address, so the aliases above must match the real signatures:
    // the compiler cannot check them.
    const auto init = reinterpret_cast<init_fn>(plat_get_proc_by_ordinal(mod_, 849));
    const auto card = reinterpret_cast<card_fn>(plat_get_proc_address(mod_, "_vlm_cl_card"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(card, nullptr);
    // A LIST at level 0 with a 4-byte INTEGER below it at level 1.
    typeinfo_ptr t = make_type({{0, vlm_sql::SQLLIST, 0}, {1, vlm_sql::SQLINT, 4}});
    std::string data = be32(1) + be32(2) + be32(3);
    vlm_collection_t c{};
    // Three INTEGERs of 4 bytes make the 12, from which the count of 3 follows.
    ASSERT_EQ(init(&c, t.get(), 0, data.data(), 12), 0);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t isnull = -1;
    EXPECT_EQ(card(&c, &isnull), 3);
    EXPECT_EQ(isnull, 0);
}

} // namespace
