// Values between the wire and SQLite: the bind values of SQ_BIND read into what SQLite
// stores, and SQLite's column values written in the packed form of their described type,
// NULL forms included.  DATE, DATETIME, INTERVAL and DECIMAL values are stored as their
// standard text ("2024-01-31", "2024-01-31 10:00:00", "-5 10:00:00", "123.45"), so that
// statement text comparing with literals finds them.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/tcb.h"
#include "datetime.h"
#include "decimal.h"
#include "genlib/number_text.h"
#include "int8.h"
#include "sql_decimal.h"
#include "sql_engine.h"
#include "sqlrt/wire/sqli_codec.h"
#include "vlmdate.h"

namespace vs {

namespace {

// The longest value a 4-byte length may announce.
constexpr int32_t value_max = 1 << 20;
// The longest counted text of a bind value.
constexpr size_t text_max = 0xFFFF;

int32_t fltmode_of(const wire_form &f) { return (f.caps & cap_float_big) != 0 ? SQLI_FLT_BIG : 0; }

// The two characters of each number 0 to 99.
constexpr char two_digits[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// The field a DECIMAL's text is written in: its text is what dectoasc() writes there with
// the places the value holds, without the blanks around it.
constexpr int32_t dec_field = 79;

// That text for a value in fixed form, written from its digits as dectoasc() writes it (the
// locale's separator, no sign on a zero): false, and nothing written, for a value that
// takes the exponent form in the field, or when dectoasc() would fail.
bool dec_text_fixed(const dec_t &d, std::string *out)
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0 || rt_check_gen() == nullptr)
        return false;
    const dec_digits v = digits_of(d);
    if (v.sign == DEC_POS_NULL)
        return false;
    const bool negative = v.sign == DEC_POS_NEG;
    const int32_t count = v.count;
    const bool zero = count == 0;
    // The digits as the digit generator has them: two a base-100 digit, a leading 0 dropped;
    // point is the decimal exponent of the point (the digits before it).
    char all[2 * DECSIZE];
    int32_t nd = 0;
    for (int32_t i = 0; i < count; ++i) {
        all[nd++] = static_cast<char>('0' + v.d[i] / 10);
        all[nd++] = static_cast<char>('0' + v.d[i] % 10);
    }
    int32_t point = zero ? 0 : 2 * v.exp;
    const char *digits = all;
    if (nd > 0 && digits[0] == '0') {
        ++digits;
        --nd;
        --point;
    }
    // The places the value holds, one at least: every digit is shown, none rounded.
    int32_t places = 1;
    if (!zero) {
        const int32_t held = 2 * (count - v.exp) - (v.d[count - 1] % 10 == 0 ? 1 : 0);
        places = held > 0 ? held : 1;
    }
    // A 0 that ends the last base-100 digit is no place the value holds.
    while (nd > point + places && nd > 0 && digits[nd - 1] == '0')
        --nd;
    const int32_t whole = point > 0 ? point : 1;
    if ((negative ? 1 : 0) + whole + f->decsep_len + places > dec_field || nd > point + places)
        return false;
    auto digit = [&](int32_t i) { return i >= 0 && i < nd ? digits[i] : '0'; };
    // Written in the field's room (the check above keeps it inside), then given over whole.
    char t[dec_field];
    size_t n = 0;
    if (negative && !zero)
        t[n++] = '-';
    if (point <= 0) {
        t[n++] = '0';
    } else {
        // The whole part: its digits, then a 0 for each place past the last.
        const int32_t have = std::min(point, nd);
        for (int32_t i = 0; i < have; ++i)
            t[n++] = digits[i];
        for (int32_t i = have; i < point; ++i)
            t[n++] = '0';
    }
    for (int32_t i = 0; i < f->decsep_len; ++i)
        t[n++] = f->decsep[i];
    for (int32_t i = 0; i < places; ++i)
        t[n++] = digit(point + i);
    out->assign(t, n);
    return true;
}

void dec_text(const dec_t &d, std::string *out)
{
    if (dec_text_fixed(d, out))
        return;
    char buf[dec_field + 1];
    out->clear();
    if (dectoasc(&d, buf, dec_field, -1) != 0)
        return;
    buf[dec_field] = '\0';
    const std::string_view s(buf, std::strlen(buf));
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    if (a != std::string_view::npos)
        out->assign(s.substr(a, b - a + 1));
}

void date_text(int32_t day, std::string *out)
{
    int16_t mdy[3];
    if (rjulmdy(day, mdy) != 0) {
        *out = std::to_string(day);
        return;
    }
    if (mdy[2] >= 0 && mdy[2] <= 9999 && mdy[0] >= 0 && mdy[0] <= 99 && mdy[1] >= 0 && mdy[1] <= 99) {
        // The common case as "%04d-%02d-%02d" writes it.
        char t[10];
        std::memcpy(t, two_digits + 2 * (mdy[2] / 100), 2);
        std::memcpy(t + 2, two_digits + 2 * (mdy[2] % 100), 2);
        t[4] = '-';
        std::memcpy(t + 5, two_digits + 2 * mdy[0], 2);
        t[7] = '-';
        std::memcpy(t + 8, two_digits + 2 * mdy[1], 2);
        out->assign(t, sizeof t);
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", mdy[2], mdy[0], mdy[1]);
    out->assign(buf);
}

// A DECIMAL field: its length, the packed bytes and the pad.  False at the end of the
// stream; *bad for a length no packed DECIMAL has.
bool read_decimal(wire_in &in, dec_t *d, bool *present, bool *bad)
{
    int32_t n;
    if (!in.ushort16(&n))
        return false;
    *present = false;
    if (n == SQLI_DECIMAL_ABSENT)
        return true;
    if (n > SQLI_DECIMAL_MAX_PACKED) {
        *bad = true;
        return true;
    }
    unsigned char b[SQLI_DECIMAL_MAX_PACKED + 1];
    if (!in.take(b, static_cast<size_t>(n + (n & 1))))
        return false;
    if (n == 0 || sqli_unpack_decimal(b, static_cast<size_t>(n), d) != 1) {
        DEC_SET_NULL(d);
        return true;
    }
    *present = !DEC_IS_NULL(d);
    return true;
}

// A value of a 4-byte length, its bytes and a pad byte when the length is odd.  False at
// the end of the stream, or (*malformed) for a length no value has.
bool read_long_counted(wire_in &in, std::string *data, bool *malformed)
{
    int32_t n;
    if (!in.long32(&n))
        return false;
    if (n < 0 || n > value_max) {
        *malformed = true;
        return false;
    }
    data->assign(static_cast<size_t>(n), '\0');
    return in.take(reinterpret_cast<unsigned char *>(data->data()), data->size()) &&
           in.skip(static_cast<size_t>(n & 1));
}

// Whether a type name is the text of a collection or row type ("set(...", " row ( ...", in
// any case, blanks before the word allowed: a preprocessor sends the declaration's text).
bool names_nested_type(const std::string &name)
{
    std::string head;
    const size_t from = name.find_first_not_of(" \t\n");
    for (size_t i = from == std::string::npos ? name.size() : from; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '(' || c == ' ' || c == '\t' || c == '\n')
            break;
        head.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return head == "set" || head == "multiset" || head == "list" || head == "row";
}

// Whether a type name is that of a named row type of the database.
bool names_row_type(const wire_form &form, const std::string &name)
{
    if (form.types == nullptr || name.empty())
        return false;
    const coll_type *t = form.types->find_name(name);
    return t != nullptr && !t->rows.empty() && t->rows[0].code() == t_row;
}

bool extended_type(int32_t type)
{
    const int32_t code = type & 0xFF;
    return (code > 18 && code != 42) || (type & 0x800) != 0;
}

} // namespace

bool read_bind(wire_in &in, const wire_form &form, bind_value *v, bool *malformed,
               std::string *unsupported)
{
    *v = bind_value();
    int32_t type, ind, prec;
    if (!in.short16(&type))
        return false;
    std::string owner, name;
    if ((form.caps & cap_extended) != 0 && extended_type(type)) {
        bool too_long = false;
        if (!in.counted(&owner, text_max, &too_long) || !in.counted(&name, text_max, &too_long))
            return false;
    }
    if (!in.short16(&ind) || !in.short16(&prec))
        return false;
    const int32_t code = type & 0xFF;
    v->type = code;
    if (ind < 0) {
        v->kind = bind_value::null;
        return true;
    }
    unsigned char b[16];
    // A client sends a collection or row value as SENDRECV under the name of its type (its
    // text, or the name of a named row type): its bytes are the value's image.
    const int32_t read_as = code == 44 && (names_nested_type(name) || names_row_type(form, name)) ? t_set : code;
    switch (read_as) {
    case t_char:
    case t_nchar:
    case t_varchar:
    case t_nvarchar: {
        bool too_long = false;
        if (!in.counted(&v->s, text_max, &too_long))
            return false;
        if (code == t_char || code == t_nchar) {
            // CHAR is blank-padded: the blanks are no part of the value.
            size_t end = v->s.find_last_not_of(' ');
            v->s.resize(end == std::string::npos ? 0 : end + 1);
        }
        v->kind = bind_value::text;
        return true;
    }
    case t_smallint:
        if (!in.take(b, 2))
            return false;
        v->kind = bind_value::integer;
        v->i = sqli_dec_short(b);
        return true;
    case t_integer:
    case t_serial:
    case t_date:
        if (!in.take(b, 4))
            return false;
        v->i = sqli_dec_long(b);
        if (code == t_date) {
            v->kind = bind_value::text;
            date_text(static_cast<int32_t>(v->i), &v->s);
        } else {
            v->kind = bind_value::integer;
        }
        return true;
    case t_float:
    case t_smallfloat: {
        const size_t n = code == t_float ? 8 : 4;
        if (!in.take(b, n))
            return false;
        v->kind = bind_value::real;
        v->d = n == 8 ? sqli_dec_double(b, fltmode_of(form)) : sqli_dec_float(b, fltmode_of(form));
        return true;
    }
    case t_decimal:
    case t_money:
    case t_datetime:
    case t_interval: {
        dec_t d{};
        bool present = false, bad = false;
        if (!read_decimal(in, &d, &present, &bad))
            return false;
        if (bad) {
            *malformed = true;
            return false;
        }
        if (!present)
            return true;
        v->kind = bind_value::text;
        if (code == t_datetime || code == t_interval) {
            char buf[DT_DISPLAY_TEXT_SIZE] = {};
            int32_t rc = code == t_datetime ? rdtimestr(&d, prec, buf) : rinvstr(&d, prec, buf);
            if (rc != 0) {
                *unsupported = "a DATETIME or INTERVAL value whose qualifier cannot be read";
                return true;
            }
            v->s = buf;
            size_t a = v->s.find_first_not_of(' ');
            v->s = a == std::string::npos ? std::string() : v->s.substr(a);
        } else {
            dec_text(d, &v->s);
        }
        return true;
    }
    case t_int8:
    case t_serial8: {
        if (!in.take(b, 10))
            return false;
        vlm_int8_t x{};
        if (sqli_dec_int8(b, &x) != 0) {
            // A magnitude past 2^63 - 1 is a whole field that holds no value we keep: the
            // caller decides (statements refuse the message, routines the argument).
            const int32_t sign = sqli_dec_short(b);
            if ((sign == INT8_SIGN_POS || sign == INT8_SIGN_NEG) &&
                static_cast<uint32_t>(sqli_dec_long(b + 6)) > 0x7FFFFFFFu) {
                v->kind = bind_value::integer;
                v->too_wide = true;
                return true;
            }
            *malformed = true;
            return false;
        }
        if (x.sign == INT8_SIGN_NULL)
            return true;
        const uint64_t mag = (static_cast<uint64_t>(x.data[1]) << 32) | x.data[0];
        v->kind = bind_value::integer;
        v->i = x.sign < 0 ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
        return true;
    }
    case t_byte:
    case t_text: {
        // The descriptor; the data follows SQ_BBIND unless it marks NULL.
        unsigned char image[56];
        if (!in.take(image, sizeof image))
            return false;
        int32_t handle;
        bool null;
        read_blob_descriptor(image, &handle, &null);
        if (!null) {
            v->kind = bind_value::blob;
            v->stream = true;
        }
        return true;
    }
    case t_set: case t_multiset: case t_list: case t_row: case t_collection: {
        // The image: its length word, the bytes it counts, a pad byte when odd.  One whose
        // counts do not fit its length cannot be read; one whose elements are no values of
        // its rows is refused.
        std::string image;
        if (!read_long_counted(in, &image, malformed))
            return false;
        image_read r;
        std::string why;
        if (!read_image(reinterpret_cast<const unsigned char *>(image.data()), image.size(),
                        (form.caps & cap_long_ids) != 0, &r, &why)) {
            *malformed = true;
            return false;
        }
        if (r.null)
            return true;
        if (!check_data(r.rows, 0, r.data, &why)) {
            if (unsupported->empty())
                *unsupported = "collection values whose elements are no values of their type (" + why + ")";
            return true;
        }
        v->kind = bind_value::blob;
        v->s = std::move(r.data);
        v->rows = std::make_shared<const type_rows>(std::move(r.rows));
        return true;
    }
    case 40: case 41: case t_lvarchar: case 44: case t_bool: case 46: case 47: {
        std::string data;
        if (!read_long_counted(in, &data, malformed))
            return false;
        if (code == t_bool) {
            v->kind = bind_value::integer;
            v->i = !data.empty() && data[0] != 0 ? 1 : 0;
        } else {
            v->kind = code == t_lvarchar ? bind_value::text : bind_value::blob;
            v->s = std::move(data);
        }
        return true;
    }
    default:
        *malformed = true;
        return false;
    }
}

namespace {

void put32(std::string *row, int32_t v)
{
    unsigned char b[4];
    sqli_enc_long(v, b);
    row->append(reinterpret_cast<char *>(b), 4);
}

// A column's value as a whole number, when it is one.
bool whole(sqlite3_value *v, int type, int64_t *out)
{
    switch (type) {
    case SQLITE_INTEGER:
        *out = sqlite3_value_int64(v);
        return true;
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return false;
        *out = static_cast<int64_t>(d);
        return true;
    }
    default: {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        if (t == nullptr)
            return false;
        char *end = nullptr;
        errno = 0;
        long long v = std::strtoll(t, &end, 10);
        if (end == t || *end != '\0' || errno != 0)
            return false;
        *out = v;
        return true;
    }
    }
}

bool real(sqlite3_value *v, int type, double *out)
{
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        *out = sqlite3_value_double(v);
        return true;
    }
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (t == nullptr)
        return false;
    char *end = nullptr;
    *out = std::strtod(t, &end);
    return end != t && *end == '\0';
}

