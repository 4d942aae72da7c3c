// The string hash table and the block pool.
#include "rt_fixture.h"

#include "core/blkpool.h"
#include "core/strhash.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using rt_test::Runtime;

struct item {
    const char *key;
    int value;
};

// Buckets of the documented examples, and of keys long enough that the high nibble is
// folded back (worked out by hand from the documented rule, not from the code).
TEST(StrhashIndex, KnownBuckets)
{
    struct row {
        const char *key;
        int32_t buckets;
        int32_t bucket;
    };
    const row rows[] = {
        {"abc", 1000, 19},                 // documented example
        {"abcdef", 1000, 110},             // documented example
        {"abcd", 1000, 812},               // folds at 0x6783 and at 0x7e94
        {"velmorta_routine", 127, 106},    // folds on most bytes
        {"\xff\xff\xff\xff", 1000, 255}, // bytes read unsigned
        {"", 7, 0},
        {"abc", 0, 0},                     // no buckets: bucket 0
    };
    for (const auto &r : rows)
        EXPECT_EQ(strhash_index(r.key, r.buckets), r.bucket) << r.key;
}

TEST_F(Runtime, StrhashCreateRefusesNoBucketsAndAllocatesNothing)
{
    EXPECT_EQ(strhash_create(0), nullptr);
    EXPECT_EQ(strhash_create(-3), nullptr);
    EXPECT_EQ(rt_test::made.load(), 0);
}

TEST_F(Runtime, StrhashNewestEqualKeyFirst)
{
    strhash *t = strhash_create(13);
    ASSERT_NE(t, nullptr);
    item a{"cursor1", 1}, b{"cursor1", 2}, c{"other", 3};
    EXPECT_EQ(strhash_insert(t, &a), 1);
    EXPECT_EQ(strhash_insert(t, &b), 1);
    EXPECT_EQ(strhash_insert(t, &c), 1);
    EXPECT_EQ(strhash_find(t, "cursor1"), &b);
    EXPECT_EQ(strhash_find(t, "other"), &c);
    EXPECT_EQ(strhash_find(t, "cursor"), nullptr);
    EXPECT_EQ(strhash_remove(t, "cursor1"), &b);
    EXPECT_EQ(strhash_find(t, "cursor1"), &a);
    EXPECT_EQ(strhash_remove(t, "cursor1"), &a);
    EXPECT_EQ(strhash_remove(t, "cursor1"), nullptr);
    EXPECT_EQ(strhash_insert(nullptr, &a), 0);
    strhash_free(t);   // frees the nodes, not the items
    strhash_free(nullptr);
}

TEST_F(Runtime, StrhashOutOfMemoryLeavesTheTableAsItWas)
{
    strhash *t = strhash_create(5);
    ASSERT_NE(t, nullptr);
    item a{"k", 1};
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        bool failed = false;
        const int32_t rc = rt_test::with_failing_allocation(shot, &failed, [&] { return strhash_insert(t, &a); });
        EXPECT_EQ(rc, failed ? 0 : 1);
        EXPECT_EQ(strhash_find(t, "k"), failed ? nullptr : &a);
        if (!failed) {
            EXPECT_EQ(strhash_remove(t, "k"), &a);
        }
    });
    strhash_free(t);
    // The table record, then its bucket array: either failing gives no table and leaves
    // nothing.
    const long live = rt_test::live.load();
    const int runs = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        strhash *made = strhash_create(5);
        shot.disarm();
        if (shot.fired()) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(rt_test::live.load(), live);
        } else {
            ASSERT_NE(made, nullptr);
            strhash_free(made);
        }
    });
    EXPECT_EQ(runs, 2);
}

int chain_length(const blkpool *p)
{
    int n = 0;
    for (pool_block *b = p->first; b != nullptr; b = pool_block_next(b))
        ++n;
    return n;
}

TEST_F(Runtime, PoolServesEightBytePiecesFromItsFirstBlock)
{
    blkpool *p = pool_block_new("test", 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool_block_free(p->first), 992);
    std::vector<char *> pieces;
    for (int i = 0; i < 124; ++i) {
        auto *q = static_cast<char *>(pool_alloc(p, 1));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 8, 0u);
        EXPECT_EQ(*q, 0);
        pieces.push_back(q);
    }
    EXPECT_EQ(chain_length(p), 1);
    EXPECT_EQ(pieces[1] - pieces[0], 8);
    pool_alloc(p, 1);
    EXPECT_EQ(chain_length(p), 2);
    for (char *q : pieces)
        EXPECT_EQ(pool_owns(q, p), 1);
    int outside = 0;
    EXPECT_EQ(pool_owns(&outside, p), 0);
    EXPECT_EQ(pool_owns(nullptr, p), 0);
    pool_free(p);
}

