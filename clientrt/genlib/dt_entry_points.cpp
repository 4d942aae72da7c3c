// INTERVAL text by strftime-style formats, and the DATETIME entry points in the language
// library's conventions: reading and writing with its error number, and keyword formats
// (YYYY-MM-DD HH24:MI:SS) turned into strftime-style formats.
#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/date_text.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"
#include "zq_api.h"
#include "zq_datetime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char interval_default[] = "%Y-%m-%d %H:%M:%S";
constexpr int32_t keyword_area = 1000;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_nocase(const char *p, const char *word, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] == '\0' || upper(p[i]) != word[i])
            return false;
    return true;
}

void set_zq_error(int32_t err)
{
    if (auto *loc = static_cast<zq_locale *>(get_lvx_locale()); loc != nullptr)
        if (int32_t *w = _zq_ext_errno(loc); w != nullptr)
            *w = err;
}

zq_locale *locale_now() { return static_cast<zq_locale *>(get_lvx_locale()); }

// The format of the language-library style entry points: normalised for reading, %F kept.
int32_t entry_format(const char *fmt, std::string *out)
{
    if (fmt != nullptr)
        return dt_normalise(fmt, DT_FMT_KEEP_F, out);
    char *display = nullptr;
    if (const int32_t rc = rgetdtfmt(&display); rc != 0)
        return rc;
    const int32_t rc = dt_normalise(display, DT_FMT_KEEP_F, out);
    crtv_free(display);
    return rc;
}

struct keyword {
    const char *text;
    const char *fmt;
};
constexpr keyword keywords[] = {
    {"YYYY", "%iY"}, {"YY", "%iy"}, {"RR", "%iy"}, {"MM", "%m"},   {"MONTH", "%B"},
    {"MON", "%b"},   {"DAY", "%A"}, {"DD", "%e"},  {"DY", "%a"},   {"D", "%w"},
    {"AM", "%p"},    {"PM", "%p"},  {"HH12", "%I"}, {"HH24", "%H"}, {"HH", "%I"},
    {"MI", "%M"},    {"SS", "%S"},
};
constexpr const char *unsupported[] = {"CC",   "SCC",  "SYYYY", "Y",    "YYY",   "IYYY",
                                       "IYY",  "IY",   "I",     "Y,YYY", "SYEAR", "YEAR",
                                       "BC",   "AD",   "B.C",   "A.D",  "Q",     "RM",
                                       "WW",   "IW",   "W",     "DDD",  "J",     "A.M.",
                                       "P.M.", "SSSSS", "TH",   "SP",   "SPTH",  "THSP"};

} // namespace

// Turns a keyword format (YYYY-MM-DD HH24:MI:SS, quoted text kept without its quotes) into
// a strftime-style format in out of `size` bytes.  0, -5853 a keyword that is not
// supported, -5854 text that is no keyword or an unterminated quote, -5855 no output or
// too little room; -1 when the locale cannot be set up.
extern "C" VLM_API int32_t vlm_to_zq_datetime(const char *src, char *out, int32_t size)
{
    if (vlm_zq_init() != 0)
        return -1;
    if (out == nullptr || size <= 0)
        return -5855;
    if (src == nullptr || src[0] == '\0') {
        out[0] = '\0';
        return 0;
    }
    std::string r;
    const char *p = src;
    while (*p != '\0') {
        const char *before = p;
        while (*p != '\0' && !is_letter(*p) && *p != '"')
            r += *p++;
        if (*p == '"') {
            const char *close = std::strchr(p + 1, '"');
            if (close == nullptr)
                return -5854;
            r.append(p + 1, static_cast<size_t>(close - p - 1));
            p = close + 1;
        } else if (is_letter(*p)) {
            if (starts_nocase(p, "DDD", 3) || starts_nocase(p, "SSSSS", 5))
                return -5853;
            for (const keyword &k : keywords) {
                const size_t n = std::strlen(k.text);
                if (starts_nocase(p, k.text, n)) {
                    r += k.fmt;
                    p += n;
                    break;
                }
            }
        }
        if (r.size() >= static_cast<size_t>(keyword_area))
            return -5855;
        if (p == before) {
            for (const char *u : unsupported)
                if (starts_nocase(p, u, std::strlen(u)))
                    return -5853;
            return -5854;
        }
    }
    if (static_cast<int32_t>(r.size()) + 1 > size)
        return -5855;
    std::memcpy(out, r.c_str(), r.size() + 1);
    return 0;
}

