// The text of a fetched built-in value held in a runtime descriptor item: what a text-mode
// query with requested result types delivers for columns that are not character columns.
#include "dkw_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char INTERVAL_DEFAULT_FORMAT[] = "%Y-%m-%d %H:%M:%S";

// The longest "%.*g" text of a double at a precision: sign, digits, point, exponent.
int32_t float_text_room(int32_t precision) { return precision + 16; }

template <typename T> T read_as(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// An INTEGER or SERIAL value: 4 bytes when the item's host is 4 bytes, else the runtime's
// own host of those codes (its long).
long integer_value(const sqlvar_struct *var)
{
    if (var->sqllen == 4 || var->sqltype == CINTTYPE)
        return read_as<int32_t>(var->sqldata);
    return static_cast<long>(read_as<long>(var->sqldata));
}

// Drops trailing blanks, stopping at one that follows a byte that starts no one-byte
// character (it may belong to that character).
void trim_blanks(char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') {
        if (n >= 2 && vlm_lvx_multibyte(&text[n - 2]) != 0)
            break;
        text[--n] = '\0';
    }
}

} // namespace

extern "C" {

char *vlm_builtin_to_text(sqlvar_struct *var)
{
    if (var == nullptr || var->sqldata == nullptr)
        return nullptr;
    const int32_t code = dkw_code(var->sqltype);
    const int32_t width = dkw_rt.rtypwidth(var->sqltype, var->sqllen);
    if (width < 0)
        return nullptr;
    int32_t room = width + 1;
    if (code == vlm_sql::SQLFLOAT || code == vlm_sql::SQLSMALLFLOAT)
        room = float_text_room(width) + 1;
    else if (dkw_char_code(code) && room < var->sqllen + 1)
        room = var->sqllen + 1;   // rdatastr writes the whole text
    if (code == vlm_sql::SQLINTERVAL) {
        // The interval formatter wants room for its whole format, whatever the value's
        // width: the one DBTIME names, else its default.
        const char *fmt = dkw_rt.vlm_getenv("DBTIME");
        const int32_t need = static_cast<int32_t>(std::strlen(fmt != nullptr ? fmt : INTERVAL_DEFAULT_FORMAT)) + 1;
        if (room < need)
            room = need;
    }
    auto *buf = static_cast<char *>(std::calloc(static_cast<size_t>(room), 1));
    if (buf == nullptr)
        return nullptr;
    const char *data = var->sqldata;
    int32_t rc = 0;
    switch (code) {
    case vlm_sql::SQLSMALLINT: std::snprintf(buf, static_cast<size_t>(room), "%d", read_as<int16_t>(data)); break;
    case vlm_sql::SQLINT:
    case vlm_sql::SQLSERIAL: std::snprintf(buf, static_cast<size_t>(room), "%ld", integer_value(var)); break;
    case vlm_sql::SQLFLOAT:
        std::snprintf(buf, static_cast<size_t>(room), "%.*g", width, read_as<double>(data));
        break;
    case vlm_sql::SQLSMALLFLOAT:
        std::snprintf(buf, static_cast<size_t>(room), "%.*g", width, static_cast<double>(read_as<float>(data)));
        break;
    case vlm_sql::SQLDECIMAL:
        rc = dkw_rt.vlm_zq_format_number(buf, room, reinterpret_cast<const dec_t *>(data), nullptr);
        break;
    case vlm_sql::SQLDATE: {
        const int32_t day = read_as<int32_t>(data);
        rc = dkw_rt.vlm_zq_format_date(buf, room, &day, nullptr);
        break;
    }
    case vlm_sql::SQLMONEY:
        rc = dkw_rt.vlm_zq_format_money(buf, room, reinterpret_cast<const dec_t *>(data), nullptr);
        break;
    case vlm_sql::SQLDATETIME:
        rc = dkw_rt.vlm_zq_format_datetime(buf, room, reinterpret_cast<const dtime_t *>(data), nullptr);
        break;
    case vlm_sql::SQLINTERVAL:
        rc = dkw_rt.intofmtasc(reinterpret_cast<const intrvl_t *>(data), buf, room, nullptr);
        // The default format has fields of both interval classes, which no interval fills:
        // a valid value then gets the interval's own text instead of none.
        if (rc < 0) {
            std::memset(buf, 0, static_cast<size_t>(room));
            rc = dkw_rt.intoasc(reinterpret_cast<const intrvl_t *>(data), buf);
        }
        break;
    case vlm_sql::SQLINT8:
    case vlm_sql::SQLSERIAL8:
        rc = dkw_rt.vlm_int8toasc(reinterpret_cast<const vlm_int8_t *>(data), buf, room - 1);
        break;
    default: rc = dkw_rt.rdatastr(data, var->sqltype, var->sqllen, buf, 0, 1); break;
    }
    if (rc < 0) {
        std::free(buf);
        return nullptr;
    }
    buf[room - 1] = '\0';
    trim_blanks(buf);
    return buf;
}

} // extern "C"
