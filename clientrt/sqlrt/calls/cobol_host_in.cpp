// COBOL data items into typed values: the input step of every COBOL host type (display,
// unpacked, packed, binary, integer, date, text, double).
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/layer_services.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "sqlrt/calls/cobol_host.h"
#include "vlmdate.h"

namespace {

using namespace vlm_sql;
using namespace cobol;

bool null_ind(const int16_t *ind) { return ind != nullptr && *ind < 0; }

uint64_t get_le(const unsigned char *p, int32_t n)
{
    uint64_t x = 0;
    for (int32_t i = n - 1; i >= 0; --i)
        x = (x << 8) | p[i];
    return x;
}

uint64_t get_be(const unsigned char *p, int32_t n)
{
    uint64_t x = 0;
    for (int32_t i = 0; i < n; ++i)
        x = (x << 8) | p[i];
    return x;
}

// A NULL value of the type word.
int32_t null_value(value *v, int32_t sql, int32_t prec)
{
    std::memset(v, 0, sizeof *v);
    v->v_type = static_cast<int16_t>(sql);
    v->v_ind = -1;
    v->v_prec = static_cast<int16_t>(prec);
    // Besides v_ind, the value itself gets its type's NULL form, so code that looks only at the
    // number can still tell it is NULL.
    if (sql == SQLDECIMAL)
        DEC_SET_NULL(&v->v_val.vdecstruct.vdec);
    else if (sql == SQLSMALLINT)
        v->v_val.vint = -32768;
    else
        v->v_val.vlng = INT32_MIN;
    return 0;
}

// The precision word of a DECIMAL read from a field of `digits` digits and `scale` places.
int32_t dec_prec(int32_t digits, int32_t scale)
{
    const int32_t p = digits < 1 ? 1 : (digits > 32 ? 32 : digits);
    return DEC_PREC_WORD(p, scale);
}

// Number text of the digits with the point `scale` digits before their end, as deccvasc
// reads it in the locale's conventions.
std::string number_text(bool negative, const std::string &digits, int32_t scale)
{
    rmoninit();
    const char *sep = Mondecm();
    std::string text = negative ? "-" : "";
    if (scale <= 0) {
        text += digits;
        return text;
    }
    const auto n = static_cast<int32_t>(digits.size());
    // With digits 12345, a scale of 7 gives 0.0012345 through the padding zeros, and a scale of 2
    // takes the other branch to 123.45.
    if (scale >= n) {
        text += "0";
        text += sep;
        text.append(static_cast<size_t>(scale - n), '0');
        text += digits;
    } else {
        text.append(digits, 0, static_cast<size_t>(n - scale));
        text += sep;
        text.append(digits, static_cast<size_t>(n - scale), std::string::npos);
    }
    return text;
}

// The DECIMAL value of number text; `notnum` when it is not one.
int32_t decimal_value(const std::string &text, int32_t prec, value *v, int32_t notnum)
{
    dec_t d{};
    if (deccvasc(text.c_str(), static_cast<int32_t>(text.size()), &d) != 0)
        return notnum;
    return rcvarval(&d, CDECIMALTYPE, v, prec, nullptr) != 0 ? e_decimal : 0;
}

// Display and unpacked forms (201 to 205, 210 to 215, 221 to 225), read from the work copy.
int32_t display_in(const unsigned char *f, int32_t type, lenword lw, value *v)
{
    const int32_t sep = separate_sign(type);
    // lo and hi leave out a separate sign byte, whose low half would otherwise be read as a digit.
    // In a 5-byte field of type 205 the digits are bytes 0 to 3. A zero length there makes hi -1:
    // the loop doesn't run, and dec_prec raises the precision to 1.
    const int32_t lo = sep == 1 ? 1 : 0;
    const int32_t hi = sep == 2 ? lw.len - 1 : lw.len;
    std::string digits;
    for (int32_t i = lo; i < hi; ++i)
        digits.push_back(static_cast<char>('0' + (f[i] & 0x0F)));
    const std::string text = number_text(signstate() == sign_neg, digits, lw.scale);
    return decimal_value(text, dec_prec(hi - lo, lw.scale), v, e_display_num);
}

// Packed forms (206, 207 with a sign half-byte, 208 without).
int32_t packed_in(const unsigned char *f, int32_t type, lenword lw, value *v)
{
    if (lw.len >= packed_max)
        return e_packed_in;
    // The sign takes one half-byte: 3 bytes hold 5 digits, or 6 in type 208. Bytes 12 34 5D in
    // type 207 give 12345, and tco_unpack has already read the D as minus.
    const int32_t n = 2 * lw.len - (type == 208 ? 0 : 1);
    std::string digits;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char b = f[i / 2];
        digits.push_back(static_cast<char>('0' + (i % 2 == 0 ? b >> 4 : b & 0x0F)));
    }
    const std::string text = number_text(signstate() == sign_neg, digits, lw.scale);
    return decimal_value(text, dec_prec(n, lw.scale), v, e_packed_num);
}

