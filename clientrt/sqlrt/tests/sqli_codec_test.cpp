// SQLI field encodings: the encoders against hand-written wire bytes, and the bounded reader
// against the same bytes whole, cut at every offset, and run as one stream fed in pieces.
#include "sqlrt/wire/sqli_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// Digits are base 100, so 1.5 is {1, 50} with exponent 1. pos is 1 for positive and 0 for
// negative. The list is copied without a bound check and must not hold more than DECSIZE digits.
dec_t make_dec(int pos, int exp, std::initializer_list<int> digits)
{
    dec_t d{};
    d.dec_pos = static_cast<int16_t>(pos);
    d.dec_exp = static_cast<int16_t>(exp);
    d.dec_ndgts = static_cast<int16_t>(digits.size());
    int i = 0;
    for (int g : digits)
        d.dec_dgts[i++] = static_cast<char>(g);
    return d;
}

dec_t make_null_dec()
{
    // Zeroed first, so the fields that the macro may leave alone still have known values.
    dec_t d{};
    DEC_SET_NULL(&d);
    return d;
}

// The value is a sign and a 64-bit magnitude in two words, not two's complement: -(2^32 + 5) is
// sign -1, low 5, high 1, and sign 0 is NULL. Note the argument order, low before high.
vlm_int8_t make_int8(int sign, uint32_t low, uint32_t high)
{
    vlm_int8_t v{};
    v.data[0] = low;
    v.data[1] = high;
    v.sign = static_cast<int16_t>(sign);
    return v;
}

// Comparing decimals as text gives readable failures and looks only at digits in use. A NULL
// prints its pos alone, so whatever its exponent and digits hold cannot make two NULLs differ.
std::string show_dec(const dec_t &d)
{
    std::string s = "pos=" + std::to_string(d.dec_pos);
    if (d.dec_pos == DEC_POS_NULL)
        return s;
    s += " exp=" + std::to_string(d.dec_exp) + " [";
    for (int i = 0; i < d.dec_ndgts; ++i)
        s += (i ? "," : "") + std::to_string(static_cast<int>(d.dec_dgts[i]));
    return s + "]";
}

// Printed as sign, high, low, the reverse of make_int8's argument order: -(2^32 + 5) shows as
// "-1:1:5".
std::string show_int8(const vlm_int8_t &v)
{
    return std::to_string(v.sign) + ":" + std::to_string(v.data[1]) + ":" + std::to_string(v.data[0]);
}

// ---- Encoders ----

struct enc_case {
    const char *what;
    std::function<bytes()> encode;
    bytes wire;
};

// For encoders of fixed width, which report no length. The caller states the width, and the extra
// byte catches a write past it; it is dropped again before the comparison.
bytes enc_fixed(size_t n, const std::function<void(unsigned char *)> &f)
{
    bytes out(n + 1, 0xAA); // one guard byte after the field
    f(out.data());
    EXPECT_EQ(out[n], 0xAA) << "wrote past the field";
    out.resize(n);
    return out;
}

// The encoder's returned size cuts the buffer, so a refused value comes back as an empty vector.
// The 0xAA fill makes a pad byte that was counted but never written stand out.
bytes enc_dec(const dec_t &d)
{
    bytes out(SQLI_DECIMAL_MAX_FIELD, 0xAA);
    out.resize(sqli_enc_decimal(&d, out.data(), out.size()));
    return out;
}

