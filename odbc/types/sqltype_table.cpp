// The table of SQL types and the field widths of date and time texts.
#include "types/sqltype.h"

#include "datetime.h"

namespace {

// The attribute routines of an entry, in the order display size, octet length, scale,
// precision, radix.
#define ROUTINES_FIXED cli_sqltype_fixed_display, cli_sqltype_fixed_octets, cli_sqltype_fixed_scale, \
              cli_sqltype_fixed_size, cli_sqltype_radix
// DECIMAL and MONEY take everything but the radix from the record's length word, precision in the
// high byte and scale in the low one. For DECIMAL(10,2) the word is 0x0A02: display size and octet
// length are both 10 + 2 = 12, scale is 2 and precision 10. The zeros that these two entries hold
// as display size and octet length are therefore not what a caller of the routines gets. All five
// slots have the same function type, so two routines in the wrong order would still compile and
// report each other's value.
#define ROUTINES_DECIMAL cli_sqltype_dec_display, cli_sqltype_dec_display, cli_sqltype_len_low, \
                cli_sqltype_dec_prec, cli_sqltype_radix
// For CHAR and the two UDT entries the whole 16-bit length word answers for display size, octet
// length and precision alike, while scale and radix come from the entry. A CHAR(300) record has
// the word 0x012C and reads 300 in all three; the low byte alone would give 44. The word is masked
// to 16 bits first, so a negative stored value cannot come out negative.
#define ROUTINES_BY_LENGTH cli_sqltype_col_len, cli_sqltype_col_len, cli_sqltype_fixed_scale, \
                  cli_sqltype_col_len, cli_sqltype_radix
// VARCHAR needs its own set because only the low byte of its length word is the maximum length;
// the high byte has to be dropped. The word 0x0A14 gives 20 here, where the BY_LENGTH routines
// would give 2580. The result cannot exceed 255. cli_row_layout reads the same low byte when it
// sizes a VARCHAR column, so the two have to keep the same view of the word.
#define ROUTINES_BY_LOW_BYTE cli_sqltype_len_low, cli_sqltype_len_low, cli_sqltype_fixed_scale, \
                    cli_sqltype_len_low, cli_sqltype_radix
// Display size and precision are the same computed text width, so the sizes in the DATE and
// DATETIME entries are not used for them; octet length still comes from the entry. YEAR TO
// FRACTION(3) adds 5 for the year and 3 for each of the five fields after it, 20 in all, less one
// separator is 19, plus the point and three digits is 23. Its scale is 3. A qualifier that ends at
// SECOND or earlier has scale 0.
#define ROUTINES_DATETIME cli_sqltype_dt_display, cli_sqltype_fixed_octets, cli_sqltype_frac_digits, \
                 cli_sqltype_dt_display, cli_sqltype_radix
// The display size in an interval entry is not a full width but the count of characters after the
// leading field, to which cli_sqltype_iv_display adds the leading digits and any fraction digits.
// DAY(3) TO SECOND gives 3 + 9 = 12, as in "ddd hh:mm:ss"; DAY(3) TO FRACTION(2) gives 3 + 10 + 2
// = 15, the 10 including the point. Precision here means fraction digits, not leading digits. It
// differs from scale when the interval starts at FRACTION: scale still counts the digits,
// precision is 0.
#define ROUTINES_INTERVAL cli_sqltype_iv_display, cli_sqltype_fixed_octets, cli_sqltype_frac_digits, \
                 cli_sqltype_iv_frac, cli_sqltype_radix

} // namespace