// A DECIMAL of a 64-bit magnitude.
dec_t u64_decimal(uint64_t x, bool negative)
{
    // Holds base-100 digits, low pair first. A 64-bit number has at most 20 decimal digits, so ten
    // entries suffice.
    char buf[10];
    int32_t n = 0;
    while (x != 0) {
        buf[n++] = static_cast<char>(x % 100);
        x /= 100;
    }
    dec_t d{};
    d.dec_pos = negative ? DEC_POS_NEG : DEC_POS_POS;
    if (n == 0) {
        d.dec_exp = DEC_EXP_ZERO;
        d.dec_pos = DEC_POS_POS;
        return d;
    }
    // The exponent counts the base-100 digits before the point and is taken before the trailing
    // zeros are cut: 10000 is stored as the single digit 1 with exponent 3.
    d.dec_exp = static_cast<int16_t>(n);
    int32_t used = 0;
    for (int32_t i = n - 1; i >= 0; --i)
        d.dec_dgts[used++] = buf[i];
    while (used > 0 && d.dec_dgts[used - 1] == 0)
        --used;
    d.dec_ndgts = static_cast<int16_t>(used);
    return d;
}

// Binary forms (217 to 220, 235 to 238).
int32_t binary_in(const unsigned char *f, int32_t type, lenword lw, value *v, int16_t *ind)
{
    const int32_t prec = DEC_PREC_WORD(lw.len, lw.scale);
    // The NULL test precedes the digit check, so a NULL item is accepted whatever its digit count.
    if (null_ind(ind))
        return null_value(v, SQLDECIMAL, prec);
    if (lw.len > 18 || lw.len < lw.scale)
        return e_bindigits;
    const int32_t n = binary_size(type, lw.len);
    uint64_t bits = binary_msb_first(type) ? get_be(f, n) : get_le(f, n);
    const bool is_signed = binary_signed(type);
    // Extends the sign to 64 bits: the 2-byte 0xFFFE becomes 0xFFFFFFFFFFFFFFFE, whose magnitude
    // is 2. Eight-byte values need no extension, and shifting by 64 would be undefined.
    if (is_signed && n < 8 && (bits >> (8 * n - 1)) != 0)
        bits |= UINT64_MAX << (8 * n);
    const bool negative = is_signed && (bits >> 63) != 0;
    const uint64_t mag = negative ? ~bits + 1 : bits;
    // Whole numbers that fit go in as an int. -2147483648 has the magnitude 2^31 and so takes the
    // DECIMAL path, which keeps it apart from the INTEGER NULL form of null_value.
    if (lw.scale == 0 && mag < (uint64_t{1} << 31)) {
        int host = static_cast<int>(negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag));
        return rcvarval(&host, CINTTYPE, v, 4, nullptr) != 0 ? e_int_val : 0;
    }
    dec_t d = u64_decimal(mag, negative);
    // The stored integer is divided by 10^scale, built by repeated multiplication: 12345 with
    // scale 2 becomes 123.45.
    if (lw.scale > 0) {
        dec_t p = u64_decimal(1, false);
        for (int32_t i = 0; i < lw.scale; ++i) {
            const dec_t ten = u64_decimal(10, false);
            decmul(&p, &ten, &p);
        }
        if (decdiv(&d, &p, &d) != 0)
            return e_decimal;
    }
    return rcvarval(&d, CDECIMALTYPE, v, prec, nullptr) != 0 ? e_decimal : 0;
}

