// The association services end to end, in two processes over 127.0.0.1: "asfwire open" as
// the client, a kit listener on directory entries in the test as the server (a thousand
// buffers each way; a group whose first member refuses), and a raw-socket peer of plain
// POSIX calls that answers with the hand-written reply fixture.
#include "asf_svc_fixture.h"
#include "sl_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace asf_svc_test;

// Starts the command-line client through the shell and compares the prefixed lines it prints with
// what the answering side saw. Where a server takes part, it runs on a thread of the test process:
// its listener has to exist before the tool starts, and the thread is joined before its results
// are read. AsfE2e adds a password file in a scratch directory to the Services fixture, and the
// tests pass its path on the command line.
struct tool_run {
    int status = -1;
    std::string out;
};

// Runs asfwire with the arguments; its exit status and what it printed.
tool_run asfwire(const std::string &args)
{
    tool_run r;
    // Standard error is folded into the captured text, so checks on the output cover error lines
    // too. The arguments reach the shell unquoted.
    std::string cmd = std::string(ASFWIRE_PATH) + " open " + args + " 2>&1";
    FILE *p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    size_t n;
    // Reading goes on to end of file before pclose, so the tool cannot block on a full pipe while
    // the test waits for it to exit.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = ::pclose(p);
    // -1 lies outside the range of exit codes, so a failed start or an abnormal end cannot be
    // mistaken for one.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Keeps the lines that begin with the prefix, in printed order, and returns what follows it:
// "received=0A0B" gives "0A0B". With no such line the result is empty.
std::vector<std::string> lines_with(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

class AsfE2e : public Services {
protected:
    void SetUp() override
    {
        Services::SetUp();
        pw_file = scratch.str() + "/pw";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool reads it.
        std::ofstream(pw_file) << "secret\n";
    }
    kit_test::scratch_dir scratch{"asfe2e"};
    std::string pw_file;
};

TEST_F(AsfE2e, AThousandBuffersThroughTheDefaultServer)
{
    asf_assoc *l = listen_on("velmsrv");
    ASSERT_NE(l, nullptr);
    server_run run;
    std::thread server(serve_one, l, &run, 0, true);
    // No server name is given as an argument; the tool has to take it from the VELMORTASERVER
    // setting.
    std::string args = "--set VELMORTASERVER=velmsrv --user alice --password-file " + pw_file;
    std::vector<std::string> sent;
    for (int i = 0; i < 1000; ++i) {
        char hex[16];
        // Each buffer is four bytes with the index in the last two, so all are distinct and a
        // lost, repeated or reordered one shows up: 999 gives 00E703E7. The leading zero byte
        // checks that data is not cut at a NUL.
        std::snprintf(hex, sizeof hex, "00%02X%04X", i % 256, i);
        sent.emplace_back(hex);
        args += std::string(" --send ") + hex;
    }
    tool_run t = asfwire(args);
    server.join();
    EXPECT_EQ(t.status, 0) << t.out.substr(0, 400);
    EXPECT_EQ(lines_with(t.out, "capability="), (std::vector<std::string>{"311"}));
    EXPECT_EQ(lines_with(t.out, "received="), sent);
    EXPECT_EQ(run.echoed, 1000);
    EXPECT_EQ(run.user, "alice");
    // The password must appear nowhere in the tool's output, standard error included.
    EXPECT_EQ(t.out.find("secret"), std::string::npos);
    // The client's release ended the server's session; the listener stays until shutdown.
    EXPECT_EQ(asf_global_get()->listeners.count, 1);
    EXPECT_EQ(asf_global_get()->servers.count, 0);
}

TEST_F(AsfE2e, GroupMovesPastAMemberWithoutTheDatabase)
{
    asf_assoc *l1 = listen_on("first");
    asf_assoc *l2 = listen_on("second");
    add_server("grp", "-", "-", "group");
    set_members("grp", {"first", "second"});
    server_run r1, r2;
    // The first member answers with -329, which must send the client on to the second rather than
    // end the attempt.
    std::thread s1(serve_one, l1, &r1, -329, false);
    std::thread s2(serve_one, l2, &r2, 0, true);
    tool_run t = asfwire("grp --db stores --user alice --password-file " + pw_file +
                         " --send 0A0B");
    s1.join();
    s2.join();
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_EQ(lines_with(t.out, "received="), (std::vector<std::string>{"0A0B"}));
    // The refusal itself was delivered without error, so the move to the next member follows from
    // the answer and not from a broken connection.
    EXPECT_EQ(r1.respond_rc, 0);
    // Both members saw the database name, so it is sent again with the second attempt.
    EXPECT_EQ(r1.database, "stores");
    EXPECT_EQ(r2.database, "stores");
    EXPECT_EQ(r2.echoed, 1);

    // Only members that refuse: the last refusal is the answer.
    asf_assoc *l3 = listen_on("third");
    add_server("grp2", "-", "-", "group");
    set_members("grp2", {"third"});
    server_run r3;
    std::thread s3(serve_one, l3, &r3, -951, false);
    t = asfwire("grp2 --user alice --password-file " + pw_file);
    s3.join();
    // With its only member refusing, the group has nobody left to try, and that member's -951 has
    // to reach the output under both names.
    EXPECT_EQ(t.status, ASF_REFUSED) << t.out;
    EXPECT_EQ(lines_with(t.out, "oserr="), (std::vector<std::string>{"-951"}));
    EXPECT_EQ(lines_with(t.out, "sql_error="), (std::vector<std::string>{"-951"}));
}

TEST_F(AsfE2e, RawPeerAnswersWithTheReplyFixture)
{
    const asfc_test::bytes answer = asfc_test::load_fixture("reply_accept");
    uint16_t port = 0;
    // The listener comes first because the directory entry below needs the port it was given.
    int lfd = sl_test::raw_listener(&port);
    ASSERT_GE(lfd, 0);
    add_server("rawpeer", "127.0.0.1", std::to_string(port), "vxsoctcp");
    std::string request, data;
    int type = -1;
    std::thread peer([&] {
        int fd = sl_test::raw_accept(lfd);
        // Leaving early keeps type at -1, so the checks after the join fail instead of passing on
        // no data.
        if (fd < 0)
            return;
        // The text form: "sr", the header in 8 characters of the base64 variant, the
        // request line up to its NUL.
        std::string head = sl_test::raw_recv(fd, 10);
        if (head.size() == 10) {
            type = head.compare(0, 2, "sr") == 0 ? 1 : 0;
            // Read one byte at a time so as to stop exactly at the NUL; a larger read could
            // swallow the data that is collected separately below.
            for (std::string c; (c = sl_test::raw_recv(fd, 1)).size() == 1 && c[0] != '\0';)
                request += c;
            std::string out = sl_test::header(static_cast<int>(answer.size()) + 6, 2, 61, 4096);
            out.append(answer.begin(), answer.end());
            sl_test::raw_send(fd, out);
            data = sl_test::raw_recv(fd, 2);
            // The reply differs from the 0102 that was sent, so the received line cannot be the
            // tool repeating its own input.
            sl_test::raw_send(fd, std::string("\x0c\x0d\x0e", 3));
            sl_test::raw_closed(fd, 3000);
        }
        ::close(fd);
    });
    tool_run t = asfwire("rawpeer --user alice --password-file " + pw_file + " --send 0102");
    peer.join();
    ::close(lfd);
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_EQ(type, 1);
    // The 14 characters include the space after the user name, so a longer name starting with
    // alice would not match.
    EXPECT_EQ(request.compare(0, 14, "srvexec alice "), 0);
    EXPECT_EQ(data, std::string("\x01\x02", 2));
    // The 7 comes from the reply fixture; the kit server in the first test leads to 311 instead.
    EXPECT_EQ(lines_with(t.out, "capability="), (std::vector<std::string>{"7"}));
    EXPECT_EQ(lines_with(t.out, "received="), (std::vector<std::string>{"0C0D0E"}));
}

TEST_F(AsfE2e, FailuresReportTheirCodes)
{
    // This entry is found in the directory but the test starts no listener for it, so the failure
    // comes from connecting; "nosuch" already fails at the lookup, with a different code.
    add_server("gone", "127.0.0.1", "9", "vxsoctcp");
    tool_run t;
    t = asfwire("nosuch --user alice --password-file " + pw_file);
    EXPECT_EQ(lines_with(t.out, "asfcode="), (std::vector<std::string>{"-25555"})) << t.out;
    t = asfwire("gone --user alice");
    EXPECT_EQ(lines_with(t.out, "asfcode="), (std::vector<std::string>{"-952"})) << t.out;
    // A single hex digit is only half a byte, and the setting below has no "=value" part; both are
    // argument errors with exit status 2.
    EXPECT_EQ(asfwire("--send 0").status, 2);
    EXPECT_EQ(asfwire("--set novalue").status, 2);
}

} // namespace
