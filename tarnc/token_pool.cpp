// Pass two's token-string pool: blocks of texts, newest first, emptied together.
#include "tarnc.h"

#include "oslib/crt_vector.h"

#include <cstring>

namespace {

// Header and characters come from one allocation: text is only the start of an area of capacity
// bytes. used counts the terminators too, so text + used is where the next text goes.
struct block {
    block *next;
    size_t capacity;
    size_t used;
    char text[1];
};

block *g_blocks = nullptr;
// Texts handed out without a block (no memory for one), freed at the next reset.
struct loose {
    loose *next;
    char *text;
};
loose *g_loose = nullptr;

} // namespace

char *p_strpool_add(const zq_wchar *text)
{
    char *mb = nullptr;
    const int n = p_wcs_to_mbs_alloc(p_locale(), &mb, text, -1);
    if (n < 0)
        return nullptr;
    const size_t need = static_cast<size_t>(n) + 1;
    block *b = g_blocks;
    // First fit, newest block first. A text is never split over two blocks.
    while (b != nullptr && b->capacity - b->used < need)
        b = b->next;
    if (b == nullptr) {
        // Rounds up to a multiple of 512: a need of 512 gives 512, a need of 513 gives 1024.
        const size_t capacity = (need + 511) / 512 * 512;
        b = static_cast<block *>(crtv_malloc(offsetof(block, text) + capacity));
        if (b == nullptr) {
            p_error(-33043);
            auto *l = static_cast<loose *>(crtv_malloc(sizeof(loose)));
            if (l == nullptr) {
                crtv_free(mb);
                return nullptr;
            }
            *l = {g_loose, mb};
            // The caller still gets its text: mb itself is handed out, and the list now owns it.
            g_loose = l;
            return mb;
        }
        b->capacity = capacity;
        b->used = 0;
        std::memset(b->text, 0, capacity);
        b->next = g_blocks;
        g_blocks = b;
    }
    char *at = b->text + b->used;
    std::memcpy(at, mb, need);
    b->used += need;
    crtv_free(mb);
    return at;
}

void p_strpool_reset()
{
    // The blocks stay allocated for reuse, but their texts are wiped, so no pointer from
    // p_strpool_add may be used after this.
    for (block *b = g_blocks; b != nullptr; b = b->next) {
        std::memset(b->text, 0, b->capacity);
        b->used = 0;
    }
    while (g_loose != nullptr) {
        loose *next = g_loose->next;
        crtv_free(g_loose->text);
        crtv_free(g_loose);
        g_loose = next;
    }
}

void p_strpool_free()
{
    p_strpool_reset();
    while (g_blocks != nullptr) {
        block *next = g_blocks->next;
        crtv_free(g_blocks);
        g_blocks = next;
    }
}
