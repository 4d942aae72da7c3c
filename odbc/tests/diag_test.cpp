// Diagnostics of the wide build: the order of posted records, the SQLSTATE of a number
// under both behaviour versions and the map files behind it, the composed messages, and the
// fields of SQLGetDiagRecW and SQLGetDiagFieldW with their cut-and-terminate rules.
#include "cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A cast from void pointer adjusts no address, so this relies on the common header lying at the
// start of the handle's object. It is used for environments and connections alike.
cli_handle *hdr(SQLHANDLE h) { return static_cast<cli_handle *>(h); }

std::u16string wide(const char *s)
{
    // Each byte becomes one UTF-16 unit, which is right for ASCII only. Going through unsigned
    // char keeps a byte above 127 from being sign-extended into a unit like 0xFFE9.
    std::u16string w;
    for (; *s != '\0'; ++s)
        w.push_back(static_cast<unsigned char>(*s));
    return w;
}

std::string narrow(const SQLWCHAR *w)
{
    // The upper half of each unit is dropped, so this suits ASCII texts only, and the input must
    // end in a zero unit or the loop runs past the buffer.
    std::string s;
    for (; *w != 0; ++w)
        s.push_back(static_cast<char>(*w));
    return s;
}

// An environment of the chosen behaviour version (0: never set).
struct env_fixture {
    SQLHANDLE env = nullptr;
    explicit env_fixture(intptr_t version = SQL_OV_ODBC3)
    {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        if (version != 0) {
            EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(version), 0), SQL_SUCCESS);
        }
    }
    // Freeing is itself a check: a test that opens a connection on this environment has to free it
    // before the fixture goes out of scope.
    ~env_fixture() { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS); }
    cli_handle *h() const { return hdr(env); }
};

// The outcome of one SQLGetDiagRecW call. The text stays empty unless the call succeeded, with or
// without information, so a failed read is judged by rc, native and length.
struct rec_view {
    SQLRETURN rc;
    std::string state;
    SQLINTEGER native;
    std::string text;
    SQLSMALLINT length;
};

rec_view get_rec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT n, SQLSMALLINT size = 512)
{
    rec_view v{};
    SQLWCHAR state[6] = {0};
    // The buffer has eight units more than the driver is told about, filled with 0x7777 and closed
    // by a zero. If the driver forgot its terminator, narrow would still stop, but the text would
    // carry a tail of "w" characters (0x77) and the comparison would fail.
    std::vector<SQLWCHAR> text(static_cast<size_t>(size > 0 ? size : 1) + 8, 0x7777);
    text.back() = 0;
    // 12345 and -7 are marks no test expects as a real result; finding them afterwards shows that
    // the call left its outputs alone.
    v.native = 12345;
    v.length = -7;
    v.rc = SQLGetDiagRecW(type, h, n, state, &v.native, text.data(), size, &v.length);
    v.state = narrow(state);
    if (size > 0 && (v.rc == SQL_SUCCESS || v.rc == SQL_SUCCESS_WITH_INFO))
        v.text = narrow(text.data());
    return v;
}

std::vector<int32_t> natives_by_rec(SQLHANDLE env)
{
    std::vector<int32_t> out;
    // Record numbers start at 1 and the loop ends only on SQL_NO_DATA, so a handle without records
    // gives an empty vector.
    for (SQLSMALLINT n = 1;; ++n) {
        rec_view v = get_rec(SQL_HANDLE_ENV, env, n);
        if (v.rc == SQL_NO_DATA)
            break;
        out.push_back(v.native);
    }
    return out;
}

// A scratch installation folder with its msg/ folder, made the VELMORTADIR of the process;
// the loaded maps are forgotten on the way in and out.
struct scratch_dir {
    fs::path dir;
    std::string old;
    bool had_old = false;
    // The variable must point to the new folder before the maps are dropped; the next state lookup
    // then loads from here and not from what an earlier test left in memory.
    scratch_dir()
    {
        dir = fs::temp_directory_path() / ("odbc_diag_" + std::to_string(::getpid()));
        fs::create_directories(dir / "msg");
        if (const char *v = std::getenv("VELMORTADIR"); v != nullptr) {
            had_old = true;
            old = v;
        }
        setenv("VELMORTADIR", dir.c_str(), 1);
        cli_sqlstate_maps_free();
    }
    // The variable is restored before the maps are dropped, so later tests load from the earlier
    // folder again. Without the second release, states read from scratch files would leak into
    // them, since the maps are shared by the process.
    ~scratch_dir()
    {
        if (had_old)
            setenv("VELMORTADIR", old.c_str(), 1);
        else
            unsetenv("VELMORTADIR");
        cli_sqlstate_maps_free();
        fs::remove_all(dir);
    }
    void write(const char *name, const std::string &bytes) const
    {
        // The temporary stream truncates an existing file and closes at the end of the statement,
        // so the bytes are on hand for the lookup that follows.
        std::ofstream(dir / "msg" / name, std::ios::binary) << bytes;
    }
};

