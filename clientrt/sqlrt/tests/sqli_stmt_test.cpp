// Statements that are not cursors over the scripted association: the batch a statement
// from text and a prepared one compose, the release-after-execute switch, the database
// statements' effects on the connection, the refusals before anything is sent, a refused
// input after the statement went out, EXECUTE PROCEDURE, CREATE PROCEDURE FROM a file, and
// the check of a collection statement's first input.
#include "sqlrt/tests/sqli_wire.h"

#include "core/tests/rt_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::codes_of;
using sqli_script::explicit_mode;
using sqli_script::session;

// The tests follow one pattern: a session plays a scripted reply, the call under test runs against
// it, and the checks then compare the message codes in sent_stream, the statement record and the
// connection's fields. The reply has to be queued before the call, because the call reads it
// before it returns. Where unread() is checked to be 0, the whole reply was consumed and nothing
// is left to be taken for the answer to a later batch.
class Stmt : public rt_test::Runtime {};

// A description of no columns.
struct wire : sqli_script::wire_of<wire> {
    // The statement type goes before the id, and both end up in the caller's record: describe(6,
    // 7) gives st.type 6 and, if the statement is kept, st.id 7.
    wire &describe(int type, int id) { return s(SQ_DESCRIBE).s(type).s(id).s(0).s(0).s(0).s(0).s(0); }
};

// Like the other text arrays here, the list of pieces ends with a null pointer.
const char *const insert_text[] = {"insert into t values (1)", nullptr};

// The same record is executed twice because the second batch depends on what the first left in
// st.id. After a release the id is -1 and the text has to be sent again; with id 7 still held,
// SQ_ID replaces SQ_COMMAND and SQ_NDESCRIBE.
TEST_F(Stmt, StatementFromTextAndPrepared)
{
    explicit_mode mode;
    struct row {
        const char *what;
        // Copied to conn.release_mode: 1 puts SQ_RELEASE before the closing SQ_EOT, 0 leaves it
        // out.
        int32_t release_mode;
        std::vector<int> first;    // the first execution's batch
        int16_t id_after;
        std::vector<int> second;   // the next execution of the same record
    };
    const row rows[] = {
        {"released after each execution", 1, {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXECUTE, SQ_RELEASE, SQ_EOT}, -1,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXECUTE, SQ_RELEASE, SQ_EOT}},
        {"kept prepared", 0, {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXECUTE, SQ_EOT}, 7, {SQ_ID, SQ_EXECUTE, SQ_EOT}},
    };
    for (const row &r : rows) {
        session sess;
        sess.conn.release_mode = r.release_mode;
        _vlm_statement st{0, 0};
        sess.play(wire().describe(6, 7).done().eot().out);
        ASSERT_EQ(sqli_stmt(1, &st, insert_text, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0), 0) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.first) << r.what;
        EXPECT_EQ(st.type, 6) << r.what;
        EXPECT_EQ(st.id, r.id_after) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what;

        // Without this the second comparison would see both batches one after the other.
        sess.d.sent_stream.clear();
        // Both rows get the full reply again, so the kept statement must also accept a description
        // that its second batch did not ask for.
        sess.play(wire().describe(6, 7).done().eot().out);
        ASSERT_EQ(sqli_stmt(1, &st, insert_text, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0), 0) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.second) << r.what;
        if (r.second.front() == SQ_ID) {
            // Bytes 0 and 1 hold the SQ_ID code, bytes 2 and 3 the id with its high byte first:
            // 0x00 and 0x07 give 7.
            EXPECT_EQ((sess.d.sent_stream[2] << 8) | sess.d.sent_stream[3], 7) << r.what;
        }
    }
}

