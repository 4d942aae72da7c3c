// Lookups on many threads at once: each reads the registry and the settings itself and
// shares nothing with the others (the build with ThreadSanitizer runs this too).
#include "srv_fixture.h"

#include <atomic>
#include <thread>

namespace {

using srv_test::Directory;

class SrvThreads : public Directory {};

// Even and odd turns alternate between a server given by name, which takes its user from the
// stored login, and the default server, which takes it from the settings. Mixed-up state would
// show as a wrong user.
TEST_F(SrvThreads, LookupsOnManyThreads)
{
    add_server("db1", "127.0.0.1", "9088", "vksoctcp", "k=0");
    add_server("db2", "/opt/srv/bin/srvexec", "-", "vzipcpip");
    add_login("127.0.0.1", "alice", "pw");
    put("VELMORTASERVER", "db2");
    put("WIN32USER", "carol");
    constexpr int threads = 8, rounds = 25;
    std::atomic<int> good{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&good, t] {
            for (int i = 0; i < rounds; ++i) {
                srv_entry e{};
                // Neighbouring threads ask for different servers in the same round.
                const char *name = (t + i) % 2 == 0 ? "db1" : nullptr;
                if (service1(0, name, &e) != 0)
                    continue;
                srv_login l{};
                l.size = sizeof l;
                // Uses the name the lookup filled in, which is db2 when null was passed.
                std::strcpy(l.server, e.name);
                if (srv_login_read(&l) != 0)
                    continue;
                bool ok = name != nullptr ? std::strcmp(e.host, "127.0.0.1") == 0 && std::strcmp(l.user, "alice") == 0
                                          : std::strcmp(e.transport, "ipcpip") == 0 && std::strcmp(l.user, "carol") == 0;
                if (ok)
                    good.fetch_add(1);
            }
        });
    }
    for (auto &th : pool)
        th.join();
    // All 8 * 25 = 200 rounds must succeed; a failed call or a wrong field leaves its round
    // uncounted.
    EXPECT_EQ(good.load(), threads * rounds);
}

} // namespace
