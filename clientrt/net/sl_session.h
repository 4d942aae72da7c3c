// The session layer: the 6-byte packet header that frames the connect request, its response
// and (when the peer takes multiplexing) the data of a session; the session record of an
// association and the block of its physical connection; and the direct transport path that
// binds an association to a row of the protocol table and carries every transport operation
// to its driver.  Shared by the network layer's files.
#ifndef CLIENTRT_NET_SL_SESSION_H
#define CLIENTRT_NET_SL_SESSION_H

#include <cstdint>
#include <cstring>

#include "net/asf.h"
#include "net/asf_driver.h"
#include "oslib/os_mutex_guard.h"

struct asf_pack;

constexpr int32_t SL_HEADER_SIZE = 6;
// The largest connect request or response, header included.
constexpr int32_t SL_CONNECT_MAX = 2056;
constexpr int32_t SL_SLOTS = 64;
// Levels from this one on write headers.
constexpr int32_t SL_LEVEL_HEADERS = 60;
constexpr int32_t SL_LEVEL_DEFAULT = 61;
constexpr int32_t SL_MUX_BIT = 0x80;
constexpr int32_t SL_LISTEN_TIMEOUT_MS = 60000;

// Packet types.
enum : int32_t {
    SL_CONNECT = 1,
    SL_ACCEPTED = 2,
    SL_REFUSED = 3,
    SL_DATA = 6,
    SL_OLD_ACCEPTED = 8,
    SL_OLD_REFUSED = 9,
    SL_NEW_SESSION = 10,
    SL_NEW_ACCEPTED = 11,
    SL_NEW_REFUSED = 12
};

// Session states.
enum : int32_t {
    SL_ST_LISTENING = 1,
    SL_ST_REQUEST = 10,
    SL_ST_REQUEST_MORE = 11,
    SL_ST_REPLY = 12,
    SL_ST_REFUSED = 13,
    SL_ST_ACCEPTING = 15,
    SL_ST_READING = 16,
    SL_ST_READ = 17,
    SL_ST_RESPONDING = 18,
    SL_ST_ESTABLISHED = 20,
    SL_ST_CLOSING = 40,
    SL_ST_CLOSED = 50,
    SL_ST_SAVED = 60,
    SL_ST_RESTORING = 61,
    SL_ST_FAILED = 100
};

// Session flags.
enum : uint32_t { SL_FRAMED = 0x1, SL_SHARED = 0x2, SL_CLIENT = 0x4 };

// Error numbers of the session layer.
enum : int32_t {
    SL_E_PACKET = -25595,      // header without room, malformed or unexpected packet
    SL_E_NOBUF = -25567,       // a transfer record missing from the buffer slots
    SL_E_CONNECT_TIME = -27001,
    SL_E_PROTOCOL = -408,
    SL_E_NOROW = 25507         // no protocol-table row for the transport name
};

// A decoded header: length (header plus payload), type, byte 3 (level and multiplexing bit,
// or slot) and value (the responder's send-buffer size in a connect response).
struct sl_header {
    int32_t length;
    int32_t type;
    int32_t byte3;
    int32_t value;
};

// The receive header record: a header decoded across transport reads, then the payload
// bytes of its packet still to come.
struct sl_rxheader {
    int32_t have;            // header bytes arrived, 0 to 6
    uint8_t raw[SL_HEADER_SIZE];
    sl_header h;
    int32_t due;             // payload bytes of the current packet not yet delivered
    int32_t skip;            // payload bytes of a refused new-session request to drop
};

// The packet the record was inside of is dropped: its next reader skips the left bytes of
// it, then finds the next packet's header.
inline void sl_rx_skip_rest(sl_rxheader &rx, int32_t left)
{
    rx = sl_rxheader{};
    rx.skip = left > 0 ? left : 0;
}
// Whether the record is inside a packet (its header taken, payload still due or to skip).
inline bool sl_rx_inside(const sl_rxheader &rx) { return rx.have != 0 || rx.due != 0 || rx.skip != 0; }