std::string text_of(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    int n = sqlite3_value_bytes(v);
    return t == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(t), static_cast<size_t>(n));
}

// A column's text without a copy: SQLite's bytes, valid until the statement steps again.
std::string_view text_view(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    return t == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char *>(t), static_cast<size_t>(n));
}

// The normal form of the value mag * 10^-scale (negative when neg), as deccvasc() makes it
// from the value's text: base-100 digits from the first that is not 0, trailing zero
// digits dropped, zero as no digits.  An odd scale comes only with mag below 10^15.
void dec_of_scaled(uint64_t mag, bool neg, int32_t scale, dec_t *d)
{
    d->dec_pos = neg ? DEC_POS_NEG : DEC_POS_POS;
    if (mag == 0) {
        d->dec_exp = DEC_EXP_ZERO;
        d->dec_pos = DEC_POS_POS;
        d->dec_ndgts = 0;
        return;
    }
    if (scale % 2 != 0) {
        // The point falls between base-100 digits: one decimal digit more.
        mag *= 10;
        ++scale;
    }
    char low_first[10] = {};
    int16_t k = 0;
    for (; mag != 0; mag /= 100)
        low_first[k++] = static_cast<char>(mag % 100);
    int16_t first = 0;
    while (low_first[first] == 0)
        ++first;
    int16_t n = 0;
    for (int16_t j = k; j > first; --j)
        d->dec_dgts[n++] = low_first[j - 1];
    d->dec_ndgts = n;
    d->dec_exp = static_cast<int16_t>(k - scale / 2);
}

