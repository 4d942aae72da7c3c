// The 56-byte image of a blob descriptor that rows carry in place of BYTE and TEXT data:
// every field big-endian, in the record's order.
#include "genlib/host_services.h"
#include "sqlrt/wire/sqli_codec.h"

namespace {

struct image_writer {
    unsigned char *p;
    void s16(int32_t x) { sqli_enc_short(x, p); p += SQLI_SHORT_SIZE; }
    void s32(int32_t x) { sqli_enc_long(x, p); p += SQLI_LONG_SIZE; }
};

struct image_reader {
    const unsigned char *p;
    int16_t s16() { const auto x = static_cast<int16_t>(sqli_dec_short(p)); p += SQLI_SHORT_SIZE; return x; }
    int32_t s32() { const int32_t x = sqli_dec_long(p); p += SQLI_LONG_SIZE; return x; }
};

} // namespace

// Writes the descriptor's image into 56 bytes at out.
extern "C" VLM_API void tblobstore(const tblob *b, char *out)
{
    image_writer w{reinterpret_cast<unsigned char *>(out)};
    w.s16(b->tb_fd);
    w.s16(b->tb_coloff);
    w.s32(b->tb_tblspace);
    w.s32(b->tb_start);
    w.s32(b->tb_end);
    w.s32(b->tb_size);
    w.s32(b->tb_addr);
    w.s32(b->tb_family);
    w.s32(b->tb_volume);
    w.s16(b->tb_medium);
    w.s16(b->tb_bstamp);
    w.s16(b->tb_sockid);
    w.s16(b->tb_flags);
    w.s32(b->tb_reserved1);
    w.s32(b->tb_reserved2);
    w.s32(b->tb_reserved3);
    w.s32(b->tb_reserved4);
}

// Reads the 56-byte image at in into the descriptor.
extern "C" VLM_API void tblobload(tblob *b, const char *in)
{
    image_reader r{reinterpret_cast<const unsigned char *>(in)};
    b->tb_fd = r.s16();
    b->tb_coloff = r.s16();
    b->tb_tblspace = r.s32();
    b->tb_start = r.s32();
    b->tb_end = r.s32();
    b->tb_size = r.s32();
    b->tb_addr = r.s32();
    b->tb_family = r.s32();
    b->tb_volume = r.s32();
    b->tb_medium = r.s16();
    b->tb_bstamp = r.s16();
    b->tb_sockid = r.s16();
    b->tb_flags = r.s16();
    b->tb_reserved1 = r.s32();
    b->tb_reserved2 = r.s32();
    b->tb_reserved3 = r.s32();
    b->tb_reserved4 = r.s32();
}
