// Reading locale items and list keywords, and the locale file name of an item.
#include "lc_spec_grammar.h"

#include <cstring>

#include "lc_files.h"
#include "lc_names.h"
#include "zq_locale.h"

namespace {

// Reads a locale item or a list keyword at a given offset, and turns an item that names a code set
// into its locale file name. Items hold views into the text they were read from, so that text must
// outlive them. File names are built with lc_text, whose overflow flag stays set once a piece does
// not fit.
struct keyword {
    const char *text;
    size_t len;
    int category;
};

constexpr keyword keywords[] = {
    {"ZQ_CTYPE", 8, ZQ_LC_CTYPE},       {"ZQ_COLLATE", 10, ZQ_LC_COLLATE},
    {"ZQ_TIME", 7, ZQ_LC_TIME},         {"ZQ_MONETARY", 11, ZQ_LC_MONETARY},
    {"ZQ_NUMERIC", 10, ZQ_LC_NUMERIC},  {"ZQ_MESSAGES", 11, ZQ_LC_MESSAGES},
};

// '@' and ';' are punctuation too, so they are tested first; otherwise a code set would swallow
// the modifier behind it.
bool ends_codeset(char c) { return c == '@' || c == ';' || !(zq_is_alnum(c) || zq_is_punct(c)); }

} // namespace

bool lc_parse_item(std::string_view s, size_t pos, lc_item &item)
{
    if (s.size() < pos + 5)
        return false;
    std::string_view head = s.substr(pos, 5);
    if (!zq_is_alpha(head[0]) || !zq_is_alpha(head[1]) || head[2] != '_' ||
        !zq_is_alpha(head[3]) || !zq_is_alpha(head[4]))
        return false;
    // Clears what an earlier parse left. A failure further down leaves the item partly filled, so
    // callers must not use it then.
    item = lc_item{};
    item.lang = head.substr(0, 2);
    item.terr = head.substr(3, 2);
    size_t p = pos + 5;
    if (p < s.size() && s[p] == '.') {
        size_t start = ++p;
        while (p < s.size() && !ends_codeset(s[p]))
            ++p;
        size_t n = p - start;
        if (n == 0 || n > ZQ_CS_NAME_MAX || s[start] == '#')
            return false;
        item.codeset = s.substr(start, n);
    }
    if (p < s.size() && s[p] == '@') {
        size_t start = ++p;
        while (p < s.size() && zq_is_alnum(s[p]))
            ++p;
        size_t n = p - start;
        if (n == 0 || n > 4)
            return false;
        item.modifier = s.substr(start, n);
    }
    item.end = p;
    return true;
}

int lc_match_keyword(std::string_view s, size_t pos, size_t &len)
{
    // An offset behind the end gives an empty rest, because substr would throw there.
    std::string_view rest = pos <= s.size() ? s.substr(pos) : std::string_view{};
    for (const keyword &k : keywords) {
        if (rest.substr(0, k.len) == std::string_view(k.text, k.len)) {
            len = k.len;
            return k.category;
        }
    }
    return 0;
}

const char *lc_keyword(int category)
{
    for (const keyword &k : keywords)
        if (k.category == category)
            return k.text;
    return "";
}

bool lc_item_fname(const lc_item &item, const char *registry, char (&out)[LC_FNAME_MAX],
                   uint16_t &number, int32_t &err)
{
    if (item.codeset.empty())
        return false;
    uint16_t cs = zq_cs_lookup(item.codeset, registry, err);
    if (cs == ZQ_CS_NONE)
        return false;
    static constexpr char hex[] = "0123456789abcdef";
    lc_text t(out, sizeof out);
    t.put_lower(item.lang).put('_').put_lower(item.terr).put(ZQ_SEP);
    // Four hex digits, highest first: code set 1252 is 0x04e4 and gives "04e4".
    for (int shift = 12; shift >= 0; shift -= 4)
        t.put(hex[(cs >> shift) & 0xF]);
    t.put(item.modifier).put(".lco");
    number = cs;
    return !t.overflow;
}

lc_text &lc_text::put(std::string_view s)
{
    if (s.empty() && !overflow)
        return *this;
    // One byte stays reserved for the terminator: with cap 20 and len 18, one more character fits
    // and two do not. A piece is dropped whole, never cut.
    if (overflow || cap == 0 || s.size() >= cap - len) {
        overflow = true;
        return *this;
    }
    memcpy(buf + len, s.data(), s.size());
    len += s.size();
    buf[len] = '\0';
    return *this;
}

lc_text &lc_text::put_lower(std::string_view s)
{
    size_t start = len;
    put(s);
    // After an overflow nothing was appended, so there is nothing to convert.
    if (!overflow)
        for (size_t i = start; i < len; ++i)
            buf[i] = zq_lower(buf[i]);
    return *this;
}

lc_text &lc_text::put_upper(std::string_view s)
{
    size_t start = len;
    put(s);
    if (!overflow)
        for (size_t i = start; i < len; ++i)
            buf[i] = zq_upper(buf[i]);
    return *this;
}