// Each entry: type name; ODBC type, server type, default C type, extended id, display size,
// column size, interval precision, scale, octet length; then radix, unsigned, nullable,
// searchable, case sensitive, auto unique, fixed precision and scale, minimum and maximum
// scale, character data, long data, minimum server version, server families; literal
// prefix and suffix, create parameters; the attribute routines.  Entries 15 and 25 (no
// name) serve TINYINT and BIT before 9.00 and are never listed.
const cli_sqltype cli_sqltypes[CLI_SQLTYPE_COUNT] = {
    // 0
    {"SMALLINT", 5, 1, -15, 0, 6, 5, -1, 0, 2,
     10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "", "", "", ROUTINES_FIXED},
    // 1
    {"INTEGER", 4, 2, -16, 0, 11, 10, -1, 0, 4,
     10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "", "", "", ROUTINES_FIXED},
    // 2
    {"SERIAL", 4, 6, -16, 0, 11, 10, -1, 0, 4,
     10, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 500, 3, "", "", "", ROUTINES_FIXED},
    // 3
    {"SMALLFLOAT", 7, 4, 7, 0, 13, 7, -1, 0, 4,
     10, 0, 1, 2, 0, 0, 0, -1, -1, 0, 0, 500, 3, "", "", "", ROUTINES_FIXED},
    // 4
    {"FLOAT", 8, 3, 8, 0, 22, 15, -1, 0, 8,
     10, 0, 1, 2, 0, 0, 0, -1, -1, 0, 0, 500, 3, "", "", "", ROUTINES_FIXED},
    // 5
    {"DECIMAL", 3, 5, 1, 0, 0, 32, -1, 32, 0,
     10, 0, 1, 2, 0, 0, 0, 0, 32, 0, 0, 500, 3, "", "", "precision,scale", ROUTINES_DECIMAL},
    // 6
    {"MONEY", 3, 5, 1, 0, 0, 32, -1, 32, 0,
     10, 0, 1, 2, 0, 0, 1, 0, 32, 0, 0, 500, 3, "", "", "precision,scale", ROUTINES_DECIMAL},
    // 7
    {"CHAR", 1, 0, 1, 0, 32767, 0, -1, 0, -1,
     0, 1, 1, 3, 1, 0, 0, -1, -1, 1, 0, 500, 3, "'", "'", "length", ROUTINES_BY_LENGTH},
    // 8
    {"VARCHAR", 12, 13, 1, 0, 255, 0, -1, 0, -1,
     0, 1, 1, 3, 1, 0, 0, -1, -1, 1, 0, 500, 2, "'", "'", "max,length", ROUTINES_BY_LOW_BYTE},
    // 9
    {"TEXT", -1, 12, 1, 0, 2147483647, 2147483647, -1, 0, 2147483647,
     0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 1, 500, 2, "'", "'", "", ROUTINES_FIXED},
    // 10
    {"BYTE", -4, 11, -2, 0, 2147483647, 2147483647, -1, 0, 2147483647,
     0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 1, 500, 2, "", "", "", ROUTINES_FIXED},
    // 11
    {"DATE", 91, 7, 91, 0, 10, 10, -1, 0, 6,
     0, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 500, 3, "{d'", "'}", "", ROUTINES_DATETIME},
    // 12
    {"DATETIME YEAR TO FRACTION(5)", 93, 10, 93, 0, 25, 25, -1, 5, 16,
     0, 1, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3, "{ts'", "'}", "", ROUTINES_DATETIME},
    // 13: selected by no lookup, listed by no catalog call
    {"", 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, -1, -1, 0, 0, 9999, 0, "", "", "", ROUTINES_FIXED},
    // 14
    {"BOOLEAN", -7, 45, -7, 5, 1, 1, -1, 0, 1,
     10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 900, 2, "", "", "", ROUTINES_FIXED},
    // 15
    {"", -6, 1, -6, 0, 4, 3, -1, 0, 1,
     10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "", "", "", ROUTINES_FIXED},
    // 16
    {"DATETIME HOUR TO SECOND", 92, 10, 92, 0, 8, 8, -1, 0, 6,
     0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "{t'", "'}", "", ROUTINES_DATETIME},
    // 17
    {"INT8", -5, 17, 1, 0, 20, 20, -1, 0, 20,
     10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 900, 2, "", "", "", ROUTINES_FIXED},
    // 18
    {"SERIAL8", -5, 18, 1, 0, 20, 20, -1, 0, 20,
     10, 1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 900, 2, "", "", "", ROUTINES_FIXED},
    // 19
    {"LVARCHAR", 12, 43, 1, 1, 2147483647, 2147483647, -1, 0, 2147483647,
     0, 1, 1, 3, 1, 0, 0, -1, -1, 1, 0, 900, 2, "'", "'", "", ROUTINES_FIXED},
    // 20
    {"SQLUDTFIXED", -100, 41, -2, 0, -1, 32767, -1, 0, -1,
     -1, 1, 1, 0, 0, 0, 0, -1, -1, 1, 0, 900, 2, "", "", "", ROUTINES_BY_LENGTH},
    // 21
    {"SQLUDTVAR", -101, 40, -2, 0, -1, 32767, -1, 0, -1,
     -1, 1, 1, 0, 0, 0, 0, -1, -1, 1, 0, 900, 2, "", "", "", ROUTINES_BY_LENGTH},
    // 22: selected by no lookup, listed by no catalog call
    {"", 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, -1, -1, 0, 0, 9999, 0, "", "", "", ROUTINES_FIXED},
    // 23
    {"BLOB", -102, 44, -2, 10, 2147483647, 2147483647, -1, 0, 2147483647,
     0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 0, 900, 2, "", "", "", ROUTINES_FIXED},
    // 24
    {"CLOB", -103, 44, -2, 11, 2147483647, 2147483647, -1, 0, 2147483647,
     0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 0, 900, 2, "", "", "", ROUTINES_FIXED},
    // 25
    {"", -7, 1, -7, 0, 1, 1, -1, 0, 1,
     10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "", "", "", ROUTINES_FIXED},
    // 26
    {"INTERVAL YEAR(%d) TO YEAR", 101, 14, 101, 0, 0, 9, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 27
    {"INTERVAL MONTH(%d) TO MONTH", 102, 14, 102, 0, 0, 9, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 28
    {"INTERVAL DAY(%d) TO DAY", 103, 14, 103, 0, 0, 9, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 29
    {"INTERVAL HOUR(%d) TO HOUR", 104, 14, 104, 0, 0, 9, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 30
    {"INTERVAL MINUTE(%d) TO MINUTE", 105, 14, 105, 0, 0, 9, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 31
    {"INTERVAL SECOND(%d) TO SECOND", 106, 14, 106, 0, 0, 9, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 32
    {"INTERVAL SECOND(%d) TO FRACTION(%d)", 106, 14, 106, 0, 1, 15, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 33
    {"INTERVAL FRACTION TO FRACTION(%d)", 106, 14, 106, 0, 1, 6, 0, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 34
    {"INTERVAL YEAR(%d) TO MONTH", 107, 14, 107, 0, 3, 12, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 35
    {"INTERVAL DAY(%d) TO HOUR", 108, 14, 108, 0, 3, 12, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 36
    {"INTERVAL DAY(%d) TO MINUTE", 109, 14, 109, 0, 6, 15, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 37
    {"INTERVAL DAY(%d) TO SECOND", 110, 14, 110, 0, 9, 18, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 38
    {"INTERVAL DAY(%d) TO FRACTION(%d)", 110, 14, 110, 0, 10, 24, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 39
    {"INTERVAL HOUR(%d) TO MINUTE", 111, 14, 111, 0, 3, 12, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 40
    {"INTERVAL HOUR(%d) TO SECOND", 112, 14, 112, 0, 6, 15, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 41
    {"INTERVAL HOUR(%d) TO FRACTION(%d)", 112, 14, 112, 0, 7, 21, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 42
    {"INTERVAL MINUTE(%d) TO SECOND", 113, 14, 113, 0, 3, 12, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 43
    {"INTERVAL MINUTE(%d) TO FRACTION(%d)", 113, 14, 113, 0, 4, 18, 9, 0, 28,
     0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_INTERVAL},
    // 44
    {"NUMERIC", 2, 5, 2, 0, 0, 32, -1, 0, 0,
     10, 0, 1, 2, 0, 0, 0, 0, 32, 0, 0, 500, 3, "'", "'", "precision", ROUTINES_FIXED},
    // 45: selected by no lookup, listed by no catalog call
    {"", 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, -1, -1, 0, 0, 9999, 0, "", "", "", ROUTINES_FIXED},
    // 46
    {"ROW", -105, 22, -2, 0, 4, 4, -1, 0, 4,
     -1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2, "'", "'", "'", ROUTINES_FIXED},
    // 47
    {"LIST", -107, 21, -2, 0, 4, 4, -1, 0, 4,
     -1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2, "'", "'", "'", ROUTINES_FIXED},
    // 48
    {"SET", -108, 19, -2, 0, 4, 4, -1, 0, 4,
     -1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2, "'", "'", "'", ROUTINES_FIXED},
    // 49
    {"MULTISET", -109, 20, -2, 0, 4, 4, -1, 0, 4,
     -1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2, "'", "'", "'", ROUTINES_FIXED},
};

#undef ROUTINES_FIXED
#undef ROUTINES_DECIMAL
#undef ROUTINES_BY_LENGTH
#undef ROUTINES_BY_LOW_BYTE
#undef ROUTINES_DATETIME
#undef ROUTINES_INTERVAL

// The units must stay in ascending order with the -1 pair last: cli_sqltype_dt_display skips pairs
// below the start unit, adds widths up to the end unit, and has no other bound than that pair.
// HOUR TO MINUTE skips three pairs and adds 3 + 3 - 1 = 5, as in "hh:mm". FRACTION has no pair
// because its width depends on the qualifier, and the routine adds it separately.
const cli_dt_width cli_dt_widths[] = {
    {TU_YEAR, 4}, {TU_MONTH, 2}, {TU_DAY, 2}, {TU_HOUR, 2}, {TU_MINUTE, 2}, {TU_SECOND, 2}, {-1, 0},
};

// The pointer leads into the constant table itself, so it stays valid for the whole run and must
// not be freed. An index is a fixed position: the lookups return these numbers as literals, and
// cli_sqltype_iv_display recognises entry 33 by its address, so inserting or moving an entry means
// changing them too, and a copy of entry 33 would not be recognised. The lookups' -1 for "no
// entry" must be caught before it is used as an index, as set_entry does.
const cli_sqltype *cli_sqltype_entry(int16_t index) { return &cli_sqltypes[index]; }
