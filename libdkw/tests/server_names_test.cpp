// The configured server names: read once from the machine's server entries, handed out
// from the last one enumerated to the first, and the errors of the iteration.
#include "dkw_fixture.h"

#include "env_guard.h"
#include "scratch_dir.h"
#include "server_entry.h"

#include "platform/registry.h"

namespace {

using dkw_test::dkw_fixture;
using dkw_test::seen;

class DkwServerNames : public dkw_fixture {
protected:
    void SetUp() override
    {
        dkw_fixture::SetUp();
        env.set(PLAT_REGISTRY_DIR_ENV, scratch.str());
        ASSERT_NE(record_thread_events(), nullptr);
    }
    kit_test::scratch_dir scratch{"dkw_hosts"};
    kit_test::env_guard env;
};

std::vector<std::string> all_names(long size = 64)
{
    std::vector<std::string> out;
    long handle = 0;
    std::vector<char> buf(static_cast<size_t>(size) + 1, '\0');
    while (tq_get_next_sysname(&handle, buf.data(), size) == 1)
        out.emplace_back(buf.data());
    EXPECT_EQ(handle, -1);
    return out;
}

TEST_F(DkwServerNames, ThreeEntriesComeInReverseOrderThenTheEnd)
{
    for (const char *name : {"alpha", "beta", "gamma"})
        ASSERT_EQ(kit_test::write_loopback_entry(name, 9088, ""), 0);
    EXPECT_EQ(all_names(), (std::vector<std::string>{"gamma", "beta", "alpha"}));
    long end = -1;
    char buf[8];
    EXPECT_EQ(tq_get_next_sysname(&end, buf, sizeof buf), 0);
    long unknown = 999;
    EXPECT_EQ(tq_get_next_sysname(&unknown, buf, sizeof buf), 0);
    // A buffer as long as the name holds it unterminated; the handle walks on all the same.
    long handle = 0;
    char exact[6];
    std::memset(exact, '#', sizeof exact);
    ASSERT_EQ(tq_get_next_sysname(&handle, exact, 5), 1);
    EXPECT_EQ(std::string(exact, 6), "gamma#");
    EXPECT_TRUE(seen().empty());
}

TEST_F(DkwServerNames, ErrorsOfTheIteration)
{
    ASSERT_EQ(kit_test::write_loopback_entry("alpha", 9088, ""), 0);
    long handle = 0;
    char buf[16];
    const struct {
        const char *what;
        long *handle;
        char *buf;
        long size;
        long error;
    } cases[] = {
        {"null handle", nullptr, buf, sizeof buf, -7520},
        {"null buffer", &handle, nullptr, sizeof buf, -7520},
        {"a size of 0", &handle, buf, 0, -7400},
        {"a negative size", &handle, buf, -3, -7400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_EQ(tq_get_next_sysname(c.handle, c.buf, c.size), 0);
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, c.error);
        EXPECT_EQ(seen()[0].level, TQ_LIB_USAGE);
    }
}

TEST_F(DkwServerNames, EntriesThatCannotBeReachedGiveTheRegistryError)
{
    long handle = 0;
    char buf[16];
    // No server entries at all: the key cannot be opened, and is tried again next time.
    EXPECT_EQ(tq_get_next_sysname(&handle, buf, sizeof buf), 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -7574);
    EXPECT_EQ(seen()[0].level, TQ_LIB_USAGE);
    ASSERT_EQ(kit_test::write_loopback_entry("alpha", 9088, ""), 0);
    // Another machine's entries cannot be reached from here.
    rt->env["VELMORTASQLHOSTS"] = "elsewhere";
    seen().clear();
    EXPECT_EQ(tq_get_next_sysname(&handle, buf, sizeof buf), 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -7574);
    rt->env.erase("VELMORTASQLHOSTS");
    EXPECT_EQ(all_names(), std::vector<std::string>{"alpha"});
}

} // namespace
