// Character, date-time, interval, TEXT and BYTE parameters, and TEXT and BYTE columns: one
// table of send conversions (C type, value, server type, column size, ODBC version) to the
// SQ_BIND item, the spool file's bytes or the error, over a scripted connection; then against
// the stand-in, values inserted through each target type and read back, TEXT and BYTE read
// piece by piece and across a rowset, values put by SQLPutData, and the spool files.
#include "connect_fixture.h"
#include "proto_fixture.h"

#include "conv/conv.h"
#include "conv/values.h"
#include "params.h"
#include "stmt.h"
#include "types/sqltype.h"
#include "vlmodbc.h"

#include "datetime.h"
#include "vlmdate.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

bytes char_item(const std::string &text) { return wire().s16(0).s16(0).s16(0).text(text).b; }
// A TEXT or BYTE parameter puts no value bytes into the SQ_BIND item: after the type and two zero
// shorts comes a block of 56 zero bytes, the same for a spooled value and for one left in the
// application's buffer. The value follows separately as SQ_BLOB pieces, so rows using this item
// must check the spool file or conv_state to learn where the value went.
bytes blob_item(int16_t type) { return wire().s16(type).s16(0).s16(0).zeros(56).b; }

// Builds the item expected for a DATE parameter, which carries a day number and not the calendar
// fields. The arguments come as year, month, day, but rmdyjul takes its array as month, day, year,
// hence the reordering.
bytes date_item(int16_t year, int16_t month, int16_t day)
{
    const int16_t mdy[3] = {month, day, year};
    int32_t j = 0;
    rmdyjul(mdy, &j);
    return wire().s16(7).s16(0).s16(0x0A00).s32(j).b;
}

// Encodes a decimal the way the wire carries it. The encoder returns how many bytes it used, so
// the buffer starts at the largest field size and is then cut to that length; without the cut,
// unused zero bytes would be compared as part of the item.
bytes packed(const dec_t &d)
{
    bytes b(SQLI_DECIMAL_MAX_FIELD);
    b.resize(sqli_enc_decimal(&d, b.data(), b.size()));
    return b;
}

// Builds the item expected for a DATETIME parameter from readable text. The qualifier goes in
// before dtcvasc runs because that call reads the text by it: "04:05:06" parses under HOUR TO
// SECOND and would be rejected under YEAR TO SECOND. The same qualifier is sent as the item's
// third short, ahead of the packed decimal.
bytes datetime_item(const char *text, int32_t q)
{
    dtime_t d{};
    d.dt_qual = static_cast<int16_t>(q);
    EXPECT_EQ(dtcvasc(text, &d), 0) << text;
    return wire().s16(10).s16(0).s16(q).raw(packed(d.dt_dec)).b;
}

// The INTERVAL twin of datetime_item: the qualifier again has to be set before the text is parsed,
// and it is also sent in the item. A text that does not match its qualifier fails here, under the
// text's own name, and not later as a puzzling byte difference.
bytes interval_item(const char *text, int32_t q)
{
    intrvl_t v{};
    v.in_qual = static_cast<int16_t>(q);
    EXPECT_EQ(incvasc(text, &v), 0) << text;
    return wire().s16(14).s16(0).s16(q).raw(packed(v.in_dec)).b;
}

