// Server entries of the per-machine hive, by set, and the server groups among them.
#include "cfgreg.h"
#include "platform/registry.h"
#include "cfgreg_items.h"

#include <cstddef>
#include <cstring>
#include <string>

using namespace cfgreg_items;

// Looks up, stores, deletes and lists server entries in the machine hive, and expands a group
// entry into the entries of its members. The exported calls reject bad arguments before they touch
// the store, and those that take a machine name answer CFGREG_NO_ENTRY for another machine.
// Single-entry calls and the listing reach their set through open_set, which may hand back a kept
// key; group calls work on a set key the caller has opened through OpenSqlHosts and
// VelmOpenRegSubHive. Both routes read a record through read_server, so a text too long for its
// field is refused in the same way.
static_assert(sizeof(reg_server_entry) == 688);
// The offsets are running sums: 4 + 129 = 133, 133 + 257 = 390, 390 + 19 = 409, 409 + 19 = 428;
// the last field ends at 685 and three pad bytes make 688. Callers share this layout, so a field
// cannot be resized or moved alone.
static_assert(offsetof(reg_server_entry, name) == 4 && offsetof(reg_server_entry, host) == 133);
static_assert(offsetof(reg_server_entry, service) == 390 && offsetof(reg_server_entry, protocol) == 409);
static_assert(offsetof(reg_server_entry, options) == 428);

namespace {

// Doubles as the validity check for a selector: null means an unknown set.
const char *set_key_name(int32_t set)
{
    switch (set) {
    case CFGREG_SET_STANDARD:
        return "Standard";
    case CFGREG_SET_ALTERNATIVE:
        return "Alternative";
    default:
        return nullptr;
    }
}

bool good_size(const reg_server_entry *e) { return e != nullptr && e->size == static_cast<int32_t>(sizeof *e); }

// The server name of a record: terminated inside its field and not empty.
bool good_name(const reg_server_entry *e)
{
    // A missing terminator gives a negative length, so this one test refuses both that and an
    // empty name.
    long n = field_length(e->name, sizeof e->name);
    return n > 0;
}

// Leaves size and name alone, since name is still needed as the key of the read that follows.
void clear_fields(reg_server_entry *e)
{
    std::memset(e->host, 0, sizeof e->host);
    std::memset(e->service, 0, sizeof e->service);
    std::memset(e->protocol, 0, sizeof e->protocol);
    std::memset(e->options, 0, sizeof e->options);
}

// Fills a record's fields from the entry's items; 13 when one of them does not fit.
int32_t fill_fields(const entry_items &items, reg_server_entry *e)
{
    clear_fields(e);
    if (put_field(e->host, sizeof e->host, text_of(items, "host")) &&
        put_field(e->service, sizeof e->service, text_of(items, "service")) &&
        put_field(e->protocol, sizeof e->protocol, text_of(items, "protocol")) &&
        put_field(e->options, sizeof e->options, text_of(items, "options")))
        return 0;
    // Earlier fields may already be copied when a later one does not fit; clearing again keeps a
    // half-filled record from the caller.
    clear_fields(e);
    return CFGREG_ERROR_INVALID_DATA;
}

bool fields_terminated(const reg_server_entry *e)
{
    return field_length(e->host, sizeof e->host) >= 0 && field_length(e->service, sizeof e->service) >= 0 &&
           field_length(e->protocol, sizeof e->protocol) >= 0 && field_length(e->options, sizeof e->options) >= 0;
}

// The key of a set in this machine's hive (made for a write); see kept_key.
int32_t open_set(int32_t set, bool create, plat_hkey *out, bool *owned)
{
    static std::atomic<plat_hkey> standard{nullptr}, alternative{nullptr};
    // The selector must have passed set_key_name before, because appending a null pointer to a
    // string is undefined.
    std::string path = std::string(CFGREG_SERVERS_KEY) + "\\" + set_key_name(set);
    return missing_as_no_entry(kept_key(set == CFGREG_SET_STANDARD ? standard : alternative,
                                        PLAT_HKEY_LOCAL_MACHINE, path.c_str(), create, out, owned));
}

int32_t read_server(plat_hkey set_key, reg_server_entry *e)
{
    entry_items items;
    int32_t rc = read_entry(set_key, e->name, items);
    if (rc != 0)
        return rc;
    return fill_fields(items, e);
}

int32_t write_server(plat_hkey set_key, const reg_server_entry *e)
{
    entry_items items;
    // The stored items are read first so that those this record has no field for, such as the
    // member items of a group, survive the rewrite. CFGREG_NO_ENTRY is let through because a new
    // entry starts that way.
    int32_t rc = read_entry(set_key, e->name, items);
    if (rc != 0 && rc != CFGREG_NO_ENTRY)
        return rc;   // a value we cannot read is never overwritten
    set_text(items, "protocol", e->protocol);
    set_text(items, "host", e->host);
    set_text(items, "service", e->service);
    set_text(items, "options", e->options);
    return write_entry(set_key, e->name, items);
}

// The member names that a group entry lists, in order.
int32_t member_names(plat_hkey sub, const char *group, std::vector<std::string> &names)
{
    names.clear();
    if (sub == nullptr || group == nullptr || group[0] == '\0')
        return PLAT_ERROR_INVALID_PARAMETER;
    entry_items items;
    if (int32_t rc = read_entry(sub, group, items); rc != 0)
        return rc;
    // Stored order and duplicates are kept, so a member listed twice counts twice.
    for (const item &i : items)
        if (same_field(i.field, "member") && !i.text.empty())
            names.push_back(i.text);
    return 0;
}

} // namespace

