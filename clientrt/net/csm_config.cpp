// The communication-support configuration: reading the file into the module list,
// validating it, and the list the association layer keeps in its process block from the
// first open or listen that needs a module until its shutdown.
#include "net/csm.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cfg_getenv.h"
#include "net/asf_assoc.h"
#include "net/srv_candidate.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"
#include "platform/file_checks.h"

namespace {

// Goes through the same service table index_reserve allocates from, so slots and index return to
// the allocator that made them.
void config_mem_free(void *p) { csm_services_get()->memory->mem_free(p); }

// Callback for csm_entry_find's linear search, used while a list has no index; 0 means a match.
int32_t match_name(const void *item, const void *key)
{
    return csm_name_cmp(static_cast<const csm_entry *>(item)->name, static_cast<const char *>(key));
}

void free_entry_item(void *item) { csm_entry_free(static_cast<csm_entry *>(item)); }
void free_ref_item(void *item) { csm_ref_free(static_cast<csm_ref *>(item)); }

// The configuration file, read in blocks; a line longer than the caller's buffer keeps its
// start and loses the rest, so that the rest is never read as a line of its own.
struct file_reader {
    // Borrowed: csm_chain_load opens the descriptor and closes it after the read.
    int fd;
    char block[64 * 1024];
    size_t pos;
    size_t len;
};

bool reader_refill(file_reader *r)
{
    r->pos = 0;
    int n;
    // A read broken off by a signal is repeated; taken as a result, it would look like the end of
    // the file and cut the configuration short.
    do {
        n = crtv_read(r->fd, r->block, sizeof r->block);
    } while (n < 0 && *crtv_errno() == EINTR);
    r->len = n > 0 ? static_cast<size_t>(n) : 0;
    return r->len > 0;
}

// Returns 1 for each line, even an empty one, and 0 once no input is left, so a blank line does
// not end the reading. A last line without a newline is still delivered. size must be at least 1,
// since a byte is kept for the terminator.
int32_t read_file_line(void *ctx, char *buf, size_t size)
{
    auto *r = static_cast<file_reader *>(ctx);
    if (r->pos >= r->len && !reader_refill(r))
        return 0;
    size_t n = 0;
    for (;;) {
        // A line may run across blocks: what was copied so far stays in buf and the loop goes on
        // with the next block. If there is none, the line ends here.
        if (r->pos >= r->len && !reader_refill(r))
            break;
        const char *start = r->block + r->pos;
        const size_t avail = r->len - r->pos;
        const auto *nl = static_cast<const char *>(std::memchr(start, '\n', avail));
        const size_t take = nl != nullptr ? static_cast<size_t>(nl - start) : avail;
        // With size 8 and a line of ten characters, room is 7, so seven are copied. If the line
        // goes on into another block, room is then 0 and nothing more is copied.
        const size_t room = size - 1 - n;
        const size_t copy = take < room ? take : room;
        std::memcpy(buf + n, start, copy);
        n += copy;
        // Advances by take, not copy, so the part that did not fit is skipped as well.
        r->pos += take;
        if (nl != nullptr) {
            ++r->pos;
            break;
        }
    }
    buf[n] = '\0';
    return 1;
}

// A null ctl is accepted: the caller still gets null, but no error is recorded anywhere.
asf_global *process_block_or_fail(asf_callctl *ctl)
{
    asf_global *g = asf_global_get();
    if (g == nullptr && ctl != nullptr)
        asf_fail(ctl, ASF_E_NOTINIT);
    return g;
}

// The process block's list word is read by csm_config_loaded without the lock.
std::atomic_ref<void *> list_word(asf_global *g) { return std::atomic_ref<void *>(g->csm_chain); }

} // namespace

// The index of an entry list: open addressing over the names folded to lower case, so that
// reading a configuration stays linear in its length.
struct csm_name_slot {
    // The full hash is kept so that growing the index need not read the names again, and so that a
    // search compares names only where the hashes agree.
    uint32_t hash;
    csm_entry *entry;   // null: free
};

// Points at entries without owning them; freeing the index leaves them alone.
struct csm_name_index {
    size_t size;   // slots, a power of two
    size_t used;
    csm_name_slot *slots;
};

