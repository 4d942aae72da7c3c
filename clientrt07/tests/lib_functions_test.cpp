// The library functions whose older form differs from the runtime's: the 16-bit numbers and
// sizes of the message functions over a recording double, and byfill and stlong done here.
#include "c07_internal.h"

#include "include/clientrt07.h"

#include <gtest/gtest.h>

#include <cstring>

// The message test puts doubles into c07_rt and checks what reaches them; their results, -77 and
// -78, tell which entry was called. The other test lets byfill and stlong write into local buffers
// and compares the bytes. Both are declared by hand with C linkage, so the linker will not notice
// if these signatures drift from the definitions.
extern "C" void byfill(char *target, int32_t count, int32_t c);
extern "C" void stlong(int32_t value, char *target);

namespace {

struct {
    int32_t number, size;
    int32_t *len;
    int calls;
} seen;

int32_t fake_rgetmsg(int32_t number, char *, int32_t size)
{
    seen.number = number;
    seen.size = size;
    ++seen.calls;
    return -77;
}
int32_t fake_rgetlmsg(int32_t number, char *, int32_t size, int32_t *len)
{
    seen.number = number;
    seen.size = size;
    seen.len = len;
    ++seen.calls;
    return -78;
}

TEST(C07LibFunctions, MessageNumbersAndSizesAreTakenAs16BitValues)
{
    c07_rt.rgetmsg = &fake_rgetmsg;
    c07_rt.rgetlmsg = &fake_rgetlmsg;
    int32_t len = 0;
    // The low 16 bits are read as signed: 65436 becomes -100, 40000 becomes -25536, and 0x18000
    // keeps 0x8000, which is -32768.
    const struct {
        const char *what;
        int32_t (*call)(int32_t, int32_t, int32_t *);
        int32_t number, size, want_number, want_size, result;
    } cases[] = {
        {"rgetmsg", [](int32_t n, int32_t s, int32_t *) { return rgetmsg(n, nullptr, s); },
         65536 - 100, 65536 + 200, -100, 200, -77},
        {"rgetmsg, a size of 40000", [](int32_t n, int32_t s, int32_t *) { return rgetmsg(n, nullptr, s); },
         100, 40000, 100, 40000 - 65536, -77},
        {"rgetlmsg", [](int32_t n, int32_t s, int32_t *l) { return rgetlmsg(n, nullptr, s, l); },
         -100, 65536 + 300, -100, 300, -78},
        {"rget_lmsg", [](int32_t n, int32_t s, int32_t *l) { return rget_lmsg(n, nullptr, s, l); },
         -100, 0x18000, -100, -32768, -78},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen = {};
        EXPECT_EQ(c.call(c.number, c.size, &len), c.result);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.number, c.want_number);
        EXPECT_EQ(seen.size, c.want_size);
    }
    // The table outlives the test, so the doubles are taken out again.
    c07_rt.rgetmsg = nullptr;
    c07_rt.rgetlmsg = nullptr;
}

TEST(C07LibFunctions, ByfillTakesTheCharacterAsASignedByteAndStlongIsBigEndian)
{
    clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
    // Only the low byte counts: 0x141 fills with 0x41.
    const struct {
        int32_t c;
        unsigned char want;
    } fills[] = {{-1, 0xff}, {0x141, 0x41}, {-128, 0x80}, {' ', 0x20}};
    for (const auto &f : fills) {
        // The fill covers the middle four bytes, and the first and last are guards against writing
        // outside them.
        unsigned char buf[6] = {1, 1, 1, 1, 1, 1};
        byfill(reinterpret_cast<char *>(buf) + 1, 4, f.c);
        EXPECT_EQ(buf[0], 1);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(buf[i], f.want) << f.c;
        EXPECT_EQ(buf[5], 1);
    }
    const struct {
        int32_t value;
        unsigned char want[4];
    } longs[] = {{0x01020304, {1, 2, 3, 4}}, {-2, {0xff, 0xff, 0xff, 0xfe}}, {0, {0, 0, 0, 0}}};
    for (const auto &l : longs) {
        // Starting from nines shows that the zero bytes are really written.
        unsigned char buf[4] = {9, 9, 9, 9};
        stlong(l.value, reinterpret_cast<char *>(buf));
        EXPECT_EQ(std::memcmp(buf, l.want, 4), 0) << l.value;
    }
}

} // namespace
