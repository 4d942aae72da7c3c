// The COBOL call interface without a server: the PIC X field rules (out-field cut and blank
// fill, in-fields of 256 and 257 bytes, names of 128 and 129 characters), COBOL mode around
// a call, the message entry with its one substitution, the COBOL sqlca, the break-callback
// routine name, the field list of GET DESCRIPTOR, the date and number entries, and eight
// threads formatting at once.
#include "core/tests/msg_fixture.h"
#include "core/tcb.h"
#include "datetime.h"
#include "sqlca.h"
#include "sqldesc.h"
#include "sqliapi.h"
#include "sqlimt.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqltypes.h"
#include "zcobol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixture of the tests below. SetUp installs a message file of four texts before each test, so the
// message entry and the error calls find numbers -413 to -410 without a server. The helpers read
// the calling thread's control block and SQL code, and build the byte record that ZCO_MSG takes.
// Most inputs go in by address with explicit lengths, and out-fields are pre-filled with '#' where
// a test must see which bytes a call wrote.
class Zco : public msg_test::MsgFiles {
protected:
    void SetUp() override
    {
        MsgFiles::SetUp();
        install_os();
        // The index is searched in number order.
        install("sqlrt.iem", {{-413, std::string(250, 'm') + " %s\n"},
                              {-412, "No parameter here.\n"},
                              {-411, "Value %d of %s, %n stays.\n"},
                              {-410, "Cursor %s is not open.\n"}});
    }
    static sqlitcb *sql() { return rt_check_sqli(); }
    // The code is read again through fnsqlcode() at each use, so it shows the latest call and has
    // to be checked before another call replaces it.
    static int32_t sqlcode() { return *fnsqlcode(); }
    // A message record: the number, the parameter's length and its text.
    static std::vector<char> msgrec(int32_t number, const std::string &param, int16_t len = -1)
    {
        // The layout is packed: number at byte 0, length at byte 4, text from byte 6, with no
        // terminator. "c1" under -410 gives 8 bytes, and an empty parameter gives the 6 header
        // bytes alone.
        std::vector<char> rec(6 + param.size());
        // A negative len stands for the parameter's own size. Another value is stored as given and
        // does not change how many text bytes follow.
        const int16_t n = len >= 0 ? len : static_cast<int16_t>(param.size());
        std::memcpy(rec.data(), &number, 4);
        std::memcpy(rec.data() + 4, &n, 2);
        std::memcpy(rec.data() + 6, param.data(), param.size());
        return rec;
    }
};

// A result and the out-field it left.
struct field_result {
    // The return value and the status argument are kept apart so that a test can check that both
    // carry the same code.
    int32_t rc;
    int32_t status;
    std::string field;
};

field_result fin(int32_t value, const std::string &mask, int32_t masklen, int32_t outlen)
{
    // The status starts at 99 and the field full of '#', so a call that stores nothing can be told
    // from one that stores zero or blanks. A negative outlen gives an empty field here but still
    // goes to the call as it is.
    field_result r{0, 99, std::string(static_cast<size_t>(outlen > 0 ? outlen : 0), '#')};
    // The mask's length goes separately from its text, so a case can give a length shorter than
    // the text it points to.
    r.rc = ZCO_FIN(&value, mask.c_str(), &masklen, r.field.data(), &outlen, &r.status);
    return r;
}