// Reads text by a strftime-style format (null: the display format) into dt, which becomes
// YEAR TO the format's last unit.  0, or -1 with the language library's error number set.
extern "C" VLM_API int32_t vlm_zq_convert_datetime(dtime_t *dt, const char *text, const char *fmt)
{
    if (vlm_zq_init() != 0)
        return -1;
    zq_locale *loc = locale_now();
    if (dt == nullptr || text == nullptr) {
        set_zq_error(ZQ_ENULL);
        return -1;
    }
    std::string f;
    if (entry_format(fmt, &f) != 0) {
        set_zq_error(ZQ_ENOMATCH);
        return -1;
    }
    const int32_t fq = dtfmtqual(f.c_str());
    if (fq <= 0) {
        set_zq_error(ZQ_ENOMATCH);
        return -1;
    }
    zq_tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_mday = 1;
    if (zq_mbsptime(loc, text, f.c_str(), &tm, date_century_letter()) == nullptr)
        return -1;
    const int32_t q = TU_DTENCODE(TU_YEAR, TU_END(fq));
    dec_t digits;
    if (tmtodt(&tm, &digits, q) != 0 || chkdtdigits(&digits, q, 1) != 0) {
        set_zq_error(ZQ_ETIME_NOYEAR);
        return -1;
    }
    dt->dt_qual = static_cast<int16_t>(q);
    dt->dt_dec = digits;
    return 0;
}

// Writes dt's digits, read as YEAR TO the format's last unit, by a strftime-style format
// (null: the display format) into out of `size` bytes.  0; -1 with the language library's
// error number set; a negative format error.
extern "C" VLM_API int32_t vlm_zq_format_datetime(char *out, int32_t size, const dtime_t *dt,
                                                  const char *fmt)
{
    if (vlm_zq_init() != 0)
        return -1;
    zq_locale *loc = locale_now();
    if (out == nullptr || size <= 0 || dt == nullptr) {
        set_zq_error(ZQ_ENULL);
        return -1;
    }
    std::string f;
    if (const int32_t rc = entry_format(fmt, &f); rc != 0)
        return rc;
    const int32_t fq = dtfmtqual(f.c_str());
    if (fq < 0)
        return fq;
    zq_tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_mday = 1;
    if (fq > 0) {
        const int32_t q = TU_DTENCODE(TU_YEAR, TU_END(fq));
        dttotm(&dt->dt_dec, q, &tm);
        const int16_t mdy[3] = {static_cast<int16_t>(tm.tm_mon + 1), static_cast<int16_t>(tm.tm_mday),
                                static_cast<int16_t>(tm.tm_year + 1900)};
        int32_t day = 0;
        if (rmdyjul(mdy, &day) == 0) {
            tm.tm_wday = rdayofweek(day);
            static const int32_t before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
            if (mdy[0] >= 1 && mdy[0] <= 12)
                tm.tm_yday = before[mdy[0] - 1] + tm.tm_mday - 1 +
                             (mdy[0] > 2 && rleapyear(mdy[2]) != 0 ? 1 : 0);
        }
    }
    if (int32_t *w = _zq_ext_errno(loc); w != nullptr)
        *w = 0;
    if (zq_mbsftime(loc, out, size, f.c_str(), &tm) > 0)
        return 0;
    const int32_t *w = _zq_ext_errno(loc);
    return w == nullptr || *w == 0 ? 0 : -1;
}