// 226: "mm/dd/yyyy" text to a day number.
int32_t date_in(const unsigned char *f, int32_t L, value *v, int16_t *ind)
{
    if (null_ind(ind))
        return null_value(v, SQLINT, VALUE_PREC_INT);
    if (L > 10)
        return e_date_len;
    char text[11];
    std::memcpy(text, f, static_cast<size_t>(L < 0 ? 0 : L));
    text[L < 0 ? 0 : L] = '\0';
    int32_t day = 0;
    if (rdefmtdate(&day, "mm/dd/yyyy", text) != 0)
        return e_date_text;
    long host = day;
    return rcvarval(&host, CLONGTYPE, v, 4, nullptr) != 0 ? e_date_val : 0;
}

// 227 to 232 and 242: 2- and 4-byte integers.
int32_t integer_in(const unsigned char *f, int32_t type, int32_t L, value *v, int16_t *ind)
{
    const bool magnitude = type == 227 || type == 228 || type == 231 || type == 232;
    const bool msb = type >= 229 && type <= 232;
    // Runs before the length is checked, so a NULL with any length other than 2 yields an INTEGER
    // NULL rather than e_len_in.
    if (null_ind(ind))
        return L == 2 ? null_value(v, SQLSMALLINT, VALUE_PREC_SMALLINT)
                      : null_value(v, SQLINT, VALUE_PREC_INT);
    if (L == 2) {
        int32_t x = static_cast<int16_t>(msb ? get_be(f, 2) : get_le(f, 2));
        if (magnitude)
            x = std::abs(x);
        // The magnitude of -32768 has no 2-byte form.
        if (x > 32767)
            return e_short_val;
        short host = static_cast<short>(x);
        return rcvarval(&host, CSHORTTYPE, v, 2, nullptr) != 0 ? e_short_val : 0;
    }
    if (L == 4) {
        // The 64-bit variable lets the magnitude of -2147483648 be formed without overflow; at
        // 2147483648 it then fails the INT32_MAX test.
        int64_t x = static_cast<int32_t>(msb ? get_be(f, 4) : get_le(f, 4));
        if (magnitude)
            x = x < 0 ? -x : x;
        const int32_t err = msb ? e_long_val : e_int_val;
        if (x > INT32_MAX)
            return err;
        if (msb) {
            long host = static_cast<long>(x);
            return rcvarval(&host, CLONGTYPE, v, 4, nullptr) != 0 ? err : 0;
        }
        int host = static_cast<int>(x);
        return rcvarval(&host, CINTTYPE, v, 4, nullptr) != 0 ? err : 0;
    }
    return e_len_in;
}

// 233: blank-padded text.
int32_t text_in(unsigned char *f, int32_t L, value *v, int16_t *ind)
{
    static char empty[1] = {'\0'};
    // f[0] is read before the indicator is looked at, so the field must be readable even for a
    // NULL. A leading zero byte means empty text, whatever follows it.
    if (L <= 0 || f[0] == '\0')
        return rcvarval(empty, CCHARTYPE, v, 1, ind);
    return rcvarval(f, CFIXCHARTYPE, v, L, ind);
}

// 234: right-justified text, without its blanks.
int32_t right_text_in(unsigned char *f, int32_t L, value *v, int16_t *ind)
{
    int32_t start = 0;
    while (start < L && f[start] == ' ')
        ++start;
    int32_t end = L;
    // Stopping at start keeps an all-blank field at length 0 instead of a negative one. Two
    // blanks, AB and one more blank give start 2, end 4 and length 2.
    while (end > start && f[end - 1] == ' ')
        --end;
    return rcvarval(f + start, CFIXCHARTYPE, v, end - start, ind);
}

