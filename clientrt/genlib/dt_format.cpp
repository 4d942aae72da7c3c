// DATETIME text by strftime-style formats: the display format (DBTIME, ZQ_DATETIME, the
// locale, the default), the normalisation of a format, the qualifier a format covers, the
// broken-down time record of a value, and the reading and writing through the language
// library's time parser and formatter.
#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/date_text.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "genlib/zq_error.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"
#include "zq_api.h"
#include "zq_datetime.h"
#include "zq_langinfo.h"
#include "zq_locale.h"

#include <cstring>
#include <string>

namespace {

constexpr char default_display[] = "%iY-%m-%d %H:%M:%S";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The copy comes from crtv_malloc and is released with crtv_free; null means no memory.
char *heap_copy(const std::string &s)
{
    auto *p = static_cast<char *>(crtv_malloc(s.size() + 1));
    if (p != nullptr)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Every entry point that needs the locale calls this first. Success means that ctx and its locale
// are both set; a failed lvx_init gives the recorded error, or -23108 when none is recorded.
int32_t context_ready(lvx_context **ctx)
{
    if (lvx_init() != 0) {
        alltcb *root = rt_check_alltcb();
        const int32_t err = root != nullptr ? get_lvxerrno_tcb(root) : 0;
        return err != 0 ? err : -23108;
    }
    *ctx = get_lvx_env();
    return *ctx != nullptr && (*ctx)->locale != nullptr ? 0 : -23108;
}

} // namespace

// Translates the error left in the locale into this library's codes. Codes without a case of their
// own, 0 among them, become -1263.
int32_t dt_map_zq_error(int32_t err)
{
    switch (err) {
    case 22: case 15: return -1276;
    case 14: return -1273;
    case 3: return -1211;
    case 12: return -23108;
    case 42: return -1236;
    case 43: return -1237;
    case 47: return -1271;
    case 46: return -1277;
    default:
        if (err >= 33 && err <= 41)
            return -1277;
        return -1263;
    }
}

// Rewrites a format conversion by conversion into the form the parser and formatter are given. A
// conversion cut off by the end of the text gives -1276, one without a letter -1275, and out is
// written only on success. For display, a precision is kept; for reading, it is dropped or becomes
// the width.
int32_t dt_normalise(const char *fmt, int32_t mode, std::string *out)
{
    std::string f = fmt;
    int32_t era_kind = 0;
    // An era designator at the very end, outside conversions.
    if (f.size() >= 2 && (f.size() < 3 || f[f.size() - 3] != '%')) {
        const std::string tail = f.substr(f.size() - 2);
        if (tail == "c1" || tail == "C1")
            era_kind = 2;
        else if (tail == "j1" || tail == "J1" || tail == "j2" || tail == "J2")
            era_kind = 1;
        if (era_kind != 0)
            f.resize(f.size() - 2);
    }
    const bool display = (mode & DT_FMT_DISPLAY) != 0;
    const bool keep_f = (mode & DT_FMT_KEEP_F) != 0;
    std::string r;
    for (size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            r += f[i++];
            continue;
        }
        size_t j = i + 1;
        if (j >= f.size())
            return -1276;
        if (f[j] == '%') {
            r += "%%";
            i = j + 1;
            continue;
        }
        std::string flag;
        if (f[j] == '-')
            flag = f[j++];
        std::string width;
        while (j < f.size() && is_digit(f[j]))
            width += f[j++];
        std::string prec;
        bool point = false;
        if (j < f.size() && f[j] == '.') {
            point = true;
            ++j;
            while (j < f.size() && is_digit(f[j]))
                prec += f[j++];
        }
        if (j >= f.size())
            return -1276;
        char size = 0;
        // These letters are modifiers only when another letter follows; otherwise they are taken
        // as the conversion itself.
        if ((f[j] == 'i' || f[j] == 'E' || f[j] == 'O') && j + 1 < f.size() && is_letter(f[j + 1]))
            size = f[j++];
        if (!is_letter(f[j]))
            return -1275;
        const char conv = f[j++];
        if (!display) {
            // When reading, %.4Y becomes %4Y; a width given alongside the precision wins.
            if (width.empty() && !prec.empty())
                width = prec;
            prec.clear();
            point = false;
        }
        // Must follow the step above, or a precision would lose to the default width. Plain %H
        // becomes %02H and %Y becomes %04Y; formats with an era designator get no default widths.
        if (era_kind == 0 && width.empty() && size == 0) {
            if (std::strchr("HIMRSTdmy", conv) != nullptr)
                width = "02";
            else if (conv == 'Y')
                width = "04";
        }
        std::string lead = "%" + flag + width + (point ? "." + prec : std::string());
        // A bare %F becomes %iF2, while %F3 becomes %iF3, its digit being copied as ordinary text
        // on the next round. The result has a modifier, so normalising it again does not add a
        // second digit.
        if (conv == 'F' && size == 0 && !keep_f) {
            r += lead + "iF";
            if (!(j < f.size() && is_digit(f[j])))
                r += '2';
        } else if (era_kind != 0 && size == 0 && (conv == 'Y' || conv == 'y')) {
            // The year turns into an era part and a year within the era, and its own flag and
            // width are dropped: %YC1 becomes %Eg%04.4Ey for display and %Eg%Ey for reading.
            const std::string name = era_kind == 2 ? "%Eg" : "%EC";
            if (display)
                r += name + (conv == 'Y' ? "%04.4Ey" : "%02.2Ey");
            else
                r += name + "%Ey";
        } else {
            r += lead;
            if (size != 0)
                r += size;
            r += conv;
        }
        i = j;
    }
    *out = std::move(r);
    return 0;
}

