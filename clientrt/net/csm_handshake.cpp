// The module chain's handshakes (client and server), its orderly deletion and its abort.
// Each module in turn, from HEAD towards TAIL, runs its handshake with its peer; its tokens
// travel through the modules already established.  Tokens are never logged.
#include <cstring>

#include "net/csm_chain.h"

namespace {

// Brings up and takes down the security contexts of a chain's modules by calling each module
// repeatedly and moving its tokens through the chain. The state a module reports becomes its
// object's top frame, and the client, server and delete loops steer by that frame. A module's
// handshake starts only once the modules nearer HEAD are up, because its tokens pass through them;
// deletion walks from the last object back for the same reason. A failed module handshake, like
// deletion or freeing whether it succeeds or not, leaves the caller's chain pointer null.
constexpr int32_t hs_toward_head = CSM_BACKWARD;
constexpr int32_t hs_toward_tail = CSM_FORWARD;

// The frame a handshake or delete call's continuation code gives; -1 for an unknown code.
int32_t hs_frame_from_code(csm_obj *o, csm_frame *f, int32_t *result, csm_error *err)
{
    // The three values are call, out and in. Call 1 asks for another call of the module, out 0
    // means a token is to be sent, and in 1 means that the next call needs no new token from the
    // peer. So TOKEN_AGAIN gives 1, 0, 1 and DONE gives 0, 1, 0.
    switch (o->status.state) {
    case CSM_STATE_DONE:
        csm_set_frame(f, 0, 1, 0);
        return 0;
    case CSM_STATE_DONE_MORE:
        csm_set_frame(f, 0, 1, 0);
        // Nothing sets the result back, so one module that ends with DONE_MORE is enough for
        // hs_run to report more output, whatever later modules say. Deletion passes null here.
        if (result != nullptr)
            *result = CSM_RESULT_MORE_OUTPUT;
        return 0;
    case CSM_STATE_TOKEN:
        csm_set_frame(f, 1, 0, 0);
        return 0;
    case CSM_STATE_TOKEN_AGAIN:
        csm_set_frame(f, 1, 0, 1);
        return 0;
    case CSM_STATE_NEED_INPUT:
        csm_set_frame(f, 1, 1, 0);
        return 0;
    default:
        return csm_error_set(err, CSM_E_CONTINUATION, o->entry->name, static_cast<long>(o->status.state));
    }
}

// The module's token through the established modules to HEAD and onto the association,
// as often as HEAD gets more.
int32_t hs_send_token(csm_chain *c, csm_obj *o, csm_error *err)
{
    if (csm_lend(c, o, csm_top(o)->output, err) != 0)
        return -1;
    // One pump and one write happen in any case. Another round follows only while HEAD's frame has
    // in at 1 and the module's own frame still has out at 0.
    do {
        if (csm_pump(c, o, hs_toward_head, err) != 0 || csm_write_head(c, err) != 0)
            return -1;
    } while (csm_top(c->head)->in == 1 && csm_top(o)->out == 0);
    // Remembered for the object's lifetime in the handshake: hs_client_module lets a module wait
    // for input without a token of its own only after this is set.
    o->sent_token = 1;
    return 0;
}

// Reads from the association until the object holds the peer's next token, which it
// takes as its input (with the token's giver).
int32_t hs_read_token(csm_chain *c, csm_obj *o, csm_buffer **input, csm_obj **giver, csm_error *err)
{
    csm_frame *f = csm_top(o);
    for (;;) {
        // The pump starts at HEAD, so what was read passes the modules in between before it
        // reaches this object's frame. One read may bring less than a whole token, hence the loop.
        if (csm_read_head(c, err) != 0 || csm_pump(c, c->head, hs_toward_tail, err) != 0)
            return -1;
        f = csm_top(o);
        if (f->out == 0)
            break;
        // Still no token: HEAD is flushed before the next read, so that output left there by the
        // pump is not held back while this side waits for the peer.
        if (csm_flush_head(c, err) != 0)
            return -1;
    }
    *input = f->output;
    *giver = static_cast<csm_obj *>(f->giver);
    // The caller now holds the buffer and owes it to the giver through hs_give_input. Emptying the
    // frame and setting out to 1 keeps the same token from being taken twice.
    f->output = nullptr;
    f->giver = nullptr;
    f->out = 1;
    return 0;
}

// Returns a peer token to the object that gave it. Both pointers are cleared before the return is
// tried, so a repeated call does nothing, even after a failure; the loops and their error exits
// rely on this.
int32_t hs_give_input(csm_chain *c, csm_buffer **input, csm_obj **giver, csm_error *err)
{
    if (*input == nullptr)
        return 0;
    csm_buffer *b = *input;
    csm_obj *g = *giver;
    *input = nullptr;
    *giver = nullptr;
    return csm_give_back(c, g, b, err);
}

// A module whose handshake is complete: established, with its service flags.
int32_t hs_established(csm_obj *o, int32_t *transform, csm_error *err)
{
    o->phase = CSM_PH_UP;
    const csm_iface *f = o->entry->iface;
    // A module that cannot be asked about its context is taken to wrap and unwrap; one that can be
    // asked starts from 0 and counts only for what it reports.
    int32_t flags = CSM_WRAPS | CSM_UNWRAPS;
    if (f->csm_inquire_context != nullptr) {
        flags = 0;
        if (f->csm_inquire_context(o->sec_ctx, &flags, &o->status) != 0)
            return csm_error_from_status(err, &o->status);
    }
    // The chain's flags are the union over the modules, except that a CSM_KEEP_FLAGS bit is
    // dropped at each module whose entry lacks it. If the first module reports such a bit and the
    // second entry does not have it, the bit is gone after the second.
    o->service_flags = flags;
    *transform |= flags;
    *transform &= ~(CSM_KEEP_FLAGS & ~o->entry->flags);
    return 0;
}

// A handshake that failed: the modules' contexts are discarded and the chain freed.
void hs_discard(csm_chain **chain)
{
    csm_chain *c = *chain;
    if (c == nullptr)
        return;
    // Lent buffers go back first, while the contexts of the modules that gave them still exist.
    csm_give_back_all(c);
    for (csm_node *n = c->objects->last; n != nullptr; n = n->prev) {
        auto *o = static_cast<csm_obj *>(n->item);
        if (o->kind != CSM_OBJ_MODULE || o->sec_ctx == nullptr)
            continue;
        if (o->entry->iface->csm_free_sec_context != nullptr)
            o->entry->iface->csm_free_sec_context(&o->sec_ctx, nullptr, &o->status);
    }
    csm_chain_destroy(c);
    *chain = nullptr;
}

csm_obj *hs_obj(csm_node *n) { return static_cast<csm_obj *>(n->item); }

// Runs one module as the side that speaks first: the first call has no input, and each later one
// gets the peer's latest token. The input stays held across a TOKEN_AGAIN call and is given back
// before the next read.
int32_t hs_client_module(csm_chain *c, csm_obj *o, csm_sessargs *args, int32_t flags,
                         int32_t *transform, int32_t *result, csm_error *err)
{
    const csm_iface *fi = o->entry->iface;
    csm_buffer *input = nullptr;
    csm_obj *giver = nullptr;
    // Options given for the connection replace the entry's as a whole; the two are not merged.
    const char *opts = o->conn_options != nullptr ? o->conn_options : o->entry->conn_options;
    int32_t rc = 0;
    // A module without this function exchanges no tokens and goes straight to hs_established.
    while (fi->csm_init_sec_context != nullptr) {
        csm_frame *f = csm_top(o);
        f->output = nullptr;
        o->status = csm_status{};
        if (fi->csm_init_sec_context(&o->sec_ctx, o->entry->module_ctx, args, input, &f->output,
                                     flags, opts, &o->status) != 0) {
            rc = csm_error_from_status(err, &o->status);
            break;
        }
        if (hs_frame_from_code(o, f, result, err) != 0) {
            rc = -1;
            break;
        }
        if (f->out != 0) {
            if (f->output != nullptr) {
                // A module that said "no token" and made one anyway gets it back.
                csm_lend(c, o, f->output, err);
                csm_give_back(c, o, f->output, err);
                f->output = nullptr;
            }
            if ((rc = hs_give_input(c, &input, &giver, err)) != 0)
                break;
            if (f->call == 0)
                break;
            // The module wants an answer although it has sent nothing the peer could answer.
            // Reading now could wait forever, so it is an error.
            if (o->sent_token == 0) {
                rc = csm_error_set(err, CSM_E_EARLY_CALL);
                break;
            }
        } else {
            if (f->output == nullptr) {
                f->out = 1;
            } else if ((rc = hs_send_token(c, o, err)) != 0) {
                break;
            }
            // TOKEN_AGAIN: the module is called again with the same input and nothing is read. A
            // last token can go out this way: TOKEN_AGAIN sends it, then DONE ends the loop.
            if (csm_top(o)->in == 1)
                continue;
        }
        if ((rc = hs_give_input(c, &input, &giver, err)) != 0)
            break;
        if ((rc = hs_read_token(c, o, &input, &giver, err)) != 0)
            break;
    }
    if (rc != 0) {
        // The error that ended the loop is the one to report, so this return gets no err.
        hs_give_input(c, &input, &giver, nullptr);
        return -1;
    }
    return hs_established(o, transform, err);
}

// Mirrors hs_client_module, but reads before the first call, since the client speaks first. The
// flag again skips that read when the module has more to send for the input it already holds.
int32_t hs_server_module(csm_chain *c, csm_obj *o, csm_sessargs *args, int32_t *transform,
                         int32_t *result, csm_error *err)
{
    const csm_iface *fi = o->entry->iface;
    csm_buffer *input = nullptr;
    csm_obj *giver = nullptr;
    const char *opts = o->conn_options != nullptr ? o->conn_options : o->entry->conn_options;
    csm_node *self = nullptr;
    for (csm_node *n = c->objects->first; n != nullptr; n = n->next)
        if (n->item == o)
            self = n;
    int32_t rc = 0;
    bool again = false;
    while (fi->csm_accept_sec_context != nullptr) {
        if (!again && (rc = hs_read_token(c, o, &input, &giver, err)) != 0)
            break;
        csm_frame *f = csm_top(o);
        f->output = nullptr;
        o->status = csm_status{};
        if (fi->csm_accept_sec_context(&o->sec_ctx, o->entry->module_ctx, args, input, &f->output,
                                       opts, &o->status) != 0) {
            rc = csm_error_from_status(err, &o->status);
            break;
        }
        if ((rc = hs_frame_from_code(o, f, result, err)) != 0)
            break;
        // No token to send: either the state says so, or it promised one and left the output null.
        // Out is set to 1 so that the frame agrees in both cases.
        if (f->out != 0 || f->output == nullptr) {
            f->out = 1;
            if (f->output != nullptr) {
                csm_lend(c, o, f->output, err);
                csm_give_back(c, o, f->output, err);
                f->output = nullptr;
            }
            if ((rc = hs_give_input(c, &input, &giver, err)) != 0)
                break;
            csm_set_frame(csm_top(c->head), 0, 1, 0);
            if (f->call == 0)
                break;
            again = false;
            continue;
        }
        // The token goes out with fresh frames on the objects between the module and
        // HEAD, so that what they held stays as it was.
        for (csm_node *n = self->prev; n != nullptr; n = n->prev)
            if ((rc = csm_push(hs_obj(n), false, err)) != 0)
                break;
        if (rc != 0)
            break;
        // The frame is marked as not saved only while its token is being sent; the mark is set
        // again after the pops, on failure too.
        f->saved = 0;
        rc = hs_send_token(c, o, err);
        // The pops cover the same objects as the pushes and come before rc is looked at, so a
        // failed send also uncovers the earlier frames.
        for (csm_node *n = self->prev; n != nullptr; n = n->prev)
            csm_pop(hs_obj(n));
        csm_top(o)->saved = 1;
        if (rc != 0)
            break;
        if (csm_top(o)->in == 1) {
            again = true;
            continue;
        }
        if ((rc = hs_give_input(c, &input, &giver, err)) != 0)
            break;
        again = false;
    }
    if (rc != 0) {
        hs_give_input(c, &input, &giver, nullptr);
        return -1;
    }
    hs_give_input(c, &input, &giver, err);
    return hs_established(o, transform, err);
}

// Common to both sides: builds the chain, then completes each module's handshake before the next
// begins. One failure discards the whole chain, including modules already up. Unlike transform,
// err must not be null, as its result is written directly.
int32_t hs_run(csm_chain **chain, csm_list *modules, csm_tailio *io, csm_sessargs *args,
               const char *module_text, int32_t side, int32_t flags, int32_t *transform,
               csm_error *err)
{
    if (csm_chain_new(chain, modules, io, module_text, side, err) != 0)
        return -1;
    csm_chain *c = *chain;
    if (transform != nullptr)
        *transform = 0;
    int32_t local_transform = 0;
    int32_t *tf = transform != nullptr ? transform : &local_transform;
    int32_t result = CSM_RESULT_DONE;
    err->result = CSM_RESULT_DONE;
    for (csm_node *n = c->objects->first; n != nullptr; n = n->next) {
        csm_obj *o = hs_obj(n);
        if (o->kind != CSM_OBJ_MODULE)
            continue;
        int32_t rc = side == CSM_SIDE_CLIENT ? hs_client_module(c, o, args, flags, tf, &result, err)
                                             : hs_server_module(c, o, args, tf, &result, err);
        if (rc != 0) {
            hs_discard(chain);
            return -1;
        }
    }
    err->result = result;
    c->recv_result = CSM_RESULT_DONE;
    c->send_result = CSM_RESULT_DONE;
    return 0;
}

} // namespace

