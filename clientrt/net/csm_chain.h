// The communication-support module chain and the module session of an association.
//
// A chain is a row of objects: HEAD (the network side), one object per module of the named
// entry, TAIL (the caller's side).  Outgoing data is wrapped on its way from TAIL to HEAD,
// incoming data unwrapped from HEAD to TAIL; during set-up each module runs its handshake
// with its peer, its tokens travelling through the modules established before it.  Buffers
// pass from object to object by reference; each is given back exactly once, to the module
// that made it (csm_free_buffer) or, when it came from the association, through the tail's
// flush.
//
// The session (csm_callctx) binds a chain to an association: it starts the handshake on
// either side, sends and receives through the chain with resumption of an interrupted send,
// and ends or aborts the chain.  Every asfcsm_ call takes the association call block and
// returns 0, or -1 with asfcode, oserr and errstr set from the chain's csm_error.
#ifndef CLIENTRT_NET_CSM_CHAIN_H
#define CLIENTRT_NET_CSM_CHAIN_H

#include <cstddef>
#include <cstdint>

#include "net/asf.h"
#include "net/csm.h"

struct asf_credential;
struct asf_conninfo;
struct asf_clientinfo;
struct srv_candidate;

// Error numbers of the chain beyond those of the configuration.
constexpr int32_t CSM_E_PEER_FLAGS = -14509;    // a module beyond an ended context transforms
constexpr int32_t CSM_E_NOGIVER = -14510;       // a buffer with no giver, or given back twice
constexpr int32_t CSM_E_EARLY_CALL = -14513;    // called again before it sent anything
constexpr int32_t CSM_E_NONAME_TEXT = -14551;   // the module text names no entry
constexpr int32_t CSM_E_NOFLUSH = -14562;
constexpr int32_t CSM_E_SHORT_WRITE = -14563;
constexpr int32_t CSM_E_NOWRITE = -14564;
constexpr int32_t CSM_E_READ = -14565;
constexpr int32_t CSM_E_NOREAD = -14566;
constexpr int32_t CSM_E_NOLIST = -14571;
constexpr int32_t CSM_E_NOTAIL = -14572;
constexpr int32_t CSM_E_DIRECTION = -14573;
constexpr int32_t CSM_E_NOCHAIN = -14576;
constexpr int32_t CSM_E_NOEND = -14577;
constexpr int32_t CSM_E_NOOBJECT = -14578;
constexpr int32_t CSM_E_LOCKED = -14579;
constexpr int32_t CSM_E_CONTEXT_ENDED = -5008;  // a module's context has ended

// Errors of a module session.
constexpr int32_t CSM_E_NOTEXT = -28081;        // no module text
constexpr int32_t CSM_E_HAVE_SESSION = -28082;
constexpr int32_t CSM_E_NO_SESSION = -28083;
constexpr int32_t CSM_E_OTHER_BUFFER = -28084;  // a resumed send with another buffer
constexpr int32_t CSM_E_RESULT = -28086;        // an unexpected result word
constexpr int32_t CSM_E_SESSION_STATE = -28087;

enum csm_kind : int32_t { CSM_OBJ_MODULE = 0, CSM_OBJ_HEAD = 1, CSM_OBJ_TAIL = 2 };
enum csm_phase : int32_t { CSM_PH_NEW = 0, CSM_PH_UP = 1, CSM_PH_RENEG = 2, CSM_PH_CLOSED = 3 };
enum csm_side : int32_t { CSM_SIDE_CLIENT = 0, CSM_SIDE_SERVER = 1 };
// Service flags of a module, and the session's transform flags.
constexpr int32_t CSM_WRAPS = 0x1;
constexpr int32_t CSM_UNWRAPS = 0x2;
constexpr int32_t CSM_KEEP_FLAGS = 0x30000;

struct csm_chain;

// One object of a chain.
struct csm_obj {
    csm_entry *entry;          // none for HEAD and TAIL
    void *sec_ctx;             // the module's context for this association
    int32_t service_flags;     // CSM_WRAPS, CSM_UNWRAPS
    char *conn_options;        // this connection's text for the module, or null
    int32_t kind;              // csm_kind
    int32_t phase;             // csm_phase
    csm_status status;
    csm_stack *frames;         // csm_frame items; the top one is current
    int32_t depth;
    csm_chain *chain;
    int32_t sent_token;        // the handshake has sent a token
    int32_t pushed_dir;        // where this module's frame pushes went (0 none)
};