// The expected bytes are written by hand and do not come from the reader, so an error shared by
// encoder and decoder cannot hide. The exponent byte for 12 is 0x80 + 64 + 1 = 0xC1; for -12 it is
// complemented to 0x3E and the digit becomes 100 - 12 = 88, or 0x58.
TEST(SqliCodec, EncodersWriteTheWireBytes)
{
    const vlm_int8_t one = make_int8(1, 1, 0);
    const vlm_int8_t neg = make_int8(-1, 5, 1);
    const vlm_int8_t nul = make_int8(0, 0, 0);
    const dec_t twelve = make_dec(1, 1, {12});
    // The digits are those of +12; only dec_pos differs, and the encoder does the complementing.
    const dec_t minus12 = make_dec(0, 1, {12});
    const dec_t one_half = make_dec(1, 1, {1, 50});
    const dec_t null_dec = make_null_dec();
    // The lambdas hold the values above by reference, so those must outlive the table. For the
    // real types, format 1 gives big-endian bytes, while the rows for 0 and 2 expect the same
    // little-endian ones.
    const enc_case rows[] = {
        {"short -1", [] { return enc_fixed(2, [](unsigned char *o) { sqli_enc_short(-1, o); }); },
         {0xFF, 0xFF}},
        {"ushort 65535 is the same bytes as short -1",
         [] { return enc_fixed(2, [](unsigned char *o) { sqli_enc_short(65535, o); }); }, {0xFF, 0xFF}},
        {"short keeps the low 16 bits",
         [] { return enc_fixed(2, [](unsigned char *o) { sqli_enc_short(0x12345, o); }); }, {0x23, 0x45}},
        {"long big-endian",
         [] { return enc_fixed(4, [](unsigned char *o) { sqli_enc_long(0x01020304, o); }); },
         {0x01, 0x02, 0x03, 0x04}},
        {"long -2", [] { return enc_fixed(4, [](unsigned char *o) { sqli_enc_long(-2, o); }); },
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"INT8 1", [&] { return enc_fixed(10, [&](unsigned char *o) { sqli_enc_int8(&one, o); }); },
         {0x00, 0x01,              // sign word
          0x00, 0x00, 0x00, 0x01,  // low word
          0x00, 0x00, 0x00, 0x00}}, // high word
        {"INT8 -(2^32 + 5)",
         [&] { return enc_fixed(10, [&](unsigned char *o) { sqli_enc_int8(&neg, o); }); },
         {0xFF, 0xFF,              // sign word
          0x00, 0x00, 0x00, 0x05,  // low word
          0x00, 0x00, 0x00, 0x01}}, // high word
        {"INT8 NULL", [&] { return enc_fixed(10, [&](unsigned char *o) { sqli_enc_int8(&nul, o); }); },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"float 1.0 big-endian peer",
         [] { return enc_fixed(4, [](unsigned char *o) { sqli_enc_float(1.0, 1, o); }); },
         {0x3F, 0x80, 0x00, 0x00}},
        {"float 1.0 format 0", [] { return enc_fixed(4, [](unsigned char *o) { sqli_enc_float(1.0, 0, o); }); },
         {0x00, 0x00, 0x80, 0x3F}},
        {"float 1.0 format 2", [] { return enc_fixed(4, [](unsigned char *o) { sqli_enc_float(1.0, 2, o); }); },
         {0x00, 0x00, 0x80, 0x3F}},
        {"float beyond single range is infinity",
         [] { return enc_fixed(4, [](unsigned char *o) { sqli_enc_float(-1e300, 1, o); }); },
         {0xFF, 0x80, 0x00, 0x00}},
        {"double -2.0 big-endian peer",
         [] { return enc_fixed(8, [](unsigned char *o) { sqli_enc_double(-2.0, 1, o); }); },
         {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"double -2.0 little-endian peer",
         [] { return enc_fixed(8, [](unsigned char *o) { sqli_enc_double(-2.0, 0, o); }); },
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}},
        {"count 3", [] { return enc_fixed(2, [](unsigned char *o) { EXPECT_EQ(sqli_enc_count(3, o), 0); }); },
         {0x00, 0x03}},
        {"count 65535",
         [] { return enc_fixed(2, [](unsigned char *o) { EXPECT_EQ(sqli_enc_count(65535, o), 0); }); },
         {0xFF, 0xFF}},
        {"DECIMAL 12", [&] { return enc_dec(twelve); },
         {0x00, 0x02,  // length: one digit + exponent byte
          0xC1,        // positive, exponent 1 + 64
          0x0C}},      // digit 12
        {"DECIMAL -12", [&] { return enc_dec(minus12); },
         {0x00, 0x02,  // length
          0x3E,        // (1 + 64) complemented
          0x58}},      // 100 - 12
        {"DECIMAL 1.5 odd length is padded", [&] { return enc_dec(one_half); },
         {0x00, 0x03,  // length
          0xC1,        // positive, exponent 1
          0x01, 0x32,  // digits 1, 50
          0x00}},      // pad
        {"DECIMAL NULL", [&] { return enc_dec(null_dec); },
         {0x00, 0x01,  // length: the exponent byte alone
          0x00,        // NULL
          0x00}},      // pad
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's text
    // names the one that failed.
    for (const auto &r : rows)
        EXPECT_EQ(r.encode(), r.wire) << r.what;
}

TEST(SqliCodec, EncodersRefuseWhatDoesNotFit)
{
    unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // 65535 is the largest count two bytes can carry. One more is refused and the buffer stays
    // untouched, not wrapped to a count of 0.
    EXPECT_EQ(sqli_enc_count(65536, out), -1);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xAA);

    const dec_t one_half = make_dec(1, 1, {1, 50});
    // The six bytes are 2 of length, 1 of exponent, 2 digits and 1 pad. The size is checked before
    // anything is written, as the untouched first byte shows.
    EXPECT_EQ(sqli_enc_decimal(&one_half, out, 4), 0u); // needs 6
    EXPECT_EQ(out[0], 0xAA);
    dec_t bad = one_half;
    // The buffer is far larger than any legal field, so the refusal here comes from the digit
    // count and not from lack of room.
    bad.dec_ndgts = DECSIZE + 1;
    unsigned char big[64];
    EXPECT_EQ(sqli_enc_decimal(&bad, big, sizeof big), 0u);
}