// A real value as n * 10^-scale when that is what its text reads: SQLite writes a real with
// 15 significant digits, so a product v * 10^scale that comes out whole and below 10^15 is
// the value of that text exactly (the product's error is far below half a unit of the 15th
// digit).  So is a whole n near the product (below 10^15) whose quotient n / 10^scale
// rounds to v itself: v is then the double nearest n * 10^-scale, and no other decimal of
// 15 significant digits lies within half a unit of v's last place, so its text reads
// n * 10^-scale ("0.29", whose double's product is 28.999999999999996).  Values that the
// text writes with an exponent (below 10^-4) are left to the text.
bool real_scaled(double v, int32_t scale, int64_t *n)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (scale < 0 || scale > 15 || !(std::fabs(v) >= 1e-4))
        return false;
    const double x = v * powers[scale];
    if (!(std::fabs(x) < 1e15))
        return false;
    // The nearest whole number, halves away from zero, as std::round(x) gives it, without the
    // call: from one half to 10^15 the truncation of x +- 0.5 is that number (the sum is
    // exact, or rounded without reaching the next whole number).
    const auto whole_near = std::fabs(x) < 0.5 ? int64_t{0} : static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
    const auto r = static_cast<double>(whole_near);
    if (r != x && (!(std::fabs(r) < 1e15) || r / powers[scale] != v))
        return false;
    *n = whole_near;
    return true;
}