extern "C" {

VLM_API int32_t VelmRegSqlHostsEx2(const char *machine, int32_t op, int32_t set, int32_t form,
                                   reg_server_entry *entry)
{
    if (!good_size(entry) || set_key_name(set) == nullptr || form != CFGREG_FORM_1)
        return PLAT_ERROR_INVALID_PARAMETER;
    // Cleared before the remaining checks, so that a read refused for its name or machine also
    // leaves the fields empty. It must follow the size check, which vouches for the record's
    // layout.
    if (op == CFGREG_OP_READ)
        clear_fields(entry);
    // Unknown operations stop here, which is why the default case below can only mean delete.
    if (!good_name(entry) || (op != CFGREG_OP_READ && op != CFGREG_OP_WRITE && op != CFGREG_OP_DELETE))
        return PLAT_ERROR_INVALID_PARAMETER;
    if (op == CFGREG_OP_WRITE && !fields_terminated(entry))
        return PLAT_ERROR_INVALID_PARAMETER;
    if (!is_this_machine(machine))
        return CFGREG_NO_ENTRY;   // no remote registry on this platform
    plat_hkey key = nullptr;
    bool owned = false;
    // Only a write may create the set's key; reading or deleting in a set that does not exist
    // gives CFGREG_NO_ENTRY.
    int32_t rc = open_set(set, op == CFGREG_OP_WRITE, &key, &owned);
    if (rc != 0)
        return rc;
    switch (op) {
    case CFGREG_OP_READ:
        rc = read_server(key, entry);
        break;
    case CFGREG_OP_WRITE:
        rc = write_server(key, entry);
        break;
    default:
        rc = delete_entry(key, entry->name);
        break;
    }
    // A key that is not owned stays open for later calls and must not be closed here.
    if (owned)
        plat_reg_close_key(key);
    return rc;
}

VLM_API int32_t VelmRegSqlHostsEnum(const char *machine, int32_t set, char *buf, uint32_t *size,
                                    int32_t *count)
{
    if (size == nullptr || count == nullptr || set_key_name(set) == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    if (!is_this_machine(machine))
        return CFGREG_NO_ENTRY;
    // No exception may cross the C interface, so running out of memory becomes an error code.
    try {
        plat_hkey key = nullptr;
        bool owned = false;
        int32_t rc = open_set(set, false, &key, &owned);
        if (rc != 0)
            return rc;
        std::vector<std::string> names;
        rc = value_names(key, sizeof(reg_server_entry::name), names);
        if (owned)
            plat_reg_close_key(key);
        return rc != 0 ? missing_as_no_entry(rc) : hand_out(names, buf, size, count);
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

VLM_API int32_t OpenSqlHosts(const char *machine, plat_hkey *key)
{
    if (key == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    *key = nullptr;
    if (!is_this_machine(machine))
        return CFGREG_NO_ENTRY;
    // Opened directly and not through open_set, so the key belongs to the caller, who closes it
    // with RegCloseKey.
    return missing_as_no_entry(plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, CFGREG_SERVERS_KEY, key));
}

VLM_API int32_t VelmOpenRegSubHive(plat_hkey key, int32_t set, int32_t form, plat_hkey *sub)
{
    if (sub == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    *sub = nullptr;
    const char *name = set_key_name(set);
    if (key == nullptr || name == nullptr || form != CFGREG_FORM_1)
        return PLAT_ERROR_INVALID_PARAMETER;
    return missing_as_no_entry(plat_reg_open_key(key, name, sub));
}

VLM_API int32_t VelmRegGetNoGroupMembers(plat_hkey sub, const char *group)
{
    try {
        std::vector<std::string> names;
        // Every failure counts as no members, so 0 does not tell an empty group from an unreadable
        // one.
        if (member_names(sub, group, names) != 0)
            return 0;
        return static_cast<int32_t>(names.size());
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

VLM_API int32_t VelmRegGetGroupMembersEx2(plat_hkey sub, const char *group, reg_server_entry *members,
                                          int32_t *count)
{
    if (count == nullptr || *count < 0 || (members == nullptr && *count != 0))
        return PLAT_ERROR_INVALID_PARAMETER;
    // All size words are checked before any record is changed.
    for (int32_t i = 0; i < *count; ++i)
        if (!good_size(&members[i]))
            return PLAT_ERROR_INVALID_PARAMETER;
    try {
        std::vector<std::string> names;
        if (int32_t rc = member_names(sub, group, names); rc != 0)
            return rc;
        // The room needed is the number of names listed, not of entries found: five names with two
        // lacking entries still need five records.
        if (names.size() > static_cast<size_t>(*count)) {
            *count = static_cast<int32_t>(names.size());
            return PLAT_ERROR_MORE_DATA;
        }
        int32_t filled = 0;
        for (const std::string &n : names) {
            // The slot follows filled, not the loop position, so a skipped member's slot is
            // reused. With a, b, c where b has no entry, a takes slot 0, b is tried in slot 1, and
            // c then replaces it there.
            reg_server_entry &m = members[filled];
            std::memset(m.name, 0, sizeof m.name);
            if (!put_field(m.name, sizeof m.name, n))
                continue;   // a name no entry can have
            int32_t rc = read_server(sub, &m);
            if (rc == CFGREG_NO_ENTRY)
                continue;
            if (rc != 0)
                return rc;
            ++filled;
        }
        // Wipes the unused slots, including a name left by a skipped last member; their size words
        // stay valid for another call.
        for (int32_t i = filled; i < *count; ++i) {
            std::memset(members[i].name, 0, sizeof members[i].name);
            clear_fields(&members[i]);
        }
        *count = filled;
        return 0;
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

VLM_API int32_t RegCloseKey(plat_hkey key) { return plat_reg_close_key(key); }

} // extern "C"
