// Number and money conventions of a locale context: the formatting record built once per
// context from DBMONEY or, without it, from the locale's numeric and monetary conventions,
// and the accessors of its separators and currency symbols.
#include "core/lvx_value_seams.h"

#include "core/cfg_getenv.h"
#include "core/tcb.h"
#include "genlib/number_text.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"
#include "vlmdefs.h"
#include "zq_chars.h"
#include "zq_langinfo.h"
#include "zq_locale.h"
#include "zq_text.h"

#include <cstring>

namespace {

// Currency symbols taken from DBMONEY or the locale keep at most this many bytes.
constexpr size_t symbol_room = 28;

// The byte count of the character at p within n bytes; 0 at the end, -1 for a byte that
// starts no character.
int32_t char_len(zq_locale *loc, const char *p, size_t n)
{
    if (n == 0 || *p == '\0')
        return 0;
    const int32_t len =
        zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(p), static_cast<int32_t>(n));
    return len > 0 ? len : -1;
}

// Copies the first character of src into dst (cap bytes with the terminator).  A byte that
// starts no character is copied alone, so that the check of the finished record finds it.
void copy_first_char(zq_locale *loc, const char *src, char *dst, size_t cap)
{
    const size_t n = src != nullptr ? std::strlen(src) : 0;
    int32_t len = char_len(loc, src != nullptr ? src : "", n);
    if (len < 0 || static_cast<size_t>(len) >= cap)
        len = n > 0 ? 1 : 0;
    if (len > 0)
        std::memcpy(dst, src, static_cast<size_t>(len));
    dst[len] = '\0';
}

// Copies whole characters of src into dst while at most `room` bytes are taken.
void copy_chars(zq_locale *loc, const char *src, char *dst, size_t room)
{
    size_t at = 0;
    const size_t n = src != nullptr ? std::strlen(src) : 0;
    while (at < n) {
        const int32_t len = char_len(loc, src + at, n - at);
        const size_t step = len > 0 ? static_cast<size_t>(len) : 1;
        if (at + step > room)
            break;
        std::memcpy(dst + at, src + at, step);
        at += step;
    }
    dst[at] = '\0';
}