// Writes in by a strftime-style format (null: DBTIME, else "%Y-%m-%d %H:%M:%S") into out of
// n bytes with the terminator.  0, or -1273 no output or no room, -1275 / -1276 a bad
// conversion, the errors of the conversion to the format's fields.
extern "C" VLM_API int32_t intofmtasc(const intrvl_t *in, char *out, int32_t n, const char *fmt)
{
    if (out == nullptr || n <= 0)
        return -1273;
    if (in == nullptr)
        return DT_E_QUALIFIER;
    if (fmt == nullptr) {
        fmt = vlm_getenv("DBTIME");
        if (fmt == nullptr)
            fmt = interval_default;
    }
    const auto flen = static_cast<int32_t>(std::strlen(fmt));
    if (n < flen)
        return -1273;
    const int32_t fq = dtfmtqual(fmt);
    if (fq < 0)
        return fq;
    if (in->in_dec.dec_pos == DEC_POS_NULL) {
        out[0] = '\0';
        return 0;
    }
    if (fq == 0) {
        std::memcpy(out, fmt, static_cast<size_t>(flen) + 1);
        return 0;
    }
    const int32_t f = TU_START(fq);
    const int32_t l = TU_END(fq);
    const int32_t work = f > TU_SECOND ? TU_ENCODE(l - TU_FRACTION + 2, f, l) : TU_IENCODE(9, f, l);
    dec_t digits;
    if (const int32_t rc = rinvcopy(&in->in_dec, in->in_qual, &digits, work); rc != 0)
        return rc;
    // The fields as numbers: the first field whole (with the sign), then one per unit.
    uint8_t p[DT_PAIRS];
    rdtpairs(&digits, work, p);
    const bool negative = digits.dec_pos == DEC_POS_NEG;
    int64_t value[8] = {};   // by unit / 2
    int32_t at = 0;
    int32_t fraction = 0;    // five digits
    if (f <= TU_SECOND) {
        int64_t first = 0;
        for (; at < 5; ++at)
            first = first * 100 + p[at];
        value[f / 2] = negative ? -first : first;
        for (int32_t u = f + 2; u <= (l < TU_SECOND ? l : TU_SECOND); u += 2)
            value[u / 2] = p[at++];
    }
    const bool has_fraction = l > TU_SECOND;
    if (has_fraction)
        fraction = p[at] * 1000 + p[at + 1] * 10 + p[at + 2] / 10;
    std::memset(out, ' ', static_cast<size_t>(n - 1));
    out[n - 1] = '\0';
    int32_t o = 0;
    const auto put = [&](const char *s, size_t len) {
        if (o + static_cast<int32_t>(len) > n - 1)
            return false;
        std::memcpy(out + o, s, len);
        o += static_cast<int32_t>(len);
        return true;
    };
    for (const char *c = fmt; *c != '\0';) {
        if (*c != '%') {
            if (!put(c, 1))
                return -1273;
            ++c;
            continue;
        }
        const char *mods = c + 1;
        const char *q = mods;
        if (*q == '%') {
            if (!put("%", 1))
                return -1273;
            c = q + 1;
            continue;
        }
        if (*q == '-')
            ++q;
        while (is_digit(*q))
            ++q;
        if (*q == '.') {
            ++q;
            while (is_digit(*q))
                ++q;
        }
        const char conv = *q;
        const std::string modifiers(mods, static_cast<size_t>(q - mods));
        c = q + (conv != '\0' ? 1 : 0);
        if (!is_letter(conv))
            return -1275;
        int64_t v = 0;
        switch (conv) {
        case 'B': case 'b': case 'p': return -1276;
        case 'F': {
            int32_t k = 2;
            if (is_digit(*c)) {
                if (*c < '1' || *c > '5')
                    return -1275;
                k = *c++ - '0';
            }
            if (!has_fraction)
                continue;
            char buf[8];
            buf[0] = '.';
            for (int32_t i = 0; i < k; ++i)
                buf[1 + i] = static_cast<char>('0' + fraction / (i == 0 ? 10000 : i == 1 ? 1000 : i == 2 ? 100 : i == 3 ? 10 : 1) % 10);
            if (!put(buf, static_cast<size_t>(k) + 1))
                return -1273;
            continue;
        }
        case 'Y': v = value[TU_YEAR / 2]; break;
        case 'y': v = value[TU_YEAR / 2] % 100; break;
        case 'm': v = value[TU_MONTH / 2]; break;
        case 'd': v = value[TU_DAY / 2]; break;
        case 'H': v = value[TU_HOUR / 2]; break;
        case 'I': v = value[TU_HOUR / 2] > 12 ? value[TU_HOUR / 2] % 12 : value[TU_HOUR / 2]; break;
        case 'M': v = value[TU_MINUTE / 2]; break;
        case 'S': v = value[TU_SECOND / 2]; break;
        default: return -1276;
        }
        std::string spec = "%" + (modifiers.empty() ? std::string(conv == 'Y' ? ".4" : ".2") : modifiers) + "lld";
        char num[48];
        const int len = std::snprintf(num, sizeof num, spec.c_str(), static_cast<long long>(v));
        if (len < 0 || len >= static_cast<int>(sizeof num) || !put(num, static_cast<size_t>(len)))
            return -1273;
    }
    out[o] = '\0';
    return 0;
}

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The fields an INTERVAL format scan collects, as digit texts by unit / 2.
struct interval_scan {
    std::string first;        // the first field's digits
    bool negative = false;
    std::string field[6];     // 2 digits (4 for the year)
    std::string fraction;
};