// A DECIMAL or MONEY value v (not NULL, SQLite type `type`), rounded to the
// scale: from SQLite's integer or real without going through text where that gives the
// same value (which then has no more places than the scale), else from its text.
bool decimal_of(sqlite3_value *v, int type, int32_t scale, dec_t *d)
{
    int64_t n = 0;
    if (type == SQLITE_INTEGER) {
        n = sqlite3_value_int64(v);
        dec_of_scaled(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n), n < 0, 0, d);
        return true;
    }
    if (type == SQLITE_FLOAT && real_scaled(sqlite3_value_double(v), scale, &n)) {
        dec_of_scaled(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n), n < 0, scale, d);
        return true;
    }
    const std::string_view s = text_view(v);
    if (deccvasc(s.data() != nullptr ? s.data() : "", static_cast<int32_t>(s.size()), d) != 0)
        return false;
    if (scale != DEC_SCALE_FLOAT)
        decround(d, scale);
    return true;
}

// A date's text in any form other than "YYYY-MM-DD" (with or without a time after it):
// "2024-1-31", "02024-01-31".
[[gnu::noinline]] bool date_scanned(std::string_view v, int32_t *day)
{
    const std::string t(v);
    int y = 0, m = 0, d = 0, used = 0;
    if (std::sscanf(t.c_str(), "%d-%d-%d%n", &y, &m, &d, &used) != 3 ||
        (static_cast<size_t>(used) != t.size() && t[static_cast<size_t>(used)] != ' '))
        return false;
    int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    return y > 0 && y < 10000 && rmdyjul(mdy, day) == 0;
}

// A date, the value val of SQLite type `type`: its text ("2024-01-31") or a day number.
bool date_of(sqlite3_value *val, int type, int32_t *day)
{
    if (type == SQLITE_INTEGER) {
        const int64_t n = sqlite3_value_int64(val);
        if (n < -693594 || n > 2958464)
            return false;
        *day = static_cast<int32_t>(n);
        return true;
    }
    const std::string_view v = text_view(val);
    if (v.size() >= 10 && (v.size() == 10 || v[10] == ' ') && v[4] == '-' && v[7] == '-') {
        // The standard form "YYYY-MM-DD" read straight; anything else goes through the scan.
        // Its eight digits are looked at together: one test for all of them.
        const auto *c = reinterpret_cast<const unsigned char *>(v.data());
        constexpr unsigned zero = '0';
        const unsigned y0 = c[0] - zero, y1 = c[1] - zero, y2 = c[2] - zero, y3 = c[3] - zero;
        const unsigned m0 = c[5] - zero, m1 = c[6] - zero, d0 = c[8] - zero, d1 = c[9] - zero;
        if (((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9) | (d0 > 9) | (d1 > 9)) == 0) {
            const auto y = static_cast<int>(((y0 * 10 + y1) * 10 + y2) * 10 + y3);
            const auto m = static_cast<int>(m0 * 10 + m1);
            const auto d = static_cast<int>(d0 * 10 + d1);
            int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
            return y > 0 && rmdyjul(mdy, day) == 0;
        }
    }
    return date_scanned(v, day);
}

// A DATETIME or INTERVAL stored as its standard text, read for qualifier q: as it stands,
// or, for a text of another precision, read with the widest qualifier and extended to q.
bool time_digits(int32_t code, const std::string &t, int32_t q, dec_t *out)
{
    if (code == t_datetime) {
        if (rstrdtime(t.c_str(), out, q) == 0)
            return true;
        const int32_t wide[] = {TU_DTENCODE(TU_YEAR, TU_F5), TU_DTENCODE(TU_YEAR, TU_SECOND),
                                TU_DTENCODE(TU_YEAR, TU_DAY)};
        for (int32_t w : wide) {
            dec_t tmp{};
            if (rstrdtime(t.c_str(), &tmp, w) == 0 && rdtextend(&tmp, w, out, q) == 0)
                return true;
        }
        return false;
    }
    return rstrinv(t.c_str(), out, q) == 0;
}

} // namespace

