// The message decoder on golden packets written by hand from the message layouts, as one
// table of traces against the text printed for them: the pad-byte rule, texts and numbers
// that go on into the next record (and into a record of the other direction), the statement
// and result messages with and without -min and -tuple, the requests and replies of one code,
// invalid codes; then the counts the decoder feeds, the statement ids and the connection
// table through real message bytes.
#include "trace_fixture.h"

#include "int8.h"
#include "sqlrt/wire/sqli_msgcodes.h"

using trace_test::run_printer;
using trace_test::trace;

namespace {

// High byte first, low 16 bits of the value. The code 300 becomes 01 2c, and the error number -201
// becomes ff 37, which the decoder has to read back with its sign.
std::string s16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string s32(int32_t v) { return trace_test::be32(static_cast<uint32_t>(v)); }
// A text field: its length, its bytes and the pad byte after an odd length.
std::string text(const std::string &t) { return s16(static_cast<int>(t.size())) + t + (t.size() % 2 != 0 ? std::string(1, '\0') : ""); }

// Two bytes, which the header sizes in the table include. Its high byte is zero, and the SQ_REMTAB
// row depends on that.
const std::string eot = s16(SQ_EOT);
// The printer gives this line once per run, before the first record, so the expected texts start
// with it.
const std::string v1 = "SQLIDBG Version 1\n";
// The header line of a client record. The size is written as a number in the rows rather than
// computed from the trace, so each row also checks that the record was counted correctly.
std::string cs(size_t n) { return "\nC->S (" + std::to_string(n) + ")\t\t\t\n"; }
std::string sc(size_t n) { return "\nS->C (" + std::to_string(n) + ")\t\t\t\n"; }

// A complete SQ_DONE: 2 + 2 + 4 + 4 + 4 = 16 bytes, which is the sc(16) of the rows that use it.
// Only the row count varies; 7 and 0 appear again as rowid and serial id in done_lines.
std::string done(int rows) { return s16(SQ_DONE) + s16(0) + s32(rows) + s32(7) + s32(0); }
// The part of SQ_ERR that is common to the errors here, with -100 and offset 12 fixed. For "near
// x" it is 8 bytes of numbers and 8 of text, so 18 with SQ_EOT. The rows with error 0 and -937
// append an SQLSTATE and a second message to it by hand.
std::string error(int sql, const std::string &message) { return s16(SQ_ERR) + s16(sql) + s16(-100) + s16(12) + text(message); }
// Lets stint8 write the stored form of a NULL, so the test does not need to know its bytes. The
// field takes 10 of the 14 bytes in the SQ_INSERTDONE row, and the printer is expected to show it
// as an empty value.
std::string int8_null()
{
    vlm_int8_t v{};
    v.sign = INT8_SIGN_NULL;
    std::string b(INT8_STORED_SIZE, '\0');
    stint8(&v, b.data());
    return b;
}

struct decoded {
    std::string out;
    int status;
};
// Prints a trace with -notimestamp placed before the arguments of the row, since the expected
// headers have no time in them. Standard error is not passed on; a test that needs it calls
// run_printer itself.
decoded print(const trace &t, std::vector<std::string> args = {})
{
    args.insert(args.begin(), "-notimestamp");
    const auto r = run_printer(t.bytes, args);
    return {r.out, r.status};
}

// What done(3) prints without -min. The 3 is fixed in the text, so another row count needs other
// lines.
const std::string done_lines = "\tSQ_DONE\n\t\tWarning..: 0x0\n\t\t# rows...: 3\n\t\trowid....: 7\n\t\tserial id: 0\n";
// What error(-201, "near x") prints. The two have to be changed together.
const std::string err_201 = "\tSQ_ERR\n\t\tSQL error..........: -201\n\t\tISAM/RSAM error....: -100\n"
                            "\t\tOffset in statement: 12\n\t\tError message......: \"near x\" [6]\n";

// Every row is one trace with its complete output. Where a record stops in the middle of a
// message, the expected text shows when the decoder fetched the next one: the new header stands
// between the fields already printed and the field that had to wait.
TEST(PacketDecoder, GoldenPacketsAgainstTheirText)
{
    // Long enough to be cut in the middle of the text. The first record holds the 6 bytes of
    // command and 3000 of the text, 3006 in all; the second holds the other 2000 and SQ_EOT, so
    // 2002. The CMD line comes after the second header because it is printed once the text is
    // complete.
    const std::string big(5000, 's');
    const std::string command = s16(SQ_COMMAND) + s16(0) + s16(5000);
    // In the SQ_INFO row the 9 counts the 4-byte number and the 5 bytes of "7.3UC", so the
    // following zero code starts at an odd place, and the letter p is stepped over as pad. In the
    // SQ_REMTAB row the extra zero byte is not stepped over: it joins the zero high byte of
    // SQ_EOT, and the decoder reads code 0.
    struct row {
        const char *what;
        // Sizes that are odd are made even on the wire. An SQ_TUPLE of 7 bytes occupies 8, and an
        // SQ_PUT of 3 rows of 5 bytes occupies 3 * 6 = 18, because each row is padded and not
        // their sum of 15.
        trace t;
        // Options added to -notimestamp. Under -min the printed lines are fewer, but the bytes
        // must still be consumed: in the -937 row the second message is not shown, and SQ_EOT
        // behind it is still found.
        std::vector<std::string> args;
        std::string out;
        // Status 1 belongs to a file that ends inside a message. An invalid code, or a message cut
        // off by a record of the other direction, prints its error and leaves the status at 0.
        int status;
    } rows[] = {
        {"one SQ_EOT", trace().data("CS", 0, eot), {}, v1 + cs(2) + "\tSQ_EOT\n", 0},
        {"a 5000-byte statement over two records, and the message after it read in place",
         trace().data("CS", 0, command + big.substr(0, 3000)).data("CS", 0, big.substr(3000) + eot),
         {},
         v1 + cs(3006) + "\tSQ_COMMAND\n\t\t# values: 0\n" + cs(2002) + "\t\tCMD.....: \"" + big + "\" [5000]\n\tSQ_EOT\n", 0},
        {"an odd byte before a message is its predecessor's pad (a version text has none of its own)",
         trace().data("SC", 0, s16(SQ_INFO) + s16(2) + s16(9) + s32(7) + "7.3UC" + s16(0) + std::string(1, 'p') + eot),
         {},
         v1 + sc(20) + "\tSQ_INFO\n\t\tINFO_VERSION\n\t\t\tSQLIVersion: 7\n\t\t\tVersion....: \"7.3UC\" [5]\n"
                       "\t\tINFO_DONE\n\tSQ_EOT\n", 0},
        {"an odd packet: its first byte is stepped over",
         trace().data("CS", 0, std::string(1, '\0') + eot), {}, v1 + cs(3) + "\tSQ_EOT\n", 0},
        {"a packet that begins with SQ_REMTAB keeps its odd byte: the byte after the message starts the next",
         trace().data("SC", 0, s16(SQ_REMTAB) + text("o") + text("t") + std::string(16, '\0') + s32(0) + s16(0) + s16(0) +
                                   std::string(1, '\0') + eot),
         {"-min"},
         v1 + sc(37) + "\tSQ_REMTAB\n\nERROR: Invalid msg type: 0 (0x0).  Reset Message to skip forward to next packet!\n", 0},
        {"code 0", trace().data("CS", 0, s16(0) + eot), {},
         v1 + cs(4) + "\nERROR: Invalid msg type: 0 (0x0).  Reset Message to skip forward to next packet!\n", 0},
        {"a code above 123", trace().data("CS", 0, s16(300)), {},
         v1 + cs(2) + "\nERROR: Invalid msg type: 300 (0x12c).  Reset Message to skip forward to next packet!\n", 0},
        {"SQ_MIG is not decodable", trace().data("SC", 0, s16(SQ_MIG) + eot).data("SC", 0, eot), {},
         v1 + sc(4) + "\tSQ_MIG\n\nERROR: Invalid msg type: 95 (0x5f).  Reset Message to skip forward to next packet!\n" +
             sc(2) + "\tSQ_EOT\n", 0},
        {"SQ_TUPLE of 7 bytes steps over 8",
         trace().data("SC", 0, s16(SQ_TUPLE) + s16(0) + s16(7) + "abcdefg" + std::string(1, '\0') + eot), {},
         v1 + sc(16) + "\tSQ_TUPLE\n\t\t# Warnings..: 0\n\t\tTuple length: 7\n\tSQ_EOT\n", 0},
        {"SQ_ERR -201: its four lines, no SQLSTATE", trace().data("SC", 0, error(-201, "near x") + eot), {},
         v1 + sc(18) + err_201 + "\tSQ_EOT\n", 0},
        {"SQ_ERR 0 with the routine's SQLSTATE and message",
         trace().data("SC", 0, error(0, "raised") + "U0001" + std::string(1, '\0') + s16(3) + "bad" + std::string(1, '\0') + eot),
         {},
         v1 + sc(30) + "\tSQ_ERR\n\t\tSQL error..........: 0\n\t\tISAM/RSAM error....: -100\n\t\tOffset in statement: 12\n"
                       "\t\tError message......: \"raised\" [6]\n\t\tSQLSTATE...........: \"U0001\" [5]\n"
                       "\t\tTQ error message...: \"bad\" [3]\n\tSQ_EOT\n", 0},
        {"SQ_ERR -937 under -min: the numbers, the texts, not the routine's message",
         trace().data("SC", 0, error(-937, "raised") + "U0001" + std::string(1, '\0') + s16(2) + "no" + eot), {"-min"},
         v1 + sc(28) + "\tSQ_ERR\n\t\tSQL error..........: -937\n\t\tISAM/RSAM error....: -100\n\t\tOffset in statement: 12\n"
                       "\t\tError message......: \"raised\" [6]\n\t\tSQLSTATE...........: \"U0001\" [5]\n\tSQ_EOT\n", 0},
        {"SQ_DONE", trace().data("SC", 0, done(3)).data("SC", 0, done(3)), {},
         v1 + sc(16) + done_lines + sc(16) + done_lines, 0},
        {"SQ_DONE under -min", trace().data("SC", 0, done(3)), {"-min"}, v1 + sc(16) + "\tSQ_DONE\n", 0},
        {"SQ_DBLIST request, reply, and a request again after an SQ_ERR",
         trace()
             .data("CS", 0, s16(SQ_DBLIST) + eot)
             .data("SC", 0, s16(SQ_DBLIST) + text("db1") + s16(0) + eot)
             .data("CS", 0, s16(SQ_DBLIST) + eot)
             .data("SC", 0, error(-201, "near x") + eot)
             .data("CS", 0, s16(SQ_DBLIST) + eot),
         {},
         v1 + cs(4) + "\tSQ_DBLIST\n\tSQ_EOT\n" + sc(12) + "\tSQ_DBLIST\n\t\t\"db1\" [3]\n\tSQ_EOT\n" + cs(4) +
             "\tSQ_DBLIST\n\tSQ_EOT\n" + sc(18) + err_201 + "\tSQ_EOT\n" + cs(4) + "\tSQ_DBLIST\n\tSQ_EOT\n", 0},
        {"SQ_INSERTDONE of NULL", trace().data("SC", 0, s16(SQ_INSERTDONE) + int8_null() + eot), {},
         v1 + sc(14) + "\tSQ_INSERTDONE\n\t\t\n\tSQ_EOT\n", 0},
        {"a long split over two records",
         trace().data("SC", 0, s16(SQ_COST) + s32(5) + std::string("\0\0", 2)).data("SC", 0, std::string("\0\x09", 2) + eot),
         {},
         v1 + sc(8) + "\tSQ_COST\n\t\testimated #rows: 5\n" + sc(4) + "\t\testimated I/O..: 9\n\tSQ_EOT\n", 0},
        {"a long cut by a record of the other direction, which is decoded from its start",
         trace().data("SC", 0, s16(SQ_COST) + s32(5) + std::string("\0\0", 2)).data("CS", 0, eot), {},
         v1 + sc(8) + "\tSQ_COST\n\t\testimated #rows: 5\n" + cs(2) + "\nERROR: Read too far.\n\tSQ_EOT\n", 0},
        {"a message cut by the end of the file ends the run with status 1",
         trace().data("SC", 0, s16(SQ_DONE) + s16(0)), {"-summary"}, v1 + sc(4) + "\tSQ_DONE\n\t\tWarning..: 0x0\n", 1},
        {"SQ_PREPARE, SQ_ID, SQ_BIND without values, SQ_NFETCH, SQ_SFETCH, SQ_RELCOLL",
         trace()
             .data("CS", 0, s16(SQ_PREPARE) + s16(1) + text("select 1") + s16(SQ_NDESCRIBE) + s16(SQ_WANTDONE) + eot)
             .data("SC", 0, s16(SQ_ID) + s16(42) + eot)
             .data("CS", 0, s16(SQ_BIND) + s16(0) + s16(SQ_NFETCH) + s16(4096) + s16(SQ_SFETCH) + s16(6) + s32(-1) +
                                s16(512) + s16(SQ_RELCOLL) + s32(255) + eot),
         {},
         v1 + cs(20) + "\tSQ_PREPARE\n\t\t# values: 1\n\t\tCMD.....: \"select 1\" [8]\n\tSQ_NDESCRIBE\n\tSQ_WANTDONE\n\tSQ_EOT\n" +
             sc(6) + "\tSQ_ID\n\t\t42\n\tSQ_EOT\n" + cs(26) +
             "\tSQ_BIND\n\t\t# values: 0\n\tSQ_NFETCH\n\t\tTuple buffer size: 4096\n\tSQ_SFETCH\n\t\tScroll direction: 6\n"
             "\t\tOffset..........: -1\n\t\tFE Buffer size..: 512\n\tSQ_RELCOLL\n\t\tCollection handle: 255 [0xff]\n\tSQ_EOT\n",
         0},
        {"SQ_PUT of 3 rows of 5 bytes: the rows made even",
         trace().data("CS", 0, s16(SQ_PUT) + s16(5) + s16(3) + std::string(18, 'r') + eot), {},
         v1 + cs(26) + "\tSQ_PUT\n\t\tSize of data row: 5\n\t\t# rows..........: 3\n\tSQ_EOT\n", 0},
        {"SQ_RET_TYPE", trace().data("CS", 0, s16(SQ_RET_TYPE) + s16(1) + s16(1) + s16(43) + s16(0) + s16(0) + s32(2048) + eot), {},
         v1 + cs(18) + "\tSQ_RET_TYPE\n\t\tDirection: 1 \t(FOR FETCH)\n\t\t# of types: 1\n\n"
                       "\t\t\tType.....: SQLLVARCHAR; NULLABLE\n\t\t\tVariable Length: 2048\n\tSQ_EOT\n", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const decoded d = print(r.t, r.args);
        EXPECT_EQ(d.status, r.status);
        // The row that ends with status 1 runs with -summary, so this shows that a run broken off
        // early gives no summary.
        if (r.status == 1) {
            EXPECT_EQ(d.out.find("SUMMARY"), std::string::npos);
        }
        EXPECT_EQ(d.out, r.out);
    }
}

TEST(PacketDecoder, WithTupleTheRowsAreDumped)
{
    // The explicit length 8 is needed because the rows contain zero bytes, at which a plain C
    // string would end. They are two rows of 3 bytes, each with one pad byte.
    const auto d = print(trace().data("SC", 0, s16(SQ_TUPLE) + s16(0) + s16(7) + "abcdefg" + std::string(1, '\0') + eot)
                             .data("CS", 0, s16(SQ_PUT) + s16(3) + s16(2) + std::string("abc\0def\0", 8) + eot),
                         {"-tuple"});
    // The dump has to begin directly after the length line; its first line starts with equals
    // signs.
    EXPECT_NE(d.out.find("\t\tTuple length: 7\n=="), std::string::npos) << d.out;
    EXPECT_NE(d.out.find(" 61 62 63 64 65 66 67"), std::string::npos);
    // The dump of SQ_PUT takes the data as it lies in the packet, so the pad byte after each row
    // shows up as 00.
    EXPECT_NE(d.out.find(" 61 62 63 00 64 65 66 00"), std::string::npos);
    // These 8 characters are the whole last line: a tab, the six letters of the name and the
    // newline. Finding it at the end shows that dumping the rows also moved past them.
    EXPECT_EQ(d.out.substr(d.out.size() - 8), "\tSQ_EOT\n");
    EXPECT_EQ(d.status, 0);
}

// The line of the summary that begins with `start`.
std::string summary_line(const std::string &out, const std::string &start)
{
    // The search starts at the summary heading, because a line with the same beginning may stand
    // in the statement statistics before it. If the heading or the line is missing the result is
    // empty, and the comparison in the test fails with readable text.
    const size_t at = out.find("\n" + start, out.find("SUMMARY INFORMATION"));
    return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// What the decoder counts for the summary, and SQ_PUT noted once per row under -stmt_stat.
TEST(PacketDecoder, TheCountsItFeeds)
{
    // The second argument of data rises from 1 to 5 here, unlike the zeros of the table above,
    // because the summary also prints times. Each record comes one unit after the one before.
    trace t;
    t.data("CS", 1, s16(SQ_PREPARE) + s16(0) + text("insert into t values (?)") + s16(SQ_OPEN) + s16(SQ_NFETCH) + s16(100) + eot)
        .data("SC", 2, s16(SQ_TUPLE) + s16(0) + s16(4) + "abcd" + s16(SQ_TUPLE) + s16(0) + s16(2) + "ab" + eot)
        .data("CS", 3, s16(SQ_NFETCH) + s16(100) + s16(SQ_FETARRSIZE) + s16(20) + s16(SQ_EXECUTE) + s16(SQ_EXSELECT) +
                           s16(SQ_CLOSE) + s16(SQ_REOPTOPEN) + eot)
        .data("CS", 4, s16(SQ_PUT) + s16(5) + s16(3) + std::string(18, 'r') + eot)
        .data("SC", 5, done(3) + eot);
    const auto r = run_printer(t.bytes, {"-summary", "-stmt_stat"});
    EXPECT_EQ(r.status, 0);
    // One SQ_PUT message with 3 rows counts as 3. The one unit from its record at 4 to the reply
    // at 5 is counted once in the total, and 1 / 3 gives the 0.333333.
    EXPECT_EQ(summary_line(r.out, "SQ_PUT  "), "SQ_PUT           3    1.000000    0.333333    1.000000    1.000000");
    // The two fetches took 0.250000 and 0.333333, the last two columns. Their sum is 0.583333, and
    // half of that is 0.291667.
    EXPECT_EQ(summary_line(r.out, "SQ_NFETCH"), "SQ_NFETCH        2    0.583333    0.291667    0.250000    0.333333");
    // The averages here go by message and not by row: the one SQ_PUT has 18 bytes with its pads,
    // although it counted as 3 above. The two tuples of 4 and 2 bytes give an average of 3. The 24
    // in the last line is the length of the insert text.
    for (const char *line : {" Fetch Array feature used 1 times, avg array size = 20.000000",
                             " OPTOFC feture used, and 1 open message saved", " Number of open/reoptimzation encountered = 1",
                             " Number of prepare statements encountered = 1", " Number of execute statements encountered = 1",
                             " Number of   singleton select encountered = 1", " Number of        open cursor encountered = 1",
                             " Number of       close cursor encountered = 1",
                             " Number of   non-blob put = 1, averge size of each   put is 18.000000",
                             " Number of non-blob fetch = 2, averge size of each fetch is 3.000000",
                             "P(   24) CMD[ 0]='insert into t values (?)'"})
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line;
}

// Provisional statement ids (record number + 1000000) replaced by SQ_ID and SQ_DESCRIBE in
// the statement records and in the current record's messages.
TEST(PacketDecoder, ServerStatementIdsReplaceProvisionalOnes)
{
    // A description that carries the statement id 9 in its second field and zeros behind it. It is
    // the same id that SQ_ID gives to the first statement, which makes the second statement take
    // it over.
    const std::string describe = s16(SQ_DESCRIBE) + s16(2) + s16(9) + s32(0) + s16(0) + s16(0) + s16(0);
    trace t;
    t.data("CS", 1, s16(SQ_PREPARE) + s16(0) + text("select a from t") + eot)
        .data("SC", 2, s16(SQ_ID) + s16(9) + eot)
        .data("CS", 3, s16(SQ_PREPARE) + s16(0) + text("select b from t") + eot)
        .data("SC", 4, describe + eot)
        .data("CS", 5, s16(SQ_EXECUTE) + eot)
        .data("SC", 7, done(1) + eot);
    ::setenv("SQLIDUMPDBG", "1", 1);
    // The variable is set just around this run, because the id messages are looked for on standard
    // error. It belongs to the whole process, so leaving it set would carry over into later tests.
    const auto r = run_printer(t.bytes, {"-stmt_stat", "-nogroup"});
    ::unsetenv("SQLIDUMPDBG");
    EXPECT_EQ(r.status, 0);
    // The first prepare is in record 1, hence 1000001, and gets its id through SQ_ID. The second
    // is in record 3, hence 1000003 in the next check, and gets its id through SQ_DESCRIBE.
    EXPECT_NE(r.err.find("new stmt ID now 9 (prev. 1000001)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("new stmt ID now 9 (prev. 1000003)\n"), std::string::npos);
    // The second statement took id 9 from the first: the execute is its own.
    const size_t second = r.out.find("SQL: SELECT b FROM t");
    // The statistics print the keywords in capitals although the trace has them in small letters,
    // so the search has to use the printed form. The later checks start from this position, which
    // is why its absence stops the test.
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SQ_EXECUTE       1", second), std::string::npos);
    const size_t first = r.out.find("SQL: SELECT a FROM t");
    ASSERT_NE(first, std::string::npos);
    // Looks at the part that belongs to the first statement. If the second statement follows, the
    // text is cut where that begins, since its SQ_EXECUTE would be found otherwise; if the second
    // was printed earlier, the text runs to the end of the output.
    EXPECT_EQ(r.out.substr(first, second > first ? second - first : std::string::npos).find("SQ_EXECUTE"), std::string::npos);
}

} // namespace
