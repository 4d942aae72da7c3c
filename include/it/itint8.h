// The server's eight-byte integer (INT8, SERIAL8) as a C++ value: the runtime's INT8 record,
// with its arithmetic, comparisons and conversions done by the runtime's routines.  NULL is a
// value of its own: it compares as the runtime's comparison says and converts to each type's
// NULL marker.  `long` is 64 bits: it converts with all its bits, the smallest 32-bit integer
// staying the marker of NULL as for the runtime's `long` host variables.
#ifndef IT_ITINT8_H
#define IT_ITINT8_H

#include <iosfwd>

#include "int8.h"
#include "it/itstring.h"

class IT_API ITInt8 {
public:
    // 0 (not NULL).
    ITInt8();
    // The smallest 32-bit integer gives NULL.
    ITInt8(int value);
    ITInt8(long value);
    ITInt8(float value);
    ITInt8(double value);
    ITInt8(vlm_int8_t value);
    // The decimal text; the null string, or text that is no number, gives NULL.
    ITInt8(const ITString &text);
    // The most negative 64-bit integer gives NULL.
    ITInt8(long long value);

    ITInt8(const ITInt8 &other);
    ITInt8 &operator=(const ITInt8 &other);
    // A result out of range, or a division by zero, gives NULL.
    ITInt8 &operator+=(const ITInt8 &other);
    ITInt8 &operator-=(const ITInt8 &other);
    ITInt8 &operator*=(const ITInt8 &other);
    ITInt8 &operator/=(const ITInt8 &other);
    // Negates the value in place.
    ITInt8 &operator-();
    ITInt8 &operator++();
    ITInt8 &operator--();
    ITInt8 operator++(int);
    ITInt8 operator--(int);

    // NULL, and for int a value that does not fit, give the smallest 32-bit integer.
    operator int() const;
    operator long() const;
    // Beyond the range of float: an infinity of the value's sign.
    operator float() const;
    operator double() const;
    operator vlm_int8_t() const;
    // The decimal text; NULL gives the empty text.
    operator ITString() const;
    // NULL gives the most negative 64-bit integer.
    operator long long() const;

    int IsNull() const;

private:
    vlm_int8_t value_;
};

IT_API ITInt8 operator+(const ITInt8 &a, const ITInt8 &b);
IT_API ITInt8 operator-(const ITInt8 &a, const ITInt8 &b);
IT_API ITInt8 operator*(const ITInt8 &a, const ITInt8 &b);
IT_API ITInt8 operator/(const ITInt8 &a, const ITInt8 &b);
// A NULL operand makes ==, > and >= 0, and !=, < and <= 1.
IT_API int operator==(const ITInt8 &a, const ITInt8 &b);
IT_API int operator!=(const ITInt8 &a, const ITInt8 &b);
IT_API int operator<(const ITInt8 &a, const ITInt8 &b);
IT_API int operator<=(const ITInt8 &a, const ITInt8 &b);
IT_API int operator>(const ITInt8 &a, const ITInt8 &b);
IT_API int operator>=(const ITInt8 &a, const ITInt8 &b);

// Writes the decimal text.
IT_API std::ostream &operator<<(std::ostream &out, const ITInt8 &v);
// Reads one word of at most 127 characters as decimal text.
IT_API std::istream &operator>>(std::istream &in, ITInt8 &v);

#endif