// Reads a field of `len` digits: a non-digit first character counts as 0, and one digit
// followed by a non-digit reads as 0 and that digit.
std::string fixed_field(const char *&t, int32_t len)
{
    std::string d;
    for (int32_t i = 0; i < len; ++i) {
        if (is_digit(*t)) {
            d += *t++;
        } else {
            if (i == 0 && *t != '\0')
                ++t;
            d.insert(d.begin(), '0');
            if (i == 0)
                continue;
            break;
        }
    }
    while (static_cast<int32_t>(d.size()) < len)
        d.insert(d.begin(), '0');
    return d;
}

int32_t unit_of_conversion(char c)
{
    switch (c) {
    case 'Y': return TU_YEAR;
    case 'm': return TU_MONTH;
    case 'd': return TU_DAY;
    case 'H': return TU_HOUR;
    case 'M': return TU_MINUTE;
    case 'S': return TU_SECOND;
    default: return -1;
    }
}

int32_t scan_interval(const char *fmt, const char *text, int32_t f, interval_scan *s)
{
    const char *p = fmt;
    const char *t = text;
    while (*p != '\0') {
        if (is_white(*p)) {
            while (is_white(*p))
                ++p;
            while (is_white(*t))
                ++t;
            continue;
        }
        if (*p != '%') {
            if (*t != *p)
                return -1277;
            ++p;
            ++t;
            continue;
        }
        ++p;
        if (*p == '%') {
            if (*t != '%')
                return -1277;
            ++p;
            ++t;
            continue;
        }
        const bool left = *p == '-';
        if (left)
            ++p;
        int32_t width = 0;
        bool has_width = false;
        while (is_digit(*p)) {
            width = width * 10 + (*p++ - '0');
            has_width = true;
            if (width > 99)
                return -1275;
        }
        if (*p == '.') {
            ++p;
            while (is_digit(*p))
                ++p;
        }
        const char c = *p;
        if (c == '\0' || !is_letter(c))
            return -1275;
        ++p;
        if (std::strchr("BIbpy", c) != nullptr)
            return -1276;
        if (c == 'F') {
            int32_t digits = 2;
            if (is_digit(*p)) {
                if (*p < '1' || *p > '5')
                    return -1275;
                digits = *p++ - '0';
            }
            if (*t != '.')
                return -1271;
            ++t;
            for (int32_t k = 0; k < digits && is_digit(*t); ++k)
                s->fraction += *t++;
        } else {
            const int32_t u = unit_of_conversion(c);
            if (u < 0)
                return -1276;
            if (u == f) {
                const char *d = t;
                while (*d != '\0' && !is_digit(*d))
                    ++d;
                s->negative = d > t && d[-1] == '-';
                t = d;
                while (is_digit(*t)) {
                    s->first += *t++;
                    if (s->first.size() > 9)
                        return DT_E_QUALDIGITS;
                }
            } else {
                const int32_t len = u == TU_YEAR ? 4 : 2;
                if (has_width && width > len && !left)
                    for (int32_t k = 0; k < width - len && *t != '\0'; ++k)
                        ++t;
                s->field[u / 2] = fixed_field(t, has_width && width < len ? width : len);
                if (has_width && width > len && left)
                    for (int32_t k = 0; k < width - len && *t != '\0'; ++k)
                        ++t;
            }
        }
        if (is_digit(*t) && *t != *p) {
            if (is_digit(*p))
                return -1277;
            if (*p != '%')
                return DT_E_FIELD;
        }
    }
    while (is_white(*t))
        ++t;
    return *t == '\0' ? 0 : -1277;
}

} // namespace

