// The driver's XA switch against the stand-in: the flag checks of every entry point, the
// information string of xa_open, the messages each call sends (read from the binary wire
// trace, with their flags), the codes and the diagnostics posted on the XA connection.
#include "connect_fixture.h"

#include "xa_conn.h"

#include <atomic>
#include <thread>

using namespace conn_test;

namespace {

// The tests call the driver through the entries of this record, the way a transaction manager
// does.
xa_switch_t *sw() { return _fnvelm_xa_switch(); }

// The server's rollback result of a branch ended with TMFAIL.
constexpr int xa_rbrollback = 100;

// A fresh rmid for each use: the list keeps the entries of every test of the process.
int next_rmid()
{
    // A plain static counter without a lock: it must be called from one thread at a time. The
    // threaded test draws its numbers on the main thread for that reason.
    static int n = 1000;
    return ++n;
}

// The two parts lie end to end in data with no separator, and the lengths alone tell where the
// second begins. Together they must fit the 128 bytes of data.
XID make_xid(const std::string &gtrid, const std::string &bqual, long format = 7)
{
    XID x{};
    x.formatID = format;
    x.gtrid_length = static_cast<long>(gtrid.size());
    x.bqual_length = static_cast<long>(bqual.size());
    std::memcpy(x.data, gtrid.data(), gtrid.size());
    std::memcpy(x.data + gtrid.size(), bqual.data(), bqual.size());
    return x;
}

// Keeps the low 32 bits, the width of the flags on the wire. Without the mask a negative long
// would print sixteen digits where long has 64 bits.
std::string hex(long v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%lx", static_cast<unsigned long>(v) & 0xFFFFFFFFul);
    return b;
}

// The XA messages (and SQ_DBCLOSE) the client sent since `from`, each with its flags in
// hexadecimal: "SQ_XSTART/8000000".
std::string xa_sent_since(size_t from)
{
    // The caller takes wire_size() before the call under test and passes it as from, so messages
    // of the setup stay out of the result.
    const std::string printed = Servers::get().wire_printed_since(from);
    std::string out;
    // client follows the direction of the block being read. pending is set while the last message
    // listed still waits for its flags, so a later "Flags: " line cannot be added to it a second
    // time.
    bool client = false, pending = false;
    std::istringstream in(printed);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C->S", 0) == 0 || line.rfind("S->C", 0) == 0) {
            client = line.rfind("C->S", 0) == 0;
            continue;
        }
        if (!client)
            continue;
        // A message name is a line led by a tab. SQ_DBCLOSE is listed without flags, so it leaves
        // nothing pending.
        if (line.rfind("\tSQ_X", 0) == 0 || line == "\tSQ_DBCLOSE") {
            out += (out.empty() ? "" : " ") + line.substr(1);
            pending = line != "\tSQ_DBCLOSE";
            continue;
        }
        // The trace prints flags in decimal and the expectations use hexadecimal: 134217728
        // becomes 8000000, the value of TMRESUME.
        const size_t f = line.find("Flags: ");
        if (pending && f != std::string::npos) {
            out += "/" + hex(std::stol(line.substr(f + 7)));
            pending = false;
        }
    }
    return out;
}

// The data source of the XA open by name: its user and password kept in the data source.
void add_xa_dsn()
{
    // The section is appended to odbc.ini, and SetUp runs for each test. Without this guard the
    // file would gain the same section again and again.
    static bool added = false;
    if (added)
        return;
    added = true;
    std::ofstream(Servers::get().root() + "/odbc.ini", std::ios::app)
        << "[xadsn]\nDriver = none\nDATABASE = conndb\nSERVER = velmsrv\nUID = " << user << "\nPWD = " << password
        << "\nCLIENT_LOCALE = en_US.utf8\nDB_LOCALE = en_US.utf8\n";
}

// The form xa_open expects: a decimal number, a bar, then a connection string or the name of a
// data source.
std::string info_of(int number) { return std::to_string(number) + "|" + conn_string("logged"); }

// The entry point takes a char pointer that is not const, so the string needs storage of its own
// that lasts through the call.
int open_rm(int rmid)
{
    std::string info = info_of(7);
    return sw()->xa_open_entry(info.data(), rmid, TMNOFLAGS);
}

// The result is not checked, because tests also call this for cleanup on an rmid that is already
// closed or was not opened at all.
void close_rm(int rmid)
{
    char empty[] = "";
    sw()->xa_close_entry(empty, rmid, TMNOFLAGS);
}

// Looks into the driver's own list, where 0 means found. The result is null when the list has no
// entry for the rmid.
cli_dbc *connection_of(int rmid)
{
    cli_xa_conn *e = nullptr;
    return cli_xa_list_find(rmid, &e) == 0 ? e->connection : nullptr;
}

