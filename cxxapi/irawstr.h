// The shared storage of ITString: the text and its count.  Never changed while shared.
#ifndef CXXAPI_IRAWSTR_H
#define CXXAPI_IRAWSTR_H

#include <atomic>
#include <cstddef>
#include <cstdint>

class ITSSString;

// The room for one short text's storage at the front of an object's allocation, so that the
// object and its text take one block: the block is freed when both are gone, whichever goes
// last (a text handed out may outlive its object, and may be released on another thread).
struct ITSSSlot {
    // The longest text the slot holds.
    static constexpr size_t room = 39;
    // The object, and the text while it lives.
    std::atomic<int> holders;
    alignas(8) unsigned char bytes[64 + room + 1];
    ITSSString *storage() { return reinterpret_cast<ITSSString *>(bytes); }
    // True when the object alone holds the block (read by the object's own thread).
    bool free_for_text() const { return holders.load(std::memory_order_acquire) == 1; }
    // One holder gone: the block is freed with the last.
    void drop()
    {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~ITSSSlot();
            ::operator delete(static_cast<void *>(this));
        }
    }
};

class ITSSString {
public:
    // A copy of n bytes of text (terminated), in one allocation with its text; count 1.
    static ITSSString *Make(const char *text, size_t n);
    // The concatenation of two texts.
    static ITSSString *Make(const char *a, size_t na, const char *b, size_t nb);
    // A copy of n (at most ITSSSlot::room) bytes made in a free slot; count 1.
    static ITSSString *MakeIn(ITSSSlot *slot, const char *text, size_t n);
    // The storage's text replaced by n bytes, when it is the slot's own and held once only.
    bool Rewrite(ITSSSlot *slot, const char *text, size_t n);
    ITSSString(const ITSSString &) = delete;
    ITSSString &operator=(const ITSSString &) = delete;

    void AddRef() { ++refcount_; }
    // Deletes the storage at zero.
    void Release();

    const char *data() const { return text_; }
    char *mutable_data() { return text_; }
    int size() const { return static_cast<int>(size_); }
    // True when every byte of the text is below 128.
    bool ascii() const { return ascii_; }
    // ITString's hash of the text, computed on first use and kept (storage is used by one
    // thread at a time, like its count).
    uint32_t hash() const
    {
        if (!hashed_) {
            hash_ = compute_hash();
            hashed_ = true;
        }
        return hash_;
    }
    // After the text was cut in place (a terminator stored inside it).
    void resync();

private:
    ITSSString(char *text, size_t n, ITSSSlot *slot = nullptr);
    ~ITSSString() = default;
    char *text_;
    ITSSSlot *slot_;
    size_t size_;
    int32_t refcount_;
    bool ascii_;
    mutable bool hashed_;
    mutable uint32_t hash_;
    uint32_t compute_hash() const;
};

#endif
