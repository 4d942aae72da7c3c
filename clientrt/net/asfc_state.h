// The connection establishment: the connect state each association keeps, the client's
// connect request and reply, the listener's accept and response, and the data, close and
// hand-over operations routed to the session layer or, for the direct families "raw" and
// "dr", to its direct transport path.
//
// Every operation takes the association-layer call block first and works on its current
// association (ascid); 0 on success, -1 with asfcode (and oserr, errstr) set otherwise.
// -25546 no connect state, or an operation the state does not allow; -25557 no state block
// for an accepted or restored association, an unknown listen kind, no room in a hand-over
// record; -25591 an address text without its two '|'; -25563 missing arguments, a close of an
// association neither established nor failed; -25564 a first response in the one-step state
// 17; -25569 an older reply without a kind-2 status; -27003 a close without connect state;
// -406; -408 a malformed request or reply; 2 a close of a failed association; 7 refused by
// the peer (oserr the SQL error).  The password travels in the exchange buffer only; that
// buffer is wiped before it is freed, and no password reaches errstr.
#ifndef CLIENTRT_NET_ASFC_STATE_H
#define CLIENTRT_NET_ASFC_STATE_H

#include <cstdint>

#include "net/asf.h"
#include "net/asf_driver.h"
#include "net/asfc_records.h"
#include "net/sl_session.h"
#include "net/srvdir.h"

struct asf_pack;

// States of a connect state.
enum : int32_t {
    ASFC_ST_LISTENING = 1,
    ASFC_ST_SENT = 10,
    ASFC_ST_FIRST_REPLY = 11,
    ASFC_ST_ACCEPTING = 12,
    ASFC_ST_TWO_STEP = 13,
    ASFC_ST_FIRST_SENDING = 14,
    ASFC_ST_FIRST_SENT = 15,
    ASFC_ST_FINAL_SENDING = 16,
    ASFC_ST_ONE_STEP = 17,
    ASFC_ST_RESPONDING = 18,
    ASFC_ST_ESTABLISHED = 20,
    ASFC_ST_CLOSED = 50,
    ASFC_ST_HANDED_OVER = 60,
    ASFC_ST_FAILED = 100
};

constexpr int32_t ASFC_E_OLD_STATUS = -25569;
constexpr int32_t ASFC_E_ONE_STEP = -25564;
constexpr int32_t ASFC_E_UNREACHABLE = -908;
// An address text without its two '|'.
constexpr int32_t ASFC_E_ADDRESS = -25591;
// The size of the buffer a request or response is built in.
constexpr int32_t ASFC_EXCHANGE_SIZE = 2056;
constexpr int32_t ASFC_SAVED_SIZE = 64;
// The wait before a refused option-kind-7 session is closed.
constexpr int32_t ASFC_REFUSAL_DELAY_MS = 3000;
constexpr char ASFC_UNKNOWN_HOST[] = "<UNKNOWN-HOST>";

// The connect state of one association: the first part of its connection block.  The last
// word is the communication-support session, which the binding clears.
struct asfc_state {
    int32_t state;
    int32_t peer_version;      // -1 for the direct families
    int32_t option_kind;       // -1 when the request had no option record
    asf_protoinfo proto;
    int32_t negotiated;
    int32_t negotiated2;
    asf_dataformat df;
    void *csm;                 // none while no communication-support module takes part
};
static_assert(sizeof(asf_protoinfo) + sizeof(asf_dataformat) == 52);

// A connection target: where and as whom the client connects (the chosen candidate of a
// server entry).  Texts are the caller's.
struct asfc_target {
    char family[ASFC_NAME_SIZE];
    char transport[ASFC_NAME_SIZE];
    const char *server;
    const char *database;
    const char *address;       // "host|service|transport"
    int32_t login_kind;
    const char *user;
    const char *password;
    srv_options options;
    int32_t form;              // 0: the form the request allows; 512: the binary form always
};

// A listen entry: the address to listen on and its family and transport.
struct asfc_listen_entry {
    char family[ASFC_NAME_SIZE];
    char transport[ASFC_NAME_SIZE];
    const char *address;       // "host|service|transport"
    srv_options options;
};

// The accept parameters: the protocol information used (out), the option kind of the
// request (out, -1 without options) and the parsed request (out, the caller's to free).
struct asfc_accept_params {
    asf_protoinfo proto;
    int32_t option_kind;
    int32_t form;              // 256 text, 512 binary, 0 for the direct families
    asf_conninfo *conninfo;
    asf_connitem *connitem;
    evlist *env;
};

// The respond parameters: response code (7 refuses), the versions to answer with (-1: the
// negotiated ones, stored back), the server's connection information and the status item.
struct asfc_respond_params {
    int32_t code;
    int32_t version;
    int32_t second;
    asf_conninfo *conninfo;
    asf_connitem *status;
    evlist *env;
};

// The close parameters: the flag word (bit 0x8000 closes at once), the buffer marker (-1
// with a last buffer to send) and that buffer.
struct asfc_close_params {
    int32_t flags;
    int32_t bufflag;
    rscbufctl *buf;
};

