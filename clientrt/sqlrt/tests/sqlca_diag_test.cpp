// The thread's status and its diagnostics: clearing and recording errors, the saved first
// status, warnings, server SQLSTATEs, the SQLSTATE map and GET DIAGNOSTICS, over message
// and map files of the test's own installation.
#include "core/tests/msg_fixture.h"
#include "sqlca.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One entry of a map file as the tests write it. The file gives the state no length and no
// terminator, so each state here has five characters and an entry takes 4 + 4 + 5 = 13 bytes.
struct map_row {
    int32_t sqlcode;
    uint32_t msgno;
    std::string state;
};

void put32(std::vector<unsigned char> &out, uint32_t v)
{
    // The high byte goes first whatever the machine's own order: -100, cast to unsigned, is
    // written as FF FF FF 9C.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// The bytes of a map file: the magic, a count (the rows' own unless given) and the rows as
// given.
std::vector<unsigned char> map_file(const std::vector<map_row> &rows, int64_t count = -1,
                                    const std::string &magic = "itox00")
{
    std::vector<unsigned char> out(magic.begin(), magic.end());
    // A negative count stands for the real number of rows. Passing another count makes a header
    // that disagrees with its entries, as 9 or 2 does for the eight rows of base_map.
    put32(out, static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(rows.size()) : count));
    for (const map_row &r : rows) {
        put32(out, static_cast<uint32_t>(r.sqlcode));
        put32(out, r.msgno);
        out.insert(out.end(), r.state.begin(), r.state.end());
    }
    return out;
}

// The sqlcodes must descend without repeats, or the reader refuses the file with -498. A nonzero
// message number chooses a standard text (100 reports message 36005, "No data."), while 0 leaves
// the error its own message. The tests of an unmapped sqlcode use -102, so it must stay out of
// this table.
const std::vector<map_row> base_map = {
    {100, 36005, "02000"}, {0, 36002, "00000"}, {-100, 0, "42S02"}, {-101, 0, "42000"},
    {-111, 0, "HY000"},    {-406, 0, "HY001"},  {-439, 0, "HY010"}, {-489, 0, "35000"}};

// Targets for GET DIAGNOSTICS. The zeroed text reads as empty and the numbers as -7 when a call
// stores nothing, which tells an untouched variable from a reported 0.
struct hostvars {
    char text[8192] = {};
    int number = -7;
    long code = -7;
};

// Installs a message file and a map file, then gives each test the thread's control blocks with a
// cleared status. The helpers read results in two ways: straight from the records, and through GET
// DIAGNOSTICS as a program would.
class Diag : public msg_test::MsgFiles {
protected:
    // Two views of the same thread: s holds the status and the diagnostics area, and t is reached
    // from it through s->back. The calls under test take one or the other.
    sqlitcb *s = nullptr;
    alltcb *t = nullptr;

    void SetUp() override
    {
        MsgFiles::SetUp();
        install_os();
        // Each text ends in a newline that is not part of the reported message, so the expected
        // texts and lengths below leave it out.
        install("sqlrt.iem", {{-406, "No memory.\n"},
                              {-111, "Storage failure.\n"},
                              {-102, "Plain failure.\n"},
                              {-101, "Columns %s and %s differ.\n"},
                              {-100, "Table %s is not there.\n"},
                              {36002, "Successful completion.\n"},
                              {36004, "Cut on the right.\n"},
                              {36005, "No data.\n"}},
                true);
        install_map(base_map);
        s = rt_check_sqli();
        ASSERT_NE(s, nullptr);
        t = s->back;
        // Tests count records from an empty area, and some depend on the status being marked as
        // cleared already when they begin.
        _sqclrca(s);
    }

    void install_map(const std::vector<map_row> &rows) { put_map(map_file(rows)); }
    // The default name is the map read unless sqli_sqlstate_mapsel chooses the other one,
    // itoxmsg.pam.
    void put_map(const std::vector<unsigned char> &bytes, const std::string &name = "citoxmsg.pam")
    {
        put("msg/en_us/04e4/" + name, bytes);
    }

    // The area may not exist yet, which counts as no records. rec() has no such check, so a test
    // has to know that the area exists and that the index lies within its capacity.
    int32_t count() const { return s->diag != nullptr ? s->diag->count : 0; }
    const sqli_diag_rec &rec(int i) const { return s->diag->recs[i]; }
    std::string state() const { return s->sqlstate; }

