// The communication-support session of an association: the module chain bound to it, its
// start on either side, sending and receiving through it (an interrupted send resumes when
// the caller repeats it with the same buffer), its orderly end and its abort.  The session
// arguments hold records of the connection; they are wiped before they are freed.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/asfc_layer.h"
#include "net/asfc_state.h"
#include "net/csm_chain.h"
#include "net/srv_candidate.h"

#include "vlmmsg.h"

// The modules see the runtime's credential through the interface's own record.
static_assert(sizeof(csm_credential) == sizeof(asf_credential));
// sess_begin casts asf_credential pointers to csm_credential, so a change to either layout has to
// stop the build here.
static_assert(offsetof(csm_credential, user) == offsetof(asf_credential, user));
static_assert(offsetof(csm_credential, password) == offsetof(asf_credential, password));
static_assert(offsetof(csm_credential, local) == offsetof(asf_credential, local));

namespace {

// Atomic because it can be replaced while other threads are checking logins; null selects
// login_check.
std::atomic<csm_login_check_fn> login_override{nullptr};

int32_t session_login_check(const char *user, const char *password, const char *client_host, uint32_t trust,
                            int32_t *uid, int32_t *gid, char *name, size_t name_size)
{
    // Loaded once, so the null test and the call see the same function even if csm_set_login_check
    // runs in between.
    const csm_login_check_fn f = login_override.load();
    return (f != nullptr ? f : login_check)(user, password, client_host, trust, uid, gid, name, name_size);
}

// Static, so args->callbacks stays valid after the handshake and is not cleared with the lent
// records.
const csm_callbacks session_callbacks = {session_login_check, rgetmsg};

// The module list sessions are built from: the process's configuration unless a test set one.
csm_list *modules_override = nullptr;

// Clears oserr along with setting the code, so that a system error from an earlier failure is not
// reported with this one. The text in errstr is left alone.
int32_t sess_fail(asf_callctl *ctl, int32_t code)
{
    if (ctl != nullptr) {
        ctl->asfcode = code;
        ctl->oserr = 0;
    }
    return -1;
}

asfc_state *sess_state(asf_callctl *ctl)
{
    return ctl != nullptr ? asfc_state_of(ctl->ascid) : nullptr;
}

void sess_args_free(csm_sessargs *args)
{
    if (args == nullptr)
        return;
    asfc_wipe(args, sizeof *args);
    csm_services_get()->memory->mem_free(args);
}

// Builds the context, binds it to the association, runs the handshake of the chosen side and then
// drops the lent records. The pointer given back in args_out still belongs to the context and dies
// in csm_callctx_free, so the caller must not free it.
int32_t sess_begin(asf_callctl *ctl, int32_t side, const asf_credential *local_cred,
                   const asf_clientinfo *client, const asf_conninfo *local_ci,
                   const asf_credential *peer_cred, const asf_clientinfo *peer_client,
                   const asf_conninfo *peer_ci, const char *server_name, const void *address,
                   const srv_candidate *entry, const char *module_text, int32_t flags,
                   csm_sessargs **args_out)
{
    // Cleared before the first check, so every failure leaves the caller with null.
    if (args_out != nullptr)
        *args_out = nullptr;
    asfc_state *st = sess_state(ctl);
    if (st == nullptr)
        return sess_fail(ctl, ASF_E_NOASSOC);
    if (local_cred == nullptr)
        return sess_fail(ctl, ASF_E_BADARG);
    if (module_text == nullptr)
        return sess_fail(ctl, CSM_E_NOTEXT);
    // An association carries one session at a time; replacing it here would lose the old context
    // and its chain.
    if (st->csm != nullptr)
        return sess_fail(ctl, CSM_E_HAVE_SESSION);
    csm_callctx *ctx = csm_callctx_new();
    auto *args = static_cast<csm_sessargs *>(csm_services_get()->memory->mem_alloc(sizeof(csm_sessargs)));
    // Both allocations are made before either is tested, so one branch cleans up whichever
    // succeeded; both free functions accept null.
    if (ctx == nullptr || args == nullptr) {
        csm_callctx_free(ctx);
        sess_args_free(args);
        return sess_fail(ctl, ASF_E_NOMEM);
    }
    args->local_cred = reinterpret_cast<const csm_credential *>(local_cred);
    args->local_conninfo = local_ci;
    args->local_client = client;
    args->peer_cred = reinterpret_cast<const csm_credential *>(peer_cred);
    args->peer_conninfo = peer_ci;
    args->peer_client = peer_client;
    args->server_name = server_name;
    args->address = address;
    args->server_entry = entry;
    args->callbacks = &session_callbacks;
    if (side == CSM_SIDE_SERVER && peer_client != nullptr)
        args->peer_host = peer_client->texts[0];
    // From here the context owns args and csm_callctx_free frees them, so later failure paths must
    // not free them separately.
    ctx->args = args;
    ctx->io.ctl = ctl;
    ctx->io.write = csm_tail_write;
    ctx->io.read = csm_tail_read;
    ctx->io.flush = csm_tail_flush;
    ctx->state = CSM_SS_CREATED;
    // The handshake reads and writes through the connect state's session.
    st->csm = ctx;
    csm_error err{};
    csm_list *mods = modules_override != nullptr ? modules_override : csm_config_list();
    // Only the client's handshake takes flags; the server's accept has no such parameter, and
    // asfcsm_begin_server passes 0.
    int32_t rc = side == CSM_SIDE_CLIENT
                     ? csm_chain_init(&ctx->chain, mods, &ctx->io, args, module_text, flags,
                                      &ctx->transform, &err)
                     : csm_chain_accept(&ctx->chain, mods, &ctx->io, args, module_text,
                                        &ctx->transform, &err);
    if (rc != 0) {
        // Unbound before the context is freed, so the association never points at freed memory.
        st->csm = nullptr;
        // Saved now because asfcsm_error_to_call overwrites asfcode. If the tail left code X there
        // and the chain reports CSM_E_READ with second 0, the caller sees asfcode CSM_E_READ and
        // oserr X.
        const int32_t lower = ctl->asfcode;
        asfcsm_error_to_call(ctl, &err);
        // A tail that failed below says why in the call block's own code.
        if ((err.code == CSM_E_READ || err.code == CSM_E_SHORT_WRITE) && lower != 0 && err.second == 0)
            ctl->oserr = lower;
        csm_callctx_free(ctx);
        return -1;
    }
    // The records were lent for the handshake only.
    args->local_cred = args->peer_cred = nullptr;
    // args lives as long as the session, while these records belong to the caller, so pointers
    // kept here could outlast what they point to.
    args->local_conninfo = args->peer_conninfo = nullptr;
    args->local_client = args->peer_client = nullptr;
    args->server_name = nullptr;
    args->peer_host = nullptr;
    args->address = args->server_entry = nullptr;
    // The chain still holds output after the handshake; the flag makes the first asfcsm_receive
    // fetch it before reading from the connection.
    ctx->handshake_data = err.result == CSM_RESULT_MORE_OUTPUT ? 1 : 0;
    ctx->state = CSM_SS_IDLE;
    if (args_out != nullptr)
        *args_out = args;
    ctl->asfcode = 0;
    return 0;
}

// Entry point of the calls that work on a session. The tail functions report through io.ctl, so it
// has to be pointed at the control block of the current call, which may differ from that of the
// previous one.
csm_callctx *sess_enter(asf_callctl *ctl)
{
    csm_callctx *ctx = asfcsm_of(ctl);
    if (ctx != nullptr)
        ctx->io.ctl = ctl;
    return ctx;
}

// The last delivered output goes back to the chain.
void sess_release_received(csm_callctx *ctx)
{
    if (ctx->recv_out == nullptr || ctx->chain == nullptr)
        return;
    // An error in giving the buffer back is dropped. The pointer is cleared either way, so the
    // same buffer is not released twice. The 0 names the receiving side; sess_release_sent passes
    // 1.
    csm_error err{};
    csm_chain_release_buffer(ctx->chain, ctx->recv_out, 0, &err);
    ctx->recv_out = nullptr;
}

void sess_release_sent(csm_callctx *ctx)
{
    if (ctx->send_out == nullptr || ctx->chain == nullptr)
        return;
    csm_error err{};
    csm_chain_release_buffer(ctx->chain, ctx->send_out, 1, &err);
    ctx->send_out = nullptr;
}

} // namespace

