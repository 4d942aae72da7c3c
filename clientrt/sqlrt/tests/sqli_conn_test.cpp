// The connection table over the scripted association: the transaction check, SET CONNECTION
// and DORMANT with and without an open transaction, claims across threads, the warning
// flags a switch restores, the request-in-progress report, the implicit connection's
// refusal, the transaction events, the user records and the open's settings, among them the
// environment text in the database's code set.
#include "sqlrt/tests/sqli_script.h"

#include "core/tests/rt_fixture.h"
#include "net/asfc_records.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"
#include "vlmenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::session;

// The two replies differ in their fourth byte: 1 when a transaction is open, 0 when there is none.
// The request starts with the same 0x00 0x54 and carries no state.
const bytes tx_open = {0x00, 0x54, 0x00, 0x01, 0x00, 0x0C};
const bytes tx_none = {0x00, 0x54, 0x00, 0x00, 0x00, 0x0C};
const bytes tx_request = {0x00, 0x54, 0x00, 0x0C};

int32_t sqlcode() { return *fnsqlcode(); }

// The session's connection "a" (current, talking to the script) and a quiet second one "b"
// in the named list; the table emptied again at the end.
class Table : public rt_test::Runtime {
protected:
    // Builds the list a -> b with "a" claimed and "b" free. The names are string literals behind a
    // const_cast, so code under test must not write to or free them.
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        sess = std::make_unique<session>();
        a = &sess->conn;
        a->name = const_cast<char *>("a");
        a->caps = SQLI_CAP_INFO;
        a->dormant_mode = 1;
        a->in_use = 1;
        b.name = const_cast<char *>("b");
        b.dormant_mode = 1;
        b.iobuf = &b_io;
        a->next = &b;
        sqli_conn_list = a;
        sqli_connect_mode = 2;
    }
    // The list points into the session and this fixture, so the globals are emptied before the
    // session is destroyed; otherwise sqli_conn_list would dangle.
    void TearDown() override
    {
        sqli_conn_list = nullptr;
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
        sqli_connect_mode = 0;
        sess.reset();
        rt_test::Runtime::TearDown();
    }

    std::unique_ptr<session> sess;
    // Points into *sess, so it is valid only between SetUp and the reset in TearDown.
    sqli_connection *a = nullptr;
    sqli_connection b{};
    // No script stands behind this buffer. Tests that put "b" through a transaction check rely on
    // its zero caps, which let db_open answer instead of a request.
    sqli_iobuf b_io{};
};

TEST_F(Table, TransactionCheck)
{
    sqlitcb *s = rt_check_sqli();
    // The second argument of the check is the code to report when a transaction is open: it comes
    // back as the result and is also left in sqlcode.
    sess->play(tx_open);
    EXPECT_EQ(sqli_conn_txcheck(a, -1801, s), -1801);
    EXPECT_EQ(sqlcode(), -1801);
    EXPECT_EQ(sess->d.sent_stream, tx_request);
    EXPECT_EQ(s->req_active, 0);

    // Clears the -1801 of the first check, so the sqlcode of 0 below belongs to the second one.
    _sqclrca(s);
    sess->play(tx_none);
    EXPECT_EQ(sqli_conn_txcheck(a, -1801, s), 0);
    EXPECT_EQ(sqlcode(), 0);

    // Without capability 0x1 an open database counts as an open transaction.
    const struct {
        int32_t db_open, result;
    } rows[] = {{0, 0}, {1, -1800}};
    // In dormant mode 1 the check wants a claimed connection first; without this claim both rows
    // would end in -1812 before db_open mattered.
    b.in_use = 1;
    for (const auto &r : rows) {
        b.db_open = r.db_open;
        EXPECT_EQ(sqli_conn_txcheck(&b, -1800, s), r.result) << r.db_open;
    }
    // Unclaimed in dormant mode 1: -1812.
    b.in_use = 0;
    // The claim failure does not use the caller's code: the result is -1, and the reason, -1812,
    // is found in sqlcode.
    EXPECT_EQ(sqli_conn_txcheck(&b, -1800, s), -1);
    EXPECT_EQ(sqlcode(), -1812);
    EXPECT_EQ(sqli_cur_conn(s), a) << "the check puts the current connection back";
}