TEST_F(Zco, FieldRules)
{
    // 252 blanks and five '#' make 257 bytes, one more than the longest in-field taken.
    const std::string mask257 = std::string(252, ' ') + "#####";
    struct field_case {
        const char *what;
        int32_t value;
        std::string mask;
        int32_t masklen;
        int32_t outlen;
        int32_t status;
        std::string field;
    };
    // With 12345 and an out-field of 3 bytes the call still stores "123" and reports -22234, so a
    // cut is an error that leaves data behind. The 257-byte mask leaves the '#' fill, since that
    // refusal comes before the out-field is touched. In the last case masklen 3 hides "XYZ", and
    // 345 fills 3 of 4 bytes.
    const field_case cases[] = {
        {"an out-field longer than the result is blank-filled", 12345, "#####", 5, 8, 0, "12345   "},
        {"an out-field shorter than the result holds its first bytes", 12345, "#####", 5, 3, -22234, "123"},
        {"an out-field of the result's length", 12345, "#####", 5, 5, 0, "12345"},
        {"an in-field of 257 bytes is refused before the mask is read", 42, mask257, 257, 4, -22275, "####"},
        {"an in-field is taken for its length only", 345, "###XYZ", 3, 4, 0, "345 "},
    };
    for (const field_case &c : cases) {
        SCOPED_TRACE(c.what);
        field_result r = fin(c.value, c.mask, c.masklen, c.outlen);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.rc, c.status);
        EXPECT_EQ(r.field, c.field);
    }
}

TEST_F(Zco, ShiftsInPlaceUpTo256Bytes)
{
    // The string has 257 bytes but the first length is 256. The final C must therefore stay upper
    // case, which shows that the shift ends at the length and not at the end of the string.
    std::string field = std::string(255, 'A') + "B" + "C";
    int32_t len = 256;
    EXPECT_EQ(ZCO_DSH(field.data(), &len), 0);
    EXPECT_EQ(field, std::string(255, 'a') + "b" + "C");
    len = 257;
    // A refused length changes no byte: the field keeps the lower-case text of the first call.
    // This entry has no status argument, so the code is also looked up in the sqlca.
    EXPECT_EQ(ZCO_USH(field.data(), &len), -22275);
    EXPECT_EQ(sqlcode(), -22275);
    EXPECT_EQ(field, std::string(255, 'a') + "b" + "C");
}

TEST_F(Zco, NamesOf128CharactersAndNotMore)
{
    struct name_case {
        const char *what;
        std::string name;
        int32_t alloc_rc;
    };
    // The limit applies after trailing blanks are cut: 128 characters and 4 blanks pass as a field
    // of 132 bytes, while 129 characters fail with or without blanks.
    const name_case cases[] = {
        {"128 characters and blanks", std::string(128, 'd') + "    ", 0},
        {"129 characters", std::string(129, 'd'), -483},
        {"129 characters and blanks", std::string(129, 'd') + "  ", -483},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto len = static_cast<int32_t>(c.name.size());
        int32_t max = 2;
        EXPECT_EQ(ZCO_ALC(c.name.c_str(), &max, &len), c.alloc_rc);
        EXPECT_EQ(sqlcode(), c.alloc_rc);
        // Only a descriptor that was allocated is freed, and by the same padded name, which shows
        // that both entries cut the blanks alike.
        if (c.alloc_rc == 0) {
            EXPECT_EQ(ZCO_DLC(c.name.c_str(), &len), 0);
        }
        // A cursor name over 128 is -484 and nothing runs; one of 128 reaches the cursor
        // table, which does not know it.
        const int32_t closed = ZCO_CLS(c.name.c_str(), &len);
        // Only the presence or absence of -484 is compared. A name of 128 characters still gets an
        // error for the unknown cursor, and this check does not pin down which one.
        EXPECT_EQ(closed == -484, c.alloc_rc != 0);
        EXPECT_EQ(sqlcode(), closed);
    }
}