// The first source found decides: DBTIME, then ZQ_DATETIME, then the locale, then the default. A
// DBTIME that fails to normalise is an error and does not fall back to the next source. Only the
// two variables are normalised; the other formats are used as they stand.
int32_t dt_display_format(zq_locale *loc, std::string *out)
{
    const char *dbtime = vlm_getenv("DBTIME");
    const char *zq = vlm_getenv("ZQ_DATETIME");
    const char *given = dbtime != nullptr ? dbtime : zq;
    if (given != nullptr)
        return dt_normalise(given, DT_FMT_DISPLAY, out);
    const char *loc_fmt = loc != nullptr ? zq_nl_langinfo(loc, ZQ_D_T_FMT) : nullptr;
    *out = loc_fmt != nullptr && loc_fmt[0] != '\0' ? loc_fmt : default_display;
    return 0;
}

// The caller owns the returned copy and frees it with crtv_free. On failure fmt is not touched.
int32_t rgetdtfmt(char **fmt)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = context_ready(&ctx); rc != 0)
        return -23108;
    std::string chosen;
    if (const int32_t rc = dt_display_format(static_cast<zq_locale *>(ctx->locale), &chosen); rc != 0)
        return rc;
    char *copy = heap_copy(chosen);
    if (copy == nullptr)
        return -1211;
    *fmt = copy;
    return 0;
}

// Collects the widest span of units that the conversions need: %H:%M gives HOUR TO MINUTE, and %Y
// with %S gives YEAR TO SECOND, the units between included. 0 means that no conversion names a
// field, and a negative result is an error code.
int32_t dtfmtqual(const char *fmt)
{
    // Start values outside the range of units, so that the first cover call sets both; last still
    // negative at the end means nothing was covered.
    int32_t first = 99;
    int32_t last = -1;
    const auto cover = [&](int32_t f, int32_t l) {
        if (f < first)
            first = f;
        if (l > last)
            last = l;
    };
    for (const char *p = fmt; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        int32_t one_digit_prec = -1;
        while (*p == '-' || is_digit(*p))
            ++p;
        if (*p == '.') {
            ++p;
            const char *s = p;
            while (is_digit(*p))
                ++p;
            // Only a precision of a single digit can set the number of fraction digits below.
            if (p - s == 1)
                one_digit_prec = s[0] - '0';
        }
        char size = 0;
        if ((*p == 'i' || *p == 'E' || *p == 'O') && is_letter(p[1]))
            size = *p++;
        const char c = *p;
        // A format that ends inside a conversion stops here, before anything looks past the
        // terminator.
        if (c == '\0')
            break;
        // These era and locale forms may print any field, so they ask for the full range.
        if (size == 'E' && std::strchr("CXcgx", c) != nullptr) {
            cover(TU_YEAR, TU_FRACTION);
            continue;
        }
        switch (c) {
        case 'C': case 'Y': case 'y': case 'n': case 't': cover(TU_YEAR, TU_YEAR); break;
        case 'B': case 'b': case 'h': case 'm': cover(TU_MONTH, TU_MONTH); break;
        case 'd': case 'e': cover(TU_DAY, TU_DAY); break;
        case 'H': case 'I': case 'p': cover(TU_HOUR, TU_HOUR); break;
        case 'M': cover(TU_MINUTE, TU_MINUTE); break;
        case 'S': cover(TU_SECOND, TU_SECOND); break;
        case 'F': {
            int32_t unit = TU_FRACTION;
            // A digit right after F wins over a precision, and one outside 1 to 5 is an error. It
            // is only looked at here; the loop then passes it as ordinary text.
            if (is_digit(p[1])) {
                if (p[1] < '1' || p[1] > '5')
                    return -1275;
                unit = TU_FRACDIGITS(p[1] - '0');
            } else if (one_digit_prec >= 1 && one_digit_prec <= 5) {
                unit = TU_FRACDIGITS(one_digit_prec);
            }
            cover(unit, unit);
            break;
        }
        case 'A': case 'a': case 'u': case 'D': case 'w':
            cover(TU_YEAR, TU_DAY);
            break;
        case 'R': cover(TU_HOUR, TU_MINUTE); break;
        case 'T': cover(TU_HOUR, TU_SECOND); break;
        case 'X': case 'c': case 'j': case 'r': case 'x':
            cover(TU_YEAR, TU_FRACTION);
            break;
        default: break;
        }
    }
    if (last < 0)
        return 0;
    // A fraction on its own has to start at TU_FRACTION, not at the unit of its last digit, and
    // its length is its digit count: %F3 gives 3.
    if (first > TU_SECOND)
        return TU_ENCODE(last - TU_SECOND, TU_FRACTION, last);
    return TU_DTENCODE(first, last);
}