int32_t csm_chain_init(csm_chain **chain, csm_list *modules, csm_tailio *io, csm_sessargs *args,
                       const char *module_text, int32_t flags, int32_t *transform, csm_error *err)
{
    return hs_run(chain, modules, io, args, module_text, CSM_SIDE_CLIENT, flags, transform, err);
}

int32_t csm_chain_accept(csm_chain **chain, csm_list *modules, csm_tailio *io,
                         csm_sessargs *args, const char *module_text, int32_t *transform,
                         csm_error *err)
{
    // The 0 stands in for flags, which hs_run hands to client modules only.
    return hs_run(chain, modules, io, args, module_text, CSM_SIDE_SERVER, 0, transform, err);
}

int32_t csm_chain_delete(csm_chain **chain, csm_error *err)
{
    csm_chain *c = chain != nullptr ? *chain : nullptr;
    if (c == nullptr)
        return csm_error_set(err, CSM_E_NOCHAIN);
    int32_t rc = 0;
    csm_buffer *input = nullptr;
    csm_obj *giver = nullptr;
    // From the last object back, because a module's closing tokens still need the modules nearer
    // HEAD to carry them.
    for (csm_node *n = c->objects->last; n != nullptr && rc == 0; n = n->prev) {
        csm_obj *o = hs_obj(n);
        if (o->kind != CSM_OBJ_MODULE)
            continue;
        const csm_iface *fi = o->entry->iface;
        if (fi->csm_delete_sec_context == nullptr || o->service_flags == 0 ||
            o->phase == CSM_PH_CLOSED) {
            // A context that ended by itself, or that cannot be ended in order, is
            // discarded: the module's memory for it goes.
            if (o->sec_ctx != nullptr && fi->csm_free_sec_context != nullptr)
                fi->csm_free_sec_context(&o->sec_ctx, nullptr, &o->status);
            o->phase = CSM_PH_CLOSED;
            continue;
        }
        while (o->phase != CSM_PH_CLOSED) {
            csm_frame *f = csm_top(o);
            f->output = nullptr;
            o->status = csm_status{};
            if (fi->csm_delete_sec_context(&o->sec_ctx, input, &f->output, &o->status) != 0) {
                rc = csm_error_from_status(err, &o->status);
                break;
            }
            // More output has no meaning for a context that is ending, so this counts as plain
            // DONE.
            if (o->status.state == CSM_STATE_DONE_MORE)
                o->status.state = CSM_STATE_DONE;
            if ((rc = hs_frame_from_code(o, f, nullptr, err)) != 0)
                break;
            if (f->out != 0 && f->call == 0) {
                o->phase = CSM_PH_CLOSED;
                break;
            }
            if (f->out == 0 && f->output != nullptr && (rc = hs_send_token(c, o, err)) != 0)
                break;
            // The module has more to send before it needs the peer's answer, so it is called again
            // without a read.
            if (csm_top(o)->in == 1)
                continue;
            if ((rc = hs_give_input(c, &input, &giver, err)) != 0)
                break;
            // The peer's answer comes to this module as it arrives: it does not unwrap it
            // as data meanwhile.
            const int32_t kept = o->service_flags;
            const int32_t phase = o->phase;
            o->service_flags &= ~CSM_UNWRAPS;
            o->phase = CSM_PH_RENEG;
            rc = hs_read_token(c, o, &input, &giver, err);
            // Restored before rc is checked, so a failed read does not leave the temporary flags
            // and phase behind.
            o->service_flags = kept;
            o->phase = phase;
            if (rc != 0)
                break;
        }
        if (rc == 0)
            o->phase = CSM_PH_CLOSED;
    }
    hs_give_input(c, &input, &giver, rc == 0 ? err : nullptr);
    // An orderly end that fails turns into a discard: the chain is gone either way, and only the
    // return value differs.
    if (rc != 0) {
        hs_discard(chain);
        return -1;
    }
    csm_chain_destroy(c);
    *chain = nullptr;
    return 0;
}

// Ends the chain without exchanging tokens with the peer. A null chain is a success here, whereas
// csm_chain_delete reports CSM_E_NOCHAIN.
int32_t csm_chain_free(csm_chain **chain, void *arg, csm_error *err)
{
    csm_chain *c = chain != nullptr ? *chain : nullptr;
    if (c == nullptr)
        return 0;
    int32_t rc = 0;
    csm_give_back_all(c);
    for (csm_node *n = c->objects->last; n != nullptr; n = n->prev) {
        csm_obj *o = hs_obj(n);
        if (o->kind != CSM_OBJ_MODULE || o->entry->iface == nullptr)
            continue;
        const csm_iface *fi = o->entry->iface;
        if (fi->csm_free_sec_context == nullptr)
            continue;
        o->status = csm_status{};
        if (fi->csm_free_sec_context(&o->sec_ctx, static_cast<csm_buffer *>(arg), &o->status) != 0) {
            // The first failure ends the walk and is returned, but the chain is still destroyed
            // and the pointer cleared, so the call cannot be repeated for the same chain.
            rc = csm_error_from_status(err, &o->status);
            break;
        }
    }
    csm_chain_destroy(c);
    *chain = nullptr;
    return rc;
}