namespace {

// The bytes a value of type t takes at most when it is written in place in its row; 0 for
// the types whose values are appended (TEXT and BYTE descriptors, LVARCHAR and BOOLEAN, and
// the CHAR and VARCHAR of no length).
size_t in_place_room(const col_type &t)
{
    if (t.xid != 0)
        return 0;   // a collection's image, a distinct type's value: appended
    switch (t.code) {
    case t_char:
    case t_nchar:
        return t.len >= 1 ? static_cast<size_t>(t.len) : 0;
    case t_varchar:
    case t_nvarchar:
        return (t.len & 0xFF) >= 1 ? static_cast<size_t>(t.len & 0xFF) + 1 : 0;
    case t_smallint:
    case t_integer:
    case t_serial:
    case t_int8:
    case t_serial8:
    case t_date:
    case t_float:
    case t_smallfloat:
    case t_decimal:
    case t_money:
    case t_datetime:
    case t_interval:
        return static_cast<size_t>(packed_width(t));
    default:
        return 0;
    }
}

// The decimal mag * 10^-scale (negative when neg; an odd scale comes only with mag below
// 10^15) in len bytes, as pack_decimal() packs the normal form dec_of_scaled() makes of it:
// true when its base-100 digits fit the len - 1 digit bytes, none rounded; false, and
// nothing written, otherwise.
bool pack_scaled(uint64_t mag, bool neg, int32_t scale, unsigned char *o, int32_t len)
{
    // The form is made in a buffer and copied whole in a few word copies: len is at most 17
    // here, the packed width of the widest DECIMAL.
    if (len < 1 || len > 24)
        return false;
    unsigned char image[24] = {};
    if (mag == 0) {
        image[0] = 0x80;
        row_copy(reinterpret_cast<char *>(o), reinterpret_cast<const char *>(image), static_cast<size_t>(len));
        return true;
    }
    if (scale % 2 != 0) {
        mag *= 10;
        ++scale;
    }
    // Its base-100 digits, the last first (in 32 bits while they fit: the common amounts).
    unsigned char low_first[10] = {};
    int32_t k = 0;
    if ((mag >> 32) == 0) {
        for (auto m = static_cast<uint32_t>(mag); m != 0; m /= 100)
            low_first[k++] = static_cast<unsigned char>(m % 100);
    } else {
        for (; mag != 0; mag /= 100)
            low_first[k++] = static_cast<unsigned char>(mag % 100);
    }
    // The zero digits at the end are no part of the normal form.
    int32_t first = 0;
    while (low_first[first] == 0)
        ++first;
    const int32_t n = k - first;
    if (n > len - 1)
        return false;
    const auto byte0 = static_cast<unsigned char>((k - scale / 2 + 64) & 0x7F);
    // A negative value's digits in base-100 complement: the last (never 0) from 100, the
    // others from 99.
    if (!neg) {
        image[0] = static_cast<unsigned char>(byte0 | 0x80);
        for (int32_t j = 0; j < n; ++j)
            image[1 + j] = low_first[k - 1 - j];
    } else {
        image[0] = static_cast<unsigned char>(byte0 ^ 0x7F);
        for (int32_t j = 0; j < n - 1; ++j)
            image[1 + j] = static_cast<unsigned char>(99 - low_first[k - 1 - j]);
        image[n] = static_cast<unsigned char>(100 - low_first[first]);
    }
    row_copy(reinterpret_cast<char *>(o), reinterpret_cast<const char *>(image), static_cast<size_t>(len));
    return true;
}

// The types in_place_room() gives room for other than the common ones pack_in_place()
// writes itself: SMALLINT, INT8 and SERIAL8, FLOAT and SMALLFLOAT, and the DECIMAL, MONEY,
// DATETIME and INTERVAL values not packed from their digits; as pack_in_place() writes
// them.  Kept out of line: the common columns go without its frame.
[[gnu::noinline]] int32_t pack_in_place_rest(sqlite3_value *v, int type, const col_type &t, size_t room,
                                             const wire_form &form, char *p, size_t *wrote)
{
    const bool null = type == SQLITE_NULL;
    auto *b = reinterpret_cast<unsigned char *>(p);
    int64_t w = 0;
    switch (t.code) {
    case t_smallint:
        *wrote = 2;
        if (null) {
            sqli_enc_short(-32768, b);
            return 0;
        }
        if (!whole(v, type, &w) || w < -32767 || w > 32767)
            return e_conversion;
        sqli_enc_short(static_cast<int32_t>(w), b);
        return 0;
    case t_int8:
    case t_serial8: {
        vlm_int8_t x{};
        if (null) {
            x.sign = INT8_SIGN_NULL;
        } else {
            if (!whole(v, type, &w) || w == std::numeric_limits<int64_t>::min())
                return e_conversion;
            const uint64_t mag = w < 0 ? static_cast<uint64_t>(-w) : static_cast<uint64_t>(w);
            x.data[0] = static_cast<uint32_t>(mag);
            x.data[1] = static_cast<uint32_t>(mag >> 32);
            x.sign = w < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
        }
        sqli_enc_int8(&x, b);
        *wrote = SQLI_INT8_SIZE;
        return 0;
    }
    case t_float:
    case t_smallfloat: {
        const size_t n = t.code == t_float ? 8 : 4;
        *wrote = n;
        if (null) {
            std::memset(p, 0xFF, n);
            return 0;
        }
        double d;
        if (!real(v, type, &d))
            return e_conversion;
        if (n == 8)
            sqli_enc_double(d, fltmode_of(form), b);
        else
            sqli_enc_float(d, fltmode_of(form), b);
        return 0;
    }
    default: {   // DECIMAL, MONEY, DATETIME, INTERVAL: their packed width
        const auto n = static_cast<int32_t>(room);
        *wrote = static_cast<size_t>(n);
        const bool number = t.code == t_decimal || t.code == t_money;
        dec_t d{};
        DEC_SET_NULL(&d);
        if (!null) {
            if (number) {
                if (!decimal_of(v, type, t.len & 0xFF, &d))
                    return e_conversion;
            } else if (!time_digits(t.code, text_of(v), t.len, &d)) {
                return e_conversion;
            }
        }
        pack_decimal(d, reinterpret_cast<unsigned char *>(p), n);
        return 0;
    }
    }
}

// A value of a type in_place_room() gives room for, written at p (that room, `room`
// bytes): *wrote the bytes it takes.  0, or our error number for a value that does not
// convert.  Inline where rows are packed: the CHAR, VARCHAR, INTEGER and DATE columns, and
// the DECIMAL and MONEY values packed from their digits, are written here, the rest by
// pack_in_place_rest().
[[gnu::always_inline]] inline int32_t pack_in_place(sqlite3_value *v, const col_type &t, size_t room,
                                                    const wire_form &form, char *p, size_t *wrote)
{
    const int type = sqlite3_value_type(v);
    const bool null = type == SQLITE_NULL;
    auto *b = reinterpret_cast<unsigned char *>(p);
    switch (t.code) {
    case t_char:
    case t_nchar: {
        const size_t n = static_cast<size_t>(t.len);
        *wrote = n;
        if (null) {
            p[0] = '\0';
            std::memset(p + 1, ' ', n - 1);
            return 0;
        }
        const std::string_view s = text_view(v).substr(0, n);
        row_copy(p, s.data(), s.size());
        if (n > s.size())
            std::memset(p + s.size(), ' ', n - s.size());
        return 0;
    }
    case t_varchar:
    case t_nvarchar: {
        const size_t max = static_cast<size_t>(t.len & 0xFF);
        const std::string_view s = null ? std::string_view("", 1) : text_view(v).substr(0, max);
        p[0] = static_cast<char>(s.size());
        row_copy(p + 1, s.data(), s.size());
        const size_t n = form.varchar_actual ? s.size() : max;
        if (n > s.size())
            std::memset(p + 1 + s.size(), 0, n - s.size());
        *wrote = 1 + n;
        return 0;
    }
    case t_integer:
    case t_serial: {
        *wrote = 4;
        if (null) {
            sqli_enc_long(std::numeric_limits<int32_t>::min(), b);
            return 0;
        }
        int64_t w = 0;
        if (type == SQLITE_INTEGER)
            w = sqlite3_value_int64(v);
        else if (!whole(v, type, &w))
            return e_conversion;
        if (w < -2147483647 || w > 2147483647)
            return e_conversion;
        sqli_enc_long(static_cast<int32_t>(w), b);
        return 0;
    }
    case t_date: {
        int32_t day = std::numeric_limits<int32_t>::min();
        if (!null && !date_of(v, type, &day))
            return e_conversion;
        sqli_enc_long(day, b);
        *wrote = 4;
        return 0;
    }
    case t_decimal:
    case t_money: {
        // A whole number, or a real that reads as a number of the scale's places, packed
        // from its digits; a value with more digits than the field goes the general way.
        const auto n = static_cast<int32_t>(room);
        if (type == SQLITE_INTEGER) {
            const int64_t x = sqlite3_value_int64(v);
            if (pack_scaled(x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x), x < 0, 0, b, n)) {
                *wrote = static_cast<size_t>(n);
                return 0;
            }
        } else if (type == SQLITE_FLOAT) {
            int64_t x = 0;
            const int32_t scale = t.len & 0xFF;
            if (real_scaled(sqlite3_value_double(v), scale, &x) &&
                pack_scaled(x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x), x < 0, scale, b, n)) {
                *wrote = static_cast<size_t>(n);
                return 0;
            }
        }
        return pack_in_place_rest(v, type, t, room, form, p, wrote);
    }
    default:
        return pack_in_place_rest(v, type, t, room, form, p, wrote);
    }
}