    // One exception item into a character variable (which the conversion fills with blanks;
    // they are left out here).
    std::string item(int32_t k, int16_t code, int32_t *rc = nullptr)
    {
        hostvars h;
        // No item count is passed: the zeroed last element ends the list, so an array needs one
        // element more than the items asked for.
        sqli_diag_item items[2] = {};
        items[0] = {h.text, code, CCHARTYPE, static_cast<int32_t>(sizeof h.text), {}};
        int32_t r = sqli_diag_get_tcb(1, items, k, t);
        if (rc != nullptr)
            *rc = r;
        std::string out = h.text;
        // For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // the whole string is erased and "" is returned.
        out.erase(out.find_last_not_of(' ') + 1);
        return out;
    }
    int32_t number_item(int32_t k, int16_t code)
    {
        hostvars h;
        sqli_diag_item items[2] = {};
        items[0] = {&h.number, code, CINTTYPE, 4, {}};
        sqli_diag_get_tcb(1, items, k, t);
        return h.number;
    }
};

// The status record: what a clear and a recording leave.

TEST_F(Diag, ZeroAfterAClearRecordsNothing)
{
    // Code 0 on a status that is already clear adds no record. A success record comes from
    // sqli_diag_record, which later tests call to stand for the end of a statement.
    _iqseterr_tcb(0, t);
    EXPECT_EQ(count(), 0);
    EXPECT_NE(s->flags & SQLI_FLAG_CA_CLEARED, 0);
    EXPECT_EQ(state(), "00000");
    EXPECT_EQ(s->saved_valid, 0);
}

TEST_F(Diag, ClearLeavesTheReplyCountersButNotTheSecondaryError)
{
    sqlca_s *ca = fnsqlca();
    // Every word starts as 7, then the recording below puts the secondary error -111 in word 1.
    // The clear zeroes that word alone, hence the expected 7, 0, 7, 7, 7, 7.
    for (int32_t &w : ca->sqlerrd)
        w = 7;
    std::memcpy(ca->sqlerrp, "PROC", 5);
    std::memset(&ca->sqlwarn, 'W', sizeof ca->sqlwarn);
    _iqseterr3_tcb(-100, -111, "orders", t);
    EXPECT_EQ(_sqclrca(s), 0);
    EXPECT_EQ(ca->sqlcode, 0);
    EXPECT_EQ(*fnsqlcode(), 0);
    EXPECT_STREQ(ca->sqlerrm, "");
    EXPECT_STREQ(ca->sqlerrp, "PROC");
    const int32_t expected[6] = {7, 0, 7, 7, 7, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ca->sqlerrd[i], expected[i]) << "word " << i;
    // The eight warning flags are compared as one run of characters, starting at sqlwarn0. A clear
    // leaves blanks in them, not NULs.
    EXPECT_EQ(std::string(&ca->sqlwarn.sqlwarn0, 8), std::string(8, ' '));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(state(), "00000");
}

TEST_F(Diag, ASecondErrorKeepsTheSavedFirst)
{
    // Code 0 with a text leaves the text in sqlerrm without starting an error. The -100 that
    // follows is then saved together with "first".
    _iqseterr3_tcb(0, 0, "first", t);
    _iqseterr_tcb(-100, t);
    // The second error replaces the live code and SQLSTATE, but the saved copy is already valid
    // and keeps -100 until the next clear.
    _iqseterr_tcb(-101, t);
    EXPECT_EQ(fnsqlca()->sqlcode, -101);
    EXPECT_EQ(*fnsqlcode(), -101);
    EXPECT_EQ(state(), "42000");
    ASSERT_EQ(s->saved_valid, 1);
    EXPECT_EQ(s->saved_sqlca.sqlcode, -100);
    EXPECT_STREQ(s->saved_sqlca.sqlerrm, "first");
    // The next statement starts a new first status.
    _sqclrca(s);
    EXPECT_EQ(s->saved_valid, 0);
    _iqseterr_tcb(-102, t);
    EXPECT_EQ(s->saved_sqlca.sqlcode, -102);
}

TEST_F(Diag, AParameterOfAHundredCharactersKeepsItsFirst71)
{
    const std::string param(100, 'p');
    _iqseterr3_tcb(-100, 0, param.c_str(), t);
    EXPECT_EQ(std::string(fnsqlca()->sqlerrm), param.substr(0, 71));
    EXPECT_STREQ(rec(0).param, param.substr(0, 71).c_str());
}

TEST_F(Diag, CutsFallOnCharacterBoundaries)
{
    // The locale already bound has to be released before lvx_init can take up the new
    // CLIENT_LOCALE. Without this the cuts below would not follow UTF-8 character lengths.
    unbind_locale();
    env.set("CLIENT_LOCALE", "en_US.utf8");
    ASSERT_EQ(lvx_init(), 0);
    // A two-byte character across the 71st byte is left out whole.
    const std::string param = std::string(70, 'a') + "\xC3\xA9" + "b";
    _iqseterr3_tcb(-100, 0, param.c_str(), t);
    EXPECT_EQ(std::string(fnsqlca()->sqlerrm), std::string(70, 'a'));
    EXPECT_STREQ(rec(0).param, std::string(70, 'a').c_str()) << "the record's copy is cut alike";
    char out[16];
    // The text has 4 bytes and the limit of 3 falls inside the last character, so the output stops
    // after "ab".
    sqli_diag_msgfmt("ab\xC3\xA9", "", out, sizeof out, 3);
    EXPECT_STREQ(out, "ab");
    // Two characters of 3 bytes each: a limit of 5 falls inside the second, so the cut moves back
    // to 3.
    EXPECT_EQ(sqli_text_cut("\xE2\x82\xAC\xE2\x82\xAC", 6, 5), 3u);
}