// One per physical connection (only slot 0 is used without shared sessions).
struct sl_muxconn {
    int32_t level;           // negotiated (0 below 60)
    int32_t peer_level;
    int32_t count;           // sessions
    void *ctl_lock;          // "slcommon_ctl"
    asf_assoc *slots[SL_SLOTS];
    int32_t wait[SL_SLOTS];
    // A count per slot, raised at each wake of its session: a session waiting for the
    // receive turn sleeps on it with no lock held, and a waker needs neither a lock nor the
    // woken session's record, only the block, which outlives both.
    uint32_t wake[SL_SLOTS];
    char *address;           // the target's address text, or the peer's description
    void *send_lock;         // "slcommon_send"
    asf_assoc *sending;
    sl_header send_header;
    void *recv_lock;         // "slcommon_recv"
    sl_rxheader rx;
    rscbufctl *recv;         // the current receive buffer (parked in the receive slot)
    asf_assoc *turn;         // holder of the receive turn
    void *xsend_lock;        // "slcommon_xsend"
    void *xrecv_lock;        // "slcommon_xrecv"
    // Under "slcommon_ctl": the shared stream failed (no session waits for it any more), and
    // the session that made the connection has closed while others still use it (the
    // transport record and the receive buffer stay for the last one to close).
    bool broken;
    bool orphaned;
};

// Bytes handed between the session layer and its caller.  A buffer the session layer makes
// (a reply, a request) is the runtime allocator's and is freed with sl_bytes_free.
struct sl_bytes {
    char *data;
    int32_t length;
};
void sl_bytes_free(sl_bytes *b);

// The session record: the second part of an association's connection block.
struct sl_session {
    int32_t state;
    uint32_t flags;
    const char *sending;     // send progress of a connect request: its bytes and count sent
    int32_t send_length;
    int32_t sent;
    int32_t open_kind;       // 1, 2 or 4
    int32_t form;            // 256 text, 512 binary
    sl_bytes *reply;         // where the connect reply goes
    // "sl_mux_recv", made and destroyed with the session; a wait for the receive turn
    // sleeps on the slot's wake count of the block instead.
    void *recv_cond;
    rscbufctl view;          // the delivery view into the receive buffer
    asf_async_fn saved_async;
    sl_muxconn *mux;
    int32_t slot;
    int32_t listen_timeout;  // milliseconds
    sl_header peer;          // the peer's last connect header (request or response)
};

// A new-session request waiting for a "sqlmux" listener: the header that announced it, the
// receive buffer its payload is in, and the association it arrived on.
struct sl_pending {
    sl_rxheader rx;
    rscbufctl *buf;
    asf_assoc *carrier;
    sl_pending *next;
};

// A "sqlmux" listener of the process: its queue of requests under "slglobal_lock",
// signalled through "muxcon_available".  The node stays on the process list until the
// association layer shuts down; a closed listener leaves it without an association.
struct sl_muxlistener {
    void *lock;
    void *available;
    sl_pending *first;
    sl_pending *last;
    sl_muxlistener *next;
    asf_assoc *listener;
};

// Listen parameters: the kind (0 or 0x10) and the own session level.
struct sl_listen_params {
    int32_t kind;
    int32_t level;
};

// An inquiry: the item, the pair of words drv_get_handles fills (item 1 clears the
// reference), and for item 9 the references to the session count and the session flags.
struct sl_inquiry {
    int32_t item;
    int32_t *pair;
    const int32_t *count;
    const uint32_t *flags;
};

// The session record of the call block's association, or null.
sl_session *sl_session_of(asf_assoc *a);

// A step of the connect exchange or of a data transfer that failed: the code, when not 0,
// goes to the call block and the session is failed.  -1.
inline int32_t sl_fail(asf_callctl *ctl, sl_session *s, int32_t code)
{
    if (code != 0)
        ctl->asfcode = code;
    s->state = SL_ST_FAILED;
    return -1;
}

inline int32_t sl_min(int32_t a, int32_t b) { return a < b ? a : b; }

// Up to n bytes of the connection's current receive buffer into out: the count taken.
inline int32_t sl_recv_take(sl_muxconn *m, char *out, int32_t n)
{
    rscbufctl *r = m->recv;
    if (r == nullptr || n <= 0)
        return 0;
    int32_t k = sl_min(n, r->size);
    std::memcpy(out, r->p, static_cast<size_t>(k));
    r->p += k;
    r->size -= k;
    return k;
}
// Header bytes <-> header fields, most significant byte first.
void sl_header_encode(const sl_header &h, uint8_t *out);
sl_header sl_header_decode(const uint8_t *in);

