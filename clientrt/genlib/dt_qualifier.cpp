// Qualifiers of DATETIME and INTERVAL values: the word, its text both ways, its checks, and
// the pair buffer that holds a value's fields.
#include "core/cfg_getenv.h"
#include "core/gentcb.h"
#include "core/tcb.h"
#include "decimal_internal.h"
#include "genlib/dt_values.h"
#include "vlmdate.h"

#include <cstring>

namespace {

const char *const unit_names[7] = {"year", "month", "day", "hour", "minute", "second", "fraction"};

int32_t fail_qual()
{
    set_toerrno(DT_E_QUALIFIER);
    return DT_E_QUALIFIER;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One word of qualifier text, lower-cased, and the text of a parenthesised part after it.
struct qual_word {
    char word[11] = {};
    bool has_paren = false;
    char paren[11] = {};
};

// Reads the next word; 0, or -1268 for a word or parenthesis that is too long or unclosed.
int32_t next_word(const char *&p, qual_word *w)
{
    while (is_blank(*p))
        ++p;
    int n = 0;
    while (*p != '\0' && !is_blank(*p) && *p != '(') {
        if (n == 10)
            return DT_E_QUALIFIER;
        w->word[n++] = lower(*p++);
    }
    if (*p == '(') {
        ++p;
        int k = 0;
        while (*p != ')') {
            if (*p == '\0' || k == 10)
                return DT_E_QUALIFIER;
            w->paren[k++] = *p++;
        }
        ++p;
        w->has_paren = true;
    }
    return 0;
}

int32_t unit_of(const char *word)
{
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(word, unit_names[i]) == 0)
            return i == 6 ? TU_FRACTION : 2 * i;
    return -1;
}

// The count in a parenthesised part: -1262 empty, -1261 outside low..high or not a number.
int32_t paren_count(const char *text, int32_t low, int32_t high, int32_t *out)
{
    const char *p = text;
    while (is_blank(*p))
        ++p;
    if (*p == '\0')
        return DT_E_QUALREAD;
    int32_t v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 3)
            return DT_E_QUALDIGITS;
        v = v * 10 + (*p++ - '0');
    }
    while (is_blank(*p))
        ++p;
    if (digits == 0 || *p != '\0' || v < low || v > high)
        return DT_E_QUALDIGITS;
    *out = v;
    return 0;
}

} // namespace

const int32_t dt_radix[8] = {100, 12, 1, 24, 60, 60, 100, 100};

int32_t chkqual(int32_t kind, int32_t q)
{
    const int32_t d = TU_LEN(q);
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    bool ok = q > 0 && ((l >= f && d <= 24) || (f == TU_FRACTION && l == TU_F1));
    if (ok && kind == DT_KIND_INTERVAL && f <= TU_MONTH && l >= TU_DAY)
        ok = false;
    // An INTERVAL's first field takes the digits its later fields leave: a length too short
    // to leave it one (a qualifier from outside, such as a column's or a host variable's)
    // has no field layout to read or write digits by.
    if (ok && kind == DT_KIND_INTERVAL && f <= TU_SECOND && d - (l - f) < 1)
        ok = false;
    return ok ? 0 : fail_qual();
}

void rdtpairs(const dec_t *value, int32_t q, uint8_t pairs[DT_PAIRS])
{
    std::memset(pairs, 0, DT_PAIRS);
    if (value == nullptr || value->dec_pos == DEC_POS_NULL || value->dec_ndgts <= 0)
        return;
    const int32_t at = dt_pair_exponent(q) - value->dec_exp;
    if (at < 0)
        return;
    for (int32_t i = 0; i < value->dec_ndgts && at + i < DT_PAIRS; ++i)
        pairs[at + i] = static_cast<uint8_t>(value->dec_dgts[i]);
}

void rdtfrompairs(const uint8_t *pairs, int32_t q, int32_t sign, dec_t *value)
{
    int32_t n = dt_pair_count(q);
    if (n > DT_PAIRS)
        n = DT_PAIRS;
    decnorm(value, sign, dt_pair_exponent(q), pairs, n);
}

int32_t rmonthdays(int32_t month, int32_t year, bool has_month, bool has_year)
{
    static const int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!has_month || month < 1 || month > 12)
        return 31;
    if (month == 2)
        return !has_year || rleapyear(year) != 0 ? 29 : 28;
    return lengths[month - 1];
}