// Null restores the process's configured list. This is a plain pointer, unlike login_override, so
// set it while no other thread is beginning a session.
void csm_session_modules_set(csm_list *list) { modules_override = list; }

csm_callctx *csm_callctx_new()
{
    return static_cast<csm_callctx *>(csm_services_get()->memory->mem_alloc(sizeof(csm_callctx)));
}

void csm_callctx_free(csm_callctx *ctx)
{
    if (ctx == nullptr)
        return;
    // The chain goes first, while the args and io it was started with still exist. Its error has
    // no one to go to and is dropped.
    if (ctx->chain != nullptr) {
        csm_error err{};
        csm_chain_free(&ctx->chain, nullptr, &err);
    }
    sess_args_free(ctx->args);
    csm_tail_release(&ctx->io);
    asfc_wipe(ctx, sizeof *ctx);
    csm_services_get()->memory->mem_free(ctx);
}

// Plain lookup that leaves io.ctl alone, which suits queries such as asfcsm_wraps_send; calls that
// do input or output use sess_enter.
csm_callctx *asfcsm_of(asf_callctl *ctl)
{
    asfc_state *st = sess_state(ctl);
    return st != nullptr ? static_cast<csm_callctx *>(st->csm) : nullptr;
}

int32_t asfcsm_begin_client(asf_callctl *ctl, const asf_credential *local_cred,
                            const asf_clientinfo *client, const asf_conninfo *local_ci,
                            const asf_credential *peer_cred, const asf_clientinfo *peer_client,
                            const asf_conninfo *peer_ci, const char *server_name,
                            const void *address, const srv_candidate *entry,
                            const char *module_text, int32_t flags, csm_sessargs **args_out)
{
    return sess_begin(ctl, CSM_SIDE_CLIENT, local_cred, client, local_ci, peer_cred, peer_client,
                      peer_ci, server_name, address, entry, module_text, flags, args_out);
}