// The packet an older peer's connect reply stands for, by the open kind: type 8 (accepted)
// or 9 (refused), with *marker the leading bytes of raw that are the acceptance marker (not
// part of the reply); type 0 for an open kind without older replies.  final says whether
// all header bytes that will come have arrived: while it is false only open kind 4 can
// decide (type -1: undecided).
int32_t sl_old_reply(int32_t open_kind, const uint8_t *raw, int32_t n, bool final,
                     int32_t *marker);

// Operations; each takes the call block first, works on its association and returns 0 or -1
// with asfcode set (the driver's code when a driver fails).
// Hooks of the association layer's start-up and shutdown: nothing to do, 0.
int32_t sl_init(asf_callctl *ctl);
int32_t sl_shutdown(asf_callctl *ctl);
// Opens a listening endpoint for the entry's address text ("host|service|transport").
// -25546 no session record; -25557 listen kind other than 0 and 0x10, or locks missing;
// -406; 25507 no row for the transport.  "sqlmux" opens no endpoint: the listener joins the
// process's list (sl_mux_listen) and takes the sessions that arrive on connections a plain
// listener accepted.
int32_t sl_listen(asf_callctl *ctl, asf_conn_request *entry, const sl_listen_params *params);
// Connects to the target and exchanges the connect request (kind word: open kind in bits
// 0-7, form 256 or 512 in bits 8-11) for the reply, which goes to *reply (freed by the
// caller with sl_bytes_free, also after a refusal).  With share (an established shared
// session), the session goes on a free slot of share's connection as a type-10 request;
// without a free slot, or when the server refuses it (type 12), it makes a connection of its
// own.  asfcode 7 refused (types 3 and 9); -25595 malformed reply, no room for the header,
// more data than announced; -25567; -406.
int32_t sl_connect(asf_callctl *ctl, int32_t kind, asf_conn_request *target, int32_t level,
                   const sl_bytes *request, sl_bytes *reply, asf_assoc *share);
