// What the files of the COBOL value conversion share: the host type codes 201 to 242, the
// split of their length word, the byte sizes of the binary forms, the sign state of the
// digit steps and the work areas, all of them per thread.
#ifndef CLIENTRT_SQLRT_COBOL_HOST_H
#define CLIENTRT_SQLRT_COBOL_HOST_H

#include <cstdint>

#include "typed_value.h"

namespace cobol {

// Errors of the conversion (the conversion errors of the value types keep their own).
enum : int32_t {
    e_type_out = -22245,    // unknown type on output
    e_field_in = -22246,    // display or packed input field of 256 bytes or more
    e_type_in = -22247,     // unknown type on input
    e_datefmt = -22248,     // DATE text could not be formatted
    e_len_out = -22249,     // unsupported length on output
    e_packed_in = -22250,   // packed input of 128 bytes or more
    e_display_num = -22251, // display digits not a number
    e_packed_num = -22252,  // packed digits not a number
    e_decimal = -22253,     // DECIMAL value could not be built
    e_date_len = -22254,    // date text over 10 characters
    e_date_text = -22255,   // date text not mm/dd/yyyy
    e_date_val = -22256,    // date value could not be built
    e_short_val = -22257,   // 2-byte int value could not be built
    e_int_val = -22258,     // 4-byte int value could not be built
    e_long_val = -22259,    // 4-byte long value could not be built
    e_len_in = -22260,      // unsupported length on input
    e_dectext = -22262,     // DECIMAL text over 255 characters
    e_nonumeric = -22263,   // value type without a numeric conversion
    e_bindigits = -22282,   // binary digit count over 18 or below the scale
    e_overflow = -22283,    // digits cut, negative into an unsigned form, binary range
    e_varchar = -1279       // VARCHAR text over 256 characters
};

// The sign found or set by the digit steps.
enum : int32_t { sign_pos = 1, sign_neg = 2, sign_none = 3 };

// The sizes of the work areas.
constexpr int32_t field_max = 256;     // display and packed input fields are shorter
constexpr int32_t packed_max = 128;    // packed input fields are shorter
constexpr int32_t digits_size = 256;   // digit strings, with their terminator
constexpr int32_t varchar_size = 257;  // the VARCHAR form of code 240, with its terminator

// The calling thread's sign state; never shared between threads.
int32_t &signstate();
// The calling thread's 256-byte copy of an input field.
unsigned char *field_copy();
// The calling thread's 257-byte VARCHAR buffer of code 240.  A value read from such a field
// points into it until the thread's next conversion of code 240.
char *varchar_buffer();

// A length word split: L the field length (or digit count), S the scale.
struct lenword {
    int32_t len;
    int32_t scale;
};
lenword split_length(int32_t type, int32_t word);

// False when the field length of a form of fixed size (216 four bytes, 241 eight) or of a
// text or date form is one its bytes cannot have; 0 counts as the fixed size.
bool length_fits(int32_t type, lenword lw);

// The codes by storage form.
bool is_display(int32_t type);      // 201 to 205, 210 to 215, 221 to 225
bool is_packed(int32_t type);       // 206 to 208
bool is_binary(int32_t type);       // 217 to 220, 235 to 238
bool binary_signed(int32_t type);   // 218, 220, 236, 238
bool binary_msb_first(int32_t type);   // 217, 218, 235, 236
// The separate sign byte of a display code: 1 leading, 2 trailing, 0 none.
int32_t separate_sign(int32_t type);
// The bytes of a binary form of `digits` digits (1 to 18) by its table.
int32_t binary_size(int32_t type, int32_t digits);

} // namespace cobol

// Fills `digits` (digits_size bytes) with the digits of the value written with exactly
// `scale` decimal places, without sign or point, and sets the sign state (3, then 2 for a
// negative value).  0; -1 for a DECIMAL or MONEY value that holds NULL; -22263 a type
// without a numeric conversion; -22262 text that does not fit.  A failure leaves an empty
// digit string and is recorded in the sqlca.
int32_t tco_digits(value *v, char *digits, int32_t scale);
// Turns the digit values 0 to 9 of an output field of `len` bytes into the zones and sign
// of the code (201 to 207, 211 to 215, 221 to 225; other codes are left alone), by the sign
// state.
void tco_pack(unsigned char *field, int32_t type, int32_t len);
// Takes the sign out of an input field copy of `len` bytes of the code into the sign state
// (3 first) and leaves each digit byte with its digit in the low four bits.
void tco_unpack(unsigned char *field, int32_t type, int32_t len);

#endif
