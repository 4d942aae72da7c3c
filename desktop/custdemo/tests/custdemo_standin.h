// The stand-in server for the demonstration's tests: started in a scratch folder for a user
// of its own, the user's login stored for the server's host (the implicit connection of
// DATABASE presents it) and, when asked, salesdb7 loaded from desktop/custdemo/salesdb7.sql
// through the runtime.  The server's file is read back with SQLite.
#ifndef CUSTDEMO_TESTS_CUSTDEMO_STANDIN_H
#define CUSTDEMO_TESTS_CUSTDEMO_STANDIN_H

#include "custdemodll.h"

#include "cfgreg.h"
#include "clientrt07.h"
#include "env_guard.h"
#include "standin_start.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace custdemo_test {

namespace fs = std::filesystem;

constexpr char demo_user[] = "dora";
constexpr char demo_password[] = "pw-of-dora-9";

// The statements of a SQL file: each ends with a semicolon at the end of a line; lines
// starting with "--" are comments.
inline std::vector<std::string> statements_of(const fs::path &file)
{
    std::ifstream in(file);
    std::vector<std::string> out;
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.rfind("--", 0) == 0)
            continue;
        text += line + "\n";
        if (!line.empty() && line.back() == ';') {
            text.erase(text.rfind(';'));
            out.push_back(text);
            text.clear();
        }
    }
    return out;
}

class standin : public ::testing::Test {
protected:
    standin()
    {
        for (const char *v : {"VELMKIT_REGISTRY_DIR", "VELMORTASERVER", "STANDIN_PID", "STANDIN_PORT",
                              "VELMORTACONTIME", "VELMORTADIR"})
            env.keep(v);
    }

    // Starts the server, stores the login of its host for the implicit connection and, when
    // asked, loads salesdb7 and closes it again.  Without it the server makes no database
    // that a DATABASE statement names.
    void start(bool load)
    {
        dir = fs::temp_directory_path() / ("custdemo_e2e_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        pid = standin_test::start_standin(standin_test::standin_command(
            VELMSRV_PATH, STANDIN_ENV, dir.string(), demo_user, demo_password, {},
            load ? std::vector<std::string>{} : std::vector<std::string>{"--no-create"}));
        ASSERT_GT(pid, 0);
        env.set("VELMORTADIR", std::getenv("KIT_BUILD_DIR"));
        env.set("VELMORTACONTIME", "5");
        reg_server_entry e{};
        e.size = sizeof e;
        std::snprintf(e.name, sizeof e.name, "%s", std::getenv("VELMORTASERVER"));
        ASSERT_EQ(VelmRegSqlHostsEx2(nullptr, CFGREG_OP_READ, CFGREG_SET_STANDARD, 1, &e), 0);
        reg_netrc_entry n{};
        n.size = sizeof n;
        std::snprintf(n.host, sizeof n.host, "%s", e.host);
        std::snprintf(n.user, sizeof n.user, "%s", demo_user);
        std::snprintf(n.password, sizeof n.password, "%s", demo_password);
        std::snprintf(n.ask, sizeof n.ask, "n");
        ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &n), 0);
        if (!load)
            return;
        for (const std::string &s : statements_of(fs::path(CUSTDEMO_SOURCE_DIR) / "salesdb7.sql"))
            ASSERT_EQ(_iqeximm(s.c_str()), 0) << s << ": " << *fnsqlcode() << " " << fnsqlca()->sqlerrm;
        ASSERT_EQ(_iqdbclose(), 0);
    }

    void TearDown() override
    {
        StoreStatus st;
        CloseStore(&st);
        _iqdisconnect(2, nullptr, 0, 0);
        standin_test::stop_standin(pid);
        env.restore();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The row of the customer as the server's file holds it, fields joined by '|'; empty
    // when there is none.
    std::string stored_row(int32_t number)
    {
        sqlite3 *db = nullptr;
        std::string row;
        if (sqlite3_open_v2((dir / "data" / "salesdb7.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return "(no file)";
        }
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db,
                           "select fname, lname, company, address1, address2, city, state, "
                           "zipcode, phone from customer where customer_num = ?",
                           -1, &q, nullptr);
        sqlite3_bind_int(q, 1, number);
        if (sqlite3_step(q) == SQLITE_ROW)
            for (int i = 0; i < 9; ++i) {
                const unsigned char *t = sqlite3_column_text(q, i);
                std::string v = t != nullptr ? reinterpret_cast<const char *>(t) : "";
                while (!v.empty() && v.back() == ' ')
                    v.pop_back();
                row += (i != 0 ? "|" : "") + v;
            }
        sqlite3_finalize(q);
        sqlite3_close(db);
        return row;
    }

    kit_test::env_guard env;
    fs::path dir;
    int pid = -1;
};

} // namespace custdemo_test

#endif
