// What a connection's server can do, by protocol level and by version; the level kept when
// the wire trace is on; and the fetch sizes of a described statement.
#include "proto_fixture.h"

#include "scratch_dir.h"
#include "sqlrt/wire/sqlidebug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using proto_test::scripted_conn;

// Checks the settings the driver derives for a connection and for a statement's fetches, without a
// real server. Each case builds a scripted_conn, sets the fields that the function under test
// reads, calls it and compares the fields it wrote. cli_set_protocol_features turns a protocol
// level, or a server version when the level is 0, into capability bits, and those bits then decide
// in cli_fetch_buffer_setup whether several rows may travel in one request. The trace test changes
// the process environment and has to put it back.
TEST(ProtoFeatures, FlagsByLevelAndVersion)
{
    // The levels add bits step by step: 303 has 0x00BD, and 304 adds 0x0200 to make 0x02BD. Levels
    // 299 and 1, below the known range, get the same flags as 307. With level 0 the version
    // decides, and a version just outside a known group, such as 736 or 601, gets no flags at all.
    const struct {
        int32_t level;
        int16_t version;
        uint32_t caps;
        int16_t server_float;
    } rows[] = {
        {300, 0, 0x001D, 0}, {301, 0, 0x003D, 0}, {302, 0, 0x003D, 0}, {303, 0, 0x00BD, 0},
        {304, 0, 0x02BD, 0}, {305, 0, 0x06BD, 0}, {306, 0, 0x0EBD, 0}, {307, 0, 0x1EBD, 0},
        {299, 0, 0x1EBD, 0}, {1, 0, 0x1EBD, 0},
        {0, 722, 0x0003, 0}, {0, 723, 0x0043, 0}, {0, 730, 0x0143, 0}, {0, 735, 0x0143, 0},
        {0, 736, 0x0000, 0}, {0, 900, 0x0005, 0}, {0, 902, 0x000D, 0}, {0, 903, 0x001D, 0},
        {0, 600, 0x0001, 1}, {0, 500, 0x0001, 1}, {0, 601, 0x0000, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "level " << r.level << " version " << r.version);
        scripted_conn c(r.version);
        c.dbc()->protocol_level = r.level;
        // Both outputs are cleared first, so what is compared afterwards comes from the call and
        // not from the fixture's set-up.
        c.dbc()->conninfo->capabilities = 0;
        c.dbc()->db_decimal_floats = 0;
        cli_set_protocol_features(c.dbc());
        EXPECT_EQ(c.dbc()->conninfo->capabilities, r.caps);
        EXPECT_EQ(c.dbc()->db_decimal_floats, r.server_float);
        EXPECT_EQ(c.dbc()->protocol_level, r.level) << "kept while the trace is off";
    }
}

TEST(ProtoFeatures, TraceOnKeepsLevel305)
{
    kit_test::scratch_dir dir("odbctrace");
    const std::string file = dir.str() + "/trace";
    // The trace state is forgotten before the variable is set, so that the init call works from
    // the new value.
    sqlidebug_forget();
    setenv("SQLIDEBUG", ("2:" + file).c_str(), 1);
    sqlidebug_init();
    for (int32_t level : {306, 305, 304}) {
        SCOPED_TRACE(level);
        scripted_conn c(900);
        c.dbc()->protocol_level = level;
        c.dbc()->conninfo->capabilities = 0;
        cli_set_protocol_features(c.dbc());
        // With the trace on, 306 comes down to 305 while 305 and 304 stay. The flags are still
        // expected to be those of 306, so they must not be worked out from the lowered level.
        EXPECT_EQ(c.dbc()->protocol_level, level > 305 ? 305 : level);
        EXPECT_EQ(c.dbc()->conninfo->capabilities, cli_level_caps(level, 0)) << "the flags of the level asked";
    }
    // The environment belongs to the whole process. Without these two calls, later tests would run
    // with the trace on, and one that expects level 306 or 307 to be kept would fail.
    sqlidebug_forget();
    unsetenv("SQLIDEBUG");
    // Looks for a non-empty file anywhere in the directory, so the test does not depend on the
    // exact file name the trace uses.
    bool traced = false;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        traced = traced || std::filesystem::file_size(e.path()) > 0;
    EXPECT_TRUE(traced) << "the version record went to the trace";
}