// Expects digits that are not NULL. Fields outside q keep their start values, which make January
// 1, 1900 at midnight, so the record still holds a real date when q has only a time.
void dttotm(const dec_t *digits, int32_t q, zq_tm *tm)
{
    std::memset(tm, 0, sizeof *tm);
    tm->tm_mday = 1;
    uint8_t p[DT_PAIRS];
    rdtpairs(digits, q, p);
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    int32_t at = 0;
    for (int32_t u = f; u <= (l < TU_SECOND ? l : TU_SECOND); u += 2) {
        switch (u) {
        case TU_YEAR:
            tm->tm_year = p[at] * 100 + p[at + 1] - 1900;
            at += 2;
            continue;
        case TU_MONTH: tm->tm_mon = p[at] - 1; break;
        case TU_DAY: tm->tm_mday = p[at]; break;
        case TU_HOUR: tm->tm_hour = p[at]; break;
        case TU_MINUTE: tm->tm_min = p[at]; break;
        default: tm->tm_sec = p[at]; break;
        }
        ++at;
    }
    if (f > TU_SECOND)
        at = 0;
    // Three pairs make up the microseconds: 98, 70 and 0 give 980000 + 7000 + 0 = 987000.
    if (l > TU_SECOND)
        tm->tm_fraction = p[at] * 10000 + p[at + 1] * 100 + p[at + 2];
}

// The reverse of dttotm for the units of q; fields of tm outside q are ignored.
int32_t tmtodt(const zq_tm *tm, dec_t *digits, int32_t q)
{
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    uint8_t p[DT_PAIRS] = {};
    int32_t at = 0;
    for (int32_t u = f; u <= (l < TU_SECOND ? l : TU_SECOND); u += 2) {
        switch (u) {
        case TU_YEAR: {
            // dtcvfmtasc presets this value, so finding it here means that the text gave no year
            // although q needs one.
            if (tm->tm_year == -1900)
                return -1;
            const int32_t y = tm->tm_year + 1900;
            p[at] = static_cast<uint8_t>(y / 100);
            p[at + 1] = static_cast<uint8_t>(y % 100);
            at += 2;
            continue;
        }
        case TU_MONTH: p[at] = static_cast<uint8_t>(tm->tm_mon + 1); break;
        case TU_DAY: p[at] = static_cast<uint8_t>(tm->tm_mday); break;
        case TU_HOUR: p[at] = static_cast<uint8_t>(tm->tm_hour); break;
        case TU_MINUTE: p[at] = static_cast<uint8_t>(tm->tm_min); break;
        default: p[at] = static_cast<uint8_t>(tm->tm_sec); break;
        }
        ++at;
    }
    if (f > TU_SECOND)
        at = 0;
    if (l > TU_SECOND) {
        const int32_t us = tm->tm_fraction;
        p[at] = static_cast<uint8_t>(us / 10000 % 100);
        p[at + 1] = static_cast<uint8_t>(us / 100 % 100);
        // The sixth digit has no place in the value and is cut: 987654 gives the pairs 98, 76 and
        // 50.
        p[at + 2] = static_cast<uint8_t>(us % 100 / 10 * 10);
    }
    rdtfrompairs(p, q, DEC_POS_POS, digits);
    return 0;
}

