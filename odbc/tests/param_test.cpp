// Parameter values: the numeric send conversions (one table of C type, value, server type and
// ODBC version to the SQ_BIND item or the error, the unsent message dropped with it) over a
// scripted connection; and against the stand-in, values read back after INSERTs with
// parameters, data at execution (SQLParamData, SQLPutData, their states and SQLCancel),
// parameter arrays with a failing row, and insert cursors.
#include "connect_fixture.h"
#include "proto_fixture.h"

#include "conv/conv.h"
#include "conv/values.h"
#include "params.h"
#include "stmt.h"
#include "types/sqltype.h"
#include "vlmodbc.h"

#include "genlib/int8_service.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace conn_test;
using proto_test::bound_param;
using proto_test::bytes;
using proto_test::null_item;
using proto_test::raw_of;
using proto_test::scripted_conn;
using proto_test::wide_of;
using proto_test::wire;

namespace {

// ---- the send conversions over a scripted connection ---------------------------------------

bytes enc_double(double v)
{
    bytes b(8);
    sqli_enc_double(v, 0, b.data());
    return b;
}

bytes enc_float(float v)
{
    bytes b(4);
    sqli_enc_float(v, 0, b.data());
    return b;
}

// The item a DECIMAL parameter is expected to send: server type 5, a zero word, the precision word
// that cli_decimal_prec works out from the value, then the encoded value. The buffer starts at the
// longest field the codec can write and is cut to the count it returns.
bytes dec_item(const dec_t &d)
{
    bytes b(SQLI_DECIMAL_MAX_FIELD);
    b.resize(sqli_enc_decimal(&d, b.data(), b.size()));
    return wire().s16(5).s16(0).s16(cli_decimal_prec(&d)).raw(b).b;
}

// The result of deccvasc is not looked at, so text must be a well-formed decimal number. The item
// depends on the value alone, whatever C type the row binds.
bytes dec_text(const char *text)
{
    dec_t d{};
    deccvasc(text, static_cast<int32_t>(std::strlen(text)), &d);
    return dec_item(d);
}

bytes int8_item(int64_t v)
{
    vlm_int8_t x{};
    vlm_int8cvint64(v, &x);
    bytes b(SQLI_INT8_SIZE);
    sqli_enc_int8(&x, b.data());
    return wire().s16(17).s16(0).s16(0x1300).raw(b).b;
}

bytes int_item(int32_t v) { return wire().s16(2).s16(0).s16(0x0A00).s32(v).b; }
bytes small_item(int16_t v) { return wire().s16(1).s16(0).s16(0x0500).s16(v).b; }
// One conversion. ctype, value and length are what the application binds; server_type and odbc2
// choose the conversion and its rules. An empty item means the call must fail with native as its
// error; otherwise native is the warning's number, and 0 demands that there be none.
struct conv_case {
    const char *why;
    int16_t ctype;
    std::string value;          // the application's bytes
    SQLLEN length;              // the octet length (SQL_NULL_DATA: the indicator says NULL)
    int16_t server_type;
    bool odbc2;
    bytes item;                 // empty: the conversion fails
    int32_t native;             // the error, or the warning that goes with the item
};

TEST(ParamConversions, EdgeCases)
{
    const std::string fifty(50, '1');
    // 123.45 as a numeric structure: the integer 12345 with scale 2. val holds it low byte first,
    // 12345 being 0x3039, so val[0] is 0x39 and val[1] is 0x30; sign 1 means positive. The INTEGER
    // row refuses it for its fraction, the DECIMAL row sends it.
    SQL_NUMERIC_STRUCT num{};
    num.precision = 5;
    num.scale = 2;
    num.sign = 1;
    num.val[0] = 12345 & 0xFF;
    num.val[1] = 12345 >> 8;
    dec_t thousand{};
    deccvdbl(1000.0, &thousand);
    // Server types are given by number: 1 SMALLINT, 2 INTEGER, 3 FLOAT, 4 SMALLFLOAT, 5 DECIMAL,
    // 17 INT8, 45 BOOLEAN. The lowest INTEGER is the server's NULL, so -2147483648 is refused with
    // -11026, while 2147483648, one past the top, gets -11025. The octet length (1 << 32) + 2 has
    // 2 as its low word; cut to 32 bits it would pass "12" as a good value. The BOOLEAN bytes are
    // built with an explicit count, as the literal would otherwise end at its zero byte.
    const std::vector<conv_case> rows = {
        {"a NULL indicator sends NULL whatever the data pointer holds", SQL_C_SLONG, "", SQL_NULL_DATA, 2, false,
         null_item(2), 0},
        {"INTEGER: two digits between blanks", SQL_C_CHAR, " 12 ", 4, 2, false, int_item(12), 0},
        {"INTEGER: a digit and a letter", SQL_C_CHAR, "1a", 2, 2, false, {}, -11106},
        {"INTEGER: a lone point", SQL_C_CHAR, ".", 1, 2, false, {}, -11106},
        {"INTEGER: empty text", SQL_C_CHAR, "", 0, 2, false, {}, -11026},
        {"INTEGER: blanks only", SQL_C_CHAR, "   ", 3, 2, false, {}, -11026},
        {"INTEGER: 50 bytes of digits", SQL_C_CHAR, fifty, 50, 2, false, {}, -11066},
        {"INTEGER: an octet length past 32 bits is not read as its low word", SQL_C_CHAR, "12",
         (SQLLEN{1} << 32) + 2, 2, false, {}, -11066},
        {"INTEGER: 1.5 under ODBC 2 sends 1 with a warning", SQL_C_CHAR, "1.5", 3, 2, true, int_item(1), -11278},
        {"INTEGER: 1.5 under ODBC 3 fails", SQL_C_CHAR, "1.5", 3, 2, false, {}, -11023},
        {"INTEGER: wide text", SQL_C_WCHAR, wide_of("42"), 4, 2, false, int_item(42), 0},
        {"INTEGER: double 2147483647.0", SQL_C_DOUBLE, raw_of(2147483647.0), 8, 2, false, int_item(2147483647), 0},
        {"INTEGER: double 2147483648.0", SQL_C_DOUBLE, raw_of(2147483648.0), 8, 2, false, {}, -11025},
        {"INTEGER: double -2147483648.0 is the server's NULL", SQL_C_DOUBLE, raw_of(-2147483648.0), 8, 2, false, {},
         -11026},
        {"INTEGER: double 3.7 sends 3 with a warning", SQL_C_DOUBLE, raw_of(3.7), 8, 2, false, int_item(3), -11003},
        {"INTEGER: float 3.7 sends 3 with a warning", SQL_C_FLOAT, raw_of(3.7f), 4, 2, false, int_item(3), -11003},
        {"INTEGER: float 2147483648.0", SQL_C_FLOAT, raw_of(2147483648.0f), 4, 2, false, {}, -11025},
        {"INTEGER: unsigned 4294967295", SQL_C_ULONG, raw_of(4294967295u), 4, 2, false, {}, -11025},
        {"INTEGER: signed -2147483648", SQL_C_SLONG, raw_of(INT32_MIN), 4, 2, false, {}, -11026},
        {"INTEGER: three bytes of binary", SQL_C_BINARY, "abc", 3, 2, false, {}, -11025},
        {"INTEGER: a numeric structure with a fraction", SQL_C_NUMERIC, raw_of(num), 0, 2, false, {}, -11023},
        {"SMALLINT: signed 40000", SQL_C_SLONG, raw_of(int32_t{40000}), 4, 1, false, {}, -11025},
        {"SMALLINT: -32768 is the server's NULL", SQL_C_SSHORT, raw_of(int16_t{-32768}), 2, 1, false, {}, -11026},
        {"SMALLINT: unsigned short 40000", SQL_C_USHORT, raw_of(uint16_t{40000}), 2, 1, false, {}, -11025},
        {"SMALLINT: BIT 2", SQL_C_BIT, raw_of(uint8_t{2}), 1, 1, false, {}, -11106},
        {"SMALLINT: BIT 1", SQL_C_BIT, raw_of(uint8_t{1}), 1, 1, false, small_item(1), 0},
        {"SMALLINT: tinyint -5", SQL_C_STINYINT, raw_of(int8_t{-5}), 1, 1, false, small_item(-5), 0},
        {"INT8: signed -2147483648 would read as NULL", SQL_C_SLONG, raw_of(INT32_MIN), 4, 17, false, {}, -11026},
        {"INT8: a big integer", SQL_C_SBIGINT, raw_of(int64_t{-5000000000}), 8, 17, false, int8_item(-5000000000), 0},
        {"INT8: text beyond 32 bits", SQL_C_CHAR, "9000000000", 10, 17, false, int8_item(9000000000), 0},
        {"INT8: a double with a fraction, no warning", SQL_C_DOUBLE, raw_of(7.9), 8, 17, false, int8_item(7), 0},
        {"SMALLFLOAT: double 1e-40", SQL_C_DOUBLE, raw_of(1e-40), 8, 4, false, {}, -11025},
        {"SMALLFLOAT: double 0.0", SQL_C_DOUBLE, raw_of(0.0), 8, 4, false,
         wire().s16(4).s16(0).s16(0).raw(enc_float(0.0f)).b, 0},
        {"FLOAT: BIT 2", SQL_C_BIT, raw_of(uint8_t{2}), 1, 3, false, {}, -11026},
        {"FLOAT: text 2.5", SQL_C_CHAR, "2.5", 3, 3, false, wire().s16(3).s16(0).s16(0).raw(enc_double(2.5)).b, 0},
        {"FLOAT: a 7-byte binary", SQL_C_BINARY, "1234567", 7, 3, false, {}, -11025},
        {"DECIMAL: unsigned 4294967295 is sent", SQL_C_ULONG, raw_of(4294967295u), 4, 5, false, dec_text("4294967295"),
         0},
        {"DECIMAL: signed -2147483648 is sent", SQL_C_SLONG, raw_of(INT32_MIN), 4, 5, false, dec_text("-2147483648"),
         0},
        {"DECIMAL: text 12.34", SQL_C_CHAR, "12.34", 5, 5, false, dec_text("12.34"), 0},
        {"DECIMAL: text in exponent form goes through a double", SQL_C_CHAR, "1e3", 3, 5, false, dec_item(thousand), 0},
        {"DECIMAL: a word", SQL_C_CHAR, "abc", 3, 5, false, {}, -11026},
        {"DECIMAL: a numeric structure 123.45", SQL_C_NUMERIC, raw_of(num), 0, 5, false, dec_text("123.45"), 0},
        {"BOOLEAN: text beginning with t", SQL_C_CHAR, "true", 4, 45, false,
         wire().s16(45).text("").text("boolean").s16(0).s16(0).s32(1).raw(std::string("\1\0", 2)).b, 0},
        {"BOOLEAN: text beginning with y", SQL_C_CHAR, "yes", 3, 45, false, {}, -11026},
        {"BOOLEAN: BIT 2", SQL_C_BIT, raw_of(uint8_t{2}), 1, 45, false, {}, -11026},
    };
    for (const conv_case &r : rows) {
        SCOPED_TRACE(r.why);
        scripted_conn c;
        cli_stmt &s = c.stmt();
        s.wide_call = 1;
        c.dbc()->text_marker = 2;
        // A server with extended descriptions: BOOLEAN items carry their type names.
        c.dbc()->conninfo->capabilities |= 0x4;
        // The version is set before the conversion runs, as it decides what "1.5" into an INTEGER
        // does: under ODBC 2 it sends 1 with warning -11278, under ODBC 3 it fails with -11023.
        cli_env_of(&s.h)->odbc_version = r.odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
        // Record 1 is the first parameter, ODBC descriptors keeping record 0 for bookmarks. The
        // ipd record describes the parameter as the server takes it, the apd record the
        // application's buffer.
        cli_descrec *ipd = &s.ipd.recs[1];
        cli_descrec *apd = &s.apd.recs[1];
        int32_t warn = 0;
        // The order matters: the ipd record gets its type first, the conversion is then selected
        // against that record, and conv is called from it further down. ASSERT stops the test
        // here, since running a conversion that was not selected would tell nothing.
        ASSERT_EQ(cli_sqltype_by_server(&s, r.server_type, ipd, &warn), SQL_SUCCESS);
        ASSERT_EQ(cli_select_conv(&s, r.ctype, r.server_type, ipd, CLI_CONV_PARAM, &warn), SQL_SUCCESS)
            << c.native();
        const bound_param bound(c, apd, r.ctype, r.value, r.length);
        const bytes &head = bound.head;
        const SQLRETURN rc = ipd->conv(&s, ipd, apd, &warn);
        if (r.item.empty()) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(c.native(), r.native);
            EXPECT_TRUE(c.pending().empty()) << "the unsent SQ_BIND is dropped";
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS);
            bytes want = head;
            want.insert(want.end(), r.item.begin(), r.item.end());
            EXPECT_EQ(c.pending(), want);
            // The number is read only when warn was set. A row with native 0 thus fails on any
            // warning, and a row such as 3.7 sent as 3 fails if -11003 is not raised.
            EXPECT_EQ(warn != 0 ? c.native() : 0, r.native);
        }
    }
}

