// The communication-support modules of the network layer: the runtime's error record, the
// small containers the configuration and the module chain are built from, the module list
// read from the configuration file, the loading of a module library and the configuration
// that the association layer keeps once per process.
#ifndef CLIENTRT_NET_CSM_H
#define CLIENTRT_NET_CSM_H

#include <cstddef>
#include <cstdint>

#include "vlmcsm.h"

struct asf_callctl;
struct srv_candidate;

// Error numbers of the configuration, the loading and the chain.
constexpr int32_t CSM_E_NOCODE = -14500;        // no error code given
constexpr int32_t CSM_E_NOMEM = -14501;         // out of memory, or a wrong side name
constexpr int32_t CSM_E_NOENTRY = -14502;       // the named entry is not in the list (name)
constexpr int32_t CSM_E_LOAD = -14503;          // the library cannot be loaded (path)
constexpr int32_t CSM_E_VERSION = -14504;       // interface version not 3 (version, name)
constexpr int32_t CSM_E_CONTINUATION = -14506;  // unknown continuation code (name, code)
constexpr int32_t CSM_E_PEER_ENDED = -14507;
constexpr int32_t CSM_E_NOINIT = -14511;        // the library has no csm_init (path)
constexpr int32_t CSM_E_NOPATH = -14512;        // the entry has no library path
constexpr int32_t CSM_E_FLUSH = -14567;
constexpr int32_t CSM_E_OPEN = -14574;          // the configuration cannot be opened (path)
constexpr int32_t CSM_E_CONNOPTS = -14575;
constexpr int32_t CSM_E_SYNTAX = -14581;
constexpr int32_t CSM_E_TWICE = -14582;         // name defined twice or misplaced
constexpr int32_t CSM_E_UNDEFINED = -14583;     // name without definition
constexpr int32_t CSM_E_NOLIBRARY = -14584;     // no library and no built-in module
constexpr int32_t CSM_E_PARSE = -14585;         // another parse code (the code)
constexpr int32_t CSM_E_NONAME = -14586;
constexpr int32_t CSM_E_SELF = -14587;          // a group lists itself (name)
constexpr int32_t CSM_E_EMPTY = -14588;         // no members, library or init (name)
constexpr int32_t CSM_E_MODULE = -5000;         // a module's code outside the known ones
constexpr int32_t CSM_E_MODULE_FIRST = -5013;
constexpr int32_t CSM_E_MODULE_LAST = -5001;

// Parse codes of csm_parse_line.
constexpr int32_t CSM_PARSE_SYNTAX = -1;
constexpr int32_t CSM_PARSE_NOMEM = -2;         // also a wrong side name
constexpr int32_t CSM_PARSE_TWICE = -3;
constexpr int32_t CSM_PARSE_UNDEFINED = -4;
constexpr int32_t CSM_PARSE_NOLIBRARY = -5;

constexpr size_t CSM_NAME_MAX = 31;        // characters of a name that are kept
constexpr size_t CSM_STRING_MAX = 1023;    // characters of a quoted text that are kept
constexpr size_t CSM_TOKEN_SIZE = 1024;    // a token buffer: the longest token and its NUL
constexpr size_t CSM_LINE_SIZE = 1024;     // a configuration line and its NUL

// The runtime's error record for configuration, loading and module errors.
struct csm_error {
    int32_t result;               // the chain's result word of a send or receive
    int32_t code;                 // -14500 to -14588, or -5000 to -5013
    int32_t raw;                  // the module's own code
    int32_t second;
    char text[CSM_TEXT_SIZE];     // the parameter text
};

// Records code with its parameters, formatted by the code: "%s" for -14588, -14587,
// -14574, -14511, -14508, -14503 and -14502 (a const char *); "%ld" for -14585 and -14567
// (a long); "%s : %ld" for -14506; "%ld: %s" for -14504 (version, then name); the code
// itself for -14500; no text for the others.  A code of 0 becomes -14500 with "0".  The
// raw and second codes are cleared.  Always -1.
int32_t csm_error_set(csm_error *err, int32_t code, ...);
// Copies a module's status: the code is kept when it is one of -5013..-5001, else -5000;
// the raw code is the module's, the second code and the text are copied.  Always -1.
int32_t csm_error_from_status(csm_error *err, const csm_status *status);
// The error into the call block: asfcode the code, oserr the second code, errstr the text.
void csm_error_to_call(asf_callctl *ctl, const csm_error *err);

// The services table handed to every module (static, read-only), and the interface table:
// allocated with the version word 3 and empty slots, freed, and checked (0 for version 3,
// else -1).
const csm_services *csm_services_get();
csm_iface *csm_iface_new();
void csm_iface_free(csm_iface *iface);
int32_t csm_iface_check(const csm_iface *iface);