// Crosses two ways of giving up "a", switching to "b" and going dormant, with the concurrent flag.
// A transaction is open in every row, so the flag alone decides between refusal and success, and
// the refusal code tells which way was tried: -1801 for leaving, -1800 for dormant.
TEST_F(Table, LeavingAndDormantWithAnOpenTransaction)
{
    sqlitcb *s = rt_check_sqli();
    const struct {
        const char *why;
        int32_t concurrent;
        int32_t dormant;
        int32_t code;
    } rows[] = {
        {"leave, plain", 0, 0, -1801},
        {"leave, concurrent", 1, 0, 0},
        {"dormant, plain", 0, 1, -1800},
        {"dormant, concurrent", 1, 1, 0},
    };
    for (const auto &r : rows) {
        // The previous round ended with no current connection, so the session has to be attached
        // again before "a" can be left.
        sess->attach();
        sess->play(tx_open);
        a->concurrent = r.concurrent;
        a->in_use = 1;
        b.in_use = 0;
        // The last argument selects the action: 0 makes the connection current, 1 makes it
        // dormant.
        const int32_t rc = r.dormant != 0 ? sqli_connect_set(SQLI_SET_CURRENT, nullptr, 1)
                                          : sqli_connect_set(SQLI_SET_NAMED, "b", 0);
        EXPECT_EQ(rc, r.code) << r.why;
        // A refused switch must leave things as they were: "a" still current and "b" unclaimed,
        // although "b" was the target.
        if (r.code != 0) {
            EXPECT_EQ(sqli_cur_conn(s), a) << r.why;
            EXPECT_EQ(b.in_use, 0) << r.why << ": the target's claim is given back";
        } else if (r.dormant != 0) {
            EXPECT_EQ(sqli_cur_conn(s), nullptr) << r.why;
            EXPECT_EQ(a->in_use, 0) << r.why;
        } else {
            EXPECT_EQ(sqli_cur_conn(s), &b) << r.why;
            EXPECT_EQ(a->in_use, 0) << r.why;
            EXPECT_EQ(b.in_use, 1) << r.why;
        }
        sqli_conn_switch(nullptr, s);
    }
}

TEST_F(Table, SwitchRestoresTheWarningFlags)
{
    sqlitcb *s = rt_check_sqli();
    // A concurrent connection can be left without the transaction check, so no reply has to be
    // scripted here. The same goes for "b" further down.
    a->concurrent = 1;
    b.warn2 = 1;
    b.warn6 = 1;
    ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, "b", 0), 0) << sqlcode();
    const sqlca_s *ca = fnsqlca();
    // sqlwarn0 is the summary flag: it is 'W' because warn2 and warn6 of "b" are set. sqlwarn1
    // stays blank because "b" has no such warning.
    EXPECT_EQ(ca->sqlwarn.sqlwarn0, 'W');
    EXPECT_EQ(ca->sqlwarn.sqlwarn1, ' ');
    EXPECT_EQ(ca->sqlwarn.sqlwarn2, 'W');
    EXPECT_EQ(ca->sqlwarn.sqlwarn6, 'W');
    EXPECT_EQ(sqli_cur_conn(s), &b);
    b.concurrent = 1;
    a->warn4 = 1;
    ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, "a", 0), 0) << sqlcode();
    // The flags are replaced, not merged: sqlwarn2 came from "b" and must be gone once "a", which
    // has just warn4 set, is current.
    EXPECT_EQ(ca->sqlwarn.sqlwarn2, ' ');
    EXPECT_EQ(ca->sqlwarn.sqlwarn4, 'W');
    EXPECT_EQ(_iqftodflag(s), 1);
    sqli_conn_switch(nullptr, s);
}

// A claim belongs to the thread that made the connection current. While this thread holds "b",
// another thread's SET fails with -1802; after this thread goes dormant, the same SET succeeds.
TEST_F(Table, ClaimsAcrossThreadsInDormantMode1)
{
    sqlitcb *s = rt_check_sqli();
    a->concurrent = 1;
    ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, "b", 0), 0) << sqlcode();
    auto other = [](int32_t *rc) {
        *rc = sqli_connect_set(SQLI_SET_NAMED, "b", 0);
        // The thread's end leaves the connection dormant again.
        if (*rc == 0)
            sqli_connect_set(SQLI_SET_CURRENT, nullptr, 1);
    };
    int32_t rc = 0;
    // Joining before rc is read keeps the threads from racing: the second thread's SET runs wholly
    // while "b" is claimed here, and in the later run wholly while it is dormant.
    std::thread(other, &rc).join();
    EXPECT_EQ(rc, -1802) << "claimed by this thread";
    b.concurrent = 1;
    ASSERT_EQ(sqli_connect_set(SQLI_SET_CURRENT, nullptr, 1), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
    std::thread(other, &rc).join();
    EXPECT_EQ(rc, 0) << "dormant: the other thread may take it";
    EXPECT_EQ(b.in_use, 0);
}