// ---- The bounded reader ----

// One field read from the reader: its status, and what it produced (empty when nothing).
using reader_fn = std::function<int32_t(sqli_rd *, std::string *)>;

// The output starts at 7777, and on any other status it must still be 7777: a reader that fails
// may not leave a half-read value behind.
reader_fn rd_short()
{
    return [](sqli_rd *rd, std::string *v) {
        int32_t x = 7777;
        const int32_t rc = sqli_rd_short(rd, &x);
        if (rc == SQLI_RD_OK)
            *v = std::to_string(x);
        else
            EXPECT_EQ(x, 7777);
        return rc;
    };
}

// Same two bytes as rd_short but without sign extension, so FF FF gives 65535. The output is 32
// bits wide to hold it.
reader_fn rd_ushort()
{
    return [](sqli_rd *rd, std::string *v) {
        int32_t x = 7777;
        const int32_t rc = sqli_rd_ushort(rd, &x);
        if (rc == SQLI_RD_OK)
            *v = std::to_string(x);
        else
            EXPECT_EQ(x, 7777);
        return rc;
    };
}

reader_fn rd_long()
{
    return [](sqli_rd *rd, std::string *v) {
        int32_t x = 7777;
        const int32_t rc = sqli_rd_long(rd, &x);
        if (rc == SQLI_RD_OK)
            *v = std::to_string(x);
        else
            EXPECT_EQ(x, 7777);
        return rc;
    };
}

// A single byte read as unsigned: 0xFE is 254. Unlike its neighbours, this wrapper does not check
// the output after a failure.
reader_fn rd_char()
{
    return [](sqli_rd *rd, std::string *v) {
        int32_t x = 7777;
        const int32_t rc = sqli_rd_char(rd, &x);
        if (rc == SQLI_RD_OK)
            *v = std::to_string(x);
        return rc;
    };
}

// The preset 1:77:77 is compared whole after a failure, so a reader that stored the words before
// rejecting the sign word would be caught.
reader_fn rd_int8()
{
    return [](sqli_rd *rd, std::string *v) {
        vlm_int8_t x = make_int8(1, 77, 77);
        const int32_t rc = sqli_rd_int8(rd, &x);
        if (rc == SQLI_RD_OK)
            *v = show_int8(x);
        else
            EXPECT_EQ(show_int8(x), "1:77:77");
        return rc;
    };
}

// dbl picks the 8-byte or the 4-byte field, and mode is the peer's float format. Both readers
// deliver a double, and %g prints the table's values without trailing zeros, such as "1" and "-2".
reader_fn rd_real(bool dbl, int32_t mode)
{
    return [=](sqli_rd *rd, std::string *v) {
        double x = 77.0;
        const int32_t rc = dbl ? sqli_rd_double(rd, mode, &x) : sqli_rd_float(rd, mode, &x);
        if (rc == SQLI_RD_OK) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", x);
            *v = buf;
        } else {
            EXPECT_EQ(x, 77.0);
        }
        return rc;
    };
}

