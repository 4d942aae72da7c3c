// Names compared without regard to ASCII letter case.
#include "platform/names.h"

namespace {

// Independent of the locale; bytes from 0x80 up are returned unchanged and so must match exactly.
unsigned char lower_ascii(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

} // namespace

extern "C" int plat_same_name(const char *a, size_t a_len, const char *b, size_t b_len)
{
    // Lengths are passed in, so neither name needs a terminator.
    if (a_len != b_len)
        return 0;
    for (size_t i = 0; i < a_len; ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i]))
            return 0;
    return 1;
}
