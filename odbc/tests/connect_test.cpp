// Connecting, disconnecting and the connection's transactions against the stand-in server,
// through the driver's own entry points (the build under test: wide or narrow).  Stand-ins
// of a logged database, an ANSI database (implicit transactions), a database without a
// log, and one whose version text has no digits; what the server received is read from its
// log, which names every message of a session, or from the process's binary wire trace as
// the trace printer shows it.
#include "connect_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace conn_test;

TEST(ConnectSettings, AttemptsAndTimeLimit)
{
    // A null text means the variable is unset for that row, which differs from setting it to an
    // empty string.
    struct row {
        const char *retry;
        int32_t attempts;
        const char *time;
        int32_t limit;
    };
    // A number is read from the front of the text, so "4junk" gives 4, and what is no positive
    // number falls back to one attempt and a limit of -1. The limit is the setting times 1000:
    // 2147483 gives 2147483000, which still fits, while 2147484 would pass INT32_MAX and is held
    // there.
    const row rows[] = {
        {nullptr, 1, nullptr, -1}, {"0", 1, "0", -1},       {"-1", 1, "-3", -1},
        {"3", 3, "5", 5000},       {"x", 1, "x", -1},       {"4junk", 4, "2147483", 2147483000},
        {"99999999999", INT32_MAX, "2147484", INT32_MAX}, {"2", 2, "99999999999999999999", INT32_MAX},
    };
    kit_test::env_guard vars;
    for (const row &r : rows) {
        r.retry != nullptr ? vars.set("VELMORTACONRETRY", r.retry) : vars.unset("VELMORTACONRETRY");
        r.time != nullptr ? vars.set("VELMORTACONTIME", r.time) : vars.unset("VELMORTACONTIME");
        EXPECT_EQ(cli_conn_attempts(), r.attempts) << (r.retry != nullptr ? r.retry : "unset");
        EXPECT_EQ(cli_conn_timelimit(), r.limit) << (r.time != nullptr ? r.time : "unset");
    }
}

TEST(ConnectSettings, ServerVersionTexts)
{
    struct row {
        const char *text;
        int16_t version;
        int16_t owner;
    };
    // The version is the major number times 100 plus the minor one: 9.30 gives 930, and 10 without
    // a minor gives 1000. The owner width changes between 919 and 920, from 8 to 32. A text
    // without digits, or none, counts as 500, and a number too large for the type is held at
    // INT16_MAX.
    const row rows[] = {
        {"Velmorta Dynamic Server Version 9.30.UC1", 930, 32},
        {"7.31", 731, 8},
        {"Velmsrv", 500, 8},
        {nullptr, 500, 8},
        {"9.20", 920, 32},
        {"9.19.TC2", 919, 8},
        {"release 2 Version 10", 1000, 32},
        {"99999999.99999", INT16_MAX, 32},
    };
    for (const row &r : rows) {
        // No row expects 0, so a parse that left either output unwritten would fail.
        int16_t version = 0;
        int16_t owner = 0;
        cli_server_version_parse(r.text, &version, &owner);
        EXPECT_EQ(version, r.version) << (r.text != nullptr ? r.text : "none");
        EXPECT_EQ(owner, r.owner) << (r.text != nullptr ? r.text : "none");
    }
}