namespace {

// 32-bit FNV-1a over the folded name, so "ABC" and "abc" hash alike. The folding must agree with
// csm_name_cmp: two names it calls equal but which hash differently would not be found through the
// index.
uint32_t name_hash(const char *s)
{
    uint32_t h = 2166136261u;
    for (; *s != '\0'; ++s) {
        const char c = *s >= 'A' && *s <= 'Z' ? static_cast<char>(*s - 'A' + 'a') : *s;
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

// The caller must have reserved room first, because the probe stops only at a free slot. With 256
// slots, hash 0x1ff starts at slot 255 and, if that is taken, wraps to slot 0. Duplicates are not
// looked for.
void index_insert(csm_name_index *ix, uint32_t hash, csm_entry *e)
{
    const size_t mask = ix->size - 1;
    size_t i = hash & mask;
    while (ix->slots[i].entry != nullptr)
        i = (i + 1) & mask;
    ix->slots[i] = {hash, e};
    ++ix->used;
}

// Room for `needed` entries (at most half the slots in use).  0, or -1 without memory.
int32_t index_reserve(csm_name_index **pix, size_t needed)
{
    const csm_memory_services *mem = csm_services_get()->memory;
    csm_name_index *ix = *pix;
    // 128 entries still fit 256 slots; the 129th needs 258 and doubles the table to 512. The spare
    // half keeps probe runs short and guarantees the free slot that ends them.
    if (ix != nullptr && needed * 2 <= ix->size)
        return 0;
    size_t size = ix != nullptr ? ix->size * 2 : 256;
    while (needed * 2 > size)
        size *= 2;
    // Neither this array nor a new index is cleared here, so the code depends on mem_alloc handing
    // out zeroed memory: a null entry marks a free slot, and a new index must start with size 0.
    auto *slots = static_cast<csm_name_slot *>(mem->mem_alloc(size * sizeof(csm_name_slot)));
    // Nothing has been changed yet, so on failure the existing index stays usable.
    if (slots == nullptr)
        return -1;
    if (ix == nullptr) {
        ix = static_cast<csm_name_index *>(mem->mem_alloc(sizeof(csm_name_index)));
        if (ix == nullptr) {
            mem->mem_free(slots);
            return -1;
        }
        *pix = ix;
    }
    csm_name_slot *old = ix->slots;
    const size_t old_size = ix->size;
    // The new array and size go in before the entries are moved, because index_insert takes its
    // mask from them. A slot number from the old table does not carry over: hash 0x1ff moves from
    // slot 255 of 256 to slot 511 of 512.
    ix->slots = slots;
    ix->size = size;
    ix->used = 0;
    for (size_t i = 0; i < old_size; ++i)
        if (old[i].entry != nullptr)
            index_insert(ix, old[i].hash, old[i].entry);
    mem->mem_free(old);
    return 0;
}

} // namespace

void csm_name_index_free(csm_name_index *index)
{
    if (index == nullptr)
        return;
    config_mem_free(index->slots);
    config_mem_free(index);
}

csm_entry *csm_entry_find(const csm_list *list, const char *name)
{
    if (list == nullptr || name == nullptr)
        return nullptr;
    if (const csm_name_index *ix = list->names; ix != nullptr) {
        const uint32_t hash = name_hash(name);
        const size_t mask = ix->size - 1;
        // The first free slot proves the name absent. Emptying a single slot would therefore hide
        // entries that had been pushed past it.
        for (size_t i = hash & mask; ix->slots[i].entry != nullptr; i = (i + 1) & mask)
            if (ix->slots[i].hash == hash && csm_name_cmp(ix->slots[i].entry->name, name) == 0)
                return ix->slots[i].entry;
        return nullptr;
    }
    return static_cast<csm_entry *>(csm_list_find(list, match_name, name));
}

// Room in the index is reserved before the list is touched, so the last step cannot fail and an
// entry in the list is never missing from the index. A name already present is not refused here.
int32_t csm_entry_append(csm_list *list, csm_entry *entry)
{
    if (list == nullptr || entry == nullptr || entry->name == nullptr)
        return -1;
    // Must be read before index_reserve, which fills in list->names.
    const bool fresh = list->names == nullptr;
    if (index_reserve(&list->names, static_cast<size_t>(list->count) + 1) != 0)
        return -1;
    // Entries appended before the index was made are indexed with it.
    if (fresh)
        for (const csm_node *n = list->first; n != nullptr; n = n->next) {
            auto *e = static_cast<csm_entry *>(n->item);
            index_insert(list->names, name_hash(e->name), e);
        }
    if (csm_list_append(list, entry) != 0)
        return -1;
    index_insert(list->names, name_hash(entry->name), entry);
    return 0;
}

void csm_entry_free(csm_entry *entry)
{
    if (entry == nullptr)
        return;
    // The module's terminate call runs while its interface still exists; its status is dropped,
    // since the entry goes away regardless.
    if (entry->iface != nullptr) {
        if (entry->iface->csm_terminate != nullptr) {
            csm_status st{};
            entry->iface->csm_terminate(&entry->module_ctx, &st);
        }
        csm_iface_free(entry->iface);
    }
    if (entry->members != nullptr) {
        csm_list_remove(entry->members, nullptr, nullptr, free_ref_item, false);
        csm_list_free(entry->members);
    }
    // Texts may lie inside the entry's own block, and those go with it. For an entry at 1000 with
    // block_size 200, a text at 1100 is skipped and one at 1200 is freed by itself. The comparison
    // uses integers because ordering pointers into unrelated blocks is not defined.
    const auto first = reinterpret_cast<uintptr_t>(entry);
    for (char *text : {entry->name, entry->library, entry->global_options, entry->conn_options})
        if (const auto at = reinterpret_cast<uintptr_t>(text);
            text != nullptr && (at < first || at >= first + entry->block_size))
            config_mem_free(text);
    config_mem_free(entry->failure);
    config_mem_free(entry);
}

void csm_list_free_entries(csm_list *list)
{
    if (list == nullptr)
        return;
    csm_list_remove(list, nullptr, nullptr, free_entry_item, false);
    csm_list_free(list);
}

// Stops at the first line that fails and leaves the entries read so far in the list; the caller
// frees them, as csm_chain_load does.
int32_t csm_config_read(csm_list *list, csm_line_reader reader, void *ctx, csm_error *err)
{
    if (list == nullptr || reader == nullptr)
        return csm_error_set(err, CSM_E_NOMEM);
    char line[CSM_LINE_SIZE];
    char token[CSM_TOKEN_SIZE];
    while (reader(ctx, line, sizeof line) != 0) {
        size_t n = std::strlen(line);
        // Strips any run of line ends, so files with CR LF endings read the same.
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        // A line of a single character is skipped like an empty one and never reaches the parser.
        if (n <= 1)
            continue;
        switch (int32_t rc = csm_parse_line(list, line, token)) {
        case 0: break;
        case CSM_PARSE_SYNTAX: return csm_error_set(err, CSM_E_SYNTAX);
        case CSM_PARSE_NOMEM: return csm_error_set(err, CSM_E_NOMEM);
        case CSM_PARSE_TWICE: return csm_error_set(err, CSM_E_TWICE);
        case CSM_PARSE_UNDEFINED: return csm_error_set(err, CSM_E_UNDEFINED);
        case CSM_PARSE_NOLIBRARY: return csm_error_set(err, CSM_E_NOLIBRARY);
        default: return csm_error_set(err, CSM_E_PARSE, static_cast<long>(rc));
        }
    }
    return 0;
}

// Runs over the finished list and reports the first fault; a null list passes.
int32_t csm_config_check(const csm_list *list, csm_error *err)
{
    if (list == nullptr)
        return 0;
    for (const csm_node *n = list->first; n != nullptr; n = n->next) {
        const auto *e = static_cast<const csm_entry *>(n->item);
        if (e->name == nullptr || e->name[0] == '\0')
            return csm_error_set(err, CSM_E_NONAME);
        // Compares entry pointers one level deep: an entry that names itself as a member is
        // refused.
        if (e->members != nullptr)
            for (const csm_node *m = e->members->first; m != nullptr; m = m->next)
                if (static_cast<const csm_ref *>(m->item)->entry == e)
                    return csm_error_set(err, CSM_E_SELF, e->name);
        // An entry needs at least one of members, a library or an init function; otherwise there
        // would be nothing to run for it.
        if (csm_list_count(e->members) == 0 && e->library == nullptr && e->init == nullptr)
            return csm_error_set(err, CSM_E_EMPTY, e->name);
    }
    return 0;
}

// *holder is written only on success; after a failure it keeps its former value and the partly
// read list is freed.
int32_t csm_chain_load(csm_list **holder, const char *path, csm_error *err)
{
    if (holder == nullptr)
        return csm_error_set(err, CSM_E_NOMEM);
    const char *shown = path != nullptr ? path : "";
    // The file decides which libraries the process loads: only its owner may write it, and
    // it lies where no one else may replace it.  The file read is the file checked.
    const int fd = path != nullptr && path[0] != '\0' ? plat_open_owner_writes_only(path) : -1;
    if (fd < 0)
        return csm_error_set(err, CSM_E_OPEN, shown);
    csm_list *list = csm_list_new();
    if (list == nullptr) {
        crtv_close(fd);
        return csm_error_set(err, CSM_E_NOMEM);
    }
    // The reader carries a 64 KB block, which is kept off the stack this way.
    auto *reader = static_cast<file_reader *>(vlmOS_alloc(nullptr, sizeof(file_reader)));
    int32_t rc = -1;
    if (reader == nullptr) {
        csm_error_set(err, CSM_E_NOMEM);
    } else {
        reader->fd = fd;
        rc = csm_config_read(list, read_file_line, reader, err);
        vlmOS_free(nullptr, reader);
    }
    crtv_close(fd);
    if (rc == 0)
        rc = csm_config_check(list, err);
    if (rc != 0) {
        csm_list_free_entries(list);
        return -1;
    }
    *holder = list;
    return 0;
}

int32_t csm_chain_unload(csm_list **holder, csm_error *)
{
    if (holder == nullptr)
        return 0;
    // A holder that is already empty is fine, since csm_list_free_entries accepts null.
    csm_list_free_entries(*holder);
    *holder = nullptr;
    return 0;
}

// A variable that is set but empty counts as unset. On failure out is left as an empty string,
// except when out is null or size is 0.
int32_t csm_config_path(char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return -1;
    out[0] = '\0';
    int n;
    if (const char *named = crtv_getenv("VELMORTACONCSMCFG"); named != nullptr && named[0] != '\0') {
        n = std::snprintf(out, size, "%s", named);
    } else {
        const char *dir = vlm_getenv("VELMORTADIR");
        if (dir == nullptr || dir[0] == '\0')
            return -1;
        n = std::snprintf(out, size, "%s/etc/concsm.cfg", dir);
    }
    // snprintf returns the length it wanted: a path of 10 characters in a buffer of 10 gives n =
    // 10 and is refused, as a cut path could name another file.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

// Takes no lock and overwrites the list word without freeing what it held, so it belongs under
// g->lock with the word empty, as csm_config_ensure calls it.
int32_t csm_config_load(asf_callctl *ctl)
{
    asf_global *g = process_block_or_fail(ctl);
    if (g == nullptr)
        return -1;
    csm_error err{};
    char path[4096];
    csm_list *list = nullptr;
    // Without VELMORTADIR there is no file to open: -14574 with an empty path.
    if (csm_config_path(path, sizeof path) != 0)
        csm_error_set(&err, CSM_E_OPEN, "");
    else if (csm_chain_load(&list, path, &err) == 0) {
        // Published after reading and checking are complete, so a reader without the lock sees
        // either null or a whole list.
        list_word(g).store(list);
        return 0;
    }
    csm_error_to_call(ctl, &err);
    return -1;
}

int32_t csm_config_ensure(asf_callctl *ctl)
{
    asf_global *g = process_block_or_fail(ctl);
    if (g == nullptr)
        return -1;
    os_mutex_guard hold(g->lock);
    if (!hold.held())
        return asf_fail(ctl, ASF_E_LOCK);
    // Tested under the lock, so of two threads opening at once one loads and the other finds its
    // list. A failed load leaves the word null, and the next call tries again.
    int32_t rc = list_word(g).load() != nullptr ? 0 : csm_config_load(ctl);
    // A failed unlock is reported only if nothing failed before it, which keeps the first error.
    if (hold.unlock() != 0 && rc == 0)
        rc = asf_fail(ctl, ASF_E_LOCK);
    return rc;
}

int32_t csm_config_unload(asf_callctl *ctl)
{
    asf_global *g = asf_global_get();
    if (g == nullptr || list_word(g).load() == nullptr)
        return 0;
    os_mutex_guard hold(g->lock);
    if (!hold.held())
        return ctl != nullptr ? asf_fail(ctl, ASF_E_LOCK) : -1;
    // The word is cleared before the list is freed, so new callers no longer find it. Another
    // unload may have come between the check above and the lock; the exchange then yields null and
    // there is nothing to free.
    auto *list = static_cast<csm_list *>(list_word(g).exchange(nullptr));
    csm_error err{};
    int32_t rc = csm_chain_unload(&list, &err);
    if (rc != 0 && ctl != nullptr)
        csm_error_to_call(ctl, &err);
    if (hold.unlock() != 0 && rc == 0)
        rc = ctl != nullptr ? asf_fail(ctl, ASF_E_LOCK) : -1;
    return rc;
}

// Takes no lock, so the answer may be out of date by the time the caller uses it.
int32_t csm_config_loaded()
{
    asf_global *g = asf_global_get();
    return g != nullptr && list_word(g).load() != nullptr ? 1 : 0;
}

// Hands out the shared list without a lock or a reference; the pointer is dead once
// csm_config_unload has run.
csm_list *csm_config_list()
{
    asf_global *g = asf_global_get();
    return g != nullptr ? static_cast<csm_list *>(list_word(g).load()) : nullptr;
}

// Looks at the candidate alone, not at the loaded configuration, so 1 does not mean that the
// module text names a known entry.
int32_t srv_entry_has_csm(const srv_candidate *target)
{
    return target != nullptr && target->options.module != nullptr ? 1 : 0;
}