// Reads in binary so that bytes such as 0x0A in a BYTE value come back unchanged. A file that
// cannot be opened gives an empty string, so an expected value must be non-empty for the
// comparison to prove that the file exists.
std::string file_bytes(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The leading 2 is the number of digits of the first field. It has to agree with the dt_precision
// of 2 that the loop writes into the parameter's record, or the expected qualifier would differ
// from the one sent.
constexpr int32_t DAY_TO_SECOND = TU_IENCODE(2, TU_DAY, TU_SECOND);
constexpr int32_t DAY_ONLY = TU_IENCODE(2, TU_DAY, TU_DAY);

// One conversion and its outcome. An empty item marks a row that must fail, and native is then the
// error; with an item, native is the warning raised beside it, or 0 for none. The trailing fields
// have defaults, so a row names them just when it needs them.
struct text_case {
    const char *why;
    int16_t ctype;
    std::string value;          // the application's bytes
    SQLLEN length;              // the octet length (SQL_NULL_DATA: the indicator says NULL)
    int16_t server_type;
    int32_t column_size;        // the IPD's column size (0: none given)
    bool odbc2;
    bytes item;                 // empty: the conversion fails
    int32_t native;             // the error, or the warning that goes with the item
    // Left empty, it also asserts that no spool file was made, as for text going into TEXT, which
    // stays in the application's buffer.
    std::string spooled = {};   // the spool file's bytes a TEXT or BYTE parameter leaves
    int16_t described = 0;      // the IPD's concise type when not the server type's
    // When non-zero it is written to the record's dt_code, with a leading precision of 2. The
    // INTERVAL rows need it because server type 14 alone does not say which fields the interval
    // has.
    int16_t interval_code = 0;
    // Such a row is skipped unless the tests are built with CLI_WIDE.
    bool wide_only = false;
};

// Runs every row on a scripted connection of its own, so diagnostics and unsent bytes cannot leak
// from one row to the next. A row describes the parameter, picks the conversion, binds the value,
// runs the conversion, and then compares the unsent message, the native code and the spool file
// with what the row expects.
TEST(ParamTextConversions, EdgeCases)
{
    SQL_TIMESTAMP_STRUCT ts{2001, 2, 3, 4, 5, 6, 0};
    SQL_TIMESTAMP_STRUCT midnight{2001, 2, 3, 0, 0, 0, 0};
    // The fraction of an ODBC timestamp counts billionths of a second, so 500000000 is half a
    // second: ".5" in CHAR(21) and ".50000" in a DATETIME with five fraction digits.
    SQL_TIMESTAMP_STRUCT half{2001, 2, 3, 4, 5, 6, 500000000};
    // Hour 24 lies outside 0 to 23. The CHAR and the TEXT row that use it both expect -11027,
    // which shows that the check also applies where the value would merely become text.
    SQL_TIME_STRUCT t24{24, 0, 0};
    SQL_TIME_STRUCT t1{4, 5, 6};
    SQL_DATE_STRUCT d1{2001, 2, 3};
    // The value 123.45 is held as the whole number 12345 with scale 2. The val array is
    // little-endian: 12345 is 0x3039, so val[0] is 0x39 and val[1] is 0x30, and the remaining
    // bytes stay zero from the initializer. A sign of 1 means positive.
    SQL_NUMERIC_STRUCT num{};
    num.precision = 5;
    num.scale = 2;
    num.sign = 1;
    num.val[0] = 12345 & 0xFF;
    num.val[1] = 12345 >> 8;
    // Stands for 3 days 04:05:06, which the CHAR and INTERVAL rows expect as "3 04:05:06". The
    // sign is left at zero, which means a positive interval.
    SQL_INTERVAL_STRUCT iv{};
    iv.interval_type = SQL_IS_DAY_TO_SECOND;
    iv.intval.day_second.day = 3;
    iv.intval.day_second.hour = 4;
    iv.intval.day_second.minute = 5;
    iv.intval.day_second.second = 6;
    const int32_t ymdhms = TU_DTENCODE(TU_YEAR, TU_SECOND);
    // Most groups pair a value that fits with one that does not. Text too long for CHAR(5) is cut
    // under ODBC 2 (-11003) and refused under ODBC 3 (-11023), but a number is refused under both,
    // since 123456 cut to 1234 would be another number. A timestamp may lose a zero seconds field:
    // midnight fits CHAR(16) as "2001-02-03 00:00", while CHAR(15) would cut the minutes and
    // fails. When adding a row, keep the order of text_case's fields, as the values are matched by
    // position.
    const std::vector<text_case> rows = {
        // The length limits of text.
        {"CHAR(5): 10 characters under ODBC 2 are cut with a warning", SQL_C_CHAR, "abcdefghij", 10, 0, 5, true,
         char_item("abcde"), -11003},
        {"CHAR(5): 10 characters under ODBC 3 fail", SQL_C_CHAR, "abcdefghij", 10, 0, 5, false, {}, -11023},
        {"CHAR(5): 5 characters go whole", SQL_C_CHAR, "abcde", SQL_NTS, 0, 5, false, char_item("abcde"), 0},
        {"VARCHAR(3): binary bytes are cut like text", SQL_C_BINARY, "xyzw", 4, 13, 3, true, char_item("xyz"), -11003},
        // Numbers as text, against the column size.
        {"CHAR(4): SLONG 123456 under ODBC 2", SQL_C_SLONG, raw_of(int32_t{123456}), 4, 0, 4, true, {}, -11025},
        {"CHAR(4): SLONG 123456 under ODBC 3", SQL_C_SLONG, raw_of(int32_t{123456}), 4, 0, 4, false, {}, -11023},
        {"CHAR(4): SLONG 1234", SQL_C_SLONG, raw_of(int32_t{1234}), 4, 0, 4, false, char_item("1234"), 0},
        {"CHAR(10): USHORT 65535 without a sign", SQL_C_USHORT, raw_of(uint16_t{65535}), 2, 0, 10, false,
         char_item("65535"), 0},
        {"CHAR(10): BIT 2", SQL_C_BIT, raw_of(uint8_t{2}), 1, 0, 10, false, {}, -11106},
        {"CHAR(20): a big integer", SQL_C_SBIGINT, raw_of(int64_t{-5000000000}), 8, 0, 20, false,
         char_item("-5000000000"), 0},
        {"CHAR(10): double 2.5", SQL_C_DOUBLE, raw_of(2.5), 8, 0, 10, false, char_item("2.5"), 0},
        {"CHAR(10): a numeric structure 123.45", SQL_C_NUMERIC, raw_of(num), 0, 0, 10, false, char_item("123.45"), 0},
        // Dates and times as text.
        {"CHAR(10): a date", SQL_C_TYPE_DATE, raw_of(d1), 0, 0, 10, false, char_item("2001-02-03"), 0},
        {"CHAR(8): a date does not fit", SQL_C_TYPE_DATE, raw_of(d1), 0, 0, 8, false, {}, -11023},
        {"CHAR(8): 24:00:00 is no time of day", SQL_C_TYPE_TIME, raw_of(t24), 0, 0, 8, false, {}, -11027},
        {"CHAR(8): a time", SQL_C_TYPE_TIME, raw_of(t1), 0, 0, 8, false, char_item("04:05:06"), 0},
        {"CHAR(16): a timestamp without seconds drops them", SQL_C_TYPE_TIMESTAMP, raw_of(midnight), 0, 0, 16, false,
         char_item("2001-02-03 00:00"), 0},
        {"CHAR(15): a timestamp does not fit", SQL_C_TYPE_TIMESTAMP, raw_of(midnight), 0, 0, 15, true, {}, -11025},
        {"CHAR(21): a timestamp with its fraction", SQL_C_TYPE_TIMESTAMP, raw_of(half), 0, 0, 21, false,
         char_item("2001-02-03 04:05:06.5"), 0},
        {"CHAR(19): the fraction is cut (ODBC 2)", SQL_C_TYPE_TIMESTAMP, raw_of(half), 0, 0, 19, true,
         char_item("2001-02-03 04:05:06"), -11003},
        {"CHAR(20): an interval structure as its text", SQL_C_INTERVAL_DAY_TO_SECOND, raw_of(iv), 0, 0, 20, false,
         char_item("3 04:05:06"), 0},
        // DATE.
        {"DATE: a timestamp with a time part under ODBC 2", SQL_C_TYPE_TIMESTAMP, raw_of(ts), 0, 7, 0, true,
         date_item(2001, 2, 3), -11003},
        {"DATE: a timestamp with a time part under ODBC 3", SQL_C_TYPE_TIMESTAMP, raw_of(ts), 0, 7, 0, false, {},
         -11027},
        {"DATE: a timestamp at midnight", SQL_C_TYPE_TIMESTAMP, raw_of(midnight), 0, 7, 0, false,
         date_item(2001, 2, 3), 0},
        {"DATE: a date structure", SQL_C_TYPE_DATE, raw_of(d1), 0, 7, 0, false, date_item(2001, 2, 3), 0},
        {"DATE: date text", SQL_C_CHAR, "2001-02-03", SQL_NTS, 7, 0, false, date_item(2001, 2, 3), 0},
        {"DATE: date text in escape form", SQL_C_CHAR, "{d '2001-02-03'}", SQL_NTS, 7, 0, false,
         date_item(2001, 2, 3), 0},
        {"DATE: a month 13 (ODBC 3)", SQL_C_CHAR, "2001-13-03", SQL_NTS, 7, 0, false, {}, -11104},
        {"DATE: a month 13 (ODBC 2)", SQL_C_CHAR, "2001-13-03", SQL_NTS, 7, 0, true, {}, -11027},
        {"DATE: five bytes of binary", SQL_C_BINARY, "12345", 5, 7, 0, false, {}, -11025},
        {"DATE: wide date text", SQL_C_WCHAR, wide_of("2001-02-03"), SQL_NTS, 7, 0, false, date_item(2001, 2, 3), 0,
         {}, 0, 0, true},
        // DATETIME.
        {"DATETIME described as a time: the time of day only", SQL_C_TYPE_TIMESTAMP, raw_of(ts), 0, 10, 0, false,
         datetime_item("04:05:06", TU_DTENCODE(TU_HOUR, TU_SECOND)), 0, {}, SQL_TYPE_TIME},
        {"DATETIME described as a time: a fraction (ODBC 3)", SQL_C_TYPE_TIMESTAMP, raw_of(half), 0, 10, 0, false, {},
         -11027, {}, SQL_TYPE_TIME},
        {"DATETIME: a timestamp to the fifth fraction digit", SQL_C_TYPE_TIMESTAMP, raw_of(half), 0, 10, 0, false,
         datetime_item("2001-02-03 04:05:06.50000", TU_DTENCODE(TU_YEAR, TU_F5)), 0},
        {"DATETIME: text to the second", SQL_C_CHAR, "2001-02-03 04:05:06", SQL_NTS, 10, 0, false,
         datetime_item("2001-02-03 04:05:06", ymdhms), 0},
        {"DATETIME: a date structure", SQL_C_TYPE_DATE, raw_of(d1), 0, 10, 0, false,
         datetime_item("2001-02-03", TU_DTENCODE(TU_YEAR, TU_DAY)), 0},
        {"DATETIME: text that is no date", SQL_C_CHAR, "2001-02-30 04:05:06", SQL_NTS, 10, 0, false, {}, -11104},
        {"DATETIME: 25 bytes of binary", SQL_C_BINARY, std::string(25, '\0'), 25, 10, 0, false, {}, -11025},
        // INTERVAL.
        {"INTERVAL DAY TO SECOND: text", SQL_C_CHAR, " 3 04:05:06", SQL_NTS, 14, 0, false,
         interval_item("3 04:05:06", DAY_TO_SECOND), 0, {}, 0, SQL_CODE_DAY_TO_SECOND},
        {"INTERVAL DAY TO SECOND: a NULL as binary", SQL_C_BINARY, "", SQL_NULL_DATA, 14, 0, false, null_item(14), 0,
         {}, 0, SQL_CODE_DAY_TO_SECOND},
        {"INTERVAL DAY TO SECOND: a structure", SQL_C_INTERVAL_DAY_TO_SECOND, raw_of(iv), 0, 14, 0, false,
         interval_item("3 04:05:06", DAY_TO_SECOND), 0, {}, 0, SQL_CODE_DAY_TO_SECOND},
        {"INTERVAL DAY: an integer", SQL_C_SLONG, raw_of(int32_t{12}), 4, 14, 0, false, interval_item("12", DAY_ONLY),
         0, {}, 0, SQL_CODE_DAY},
        {"INTERVAL DAY TO SECOND: an integer has no single field", SQL_C_SLONG, raw_of(int32_t{12}), 4, 14, 0, false,
         {}, -11025, {}, 0, SQL_CODE_DAY_TO_SECOND},
        {"INTERVAL DAY: BIT 2", SQL_C_BIT, raw_of(uint8_t{2}), 1, 14, 0, false, {}, -11026, {}, 0, SQL_CODE_DAY},
        {"INTERVAL DAY TO SECOND: text that is no interval", SQL_C_CHAR, "3 days", SQL_NTS, 14, 0, false, {}, -11025,
         {}, 0, SQL_CODE_DAY_TO_SECOND},
        // TEXT and BYTE: placeholders, the converted values in the spool file.
        {"TEXT: double 0.1 is spooled as its text", SQL_C_DOUBLE, raw_of(0.1), 8, 12, 0, false, blob_item(12), 0,
         "0.1"},
        {"TEXT: float 0.1 with seven digits", SQL_C_FLOAT, raw_of(0.1f), 4, 12, 0, false, blob_item(12), 0, "0.1"},
        {"TEXT: SLONG -42", SQL_C_SLONG, raw_of(int32_t{-42}), 4, 12, 0, false, blob_item(12), 0, "-42"},
        {"TEXT: BIT 2", SQL_C_BIT, raw_of(uint8_t{2}), 1, 12, 0, false, {}, -11025},
        {"TEXT: a timestamp", SQL_C_TYPE_TIMESTAMP, raw_of(ts), 0, 12, 0, false, blob_item(12), 0,
         "2001-02-03 04:05:06"},
        {"TEXT: 24:00:00", SQL_C_TYPE_TIME, raw_of(t24), 0, 12, 0, false, {}, -11027},
        {"TEXT: text stays in the application's buffer", SQL_C_CHAR, "hello", SQL_NTS, 12, 0, false, blob_item(12), 0},
        {"TEXT: text longer than its column (ODBC 3)", SQL_C_CHAR, "hello", SQL_NTS, 12, 3, false, {}, -11023},
        {"TEXT: a NULL", SQL_C_CHAR, "", SQL_NULL_DATA, 12, 0, false, null_item(12), 0},
        {"BYTE: hexadecimal 0A1B", SQL_C_CHAR, "0A1B", SQL_NTS, 11, 0, false, blob_item(11), 0, "\x0A\x1B"},
        {"BYTE: hexadecimal with a G", SQL_C_CHAR, "0A1G", SQL_NTS, 11, 0, false, {}, -11106},
        {"BYTE: an odd number of digits", SQL_C_CHAR, "0A1", SQL_NTS, 11, 0, false, {}, -11106},
        {"BYTE(1): hexadecimal cut to one byte (ODBC 2)", SQL_C_CHAR, "0A1B", SQL_NTS, 11, 1, true, blob_item(11),
         -11003, "\x0A"},
        {"BYTE: 300 digits go 100 at a time", SQL_C_CHAR, std::string(300, 'F'), SQL_NTS, 11, 0, false, blob_item(11),
         0, std::string(150, '\xFF')},
        {"BYTE: bytes stay in the application's buffer", SQL_C_BINARY, "\x01\x02", 2, 11, 0, false, blob_item(11), 0},
        {"BYTE: a number is refused", SQL_C_SLONG, raw_of(int32_t{1}), 4, 11, 0, false, {}, -11013},
    };
    for (const text_case &r : rows) {
        SCOPED_TRACE(r.why);
#if !defined(CLI_WIDE)
        // The wide date text is left out of the narrow build.
        if (r.wide_only)
            continue;
#endif
        scripted_conn c;
        cli_stmt &s = c.stmt();
        s.wide_call = 1;
        c.dbc()->text_marker = 2;
        // The version belongs to the environment above the statement and decides how several rows
        // end. Month 13 in date text, for instance, gives -11104 under ODBC 3 and -11027 under
        // ODBC 2, so it is set before a conversion is chosen or run.
        cli_env_of(&s.h)->odbc_version = r.odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
        cli_descrec *ipd = &s.ipd.recs[1];
        cli_descrec *apd = &s.apd.recs[1];
        int32_t warn = 0;
        // Describes the parameter from the server's type number. It comes before the assignments
        // below so that the row's size, concise type and interval code are the values that stand.
        ASSERT_EQ(cli_sqltype_by_server(&s, r.server_type, ipd, &warn), SQL_SUCCESS);
        // The one column size of the row is given as both length and precision, so the row need
        // not know which of them a conversion consults. The sizes used are small (21 at most),
        // well inside the int16_t of the precision.
        ipd->length = r.column_size;
        ipd->precision = static_cast<int16_t>(r.column_size);
        // Describing a DATETIME as SQL_TYPE_TIME changes what is sent: the timestamp 2001-02-03
        // 04:05:06 goes as the time of day alone, and one with half a second is refused with
        // -11027 under ODBC 3.
        if (r.described != 0)
            ipd->concise_type = r.described;
        if (r.interval_code != 0) {
            ipd->dt_code = r.interval_code;
            ipd->dt_precision = 2;
        }
        // A pair of types can already be refused here, before any value is bound. The row then has
        // to be one that expects failure, and its native code is compared at once; the rest of the
        // turn is skipped because there is no conversion to run. A row therefore does not say
        // which of the two steps refuses it.
        const SQLRETURN sel = cli_select_conv(&s, r.ctype, r.server_type, ipd, CLI_CONV_PARAM, &warn);
        if (sel != SQL_SUCCESS) {
            EXPECT_TRUE(r.item.empty());
            EXPECT_EQ(c.native(), r.native);
            continue;
        }
        // Points the application's descriptor record at the row's bytes and length. Its head is
        // what the unsent message holds ahead of the item, needed below to build the whole
        // expected message.
        const bound_param bound(c, apd, r.ctype, r.value, r.length);
        const bytes &head = bound.head;
        const SQLRETURN rc = ipd->conv(&s, ipd, apd, &warn);
        // Both tests are needed, because a record can keep an allocated but empty name after its
        // file has been removed.
        const bool spooled = ipd->spool_file != nullptr && ipd->spool_file[0] != '\0';
        // A failed conversion must undo everything: the unsent message is dropped with the head
        // already written to it, and a file begun for the value is removed.
        if (r.item.empty()) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(c.native(), r.native);
            EXPECT_TRUE(c.pending().empty()) << "the unsent SQ_BIND is dropped";
            EXPECT_FALSE(spooled) << "no spool file is left";
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS);
            // The whole unsent message is compared, head and item together, so that stray bytes
            // before, between or after them make the row fail.
            bytes want = head;
            want.insert(want.end(), r.item.begin(), r.item.end());
            EXPECT_EQ(c.pending(), want);
            // The code is looked up when the conversion reported a warning and taken as 0
            // otherwise. A row with native 0 thus fails on an unexpected warning, and a row with
            // -11003 fails when the warning is missing.
            EXPECT_EQ(warn != 0 ? c.native() : 0, r.native);
            EXPECT_EQ(spooled, !r.spooled.empty());
            if (spooled) {
                EXPECT_EQ(file_bytes(ipd->spool_file), r.spooled);
            }
            // For BYTE (11) and TEXT (12) the state tells the sender where the value is: nowhere
            // for a NULL, in the spool file when it had to be converted, or still in the
            // application's buffer. The integer -42 into TEXT is spooled as "-42", while "hello"
            // into TEXT needs no file.
            if (r.server_type == 11 || r.server_type == 12) {
                EXPECT_EQ(ipd->conv_state, r.length == SQL_NULL_DATA ? CLI_BLOB_NONE
                                           : spooled                  ? CLI_BLOB_SPOOL
                                                                      : CLI_BLOB_APP);
            }
        }
        // The file goes first, while the record still holds its name; then the name is freed and
        // the pointer cleared, so that the record holds no dangling pointer when the connection is
        // torn down at the end of the turn.
        cli_spool_remove(ipd);
        std::free(ipd->spool_file);
        ipd->spool_file = nullptr;
    }
}

