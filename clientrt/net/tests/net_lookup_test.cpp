// Host, service and reverse lookups through the resolver's script: the try-again retries
// with their late sleeps, and what ends a lookup at once.
#include "drv_fixture.h"

#include "oslib/crt_vector.h"

#include <string>
#include <vector>

namespace {

using drv_test::Drv;
using drv_test::sleeps;

// The script of one lookup: `n` failures with `code`, then `tail` (0: the real lookup).
void script(plat_resolver_call call, int32_t code, int n, std::vector<int32_t> tail = {})
{
    std::vector<int32_t> s(static_cast<size_t>(n), code);
    s.insert(s.end(), tail.begin(), tail.end());
    plat_resolver_script(call, s.data(), static_cast<int32_t>(s.size()));
}

TEST_F(Drv, HostLookupFillsTheRecord)
{
    net_host_rec rec{};
    int32_t word = 1234;
    ASSERT_EQ(net_host_lookup("localhost", &rec, &word), 0);
    EXPECT_EQ(rec.family, 2);
    EXPECT_EQ(rec.length, 4);
    EXPECT_EQ(rec.address[0], 127);
    EXPECT_NE(rec.name[0], '\0');
    EXPECT_EQ(word, 1234);
    EXPECT_EQ(net_host_lookup(std::string(256, 'h').c_str(), &rec, nullptr), -1);
}

TEST_F(Drv, HostNotFoundIsOneAttempt)
{
    // The second entry shows whether a second attempt was made.
    script(PLAT_RESOLVE_BYNAME, PLAT_WSAHOST_NOT_FOUND, 1, {PLAT_WSANO_RECOVERY});
    net_host_rec rec{};
    EXPECT_EQ(net_host_lookup("localhost", &rec, nullptr), -1);
    EXPECT_EQ(*crtv_errno(), PLAT_WSAHOST_NOT_FOUND);
    EXPECT_EQ(net_host_lookup("localhost", &rec, nullptr), -1);
    EXPECT_EQ(*crtv_errno(), PLAT_WSANO_RECOVERY);
    EXPECT_EQ(sleeps, 0);
}

TEST_F(Drv, HostTryAgainRetriesWithLateSleeps)
{
    struct row {
        int failures;
        int32_t rc;
        int sleeps;
    } rows[] = {
        {16, 0, 0},    // attempts 1 to 17 follow each other at once
        {17, 0, 1},    // the 18th comes after a sleep
        {20, 0, 4},    // sleeps before attempts 18 to 21
        {31, -1, 14},  // 31 attempts in all, the last 14 after a sleep
    };
    for (const row &r : rows) {
        sleeps = 0;
        script(PLAT_RESOLVE_BYNAME, PLAT_WSATRY_AGAIN, r.failures, {0});
        net_host_rec rec{};
        EXPECT_EQ(net_host_lookup("localhost", &rec, nullptr), r.rc) << r.failures;
        EXPECT_EQ(sleeps, r.sleeps) << r.failures;
        plat_resolver_reset();
    }
}

TEST_F(Drv, ServiceLookup)
{
    net_serv_rec rec{};
    ASSERT_EQ(net_serv_lookup("ssh", "tcp", &rec, nullptr), 0);
    EXPECT_EQ(rec.port, static_cast<int16_t>(htons(22)));
    EXPECT_STREQ(rec.name, "ssh");
    EXPECT_STREQ(rec.protocol, "tcp");
    EXPECT_EQ(net_serv_lookup(std::string(128, 's').c_str(), "tcp", &rec, nullptr), -1);
}

TEST_F(Drv, FailingServiceLookupIsNotRepeated)
{
    script(PLAT_RESOLVE_SERVICE, PLAT_WSANO_DATA, 1, {PLAT_WSANO_RECOVERY});
    net_serv_rec rec{};
    EXPECT_EQ(net_serv_lookup("ssh", "tcp", &rec, nullptr), -1);
    EXPECT_EQ(*crtv_errno(), PLAT_WSANO_DATA);
    EXPECT_EQ(net_serv_lookup("ssh", "tcp", &rec, nullptr), -1);
    EXPECT_EQ(*crtv_errno(), PLAT_WSANO_RECOVERY);
    EXPECT_EQ(sleeps, 0);
}

TEST_F(Drv, ReverseLookup)
{
    uint32_t ip = htonl(0x7f000001);
    net_host_rec rec{};
    ASSERT_EQ(net_addr_lookup(&ip, 4, 2, &rec, nullptr), 0);
    EXPECT_NE(rec.name[0], '\0');
    EXPECT_EQ(rec.length, 4);
    EXPECT_EQ(rec.family, 2);
    EXPECT_EQ(std::memcmp(rec.address, &ip, 4), 0);
    script(PLAT_RESOLVE_BYADDR, PLAT_WSATRY_AGAIN, 1, {PLAT_WSANO_RECOVERY});
    EXPECT_EQ(net_addr_lookup(&ip, 4, 2, &rec, nullptr), -1);
    // One attempt only, even when the resolver asks to try again.
    EXPECT_EQ(net_addr_lookup(&ip, 4, 2, &rec, nullptr), -1);
    EXPECT_EQ(*crtv_errno(), PLAT_WSANO_RECOVERY);
}

} // namespace
