// Statement handles through the driver's entry points on connections to the stand-ins: the
// states and their gates, closing, unbinding and dropping, cursor names, every statement
// attribute, explicit application descriptors, the pool's reuse of statement slots and the
// release request on the wire.
#include "connect_fixture.h"
#include "stmt.h"
#include "wide_text.h"


// The sanitizers' allocator hooks (weak: a build without a sanitizer has none).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *)) __attribute__((weak));

#include <atomic>
#include <cstring>

namespace conn_test {
namespace {

// Drives statement handles through the ODBC calls and checks the return code, the first diagnostic
// and the fields of the record behind the handle. A session supplies the connection and its
// statements; put_in_state then writes a state straight into the record, so a state gate can be
// tested without running SQL, while server_prepare and server_open create a real server statement
// where the traffic matters. EdgeCases, Attributes and ScrollOptions are tables run by a loop. The
// rows of EdgeCases share their statements and depend on their order; the other two tables take a
// new statement for each row.
class Stmt : public Connect {};

// A connected connection with statements of its own.
struct session {
    conn c;
    // The first argument picks the test server and the second is added to the connection string,
    // as in "ENABLESCROLLABLECURSORS=1;". A failed connect is reported, but the constructor still
    // completes and the test goes on.
    explicit session(const std::string &kind = "logged", const std::string &more = "")
    {
        EXPECT_EQ(c.driver_connect(conn_string(kind, more)), SQL_SUCCESS) << c.first(SQL_ERROR).text;
    }
    // Gives nullptr when the allocation fails. The session keeps no list of what it hands out, so
    // a test drops the statement itself or leaves it to the disconnect.
    SQLHSTMT alloc()
    {
        SQLHANDLE s = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.handle, &s), SQL_SUCCESS) << c.first(SQL_ERROR).text;
        return s;
    }
};

// The handle is the address of the statement record, which lets the tests read and set fields that
// no ODBC call exposes.
cli_stmt *st(SQLHSTMT h) { return static_cast<cli_stmt *>(h); }

// Copies the first diagnostic out of the handle, so the result survives later calls on it. Without
// a diagnostic the fields keep their defaults, which the rows expecting success compare with 0 and
// an empty state. The handle is dereferenced and must not be null.
diag first_of(SQLHSTMT h, SQLRETURN rc)
{
    diag d;
    d.rc = rc;
    if (cli_diagrec *r = cli_diag_find(&st(h)->h, 1); r != nullptr) {
        d.native = r->native;
        d.secondary = r->secondary;
        d.state = r->sqlstate;
    }
    return d;
}

// A statement put into a state as the execution engine would leave it.
void put_in_state(SQLHSTMT h, int32_t state, bool prepared = true, bool query = true)
{
    // Only the record changes: nothing is sent and stmt_id stays as it was. The two flags decide
    // where a close leads: from state 4 a prepared statement without a result goes to 2 and an
    // unprepared one to 1, and from state 6 a prepared query goes to 3.
    st(h)->h.state = state;
    st(h)->prepared = prepared ? 1 : 0;
    st(h)->expects_result = query ? 1 : 0;
}

// A statement prepared on the server as the execution engine would prepare it; its server
// statement identifier.
int32_t server_prepare(SQLHSTMT h, const std::string &sql)
{
    cli_stmt *s = st(h);
    // The request is built in the connection's message buffer, which server_open uses too, so the
    // reply has to be read before another request is begun.
    cli_msgbuf *buf = s->dbc->msgbuf;
    int32_t warn = 0;
    sqli_putshort(SQ_PREPARE, buf);
    sqli_putshort(0, buf);
    // The flag is raised for the text alone and lowered at once, so the statement does not stay
    // marked as being inside a wide call.
    s->wide_call = 1;
    EXPECT_EQ(cli_put_text(s, sql.data(), static_cast<int32_t>(sql.size()), 1, 0, &warn), SQL_SUCCESS);
    s->wide_call = 0;
    sqli_putshort(SQ_NDESCRIBE, buf);
    sqli_putshort(SQ_WANTDONE, buf);
    const SQLRETURN rc = cli_read_reply(&s->h, s->dbc, s, buf, 0, &warn);
    // The diagnostic is fetched only to explain a failure, and may be null after a success.
    cli_diagrec *r = cli_diag_find(&s->h, 1);
    EXPECT_EQ(rc, SQL_SUCCESS) << (r != nullptr ? std::string(r->message) + "|" + r->param : "");
    // Callers check for 0 or more, because -1 in this field means that there is no server
    // statement, as ReleaseRequest shows after a close.
    return s->stmt_id;
}

// Opens the prepared cursor on the server.
void server_open(SQLHSTMT h)
{
    // Needs server_prepare first, whose identifier it sends ahead of the cursor name and SQ_OPEN.
    // The callers set the state afterwards with put_in_state, choosing 5 for a statement run
    // directly or 6 for a prepared one.
    cli_stmt *s = st(h);
    cli_msgbuf *buf = s->dbc->msgbuf;
    int32_t warn = 0;
    sqli_putshort(SQ_ID, buf);
    sqli_putshort(s->stmt_id, buf);
    EXPECT_EQ(cli_send_curname(s, "c_open", 6, &warn), SQL_SUCCESS);
    sqli_putshort(SQ_OPEN, buf);
    EXPECT_EQ(cli_read_reply(&s->h, s->dbc, s, buf, 0, &warn), SQL_SUCCESS);
}

#if defined(CLI_WIDE)
using text_t = std::basic_string<SQLWCHAR>;
text_t tx(const std::string &s)
{
    // UTF-16 never needs more units than UTF-8 needs bytes, so the byte count plus a terminator is
    // enough room. A name of 5 bytes with one two-byte letter becomes 4 units, and the resize
    // below cuts the text to that.
    text_t w(s.size() + 1, 0);
    int32_t units = 0;
    cli_utf8_to_utf16(s.c_str(), w.data(), w.size(), &units);
    w.resize(static_cast<size_t>(units));
    return w;
}
SQLRETURN set_name(SQLHSTMT h, const std::string &s)
{
    text_t w = tx(s);
    // The length is passed in characters, not in bytes, and the text is not relied on to be
    // terminated.
    return SQLSetCursorNameW(h, w.data(), static_cast<SQLSMALLINT>(w.size()));
}
SQLRETURN get_name(SQLHSTMT h, std::string *out, SQLSMALLINT chars, SQLSMALLINT *length)
{
    // The buffer has one zeroed character beyond the size the driver is told, so the conversion
    // below finds an end even if the driver fills all it was given.
    text_t buf(static_cast<size_t>(chars) + 1, 0);
    const SQLRETURN rc = SQLGetCursorNameW(h, buf.data(), chars, length);
    std::string s;
    cli_utf16_to_utf8(buf.data(), SQL_NTS, s);
    *out = s;
    return rc;
}
#else
SQLRETURN set_name(SQLHSTMT h, const std::string &s)
{
    // The ODBC prototype takes a pointer to non-const characters, hence the cast.
    return SQLSetCursorName(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())),
                            static_cast<SQLSMALLINT>(s.size()));
}
SQLRETURN get_name(SQLHSTMT h, std::string *out, SQLSMALLINT chars, SQLSMALLINT *length)
{
    // One zeroed byte more than the driver is told about, so that c_str() below stops inside the
    // buffer.
    std::string buf(static_cast<size_t>(chars) + 1, '\0');
    const SQLRETURN rc = SQLGetCursorName(h, reinterpret_cast<SQLCHAR *>(buf.data()), chars, length);
    *out = buf.c_str();
    return rc;
}
#endif