// A value of a type in_place_room() gives no room for, appended to row.  0, or our error
// number for a value that does not convert.
int32_t pack_appended(sqlite3_value *v, const col_type &t, const wire_form &form, std::string *row)
{
    const int type = sqlite3_value_type(v);
    const bool null = type == SQLITE_NULL;
    if (t.xid != 0 && t.code < 19) {
        // A distinct type's value: the NULL byte, the length, its source's packed form (a
        // VARCHAR at its length).
        const col_type source{t.code, t.len};
        wire_form f = form;
        f.varchar_actual = true;
        std::string inner;
        const size_t room = in_place_room(source);
        int32_t e = 0;
        if (room == 0) {
            e = pack_appended(v, source, f, &inner);
        } else {
            inner.resize(room);
            size_t wrote = 0;
            e = pack_in_place(v, source, room, f, inner.data(), &wrote);
            inner.resize(wrote);
        }
        if (e != 0)
            return e;
        row->push_back(null ? '\1' : '\0');
        put32(row, null ? 0 : static_cast<int32_t>(inner.size()));
        if (!null)
            *row += inner;
        return 0;
    }
    int64_t w = 0;
    switch (t.code) {
    case t_byte:
    case t_text: {
        if (null || form.blobs == nullptr) {
            put_blob_descriptor(row, true, 0, 0);
            return 0;
        }
        const auto *b = static_cast<const char *>(type == SQLITE_BLOB ? sqlite3_value_blob(v)
                                                                       : static_cast<const void *>(sqlite3_value_text(v)));
        const auto n = static_cast<size_t>(sqlite3_value_bytes(v));
        std::string data = b != nullptr ? std::string(b, n) : std::string();
        put_blob_descriptor(row, false, form.blobs->add(form.blob_stmt, std::move(data)), static_cast<int64_t>(n));
        return 0;
    }
    case t_char:
    case t_nchar:
        return 0;   // a CHAR of no length takes no bytes, its NULL none either
    case t_varchar:
    case t_nvarchar:
        // A VARCHAR of no length: its length byte, and its NULL's one byte.
        row->push_back(null ? '\1' : '\0');
        if (null)
            row->push_back('\0');
        return 0;
    case t_sblob:
    case t_sclob: {
        // A smart large object's handle, or NULL.
        if (!null && (type != SQLITE_BLOB || sqlite3_value_bytes(v) != t.len))
            return e_conversion;
        row->push_back(null ? '\1' : '\0');
        put32(row, null ? 0 : t.len);
        if (!null)
            row->append(static_cast<const char *>(sqlite3_value_blob(v)), static_cast<size_t>(t.len));
        return 0;
    }
    case t_set:
    case t_multiset:
    case t_list:
    case t_row: {
        // The image of the column's type over the element data kept, or the NULL image.
        const coll_type *ct = form.types != nullptr ? form.types->find(t.xid) : nullptr;
        if (ct == nullptr || (!null && type != SQLITE_BLOB))
            return e_conversion;
        const bool wide = (form.caps & cap_long_ids) != 0;
        std::string_view data;
        if (!null) {
            const auto *b = static_cast<const char *>(sqlite3_value_blob(v));
            data = std::string_view(b != nullptr ? b : "", static_cast<size_t>(sqlite3_value_bytes(v)));
            std::string why;
            if (!check_data(ct->rows, 0, data, &why))
                return e_conversion;
        }
        int32_t handle = 0;
        if (!null && form.coll_handles != nullptr) {
            int32_t &last = *form.coll_handles;
            last = last == std::numeric_limits<int32_t>::max() ? 1 : last + 1;
            handle = last;
        }
        // Every value of the type sends the same description: its bytes are made once.
        const std::string *head = null ? nullptr : form.types->image_head(t.xid, wide);
        if (head != nullptr)
            put_image_over(row, *head, handle, data);
        else
            put_image(row, *ct, wide, handle, data, null);
        return 0;
    }
    case t_lvarchar:
    case t_bool: {
        row->push_back(null ? '\1' : '\0');
        std::string s;
        if (!null && t.code == t_bool) {
            // A BOOLEAN literal is kept as the text it came in, "t" or "f".
            const char *lit = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_value_text(v)) : nullptr;
            if (lit != nullptr && (std::strcmp(lit, "t") == 0 || std::strcmp(lit, "T") == 0))
                w = 1;
            else if (lit != nullptr && (std::strcmp(lit, "f") == 0 || std::strcmp(lit, "F") == 0))
                w = 0;
            else if (!whole(v, type, &w))
                return e_conversion;
            s.assign(1, w != 0 ? '\1' : '\0');
        } else if (!null) {
            s = text_of(v).substr(0, static_cast<size_t>(t.len));
        }
        put32(row, static_cast<int32_t>(s.size()));
        *row += s;
        return 0;
    }
    default:
        return e_conversion;
    }
}

} // namespace