// 240: text that is a VARCHAR when it has trailing blanks.
int32_t varchar_in(unsigned char *f, int32_t L, value *v, int16_t *ind)
{
    if (L <= 0 || f[0] == '\0')
        return text_in(f, L, v, ind);
    int32_t d = L;
    while (d > 0 && f[d - 1] == ' ')
        --d;
    // AB with three blanks gives d = 2 and goes on as a VARCHAR; text that fills the field stays
    // fixed-length.
    if (d == L)
        return rcvarval(f, CFIXCHARTYPE, v, L, ind);
    // An all-blank field keeps one blank, so it doesn't turn into empty text.
    if (d == 0)
        d = 1;
    if (d > varchar_size - 1)
        return e_varchar;
    // The copy supplies the terminator without writing to the caller's field. A later varchar_in
    // on the same thread reuses the buffer, so its content doesn't outlast that call.
    char *buf = varchar_buffer();
    std::memcpy(buf, f, static_cast<size_t>(d));
    buf[d] = '\0';
    return rcvarval(buf, CVARCHARTYPE, v, d + 1, ind);
}

// 216: four bytes MSB first.  241: a double in machine order.
int32_t int_be_in(const unsigned char *f, value *v, int16_t *ind)
{
    // Reads four bytes even when the length is 0, which length_fits accepts.
    int host = static_cast<int32_t>(get_be(f, 4));
    return rcvarval(&host, CINTTYPE, v, 4, ind);
}

int32_t double_in(const unsigned char *f, int32_t L, value *v, int16_t *ind)
{
    const uint64_t bits = get_le(f, 8);
    double host = 0;
    std::memcpy(&host, &bits, sizeof host);
    return rcvarval(&host, CDOUBLETYPE, v, L, ind);
}

int32_t hostval(unsigned char *f, int32_t type, value *v, lenword lw, int16_t *ind)
{
    if (is_display(type) || is_packed(type)) {
        // Guards the fixed-size work copy, and comes before the NULL test, so an overlong NULL
        // item still fails.
        if (lw.len >= field_max)
            return e_field_in;
        if (null_ind(ind))
            return null_value(v, SQLDECIMAL, DEC_PREC_WORD(1, lw.scale));
        // tco_unpack rewrites the sign byte, so it gets a copy and the caller's item stays intact.
        // It must run before packed_in or display_in, which take the sign it leaves in
        // signstate().
        unsigned char *copy = field_copy();
        std::memcpy(copy, f, static_cast<size_t>(lw.len));
        tco_unpack(copy, type, lw.len);
        return is_packed(type) ? packed_in(copy, type, lw, v) : display_in(copy, type, lw, v);
    }
    if (is_binary(type))
        return binary_in(f, type, lw, v, ind);
    switch (type) {
    case 216: return int_be_in(f, v, ind);
    case 226: return date_in(f, lw.len, v, ind);
    case 227: case 228: case 229: case 230: case 231: case 232: case 242:
        return integer_in(f, type, lw.len, v, ind);
    case 233: return text_in(f, lw.len, v, ind);
    case 234: return right_text_in(f, lw.len, v, ind);
    case 240: return varchar_in(f, lw.len, v, ind);
    case 241: return double_in(f, lw.len, v, ind);
    default: return e_type_in;
    }
}

} // namespace

int32_t tco_hostval(void *obj, int32_t type, value *v, int32_t len, int16_t *ind)
{
    int32_t rc = 0;
    const lenword lw = cobol::split_length(type, len);
    // Null pointers are ruled out here because hostval tests neither; 209 and 239 are gaps in the
    // accepted type range.
    if (v == nullptr || obj == nullptr)
        rc = -1;
    else if (type < 201 || type > 242 || type == 209 || type == 239)
        rc = e_type_in;
    else if (!cobol::length_fits(type, lw))
        rc = e_len_in;
    else
        rc = hostval(static_cast<unsigned char *>(obj), type, v, lw, ind);
    // A failure, including -1, is recorded in both places; success records nothing here.
    if (rc != 0) {
        set_toerrno(rc);
        _iqseterr(rc);
    }
    return rc;
}
