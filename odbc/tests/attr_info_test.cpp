// Connection attributes, SQLGetFunctions and SQLGetInfo against the stand-ins, through the
// driver's own entry points of the build under test (the narrow forms, which both builds
// have, and the wide forms where the wide build has them).
#include "connect_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using namespace conn_test;

SQLPOINTER int_value(SQLLEN v) { return reinterpret_cast<SQLPOINTER>(v); }

// ODBC declares the value pointer as non-const even when it is only input, so the const is cast
// away. Only the pointer is passed on, so the text has to live until the call that uses it.
SQLPOINTER text_value(const char *t) { return const_cast<char *>(t); }

// The first record's number, secondary number and SQLSTATE after a call.
struct posted {
    // The order of these fields matters: the expected results in the attribute table are
    // brace-initialized by position, as in {SQL_ERROR, -11092, 0, "HYC00"}.
    SQLRETURN rc;
    int32_t native;
    int32_t secondary;
    std::string state;
};

// Meant to wrap the call itself, as in after(c, SQLSetConnectAttr(...)). The argument is evaluated
// first, so the record is fetched right after the call, with nothing in between to replace it.
posted after(conn &c, SQLRETURN rc)
{
    const diag d = c.first(rc);
    return {rc, d.native, d.secondary, d.state};
}

SQLULEN read_int(conn &c, SQLINTEGER attribute)
{
    // Starts at zero because an attribute may fill only 32 of the 64 bits. The user-defined type
    // row counts on it: it expects -2 as 0xFFFFFFFF & -2, with the upper half clear.
    SQLULEN v = 0;
    // EXPECT and not ASSERT, since the ASSERT macros return from the function and need it to be
    // void. After a failure the caller still gets v.
    EXPECT_EQ(SQLGetConnectAttr(c.handle, attribute, &v, 0, nullptr), SQL_SUCCESS) << attribute;
    return v;
}

std::string read_text(conn &c, SQLINTEGER attribute)
{
    char buf[300] = {};
    // Starts at -1 so that a call which never writes the length fails the comparison below, even
    // for an empty text. The length must not count the terminator.
    SQLINTEGER len = -1;
    EXPECT_EQ(SQLGetConnectAttr(c.handle, attribute, buf, sizeof buf, &len), SQL_SUCCESS) << attribute;
    EXPECT_EQ(len, static_cast<SQLINTEGER>(std::strlen(buf)));
    return buf;
}

