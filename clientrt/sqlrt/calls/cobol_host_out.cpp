// Typed values into COBOL data items: the digit string of a value, and the output step of
// every COBOL host type (display, unpacked, packed, binary, integer, date, text, double).
#include <cstdlib>
#include <cstring>

#include "core/layer_services.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "sqlrt/calls/cobol_host.h"
#include "vlmdate.h"

namespace {

using namespace vlm_sql;
using namespace cobol;

int32_t value_code(const value *v) { return v->v_type & 0xFF; }

bool holds_text(const value *v)
{
    const int32_t c = value_code(v);
    return v->v_type != CFILETYPE && (c == SQLCHAR || c == SQLNCHAR || c == SQLVARCHAR ||
                                      c == SQLNVCHAR || c == SQLLVARCHAR);
}

// The thread's conversion status after a value-types conversion, and the status it reports.
int32_t conv_status() { return get_toerrno(); }

void put_le(unsigned char *p, uint64_t x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(x >> (8 * i));
}

void put_be(unsigned char *p, uint64_t x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        p[n - 1 - i] = static_cast<unsigned char>(x >> (8 * i));
}

// 10 to the power p (0 to 18) as a DECIMAL.
dec_t power_of_ten(int32_t p)
{
    dec_t d{};
    d.dec_pos = DEC_POS_POS;
    d.dec_exp = static_cast<int16_t>(p / 2 + 1);
    d.dec_ndgts = 1;
    d.dec_dgts[0] = static_cast<char>(p % 2 != 0 ? 10 : 1);
    return d;
}

// The integer part of a non-negative DECIMAL modulo 2^64; *over is set when it is 2^64 or
// more.
uint64_t dec_magnitude(const dec_t &d, bool *over)
{
    uint64_t acc = 0;
    *over = false;
    for (int32_t k = 0; k < d.dec_exp; ++k) {
        const uint64_t digit = k < d.dec_ndgts ? static_cast<uint64_t>(d.dec_dgts[k]) : 0;
        if (acc > (UINT64_MAX - digit) / 100)
            *over = true;
        acc = acc * 100 + digit;
    }
    return acc;
}

// tco_digits without recording its failure (the output step records what it returns).
int32_t digits_of(value *v, char *digits, int32_t scale)
{
    signstate() = sign_none;
    digits[0] = '\0';
    dec_t d{};
    int32_t rc = 0;
    if (holds_text(v)) {
        rc = deccvasc(v->v_val.vchar.vcp != nullptr ? v->v_val.vchar.vcp : "",
                      v->v_val.vchar.vlen, &d);
    } else {
        switch (v->v_type == CFILETYPE ? -1 : value_code(v)) {
        case SQLSMALLINT: rc = deccvint(v->v_val.vint, &d); break;
        case SQLINT: case SQLSERIAL: case SQLDATE: rc = deccvlong(v->v_val.vlng, &d); break;
        case SQLFLOAT: rc = deccvdbl(v->v_val.vdub, &d); break;
        case SQLSMALLFLOAT: rc = deccvflt(v->v_val.vflo, &d); break;
        case SQLDECIMAL: case SQLMONEY:
            if (DEC_IS_NULL(&v->v_val.vdecstruct.vdec))
                return -1;
            deccopy(&v->v_val.vdecstruct.vdec, &d);
            break;
        default:
            rc = e_nonumeric;
            break;
        }
    }
    // A value holding its type's NULL form (or blank text) reads as NULL.
    if (rc == 0 && DEC_IS_NULL(&d))
        return -1;
    char field[digits_size];
    const char *text = field;
    if (rc == 0) {
        const int32_t width = digits_size - 1;
        if (dectoasc(&d, field, width, scale) != 0) {
            rc = e_dectext;
        } else {
            int32_t end = width;
            while (end > 0 && field[end - 1] == ' ')
                --end;
            field[end] = '\0';
            while (*text == ' ')
                ++text;
            // A text with fewer places than asked for (or an exponent) would misplace the
            // point: it does not fit.
            int32_t places = 0;
            bool point = false;
            for (const char *p = text; *p != '\0'; ++p) {
                if (*p == 'e' || *p == 'E')
                    rc = e_dectext;
                else if (*p >= '0' && *p <= '9')
                    places += point ? 1 : 0;
                else if (p != text)
                    point = true;
            }
            if (places != scale)
                rc = e_dectext;
        }
    }
    if (rc != 0)
        return rc;
    if (text[0] == '-')
        signstate() = sign_neg;
    else if (text[0] == '+')
        signstate() = sign_pos;
    int32_t m = 0;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p >= '0' && *p <= '9')
            digits[m++] = *p;
    digits[m] = '\0';
    return 0;
}

