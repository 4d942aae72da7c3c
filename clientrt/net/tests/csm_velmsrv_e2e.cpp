// The two-step open through the kit's test module against the stand-in server, over TCP
// loopback: "asfwire open" to an entry that names the module, through a relay of raw
// sockets that records both directions.  The recorded bytes are then read by the test
// module's own rules: the first reply (marker 110) plain, the handshake tokens C1, S1, C2,
// S2, and the final reply 111 and every later buffer as scrambled data frames; the password
// never travels.  A database the server cannot have is refused through 111 with word 1.
#include <gtest/gtest.h>

#include "cfgreg.h"
#include "clientrt/sqlrt/tests/standin_start.h"
#include "byte_relay.h"
#include "server_entry.h"
#include "env_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char password[] = "csm-e2e-s3cret";

// The stream of one direction as the test module frames it.
struct frame {
    char kind;
    std::string payload;   // unscrambled for data frames
};

// Reads the frames after the connect exchange's packet, which ends where the first token
// frame starts (token_start: its first bytes); false when the bytes do not follow the rules.
bool read_frames(const std::string &bytes, const std::string &token_start, std::string *first_packet,
                 std::vector<frame> *out)
{
    const size_t n = bytes.find(token_start);
    if (n == std::string::npos)
        return false;
    *first_packet = bytes.substr(0, n);
    for (size_t at = n; at < bytes.size();) {
        if (bytes.size() - at < 5)
            return false;
        const auto *p = reinterpret_cast<const uint8_t *>(bytes.data() + at);
        const size_t len = size_t(p[1]) << 24 | size_t(p[2]) << 16 | size_t(p[3]) << 8 | p[4];
        if (len > bytes.size() - at - 5)
            return false;
        frame f{static_cast<char>(p[0]), bytes.substr(at + 5, len)};
        if (f.kind == 'D')
            for (char &ch : f.payload)
                ch = static_cast<char>(ch ^ 0x5A);
        else if (f.kind != 'T' && f.kind != 'R' && f.kind != 'A')
            return false;
        out->push_back(f);
        at += 5 + len;
    }
    return true;
}

std::string hex(const std::string &b)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

class CsmVelmsrvE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("csm_velmsrv_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string server_cfg = write("server.cfg", std::string("T(\"") + KITCSM_TEST_MODULE + "\", \"\", \"vouch=1\")\n");
        client_cfg = write("client.cfg", std::string("T(\"") + KITCSM_TEST_MODULE + "\")\n");
        env.unset("VELMKIT_REGISTRY_DIR");
        env.unset("VELMORTASERVER");
        const std::string cmd =
            "VELMORTACONCSMCFG='" + server_cfg + "' " +
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, dir.string(), "alice", password, {},
                                          {"--options", "csm=(T)", "--no-create", "--version-number", "0"});
        pid = standin_test::start_standin(cmd);
        ASSERT_GT(pid, 0);
        pw_file = (dir / "pw").string();
        std::ofstream(pw_file) << password << "\n";
    }
    void TearDown() override
    {
        standin_test::stop_standin(pid, 300);
        env.unset("STANDIN_PID");
        env.unset("STANDIN_PORT");
        env.restore();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0600);
        return path;
    }
    std::string open(const std::string &args, int *status)
    {
        std::string cmd = "VELMORTACONCSMCFG='" + client_cfg + "' '" + ASFWIRE_PATH + "' open " + args + " 2>&1";
        return standin_test::run_command(cmd, status);
    }

    fs::path dir;
    std::string client_cfg, pw_file;
    int pid = -1;
    kit_test::env_guard env;
};