// The edge cases of the connect calls, each with what it gives, whether the server (the
// logged database's unless named) was reached and what the connection then holds.
TEST_F(Connect, EdgeCases)
{
    auto &servers = Servers::get();
    const std::string user33(33, 'u');
    using check_fn = std::function<void(conn &)>;
    // Makes a check of the version and owner width a connect stored. The two values are captured
    // by copy because the check runs in the loop below, long after this call has returned.
    auto version = [](int16_t v, int16_t owner) {
        return check_fn([v, owner](conn &c) {
            EXPECT_EQ(c.dbc()->server_version, v);
            EXPECT_EQ(c.dbc()->owner_width, owner);
        });
    };
    // A row is one connect on a connection of its own and the state it must leave. The members
    // with defaults come last, so a plain row can stop after text_has.
    struct row {
        const char *name;
        std::function<SQLRETURN(conn &)> call;
        SQLRETURN rc;
        // Number of the connection's first diagnostic record, and 0 when the call left no record.
        int32_t native;
        int32_t secondary;
        const char *state;
        // Whether the server's log shows an accepted session. A refused login still counts as
        // reached, while a string rejected by the driver must leave the log without one.
        bool reaches_server;
        const char *text_has;
        // Has to be a kind that Servers::start has options for, because it looks the name up with
        // at(), which throws for an unknown one.
        const char *server = "logged";
        check_fn check = {};
        // The client's messages of the connect, from the wire trace (null: not looked at).
        const char *wire = nullptr;
    };
    // A process lock that cannot be had, for the call.
    auto without_proc_lock = [](const std::function<SQLRETURN()> &call) {
        // The pointer is shared by the whole process, so it is put back straight after the call;
        // otherwise the connects of the later rows would fail in the same way.
        plat_mutex *lock = cli_proc_lock;
        cli_proc_lock = nullptr;
        const SQLRETURN rc = call();
        cli_proc_lock = lock;
        return rc;
    };
    // The calls capture the locals above by reference and run only in the loop below, inside the
    // same scope. Rows that need one wrong setting append it to the full string: the later of two
    // equal keys wins, so "PWD=wrong-one;" replaces the good password and "DATABASE=../up;" the
    // good database.
    const std::vector<row> rows = {
        {"a 33-character user", [&](conn &c) { return c.connect("logged", user33, password); }, SQL_ERROR, -11033, 0,
         "28000", false, ""},
        {"a user without password", [&](conn &c) { return c.connect("logged", user, ""); }, SQL_ERROR, -11302, 0,
         "HY000", false, ""},
        {"a password without user", [&](conn &c) { return c.connect("logged", "", password); }, SQL_ERROR, -11302, 0,
         "HY000", false, ""},
        {"a data source name of 129 characters",
         [&](conn &c) { return c.connect(std::string(129, 'd'), user, password); }, SQL_ERROR, -11071, 0, "HY090",
         false, ""},
        {"a data source that does not exist", [&](conn &c) { return c.connect("nowhere", user, password); }, SQL_ERROR,
         -11041, 0, "IM002", false, ""},
        {"completion 0 with an incomplete string, a window given",
         [&](conn &c) {
             // The window alone must not bring up a dialog: with SQL_DRIVER_NOPROMPT the missing
             // settings are an error, -11060 with -11302 as its secondary number.
             return c.driver_connect("SERVER=velmsrv;UID=a;PWD=b", reinterpret_cast<SQLHWND>(1), SQL_DRIVER_NOPROMPT);
         },
         SQL_ERROR, -11060, -11302, "HY000", false, ""},
        {"a string of 1025 characters",
         [&](conn &c) {
             // The padded text is longer than 1025 characters, so the explicit length decides how
             // much the driver is given. The padding is blanks, which leaves the length as the
             // reason for the refusal.
             return c.driver_connect(conn_string("logged") + std::string(1025, ' '), nullptr, SQL_DRIVER_NOPROMPT,
                                     1025);
         },
         SQL_ERROR, -11060, -11303, "HY000", false, ""},
        {"a completion of 4", [&](conn &c) { return c.driver_connect(conn_string("logged"), nullptr, 4); }, SQL_ERROR,
         -11090, 0, "HY110", false, ""},
        {"a bad string length", [&](conn &c) { return c.driver_connect(conn_string("logged"), nullptr, 0, -5); },
         SQL_ERROR, -11071, 0, "HY090", false, ""},
        // With no display and no script the connection sheet is cancelled at once.
        {"the dialog asked for, no face to show it",
         [&](conn &c) {
             // Both variables stay unset for the rows after this one. Those connect with
             // SQL_DRIVER_NOPROMPT, the default of driver_connect, and ask for no dialog.
             vars.unset("DISPLAY");
             vars.unset("VELMKIT_UI_SCRIPT");
             return c.driver_connect(conn_string("logged"), reinterpret_cast<SQLHWND>(1), SQL_DRIVER_PROMPT);
         },
         SQL_NO_DATA, 0, 0, "", false, ""},
        {"a file data source that is not there",
         [&](conn &c) { return c.driver_connect("FILEDSN=/nonexistent-velm/x.dsn;" + conn_string("logged")); },
         SQL_ERROR, -11060, -11302, "HY000", false, ""},
        {"a file to save in without its extension",
         [&](conn &c) { return c.driver_connect(conn_string("logged", "DRIVER=velm;SAVEFILE=/nonexistent-velm/x;")); },
         SQL_ERROR, -11099, -11302, "HY000", false, ""},
        {"the process lock cannot be had",
         [&](conn &c) { return without_proc_lock([&] { return c.driver_connect(conn_string("logged")); }); },
         SQL_ERROR, -11060, 0, "HY000", false, ""},
        {"a wrong password", [&](conn &c) { return c.driver_connect(conn_string("logged", "PWD=wrong-one;")); },
         SQL_ERROR, -951, 0, "28000", true, user},
        {"a user without a password to the server",
         [&](conn &c) {
             // Written out by hand because conn_string puts in a PWD. The user name in the literal
             // must stay equal to the fixture's user, which the row expects to find in the
             // message.
             return c.driver_connect("SERVER=velmsrv;HOST=127.0.0.1;SERVICE=" + servers.of("logged").port +
                                     ";PROTOCOL=vxsoctcp;DATABASE=conndb;UID=odbcuser");
         },
         SQL_ERROR, -952, 0, "28000", false, user},
        {"a database the server refuses",
         [&](conn &c) { return c.driver_connect(conn_string("logged", "DATABASE=../up;")); }, SQL_ERROR, -329, 0,
         "3D000", true, "../up"},
        {"VELMORTACONRETRY 0 still makes one attempt",
         [&](conn &c) {
             // Set inside the call, so it holds for this row's connect; the end of the loop unsets
             // it again.
             vars.set("VELMORTACONRETRY", "0");
             return c.driver_connect(conn_string("logged"));
         },
         SQL_SUCCESS, 0, 0, "", true, ""},
        {"VELMORTACONRETRY -1 still makes one attempt",
         [&](conn &c) {
             vars.set("VELMORTACONRETRY", "-1");
             return c.driver_connect(conn_string("logged"));
         },
         SQL_SUCCESS, 0, 0, "", true, ""},
        {"VELMORTACONTIME 5",
         [&](conn &c) {
             vars.set("VELMORTACONTIME", "5");
             return c.driver_connect(conn_string("logged"));
         },
         SQL_SUCCESS, 0, 0, "", true, ""},
        {"VELMORTACONTIME 0",
         [&](conn &c) {
             // Zero stands for the same -1 as an unset variable, as the settings test above shows,
             // and not for a limit that has already run out.
             vars.set("VELMORTACONTIME", "0");
             return c.driver_connect(conn_string("logged"));
         },
         SQL_SUCCESS, 0, 0, "", true, ""},
        {"a server of Version 9.30",
         [&](conn &c) { return c.driver_connect(conn_string("v930", "OPTIMIZEAUTOCOMMIT=0;")); }, SQL_SUCCESS, 0, 0,
         "", true, "", "v930", version(930, 32), "SQ_INFO"},
        {"a server of 7.31", [&](conn &c) { return c.driver_connect(conn_string("v731", "OPTIMIZEAUTOCOMMIT=0;")); },
         SQL_SUCCESS, 0, 0, "", true, "", "v731", version(731, 8), "SQ_VERSION SQ_INFO"},
        {"a version text without digits: no environment sent",
         [&](conn &c) { return c.driver_connect(conn_string("nodigits", "OPTIMIZEAUTOCOMMIT=0;")); }, SQL_SUCCESS, 0,
         0, "", true, "", "nodigits", version(500, 8), ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const size_t before = servers.log_size(r.server);
        const size_t wire_at = servers.wire_size();
        conn c;
        // The call runs first, as the argument; first() then reads the record it left on the
        // connection together with its return code.
        const diag d = c.first(r.call(c));
        EXPECT_EQ(d.rc, r.rc);
        EXPECT_EQ(d.native, r.native) << d.text;
        EXPECT_EQ(d.secondary, r.secondary);
        EXPECT_EQ(d.state, r.state);
        if (r.text_has[0] != '\0') {
            EXPECT_NE(d.text.find(r.text_has), std::string::npos) << d.text;
        }
        // sessions_since opens an entry for each accepted connection, even one that sent no
        // message, so the count tells whether the server was reached at all.
        EXPECT_EQ(servers.sessions_since(r.server, before).size(), r.reaches_server ? 1u : 0u);
        EXPECT_EQ(c.dbc()->h.state >= CLI_DBC_CONNECTED, r.rc == SQL_SUCCESS);
        // The message buffer belongs to a live session: a connect that succeeds holds one and a
        // failed connect leaves none behind.
        EXPECT_EQ(c.dbc()->msgbuf != nullptr, r.rc == SQL_SUCCESS);
        if (r.rc != SQL_SUCCESS) {
            EXPECT_EQ(c.dbc()->xlat.module, nullptr) << "the translation library goes with a failed connect";
        }
        // The connection is still open here, since its destructor disconnects at the end of the
        // round. The wire comparison below therefore sees the connect's messages without SQ_EXIT.
        if (r.check)
            r.check(c);
        // An empty text is a real expectation, that the client sent nothing the trace helper
        // lists, as for the server without version digits. Only a null skips the comparison.
        if (r.wire != nullptr) {
            EXPECT_EQ(servers.wire_sent_since(wire_at), r.wire);
        }
        // Without this a retry count or time limit set by one row would also govern the connects
        // of the rows after it.
        vars.unset("VELMORTACONRETRY");
        vars.unset("VELMORTACONTIME");
    }
}

// Goes through SQLConnect and the [logged] section that the fixture writes to odbc.ini. That
// section turns optimised autocommit off, which is why the server sees only SQ_INFO and SQ_EXIT.
TEST_F(Connect, DataSourceConnectsAndDisconnects)
{
    auto &servers = Servers::get();
    // The log is shared by all tests of the process, so its present size marks where this test's
    // session begins.
    const size_t before = servers.log_size("logged");
    conn c;
    ASSERT_EQ(c.connect("logged", user, password), SQL_SUCCESS) << c.first(SQL_ERROR).text;
    EXPECT_EQ(c.dbc()->h.state, CLI_DBC_CONNECTED);
    EXPECT_EQ(c.dbc()->db_has_transactions, 1);
    EXPECT_EQ(c.dbc()->db_implicit_transactions, 0);
    EXPECT_EQ(c.dbc()->owner_width, 32);
    // A second connect on a connected handle.
    const diag again = c.first(c.connect("logged", user, password));
    // The refusal must not harm the session that is already there: the state is still connected
    // and the disconnect below succeeds.
    EXPECT_EQ(again.native, -11016);
    EXPECT_EQ(again.state, "08002");
    EXPECT_EQ(c.dbc()->h.state, CLI_DBC_CONNECTED);
    EXPECT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
    EXPECT_EQ(c.dbc()->h.state, CLI_DBC_ALLOCATED);
    EXPECT_EQ(c.dbc()->settings.present, 0u) << "the settings go with the session";
    // A second disconnect finds no session and reports -11067 instead of passing silently.
    EXPECT_EQ(c.first(SQLDisconnect(c.handle)).native, -11067);
    // Read after the disconnect, so that SQ_EXIT is part of the session. The size is asserted
    // because the next check indexes the first entry.
    const auto sessions = servers.sessions_since("logged", before);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0], "SQ_INFO SQ_EXIT") << "optimised autocommit off: no probe";
    // The password never reaches the server's log.
    EXPECT_EQ(read_file(servers.of("logged").dir + "/log").find(password), std::string::npos);
}

