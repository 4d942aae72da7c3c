// Object lists and memory pools: positions, searches, removal and clearing of lists; pool
// levels, allocation, growth and release; and every allocation on those paths failed once.
#include "alloc_faults.h"
#include "tarnc_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace tarnc_test;

int int_matches(const void *key, const void *, const void *item)
{
    return *static_cast<const int *>(key) == *static_cast<const int *>(item);
}

std::vector<int> items_of(p_list *l)
{
    std::vector<int> v;
    for (p_node *n = l->first; n != nullptr; n = n->next)
        v.push_back(*static_cast<int *>(n->item));
    return v;
}

std::vector<int> g_released;
void record_release(void *item) { g_released.push_back(*static_cast<int *>(item)); }

TEST(ObjectList, InsertPositions)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    int v[6] = {0, 1, 2, 3, 4, 5};
    const struct {
        int item, position, result;
        std::vector<int> after;
        int current;   // item of the current node afterwards
    } rows[] = {
        {1, 0, 1, {1}, 1},          {2, 0, 1, {1, 2}, 2},       {3, 1, 1, {3, 1, 2}, 3},
        {4, 3, 1, {3, 1, 4, 2}, 4}, {5, 5, 0, {3, 1, 4, 2}, 4}, {5, -1, 0, {3, 1, 4, 2}, 4},
        {5, 4, 1, {3, 1, 4, 5, 2}, 5},
    };
    p_list *l = p_list_new(7);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->self, l);
    EXPECT_EQ(l->id, 7);
    for (const auto &row : rows) {
        EXPECT_EQ(p_list_insert(&v[row.item], 4, row.position, l), row.result) << row.position;
        EXPECT_EQ(items_of(l), row.after);
        EXPECT_EQ(*static_cast<int *>(p_list_current(l)->item), row.current);
        EXPECT_EQ(p_list_count(l), static_cast<int>(row.after.size()));
    }
    EXPECT_EQ(*static_cast<int *>(l->last->item), 2);
    EXPECT_EQ(l->first->previous, nullptr);
    EXPECT_EQ(p_list_free(nullptr, l), 1);
}

TEST(ObjectList, FindRemoveClear)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    int v[5] = {10, 20, 30, 20, 40};
    p_list *l = p_list_new(1);
    for (int &x : v)
        ASSERT_EQ(p_list_append(&x, 4, l), 1);
    int key = 20;
    // From the first node (0 or 1), from the current node (3), or nothing (other values).
    EXPECT_EQ(p_list_find(&key, &int_matches, nullptr, 0, l)->item, &v[1]);
    EXPECT_EQ(p_list_current(l)->item, &v[1]);
    l->current = l->first->next->next;   // at 30
    EXPECT_EQ(p_list_find(&key, &int_matches, nullptr, 3, l)->item, &v[3]);
    EXPECT_EQ(p_list_find(&key, &int_matches, nullptr, 1, l)->item, &v[1]);
    EXPECT_EQ(p_list_find(&key, &int_matches, nullptr, 2, l), nullptr);
    int missing = 99;
    EXPECT_EQ(p_list_find(&missing, &int_matches, nullptr, 0, l), nullptr);

    // Removing another node keeps the current one; removing the current one leaves none.
    g_released.clear();
    l->current = l->last;   // at 40
    EXPECT_EQ(p_list_remove(&key, &int_matches, nullptr, &record_release, l), 1);
    EXPECT_EQ(items_of(l), (std::vector<int>{10, 30, 20, 40}));
    EXPECT_EQ(p_list_current(l)->item, &v[4]);
    key = 40;
    EXPECT_EQ(p_list_remove(&key, &int_matches, nullptr, &record_release, l), 1);
    EXPECT_EQ(p_list_current(l), nullptr);
    EXPECT_EQ(p_list_remove(&missing, &int_matches, nullptr, &record_release, l), 0);
    EXPECT_EQ(g_released, (std::vector<int>{20, 40}));
    EXPECT_EQ(p_list_count(l), 3);

    // Clearing releases from the last item to the first.
    g_released.clear();
    EXPECT_EQ(p_list_clear(&record_release, l), 1);
    EXPECT_EQ(g_released, (std::vector<int>{20, 30, 10}));
    EXPECT_EQ(l->first, nullptr);
    EXPECT_EQ(l->current, nullptr);
    EXPECT_EQ(p_list_count(l), 0);
    EXPECT_EQ(p_list_free(&record_release, l), 1);
}

