// The registry library's entry values: one list value of "field=text" items per entry, and
// the checks every call makes on its records and names.  Shared by the library's files only.
#ifndef CFGREG_ITEMS_H
#define CFGREG_ITEMS_H

#include "cfgreg.h"
#include "platform/registry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cfgreg_items {

struct item {
    std::string field;
    std::string text;
};

using entry_items = std::vector<item>;

// A key that the library reads on every call (a set of server entries, the host logins).
// For reading it is opened once and then kept in the caller's static `slot`: a handle names
// its key by path and every use reads the hive anew, so a kept one is never stale (a key
// gone since answers "not found").  For writing (`create`) it is made afresh each time,
// since the hive it was made in may be gone.  `*owned` says whether the caller must close
// the handle.  0, or the store's result.
int32_t kept_key(std::atomic<plat_hkey> &slot, plat_hkey root, const char *path, bool create, plat_hkey *out,
                 bool *owned);

// The items of list value `name` of `key`.  0; CFGREG_NO_ENTRY when there is no such value
// (or key); 13 when the value is no list; the store's error otherwise.
int32_t read_entry(plat_hkey key, const char *name, entry_items &out);
// Stores the items as list value `name` of `key`, replacing it whole.
int32_t write_entry(plat_hkey key, const char *name, const entry_items &items);
// Removes value `name`; CFGREG_NO_ENTRY when there is none.
int32_t delete_entry(plat_hkey key, const char *name);

// The names of the list values of `key` that fit a field of `width` bytes with their
// terminator, in the order they were stored.  0, or the store's error.
int32_t value_names(plat_hkey key, size_t width, std::vector<std::string> &out);
// Hands names out as one run into the caller's buffer, as cfgreg.h describes for the listing
// calls: the size query, 234 for a short buffer, else the run.
int32_t hand_out(const std::vector<std::string> &names, char *buf, uint32_t *size, int32_t *count);

// Field names compare without regard to ASCII case.
bool same_field(std::string_view a, std::string_view b);
// The text of the first item `field`; empty when there is none.
std::string_view text_of(const entry_items &items, std::string_view field);
// Sets the first item `field` (appended when there is none).
void set_text(entry_items &items, std::string_view field, std::string_view text);

// The length of a NUL-terminated text in a fixed field; -1 when it has no terminator.
long field_length(const char *field, size_t width);
// Copies a stored text into a fixed field; false (field untouched) when it does not fit.
bool put_field(char *field, size_t width, std::string_view text);

// True when `machine` names this machine: null, empty, or this machine's name (with or
// without a leading "\\", without regard to ASCII case, fully or by its first label).
bool is_this_machine(const char *machine);

// The store's answer for a missing key or value, as the library reports it.
inline int32_t missing_as_no_entry(int32_t rc) { return rc == PLAT_ERROR_FILE_NOT_FOUND ? CFGREG_NO_ENTRY : rc; }

} // namespace cfgreg_items

#endif
