// Windows Sockets-shaped host and service lookups, and the resolver test hook.
#include "platform/resolver.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Checks host, address and service lookups with the machine's own resolver, and the computer name
// derived from a host name the test sets. A failed lookup gives null, and its reason is then read
// from plat_wsa_get_last_error on the same thread. Scripts and host names set by a test live
// outside the fixture object, so TearDown resets the resolver after each test, even one that an
// ASSERT cut short.
class Resolver : public ::testing::Test {
protected:
    void TearDown() override { plat_resolver_reset(); }
};

bool has_loopback(const plat_hostent *h)
{
    for (char **a = h->h_addr_list; *a != nullptr; ++a)
        if (std::memcmp(*a, "\x7f\x00\x00\x01", 4) == 0)
            return true;
    return false;
}

TEST_F(Resolver, ForwardLookupsGiveIpv4Records)
{
    for (const char *name : {"localhost", "127.0.0.1"}) {
        plat_hostent *h = plat_gethostbyname(name);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(plat_wsa_get_last_error(), 0);
        EXPECT_EQ(h->h_addrtype, PLAT_AF_INET);
        EXPECT_EQ(h->h_length, 4);
        EXPECT_TRUE(has_loopback(h)) << name;
        ASSERT_NE(h->h_aliases, nullptr);
        EXPECT_NE(h->h_name[0], '\0');
    }
}

TEST_F(Resolver, ReverseLookupNamesTheAddress)
{
    plat_hostent *h = plat_gethostbyaddr("\x7f\x00\x00\x01", 4, PLAT_AF_INET);
    ASSERT_NE(h, nullptr);
    EXPECT_STRNE(h->h_name, "");
    ASSERT_NE(h->h_addr_list[0], nullptr);
    EXPECT_EQ(std::memcmp(h->h_addr_list[0], "\x7f\x00\x00\x01", 4), 0);
    EXPECT_EQ(h->h_addr_list[1], nullptr);
}

TEST_F(Resolver, ServicesByNameAndProtocol)
{
    if (!std::ifstream("/etc/services"))
        GTEST_SKIP() << "no services database";
    plat_servent *s = plat_getservbyname("ftp", "tcp");
    ASSERT_NE(s, nullptr);
    // The port is in network order in a signed 16-bit field: 21 is 0x0015, held as 0x1500 on a
    // little-endian machine.
    EXPECT_EQ(s->s_port, static_cast<int16_t>(htons(21)));
    EXPECT_STREQ(s->s_proto, "tcp");
    EXPECT_EQ(plat_getservbyname("no-such-service-here", "tcp"), nullptr);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSANO_DATA);
}

TEST_F(Resolver, BadArgumentsGiveTheirSocketErrors)
{
    char small[2];
    struct row {
        const char *what;
        bool (*fails)(char *);
        int32_t error;
    } rows[] = {
        {"null host name", [](char *) { return plat_gethostbyname(nullptr) == nullptr; },
         PLAT_WSAEFAULT},
        {"short address",
         [](char *) { return plat_gethostbyaddr("\x7f\0\0", 3, PLAT_AF_INET) == nullptr; },
         PLAT_WSAEFAULT},
        {"other family", [](char *) { return plat_gethostbyaddr("\x7f\0\0\1", 4, 23) == nullptr; },
         PLAT_WSAEAFNOSUPPORT},
        {"null service", [](char *) { return plat_getservbyname(nullptr, "tcp") == nullptr; },
         PLAT_WSAEFAULT},
        {"no room for a host name", [](char *b) { return plat_gethostname(b, 0) == -1; },
         PLAT_WSAEFAULT},
    };
    for (const auto &r : rows) {
        // Several rows expect the same number, so a code left by the row before could pass for
        // this one's.
        plat_wsa_set_last_error(0);
        EXPECT_TRUE(r.fails(small)) << r.what;
        EXPECT_EQ(plat_wsa_get_last_error(), r.error) << r.what;
    }
    // The low byte is the major version: 0x0001 asks for 1.0 and is refused, 0x0101 for 1.1 and
    // 0x0202 for 2.2. The error is the return value here.
    EXPECT_EQ(plat_wsa_startup(0x0001), PLAT_WSAVERNOTSUPPORTED);
    EXPECT_EQ(plat_wsa_startup(0x0101), 0);
    EXPECT_EQ(plat_wsa_startup(0x0202), 0);
}

