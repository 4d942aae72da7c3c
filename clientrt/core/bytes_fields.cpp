// Length-counted bytes and blank-padded CHAR fields.
#include "core/bytes.h"

#include "oslib/crt_vector.h"

namespace {

using uchar = unsigned char;

// Callers must rule out a null field first. Only the blank ' ' is trimmed, so a trailing NUL or
// tab counts as data; an all-blank field gives 0.
int32_t trimmed_length(const char *field, int32_t width)
{
    int32_t n = width;
    while (n > 0 && field[n - 1] == ' ')
        --n;
    return n;
}

} // namespace

extern "C" {

VLM_API int32_t bycmpr(const char *first, const char *second, int32_t n)
{
    // The count is tested before the pointers, so zero bytes compare equal even when one side is
    // null.
    if (n <= 0)
        return 0;
    if (first == nullptr || second == nullptr)
        return first == second ? 0 : (first == nullptr ? -1 : 1);
    for (int32_t i = 0; i < n; ++i) {
        // Compared unsigned, so byte 0xE9 sorts after 'z' even where plain char is signed.
        auto a = static_cast<uchar>(first[i]);
        auto b = static_cast<uchar>(second[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

VLM_API void bycopy(const char *from, char *to, int32_t n)
{
    if (from == nullptr || to == nullptr || n <= 0 || from == to)
        return;
    // A forward loop would overwrite source bytes before they are read.
    if (to > from && to < from + n) {
        // The destination starts inside the source: copy from the end.
        for (int32_t i = n; i-- > 0;)
            to[i] = from[i];
    } else {
        for (int32_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

VLM_API void byfill(char *to, int32_t n, char byte)
{
    if (to == nullptr || n <= 0)
        return;
    crtv_memset(to, static_cast<uchar>(byte), static_cast<size_t>(n));
}

VLM_API int32_t vlm_byleng(const char *field, int32_t width)
{
    if (field == nullptr || width <= 0)
        return 0;
    return trimmed_length(field, width);
}

VLM_API int32_t charcmp(const char *first, int32_t width1, const char *second, int32_t width2)
{
    // Unlike bycmpr, a single null gives -1 whichever side it is on.
    if (first == nullptr || second == nullptr)
        return (first == nullptr && second == nullptr) ? 0 : -1;
    if (width1 < 0)
        width1 = 0;
    if (width2 < 0)
        width2 = 0;
    int32_t common = width1 < width2 ? width1 : width2;
    if (int32_t r = bycmpr(first, second, common); r != 0)
        return r;
    // The longer field's extra bytes against the blank the shorter one is padded with.
    bool first_longer = width1 > width2;
    const char *extra = first_longer ? first : second;
    int32_t longer = first_longer ? width1 : width2;
    for (int32_t i = common; i < longer; ++i) {
        auto c = static_cast<uchar>(extra[i]);
        if (c == ' ')
            continue;
        // With "a" (width 1) against "a" plus a tab (width 2), the tab, 9, is below the blank, 32,
        // so the longer second field sorts first and the result is 1.
        bool longer_sorts_first = c < ' ';
        return longer_sorts_first == first_longer ? -1 : 1;
    }
    return 0;
}

VLM_API void ldchar(const char *field, int32_t width, char *to)
{
    if (to == nullptr)
        return;
    int32_t n = (field == nullptr || width <= 0) ? 0 : trimmed_length(field, width);
    // With a null field n is 0 and bycopy returns at once. The buffer needs up to width + 1 bytes
    // for the NUL.
    bycopy(field, to, n);
    to[n] = '\0';
}

VLM_API void stchar(const char *from, char *field, int32_t width)
{
    if (field == nullptr || width <= 0)
        return;
    int32_t i = 0;
    if (from != nullptr)
        for (; i < width && from[i] != '\0'; ++i)
            field[i] = from[i];
    // A text that fills the field leaves no padding, and no NUL is ever stored.
    for (; i < width; ++i)
        field[i] = ' ';
}

} // extern "C"

int32_t byallchr(const char *buf, int32_t n, char byte)
{
    if (buf == nullptr)
        return 0;
    // An n of zero or less skips the loop and gives 1.
    for (int32_t i = 0; i < n; ++i)
        if (buf[i] != byte)
            return 0;
    return 1;
}

int32_t vchar_to_str(const char *vtext, int32_t n, char *out)
{
    if (out == nullptr)
        return 0;
    int32_t len = 0;
    if (vtext != nullptr && n > 0) {
        // Read unsigned, so a length byte of 200 is not taken as -56; with n = 10 it is then cut
        // to 10.
        len = static_cast<uchar>(vtext[0]);
        if (len > n)
            len = n;
        bycopy(vtext + 1, out, len);
    }
    out[len] = '\0';
    return len;
}
