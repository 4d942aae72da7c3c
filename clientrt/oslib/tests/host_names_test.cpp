// Host names with domain completion, the lookups in Windows Sockets shape and rhostname.
#include "oslib/host_names.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "env_guard.h"
#include "platform/registry.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Checks host name queries and lookups against a scratch registry and a scripted resolver, so that
// results do not depend on the machine's own domain. A test sets the domain and host name, scripts
// failures for the next resolver calls where needed, then reads the result and the runtime's error
// number. The domain is cached for the process, so a registry change counts only after
// host_domain_forget. The runtime must be attached first, and the fixture does that.
constexpr char tcpip_key[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// The runtime attached, a registry of its own and a scripted host name.
class HostNames : public ::testing::Test {
protected:
    kit_test::scratch_dir reg{"host_names"};
    kit_test::env_guard env;

    // The registry directory is set before the runtime attaches, so that registry reads from then
    // on find the scratch copy.
    void SetUp() override
    {
        env.set(PLAT_REGISTRY_DIR_ENV, reg.str());
        clientrt_dll_main(RT_PROCESS_ATTACH);
        set_domain("corp.example");
    }
    // Leftover resolver scripts are dropped first. The domain is forgotten last, after the
    // environment is restored, so that the scratch value does not stay cached for later tests.
    void TearDown() override
    {
        plat_resolver_reset();
        clientrt_dll_main(RT_PROCESS_DETACH);
        env.restore();
        host_domain_forget();
    }

    // Stores the TCP/IP domain (null: removes the value) and makes the runtime read it again.
    static void set_domain(const char *domain)
    {
        plat_hkey key = nullptr;
        ASSERT_EQ(plat_reg_create_key(PLAT_HKEY_LOCAL_MACHINE, tcpip_key, &key), 0);
        if (domain != nullptr)
            plat_reg_set_value(key, "Domain", PLAT_REG_SZ, domain,
                               static_cast<uint32_t>(std::strlen(domain) + 1));
        else
            plat_reg_delete_value(key, "Domain");
        plat_reg_close_key(key);
        // Without this the runtime would go on using the domain it read earlier.
        host_domain_forget();
    }

    // Reads through the table, so it sees the cell that the runtime itself writes.
    static int err() { return *crtv_errno(); }
};

TEST_F(HostNames, TheDomainIsAppendedToANameWithoutADotWhenItFits)
{
    // The full name has 19 characters, 6 + 1 + 12. A size of 20 holds it with its terminator,
    // while 19 is one short and must give plain "build7". The boundary rows take their sizes from
    // this string.
    const std::string full = "build7.corp.example";
    struct row {
        const char *host;
        const char *domain;
        int32_t size;
        const char *want;
    } rows[] = {
        {"build7", "corp.example", 256, "build7.corp.example"},
        {"build7", "corp.example", static_cast<int32_t>(full.size() + 1), "build7.corp.example"},
        {"build7", "corp.example", static_cast<int32_t>(full.size()), "build7"},
        {"db.other.org", "corp.example", 256, "db.other.org"},
        {"build7", nullptr, 256, "build7"},
        {"build7", "", 256, "build7"},
    };
    for (const auto &r : rows) {
        set_domain(r.domain);
        plat_resolver_set_hostname(r.host);
        char buf[256];
        // Leaving the domain off for lack of room is still a success, so the result is 0 in every
        // row.
        ASSERT_EQ(vlmOS_gethostname(buf, r.size), 0) << r.host << " size " << r.size;
        EXPECT_STREQ(buf, r.want) << r.host << " size " << r.size;
    }
}

TEST_F(HostNames, TheDomainIsReadOncePerProcess)
{
    plat_resolver_set_hostname("build7");
    char buf[64];
    ASSERT_EQ(vlmOS_gethostname(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "build7.corp.example");
    plat_hkey key = nullptr;
    ASSERT_EQ(plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, tcpip_key, &key), 0);
    // Written directly, because set_domain would also forget the cached value and defeat the test.
    // The length 14 is 13 characters and the terminator.
    plat_reg_set_value(key, "Domain", PLAT_REG_SZ, "other.example", 14);
    plat_reg_close_key(key);
    ASSERT_EQ(vlmOS_gethostname(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "build7.corp.example") << "the cached domain";
}

TEST_F(HostNames, ADomainThatIsNotAStringOrTooLongIsIgnored)
{
    plat_hkey key = nullptr;
    ASSERT_EQ(plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, tcpip_key, &key), 0);
    const uint32_t number = 7;
    // The value exists but has the wrong type, and the domain must come back empty, not null.
    plat_reg_set_value(key, "Domain", PLAT_REG_DWORD, &number, 4);
    host_domain_forget();
    EXPECT_STREQ(host_domain(), "");
    // A string of the right type this time, so only its length can be the reason for ignoring it.
    const std::string longer(300, 'd');
    plat_reg_set_value(key, "Domain", PLAT_REG_SZ, longer.c_str(),
                       static_cast<uint32_t>(longer.size() + 1));
    plat_reg_close_key(key);
    host_domain_forget();
    EXPECT_STREQ(host_domain(), "");
}

TEST_F(HostNames, WithoutTheSocketLibraryTheComputerNameAnswersInLowerCase)
{
    plat_resolver_set_hostname("Build7.lab.example");
    const int32_t fail[] = {PLAT_WSANO_RECOVERY};
    // The script holds one failure, so only the next host name query fails and the computer name
    // is used instead.
    plat_resolver_script(PLAT_RESOLVE_HOSTNAME, fail, 1);
    char buf[64];
    ASSERT_EQ(vlmOS_gethostname(buf, sizeof buf), 0);
    // The computer name appears in lower case and without ".lab.example", so it has no dot and
    // gets the registry domain.
    EXPECT_STREQ(buf, "build7.corp.example");

    plat_resolver_script(PLAT_RESOLVE_HOSTNAME, fail, 1);
    // With both sources failing there is no name left to give, and the call returns -1 with error
    // number 14, the same as for a null buffer.
    plat_resolver_script(PLAT_RESOLVE_COMPUTERNAME, fail, 1);
    EXPECT_EQ(vlmOS_gethostname(buf, sizeof buf), -1);
    EXPECT_EQ(err(), 14);
    EXPECT_EQ(vlmOS_gethostname(nullptr, 10), -1);
    EXPECT_EQ(err(), 14);
}

TEST_F(HostNames, AFailedStartOfTheSocketLibraryLeavesTheComputerName)
{
    // The library was already started, so it is released first; otherwise the scripted startup
    // failure would not be met.
    sock_lib_release();
    EXPECT_FALSE(sock_lib_started());
    const int32_t fail[] = {PLAT_WSAVERNOTSUPPORTED};
    plat_resolver_script(PLAT_RESOLVE_STARTUP, fail, 1);
    plat_resolver_set_hostname("machine9.example.org");
    char buf[64];
    ASSERT_EQ(vlmOS_gethostname(buf, sizeof buf), 0);
    // The host name would have kept its own ".example.org", so this result shows that the computer
    // name answered.
    EXPECT_STREQ(buf, "machine9.corp.example");
    // A failed attempt still counts as started. Only the release below makes the next call try
    // again, and by then the single scripted failure is used up.
    EXPECT_TRUE(sock_lib_started());
    sock_lib_release();
    EXPECT_FALSE(sock_lib_started());
    ASSERT_EQ(vlmOS_gethostname(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "machine9.example.org") << "started again, the host name answers";
}

TEST_F(HostNames, RhostnameCutsAndAlwaysTerminates)
{
    plat_resolver_set_hostname("build7");
    char buf[8];
    // Filled with a non-zero byte so that a missing terminator would show in the comparison.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(rhostname(buf, sizeof buf), 0);
    // Eight bytes hold seven characters and the terminator. Unlike vlmOS_gethostname, which drops
    // the whole domain when it does not fit, rhostname cuts in the middle.
    EXPECT_STREQ(buf, "build7.");
    char exact[64];
    EXPECT_EQ(rhostname(exact, sizeof exact), 0);
    EXPECT_STREQ(exact, "build7.corp.example");
    char one[1] = {'x'};
    // A size of 1 leaves room for the terminator alone, and that still counts as success.
    EXPECT_EQ(rhostname(one, 1), 0);
    EXPECT_EQ(one[0], '\0');

    // With the socket error cleared, the error number checked below cannot be a leftover from an
    // earlier call.
    plat_wsa_set_last_error(0);
    EXPECT_EQ(rhostname(buf, 0), -1);
    EXPECT_EQ(err(), PLAT_WSAEFAULT) << "a failure never leaves the error number 0";
    const int32_t fail[] = {PLAT_WSANO_RECOVERY};
    plat_resolver_script(PLAT_RESOLVE_HOSTNAME, fail, 1);
    plat_resolver_script(PLAT_RESOLVE_COMPUTERNAME, fail, 1);
    EXPECT_EQ(rhostname(buf, sizeof buf), -1);
    EXPECT_EQ(err(), PLAT_WSANO_RECOVERY);
    // The buffer still held "build7." from the first call, so the empty string proves that the
    // failing call wrote the terminator.
    EXPECT_EQ(buf[0], '\0');
}

TEST_F(HostNames, LookupsSetTheErrorNumberToTheSocketError)
{
    *crtv_errno() = 99;
    ASSERT_NE(vlmOS_gethostbyname("localhost"), nullptr);
    // Success overwrites the 99 with 0, so a caller can read the error number after any of these
    // lookups.
    EXPECT_EQ(err(), 0);
    const int32_t fail[] = {PLAT_WSAHOST_NOT_FOUND};
    plat_resolver_script(PLAT_RESOLVE_BYNAME, fail, 1);
    EXPECT_EQ(vlmOS_gethostbyname("localhost"), nullptr);
    EXPECT_EQ(err(), PLAT_WSAHOST_NOT_FOUND);
    EXPECT_EQ(vlmOS_sockerrno(), PLAT_WSAHOST_NOT_FOUND);
    plat_resolver_script(PLAT_RESOLVE_SERVICE, fail, 1);
    EXPECT_EQ(vlmOS_getservbyname("ftp", "tcp"), nullptr);
    EXPECT_EQ(err(), PLAT_WSAHOST_NOT_FOUND);
    const int32_t again[] = {PLAT_WSATRY_AGAIN};
    plat_resolver_script(PLAT_RESOLVE_BYADDR, again, 1);
    // The address bytes 127, 0, 0, 1 contain zeros, so the length has to be passed explicitly.
    EXPECT_EQ(vlmOS_gethostbyaddr("\x7f\0\0\1", 4, PLAT_AF_INET), nullptr);
    EXPECT_EQ(err(), PLAT_WSATRY_AGAIN);
}

TEST_F(HostNames, ReverseLookupsAreCopiedPerThreadAndCompleted)
{
    plat_hostent *mine = vlmOS_gethostbyaddr("\x7f\0\0\1", 4, PLAT_AF_INET);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(err(), 0);
    // Kept as a string of its own, because later lookups could reuse the memory behind h_name.
    const std::string name = mine->h_name;
    plat_hostent *platform = plat_gethostbyaddr("\x7f\0\0\1", 4, PLAT_AF_INET);
    ASSERT_NE(platform, nullptr);
    EXPECT_NE(mine, platform) << "a copy of the runtime's own";
    // The platform's name for this address depends on the machine, so both outcomes are allowed
    // for: "localhost" would become "localhost.corp.example", and a name with a dot stays as it
    // is.
    if (std::strchr(platform->h_name, '.') == nullptr) {
        EXPECT_EQ(name, std::string(platform->h_name) + ".corp.example");
    } else {
        EXPECT_EQ(name, platform->h_name);
    }
    ASSERT_NE(mine->h_addr_list[0], nullptr);
    EXPECT_EQ(std::memcmp(mine->h_addr_list[0], "\x7f\0\0\1", 4), 0);
    EXPECT_EQ(mine->h_length, 4);

    plat_hostent *other = nullptr;
    std::string other_name;
    // The name is copied inside the thread, because the result belongs to that thread and may not
    // outlive it. After the join only the pointer value is compared.
    std::thread([&] {
        other = vlmOS_gethostbyaddr("\x7f\0\0\1", 4, PLAT_AF_INET);
        if (other != nullptr)
            other_name = other->h_name;
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    EXPECT_EQ(other_name, name);
    EXPECT_EQ(std::string(mine->h_name), name) << "another thread's lookup leaves this one";
}

} // namespace
