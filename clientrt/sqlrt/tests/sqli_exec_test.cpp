// Statement execution services without a statement table: block set-up, buffer helpers,
// the named-descriptor table, the C string check of ANSI databases, the common start of an
// execution, DATABASE and CLOSE DATABASE over the scripted association, and the WHENEVER
// STOP report.
#include "sqlrt/tests/sqli_wire.h"

#include "core/tests/rt_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::explicit_mode;
using sqli_script::session;
using sqli_script::wire;

class Exec : public rt_test::Runtime {};

// SQ_DONE with warning flags, then SQ_EOT.
bytes done_with(int warn) { return wire().done(warn).eot().out; }

// Reads two bytes, high byte first: 0x01 0x04 gives 260. There is no bounds check, so callers test
// the stream's size beforehand.
int code_at(const bytes &b, size_t at) { return (b[at] << 8) | b[at + 1]; }

TEST_F(Exec, SetupRunsOnceAndKeepsTheName)
{
    char name[] = "c1";
    int older = 0;
    _vlm_cursor c{};
    c._SQCname = name;
    c._SQCcl_putcnt = 3;
    c._SQCcur7 = &older;
    // The flags and the column count start with values other than their defaults, so that a set-up
    // that skipped them would show. The name, cl_putcnt and cur7 are the fields that must survive.
    c._SQCflags = 0x21;
    c._SQCnfields = 4;
    _sqsetup(&c);
    EXPECT_EQ(c._SQCstmttype, -1);
    EXPECT_EQ(c._SQCsqlid, -1);
    EXPECT_EQ(c._SQCflags, 0u);
    EXPECT_EQ(c._SQCnfields, 0);
    EXPECT_EQ(c._SQCname, name);
    EXPECT_EQ(c._SQCcl_putcnt, 3);
    EXPECT_EQ(c._SQCcur7, &older);
    // A block set up already stays as it is.
    c._SQCflags = 0x2;
    c._SQCsqlid = 12;
    _sqsetup(&c);
    EXPECT_EQ(c._SQCflags, 0x2u);
    EXPECT_EQ(c._SQCsqlid, 12);
}

TEST_F(Exec, Buffers)
{
    char *b = _sqnewbuf(nullptr, 16);
    ASSERT_NE(b, nullptr);
    // The arguments are the buffer, the size it has and the size needed. 10 and 16 both fit in 16,
    // so the same pointer comes back; 64 does not, and from then on only the new pointer may be
    // used.
    EXPECT_EQ(_sqgrowbuf(b, 16, 10), b) << "big enough";
    EXPECT_EQ(_sqgrowbuf(b, 16, 16), b);
    char *g = _sqgrowbuf(b, 16, 64);   // b is freed
    ASSERT_NE(g, nullptr);
    g[63] = 'x';
    // Without an old buffer the larger of the two sizes is allocated: 8, though only 4 are needed.
    // Writing byte 7 touches the last of them.
    char *fresh = _sqgrowbuf(nullptr, 8, 4);
    ASSERT_NE(fresh, nullptr);
    fresh[7] = 'y';
    crtv_free(fresh);
    // Size 0 frees the buffer and returns null, so g needs no further release.
    g = _sqnewbuf(g, 0);
    EXPECT_EQ(g, nullptr);
}

