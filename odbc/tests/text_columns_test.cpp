// Character, date-time and interval columns fetched from the stand-in into every kind of
// application buffer: one table of (column type, value, C type, buffer) against (result,
// native, value stored, length); values read piece by piece through SQLGetData, narrow and
// wide; and texts that travel through the client's and the database's code sets, cut into
// pieces that never split a character.
#include "connect_fixture.h"

#include "stmt.h"
#include "wide_text.h"

#include <cstdio>
#include <cstring>
#include <sstream>

using namespace conn_test;

namespace {


// Counts the tables made by this process; fresh_table raises it before use, so the first name ends
// in _1 and no number comes twice in a run.
int tables = 0;
// The process id keeps two runs against the same database apart, and the underscore keeps the two
// numbers apart: without it, process 12 with table 3 and process 1 with table 23 would both give
// 123.
std::string fresh_table(const char *stem) { return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++tables); }

// One connection with one statement, made anew for each table row or case, so that neither an
// attribute nor an open cursor carries over to the next. The argument more is handed on to
// stmt_session; the code-set test passes its locales there.
struct session : stmt_session {
    explicit session(const std::string &more = "") : stmt_session("logged", more, 0) {}
    std::string message() const
    {
        // Gives the statement's newest diagnostic as native number, message and parameter, or an
        // empty string when there is no record. The tests stream it into their failure texts.
        cli_diagrec *r = cli_diag_newest(&s()->h);
        return r != nullptr ? std::to_string(r->native) + " " + r->message + "|" + r->param : std::string();
    }
    // The wide driver (its connections in a wide-text mode) translates data-source text to
    // wide characters itself; the narrow one widens the client's text, which must be UTF-8.
    bool wide_driver() const { return c.dbc()->text_marker != 1; }
    // A table of one column v holding the value.
    std::string table_of(const std::string &column, const std::string &literal)
    {
        // The literal is pasted into the INSERT as it stands, so the caller supplies the quotes
        // around a text and leaves them off for NULL or a number.
        const std::string t = fresh_table("tc");
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this method
        // returns the name. After a failed statement the method goes on, and the caller's own
        // ASSERT on the SELECT is what stops the test.
        EXPECT_EQ(direct("CREATE TABLE " + t + " (v " + column + ")"), SQL_SUCCESS) << message();
        EXPECT_EQ(direct("INSERT INTO " + t + " VALUES (" + literal + ")"), SQL_SUCCESS) << message();
        // Leaves the statement handle free for the caller's SELECT, whatever state the INSERT left
        // it in.
        SQLFreeStmt(stmt, SQL_CLOSE);
        return t;
    }
};

std::string utf8_of(const SQLWCHAR *w, int32_t units)
{
    std::string out;
    cli_utf16_to_utf8(w, units, out, true);
    return out;
}

