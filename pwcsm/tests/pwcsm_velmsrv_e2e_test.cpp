// The password module on both ends of a real connection: the stand-in server loads it with
// "r=2" and "p=1", the client through its own configuration, and a relay between them keeps
// every byte.  The right password connects and runs a statement; a wrong one is refused
// (-951), and no password is refused by the runtime before anything is sent (-952).  On the wire there are the key messages and the password message in their
// layouts, and the password itself is nowhere: not on the wire, not in the client's wire
// trace, not in the server's log.
#include <gtest/gtest.h>

#include "byte_relay.h"
#include "cfgreg.h"
#include "clientrt/sqlrt/tests/standin_start.h"
#include "env_guard.h"
#include "scratch_dir.h"
#include "server_entry.h"
#include "sqlhdr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char password[] = "pw-e2e-secret";

// The first key message in a stream: type 1, then the public value's framing.
size_t key_message_at(const std::string &s)
{
    for (size_t i = 0; i + 10 < s.size(); ++i) {
        const auto *p = reinterpret_cast<const unsigned char *>(s.data() + i);
        const size_t len = size_t(p[2]) << 8 | p[3];
        if (p[0] == 0 && p[1] == 1 && p[4] == 0x03 && p[5] == len - 2 && p[6] == 0 && p[7] == 2 && len >= 66 &&
            len <= 74 && i + 4 + len <= s.size())
            return i;
    }
    return std::string::npos;
}

class PwcsmVelmsrvE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string server_cfg = write("server.cfg", std::string("PW(\"") + PWCSM_MODULE + "\", \"r=2\", \"p=1\")\n");
        const std::string client_cfg = write("client.cfg", std::string("PW(\"") + PWCSM_MODULE + "\")\n");
        env.unset("VELMKIT_REGISTRY_DIR");
        env.unset("VELMORTASERVER");
        const std::string cmd =
            "VELMORTACONCSMCFG='" + server_cfg + "' " +
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, dir.string(), "alice", password, {},
                                          {"--options", "csm=(PW)"});
        pid = standin_test::start_standin(cmd);
        ASSERT_GT(pid, 0);
        env.set("VELMORTACONCSMCFG", client_cfg);
        env.set("SQLIDEBUG", "2:" + (dir / "trace").string());
    }
    void TearDown() override
    {
        standin_test::stop_standin(pid, 300);
        env.unset("STANDIN_PID");
        env.unset("STANDIN_PORT");
        env.restore();
    }
    // An owner-only file of the scratch folder, as the module configuration must be.
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = scratch.write(name, text).string();
        ::chmod(path.c_str(), 0600);
        return path;
    }
    // A server entry for a port of loopback (a relay's or the stand-in's), naming the module.
    static void entry_for(int port) { ASSERT_EQ(kit_test::write_loopback_entry("viarelay", port, "csm=(PW)"), 0); }

    kit_test::scratch_dir scratch{"pwcsm_e2e"};
    const fs::path &dir = scratch.path();
    int pid = -1;
    kit_test::env_guard env;
};

TEST_F(PwcsmVelmsrvE2e, LoginsThroughThePasswordModule)
{
    // Without a password the runtime refuses the CONNECT itself, before anything is sent.
    entry_for(std::atoi(std::getenv("STANDIN_PORT")));
    void *none = vlm_alloc_conn_user("alice", "");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(sqli_connect_open(1, 0, "demo@viarelay", nullptr, none, 0), -952);
    vlm_free_conn_user(&none);

    struct row {
        const char *what;
        const char *password;
        int32_t rc;
    } rows[] = {
        {"right password", password, 0},
        {"wrong password", "not-the-password", -951},
    };
    for (const row &w : rows) {
        kit_test::byte_relay r;
        ASSERT_TRUE(r.start(std::atoi(std::getenv("STANDIN_PORT"))));
        entry_for(r.port);
        void *login = vlm_alloc_conn_user("alice", w.password);
        ASSERT_NE(login, nullptr);
        const int32_t rc = sqli_connect_open(1, 0, "demo@viarelay", nullptr, login, 0);
        vlm_free_conn_user(&login);
        EXPECT_EQ(rc, w.rc) << w.what;
        if (w.rc == 0) {
            struct _vlm_statement rec = {0, -1};
            const char *pieces[2] = {"create table t (a integer)", nullptr};
            EXPECT_EQ(sqli_stmt(1, &rec, pieces, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
                      0)
                << w.what << " sqlcode " << fnsqlca()->sqlcode;
            EXPECT_EQ(sqli_connect_close(3, nullptr, 0, 0), 0) << w.what;
        }
        r.finish();

        // Client to server: its key message, then the password message of whole blocks and
        // an empty second item.
        const size_t k = key_message_at(r.to_server);
        ASSERT_NE(k, std::string::npos) << w.what;
        const auto *p = reinterpret_cast<const unsigned char *>(r.to_server.data());
        const size_t klen = size_t(p[k + 2]) << 8 | p[k + 3];
        const size_t m = k + 4 + klen;
        {
            ASSERT_LT(m + 8, r.to_server.size()) << w.what;
            EXPECT_EQ(p[m] << 8 | p[m + 1], 2) << w.what;
            const size_t plen = size_t(p[m + 2]) << 8 | p[m + 3];
            const size_t l = size_t(p[m + 4]) << 8 | p[m + 5];
            EXPECT_EQ(l % 8, 0u) << w.what;
            EXPECT_EQ(l, (std::strlen(w.password) + 7) / 8 * 8) << w.what;
            EXPECT_EQ(plen, 2 + l + 2) << w.what;
            EXPECT_EQ(p[m + 6 + l] << 8 | p[m + 7 + l], 0) << w.what;
        }
        // Server to client: its key message.
        EXPECT_NE(key_message_at(r.to_client), std::string::npos) << w.what;
        EXPECT_EQ(r.to_server.find(w.password), std::string::npos) << w.what;
        EXPECT_EQ(r.to_client.find(w.password), std::string::npos) << w.what;
    }
    // Nor in the client's trace files or the server's log.
    bool traced = false;
    for (const auto &f : fs::directory_iterator(dir)) {
        if (f.path().filename().string().rfind("trace", 0) != 0)
            continue;
        traced = true;
        EXPECT_EQ(kit_test::slurp(f.path()).find(password), std::string::npos) << f.path();
    }
    EXPECT_TRUE(traced);
    const std::string log = kit_test::slurp(dir / "log");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find("not-the-password"), std::string::npos);
}

} // namespace
