// The thread's table of named descriptors: one entry per ALLOCATE DESCRIPTOR, holding its
// own copy of the name after its header (the hash table finds the name through the entry's
// first word) and the descriptor's address.
#include "sqlrt/sqli_exec.h"

#include "core/strhash.h"
#include "oslib/crt_vector.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr int32_t table_buckets = 13;

// One allocation holds the header and the name, so a single free releases both.
struct desc_entry {
    const char *key;   // points at name below
    sqlda *desc;
    char name[1];
};

} // namespace

// Returns 1 when the entry is in the table and 0 otherwise; on 0 the descriptor is untouched and
// still the caller's.
int32_t sqli_desc_insert(const char *name, int32_t len, sqlda *desc, sqlitcb *s)
{
    if (name == nullptr || len < 0 || s == nullptr)
        return 0;
    // With 8-byte pointers the name starts at offset 16, so a name of 5 characters takes 16 + 5 +
    // 1 = 22 bytes.
    auto *e = static_cast<desc_entry *>(crtv_malloc(offsetof(desc_entry, name) + static_cast<size_t>(len) + 1));
    if (e == nullptr)
        return 0;
    // The caller's name needs no NUL, as len bounds the copy and the terminator is added here.
    std::memcpy(e->name, name, static_cast<size_t>(len));
    e->name[len] = '\0';
    e->key = e->name;
    e->desc = desc;
    if (s->desc_table == nullptr)
        s->desc_table = strhash_create(table_buckets);
    if (s->desc_table == nullptr || strhash_insert(s->desc_table, e) == 0) {
        crtv_free(e);
        return 0;
    }
    return 1;
}

sqlda *sqli_desc_lookup(const char *name, sqlitcb *s)
{
    if (name == nullptr || s == nullptr || s->desc_table == nullptr)
        return nullptr;
    const auto *e = static_cast<const desc_entry *>(strhash_find(s->desc_table, name));
    return e != nullptr ? e->desc : nullptr;
}

// Frees the entry but hands the descriptor back, so its release is up to the caller.
sqlda *sqli_desc_remove(const char *name, sqlitcb *s)
{
    if (name == nullptr || s == nullptr || s->desc_table == nullptr)
        return nullptr;
    auto *e = static_cast<desc_entry *>(strhash_remove(s->desc_table, name));
    if (e == nullptr)
        return nullptr;
    sqlda *d = e->desc;
    crtv_free(e);
    return d;
}

int32_t sqli_desc_register(const char *name, int32_t len, sqlda *desc, sqlitcb *s)
{
    return sqli_desc_insert(name, len, desc, s);
}

sqlda *sqli_desc_unregister(const char *name, sqlitcb *s) { return sqli_desc_remove(name, s); }

void sqli_desc_table_free(sqlitcb *s)
{
    strhash *t = s != nullptr ? s->desc_table : nullptr;
    if (t == nullptr)
        return;
    // The entries are freed while the chains can still be walked, before the table goes. The
    // descriptors they point to are not freed here.
    for (int32_t b = 0; b < t->nbuckets; ++b)
        for (strhash_node *n = t->buckets[b]; n != nullptr; n = n->next)
            crtv_free(n->item);
    strhash_free(t);
    // With the pointer null, a later insert makes a new table and a second call does nothing.
    s->desc_table = nullptr;
}
