// The layer's own view of collection and row values: the layouts of the element data and
// of the nested-element envelope, and the operations the cursors, the change log and the
// dumps share.
#ifndef COMPLEX_COLL_VALUE_H
#define COMPLEX_COLL_VALUE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vlmcoll.h"

namespace coll {

// Results and errors of the collection operations.
enum : int32_t {
    no_elem = 100,
    bad_arg = -1,
    no_memory = -837,
    not_row = -9972,
    no_row = -9969,
    cursors_open = -9984,
    bad_data = -9986,
    bad_kind = -9875,
    no_record = -1814,
    is_null = -9976,
    cursor_open = -9987,
    not_sequential = -9944,
    not_list = -9980,
    bad_size = -9973,
    null_insert = -9978,
    null_update = -9979,
    row_field = -9974,
    cursor_on_delete = -9981,
    cursor_on_update = -9982,
    not_changeable = -9983,
    row_count = -9989,
    types_differ = -9602,
    duplicate = -9874,
};

// cl_flags bits besides those of typed_value.h.
constexpr uint32_t from_kind2 = 0x10;
constexpr uint32_t keep_count = 0x20;
constexpr uint32_t next_only = 0x40;
constexpr uint32_t hash_valid = 0x100;
constexpr uint32_t data_shifted = 0x04000000u;

// Row flag bits.
constexpr uint16_t row_no_hash_cut = 0x0002;
constexpr uint16_t row_enveloped = 0x8000;

// Change-log entries.
constexpr uint32_t with_data = 0x01;
constexpr uint32_t entry_made = 0x10;
enum : int32_t { mod_insert = 0, mod_update = 1, mod_delete = 2 };
constexpr uint16_t cur_deleted = 0x0004;

// The envelope: payload kinds and flag bits.  A data-pointer envelope holds a native
// pointer, so at an 8-byte aligned start it takes 24 bytes here.
enum : int32_t { kind_inline = 1, kind_inline2 = 2, kind_record = 4, kind_pointer = 8 };
constexpr uint32_t env_no_count = 0x10;
constexpr int32_t pointer_envelope = 8 + 8 + static_cast<int32_t>(sizeof(char *));
constexpr int32_t null_envelope = 3;
// The largest L an envelope can carry.
constexpr int32_t max_envelope_count = 0x7FFF;

// The type word's low byte and kinds of it.
inline int32_t code_of(uint32_t type) { return static_cast<int32_t>(type & 0xFF); }
bool is_nested(int32_t code);
bool is_header(int32_t code);
bool is_packed_decimal(int32_t code);

// The 4 big-endian bytes at p, in one load; and v stored so, in one store.
inline uint32_t get32(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    return v;
}
inline void put32(char *p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// The effective type description of a value.
inline vlm_cltypeinfo_struct *typeinfo_of(const vlm_collection_t *c)
{
    return c->cl_typed != 0 ? c->cl_typeinfo : c->cl_svr_typeinfo;
}
// Storage length of an element of the row's type.
int32_t storage_len(const vlm_typerow_struct *row);
// The row that describes the value's elements (a collection) or the n-th field (n > 0).
int32_t vlm_coll_field_row(const vlm_collection_t *c, int32_t n, const vlm_typerow_struct **row);
int32_t vlm_coll_field_info(const vlm_collection_t *c, int32_t n, int32_t *type, int32_t *notnull,
                   int32_t *storage, int32_t *declared);
int32_t vlm_coll_count(vlm_collection_t *c);
bool row_value(const vlm_collection_t *c);
int32_t value_kind(const vlm_collection_t *c);

// Data buffers: 4 bytes more than asked, the data 8-byte aligned within.
char *block_alloc(int32_t size, bool *shifted);
void block_free(char *data, bool shifted);
char *vlm_coll_data_alloc(vlm_collection_t *c, int32_t size);
void free_owned_data(vlm_collection_t *c);

// An envelope read from memory or from data of a known length (avail < 0: memory).
struct envelope {
    bool null;
    int32_t L;
    int32_t P;
    uint32_t flags;
    uint32_t hash;
    const char *payload;
    int32_t payload_len;   // L - P - 6
};
// Padding offset of an envelope at address a.
int32_t pad_at(uintptr_t a);
// 0, or bad_data when it reaches beyond avail, or bad_kind for a memory-only kind read from
// data.
int32_t read_envelope(const char *e, int32_t avail, envelope *out);
void vlm_coll_null_elem(char *e);
// The envelope copy; avail >= 0 marks a source inside value data, where only inline kinds
// are accepted and the source must lie within avail bytes.
int32_t copy_envelope(const char *src, int32_t avail, char *dst, vlm_cltypeinfo_struct *ti,
                      int16_t typed, int32_t kind);
int32_t collcopy(const char *src, char *dst, vlm_cltypeinfo_struct *ti, int16_t typed,
                 int32_t kind);

// The debug word and the dumps.
extern uint32_t debug_word;
void dump(const vlm_collection_t *c, const char *label);
void dump_record(const vlm_collection_t *c);
void dump_typeinfo(const vlm_cltypeinfo_struct *ti);
void dump_changelog(const vlm_changelog_struct *first, bool first_only);
void hexdump(int32_t n, const void *bytes);

} // namespace coll

extern "C" void vlm_coll_set_debug(int32_t value);

#endif
