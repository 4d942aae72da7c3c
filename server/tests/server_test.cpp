// The program over raw sockets, without kit code on the client side: the hand-written
// connect requests in both forms get the exact accepting reply and the refusals, and the
// session messages their replies byte for byte, at internal version 311 and 0, each also
// with replies split into single bytes.  Bad input ends only its own connection.
#include "server_fixture.h"

#include <sys/prctl.h>

#include <chrono>
#include <thread>

namespace {

using namespace srv_test;

constexpr char version_text[] = "9.0311.UC1";   // 10 bytes: a client keeps 8 of them

// A request with its session header, after the changes (byte runs replaced in order).
bytes request(bool text, const std::vector<std::pair<bytes, bytes>> &changes = {})
{
    bytes r = load_fixture(text ? "text_request" : "binary_request").data;
    for (const auto &[from, to] : changes) {
        size_t at = r.find(from);
        EXPECT_NE(at, bytes::npos) << to_hex(from);
        if (at != bytes::npos)
            r.replace(at, from.size(), to);
    }
    return session_header(r.size(), text) + r;
}

// The accepting reply of the fixture for an internal version.
fixture accepting(int32_t number)
{
    fixture f = load_fixture("accept_reply");
    constexpr size_t capability_at = 64;
    f.data.replace(capability_at, 4, hex(number == 0 ? "00000000" : "00000137"));
    return f;
}

// The session messages of one connection and their replies, in order.
struct exchange {
    const char *why;
    bytes sent;
    bytes expected;
};

std::vector<exchange> session_rows(int32_t number)
{
    const bytes num = number == 0 ? hex("00000000") : hex("00000137");
    return {
        {"SQ_VERSION with a 10-byte text", hex("0035 000C"),
         hex("0035 000A") + version_text + hex("000C")},
        {"SQ_INFO item 6, the settings", hex("0051 0006 0016 0006 0006 0006") + "DBDATE" +
                                             hex("0005") + "Y4MD-" + hex("00 0000 0000 000C"),
         hex("000C")},
        {"SQ_INFO item 1, answered at once", hex("0051 0001 0000 0000"),
         hex("0051 0002 000E") + num + version_text + hex("0003 0004 00000001 0004 0004 00000000 0000")},
        {"SQ_TXSTATE", hex("0054 000C"), hex("0054 0000 000C")},
        {"an empty batch", hex("000C"), hex("000C")},
        {"SQ_EXIT", hex("0038"), hex("0038")},
    };
}

TEST_F(Server, AcceptsAndAnswersTheSessionMessages)
{
    // The fixture's tag-109 section, in the base64 variant, as the layout table gives it.
    EXPECT_NE(request(true).find(" :AG0AAAA9"), bytes::npos);
    const std::string split = write_file("split", "# every reply a byte at a time\nsplit 1\n");
    for (int32_t number : {311, 0}) {
        for (bool split_replies : {false, true}) {
            std::vector<std::string> opts{"--version-text", version_text, "--version-number",
                                          std::to_string(number)};
            if (split_replies)
                opts.insert(opts.end(), {"--fault", split});
            pid_t pid;
            int port = start(opts, &pid);
            ASSERT_GT(port, 0);
            for (bool text : {true, false}) {
                SCOPED_TRACE(std::string(text ? "text" : "binary") + " form, N " +
                             std::to_string(number) + (split_replies ? ", split 1" : ""));
                int fd = connect_to(port);
                ASSERT_GE(fd, 0);
                ASSERT_TRUE(raw_send(fd, request(text)));
                reply r = raw_reply(fd);
                EXPECT_EQ(r.type, 2) << "accepted";
                EXPECT_EQ(r.byte3, 0x3D) << "level 61, bit 7 clear: no multiplexing";
                EXPECT_TRUE(matches(accepting(number), r.payload)) << to_hex(r.payload);
                for (const exchange &x : session_rows(number)) {
                    ASSERT_TRUE(raw_send(fd, x.sent)) << x.why;
                    bytes got = raw_recv(fd, x.expected.size());
                    EXPECT_EQ(to_hex(got), to_hex(x.expected)) << x.why;
                }
                EXPECT_TRUE(raw_closed(fd)) << "SQ_EXIT closes";
            }
            EXPECT_EQ(stop(pid), 0) << "SIGTERM ends the server with 0";
        }
    }
}

// The refusal of the fixture with another SQL error and the one entry's message.
fixture refusal(const bytes &sql_error, const std::string &message)
{
    fixture f = load_fixture("refused_reply");
    constexpr size_t sql_error_at = 114;
    f.data.replace(sql_error_at, 2, sql_error);
    const bytes alice = hex("0005") + "alice";
    const size_t at = f.data.find(alice);
    EXPECT_NE(at, bytes::npos);
    const bytes entry = hex("00") + static_cast<char>(message.size()) + message;
    f.data.replace(at, alice.size(), entry);
    f.mask.replace(at, alice.size(), std::string(entry.size(), 'x'));
    return f;
}

// The login refusals name the user; the database refusals name the database.
TEST_F(Server, RefusesWithTheUserOrTheDatabaseNamed)
{
    struct row {
        const char *why;
        bool text;
        std::vector<std::pair<bytes, bytes>> changes;
        bytes sql_error;
        std::vector<std::string> opts;
        const char *named;
    } rows[] = {
        {"wrong password, text", true, {{"-psecret", "-pwrong"}}, hex("FC49"), {}, "alice"},
        {"wrong password, binary", false, {{hex("0007") + "secret", hex("0006") + "wrong"}},
         hex("FC49"), {}, "alice"},
        {"no such user", true, {}, hex("FC49"), {}, "alice"},
        {"no password", true, {{"-psecret ", ""}}, hex("FC48"), {}, "alice"},
        {"no password, binary", false, {{hex("0007") + "secret" + hex("00"), hex("0000")}},
         hex("FC48"), {}, "alice"},
        {"a database name with ..", true, {{"-dstores", "-d..x"}}, hex("FEB7"), {}, "..x"},
        {"a database name with /", false, {{hex("0007") + "stores", hex("0007") + "../str"}},
         hex("FEB7"), {}, "../str"},
        {"a host and port for the database", true, {{"-dstores", "-d127.0.0.1:39357"}},
         hex("FEB7"), {}, "127.0.0.1:39357"},
        {"no such database with --no-create", true, {}, hex("FEB7"), {"--no-create"}, "stores"},
    };
    const std::string log_path = dir + "/log";
    int shared_port = -1;
    pid_t shared_pid = -1;
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        if (w.why == std::string("no such user")) {
            // A table that does not name alice: bob's only.
            const std::string only_bob = dir + "/bob_only";
            std::string why;
            ASSERT_TRUE(vs::user_add(only_bob, "bob", "secret", &why)) << why;
            std::vector<std::string> o{"--users", only_bob, "--version-text", version_text,
                                       "--log", log_path};
            pid_t pid;
            int port = start(o, &pid);
            ASSERT_GT(port, 0);
            int fd = connect_to(port);
            ASSERT_TRUE(raw_send(fd, request(true)));
            reply r = raw_reply(fd);
            EXPECT_EQ(r.type, 3);
            EXPECT_TRUE(matches(load_fixture("refused_reply"), r.payload)) << to_hex(r.payload);
            ::shutdown(fd, SHUT_WR);
            EXPECT_TRUE(raw_closed(fd));
            EXPECT_EQ(stop(pid), 0);
            continue;
        }
        // Rows without options of their own share one server.
        std::vector<std::string> o{"--version-text", version_text, "--log", log_path};
        o.insert(o.end(), w.opts.begin(), w.opts.end());
        pid_t pid = shared_pid;
        int port = w.opts.empty() ? shared_port : -1;
        if (port < 0)
            port = start(o, &pid);
        if (w.opts.empty() && shared_port < 0) {
            shared_port = port;
            shared_pid = pid;
        }
        ASSERT_GT(port, 0);
        int fd = connect_to(port);
        ASSERT_TRUE(raw_send(fd, request(w.text, w.changes)));
        reply r = raw_reply(fd);
        EXPECT_EQ(r.type, 3) << "refused";
        EXPECT_TRUE(matches(refusal(w.sql_error, w.named), r.payload)) << to_hex(r.payload);
        // The refusing side waits for its peer to go first.
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(raw_closed(fd));
        if (pid != shared_pid) {
            EXPECT_EQ(stop(pid), 0);
        }
    }
    EXPECT_EQ(stop(shared_pid), 0);
    // No database file was made outside the data directory, nor for the refused names.
    struct stat st{};
    EXPECT_NE(::stat((dir + "/str.db").c_str(), &st), 0);
    EXPECT_NE(::stat((dir + "/data/..x.db").c_str(), &st), 0);
    EXPECT_NE(::stat((dir + "/data/127.0.0.1:39357.db").c_str(), &st), 0);
    EXPECT_NE(::stat((dir + "/data/stores.db").c_str(), &st), 0) << "--no-create made nothing";
    // The log names the users and never a password.
    const std::string log = file_text(log_path);
    EXPECT_NE(log.find("refused -951"), std::string::npos);
    EXPECT_NE(log.find("-p****"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("wrong"), std::string::npos) << log;
    EXPECT_EQ(::stat(log_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A request whose protocol information holds -1 (the caller's "default", which a client
// replaces before it sends) in its version or transport revision is refused with -408, in
// both forms; the connection's first request that carries the defaults is accepted.
TEST_F(Server, RefusesMinusOneInTheProtocolInformation)
{
    struct row {
        const char *why;
        bool version, revision;   // which field holds -1
    } rows[] = {
        {"version", true, false},
        {"transport revision", false, true},
        {"both", true, true},
    };
    pid_t pid;
    int port = start({"--log", dir + "/log"}, &pid);
    ASSERT_GT(port, 0);
    for (bool text : {true, false}) {
        for (const row &w : rows) {
            SCOPED_TRACE(std::string(w.why) + (text ? ", text form" : ", binary form"));
            std::string t = fixture_text(text ? "text_request" : "binary_request");
            for (const auto &[on, default_line] : {std::pair{w.version, std::string("00 00 00 3D ")},
                                                   std::pair{w.revision, std::string("00 00 00 01 ")}}) {
                // The field's line is the one that names its default.
                const std::string mark = default_line == "00 00 00 3D " ? "the default 61" : "the default 1\n";
                const size_t at = t.find(mark);
                ASSERT_NE(at, std::string::npos);
                const size_t line = t.rfind('\n', at) + 1;
                ASSERT_EQ(t.compare(line, default_line.size(), default_line), 0);
                if (on)
                    t.replace(line, default_line.size(), "FF FF FF FF ");
            }
            const bytes r = parse_fixture(t).data;
            int fd = connect_to(port);
            ASSERT_TRUE(raw_send(fd, session_header(r.size(), text) + r));
            reply got = raw_reply(fd);
            EXPECT_EQ(got.type, 3) << "refused";
            // Tag 102, the six opaque bytes and the SQL error -408.
            EXPECT_NE(to_hex(got.payload).find("0066000000000000FE68"), std::string::npos)
                << to_hex(got.payload);
            ::shutdown(fd, SHUT_WR);
            EXPECT_TRUE(raw_closed(fd));
        }
        int fd = connect_to(port);
        ASSERT_TRUE(raw_send(fd, request(text)));
        EXPECT_EQ(raw_reply(fd).type, 2) << "the defaults are accepted";
        ASSERT_TRUE(raw_send(fd, hex("0038")));
        EXPECT_EQ(to_hex(raw_recv(fd, 2)), "0038");
        EXPECT_TRUE(raw_closed(fd));
    }
    EXPECT_EQ(stop(pid), 0);
    EXPECT_NE(file_text(dir + "/log").find("refused -408 (the protocol information holds version -1"),
              std::string::npos);
}

TEST_F(Server, BadInputEndsOnlyItsOwnConnection)
{
    pid_t pid;
    int port = start({"--version-text", version_text, "--log", dir + "/log"}, &pid);
    ASSERT_GT(port, 0);
    const fixture accept = accepting(311);

    // A connect request that cannot be read (-408): that connection ends.
    int bad = connect_to(port);
    bytes junk = hex("0064 0066 0102 0304");
    ASSERT_TRUE(raw_send(bad, session_header(junk.size(), false) + junk));
    EXPECT_TRUE(raw_closed(bad));

    // A client that stalls in a session message holds only its own thread.
    int stalled_session = connect_to(port);
    ASSERT_TRUE(raw_send(stalled_session, request(false)));
    EXPECT_EQ(raw_reply(stalled_session).type, 2);
    ASSERT_TRUE(raw_send(stalled_session, hex("00")));
    // The association services accept one connection at a time on a listener: a client that
    // stalls in its connect request is dropped after the listen time-out (1 s), and the
    // connections behind it are taken then.
    int stalled_connect = connect_to(port);
    bytes half = request(true);
    ASSERT_TRUE(raw_send(stalled_connect, half.substr(0, half.size() / 2)));

    // An unknown message code: SQ_ERR -408, SQ_EXIT, close.
    int fd = connect_to(port);
    ASSERT_TRUE(raw_send(fd, request(false)));
    reply r = raw_reply(fd);
    EXPECT_EQ(r.type, 2);
    EXPECT_TRUE(matches(accept, r.payload));
    ASSERT_TRUE(raw_send(fd, hex("0063 0000")));
    EXPECT_EQ(to_hex(raw_recv(fd, 12)), to_hex(hex("000D FE68 0000 0000 0000 0038")));
    EXPECT_TRUE(raw_closed(fd));

    // The server lives on.
    int good = connect_to(port);
    ASSERT_TRUE(raw_send(good, request(true)));
    EXPECT_EQ(raw_reply(good).type, 2);
    ASSERT_TRUE(raw_send(good, hex("0038")));
    EXPECT_EQ(to_hex(raw_recv(good, 2)), "0038");
    EXPECT_TRUE(raw_closed(stalled_connect, 0)) << "dropped before the next one was taken";
    EXPECT_EQ(stop(pid), 0);
    EXPECT_TRUE(raw_closed(stalled_session, 0));
}

// Connections at once and one after the other: each is served whether a thread waits for
// it or not, and the end finds every thread, the waiting ones too.
TEST_F(Server, ServesConnectionsAtOnceAndInTurn)
{
    pid_t pid;
    int port = start({}, &pid);
    ASSERT_GT(port, 0);
    auto open_session = [&] {
        int fd = connect_to(port);
        EXPECT_TRUE(raw_send(fd, request(false)));
        EXPECT_EQ(raw_reply(fd).type, 2);
        return fd;
    };
    auto end_session = [&](int fd) {
        EXPECT_TRUE(raw_send(fd, hex("0038")));
        EXPECT_EQ(to_hex(raw_recv(fd, 2)), "0038");
        EXPECT_TRUE(raw_closed(fd));
    };
    // More sessions at once than threads are kept waiting afterwards.
    std::vector<int> open;
    for (int i = 0; i < 7; ++i)
        open.push_back(open_session());
    for (int fd : open) {
        EXPECT_TRUE(raw_send(fd, hex("000C")));
        EXPECT_EQ(to_hex(raw_recv(fd, 2)), "000C");
    }
    for (int fd : open)
        end_session(fd);
    for (int i = 0; i < 12; ++i)
        end_session(open_session());
    // One still open at the end.
    int last = open_session();
    EXPECT_EQ(stop(pid), 0);
    EXPECT_TRUE(raw_closed(last, 0));
}

TEST_F(Server, FaultRulesDisturbOnlyTheirDatabase)
{
    const std::string faults = write_file("faults",
                                          "on other close at 3\n"
                                          "shortread 1\n"
                                          "on stores stall 20 at 2\n");
    pid_t pid;
    int port = start({"--version-text", version_text, "--fault", faults}, &pid);
    ASSERT_GT(port, 0);
    // stores: read a byte at a time and paused once; every byte still arrives.
    int fd = connect_to(port);
    ASSERT_TRUE(raw_send(fd, request(true)));
    EXPECT_EQ(raw_reply(fd).type, 2);
    ASSERT_TRUE(raw_send(fd, hex("0054 000C")));
    EXPECT_EQ(to_hex(raw_recv(fd, 6)), "00540000000C");
    // other: cut off after 3 bytes of the reply.
    int cut = connect_to(port);
    ASSERT_TRUE(raw_send(cut, request(true, {{"-dstores", "-dother"}})));
    reply r = raw_reply(cut);
    EXPECT_EQ(r.type, 2);
    ASSERT_TRUE(raw_send(cut, hex("0054 000C")));
    EXPECT_EQ(to_hex(raw_recv(cut, 6)), "005400");
    EXPECT_TRUE(raw_closed(cut));
    EXPECT_EQ(stop(pid), 0);
}

TEST_F(Server, RefusesToStartOnABadCommandLine)
{
    struct row {
        const char *why;
        std::vector<std::string> opts;
        const char *message;
    } rows[] = {
        {"not a loopback address", {"--listen", "tcp:10.1.2.3:0"}, "only loopback"},
        {"no port", {"--listen", "tcp:127.0.0.1"}, "tcp:HOST:PORT"},
        {"a pipe name that leaves the pipe folder", {"--listen", "pipe:../x"}, "pipe name"},
        {"version number", {"--version-number", "-1"}, "--version-number"},
        {"fault script", {"--fault", "/dev/null/none"}, "fault script"},
        {"an open user table", {"--users", "/etc/passwd"}, "user table"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        std::string out;
        pid_t pid;
        EXPECT_EQ(start(w.opts, &pid, &out), -1);
        EXPECT_NE(out.find(w.message), std::string::npos) << out;
        EXPECT_NE(stop(pid), 0);
    }
}

TEST_F(Server, EndsWithTheProcessThatStartedIt)
{
    // Orphans come back to this process, so that the server's end can be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int out[2], pid_pipe[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(pid_pipe), 0);
    pid_t starter = ::fork();
    if (starter == 0) {
        pid_t server = ::fork();
        if (server == 0) {
            ::dup2(out[1], 1);
            std::string data = dir + "/data";
            ::execl(VELMSRV_PATH, VELMSRV_PATH, "--data", data.c_str(), "--users", users.c_str(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (::write(pid_pipe[1], &server, sizeof server) != static_cast<ssize_t>(sizeof server))
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(out[1]);
    ::close(pid_pipe[1]);
    pid_t server = -1;
    ASSERT_EQ(::read(pid_pipe[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
    ::close(pid_pipe[0]);
    EXPECT_GT(read_port(out[0], nullptr), 0);
    ::kill(starter, SIGKILL);
    ::waitpid(starter, nullptr, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(server, &status, 0), server) << "the server ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
