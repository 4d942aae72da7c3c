// The storage forms of the COBOL host types: the length word, the byte sizes of the binary
// forms, and the zone and sign steps of the display and packed forms in both directions.
#include "sqlrt/calls/cobol_host.h"

namespace cobol {

namespace {

// Per thread, so that two threads' conversions never mix.
thread_local int32_t t_signstate = sign_none;
thread_local unsigned char t_field[field_max];
thread_local char t_varchar[varchar_size];

// Bytes by digits: the first row whose digit limit is not below the digit count.
struct size_row {
    int32_t digits;
    int32_t bytes;
};
// table_a serves the unsigned forms and table_b the signed ones, whose sign bit costs a digit in
// two rows. Three bytes hold 9999999 unsigned, but signed they end at 8388607, so 7 digits take 4
// bytes there.
constexpr size_row table_a[] = {{2, 1}, {4, 2}, {7, 3}, {9, 4}, {12, 5}, {14, 6}, {16, 7}, {18, 8}};
constexpr size_row table_b[] = {{2, 1}, {4, 2}, {6, 3}, {9, 4}, {11, 5}, {14, 6}, {16, 7}, {18, 8}};
constexpr size_row table_c[] = {{4, 2}, {9, 4}, {18, 8}};

// The rows must ascend by digits, since the first match wins. A count above the last limit still
// gets 8 bytes, so callers bound the digits themselves, as binary_in does at 18.
template <size_t N>
int32_t size_by(const size_row (&table)[N], int32_t digits)
{
    for (const size_row &r : table)
        if (digits <= r.digits)
            return r.bytes;
    return 8;
}

bool neg() { return t_signstate == sign_neg; }

// The byte that carries the sign of a display form: the first or the last.
bool sign_first(int32_t type) { return type == 202 || type == 204 || type == 212 || type == 214 ||
                                       type == 222 || type == 224; }

} // namespace

int32_t &signstate() { return t_signstate; }
unsigned char *field_copy() { return t_field; }
char *varchar_buffer() { return t_varchar; }

// Outside the two ranges tested, the word packs the length in bits 8 to 15 and the scale in the
// low byte: 0x0702 is length 7, scale 2. Such lengths lie in 0 to 255, so only a whole-word length
// can be negative.
lenword split_length(int32_t type, int32_t word)
{
    if ((type >= 226 && type <= 234) || (type >= 240 && type <= 242))
        return {word, 0};
    return {(word >> 8) & 0xFF, word & 0xFF};
}

bool length_fits(int32_t type, lenword lw)
{
    if (type == 216)
        return lw.len == 0 || lw.len == 4;
    if (type == 241)
        return lw.len == 0 || lw.len == 8;
    return lw.len >= 0;
}

bool is_display(int32_t type)
{
    return (type >= 201 && type <= 205) || (type >= 210 && type <= 215) ||
           (type >= 221 && type <= 225);
}

bool is_packed(int32_t type) { return type >= 206 && type <= 208; }

bool is_binary(int32_t type) { return (type >= 217 && type <= 220) || (type >= 235 && type <= 238); }

bool binary_signed(int32_t type) { return type == 218 || type == 220 || type == 236 || type == 238; }

bool binary_msb_first(int32_t type) { return type == 217 || type == 218 || type == 235 || type == 236; }

int32_t separate_sign(int32_t type)
{
    if (type == 204 || type == 224)
        return 1;
    if (type == 205 || type == 211 || type == 225)
        return 2;
    return 0;
}

int32_t binary_size(int32_t type, int32_t digits)
{
    if (type >= 235)
        return size_by(table_c, digits);
    return binary_signed(type) ? size_by(table_b, digits) : size_by(table_a, digits);
}

} // namespace cobol

using namespace cobol;

