// Statements against the stand-in server: DATABASE and CLOSE DATABASE on the implicit
// connection, a table made and filled with an input of every built-in type and read back
// from the server's database file, an input the wire cannot carry, the C string check of an
// ANSI database, a statement block set up twice and executed again by its id, CREATE
// PROCEDURE FROM a file, the WHENEVER STOP report, and descriptions disturbed by fault rules
// (cut in the middle of a column, a name table longer than sent) after which the next
// CONNECT works.
#include <gtest/gtest.h>

#include "standin_dbfile.h"
#include "standin_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cfgreg.h"
#include "core/tcb.h"
#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "sqlca.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"
#include "vlmdate.h"

namespace {

using namespace standin_test;
namespace fs = std::filesystem;

std::string errm() { return fnsqlca()->sqlerrm; }

// The descriptor keeps the pointers, not copies, so the variable and its indicator must outlive
// the statement, and a value changed later is the one sent next. Types of fixed size can leave the
// length at 0; character types need their buffer size. A null indicator pointer means that the
// variable has no indicator.
sqlvar_struct var(int type, void *data, int32_t len = 0, int16_t *ind = nullptr)
{
    sqlvar_struct v{};
    v.sqltype = static_cast<int16_t>(type);
    v.sqldata = static_cast<char *>(data);
    v.sqllen = len;
    v.sqlind = ind;
    return v;
}

class StmtStandin : public fixture {
protected:
    // Starts the server and stores the login of its host, so that the implicit connection
    // presents it.
    void start(const std::string &faults = {}, const std::vector<std::string> &options = {})
    {
        fixture::start(options, faults);
        store_login();
    }

    void TearDown() override
    {
        // The connections are closed before the base class tears down. The ANSI mode is reset by
        // hand because it is not part of a connection, and a test on an ANSI database would
        // otherwise pass it on to the next one. A test that never attached has neither to undo.
        if (attached) {
            close_all();
            set_ansimode(0);
        }
        fixture::TearDown();
    }

    // The server keeps each database as one SQLite file under this directory, so the tests can
    // check stored values without going through the client library.
    fs::path db_path(const std::string &name) const { return dir / "data" / (name + ".db"); }

    static sqli_connection *current() { return sqli_cur_conn(rt_check_sqli()); }
};

TEST_F(StmtStandin, DatabaseStatementsOnTheImplicitConnection)
{
    start();
    // No CONNECT comes first, so DATABASE has to open the connection itself; this is what makes it
    // the default connection of kind 1.
    ASSERT_EQ(run("database e2e"), 0) << sqlcode() << " " << errm();
    sqli_connection *c = current();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sqli_default_conn, c);
    EXPECT_EQ(sqli_default_kind, 1) << "the implicit connection";
    EXPECT_EQ(c->db_open, 1);
    EXPECT_EQ(c->warn1, 1) << "the server's databases log transactions";
    EXPECT_EQ(c->warn2, 0);
    EXPECT_EQ(c->warn4, 0);
    EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn1, 'W');
    EXPECT_TRUE(fs::exists(db_path("e2e")));

    ASSERT_EQ(run("create table t (a integer)"), 0) << sqlcode() << " " << errm();
    // The record receives the type of the statement that ran, which is how the test sees CLOSE
    // DATABASE recognised from its text.
    _vlm_statement rec{0, 0};
    ASSERT_EQ(run("close database", {}, &rec), 0) << sqlcode() << " " << errm();
    EXPECT_EQ(rec.type, SQLI_STMT_CLOSE_DB);
    // Only the database is closed. The connection object stays valid and current, so c can still
    // be read here and the later DATABASE reuses it.
    EXPECT_EQ(c->db_open, 0);
    EXPECT_EQ(run("insert into t values (1)"), -349) << "no database after CLOSE DATABASE";

    // DATABASE again, then floats as DECIMAL and ANSI databases are told by their warnings.
    ASSERT_EQ(run("database e2e"), 0) << sqlcode() << " " << errm();
    EXPECT_EQ(c->db_open, 1);
    // The table was made before the close; finding it again shows that the same database was
    // reopened.
    EXPECT_EQ(run("insert into t values (1)"), 0) << sqlcode() << " " << errm();
}

