// The program on pipes, without kit code on the client side: the hand-written connect
// requests in both forms get the fixtures' accepting reply and the session messages their
// replies byte for byte, over the named pipe of "--listen pipe:NAME" (a local socket of the
// pipe folder) and over the standard input and output of srvexec, started as a local-pipe
// client starts it.  srvexec serves one connection and ends with it; it refuses to start
// without its data folder and user table, and a pipe listener's socket goes with the server.
#include "server_fixture.h"

#include <sys/un.h>

#include <chrono>
#include <thread>

namespace {

using namespace srv_test;

constexpr char version_text[] = "9.0311.UC1";

bytes request(bool text)
{
    bytes r = load_fixture(text ? "text_request" : "binary_request").data;
    return session_header(r.size(), text) + r;
}

// The session messages after the connect exchange and their replies, at internal version
// 311 with the server named velmsrv.
struct exchange {
    const char *why;
    bytes sent;
    bytes expected;
};

const std::vector<exchange> &session_rows()
{
    static const std::vector<exchange> rows = {
        {"SQ_VERSION", hex("0035 000C"), hex("0035 000A") + version_text + hex("000C")},
        {"SQ_INFO item 1", hex("0051 0001 0000 0000"),
         hex("0051 0002 000E 00000137") + version_text +
             hex("0003 0004 00000001 0004 0004 00000000 0000")},
        {"SQ_TXSTATE", hex("0054 000C"), hex("0054 0000 000C")},
        {"SQ_EXIT", hex("0038"), hex("0038")},
    };
    return rows;
}

// The fixture's accepting reply as a listener of another transport gives it: the
// association's protocol family and transport name are the ones the request came in on.
fixture accepting_on(const char *family, const char *transport)
{
    fixture f = load_fixture("accept_reply");
    const std::pair<bytes, bytes> changes[] = {
        {bytes("vx") + bytes(6, '\0'), bytes(family) + bytes(6, '\0')},
        {bytes("soctcp") + bytes(2, '\0'), bytes(transport) + bytes(2, '\0')},
    };
    for (const auto &[from, to] : changes) {
        size_t at = f.data.find(from);
        EXPECT_NE(at, bytes::npos) << to_hex(from);
        if (at != bytes::npos)
            f.data.replace(at, from.size(), to);
    }
    return f;
}

// The whole exchange of one connection on fd, checked against the fixtures.
void replay(int fd, bool text, const fixture &accepting)
{
    SCOPED_TRACE(text ? "text form" : "binary form");
    ASSERT_TRUE(raw_send(fd, request(text)));
    reply r = raw_reply(fd);
    EXPECT_EQ(r.type, 2) << "accepted";
    EXPECT_TRUE(matches(accepting, r.payload)) << to_hex(r.payload);
    for (const exchange &x : session_rows()) {
        ASSERT_TRUE(raw_send(fd, x.sent)) << x.why;
        EXPECT_EQ(to_hex(raw_recv(fd, x.expected.size())), to_hex(x.expected)) << x.why;
    }
    EXPECT_TRUE(raw_closed(fd)) << "SQ_EXIT closes";
}

class Pipes : public Server {
protected:
    void SetUp() override
    {
        Server::SetUp();
        ::setenv("VELMKIT_PIPE_DIR", (dir + "/pipes").c_str(), 1);
    }
    void TearDown() override
    {
        Server::TearDown();
        ::unsetenv("VELMKIT_PIPE_DIR");
    }
    // Waits for "listening pipe NAME" on fd; true when it came.
    static bool pipe_line(int fd, const std::string &name)
    {
        std::string text;
        char c;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1 || ::read(fd, &c, 1) != 1)
                return false;
            text += c;
            if (text.find("listening pipe " + name + "\n") != std::string::npos)
                return true;
        }
    }
    int pipe_connect(const std::string &name)
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s/pipes/%s", dir.c_str(), name.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        fds.push_back(fd);
        return fd;
    }
    // srvexec on one end of a socket pair (its standard input and output); the other end.
    int srvexec(const std::vector<std::string> &env, pid_t *pid)
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
            return -1;
        std::string program = VELMSRV_PATH;
        program = program.substr(0, program.rfind('/')) + "/../lib/srvexec.exe";
        *pid = ::fork();
        if (*pid == 0) {
            ::dup2(sv[1], 0);
            ::dup2(sv[1], 1);
            ::close(sv[0]);
            ::close(sv[1]);
            for (const std::string &e : env)
                ::putenv(const_cast<char *>(e.c_str()));
            ::execl(program.c_str(), program.c_str(), "velmsrv", "localhost",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(sv[1]);
        fds.push_back(sv[0]);
        return sv[0];
    }
    static int exit_status(pid_t pid)
    {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -2;
    }
};