// Connection names and default cursor names draw on one counter. If the first connection is Conn7,
// the direct call takes 8 and the second connection becomes Conn9. A connect made elsewhere in the
// process between these steps would shift the numbers.
TEST_F(Connect, NumbersAreSharedWithCursorNames)
{
    conn a;
    conn b;
    ASSERT_EQ(a.driver_connect(conn_string("logged")), SQL_SUCCESS);
    const std::string first = a.dbc()->conninfo->conn_name;
    // Asserted, because the number is read from the fifth character on, which makes sense only
    // behind the prefix "Conn".
    ASSERT_EQ(first.rfind("Conn", 0), 0u);
    const int n = std::atoi(first.c_str() + 4);
    // A default cursor name takes the next number of the same counter.
    int32_t warn = 0;
    EXPECT_EQ(cli_conn_number(a.dbc(), &cli_name_counter, &warn), n + 1);
    ASSERT_EQ(b.driver_connect(conn_string("logged")), SQL_SUCCESS);
    EXPECT_EQ(std::string(b.dbc()->conninfo->conn_name), "Conn" + std::to_string(n + 2));
}

// The version falls back to 500 and the owner width to 8, the values the parse test expects for a
// text without digits.
TEST_F(Connect, NoDigitsInTheVersionSendsNoEnvironment)
{
    auto &servers = Servers::get();
    const size_t before = servers.log_size("nodigits");
    conn c;
    ASSERT_EQ(c.driver_connect(conn_string("nodigits", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS)
        << c.first(SQL_ERROR).native << " " << c.first(SQL_ERROR).text;
    EXPECT_EQ(c.dbc()->server_version, 500);
    EXPECT_EQ(c.dbc()->owner_width, 8);
    int32_t warn = 0;
    // Asking for the information message directly is refused with -11040 and sends nothing: the
    // log of the session ends up with SQ_EXIT alone.
    EXPECT_EQ(cli_info_request(c.dbc(), &warn), SQL_ERROR);
    EXPECT_EQ(c.first(SQL_ERROR).native, -11040);
    ASSERT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
    const auto sessions = servers.sessions_since("nodigits", before);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0], "SQ_EXIT") << read_file(servers.of("nodigits").dir + "/log").substr(before);
}