TEST_F(Exec, NamedDescriptors)
{
    session sess;
    sqlitcb *s = sess.thread;
    sqlda one{}, two{};
    EXPECT_EQ(sqli_desc_lookup("d1", s), nullptr) << "no table yet";
    // The length 2 cuts the name to "d1", which is how it is found below. A lookup does not trim
    // blanks, so "d1   " finds nothing. The table keeps the address of the caller's sqlda, and
    // removal hands that address back.
    EXPECT_EQ(sqli_desc_insert("d1   ", 2, &one, s), 1) << "the name as long as given";
    EXPECT_EQ(sqli_desc_register("d2", 2, &two, s), 1);
    EXPECT_EQ(sqli_desc_lookup("d1", s), &one);
    EXPECT_EQ(sqli_desc_lookup("d2", s), &two);
    EXPECT_EQ(sqli_desc_lookup("d1   ", s), nullptr);
    EXPECT_EQ(sqli_desc_remove("d1", s), &one);
    EXPECT_EQ(sqli_desc_lookup("d1", s), nullptr);
    EXPECT_EQ(sqli_desc_unregister("d1", s), nullptr);
    // An entry that cannot be made leaves the table as it was.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        bool failed = false;
        const int32_t rc = rt_test::with_failing_allocation(shot, &failed, [&] { return sqli_desc_insert("d3", 2, &one, s); });
        EXPECT_EQ(rc, failed ? 0 : 1);
        EXPECT_EQ(sqli_desc_lookup("d3", s), failed ? nullptr : &one);
        EXPECT_EQ(sqli_desc_lookup("d2", s), &two);
        if (!failed) {
            EXPECT_EQ(sqli_desc_remove("d3", s), &one);
        }
    });
    // d2 stays: the thread's end frees its entry (the fixture counts what is left).
}

TEST_F(Exec, CStringsOfAnAnsiDatabase)
{
    session sess;
    char full[4] = {'a', 'b', 'c', 'd'};
    // The terminator sits at index 2, inside the length of 4. The array full has none in its 4
    // bytes, which is what the check refuses.
    char ended[4] = {'a', 'b', '\0', 'd'};
    int16_t null_ind = -1;
    int16_t zero_ind = 0;
    auto item = [](int16_t type, char *data, int32_t len, int16_t *ind) {
        sqlvar_struct v{};
        v.sqltype = type;
        v.sqldata = data;
        v.sqllen = len;
        v.sqlind = ind;
        return v;
    };
    struct row {
        const char *what;
        bool ansi;
        std::vector<sqlvar_struct> items;
        int32_t rc;
    };
    // An indicator of 0 does not exempt an item, as the second row shows. In the fifth row the
    // NULL second item stops the loop, so the unterminated third item is not reached and the
    // result is 0.
    const std::vector<row> rows = {
        {"not ANSI: nothing checked", false, {item(100, full, 4, nullptr)}, 0},
        {"char without terminator", true, {item(100, full, 4, nullptr)}, -1},
        {"string without terminator", true, {item(109, full, 4, &zero_ind)}, -1},
        {"varchar with terminator", true, {item(114, ended, 4, nullptr)}, 0},
        {"a NULL input ends the check", true, {item(100, ended, 4, nullptr), item(100, full, 4, &null_ind),
                                                item(100, full, 4, nullptr)}, 0},
        {"other types are not strings", true, {item(2, full, 4, nullptr)}, 0},
    };
    for (const row &r : rows) {
        // Clears the -766 a previous row may have left, so that sqlcode shows this row's result
        // only.
        _sqclrca(sess.thread);
        sess.conn.warn2 = r.ansi ? 1 : 0;
        EXPECT_EQ(sqli_chk_nulterm(r.items.data(), nullptr, static_cast<int32_t>(r.items.size()), sess.thread),
                  r.rc) << r.what;
        EXPECT_EQ(*sess.thread->sqlcode, r.rc == 0 ? 0 : -766) << r.what;
    }
    // The indicator through an indicator host variable.
    sqlvar_struct v = item(100, full, 4, nullptr);
    // sqlind is null here, so the -1 has to be found through sqlidata. The same item without it is
    // refused in the second row of ANSI cases' first entry above.
    v.sqlitype = 101;
    v.sqlidata = reinterpret_cast<char *>(&null_ind);
    sess.conn.warn2 = 1;
    EXPECT_EQ(sqli_chk_nulterm(&v, nullptr, 1, sess.thread), 0);
    // Values: the same test without indicators.
    value val{};
    val.v_type = 100;
    // The value is marked -1 as well, yet it is refused: this form does not look at v_ind. warn2
    // is still 1 from the call before.
    val.v_ind = -1;
    val.v_val.vchar.vcp = full;
    val.v_val.vchar.vlen = 4;
    _sqclrca(sess.thread);
    EXPECT_EQ(sqli_chk_nulterm_x(nullptr, &val, 1), -1);
    EXPECT_EQ(*sess.thread->sqlcode, -766);
}