std::string be32(int32_t v)
{
    // Big-endian, highest byte first. The cast to unsigned makes the shifts well defined for
    // negative numbers: -11066 is 0xFFFFD4C6 and is written as FF FF D4 C6.
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

// A map file: the header, a count, and entries sorted from the highest number down.
std::string map_bytes(int32_t count, const std::vector<std::pair<int32_t, const char *>> &entries,
                      const char *magic = "itox00")
{
    // Six bytes of magic and a four-byte count make a header of 10 bytes; each entry adds 4 + 4 +
    // 5 = 13. The count is the caller's own and need not match the entries, which lets tests write
    // files that claim too many or too few.
    std::string s = std::string(magic, 6) + be32(count);
    for (const auto &e : entries)
        s += be32(e.first) + be32(0) + std::string(e.second, 5);
    return s;
}

TEST(DiagOrder, PostingsOfOneCallAndTheOrderTheyReportIn)
{
    struct row {
        const char *what;
        std::vector<int32_t> posted;    // driver numbers, in posting order
        std::vector<int32_t> reported;  // natives in SQLGetDiagRec order
        SQLRETURN rc;                   // the posting's result of the last number
    };
    // Errors report before warnings, and within each group the posting order holds. In the third
    // row 11067 and 11061 are errors posted second and fourth, yet they come first; the warnings
    // 11007 and 11003 follow in the order they were posted.
    const row rows[] = {
        {"warning then error", {11007, 11066}, {-11066, -11007}, SQL_ERROR},
        {"two errors", {11067, 11066}, {-11067, -11066}, SQL_ERROR},
        {"a fourth record starts a second block", {11007, 11067, 11003, 11061}, {-11067, -11061, -11007, -11003}, SQL_ERROR},
        {"warnings only", {11003, 11007}, {-11003, -11007}, SQL_SUCCESS},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        env_fixture e;
        int32_t warn = 0;
        SQLRETURN rc = SQL_SUCCESS;
        // Each pass overwrites rc, so the expected result belongs to the last number alone: a
        // warning gives SQL_SUCCESS, an error SQL_ERROR.
        for (int32_t n : r.posted)
            rc = cli_post_error(e.h(), n, &warn);
        EXPECT_EQ(rc, r.rc);
        EXPECT_EQ(natives_by_rec(e.env), r.reported);
        SQLINTEGER count = -1;
        // The record count is a header field, hence record number 0.
        EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(count, static_cast<SQLINTEGER>(r.posted.size()));
        // Newest follows posting time and not reporting order: in the third row it is 11061, which
        // SQLGetDiagRecW returns as record 2.
        EXPECT_EQ(cli_diag_newest(e.h())->native, -r.posted.back()) << "the newest is the last posted";
    }
}

TEST(DiagOrder, RecordsMovedFromAnInternalStatement)
{
    env_fixture caller, internal;
    int32_t warn = 0;
    cli_post_error(caller.h(), 11007, &warn);
    cli_post_error(caller.h(), 11067, &warn);
    cli_post_error(internal.h(), 11003, &warn);
    cli_post_server_error(internal.h(), -201, "FROM", &warn);
    // The moved records are merged by the same ordering rule: -201 is an error and goes after the
    // caller's own -11067, while the warning -11003 goes after -11007. The source is left with no
    // records.
    cli_diag_move(caller.h(), internal.h());
    EXPECT_EQ(natives_by_rec(caller.env), (std::vector<int32_t>{-11067, -201, -11007, -11003}));
    EXPECT_EQ(internal.h()->diag_count, 0);
    EXPECT_EQ(natives_by_rec(internal.env), std::vector<int32_t>{});
    // Postings after the move take fresh records: none of the moved ones is written over.
    cli_post_error(caller.h(), 11061, &warn);
    cli_post_error(caller.h(), 11001, &warn);
    // The new error 11061 slips in before the warnings and the new warning 11001 goes last, so the
    // moved records keep their place among the later ones.
    EXPECT_EQ(natives_by_rec(caller.env), (std::vector<int32_t>{-11067, -201, -11061, -11007, -11003, -11001}));
    SQLINTEGER count = 0;
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, caller.env, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 6);
}