// ---- TEXT and BYTE values on the wire and in spool files -------------------------------------

// The SQ_BLOB pieces of a stream: their lengths, each piece's bytes appended to *data.
std::vector<int32_t> piece_lengths(const bytes &b, std::string *data)
{
    std::vector<int32_t> out;
    size_t i = 0;
    // Each piece starts with a code and a length, two bytes apiece with the high byte first, so
    // four bytes must remain to read another header.
    while (i + 4 <= b.size()) {
        const int32_t code = (b[i] << 8) | b[i + 1];
        const int32_t n = (b[i + 2] << 8) | b[i + 3];
        // Another message code ends the list, so whatever follows the value in the stream is not
        // taken for a piece.
        if (code != SQ_BLOB)
            break;
        out.push_back(n);
        if (data != nullptr)
            data->append(reinterpret_cast<const char *>(b.data() + i + 4), static_cast<size_t>(n));
        // An odd piece is followed by a pad byte that its length does not count: a piece of 3
        // bytes takes 4 + 3 + 1 = 8 bytes, and one of 1024 takes 1028. Skipping the pad keeps the
        // next header aligned, and leaving it out of *data keeps the joined value exact.
        i += 4 + static_cast<size_t>(n) + static_cast<size_t>(n & 1);
    }
    return out;
}

// A value of the given size and the pieces it must be cut into, sent either from the application's
// buffer or from a spool file. The two sources must give the same pieces for the same size, as the
// two rows of 2048 bytes show.
struct send_case {
    const char *why;
    int32_t size;
    bool spooled;                   // put by two SQLPutData calls first
    std::vector<int32_t> pieces;    // the SQ_BLOB pieces written
    bool some_sent;                 // the message buffer went out as the pieces filled it
};

// Builds the expected lengths: n pieces of 1024, one shorter piece if anything is left, and the
// empty piece that ends the value. For 100,000 bytes, 97 * 1024 = 99,328 leaves 672, so the list
// is 97 full pieces, 672 and 0. An exact multiple has no short piece, and an empty value is just
// the final 0.
std::vector<int32_t> full_pieces(int32_t n, int32_t rest)
{
    std::vector<int32_t> v(static_cast<size_t>(n), 1024);
    if (rest > 0)
        v.push_back(rest);
    v.push_back(0);
    return v;
}

