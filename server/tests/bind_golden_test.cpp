// The SQ_BIND reader against the bind values the client's writers are checked against:
// each hand-written value read back as what SQLite stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tcb.h"
#include "sql_engine.h"
#include "sqlrt/tests/sqli_bind_golden.h"

namespace {

using namespace bind_golden;

// Runs hand-written wire values through vs::read_bind and compares what comes out with the kind
// and content each row expects. The table test puts a row's bytes into a memory_stream, reads them
// through wire_in under a wire_form holding the row's capability word, and then reads two more
// bytes to see where the reader stopped. The fixture keeps the client runtime attached for the
// length of the test.
struct expected {
    const char *what;
    uint32_t caps;
    bytes wire;
    vs::bind_value::kind_t kind;
    // Of i, d and s only the one that fits kind is compared; the others are fillers, and a null
    // row compares none of them.
    int64_t i;
    double d;
    std::string s;
    // Compared with whether read_bind left any text in its unsupported argument, not with the text
    // itself.
    bool unsupported;
};

// The value library converts bind values: the runtime attached as the program does.
class BindGolden : public ::testing::Test {
protected:
    void SetUp() override { clientrt_dll_main(RT_PROCESS_ATTACH); }
    // GoogleTest runs this even after a failed ASSERT has left the test body, so the attach in
    // SetUp is still paired with a detach.
    void TearDown() override { clientrt_dll_main(RT_PROCESS_DETACH); }
};

TEST_F(BindGolden, ReaderTakesTheClientsValues)
{
    using k = vs::bind_value;
    // Values are chosen so that a wrong byte order shows: 0x01020304 has four different bytes and
    // would come back as 0x04030201 if swapped.
    const std::vector<expected> rows = {
        {"short 7", plain, short_7, k::integer, 7, 0, "", false},
        {"int NULL", plain, int_null, k::null, 0, 0, "", false},
        {"int", plain, int_01020304, k::integer, 0x01020304, 0, "", false},
        {"long -5", plain, long_minus5, k::integer, -5, 0, "", false},
        {"double little-endian", plain, double_15_little, k::real, 0, 1.5, "", false},
        {"double big-endian", floats_big, double_15_big, k::real, 0, 1.5, "", false},
        {"float little-endian", plain, float_15_little, k::real, 0, 1.5, "", false},
        {"float big-endian", floats_big, float_15_big, k::real, 0, 1.5, "", false},
        {"double as DECIMAL", plain, double_15_decimal, k::text, 0, 0, "1.5", false},
        {"float as DECIMAL", plain, float_05_decimal, k::text, 0, 0, "0.5", false},
        {"fixed char: its blanks are no part of it", plain, fixchar_abc_10, k::text, 0, 0, "abc", false},
        {"string", plain, string_hi, k::text, 0, 0, "hi", false},
        {"char", plain, char_abc, k::text, 0, 0, "abc", false},
        {"varchar", plain, varchar_xyz, k::text, 0, 0, "xyz", false},
        {"nvarchar", plain, nvarchar_n, k::text, 0, 0, "n", false},
        {"date", plain, date_45000, k::text, 0, 0, "2023-03-16", false},
        {"decimal", plain, decimal_12345, k::text, 0, 0, "123.45", false},
        {"datetime", plain, datetime_20240131, k::text, 0, 0, "2024-01-31", false},
        {"int8", plain, int8_minus2, k::integer, -2, 0, "", false},
        // The data of a TEXT or BYTE value follows in the batch's SQ_BBIND.
        {"BYTE descriptor", plain, byte_locator_server(), k::blob, 0, 0, "", false},
        {"TEXT descriptor", plain, text_locator(), k::blob, 0, 0, "", false},
        {"boolean", plain, boolean_true, k::integer, 1, 0, "", false},
        {"boolean with empty names", object_relational, boolean_true_named, k::integer, 1, 0, "", false},
        {"opaque", plain, udtvar_abc, k::blob, 0, 0, "abc", false},
        {"opaque with names", object_relational, udtvar_abc_named, k::blob, 0, 0, "abc", false},
        {"lvarchar", plain, lvarchar_lv, k::text, 0, 0, "lv", false},
    };
    for (const expected &r : rows) {
        SCOPED_TRACE(r.what);
        vs::memory_stream m;
        m.in.assign(r.wire.begin(), r.wire.end());
        // A marker after the value: the reader must stop exactly at its end.
        m.in += "\x12\x34";
        vs::wire_in in(&m);
        vs::wire_form form;
        form.caps = r.caps;
        vs::bind_value v;
        bool malformed = false;
        std::string unsupported;
        // A failed read ends the whole test, so the later rows are not tried; the EXPECT checks
        // below let the loop go on.
        ASSERT_TRUE(vs::read_bind(in, form, &v, &malformed, &unsupported));
        EXPECT_FALSE(malformed);
        EXPECT_EQ(!unsupported.empty(), r.unsupported) << unsupported;
        EXPECT_EQ(v.kind, r.kind);
        if (r.kind == k::integer) {
            EXPECT_EQ(v.i, r.i);
        } else if (r.kind == k::real) {
            // 1.5 is exact in both float and double, so the four-byte rows lose nothing when
            // widened.
            EXPECT_DOUBLE_EQ(v.d, r.d);
        } else if (r.kind == k::text || r.kind == k::blob) {
            EXPECT_EQ(v.s, r.s);
        }
        int32_t marker = 0;
        // Stopping one byte early would give the value's last byte and 0x12 here, and stopping one
        // byte late would leave only 0x34, too little for a short.
        ASSERT_TRUE(in.short16(&marker));
        EXPECT_EQ(marker, 0x1234);
    }
}

} // namespace