TEST_F(StmtStandin, FloatsAsDecimalAndAnsiFromTheWarnings)
{
    start({}, {"--ansi", "--floats-as-decimal"});
    ASSERT_EQ(run("database e2e"), 0) << sqlcode() << " " << errm();
    sqli_connection *c = current();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->warn2, 1);
    EXPECT_EQ(c->warn4, 1);
    ASSERT_NE(c->iobuf, nullptr);
    // The big-endian capability takes precedence over the warning: with it the mode is 1, and only
    // without it does warn4 lead to 2.
    EXPECT_EQ(c->iobuf->io_fltmode, (c->caps & SQLI_CAP_FLTBIG) != 0 ? 1 : 2);

    // A float goes as DECIMAL and arrives as its value.
    ASSERT_EQ(run("create table f (x float)"), 0) << sqlcode() << " " << errm();
    double d = 2.5;
    ASSERT_EQ(run("insert into f values (?)", {var(CDOUBLETYPE, &d)}), 0) << sqlcode() << " " << errm();

    // A C string that fills its buffer without a terminator is refused in an ANSI
    // database, and taken as NULL with indicator -1.
    ASSERT_EQ(run("create table s (c char(4))"), 0) << sqlcode() << " " << errm();
    // All four bytes are letters, so no terminator lies within the length of 4 that is given with
    // the variable.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(run("insert into s values (?)", {var(CCHARTYPE, full, 4)}), -766);
    int16_t null_ind = -1;
    // The same buffer is accepted here because an indicator of -1 makes the value NULL, and the
    // missing terminator no longer matters.
    EXPECT_EQ(run("insert into s values (?)", {var(CCHARTYPE, full, 4, &null_ind)}), 0)
        << sqlcode() << " " << errm();
    ASSERT_EQ(run("close database"), 0) << sqlcode() << " " << errm();
    EXPECT_EQ(c->warn2, 0) << "CLOSE DATABASE ends the ANSI mode";

    db_file db(db_path("e2e"));
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db.one("select x from f"), "2.5");
    // count(*) counts rows and count(c) only values that are not NULL, so "1:0" also shows that
    // the insert refused with -766 left no row.
    EXPECT_EQ(db.one("select count(*) || ':' || count(c) from s"), "1:0") << "one row, its value NULL";
}