class Pools : public Routines {};

TEST_F(Pools, Levels)
{
    EXPECT_EQ(pools_->id, P_POOLSET_ID);
    EXPECT_EQ(p_pools(), pools_);
    // A level the set holds already: refused, nothing changes.
    p_node *current = p_list_current(pools_);
    EXPECT_EQ(p_newpool(pools_, P_POOL_GLOBAL), 0);
    EXPECT_EQ(p_list_count(pools_), 2);
    EXPECT_EQ(p_list_current(pools_), current);
    EXPECT_EQ(static_cast<p_list *>(current->item)->id, P_POOL_LOCAL);
    // Selecting levels.
    EXPECT_EQ(p_usepool(pools_, 9), 0);
    EXPECT_EQ(p_list_current(pools_), current);
    EXPECT_EQ(p_usepool(pools_, P_POOL_GLOBAL), 1);
    EXPECT_EQ(static_cast<p_list *>(p_list_current(pools_)->item)->id, P_POOL_GLOBAL);
}

TEST_F(Pools, BlocksBelongToTheCurrentLevel)
{
    p_usepool(pools_, P_POOL_GLOBAL);
    auto *g = static_cast<unsigned char *>(p_pool_alloc(32));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::count(g, g + 32, 0), 32);
    p_usepool(pools_, P_POOL_LOCAL);
    void *a = p_pool_alloc(8);
    void *b = p_pool_alloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(p_pool_free(g), 0);   // recorded in the other level
    EXPECT_EQ(p_pool_free(a), 1);
    EXPECT_EQ(p_pool_free(a), 0);
    EXPECT_EQ(p_pool_alloc(-1), nullptr);
    // Clearing a level keeps it; twice in a row is fine; the other level keeps its blocks.
    EXPECT_EQ(p_clearpool(pools_, P_POOL_LOCAL), 1);
    EXPECT_EQ(p_clearpool(pools_, P_POOL_LOCAL), 1);
    EXPECT_EQ(p_clearpool(pools_, 9), 0);
    p_usepool(pools_, P_POOL_GLOBAL);
    EXPECT_EQ(p_pool_free(g), 1);
}

TEST_F(Pools, Realloc)
{
    p_usepool(pools_, P_POOL_LOCAL);
    auto *block = static_cast<unsigned char *>(p_pool_alloc(16));
    std::memset(block, 0xAB, 16);
    // Smaller: the block as it is.
    EXPECT_EQ(p_pool_realloc(block, 8, P_POOL_LOCAL), block);
    // Larger: 64 bytes that keep the first 16, the rest zero, recorded with the new size.
    auto *grown = static_cast<unsigned char *>(p_pool_realloc(block, 64, P_POOL_LOCAL));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::count(grown, grown + 16, 0xAB), 16);
    EXPECT_EQ(std::count(grown + 16, grown + 64, 0), 48);
    EXPECT_EQ(p_pool_realloc(grown, 64, P_POOL_LOCAL), grown);
    // No block: a new one in the current level.
    void *fresh = p_pool_realloc(nullptr, 4, P_POOL_GLOBAL);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(p_pool_free(fresh), 1);
    // A block the given level does not hold: freed (and dropped from its own level, which
    // then does not free it again) and replaced by a zero-filled one in the given level.
    auto *moved = static_cast<unsigned char *>(p_pool_realloc(grown, 16, P_POOL_GLOBAL));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(std::count(moved, moved + 16, 0), 16);
    EXPECT_EQ(static_cast<p_list *>(p_list_current(pools_)->item)->id, P_POOL_LOCAL);
    EXPECT_EQ(p_pool_free(moved), 0);
    EXPECT_EQ(p_clearpool(pools_, P_POOL_LOCAL), 1);
    EXPECT_EQ(p_usepool(pools_, P_POOL_GLOBAL), 1);
    EXPECT_EQ(p_pool_free(moved), 1);
    // A level the set does not have.
    EXPECT_EQ(p_pool_realloc(block, 8, 9), nullptr);
}