// The narrow form in both builds.
SQLRETURN set_name_narrow(SQLHSTMT h, const char *s, SQLSMALLINT length = SQL_NTS)
{
    // Calls the entry point without the W suffix even in the wide build, so the driver's own
    // conversion of narrow names is exercised there too.
    return SQLSetCursorName(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)), length);
}

// The cases of the statement's life and of its cursor names: each row works on statements
// of the logged server's connection (`a`, `b`), of a second connection (`other`) and of a
// 7.31 server (`old`) and tells what its last call gives.
TEST_F(Stmt, EdgeCases)
{
    // The second connection to the logged server is there to show that cursor names must differ
    // within a connection only.
    session one, two, old("v731"), longid("v930");
    // The rows share these handles and their effects last: the name orders_cur that one row gives
    // to a is what later rows collide with and read back.
    struct ctx {
        SQLHSTMT a, b, other, old, longid;
    };
    struct row {
        const char *what;
        // The handle is assigned inside the call expression, as in h = x.a, so the loop knows
        // whose diagnostic to read. A row that forgot it would make first_of dereference null.
        std::function<SQLRETURN(ctx &, SQLHSTMT &)> run; // returns the code of the call checked; sets its handle
        SQLRETURN rc;
        int32_t native;
        const char *sqlstate;
        std::function<void(ctx &)> after;
    };
    // Builds a check of statement a alone; rows working on another statement cannot use it.
    auto state_is = [](int32_t s) { return [s](ctx &x) { EXPECT_EQ(st(x.a)->h.state, s); }; };
    const std::vector<row> rows = {
        {"SQL_CLOSE in state 1", [](ctx &x, SQLHSTMT &h) { return SQLFreeStmt(h = x.a, SQL_CLOSE); }, SQL_SUCCESS, 0,
         "", state_is(1)},
        {"SQL_CLOSE in state 2",
         [](ctx &x, SQLHSTMT &h) {
             put_in_state(x.a, 2, true, false);
             return SQLFreeStmt(h = x.a, SQL_CLOSE);
         },
         SQL_SUCCESS, 0, "", state_is(2)},
        {"SQL_CLOSE in state 3",
         [](ctx &x, SQLHSTMT &h) {
             put_in_state(x.a, 3);
             return SQLFreeStmt(h = x.a, SQL_CLOSE);
         },
         SQL_SUCCESS, 0, "", state_is(3)},
        {"SQLCloseCursor in state 4",
         [](ctx &x, SQLHSTMT &h) {
             // The statement has run but has no cursor. SQLCloseCursor treats that as an error and
             // leaves state 4 in place, unlike SQL_CLOSE in the next row.
             put_in_state(x.a, 4, true, false);
             return SQLCloseCursor(h = x.a);
         },
         SQL_ERROR, -11031, "24000", state_is(4)},
        {"SQL_CLOSE in state 4 (prepared, no result)",
         [](ctx &x, SQLHSTMT &h) {
             // The same state as in the row before, yet SQL_CLOSE succeeds without a cursor and
             // takes the statement back to 2, prepared without a result.
             put_in_state(x.a, 4, true, false);
             return SQLFreeStmt(h = x.a, SQL_CLOSE);
         },
         SQL_SUCCESS, 0, "", state_is(2)},
        {"SQL_CLOSE in state 4 (run directly)",
         [](ctx &x, SQLHSTMT &h) {
             // With nothing prepared there is no statement to return to, so the close goes all the
             // way back to 1.
             put_in_state(x.a, 4, false, false);
             return SQLFreeStmt(h = x.a, SQL_CLOSE);
         },
         SQL_SUCCESS, 0, "", state_is(1)},
        {"SQLCloseCursor in state 6 (prepared query)",
         [](ctx &x, SQLHSTMT &h) {
             // The default flags say prepared and expecting a result, so closing the cursor leads
             // to 3 and not to 2.
             put_in_state(x.a, 6);
             return SQLCloseCursor(h = x.a);
         },
         SQL_SUCCESS, 0, "", state_is(3)},
        {"SQLCloseCursor in state 1",
         [](ctx &x, SQLHSTMT &h) {
             // The row before left state 3, so the state has to be set again for this one to test
             // state 1.
             put_in_state(x.a, 1, false, false);
             return SQLCloseCursor(h = x.a);
         },
         SQL_ERROR, -11031, "24000", nullptr},
        {"SQL_CLOSE in state 8",
         [](ctx &x, SQLHSTMT &h) {
             // State 8 waits for parameter data, and a close is refused there as a call out of
             // sequence, with the state kept.
             put_in_state(x.a, 8);
             return SQLFreeStmt(h = x.a, SQL_CLOSE);
         },
         SQL_ERROR, -11067, "HY010", state_is(8)},
        {"SQL_DROP in state 9",
         [](ctx &x, SQLHSTMT &h) {
             // The refusal has to leave the handle alive, since the rows below go on using a.
             put_in_state(x.a, 9);
             return SQLFreeHandle(SQL_HANDLE_STMT, h = x.a);
         },
         SQL_ERROR, -11067, "HY010", state_is(9)},
        {"unknown SQLFreeStmt option",
         [](ctx &x, SQLHSTMT &h) {
             // The ODBC options run from 0 to 3, so 4 is the first unknown one. The state goes
             // back to 1 first, or the 9 of the row before could be what fails the call.
             put_in_state(x.a, 1, false, false);
             return SQLFreeStmt(h = x.a, 4);
         },
         SQL_ERROR, -11073, "HY092", nullptr},
        {"equal names on one connection",
         [](ctx &x, SQLHSTMT &h) {
             // This name stays on a for the rest of the table. The refused b remains unnamed until
             // a later row gives it the spelling with a capital letter.
             EXPECT_EQ(set_name(x.a, "orders_cur"), SQL_SUCCESS);
             return set_name(h = x.b, "orders_cur");
         },
         SQL_ERROR, -11036, "3C000", nullptr},
        {"the same name on another connection",
         [](ctx &x, SQLHSTMT &h) { return set_name(h = x.other, "orders_cur"); }, SQL_SUCCESS, 0, "", nullptr},
        {"a name differing in case", [](ctx &x, SQLHSTMT &h) { return set_name(h = x.b, "Orders_cur"); },
         SQL_SUCCESS, 0, "", nullptr},
        {"a statement renaming itself to its own name",
         [](ctx &x, SQLHSTMT &h) { return set_name(h = x.a, "orders_cur"); }, SQL_SUCCESS, 0, "", nullptr},
        {"18 characters on a 7.31 server",
         [](ctx &x, SQLHSTMT &h) { return set_name(h = x.old, std::string(18, 'c')); }, SQL_SUCCESS, 0, "", nullptr},
        {"19 characters on a 7.31 server",
         [](ctx &x, SQLHSTMT &h) { return set_name(h = x.old, std::string(19, 'c')); }, SQL_ERROR, -11034, "34000",
         nullptr},
        {"128 characters with long identifiers",
         [](ctx &x, SQLHSTMT &h) { return set_name(h = x.longid, std::string(128, 'n')); }, SQL_SUCCESS, 0, "",
         nullptr},
        {"129 characters with long identifiers",
         [](ctx &x, SQLHSTMT &h) { return set_name(h = x.longid, std::string(129, 'n')); }, SQL_ERROR, -11034,
         "34000", nullptr},
        {"a name of exactly the buffer's size",
         [](ctx &x, SQLHSTMT &h) {
             // The name has 10 characters, and a buffer of 10 holds 9 of them plus the terminator.
             // The length still reports the full 10, which tells a caller how much room to
             // provide.
             std::string got;
             SQLSMALLINT length = 0;
             const SQLRETURN rc = get_name(h = x.a, &got, 10, &length);
             EXPECT_EQ(got, "orders_cu");
             EXPECT_EQ(length, 10);
             return rc;
         },
         SQL_SUCCESS_WITH_INFO, -11003, "01004", nullptr},
        {"a name in a buffer one larger",
         [](ctx &x, SQLHSTMT &h) {
             // Eleven is the smallest size that holds the 10 characters and their terminator, so
             // the warning disappears.
             std::string got;
             SQLSMALLINT length = 0;
             const SQLRETURN rc = get_name(h = x.a, &got, 11, &length);
             EXPECT_EQ(got, "orders_cur");
             EXPECT_EQ(length, 10);
             return rc;
         },
         SQL_SUCCESS, 0, "", nullptr},
        {"the narrow forms",
         [](ctx &x, SQLHSTMT &h) {
             // The name is 5 bytes of UTF-8 but 4 characters, so the length reveals which unit the
             // build counts in. The buffer of 8 is large enough for either.
             EXPECT_EQ(set_name_narrow(x.b, "n\xc3\xa4me"), SQL_SUCCESS);
             char buf[8] = {};
             SQLSMALLINT length = 0;
             const SQLRETURN rc = SQLGetCursorName(h = x.b, reinterpret_cast<SQLCHAR *>(buf), sizeof buf, &length);
             EXPECT_STREQ(buf, "n\xc3\xa4me");
             EXPECT_EQ(length, cli_wide_build ? 4 : 5) << "characters in the wide build, bytes in the narrow one";
             return rc;
         },
         SQL_SUCCESS, 0, "", nullptr},
        {"a NULL buffer", [](ctx &x, SQLHSTMT &h) { return SQLGetCursorName(h = x.b, nullptr, 8, nullptr); },
         SQL_ERROR, -11066, "HY009", nullptr},
        {"a buffer of no characters",
         [](ctx &x, SQLHSTMT &h) {
             // The pointer is valid, so only the size can be at fault; the NULL row before it
             // passes a size of 8 for the same reason.
             SQLCHAR buf[2];
             return SQLGetCursorName(h = x.b, buf, 0, nullptr);
         },
         SQL_ERROR, -11071, "HY090", nullptr},
        {"a NULL name", [](ctx &x, SQLHSTMT &h) { return SQLSetCursorName(h = x.b, nullptr, SQL_NTS); }, SQL_ERROR,
         -11118, "HY009", nullptr},
        {"a name of length 0", [](ctx &x, SQLHSTMT &h) { return set_name_narrow(h = x.b, "abc", 0); }, SQL_ERROR,
         -11071, "HY090", nullptr},
        {"naming in state 4",
         [](ctx &x, SQLHSTMT &h) {
             // The name is well formed and unused on this connection, which leaves the state as
             // the only ground for refusing it.
             put_in_state(x.b, 4);
             return set_name(h = x.b, "later");
         },
         SQL_ERROR, -11031, "24000", nullptr},
        {"naming in state 8",
         [](ctx &x, SQLHSTMT &h) {
             put_in_state(x.b, 8);
             return set_name(h = x.b, "later");
         },
         SQL_ERROR, -11067, "HY010", nullptr},
        {"reading the name in state 8",
         [](ctx &x, SQLHSTMT &h) {
             // By now b does have a name, so the error comes from the state and not from a missing
             // name, which would be 11070.
             std::string got;
             return get_name(h = x.b, &got, 20, nullptr);
         },
         SQL_ERROR, -11067, "HY010",
         [](ctx &x) { put_in_state(x.b, 1, false, false); }},
    };
    // The values follow the order of the members of ctx; a and b must come from the same
    // connection for the row on equal names.
    ctx x{one.alloc(), one.alloc(), two.alloc(), old.alloc(), longid.alloc()};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SQLHSTMT h = nullptr;
        const SQLRETURN rc = r.run(x, h);
        const diag d = first_of(h, rc);
        EXPECT_EQ(rc, r.rc);
        EXPECT_EQ(d.native, r.native);
        EXPECT_EQ(d.state, r.sqlstate);
        // A row with nullptr here has an empty function, which must not be called.
        if (r.after)
            r.after(x);
    }
    // A statement without a name reports 11070.
    SQLHSTMT fresh = one.alloc();
    std::string got;
    EXPECT_EQ(get_name(fresh, &got, 20, nullptr), SQL_ERROR);
    EXPECT_EQ(first_of(fresh, SQL_ERROR).native, -11070);
    EXPECT_EQ(first_of(fresh, SQL_ERROR).state, "HY015");
    // A dropped statement's name is free again.
    put_in_state(x.a, 1, false, false);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, x.a), SQL_SUCCESS);
    // The stale handle is answered with an error code. The check comes before any new allocation,
    // because the freed slot may be handed out again and the same address would then be valid.
    EXPECT_EQ(SQLFreeStmt(x.a, SQL_CLOSE), SQL_INVALID_HANDLE);
    // The same call failed for b while a held the name, so success here shows that the drop gave
    // it up.
    EXPECT_EQ(set_name(fresh, "orders_cur"), SQL_SUCCESS);
}

