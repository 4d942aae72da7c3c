// The hand-over pack buffer: a fixed area that records are packed into one after another,
// each reservation aligned to 4 bytes unless the descriptor asks otherwise.
#ifndef CLIENTRT_NET_ASF_PACK_H
#define CLIENTRT_NET_ASF_PACK_H

#include <cstdint>

struct asf_pack {
    uint32_t flags;     // bit 0: no alignment padding
    int32_t kind;       // allocation kind of the descriptor
    char *base;
    int32_t capacity;
    int32_t used;
};

// A descriptor over base (capacity bytes); null when base is not 4-byte aligned or memory
// is short.
asf_pack *asf_pack_new(uint32_t flags, int32_t kind, char *base, int32_t capacity);
int32_t asf_pack_free(asf_pack *pk);
// The next n bytes (0 < n <= capacity - used), their offset into *offset; null with *offset
// -1 and the error number 12 when there is no room.
char *asf_pack_reserve(asf_pack *pk, int32_t n, int32_t *offset);

#endif
