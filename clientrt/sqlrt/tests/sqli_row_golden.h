// Packed row columns written out by hand, byte by byte, one of every column type: the
// stand-in's row writer is checked against them, and so is the client's row reader.  Each
// is one column's bytes as they stand in an SQ_TUPLE row.  Free of the test framework.
#ifndef CLIENTRT_SQLRT_TESTS_SQLI_ROW_GOLDEN_H
#define CLIENTRT_SQLRT_TESTS_SQLI_ROW_GOLDEN_H

#include <cstdint>
#include <vector>

namespace row_golden {

using bytes = std::vector<unsigned char>;

// Capability words of the connection the bytes are for.
constexpr uint32_t plain = 0;
constexpr uint32_t floats_big = 0x400;
constexpr uint32_t varchar_actual = 0x1000;

struct column {
    const char *why;
    int32_t type;       // SQL type code
    int32_t len;        // length word: length, (precision << 8) | scale, or qualifier
    uint32_t caps;
    const char *sql;    // the value as the stand-in's SQLite gives it (a SELECT expression)
    bytes wire;         // the column's bytes in the row
    const char *read;   // what the client's reader makes of them (see the reader's test)
};

// The NULL descriptor of a TEXT or BYTE value: 56 zero bytes but tb_flags (offset 38) 1.
inline bytes null_blob()
{
    bytes b(56, 0);
    b[39] = 0x01;
    return b;
}

inline const std::vector<column> columns = {
    {"CHAR(5): the text, then blanks to its length", 0, 5, plain, "'abc'",
     {'a', 'b', 'c', ' ', ' '}, "abc  "},
    {"CHAR(3) NULL: a NUL byte, then blanks", 0, 3, plain, "NULL", {0x00, ' ', ' '}, "NULL"},
    {"NCHAR(2): as CHAR", 15, 2, plain, "'n'", {'n', ' '}, "n "},
    {"VARCHAR(6): its length byte, the text, zeros to the declared length", 13, 6, plain,
     "'xyz'", {0x03, 'x', 'y', 'z', 0x00, 0x00, 0x00}, "xyz"},
    {"VARCHAR(6) where VARCHAR takes its actual length: the length byte and the text", 13, 6,
     varchar_actual, "'xyz'", {0x03, 'x', 'y', 'z'}, "xyz"},
    {"VARCHAR(4) NULL: length 1 and a zero byte, then zeros", 13, 4, plain, "NULL",
     {0x01, 0x00, 0x00, 0x00, 0x00}, "NULL"},
    {"NVARCHAR(3): as VARCHAR", 16, 3, plain, "'ab'", {0x02, 'a', 'b', 0x00}, "ab"},
    {"SMALLINT 7: two bytes, most significant first", 1, 2, plain, "7", {0x00, 0x07}, "7"},
    {"SMALLINT NULL: -32768", 1, 2, plain, "NULL", {0x80, 0x00}, "NULL"},
    {"INTEGER -5: four bytes in two's complement", 2, 4, plain, "-5",
     {0xFF, 0xFF, 0xFF, 0xFB}, "-5"},
    {"INTEGER NULL: 0x80000000", 2, 4, plain, "NULL", {0x80, 0x00, 0x00, 0x00}, "NULL"},
    {"SERIAL 42: as INTEGER", 6, 4, plain, "42", {0x00, 0x00, 0x00, 0x2A}, "42"},
    {"DATE 2023-03-16: its day number 45000", 7, 4, plain, "45000",
     {0x00, 0x00, 0xAF, 0xC8}, "45000"},
    {"INT8 -2: the sign word -1, the low word, the high word", 17, 10, plain, "-2",
     {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}, "-2"},
    {"SERIAL8 2^32 + 1: the high word carries", 18, 10, plain, "4294967297",
     {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}, "4294967297"},
    {"INT8 NULL: sign 0 and no magnitude", 17, 10, plain, "NULL", bytes(10, 0x00), "NULL"},
    {"FLOAT 1.5, least significant byte first", 3, 8, plain, "1.5",
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}, "1.5"},
    {"FLOAT 1.5 where floats go most significant byte first", 3, 8, floats_big, "1.5",
     {0x3F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "1.5"},
    {"FLOAT NULL: eight 0xFF bytes", 3, 8, plain, "NULL", bytes(8, 0xFF), "NULL"},
    {"SMALLFLOAT 1.5, least significant byte first", 4, 4, plain, "1.5",
     {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
    {"SMALLFLOAT 1.5 most significant byte first", 4, 4, floats_big, "1.5",
     {0x3F, 0xC0, 0x00, 0x00}, "1.5"},
    {"DECIMAL(5,2) 123.45: (5 + 3) / 2 bytes; exponent 2 + 64 with the sign bit, 01 23 45",
     5, 0x0502, plain, "123.45", {0xC2, 0x01, 0x17, 0x2D}, "+2:01.23.45"},
    {"DECIMAL(5,2) -123.45: the exponent byte XOR 0x7F, the digits in base-100 complement",
     5, 0x0502, plain, "-123.45", {0x3D, 0x62, 0x4C, 0x37}, "-2:01.23.45"},
    {"DECIMAL(5,2) 0: 0x80, then zero bytes", 5, 0x0502, plain, "0",
     {0x80, 0x00, 0x00, 0x00}, "+zero"},
    {"DECIMAL(5,2) NULL: every byte zero", 5, 0x0502, plain, "NULL",
     {0x00, 0x00, 0x00, 0x00}, "NULL"},
    {"DECIMAL(3,2) 1.5: an odd precision takes (3 + 1 + 3) / 2 bytes", 5, 0x0302, plain,
     "1.5", {0xC1, 0x01, 0x32}, "+1:01.50"},
    {"MONEY(8,2) 12.5: as DECIMAL, (8 + 3) / 2 bytes", 8, 0x0802, plain, "12.5",
     {0xC1, 0x0C, 0x32, 0x00, 0x00}, "+1:12.50"},
    {"DATETIME YEAR TO DAY 2024-01-31: the fields as digits whose point stands after SECOND",
     10, 0x0804, plain, "'2024-01-31'", {0xC7, 0x14, 0x18, 0x01, 0x1F}, "+7:20.24.01.31"},
    {"INTERVAL HOUR(2) TO MINUTE 5:30: the first pair at exponent (4 - 8 + 11) / 2", 14,
     0x0468, plain, "' 5:30'", {0xC3, 0x05, 0x1E}, "+3:05.30"},
    {"BYTE: a descriptor; where no value is kept behind it, the NULL descriptor", 11, 56,
     plain, "x'0102'", null_blob(), "NULL"},
    {"TEXT NULL: the NULL descriptor", 12, 56, plain, "NULL", null_blob(), "NULL"},
    {"LVARCHAR(10) 'lv': flag 0, a four-byte length, the bytes", 43, 10, plain, "'lv'",
     {0x00, 0x00, 0x00, 0x00, 0x02, 'l', 'v'}, "lv"},
    {"LVARCHAR NULL: flag 1 and length 0", 43, 10, plain, "NULL",
     {0x01, 0x00, 0x00, 0x00, 0x00}, "NULL"},
    {"BOOLEAN true: the variable form with its one byte", 45, 1, plain, "1",
     {0x00, 0x00, 0x00, 0x00, 0x01, 0x01}, "\x01"},
};

} // namespace row_golden

#endif