// SET CONNECTION by name and DORMANT by name in sequences: the results, the thread's
// current connection, the claim on "b" and the diagnostics connection name after each step.
// A DORMANT that follows a SET by the same name on an unchanged table takes a short way;
// these sequences hold it to what the full step does, among them the table changing between
// the two, the name naming another connection, and connections claimed elsewhere.
TEST_F(Table, SwitchSequencesByName)
{
    sqlitcb *s = rt_check_sqli();
    // It is not put in the list and can be reached only through sqli_default_conn. A DORMANT for
    // "b" while it is current must therefore give -1813, because the listed "b" is another
    // connection.
    sqli_connection d{};   // a default connection that carries the listed name "b"
    sqli_iobuf d_io{};
    sqli_connection e{};   // a third connection, opened and closed meanwhile
    sqli_iobuf e_io{};
    // The first three go through sqli_connect_set and yield its result. The others change the
    // table or a connection block directly and leave rc at 0.
    enum op { set, dormant, set_default, make_default, drop_b, relink_b, other_comes_and_goes,
              b_plain_with_database, b_concurrent, b_claimed_elsewhere, b_released_elsewhere };
    enum who { none, on_a, on_b, on_d };
    // One action and the state expected right after it. In the first row, SET "b" gives 0 with "b"
    // current and claimed, DORMANT "b" gives 0 with nothing current, and a second DORMANT "b"
    // gives -1813 because "b" is listed but no longer current.
    struct step {
        op what;
        const char *name;
        int32_t rc;
        who cur;
        // Compared with b.in_use whoever holds the claim, so it can be 1 while nothing is current,
        // as in the row claimed by another thread.
        int32_t b_claimed;
        const char *diag_conn;   // null: not looked at
    };
    const struct {
        const char *why;
        std::vector<step> steps;
    } rows[] = {
        {"dormant by the name it was made current by",
         {{set, "b", 0, on_b, 1, "b"},
          {dormant, "b", 0, none, 0, nullptr},
          {dormant, "b", -1813, none, 0, nullptr},
          {set, "b", 0, on_b, 1, "b"},
          {dormant, "b", 0, none, 0, nullptr}}},
        {"dormant by another connection's name",
         {{set, "b", 0, on_b, 1, "b"},
          {dormant, "a", -1813, on_b, 1, nullptr},
          {dormant, "b", 0, none, 0, nullptr}}},
        {"empty, missing and unknown names",
         {{set, "b", 0, on_b, 1, "b"},
          {dormant, "", -1805, on_b, 1, nullptr},
          {dormant, nullptr, -1805, on_b, 1, nullptr},
          {dormant, "zz", -1803, on_b, 1, nullptr},
          {dormant, "b", 0, none, 0, nullptr}}},
        {"the connection closed between the two",
         {{set, "b", 0, on_b, 1, "b"},
          {drop_b, nullptr, 0, on_b, 1, nullptr},
          {dormant, "b", -1803, on_b, 1, nullptr},
          {relink_b, nullptr, 0, on_b, 1, nullptr},
          {dormant, "b", 0, none, 0, nullptr}}},
        {"another connection opened and closed between the two",
         {{set, "b", 0, on_b, 1, "b"},
          {other_comes_and_goes, nullptr, 0, on_b, 1, nullptr},
          {dormant, "b", 0, none, 0, nullptr}}},
        {"a plain connection keeps its transaction check",
         {{set, "b", 0, on_b, 1, "b"},
          {b_plain_with_database, nullptr, 0, on_b, 1, nullptr},
          {dormant, "b", -1800, on_b, 1, nullptr},
          {b_concurrent, nullptr, 0, on_b, 1, nullptr},
          {dormant, "b", 0, none, 0, nullptr}}},
        {"claimed by another thread",
         {{dormant, "a", 0, none, 0, nullptr},
          {b_claimed_elsewhere, nullptr, 0, none, 1, nullptr},
          {set, "b", -1802, none, 1, nullptr},
          {dormant, "b", -1813, none, 1, nullptr},
          {b_released_elsewhere, nullptr, 0, none, 0, nullptr},
          {set, "b", 0, on_b, 1, "b"},
          {dormant, "b", 0, none, 0, nullptr}}},
        {"the default connection under a listed name",
         {{make_default, nullptr, 0, on_a, 0, nullptr},
          {set_default, nullptr, 0, on_d, 0, ""},
          {dormant, "b", -1813, on_d, 0, ""},
          {set, "b", 0, on_b, 1, "b"},
          {set_default, nullptr, 0, on_d, 0, ""},
          {dormant, "b", -1813, on_d, 0, nullptr},
          {set, "b", 0, on_b, 1, "b"},
          {dormant, "b", 0, none, 0, nullptr}}},
    };
    auto conn_of = [&](who w) -> const sqli_connection * {
        switch (w) {
        case on_a: return a;
        case on_b: return &b;
        case on_d: return &d;
        default: return nullptr;
        }
    };
    for (const auto &r : rows) {
        // Drops the current connection before the blocks below are overwritten, since a row may
        // leave one of them current.
        sqli_conn_switch(nullptr, s);
        a->concurrent = 1;
        a->in_use = 1;
        // A fresh block also clears b.next. After relink_b the list runs b -> a, and setting
        // a->next to "b" with the old link still in place would close it into a circle.
        b = sqli_connection{};
        b.name = const_cast<char *>("b");
        b.dormant_mode = 1;
        b.concurrent = 1;
        b.iobuf = &b_io;
        a->next = &b;
        sqli_conn_list = a;
        d = sqli_connection{};
        d.name = const_cast<char *>("b");
        d.dormant_mode = 1;
        d.concurrent = 1;
        d.iobuf = &d_io;
        e = sqli_connection{};
        e.name = const_cast<char *>("e");
        e.iobuf = &e_io;
        sqli_conn_switch(a, s);
        for (size_t i = 0; i < r.steps.size(); ++i) {
            const step &st = r.steps[i];
            int32_t rc = 0;
            switch (st.what) {
            case set: rc = sqli_connect_set(SQLI_SET_NAMED, st.name, 0); break;
            case dormant: rc = sqli_connect_set(SQLI_SET_NAMED, st.name, 1); break;
            case set_default: rc = sqli_connect_set(SQLI_SET_DEFAULT, nullptr, 0); break;
            case make_default: sqli_default_conn = &d; break;
            // Only the list entry goes. The block is a fixture member and stays current and
            // claimed, so a DORMANT by name now fails with -1803, the answer for an unknown name.
            case drop_b: ASSERT_TRUE(sqli_conn_unlink(&b)); break;
            case relink_b:
                // Linked back by hand at the head of the list, so sqli_table_gen has to be raised
                // by hand as well to mark the table as changed.
                b.next = sqli_conn_list;
                sqli_conn_list = &b;
                sqli_table_gen.fetch_add(1);
                break;
            case other_comes_and_goes:
                // The list ends up as it was, but the generation has moved on. The DORMANT that
                // follows must still find "b" and succeed.
                e.next = sqli_conn_list;
                sqli_conn_list = &e;
                sqli_table_gen.fetch_add(1);
                ASSERT_TRUE(sqli_conn_unlink(&e));
                break;
            case b_plain_with_database:
                // With no caps, "b" counts an open database as an open transaction, and once it is
                // not concurrent the check applies: DORMANT gives -1800 until b_concurrent lifts
                // it.
                b.concurrent = 0;
                b.db_open = 1;
                break;
            case b_concurrent: b.concurrent = 1; break;
            // Imitates another thread by setting the claim alone. This thread has nothing current,
            // so SET gives -1802 and DORMANT gives -1813.
            case b_claimed_elsewhere: b.in_use = 1; break;
            case b_released_elsewhere: b.in_use = 0; break;
            }
            const std::string at = std::string(r.why) + ", step " + std::to_string(i + 1);
            EXPECT_EQ(rc, st.rc) << at;
            EXPECT_EQ(sqli_cur_conn(s), conn_of(st.cur)) << at;
            EXPECT_EQ(b.in_use, st.b_claimed) << at;
            // The default connection is reported as an empty name even though its block carries
            // "b", which is how the two can be told apart here.
            if (st.diag_conn != nullptr) {
                EXPECT_STREQ(s->diag_conn, st.diag_conn) << at;
            }
            // Clears the step's error so that it does not carry over into the next step.
            _sqclrca(s);
        }
        // The next row must start without a default connection, and d is local to this test.
        sqli_default_conn = nullptr;
    }
    sqli_conn_switch(nullptr, s);
}