TEST_F(Zco, CobolModeIsOnlyInsideACall)
{
    // The mode is zero before the first call and is checked again after later ones. A call that
    // left it set would change how the following C calls treat their hosts.
    EXPECT_EQ(sql()->cobol_mode, 0);
    int32_t max = 1, dlen = 1;
    ASSERT_EQ(ZCO_ALC("d", &max, &dlen), 0);
    EXPECT_EQ(sql()->cobol_mode, 0);
    // An INTEGER item set to 42 through C hosts.
    int32_t sqltype = vlm_sql::SQLINT, value = 42;
    // Two entries are filled and the third stays zero. The set call is given no count, so the
    // zeroed entry ends the list; an array without it would be read past its end.
    vlm_hostvar_t set[3] = {};
    sqli_mt_hostbind(0, &set[0], 1, CINTTYPE, 0, 4, reinterpret_cast<char *>(&sqltype));
    sqli_mt_hostbind(0, &set[1], 6, CINTTYPE, 0, 4, reinterpret_cast<char *>(&value));
    ASSERT_EQ(sqli_desc_set(1, "d", 1, set, 0), 0);
    // Read back into a COBOL binary item (242, 4 bytes) inside a call: converted.
    int32_t cobol = 0, count = 2, cobol_type = 242, four = 4, ctype = CSHORTTYPE, two = 2;
    // Field 6 is the data and field 5 the indicator, the same numbers as in the C host lists. The
    // indicator starts at 9 so that the 0 found later must have been written.
    int16_t data_field = 6, ind_field = 5, noqual = 0, ind = 9;
    // The order matters: ZCO_CDS starts a list with room for two, each ZCO_BDS adds one host, and
    // ZCO_GDS fills them. The hosts are bound by address and written only by ZCO_GDS, so they must
    // still exist then.
    ZCO_CDS(&count);
    ZCO_BDS(&data_field, &cobol_type, &noqual, &cobol, &four);
    ZCO_BDS(&ind_field, &ctype, &noqual, &ind, &two);
    int32_t item = 1, fields = 2;
    EXPECT_EQ(ZCO_GDS("d", &item, &fields, &dlen), 0);
    EXPECT_EQ(cobol, 42);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(sql()->cobol_mode, 0);
    // Outside a call the same COBOL host is refused.
    vlm_hostvar_t get[3] = {};
    sqli_mt_hostbind(0, &get[0], 6, 242, 0, 4, reinterpret_cast<char *>(&cobol));
    sqli_mt_hostbind(0, &get[1], 5, CSHORTTYPE, 0, 2, reinterpret_cast<char *>(&ind));
    // The same descriptor item gave 42 to the same host just before, so -486 comes from the host
    // type being used with the COBOL mode off, not from the data.
    EXPECT_EQ(sqli_desc_get(1, "d", 1, get, 0), -486);
    EXPECT_EQ(ZCO_DLC("d", &dlen), 0);
}

TEST_F(Zco, MessagesWithTheirOneParameter)
{
    struct msg_case {
        const char *what;
        int32_t number;
        std::string param;
        int16_t plen;   // -1: the parameter's own
        int32_t outlen;
        int32_t status;
        std::string field;   // its first bytes (the rest blank)
    };
    // A text is cut after the parameter is put in, so "Cursor c1 is not open." in 6 bytes leaves
    // "Cursor" with -1232. For -413 the stored text is 254 characters; replacing %s by 10
    // characters gives 262, over the limit of 256. The two refusals, -22275 and -22240, leave the
    // out-field as it was.
    const msg_case cases[] = {
        {"the parameter at its %s; the newline shows as a blank", -410, "c1", -1, 40, 0, "Cursor c1 is not open. "},
        {"other directives stand as they are", -411, "x", -1, 40, 0, "Value %d of x, %n stays. "},
        {"no parameter: the text unchanged", -412, "", -1, 30, 0, "No parameter here. "},
        {"a parameter with no %s in the text", -412, "zz", -1, 30, 0, "No parameter here. "},
        {"a cut text is -1232", -410, "c1", -1, 6, -1232, "Cursor"},
        {"a cut text without parameter too", -412, "", -1, 2, -1232, "No"},
        {"a parameter of 257 bytes", -410, std::string(257, 'p'), -1, 10, -22275, "##########"},
        {"message and parameter over 256", -413, std::string(10, 'p'), -1, 10, -22240, "##########"},
    };
    for (const msg_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> rec = msgrec(c.number, c.param, c.plen);
        std::string out(static_cast<size_t>(c.outlen), '#');
        int32_t status = 99;
        EXPECT_EQ(ZCO_MSG(rec.data(), out.data(), &c.outlen, &status), c.status);
        EXPECT_EQ(status, c.status);
        std::string want = c.field;
        // The expected text is filled up to the field's length: with '#' for the two refusals,
        // which write nothing, and with blanks for every other case, cut texts included.
        want.resize(static_cast<size_t>(c.outlen), c.status == -22275 || c.status == -22240 ? '#' : ' ');
        EXPECT_EQ(out, want);
    }
}