// The text is taken by pointer and length with no terminator expected. The quotes keep an empty
// string that was read ('') apart from nothing read at all.
reader_fn rd_string()
{
    return [](sqli_rd *rd, std::string *v) {
        const unsigned char *p = nullptr;
        size_t n = 77;
        const int32_t rc = sqli_rd_string(rd, &p, &n);
        if (rc == SQLI_RD_OK)
            *v = "'" + std::string(reinterpret_cast<const char *>(p), n) + "'";
        else
            EXPECT_EQ(n, 77u);
        return rc;
    };
}

// count is the data length without the pad: with 3 the reader must still move over 4 bytes, which
// the position checks in the tests verify. It is captured by value because the lambda outlives
// this call.
reader_fn rd_bytes(size_t count)
{
    return [=](sqli_rd *rd, std::string *v) {
        const unsigned char *p = nullptr;
        const int32_t rc = sqli_rd_bytes(rd, count, &p);
        if (rc == SQLI_RD_OK)
            *v = "'" + std::string(reinterpret_cast<const char *>(p), count) + "'";
        else
            EXPECT_EQ(p, nullptr);
        return rc;
    };
}

// A length of FFFF is a success that yields no value: present becomes 0 and the decimal keeps its
// preset, shown as "absent pos=1 exp=9 [9,9]". Starting present at 77 exposes a reader that
// forgets to clear it.
reader_fn rd_decimal()
{
    return [](sqli_rd *rd, std::string *v) {
        dec_t x = make_dec(1, 9, {9, 9});
        int32_t present = 77;
        const int32_t rc = sqli_rd_decimal(rd, &x, &present);
        if (rc == SQLI_RD_OK)
            *v = present ? show_dec(x) : "absent " + show_dec(x);
        else
            EXPECT_EQ(show_dec(x), "pos=1 exp=9 [9,9]");
        return rc;
    };
}

struct rd_case {
    const char *what;
    reader_fn read;
    bytes wire;
    int32_t rc;        // status on the whole bytes
    std::string value; // what it read (OK)
    // The extent includes length and pad, so a caller could step over the bad field: a DECIMAL of
    // length 21 covers 2 + 21 + 1 = 24 bytes, although the row supplies only the first two.
    size_t need;       // the field's extent (BAD), else 0
};