TEST_F(Connect, BrowseConnectAsksForWhatIsMissing)
{
    conn c;
    SQLCHAR out[512] = {};
    SQLSMALLINT len = 0;
    // Gives the server and the database and leaves out the user, the password and the three
    // settings that say where the server listens.
    const std::string partial = "SERVER=velmsrv;DATABASE=conndb";
    SQLRETURN rc = SQLBrowseConnect(c.handle, reinterpret_cast<SQLCHAR *>(const_cast<char *>(partial.c_str())), SQL_NTS,
                                    out, sizeof out, &len);
    EXPECT_EQ(rc, SQL_NEED_DATA);
    const std::string asked = reinterpret_cast<char *>(out);
    // The length counts the characters of the reply without its terminator.
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(asked.size()));
    // The reply asks under short key names, SERV and PRO, although the connection string of the
    // second call spells them SERVICE and PROTOCOL.
    for (const char *k : {"UID=?;", "PWD=?;", "HOST=?;", "SERV=?;", "PRO=?;"})
        EXPECT_NE(asked.find(k), std::string::npos) << asked;
    // The server was given in the first call, so it must not be asked for again.
    EXPECT_EQ(asked.find("SRVR=?"), std::string::npos) << asked;
    // A browse that still needs data leaves the handle unconnected, ready for the next call.
    EXPECT_EQ(c.dbc()->h.state, CLI_DBC_ALLOCATED);
    // The rest given in a second call connects.
    const std::string rest = conn_string("logged");
    // The same handle goes on. This string is complete in itself and repeats the server and the
    // database of the first call.
    rc = SQLBrowseConnect(c.handle, reinterpret_cast<SQLCHAR *>(const_cast<char *>(rest.c_str())), SQL_NTS, out,
                          sizeof out, &len);
    EXPECT_EQ(rc, SQL_SUCCESS) << c.first(rc).text;
    EXPECT_EQ(c.dbc()->h.state, CLI_DBC_CONNECTED);
}