// Two threads taking one connection by name and leaving it dormant by name, over and over:
// a thread holds it only between its own SET and DORMANT, a SET while the other holds it is
// refused with -1802, and what the holder leaves in the connection is there for the next.
TEST_F(Table, TwoThreadsSwitchingOneConnectionByName)
{
    sqlitcb *s = rt_check_sqli();
    a->concurrent = 1;
    b.concurrent = 1;
    // Puts this thread's own connection to rest, so that "b" is contested by the two new threads
    // alone.
    ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, "a", 1), 0) << sqlcode();
    std::atomic<int32_t> holders{0};
    std::atomic<bool> overlap{false};
    // taken counts the successful SETs, odd any outcome other than 0 or -1802. A refused SET uses
    // up its turn in the loop, so the two taken counts may add up to well under 4000; the test
    // asks only for more than 0.
    auto run = [&](int32_t *taken, int32_t *odd) {
        for (int i = 0; i < 2000; ++i) {
            const int32_t rc = sqli_connect_set(SQLI_SET_NAMED, "b", 0);
            if (rc == -1802)
                continue;
            if (rc != 0) {
                ++*odd;
                continue;
            }
            ++*taken;
            // fetch_add returns the count before the addition, so anything but 0 means the other
            // thread was inside at the same moment.
            if (holders.fetch_add(1) != 0)
                overlap = true;
            // A plain write without a lock: the claim is the only thing that keeps the two
            // threads' writes apart.
            b.brk_timeout = i;   // the holder's own use of the block
            // Must come before the DORMANT. Once "b" is dormant the other thread may take it at
            // once, and a count lowered later would report an overlap that never happened.
            holders.fetch_sub(1);
            if (sqli_connect_set(SQLI_SET_NAMED, "b", 1) != 0)
                ++*odd;
        }
    };
    // Each thread writes its own slots, and they are read after both joins, so plain integers are
    // enough.
    int32_t taken[2] = {}, odd[2] = {};
    std::thread t1(run, &taken[0], &odd[0]);
    std::thread t2(run, &taken[1], &odd[1]);
    t1.join();
    t2.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(odd[0], 0);
    EXPECT_EQ(odd[1], 0);
    EXPECT_GT(taken[0] + taken[1], 0);
    EXPECT_EQ(b.in_use, 0);
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
}