TEST_F(Exec, ExecutionStart)
{
    explicit_mode mode;
    session sess;
    _vlm_cursor c{};
    // With neither a text nor a statement id there is nothing to run.
    EXPECT_EQ(sqli_exec_begin(&c, nullptr, 0, nullptr, nullptr, 1, sess.thread), -410);
    EXPECT_EQ(c._SQCstmttype, -1) << "the block is set up";
    EXPECT_TRUE(sess.d.sent_stream.empty()) << "nothing sent";

    // The text is passed as an array of pieces that ends with a null pointer.
    const char *text[] = {"select * from t", nullptr};
    _vlm_cursor d{};
    EXPECT_EQ(sqli_exec_begin(&d, text, 0, nullptr, nullptr, 1, sess.thread), 0);
    EXPECT_EQ(d._SQCtcount, 0);
    _sqs_eot(sess.thread);   // sends what is written; no reply is read
    // No reply is read in this test, so the request is marked finished by hand before the next one
    // starts.
    sess.thread->req_active = 0;
    const bytes &sent = sess.d.sent_stream;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(code_at(sent, 0), SQ_COMMAND);
    // Each code takes two bytes, so the last two start 4 and 2 bytes before the end. Counting from
    // the end avoids depending on how long the statement text is.
    EXPECT_EQ(code_at(sent, sent.size() - 4), SQ_NDESCRIBE);
    EXPECT_EQ(code_at(sent, sent.size() - 2), SQ_EOT);

    // A prepared statement goes by its id.
    _vlm_cursor e{};
    // The block must be set up before the id is stored. Otherwise sqli_exec_begin would do the
    // first set-up itself and put the id back to -1.
    _sqsetup(&e);
    e._SQCsqlid = 9;
    const size_t before = sess.d.sent_stream.size();
    EXPECT_EQ(sqli_exec_begin(&e, nullptr, 0, nullptr, nullptr, 1, sess.thread), 0);
    _sqs_eot(sess.thread);
    const bytes &more = sess.d.sent_stream;
    ASSERT_GE(more.size(), before + 6);
    EXPECT_EQ(code_at(more, before), SQ_ID);
    EXPECT_EQ(code_at(more, before + 2), 9);
}

TEST_F(Exec, DatabaseOpenAndClose)
{
    explicit_mode mode;
    struct row {
        const char *what;
        uint32_t caps;
        int warn;          // SQ_DONE warning bits: 0x2 sqlwarn2 (ANSI), 0x40 sqlwarn7
        int16_t float_flag;
        int32_t fltmode;
    };
    // The float mode comes from the connection's warn4 and the capability together: warn4 0 gives
    // 0, warn4 1 gives 2, and warn4 1 with SQLI_CAP_FLTBIG gives 1.
    const row rows[] = {
        {"ANSI database", 0, 0x2, 0, 0},
        {"sqlwarn7 and floats as DECIMAL", 0, 0x40, 1, 2},
        {"a server with big-endian floats", SQLI_CAP_FLTBIG, 0, 1, 1},
    };
    for (const row &r : rows) {
        session sess;
        sess.conn.caps = r.caps;
        sess.conn.warn4 = r.float_flag;
        sess.play(done_with(r.warn));
        EXPECT_EQ(sqli_db_open("stores", 1), 0) << r.what;
        const bytes &sent = sess.d.sent_stream;
        ASSERT_GE(sent.size(), 2u) << r.what;
        EXPECT_EQ(code_at(sent, 0), SQ_DBOPEN) << r.what;
        EXPECT_EQ(code_at(sent, 2), 6) << r.what << ": the name's length";
        EXPECT_EQ(sess.conn.db_open, 1) << r.what;
        EXPECT_EQ(sess.conn.warn2, (r.warn & 0x2) != 0 ? 1 : 0) << r.what;
        EXPECT_EQ(sess.conn.warn7, (r.warn & 0x40) != 0 ? 1 : 0) << r.what;
        EXPECT_EQ(sess.io.io_fltmode, r.fltmode) << r.what;
        EXPECT_NE(sess.thread->flags & SQLI_FLAG_DBSTMT, 0) << r.what;

        // sent refers to the live stream, which grows with the next call, so its size is copied
        // here to find where the CLOSE DATABASE batch begins.
        const size_t before = sent.size();
        sess.play(done_with(0));
        EXPECT_EQ(sqli_db_close(), 0) << r.what;
        ASSERT_GE(sess.d.sent_stream.size(), before + 4) << r.what;
        EXPECT_EQ(code_at(sess.d.sent_stream, before), SQ_DBCLOSE) << r.what;
        EXPECT_EQ(sess.conn.db_open, 0) << r.what;
    }
    // The first row opens an ANSI database; the mode is put back so that later tests start without
    // it.
    set_ansimode(0);
}