// Calls cli_send_blob_param directly, without a conversion before it, so the test fills in the
// descriptor records and conv_state that a conversion would otherwise have left. The pieces are
// then read back from the bytes that went out and those still unsent.
TEST(BlobParams, PiecesAndTheBuffersThatCarryThem)
{
    const std::vector<send_case> rows = {
        {"2048 bytes: two full pieces and the empty one", 2048, false, full_pieces(2, 0), false},
        {"2048 bytes from the spool file", 2048, true, full_pieces(2, 0), false},
        {"1025 bytes: a full piece, one byte and the end", 1025, false, full_pieces(1, 1), false},
        {"three bytes and the pad", 3, true, full_pieces(0, 3), false},
        {"an empty value", 0, false, full_pieces(0, 0), false},
        {"100,000 bytes go out as the buffer fills", 100000, false, full_pieces(97, 672), true},
        {"100,000 bytes from the spool file", 100000, true, full_pieces(97, 672), true},
    };
    for (const send_case &r : rows) {
        SCOPED_TRACE(r.why);
        scripted_conn c;
        cli_stmt &s = c.stmt();
        cli_descrec *ipd = &s.ipd.recs[1];
        cli_descrec *apd = &s.apd.recs[1];
        int32_t warn = 0;
        ASSERT_EQ(cli_sqltype_by_server(&s, 11, ipd, &warn), SQL_SUCCESS);
        std::string value;
        // The term i / 1000 matters: i * 7 alone repeats every 256 bytes, which would make every
        // full piece of 1024 bytes identical and hide a piece sent twice or out of order. With it,
        // byte 0 is 0 while byte 1024 is 7168 + 1, which is 1 after the cast.
        for (int32_t i = 0; i < r.size; ++i)
            value += static_cast<char>(i * 7 + i / 1000);
        // The record keeps a pointer to this length and to the value's bytes, so both must outlive
        // the send below.
        SQLLEN len = r.size;
        apd->concise_type = SQL_C_BINARY;
        apd->data_ptr = value.data();
        apd->octet_length_ptr = &len;
        std::string path;
        if (r.spooled) {
            // For an odd size the second part is the longer one: 3 bytes are put as 1 and then 2.
            // The split checks that the second call appends to the file the first one made.
            const int32_t half = r.size / 2;
            ASSERT_EQ(cli_spool_param(&s, ipd, value.data(), half, &warn), SQL_SUCCESS) << c.native();
            ASSERT_NE(ipd->spool_file, nullptr);
            // A copy of the name is kept, since sending the value empties the one in the record
            // and the test still has to look for the file afterwards.
            path = ipd->spool_file;
            // One file for both pieces: "B" and the record's address, 0600 in a 0700 folder.
            char name[32];
            // With a 64-bit address the name needs at most 2 characters, 16 digits and the
            // terminator, 19 in all, so 32 bytes are enough.
            std::snprintf(name, sizeof name, "/B%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ipd)));
            EXPECT_EQ(path.substr(path.rfind('/')), name);
            ASSERT_EQ(cli_spool_param(&s, ipd, value.data() + half, r.size - half, &warn), SQL_SUCCESS);
            EXPECT_EQ(path, ipd->spool_file);
            EXPECT_EQ(file_bytes(path.c_str()), value);
            struct stat st {}, dir {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            ASSERT_EQ(::stat(path.substr(0, path.rfind('/')).c_str(), &dir), 0);
            // The mask drops the file-type bits of st_mode and leaves the permissions, here
            // reading and writing for the owner alone.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(dir.st_mode & 0777, 0700u);
            // This state makes the sender read from the spool file; with CLI_BLOB_APP it reads
            // through the application's descriptor record instead.
            ipd->conv_state = CLI_BLOB_SPOOL;
        } else {
            ipd->conv_state = CLI_BLOB_APP;
        }
        ASSERT_EQ(cli_send_blob_param(&s, ipd, apd, &warn), SQL_SUCCESS) << c.native();
        // What has already left comes first and what is still in the message buffer after it,
        // which restores the order of the stream. A small value is found wholly in the second
        // part; one of 100,000 bytes is spread over both.
        bytes all = c.sent();
        const bytes rest = c.pending();
        all.insert(all.end(), rest.begin(), rest.end());
        std::string got;
        EXPECT_EQ(piece_lengths(all, &got), r.pieces);
        EXPECT_EQ(got, value);
        EXPECT_EQ(!c.sent().empty(), r.some_sent);
        if (r.spooled) {
            EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the spool file is gone once sent";
            EXPECT_EQ(ipd->spool_file[0], '\0');
        }
        // Sending leaves the name empty but its memory allocated, so it is still freed here. For a
        // value that was not spooled the pointer is whatever the record held, and free accepts
        // null.
        std::free(ipd->spool_file);
        ipd->spool_file = nullptr;
    }
}

// A spool file's name planted as a symbolic link is not followed: the file is made anew in
// its place, and the link's target keeps its bytes.
TEST(BlobParams, APlantedLinkIsNotFollowed)
{
    scripted_conn c;
    cli_stmt &s = c.stmt();
    cli_descrec *ipd = &s.ipd.recs[1];
    int32_t warn = 0;
    ASSERT_EQ(cli_sqltype_by_server(&s, 11, ipd, &warn), SQL_SUCCESS);
    char path[300] = {};
    // Asks for the name the record's spool file will get, so that the link can be put there
    // beforehand. The symlink call below would fail if something already existed under that name.
    ASSERT_EQ(cli_spool_path(ipd, path, sizeof path), 0);
    const std::string target = std::string(path) + ".target";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(::symlink(target.c_str(), path), 0);
    // The call has to succeed despite the link: a planted name must neither redirect the bytes nor
    // stop the parameter from being spooled.
    EXPECT_EQ(cli_spool_param(&s, ipd, "overwrite", 9, &warn), SQL_SUCCESS);
    EXPECT_EQ(file_bytes(target.c_str()), "keep");
    struct stat st {};
    // lstat looks at the name itself. With stat, a link still in place would be followed and its
    // target reported as a regular file, and the check below would pass wrongly.
    ASSERT_EQ(::lstat(path, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file_bytes(path), "overwrite");
    ::unlink(path);
    ::unlink(target.c_str());
    std::free(ipd->spool_file);
    ipd->spool_file = nullptr;
}

// ---- against the stand-in -------------------------------------------------------------------

struct text_session : stmt_session {
    // Further connection settings are appended straight after the semicolon, so they are written
    // as "NAME=value;NAME=value" without a leading semicolon.
    explicit text_session(SQLINTEGER version = SQL_OV_ODBC3, const std::string &more = "")
        : stmt_session("logged", "OPTIMIZEAUTOCOMMIT=1;" + more, version) {}
    // The rows of a query as text, "|" between values, "NULL" for NULL, one line a row; every
    // value read by SQLGetData as SQL_C_CHAR into a buffer of the given size (whole).
    std::string rows(const std::string &query)
    {
        // Uses a statement of its own, so the session's statement keeps its prepared INSERT and
        // its bound parameters while a query is run in between.
        SQLHANDLE q = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, c.handle, &q);
        std::string out;
        if (SQL_SUCCEEDED(SQLExecDirect(q, sql(query), SQL_NTS))) {
            SQLSMALLINT cols = 0;
            SQLNumResultCols(q, &cols);
            SQLRETURN frc = SQL_SUCCESS;
            // Anything other than plain SQL_SUCCESS ends the loop, a warning included, and is then
            // reported below unless it is the normal end of the data.
            while ((frc = SQLFetch(q)) == SQL_SUCCESS) {
                for (SQLSMALLINT i = 1; i <= cols; ++i) {
                    // Values must be shorter than 4096 bytes. A longer one would be cut to fit,
                    // and since a warning counts as success here, it would not show up as ERROR.
                    std::vector<char> buf(4096);
                    SQLLEN ind = 0;
                    const SQLRETURN rc = SQLGetData(q, static_cast<SQLUSMALLINT>(i), SQL_C_CHAR, buf.data(),
                                                    static_cast<SQLLEN>(buf.size()), &ind);
                    // The result is tested before the indicator, which means nothing after a
                    // failed call. A column holding the word NULL looks the same as a real NULL,
                    // so test data should avoid it where the difference matters.
                    out += (i > 1 ? "|" : "") +
                           std::string(!SQL_SUCCEEDED(rc) ? "ERROR" : ind == SQL_NULL_DATA ? "NULL" : buf.data());
                }
                out += "\n";
            }
            // A fetch that failed adds a last line with the newest native code, or 0 if there is
            // no diagnostic. The caller's comparison then fails with the code visible in its
            // message, where a bare partial result would say nothing of the cause.
            if (frc != SQL_NO_DATA)
                out += "fetch: " + std::to_string(static_cast<cli_stmt *>(q)->h.type) + " " +
                       std::to_string(cli_diag_newest(&static_cast<cli_stmt *>(q)->h) != nullptr
                                          ? cli_diag_newest(&static_cast<cli_stmt *>(q)->h)->native
                                          : 0);
        } else {
            out = "query failed";
        }
        SQLFreeHandle(SQL_HANDLE_STMT, q);
        return out;
    }
    // The whole value of column 1 of the query's first row read by SQLGetData in pieces of
    // `piece` bytes of the C type, each piece's length and result noted.
    struct pieces {
        std::string value;
        // Holds one entry for each successful call, while results also takes the call that ended
        // the reading. A value read in three pieces therefore has three lengths and four results,
        // the last being SQL_NO_DATA.
        std::vector<SQLLEN> lengths;
        std::vector<SQLRETURN> results;
    };
    // Calls SQLGetData on the same column until it stops succeeding, so the closing SQL_NO_DATA is
    // recorded and can be checked as well. If the query or the fetch fails, everything in the
    // answer is empty.
    pieces read_pieces(const std::string &query, SQLSMALLINT ctype, SQLLEN piece)
    {
        pieces p;
        SQLHANDLE q = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, c.handle, &q);
        if (SQL_SUCCEEDED(SQLExecDirect(q, sql(query), SQL_NTS)) && SQLFetch(q) == SQL_SUCCESS) {
            // Two bytes more than the driver is told about, so the buffer is slightly larger than
            // the announced piece.
            std::vector<char> buf(static_cast<size_t>(piece) + 2);
            // The bound keeps a driver that went on reporting success from hanging the test. It
            // also limits a value to 100,000 pieces.
            for (int guard = 0; guard < 100000; ++guard) {
                SQLLEN ind = 0;
                const SQLRETURN rc = SQLGetData(q, 1, ctype, buf.data(), piece, &ind);
                p.results.push_back(rc);
                if (!SQL_SUCCEEDED(rc))
                    break;
                p.lengths.push_back(ind);
                // A NULL adds no bytes, but the loop goes on: the next call has to answer
                // SQL_NO_DATA, which shows that the NULL is given once.
                if (ind == SQL_NULL_DATA)
                    continue;
                // The indicator tells how much was left before the call, not how much was copied,
                // so a binary piece holds the smaller of it and the buffer, or a full buffer when
                // the total is unknown. Character pieces end at their terminator, which means this
                // helper cannot read text with a zero byte inside.
                if (ctype == SQL_C_BINARY)
                    p.value.append(buf.data(), static_cast<size_t>(ind == SQL_NO_TOTAL || ind > piece ? piece : ind));
                else
                    p.value.append(buf.data());
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, q);
        return p;
    }
};

class ParamText : public Connect {};

// Values of several C types into CHAR, VARCHAR, DATE, DATETIME, INTERVAL, TEXT and BYTE
// columns, read back as text.
TEST_F(ParamText, ValuesReadBackThroughEachTargetType)
{
    text_session t;
    const std::string table = new_table("ptx");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table +
                                       " (k INTEGER, c CHAR(10), v VARCHAR(30), d DATE, dt DATETIME YEAR_TO_SECOND,"
                                       " iv INTERVAL DAY_TO_SECOND, tx TEXT, b BYTE)")))
        << t.native();
    // One prepared INSERT serves all rows. The parameters are bound anew before each execution
    // with other C types, so the test also covers the change of conversion on a statement that has
    // already run.
    ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"), SQL_NTS),
              SQL_SUCCESS);
    struct row {
        const char *why;
        int32_t k;
        SQLSMALLINT c_type, v_type, d_type, dt_type, iv_type, tx_type, b_type;
        std::string c, v, d, dt, iv, tx, b;   // the application's bytes ("" and a NULL flag)
        // When set, all columns except k are sent as NULL through their length indicators, and the
        // strings above are ignored.
        bool nulls;
        const char *read_back;
    };
    SQL_TIMESTAMP_STRUCT ts{2001, 2, 3, 4, 5, 6, 0};
    SQL_DATE_STRUCT dd{1999, 12, 31};
    const int32_t n42 = 42;
    const double tenth = 0.1;
    // The minutes are left at zero, which is why the second row reads back "3 04:00:06".
    SQL_INTERVAL_STRUCT iv{};
    iv.interval_type = SQL_IS_DAY_TO_SECOND;
    iv.intval.day_second.day = 3;
    iv.intval.day_second.hour = 4;
    iv.intval.day_second.second = 6;
    // The expected lines show what the columns do to the values: CHAR(10) pads with blanks, so 42
    // comes back with eight of them and an empty string as ten, while VARCHAR and TEXT keep an
    // empty string empty. BYTE is read as hexadecimal, two digits a byte, so the bytes 00 01
    // appear as "0001".
    const std::vector<row> rows = {
        {"text everywhere", 1, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR,
         "abc", "naïve", "2024-02-29", "{ts '2024-02-29 13:14:15'}", "{INTERVAL '3 04:05:06' DAY TO SECOND}",
         "a long text", "0A1BFF", false,
         "1|abc       |naïve|2024-02-29|2024-02-29 13:14:15|3 04:05:06|a long text|0A1BFF"},
        {"structures and numbers", 2, SQL_C_SLONG, SQL_C_DOUBLE, SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP,
         SQL_C_INTERVAL_DAY_TO_SECOND, SQL_C_DOUBLE, SQL_C_BINARY, raw_of(n42), raw_of(tenth), raw_of(dd), raw_of(ts),
         raw_of(iv), raw_of(tenth), std::string("\x00\x01", 2), false,
         "2|42        |0.1|1999-12-31|2001-02-03 04:05:06|3 04:00:06|0.1|0001"},
        {"NULLs", 3, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_BINARY, SQL_C_CHAR, SQL_C_CHAR, "", "", "",
         "", "", "", "", true, "3|NULL|NULL|NULL|NULL|NULL|NULL|NULL"},
        {"empty TEXT and BYTE", 4, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR,
         SQL_C_BINARY, "", "", "2000-01-01", "2000-01-01 00:00:00", "0 00:00:00", "", "", false,
         "4|          ||2000-01-01|2000-01-01 00:00:00|0 00:00:00||"},
    };
    std::string expected;
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        int32_t k = r.k;
        std::vector<std::string> values = {r.c, r.v, r.d, r.dt, r.iv, r.tx, r.b};
        const SQLSMALLINT ctypes[] = {r.c_type, r.v_type, r.d_type, r.dt_type, r.iv_type, r.tx_type, r.b_type};
        const SQLSMALLINT sqltypes[] = {SQL_CHAR, SQL_VARCHAR, SQL_TYPE_DATE, SQL_TYPE_TIMESTAMP,
                                        SQL_INTERVAL_DAY_TO_SECOND, SQL_LONGVARCHAR, SQL_LONGVARBINARY};
        // The sizes follow the parameters after k: 10 and 30 are the declared widths of c and v,
        // 10 is the length of a date as text and 19 that of a timestamp to the second. TEXT and
        // BYTE get 0, for no size given.
        const SQLULEN sizes[] = {10, 30, 10, 19, 12, 0, 0};
        // Growing the outer vector moves the inner ones, but their storage stays where it is, so
        // the data pointers already bound remain valid until the statement is executed.
        std::vector<std::vector<char>> bufs;
        // Given its full size at once because the address of each element is bound; adding
        // elements one by one could move those already handed to the driver.
        std::vector<SQLLEN> lens(7);
        SQLLEN klen = 0;
        ASSERT_EQ(SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, &klen),
                  SQL_SUCCESS);
        for (size_t i = 0; i < 7; ++i) {
            bufs.emplace_back(values[i].begin(), values[i].end());
            // The extra zero gives even an empty value a real buffer to point at. It is not
            // counted in the length set below.
            bufs.back().push_back(0);
            // Character and binary values have a length of their own. For a number or structure
            // the C type fixes the size, so 0 is given and serves merely as "not NULL".
            const bool text = ctypes[i] == SQL_C_CHAR || ctypes[i] == SQL_C_BINARY;
            lens[i] = r.nulls ? SQL_NULL_DATA : text ? static_cast<SQLLEN>(values[i].size()) : 0;
            // Parameter 1 is the key, bound above, so element i goes to parameter i + 2.
            ASSERT_EQ(SQLBindParameter(t.stmt, static_cast<SQLUSMALLINT>(i + 2), SQL_PARAM_INPUT, ctypes[i],
                                       sqltypes[i], sizes[i], 0, bufs.back().data(),
                                       static_cast<SQLLEN>(bufs.back().size()), &lens[i]),
                      SQL_SUCCESS);
        }
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(t.stmt))) << t.native();
        expected += std::string(r.read_back) + "\n";
    }
    // The table is read once, after the last row. ORDER BY k gives the lines in the order in which
    // the expected text was built, as the keys rise from 1 to 4.
    EXPECT_EQ(t.rows("SELECT * FROM " + table + " ORDER BY k"), expected);
}

