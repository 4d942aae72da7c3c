// The fixture of the connection tests: stand-in servers of a logged, an ANSI and a log-less
// database and of several version texts, started once for the process; a data source of the
// logged one in the test's own odbc.ini; the binary wire trace of every session of the
// process; connections of their own environment, and statement records linked as the
// statement layer would link them.
#ifndef ODBC_TESTS_CONNECT_FIXTURE_H
#define ODBC_TESTS_CONNECT_FIXTURE_H

#include "connstr.h"
#include "dsn.h"
#include "proto/proto.h"
#include "session.h"

#include "sqlrt/wire/sqlidebug.h"
#include "vlmenv.h"

#include "env_guard.h"
#include "scratch_dir.h"
#include "sqlrt/tests/standin_start.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace conn_test {


inline constexpr const char *user = "odbcuser";
inline constexpr const char *password = "conn-test-pw-1";

struct standin {
    std::string name;
    std::string dir;
    std::string port;
    int pid = -1;
};

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stand-ins of the whole suite, started once.
class Servers {
public:
    static Servers &get()
    {
        static Servers s;
        return s;
    }
    // The stand-in of a kind, started on first use.
    const standin &of(const std::string &kind)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (auto it = servers_.find(kind); it != servers_.end())
            return it->second;
        return start(kind);
    }
    const std::string &root() const { return root_; }
    bool ready() const { return ready_; }

    // The messages a session of the server received, in order, from the log: "SQ_..." lines
    // of each connection accepted since `from` bytes of the log.
    std::vector<std::string> sessions_since(const std::string &kind, size_t from)
    {
        const std::string log = read_file(of(kind).dir + "/log").substr(from);
        std::vector<std::string> out;
        std::map<std::string, size_t> index;
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            const size_t c = line.find(" conn ");
            if (c == std::string::npos)
                continue;
            const size_t sp = line.find(' ', c + 6);
            const std::string tag = line.substr(c + 6, sp - c - 6);
            const std::string what = sp == std::string::npos ? "" : line.substr(sp + 1);
            if (what.rfind("from ", 0) == 0) {
                index[tag] = out.size();
                out.emplace_back();
            } else if (what.rfind("SQ_", 0) == 0 && index.count(tag) != 0) {
                std::string &s = out[index[tag]];
                s += (s.empty() ? "" : " ") + what.substr(0, what.find(' '));
            }
        }
        return out;
    }
    size_t log_size(const std::string &kind) { return read_file(of(kind).dir + "/log").size(); }

    // The wire trace's size and the messages the client sent since `from` bytes of it, as
    // the trace printer names them (the version exchange and SQ_EOT left out; with
    // `batches`, each SQ_EOT that ends a batch as "|").
    size_t wire_size()
    {
        sqlidebug_flush();
        return read_file(wire_file()).size();
    }
    // The trace printer's text of the trace since `from` bytes of it.
    std::string wire_printed_since(size_t from)
    {
        sqlidebug_flush();
        const std::string all = read_file(wire_file());
        // Before the first connect of the process the trace has no file yet: all of it.
        if (from < 8)
            from = 8;
        if (all.size() < 8 || from > all.size())
            return "no wire trace";
        const std::string part = root_ + "/wire_part";
        std::ofstream(part, std::ios::binary) << all.substr(0, 8) << all.substr(from);
        std::string printed;
        if (FILE *p = popen((std::string(KIT_BUILD_DIR) + "/bin/sqlidump -notimestamp " + part).c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p) != nullptr)
                printed += line;
            pclose(p);
        }
        return printed;
    }
    std::string wire_sent_since(size_t from, bool batches = false)
    {
        const std::string printed = wire_printed_since(from);
        if (printed == "no wire trace")
            return printed;
        std::string out;
        bool client = false;
        std::istringstream in(printed);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("C->S", 0) == 0 || line.rfind("S->C", 0) == 0)
                client = line.rfind("C->S", 0) == 0;
            else if (client && batches && line == "\tSQ_EOT")
                out += (out.empty() ? "" : " ") + std::string("|");
            else if (client && line.rfind("\tSQ_", 0) == 0 && line != "\tSQ_EOT" && line != "\tSQ_INTERNALVER")
                out += (out.empty() ? "" : " ") + line.substr(1);
        }
        return out;
    }

