// The driver's own messages and value writers, byte for byte: SQ_CURNAME, the environment
// SQ_INFO, SQ_RET_TYPE, the insert row buffer of a buffering insert cursor, and the server
// list texts built from server entries.
#include "proto_fixture.h"

#include "cfgreg.h"
#include "platform/registry.h"
#include "scratch_dir.h"
#include "vlmenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using proto_test::bytes;
using proto_test::scripted_conn;
using proto_test::wire;

TEST(ProtoWriters, CursorNameWideAndNarrow)
{
    // A wide call's name is written as it is; a narrow one goes through the work buffer
    // (without a translation library the text stays the same).
    for (int16_t wide : {1, 0}) {
        SCOPED_TRACE(wide);
        // A fresh connection for each round, so the work buffer starts out unallocated and its
        // presence afterwards shows which way the name went.
        scripted_conn c;
        c.stmt().wide_call = wide;
        int32_t warn = 0;
        // A length of -1 means the name runs to its null. The second call below passes a count of
        // 3 instead.
        ASSERT_EQ(cli_send_curname(&c.stmt(), "cur_1x", -1, &warn), SQL_SUCCESS);
        EXPECT_EQ(c.pending(), wire().s16(SQ_CURNAME).text("cur_1x").b);
        // Only the narrow call may have allocated the work buffer.
        EXPECT_EQ(c.stmt().work_buf != nullptr, wide == 0);
        c.stmt().wide_call = wide;
        ASSERT_EQ(cli_send_curname(&c.stmt(), "odd", 3, &warn), SQL_SUCCESS);
        // Nothing has been sent yet, so the first message is still pending in front of the second.
        EXPECT_EQ(c.pending(), wire().s16(SQ_CURNAME).text("cur_1x").s16(SQ_CURNAME).text("odd").b);
    }
}

TEST(ProtoWriters, EnvironmentInfoCountsEvenLengths)
{
    scripted_conn c;
    const char *names[] = {"ABC", "TZ"};
    char v1[] = "xy";
    char v2[] = "UTC";
    char *values[] = {v1, v2};
    // An environment list holds a count and two parallel arrays, names and values.
    evlist env{2, names, values};
    ASSERT_EQ(cli_put_env(&env, c.buf()), 0);
    // Length: 4 + (4 + 2 + 4) + (2 + 4 + 4) + 2; longest name 4, longest value 4 (both made even).
    EXPECT_EQ(c.pending(), wire()
                               .s16(SQ_INFO).s16(6).s16(4 + 10 + 10 + 2).s16(4).s16(4)
                               .text("ABC").text("xy").text("TZ").text("UTC")
                               .s16(0).s16(0).b);
    // An empty list adds nothing at all, not even the message code, so the pending bytes must stay
    // as they were.
    evlist none{0, nullptr, nullptr};
    const bytes before = c.pending();
    ASSERT_EQ(cli_put_env(&none, c.buf()), 0);
    EXPECT_EQ(c.pending(), before);
}

TEST(ProtoWriters, EnvironmentInfoCarriesOptofcAndReadsTheReply)
{
    scripted_conn c;
    c.dbc()->settings.optofc = 1;
    // With either variable set in the test's own environment, its entry could already be in the
    // list and be updated where it stands, and the tail compared below would no longer match.
    unsetenv("OPTOFC");
    unsetenv("VLM_LONGID");
    // The answer is queued first because cli_send_env reads the reply before it returns.
    c.play(wire().s16(SQ_EOT).b);
    int32_t warn = 0;
    ASSERT_EQ(cli_send_env(c.dbc(), &warn), SQL_SUCCESS);
    const bytes &sent = c.sent();
    // The settings the server takes end with the appended OPTOFC and VLM_LONGID entries (a
    // long-identifier attribute not yet known counts as on); the batch ends with SQ_EOT.
    const bytes tail = wire().text("OPTOFC").text("1").text("VLM_LONGID").text("1").s16(0).s16(0).s16(SQ_EOT).b;
    // Guards the iterator arithmetic on the next line, which would step before the start of a
    // shorter message.
    ASSERT_GE(sent.size(), tail.size());
    // Only the end is compared, since what comes before it depends on the environment the test
    // runs in.
    EXPECT_EQ(bytes(sent.end() - static_cast<long>(tail.size()), sent.end()), tail);
    // Shorts go out high byte first, so the message code appears as 0 and then SQ_INFO.
    EXPECT_EQ(sent[0], 0);
    EXPECT_EQ(sent[1], SQ_INFO);
    EXPECT_EQ(c.dbc()->busy, 0);
}

