// The date layout of a locale context: DBDATE, ZQ_DATE, the en_us rule, the locale's date
// format or the built-in month-day-year default, chosen when the context is bound (or on
// the first DATE text of a context bound before the choice was made).
#include "core/cfg_getenv.h"
#include "core/lvx_value_seams.h"
#include "core/tcb.h"
#include "genlib/date_text.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"
#include "zq_langinfo.h"
#include "zq_locale.h"

#include <cstring>
#include <string>

namespace {

// Chooses the format text, field order and era kind for dates and stores them in a context's
// settings. Callers start at date_context, which finds the context and, if its layout is not
// ready, runs lvx_choose_date_format under lvx_init_lock; rgetdatefmt then reads the stored
// result. The flag date_format_set publishes the layout: it is cleared before the other fields
// change and set with release order after the last of them is written. The settings own the format
// text, which is freed at the next choice.
constexpr char default_format[] = "%m/%d/%iY";
constexpr int32_t mdy_order[3] = {DATE_FIELD_MONTH, DATE_FIELD_DAY, DATE_FIELD_YEAR};

struct date_layout {
    std::string fmt;
    int32_t order[3] = {0, 0, 0};
    int32_t era_kind = 0;
};

bool is_upper_y(char c) { return c == 'Y'; }

// Converts a DBDATE value into a format and field order; false for a malformed value.
bool dbdate_layout(const char *v, date_layout *out)
{
    char era_style = 0;    // 'E' era names, 'G' era second names
    int32_t era_kind = 0;
    int32_t fields[3] = {0, 0, 0};
    int32_t year_digits = 0;
    int n = 0;
    const char *p = v;
    while (n < 3) {
        const char c = *p;
        if (c == 'D' || c == 'd') {
            fields[n++] = DATE_FIELD_DAY;
            ++p;
        } else if (c == 'M' || c == 'm') {
            fields[n++] = DATE_FIELD_MONTH;
            ++p;
        } else if ((c == 'E' || c == 'e' || c == 'G' || c == 'g' || c == 'N' || c == 'n') &&
                   is_upper_y(p[1])) {
            // Takes only the prefix letter; the Y is read on the next turn, where era_style lets
            // it stand without a digit count and mean two digits. So "EY4" becomes "%EC%04.4Ey"
            // with era kind 3. A lowercase y after the prefix makes the value malformed.
            era_style = (c == 'E' || c == 'e') ? 'E' : 'G';
            era_kind = (c == 'N' || c == 'n') ? 1 : 3;
            ++p;
        } else if (c == 'Y' || c == 'y') {
            const char w = p[1];
            if (w == '4') {
                year_digits = 4;
                p += 2;
            } else if (w == '2' || w == 'Y' || w == 'y') {
                year_digits = 2;
                p += 2;
            } else if (era_style != 0) {
                year_digits = 2;
                ++p;
            } else {
                return false;
            }
            fields[n++] = DATE_FIELD_YEAR;
        } else {
            return false;
        }
    }
    // Counts by field constant, so those constants must stay below 4. Three letters alone are not
    // enough: "DDM" counts two days and no year and is refused.
    int seen[4] = {0, 0, 0, 0};
    for (int32_t f : fields)
        ++seen[f];
    if (seen[DATE_FIELD_DAY] != 1 || seen[DATE_FIELD_MONTH] != 1 || seen[DATE_FIELD_YEAR] != 1)
        return false;
    char sep = '/';
    if (*p == ',' || *p == '-' || *p == '.' || *p == '/' || *p == '0') {
        // A '0' asks for no separator, so "MDY40" gives "%m%d%iY"; with no separator character at
        // all, '/' stays.
        sep = *p == '0' ? '\0' : *p;
        ++p;
    }
    static const struct {
        const char *text;
        char style;
        int32_t kind;
    } designators[] = {{"C1", 'G', 2}, {"C2", 'E', 2}, {"J1", 'G', 1}, {"J2", 'E', 1}};
    // A designator replaces the style and kind set by a prefix. "Y2MD/C1" gives style 'G' and kind
    // 2, hence "%Eg%02.2Ey/%m/%d". Text that matches no designator is ignored.
    for (const auto &d : designators)
        if (std::strncmp(p, d.text, 2) == 0) {
            era_style = d.style;
            era_kind = d.kind;
        }
    std::string fmt;
    for (int i = 0; i < 3; ++i) {
        switch (fields[i]) {
        case DATE_FIELD_DAY: fmt += "%d"; break;
        case DATE_FIELD_MONTH: fmt += "%m"; break;
        default:
            if (era_style == 0)
                fmt += year_digits == 4 ? "%iY" : "%iy";
            else
                fmt += std::string(era_style == 'E' ? "%EC" : "%Eg") +
                       (year_digits == 4 ? "%04.4Ey" : "%02.2Ey");
        }
        if (i < 2 && sep != '\0')
            fmt += sep;
    }
    out->fmt = std::move(fmt);
    std::memcpy(out->order, fields, sizeof fields);
    out->era_kind = era_style != 0 ? era_kind : 0;
    return true;
}

// The client locale's time category file name begins with the language directory; the
// en_us default keeps the four-digit year of the built-in layout.
bool time_category_is_en_us(const zq_locale *loc)
{
    if (loc == nullptr)
        return false;
    const char *name = loc->cat_files[ZQ_LC_TIME - 2];
    return std::strncmp(name, "en_us", 5) == 0;
}

bool calendar_is_gregorian(zq_locale *loc)
{
    const char *cal = loc != nullptr ? zq_nl_langinfo(loc, ZQ_CALENDAR) : nullptr;
    return cal != nullptr && std::strncmp(cal, "gregorian", 9) == 0;
}

char *heap_copy(const std::string &s)
{
    // Allocated with crtv_malloc because lvx_choose_date_format releases the old text with
    // crtv_free. The extra byte holds the terminating NUL.
    auto *p = static_cast<char *>(crtv_malloc(s.size() + 1));
    if (p != nullptr)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

bool layout_ready(const lvx_settings *st)
{
    // The acquire load pairs with the release store that ends the choice, so the pointer is looked
    // at only after the flag is seen set.
    return __atomic_load_n(&st->date_format_set, __ATOMIC_ACQUIRE) != 0 &&
           st->date_format != nullptr;
}

} // namespace

// Takes no lock itself; date_context calls it with lvx_init_lock held. On an error the flag stays
// 0 and the format null, so the next date_context call chooses again.
int32_t lvx_choose_date_format(lvx_context *ctx)
{
    lvx_settings *st = ctx->settings;
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    __atomic_store_n(&st->date_format_set, 0, __ATOMIC_RELEASE);
    crtv_free(st->date_format);
    st->date_format = nullptr;
    st->era_kind = 0;
    st->dbdate_style = 0;
    for (int32_t &f : st->field_order)
        f = 0;
    st->gregorian = calendar_is_gregorian(loc) ? 1 : 0;

    date_layout layout;
    // Style 1 marks a layout whose field order is known. Formats from ZQ_DATE or the locale are
    // not parsed for their order, so they set 0.
    int32_t style = 1;
    const char *dbdate = vlm_getenv("DBDATE");
    const char *zq_date = vlm_getenv("ZQ_DATE");
    const char *locale_fmt = nullptr;
    if (dbdate != nullptr && dbdate[0] != '\0') {
        // A malformed DBDATE ends the choice with an error; it does not fall through to ZQ_DATE or
        // the locale.
        if (!dbdate_layout(dbdate, &layout))
            return DATE_E_FORMAT;
    } else if (zq_date != nullptr && zq_date[0] != '\0') {
        layout.fmt = zq_date;
        style = 0;
    } else if (time_category_is_en_us(loc)) {
        layout.fmt = default_format;
        std::memcpy(layout.order, mdy_order, sizeof mdy_order);
    } else if (loc != nullptr && (locale_fmt = zq_nl_langinfo(loc, ZQ_D_FMT)) != nullptr &&
               locale_fmt[0] != '\0') {
        layout.fmt = locale_fmt;
        style = 0;
    } else {
        layout.fmt = default_format;
        std::memcpy(layout.order, mdy_order, sizeof mdy_order);
    }
    char *fmt = heap_copy(layout.fmt);
    if (fmt == nullptr)
        return DATE_E_NOMEM;
    st->date_format = fmt;
    std::memcpy(st->field_order, layout.order, sizeof layout.order);
    st->era_kind = layout.era_kind;
    st->dbdate_style = style;
    __atomic_store_n(&st->date_format_set, 1, __ATOMIC_RELEASE);
    return 0;
}

int32_t date_context(lvx_context **out)
{
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return DATE_E_LOCALE;
    if (lvx_init() != 0) {
        const int32_t err = get_lvxerrno_tcb(root);
        return err != 0 ? err : DATE_E_LOCALE;
    }
    lvx_context *ctx = get_lvx_env();
    if (ctx == nullptr || ctx->settings == nullptr || ctx->locale == nullptr)
        return DATE_E_LOCALE;
    lvx_settings *st = ctx->settings;
    if (!layout_ready(st)) {
        // Threads of one context choose its layout one at a time; the lock is recursive.
        int32_t rc = 0;
        {
            os_mutex_guard hold(lvx_init_lock);
            if (!hold.held())
                return DATE_E_LOCALE;
            // Another thread may have finished the choice while this one waited for the lock.
            // Choosing again would free the format text that thread may already be using.
            if (!layout_ready(st))
                rc = lvx_choose_date_format(ctx);
        }
        if (rc != 0)
            return rc;
    }
    *out = ctx;
    return 0;
}

// Lends the settings' own text: the caller must not free it, and it lasts only until the next
// choice for this context.
int32_t rgetdatefmt(lvx_context *ctx, const char **fmt, int32_t order[3], int32_t *era_kind)
{
    const lvx_settings *st = ctx->settings;
    if (!layout_ready(st))
        return DATE_E_FORMAT;
    *fmt = st->date_format;
    // For style 0 neither order nor *era_kind is written, so callers must set them beforehand if
    // they read them afterwards.
    if (st->dbdate_style == 1) {
        if (order != nullptr)
            std::memcpy(order, st->field_order, sizeof st->field_order);
        if (era_kind != nullptr)
            *era_kind = st->era_kind;
    }
    return 0;
}