TEST_F(Table, RequestInProgressAndImplicitConnection)
{
    sqlitcb *s = rt_check_sqli();
    // The scripted reply is a single two-byte code, which the sqli_getshort below takes off the
    // stream.
    sess->play({0x00, 0x0C});
    EXPECT_EQ(sqldone(), 0);
    // Sends the request off. Until its reply is taken up, sqldone answers -439 instead of 0.
    _sqs_eot(s);
    EXPECT_EQ(sqldone(), -439) << "between the flush and the first reply code";
    sqli_getshort(sess->conn.iobuf);
    // The test reads the reply code itself, so it also ends the request by hand.
    s->req_active = 0;
    EXPECT_EQ(sqldone(), 0);

    // Explicit connections in use: no implicit one.
    sqli_conn_switch(nullptr, s);
    // With nothing current, the call would have to fall back on an implicit connection. Connect
    // mode 2, set in SetUp, rules that out with -1811; mode 1 with the fork flag set gives -1803
    // instead.
    EXPECT_EQ(_sqs_(0, s), -1811);
    sqli_connect_mode = 1;
    set_forkflag_tcb(1, s->back);
    _sqclrca(s);
    EXPECT_EQ(_sqs_(0, s), -1803);
    // The flag sits in the thread's control block, not in the fixture, so TearDown would not put
    // it back.
    set_forkflag_tcb(0, s->back);
}

TEST_F(Table, TransactionEvents)
{
    // Filled in the order event, new level, old level. The levels are set to 1 and 0 below so that
    // swapping them would show.
    int16_t r[3] = {};
    EXPECT_EQ(vlm_xactevent(r), -554) << "server without events";
    // Without this capability the call stops at -554, before it looks at the pending event.
    a->caps |= SQLI_CAP_KWS;
    a->xact_event = -1;
    EXPECT_EQ(vlm_xactevent(r), -1822) << "none pending";
    a->xact_event = 2;
    a->xact_newlevel = 1;
    a->xact_oldlevel = 0;
    // A null result array is refused without using up the event: the next call still delivers it.
    EXPECT_EQ(vlm_xactevent(nullptr), -1822);
    EXPECT_EQ(vlm_xactevent(r), 0);
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 0);
    // A delivered event is consumed; the field goes back to -1, the value that means none is
    // pending.
    EXPECT_EQ(a->xact_event, -1);
}

TEST_F(Table, DormantModeWord)
{
    sqlitcb *s = rt_check_sqli();
    // The word is set in two places, the global and the current connection, whose mode SetUp had
    // made 1.
    EXPECT_EQ(sqli_setdormant_tcb(0, s->back), 0);
    EXPECT_EQ(sqli_dormant_mode, 0);
    EXPECT_EQ(a->dormant_mode, 0);
    // TearDown does not reset sqli_dormant_mode, so this call decides what the test leaves behind.
    EXPECT_EQ(sqli_setdormant_tcb(1, s->back), 0);
    EXPECT_EQ(sqli_dormant_mode, 1);
}

class Settings : public rt_test::Runtime {};