TEST(ProtoFeatures, FetchSizing)
{
    // Seven rows with three fitting take three requests, and 7 / 3 rounds down to 2 rows a
    // request, so the buffer is 2 * 10922 = 21844 bytes. A buffer is not made smaller than 4096
    // bytes, as the 100-byte row shows. Either of the bits 0x80 and 0x100 is enough for fetching
    // several rows, and the deferred list exists just where more than one row is fetched.
    const struct {
        const char *what;
        int32_t array;
        int32_t row;
        uint32_t caps;
        int32_t per_request;
        int32_t buffer;
        bool deferred_list;
    } rows[] = {
        {"array size 0 counts as 1", 0, 100, 0x180, 1, 4096, false},
        {"100 rows of 500 bytes: 2 requests of 50", 100, 500, 0x180, 50, 25000, true},
        {"a 40000-byte row: one per request", 100, 40000, 0x180, 1, 40000, false},
        {"7 rows with 3 fitting: 3 requests of 2", 7, 10922, 0x100, 2, 21844, true},
        {"no multi-row fetch", 100, 500, 0x0, 1, 4096, false},
        {"row size 0 takes the buffer's 128th", 10, 0, 0x80, 10, 4096, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scripted_conn c;
        c.dbc()->conninfo->capabilities = r.caps;
        c.stmt().ard.array_size = r.array;
        c.stmt().row_size = r.row;
        int32_t warn = 0;
        ASSERT_EQ(cli_fetch_buffer_setup(&c.stmt(), &warn), SQL_SUCCESS);
        EXPECT_EQ(c.stmt().rows_per_fetch, r.per_request);
        EXPECT_EQ(c.stmt().rowbuf_cap, r.buffer);
        EXPECT_EQ(c.stmt().blobs != nullptr, r.deferred_list);
        if (r.deferred_list) {
            EXPECT_EQ(c.stmt().blob_cap, CLI_BLOBFETCH_INITIAL);
        }
        // The length array must cover as many rows as the buffer can hold, not just those asked
        // for: 4096 / 100 gives 40 even when one row is fetched. A row size of 0 counts as 4096 /
        // 128 = 32 bytes.
        const int32_t row = r.row > 0 ? r.row : 4096 / 128;
        EXPECT_GE(c.stmt().row_lens_cap, r.buffer / row);
    }
}

TEST(ProtoFeatures, OneRowWithOptofcAndTheDeferralAttribute)
{
    scripted_conn c;
    c.dbc()->conninfo->capabilities = 0x180;
    c.dbc()->settings.optofc = 1;
    // Same sizes as the 50-row case above, but optofc and this attribute together bring the fetch
    // down to one row.
    c.stmt().attr_2260 = 1;
    c.stmt().ard.array_size = 100;
    c.stmt().row_size = 500;
    int32_t warn = 0;
    ASSERT_EQ(cli_fetch_buffer_setup(&c.stmt(), &warn), SQL_SUCCESS);
    EXPECT_EQ(c.stmt().rows_per_fetch, 1);
    // An open insert cursor lifts that limit. The second call works on a statement that already
    // has its buffers, so the set-up must be repeatable.
    c.stmt().insert_cursor_open = 1;
    ASSERT_EQ(cli_fetch_buffer_setup(&c.stmt(), &warn), SQL_SUCCESS);
    EXPECT_EQ(c.stmt().rows_per_fetch, 50);
}

TEST(ProtoFeatures, OdbcTypesOnly)
{
    // When the setting is on, it overrides whatever fetch type was chosen. When it is off, a
    // chosen type is kept, and 0, meaning none chosen, becomes SQL_C_BINARY.
    const struct {
        int32_t setting;
        int16_t chosen;
        int16_t on;
        int16_t fetch;
    } rows[] = {{1, 0, 1, SQL_C_CHAR}, {1, SQL_C_BINARY, 1, SQL_C_CHAR}, {0, 0, 0, SQL_C_BINARY},
                {0, SQL_C_CHAR, 0, SQL_C_CHAR}};
    for (const auto &r : rows) {
        scripted_conn c;
        c.dbc()->settings.odbc_types_only = r.setting;
        c.dbc()->udt_fetch_type = r.chosen;
        cli_apply_odbc_types_only(c.dbc());
        EXPECT_EQ(c.dbc()->odbc_types_only_on, r.on);
        EXPECT_EQ(c.dbc()->udt_fetch_type, r.fetch);
    }
}

} // namespace
