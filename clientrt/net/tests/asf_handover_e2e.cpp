// Hand-over of a client association against the stand-in server, started by
// server/standin-env in a scratch folder.  A program of ours opens, shuts down with the
// hand-over flag and becomes, by exec, the program that takes the association over and runs
// SQ_INFO, SQ_EOT and SQ_EXIT on the very same connection; two client associations make the
// hand-over fail after ASF_G; and in this process: the take-over at ASF_INIT, the export of
// one association and the pipe its abort closes.
#include <gtest/gtest.h>

#include "asf_handover_calls.h"
#include "clientrt/sqlrt/tests/standin_start.h"
#include "env_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asf_handover.h"
#include "platform/inherit.h"

namespace {

namespace fs = std::filesystem;
using namespace handover_calls;

constexpr char user[] = "alice";
constexpr char password[] = "s3cret-handover";

std::map<std::string, std::string> fields(const std::string &text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (size_t eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

class HandoverE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("asf_handover_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char *v : {"ASF_G", "ASF_C", "ASF_S", "ASF_L", "VELMORTAASFDBG"})
            env.unset(v);
        const std::string cmd =
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, dir.string(), user, password);
        env.unset("VELMKIT_REGISTRY_DIR");
        env.unset("VELMORTASERVER");
        pid = standin_test::start_standin(cmd);
        ASSERT_GT(pid, 0);
        pw_file = (dir / "pw").string();
        std::ofstream(pw_file) << password << "\n";
        clientrt_dll_main(RT_PROCESS_ATTACH);
    }
    void TearDown() override
    {
        if (asf_global_get() != nullptr) {
            asf_callctl c;
            shutdown_layer(0, &c);
        }
        clientrt_dll_main(RT_PROCESS_DETACH);
        standin_test::stop_standin(pid);
        env.unset("STANDIN_PID");
        env.unset("STANDIN_PORT");
        env.restore();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string run_tool(const std::string &args, int *status)
    {
        std::string cmd = std::string("'") + HANDOVER_TOOL + "' " + args + " 2>&1";
        return standin_test::run_command(cmd, status);
    }

    std::string log() const
    {
        std::ifstream in(dir / "log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The log once it holds the text (the server writes it from its own thread).
    std::string log_with(const std::string &text) const
    {
        std::string l;
        for (int i = 0; i < 300; ++i) {
            l = log();
            if (l.find(text) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return l;
    }

    static size_t count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    fs::path dir;
    std::string pw_file;
    int pid = -1;
    kit_test::env_guard env;
};

TEST_F(HandoverE2e, StartedProgramCarriesOnTheConnection)
{
    int status = -1;
    const std::string out = run_tool(std::string("hand '") + pw_file + "' " + user, &status);
    auto f = fields(out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(f["opened"], "1") << out;
    EXPECT_EQ(f["taken"], "1") << out;
    EXPECT_EQ(f["asf_c"], "unset");
    EXPECT_EQ(f["asf_g"], "unset");
    EXPECT_EQ(f["pipe_closed"], "1");
    EXPECT_EQ(f["socket_closed_on_exec"], "1");
    // The server information: item 2 with the version number 311 and the name.
    EXPECT_EQ(f["info"].compare(0, 8, "00510002"), 0) << f["info"];
    EXPECT_NE(f["info"].find("00000137"), std::string::npos) << f["info"];
    EXPECT_EQ(f["eot"], "000C");
    EXPECT_EQ(f["exit"], "0038");
    EXPECT_EQ(out.find(password), std::string::npos);
    // One connection carried every message: the server saw one login and both messages.
    const std::string l = log_with("SQ_EXIT");
    EXPECT_EQ(count(l, ": accepted"), 1u) << l;
    EXPECT_NE(l.find("conn 1 SQ_INFO server information"), std::string::npos) << l;
    EXPECT_NE(l.find("conn 1 ended by SQ_EXIT"), std::string::npos) << l;
    EXPECT_EQ(l.find("conn 2"), std::string::npos) << l;
}

TEST_F(HandoverE2e, TwoClientAssociationsAreNotHandedOver)
{
    int status = -1;
    const std::string out =
        run_tool(std::string("hand '") + pw_file + "' " + user + " --two", &status);
    auto f = fields(out);
    EXPECT_EQ(status, 3) << out;
    EXPECT_EQ(f["opened"], "2") << out;
    EXPECT_EQ(f["shutdown_asfcode"], std::to_string(ASF_E_NOTSINGLE));
    // The process settings went first; no client record was published.
    EXPECT_EQ(f["asf_g"], "set");
    EXPECT_EQ(f["asf_c"], "unset");
}

TEST_F(HandoverE2e, TakenOverInThisProcessAndExportedAgain)
{
    ASSERT_TRUE(init_layer(ASF_INIT_FULL | 0x1, nullptr, nullptr));
    uint8_t st[2] = {};
    asf_assoc *a = open_default(user, password, st);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(round_trip(a, std::string("\x00\x0c", 2)), "000C");

    asf_callctl c;
    ASSERT_EQ(shutdown_layer(1, &c), 0) << c.asfcode;
    EXPECT_EQ(std::getenv("ASF_S"), nullptr);
    EXPECT_EQ(std::getenv("ASF_L"), nullptr);
    ASSERT_NE(std::getenv("ASF_C"), nullptr);
    ASSERT_NE(std::getenv("ASF_G"), nullptr);

    uint8_t status[2] = {9, 9};
    asf_assoc *taken = nullptr;
    ASSERT_TRUE(init_layer(ASF_INIT_FULL | 0x1 | ASF_INIT_INHERIT, status, &taken));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(asf_global_get()->clients.count, 1);
    EXPECT_EQ(taken->st.state.load(), ASF_ST_ESTABLISHED);
    EXPECT_EQ(std::getenv("ASF_C"), nullptr);
    EXPECT_EQ(round_trip(taken, std::string("\x00\x0c", 2)), "000C");
    const std::string info = round_trip(taken, std::string("\x00\x51\x00\x01\x00\x00\x00\x00", 8));
    EXPECT_EQ(info.compare(0, 8, "00510002"), 0) << info;

    // Only an association without a neighbour behind it on its list is exported.
    uint8_t st2[2] = {};
    asf_assoc *second = open_default(user, password, st2);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->st.next, taken);
    asf_callctl sc = call_block(second);
    char *refused = nullptr;
    EXPECT_EQ(asf_assoc_export_one(&sc, &refused), -1);
    EXPECT_EQ(sc.asfcode, ASF_E_NOTSINGLE);
    EXPECT_EQ(refused, nullptr);
    asf_callctl rc = call_block(second);
    asf_request rl = request(ASF_ASSOCRELEASE);
    EXPECT_EQ(ASF_Call(&rc, &rl), 0) << rc.asfcode;

    // Exported once more: the pipe is the association's own and carries the same header.
    asf_callctl ec = call_block(taken);
    char *text = nullptr;
    ASSERT_EQ(asf_assoc_export_one(&ec, &text), 0) << ec.asfcode;
    ASSERT_NE(text, nullptr);
    const int fd = std::atoi(text);
    std::free(text);
    EXPECT_EQ(plat_fd_is_pipe(fd), 1);
    EXPECT_EQ(taken->st.inherited, 1);
    EXPECT_EQ(taken->st.inherited_fd, fd);
    int32_t head[2] = {};
    EXPECT_EQ(::read(fd, head, sizeof head), static_cast<ssize_t>(sizeof head));
    EXPECT_EQ(head[0], ASF_HANDOVER_HEADER);
    EXPECT_EQ(head[1], ASF_ST_ESTABLISHED);
    EXPECT_EQ(std::getenv("ASF_C"), nullptr);   // published to nobody

    // Its abort closes the pipe.
    asf_callctl ac = call_block(taken);
    asf_request ab = request(ASF_ASSOCABORT);
    EXPECT_EQ(ASF_Call(&ac, &ab), 0) << ac.asfcode;
    EXPECT_LT(::fcntl(fd, F_GETFD), 0);

    // A call block without a live association exports nothing.
    asf_callctl none = call_block(taken);
    EXPECT_EQ(asf_assoc_export_one(&none, &text), -1);
    EXPECT_EQ(none.asfcode, ASF_E_NOASSOC);
}

} // namespace
