// Tagged handles: the tag word of every record the interface hands out, and the checks that
// every call makes on its handle arguments; the process-wide name generator and word
// matching on SQL text.
#include "dkw_internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Marks a handle record with its kind and state in its first four bytes. vlm_clstalloc writes the
// kind combined with DKW_ALIVE, vlm_checkp compares that word, and vlm_clstfree repeats the check
// before it changes the tag to DKW_FREED and releases the record. A failed check raises a client
// event and returns 1, so callers test for nonzero. The text helpers return malloc memory, except
// vlm_matchstr, whose result points into the caller's own text.
std::atomic<int32_t> name_counter{0};

uint32_t first_word(const void *p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

} // namespace

extern "C" {

void *vlm_clstalloc(size_t size, uint32_t kind)
{
    // A smaller size is raised to four bytes so that the tag fits. Only the tag is set; the rest
    // of the record is left uninitialized for the caller to fill.
    void *p = std::malloc(size < sizeof(uint32_t) ? sizeof(uint32_t) : size);
    if (p == nullptr)
        return nullptr;
    const uint32_t tag = kind | DKW_ALIVE;
    std::memcpy(p, &tag, sizeof tag);
    return p;
}

int32_t vlm_validp(const void *p)
{
    if (p != nullptr)
        return 0;
    vlm_client_error(nullptr, TQ_LIB_USAGE, -7520);
    return 1;
}

int32_t vlm_checkp(const void *p, uint32_t kind)
{
    if (vlm_validp(p) != 0)
        return 1;
    const uint32_t w = first_word(p);
    if (w == (kind | DKW_ALIVE))
        return 0;
    vlm_client_error(nullptr, TQ_LIB_USAGE, w == (kind | DKW_FREED) ? -7400 : -7401);
    return 1;
}

int32_t vlm_clstfree(void *p, uint32_t kind)
{
    if (vlm_checkp(p, kind) != 0)
        return 1;
    const uint32_t tag = kind | DKW_FREED;
    std::memcpy(p, &tag, sizeof tag);
    std::free(p);
    return 0;
}

char *vlm_strdup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = dkw_rt.stleng != nullptr ? static_cast<size_t>(dkw_rt.stleng(text)) : std::strlen(text);
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    if (dkw_rt.stcopy != nullptr)
        dkw_rt.stcopy(text, copy);
    else
        std::memcpy(copy, text, n + 1);
    return copy;
}

char *vlm_generate_name(const char *prefix)
{
    if (prefix == nullptr)
        prefix = "";
    // The value this increment gives is the one printed: no two names share a number.
    const long value = static_cast<long>(name_counter.fetch_add(1) + 1);
    // This pass only counts digits: with prefix "c" and value 12 it gives 2, so the size is 1 + 2
    // + 1 = 4.
    const int digits = std::snprintf(nullptr, 0, "%ld", value);
    const size_t size = std::strlen(prefix) + static_cast<size_t>(digits) + 1;
    auto *name = static_cast<char *>(std::malloc(size));
    if (name == nullptr)
        return nullptr;
    std::snprintf(name, size, "%s%ld", prefix, value);
    return name;
}

const char *vlm_matchstr(const char *text, const char *w1, const char *w2, const char *w3)
{
    if (text == nullptr)
        return nullptr;
    char *lower = vlm_strdup(text);
    if (lower == nullptr)
        return nullptr;
    if (dkw_rt.rdownshift != nullptr)
        dkw_rt.rdownshift(lower);
    const char *words[] = {w1, w2, w3};
    size_t at = 0;
    bool matched = true;
    for (const char *w : words) {
        if (w == nullptr)
            continue;
        const size_t n = std::strlen(w);
        if (std::strncmp(lower + at, w, n) != 0) {
            matched = false;
            break;
        }
        at += n;
        while (lower[at] == ' ')
            ++at;
    }
    std::free(lower);
    // The offset was counted in the lowered copy but is applied to the original, so lowering must
    // keep byte positions. For "SELECT  x" and the word "select", it moves to 6, then past two
    // spaces to 8, and the result points at "x".
    return matched ? text + at : nullptr;
}

} // extern "C"