struct csm_tailio;
using csm_tail_write_fn = int32_t (*)(csm_tailio *io, csm_buffer *buf);
using csm_tail_read_fn = int32_t (*)(csm_tailio *io, csm_buffer **buf);
using csm_tail_flush_fn = int32_t (*)(csm_tailio *io, csm_buffer *buf);

// The tail I/O record through which a chain reaches its association.
struct csm_tailio {
    int32_t state;             // 1 failed, 2 written, 3 a write was interrupted
    int32_t remaining;         // of an interrupted write
    const char *position;
    asf_callctl *ctl;
    csm_tail_write_fn write;
    csm_tail_read_fn read;
    csm_tail_flush_fn flush;
    csm_buffer in;             // the record a read hands out
    void *scratch;             // the write's copy behind header room (framed sessions)
    void *user;                // for tails of tests
};
enum : int32_t { CSM_TAIL_FAILED = 1, CSM_TAIL_WRITTEN = 2, CSM_TAIL_INTERRUPTED = 3 };

// A buffer an end delivered and the object that made it.
struct csm_delivered {
    csm_buffer *buf;
    csm_obj *giver;
};

struct csm_chain {
    csm_list *modules;
    csm_list *objects;         // HEAD, the modules, TAIL
    csm_obj *head;
    csm_obj *tail;
    csm_obj *recv_end;
    csm_obj *send_end;
    csm_tailio *io;
    int32_t recv_result;
    int32_t send_result;
    int32_t side;
    csm_lock *lock;
    csm_list *lent;            // buffers the modules made and nobody has given back yet
    csm_delivered received;    // what the last receive delivered, until it is given back
    csm_delivered sent;        // what the last send delivered
};

// Result words of a send or receive.
enum : int32_t { CSM_RESULT_DONE = 0, CSM_RESULT_MORE_OUTPUT = 1, CSM_RESULT_MORE_INPUT = 2 };

struct csm_callctx;

// The chain operations.  0, or -1 with err set.
// Builds the chain of the entry the module text names for side (0 client, 1 server),
// loading the modules' libraries on first use.
int32_t csm_chain_new(csm_chain **out, csm_list *modules, csm_tailio *io, const char *module_text,
                      int32_t side, csm_error *err);
// Client and server handshakes; on success *chain holds the chain and *transform the
// session's transform flags.  A failed handshake frees the chain.
int32_t csm_chain_init(csm_chain **chain, csm_list *modules, csm_tailio *io, csm_sessargs *args,
                       const char *module_text, int32_t flags, int32_t *transform,
                       csm_error *err);
int32_t csm_chain_accept(csm_chain **chain, csm_list *modules, csm_tailio *io,
                         csm_sessargs *args, const char *module_text, int32_t *transform,
                         csm_error *err);
// Wraps buf (TAIL to HEAD), or unwraps it (HEAD to TAIL), under the chain's lock; *out is the
// delivered buffer (none when nothing came out) and err->result the result word.
int32_t csm_chain_send(csm_chain *chain, csm_buffer *buf, csm_buffer **out, csm_error *err);
int32_t csm_chain_receive(csm_chain *chain, csm_buffer *buf, csm_buffer **out, csm_error *err);
// Gives the buffer an end delivered back to the object that made it (end 0 receive, 1 send).
int32_t csm_chain_release_buffer(csm_chain *chain, csm_buffer *buf, int32_t end, csm_error *err);
// Orderly end (each module's csm_delete_sec_context) and abort (csm_free_sec_context); both
// free the chain and clear *chain.
int32_t csm_chain_delete(csm_chain **chain, csm_error *err);
int32_t csm_chain_free(csm_chain **chain, void *arg, csm_error *err);
// Frees a chain's objects, its lock and the chain.
void csm_chain_destroy(csm_chain *chain);
// The diagnostic text of one object: the title, then "CSM: name \"options\" (N states)" or
// "CSM: VIRTUAL (HEAD)" and the labels of its top frame, one line each, into out (size
// bytes, cut to fit).  The caller decides where it goes.
void csm_obj_print(const char *title, const csm_obj *obj, char *out, size_t size);

// What the chain's files share: the top frame, a fresh frame pushed (keeping the output
// when asked) and popped, a module buffer lent out and given back, HEAD written, read and
// flushed, and the pump in a direction (CSM_BACKWARD towards HEAD, CSM_FORWARD towards
// TAIL).
csm_frame *csm_top(const csm_obj *o);
void csm_set_frame(csm_frame *f, int32_t call, int32_t out, int32_t in);
int32_t csm_push(csm_obj *o, bool keep_output, csm_error *err);
void csm_pop(csm_obj *o);
int32_t csm_lend(csm_chain *c, csm_obj *owner, csm_buffer *buf, csm_error *err);
int32_t csm_give_back(csm_chain *c, csm_obj *giver, csm_buffer *buf, csm_error *err);
void csm_give_back_all(csm_chain *c);
int32_t csm_write_head(csm_chain *c, csm_error *err);
int32_t csm_read_head(csm_chain *c, csm_error *err);
int32_t csm_flush_head(csm_chain *c, csm_error *err);
int32_t csm_pump(csm_chain *c, csm_obj *source, int32_t dir, csm_error *err);