// Callers pass positive codes while the records hold negative ones. All records from 1 on are
// searched, so one left by an earlier call matches too unless the list is cleared first.
bool has_diag(cli_dbc *dbc, int32_t native, int32_t secondary)
{
    for (int32_t i = 1; cli_diagrec *r = cli_diag_find(&dbc->h, i); ++i)
        if (r->native == -native && r->secondary == -secondary)
            return true;
    return false;
}

class XaSwitch : public Connect {
protected:
    void SetUp() override
    {
        Connect::SetUp();
        add_xa_dsn();
    }
};

TEST_F(XaSwitch, SwitchRecordAndItsAccessors)
{
    EXPECT_STREQ(sw()->name, "VELMORTA-TESSEL");
    EXPECT_EQ(sw()->flags, TMNOMIGRATE);
    EXPECT_EQ(sw()->version, 0);
    xa_switch_t *got = nullptr;
    // got starts as null, so its match with the record shows that the call stored it.
    EXPECT_EQ(GetXaSwitch(12345, &got), 0);
    EXPECT_EQ(got, sw());
    EXPECT_EQ(GetXaSwitch(0, nullptr), static_cast<int>(0x80070057u)) << "E_INVALIDARG";
}

// Every flag combination the checks tell apart.  An entry point whose checks pass finds no
// entry for the rmid (-3), except xa_open, which is given an rmid already open (0 at once).
TEST_F(XaSwitch, FlagChecks)
{
    // The driver answers XA_OK at once for an rmid that is open, which lets the xa_open rows test
    // the flags without connecting each time.
    const int opened = next_rmid();
    ASSERT_EQ(open_rm(opened), XA_OK);
    const int never = next_rmid();
    enum entry { e_open, e_close, e_start, e_end, e_rollback, e_prepare, e_commit, e_forget, e_recover, e_complete };
    struct row {
        entry e;
        long flags;
        int code;
    };
    // The rows fix which check wins. For xa_end TMASYNC outranks the faulty TMSUSPEND with
    // TMMIGRATE, so XAER_ASYNC comes before XAER_PROTO. For xa_start TMASYNC alone is refused but
    // passes together with TMJOIN, and for xa_commit it passes together with TMONEPHASE and
    // TMNOWAIT. XAER_RMERR in these rows means that the flags were accepted.
    const std::vector<row> rows = {
        {e_open, TMNOFLAGS, XA_OK}, {e_open, TMASYNC, XAER_ASYNC}, {e_open, TMNOWAIT, XAER_INVAL},
        {e_open, TMASYNC | TMNOWAIT, XAER_INVAL},
        {e_close, TMNOFLAGS, XAER_RMERR}, {e_close, TMASYNC, XAER_ASYNC}, {e_close, TMJOIN, XAER_INVAL},
        {e_start, TMNOFLAGS, XAER_RMERR}, {e_start, TMASYNC, XAER_ASYNC}, {e_start, TMNOWAIT, XAER_RMERR},
        {e_start, TMRESUME, XAER_RMERR}, {e_start, TMJOIN, XAER_RMERR}, {e_start, TMASYNC | TMJOIN, XAER_RMERR},
        {e_start, TMNOWAIT | TMRESUME, XAER_RMERR}, {e_start, TMASYNC | TMNOWAIT, XAER_INVAL},
        {e_start, TMRESUME | TMJOIN, XAER_INVAL}, {e_start, TMSUCCESS, XAER_INVAL}, {e_start, TMONEPHASE, XAER_INVAL},
        {e_end, TMSUSPEND, XAER_RMERR}, {e_end, TMSUSPEND | TMASYNC, XAER_ASYNC},
        {e_end, TMSUSPEND | TMMIGRATE, XAER_PROTO}, {e_end, TMSUSPEND | TMMIGRATE | TMASYNC, XAER_ASYNC},
        {e_end, TMSUSPEND | TMNOWAIT, XAER_INVAL}, {e_end, TMSUSPEND | TMSUCCESS, XAER_INVAL},
        {e_end, TMSUCCESS, XAER_RMERR}, {e_end, TMSUCCESS | TMASYNC, XAER_ASYNC},
        {e_end, TMSUCCESS | TMMIGRATE, XAER_INVAL}, {e_end, TMSUCCESS | TMFAIL, XAER_INVAL},
        {e_end, TMFAIL, XAER_RMERR}, {e_end, TMFAIL | TMASYNC, XAER_ASYNC}, {e_end, TMFAIL | TMJOIN, XAER_INVAL},
        {e_end, TMNOFLAGS, XAER_INVAL}, {e_end, TMASYNC, XAER_ASYNC}, {e_end, TMASYNC | TMNOWAIT, XAER_ASYNC},
        {e_end, TMNOWAIT, XAER_INVAL},
        {e_rollback, TMNOFLAGS, XAER_RMERR}, {e_rollback, TMASYNC, XAER_ASYNC}, {e_rollback, TMNOWAIT, XAER_INVAL},
        {e_prepare, TMNOFLAGS, XAER_RMERR}, {e_prepare, TMASYNC, XAER_ASYNC}, {e_prepare, TMONEPHASE, XAER_INVAL},
        {e_forget, TMNOFLAGS, XAER_RMERR}, {e_forget, TMASYNC, XAER_ASYNC}, {e_forget, TMJOIN, XAER_INVAL},
        {e_commit, TMNOFLAGS, XAER_RMERR}, {e_commit, TMONEPHASE, XAER_RMERR}, {e_commit, TMNOWAIT, XAER_RMERR},
        {e_commit, TMONEPHASE | TMNOWAIT | TMASYNC, XAER_RMERR}, {e_commit, TMASYNC, XAER_ASYNC},
        {e_commit, TMJOIN, XAER_INVAL}, {e_commit, TMONEPHASE | TMFAIL, XAER_INVAL},
        {e_recover, TMNOFLAGS, XAER_RMERR}, {e_recover, TMSTARTRSCAN, XAER_RMERR}, {e_recover, TMENDRSCAN, XAER_RMERR},
        {e_recover, TMSTARTRSCAN | TMENDRSCAN, XAER_RMERR}, {e_recover, TMASYNC, XAER_INVAL},
        {e_recover, TMJOIN, XAER_INVAL},
        {e_complete, TMNOFLAGS, XAER_PROTO}, {e_complete, TMASYNC, XAER_PROTO},
    };
    // A well-formed identifier, so that no row fails on its arguments instead of its flags.
    XID x = make_xid("flags", "1");
    XID list[2];
    std::string info = info_of(1);
    int handle = 0, result = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "entry " << r.e << " flags 0x" << hex(r.flags));
        int got = 0;
        switch (r.e) {
        // The string has number 1 while the rmid was opened with 7; an rmid that is open returns
        // XA_OK all the same.
        case e_open: got = sw()->xa_open_entry(info.data(), opened, r.flags); break;
        case e_close: got = sw()->xa_close_entry(info.data(), never, r.flags); break;
        case e_start: got = sw()->xa_start_entry(&x, never, r.flags); break;
        case e_end: got = sw()->xa_end_entry(&x, never, r.flags); break;
        case e_rollback: got = sw()->xa_rollback_entry(&x, never, r.flags); break;
        case e_prepare: got = sw()->xa_prepare_entry(&x, never, r.flags); break;
        case e_commit: got = sw()->xa_commit_entry(&x, never, r.flags); break;
        case e_forget: got = sw()->xa_forget_entry(&x, never, r.flags); break;
        case e_recover: got = sw()->xa_recover_entry(list, 2, never, r.flags); break;
        // xa_complete gives XAER_PROTO even for an open rmid without flags, so no asynchronous
        // call can be completed through this switch.
        case e_complete: got = sw()->xa_complete_entry(&handle, &result, opened, r.flags); break;
        }
        EXPECT_EQ(got, r.code);
    }
    close_rm(opened);
}

