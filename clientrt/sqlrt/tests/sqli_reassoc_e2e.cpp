// SQ_REASSOC against the stand-in servers: the first one is told that database "stores"
// lives on "srvB" and answers its opening with the request to go there.  Under the implicit
// connection the runtime moves, and the statements after it run on srvB; under explicit
// connections it records -1808 and stays where it was.
#include "standin_servers.h"

#include "sqlrt/sqli_dblist.h"
#include "sqldesc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_reassoc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using standin_test::run;
using standin_test::sqlcode;

class ReassocE2e : public standin_test::servers_fixture {
protected:
    void start_two()
    {
        start({"--moved", "stores=srvB", "--owner", "owner_first"});
        ASSERT_GT(start_beside("srvB", {"--owner", "owner_second"}), 0);
        env.set("VELMORTACONRETRY", "1");
    }
    static std::string owner()
    {
        char out[129] = {};
        return vlm_getserowner(out) == 0 ? std::string(out) : std::string("(failed)");
    }
    void moves(const std::function<int32_t()> &open);
    static std::string current_server()
    {
        const sqli_connection *c = sqli_cur_conn(rt_check_sqli());
        return c != nullptr && c->server != nullptr ? c->server : "(none)";
    }
};

// The implicit connection opens the database through open, is sent on to srvB and goes
// there: the statements after it run on srvB.
void ReassocE2e::moves(const std::function<int32_t()> &open)
{
    start_two();
    store_login();
    ASSERT_EQ(open(), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
    EXPECT_EQ(current_server(), "srvB");
    EXPECT_EQ(sqli_conn_is_implicit(rt_check_sqli()), 1);
    EXPECT_EQ(owner(), "owner_second") << "the statements after the move reach the new server";
    EXPECT_EQ(run("create table moved (a integer)"), 0) << sqlcode();
    EXPECT_EQ(run("insert into moved values (7)"), 0) << sqlcode();
    EXPECT_NE(log_of("srvB").find("SQ_SERVEROWNER"), std::string::npos);
    EXPECT_NE(log().find("SQ_REASSOC to srvB"), std::string::npos);
    EXPECT_EQ(sqlexit(), 0);
}

TEST_F(ReassocE2e, ADatabaseStatementMovesTheImplicitConnection)
{
    moves([] { return run("database stores"); });
}

TEST_F(ReassocE2e, TheDatabaseOpenCallMovesTheImplicitConnection)
{
    moves([] { return sqli_db_open("stores", 0); });
}

TEST_F(ReassocE2e, ExecuteImmediateMovesTheImplicitConnection)
{
    moves([] { return sqli_exec_immed("database stores"); });
}

TEST_F(ReassocE2e, ExplicitConnectionsStayPut)
{
    start_two();
    ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    EXPECT_EQ(run("database stores"), -1808);
    EXPECT_STREQ(fnsqlca()->sqlerrm, "@srvB");
    EXPECT_EQ(current_server(), "velmsrv");
    EXPECT_EQ(owner(), "owner_first");
    EXPECT_EQ(run("create table here (a integer)"), 0) << sqlcode();
    EXPECT_EQ(log_of("srvB").find("SQ_SERVEROWNER"), std::string::npos);
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
}

} // namespace