TEST(ProtoWriters, OptofcAndLongIdentifierEntries)
{
    scripted_conn c;
    evlist env{};
    // The arrays and the values are on the heap because entries get replaced and _osfreevlist
    // releases the list at the end. The names are only literals.
    env.names = static_cast<const char **>(std::calloc(2, sizeof(char *)));
    env.values = static_cast<char **>(std::calloc(2, sizeof(char *)));
    env.names[0] = "VLM_LONGID";
    env.values[0] = strdup("9");
    env.names[1] = "OPTOFC";
    env.values[1] = strdup("9");
    env.count = 2;
    c.dbc()->settings.optofc = 0;
    c.dbc()->long_identifiers = -1;   // not yet known: counts as on
    cli_env_set_optofc(c.dbc(), &env);
    // Entries already in the list are updated where they stand: the count stays 2, the order is
    // kept and both "9" values are overwritten.
    ASSERT_EQ(env.count, 2);
    EXPECT_STREQ(env.values[0], "1");
    EXPECT_STREQ(env.values[1], "0");
    _osfreevlist(&env);
}

// A statement of two described columns for SQ_RET_TYPE.
void two_columns(scripted_conn &c, int16_t type2, const char *name2, int32_t length2)
{
    cli_stmt &s = c.stmt();
    int32_t warn = 0;
    // The count comes first, so that records 1 and 2 exist before they are filled. Descriptor
    // records count from 1 and `col_types` from 0, so `col_types[1]` belongs to `recs[2]`.
    ASSERT_EQ(cli_desc_set_count(&s.ird, 2, &warn), SQL_SUCCESS);
    s.col_count = 2;
    s.col_types = static_cast<int16_t *>(std::calloc(2, sizeof(int16_t)));
    s.col_types_cap = 2;
    s.col_types[0] = 2;
    s.col_types[1] = type2;
    s.ird.recs[1].server_type_word = 2;
    s.ird.recs[1].length_word = 4;
    s.ird.recs[2].server_type_word = type2;
    s.ird.recs[2].length_word = length2;
    // Without a name the record's type name stays null, as for a built-in column.
    if (name2 != nullptr)
        s.ird.recs[2].ext_type_name = strdup(name2);
}

TEST(ProtoWriters, ReturnTypes)
{
    struct row {
        const char *what;
        int16_t type2;
        const char *name2;
        int32_t length2;
        // The C type a UDT column is fetched as: 0 for none chosen, 1 (SQL_C_CHAR) for text, -2
        // (SQL_C_BINARY) for binary.
        int16_t udt_fetch;
        int16_t wide;
        bytes expected;
    };
    // After the code and a 1 comes the column count, 2, then the columns. The INTEGER gives its
    // type 2 and length 4; the other column puts a 0 and its type name between type and length. A
    // SET fetched as text is asked for as type 43 with an empty name, as binary as type 44 with
    // its full name. With built-in columns alone no message is written.
    const row rows[] = {
        {"built-in columns only", 0, nullptr, 20, 0, 1, {}},
        {"one BOOLEAN: every column", 45, "boolean", 1, 0, 1,
         wire().s16(SQ_RET_TYPE).s16(1).s16(2).s16(2).s32(4).s16(45).s16(0).text("boolean").s32(1).b},
        {"the same through a narrow call", 45, "boolean", 1, 0, 0,
         wire().s16(SQ_RET_TYPE).s16(1).s16(2).s16(2).s32(4).s16(45).s16(0).text("boolean").s32(1).b},
        {"a SET fetched as text", 19, "set(integer not null)", 30, 1, 1,
         wire().s16(SQ_RET_TYPE).s16(1).s16(2).s16(2).s32(4).s16(43).s16(0).s16(0).s32(30).b},
        {"a SET fetched as binary", 19, "set(integer not null)", 30, -2, 1,
         wire().s16(SQ_RET_TYPE).s16(1).s16(2).s16(2).s32(4).s16(44).s16(0).text("set(integer not null)").s32(30).b},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        scripted_conn c;
        two_columns(c, r.type2, r.name2, r.length2);
        c.stmt().udt_fetch_type = r.udt_fetch;
        c.stmt().wide_call = r.wide;
        int32_t warn = 0;
        ASSERT_EQ(cli_send_ret_type(&c.stmt(), &warn), SQL_SUCCESS) << c.native();
        EXPECT_EQ(c.pending(), r.expected);
        if (r.udt_fetch == 1) {
            EXPECT_EQ(c.stmt().rowcoll_column, 1);
            // The type name is dropped from the record as well, in line with the empty name sent.
            EXPECT_EQ(c.stmt().ird.recs[2].ext_type_name, nullptr);
        }
    }
}