// Each attribute with the value set, the connection's state (connected or not), the result
// and what is read back after it (and after connecting for those set before).
TEST_F(Connect, ConnectionAttributes)
{
    auto &servers = Servers::get();
    // Declared ahead of the table because a row keeps the pointer from c_str(); the string has to
    // outlive the loop. The row expects this length to be refused with HY090 and the earlier name
    // to stay.
    const std::string long_name(261, 'n');
    struct row {
        const char *name;
        const char *server;          // null: not connected when the attribute is set
        SQLINTEGER attribute;
        SQLPOINTER value;
        SQLINTEGER length;
        posted result;
        // Runs after the result has been compared. Rows with nothing to read back leave it empty,
        // and the loop tests for that before calling.
        std::function<void(conn &)> then = {};
    };
    // The attribute and value are captured by copy, because the inner function runs from the loop
    // long after this one has returned and its parameters are gone.
    auto reads = [](SQLINTEGER attribute, SQLULEN v) {
        return [attribute, v](conn &c) { EXPECT_EQ(read_int(c, attribute), v); };
    };
    auto reads_text = [](SQLINTEGER attribute, std::string v) {
        return [attribute, v](conn &c) { EXPECT_EQ(read_text(c, attribute), v); };
    };
    // Connects after the attribute and reads it then.
    auto connected_reads = [&](SQLINTEGER attribute, SQLULEN before, SQLULEN now) {
        // The parameters are copied for the same reason as in reads. The two expected values show
        // that an attribute set early is kept aside: with autocommit off, the read before
        // connecting still gives on, and only the read after it gives off.
        return [&, attribute, before, now](conn &c) {
            EXPECT_EQ(read_int(c, attribute), before) << "before connecting";
            // A failed ASSERT here leaves only this lambda. The loop goes on with the row's
            // cleanup and then the next row.
            ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
            EXPECT_EQ(read_int(c, attribute), now) << "once connected";
        };
    };
    // Where server is null the set is made on an unconnected handle. Several attributes appear in
    // both states because the answer differs: OPTOFC is taken before connecting and refused with
    // 08002 afterwards, while a translation library is refused with 08003 before it. A value
    // replaced by another one gives SQL_SUCCESS_WITH_INFO and 01S02, not an error.
    const std::vector<row> rows = {
        {"autocommit off before connecting", nullptr, SQL_ATTR_AUTOCOMMIT, int_value(SQL_AUTOCOMMIT_OFF), 0,
         {SQL_SUCCESS, 0, 0, ""}, connected_reads(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF)},
        {"autocommit on before connecting: the present value", nullptr, SQL_ATTR_AUTOCOMMIT,
         int_value(SQL_AUTOCOMMIT_ON), 0, {SQL_SUCCESS, 0, 0, ""},
         [](conn &c) { EXPECT_EQ(c.dbc()->pending, nullptr); }},
        // The stand-in's databases have no isolation levels: the value is taken, nothing is
        // stored.
        {"isolation 8 before connecting", nullptr, SQL_ATTR_TXN_ISOLATION, int_value(SQL_TXN_SERIALIZABLE), 0,
         {SQL_SUCCESS, 0, 0, ""}, connected_reads(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_COMMITTED, SQL_TXN_READ_COMMITTED)},
        {"isolation 4", nullptr, SQL_ATTR_TXN_ISOLATION, int_value(SQL_TXN_REPEATABLE_READ), 0,
         {SQL_ERROR, -11092, 0, "HYC00"}, reads(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_COMMITTED)},
        {"isolation 3", "logged", SQL_ATTR_TXN_ISOLATION, int_value(3), 0, {SQL_ERROR, -11073, 0, "HY092"}},
        {"isolation inside a transaction under manual commit", "logged", SQL_ATTR_TXN_ISOLATION,
         int_value(SQL_TXN_READ_COMMITTED), 0, {SQL_ERROR, -11119, 0, "HY011"}},
        {"fetch buffer size 100", nullptr, SQL_VLM_ATTR_FETCH_BUFFER_SIZE, int_value(100), 0,
         {SQL_SUCCESS_WITH_INFO, -11007, 0, "01S02"},
         [&](conn &c) {
             // A size out of range is moved to the nearer limit: 100 becomes 4096 here and 40000
             // becomes 32767 in the next row.
             EXPECT_EQ(read_int(c, SQL_VLM_ATTR_FETCH_BUFFER_SIZE), 4096u);
             // The present bit marks a setting as given. It stays clear when the size was
             // replaced, and is set in the 8000 row, where the value was taken as it is.
             EXPECT_EQ(c.dbc()->settings.present & CLI_KW_FETCHBUFFERSIZE, 0u);
         }},
        {"fetch buffer size 40000", nullptr, SQL_VLM_ATTR_FETCH_BUFFER_SIZE, int_value(40000), 0,
         {SQL_SUCCESS_WITH_INFO, -11007, 0, "01S02"}, reads(SQL_VLM_ATTR_FETCH_BUFFER_SIZE, 32767)},
        {"fetch buffer size 8000", "logged", SQL_VLM_ATTR_FETCH_BUFFER_SIZE, int_value(8000), 0,
         {SQL_SUCCESS, 0, 0, ""},
         [&](conn &c) {
             EXPECT_EQ(read_int(c, SQL_VLM_ATTR_FETCH_BUFFER_SIZE), 8000u);
             EXPECT_NE(c.dbc()->settings.present & CLI_KW_FETCHBUFFERSIZE, 0u);
         }},
        {"a translation library before connecting", nullptr, SQL_ATTR_TRANSLATE_LIB, text_value("liblangxlat.so"),
         SQL_NTS, {SQL_ERROR, -11017, 0, "08003"}},
        {"a translation library that does not load", "logged", SQL_ATTR_TRANSLATE_LIB,
         text_value("/nowhere/libnone.so"), SQL_NTS, {SQL_ERROR, -11048, 0, "IM009"},
         [&](conn &c) {
             // A failed load must not lose what was there: the earlier name is still reported, and
             // in the wide build its module is held again.
             EXPECT_EQ(read_text(c, SQL_ATTR_TRANSLATE_LIB), "langxlat.dll") << "the name before";
             // The narrow build keeps no library for equal code sets.
             EXPECT_EQ(c.dbc()->xlat.module != nullptr, cli_wide_build) << "the library before, loaded again";
         }},
        {"the translation library loaded again by its path", "logged", SQL_ATTR_TRANSLATE_LIB,
         text_value(kit_test::in_build_tree("lib/liblangxlat.so")), SQL_NTS, {SQL_SUCCESS, 0, 0, ""},
         [&](conn &c) {
             EXPECT_EQ(read_text(c, SQL_ATTR_TRANSLATE_LIB), std::string(kit_test::in_build_tree("lib/liblangxlat.so")));
             EXPECT_EQ(c.dbc()->xlat.module != nullptr, cli_wide_build);
         }},
        {"no translation library name", "logged", SQL_ATTR_TRANSLATE_LIB, nullptr, SQL_NTS,
         {SQL_ERROR, -11118, 0, "HY009"}},
        {"a translation library name of a bad length", "logged", SQL_ATTR_TRANSLATE_LIB, text_value("x"), -7,
         {SQL_ERROR, -11071, 0, "HY090"}},
        {"the current catalog before connecting", nullptr, SQL_ATTR_CURRENT_CATALOG, text_value("otherdb"), SQL_NTS,
         {SQL_SUCCESS, 0, 0, ""},
         [&](conn &c) {
             // The name can be read back while unconnected, before any server has seen it.
             EXPECT_EQ(read_text(c, SQL_ATTR_CURRENT_CATALOG), "otherdb");
             // The connection string's own DATABASE comes after and holds.
             ASSERT_EQ(c.driver_connect(conn_string("logged")), SQL_SUCCESS);
             EXPECT_EQ(read_text(c, SQL_ATTR_CURRENT_CATALOG), "conndb");
             // rfind with position 0 matches only at the start, so this tests that the target
             // begins with the database name and its @ sign.
             EXPECT_EQ(std::string(c.dbc()->conninfo->target).rfind("conndb@", 0), 0u);
         }},
        {"the current catalog once connected moves the session", "logged", SQL_ATTR_CURRENT_CATALOG,
         text_value("movedb"), SQL_NTS, {SQL_SUCCESS, 0, 0, ""},
         [&](conn &c) {
             EXPECT_EQ(read_text(c, SQL_ATTR_CURRENT_CATALOG), "movedb");
             // The attribute's text alone would not prove a move. The target shows that the
             // connection information was changed along with it.
             EXPECT_EQ(std::string(c.dbc()->conninfo->target).rfind("movedb@", 0), 0u);
             EXPECT_EQ(c.dbc()->h.state, CLI_DBC_CONNECTED);
         }},
        {"the current catalog moved to a database the server refuses", "logged", SQL_ATTR_CURRENT_CATALOG,
         text_value("../up"), SQL_NTS, {SQL_ERROR, -329, 0, "3D000"},
         [&](conn &c) {
             // The refused name must not stick, and the handle must end connected, so a caller can
             // go on working in conndb after the error.
             EXPECT_EQ(read_text(c, SQL_ATTR_CURRENT_CATALOG), "conndb") << "the old name";
             EXPECT_EQ(c.dbc()->h.state, CLI_DBC_CONNECTED) << "connected to it again";
         }},
        {"the current catalog with a cursor open", "logged", SQL_ATTR_CURRENT_CATALOG, text_value("movedb"), SQL_NTS,
         {SQL_ERROR, -11031, 0, "24000"}},
        {"a trace file name", nullptr, SQL_ATTR_TRACEFILE, text_value("/tmp/velm.trace"), SQL_NTS,
         {SQL_SUCCESS, 0, 0, ""}, reads_text(SQL_ATTR_TRACEFILE, "/tmp/velm.trace")},
        {"a trace file name longer than its field", nullptr, SQL_ATTR_TRACEFILE, text_value(long_name.c_str()),
         SQL_NTS, {SQL_ERROR, -11071, 0, "HY090"}, reads_text(SQL_ATTR_TRACEFILE, "\\SQL.LOG")},
        {"ODBC cursors once connected", "logged", SQL_ATTR_ODBC_CURSORS, int_value(SQL_CUR_USE_ODBC), 0,
         {SQL_ERROR, -11016, 0, "08002"}},
        {"OPTOFC once connected", "logged", SQL_VLM_ATTR_OPTOFC, int_value(1), 0, {SQL_ERROR, -11016, 0, "08002"}},
        {"OPTOFC before connecting", nullptr, SQL_VLM_ATTR_OPTOFC, int_value(1), 0, {SQL_SUCCESS, 0, 0, ""},
         [&](conn &c) {
             EXPECT_EQ(read_int(c, SQL_VLM_ATTR_OPTOFC), 1u);
             // Unlike the replaced buffer sizes, a value taken unchanged also sets its present
             // bit.
             EXPECT_NE(c.dbc()->settings.present & CLI_KW_OPTOFC, 0u);
         }},
        {"ODBC cursors of 3", nullptr, SQL_ATTR_ODBC_CURSORS, int_value(3), 0, {SQL_ERROR, -11092, 0, "HYC00"}},
        {"a login time limit", nullptr, SQL_ATTR_LOGIN_TIMEOUT, int_value(5), 0, {SQL_ERROR, -11092, 0, "HYC00"}},
        {"a packet size", "logged", SQL_ATTR_PACKET_SIZE, int_value(4096), 0, {SQL_ERROR, -11092, 0, "HYC00"}},
        {"a connection time limit", "logged", SQL_ATTR_CONNECTION_TIMEOUT, int_value(5), 0,
         {SQL_ERROR, -11092, 0, "HYC00"}},
        {"an access mode of 2", nullptr, SQL_ATTR_ACCESS_MODE, int_value(2), 0, {SQL_ERROR, -11095, 0, "HY024"}},
        {"an access mode of 1", nullptr, SQL_ATTR_ACCESS_MODE, int_value(1), 0, {SQL_SUCCESS, 0, 0, ""},
         reads(SQL_ATTR_ACCESS_MODE, 1)},
        {"autocommit of 2", nullptr, SQL_ATTR_AUTOCOMMIT, int_value(2), 0, {SQL_ERROR, -11066, 0, "HY009"}},
        {"autocommit off on a database without transactions", "nolog", SQL_ATTR_AUTOCOMMIT,
         int_value(SQL_AUTOCOMMIT_OFF), 0, {SQL_SUCCESS_WITH_INFO, -11007, -11353, "01S02"},
         reads(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON)},
        {"a user-defined type fetch type of 5", nullptr, SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE, int_value(5), 0,
         {SQL_ERROR, -11066, 0, "HY009"}, reads(SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE, static_cast<SQLULEN>(-2) & 0xFFFFFFFFu)},
        {"ODBC types only once connected without automatic large objects", "logged", SQL_VLM_ATTR_ODBC_TYPES_ONLY,
         int_value(1), 0, {SQL_ERROR, -11060, -11416, "HY000"}},
        {"scrollable cursors", nullptr, SQL_VLM_ATTR_ENABLE_SCROLL_CURSORS, int_value(1), 0, {SQL_SUCCESS, 0, 0, ""},
         [&](conn &c) {
             EXPECT_EQ(read_int(c, SQL_VLM_ATTR_ENABLE_SCROLL_CURSORS), 1u);
             EXPECT_NE(c.dbc()->settings.present & CLI_KW_SCROLLABLE, 0u);
         }},
        {"an unknown identifier", nullptr, 9999, int_value(0), 0, {SQL_ERROR, -11097, 0, "HY092"}},
        {"the application's ANSI flag of the driver manager", nullptr, SQL_ATTR_ANSI_APP, int_value(1), 0,
         {SQL_ERROR, -11097, 0, "HY092"}},
        {"unenlisting a connection never enlisted", "logged", SQL_ATTR_ENLIST_IN_DTC, int_value(0), 0,
         {SQL_ERROR, -11060, 0, "HY000"}},
        {"the automatic descriptor flag", nullptr, SQL_ATTR_AUTO_IPD, int_value(1), 0, {SQL_SUCCESS, 0, 0, ""},
         [](conn &c) {
             // Setting this attribute succeeds but reading it is refused as an unknown identifier,
             // so the read goes through after() and not read_int, which expects success.
             SQLUINTEGER v = 0;
             EXPECT_EQ(after(c, SQLGetConnectAttr(c.handle, SQL_ATTR_AUTO_IPD, &v, 0, nullptr)).native, -11097);
         }},
    };
    // Each row gets its own connection, so a value set, a database moved to or a transaction
    // opened by one row can't change the result of the next.
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        conn c;
        if (r.server != nullptr) {
            ASSERT_EQ(c.driver_connect(conn_string(r.server, "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
        }
        // Two rows need more than a connection, and they are picked out by words in their names.
        // Renaming "cursor open" or "inside a transaction" in the table would silently drop the
        // setup, and the row would then fail on its expected error.
        std::unique_ptr<fake_stmt> cursor;
        if (r.attribute == SQL_ATTR_CURRENT_CATALOG && std::string(r.name).find("cursor open") != std::string::npos)
            cursor = std::make_unique<fake_stmt>(c.dbc(), 6);
        if (r.attribute == SQL_ATTR_TXN_ISOLATION && std::string(r.name).find("inside a transaction") != std::string::npos) {
            // Manual commit is written straight into the connection, and the transaction is then
            // opened through the driver's internal call. No statement has to be run to reach the
            // state that gives HY011.
            c.dbc()->autocommit = SQL_AUTOCOMMIT_OFF;
            int32_t warn = 0;
            ASSERT_EQ(cli_tx_begin(c.dbc(), nullptr, &warn), SQL_SUCCESS);
        }
        // The set and the fetch of its record form one expression. The four parts are then
        // compared with EXPECT, so that a wrong row shows all its differences at once.
        const posted p = after(c, SQLSetConnectAttr(c.handle, r.attribute, r.value, r.length));
        EXPECT_EQ(p.rc, r.result.rc);
        EXPECT_EQ(p.native, r.result.native);
        EXPECT_EQ(p.secondary, r.result.secondary);
        EXPECT_EQ(p.state, r.result.state);
        // Calling an empty std::function throws, hence the test.
        if (r.then)
            r.then(c);
        cursor.reset();
        // Ends a transaction the row left open, such as the one begun for the isolation row,
        // before the connection goes away.
        if (c.dbc()->tx_open != 0)
            SQLEndTran(SQL_HANDLE_DBC, c.handle, SQL_ROLLBACK);
    }
    (void)servers;
}

// Setting autocommit on with a transaction open commits it first.
TEST_F(Connect, AutocommitOnCommitsTheOpenTransaction)
{
    auto &servers = Servers::get();
    conn c;
    ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    // This alone opens no transaction the test could rely on, so the next call begins one
    // explicitly.
    ASSERT_EQ(SQLSetConnectAttr(c.handle, SQL_ATTR_AUTOCOMMIT, int_value(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
    int32_t warn = 0;
    ASSERT_EQ(cli_tx_begin(c.dbc(), nullptr, &warn), SQL_SUCCESS);
    // Marked after the transaction has begun, so the messages of connecting and beginning stay out
    // of the comparison.
    const size_t at = servers.wire_size();
    EXPECT_EQ(SQLSetConnectAttr(c.handle, SQL_ATTR_AUTOCOMMIT, int_value(SQL_AUTOCOMMIT_ON), 0), SQL_SUCCESS);
    // Exactly one message is expected: the commit. A second message, or none, would change the
    // string.
    EXPECT_EQ(servers.wire_sent_since(at), "SQ_CMMTWORK");
    EXPECT_EQ(c.dbc()->tx_open, 0);
    EXPECT_EQ(read_int(c, SQL_ATTR_AUTOCOMMIT), static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON));
}

#if defined(CLI_WIDE)
// The wide forms count the bytes of a text and report bytes.
TEST_F(Connect, WideTextAttributes)
{
    conn c;
    // Seven characters and a terminator, at two bytes each. A length of 10 bytes takes the first
    // five, "/tmp/", and so stops just before the accented letter.
    const SQLWCHAR name[] = {'/', 't', 'm', 'p', '/', 0x00E9, 'x', 0};
    EXPECT_EQ(SQLSetConnectAttrW(c.handle, SQL_ATTR_CURRENT_CATALOG, const_cast<SQLWCHAR *>(name), 10), SQL_SUCCESS);
    SQLWCHAR back[16] = {};
    SQLINTEGER len = 0;
    EXPECT_EQ(SQLGetConnectAttrW(c.handle, SQL_ATTR_CURRENT_CATALOG, back, sizeof back, &len), SQL_SUCCESS);
    // The length is in bytes without the terminator: 5 characters make 10.
    EXPECT_EQ(len, 10);
    EXPECT_EQ(std::memcmp(back, name, 10), 0);
    // Index 5 is where the terminator belongs. The accented letter there would mean the 10 had
    // been taken as a count of characters.
    EXPECT_EQ(back[5], 0);
    // A buffer of 4 bytes: one character and the terminator.
    EXPECT_EQ(SQLGetConnectAttrW(c.handle, SQL_ATTR_CURRENT_CATALOG, back, 4, &len), SQL_SUCCESS_WITH_INFO);
    // Still the full length and not the part that fitted, so a caller can size a second buffer
    // from it.
    EXPECT_EQ(len, 10);
    EXPECT_EQ(back[1], 0);
    // The narrow form: UTF-8, cut within its buffer.
    EXPECT_EQ(SQLSetConnectAttrW(c.handle, SQL_ATTR_CURRENT_CATALOG, const_cast<SQLWCHAR *>(name), SQL_NTS),
              SQL_SUCCESS);
    char narrow[16] = {};
    EXPECT_EQ(SQLGetConnectAttr(c.handle, SQL_ATTR_CURRENT_CATALOG, narrow, sizeof narrow, &len), SQL_SUCCESS);
    // U+00E9 becomes the two bytes C3 A9 in UTF-8. The length is therefore 5 + 2 + 1 = 8 bytes for
    // seven characters.
    EXPECT_EQ(std::string(narrow), "/tmp/\xC3\xA9x");
    EXPECT_EQ(len, 8);
    EXPECT_EQ(SQLGetConnectAttr(c.handle, SQL_ATTR_CURRENT_CATALOG, narrow, 4, &len), SQL_SUCCESS_WITH_INFO);
    // Three bytes and the terminator fill the 4-byte buffer.
    EXPECT_EQ(std::string(narrow), "/tm");
}
#endif

// The connection's own attributes go to the connection only after it is made, newest first.
TEST_F(Connect, DeferredAttributesAreAppliedNewestFirst)
{
    conn c;
    // With no connection yet, the value goes on the pending list.
    ASSERT_EQ(SQLSetConnectAttr(c.handle, SQL_ATTR_AUTOCOMMIT, int_value(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
    // On equals the value in effect, so no entry is added, but the entry for off is not removed
    // either. The single entry on the list is that one, which is why autocommit reads as off once
    // connected.
    ASSERT_EQ(SQLSetConnectAttr(c.handle, SQL_ATTR_AUTOCOMMIT, int_value(SQL_AUTOCOMMIT_ON), 0), SQL_SUCCESS)
        << "the value in effect is still on: nothing to keep";
    ASSERT_NE(c.dbc()->pending, nullptr);
    EXPECT_EQ(c.dbc()->pending->next, nullptr);
    ASSERT_EQ(SQLSetConnectAttr(c.handle, SQL_VLM_ATTR_CURSOR_STABILITY, int_value(1), 0), SQL_SUCCESS);
    ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    // Connecting must use up the whole list; entries left behind would still be waiting at a later
    // connect.
    EXPECT_EQ(c.dbc()->pending, nullptr);
    EXPECT_EQ(read_int(c, SQL_ATTR_AUTOCOMMIT), static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF));
    EXPECT_EQ(read_int(c, SQL_VLM_ATTR_CURSOR_STABILITY), 0u) << "no isolation levels: nothing stored";
}

// The ids below 100 expected to be reported as supported. GetFunctions compares this set with the
// answers for every id from 0 to 99, so a gap counts as much as a member: 55, for example, is
// SQLBrowseConnect, which must be answered false.
std::set<int> reported_functions()
{
    std::set<int> ids;
    // Both ends are included, so range(24, 24) adds one id.
    auto range = [&](int a, int b) {
        for (int i = a; i <= b; ++i)
            ids.insert(i);
    };
    range(1, 9);
    range(11, 13);
    range(16, 21);
    range(24, 24);
    range(40, 41);
    range(43, 49);
    range(51, 54);
    range(56, 58);
    range(59, 63);
    range(65, 73);
    return ids;
}

TEST_F(Connect, GetFunctions)
{
    conn c;
    const std::set<int> odbc2 = reported_functions();
    // The ODBC 3 answer covers the older ids too, so the set starts as a copy and gains the ids
    // above 1000. 1013 and 1015 are left out on purpose and checked again one by one below.
    std::set<int> odbc3 = odbc2;
    for (int i : {1001, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1014, 1016, 1017, 1018, 1019,
                  1020, 1021})
        odbc3.insert(i);
    SQLUSMALLINT all[100];
    // The fill makes each element 0xAAAA, which is neither SQL_TRUE nor SQL_FALSE, so an element
    // the driver doesn't write fails the loop.
    std::memset(all, 0xAA, sizeof all);
    ASSERT_EQ(SQLGetFunctions(c.handle, SQL_API_ALL_FUNCTIONS, all), SQL_SUCCESS);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(all[i], odbc2.count(i) != 0 ? SQL_TRUE : SQL_FALSE) << i;
    // A bitmap with 16 ids to an element. Id 1021 is in element 1021 / 16 = 63, at bit 1021 - 1008
    // = 13. The loop walks every bit of the array, so stray bits for unknown ids are found as
    // well.
    SQLUSMALLINT bits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    std::memset(bits, 0xAA, sizeof bits);
    ASSERT_EQ(SQLGetFunctions(c.handle, SQL_API_ODBC3_ALL_FUNCTIONS, bits), SQL_SUCCESS);
    for (int i = 0; i < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++i)
        EXPECT_EQ(SQL_FUNC_EXISTS(bits, i), odbc3.count(i) != 0 ? SQL_TRUE : SQL_FALSE) << i;
    struct row {
        SQLUSMALLINT id;
        SQLUSMALLINT answer;
    };
    const row rows[] = {
        {SQL_API_SQLCONNECT, SQL_TRUE},       {SQL_API_SQLBROWSECONNECT, SQL_FALSE},
        {SQL_API_SQLDESCRIBEPARAM, SQL_TRUE}, {SQL_API_SQLENDTRAN, SQL_TRUE},
        {1013, SQL_FALSE},                     {1015, SQL_FALSE},
        {9999, SQL_FALSE},                     {SQL_API_SQLGETINFO, SQL_TRUE},
    };
    for (const row &r : rows) {
        // Starts as neither true nor false, so the answer has to be written. An id the driver
        // doesn't know, such as 9999, still gives SQL_SUCCESS, with false as the answer.
        SQLUSMALLINT v = 0xAA;
        EXPECT_EQ(SQLGetFunctions(c.handle, r.id, &v), SQL_SUCCESS);
        EXPECT_EQ(v, r.answer) << r.id;
    }
}

// One information answer as the narrow entry gives it: its code, number or text and length.
struct info_answer {
    // Both number and text are filled in on each call; only the one that was asked for means
    // anything, and the other is zero or empty.
    SQLRETURN rc = 0;
    SQLUINTEGER number = 0;
    std::string text;
    SQLSMALLINT length = 0;
    int32_t native = 0;
};

// The caller has to say whether the type answers with text, since that decides which buffer is
// passed. The size reaches the driver unchanged for text, so a test can ask for a cut answer with
// 4 or an error with -1; it must not exceed the 512 bytes of buf.
info_answer get_info(conn &c, SQLUSMALLINT type, bool text, SQLSMALLINT size = 256)
{
    info_answer a;
    char buf[512] = {};
    SQLUINTEGER n = 0;
    SQLUSMALLINT n16 = 0;
    a.rc = text ? SQLGetInfo(c.handle, type, buf, size, &a.length)
                : SQLGetInfo(c.handle, type, &n, sizeof n, &a.length);
    // Some numeric answers are 16 bits wide, which shows only in the reported length. The first
    // two bytes are copied out as a 16-bit number, so the result doesn't depend on the byte order.
    if (!text && a.length == 2) {
        std::memcpy(&n16, &n, sizeof n16);
        n = n16;
    }
    a.number = n;
    a.text = buf;
    a.native = c.first(a.rc).native;
    return a;
}

// The answers that depend on the server, the ODBC behaviour and the scroll settings.
TEST_F(Connect, GetInfoByServer)
{
    struct row {
        const char *server;
        int odbc;
        const char *more;
        SQLUSMALLINT type;
        SQLUINTEGER number;
    };
    // The two parts together make 0x1F5D. The v910 rows expect 0x419 alone, while the v731 and
    // logged rows expect both parts.
    const uint32_t new_strings = 0x419 | 0x1B44;
    // Near-identical rows differ in one input to show what an answer depends on. In the string
    // functions 0x700000 comes with ODBC 3 but not on v910, while in the date functions 0xE0000
    // comes with ODBC 3 on both servers. Scroll options add up from bits: 17 is forward only (1)
    // and static (16), and 19 adds keyset (2). Isolation option 11 is 1 + 2 + 8, without the 4
    // that the attribute test expects to be refused.
    const row rows[] = {
        {"logged", 3, "", SQL_MAX_TABLE_NAME_LEN, 128},
        {"logged", 3, "", SQL_MAX_COLUMN_NAME_LEN, 128},
        {"logged", 3, "", SQL_MAX_IDENTIFIER_LEN, 128},
        {"logged", 3, "", SQL_MAX_OWNER_NAME_LEN, 32},
        {"v731", 3, "", SQL_MAX_TABLE_NAME_LEN, 18},
        {"v731", 3, "", SQL_MAX_CURSOR_NAME_LEN, 18},
        {"v731", 3, "", SQL_MAX_USER_NAME_LEN, 8},
        {"v910", 3, "", SQL_MAX_USER_NAME_LEN, 8},
        {"v731", 3, "", SQL_STRING_FUNCTIONS, new_strings | 0x700000},
        {"v731", 2, "", SQL_STRING_FUNCTIONS, new_strings},
        {"v910", 3, "", SQL_STRING_FUNCTIONS, 0x419},
        {"v910", 2, "", SQL_STRING_FUNCTIONS, 0x419},
        {"logged", 3, "", SQL_STRING_FUNCTIONS, new_strings | 0x700000},
        {"v731", 3, "", SQL_TIMEDATE_FUNCTIONS, 0x32F | 0x18000 | 0xE0000},
        {"v731", 2, "", SQL_TIMEDATE_FUNCTIONS, 0x32F | 0x18000},
        {"v910", 3, "", SQL_TIMEDATE_FUNCTIONS, 0x32F | 0xE0000},
        {"v910", 2, "", SQL_TIMEDATE_FUNCTIONS, 0x32F},
        {"v731", 3, "", SQL_SYSTEM_FUNCTIONS, 7},
        {"v910", 3, "", SQL_SYSTEM_FUNCTIONS, 3},
        {"logged", 3, "", SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY},
        {"logged", 3, "ENABLESCROLLABLECURSORS=1;", SQL_SCROLL_OPTIONS, 17},
        {"logged", 3, "ENABLESCROLLABLECURSORS=1;REPORTKEYSETCURSORS=1;", SQL_SCROLL_OPTIONS, 19},
        {"logged", 3, "", SQL_FETCH_DIRECTION, 1},
        {"logged", 3, "ENABLESCROLLABLECURSORS=1;", SQL_FETCH_DIRECTION, 63},
        {"logged", 3, "", SQL_STATIC_CURSOR_ATTRIBUTES1, 0x1E01},
        {"logged", 3, "ENABLESCROLLABLECURSORS=1;", SQL_STATIC_CURSOR_ATTRIBUTES1, 0x11E47},
        {"logged", 3, "", SQL_TXN_CAPABLE, SQL_TC_DDL_COMMIT},
        {"nolog", 3, "", SQL_TXN_CAPABLE, SQL_TC_NONE},
        {"logged", 3, "", SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_CLOSE},
        {"logged", 3, "CURSORBEHAVIOR=1;", SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_PRESERVE},
        {"logged", 3, "", SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_LOWER},
        {"logged", 3, "", SQL_MAX_COLUMNS_IN_INDEX, 16},
        {"logged", 3, "", SQL_NUMERIC_FUNCTIONS, 0xD8ED5F},
        {"logged", 3, "", SQL_TXN_ISOLATION_OPTION, 11},
        {"logged", 3, "", SQL_CONVERT_VARCHAR, 0},
        {"logged", 3, "", 2251, 72},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.server) + " ODBC " + std::to_string(r.odbc) + " " + r.more + " type " +
                     std::to_string(r.type));
        SQLHANDLE env = nullptr;
        SQLHANDLE dbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        // The behaviour version belongs to the environment and has to be set before a connection
        // is allocated from it, so each row builds its own handles.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, int_value(r.odbc == 3 ? SQL_OV_ODBC3 : SQL_OV_ODBC2), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        const std::string s = conn_string(r.server, std::string("OPTIMIZEAUTOCOMMIT=0;") + r.more);
        ASSERT_EQ(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())), SQL_NTS,
                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        // All bits are set beforehand so that a partly written answer shows. A 16-bit answer of
        // 128 leaves 0xFFFF0080, and the mask for length 2 brings it back to 0x80. An answer that
        // claims 4 bytes but writes 2 would fail.
        SQLUINTEGER n = 0xFFFFFFFF;
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQLGetInfo(dbc, r.type, &n, sizeof n, &len), SQL_SUCCESS);
        if (len == 2)
            n &= 0xFFFF;
        EXPECT_EQ(n, r.number);
        // Handles are released from the inside out: the session, the connection, then the
        // environment it came from.
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
}

TEST_F(Connect, GetInfoTexts)
{
    // The blanks are part of the expected text, as the comparison below is exact in both content
    // and length.
    const std::string version = cli_wide_build ? " 3.80.0000 2.70.TC1  " : " 3.34.0000 2.70.TC1  ";
    const std::string name = cli_wide_build ? "odbcdrvW.dll" : "odbcdrv.dll";
    conn idle;
    // Unconnected: the driver's own answers, never the ODBC version.
    EXPECT_EQ(get_info(idle, SQL_DRIVER_NAME, true).text, name);
    const info_answer odbc_ver = get_info(idle, SQL_ODBC_VER, true);
    EXPECT_EQ(odbc_ver.rc, SQL_ERROR);
    EXPECT_EQ(odbc_ver.native, -11017);
    conn c;
    // Set before connecting. With it the quoted identifier case further down is SQL_IC_SENSITIVE,
    // where GetInfoByServer, which doesn't set it, expects SQL_IC_LOWER.
    vars.set("DELIMIDENT", "y");
    ASSERT_EQ(c.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    struct row {
        SQLUSMALLINT type;
        const char *text;
    };
    // Holds bare pointers into version and name, so those strings must stay alive and unchanged
    // while the table is in use.
    const row rows[] = {
        {SQL_DBMS_NAME, "Velmorta"},
        {SQL_DRIVER_VER, version.c_str()},
        {SQL_DRIVER_NAME, name.c_str()},
        {SQL_DRIVER_ODBC_VER, "03.00"},
        {SQL_IDENTIFIER_QUOTE_CHAR, " "},
        {SQL_SEARCH_PATTERN_ESCAPE, "\\"},
        {SQL_QUALIFIER_NAME_SEPARATOR, ":"},
        {SQL_PROCEDURE_TERM, "Procedure"},
        {SQL_SERVER_NAME, "velmsrv"},
        {SQL_DATABASE_NAME, "conndb"},
        {SQL_USER_NAME, user},
        {SQL_DATA_SOURCE_NAME, ""},
        {SQL_ACCESSIBLE_TABLES, "Y"},
        {SQL_MULT_RESULT_SETS, "N"},
        {SQL_KEYWORDS, ""},
        {1023, "FOR UPDATE OF"},
        {1016, "_0123456789"},
        {SQL_XOPEN_CLI_YEAR, "1995"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        const info_answer a = get_info(c, r.type, true);
        EXPECT_EQ(a.rc, SQL_SUCCESS);
        EXPECT_EQ(a.text, r.text);
        EXPECT_EQ(a.length, static_cast<SQLSMALLINT>(std::strlen(r.text)));
    }
    // Cut answers: a character and the terminator fit in 4 bytes of wide text.
#if defined(CLI_WIDE)
    SQLWCHAR wide[2] = {0xAAAA, 0xAAAA};
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLGetInfoW(c.handle, SQL_PROCEDURE_TERM, wide, 4, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(c.first(SQL_SUCCESS_WITH_INFO).state, "01004");
    EXPECT_EQ(wide[0], 'P');
    EXPECT_EQ(wide[1], 0);
    // The full length in bytes: the 9 characters of "Procedure" at two bytes each.
    EXPECT_EQ(len, 18);
    // Two bytes hold the terminator only, so even the one-letter answer is cut. The length still
    // gives the 2 bytes of "Y".
    EXPECT_EQ(SQLGetInfoW(c.handle, SQL_ACCESSIBLE_TABLES, wide, 2, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(len, 2);
#endif
    // The narrow form counts single bytes: 4 hold "Pro" and the terminator, and the reported
    // length is the full 9.
    const info_answer cut = get_info(c, SQL_PROCEDURE_TERM, true, 4);
    EXPECT_EQ(cut.rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(cut.native, -11003);
    EXPECT_EQ(cut.text, "Pro");
    EXPECT_EQ(cut.length, 9);
    // The driver's numbers.
    EXPECT_EQ(get_info(c, SQL_QUOTED_IDENTIFIER_CASE, false).number, static_cast<SQLUINTEGER>(SQL_IC_SENSITIVE));
    // A negative buffer size is an error in itself, although the type is a known one.
    const info_answer negative = get_info(c, SQL_DBMS_NAME, true, -1);
    EXPECT_EQ(negative.native, -11071);
    for (SQLUSMALLINT unknown : {171, 1017, 1020, 30000}) {
        const info_answer a = get_info(c, unknown, false);
        EXPECT_EQ(a.native, -11077) << unknown;
        // Reads the record a second time for its state; get_info keeps only the native number.
        EXPECT_EQ(c.first(a.rc).state, "HY096");
    }
    // Handles and the library: taken, nothing written.
    SQLUINTEGER untouched = 77;
    // The null length pointer is accepted here too.
    EXPECT_EQ(SQLGetInfo(c.handle, SQL_DRIVER_HENV, &untouched, sizeof untouched, nullptr), SQL_SUCCESS);
    EXPECT_EQ(untouched, 77u);
}

// The DBMS version is asked of the server once and kept; a 5.00 server does not know the
// request.
TEST_F(Connect, GetInfoDbmsVersion)
{
    auto &servers = Servers::get();
    conn c;
    ASSERT_EQ(c.driver_connect(conn_string("v930", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    // Marked after connecting, so only what the version question itself sends is compared.
    size_t at = servers.wire_size();
    info_answer a = get_info(c, SQL_DBMS_VER, true);
    EXPECT_EQ(a.rc, SQL_SUCCESS);
    EXPECT_EQ(a.text, "09.30.0000 UC1");
    EXPECT_EQ(servers.wire_sent_since(at), "SQ_INFO");
    at = servers.wire_size();
    EXPECT_EQ(get_info(c, SQL_DBMS_VER, true).text, "09.30.0000 UC1");
    // An empty string means no message was sent: the second answer came from what the connection
    // had kept.
    EXPECT_EQ(servers.wire_sent_since(at), "") << "asked once";
    // Another session of the handle asks its own server again.
    ASSERT_EQ(SQLDisconnect(c.handle), SQL_SUCCESS);
    // The same handle now talks to a different server. A version kept past the disconnect would
    // still answer 09.30 here.
    ASSERT_EQ(c.driver_connect(conn_string("v910", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    EXPECT_EQ(get_info(c, SQL_DBMS_VER, true).text, "09.10.0000 UC3");
    conn old;
    ASSERT_EQ(old.driver_connect(conn_string("nodigits", "OPTIMIZEAUTOCOMMIT=0;")), SQL_SUCCESS);
    a = get_info(old, SQL_DBMS_VER, true);
    // When the server can't answer, the call fails with its own error and doesn't return an empty
    // or made-up version.
    EXPECT_EQ(a.rc, SQL_ERROR);
    EXPECT_EQ(a.native, -11040);
}

} // namespace