TEST_F(Exec, DatabaseOpenRefused)
{
    explicit_mode mode;
    session sess;
    sess.play(wire().err(-329).eot().out);
    // The server's error is returned as it came, and the connection must not count as having a
    // database open.
    EXPECT_EQ(sqli_db_open("nosuch", 0), -329);
    EXPECT_EQ(sess.conn.db_open, 0);
}

TEST_F(Exec, StopReportPrintsTheSqlcaAsData)
{
    session sess;
    sqlca_s *ca = sess.thread->sqlca;
    ca->sqlcode = -201;
    // The message holds format directives. They must come out unchanged, so the report may print
    // this text only as an argument and not as a format.
    std::strcpy(ca->sqlerrm, "%s%n%x");
    // With no terminator in the field, the report has to stop after 8 bytes by itself.
    std::memcpy(ca->sqlerrp, "ABCDEFGH", 8);   // all 8 bytes, no terminator
    ca->sqlerrd[0] = 1;
    // The report numbers these from 1, so index 5 appears as (6)=6.
    ca->sqlerrd[5] = 6;
    std::memset(&ca->sqlwarn, ' ', 8);
    ca->sqlwarn.sqlwarn0 = 'W';
    ca->sqlwarn.sqlwarn7 = 'W';
    testing::internal::CaptureStderr();
    sqli_stop_whenever();
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string expected =
        "\nProgram stopped by WHENEVER STOP\nsqlca:\n sqlcode:-201\n sqlerrm: '%s%n%x'\n"
        " sqlerrp: 'ABCDEFGH'\n sqlerrd:\n sqlerrd(1)=1\n        (2)=0\n        (3)=0\n"
        "        (4)=0\n        (5)=0\n        (6)=6\n sqlwarn.sqlwarn0:W\n"
        "        .sqlwarn1: \n        .sqlwarn2: \n        .sqlwarn3: \n        .sqlwarn4: \n"
        "        .sqlwarn5: \n        .sqlwarn6: \n        .sqlwarn7:W\n\n";
    EXPECT_EQ(out, expected);
}

TEST_F(Exec, SmallServices)
{
    session sess;
    sqli_set_release_mode(0);
    EXPECT_EQ(sess.conn.release_mode, 0);
    sqli_set_release_mode(1);
    EXPECT_EQ(sess.conn.release_mode, 1);
    EXPECT_EQ(sqli_cobtype_sqltype(201), -1);
    sqlvar_struct *v = sqli_sqlvar_alloc(nullptr, 0, 3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[2].sqltype, 0);
    // The names are allocated because the array owns them. The next call must be given the old
    // count, 3, to reach and free the names in items 1 and 2.
    v[1].sqltypename = crtv_dup("point");
    v[2].sqlownername = crtv_dup("me");
    v = sqli_sqlvar_alloc(v, 3, 1);   // the names go with the old array
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].sqltypename, nullptr);
    // A new count of 0 frees the array and returns null.
    v = sqli_sqlvar_alloc(v, 1, 0);
    EXPECT_EQ(v, nullptr);
}

} // namespace