TEST_F(Diag, OldNumbersAreMovedBy400)
{
    struct row {
        int32_t old;
        int32_t recorded;
    };
    // The recorded code is the old number less 400: 12 - 400 = -388 and -6 - 400 = -406. Zero gets
    // no special treatment and becomes the error -400, not success.
    for (const row &r : {row{12, -388}, row{0, -400}, row{-6, -406}}) {
        _sqclrca(s);
        _sqseterr(r.old);
        EXPECT_EQ(*fnsqlcode(), r.recorded) << r.old;
    }
}

TEST_F(Diag, AClearWhileRepliesAreUnreadRecords439)
{
    // Stands for a request whose replies are still unread. It is set back at the end so that a
    // later clear does not record -439 again.
    s->req_active = 1;
    EXPECT_EQ(_sqclrca(s), -439);
    EXPECT_EQ(state(), "HY010");
    EXPECT_EQ(count(), 1);
    // The status is clear for what follows, and the saved copy starts again.
    EXPECT_NE(s->flags & SQLI_FLAG_CA_CLEARED, 0);
    EXPECT_EQ(s->saved_valid, 0);
    s->req_active = 0;
}

TEST_F(Diag, TheMessageParameterBufferIsEmptiedByTheNextStatement)
{
    char *param = vlm_get_msg_param();
    // The caller gets the thread's own buffer, not a copy, so this pointer shows what each later
    // clear does to it.
    ASSERT_EQ(param, s->msg_param);
    std::strcpy(param, "orders");
    _sqclrca(s);   // the status was cleared already: the buffer stays
    EXPECT_STREQ(param, "orders");
    // Recording an error takes off the cleared mark, so the next clear does its full work and
    // empties the buffer.
    _iqseterr_tcb(-100, t);
    _sqclrca(s);
    EXPECT_STREQ(param, "");
}

TEST_F(Diag, ASecondaryErrorAddsARecord)
{
    // The first code is the error and the second its secondary error. The secondary one goes to
    // sqlerrd[1] and into a record after the main one, while the thread's sqlcode stays that of
    // the first.
    _iqseterr3_tcb(-100, -111, "orders", t);
    EXPECT_EQ(fnsqlca()->sqlcode, -100);
    EXPECT_EQ(fnsqlca()->sqlerrd[1], -111);
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(rec(0).sqlcode, -100);
    EXPECT_EQ(rec(1).sqlcode, -111);
    EXPECT_EQ(*fnsqlcode(), -100);
    EXPECT_EQ(number_item(2, SQLI_DIAG_MESSAGE_LENGTH), 16);   // "Storage failure."
    // The secondary number travels as a 16-bit value.
    _sqclrca(s);
    // The low 16 bits of 0x1ff9c are 0xff9c, which is 65436 unsigned and 65436 - 65536 = -100 as a
    // signed value.
    _iqseterr3_tcb(-100, 0x1ff9c, nullptr, t);
    EXPECT_EQ(fnsqlca()->sqlerrd[1], -100);
}

TEST_F(Diag, TheIxFormStoresTheCodeWithoutARecord)
{
    sqli_seterr_ix001(-498, s);
    EXPECT_EQ(*fnsqlcode(), -498);
    EXPECT_EQ(fnsqlca()->sqlcode, -498);
    EXPECT_EQ(state(), "IX001");
    EXPECT_EQ(count(), 0);
}

// The diagnostics area.

TEST_F(Diag, AnErrorAfterTwoWarningsLeavesOneRecord)
{
    sqli_diag_record(s);                 // the statement's completion
    // The first warning takes over the success record and the second adds one, so there are two
    // records and not three. The thread's SQLSTATE stays that of the first warning.
    sqli_diag_warnflags(0x1 | 0x2, s);   // two warnings of the server
    ASSERT_EQ(count(), 2);
    EXPECT_STREQ(rec(0).sqlstate, "01004");
    EXPECT_STREQ(rec(1).sqlstate, "01003");
    EXPECT_EQ(state(), "01004");
    // An error starts the area afresh: both warning records go, and the error becomes record 1.
    _iqseterr_tcb(-100, t);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(rec(0).sqlcode, -100);
    EXPECT_EQ(state(), "42S02");
    EXPECT_EQ(item(1, SQLI_DIAG_RETURNED_SQLSTATE), "42S02");
}