TEST_F(Runtime, PoolLargePieceGetsABlockOfItsOwn)
{
    blkpool *p = pool_block_new("test", 7, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->user_word, 7);
    EXPECT_EQ(p->user_value, 3);
    pool_alloc(p, 500);   // leaves 492 bytes: too few for the next piece
    auto *big = static_cast<char *>(pool_alloc(p, 600));
    ASSERT_NE(big, nullptr);
    pool_block *b = nullptr;
    for (pool_block *x = p->first; x != nullptr; x = pool_block_next(x))
        if (pool_block_size(x) != POOL_BLOCK_SIZE)
            b = x;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool_block_size(b), 608);
    EXPECT_EQ(pool_block_free(b), 0);
    std::memset(big, 'x', 600);   // the piece fills its block
    EXPECT_EQ(pool_owns(big + 599, p), 1);
    // Chain order: descending free count.
    int last = 1 << 20;
    for (pool_block *x = p->first; x != nullptr; x = pool_block_next(x)) {
        EXPECT_LE(pool_block_free(x), last);
        last = pool_block_free(x);
    }
    EXPECT_EQ(pool_alloc(nullptr, 8), nullptr);
    pool_free(p);
}

TEST_F(Runtime, PoolPicksTheTightestBlockThatFits)
{
    blkpool *p = pool_block_new("test", 0, 0);
    ASSERT_NE(p, nullptr);
    pool_alloc(p, 400);           // first block: 992 - 400 = 592 left
    pool_alloc(p, 500);           // 592 left < 504 needed? no: 592 >= 504, taken: 88 left
    EXPECT_EQ(chain_length(p), 1);
    pool_alloc(p, 200);           // does not fit in 88: a new block with 1016 - 8 - 200 left
    EXPECT_EQ(chain_length(p), 2);
    EXPECT_EQ(pool_block_free(p->first), 808);
    auto *q = static_cast<char *>(pool_alloc(p, 80));   // the 88-byte block is the tightest
    pool_block *second = pool_block_next(p->first);
    EXPECT_EQ(pool_block_free(second), 8);
    EXPECT_EQ(pool_owns(q, p), 1);
    pool_free(p);
}

TEST_F(Runtime, PoolOutOfMemoryGivesNullAndKeepsThePool)
{
    blkpool *p = pool_block_new("test", 0, 0);
    ASSERT_NE(p, nullptr);
    pool_alloc(p, 900);
    // A request no block has room for takes a new one (a piece this large fills a block of
    // its own): a failure gives null and leaves the chain as it was.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        const int before = chain_length(p);
        bool failed = false;
        void *q = rt_test::with_failing_allocation(shot, &failed, [&] { return pool_alloc(p, 1000); });
        EXPECT_EQ(q == nullptr, failed);
        EXPECT_EQ(chain_length(p), failed ? before : before + 1);
    });
    EXPECT_NE(pool_alloc(p, 200), nullptr);
    pool_free(p);
    const long live = rt_test::live.load();
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        blkpool *made = pool_block_new("x", 0, 0);
        shot.disarm();
        if (shot.fired()) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(rt_test::live.load(), live);
        } else {
            ASSERT_NE(made, nullptr);
            pool_free(made);
        }
    });
}

TEST_F(Runtime, PoolCurrentSelectionIsPerThread)
{
    blkpool *p = pool_block_new("test", 0, 0);
    EXPECT_EQ(pool_alloc_current(8), nullptr);
    EXPECT_EQ(pool_select_current(p), nullptr);
    EXPECT_EQ(pool_owns(pool_alloc_current(8), p), 1);
    std::thread([] { EXPECT_EQ(pool_alloc_current(8), nullptr); }).join();
    EXPECT_EQ(pool_select_current(nullptr), p);
    pool_free(p);
}

TEST(PoolAlign, TypeCodes)
{
    alignas(8) char buf[16];
    char *odd = buf + 1;
    for (int t : {1, 2, 4, 101, 102, 103, 104, 110})
        EXPECT_EQ(pool_align(odd, t), buf + 4) << t;
    for (int t : {3, 105})
        EXPECT_EQ(pool_align(odd, t), buf + 8) << t;
    for (int t : {0, 5, 100, 106, 111})
        EXPECT_EQ(pool_align(odd, t), odd) << t;
    EXPECT_EQ(pool_align(buf + 4, 2), buf + 4);
}

} // namespace
