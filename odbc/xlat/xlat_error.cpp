// The error texts of the translation library: "N" or "N(a:b)", read by one decoder and its
// two scanners.  The text comes from an outside library: every number is range-checked.
#include "xlat/xlat.h"

#include <climits>
#include <cstring>

namespace {

// Turns the failure text of a translation call into a number and, when both are present, two
// counts. The decoder alternates the two scanners: one steps over blanks and separators to the
// next number, the other reads that number and moves the cursor past it. So "11(3:5)" gives 11
// with the counts 3 and 5. A separate helper strips the decoration from an entry name.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_text_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

// Stops at a digit, a sign or the end. With several separators in a row the last one wins, and 0
// means that none was met.
const char *cli_xlat_skip_sep(const char *p, char *sep)
{
    *sep = 0;
    for (; *p != '\0'; ++p) {
        if (is_text_blank(*p))
            continue;
        if (is_digit(*p) || *p == '+' || *p == '-')
            break;
        *sep = *p;
    }
    return p;
}

// Returns 1 for a number read, 0 when no digit is there and -1 when it is out of range; the cursor
// and the value change only on 1.
int32_t cli_xlat_scan_int(const char **p, int32_t *value)
{
    const char *s = *p;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (!is_digit(*s))
        return 0;
    int64_t v = 0;
    for (; is_digit(*s); ++s) {
        v = v * 10 + (*s - '0');
        // Lets 2147483648 through, since "-2147483648" is in range; the check after the sign
        // refuses the positive one. Leaving here also keeps v from overflowing on a long run of
        // digits.
        if (v > static_cast<int64_t>(INT32_MAX) + 1)
            return -1;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return -1;
    *value = static_cast<int32_t>(v);
    *p = s;
    return 1;
}

int32_t cli_xlat_error(const char *text, int32_t *out_unconverted, int32_t *out_left_over)
{
    *out_unconverted = 0;
    *out_left_over = 0;
    if (text == nullptr)
        return CLI_XLAT_UNKNOWN;
    char sep = 0;
    const char *p = cli_xlat_skip_sep(text, &sep);
    // Empty or blank text has a result of its own; text with separators but no number falls to the
    // unknown code below.
    if (*p == '\0' && sep == 0)
        return INT32_MIN;
    int32_t number = 0;
    if (cli_xlat_scan_int(&p, &number) != 1)
        return CLI_XLAT_UNKNOWN;
    // The counts, when "(" a ":" b follow.
    p = cli_xlat_skip_sep(p, &sep);
    if (sep != '(')
        return number;
    int32_t a = 0, b = 0;
    const int32_t got_a = cli_xlat_scan_int(&p, &a);
    if (got_a < 0)
        return CLI_XLAT_UNKNOWN;
    if (got_a == 0)
        return number;
    p = cli_xlat_skip_sep(p, &sep);
    if (sep != ':')
        return number;
    const int32_t got_b = cli_xlat_scan_int(&p, &b);
    if (got_b < 0)
        return CLI_XLAT_UNKNOWN;
    // The counts are handed out only as a pair, so a lone first count leaves both at 0.
    if (got_b == 0)
        return number;
    *out_unconverted = a;
    *out_left_over = b;
    return number;
}

// "_LoadTrans@8" becomes "LoadTrans". A longer name is cut to fit, and size must be at least 1,
// because size - 1 would wrap at 0.
const char *cli_xlat_plain_name(const char *decorated, char *buf, size_t size)
{
    const char *start = decorated[0] == '_' ? decorated + 1 : decorated;
    const char *at = std::strchr(start, '@');
    size_t n = at != nullptr ? static_cast<size_t>(at - start) : std::strlen(start);
    if (n >= size)
        n = size - 1;
    std::memcpy(buf, start, n);
    buf[n] = '\0';
    return buf;
}