TEST(ProtoWriters, ReturnTypesNotAfterTheStatementIsDone)
{
    scripted_conn c;
    two_columns(c, 45, "boolean", 1);
    // These are the columns that do produce a message in ReturnTypes. In state 6 the call still
    // succeeds but writes nothing.
    c.stmt().h.state = 6;
    int32_t warn = 0;
    ASSERT_EQ(cli_send_ret_type(&c.stmt(), &warn), SQL_SUCCESS);
    EXPECT_TRUE(c.pending().empty());
}

TEST(ProtoWriters, BufferedInsertRowBuffer)
{
    dec_t d{};
    // 123.45 packs into 4 bytes: C2 holds the sign bit and the base-100 exponent 2 (0x80 + 64 +
    // 2), then come the digit pairs 1, 23 (0x17) and 45 (0x2D).
    ASSERT_EQ(deccvasc("123.45", 6, &d), 0);
    const tblob blob{};
    struct row {
        const char *what;
        int16_t open;
        int32_t header;
        // Picks the writer called in the switch below.
        int which;
        bytes expected;
    };
    // The cursor's state decides the form. "abc" takes 6 bytes before the open (a short count, 3
    // bytes, a pad) but 3 bare bytes once the cursor is open. A short vanishes only when the
    // header flag and the open cursor come together; with just one of them it is written as 00 07.
    const row rows[] = {
        {"short with the header flag, cursor open", 1, 1, 0, {}},
        {"short without it, cursor open", 1, 0, 0, {0x00, 0x07}},
        {"short with the header flag before the open", 0, 1, 0, {0x00, 0x07}},
        {"long", 1, 0, 1, {0x00, 0x01, 0x00, 0x02}},
        {"counted bytes, cursor open: bare", 1, 0, 2, {'a', 'b', 'c'}},
        {"counted bytes before the open", 0, 0, 2, {0x00, 0x03, 'a', 'b', 'c', 0x00}},
        {"padded bytes keep their pad", 1, 0, 3, {'a', 'b', 'c', 0x00}},
        {"DECIMAL(5,2), cursor open: packed", 1, 0, 4, {0xC2, 0x01, 0x17, 0x2D}},
        {"DECIMAL(5,2) before the open: counted", 0, 0, 4, {0x00, 0x04, 0xC2, 0x01, 0x17, 0x2D}},
        {"blob descriptor: nothing", 0, 0, 5, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        scripted_conn c;
        unsigned char area[32] = {};
        cli_stmt &s = c.stmt();
        s.buffered_insert = 1;
        s.insert_cursor_open = r.open;
        // The row buffer is set up by hand. Its 32 bytes are ample, as the longest form here is 6
        // bytes.
        s.insert_buf = static_cast<unsigned char *>(std::malloc(sizeof area));
        s.insert_cap = sizeof area;
        // Starts as an error, so a row whose `which` has no case fails instead of passing
        // unnoticed.
        SQLRETURN rc = SQL_ERROR;
        switch (r.which) {
        case 0: rc = cli_put_short(&s, c.buf(), r.header, 7); break;
        case 1: rc = cli_put_long(&s, c.buf(), r.header, 0x10002); break;
        case 2: rc = cli_put_vbytes(&s, c.buf(), r.header, "abc", 3); break;
        case 3: rc = cli_put_padded(&s, c.buf(), r.header, "abc", 3); break;
        // 0x0502 is precision 5 in the high byte and scale 2 in the low byte.
        case 4: rc = cli_put_decimal(&s, c.buf(), r.header, &d, 0x0502); break;
        case 5: rc = cli_put_tblob(&s, c.buf(), r.header, &blob); break;
        }
        ASSERT_EQ(rc, SQL_SUCCESS);
        // `insert_pos` counts the bytes written so far, so only that part of the buffer is
        // compared.
        EXPECT_EQ(bytes(s.insert_buf, s.insert_buf + s.insert_pos), r.expected);
        EXPECT_TRUE(c.pending().empty()) << "nothing goes to the message buffer";
    }
}

TEST(ProtoWriters, BufferedInsertNeverPassesTheRowBuffer)
{
    scripted_conn c;
    cli_stmt &s = c.stmt();
    s.buffered_insert = 1;
    // Room for exactly one long. The long fills it, and the short after it must be refused with
    // the position still at 4.
    s.insert_buf = static_cast<unsigned char *>(std::malloc(4));
    s.insert_cap = 4;
    ASSERT_EQ(cli_put_long(&s, c.buf(), 0, 1), SQL_SUCCESS);
    EXPECT_EQ(cli_put_short(&s, c.buf(), 0, 1), SQL_ERROR);
    EXPECT_EQ(s.insert_pos, 4);
}

TEST(ProtoWriters, DiscardDropsWhatWasNotSent)
{
    scripted_conn c;
    ASSERT_EQ(cli_put_long(&c.stmt(), c.buf(), 1, 5), SQL_SUCCESS);
    // Taken after the long was written, so the discard has to give back its 4 bytes of room.
    const int32_t space = c.buf()->io_wspace;
    int32_t warn = 0;
    cli_msg_discard(&c.stmt(), &warn);
    EXPECT_TRUE(c.pending().empty());
    EXPECT_EQ(c.buf()->io_wspace, space + 4);
}

TEST(ProtoWriters, FileErrorAnswer)
{
    scripted_conn c;
    int32_t warn = 0;
    cli_send_file_error(c.dbc(), &c.stmt(), CLI_SRV_OPEN, c.buf(), &warn);
    // A failed open is answered with -461, the same code that cli_spool_open records, followed by
    // three zero shorts.
    EXPECT_EQ(c.pending(), wire().s16(SQ_ERR).s16(-461).s16(0).s16(0).s16(0).b);
}

TEST(ProtoWriters, ServerListTexts)
{
    kit_test::scratch_dir reg("odbcsrvlist");
    // Points the registry at a scratch directory, so the entries written here stay out of the real
    // one. The variable is removed again at the end, or later tests would look in a directory that
    // is gone.
    setenv(PLAT_REGISTRY_DIR_ENV, reg.str().c_str(), 1);
    struct entry {
        const char *name;
        const char *host;
        const char *service;
    };
    const entry entries[] = {{"one", "far", "9088"}, {"two", "near", "/tmp/velm.sock"}};
    for (const entry &e : entries) {
        reg_server_entry r{};
        // The entry carries its own size, which has to be set before it is passed on.
        r.size = sizeof r;
        std::strcpy(r.name, e.name);
        std::strcpy(r.host, e.host);
        std::strcpy(r.service, e.service);
        std::strcpy(r.protocol, "vksoctcp");
        ASSERT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &r), 0);
    }
    // A port is joined to the host with a slash. A socket path brings its own, so "near" and
    // "/tmp/velm.sock" give a single slash between them.
    const struct {
        const char *server;
        const char *text;
    } cases[] = {{"one", "//far/9088"}, {"two", "//near/tmp/velm.sock"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.server);
        scripted_conn c;
        for (size_t i = 0; i <= std::strlen(k.server); ++i)
            c.dbc()->settings.server[i] = static_cast<cli_char>(k.server[i]);
        // The text is allocated by the call and has to be released with free().
        char *text = nullptr;
        int32_t warn = 0;
        ASSERT_EQ(cli_build_server_list(c.dbc(), &text, &warn), SQL_SUCCESS) << scripted_conn::native(&c.dbc()->h);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, k.text);
        std::free(text);
    }
    unsetenv(PLAT_REGISTRY_DIR_ENV);
}

TEST(ProtoWriters, ServerEntryTexts)
{
    // Host, service and protocol are separated by bars. The protocol doesn't show in the text, an
    // empty or absent service leaves out its slash, and a colon closes each entry.
    const struct {
        const char *address;
        const char *text;
    } rows[] = {
        {"far|9088|vksoctcp", "//far/9088:"},
        {"near|/tmp/velm.sock|vkipcstr", "//near/tmp/velm.sock:"},
        {"here||vksoctcp", "//here:"},
        {"bare", "//bare:"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(cli_server_entry_text(r.address), r.text) << r.address;
}

} // namespace