TEST_F(Settings, RetriesAndTimeLimit)
{
    // Unset, zero, negative and non-numeric values fall back to 1 attempt and no limit, -1. The
    // limit is the value times 1000, so "3" gives 3000. For "99999999" the product, 99999999000,
    // does not fit in 32 bits and the limit becomes -1, while the attempt count keeps the full
    // value.
    const struct {
        const char *value;
        int32_t attempts, limit;
    } rows[] = {
        {nullptr, 1, -1}, {"0", 1, -1}, {"-5", 1, -1}, {"3", 3, 3000},
        {"10", 10, 10000}, {"abc", 1, -1}, {"99999999", 99999999, -1},
    };
    for (const auto &r : rows) {
        // Both variables get the same value, so one row covers both functions.
        for (const char *name : {"VELMORTACONRETRY", "VELMORTACONTIME"}) {
            if (r.value != nullptr)
                env.set(name, r.value);
            else
                env.unset(name);
        }
        const char *shown = r.value != nullptr ? r.value : "(unset)";
        EXPECT_EQ(sqli_conn_attempts(), r.attempts) << shown;
        EXPECT_EQ(sqli_conn_timelimit(), r.limit) << shown;
    }
    env.unset("VELMORTACONRETRY");
    env.unset("VELMORTACONTIME");
}

TEST_F(Settings, UserRecordsAndTranslationSwitch)
{
    void *u = vlm_alloc_conn_user("alice", "secret");
    ASSERT_NE(u, nullptr);
    // A record starts with a 32-bit kind, 1 for a user record and 2 for a credential record.
    EXPECT_EQ(*static_cast<int32_t *>(u), 1);
    // Freeing goes through the pointer's address and sets it to null, which makes a second call
    // harmless. A null address is accepted too.
    vlm_free_conn_user(&u);
    EXPECT_EQ(u, nullptr);
    vlm_free_conn_user(&u);
    vlm_free_conn_user(nullptr);
    void *c = vlm_alloc_conn_cred(77);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*static_cast<int32_t *>(c), 2);
    vlm_free_conn_cred(&c);
    EXPECT_EQ(c, nullptr);
    vlm_free_conn_cred(nullptr);

    env.unset("DBAPICODE");
    sqli_xlat_set_from_env();
    const sqli_xlat *x = sqli_xlat_get();
    EXPECT_EQ(x->on, 0);
    // Zeroed and one byte longer than the text: the call is given 3 bytes, and the fourth is the
    // terminator the string comparison needs.
    char out[4] = {};
    x->out("abc", out, 3);
    EXPECT_STREQ(out, "abc");
    // The switch goes on for a set value even when it is "nosuch"; the environment tests below use
    // the same value for that purpose.
    env.set("DBAPICODE", "nosuch");
    sqli_xlat_set_from_env();
    EXPECT_EQ(sqli_xlat_get()->on, 1);
    env.unset("DBAPICODE");
    sqli_xlat_set_from_env();
}

// The signal mode counts only before the network set-up; afterwards mode 0 answers 1 and
// the others what the association layer answers.
TEST_F(Settings, SignalModeBeforeAndAfterTheNetworkSetUp)
{
    // net_layer_used belongs to the process and is not reset here, so the test cannot run after
    // something else has set up the network.
    ASSERT_FALSE(net_layer_used) << "a fresh process";
    EXPECT_EQ(sqli_signal_mode(0, 0, 0), 0);
    EXPECT_EQ(sqli_signal_mode(0, 0, 1), 0);
    ASSERT_EQ(sqli_net_init(rt_check_sqli()), 0) << sqlcode();
    EXPECT_TRUE(net_layer_used);
    // A repeated set-up reports success, so callers need not track whether it has been done.
    EXPECT_EQ(sqli_net_init(rt_check_sqli()), 0) << "once per process";
    EXPECT_EQ(sqli_signal_mode(0, 0, 0), 1);
    EXPECT_EQ(sqli_signal_mode(0, 0, 2), 0);
}