int32_t chkdtdigits(const dec_t *value, int32_t q, int32_t datetime)
{
    uint8_t p[DT_PAIRS];
    rdtpairs(value, q, p);
    const int32_t d = TU_LEN(q);
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    int32_t at = 0;   // next pair
    int32_t u = f;
    if (datetime == 0) {
        const int32_t first = f > TU_SECOND ? dt_pair_count(q) : (d + f - l + 1) / 2;
        // A length too short for the fields after the first (a qualifier from outside, such
        // as a column's) leaves the first field no digits to start from.
        if (first < 0)
            return fail_qual();
        for (int32_t i = 0; i < first && i < DT_PAIRS; ++i)
            if (p[i] > 99)
                return DT_E_FIELD;
        if (f > TU_SECOND)
            return 0;
        at = first;
        u = f + 2;
    }
    int32_t year = 0;
    int32_t month = 0;
    const bool has_year = f == TU_YEAR;
    const bool has_month = f <= TU_MONTH && l >= TU_MONTH;
    for (; u <= l + 1 && at < DT_PAIRS; u += 2) {
        if (u == TU_YEAR) {
            year = p[at] * 100 + p[at + 1];
            at += 2;
            if (year < 1 || year > 9999)
                return DT_E_FIELD;
            continue;
        }
        const int32_t v = p[at++];
        switch (u) {
        case TU_MONTH:
            month = v;
            if (datetime != 0 ? (v < 1 || v > 12) : v > 11)
                return DT_E_FIELD;
            break;
        case TU_DAY:
            if (v < 1 || v > rmonthdays(month, year, has_month, has_year))
                return DT_E_FIELD;
            break;
        case TU_HOUR:
            if (v > 23)
                return DT_E_FIELD;
            break;
        case TU_MINUTE:
        case TU_SECOND:
            if (v > 59)
                return DT_E_FIELD;
            break;
        default:
            if (v > 99)
                return DT_E_FIELD;
        }
    }
    if (datetime != 0 && value != nullptr && value->dec_pos == DEC_POS_NEG)
        return DT_E_FIELD;
    return 0;
}

int32_t rusedtenv()
{
    gentcb *g = rt_check_gen();
    if (g == nullptr)
        return 0;
    if ((g->now_flags & 0x20) == 0) {
        const char *v = vlm_getenv("USE_DTENV");
        g->now_flags |= 0x20;
        if (v != nullptr && std::strcmp(v, "1") == 0)
            g->now_flags |= 0x40;
    }
    return g->now_flags & 0x40;
}

// Reads a qualifier text for type VLM_TYPE_DATETIME or VLM_TYPE_INTERVAL into *qual.  0 or -1261 ..
// -1268 (see datetime.h).
extern "C" VLM_API int32_t rtuqual(int32_t type, const char *text, int32_t *qual)
{
    if (text == nullptr || qual == nullptr)
        return DT_E_QUALIFIER;
    const bool interval = type == VLM_TYPE_INTERVAL;
    const char *p = text;
    qual_word w1;
    qual_word w2;
    qual_word w3;
    if (next_word(p, &w1) != 0)
        return DT_E_QUALIFIER;
    int32_t f = unit_of(w1.word);
    if (f < 0)
        return DT_E_FIELD;
    int32_t count = -1;
    if (interval && w1.has_paren)
        if (const int32_t rc = paren_count(w1.paren, 1, 9, &count); rc != 0)
            return rc;
    if (next_word(p, &w2) != 0)
        return DT_E_QUALIFIER;
    if (std::strcmp(w2.word, "to") != 0 || w2.has_paren)
        return DT_E_FIELD;
    if (next_word(p, &w3) != 0)
        return DT_E_QUALIFIER;
    int32_t l = unit_of(w3.word);
    if (l < 0)
        return DT_E_FIELD;
    if (l == TU_FRACTION) {
        int32_t n = 3;
        if (w3.has_paren)
            if (const int32_t rc = paren_count(w3.paren, 1, 5, &n); rc != 0)
                return rc;
        l = TU_FRACDIGITS(n);
    } else if (w3.has_paren) {
        return DT_E_QUALIFIER;
    }
    // FRACTION as the first unit keeps the code 12 and counts exactly the fraction digits
    // of the last unit, so that its pairs start at the first fraction pair.
    if ((l < f && !(f == TU_FRACTION && l == TU_F1)) ||
        (interval && f <= TU_MONTH && l >= TU_DAY))
        return DT_E_QUALIFIER;
    while (is_blank(*p))
        ++p;
    if (*p != '\0')
        return DT_E_EXTRA;
    int32_t digits = 0;
    if (f > TU_SECOND)
        digits = l - TU_SECOND;
    else if (count > 0)
        digits = l + count - f;
    else
        digits = TU_DTLEN(f, l);
    *qual = TU_ENCODE(digits, f, l);
    return 0;
}

// Writes the text of a qualifier word into out (no terminator); its length, or 0 with the
// conversion status -1268.
extern "C" VLM_API int32_t rtudesc(int32_t type, int32_t qual, char *out)
{
    const int32_t f = TU_START(qual);
    const int32_t l = TU_END(qual);
    const bool interval = type == VLM_TYPE_INTERVAL;
    if (out == nullptr || (interval && f <= TU_MONTH && l >= TU_DAY)) {
        set_toerrno(DT_E_QUALIFIER);
        return 0;
    }
    char buf[40];
    int n = 0;
    const auto put = [&](const char *s) {
        while (*s != '\0')
            buf[n++] = *s++;
    };
    put(rtuname(f));
    if (interval && f <= TU_SECOND) {
        const int32_t first = TU_LEN(qual) - (l - f);
        if (first != (f == TU_YEAR ? 4 : 2) && first >= 0 && first <= 9) {
            buf[n++] = '(';
            buf[n++] = static_cast<char>('0' + first);
            buf[n++] = ')';
        }
    }
    put(" to ");
    put(rtuname(l));
    if (l > TU_SECOND) {
        buf[n++] = '(';
        buf[n++] = static_cast<char>('0' + (l - TU_SECOND));
        buf[n++] = ')';
    }
    std::memcpy(out, buf, static_cast<size_t>(n));
    return n;
}

extern "C" VLM_API const char *rtuname(int32_t unit)
{
    if (unit >= TU_YEAR && unit <= TU_SECOND && unit % 2 == 0)
        return unit_names[unit / 2];
    return unit_names[6];
}