// TEXT and BYTE read by SQLGetData: a NULL once, a 3000-byte value into a 1000-byte buffer in
// pieces that report what was left, an empty BYTE as text, BYTE as hexadecimal in pieces.
TEST_F(ParamText, TextAndByteReadInPieces)
{
    text_session t;
    const std::string table = new_table("ptp");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (k INTEGER, tx TEXT, b BYTE)"))) << t.native();
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += static_cast<char>('a' + i % 26);
    ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    int32_t k = 0;
    // The text buffer has no terminator, so each execution must find a real length in tl; SQL_NTS
    // would read past the end.
    std::vector<char> tx(big.begin(), big.end()), b(4);
    SQLLEN tl = 0, bl = 0;
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, tx.data(), 0, &tl);
    SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, b.data(), 4, &bl);
    // Row 1 has both values, row 2 a NULL TEXT beside an empty BYTE, and row 3 the reverse, so
    // NULL and empty are each met in both columns.
    const struct {
        int32_t k;
        SQLLEN tl, bl;
    } inserts[] = {{1, 3000, 4}, {2, SQL_NULL_DATA, 0}, {3, 0, SQL_NULL_DATA}};
    std::memcpy(b.data(), "\x01\xAB\x00\xFF", 4);
    // The parameters are bound to these variables just once. The driver reads them at each
    // SQLExecute, so changing them between executions is enough to insert another row.
    for (const auto &i : inserts) {
        k = i.k;
        tl = i.tl;
        bl = i.bl;
        EXPECT_EQ(SQLExecute(t.stmt), SQL_SUCCESS) << t.native();
    }
    const std::string from = "SELECT ";
    const std::string where = " FROM " + table + " WHERE k = ";
    struct piece_case {
        const char *why;
        std::string query;
        SQLSMALLINT ctype;
        SQLLEN buffer;
        std::string value;
        std::vector<SQLLEN> lengths;
        std::vector<SQLRETURN> results;
    };
    // Each length is what remained before that call, so 3000 bytes read 1000 at a time report
    // 3000, 2000 and 1000. As text the buffer must be 1001, one byte being the terminator.
    // Hexadecimal into 4 bytes has room for 3 digits, but since a byte's two digits stay together,
    // it advances by 2: 8, 6, 4, 2. The binary buffer of 3 gives 4 and then 1.
    const std::vector<piece_case> cases = {
        {"3000 bytes of TEXT into 1000 bytes", from + "tx" + where + "1", SQL_C_BINARY, 1000, big,
         {3000, 2000, 1000},
         {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS, SQL_NO_DATA}},
        {"3000 bytes of TEXT as text into 1001 bytes", from + "tx" + where + "1", SQL_C_CHAR, 1001, big,
         {3000, 2000, 1000},
         {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS, SQL_NO_DATA}},
        {"a NULL TEXT once", from + "tx" + where + "2", SQL_C_CHAR, 10, "", {SQL_NULL_DATA},
         {SQL_SUCCESS, SQL_NO_DATA}},
        {"an empty TEXT once", from + "tx" + where + "3", SQL_C_CHAR, 10, "", {0}, {SQL_SUCCESS, SQL_NO_DATA}},
        {"an empty BYTE as text", from + "b" + where + "2", SQL_C_CHAR, 10, "", {0}, {SQL_SUCCESS, SQL_NO_DATA}},
        {"BYTE as hexadecimal, a byte's digits never split", from + "b" + where + "1", SQL_C_CHAR, 4, "01AB00FF",
         {8, 6, 4, 2},
         {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS, SQL_NO_DATA}},
        {"BYTE into a binary buffer", from + "b" + where + "1", SQL_C_BINARY, 3, std::string("\x01\xAB\x00\xFF", 4),
         {4, 1}, {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS, SQL_NO_DATA}},
        {"TEXT as a number", from + "'12' || tx" + where + "3", SQL_C_CHAR, 10, "12", {2}, {SQL_SUCCESS, SQL_NO_DATA}},
    };
    for (const piece_case &c : cases) {
        SCOPED_TRACE(c.why);
        // The query is run afresh for every case, so the reading starts at the beginning of the
        // value again.
        const text_session::pieces p = t.read_pieces(c.query, c.ctype, c.buffer);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.lengths, c.lengths);
        EXPECT_EQ(p.results, c.results);
    }
    // TEXT text into numbers and dates, read whole.
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (4, '2024-02-29', NULL)")));
    // The blanks on both sides are part of the stored text, and the conversion to an integer below
    // must pass over them.
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("INSERT INTO " + table + " VALUES (5, '  -17 ', NULL)")));
    SQLHANDLE q = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, t.c.handle, &q);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(q, sql("SELECT tx FROM " + table + " WHERE k = 4"), SQL_NTS)));
    ASSERT_EQ(SQLFetch(q), SQL_SUCCESS);
    SQL_DATE_STRUCT day{};
    SQLLEN ind = 0;
    EXPECT_EQ(SQLGetData(q, 1, SQL_C_TYPE_DATE, &day, sizeof day, &ind), SQL_SUCCESS);
    // Folds the three fields into one number so that a single comparison covers them: 2024 * 10000
    // + 2 * 100 + 29 = 20240229.
    EXPECT_EQ(day.year * 10000 + day.month * 100 + day.day, 20240229);
    // The first cursor is still open after one fetch and must be closed before the same statement
    // can run another query.
    SQLFreeStmt(q, SQL_CLOSE);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(q, sql("SELECT tx FROM " + table + " WHERE k = 5"), SQL_NTS)));
    ASSERT_EQ(SQLFetch(q), SQL_SUCCESS);
    int32_t n = 0;
    EXPECT_EQ(SQLGetData(q, 1, SQL_C_SLONG, &n, sizeof n, &ind), SQL_SUCCESS);
    EXPECT_EQ(n, -17);
    SQLFreeHandle(SQL_HANDLE_STMT, q);
}

