// What the ODBC benchmarks share: a connection through the driver manager to a driver named
// by its path (the kit's wide driver on the stand-in, psqlODBC on the local PostgreSQL of
// bench/with_postgres.sh, or another), with one statement for plain texts, and the manager
// set up with an odbcinst.ini of its own and no data sources.
#ifndef BENCH_ODBC_PEER_H
#define BENCH_ODBC_PEER_H

#include "standin_run.h"
#include "tree_paths.h"

#include <sql.h>
#include <sqlext.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kit_bench {

// A setting from the environment, or the fallback when it is unset or empty.
inline std::string env_or(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v != nullptr && *v != 0 ? v : fallback;
}

struct odbc_peer {
    const char *who;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool ready = false;

    explicit odbc_peer(const char *name) : who(name) {}

    // Connects (ready) or prints why this peer is skipped, with the first diagnostic.
    bool connect(const std::string &text)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLCHAR out[1024];
        SQLSMALLINT out_len = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())),
                                              SQL_NTS, out, sizeof out, &out_len, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            SQLCHAR state[6] = "", msg[512] = "";
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len);
            std::printf("%s skipped: no connection (%s %d %s)\n", who, state, static_cast<int>(native), msg);
            return false;
        }
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        return ready = true;
    }
    // A statement run and its cursor closed; true when it succeeded or met no row.
    bool run(const char *text)
    {
        const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text)), SQL_NTS);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    }
    void close()
    {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

// The manager reads an odbcinst.ini of its own in folder (tracing off) and finds no data
// source: the drivers are named by their paths.
inline void private_odbcinst(const std::string &folder)
{
    if (std::FILE *ini = std::fopen((folder + "/odbcinst.ini").c_str(), "w"); ini != nullptr) {
        std::fputs("[ODBC]\nTrace = No\n", ini);
        std::fclose(ini);
    }
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
}

// The connection text of one of the kit's drivers (the wide one unless named) to the
// stand-in's database bench, the settings given after it.
inline std::string kit_driver_text(const std::string &more, const char *library = "libodbcdrvw.so")
{
    return std::string("DRIVER=") + KIT_BENCH_BUILD_DIR + "/lib/" + library + ";SERVER=" +
           env_or("VELMORTASERVER", "velmsrv") + ";HOST=127.0.0.1;SERVICE=" + env_or("STANDIN_PORT", "0") +
           ";PROTOCOL=vxsoctcp;DATABASE=bench;UID=" + standin_user + ";PWD=" + standin_password + ";" + more;
}

// psqlODBC (its Unicode driver unless the ANSI one is asked for) to the PostgreSQL of
// bench/with_postgres.sh (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD), the settings
// given after it; false with the reason printed when it cannot be.
inline bool connect_psqlodbc(odbc_peer &peer, const std::string &more, bool ansi = false)
{
    const std::string driver = ansi ? env_or("KIT_BENCH_PSQLODBCA", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so")
                                    : env_or("KIT_BENCH_PSQLODBC", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
    if (::access(driver.c_str(), R_OK) != 0) {
        std::printf("%s skipped: no driver at %s (install odbc-postgresql)\n", peer.who, driver.c_str());
        return false;
    }
    if (std::getenv("PGPORT") == nullptr) {
        std::printf("%s skipped: no PostgreSQL named by PGHOST and PGPORT (bench/with_postgres.sh)\n", peer.who);
        return false;
    }
    return peer.connect("DRIVER=" + driver + ";Servername=" + env_or("PGHOST", "127.0.0.1") + ";Port=" +
                        env_or("PGPORT", "5432") + ";Database=" + env_or("PGDATABASE", "postgres") + ";UID=" +
                        env_or("PGUSER", "postgres") + ";PWD=" + env_or("PGPASSWORD", "") + more);
}

} // namespace kit_bench

#endif