// The value stored, as text by the C type.
std::string shown(SQLSMALLINT ctype, const unsigned char *b, SQLLEN buffer)
{
    // The result must match the texts in the conversion table character for character, so a change
    // of format here means changing the expected values there. The argument buffer is a count of
    // bytes, for wide text too.
    std::ostringstream o;
    char t[96];
    switch (ctype) {
    // strnlen stops at the end of the buffer, so a missing terminator shows up as a wrong text and
    // not as a read past the end.
    case SQL_C_CHAR: return std::string(reinterpret_cast<const char *>(b), strnlen(reinterpret_cast<const char *>(b), buffer));
    case SQL_C_WCHAR: {
        const auto *w = reinterpret_cast<const SQLWCHAR *>(b);
        // The size in bytes is halved because a SQLWCHAR unit takes two bytes: a 12-byte buffer
        // holds at most six units.
        return utf8_of(w, cli_wlen(w, static_cast<int32_t>(buffer / 2)));
    }
    // The values are copied out with memcpy because the byte buffer need not be aligned for the
    // type stored in it.
    case SQL_C_SLONG: { SQLINTEGER v; std::memcpy(&v, b, 4); return std::to_string(v); }
    case SQL_C_SSHORT: { SQLSMALLINT v; std::memcpy(&v, b, 2); return std::to_string(v); }
    case SQL_C_UTINYINT: return std::to_string(b[0]);
    case SQL_C_SBIGINT: { SQLBIGINT v; std::memcpy(&v, b, 8); return std::to_string(v); }
    case SQL_C_DOUBLE: { double v; std::memcpy(&v, b, 8); o << v; return o.str(); }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n; std::memcpy(&n, b, sizeof n);
        // Prints precision, scale, sign (1 is positive) and the low two bytes of the value, lowest
        // byte first. 123.45 is stored as 12345 with scale 2: 57 + 48 * 256 = 12345, shown as
        // "5,2,1,12345". Only values up to 65535 are shown in full, so larger ones need more bytes
        // here.
        o << int(n.precision) << "," << int(n.scale) << "," << int(n.sign) << "," << (n.val[0] | (n.val[1] << 8));
        return o.str();
    }
    case SQL_C_TYPE_DATE: {
        SQL_DATE_STRUCT d; std::memcpy(&d, b, sizeof d);
        std::snprintf(t, sizeof t, "%04d-%02d-%02d", d.year, d.month, d.day);
        return t;
    }
    case SQL_C_TYPE_TIME: {
        SQL_TIME_STRUCT d; std::memcpy(&d, b, sizeof d);
        std::snprintf(t, sizeof t, "%02d:%02d:%02d", d.hour, d.minute, d.second);
        return t;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT d; std::memcpy(&d, b, sizeof d);
        // The fraction of a timestamp counts billionths of a second, hence nine digits with
        // leading zeros: .5 is 500000000 and .789 is 789000000.
        std::snprintf(t, sizeof t, "%04d-%02d-%02d %02d:%02d:%02d.%09u", d.year, d.month, d.day, d.hour, d.minute,
                      d.second, static_cast<unsigned>(d.fraction));
        return t;
    }
    case SQL_C_BINARY: {
        // Binary data has no terminator, so exactly the given number of bytes is printed, two hex
        // digits each. The caller must pass the length of the data, or filler bytes would appear
        // in the text.
        for (SQLLEN i = 0; i < buffer; ++i) {
            std::snprintf(t, sizeof t, "%02x", b[i]);
            o << t;
        }
        return o.str();
    }
    default:
        // The interval C types have consecutive numbers from YEAR to MINUTE_TO_SECOND, so one
        // range test takes them all.
        if (ctype >= SQL_C_INTERVAL_YEAR && ctype <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
            SQL_INTERVAL_STRUCT v; std::memcpy(&v, b, sizeof v);
            // The text starts with the interval's type number and its sign; the fields after it
            // are magnitudes. '-3 04:05:06' as day to second becomes "10 -3 4:5:6.0".
            o << v.interval_type << (v.interval_sign ? " -" : " +");
            // intval is a union, and interval_type tells which member was filled. The year and
            // month kinds use year_month, the rest day_second.
            if (v.interval_type == SQL_IS_YEAR || v.interval_type == SQL_IS_MONTH || v.interval_type == SQL_IS_YEAR_TO_MONTH)
                o << v.intval.year_month.year << "-" << v.intval.year_month.month;
            else
                o << v.intval.day_second.day << " " << v.intval.day_second.hour << ":" << v.intval.day_second.minute
                  << ":" << v.intval.day_second.second << "." << v.intval.day_second.fraction;
            return o.str();
        }
        // No row expects this text, so a C type added to the tables without a case above fails its
        // comparison.
        return "?";
    }
}

// The stand-in declares qualifiers with "_TO_" ("DATETIME YEAR_TO_SECOND").
class TextColumns : public Connect {};

// One row of the conversion table. The last two members have defaults, so most rows leave them
// out; a row that sets leading must also write keep_blanks, as in the rows ending in "-99, 0, 1".
struct conversion {
    const char *column;     // the column's type
    const char *value;      // its value as a literal
    // Goes to SQLBindCol and also selects how shown() reads the buffer back.
    SQLSMALLINT ctype;
    SQLLEN buffer;          // bytes of the buffer
    SQLRETURN rc;
    int32_t native;         // the newest record's native, 0 for none
    const char *shown;      // the value stored, as text ("" when not looked at)
    SQLLEN length;          // the length/indicator stored (-99: not written)
    int keep_blanks = 0;    // connection attribute 2252
    int leading = -1;       // the ARD's leading precision (-1: as binding sets it)
};

