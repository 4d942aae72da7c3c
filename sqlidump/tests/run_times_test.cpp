// The timing tables and the summary: small traces read record by record with the messages
// noted as the decoder notes them, the time shared among the timed messages of the earlier
// record, the client and server-and-network times, and the summary's counts and command list.
#include "trace_fixture.h"

#include <stdio.h>

#include <cstdlib>

#include "oslib/crt_vector.h"
#include "sqlrt/wire/sqli_msgcodes.h"

using trace_test::run_printer;
using trace_test::trace;

namespace {

// A record of a script: its tag and time, its first message code (the record's first two
// bytes) and the messages the decoder would note for it.
struct scripted_record {
    const char *tag;
    double stamp;
    int first_code;
    // The list may be empty and need not agree with first_code. Such a record is still read, and
    // its time closes the record before it.
    std::vector<int> notes;
};

// High byte first: 200 becomes the bytes 00 C8.
std::string code_bytes(int code)
{
    return {static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
}

// The reader over a script's trace, with the decoder's part played by note_message.
struct timed_run {
    sqlidump::dump_state st;
    // Backs st.in, which fmemopen reads in place, so the bytes must stay alive and unmoved until
    // the destructor has closed that stream.
    std::string bytes;
    // open_memstream keeps the addresses of buf and len and writes through them at a flush, so an
    // object of this type has to stay where it was built.
    char *buf = nullptr;
    size_t len = 0;

    // Reads the whole script at once, noting each record's messages straight after its read. Those
    // messages reach the tables only when the next record is read, since its time ends their
    // share; the last record of a script therefore adds nothing to a table.
    explicit timed_run(const std::vector<scripted_record> &script, bool timestamps = true)
    {
        trace t;
        for (const scripted_record &r : script)
            t.data(r.tag, r.stamp, code_bytes(r.first_code));
        bytes = t.bytes;
        st.out = ::open_memstream(&buf, &len);
        st.in = ::fmemopen(bytes.data(), bytes.size(), "rb");
        // The loop below takes slot and stmt_id from the current connection, so one has to be in
        // place before the first record is read.
        st.conns[0].in_use = true;
        st.current = &st.conns[0];
        // The state and its options each hold this flag; both are set so that they agree.
        st.timestamps = timestamps;
        st.opt.timestamps = timestamps;
        char head[8];
        // The trace opens with eight bytes that belong to no record. They are consumed here so
        // that read_record starts at a record.
        EXPECT_EQ(std::fread(head, 1, 8, st.in), 8u);
        for (const scripted_record &r : script) {
            EXPECT_EQ(sqlidump::read_record(st), 0);
            for (int code : r.notes)
                sqlidump::note_message(st, code, st.current->slot, st.current->stmt_id);
        }
        // Leaves out of later text() calls whatever reading the script has printed.
        mark();
    }
    // The streams are closed first: closing st.out flushes into buf a last time and leaves that
    // memory to be freed here, and st.in has to be closed while bytes still exists.
    ~timed_run()
    {
        std::fclose(st.in);
        std::fclose(st.out);
        std::free(buf);
        std::free(st.packet);
        crtv_free(st.conv.data);
        sqlidump::free_stmt_stats(st);
    }
    // An offset and not a pointer, because the memory stream may move its buffer as it grows.
    size_t from = 0;
    // The flush has to come before len is read: the memory stream brings buf and len up to date
    // only at a flush or a close.
    void mark()
    {
        std::fflush(st.out);
        from = len;
    }
    std::string text()
    {
        std::fflush(st.out);
        return std::string(buf + from, len - from);
    }
    // Direction 0 is the client's table and 1 the server's. Marking first makes two calls in a row
    // each return just their own table.
    std::string table(int direction)
    {
        mark();
        sqlidump::print_timing(st, direction);
        return text();
    }
};

const std::string dashes(66, '-');
std::string timing_text(const char *dir, const std::string &rows)
{
    // With no rows the two dashed lines follow each other directly, which is the form of an empty
    // table.
    return std::string("FROM ") + dir + "\nMsg          occured    Total        Avg         Min         Max\n" + dashes +
           "\n" + rows + dashes + "\n\n";
}

// The split goes by different timed codes, not by notes. SQ_EXECUTE, SQ_OPEN, SQ_EXECUTE with 1 s
// to the next record gives each of the two codes 0.5 s. SQ_EXECUTE then has count 2 and total 0.5,
// so its average of 0.25 lies below its minimum of 0.5: the second note raised the count without
// adding a sample.
TEST(RunTimes, TimeSharedAmongTheTimedMessagesOfTheEarlierRecord)
{
    struct row {
        const char *what;
        // A record shows in a table only if another follows it. The closing SQ_EOT record at 3.0
        // in the third case is what brings the second SQ_DONE into the server's table.
        std::vector<scripted_record> script;
        // When false, a timed code still prints its four numbers, all zero, while an untimed code
        // such as SQ_EOT leaves those columns blank.
        bool timestamps;
        std::string cs, sc;
    } rows[] = {
        {"a prepare with three untimed messages, answered 0.5 s later: the prepare takes it all",
         {{"CS", 100.0, SQ_PREPARE, {SQ_PREPARE, SQ_NDESCRIBE, SQ_WANTDONE, SQ_EOT}},
          {"SC", 100.5, SQ_DESCRIBE, {SQ_DESCRIBE, SQ_DONE, SQ_EOT}}},
         true,
         timing_text("C->S", "SQ_PREPARE       1    0.500000    0.500000    0.500000    0.500000\n"
                             "SQ_EOT           1    \n"
                             "SQ_NDESCRIBE     1    \n"
                             "SQ_WANTDONE      1    \n"),
         timing_text("S->C", "")},
        {"two timed messages in one record split its time; one message twice counts twice",
         {{"CS", 10.0, SQ_EXECUTE, {SQ_EXECUTE, SQ_OPEN, SQ_EXECUTE}}, {"SC", 11.0, SQ_DONE, {SQ_DONE}}},
         true,
         timing_text("C->S", "SQ_OPEN          1    0.500000    0.500000    0.500000    0.500000\n"
                             "SQ_EXECUTE       2    0.500000    0.250000    0.500000    0.500000\n"),
         timing_text("S->C", "")},
        {"samples of 0.2 and 0.6 s: total, average, minimum and maximum",
         {{"CS", 1.0, SQ_EXECUTE, {SQ_EXECUTE}},
          {"SC", 1.2, SQ_DONE, {SQ_DONE, SQ_EOT}},
          {"CS", 2.0, SQ_EXECUTE, {SQ_EXECUTE}},
          {"SC", 2.6, SQ_DONE, {SQ_DONE}},
          {"CS", 3.0, SQ_EOT, {}}},
         true,
         timing_text("C->S", "SQ_EXECUTE       2    0.800000    0.400000    0.200000    0.600000\n"),
         timing_text("S->C", "SQ_EOT           1    \n"
                             "SQ_DONE          2    \n")},
        {"a record whose first code is no message: its messages are neither timed nor counted",
         {{"CS", 1.0, 0, {SQ_EXECUTE}}, {"SC", 2.0, 200, {SQ_DONE}}, {"CS", 3.0, SQ_EOT, {}}},
         true, timing_text("C->S", ""), timing_text("S->C", "")},
        {"a code the decoder rejected counts under UNKNOWN, untimed",
         {{"CS", 1.0, SQ_COMMAND, {0, SQ_COMMAND}}, {"SC", 1.25, SQ_DONE, {}}},
         true,
         timing_text("C->S", "UNKNOWN          1    \n"
                             "SQ_COMMAND       1    0.250000    0.250000    0.250000    0.250000\n"),
         timing_text("S->C", "")},
        {"without timestamps every share is 0",
         {{"CS", 1.0, SQ_EXECUTE, {SQ_EXECUTE}}, {"SC", 9.0, SQ_DONE, {}}},
         false,
         timing_text("C->S", "SQ_EXECUTE       1    0.000000    0.000000    0.000000    0.000000\n"),
         timing_text("S->C", "")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        timed_run run(r.script, r.timestamps);
        // Both tables are compared for each script, so a message booked under the wrong direction
        // fails as well.
        EXPECT_EQ(run.table(0), r.cs);
        EXPECT_EQ(run.table(1), r.sc);
    }
}

TEST(RunTimes, ACodeOutsideTheTableIsNotNotedAndAMinimumNeverSampledShowsAsZero)
{
    // The second record is needed: without it even valid notes would not have reached the table,
    // and an empty table would prove nothing.
    timed_run run({{"CS", 1.0, SQ_EXECUTE, {124, -1, 5000}}, {"SC", 2.0, SQ_DONE, {}}});
    EXPECT_EQ(run.table(0), timing_text("C->S", ""));
    // Count and total are set directly and no sample is taken, so the average still comes out as
    // 0.75 / 3 = 0.25.
    run.st.timing[1].count[SQ_EXECUTE] = 3;
    run.st.timing[1].total[SQ_EXECUTE] = 0.75;
    EXPECT_EQ(run.table(1), timing_text("S->C", "SQ_EXECUTE       3    0.750000    0.250000    0.000000    0.000000\n"));
}

// The client's time runs up to each client record, the server's and the network's up to
// each server record; however the records follow each other, the two add up to the whole.
TEST(RunTimes, ClientAndServerTimesAddUpToTheElapsedTime)
{
    struct row {
        const char *what;
        // Each gap belongs to the side whose record ends it. In the second case the server gets
        // 0.5 + 0.2 + 0.8 = 1.5 and the client 0.3 + 0.2 = 0.5, so a further record of the same
        // side also extends that side's time.
        std::vector<std::pair<const char *, double>> records;
        const char *total, *client, *server;
    } rows[] = {
        {"request and reply in turn", {{"CS", 5}, {"SC", 5.5}, {"CS", 6.25}, {"SC", 7}}, "2.000000", "0.750000", "1.250000"},
        {"a reply in two records, a request in two", {{"CS", 0}, {"SC", 0.5}, {"SC", 0.7}, {"CS", 1.0}, {"CS", 1.2}, {"SC", 2}},
         "2.000000", "0.500000", "1.500000"},
        {"one record", {{"CS", 3}}, "0.000000", "0.000000", "0.000000"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        trace t;
        // The records carry no message bytes, as only their times matter here. The large base
        // makes small differences of big stamps come out right to six decimals.
        for (const auto &[tag, stamp] : r.records)
            t.data(tag, 1700000000 + stamp, "");
        const auto res = run_printer(t.bytes, {"-summary"});
        EXPECT_EQ(res.status, 0);
        EXPECT_NE(res.out.find(std::string("TOTAL ELAPSED CLOCK TIME (sec): ") + r.total + "\n"), std::string::npos) << res.out;
        EXPECT_NE(res.out.find(std::string("CLIENT ELAPSED CLOCK TIME (sec): ") + r.client + "\n"), std::string::npos);
        EXPECT_NE(res.out.find(std::string("SERVER+NETWORK CLOCK TIME (sec): ") + r.server + "\n"), std::string::npos);
    }
}

// Cuts off the part of the summary before the command list. If the heading is missing, find gives
// npos and substr throws, so the test fails there.
std::string summary_tail(timed_run &run)
{
    run.mark();
    sqlidump::print_summary(run.st);
    const std::string all = run.text();
    return all.substr(all.find(std::string(71, '=') + "\n  COMMAND"));
}

TEST(RunTimes, TheSummaryCountsAndItsCommandList)
{
    // This one client record accounts for the single C->S message in the summary; the
    // count_message calls below do not add to that line.
    timed_run run({{"CS", 1.0, SQ_OPEN, {}}});
    sqlidump::dump_state &st = run.st;
    st.opt.csc = false;
    // An open and a fetch in one client record save an open message; a fetch alone does not.
    st.direction = 'c';
    sqlidump::count_message(st, SQ_OPEN);
    sqlidump::count_message(st, SQ_NFETCH);
    // Cleared by hand to act as a new record, so the next fetch finds no open beside it and the
    // saved count stays 1.
    st.counters.record_has_open = false;
    sqlidump::count_message(st, SQ_NFETCH);
    // SQ_REOPTOPEN has a line of its own and does not raise the open cursor count, which stays at
    // the 1 from above.
    for (int code : {SQ_PREPARE, SQ_PREPARE, SQ_EXECUTE, SQ_EXSELECT, SQ_CLOSE, SQ_REOPTOPEN, SQ_EOT})
        sqlidump::count_message(st, code);
    // Averaged over the calls: (10 + 25) / 2 = 17.5.
    sqlidump::count_fetch_array(st, 10);
    sqlidump::count_fetch_array(st, 25);
    // The put count goes by calls and not by rows, and the average by bytes per call: (3 * 6 + 1 *
    // 8) / 2 = 13.
    sqlidump::count_put(st, 5, 3);    // a row of 5 bytes goes as 6
    sqlidump::count_put(st, 8, 1);
    sqlidump::count_tuple(st, 40);
    sqlidump::count_blob(st, 100);
    sqlidump::count_blob(st, 0);      // the closing piece of a blob counts nothing
    // From here count_blob books fetches instead of puts: (30 + 50) / 2 = 40.
    st.direction = 's';
    sqlidump::count_blob(st, 30);
    sqlidump::count_blob(st, 50);
    // The list prints the full length of 68 but only the first 59 bytes, ending in "wh".
    const std::string long_text = "select a, b, c, d, e, f, g from a_table_with_a_long_name where x = 1";
    sqlidump::note_command(st, long_text.data(), long_text.size(), static_cast<int32_t>(long_text.size()), false);
    sqlidump::note_command(st, "insert into t values (?)", 24, 24, true);
    const std::string eq(71, '='), dash(71, '-');
    EXPECT_EQ(summary_tail(run),
              eq + "\n  COMMAND TEXT INFORMATION (first 99 are listed)\n"
                   "a(    b) CMD[##]= '  first 60 bytes of cmd text '\n"
                   "where a = 'P'repare, or 'N'ot prepared, and b = length of command string\n" +
                  dash + "\n" +
                  "N(   68) CMD[ 0]='select a, b, c, d, e, f, g from a_table_with_a_long_name wh'\n"
                  "P(   24) CMD[ 1]='insert into t values (?)'\n" +
                  dash + "\n\n" + eq + "\n" +
                  " Fetch Array feature used 2 times, avg array size = 17.500000\n"
                  " OPTOFC feture used, and 1 open message saved\n"
                  " Number of open/reoptimzation encountered = 1\n"
                  " Number of C->S message send = 1\n"
                  " Number of S->C message send = 0\n"
                  "\n"
                  " Number of prepare statements encountered = 2\n"
                  " Number of execute statements encountered = 1\n"
                  " Number of   singleton select encountered = 1\n"
                  " Number of        open cursor encountered = 1\n"
                  " Number of       close cursor encountered = 1\n"
                  "\n"
                  " Number of   non-blob put = 2, averge size of each   put is 13.000000\n"
                  " Number of non-blob fetch = 1, averge size of each fetch is 40.000000\n"
                  " Number of       blob put = 1, averge size of each   put is 100.000000\n"
                  " Number of     blob fetch = 2, averge size of each fetch is 40.000000\n"
                  "\n"
                  ">>>>>>>>>>>>>>> END SUMMARY INFORMATION <<<<<<<<<<<<<<<\n\n");
}

TEST(RunTimes, TheCommandListKeepsTheFirst99)
{
    timed_run run({{"CS", 1.0, SQ_COMMAND, {}}});
    run.st.opt.csc = false;
    // Even numbers are noted as prepared, so entry 98, the last one kept, is marked P.
    for (int i = 0; i < 120; ++i) {
        const std::string text = "select " + std::to_string(i);
        sqlidump::note_command(run.st, text.data(), text.size(), static_cast<int32_t>(text.size()), i % 2 == 0);
    }
    const std::string tail = summary_tail(run);
    EXPECT_NE(tail.find("P(    9) CMD[98]='select 98'\n"), std::string::npos);
    // The closing quote makes the search match the whole command text, under whatever index it
    // might be listed.
    EXPECT_EQ(tail.find("select 99'"), std::string::npos);
}

} // namespace
