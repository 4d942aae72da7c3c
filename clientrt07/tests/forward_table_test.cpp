// Every forwarded export over a recording double of its import slot: the slot reached, each
// argument word in order (as many as the older interface passes) and the result handed back.
#include "rt_forward_slots.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kWords = 10;   // the most argument words a forwarder takes

struct forward_call {
    std::string reached;
    long words[kWords] = {};
} forwarded;

long result_of(const char *name)
{
    return static_cast<long>(std::hash<std::string>{}(name) & 0x7fffffff);
}

// One recording routine per slot, and the export itself under a name of the test's own.
#define C07_FORWARD(name, ordinal, rtname)                                                    \
    long record_##name(long a, long b, long c, long d, long e, long f, long g, long h,       \
                       long i, long j)                                                        \
    {                                                                                         \
        forwarded.reached = #name;                                                            \
        const long w[kWords] = {a, b, c, d, e, f, g, h, i, j};                                \
        for (int k = 0; k < kWords; ++k)                                                      \
            forwarded.words[k] = w[k];                                                        \
        return result_of(#name);                                                              \
    }                                                                                         \
    extern "C" long call_##name(long, long, long, long, long, long, long, long, long, long)  \
        __asm__(#name);
#include "rt_forwards.def"
#undef C07_FORWARD

struct forward_case {
    const char *name;
    void **slot;
    long (*recorder)(long, long, long, long, long, long, long, long, long, long);
    long (*call)(long, long, long, long, long, long, long, long, long, long);
    int words;
};

#define C07_COUNT(name, target, count) {#name, count},
const struct {
    const char *name;
    int words;
} counts[] = {
#include "forward_counts.def"
};
#undef C07_COUNT

int words_of(const std::string &name)
{
    for (const auto &c : counts)
        if (name == c.name)
            return c.words;
    return -1;
}

const forward_case cases[] = {
#define C07_FORWARD(name, ordinal, rtname)                                                    \
    {#name, &c07_fwd_##name, &record_##name, &call_##name, words_of(#name)},
#include "rt_forwards.def"
#undef C07_FORWARD
};

TEST(C07Forwarders, EveryExportReachesItsSlotWithItsWordsInOrderAndGivesBackTheResult)
{
    EXPECT_EQ(sizeof cases / sizeof cases[0], 185u);
    for (const forward_case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.words, 0) << "no argument count";
        ASSERT_LE(c.words, kWords);
        void *saved = *c.slot;
        *c.slot = reinterpret_cast<void *>(c.recorder);
        forwarded = forward_call{};
        const long r = c.call(101, -2, 303, 0x40000004, -5, 606, 7, 808, -9, 1010);
        *c.slot = saved;
        EXPECT_EQ(forwarded.reached, c.name);
        const long expected[kWords] = {101, -2, 303, 0x40000004, -5, 606, 7, 808, -9, 1010};
        for (int k = 0; k < c.words; ++k)
            EXPECT_EQ(forwarded.words[k], expected[k]) << "word " << k;
        EXPECT_EQ(r, result_of(c.name));
    }
}

TEST(C07Forwarders, AnUnboundSlotAnswersZero)
{
    c07_reset_forwards();
    for (const forward_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
    }
}

} // namespace