// The rows live in a static so that the three table tests share them and the stream test can keep
// pointers to them. A row with status OK must hold exactly one complete field, pad included,
// because those tests cut and join the bytes.
const std::vector<rd_case> &reader_rows()
{
    static const std::vector<rd_case> rows = {
        {"byte", rd_char(), {0xFE}, SQLI_RD_OK, "254", 0},
        {"FF FF as short", rd_short(), {0xFF, 0xFF}, SQLI_RD_OK, "-1", 0},
        {"FF FF as ushort", rd_ushort(), {0xFF, 0xFF}, SQLI_RD_OK, "65535", 0},
        {"short 0x8000", rd_short(), {0x80, 0x00}, SQLI_RD_OK, "-32768", 0},
        {"long", rd_long(), {0x01, 0x02, 0x03, 0x04}, SQLI_RD_OK, "16909060", 0},
        {"long -2", rd_long(), {0xFF, 0xFF, 0xFF, 0xFE}, SQLI_RD_OK, "-2", 0},
        {"INT8 1", rd_int8(),
         {0x00, 0x01,              // sign word
          0x00, 0x00, 0x00, 0x01,  // low word
          0x00, 0x00, 0x00, 0x00}, // high word
         SQLI_RD_OK, "1:0:1", 0},
        {"INT8 -(2^32 + 5)", rd_int8(),
         {0xFF, 0xFF,              // sign word
          0x00, 0x00, 0x00, 0x05,  // low word
          0x00, 0x00, 0x00, 0x01}, // high word
         SQLI_RD_OK, "-1:1:5", 0},
        {"INT8 with an unknown sign word", rd_int8(),
         {0x00, 0x02,              // sign word: none of 1, -1, 0
          0x00, 0x00, 0x00, 0x01,  // low word
          0x00, 0x00, 0x00, 0x00}, // high word
         SQLI_RD_BAD, "", 10},
        {"float 1.0 big-endian peer", rd_real(false, 1), {0x3F, 0x80, 0x00, 0x00}, SQLI_RD_OK, "1", 0},
        {"float 1.0 format 0", rd_real(false, 0), {0x00, 0x00, 0x80, 0x3F}, SQLI_RD_OK, "1", 0},
        {"float 1.0 format 2", rd_real(false, 2), {0x00, 0x00, 0x80, 0x3F}, SQLI_RD_OK, "1", 0},
        {"double -2.0 big-endian peer", rd_real(true, 1), {0xC0, 0, 0, 0, 0, 0, 0, 0}, SQLI_RD_OK, "-2", 0},
        {"double -2.0 little-endian peer", rd_real(true, 0), {0, 0, 0, 0, 0, 0, 0, 0xC0}, SQLI_RD_OK, "-2",
         0},
        {"empty counted string has no pad", rd_string(), {0x00, 0x00}, SQLI_RD_OK, "''", 0},
        {"counted string of 3 and its pad", rd_string(),
         {0x00, 0x03,        // length
          'a', 'b', 'c',     // text
          0x00},             // pad
         SQLI_RD_OK, "'abc'", 0},
        {"counted string of 2", rd_string(), {0x00, 0x02, 'a', 'b'}, SQLI_RD_OK, "'ab'", 0},
        {"odd padded bytes take any pad byte", rd_bytes(3), {'x', 'y', 'z', 0x7E}, SQLI_RD_OK, "'xyz'", 0},
        {"even padded bytes", rd_bytes(2), {'x', 'y'}, SQLI_RD_OK, "'xy'", 0},
        {"DECIMAL length FFFF reads only the length", rd_decimal(), {0xFF, 0xFF}, SQLI_RD_OK,
         "absent pos=1 exp=9 [9,9]", 0},
        {"DECIMAL 12", rd_decimal(),
         {0x00, 0x02,  // length
          0xC1,        // positive, exponent 1
          0x0C},       // digit 12
         SQLI_RD_OK, "pos=1 exp=1 [12]", 0},
        {"DECIMAL -12", rd_decimal(),
         {0x00, 0x02,  // length
          0x3E,        // exponent 1, complemented
          0x58},       // 100 - 12
         SQLI_RD_OK, "pos=0 exp=1 [12]", 0},
        {"DECIMAL 1.5 and its pad", rd_decimal(),
         {0x00, 0x03,  // length
          0xC1,        // positive, exponent 1
          0x01, 0x32,  // digits 1, 50
          0x00},       // pad
         SQLI_RD_OK, "pos=1 exp=1 [1,50]", 0},
        {"1-byte DECIMAL is not read as two", rd_decimal(),
         {0x00, 0x01,  // length
          0x00,        // NULL
          0x7E},       // pad: read as a digit it would be no value
         SQLI_RD_OK, "pos=-1", 0},
        {"DECIMAL digit byte above 99", rd_decimal(),
         {0x00, 0x02,  // length
          0xC1,        // positive, exponent 1
          0x64},       // 100: no digit
         SQLI_RD_BAD, "", 4},
        {"DECIMAL length 21 is refused with its extent", rd_decimal(),
         {0x00, 0x15}, // length 21, over the packed maximum; no more bytes are needed to tell
         SQLI_RD_BAD, "", 24},
    };
    return rows;
}

// On success the position must be at the end of the bytes, which proves that the pad was consumed.
// On a malformed field it stays at 0 and need holds the field's extent.
TEST(SqliCodec, ReaderReadsWholeFields)
{
    for (const auto &r : reader_rows()) {
        sqli_rd rd;
        sqli_rd_init(&rd, r.wire.data(), r.wire.size());
        std::string v;
        EXPECT_EQ(r.read(&rd, &v), r.rc) << r.what;
        EXPECT_EQ(v, r.value) << r.what;
        EXPECT_EQ(rd.pos, r.rc == SQLI_RD_OK ? r.wire.size() : 0u) << r.what;
        if (r.rc == SQLI_RD_BAD) {
            EXPECT_EQ(rd.need, r.need) << r.what;
        }
    }
}

