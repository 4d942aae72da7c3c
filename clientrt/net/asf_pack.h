// The hand-over pack buffer: a fixed area that records are packed into one after another,
// each reservation aligned to 4 bytes unless the descriptor asks otherwise.  A packed record
// is a copy of the record with every text, sub-record and array replaced by the offset of
// its packed form from the base (-1 for a sub-record that is absent); a packed text is a
// length word in this machine's byte order (the text with its NUL, or 0 for none) and those
// bytes.  While a buffer is read, used is the read position.
#ifndef CLIENTRT_NET_ASF_PACK_H
#define CLIENTRT_NET_ASF_PACK_H

#include <cstdint>

#include "net/asfc_records.h"
#include "net/srv_candidate.h"

struct asf_pack {
    uint32_t flags;     // bit 0: no alignment padding
    int32_t kind;       // allocation kind of the descriptor
    char *base;
    int32_t capacity;
    int32_t used;
};

constexpr uint32_t ASF_PACK_NOALIGN = 0x1;

// A descriptor over base (capacity bytes); null when base is not 4-byte aligned (unless
// ASF_PACK_NOALIGN) or memory is short.
asf_pack *asf_pack_new(uint32_t flags, int32_t kind, char *base, int32_t capacity);
int32_t asf_pack_free(asf_pack *pk);
// The next n bytes (0 < n <= capacity - used), their offset into *offset; null with *offset
// -1 and the error number 12 when there is no room.
char *asf_pack_reserve(asf_pack *pk, int32_t n, int32_t *offset);

// A text (null packs as a zero length word).  0, or -1 when there is no room.
int32_t asf_pack_text(asf_pack *pk, const char *text, int32_t *offset);
// The text packed at offset as a new copy (null for none); the read position moves past it
// when it starts there.  0, or -1 when memory is short or the text does not lie whole
// inside the buffer.
int32_t asf_unpack_text(asf_pack *pk, int32_t offset, char **out);

// Packed sizes of the records.
constexpr int32_t ASF_PACKED_CONNINFO = 88;
constexpr int32_t ASF_PACKED_IDENTITY = 44;
constexpr int32_t ASF_PACKED_ITEM = 8;
constexpr int32_t ASF_PACKED_OPTS = 32;
constexpr int32_t ASF_PACKED_STATUS = 32;
constexpr int32_t ASF_PACKED_LIST = 8;
constexpr int32_t ASF_PACKED_ENTRY = 12;
constexpr int32_t ASF_PACKED_ENVLIST = 12;

// The record packers: each appends the record, then its texts and sub-records, and stores
// the record's offset.  0, -406 (no room) or -25563 (a missing argument, an association
// kind other than 1, 2 or 3, an environment list with a negative count or a positive count
// without its arrays, a status of another sub-kind).
int32_t asf_pack_conninfo(asf_pack *pk, const asf_conninfo *ci, int32_t *offset);
int32_t asf_pack_identity(asf_pack *pk, const asf_identity *id, int32_t *offset);
int32_t asf_pack_optitem(asf_pack *pk, const asf_connitem *item, int32_t *offset);
int32_t asf_pack_statitem(asf_pack *pk, const asf_connitem *item, int32_t *offset);
int32_t asf_pack_envlist(asf_pack *pk, const evlist *env, int32_t *offset);
// The connect records of an association of the kind: the connection information and, for
// a client (1), the status item; for a server (2) or listener (3), the option item and the
// environment list.  Absent records pack as -1.
int32_t asf_pack_connrecs(asf_pack *pk, int32_t kind, const asf_conninfo *ci,
                          const asf_connitem *item, const evlist *env, int32_t *offset);

// The unpackers: new records (the runtime's allocator, freed with the routines below) from
// the record packed at offset.  0, -406 when memory is short, -25563 for a missing argument,
// -1 when a record, text or array does not lie inside the bytes of the buffer or holds a
// count or kind it cannot have.  Nothing is left allocated on failure.
int32_t asf_unpack_conninfo(asf_pack *pk, int32_t offset, asf_conninfo **out);
// Fills *out (its earlier texts are not freed).
int32_t asf_unpack_identity(asf_pack *pk, int32_t offset, asf_identity *out);
int32_t asf_unpack_optitem(asf_pack *pk, int32_t offset, asf_connitem **out);
int32_t asf_unpack_statitem(asf_pack *pk, int32_t offset, asf_connitem **out);
int32_t asf_unpack_envlist(asf_pack *pk, int32_t offset, evlist **out);
int32_t asf_unpack_connrecs(asf_pack *pk, int32_t kind, int32_t offset, asf_conninfo **ci,
                            asf_connitem **item, evlist **env);

// Freeing what the unpackers made (null does nothing).
void asf_optitem_free(asf_connitem *item);
void asf_statitem_free(asf_connitem *item);
void asf_envlist_free(evlist *env);

// Candidates: a deep copy (record, server, database, address, user, password, module text)
// in the allocation kind, or null; the release of those texts (and of the record when
// free_record); a list with every counted candidate's texts.
srv_candidate *asf_candidate_copy(int32_t kind, const srv_candidate *c);
void asf_candidate_clear(int32_t kind, srv_candidate *c, int32_t free_record);
void asf_candidate_list_free(int32_t kind, srv_candidate_list *list);

#endif