int32_t pack_column(sqlite3_stmt *st, int i, const col_type &t, const wire_form &form,
                    std::string *row)
{
    // One look-up of the column; its value's own readers then skip the statement's checks.
    sqlite3_value *v = sqlite3_column_value(st, i);
    const size_t room = in_place_room(t);
    if (room == 0)
        return pack_appended(v, t, form, row);
    const size_t at = row->size();
    row->resize(at + room);
    size_t wrote = 0;
    const int32_t e = pack_in_place(v, t, room, form, row->data() + at, &wrote);
    row->resize(e == 0 ? at + wrote : at);
    return e;
}

const row_shape &packed_shape(statement &s, const wire_form &f)
{
    row_shape &shape = s.shape;
    if (!shape.known) {
        shape.types.clear();
        shape.rooms.clear();
        shape.room = 0;
        for (const column &c : s.cols) {
            shape.types.push_back(wire_type(c.type, f));
            shape.rooms.push_back(in_place_room(shape.types.back()));
            shape.room += shape.rooms.back();
        }
        shape.known = true;
    }
    return shape;
}

int32_t pack_row(sqlite3_stmt *st, const row_shape &shape, const wire_form &form, std::string *row,
                 size_t *col)
{
    // Room for every value written in place, given once; an appended value goes at the end
    // of those before it, the room left moved past it.
    size_t at = row->size();
    row->resize(at + shape.room);
    for (size_t i = 0; i < shape.types.size(); ++i) {
        const col_type &t = shape.types[i];
        sqlite3_value *v = sqlite3_column_value(st, static_cast<int>(i));
        int32_t e;
        if (shape.rooms[i] != 0) {
            size_t wrote = 0;
            e = pack_in_place(v, t, shape.rooms[i], form, row->data() + at, &wrote);
            at += wrote;
        } else {
            const size_t room = row->size() - at;
            row->resize(at);
            e = pack_appended(v, t, form, row);
            at = row->size();
            row->resize(at + room);
        }
        if (e != 0) {
            row->resize(at);
            *col = i;
            return e;
        }
    }
    row->resize(at);
    return 0;
}

namespace {

bool all_ff(const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF)
            return false;
    return true;
}

// A DECIMAL, MONEY, DATETIME or INTERVAL value of n packed bytes by way of its decimal: the
// text of its value, of its qualifier's fields for DATETIME and INTERVAL.  0, or our error
// number with *why.
int32_t unpack_decimal_form(const unsigned char *p, size_t n, const col_type &t, bind_value *v, std::string *why)
{
    dec_t d{};
    if (lddecimal(reinterpret_cast<const char *>(p), static_cast<int32_t>(n), &d) != 0) {
        *why = "a packed DECIMAL that is not valid";
        return e_failed;
    }
    if (DEC_IS_NULL(&d))
        return 0;
    v->kind = bind_value::text;
    if (t.code == t_datetime || t.code == t_interval) {
        char buf[DT_DISPLAY_TEXT_SIZE] = {};
        if ((t.code == t_datetime ? rdtimestr(&d, t.len, buf) : rinvstr(&d, t.len, buf)) != 0) {
            *why = "a DATETIME or INTERVAL value that does not fit its qualifier";
            return e_failed;
        }
        v->s = buf;
        const size_t a = v->s.find_first_not_of(' ');
        v->s = a == std::string::npos ? std::string() : v->s.substr(a);
    } else {
        dec_text(d, &v->s);
    }
    return 0;
}

// What a value of a type no row value has is told with.
std::string type_not_taken(int32_t code)
{
    return "values of type " + std::to_string(code) + " are not taken";
}

// What a VARCHAR longer than its column is told with.
std::string varchar_too_long(size_t len, size_t max)
{
    return "a VARCHAR of " + std::to_string(len) + " bytes for at most " + std::to_string(max);
}

} // namespace