// One input adds SQ_BIND after the description request and before SQ_EXECUTE; the batches without
// inputs have no such message.
TEST_F(Stmt, InputsGoBetweenTheStatementAndItsExecution)
{
    explicit_mode mode;
    session sess;
    int16_t v = 42;
    sqlvar_struct in{};
    // Type, length and pointer must describe the same variable: two bytes read from an int16_t.
    // The entry only points at v, so v has to live until the call returns.
    in.sqltype = CSHORTTYPE;
    in.sqllen = 2;
    in.sqldata = reinterpret_cast<char *>(&v);
    sess.play(wire().describe(6, 3).done().eot().out);
    _vlm_statement st{0, 0};
    const char *const text[] = {"insert into t values (?)", nullptr};
    ASSERT_EQ(sqli_stmt(1, &st, text, 1, &in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0)
        << *sess.thread->sqlcode;
    EXPECT_EQ(codes_of(sess.d.sent_stream),
              (std::vector<int>{SQ_COMMAND, SQ_NDESCRIBE, SQ_BIND, SQ_EXECUTE, SQ_EOT}));
}

// The call succeeds without sending or reading anything, so no reply is played before it. With no
// description read there is no id to keep, and st.id becomes -1.
TEST_F(Stmt, HeldBackWhenMessagesAreOptimised)
{
    explicit_mode mode;
    session sess;
    sess.conn.optmsg = 1;
    // OptMsg is global and outlives this test, so its value is saved here and put back below.
    const int16_t was = OptMsg;
    OptMsg = 1;
    _vlm_statement st{0, 0};
    EXPECT_EQ(sqli_stmt(1, &st, insert_text, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, 0), 0);
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "the batch waits for the next one";
    EXPECT_EQ(st.id, -1);
    // The checks before this line are EXPECT and not ASSERT, so a failed one still gets here and
    // the setting does not reach other tests.
    OptMsg = was;
    // The next batch carries it: no description was asked for.
    sess.play(wire().done().eot().out);
    // The waiting batch belongs to the connection and not to the statement record: a round trip
    // with an unrelated, empty cursor block sends it.
    _vlm_cursor scratch{};
    sqli_roundtrip(&scratch, 0, sess.thread);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (std::vector<int>{SQ_COMMAND, SQ_EXECUTE, SQ_EOT}));
}

