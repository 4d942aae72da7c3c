// The protocol layer's bodies of the association services: the open with its candidates,
// retries and time slices; listen, accept with the peer check, respond and verify; release,
// control, the process identity at init and shutdown; and the protocol layer's share of an
// association's reset, save and restore.
//
// Every body takes the call block it runs under first, sets asfcode and oserr to 0, and
// returns 0, or -1 with asfcode set.
#ifndef CLIENTRT_NET_SQLI_SVC_H
#define CLIENTRT_NET_SQLI_SVC_H

#include <cstdint>

#include "net/asf_assoc.h"
#include "net/asfc_state.h"

struct asf_pack;

// Error numbers of the bodies.
constexpr int32_t SQLI_E_NOPASSWORD = -952;
constexpr int32_t SQLI_E_NOCANDIDATE = -329;
constexpr int32_t SQLI_E_CLOCK = -25566;
constexpr int32_t SQLI_E_LEVEL = -25549;
constexpr int32_t SQLI_E_NOSTATUS = -25590;
// Codes the retry decision knows.
constexpr int32_t SQLI_E_PLACEHOLDER = -25559;
constexpr int32_t SQLI_E_NOTFOUND2 = -25558;
constexpr int32_t SQLI_E_NOROUTE = -25588;

// The open's default time limit.
constexpr int32_t SQLI_OPEN_DEFAULT_MS = 80000;
// The most sessions a shared association carries.
constexpr int32_t SQLI_MUX_MAX = 64;

// True when the transport of the accepted association a proved that its peer runs as this
// process's own user: a named pipe whose socket names the same user id, or the local pipe
// of the program a client started.
bool sqli_transport_vouches(asf_assoc *a);

// Decisions after a failed attempt.
enum : int32_t { OPEN_NONE = 0, OPEN_NEXT = 1, OPEN_RETRY = 2, OPEN_STOP = 3 };

// The slice of each remaining candidate and the sleep between retries, in seconds, from the
// total, the start and the present (seconds), the retry count and the candidates left.
void open_time_slice(int32_t total, int32_t start, int32_t now, int32_t retries,
                     int32_t candidates, int32_t *slice, int32_t *sleep);
// The decision for an attempt that ended with asfcode and oserr, elapsed seconds into a
// slice of slice seconds.
int32_t open_retry_class(int32_t asfcode, int32_t oserr, int32_t elapsed, int32_t slice);

// What the open calls outside itself; tests replace it.  clock: 0 and the present in
// seconds, or -1.
struct sqli_open_ops {
    int32_t (*clock)(int32_t *seconds);
    void (*sleep)(int32_t seconds);
    int32_t (*connect)(asf_callctl *ctl, const asfc_target *target, asf_open_params *open,
                       const asf_clientinfo *info, asf_clientinfo *received, asf_assoc *share);
    int32_t (*finish)(asf_callctl *ctl, asf_connitem **status, evlist **env,
                      asf_clientinfo *received, asf_open_params *open);
    int32_t (*close)(asf_callctl *ctl, int32_t kind, const asfc_close_params *params);
    int32_t (*resolve)(asf_callctl *ctl, int32_t no_dbpath, const asf_credential *login,
                       const asf_address *address, srv_candidate_list **out);
};
// Installs a table (null: the system clock, vlmOS_sleep, the connect layer and the
// directory's candidates).
void sqli_open_ops_set(const sqli_open_ops *ops);
const sqli_open_ops *sqli_open_ops_get();

// The bodies.
int32_t sqli_svc_init(asf_callctl *ctl, const asf_init_params *params);
int32_t sqli_svc_shutdown(asf_callctl *ctl);
int32_t sqli_svc_open(asf_callctl *ctl, asf_assoc_state *st, asf_open_params *open);
int32_t sqli_svc_listen(asf_callctl *ctl, asf_assoc_state *st, asf_listen_params *params);
// On the listener of ctl: accepts into the new association newa (made by the service).
int32_t sqli_svc_accept(asf_callctl *ctl, asf_assoc_state *st, asf_assoc *newa,
                        asf_accept_params *params);
// Copies the accepted request's records into the new association and checks its login.
int32_t sqli_accept_check(asf_callctl *ctl, asf_assoc_state *listener, asf_assoc_state *st,
                          asfc_accept_params *accepted, asf_clientinfo *received,
                          asf_accept_params *params);
int32_t sqli_svc_respond(asf_callctl *ctl, asf_assoc_state *st, asf_respond_params *params);
int32_t sqli_svc_verify(asf_callctl *ctl, asf_assoc_state *st, asf_verify_params *params);
// The release body, also the abort procedure's close: service ASF_ASSOCABORT closes at once.
int32_t sqli_svc_release(asf_callctl *ctl, asf_assoc_state *st, int32_t service,
                         asf_request *req);
// ASF_CONTROL for the selectors the association layer does not answer itself.
int32_t sqli_svc_control(asf_callctl *ctl, asf_assoc_state *st, asf_control_params *params);

// Clears the working fields, the verification kind and the level, and resets the peer
// identity.
void sqli_assoc_reset(asf_assoc_state *st);
// The connection information, the peer identity and the connect state to or from a
// hand-over record.
int32_t sqli_assoc_save(asf_callctl *ctl, asf_assoc_state *st, asf_pack *pk);
int32_t sqli_assoc_restore(asf_callctl *ctl, asf_assoc_state *st, asf_pack *pk);

// An owned deep copy of a candidate (null when memory runs out) and its release.
srv_candidate *srv_candidate_copy(const srv_candidate *c);
void srv_candidate_free(srv_candidate *c);

// The process identity kept in the process block, or null.
asf_identity *sqli_process_identity();

// The dynamic listener: the port for the present time in seconds (20480 to 40959), and the
// file its lines are appended to.
int32_t sqli_dynamic_port(uint32_t seconds);
constexpr const char *SQLI_DYNAMIC_DIR = "VELMTMP";

#endif