// The rows a statement processed reach sqlerrd[2], and a syntax error and an unknown table
// reach the program with their numbers and message texts, at internal version 311 and at 0
// with the version text 7.31; the connection stays usable after each error.
TEST_F(StmtStandin, RowCountsAndErrorTextsAtBothVersions)
{
    // Each pass starts a server of its own, with the default version number or with number 0 and a
    // version text, and runs the same statements against both.
    for (bool zero : {false, true}) {
        SCOPED_TRACE(zero ? "N 0, 7.31" : "N 311");
        if (zero)
            start({}, {"--version-number", "0", "--version-text", "7.31"});
        else
            start();
        ASSERT_EQ(run("database e2e"), 0) << sqlcode() << " " << errm();
        ASSERT_EQ(run("create table t (a integer, b char(4))"), 0) << sqlcode() << " " << errm();
        for (int32_t a : {1, 2, 3}) {
            ASSERT_EQ(run("insert into t values (?, 'x')", {var(CINTTYPE, &a, 4)}), 0) << sqlcode();
            // The count belongs to the last statement and does not add up over the three inserts.
            EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
        }
        struct count_case {
            const char *text;
            int32_t rows;
        };
        // The order matters, as the cases share the rows 1, 2 and 3: a > 1 matches two, a > 5
        // matches none, and the delete removes all three. An update that matches nothing still
        // returns 0 and must set the count to 0 rather than keep the 2 before it.
        for (const count_case &c : {count_case{"update t set b = 'y' where a > 1", 2},
                                    count_case{"update t set b = 'z' where a > 5", 0},
                                    count_case{"delete from t", 3}}) {
            EXPECT_EQ(run(c.text), 0) << c.text << ": " << sqlcode() << " " << errm();
            EXPECT_EQ(fnsqlca()->sqlerrd[2], c.rows) << c.text;
        }
        struct error_case {
            const char *text;
            int32_t code;
            const char *in_message;
        };
        for (const error_case &e : {error_case{"selec a from t", -201, "syntax"},
                                    error_case{"insert into nosuch values (1)", -206, "nosuch"}}) {
            EXPECT_EQ(run(e.text), e.code) << e.text;
            // The whole message is read from the diagnostics, since sqlerrm carries only the
            // inserted part, such as the table name for -206.
            const std::string message = diag_name(SQLI_DIAG_MESSAGE_TEXT);
            EXPECT_NE(message.find(e.in_message), std::string::npos) << e.text << ": " << message;
            // A good statement after each error shows that the error reply was read to its end;
            // leftover bytes would be taken as the answer to this insert.
            EXPECT_EQ(run("insert into t values (9, 'w')"), 0) << "usable after " << e.text;
        }
        // Called by hand because the next pass needs a fresh server. Resetting pid and attached
        // afterwards puts the fixture back to its state before a start, so the framework's own
        // TearDown after the last pass does not close things a second time.
        TearDown();
        pid = -1;
        attached = false;
    }
}

