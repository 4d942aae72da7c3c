// The shared storage of ITString: the text and its count.  Never changed while shared.
#ifndef CXXAPI_IRAWSTR_H
#define CXXAPI_IRAWSTR_H

#include <cstddef>
#include <cstdint>

class ITSSString {
public:
    // A copy of n bytes of text (terminated); count 1.
    ITSSString(const char *text, size_t n);
    // The concatenation of two texts.
    ITSSString(const char *a, size_t na, const char *b, size_t nb);
    ITSSString(const ITSSString &) = delete;
    ITSSString &operator=(const ITSSString &) = delete;

    void AddRef() { ++refcount_; }
    // Deletes the storage at zero.
    void Release();

    const char *data() const { return text_; }
    char *mutable_data() { return text_; }
    int size() const { return static_cast<int>(size_); }
    // After the text was cut in place (a terminator stored inside it).
    void resync();

private:
    ~ITSSString();
    char *text_;
    size_t size_;
    int32_t refcount_;
};

#endif