// A field cut short at any offset is "not enough yet", never malformed, and nothing is taken;
// the count it asks for never exceeds the field and is more than what is there.
TEST(SqliCodec, ReaderCutFieldsAskForMore)
{
    for (const auto &r : reader_rows()) {
        // Malformed rows are left out because a field can be recognised as bad before all its
        // bytes are there, so a cut one need not ask for more.
        if (r.rc != SQLI_RD_OK)
            continue;
        for (size_t cut = 0; cut < r.wire.size(); ++cut) {
            sqli_rd rd;
            sqli_rd_init(&rd, r.wire.data(), cut);
            std::string v;
            EXPECT_EQ(r.read(&rd, &v), SQLI_RD_MORE) << r.what << " cut " << cut;
            EXPECT_EQ(v, "") << r.what << " cut " << cut;
            EXPECT_EQ(rd.pos, 0u) << r.what << " cut " << cut;
            // The two bounds matter to a caller that refills until need bytes are there: a need no
            // larger than what it holds would loop forever, and one beyond the field would wait
            // for bytes that may never come. For 'abc', six bytes in all, a cut at 3 must ask for
            // 4 to 6.
            EXPECT_GT(rd.need, cut) << r.what << " cut " << cut;
            EXPECT_LE(rd.need, r.wire.size()) << r.what << " cut " << cut;
        }
    }
}

// All good fields as one stream, arriving as two buffers cut at every offset: whatever the
// reader cannot finish in the first is finished once the rest has arrived.
TEST(SqliCodec, ReaderStreamAcrossBuffers)
{
    bytes stream;
    std::vector<const rd_case *> fields;
    for (const auto &r : reader_rows()) {
        if (r.rc != SQLI_RD_OK)
            continue;
        stream.insert(stream.end(), r.wire.begin(), r.wire.end());
        // Pointers into the static table, in stream order, so each value can be checked against
        // its own row.
        fields.push_back(&r);
    }
    // Both ends are included: at 0 the first buffer is empty, and at the full size no field should
    // need a refill.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        // The reader works on this vector's memory, so held has to stay alive and unchanged until
        // the reader is set up again.
        bytes held(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        size_t next = cut;
        sqli_rd rd;
        sqli_rd_init(&rd, held.data(), held.size());
        for (const rd_case *f : fields) {
            std::string v;
            int32_t rc = f->read(&rd, &v);
            if (rc == SQLI_RD_MORE) {
                // There is one refill only. A second request for more after everything has arrived
                // means that the reader wants bytes no field contains, and the test stops there.
                ASSERT_LT(next, stream.size()) << f->what << " cut " << cut;
                // The unread tail and the second buffer, as a refill would join them.
                bytes joined(held.begin() + static_cast<std::ptrdiff_t>(rd.pos), held.end());
                // The unfinished field is read again from its first byte. That works because a
                // reader asking for more leaves its position at the start of the field.
                joined.insert(joined.end(), stream.begin() + static_cast<std::ptrdiff_t>(next), stream.end());
                next = stream.size();
                held = joined;
                // Replacing held invalidates the old pointer, so the reader starts anew at
                // position 0 of the joined bytes.
                sqli_rd_init(&rd, held.data(), held.size());
                rc = f->read(&rd, &v);
            }
            EXPECT_EQ(rc, SQLI_RD_OK) << f->what << " cut " << cut;
            EXPECT_EQ(v, f->value) << f->what << " cut " << cut;
        }
        // Nothing may remain: a pad left unread after the last field would go unnoticed by the
        // value checks.
        EXPECT_EQ(rd.pos, rd.len) << "cut " << cut;
    }
}

TEST(SqliCodec, ReaderOnNoBytes)
{
    sqli_rd rd;
    // A null pointer counts as no bytes, whatever length comes with it.
    sqli_rd_init(&rd, nullptr, 5);
    int32_t x = 0;
    EXPECT_EQ(sqli_rd_long(&rd, &x), SQLI_RD_MORE);
    EXPECT_EQ(rd.need, 4u);
    const unsigned char *p = nullptr;
    // Zero bytes can always be had, even from an empty reader.
    EXPECT_EQ(sqli_rd_bytes(&rd, 0, &p), SQLI_RD_OK);
    // SIZE_MAX is odd, so adding its pad byte would wrap to 0 and make the request look satisfied.
    // The reader must ask for more, with need held at SIZE_MAX.
    EXPECT_EQ(sqli_rd_bytes(&rd, SIZE_MAX, &p), SQLI_RD_MORE);
    EXPECT_EQ(rd.need, SIZE_MAX);
    EXPECT_EQ(rd.pos, 0u);
}

