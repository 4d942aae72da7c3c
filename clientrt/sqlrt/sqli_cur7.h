// The runtime's side of the older records: the process-wide registry that pairs each older
// cursor record with its current block, the field-by-field conversions to the current
// records, and the release of converted item arrays.
#ifndef CLIENTRT_SQLRT_SQLI_CUR7_H
#define CLIENTRT_SQLRT_SQLI_CUR7_H

#include <cstdint>

#include "sqlrec7.h"
#include "sqlrt/wire/sqlitcb.h"

// sqlflags of the first item of an array: converted from the older format (owned by the
// runtime), and kept because a DECLARE refers to it.
constexpr int32_t SQLI_ITEMS_CONVERTED = 0x20;
constexpr int32_t SQLI_ITEMS_KEPT = 0x40;

// One registry entry: its key text, the older record and its current cursor.
struct sqli_cur7_entry {
    char *key;                 // points into the entry's own allocation
    const vlm_cursor7_t *older;
    vlm_cursor_t *current;
};

// The entry registered for the older record, or null (also when no registry exists).
sqli_cur7_entry *sqli_cur7_find(const vlm_cursor7_t *older);
// The current cursor registered for the older record, or null (read under the lock).
vlm_cursor_t *sqli_cur7_current(const vlm_cursor7_t *older);
// Registers the pair: 0, or -1 with -406 recorded when memory runs out (nothing kept).
int32_t sqli_cur7_register(const vlm_cursor7_t *older, vlm_cursor_t *current, alltcb *t);
// Removes and frees the entry of the older record; the registry goes with its last entry.
void sqli_cur7_unregister(const vlm_cursor7_t *older);
// The registered entries (for checks).
int32_t sqli_cur7_count();

// Older cursor into current: every field the older record has; the others stay.
void sqli_cur7to9(const vlm_cursor7_t *older, vlm_cursor_t *cursor);
// Older item into a zeroed current one.
void sqli_sqlvar7to9(const sqlvar7_struct *older, sqlvar_struct *item);
// Older descriptor into current; with allocate the item array is made first (null for no
// items).  0, or -1 when memory runs out (nothing made).
int32_t sqli_sqlda7to9(const sqlda7 *older, sqlda *current, int32_t allocate);
// count older values into current ones (zeroed by the caller).
void sqli_values7to9(const value7 *older, value *current, int32_t count);
// Releases a converted item array: an array not marked converted is the caller's; the
// array the thread remembers (slot) only loses its kept mark; any other is freed.
void sqli_free_conv_sqlvar(sqlvar_struct *items, sqlvar_struct *slot);
// Frees the converted descriptors the thread keeps for reuse.
void sqli_conv_spares_free(sqlitcb *s);
// A table entry's block is going: its older record is unregistered and freed (no copy back
// afterwards) and its converted item arrays released.
void sqli_cur7_block_gone(_vlm_cursor *cursor, sqlitcb *s);

#endif