// The autocommit emulation around one statement, by the database's kind, the optimised
// autocommit setting and the autocommit mode: the messages of the connect (with the probe),
// of the statement's begin and end and of the disconnect, as the wire trace has them.
TEST_F(Connect, AutocommitEmulation)
{
    struct row {
        const char *server;
        int optimize;
        // Put into the connection's field after the connect, so that the connect itself runs under
        // the default mode in all rows.
        SQLUINTEGER autocommit;
        const char *connect;
        const char *statement;
        // The value of tx_open after cli_autocommit_begin. It is 1 for the ANSI database although
        // no SQ_BEGIN was sent, as the database has begun the transaction itself.
        int16_t open_after_begin;
        const char *disconnect;
    };
    // With autocommit on, a logged database needs a begin and a commit around the statement. With
    // the optimised setting the connect sends that pair once as a probe, and the statement
    // afterwards sends nothing. Without a log there is no transaction to begin or end, whatever
    // the settings.
    const row rows[] = {
        {"logged", 0, SQL_AUTOCOMMIT_ON, "SQ_INFO", "SQ_BEGIN SQ_CMMTWORK", 1, "SQ_EXIT"},
        {"logged", 1, SQL_AUTOCOMMIT_ON, "SQ_INFO SQ_BEGIN SQ_CMMTWORK", "", 0, "SQ_EXIT"},
        // Manual commit: the driver begins the transaction and leaves it open; the disconnect
        // under autocommit commits it before SQ_EXIT.
        {"logged", 0, SQL_AUTOCOMMIT_OFF, "SQ_INFO", "SQ_BEGIN", 1, "SQ_CMMTWORK SQ_EXIT"},
        {"logged", 1, SQL_AUTOCOMMIT_OFF, "SQ_INFO SQ_BEGIN SQ_CMMTWORK", "SQ_BEGIN", 1, "SQ_CMMTWORK SQ_EXIT"},
        // The database began the transaction: no SQ_BEGIN, never a probe.
        {"ansi", 0, SQL_AUTOCOMMIT_ON, "SQ_INFO", "SQ_CMMTWORK", 1, "SQ_EXIT"},
        {"ansi", 1, SQL_AUTOCOMMIT_ON, "SQ_INFO", "SQ_CMMTWORK", 1, "SQ_EXIT"},
        {"ansi", 1, SQL_AUTOCOMMIT_OFF, "SQ_INFO", "", 1, "SQ_CMMTWORK SQ_EXIT"},
        {"nolog", 0, SQL_AUTOCOMMIT_ON, "SQ_INFO", "", 0, "SQ_EXIT"},
        {"nolog", 1, SQL_AUTOCOMMIT_ON, "SQ_INFO", "", 0, "SQ_EXIT"},
        {"nolog", 1, SQL_AUTOCOMMIT_OFF, "SQ_INFO", "", 0, "SQ_EXIT"},
    };
    auto &servers = Servers::get();
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.server) + " optimised " + std::to_string(r.optimize) + " autocommit " +
                     std::to_string(r.autocommit));
        const size_t before = servers.log_size(r.server);
        // The mark is set anew before each phase, so the three comparisons below see the connect,
        // the statement and the disconnect apart.
        size_t at = servers.wire_size();
        conn c;
        ASSERT_EQ(c.driver_connect(conn_string(r.server, "OPTIMIZEAUTOCOMMIT=" + std::to_string(r.optimize) + ";")),
                  SQL_SUCCESS)
            << c.first(SQL_ERROR).text;
        EXPECT_EQ(servers.wire_sent_since(at), r.connect);
        c.dbc()->autocommit = r.autocommit;
        at = servers.wire_size();
        {
            // The block takes the statement record off the connection's list before the
            // disconnect. The record is the fixture's own allocation and its destructor must be
            // the one to free it.
            fake_stmt st(c.dbc());
            int32_t warn = 0;
            EXPECT_EQ(cli_autocommit_begin(c.dbc(), st.s, &warn), SQL_SUCCESS);
            EXPECT_EQ(c.dbc()->tx_open, r.open_after_begin);
            EXPECT_EQ(cli_autocommit_end(st.s, &warn), SQL_SUCCESS);
            // Under autocommit the end commits what the begin opened. Under manual commit it
            // leaves the transaction as the begin left it, for the application to end.
            EXPECT_EQ(c.dbc()->tx_open, r.autocommit == SQL_AUTOCOMMIT_ON ? 0 : r.open_after_begin);
        }
        EXPECT_EQ(servers.wire_sent_since(at), r.statement);
        at = servers.wire_size();
        // A disconnect under manual commit with a transaction open is refused with -11032.
        // Switching the mode back lets it commit and go through, which gives the SQ_CMMTWORK of
        // the manual rows.
        c.dbc()->autocommit = SQL_AUTOCOMMIT_ON;
        EXPECT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
        EXPECT_EQ(servers.wire_sent_since(at), r.disconnect);
        // The server received what the trace shows, and one session.
        EXPECT_EQ(servers.sessions_since(r.server, before).size(), 1u);
    }
}

TEST_F(Connect, AutocommitKeepsWhatMustStayOpen)
{
    auto &servers = Servers::get();
    const size_t before = servers.log_size("logged");
    {
        // The connection lives in a block of its own so that its destructor has disconnected
        // before the log is read. The statement records are declared after it and are therefore
        // unlinked first.
        conn c;
        ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=1;")), SQL_SUCCESS);
        int32_t warn = 0;
        // Optimised autocommit and another statement's cursor open: no commit to close it.
        fake_stmt cursor(c.dbc(), 6);
        fake_stmt work(c.dbc());
        // Set by hand, without a message to the server: a commit sent for it by mistake would show
        // up in the log as an extra SQ_CMMTWORK.
        c.dbc()->tx_open = 1;
        EXPECT_EQ(cli_autocommit_end(work.s, &warn), SQL_SUCCESS);
        EXPECT_EQ(c.dbc()->tx_open, 1);
        // BEGIN WORK of the application stays open.
        cursor.s->h.state = 3;
        // The other statement's cursor no longer counts as open, so the kind of this statement is
        // the one thing left that can hold the commit back.
        work.s->kind = CLI_KIND_BEGIN_WORK;
        EXPECT_EQ(cli_autocommit_end(work.s, &warn), SQL_SUCCESS);
        EXPECT_EQ(c.dbc()->tx_open, 1);
        // Cleared before the connection goes away: the disconnect in its destructor runs under
        // autocommit and would otherwise commit, adding a message to the expected session.
        c.dbc()->tx_open = 0;
    }
    const auto sessions = servers.sessions_since("logged", before);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0], "SQ_INFO SQ_BEGIN SQ_CMMTWORK SQ_EXIT") << "the probe, and nothing for either statement";
}