// Arguments the entry points refuse before anything is sent: information strings, counts
// and identifiers that the wire's 32-bit fields and 128 data bytes cannot carry.
TEST_F(XaSwitch, ArgumentsRefused)
{
    // An open rmid, so that a refusal must come from the argument: an unknown rmid would give
    // XAER_RMERR instead.
    const int rmid = next_rmid();
    ASSERT_EQ(open_rm(rmid), XA_OK);
    // Taken after the open, whose own messages would otherwise appear in the comparison at the
    // end.
    const size_t before = Servers::get().wire_size();
    struct row {
        const char *why;
        std::function<int()> call;
        int code;
    };
    // The low 32 bits of 2^40 are all 0, so a plain cut to the wire's field would turn this into
    // the valid format 0.
    XID big_format = make_xid("g", "b", 1L << 40);
    XID past_data = make_xid("g", "b");
    // 100 and 29 add up to 129, one more than the data bytes, so the check has to look at the sum.
    past_data.gtrid_length = 100;
    past_data.bqual_length = 29;
    XID negative = make_xid("g", "b");
    negative.bqual_length = -1;
    XID huge_length = make_xid("g", "b");
    // Cut to 32 bits, 2^33 would become a length of 0 and pass unnoticed.
    huge_length.gtrid_length = 1L << 33;
    // Takes the string by value, which gives the entry point writable storage. The fresh rmid
    // matters as well: an open one would return XA_OK for a bad string.
    auto open_with = [](std::string info) { return sw()->xa_open_entry(info.data(), next_rmid(), TMNOFLAGS); };
    // 2147483648 is one past the largest 32-bit integer. "00000000001" is only 1 but has eleven
    // digits and is refused for its length. A null string with TMASYNC gives XAER_INVAL where a
    // good string gives XAER_ASYNC, so the string is checked before that flag.
    const std::vector<row> rows = {
        {"a number with a letter in it", [&] { return open_with("12a|xadsn"); }, XAER_INVAL},
        {"an empty number", [&] { return open_with("|xadsn"); }, XAER_INVAL},
        {"no bar", [&] { return open_with("12"); }, XAER_INVAL},
        {"a number past 2147483647", [&] { return open_with("2147483648|xadsn"); }, XAER_INVAL},
        {"eleven digits", [&] { return open_with("00000000001|xadsn"); }, XAER_INVAL},
        {"a null information string", [&] { return sw()->xa_open_entry(nullptr, next_rmid(), TMNOFLAGS); }, XAER_INVAL},
        {"a null string with TMASYNC", [&] { return sw()->xa_open_entry(nullptr, next_rmid(), TMASYNC); }, XAER_INVAL},
        {"TMASYNC", [&] { std::string i = info_of(1); return sw()->xa_open_entry(i.data(), next_rmid(), TMASYNC); },
         XAER_ASYNC},
        {"a format past 32 bits", [&] { return sw()->xa_start_entry(&big_format, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"lengths past the data", [&] { return sw()->xa_start_entry(&past_data, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"a negative length", [&] { return sw()->xa_end_entry(&negative, rmid, TMSUCCESS); }, XAER_INVAL},
        {"a length past 32 bits", [&] { return sw()->xa_prepare_entry(&huge_length, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"no identifier", [&] { return sw()->xa_commit_entry(nullptr, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"recover: a count of 5 and no array", [&] { return sw()->xa_recover_entry(nullptr, 5, rmid, TMNOFLAGS); },
         XAER_INVAL},
        {"recover: a negative count", [&] { XID l[1]; return sw()->xa_recover_entry(l, -1, rmid, TMNOFLAGS); },
         XAER_INVAL},
    };
    // The calls run here and not where the table is built; the identifiers are captured by
    // reference, so they must outlive it.
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(r.call(), r.code);
    }
    EXPECT_EQ(xa_sent_since(before), "") << "nothing reached the server";
    close_rm(rmid);
}

// The entry points against the stand-in: each row runs its calls on a fresh resource
// manager and names the messages the last call sent, with their flags.
TEST_F(XaSwitch, MessagesOnTheWire)
{
    using calls = std::function<int(int rmid)>;
    XID x1 = make_xid("gtrid-one", "b1");
    XID x2 = make_xid("gtrid-two", "b2");
    struct row {
        const char *why;
        // False where the call under test does the opening itself, or where the rmid must be
        // unknown.
        bool open = true;        // the rmid opened before the setup
        // Its return value is not looked at. It returns an int only to share its type with call,
        // so a failed setup shows up in the code or the messages of the call.
        calls setup;             // run before the trace is marked
        calls call;
        int code;
        // The complete list in order, so an extra message fails as much as a missing one. Empty
        // means that nothing was sent.
        std::string sent;
    };
    // The returned function keeps the pointer and not a copy, so the identifier must live as long
    // as the table.
    auto start = [](XID *x, long f) { return [x, f](int rm) { return sw()->xa_start_entry(x, rm, f); }; };
    auto nothing = [](int) { return 0; };
    const std::vector<row> rows = {
        {"open with a connection string: connected by it, then SQ_DBCLOSE and SQ_XOPEN", false, nothing,
         [](int rm) { std::string i = info_of(42); return sw()->xa_open_entry(i.data(), rm, TMNOFLAGS); }, XA_OK,
         "SQ_DBCLOSE SQ_XOPEN/1000"},
        {"open with a data-source name: its user and password", false, nothing,
         [](int rm) { std::string i = "43|xadsn"; return sw()->xa_open_entry(i.data(), rm, TMNOFLAGS); }, XA_OK,
         "SQ_DBCLOSE SQ_XOPEN/1000"},
        {"a second open of an open rmid sends nothing", true, nothing, [](int rm) { return open_rm(rm); }, XA_OK, ""},
        {"start", true, nothing, start(&x1, TMNOFLAGS), XA_OK, "SQ_XSTART/0"},
        {"a start of another branch suspends the current one and resumes the new one before the caller's start",
         true,
         [&](int rm) {
             // Leaves x2 suspended and x1 current. The driver then sends a suspend of x1 (2000000)
             // and a resume of x2 (8000000) by itself, and after them the caller's own TMRESUME.
             // That one finds the branch resumed already, hence XAER_PROTO.
             sw()->xa_start_entry(&x2, rm, TMNOFLAGS);
             sw()->xa_end_entry(&x2, rm, TMSUSPEND);
             return sw()->xa_start_entry(&x1, rm, TMNOFLAGS);
         },
         start(&x2, TMRESUME), XAER_PROTO, "SQ_XEND/2000000 SQ_XSTART/8000000 SQ_XSTART/8000000"},
        {"an end of a branch that is not current resumes it first", true,
         [&](int rm) {
             // After TMSUSPEND no branch is current, so the driver has nothing to suspend and
             // sends only the resume (8000000) before the end (4000000).
             sw()->xa_start_entry(&x1, rm, TMNOFLAGS);
             return sw()->xa_end_entry(&x1, rm, TMSUSPEND);
         },
         [&](int rm) { return sw()->xa_end_entry(&x1, rm, TMSUCCESS); }, XA_OK, "SQ_XSTART/8000000 SQ_XEND/4000000"},
        {"an end of another branch than the current one: the current suspended, the other resumed and ended", true,
         [&](int rm) {
             // The same state as for the start above, x2 suspended and x1 current, but with an
             // end: here the switch of branches is complete before the caller's message, and the
             // call succeeds.
             sw()->xa_start_entry(&x2, rm, TMNOFLAGS);
             sw()->xa_end_entry(&x2, rm, TMSUSPEND);
             return sw()->xa_start_entry(&x1, rm, TMNOFLAGS);
         },
         [&](int rm) { return sw()->xa_end_entry(&x2, rm, TMSUCCESS); }, XA_OK,
         "SQ_XEND/2000000 SQ_XSTART/8000000 SQ_XEND/4000000"},
        {"a one-phase commit of an ended branch", true,
         [&](int rm) {
             // The branch is ended and no longer current, so the commit goes out alone with no
             // start or end before it.
             sw()->xa_start_entry(&x1, rm, TMNOFLAGS);
             return sw()->xa_end_entry(&x1, rm, TMSUCCESS);
         },
         [&](int rm) { return sw()->xa_commit_entry(&x1, rm, TMONEPHASE); }, XA_OK, "SQ_XCOMMIT/40000000"},
        {"prepare, the flags 0 on the wire", true,
         [&](int rm) {
             sw()->xa_start_entry(&x1, rm, TMNOFLAGS);
             return sw()->xa_end_entry(&x1, rm, TMSUCCESS);
         },
         [&](int rm) { return sw()->xa_prepare_entry(&x1, rm, TMNOFLAGS); }, XA_OK, "SQ_XPREPARE/0"},
        {"a prepare of a branch ended with TMFAIL: the server's rollback result", true,
         [&](int rm) {
             // TMFAIL leaves the branch fit only for rollback. The end itself succeeds, and the
             // server's refusal comes with the prepare, as a positive code that the driver passes
             // on.
             sw()->xa_start_entry(&x1, rm, TMNOFLAGS);
             return sw()->xa_end_entry(&x1, rm, TMFAIL);
         },
         [&](int rm) { return sw()->xa_prepare_entry(&x1, rm, TMNOFLAGS); }, xa_rbrollback, "SQ_XPREPARE/0"},
        {"a two-phase commit of a branch not known: the server's code", true, nothing,
         [&](int rm) { return sw()->xa_commit_entry(&x2, rm, TMNOFLAGS); }, XAER_NOTA, "SQ_XCOMMIT/0"},
        {"a rollback of the active branch", true, start(&x1, TMNOFLAGS),
         [&](int rm) { return sw()->xa_rollback_entry(&x1, rm, TMNOFLAGS); }, XA_OK, "SQ_XROLLBACK/0"},
        {"a forget: the server completes no branch of its own", true, nothing,
         [&](int rm) { return sw()->xa_forget_entry(&x1, rm, TMNOFLAGS); }, XAER_NOTA, "SQ_XFORGET/0"},
        {"close: statements dropped, SQ_XCLOSE", true, nothing,
         [](int rm) { char i[] = "closing"; return sw()->xa_close_entry(i, rm, TMNOFLAGS); }, XA_OK, "SQ_XCLOSE/0"},
        {"any branch call for an rmid never opened", false, nothing, start(&x1, TMNOFLAGS), XAER_RMERR, ""},
        {"after xa_close the rmid is unknown again", true, [](int rm) { close_rm(rm); return 0; },
         start(&x1, TMNOFLAGS), XAER_RMERR, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // A new rmid for each row keeps a current or suspended branch of one row out of the next
        // one's messages.
        const int rmid = next_rmid();
        if (r.open) {
            ASSERT_EQ(open_rm(rmid), XA_OK);
        }
        // Runs before the trace is marked, so the starts and ends it sends are not part of what
        // the row expects.
        r.setup(rmid);
        const size_t before = Servers::get().wire_size();
        EXPECT_EQ(r.call(rmid), r.code);
        EXPECT_EQ(xa_sent_since(before), r.sent);
        // Also reached for rows that have closed the rmid already or did not open it; the second
        // close does no harm because its result is ignored.
        close_rm(rmid);
    }
}

// A successful end leaves no current branch; the failures post 11060 with their secondary
// on the XA connection, whose diagnostics the application that owns it reads.
TEST_F(XaSwitch, CurrentBranchAndDiagnostics)
{
    const int rmid = next_rmid();
    ASSERT_EQ(open_rm(rmid), XA_OK);
    cli_dbc *dbc = connection_of(rmid);
    ASSERT_NE(dbc, nullptr);
    // A successful xa_open marks the connection as taking part in global transactions, before any
    // branch is started.
    EXPECT_EQ(dbc->global_tx, 1);
    XID x = make_xid("current", "1");
    ASSERT_EQ(sw()->xa_start_entry(&x, rmid, TMNOFLAGS), XA_OK);
    // 7 is the default format of make_xid, so the driver has recorded the caller's identifier as
    // the current one.
    EXPECT_EQ(dbc->xid.format_id, 7);
    EXPECT_EQ(dbc->branch_active, 1);
    ASSERT_EQ(sw()->xa_end_entry(&x, rmid, TMSUCCESS), XA_OK);
    // In XA a format of -1 marks an empty identifier. 0 would not do, since it is a valid format.
    EXPECT_EQ(dbc->xid.format_id, -1);
    EXPECT_EQ(dbc->xid.gtrid_length, 0);
    EXPECT_EQ(dbc->branch_active, 0);

    // Rollback and forget expect the same secondary code, so the diagnostic alone does not tell
    // these two apart.
    struct row {
        const char *why;
        std::function<int()> call;
        int32_t secondary;
    };
    // No branch with this identifier was started, so the server answers each of the four calls
    // with XAER_NOTA.
    XID unknown = make_xid("unknown", "1");
    const std::vector<row> rows = {
        {"commit", [&] { return sw()->xa_commit_entry(&unknown, rmid, TMNOFLAGS); }, CLI_XA_E_COMMIT},
        {"prepare", [&] { return sw()->xa_prepare_entry(&unknown, rmid, TMNOFLAGS); }, CLI_XA_E_PREPARE},
        {"rollback", [&] { return sw()->xa_rollback_entry(&unknown, rmid, TMNOFLAGS); }, CLI_XA_E_ABORT},
        {"forget", [&] { return sw()->xa_forget_entry(&unknown, rmid, TMNOFLAGS); }, CLI_XA_E_ABORT},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // has_diag looks through all records. Without this the record left by rollback would
        // satisfy the check for forget, which has the same codes.
        cli_diag_clear(&dbc->h);
        EXPECT_EQ(r.call(), XAER_NOTA);
        EXPECT_TRUE(has_diag(dbc, CLI_E_GENERAL, r.secondary));
    }
    close_rm(rmid);
}

TEST_F(XaSwitch, OpenThatCannotConnect)
{
    // Taken before both failing opens and compared once after them, so a handle left behind by
    // either one shows.
    const size_t handles = cli_registry_count();
    // A database the server refuses: the open fails with -3, and what it allocated goes again.
    std::string info = "5|" + conn_string("logged", "DATABASE=../up;");
    EXPECT_EQ(sw()->xa_open_entry(info.data(), next_rmid(), TMNOFLAGS), XAER_RMERR);
    // The first open gets as far as the server and is refused there. This one names a data source
    // that is not configured, yet the manager sees the same code.
    std::string dsn = "6|no_such_dsn";
    EXPECT_EQ(sw()->xa_open_entry(dsn.data(), next_rmid(), TMNOFLAGS), XAER_RMERR);
    EXPECT_EQ(cli_registry_count(), handles) << "the environment and connection of a failed open are freed";
}

#if !defined(CLI_WIDE)
// The narrow driver hands a transaction manager the connection of an rmid while its XA open
// stands; otherwise SQL_ERROR with the output as it was.
TEST_F(XaSwitch, HandlesOfAnOpenRmid)
{
    // A marker that is compared but not followed as a pointer. Finding it unchanged proves that
    // the output was not written, which a null start value could not show.
    SQLHANDLE const sentinel = reinterpret_cast<SQLHANDLE>(0x5a5a);
    // Used for the three states without a standing open: an rmid not seen before, a failed open,
    // and an open that was closed.
    auto none = [&](int rmid, const char *why) {
        SQLHDBC dbc = sentinel;
        SQLHENV env = sentinel;
        EXPECT_EQ(VMRT_SQLGetXaHdbc(rmid, &dbc), SQL_ERROR) << why;
        EXPECT_EQ(VMRT_SQLGetXaHenv(rmid, &env), SQL_ERROR) << why;
        EXPECT_EQ(dbc, sentinel) << why;
        EXPECT_EQ(env, sentinel) << why;
    };
    none(next_rmid(), "an rmid xa_open never received");
    const int failed = next_rmid();
    std::string refused = "5|" + conn_string("logged", "DATABASE=../up;");
    // This must fail for the next check to mean anything: the rmid has been through xa_open but
    // has no connection to hand out.
    ASSERT_EQ(sw()->xa_open_entry(refused.data(), failed, TMNOFLAGS), XAER_RMERR);
    none(failed, "an rmid whose open failed");

    const int rmid = next_rmid();
    ASSERT_EQ(open_rm(rmid), XA_OK);
    SQLHDBC dbc = nullptr;
    SQLHENV env = nullptr;
    ASSERT_EQ(VMRT_SQLGetXaHdbc(rmid, &dbc), SQL_SUCCESS);
    ASSERT_EQ(VMRT_SQLGetXaHenv(rmid, &env), SQL_SUCCESS);
    // The handle is the driver's own connection object, not a second one. Statements made on it
    // therefore run in whatever branch is current on that rmid.
    EXPECT_EQ(dbc, static_cast<SQLHDBC>(connection_of(rmid)));
    EXPECT_EQ(env, static_cast<SQLHENV>(connection_of(rmid)->h.parent)) << "the environment that owns it";

    // The manager's statements run on that handle inside a branch, and the commit keeps them.
    const std::string table = "xa_hdbc_" + std::to_string(getpid());
    SQLHSTMT st = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), SQL_SUCCESS);
    std::string create = "CREATE TABLE " + table + " (a INTEGER)";
    XID x = make_xid("hdbc", "b1");
    // Started before the table is created, so both the table and its row belong to the branch and
    // depend on its commit.
    ASSERT_EQ(sw()->xa_start_entry(&x, rmid, TMNOFLAGS), XA_OK);
    EXPECT_EQ(SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(create.data()), SQL_NTS), SQL_SUCCESS);
    std::string insert = "INSERT INTO " + table + " VALUES (7)";
    EXPECT_EQ(SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(insert.data()), SQL_NTS), SQL_SUCCESS);
    SQLLEN count = 0;
    EXPECT_EQ(SQLRowCount(st, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    EXPECT_EQ(sw()->xa_end_entry(&x, rmid, TMSUCCESS), XA_OK);
    // Prepare followed by a commit without TMONEPHASE takes the branch through both phases.
    EXPECT_EQ(sw()->xa_prepare_entry(&x, rmid, TMNOFLAGS), XA_OK);
    EXPECT_EQ(sw()->xa_commit_entry(&x, rmid, TMNOFLAGS), XA_OK);

    close_rm(rmid);
    none(rmid, "after xa_close");
    // The row outlived the XA connection.
    const int again = next_rmid();
    ASSERT_EQ(open_rm(again), XA_OK);
    // The earlier handle went with xa_close, so dbc has to be fetched again for the new rmid
    // before it is used.
    ASSERT_EQ(VMRT_SQLGetXaHdbc(again, &dbc), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), SQL_SUCCESS);
    std::string select = "SELECT a FROM " + table;
    ASSERT_EQ(SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(select.data()), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER a = 0;
    ASSERT_EQ(SQLBindCol(st, 1, SQL_C_SLONG, &a, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(st), SQL_SUCCESS);
    EXPECT_EQ(a, 7);
    // The second fetch finds nothing, so the insert was applied exactly once.
    EXPECT_EQ(SQLFetch(st), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    close_rm(again);
}
#endif

// Recovery lists the prepared branches (at most the count asked for), which any XA
// connection to the database then commits or rolls back: the committed branch's row is in
// the table, the rolled-back one's is not.
TEST_F(XaSwitch, RecoverListsPreparedBranches)
{
    const std::string table = "xa_rec_" + std::to_string(getpid());
    // Each text runs on a statement of its own, which is freed before the result is returned. The
    // text is copied because SQLExecDirect takes a pointer that is not const.
    auto run = [](SQLHANDLE dbc, const std::string &text) {
        SQLHANDLE st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        std::string t = text;
        const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(t.data()), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return rc;
    };
    // An ordinary connection outside any branch. It creates the table first and at the end looks
    // from the outside at what the branches left.
    conn plain;
    ASSERT_TRUE(SQL_SUCCEEDED(plain.driver_connect(conn_string("logged", "OPTIMIZEAUTOCOMMIT=1;"))));
    ASSERT_TRUE(SQL_SUCCEEDED(run(plain.handle, "CREATE TABLE " + table + " (a INTEGER)")));
    // A prepared branch keeps its database's write lock: one writing branch at a time.
    auto prepare = [&](const char *bqual, const std::string &insert) {
        const int rmid = next_rmid();
        EXPECT_EQ(open_rm(rmid), XA_OK);
        // Format 11 is the mark by which recover_all knows these branches, and the process number
        // keeps the identifiers of different runs apart.
        XID x = make_xid("recover-" + std::to_string(getpid()), bqual, 11);
        EXPECT_EQ(sw()->xa_start_entry(&x, rmid, TMNOFLAGS), XA_OK);
        // "r" passes no insert because "c" is still prepared at that point and holds the write
        // lock. "r2" can write, since it comes after both have been settled.
        if (!insert.empty()) {
            EXPECT_TRUE(SQL_SUCCEEDED(run(connection_of(rmid), insert)));
        }
        EXPECT_EQ(sw()->xa_end_entry(&x, rmid, TMSUCCESS), XA_OK);
        EXPECT_EQ(sw()->xa_prepare_entry(&x, rmid, TMNOFLAGS), XA_OK);
        // The rmid is closed while its branch is prepared. The branch must outlive that
        // connection, which is what lets another rmid recover it.
        close_rm(rmid);
    };
    // Each of our listed branches committed ("c") or rolled back; the count of ours.
    auto recover_all = [](int rmid) {
        XID all[16];
        // A failed call returns a negative number; the loop then does nothing and the count of 0
        // fails the caller's comparison.
        const int n = sw()->xa_recover_entry(all, 16, rmid, TMSTARTRSCAN | TMENDRSCAN);
        int ours = 0;
        for (int i = 0; i < n; ++i) {
            if (all[i].formatID != 11)
                continue;
            ++ours;
            // The second part of the identifier starts right after the first, so this is the first
            // character of bqual: "c" is committed, "r" and "r2" are rolled back.
            const bool commit = all[i].data[all[i].gtrid_length] == 'c';
            EXPECT_EQ(commit ? sw()->xa_commit_entry(&all[i], rmid, TMNOFLAGS)
                             : sw()->xa_rollback_entry(&all[i], rmid, TMNOFLAGS),
                      XA_OK);
        }
        return ours;
    };
    prepare("c", "INSERT INTO " + table + " VALUES (0)");
    prepare("r", "");

    const int other = next_rmid();
    ASSERT_EQ(open_rm(other), XA_OK);
    XID room[2];
    // Fills both entries with a pattern, so that an entry the driver did not write can be
    // recognized below.
    std::memset(room, 0x5A, sizeof room);
    const size_t before = Servers::get().wire_size();
    // Two branches are prepared at this point but there is room for one, so the count must hold
    // the result down to 1.
    EXPECT_EQ(sw()->xa_recover_entry(room, 1, other, TMSTARTRSCAN | TMENDRSCAN), 1) << "at most the count";
    // TMSTARTRSCAN is 1000000 and TMENDRSCAN 800000; both travel in one message with nothing
    // added.
    EXPECT_EQ(xa_sent_since(before), "SQ_XRECOVER/1800000");
    EXPECT_EQ(room[1].formatID, 0x5A5A5A5A5A5A5A5AL) << "nothing stored past the count";
    // The short scan above took nothing away: a new scan from the start still lists both branches.
    EXPECT_EQ(recover_all(other), 2);

    prepare("r2", "INSERT INTO " + table + " VALUES (1)");
    EXPECT_EQ(recover_all(other), 1);
    close_rm(other);

    // A DELETE that matches no row gives SQL_NO_DATA under ODBC 3, so this doubles as a test that
    // the row is absent. SQL_SUCCESS on the next line means that its row was there.
    EXPECT_EQ(run(plain.handle, "DELETE FROM " + table + " WHERE a = 1"), SQL_NO_DATA) << "rolled back";
    EXPECT_EQ(run(plain.handle, "DELETE FROM " + table + " WHERE a = 0"), SQL_SUCCESS) << "committed";
}

// xa_start on one connection while other threads open, start and end branches of their own:
// the list lock comes before every connection's lock.
TEST_F(XaSwitch, ThreadsOfTheManager)
{
    std::vector<std::thread> threads;
    // The workers only count what goes wrong, and the main thread makes the one check after all
    // have joined.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Drawn before the thread starts, because the counter behind next_rmid has no lock.
        const int rmid = next_rmid();
        // rmid and t are copied, since both change or end with the loop step. failures is shared
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([rmid, t, &failures] {
            if (open_rm(rmid) != XA_OK) {
                ++failures;
                return;
            }
            for (int i = 0; i < 5; ++i) {
                // The thread number is in the first part and the step in the second, so none of
                // the twenty branches share an identifier.
                XID x = make_xid("thread-" + std::to_string(t), std::to_string(i));
                // The first call that fails skips the rest, so a step adds at most one to the
                // count. The rollback leaves no branch behind before the next start.
                if (sw()->xa_start_entry(&x, rmid, TMNOFLAGS) != XA_OK || sw()->xa_end_entry(&x, rmid, TMSUCCESS) != XA_OK ||
                    sw()->xa_rollback_entry(&x, rmid, TMNOFLAGS) != XA_OK)
                    ++failures;
            }
            close_rm(rmid);
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
