// Counting the ? parameter markers of statement text: markers inside quoted strings and
// comments do not count.
#include "core/lvx_env.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "zq_chars.h"
#include "zq_locale.h"

namespace {

// ASCII only. The scanner applies it to the byte before a candidate letter, so the l in "col{" is
// not taken for the start of a literal.
bool is_identifier_byte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// A cheap filter on the first letter, in either case; sqtext_is_collliteral makes the real
// decision.
bool may_start_coll_literal(unsigned char c)
{
    return c == 's' || c == 'S' || c == 'm' || c == 'M' || c == 'l' || c == 'L';
}

enum class comment { none, line, block, brace };

} // namespace

// One pass over the text with two pieces of state, the open quote and the open comment, which are
// never both set. For "a = ? -- ?", a newline and "b = '?'" the result is 1. A quote or comment
// left open swallows the rest of the text; null text counts 0.
int32_t sqtxt_nqmarks(const char *text)
{
    if (text == nullptr)
        return 0;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    // Without a locale the text is read byte by byte.
    const bool multibyte = loc != nullptr && loc->single_byte == 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int32_t count = 0;
    unsigned char quote = 0;
    comment in = comment::none;
    // Once the text holds a collection literal its braces are no longer comments.
    bool braces_are_literals = false;
    const unsigned char *next_brace = nullptr;
    for (const unsigned char *at = p; *at != '\0';) {
        int32_t step = 1;
        if (multibyte && *at >= 0x80) {
            // A character of several bytes is never one of the characters looked for.
            int32_t len = 0;
            // The length stops at the terminator, so the decoder is never offered bytes beyond the
            // text.
            while (at[len] != '\0' && len < 8)
                ++len;
            const int32_t n = zq_full_mblen(loc, at, len);
            // An undecodable sequence still advances one byte; otherwise the loop would not end.
            at += n > 0 ? n : 1;
            continue;
        }
        const unsigned char c = *at;
        switch (in) {
        case comment::line:
            if (c == '\n')
                in = comment::none;
            break;
        case comment::block:
            if (c == '*' && at[1] == '/') {
                in = comment::none;
                step = 2;
            }
            break;
        case comment::brace:
            if (c == '}')
                in = comment::none;
            break;
        case comment::none:
            // A doubled quote closes and reopens at once, so the marker in 'it''s ?' stays quoted.
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '?') {
                ++count;
            } else if (c == '-' && at[1] == '-') {
                in = comment::line;
                step = 2;
            } else if (c == '/' && at[1] == '*') {
                in = comment::block;
                step = 2;
            } else if (c == '{') {
                if (!braces_are_literals)
                    in = comment::brace;
            } else if (!braces_are_literals && may_start_coll_literal(c) &&
                       (at == p || !is_identifier_byte(at[-1]))) {
                // The brace position found earlier is reused until the scan passes it, which saves
                // a fresh search for each candidate letter.
                if (next_brace == nullptr || next_brace < at) {
                    next_brace = at;
                    while (*next_brace != '\0' && *next_brace != '{')
                        ++next_brace;
                }
                if (*next_brace == '{' &&
                    sqtext_is_collliteral(reinterpret_cast<const char *>(at),
                                          reinterpret_cast<const char *>(next_brace)) != 0)
                    braces_are_literals = true;
            }
            break;
        }
        at += step;
    }
    return count;
}

// Adds up an array that ends with a null pointer; a null array gives 0.
int32_t sqtxt_nqmarks_all(const char *const *pieces)
{
    int32_t count = 0;
    for (; pieces != nullptr && *pieces != nullptr; ++pieces)
        count += sqtxt_nqmarks(*pieces);
    return count;
}