void copy_grouping(const char *src, char *dst)
{
    size_t n = 0;
    if (src != nullptr)
        while (n < 3 && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    dst[n] = '\0';
}

// The conventions of the locale copied into the record, one character of each separator
// and sign.
void copy_conventions(zq_locale *loc, lvx_numfmt *f)
{
    const zq_lc_conv *cv = zq_localeconv(loc);
    *f = lvx_numfmt{};
    if (cv == nullptr)
        return;
    copy_first_char(loc, cv->decimal_point, f->decsep, sizeof f->decsep);
    std::memcpy(f->decpoint, f->decsep, sizeof f->decpoint);
    copy_first_char(loc, cv->thousands_sep, f->thousep, sizeof f->thousep);
    copy_grouping(cv->grouping, f->grouping);
    copy_chars(loc, cv->int_curr_symbol, f->int_curr_symbol, sizeof f->int_curr_symbol - 1);
    copy_chars(loc, cv->currency_symbol, f->curr_symbol, sizeof f->curr_symbol - 1);
    const bool has_mon_point = cv->mon_decimal_point != nullptr && cv->mon_decimal_point[0] != '\0';
    copy_first_char(loc, has_mon_point ? cv->mon_decimal_point : cv->decimal_point, f->mon_decsep,
                    sizeof f->mon_decsep);
    const bool has_mon_sep = cv->mon_thousands_sep != nullptr && cv->mon_thousands_sep[0] != '\0';
    copy_first_char(loc, has_mon_sep ? cv->mon_thousands_sep : cv->thousands_sep, f->mon_thousep,
                    sizeof f->mon_thousep);
    copy_grouping(cv->mon_grouping, f->mon_grouping);
    copy_first_char(loc, cv->positive_sign, f->pos_sign, sizeof f->pos_sign);
    copy_first_char(loc, cv->negative_sign, f->neg_sign, sizeof f->neg_sign);
    f->int_frac_digits = cv->int_frac_digits;
    f->frac_digits = cv->frac_digits;
    f->p_cs_precedes = cv->p_cs_precedes;
    f->p_sep_by_space = cv->p_sep_by_space;
    f->n_cs_precedes = cv->n_cs_precedes;
    f->n_sep_by_space = cv->n_sep_by_space;
    f->p_sign_posn = cv->p_sign_posn;
    f->n_sign_posn = cv->n_sign_posn;
}

// Keeps the DBMONEY text the record was built from among the context's effective values.
// False when memory runs out.
bool keep_dbmoney(lvx_settings *st, const char *text)
{
    char *&slot = st->values[LVX_DBMONEY];
    if (slot == nullptr || std::strcmp(slot, text) != 0) {
        const size_t n = std::strlen(text) + 1;
        auto *copy = static_cast<char *>(crtv_malloc(n));
        if (copy == nullptr)
            return false;
        std::memcpy(copy, text, n);
        crtv_free(slot);
        slot = copy;
    }
    st->defaulted &= ~(1 << LVX_DBMONEY);
    return true;
}

void set_text(char *dst, const char *src, size_t cap)
{
    const size_t n = std::strlen(src) < cap - 1 ? std::strlen(src) : cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// DBMONEY: the front currency symbol up to a '.' or ',', which becomes the decimal
// separator (numeric and monetary alike), then the back symbol.  Digits cannot stand in a
// symbol: in the front one they become '*', in the back one they are left out.
void apply_dbmoney(zq_locale *loc, const char *text, lvx_settings *st, lvx_numfmt *f)
{
    const size_t n = std::strlen(text);
    size_t at = 0;
    size_t front = 0;   // bytes of the front part used, skipped invalid bytes included
    size_t stored = 0;
    char sep[8] = {};
    while (at < n) {
        const int32_t len = char_len(loc, text + at, n - at);
        if (len < 0) {
            if (front + 1 > symbol_room)
                break;
            ++at;
            ++front;
            continue;
        }
        const char c = text[at];
        if (len == 1 && (c == '.' || c == ',')) {
            sep[0] = c;
            ++at;
            break;
        }
        if (front + static_cast<size_t>(len) > symbol_room)
            break;
        if (len == 1 && c >= '0' && c <= '9')
            st->front_currency[stored++] = '*';
        else
            for (int32_t k = 0; k < len; ++k)
                st->front_currency[stored++] = text[at + k];
        at += static_cast<size_t>(len);
        front += static_cast<size_t>(len);
    }
    st->front_currency[stored] = '\0';
    if (sep[0] == '\0' && at < n) {
        // The front part is full: the next character is the separator, whatever it is.
        const int32_t len = char_len(loc, text + at, n - at);
        const size_t take = len > 0 && static_cast<size_t>(len) < sizeof sep ? static_cast<size_t>(len) : 1;
        std::memcpy(sep, text + at, take);
        at += take;
    }
    if (sep[0] != '\0') {
        set_text(f->decsep, sep, sizeof f->decsep);
        set_text(f->mon_decsep, sep, sizeof f->mon_decsep);
    }
    size_t back = 0;
    while (at < n) {
        const int32_t len = char_len(loc, text + at, n - at);
        if (len < 0 || back + static_cast<size_t>(len) > symbol_room)
            break;
        if (!(len == 1 && text[at] >= '0' && text[at] <= '9')) {
            std::memcpy(st->back_currency + back, text + at, static_cast<size_t>(len));
            back += static_cast<size_t>(len);
        }
        at += static_cast<size_t>(len);
    }
    st->back_currency[back] = '\0';
    if (stored != 0)
        f->p_cs_precedes = 1;
    set_text(f->curr_symbol, back != 0 ? st->back_currency : st->front_currency,
             sizeof f->curr_symbol);
    const char *thousands = std::strcmp(f->mon_decsep, ",") == 0 ? "." : ",";
    set_text(f->thousep, thousands, sizeof f->thousep);
    set_text(f->mon_thousep, thousands, sizeof f->mon_thousep);
}

// The byte length of a one-character field and, when asked, its display width; a field
// that is not one valid character is replaced by `fallback`.
int32_t check_char(zq_locale *loc, char *field, size_t cap, const char *fallback,
                   int32_t *width = nullptr)
{
    const size_t n = std::strlen(field);
    const int32_t len = char_len(loc, field, n);
    if (n == 0 || len < 0 || static_cast<size_t>(len) != n) {
        set_text(field, fallback, cap);
    }
    const auto bytes = static_cast<int32_t>(std::strlen(field));
    if (width != nullptr) {
        const int32_t w = bytes == 0 ? 0 : zq_mbwidth(loc, reinterpret_cast<const unsigned char *>(field));
        *width = w > 0 ? w : bytes;
    }
    return bytes;
}

// An optional field: empty stays empty, an invalid character becomes `fallback`.
int32_t check_optional(zq_locale *loc, char *field, size_t cap, const char *fallback)
{
    return field[0] == '\0' ? 0 : check_char(loc, field, cap, fallback);
}

void finish_lengths(zq_locale *loc, lvx_numfmt *f)
{
    f->decsep_len = check_char(loc, f->decsep, sizeof f->decsep, ".", &f->decsep_width);
    f->mon_decsep_len = check_char(loc, f->mon_decsep, sizeof f->mon_decsep, ".", &f->mon_decsep_width);
    f->thousep_len = check_optional(loc, f->thousep, sizeof f->thousep, "");
    f->mon_thousep_len = check_optional(loc, f->mon_thousep, sizeof f->mon_thousep, "");
    f->pos_sign_len = check_optional(loc, f->pos_sign, sizeof f->pos_sign, "+");
    // A number needs a way to be negative: an empty negative sign is "-".
    f->neg_sign_len = check_char(loc, f->neg_sign, sizeof f->neg_sign, "-");
    f->decpoint_len = check_optional(loc, f->decpoint, sizeof f->decpoint, "");
}

bool is_ready(const lvx_settings *st)
{
    return __atomic_load_n(&st->money_ready, __ATOMIC_ACQUIRE) != LVX_MONEY_UNBUILT;
}

} // namespace

int32_t numfmt_build(lvx_context *ctx)
{
    lvx_settings *st = ctx != nullptr ? ctx->settings : nullptr;
    if (st == nullptr || st->numfmt == nullptr)
        return -1;
    if (is_ready(st))
        return 0;
    // Threads of one context build its record one at a time; the lock is recursive, so the
    // binding may call this while it holds it for the load.
    os_mutex_guard hold(lvx_init_lock);
    if (!hold.held())
        return -1;
    int32_t rc = 0;
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    if (is_ready(st)) {
        // built meanwhile
    } else if (loc == nullptr) {
        rc = -1;
    } else {
        lvx_numfmt f{};
        copy_conventions(loc, &f);
        st->front_currency[0] = '\0';
        st->back_currency[0] = '\0';
        int16_t ready = LVX_MONEY_FROM_LOCALE;
        const char *dbmoney = vlm_getenv("DBMONEY");
        if (dbmoney != nullptr && dbmoney[0] != '\0') {
            if (!keep_dbmoney(st, dbmoney)) {
                rc = -1;
            } else {
                apply_dbmoney(loc, dbmoney, st, &f);
                ready = LVX_MONEY_FROM_DBMONEY;
            }
        } else {
            char *target = f.p_cs_precedes == 1 ? st->front_currency : st->back_currency;
            copy_chars(loc, f.curr_symbol, target, symbol_room);
        }
        if (rc == 0) {
            finish_lengths(loc, &f);
            *st->numfmt = f;
            __atomic_store_n(&st->money_ready, ready, __ATOMIC_RELEASE);
        }
    }
    return rc;
}

int32_t numfmt_current(const lvx_numfmt **fmt)
{
    if (rt_check_alltcb() == nullptr)
        return NUMTEXT_E_NOTCB;
    lvx_context *ctx = get_lvx_env();
    lvx_settings *st = ctx != nullptr ? ctx->settings : nullptr;
    if (st == nullptr || st->numfmt == nullptr)
        return -1;
    if (!is_ready(st) || lvx_loaded_modes(st) == 0) {
        const int32_t rc = lvx_init();
        if (rc != 0)
            return rc < 0 ? rc : -1;
        if (numfmt_build(ctx) != 0)
            return -1;
    }
    *fmt = st->numfmt;
    return 0;
}

int32_t lvx_money_setup(lvx_context *ctx) { return numfmt_build(ctx); }

int32_t rloadlconv()
{
    lvx_context *ctx = get_lvx_env();
    if (ctx == nullptr || ctx->locale == nullptr || ctx->settings->numfmt == nullptr)
        return -1;
    copy_conventions(static_cast<zq_locale *>(ctx->locale), ctx->settings->numfmt);
    return 0;
}

int32_t lvx_fracdigits()
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0)
        return 2;
    const int32_t v = f->frac_digits;
    if (v == 127)   // the locale gives none: money keeps two places
        return 2;
    return v < 0 ? 0 : (v > 32 ? 32 : v);
}

