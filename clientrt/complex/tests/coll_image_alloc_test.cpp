// Loading an image with each of its allocations failing in turn: -406, the value as it was,
// nothing left allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/tests/rt_fixture.h"
#include "sqltypes.h"
#include "vlmcoll.h"

namespace {

using namespace vlm_sql;

// The runtime's allocator counts and fails allocations for the test; the plain one is put
// back after it (every block of either is the C library's).
class CollImageAlloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt_test::fail_at.store(0);
        rt_test::install_counting_allocator();
    }
    void TearDown() override
    {
        rt_test::fail_at.store(0);
        _velmcexp(32, reinterpret_cast<void *>(&plain_malloc), 0);
        _velmcexp(3, reinterpret_cast<void *>(&plain_calloc), 0);
        _velmcexp(41, reinterpret_cast<void *>(&plain_realloc), 0);
        _velmcexp(21, reinterpret_cast<void *>(&plain_free), 0);
    }
    static void *plain_malloc(size_t n) { return std::malloc(n); }
    static void *plain_calloc(size_t n, size_t s) { return std::calloc(n, s); }
    static void *plain_realloc(void *p, size_t n) { return std::realloc(p, n); }
    static void plain_free(void *p) { std::free(p); }
};

// A description allocated through the runtime's allocator, as a host variable's would be.
vlm_cltypeinfo_struct *declared_list_of_sets()
{
    const size_t size = offsetof(vlm_cltypeinfo_struct, clt_rows) + 3 * sizeof(vlm_typerow_struct);
    auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, size));
    t->clt_numrows = 3;
    const uint16_t types[3] = {SQLLIST, SQLSET, SQLINT};
    for (int16_t i = 0; i < 3; ++i) {
        t->clt_rows[i].seqno = i;
        t->clt_rows[i].level_no = i;
        t->clt_rows[i].type = types[i];
        t->clt_rows[i].length = i == 2 ? 4 : 0;
    }
    return t;
}

TEST_F(CollImageAlloc, EveryAllocationOfALoadFailing)
{
    // A LIST(SET(INTEGER)) of SET{1, 2} and SET{3}, written by the client itself.
    vlm_cltypeinfo_struct *ti = declared_list_of_sets();
    alignas(8) char data[56] = {};
    // An inline envelope at an 8-byte aligned offset: L, padding to 8, kind 1, hash 0, data.
    auto env = [&](int at, std::initializer_list<int> ints) {
        data[at + 1] = static_cast<char>(8 + 6 + 4 * static_cast<int>(ints.size()));
        data[at + 11] = 1;
        int k = 0;
        for (int v : ints)
            data[at + 16 + 4 * k++ + 3] = static_cast<char>(v);
    };
    env(0, {1, 2});
    env(24, {3});
    const unsigned char tail[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 24, 0, 0, 0, 0};
    std::memcpy(data + 44, tail, 12);
    vlm_collection_t sent{};
    ASSERT_EQ(vlm_coll_init(&sent, ti, 0, data, 56), 0);
    ASSERT_EQ(sent.cl_cardinality, 2);
    std::string image(4 + 136 + 3 * 414 + 12 + 56, '\0');
    stcollection(&sent, image.data(), 1);

    const int runs = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // A value with the caller's own description, which a load copies.
        vlm_collection_t v{};
        ASSERT_EQ(vlm_coll_init(&v, ti, 1, nullptr, 0), 0);
        v.cl_handle = 9;
        const long before = rt_test::live.load();
        bool failed = false;
        const int32_t rc = rt_test::with_failing_allocation(
            shot, &failed, [&] { return ldcollection(image.data(), &v, 1, 1, 1, nullptr); });
        if (!failed) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(v.cl_cardinality, 2);
            EXPECT_EQ(vlm_coll_free(&v), 0);
            EXPECT_EQ(rt_test::live.load(), before) << "the value frees what the load made";
            return;
        }
        EXPECT_EQ(rc, -406);
        EXPECT_EQ(v.cl_handle, 9) << "the value untouched";
        EXPECT_EQ(v.cl_typeinfo, ti);
        EXPECT_EQ(v.cl_svr_typeinfo, nullptr);
        EXPECT_EQ(rt_test::live.load(), before) << "nothing left allocated";
    });
    EXPECT_GE(runs, 3);   // the description, the data, the copy of the caller's description
    std::free(ti);
}

} // namespace