// The status an open's reply carries: an error with its ISAM error, offset and message (cut
// to 71 characters) goes to the sqlca; warnings become the sqlca's and a connection
// statement's SQLSTATE; an item that is no error status is a malformed reply (-408).
TEST_F(Settings, ReplyStatusOfAnOpen)
{
    sqlitcb *s = rt_check_sqli();
    const std::string long_text(100, 'm');
    struct row {
        const char *why;
        int16_t item_kind;
        int32_t subkind;
        int32_t sql_error, isam_error, warning;
        int32_t offset;
        std::string message;   // empty: no error entry
        int32_t rc, code;
        int32_t isam_kept, offset_kept;
        std::string sqlerrm;
        const char *warnings;  // sqlwarn0..7
        const char *sqlstate;
    };
    // Both the item kind and the status subkind must fit before the status counts. The last two
    // rows break one of them each and end in -408, although their error fields are 0.
    const row rows[] = {
        {"refused with the server's error", ASFC_ITEM_STATUS, ASFC_STATUS_ERRORS, -951, -111, 0, 7,
         "alice", -1, -951, -111, 7, "alice", "        ", nullptr},
        {"a message past 71 characters is cut", ASFC_ITEM_STATUS, ASFC_STATUS_ERRORS, -329, -2, 0, 0,
         long_text, -1, -329, -2, 0, std::string(71, 'm'), "        ", nullptr},
        {"an error without entries", ASFC_ITEM_STATUS, ASFC_STATUS_ERRORS, -952, 0, 0, 0, "", -1, -952,
         0, 0, "", "        ", nullptr},
        {"accepted with a database and floats as DECIMAL", ASFC_ITEM_STATUS, ASFC_STATUS_ERRORS, 0, 0,
         0x9, 0, "", 0, 0, 0, 0, "", "WW  W   ", "01I01"},
        {"accepted, no warnings", ASFC_ITEM_STATUS, ASFC_STATUS_ERRORS, 0, 0, 0, 0, "", 0, 0, 0, 0, "",
         "        ", "00000"},
        {"a status of texts", ASFC_ITEM_STATUS, ASFC_STATUS_TEXTS, 0, 0, 0, 0, "", -1, -408, 0, 0, "",
         nullptr, nullptr},
        {"an option item", ASFC_ITEM_OPTIONS, ASFC_STATUS_ERRORS, 0, 0, 0, 0, "", -1, -408, 0, 0, "",
         nullptr, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        _sqclrca(s);
        // Marks the statement as a connection statement before the reply is taken in, which the
        // SQLSTATE of the accepted rows depends on.
        sqli_diag_connmark(s);
        asf_connstatus st{};
        st.subkind = r.subkind;
        st.sql_error = r.sql_error;
        st.isam_error = r.isam_error;
        // 0x9 holds two bits, 0x1 and 0x8, and comes out as "WW  W   ": sqlwarn1 and sqlwarn4 for
        // the two warnings, plus the summary flag sqlwarn0.
        st.warning = r.warning;
        asf_errentry e{};
        // A copy, because the row is const and the entry needs a writable pointer. It lives until
        // the end of the round, past the call that reads it.
        std::string message = r.message;
        // Offset and text travel in the entry, the two error numbers in the status. Without an
        // entry, -952 still reaches sqlcode while offset and message stay empty.
        if (!message.empty()) {
            e.offset = r.offset;
            e.length = static_cast<int32_t>(message.size());
            e.message = message.data();
            st.nentries = 1;
            st.entries = &e;
        }
        // The option row points at a status as well, so nothing but the item kind can tell the
        // reply apart.
        asf_connitem item{r.item_kind, &st};
        EXPECT_EQ(sqli_conn_reply(&item, s), r.rc);
        const sqlca_s *ca = fnsqlca();
        EXPECT_EQ(ca->sqlcode, r.code);
        if (r.code != -408) {
            EXPECT_EQ(ca->sqlerrd[1], r.isam_kept);
            EXPECT_EQ(ca->sqlerrd[4], r.offset_kept);
            EXPECT_EQ(std::string(ca->sqlerrm), r.sqlerrm);
        }
        if (r.warnings != nullptr) {
            // The eight flags are adjacent characters, so they can be read as one string starting
            // at sqlwarn0.
            EXPECT_EQ(std::string(&ca->sqlwarn.sqlwarn0, 8), r.warnings);
        }
        if (r.sqlstate != nullptr) {
            EXPECT_STREQ(fnsqlstate(), r.sqlstate);
        }
    }
    _sqclrca(s);
    EXPECT_EQ(sqli_conn_reply(nullptr, s), -1);
    EXPECT_EQ(fnsqlca()->sqlcode, -408) << "no reply status at all";
}

// No server error is a positive number: a status that holds one is malformed (-408), and
// the open it answers fails with a negative sqlcode.
TEST_F(Settings, PositiveStatusOfAnOpenIsMalformed)
{
    sqlitcb *s = rt_check_sqli();
    for (const int32_t status : {1, 2048, 8192, 32767}) {
        SCOPED_TRACE(status);
        _sqclrca(s);
        asf_connstatus st{};
        st.subkind = ASFC_STATUS_ERRORS;
        // Kind and subkind are in order and there are no entries, which leaves the sign of this
        // number as the only ground for refusal.
        st.sql_error = status;
        asf_connitem item{ASFC_ITEM_STATUS, &st};
        EXPECT_EQ(sqli_conn_reply(&item, s), -1);
        EXPECT_EQ(fnsqlca()->sqlcode, -408);
    }
}

// The environment text of an open travels in the database's code set: converted through the
// thread's locale context unless DBAPICODE translates texts, refused with -1804 when it does
// not convert.
TEST_F(Settings, EnvironmentTextInTheDatabaseCodeSet)
{
    if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
        env.set("VELMORTADIR", build);
    struct row {
        const char *why;
        const char *client, *db;
        bool dbapicode;
        std::string text;
        int32_t rc;
        std::string address;
        // Tells whether the call is to hand back a new buffer, not whether the bytes differ:
        // "one@velmsrv" is the same in both code sets and still comes back in its own buffer.
        bool converted;
    };
    // Traced for é: CP1252 holds it as E9, so going to UTF-8 it becomes C3 A9 and the address
    // grows by a byte. From a UTF-8 client to ISO 8859-1 the result would be a lone E9, which is
    // not valid UTF-8, hence -1804.
    const row rows[] = {
        {"UTF-8 into ISO 8859-1", "en_us.utf8", "en_US.819", false, "one@velmsrv", 0,
         "one@velmsrv", true},
        // The open splits the address in the client's code set, where "caf\xE9@" is no text.
        {"converted, no longer a UTF-8 text", "en_us.utf8", "en_US.819", false,
         "caf\xC3\xA9@velmsrv", -1804, "", false},
        {"CP1252 into ISO 8859-1", "en_US.1252", "en_US.819", false, "caf\xE9@velmsrv", 0,
         "caf\xE9@velmsrv", true},
        {"an unassigned CP1252 byte", "en_US.1252", "en_us.utf8", false, "\x81@velmsrv", -1804,
         "", false},
        {"CP1252 into UTF-8", "en_US.1252", "en_us.utf8", false, "caf\xE9@velmsrv", 0,
         "caf\xC3\xA9@velmsrv", true},
        {"a character the database lacks", "en_us.utf8", "en_US.819", false,
         "\xE6\x97\xA5@velmsrv", -1804, "", false},
        {"an invalid client sequence", "en_us.utf8", "en_US.819", false, "ab\xFF@velmsrv", -1804,
         "", false},
        {"one code set", "en_us.utf8", "en_us.utf8", false, "caf\xC3\xA9@velmsrv", 0,
         "caf\xC3\xA9@velmsrv", false},
        {"DBAPICODE translates instead", "en_us.utf8", "en_US.819", true, "caf\xC3\xA9@velmsrv", 0,
         "caf\xC3\xA9@velmsrv", false},
        {"an empty text", "en_us.utf8", "en_US.819", false, "", 0, "", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        env.set("CLIENT_LOCALE", r.client);
        env.set("DB_LOCALE", r.db);
        if (r.dbapicode)
            env.set("DBAPICODE", "nosuch");
        else
            env.unset("DBAPICODE");
        // The variables must be in place before this point: the translation switch and then the
        // locale context are set up anew from them, otherwise the row would run with the previous
        // row's code sets.
        sqli_xlat_set_from_env();
        unbind_locale();
        ASSERT_EQ(lvx_init(), 0);
        const char *address = nullptr;
        char *converted = nullptr;
        EXPECT_EQ(sqli_conn_address(r.text.c_str(), &address, &converted), r.rc);
        EXPECT_EQ(converted != nullptr, r.converted);
        if (r.rc == 0) {
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(std::string(address), r.address);
            // Without a conversion the address is the caller's own pointer, so the text has to
            // outlive it. With one, it must be different memory.
            EXPECT_EQ(address == r.text.c_str(), !r.converted);
        }
        // The caller owns the converted buffer. It is null in the rows that fail or need no
        // conversion, and the call is made for those too.
        crtv_free(converted);
    }
    // Starts as a non-null value, so the null found afterwards must have been stored by the call.
    const char *address = "x";
    char *converted = nullptr;
    EXPECT_EQ(sqli_conn_address(nullptr, &address, &converted), 0);
    EXPECT_EQ(address, nullptr);

    // Memory for the converted text runs out: -406, not a text that does not convert.
    env.unset("DBAPICODE");
    sqli_xlat_set_from_env();
    env.set("DB_LOCALE", "en_US.819");
    unbind_locale();
    ASSERT_EQ(lvx_init(), 0);
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        // The fault is armed around the one call under test, so allocations made by the test
        // itself cannot trip it.
        shot.arm();
        const int32_t rc = sqli_conn_address("one@velmsrv", &address, &converted);
        shot.disarm();
        crtv_free(converted);
        // If the fault struck, the call must say -406; if it ran through without reaching the
        // fault, it must succeed. A -1804 here would blame the text for a lack of memory.
        EXPECT_EQ(rc, shot.fired() ? -406 : 0);
    }, 20);
    env.unset("CLIENT_LOCALE");
    env.unset("DB_LOCALE");
    // Read again after the variables are gone, so that the translation switch does not keep a
    // state from this test.
    sqli_xlat_set_from_env();
}

} // namespace
