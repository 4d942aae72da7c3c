// NUL-terminated strings that tolerate null pointers, and counted string lists.
#include "core/bytes.h"

#include "core/char_tables.h"

#include "oslib/crt_vector.h"

namespace {

using uchar = unsigned char;

// Slots added per growth: the first 16 strings fit without one, and the 17th raises the capacity
// to 32.
constexpr int32_t strlist_step = 16;

// The runtime's lower-case table: ASCII, or national under DBNLS.
uchar lower(uchar c) { return rt_ctab.lower[c]; }

// Bytes are compared unsigned, so values above 0x7F sort after ASCII. The end is tested only once
// the bytes are equal: "ab" against "abc" differs at index 2, 0 against 'c', and gives -1. If just
// one pointer is null the result is -1 whichever side it is on, so it says "different", not
// "less".
template <typename Map> int32_t compare(const char *first, const char *second, Map map)
{
    if (first == nullptr || second == nullptr)
        return (first == nullptr && second == nullptr) ? 0 : -1;
    for (size_t i = 0;; ++i) {
        uchar a = map(static_cast<uchar>(first[i]));
        uchar b = map(static_cast<uchar>(second[i]));
        if (a != b)
            return a > b ? 1 : -1;
        if (a == '\0')
            return 0;
    }
}

// The caller must rule out null. The loop bound includes n, so the terminator is copied too.
char *copy_of(const char *s)
{
    size_t n = 0;
    while (s[n] != '\0')
        ++n;
    auto *p = static_cast<char *>(crtv_malloc(n + 1));
    if (p != nullptr)
        for (size_t i = 0; i <= n; ++i)
            p[i] = s[i];
    return p;
}

// Frees the strings but keeps the pointer array and its capacity, so the list can be filled again.
void free_entries(strlist *list)
{
    for (int32_t i = 0; i < list->count; ++i)
        crtv_free(list->items[i]);
    list->count = 0;
}

} // namespace

extern "C" {

// There is no length limit: the target must have room for the text and its terminator. A null
// source makes the target an empty string, while stcat leaves its target as it was.
VLM_API void stcopy(const char *from, char *to)
{
    if (to == nullptr)
        return;
    if (from == nullptr) {
        to[0] = '\0';
        return;
    }
    size_t i = 0;
    for (; from[i] != '\0'; ++i)
        to[i] = from[i];
    to[i] = '\0';
}

VLM_API void stcat(const char *from, char *to)
{
    if (from == nullptr || to == nullptr)
        return;
    size_t end = 0;
    while (to[end] != '\0')
        ++end;
    stcopy(from, to + end);
}

VLM_API int32_t stleng(const char *s)
{
    if (s == nullptr)
        return 0;
    int32_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

VLM_API int32_t stcmpr(const char *first, const char *second)
{
    return compare(first, second, [](uchar c) { return c; });
}

// The loop stops before the terminator is compared, so looking for '\0' gives null, unlike strchr.
VLM_API char *stchr(const char *s, char c)
{
    if (s == nullptr)
        return nullptr;
    for (; *s != '\0'; ++s)
        if (*s == c)
            return const_cast<char *>(s);
    return nullptr;
}

// A blank ends a string just as NUL does, so "ab" equals "ab  " and anything after the first blank
// is ignored. The result is only 0 or -1, with no ordering; n of 0 or less gives 0.
VLM_API int32_t cmprstr(const char *first, const char *second, int32_t n)
{
    if (first == nullptr || second == nullptr)
        return (first == nullptr && second == nullptr) ? 0 : -1;
    for (int32_t i = 0; i < n; ++i) {
        bool end_a = first[i] == '\0' || first[i] == ' ';
        bool end_b = second[i] == '\0' || second[i] == ' ';
        if (end_a || end_b)
            return end_a == end_b ? 0 : -1;
        if (first[i] != second[i])
            return -1;
    }
    return 0;
}

} // extern "C"

int32_t sticmpr(const char *first, const char *second) { return compare(first, second, lower); }

// A negative len means the text is NUL-terminated and gets measured. With "ab  " and 4, keep drops
// to 2 and buf[2] becomes the terminator. Without trailing blanks nothing is written, so a full
// buffer of len bytes is not overrun, nor is it terminated.
void stclip(char *buf, int32_t len)
{
    if (buf == nullptr)
        return;
    if (len < 0)
        len = stleng(buf);
    int32_t keep = len;
    while (keep > 0 && buf[keep - 1] == ' ')
        --keep;
    if (keep < len)
        buf[keep] = '\0';
}

strlist *strlist_new()
{
    auto *list = static_cast<strlist *>(crtv_malloc(sizeof(strlist)));
    if (list == nullptr)
        return nullptr;
    list->items = static_cast<char **>(crtv_malloc(sizeof(char *) * strlist_step));
    if (list->items == nullptr) {
        crtv_free(list);
        return nullptr;
    }
    list->count = 0;
    list->capacity = strlist_step;
    return list;
}

int32_t strlist_add(strlist *list, const char *s)
{
    if (list == nullptr || s == nullptr)
        return -1;
    // The capacity changes only after the reallocation succeeds. When it fails the old array is
    // still valid, but all entries are freed and the count returns to 0, so indexes given out
    // earlier no longer hold.
    if (list->count == list->capacity) {
        size_t want = sizeof(char *) * static_cast<size_t>(list->capacity + strlist_step);
        auto *grown = static_cast<char **>(crtv_realloc(list->items, want));
        if (grown == nullptr) {
            free_entries(list);
            return -1;
        }
        list->items = grown;
        list->capacity += strlist_step;
    }
    char *copy = copy_of(s);
    if (copy == nullptr)
        return -1;
    list->items[list->count] = copy;
    // Returns the new string's index, which is the count before the increment.
    return list->count++;
}

// A linear search in which the first of several equal strings wins. A null s matches nothing,
// since stored entries are never null.
int32_t strlist_index(const strlist *list, const char *s)
{
    if (list == nullptr)
        return -1;
    for (int32_t i = 0; i < list->count; ++i)
        if (stcmpr(list->items[i], s) == 0)
            return i;
    return -1;
}

void strlist_free(strlist *list)
{
    if (list == nullptr)
        return;
    free_entries(list);
    crtv_free(list->items);
    crtv_free(list);
}
