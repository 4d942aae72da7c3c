// The shared storage of ITString.
#include "irawstr.h"

#include <cstring>

ITSSString::ITSSString(const char *text, size_t n) : text_(new char[n + 1]), size_(n), refcount_(1)
{
    std::memcpy(text_, text, n);
    text_[n] = '\0';
}

ITSSString::ITSSString(const char *a, size_t na, const char *b, size_t nb)
    : text_(new char[na + nb + 1]), size_(na + nb), refcount_(1)
{
    std::memcpy(text_, a, na);
    std::memcpy(text_ + na, b, nb);
    text_[na + nb] = '\0';
}

ITSSString::~ITSSString()
{
    delete[] text_;
}

void ITSSString::Release()
{
    if (--refcount_ <= 0)
        delete this;
}

void ITSSString::resync()
{
    size_ = std::strlen(text_);
}
