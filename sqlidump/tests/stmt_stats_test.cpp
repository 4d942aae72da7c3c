// The statement statistics: the normalisation of statement texts as one table, grouping and
// order as another (per slot or not, grouped or not, by time and by count), the report's
// lines, a server id taken over from an earlier statement, and an allocation sweep.
#include "trace_fixture.h"

#include "sqlidump/message_decode.h"

#include <stdio.h>

#include <cstdlib>

#include "clientrt/core/tests/rt_fixture.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace {

// Each row's text is normalised in place, so the expected strings give the exact bytes, down to a
// blank left at the end. Grouping compares these texts, so a change to a single row here also
// changes which statements are counted together.
TEST(StmtStats, TextsNormalised)
{
    // A masked literal of one character becomes a bare ?, a longer one a ? and a blank: b=5 gives
    // b=?, id=12.5 gives "id=? ". Either quote character ends a literal that the other opened, so
    // "a'b", 'c"d' falls into three literals with b and c left between them. A digit after a comma
    // or inside a name stays, as in VALUES(?,2) and c1. A run of white space keeps its first
    // character, and a keyword is raised at the start of a word even when more letters follow, as
    // in SELECTed.
    struct row {
        const char *text, *normalised;
    } rows[] = {
        {"select * from T where a = 'x' and b=5", "SELECT * FROM t WHERE a = ? AND b=?"},
        {"SELECT name from tab where id=12.5", "SELECT name FROM tab WHERE id=? "},
        {"insert into t values (\"a'b\", 'c\"d')", "INSERT INTO t VALUES (? b? c? )"},
        {"select 'abc", "SELECT ? "},
        {"select \"", "SELECT ?"},
        {"insert into t values(1,2)", "INSERT INTO t VALUES(?,2)"},
        {"select c1 from t2 where x>3", "SELECT c1 FROM t2 WHERE x>?"},
        {"select selected, xselect from t", "SELECT SELECTed, xselect FROM t"},
        {"select\t\t*\n\n\tfrom   t", "SELECT\t*\nFROM t"},
        {"select a from t order by 2 group by a", "SELECT a FROM t ORDER BY ? GROUP BY a"},
        {"update t set a=(1) where b between 2 and 3", "UPDATE t SET a=(?) WHERE b BETWEEN ? AND ?"},
        {"select 1", "SELECT ?"},
        {"", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        // The row's text is a constant and the normaliser writes into its argument, so it works on
        // a copy.
        std::string t = r.text;
        sqlidump::normalise_stmt_text(t.data());
        // The copy goes through c_str() because the result may be shorter than the string's
        // unchanged size(): "select 'abc" has 11 characters, its normal form 9. Comparing t itself
        // would take in the bytes after the terminator.
        EXPECT_EQ(std::string(t.c_str()), r.normalised);
    }
}

// The statistics of a few statements with their messages, as the time sharing feeds them.
struct stats_run {
    sqlidump::dump_state st;
    // Allocated by the memory stream and released by the destructor. The pointer and the length
    // are valid only after a flush or a close, and further writing may move the buffer.
    char *buf = nullptr;
    size_t len = 0;
    stats_run() { st.out = ::open_memstream(&buf, &len); }
    // The stream is closed before its buffer is freed, since closing still writes to the buffer
    // and sets buf and len a last time.
    ~stats_run()
    {
        std::fclose(st.out);
        std::free(buf);
        sqlidump::free_stmt_stats(st);
    }
    // Makes the record and then adds each message under the same slot and id, the pair by which
    // stmt_stat finds it again. The length is passed separately from the text. If no record is
    // made, the ASSERT leaves this helper only, and the calling test goes on.
    void statement(int32_t slot, const std::string &text, int32_t id, std::vector<std::pair<int, double>> messages)
    {
        ASSERT_NE(sqlidump::new_stmt(st, slot, text.data(), id, static_cast<int32_t>(text.size())), nullptr);
        for (const auto &[code, time] : messages)
            sqlidump::stmt_stat(st, slot, id, code, time, 1);
    }
    // The records in list order: text, slot, messages and total time.
    std::string records()
    {
        // Walks the list from its head, so the result shows the order as well as the contents.
        // Totals are rounded to one decimal, and an exact half goes to the even digit: 0.25 reads
        // 0.2 and 2.25 reads 2.2.
        std::string r;
        // Enough for the short texts of the tests that call this; snprintf would cut a longer one
        // and lose its figures.
        char line[200];
        for (const sqlidump::stmt_entry *e = st.stmts; e != nullptr; e = e->next) {
            std::snprintf(line, sizeof line, "[%s] slot %d: %d in %.1f\n", e->text, static_cast<int>(e->slot),
                          static_cast<int>(e->messages), e->total);
            r += line;
        }
        return r;
    }
    std::string printed()
    {
        // Without the flush, buf and len would not yet show what was printed last.
        std::fflush(st.out);
        return std::string(buf, len);
    }
};

// Six statements are entered alike for each row, and only the grouping and the sort key differ.
// Statements 1, 4 and 6 share one normal form, with 2, 2 and 1 messages in 0.6, 0.6 and 0.3:
// grouped they give 5 in 1.5, while per slot 1 and 6 give 3 in 0.9 and slot 1 keeps 2 in 0.6.
// Statement 2 stays apart because it has no blanks around its equals sign.
TEST(StmtStats, GroupingAndOrder)
{
    struct row {
        const char *what;
        // per_slot counts only when group is set; by_count chooses the message count as the sort
        // key in place of the total time.
        bool group, per_slot, by_count;
        std::string records;
    } rows[] = {
        {"grouped by text: spacing and letter case apart, literals masked", true, false, false,
         "[SELECT * FROM t WHERE id = ?] slot 0: 5 in 1.5\n"
         "[INSERT INTO t VALUES(?,3)] slot 0: 1 in 0.9\n"
         "[SELECT * FROM t WHERE id=?] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,2)] slot 0: 1 in 0.5\n"},
        {"grouped, by count; equal counts keep their order", true, false, true,
         "[SELECT * FROM t WHERE id = ?] slot 0: 5 in 1.5\n"
         "[SELECT * FROM t WHERE id=?] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,2)] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,3)] slot 0: 1 in 0.9\n"},
        {"grouped per slot", true, true, false,
         "[SELECT * FROM t WHERE id = ?] slot 0: 3 in 0.9\n"
         "[INSERT INTO t VALUES(?,3)] slot 0: 1 in 0.9\n"
         "[SELECT * FROM t WHERE id = ?] slot 1: 2 in 0.6\n"
         "[SELECT * FROM t WHERE id=?] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,2)] slot 0: 1 in 0.5\n"},
        {"grouped per slot, by count", true, true, true,
         "[SELECT * FROM t WHERE id = ?] slot 0: 3 in 0.9\n"
         "[SELECT * FROM t WHERE id = ?] slot 1: 2 in 0.6\n"
         "[SELECT * FROM t WHERE id=?] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,2)] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,3)] slot 0: 1 in 0.9\n"},
        {"not grouped: every statement, by time, equal times in their order", false, false, false,
         "[INSERT INTO t VALUES(?,3)] slot 0: 1 in 0.9\n"
         "[SELECT * FROM t WHERE id = ?] slot 0: 2 in 0.6\n"
         "[SELECT * FROM t WHERE id = ?] slot 1: 2 in 0.6\n"
         "[SELECT * FROM t WHERE id=?] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,2)] slot 0: 1 in 0.5\n"
         "[SELECT * FROM t WHERE id = ?] slot 0: 1 in 0.3\n"},
        {"not grouped, by count", false, false, true,
         "[SELECT * FROM t WHERE id = ?] slot 0: 2 in 0.6\n"
         "[SELECT * FROM t WHERE id = ?] slot 1: 2 in 0.6\n"
         "[SELECT * FROM t WHERE id=?] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,2)] slot 0: 1 in 0.5\n"
         "[INSERT INTO t VALUES(?,3)] slot 0: 1 in 0.9\n"
         "[SELECT * FROM t WHERE id = ?] slot 0: 1 in 0.3\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Grouping and ordering change the list itself, so each row starts from a fresh one.
        stats_run s;
        s.statement(0, "select * from t where id = 1", 1, {{SQ_PREPARE, 0.2}, {SQ_EXECUTE, 0.4}});
        s.statement(0, "select * from t where id=2", 2, {{SQ_PREPARE, 0.5}});
        s.statement(0, "insert into t values(1,2)", 3, {{SQ_EXECUTE, 0.5}});
        s.statement(1, "SELECT *  FROM T WHERE ID = 2", 4, {{SQ_PREPARE, 0.1}, {SQ_EXECUTE, 0.5}});
        s.statement(0, "insert into t values(1,3)", 5, {{SQ_EXECUTE, 0.9}});
        s.statement(0, "select * from t where id = 7", 6, {{SQ_EXECUTE, 0.3}});
        if (r.group)
            sqlidump::group_stmts(s.st, r.per_slot);
        // Ordering comes after grouping because it has to compare the merged counts and totals,
        // not those of the single statements.
        sqlidump::order_stmts(s.st, r.by_count);
        EXPECT_EQ(s.records(), r.records);
    }
}

// The first statement has a text too long for one line, two messages of one code and one message
// without time. The two SQ_PREPARE times 0.25 and 0.75 give total 1, average 0.5 and the two
// extremes, while SQ_CLOSE with time 0 shows its count alone.
TEST(StmtStats, TheReport)
{
    stats_run s;
    const std::string long_text = "select " + std::string(80, 'c') + " from t";
    s.statement(2, long_text, 1, {{SQ_PREPARE, 0.25}, {SQ_PREPARE, 0.75}, {SQ_CLOSE, 0}});
    s.statement(3, "select 1", 2, {{SQ_EXECUTE, 0.5}});
    sqlidump::print_stmt_stats(s.st, true);
    const std::string eq(77, '='), dash(66, '-');
    const std::string head = "Msg          Occured     Total       Avg         Min         Max\n";
    // The normal form has 7 + 80 + 7 = 94 characters: 70 go on the SQL line and the other 24 on
    // the next, filled with blanks to 75. The short text of the second statement is filled to 70.
    const std::string normal = "SELECT " + std::string(80, 'c') + " FROM t";
    EXPECT_EQ(s.printed(),
              ">>>>>>>>>>>>>>>>>> STATEMENT STATISTICS <<<<<<<<<<<<<<<<<\n\n" + eq + "\n" +
                  "SQL: " + normal.substr(0, 70) + "\n" + normal.substr(70) + std::string(75 - normal.substr(70).size(), ' ') +
                  "\n" + "Overall Messages:     3    Total Time: 1.000000    Thread: 2\n" + head +
                  "SQ_PREPARE       2     1.000000     0.500000     0.250000     0.750000\n"
                  "SQ_CLOSE         1    \n" +
                  dash + "\n" + "SQL: " + std::string("SELECT ?") + std::string(62, ' ') + "\n" +
                  "Overall Messages:     1    Total Time: 0.500000    Thread: 3\n" + head +
                  "SQ_EXECUTE       1     0.500000     0.500000     0.500000     0.500000\n" + eq + "\n");
}

// The server's id for a statement is taken over from an earlier statement of that id: the
// earlier record is detached and keeps what it had; later messages go to the new one.
TEST(StmtStats, AServerIdReusedDetachesTheEarlierStatement)
{
    stats_run s;
    // No command line is parsed and no trace is read here, so the option and the current
    // connection entry are set by hand.
    s.st.opt.stmt_stat = true;
    s.st.conns[0].in_use = true;
    s.st.current = &s.st.conns[0];
    // Plays one prepare in the order of a trace: the statement is recorded under a provisional id,
    // its message is noted, the server's id replaces the provisional one, and only then is the
    // time shared out. The id must change in the noted message too, or the time would be looked up
    // under an id that the record no longer has.
    auto prepare = [&](const std::string &text, int32_t provisional, int32_t server_id, double time) {
        s.st.current->stmt_id = provisional;
        sqlidump::new_stmt(s.st, 0, text.data(), provisional, static_cast<int32_t>(text.size()));
        sqlidump::note_message(s.st, SQ_PREPARE, 0, provisional);
        sqlidump::server_stmt_id(s.st, static_cast<int16_t>(server_id), true);
        EXPECT_EQ(s.st.msg_list[0].stmt_id, server_id);
        s.st.prev_first_code = SQ_PREPARE;
        s.st.decoded_dir = 'c';
        sqlidump::share_record_time(s.st, time);
    };
    // The provisional ids differ, so the two statements meet only when both are given the server
    // id 5.
    prepare("select a from t", 1000001, 5, 0.25);
    prepare("select b from t", 1000003, 5, 0.5);
    // Id 5 now means the second statement, which reaches 2 messages in 0.5 + 1.0 = 1.5; the first
    // keeps its 0.25, printed as 0.2.
    sqlidump::stmt_stat(s.st, 0, 5, SQ_EXECUTE, 1.0, 1);
    EXPECT_EQ(s.records(), "[SELECT a FROM t] slot 0: 1 in 0.2\n"
                           "[SELECT b FROM t] slot 0: 2 in 1.5\n");
    // The detached record stays at the head of the list under the id -2, so a search for 5 passes
    // it by.
    EXPECT_EQ(s.st.stmts->stmt_id, -2);
    // A statistic for a statement without a record is dropped.
    sqlidump::stmt_stat(s.st, 0, 77, SQ_EXECUTE, 1.0, 1);
    EXPECT_EQ(s.records(), "[SELECT a FROM t] slot 0: 1 in 0.2\n"
                           "[SELECT b FROM t] slot 0: 2 in 1.5\n");
}

// Every allocation of the statistics fails in turn: the shortage line, what could be
// recorded kept, and nothing leaked.
TEST(StmtStats, AllocationSweep)
{
    rt_test::install_counting_allocator();
    // Taken before the first run; every run has to come back to this count.
    const long live = rt_test::live.load();
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        std::string err;
        {
            // Lives in an inner block so that its destructor has released the records before the
            // live count is compared.
            stats_run s;
            bool failed = false;
            ::testing::internal::CaptureStderr();
            rt_test::with_failing_allocation(shot, &failed, [&] {
                for (int i = 0; i < 3; ++i) {
                    // Only the literal changes between the statements, so all three have one
                    // normal form and grouping leaves a single record.
                    const std::string text = "select " + std::to_string(i % 2) + ", x from t";
                    // A null return means that the statement could not be recorded; the loop skips
                    // its messages and goes on with the next.
                    if (sqlidump::new_stmt(s.st, 0, text.data(), i, static_cast<int32_t>(text.size())) != nullptr) {
                        sqlidump::stmt_stat(s.st, 0, i, SQ_PREPARE, 0.5, 1);
                        sqlidump::stmt_stat(s.st, 0, i, SQ_EXECUTE, 0.25, 1);
                    }
                }
                sqlidump::group_stmts(s.st, false);
                return 0;
            });
            err = ::testing::internal::GetCapturedStderr();
            if (failed) {
                EXPECT_NE(err.find("Not enough memory!\nStatistics not complete!\n"), std::string::npos);
            } else {
                EXPECT_EQ(err, "");
                // Three statements of two messages give 6, and 3 * 0.75 = 2.25 prints as 2.2.
                EXPECT_EQ(s.records(), "[SELECT ?, x FROM t] slot 0: 6 in 2.2\n");
            }
        }
        EXPECT_EQ(rt_test::live.load(), live);
    });
}

} // namespace