// An insert-cursor row whose size differs from the first row's is refused and not kept.
TEST(InsertCursorRows, OfAnotherSizeAreRefused)
{
    // Puts a statement in the middle of an insert cursor by setting its fields directly: a 64-byte
    // buffer that counts one row of 6 bytes as already held, and one marker to convert for the
    // next row.
    scripted_conn c;
    cli_stmt &s = c.stmt();
    s.wide_call = 1;
    s.markers = 1;
    s.ipd.count = 1;
    s.insert_cursor_open = 1;
    s.insert_cap = 64;
    s.insert_buf = static_cast<unsigned char *>(std::malloc(64));
    s.put_row_size = 6;
    s.put_bytes_used = 6;
    s.insert_rows = 1;
    // The insert's described column: an INTEGER.
    s.ird.recs[1].described = 1;
    // An INTEGER column makes a row of 4 bytes, against the 6 of the row already counted, so the
    // next row cannot match.
    s.ird.recs[1].server_type_word = 2;
    s.ird.recs[1].length_word = 4;
    static int32_t v = 5;
    SQLLEN len = 4;
    s.apd.recs[1].concise_type = SQL_C_SLONG;
    s.apd.recs[1].data_ptr = &v;
    s.apd.recs[1].octet_length_ptr = &len;
    int32_t warn = 0;
    // The refused row leaves the bookkeeping as it was: 6 bytes used, one row, and the position at
    // the end of the first row, where the next one would start.
    EXPECT_EQ(cli_insert_put_row(&s, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -597);
    EXPECT_EQ(s.put_bytes_used, 6);
    EXPECT_EQ(s.insert_rows, 1);
    EXPECT_EQ(s.insert_pos, 6);
    // A row of the first row's size is kept.
    s.put_row_size = 4;
    // The same state again with a first row of 4 bytes. The row holding 5 now matches: the used
    // bytes go from 4 to 8 and the rows from 1 to 2. The test never fills bytes 0 to 3, so only
    // bytes 4 to 7 are compared.
    s.put_bytes_used = 4;
    s.insert_pos = 4;
    warn = 0;
    EXPECT_EQ(cli_insert_put_row(&s, &warn), SQL_SUCCESS) << c.native();
    EXPECT_EQ(s.put_bytes_used, 8);
    EXPECT_EQ(s.insert_rows, 2);
    EXPECT_EQ(bytes(s.insert_buf + 4, s.insert_buf + 8), wire().s32(5).b);
}

// ---- against the stand-in -------------------------------------------------------------------

struct session : stmt_session {
    explicit session(const std::string &more = "") : stmt_session("logged", "OPTIMIZEAUTOCOMMIT=1;" + more) {}
    // The rows of a query as text, "|" between values, "" for NULL, one line a row.
    std::string rows(const std::string &query)
    {
        // Runs on a statement of its own, so the prepared text and bindings on the session's
        // statement are left alone; InsertCursorOfAThousandRows executes its INSERT again after
        // several calls of this.
        SQLHANDLE q = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, c.handle, &q);
        std::string out;
        if (SQL_SUCCEEDED(SQLExecDirect(q, sql(query), SQL_NTS))) {
            SQLSMALLINT cols = 0;
            SQLNumResultCols(q, &cols);
            while (SQLFetch(q) == SQL_SUCCESS) {
                for (SQLSMALLINT i = 1; i <= cols; ++i) {
                    char buf[64] = {};
                    SQLLEN ind = 0;
                    SQLGetData(q, static_cast<SQLUSMALLINT>(i), SQL_C_CHAR, buf, sizeof buf, &ind);
                    // The separator goes before every value but the first, so a row of 2 followed
                    // by five NULLs reads "2|||||". An empty string and a NULL look the same in
                    // this form.
                    out += (i > 1 ? "|" : "") + std::string(ind == SQL_NULL_DATA ? "" : buf);
                }
                out += "\n";
            }
        } else {
            out = "query failed";
        }
        SQLFreeHandle(SQL_HANDLE_STMT, q);
        return out;
    }
};