// Reads text by a format (the display format when null) into dt, which keeps its
// qualifier.  0, or -1272 empty text, -1276 no format, -1277 text that does not match the
// format, -1263 a field out of range or text left over, the locale's error.
extern "C" VLM_API int32_t dtcvfmtasc(const char *text, const char *fmt, dtime_t *dt)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = context_ready(&ctx); rc != 0)
        return rc;
    if (dt == nullptr)
        return DT_E_QUALIFIER;
    if (text == nullptr || text[0] == '\0')
        return -1272;
    std::string f;
    if (fmt != nullptr) {
        if (const int32_t rc = dt_normalise(fmt, 0, &f); rc != 0)
            return rc;
    } else {
        char *display = nullptr;
        if (const int32_t rc = rgetdtfmt(&display); rc != 0)
            return rc;
        // The display format was normalised for output, so it goes through again for reading,
        // where precisions are not kept: %04.4Ey becomes %04Ey.
        const int32_t rc = dt_normalise(display, 0, &f);
        crtv_free(display);
        if (rc != 0)
            return rc;
    }
    if (f.empty())
        return -1277;
    const int32_t q = dtfmtqual(f.c_str());
    if (q < 0)
        return q;
    // Without a single field in the format there is nothing to read a value from.
    if (q == 0)
        return -1277;
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    zq_tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_mday = 1;
    // Year 0 marks a year that was not read; tmtodt refuses it when the qualifier includes YEAR.
    tm.tm_year = -1900;
    // Cleared first, so that an error found after the call belongs to this parse.
    set_zq_error(loc, 0);
    const char *end = zq_mbsptime(loc, text, f.c_str(), &tm, date_century_letter());
    if (end == nullptr)
        return dt_map_zq_error(zq_error_of(loc));
    // White space after the matched text is accepted; anything else is an error.
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end != '\0')
        return -1263;
    dec_t digits;
    if (tmtodt(&tm, &digits, q) != 0)
        return -1263;
    // The text has only the format's fields, and rdtextend fits them to dt's qualifier: 10:30 read
    // by %H:%M into a YEAR TO MINUTE value gets the current date.
    return rdtextend(&digits, q, &dt->dt_dec, dt->dt_qual);
}

// Writes dt by a format (the display format when null) into out of n characters and a
// terminator.  0, or -1273 no output or no room, -1276 a bad format, the locale's error.
extern "C" VLM_API int32_t dttofmtasc(const dtime_t *dt, char *out, int32_t n, const char *fmt)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = context_ready(&ctx); rc != 0)
        return rc;
    if (out == nullptr || n < 0)
        return -1273;
    if (dt == nullptr)
        return DT_E_QUALIFIER;
    std::string f;
    if (fmt != nullptr) {
        if (const int32_t rc = dt_normalise(fmt, DT_FMT_DISPLAY, &f); rc != 0)
            return rc;
    } else {
        char *display = nullptr;
        if (const int32_t rc = rgetdtfmt(&display); rc != 0)
            return rc;
        f = display;
        crtv_free(display);
    }
    // A NULL value prints as empty text, but only after the format has been normalised, so an
    // error found there is reported for NULL too.
    if (dt->dt_dec.dec_pos == DEC_POS_NULL) {
        out[0] = '\0';
        return 0;
    }
    const int32_t q = dtfmtqual(f.c_str());
    if (q < 0)
        return q;
    zq_tm tm;
    // A format of plain text needs nothing from the value; the record is only given a valid day.
    if (q == 0) {
        std::memset(&tm, 0, sizeof tm);
        tm.tm_mday = 1;
    } else {
        dec_t digits;
        // Gives the format every field it asks for: those ahead of the value's first unit come
        // from the current time, later ones get their lowest value.
        if (const int32_t rc = rdtextend(&dt->dt_dec, dt->dt_qual, &digits, q); rc != 0)
            return rc;
        dttotm(&digits, q, &tm);
        // The digits carry no weekday, so it is worked out from the date; tm counts months from 0
        // and years from 1900, rmdyjul does neither. If the date is refused, the weekday stays 0.
        const int16_t mdy[3] = {static_cast<int16_t>(tm.tm_mon + 1), static_cast<int16_t>(tm.tm_mday),
                                static_cast<int16_t>(tm.tm_year + 1900)};
        int32_t day = 0;
        if (rmdyjul(mdy, &day) == 0)
            tm.tm_wday = rdayofweek(day);
    }
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    set_zq_error(loc, 0);
    // The room passed includes the terminator, so out must hold n + 1 bytes.
    if (zq_mbsftime(loc, out, n + 1, f.c_str(), &tm) > 0)
        return 0;
    const int32_t err = zq_error_of(loc);
    // A result of 0 can also mean that the format produced no text. The error cleared before the
    // call tells the two apart, and without one the output is an empty string.
    if (err == 0) {
        out[0] = '\0';
        return 0;
    }
    return dt_map_zq_error(err);
}