// TEXT and BYTE values put by SQLPutData in pieces (a 2048-byte value, 100,000 bytes in
// pieces that end inside characters, an empty value, a NULL), read back whole.
TEST_F(ParamText, ValuesPutInPieces)
{
    // The values are not bound but asked for: SQLExecute answers SQL_NEED_DATA, each SQLParamData
    // names the next parameter wanted, SQLPutData supplies its pieces, and the SQLParamData after
    // the last one completes the INSERT.
    text_session t;
    const std::string table = new_table("ptd");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (k INTEGER, tx TEXT, b BYTE)"))) << t.native();
    ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    int32_t k = 0;
    // Both parameters share this indicator. It has to stay in scope with an unchanged value, since
    // the driver reads it again at every execution.
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
    // Just the addresses count: SQLParamData gives back the pointer that was bound, and comparing
    // it with &tx_token tells which parameter is being asked for.
    char tx_token = 't', b_token = 'b';
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, &tx_token, 0, &at_exec);
    SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, &b_token, 0, &at_exec);
    // The repeated string is 15 bytes long in UTF-8, so the loop stops at 6667 copies, or 100,005
    // bytes. Pieces of 7 bytes share no factor with 15, so the cuts wander through the string; the
    // third one, after 21 bytes, falls between the two bytes of an accented letter.
    std::string accented;
    while (accented.size() < 100000)
        accented += "ñandú 日本 ";
    // The remainder by 251 does not line up with the pieces of 1024: the second piece starts with
    // 1024 % 251 = 20 and not 0, so exchanged or repeated pieces would be noticed. Zero bytes
    // occur as well.
    std::string bytes2048;
    for (int i = 0; i < 2048; ++i)
        bytes2048 += static_cast<char>(i % 251);
    struct put_case {
        const char *why;
        std::string text, bytes;
        size_t piece;               // bytes a SQLPutData call; 0: one NULL piece
        std::string read_back_tx;   // "NULL" for NULL
    };
    const std::vector<put_case> cases = {
        {"2048 bytes each in two pieces", std::string(2048, 'x'), bytes2048, 1024, std::string(2048, 'x')},
        {"100,000 bytes of UTF-8 in pieces of 7", accented, bytes2048, 7, accented},
        {"an empty value", "", "", 5, ""},
        {"NULL pieces", "", "", 0, "NULL"},
    };
    for (const put_case &c : cases) {
        SCOPED_TRACE(c.why);
        // The key is the position of the case in the vector, found from its address; this works
        // because the loop variable is a reference into the vector and not a copy.
        k = static_cast<int32_t>(&c - cases.data());
        ASSERT_EQ(SQLExecute(t.stmt), SQL_NEED_DATA) << t.native();
        SQLPOINTER token = nullptr;
        // Each call also finishes the parameter before it. The loop ends on any result other than
        // SQL_NEED_DATA, a failure included, which is why the native code is checked after it.
        for (SQLRETURN rc = SQLParamData(t.stmt, &token); rc == SQL_NEED_DATA; rc = SQLParamData(t.stmt, &token)) {
            const std::string &v = token == &tx_token ? c.text : c.bytes;
            if (c.piece == 0) {
                // A single call with SQL_NULL_DATA makes the whole parameter NULL; no bytes go
                // with it, so the pointer may be null.
                EXPECT_EQ(SQLPutData(t.stmt, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
                continue;
            }
            // The loop below makes no call for an empty value, so one call of length 0 is made
            // here to supply a value that is empty.
            if (v.empty()) {
                EXPECT_EQ(SQLPutData(t.stmt, const_cast<char *>(""), 0), SQL_SUCCESS);
            }
            for (size_t at = 0; at < v.size(); at += c.piece) {
                const size_t n = std::min(c.piece, v.size() - at);
                ASSERT_EQ(SQLPutData(t.stmt, const_cast<char *>(v.data() + at), static_cast<SQLLEN>(n)), SQL_SUCCESS)
                    << t.native();
            }
        }
        EXPECT_EQ(t.native(), 0);
        const std::string where = " FROM " + table + " WHERE k = " + std::to_string(k);
        // The buffer is smaller than the long text, so that value comes back in more than one
        // piece, which read_pieces joins.
        const text_session::pieces tx = t.read_pieces("SELECT tx" + where, SQL_C_CHAR, 70000);
        const text_session::pieces b = t.read_pieces("SELECT b" + where, SQL_C_BINARY, 70000);
        EXPECT_EQ(c.piece == 0 ? "NULL" : tx.value, c.read_back_tx);
        if (c.piece != 0) {
            EXPECT_EQ(b.value, c.bytes);
        } else {
            // A NULL must be reported through the indicator, once and with no other piece; an
            // empty value would have given a length of 0.
            EXPECT_EQ(b.lengths, std::vector<SQLLEN>{SQL_NULL_DATA});
        }
    }
}

// A rowset of 50 rows with 30 TEXT columns bound, fetched at once: every value of every row
// is in its place, in order, over as many fetch rounds as the fetch buffer needs.
TEST_F(ParamText, RowsetOfTextColumns)
{
    text_session t;
    const std::string table = new_table("ptr");
    // WIDTH is the space for one value. The longest, such as "r48c29+", has 7 characters, so
    // nothing is cut.
    constexpr int COLS = 30, ROWS = 50, WIDTH = 24;
    std::string create = "CREATE TABLE " + table + " (k INTEGER";
    for (int c = 0; c < COLS; ++c)
        create += ", t" + std::to_string(c) + " TEXT";
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct(create + ")"))) << t.native();
    // Row and column are written into the value, so a misplaced one tells where it came from. Rows
    // divisible by 7 lack the plus sign, which makes the lengths differ from row to row: "r7c0"
    // beside "r8c0+". A length taken from the wrong row can then be seen.
    auto value = [](int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c) + (r % 7 == 0 ? "" : "+"); };
    for (int r = 0; r < ROWS; ++r) {
        std::string insert = "INSERT INTO " + table + " VALUES (" + std::to_string(r);
        for (int c = 0; c < COLS; ++c)
            insert += (r == 3 && c == 5) ? ", NULL" : ", '" + value(r, c) + "'";
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct(insert + ")"))) << t.native();
    }
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // Binding is by column: each column has one block in which row r starts at r * WIDTH, with a
    // separate array of lengths. The driver steps through the block by the buffer length given to
    // SQLBindCol, so that must be WIDTH too.
    std::vector<std::vector<char>> cols(COLS, std::vector<char>(ROWS * WIDTH));
    std::vector<std::vector<SQLLEN>> lens(COLS, std::vector<SQLLEN>(ROWS));
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(ROWS);
    // The attribute takes the number itself in the pointer argument, not the address of a
    // variable.
    ASSERT_EQ(SQLSetStmtAttr(t.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(ROWS), 0), SQL_SUCCESS);
    SQLSetStmtAttr(t.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(t.stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    for (int c = 0; c < COLS; ++c)
        ASSERT_EQ(SQLBindCol(t.stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, cols[c].data(), WIDTH, lens[c].data()),
                  SQL_SUCCESS);
    // The key is left out of the select list, so column t0 is result column 1, matching the c + 1
    // used for binding; the key still orders the rows.
    std::string select = "SELECT t0";
    for (int c = 1; c < COLS; ++c)
        select += ", t" + std::to_string(c);
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct(select + " FROM " + table + " ORDER BY k"))) << t.native();
    // Marks the end of the wire log just before the fetch, so that the messages examined below
    // belong to this fetch alone.
    const size_t from = Servers::get().wire_size();
    ASSERT_EQ(SQLFetch(t.stmt), SQL_SUCCESS) << t.native();
    // The values of each round come in one exchange, asked for from the last to the first.
    const std::string wire = Servers::get().wire_sent_since(from);
    // "SQ_FETARRSIZE SQ_ID " is 20 characters long, so the first SQ_FETCHBLOB must be the one that
    // directly follows that pair. If neither text is found the check fails too, because the sum
    // then no longer equals the not-found value.
    EXPECT_EQ(wire.find("SQ_FETCHBLOB"), wire.find("SQ_FETARRSIZE SQ_ID SQ_FETCHBLOB") + 20) << wire.substr(0, 200);
    ASSERT_EQ(fetched, static_cast<SQLULEN>(ROWS));
    int wrong = 0;
    for (int r = 0; r < ROWS; ++r) {
        EXPECT_EQ(status[r], SQL_ROW_SUCCESS) << "row " << r;
        for (int c = 0; c < COLS; ++c) {
            const char *got = cols[c].data() + r * WIDTH;
            const bool null = r == 3 && c == 5;
            // For a NULL the indicator alone is compared, as the buffer has no meaning then.
            // Otherwise both the length and the bytes up to the terminator must match.
            const bool right = null ? lens[c][r] == SQL_NULL_DATA
                                    : lens[c][r] == static_cast<SQLLEN>(value(r, c).size()) && value(r, c) == got;
            if (!right) {
                ADD_FAILURE() << "row " << r << " column " << c << ": " << got << " length " << lens[c][r];
                // Gives up at the sixth wrong value, since one shift would otherwise report up to
                // 1500 failures.
                if (++wrong > 5)
                    return;
            }
        }
    }
    EXPECT_EQ(SQLFetch(t.stmt), SQL_NO_DATA);
}