// Each row sends the same text, so what happens to the connection is decided by the type in the
// description and the warning bits in the reply, not by the words of the statement.
TEST_F(Stmt, DatabaseStatementsSetTheConnection)
{
    struct row {
        const char *what;
        // Decides whether bit 0x8 takes effect: the implicit row with it ends with warn4 1 and
        // float mode 2, the explicit row with it ends with 0 for both.
        bool implicit;
        uint32_t caps;
        int type;
        // For example 0x1 | 0x2 | 0x8 on the implicit connection sets warn1, warn2 and warn4 to 1
        // and leaves warn7 at 0.
        int warn;                 // SQ_DONE warning bits (0x1 sqlwarn1 ... 0x40 sqlwarn7)
        // Values other than 0 make a reset visible. CLOSE DATABASE starts with warn2 and db_open
        // at 1 and clears both; DROP DATABASE clears warn2 but leaves db_open at 1.
        int16_t before_warn2, before_warn4;
        int32_t before_open;
        int16_t warn1, warn2, warn4, warn7;
        // The float mode becomes 2 for floats as DECIMAL, through bit 0x8 or a server without
        // capabilities, and 1 with SQLI_CAP_FLTBIG.
        int32_t open, fltmode;
    };
    const row rows[] = {
        {"DATABASE on the implicit connection", true, SQLI_CAP_INFO, 1, 0x1 | 0x2 | 0x8, 0, 0, 0,
         1, 1, 1, 0, 1, 2},
        {"DATABASE on an explicit connection keeps its float flag", false, SQLI_CAP_INFO, 1, 0x2 | 0x8 | 0x40, 0,
         0, 0, 0, 1, 0, 1, 1, 0},
        {"CREATE DATABASE with big-endian floats", true, SQLI_CAP_INFO | SQLI_CAP_FLTBIG, 12, 0x1, 0, 0, 0, 1, 0,
         0, 0, 1, 1},
        {"DATABASE EXCLUSIVE on the oldest server: floats as DECIMAL", false, 0, 38, 0, 0, 0, 0, 0, 0, 1, 0, 1,
         2},
        {"CLOSE DATABASE", false, SQLI_CAP_INFO, 31, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0},
        {"DROP DATABASE ends the ANSI mode only", false, SQLI_CAP_INFO, 13, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0},
        {"any other statement changes nothing", false, SQLI_CAP_INFO, 8, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        session sess;
        // The session is declared first here because mode may hold a pointer to its connection;
        // being destroyed in reverse order, mode goes before the connection does.
        explicit_mode mode(r.implicit ? &sess.conn : nullptr);
        sess.conn.caps = r.caps;
        sess.conn.release_mode = 1;
        sess.conn.warn2 = r.before_warn2;
        sess.conn.warn4 = r.before_warn4;
        sess.conn.db_open = r.before_open;
        sess.play(wire().describe(r.type, 1).done(r.warn).eot().out);
        _vlm_statement st{0, 0};
        const char *const text[] = {"database stores", nullptr};
        ASSERT_EQ(sqli_stmt(1, &st, text, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
                  0) << r.what;
        EXPECT_EQ(st.type, r.type) << r.what;
        EXPECT_EQ(sess.conn.warn1, r.warn1) << r.what;
        EXPECT_EQ(sess.conn.warn2, r.warn2) << r.what;
        EXPECT_EQ(sess.conn.warn4, r.warn4) << r.what;
        EXPECT_EQ(sess.conn.warn7, r.warn7) << r.what;
        EXPECT_EQ(sess.conn.db_open, r.open) << r.what;
        EXPECT_EQ(sess.io.io_fltmode, r.fltmode) << r.what;
        // The reply of this row carries no warning bits, so the 'W' is raised by the client itself
        // from the missing capabilities.
        if (r.caps == 0) {
            EXPECT_EQ(sess.thread->sqlca->sqlwarn.sqlwarn4, 'W') << r.what;
        }
    }
    // The rows change the ANSI and float modes outside their sessions, so both are set back to 0
    // before the next case and the next test.
    set_ansimode(0);
    set_fltmode_tcb(0, rt_check_alltcb());

    // A DATABASE statement that the server refuses changes nothing.
    session sess;
    explicit_mode mode(&sess.conn);
    sess.conn.caps = SQLI_CAP_INFO;
    // An error in place of the description leaves the record without a type: st.type stays 0,
    // while st.id goes from 0 to -1.
    sess.play(wire().err(-329).eot().out);
    _vlm_statement st{0, 0};
    const char *const text[] = {"database nosuch", nullptr};
    EXPECT_EQ(sqli_stmt(1, &st, text, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              -329);
    EXPECT_EQ(sess.conn.db_open, 0);
    EXPECT_EQ(st.type, 0);
    EXPECT_EQ(st.id, -1);
}

// The release switch is on, yet the batch has no SQ_RELEASE. The client can tell before sending,
// because the record already holds type 1 from an earlier preparation.
TEST_F(Stmt, PreparedDatabaseStatementIsNotReleased)
{
    explicit_mode mode;
    session sess;
    sess.conn.caps = SQLI_CAP_INFO;
    sess.conn.release_mode = 1;
    // No description is in this reply, so db_open can only be set from the type kept in the
    // record.
    sess.play(wire().done(0x1).eot().out);
    // Type 1 and id 5: a prepared record needs no text, which is why null is passed for it below.
    _vlm_statement st{1, 5};
    EXPECT_EQ(sqli_stmt(1, &st, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(codes_of(sess.d.sent_stream), (std::vector<int>{SQ_ID, SQ_EXECUTE, SQ_EOT}));
    EXPECT_EQ(sess.conn.db_open, 1);
    EXPECT_EQ(st.id, -1) << "the switch forgets the id";
}

// No reply is played, since each refusal has to come before the first message. Besides the code,
// the checks want an empty stream and req_active at 0, so that the thread is not left inside a
// request.
TEST_F(Stmt, RefusedBeforeAnythingIsSent)
{
    // None of the four bytes is zero, and sqllen is 4, so no terminator lies within the variable.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    sqlvar_struct str{};
    str.sqltype = CCHARTYPE;
    str.sqllen = 4;
    str.sqldata = unterminated;
    // 70000 bytes is more than one statement message takes. The string has to outlive the rows, as
    // long_text keeps only its pointer.
    const std::string huge(70000, 'x');
    const char *const long_text[] = {huge.c_str(), nullptr};
    struct row {
        const char *what;
        const char *const *text;
        bool ansi;
        int32_t count;
        sqlvar_struct *inputs;
        int32_t coll;
        int32_t code;
    };
    const row rows[] = {
        {"no text for an unprepared statement", nullptr, false, 0, nullptr, 0, -410},
        {"a C string without terminator in an ANSI database", insert_text, true, 1, &str, 0, -766},
        {"a text too long for its message", long_text, false, 0, nullptr, 0, -460},
        {"a client-side collection statement without its target", insert_text, false, 0, nullptr, 1, -1817},
    };
    for (const row &r : rows) {
        explicit_mode mode;
        session sess;
        // warn2 is what marks the database as ANSI, the same field that warning bit 0x2 of a
        // DATABASE statement sets.
        sess.conn.warn2 = r.ansi ? 1 : 0;
        _vlm_statement st{0, 0};
        EXPECT_EQ(sqli_stmt(1, &st, r.text, r.count, r.inputs, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, r.coll), r.code) << r.what;
        EXPECT_EQ(*sess.thread->sqlcode, r.code) << r.what;
        EXPECT_TRUE(sess.d.sent_stream.empty()) << r.what;
        EXPECT_EQ(sess.thread->req_active, 0) << r.what;
    }
    // The same unterminated string is taken outside an ANSI database (and the thread form
    // without a thread block is refused).
    EXPECT_EQ(sqli_stmt_tcb(1, nullptr, insert_text, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, 0, nullptr), -1);
}

// The input is converted only after the text and the description request are in the batch. The
// batch is therefore closed without SQ_BIND and SQ_EXECUTE and its reply is still read, which
// keeps the connection in step.
TEST_F(Stmt, RefusedInputAfterTheStatementWentOut)
{
    for (int32_t release : {1, 0}) {
        explicit_mode mode;
        session sess;
        sess.conn.release_mode = release;
        // The value is 1099511627776 against a 4-byte maximum of 2147483647. The shift needs a
        // long of 64 bits.
        long big = 1L << 40;   // outside the 4-byte range of the wire
        sqlvar_struct in{};
        in.sqltype = CLONGTYPE;
        in.sqllen = sizeof big;
        in.sqldata = reinterpret_cast<char *>(&big);
        // There is no done() in the script because nothing is executed; only the description is
        // answered.
        sess.play(wire().describe(6, 9).eot().out);
        _vlm_statement st{0, 0};
        const char *const text[] = {"insert into t values (?)", nullptr};
        EXPECT_EQ(sqli_stmt(1, &st, text, 1, &in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
                  -1215) << release;
        // With the switch on, the statement is released although it never ran, so the server does
        // not keep it prepared.
        const std::vector<int> expected = release != 0
                                              ? std::vector<int>{SQ_COMMAND, SQ_NDESCRIBE, SQ_RELEASE, SQ_EOT}
                                              : std::vector<int>{SQ_COMMAND, SQ_NDESCRIBE, SQ_EOT};
        EXPECT_EQ(codes_of(sess.d.sent_stream), expected) << "never executed";
        EXPECT_EQ(sess.unread(), 0u) << "the reply was read";
        EXPECT_EQ(st.type, 6);
        // The description counts even though the call failed: a kept statement has id 9 and can be
        // executed by it later.
        EXPECT_EQ(st.id, release != 0 ? -1 : 9);
    }
}

// An id of -1 means that the next execution of this record sends its text again.
TEST_F(Stmt, ServerErrorKeepsTheRecordUnprepared)
{
    explicit_mode mode;
    session sess;
    sess.play(wire().err(-201).eot().out);
    _vlm_statement st{0, 0};
    EXPECT_EQ(sqli_stmt(1, &st, insert_text, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, 0), -201);
    EXPECT_EQ(st.type, 0);
    EXPECT_EQ(st.id, -1);
}

// The closing message depends on two settings. With the release flag and the switch both on it is
// SQ_RELEASE, with the flag alone SQ_CLOSE, and without the flag neither is sent.
TEST_F(Stmt, ExecuteProcedure)
{
    const char *const text[] = {"execute procedure p()", nullptr};
    struct row {
        const char *what;
        int32_t release_mode;
        int32_t release;
        // Bit 0x4 in done() reports returned values; with no outputs to take them, the call gives
        // -684 instead of 100.
        bytes reply;
        std::vector<int> sent;
        int32_t code;
    };
    const row rows[] = {
        {"no row: 100", 1, 1, wire().describe(56, 4).done().eot().out,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXPROC, SQ_RELEASE, SQ_EOT}, 100},
        {"closed, not released, with the switch off", 0, 1, wire().describe(56, 4).done().eot().out,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXPROC, SQ_CLOSE, SQ_EOT}, 100},
        {"neither without the release flag", 1, 0, wire().describe(56, 4).done().eot().out,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXPROC, SQ_EOT}, 100},
        {"values returned with no outputs: -684", 1, 1, wire().describe(56, 4).done(0x4).eot().out,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXPROC, SQ_RELEASE, SQ_EOT}, -684},
        {"the server's error", 1, 1, wire().err(-201).eot().out,
         {SQ_COMMAND, SQ_NDESCRIBE, SQ_EXPROC, SQ_RELEASE, SQ_EOT}, -201},
    };
    for (const row &r : rows) {
        explicit_mode mode;
        session sess;
        sess.conn.release_mode = r.release_mode;
        sess.play(r.reply);
        _vlm_cursor c{};
        EXPECT_EQ(sqli_proc_exec(1, &c, text, 0, nullptr, 0, nullptr, 0, r.release), r.code) << r.what;
        EXPECT_EQ(codes_of(sess.d.sent_stream), r.sent) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what;
        // The id is forgotten after a server error as well, because SQ_RELEASE was in the batch
        // before the reply was read.
        if (r.release_mode != 0 && r.release != 0) {
            EXPECT_EQ(c._SQCsqlid, -1) << r.what << ": the block prepares again";
        }
        // The block is a plain local, so what the call attached to it has to be freed before it
        // goes out of scope.
        sqli_desc_block_free(&c);
    }

    explicit_mode mode;
    session sess;
    _vlm_cursor c{};
    // A fresh block holds no prepared statement to fall back on, so missing text gives -410, as it
    // does for sqli_stmt.
    EXPECT_EQ(sqli_proc_exec_2(1, &c, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1), -410);
}

// C runtime entries that fail, for the procedure file's read and close.
int failing_read(int, void *, unsigned int)
{
    errno = EIO;
    return -1;
}
int failing_close(int fd)
{
    ::close(fd);
    // The descriptor is really closed first so that it does not leak, and errno is set afterwards
    // because the real close may change it.
    errno = EIO;
    return -1;
}

// A file that cannot be used is noticed after the batch was begun. The batch still goes out, ended
// by SQ_EOT and without SQ_EXECUTE, and its reply has to be read.
TEST_F(Stmt, CreateProcedureFromAFile)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("sqli_stmt_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "proc.sql").string();
    const std::string body = "create procedure p() end procedure";
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is read.
    std::ofstream(file) << body;
    const std::string big = (dir / "big.sql").string();
    // One byte more than the 65536 that a procedure file may have.
    std::ofstream(big) << std::string(65537, 'x');

    {
        explicit_mode mode;
        session sess;
        sess.play(wire().describe(64, 2).done().eot().out);
        EXPECT_EQ(sqli_proc_create(file.c_str()), 0);
        const bytes &sent = sess.d.sent_stream;
        EXPECT_EQ(codes_of(sent), (std::vector<int>{SQ_COMMAND, SQ_NDESCRIBE, SQ_EXECUTE, SQ_EOT}));
        // Six bytes come before the text in the message. The size is asserted first, or the
        // iterators below could run past the end of a short stream.
        ASSERT_GE(sent.size(), 6 + body.size());
        EXPECT_EQ(std::string(sent.begin() + 6, sent.begin() + 6 + static_cast<long>(body.size())), body);
    }

    struct row {
        const char *what;
        std::string name;
        int slot;           // a C runtime entry that fails (-1 none)
        void *entry;
        int32_t code;
    };
    const row rows[] = {
        {"a missing file", (dir / "missing.sql").string(), -1, nullptr, -461},
        {"a name of 261 bytes", std::string(261, 'n'), -1, nullptr, -461},
        {"a file over 65536 bytes", big, -1, nullptr, -461},
        {"a file that cannot be read", file, CRTV_READ, reinterpret_cast<void *>(&failing_read), -463},
        {"a file that cannot be closed", file, CRTV_CLOSE, reinterpret_cast<void *>(&failing_close), -462},
    };
    for (const row &r : rows) {
        explicit_mode mode;
        session sess;
        sess.play(wire().eot().out);
        // The entry is shared by the whole process. It is put back right after the call, before
        // the assertion below that could leave the test early.
        void *was = r.slot >= 0 ? crt_vector[r.slot] : nullptr;
        if (r.slot >= 0)
            _velmcexp(r.slot, r.entry, 0);
        const int32_t code = sqli_proc_create(r.name.c_str());
        if (r.slot >= 0)
            _velmcexp(r.slot, was, 0);
        EXPECT_EQ(code, r.code) << r.what;
        EXPECT_EQ(*sess.thread->sqlcode, r.code) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what << ": the batch went out and its reply was read";
        const std::vector<int> codes = codes_of(sess.d.sent_stream);
        ASSERT_FALSE(codes.empty()) << r.what;
        EXPECT_EQ(codes.back(), SQ_EOT) << r.what;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), SQ_EXECUTE), 0) << r.what;
    }
    fs::remove_all(dir);
}