int32_t asfcsm_begin_server(asf_callctl *ctl, const asf_credential *local_cred,
                            const asf_clientinfo *client, const asf_conninfo *local_ci,
                            const asf_credential *peer_cred, const asf_clientinfo *peer_client,
                            const asf_conninfo *peer_ci, const char *server_name,
                            const void *address, const srv_candidate *entry,
                            const char *module_text, csm_sessargs **args_out)
{
    return sess_begin(ctl, CSM_SIDE_SERVER, local_cred, client, local_ci, peer_cred, peer_client,
                      peer_ci, server_name, address, entry, module_text, 0, args_out);
}

// Runs a state machine from idle through wrapping and writing back to idle, and returns 0 only
// when all the output for this buffer is written. When the chain has more output for the same
// input, wrapping and writing repeat within the one call.
int32_t asfcsm_send(asf_callctl *ctl, rscbufctl *buf)
{
    // The size is signed, so the test refuses negative values as well as zero, before the cast to
    // an unsigned length below.
    if (buf == nullptr || buf->p == nullptr || buf->size <= 0)
        return sess_fail(ctl, ASF_E_BADARG);
    csm_callctx *ctx = sess_enter(ctl);
    if (ctx == nullptr)
        return sess_fail(ctl, CSM_E_NO_SESSION);
    for (;;) {
        switch (ctx->state) {
        case CSM_SS_IDLE:
            // Remembered so that a repeated call after an interruption can be recognised. Address
            // and size are compared, not the content, so the caller must leave the bytes
            // unchanged.
            ctx->pending_data = buf->p;
            ctx->pending_size = buf->size;
            ctx->send_in.data = buf->p;
            ctx->send_in.length = static_cast<uint32_t>(buf->size);
            ctx->continuation = 0;
            ctx->state = CSM_SS_WRAPPING;
            break;
        case CSM_SS_WRAPPING: {
            csm_error err{};
            csm_buffer *out = nullptr;
            if (csm_chain_send(ctx->chain, &ctx->send_in, &out, &err) != 0) {
                asfcsm_error_to_call(ctl, &err);
                ctx->state = CSM_SS_IDLE;
                return -1;
            }
            // An unexpected result may still come with a buffer, so it is put in send_out for
            // sess_release_sent to return to the chain before failing.
            if (err.result != CSM_RESULT_DONE && err.result != CSM_RESULT_MORE_OUTPUT) {
                ctx->send_out = out;
                sess_release_sent(ctx);
                ctx->state = CSM_SS_IDLE;
                return sess_fail(ctl, CSM_E_RESULT);
            }
            // A value of 2 means the chain must be called again with the same send_in. For two
            // pieces: MORE_OUTPUT sets 2, the first is written, the state returns to wrapping,
            // DONE sets 0, the second is written and the call returns 0.
            ctx->continuation = err.result == CSM_RESULT_MORE_OUTPUT ? 2 : 0;
            ctx->send_out = out;
            ctx->state = CSM_SS_WRITING;
            break;
        }
        case CSM_SS_WRITING: {
            // A module may produce nothing to write; the empty output is given back and the loop
            // goes on with the next piece or finishes.
            if (ctx->send_out == nullptr || ctx->send_out->length == 0) {
                sess_release_sent(ctx);
                ctx->state = ctx->continuation == 2 ? CSM_SS_WRAPPING : CSM_SS_IDLE;
                if (ctx->state == CSM_SS_IDLE) {
                    ctl->asfcode = 0;
                    return 0;
                }
                break;
            }
            const int32_t n = csm_tail_write(&ctx->io, ctx->send_out);
            // Only the full count is success: for a length of 100, both 40 and -1 fall through to
            // the checks for interruption and failure.
            if (n == static_cast<int32_t>(ctx->send_out->length)) {
                sess_release_sent(ctx);
                if (ctx->continuation == 2) {
                    ctx->state = CSM_SS_WRAPPING;
                    break;
                }
                ctx->state = CSM_SS_IDLE;
                ctl->asfcode = 0;
                return 0;
            }
            if (ctx->io.state == CSM_TAIL_INTERRUPTED) {
                // send_out is deliberately not released: the repeated call must continue with the
                // same wrapped output, because wrapping the data again would run it through the
                // modules twice.
                ctx->state = CSM_SS_SEND_INTERRUPTED;
                ctl->asfcode = ASF_TIMEDOUT;
                return -1;
            }
            // With more pieces outstanding the message is cut off in the middle, so the session is
            // marked failed and further sends are refused.
            ctx->state = ctx->continuation == 2 ? CSM_SS_FAILED : CSM_SS_IDLE;
            sess_release_sent(ctx);
            // A code already in the call block says more than the general one, so it is kept.
            if (ctl->asfcode == 0)
                ctl->asfcode = CSM_E_SHORT_WRITE;
            return -1;
        }
        case CSM_SS_SEND_INTERRUPTED:
            // The earlier output may be partly written, so another message cannot take its place.
            // After an interruption at size 500, a repeat with size 400 at the same address fails
            // the session.
            if (buf->p != ctx->pending_data || buf->size != ctx->pending_size) {
                ctx->state = CSM_SS_FAILED;
                sess_release_sent(ctx);
                return sess_fail(ctl, CSM_E_OTHER_BUFFER);
            }
            // Goes straight back to writing, without a second pass through the chain.
            ctx->state = CSM_SS_WRITING;
            break;
        // Reached when the session has failed, the peer has ended, or a receive still has output
        // to deliver. The state is left as it is, whereas asfcsm_receive marks the session failed.
        default:
            return sess_fail(ctl, CSM_E_SESSION_STATE);
        }
    }
}