// SQLGetData on the TEXT and BYTE columns of a rowset fetched several rows a request, on the
// row the cursor stands on (a forward-only cursor's is its rowset's last): each value is a
// deferred read of its own (SQ_FETARRSIZE, SQ_ID, SQ_FETCHBLOB), asked for once and given in
// pieces; NULL and empty values ask for nothing.  Rowsets that end short of the array are
// read too, two columns of one row one after the other, and a column read beside a bound
// TEXT column whose values come at the end of each fetch.
TEST_F(ParamText, GetDataAcrossARowset)
{
    text_session t;
    const std::string table = new_table("ptw");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (k INTEGER, tx TEXT, b BYTE, n TEXT)")))
        << t.native();
    constexpr int ROWS = 7;
    // Steps of 7 run through the whole alphabet before repeating, and r shifts the start, so texts
    // of different rows differ from their first byte: row 2 begins with "c" and row 5 with "f".
    const auto pattern = [](int r, size_t n) {
        std::string v;
        for (size_t i = 0; i < n; ++i)
            v += static_cast<char>('a' + (i * 7 + static_cast<size_t>(r)) % 26);
        return v;
    };
    // Row r's values, index r - 1; "NULL" marks a NULL.
    const std::vector<std::string> texts = {"one",  pattern(2, 2500), "three", "NULL", pattern(5, 1500),
                                            "",     "seven, the last row"};
    // Row r gets r * 300 bytes that cycle through 0, 0xFF and r, so the values contain zero bytes
    // and name their row. Row 4 is NULL and row 6 empty, the same rows as in texts, which lets one
    // test on the row cover both columns.
    std::vector<std::string> blobs;
    for (int r = 1; r <= ROWS; ++r) {
        std::string v;
        for (int i = 0; i < r * 300; ++i)
            v += static_cast<char>(i % 3 == 0 ? 0 : i % 3 == 1 ? 0xFF : r);
        blobs.push_back(r == 4 ? "NULL" : r == 6 ? "" : v);
    }
    // Column n holds numbers as text, read as integers.
    const auto number = [](int r) { return r == 4 ? std::string("NULL") : " " + std::to_string(r * 1111); };
    ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    for (int r = 1; r <= ROWS; ++r) {
        int32_t k = r;
        std::string n = number(r);
        SQLLEN nl = r == 4 ? SQL_NULL_DATA : SQL_NTS;
        std::string tx = texts[r - 1], b = blobs[r - 1];
        SQLLEN tl = tx == "NULL" ? SQL_NULL_DATA : static_cast<SQLLEN>(tx.size());
        SQLLEN bl = b == "NULL" ? SQL_NULL_DATA : static_cast<SQLLEN>(b.size());
        // The terminators are added after the lengths were taken, so they are not sent as part of
        // the values.
        tx += '\0';
        b += '\0';
        SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
        SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, tx.data(), 0, &tl);
        SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, b.data(), 0, &bl);
        SQLBindParameter(t.stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, n.data(), 0, &nl);
        ASSERT_EQ(SQLExecute(t.stmt), SQL_SUCCESS) << t.native();
    }
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // The parameters still point at variables of the loop above, which no longer exist; dropping
    // the bindings removes those pointers.
    SQLFreeStmt(t.stmt, SQL_RESET_PARAMS);
    const auto hex = [](const std::string &v) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char ch : v)
            out += std::string{digits[ch >> 4], digits[ch & 15]};
        return out;
    };
    // One column to read through SQLGetData: its number, the C type asked for and the buffer size
    // in bytes, for wide text too.
    struct read {
        SQLUSMALLINT column;
        SQLSMALLINT ctype;
        SQLLEN piece;
    };
    struct rowset_case {
        const char *why;
        SQLULEN rowset;
        std::vector<read> reads;
        bool bind_text = false;     // TEXT bound too: its values are read at the fetch's end
    };
    // The rowset size decides which rows SQLGetData meets, as the cursor stands on the last row of
    // each rowset. With 7 rows, rowsets of 3 end on rows 3, 6 and 7, and rowsets of 2 on rows 2,
    // 4, 6 and 7. The NULL row 4 is thus reached by the rowsets of 2, the empty row 6 by both, and
    // each of these sizes finishes with a short rowset of one row.
    const std::vector<rowset_case> cases = {
        {"TEXT as text in pieces, rowsets of 3", 3, {{2, SQL_C_CHAR, 1000}}},
        {"TEXT whole, rowsets of 2, then BYTE of the same row", 2, {{2, SQL_C_CHAR, 4096}, {3, SQL_C_BINARY, 4096}}},
        {"BYTE in binary pieces, rowsets of 3", 3, {{3, SQL_C_BINARY, 700}}},
        {"BYTE as hexadecimal pieces, rowsets of 2", 2, {{3, SQL_C_CHAR, 501}}},
        {"TEXT as wide text in pieces, rowsets of 3", 3, {{2, SQL_C_WCHAR, 998}}},
        {"TEXT and BYTE, one rowset of every row", 7, {{3, SQL_C_BINARY, 1000}, {2, SQL_C_CHAR, 1000}}},
        {"TEXT as an integer, rowsets of 3", 3, {{4, SQL_C_SLONG, 4}}},
        {"BYTE while TEXT is bound, rowsets of 3", 3, {{3, SQL_C_BINARY, 1000}}, true},
    };
    for (const rowset_case &c : cases) {
        SCOPED_TRACE(c.why);
        SQLHANDLE q = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, t.c.handle, &q), SQL_SUCCESS);
        std::vector<int32_t> keys(c.rowset);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(q, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(c.rowset), 0);
        SQLSetStmtAttr(q, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLBindCol(q, 1, SQL_C_SLONG, keys.data(), 0, nullptr);
        // Large enough for the longest text, 2500 bytes and its terminator, so bound values are
        // not cut and the fetch returns plain SQL_SUCCESS, which the loop condition demands.
        constexpr SQLLEN BOUND = 3000;
        std::vector<char> bound(c.rowset * BOUND);
        std::vector<SQLLEN> bound_len(c.rowset);
        if (c.bind_text)
            SQLBindCol(q, 2, SQL_C_CHAR, bound.data(), BOUND, bound_len.data());
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(q, sql("SELECT k, tx, b, n FROM " + table + " ORDER BY k"), SQL_NTS)));
        int rowsets = 0;
        SQLRETURN frc = SQL_SUCCESS;
        while ((frc = SQLFetch(q)) == SQL_SUCCESS) {
            ++rowsets;
            ASSERT_GT(fetched, 0U);
            // The key in the last row fetched tells which row SQLGetData will read. In the third
            // rowset of 3 that is min(9, 7) = 7, so a short rowset must not be counted as a full
            // one.
            const int r = keys[fetched - 1];
            ASSERT_EQ(r, static_cast<int>(std::min<SQLULEN>(rowsets * c.rowset, ROWS)));
            // Checks the bound values before any SQLGetData call, so an error in the fetch itself
            // is not blamed on the reads that follow.
            for (SQLULEN i = 0; c.bind_text && i < fetched; ++i) {
                const std::string &want = texts[keys[i] - 1];
                if (want == "NULL")
                    EXPECT_EQ(bound_len[i], SQL_NULL_DATA) << "bound row " << keys[i];
                else
                    EXPECT_EQ(std::string(bound.data() + i * BOUND), want) << "bound row " << keys[i];
            }
            for (const read &rd : c.reads) {
                SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(rd.column));
                const std::string stored = rd.column == 2 ? texts[r - 1] : rd.column == 3 ? blobs[r - 1] : number(r);
                const bool null = stored == "NULL";
                // BYTE read as characters is expected in hexadecimal, and a number without its
                // leading blank, as stoi skips it. For a NULL the result is not used.
                const std::string want = rd.column == 3 && rd.ctype == SQL_C_CHAR ? hex(stored)
                                         : rd.ctype == SQL_C_SLONG && !null   ? std::to_string(std::stoi(stored))
                                                                              : stored;
                const SQLLEN unit = rd.ctype == SQL_C_WCHAR ? 2 : 1;
                // The bytes of data one call can bring: binary fills the buffer, while text gives
                // up one unit for the terminator. That is 999 of 1000 for narrow text, 500 of 501
                // for hexadecimal, and 996 of 998 for wide text, which is 498 characters.
                const SQLLEN room = rd.ctype == SQL_C_BINARY ? rd.piece : rd.piece / unit * unit - unit;
                std::vector<char> buf(static_cast<size_t>(rd.piece));
                std::string got;
                SQLLEN first = 0;
                const size_t from = Servers::get().wire_size();
                for (int n = 0;; ++n) {
                    SQLLEN ind = 0;
                    const SQLRETURN rc = SQLGetData(q, rd.column, rd.ctype, buf.data(), rd.piece, &ind);
                    if (rc == SQL_NO_DATA)
                        break;
                    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << "piece " << n;
                    // The first indicator reports the length of the whole value, and it is
                    // compared with the expected length after the loop.
                    if (n == 0)
                        first = ind;
                    if (ind == SQL_NULL_DATA) {
                        ASSERT_TRUE(null);
                        continue;
                    }
                    // A fixed-size type comes in one call, so the loop ends here. Its indicator is
                    // the size of the integer and not of the text, so first is replaced by the
                    // number of digits to let the common length check below hold.
                    if (rd.ctype == SQL_C_SLONG) {
                        int32_t v = 0;
                        std::memcpy(&v, buf.data(), sizeof v);
                        got = std::to_string(v);
                        first = static_cast<SQLLEN>(got.size());
                        break;
                    }
                    // A warning must come exactly when more was left than fits. The 2500
                    // characters of row 2 with room for 999 go as 2500 and 1501 with a warning,
                    // then 502 without one.
                    ASSERT_EQ(rc == SQL_SUCCESS_WITH_INFO, ind > room) << "piece " << n;
                    const SQLLEN took = std::min(ind, room);
                    // For wide text the step is two bytes and the first of each pair is kept,
                    // which gives the character on a little-endian machine because the test texts
                    // are plain ASCII.
                    for (SQLLEN i = 0; i < took; i += unit)
                        got += buf[static_cast<size_t>(i)];
                }
                const std::string sent = Servers::get().wire_sent_since(from);
                if (null) {
                    EXPECT_EQ(first, SQL_NULL_DATA);
                } else {
                    EXPECT_EQ(got, want);
                    // The indicator counts bytes, so wide text reports twice the number of
                    // characters: "three" gives 10.
                    EXPECT_EQ(first, static_cast<SQLLEN>(want.size()) * unit);
                }
                // The value is asked for once, as a deferred read; NULL and empty ones not at all.
                if (null || stored.empty())
                    EXPECT_EQ(sent.find("SQ_FETCHBLOB"), std::string::npos) << sent;
                else
                    EXPECT_EQ(sent.rfind("SQ_FETARRSIZE SQ_ID SQ_FETCHBLOB", 0), 0U) << sent;
                // The first and last occurrence being the same means that there is at most one
                // request, however many pieces were read. For NULL and empty values both searches
                // find nothing, which is equal as well.
                EXPECT_EQ(sent.find("SQ_FETCHBLOB"), sent.rfind("SQ_FETCHBLOB")) << sent;
            }
        }
        EXPECT_EQ(frc, SQL_NO_DATA);
        // The division rounds up to count the short rowset at the end: (7 + 3 - 1) / 3 = 3, (7 + 2
        // - 1) / 2 = 4 and (7 + 7 - 1) / 7 = 1.
        EXPECT_EQ(rowsets, static_cast<int>((ROWS + c.rowset - 1) / c.rowset));
        SQLFreeHandle(SQL_HANDLE_STMT, q);
    }
}