// Each row is a full round: connect, create and fill a table, bind, select, fetch. The column is
// bound before the fetch, so the conversion happens inside SQLFetch and its result is the result
// of SQLFetch.
TEST_F(TextColumns, ConversionsIntoEveryKindOfBuffer)
{
    const SQLRETURN OK = SQL_SUCCESS, INFO = SQL_SUCCESS_WITH_INFO, ERR = SQL_ERROR;
    // A value that is cut is still stored, with SQL_SUCCESS_WITH_INFO and the full length:
    // 'abcdef' into 4 bytes gives "abc", a terminator and length 6. An error leaves the length at
    // -99. Text sizes include the terminator, so the ten characters of a date need 11 bytes, or 22
    // when wide. Intervals are carried into the fields of the target: 3 04:05:06 as hour to minute
    // is 3 * 24 + 4 = 76 hours and 5 minutes, the seconds dropped without a warning.
    const std::vector<conversion> rows = {
        // Character columns into text: VARCHAR loses its trailing blanks unless 2252 is 1,
        // CHAR keeps them either way.
        {"VARCHAR(10)", "'ab   '", SQL_C_CHAR, 10, OK, 0, "ab", 2},
        {"VARCHAR(10)", "'ab   '", SQL_C_CHAR, 10, OK, 0, "ab   ", 5, 1},
        {"CHAR(5)", "'ab'", SQL_C_CHAR, 10, OK, 0, "ab   ", 5},
        {"CHAR(5)", "'ab'", SQL_C_CHAR, 10, OK, 0, "ab   ", 5, 1},
        {"VARCHAR(10)", "''", SQL_C_CHAR, 10, OK, 0, "", 0},
        {"VARCHAR(10)", "NULL", SQL_C_CHAR, 10, OK, 0, "", SQL_NULL_DATA},
        {"VARCHAR(10)", "'abcdef'", SQL_C_CHAR, 4, INFO, -11003, "abc", 6},
        {"CHAR(4)", "'ab'", SQL_C_BINARY, 4, OK, 0, "61622020", 4},
        // Character columns into numbers.
        {"CHAR(10)", "'12.7'", SQL_C_SLONG, 4, INFO, -11278, "12", 4},
        {"CHAR(10)", "'-300'", SQL_C_SSHORT, 2, OK, 0, "-300", 2},
        {"CHAR(10)", "'70000'", SQL_C_SSHORT, 2, ERR, -11025, "", -99},
        {"CHAR(10)", "'256'", SQL_C_UTINYINT, 1, ERR, -11025, "", -99},
        {"CHAR(12)", "'12345678901'", SQL_C_SLONG, 4, ERR, -11025, "", -99},
        {"CHAR(10)", "'abc'", SQL_C_SLONG, 4, ERR, -11106, "", -99},
        {"CHAR(20)", "'-9000000000'", SQL_C_SBIGINT, 8, OK, 0, "-9000000000", 8},
        {"CHAR(10)", "'x1'", SQL_C_SBIGINT, 8, ERR, -11025, "", -99},
        {"CHAR(10)", "'-2.5'", SQL_C_DOUBLE, 8, OK, 0, "-2.5", 8},
        {"CHAR(10)", "'123.45'", SQL_C_NUMERIC, 19, OK, 0, "5,2,1,12345", 19},
        {"CHAR(10)", "'1.2.3'", SQL_C_NUMERIC, 19, ERR, -11106, "", -99},
        // Character columns into dates, times and intervals.
        {"CHAR(20)", "'2001-02-03'", SQL_C_TYPE_DATE, 6, OK, 0, "2001-02-03", 6},
        {"CHAR(20)", "'2001-02-03 04:05:06'", SQL_C_TYPE_DATE, 6, INFO, -11278, "2001-02-03", 6},
        {"CHAR(30)", "'2001-02-03 04:05:06.5'", SQL_C_TYPE_TIMESTAMP, 16, OK, 0,
         "2001-02-03 04:05:06.500000000", 16},
        {"CHAR(20)", "'04:05:06'", SQL_C_TYPE_TIME, 6, OK, 0, "04:05:06", 6},
        {"CHAR(20)", "'2001-13-03'", SQL_C_TYPE_DATE, 6, ERR, -11106, "", -99},
        {"CHAR(20)", "'3 04:05:06'", SQL_C_INTERVAL_DAY_TO_SECOND, 28, OK, 0, "10 +3 4:5:6.0", 28},
        // DATETIME: its text needs the fields before the fraction; the fraction may be cut.
        {"DATETIME YEAR_TO_SECOND", "'2001-02-03 04:05:06'", SQL_C_CHAR, 19, ERR, -11025, "", -99},
        {"DATETIME YEAR_TO_SECOND", "'2001-02-03 04:05:06'", SQL_C_CHAR, 20, OK, 0, "2001-02-03 04:05:06", 19},
        {"DATETIME YEAR_TO_FRACTION(3)", "'2001-02-03 04:05:06.789'", SQL_C_CHAR, 22, INFO, -11003,
         "2001-02-03 04:05:06.7", 23},
        {"DATETIME YEAR_TO_FRACTION(3)", "'2001-02-03 04:05:06.789'", SQL_C_TYPE_TIMESTAMP, 16, OK, 0,
         "2001-02-03 04:05:06.789000000", 16},
        {"DATETIME YEAR_TO_SECOND", "'2001-02-03 04:05:06'", SQL_C_TYPE_DATE, 6, INFO, -11278, "2001-02-03", 6},
        {"DATETIME YEAR_TO_SECOND", "'2001-02-03 00:00:00'", SQL_C_TYPE_DATE, 6, OK, 0, "2001-02-03", 6},
        {"DATETIME YEAR_TO_SECOND", "'2001-02-03 04:05:06'", SQL_C_TYPE_TIME, 6, OK, 0, "04:05:06", 6},
        {"DATETIME YEAR_TO_DAY", "'2001-02-03'", SQL_C_TYPE_TIMESTAMP, 16, OK, 0, "2001-02-03 00:00:00.000000000", 16},
        {"DATETIME YEAR_TO_SECOND", "'2001-02-03 04:05:06'", SQL_C_BINARY, 23, ERR, -11025, "", -99},
        {"DATETIME YEAR_TO_SECOND", "NULL", SQL_C_TYPE_TIMESTAMP, 16, OK, 0, "", SQL_NULL_DATA},
        // DATE: the day number.
        {"DATE", "'2001-02-03'", SQL_C_CHAR, 11, OK, 0, "2001-02-03", 10},
        {"DATE", "'2001-02-03'", SQL_C_CHAR, 10, ERR, -11025, "", -99},
        {"DATE", "'2001-02-03'", SQL_C_TYPE_DATE, 6, OK, 0, "2001-02-03", 6},
        {"DATE", "'2001-02-03'", SQL_C_TYPE_TIMESTAMP, 16, OK, 0, "2001-02-03 00:00:00.000000000", 16},
        {"DATE", "'1899-12-31'", SQL_C_BINARY, 4, OK, 0, "00000000", 4},
        {"DATE", "'2001-02-03'", SQL_C_BINARY, 3, ERR, -11025, "", -99},
        {"DATE", "NULL", SQL_C_TYPE_DATE, 6, OK, 0, "", SQL_NULL_DATA},
        // INTERVAL.
        // (The stand-in declares no leading precision before "_TO_": its columns have 2.)
        {"INTERVAL DAY_TO_DAY", "'12'", SQL_C_INTERVAL_DAY, 28, ERR, -11025, "", -99, 0, 1},
        {"INTERVAL DAY_TO_DAY", "'9'", SQL_C_INTERVAL_DAY, 28, OK, 0, "3 +9 0:0:0.0", 28, 0, 1},
        {"INTERVAL DAY_TO_DAY", "'99'", SQL_C_INTERVAL_DAY, 28, OK, 0, "3 +99 0:0:0.0", 28},
        {"INTERVAL DAY_TO_SECOND", "'3 04:05:06'", SQL_C_INTERVAL_DAY_TO_SECOND, 28, OK, 0, "10 +3 4:5:6.0", 28},
        {"INTERVAL DAY_TO_SECOND", "'-3 04:05:06'", SQL_C_INTERVAL_DAY_TO_SECOND, 28, OK, 0, "10 -3 4:5:6.0", 28},
        {"INTERVAL DAY_TO_SECOND", "'3 04:05:06'", SQL_C_INTERVAL_HOUR_TO_MINUTE, 28, OK, 0, "11 +0 76:5:0.0", 28},
        {"INTERVAL DAY_TO_SECOND", "'3 04:05:06'", SQL_C_INTERVAL_YEAR, 28, ERR, -11025, "", -99},
        {"INTERVAL HOUR_TO_FRACTION(3)", "'01:02:03.456'", SQL_C_INTERVAL_HOUR_TO_SECOND, 28, OK, 0,
         "12 +0 1:2:3.456000", 28},
        {"INTERVAL DAY_TO_SECOND", "'3 04:05:06'", SQL_C_CHAR, 20, OK, 0, "3 04:05:06", 10},
        {"INTERVAL DAY_TO_SECOND", "'-3 04:05:06'", SQL_C_CHAR, 20, OK, 0, "-3 04:05:06", 11},
        {"INTERVAL DAY_TO_SECOND", "'3 04:05:06'", SQL_C_CHAR, 10, ERR, -11025, "", -99},
        {"INTERVAL HOUR_TO_FRACTION(3)", "'01:02:03.456'", SQL_C_CHAR, 11, INFO, -11003, "1:02:03.45", 11},
        {"INTERVAL YEAR_TO_MONTH", "'12-07'", SQL_C_CHAR, 20, OK, 0, "12-07", 5},
        {"INTERVAL HOUR_TO_HOUR", "'-12'", SQL_C_SLONG, 4, OK, 0, "-12", 4},
        {"INTERVAL HOUR_TO_HOUR", "'-12'", SQL_C_UTINYINT, 1, ERR, -11025, "", -99},
        {"INTERVAL HOUR_TO_HOUR", "'12'", SQL_C_UTINYINT, 1, OK, 0, "12", 1},
        {"INTERVAL DAY_TO_SECOND", "'3 04:05:06'", SQL_C_SLONG, 4, ERR, -11025, "", -99},
        {"INTERVAL DAY_TO_DAY", "'12'", SQL_C_BINARY, 8, OK, 0, "31003200", 4},
        {"INTERVAL DAY_TO_SECOND", "NULL", SQL_C_CHAR, 20, OK, 0, "", SQL_NULL_DATA},
        // Wide buffers count bytes.
        {"INTEGER", "12345", SQL_C_WCHAR, 12, OK, 0, "12345", 10},
        {"INTEGER", "12345", SQL_C_WCHAR, 10, ERR, -11025, "", -99},
        {"DATE", "NULL", SQL_C_WCHAR, 22, OK, 0, "", SQL_NULL_DATA},
        {"DATE", "'2001-02-03'", SQL_C_WCHAR, 22, OK, 0, "2001-02-03", 20},
        {"DATE", "'2001-02-03'", SQL_C_WCHAR, 20, ERR, -11025, "", -99},
        {"DATETIME YEAR_TO_FRACTION(3)", "'2001-02-03 04:05:06.789'", SQL_C_WCHAR, 48, OK, 0,
         "2001-02-03 04:05:06.789", 46},
        {"DATETIME YEAR_TO_FRACTION(3)", "'2001-02-03 04:05:06.789'", SQL_C_WCHAR, 44, INFO, -11003,
         "2001-02-03 04:05:06.7", 46},
        {"INTERVAL DAY_TO_SECOND", "'-3 04:05:06'", SQL_C_WCHAR, 24, OK, 0, "-3 04:05:06", 22},
        {"VARCHAR(10)", "'ab   '", SQL_C_WCHAR, 20, OK, 0, "ab", 4},
        {"VARCHAR(10)", "'ab   '", SQL_C_WCHAR, 20, OK, 0, "ab   ", 10, 1},
        {"CHAR(4)", "'ab'", SQL_C_WCHAR, 20, OK, 0, "ab  ", 8},
        {"VARCHAR(10)", "'abcdef'", SQL_C_WCHAR, 8, INFO, -11003, "abc", 12},
        {"NCHAR(4)", "NULL", SQL_C_WCHAR, 20, OK, 0, "", SQL_NULL_DATA},
        // LVARCHAR loses its trailing blanks whatever 2252 says, its first character kept.
        {"LVARCHAR(100)", "'ab   '", SQL_C_CHAR, 10, OK, 0, "ab", 2},
        {"LVARCHAR(100)", "'ab   '", SQL_C_CHAR, 10, OK, 0, "ab", 2, 1},
        {"LVARCHAR(100)", "'   '", SQL_C_CHAR, 10, OK, 0, " ", 1},
        {"LVARCHAR(100)", "'abcdef'", SQL_C_CHAR, 4, INFO, -11003, "abc", 6},
        {"LVARCHAR(100)", "'ab '", SQL_C_BINARY, 10, OK, 0, "616220", 3},
        {"LVARCHAR(100)", "'ab   '", SQL_C_WCHAR, 20, OK, 0, "ab", 4},
        {"LVARCHAR(100)", "'   '", SQL_C_WCHAR, 20, OK, 0, " ", 2},
        {"LVARCHAR(100)", "NULL", SQL_C_CHAR, 10, OK, 0, "", SQL_NULL_DATA},
        {"LVARCHAR(100)", "'12'", SQL_C_SLONG, 4, ERR, -11013, "", -99},
    };
    for (const conversion &c : rows) {
        // All rows fail at the same lines below, so the trace is what names the row.
        SCOPED_TRACE(std::string(c.column) + " " + c.value + " as C type " + std::to_string(c.ctype) + " into " +
                     std::to_string(c.buffer) + (c.keep_blanks ? " keeping blanks" : ""));
        session x;
        // The attribute's value travels in the pointer argument itself; the step through intptr_t
        // widens the int to pointer size before the cast.
        ASSERT_EQ(SQLSetConnectAttr(x.c.handle, 2252, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(c.keep_blanks)),
                                    0),
                  SQL_SUCCESS);
        const std::string t = x.table_of(c.column, c.value);
        // The indicator and the length share one location, as SQLBindCol arranges it.
        unsigned char buf[80];
        // The filler makes writes visible: the byte just after the bound size must still be 0x55
        // after the fetch, and so must the first byte when the value is NULL. A row's buffer size
        // must stay below 80 for that byte to lie within buf.
        std::memset(buf, 0x55, sizeof buf);
        // -99 is neither a length nor SQL_NULL_DATA, so finding it after the fetch means the
        // driver stored nothing there.
        SQLLEN len = -99;
        ASSERT_EQ(SQLBindCol(x.stmt, 1, c.ctype, buf, c.buffer, &len), SQL_SUCCESS);
        if (c.leading >= 0) {
            // Must come after SQLBindCol, which sets the descriptor record up afresh. With a
            // leading precision of 1 the interval '9' fits and '12' is an error; with the
            // precision that binding sets, '99' fits.
            ASSERT_EQ(SQLSetDescField(x.s()->cur_ard, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION,
                                      reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(c.leading)), 0),
                      SQL_SUCCESS);
            // In ODBC, changing a field such as the precision may unbind the record by clearing
            // its data pointer. Setting the pointer last binds the column again; otherwise the
            // fetch could leave buf untouched.
            ASSERT_EQ(SQLSetDescField(x.s()->cur_ard, 1, SQL_DESC_DATA_PTR, buf, 0), SQL_SUCCESS);
        }
        ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(x.stmt), c.rc);
        EXPECT_EQ(x.native(), c.native);
        EXPECT_EQ(len, c.length);
        // An empty text in the row skips this comparison, so the row with the value '' is checked
        // through its length 0 alone.
        if (*c.shown != '\0') {
            // Binary is shown by the expected length, since nothing in the buffer marks its end:
            // 'ab ' in a 10-byte buffer is three bytes, "616220". Other types get the whole buffer
            // size as their limit.
            EXPECT_EQ(shown(c.ctype, buf, c.ctype == SQL_C_BINARY ? c.length : c.buffer), c.shown);
        }
        EXPECT_EQ(buf[c.buffer], 0x55) << "nothing written past the buffer";
        if (len == SQL_NULL_DATA) {
            EXPECT_EQ(buf[0], 0x55) << "a NULL writes only the indicator";
        }
    }
}

