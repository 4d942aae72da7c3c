// ITInt8 over the runtime's INT8 routines.  Where a routine fails it leaves its output
// unwritten; the value is then NULL (arithmetic, conversions into an ITInt8), the smallest
// 32-bit integer (int) or an infinity of the value's sign (float).
#include <climits>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include "it/itint8.h"

namespace {

// Wraps a vlm_int8_t, a sign with a magnitude in two 32-bit words, where the sign INT8_SIGN_NULL
// marks NULL. Compound operators and steps go through int8_apply and the free operators through
// int8_free; both turn a failed routine into NULL. Comparisons share int8_cmp, and stream input
// and output go through ITString.
vlm_int8_t int8_null()
{
    vlm_int8_t v{};
    v.sign = INT8_SIGN_NULL;
    return v;
}

vlm_int8_t int8_of(int32_t n)
{
    vlm_int8_t v{};
    if (vlm_int8cvlong(n, &v) != 0)
        v = int8_null();
    return v;
}

vlm_int8_t int8_of_64(long long n)
{
    // The smallest long long stands for NULL, and the conversion back to long long returns the
    // same number for NULL.
    if (n == std::numeric_limits<long long>::min())
        return int8_null();
    vlm_int8_t v{};
    // Negating in unsigned arithmetic avoids signed overflow. For -5 this gives m = 5, so data[0]
    // is 5, data[1] is 0 and the sign is negative; 4294967298 would give data[0] = 2 and data[1] =
    // 1.
    const unsigned long long m = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    v.data[0] = static_cast<uint32_t>(m & 0xFFFFFFFFu);
    v.data[1] = static_cast<uint32_t>(m >> 32);
    v.sign = n < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
    return v;
}

using int8_op = int32_t (*)(const vlm_int8_t *, const vlm_int8_t *, vlm_int8_t *);

// a op b; NULL when the routine fails.
vlm_int8_t int8_apply(int8_op op, const vlm_int8_t &a, const vlm_int8_t &b)
{
    const vlm_int8_t right = b;
    // The result is built apart from both operands, so x += x reads its inputs unchanged.
    vlm_int8_t r = int8_of(0);
    if (op(&a, &right, &r) != 0)
        r = int8_null();
    return r;
}

} // namespace

ITInt8::ITInt8() : value_(int8_of(0)) {}

ITInt8::ITInt8(int value) : value_(int8_of(value)) {}

// The smallest 32-bit integer means NULL here even where long is wider, matching operator long.
// The long long constructor takes that same number as an ordinary value.
ITInt8::ITInt8(long value)
    : value_(value == static_cast<long>(INT32_MIN) ? int8_null() : int8_of_64(static_cast<long long>(value)))
{
}

ITInt8::ITInt8(float value) : value_(int8_null())
{
    if (vlm_int8cvflt(static_cast<double>(value), &value_) != 0)
        value_ = int8_null();
}

ITInt8::ITInt8(double value) : value_(int8_null())
{
    if (vlm_int8cvdbl(value, &value_) != 0)
        value_ = int8_null();
}

ITInt8::ITInt8(vlm_int8_t value) : value_(int8_null())
{
    vlm_int8copy(&value, &value_);
}

ITInt8::ITInt8(const ITString &text) : value_(int8_null())
{
    // The null test comes first because Data() has no text to convert for a null string.
    if (text.IsNull() != 0 || vlm_int8cvasc(text.Data(), text.Size(), &value_) != 0)
        value_ = int8_null();
}

ITInt8::ITInt8(long long value) : value_(int8_of_64(value)) {}

ITInt8::ITInt8(const ITInt8 &other) : value_(other.value_) {}

ITInt8 &ITInt8::operator=(const ITInt8 &other)
{
    value_ = other.value_;
    return *this;
}

ITInt8 &ITInt8::operator+=(const ITInt8 &other)
{
    value_ = int8_apply(&vlm_int8add, value_, other.value_);
    return *this;
}

ITInt8 &ITInt8::operator-=(const ITInt8 &other)
{
    value_ = int8_apply(&vlm_int8sub, value_, other.value_);
    return *this;
}

ITInt8 &ITInt8::operator*=(const ITInt8 &other)
{
    value_ = int8_apply(&vlm_int8mul, value_, other.value_);
    return *this;
}

ITInt8 &ITInt8::operator/=(const ITInt8 &other)
{
    value_ = int8_apply(&vlm_int8div, value_, other.value_);
    return *this;
}

// Multiplies by -1 and stores the product in this object, as the compound operators do; the result
// is a reference to it, not a new value.
ITInt8 &ITInt8::operator-()
{
    value_ = int8_apply(&vlm_int8mul, value_, int8_of(-1));
    return *this;
}

ITInt8 &ITInt8::operator++()
{
    value_ = int8_apply(&vlm_int8add, value_, int8_of(1));
    return *this;
}

ITInt8 &ITInt8::operator--()
{
    value_ = int8_apply(&vlm_int8sub, value_, int8_of(1));
    return *this;
}

ITInt8 ITInt8::operator++(int)
{
    const ITInt8 old = *this;
    ++*this;
    return old;
}

