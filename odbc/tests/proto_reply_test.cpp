// The reply loop over a scripted association: what each message leaves in the statement,
// the connection and the diagnostics; the server's file requests; and the malformed forms,
// each of which ends the session with 11020 without reading past the message.
#include "proto_fixture.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using proto_test::bytes;
using proto_test::scripted_conn;
using proto_test::wire;

// Plays hand-built server replies to the driver's reply loop and checks what is left in the
// statement, the connection, the diagnostics and the bytes sent back. A test composes messages
// with the wire builder, hands them to scripted_conn::play and then calls this helper, which runs
// the loop once; the branch-list test calls the XA reader instead. An ordinary reply ends with
// SQ_EOT and leaves the message buffer in place, even after a server error. A malformed one closes
// the session, so cases use a connection of their own.
SQLRETURN read_reply(scripted_conn &c, int32_t *warn)
{
    return cli_read_reply(&c.stmt().h, c.dbc(), &c.stmt(), c.buf(), 0, warn);
}

// Layout of an error message: code, second code, an offset fixed at 3, then a counted text.
// Negative codes go out as 16-bit two's complement, so -201 is sent as FF37. Code -368 has no text
// part, and a length written after it would be taken for the next message.
wire error_msg(int32_t code, int32_t isam, const std::string &text)
{
    wire w;
    w.s16(SQ_ERR).s16(code).s16(isam).s16(3);
    if (code != -368)
        w.text(text);
    return w;
}

