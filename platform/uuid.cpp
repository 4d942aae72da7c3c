// Random identifiers: sixteen bytes of the system's random source with the version and
// variant bits of a random identifier.
#include "platform/uuid.h"

#include <cstring>

#include <sys/random.h>

extern "C" int plat_uuid_create(GUID *out)
{
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n <= 0) {
            std::memset(out, 0, sizeof *out);
            return 0;
        }
        got += static_cast<size_t>(n);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    out->Data1 = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    out->Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    out->Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    std::memcpy(out->Data4, b + 8, 8);
    return 1;
}