// The digit string of an output step: tco_digits, less the 0 that stands for an integer
// part of zero (it is no digit of a field with `scale` places).  The digit count, or the
// status of tco_digits (-1 for a NULL DECIMAL) as a negative number in *rc.
int32_t field_digits(value *v, char *digits, int32_t scale, int32_t *rc)
{
    *rc = v->v_ind < 0 ? -1 : digits_of(v, digits, scale);
    if (*rc != 0)
        return 0;
    int32_t m = static_cast<int32_t>(std::strlen(digits));
    if (m == scale + 1 && digits[0] == '0') {
        std::memmove(digits, digits + 1, static_cast<size_t>(m));
        --m;
    }
    return m;
}

// Display and unpacked forms (201 to 205, 210 to 215, 221 to 225).
int32_t display_out(value *v, unsigned char *f, int32_t type, lenword lw, int16_t *ind)
{
    char digits[digits_size];
    int32_t rc = 0;
    const int32_t m = field_digits(v, digits, lw.scale, &rc);
    if (rc == -1) {
        *ind = -1;
        return 0;
    }
    if (rc != 0)
        return rc;
    *ind = 0;
    const int32_t sep = separate_sign(type);
    const int32_t n = sep != 0 ? m + 1 : m;
    const int32_t L = lw.len;
    if (L != 0 && n > L)
        *ind = static_cast<int16_t>(n);
    std::memset(f, 0, static_cast<size_t>(L));
    // The digit bytes: all but a separate sign byte.
    const int32_t lo = sep == 1 ? 1 : 0;
    const int32_t hi = sep == 2 ? L - 1 : L;   // one past the last digit byte
    for (int32_t i = 0; i < m && hi - 1 - i >= lo; ++i)
        f[hi - 1 - i] = static_cast<unsigned char>(digits[m - 1 - i] - '0');
    tco_pack(f, type, L);
    if (n > L || (type == 210 && signstate() == sign_neg))
        return e_overflow;
    return 0;
}

// Packed forms (206 and 207 with a sign half-byte, 208 without).
int32_t packed_out(value *v, unsigned char *f, int32_t type, lenword lw, int16_t *ind)
{
    char digits[digits_size];
    int32_t rc = 0;
    const int32_t m = field_digits(v, digits, lw.scale, &rc);
    if (rc == -1) {
        *ind = -1;
        return 0;
    }
    if (rc != 0)
        return rc;
    *ind = 0;
    if (type == 208 && signstate() == sign_neg)
        return e_overflow;
    const int32_t h = type == 208 ? 0 : 1;
    const int32_t L = lw.len;
    const int32_t need = (m + h + 1) / 2;
    std::memset(f, 0, static_cast<size_t>(L));
    // Half-bytes from the right: the sign half (if any), then the digits, low order first.
    int32_t pos = 2 * L - 1 - h;
    for (int32_t i = m - 1; i >= 0 && pos >= 0; --i, --pos) {
        const auto d = static_cast<unsigned char>(digits[i] - '0');
        unsigned char &b = f[pos / 2];
        b = static_cast<unsigned char>(pos % 2 == 0 ? b | (d << 4) : b | d);
    }
    tco_pack(f, type, L);
    return need > L || L == 0 ? e_overflow : 0;
}

