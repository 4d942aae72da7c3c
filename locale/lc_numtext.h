// What the number and money text engines share: growable buffers through the memory hooks,
// the locale's character classes and display widths, widening of whole strings and stepping
// over multibyte characters, the check of digit grouping, the locale-independent number
// primitives and the money layouts.
#ifndef LOCALE_LC_NUMTEXT_H
#define LOCALE_LC_NUMTEXT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lc_support.h"
#include "zq_locale.h"

// A growable array in memory from the malloc hook: no exceptions, false when memory runs
// out.  Small contents stay inside the object.
template <typename T> class zq_nt_buf {
public:
    zq_nt_buf() = default;
    zq_nt_buf(const zq_nt_buf &) = delete;
    zq_nt_buf &operator=(const zq_nt_buf &) = delete;
    ~zq_nt_buf()
    {
        if (data_ != inline_)
            zq_mem_free(data_);
    }

    T *data() { return data_; }
    const T *data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }
    void clear() { size_ = 0; }
    // Sets the size to n; values beyond the old size are left unset.
    bool resize(size_t n)
    {
        if (!reserve(n))
            return false;
        size_ = n;
        return true;
    }
    void shrink(size_t n)
    {
        if (n < size_)
            size_ = n;
    }

    bool reserve(size_t n)
    {
        if (n <= cap_)
            return true;
        size_t cap = cap_ * 2 > n ? cap_ * 2 : n;
        if (cap > SIZE_MAX / sizeof(T))
            return false;
        auto *p = static_cast<T *>(zq_mem_alloc(cap * sizeof(T)));
        if (p == nullptr)
            return false;
        if (size_ != 0)
            std::memcpy(p, data_, size_ * sizeof(T));
        if (data_ != inline_)
            zq_mem_free(data_);
        data_ = p;
        cap_ = cap;
        return true;
    }
    bool push(T v)
    {
        if (!reserve(size_ + 1))
            return false;
        data_[size_++] = v;
        return true;
    }
    bool append(const T *p, size_t n)
    {
        if (n == 0)
            return true;
        if (n > SIZE_MAX - size_ || !reserve(size_ + n))
            return false;
        // The formatters append a few characters at a time.
        if (n <= 8) {
            for (size_t i = 0; i < n; ++i)
                data_[size_ + i] = p[i];
        } else {
            std::memcpy(data_ + size_, p, n * sizeof(T));
        }
        size_ += n;
        return true;
    }
    bool fill(T v, size_t n)
    {
        if (n > SIZE_MAX - size_ || !reserve(size_ + n))
            return false;
        for (size_t i = 0; i < n; ++i)
            data_[size_++] = v;
        return true;
    }

private:
    static constexpr size_t inline_cap = 64;
    T inline_[inline_cap];
    T *data_ = inline_;
    size_t size_ = 0;
    size_t cap_ = inline_cap;
};

using zq_nt_wtext = zq_nt_buf<zq_wchar>;
using zq_nt_text = zq_nt_buf<char>;

// The value of a monetary number that the locale does not give.
inline constexpr int32_t ZQ_NT_NOT_GIVEN = 2147483647;

// ---- Characters ---------------------------------------------------------------------------

// Class masks of the CTYPE trie that the engines test.
inline constexpr uint16_t ZQ_NT_DIGIT = 8;
inline constexpr uint16_t ZQ_NT_SPACE = 16;
inline constexpr uint16_t ZQ_NT_PRINT = 256;

// 1 when wc has a class of mask: through the class table in a single-byte context (a value
// above 255 is no member there and sets error 1), else through the class trie (a value that
// is no character sets error 1).  The value 0 is never a member.
bool zq_nt_isclass(zq_locale *ctx, zq_wchar wc, uint16_t mask);
inline bool zq_nt_isspace(zq_locale *ctx, zq_wchar wc)
{
    // The single-byte test of zq_nt_isclass, here where the parsers call it for each character.
    if (ctx != nullptr && ctx->single_byte && ctx->class_tab != nullptr && wc != 0 && wc <= 255)
        return (ctx->class_tab[wc] & ZQ_NT_SPACE) != 0;
    return zq_nt_isclass(ctx, wc, ZQ_NT_SPACE);
}

// Display columns of wc: 0 for the value 0, 2 in the locale's class "full_width", else 1.
// Never fails: a character that is not printable still takes its column.
int32_t zq_nt_width(zq_locale *ctx, zq_wchar wc);
// The columns of n values.
int64_t zq_nt_text_width(zq_locale *ctx, const zq_wchar *s, size_t n);

// Values before the 0 of a wide string; 0 for null.
size_t zq_nt_wlen(const zq_wchar *s);
// The length of word when s begins with it; 0 when it does not or word is null or empty.
size_t zq_nt_starts(const zq_wchar *s, const zq_wchar *word);