TEST_F(Zco, TheCobolSqlca)
{
    // A COBOL program lays this record out by bytes, so a padding byte or a changed field would
    // shift everything after it. The build stops if the size moves from 116.
    static_assert(sizeof(cobol_sqlca) == 116);
    sqlitcb *s = sql();
    _sqclrca(s);
    _iqseterr(-410);
    // 71 characters and the terminator make the 72 bytes copied below. The COBOL record has room
    // for 70, so the X must be dropped and the length must say 70, not 71.
    const std::string msg71 = std::string(70, 'e') + "X";
    std::memcpy(s->sqlca->sqlerrm, msg71.c_str(), 72);
    s->sqlca->sqlerrd[2] = 12;
    s->sqlca->sqlwarn.sqlwarn0 = 'W';
    s->sqlca->sqlwarn.sqlwarn3 = 'W';
    cobol_sqlca ca;
    std::memset(&ca, '#', sizeof ca);
    int32_t code = 0, warning = 0;
    char state[6] = "#####";
    EXPECT_EQ(ZCO_SQC(&ca, &code, &warning, state), 0);
    int32_t ca_code;
    int16_t msglen;
    // The numbers are byte arrays inside the record, so they are copied out rather than read
    // through an integer pointer.
    std::memcpy(&ca_code, ca.sqlcode, 4);
    std::memcpy(&msglen, ca.msglen, 2);
    EXPECT_EQ(ca_code, -410);
    EXPECT_EQ(code, -410);
    EXPECT_EQ(msglen, 70);
    EXPECT_EQ(std::string(ca.message, 70), std::string(70, 'e'));
    int32_t third;
    std::memcpy(&third, ca.sqlerrd[2], 4);
    EXPECT_EQ(third, 12);
    EXPECT_EQ(ca.sqlwarn[0], 'W');
    EXPECT_EQ(ca.sqlwarn[3], 'W');
    EXPECT_EQ(warning, 1);
    EXPECT_EQ(std::string(state, 5), std::string(s->sqlstate, 5));
    // The state is five characters, and the sixth byte of the buffer must still be the terminator.
    EXPECT_EQ(state[5], '\0');

    // A short message is blank-padded; ZCO_GST writes the same record.
    std::strcpy(s->sqlca->sqlerrm, "abc");
    // sqlwarn3 is still 'W' from above, so the warning of 0 expected at the end shows that the
    // flag follows sqlwarn0 alone.
    s->sqlca->sqlwarn.sqlwarn0 = ' ';
    cobol_sqlca gst;
    EXPECT_EQ(ZCO_GST(&gst), 0);
    std::memcpy(&msglen, gst.msglen, 2);
    // The length counts the text without its padding: 3 for "abc", although the field holds 70
    // bytes.
    EXPECT_EQ(msglen, 3);
    EXPECT_EQ(std::string(gst.message, 70), "abc" + std::string(67, ' '));
    EXPECT_EQ(ZCO_SQC(&ca, &code, &warning, state), 0);
    EXPECT_EQ(warning, 0);
}