TEST_F(StmtStandin, EveryBuiltInTypeInAndBackFromTheFile)
{
    start();
    ASSERT_EQ(run("database e2e"), 0) << sqlcode() << " " << errm();
    ASSERT_EQ(run("create table every_type (c_char char(10), c_fix char(8), c_str char(8), c_nchar nchar(6), "
                  "c_vc varchar(20), c_nvc nvarchar(20), c_small smallint, c_int integer, c_long integer, "
                  "c_serial serial, c_int8 int8, c_serial8 serial8, c_sf smallfloat, c_fl float, "
                  "c_dec decimal(10,2), c_money money(10,2), c_date date, c_dt datetime year_to_second, "
                  "c_iv interval day_to_second, c_bool boolean, c_lvc lvarchar)"),
              0) << sqlcode() << " " << errm();

    char c_char[11] = "abc";
    // A fixed character variable has no terminator; the rest of its eight bytes is blanks.
    char c_fix[8] = {'f', 'i', 'x', ' ', ' ', ' ', ' ', ' '};
    char c_str[9] = "str";
    char c_nchar[7] = "nch";
    char c_vc[21] = "vc text";
    char c_nvc[21] = "nvc";
    int16_t c_small = -7;
    int32_t c_int = 123456;
    long c_long = -5;
    int32_t c_serial = 5;
    vlm_int8_t c_int8{};
    // The text has 13 digits and is 2 to the power 40, too large for 32 bits, so losing the upper
    // half would show.
    ASSERT_EQ(vlm_int8cvasc("1099511627776", 13, &c_int8), 0);
    vlm_int8_t c_serial8{};
    ASSERT_EQ(vlm_int8cvlong(77, &c_serial8), 0);
    float c_sf = 1.5f;
    double c_fl = -2.25;
    dec_t c_dec{};
    ASSERT_EQ(deccvasc("123.45", 6, &c_dec), 0);
    dec_t c_money{};
    ASSERT_EQ(deccvasc("9.99", 4, &c_money), 0);
    int32_t c_date = 0;
    // The order is month, day, year.
    const int16_t mdy[3] = {1, 31, 2024};
    ASSERT_EQ(rmdyjul(mdy, &c_date), 0);
    dtime_t c_dt{};
    // The qualifier is set before the conversion, because it tells which fields the text holds;
    // the interval below needs the same.
    c_dt.dt_qual = TU_DTENCODE(TU_YEAR, TU_SECOND);
    ASSERT_EQ(dtcvasc("2024-01-31 12:34:56", &c_dt), 0);
    intrvl_t c_iv{};
    // The leading field gets three digits, which is why the day comes back as "  1" in the text
    // form further down.
    c_iv.in_qual = TU_IENCODE(3, TU_DAY, TU_SECOND);
    ASSERT_EQ(incvasc("1 02:03:04", &c_iv), 0);
    char c_bool = 1;
    char c_lvc[] = "a longer text";

    // The order follows the columns of the table, as the insert names none. Each length for a
    // terminated type includes the terminator, while the long varchar passes the bare length of
    // its text.
    const std::vector<sqlvar_struct> inputs = {
        var(CCHARTYPE, c_char, 11),     var(CFIXCHARTYPE, c_fix, 8),  var(CSTRINGTYPE, c_str, 9),
        var(CCHARTYPE, c_nchar, 7),     var(CVARCHARTYPE, c_vc, 21),  var(CVARCHARTYPE, c_nvc, 21),
        var(CSHORTTYPE, &c_small),      var(CINTTYPE, &c_int),        var(CLONGTYPE, &c_long),
        var(CINTTYPE, &c_serial),       var(CINT8TYPE, &c_int8),      var(CINT8TYPE, &c_serial8),
        var(CFLOATTYPE, &c_sf),         var(CDOUBLETYPE, &c_fl),      var(CDECIMALTYPE, &c_dec),
        var(CMONEYTYPE, &c_money),      var(CDATETYPE, &c_date),      var(CDATETIMETYPE, &c_dt),
        var(CINTERVALTYPE, &c_iv),      var(CBOOLEANTYPE, &c_bool, 1),
        var(CLVARCHARTYPE, c_lvc, static_cast<int32_t>(std::strlen(c_lvc))),
    };
    std::string text = "insert into every_type values (";
    // The placeholders are counted from the list itself, so adding an input cannot leave the text
    // and the variables out of step.
    for (size_t i = 0; i < inputs.size(); ++i)
        text += i == 0 ? "?" : ", ?";
    text += ")";
    _vlm_statement rec{0, 0};
    ASSERT_EQ(run(text, inputs, &rec), 0) << sqlcode() << " " << errm();
    EXPECT_EQ(rec.type, 6);
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 1) << "one row inserted";

    // A long beyond the 4 bytes of an INTEGER is refused before the statement runs.
    long too_big = 1L << 40;
    std::vector<sqlvar_struct> refused = inputs;
    // Index 8 is c_long, whose column is a four-byte INTEGER. The other inputs stay valid, so
    // -1215 can only come from this one.
    refused[8] = var(CLONGTYPE, &too_big);
    EXPECT_EQ(run(text, refused), -1215);
    // The connection goes on.
    EXPECT_EQ(run("update every_type set c_small = c_small"), 0) << sqlcode() << " " << errm();

    db_file db(db_path("e2e"));
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db.one("select count(*) from every_type"), "1") << "nothing added by the refused input";
    const std::vector<std::string> got = db.row(
        "select c_char, c_fix, c_str, c_nchar, c_vc, c_nvc, c_small, c_int, c_long, c_serial, c_int8, "
        "c_serial8, c_sf, c_fl, c_dec, c_money, c_date, c_dt, c_iv, c_bool, c_lvc from every_type");
    // Character values are stored without their trailing blanks: c_fix went out as "fix" and five
    // blanks and is found as "fix". The blanks seen in the fetch below are therefore put back on
    // the way to the host variable.
    const std::vector<std::string> expected = {
        "abc", "fix", "str", "nch", "vc text", "nvc", "-7", "123456", "-5", "5", "1099511627776", "77",
        "1.5", "-2.25", "123.45", "9.99", "2024-01-31", "2024-01-31 12:34:56", "1 02:03:04", "1",
        "a longer text"};
    EXPECT_EQ(got, expected);

    // The same values back through a singleton SELECT into host variables of their types.
    char o_char[11], o_fix[8], o_str[9], o_nchar[7], o_vc[21], o_nvc[21];
    int16_t o_small = 0, o_bool = 0;
    int32_t o_int = 0, o_serial = 0, o_date = 0;
    long o_long = 0;
    vlm_int8_t o_int8{}, o_serial8{};
    float o_sf = 0;
    double o_fl = 0;
    dec_t o_dec{}, o_money{};
    dtime_t o_dt{};
    // For output too the qualifier is the caller's to set: it names the fields that the variable
    // is to receive. The interval repeats the one used for the input so that both have the same
    // width.
    o_dt.dt_qual = TU_DTENCODE(TU_YEAR, TU_SECOND);
    intrvl_t o_iv{};
    o_iv.in_qual = TU_IENCODE(3, TU_DAY, TU_SECOND);
    // The nchar column goes into a string type this time, which drops trailing blanks, and the
    // boolean goes into a short to exercise a conversion. 0x0A02 holds precision 10 in the upper
    // byte and scale 2 in the lower. The long varchar is left out, so there are 20 variables for
    // 20 selected columns.
    std::vector<sqlvar_struct> outs = {
        var(CCHARTYPE, o_char, 11),  var(CFIXCHARTYPE, o_fix, 8), var(CSTRINGTYPE, o_str, 9),
        var(CSTRINGTYPE, o_nchar, 7), var(CVARCHARTYPE, o_vc, 21), var(CVARCHARTYPE, o_nvc, 21),
        var(CSHORTTYPE, &o_small),   var(CINTTYPE, &o_int),      var(CLONGTYPE, &o_long),
        var(CINTTYPE, &o_serial),    var(CINT8TYPE, &o_int8),    var(CINT8TYPE, &o_serial8),
        var(CFLOATTYPE, &o_sf),      var(CDOUBLETYPE, &o_fl),    var(CDECIMALTYPE, &o_dec, 0x0A02),
        var(CMONEYTYPE, &o_money, 0x0A02), var(CDATETYPE, &o_date), var(CDATETIMETYPE, &o_dt),
        var(CINTERVALTYPE, &o_iv),   var(CSHORTTYPE, &o_bool),
    };
    // The statement text is a list of pieces ended by a null pointer; the compiler joins the two
    // literals here into a single piece.
    const char *const select_back[] = {
        "select c_char, c_fix, c_str, c_nchar, c_vc, c_nvc, c_small, c_int, c_long, c_serial, c_int8, "
        "c_serial8, c_sf, c_fl, c_dec, c_money, c_date, c_dt, c_iv, c_bool from every_type",
        nullptr};
    _vlm_cursor block{};
    ASSERT_EQ(sqli_slct(1, &block, select_back, 0, nullptr, static_cast<int32_t>(outs.size()), outs.data(), 0, 0,
                        nullptr, 0),
              0) << sqlcode() << " " << errm();
    // The three character types differ: this one is filled with blanks to ten characters and
    // terminated, the fixed one is filled to eight without a terminator and so needs an explicit
    // length, and the string type ends after the last character that is not blank.
    EXPECT_EQ(std::string(o_char), "abc       ");
    EXPECT_EQ(std::string(o_fix, 8), "fix     ");
    EXPECT_STREQ(o_str, "str");
    EXPECT_STREQ(o_nchar, "nch");
    EXPECT_STREQ(o_vc, "vc text");
    EXPECT_STREQ(o_nvc, "nvc");
    EXPECT_EQ(o_small, c_small);
    EXPECT_EQ(o_int, c_int);
    EXPECT_EQ(o_long, c_long);
    EXPECT_EQ(o_serial, c_serial);
    EXPECT_EQ(vlm_int8cmp(&o_int8, &c_int8), 0);
    EXPECT_EQ(vlm_int8cmp(&o_serial8, &c_serial8), 0);
    // Comparing for equality is exact here, because 1.5 and -2.25 have finite binary forms and
    // pass through single and double precision unchanged.
    EXPECT_EQ(o_sf, c_sf);
    EXPECT_EQ(o_fl, c_fl);
    EXPECT_EQ(deccmp(&o_dec, &c_dec), 0);
    EXPECT_EQ(deccmp(&o_money, &c_money), 0);
    EXPECT_EQ(o_date, c_date);
    char text_dt[32] = {}, text_iv[32] = {};
    ASSERT_EQ(dttoasc(&o_dt, text_dt), 0);
    ASSERT_EQ(intoasc(&o_iv, text_iv), 0);
    EXPECT_STREQ(text_dt, "2024-01-31 12:34:56");
    EXPECT_STREQ(text_iv, "  1 02:03:04");
    EXPECT_EQ(o_bool, 1);
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 1) << "one row";
}