class Params : public Connect {};

// INSERTs with parameters of several C types, NULLs among them, read back.
TEST_F(Params, ValuesReadBack)
{
    // The markers are bound once and the INSERT is executed three times; ODBC reads the bound
    // variables at each SQLExecute, so the loop only has to change them in place.
    session t;
    const std::string table = new_table("pv");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table +
                                       " (i INTEGER, s SMALLINT, b INT8, f FLOAT, r SMALLFLOAT, d DECIMAL(12,2))")));
    ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    int32_t i = 0;
    char s_text[8] = {};
    int64_t b = 0;
    double f = 0;
    float r = 0;
    char d_text[16] = {};
    // For the fixed-size C types the length value matters only as a NULL indicator, so 0 will do;
    // the two character values use SQL_NTS and end at their terminator.
    SQLLEN li = 0, ls = SQL_NTS, lb = 0, lf = 0, lr = 0, ld = SQL_NTS;
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, &li);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_SMALLINT, 0, 0, s_text, sizeof s_text, &ls);
    SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b, 0, &lb);
    SQLBindParameter(t.stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &f, 0, &lf);
    SQLBindParameter(t.stmt, 5, SQL_PARAM_INPUT, SQL_C_FLOAT, SQL_REAL, 0, 0, &r, 0, &lr);
    SQLBindParameter(t.stmt, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 2, d_text, sizeof d_text, &ld);
    struct row {
        int32_t i;
        const char *s;
        int64_t b;
        double f;
        float r;
        const char *d;
        bool nulls;
    } const values[] = {
        {1, "-2", 9000000000LL, 2.5, 0.25f, "12345.67", false},
        {2, "", 0, 0, 0, "", true},
        {3, "32767", -5, -1e100, 3.0f, "-0.05", false},
    };
    for (const row &v : values) {
        // li is left at 0 even for the row of NULLs, so that i keeps its value there and ORDER BY
        // i puts the row second.
        i = v.i;
        std::strcpy(s_text, v.s);
        b = v.b;
        f = v.f;
        r = v.r;
        std::strcpy(d_text, v.d);
        const SQLLEN n = v.nulls ? SQL_NULL_DATA : 0;
        ls = v.nulls ? SQL_NULL_DATA : SQL_NTS;
        lb = lf = lr = n;
        ld = v.nulls ? SQL_NULL_DATA : SQL_NTS;
        EXPECT_EQ(SQLExecute(t.stmt), SQL_SUCCESS) << t.native();
    }
    EXPECT_EQ(t.rows("SELECT * FROM " + table + " ORDER BY i"),
              "1|-2|9000000000|2.5|0.25|12345.67\n2|||||\n3|32767|-5|-1E+100|3|-0.05\n");
    // UPDATE with parameters: its row count.
    SQLFreeStmt(t.stmt, SQL_RESET_PARAMS);
    // i >= 2 takes in rows 2 and 3, hence the count of 2; the f of row 2 was NULL until now.
    int32_t low = 2;
    double nf = 7.5;
    ASSERT_EQ(SQLPrepare(t.stmt, sql("UPDATE " + table + " SET f = ? WHERE i >= ?"), SQL_NTS), SQL_SUCCESS);
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &nf, 0, nullptr);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &low, 0, nullptr);
    EXPECT_EQ(SQLExecute(t.stmt), SQL_SUCCESS) << t.native();
    SQLLEN count = 0;
    EXPECT_EQ(SQLRowCount(t.stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    // A conversion that fails sends nothing; the statement runs again afterwards.
    nf = 1.0;
    low = 0;
    // Marker 2 now reads nf too, as a double going to an INTEGER, while marker 1 reads it as the
    // new f. 1e20 suits the FLOAT but is out of range for the INTEGER, so the call fails with
    // -11025. With 3.0 the statement amounts to SET f = 3 WHERE i >= 3 and changes row 3 alone.
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_INTEGER, 0, 0, &nf, 0, nullptr);
    nf = 1e20;
    EXPECT_EQ(SQLExecute(t.stmt), SQL_ERROR);
    EXPECT_EQ(t.native(), -11025);
    nf = 3.0;
    EXPECT_EQ(SQLExecute(t.stmt), SQL_SUCCESS) << t.native();
    EXPECT_EQ(t.rows("SELECT f FROM " + table + " WHERE i = 3"), "3\n");
}

