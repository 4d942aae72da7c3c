// The association object, its state block and call slots, the process block with its lists,
// and the replaceable service table: what the network layer's own files share.
#ifndef CLIENTRT_NET_ASF_ASSOC_H
#define CLIENTRT_NET_ASF_ASSOC_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "net/asf.h"
#include "net/srv_candidate.h"

constexpr uint32_t ASF_MAGIC = 0x41534652;
constexpr uint32_t ASF_MAGIC2 = 0x52415346;

enum asf_kind : int32_t { ASF_KIND_CLIENT = 1, ASF_KIND_SERVER = 2, ASF_KIND_LISTENER = 3 };

// Association states.
enum asf_state : int32_t {
    ASF_ST_NEW = 0,
    ASF_ST_ESTABLISHED = 1,
    ASF_ST_CONNECTING = 2,
    ASF_ST_UNUSED3 = 3,
    ASF_ST_ABORTING = 4,
    ASF_ST_RELEASING = 5,
    ASF_ST_RELEASED = 6,
    ASF_ST_TORNDOWN = 7,
    ASF_ST_FAILED = 8
};

constexpr int32_t ASF_BOUND = 16;

// Call classes: the slot a service occupies.
enum asf_class : int32_t { ASF_CLASS_A = 0, ASF_CLASS_B = 1, ASF_CLASS_C = 2, ASF_CLASS_D = 3,
                           ASF_NCLASSES = 4, ASF_CLASS_NONE = -1 };

// Buffer-slot flags.
enum : int32_t { ASF_BUF_SEND = 1, ASF_BUF_RECV = 2, ASF_BUF_SECOND = 4, ASF_BUF_DATA = 8,
                 ASF_BUF_PEEK = 0x10 };
enum : int32_t { ASF_SLOT_SEND = 0, ASF_SLOT_RECV = 1, ASF_SLOT_SEND2 = 2, ASF_SLOT_RECV2 = 3 };

// The working fields of an open attempt.
struct asf_open_work {
    srv_candidate_list *list;
    int32_t index;
    int32_t start;          // seconds
    int32_t total;
    int32_t retries;
    int32_t slice_start;
    int32_t sleep;
    int32_t slice;
};

struct asf_call_slot {
    asf_callctl *caller;        // the caller's call block while a call is recorded
    asf_request *req;           // the caller's request
    asf_callctl ctl;            // the call block the service runs under
    std::atomic<int32_t> busy;  // 1 while a call of the class runs
};

struct asf_assoc_state {
    int32_t kind;
    std::atomic<int32_t> state;
    asf_assoc *prev;            // neighbours in the list the association is on
    asf_assoc *next;
    asf_assoc *parent;          // server association of a multiplexed client session
    asf_assoc *children;        // head of the child list (server associations)
    int32_t nchildren;
    uint8_t *status;            // the status record (same as the header's)
    // The protocol layer's records; made and freed by its bodies.
    asf_conninfo *peer_conninfo;
    asf_connitem *connitem;     // status (client) or options (server)
    evlist *env;                // the environment list a server association was sent
    srv_candidate *candidate;   // chosen candidate; an accepted association shares its listener's
    asf_open_work work;
    int32_t verify_kind;        // 0, 1, 16 or 0x1000000
    int32_t level;
    asf_clientinfo details;     // connection details of an accepted request (peer host first)
    asf_identity peer_identity;
    asf_call_slot slots[ASF_NCLASSES];
    asf_request saved_abort;    // the pending abort's request and call block
    asf_callctl saved_ctl;
    int32_t inherited_fd;       // read end of the hand-over pipe
    int32_t inherited;
    int32_t abort_taken;        // the pending abort has been performed (under the lock)
    asf_assoc *self;            // the association holding this block
};

// The association: allocated zeroed in one piece.
struct asf_assoc {
    uint32_t magic;
    int32_t kind;
    int32_t binding;                // 0 unbound, ASF_BOUND
    std::atomic<uint32_t> flags;    // ASF_SERIALIZE
    uint8_t *status;                // the caller's status record or default_status
    uint8_t default_status[2];
    asf_assoc_state st;
    int32_t st_size;
    void *conn;                     // connection block: connect state, then session record
    size_t conn_size1;
    size_t conn_size2;
    void *conn_part2;
    void *transport;                // the transport record, possibly shared with a listener
    size_t transport_size;
    int32_t transport_shared;
    void *drvctx;                   // set by the direct transport path
    void *drvops;
    void *lock;                     // "asf_assoc"
    char family[ASF_NAME_SIZE];
    char transport_name[ASF_NAME_SIZE];
    rscbufctl *bufs[4];             // send, receive, second send, second receive
    // Lifetime: calls in flight and the mark that the association has come to its end; the
    // last call to leave an ended association frees it.
    std::atomic<int32_t> refs;
    std::atomic<int32_t> ended;
    asf_assoc *live_next;           // the process's live associations
    uint32_t magic2;
};

// One of the process lists: head and count.
struct asf_list {
    asf_assoc *head;
    int32_t count;
};

// The process block (one per process, made by ASF_INIT with ASF_INIT_FULL).
struct asf_global {
    int32_t terminating;
    asf_list clients;
    asf_list listeners;
    asf_list servers;
    asf_init_params init;           // the init parameters, protocols pointing at the copy
    int32_t config_pair[2];         // current and initial configuration word (option 4)
    struct asf_protocol_entry *protocols;
    size_t protocols_size;
    void *lock;                     // "asf_global"
    void *debug;                    // the debug dump's settings
    void *identity;                 // the process identity
    void *csm_chain;                // the loaded communication-support chain
    void *sl_table;                 // the session layer's table
    void *sqlmux_listeners;
    uint8_t *transports_started;    // the direct path's once-per-process marker
    uint32_t mux_thread;
};

