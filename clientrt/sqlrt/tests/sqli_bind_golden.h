// Bind values written out by hand, byte by byte: the client's writers are checked against
// them, and so is the stand-in server's SQ_BIND reader.  Each is one value as it follows
// the SQ_BIND count.  Free of the test framework.
#ifndef CLIENTRT_SQLRT_TESTS_SQLI_BIND_GOLDEN_H
#define CLIENTRT_SQLRT_TESTS_SQLI_BIND_GOLDEN_H

#include <cstdint>
#include <vector>

namespace bind_golden {

using bytes = std::vector<unsigned char>;

// Capability words of the connection the bytes are for.
constexpr uint32_t plain = 0;
constexpr uint32_t object_relational = 0x4;
constexpr uint32_t floats_big = 0x400;

// A host short of 7 bound as SMALLINT: type, indicator, precision, data.
inline const bytes short_7 = {0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x07};
// An int holding its NULL form, without an indicator: type, FF FF, a zero precision.
inline const bytes int_null = {0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00};
inline const bytes int_01020304 = {0x00, 0x02, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x02, 0x03, 0x04};
// A host long of -5: INTEGER.
inline const bytes long_minus5 = {0x00, 0x02, 0x00, 0x00, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFB};
// A double 1.5 and a float 1.5 in both float orders.
inline const bytes double_15_little = {0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
inline const bytes double_15_big = {0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
                                    0x3F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline const bytes float_15_little = {0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x3F};
inline const bytes float_15_big = {0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xC0, 0x00, 0x00};
// The double 1.5 while floats travel as DECIMAL: precision 2, scale 1; digits 01 50 at
// exponent 1.
inline const bytes double_15_decimal = {0x00, 0x05, 0x00, 0x00, 0x02, 0x01,
                                        0x00, 0x03, 0xC1, 0x01, 0x32, 0x00};
// The float 0.5 so: precision 1, scale 1; the digit 50 at exponent 0.
inline const bytes float_05_decimal = {0x00, 0x05, 0x00, 0x00, 0x01, 0x01, 0x00, 0x02, 0xC0, 0x32};
// A fixed-char host variable of length 10 holding "abc" and its blanks: all 10 bytes.
inline const bytes fixchar_abc_10 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 'a', 'b',
                                     'c',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' '};
// The string host type holding "hi": up to the NUL.
inline const bytes string_hi = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 'h', 'i'};
// A char host variable "abc": its odd length takes a pad byte.
inline const bytes char_abc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c', 0x00};
inline const bytes varchar_xyz = {0x00, 0x0D, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x03, 'x',  'y',  'z',  0x00};
inline const bytes nvarchar_n = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 'n', 0x00};
// DATE day 45000 (2023-03-16).
inline const bytes date_45000 = {0x00, 0x07, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xAF, 0xC8};
// DECIMAL 123.45: precision 5, scale 2; digits 01 23 45 at exponent 2.
inline const bytes decimal_12345 = {0x00, 0x05, 0x00, 0x00, 0x05, 0x02,
                                    0x00, 0x04, 0xC2, 0x01, 0x17, 0x2D};
// DATETIME YEAR TO DAY 2024-01-31: the qualifier, digits 20 24 01 31 at exponent 7 (a
// DATETIME's digits stand as YYYYMMDDhhmmss.fffff).
inline const bytes datetime_20240131 = {0x00, 0x0A, 0x00, 0x00, 0x08, 0x04, 0x00, 0x05,
                                        0xC7, 0x14, 0x18, 0x01, 0x1F, 0x00};
// INT8 -2: sign word, low and high words.
inline const bytes int8_minus2 = {0x00, 0x11, 0x00, 0x00, 0x13, 0x00, 0xFF, 0xFF,
                                  0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};

// BYTE from a locator whose loc_oflags has 0x20: the 56-byte descriptor with tb_flags 16.
inline bytes byte_locator_server()
{
    bytes b = {0x00, 0x0B, 0x00, 0x00, 0x00, 0x00};
    bytes desc(56, 0);
    desc[39] = 0x10;   // tb_flags, after 38 bytes of the fields before it
    b.insert(b.end(), desc.begin(), desc.end());
    return b;
}
// TEXT from a locator of loc_type 12: the descriptor all zero.
inline bytes text_locator()
{
    bytes b = {0x00, 0x0C, 0x00, 0x00, 0x00, 0x00};
    b.insert(b.end(), 56, 0);
    return b;
}

// BOOLEAN true: a 4-byte length 1, the byte and a pad; the same for a fixed opaque value
// of extended id 5.  On an object-relational server two empty names come first.
inline const bytes boolean_true = {0x00, 0x2D, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x01, 0x01, 0x00};
inline const bytes boolean_true_named = {0x00, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00};
// A variable opaque value "abc" of extended id 0 (sent as SQLSENDRECV), with the owner "ow"
// and the type "t1" on an object-relational server, and without them elsewhere.
inline const bytes udtvar_abc_named = {0x00, 0x2C, 0x00, 0x02, 'o',  'w',  0x00, 0x02, 't',
                                       '1',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                       'a',  'b',  'c',  0x00};
inline const bytes udtvar_abc = {0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x03, 'a',  'b',  'c',  0x00};
// LVARCHAR "lv": a 4-byte length.
inline const bytes lvarchar_lv = {0x00, 0x2B, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x02, 'l',  'v'};

} // namespace bind_golden

#endif
