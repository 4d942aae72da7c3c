// The packed DECIMAL form: every byte of chosen values, rounding of what does not fit, the
// way back, and packed bytes that hold no value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dec_test_util.h"
#include "decimal.h"

using dectest::dec;
using dectest::str;

namespace {

std::string hex(const std::vector<uint8_t> &b)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

std::vector<uint8_t> pack(const dec_t &d, int32_t len)
{
    std::vector<uint8_t> out(static_cast<size_t>(len), 0xEE);
    stdecimal(&d, reinterpret_cast<char *>(out.data()), len);
    return out;
}

struct pack_case {
    const char *why;
    const char *value;
    int32_t len;
    const char *bytes;
    const char *back;   // the value read back (the rounded one where it did not fit)
};

TEST(PackedDecimal, BytesAndTheWayBack)
{
    const pack_case cases[] = {
        {"positive", "123.45", 4, "C2 01 17 2D", "123.45"},
        {"negative: complemented", "-123.45", 4, "3D 62 4C 37", "-123.45"},
        {"zero", "0", 4, "80 00 00 00", "0"},
        {"NULL", "NULL", 4, "00 00 00 00", "NULL"},
        {"rounds up into the pair before", "9.9999", 3, "C1 0A 00", "10"},
        {"negative rounds away from zero", "-9.9999", 3, "3E 5A 00", "-10"},
        {"carry out of the first pair", "99.99", 2, "C2 01", "100"},
        {"below one half: cut", "1.2349", 3, "C1 01 17", "1.23"},
        {"room to spare", "1", 5, "C1 01 00 00 00", "1"},
        {"fraction only", "0.05", 3, "C0 05 00", "0.05"},
        {"negative fraction", "-0.05", 3, "3F 5F 00", "-0.05"},
        {"trailing zero pair kept as zero", "-1000", 4, "3D 5A 00 00", "-1000"},
        {"smallest exponent", "1e-130", 2, "80 01", "1e-130"},
        {"smallest exponent, negative", "-1e-130", 2, "7F 63", "-1e-130"},
        {"largest exponent", "1e122", 2, "FE 01", "1e122"},
        {"largest exponent, negative", "-1e122", 2, "01 63", "-1e122"},
        {"sixteen pairs", "12345678901234567890123456789012", 17,
         "D0 0C 22 38 4E 5A 0C 22 38 4E 5A 0C 22 38 4E 5A 0C", "12345678901234567890123456789012"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const dec_t d = dec(c.value);
        const std::vector<uint8_t> b = pack(d, c.len);
        EXPECT_EQ(hex(b), c.bytes);
        dec_t back = dec("77");
        EXPECT_EQ(lddecimal(reinterpret_cast<const char *>(b.data()), c.len, &back), 0);
        EXPECT_EQ(str(back), str(dec(c.back)));
    }
}

TEST(PackedDecimal, ExponentByteAlone)
{
    // One byte holds no digit: the exponent is written and nothing is rounded into it.
    EXPECT_EQ(hex(pack(dec("5"), 1)), "C1");
    EXPECT_EQ(hex(pack(dec("NULL"), 1)), "00");
    uint8_t guard = 0xEE;
    const dec_t five = dec("5");
    stdecimal(&five, reinterpret_cast<char *>(&guard), 0);
    EXPECT_EQ(guard, 0xEE) << "a length of 0 writes nothing";
}

TEST(PackedDecimal, RandomValuesComeBack)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 2000; ++round) {
        dec_t d{};
        d.dec_ndgts = static_cast<int16_t>(1 + rng() % DECSIZE);
        for (int i = 0; i < d.dec_ndgts; ++i)
            d.dec_dgts[i] = static_cast<char>(rng() % 100);
        d.dec_dgts[0] = static_cast<char>(1 + rng() % 99);
        while (d.dec_ndgts > 1 && d.dec_dgts[d.dec_ndgts - 1] == 0)
            --d.dec_ndgts;
        d.dec_exp = static_cast<int16_t>(static_cast<int>(rng() % 127) - 64);
        d.dec_pos = static_cast<int16_t>(rng() % 2);
        const int32_t len = d.dec_ndgts + 1 + static_cast<int32_t>(rng() % 3);
        const std::vector<uint8_t> b = pack(d, len);
        dec_t back{};
        ASSERT_EQ(lddecimal(reinterpret_cast<const char *>(b.data()), len, &back), 0);
        ASSERT_EQ(deccmp(&d, &back), 0) << str(d) << " packed " << hex(b) << " read " << str(back);
        ASSERT_FALSE(b[0] == 0 && b[1] == 0) << "a value packed as NULL: " << str(d);
    }
}

