// DECIMAL records as a careless or hostile caller hands them over: every field taken from the
// input (exponent, sign word, digit count and the sixteen digit bytes, little-endian, 22 bytes
// a record), two records, then a 32-bit place count.  Every arithmetic, comparison, rounding
// and precision export runs on them; the results must be records a caller can use.
#include "fuzz_check.h"
#include "decimal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t record_bytes = 22;

struct reader {
    const uint8_t *p;
    size_t left;
    uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    int16_t i16()
    {
        const uint16_t lo = byte();
        const uint16_t hi = byte();
        return static_cast<int16_t>(lo | (hi << 8));
    }
    int32_t i32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    dec_t record()
    {
        dec_t d;
        d.dec_exp = i16();
        d.dec_pos = i16();
        d.dec_ndgts = i16();
        for (char &c : d.dec_dgts)
            c = static_cast<char>(byte());
        return d;
    }
};

bool digits_plain(const dec_t &d)
{
    for (unsigned char c : d.dec_dgts)
        if (c > 99)
            return false;
    return true;
}

// A result: NULL, or a sign of 0 or 1, 0..16 digits, and an exponent in range (63 or -64
// with the overflow and underflow codes).
void check_result(const dec_t &r, int32_t rc)
{
    FUZZ_CHECK(rc == 0 || rc == DEC_E_OVERFLOW || rc == DEC_E_UNDERFLOW || rc == DEC_E_DIVZERO);
    if (r.dec_pos == DEC_POS_NULL)
        return;
    FUZZ_CHECK(r.dec_pos == DEC_POS_NEG || r.dec_pos == DEC_POS_POS);
    FUZZ_CHECK(r.dec_ndgts >= 0 && r.dec_ndgts <= DECSIZE);
    FUZZ_CHECK(r.dec_exp >= DEC_EXP_MIN && r.dec_exp <= DEC_EXP_OVERFLOW);
    if (rc == 0 && r.dec_ndgts > 0)
        FUZZ_CHECK(r.dec_exp <= DEC_EXP_MAX);
}

bool same_value(const dec_t &a, const dec_t &b)
{
    if (a.dec_pos == DEC_POS_NULL || b.dec_pos == DEC_POS_NULL)
        return a.dec_pos == b.dec_pos;
    return a.dec_pos == b.dec_pos && a.dec_exp == b.dec_exp && a.dec_ndgts == b.dec_ndgts &&
           std::memcmp(a.dec_dgts, b.dec_dgts, static_cast<size_t>(a.dec_ndgts)) == 0;
}

using binary_op = int32_t (*)(const dec_t *, const dec_t *, dec_t *);

// The operation into a record of its own, and into each operand in turn: the same result.
void run(binary_op op, const dec_t &a, const dec_t &b)
{
    dec_t r;
    std::memset(&r, 0x5a, sizeof r);
    const int32_t rc = op(&a, &b, &r);
    check_result(r, rc);
    dec_t a2 = a, b2 = b;
    FUZZ_CHECK(op(&a2, &b, &a2) == rc && same_value(a2, r));
    FUZZ_CHECK(op(&a, &b2, &b2) == rc && same_value(b2, r));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader in{data, size};
    const dec_t a = in.record();
    const dec_t b = in.record();
    const int32_t places = in.i32();
    static_assert(sizeof(dec_t) >= record_bytes, "a record holds its fields");

    run(&decadd, a, b);
    run(&decsub, a, b);
    run(&decmul, a, b);
    run(&decdiv, a, b);

    const int32_t c = deccmp(&a, &b);
    FUZZ_CHECK(c >= -2 && c <= 1);
    if (digits_plain(a) && digits_plain(b)) {
        const int32_t back = deccmp(&b, &a);
        FUZZ_CHECK(c == -2 ? back == -2 : back == -c);
    }

    dec_t copy;
    std::memset(&copy, 0, sizeof copy);
    deccopy(&a, &copy);
    FUZZ_CHECK(copy.dec_pos == a.dec_pos && copy.dec_exp == a.dec_exp);

    // Rounding and truncation work in place: a count that was in range stays in range.
    const bool count_ok = a.dec_ndgts >= 0 && a.dec_ndgts <= DECSIZE;
    dec_t rounded = a;
    decround(&rounded, places);
    if (count_ok && rounded.dec_pos != DEC_POS_NULL)
        FUZZ_CHECK(rounded.dec_ndgts >= 0 && rounded.dec_ndgts <= DECSIZE);
    dec_t cut = a;
    dectrunc(&cut, places);
    if (count_ok && cut.dec_pos != DEC_POS_NULL)
        FUZZ_CHECK(cut.dec_ndgts >= 0 && cut.dec_ndgts <= DECSIZE);

    (void)decprec(&a);
    (void)decprec(&b);
    return 0;
}