TEST_F(Resolver, ScriptedFailuresComeInOrderThenTheRealAnswer)
{
    // Each call takes one entry: the first fails, the 0 lets the second through to the real
    // lookup, the third fails, and the fourth finds the script used up.
    const int32_t script[] = {PLAT_WSATRY_AGAIN, 0, PLAT_WSAHOST_NOT_FOUND};
    plat_resolver_script(PLAT_RESOLVE_BYNAME, script, 3);
    EXPECT_EQ(plat_gethostbyname("localhost"), nullptr);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSATRY_AGAIN);
    EXPECT_NE(plat_gethostbyname("localhost"), nullptr);
    EXPECT_EQ(plat_wsa_get_last_error(), 0);
    EXPECT_EQ(plat_gethostbyname("localhost"), nullptr);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAHOST_NOT_FOUND);
    EXPECT_NE(plat_gethostbyname("localhost"), nullptr) << "after the script";
    // Scripts are per call: another lookup is not affected.
    plat_resolver_script(PLAT_RESOLVE_BYADDR, script, 1);
    EXPECT_NE(plat_gethostbyname("localhost"), nullptr);
    EXPECT_EQ(plat_gethostbyaddr("\x7f\0\0\1", 4, PLAT_AF_INET), nullptr);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSATRY_AGAIN);
    plat_resolver_script(PLAT_RESOLVE_HOSTNAME, script + 2, 1);
    char name[256];
    EXPECT_EQ(plat_gethostname(name, sizeof name), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAHOST_NOT_FOUND);
}

TEST_F(Resolver, SocketErrorsBelongToTheirThread)
{
    // Leaves PLAT_WSAEFAULT on this thread. The new thread must start from 0, and its successful
    // lookup, which clears the error there, must not clear this one.
    EXPECT_EQ(plat_gethostbyname(nullptr), nullptr);
    std::thread([] {
        EXPECT_EQ(plat_wsa_get_last_error(), 0);
        EXPECT_NE(plat_gethostbyname("localhost"), nullptr);
    }).join();
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAEFAULT);
}

TEST_F(Resolver, ComputerNameIsTheUpperCaseHostUpToItsFirstDot)
{
    struct row {
        const char *host;
        const char *computer;
    } rows[] = {
        {"build7.example.org", "BUILD7"},
        {"averyveryverylongmachinename", "AVERYVERYVERYLO"},
        {"plain", "PLAIN"},
    };
    for (const auto &r : rows) {
        plat_resolver_set_hostname(r.host);
        // Sixteen bytes hold 15 characters and the null, so the 28-letter host is cut to
        // AVERYVERYVERYLO. On success size becomes the length without the null, 15 for that row.
        char buf[16];
        uint32_t size = sizeof buf;
        ASSERT_EQ(plat_get_computer_name(buf, &size), 1) << r.host;
        EXPECT_STREQ(buf, r.computer);
        EXPECT_EQ(size, std::strlen(r.computer));
        char name[64];
        ASSERT_EQ(plat_gethostname(name, sizeof name), 0);
        EXPECT_STREQ(name, r.host);
    }
    // The host is still "plain" from the last row. On failure size counts the null too: 5 letters
    // and 1 make 6.
    char tiny[3];
    uint32_t size = sizeof tiny;
    EXPECT_EQ(plat_get_computer_name(tiny, &size), 0);
    EXPECT_EQ(size, 6u) << "the size needed";
    EXPECT_EQ(plat_get_last_error(), 111u);
    char name[5];
    EXPECT_EQ(plat_gethostname(name, sizeof name), -1) << "plain fits only with 6 bytes";
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAEFAULT);
}

} // namespace
