// Statements through the stand-in server against the same statements through SQLite's C API
// in the benchmark's own process: an INSERT with two bound values, and a singleton SELECT by
// key with a bound key, each sent the way the runtime sends a statement (its text, its
// description, its values, the execution and the release in one batch) by a raw-socket
// client over loopback, sent by the kit's own statement calls (sqli_stmt, sqli_slct) on a
// connection of the runtime, and run by SQLite on a file in the same kind of directory, with
// the statement prepared once (the fastest SQLite can do it) and prepared for each run (what
// the server does for each batch).  The summary gives the server's time in units of SQLite's
// (wall clock); the goal is the kit's SELECT within 10 times SQLite's.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "platform/user_table.h"
#include "standin_run.h"
#include "standin_server.h"

#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"

namespace {

using bytes = std::string;

using kit_bench::hex;
using kit_bench::recv_all;

bytes be16(int v) { return bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
bytes be32(int32_t v) { return be16((v >> 16) & 0xFFFF) + be16(v & 0xFFFF); }
bytes counted(const bytes &s) { return be16(static_cast<int>(s.size())) + s + (s.size() % 2 ? bytes(1, '\0') : ""); }

// A binary connect request of alice ("secret") to the database "bench", behind its header.
bytes connect_request()
{
    return kit_bench::connect_request(
        "0068 0002 00000000 0008 76656C6D73727600 0006 62656E636800 0000 0000 0000 0000");
}

bool send_all(int fd, const bytes &b) { return kit_bench::send_all(fd, b.data(), b.size()); }

// What has arrived within a short wait: the whole reply of a batch whose size is not known.
bytes recv_settled(int fd)
{
    bytes out;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 300) == 1) {
        ssize_t k = ::recv(fd, buf, sizeof buf, 0);
        if (k <= 0)
            break;
        out.append(buf, static_cast<size_t>(k));
    }
    return out;
}

// The server, started once for the whole run, and one session to database "bench".
struct server : kit_bench::standin_server {
    int fd = -1;