// Delivers one piece of output per call, through a view inside the context that points at the
// chain's own buffer. The data stays valid until the next receive or the end of the session, and
// the caller must not free it.
int32_t asfcsm_receive(asf_callctl *ctl, rscbufctl **out)
{
    if (out == nullptr)
        return sess_fail(ctl, ASF_E_BADARG);
    *out = nullptr;
    csm_callctx *ctx = sess_enter(ctl);
    if (ctx == nullptr)
        return sess_fail(ctl, CSM_E_NO_SESSION);
    for (;;) {
        switch (ctx->state) {
        case CSM_SS_IDLE:
            if (ctx->handshake_data != 0) {
                // The handshake read more than its tokens: that data comes first.
                ctx->handshake_data = 0;
                // An empty input lets the chain hand out what it already holds, without a read
                // that might block waiting for the peer.
                ctx->empty = csm_buffer{};
                ctx->recv_in = &ctx->empty;
                ctx->continuation = 0;
                ctx->state = CSM_SS_UNWRAPPING;
                break;
            }
            // Data from the previous call stays usable up to this point; it is returned only when
            // the next read is about to begin.
            sess_release_received(ctx);
            ctx->state = CSM_SS_READING;
            break;
        case CSM_SS_READING: {
            csm_buffer *b = nullptr;
            if (csm_tail_read(&ctx->io, &b) < 0 || b == nullptr) {
                ctx->state = CSM_SS_IDLE;
                if (ctl->asfcode == 0)
                    ctl->asfcode = CSM_E_READ;
                return -1;
            }
            ctx->recv_in = b;
            ctx->state = CSM_SS_UNWRAPPING;
            break;
        }
        case CSM_SS_UNWRAPPING: {
            // On a repeated pass, 1 after a request for more input or 2 after a piece with more to
            // follow, the previous output must go back before recv_out takes a new one.
            if (ctx->continuation == 1 || ctx->continuation == 2)
                sess_release_received(ctx);
            csm_error err{};
            csm_buffer *o = nullptr;
            if (csm_chain_receive(ctx->chain, ctx->recv_in, &o, &err) != 0) {
                asfcsm_error_to_call(ctl, &err);
                // An ended peer gets its own state, which asfcsm_end accepts as a proper place to
                // finish; another error returns to idle.
                ctx->state = err.code == CSM_E_PEER_ENDED ? CSM_SS_PEER_ENDED : CSM_SS_IDLE;
                return -1;
            }
            if (err.result == CSM_RESULT_MORE_INPUT || (err.result == CSM_RESULT_DONE &&
                                                        (o == nullptr || o->length == 0))) {
                // Nothing whole yet: read on.
                if (o != nullptr) {
                    // Routed through recv_out so that sess_release_received returns the unused
                    // output to the chain.
                    ctx->recv_out = o;
                    sess_release_received(ctx);
                }
                ctx->continuation = 1;
                ctx->state = CSM_SS_READING;
                break;
            }
            if (err.result != CSM_RESULT_DONE && err.result != CSM_RESULT_MORE_OUTPUT) {
                ctx->state = CSM_SS_IDLE;
                return sess_fail(ctl, CSM_E_RESULT);
            }
            ctx->recv_out = o;
            ctx->view = rscbufctl{};
            ctx->view.p = static_cast<char *>(o != nullptr ? o->data : nullptr);
            // A missing output gives a view with a null pointer and size 0. This can reach the
            // caller only with MORE_OUTPUT, since an empty DONE reads on above.
            ctx->view.size = o != nullptr ? static_cast<int32_t>(o->length) : 0;
            ctx->view.type = -1;
            ctx->view.buff = ctx->view.p;
            ctx->view.lbuff = ctx->view.size;
            if (err.result == CSM_RESULT_DONE) {
                ctx->continuation = 0;
                ctx->state = CSM_SS_IDLE;
            } else {
                // The state stays at unwrapping, so the next call asks the chain again with the
                // same recv_in and does not read. An input holding three pieces takes three calls:
                // MORE_OUTPUT, MORE_OUTPUT, DONE. Until the last one asfcsm_send refuses, and
                // asfcsm_end fails the session.
                ctx->continuation = 2;
            }
            *out = &ctx->view;
            ctl->asfcode = 0;
            return 0;
        }
        default:
            ctx->state = CSM_SS_FAILED;
            return sess_fail(ctl, CSM_E_SESSION_STATE);
        }
    }
}

