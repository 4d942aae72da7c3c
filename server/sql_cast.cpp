// The cast routine: a client binary value (the client's memory form of a value: the value
// word of SMALLINT, INTEGER, SERIAL, DATE, SMALLFLOAT and FLOAT, the INT8 and DECIMAL
// records, the bytes of a text, one byte of a BOOLEAN, the image of a collection or row)
// converted from one type to another.  The table of ours: the numbers among themselves, the
// numbers, BOOLEAN and DATE's day number to and from texts, texts among themselves, DATE and
// INTEGER, a distinct type and its source (and whatever its source converts to), and a
// collection or row to one of the same shape, element by element and field by field.  Any
// other pair is refused.
#include "sql_cast.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sqlite3.h>

#include "decimal.h"
#include "int8.h"

namespace vs {

namespace {

bool text_code(int32_t c) { return c == t_char || c == t_varchar || c == t_nchar || c == t_nvarchar || c == t_lvarchar; }
bool integer_code(int32_t c) { return c == t_smallint || c == t_integer || c == t_serial || c == t_int8 || c == t_serial8; }
bool number_code(int32_t c)
{
    return integer_code(c) || c == t_float || c == t_smallfloat || c == t_decimal || c == t_money;
}

// A value between the two forms.
struct datum {
    enum { integer, real, decimal, text } kind = integer;
    int64_t i = 0;
    double d = 0;
    dec_t dec{};
    std::string s;
};

template <typename T> T load(const std::string &b)
{
    T v;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}
// By reference: a copy of a record need not keep its padding bytes, which the value carries.
template <typename T> std::string store(const T &v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

std::string type_name(int32_t code, int32_t qual)
{
    return std::to_string(code) + (qual != 0 ? "(" + std::to_string(qual) + ")" : "");
}

// The value of a built-in type's memory form; false when its length does not fit the type.
bool decode(int32_t c, const std::string &b, datum *v)
{
    switch (c) {
    case t_smallint:
        if (b.size() != 2)
            return false;
        v->i = load<int16_t>(b);
        return true;
    case t_integer:
    case t_serial:
    case t_date:
        if (b.size() != 4)
            return false;
        v->i = load<int32_t>(b);
        return true;
    case t_bool:
        if (b.size() != 1)
            return false;
        v->i = b[0] != 0 ? 1 : 0;
        return true;
    case t_int8:
    case t_serial8: {
        if (b.size() != sizeof(vlm_int8_t))
            return false;
        const auto x = load<vlm_int8_t>(b);
        const uint64_t mag = (uint64_t{x.data[1]} << 32) | x.data[0];
        if ((x.sign != 1 && x.sign != -1) || mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        v->i = x.sign < 0 ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
        return true;
    }
    case t_smallfloat:
        if (b.size() != 4)
            return false;
        v->kind = datum::real;
        v->d = load<float>(b);
        return std::isfinite(v->d);
    case t_float:
        if (b.size() != 8)
            return false;
        v->kind = datum::real;
        v->d = load<double>(b);
        return std::isfinite(v->d);
    case t_decimal:
    case t_money: {
        if (b.size() != sizeof(dec_t))
            return false;
        v->kind = datum::decimal;
        v->dec = load<dec_t>(b);
        char t[64] = {};
        // A record whose digits do not make a number is no DECIMAL.
        return v->dec.dec_ndgts >= 0 && v->dec.dec_ndgts <= DECSIZE && dectoasc(&v->dec, t, sizeof t - 1, -1) == 0;
    }
    default:
        if (!text_code(c))
            return false;
        v->kind = datum::text;
        v->s = b;
        return true;
    }
}

// The datum as text.
std::string as_text(int32_t from, const datum &v)
{
    char t[64] = {};
    switch (v.kind) {
    case datum::integer:
        return from == t_bool ? (v.i != 0 ? "t" : "f") : std::to_string(v.i);
    case datum::real:
        std::snprintf(t, sizeof t, "%.17g", v.d);
        return t;
    case datum::decimal: {
        dectoasc(&v.dec, t, sizeof t - 1, -1);
        std::string s(t);
        s.erase(s.find_last_not_of(' ') + 1);
        s.erase(0, s.find_first_not_of(' '));
        return s;
    }
    default:
        return v.s;
    }
}

// The datum as a whole number; false when it is none.
bool as_integer(const datum &v, int64_t *out)
{
    switch (v.kind) {
    case datum::integer:
        *out = v.i;
        return true;
    case datum::real:
        if (!(v.d >= -9.2e18 && v.d <= 9.2e18) || v.d != std::trunc(v.d))
            return false;
        *out = static_cast<int64_t>(v.d);
        return true;
    default: {
        std::string s = v.kind == datum::decimal ? as_text(t_decimal, v) : v.s;
        s.erase(s.find_last_not_of(' ') + 1);
        s.erase(0, s.find_first_not_of(' '));
        if (s.size() > 2 && s.find('.') != std::string::npos) {
            // A DECIMAL's text with zero places after its point.
            const size_t p = s.find('.');
            if (s.find_first_not_of('0', p + 1) != std::string::npos)
                return false;
            s.resize(p);
        }
        char *end = nullptr;
        errno = 0;
        const long long x = std::strtoll(s.c_str(), &end, 10);
        if (s.empty() || end == s.c_str() || *end != '\0' || errno != 0)
            return false;
        *out = x;
        return true;
    }
    }
}

bool as_real(int32_t from, const datum &v, double *out)
{
    if (v.kind == datum::integer) {
        *out = static_cast<double>(v.i);
        return true;
    }
    if (v.kind == datum::real) {
        *out = v.d;
        return true;
    }
    const std::string s = as_text(from, v);
    char *end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    return !s.empty() && end != s.c_str() && *end == '\0' && std::isfinite(*out);
}

} // namespace

cast_result cast_value(type_catalog &cat, const std::string &in, int32_t from, int32_t from_qual, int32_t to,
                       int32_t to_qual, std::string *out, std::string *why)
{
    // A distinct type converts as its source.
    auto source_of = [&](int32_t *code, int32_t *qual) {
        if ((*code & type_distinct) == 0)
            return true;
        const coll_type *t = cat.find(*qual);
        if (t == nullptr || !t->distinct())
            return false;
        *code = t->rows[0].code();
        *qual = t->rows[0].length;
        return true;
    };
    const std::string names = type_name(from, from_qual) + " to " + type_name(to, to_qual);
    int32_t f = from, fq = from_qual, g = to, gq = to_qual;
    if (!source_of(&f, &fq) || !source_of(&g, &gq)) {
        *why = names;
        return cast_result::no_type;
    }
    f &= 0xFF;
    g &= 0xFF;
    // Collections and rows: to a type of the same rows, carried by its image.
    if (nested_kind(f) || nested_kind(g)) {
        const coll_type *target = nested_kind(g) ? cat.find(gq) : nullptr;
        image_read r;
        if (in.size() < 4 || !read_image(reinterpret_cast<const unsigned char *>(in.data()) + 4, in.size() - 4, true, &r, why) ||
            (!r.null && !check_data(r.rows, 0, r.data, why))) {
            *why = names;
            return cast_result::bad_value;
        }
        if (target == nullptr || !nested_kind(f)) {
            *why = names;
            return cast_result::no_cast;
        }
        std::string data = r.data;
        if (!r.null && !same_type(r.rows, target->rows)) {
            // Field by field, element by element.
            sqlite3_stmt *one = nullptr;
            if (cat.database() == nullptr ||
                sqlite3_prepare_v2(cat.database(), "SELECT ?1", -1, &one, nullptr) != SQLITE_OK) {
                *why = names;
                return cast_result::no_cast;
            }
            const int32_t rc = convert_data(one, r.rows, target->rows, r.data, &data, why);
            sqlite3_finalize(one);
            if (rc != 0)
                return rc == e_no_cast ? cast_result::no_cast
                                       : rc == e_cast_value ? cast_result::bad_value : cast_result::out_of_range;
        }
        out->clear();
        put_image(out, *target, true, 0, data, r.null);
        return cast_result::ok;
    }
    datum v;
    if (!decode(f, in, &v)) {
        *why = type_name(from, from_qual);
        return cast_result::bad_value;
    }
    // The pairs of the table.
    const bool ok = f == g || (number_code(f) && number_code(g)) || ((number_code(f) || f == t_bool || f == t_date) && text_code(g)) ||
                    (text_code(f) && (number_code(g) || g == t_bool || g == t_date || text_code(g))) ||
                    (f == t_date && (g == t_integer || g == t_serial)) || ((f == t_integer || f == t_serial) && g == t_date);
    if (!ok) {
        *why = names;
        return cast_result::no_cast;
    }
    auto range = [&]() {
        *why = as_text(f, v) + " as " + type_name(to, to_qual);
        return cast_result::out_of_range;
    };
    int64_t i = 0;
    double d = 0;
    switch (g) {
    case t_smallint:
        if (!as_integer(v, &i) || i < -32767 || i > 32767)
            return range();
        *out = store(static_cast<int16_t>(i));
        return cast_result::ok;
    case t_integer:
    case t_serial:
    case t_date:
        if (!as_integer(v, &i) || i < -2147483647 || i > 2147483647)
            return range();
        *out = store(static_cast<int32_t>(i));
        return cast_result::ok;
    case t_int8:
    case t_serial8: {
        if (!as_integer(v, &i) || i == std::numeric_limits<int64_t>::min())
            return range();
        vlm_int8_t x{};
        const uint64_t mag = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
        x.data[0] = static_cast<uint32_t>(mag);
        x.data[1] = static_cast<uint32_t>(mag >> 32);
        x.sign = i < 0 ? -1 : 1;
        *out = store(x);
        return cast_result::ok;
    }
    case t_smallfloat:
        if (!as_real(f, v, &d) || std::fabs(d) > std::numeric_limits<float>::max())
            return range();
        *out = store(static_cast<float>(d));
        return cast_result::ok;
    case t_float:
        if (!as_real(f, v, &d))
            return range();
        *out = store(d);
        return cast_result::ok;
    case t_decimal:
    case t_money: {
        dec_t x{};
        if (v.kind == datum::decimal) {
            x = v.dec;
        } else {
            const std::string t = as_text(f, v);
            if (deccvasc(t.c_str(), static_cast<int32_t>(t.size()), &x) != 0)
                return range();
        }
        *out = store(x);
        return cast_result::ok;
    }
    case t_bool: {
        std::string t = as_text(f, v);
        if (t == "t" || t == "1")
            *out = std::string(1, '\1');
        else if (t == "f" || t == "0")
            *out = std::string(1, '\0');
        else
            return range();
        return cast_result::ok;
    }
    default: {
        // A text: within the target's length when it has one.
        const std::string t = as_text(f, v);
        const int32_t max = g == t_varchar || g == t_nvarchar ? gq & 0xFF : gq;
        if (max > 0 && t.size() > static_cast<size_t>(max))
            return range();
        *out = t;
        return cast_result::ok;
    }
    }
}

} // namespace vs