TEST_F(Pipes, TheNamedPipeListenerAnswersTheFixtures)
{
    const std::string name = "velmsrv_fixture";
    pid_t pid;
    // The pipe's line comes after the TCP listener's.
    ASSERT_GT(start({"--version-text", version_text, "--listen", "tcp:127.0.0.1:0", "--listen",
                     "pipe:" + name},
                    &pid),
              0);
    ASSERT_TRUE(pipe_line(outputs[pid], name));
    for (bool text : {true, false}) {
        int fd = pipe_connect(name);
        ASSERT_GE(fd, 0);
        replay(fd, text, accepting_on("vk", "ipcnmp"));
    }
    EXPECT_EQ(stop(pid), 0);
    struct stat st;
    EXPECT_NE(::lstat((dir + "/pipes/" + name).c_str(), &st), 0) << "the socket went with it";
}

TEST_F(Pipes, AListenerRefusesAPipeFolderOthersMayWriteTo)
{
    ASSERT_EQ(::mkdir((dir + "/pipes").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((dir + "/pipes").c_str(), 0777), 0);
    pid_t pid;
    std::string out;
    EXPECT_EQ(start({"--listen", "pipe:p"}, &pid, &out), -1);
    EXPECT_NE(out.find("is not the server's own"), std::string::npos) << out;
    EXPECT_EQ(stop(pid), 1);
}

TEST_F(Pipes, SrvexecServesOneConnectionOnItsStandardInputAndOutput)
{
    const std::vector<std::string> env = {"VELMSRV_DATA=" + dir + "/data", "VELMSRV_USERS=" + users,
                                          "VELMSRV_LOG=" + dir + "/log",
                                          std::string("VELMSRV_VERSION_TEXT=") + version_text};
    for (bool text : {true, false}) {
        pid_t pid;
        int fd = srvexec(env, &pid);
        ASSERT_GE(fd, 0);
        replay(fd, text, accepting_on("vz", "ipcpip"));
        EXPECT_EQ(exit_status(pid), 0) << "it ends with its connection";
    }
    EXPECT_NE(file_text(dir + "/log").find("SQ_EXIT"), std::string::npos);
    EXPECT_EQ(file_text(dir + "/log").find("secret"), std::string::npos);

    // The client closes its end before any request: the program ends, with no session.
    pid_t pid;
    int fd = srvexec(env, &pid);
    ASSERT_GE(fd, 0);
    ::shutdown(fd, SHUT_RDWR);
    EXPECT_EQ(exit_status(pid), 1);
}

TEST_F(Pipes, SrvexecRefusesToStartWithoutItsSettings)
{
    const struct {
        const char *why;
        std::vector<std::string> env;
    } rows[] = {
        {"no data folder", {"VELMSRV_DATA=", "VELMSRV_USERS=" + users}},
        {"no user table", {"VELMSRV_DATA=" + dir + "/data", "VELMSRV_USERS="}},
        {"a bad version number", {"VELMSRV_DATA=" + dir + "/data", "VELMSRV_USERS=" + users,
                                  "VELMSRV_VERSION_NUMBER=x"}},
    };
    for (const auto &r : rows) {
        pid_t pid;
        int fd = srvexec(r.env, &pid);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(exit_status(pid), 2) << r.why;
        EXPECT_TRUE(raw_closed(fd, 1000)) << r.why << ": nothing on its output";
    }
}

} // namespace
