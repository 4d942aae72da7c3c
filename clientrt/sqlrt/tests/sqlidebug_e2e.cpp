// The wire trace of a CONNECT with a password against the stand-in server, started by
// server/standin-env in a scratch folder, under umask 000: one trace file for the process,
// private, the same as the fixture file of its form (with the fixed clock), with the
// connection's buffers both ways and its connection events, and no password in it nor in
// what the server logged.
#include <gtest/gtest.h>

#include "standin_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/tcb.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqlidebug.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

using standin_test::password;
using standin_test::user;

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process environment, emptied for one test and put back after it: the settings a
// connection sends to the server come from it, and a fixture must not depend on the
// machine's.
class bare_environment {
public:
    bare_environment()
    {
        for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
            const char *eq = std::strchr(*e, '=');
            if (eq != nullptr)
                saved_.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), eq + 1);
        }
        ::clearenv();
    }
    ~bare_environment()
    {
        ::clearenv();
        for (const auto &[name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    bare_environment(const bare_environment &) = delete;
    bare_environment &operator=(const bare_environment &) = delete;

    // The value a variable had before, or empty.
    std::string before(const std::string &name) const
    {
        for (const auto &[n, v] : saved_)
            if (n == name)
                return v;
        return {};
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The fixture's stand-in server, with a folder for the trace beside its files.
class TracedConnect : public standin_test::fixture {
protected:
    void SetUp() override
    {
        start();
        if (HasFatalFailure())
            return;
        fs::create_directories(dir / "trace");
    }

    void TearDown() override
    {
        sqlidebug_forget();
        standin_test::fixture::TearDown();
    }

    // CONNECT TO "one@velmsrv" AS "c1" with the user and password in the bare environment
    // (but for the server's names), traced with the setting under umask 000.
    void traced_connect(const std::string &mode, const bare_environment &bare)
    {
        for (const char *v : {"VELMKIT_REGISTRY_DIR", "VELMORTASERVER"})
            ::setenv(v, bare.before(v).c_str(), 1);
        ::setenv("VELMORTACONTIME", "5", 1);
        ::setenv("SQLIDEBUG", (mode + (dir / "trace" / "wire").string()).c_str(), 1);
        sqlidebug_forget();
        sqlidebug_fixed_clock(true);
        const mode_t was = ::umask(0);
        void *u = vlm_alloc_conn_user(user, password);
        ASSERT_NE(u, nullptr);
        const int32_t rc = sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "c1", u, 0);
        vlm_free_conn_user(&u);
        ::umask(was);
        ASSERT_EQ(rc, 0) << *fnsqlcode() << " " << fnsqlca()->sqlerrm;
    }

    // The traced CONNECT, then SET CONNECTION CURRENT; the connection is then dropped.
    void traced_session(const std::string &mode)
    {
        bare_environment bare;
        traced_connect(mode, bare);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(sqli_connect_set(SQLI_SET_CURRENT, nullptr, 0), 0);
        sqlitcb *s = rt_check_sqli();
        sqli_connection *c = sqli_cur_conn(s);
        ASSERT_NE(c, nullptr);
        sqli_conn_switch(nullptr, s);
        sqli_asf_abort(c->iobuf->io_call.ascid, 1, s);
        c->iobuf->io_call.ascid = nullptr;
        sqli_conn_list = nullptr;
        sqli_conn_free(c);
        sqli_connect_mode = 0;
    }

    // A traced session that does some work: CONNECT, one statement, a cursor over an empty
    // table opened and fetched once (100), and DISCONNECT CURRENT.
    void traced_work(const std::string &mode)
    {
        bare_environment bare;
        traced_connect(mode, bare);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(standin_test::run("create table t (a integer)"), 0) << *fnsqlcode();
        const char *const text[] = {"select a from t", nullptr};
        vlm_cursor_t *c = sqli_curs_locate(1, "c1", 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(sqli_curs_decl_stat(1, c, "c1", text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << *fnsqlcode();
        long a = 0;
        sqlvar_struct item{};
        item.sqltype = CLONGTYPE;
        item.sqllen = sizeof a;
        item.sqldata = reinterpret_cast<char *>(&a);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;
        _FetchSpec next{0, 1, 0};
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next), 100);
        EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << *fnsqlcode();
        sqli_connect_mode = 0;
    }

    // The one trace file of the process, checked private; its content.
    std::string only_trace_file()
    {
        std::vector<fs::path> files;
        for (const auto &e : fs::directory_iterator(dir / "trace"))
            files.push_back(e.path());
        EXPECT_EQ(files.size(), 1u);
        const fs::path mine = dir / "trace" / ("wire_" + std::to_string(::getpid()));
        struct stat st {};
        EXPECT_EQ(::stat(mine.c_str(), &st), 0) << mine;
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        return slurp(mine);
    }

    // Compares with the fixture; KIT_WRITE_FIXTURES=1 writes it instead (and fails).
    static void expect_fixture(const std::string &got, const char *name)
    {
        const fs::path fixture = fs::path(TRACE_FIXTURES) / name;
        if (const char *w = std::getenv("KIT_WRITE_FIXTURES"); w != nullptr && std::strcmp(w, "1") == 0) {
            std::ofstream(fixture, std::ios::binary) << got;
            FAIL() << "wrote " << fixture;
        }
        EXPECT_TRUE(got == slurp(fixture)) << "differs from " << fixture;
    }

    void expect_no_password(const std::string &trace)
    {
        EXPECT_EQ(trace.find(password), std::string::npos) << "no password in the trace";
        const std::string log = slurp(dir / "log");
        EXPECT_NE(log.find(user), std::string::npos) << "the server logged the connect";
        EXPECT_EQ(log.find(password), std::string::npos) << "no password in the server's log";
    }

};

// The binary records in order: tag and, for buffers, the message code they begin with.
std::vector<std::string> record_outline(const std::string &t)
{
    std::vector<std::string> out;
    size_t at = 8;
    while (at + 2 <= t.size()) {
        const std::string tag = t.substr(at, 2);
        at += 2;
        if (tag == "CS" || tag == "SC") {
            if (at + 12 > t.size())
                break;
            const auto *p = reinterpret_cast<const unsigned char *>(t.data() + at);
            const uint32_t n = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            const int code = n >= 2 ? (p[12] << 8) | p[13] : -1;
            out.push_back(tag + " " + std::to_string(code));
            at += 12 + n;
        } else if (tag == "MT") {
            out.push_back(tag);
            at += 8;
        } else {
            out.push_back(tag);
            at += 4;
        }
    }
    return out;
}

TEST_F(TracedConnect, BinaryTraceOfAConnectWithAPassword)
{
    traced_session("2:");
    const std::string t = only_trace_file();
    ASSERT_GE(t.size(), 8u);
    EXPECT_EQ(t.substr(0, 8), std::string("SQLI\0\0\0\1", 8));
    // The version record first, then the settings and their answer, the open's event, the
    // transaction check of SET CONNECTION and its answer, and the set's event.
    EXPECT_EQ(record_outline(t), (std::vector<std::string>{"CS 110", "CS 81", "SC 12", "CS 112",
                                                           "CS 84", "SC 84", "CS 113"}));
    expect_fixture(t, "sqlidebug_connect.bin");
    expect_no_password(t);
}

TEST_F(TracedConnect, TextTraceOfAConnectWithAPassword)
{
    traced_session("1:");
    const std::string t = only_trace_file();
    // The association's id is an address: the one thing that differs from run to run.
    const std::string stable = std::regex_replace(t, std::regex(R"(\((0x[0-9a-f]+)\))"), "(assoc)");
    EXPECT_NE(stable.find(" C->S (assoc) "), std::string::npos);
    EXPECT_NE(stable.find(" S->C (assoc)  2\r\n   0   c"), std::string::npos);
    expect_fixture(stable, "sqlidebug_connect.txt");
    expect_no_password(t);
}

TEST_F(TracedConnect, BinaryTraceOfStatementFetchAndDisconnect)
{
    traced_work("2:");
    const std::string t = only_trace_file();
    const std::vector<std::string> outline = record_outline(t);
    auto has = [&](const char *r) { return std::find(outline.begin(), outline.end(), r) != outline.end(); };
    EXPECT_TRUE(has("CS 1")) << "the statement's text went out";
    EXPECT_TRUE(has("CS 9") || has("CS 4")) << "the FETCH went out";
    expect_fixture(t, "sqlidebug_session.bin");
    expect_no_password(t);
}

TEST_F(TracedConnect, TextTraceOfStatementFetchAndDisconnect)
{
    traced_work("1:");
    const std::string t = only_trace_file();
    const std::string stable = std::regex_replace(t, std::regex(R"(\((0x[0-9a-f]+)\))"), "(assoc)");
    expect_fixture(stable, "sqlidebug_session.txt");
    expect_no_password(t);
}

} // namespace