// One SQLGetData call of a value read in pieces: the piece, the result, the length.
struct piece {
    // The expected piece as plain characters, for binary as well; it is not hexadecimal as in the
    // conversion table.
    const char *text;
    SQLRETURN rc;
    // The bytes that were left before this call, this piece included and the terminator not, or
    // SQL_NULL_DATA.
    SQLLEN length;
};

// One value and the successive SQLGetData calls that use it up, all with the same buffer size.
struct piecewise {
    const char *column;
    const char *value;
    SQLSMALLINT ctype;
    SQLLEN buffer;
    std::vector<piece> pieces;   // SQL_NO_DATA follows the last
};

// The column is never bound: SQLFetch only moves to the row, and each SQLGetData call converts the
// next part, going on from where the last one stopped.
TEST_F(TextColumns, ValuesReadInPieces)
{
    const SQLRETURN OK = SQL_SUCCESS, INFO = SQL_SUCCESS_WITH_INFO;
    // Ten characters read through 4 bytes come three at a time, one byte going to the terminator,
    // so the lengths run 10, 7, 4, 1. Wide, 8 bytes are four units and again three characters,
    // with lengths 20, 14, 8, 2. Binary has no terminator and fills all 4 bytes. A date-time value
    // that was cut has no second piece: the next call returns SQL_NO_DATA.
    const std::vector<piecewise> cases = {
        {"DATETIME YEAR_TO_FRACTION(3)", "'2001-02-03 04:05:06.789'", SQL_C_CHAR, 22,
         {{"2001-02-03 04:05:06.7", INFO, 23}}},   // a date-time value comes in one piece
        {"CHAR(10)", "'abcdefghij'", SQL_C_CHAR, 4, {{"abc", INFO, 10}, {"def", INFO, 7}, {"ghi", INFO, 4}, {"j", OK, 1}}},
        {"VARCHAR(20)", "'abcdefg'", SQL_C_BINARY, 4, {{"abcd", INFO, 7}, {"efg", OK, 3}}},
        {"VARCHAR(20)", "''", SQL_C_CHAR, 4, {{"", OK, 0}}},
        {"VARCHAR(20)", "NULL", SQL_C_CHAR, 4, {{"", OK, SQL_NULL_DATA}}},
        {"CHAR(10)", "'abcdefghij'", SQL_C_WCHAR, 8, {{"abc", INFO, 20}, {"def", INFO, 14}, {"ghi", INFO, 8}, {"j", OK, 2}}},
        {"VARCHAR(20)", "''", SQL_C_WCHAR, 8, {{"", OK, 0}}},
        {"VARCHAR(20)", "NULL", SQL_C_WCHAR, 8, {{"", OK, SQL_NULL_DATA}}},
        {"LVARCHAR(100)", "'abcdefg'", SQL_C_CHAR, 4, {{"abc", INFO, 7}, {"def", INFO, 4}, {"g", OK, 1}}},
        {"LVARCHAR(100)", "'abcdefg'", SQL_C_WCHAR, 8, {{"abc", INFO, 14}, {"def", INFO, 8}, {"g", OK, 2}}},
    };
    for (const piecewise &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value + " as C type " + std::to_string(c.ctype));
        session x;
        const std::string t = x.table_of(c.column, c.value);
        ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        for (const piece &p : c.pieces) {
            unsigned char buf[64];
            // The buffer is filled anew for each piece, so text left from the piece before cannot
            // pass for the new one.
            std::memset(buf, 0x55, sizeof buf);
            SQLLEN len = -99;
            EXPECT_EQ(SQLGetData(x.stmt, 1, c.ctype, buf, c.buffer, &len), p.rc) << p.text;
            EXPECT_EQ(len, p.length) << p.text;
            if (p.rc == INFO) {
                EXPECT_EQ(x.native(), -11003);
            }
            if (len != SQL_NULL_DATA) {
                // The length tells what was left before the call, not what was delivered, so the
                // bytes of a binary piece are the smaller of it and the buffer size. For seven
                // bytes through a buffer of 4, the first call has min(7, 4) = 4 and the second
                // min(3, 4) = 3.
                const SQLLEN n = c.ctype == SQL_C_BINARY ? (len < c.buffer ? len : c.buffer) : c.buffer;
                const std::string got = c.ctype == SQL_C_BINARY ? std::string(reinterpret_cast<char *>(buf), n)
                                                                : shown(c.ctype, buf, c.buffer);
                EXPECT_EQ(got, p.text);
            }
            EXPECT_EQ(buf[c.buffer], 0x55) << "nothing written past the buffer";
        }
        unsigned char buf[64];
        SQLLEN len = -99;
        // An empty text and a NULL each count as one piece, so for them too it is the second call
        // that returns SQL_NO_DATA.
        EXPECT_EQ(SQLGetData(x.stmt, 1, c.ctype, buf, c.buffer, &len), SQL_NO_DATA);
    }
}