// On the listener of ctl: accepts a connection into newa and reads its connect request,
// handed out NUL-terminated in *request; the peer's description goes to *desc (the caller's,
// asf_addr_desc_free).  -27001 no request within the listen time-out; -408 no connect
// request; -25595 more data than announced.
int32_t sl_accept(asf_callctl *ctl, asf_assoc *newa, sl_bytes *request, asf_addr_desc **desc);
// Answers the request read by sl_accept: accepted (refuse 0) or refused.  session_kind 1 or
// 2 chooses the words in front of an older peer's reply.  -25598 in another state.
int32_t sl_respond(asf_callctl *ctl, int32_t session_kind, int32_t refuse, const sl_bytes *response);
// Sends the filled buffer (the association's send buffer, p and size the data).
int32_t sl_send(asf_callctl *ctl, rscbufctl *buf);
// Receives the next data into *out: a view into the receive buffer, valid until the next
// receive.  asfcode 6 when the time limit ran out (call again).
int32_t sl_receive(asf_callctl *ctl, rscbufctl **out);
// Closes the session: kind 10 (bit 0x8000 aside) aborts; any other kind needs an
// established session (-25563) and sends last (when not null) first.
int32_t sl_close(asf_callctl *ctl, int32_t kind, rscbufctl *last);
// Sends the urgent byte 0x42 of a client session.  -25546 outside state 20.
int32_t sl_interrupt(asf_callctl *ctl, void *arg);
// Items 2 and 258: nothing, 0; 9: the session count and flags; others the direct path's.
int32_t sl_inquire(asf_callctl *ctl, sl_inquiry *inq);
// Hand-over to another process: 12 bytes of the session, then the transport record.
int32_t sl_save(asf_callctl *ctl, asf_pack *pk);
int32_t sl_restore(asf_callctl *ctl, asf_pack *pk);
// A word of the hand-over records, in this host's order: the taking process runs here too.
inline void sl_word_put(char *at, int32_t v) { std::memcpy(at, &v, 4); }
inline int32_t sl_word_get(const char *at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The direct transport path.  The transport record's flags and states:
enum : uint32_t { SL_TR_CONNECTING = 0x2, SL_TR_FAILED = 0x4, SL_TR_EXPORTED = 0x8,
                  SL_TR_LISTENING = 0x11 };
enum : int32_t { SL_TR_ST_STOPPED = 1, SL_TR_ST_LISTENING = 2, SL_TR_ST_CONNECTING = 3,
                 SL_TR_ST_ACCEPTING = 4, SL_TR_ST_ESTABLISHED = 6, SL_TR_ST_CLOSED = 7,
                 SL_TR_ST_EXPORTED = 8, SL_TR_ST_IMPORTED = 9 };
constexpr int32_t SL_TR_SAVED_SIZE = 28;

// Each works on the call block's association; -25546 when it has no transport record (or
// is not valid by its second magic word), and a failing driver keeps the code it recorded.
// The protocol-table row whose name is the text after the last "|", or -1.
int32_t sl_drv_find(const char *address);
// Makes the transport record and connects it through the row of the address's transport
// (state 3, then 6 or 1 with flag 0x4); an address of a kind other than 1 connects nothing
// and gives 0.  25507 no row.
int32_t sl_drv_connect(asf_callctl *ctl, asf_conn_request *req);
// Kind 0 makes a listening record (flags 0x11, state 2); 1 stops the endpoint (state 1);
// 2 listens again on a stopped one at the address the record keeps; others do nothing.
int32_t sl_drv_listen(asf_callctl *ctl, asf_conn_request *req, int32_t kind);
// On the listener: newa gets a copy of the listener's record without its endpoint and the
// accepted connection (state 4, then 6 or 1); the peer's description goes to *desc.
int32_t sl_drv_accept(asf_callctl *ctl, asf_assoc *newa, asf_addr_desc **desc);
// The driver's send, receive and urgent send of the association's context.
int32_t sl_drv_send(asf_callctl *ctl, rscbufctl *buf);
int32_t sl_drv_receive(asf_callctl *ctl, rscbufctl **out);
int32_t sl_drv_send_urgent(asf_callctl *ctl, rscbufctl *buf);
// Closes and frees the transport record; an exported one (state 8) keeps its socket open.
int32_t sl_drv_close(asf_callctl *ctl, int32_t flags);
// Writes the 28-byte record and the exported endpoint (state 8); reads them back into a new
// record (state 9, then the saved one).  asfcode -1 when the stream has no room or bytes.
int32_t sl_drv_save(asf_callctl *ctl, asf_pack *pk);
int32_t sl_drv_restore(asf_callctl *ctl, asf_pack *pk);
// Starts the transports the INIT parameters name (one unnamed entry: all but "sqlmux"),
// marking the process's first start; -25563 without a list; 25507 a name without a row;
// -406.  term_all stops them all and drops the mark.
int32_t sl_drv_init_all(asf_callctl *ctl, const asf_init_params *init);
int32_t sl_drv_term_all(asf_callctl *ctl, void *arg);
// The driver's control operation.
int32_t sl_drv_control(asf_callctl *ctl, void *arg);
// Inquiry 1 clears the inquiry's reference, 257 answers nothing, others are the driver's
// handles.
int32_t sl_drv_inquire(asf_callctl *ctl, asf_handles_request *inq);
// The transport record of an association, or null.
asf_transport *sl_transport_of(asf_assoc *a);

// The connection-block and transport-record sizes the session layer needs, and the room its
// headers take in front of the data of the transfer records; installed once, before the
// first association is bound to the session layer (by its first user until the connect
// layer's start-up does it).
void sl_layout_install();

// The session-layer side of the wire tool.  A peer's connect header and payload.
struct sl_tool_packet {
    int32_t type;
    int32_t level;
    int32_t mux;              // 1 when bit 7 of byte 3 is set
    int32_t value;            // send-buffer size of a response
    sl_bytes payload;         // the reply or request (freed by sl_tool_packet_free)
    asf_callctl ctl;          // the outcome of the last call
};
void sl_tool_packet_free(sl_tool_packet *p);
// The local port a listening association is bound to, or -1.
int32_t sl_tool_bound_port(asf_assoc *listener);
// Connects to address ("host|service|transport") and sends request as the connect request
// (text form when it starts with "srvexec", else binary; open kind 1, level 61); the reply
// header and payload go to *out.  0 accepted, 7 refused, -1 failure (out->ctl says why).
int32_t sl_tool_connect(const char *address, const char *request, int32_t length,
                        sl_tool_packet *out);
// Listens on address, calls ready (when not null) with the port bound, accepts one
// connection, hands its request header and request to *out and answers with an empty
// accepting response.  0, or -1 (out->ctl says why).
int32_t sl_tool_listen(const char *address, void (*ready)(void *arg, int32_t port), void *arg,
                       sl_tool_packet *out);

// Shared by the session layer's own files.
// The connect steps of a client session from its state (10, 11 or 12) until the exchange
// ends: 0 accepted, -1 refused (asfcode 7) or failed.
int32_t sl_run(asf_callctl *ctl, sl_session *s);
// A new block with its five locks; null with -406, or lock_code when a lock fails.
sl_muxconn *sl_muxconn_new(asf_callctl *ctl, int32_t lock_code);
void sl_muxconn_free(sl_muxconn *m);
// Clears the working parts of the record (state, flags, condition, level time-out and the
// peer's header stay).
void sl_session_clear_work(sl_session *s);
// The listen time-out: VLM_LISTEN_TIMEOUT seconds in milliseconds, 60000 when it is unset,
// not a decimal number, negative or too large.
int32_t sl_listen_timeout_ms();
// Makes the current receive buffer hold a byte: an emptied one goes back to the receive
// slot and the next data is received within timeout milliseconds (-1: no limit).  A session
// of a shared connection without a receive slot of its own receives into the connection's
// current buffer.  0, or -1 with the driver's code.
int32_t sl_more(asf_callctl *ctl, sl_muxconn *m, int32_t timeout);
// Moves bytes of the current receive buffer into the header record until it holds 6; true
// when it does.
bool sl_header_take(sl_muxconn *m);
// Writes a header into the 6 bytes in front of buf->p and makes them part of the data;
// false when the record keeps no room for it.
bool sl_header_put(rscbufctl *buf, const sl_header &h);

// ---- shared sessions ----------------------------------------------------------------
// Error numbers of the multiplexer.
enum : int32_t { SL_E_THREAD = -25557, SL_E_LOCK = -27003 };
constexpr int32_t SL_NEW_SESSION_REFUSED = 10;   // asfcode: a type-12 answer to a type 10

// The process's multiplexing thread.  claim (under "asf_global") records the calling thread
// when none is recorded yet: true when the caller is (now) the recorded one.  check: 0 when
// the calling thread is the recorded one or none is recorded, -1 otherwise.
bool mux_owner_claim();
int32_t mux_owner_check();
// True for a shared client session used from a thread other than the multiplexing one.
bool sl_foreign_thread(const sl_session *s);
// The first free slot 1 to 63 of the block, or -1.
int32_t sl_free_slot(sl_muxconn *m);
// Makes the client session of ctl a session on share's connection (connect step 4): 1 when
// it is one, 0 when share cannot take another session, -1 with asfcode set.
int32_t sl_share_begin(asf_callctl *ctl, sl_session *s, asf_assoc *share);
// Undoes sl_share_begin after the server refused the session.
void sl_share_undo(asf_callctl *ctl, sl_session *s);
// The session's own transfer records of a shared connection: a send buffer of size bytes, a
// one-byte urgent send record and the urgent receive record over the status byte.  0, or -406
// with none of them parked (also when one of the slots already holds a record).
int32_t sl_session_records_make(asf_callctl *ctl, int32_t size);
// Binds the association of ctl to the transport record of another session of its
// connection.  0, or -1 when that session has none.
int32_t sl_transport_join(asf_callctl *ctl, asf_assoc *from);
// The session leaves its connection (close step 4): the last one closes the transport
// through the direct path with kind; others give up their slot, their records and the
// receive turn, and what is left of a packet for them is skipped by the next reader.  A
// thread of a server session's own that waits for the turn is woken first (its receive
// fails), and the leave waits until it has let go of the connection.  0 or -1 with asfcode
// set (the transport close's code).
int32_t sl_mux_leave(asf_callctl *ctl, sl_session *s, int32_t kind);
// The send lock of a shared connection held around one packet's transport write (taken only
// when `take`; a sender that takes none may always go on).  ok() is false, with ctl failed
// -25595, when the lock cannot be had or another session is still sending its packet.  The
// lock goes at the end of the scope, or at release(): 0, or -1 with ctl failed -25595 when
// the release fails.
class sl_send_guard {
public:
    sl_send_guard(asf_callctl *ctl, sl_muxconn *m, bool take);
    sl_send_guard(const sl_send_guard &) = delete;
    sl_send_guard &operator=(const sl_send_guard &) = delete;

    bool ok() const { return ok_; }
    int32_t release();

private:
    asf_callctl *ctl_;
    os_mutex_guard lock_;
    bool ok_;
};
// The receive turn of a shared server-side connection (client sessions do nothing).
// take: waits until no other session holds it; -25595 when the wait fails or the stream
// failed, returning SL_TURN_CLOSED instead of -1 when another thread closed the session
// (the caller touches neither the session nor its connection again).  pass: to another
// session still in the slot table (-25595 when it has left it) or to nobody, when the
// caller holds it, else -27003.
// wake: signals that session, or the first one waiting.  release: a closing session hands
// the turn to the first one waiting (-27003 when it does not hold it).
constexpr int32_t SL_TURN_CLOSED = -2;
int32_t sl_turn_take(asf_callctl *ctl, sl_session *s);
int32_t sl_turn_pass(asf_callctl *ctl, sl_session *s, asf_assoc *to);
int32_t sl_wake(asf_callctl *ctl, sl_muxconn *m, asf_assoc *to);
int32_t sl_turn_release(asf_callctl *ctl, sl_session *s);
// Marks the session and every waiting one failed and wakes them: the shared stream is lost.
void sl_fail_all(sl_session *s);
// A "sqlmux" listener joins the process list (-27003, -406) or, closing, leaves it: the
// requests still queued for it are refused and skipped, and the receive turn each one's
// queueing gave it goes on to its connection's waiting sessions.  The list itself goes when
// the association layer shuts down.
int32_t sl_mux_listen(asf_callctl *ctl);
void sl_mux_unlisten(asf_assoc *listener);
void sl_mux_listeners_free();
// True while the process has a "sqlmux" listener.
bool sl_mux_listening();
// Queues the new-session request whose header the receiving session of ctl has just read
// for the first "sqlmux" listener, handing it the receive turn.  0, or -1 with -25595 (no
// listener, a lock failure) or -406.
int32_t sl_queue_request(asf_callctl *ctl, sl_session *s);
// On a "sqlmux" listener: the next queued request, waiting at most timeout milliseconds
// (negative: no limit).  The caller's to free.  Null with -27001 (time-out) or -27003.
sl_pending *sl_take_request(asf_callctl *ctl, int32_t timeout);
// The accepted session of ctl joins the connection the request came on and takes the
// receive turn from listener, which holds it since the request was queued.  0, or -1 with
// -27003 when that connection is gone; a join that fails otherwise leaves the connection as
// it was, with the request refused and skipped and the turn handed on.
int32_t sl_join(asf_callctl *ctl, sl_session *s, const sl_pending *p, asf_assoc *listener);
// The accepted session of ctl, joined but failed before it was established (the request's
// slot cannot be given, its records or its payload are missing), leaves the connection: its
// slot and its count go, and the request (h, consumed bytes of its payload read) is refused
// and skipped with the turn handed on, or, when the stream was lost (lost), every waiting
// session is failed.
void sl_join_undo(asf_callctl *ctl, sl_session *s, const sl_header &h, int32_t consumed, bool lost);
// Sends the type-12 refusal of a new-session request (length 22, byte 3 0x80) through the
// association of ctl without a time limit; shared: under "slcommon_send", -25595 when another
// session is inside a packet.  0 (asfcode 0) or -1.
int32_t sl_refuse_request(asf_callctl *ctl, sl_muxconn *m, bool shared);

#endif
