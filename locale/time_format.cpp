// Formatting dates and times by a strftime-style format in a locale's time conventions.  One
// engine writes wide text bounded by the caller's size or, in measuring mode, counts the
// most characters or bytes a format can give; the multibyte entry point converts its text.
#include "fmt_directive.h"
#include "lc_chars.h"
#include "lc_datetime.h"
#include "lc_fmt_cache.h"
#include "lc_numtext.h"
#include "zq_datetime.h"
#include "zq_numfmt.h"

namespace {

// Locale formats may name each other (%c holding %x, an era year format holding %EC); a
// locale whose formats name themselves ends here instead of exhausting the stack.
constexpr int32_t tfmt_max_depth = 8;

// Takes the place of a missing name or digit string, so that the length and append calls below get
// a real pointer and yield nothing for it.
const zq_wchar tfmt_empty[] = {0};

// One formatting run: the output (or the counters of measuring mode) and the record.
struct tfmt_run {
    zq_locale *ctx;
    const zq_dt_work *tm; // null in measuring mode
    // Null in measuring mode; put turns to measure before it would touch it.
    zq_nt_wtext *text;
    // The most characters text may hold, without a terminator. put and fill refuse whatever would
    // pass it, so text->size() <= cap holds throughout and the unsigned cap - text->size() cannot
    // wrap.
    size_t cap;
    bool bytes;        // measuring bytes rather than characters
    int64_t count = 0; // measuring mode
    // How many locale or era formats are open inside each other; tfmt_nested raises and lowers it.
    int32_t depth = 0;

    bool measuring() const { return tm == nullptr; }

    // Plain text of both modes comes through here. A piece that does not fit is refused whole,
    // never cut, so text holds only complete pieces.
    int32_t put(const zq_wchar *s, size_t n)
    {
        if (measuring())
            return measure(s, n);
        if (n > cap - text->size())
            return ZQ_E2BIG;
        return text->append(s, n) ? 0 : ZQ_ENOMEM;
    }
    int32_t measure(const zq_wchar *s, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            unsigned char mb[4];
            // Counting bytes converts each character into a scratch buffer just to learn its
            // length; a character the code set cannot express makes the whole measurement fail.
            int32_t k = bytes ? zq_nt_wctomb(ctx, s[i], mb) : 1;
            if (k < 0)
                return ZQ_EILSEQ;
            count += k;
        }
        return 0;
    }
    // Unlike put this has no measuring branch and needs text, so the callers use it only when a
    // record is being written.
    int32_t fill(zq_wchar c, size_t n)
    {
        if (n > cap - text->size())
            return ZQ_E2BIG;
        return text->fill(c, n) ? 0 : ZQ_ENOMEM;
    }
    // Measuring mode: a field of at most n characters (or bytes) that the width may widen.
    void field(const zq_fmt_directive &d, int64_t n) { count += d.width > n ? d.width : n; }
};

const zq_lc_time &tfmt_time(const tfmt_run &r) { return r.ctx->lc_time; }

// A locale that lists no month names still has its months counted as 12; one that lists 13 lets
// month number 13 pass the checks.
int32_t tfmt_months(const zq_lc_time &t) { return t.mon_count > 0 ? t.mon_count : 12; }

// Alternative digits are used only where there are at least two of them to count with.
bool tfmt_has_alt(const zq_lc_time &t)
{
    // The lower bound of two also keeps tfmt_alt_digits from dividing by zero, or from dividing by
    // one without end.
    return t.alt_digits_count >= 2 && t.alt_digits_w != nullptr;
}

bool tfmt_has_eras(const zq_lc_time &t) { return t.era_count > 0 && t.eras != nullptr; }

// Writes body padded to the width in display columns: blanks on the right under '-', '0'
// characters on the left under '0', blanks on the left otherwise.
int32_t tfmt_padded(tfmt_run &r, const zq_fmt_directive &d, const zq_nt_wtext &body)
{
    // Without a width nothing is measured: columns matter only to the fill.
    int64_t used = d.width > 0 ? zq_nt_text_width(r.ctx, body.data(), body.size()) : 0;
    // The signed comparison comes first: a body wider than the width gives no fill instead of
    // wrapping to a huge size_t. Width 6 with a body of two columns gives 4.
    size_t pads = d.width > used ? static_cast<size_t>(d.width - used) : 0;
    // Fill and body are checked together before anything is written, so a field goes out whole or
    // not at all. The test of pads has to come first, because the second subtraction would wrap if
    // the fill alone were too long.
    if (pads > r.cap - r.text->size() || body.size() > r.cap - r.text->size() - pads)
        return ZQ_E2BIG;
    // '-' is tested before '0', so a directive carrying both is filled with blanks on the right.
    if ((d.flags & ZQ_FMT_LEFT) != 0) {
        int32_t e = r.put(body.data(), body.size());
        return e != 0 ? e : r.fill(' ', pads);
    }
    int32_t e = r.fill((d.flags & ZQ_FMT_ZERO) != 0 ? '0' : ' ', pads);
    return e != 0 ? e : r.put(body.data(), body.size());
}

