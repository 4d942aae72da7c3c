// The byte readers and writers of the connect exchange, which the codec files share.
//
// The reader: every get reads from (buf, len) at pos and either
// - ASFC_RD_OK: takes the whole field and advances pos past it;
// - ASFC_RD_SHORT: the bytes end inside the field; nothing is taken or written (a caller
//   with more bytes to come may call again on the longer bytes);
// - ASFC_RD_BAD: the bytes present are no valid field of that kind; nothing is taken.
// No get reads outside (buf, len) or assumes alignment.  All integers are big-endian.  A
// str16 is a 2-byte length counting the text's NUL, then the bytes; a length of 0 or with its
// top bit set is an absent text with no bytes.
//
// The writer appends at pos within cap and refuses (nothing written, false) a field that does
// not fit, so a run of puts stops at the first that fails.
#ifndef CLIENTRT_NET_ASFC_WIRE_H
#define CLIENTRT_NET_ASFC_WIRE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

enum asfc_rd_result : int32_t { ASFC_RD_OK = 0, ASFC_RD_SHORT = 1, ASFC_RD_BAD = -1 };

struct asfc_rd {
    const unsigned char *buf;
    size_t len;
    size_t pos;

    size_t left() const { return len - pos; }
};

inline asfc_rd asfc_rd_over(const void *buf, size_t len)
{
    return asfc_rd{static_cast<const unsigned char *>(buf), buf != nullptr ? len : 0, 0};
}

int32_t asfc_rd_u16(asfc_rd *rd, uint32_t *out);
int32_t asfc_rd_s16(asfc_rd *rd, int32_t *out);   // sign-extended
int32_t asfc_rd_s32(asfc_rd *rd, int32_t *out);
// n bytes; *out views them inside the reader's bytes.
int32_t asfc_rd_bytes(asfc_rd *rd, size_t n, const unsigned char **out);
int32_t asfc_rd_skip(asfc_rd *rd, size_t n);
// A fixed-width name field of n bytes copied into out (n bytes), its last byte forced to NUL.
int32_t asfc_rd_name(asfc_rd *rd, char *out, size_t n);
// A str16: *present 0 for an absent text; else *text views its bytes (NUL included) and *n
// their count.
int32_t asfc_rd_str16_view(asfc_rd *rd, const unsigned char **text, size_t *n, int32_t *present);
// A str16 into a new allocation with its last byte forced to NUL (null when absent).
// ASFC_RD_BAD also when memory runs out: *nomem is then set.
int32_t asfc_rd_str16(asfc_rd *rd, char **out, bool *nomem);

struct asfc_wr {
    unsigned char *buf;
    size_t cap;
    size_t pos;
};

bool asfc_put_u16(asfc_wr *wr, uint32_t v);
bool asfc_put_s32(asfc_wr *wr, int32_t v);
bool asfc_put_bytes(asfc_wr *wr, const void *bytes, size_t n);
// A fixed-width name field: the text cut to n - 1 bytes, NUL-padded to n.
bool asfc_put_name(asfc_wr *wr, const char *text, size_t n);
// A str16 of the text with its NUL; an absent text is the length 0.  A text too long for the
// length field does not fit.
bool asfc_put_str16(asfc_wr *wr, const char *text);

#endif