// Allocation needs a connected connection and an output pointer; SQL_UNBIND clears the
// data pointers and keeps the ARD's count.
TEST_F(Stmt, AllocationAndUnbind)
{
    conn idle;
    // A recognisable value that is never dereferenced; finding it unchanged afterwards shows that
    // a failed allocation does not write to the output.
    SQLHANDLE out = reinterpret_cast<SQLHANDLE>(0x1234);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, idle.handle, &out), SQL_ERROR);
    EXPECT_EQ(idle.first(SQL_ERROR).native, -11017);
    EXPECT_EQ(idle.first(SQL_ERROR).state, "08003");
    EXPECT_EQ(out, reinterpret_cast<SQLHANDLE>(0x1234));
    session s;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, s.c.handle, nullptr), SQL_ERROR);
    // With no statement to carry the diagnostic, it is placed on the connection.
    EXPECT_EQ(s.c.first(SQL_ERROR).native, -11066);

    SQLHSTMT h = s.alloc();
    EXPECT_EQ(st(h)->h.state, 1);
    EXPECT_EQ(st(h)->ard.capacity, 5);
    // The connection's setting is taken over with a floor of 4096: a setting of 1000 would give
    // 4096, and 8000 would stay 8000.
    EXPECT_EQ(st(h)->fetch_buffer_size, s.c.dbc()->settings.fetch_buffer_size < 4096 ? 4096
                                                                                  : s.c.dbc()->settings.fetch_buffer_size);
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
    char buf[2][16];
    for (SQLSMALLINT col = 1; col <= 2; ++col) {
        // The type is set before the data pointer, because in ODBC setting such a field of a
        // record unbinds it again.
        ASSERT_EQ(SQLSetDescField(ard, col, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_CHAR), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescField(ard, col, SQL_DESC_DATA_PTR, buf[col - 1], 0), SQL_SUCCESS);
    }
    EXPECT_EQ(SQLFreeStmt(h, SQL_UNBIND), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    // Starts as a non-null pointer, so the nullptr checked below can only come from the call.
    SQLPOINTER data = buf;
    EXPECT_EQ(SQLGetDescField(ard, 2, SQL_DESC_DATA_PTR, &data, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(data, nullptr);
    // SQL_RESET_PARAMS clears the parameter pointers of the current APD.
    SQLLEN ind = 0;
    // The pointers are written directly into the record, which avoids binding a real parameter.
    // Records are numbered from 1 here, as parameters are.
    st(h)->apd.recs[1].indicator_ptr = &ind;
    st(h)->apd.recs[1].data_ptr = buf;
    EXPECT_EQ(SQLFreeStmt(h, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(st(h)->apd.recs[1].indicator_ptr, nullptr);
    EXPECT_EQ(st(h)->apd.recs[1].data_ptr, nullptr);
    EXPECT_EQ(SQLFreeStmt(h, SQL_DROP), SQL_SUCCESS);
}

// Every statement attribute: (attribute, value, state, scrollable cursors, result, read back).
TEST_F(Stmt, Attributes)
{
    session plain("logged");
    session scroll("logged", "ENABLESCROLLABLECURSORS=1;");
    session deferred("logged");
    // The flag is set on the connection's record directly; the OPTMSG row with which 2 depends on
    // it.
    deferred.c.dbc()->deferred_prepare = 1;
    // Lies outside the values the rows read back, so it cannot be mistaken for one of them.
    constexpr SQLLEN none = -999;
    struct row {
        SQLINTEGER attribute;
        SQLLEN value;
        int32_t state;
        int which; // 0 plain, 1 scrollable cursors, 2 deferred prepare on the connection
        SQLRETURN rc;
        int32_t native;
        SQLLEN back; // none: not read
        // Matters to the two rows that set the concurrency in state 8: with 0 the state gives
        // 11067, and with 1 the same call gives 11119.
        int32_t end_of_data = 0;
    };
    // After a refused value the read back shows the default, as NOSCAN set to 2 still reads 0. A
    // value that the driver replaces gives 11007 and reads as the replacement: a fetch buffer of
    // 100 becomes 4096 and one of 40000 becomes 32767, while 8000 is kept. The error also depends
    // on the state: setting the concurrency gives 11119 in states 2 and 3 and 11031 in state 5.
    // METADATA_ID is accepted even in state 9.
    const std::vector<row> rows = {
        {SQL_ATTR_QUERY_TIMEOUT, 5, 1, 0, SQL_ERROR, -11092, none},
        {SQL_ATTR_ENABLE_AUTO_IPD, 1, 1, 0, SQL_ERROR, -11092, none},
        {SQL_ATTR_MAX_ROWS, 25, 1, 0, SQL_SUCCESS, 0, 25},
        {SQL_ATTR_MAX_ROWS, 25, 5, 0, SQL_SUCCESS, 0, 25},
        {SQL_ATTR_MAX_ROWS, 25, 8, 0, SQL_ERROR, -11067, none},
        {SQL_ATTR_NOSCAN, 1, 1, 0, SQL_SUCCESS, 0, 1},
        {SQL_ATTR_NOSCAN, 2, 1, 0, SQL_ERROR, -11066, 0},
        {SQL_ATTR_MAX_LENGTH, 300, 1, 0, SQL_SUCCESS, 0, 300},
        {SQL_ATTR_ASYNC_ENABLE, 1, 1, 0, SQL_ERROR, -11092, none},
        {SQL_ATTR_ASYNC_ENABLE, 7, 1, 0, SQL_ERROR, -11066, none},
        {SQL_ATTR_ROW_BIND_TYPE, 64, 1, 0, SQL_SUCCESS, 0, 64},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, 1, 0, SQL_SUCCESS_WITH_INFO, -11007, SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, 1, 1, SQL_SUCCESS_WITH_INFO, -11007, SQL_CURSOR_STATIC},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, 1, 0, SQL_SUCCESS_WITH_INFO, -11007, SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, 1, 1, SQL_SUCCESS, 0, SQL_CURSOR_STATIC},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, 1, 1, SQL_SUCCESS_WITH_INFO, -11007, SQL_CURSOR_STATIC},
        {SQL_ATTR_CURSOR_TYPE, 9, 1, 1, SQL_ERROR, -11066, SQL_CURSOR_FORWARD_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, 1, 0, SQL_SUCCESS, 0, SQL_CONCUR_LOCK},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER, 1, 0, SQL_SUCCESS_WITH_INFO, -11007, SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, 9, 1, 0, SQL_ERROR, -11066, SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, 2, 0, SQL_ERROR, -11119, SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, 3, 0, SQL_ERROR, -11119, SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, 5, 0, SQL_ERROR, -11031, SQL_CONCUR_READ_ONLY},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, 8, 0, SQL_ERROR, -11067, none},
        {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, 8, 0, SQL_ERROR, -11119, none, 1},
        {SQL_ATTR_KEYSET_SIZE, 0, 1, 0, SQL_SUCCESS, 0, 0},
        {SQL_ATTR_KEYSET_SIZE, 10, 1, 0, SQL_SUCCESS_WITH_INFO, -11007, 0},
        {SQL_ROWSET_SIZE, 0, 1, 0, SQL_ERROR, -11066, 1},
        {SQL_ROWSET_SIZE, 4, 1, 0, SQL_SUCCESS, 0, 4},
        {SQL_ATTR_SIMULATE_CURSOR, 0, 1, 0, SQL_ERROR, -11097, none},
        {SQL_ATTR_CURSOR_SENSITIVITY, 0, 1, 0, SQL_ERROR, -11097, none},
        {SQL_ATTR_RETRIEVE_DATA, 0, 1, 0, SQL_SUCCESS, 0, 0},
        {SQL_ATTR_RETRIEVE_DATA, 2, 1, 0, SQL_ERROR, -11092, 1},
        {SQL_ATTR_USE_BOOKMARKS, 2, 1, 0, SQL_SUCCESS, 0, 2},
        {SQL_ATTR_USE_BOOKMARKS, 3, 1, 0, SQL_ERROR, -11066, 0},
        {SQL_ATTR_ROW_NUMBER, 1, 1, 0, SQL_ERROR, -11073, none},
        {SQL_GET_BOOKMARK, 1, 1, 0, SQL_ERROR, -11073, none},
        {SQL_ATTR_PARAM_BIND_TYPE, 32, 1, 0, SQL_SUCCESS, 0, 32},
        {SQL_ATTR_PARAMSET_SIZE, 10, 1, 0, SQL_SUCCESS, 0, 10},
        {SQL_ATTR_ROW_ARRAY_SIZE, 0, 1, 0, SQL_ERROR, -11066, 1},
        {SQL_ATTR_ROW_ARRAY_SIZE, 20, 6, 0, SQL_SUCCESS, 0, 20},
        {SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE, SQL_C_BINARY, 1, 0, SQL_SUCCESS, 0, SQL_C_BINARY},
        {SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE, 4, 1, 0, SQL_ERROR, -11066, none},
        {SQL_VLM_ATTR_ENABLE_INSERT_CURSORS, 1, 1, 0, SQL_SUCCESS, 0, 1},
        {SQL_VLM_ATTR_ODBC_TYPES_ONLY, 2, 1, 0, SQL_ERROR, -11066, none},
        {SQL_VLM_ATTR_FETCH_BUFFER_SIZE, 100, 1, 0, SQL_SUCCESS_WITH_INFO, -11007, 4096},
        {SQL_VLM_ATTR_FETCH_BUFFER_SIZE, 40000, 1, 0, SQL_SUCCESS_WITH_INFO, -11007, 32767},
        {SQL_VLM_ATTR_FETCH_BUFFER_SIZE, 8000, 1, 0, SQL_SUCCESS, 0, 8000},
        {SQL_VLM_ATTR_OPTMSG, 1, 1, 0, SQL_SUCCESS, 0, 1},
        {SQL_VLM_ATTR_OPTMSG, 1, 1, 2, SQL_SUCCESS_WITH_INFO, -11007, 0},
        {SQL_VLM_ATTR_OPTMSG, 3, 1, 0, SQL_ERROR, -11066, 0},
        {SQL_VLM_ATTR_LO_AUTOMATIC, 1, 1, 0, SQL_SUCCESS, 0, 1},
        {SQL_VLM_ATTR_AUTOFREE, 1, 4, 0, SQL_SUCCESS, 0, 1},
        {SQL_VLM_ATTR_AUTOFREE, 1, 3, 0, SQL_ERROR, -11067, 0},
        {SQL_VLM_ATTR_DEFERRED_PREPARE, 1, 1, 0, SQL_SUCCESS, 0, 1},
        {SQL_VLM_ATTR_DEFERRED_PREPARE, 1, 2, 0, SQL_ERROR, -11067, 0},
        {SQL_VLM_ATTR_VMB_CHAR_LEN_EXACT, 1, 1, 0, SQL_SUCCESS, 0, 1},
        {SQL_VLM_ATTR_ROWS_PER_BUFFER, 1, 1, 0, SQL_ERROR, -11095, none},
        {SQL_VLM_ATTR_LAST_ROWID, 1, 1, 0, SQL_ERROR, -11073, 0},
        {SQL_VLM_ATTR_LAST_SERIAL, 1, 1, 0, SQL_ERROR, -11073, 0},
        {SQL_ATTR_IMP_ROW_DESC, 0, 1, 0, SQL_ERROR, -11123, none},
        {SQL_ATTR_METADATA_ID, 1, 1, 0, SQL_SUCCESS, 0, 1},
        {SQL_ATTR_METADATA_ID, 1, 9, 0, SQL_SUCCESS, 0, none},
        {SQL_ATTR_METADATA_ID, 2, 1, 0, SQL_ERROR, -11066, 0},
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, 1, 0, SQL_SUCCESS_WITH_INFO, -11007, SQL_NONSCROLLABLE},
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, 1, 1, SQL_SUCCESS, 0, SQL_SCROLLABLE},
        {SQL_ATTR_CURSOR_SCROLLABLE, 5, 1, 1, SQL_ERROR, -11066, SQL_NONSCROLLABLE},
        {SQL_VLM_ATTR_OPTIMIZE_AUTOCOMMIT, 1, 1, 0, SQL_ERROR, -11073, none},
        {SQL_VLM_ATTR_OPTOFC, 1, 1, 0, SQL_ERROR, -11073, none},
        {9999, 1, 1, 0, SQL_ERROR, -11073, none},
    };
    // Indexed by the row's which, so the order has to match the numbers given there.
    session *by[3] = {&plain, &scroll, &deferred};
    for (const row &r : rows) {
        SCOPED_TRACE("attribute " + std::to_string(r.attribute) + " value " + std::to_string(r.value) + " state " +
                     std::to_string(r.state) + " connection " + std::to_string(r.which));
        // A new statement for each row keeps an attribute set by one row from showing up as the
        // default in another.
        SQLHSTMT h = by[r.which]->alloc();
        put_in_state(h, r.state);
        // Set before the call, since the driver looks at it together with the state.
        st(h)->end_of_data = static_cast<int16_t>(r.end_of_data);
        const SQLRETURN rc = SQLSetStmtAttr(h, r.attribute, reinterpret_cast<SQLPOINTER>(r.value), 0);
        const diag d = first_of(h, rc);
        EXPECT_EQ(rc, r.rc);
        EXPECT_EQ(d.native, r.native);
        if (r.back != none) {
            SQLULEN got = 0xdeadbeef;
            SQLINTEGER length = 0;
            // Reading has a state gate too, so the row's state is replaced before the value is
            // fetched.
            put_in_state(h, 1);
            ASSERT_EQ(SQLGetStmtAttr(h, r.attribute, &got, sizeof got, &length), SQL_SUCCESS)
                << first_of(h, SQL_ERROR).native;
            // Some attributes are 4 bytes wide and others fill a SQLULEN, and the reported length
            // tells which. A 4-byte value is narrowed first, so that bytes the driver did not
            // write are ignored and a negative value keeps its sign.
            const SQLLEN value = length == 4 ? static_cast<SQLLEN>(static_cast<SQLINTEGER>(got)) : static_cast<SQLLEN>(got);
            EXPECT_EQ(value, r.back);
        }
        // A drop is refused in states 8 and 9, so without this the rows using them would keep
        // their statements.
        put_in_state(h, 1);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    }
}