TEST_F(Zco, BreakCallbackRoutineNames)
{
    sqli_script::session sess;
    // A callback with a timeout of 1000 is in place first, so that the refused name in the first
    // case has something to leave unchanged.
    ASSERT_EQ(sqlbreakcallback(1000, sqli_script::note), 0);
    struct cb_case {
        const char *what;
        std::string name;
        int32_t timeout;
        int32_t status;
        int32_t timeout_after;
        bool callback_after;
    };
    // The cases share one connection and run in order, each starting from what the one before
    // left: the refusal keeps 1000, the blank name removes the callback and sets -1, and the third
    // case installs one where none is. Moving a case changes what it proves. The last name is 131
    // bytes long but 128 without its blanks, so it is taken.
    const cb_case cases[] = {
        {"a name of 129 bytes leaves the callback", std::string(129, 'R'), 500, -22275, 1000, true},
        {"a blank name removes it", "        ", 500, 0, -1, false},
        {"a name installs an empty one", "MY-BREAK    ", 250, 0, 250, true},
        {"a name of 128 characters in a longer field", std::string(128, 'R') + "   ", 300, 0, 300, true},
    };
    for (const cb_case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto len = static_cast<int32_t>(c.name.size());
        int32_t status = 99;
        EXPECT_EQ(ZCO_SQBCB(&c.timeout, c.name.c_str(), &len, &status), c.status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(sess.conn.brk_timeout, c.timeout_after);
        EXPECT_EQ(sess.conn.brk_callback.plain != nullptr, c.callback_after);
    }
}

TEST_F(Zco, AFullFieldListTakesNoMoreItems)
{
    int32_t max = 3, dlen = 1;
    ASSERT_EQ(ZCO_ALC("d", &max, &dlen), 0);
    // The item's type set through the C interface, then read three times over the list.
    int32_t sqltype = vlm_sql::SQLSMALLINT;
    // One entry is used and the second stays zero to end the list.
    vlm_hostvar_t set[2] = {};
    sqli_mt_hostbind(0, &set[0], 1, CINTTYPE, 0, 4, reinterpret_cast<char *>(&sqltype));
    ASSERT_EQ(sqli_desc_set(1, "d", 1, set, 0), 0);

    // Four hosts go to a list of three. The -7 marks a host that was not written, since it differs
    // from the type read back.
    int32_t hosts[4] = {-7, -7, -7, -7};
    int32_t count = 3, inttype = CINTTYPE, four = 4;
    int16_t type_field = 1, noqual = 0;
    EXPECT_EQ(ZCO_CDS(&count), 0);
    // The fourth bind also returns 0: an item beyond the list's size is dropped without an error,
    // and only its untouched host shows it.
    for (int32_t &h : hosts)
        EXPECT_EQ(ZCO_BDS(&type_field, &inttype, &noqual, &h, &four), 0);
    int32_t item = 1, fields = 3;
    EXPECT_EQ(ZCO_GDS("d", &item, &fields, &dlen), 0);
    EXPECT_EQ(hosts[0], vlm_sql::SQLSMALLINT);
    EXPECT_EQ(hosts[1], vlm_sql::SQLSMALLINT);
    EXPECT_EQ(hosts[2], vlm_sql::SQLSMALLINT);
    EXPECT_EQ(hosts[3], -7);
    // The field count bounds the list.
    hosts[0] = hosts[1] = hosts[2] = -7;
    // The list still holds three items, but a field count of 1 makes the call fill the first only.
    // The smaller of the two counts decides.
    fields = 1;
    EXPECT_EQ(ZCO_GDS("d", &item, &fields, &dlen), 0);
    EXPECT_EQ(hosts[0], vlm_sql::SQLSMALLINT);
    EXPECT_EQ(hosts[1], -7);
    // The next ZCO_CDS starts an empty list.
    count = 1;
    EXPECT_EQ(ZCO_CDS(&count), 0);
    hosts[0] = -7;
    // The field count is still 1 but the new list has no items, so the call succeeds and writes
    // nothing. Hosts bound before the last ZCO_CDS are not written again.
    EXPECT_EQ(ZCO_GDS("d", &item, &fields, &dlen), 0);
    EXPECT_EQ(hosts[0], -7);
    EXPECT_EQ(ZCO_DLC("d", &dlen), 0);
}

TEST_F(Zco, DatesAndNumbers)
{
    // This sets month, day and four-digit year with slashes, the form that ZCO_DAT writes and
    // ZCO_STR reads below.
    env.set("DBDATE", "MDY4/");
    int32_t status = 99;
    // mm/dd/yyyy in, the day number back and out.
    int32_t mdy[3] = {2, 29, 2024};
    // The date is a 4-byte day number held as plain bytes, as in a COBOL record.
    char date[4];
    EXPECT_EQ(ZCO_MDY(mdy, date, &status), 0);
    EXPECT_EQ(status, 0);
    int32_t back[3] = {};
    EXPECT_EQ(ZCO_JUL(date, back, &status), 0);
    EXPECT_EQ(back[0], 2);
    EXPECT_EQ(back[1], 29);
    EXPECT_EQ(back[2], 2024);
    char out[12];
    // The text takes 10 of the 12 bytes, so two blanks follow it.
    int32_t outlen = 12;
    EXPECT_EQ(ZCO_DAT(date, out, &outlen), 0);
    EXPECT_EQ(std::string(out, 12), "02/29/2024  ");
    // A cut date text is reported in the sqlca (ZCO_DAT has no status argument).
    outlen = 5;
    EXPECT_EQ(ZCO_DAT(date, out, &outlen), -22234);
    EXPECT_EQ(sqlcode(), -22234);
    EXPECT_EQ(std::string(out, 5), "02/29");
    outlen = 12;
    int32_t weekday = -1;
    // The weekday comes back both as the return value and in the argument, so a nonzero return is
    // no error here. 29 February 2024 was a Thursday, 4 when Sunday is 0.
    EXPECT_EQ(ZCO_DAY(date, &weekday), 4);
    EXPECT_EQ(weekday, 4);
    const char fmt[] = "yyyy-mm-dd";
    int32_t fmtlen = 10;
    outlen = 10;
    EXPECT_EQ(ZCO_FMT(date, fmt, &fmtlen, out, &outlen, &status), 0);
    EXPECT_EQ(std::string(out, 10), "2024-02-29");
    char parsed[4];
    const char text[] = "03/01/2024";
    int32_t textlen = 10;
    EXPECT_EQ(ZCO_STR(text, &textlen, parsed, &status), 0);
    int32_t a, b;
    // Both dates are copied into integers before they are subtracted, because a char array need
    // not be aligned for one. 1 March is one day after 29 February, so the leap day is counted.
    std::memcpy(&a, date, 4);
    std::memcpy(&b, parsed, 4);
    EXPECT_EQ(b - a, 1);
    // 1900 divides by 4 and by 100 but not by 400, so it is not a leap year.
    int32_t year = 1900, leap = -1;
    EXPECT_EQ(ZCO_LYR(&year, &leap), 0);
    EXPECT_EQ(leap, 0);

    // DATETIME minus DATETIME, and plus and minus the INTERVAL back.
    const int16_t ymd = TU_DTENCODE(TU_YEAR, TU_DAY);
    // A day-only INTERVAL of up to five digits. Its text takes six characters, one for the sign
    // and five for the digits.
    const int16_t days = TU_IENCODE(5, TU_DAY, TU_DAY);
    const char d1[] = "2024-03-01", d2[] = "2024-02-01";
    int32_t dlen = 10, invlen = 10;
    char inv[10];
    EXPECT_EQ(ZCO_DTS(d1, &dlen, &ymd, d2, &dlen, &ymd, inv, &invlen, &days, &status), 0);
    // From 1 February to 1 March 2024 is 29 days: right-aligned in six characters, then four
    // blanks to fill the field.
    EXPECT_EQ(std::string(inv, 10), "    29    ");
    char sum[10];
    // The INTERVAL goes back in with the blanks it came with: 1 February plus 29 days is 1 March,
    // and 1 March minus 29 days is 1 February.
    EXPECT_EQ(ZCO_DAI(d2, &dlen, &ymd, inv, &invlen, &days, sum, &dlen, &status), 0);
    EXPECT_EQ(std::string(sum, 10), "2024-03-01");
    EXPECT_EQ(ZCO_DSI(d1, &dlen, &ymd, inv, &invlen, &days, sum, &dlen, &status), 0);
    EXPECT_EQ(std::string(sum, 10), "2024-02-01");
    // A bad DATETIME text gives its parse error as the status.
    EXPECT_NE(ZCO_DTS("2024-13-01", &dlen, &ymd, d2, &dlen, &ymd, inv, &invlen, &days, &status), 0);
    EXPECT_NE(status, 0);

    // The INTERVAL times a packed-decimal 2.5 (19 digits, 8 of them places, sign half-byte C).
    const unsigned char two_and_half[10] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x00, 0x0C};
    char scaled[10];
    // 29 times 2.5 is 72.5. The result's qualifier ends at days, so the half day is dropped and 72
    // is left.
    EXPECT_EQ(ZCO_IMN(inv, &invlen, &days, two_and_half, scaled, &invlen, &days, &status), 0);
    EXPECT_EQ(std::string(scaled, 10), "    72    ");
    // 29 days / 29 days into the same packed form: 1.
    unsigned char quotient[10] = {};
    EXPECT_EQ(ZCO_IDI(inv, &invlen, &days, inv, &invlen, &days, quotient, &status), 0);
    // The ten bytes hold 19 digits and the sign. With 8 decimal places the eleventh digit is the
    // units digit, the high half of the sixth byte, so 1 is 0x10 there.
    const unsigned char one[10] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x0C};
    EXPECT_EQ(std::memcmp(quotient, one, 10), 0);

    // A format conversion: the text's trailing blanks are cut, a result too long is -1273.
    const char dtext[] = "2024-02-29    ";
    // The length of 14 includes the four trailing blanks. This entry takes the qualifier as a
    // 4-byte integer, unlike the 2-byte one of the DATETIME arithmetic above, so the value is
    // copied into a wider variable.
    int32_t dtlen = 14, qual = ymd, flen = 8;
    char conv[12];
    int32_t convlen = 12;
    EXPECT_EQ(ZCO_DTTOASC(dtext, &dtlen, &qual, "%d.%m.%Y", &flen, conv, &convlen, &status), 0);
    EXPECT_EQ(std::string(conv, 12), "29.02.2024  ");
    // A cut result still leaves its first bytes: "29.02.2024" in 4 bytes gives "29.0".
    convlen = 4;
    EXPECT_EQ(ZCO_DTTOASC(dtext, &dtlen, &qual, "%d.%m.%Y", &flen, conv, &convlen, &status), -1273);
    EXPECT_EQ(std::string(conv, 4), "29.0");
    int32_t blanklen = 4;
    // Nothing is left once the blanks are cut, and that has a code of its own, -1272.
    EXPECT_EQ(ZCO_DTTOASC("    ", &blanklen, &qual, "%d.%m.%Y", &flen, conv, &convlen, &status), -1272);
    // With no room at all the result is too long as well, so the code is -1273 again.
    convlen = 0;
    EXPECT_EQ(ZCO_DTTOASC(dtext, &dtlen, &qual, "%d.%m.%Y", &flen, conv, &convlen, &status), -1273);
    convlen = 12;
    EXPECT_EQ(ZCO_DTCVASC("29.02.2024", &dlen, "%d.%m.%Y", &flen, conv, &convlen, &qual, &status), 0);
    EXPECT_EQ(std::string(conv, 12), "2024-02-29  ");

    // A float by a mask.
    const float f = 2.5F;
    char num[6];
    int32_t numlen = 6, masklen = 6;
    // The mask has three places before the point and two after, so 2.5 becomes "2.50" behind two
    // blanks.
    EXPECT_EQ(ZCO_FFL(&f, "###.##", &masklen, num, &numlen, &status), 0);
    EXPECT_EQ(std::string(num, 6), "  2.50");
}

