// The driver's client against the stand-in server: an association opened as a connect of the
// driver opens it (announcing protocol 305) is answered at level 305, a connect announcing
// the runtime's 311 at 311; over the first, the client sets the connection's features from
// the level and exchanges SQ_INFO and SQ_EXIT with the server.
#include "proto/proto.h"

#include "net/asf.h"
#include "net/asfc.h"
#include "net/asfc_records.h"
#include "scratch_dir.h"
#include "sqlrt/tests/standin_start.h"
#include "vlmenv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the control block that goes with a request. The association may be null, as it is for
// init, shutdown and open, which run before or without one. The error code and text are read from
// this block after the call, so each call here gets a block of its own.
asf_callctl call_block(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

// Gives each test its own server process in a scratch directory and a client library that is
// initialised before the test and shut down after it.
class ProtoStandin : public testing::Test {
protected:
    void SetUp() override
    {
        // The user and password given to the server here must match those that open() puts in the
        // connection info. If an ASSERT in SetUp fails, gtest skips the test body but still runs
        // TearDown.
        pid = standin_test::start_standin(
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, dir.str(), "alice", "secret-1"));
        ASSERT_GT(pid, 0) << "the stand-in did not start";
        asf_callctl init = call_block(nullptr);
        asf_request ir;
        asf_request_init(ASF_INIT, &ir);
        ir.u.init.flags = 0x11;
        ASSERT_EQ(ASF_Call(&init, &ir), 0) << init.asfcode;
    }
    void TearDown() override
    {
        asf_callctl c = call_block(nullptr);
        asf_request r;
        asf_request_init(ASF_SHUTDOWN, &r);
        // The client shuts down while the server is still running; the server is stopped after
        // that. Both happen before the members, and so the scratch directory, are destroyed.
        ASF_Call(&c, &r);
        standin_test::stop_standin(pid);
    }

    // Opens an association to the default server announcing the protocol number; the level
    // the server answers with goes to *level.
    asf_assoc *open(int32_t protocol, int32_t *level)
    {
        asf_conninfo *ci = asf_conninfo_new();
        asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
        evlist env{};
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        // The announced protocol number travels in the capability field, and the server's answer
        // is read from the same field of the peer's info: announcing 305 should bring back 305.
        ci->capability = protocol;
        ci->cred.kind = 1;
        ci->cred.user = asfc_strdup("alice");
        ci->cred.password = asfc_strdup("secret-1");
        ci->proto.version = -1;
        ci->proto.revision = -1;
        auto *opts = static_cast<asf_connopts *>(item->ptr);
        opts->kind = 11;
        opts->flags = 0x3;
        asf_request r;
        asf_request_init(ASF_ASSOCOPEN, &r);
        r.u.open.address = {7, nullptr};
        r.u.open.attempts = 1;
        // Points at the fixture's array, not at a local, so it stays valid after open() returns.
        r.u.open.status = status;
        r.u.open.conninfo = ci;
        r.u.open.env = &env;
        r.u.open.connitem = item;
        asf_callctl c = call_block(nullptr);
        const int32_t rc = ASF_Call(&c, &r);
        *level = rc == 0 && r.u.open.peer_conninfo != nullptr ? r.u.open.peer_conninfo->capability : -1;
        // Both structures are made and released here whether the open succeeded or not. Only the
        // association outlives the call, and the caller has to end it.
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        // Reports the failure with the call's own error text. The null returned next then stops
        // the caller at its ASSERT_NE.
        EXPECT_EQ(rc, 0) << c.asfcode << " " << c.errstr;
        return rc == 0 ? r.u.open.assoc : nullptr;
    }

    kit_test::scratch_dir dir{"odbcproto"};
    int pid = -1;
    uint8_t status[2] = {};
};

TEST_F(ProtoStandin, LevelsFollowTheAnnouncedProtocol)
{
    int32_t level = 0;
    asf_assoc *runtime = open(311, &level);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(level, 311) << "the runtime's connect is unchanged";
    asf_callctl c = call_block(runtime);
    asf_request r;
    // No driver connection owns this association, so the test ends it itself with an abort.
    asf_request_init(ASF_ASSOCABORT, &r);
    ASF_Call(&c, &r);
}

TEST_F(ProtoStandin, DriverSessionExchangesInfoAndExit)
{
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc_handle = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    // ODBC wants the version set on the environment before a connection can be allocated from it.
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_handle), SQL_SUCCESS);
    auto *dbc = static_cast<cli_dbc *>(dbc_handle);

    int32_t level = 0;
    // The association is put straight into the connection instead of going through a driver
    // connect. The connection info, message buffer, level and server version are therefore set by
    // hand below.
    dbc->assoc = open(305, &level);
    ASSERT_NE(dbc->assoc, nullptr);
    EXPECT_EQ(level, 305);
    int32_t warn = 0;
    ASSERT_EQ(cli_conninfo_set(dbc, "@velmsrv", nullptr, "alice", "secret-1", 1, &warn), SQL_SUCCESS);
    ASSERT_EQ(cli_msgbuf_new(&dbc->h, dbc, &dbc->msgbuf, &warn), SQL_SUCCESS);
    dbc->protocol_level = level;
    dbc->server_version = 900;
    // Must come after the connection info and the level are in place: it works from the level and
    // leaves its result in `conninfo->capabilities`.
    cli_set_protocol_features(dbc);
    EXPECT_EQ(dbc->conninfo->capabilities, 0x06BDu);
    EXPECT_EQ(dbc->ident_limit, 128);

    // The version text follows the level too.
    sqli_putshort(SQ_VERSION, dbc->msgbuf);
    EXPECT_EQ(cli_read_reply(&dbc->h, dbc, nullptr, dbc->msgbuf, 0, &warn), SQL_SUCCESS);
    // Level 305 appears as four digits after the major version: "9." and "0305".
    EXPECT_STREQ(dbc->server_version_text, "9.0305");

    dbc->settings.optofc = 1;
    EXPECT_EQ(cli_send_env(dbc, &warn), SQL_SUCCESS);
    EXPECT_EQ(cli_diag_newest(&dbc->h), nullptr);
    EXPECT_EQ(dbc->busy, 0);
    // Closing the session also releases the message buffer and the association, so both pointers
    // must be null afterwards and the test must not end the association itself.
    EXPECT_EQ(cli_session_close(dbc, 0, 0, &warn), SQL_SUCCESS);
    EXPECT_EQ(dbc->msgbuf, nullptr);
    EXPECT_EQ(dbc->assoc, nullptr);

    // The connection goes before its environment, which ODBC won't free while a connection is
    // still allocated on it.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_handle), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

} // namespace