TEST(DiagStates, NumberToSqlstateWithTheShippedMaps)
{
    struct row {
        int32_t number;   // as posted
        const char *odbc3;
        const char *odbc2;
    };
    // One number has a state for each behaviour version. The two columns are equal for some
    // numbers, such as -11007, and differ for others, such as -1213 with 22018 and 22005. The
    // default differs as well: HY000 against S1000.
    const row rows[] = {
        {-11066, "HY009", "S1009"}, {-11067, "HY010", "S1010"}, {-11007, "01S02", "01S02"},
        {-11003, "01004", "01004"}, {-11031, "24000", "24000"}, {-11060, "HY000", "S1000"},
        {-11061, "HY001", "S1001"}, {-11071, "HY090", "S1090"}, {-11041, "IM002", "IM002"},
        {-11092, "HYC00", "S1C00"}, {-11020, "08S01", "08S01"},
        // Server and runtime numbers take the runtime's states.
        {-1213, "22018", "22005"}, {-406, "HY001", "S1001"}, {-1802, "08002", "08002"},
        // A number without an entry takes the default.
        {-11999, "HY000", "S1000"},
    };
    // Version 0 leaves the attribute unset, and such an environment is expected to answer from the
    // ODBC 2 column.
    for (intptr_t version : {intptr_t{SQL_OV_ODBC3}, intptr_t{SQL_OV_ODBC2}, intptr_t{0}}) {
        env_fixture e(version);
        for (const row &r : rows) {
            SCOPED_TRACE(::testing::Message() << "version " << version << ", number " << r.number);
            char state[6] = "";
            // The lookup is called directly, without posting a record. The buffer holds five
            // characters and the terminator.
            cli_sqlstate_of(e.h(), state, r.number);
            EXPECT_STREQ(state, version == SQL_OV_ODBC3 ? r.odbc3 : r.odbc2);
        }
    }
}

TEST(DiagStates, MapFilesAbsentBadTruncatedAndLaterPresent)
{
    scratch_dir d;
    // The environments are declared after the scratch folder and so are destroyed before it. Each
    // version reads a map file of its own, which is why both are needed here.
    env_fixture e3(SQL_OV_ODBC3), e2(SQL_OV_ODBC2);
    auto state_of = [](cli_handle *h, int32_t n) {
        char s[6] = "";
        cli_sqlstate_of(h, s, n);
        return std::string(s);
    };
    // Absent: the defaults.
    EXPECT_EQ(state_of(e3.h(), -11066), "HY000");
    EXPECT_EQ(state_of(e2.h(), -11066), "S1000");
    // A wrong header stays unloaded.
    d.write("cli3xmsg.pam", map_bytes(1, {{-11066, "HY009"}}, "itox01"));
    // A failed load must not be remembered as final: the same number is asked again below, once a
    // good file is in place.
    EXPECT_EQ(state_of(e3.h(), -11066), "HY000");
    // A count larger than the file: only the entries present are read.
    d.write("cli3xmsg.pam", map_bytes(1000000, {{-11066, "HY009"}, {-11067, "HY010"}}) + "xyz");
    // The file has 39 bytes: 10 of header, two entries of 13, and the three stray bytes "xyz", too
    // few for a third entry. The claimed million therefore comes down to two.
    EXPECT_EQ(state_of(e3.h(), -11066), "HY009") << "loaded at the next posting once readable";
    EXPECT_EQ(state_of(e3.h(), -11067), "HY010");
    EXPECT_EQ(state_of(e3.h(), -11068), "HY000");
    EXPECT_EQ(state_of(e2.h(), -11066), "S1000") << "the ODBC 2 map is its own file";
    // The count claims two entries but only one is there, and that one is still found.
    d.write("clixmsg.pam", map_bytes(2, {{-11066, "S1009"}}));
    EXPECT_EQ(state_of(e2.h(), -11066), "S1009");
    // A loaded map stays as it was read.
    d.write("cli3xmsg.pam", map_bytes(1, {{-11066, "HY024"}}));
    // The file now says HY024 for this number, but the answer comes from the map in memory; only
    // cli_sqlstate_maps_free would make the driver read the file again.
    EXPECT_EQ(state_of(e3.h(), -11066), "HY009");
}