// ---- code sets ----------------------------------------------------------------------------

std::string unhex(const char *hex)
{
    std::string out;
    // Takes two digits at a time; a single digit left at the end is ignored, and std::stoi throws
    // on a pair that does not begin with a hex digit.
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// A UTF-8 text as UTF-16 units.
std::vector<SQLWCHAR> units_of(const std::string &utf8)
{
    // A UTF-8 text never has more UTF-16 units than bytes, since one to three bytes make one unit
    // and four bytes make two. The byte count plus one is therefore enough room, and the vector is
    // then cut to the count the conversion reports.
    std::vector<SQLWCHAR> w(utf8.size() + 1);
    int32_t n = 0;
    EXPECT_TRUE(cli_utf8_to_utf16(utf8.c_str(), w.data(), w.size(), &n));
    w.resize(static_cast<size_t>(n));
    return w;
}

// One text in two encodings: the client's bytes are inserted and expected back from narrow reads,
// and the UTF-8 form supplies the units expected from wide reads.
struct code_set_case {
    const char *why;
    const char *client_locale;
    const char *db_locale;
    const char *client_text;    // the text in the client's code set, hexadecimal
    const char *utf8;           // the same text in UTF-8, hexadecimal
    SQLLEN narrow_piece;        // a buffer that cuts the narrow text inside a character
};

// Reads each text up to four times: narrow whole, narrow in pieces, wide whole and wide in pieces.
// SQLGetData does not go back within a value, so each reading closes the cursor and runs the
// SELECT again.
TEST_F(TextColumns, TextThroughTheClientAndDatabaseCodeSets)
{
    // A piece size of 5 leaves four bytes beside the terminator, just enough for the longest UTF-8
    // character. A smaller size could leave no room for such a character and would trip the check
    // for empty pieces. CP1252 has one byte per character, so its size of 4 lets up to three
    // characters through.
    const std::vector<code_set_case> cases = {
        {"UTF-8 both sides, accented and non-BMP characters", "en_US.utf8", "en_US.utf8",
         "5a6fc3ab20f09f988020e697a5e69cac2063616662c3a9", "5a6fc3ab20f09f988020e697a5e69cac2063616662c3a9", 5},
        {"a CP1252 client against a UTF-8 database", "en_US.CP1252", "en_US.utf8", "436166e9208035209620937194",
         "436166c3a920e282ac3520e2809320e2809c71e2809d", 4},
        {"a UTF-8 client against an EUC-JP database", "en_US.utf8", "ja_JP.ujis", "e69db1e4baac20e382abe3838a2061626320e4b882",
         "e69db1e4baac20e382abe3838a2061626320e4b882", 5},
    };
    for (const code_set_case &c : cases) {
        SCOPED_TRACE(c.why);
        session x(std::string("CLIENT_LOCALE=") + c.client_locale + ";DB_LOCALE=" + c.db_locale + ";");
        const std::string text = unhex(c.client_text);
        // The bytes go into the literal without any escaping, so a text added to the cases must
        // not contain a single quote.
        const std::string t = x.table_of("VARCHAR(60)", "'" + text + "'");
        // Whole, narrow, in the client's code set.
        ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        char narrow[128] = {};
        SQLLEN len = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(x.stmt, 1, SQL_C_CHAR, narrow, sizeof narrow, &len))) << x.message();
        EXPECT_EQ(std::string(narrow), text);
        EXPECT_EQ(len, static_cast<SQLLEN>(text.size()));
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        // Narrow pieces: each ends at a whole character, together they are the text.
        ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        std::string joined;
        SQLRETURN rc;
        // Only SQL_NO_DATA ends the loop normally. An error or an empty piece leaves the test
        // through an ASSERT, since a driver that makes no progress would otherwise keep the loop
        // running forever.
        while ((rc = SQLGetData(x.stmt, 1, SQL_C_CHAR, narrow, c.narrow_piece, &len)) != SQL_NO_DATA) {
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << x.message() << " after " << joined.size() << " bytes";
            const std::string got(narrow);
            ASSERT_FALSE(got.empty()) << "a piece that takes no character";
            EXPECT_EQ(text.compare(joined.size(), got.size(), got), 0) << "a piece that splits a character";
            joined += got;
        }
        EXPECT_EQ(joined, text);
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        // The narrow driver can widen only UTF-8 client text, so with it the CP1252 case ends
        // here, after its narrow readings.
        if (!x.wide_driver() && std::string(c.client_locale) != "en_US.utf8")
            continue;
        // Wide, whole and in pieces of three units (a non-BMP pair never split).
        const std::vector<SQLWCHAR> want = units_of(unhex(c.utf8));
        ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        SQLWCHAR wide[128] = {};
        // Demands plain SQL_SUCCESS: the buffer has room for the whole text, so a warning would
        // mean that something was cut.
        ASSERT_EQ(SQLGetData(x.stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &len), SQL_SUCCESS);
        EXPECT_EQ(std::vector<SQLWCHAR>(wide, wide + cli_wlen(wide)), want);
        EXPECT_EQ(len, static_cast<SQLLEN>(want.size() * 2));
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        std::vector<SQLWCHAR> got;
        // Holds the bytes not yet delivered, two for each unit. Every call must report this amount
        // before its own piece is taken off.
        SQLLEN left = static_cast<SQLLEN>(want.size() * 2);
        // Eight bytes are three units and a terminator. If the third unit would be the first half
        // of a pair, the pair has to wait for the next call and the piece holds only two units.
        while ((rc = SQLGetData(x.stmt, 1, SQL_C_WCHAR, wide, 8, &len)) != SQL_NO_DATA) {
            ASSERT_TRUE(SQL_SUCCEEDED(rc));
            EXPECT_EQ(len, left) << "the wide bytes still to come";
            const int32_t n = cli_wlen(wide, 4);
            // Stops a loop without progress and also protects wide[n - 1] below from an index of
            // -1.
            ASSERT_GT(n, 0);
            // 0xD800 to 0xDBFF are the first halves of surrogate pairs; a piece ending in one
            // would have left the second half behind.
            EXPECT_FALSE(wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) << "a pair split";
            got.insert(got.end(), wide, wide + n);
            // Subtracts what really came and not a fixed six bytes, because a piece that puts off
            // a pair is shorter.
            left -= n * 2;
        }
        EXPECT_EQ(got, want);
        SQLFreeStmt(x.stmt, SQL_CLOSE);
    }
}

// A data-source text that is no text of its code set fails its wide conversion with the
// translation library's number, and nothing is counted as returned.
TEST_F(TextColumns, TextThatIsNotOfTheDatabaseCodeSet)
{
    session x;
    // The bytes 0xFF and 0xFE never occur in UTF-8. table_of expects the INSERT to succeed all the
    // same, so the bad text is met only when it is read as wide characters.
    const std::string t = x.table_of("VARCHAR(20)", "'ab\xff\xfe'");
    ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
    // Succeeds because no column is bound, so nothing is converted until SQLGetData asks for it.
    ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    SQLWCHAR wide[16] = {};
    SQLLEN len = -99;
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -21000);
    // The length keeps its starting value: a failed conversion must not store one.
    EXPECT_EQ(len, -99);
    // The same error again, and not SQL_NO_DATA, shows that the failed call did not use the value
    // up.
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &len), SQL_ERROR) << "still nothing returned";
}

} // namespace
