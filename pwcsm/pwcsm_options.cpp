// The option texts: the module's own (r=, d=, s=) as csm_init takes them, and a
// connection's (p=) as each handshake takes them.  Items are separated by ",", at most six,
// each a letter, "=" and a value of at least one character; the whole text is shorter than
// 256 characters.
#include <cstdlib>
#include <cstring>

#include "pwcsm/pwcsm.h"

namespace pwcsm {

namespace {

constexpr size_t text_limit = 256;
constexpr int items_max = 6;

void report(char *bad, size_t size, const char *text, size_t n)
{
    if (bad == nullptr || size == 0)
        return;
    if (n >= size)
        n = size - 1;
    std::memcpy(bad, text, n);
    bad[n] = '\0';
}

// A decimal number of 1 to 999999 with nothing around it.
bool renewal_value(const char *v, size_t n, int32_t *out)
{
    if (n == 0 || n > 6)
        return false;
    int32_t r = 0;
    for (size_t i = 0; i < n; ++i) {
        if (v[i] < '0' || v[i] > '9')
            return false;
        r = r * 10 + (v[i] - '0');
    }
    if (r < 1)
        return false;
    *out = r;
    return true;
}

// Reads the items of text, giving each to take(letter, value, length), which says whether
// the item is allowed.  0, or -1 with the text to report.
template <typename Take>
int32_t parse(const char *text, char *bad, size_t bad_size, Take take)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    const size_t len = std::strlen(text);
    if (len >= text_limit) {
        report(bad, bad_size, text, len);
        return -1;
    }
    int count = 0;
    for (const char *p = text;;) {
        const char *end = std::strchr(p, ',');
        const size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        if (++count > items_max) {
            report(bad, bad_size, p, n > 0 ? 1 : 0);
            return -1;
        }
        if (n < 3 || p[1] != '=' || !take(p[0], p + 2, n - 2)) {
            report(bad, bad_size, p, n > 0 ? 1 : 0);
            return -1;
        }
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return 0;
}

} // namespace

int32_t parse_module_options(const char *text, module_options *out, char *bad, size_t bad_size)
{
    module_options o{default_renewal};
    int32_t rc = parse(text, bad, bad_size, [&o](char letter, const char *v, size_t n) {
        switch (letter) {
        case 'r':
            return renewal_value(v, n, &o.renewal);
        case 'd':
            return n <= 3;
        case 's':
            return n <= 31;
        default:
            return false;
        }
    });
    if (rc == 0)
        *out = o;
    return rc;
}

int32_t parse_conn_options(const char *text, conn_options *out, char *bad, size_t bad_size)
{
    conn_options o{false};
    int32_t rc = parse(text, bad, bad_size, [&o](char letter, const char *v, size_t n) {
        if (letter != 'p')
            return false;
        if (n == 1 && v[0] == '1')
            o.password_required = true;
        return true;
    });
    if (rc == 0)
        *out = o;
    return rc;
}

} // namespace pwcsm
