// The trace reader on small traces made in the writer's layout, as one table of expected
// texts (in UTC): the header, data records and their header lines, times in every platform
// mode, thread and process records, the connection entries the thread records choose, and
// the records cut short at each field.
#include "trace_fixture.h"

#include <cmath>
#include <cstdlib>

#include "core/tcb.h"
#include "core/lvx_env.h"
#include "env_guard.h"
#include "sqliapi.h"

using trace_test::be32;
using trace_test::native_double;
using trace_test::run_printer;
using trace_test::trace;

namespace {

// Brings the client runtime up once before the first test and takes it down after the last, as the
// printer's runs all happen inside this process.
class Runtime : public ::testing::Environment {
public:
    // The variables are set before the runtime is attached, so that it finds them whenever it
    // first reads them. The zone is fixed to UTC because the expected texts hold clock times,
    // which would otherwise depend on the machine.
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ::setenv("VELMORTADIR", std::getenv("KIT_BUILD_DIR"), 1);
        // A database code set other than the client's, for the printers' conversions.
        ::setenv("CLIENT_LOCALE", "en_US.utf8", 1);
        ::setenv("DB_LOCALE", "en_US.1252", 1);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        service30(1);
    }
    void TearDown() override { clientrt_dll_main(RT_PROCESS_DETACH); }
};
// Registers the environment while static objects are initialised, before the tests are run. The
// test framework takes ownership of the object, so nothing here may delete it.
const auto *const runtime = ::testing::AddGlobalTestEnvironment(new Runtime);

// A quarter of a second is exact in a double, so the five printed decimals do not depend on
// rounding.
constexpr double t0 = 1700000000.25;   // 2023-11-14 22:13:20 UTC
// The end of a header line for a record stamped t0, from the tabs after the length to the line
// break.
const std::string line0 = "\t\t\t\tTime: 2023-11-14 22:13:20.25000\n";

// The eight bytes of a double in the opposite order to this machine's, as a trace from a machine
// of the other byte order would hold them.
std::string reversed(double d)
{
    std::string s = native_double(d);
    return std::string(s.rbegin(), s.rend());
}

