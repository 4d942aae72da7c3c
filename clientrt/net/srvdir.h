// The server directory: server names to entries, the login record of an entry, the option
// text of an entry, and the expansion of server groups.  Shared by the network layer's files.
#ifndef CLIENTRT_NET_SRVDIR_H
#define CLIENTRT_NET_SRVDIR_H

#include <cstddef>
#include <cstdint>

#include "srventry.h"

// Error numbers of the directory.
constexpr int32_t SRV_ERR_NO_SERVER_NAME = -25560;   // no name and no VELMORTASERVER
constexpr int32_t SRV_ERR_NAME_TOO_LONG = -25554;    // over 128 characters
constexpr int32_t SRV_ERR_NOT_FOUND = -25555;        // named server missing, or group empty
constexpr int32_t SRV_ERR_DEFAULT_NOT_FOUND = -25596; // the same for VELMORTASERVER's server
constexpr int32_t SRV_ERR_BAD_ENTRY = -25556;        // the entry fails srv_entry_check
constexpr int32_t SRV_ERR_BAD_OPTIONS = -27004;      // malformed option text or value
constexpr int32_t SRV_ERR_NO_MEMORY = -406;

constexpr size_t SRV_NAME_MAX = 128;

// The login record of an entry.  Its bytes are handed whole to the authorisation hook, so
// the layout is fixed: size 0, server 4, host 133, user 390, password 423, ask 442,
// service 444, protocol 463, options 482; 740 bytes.
struct srv_login {
    int32_t size;          // always sizeof(srv_login)
    char server[129];
    char host[257];
    char user[33];
    char password[19];
    char ask[2];           // "Y" or "y": the password is asked for at connect time
    char service[19];
    char protocol[19];
    char options[257];
    char pad[1];
};
static_assert(sizeof(srv_login) == 740);
static_assert(offsetof(srv_login, host) == 133 && offsetof(srv_login, user) == 390);
static_assert(offsetof(srv_login, password) == 423 && offsetof(srv_login, ask) == 442);
static_assert(offsetof(srv_login, service) == 444 && offsetof(srv_login, protocol) == 463);
static_assert(offsetof(srv_login, options) == 482);

static_assert(offsetof(srv_entry, protocol) == 129 && offsetof(srv_entry, family) == 146);
static_assert(offsetof(srv_entry, transport) == 155 && offsetof(srv_entry, host) == 164);
static_assert(offsetof(srv_entry, service) == 421 && offsetof(srv_entry, options) == 550);

// Bits of srv_options::trust.
constexpr uint8_t SRV_TRUST_HOSTS_FILE = 0x1;   // the trusted-hosts file is allowed
constexpr uint8_t SRV_TRUST_BIT1 = 0x2;

// The parsed option text of an entry.
struct srv_options {
    uint8_t trust;          // SRV_TRUST_* (s); both set at first
    uint8_t r_flag;         // bit 0 (r); set at first
    int32_t keepalive;      // bit 0 (k); set at first
    int32_t bufsize;        // (b) 0: the transport's default
    uint8_t mux;            // (m) multiplex count, the value's low 8 bits
    char group[129];        // (g)
    char end[129];          // (e)
    uint8_t random_start;   // bit 0 (c)
    int32_t ident;          // (i)
    char *module;           // (csm) owned, from the runtime's allocator; null when none
};

// A group's members: `count` entries chained from `head` through `next`; the list owns
// them (runtime allocator).
struct srv_entry_list {
    int32_t count;
    srv_entry *head;
};

// The server lookup of a driver that carries this layer, set once at its load: when set,
// srv_login_read hands every lookup to it in mode 1.
using srv_lookup_fn = int32_t (*)(int32_t mode, srv_login *login);
void srv_lookup_set(srv_lookup_fn fn);

// Fills the login record whose size (740) and server name are set, from the registry, the
// login data of the entry's host and the per-user settings.  0, or the registry library's
// non-zero result when the entry exists nowhere (the rest of the record is then empty).
int32_t srv_login_read(srv_login *login);

// *name becomes VELMORTASERVER's value; 0, or SRV_ERR_NO_SERVER_NAME when it names none
// (SRV_ERR_NO_MEMORY when the stored settings, which may name one, could not be read).
int32_t srv_default_name(const char **name);

// Expands the group `name` (null or empty: VELMORTASERVER's) whose own entry the caller has
// looked up into *list.  0 with at least one member; 1 when the server-entry hive cannot be
// opened; the set opener's non-zero result; a negative error number otherwise.  Any
// non-zero result leaves the list empty.
int32_t srv_group_expand(int32_t unused, const char *name, const srv_entry *group, srv_entry_list *list);

// Frees every member of a list and empties it.
void srv_entry_list_free(srv_entry_list *list);

// Parses the entry's option text into *opts.  0, SRV_ERR_BAD_OPTIONS or SRV_ERR_NO_MEMORY;
// on failure opts->module is null.  The caller frees opts->module with crtv_free.
int32_t srv_options_parse(const srv_entry *entry, srv_options *opts);

// 0 when the entry can be used, -1 when not.
int32_t srv_entry_check(const srv_entry *entry);

// Empties name, protocol, family, transport, host and service.
void srv_entry_clear(srv_entry *entry);

// Splits entry->protocol into family and transport.
void srv_protocol_split(srv_entry *entry);

// The sources of a group's random start member.  Tests replace them to choose the draw.
struct srv_draw_ops {
    int32_t (*rand_value)();   // the next pseudo-random number
    int32_t (*seconds)();      // the current time in seconds
    int32_t (*process_id)();
};
// Installs a table (null: the C runtime's rand, time and the process id).
void srv_set_draw_ops(const srv_draw_ops *ops);

#endif