// ---- Containers.  All memory comes from the services table's memory functions.

struct csm_node {
    csm_node *next;
    csm_node *prev;
    void *item;
};

struct csm_name_index;

struct csm_list {
    csm_node *first;
    csm_node *last;
    int32_t count;
    // A list of entries that the parser builds also finds them by name through this index
    // (null for other lists); it holds no entry of its own.
    csm_name_index *names;
};

// 0 when the item matches the key.
using csm_match_fn = int32_t (*)(const void *item, const void *key);
using csm_item_free_fn = void (*)(void *item);
using csm_apply_fn = void (*)(void *item, void *arg);

csm_list *csm_list_new();
// Empties the record without freeing anything (its nodes must be freed elsewhere).
void csm_list_clear(csm_list *list);
// Frees the nodes, the name index and the list; the items stay.
void csm_list_free(csm_list *list);
int32_t csm_list_count(const csm_list *list);
// Appends item in a new node; 0, or -1 without a list or memory.
int32_t csm_list_append(csm_list *list, void *item);
// The first item (from the first node) that matches key, or null.
void *csm_list_find(const csm_list *list, csm_match_fn match, const void *key);
// Removes the items that match key (every item when match is null), each freed with
// free_fn or else the runtime's free; only the first match when first_only.  The number
// removed.
int32_t csm_list_remove(csm_list *list, csm_match_fn match, const void *key,
                        csm_item_free_fn free_fn, bool first_only);
// Calls fn on every item, first to last.
void csm_list_apply(const csm_list *list, csm_apply_fn fn, void *arg);
// Unlinks and frees one node of the list; its item stays.
void csm_list_node_free(csm_list *list, csm_node *node);

csm_node *csm_node_new(void *item);
void csm_node_clear(csm_node *node);
// Takes the node off the list, fixing its neighbours or the list's ends and the count.
void csm_node_unlink(csm_list *list, csm_node *node);

enum csm_direction : int32_t { CSM_FORWARD = 1, CSM_BACKWARD = 2 };

struct csm_iter {
    const csm_list *list;
    csm_node *current;
    int32_t direction;
    int32_t started;
};

csm_iter *csm_iter_new(const csm_list *list, int32_t direction);
void csm_iter_free(csm_iter *it);
// Back to before the first item of the iterator's direction.
void csm_iter_start(csm_iter *it);
// Turns the direction round; the walk goes on from the current node.
void csm_iter_reverse(csm_iter *it);
int32_t csm_iter_direction(const csm_iter *it);
// The next item in the direction, or null at the end.
void *csm_iter_next(csm_iter *it);

struct csm_stack {
    csm_node *top;
    int32_t depth;
};

csm_stack *csm_stack_new();
// Frees an empty stack: 0, or -1 while it holds items (nothing is freed then).
int32_t csm_stack_free(csm_stack *stack);
// The new depth; -2 without a stack, -1 when memory runs out.
int32_t csm_stack_push(csm_stack *stack, void *item);
// The top item, taken off; null when empty.
void *csm_stack_pop(csm_stack *stack);
void *csm_stack_top(const csm_stack *stack);
// Pops every item, calling fn (when given) on each.
void csm_stack_pop_all(csm_stack *stack, csm_item_free_fn fn);

// A lock object over a critical section.
struct csm_lock;
csm_lock *csm_lock_new();
void csm_lock_free(csm_lock *lock);
// 0, or -1 for no lock.
int32_t csm_lock_enter(csm_lock *lock);
int32_t csm_lock_leave(csm_lock *lock);

// The per-call state of a chain object: seven words, all 0 but out and saved.
struct csm_frame {
    int32_t call;
    int32_t out;
    int32_t in;
    int32_t saved;
    csm_buffer *input;
    csm_buffer *output;
    void *giver;
};
csm_frame *csm_frame_new();
void csm_frame_free(csm_frame *frame);

struct csm_entry;
// A reference to an entry (a group's member).
struct csm_ref {
    csm_entry *entry;
};
csm_ref *csm_ref_new(csm_entry *entry);
void csm_ref_free(csm_ref *ref);

// 0 when the names are equal without regard to case, else 2.
int32_t csm_name_cmp(const char *a, const char *b);
// The first occurrence of needle in text compared in lower case, or null.
const char *csm_strcasestr(const char *text, const char *needle);

// ---- The module list.

enum csm_load_state : int32_t { CSM_NOT_LOADED = 0, CSM_LOADED = 1, CSM_LOAD_FAILED = 2 };