// Binary forms (217 to 220, 235 to 238).
int32_t binary_out(value *v, unsigned char *f, int32_t type, lenword lw, int16_t *ind)
{
    if (v->v_ind < 0) {
        *ind = -1;
        return 0;
    }
    dec_t d{};
    if (todecimal(v, &d) != 0)
        return conv_status();
    if (DEC_IS_NULL(&d)) {
        *ind = -1;
        return 0;
    }
    *ind = 0;
    if (lw.len > 18 || lw.len < lw.scale)
        return e_bindigits;
    if (lw.scale > 0) {
        const dec_t p = power_of_ten(lw.scale);
        if (decmul(&d, &p, &d) != 0)
            return e_overflow;
    }
    const int32_t n = binary_size(type, lw.len);
    const bool negative = d.dec_pos == DEC_POS_NEG && !DEC_IS_ZERO(&d);
    const bool is_signed = binary_signed(type);
    if (negative && !is_signed)
        return e_overflow;
    d.dec_pos = DEC_POS_POS;
    decround(&d, 0);
    bool over = false;
    const uint64_t mag = dec_magnitude(d, &over);
    // A signed form holds magnitudes up to 2^(8n-1) - 1, and 2^(8n-1) when negative.
    const uint64_t top = uint64_t{1} << (8 * n - 1);
    if (is_signed && (mag > top || (mag == top && !negative)))
        over = true;
    const uint64_t bits = negative ? ~mag + 1 : mag;
    if (binary_msb_first(type))
        put_be(f, bits, n);
    else
        put_le(f, bits, n);
    // The bytes above the stored ones must be the sign's.
    if (n < 8) {
        const uint64_t above = bits >> (8 * n);
        const uint64_t fill = negative ? (UINT64_MAX >> (8 * n)) : 0;
        if (above != fill)
            over = true;
    }
    return over ? e_overflow : 0;
}

// 226: the date as "mm/dd/yyyy", cut to the field.
int32_t date_out(value *v, unsigned char *f, int32_t L, int16_t *ind)
{
    if (v->v_ind < 0) {
        *ind = -1;
        return 0;
    }
    *ind = 0;
    const int32_t day = tolong(v);
    if (const int32_t st = conv_status(); st != 0)
        return st;
    char text[VLM_DATE_TEXT_SIZE];
    if (rfmtdate(day, "mm/dd/yyyy", text) != 0)
        return e_datefmt;
    const auto len = static_cast<int32_t>(std::strlen(text));
    const int32_t n = L < 10 ? L : 10;
    for (int32_t i = 0; i < n; ++i)
        f[i] = i < len ? static_cast<unsigned char>(text[i]) : ' ';
    if (L < 10)
        *ind = 10;
    return 0;
}

// 227 to 232 and 242: 2- and 4-byte integers.
int32_t integer_out(value *v, unsigned char *f, int32_t type, int32_t L, int16_t *ind)
{
    if (v->v_ind < 0) {
        *ind = -1;
        return 0;
    }
    *ind = 0;
    if (L != 2 && L != 4)
        return e_len_out;
    const bool magnitude = type == 227 || type == 228 || type == 231 || type == 232;
    // The 2-byte-range integer where the form asks for it; the 4-byte one for 4-byte forms.
    const bool short_range = type == 227 || type == 228 || L == 2 || value_code(v) == SQLSMALLINT;
    int64_t x = short_range ? toint(v) : tolong(v);
    if (const int32_t st = conv_status(); st != 0)
        return st;
    if (magnitude && x < 0)
        x = -x;
    const auto bits = static_cast<uint64_t>(x);
    if (type == 229 || type == 230 || type == 231 || type == 232)
        put_be(f, bits, L);
    else
        put_le(f, bits, L);
    return 0;
}

// 233 and 240: blank-padded text.
int32_t text_out(value *v, unsigned char *f, int32_t L, int16_t *ind)
{
    if (v->v_ind < 0) {
        std::memset(f, ' ', static_cast<size_t>(L));
        *ind = -1;
        return 0;
    }
    *ind = 0;
    return rvalcvar(v, f, CFIXCHARTYPE, L, ind);
}