    server() : kit_bench::standin_server("velmsrv_sql_bench")
    {
        if (port == 0)
            return;
        fd = kit_bench::open_session(port, connect_request());
    }
    ~server()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

server &the_server()
{
    static server s;
    return s;
}

const char create_text[] = "CREATE TABLE kv (k INTEGER PRIMARY KEY, v VARCHAR(40))";
const char insert_text[] = "INSERT INTO kv (k, v) VALUES (?, ?)";
const char select_text[] = "SELECT v FROM kv WHERE k = ?";
constexpr int keys = 1000;

// A statement as the runtime sends it: text, description, values, execution, release.
bytes batch(const char *text, const bytes &bind, bool select)
{
    return hex("0001 0000") + counted(text) + hex("0016") + bind + (select ? hex("0010") : hex("0007")) +
           hex("000B 000C");
}
bytes int_value(int32_t v) { return hex("0002 0000 0A00") + be32(v); }
bytes text_value(const bytes &s) { return hex("000D 0000 0000") + counted(s); }

void Server_InsertBind(benchmark::State &state)
{
    server &s = the_server();
    if (s.fd < 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    send_all(s.fd, batch("DROP TABLE IF EXISTS kv", "", false));
    recv_settled(s.fd);
    send_all(s.fd, batch(create_text, "", false));
    recv_settled(s.fd);
    int32_t k = 0;
    send_all(s.fd, batch(insert_text, hex("0005 0002") + int_value(k++) + text_value("value of the key"), false));
    const size_t n = recv_settled(s.fd).size();
    std::string reply(n, '\0');
    for (auto _ : state) {
        if (!send_all(s.fd, batch(insert_text, hex("0005 0002") + int_value(k++) + text_value("value of the key"), false)) ||
            !recv_all(s.fd, reply.data(), n)) {
            state.SkipWithError("the session broke");
            return;
        }
    }
}
BENCHMARK(Server_InsertBind);

void Server_SelectByKey(benchmark::State &state)
{
    server &s = the_server();
    if (s.fd < 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    send_all(s.fd, batch("DELETE FROM kv", "", false));
    recv_settled(s.fd);
    send_all(s.fd, batch("BEGIN", "", false));
    recv_settled(s.fd);
    send_all(s.fd, batch(insert_text, hex("0005 0002") + int_value(0) + text_value("value of the key"), false));
    std::string inserted(recv_settled(s.fd).size(), '\0');
    for (int32_t k = 1; k < keys; ++k) {
        send_all(s.fd, batch(insert_text, hex("0005 0002") + int_value(k) + text_value("value of the key"), false));
        recv_all(s.fd, inserted.data(), inserted.size());
    }
    send_all(s.fd, batch("COMMIT", "", false));
    recv_settled(s.fd);
    send_all(s.fd, batch(select_text, hex("0005 0001") + int_value(1), true));
    const size_t n = recv_settled(s.fd).size();
    std::string reply(n, '\0');
    int32_t k = 0;
    for (auto _ : state) {
        if (!send_all(s.fd, batch(select_text, hex("0005 0001") + int_value(k), true)) ||
            !recv_all(s.fd, reply.data(), n)) {
            state.SkipWithError("the session broke");
            return;
        }
        k = (k + 7) % keys;
    }
}
BENCHMARK(Server_SelectByKey);

// The same statements through the kit's statement calls, on a connection of the runtime to
// a server of its own: sqli_stmt with the two inputs, sqli_slct with the key as input and
// the text as output.
struct kit_side {
    kit_bench::standin_run run;
    bool ready = false;

    kit_side()
    {
        if (!run.start("velmsrv_sql_bench_kit"))
            return;
        ready = kit_bench::standin_run::connect("kit") == 0 &&
                kit_bench::standin_run::run_statement(create_text) == 0;
    }
    ~kit_side() { run.stop(ready); }
};

kit_side &the_kit()
{
    static kit_side k;
    return k;
}

struct key_inputs {
    int32_t k = 0;
    char v[41] = "value of the key";
    sqlvar_struct vars[2]{};
    key_inputs()
    {
        vars[0].sqltype = CINTTYPE;
        vars[0].sqllen = 4;
        vars[0].sqldata = reinterpret_cast<char *>(&k);
        vars[1].sqltype = CCHARTYPE;
        vars[1].sqllen = sizeof v;
        vars[1].sqldata = v;
    }
};

int32_t kit_insert(key_inputs &in)
{
    static const char *const pieces[] = {insert_text, nullptr};
    _vlm_statement r{0, 0};
    return sqli_stmt(1, &r, pieces, 2, in.vars, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

void Kit_InsertBind(benchmark::State &state)
{
    if (!the_kit().ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    kit_bench::standin_run::run_statement("DELETE FROM kv");
    key_inputs in;
    for (auto _ : state) {
        ++in.k;
        if (kit_insert(in) != 0) {
            state.SkipWithError("the INSERT failed");
            return;
        }
    }
}
BENCHMARK(Kit_InsertBind);

void Kit_SelectByKey(benchmark::State &state)
{
    if (!the_kit().ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    kit_bench::standin_run::run_statement("DELETE FROM kv");
    kit_bench::standin_run::run_statement("BEGIN WORK");
    key_inputs in;
    for (in.k = 0; in.k < keys; ++in.k)
        kit_insert(in);
    kit_bench::standin_run::run_statement("COMMIT WORK");
    static const char *const pieces[] = {select_text, nullptr};
    char v[41] = {};
    sqlvar_struct out{};
    out.sqltype = CCHARTYPE;
    out.sqllen = sizeof v;
    out.sqldata = v;
    in.k = 0;
    for (auto _ : state) {
        _vlm_cursor block{};
        if (sqli_slct(1, &block, pieces, 1, in.vars, 1, &out, 0, 0, nullptr, 0) != 0 || v[0] != 'v') {
            state.SkipWithError("the SELECT failed");
            return;
        }
        in.k = (in.k + 7) % keys;
    }
}
BENCHMARK(Kit_SelectByKey);

// SQLite on a file of its own, kept as the server keeps its files.
struct local_db {
    sqlite3 *db = nullptr;
    std::string dir;
    local_db()
    {
        char tmpl[] = "/tmp/velmsrv_sql_bench_local_XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        sqlite3_open((dir + "/bench.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, create_text, nullptr, nullptr, nullptr);
    }
    ~local_db()
    {
        sqlite3_close(db);
        if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
};

void insert_once(sqlite3 *db, sqlite3_stmt *st, int32_t k)
{
    (void)db;
    sqlite3_bind_int(st, 1, k);
    sqlite3_bind_text(st, 2, "value of the key", -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
}

template <bool prepare_each> void SQLite_InsertBind(benchmark::State &state)
{
    local_db l;
    sqlite3_stmt *st = nullptr;
    int32_t k = 0;
    for (auto _ : state) {
        if (prepare_each || st == nullptr)
            sqlite3_prepare_v2(l.db, insert_text, -1, &st, nullptr);
        insert_once(l.db, st, k++);
        if (prepare_each) {
            sqlite3_finalize(st);
            st = nullptr;
        }
    }
    sqlite3_finalize(st);
}
BENCHMARK(SQLite_InsertBind<false>)->Name("SQLite_InsertBind_Prepared");
BENCHMARK(SQLite_InsertBind<true>)->Name("SQLite_InsertBind_EachTime");

template <bool prepare_each> void SQLite_SelectByKey(benchmark::State &state)
{
    local_db l;
    sqlite3_stmt *st = nullptr;
    sqlite3_exec(l.db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(l.db, insert_text, -1, &st, nullptr);
    for (int32_t k = 0; k < keys; ++k)
        insert_once(l.db, st, k);
    sqlite3_finalize(st);
    sqlite3_exec(l.db, "COMMIT", nullptr, nullptr, nullptr);
    st = nullptr;
    int32_t k = 0;
    for (auto _ : state) {
        if (prepare_each || st == nullptr)
            sqlite3_prepare_v2(l.db, select_text, -1, &st, nullptr);
        sqlite3_bind_int(st, 1, k);
        if (sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        sqlite3_reset(st);
        if (prepare_each) {
            sqlite3_finalize(st);
            st = nullptr;
        }
        k = (k + 7) % keys;
    }
    sqlite3_finalize(st);
}
BENCHMARK(SQLite_SelectByKey<false>)->Name("SQLite_SelectByKey_Prepared");
BENCHMARK(SQLite_SelectByKey<true>)->Name("SQLite_SelectByKey_EachTime");

} // namespace

int main(int argc, char **argv)
{
    kit_bench::ratio_summary summary{
        "server time in units of SQLite's in-process time (goal: the kit's SELECT within 10)",
        {{"INSERT, SQLite prepared once", "Server_InsertBind", "SQLite_InsertBind_Prepared"},
         {"INSERT, SQLite prepared each time", "Server_InsertBind", "SQLite_InsertBind_EachTime"},
         {"SELECT by key, SQLite prepared once", "Server_SelectByKey", "SQLite_SelectByKey_Prepared"},
         {"SELECT by key, SQLite prepared each time", "Server_SelectByKey", "SQLite_SelectByKey_EachTime"},
         {"kit INSERT, SQLite prepared once", "Kit_InsertBind", "SQLite_InsertBind_Prepared"},
         {"kit INSERT, SQLite prepared each time", "Kit_InsertBind", "SQLite_InsertBind_EachTime"},
         {"kit SELECT by key, SQLite prepared once", "Kit_SelectByKey", "SQLite_SelectByKey_Prepared"},
         {"kit SELECT by key, SQLite prepared each time", "Kit_SelectByKey", "SQLite_SelectByKey_EachTime"}},
        kit_bench::ratio_form::ours_over_peer};
    return kit_bench::run_with_ratios(argc, argv, summary);
}