private:
    Servers()
    {
        // The logged database's server has its entry in the registry the tests see; the
        // others, started when a test first names them, are reached by the settings a
        // connection string gives.
        ready_ = start("logged").pid > 0;
        root_ = dir_.str();
        // A data source of the logged database's server, in the test's own odbc.ini.
        std::ofstream(root_ + "/odbc.ini") << "[logged]\nDriver = none\nDATABASE = conndb\nSERVER = velmsrv\n"
                                           << "CLIENT_LOCALE = en_US.utf8\nDB_LOCALE = en_US.utf8\n"
                                           << "OPTIMIZEAUTOCOMMIT = 0\n";
        std::ofstream(root_ + "/odbcinst.ini") << "[ODBC]\n";
        setenv("ODBCSYSINI", root_.c_str(), 1);
        setenv("ODBCINI", (root_ + "/odbc.ini").c_str(), 1);
        setenv("VELMORTADIR", KIT_BUILD_DIR, 1);
        // Every session of the process in one binary wire trace, read at the transport's
        // start (the first connect).
        wire_ = root_ + "/wire";
        setenv("SQLIDEBUG", ("2:" + wire_).c_str(), 1);
    }
    ~Servers()
    {
        for (auto &s : servers_)
            standin_test::stop_standin(s.second.pid);
    }
    const standin &start(const std::string &kind)
    {
        const std::map<std::string, std::vector<std::string>> options = {
            {"ansi", {"--ansi", "--server-name", "velm_ansi"}},
            {"nolog", {"--no-log", "--server-name", "velm_nolog"}},
            {"nodigits", {"--version-text", "Velmsrv", "--server-name", "velm_nodigits"}},
            {"v930", {"--version-text", "Velmorta-Server-Version-9.30.UC1", "--server-name", "velm_v930"}},
            {"v731", {"--version-number", "0", "--version-text", "7.31.TD2", "--server-name", "velm_v731"}},
            {"v910", {"--version-number", "0", "--version-text", "9.10.UC3", "--server-name", "velm_v910"}},
            {"full", {"--full-engine", "--server-name", "velm_full"}},
            {"logged", {}},
        };

        // The start sets the registry folder of its server: the logged one's stays.
        const char *registry = std::getenv("VELMKIT_REGISTRY_DIR");
        const std::string kept = registry != nullptr ? registry : "";
        standin s;
        s.dir = dir_.str() + "/" + kind;
        s.name = kind == "logged" ? "velmsrv" : "velm_" + kind;
        s.pid = standin_test::start_standin(
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, s.dir, user, password, {}, options.at(kind)));
        const char *port = std::getenv("STANDIN_PORT");
        s.port = port != nullptr ? port : "";
        if (kind != "logged" && !kept.empty())
            setenv("VELMKIT_REGISTRY_DIR", kept.c_str(), 1);
        // The server a connect names is the connection's own: no default from the process.
        unsetenv("VELMORTASERVER");
        return servers_[kind] = s;
    }
    std::mutex lock_;
    kit_test::scratch_dir dir_{"odbcconn"};
    std::map<std::string, standin> servers_;
    std::string root_;
    std::string wire_;
    bool ready_ = false;
    std::string wire_file() const { return wire_ + "_" + std::to_string(getpid()); }
};

// The connection string of a server with the client and database locales given, and the
// settings given after it.
inline std::string conn_string_locales(const std::string &kind, const std::string &client, const std::string &db,
                                       const std::string &more = "")
{
    const standin &s = Servers::get().of(kind);
    return "SERVER=" + s.name + ";HOST=127.0.0.1;SERVICE=" + s.port + ";PROTOCOL=vxsoctcp;DATABASE=conndb;UID=" + user +
           ";PWD=" + password + ";CLIENT_LOCALE=" + client + ";DB_LOCALE=" + db + ";" + more;
}

// The same in UTF-8 on both sides.
inline std::string conn_string(const std::string &kind, const std::string &more = "")
{
    return conn_string_locales(kind, "en_US.utf8", "en_US.utf8", more);
}

struct diag {
    SQLRETURN rc = 0;
    int32_t native = 0;
    int32_t secondary = 0;
    std::string state;
    std::string text;
};

