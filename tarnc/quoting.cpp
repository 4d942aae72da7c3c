// Quoting: SQL string literals, names as C string literals, the -local names, and the body of
// a C string literal made from a quoted SQL text.
#include "tarnc.h"

#include "oslib/crt_vector.h"
#include "zq_chars.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

bool single_byte(zq_locale *loc) { return loc == nullptr || loc->single_byte != 0; }

// The byte length of the character at s (at most n bytes); 1 for an invalid one.
int char_len(zq_locale *loc, const unsigned char *s, size_t n, bool *invalid = nullptr)
{
    if (invalid != nullptr)
        *invalid = false;
    if (single_byte(loc) || *s < 0x80)
        return 1;
    const int k = zq_full_mblen(loc, s, static_cast<int32_t>(n < 4 ? n : 4));
    if (k <= 0) {
        if (invalid != nullptr)
            *invalid = true;
        return 1;
    }
    return k;
}

// The whole text as wide characters, at most limit of them (one more shows an overflow);
// false when a sequence is not a character of the locale.
bool to_wide(zq_locale *loc, const char *text, size_t limit, std::vector<zq_wchar> &out)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const size_t len = std::strlen(text);
    size_t at = 0;
    while (at < len && out.size() <= limit) {
        if (single_byte(loc) || s[at] < 0x80) {
            out.push_back(s[at++]);
            continue;
        }
        zq_wchar wc = 0;
        const int k = zq_full_mbtowc(loc, &wc, s + at, static_cast<int32_t>(len - at));
        if (k <= 0)
            return false;
        out.push_back(wc);
        at += static_cast<size_t>(k);
    }
    return true;
}

char *two_quotes(char *result, int q)
{
    result[0] = static_cast<char>(q);
    result[1] = static_cast<char>(q);
    result[2] = '\0';
    return result;
}

// Converts the wide text back into out (size bytes) with its terminator; false when a
// character has no multibyte form.
bool to_text(zq_locale *loc, char *out, size_t size, std::vector<zq_wchar> w)
{
    w.push_back(0);
    return p_wcs_to_mbs(loc, out, size, w.data(), static_cast<int>(w.size())) >= 0;
}

} // namespace

char *p_quote_literal(char *text, char *result, int q)
{
    zq_locale *loc = p_locale();
    std::vector<zq_wchar> w;
    if (!to_wide(loc, text, P_QUOTE_MAX, w))
        return two_quotes(result, q);
    if (w.size() + 2 > P_QUOTE_MAX) {
        p_error(-33023);
        return two_quotes(result, q);
    }
    bool inner = false;
    for (size_t i = 0; i < w.size() && !inner; ++i) {
        if (w[i] == '\\')
            ++i;
        else if (w[i] == static_cast<zq_wchar>(q))
            inner = true;
    }
    std::vector<zq_wchar> out;
    out.push_back(static_cast<zq_wchar>(q));
    if (!inner) {
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(static_cast<zq_wchar>(q));
        // The quotes are one byte each: the text grows by two bytes.
        if (!to_text(loc, text, std::strlen(text) + 3, out))
            return two_quotes(result, q);
        return text;
    }
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '\\') {
            out.push_back(w[i]);
            if (i + 1 < w.size())
                out.push_back(w[++i]);
            continue;
        }
        if (w[i] == static_cast<zq_wchar>(q))
            out.push_back(q == '\'' ? static_cast<zq_wchar>(q) : '\\');
        out.push_back(w[i]);
    }
    out.push_back(static_cast<zq_wchar>(q));
    if (out.size() > P_QUOTE_MAX) {
        p_error(-33023);
        return two_quotes(result, q);
    }
    if (!to_text(loc, result, P_QUOTED_SIZE, out))
        return two_quotes(result, q);
    return result;
}

