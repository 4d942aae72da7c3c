// Value text and binary conversions: DATE, DATETIME, INTERVAL, DECIMAL and MONEY between
// their binary forms and text in the client locale, as texts or varying-length values.
// Every failure is reported by the language library's error word.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

#include "sqltypes.h"
#include "zq_api.h"
#include "zq_locale.h"

namespace {

constexpr size_t TEXT_SIZE = 100;
constexpr int16_t DEFAULT_DATETIME = 3594;   // 14 digits, year to second
constexpr int16_t DEFAULT_INTERVAL = 1538;   // 6 digits, year to month

int32_t *lvx_error_word()
{
    if (dkw_rt.lvx_env == nullptr)
        return nullptr;
    zq_locale *loc = *static_cast<zq_locale **>(dkw_rt.lvx_env);
    return loc != nullptr ? _zq_ext_errno(loc) : nullptr;
}

// A conversion starts from a clear error word, so that what it reports is its own.
void clear_lvx_error()
{
    if (int32_t *w = lvx_error_word(); w != nullptr)
        *w = 0;
}

bool null_argument(const void *p)
{
    if (p != nullptr)
        return false;
    vlm_client_error(nullptr, TQ_LIB_BADARG, -7520);
    return true;
}

template <typename T> T *new_block()
{
    auto *p = static_cast<T *>(std::calloc(1, sizeof(T)));
    if (p == nullptr)
        vlm_client_error(nullptr, TQ_LIB_BADARG, -208);
    return p;
}

char *new_text()
{
    auto *p = static_cast<char *>(std::calloc(TEXT_SIZE, 1));
    if (p == nullptr)
        vlm_client_error(nullptr, TQ_LIB_BADARG, -208);
    return p;
}

// The qualifier of a type name ("datetime year to day"); default without one.  False
// (reported) when its first word is not the type's name or its qualifier cannot be read.
bool qualifier_of(const char *type_name, int32_t code, int16_t fallback, int16_t *qual)
{
    if (type_name == nullptr) {
        *qual = fallback;
        return true;
    }
    char *copy = vlm_strdup(type_name);
    if (copy == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_BADARG, -208);
        return false;
    }
    char *word = copy;
    while (*word == ' ')
        ++word;
    char *rest = std::strchr(word, ' ');
    if (rest != nullptr)
        *rest++ = '\0';
    char type_word[32] = {};
    const char *own = dkw_rt.rtypname(code);
    std::strncpy(type_word, own != nullptr ? own : "", sizeof type_word - 1);
    dkw_rt.rdownshift(word);
    dkw_rt.rdownshift(type_word);
    int32_t q = 0;
    const bool ok = dkw_rt.stcmpr(word, type_word) == 0 && rest != nullptr && dkw_rt.rtuqual(code, rest, &q) == 0;
    std::free(copy);
    if (!ok) {
        report_lvx_error();
        return false;
    }
    *qual = static_cast<int16_t>(q);
    return true;
}

// The text of a value as a new varying-length value (the text is freed).
TQ_LVARCHAR *as_value(char *text)
{
    if (text == nullptr)
        return nullptr;
    TQ_LVARCHAR *v = tq_string_to_lvarchar(text);
    std::free(text);
    return v;
}

// The terminated text of a value, or null when it has none (reported for a bad handle).
const char *value_text_of(TQ_LVARCHAR *v)
{
    if (null_argument(v) || vlm_checkp(v, DKW_LVARCHAR) != 0)
        return nullptr;
    if (v->ptr == nullptr)
        return nullptr;
    return vlm_lvarchar_to_string(v);
}

// Parses text into a new block through the conversion; null (reported) on failure.
template <typename T, typename F> T *parsed(const char *text, F convert)
{
    if (null_argument(text))
        return nullptr;
    T *p = new_block<T>();
    if (p == nullptr)
        return nullptr;
    clear_lvx_error();
    if (convert(p, text) != 0) {
        std::free(p);
        report_lvx_error();
        return nullptr;
    }
    return p;
}

// Formats into a new 100-byte text through the conversion; null (reported) on failure.
template <typename F> char *formatted(const void *value, F format)
{
    if (null_argument(value))
        return nullptr;
    char *out = new_text();
    if (out == nullptr)
        return nullptr;
    clear_lvx_error();
    if (format(out) != 0) {
        std::free(out);
        report_lvx_error();
        return nullptr;
    }
    return out;
}

} // namespace

