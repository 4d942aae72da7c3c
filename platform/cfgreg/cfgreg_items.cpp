// Entry values as lists of "field=text" items, fixed-field copies and the machine check.
#include "cfgreg_items.h"

#include "platform/names.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <unistd.h>

namespace cfgreg_items {

namespace {

// An entry value larger than this is no entry of ours.
constexpr uint32_t max_entry_bytes = 64u << 10;

// The slots that keep a key, closed when the library is unloaded: a program that loads and
// unloads a library of ours (a driver manager loading a driver) gets every key back.
std::atomic<std::atomic<plat_hkey> *> g_slots[8];

// Enters a slot in the table that the closer walks at unload. The first free place is claimed with
// a compare-and-exchange, so two threads registering different slots cannot overwrite each other.
// The expected value is set to null anew for each place because a failed exchange overwrites it.
void remember(std::atomic<plat_hkey> &slot)
{
    for (auto &s : g_slots) {
        std::atomic<plat_hkey> *expected = nullptr;
        if (s.load(std::memory_order_acquire) == &slot || s.compare_exchange_strong(expected, &slot))
            return;
    }
}

struct kept_keys_closer {
    ~kept_keys_closer()
    {
        // The exchange empties the slot while taking its handle, so a slot that two racing threads
        // entered twice is still closed once: the second visit finds null.
        for (auto &s : g_slots)
            if (std::atomic<plat_hkey> *slot = s.load(std::memory_order_acquire); slot != nullptr)
                if (plat_hkey k = slot->exchange(nullptr); k != nullptr)
                    plat_reg_close_key(k);
    }
} g_kept_keys_closer;

} // namespace

// Reading callers share one handle per slot, writing callers get their own. A failed open leaves
// the slot null, so the next call tries again and finds a key created since.
int32_t kept_key(std::atomic<plat_hkey> &slot, plat_hkey root, const char *path, bool create, plat_hkey *out,
                 bool *owned)
{
    *owned = create;
    if (create)
        return plat_reg_create_key(root, path, out);
    if (plat_hkey k = slot.load(std::memory_order_acquire); k != nullptr) {
        *out = k;
        return 0;
    }
    plat_hkey k = nullptr;
    int32_t rc = plat_reg_open_key(root, path, &k);
    if (rc != 0)
        return rc;
    // Registered before the handle is published, so a handle found in a slot is never one that the
    // table has yet to learn about.
    remember(slot);
    plat_hkey expected = nullptr;
    // When the exchange fails, expected receives the handle that won. That one is returned in
    // place of the handle just closed, so all readers end up with the same one.
    if (!slot.compare_exchange_strong(expected, k, std::memory_order_acq_rel)) {
        plat_reg_close_key(k);   // another thread kept the same key first
        k = expected;
    }
    *out = k;
    return 0;
}

int32_t read_entry(plat_hkey key, const char *name, entry_items &out)
{
    out.clear();
    try {
        // Entries are small: one read into a buffer that holds any usual one, a second only
        // for a larger value (each read of the store reads its hive anew).
        std::string buf(1024, '\0');
        uint32_t type = 0, size = static_cast<uint32_t>(buf.size());
        int32_t rc = plat_reg_query_value(key, name, &type, buf.data(), &size);
        // A short buffer brings back the size needed. The value may grow again before the next
        // read, hence up to three further tries; after that the "more data" result goes to the
        // caller as an error.
        for (int tries = 0; rc == PLAT_ERROR_MORE_DATA && tries < 3; ++tries) {
            if (size > max_entry_bytes)
                return CFGREG_ERROR_INVALID_DATA;
            buf.assign(size, '\0');
            rc = plat_reg_query_value(key, name, &type, buf.data(), &size);
        }
        if (rc != 0)
            return missing_as_no_entry(rc);
        if (type != PLAT_REG_MULTI_SZ)
            return CFGREG_ERROR_INVALID_DATA;
        // Cut to the bytes actually stored, or the unused zero bytes of the buffer would count as
        // part of the value.
        buf.resize(size);
        size_t pos = 0;
        // An empty string ends the list. A last item without its terminator is still accepted and
        // runs to the end of the data.
        while (pos < buf.size() && buf[pos] != '\0') {
            size_t end = buf.find('\0', pos);
            if (end == std::string::npos)
                end = buf.size();
            std::string_view one(buf.data() + pos, end - pos);
            // Only the first '=' separates, so "user=a=b" gives field "user" and text "a=b". An
            // item without '=' becomes a field with empty text.
            size_t eq = one.find('=');
            if (eq == std::string_view::npos)
                out.push_back(item{std::string(one), std::string()});
            else
                out.push_back(item{std::string(one.substr(0, eq)), std::string(one.substr(eq + 1))});
            pos = end + 1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

int32_t write_entry(plat_hkey key, const char *name, const entry_items &items)
{
    try {
        std::string data;
        for (const item &i : items) {
            // Every item is "field=...", so none is empty and the list ends only at its end.
            data += i.field;
            data += '=';
            data += i.text;
            data += '\0';
        }
        // The empty string that closes the list. One item "ask" with text "N" is stored as
        // "ask=N", its terminator and this one, 7 bytes; no items at all give a single zero byte.
        data += '\0';
        return plat_reg_set_value(key, name, PLAT_REG_MULTI_SZ, data.data(), static_cast<uint32_t>(data.size()));
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Unlike read_entry, this lets std::bad_alloc out, so the caller has to catch it.
int32_t value_names(plat_hkey key, size_t width, std::vector<std::string> &out)
{
    out.clear();
    std::string name(256, '\0');
    for (uint32_t index = 0;; ++index) {
        uint32_t size = static_cast<uint32_t>(name.size()), type = 0;
        int32_t rc = plat_reg_enum_value(key, index, name.data(), &size, &type);
        if (rc == PLAT_ERROR_MORE_DATA) {
            // One byte more than the reported length leaves room for the terminator. The larger
            // buffer is kept for the names that follow.
            name.assign(size + 1, '\0');
            size = static_cast<uint32_t>(name.size());
            rc = plat_reg_enum_value(key, index, name.data(), &size, &type);
        }
        if (rc == PLAT_ERROR_NO_MORE_ITEMS)
            return 0;
        if (rc != 0)
            return rc;
        // The size excludes the terminator, so it must stay below the width: a field of 257 bytes
        // takes names of up to 256. Longer names and values that are not lists are skipped without
        // an error.
        if (type == PLAT_REG_MULTI_SZ && size > 0 && size < width)
            out.emplace_back(name.data(), size);
    }
}

int32_t hand_out(const std::vector<std::string> &names, char *buf, uint32_t *size, int32_t *count)
{
    // Starts at 1 for the zero byte that closes the run. Names "a" and "bc" need 1 + 2 + 3 = 6
    // bytes; an empty list needs 1.
    size_t need = 1;
    for (const std::string &n : names)
        need += n.size() + 1;
    if (need > UINT32_MAX || names.size() > INT32_MAX)
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    // The caller's capacity must be saved before the needed size replaces it. Size and count are
    // set even when the buffer is null or short, so the caller can allocate and call again.
    const uint32_t room = *size;
    *size = static_cast<uint32_t>(need);
    *count = static_cast<int32_t>(names.size());
    if (buf == nullptr)
        return 0;
    if (room < need)
        return PLAT_ERROR_MORE_DATA;
    char *at = buf;
    for (const std::string &n : names) {
        std::memcpy(at, n.c_str(), n.size() + 1);
        at += n.size() + 1;
    }
    *at = '\0';
    return 0;
}

int32_t delete_entry(plat_hkey key, const char *name) { return missing_as_no_entry(plat_reg_delete_value(key, name)); }

bool same_field(std::string_view a, std::string_view b)
{
    return plat_same_name(a, b);
}

// The view points into the items and is valid only until they are changed or destroyed. A missing
// field and one with empty text look the same here.
std::string_view text_of(const entry_items &items, std::string_view field)
{
    for (const item &i : items)
        if (same_field(i.field, field))
            return i.text;
    return {};
}

void set_text(entry_items &items, std::string_view field, std::string_view text)
{
    // Changes the same item that text_of would find; a later item with the same field name is left
    // as it is.
    for (item &i : items) {
        if (same_field(i.field, field)) {
            i.text.assign(text);
            return;
        }
    }
    items.push_back(item{std::string(field), std::string(text)});
}

long field_length(const char *field, size_t width)
{
    const void *nul = std::memchr(field, '\0', width);
    return nul == nullptr ? -1 : static_cast<const char *>(nul) - field;
}

bool put_field(char *field, size_t width, std::string_view text)
{
    // A text as long as the field is refused because the terminator needs a byte. One with a zero
    // byte inside is refused too, since readers of the field would see it cut short.
    if (text.size() >= width || text.find('\0') != std::string_view::npos)
        return false;
    // The whole field is zeroed first, so nothing of a longer earlier text remains behind the new
    // one.
    std::memset(field, 0, width);
    if (!text.empty())
        std::memcpy(field, text.data(), text.size());
    return true;
}

bool is_this_machine(const char *machine)
{
    if (machine == nullptr || machine[0] == '\0')
        return true;
    std::string_view want(machine);
    if (want.starts_with("\\\\"))
        want.remove_prefix(2);
    char host[256] = {};
    // One byte is held back, so the name stays terminated even if the system cuts it. Without a
    // host name only the null or empty argument counts as this machine.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return false;
    std::string_view mine(host);
    if (same_field(want, mine))
        return true;
    // Only the host's own name is shortened. On "db.example.org" both "db" and the full name
    // match; on a host that calls itself "db", "db.example.org" does not.
    return same_field(want, mine.substr(0, mine.find('.')));
}

} // namespace cfgreg_items
