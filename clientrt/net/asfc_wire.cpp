// The connect exchange's bounded reader and writer (contract in asfc_wire.h).
#include "net/asfc_wire.h"

#include <cstring>

#include "net/asfc_records.h"

// Moves big-endian fields between a byte buffer and C values for the connect exchange. Reads go
// through asfc_rd_bytes or make the same test against left() before touching the buffer, and
// writes compare with the room left in cap. Both sides share a position that moves only once a
// field is complete, so after a refusal the caller finds the reader or writer where it was. Both
// rely on pos never passing len or cap, since the room is found by an unsigned subtraction.
int32_t asfc_rd_u16(asfc_rd *rd, uint32_t *out)
{
    if (rd->left() < 2)
        return ASFC_RD_SHORT;
    *out = uint32_t(rd->buf[rd->pos]) << 8 | rd->buf[rd->pos + 1];
    rd->pos += 2;
    return ASFC_RD_OK;
}

int32_t asfc_rd_s16(asfc_rd *rd, int32_t *out)
{
    uint32_t v = 0;
    int32_t r = asfc_rd_u16(rd, &v);
    // Narrowing to 16 bits before widening restores the sign: FFFE reads as -2, not 65534.
    if (r == ASFC_RD_OK)
        *out = static_cast<int16_t>(static_cast<uint16_t>(v));
    return r;
}

int32_t asfc_rd_s32(asfc_rd *rd, int32_t *out)
{
    if (rd->left() < 4)
        return ASFC_RD_SHORT;
    // The bytes are widened to unsigned before shifting, so a first byte of 80 or more does not
    // shift into a sign bit.
    const unsigned char *p = rd->buf + rd->pos;
    *out = static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    rd->pos += 4;
    return ASFC_RD_OK;
}

int32_t asfc_rd_bytes(asfc_rd *rd, size_t n, const unsigned char **out)
{
    if (rd->left() < n)
        return ASFC_RD_SHORT;
    *out = rd->buf + rd->pos;
    rd->pos += n;
    return ASFC_RD_OK;
}

int32_t asfc_rd_skip(asfc_rd *rd, size_t n)
{
    const unsigned char *unused = nullptr;
    return asfc_rd_bytes(rd, n, &unused);
}

// Needs n of at least 1. A field that fills all n bytes loses its last character to the NUL, and
// the position still moves by the full n.
int32_t asfc_rd_name(asfc_rd *rd, char *out, size_t n)
{
    const unsigned char *p = nullptr;
    int32_t r = asfc_rd_bytes(rd, n, &p);
    if (r != ASFC_RD_OK)
        return r;
    std::memcpy(out, p, n);
    out[n - 1] = '\0';
    return ASFC_RD_OK;
}

int32_t asfc_rd_str16_view(asfc_rd *rd, const unsigned char **text, size_t *n, int32_t *present)
{
    size_t start = rd->pos;
    uint32_t len = 0;
    int32_t r = asfc_rd_u16(rd, &len);
    if (r != ASFC_RD_OK)
        return r;
    // An absent text takes just its two length bytes, so the next field follows directly.
    if (len == 0 || (len & 0x8000u) != 0) {
        *present = 0;
        *text = nullptr;
        *n = 0;
        return ASFC_RD_OK;
    }
    r = asfc_rd_bytes(rd, len, text);
    if (r != ASFC_RD_OK) {
        // The length was already taken, so the position goes back to it. With 00 05 and only two
        // bytes behind them, the next try starts at the length again.
        rd->pos = start;
        return r;
    }
    *n = len;
    *present = 1;
    return ASFC_RD_OK;
}

int32_t asfc_rd_str16(asfc_rd *rd, char **out, bool *nomem)
{
    size_t start = rd->pos;
    const unsigned char *bytes = nullptr;
    size_t n = 0;
    int32_t present = 0;
    int32_t r = asfc_rd_str16_view(rd, &bytes, &n, &present);
    if (r != ASFC_RD_OK)
        return r;
    if (present == 0) {
        *out = nullptr;
        return ASFC_RD_OK;
    }
    auto *text = static_cast<char *>(asfc_alloc(n));
    if (text == nullptr) {
        rd->pos = start;
        *nomem = true;
        return ASFC_RD_BAD;
    }
    std::memcpy(text, bytes, n);
    // A present text has n of at least 1, so this index is valid. The byte is set whatever the
    // sender put there.
    text[n - 1] = '\0';
    *out = text;
    return ASFC_RD_OK;
}

bool asfc_put_bytes(asfc_wr *wr, const void *bytes, size_t n)
{
    // Comparing with the room left avoids the sum pos + n, which could wrap for a large n.
    if (wr->cap - wr->pos < n)
        return false;
    if (n != 0)
        std::memcpy(wr->buf + wr->pos, bytes, n);
    wr->pos += n;
    return true;
}

bool asfc_put_u16(asfc_wr *wr, uint32_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return asfc_put_bytes(wr, b, 2);
}

bool asfc_put_s32(asfc_wr *wr, int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    const unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    return asfc_put_bytes(wr, b, 4);
}

bool asfc_put_name(asfc_wr *wr, const char *text, size_t n)
{
    if (wr->cap - wr->pos < n)
        return false;
    unsigned char *at = wr->buf + wr->pos;
    // The whole field is cleared first, so no old buffer bytes go out behind a short name.
    std::memset(at, 0, n);
    if (text != nullptr)
        std::memcpy(at, text, strnlen(text, n - 1));
    wr->pos += n;
    return true;
}

bool asfc_put_str16(asfc_wr *wr, const char *text)
{
    if (text == nullptr)
        return asfc_put_u16(wr, 0);
    // The NUL is counted: "sqli" is sent as the length 5 and takes seven bytes, and an empty text
    // has the length 1, which keeps it apart from an absent one.
    size_t n = std::strlen(text) + 1;
    // A length with its top bit set would read back as an absent text.
    if (n > 0x7FFF || wr->cap - wr->pos < n + 2)
        return false;
    // The room for both parts was tested above, so this put cannot fail and no length is left
    // without its text.
    asfc_put_u16(wr, static_cast<uint32_t>(n));
    return asfc_put_bytes(wr, text, n);
}
