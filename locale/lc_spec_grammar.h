// The grammar of locale specifications: items ll_TT[.codeset][@modifier] and lists of
// "KEYWORD = value" entries joined by " ; ", and the item's locale file name.
#ifndef LOCALE_LC_SPEC_GRAMMAR_H
#define LOCALE_LC_SPEC_GRAMMAR_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// ASCII character classes of the grammar.
inline bool zq_is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool zq_is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool zq_is_alnum(char c) { return zq_is_alpha(c) || zq_is_digit(c); }
inline bool zq_is_punct(char c) { return c > ' ' && c < 0x7F && !zq_is_alnum(c); }
inline bool zq_is_xdigit(char c)
{
    return zq_is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
inline char zq_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char zq_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The pieces of one item, as views into the text it was read from.
struct lc_item {
    std::string_view lang;
    std::string_view terr;
    std::string_view codeset;  // empty when the item has none
    std::string_view modifier; // empty when the item has none
    size_t end = 0;            // offset just behind the item
};

// Reads an item at s[pos]: two letters, '_', two letters, optionally '.' and a code set of
// 1 to 21 alphanumeric or punctuation characters not beginning with '#' and ending at '@',
// ';', white space or the end, optionally '@' and 1 to 4 alphanumeric characters.  Only
// the characters are checked.  False when the text there is not an item.
bool lc_parse_item(std::string_view s, size_t pos, lc_item &item);

// The category (2..7) of the keyword that s begins with at pos, with its length; 0 when
// none does.
int lc_match_keyword(std::string_view s, size_t pos, size_t &len);
// The keyword of a category 2..7.
const char *lc_keyword(int category);

// Largest locale file name: ll_tt/hhhhmmmm.lco and a terminator.
inline constexpr size_t LC_FNAME_MAX = 20;

// Writes the locale file name of an item (ll_tt/hhhh[modifier].lco) with its code-set
// number.  False when the item has no code set, or the code set is unknown (the lookup's
// error goes to err).
bool lc_item_fname(const lc_item &item, const char *registry, char (&out)[LC_FNAME_MAX],
                   uint16_t &number, int32_t &err);

// One entry of a list as the walk hands it over.
struct lc_entry {
    int category;
    std::string_view keyword;
    std::string_view value; // the item, or the file name of a file-name list
    lc_item item;           // the parsed item (items lists only)
    bool separator;         // " ; " follows the entry
};

enum class lc_walk { next, stop, fail };

// Walks a list from its start: keyword, " = ", a value (an item, or with file_names the
// characters up to the next blank), then " ; " or the end.  Each keyword at most once; with
// need_final_sep the last entry must be followed by " ; " too.  on_entry returns next,
// stop (the rest of the text is not examined) or fail.  False when the text is not such a
// list or an entry failed.
template <typename OnEntry>
bool lc_walk_list(std::string_view s, bool file_names, bool need_final_sep, OnEntry &&on_entry)
{
    size_t pos = 0;
    unsigned seen = 0;
    for (;;) {
        size_t kwlen = 0;
        int cat = lc_match_keyword(s, pos, kwlen);
        if (cat == 0 || (seen & (1u << cat)) != 0)
            return false;
        seen |= 1u << cat;
        lc_entry e{cat, s.substr(pos, kwlen), {}, {}, false};
        pos += kwlen;
        if (s.substr(pos, 3) != " = ")
            return false;
        pos += 3;
        size_t end;
        if (file_names) {
            end = s.find(' ', pos);
            if (end == std::string_view::npos)
                end = s.size();
            if (end == pos)
                return false;
        } else {
            if (!lc_parse_item(s, pos, e.item))
                return false;
            end = e.item.end;
        }
        e.value = s.substr(pos, end - pos);
        e.separator = s.substr(end, 3) == " ; ";
        pos = end + (e.separator ? 3 : 0);
        switch (on_entry(static_cast<const lc_entry &>(e))) {
        case lc_walk::fail:
            return false;
        case lc_walk::stop:
            return e.separator || !need_final_sep;
        case lc_walk::next:
            break;
        }
        if (pos == s.size())
            return e.separator || !need_final_sep;
        if (!e.separator)
            return false;
    }
}

// A bounded text being built; writes past the capacity are dropped and flagged.
struct lc_text {
    char *buf;
    size_t cap;
    size_t len = 0;
    bool overflow = false;

    lc_text(char *b, size_t c) : buf(b), cap(c)
    {
        if (cap > 0)
            buf[0] = '\0';
    }
    lc_text &put(std::string_view s);
    lc_text &put(char c) { return put(std::string_view(&c, 1)); }
    lc_text &put_lower(std::string_view s);
    lc_text &put_upper(std::string_view s);
};

#endif