// Three connections one after the other, each in its own block, give three sessions in the log in
// the order they were accepted. The checks at the end rely on that order.
TEST_F(Connect, DisconnectWithADriverBegunTransaction)
{
    auto &servers = Servers::get();
    const size_t before = servers.log_size("logged");
    int32_t warn = 0;
    {
        // Manual commit, no statement run: the disconnect goes through.
        conn c;
        ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
        c.dbc()->autocommit = SQL_AUTOCOMMIT_OFF;
        EXPECT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
    }
    {
        // Manual commit with a transaction the driver began: refused, still connected.
        conn c;
        ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
        c.dbc()->autocommit = SQL_AUTOCOMMIT_OFF;
        // The driver itself begins the transaction here, with no statement behind it.
        ASSERT_EQ(cli_tx_begin(c.dbc(), nullptr, &warn), SQL_SUCCESS);
        const diag d = c.first(SQLDisconnect(c.handle));
        EXPECT_EQ(d.rc, SQL_ERROR);
        EXPECT_EQ(d.native, -11032);
        EXPECT_EQ(d.state, "25000");
        // The refusal comes before anything of the session is taken down, so the rollback below
        // still has a connection to run on.
        EXPECT_GE(c.dbc()->h.state, CLI_DBC_CONNECTED);
        // Once the transaction is rolled back nothing stands in the way, and the second disconnect
        // succeeds: SQ_RBWORK, then SQ_EXIT.
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, c.handle, SQL_ROLLBACK), SQL_SUCCESS);
        EXPECT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
    }
    {
        // Automatic commit: the open transaction is committed before SQ_EXIT.
        conn c;
        // The mode is not touched in this block: a new connection starts with autocommit on.
        ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
        ASSERT_EQ(cli_tx_begin(c.dbc(), nullptr, &warn), SQL_SUCCESS);
        EXPECT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
        EXPECT_EQ(c.dbc()->tx_open, 0);
    }
    const auto sessions = servers.sessions_since("logged", before);
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0], "SQ_INFO SQ_EXIT");
    EXPECT_EQ(sessions[1], "SQ_INFO SQ_BEGIN SQ_RBWORK SQ_EXIT");
    EXPECT_EQ(sessions[2], "SQ_INFO SQ_BEGIN SQ_CMMTWORK SQ_EXIT");
}

TEST_F(Connect, EndTranOnOneConnection)
{
    auto &servers = Servers::get();
    int32_t warn = 0;
    conn c;
    // Not connected; a bad completion type; a bad handle type.
    EXPECT_EQ(c.first(SQLEndTran(SQL_HANDLE_DBC, c.handle, SQL_COMMIT)).native, -11017);
    // The completion type is checked before the connection's state: this handle is not connected
    // either, yet the bad type is what gets reported.
    EXPECT_EQ(c.first(SQLEndTran(SQL_HANDLE_DBC, c.handle, 5)).state, "HY012");
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_STMT, c.handle, SQL_COMMIT), SQL_INVALID_HANDLE);
    // Taken after the refused calls; the one session expected below is that of the connect on the
    // next line.
    const size_t before = servers.log_size("logged");
    ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    // No transaction open: nothing is sent, and the cursors are closed all the same.
    fake_stmt open_cursor(c.dbc(), 6);
    int closes = 0;
    // The hook is a plain function pointer, so its lambda cannot capture. The static pointer lets
    // it reach the local count.
    static int *counter = nullptr;
    counter = &closes;
    cli_stmt_close_by_state = [](cli_stmt *, int32_t, int32_t *) -> SQLRETURN {
        ++*counter;
        return SQL_SUCCESS;
    };
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, c.handle, SQL_COMMIT), SQL_SUCCESS);
    // The close runs once although no transaction was open, and state 6 is what marks the record
    // as having a cursor.
    EXPECT_EQ(closes, 1);
    // With cursors preserved they stay open through a commit.
    ASSERT_EQ(cli_tx_begin(c.dbc(), nullptr, &warn), SQL_SUCCESS);
    // The value 2 preserves cursors: the commit is sent, but the close count stays at 1 and the
    // cursor is not marked as closed by the transaction.
    c.dbc()->settings.cursor_behavior = 2;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, c.handle, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(open_cursor.s->closed_by_tx, 0);
    // A rollback with none open sends nothing.
    EXPECT_EQ(cli_tx_rollback(c.dbc(), &warn), SQL_SUCCESS);
    // The hook must not outlive the test, because the static pointer behind it leads to a local
    // variable.
    cli_stmt_close_by_state = nullptr;
    ASSERT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
    const auto sessions = servers.sessions_since("logged", before);
    ASSERT_EQ(sessions.size(), 1u);
    // One begin and one commit: they come from the single cli_tx_begin. The first commit and the
    // last rollback had nothing open and left no message.
    EXPECT_EQ(sessions[0], "SQ_INFO SQ_BEGIN SQ_CMMTWORK SQ_EXIT");

    // A database without transactions: 11092 on its own.
    conn n;
    ASSERT_EQ(n.driver_connect(conn_string("nolog")), SQL_SUCCESS);
    // Asked for on the connection itself this is an error. Over an environment such a connection
    // is passed over, as a later test shows.
    EXPECT_EQ(n.first(SQLEndTran(SQL_HANDLE_DBC, n.handle, SQL_COMMIT)).native, -11092);
}