// The attributes that are only read, and the state gate of reading.
TEST_F(Stmt, ReadOnlyValues)
{
    session s;
    SQLHSTMT h = s.alloc();
    SQLULEN got = 0;
    // A new statement is not on a row, so there is no number to give.
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_ROW_NUMBER, &got, sizeof got, nullptr), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11031);
    put_in_state(h, 6);
    st(h)->current_row_number = 7;
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_ROW_NUMBER, &got, sizeof got, nullptr), SQL_SUCCESS);
    EXPECT_EQ(got, 7u);
    // A static cursor counts from the rowset instead: it starts at row 11 and the position is its
    // third row, so 11 + 3 - 1 = 13. The 7 set above is ignored.
    st(h)->cursor_type = SQL_CURSOR_STATIC;
    st(h)->first_row = 11;
    st(h)->rowset_row = 3;
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_ROW_NUMBER, &got, sizeof got, nullptr), SQL_SUCCESS);
    EXPECT_EQ(got, 13u);
    SQLINTEGER v = 0, length = 0;
    // The bookmark is refused until bookmarks are turned on. It then gives current_row_number, 7,
    // although the row number of the same static cursor is 13.
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_GET_BOOKMARK, &v, sizeof v, nullptr), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11068);
    st(h)->use_bookmarks = SQL_UB_VARIABLE;
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_GET_BOOKMARK, &v, sizeof v, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 7);
    // Both values can be read here, while the table in Attributes shows that setting them is
    // refused with 11073.
    st(h)->rowid = 258;
    st(h)->serial = 99;
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_VLM_ATTR_LAST_ROWID, &v, sizeof v, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 258);
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_VLM_ATTR_LAST_SERIAL, &v, sizeof v, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 99);
    // Rows per buffer: none before a row size is known, then 32767 / the row size.
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_VLM_ATTR_ROWS_PER_BUFFER, &v, sizeof v, &length), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11031);
    // 32767 / 100 is 327.67, and the fraction is dropped, which gives the 327 expected below.
    st(h)->row_size = 100;
    // Minus one is no possible row count, so it shows whether anything was written. The call with
    // 2 bytes still reports success.
    v = -1;
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_VLM_ATTR_ROWS_PER_BUFFER, &v, 2, &length), SQL_SUCCESS);
    EXPECT_EQ(v, -1) << "a buffer under 4 bytes receives nothing";
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_VLM_ATTR_ROWS_PER_BUFFER, &v, 4, &length), SQL_SUCCESS);
    EXPECT_EQ(v, 327);
    EXPECT_EQ(length, 4);
    // The implementation descriptors are the statement's own; reads in state 8 are refused.
    SQLHDESC ird = nullptr;
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(ird, &st(h)->ird);
    // These three give the same numbers for reading as Attributes expects for setting.
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, &got, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11092);
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_SIMULATE_CURSOR, &got, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11097);
    EXPECT_EQ(SQLGetStmtAttr(h, 9999, &got, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11073);
    put_in_state(h, 8);
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_MAX_ROWS, &got, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11067);
    put_in_state(h, 1);
    // Under ODBC 2 behaviour setting rows per buffer is 11066.
    s.c.dbc()->h.parent->state = 1;
    // The version is written into the record because ODBC lets an application choose it only
    // before a connection is allocated. Under version 3 the same attribute gives 11095.
    static_cast<cli_env *>(s.c.env)->odbc_version = 2;
    EXPECT_EQ(SQLSetStmtAttr(h, SQL_VLM_ATTR_ROWS_PER_BUFFER, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11066);
    // The version and the environment's state are put back before the session is used any further.
    static_cast<cli_env *>(s.c.env)->odbc_version = 3;
    s.c.dbc()->h.parent->state = 2;
    // Large objects as ordinary columns stay on while the connection wants ODBC types only.
    s.c.dbc()->settings.odbc_types_only = 1;
    // The null pointer is the value 0, so this tries to turn the attribute off. The reason for the
    // refusal is in the secondary number.
    EXPECT_EQ(SQLSetStmtAttr(h, SQL_VLM_ATTR_LO_AUTOMATIC, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(first_of(h, SQL_ERROR).native, -11060);
    EXPECT_EQ(first_of(h, SQL_ERROR).secondary, -11415);
    // Put back so that the setting does not affect the checks that follow.
    s.c.dbc()->settings.odbc_types_only = 0;
    // Deferred prepare on refuses OPTMSG; OPTMSG on refuses deferred prepare.
    EXPECT_EQ(SQLSetStmtAttr(h, SQL_VLM_ATTR_OPTMSG, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    // With OPTMSG already on, the request is answered with a warning and the attribute still reads
    // 0 afterwards. The deferred connection in Attributes tests the opposite order.
    EXPECT_EQ(SQLSetStmtAttr(h, SQL_VLM_ATTR_DEFERRED_PREPARE, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_VLM_ATTR_DEFERRED_PREPARE, &v, 4, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 0);
}

// SQLSetScrollOptions: its state gate, its checks, and the cursor type it sets.
TEST_F(Stmt, ScrollOptions)
{
    session plain, scroll("logged", "ENABLESCROLLABLECURSORS=1;");
    struct row {
        session *on;
        int32_t state;
        SQLUSMALLINT concurrency;
        // Holds either one of the SQL_SCROLL constants, which are zero or negative, or a positive
        // keyset size. With a rowset of 5, a size of 3 is smaller than the rowset and gives 11087,
        // while 8 passes that check and is refused as unsupported with 11092.
        SQLLEN keyset;
        SQLUSMALLINT rowset;
        SQLRETURN rc;
        int32_t native;
        SQLULEN cursor_type;
    };
    // This call is stricter than the cursor type attribute: a dynamic cursor is an error here,
    // where the attribute settles for a static one with a warning. A keyset-driven request does
    // become static, and without any warning. On the plain connection a static request falls back
    // to forward only.
    const std::vector<row> rows = {
        {&plain, 1, SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 5, SQL_SUCCESS, 0, SQL_CURSOR_FORWARD_ONLY},
        {&plain, 1, SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 5, SQL_SUCCESS_WITH_INFO, -11007, SQL_CURSOR_FORWARD_ONLY},
        {&scroll, 1, SQL_CONCUR_READ_ONLY, SQL_SCROLL_KEYSET_DRIVEN, 5, SQL_SUCCESS, 0, SQL_CURSOR_STATIC},
        {&scroll, 1, SQL_CONCUR_READ_ONLY, SQL_SCROLL_DYNAMIC, 5, SQL_ERROR, -11092, SQL_CURSOR_FORWARD_ONLY},
        {&scroll, 1, SQL_CONCUR_LOCK, SQL_SCROLL_STATIC, 5, SQL_ERROR, -11092, SQL_CURSOR_FORWARD_ONLY},
        {&scroll, 1, 9, SQL_SCROLL_STATIC, 5, SQL_ERROR, -11088, SQL_CURSOR_FORWARD_ONLY},
        {&scroll, 1, SQL_CONCUR_READ_ONLY, 3, 5, SQL_ERROR, -11087, SQL_CURSOR_FORWARD_ONLY},
        {&scroll, 1, SQL_CONCUR_READ_ONLY, 8, 5, SQL_ERROR, -11092, SQL_CURSOR_FORWARD_ONLY},
        {&scroll, 1, SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 0, SQL_ERROR, -11087, SQL_CURSOR_FORWARD_ONLY},
        {&scroll, 2, SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 5, SQL_ERROR, -11067, SQL_CURSOR_FORWARD_ONLY},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("keyset " + std::to_string(r.keyset) + " concurrency " + std::to_string(r.concurrency));
        SQLHSTMT h = r.on->alloc();
        put_in_state(h, r.state);
        const SQLRETURN rc = SQLSetScrollOptions(h, r.concurrency, r.keyset, r.rowset);
        EXPECT_EQ(rc, r.rc);
        EXPECT_EQ(first_of(h, rc).native, r.native);
        // Needed before the reads and the drop, as one row leaves the statement in state 2.
        put_in_state(h, 1);
        // Neither starting value is expected by any row, so a read that wrote nothing would be
        // noticed.
        SQLULEN type = 99, rowset = 0;
        EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(type, r.cursor_type);
        EXPECT_EQ(SQLGetStmtAttr(h, SQL_ROWSET_SIZE, &rowset, 0, nullptr), SQL_SUCCESS);
        // A refused call must not take effect in part: the rowset size stays at its default of 1,
        // just as the cursor type stays forward only.
        EXPECT_EQ(rowset, r.rc == SQL_ERROR ? 1u : r.rowset);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    }
}

// One explicit ARD on two statements; freeing it gives both their implicit ARD back.  Only
// an explicit descriptor of the statement's own connection can be associated.
TEST_F(Stmt, ExplicitDescriptors)
{
    session s, t;
    SQLHSTMT a = s.alloc(), b = s.alloc(), other = t.alloc();
    SQLHDESC desc = nullptr, foreign = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, s.c.handle, &desc), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, t.c.handle, &foreign), SQL_SUCCESS);
    for (SQLHSTMT h : {a, b}) {
        // Raised by hand so that the change of descriptor can be seen to clear it; conversions
        // chosen for the old descriptor do not fit the new one.
        st(h)->bindings_ready = 1;
        EXPECT_EQ(SQLSetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS);
        EXPECT_EQ(st(h)->bindings_ready, 0) << "the columns' conversions are chosen again";
        SQLHDESC cur = nullptr;
        EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &cur, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(cur, desc);
    }
    // Row attributes now go to the explicit descriptor.
    EXPECT_EQ(SQLSetStmtAttr(a, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(9), 0), SQL_SUCCESS);
    // The value lands in the descriptor and not in statement a, so b, which shares the descriptor,
    // is subject to it as well.
    EXPECT_EQ(static_cast<cli_desc *>(desc)->array_size, 9);
    // Both statements still use the descriptor at this point, so freeing it must redirect each of
    // them; otherwise they would point at a freed record.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    for (SQLHSTMT h : {a, b}) {
        SQLHDESC cur = nullptr;
        EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &cur, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(cur, &st(h)->ard);
    }
    struct row {
        const char *what;
        SQLINTEGER attribute;
        SQLPOINTER value;
        int32_t native;
        const char *sqlstate;
    };
    int not_a_handle = 0;
    // Each kind of wrong descriptor has its own SQLSTATE: HY024 for a real explicit descriptor on
    // the wrong connection, HY017 for one that was allocated implicitly, and HY009 for something
    // that is not a descriptor.
    const std::vector<row> rows = {
        {"a descriptor of another connection", SQL_ATTR_APP_PARAM_DESC, foreign, -11095, "HY024"},
        {"an implementation descriptor", SQL_ATTR_APP_ROW_DESC, &st(b)->ird, -11123, "HY017"},
        {"another statement's implicit ARD", SQL_ATTR_APP_ROW_DESC, &st(b)->ard, -11123, "HY017"},
        {"no handle at all", SQL_ATTR_APP_ROW_DESC, &not_a_handle, -11066, "HY009"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(SQLSetStmtAttr(a, r.attribute, r.value, 0), SQL_ERROR);
        EXPECT_EQ(first_of(a, SQL_ERROR).native, r.native);
        EXPECT_EQ(first_of(a, SQL_ERROR).state, r.sqlstate);
    }
    // A NULL value or the statement's own descriptor detaches; a drop detaches too.
    EXPECT_EQ(SQLSetStmtAttr(other, SQL_ATTR_APP_PARAM_DESC, foreign, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(other, SQL_ATTR_APP_PARAM_DESC, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(st(other)->cur_apd, &st(other)->apd);
    // The descriptor keeps the statements using it in a list that starts at first_child, so an
    // empty list shows that the link was removed on both sides.
    EXPECT_EQ(static_cast<cli_desc *>(foreign)->h.first_child, nullptr);
    EXPECT_EQ(SQLSetStmtAttr(other, SQL_ATTR_APP_PARAM_DESC, foreign, 0), SQL_SUCCESS);
    // The statement is dropped while attached again. If the drop did not take it off the list,
    // freeing the descriptor would follow a link to a statement that is gone.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, other), SQL_SUCCESS);
    EXPECT_EQ(static_cast<cli_desc *>(foreign)->h.first_child, nullptr);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, foreign), SQL_SUCCESS);
}

// Heap allocations of the process, counted by the sanitizer's allocator hooks.
std::atomic<long> g_allocations{0};
// Runs inside the allocator, so it must not allocate anything itself. The count needs no ordering
// with other memory, which is why relaxed is enough.
void count_malloc(const volatile void *, size_t) { g_allocations.fetch_add(1, std::memory_order_relaxed); }
// Does nothing, but the hooks are installed as a pair.
void count_free(const volatile void *) {}

// Statement slots are reused: once the pool has grown, allocating and freeing a statement
// takes nothing from the heap; the 17th statement at once takes a second block.
TEST_F(Stmt, PoolReuse)
{
    session s;
    auto *env = static_cast<cli_env *>(s.c.env);
    // Walks the list of all slots and counts those marked as the first of their block, which gives
    // the number of blocks allocated so far.
    auto blocks = [&] {
        int n = 0;
        for (cli_handle *h = env->stmt_pool.head; h != nullptr; h = h->next_slot)
            n += (h->slot_flags & CLI_SLOT_BLOCK_FIRST) != 0 ? 1 : 0;
        return n;
    };
    std::vector<SQLHSTMT> held;
    // Sixteen statements fill one block, so the next allocation has to add another.
    for (int i = 0; i < 16; ++i)
        held.push_back(s.alloc());
    EXPECT_EQ(blocks(), 1);
    held.push_back(s.alloc());
    EXPECT_EQ(blocks(), 2);
    for (SQLHSTMT h : held)
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    // Warm the slot once, then count.
    SQLHSTMT h = s.alloc();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    // The weak symbol is null without a sanitizer. The skip comes this late so that the block
    // counts above are checked in all builds.
    if (__sanitizer_install_malloc_and_free_hooks == nullptr)
        GTEST_SKIP() << "counting needs a sanitizer's allocator";
    ASSERT_EQ(__sanitizer_install_malloc_and_free_hooks(count_malloc, count_free), 1);
    g_allocations = 0;
    // The result is collected in a flag and checked after the loop, because a test macro could
    // allocate memory itself and spoil the count.
    bool ok = true;
    for (int i = 0; i < 10000 && ok; ++i) {
        SQLHANDLE t = nullptr;
        ok = SQLAllocHandle(SQL_HANDLE_STMT, s.c.handle, &t) == SQL_SUCCESS &&
             SQLFreeHandle(SQL_HANDLE_STMT, t) == SQL_SUCCESS;
    }
    // Read straight after the loop, before anything else can add to the counter.
    const long counted = g_allocations.load();
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(counted, 0);
    // Still two: freed statements leave their blocks in the pool, which is what makes the loop
    // free of heap allocations.
    EXPECT_EQ(blocks(), 2);
}

// Two threads naming statements of one connection with one name: exactly one gets it.
TEST_F(Stmt, ConcurrentNamesOnOneConnection)
{
    session s;
    // Whether the two calls really meet depends on timing, so the race is repeated with new
    // statements each time.
    for (int round = 0; round < 50; ++round) {
        SQLHSTMT a = s.alloc(), b = s.alloc();
        // Each thread writes its own variable and both are joined before the results are read, so
        // the test adds no race of its own.
        SQLRETURN ra = SQL_ERROR, rb = SQL_ERROR;
        std::thread ta([&] { ra = set_name_narrow(a, "racing_cursor"); });
        std::thread tb([&] { rb = set_name_narrow(b, "racing_cursor"); });
        ta.join();
        tb.join();
        // Two successes would mean that the check for a duplicate and the storing of the name are
        // not one step; none would mean that each refused the other.
        EXPECT_EQ((ra == SQL_SUCCESS ? 1 : 0) + (rb == SQL_SUCCESS ? 1 : 0), 1) << "round " << round;
        // Both drops are needed before the next round, since the winner's name has to be free
        // again.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, a), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, b), SQL_SUCCESS);
    }
}

// The release request on the wire: a statement with a server statement sends SQ_ID and
// SQ_RELEASE when it is dropped, or keeps them for the next request under OPTMSG; one
// without sends nothing; a disconnect drops the statements left; a closing session's drop
// sends nothing.
TEST_F(Stmt, ReleaseRequest)
{
    auto &servers = Servers::get();
    const std::string query = "select 1 as a";
    session s;
    SQLHSTMT h = s.alloc();
    // Marks a position in the log of the wire, and wire_sent_since lists what was sent after it.
    // It is taken after the preparation steps in each case below, so that their messages are left
    // out.
    size_t at = servers.wire_size();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    EXPECT_EQ(servers.wire_sent_since(at), "") << "no server statement";
    h = s.alloc();
    ASSERT_GE(server_prepare(h, query), 0);
    at = servers.wire_size();
    EXPECT_EQ(SQLFreeStmt(h, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(servers.wire_sent_since(at), "SQ_ID SQ_RELEASE");
    // A statement run directly goes back to allocated through a release when its cursor closes.
    h = s.alloc();
    ASSERT_GE(server_prepare(h, query), 0);
    server_open(h);
    // Marks the statement as not prepared, as after a direct execution, although server_prepare
    // was used to give it a server statement.
    put_in_state(h, 5, false, true);
    at = servers.wire_size();
    EXPECT_EQ(SQLCloseCursor(h), SQL_SUCCESS) << first_of(h, SQL_ERROR).native;
    EXPECT_EQ(st(h)->h.state, 1);
    // The identifier is forgotten along with the release, so a later drop has nothing left to
    // release.
    EXPECT_EQ(st(h)->stmt_id, -1);
    // No separate SQ_CLOSE is sent before the release, even though the cursor was open.
    EXPECT_EQ(servers.wire_sent_since(at), "SQ_ID SQ_RELEASE");
    // A prepared query's cursor is closed on the server and the statement stays prepared.
    ASSERT_GE(server_prepare(h, query), 0);
    // The same handle is used again after its release, now as a prepared query. It is left with
    // its server statement on purpose, for the disconnect further down.
    server_open(h);
    put_in_state(h, 6);
    at = servers.wire_size();
    EXPECT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << first_of(h, SQL_ERROR).native;
    EXPECT_EQ(st(h)->h.state, 3);
    EXPECT_EQ(servers.wire_sent_since(at), "SQ_ID SQ_CLOSE");
    // Under OPTMSG the release waits for the next request: here the disconnect's.
    SQLHSTMT kept = s.alloc();
    ASSERT_GE(server_prepare(kept, query), 0);
    ASSERT_EQ(SQLSetStmtAttr(kept, SQL_VLM_ATTR_OPTMSG, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    at = servers.wire_size();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, kept), SQL_SUCCESS);
    // The handle is gone on the client while its release has not been sent yet.
    EXPECT_EQ(servers.wire_sent_since(at), "");
    // The disconnect drops what is left (h, still prepared) and sends the kept release with its own.
    EXPECT_EQ(SQLDisconnect(s.c.handle), SQL_SUCCESS) << s.c.first(SQL_ERROR).text;
    // One pair of messages belongs to the kept statement and one to h, and both go out before
    // SQ_EXIT ends the session.
    EXPECT_EQ(servers.wire_sent_since(at), "SQ_ID SQ_RELEASE SQ_ID SQ_RELEASE SQ_EXIT");
    EXPECT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_INVALID_HANDLE) << "dropped by the disconnect";

    // A session that is gone: its statements are dropped without a word.
    session gone;
    SQLHSTMT g = gone.alloc();
    // The statement gets a real server statement and an open cursor, so a drop on a live
    // connection would have something to send.
    ASSERT_GE(server_prepare(g, query), 0);
    server_open(g);
    put_in_state(g, 6);
    int32_t warn = 0;
    at = servers.wire_size();
    EXPECT_EQ(cli_session_close(gone.c.dbc(), 1, 0, &warn), SQL_SUCCESS);
    EXPECT_EQ(servers.wire_sent_since(at), "");
    // The handle has become invalid although nothing went over the wire, so closing the session
    // did drop the statement on the client side.
    EXPECT_EQ(SQLFreeStmt(g, SQL_CLOSE), SQL_INVALID_HANDLE);
}

} // namespace
} // namespace conn_test
