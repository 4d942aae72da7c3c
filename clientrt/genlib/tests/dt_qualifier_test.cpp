// Qualifiers of DATETIME and INTERVAL values: the word from its text and back, the checks of
// qualifiers and digits, and the pair buffer of a value's fields.
#include "core/tests/rt_fixture.h"

#include "core/tcb.h"
#include "datetime.h"
#include "genlib/dt_values.h"

#include <string>
#include <vector>

namespace {

class DtQualifier : public rt_test::Runtime {};

// One case of the text-to-word table. The word packs the digit count above bit 7, the first unit
// in bits 4 to 7 and the last unit in bits 0 to 3: 0x0E0A is 14 digits from unit 0 (YEAR) to unit
// 10 (SECOND).
struct qual_row {
    int32_t type;
    const char *text;
    int32_t rc;
    int32_t word;   // when rc is 0
    const char *desc;   // rtudesc of the word; null: the text itself
};

TEST_F(DtQualifier, TextGivesTheWordAndBack)
{
    // An INTERVAL's first field takes its stated length and each later field down to SECOND takes
    // 2 digits, so DAY(5) TO SECOND is 5 + 6 = 11 digits, 0x0B4A. A DATETIME accepts the length in
    // "year(9) to month" but keeps 4 digits for the year, 0x0602. A leading FRACTION is unit 12
    // whatever its end, hence 0x01CB.
    const std::vector<qual_row> rows = {
        {VLM_TYPE_DATETIME, "YEAR TO SECOND", 0, 0x0E0A, "year to second"},
        {VLM_TYPE_DATETIME, "year to fraction(3)", 0, 0x110D, nullptr},
        {VLM_TYPE_DATETIME, "hour to fraction", 0, 0x096D, "hour to fraction(3)"},
        {VLM_TYPE_DATETIME, "hour to minute", 0, 0x0468, nullptr},
        {VLM_TYPE_DATETIME, "  year   to   day  ", 0, 0x0804, "year to day"},
        {VLM_TYPE_DATETIME, "year(9) to month", 0, 0x0602, "year to month"},
        {VLM_TYPE_INTERVAL, "day(5) to second", 0, 0x0B4A, nullptr},
        {VLM_TYPE_INTERVAL, "year(4) to month", 0, 0x0602, "year to month"},
        {VLM_TYPE_INTERVAL, "day(6) to day", 0, 0x0644, nullptr},
        {VLM_TYPE_INTERVAL, "hour(9) to fraction(5)", 0, 0x126F, nullptr},
        {VLM_TYPE_INTERVAL, "day to hour", 0, 0x0446, nullptr},
        {VLM_TYPE_DATETIME, "fraction to fraction(1)", 0, 0x01CB, nullptr},
        {VLM_TYPE_DATETIME, "fraction to fraction(4)", 0, 0x04CE, nullptr},
        {VLM_TYPE_INTERVAL, "year to day", -1268, 0, nullptr},
        {VLM_TYPE_INTERVAL, "month to second", -1268, 0, nullptr},
        {VLM_TYPE_INTERVAL, "day(10) to hour", -1261, 0, nullptr},
        {VLM_TYPE_INTERVAL, "day(0) to hour", -1261, 0, nullptr},
        {VLM_TYPE_INTERVAL, "day() to hour", -1262, 0, nullptr},
        {VLM_TYPE_INTERVAL, "day(x) to hour", -1261, 0, nullptr},
        {VLM_TYPE_DATETIME, "second to fraction(6)", -1261, 0, nullptr},
        {VLM_TYPE_INTERVAL, "day to hour x", -1264, 0, nullptr},
        {VLM_TYPE_INTERVAL, "day too hour", -1263, 0, nullptr},
        {VLM_TYPE_DATETIME, "week to day", -1263, 0, nullptr},
        {VLM_TYPE_DATETIME, "day to year", -1268, 0, nullptr},
        {VLM_TYPE_DATETIME, "day to hour(2)", -1268, 0, nullptr},
        {VLM_TYPE_DATETIME, "day(2 to hour", -1268, 0, nullptr},
        {VLM_TYPE_DATETIME, "millenniums to hour", -1268, 0, nullptr},   // a word of 11 characters
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        // The start value is no word of the table, so a call that reports success without storing
        // a word fails the comparison below.
        int32_t q = -7;
        EXPECT_EQ(rtuqual(r.type, r.text, &q), r.rc);
        if (r.rc != 0)
            continue;
        EXPECT_EQ(q, r.word);
        // The checker takes a kind instead of the SQL type, so the type is mapped first. Each word
        // that the parser accepts must pass it too.
        EXPECT_EQ(chkqual(r.type == VLM_TYPE_INTERVAL ? DT_KIND_INTERVAL : DT_KIND_DATETIME, q), 0);
        char out[40];
        // The length is the return value and the string is built from it, so the comparison does
        // not rely on a terminating null.
        const int32_t n = rtudesc(r.type, q, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), r.desc != nullptr ? r.desc : r.text);
    }
    char out[40];
    // YEAR TO DAY is no INTERVAL. The return value is a length, so the failure shows as 0 and the
    // code has to be fetched with get_toerrno.
    EXPECT_EQ(rtudesc(VLM_TYPE_INTERVAL, 0x0804, out), 0);
    EXPECT_EQ(get_toerrno(), -1268);
    EXPECT_STREQ(rtuname(TU_MINUTE), "minute");
    EXPECT_STREQ(rtuname(TU_F4), "fraction");
    // 3 lies between MONTH (2) and DAY (4) and is neither, yet it still gets a name.
    EXPECT_STREQ(rtuname(3), "fraction");
}