// What the encoders write, the reader reads back as the same value.
TEST(SqliCodec, DecimalRoundTrip)
{
    // Besides plain values the rows cover a negative number with a negative exponent, a large
    // exponent, NULL, and 16 digits, whose 17 packed bytes need a pad and make a 20-byte field.
    const dec_t rows[] = {
        make_dec(1, 1, {12}), make_dec(0, -3, {1, 2, 3}), make_dec(1, 62, {99}), make_null_dec(),
        make_dec(1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
    };
    for (const dec_t &d : rows) {
        unsigned char wire[SQLI_DECIMAL_MAX_FIELD];
        const size_t n = sqli_enc_decimal(&d, wire, sizeof wire);
        ASSERT_GT(n, 0u) << show_dec(d);
        sqli_rd rd;
        sqli_rd_init(&rd, wire, n);
        dec_t back{};
        int32_t present = 0;
        EXPECT_EQ(sqli_rd_decimal(&rd, &back, &present), SQLI_RD_OK) << show_dec(d);
        // NULL counts as present as well: it is a packed value of its own, unlike the FFFF length,
        // which carries no value.
        EXPECT_EQ(present, 1);
        EXPECT_EQ(show_dec(back), show_dec(d));
        EXPECT_EQ(rd.pos, n);
    }
}

// The codec packs, unpacks and decodes the common values itself; whatever the value or the
// bytes, the result must be the value library's own.
TEST(SqliCodec, PackedFormsMatchTheValueLibrary)
{
    // Chosen for the special cases of packing: exponents -64 and 63, which become 0 and 127 once
    // 64 is added, leading and trailing zero digits in both signs, a value with no digits, NULL,
    // and a dec_pos that is neither 0 nor 1.
    std::vector<dec_t> values = {
        make_dec(1, 1, {12}), make_dec(0, 1, {12}), make_dec(1, -64, {1}), make_dec(0, 62, {99, 1}),
        make_dec(1, 63, {5}), make_dec(1, 2, {0, 5}), make_dec(0, 2, {0, 5}), make_dec(1, 0, {}),
        make_dec(2, 3, {7, 8}), make_dec(0, 4, {10, 20, 0, 0}), make_dec(1, 4, {10, 20, 0, 0}),
        make_null_dec(),
    };
    // Adds each digit count up to the maximum, with the sign alternating and the exponent moving
    // along. The digits run 1, 38, 75, 12, 49 and so on, so neighbours differ and a shifted or
    // swapped digit shows.
    for (int nd = 1; nd <= DECSIZE; ++nd) {
        dec_t d = make_dec(nd % 2, nd - 8, {});
        d.dec_ndgts = static_cast<int16_t>(nd);
        for (int i = 0; i < nd; ++i)
            d.dec_dgts[i] = static_cast<char>((i * 37 + 1) % 100);
        values.push_back(d);
    }
    for (const dec_t &d : values) {
        // The packed length is the digits plus the exponent byte, and an odd one gets a zero pad.
        // Two digits give a length of 3 and a field of 2 + 3 + 1 = 6 bytes.
        const size_t n = static_cast<size_t>(d.dec_ndgts) + 1;
        bytes want(SQLI_SHORT_SIZE + n + (n & 1), 0);
        want[0] = static_cast<unsigned char>(n >> 8);
        want[1] = static_cast<unsigned char>(n);
        // The library writes only the packed part, behind the length that the test has already
        // stored.
        stdecimal(&d, reinterpret_cast<char *>(want.data() + SQLI_SHORT_SIZE), static_cast<int32_t>(n));
        EXPECT_EQ(enc_dec(d), want) << show_dec(d);
    }

    // Packed bytes of every length a field allows, over digit patterns that take each way
    // through the reader: zeros at either end, digits at and above 100, both signs, exponent
    // bytes at the ends of the range, and the NULL and zero forms.
    const std::vector<unsigned char> heads = {0xC1, 0x3E, 0x80, 0x7F, 0xFF, 0x00, 0x01, 0xBF, 0x40};
    const std::vector<std::vector<unsigned char>> fills = {
        {12, 34, 56}, {0, 0, 7}, {7, 0, 0}, {99}, {100}, {0}, {1, 255}, {50, 0, 99, 0},
    };
    // At length 1 there is only the head byte, so the fills make no difference there. Longer
    // fields repeat the fill after the head: length 6 with {12, 34, 56} carries 12, 34, 56, 12,
    // 34.
    for (size_t len = 1; len <= SQLI_DECIMAL_MAX_PACKED; ++len) {
        for (unsigned char head : heads) {
            for (const auto &fill : fills) {
                bytes packed(len);
                packed[0] = head;
                for (size_t i = 1; i < len; ++i)
                    packed[i] = fill[(i - 1) % fill.size()];
                // want and got start from the same preset, so a field that both sides leave alone
                // compares equal instead of showing leftover memory.
                dec_t want = make_dec(1, 9, {9, 9});
                const int32_t lib = lddecimal(reinterpret_cast<const char *>(packed.data()),
                                              static_cast<int32_t>(len), &want);
                // The library takes the bare packed bytes, whereas the reader needs the wire field
                // around them: a big-endian length in front and a pad after an odd length.
                bytes field = {static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
                field.insert(field.end(), packed.begin(), packed.end());
                if (len & 1)
                    field.push_back(0);
                sqli_rd rd;
                sqli_rd_init(&rd, field.data(), field.size());
                dec_t got = make_dec(1, 9, {9, 9});
                int32_t present = 0;
                const int32_t rc = sqli_rd_decimal(&rd, &got, &present);
                std::string shown;
                for (unsigned char b : packed)
                    shown += std::to_string(b) + " ";
                // The library's verdict decides what is expected. What it rejects must be
                // SQLI_RD_BAD with the output untouched, and never a request for more, since the
                // field is complete.
                if (lib != 0) {
                    EXPECT_EQ(rc, SQLI_RD_BAD) << shown;
                    EXPECT_EQ(show_dec(got), "pos=1 exp=9 [9,9]") << shown;
                } else {
                    EXPECT_EQ(rc, SQLI_RD_OK) << shown;
                    EXPECT_EQ(show_dec(got), show_dec(want)) << shown;
                }
            }
        }
    }
}

TEST(SqliCodec, Int8StoredFormMatchesTheValueLibrary)
{
    // The first three are the valid sign words 1, -1 and 0; the others must be judged as the
    // library judges them. The words below sit at the edges of the signed and unsigned 32-bit
    // ranges, where a wrong sign extension would show.
    const uint16_t signs[] = {0x0001, 0xFFFF, 0x0000, 0x0002, 0x8000, 0xFFFE};
    const uint32_t words[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint16_t sign : signs) {
        for (uint32_t low : words) {
            for (uint32_t high : words) {
                unsigned char in[SQLI_INT8_SIZE];
                // The layout is the sign word at offset 0, the low word at 2 and the high word at
                // 6. Passing 0xFFFF as 65535 is fine because the encoder keeps the low 16 bits.
                sqli_enc_short(sign, in);
                sqli_enc_long(static_cast<int32_t>(low), in + 2);
                sqli_enc_long(static_cast<int32_t>(high), in + 6);
                vlm_int8_t want = make_int8(1, 77, 77);
                const int32_t lib = ldint8(reinterpret_cast<const char *>(in), &want);
                vlm_int8_t got = make_int8(1, 77, 77);
                // This decoder gets no length, so the caller must supply all SQLI_INT8_SIZE bytes.
                // It answers 0 or -1, not the reader's status codes, and on -1 the preset must
                // survive.
                const int32_t rc = sqli_dec_int8(in, &got);
                const std::string shown = std::to_string(sign) + ":" + std::to_string(high) + ":" + std::to_string(low);
                EXPECT_EQ(rc, lib == 0 ? 0 : -1) << shown;
                EXPECT_EQ(show_int8(got), lib == 0 ? show_int8(want) : "1:77:77") << shown;
            }
        }
    }
}

} // namespace
