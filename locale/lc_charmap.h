// The character-map object and its symbol tables, shared by the loader and the symbolic
// name conversions.
#ifndef LOCALE_LC_CHARMAP_H
#define LOCALE_LC_CHARMAP_H

#include <cstdint>

#include "lc_readers.h"
#include "lc_trie.h"
#include "zq_charmap.h"

inline constexpr int32_t ZQ_SYM_SINGLE = 115; // 's': one symbol
inline constexpr int32_t ZQ_SYM_RANGE = 114;  // 'r': the name of ranges
inline constexpr int32_t ZQ_SYM_BUCKETS = 127;
inline constexpr int32_t ZQ_SYM_NAME_SIZE = 72; // at most 70 characters and the NUL

struct zq_symrange {
    int32_t count;
    zq_bytes first;
    int32_t first_number;
    char name_template[ZQ_SYM_NAME_SIZE];
};

struct zq_symentry {
    int32_t kind;
    char name[ZQ_SYM_NAME_SIZE];
    zq_bytes bytes;
    zq_dlist ranges; // kind 114: its range records, newest first
};

struct zq_charmap {
    int32_t error;
    char csname[22];
    uint16_t csnum;
    int32_t source_version;
    int32_t compiler_version;
    zq_mbtree *chars;
    zq_dlist ranges;
    zq_dlist *name_table; // ZQ_SYM_BUCKETS buckets, entries hashed by name
    zq_dlist *byte_table; // ZQ_SYM_BUCKETS buckets, entries hashed by bytes
};

// The buckets of a name and of a byte sequence.
int32_t zq_sym_name_hash(const char *name);
int32_t zq_sym_bytes_hash(const zq_bytes *seq);

#endif