TEST_F(CsmVelmsrvE2e, TwoStepOpenThroughTheTestModule)
{
    kit_test::byte_relay r;
    ASSERT_TRUE(r.start(std::atoi(std::getenv("STANDIN_PORT"))));
    // The client's entry for the relay, in the registry the server wrote its own into.
    ASSERT_EQ(kit_test::write_loopback_entry("viarelay", r.port, "csm=(T)"), 0);

    const std::string info = "0051000100000000", bye = "0038";
    int status = -1;
    std::string out = open("viarelay --user alice --password-file " + pw_file + " --send " + info + " --send " + bye,
                           &status);
    r.finish();
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("received=00510002000A00000000392E30333131000300040000000100040004000000000000"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("received=0038"), std::string::npos) << out;

    // What the client sent: the request, then C1 and C2, then data only.
    std::string request;
    std::vector<frame> up;
    ASSERT_TRUE(read_frames(r.to_server, std::string("T\0\0\0\x02" "C1", 7), &request, &up)) << hex(r.to_server);
    // The request is the text form ("sr" and its header in the base64 variant).
    EXPECT_EQ(request.substr(0, 2), "sr");
    ASSERT_GE(up.size(), 3u);
    EXPECT_EQ(up[0].kind, 'T');
    EXPECT_EQ(up[0].payload, "C1");
    EXPECT_EQ(up[1].kind, 'T');
    EXPECT_EQ(up[1].payload, "C2");
    std::string sent;
    for (size_t i = 2; i < up.size(); ++i) {
        EXPECT_EQ(up[i].kind, 'D') << i;
        sent += up[i].payload;
    }
    EXPECT_EQ(hex(sent), info + bye);
    // The module supplies the login: the password stays home.
    EXPECT_EQ(r.to_server.find(password), std::string::npos);

    // What the server sent: the first reply in the clear, S1 and S2, then 111 accepted and
    // the replies, all scrambled.
    std::string first;
    std::vector<frame> down;
    ASSERT_TRUE(read_frames(r.to_client, std::string("T\0\0\0\x02" "S1", 7), &first, &down)) << hex(r.to_client);
    // A session packet of its own: its length, then the marker 110.
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ((static_cast<uint8_t>(first[0]) << 8 | static_cast<uint8_t>(first[1])), static_cast<int>(first.size()));
    EXPECT_EQ(hex(first.substr(6, 2)), "006E");
    ASSERT_GE(down.size(), 3u);
    EXPECT_EQ(down[0].kind, 'T');
    EXPECT_EQ(down[0].payload, "S1");
    EXPECT_EQ(down[1].payload, "S2");
    std::string received;
    for (size_t i = 2; i < down.size(); ++i) {
        EXPECT_EQ(down[i].kind, 'D') << i;
        received += down[i].payload;
    }
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(hex(received.substr(0, 4)), "006F0000");
    EXPECT_NE(hex(received).find("0038"), std::string::npos);
}

// The client's module asks for a renegotiation before its first data, or ends its context
// after the final reply: the first goes on as before with the 'R' and 'A' frames between,
// the second fails the next receive with -14507.
TEST_F(CsmVelmsrvE2e, RenegotiationAndAnEndedContext)
{
    struct row {
        const char *what;
        const char *options;
        int status;
        std::vector<std::string> lines;
        std::string up_kinds, down_kinds;
    } rows[] = {
        {"renegotiation", "reneg=1", 0, {"received=0038"}, "TTRDD", "TTDADD"},
        // The tool exits with the low byte of the code.
        {"ended context", "end=1", -14507 & 0xFF, {"failed=receive", "asfcode=-14507"}, "TTD", ""},
    };
    for (const row &w : rows) {
        kit_test::byte_relay r;
        ASSERT_TRUE(r.start(std::atoi(std::getenv("STANDIN_PORT"))));
        ASSERT_EQ(kit_test::write_loopback_entry("viarelay", r.port, "csm=(T)"), 0);
        client_cfg = write("client.cfg", std::string("T(\"") + KITCSM_TEST_MODULE + "\", \"\", \"" + w.options + "\")\n");
        int status = -1;
        std::string out = open("viarelay --user alice --password-file " + pw_file +
                                   " --send 0051000100000000 --send 0038",
                               &status);
        r.finish();
        EXPECT_EQ(status, w.status) << w.what << "\n" << out;
        for (const std::string &l : w.lines)
            EXPECT_NE(out.find(l + "\n"), std::string::npos) << w.what << ": " << l << "\n" << out;
        std::string first;
        std::vector<frame> up, down;
        ASSERT_TRUE(read_frames(r.to_server, std::string("T\0\0\0\x02" "C1", 7), &first, &up)) << w.what;
        std::string kinds;
        for (const frame &f : up)
            kinds += f.kind;
        EXPECT_EQ(kinds, w.up_kinds) << w.what;
        if (!w.down_kinds.empty()) {
            ASSERT_TRUE(read_frames(r.to_client, std::string("T\0\0\0\x02" "S1", 7), &first, &down)) << w.what;
            kinds.clear();
            for (const frame &f : down)
                kinds += f.kind;
            EXPECT_EQ(kinds, w.down_kinds) << w.what;
        }
    }
}

TEST_F(CsmVelmsrvE2e, RefusalThroughTheFinalReply)
{
    int status = -1;
    // The server's own entry names the module too.
    std::string out = open("velmsrv --user alice --password-file " + pw_file + " --db nosuch", &status);
    EXPECT_EQ(status, 7) << out;
    EXPECT_NE(out.find("asfcode=7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("oserr=-329\n"), std::string::npos) << out;
    EXPECT_NE(out.find("sql_error=-329\n"), std::string::npos) << out;
}

} // namespace