// The language library's error, as a library error at level 5 without a connection.
void report_lvx_error()
{
    const int32_t *w = lvx_error_word();
    long number = -7400;
    switch (w != nullptr ? *w : 0) {
    case 2: number = -7520; break;
    case 3: number = -208; break;
    case 10:
    case 17: number = -7402; break;
    case 12:
    case 58: number = -7412; break;
    case 55: number = -7411; break;
    default: break;
    }
    vlm_client_error(nullptr, TQ_LIB_BADARG, number);
}

extern "C" {

VLM_API int32_t tq_string_to_date(const char *text)
{
    if (null_argument(text))
        return 0;
    int32_t day = 0;
    clear_lvx_error();
    if (dkw_rt.vlm_zq_convert_date(&day, text, nullptr) != 0) {
        report_lvx_error();
        return -1;
    }
    return day;
}

VLM_API dec_t *tq_string_to_decimal(const char *text)
{
    return parsed<dec_t>(text, [](dec_t *d, const char *t) { return dkw_rt.vlm_zq_convert_number(d, t, nullptr); });
}

VLM_API dec_t *tq_string_to_money(const char *text)
{
    return parsed<dec_t>(text, [](dec_t *d, const char *t) { return dkw_rt.vlm_zq_convert_money(d, t, nullptr); });
}

VLM_API dtime_t *tq_string_to_datetime(const char *text, const char *type_name)
{
    if (null_argument(text))
        return nullptr;
    int16_t qual = 0;
    if (!qualifier_of(type_name, vlm_sql::SQLDATETIME, DEFAULT_DATETIME, &qual))
        return nullptr;
    return parsed<dtime_t>(text, [qual](dtime_t *dt, const char *t) {
        dt->dt_qual = qual;
        return dkw_rt.dtcvasc(t, dt);
    });
}

VLM_API intrvl_t *tq_string_to_interval(const char *text, const char *type_name)
{
    if (null_argument(text))
        return nullptr;
    int16_t qual = 0;
    if (!qualifier_of(type_name, vlm_sql::SQLINTERVAL, DEFAULT_INTERVAL, &qual))
        return nullptr;
    return parsed<intrvl_t>(text, [qual](intrvl_t *in, const char *t) {
        in->in_qual = qual;
        return dkw_rt.incvasc(t, in);
    });
}

VLM_API char *tq_date_to_string(int32_t date)
{
    return formatted(&date, [&date](char *out) {
        return dkw_rt.vlm_zq_format_date(out, static_cast<int32_t>(TEXT_SIZE), &date, nullptr);
    });
}

VLM_API char *tq_datetime_to_string(dtime_t *dt)
{
    return formatted(dt, [dt](char *out) { return dkw_rt.dttoasc(dt, out); });
}

VLM_API char *tq_interval_to_string(intrvl_t *in)
{
    return formatted(in, [in](char *out) { return dkw_rt.intoasc(in, out); });
}

VLM_API char *tq_decimal_to_string(dec_t *d)
{
    return formatted(d, [d](char *out) {
        return dkw_rt.vlm_zq_format_number(out, static_cast<int32_t>(TEXT_SIZE), d, nullptr);
    });
}

VLM_API char *tq_money_to_string(dec_t *d)
{
    return formatted(d, [d](char *out) {
        return dkw_rt.vlm_zq_format_money(out, static_cast<int32_t>(TEXT_SIZE), d, nullptr);
    });
}

VLM_API int32_t tq_date_to_binary(TQ_LVARCHAR *v)
{
    const char *text = value_text_of(v);
    return text != nullptr ? tq_string_to_date(text) : -1;
}

VLM_API dtime_t *tq_datetime_to_binary(TQ_LVARCHAR *v)
{
    const char *text = value_text_of(v);
    return text != nullptr ? tq_string_to_datetime(text, nullptr) : nullptr;
}

VLM_API dec_t *tq_decimal_to_binary(TQ_LVARCHAR *v)
{
    const char *text = value_text_of(v);
    return text != nullptr ? tq_string_to_decimal(text) : nullptr;
}

VLM_API dec_t *tq_money_to_binary(TQ_LVARCHAR *v)
{
    const char *text = value_text_of(v);
    return text != nullptr ? tq_string_to_money(text) : nullptr;
}

VLM_API TQ_LVARCHAR *tq_binary_to_date(int32_t date) { return as_value(tq_date_to_string(date)); }
VLM_API TQ_LVARCHAR *tq_binary_to_datetime(dtime_t *dt) { return as_value(tq_datetime_to_string(dt)); }
VLM_API TQ_LVARCHAR *tq_binary_to_decimal(dec_t *d) { return as_value(tq_decimal_to_string(d)); }
VLM_API TQ_LVARCHAR *tq_binary_to_money(dec_t *d) { return as_value(tq_money_to_string(d)); }

} // extern "C"