// One defined name of the configuration: a module (library and options) or a group.
struct csm_entry {
    char *name;                 // as written (at most 31 characters)
    int32_t load_state;         // csm_load_state
    char *library;              // null when none was given; may be empty after the side choice
    char *global_options;       // handed to csm_init, null when none
    char *conn_options;
    csm_list *members;          // csm_ref items of a group; null for a module
    csm_init_fn init;
    csm_iface *iface;           // once the module is initialised
    void *module_ctx;
    int32_t flags;              // its address is handed to csm_init
    csm_error *failure;         // why loading failed (load state 2), reported again
    size_t block_size;          // the entry's allocation; texts inside it go with it
};

// Parses one line into the list.  token is a work area of CSM_TOKEN_SIZE bytes.  0, or a
// negative parse code; entries the line made before the failure stay in the list.
int32_t csm_parse_line(csm_list *list, const char *text, char *token);

// The library text of a module with the side choice applied: a plain path as it stands, or
// from a list of side=path pairs the path of the pair for side ("corekit" takes the pair
// "client", "server" the pair "server"; empty when there is none).  0, -1 when it does not
// fit size, -2 for another side name.
int32_t csm_select_side(const char *text, const char *side, char *out, size_t size);

// Reads one line into buf (at most size - 1 characters, the rest of a longer line is
// dropped): 1, or 0 at the end.
using csm_line_reader = int32_t (*)(void *ctx, char *buf, size_t size);
// Reads every line through reader and parses it (trailing line ends removed; a line of at
// most one character is skipped).  0, or -1 with err set from the first failing line's
// parse code.
int32_t csm_config_read(csm_list *list, csm_line_reader reader, void *ctx, csm_error *err);
// Validates every entry: -14586 without a name, -14587 a group in its own members, -14588
// neither members nor library nor init function.  0 or -1 with err set.
int32_t csm_config_check(const csm_list *list, csm_error *err);
// The entry of a name, compared without regard to case; null when there is none.
csm_entry *csm_entry_find(const csm_list *list, const char *name);
// Appends an entry to a list of entries and to its name index.  0, or -1 without memory.
int32_t csm_entry_append(csm_list *list, csm_entry *entry);
void csm_name_index_free(csm_name_index *index);
// Ends an initialised module (its csm_terminate), frees the interface table, the member
// references, the texts and the entry.  The library stays loaded.
void csm_entry_free(csm_entry *entry);
// Frees every entry of a list and the list.
void csm_list_free_entries(csm_list *list);

// Token readers of a connection's module text: at *pos a name (0; 1 when the text holds no
// more tokens; -1 when the token is a quoted text or something else), or an optional quoted
// text (0, out empty when there is none; -1 when the token is a name).  Both move *pos past
// the token and one following ','.  out holds CSM_TOKEN_SIZE bytes.
int32_t csm_read_name(const char **pos, char *out);
int32_t csm_read_string(const char **pos, char *out);

// Loads the library at path (absolute, writable by its owner only) and finds "csm_init".
// The handle is kept for the life of the process.  0, or -1 with -14503 (path) or -14511
// (path).
int32_t csm_library_load(const char *path, csm_init_fn *init, csm_error *err);
// Makes the module of an entry ready: loads its library unless its init function is known,
// calls csm_init and checks the interface version.  A module that failed once fails again
// at once with the same error.  0, or -1 with err set.  The caller serialises the calls
// (the association layer's lock).
int32_t csm_module_load(csm_entry *entry, csm_error *err);

// Reads the configuration file at path into a new list, checks it and stores it in
// *holder; nothing is stored on failure.  0, or -1 with err set (-14574 with the path when
// the file cannot be opened or is writable by others than its owner).
int32_t csm_chain_load(csm_list **holder, const char *path, csm_error *err);
// Frees the list in *holder (every module's csm_terminate runs) and clears it.  0.
int32_t csm_chain_unload(csm_list **holder, csm_error *err);

// The configuration file: VELMORTACONCSMCFG from the process environment, else VELMORTADIR
// and "/etc/concsm.cfg".  0, or -1 when neither gives a path or it does not fit (out empty).
int32_t csm_config_path(char *out, size_t size);

// The process's configuration in the association layer's process block.  Load reads it
// (the caller holds "asf_global"); ensure takes the lock and loads unless loaded; unload
// frees it under the lock (ctl may be null).  0, or -1 with the call block set.
int32_t csm_config_load(asf_callctl *ctl);
int32_t csm_config_ensure(asf_callctl *ctl);
int32_t csm_config_unload(asf_callctl *ctl);
// 1 when a module list is loaded, else 0; the list (null when none).
int32_t csm_config_loaded();
csm_list *csm_config_list();
// 1 when the candidate's server entry names a communication-support module, else 0.
int32_t srv_entry_has_csm(const srv_candidate *target);

#endif