TEST(DiagStates, EmptyVelmortadirGivesTheDefault)
{
    scratch_dir d;
    // Set after scratch_dir has dropped the loaded maps, so no state from an earlier test can
    // answer; its destructor later puts the original value back.
    setenv("VELMORTADIR", "", 1);
    env_fixture e;
    int32_t warn = 0;
    cli_post_error(e.h(), 11066, &warn);
    EXPECT_EQ(get_rec(SQL_HANDLE_ENV, e.env, 1).state, "HY000");
}

TEST(DiagStates, MapReaderTakesNoMoreThanTheBytesHold)
{
    struct row {
        const char *what;
        std::string bytes;
        int32_t rc;
        int32_t count;
    };
    // A file too short for the 10-byte header is refused with -1. Beyond that, the count kept is
    // the smaller of the claimed count and the number of whole entries. Cut to 30 bytes, the
    // two-entry file has 20 bytes after the header: one entry of 13 and 7 left over, so 1.
    const row rows[] = {
        {"empty", "", -1, 0},
        {"header only", "itox00", -1, 0},
        {"count without entries", map_bytes(5, {}), 0, 0},
        {"two of three", map_bytes(3, {{5, "AAAAA"}, {4, "BBBBB"}}), 0, 2},
        {"fewer claimed than present", map_bytes(1, {{5, "AAAAA"}, {4, "BBBBB"}}), 0, 1},
        {"a cut entry is left out", map_bytes(2, {{5, "AAAAA"}, {4, "BBBBB"}}).substr(0, 30), 0, 1},
        {"highest count", map_bytes(-1, {{5, "AAAAA"}}), 0, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Starting from zeros gives the release below a defined struct even where the parse
        // refused the bytes.
        cli_sqlstate_map m{};
        EXPECT_EQ(cli_sqlstate_map_parse(reinterpret_cast<const unsigned char *>(r.bytes.data()), r.bytes.size(), &m), r.rc);
        EXPECT_EQ(m.count, r.count);
        cli_sqlstate_map_release(&m);
    }
}

TEST(DiagStates, SearchOverDescendingEntries)
{
    std::vector<std::pair<int32_t, const char *>> entries;
    // The run from 100 down to -40000 makes 40101 entries, the number n standing at index 100 - n.
    // That puts -39999 at index 40099, beyond what a signed 16-bit index could reach.
    for (int32_t n = 100; n >= -40000; n -= 1)
        entries.push_back({n, n % 2 == 0 ? "EVEN0" : "ODD00"});
    std::string bytes = map_bytes(static_cast<int32_t>(entries.size()), entries);
    cli_sqlstate_map m{};
    ASSERT_EQ(cli_sqlstate_map_parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &m), 0);
    // The list takes in both ends of the table, 100 and -40000, where a binary search is most
    // easily off by one. The check also comes before the result for -39999 is dereferenced.
    for (int32_t n : {100, 99, 0, -1, -39999, -40000})
        ASSERT_NE(cli_sqlstate_search(&m, n), nullptr) << n;
    // In C++ -39999 % 2 is -1 and not 0, so negative odd numbers were given ODD00 too.
    EXPECT_STREQ(cli_sqlstate_search(&m, -39999)->sqlstate, "ODD00") << "found past 32767 entries";
    // 101 and -40001 lie just outside the two ends and must give null, not the nearest entry.
    EXPECT_EQ(cli_sqlstate_search(&m, 101), nullptr);
    EXPECT_EQ(cli_sqlstate_search(&m, -40001), nullptr);
    cli_sqlstate_map_release(&m);
}