// The check returns 1 for an accepted first input, and -1 with sqlcode -1817 for a wrong or absent
// one. It has two sources for that input, the block's own list and a USING descriptor, and each
// type goes through both.
TEST_F(Stmt, CollectionStatementsTakeACollectionFirst)
{
    session sess;
    // Only the type is filled in, so nothing but the type can tell the rows apart.
    auto item = [](int type) {
        sqlvar_struct v{};
        v.sqltype = static_cast<int16_t>(type);
        return v;
    };
    struct row {
        int type;
        int32_t rc;
    };
    // A collection host variable needs the SQLCLIENTCOLLECTION bit: the bare CCOLLECTIONTYPE is
    // refused, while CROWTYPE is accepted without it.
    const row rows[] = {
        {vlm_sql::SQLSET, 1},
        {vlm_sql::SQLMULTISET, 1},
        {vlm_sql::SQLLIST, 1},
        {vlm_sql::SQLROW, 1},
        {vlm_sql::SQLCOLLECTION, 1},
        {CCOLLECTIONTYPE | SQLCLIENTCOLLECTION, 1},
        {CCOLLECTIONTYPE, -1},
        {CROWTYPE, 1},
        {vlm_sql::SQLINT, -1},
        {vlm_sql::SQLROWREF, -1},
    };
    for (const row &r : rows) {
        sqlvar_struct v = item(r.type);
        // A static statement's own list.
        _vlm_cursor c{};
        c._SQCnibind = 1;
        c._SQCibind = &v;
        // Clears the code left by the row before; otherwise CROWTYPE, which follows a refused
        // type, could still show -1817.
        _sqclrca(sess.thread);
        EXPECT_EQ(sqli_chk_collvar(&c, nullptr), r.rc) << r.type;
        EXPECT_EQ(*sess.thread->sqlcode, r.rc == 1 ? 0 : -1817) << r.type;
        // A dynamic statement's USING descriptor.
        _vlm_cursor d{};
        // Flag 0x8 makes the check take the first input from the descriptor; the block's own list
        // is empty here.
        d._SQCflags = 0x8;
        sqlda using_desc{};
        using_desc.sqld = 1;
        using_desc.sqlvar = &v;
        EXPECT_EQ(sqli_chk_collvar(&d, &using_desc), r.rc) << r.type;
    }
    // No first input at all.
    _vlm_cursor none{};
    _sqclrca(sess.thread);
    EXPECT_EQ(sqli_chk_collvar(&none, nullptr), -1);
    _vlm_cursor dyn{};
    dyn._SQCflags = 0x8;
    // A descriptor with a count of 0 and no variables is refused like a missing one.
    sqlda empty{};
    EXPECT_EQ(sqli_chk_collvar(&dyn, &empty), -1);
    EXPECT_EQ(*sess.thread->sqlcode, -1817);
}

} // namespace