// One step of a data-at-execution sequence and what it must give.
struct step {
    // Each kind but processed makes one ODBC call. processed makes none: it compares the count of
    // parameter rows, which the driver keeps through SQL_ATTR_PARAMS_PROCESSED_PTR, with length.
    enum kind { exec, param_data, put, put_null, cancel, processed } what;
    std::string data;                // SQLPutData's bytes; for param_data the token's name
    SQLLEN length = 0;               // SQLPutData's StrLen_or_Ind (0: the bytes' count)
    SQLRETURN rc = SQL_SUCCESS;
    int32_t native = 0;              // the newest record's number, when one is expected
};

// A table and an INSERT with one marker per entry of params, then the steps in order on one
// statement. stored is the table's text as session::rows gives it, so "" demands an empty table
// and nullptr would skip the comparison.
struct dae_case {
    const char *why;
    const char *columns;             // of the table
    int32_t array_size;
    std::vector<std::pair<int16_t, int16_t>> params;    // C type and SQL type of each marker
    SQLLEN declared;                 // the length value of the markers
    std::vector<step> steps;
    const char *stored;              // the table afterwards, or none
};

TEST_F(Params, DataAtExecution)
{
    const SQLLEN dae = SQL_DATA_AT_EXEC;
    const std::string i7 = raw_of(int32_t{7}), i8 = raw_of(int32_t{8}), i9 = raw_of(int32_t{9});
    using s = step;
    // In each sequence SQLExecute asks for data, SQLParamData names the next marker, and the
    // SQLParamData after the last value executes the row. With an array that same call also moves
    // on: once 7 has been put, it executes row 1, raises the processed count from 1 to 2 and names
    // p1 again for row 2. SQL_LEN_DATA_AT_EXEC(1000) is the number -1100, and the pieces of 1000
    // and 100 bytes make up the 1100 that its row accepts.
    const std::vector<dae_case> rows = {
        {"two parameters: each named by its bound pointer, the row executed after the last", "a INTEGER, b INTEGER", 1,
         {{SQL_C_SLONG, SQL_INTEGER}, {SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::put, i7},
          {s::param_data, "p2", 0, SQL_NEED_DATA}, {s::put, i9}, {s::param_data, "", 0, SQL_SUCCESS}},
         "7|9\n"},
        {"a short value in two pieces keeps the first", "a INTEGER", 1, {{SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::put, i7}, {s::put, i8},
          {s::param_data, "", 0, SQL_SUCCESS}},
         "7\n"},
        {"100 bytes of a short character value: 64 kept, with a warning", "a INTEGER", 1, {{SQL_C_CHAR, SQL_INTEGER}},
         dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA},
          {s::put, std::string(100, '1'), 0, SQL_SUCCESS_WITH_INFO, -11003}, {s::cancel, "", 0, SQL_SUCCESS_WITH_INFO}},
         ""},
        {"a long value declared as 1000 bytes takes 1100 and refuses the 1101st", "a INTEGER", 1,
         {{SQL_C_CHAR, SQL_LONGVARCHAR}}, SQL_LEN_DATA_AT_EXEC(1000),
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::put, std::string(1000, 'x')},
          {s::put, std::string(100, 'y')}, {s::put, "z", 0, SQL_ERROR, -11023},
          {s::cancel, "", 0, SQL_SUCCESS_WITH_INFO, -11010}},
         ""},
        {"an array of three rows: each row asked for, executed, then the next", "a INTEGER", 3,
         {{SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::processed, "", 1}, {s::param_data, "p1", 0, SQL_NEED_DATA},
          {s::put, i7}, {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::processed, "", 2}, {s::put, i8},
          {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::processed, "", 3}, {s::put, i9},
          {s::param_data, "", 0, SQL_SUCCESS}, {s::processed, "", 3}},
         "7\n8\n9\n"},
        {"SQLCancel after SQLParamData named a parameter ends the sequence", "a INTEGER", 1,
         {{SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA},
          {s::cancel, "", 0, SQL_SUCCESS_WITH_INFO, -11010}, {s::param_data, "", 0, SQL_ERROR, -11067}},
         ""},
        {"SQLCancel after a piece ends the sequence; the statement runs again", "a INTEGER", 1,
         {{SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::put, i7},
          {s::cancel, "", 0, SQL_SUCCESS_WITH_INFO, -11010}, {s::exec, "", 0, SQL_NEED_DATA},
          {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::put, i8}, {s::param_data, "", 0, SQL_SUCCESS}},
         "8\n"},
        {"out of sequence: a piece before SQLParamData", "a INTEGER", 1, {{SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::put, i7, 0, SQL_ERROR, -11067},
          {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::put, i7}, {s::param_data, "", 0, SQL_SUCCESS},
          {s::param_data, "", 0, SQL_ERROR, -11067}},
         "7\n"},
        {"SQL_NTS with an integer C type", "a INTEGER", 1, {{SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA},
          {s::put, i7, SQL_NTS, SQL_ERROR, -11071}, {s::put, i7}, {s::param_data, "", 0, SQL_SUCCESS}},
         "7\n"},
        {"a NULL piece makes the value NULL; a piece after it changes nothing", "a INTEGER, b INTEGER", 1,
         {{SQL_C_SLONG, SQL_INTEGER}, {SQL_C_SLONG, SQL_INTEGER}}, dae,
         {{s::exec, "", 0, SQL_NEED_DATA}, {s::param_data, "p1", 0, SQL_NEED_DATA}, {s::put_null, ""},
          {s::put, i7, 0, SQL_NEED_DATA}, {s::param_data, "p2", 0, SQL_NEED_DATA}, {s::put, i9},
          {s::param_data, "", 0, SQL_SUCCESS}},
         "|9\n"},
    };
    for (const dae_case &r : rows) {
        SCOPED_TRACE(r.why);
        // A session and a table for each row, as some sequences end in an error or a cancel whose
        // state must not reach the next.
        session t;
        const std::string table = new_table("dae");
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (" + r.columns + ")")));
        SQLFreeStmt(t.stmt, SQL_CLOSE);
        std::string marks;
        for (size_t k = 0; k < r.params.size(); ++k)
            marks += k == 0 ? "?" : ", ?";
        ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (" + marks + ")"), SQL_NTS), SQL_SUCCESS);
        // The bound pointers are tokens naming the parameters: p1, p2.
        char tokens[2][4] = {"p1", "p2"};
        // Indexed by marker, then by row of the parameter array, with the same data-at-execution
        // value in each place. The sizes, like those of tokens, cover two markers and three rows,
        // the most the table above uses; a larger case needs them widened.
        SQLLEN lengths[2][3] = {{r.declared, r.declared, r.declared}, {r.declared, r.declared, r.declared}};
        SQLULEN processed = 0;
        if (r.array_size > 1) {
            SQLSetStmtAttr(t.stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(intptr_t{r.array_size}), 0);
            SQLSetStmtAttr(t.stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        }
        // Markers count from 1. The value pointer is not read as data when the length says data at
        // execution; SQLParamData hands it back, which lets the steps check which marker is being
        // asked for.
        for (size_t k = 0; k < r.params.size(); ++k)
            ASSERT_EQ(SQLBindParameter(t.stmt, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, r.params[k].first,
                                       r.params[k].second, 1000, 0, tokens[k], 0, lengths[k]),
                      SQL_SUCCESS);
        for (const step &st : r.steps) {
            // st is a reference into r.steps, so its distance from the start gives the step's
            // number, counted from 1; a copy in the loop would break this.
            SCOPED_TRACE("step " + std::to_string(&st - r.steps.data() + 1));
            SQLRETURN rc = SQL_SUCCESS;
            switch (st.what) {
            case step::exec: rc = SQLExecute(t.stmt); break;
            case step::param_data: {
                SQLPOINTER token = nullptr;
                rc = SQLParamData(t.stmt, &token);
                // An empty name means the token is not looked at, as when SQLParamData finishes
                // the last row or fails.
                if (!st.data.empty()) {
                    EXPECT_EQ(token != nullptr ? std::string(static_cast<char *>(token)) : "", st.data);
                }
                break;
            }
            case step::put:
                // Length 0 stands for the size of data, so a step cannot ask for a piece of length
                // 0; SQL_NTS, being -3, is passed on as it stands.
                rc = SQLPutData(t.stmt, const_cast<char *>(st.data.data()),
                                st.length != 0 ? st.length : static_cast<SQLLEN>(st.data.size()));
                break;
            case step::put_null: rc = SQLPutData(t.stmt, nullptr, SQL_NULL_DATA); break;
            case step::cancel: rc = SQLCancel(t.stmt); break;
            // continue goes on to the next step past the check of rc, since no call was made.
            case step::processed: EXPECT_EQ(processed, static_cast<SQLULEN>(st.length)); continue;
            }
            EXPECT_EQ(rc, st.rc) << t.native();
            if (st.native != 0) {
                EXPECT_EQ(t.native(), st.native);
            }
        }
        if (r.stored != nullptr) {
            EXPECT_EQ(t.rows("SELECT * FROM " + table + " ORDER BY 1"), r.stored);
        }
    }
}

