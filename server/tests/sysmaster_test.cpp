// The system database sysmaster: its sysdbslocale lists the data folder's databases, a name
// holding a quote among them, each with the chosen locale, and it takes no change.
#include "velmsrv.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <string>

namespace {

std::string rows_of(sqlite3 *db, const char *query)
{
    std::string out;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &s, nullptr) != SQLITE_OK)
        return "error";
    while (sqlite3_step(s) == SQLITE_ROW)
        out += std::string(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) + "=" +
               reinterpret_cast<const char *>(sqlite3_column_text(s, 1)) + ";";
    sqlite3_finalize(s);
    return out;
}

TEST(Sysmaster, ListsTheDatabasesWithTheLocale)
{
    kit_test::scratch_dir dir{"sysmaster"};
    for (const char *name : {"alpha.db", "o'brien.db", "notes.txt"})
        std::ofstream(dir.str() + "/" + name) << "";
    const struct {
        const char *locale;   // null: the default
        std::string rows;
    } cases[] = {
        {nullptr, "alpha=en_US.819;o'brien=en_US.819;"},
        {"de_DE.8859-1", "alpha=de_DE.8859-1;o'brien=de_DE.8859-1;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale != nullptr ? c.locale : "default");
        if (c.locale != nullptr)
            vs::set_sysmaster_locale(c.locale);
        sqlite3 *db = nullptr;
        std::string why;
        ASSERT_EQ(vs::db_open(dir.str(), "sysmaster", true, &db, &why), 0) << why;
        EXPECT_EQ(rows_of(db, "SELECT dbs_dbsname, dbs_collate FROM sysdbslocale ORDER BY 1"), c.rows);
        EXPECT_EQ(rows_of(db, "SELECT dbs_dbsname, dbs_collate FROM sysdbslocale WHERE dbs_dbsname = 'o''brien'"),
                  c.rows.substr(c.rows.find("o'brien")));
        // Read-only: no statement changes it.
        EXPECT_NE(sqlite3_exec(db, "INSERT INTO sysdbslocale VALUES ('x', 'y')", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_NE(sqlite3_exec(db, "DELETE FROM sysdbslocale", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    vs::set_sysmaster_locale("en_US.819");
    // No file of that name is made in the data folder.
    EXPECT_FALSE(std::ifstream(dir.str() + "/sysmaster.db").good());
}

} // namespace
