// The settings editor's state, shared by its pages for the length of a run: the environment
// block with its locale texts behind it, the server and host entries with their deleted
// flags, the protocol list, the current server and host, the scope and the set of server
// entries; and the operations the pages call on it (load from a root, page apply, deletes).
#ifndef NTLINKSET_LINKSET_STATE_H
#define NTLINKSET_LINKSET_STATE_H

#include "cfgreg.h"
#include "inetlogin.h"
#include "platform/ui.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace linkset {

// At most this many entries of one kind are shown and written; any further stored ones stay
// in the registry untouched.
inline constexpr int32_t max_entries = 512;

// The system's kind: NT family, the older family, and one the editor refuses.  This platform
// is of the NT family (per-user hives, access rights on the machine's).
enum system_kind : int32_t { kind_nt = 1, kind_old = 2, kind_refused = 3 };

// The registry calls the editor makes, all through cfgreg unless a test puts others in.
struct registry_calls {
    int32_t (*get_env)(plat_hkey root, const char *name, char *buf, uint32_t *size);
    int32_t (*env)(plat_hkey root, int32_t op, void **block, cfgreg_realloc_fn realloc_fn);
    int32_t (*set_env)(plat_hkey root, const char *assignment, int32_t form);
    int32_t (*sqlhosts_enum)(const char *machine, int32_t set, char *buf, uint32_t *size, int32_t *count);
    int32_t (*sqlhosts)(const char *machine, int32_t op, int32_t set, int32_t form, reg_server_entry *entry);
    int32_t (*netrc_enum)(char *buf, uint32_t *size, int32_t *count);
    int32_t (*netrc)(int32_t op, reg_netrc_entry *entry);
    int32_t (*protocol_enum)(int32_t op, char *buf, uint32_t *size, int32_t *count);
    // Whether this user may write the per-machine settings.
    int (*machine_writable)(plat_hkey root);
};

// cfgreg's own calls.
const registry_calls &cfgreg_calls();

struct state {
    // The environment block: the record, then the CLIENT_LOCALE and DB_LOCALE texts that its
    // two pointers point to (malloc'd; cfgreg grows it with realloc).
    inetlogin *block = nullptr;

    std::vector<SqlHostsEntry> servers;   // slots, at most max_entries
    std::array<bool, max_entries> server_deleted{};
    int32_t server_live = 0;
    std::vector<NetrcEntry> hosts;
    std::array<bool, max_entries> host_deleted{};
    int32_t host_live = 0;
    std::vector<std::string> protocols;

    char current_server[129] = {};
    char current_host[257] = {};
    // "CU": per-user settings; any other text (normally "LM"): per-machine settings.
    std::string scope;
    int32_t set = CFGREG_SET_STANDARD;
    // Set while the protocol list in memory is not yet stored in the registry.
    bool protocols_unsaved = true;
    // The VELMORTASQLHOSTS value the server entries were last listed from.
    std::string listed_sqlhosts;

    int32_t kind = kind_nt;
    // The help context the open file dialog's Help button opens (0: no file dialog is open).
    uint32_t file_help_context = 0;
    registry_calls calls = cfgreg_calls();
    plat_ui_module *texts = nullptr;   // linksetres
    plat_ui_module *names = nullptr;   // linksetrgres
    // The Environment page while it is made, and how it is filled again from the block.
    plat_hwnd environment_page = 0;
    void (*refill_environment)(plat_hwnd page) = nullptr;
    // Set by "-r": the Environment page marks the sheet changed when it is first shown.
    bool mark_when_shown = false;

    state() = default;
    state(const state &) = delete;
    state &operator=(const state &) = delete;
    ~state();
};

// The run's state.
state &the_state();

// A text of linksetres by number.
std::string text_of(const state &s, uint32_t number);
// A message box titled with text 603; its answer.
int32_t message(const state &s, plat_hwnd owner, uint32_t number, uint32_t type);

// The block's pointers and its locale texts: the texts the two pointers point to now, and
// the block grown (or shrunk) to hold new ones behind the record, each copied with its length
// and an empty one getting a null pointer.  False (block unchanged) when the size does not
// fit or memory runs out.
std::string_view client_locale(const state &s);
std::string_view db_locale(const state &s);
bool set_locales(state &s, std::string_view client, std::string_view db);

// The length of the longest start of `text` of at most `limit` bytes that ends on a character
// boundary of the client code set (UTF-8, the program's code set), so that no cut leaves half
// a character.
size_t cut_length(std::string_view text, size_t limit);
// Copies `text` into a field of `room` bytes, cut to room less one on a character boundary
// and NUL-terminated.
void put_cut(char *field, size_t room, std::string_view text);

// Whether two names are the same without regard to case.
bool same_name(std::string_view a, std::string_view b);

// The text of control `id` of a page, cut on a character boundary to `room` less one bytes
// (a field of `room` bytes), or whole with `room` 0.
std::string text_in(plat_hwnd page, int32_t id, size_t room = 0);
// A combo box's item added unless it holds it already.
void add_once(plat_hwnd combo, const char *text);
// A record's text field up to its NUL, never past the field.
template <size_t N> std::string_view view(const char (&field)[N]) { return {field, strnlen(field, N)}; }

// The slots of the live server entries, in array order: the walk of the registry write, of
// the settings-file write and of the name lists.
std::vector<size_t> live_servers(const state &s);
// The live server entry of a name, compared without regard to case; null when none.
SqlHostsEntry *live_server(state &s, std::string_view name);

// Lists the server entries again from the block's VELMORTASQLHOSTS machine: the current
// server from the block, the array freed and read again, the deleted flags cleared; false
// (message 605 shown) when the names cannot be listed.
bool relist_servers(state &s, plat_hwnd owner);

// Frees the block, both entry arrays and the protocol list.
void free_all(state &s);

// Loads everything from a root: the block, the separate values, the server entries, the
// host entries and the protocol list; false when memory ran out (message 604 shown).
bool load_from(state &s, plat_hkey root, plat_hwnd owner);

// Page apply: 0 the environment (by scope), 1 the server entries, 2 the host entries and the
// protocol list when it is not yet stored, 3 nothing.
void page_apply(state &s, int32_t page, plat_hwnd owner);
// The block and its separate values written to one root, then the scope setting `dus` put
// into the block and written to that root; false at the first failure.
bool save_environment_to(state &s, plat_hkey root, const char *dus);
// The environment save by scope; true when it was saved.
bool save_environment(state &s, plat_hwnd owner);
void save_servers(state &s, plat_hwnd owner);
void save_hosts(state &s);

// Deletes from the registry at once, in the run's set: a server entry (606 on access denied)
// and a host entry; the call's result.
int32_t delete_server(state &s, const char *name, plat_hwnd owner);
int32_t delete_host(state &s, const char *host);

// The built-in protocol list: text 628 split at its semicolons.
std::vector<std::string> builtin_protocols(const state &s);

} // namespace linkset

#endif