// Bytes of the terminator of a multibyte string (the shortest character of the code set).
int32_t zq_nt_term_size(const zq_locale *ctx);
// Widens a terminated multibyte string into out (terminated by 0, which size() excludes).
// 0, or the error number, also stored: 1 (invalid sequence) or 3 (no memory).
int32_t zq_nt_widen(zq_locale *ctx, const char *s, zq_nt_wtext &out);
// The root states of the context's class trie when both hold: the context widens by the
// trie (its converter gives each character its trie value) and the byte 0 is a character of
// its own (the terminator is one byte); else null.  A byte whose root state is a character
// is then a character of one byte whose wide value is the byte.
const unsigned char *zq_nt_byte_states(const zq_locale *ctx);
// zq_nt_widen by the general route (count, then the context's converter), which gives the
// same result; what the one-walk widening is tested against.
int32_t zq_nt_widen_general(zq_locale *ctx, const char *s, zq_nt_wtext &out);
// The position n characters after s; null with error 1 when a character cannot be stepped
// over.
const char *zq_nt_mb_advance(zq_locale *ctx, const char *s, size_t n);
// The bytes of wc in the context's code set (one byte in a single-byte code set): their
// count, or -1 with error 1.
int32_t zq_nt_wctomb(zq_locale *ctx, zq_wchar wc, unsigned char out[4]);

// ---- Grouping -----------------------------------------------------------------------------

// Takes n values of s as a grouped number: from the right, after every complete group of the
// current size (the sizes of g from the rightmost group leftwards, the last repeating, a size
// of 0 or less ending grouping) the separator sep must end right before the group when
// anything is left of it.  On success digits holds the values without separators as narrow
// characters (a value above 255 as a byte that is no digit) and ends[i] the offset after the
// i-th of them in s.  False when a separator is missing or misplaced, or memory runs out
// (*nomem then set).
bool zq_nt_ungroup(const zq_wchar *s, size_t n, const zq_wchar *sep, const zq_grouping &g,
                   zq_nt_text &digits, zq_nt_buf<size_t> &ends, bool *nomem);
// The number of separators that grouping g puts into a run of n digits.
size_t zq_nt_group_count(size_t n, const zq_grouping &g);
// Appends n digits to out with sep inserted between the groups of g, counted from the right.
bool zq_nt_group_digits(const zq_wchar *digits, size_t n, const zq_wchar *sep,
                        const zq_grouping &g, zq_nt_wtext &out);

// ---- Locale-independent number primitives --------------------------------------------------

// The C runtime's strtol and strtoul rules over narrow text, with 32-bit results: an optional
// '+' or '-', for base 0 or 16 an optional "0x" prefix (base 0: else a leading 0 means
// octal), then digits of the base in either case.  *used gets the characters converted (0
// when nothing converts, or for a base outside 0 and 2..36), *range true on overflow (the
// result is then the type's limit; for the unsigned form a '-' negates the value).
int32_t zq_nt_scan_long(const char *s, size_t n, int32_t base, size_t *used, bool *range);
uint32_t zq_nt_scan_ulong(const char *s, size_t n, int32_t base, size_t *used, bool *range);
// The C runtime's strtod rules for decimal text: optional '-' or '+', digits with an optional
// '.', an optional exponent.  Overflow gives a signed HUGE_VAL, underflow a signed 0, both
// with *range true.
double zq_nt_scan_double(const char *s, size_t n, size_t *used, bool *range);
// Writes a finite non-negative value as the C runtime's printf conversions e, E, f, g and G
// do with the given precision and the '#' flag, without sign or padding.  False when memory
// runs out.
bool zq_nt_print_double(double v, char conv, int32_t precision, bool alt, zq_nt_text &out);

// ---- Money layouts ------------------------------------------------------------------------

// Items of a money layout.
enum : int32_t {
    ZQ_MON_OPEN = 1,   // "("
    ZQ_MON_SYMBOL = 2, // currency symbol
    ZQ_MON_NUMBER = 3,
    ZQ_MON_SIGN = 4, // sign string
    ZQ_MON_BLANK = 5,
    ZQ_MON_CLOSE = 6, // ")"
};
struct zq_mon_layout {
    int32_t count;
    int32_t items[7];
};
// The layout of a sign position, separation and precedence (a value the locale does not give
// counts as 1, 0 and 1); an empty layout for values outside the table.
zq_mon_layout zq_mon_make_layout(int32_t cs_precedes, int32_t sep_by_space, int32_t sign_posn);

// ---- Engines behind the variadic entry points --------------------------------------------

int32_t zq_nt_vwcsfnum(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                       va_list ap);
int32_t zq_nt_vmbsfnum(zq_locale *ctx, char *out, int32_t size, const char *fmt, va_list ap);

#endif