namespace {
// The settings of the calling thread's context with its conventions built; null when they
// cannot be.
lvx_settings *money_settings()
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0)
        return nullptr;
    return get_lvx_env()->settings;
}

char empty_text[1];
} // namespace

// Builds the number and money conventions of the calling thread's locale context once.
// 0 when built (now or before); -406 without a thread block; -1 when the locale cannot be
// loaded.
extern "C" VLM_API int32_t rmoninit()
{
    const lvx_numfmt *f = nullptr;
    const int32_t rc = numfmt_current(&f);
    if (rc == 0 || rc == NUMTEXT_E_NOTCB)
        return rc;
    return -1;
}

// The decimal and thousands separators and the front and back currency symbols of the
// calling thread's locale context (DBMONEY or the locale's); empty texts when the context
// cannot be loaded.  The texts belong to the context.
extern "C" VLM_API char *Mondecm()
{
    lvx_settings *st = money_settings();
    return st != nullptr ? st->numfmt->decsep : empty_text;
}

extern "C" VLM_API char *Monsep()
{
    lvx_settings *st = money_settings();
    return st != nullptr ? st->numfmt->thousep : empty_text;
}

extern "C" VLM_API char *fnmonfront()
{
    lvx_settings *st = money_settings();
    return st != nullptr ? st->front_currency : empty_text;
}

extern "C" VLM_API char *fnmonback()
{
    lvx_settings *st = money_settings();
    return st != nullptr ? st->back_currency : empty_text;
}