// Three INSERT rows whose second fails at the server (a duplicate key): with a status array
// the other rows go in and the call reports it; without one the call stops at row 2.
TEST_F(Params, ArrayWithAFailingRow)
{
    struct array_case {
        const char *why;
        bool status_array;
        bool insert_cursors;
        SQLRETURN rc;
        std::vector<SQLUSMALLINT> statuses;
        const char *stored;
    } const rows[] = {
        {"with a status array", true, false, SQL_SUCCESS_WITH_INFO, {SQL_ROW_ADDED, SQL_PARAM_ERROR, SQL_ROW_ADDED},
         "1\n3\n5\n"},
        {"without a status array", false, false, SQL_ERROR, {}, "1\n5\n"},
    };
    for (const array_case &r : rows) {
        SCOPED_TRACE(r.why);
        session t;
        const std::string table = new_table("arr");
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (a INTEGER)")));
        // The unique index together with the 5 inserted next makes the second of the values 1, 5,
        // 3 fail at the server and not in the driver's conversion.
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE UNIQUE INDEX " + table + "_k ON " + table + " (a)")));
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (5)")));
        SQLFreeStmt(t.stmt, SQL_CLOSE);
        int32_t values[3] = {1, 5, 3};
        // 99 is none of ODBC's status values, so an entry the driver left alone would show in the
        // comparison.
        SQLUSMALLINT statuses[3] = {99, 99, 99};
        SQLSetStmtAttr(t.stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(intptr_t{3}), 0);
        if (r.status_array)
            SQLSetStmtAttr(t.stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
        SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, nullptr);
        EXPECT_EQ(t.direct("INSERT INTO " + table + " VALUES (?)"), r.rc) << t.native();
        for (size_t k = 0; k < r.statuses.size(); ++k)
            EXPECT_EQ(statuses[k], r.statuses[k]) << "row " << k + 1;
        // The 5 was there beforehand. When row 3 still goes in, the sorted table is 1, 3, 5; when
        // the call stops at row 2, only the 1 has joined it.
        EXPECT_EQ(t.rows("SELECT a FROM " + table + " ORDER BY a"), r.stored);
    }
}