// Each row is one whole run of the printer on a trace in a scratch file, compared by status,
// output and error text. The rows cut short also fix how much is printed before the end is
// noticed: a cut length leaves "C->S" alone, a cut timestamp leaves the length too, and cut data
// leaves the complete header line.
TEST(TraceReader, TracesAgainstTheirText)
{
    const std::string v1 = "SQLIDBG Version 1\n";
    // Expected on the error stream once in a run, however many records follow the one with the
    // unusable time.
    const std::string warning = "Warning: the timestamp format you have chosen is wrong.\n"
                                "         No timestamp will be generated in the output file.\n"
                                "Please choose the correct type for the [-platform type] argument.\n";
    // The explicit length is needed because the first byte is zero, and a plain C string would end
    // there.
    const std::string eot("\x00\x0c", 2);
    // SQ_DONE (no warnings, 1 row, rowid 0, serial 0) and SQ_EOT.
    const std::string done_eot = std::string("\x00\x0f\x00\x00", 4) + be32(1) + be32(0) + be32(0) + eot;
    // 24 bytes: 8 of file header, 2 of tag, 4 of length, 8 of timestamp and 2 of data. The cut
    // rows count from these, so 8 + 6 + 3 stops three bytes into the timestamp.
    const std::string full = trace().data("CS", t0, eot).bytes;
    struct row {
        const char *what;
        std::string bytes;
        // Placed before the -o option and the input file, which run_printer adds itself.
        std::vector<std::string> args;
        std::string out;
        // The scratch file's name is replaced by FILE in this text, since it differs from run to
        // run.
        std::string err;
        // 0 in every row, even for a wrong magic or a record cut short: such input is reported in
        // the texts and not by the status.
        int status;
    } rows[] = {
        {"header only", trace().bytes, {}, v1, "", 0},
        {"header only, with -summary", trace().bytes, {"-summary"}, v1 + trace_test::empty_summary(), "", 0},
        {"another version", trace(7).bytes, {}, "SQLIDBG Version 7\n", "", 0},
        {"wrong magic", trace(1, "SQLX").data("CS", t0, "ab").bytes, {}, "\nERROR: Invalid file format.\n", "", 0},
        {"one record each way", trace().data("CS", t0, eot).data("SC", t0 + 1, done_eot).bytes, {},
         v1 + "\nC->S (2)" + line0 + "\tSQ_EOT\n\nS->C (18)\t\t\t\tTime: 2023-11-14 22:13:21.25000\n" +
             "\tSQ_DONE\n\t\tWarning..: 0x0\n\t\t# rows...: 1\n\t\trowid....: 0\n\t\tserial id: 0\n\tSQ_EOT\n",
         "", 0},
        {"length 0", trace().data("CS", t0, "").bytes, {}, v1 + "\nC->S (0)" + line0, "", 0},
        {"a fraction that rounds up", trace().data("CS", 100.999999, "x").bytes, {},
         v1 + "\nC->S (1)\t\t\t\tTime: 1970-01-01 00:01:40.00000\n", "", 0},
        {"-notimestamp", trace().data("CS", t0, "x").data("SC", t0 + 1, "y").bytes, {"-notimestamp"},
         v1 + "\nC->S (1)\t\t\t\n\nS->C (1)\t\t\t\n", "", 0},
        {"-cmd_time", trace().data("CS", t0, "x").data("SC", t0 + 0.5, "y").bytes, {"-cmd_time"},
         v1 + "\nC->S (1)" + line0 + "\nS->C (1)  PREV CMD Time: 0.50000\tTime: 2023-11-14 22:13:20.75000\n", "", 0},
        {"-platform of this machine", trace().data("CS", t0, "x").bytes, {"-platform", "IEEEI"},
         v1 + "\nC->S (1)" + line0, "", 0},
        {"-platform, reversed doubles", trace().data_raw("CS", reversed(t0), "x").bytes, {"-platform", "IEEEM"},
         v1 + "\nC->S (1)" + line0, "", 0},
        {"-platform DECALPHA", trace().data_raw("CS", be32(1700000000) + be32(250000), "x").bytes,
         {"-platform", "DECALPHA"}, v1 + "\nC->S (1)" + line0, "", 0},
        {"a negative time: warned once, no times after", trace().data("CS", -5, "x").data("SC", t0, "y").bytes, {},
         v1 + "\nC->S (1)\t\t\t\n\nS->C (1)\t\t\t\n", warning, 0},
        {"an undefined time", trace().data("CS", std::nan(""), "x").bytes, {}, v1 + "\nC->S (1)\t\t\t\n", warning, 0},
        {"a thread between records", trace().data("CS", t0, "x").thread("00001f2a").data("SC", t0, "y").bytes, {},
         v1 + "\nC->S (1)" + line0 + "\nCLIENT THREAD OSTCB ADDRESS: 0x00001f2a\n\nS->C (1)" + line0, "", 0},
        {"forked processes", trace().fork("CF", 4242).fork("SF", -1).data("CS", t0, "x").bytes, {},
         v1 + "\nC->F  FORKED PROCESS 4242\n\nS->F  FORKED PROCESS -1\n\nC->S (1)" + line0, "", 0},
        {"an unknown tag", trace().data("XY", t0, "x").bytes, {},
         v1 + "\nERROR: DIR Expected.\n\nX->Y (1)" + line0, "", 0},
        {"cut in a tag", trace().bytes + "C", {}, v1, "FILE: trace record cut short\n", 0},
        {"cut in a length", trace().bytes + std::string("CS\x00\x00", 4), {}, v1 + "\nC->S", "FILE: trace record cut short\n", 0},
        {"cut in a timestamp", full.substr(0, 8 + 6 + 3), {}, v1 + "\nC->S (2)\n", "FILE: trace record cut short\n", 0},
        {"cut in the data", full.substr(0, full.size() - 1), {}, v1 + "\nC->S (2)" + line0,
         "FILE: trace record cut short\n", 0},
        {"a length beyond the file", trace().bytes + "CS" + be32(0xFFFFFFFF) + native_double(t0) + "abc", {},
         v1 + "\nC->S (4294967295)" + line0, "FILE: trace record cut short\n", 0},
        {"cut in a thread record", trace().bytes + "MT0000", {}, v1, "", 0},
        {"cut in a process record", trace().bytes + std::string("CF\x00", 3), {}, v1, "", 0},
        {"a cut header", std::string("SQL"), {}, "", "FILE: trace record cut short\n", 0},
    };
    for (const row &w : rows) {
        // Every row gets its own run and scratch files, and the checks are EXPECTs, so one failing
        // row does not hide those after it.
        trace_test::result r = run_printer(w.bytes, w.args);
        EXPECT_EQ(r.status, w.status) << w.what;
        EXPECT_EQ(r.out, w.out) << w.what;
        EXPECT_EQ(r.err, w.err) << w.what;
    }
}