TEST(DiagMessages, Composition)
{
    struct row {
        const char *what;
        int32_t number;     // server code (<0) or driver number (>0)
        const char *param;  // or null
        const char *want;
    };
    // Server numbers carry one more "[Velmorta]" tag than driver numbers. A parameter replaces the
    // place holder if the text has one and otherwise follows it as sqlerrm(...). It goes in as
    // plain data: "%s%d%n" comes out unchanged and is never taken as a format.
    const row rows[] = {
        {"driver error", 11066, nullptr,
         "[Velmorta][Velmorta ODBC Driver]An argument value is not valid: a required pointer is null or a value is out of range."},
        {"parameter into the place holder", -201, "FROM",
         "[Velmorta][Velmorta ODBC Driver][Velmorta]A syntax error has occurred near FROM."},
        {"parameter after a text without one", -406, "p",
         "[Velmorta][Velmorta ODBC Driver][Velmorta]Memory allocation failed, or the thread's control block could not be made. sqlerrm(p)"},
        {"a parameter with a directive stays as it is", -201, "%s%d%n",
         "[Velmorta][Velmorta ODBC Driver][Velmorta]A syntax error has occurred near %s%d%n."},
        {"a number without text", -19997, nullptr,
         "[Velmorta][Velmorta ODBC Driver][Velmorta]Unspecified System Error =  -19997."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        env_fixture e;
        int32_t warn = 0;
        if (r.number > 0)
            cli_post_error(e.h(), r.number, &warn);
        else
            cli_post_server_error(e.h(), r.number, r.param, &warn);
        rec_view v = get_rec(SQL_HANDLE_ENV, e.env, 1);
        EXPECT_EQ(v.rc, SQL_SUCCESS);
        EXPECT_EQ(v.text, r.want);
        EXPECT_EQ(v.length, static_cast<SQLSMALLINT>(std::strlen(r.want)));
        // Driver numbers are posted positive and reported negative, 11066 as -11066; server codes
        // keep their sign.
        EXPECT_EQ(v.native, r.number > 0 ? -r.number : r.number);
    }
}

TEST(DiagMessages, RoutineExceptions)
{
    env_fixture e;
    int32_t warn = 0;
    // Both the parameter and the routine's own words may be null. A negative code counts as an
    // error and leaves warn alone, while code 0 returns SQL_SUCCESS and sets warn.
    EXPECT_EQ(cli_post_routine_error(e.h(), -937, "p", "U0001", "the routine's own words", &warn), SQL_ERROR);
    EXPECT_EQ(cli_post_routine_error(e.h(), -937, nullptr, "U0001", nullptr, &warn), SQL_ERROR);
    EXPECT_EQ(warn, 0);
    EXPECT_EQ(cli_post_routine_error(e.h(), 0, nullptr, "U0001", nullptr, &warn), SQL_SUCCESS);
    EXPECT_EQ(warn, 1) << "code 0 reports as a warning";
    // The two errors were posted first and the warning last, so the reporting order is the posting
    // order here.
    rec_view with = get_rec(SQL_HANDLE_ENV, e.env, 1), without = get_rec(SQL_HANDLE_ENV, e.env, 2),
             zero = get_rec(SQL_HANDLE_ENV, e.env, 3);
    // A routine's code is reported with its sign turned: -937 posted, 937 read.
    EXPECT_EQ(with.native, 937);
    EXPECT_NE(with.text.find("[U0000]the routine's own words"), std::string::npos) << with.text;
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(with.text.rfind("[Velmorta][Velmorta ODBC Driver][Velmorta]", 0), 0u);
    EXPECT_EQ(without.native, 937);
    EXPECT_EQ(without.text.find("[U0000]"), std::string::npos);
    EXPECT_EQ(zero.native, 0);
    char text[512];
    // Its native error is 0: the message is that of 0.
    EXPECT_EQ(zero.text, std::string("[Velmorta][Velmorta ODBC Driver][Velmorta]") + cli_msg_text(text, 0));
    EXPECT_STREQ(zero.state.c_str(), "HY000");
}

TEST(DiagRec, BufferSizesAndBadArguments)
{
    env_fixture e;
    int32_t warn = 0;
    cli_post_server_error(e.h(), -406, "p", &warn);
    const std::string full = get_rec(SQL_HANDLE_ENV, e.env, 1).text;
    const auto L = static_cast<SQLSMALLINT>(full.size());
    struct row {
        SQLSMALLINT size;
        SQLRETURN rc;
        std::string text;
    };
    // The size includes the terminator: L + 1 holds the whole text, L loses the last character, 10
    // keeps nine, and 1 leaves room for the terminator alone. The length is L in each case, so a
    // caller can learn the size it needs from a cut read.
    const row rows[] = {
        {static_cast<SQLSMALLINT>(L + 1), SQL_SUCCESS, full},
        {L, SQL_SUCCESS_WITH_INFO, full.substr(0, static_cast<size_t>(L - 1))},
        {10, SQL_SUCCESS_WITH_INFO, full.substr(0, 9)},
        {1, SQL_SUCCESS_WITH_INFO, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.size);
        rec_view v = get_rec(SQL_HANDLE_ENV, e.env, 1, r.size);
        EXPECT_EQ(v.rc, r.rc);
        EXPECT_EQ(v.text, r.text);
        EXPECT_EQ(v.length, L) << "the full length";
        EXPECT_EQ(v.native, -406);
    }
    // The message field after the text: cut at the buffer's end.
    cli_post_error_text(e.h(), "and more", &warn);
    rec_view both = get_rec(SQL_HANDLE_ENV, e.env, 2);
    EXPECT_EQ(both.text, "[Velmorta][Velmorta ODBC Driver]General error.and more");
    // With a full length of n the buffer has n - 2 characters, one of them the terminator, so n -
    // 3 arrive. The cut falls within the added words and not in the composed message before them.
    rec_view cut = get_rec(SQL_HANDLE_ENV, e.env, 2, static_cast<SQLSMALLINT>(both.text.size() - 2));
    EXPECT_EQ(cut.rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(cut.text, both.text.substr(0, both.text.size() - 3));
    EXPECT_EQ(cut.length, static_cast<SQLSMALLINT>(both.text.size()));

    // Bad arguments touch nothing.
    for (SQLSMALLINT n : {0, -1}) {
        rec_view v = get_rec(SQL_HANDLE_ENV, e.env, n);
        EXPECT_EQ(v.rc, SQL_ERROR);
        EXPECT_EQ(v.native, 12345);
        EXPECT_EQ(v.length, -7);
    }
    // A negative buffer size is refused even though record 1 exists, and the native number is not
    // written.
    rec_view neg = get_rec(SQL_HANDLE_ENV, e.env, 1, -1);
    EXPECT_EQ(neg.rc, SQL_ERROR);
    EXPECT_EQ(neg.native, 12345);
    // Two records exist, so 3 is simply past the end: SQL_NO_DATA, not an error.
    EXPECT_EQ(get_rec(SQL_HANDLE_ENV, e.env, 3).rc, SQL_NO_DATA);
    EXPECT_EQ(get_rec(SQL_HANDLE_DBC, e.env, 1).rc, SQL_INVALID_HANDLE);
    int stack_word = 0;
    EXPECT_EQ(get_rec(SQL_HANDLE_ENV, &stack_word, 1).rc, SQL_INVALID_HANDLE);
    EXPECT_EQ(e.h()->diag_count, 2) << "reading changes no record";
}

TEST(DiagField, HeaderAndRecordFields)
{
    env_fixture e;
    SQLHANDLE dbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, e.env, &dbc), SQL_SUCCESS);
    // A failed call leaves -1 as the return code, read as often as asked.
    EXPECT_EQ(SQLSetEnvAttr(e.env, 9999, nullptr, 0), SQL_ERROR);
    // The second pass shows that reading a field does not replace the stored return code with the
    // read's own success.
    for (int i = 0; i < 2; ++i) {
        SQLRETURN rc = 77;
        EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 0, SQL_DIAG_RETURNCODE, &rc, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(rc, SQL_ERROR);
    }
    SQLINTEGER native = 0;
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(native, -11066);
    struct bad_row {
        const char *what;
        SQLSMALLINT type;
        SQLHANDLE h;
        SQLSMALLINT n;
        SQLSMALLINT field;
        SQLRETURN rc;
    };
    // Record 0 is for header fields, and the statement-only ones are refused on environments and
    // connections. A negative record gives SQL_NO_DATA here, whereas SQLGetDiagRecW answers
    // SQL_ERROR to the same number. In each row the value must stay 55.
    const bad_row bad[] = {
        {"record field with record 0", SQL_HANDLE_ENV, e.env, 0, SQL_DIAG_SQLSTATE, SQL_ERROR},
        {"row count of an environment", SQL_HANDLE_ENV, e.env, 0, SQL_DIAG_ROW_COUNT, SQL_ERROR},
        {"cursor row count of a connection", SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_CURSOR_ROW_COUNT, SQL_ERROR},
        {"dynamic function of a connection", SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_DYNAMIC_FUNCTION, SQL_ERROR},
        {"dynamic function code of an environment", SQL_HANDLE_ENV, e.env, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, SQL_ERROR},
        {"unknown field", SQL_HANDLE_ENV, e.env, 1, 999, SQL_ERROR},
        {"record past the count", SQL_HANDLE_ENV, e.env, 2, SQL_DIAG_NATIVE, SQL_NO_DATA},
        {"negative record", SQL_HANDLE_ENV, e.env, -1, SQL_DIAG_NATIVE, SQL_NO_DATA},
        {"wrong handle type", SQL_HANDLE_DBC, e.env, 1, SQL_DIAG_NATIVE, SQL_INVALID_HANDLE},
    };
    for (const bad_row &r : bad) {
        SCOPED_TRACE(r.what);
        SQLINTEGER v = 55;
        EXPECT_EQ(SQLGetDiagFieldW(r.type, r.h, r.n, r.field, &v, sizeof v, nullptr), r.rc);
        EXPECT_EQ(v, 55);
    }
    // Fixed texts of a record.
    cli_diagrec *rec = cli_diag_find(e.h(), 1);
    struct text_row {
        const char *state;
        const char *class_origin;
        const char *subclass_origin;
    };
    const text_row origins[] = {
        {"42S02", "ISO 9075", "ODBC 3.0"},
        {"42000", "ISO 9075", "ISO 9075"},
        {"IM001", "ODBC 3.0", "ODBC 3.0"},
        {"HYT00", "ISO 9075", "ODBC 3.0"},
    };
    for (const text_row &r : origins) {
        SCOPED_TRACE(r.state);
        std::memcpy(rec->sqlstate, r.state, 6);
        SQLWCHAR buf[32];
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_CLASS_ORIGIN, buf, sizeof buf, &len), SQL_SUCCESS);
        EXPECT_EQ(narrow(buf), r.class_origin);
        // Lengths of the wide fields are in bytes: both origin texts have 8 characters, hence 16,
        // and a state of 5 characters gives 10.
        EXPECT_EQ(len, 16);
        EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_SUBCLASS_ORIGIN, buf, sizeof buf, &len), SQL_SUCCESS);
        EXPECT_EQ(narrow(buf), r.subclass_origin);
        EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_SQLSTATE, buf, sizeof buf, &len), SQL_SUCCESS);
        EXPECT_EQ(narrow(buf), r.state);
        EXPECT_EQ(len, 10);
    }
    // Text fields cut in bytes: the capacity is half the buffer length.
    SQLWCHAR small[8];
    SQLSMALLINT len = 0;
    // Ten bytes are five units, so four letters and the terminator fit. When cut, this field
    // reports the capacity of 10 and not the full 48, unlike the two texts further down.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_CONNECTION_NAME, small, 10, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(narrow(small), "Velm");
    EXPECT_EQ(len, 10) << "the capacity in bytes";
    SQLWCHAR exact[25];
    // The name has 24 characters, so 25 units or 50 bytes just hold it with its terminator, and
    // the length of 48 leaves the terminator out.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_CONNECTION_NAME, exact, 50, &len), SQL_SUCCESS);
    EXPECT_EQ(narrow(exact), "Velmorta ODBC 3.0 Driver");
    EXPECT_EQ(len, 48);
    // The message field: cut, and the length written.
    SQLWCHAR msg[12];
    // Twelve units take 11 characters and the terminator. This field reports the bytes it wrote, 2
    // * 11 = 22, which is neither the capacity of 24 nor the full length.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_MESSAGE_TEXT, msg, sizeof msg, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(narrow(msg), "[Velmorta][");
    EXPECT_EQ(len, 22);
    SQLWCHAR bare[256];
    // Field 15 gives the message without the bracketed tags in front.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_ENV, e.env, 1, 15, bare, sizeof bare, &len), SQL_SUCCESS);
    EXPECT_EQ(narrow(bare), "An argument value is not valid: a required pointer is null or a value is out of range.");
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(2 * std::strlen("An argument value is not valid: a required pointer is null or a value is out of range.")));

    // The server name: the data source of the owning connection, cut with its full length.
    auto *d = static_cast<cli_dbc *>(dbc);
    const std::u16string dsn = wide("a_rather_long_source");
    // The name is put straight into the settings, so no real connection is needed. The extra unit
    // copies the terminator along.
    std::memcpy(d->settings.dsn, dsn.c_str(), (dsn.size() + 1) * sizeof(SQLWCHAR));
    int32_t warn = 0;
    // The server name is read from a record, so the connection needs one of its own; the
    // environment's record does not serve it.
    cli_post_error(hdr(dbc), 11067, &warn);
    SQLWCHAR name[6];
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SERVER_NAME, name, sizeof name, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(narrow(name), "a_rat");
    // Six units leave "a_rat", but the length is that of the whole name: 20 characters, 40 bytes.
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(2 * dsn.size()));
    SQLINTEGER v13 = -1, v14 = -1, column = -1;
    // The row number is written as an SQLLEN, so the variable must have that width. The starting
    // values here and above differ from the expected ones, which shows that each field was really
    // written.
    SQLLEN row = 0;
    cli_diag_set_sec(hdr(dbc), 0, 143);
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, dbc, 1, 13, &v13, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, dbc, 1, 14, &v14, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v13, 143);
    EXPECT_EQ(v14, 0);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, 0);
    // The connection goes before its environment, whose fixture expects SQLFreeHandle to succeed.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