// An environment and a connection of its own.
struct conn {
    SQLHANDLE env = nullptr;
    SQLHANDLE handle = nullptr;
    conn()
    {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &handle), SQL_SUCCESS);
    }
    ~conn()
    {
        if (dbc()->h.state >= CLI_DBC_CONNECTED) {
            dbc()->autocommit = SQL_AUTOCOMMIT_ON;
            SQLDisconnect(handle);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, handle);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    cli_dbc *dbc() const { return static_cast<cli_dbc *>(handle); }
    SQLRETURN driver_connect(const std::string &text, SQLHWND window = nullptr,
                             SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT, SQLSMALLINT length = SQL_NTS)
    {
        SQLCHAR out[1100];
        SQLSMALLINT out_len = 0;
        return SQLDriverConnect(handle, window, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())), length,
                                out, sizeof out, &out_len, completion);
    }
    SQLRETURN connect(const std::string &dsn, const std::string &uid, const std::string &pwd)
    {
        auto arg = [](const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); };
        return SQLConnect(handle, arg(dsn), SQL_NTS, arg(uid), SQL_NTS, arg(pwd), SQL_NTS);
    }
    // The first diagnostic record of the connection, with the call's code.
    diag first(SQLRETURN rc) const
    {
        diag d;
        d.rc = rc;
        if (cli_diagrec *r = cli_diag_find(&dbc()->h, 1); r != nullptr) {
            d.native = r->native;
            d.secondary = r->secondary;
            d.state = r->sqlstate;
            d.text = std::string(r->message) + "|" + r->param;
        }
        return d;
    }
};

class Connect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Servers::get().ready()) << "a stand-in did not start"; }
    kit_test::env_guard vars;
};

// A statement record of the connection, as the statement layer would link it.
struct fake_stmt {
    cli_stmt *s;
    explicit fake_stmt(cli_dbc *dbc, int32_t state = 3)
    {
        s = static_cast<cli_stmt *>(std::calloc(1, sizeof(cli_stmt)));
        s->h.type = CLI_STMT;
        s->h.state = state;
        s->dbc = dbc;
        cli_child_link(&dbc->h, &s->h);
    }
    ~fake_stmt()
    {
        cli_child_unlink(s->dbc != nullptr ? &s->dbc->h : nullptr, &s->h);
        cli_diag_free(&s->h);
        cli_stmt_proto_free(s);
        std::free(s);
    }
};

// A statement text as the functions take it.
inline SQLCHAR *sql(const std::string &t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t.c_str())); }

// A table name of this process's own: stem, the process id and a running number.
inline std::string new_table(const char *stem)
{
    static int counter = 0;
    return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// The same for names that stand in LIKE patterns: no "_" in them.
inline std::string new_pattern_table(const char *stem)
{
    static int counter = 0;
    return std::string(stem) + std::to_string(getpid()) + "x" + std::to_string(++counter);
}

// A connection to a stand-in (its kind, settings after its connection string, the ODBC
// version, 0 to leave the environment's) with one statement on it.
struct stmt_session {
    conn c;
    SQLHANDLE stmt = nullptr;
    explicit stmt_session(const std::string &kind = "logged", const std::string &more = "",
                          SQLINTEGER version = SQL_OV_ODBC3)
    {
        if (version != 0)
            SQLSetEnvAttr(c.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(version)), 0);
        const SQLRETURN rc = c.driver_connect(conn_string(kind, more));
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << conn_string(kind, more) << " " << c.first(rc).text;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.handle, &stmt), SQL_SUCCESS);
    }
    ~stmt_session()
    {
        if (stmt != nullptr)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    stmt_session(const stmt_session &) = delete;
    stmt_session &operator=(const stmt_session &) = delete;
    cli_stmt *s() const { return static_cast<cli_stmt *>(stmt); }
    SQLRETURN direct(const std::string &t)
    {
        return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(t.c_str())), SQL_NTS);
    }
    // The native number of the statement's newest diagnostic (the driver's numbers negated).
    int32_t native() const
    {
        cli_diagrec *r = cli_diag_newest(&s()->h);
        return r != nullptr ? r->native : 0;
    }
    // The newest diagnostic's native number and message ("" when there is none).
    std::string message() const
    {
        cli_diagrec *r = cli_diag_newest(&s()->h);
        return r != nullptr ? std::to_string(r->native) + " " + r->message : std::string();
    }
    // A statement that must succeed, its result closed.
    void run(const std::string &t)
    {
        EXPECT_TRUE(SQL_SUCCEEDED(direct(t))) << t << ": " << message();
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
};

} // namespace conn_test

#endif