// The connection entry of each data record, as the verbose lines show it: the first thread
// goes into entry 0, a second gets entry 1 with statement id -1, a returning one is matched
// by its address; digits that are not hexadecimal end the address.
TEST(TraceReader, ThreadRecordsChooseTheirEntries)
{
    kit_test::env_guard env;
    // Turns on the verbose lines, which go to the error stream and so arrive in r.err. They are
    // the only place where this test sees the chosen entry.
    env.set("SQLIDUMPDBG", "1");
    trace t;
    // Record a comes before any thread record and is shown in entry 0 with address 0. The first
    // thread then takes that entry over instead of opening a second, so b is in entry 0 as well
    // and only 0xbbbb gets entry 1.
    t.data("CS", t0, "a").thread("0000aaaa").data("CS", t0, "b").thread("0000bbbb").data("CS", t0, "c");
    // The return of 0xaaaa finds entry 0 again. In 00cc!zzz the address ends at the exclamation
    // mark and gives 0xcc, a new thread, which gets entry 2.
    t.thread("0000aaaa").data("CS", t0, "d").thread("00cc!zzz").data("CS", t0, "e");
    trace_test::result r = run_printer(t.bytes, {});
    env.restore();
    std::vector<std::string> entries;
    // Only the lines that begin with "Thread: " are kept, one for each data record; other verbose
    // output may change without breaking the test.
    std::istringstream lines(r.err);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("Thread: ", 0) == 0)
            entries.push_back(l);
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "Thread: 0 (0x0) Stmt-ID: 0",
                           "Thread: 0 (0xaaaa) Stmt-ID: 0",
                           "Thread: 1 (0xbbbb) Stmt-ID: -1",
                           "Thread: 0 (0xaaaa) Stmt-ID: 0",
                           "Thread: 2 (0xcc) Stmt-ID: -1",
                       }))
        << r.err;
}

// A 65th thread while 64 entries are in use: no entry is made and its records stay with the
// current one, which the verbose lines say once.
TEST(TraceReader, SixtyFifthThreadStaysWithTheCurrentEntry)
{
    trace t;
    char hex[16];
    // The addresses run from 0x1001 to 0x1041. The 64th, 0x1040, takes the last entry, number 63,
    // and 0x1041 finds none free.
    for (int i = 1; i <= 65; ++i) {
        // Eight digits with leading zeros, because a thread record holds exactly eight characters.
        std::snprintf(hex, sizeof hex, "%08x", 0x1000 + i);
        t.thread(hex).data("CS", t0, "x");
    }
    kit_test::env_guard env;
    env.set("SQLIDUMPDBG", "1");
    trace_test::result r = run_printer(t.bytes, {});
    env.restore();
    EXPECT_EQ(r.status, 0);
    // The last such line belongs to the 65th thread's data record. The colon in the search keeps
    // it from stopping at the message about the missing entry, which reads "Thread 0x" and has
    // none.
    const std::string last = r.err.substr(r.err.rfind("Thread: "));
    EXPECT_EQ(last.substr(0, last.find('\n')), "Thread: 63 (0x1040) Stmt-ID: -1");
    EXPECT_NE(r.err.find("Thread 0x00001041: no connection entry left"), std::string::npos);
}

// Looks up single codes, among them ones at the edges: 76 still has kind 1 where 77 has 0, 123 has
// a name where 124 has none, and -1 gives UNKNOWN and kind 0 like any code without an entry.
TEST(TraceReader, MessageNamesAndKinds)
{
    struct row {
        int code;
        // Null where only the kind is checked.
        const char *name;
        int kind;
    } rows[] = {
        {0, "UNKNOWN", 0},     {1, "SQ_COMMAND", 3}, {2, "SQ_PREPARE", 3},  {12, "SQ_EOT", 0},
        {14, "SQ_TUPLE", 2},   {19, "SQ_CMMTWORK", 1}, {61, nullptr, 1},    {76, nullptr, 1},
        {77, nullptr, 0},      {87, nullptr, 3},     {90, "SQ_VKASSIST", 0}, {93, "SQ_VKUTIL", 0},
        {123, "SQ_UUID", 0},   {124, "UNKNOWN", 0},  {-1, "UNKNOWN", 0},
    };
    for (const row &w : rows) {
        if (w.name != nullptr) {
            EXPECT_STREQ(sqlidump::sq_name(w.code), w.name) << w.code;
        }
        EXPECT_EQ(sqlidump::sq_kind(w.code), w.kind) << w.code;
    }
}

} // namespace