// Eight threads formatting at once get what one thread gets: each has its own buffers.
TEST_F(Zco, EightThreadsFormatAtOnce)
{
    const int32_t values[] = {0, 7, -42, 12345, 99999, -1, 2147483647, 314};
    const std::string masks[] = {"-------", "#####", "$$,$$$", "<<<<<", "(###)", "&&&&&&"};
    std::vector<std::string> single;
    for (int32_t v : values)
        for (const std::string &m : masks) {
            // These single-thread results are the reference. The status is part of each, so a
            // value that does not fit its mask has to fail alike in every thread.
            field_result r = fin(v, m, static_cast<int32_t>(m.size()), 12);
            single.push_back(std::to_string(r.status) + ":" + r.field);
        }
    // One slot per thread, all made before the threads start. Each thread writes only its own, so
    // no lock is needed as long as the outer vector is not resized.
    std::vector<std::vector<std::string>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The first round is stored, and a later one only if it differs from the reference,
            // which also ends the loop. A mismatch in any round thus stays in the slot for the
            // check after the joins.
            for (int round = 0; round < 20; ++round) {
                std::vector<std::string> mine;
                for (int32_t v : values)
                    for (const std::string &m : masks) {
                        field_result r = fin(v, m, static_cast<int32_t>(m.size()), 12);
                        mine.push_back(std::to_string(r.status) + ":" + r.field);
                    }
                if (round == 0 || mine != single)
                    got[static_cast<size_t>(t)] = mine;
                if (mine != single)
                    break;
            }
        });
    // The slots are read only after every thread has ended.
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, single);
}