// Works in place on a field that already holds the digits, and takes the sign from signstate(),
// which must be set before the call. sign_none packs like sign_pos, because neg() tests for
// sign_neg alone. Types without a case, such as 208 and 210, stay as they are.
void tco_pack(unsigned char *field, int32_t type, int32_t len)
{
    if (len <= 0)
        return;
    unsigned char *first = field;
    unsigned char *last = field + len - 1;
    unsigned char *signed_byte = sign_first(type) ? first : last;
    auto zone_all = [&](unsigned char zone) {
        for (int32_t i = 0; i < len; ++i)
            field[i] = static_cast<unsigned char>(field[i] | zone);
    };
    switch (type) {
    case 201: zone_all(0xF0); break;
    case 202: case 203:
        // The zone goes in first, as the sign then replaces the high half of one byte: a digit 5
        // there becomes 0xF5, then 0xD5 when negative or 0xC5 otherwise.
        zone_all(0xF0);
        *signed_byte = static_cast<unsigned char>((*signed_byte & 0x0F) | (neg() ? 0xD0 : 0xC0));
        break;
    case 204: case 205:
        zone_all(0xF0);
        *signed_byte = neg() ? 0x60 : 0x4E;
        break;
    // The OR gives the right sign only while the low half of the last byte is still zero, so the
    // caller leaves that half-byte free.
    case 206: *last = static_cast<unsigned char>(*last | 0x0F); break;
    case 207: *last = static_cast<unsigned char>(*last | (neg() ? 0x0D : 0x0C)); break;
    case 211: *last = neg() ? 0x0D : 0x0C; break;
    case 212: case 213: {
        zone_all(0x30);
        const unsigned char d = *signed_byte;
        // Digit and sign share one character. '1' to '9' become 'A' to 'I' (0x31 + 0x10 = 0x41)
        // or, when negative, 'J' to 'R' (0x31 + 0x19 = 0x4A); zero falls outside those runs and
        // gets a brace.
        if (d == '0')
            *signed_byte = neg() ? '}' : '{';
        else
            *signed_byte = static_cast<unsigned char>(d + (neg() ? 0x19 : 0x10));
        break;
    }
    case 214: case 215:
        zone_all(0x30);
        if (neg())
            *signed_byte = static_cast<unsigned char>(*signed_byte + 0x40);
        break;
    case 221: zone_all(0x30); break;
    case 222: case 223:
        zone_all(0x30);
        if (neg())
            *signed_byte = static_cast<unsigned char>(*signed_byte - 0x10);
        break;
    case 224: case 225:
        zone_all(0x30);
        *signed_byte = neg() ? '-' : '+';
        break;
    default:
        break;
    }
}

// Sets signstate() and rewrites at most the sign byte; the other bytes keep their zones, which
// display_in masks off. The reset comes first so that an unsigned type or an empty field can't
// inherit the sign of the thread's previous conversion.
void tco_unpack(unsigned char *field, int32_t type, int32_t len)
{
    t_signstate = sign_none;
    if (len <= 0)
        return;
    unsigned char *signed_byte = sign_first(type) ? field : field + len - 1;
    auto set_sign = [](bool negative) { t_signstate = negative ? sign_neg : sign_pos; };
    switch (type) {
    case 202: case 203:
        set_sign((*signed_byte >> 4) == 0x0D);
        *signed_byte = static_cast<unsigned char>(*signed_byte & 0x0F);
        break;
    case 204: case 205: set_sign(*signed_byte == 0x60); break;
    case 224: case 225: set_sign(*signed_byte == '-'); break;
    case 211: set_sign(*signed_byte == 0x0D); break;
    case 207: set_sign((field[len - 1] & 0x0F) == 0x0D); break;
    case 212: case 213: {
        const unsigned char b = *signed_byte;
        // The letter must be turned into its digit here, because its low half is not the digit:
        // 'K' is 0x4B but stands for -2. A plain '0' to '9' matches no branch and leaves
        // sign_none, which reads as positive.
        if (b >= 'A' && b <= 'I') {
            set_sign(false);
            *signed_byte = static_cast<unsigned char>(b - 'A' + 1);
        } else if (b >= 'J' && b <= 'R') {
            set_sign(true);
            *signed_byte = static_cast<unsigned char>(b - 'J' + 1);
        } else if (b == '{' || b == '}') {
            set_sign(b == '}');
            *signed_byte = 0;
        }
        break;
    }
    case 214: case 215: {
        const unsigned char b = *signed_byte;
        set_sign(b >= 0x70 && b <= 0x79);
        if (b >= 0x70 && b <= 0x79)
            *signed_byte = static_cast<unsigned char>(b - 0x40);
        break;
    }
    case 222: case 223: {
        const unsigned char b = *signed_byte;
        set_sign(b >= 0x20 && b <= 0x29);
        if (b >= 0x20 && b <= 0x29)
            *signed_byte = static_cast<unsigned char>(b + 0x10);
        break;
    }
    default:
        break;
    }
}