// Blocks share their chunks: a block and its neighbour are apart, large blocks and blocks
// grown in place keep their bytes, and clearing a level gives its room to the next blocks.
TEST_F(Pools, BlocksShareChunks)
{
    p_usepool(pools_, P_POOL_LOCAL);
    std::vector<unsigned char *> blocks;
    for (int i = 0; i < 3000; ++i) {
        auto *b = static_cast<unsigned char *>(p_pool_alloc(1 + i % 40));
        ASSERT_NE(b, nullptr);
        std::memset(b, i & 0xFF, static_cast<size_t>(1 + i % 40));
        blocks.push_back(b);
    }
    auto *large = static_cast<unsigned char *>(p_pool_alloc(100000));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(std::count(large, large + 100000, 0), 100000);
    std::memset(large, 0x5A, 100000);
    auto *last = static_cast<unsigned char *>(p_pool_alloc(10));
    std::memset(last, 0x77, 10);
    auto *grown = static_cast<unsigned char *>(p_pool_realloc(last, 300, P_POOL_LOCAL));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::count(grown, grown + 10, 0x77), 10);
    EXPECT_EQ(std::count(grown + 10, grown + 300, 0), 290);
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(std::count(blocks[i], blocks[i] + 1 + i % 40, static_cast<unsigned char>(i & 0xFF)),
                  static_cast<long>(1 + i % 40)) << i;
    EXPECT_EQ(std::count(large, large + 100000, 0x5A), 100000);
    EXPECT_EQ(p_pool_free(large), 1);
    EXPECT_EQ(p_pool_free(large), 0);
    EXPECT_EQ(p_clearpool(pools_, P_POOL_LOCAL), 1);
    auto *again = static_cast<unsigned char *>(p_pool_alloc(64));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::count(again, again + 64, 0), 64);
    EXPECT_EQ(p_pool_free(blocks[0]), 0);   // of the cleared level, not recorded now
}

#if defined(__SANITIZE_ADDRESS__)
// A write past a block's end, or into a released block, is still caught although the blocks
// share their chunks.
TEST_F(Pools, OverrunsCaughtUnderAddressSanitizer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    p_usepool(pools_, P_POOL_LOCAL);
    auto *a = static_cast<volatile char *>(p_pool_alloc(16));
    (void) p_pool_alloc(16);
    EXPECT_DEATH(a[16] = 1, "use-after-poison");
    auto *b = static_cast<volatile char *>(p_pool_alloc(8));
    ASSERT_EQ(p_pool_free(const_cast<char *>(b)), 1);
    EXPECT_DEATH(b[0] = 1, "use-after-poison");
}
#endif

// Every allocation of the list and pool calls failed once: the call reports failure, keeps
// what it had, and leaves nothing allocated behind.
TEST_F(Pools, AllocationFailures)
{
    faulty_allocator alloc;
    const long met = sweep(alloc, [&](long) {
        const long before = alloc.live();
        p_list *set = p_pools_new();
        bool ok = set != nullptr && p_newpool(set, 1) == 1 && p_newpool(set, 2) == 1;
        void *a = ok ? p_pool_alloc(10) : nullptr;
        ok = ok && a != nullptr;
        void *b = ok ? p_pool_realloc(a, 100, 2) : nullptr;
        if (ok && b == nullptr) {
            EXPECT_EQ(p_pool_free(a), 1);   // the old block stays recorded
        }
        void *c = ok ? p_pool_realloc(a == b ? nullptr : b, 5, 1) : nullptr;
        (void)c;
        p_pools_free(set);
        EXPECT_EQ(alloc.live(), before);
    });
    EXPECT_GT(met, 4);
}

} // namespace