// The tail functions over the association of io->ctl.
int32_t csm_tail_write(csm_tailio *io, csm_buffer *buf);
int32_t csm_tail_read(csm_tailio *io, csm_buffer **buf);
int32_t csm_tail_flush(csm_tailio *io, csm_buffer *buf);
// Frees what the tail keeps between writes.
void csm_tail_release(csm_tailio *io);

// ---- the module session of an association

enum csm_sess_state : int32_t {
    CSM_SS_CREATED = 1,
    CSM_SS_IDLE = 2,
    CSM_SS_WRAPPING = 3,
    CSM_SS_WRITING = 4,
    CSM_SS_SEND_INTERRUPTED = 6,
    CSM_SS_READING = 7,
    CSM_SS_UNWRAPPING = 8,
    CSM_SS_PEER_ENDED = 9,
    CSM_SS_FAILED = 10
};

struct csm_callctx {
    csm_chain *chain;
    int32_t transform;         // CSM_WRAPS: sent data, CSM_UNWRAPS: received data
    int32_t continuation;      // 0 none, 1 more input, 2 more output
    int32_t state;             // csm_sess_state
    int32_t handshake_data;    // the handshake left data for the first receive
    const char *pending_data;  // the buffer of a pending send, to know a resumed call
    int32_t pending_size;
    csm_buffer send_in;        // the caller's data as the chain takes it
    csm_buffer *send_out;      // transformed output not yet written
    csm_buffer *recv_in;       // the current input
    csm_buffer *recv_out;      // the last delivered output (released on the next receive)
    rscbufctl view;            // what a receive hands out
    csm_buffer empty;          // the input of a receive that reads nothing
    csm_tailio io;
    csm_sessargs *args;
};

csm_callctx *csm_callctx_new();
// Tests: the module list new sessions are built from (null: the process's configuration).
void csm_session_modules_set(csm_list *list);
void csm_callctx_free(csm_callctx *ctx);

// The session of the call block's association (none while no module takes part).
csm_callctx *asfcsm_of(asf_callctl *ctl);

// Client side, after the first reply of a two-step open: the session arguments from the
// records given, the chain's client handshake over the association.
int32_t asfcsm_begin_client(asf_callctl *ctl, const asf_credential *local_cred,
                            const asf_clientinfo *client, const asf_conninfo *local_ci,
                            const asf_credential *peer_cred, const asf_clientinfo *peer_client,
                            const asf_conninfo *peer_ci, const char *server_name,
                            const void *address, const srv_candidate *entry,
                            const char *module_text, int32_t flags, csm_sessargs **args_out);
// Server side, during the verification of an accepted request.
int32_t asfcsm_begin_server(asf_callctl *ctl, const asf_credential *local_cred,
                            const asf_clientinfo *client, const asf_conninfo *local_ci,
                            const asf_credential *peer_cred, const asf_clientinfo *peer_client,
                            const asf_conninfo *peer_ci, const char *server_name,
                            const void *address, const srv_candidate *entry,
                            const char *module_text, csm_sessargs **args_out);
// Sends buf's data through the chain.  Interrupted (asfcode 6): call again with the same
// buffer.
int32_t asfcsm_send(asf_callctl *ctl, rscbufctl *buf);
// Receives the next unwrapped data into *out (a view the session owns until the next call).
int32_t asfcsm_receive(asf_callctl *ctl, rscbufctl **out);
int32_t asfcsm_end(asf_callctl *ctl);
int32_t asfcsm_abort(asf_callctl *ctl);
int32_t asfcsm_release(asf_callctl *ctl, csm_buffer *buf, int32_t side);
int32_t asfcsm_give_back_send_buffer(asf_callctl *ctl, rscbufctl *buf);
int32_t asfcsm_active(asf_callctl *ctl);
int32_t asfcsm_wraps_send(asf_callctl *ctl);
int32_t asfcsm_wraps_receive(asf_callctl *ctl);
void asfcsm_error_to_call(asf_callctl *ctl, const csm_error *err);

#endif