TEST_F(Diag, TwoClientWarningsBeforeTheRecordAreBothKept)
{
    // Warnings raised before sqli_diag_record survive it. Number 1 gives 01004 and 4 gives 01I07;
    // a repeat succeeds without a second record, while the unknown number 2 and a null control
    // block give -1.
    EXPECT_EQ(sqli_diag_warn_tcb(1, t), 0);
    EXPECT_EQ(sqli_diag_warn_tcb(4, t), 0);
    EXPECT_EQ(sqli_diag_warn_tcb(1, t), 0);   // already there
    sqli_diag_record(s);
    ASSERT_EQ(count(), 2);
    EXPECT_STREQ(rec(0).sqlstate, "01004");
    EXPECT_STREQ(rec(1).sqlstate, "01I07");
    EXPECT_EQ(sqli_diag_warn_tcb(2, t), -1);
    EXPECT_EQ(sqli_diag_warn_tcb(1, nullptr), -1);
}

TEST_F(Diag, WarningFlagsByContext)
{
    // mark is the call that tells the library what kind of statement runs. states is indexed by
    // bit position, so flag 0x8 is checked against states[3].
    struct row {
        const char *why;
        std::function<void(sqlitcb *)> mark;
        std::vector<std::string> states;   // for bits 0x1, 0x2, 0x4, 0x8, 0x10, 0x20
    };
    const std::vector<row> rows = {
        {"a plain statement", [](sqlitcb *) {}, {"01004", "01003", "01007", "01I05", "01I06", "01I11"}},
        {"statement type 19", sqli_diag_privstmt, {"01006", "01003", "01007", "01I05", "01I06", "01I11"}},
        {"a database-opening statement", sqli_diag_dbstmt,
         {"01I01", "01I03", "01I04", "01I05", "01I06", "01I10"}},
        {"a connection statement", sqli_diag_connmark,
         {"01I01", "01I03", "01I04", "01I05", "01I06", "01I10"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        for (int bit = 0; bit < 6; ++bit) {
            // A clear does its full work just after something was recorded. The error makes sure
            // that the marks and records of the round before are gone.
            _iqseterr_tcb(-1, t);   // whatever the last statement left
            _sqclrca(s);
            // The mark goes between the clear and the record: an earlier one would be wiped by the
            // clear.
            r.mark(s);
            sqli_diag_record(s);
            EXPECT_EQ(sqli_diag_warnflags(1 << bit, s), 0);
            ASSERT_EQ(count(), 1);
            EXPECT_EQ(std::string(rec(0).sqlstate), r.states[static_cast<size_t>(bit)]) << "bit " << bit;
            EXPECT_EQ(state(), r.states[static_cast<size_t>(bit)]);
        }
    }
    // The clear takes the marks off.
    sqli_diag_dbstmt(s);
    _iqseterr_tcb(-1, t);
    _sqclrca(s);
    sqli_diag_record(s);
    sqli_diag_warnflags(0x1, s);
    EXPECT_STREQ(rec(0).sqlstate, "01004");
}

TEST_F(Diag, AWarningReportsItsStandardText)
{
    sqli_diag_record(s);
    // 01004 leads to message 36004, whose installed text is the one expected. A standard SQLSTATE
    // names ISO 9075 as its origin, unlike the errors of the next test, which name IX.
    sqli_diag_addwarn("01004", s);
    EXPECT_EQ(item(1, SQLI_DIAG_RETURNED_SQLSTATE), "01004");
    EXPECT_EQ(item(1, SQLI_DIAG_MESSAGE_TEXT), "Cut on the right.");
    EXPECT_EQ(item(1, SQLI_DIAG_CLASS_ORIGIN), "ISO 9075");
    EXPECT_EQ(item(1, SQLI_DIAG_SUBCLASS_ORIGIN), "ISO 9075");
}

TEST_F(Diag, ExceptionsByTheMap)
{
    struct row {
        const char *why;
        int32_t code;
        const char *param;
        const char *sqlstate, *text, *class_origin, *subclass_origin;
    };
    // Without a parameter the conversion stays in the text as it is. With one, the first
    // conversion takes it and the later ones become empty, so "Columns %s and %s differ." with
    // "abc" keeps two blanks before "differ".
    const row rows[] = {
        {"no data: a standard text", 100, nullptr, "02000", "No data.", "ISO 9075", "ISO 9075"},
        {"mapped, its own message without a parameter", -100, nullptr, "42S02", "Table %s is not there.",
         "IX", "IX000"},
        {"a sqlcode the map lacks", -102, nullptr, "IX000", "Plain failure.", "IX", "IX000"},
        {"the parameter in the first place", -100, "orders", "42S02", "Table orders is not there.", "IX",
         "IX000"},
        {"two conversions", -101, "abc", "42000", "Columns abc and  differ.", "IX", "IX000"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        _iqseterr_tcb(-1, t);
        _sqclrca(s);
        _iqseterr3_tcb(r.code, 0, r.param, t);
        EXPECT_EQ(item(1, SQLI_DIAG_RETURNED_SQLSTATE), r.sqlstate);
        EXPECT_EQ(item(1, SQLI_DIAG_MESSAGE_TEXT), r.text);
        EXPECT_EQ(number_item(1, SQLI_DIAG_MESSAGE_LENGTH), static_cast<int>(std::strlen(r.text)));
        EXPECT_EQ(item(1, SQLI_DIAG_CLASS_ORIGIN), r.class_origin);
        EXPECT_EQ(item(1, SQLI_DIAG_SUBCLASS_ORIGIN), r.subclass_origin);
    }
}

TEST_F(Diag, ARoutineErrorTakesTheServersSqlstate)
{
    // This error shows five asterisks as its SQLSTATE until the server's own arrives.
    // sqli_diag_srvstate then completes the existing record, so the count stays 1 and the sqlcode
    // stays -937.
    _iqseterr_tcb(-937, t);
    EXPECT_EQ(state(), "*****");
    const char text[] = "raised in the routine";
    EXPECT_EQ(sqli_diag_srvstate("38001", static_cast<int32_t>(sizeof text - 1), text), 0);
    EXPECT_EQ(state(), "38001");
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(item(1, SQLI_DIAG_RETURNED_SQLSTATE), "38001");
    EXPECT_EQ(item(1, SQLI_DIAG_MESSAGE_TEXT), text);
    EXPECT_EQ(item(1, SQLI_DIAG_CLASS_ORIGIN), "U0001");
    EXPECT_EQ(item(1, SQLI_DIAG_SUBCLASS_ORIGIN), "U0001");
    hostvars h;
    sqli_diag_item items[2] = {{&h.code, SQLI_DIAG_VELMORTA_SQLCODE, CLONGTYPE, 8, {}}, {}};
    sqli_diag_get_tcb(1, items, 1, t);
    EXPECT_EQ(h.code, -937L);
}

TEST_F(Diag, AServerSqlstateOnSuccessIsItsOwnRecord)
{
    // After a success the server's SQLSTATE does not take over the record, as a warning flag
    // would: it becomes record 2 and also the thread's SQLSTATE.
    sqli_diag_record(s);
    sqli_diag_srvstate("01I99", 4, "note");
    EXPECT_EQ(state(), "01I99");
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(item(2, SQLI_DIAG_MESSAGE_TEXT), "note");
    EXPECT_EQ(item(2, SQLI_DIAG_CLASS_ORIGIN), "U0001");
}

TEST_F(Diag, StatementInformationFillsCharIntAndLongVariables)
{
    _iqseterr3_tcb(-100, -111, nullptr, t);
    // ROW_COUNT is taken from sqlerrd[2]. The word is set after the error is recorded, as a
    // server's reply would leave it.
    fnsqlca()->sqlerrd[2] = 12;
    // Both bytes start as 'x', so the string comparison also shows that a NUL was stored after the
    // "N".
    char more[2] = {'x', 'x'};
    int number = 0;
    int rows = 0;
    sqli_diag_item items[4] = {{&number, SQLI_DIAG_NUMBER, CINTTYPE, 4, {}},
                               {more, SQLI_DIAG_MORE, CCHARTYPE, 2, {}},
                               {&rows, SQLI_DIAG_ROW_COUNT, CINTTYPE, 4, {}},
                               {}};
    // Exception number -1 asks for statement items. The result is the sqlcode of the status
    // reported on, here -100; asking for exception 2 below gives -100 too, not that record's -111.
    EXPECT_EQ(sqli_diag_get_tcb(1, items, -1, t), -100);
    EXPECT_EQ(number, 2);
    EXPECT_STREQ(more, "N");
    EXPECT_EQ(rows, 12);
    // An 8-byte long takes the sqlcode whole, its high half included.
    long code = 0x7777777777777777L;
    sqli_diag_item one[2] = {{&code, SQLI_DIAG_VELMORTA_SQLCODE, CLONGTYPE, 8, {}}, {}};
    EXPECT_EQ(sqli_diag_get_tcb(1, one, 2, t), -100);
    EXPECT_EQ(code, -111L);
    // GET DIAGNOSTICS leaves the status it reports on.
    EXPECT_EQ(*fnsqlcode(), -100);
    EXPECT_EQ(count(), 2);
}

TEST_F(Diag, BadExceptionNumbersAndItems)
{
    _iqseterr3_tcb(-100, -111, nullptr, t);
    struct row {
        const char *why;
        int32_t k;
        int16_t code;
    };
    // The four bad requests run against the same two records, since a failed request sets the code
    // to -489 but neither adds nor removes a record.
    for (const row &r : {row{"exception 3 of two", 3, SQLI_DIAG_RETURNED_SQLSTATE},
                         row{"exception 0", 0, SQLI_DIAG_RETURNED_SQLSTATE},
                         row{"an exception item as statement item", -1, SQLI_DIAG_MESSAGE_TEXT},
                         row{"an unknown statement item", -1, 99}}) {
        SCOPED_TRACE(r.why);
        int32_t rc = 0;
        item(r.k, r.code, &rc);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(*fnsqlcode(), -489);
        EXPECT_EQ(state(), "IX001");
        EXPECT_EQ(count(), 2);
    }
    // An unknown exception item is passed over.
    EXPECT_EQ(item(1, 99), "");
    EXPECT_EQ(sqli_diag_get_tcb(1, nullptr, 1, t), -1);
    EXPECT_EQ(sqli_diag_get_tcb(1, nullptr, 1, nullptr), -1);
}

TEST_F(Diag, RecordsCarryTheThreadsNames)
{
    sqli_diag_setnames("srv_one", "conn_one", s);
    _iqseterr_tcb(-100, t);
    EXPECT_EQ(item(1, SQLI_DIAG_SERVER_NAME), "srv_one");
    EXPECT_EQ(item(1, SQLI_DIAG_CONNECTION_NAME), "conn_one");
    // The long name is a temporary that is gone after this call, so the later record depends on a
    // copy. A null name reads as empty, and 300 characters are cut to 255.
    sqli_diag_setnames(nullptr, std::string(300, 'c').c_str(), s);
    _sqclrca(s);
    _iqseterr_tcb(-100, t);
    EXPECT_EQ(item(1, SQLI_DIAG_SERVER_NAME), "");
    EXPECT_EQ(item(1, SQLI_DIAG_CONNECTION_NAME), std::string(255, 'c'));
}

// Statement after statement, the first record carries the names current when it is made:
// names set again (also from a text changed in place since), those of a connection being
// opened and the current ones after its open, an error or a warning of a statement between
// successful ones, an area made anew.
TEST_F(Diag, EachRecordCarriesTheNamesCurrentWhenItIsMade)
{
    // The buffer keeps its address while its contents change from "conn_c" to "conn_d", so
    // comparing pointers would not be enough to notice the new name.
    char conn_text[16] = "conn_c";
    char open_server[] = "srv_open";
    char open_name[] = "conn_open";
    // While this connection is set as the one being opened, its names are used in place of those
    // from sqli_diag_setnames. Passing null afterwards brings the set names back.
    sqli_connection opening{};
    opening.server = open_server;
    opening.name = open_name;
    const auto none = [] {};
    const struct step {
        const char *what;
        std::function<void()> before;   // what the statement does before its end
        bool succeeds;                  // its end records success
        const char *server;
        const char *conn;
        int32_t sqlcode;
        const char *state;
    } steps[] = {
        {"names set", [&] { sqli_diag_setnames("srv_a", "conn_a", s); }, true, "srv_a", "conn_a", 0, "00000"},
        {"the same names", none, true, "srv_a", "conn_a", 0, "00000"},
        {"other names", [&] { sqli_diag_setnames("srv_b", "conn_b", s); }, true, "srv_b", "conn_b", 0, "00000"},
        {"a name from a text", [&] { sqli_diag_setnames("srv_b", conn_text, s); }, true, "srv_b", "conn_c", 0,
         "00000"},
        {"that text changed in place and set again",
         [&] {
             std::memcpy(conn_text, "conn_d", 7);
             sqli_diag_setnames("srv_b", conn_text, s);
         },
         true, "srv_b", "conn_d", 0, "00000"},
        {"a connection being opened", [&] { sqli_diag_opening(s, &opening); }, true, "srv_open", "conn_open", 0,
         "00000"},
        {"its open over", [&] { sqli_diag_opening(s, nullptr); }, true, "srv_b", "conn_d", 0, "00000"},
        {"an error", [&] { _iqseterr_tcb(-100, t); }, false, "srv_b", "conn_d", -100, "42S02"},
        {"success after the error", none, true, "srv_b", "conn_d", 0, "00000"},
        {"a warning", [&] { sqli_diag_addwarn("01004", s); }, true, "srv_b", "conn_d", 0, "01004"},
        {"success after the warning", none, true, "srv_b", "conn_d", 0, "00000"},
        {"names set empty", [&] { sqli_diag_setnames(nullptr, nullptr, s); }, true, "", "", 0, "00000"},
        {"an area made anew",
         [&] {
             // The area is freed after this step's clear, so the success record has to go into a
             // newly made area and still carry the right names.
             sqli_diag_free(s);
             sqli_diag_setnames("srv_e", "conn_e", s);
         },
         true, "srv_e", "conn_e", 0, "00000"},
        {"the same names in it", none, true, "srv_e", "conn_e", 0, "00000"},
    };
    for (const step &st : steps) {
        SCOPED_TRACE(st.what);
        _sqclrca(s);
        st.before();
        // The error step has already made its record through _iqseterr_tcb. The warning step still
        // ends here, and its warning and completion share one record, so the count is 1 in each
        // step.
        if (st.succeeds)
            sqli_diag_record(s);
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(item(1, SQLI_DIAG_SERVER_NAME), st.server);
        EXPECT_EQ(item(1, SQLI_DIAG_CONNECTION_NAME), st.conn);
        EXPECT_EQ(number_item(1, SQLI_DIAG_VELMORTA_SQLCODE), st.sqlcode);
        EXPECT_EQ(item(1, SQLI_DIAG_RETURNED_SQLSTATE), st.state);
    }
}

TEST_F(Diag, TheAreaGrowsByEightAndAClearEmptiesOnlyWhatWasUsed)
{
    // Twenty records need three steps of eight: capacity goes 8, 16, 24.
    for (int i = 0; i < 20; ++i)
        _iqseterr_isam(-111, s);
    EXPECT_EQ(count(), 20);
    EXPECT_EQ(s->diag->capacity, 24);
    EXPECT_EQ(rec(19).sqlcode, -111);
    _sqclrca(s);
    EXPECT_EQ(count(), 0);
    // The index is past the count but within the capacity of 24, so this reads memory the area
    // still owns and shows that the used record was zeroed.
    EXPECT_EQ(rec(19).sqlcode, 0);
    EXPECT_EQ(s->diag->capacity, 24);
}

TEST_F(Diag, AnAreaThatCannotGrowLeaves406)
{
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        _sqclrca(s);
        // Filling exactly one step means that an area of that size has no free record left, so the
        // next error has to grow it.
        for (int i = 0; i < SQLI_DIAG_STEP; ++i)
            _iqseterr_isam(-111, s);
        bool failed = false;
        // The comma expression gives the helper a value to return; the outcome is read from the
        // status below instead.
        rt_test::with_failing_allocation(shot, &failed, [&] { return _iqseterr_tcb(-100, t), 0; });
        // The growth failing leaves -406 and the records as they were; past the growth the
        // error is recorded whatever else fails.
        if (*fnsqlcode() == -406) {
            EXPECT_TRUE(failed);
            EXPECT_EQ(state(), "IX001");
            EXPECT_EQ(count(), SQLI_DIAG_STEP);
        } else {
            EXPECT_EQ(*fnsqlcode(), -100);
            // Another allocation may fail after the growth and add a record of its own, so the
            // count is checked as more than one step and not as an exact number.
            EXPECT_GT(count(), SQLI_DIAG_STEP);
        }
    });
}

// The map files.

TEST_F(Diag, CorruptMapFiles)
{
    // Each change works on a fresh copy of the good file, so a row has one fault and no trace of
    // another row's.
    auto change = [](std::function<void(std::vector<unsigned char> &)> f) {
        std::vector<unsigned char> b = map_file(base_map);
        f(b);
        return b;
    };
    std::vector<map_row> many;
    // The codes run from 0 down to -39999 without repeats, so the order is valid and the number of
    // entries is the one thing wrong.
    for (int32_t i = 0; i < 40000; ++i)
        many.push_back({-i, 0, "HY000"});
    struct row {
        const char *why;
        std::vector<unsigned char> bytes;
        int32_t error;
    };
    const std::vector<row> rows = {
        {"another magic", map_file(base_map, -1, "itox01"), -498},
        {"a header alone", {'i', 't', 'o', 'x', '0', '0'}, -498},
        {"an empty file", {}, -498},
        {"a count above the entries", map_file(base_map, 9), -498},
        {"a count below the entries", map_file(base_map, 2), -498},
        {"a cut entry", change([](auto &b) { b.pop_back(); }), -498},
        {"ascending entries", map_file({{-1, 0, "HY000"}, {0, 0, "00000"}}), -498},
        {"an sqlcode twice", map_file({{0, 0, "00000"}, {0, 0, "00000"}}), -498},
        {"more entries than the search indexes", map_file(many), -498},
        {"a negative message number", map_file({{0, 0x80000000u, "00000"}}), -498},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        put_map(r.bytes);
        _iqseterr_tcb(-1, t);
        _sqclrca(s);
        // The map is read when the SQLSTATE of this error is worked out. A bad file gives the
        // thread IX001 and a second record with -498, while record 1 still reports -102 and its
        // own message.
        _iqseterr_tcb(-102, t);
        // The error keeps its number; the map's failure is beside it.
        EXPECT_EQ(*fnsqlcode(), -102);
        EXPECT_EQ(state(), "IX001");
        ASSERT_EQ(count(), 2);
        EXPECT_EQ(rec(1).sqlcode, r.error);
        // GET DIAGNOSTICS reports what it can without the map.
        EXPECT_EQ(item(1, SQLI_DIAG_RETURNED_SQLSTATE), "IX000");
        EXPECT_EQ(item(1, SQLI_DIAG_MESSAGE_TEXT), "Plain failure.");
    }
    // A good file is read on the next computation.
    install_map(base_map);
    _sqclrca(s);
    _iqseterr_tcb(-100, t);
    EXPECT_EQ(state(), "42S02");
    EXPECT_EQ(count(), 1);
}

TEST_F(Diag, MissingMapFiles)
{
    std::filesystem::remove(base / "msg/en_us/04e4/citoxmsg.pam");
    _iqseterr_tcb(-100, t);
    EXPECT_EQ(*fnsqlcode(), -100);
    EXPECT_EQ(state(), "IX001");
    ASSERT_EQ(count(), 2);
    // A missing map has its own number for each file: -1829 for citoxmsg.pam and -461 for
    // itoxmsg.pam. A present but damaged one gives -498.
    EXPECT_EQ(rec(1).sqlcode, -1829);
    // A success keeps its SQLSTATE.
    _sqclrca(s);
    // Success needs no map, so its SQLSTATE is 00000 even with the file gone.
    _iqseterr3_tcb(0, 0, "", t);
    EXPECT_EQ(state(), "00000");

    // The other map: missing, then present and read in place of the first.
    EXPECT_EQ(sqli_sqlstate_mapsel('s'), 0);
    _sqclrca(s);
    _iqseterr_tcb(-100, t);
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(rec(1).sqlcode, -461);
    // 42X02 differs from the 42S02 of base_map, so the SQLSTATE shows which file was read.
    put_map(map_file({{-100, 0, "42X02"}}), "itoxmsg.pam");
    _sqclrca(s);
    _iqseterr_tcb(-100, t);
    EXPECT_EQ(state(), "42X02");
    EXPECT_EQ(sqli_sqlstate_mapsel('x'), -1);
    // Puts the choice back to the first map; the unknown letter before it was refused with -1.
    EXPECT_EQ(sqli_sqlstate_mapsel('c'), 0);
}

TEST(DiagText, WarningMessageNumbers)
{
    // The numbers do not follow the order of the SQLSTATEs: 01I06 is 36112 but 01I07 is 36111, so
    // they cannot be computed from the state. Zero means no message number, as for 01I10, an empty
    // state and null.
    const std::pair<const char *, int32_t> rows[] = {
        {"01000", 36001}, {"01003", 36003}, {"01004", 36004}, {"01006", 36006}, {"01007", 36117},
        {"01I01", 36106}, {"01I03", 36108}, {"01I04", 36109}, {"01I05", 36110}, {"01I06", 36112},
        {"01I07", 36111}, {"01I08", 36113}, {"01I09", 36114}, {"01I10", 0},     {"02000", 0},
        {"", 0},          {nullptr, 0}};
    for (const auto &[state, msgno] : rows)
        EXPECT_EQ(sqli_warn_msgno(state), msgno) << (state != nullptr ? state : "null");
}

TEST_F(Diag, ParameterPlacement)
{
    struct row {
        const char *text, *param;
        size_t limit;
        std::string out;
    };
    const std::string long_param(400, 'p');
    // The first conversion takes the parameter whatever its letter, even a lone % at the end, and
    // later ones vanish. The limit counts output bytes: "abc%sdef" with "XYZ" and a limit of 5
    // stops inside the parameter at "abcXY".
    const row rows[] = {
        {"Table %s is not there.", "orders", 360, "Table orders is not there."},
        {"%s and %s", "a", 360, "a and "},
        {"%d rows of %s", "7", 360, "7 rows of "},
        {"ends in %", "x", 360, "ends in x"},
        {"no conversion", "x", 360, "no conversion"},
        {"%s", long_param.c_str(), 360, long_param.substr(0, 360)},
        {"abc%sdef", "XYZ", 5, "abcXY"},
        {"%n%p%x", "%s", 360, "%s"},   // the parameter is never read as a format
    };
    for (const row &r : rows) {
        char out[512];
        // The result is the length of the text actually written, after the cut, not the length it
        // would have had without a limit.
        const size_t n = sqli_diag_msgfmt(r.text, r.param, out, sizeof out, r.limit);
        EXPECT_EQ(std::string(out), r.out) << r.text;
        EXPECT_EQ(n, r.out.size());
    }
}

} // namespace
