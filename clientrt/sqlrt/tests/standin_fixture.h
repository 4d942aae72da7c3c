// The stand-in server for one end-to-end test of the SQL runtime: started through
// server/standin-env in a scratch folder with the given options and fault rules, the
// runtime attached, and everything the test opened closed and stopped by its process id
// afterwards.  VELMSRV_PATH and STANDIN_ENV name the server program and the script.
#ifndef CLIENTRT_SQLRT_TESTS_STANDIN_FIXTURE_H
#define CLIENTRT_SQLRT_TESTS_STANDIN_FIXTURE_H

#include <gtest/gtest.h>

#include "env_guard.h"
#include "standin_start.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfgreg.h"
#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqltypes.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqliapi.h"

namespace standin_test {

namespace fs = std::filesystem;

constexpr char user[] = "alice";
constexpr char password[] = "s3cret-standin";

inline int32_t sqlcode() { return *fnsqlcode(); }

// A name item of the first exception of the diagnostics area, without its blank padding.
inline std::string diag_name(int16_t item)
{
    char buf[256] = {};
    sqli_diag_item items[2] = {{buf, item, CCHARTYPE, sizeof buf, {}}, {}};
    sqli_diag_get(1, items, 1);
    std::string out(buf);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// One statement from its text with its inputs, on a record of its own; the sqlcode.
inline int32_t run(const std::string &text, std::vector<sqlvar_struct> inputs = {},
                   _vlm_statement *rec = nullptr)
{
    _vlm_statement local{0, 0};
    const char *const pieces[] = {text.c_str(), nullptr};
    return sqli_stmt(1, rec != nullptr ? rec : &local, pieces, static_cast<int32_t>(inputs.size()),
                     inputs.empty() ? nullptr : inputs.data(), nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, 0);
}

// A cursor of the statement table declared over the text (with its inputs and DECLARE
// options); null when the DECLARE fails.
inline vlm_cursor_t *declare(const char *name, const char *text, sqlda *inputs = nullptr,
                             int32_t options = 0)
{
    const char *const pieces[] = {text, nullptr};
    vlm_cursor_t *c = sqli_curs_locate(1, name, 0);
    if (c == nullptr ||
        sqli_curs_decl_stat(1, c, name, pieces, inputs, nullptr, options, nullptr, nullptr, 0, 0, 0) != 0)
        return nullptr;
    return c;
}

// One message of its own as a request (the transaction messages): the sqlcode.
inline int32_t request(int16_t code)
{
    sqlitcb *s = rt_check_sqli();
    _sqclrca(s);
    sqli_putshort(code, sqli_cur_conn(s)->iobuf);
    _vlm_cursor none{};
    sqli_roundtrip(&none, 0, s);
    return sqlcode();
}

// The release of a statement by its id as a request of its own: the sqlcode, -210 when
// the server no longer has the statement.
inline int32_t release(int16_t id)
{
    sqlitcb *s = rt_check_sqli();
    _sqclrca(s);
    _sqs_id(id, s);
    _sqs_release(s);
    _vlm_cursor none{};
    sqli_roundtrip(&none, 0, s);
    return sqlcode();
}

// The entries of the current connection's statement table.
inline int statement_entries()
{
    int n = 0;
    for (auto *e = static_cast<sqli_stmt_entry *>(sqli_cur_conn(rt_check_sqli())->stmts); e != nullptr; e = e->next)
        ++n;
    return n;
}

// The stand-in server for one test: started with the given extra options and fault rules,
// stopped by its process id.
class fixture : public ::testing::Test {
protected:
    fixture()
    {
        for (const char *v : {"VELMKIT_REGISTRY_DIR", "VELMORTASERVER", "STANDIN_PID", "STANDIN_PORT",
                              "VELMORTACONTIME", "VELMORTACONRETRY", "DBDATE", "CLIENT_LOCALE",
                              "DB_LOCALE"})
            env.keep(v);
    }

    void start(const std::vector<std::string> &options = {}, const std::string &faults = {})
    {
        dir = fs::temp_directory_path() /
              ("sqli_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(dir);
        fs::create_directories(dir);
        pid = standin_test::start_standin(standin_test::standin_command(
            VELMSRV_PATH, STANDIN_ENV, dir.string(), user, password, faults, options));
        ASSERT_GT(pid, 0);
        env.set("VELMORTACONTIME", "5");
        clientrt_dll_main(RT_PROCESS_ATTACH);
        attached = true;
    }

    void TearDown() override
    {
        if (attached) {
            close_all();
            clientrt_dll_main(RT_PROCESS_DETACH);
        }
        // The table is process state: a test leaves it as it found it.
        sqli_conn_list = nullptr;
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
        sqli_connect_mode = 0;
        standin_test::stop_standin(pid);
        env.restore();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Ends the server and the runtime of one round of a table, for the next to start.
    void stop_round()
    {
        close_all();
        clientrt_dll_main(RT_PROCESS_DETACH);
        attached = false;
        sqli_conn_list = nullptr;
        sqli_default_conn = nullptr;
        standin_test::stop_standin(pid);
        pid = -1;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Stores the test's login for the server's host in the registry, so that connections
    // without a user record (the implicit one, generated names) log in with it.
    void store_login()
    {
        reg_server_entry e{};
        e.size = sizeof e;
        std::snprintf(e.name, sizeof e.name, "%s", std::getenv("VELMORTASERVER"));
        ASSERT_EQ(VelmRegSqlHostsEx2(nullptr, CFGREG_OP_READ, CFGREG_SET_STANDARD, 1, &e), 0);
        reg_netrc_entry n{};
        n.size = sizeof n;
        std::snprintf(n.host, sizeof n.host, "%s", e.host);
        std::snprintf(n.user, sizeof n.user, "%s", user);
        std::snprintf(n.password, sizeof n.password, "%s", password);
        std::snprintf(n.ask, sizeof n.ask, "n");
        ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &n), 0);
    }

    // Opens a named connection to database db of the stand-in as the test's user; the
    // sqlcode.
    static int32_t open_named(const char *db, const char *name, int32_t concurrent = 0)
    {
        void *u = vlm_alloc_conn_user(user, password);
        const std::string env = std::string(db) + "@velmsrv";
        const int32_t rc = sqli_connect_open(1, SQLI_CONNECT_NAMED, env.c_str(), name, u, concurrent);
        vlm_free_conn_user(&u);
        return rc;
    }

    // Runs one message of the current connection (0: none, an empty batch) as a request of
    // its own; the sqlcode.
    static int32_t request(int16_t code = 0)
    {
        sqlitcb *s = rt_check_sqli();
        sqli_connection *c = sqli_cur_conn(s);
        if (c == nullptr)
            return -1;
        _sqclrca(s);
        if (code != 0)
            sqli_putshort(code, c->iobuf);
        _vlm_cursor none{};
        sqli_roundtrip(&none, 0, s);
        return sqlcode();
    }

    std::string log() const
    {
        std::ifstream in(dir / "log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The number of connections the server's log last reported live, after waiting a little
    // for the server to notice closes.
    int live_after_closes(int expect) const
    {
        // The server logs a connection's end after the client has gone; a loaded machine
        // can take seconds to get there, so the wait is long and ends at the first match.
        int last = -1;
        for (int i = 0; i < 2000; ++i) {
            const std::string l = log();
            const size_t at = l.rfind("connections live: ");
            last = at == std::string::npos ? -1 : std::atoi(l.c_str() + at + 18);
            if (last == expect)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return last;
    }

    static int clients()
    {
        asf_global *g = asf_global_get();
        return g != nullptr ? g->clients.count : -1;
    }

    // Closes every connection the tests opened: their associations aborted, blocks freed.
    static void close_all()
    {
        sqlitcb *s = rt_check_sqli();
        auto drop = [s](sqli_connection *c) {
            if (c->iobuf != nullptr && c->iobuf->io_call.ascid != nullptr)
                sqli_asf_abort(c->iobuf->io_call.ascid, 1, s);
            if (c->iobuf != nullptr)
                c->iobuf->io_call.ascid = nullptr;
            sqli_conn_free(c);
        };
        sqli_conn_switch(nullptr, s);
        while (sqli_connection *c = sqli_conn_list) {
            sqli_conn_list = c->next;
            drop(c);
        }
        if (sqli_default_conn != nullptr)
            drop(sqli_default_conn);
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
        sqli_connect_mode = 0;
    }

    fs::path dir;
    int pid = -1;
    bool attached = false;
    // Every variable a test of the stand-in sets, put back as it was by TearDown.
    kit_test::env_guard env;
    static inline int serial = 0;
};

// The stand-in server with the connection "c1" to its database "one" holding a table
// t (a integer) of the given values; the connection is closed in order at the end, which
// frees its statement table with it.
class table_fixture : public fixture {
protected:
    void start_with_table(std::initializer_list<int> values)
    {
        start();
        ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
        ASSERT_EQ(run("create table t (a integer)"), 0) << sqlcode();
        for (int v : values)
            ASSERT_EQ(run("insert into t values (" + std::to_string(v) + ")"), 0) << sqlcode();
    }
    void TearDown() override
    {
        if (sqli_cur_conn(rt_check_sqli()) != nullptr) {
            EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
        }
        fixture::TearDown();
    }
};

} // namespace standin_test

#endif