TEST(DiagField, DynamicFunctionTexts)
{
    struct row {
        int32_t type;
        int32_t code;
        const char *text;
    };
    const row rows[] = {
        {2, 85, "SELECT CURSOR"}, {4, 82, "UPDATE WHERE"}, {5, 19, "DELETE WHERE"}, {6, 50, "INSERT"},
        {7, 81, "DYNAMIC UPDATE CURSOR"}, {8, 38, "DYNAMIC DELETE CURSOR"}, {16, -1, "CREATE INDEX"},
        {41, 36, "DROP VIEW"}, {99, 0, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        // A zeroed header on the stack is enough, since only its dynamic_function is set and read
        // back.
        cli_handle h{};
        cli_diag_set_function(&h, r.type);
        EXPECT_EQ(h.dynamic_function, r.code);
        // The text is looked up from the stored code and not from the statement type. Type 99 has
        // no entry and ends as code 0 with an empty text, while type 16 has a text although its
        // code is -1.
        EXPECT_STREQ(cli_diag_function_text(h.dynamic_function), r.text);
    }
}

TEST(DiagNarrowOverWide, CutsInCharactersAndReportsFullLengths)
{
    env_fixture e;
    int32_t warn = 0;
    cli_post_error(e.h(), 11067, &warn);
    const std::string full = "[Velmorta][Velmorta ODBC Driver]The call is out of sequence: the handle's state does not allow it.";
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // One character more than the text, so the first read fits exactly; the second uses the same
    // buffer but claims one character less.
    std::vector<SQLCHAR> text(full.size() + 1);
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, e.env, 1, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &len),
              SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char *>(text.data()), full);
    EXPECT_STREQ(reinterpret_cast<char *>(state), "HY010");
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(full.size()));
    // Exactly the text's length: no room for the terminator, so it is cut and says so.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, e.env, 1, state, &native, text.data(), static_cast<SQLSMALLINT>(full.size()), &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(reinterpret_cast<char *>(text.data()), full.substr(0, full.size() - 1));
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(full.size()));
    char field[12];
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_MESSAGE_TEXT, field, sizeof field, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(field, "[Velmorta][");
    // Eleven characters arrive but 12 is reported, so after a cut this length must not be taken as
    // the length of the string in the buffer.
    EXPECT_EQ(len, 12) << "what the wide form wrote into the work buffer, in characters";
    char st[6];
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_SQLSTATE, st, sizeof st, &len), SQL_SUCCESS);
    EXPECT_STREQ(st, "HY010");
    // Five characters, where the wide form reports the same state as 10 bytes.
    EXPECT_EQ(len, 5);
    SQLINTEGER n = 0;
    // A numeric field passes through the narrow form unchanged: there is nothing to convert, and
    // neither a buffer length nor a length pointer is needed.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_ENV, e.env, 1, SQL_DIAG_NATIVE, &n, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(n, -11067);
}

} // namespace
