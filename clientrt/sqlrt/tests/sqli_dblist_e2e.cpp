// The database list and the server owner against the stand-in servers: through the current
// connection, and through the DBPATH servers when the thread has none (each listed once,
// one that cannot be reached named in sqlerrm with -908 while the others' names arrive).
#include "standin_servers.h"

#include "sqlrt/sqli_dblist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using standin_test::run;
using standin_test::sqlcode;

// sqgetdbs into an array of n entries: the names, or "error N" for a failure.
std::vector<std::string> list(int32_t n = 16, int32_t *rc = nullptr)
{
    std::vector<char *> slots(static_cast<size_t>(n), nullptr);
    std::vector<char> buf(2048);
    int32_t count = -1;
    const int32_t r = sqgetdbs(&count, slots.data(), n, buf.data(), static_cast<int32_t>(buf.size()));
    if (rc != nullptr)
        *rc = r;
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(slots[static_cast<size_t>(i)]);
    return out;
}

class DbListE2e : public standin_test::servers_fixture {
protected:
    // The first server with databases "a" to "e" made through connection c1.
    void start_with_databases(std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--owner", "dbowner"});
        start(options);
        ASSERT_EQ(open_named("a", "c1"), 0) << sqlcode();
        for (const char *db : {"b", "c", "d", "e"})
            ASSERT_EQ(run(std::string("create database ") + db), 0) << sqlcode();
        ASSERT_EQ(run("database a"), 0) << sqlcode();
    }
};

TEST_F(DbListE2e, ThroughTheCurrentConnection)
{
    start_with_databases();
    int32_t rc = -1;
    EXPECT_EQ(list(16, &rc), (std::vector<std::string>{"a@velmsrv", "b@velmsrv", "c@velmsrv", "d@velmsrv",
                                                       "e@velmsrv"}));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(list(2, &rc), (std::vector<std::string>{"a@velmsrv", "b@velmsrv"}));
    EXPECT_EQ(rc, 0) << "names that do not fit are no error";
    char owner[129];
    EXPECT_EQ(vlm_getserowner(owner), 0);
    EXPECT_STREQ(owner, "dbowner");
    EXPECT_EQ(run("select count(*) from sqlite_master"), 0) << "the connection goes on: " << sqlcode();
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
}

TEST_F(DbListE2e, ThroughTheDbpathServers)
{
    start_with_databases();
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    // srvB ends each session after its list (SQ_DLEXIT).
    ASSERT_GT(start_beside("srvB", {"--dblist-exit"}), 0);
    store_login();
    env.set("DBPATH", "//velmsrv://srvB://velmsrv");
    int32_t rc = -1;
    const std::vector<std::string> names = list(16, &rc);
    EXPECT_EQ(rc, 0) << fnsqlca()->sqlerrm;
    EXPECT_EQ(names, (std::vector<std::string>{"a@srvB", "b@srvB", "c@srvB", "d@srvB", "e@srvB", "a@velmsrv",
                                               "b@velmsrv", "c@velmsrv", "d@velmsrv", "e@velmsrv"}));
    EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr) << "no connection is left behind";
    EXPECT_EQ(live_after_closes(0), 0);
    EXPECT_NE(log_of("srvB").find("SQ_DBLIST answered with SQ_DLEXIT"), std::string::npos);
}

TEST_F(DbListE2e, AnUnreachableServerIsNamed)
{
    start_with_databases();
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    // srvGone's entry stays in the registry after its server has ended.
    const int gone = start_beside("srvGone");
    ASSERT_GT(gone, 0);
    standin_test::stop_standin(gone);
    store_login();
    env.set("VELMORTACONRETRY", "1");
    env.set("DBPATH", "//srvGone://velmsrv");
    int32_t rc = 0;
    const std::vector<std::string> names = list(16, &rc);
    EXPECT_EQ(rc, -908);
    EXPECT_EQ(sqlcode(), -908);
    EXPECT_STREQ(fnsqlca()->sqlerrm, "srvGone");
    EXPECT_EQ(names, (std::vector<std::string>{"a@velmsrv", "b@velmsrv", "c@velmsrv", "d@velmsrv", "e@velmsrv"}));
    EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr);
}

} // namespace