struct load_case {
    const char *why;
    std::vector<uint8_t> bytes;
    int32_t len;
    int32_t rc;
    const char *want;
};

TEST(PackedDecimal, LoadingOutsideBytes)
{
    std::vector<uint8_t> long_form(20, 0);
    long_form[0] = 0xC1;
    long_form[1] = 1;
    long_form[18] = 50;   // past the 18 bytes ever read
    long_form[19] = 50;
    std::vector<uint8_t> seventeen(18, 0);
    seventeen[0] = 0xC1;
    seventeen[1] = 1;
    seventeen[17] = 50;
    const std::string rounded = "1." + std::string(29, '0') + "1";
    const load_case cases[] = {
        {"NULL needs only the first two bytes", {0x00, 0x00, 0x17}, 3, 0, "NULL"},
        {"exponent byte zero with a digit is no NULL", {0x00, 0x01}, 2, DEC_E_OVERFLOW, nullptr},
        {"nothing to read", {0xC1}, 0, 0, "NULL"},
        {"one zero byte", {0x00}, 1, 0, "NULL"},
        {"digit byte above 99", {0xC1, 0x64}, 2, DEC_E_PACKED, "0"},
        {"digit byte 0xFF in a negative form", {0x3E, 0xFF, 0x00}, 3, DEC_E_PACKED, "0"},
        {"overflow mark", {0xFF, 0x01}, 2, DEC_E_OVERFLOW, nullptr},
        {"at most 18 bytes", long_form, 20, 0, "1"},
        {"17 digit bytes round to 16", seventeen, 18, 0, rounded.c_str()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        dec_t d = dec("77");
        EXPECT_EQ(lddecimal(reinterpret_cast<const char *>(c.bytes.data()), c.len, &d), c.rc);
        if (c.want != nullptr) {
            EXPECT_EQ(str(d), str(dec(c.want)));
        }
    }
}


// The word-store writer and word-load reader of short positive forms: every length and
// digit count, against the form byte by byte, with the bytes past the form left alone.
TEST(PackedDecimal, ShortPositiveFormsAtEveryLength)
{
    for (int32_t len = 2; len <= DECSIZE + 1; ++len) {
        for (int32_t n = 1; n < len; ++n) {
            SCOPED_TRACE("length " + std::to_string(len) + ", " + std::to_string(n) + " digits");
            dec_t d{};
            d.dec_pos = DEC_POS_POS;
            d.dec_exp = static_cast<int16_t>(n - 3);
            d.dec_ndgts = static_cast<int16_t>(n);
            for (int32_t i = 0; i < DECSIZE; ++i)   // digits past the count are not part of it
                d.dec_dgts[i] = static_cast<char>(i < n ? 1 + (i * 37 + len) % 99 : 55);
            std::vector<uint8_t> want(static_cast<size_t>(len) + 8, 0xEE);
            want[0] = static_cast<uint8_t>(0x80 | (d.dec_exp + 64));
            for (int32_t i = 1; i < len; ++i)
                want[static_cast<size_t>(i)] = i <= n ? static_cast<uint8_t>(d.dec_dgts[i - 1]) : 0;
            std::vector<uint8_t> got(want.size(), 0xEE);
            stdecimal(&d, reinterpret_cast<char *>(got.data()), len);
            ASSERT_EQ(hex(got), hex(want));
            dec_t back = dec("77");
            ASSERT_EQ(lddecimal(reinterpret_cast<const char *>(got.data()), len, &back), 0);
            ASSERT_EQ(deccmp(&d, &back), 0) << str(back);
            // A digit byte above 99 in any place is no value.
            for (int32_t at = 1; at <= n; ++at) {
                std::vector<uint8_t> bad(got.begin(), got.begin() + len);
                bad[static_cast<size_t>(at)] = static_cast<uint8_t>(100 + at);
                back = dec("77");
                ASSERT_EQ(lddecimal(reinterpret_cast<const char *>(bad.data()), len, &back), DEC_E_PACKED)
                    << "digit " << at;
                ASSERT_EQ(str(back), str(dec("0")));
            }
        }
    }
}

// Negative forms read back at every length and digit count: the normal form itself (its
// digits, the zero digits past them, its exponent and sign), whatever digit bytes the
// complement turns into 0 or 99.
TEST(PackedDecimal, ShortNegativeFormsAtEveryLength)
{
    for (int32_t len = 2; len <= DECSIZE + 1; ++len) {
        for (int32_t n = 1; n < len; ++n) {
            for (const int32_t pattern : {0, 1, 2}) {
                SCOPED_TRACE("length " + std::to_string(len) + ", " + std::to_string(n) + " digits, pattern " +
                             std::to_string(pattern));
                dec_t d{};
                d.dec_pos = DEC_POS_NEG;
                d.dec_exp = static_cast<int16_t>(n - 3);
                d.dec_ndgts = static_cast<int16_t>(n);
                for (int32_t i = 0; i < n; ++i) {
                    // 0 and 99 digits inside the value (they complement to 99 and 0), 1 and 99
                    // as its last digit (complemented from 100), the first never 0.
                    const int32_t v = pattern == 0   ? 1 + (i * 37 + len) % 99
                                      : pattern == 1 ? (i % 2 == 0 ? 99 : 0)
                                                     : (i % 2 == 0 ? 1 : 99);
                    d.dec_dgts[i] = static_cast<char>(i == 0 && v == 0 ? 1 : i == n - 1 && v == 0 ? 1 : v);
                }
                const std::vector<uint8_t> b = pack(d, len);
                dec_t back = dec("77");
                std::memset(back.dec_dgts, 55, sizeof back.dec_dgts);
                ASSERT_EQ(lddecimal(reinterpret_cast<const char *>(b.data()), len, &back), 0) << hex(b);
                EXPECT_EQ(back.dec_pos, DEC_POS_NEG);
                EXPECT_EQ(back.dec_exp, d.dec_exp);
                EXPECT_EQ(back.dec_ndgts, d.dec_ndgts);
                EXPECT_EQ(std::memcmp(back.dec_dgts, d.dec_dgts, sizeof d.dec_dgts), 0) << str(back);
            }
        }
    }
}

// Negative forms no writer makes, read as their value: a first digit byte that complements
// to 0 (the exponent moves to the next digit), digit bytes that are all 0.
TEST(PackedDecimal, NegativeFormsWithLeadingZeroDigits)
{
    const load_case cases[] = {
        {"a first digit byte of 99", {0x3E, 0x63, 0x32}, 3, 0, "-0.5"},
        {"two of them", {0x3E, 0x63, 0x63, 0x4B, 0x00}, 5, 0, "-0.0025"},
        {"every digit byte 0", {0x3E, 0x00, 0x00}, 3, 0, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        dec_t d = dec("77");
        EXPECT_EQ(lddecimal(reinterpret_cast<const char *>(c.bytes.data()), c.len, &d), c.rc);
        EXPECT_EQ(str(d), str(dec(c.want)));
        EXPECT_TRUE(d.dec_ndgts == 0 || d.dec_dgts[0] != 0) << "the normal form starts at a digit that is not 0";
    }
}

} // namespace
