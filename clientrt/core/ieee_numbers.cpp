// Integers and IEEE numbers in buffers: big-endian integers for the wire, floats and doubles
// in this machine's order or in the peer's reversed order, with the all-0xFF NULL patterns.
#include "core/bytes.h"

#include <cstring>

namespace {

using uchar = unsigned char;

// Bytes of a value in this machine's order, or reversed when `reversed` is set.
template <typename T> void store(T value, char *buf, bool reversed)
{
    // Copying into a byte array gives the value's own bytes, so buf needs no alignment. On a
    // little-endian machine 1.0f is 00 00 80 3F; with reversed set it is stored as 3F 80 00 00.
    uchar bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        buf[i] = static_cast<char>(reversed ? bytes[sizeof(T) - 1 - i] : bytes[i]);
}

// Undoes store when given the same flag; the bytes are gathered in a local array first, so buf may
// be unaligned.
template <typename T> T load(const char *buf, bool reversed)
{
    uchar bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uchar>(reversed ? buf[sizeof(T) - 1 - i] : buf[i]);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Only 1 asks for reversal; any other value, 0 included, keeps this machine's order.
bool is_peer_order(int32_t peer) { return peer == 1; }

void store_null(char *buf, size_t n) { std::memset(buf, 0xFF, n); }

bool is_null_pattern(const char *buf, size_t n) { return byallchr(buf, static_cast<int32_t>(n), '\xFF') != 0; }

// A nonzero isnull discards value and fills the field with 0xFF, which reads the same in either
// order, so peer matters only for real values.
template <typename T> void store_nullable(T value, char *buf, int16_t isnull, int32_t peer)
{
    if (isnull != 0)
        store_null(buf, sizeof(T));
    else
        store(value, buf, is_peer_order(peer));
}

// The NULL pattern gives indicator 1 and the value whose bits are all set.
template <typename T> T load_nullable(const char *buf, int16_t *isnull, int32_t peer)
{
    // Tested on the raw bytes before any conversion: a NaN whose bits are all set counts as NULL
    // too, while other NaNs pass as values.
    bool null = is_null_pattern(buf, sizeof(T));
    if (isnull != nullptr)
        *isnull = null ? 1 : 0;
    return load<T>(buf, !null && is_peer_order(peer));
}

} // namespace

extern "C" {

// The result is the int32_t whose memory image equals the four bytes written, not the value passed
// in: on a little-endian machine stlong(1, buf) writes 00 00 00 01 and returns 0x01000000.
VLM_API int32_t stlong(int32_t value, char *buf)
{
    auto u = static_cast<uint32_t>(value);
    buf[0] = static_cast<char>(u >> 24);
    buf[1] = static_cast<char>(u >> 16);
    buf[2] = static_cast<char>(u >> 8);
    buf[3] = static_cast<char>(u);
    return load<int32_t>(buf, false);
}

VLM_API int32_t ldlong(const char *buf)
{
    // Each byte goes through uchar first; where char is signed, 0x80 would otherwise widen to
    // 0xFFFFFF80 and set the higher bits.
    uint32_t u = (uint32_t{static_cast<uchar>(buf[0])} << 24) |
                 (uint32_t{static_cast<uchar>(buf[1])} << 16) |
                 (uint32_t{static_cast<uchar>(buf[2])} << 8) | uint32_t{static_cast<uchar>(buf[3])};
    return static_cast<int32_t>(u);
}

VLM_API void stfltnull(float value, char *buf, int16_t isnull) { store_nullable(value, buf, isnull, 0); }

VLM_API float ldfltnull(const char *buf, int16_t *isnull) { return load_nullable<float>(buf, isnull, 0); }

VLM_API void stdblnull(double value, char *buf, int16_t isnull) { store_nullable(value, buf, isnull, 0); }

VLM_API double lddblnull(const char *buf, int16_t *isnull) { return load_nullable<double>(buf, isnull, 0); }

} // extern "C"

// Unlike stlong, this keeps the machine's own byte order, so the two are not interchangeable.
void stshort(int16_t value, char *buf) { store(value, buf, false); }
void stfloat(float value, char *buf) { store(value, buf, false); }
float ldfloat(const char *buf) { return load<float>(buf, false); }
void stdouble(double value, char *buf) { store(value, buf, false); }
double lddouble(const char *buf) { return load<double>(buf, false); }

// The plain _peer pairs know no NULL: an all-0xFF field loads as a NaN with nothing to flag it.
// Storing and loading need the same peer value.
void stfloat_peer(float value, char *buf, int32_t peer) { store(value, buf, is_peer_order(peer)); }
float ldfloat_peer(const char *buf, int32_t peer) { return load<float>(buf, is_peer_order(peer)); }
void stdouble_peer(double value, char *buf, int32_t peer) { store(value, buf, is_peer_order(peer)); }
double lddouble_peer(const char *buf, int32_t peer) { return load<double>(buf, is_peer_order(peer)); }

void stfltnull_peer(float value, char *buf, int16_t isnull, int32_t peer)
{
    store_nullable(value, buf, isnull, peer);
}

float ldfltnull_peer(const char *buf, int16_t *isnull, int32_t peer)
{
    return load_nullable<float>(buf, isnull, peer);
}

void stdblnull_peer(double value, char *buf, int16_t isnull, int32_t peer)
{
    store_nullable(value, buf, isnull, peer);
}

double lddblnull_peer(const char *buf, int16_t *isnull, int32_t peer)
{
    return load_nullable<double>(buf, isnull, peer);
}