// Orderly end, allowed only when idle or after the peer has ended. If it fails the context stays
// bound to the association, and asfcsm_abort is what then frees it.
int32_t asfcsm_end(asf_callctl *ctl)
{
    asfc_state *st = sess_state(ctl);
    if (st == nullptr)
        return sess_fail(ctl, ASF_E_BADARG);
    csm_callctx *ctx = sess_enter(ctl);
    if (ctx == nullptr)
        return sess_fail(ctl, CSM_E_NO_SESSION);
    if (ctx->chain == nullptr) {
        st->csm = nullptr;
        csm_callctx_free(ctx);
        return 0;
    }
    if (ctx->state != CSM_SS_IDLE && ctx->state != CSM_SS_PEER_ENDED) {
        ctx->state = CSM_SS_FAILED;
        return sess_fail(ctl, CSM_E_SESSION_STATE);
    }
    // The release goes through the chain, so it has to come before the chain is deleted.
    sess_release_received(ctx);
    csm_error err{};
    if (csm_chain_delete(&ctx->chain, &err) != 0) {
        asfcsm_error_to_call(ctl, &err);
        ctx->state = CSM_SS_FAILED;
        return -1;
    }
    st->csm = nullptr;
    csm_callctx_free(ctx);
    ctl->asfcode = 0;
    return 0;
}