// Appends value in decimal with at least precision digits.
bool tfmt_digits(zq_nt_wtext &body, int32_t value, int32_t precision)
{
    zq_wchar buf[16];
    size_t n = 0;
    // Widened to 64 bits so that the most negative 32-bit value can be negated.
    int64_t v = value;
    if (v < 0) {
        if (!body.push('-'))
            return false;
        v = -v;
    }
    do {
        buf[n++] = static_cast<zq_wchar>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    // The sign is already out and is not counted: -7 with precision 3 gives -007.
    if (precision > static_cast<int32_t>(n) &&
        !body.fill('0', static_cast<size_t>(precision) - n))
        return false;
    while (n > 0)
        if (!body.push(buf[--n]))
            return false;
    return true;
}

// The digits of value in the locale's alternative digits, most significant first, with at
// least precision of them.
bool tfmt_alt_digits(const zq_lc_time &t, zq_nt_wtext &body, int32_t value, int32_t precision)
{
    // The number of strings is the base. With 10 strings, 31 takes two of them, numbers 3 and 1;
    // with 100 strings it takes the single string number 31, and precision 2 puts the zero string
    // in front.
    auto base = static_cast<int64_t>(t.alt_digits_count);
    int64_t v = value;
    if (v < 0) {
        if (!body.push('-'))
            return false;
        v = -v;
    }
    // Base 2 is the smallest that gets here and a 32-bit value has at most 32 digits in it, so 40
    // places are enough.
    int32_t idx[40];
    int32_t n = 0;
    do {
        idx[n++] = static_cast<int32_t>(v % base);
        v /= base;
    } while (v != 0 && n < 40);
    const zq_wchar *zero = t.alt_digits_w[0] != nullptr ? t.alt_digits_w[0] : tfmt_empty;
    for (int32_t i = n; i < precision; ++i)
        if (!body.append(zero, zq_nt_wlen(zero)))
            return false;
    while (n > 0) {
        // A string the locale leaves out is skipped, so the digit disappears from the output and
        // no error is raised.
        const zq_wchar *s = t.alt_digits_w[idx[--n]];
        if (s != nullptr && !body.append(s, zq_nt_wlen(s)))
            return false;
    }
    return true;
}

// The widest alternative digit string, in characters or bytes.
int64_t tfmt_alt_widest(tfmt_run &r)
{
    const zq_lc_time &t = tfmt_time(r);
    // Starts at 1, so a digit counts for at least one character or byte even if the strings are
    // missing or empty.
    int64_t most = 1;
    for (int32_t i = 0; i < t.alt_digits_count; ++i) {
        if (t.alt_digits[i] == nullptr)
            continue;
        int32_t b = 0;
        int32_t c = zq_mbs_chars(r.ctx, reinterpret_cast<const unsigned char *>(t.alt_digits[i]), &b);
        int64_t n = r.bytes ? b : c;
        if (n > most)
            most = n;
    }
    return most;
}

int32_t tfmt_prec(const zq_fmt_directive &d, int32_t dflt)
{
    return d.precision >= 0 ? d.precision : dflt;
}

// A number of more than two digits, or with a fill: kept apart so that the common field
// of one or two digits carries none of its buffers.
[[gnu::noinline]] int32_t tfmt_number_long(tfmt_run &r, const zq_fmt_directive &d, int32_t value,
                                           int32_t prec)
{
    // With precision at most 16, buf takes the sign and the digits with room to spare, and rev
    // needs only the ten digits of a 32-bit value. Larger precisions go through the growing body
    // below.
    if (d.width <= 0 && prec <= 16) {
        // The common case, no fill: the digits go straight to the output.
        zq_wchar buf[32];
        size_t n = 0;
        int64_t v = value;
        if (v < 0) {
            buf[n++] = '-';
            v = -v;
        }
        zq_wchar rev[16];
        int32_t k = 0;
        do {
            rev[k++] = static_cast<zq_wchar>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (int32_t i = k; i < prec; ++i)
            buf[n++] = '0';
        while (k > 0)
            buf[n++] = rev[--k];
        return r.put(buf, n);
    }
    zq_nt_wtext body;
    return tfmt_digits(body, value, prec) ? tfmt_padded(r, d, body) : ZQ_ENOMEM;
}

// A number: largest is its largest value, the measure of measuring mode.
int32_t tfmt_number(tfmt_run &r, const zq_fmt_directive &d, int32_t value, int32_t dflt,
                    int32_t largest)
{
    // An explicit precision replaces the default even when it is smaller: a day of 7 comes out as
    // 07 by default and as 7 under precision 1.
    int32_t prec = tfmt_prec(d, dflt);
    if (r.measuring()) {
        // The value itself is ignored when measuring: largest 59 with precision 2 counts 2, and
        // with precision 4 counts 4. Callers therefore pass 0 for the value, having no record to
        // read.
        int64_t n = zq_digit_count(largest, 10);
        r.field(d, prec > n ? prec : n);
        return 0;
    }
    if (d.width <= 0 && value >= 0 && value < 100 && prec <= 2) {
        // The commonest case, a field of one or two digits without fill.
        const zq_wchar two[2] = {static_cast<zq_wchar>('0' + value / 10),
                                 static_cast<zq_wchar>('0' + value % 10)};
        // Value 7 makes the pair 0 and 7: precision 2 writes both, precision 1 or 0 starts at the
        // second character. A value of 10 or more needs both whatever the precision.
        return value >= 10 || prec == 2 ? r.put(two, 2) : r.put(two + 1, 1);
    }
    return tfmt_number_long(r, d, value, prec);
}

// A number in alternative digits: the width is filled with blanks, or under '0' with copies
// of the zero string as far as they fit and blanks for the rest.
int32_t tfmt_alt_number(tfmt_run &r, const zq_fmt_directive &d, int32_t value, int32_t dflt,
                        int32_t largest)
{
    const zq_lc_time &t = tfmt_time(r);
    int32_t prec = tfmt_prec(d, dflt);
    if (r.measuring()) {
        int64_t n = zq_digit_count(largest, t.alt_digits_count);
        if (prec > n)
            n = prec;
        // The digit count is multiplied by the widest string, as any digit may turn out to be that
        // one.
        r.field(d, n * tfmt_alt_widest(r));
        return 0;
    }
    zq_nt_wtext body;
    if (!tfmt_alt_digits(t, body, value, prec))
        return ZQ_ENOMEM;
    // Measured in display columns, not characters, since one digit string can hold several
    // characters or characters wider than one column.
    int64_t used = zq_nt_text_width(r.ctx, body.data(), body.size());
    int64_t missing = d.width > used ? d.width - used : 0;
    if ((d.flags & ZQ_FMT_LEFT) != 0) {
        int32_t e = r.put(body.data(), body.size());
        return e != 0 ? e : r.fill(' ', static_cast<size_t>(missing));
    }
    zq_nt_wtext pad;
    const zq_wchar *zero = t.alt_digits_w[0] != nullptr ? t.alt_digits_w[0] : tfmt_empty;
    size_t zn = zq_nt_wlen(zero);
    int64_t zw = zq_nt_text_width(r.ctx, zero, zn);
    // A zero string without width is not used for filling, as the loop below would never bring
    // missing down and the division would be by zero.
    if ((d.flags & ZQ_FMT_ZERO) != 0 && zw > 0) {
        // Each copy holds at least one character, so more copies than cap can never fit. Testing
        // this first keeps a huge width from building a huge pad; put makes the exact check
        // afterwards.
        if (missing / zw > static_cast<int64_t>(r.cap))
            return ZQ_E2BIG;
        for (; missing >= zw; missing -= zw)
            if (!pad.append(zero, zn))
                return ZQ_ENOMEM;
    }
    // Blanks go outermost. With width 5, a body of 2 columns and a zero string of 2, 3 columns are
    // missing: one copy of the zero string covers 2 and a single blank before it covers the last.
    int32_t e = r.fill(' ', static_cast<size_t>(missing));
    if (e == 0)
        e = r.put(pad.data(), pad.size());
    return e != 0 ? e : r.put(body.data(), body.size());
}

// The longest of count multibyte names, in characters or bytes.
int64_t tfmt_longest(tfmt_run &r, char *const *names, int32_t count)
{
    // Null entries and a null list count as 0, so a locale without these names still measures, and
    // only the directive's width is counted.
    int64_t most = 0;
    for (int32_t i = 0; names != nullptr && i < count; ++i) {
        if (names[i] == nullptr)
            continue;
        int32_t b = 0;
        int32_t c = zq_mbs_chars(r.ctx, reinterpret_cast<const unsigned char *>(names[i]), &b);
        int64_t n = r.bytes ? b : c;
        if (n > most)
            most = n;
    }
    return most;
}

// A name, cut character by character until its display width fits a positive precision.
int32_t tfmt_name(tfmt_run &r, const zq_fmt_directive &d, const zq_wchar *s, int64_t longest)
{
    // longest matters only here; when writing, callers pass 0 for it, and when measuring they may
    // pass a null s.
    if (r.measuring()) {
        r.field(d, longest);
        return 0;
    }
    if (s == nullptr)
        s = tfmt_empty;
    size_t n = zq_nt_wlen(s);
    // Without a width or a precision the name goes out as it is: nothing to cut or fill.
    if (d.width <= 0 && d.precision <= 0)
        return r.put(s, n);
    // The width is taken again after each cut, because characters may take more than one column:
    // three characters of two columns each under precision 3 shrink to one, as two would need four
    // columns.
    if (d.precision > 0)
        while (n > 0 && zq_nt_text_width(r.ctx, s, n) > d.precision)
            --n;
    zq_nt_wtext body;
    return body.append(s, n) ? tfmt_padded(r, d, body) : ZQ_ENOMEM;
}

// Declared ahead because it and tfmt_nested call each other.
int32_t tfmt_run_format(tfmt_run &r, const zq_wchar *fmt, zq_tf_cursor *prepared = nullptr);

// A locale or era format run inside the current one; a missing or empty one is skipped.
int32_t tfmt_nested(tfmt_run &r, const zq_wchar *fmt)
{
    if (fmt == nullptr || fmt[0] == 0)
        return 0;
    // A format that names itself fails with an error at the ninth level; the text written up to
    // then is dropped by the entry points.
    if (r.depth >= tfmt_max_depth)
        return ZQ_ENOMATCH;
    ++r.depth;
    // No cursor is passed on: the prepared directives belong to the outer format, so nested ones
    // are parsed as they are met.
    int32_t e = tfmt_run_format(r, fmt);
    --r.depth;
    return e;
}

// The range checks of the conversions, each with its error.
int32_t tfmt_check_year(const zq_dt_work &tm)
{
    // The record counts years from 1900, so this admits the years 0 to 9999.
    return tm.year < -1900 || tm.year > 8099 ? ZQ_ETIME_YEAR : 0;
}
int32_t tfmt_check_month(const tfmt_run &r, const zq_dt_work &tm)
{
    return tm.mon < 0 || tm.mon >= tfmt_months(tfmt_time(r)) ? ZQ_ETIME_MONTH : 0;
}
int32_t tfmt_check_mday(const zq_dt_work &tm)
{
    // Only keeps the day to two digits; the length of the month is not looked at, so day 31 passes
    // in any month.
    return tm.mday < 1 || tm.mday > 99 ? ZQ_ETIME_MDAY : 0;
}
int32_t tfmt_check_hour(const zq_dt_work &tm)
{
    return tm.hour < 0 || tm.hour > 23 ? ZQ_ETIME_HOUR : 0;
}
int32_t tfmt_check_wday(const zq_dt_work &tm)
{
    return tm.wday < 0 || tm.wday > 6 ? ZQ_ETIME_WDAY : 0;
}

// Sequences of numbers joined by a separator (%D, %R, %T and their alternative forms): each
// part with the given precision, the whole padded to the width.
int32_t tfmt_joined(tfmt_run &r, const zq_fmt_directive &d, const int32_t *values,
                    const int32_t *largest, int32_t parts, zq_wchar sep, int32_t prec, bool alt)
{
    const zq_lc_time &t = tfmt_time(r);
    if (r.measuring()) {
        // One place for each separator. Three parts of two digits make 2 + 6 = 8.
        int64_t n = parts - 1;
        for (int32_t i = 0; i < parts; ++i) {
            int64_t k = zq_digit_count(largest[i], alt ? t.alt_digits_count : 10);
            if (prec > k)
                k = prec;
            // The separators stay at one place each even with alternative digits; only the digits
            // are scaled by the widest string.
            n += alt ? k * tfmt_alt_widest(r) : k;
        }
        r.field(d, n);
        return 0;
    }
    zq_nt_wtext body;
    for (int32_t i = 0; i < parts; ++i) {
        if (i > 0 && !body.push(sep))
            return ZQ_ENOMEM;
        if (!(alt ? tfmt_alt_digits(t, body, values[i], prec) : tfmt_digits(body, values[i], prec)))
            return ZQ_ENOMEM;
    }
    return tfmt_padded(r, d, body);
}

// %F and %iF: the leading digits of the six-digit millionths, cut to the precision; a digit
// right after the F sets the precision.
int32_t tfmt_fraction(tfmt_run &r, zq_fmt_directive d, const zq_wchar *&p, bool point)
{
    // The directive parser stops at the F, so this digit is still ahead in the format. p is a
    // reference and is moved past it here, or the digit would also be printed as plain text.
    if (*p >= '0' && *p <= '9') {
        if (*p > '5')
            return ZQ_ENOMATCH;
        d.precision = static_cast<int32_t>(*p - '0');
        // d is a copy, so raising its width to the number of digits affects this field alone. %F3
        // gets precision 3 and width 3.
        if (d.width < d.precision)
            d.width = d.precision;
        ++p;
    }
    int32_t prec = tfmt_prec(d, point ? 2 : 6);
    if (prec > 6)
        prec = 6;
    if (prec < 0)
        prec = 0;
    if (r.measuring()) {
        r.field(d, prec + (point ? 1 : 0));
        return 0;
    }
    if (r.tm->fraction < 0 || r.tm->fraction > 999999)
        return ZQ_ETIME_FRACTION;
    zq_nt_wtext body;
    if (point && !body.push('.'))
        return ZQ_ENOMEM;
    int32_t v = r.tm->fraction;
    // The number is spread over all six places before it is cut, which keeps leading zeros: 5000
    // millionths become 005000, and precision 3 writes 005. Digits are cut off, not rounded.
    zq_wchar six[6];
    for (int i = 5; i >= 0; --i, v /= 10)
        six[i] = static_cast<zq_wchar>('0' + v % 10);
    if (!body.append(six, static_cast<size_t>(prec)))
        return ZQ_ENOMEM;
    return tfmt_padded(r, d, body);
}

// The era of the record's date, after the checks of the era conversions; -1 with *err.
int32_t tfmt_era_of(const tfmt_run &r, int32_t *err)
{
    const zq_dt_work &tm = *r.tm;
    // The first failing check decides the error: year, then month, then day. A date that passes
    // them but lies in no era gives ZQ_EBADARG.
    if ((*err = tfmt_check_year(tm)) != 0 || (*err = tfmt_check_month(r, tm)) != 0 ||
        (*err = tfmt_check_mday(tm)) != 0)
        return -1;
    const zq_lc_time &t = tfmt_time(r);
    int32_t e = zq_era_find(t.eras, t.era_count, &tm);
    if (e < 0)
        *err = ZQ_EBADARG;
    return e;
}

// Reached only when the locale has eras. When measuring, the first switch settles the conversions
// that would need the date's era by taking the largest over all eras; c, x and X go on to the
// second switch, where the nested run does its own measuring.
int32_t tfmt_era_conv(tfmt_run &r, const zq_fmt_directive &d)
{
    const zq_lc_time &t = tfmt_time(r);
    if (r.measuring()) {
        switch (d.conv) {
        case 'C':
        case 'g': {
            int64_t most = 0;
            for (int32_t i = 0; i < t.era_count; ++i) {
                char *name = d.conv == 'C' ? t.eras[i].name : t.eras[i].second_name;
                int64_t n = tfmt_longest(r, &name, 1);
                if (n > most)
                    most = n;
            }
            r.field(d, most);
            return 0;
        }
        case 'y':
            r.field(d, tfmt_prec(d, 2));
            return 0;
        case 'Y': {
            // The nested runs add to r.count, so it is set aside and zeroed for each era. If the
            // text before measured 10 and the eras' year formats measure 6, 9 and 7, the count
            // ends at 19.
            int64_t most = 0, start = r.count;
            for (int32_t i = 0; i < t.era_count; ++i) {
                r.count = 0;
                if (int32_t e = tfmt_nested(r, t.eras[i].year_format_w); e != 0)
                    return e;
                if (r.count > most)
                    most = r.count;
            }
            r.count = start + most;
            return 0;
        }
        default:
            break;
        }
    }
    switch (d.conv) {
    case 'c':
        return tfmt_nested(r, t.era_d_t_fmt_w);
    case 'x':
        return tfmt_nested(r, t.era_d_fmt_w);
    case 'X':
        return tfmt_nested(r, t.era_t_fmt_w);
    case 'C':
    case 'g':
    case 'y':
    case 'Y': {
        int32_t err = 0;
        int32_t e = tfmt_era_of(r, &err);
        if (e < 0)
            return err;
        const zq_era &era = t.eras[e];
        // Measuring has already returned for y, so the largest value given here is never used.
        if (d.conv == 'y')
            return tfmt_number(r, d, zq_era_year(&era, r.tm), 2, 0);
        if (d.conv == 'Y')
            return tfmt_nested(r, era.year_format_w);
        zq_nt_wtext wide;
        const char *name = d.conv == 'C' ? era.name : era.second_name;
        // An era without this name writes nothing at all, not even the fill that a width asks for.
        if (name == nullptr || name[0] == 0)
            return 0;
        if (zq_nt_widen(r.ctx, name, wide) != 0)
            return ZQ_EILSEQ;
        return tfmt_name(r, d, wide.data(), 0);
    }
    // Once a locale has eras, E before any other conversion is an error, whereas a locale without
    // eras takes the same directive as the plain one.
    default:
        return ZQ_ENOMATCH;
    }
}

int32_t tfmt_alt_conv(tfmt_run &r, const zq_fmt_directive &d)
{
    const zq_lc_time &t = tfmt_time(r);
    const zq_dt_work *tm = r.tm;
    // tm is null when measuring, so each check and each read of it below must stay behind m.
    bool m = r.measuring();
    int32_t e = 0;
    switch (d.conv) {
    case 'C':
        if (!m && (e = tfmt_check_year(*tm)) != 0)
            return e;
        return tfmt_alt_number(r, d, m ? 0 : (tm->year + 1900) / 100, 1, 80);
    case 'd':
        if (!m && (e = tfmt_check_mday(*tm)) != 0)
            return e;
        return tfmt_alt_number(r, d, m ? 0 : tm->mday, 2, 99);
    case 'e': {
        if (!m && (e = tfmt_check_mday(*tm)) != 0)
            return e;
        // A short day is set right with blanks to the digits that 31 needs. With base 10, day 5
        // gets one blank; with 100 strings each day is a single digit and gets none. These blanks
        // come in addition to the directive's width.
        int32_t most = zq_digit_count(31, t.alt_digits_count);
        int32_t blanks = m ? 0 : most - zq_digit_count(tm->mday, t.alt_digits_count);
        if (blanks > 0 && (e = r.fill(' ', static_cast<size_t>(blanks))) != 0)
            return e;
        return tfmt_alt_number(r, d, m ? 0 : tm->mday, 1, 99);
    }
    case 'H':
        if (!m && (e = tfmt_check_hour(*tm)) != 0)
            return e;
        return tfmt_alt_number(r, d, m ? 0 : tm->hour, 2, 23);
    case 'I':
        if (!m && (e = tfmt_check_hour(*tm)) != 0)
            return e;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        return tfmt_alt_number(r, d, m ? 0 : (tm->hour % 12 == 0 ? 12 : tm->hour % 12), 2, 12);
    case 'j':
        // The day of the year counts from 0, so 365 is the last day of a leap year and prints as
        // 366.
        if (!m && (tm->yday < 0 || tm->yday > 365))
            return ZQ_ETIME_YDAY;
        return tfmt_alt_number(r, d, m ? 0 : tm->yday + 1, 3, 366);
    case 'm':
        if (!m && (e = tfmt_check_month(r, *tm)) != 0)
            return e;
        return tfmt_alt_number(r, d, m ? 0 : tm->mon + 1, 2, tfmt_months(t));
    case 'M':
        if (!m && (tm->min < 0 || tm->min > 59))
            return ZQ_ETIME_MINUTE;
        return tfmt_alt_number(r, d, m ? 0 : tm->min, 2, 59);
    case 'S':
        if (!m && (tm->sec < 0 || tm->sec > 59))
            return ZQ_ETIME_SECOND;
        return tfmt_alt_number(r, d, m ? 0 : tm->sec, 2, 59);
    case 'u':
    case 'w':
        if (!m && (e = tfmt_check_wday(*tm)) != 0)
            return e;
        // The record has Sunday as 0; u turns it into 7 and w leaves it.
        return tfmt_alt_number(r, d, m ? 0 : (d.conv == 'u' && tm->wday == 0 ? 7 : tm->wday), 2, 7);
    case 'y': {
        if (!m && (e = tfmt_check_year(*tm)) != 0)
            return e;
        // Without eras this is the year within the century. The added 100 keeps it from going
        // negative before 1900: 1895 is stored as -5, and -5 % 100 + 100 gives 95.
        if (!tfmt_has_eras(t))
            return tfmt_alt_number(r, d, m ? 0 : (tm->year % 100 + 100) % 100, 2, 99);
        // Years counted within an era may be longer than two digits, so the measure allows for
        // 9999.
        if (m)
            return tfmt_alt_number(r, d, 0, 2, 9999);
        int32_t era = zq_era_find(t.eras, t.era_count, tm);
        if (era < 0)
            return ZQ_EBADARG;
        return tfmt_alt_number(r, d, zq_era_year(&t.eras[era], tm), 2, 9999);
    }
    case 'D':
    case 'R':
    case 'T': {
        int32_t v[3] = {}, most[3] = {};
        int32_t parts = d.conv == 'T' ? 3 : 2;
        if (d.conv == 'D') {
            parts = 3;
            if (!m && ((e = tfmt_check_month(r, *tm)) != 0 || (e = tfmt_check_mday(*tm)) != 0 ||
                       (e = tfmt_check_year(*tm)) != 0))
                return e;
            if (!m) {
                v[0] = tm->mon + 1;
                v[1] = tm->mday;
                v[2] = ((tm->year + 1900) % 100 + 100) % 100;
            }
            most[0] = tfmt_months(t);
            most[1] = 99;
            most[2] = 99;
            // R, T and D differ only in values, limits and separator; tfmt_joined pads the joined
            // text as one field, so the width covers all parts together.
            return tfmt_joined(r, d, v, most, parts, '/', tfmt_prec(d, 1), true);
        }
        if (!m) {
            if ((e = tfmt_check_hour(*tm)) != 0)
                return e;
            if (tm->min < 0 || tm->min > 59)
                return ZQ_ETIME_MINUTE;
            // The seconds are checked only when they are printed, so R accepts a record whose
            // seconds are out of range.
            if (d.conv == 'T' && (tm->sec < 0 || tm->sec > 59))
                return ZQ_ETIME_SECOND;
            v[0] = tm->hour;
            v[1] = tm->min;
            v[2] = tm->sec;
        }
        most[0] = 23;
        most[1] = 59;
        most[2] = 59;
        return tfmt_joined(r, d, v, most, parts, ':', tfmt_prec(d, 1), true);
    }
    default:
        return ZQ_ENOMATCH;
    }
}

int32_t tfmt_plain_conv(tfmt_run &r, const zq_fmt_directive &d, const zq_wchar *&p)
{
    const zq_lc_time &t = tfmt_time(r);
    const zq_dt_work *tm = r.tm;
    bool m = r.measuring();
    int32_t e = 0;
    switch (d.conv) {
    case '%': {
        static const zq_wchar percent = '%';
        // Goes out through put directly, so a width or precision on it has no effect; the same
        // holds for n and t below.
        return r.put(&percent, 1);
    }
    case 'n':
    case 't': {
        zq_wchar c = d.conv == 'n' ? '\n' : '\t';
        return r.put(&c, 1);
    }
    case 'a':
    case 'A':
        if (m)
            return tfmt_name(r, d, nullptr, tfmt_longest(r, d.conv == 'a' ? t.abday : t.day, 7));
        if ((e = tfmt_check_wday(*tm)) != 0)
            return e;
        return tfmt_name(r, d, (d.conv == 'a' ? t.abday_w : t.day_w)[tm->wday], 0);
    case 'b':
    case 'h':
    case 'B': {
        bool full = d.conv == 'B';
        if (m)
            return tfmt_name(r, d, nullptr,
                             full ? tfmt_longest(r, t.mon, t.mon_count)
                                  : tfmt_longest(r, t.abmon, t.abmon_count));
        if ((e = tfmt_check_month(r, *tm)) != 0)
            return e;
        zq_wchar **names = full ? t.mon_w : t.abmon_w;
        // The name is picked by mon_name, while the check above and the numeric conversions use
        // mon. zq_dt_from_tm makes the two equal, but a record that went through the locale's
        // calendar can carry a different name index.
        int32_t i = tm->mon_name;
        const zq_wchar *s =
            names != nullptr && i >= 0 && i < t.mon_count ? names[i] : nullptr;
        return tfmt_name(r, d, s, 0);
    }
    case 'c':
        return tfmt_nested(r, t.d_t_fmt_w);
    case 'x':
        return tfmt_nested(r, t.d_fmt_w);
    case 'X':
        return tfmt_nested(r, t.t_fmt_w);
    case 'r':
        return tfmt_nested(r, t.t_fmt_ampm_w);
    case 'C':
    case 'g':
        if (!m && (e = tfmt_check_year(*tm)) != 0)
            return e;
        return tfmt_number(r, d, m ? 0 : (tm->year + 1900) / 100, 1, 80);
    case 'd':
        if (!m && (e = tfmt_check_mday(*tm)) != 0)
            return e;
        return tfmt_number(r, d, m ? 0 : tm->mday, 2, 99);
    case 'e': {
        if (m)
            return tfmt_number(r, d, 0, 2, 99);
        if ((e = tfmt_check_mday(*tm)) != 0)
            return e;
        // A day below 10 gets its leading blank here, and the width is lowered by the column
        // already used. Day 5 with width 4 writes one blank and then a field of width 3, four
        // columns in all. With precision 2 or more the zeros take the blank's place.
        zq_fmt_directive rest = d;
        if (tm->mday < 10 && d.precision < 2) {
            static const zq_wchar blank = ' ';
            if ((e = r.put(&blank, 1)) != 0)
                return e;
            if (rest.width > 0)
                --rest.width;
        }
        return tfmt_number(r, rest, tm->mday, 1, 99);
    }
    case 'D': {
        int32_t v[3] = {}, most[3] = {tfmt_months(t), 99, 99};
        if (!m) {
            if ((e = tfmt_check_month(r, *tm)) != 0 || (e = tfmt_check_mday(*tm)) != 0 ||
                (e = tfmt_check_year(*tm)) != 0)
                return e;
            v[0] = tm->mon + 1;
            v[1] = tm->mday;
            v[2] = ((tm->year + 1900) % 100 + 100) % 100;
        }
        return tfmt_joined(r, d, v, most, 3, '/', tfmt_prec(d, 2), false);
    }
    case 'R':
    case 'T': {
        int32_t v[3] = {}, most[3] = {23, 59, 59};
        if (!m) {
            // The checks run from seconds to hours, so a record wrong in several fields reports
            // the smallest unit that is printed.
            if (d.conv == 'T' && (tm->sec < 0 || tm->sec > 59))
                return ZQ_ETIME_SECOND;
            if (tm->min < 0 || tm->min > 59)
                return ZQ_ETIME_MINUTE;
            if ((e = tfmt_check_hour(*tm)) != 0)
                return e;
            v[0] = tm->hour;
            v[1] = tm->min;
            v[2] = tm->sec;
        }
        return tfmt_joined(r, d, v, most, d.conv == 'T' ? 3 : 2, ':', tfmt_prec(d, 1), false);
    }
    case 'F':
        // p is handed on because a digit after the F belongs to this conversion.
        return tfmt_fraction(r, d, p, false);
    case 'H':
        if (!m && (e = tfmt_check_hour(*tm)) != 0)
            return e;
        return tfmt_number(r, d, m ? 0 : tm->hour, 2, 23);
    case 'I':
        if (!m && (e = tfmt_check_hour(*tm)) != 0)
            return e;
        return tfmt_number(r, d, m ? 0 : (tm->hour % 12 == 0 ? 12 : tm->hour % 12), 2, 12);
    case 'j':
        if (!m && (tm->yday < 0 || tm->yday > 365))
            return ZQ_ETIME_YDAY;
        return tfmt_number(r, d, m ? 0 : tm->yday + 1, 3, 365);
    case 'm':
        if (!m && (e = tfmt_check_month(r, *tm)) != 0)
            return e;
        return tfmt_number(r, d, m ? 0 : tm->mon + 1, 2, tfmt_months(t) - 1);
    case 'M':
        if (!m && (tm->min < 0 || tm->min > 59))
            return ZQ_ETIME_MINUTE;
        return tfmt_number(r, d, m ? 0 : tm->min, 2, 59);
    case 'S':
        if (!m && (tm->sec < 0 || tm->sec > 59))
            return ZQ_ETIME_SECOND;
        return tfmt_number(r, d, m ? 0 : tm->sec, 2, 59);
    case 'p': {
        if (m) {
            char *ampm[2] = {t.am, t.pm};
            return tfmt_name(r, d, nullptr, tfmt_longest(r, ampm, 2));
        }
        if ((e = tfmt_check_hour(*tm)) != 0)
            return e;
        return tfmt_name(r, d, tm->hour < 12 ? t.am_w : t.pm_w, 0);
    }
    case 'u':
    case 'w':
        if (!m && (e = tfmt_check_wday(*tm)) != 0)
            return e;
        return tfmt_number(r, d, m ? 0 : (d.conv == 'u' && tm->wday == 0 ? 7 : tm->wday), 2, 7);
    case 'y':
        return tfmt_number(r, d, m ? 0 : (tm->year + 1900) % 100, 2, 99);
    case 'Y':
        if (!m && (e = tfmt_check_year(*tm)) != 0)
            return e;
        // Padded to four digits by default: the year 987 prints as 0987.
        return tfmt_number(r, d, m ? 0 : tm->year + 1900, 4, 8099);
    default:
        return ZQ_ENOMATCH;
    }
}

// prepared, when given, holds the directives of fmt read beforehand.
int32_t tfmt_run_format(tfmt_run &r, const zq_wchar *fmt, zq_tf_cursor *prepared)
{
    // The one engine for writing and measuring. It walks the format from left to right and stops
    // at the first error; whatever text was collected by then stays in the run, and the entry
    // points discard it.
    const zq_lc_time &t = tfmt_time(r);
    for (const zq_wchar *p = fmt; *p != 0;) {
        if (*p != '%') {
            // A run of plain characters goes out whole.
            const zq_wchar *q = p + 1;
            while (*q != 0 && *q != '%')
                ++q;
            if (int32_t e = r.put(p, static_cast<size_t>(q - p)); e != 0)
                return e;
            p = q;
            continue;
        }
        zq_fmt_directive d;
        // Both ways of getting the directive set p to the character after it and leave the error
        // in de. The prepared one is used when the cursor has an entry for this position;
        // otherwise the directive is parsed on the spot.
        int32_t de = 0;
        if (prepared == nullptr || !prepared->take(p, &d, &p, &de))
            de = zq_time_directive(p, &d, &p);
        if (de != 0)
            return de;
        int32_t e = 0;
        // The size letter chooses the set of conversions. E and O count only if the locale has
        // eras or alternative digits; without them %EY and %Od act as %Y and %d. The letter i is
        // accepted with F, Y and y alone.
        if (d.size == 'i') {
            if (d.conv == 'F')
                e = tfmt_fraction(r, d, p, true);
            else if (d.conv == 'Y' || d.conv == 'y')
                e = tfmt_plain_conv(r, d, p);
            else
                e = ZQ_ENOMATCH;
        } else if (d.size == 'E' && tfmt_has_eras(t)) {
            e = tfmt_era_conv(r, d);
        } else if (d.size == 'O' && tfmt_has_alt(t)) {
            e = tfmt_alt_conv(r, d);
        } else {
            e = tfmt_plain_conv(r, d, p);
        }
        if (e != 0)
            return e;
    }
    return 0;
}

// The record in the locale's calendar; false when the calendar cannot be written.
bool tfmt_local_record(zq_locale *ctx, const zq_tm &tm, zq_dt_work &w)
{
    w = zq_dt_from_tm(tm);
    int32_t cal = ctx->lc_time.calendar;
    if (cal == 0 || cal == ZQ_CAL_GREGORIAN)
        return true;
    // Names, eras and range checks all work on the local date, so the conversion has to come
    // before the format is run.
    zq_tm_work greg = zq_dt_to_cal(w), local{};
    if (zq_cal_gregorian_to_local(ctx, &greg, &local) != 0)
        return false;
    w = zq_dt_from_cal(local);
    return true;
}

// Formats into text (at most cap characters); 0, -1 (calendar, error word untouched) or the
// error number.
int32_t tfmt_format(zq_locale *ctx, zq_nt_wtext &text, size_t cap, const zq_wchar *fmt,
                    const zq_tm *tm, const zq_tf_prepared *prepared = nullptr)
{
    zq_dt_work w{};
    if (!tfmt_local_record(ctx, *tm, w))
        return -1;
    // The record's address is what puts the run in writing mode; w must outlive it, which it does
    // as both are locals here.
    tfmt_run r{ctx, &w, &text, cap, false};
    zq_tf_cursor cursor(prepared);
    return tfmt_run_format(r, fmt, &cursor);
}

int32_t tfmt_check_args(zq_locale *ctx, const void *out, int32_t size, const void *fmt,
                        const zq_tm *tm)
{
    if (ctx == nullptr || out == nullptr || tm == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (fmt == nullptr)
        return zq_fail(ctx, ZQ_ENOOPEN);
    // After this check size is at least 1, so the callers may write out[0] and turn size - 1 into
    // a size_t without wrapping.
    if (size <= 0)
        return zq_fail(ctx, ZQ_E2BIG);
    return 0;
}

} // namespace

// percent must point at the '%', and *next receives the place after the directive. The format
// store and the engine both read directives through this function, so a prepared format and a
// freshly parsed one agree.
int32_t zq_time_directive(const zq_wchar *percent, zq_fmt_directive *d, const zq_wchar **next)
{
    if (int32_t e = zq_fmt_parse(percent + 1, zq_fmt_syntax::number, "EOi", d, next); e != 0)
        return e;
    // There is no argument list: a '*' stands for no width or precision at all.
    if (d->width_star)
        d->width = -1;
    // -1 makes tfmt_prec fall back to the conversion's default, just as if no precision had been
    // written.
    if (d->precision_star)
        d->precision = -1;
    return 0;
}

zq_dt_work zq_dt_from_tm(const zq_tm &tm)
{
    // The fields are set by position, so the order must follow the declaration of zq_dt_work.
    // tm_mon appears twice on purpose: once as the month's number and once as the index of its
    // name.
    return zq_dt_work{tm.tm_fraction, tm.tm_sec,  tm.tm_min,  tm.tm_hour,
                      tm.tm_mday,     tm.tm_mon,  tm.tm_mon,  tm.tm_year,
                      tm.tm_wday,     tm.tm_yday, tm.tm_isdst, {tm.tm_spare[0], tm.tm_spare[1]}};
}

zq_tm_work zq_dt_to_cal(const zq_dt_work &w)
{
    return zq_tm_work{w.fraction, w.sec,  w.min,  w.hour,  w.mday,     w.mon,    w.mon_name,
                      w.year,     w.wday, w.yday, w.isdst, {w.spare[0], w.spare[1]}};
}

zq_dt_work zq_dt_from_cal(const zq_tm_work &c)
{
    return zq_dt_work{c.tm_fraction, c.tm_sec,  c.tm_min,  c.tm_hour,  c.tm_mday,
                      c.tm_mon,      c.tm_mon_name, c.tm_year, c.tm_wday, c.tm_yday,
                      c.tm_isdst,    {c.tm_spare[0], c.tm_spare[1]}};
}

void zq_dt_to_tm(const zq_dt_work &w, zq_tm &tm)
{
    // mon_name has no place in zq_tm and is lost here; converting back takes the name index from
    // the month number.
    tm = zq_tm{w.fraction, w.sec,  w.min,  w.hour,  w.mday,
               w.mon,      w.year, w.wday, w.yday, w.isdst, {w.spare[0], w.spare[1]}};
}

// Returns 0 when the date lies in the era and -1 when not; both end dates belong to it. month
// counts from 1 and year is the full year. cmp orders the date against a bound, and multiplying by
// the direction turns both tests round for an era that counts backwards, whose start is its latest
// date.
int32_t zq_era_contains(const zq_era *era, int32_t day, int32_t month, int32_t year)
{
    int32_t dir = era->direction;
    auto cmp = [&](int32_t y, int32_t mo, int32_t dd) {
        if (year != y)
            return year < y ? -1 : 1;
        if (month != mo)
            return month < mo ? -1 : 1;
        return day < dd ? -1 : day > dd ? 1 : 0;
    };
    if (cmp(era->start_year, era->start_month, era->start_day) * dir < 0)
        return -1;
    // An open_end with the same sign as the direction means no end, and the end date is not looked
    // at. With direction 1, open_end 1 skips the test, while 0 or -1 applies it.
    if (era->open_end * dir <= 0 && cmp(era->end_year, era->end_month, era->end_day) * dir > 0)
        return -1;
    return 0;
}

// The first era that holds the date wins, so the order of the list matters where eras overlap. The
// record's month from 0 and year from 1900 are turned into the calendar values zq_era_contains
// expects.
int32_t zq_era_find(const zq_era *eras, int32_t count, const zq_dt_work *tm)
{
    for (int32_t i = 0; eras != nullptr && i < count; ++i)
        if (zq_era_contains(&eras[i], tm->mday, tm->mon + 1, tm->year + 1900) == 0)
            return i;
    return -1;
}

// The offset plus the years since the start, less one until the start's month and day come round
// again. For a forward era starting 10 May 2000 with offset 1, 9 May 2001 gives 1 + 1 - 1 = 1 and
// 10 May 2001 gives 2. The date must already be known to lie in the era.
int32_t zq_era_year(const zq_era *era, const zq_dt_work *tm)
{
    int32_t d = era->direction;
    int32_t month = tm->mon + 1;
    int32_t year = era->offset + d * (tm->year + 1900 - era->start_year);
    if (d * month < d * era->start_month ||
        (month == era->start_month && d * tm->mday < d * era->start_day))
        --year;
    return year;
}

int32_t zq_tf_measure(zq_locale *ctx, const zq_wchar *fmt, bool bytes, int64_t *count)
{
    if (ctx == nullptr || count == nullptr)
        return ZQ_ENULL;
    if (fmt == nullptr)
        return ZQ_ENOOPEN;
    // The null record switches the run to measuring, so the null text and the cap of 0 are never
    // used. The count leaves out any terminator.
    tfmt_run r{ctx, nullptr, nullptr, 0, bytes};
    int32_t e = tfmt_run_format(r, fmt);
    // On failure *count keeps its old value, because r.count may then hold a partial or reset sum.
    if (e == 0)
        *count = r.count;
    return e;
}

namespace {

// The formatted text (terminated) as multibyte into out, as _zq_get_mbstring writes it: in
// a single-byte context, where each value below 256 is its own byte, without a call per
// character.
int32_t tfmt_narrow(zq_locale *ctx, char *out, const zq_nt_wtext &text, int32_t size)
{
    // Callers must have pushed the terminator first; with an empty text this would wrap.
    const size_t n = text.size() - 1;   // the pushed terminator excluded
    const zq_wchar *w = text.data();
    if (!ctx->single_byte)
        return _zq_get_mbstring(ctx, out, w, size);
    const int32_t term = zq_nt_term_size(ctx);
    // Signed, as size may be smaller than the terminator. Size 5 with a one-byte terminator leaves
    // 4 bytes for text.
    const int64_t limit = static_cast<int64_t>(size) - term;
    for (size_t i = 0; i < n; ++i) {
        const zq_wchar c = w[i];
        // A value above 255 needs the conversion and a 0 would end the text there: the
        // bytes written so far are the ones the conversion writes first.
        if (c - 1 > 254)
            return _zq_get_mbstring(ctx, out, w, size);
        if (static_cast<int64_t>(i) >= limit) {
            zq_set_error(ctx, ZQ_E2BIG);
            return -1;
        }
        out[i] = static_cast<char>(c);
    }
    // The loop has caught every longer text already; this catches the empty one, which never
    // enters the loop, when size cannot hold even the terminator.
    if (static_cast<int64_t>(n) > limit) {
        zq_set_error(ctx, ZQ_E2BIG);
        return -1;
    }
    std::memset(out + n, 0, static_cast<size_t>(term));
    return static_cast<int32_t>(n);
}

} // namespace

// Returns the bytes written without the terminator. 0 stands for a failure as well as for an empty
// result, and out is then an empty string, provided the arguments passed their checks. fmt must
// not overlap out, whose first byte is cleared before fmt is read.
int32_t zq_tf_mb_format(zq_locale *ctx, char *out, int32_t size, const char *fmt,
                        const zq_tm *tm, bool prepare)
{
    if (tfmt_check_args(ctx, out, size, fmt, tm) != 0)
        return 0;
    out[0] = 0;
    // A null context makes the lease stay empty. Otherwise pf points into this thread's store, so
    // the lease has to live until the formatting is finished.
    zq_tf_lease lease(prepare ? ctx : nullptr, fmt);
    const zq_tf_prepared *pf = lease.get();
    zq_nt_wtext wfmt;
    // Also the way on when the store could not serve the format, for instance because another
    // lease is held on this thread.
    if (pf == nullptr && zq_nt_widen(ctx, fmt, wfmt) != 0)
        return 0;
    zq_nt_wtext text;
    // This cap counts characters and only bounds the work, since a character takes at least one
    // byte; the real limit in bytes is applied by tfmt_narrow.
    int32_t e = tfmt_format(ctx, text, static_cast<size_t>(size) - 1,
                            pf != nullptr ? pf->wide : wfmt.data(), tm, pf);
    // Pushed outside the cap, which left no room for it; tfmt_narrow relies on it.
    if (e == 0 && !text.push(0))
        e = ZQ_ENOMEM;
    if (e != 0) {
        // -1 stands for a calendar that could not be converted and is no error number, so it must
        // not be stored as one.
        if (e > 0)
            zq_set_error(ctx, e);
        return 0;
    }
    int32_t n = tfmt_narrow(ctx, out, text, size);
    if (n < 0) {
        // Some bytes may already be in out when the narrowing fails, so it is emptied again.
        out[0] = 0;
        return 0;
    }
    return n;
}

extern "C" {

// Here size counts characters with the terminator, and the result counts them without it. The text
// is built apart and copied only on success, so a failure leaves out empty. As out[0] is cleared
// before fmt is read, the two must not overlap.
VLM_API int32_t zq_wcsftime(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                            const zq_tm *tm)
{
    if (tfmt_check_args(ctx, out, size, fmt, tm) != 0)
        return 0;
    out[0] = 0;
    zq_nt_wtext text;
    int32_t e = tfmt_format(ctx, text, static_cast<size_t>(size) - 1, fmt, tm);
    if (e != 0) {
        if (e > 0)
            zq_set_error(ctx, e);
        return 0;
    }
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = text[i];
    // The cap of size - 1 characters guarantees that this last place exists.
    out[text.size()] = 0;
    return static_cast<int32_t>(text.size());
}

VLM_API int32_t zq_mbsftime(zq_locale *ctx, char *out, int32_t size, const char *fmt,
                            const zq_tm *tm)
{
    // Asks for the prepared form, so repeated calls with the same format on one thread can skip
    // widening and parsing it.
    return zq_tf_mb_format(ctx, out, size, fmt, tm, true);
}

} // extern "C"