TEST_F(DtQualifier, ChecksOfQualifiersAndDigits)
{
    // The last unit, 11, is below the first, 12, and the word still passes: the order rule that
    // refuses 0x0840 must leave room for FRACTION TO FRACTION(1).
    EXPECT_EQ(chkqual(DT_KIND_DATETIME, 0x01CB), 0);
    EXPECT_EQ(chkqual(DT_KIND_DATETIME, 0x0000), -1268);
    EXPECT_EQ(get_toerrno(), -1268);
    EXPECT_EQ(chkqual(DT_KIND_DATETIME, 0x0840), -1268) << "last before first";
    EXPECT_EQ(chkqual(DT_KIND_DATETIME, TU_ENCODE(25, 0, 15)), -1268) << "more than 24 digits";
    EXPECT_EQ(chkqual(DT_KIND_INTERVAL, 0x0804), -1268);
    EXPECT_EQ(chkqual(DT_KIND_INTERVAL, 0x0B4A), 0) << "DAY(5) TO SECOND";
    // Hour, minute and second need 6 digits, so 7 digits leave the day one and 6 leave it none.
    EXPECT_EQ(chkqual(DT_KIND_INTERVAL, 0x074A), 0) << "DAY(1) TO SECOND";
    EXPECT_EQ(chkqual(DT_KIND_INTERVAL, 0x064A), -1268) << "DAY TO SECOND leaving the day no digit";
    EXPECT_EQ(chkqual(DT_KIND_INTERVAL, 0x024A), -1268) << "DAY TO SECOND in 2 digits";
    EXPECT_EQ(chkqual(DT_KIND_DATETIME, 0x024A), 0) << "a DATETIME's fields have their own lengths";
    EXPECT_EQ(chkqual(DT_KIND_DATETIME, 0x0804), 0);

    // MONTH TO DAY digits mm dd: no year, so February has 29 days.
    const struct {
        int32_t q;
        // Two decimal digits to an entry, with a zero in front when the count is odd. DAY(5) TO
        // SECOND has 11 digits, so {0, 1, 0, 23, 59, 59} is 100 days 23:59:59.
        std::vector<uint8_t> pairs;
        // 1 checks as a DATETIME, with the calendar: 2000 has a 29 February, 1900 has none, and
        // year 0 is refused. 0 checks as an INTERVAL, where 99 years 11 months passes and 12
        // months does not.
        int32_t datetime;
        int32_t rc;
    } rows[] = {
        {0x0424, {2, 29}, 1, 0},
        {0x0424, {2, 30}, 1, -1263},
        {0x0424, {13, 1}, 1, -1263},
        {0x0804, {20, 0, 2, 29}, 1, 0},
        {0x0804, {19, 0, 2, 29}, 1, -1263},
        {0x0804, {0, 0, 1, 1}, 1, -1263},
        {0x0E0A, {20, 0, 1, 1, 23, 59, 59}, 1, 0},
        {0x0E0A, {20, 0, 1, 1, 24, 0, 0}, 1, -1263},
        {0x0E0A, {20, 0, 1, 1, 0, 60, 0}, 1, -1263},
        {0x0402, {99, 11}, 0, 0},
        {0x0402, {99, 12}, 0, -1263},
        {0x0B4A, {0, 1, 0, 23, 59, 59}, 0, 0},
        {0x0B4A, {0, 1, 0, 24, 0, 0}, 0, -1263},
        // DAY TO SECOND in 2 digits: too few for the fields after the day.
        {0x024A, {1, 2, 3, 4, 5, 6}, 0, -1268},
    };
    for (const auto &r : rows) {
        uint8_t pairs[DT_PAIRS] = {};
        for (size_t i = 0; i < r.pairs.size(); ++i)
            pairs[i] = r.pairs[i];
        dec_t d;
        rdtfrompairs(pairs, r.q, DEC_POS_POS, &d);
        EXPECT_EQ(chkdtdigits(&d, r.q, r.datetime), r.rc) << std::hex << r.q << " " << int(r.pairs[0])
                                                           << " " << int(r.pairs[1]);
    }
}