// Reads text by a strftime-style format of Y, m, d, H, M, S and F (null: DBTIME, else
// "%Y-%m-%d %H:%M:%S") into in, which keeps its qualifier; the format's first field takes
// all the digits it finds.  0, or -1272 empty text, -1277 text that does not match the
// format, -1271 a missing ".", -1275 / -1276 a bad conversion, -1261 a first field of more
// than 9 digits, or the errors of the standard reader and of rinvcopy; -406 without a
// thread block.
extern "C" VLM_API int32_t incvfmtasc(const char *text, const char *fmt, intrvl_t *in)
{
    if (rt_check_alltcb() == nullptr)
        return -406;
    if (text == nullptr || text[0] == '\0')
        return -1272;
    if (in == nullptr)
        return DT_E_QUALIFIER;
    if (fmt == nullptr) {
        fmt = vlm_getenv("DBTIME");
        if (fmt == nullptr)
            fmt = interval_default;
    }
    const int32_t fq = dtfmtqual(fmt);
    if (fq < 0)
        return fq;
    if (fq == 0)
        return -1277;
    if (const int32_t rc = rloaddtnames(); rc != 0)
        return rc;
    const int32_t f = TU_START(fq);
    const int32_t l = TU_END(fq);
    interval_scan s;
    if (const int32_t rc = scan_interval(fmt, text, f, &s); rc != 0)
        return rc;
    // The standard text of the working qualifier: the first field, then the other fields.
    std::string standard = s.negative ? "-" : "";
    if (f <= TU_SECOND)
        standard += s.first.empty() ? "0" : s.first;
    static const char seps[6] = {0, '-', ' ', ' ', ':', ':'};
    for (int32_t u = f + 2; u <= (l < TU_SECOND ? l : TU_SECOND); u += 2) {
        standard += seps[u / 2];
        standard += s.field[u / 2].empty() ? "00" : s.field[u / 2];
    }
    if (l > TU_SECOND)
        standard += "." + s.fraction;
    const int32_t work = f > TU_SECOND ? TU_ENCODE(l - TU_FRACTION + 2, f, l) : TU_IENCODE(9, f, l);
    dec_t digits;
    if (const int32_t rc = rstrinv(standard.c_str(), &digits, work); rc != 0)
        return rc;
    return rinvcopy(&digits, work, &in->in_dec, in->in_qual);
}