// Drops the session from whatever state it is in. It returns 0 when there is none, so a second
// abort does no harm, and also when freeing the chain reports an error.
int32_t asfcsm_abort(asf_callctl *ctl)
{
    asfc_state *st = sess_state(ctl);
    if (st == nullptr)
        return sess_fail(ctl, ASF_E_BADARG);
    csm_callctx *ctx = sess_enter(ctl);
    if (ctx == nullptr)
        return 0;
    ctx->state = CSM_SS_FAILED;
    // From here asfcsm_of finds no session on this association, even while the chain is being torn
    // down.
    st->csm = nullptr;
    // An abort usually follows a failure whose code the caller still wants. Teardown may change
    // asfcode, so the old value is put back unless freeing the chain has an error of its own.
    const int32_t kept = ctl->asfcode;
    if (ctx->chain != nullptr) {
        csm_error err{};
        if (csm_chain_free(&ctx->chain, nullptr, &err) != 0)
            asfcsm_error_to_call(ctl, &err);
        else
            ctl->asfcode = kept;
    }
    csm_callctx_free(ctx);
    return 0;
}

int32_t asfcsm_release(asf_callctl *ctl, csm_buffer *buf, int32_t side)
{
    csm_callctx *ctx = sess_enter(ctl);
    if (ctx == nullptr)
        return sess_fail(ctl, CSM_E_NO_SESSION);
    csm_error err{};
    // Any side other than 0 is passed on as 1, the sending side.
    if (csm_chain_release_buffer(ctx->chain, buf, side == 0 ? 0 : 1, &err) != 0) {
        asfcsm_error_to_call(ctl, &err);
        return -1;
    }
    // If this was the context's own last output it must be forgotten, or sess_release_received
    // would return it a second time.
    if (side == 0 && buf == ctx->recv_out)
        ctx->recv_out = nullptr;
    if (side != 0 && buf == ctx->send_out)
        ctx->send_out = nullptr;
    return 0;
}

// Needs an association but no session: the buffer is reset and then parked as the association's
// send buffer. Any failure to park comes back as -1.
int32_t asfcsm_give_back_send_buffer(asf_callctl *ctl, rscbufctl *buf)
{
    if (ctl == nullptr || ctl->ascid == nullptr || buf == nullptr)
        return sess_fail(ctl, ASF_E_BADARG);
    asf_buf_reset(buf);
    return asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, buf) == 0 ? 0 : -1;
}

int32_t asfcsm_active(asf_callctl *ctl) { return asfcsm_of(ctl) != nullptr ? 1 : 0; }

// The transform bits were filled in by the chain during the handshake. Without a session the
// answer is 0, the same as for modules that leave the data unchanged.
int32_t asfcsm_wraps_send(asf_callctl *ctl)
{
    csm_callctx *ctx = asfcsm_of(ctl);
    return ctx != nullptr && (ctx->transform & CSM_WRAPS) != 0 ? 1 : 0;
}

int32_t asfcsm_wraps_receive(asf_callctl *ctl)
{
    csm_callctx *ctx = asfcsm_of(ctl);
    return ctx != nullptr && (ctx->transform & CSM_UNWRAPS) != 0 ? 1 : 0;
}

void asfcsm_error_to_call(asf_callctl *ctl, const csm_error *err) { csm_error_to_call(ctl, err); }

// Null brings back login_check. The change applies from the next login check, including those of
// sessions already begun.
void csm_set_login_check(csm_login_check_fn fn) { login_override.store(fn); }