// What the connect layer calls below it: the session layer and the direct path.  Tests
// replace the table; pause is the wait before closing a refused older session.
struct asfc_lower {
    int32_t (*listen)(asf_callctl *, asf_conn_request *, const sl_listen_params *);
    int32_t (*connect)(asf_callctl *, int32_t, asf_conn_request *, int32_t, const sl_bytes *,
                       sl_bytes *, asf_assoc *);
    int32_t (*accept)(asf_callctl *, asf_assoc *, sl_bytes *, asf_addr_desc **);
    int32_t (*respond)(asf_callctl *, int32_t, int32_t, const sl_bytes *);
    int32_t (*send)(asf_callctl *, rscbufctl *);
    int32_t (*receive)(asf_callctl *, rscbufctl **);
    int32_t (*close)(asf_callctl *, int32_t, rscbufctl *);
    int32_t (*interrupt)(asf_callctl *, void *);
    int32_t (*inquire)(asf_callctl *, sl_inquiry *);
    int32_t (*save)(asf_callctl *, asf_pack *);
    int32_t (*restore)(asf_callctl *, asf_pack *);
    int32_t (*drv_connect)(asf_callctl *, asf_conn_request *);
    int32_t (*drv_listen)(asf_callctl *, asf_conn_request *, int32_t);
    int32_t (*drv_accept)(asf_callctl *, asf_assoc *, asf_addr_desc **);
    int32_t (*drv_send)(asf_callctl *, rscbufctl *);
    int32_t (*drv_receive)(asf_callctl *, rscbufctl **);
    int32_t (*drv_close)(asf_callctl *, int32_t);
    void (*pause)(int32_t ms);
};
// The table in use (the session layer's by default); null puts the default back.
const asfc_lower *asfc_lower_get();
void asfc_lower_set(const asfc_lower *table);

// The connect state of an association, or null when it has none.
asfc_state *asfc_state_of(asf_assoc *a);
// 1 for the direct families "raw" and "dr".
int32_t asfc_direct_family(const char *family);

// Start-up and shutdown hooks: the connection block's layout and the session layer's hooks.
int32_t asfc_init(asf_callctl *ctl);
int32_t asfc_shutdown(asf_callctl *ctl);

// Listens on the entry's address with the listen parameters' kind (0, 0x10 or 3) and
// protocol information (empty family and transport from the entry, version -1: 61,
// revision -1: 1).
int32_t asfc_listen(asf_callctl *ctl, const asfc_listen_entry *entry, asf_listen_params *params);

// Sends the open's request to the target and reads the reply.  The request's credential,
// server name and database name are the target's for the exchange and the caller's again
// afterwards.  The peer's connection information goes to open->peer_conninfo and the
// reply's status item to open->reply_connitem (the caller's to free); *received (when not
// null) gets the peer's client information.  State 20, or 11 after a first reply.
int32_t asfc_connect(asf_callctl *ctl, const asfc_target *target, asf_open_params *open,
                     const asf_clientinfo *info, asf_clientinfo *received, asf_assoc *share);
// Completes a two-step open in state 11 with the final reply: *status, *env (the caller's
// to free) and *received from it; the reply's connection information goes to
// open->peer_conninfo also after a refusal.
int32_t asfc_connect_finish(asf_callctl *ctl, asf_connitem **status, evlist **env,
                            asf_clientinfo *received, asf_open_params *open);

// On the listener of ctl: accepts the next request into newa (an association of its own,
// unbound) and reads it into *params; *received gets the peer's client information, its
// first text the peer's host name.
int32_t asfc_accept(asf_callctl *ctl, asf_assoc *newa, asfc_accept_params *params,
                    asf_clientinfo *received);
// The first response of a two-step exchange (marker 110), in state 13.
int32_t asfc_respond_first(asf_callctl *ctl, asfc_respond_params *params,
                           const asf_clientinfo *info);
// The response in state 17 or 13 (marker 100, or the older reply), or the final response
// in state 15 (marker 111 with the refusal word).
int32_t asfc_respond(asf_callctl *ctl, asfc_respond_params *params, const asf_clientinfo *info);

// Closes: kind 10 aborts; any other needs state 20 (2 in state 100, else -25563).
int32_t asfc_close(asf_callctl *ctl, int32_t kind, const asfc_close_params *params);
int32_t asfc_send(asf_callctl *ctl, asf_send_params *params);
int32_t asfc_receive(asf_callctl *ctl, asf_receive_params *params);
int32_t asfc_interrupt(asf_callctl *ctl, void *arg);
// Item 2: *out the association's protocol information; 258: nothing; others the session
// layer's (out is then the sl_inquiry).
int32_t asfc_inquire(asf_callctl *ctl, int32_t item, void **out);
// Hand-over: the 64 saved bytes, then the session layer's part.
int32_t asfc_save(asf_callctl *ctl, asf_pack *pk);
int32_t asfc_restore(asf_callctl *ctl, asf_pack *pk);

#endif