// The session's end without SQ_EXIT and without dropping the statements (a server that is
// gone, a session taken over), the statements' drop before it, and the interrupt.
TEST_F(Connect, SessionCloseDropAndCancel)
{
    auto &servers = Servers::get();
    const size_t before = servers.log_size("logged");
    conn c;
    ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    int32_t warn = 0;
    // Nothing is running: the interrupt is taken.
    EXPECT_NE(cli_session_cancel(c.dbc(), &warn), SQL_ERROR) << c.first(SQL_ERROR).text;
    {
        fake_stmt older(c.dbc());
        fake_stmt newer(c.dbc());
        // Static for the same reason as the counter above: the drop hook cannot capture. It notes
        // each statement with the value internal_call had at the moment of the drop.
        static std::vector<std::pair<cli_stmt *, int16_t>> dropped;
        static cli_stmt *refuse = nullptr;
        // A static list keeps its entries from run to run, so it is emptied before use.
        dropped.clear();
        cli_stmt_drop = [](cli_stmt *st, int32_t *) -> SQLRETURN {
            dropped.emplace_back(st, st->internal_call);
            return st == refuse ? SQL_ERROR : SQL_SUCCESS;
        };
        // The first failure stops the drop: the newest statement comes first in the list.
        refuse = newer.s;
        // The hook refuses the newest statement, so the older one is never offered: one entry in
        // the list, and the error is passed on.
        EXPECT_EQ(cli_stmts_drop(c.dbc(), 1, &warn), SQL_ERROR);
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].first, newer.s);
        EXPECT_EQ(dropped[0].second, 1) << "a closing drop marks the statement internal";
        // Without the closing flag the statements are dropped as the application's.
        refuse = nullptr;
        dropped.clear();
        // The closing drop above set the mark and it stays on the record, so it is cleared before
        // the second kind of drop is tried.
        newer.s->internal_call = 0;
        EXPECT_EQ(cli_stmts_drop(c.dbc(), 0, &warn), SQL_SUCCESS);
        ASSERT_EQ(dropped.size(), 2u);
        EXPECT_EQ(dropped[1].first, older.s);
        // A sum of 0 means that neither statement was marked internal.
        EXPECT_EQ(dropped[0].second + dropped[1].second, 0);
        // Kept statements, no goodbye: the state stays, the session's resources go.
        dropped.clear();
        const size_t at = servers.wire_size();
        EXPECT_EQ(cli_session_close(c.dbc(), 1, 1, &warn), SQL_SUCCESS);
        EXPECT_EQ(servers.wire_sent_since(at), "");
        EXPECT_TRUE(dropped.empty());
        // Still counts as connected although the association and the message buffer are gone,
        // which is why SQLDisconnect accepts the handle further down.
        EXPECT_EQ(c.dbc()->h.state, CLI_DBC_CONNECTED);
        EXPECT_EQ(c.dbc()->assoc, nullptr);
        EXPECT_EQ(c.dbc()->msgbuf, nullptr);
        // Removed before the records go out of scope and before the disconnect, so that no later
        // drop lands in this test's hook.
        cli_stmt_drop = nullptr;
    }
    // The interrupt of a session that is gone is the association layer's error.
    EXPECT_EQ(cli_session_cancel(c.dbc(), &warn), SQL_ERROR);
    EXPECT_NE(c.first(SQL_ERROR).native, 0);
    // The disconnect then only lets go of what the connection still holds.
    EXPECT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
    EXPECT_EQ(c.dbc()->out_connstr, nullptr);
    const auto sessions = servers.sessions_since("logged", before);
    ASSERT_EQ(sessions.size(), 1u);
    // The interrupt at the start added no line of its own, and the close and the later disconnect
    // sent no farewell.
    EXPECT_EQ(sessions[0], "SQ_INFO") << "no SQ_EXIT";
}

// SQLEndTran over an environment: the connections in the list's order (the newest first)
// until the one that is allocated but not connected.
TEST_F(Connect, EndTranOverAnEnvironmentStopsAtAnUnconnectedConnection)
{
    auto &servers = Servers::get();
    SQLHANDLE env = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHANDLE idle = nullptr;
    SQLHANDLE first = nullptr;
    SQLHANDLE second = nullptr;
    SQLHANDLE nolog = nullptr;
    // The order of these four calls is what the test rests on. The newest comes first in the list,
    // so the walk meets second, nolog, first and then idle. The idle connection has to be
    // allocated first to be reached last.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &idle), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &first), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &nolog), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &second), SQL_SUCCESS);
    const size_t before = servers.log_size("logged");
    int32_t warn = 0;
    for (SQLHANDLE h : {first, second}) {
        const std::string s = conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;");
        ASSERT_EQ(SQLDriverConnect(h, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())), SQL_NTS,
                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        // Both connections hold an open transaction, so tx_open afterwards tells whether the walk
        // got to them.
        ASSERT_EQ(cli_tx_begin(static_cast<cli_dbc *>(h), nullptr, &warn), SQL_SUCCESS);
    }
    // In an environment a database without transactions is passed over.
    const std::string s = conn_string("nolog");
    ASSERT_EQ(SQLDriverConnect(nolog, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())), SQL_NTS,
                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    // The call as a whole fails because of the idle connection, but the commits made before it was
    // reached stand.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT), SQL_ERROR);
    // The record is left on the connection that stopped the walk, so it is looked for there and
    // not on the environment.
    cli_diagrec *rec = cli_diag_find(static_cast<cli_handle *>(idle), 1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->native, -11017);
    EXPECT_EQ(std::string(rec->sqlstate), "08003");
    EXPECT_EQ(static_cast<cli_dbc *>(first)->tx_open, 0);
    // Zero on both sides of nolog in the list shows that the walk went on past the database
    // without transactions.
    EXPECT_EQ(static_cast<cli_dbc *>(second)->tx_open, 0);
    // The idle connection is missing here as it was never connected; it is only freed below.
    for (SQLHANDLE h : {first, second, nolog})
        EXPECT_EQ(SQLDisconnect(h), SQL_SUCCESS);
    for (SQLHANDLE h : {idle, first, second, nolog})
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, h), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    const auto sessions = servers.sessions_since("logged", before);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0], "SQ_INFO SQ_BEGIN SQ_CMMTWORK SQ_EXIT");
    EXPECT_EQ(sessions[1], "SQ_INFO SQ_BEGIN SQ_CMMTWORK SQ_EXIT");
}

