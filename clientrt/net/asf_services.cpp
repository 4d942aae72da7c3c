// The service table and the services that work on the association layer's own records:
// the process block (init, shutdown), the send buffer (get, send, free), the abort, the
// layer and association options.  The protocol work of the other services belongs to the
// layers below; until they install their bodies those rows answer -25557.
#include "net/asf_assoc.h"
#include "net/srv_candidate.h"

#include "oslib/vlmos.h"

int32_t asf_body_missing(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    return asf_fail(ctl, ASF_E_NOTINIT);
}

namespace {

int32_t svc_nothing(asf_callctl *, asf_assoc_state *, asf_request *) { return 0; }

int32_t svc_unassigned(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    return asf_fail(ctl, ASF_E_NOASSOC);
}

// An association that was never bound to a connection has nothing to close.
int32_t release_unbound(asf_callctl *ctl, asf_assoc_state *st, int32_t, asf_request *)
{
    if (st->self->binding != ASF_BOUND)
        return 0;
    return asf_fail(ctl, ASF_E_NOTINIT);
}

int32_t send_missing(asf_callctl *ctl, asf_assoc_state *, rscbufctl *)
{
    return asf_fail(ctl, ASF_E_NOTINIT);
}

int32_t svc_init(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    ctl->ascid = nullptr;
    const asf_init_params &p = req->u.init;
    if ((p.flags & ASF_INIT_FULL) != 0 && asf_global_get() == nullptr &&
        asf_global_create(ctl, &p) != 0)
        return -1;
    if (asf_global *g = asf_global_get(); g != nullptr)
        g->terminating = 0;
    ctl->asfcode = 0;
    ctl->ascid = nullptr;
    return 0;
}

// Aborts every association of one process list, each under a fresh call block, and ends
// it.  An entry that is not a live association stops the walk.
int32_t abort_list(asf_callctl *ctl, asf_list &list)
{
    while (list.head != nullptr) {
        asf_assoc *a = list.head;
        if (!asf_assoc_enter(a))
            return asf_fail(ctl, ASF_E_NOASSOC);
        asf_abort_fresh(&a->st);
        bool moved = list.head != a;
        asf_assoc_end(a);
        asf_assoc_leave(a);
        if (!moved)
            return asf_fail(ctl, ASF_E_NOASSOC);
    }
    return 0;
}

int32_t svc_shutdown(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    asf_global *g = asf_global_get();
    if (g == nullptr) {
        ctl->ascid = nullptr;
        return asf_fail(ctl, ASF_E_NOTINIT);
    }
    int32_t rc = 0;
    if (req->u.shutdown.flags == 1)
        rc = asf_fail(ctl, ASF_E_NOTINIT);   // handing over to a child process: not here
    else if (abort_list(ctl, g->clients) != 0 || abort_list(ctl, g->listeners) != 0 ||
             abort_list(ctl, g->servers) != 0)
        rc = -1;
    if (rc == 0) {
        g->terminating = 1;
        if (asf_global_destroy() != 0)
            rc = asf_nomem(ctl);
        else
            ctl->asfcode = 0;
    }
    ctl->ascid = nullptr;
    return rc;
}

int32_t svc_send(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    rscbufctl *mine = st->self->bufs[ASF_SLOT_SEND];
    rscbufctl *buf = req->u.send.buf;
    if (buf == nullptr || buf != mine) {
        if (mine != nullptr)
            asf_buf_reset(mine);
        return asf_fail(ctl, ASF_E_BADARG);
    }
    if (buf->size > 0)
        return asf_services.send_body(ctl, st, buf);
    asf_buf_reset(buf);
    return 0;
}

int32_t svc_release(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    return asf_services.release_body(ctl, st, ASF_ASSOCRELEASE, req);
}

int32_t svc_abort(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    // Kept whether or not another call runs, so that whichever completion finds the slots
    // idle last can perform it.
    st->saved_abort = *req;
    st->saved_ctl = *ctl;
    if (st->slots[ASF_CLASS_A].busy.load() != 0 || st->slots[ASF_CLASS_B].busy.load() != 0 ||
        st->slots[ASF_CLASS_D].busy.load() != 0)
        asf_wakeup_hook(st->self);
    return 0;
}

int32_t svc_muxcall(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    asf_assoc *a = ctl->ascid;
    int32_t rc = !asf_assoc_valid(a) || a->transport == nullptr ? asf_fail(ctl, ASF_E_NOASSOC)
                                                                 : asf_fail(ctl, ASF_E_NOTINIT);
    ctl->ascid = nullptr;
    return rc;
}

int32_t svc_control(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    const int32_t option = req->u.control.option;
    void *value = req->u.control.value;
    if (option == 260)
        return 0;
    if (option == 4) {
        asf_global *g = asf_global_get();
        if (g == nullptr)
            return asf_fail(ctl, ASF_E_NOTINIT);
        if (value == nullptr)
            return asf_fail(ctl, ASF_E_BADARG);
        *static_cast<int32_t **>(value) = g->config_pair;
        ctl->asfcode = 0;
        return 0;
    }
    asf_assoc *a = st->self;
    switch (option) {
    case 8:
        if (value == nullptr)
            return asf_fail(ctl, ASF_E_BADARG);
        // The flags word is read and written as a plain 32-bit word by its callers.
        *static_cast<uint32_t **>(value) = reinterpret_cast<uint32_t *>(&a->flags);
        return 0;
    case 264:
        if (value == nullptr)
            return asf_fail(ctl, ASF_E_BADARG);
        a->flags.store(*static_cast<const uint32_t *>(value));
        return 0;
    case 16:
        if (value == nullptr)
            return asf_fail(ctl, ASF_E_BADARG);
        *static_cast<uint8_t **>(value) = a->status;
        return 0;
    case 272: {
        uint8_t *status = value != nullptr ? static_cast<uint8_t *>(value) : a->default_status;
        status[0] = status[1] = 0;
        a->status = status;
        st->status = status;
        if (rscbufctl *oob = a->bufs[ASF_SLOT_RECV2]; oob != nullptr) {
            oob->buff = reinterpret_cast<char *>(status + 1);
            oob->lbuff = 1;
            oob->p_offset = 0;
        }
        return 0;
    }
    default:
        return asf_body_missing(ctl, st, req);
    }
}

int32_t svc_getbuffer(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    rscbufctl *mine = st->self->bufs[ASF_SLOT_SEND];
    if (mine == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    mine->type = -1;
    req->u.getbuffer.buf = mine;
    return 0;
}

int32_t svc_srvlist(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    (void)st;
    if (req->u.srvlist.mode != 0)
        return 0;
    asf_credential none{};
    return srv_resolve(ctl, 0, &none, &req->u.srvlist.address, &req->u.srvlist.list);
}

constexpr asf_service_table builtin = {
    {
        {svc_init, nullptr},                    // 0 ASF_INIT
        {asf_body_missing, nullptr},            // 1 ASF_LISTEN
        {svc_srvlist, nullptr},                 // 2 ASF_SRVLIST
        {asf_body_missing, asf_post_open},      // 3 ASF_ASSOCOPEN
        {asf_body_missing, asf_post_accept},    // 4 ASF_ASSOCACCEPT
        {asf_body_missing, asf_post_respond},   // 5 ASF_ASSOCRESPOND
        {svc_send, nullptr},                    // 6 ASF_SEND
        {asf_body_missing, nullptr},            // 7 ASF_RECEIVE
        {asf_body_missing, nullptr},            // 8 ASF_INTERRUPT
        {svc_release, asf_post_release},        // 9 ASF_ASSOCRELEASE
        {svc_abort, nullptr},                   // 10 ASF_ASSOCABORT
        {svc_muxcall, nullptr},                 // 11 ASF_MUXCALL
        {svc_control, nullptr},                 // 12 ASF_CONTROL
        {svc_shutdown, nullptr},                // 13 ASF_SHUTDOWN
        {svc_nothing, nullptr},                 // 14
        {svc_nothing, nullptr},                 // 15
        {svc_getbuffer, nullptr},               // 16 ASF_GETBUFFER
        {svc_nothing, nullptr},                 // 17 ASF_FREEBUFFER
        {svc_unassigned, nullptr},              // 18
        {svc_unassigned, nullptr},              // 19
        {asf_body_missing, nullptr},            // 20 ASF_VERIFY
    },
    release_unbound,
    send_missing,
};

} // namespace

// Filled by constant initialisation, so it is ready before anything can call.
asf_service_table asf_services = builtin;

void asf_services_reset() { asf_services = builtin; }
