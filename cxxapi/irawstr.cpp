// The shared storage of ITString.
#include "irawstr.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Builds, hashes, rewrites and frees the counted text storage, which lives either in its own heap
// block or inside an object's slot. Both Make forms and MakeIn start the count at 1, and Release
// undoes whichever was used. Size, ASCII flag and cached hash describe the text, so each change in
// place must refresh them.
bool rawstr_ascii(const char *text, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, sizeof w);
        any |= w;
    }
    for (; i < n; ++i)
        any |= static_cast<unsigned char>(text[i]);
    // Bytes were ORed together, so a single byte of 128 or more leaves its top bit set.
    return (any & 0x8080808080808080u) == 0;
}

} // namespace

ITSSString::ITSSString(char *text, size_t n, ITSSSlot *slot)
    : text_(text), slot_(slot), size_(n), refcount_(1), ascii_(rawstr_ascii(text, n)), hashed_(false), hash_(0)
{
}

// Stops at the first zero byte, not at size_. For "ab", 97 is followed by 97 ^ (6208 | 776 | 98) =
// 6923.
uint32_t ITSSString::compute_hash() const
{
    uint32_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text_); *p != 0; ++p)
        h ^= (h << 6) | (h << 3) | *p;
    return h;
}

ITSSString *ITSSString::Make(const char *a, size_t na, const char *b, size_t nb)
{
    // The text follows the header in the same block.
    void *block = ::operator new(sizeof(ITSSString) + na + nb + 1);
    char *text = static_cast<char *>(block) + sizeof(ITSSString);
    std::memcpy(text, a, na);
    if (nb > 0)
        std::memcpy(text + na, b, nb);
    text[na + nb] = '\0';
    return new (block) ITSSString(text, na + nb);
}

ITSSString *ITSSString::Make(const char *text, size_t n)
{
    return Make(text, n, nullptr, 0);
}

ITSSString *ITSSString::MakeIn(ITSSSlot *slot, const char *text, size_t n)
{
    static_assert(sizeof(ITSSString) <= 64, "the slot holds the header and its text");
    char *copy = reinterpret_cast<char *>(slot->bytes) + sizeof(ITSSString);
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    // The text becomes a holder of the block, which Release gives up through drop.
    slot->holders.fetch_add(1, std::memory_order_relaxed);
    return new (slot->bytes) ITSSString(copy, n, slot);
}

bool ITSSString::Rewrite(ITSSSlot *slot, const char *text, size_t n)
{
    // A second reference would see its text change, so sharing refuses the rewrite.
    if (slot_ != slot || refcount_ != 1 || n > ITSSSlot::room)
        return false;
    std::memcpy(text_, text, n);
    text_[n] = '\0';
    size_ = n;
    ascii_ = rawstr_ascii(text_, n);
    hashed_ = false;
    return true;
}

void ITSSString::Release()
{
    if (--refcount_ <= 0) {
        // The slot pointer is copied out first because the destructor ends the life of slot_.
        if (ITSSSlot *slot = slot_; slot != nullptr) {
            this->~ITSSString();
            slot->drop();
            return;
        }
        this->~ITSSString();
        ::operator delete(static_cast<void *>(this));
    }
}

void ITSSString::resync()
{
    size_ = std::strlen(text_);
    ascii_ = rawstr_ascii(text_, size_);
    hashed_ = false;
}
