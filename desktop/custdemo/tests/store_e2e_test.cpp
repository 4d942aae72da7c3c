// The data-access library as the demonstration program loads it, against the stand-in
// server with salesdb7 loaded from desktop/custdemo/salesdb7.sql through the runtime: one
// table of calls (open, select, insert, select, update, a duplicate insert, delete, a
// select of a missing customer, close), each checked by its code, its status text and the
// row the server's SQLite file then holds; and an open against a server without salesdb7.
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

namespace {

namespace fs = std::filesystem;

constexpr char demo_user[] = "dora";
constexpr char demo_password[] = "pw-of-dora-9";

// The statements of a SQL file: each ends with a semicolon at the end of a line; lines
// starting with "--" are comments.
std::vector<std::string> statements_of(const fs::path &file)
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

class CustdemoStore : public ::testing::Test {
protected:
    CustdemoStore()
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

std::string trimmed(const char *field)
{
    std::string s(field);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string shown(const CustomerRecord &r)
{
    return trimmed(r.fname) + "|" + trimmed(r.lname) + "|" + trimmed(r.company) + "|" +
           trimmed(r.address1) + "|" + trimmed(r.address2) + "|" + trimmed(r.city) + "|" +
           trimmed(r.state) + "|" + trimmed(r.zipcode) + "|" + trimmed(r.phone);
}

CustomerRecord customer(int32_t number, const char *city)
{
    CustomerRecord r;
    std::memset(&r, 0, sizeof r);
    r.customer_num = number;
    std::snprintf(r.fname, sizeof r.fname, "Ada");
    std::snprintf(r.lname, sizeof r.lname, "Lovelace");
    std::snprintf(r.company, sizeof r.company, "Analytical Engines");
    std::snprintf(r.address1, sizeof r.address1, "12 St James's Sq");
    std::snprintf(r.address2, sizeof r.address2, "%s", "");
    std::snprintf(r.city, sizeof r.city, "%s", city);
    std::snprintf(r.state, sizeof r.state, "LN");
    std::snprintf(r.zipcode, sizeof r.zipcode, "10001");
    std::snprintf(r.phone, sizeof r.phone, "020-7946-0000");
    return r;
}

enum class call { open, select, insert, update, remove, close };

struct store_step {
    const char *what;
    call fn;
    int32_t number;
    const char *city;     // of the record given (insert and update)
    int32_t code;
    const char *text;     // the start of the status text
    const char *shown;    // the record's texts after the call (select), or null
    const char *stored;   // the server's row of `number` afterwards, or null: not checked
};

const char ada[] = "Ada|Lovelace|Analytical Engines|12 St James's Sq||London|LN|10001|020-7946-0000";
const char ada_moved[] = "Ada|Lovelace|Analytical Engines|12 St James's Sq||Marlow|LN|10001|020-7946-0000";

const store_step store_steps[] = {
    {"open", call::open, 0, nullptr, 0, "", nullptr, nullptr},
    {"select a loaded customer", call::select, 1, nullptr, 0, "",
     "Ludwig|Pauli|All Sports Supplies|213 Erstwild Court||Sunnyvale|CA|94086|408-789-8075", nullptr},
    {"insert", call::insert, 101, "London", 0, "", nullptr, ada},
    {"select it", call::select, 101, nullptr, 0, "", ada, ada},
    {"update its city", call::update, 101, "Marlow", 0, "", nullptr, ada_moved},
    {"a duplicate insert", call::insert, 101, "London", -239,
     "Error Code\t: -239\nMessage\t: A row cannot be added or changed", nullptr, ada_moved},
    {"delete", call::remove, 101, nullptr, 0, "", nullptr, ""},
    {"select of a missing customer", call::select, 101, nullptr, 100, "", "untouched", ""},
    {"close", call::close, 0, nullptr, 0, "", nullptr, nullptr},
};

TEST_F(CustdemoStore, EachCallAgainstTheStandIn)
{
    start(true);
    for (const store_step &s : store_steps) {
        SCOPED_TRACE(s.what);
        StoreStatus st;
        std::memset(&st, 'x', sizeof st);
        CustomerRecord r = customer(s.number, s.city != nullptr ? s.city : "untouched");
        // A select starts from a record whose texts say "untouched".
        if (s.fn == call::select)
            for (char *f : {r.fname, r.lname, r.company, r.address1, r.address2, r.city, r.state,
                            r.zipcode, r.phone})
                f[0] = '\0';
        if (s.fn == call::select)
            std::snprintf(r.fname, sizeof r.fname, "untouched");
        int32_t rc = 0;
        switch (s.fn) {
        case call::open: rc = OpenStore(&st); break;
        case call::select: rc = SelectStore(&r, &st); break;
        case call::insert: rc = InsertStore(&r, &st); break;
        case call::update: rc = UpdateStore(&r, &st); break;
        case call::remove: rc = DeleteStore(&r, &st); break;
        case call::close: rc = CloseStore(&st); break;
        }
        EXPECT_EQ(rc, s.code) << st.text;
        EXPECT_EQ(st.sqlcode, s.code);
        EXPECT_EQ(std::string(st.text).rfind(s.text, 0), 0u) << st.text;
        if (s.code >= 0) {
            EXPECT_STREQ(st.text, "");
        }
        if (s.shown != nullptr) {
            EXPECT_EQ(shown(r), std::strcmp(s.shown, "untouched") == 0 ? "untouched||||||||" : s.shown);
        }
        if (s.stored != nullptr) {
            EXPECT_EQ(stored_row(s.number), s.stored);
        }
    }
}

TEST_F(CustdemoStore, OpenWithoutTheDatabase)
{
    start(false);
    StoreStatus st;
    const int32_t rc = OpenStore(&st);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(st.sqlcode, rc);
    EXPECT_EQ(std::string(st.text).rfind("Error Code\t: ", 0), 0u) << st.text;
    EXPECT_NE(std::string(st.text).find("salesdb7"), std::string::npos) << st.text;
}

} // namespace