// Takes two digits a byte, so "0A1B" gives two bytes. A single digit left at the end is ignored,
// and a pair that does not begin with a hexadecimal digit makes stoi throw.
std::string unhex(const char *hex)
{
    std::string out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
        out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

struct code_set_put {
    const char *why;
    const char *client_locale, *db_locale;
    const char *text;               // in the client's code set, hexadecimal
    size_t piece;                   // SQLPutData pieces that end inside characters
};

// TEXT put in pieces that end inside characters, translated into the database's code set:
// the bytes of a cut character wait for the next piece, and the text reads back whole.  A
// value that ends inside a character is refused (-21001) and nothing is inserted.
TEST_F(ParamText, TextPutInPiecesThroughCodeSets)
{
    const std::vector<code_set_put> cases = {
        {"a UTF-8 client against an EUC-JP database", "en_US.utf8", "ja_JP.ujis",
         "e69db1e4baac20e382abe3838a2061626320e4b882", 5},
        {"a CP1252 client against a UTF-8 database", "en_US.CP1252", "en_US.utf8", "436166e9208035209620937194", 3},
    };
    for (const code_set_put &c : cases) {
        SCOPED_TRACE(c.why);
        // The locales are fixed when the connection is opened, so each case needs a session of its
        // own.
        text_session t(SQL_OV_ODBC3, std::string("CLIENT_LOCALE=") + c.client_locale + ";DB_LOCALE=" + c.db_locale);
        const std::string table = new_table("ptc");
        ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (k INTEGER, tx TEXT)"))) << t.native();
        ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
        int32_t k = 1;
        SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
        char token = 't';
        SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
        SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, &token, 0, &at_exec);
        const std::string text = unhex(c.text);
        // Runs the prepared INSERT once with v as the text, put in the case's piece size. The
        // answer is the result of the last SQLParamData, the call that ends the value and
        // completes the INSERT, so an error in the final character appears there and not in
        // SQLPutData. The key is read from k, which the caller sets beforehand.
        auto put = [&](const std::string &v) {
            SQLPOINTER got = nullptr;
            EXPECT_EQ(SQLExecute(t.stmt), SQL_NEED_DATA) << t.native();
            EXPECT_EQ(SQLParamData(t.stmt, &got), SQL_NEED_DATA);
            for (size_t at = 0; at < v.size(); at += c.piece)
                EXPECT_EQ(SQLPutData(t.stmt, const_cast<char *>(v.data() + at),
                                     static_cast<SQLLEN>(std::min(c.piece, v.size() - at))),
                          SQL_SUCCESS)
                    << t.native();
            return SQLParamData(t.stmt, &got);
        };
        EXPECT_EQ(put(text), SQL_SUCCESS) << t.native();
        EXPECT_EQ(t.read_pieces("SELECT tx FROM " + table + " WHERE k = 1", SQL_C_CHAR, 200).value, text);
        // The refusal can be tried just where the client's code set has characters of several
        // bytes to cut, so the CP1252 case stops here.
        if (t.c.dbc()->text_marker != 1 || std::string(c.client_locale) != "en_US.utf8")
            continue;
        // The narrow driver translates: a value cut inside its last character is refused.
        k = 2;
        // 0xE4 opens a three-byte character in UTF-8. Its other two bytes do not come, so the
        // error can be known only when the value is ended.
        EXPECT_EQ(put(text + "\xE4"), SQL_ERROR);
        // The driver's error, and the server's answer to the value cut short (SQ_FERR).
        std::vector<SQLINTEGER> natives;
        // Record numbers start at 1, and the first number without a record ends the loop.
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[6] = {}, message[256] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT n = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, t.stmt, i, state, &native, message, sizeof message, &n)))
                break;
            natives.push_back(native);
        }
        // Sorting makes the comparison independent of the order in which the driver ranks its own
        // error and the server's.
        std::sort(natives.begin(), natives.end());
        EXPECT_EQ(natives, (std::vector<SQLINTEGER>{-21001, -282}));
        EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table + " WHERE k = 2"), "0\n");
    }
}

// A spool file that is gone when its value is to be sent: -461, SQ_FERR in place of the value
// (the server answers -282), nothing inserted; the statement runs again afterwards.
TEST_F(ParamText, ASpoolFileThatIsGone)
{
    text_session t;
    const std::string table = new_table("ptg");
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("CREATE TABLE " + table + " (k INTEGER, tx TEXT)"))) << t.native();
    ASSERT_EQ(SQLPrepare(t.stmt, sql("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    int32_t k = 1;
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
    char token = 't';
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, &token, 0, &at_exec);
    // The failing run comes first. The table is then still empty, so a count of 0 proves that
    // nothing was inserted, and the second run shows that the same prepared statement still works
    // without being prepared again.
    for (const bool remove : {true, false}) {
        SCOPED_TRACE(remove ? "the file removed" : "the file kept");
        SQLPOINTER got = nullptr;
        ASSERT_EQ(SQLExecute(t.stmt), SQL_NEED_DATA) << t.native();
        ASSERT_EQ(SQLParamData(t.stmt, &got), SQL_NEED_DATA);
        ASSERT_EQ(SQLPutData(t.stmt, const_cast<char *>("spooled"), 7), SQL_SUCCESS);
        // Record 2 belongs to the second parameter. The file exists as soon as the first piece has
        // been put, and its name is read from the record before SQLParamData sends the value and
        // clears it.
        const char *path = t.s()->ipd.recs[2].spool_file;
        ASSERT_NE(path, nullptr);
        if (remove) {
            // Removed between the last piece and the SQLParamData that sends the value, the one
            // moment at which the driver relies on the file without having it open from the test's
            // point of view.
            ASSERT_EQ(::unlink(path), 0);
        }
        const SQLRETURN rc = SQLParamData(t.stmt, &got);
        if (!remove) {
            EXPECT_EQ(rc, SQL_SUCCESS) << t.native();
            continue;
        }
        EXPECT_EQ(rc, SQL_ERROR);
        std::vector<SQLINTEGER> natives;
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[6] = {}, message[256] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT n = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, t.stmt, i, state, &native, message, sizeof message, &n)))
                break;
            natives.push_back(native);
        }
        std::sort(natives.begin(), natives.end());
        EXPECT_EQ(natives, (std::vector<SQLINTEGER>{-461, -282}));
        EXPECT_EQ(t.rows("SELECT COUNT(*) FROM " + table), "0\n");
    }
    // A single line is expected: the second run's row is there and the first run left none.
    EXPECT_EQ(t.rows("SELECT tx FROM " + table), "spooled\n");
}

} // namespace
