// Login data per host, kept in the per-user hive only.
#include "cfgreg.h"
#include "platform/registry.h"
#include "cfgreg_items.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace cfgreg_items;

// Reads, writes, deletes and lists login entries, each stored as one list value named after its
// host under a per-user key. The single-entry call checks the caller's fixed-layout record,
// obtains the key and passes both to a helper that converts between record fields and "field=text"
// items. Reads and deletes share a kept handle, while a write creates the key if needed. Passwords
// pass in either direction only while the user's hive is private.
static_assert(sizeof(reg_netrc_entry) == 316);
static_assert(offsetof(reg_netrc_entry, host) == 4 && offsetof(reg_netrc_entry, user) == 261);
// Callers pass this record as raw memory, so its layout must not shift. The offsets leave 257
// bytes for host, 33 for user, 19 for password and 3 for ask, which ends at 316.
static_assert(offsetof(reg_netrc_entry, password) == 294 && offsetof(reg_netrc_entry, ask) == 313);

namespace {

// Size and host stay untouched: they are the caller's input, and the host is still needed for the
// lookup.
void clear_fields(reg_netrc_entry *e)
{
    std::memset(e->user, 0, sizeof e->user);
    std::memset(e->password, 0, sizeof e->password);
    std::memset(e->ask, 0, sizeof e->ask);
}

bool good_ask(const char *ask)
{
    long n = field_length(ask, 3);
    if (n < 0 || n > 1)
        return false;
    // Y: asked at connect time, N: none, P: stored (either case).
    return n == 0 || std::strchr("YyNnPp", ask[0]) != nullptr;
}

// A password may only live in, and come out of, a hive that no one else can read.
bool hive_private() { return plat_reg_hive_private(PLAT_HKEY_CURRENT_USER) == 1; }

// Fills the record from the stored items. If one text does not fit or the ask letter is unknown,
// all output fields are cleared again, so the caller never gets half an entry.
int32_t read_netrc(plat_hkey key, reg_netrc_entry *e)
{
    entry_items items;
    if (int32_t rc = read_entry(key, e->host, items); rc != 0)
        return rc;
    std::string_view ask = text_of(items, "ask");
    bool ok = put_field(e->user, sizeof e->user, text_of(items, "user")) &&
              put_field(e->ask, sizeof e->ask, ask) && good_ask(e->ask);
    // In a hive that is not private the read still succeeds with user and ask, and the password
    // field stays empty as the caller cleared it.
    if (ok && hive_private())
        ok = put_field(e->password, sizeof e->password, text_of(items, "password"));
    if (!ok) {
        clear_fields(e);
        return CFGREG_ERROR_INVALID_DATA;
    }
    return 0;
}

int32_t write_netrc(plat_hkey key, const reg_netrc_entry *e)
{
    // Only a non-empty password needs a private hive; an entry without one can be written to any.
    if (e->password[0] != '\0' && !hive_private())
        return PLAT_ERROR_ACCESS_DENIED;
    entry_items items;
    // The stored items are read first so that fields other than these three survive the rewrite. A
    // missing entry starts from an empty list, but any other error stops the write, so a value
    // that is not a list is not overwritten.
    int32_t rc = read_entry(key, e->host, items);
    if (rc != 0 && rc != CFGREG_NO_ENTRY)
        return rc;
    set_text(items, "user", e->user);
    set_text(items, "password", e->password);
    set_text(items, "ask", e->ask);
    return write_entry(key, e->host, items);
}

} // namespace

extern "C" VLM_API int32_t VelmRegNetrcEx(int32_t op, reg_netrc_entry *entry)
{
    if (entry == nullptr || entry->size != static_cast<int32_t>(sizeof *entry))
        return PLAT_ERROR_INVALID_PARAMETER;
    // Done before the remaining checks, so a read that fails later does not leave old login data
    // in the record.
    if (op == CFGREG_OP_READ)
        clear_fields(entry);
    if (field_length(entry->host, sizeof entry->host) <= 0 ||
        (op != CFGREG_OP_READ && op != CFGREG_OP_WRITE && op != CFGREG_OP_DELETE))
        return PLAT_ERROR_INVALID_PARAMETER;
    // Only a write takes these fields as input; a read fills them and a delete ignores them.
    if (op == CFGREG_OP_WRITE &&
        (field_length(entry->user, sizeof entry->user) < 0 ||
         field_length(entry->password, sizeof entry->password) < 0 || !good_ask(entry->ask)))
        return PLAT_ERROR_INVALID_PARAMETER;
    try {
        static std::atomic<plat_hkey> hosts{nullptr};
        plat_hkey key = nullptr;
        bool owned = false;
        int32_t rc = kept_key(hosts, PLAT_HKEY_CURRENT_USER, CFGREG_HOSTS_KEY, op == CFGREG_OP_WRITE, &key, &owned);
        if (rc != 0)
            return missing_as_no_entry(rc);
        switch (op) {
        case CFGREG_OP_READ:
            rc = read_netrc(key, entry);
            break;
        case CFGREG_OP_WRITE:
            rc = write_netrc(key, entry);
            break;
        default:
            rc = delete_entry(key, entry->host);
            break;
        }
        if (owned)
            plat_reg_close_key(key);
        return rc;
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

// With a null buffer this only reports size and count. A missing key gives CFGREG_NO_ENTRY and
// leaves both untouched, while a key without entries succeeds with count 0 and a run of one zero
// byte.
extern "C" VLM_API int32_t VelmRegNetrcEnum(char *buf, uint32_t *size, int32_t *count)
{
    if (size == nullptr || count == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    try {
        plat_hkey key = nullptr;
        int32_t rc = plat_reg_open_key(PLAT_HKEY_CURRENT_USER, CFGREG_HOSTS_KEY, &key);
        if (rc != 0)
            return missing_as_no_entry(rc);
        std::vector<std::string> names;
        rc = value_names(key, sizeof(reg_netrc_entry::host), names);
        plat_reg_close_key(key);
        return rc != 0 ? missing_as_no_entry(rc) : hand_out(names, buf, size, count);
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}