TEST_F(StmtStandin, BlockSetUpTwiceRunsAgainByItsId)
{
    start();
    ASSERT_EQ(run("database e2e"), 0) << sqlcode() << " " << errm();
    ASSERT_EQ(run("create table t (a integer)"), 0) << sqlcode() << " " << errm();
    sqlitcb *s = rt_check_sqli();
    current()->release_mode = 0;   // the statement stays prepared at the server
    char name[] = "ins";
    _vlm_cursor c{};
    c._SQCname = name;
    _sqsetup(&c);
    // The second call on a block already set up must change nothing: the type stays -1 until a
    // statement has been prepared, and the name pointer is kept.
    _sqsetup(&c);
    EXPECT_EQ(c._SQCstmttype, -1);
    EXPECT_EQ(c._SQCname, name);
    int32_t a = 1;
    sqlvar_struct in = var(CINTTYPE, &a);
    const char *const text[] = {"insert into t values (?)", nullptr};
    // A run takes three steps in this order: the text and inputs are begun, the execute is added,
    // and the round trip exchanges the messages with the server. The server's errors are known
    // only after the last step, so sqlcode is checked again there.
    ASSERT_EQ(sqli_exec_begin(&c, text, 1, &in, nullptr, 1, s), 0) << sqlcode();
    _sqs_execute(s);
    sqli_roundtrip(&c, 0, s);
    ASSERT_EQ(sqlcode(), 0) << errm();
    // The id is kept to compare after the next setup: a changed one would mean that the statement
    // had been prepared anew or lost.
    const int16_t id = c._SQCsqlid;
    EXPECT_GT(id, 0);
    EXPECT_EQ(c._SQCstmttype, 6);

    // Set up again: nothing changes, and the statement runs by its id.
    _sqsetup(&c);
    EXPECT_EQ(c._SQCsqlid, id);
    EXPECT_EQ(c._SQCstmttype, 6);
    // The descriptor still points at a, so the new value goes out without building another one.
    a = 2;
    // The text is null, so the id kept in the block is the only thing that names the statement;
    // this run would fail if the setup had reset it.
    ASSERT_EQ(sqli_exec_begin(&c, nullptr, 1, &in, nullptr, 1, s), 0) << sqlcode();
    _sqs_execute(s);
    sqli_roundtrip(&c, 0, s);
    ASSERT_EQ(sqlcode(), 0) << errm();
    sqli_desc_block_free(&c);

    db_file db(db_path("e2e"));
    // The inner select fixes the order before the values are joined. "1,2" shows one row from the
    // run by text and one from the run by id.
    EXPECT_EQ(db.one("select group_concat(a) from (select a from t order by a)"), "1,2");
}