TEST_F(DtQualifier, PairsRoundTripWithThePointAfterTheSeconds)
{
    // YEAR TO FRACTION(3) 2000-01-31 23:59:59.123 as a number: 20000131235959.123.
    const uint8_t pairs[DT_PAIRS] = {20, 0, 1, 31, 23, 59, 59, 12, 30};
    dec_t d;
    rdtfrompairs(pairs, 0x110D, DEC_POS_POS, &d);
    // The exponent counts the pairs before the point: 14 digits down to the second make 7. The
    // fraction .123 adds the pairs 12 and 30, filled on the right, which gives 9 in all.
    EXPECT_EQ(d.dec_exp, 7);
    EXPECT_EQ(d.dec_ndgts, 9);
    uint8_t back[DT_PAIRS];
    rdtpairs(&d, 0x110D, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 9), std::vector<uint8_t>(pairs, pairs + 9));
    // DAY TO HOUR keeps two implicit zero pairs (minutes and seconds) after its digits.
    const uint8_t dh[DT_PAIRS] = {5, 10};
    rdtfrompairs(dh, 0x0446, DEC_POS_NEG, &d);
    // Two stored pairs and two implied ones put the point after the fourth, so 5 days 10 hours is
    // the number 5100000, here negative.
    EXPECT_EQ(d.dec_exp, 4);
    EXPECT_EQ(d.dec_pos, DEC_POS_NEG);
    rdtpairs(&d, 0x0446, back);
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[1], 10);
    // A NULL value and one whose digits would start before the buffer give zeros.
    rdtfrompairs(dh, 0x0446, DEC_POS_NULL, &d);
    rdtpairs(&d, 0x0446, back);
    EXPECT_EQ(back[0], 0);
    rdtfrompairs(pairs, 0x110D, DEC_POS_POS, &d);
    // The value has 7 pairs before the point while DAY TO HOUR begins at the fourth, so its digits
    // would start three pairs ahead of the buffer.
    rdtpairs(&d, 0x0446, back);
    EXPECT_EQ(back[0] + back[1], 0);
}

TEST_F(DtQualifier, UseDtenvIsReadOncePerThread)
{
    env.set("USE_DTENV", "1");
    // This call settles the answer for the thread, so the switch has to be set before the first
    // call that asks for it.
    EXPECT_NE(rusedtenv(), 0);
    env.set("USE_DTENV", "0");
    EXPECT_NE(rusedtenv(), 0) << "kept for the thread";
}

} // namespace
