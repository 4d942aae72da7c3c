// Symbolic character names: characters of a character map to their names in angle
// brackets and back, through the map's byte table, name table and ranges.
#include <climits>
#include <cstdio>
#include <cstring>

#include "lc_charmap.h"
#include "lc_support.h"
#include "lc_text.h"
#include "zq_charsyms.h"
#include "zq_text.h"

namespace {

// Converts characters of a character map to bracketed symbols and back. Toward symbols,
// zq_mbstosyms splits off one character with the map's byte tree, sym_name_of finds its name and
// sym_text_of escapes it; zq_wcstosyms first spells its wide values as bytes and hands them to the
// same routine. Back, zq_symstombs and zq_symstowcs loop over sym_next, which parses a symbol and
// looks its name up. These four converters take a cursor that the caller reads afterwards to learn
// where conversion stopped. Errors are recorded on the map itself, viewed as a locale context.
constexpr int32_t sym_name_max = ZQ_SYM_NAME_SIZE - 2; // 70 characters
// A generated range name: a template prefix and a number of up to 10 digits.
constexpr size_t sym_name_buf = ZQ_SYM_NAME_SIZE + 16;
// Its symbol text: every character escaped, the brackets and the NUL.
constexpr size_t sym_text_buf = 2 * sym_name_buf + 3;

// The cast is unchecked, so the part of zq_locale that error reporting touches must also be valid
// at the start of a zq_charmap.
zq_locale *sym_ctx(zq_charmap *cm) { return reinterpret_cast<zq_locale *>(cm); }

// The exported functions return -1 with no zq_fail call of their own when this is false, and they
// run it after their own argument checks.
bool sym_usable(const zq_charmap *cm)
{
    return cm != nullptr && cm->chars != nullptr && cm->name_table != nullptr &&
           cm->byte_table != nullptr;
}

int32_t sym_term_size(zq_charmap *cm)
{
    // The result is the width of the terminator in bytes, held to 1..4. With a width of 0,
    // sym_all_zero would be true at once and a terminated string would look empty.
    int32_t m = zq_mb_cm_min(cm);
    return m < 1 ? 1 : m > 4 ? 4 : m;
}

// The number of trailing '0' digits of a range template: the width of its numbers.
size_t sym_template_width(const char *tmpl)
{
    size_t n = strlen(tmpl);
    size_t k = 0;
    // Counts back from the end and stops at the first other character, so "x0100" gives 2, not 4.
    while (k < n && tmpl[n - 1 - k] == '0')
        ++k;
    return k;
}

// The name of number in a range whose template is tmpl.
void sym_range_name(const char *tmpl, int64_t number, char (&out)[sym_name_buf])
{
    size_t k = sym_template_width(tmpl);
    size_t prefix = strlen(tmpl) - k;
    // The number is padded to the template's width but not cut to it: template "x000" makes "x007"
    // of 7 and "x1234" of 1234. The 16 extra bytes of the buffer leave room for such wider
    // numbers.
    snprintf(out, sizeof out, "%.*s%0*lld", static_cast<int>(prefix), tmpl, static_cast<int>(k),
             static_cast<long long>(number));
}

// The name of a character: the newest exact entry of its bytes, else the first range that
// holds it, in file order.
bool sym_name_of(const zq_charmap *cm, const zq_bytes &b, char (&out)[sym_name_buf])
{
    const zq_dlist &bucket = cm->byte_table[zq_sym_bytes_hash(&b)];
    for (const zq_dlist_node *n = bucket.last; n != nullptr; n = n->prev) {
        const auto *e = static_cast<const zq_symentry *>(n->payload);
        // The hash just picks the bucket, so the bytes themselves must still match. Range entries
        // are passed over here; ranges are tried by arithmetic below.
        if (e->kind == ZQ_SYM_SINGLE && zq_bytes_equal(&e->bytes, &b)) {
            snprintf(out, sizeof out, "%s", e->name);
            return true;
        }
    }
    for (const zq_dlist_node *n = cm->ranges.last; n != nullptr; n = n->prev) {
        const auto *r = static_cast<const zq_symrange *>(n->payload);
        // Equal values can come from different lengths, such as 41 and 00 41 in hex, so a range
        // answers for characters of its own length alone.
        if (r->first.len != b.len)
            continue;
        // With a range starting at 0x41, count 26 and first number 1, the byte 0x43 gives d = 2
        // and so number 3. The 64-bit subtraction turns a character below the range into a
        // negative d instead of a wrapped large one.
        int64_t d = int64_t{zq_bytes_value(&b)} - int64_t{zq_bytes_value(&r->first)};
        if (d >= 0 && d < r->count) {
            sym_range_name(r->name_template, r->first_number + d, out);
            return true;
        }
    }
    return false;
}

// "<" name ">" with '<' and '\' escaped; the text's length.
size_t sym_text_of(const char *name, char (&out)[sym_text_buf])
{
    size_t n = 0;
    out[n++] = '<';
    for (const char *p = name; *p != '\0'; ++p) {
        // The name a<b becomes <a\<b>, 6 characters. A name from a sym_name_buf array fits even if
        // each character is escaped, since the text buffer is sized for two bytes per character.
        if (*p == '<' || *p == '\\')
            out[n++] = '\\';
        out[n++] = *p;
    }
    out[n++] = '>';
    out[n] = '\0';
    return n;
}

// Parses one symbol at p: true with the name and the position after the '>' (the name
// empty and *too_long set when it has more than 70 characters).
bool sym_parse(const char *p, char (&name)[ZQ_SYM_NAME_SIZE], const char **end, bool *too_long)
{
    *too_long = false;
    if (*p != '<')
        return false;
    size_t n = 0;
    for (++p;; ++p) {
        char c = *p;
        if (c == '\0')
            return false;
        // This test comes before the escape is undone, so an escaped '>' is taken into the name
        // and does not end the symbol.
        if (c == '>')
            break;
        // A backslash makes the next character literal. A NUL right after it is refused, or the
        // loop would step over the end of the string.
        if (c == '\\') {
            c = *++p;
            if (c == '\0')
                return false;
        }
        // Scanning goes on to the '>' after the name is full, so *end is still right. The name
        // then holds its first 70 characters, and *too_long is what tells the caller it is
        // incomplete.
        if (n < static_cast<size_t>(sym_name_max))
            name[n++] = c;
        else
            *too_long = true;
    }
    name[n] = '\0';
    *end = p + 1;
    return true;
}

// The bytes of a name: an exact entry, else a range whose template and numbers hold it.
bool sym_bytes_of(const zq_charmap *cm, const char *name, zq_bytes *out)
{
    const zq_dlist &bucket = cm->name_table[zq_sym_name_hash(name)];
    for (const zq_dlist_node *n = bucket.last; n != nullptr; n = n->prev) {
        const auto *e = static_cast<const zq_symentry *>(n->payload);
        if (e->kind == ZQ_SYM_SINGLE && strcmp(e->name, name) == 0) {
            *out = e->bytes;
            return true;
        }
    }
    size_t len = strlen(name);
    size_t digits = 0;
    while (digits < len && name[len - 1 - digits] >= '0' && name[len - 1 - digits] <= '9')
        ++digits;
    // Names made from a range end in a number, so a name without trailing digits can match nothing
    // more.
    if (digits == 0)
        return false;
    int64_t number = 0;
    for (size_t i = len - digits; i < len; ++i) {
        number = number * 10 + (name[i] - '0');
        // Testing after each digit keeps the 64-bit product far from overflow, however many digits
        // the name has.
        if (number > INT32_MAX)
            return false;
    }
    char tmpl[ZQ_SYM_NAME_SIZE];
    memcpy(tmpl, name, len + 1);
    // Rebuilds the template by zeroing the trailing digits: "c0042" is looked up as "c0000" with
    // number 42. The name must fit ZQ_SYM_NAME_SIZE with its NUL, which sym_parse ensures.
    memset(tmpl + len - digits, '0', digits);
    const zq_dlist &tbucket = cm->name_table[zq_sym_name_hash(tmpl)];
    for (const zq_dlist_node *n = tbucket.last; n != nullptr; n = n->prev) {
        const auto *e = static_cast<const zq_symentry *>(n->payload);
        if (e->kind != ZQ_SYM_RANGE || strcmp(e->name, tmpl) != 0)
            continue;
        for (const zq_dlist_node *rn = e->ranges.last; rn != nullptr; rn = rn->prev) {
            const auto *r = static_cast<const zq_symrange *>(rn->payload);
            // One template can serve several ranges, so the number picks among them. A range with
            // first number 10 and count 5 takes 12, and its bytes are the first bytes plus 2.
            if (number >= r->first_number && number - r->first_number < r->count) {
                zq_bytes_add(&r->first, static_cast<int32_t>(number - r->first_number), out);
                return true;
            }
        }
        return false;
    }
    return false;
}

// Parses the symbol at *p and finds its bytes: 1 found (p moved past it), 0 for bad syntax
// or an unknown name.
bool sym_next(const zq_charmap *cm, const char **p, zq_bytes *bytes)
{
    char name[ZQ_SYM_NAME_SIZE];
    const char *end = nullptr;
    bool too_long = false;
    // *p moves on success alone, so after a failure the caller's cursor still points at the symbol
    // that could not be converted.
    if (!sym_parse(*p, name, &end, &too_long) || too_long || !sym_bytes_of(cm, name, bytes))
        return false;
    *p = end;
    return true;
}

bool sym_all_zero(const unsigned char *p, int32_t m)
{
    // With m = 2 the bytes 00 41 do not end a string; both must be zero.
    for (int32_t i = 0; i < m; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

extern "C" {

VLM_API int32_t zq_mbstosyms(zq_charmap *cm, char *out, int32_t size,
                             const unsigned char **cursor, int32_t n)
{
    if (cm == nullptr)
        return -1;
    if (out == nullptr || cursor == nullptr || *cursor == nullptr)
        return zq_fail(sym_ctx(cm), ZQ_ENULL);
    if (size < 1)
        return zq_fail(sym_ctx(cm), ZQ_EBADARG);
    if (!sym_usable(cm))
        return -1;
    const int32_t m = sym_term_size(cm);
    const unsigned char *p = *cursor;
    const unsigned char *cut_at = nullptr;
    int32_t consumed = 0;
    int32_t written = 0;
    for (;;) {
        int32_t len = 0;
        // A positive n is a length in bytes, and zero bytes inside it are ordinary input. Any
        // other n means the string ends at a terminator of m zero bytes.
        if (n > 0) {
            if (consumed >= n)
                break;
            // The limit is the bytes that remain, so a character is not read past n. The context
            // goes along with this call, while the branch below passes none and records
            // ZQ_ENOSYMBOL itself.
            if (zq_mbtree_nvalue(p, cm->chars, n - consumed, &len, sym_ctx(cm)) == nullptr) {
                out[written] = '\0';
                *cursor = p;
                return -1;
            }
        } else {
            if (sym_all_zero(p, m))
                break;
            if (zq_mbtree_value(p, cm->chars, &len, nullptr) == nullptr) {
                out[written] = '\0';
                *cursor = p;
                return zq_fail(sym_ctx(cm), ZQ_ENOSYMBOL);
            }
        }
        zq_bytes b{};
        b.len = len;
        memcpy(b.b, p, static_cast<size_t>(len));
        char name[sym_name_buf];
        if (!sym_name_of(cm, b, name)) {
            // The output is closed after the last whole symbol and the cursor left at the
            // character without a name. This also holds after a cut, so an unknown character is
            // reported in preference to lack of room.
            out[written] = '\0';
            *cursor = p;
            return zq_fail(sym_ctx(cm), ZQ_ENOSYMBOL);
        }
        char text[sym_text_buf];
        auto tl = static_cast<int32_t>(sym_text_of(name, text));
        // Once a name does not fit nothing more is written, but the rest is still checked.
        if (cut_at == nullptr && written + tl + 1 <= size) {
            // The 1 in the test keeps room for the NUL: with 5 bytes written and a text of 4, a
            // size of 10 just suffices.
            memcpy(out + written, text, static_cast<size_t>(tl));
            written += tl;
        } else if (cut_at == nullptr) {
            // Once set, this also stops later, shorter names from being written, so the output
            // never skips a character and the caller can resume from here.
            cut_at = p;
        }
        p += len;
        consumed += len;
    }
    out[written] = '\0';
    if (cut_at != nullptr) {
        *cursor = cut_at;
        return zq_fail(sym_ctx(cm), ZQ_E2BIG);
    }
    *cursor = p;
    // The count includes the NUL, so empty input gives 1.
    return written + 1;
}

VLM_API int32_t zq_wcstosyms(zq_charmap *cm, char *out, int32_t size, const zq_wchar **cursor,
                             int32_t n)
{
    if (cm == nullptr)
        return -1;
    if (out == nullptr || cursor == nullptr || *cursor == nullptr)
        return zq_fail(sym_ctx(cm), ZQ_ENULL);
    if (size < 1)
        return zq_fail(sym_ctx(cm), ZQ_EBADARG);
    const zq_wchar *w = *cursor;
    int32_t count = n >= 1 ? n : zq_wcslen(w);
    // Empty input must leave here: a total of 0 passed on as n would make zq_mbstosyms look for a
    // terminator that buf does not have. The result is 0, not the 1 that zq_mbstosyms gives for
    // empty input.
    if (count == 0) {
        out[0] = '\0';
        return 0;
    }
    if (!sym_usable(cm))
        return -1;
    auto *buf = static_cast<unsigned char *>(zq_mem_alloc(4 * static_cast<size_t>(count)));
    if (buf == nullptr)
        return -1;
    const int32_t min_len = zq_mb_cm_min(cm);
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t k = zq_wide_bytes(w[i], min_len);
        // The high byte goes first: 0x8140 in two bytes is stored as 81, then 40. The allocation
        // counts on at most 4 bytes per value.
        for (int32_t j = 0; j < k; ++j)
            buf[total + j] = static_cast<unsigned char>(w[i] >> (8 * (k - 1 - j)));
        total += k;
    }
    const unsigned char *c = buf;
    int32_t r = zq_mbstosyms(cm, out, size, &c, total);
    // The wide cursor moves past the values whose bytes were all converted.
    auto done = static_cast<int32_t>(c - buf);
    int32_t moved = 0;
    // Byte progress is turned back into wide values by adding up their lengths again. With lengths
    // 1, 2, 2 and 3 bytes done, the sums 1 and 3 pass and 5 stops the loop, so the cursor moves by
    // 2.
    for (int32_t at = 0; moved < count; ++moved) {
        at += zq_wide_bytes(w[moved], min_len);
        if (at > done)
            break;
    }
    *cursor = w + moved;
    zq_mem_free(buf);
    return r;
}

VLM_API int32_t zq_symstombs(zq_charmap *cm, unsigned char *out, int32_t size,
                             const char **cursor)
{
    if (cm == nullptr)
        return -1;
    if (out == nullptr || cursor == nullptr || *cursor == nullptr)
        return zq_fail(sym_ctx(cm), ZQ_ENULL);
    const int32_t m = sym_term_size(cm);
    if (size < m)
        return zq_fail(sym_ctx(cm), ZQ_EBADARG);
    if (!sym_usable(cm))
        return -1;
    // Setting the terminator's bytes aside first means the memset after the loop cannot run past
    // the buffer.
    const int32_t room = size - m;
    int32_t written = 0;
    while (**cursor != '\0') {
        const char *p = *cursor;
        zq_bytes b{};
        // Symbols must follow one another directly: a space between two fails here, as sym_parse
        // wants '<' first. What was converted before stays in out, terminated.
        if (!sym_next(cm, &p, &b)) {
            memset(out + written, 0, static_cast<size_t>(m));
            return -1;
        }
        if (written + b.len > room)
            return zq_fail(sym_ctx(cm), ZQ_EBADARG);
        memcpy(out + written, b.b, static_cast<size_t>(b.len));
        written += b.len;
        *cursor = p;
    }
    memset(out + written, 0, static_cast<size_t>(m));
    // The size in bytes with the terminator: two one-byte characters and m = 1 give 3.
    return written + m;
}

VLM_API int32_t zq_symstowcs(zq_charmap *cm, zq_wchar *out, int32_t size, const char **cursor)
{
    if (cm == nullptr)
        return -1;
    if (out == nullptr || cursor == nullptr || *cursor == nullptr)
        return zq_fail(sym_ctx(cm), ZQ_ENULL);
    if (size < 1)
        return zq_fail(sym_ctx(cm), ZQ_EBADARG);
    if (!sym_usable(cm))
        return -1;
    int32_t written = 0;
    while (**cursor != '\0') {
        const char *p = *cursor;
        zq_bytes b{};
        if (!sym_next(cm, &p, &b)) {
            out[written] = 0;
            return -1;
        }
        // Here size counts wide values, and one is kept for the closing zero, so a size of 3 takes
        // two symbols.
        if (written + 1 > size - 1)
            return zq_fail(sym_ctx(cm), ZQ_EBADARG);
        out[written++] = zq_bytes_value(&b);
        *cursor = p;
    }
    out[written] = 0;
    return written + 1;
}

VLM_API int32_t zq_mbtosymlist(zq_charmap *cm, char *slots, int32_t count,
                               const unsigned char *s, int32_t n)
{
    if (cm == nullptr)
        return -1;
    // A count of 0 may come with null slots, which lets a caller ask just for the number of names.
    if (count >= 1 && slots == nullptr)
        return zq_fail(sym_ctx(cm), ZQ_EBADARG);
    if (s == nullptr)
        return zq_fail(sym_ctx(cm), ZQ_ENULL);
    if (!sym_usable(cm))
        return -1;
    int32_t len = 0;
    // One character is taken from the start of s; anything after it is ignored.
    if (zq_mbtree_nvalue(s, cm->chars, n, &len, sym_ctx(cm)) == nullptr)
        return -1;
    zq_bytes b{};
    b.len = len;
    memcpy(b.b, s, static_cast<size_t>(len));
    int32_t found = 0;
    auto put = [&](const char *name) {
        if (found < count) {
            char text[sym_text_buf];
            size_t n = sym_text_of(name, text);
            // Only a generated name can be longer than a slot; it is cut, never overrun.
            if (n > ZQ_SYM_SLOT_SIZE - 1)
                n = ZQ_SYM_SLOT_SIZE - 1;
            char *slot = slots + static_cast<size_t>(found) * ZQ_SYM_SLOT_SIZE;
            memcpy(slot, text, n);
            slot[n] = '\0';
        }
        // Names beyond count are still counted, so a result larger than count tells the caller how
        // many slots the full list needs.
        ++found;
    };
    // Exact entries, then ranges, walked in the same order as in sym_name_of, so the first name
    // listed is the one zq_mbstosyms would write.
    const zq_dlist &bucket = cm->byte_table[zq_sym_bytes_hash(&b)];
    for (const zq_dlist_node *node = bucket.last; node != nullptr; node = node->prev) {
        const auto *e = static_cast<const zq_symentry *>(node->payload);
        if (e->kind == ZQ_SYM_SINGLE && zq_bytes_equal(&e->bytes, &b))
            put(e->name);
    }
    for (const zq_dlist_node *node = cm->ranges.last; node != nullptr; node = node->prev) {
        const auto *r = static_cast<const zq_symrange *>(node->payload);
        if (r->first.len != b.len)
            continue;
        int64_t d = int64_t{zq_bytes_value(&b)} - int64_t{zq_bytes_value(&r->first)};
        if (d >= 0 && d < r->count) {
            char name[sym_name_buf];
            sym_range_name(r->name_template, r->first_number + d, name);
            put(name);
        }
    }
    return found;
}

} // extern "C"