TEST_F(StmtStandin, CreateProcedureFromAFileAndTheStopReport)
{
    start();
    ASSERT_EQ(run("database e2e"), 0) << sqlcode() << " " << errm();
    ASSERT_EQ(run("create table t (a integer)"), 0) << sqlcode() << " " << errm();
    // The server has no routines of its own: the file's statement is a view.
    const std::string file = (dir / "proc.sql").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(file) << "create view v as select a from t";
    EXPECT_EQ(sqli_proc_create(file.c_str()), 0) << sqlcode() << " " << errm();
    EXPECT_EQ(sqli_proc_create((dir / "missing.sql").c_str()), -461);
    EXPECT_EQ(run("insert into t values (3)"), 0) << "in step after the refused file: " << sqlcode();
    db_file db(db_path("e2e"));
    EXPECT_EQ(db.one("select count(*) from sqlite_master where type = 'view' and name = 'v'"), "1");

    // A server error, reported by WHENEVER STOP.
    EXPECT_EQ(run("insert into nosuch values (1)"), -206);
    testing::internal::CaptureStderr();
    // The call must return rather than end the program here, as the captured text is read after
    // it.
    sqli_stop_whenever();
    const std::string report = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the report begins with these lines and nothing comes before them.
    EXPECT_EQ(report.rfind("\nProgram stopped by WHENEVER STOP\nsqlca:\n sqlcode:-206\n", 0), 0u) << report;
    EXPECT_NE(report.find(" sqlerrm: 'nosuch'\n"), std::string::npos) << report;
    EXPECT_NE(report.find(" sqlerrd:\n sqlerrd(1)="), std::string::npos) << report;
    EXPECT_NE(report.find("        .sqlwarn7:"), std::string::npos) << report;
}