// 1000 rows under insert cursors: one open and one close, as many SQ_PUT batches as the
// buffer needs; CHAR(10) values and NULLs take 10 bytes of a row.
TEST_F(Params, InsertCursorOfAThousandRows)
{
    session t("ENABLEINSERTCURSORS=1;FETCHBUFFERSIZE=4096;");
    const std::string table = new_table("ic");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (i INTEGER, c CHAR(10), d DECIMAL(12,2), f FLOAT)")));
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    constexpr int n = 1000;
    std::vector<int32_t> ints(n);
    // Eleven bytes a value, ten characters and a terminator, laid end to end: value k starts at k
    // * 11, and the binding below gives 11 as its element size so that the driver steps the same
    // way.
    std::vector<char> chars(static_cast<size_t>(n) * 11);
    std::vector<SQLLEN> char_len(n);
    std::vector<double> decs(n), floats(n);
    for (int k = 0; k < n; ++k) {
        ints[k] = k;
        std::snprintf(&chars[static_cast<size_t>(k) * 11], 11, "r%d", k);
        // NULL for 0, 7, 14 and so on up to 994, which makes the 143 counted below.
        char_len[k] = k % 7 == 0 ? SQL_NULL_DATA : SQL_NTS;
        // Quarters and halves are exact in binary, so the values read back need no tolerance: 999
        // gives 999.25 and 1498.5.
        decs[k] = k + 0.25;
        floats[k] = k * 1.5;
    }
    SQLSetStmtAttr(t.stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(intptr_t{n}), 0);
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ints.data(), 4, nullptr);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, chars.data(), 11, char_len.data());
    SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DECIMAL, 12, 2, decs.data(), 8, nullptr);
    SQLBindParameter(t.stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, floats.data(), 8, nullptr);
    ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    // Noted after the prepare, so the counts below cover only the messages of SQLExecute.
    const size_t from = Servers::get().wire_size();
    ASSERT_EQ(SQLExecute(t.stmt), SQL_SUCCESS) << t.native();
    // INTEGER 4, CHAR(10) 10, DECIMAL(12,2) 7, FLOAT 8.
    EXPECT_EQ(t.s()->put_row_size, 29);
    const std::string sent = Servers::get().wire_sent_since(from, true);
    // The trailing space keeps a longer message name that begins with the same word from being
    // counted.
    auto count = [&](const std::string &word) {
        size_t c = 0;
        for (size_t at = 0; (at = sent.find(word + " ", at)) != std::string::npos; at += word.size())
            ++c;
        return c;
    };
    // 4096 / 29 is 141 whole rows, 4089 bytes. 1000 rows then take 7 full batches, 987 rows, and
    // an eighth with the last 13; the rounding up below gives 1140 / 141 = 8.
    const size_t per_batch = 4096 / 29;
    EXPECT_EQ(count("SQ_PUT"), (n + per_batch - 1) / per_batch) << sent.substr(0, 400);
    EXPECT_EQ(count("SQ_OPEN"), 1u);
    EXPECT_EQ(count("SQ_CLOSE"), 1u);
    // No SQ_EXECUTE shows that the rows went through the cursor and not one by one.
    EXPECT_EQ(count("SQ_EXECUTE"), 0u);
    SQLLEN rows = 0;
    SQLRowCount(t.stmt, &rows);
    EXPECT_EQ(rows, n);
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table), "1000\n");
    EXPECT_EQ(t.rows("SELECT i, d, f FROM " + table + " WHERE i IN (7, 8, 999) ORDER BY i"),
              "7|7.25|10.5\n8|8.25|12\n999|999.25|1498.5\n");
    // The CHAR values and their NULLs (every seventh row).
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table + " WHERE c IS NULL"), "143\n");
    // Neither 8 nor 999 is a multiple of 7, so both rows have a value. The short texts match
    // because trailing blanks do not count when CHAR values are compared.
    EXPECT_EQ(t.rows("SELECT i FROM " + table + " WHERE c = 'r8' OR c = 'r999' ORDER BY i"), "8\n999\n");
    // The statement runs again without the insert cursor's forms left behind.
    SQLSetStmtAttr(t.stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(intptr_t{1}), 0);
    // With one parameter row only the first element of each array is read. Its character value is
    // still NULL, and the new i of -1 picks the row out from the 1000 before it.
    ints[0] = -1;
    EXPECT_EQ(SQLExecute(t.stmt), SQL_SUCCESS) << t.native();
    EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table + " WHERE i = -1"), "1\n");
}

} // namespace
