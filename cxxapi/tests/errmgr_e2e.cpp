// The error model on a routine-interface connection to the stand-in server, as a connection
// of this library sets it up: the connection's user data is an error manager and the bridge
// is registered for every event type.  A failing statement fills the error text and its
// SQLSTATE; the warnings of opening a database fill only the warning text.
#include "dkw_standin_fixture.h"

#include "cxx_fixture.h"

#include <string>
#include <vector>

namespace {

constexpr char user[] = "dora";
constexpr char password[] = "pw-of-dora";

class CxxStandin : public dkw_e2e::standin_fixture {
protected:
    void SetUp() override
    {
        start(user, password);
        tq_connection_info info{const_cast<char *>(server.c_str()), 0, nullptr, 0, 0};
        conn = tq_server_connect(&info);
        ASSERT_NE(conn, nullptr);
        tq_database_info d{const_cast<char *>(""), const_cast<char *>(user), const_cast<char *>(password)};
        ASSERT_EQ(tq_login(conn, &d), 0);
        ASSERT_NE(tq_register_callback(conn, TQ_EVENT_ALL, &ITErrorManagerImpl::ErrorManagerLIBTQCallBack, nullptr,
                                       nullptr),
                  nullptr);
    }
    void TearDown() override
    {
        if (conn != nullptr)
            tq_close(conn);
        standin_fixture::TearDown();
    }
    // Makes the manager the connection's user data, as a connection stores its implementation.
    void collect_into(cxx_test::test_manager &m)
    {
        ASSERT_EQ(tq_set_connection_user_data(conn, static_cast<ITErrorManagerImpl *>(m.impl())), 0);
    }
    // Runs a runtime call on the connection and raises its diagnostics as the library does.
    template <typename Call> int32_t on_connection(Call call)
    {
        EXPECT_EQ(vlm_make_current_conn(conn), 0);
        const int32_t rc = call();
        vlm_check_error(conn);
        vlm_make_connection_dormant(conn);
        return rc;
    }

    tq_connection *conn = nullptr;
};

TEST_F(CxxStandin, AFailingStatementFillsTheErrorTextAndItsSqlState)
{
    // The statement needs a database; its warnings go to a manager of their own.
    cxx_test::test_manager opening;
    collect_into(opening);
    on_connection([&] { return fn<int32_t (*)(const char *, int32_t)>("sqli_db_open")("e2ecxx", 0); });
    cxx_test::test_manager failing;
    collect_into(failing);
    // What the object holds as each event reaches its callbacks.
    struct seen_state {
        int error;
        std::string sqlstate, text;
    };
    std::vector<seen_state> seen;
    failing.AddCallback(
        [](const ITErrorManager &o, void *data, long) {
            static_cast<std::vector<seen_state> *>(data)->push_back(
                {o.Error(), o.SqlState().Data(), o.ErrorText().Data()});
            return ITCallbackNotHandled;
        },
        &seen);
    const int32_t rc = on_connection(
        [&] { return fn<int32_t (*)(const char *)>("sqli_exec_immed")("selekt 1 frm nowhere"); });
    ASSERT_LT(rc, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].error, 1);
    EXPECT_EQ(seen[0].sqlstate, "42000");
    EXPECT_NE(seen[0].text.find(":" + std::to_string(rc) + ":"), std::string::npos) << seen[0].text;
    // The runtime follows the server's record with one of class IX000; the SQLSTATE read
    // at the first stays until the state is cleared.
    EXPECT_EQ(failing.Error(), 1);
    EXPECT_STREQ(failing.SqlState().Data(), "42000");
    EXPECT_EQ(failing.impl()->Level(), TQ_LEVEL_EXCEPTION);
}

TEST_F(CxxStandin, AWarningFillsOnlyTheWarningText)
{
    cxx_test::test_manager m;
    collect_into(m);
    ASSERT_EQ(on_connection([&] { return fn<int32_t (*)(const char *, int32_t)>("sqli_db_open")("e2ecxx", 0); }), 0);
    EXPECT_EQ(m.Warn(), 1);
    EXPECT_EQ(m.Error(), 0);
    EXPECT_EQ(m.IsamError(), 0);
    EXPECT_STREQ(m.ErrorText().Data(), "");
    EXPECT_EQ(m.WarningText().Data()[0], 'W') << m.WarningText().Data();
    EXPECT_EQ(m.impl()->Level(), TQ_LEVEL_WARNING);
}

} // namespace
