// Locale information: information items by number, the conventions record, the byte-length
// bounds of the code set, and the version texts.
#include <climits>

#include "lc_category.h"
#include "lc_datetime.h"
#include "lc_files.h"
#include "lc_support.h"
#include "lc_trie.h"
#include "zq_langinfo.h"

namespace {

// The calendar table: the names the time section gives, in both forms, by kind.
struct calendar_name {
    // Both forms end in a newline, which is part of the text handed to the caller.
    const char *text;
    const zq_wchar *wide;
    int32_t kind;
};

// The wide forms are spelled value by value because a zq_wchar is a 32-bit value, while the width
// of an L"" literal depends on the platform. Each must match its narrow partner in the table
// below, newline included.
constexpr zq_wchar gregorian_w[] = {'g', 'r', 'e', 'g', 'o', 'r', 'i', 'a', 'n', '\n', 0};
constexpr zq_wchar hebrew_w[] = {'h', 'e', 'b', 'r', 'e', 'w', '\n', 0};
constexpr zq_wchar islamic_w[] = {'i', 's', 'l', 'a', 'm', 'i', 'c', '\n', 0};
constexpr zq_wchar arabic_w[] = {'a', 'r', 'a', 'b', 'i', 'c', '\n', 0};

constexpr calendar_name calendar_names[] = {{"gregorian\n", gregorian_w, 1},
                                            {"hebrew\n", hebrew_w, 2},
                                            {"islamic\n", islamic_w, 3},
                                            {"arabic\n", arabic_w, 4}};

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const calendar_name *calendar_entry(int32_t kind)
{
    for (const calendar_name &c : calendar_names)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

// One information item in both forms.
struct item_text {
    const char *text;
    const zq_wchar *wide;
};

// The texts of an item; false (error 9 set for a month beyond the locale's) when there is
// none to give.
bool langinfo_item(zq_locale *ctx, int32_t item, item_text &out)
{
    // A false return here stores no error and leaves out untouched, so callers must pass in a
    // zeroed record.
    if (ctx == nullptr || item < 0 || item > ZQ_LANGINFO_LAST)
        return false;
    const zq_lc_time &t = ctx->lc_time;
    const zq_lc_values &v = ctx->lc_values;
    // Item numbers in a block are consecutive, so the distance from the first one is the array
    // index: ZQ_DAY_1 + 2 gives day[2] and day_w[2].
    if (item >= ZQ_DAY_1 && item < ZQ_DAY_1 + 7) {
        out = {t.day[item - ZQ_DAY_1], t.day_w[item - ZQ_DAY_1]};
        return true;
    }
    if (item >= ZQ_ABDAY_1 && item < ZQ_ABDAY_1 + 7) {
        out = {t.abday[item - ZQ_ABDAY_1], t.abday_w[item - ZQ_ABDAY_1]};
        return true;
    }
    // The block spans ZQ_MAX_MONTHS numbers whatever the locale uses, so mon_count has to be
    // checked as well. With mon_count 12, index 11 is the last one served and any later number in
    // the block stores the error.
    if (item >= ZQ_MON_1 && item < ZQ_MON_1 + ZQ_MAX_MONTHS) {
        int32_t i = item - ZQ_MON_1;
        if (i >= t.mon_count || t.mon == nullptr) {
            zq_set_error(ctx, ZQ_EBADARG);
            return false;
        }
        // A missing wide array still counts as success: the narrow text is given and the wide one
        // is null.
        out = {t.mon[i], t.mon_w != nullptr ? t.mon_w[i] : nullptr};
        return true;
    }
    if (item >= ZQ_ABMON_1 && item < ZQ_ABMON_1 + ZQ_MAX_MONTHS) {
        // The wide copies of the abbreviated names are as many as the full names.
        int32_t i = item - ZQ_ABMON_1;
        if (i >= t.abmon_count || t.abmon == nullptr) {
            zq_set_error(ctx, ZQ_EBADARG);
            return false;
        }
        // The bound on mon_count keeps the read inside abmon_w. With abmon_count 13 and mon_count
        // 12, index 12 gives the narrow name and a null wide one.
        out = {t.abmon[i], t.abmon_w != nullptr && i < t.mon_count ? t.abmon_w[i] : nullptr};
        return true;
    }
    switch (item) {
    case ZQ_D_T_FMT: out = {t.d_t_fmt, t.d_t_fmt_w}; return true;
    case ZQ_RADIXCHAR: out = {v.decimal_point, v.decimal_point_w}; return true;
    case ZQ_THOUSEP: out = {v.thousands_sep, v.thousands_sep_w}; return true;
    // The message numbers start at 1 and the array at 0, hence index 2 for ZQ_MSG_3.
    case ZQ_MSG_3: out = {v.msg_texts[2].text, v.msg_texts[2].wide}; return true;
    case ZQ_MSG_4: out = {v.msg_texts[3].text, v.msg_texts[3].wide}; return true;
    case ZQ_CRNCYSTR: out = {v.currency_symbol, v.currency_symbol_w}; return true;
    case ZQ_CODESET:
        // cs_names is indexed by category number less 2, and the numeric category's entry answers
        // for the whole locale.
        out = {ctx->cs_names[ZQ_LC_NUMERIC - 2], ctx->cs_names_w[ZQ_LC_NUMERIC - 2]};
        return true;
    case ZQ_D_FMT: out = {t.d_fmt, t.d_fmt_w}; return true;
    case ZQ_T_FMT: out = {t.t_fmt, t.t_fmt_w}; return true;
    case ZQ_T_FMT_AMPM: out = {t.t_fmt_ampm, t.t_fmt_ampm_w}; return true;
    case ZQ_AM_STR: out = {t.am, t.am_w}; return true;
    case ZQ_PM_STR: out = {t.pm, t.pm_w}; return true;
    case ZQ_ERA: out = {t.era_joined, t.era_joined_w}; return true;
    case ZQ_ERA_D_FMT: out = {t.era_d_fmt, t.era_d_fmt_w}; return true;
    case ZQ_ERA_D_T_FMT: out = {t.era_d_t_fmt, t.era_d_t_fmt_w}; return true;
    case ZQ_ERA_T_FMT: out = {t.era_t_fmt, t.era_t_fmt_w}; return true;
    case ZQ_ALT_DIGITS: out = {t.alt_digits_joined, t.alt_digits_joined_w}; return true;
    case ZQ_MSG_1: out = {v.msg_texts[0].text, v.msg_texts[0].wide}; return true;
    case ZQ_MSG_2: out = {v.msg_texts[1].text, v.msg_texts[1].wide}; return true;
    case ZQ_CALENDAR: {
        // A calendar kind outside 1 to 4 has no text, and no error is stored for it.
        const calendar_name *c = calendar_entry(t.calendar);
        if (c == nullptr)
            return false;
        out = {c->text, c->wide};
        return true;
    }
    default: return false;
    }
}

// The measured length of a wide time format; -1 with the error word set.
int32_t measured_expansion(zq_locale *ctx, int32_t mode, const zq_wchar *fmt, bool bytes)
{
    if (mode != 1)
        return zq_fail(ctx, ZQ_EBADARG);
    int64_t count = 0;
    int32_t e = zq_tf_measure(ctx, fmt, bytes, &count);
    // A positive result is an error number still to be stored; a negative one is passed on as -1
    // with nothing stored here.
    if (e != 0)
        return e > 0 ? zq_fail(ctx, e) : -1;
    // The count is kept in 64 bits so that this test can come before the narrowing: 2147483648 is
    // refused instead of turning negative.
    if (count > INT32_MAX)
        return zq_fail(ctx, ZQ_ERANGE);
    return static_cast<int32_t>(count);
}

} // namespace

VLM_API const char *zq_nl_langinfo(zq_locale *ctx, int32_t item)
{
    // Starting from nulls means an item without a wide copy reads as null, just like an item that
    // is not found.
    item_text t{};
    return langinfo_item(ctx, item, t) ? t.text : nullptr;
}

VLM_API const zq_wchar *zq_wc_nl_langinfo(zq_locale *ctx, int32_t item)
{
    item_text t{};
    return langinfo_item(ctx, item, t) ? t.wide : nullptr;
}

// Hands out the context's own record, not a copy, so it lasts only as long as the context and must
// not be freed.
VLM_API zq_lc_conv *zq_localeconv(zq_locale *ctx) { return ctx != nullptr ? &ctx->lc_conv : nullptr; }

VLM_API int32_t zq_mb_loc_max(zq_locale *ctx)
{
    if (ctx == nullptr)
        return -1;
    int32_t n = zq_mbtree_maxlen(ctx->ctype_map);
    // A length outside 1 to ZQ_MB_MAX falls back to 1, so callers with a context get a usable
    // character size.
    return n >= 1 && n <= ZQ_MB_MAX ? n : 1;
}

VLM_API int32_t zq_mb_loc_min(zq_locale *ctx)
{
    if (ctx == nullptr)
        return -1;
    // Without any mapped characters there is no shortest one to measure, so the answer is one
    // byte.
    if (ctx->ctype_map == nullptr || zq_mbtree_empty(ctx->ctype_map))
        return 1;
    int32_t n = zq_mbtree_minlen(ctx->ctype_map);
    return n >= 1 && n <= ZQ_MB_MAX ? n : 1;
}

VLM_API int32_t zq_mbsfmtexpand(zq_locale *ctx, int32_t mode, const char *fmt)
{
    if (ctx == nullptr)
        return -1;
    // The mode is tested before the conversion so that a bad one costs no allocation. It also wins
    // over a null format: both wrong together give ZQ_EBADARG.
    if (mode != 1)
        return zq_fail(ctx, ZQ_EBADARG);
    if (fmt == nullptr)
        return zq_fail(ctx, ZQ_ENOOPEN);
    zq_wchar *wide = nullptr;
    if (zq_to_wide_text(ctx, &wide, fmt) != 0)
        return -1;
    // The measuring works on wide text, so the format is converted first, and the true flag asks
    // for the result in bytes.
    int32_t n = measured_expansion(ctx, mode, wide, true);
    // The converted copy belongs to this function and is released whether or not the measuring
    // succeeded.
    zq_mem_free(wide);
    return n;
}

VLM_API int32_t zq_wcsfmtexpand(zq_locale *ctx, int32_t mode, const zq_wchar *fmt)
{
    if (ctx == nullptr)
        return -1;
    return measured_expansion(ctx, mode, fmt, false);
}

VLM_API const char *zq_version(void) { return "lvxlib-3.12.TC1"; }

VLM_API const char *zq_cm_version(void) { return ZQ_CM_VERSION; }

VLM_API const char *zq_lc_version(void) { return ZQ_LC_VERSION; }

VLM_API const char *zq_cv_version(void) { return ZQ_CV_VERSION; }