// Handle tests.  A handle counts only while it is one of the process's live associations,
// so a stale handle is refused without reading the memory it points at.
bool asf_assoc_valid(const asf_assoc *a);     // live and magic
bool asf_assoc_valid2(const asf_assoc *a);    // live and magic2

// Operations on associations.
asf_assoc *asf_assoc_new(asf_callctl *ctl, int32_t kind, uint8_t *status);
int32_t asf_assoc_free(asf_assoc *a);
int32_t asf_assoc_kind(asf_assoc *a, uint8_t **status);
int32_t asf_assoc_conn_init(asf_callctl *ctl, int32_t rebind, const char *family,
                            const char *transport);
int32_t asf_assoc_conn_free(asf_assoc *a);
int32_t asf_assoc_transport_alloc(asf_callctl *ctl);
int32_t asf_assoc_transport_free(asf_assoc *a);
int32_t asf_assoc_transport_share(asf_assoc *source, asf_assoc *target);
int32_t asf_assoc_buf_park(asf_assoc *a, int32_t flags, rscbufctl *buf);
int32_t asf_assoc_buf_take(asf_assoc *a, int32_t flags, rscbufctl **out);
asf_global *asf_global_get();
char *asf_strdup(int32_t kind, const char *text);

// The sizes of the connection block's two parts and of the transport record; the connect,
// session and transport layers set them before the first association is bound.
void asf_conn_layout_set(size_t state_size, size_t session_size, size_t transport_size);
// The size of one protocol entry, for the copy that ASF_INIT keeps; set by the transport
// layer (until it is, the entries are not copied).
void asf_protocol_entry_size_set(size_t size);

// Lifetime of a call on an association.  asf_assoc_enter takes a reference on a live
// association (false for a stale or invalid handle); asf_assoc_leave drops it and frees the
// association when it has ended and no other call holds it.  asf_assoc_end marks the end.
bool asf_assoc_enter(asf_assoc *a);
void asf_assoc_leave(asf_assoc *a);
void asf_assoc_end(asf_assoc *a);

// The empty buffer: p after the header room, all the rest as room.
void asf_buf_reset(rscbufctl *b);

// Process block and lists.
int32_t asf_global_create(asf_callctl *ctl, const asf_init_params *init);
int32_t asf_global_destroy();
// Lists.  Insert puts the association at the head of the process list of its kind (or the
// parent's child list); remove takes it off whichever list holds it.  0 when the change is
// made, -1 when it is not (the list lock cannot be had, or there is no list): a lock that
// will not let go after the change changes nothing of that, as the caller frees an
// association it could not list, and keeps one it could not take off.
int32_t asf_list_insert(asf_assoc *a, asf_assoc *parent);
int32_t asf_list_remove(asf_assoc *a);

// The service table.  A service function runs under the call block it is given, with the
// association's state block (null for the services that need none); a post step gets the
// same call block and state block.  The release body closes the association's connection;
// the abort procedure calls it too.
using asf_service_fn = int32_t (*)(asf_callctl *ctl, asf_assoc_state *st, asf_request *req);
using asf_post_fn = int32_t (*)(asf_callctl *ctl, asf_assoc_state *st);
using asf_release_fn = int32_t (*)(asf_callctl *ctl, asf_assoc_state *st, int32_t service,
                                   asf_request *req);
struct asf_service_entry {
    asf_service_fn fn;
    asf_post_fn post;
};
using asf_send_fn = int32_t (*)(asf_callctl *ctl, asf_assoc_state *st, rscbufctl *buf);
struct asf_service_table {
    asf_service_entry rows[ASF_NSERVICES];
    asf_release_fn release_body;   // the protocol layer's close
    asf_send_fn send_body;         // the connect layer's send of a filled buffer
};
// The table in use; tests and the layers below replace rows.  Not to be changed while calls
// run.
extern asf_service_table asf_services;
// Puts the built-in rows back.
void asf_services_reset();
// The answer of a body that the layers below do not provide yet: -25557.
int32_t asf_body_missing(asf_callctl *ctl, asf_assoc_state *st, asf_request *req);

// The class of a service, or ASF_CLASS_NONE.
int32_t asf_service_class(int32_t service);
// The transition table: the new state of a service accepted in a state, or -1 (refused).
int32_t asf_transition(int32_t service, int32_t state);

// The abort procedure: closes at once, state 4, off its list, state 7.  0 or -1.
int32_t asf_abort_now(asf_callctl *ctl, asf_assoc_state *st, asf_request *req);
// The abort procedure under a fresh call block and an initialised abort request.
int32_t asf_abort_fresh(asf_assoc_state *st);

// Post steps.
int32_t asf_post_open(asf_callctl *ctl, asf_assoc_state *st);
int32_t asf_post_accept(asf_callctl *ctl, asf_assoc_state *st);
int32_t asf_post_respond(asf_callctl *ctl, asf_assoc_state *st);
int32_t asf_post_release(asf_callctl *ctl, asf_assoc_state *st);

// Outcome helpers for the call block a service runs under.
int32_t asf_fail(asf_callctl *ctl, int32_t code);
int32_t asf_nomem(asf_callctl *ctl);

// Transport wake-up and the other fixed-answer hooks.
int32_t asf_wakeup_hook(asf_assoc *a);
int32_t asf_net_first_use_hook();
int32_t asf_mux_unsupported_hook();
int32_t asf_sigmode_stub(int32_t mode);

#endif
