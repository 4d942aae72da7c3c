// The server's database list and test triggers on their own: which files count as
// databases, which statements are the client-file statement, which names stay inside the
// client-file folder, and which databases were moved elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "sql_dblist.h"
#include "sql_triggers.h"

namespace {

// Besides the three names kept, the folder holds one entry for each ground of refusal: another
// suffix (notes.txt, c.db-journal), nothing before the suffix (.db), a directory with a database's
// name, and a symbolic link to a real database file. The names come back sorted and without ".db",
// though b.db is written before a.db, and a dot inside a name stays.
TEST(DbList, OnlyDatabaseFilesCount)
{
    kit_test::scratch_dir dir("dblist");
    for (const char *f : {"b.db", "a.db", "notes.txt", "c.db-journal", ".db", "two.words.db"})
        dir.write(f, "x");
    std::filesystem::create_directories(dir.path() / "folder.db");
    ASSERT_EQ(::symlink((dir.path() / "a.db").c_str(), (dir.path() / "link.db").c_str()), 0);
    EXPECT_EQ(vs::database_names(dir.str()), (std::vector<std::string>{"a", "b", "two.words"}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(vs::database_names(dir.str() + "/missing").empty());
}

TEST(Triggers, ClientFileStatement)
{
    struct stmt_case {
        const char *text;
        bool taken;
        const char *src;
        const char *dst;
    };
    // Keywords match in any case and with extra blanks around the words, while the two names come
    // back as written. A slash in either name, a missing target, a word after the target or CLIENT
    // FILES for CLIENT FILE leaves the statement untaken.
    const stmt_case cases[] = {
        {"COPY CLIENT FILE a TO b", true, "a", "b"},
        {"  copy Client file in.dat   to out_1-x.dat ", true, "in.dat", "out_1-x.dat"},
        {"COPY CLIENT FILE a/b TO c", false, "", ""},
        {"COPY CLIENT FILE a TO /etc/passwd", false, "", ""},
        {"COPY CLIENT FILE a", false, "", ""},
        {"COPY CLIENT FILE a TO b c", false, "", ""},
        {"COPY CLIENT FILES a TO b", false, "", ""},
        {"select 1", false, "", ""},
    };
    for (const stmt_case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string src, dst;
        EXPECT_EQ(vs::client_file_statement(c.text, &src, &dst), c.taken);
        // The names are compared for taken statements alone; what a refused one leaves in src and
        // dst is not part of the contract tested here.
        if (c.taken) {
            EXPECT_EQ(src, c.src);
            EXPECT_EQ(dst, c.dst);
        }
    }
}

TEST(Triggers, ClientFilesStayInTheirFolder)
{
    std::string path;
    EXPECT_TRUE(vs::client_file_path("/srv/files", "data.bin", &path));
    EXPECT_EQ(path, "/srv/files/data.bin");
    // Plain letters throughout, so its length of 129 is the one thing that can refuse it.
    const std::string too_long(129, 'n');
    // Two dots are refused anywhere in a name, so "a..b" fails although it names no parent folder.
    // Both kinds of slash and a control character such as the tab are refused too.
    for (const std::string &name : {std::string(), std::string(".."), std::string("a..b"), std::string("../x"),
                                    std::string("a/b"), std::string("a\\b"), std::string("tab\there"), too_long}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(vs::client_file_path("/srv/files", name, &path));
    }
    // Joined as above, an empty folder would give "/data.bin" at the root of the file system, so
    // it has to be a refusal.
    EXPECT_FALSE(vs::client_file_path("", "data.bin", &path)) << "no folder: no client files";
}

TEST(Triggers, MovedDatabases)
{
    vs::dispatch_config cfg;
    cfg.moved = {{"stores", "srvB"}, {"hr", "srvC"}};
    struct moved_case {
        const char *text;
        // Tells moved_database() how to read the text: true for a bare database name, false for a
        // whole SQL statement. "hr" alone is therefore found as a name, while a statement has to
        // start with DATABASE.
        bool is_name;
        bool moved;
        const char *server;
    };
    // "DATABASE storesx" guards against matching a moved name as a mere prefix; a semicolon or a
    // further word after the name does not hide it.
    const moved_case cases[] = {
        {"DATABASE stores", false, true, "srvB"},
        {"  database   hr exclusive", false, true, "srvC"},
        {"DATABASE stores;", false, true, "srvB"},
        {"DATABASE storesx", false, false, ""},
        {"DATABASE", false, false, ""},
        {"hr", true, true, "srvC"},
        {"other", true, false, ""},
    };
    for (const moved_case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string db, server;
        EXPECT_EQ(vs::moved_database(cfg, c.text, c.is_name, &db, &server), c.moved);
        if (c.moved) {
            EXPECT_EQ(server, c.server);
        }
    }
}

} // namespace
