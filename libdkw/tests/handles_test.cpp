// Tagged handles and what the library builds on them: the checks of a handle argument, the
// freeing of one, the names generated for runtime objects, word matching on SQL text and
// the memory calls.
#include "dkw_fixture.h"

#include <set>
#include <thread>

namespace {

using dkw_test::dkw_fixture;
using dkw_test::seen;

// Judges the library by its return values and by the events it raises. A test that expects events
// registers first with record_thread_events(); seen() then holds what arrived, and last_code()
// gives the code to compare. Blocks and names the library hands out go back through tq_free or the
// matching handle call.
class DkwHandles : public dkw_fixture {};

TEST_F(DkwHandles, ACheckTellsNullFreedOtherKindAndLive)
{
    ASSERT_NE(record_thread_events(), nullptr);
    // Kind and state share one 32-bit word at the start of a handle, so a plain integer holding
    // that word can pass for a record here.
    uint32_t freed_type_desc = DKW_TYPE_DESC | DKW_FREED;
    uint32_t live_conn = DKW_CONNECTION | DKW_ALIVE;
    uint32_t live_type_desc = DKW_TYPE_DESC | DKW_ALIVE;
    uint32_t not_a_handle = 0x12345678;
    const struct {
        const char *what;
        const void *p;
        int32_t result;
        long error;
    } cases[] = {
        {"null", nullptr, 1, -7520},
        {"a freed record of the kind", &freed_type_desc, 1, -7400},
        {"a connection where a type descriptor is expected", &live_conn, 1, -7401},
        {"no handle at all", &not_a_handle, 1, -7401},
        {"a live handle of the kind", &live_type_desc, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_EQ(vlm_checkp(c.p, DKW_TYPE_DESC), c.result);
        if (c.error == 0) {
            EXPECT_TRUE(seen().empty());
            continue;
        }
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].type, TQ_EVENT_LIBRARY_ERROR);
        EXPECT_EQ(seen()[0].level, TQ_LIB_USAGE);
        EXPECT_EQ(seen()[0].code, c.error);
        EXPECT_EQ(seen()[0].conn, nullptr);
    }
}

TEST_F(DkwHandles, FreeingChecksTheKindFirstAndFreesOnlyALiveHandle)
{
    ASSERT_NE(record_thread_events(), nullptr);
    void *h = vlm_clstalloc(32, DKW_ROW);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(vlm_checkp(h, DKW_ROW), 0);
    // The refusal has to leave h untouched: the next check reads it again, and the free with the
    // right kind must still succeed.
    EXPECT_EQ(vlm_clstfree(h, DKW_SAVE_SET), 1) << "another kind is not freed";
    EXPECT_EQ(last_code(), -7401);
    EXPECT_EQ(vlm_checkp(h, DKW_ROW), 0) << "still alive";
    EXPECT_EQ(vlm_clstfree(h, DKW_ROW), 0);
    EXPECT_EQ(vlm_clstfree(nullptr, DKW_ROW), 1);
    EXPECT_EQ(last_code(), -7520);
}

TEST_F(DkwHandles, GeneratedNamesShareOneCounterAcrossPrefixesAndThreads)
{
    std::vector<std::string> names;
    std::mutex m;
    auto take = [&](const char *prefix, int n) {
        for (int i = 0; i < n; ++i) {
            // Names are generated outside the lock so that the three threads compete for the
            // counter; the mutex guards just the vector.
            char *name = vlm_generate_name(prefix);
            ASSERT_NE(name, nullptr);
            std::lock_guard<std::mutex> hold(m);
            names.emplace_back(name);
            tq_free(name);
        }
    };
    std::thread a(take, "stmt", 200), b(take, "stmt", 200), c(take, "conn", 200);
    a.join();
    b.join();
    c.join();
    std::set<long> numbers;
    for (const std::string &n : names) {
        ASSERT_GT(n.size(), 4u);
        EXPECT_TRUE(n.rfind("stmt", 0) == 0 || n.rfind("conn", 0) == 0) << n;
        // Both prefixes have four letters, so the number starts at index 4. The set drops
        // duplicates, so 600 names must leave 600 numbers.
        numbers.insert(std::stol(n.substr(4)));
    }
    EXPECT_EQ(numbers.size(), names.size()) << "one number per name, whatever its prefix";
    char *next = vlm_generate_name("desc");
    // The threads are joined, so nothing else draws a number in between and a third prefix gets
    // the highest one plus 1.
    EXPECT_EQ(std::stol(next + 4), *numbers.rbegin() + 1);
    tq_free(next);
}

TEST_F(DkwHandles, WordMatchingIsACaseFreePrefixTestThatSkipsBlanks)
{
    const char *for_update = "FOR  Update OF col";
    const struct {
        const char *text;
        const char *w1, *w2, *w3;
        // Blanks after the last matched word are skipped too: in for_update, FOR ends before 3,
        // Update covers 5 to 10 and the blank at 11 is passed, giving 12. A match that uses up the
        // text gives the offset of its NUL, as 13 for "for read only".
        int rest;   // offset of the result in text, -1 for null
    } cases[] = {
        {for_update, "for", "update", nullptr, 12},
        {"into t1 temp", "into", "temp", nullptr, -1},
        {"for read only", "for", "read", "only", 13},
        {"FORMAT x", "for", nullptr, nullptr, 3},        // a prefix of a longer word matches
        {"for\tupdate", "for", "update", nullptr, -1},   // only blanks are skipped
        {"  for update", "for", nullptr, nullptr, -1},   // the text must begin with the word
        {"fo", "for", nullptr, nullptr, -1},
        {"into temp", nullptr, "into", "temp", 9},       // a null word is skipped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const char *r = vlm_matchstr(c.text, c.w1, c.w2, c.w3);
        // Pointers are compared, not characters, since the result must lie inside the caller's
        // text.
        EXPECT_EQ(r, c.rest < 0 ? nullptr : c.text + c.rest);
    }
}

TEST_F(DkwHandles, MemoryCallsOfTheInterface)
{
    auto *one = static_cast<char *>(tq_alloc(0));
    ASSERT_NE(one, nullptr);
    one[0] = 'x';   // a usable byte
    tq_free(one);
    tq_free(nullptr);
    auto *z = static_cast<unsigned char *>(tq_calloc(4, 8));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(z[i], 0);
    tq_free(z);
    // With a 64-bit long this is (2^62 - 1) * 4 = 2^64 - 4, more than a long can hold.
    EXPECT_EQ(tq_calloc(LONG_MAX / 2, 4), nullptr) << "a count times length that overflows";
    EXPECT_EQ(tq_alloc(-1), nullptr);
    // The address of one serves as a marker: a named call that fails must leave the caller's
    // pointer as it was.
    void *untouched = &one;
    EXPECT_EQ(tq_named_alloc(16, "n", 1, &untouched), -1);
    EXPECT_EQ(tq_named_zalloc(16, "n", 1, &untouched), -1);
    EXPECT_EQ(tq_named_get("n", 1, &untouched), -1);
    EXPECT_EQ(untouched, static_cast<void *>(&one));
    EXPECT_EQ(tq_switch_mem_duration(2), -1);
    EXPECT_EQ(tq_interrupt_check(), 0);
}

} // namespace