TEST_F(StmtStandin, DisturbedDescriptionsLeaveAUsableLibrary)
{
    struct row {
        const char *what;
        std::string faults;
    };
    // Both rules name the database bad, so the later connection to good runs undisturbed on the
    // same server.
    const row rows[] = {
        {"a description cut in the middle of a column", "on bad close at 30\n"},
        {"a name table announced longer than sent", "on bad badlen\n"},
    };
    for (const row &r : rows) {
        start(r.faults);
        {
            // A table with columns for the INSERT to describe, made before the server opens it.
            fs::create_directories(dir / "data");
            // The inner block ends the life of this handle before the CONNECT below, so the test
            // does not hold the file open while the server uses it.
            db_file made(db_path("bad"), true);
            ASSERT_TRUE(made.exec("create table t (first_column integer, second_column char(20))")) << r.what;
        }
        fs::permissions(db_path("bad"), fs::perms::owner_read | fs::perms::owner_write);
        // One login object serves both connections, so it is released only after the second one
        // has been opened.
        void *u = vlm_alloc_conn_user(user, password);
        ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "bad@velmsrv", "c1", u, 0), 0)
            << r.what << ": " << sqlcode() << " " << errm();
        int32_t a = 1;
        char b[] = "x";
        // The parameters make the library ask for a description of the columns, which is where the
        // faults strike. The two faults may fail with different numbers, so only a negative result
        // that matches sqlcode is required.
        const int32_t rc = run("insert into t values (?, ?)", {var(CINTTYPE, &a), var(CCHARTYPE, b, 2)});
        EXPECT_LT(rc, 0) << r.what;
        EXPECT_EQ(sqlcode(), rc) << r.what;

        // The library goes on: another CONNECT, and statements on it.
        ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "good@velmsrv", "c2", u, 0), 0)
            << r.what << ": " << sqlcode() << " " << errm();
        EXPECT_EQ(run("create table t (a integer)"), 0) << r.what << ": " << sqlcode() << " " << errm();
        EXPECT_EQ(run("insert into t values (?)", {var(CINTTYPE, &a)}), 0) << r.what << ": " << sqlcode();
        vlm_free_conn_user(&u);
        // As in the version test, each row needs a server with its own fault rule, so the fixture
        // is torn down and reset by hand.
        TearDown();
        attached = false;
        pid = -1;
    }
}

} // namespace