// A connect that fails after the server's settings were published leaves the process as it
// was: the connection's state, the translation library, the environment and the lock.
TEST_F(Connect, FailedConnectLeavesEverythingAsBefore)
{
    // The settings a connect publishes for the transport. Their values are noted before the first
    // attempt and compared after each failure, with an unset variable and an empty one treated
    // alike.
    const char *names[] = {"VELMORTASERVER", "WIN32HOST", "WIN32SERVICE", "WIN32PROTOCOL", "WIN32OPTIONS"};
    std::vector<std::string> was;
    for (const char *n : names) {
        const char *v = vlm_getenv(n);
        was.emplace_back(v != nullptr ? v : "");
    }
    struct row {
        const char *name;
        std::string text;
    };
    // The two failures happen at different depths: the first reaches the server and is turned away
    // at the login, the second finds nobody at its port. The appended keys override the earlier
    // ones of the same string.
    const row rows[] = {
        {"a refused login", conn_string("logged", "HOST=localhost;PWD=not-it;")},
        {"a port nobody listens on", conn_string("logged", "SERVER=velm_ghost;SERVICE=1;HOST=localhost;")},
    };
    // The transport's own waits for a port that refuses are bounded by the connect's limit.
    vars.set("VELMORTACONTIME", "1");
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        conn c;
        EXPECT_EQ(c.driver_connect(r.text), SQL_ERROR);
        EXPECT_NE(c.first(SQL_ERROR).native, 0);
        EXPECT_EQ(c.dbc()->h.state, CLI_DBC_ALLOCATED);
        EXPECT_EQ(c.dbc()->xlat.module, nullptr);
        EXPECT_EQ(c.dbc()->assoc, nullptr);
        EXPECT_EQ(c.dbc()->msgbuf, nullptr);
        // Differs from a disconnect, after which settings.present is 0: a failed connect keeps
        // what the string gave.
        EXPECT_NE(c.dbc()->settings.present & CLI_KW_HOST, 0u) << "the settings stay filled";
        // The texts held for the published settings must be released and their pointers cleared,
        // or a later attempt on this handle would meet old ones.
        for (char *t : c.dbc()->settings.env_texts)
            EXPECT_EQ(t, nullptr);
        for (size_t i = 0; i < was.size(); ++i) {
            const char *v = vlm_getenv(names[i]);
            EXPECT_EQ(std::string(v != nullptr ? v : ""), was[i]) << names[i];
        }
        // The process lock is free for another thread.
        bool taken = false;
        std::thread([&] {
            // Either result means that this thread now owns the lock, so it is released in both
            // cases. The thread is joined at once, which makes the flag ready to read below.
            const int rc = plat_mutex_wait(cli_proc_lock);
            taken = rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
            if (taken)
                plat_mutex_release(cli_proc_lock);
        }).join();
        EXPECT_TRUE(taken);
        // And the same handle connects afterwards.
        EXPECT_EQ(c.driver_connect(conn_string("logged")), SQL_SUCCESS) << c.first(SQL_ERROR).text;
    }
}

TEST_F(Connect, FourThreadsConnectAndDisconnect)
{
    // Built once before the threads start and only read by them, so the text needs no lock.
    const std::string text = conn_string("logged", "HOST=localhost;");
    std::vector<std::thread> threads;
    // One slot for each thread: no two threads write to the same element, and the totals are read
    // after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop variable changes while the threads run. The
        // other names are captured by reference and outlive the joins.
        threads.emplace_back([&, t] {
            // With five rounds in each of the four threads there are twenty connects, each with an
            // environment and a connection of its own; what they share is the process-wide state
            // of the driver.
            for (int i = 0; i < 5; ++i) {
                SQLHANDLE env = nullptr;
                SQLHANDLE dbc = nullptr;
                if (SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env) != SQL_SUCCESS ||
                    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
                    ++failures[t];
                    continue;
                }
                // The disconnect is tried only if the connect succeeded, so a round adds at most
                // one failure. A connect that succeeds with a warning counts as a failure too.
                if (SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())),
                                     SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT) != SQL_SUCCESS ||
                    SQLDisconnect(dbc) != SQL_SUCCESS)
                    ++failures[t];
                SQLFreeHandle(SQL_HANDLE_DBC, dbc);
                SQLFreeHandle(SQL_HANDLE_ENV, env);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    // The checks are made here, on the test's own thread; the workers only count.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