ITInt8 ITInt8::operator--(int)
{
    const ITInt8 old = *this;
    --*this;
    return old;
}

ITInt8::operator int() const
{
    int32_t n = INT32_MIN;
    if (vlm_int8tolong(&value_, &n) != 0)
        n = INT32_MIN;
    return n;
}

ITInt8::operator long() const
{
    // NULL needs its own test, since the long long conversion would give a different number for
    // it.
    if (value_.sign == INT8_SIGN_NULL)
        return static_cast<long>(INT32_MIN);
    return static_cast<long>(static_cast<long long>(*this));
}

ITInt8::operator float() const
{
    float f = 0.0f;
    if (vlm_int8toflt(&value_, &f) != 0)
        f = value_.sign < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return f;
}

ITInt8::operator double() const
{
    double d = 0.0;
    // The result code is not tested; when the routine fails d keeps its 0.0, unlike the infinity
    // of the float conversion.
    vlm_int8todbl(&value_, &d);
    return d;
}

ITInt8::operator vlm_int8_t() const
{
    vlm_int8_t v{};
    vlm_int8copy(&value_, &v);
    return v;
}

ITInt8::operator ITString() const
{
    char buf[128];
    // The routine gets a field of 127 characters. Blanks fill what it leaves unwritten, the last
    // byte terminates the text, and TrimWhite then removes the trailing blanks.
    std::memset(buf, ' ', sizeof buf);
    buf[127] = '\0';
    // A failed conversion gives an empty string, not a null one, so the stream operator below has
    // text to print.
    if (vlm_int8toasc(&value_, buf, 127) != 0)
        return ITString("");
    ITString text(buf);
    text.TrimWhite();
    return text;
}

ITInt8::operator long long() const
{
    if (value_.sign == INT8_SIGN_NULL)
        return std::numeric_limits<long long>::min();
    // Joins the two words, the high one first, and applies the sign in unsigned arithmetic, the
    // reverse of int8_of_64.
    const unsigned long long m = (static_cast<unsigned long long>(value_.data[1]) << 32) | value_.data[0];
    return value_.sign < 0 ? static_cast<long long>(0ULL - m) : static_cast<long long>(m);
}

int ITInt8::IsNull() const
{
    return value_.sign == INT8_SIGN_NULL ? 1 : 0;
}

namespace {

ITInt8 int8_free(int8_op op, const ITInt8 &a, const ITInt8 &b)
{
    // Works on copies of the raw values, so neither operand changes.
    const vlm_int8_t x = a;
    const vlm_int8_t y = b;
    vlm_int8_t r = int8_of(0);
    if (op(&x, &y, &r) != 0)
        r = int8_null();
    return ITInt8(r);
}

// The six operators below only compare this result with 0. NULL operands are not singled out, so
// their order is the one vlm_int8cmp gives.
int32_t int8_cmp(const ITInt8 &a, const ITInt8 &b)
{
    const vlm_int8_t x = a;
    const vlm_int8_t y = b;
    return vlm_int8cmp(&x, &y);
}

} // namespace

ITInt8 operator+(const ITInt8 &a, const ITInt8 &b)
{
    return int8_free(&vlm_int8add, a, b);
}

ITInt8 operator-(const ITInt8 &a, const ITInt8 &b)
{
    return int8_free(&vlm_int8sub, a, b);
}

ITInt8 operator*(const ITInt8 &a, const ITInt8 &b)
{
    return int8_free(&vlm_int8mul, a, b);
}

ITInt8 operator/(const ITInt8 &a, const ITInt8 &b)
{
    return int8_free(&vlm_int8div, a, b);
}

int operator==(const ITInt8 &a, const ITInt8 &b)
{
    return int8_cmp(a, b) == 0 ? 1 : 0;
}

int operator!=(const ITInt8 &a, const ITInt8 &b)
{
    return int8_cmp(a, b) != 0 ? 1 : 0;
}

int operator<(const ITInt8 &a, const ITInt8 &b)
{
    return int8_cmp(a, b) < 0 ? 1 : 0;
}

int operator<=(const ITInt8 &a, const ITInt8 &b)
{
    return int8_cmp(a, b) <= 0 ? 1 : 0;
}

int operator>(const ITInt8 &a, const ITInt8 &b)
{
    return int8_cmp(a, b) > 0 ? 1 : 0;
}

int operator>=(const ITInt8 &a, const ITInt8 &b)
{
    return int8_cmp(a, b) >= 0 ? 1 : 0;
}

std::ostream &operator<<(std::ostream &out, const ITInt8 &v)
{
    const ITString text = v;
    return out << text.Data();
}

std::istream &operator>>(std::istream &in, ITInt8 &v)
{
    std::string word;
    // The width limits the word to 127 characters; the rest of a longer one stays in the stream.
    // Reading resets the width, so the earlier value is put back afterwards.
    const std::streamsize was = in.width(127);
    in >> word;
    in.width(was);
    // A failed read leaves v as it was. A word that was read but cannot be converted makes v NULL
    // without marking the stream as failed.
    if (in)
        v = ITInt8(ITString(word.c_str()));
    return in;
}