TEST(ProtoReply, ErrorThenDoneKeepsTheErrorAndTheCount)
{
    scripted_conn c;
    // The builder is a temporary, which is fine because play copies the bytes before the statement
    // ends.
    c.play(error_msg(-201, -111, "near here").raw(wire().s16(SQ_DONE).s16(0).s32(3).s32(7).s32(9).b).s16(SQ_EOT).b);
    int32_t warn = 0;
    EXPECT_EQ(read_reply(c, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -201);
    EXPECT_STREQ(cli_diag_newest(&c.stmt().h)->param, "near here");
    // The SQ_DONE after the error is still read: its count 3 and serial 7 arrive, while the result
    // stays an error.
    EXPECT_EQ(c.stmt().h.row_count, 3);
    EXPECT_EQ(c.stmt().total_rows, 3);
    EXPECT_EQ(c.stmt().serial, 7);
    // This 3 is the offset that error_msg writes, not the row count, which happens to be the same
    // number.
    EXPECT_EQ(c.stmt().err_pos, 3);
    EXPECT_EQ(c.dbc()->busy, 0);
    EXPECT_NE(c.buf(), nullptr) << "an error does not end the session";
    // The test wrote nothing itself, so the one SQ_EOT sent is the loop's own. Other tests in this
    // file find it at the front of the sent bytes.
    EXPECT_EQ(c.sent(), wire().s16(SQ_EOT).b);
}

TEST(ProtoReply, ErrorNumbers)
{
    // Some server codes are replaced by driver numbers, which show up negated: -244 becomes -11037
    // when the second code is -143, but stays -244 with -100. Code 100 posts a warning and still
    // counts as success.
    const struct {
        const char *what;
        int32_t code;
        int32_t isam;
        SQLRETURN result;
        int32_t native;        // 0: nothing posted
        int32_t warned;
    } rows[] = {
        {"-368 carries no text", -368, 0, SQL_ERROR, -368, 0},
        {"-619 is skipped", -619, 0, SQL_SUCCESS, 0, 0},
        {"-535", -535, 0, SQL_ERROR, -11060, 0},
        {"100 is a warning", 100, 0, SQL_SUCCESS, -11008, 1},
        {"-244 with -143", -244, -143, SQL_ERROR, -11037, 0},
        {"-271 with -143", -271, -143, SQL_ERROR, -11037, 0},
        {"-244 otherwise", -244, -100, SQL_ERROR, -244, 0},
        {"-213", -213, 0, SQL_ERROR, -213, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scripted_conn c;
        wire w = error_msg(r.code, r.isam, "t");
        // This code brings two more numbers and a text. The loop must read past them although it
        // posts nothing, or it would take the 1 for a message code.
        if (r.code == -619)
            w.s16(1).s16(2).text("skipped");
        c.play(w.s16(SQ_EOT).b);
        int32_t warn = 0;
        EXPECT_EQ(read_reply(c, &warn), r.result);
        EXPECT_EQ(c.native(), r.native);
        EXPECT_EQ(warn, r.warned);
        EXPECT_NE(c.buf(), nullptr);
        // Among these codes, -213 alone also marks the data as ended.
        EXPECT_EQ(c.stmt().end_of_data, r.code == -213 ? 1 : 0);
    }
}

TEST(ProtoReply, RoutineExceptionDropsTheTrailingNewline)
{
    scripted_conn c;
    // After the usual text, this code carries a five-byte state, a pad byte to keep the count
    // even, and the exception's own message.
    c.play(error_msg(-937, 0, "myproc").raw("U0001").zeros(1).text("it broke\n").s16(SQ_EOT).b);
    int32_t warn = 0;
    EXPECT_EQ(read_reply(c, &warn), SQL_ERROR);
    cli_diagrec *rec = cli_diag_newest(&c.stmt().h);
    ASSERT_NE(rec, nullptr);
    const std::string message = rec->message;
    // The driver may put text in front, so just the tail is compared. Without this check a shorter
    // message would make size() - 8 wrap around and substr throw.
    ASSERT_GE(message.size(), 8u);
    EXPECT_EQ(message.substr(message.size() - 8), "it broke");
    // Code 0: an exception raised as a warning, and the reply read on to its end.
    scripted_conn c0;
    c0.play(error_msg(0, 0, "").raw("01U01").zeros(1).text("note\n").s16(SQ_EOT).b);
    warn = 0;
    EXPECT_EQ(read_reply(c0, &warn), SQL_SUCCESS);
    EXPECT_EQ(warn, 1);
    EXPECT_NE(c0.buf(), nullptr);
}

// SQ_DESCRIBE of a 9.x server: type, id, cost, row size, count, name-block size, columns,
// names.
struct column {
    // Both offsets count bytes from 0: name_offset into the block of zero-terminated names,
    // row_offset into the row. The malformed cases pass values beyond these limits on purpose.
    int32_t name_offset;
    int32_t row_offset;
    int32_t type;
    int32_t length;
};
wire describe(int32_t stmt_type, int32_t row_size, const std::vector<column> &cols, const std::string &names)
{
    wire w;
    w.s16(SQ_DESCRIBE).s16(stmt_type).s16(1).s32(0).s16(row_size).s16(static_cast<int32_t>(cols.size()));
    // The size sent is that of the names without the pad byte, which follows an odd block and is
    // not counted.
    w.s16(static_cast<int32_t>(names.size()));
    // The two empty texts are the type's owner and name. A test that needs them filled writes its
    // message by hand.
    for (const column &k : cols)
        w.s16(k.name_offset).s32(k.row_offset).s16(k.type).s32(0).text("").text("").s16(0).s16(0).s32(0).s32(k.length);
    w.raw(names);
    if (names.size() % 2 != 0)
        w.zeros(1);
    return w;
}

TEST(ProtoReply, DescribedFloatsAndUnnamedColumns)
{
    // The length word holds the precision in its high byte and the scale in its low byte: 0x10FF
    // is 16 and 255, 0x1002 is 16 and 2. Scale 255 is what allows a change to a float type. The
    // setting turns precision 8 into type 4 with 4 bytes, while the server flag leaves precision
    // 12 as type 5.
    const struct {
        const char *what;
        int16_t decimal_as_float;
        int16_t server_float;
        int32_t length_word;
        int32_t type;
        int32_t length;
    } rows[] = {
        {"DECIMAL(16,255) with the setting: FLOAT", 1, 0, 0x10FF, 3, 8},
        {"DECIMAL(8,255) with the setting: SMALLFLOAT", 1, 0, 0x08FF, 4, 4},
        {"DECIMAL(16,255) from a float-less server: FLOAT", 0, 1, 0x10FF, 3, 8},
        {"DECIMAL(12,255) from a float-less server stays", 0, 1, 0x0CFF, 5, 0x0CFF},
        {"DECIMAL(16,2) stays", 1, 1, 0x1002, 5, 0x1002},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scripted_conn c;
        c.dbc()->settings.decimal_as_float = r.decimal_as_float;
        c.dbc()->db_decimal_floats = r.server_float;
        // The zeros are appended as characters because a literal would be cut at the first one.
        // "amount" and its zero take 7 bytes, hence name offset 7 for the second column.
        const std::string names = std::string("amount") + '\0' + "(expression)" + '\0';
        c.play(describe(2, 12, {{0, 0, 5, r.length_word}, {7, 9, 2, 4}}, names).s16(SQ_EOT).b);
        int32_t warn = 0;
        ASSERT_EQ(read_reply(c, &warn), SQL_SUCCESS) << c.native();
        const cli_stmt &s = c.stmt();
        EXPECT_EQ(s.col_count, 2);
        EXPECT_EQ(s.result_described, 1);
        EXPECT_EQ(s.row_size, 12);
        // Record 1 is the first column.
        const cli_descrec &d = s.ird.recs[1];
        EXPECT_EQ(d.server_type_word & 0xFF, r.type);
        EXPECT_EQ(d.length_word, r.length);
        // A converted column is marked and keeps the length word the server sent, so the original
        // precision can still be found. An unconverted one is not marked.
        EXPECT_EQ(d.described_float, r.type != 5 ? 1 : 0);
        if (r.type != 5) {
            EXPECT_EQ(d.described_length_word, r.length_word);
        }
        EXPECT_STREQ(d.column_name, "amount");
        EXPECT_EQ(d.unnamed, 0);
        // The server's "(expression)" is replaced by an empty name and the unnamed mark.
        EXPECT_STREQ(s.ird.recs[2].column_name, "");
        EXPECT_EQ(s.ird.recs[2].unnamed, 1);
        EXPECT_EQ(s.ird.recs[2].row_offset, 9);
    }
}

TEST(ProtoReply, ATypeNameLongerThanHalfTheWorkBufferIsSkipped)
{
    scripted_conn c;
    c.stmt().wide_call = 0;
    const std::string owner(600, 'o');
    wire w;
    // Written out by hand because describe() sends empty owner and type names. The 600-character
    // owner is the one meant to be too long; the type name after it is short.
    w.s16(SQ_DESCRIBE).s16(2).s16(1).s32(0).s16(4).s16(1).s16(2);
    w.s16(0).s32(0).s16(41).s32(7).text(owner).text("mytype").s16(0).s16(0).s32(0).s32(4);
    w.raw(std::string("a\0", 2));
    c.play(w.s16(SQ_DONE).s16(0).s32(0).s32(0).s32(0).s16(SQ_EOT).b);
    int32_t warn = 0;
    // The owner is dropped with a diagnostic, but its 600 bytes must still be consumed. Otherwise
    // "mytype" and the messages that follow would be read from the wrong place.
    EXPECT_EQ(read_reply(c, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -11071);
    const cli_descrec &d = c.stmt().ird.recs[1];
    EXPECT_EQ(d.ext_type_owner, nullptr);
    EXPECT_STREQ(d.ext_type_name, "mytype") << "the fields after it are read in place";
    EXPECT_EQ(d.ext_type_id, 7);
    EXPECT_NE(c.buf(), nullptr);
}

TEST(ProtoReply, RowsGrowTheFetchBuffer)
{
    scripted_conn c;
    wire w;
    const std::string row(700, 'r');
    for (int i = 0; i < 3; ++i)
        w.s16(SQ_TUPLE).s16(0).s32(700).raw(row);
    // No describe message is played, so the test gives the row size itself.
    c.stmt().row_size = 700;
    c.play(w.s16(SQ_DONE).s16(0).s32(3).s32(0).s32(0).s16(SQ_EOT).b);
    int32_t warn = 0;
    ASSERT_EQ(read_reply(c, &warn), SQL_SUCCESS);
    EXPECT_EQ(c.stmt().rows_held, 3);
    EXPECT_EQ(c.stmt().rowbuf_used, 2100);
    // Three rows need 2100 bytes. The exact capacity is checked, so a change to how the buffer
    // grows shows up here.
    EXPECT_EQ(c.stmt().rowbuf_cap, 2560);
    EXPECT_EQ(c.stmt().row_lens[2], 700);
    // The current row is the third, 2 * 700 bytes in. It is compared with the buffer as it stands
    // at the end, so a pointer kept from before the buffer moved would fail.
    EXPECT_EQ(c.stmt().cur_row, c.stmt().rowbuf + 1400);
    EXPECT_EQ(c.stmt().rows_returned, 1);
}

TEST(ProtoReply, ServerInformationWithOddLengths)
{
    scripted_conn c;
    // Kind 2: a value and a 5-byte name (odd: a pad follows); kind 3: one value and two
    // bytes more; kind 9 (unknown) of 3 bytes; the end.
    c.play(wire()
               .s16(SQ_INFO)
               .s16(2).s16(9).s32(311).raw("srv01").zeros(1)
               .s16(3).s16(6).s32(0x1234).s16(0)
               .s16(9).s16(3).raw("abc").zeros(1)
               .s16(0)
               .s16(SQ_EOT)
               .b);
    int32_t warn = 0;
    ASSERT_EQ(read_reply(c, &warn), SQL_SUCCESS);
    EXPECT_EQ(c.dbc()->server_info.value, 311);
    // The item length 9 covers a 4-byte value and 5 bytes of name. The name has no terminator in
    // its count, so the loop must end the string itself.
    EXPECT_STREQ(c.dbc()->server_info.text, "srv01");
    EXPECT_EQ(c.dbc()->server_info.value2, 0x1234);
    EXPECT_NE(c.buf(), nullptr);
}

TEST(ProtoReply, ServerExitIsAnswered)
{
    scripted_conn c;
    // The script has no SQ_EOT. The loop has to stop at SQ_EXIT, because reading on would hit the
    // end of the script and close the session with an error.
    c.play(wire().s16(SQ_EXIT).b);
    int32_t warn = 0;
    EXPECT_EQ(read_reply(c, &warn), SQL_SUCCESS);
    EXPECT_EQ(c.sent(), wire().s16(SQ_EOT).s16(SQ_EXIT).b);
}

TEST(ProtoReply, ServerFileWriteOf40000Bytes)
{
    kit_test::scratch_dir dir("odbcsqfile");
    const std::string path = dir.str() + "/out.dat";
    scripted_conn c;
    const std::string piece(40000, 'w');
    // Open, write and close, each ended by its own SQ_EOT, and one more to end the reply. The
    // write's count of 40000 does not fit a signed 16-bit number, so the loop must read it as
    // unsigned.
    c.play(wire()
               .s16(SQ_FILE).s16(0).text(path).s32(0644).s32(0x20).s32(0).s16(SQ_EOT)
               .s16(SQ_FILE).s16(3).s16(107).text(piece).s16(SQ_EOT)
               .s16(SQ_FILE).s16(1).s16(SQ_EOT)
               .s16(SQ_EOT)
               .b);
    int32_t warn = 0;
    ASSERT_EQ(read_reply(c, &warn), SQL_SUCCESS) << c.native();
    // In order: the loop's own SQ_EOT, the answer to the open, the write's 107 with the 40000
    // bytes written, and the answer to the close.
    EXPECT_EQ(c.sent(), wire().s16(SQ_EOT).s16(SQ_EOT).s16(107).s32(40000).s16(SQ_EOT).s16(SQ_EOT).b);
    std::ifstream in(path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, piece);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the server's mode is narrowed to 0600";
    // The close request must also clear the statement's open mark, or a later request could act on
    // a file that is gone.
    EXPECT_EQ(c.stmt().sqfile_open, 0);
}

TEST(ProtoReply, ServerFileRequestsAnsweredWithErrors)
{
    kit_test::scratch_dir dir("odbcsqfile2");
    const std::string link = dir.str() + "/link";
    // The link points at a name that does not exist, so an open that followed it would create the
    // target. The last check in this test looks for exactly that.
    ASSERT_EQ(::symlink((dir.str() + "/target").c_str(), link.c_str()), 0);
    const struct {
        const char *what;
        bytes request;
        int32_t answer;
    } rows[] = {
        {"read without an open file", wire().s16(SQ_FILE).s16(2).s16(512).s32(-1).s16(SQ_EOT).b, -461},
        {"write without an open file", wire().s16(SQ_FILE).s16(3).s16(SQ_EOT).b, -461},
        {"open through a symbolic link", wire().s16(SQ_FILE).s16(0).text(link).s32(0600).s32(0x20).s32(0).s16(SQ_EOT).b,
         -461},
        {"open before the file's start", wire().s16(SQ_FILE).s16(0).text(dir.str() + "/f").s32(0600).s32(0x20).s32(-5).s16(SQ_EOT).b,
         -461},
        {"a name too long", wire().s16(SQ_FILE).s16(0).text(std::string(600, 'n')).s32(0600).s32(0x20).s32(0).s16(SQ_EOT).b,
         -461},
        {"open not followed by its end", wire().s16(SQ_FILE).s16(0).text(dir.str() + "/g").s32(0600).s32(0x20).s32(0).s16(SQ_DONE).b,
         -408},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scripted_conn c;
        c.play(wire().raw(r.request).s16(SQ_EOT).b);
        int32_t warn = 0;
        // The result is not compared here; what counts is the answer that went out.
        cli_read_reply(&c.stmt().h, c.dbc(), &c.stmt(), c.buf(), 0, &warn);
        // Same layout as a server error: number, second code 0, offset 0 and an empty text, closed
        // by SQ_EOT.
        const bytes answer = wire().s16(SQ_ERR).s16(r.answer).s16(0).s16(0).s16(0).s16(SQ_EOT).b;
        const bytes &sent = c.sent();
        ASSERT_GE(sent.size(), answer.size() + 2);
        // The first two bytes are the loop's own SQ_EOT and are skipped. The size check before
        // this keeps the range inside the sent bytes.
        EXPECT_EQ(bytes(sent.begin() + 2, sent.begin() + 2 + static_cast<long>(answer.size())), answer);
    }
    struct stat st {};
    EXPECT_NE(::lstat((dir.str() + "/target").c_str(), &st), 0) << "nothing created through the link";
}

TEST(ProtoReply, MalformedRepliesEndTheSession)
{
    // Each reply breaks one rule: name offset 9 in a block of 2 bytes, column offset 5 in a row of
    // 4, an information item of 3 bytes where its value alone takes 4, a piece of 32002 bytes
    // against a limit of 32000. The last two simply stop inside a message.
    const struct {
        const char *what;
        bytes reply;
    } rows[] = {
        {"an unknown message code", wire().s16(200).s16(SQ_EOT).b},
        {"a name offset past the name block", describe(2, 4, {{9, 0, 2, 4}}, std::string("a\0", 2)).s16(SQ_EOT).b},
        {"a column offset past the row", describe(2, 4, {{0, 5, 2, 4}}, std::string("a\0", 2)).s16(SQ_EOT).b},
        {"a negative row length", wire().s16(SQ_TUPLE).s16(0).s32(-4).s16(SQ_EOT).b},
        {"a row longer than a row can be", wire().s16(SQ_TUPLE).s16(0).s32(1 << 20).s16(SQ_EOT).b},
        {"a negative blob piece", wire().s16(SQ_BLOB).s16(-2).s16(SQ_EOT).b},
        {"a server-information item too short", wire().s16(SQ_INFO).s16(2).s16(3).s16(0).s16(0).s16(SQ_EOT).b},
        {"a large-object piece over 32000 bytes", wire().s16(SQ_LODATA).s16(0).s32(40000).s16(32002).s16(SQ_EOT).b},
        {"an unknown file request", wire().s16(SQ_FILE).s16(9).s16(SQ_EOT).b},
        {"a reply cut inside a message", wire().s16(SQ_DONE).s16(0).s32(1).b},
        {"a reply cut inside a row", wire().s16(SQ_TUPLE).s16(0).s32(100).raw("short").b},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scripted_conn c;
        // Gives the row messages a known row size, since those replies hold no describe message.
        c.stmt().row_size = 4;
        c.play(r.reply);
        int32_t warn = 0;
        EXPECT_EQ(read_reply(c, &warn), SQL_ERROR);
        cli_diagrec *rec = cli_diag_newest(&c.stmt().h);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->native, -11020);
        EXPECT_STREQ(rec->sqlstate, "08S01");
        // The loop frees the message buffer itself, so a caller must fetch it again from the
        // connection after an error. The fixture's destructor tests both pointers and does not
        // close the session twice.
        EXPECT_EQ(c.buf(), nullptr) << "the session is closed";
        EXPECT_EQ(c.dbc()->assoc, nullptr);
    }
}

TEST(ProtoReply, XaRepliesReadTheBranchList)
{
    scripted_conn c;
    wire w;
    // The 2 matches the two identifiers that follow and is what xa_status holds at the end. Each
    // identifier takes 140 bytes: three 4-byte numbers, the first being the format id, and 128
    // bytes of data.
    w.s16(SQ_XERR).s16(2);
    for (int i = 0; i < 2; ++i)
        w.s32(7 + i).s32(3).s32(2).raw(std::string(128, static_cast<char>('a' + i)));
    c.play(w.s16(SQ_EOT).b);
    // Room for one: the second identifier is read past, not stored beyond the array.
    cli_xid xids[2]{};
    int32_t warn = 0;
    // The array has two slots but the reader is told of one, so the second slot shows any write
    // past the limit. Success also proves that the second identifier was consumed, since SQ_EOT
    // comes after it.
    EXPECT_EQ(cli_xa_read_reply(xids, 1, &c.stmt().h, c.dbc(), &c.stmt(), c.buf(), &warn), SQL_SUCCESS);
    EXPECT_EQ(c.dbc()->xa_status, 2);
    EXPECT_EQ(xids[0].format_id, 7);
    EXPECT_EQ(xids[1].format_id, 0);
}

} // namespace