void p_c_string(const char *name, char *result)
{
    zq_locale *loc = p_locale();
    const auto *s = reinterpret_cast<const unsigned char *>(name != nullptr ? name : "");
    size_t len = std::strlen(reinterpret_cast<const char *>(s));
    size_t at = 0;
    size_t n = 0;
    result[n++] = '"';
    if (len > 0 && s[0] == '"')
        at = 1;
    bool after_backslash = false;
    while (at < len) {
        const int k = char_len(loc, s + at, len - at);
        if (k == 1 && s[at] == '"') {
            if (at + 1 == len)
                break;   // the closing quote of a delimited name
            if (!(p_delimident && after_backslash))
                result[n++] = '\\';
            result[n++] = '"';
            after_backslash = false;
            ++at;
            continue;
        }
        after_backslash = k == 1 && s[at] == '\\';
        std::memcpy(result + n, s + at, static_cast<size_t>(k));
        n += static_cast<size_t>(k);
        at += static_cast<size_t>(k);
    }
    // A backslash left last would take the closing quote with it: it is written doubled.
    size_t run = 0;
    while (run < n - 1 && result[n - 1 - run] == '\\')
        ++run;
    if (run % 2 == 1)
        result[n++] = '\\';
    result[n++] = '"';
    result[n] = '\0';
}

void p_local_name(const char *name, char *result)
{
    const size_t limit = crtv_getenv("BE_VERSION_7") != nullptr ? 18 : 128;
    zq_locale *loc = p_locale();
    char local[129];
    size_t n = 0;
    const char *prefix = p_localpfx != nullptr ? p_localpfx : "";
    for (; prefix[n] != '\0' && n < limit; ++n)
        local[n] = prefix[n];
    const auto *s = reinterpret_cast<const unsigned char *>(name != nullptr ? name : "");
    size_t len = std::strlen(reinterpret_cast<const char *>(s));
    // Whole characters only, so that the name stays a text of the locale.
    for (size_t at = 0; at < len;) {
        const auto k = static_cast<size_t>(char_len(loc, s + at, len - at));
        if (n + k > limit)
            break;
        std::memcpy(local + n, s + at, k);
        n += k;
        at += k;
    }
    local[n] = '\0';
    p_c_string(local, result);
}

char *p_cstr_escape(const char *quoted, char *result)
{
    const auto *s = reinterpret_cast<const unsigned char *>(quoted != nullptr ? quoted : "");
    const size_t len = std::strlen(reinterpret_cast<const char *>(s));
    const int q = len > 0 ? s[0] : '\'';
    if (len > P_QUOTE_MAX) {
        p_error(-33023);
        return two_quotes(result, q);
    }
    zq_locale *loc = p_locale();
    size_t n = 0;
    auto put = [&](std::initializer_list<char> bytes) {
        for (char b : bytes) {
            if (n < P_CSTR_MAX + 1)
                result[n] = b;
            ++n;
        }
    };
    for (size_t at = 0; at < len;) {
        bool invalid = false;
        const int k = char_len(loc, s + at, len - at, &invalid);
        if (invalid)
            p_error(-33076);
        const unsigned char c = s[at];
        if (k == 1 && q == '"') {
            if (c == '"') {
                if (at == 0 || at + 1 == len)
                    put({'\\', '"'});
                else
                    put({'\\', '"', '\\', '"'});
                ++at;
                continue;
            }
            if (c == '\\' && at + 1 < len && s[at + 1] == '\\') {
                put({'\\', '\\'});
                at += 2;
                continue;
            }
            if (c == '\\' && at + 1 < len && s[at + 1] == '"') {
                put({'\\', '"', '\\', '"'});
                at += 2;
                continue;
            }
        } else if (k == 1 && c == '"') {
            // A double quote inside a single-quoted text would end the C literal.
            put({'\\', '"'});
            ++at;
            continue;
        }
        for (int i = 0; i < k; ++i)
            put({static_cast<char>(s[at + static_cast<size_t>(i)])});
        at += static_cast<size_t>(k);
    }
    if (n > P_CSTR_MAX) {
        p_error(-33023);
        return two_quotes(result, q);
    }
    result[n] = '\0';
    return result;
}