TEST_F(Zco, QualifierTexts)
{
    // The first argument chooses the kind of qualifier: 0 for DATETIME, 1 for INTERVAL.
    const int32_t datetime = 0, interval = 1;
    const int32_t ymd = TU_DTENCODE(TU_YEAR, TU_DAY);
    char out[16];
    int32_t outlen = 16, status = 99;
    EXPECT_EQ(ZCO_SQU(&datetime, &ymd, out, &outlen, &status), 0);
    EXPECT_EQ(std::string(out, 16), "year to day     ");
    int32_t qual = 0;
    const char text[] = "day(5) to hour  ";
    int32_t textlen = 16;
    EXPECT_EQ(ZCO_IQU(&interval, text, &textlen, &qual, &status), 0);
    EXPECT_EQ(qual, TU_IENCODE(5, TU_DAY, TU_HOUR));
    // A failure stores no word.
    qual = 77;
    // An INTERVAL cannot run from months to days, as a month has no fixed number of days. The 77
    // must survive the failed call.
    EXPECT_NE(ZCO_IQU(&interval, "month to day    ", &textlen, &qual, &status), 0);
    EXPECT_NE(status, 0);
    EXPECT_EQ(qual, 77);
}

// WHENEVER ... STOP of a COBOL program: the report goes to the standard error stream and
// the program goes on (it stops itself).
TEST_F(Zco, StopReport)
{
    // The code is set first because the report prints the sqlca as it stands.
    _iqseterr(-410);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ZCO_STP(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A backward search from position 0 can match only at the start, so this checks that the
    // report begins with these lines.
    EXPECT_EQ(err.rfind("\nProgram stopped by WHENEVER STOP\nsqlca:\n sqlcode:-410\n", 0), 0U) << err;
    EXPECT_NE(err.find("        (6)=0\n"), std::string::npos);
    EXPECT_NE(err.find("        .sqlwarn7:"), std::string::npos);
}

} // namespace
