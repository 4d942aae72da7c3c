// A DATETIME display format reduced to the fields of a qualifier, for reading DATETIME text
// in the locale's layout under USE_DTENV.
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "oslib/crt_vector.h"
#include "zq_datetime.h"
#include "zq_locale.h"

#include <cstring>
#include <string>

namespace {

// Cuts a display format down to the conversions that a DATETIME qualifier covers. expand first
// replaces composite conversions, using the locale's own formats where there is one, so that
// dt_reduce_format can judge each field by itself through unit_of. dtqualfmt is the entry that
// supplies the display format and the current locale; dt_reduce_format works on whatever format
// and locale it is given.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The composite conversions spelt out: %D, %R, %T, and the locale's %c, %x, %X, %r and era
// forms.  Nested composites are spelt out once more (the locale's formats use %T and the
// like).
std::string expand(zq_locale *loc, const char *fmt, int depth)
{
    std::string r;
    const bool eras = loc != nullptr && zq_get_era_count(loc) > 0;
    for (const char *p = fmt; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') {
            r += *p;
            continue;
        }
        const char *q = p + 1;
        const bool era = *q == 'E' && q[1] != '\0';
        const char c = era ? q[1] : *q;
        const char *with = nullptr;
        std::string local;
        if (!era && c == 'D')
            with = "%m/%d/%y";
        else if (!era && c == 'R')
            with = "%H:%M";
        else if (!era && c == 'T')
            with = "%H:%M:%S";
        else if (loc != nullptr && depth < 4 && std::strchr("cxXr", c) != nullptr && (!era || c != 'r')) {
            // The era forms use the locale's era formats only when it defines eras; otherwise %Ec,
            // %Ex and %EX expand like %c, %x and %X.
            int32_t item = c == 'c' ? 0 : c == 'x' ? 61 : c == 'X' ? 62 : 63;
            if (era && eras)
                item = c == 'c' ? 68 : c == 'x' ? 67 : 69;
            const char *lf = zq_get_ltime_fmts(loc, item);
            if (lf != nullptr && lf[0] != '\0') {
                // The depth limit ends the recursion if locale formats refer to each other. The
                // text is held in local because with only points into it.
                local = expand(loc, lf, depth + 1);
                with = local.c_str();
            }
        }
        if (with != nullptr) {
            r += with;
            p = era ? q + 1 : q;
            continue;
        }
        r += *p;
    }
    return r;
}

// The unit of a conversion letter for the reduction, or -1 when it is kept by other rules.
int32_t unit_of(char c)
{
    switch (c) {
    case 'C': case 'Y': case 'y': case 'g': return TU_YEAR;
    case 'B': case 'b': case 'h': case 'm': return TU_MONTH;
    case 'd': case 'e': return TU_DAY;
    case 'H': case 'I': case 'p': return TU_HOUR;
    case 'M': return TU_MINUTE;
    case 'S': return TU_SECOND;
    default: return -1;
    }
}

} // namespace

int32_t dtqualfmt(int32_t q, const char *fmt, std::string *out)
{
    std::string source;
    if (fmt != nullptr) {
        source = fmt;
    } else {
        char *display = nullptr;
        if (const int32_t rc = rgetdtfmt(&display); rc != 0)
            return rc;
        // The format is copied first because rgetdtfmt hands over an allocation that has to be
        // freed here.
        source = display;
        crtv_free(display);
    }
    lvx_context *ctx = get_lvx_env();
    dt_reduce_format(ctx != nullptr ? static_cast<zq_locale *>(ctx->locale) : nullptr, q,
                     source.c_str(), out);
    return 0;
}

void dt_reduce_format(zq_locale *loc, int32_t q, const char *fmt, std::string *out)
{
    const std::string full = expand(loc, fmt, 0);
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    const int32_t last_whole = l < TU_SECOND ? l : TU_SECOND;
    // HOUR TO FRACTION(3) gives (10 - 6) / 2 + 1 + 1 = 4 fields. For a qualifier starting at
    // FRACTION the first term is -1, which leaves 1.
    const int32_t fields = (last_whole - f) / 2 + 1 + (l > TU_SECOND ? 1 : 0);
    int32_t seen = 0;
    int32_t previous_unit = -1;
    bool out_of_order = false;
    std::string r;
    for (const char *p = full.c_str(); *p != '\0'; ++p) {
        // Text is skipped here; a separator survives only when the end of the loop takes it along
        // with the conversion before it.
        if (*p != '%')
            continue;
        const char *start = p++;
        if (*p == '-')
            ++p;
        while (is_digit(*p))
            ++p;
        if (*p == '.') {
            ++p;
            while (is_digit(*p))
                ++p;
        }
        char size = 0;
        if ((*p == 'i' || *p == 'E' || *p == 'O') && p[1] != '\0')
            size = *p++;
        const char c = *p;
        if (c == '\0')
            break;
        const std::string head(start, static_cast<size_t>(p - start));
        bool keep = false;
        int32_t unit = -1;
        std::string conv = head + c;
        if (c == '%' || c == 'n' || c == 't') {
            keep = true;
        } else if (c == 'F') {
            if (l > TU_SECOND) {
                int32_t digit = 3;
                if (is_digit(p[1]))
                    digit = *++p - '0';
                // The smaller digit count wins: %F5 under FRACTION(3) becomes %F3, while %F2
                // stays. A bare %F counts as three digits.
                const int32_t n = l - TU_SECOND < digit ? l - TU_SECOND : digit;
                conv = head + "F" + static_cast<char>('0' + n);
                keep = true;
                unit = l;
            } else if (is_digit(p[1])) {
                ++p;
            }
        } else if (std::strchr("Aajuw", c) != nullptr) {
            // Weekday and day-of-year conversions need a full date. They have no unit, so they
            // neither count as a field nor affect the order check.
            keep = f == TU_YEAR && l >= TU_DAY;
        } else if ((unit = unit_of(c)) >= 0) {
            keep = unit >= f && unit <= last_whole && (unit != TU_YEAR || f == TU_YEAR);
        }
        (void)size;
        if (!keep)
            continue;
        r += conv;
        if (unit >= 0) {
            if (unit < previous_unit)
                out_of_order = true;
            previous_unit = unit;
            // Month names and %p are kept without being counted, though they still take part in
            // the order check.
            if (std::strchr("CYygmdeHIMSF", c) != nullptr || c == 'F')
                ++seen;
        }
        // Under HOUR TO MINUTE, "%iY-%m-%d %H:%M:%S" becomes "%H:%M": the colon after %H stays,
        // but %M is the second of two fields and ends the result. Once units run backwards, as in
        // %d/%m, this test no longer drops a separator.
        const bool last_field = unit >= 0 && (unit == l || (unit == last_whole && l <= TU_SECOND)) &&
                                seen >= fields;
        // Only one character is taken, so of a longer text between two fields the rest is skipped.
        if (p[1] != '\0' && p[1] != '%' && (!last_field || out_of_order))
            r += *++p;
    }
    *out = std::move(r);
}
