// Formatting money amounts by a strfmon-like format in a locale's monetary conventions: the
// digits are rounded to the right precision, grouped, aligned by a left precision and placed
// with the sign, the currency symbol and the parentheses by the locale's layout.
#include <cmath>
#include <cstdarg>

#include "fmt_directive.h"
#include "lc_numtext.h"
#include "zq_numfmt.h"

namespace {

// Widths and precisions above this are refused with error 14: a money text is built whole.
constexpr int32_t fmon_max_field = 4096;

const zq_wchar fmon_minus[] = {'-', 0};
const zq_wchar fmon_point[] = {'.', 0};
const zq_wchar fmon_empty[] = {0};

// Turns a locale string that is not given into an empty one, so that later length and append calls
// need no null test.
const zq_wchar *fmon_text(const zq_wchar *s) { return s != nullptr ? s : fmon_empty; }

// The fraction digits the locale asks for; one it does not give means 2.
int32_t fmon_frac_digits(const zq_locale *ctx, zq_wchar conv)
{
    int32_t n = conv == 'i' ? ctx->lc_values.int_frac_digits : ctx->lc_values.frac_digits;
    return n < 0 || n == ZQ_NT_NOT_GIVEN ? 2 : n;
}

// The integer and fraction digits of a magnitude rounded half up to rp fraction digits.
bool fmon_digits(double mag, int32_t rp, zq_nt_text &int_digits, zq_nt_text &frac_digits)
{
    zq_nt_text text;
    // Rounding is done on the printed decimal digits, not on the double. At least six fraction
    // digits are asked for, so that a smaller rp still has a digit to decide by.
    if (!zq_nt_print_double(mag, 'f', rp > 6 ? rp : 6, false, text))
        return false;
    size_t point = 0;
    while (point < text.size() && text[point] != '.')
        ++point;
    int_digits.clear();
    frac_digits.clear();
    if (!int_digits.append(text.data(), point) ||
        !frac_digits.append(text.data() + point + 1, text.size() - point - 1))
        return false;
    // From rp = 6 upwards the text already has just the digits wanted, and nothing is left to
    // round.
    if (static_cast<size_t>(rp) >= frac_digits.size())
        return true;
    // The first dropped digit decides. For 0.125 and rp = 2 the fraction is "125000", the digit at
    // index 2 is '5', and the result is 0.13.
    bool up = frac_digits[static_cast<size_t>(rp)] >= '5';
    frac_digits.shrink(static_cast<size_t>(rp));
    if (!up)
        return true;
    // Carry through the kept fraction digits into the integer digits.
    for (size_t i = frac_digits.size(); i > 0; --i) {
        // A digit below 9 absorbs the carry and ends the work; a 9 becomes 0 and passes it on.
        // With rp = 0 no fraction digits are kept, and the carry starts in the integer digits.
        if (frac_digits[i - 1] != '9') {
            ++frac_digits[i - 1];
            return true;
        }
        frac_digits[i - 1] = '0';
    }
    for (size_t i = int_digits.size(); i > 0; --i) {
        if (int_digits[i - 1] != '9') {
            ++int_digits[i - 1];
            return true;
        }
        int_digits[i - 1] = '0';
    }
    // Reached only when every integer digit was a 9, so the number grows by one place: 9.999 with
    // rp = 2 turns "99" into "00" and "9" into "0", and then becomes 10.00.
    if (!int_digits.push('0'))
        return false;
    for (size_t i = int_digits.size() - 1; i > 0; --i)
        int_digits[i] = int_digits[i - 1];
    int_digits[0] = '1';
    return true;
}

// The parts of one rendered amount: what stands before the number and after it.
struct fmon_parts {
    zq_nt_wtext before;
    zq_nt_wtext after;
};

// Splits the layout at the number item and writes the other items to the side they belong to. The
// number itself is not written, because fmon_amount puts it between the two parts and measures
// each part on its own.
bool fmon_render(const zq_mon_layout &l, const zq_wchar *symbol, const zq_wchar *sign,
                 bool number_starts_blank, fmon_parts &parts)
{
    bool seen_number = false;
    for (int32_t i = 0; i < l.count; ++i) {
        int32_t item = l.items[i];
        if (item == ZQ_MON_NUMBER) {
            seen_number = true;
            continue;
        }
        zq_nt_wtext &to = seen_number ? parts.after : parts.before;
        bool ok = true;
        switch (item) {
        case ZQ_MON_OPEN: ok = to.push('('); break;
        case ZQ_MON_CLOSE: ok = to.push(')'); break;
        case ZQ_MON_SYMBOL: ok = to.append(symbol, zq_nt_wlen(symbol)); break;
        case ZQ_MON_SIGN: ok = to.append(sign, zq_nt_wlen(sign)); break;
        default:
            // A blank right before a number that begins with a blank is left out.
            if (!(i + 1 < l.count && l.items[i + 1] == ZQ_MON_NUMBER && number_starts_blank))
                ok = to.push(' ');
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Collects the output under a fixed limit, cap, which leaves out the terminator. Both methods
// check before they append, so the size never passes cap and the subtraction cap - text.size()
// cannot wrap around. The error field has a meaning only after a method returned false.
struct fmon_sink {
    zq_nt_wtext &text;
    size_t cap;
    int32_t error = 0;

    bool put(const zq_wchar *s, size_t n)
    {
        if (n > cap - text.size()) {
            error = ZQ_E2BIG;
            return false;
        }
        if (!text.append(s, n)) {
            error = ZQ_ENOMEM;
            return false;
        }
        return true;
    }
    bool fill(zq_wchar c, size_t n)
    {
        if (n > cap - text.size()) {
            error = ZQ_E2BIG;
            return false;
        }
        if (!text.fill(c, n)) {
            error = ZQ_ENOMEM;
            return false;
        }
        return true;
    }
};

// One amount by one directive; 0 or the error number.
int32_t fmon_amount(zq_locale *ctx, fmon_sink &out, const zq_fmt_directive &d, double v)
{
    // Infinities and NaN have no digits to group, so they are refused before anything is written
    // for this directive.
    if (!std::isfinite(v))
        return ZQ_EBADARG;
    if (d.width > fmon_max_field || d.left_precision > fmon_max_field ||
        d.precision > fmon_max_field)
        return ZQ_E2BIG;
    const zq_lc_values &lv = ctx->lc_values;
    // The sign is taken before rounding, so -0.001 at two digits still uses the negative layout
    // around 0.00. A negative zero is not below 0 and counts as positive.
    bool negative = v < 0;
    int32_t rp = d.precision >= 0 ? d.precision : fmon_frac_digits(ctx, d.conv);
    // Tests again because rp may have come from the locale, which the check on the directive's own
    // fields does not cover.
    if (rp > fmon_max_field)
        return ZQ_E2BIG;

    zq_nt_text int_digits;
    zq_nt_text frac_digits;
    if (!fmon_digits(std::fabs(v), rp, int_digits, frac_digits))
        return ZQ_ENOMEM;

    // The number: integer digits grouped unless '^', the decimal point and the fraction.
    bool grouping = (d.flags & ZQ_FMT_NOGROUP) == 0;
    const zq_wchar *sep = fmon_text(lv.mon_thousands_sep_w);
    const zq_wchar *point = lv.mon_decimal_point_w != nullptr && lv.mon_decimal_point_w[0] != 0
                                ? lv.mon_decimal_point_w
                                : fmon_point;
    zq_nt_wtext wide_int;
    for (size_t i = 0; i < int_digits.size(); ++i)
        if (!wide_int.push(static_cast<zq_wchar>(int_digits[i])))
            return ZQ_ENOMEM;
    zq_nt_wtext number;
    bool ok = grouping ? zq_nt_group_digits(wide_int.data(), wide_int.size(), sep,
                                            lv.mon_grouping, number)
                       : number.append(wide_int.data(), wide_int.size());
    if (!ok)
        return ZQ_ENOMEM;
    if (d.left_precision > 0) {
        // Fill so that the integer part is as wide as left_precision digits with their
        // separators.
        int64_t target = d.left_precision;
        // Separators count towards the target. If five digits take one separator of length 1, the
        // target for left precision 5 is 6, and "1,234", being 5 wide, gets one fill character.
        if (grouping)
            target += static_cast<int64_t>(
                zq_nt_group_count(static_cast<size_t>(d.left_precision), lv.mon_grouping) *
                zq_nt_wlen(sep));
        int64_t used = zq_nt_text_width(ctx, number.data(), number.size());
        int64_t fw = zq_nt_width(ctx, d.fill);
        // A number already as wide as the target is left whole. Testing fw > 0 prevents a division
        // by zero, and the division rounds down: a gap of 3 with a fill character 2 wide gets one
        // of them.
        if (used < target && fw > 0) {
            zq_nt_wtext padded;
            if (!padded.fill(d.fill, static_cast<size_t>((target - used) / fw)) ||
                !padded.append(number.data(), number.size()))
                return ZQ_ENOMEM;
            number.clear();
            if (!number.append(padded.data(), padded.size()))
                return ZQ_ENOMEM;
        }
    }
    // The fraction is added only after the padding, so it does not count towards the left
    // precision. With no fraction digits the decimal point is dropped too.
    if (rp > 0) {
        if (!number.append(point, zq_nt_wlen(point)))
            return ZQ_ENOMEM;
        for (size_t i = 0; i < frac_digits.size(); ++i)
            if (!number.push(static_cast<zq_wchar>(frac_digits[i])))
                return ZQ_ENOMEM;
    }

    // The layouts of both signs, so that a left precision can line them up.
    int32_t p_posn = lv.p_sign_posn;
    int32_t n_posn = lv.n_sign_posn;
    // Position 0 means parentheses, which have no place for a sign string. Asking for signs
    // therefore moves it to position 1. The parenthesis flag is applied afterwards and so wins for
    // negative amounts.
    if ((d.flags & ZQ_FMT_PLUS) != 0) {
        p_posn = p_posn == 0 ? 1 : p_posn;
        n_posn = n_posn == 0 ? 1 : n_posn;
    }
    if ((d.flags & ZQ_FMT_PAREN) != 0)
        n_posn = 0;
    zq_mon_layout pos = zq_mon_make_layout(lv.p_cs_precedes, lv.p_sep_by_space, p_posn);
    zq_mon_layout neg = zq_mon_make_layout(lv.n_cs_precedes, lv.n_sep_by_space, n_posn);
    // An empty layout marks locale values out of range. Only the layout of this amount's sign has
    // to be valid; if the other one is empty, it is merely left out of the alignment below.
    if ((negative ? neg : pos).count == 0)
        return ZQ_EBADARG;
    // Leaving out the symbol empties its text only; blanks that belong to the layout are still
    // handled by fmon_render.
    const zq_wchar *symbol = (d.flags & ZQ_FMT_NOSYMBOL) != 0
                                 ? fmon_empty
                                 : fmon_text(d.conv == 'i' ? lv.int_curr_symbol_w
                                                           : lv.currency_symbol_w);
    // The positive sign string is shown only when the directive asks for signs; otherwise a
    // positive amount carries no mark.
    const zq_wchar *pos_sign =
        (d.flags & ZQ_FMT_PLUS) != 0 ? fmon_text(lv.positive_sign_w) : fmon_empty;
    // A locale without a negative sign string still marks a negative amount.
    const zq_wchar *neg_sign = lv.negative_sign_w != nullptr && lv.negative_sign_w[0] != 0
                                   ? lv.negative_sign_w
                                   : fmon_minus;
    // True when the padding put a blank in front; fmon_render then drops the layout's own blank
    // before the number, so that there are not two in a row.
    bool starts_blank = !number.empty() && number[0] == ' ';
    fmon_parts mine;
    fmon_parts other;
    if (!fmon_render(negative ? neg : pos, symbol, negative ? neg_sign : pos_sign,
                     starts_blank, mine))
        return ZQ_ENOMEM;
    // The same amount is laid out with the opposite sign only to learn its widths. This is done
    // from left precision 0 upwards, so 0 lines up the signs without padding the digits.
    if (d.left_precision >= 0 && (negative ? pos : neg).count != 0 &&
        !fmon_render(negative ? pos : neg, symbol, negative ? pos_sign : neg_sign,
                     starts_blank, other))
        return ZQ_ENOMEM;

    int64_t before_w = zq_nt_text_width(ctx, mine.before.data(), mine.before.size());
    int64_t after_w = zq_nt_text_width(ctx, mine.after.data(), mine.after.size());
    size_t lead = 0;
    size_t trail = 0;
    if (d.left_precision >= 0) {
        int64_t ob = zq_nt_text_width(ctx, other.before.data(), other.before.size());
        int64_t oa = zq_nt_text_width(ctx, other.after.data(), other.after.size());
        // Each side is widened to the larger of the two layouts. If negatives are written "($5)"
        // and positives "$5", the positive text gets lead 1 and trail 1, and the digits stand in
        // the same column.
        lead = ob > before_w ? static_cast<size_t>(ob - before_w) : 0;
        trail = oa > after_w ? static_cast<size_t>(oa - after_w) : 0;
    }
    int64_t total = static_cast<int64_t>(lead + trail) + before_w + after_w +
                    zq_nt_text_width(ctx, number.data(), number.size());
    // The field width counts everything, including the alignment blanks: width 10 with a total of
    // 7 leaves 3 blanks.
    size_t field = d.width > total ? static_cast<size_t>(d.width - total) : 0;
    bool left = (d.flags & ZQ_FMT_LEFT) != 0;
    // The chain stops at the first failure and fixes the order: field blanks, lead, text before,
    // number, text after, trail. With the left flag the field blanks move to the end. Text already
    // collected is not taken back on failure; the callers then return without copying it out.
    if (!(left || out.fill(' ', field)) || !out.fill(' ', lead) ||
        !out.put(mine.before.data(), mine.before.size()) ||
        !out.put(number.data(), number.size()) ||
        !out.put(mine.after.data(), mine.after.size()) || !out.fill(' ', trail) ||
        !(!left || out.fill(' ', field)))
        return out.error;
    return 0;
}

// The argument list comes by pointer so that each va_arg moves the caller's own list forward. An
// amount directive takes one double, and "%%" takes none.
int32_t fmon_run(zq_locale *ctx, zq_nt_wtext &text, size_t cap, const zq_wchar *fmt,
                 va_list *ap)
{
    fmon_sink out{text, cap};
    for (const zq_wchar *p = fmt; *p != 0;) {
        if (*p != '%') {
            if (!out.put(p, 1))
                return out.error;
            ++p;
            continue;
        }
        zq_fmt_directive d;
        const zq_wchar *next = nullptr;
        // Parsing begins after the '%' and reports in next where the ordinary text goes on.
        if (int32_t rc = zq_fmt_parse(p + 1, zq_fmt_syntax::money, nullptr, &d, &next); rc != 0)
            return rc;
        p = next;
        if (d.conv == '%') {
            static const zq_wchar percent = '%';
            if (!out.put(&percent, 1))
                return out.error;
            continue;
        }
        // The conversion is checked before va_arg, so an unknown one never reads an argument.
        if (d.conv != 'i' && d.conv != 'n')
            return ZQ_EMONCONV;
        // The argument must be passed as a double; a float is promoted to one in a variadic call,
        // but an integer is not converted.
        if (int32_t rc = fmon_amount(ctx, out, d, va_arg(*ap, double)); rc != 0)
            return rc;
    }
    return 0;
}

int32_t fmon_fail(zq_locale *ctx, int32_t err)
{
    zq_set_error(ctx, err);
    return -1;
}

} // namespace

extern "C" {

VLM_API int32_t zq_wcsfmon(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                           ...)
{
    if (ctx == nullptr || out == nullptr || fmt == nullptr)
        return fmon_fail(ctx, ZQ_ENULL);
    if (size <= 0)
        return fmon_fail(ctx, ZQ_E2BIG);
    zq_nt_wtext text;
    va_list ap;
    va_start(ap, fmt);
    // One place is kept back for the terminator, so a size of 6 just holds "$5.00".
    int32_t rc = fmon_run(ctx, text, static_cast<size_t>(size) - 1, fmt, &ap);
    va_end(ap);
    if (rc != 0)
        return fmon_fail(ctx, rc);
    // The output is written only after the whole format succeeded; on an error the caller's buffer
    // stays as it was. The returned count leaves out the terminator.
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = text[i];
    out[text.size()] = 0;
    return static_cast<int32_t>(text.size());
}

VLM_API int32_t zq_mbsfmon(zq_locale *ctx, char *out, int32_t size, const char *fmt, ...)
{
    if (ctx == nullptr || out == nullptr || fmt == nullptr)
        return fmon_fail(ctx, ZQ_ENULL);
    if (size <= 0)
        return fmon_fail(ctx, ZQ_E2BIG);
    zq_nt_wtext wfmt;
    if (zq_nt_widen(ctx, fmt, wfmt) != 0)
        return -1;
    zq_nt_wtext text;
    va_list ap;
    va_start(ap, fmt);
    // Here the limit counts wide characters, while size counts bytes. It only bounds the
    // intermediate text; the conversion at the end is given the byte size itself.
    int32_t rc = fmon_run(ctx, text, static_cast<size_t>(size) - 1, wfmt.data(), &ap);
    va_end(ap);
    if (rc != 0)
        return fmon_fail(ctx, rc);
    // The terminator is added directly, past the sink's limit, for which the place kept back by
    // size - 1 leaves room.
    if (!text.push(0))
        return fmon_fail(ctx, ZQ_ENOMEM);
    return _zq_get_mbstring(ctx, out, text.data(), size);
}

} // extern "C"
