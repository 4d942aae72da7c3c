// ZCO_CONN against the stand-in server: only a CONNECT TO a target (kind 0) takes the
// target field; blank user and password pass no user record (the login then has nothing to
// offer and the server refuses it); the connection name is taken without its blanks; and
// SET CONNECTION and DISCONNECT by that name.
#include "standin_fixture.h"

#include <string>

#include "sqliapi.h"
#include "zcobol.h"

namespace {

using namespace standin_test;

class ZcoConnect : public fixture {
protected:
    void TearDown() override
    {
        if (attached) {
            int32_t all = 2, len = 0;
            ZCO_DCON(&all, "", &len);
        }
        fixture::TearDown();
    }
    // ZCO_CONN with PIC X fields of the given texts, each padded to 40 bytes.
    static int32_t conn(int32_t kind, const std::string &target, const std::string &name, const std::string &u,
                        const std::string &pw)
    {
        auto field = [](const std::string &t) { return t + std::string(40 - t.size(), ' '); };
        const std::string f_target = field(target), f_name = field(name), f_user = field(u), f_pass = field(pw);
        const int32_t len = 40, concurrent = 0;
        return ZCO_CONN(&kind, f_target.c_str(), f_name.c_str(), f_user.c_str(), f_pass.c_str(), &concurrent, &len,
                        &len, &len, &len);
    }
    static std::string current()
    {
        const char *n = vlm_getcur_conn_name();
        return n != nullptr ? n : "";
    }
};

TEST_F(ZcoConnect, Kinds)
{
    start();
    const std::string target = "zco@" + std::string(std::getenv("VELMORTASERVER"));
    struct conn_case {
        const char *what;
        int32_t kind;
        std::string target;
        std::string name;
        std::string user;
        std::string password;
        int32_t code;
        std::string current_after;
    };
    const conn_case cases[] = {
        {"kind 0 takes the target", 0, target, "c1", user, password, 0, "c1"},
        // The login without a record has no password to give: the server refuses it.
        {"blank user and password pass no user record", 0, target, "c2", "", "", -952, "c1"},
        {"kind 0 with a target of no server", 0, "zco@no_such_server", "c3", user, password, -25555, "c1"},
        {"another kind leaves the target alone", 1, "zco@no_such_server", "", user, password, 0, ""},
    };
    for (const conn_case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t rc = conn(c.kind, c.target, c.name, c.user, c.password);
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(sqlcode(), rc);
        if (!c.current_after.empty()) {
            EXPECT_EQ(current(), c.current_after);
        }
    }
    // SET CONNECTION and DISCONNECT by the name, blanks cut.
    const int32_t by_name = 0, len = 8;
    EXPECT_EQ(ZCO_SCON(&by_name, "c1      ", &len), 0) << sqlcode();
    EXPECT_EQ(current(), "c1");
    EXPECT_EQ(ZCO_DCON(&by_name, "c1      ", &len), 0) << sqlcode();
    EXPECT_NE(ZCO_SCON(&by_name, "c1      ", &len), 0);
}

// BEGIN, COMMIT and ROLLBACK WORK through the COBOL entry points, with a singleton SELECT
// into a COBOL binary item to count the rows.
TEST_F(ZcoConnect, Transactions)
{
    start();
    const std::string target = "zcot@" + std::string(std::getenv("VELMORTASERVER"));
    ASSERT_EQ(conn(0, target, "t1", user, password), 0) << sqlcode();
    auto stm = [](const std::string &text) {
        const auto len = static_cast<int32_t>(text.size());
        const int32_t none = 0;
        return ZCO_STM(text.c_str(), &none, &len);
    };
    auto rows = [] {
        int32_t n = -1, one = 1, binary = 242, four = 4, none = 0, check = 0;
        ZCO_OC(&one);
        ZCO_BOC(&binary, &n, &four);
        const std::string text = "select count(*) from t";
        const auto len = static_cast<int32_t>(text.size());
        EXPECT_EQ(ZCO_SLC(text.c_str(), &none, &one, &check, &len), 0) << sqlcode();
        return n;
    };
    ASSERT_EQ(stm("create table t (a integer)"), 0) << sqlcode();
    EXPECT_EQ(ZCO_BWK(), 0) << sqlcode();
    EXPECT_EQ(stm("insert into t values (1)"), 0) << sqlcode();
    EXPECT_EQ(ZCO_RLB(), 0) << sqlcode();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(ZCO_BWK(), 0) << sqlcode();
    EXPECT_EQ(stm("insert into t values (2)"), 0) << sqlcode();
    EXPECT_EQ(ZCO_CMT(), 0) << sqlcode();
    EXPECT_EQ(rows(), 1);
}

} // namespace