int32_t unpack_column(const unsigned char *p, size_t avail, const col_type &t, const wire_form &form,
                      bind_value *v, size_t *used, std::string *why)
{
    // The value's room is kept for the next value decoded into it.
    v->kind = bind_value::null;
    v->i = 0;
    v->d = 0;
    v->s.clear();
    v->stream = false;
    size_t n = static_cast<size_t>(packed_width(t));
    auto short_row = [&](size_t need) {
        if (need <= avail)
            return false;
        *why = "a row too short for its values";
        return true;
    };
    // The variable form's header (a NULL byte, a 4-byte length) and the bytes it counts:
    // false when they pass the row.
    auto variable = [&](int32_t *len) {
        if (short_row(5))
            return false;
        *len = sqli_dec_long(p + 1);
        if (*len < 0 || static_cast<size_t>(*len) > avail - 5) {
            *why = "a value whose length reaches past its row";
            return false;
        }
        *used = 5 + static_cast<size_t>(*len);
        return true;
    };
    if (t.xid != 0 && t.code < 19) {
        // A distinct type's value: its source's form inside the variable form's header.
        int32_t len = 0;
        if (!variable(&len))
            return e_failed;
        if ((p[0] & 1) != 0)
            return 0;
        wire_form f = form;
        f.varchar_actual = true;
        size_t inner = 0;
        const int32_t e = unpack_column(p + 5, static_cast<size_t>(len), col_type{t.code, t.len}, f, v, &inner, why);
        if (e == 0 && inner != static_cast<size_t>(len)) {
            *why = "a distinct value longer than its type";
            return e_failed;
        }
        return e;
    }
    switch (t.code) {
    case t_char:
    case t_nchar: {
        if (short_row(n))
            return e_failed;
        *used = n;
        if (n > 0 && p[0] == 0)
            return 0;
        // CHAR is blank-padded: the blanks are no part of the value.
        size_t len = n;
        while (len > 0 && p[len - 1] == ' ')
            --len;
        v->kind = bind_value::text;
        v->s.assign(reinterpret_cast<const char *>(p), len);
        return 0;
    }
    case t_varchar:
    case t_nvarchar: {
        if (short_row(1))
            return e_failed;
        const size_t len = p[0], max = static_cast<size_t>(t.len & 0xFF);
        if (len > max) {
            *why = varchar_too_long(len, max);
            return e_failed;
        }
        n = form.varchar_actual ? 1 + len : 1 + max;
        if (short_row(n))
            return e_failed;
        *used = n;
        if (len == 1 && p[1] == 0)
            return 0;
        v->kind = bind_value::text;
        v->s.assign(reinterpret_cast<const char *>(p + 1), len);
        return 0;
    }
    case t_smallint:
    case t_integer:
    case t_serial:
    case t_date: {
        if (short_row(n))
            return e_failed;
        *used = n;
        const int32_t x = n == 2 ? sqli_dec_short(p) : sqli_dec_long(p);
        if (x == (n == 2 ? -32768 : std::numeric_limits<int32_t>::min()))
            return 0;
        if (t.code == t_date) {
            v->kind = bind_value::text;
            date_text(x, &v->s);
        } else {
            v->kind = bind_value::integer;
            v->i = x;
        }
        return 0;
    }
    case t_float:
    case t_smallfloat:
        if (short_row(n))
            return e_failed;
        *used = n;
        if (all_ff(p, n))
            return 0;
        v->kind = bind_value::real;
        v->d = n == 8 ? sqli_dec_double(p, fltmode_of(form)) : sqli_dec_float(p, fltmode_of(form));
        return 0;
    case t_int8:
    case t_serial8: {
        if (short_row(n))
            return e_failed;
        *used = n;
        vlm_int8_t x{};
        if (sqli_dec_int8(p, &x) != 0) {
            *why = "an INT8 whose sign word is not valid";
            return e_failed;
        }
        if (x.sign == INT8_SIGN_NULL)
            return 0;
        const uint64_t mag = (static_cast<uint64_t>(x.data[1]) << 32) | x.data[0];
        v->kind = bind_value::integer;
        v->i = x.sign < 0 ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
        return 0;
    }
    case t_decimal:
    case t_money:
    case t_datetime:
    case t_interval: {
        if (short_row(n))
            return e_failed;
        *used = n;
        return unpack_decimal_form(p, n, t, v, why);
    }
    case t_sblob:
    case t_sclob: {
        if (short_row(5))
            return e_failed;
        const int32_t len = sqli_dec_long(p + 1);
        const bool is_null = (p[0] & 1) != 0;
        if (is_null ? len != 0 : len != t.len) {
            *why = "a large-object handle that is not 72 bytes";
            return e_failed;
        }
        if (static_cast<size_t>(len) > avail - 5) {
            *why = "a value whose length reaches past its row";
            return e_failed;
        }
        *used = 5 + static_cast<size_t>(len);
        if (!is_null) {
            v->kind = bind_value::blob;
            v->s.assign(reinterpret_cast<const char *>(p + 5), static_cast<size_t>(len));
        }
        return 0;
    }
    case t_set:
    case t_multiset:
    case t_list:
    case t_row: {
        // The image's length word and the bytes it counts, of the column's type.
        if (short_row(4))
            return e_failed;
        const auto len = static_cast<uint32_t>(sqli_dec_long(p));
        if (len > avail - 4) {
            *why = "a value whose length reaches past its row";
            return e_failed;
        }
        *used = 4 + static_cast<size_t>(len);
        const coll_type *ct = form.types != nullptr ? form.types->find(t.xid) : nullptr;
        if (ct == nullptr) {
            *why = "a column of a type that is not catalogued";
            return e_failed;
        }
        image_read r;
        if (!read_image(p + 4, len, (form.caps & cap_long_ids) != 0, &r, why) ||
            (!r.null && !check_data(r.rows, 0, r.data, why)))
            return e_failed;
        if (r.null)
            return 0;
        if (!same_type(r.rows, ct->rows)) {
            *why = "a " + type_text(r.rows) + " value for a column of type " + ct->name;
            return e_conversion;
        }
        v->kind = bind_value::blob;
        v->s = std::move(r.data);
        return 0;
    }
    case t_lvarchar:
    case t_bool: {
        int32_t len = 0;
        if (!variable(&len))
            return e_failed;
        if ((p[0] & 1) != 0)
            return 0;
        if (t.code == t_bool) {
            v->kind = bind_value::integer;
            v->i = len > 0 && p[5] != 0 ? 1 : 0;
        } else {
            v->kind = bind_value::text;
            v->s.assign(reinterpret_cast<const char *>(p + 5), static_cast<size_t>(len));
        }
        return 0;
    }
    case t_byte:
    case t_text: {
        if (short_row(56))
            return e_failed;
        *used = 56;
        int32_t handle;
        bool null;
        read_blob_descriptor(p, &handle, &null);
        if (!null) {
            v->kind = bind_value::blob;
            v->stream = true;   // its data follows the PUT's rows
        }
        return 0;
    }
    default:
        *why = type_not_taken(t.code);
        return e_failed;
    }
}

} // namespace vs
