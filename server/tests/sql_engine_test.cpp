// The statement engine's parts: the typing rule and the statement types as tables, the
// error table, and the dispatcher over bytes in memory on a database in a temporary
// directory, for what the program tests do not reach: the fault rules of statements, bind
// values that cannot be read, VARCHAR width by the settings, SERIAL values, statements
// that reach outside their database, rows over the wire's limit, the time limit and the
// database statements on files.
#include "server_fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "core/tcb.h"
#include "datetime.h"
#include "sql_engine.h"

namespace {

using srv_test::hex;
using srv_test::to_hex;
using bytes = std::string;

bytes be16(int v) { return bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
bytes counted(const bytes &s) { return be16(static_cast<int>(s.size())) + s + (s.size() % 2 ? bytes(1, '\0') : ""); }
bytes stmt(const bytes &text, const bytes &bind = "")
{
    return hex("0001 0000") + counted(text) + hex("0016") + bind + hex("0007 000B 000C");
}
bytes select1(const bytes &text) { return hex("0001 0000") + counted(text) + hex("0016 0010 000B 000C"); }

TEST(TypingRule, DeclaredTypes)
{
    struct row {
        const char *decl;
        int32_t code, len;
    } rows[] = {
        {"CHAR(10)", vs::t_char, 10},
        {"char", vs::t_char, 1},
        {"CHARACTER VARYING(30)", vs::t_varchar, 30},
        {"VARCHAR(20)", vs::t_varchar, 20},
        {"VARCHAR(20,4)", vs::t_varchar, 0x0414},
        {"varchar(300)", vs::t_varchar, 255},
        {"NCHAR(4)", vs::t_nchar, 4},
        {"SMALLINT", vs::t_smallint, 2},
        {"INTEGER", vs::t_integer, 4},
        {"INT", vs::t_integer, 4},
        {"SERIAL", vs::t_serial, 4},
        {"INT8", vs::t_int8, 10},
        {"SERIAL8", vs::t_serial8, 10},
        {"SMALLFLOAT", vs::t_smallfloat, 4},
        {"REAL", vs::t_smallfloat, 4},
        {"FLOAT", vs::t_float, 8},
        {"DOUBLE PRECISION", vs::t_float, 8},
        {"DECIMAL(8,2)", vs::t_decimal, 0x0802},
        {"DECIMAL(12)", vs::t_decimal, 0x0C00},
        {"DECIMAL", vs::t_decimal, 0x10FF},
        {"NUMERIC(5,2)", vs::t_decimal, 0x0502},
        {"MONEY", vs::t_money, 0x1002},
        {"MONEY(7,2)", vs::t_money, 0x0702},
        {"DATE", vs::t_date, 4},
        {"DATETIME", vs::t_datetime, TU_DTENCODE(TU_YEAR, TU_SECOND)},
        {"DATETIME YEAR_TO_SECOND", vs::t_datetime, 0x0E0A},
        {"DATETIME HOUR_TO_MINUTE", vs::t_datetime, TU_DTENCODE(TU_HOUR, TU_MINUTE)},
        {"DATETIME YEAR_TO_FRACTION(3)", vs::t_datetime, TU_DTENCODE(TU_YEAR, TU_F3)},
        {"DATETIME NOT_A_QUALIFIER", vs::t_datetime, 0x0E0A},
        {"INTERVAL", vs::t_interval, TU_IENCODE(2, TU_DAY, TU_SECOND)},
        // Our rule for the rest: SQLite's affinity words, else VARCHAR(255).
        {"", vs::t_varchar, 255},
        {"TEXT", vs::t_text, 56},
        {"BYTE", vs::t_byte, 56},
        {"BLOB", vs::t_varchar, 255},
        {"BIGINT", vs::t_int8, 10},
        {"TINYINT", vs::t_int8, 10},
        {"DOUBLE", vs::t_float, 8},
        {"BOOLEAN", vs::t_smallint, 2},
        {"BOOL", vs::t_bool, 1},
        {"LVARCHAR", vs::t_lvarchar, 2048},
        {"LVARCHAR(100)", vs::t_lvarchar, 100},
        {"lvarchar(99999)", vs::t_lvarchar, 32739},
        {"VELM_LIST_BLOB(2001)", vs::t_list, 0},
        {"VELM_LIST_BLOB(12)", vs::t_varchar, 255},   // no catalogued type's id
    };
    for (const row &r : rows) {
        vs::col_type t = vs::declared_type(r.decl);
        EXPECT_EQ(t.code, r.code) << r.decl;
        EXPECT_EQ(t.len, r.len) << r.decl;
    }
}

TEST(TypingRule, PackedWidths)
{
    struct row {
        vs::col_type t;
        int32_t width;
    } rows[] = {
        {{vs::t_char, 10}, 10}, {{vs::t_varchar, 0x0414}, 21}, {{vs::t_smallint, 2}, 2},
        {{vs::t_integer, 4}, 4}, {{vs::t_int8, 10}, 10}, {{vs::t_float, 8}, 8},
        {{vs::t_decimal, 0x0802}, 5}, {{vs::t_decimal, 0x0503}, 4}, {{vs::t_money, 0x1002}, 9},
        {{vs::t_datetime, 0x0E0A}, 8}, {{vs::t_date, 4}, 4},
    };
    for (const row &r : rows)
        EXPECT_EQ(vs::packed_width(r.t), r.width) << r.t.code << " " << r.t.len;
}

TEST(StatementTypes, ByTheirFirstWords)
{
    struct row {
        const char *text;
        int32_t type;
    } rows[] = {
        {"SELECT 1", 2}, {"  with x as (select 1) select * from x", 2}, {"INSERT INTO t VALUES (1)", 6},
        {"replace into t values (1)", 6}, {"UPDATE t SET a = 1", 4}, {"DELETE FROM t", 5},
        {"DATABASE stores", 1}, {"DATABASE stores EXCLUSIVE", 38}, {"CREATE DATABASE d", 12},
        {"DROP DATABASE d", 13}, {"CLOSE DATABASE", 31}, {"BEGIN WORK", 34}, {"COMMIT WORK", 35},
        {"END", 35}, {"ROLLBACK WORK", 36}, {"ROLLBACK TO sp", 64}, {"CREATE TABLE t (a INT)", 14},
        {"CREATE TEMP TABLE t (a INT)", 14}, {"DROP TABLE t", 15}, {"CREATE UNIQUE INDEX i ON t (a)", 16},
        {"DROP INDEX i", 17}, {"ALTER TABLE t ADD b INT", 29}, {"CREATE VIEW v AS SELECT 1", 40},
        {"DROP VIEW v", 41}, {"CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1; END", 70},
        {"DROP TRIGGER x", 71}, {"EXECUTE PROCEDURE p()", 56}, {"PRAGMA user_version", 64}, {"", 64},
    };
    for (const row &r : rows)
        EXPECT_EQ(vs::statement_type(r.text), r.type) << r.text;
}

// A session over bytes in memory on the database "stores" of a temporary data directory.
class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value library converts bind values: the runtime attached as the program does.
        clientrt_dll_main(RT_PROCESS_ATTACH);
        char tmpl[] = "/tmp/velmsrv_engine_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Runs the bytes as one connection's session; the replies.
    bytes run(const bytes &in, vs::session_setup setup = vs::session_setup(),
              vs::dispatch_config cfg = vs::dispatch_config(), vs::session_end *end = nullptr)
    {
        sqlite3 *db = nullptr;
        std::string why;
        EXPECT_EQ(vs::db_open(dir, "stores", false, &db, &why), 0) << why;
        setup.db = db;
        setup.database = "stores";
        setup.data_dir = dir;
        vs::memory_stream m;
        m.in = in;
        vs::session_end e = vs::sqli_session(&m, cfg, nullptr, "", std::move(setup));
        if (end != nullptr)
            *end = e;
        return m.out;
    }
    std::string dir;
};

TEST_F(Engine, BadlenAnnouncesMoreThanItSends)
{
    vs::session_setup s;
    s.badlen = true;
    // The first SQ_DESCRIBE: a name table of 2 bytes announced as 4.
    bytes out = run(select1("SELECT 7 AS a"), s);
    EXPECT_EQ(to_hex(out.substr(0, 16)), "00080002000100000000000400010004") << to_hex(out);
    // Only the next one: the SQ_TUPLE of a second batch is whole.
    s.badlen = true;
    out = run(hex("0001 0000") + counted("SELECT 7 AS a") + hex("0016 000C") + hex("0004 0001 0010 000C"), s);
    EXPECT_NE(to_hex(out).find("000E00000000000400000007"), std::string::npos) << to_hex(out);
}

TEST_F(Engine, SplitfieldCutsInsideACountedField)
{
    // Recorded by the writes of the stream: the first ends one byte into the first counted
    // field of the reply.
    struct writes final : vs::stream {
        bytes in;
        size_t at = 0;
        std::vector<bytes> out;
        int32_t read(char *buf, int32_t n) override
        {
            size_t k = std::min(in.size() - at, static_cast<size_t>(n));
            std::memcpy(buf, in.data() + at, k);
            at += k;
            return static_cast<int32_t>(k);
        }
        int32_t write(const char *buf, int32_t n) override
        {
            out.emplace_back(buf, static_cast<size_t>(n));
            return 0;
        }
    } w;
    w.in = hex("0035 000C") + stmt("SELEC 1");
    vs::session_setup s;
    std::string why;
    ASSERT_EQ(vs::db_open(dir, "stores", false, &s.db, &why), 0) << why;
    s.splitfield_ms = 5;
    static int64_t slept = 0;
    s.sleep_ms = [](int64_t ms) { slept += ms; };
    vs::dispatch_config cfg;
    EXPECT_EQ(vs::sqli_session(&w, cfg, nullptr, "", std::move(s)), vs::session_end::eof);
    ASSERT_EQ(w.out.size(), 4u);
    EXPECT_EQ(to_hex(w.out[0]), "003500");                       // inside the version's length
    EXPECT_EQ(to_hex(w.out[1]), "06" + to_hex("9.0311") + "000C");
    EXPECT_EQ(to_hex(w.out[2]), "000DFF370001000000");           // inside the error's parameter
    EXPECT_EQ(to_hex(w.out[3]), "0553454C454300000C");
    EXPECT_EQ(slept, 10);
}

TEST_F(Engine, BindValuesThatCannotBeReadEndTheSession)
{
    struct row {
        const char *why;
        bytes bind;
    } rows[] = {
        {"a type no value has", hex("0005 0001 0063 0000 0000")},
        {"a negative count", hex("0005 FFFF")},
        {"a DECIMAL length past any packed form", hex("0005 0001 0005 0000 0802 0030")},
        {"an LVARCHAR length past any value", hex("0005 0001 002B 0000 0000 0000 0000 7FFFFFFF")},
        {"an INT8 sign word no INT8 has", hex("0005 0001 0011 0000 1300 0007 00000000 00000000")},
        {"values of more than 8 MiB in all",
         hex("0005 0009") + [] {
             bytes one = hex("002B 0000 0000 0000 0000 00100000") + bytes(1 << 20, 'x');
             bytes all;
             for (int i = 0; i < 9; ++i)
                 all += one;
             return all;
         }()},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        vs::session_end end;
        bytes out = run(hex("0001 0000") + counted("SELECT ?") + hex("0016") + r.bind + hex("0010 000C"),
                        vs::session_setup(), vs::dispatch_config(), &end);
        EXPECT_EQ(end, vs::session_end::malformed);
        EXPECT_NE(to_hex(out).find("000DFE68000000000000" "0038"), std::string::npos) << to_hex(out);
    }
    // A stream that ends inside a value is the end of the session, nothing more.
    vs::session_end end;
    bytes out = run(hex("0001 0000") + counted("SELECT ?") + hex("0005 0001 0000 0000 0000 0010"),
                    vs::session_setup(), vs::dispatch_config(), &end);
    EXPECT_EQ(end, vs::session_end::eof);
    // TEXT and BYTE values are read and refused; the connection stays usable.
    out = run(hex("0001 0000") + counted("SELECT ?") + hex("0016 0005 0001 000B 0000 0000") +
                  bytes(56, '\0') + hex("0010 000B 000C 0054 000C"),
              vs::session_setup(), vs::dispatch_config(), &end);
    EXPECT_NE(to_hex(out).find("000DFEE6"), std::string::npos) << to_hex(out);
    EXPECT_EQ(to_hex(out.substr(out.size() - 6)), "00540000000C");
}

TEST_F(Engine, VarcharWidthFollowsTheSettings)
{
    const bytes make = stmt("CREATE TABLE v (a VARCHAR(4))") + stmt("INSERT INTO v VALUES ('ab')");
    const bytes pad_setting = hex("0051 0006 001C 0010 0002 000F") + "VLM_PAD_VARCHAR" + hex("00 0001") +
                              "1" + hex("00 0000 0000 000C");
    struct row {
        const char *why;
        bool env;
        bytes before;
        int32_t number;
        const char *row;
    } rows[] = {
        {"actual length at 311", false, "", 311, "00000003 02616200"},
        {"the connect environment's VLM_PAD_VARCHAR at 311", true, "", 311, "00000005 0261620000 00"},
        {"the SQ_INFO settings' VLM_PAD_VARCHAR at 311", false, pad_setting, 311, "00000005 0261620000 00"},
        {"VLM_PAD_VARCHAR below 311 changes nothing", true, pad_setting, 310, "00000003 02616200"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        TearDown();
        SetUp();
        vs::session_setup s;
        s.pad_varchar_env = r.env;
        vs::dispatch_config cfg;
        cfg.version_number = r.number;
        bytes out = run(r.before + make + select1("SELECT a FROM v"), s, cfg);
        // The row: its 32-bit length, then the VARCHAR and the pad.
        EXPECT_NE(to_hex(out).find(to_hex(hex(std::string("000E 0000 ") + r.row))), std::string::npos)
            << to_hex(out);
    }
}

TEST_F(Engine, BoundValuesComeBackEqual)
{
    // DECIMAL 12.5 (word 0x0802), DATE 36525, DATETIME YEAR TO SECOND, INT8 -5, FLOAT 1.5
    // big-endian, a CHAR padded with blanks: stored as text and numbers, read back packed.
    const bytes bind = hex("0005 0006"
                           "0005 0000 0802 0003 C10C32 00"
                           "0007 0000 0A00 00008EAD"
                           "000A 0000 0E0A 0008 C71400011F0A141E"
                           "0011 0000 1300 FFFF 00000005 00000000"
                           "0003 0000 0000 3FF8000000000000"
                           "0000 0000 0000 0004 61622020");
    bytes out = run(stmt("CREATE TABLE k (d DECIMAL(8,2), da DATE, dt DATETIME YEAR_TO_SECOND, b INT8, "
                         "f FLOAT, c CHAR(4))") +
                    stmt("INSERT INTO k VALUES (?, ?, ?, ?, ?, ?)", bind) +
                    select1("SELECT d, da, dt, b, f, c, typeof(da) || length(c) AS how FROM k"));
    const std::string h = to_hex(out);
    EXPECT_NE(h.find("C10C320000" "00008EAD" "C71400011F0A141E" "FFFF0000000500000000" "3FF8000000000000"
                     "61622020" "05" + to_hex("text2")),
              std::string::npos)
        << h;
}

TEST_F(Engine, SerialValuesAndInsertDone)
{
    bytes out = run(stmt("CREATE TABLE s (id SERIAL, big SERIAL8, a INTEGER)") +
                    stmt("INSERT INTO s (a) VALUES (10)") + stmt("INSERT INTO s VALUES (0, 0, 11)") +
                    stmt("INSERT INTO s VALUES (40, 7, 12)") + stmt("INSERT INTO s (a) VALUES (13)"));
    const std::string h = to_hex(out);
    // SQ_INSERTDONE with the SERIAL8, then SQ_DONE with one row, its rowid and the SERIAL.
    auto reply = [](uint32_t big, uint32_t rowid, uint32_t serial) {
        char b[80];
        std::snprintf(b, sizeof b, "005E0001%08X00000000000F000000000001%08X%08X", big, rowid, serial);
        return std::string(b);
    };
    EXPECT_NE(h.find(reply(1, 1, 1)), std::string::npos) << "none given: " << h;
    EXPECT_NE(h.find(reply(2, 2, 2)), std::string::npos) << "0 given: " << h;
    EXPECT_NE(h.find(reply(7, 3, 40)), std::string::npos) << "values given: " << h;
    EXPECT_NE(h.find(reply(8, 4, 41)), std::string::npos) << "after the largest: " << h;
}

TEST_F(Engine, StatementsStayInTheirDatabase)
{
    const std::string other = dir + "/other.db";
    bytes out = run(stmt("ATTACH DATABASE '" + other + "' AS o") + stmt("VACUUM INTO '" + other + "'") +
                    hex("0054 000C"));
    const std::string h = to_hex(out);
    EXPECT_EQ(h.find("000F"), std::string::npos) << "neither ran: " << h;
    EXPECT_EQ(h.substr(h.size() - 12), "00540000000C");
    struct stat st{};
    EXPECT_NE(::lstat(other.c_str(), &st), 0) << "no file made";
}

TEST_F(Engine, RowsOverTheWireLimitAreRefused)
{
    // 200 columns of VARCHAR(255): 51200 bytes at full width.
    std::string cols;
    for (int i = 0; i < 200; ++i)
        cols += (i ? ", c" : "c") + std::to_string(i) + " VARCHAR(255)";
    bytes out = run(stmt("CREATE TABLE w (" + cols + ")") + select1("SELECT * FROM w") + hex("0054 000C"));
    EXPECT_NE(to_hex(out).find("000DFF14"), std::string::npos) << "-236";
    EXPECT_EQ(to_hex(out.substr(out.size() - 6)), "00540000000C");
}

TEST_F(Engine, StatementsStopAtTheTimeLimit)
{
    vs::dispatch_config cfg;
    cfg.statement_ms = 50;
    bytes out = run(select1("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                            "SELECT max(x) FROM c") + hex("0054 000C"),
                    vs::session_setup(), cfg);
    EXPECT_NE(to_hex(out).find("000DFF2B0009"), std::string::npos) << "-213, SQLite's interrupt: " << to_hex(out);
    EXPECT_EQ(to_hex(out.substr(out.size() - 6)), "00540000000C");
}

TEST_F(Engine, DatabaseStatementsOnFiles)
{
    struct stat st{};
    bytes out = run(stmt("CREATE DATABASE made") + stmt("CREATE DATABASE made") + stmt("DROP DATABASE made") +
                    stmt("DROP DATABASE stores") + stmt("DATABASE ../x") + stmt("DROP DATABASE missing"));
    const std::string h = to_hex(out);
    // Made, then refused as existing; the open one cannot be dropped, a name that leads
    // elsewhere cannot be had.
    EXPECT_NE(h.find("0008000C"), std::string::npos) << h;
    EXPECT_NE(h.find("000DFEB6"), std::string::npos) << "-330: " << h;
    EXPECT_NE(h.find("000DFE57"), std::string::npos) << "-425: " << h;
    EXPECT_NE(h.find("000DFEB7"), std::string::npos) << "-329: " << h;
    EXPECT_NE(::lstat((dir + "/stores.db").c_str(), &st), 0) << "stores was dropped after made was opened";
    EXPECT_NE(::lstat((dir + "/made.db").c_str(), &st), -1);
}

// CREATE and DROP DATABASE with their names as bound CHAR values, in each logging mode; the
// mode is kept and reported by each later open (SQ_DONE's warnings: 0x1 logged, 0x2 ANSI).
TEST_F(Engine, DatabaseStatementsWithBoundNamesKeepTheirLoggingMode)
{
    auto char_value = [](const bytes &v) { return hex("0000 0000 0000") + counted(v); };
    auto one = [&](const bytes &v) { return hex("0005 0001") + char_value(v); };
    struct mode_case {
        const char *text;
        const char *name;
        bool space;
        const char *warn;   // of DATABASE name
    };
    const mode_case cases[] = {
        {" create database ?", "m0", false, "000F0000"},
        {" create database ? with log", "m1", false, "000F0001"},
        {" create database ? in ? with buffered log", "m2", true, "000F0001"},
        {" create database ? with log mode ansi", "m3", false, "000F0003"},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(c.text);
        const bytes bind = c.space ? hex("0005 0002") + char_value(c.name) + char_value("dbs1") : one(c.name);
        bytes out = run(stmt(c.text, bind) + stmt(std::string("DATABASE ") + c.name));
        const std::string h = to_hex(out);
        EXPECT_NE(h.rfind(c.warn), std::string::npos) << h;
    }
    // Refused: a name that leads elsewhere, a value that is not CHAR, a missing value, a
    // clause the statement does not have; a bound name drops its trailing blanks.
    struct refused_case {
        const char *text;
        bytes bind;
        const char *error;
    };
    const refused_case refused[] = {
        {" create database ?", one("../up"), "000DFEB7"},
        {" create database ?", hex("0005 0001 0002 0000 0000 00000007"), "000DFEE6"},
        {" create database ?", "", "000DFEE6"},
        {" create database ? with sometimes", "", "000DFF37"},
        {" drop database ? in ?", "", "000DFF37"},
    };
    for (const refused_case &r : refused) {
        SCOPED_TRACE(r.text);
        const std::string h = to_hex(run(stmt(r.text, r.bind)));
        EXPECT_NE(h.find(r.error), std::string::npos) << h;
    }
    struct stat st{};
    EXPECT_NE(::lstat((dir + "/../up.db").c_str(), &st), 0);
    run(stmt(" drop database ?", one("m1  ")));
    EXPECT_NE(::lstat((dir + "/m1.db").c_str(), &st), 0) << "dropped";
}

} // namespace