// 234: right-justified text; the last L characters of a longer one.
int32_t right_text_out(value *v, unsigned char *f, int32_t L, int16_t *ind)
{
    if (v->v_ind < 0)
        return text_out(v, f, L, ind);
    *ind = 0;
    char own[varchar_size];
    const char *text = nullptr;
    int32_t c = 0;
    if (holds_text(v)) {
        text = v->v_val.vchar.vcp;
        c = text != nullptr && v->v_val.vchar.vlen > 0 ? v->v_val.vchar.vlen : 0;
    } else {
        if (const int32_t rc = rvalcvar(v, own, CSTRINGTYPE, sizeof own, nullptr); rc != 0)
            return rc;
        text = own;
        c = static_cast<int32_t>(std::strlen(own));
    }
    while (c > 0 && text[c - 1] == ' ')
        --c;
    if (c > L) {
        std::memcpy(f, text + (c - L), static_cast<size_t>(L));
        *ind = static_cast<int16_t>(c > 32767 ? 32767 : c);
        return 0;
    }
    // An empty text leaves an all-blank field, as a shorter one leaves blanks in front.
    std::memset(f, ' ', static_cast<size_t>(L - c));
    if (c > 0)
        std::memcpy(f + (L - c), text, static_cast<size_t>(c));
    return 0;
}

// 216: a 4-byte integer, MSB first.
int32_t int_be_out(value *v, unsigned char *f, int16_t *ind)
{
    int32_t x = 0;
    if (const int32_t rc = rvalcvar(v, &x, CINTTYPE, 4, ind); rc != 0)
        return rc;
    if (v->v_ind >= 0)
        put_be(f, static_cast<uint32_t>(x), 4);
    return 0;
}

// 241: an 8-byte double in machine order.
int32_t double_out(value *v, unsigned char *f, int16_t *ind)
{
    double x = 0;
    if (const int32_t rc = rvalcvar(v, &x, CDOUBLETYPE, 8, ind); rc != 0)
        return rc;
    if (v->v_ind >= 0) {
        uint64_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        put_le(f, bits, 8);
    }
    return 0;
}

int32_t valhost(value *v, unsigned char *f, int32_t type, lenword lw, int16_t *ind)
{
    if (is_display(type))
        return display_out(v, f, type, lw, ind);
    if (is_packed(type))
        return packed_out(v, f, type, lw, ind);
    if (is_binary(type))
        return binary_out(v, f, type, lw, ind);
    switch (type) {
    case 216: return int_be_out(v, f, ind);
    case 226: return date_out(v, f, lw.len, ind);
    case 227: case 228: case 229: case 230: case 231: case 232: case 242:
        return integer_out(v, f, type, lw.len, ind);
    case 233: case 240: return text_out(v, f, lw.len, ind);
    case 234: return right_text_out(v, f, lw.len, ind);
    case 241: return double_out(v, f, ind);
    default: return e_type_out;
    }
}

} // namespace

int32_t tco_digits(value *v, char *digits, int32_t scale)
{
    const int32_t rc = digits_of(v, digits, scale);
    if (rc != 0 && rc != -1)
        _iqseterr(rc);
    return rc;
}

int32_t tco_valhost(value *v, void *obj, int32_t type, int32_t len, int16_t *ind)
{
    int16_t scratch = 0;
    if (ind == nullptr)
        ind = &scratch;
    int32_t rc = 0;
    const lenword lw = cobol::split_length(type, len);
    if (v == nullptr || obj == nullptr)
        rc = -1;
    else if (type < 201 || type > 242 || type == 209 || type == 239)
        rc = e_type_out;
    else if (!cobol::length_fits(type, lw))
        rc = e_len_out;
    else
        rc = valhost(v, static_cast<unsigned char *>(obj), type, lw, ind);
    if (rc != 0)
        _iqseterr(rc);
    return rc;
}
