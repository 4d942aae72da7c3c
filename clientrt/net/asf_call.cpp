// The association layer's entry: dispatch, the claim of a call slot with its state check,
// and the completion that reports to the caller, performs a pending abort and ends
// associations.
#include "net/asf_assoc.h"

#include <cstring>

#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

namespace {

constexpr int32_t class_table[ASF_NSERVICES] = {
    ASF_CLASS_NONE, ASF_CLASS_B,    ASF_CLASS_NONE, ASF_CLASS_A,    ASF_CLASS_B,
    ASF_CLASS_A,    ASF_CLASS_A,    ASF_CLASS_B,    ASF_CLASS_D,    ASF_CLASS_A,
    ASF_CLASS_C,    ASF_CLASS_NONE, ASF_CLASS_D,    ASF_CLASS_NONE, ASF_CLASS_NONE,
    ASF_CLASS_NONE, ASF_CLASS_A,    ASF_CLASS_B,    ASF_CLASS_NONE, ASF_CLASS_NONE,
    ASF_CLASS_B};

bool runs_direct(int32_t service, const asf_request *req)
{
    switch (service) {
    case ASF_INIT:
    case ASF_SRVLIST:
    case ASF_MUXCALL:
    case ASF_SHUTDOWN:
    case ASF_RESERVED14:
    case ASF_RESERVED15:
        return true;
    case ASF_CONTROL:
        return req->u.control.option == 4 || req->u.control.option == 260;
    default:
        return false;
    }
}

bool serialised(const asf_assoc *a) { return (a->flags.load() & ASF_SERIALIZE) != 0; }

// The new association's handle out of the request that created it.
asf_assoc **result_slot(int32_t service, asf_request *req)
{
    switch (service) {
    case ASF_LISTEN: return &req->u.listen.listener;
    case ASF_ASSOCOPEN: return &req->u.open.assoc;
    case ASF_ASSOCACCEPT: return &req->u.accept.assoc;
    default: return nullptr;
    }
}

struct claim_result {
    asf_assoc *a;
    asf_call_slot *slot;
};

// Undoes a failed claim: the reference is dropped, and an association made by the claim
// itself is ended (so freed) with the handles to it cleared.
int32_t claim_fail(asf_callctl *ctl, asf_request *req, asf_assoc *a, bool created,
                   int32_t code)
{
    if (code != 0)
        ctl->asfcode = code;
    if (created) {
        asf_assoc_end(a);
        ctl->ascid = nullptr;
        if (asf_assoc **slot = result_slot(req->service, req); slot != nullptr)
            *slot = nullptr;
    }
    asf_assoc_leave(a);
    return -1;
}

int32_t claim(asf_callctl *ctl, asf_request *req, claim_result &out)
{
    const int32_t service = req->service;
    asf_assoc *a = ctl->ascid;
    bool created = false;
    if (a == nullptr) {
        if (service != ASF_LISTEN && service != ASF_ASSOCOPEN)
            return asf_fail(ctl, ASF_E_NOASSOC);
        bool open = service == ASF_ASSOCOPEN;
        asf_assoc **result = result_slot(service, req);
        *result = nullptr;
        a = asf_assoc_new(ctl, open ? ASF_KIND_CLIENT : ASF_KIND_LISTENER,
                          open ? req->u.open.status : nullptr);
        if (a == nullptr)
            return -1;
        *result = a;
        ctl->ascid = a;
        uint32_t flags = open ? req->u.open.flags : static_cast<uint32_t>(req->u.listen.kind);
        if ((flags & ASF_SERIALIZE) != 0)
            a->flags.fetch_or(ASF_SERIALIZE);
        created = true;
    }
    if (!asf_assoc_enter(a))
        return asf_fail(ctl, ASF_E_NOASSOC);
    ctl->asfcode = 0;
    int32_t cls = asf_service_class(service);
    if (cls == ASF_CLASS_NONE)
        return claim_fail(ctl, req, a, created, ASF_E_NOASSOC);
    asf_call_slot &slot = a->st.slots[cls];
    // The lock goes before a failed claim is handled: that may end the association.
    const bool serial = !created && serialised(a);
    os_mutex_guard hold(serial ? a->lock : nullptr);
    const bool locked = hold.held();
    if (!created) {
        if (serial && !locked)
            return claim_fail(ctl, req, a, created, ASF_E_LOCK);
        if (slot.busy.load() != 0) {
            hold.unlock();
            return claim_fail(ctl, req, a, created, ASF_E_BUSY);
        }
    }
    const int32_t old_state = a->st.state.load();
    if (service == ASF_LISTEN || service == ASF_ASSOCOPEN || service == ASF_ASSOCACCEPT)
        a->st.state.store(ASF_ST_NEW);
    if (service == ASF_ASSOCOPEN || service == ASF_ASSOCACCEPT ||
        (service >= ASF_ASSOCRESPOND && service <= ASF_ASSOCABORT)) {
        int32_t next = asf_transition(service, a->st.state.load());
        if (next < 0) {
            a->st.state.store(old_state);
            hold.unlock();
            return claim_fail(ctl, req, a, created, ASF_E_STATE);
        }
        if (next != a->st.state.load())
            a->st.state.store(next);
    }
    slot.busy.store(1, std::memory_order_release);
    slot.caller = ctl;
    slot.req = req;
    // A fresh call block: the caller's mode, cleared outcome (an empty text needs only its
    // first byte cleared; the send path runs this for every message).
    slot.ctl.asfcode = 0;
    slot.ctl.oserr = 0;
    slot.ctl.errstr[0] = '\0';
    slot.ctl.ascid = ctl->ascid;
    slot.ctl.flags = ctl->flags;
    slot.ctl.timeout = ctl->timeout;
    slot.ctl.asyncfunc = ctl->asyncfunc;
    slot.ctl.asyncid = ctl->asyncid;
    if (locked && hold.unlock() != 0) {
        slot.caller = nullptr;
        slot.req = nullptr;
        slot.busy.store(0);
        a->st.state.store(old_state);
        return claim_fail(ctl, req, a, created, ASF_E_LOCK);
    }
    out.a = a;
    out.slot = &slot;
    return 0;
}

// Ends the association a handle names, unless it is gone already.
void end_handle(asf_assoc *self, asf_assoc *h)
{
    if (h == nullptr)
        return;
    if (h == self) {
        asf_assoc_end(self);
    } else if (asf_assoc_enter(h)) {
        asf_assoc_end(h);
        asf_assoc_leave(h);
    }
}

void complete(asf_assoc *a, int32_t service, asf_call_slot &slot)
{
    if (slot.caller == nullptr) {
        slot.ctl.asfcode = ASF_E_LOCK;
        asf_assoc_leave(a);
        return;
    }
    asf_callctl *out = slot.caller;
    asf_request *req = slot.req;
    out->asfcode = slot.ctl.asfcode;
    out->oserr = slot.ctl.oserr;
    if (slot.ctl.errstr[0] != '\0') {
        std::memcpy(out->errstr, slot.ctl.errstr, ASF_ERRSTR_SIZE);
        out->errstr[ASF_ERRSTR_SIZE - 1] = '\0';
    }
    slot.req = nullptr;
    slot.caller = nullptr;

    // The busy flag is cleared before the state is read, and the claim of an abort sets the
    // state before it looks at the slots: so either this call sees the abort pending, or
    // the abort's own completion sees this slot idle.  The first to find every slot idle
    // performs the abort, exactly once.
    bool idle = false;
    slot.busy.store(0);
    if (a->st.state.load() == ASF_ST_ABORTING) {
        const bool locked = serialised(a);
        os_mutex_guard hold(locked ? a->lock : nullptr);
        if (locked && !hold.held()) {
            out->asfcode = ASF_E_LOCK;
            asf_assoc_leave(a);
            return;
        }
        idle = a->st.abort_taken == 0;
        for (const asf_call_slot &s : a->st.slots)
            idle = idle && s.busy.load() == 0;
        if (idle) {
            a->st.abort_taken = 1;
            if (service == ASF_ASSOCABORT) {
                asf_abort_now(out, &a->st, req);
            } else {
                asf_abort_now(&a->st.saved_ctl, &a->st, &a->st.saved_abort);
                if (out->asfcode != 0) {
                    out->asfcode = ASF_ABORTED;
                    out->oserr = 0;
                }
            }
        }
        if (locked && hold.unlock() != 0)
            out->asfcode = ASF_E_LOCK;
    }

    const int32_t code = out->asfcode;
    switch (service) {
    case ASF_LISTEN:
        if (code != 0 || idle) {
            end_handle(a, req->u.listen.listener);
            req->u.listen.listener = nullptr;
        }
        break;
    case ASF_ASSOCOPEN:
        if (code < 0 || idle) {
            end_handle(a, req->u.open.assoc);
            req->u.open.assoc = nullptr;
        }
        break;
    case ASF_ASSOCACCEPT:
        if (idle)
            asf_assoc_end(a);
        if (code < 0) {
            end_handle(a, req->u.accept.assoc);
            req->u.accept.assoc = nullptr;
        }
        break;
    case ASF_ASSOCRESPOND:
        if (req->u.respond.refusal == ASF_REFUSED || code < 0 || idle)
            asf_assoc_end(a);
        break;
    case ASF_ASSOCRELEASE:
        if (code == 0 || idle)
            asf_assoc_end(a);
        break;
    case ASF_ASSOCABORT:
        if (idle && a->st.state.load() == ASF_ST_TORNDOWN)
            asf_assoc_end(a);
        break;
    default:
        if (idle)
            asf_assoc_end(a);
        break;
    }
    asf_assoc_leave(a);
}

} // namespace

int32_t asf_service_class(int32_t service)
{
    return service >= 0 && service < ASF_NSERVICES ? class_table[service] : ASF_CLASS_NONE;
}

int32_t asf_transition(int32_t service, int32_t state)
{
    switch (service) {
    case ASF_ASSOCOPEN:
    case ASF_ASSOCACCEPT:
        return state == ASF_ST_NEW ? ASF_ST_CONNECTING : -1;
    case ASF_ASSOCRESPOND:
        return state == ASF_ST_CONNECTING ? ASF_ST_ESTABLISHED : -1;
    case ASF_SEND:
    case ASF_RECEIVE:
    case ASF_INTERRUPT:
        return state == ASF_ST_ESTABLISHED ? ASF_ST_ESTABLISHED : -1;
    case ASF_ASSOCRELEASE:
        return state == ASF_ST_ESTABLISHED ? ASF_ST_RELEASING : -1;
    case ASF_ASSOCABORT:
        switch (state) {
        case ASF_ST_ESTABLISHED:
        case ASF_ST_CONNECTING:
        case ASF_ST_UNUSED3:
        case ASF_ST_RELEASING:
        case ASF_ST_FAILED:
            return ASF_ST_ABORTING;
        default:
            return -1;
        }
    default:
        return -1;
    }
}

extern "C" VLM_API int32_t ASF_Call(asf_callctl *ctl, asf_request *req)
{
    if (ctl == nullptr)
        return -1;
    if (req == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    ctl->asfcode = ASF_INPROGRESS;
    ctl->oserr = 0;
    ctl->errstr[0] = '\0';
    const int32_t service = req->service;
    if (service < 0 || service >= ASF_NSERVICES)
        return asf_fail(ctl, ASF_E_BADSERVICE);
    ctl->flags = (ctl->flags & ~ASF_CALL_ASYNC) | ASF_CALL_SYNC;
    // Listen (kind 0) and open start without an association: the claim makes one.
    // The multiplexer call keeps the caller's association, which it needs.
    if ((service == ASF_LISTEN &&
         (req->u.listen.kind & ~static_cast<int32_t>(ASF_SERIALIZE)) == 0) ||
        service == ASF_ASSOCOPEN)
        ctl->ascid = nullptr;

    const asf_service_entry &row = asf_services.rows[service];
    if (runs_direct(service, req)) {
        *crtv_errno() = 0;
        return row.fn(ctl, nullptr, req);
    }
    claim_result c{};
    if (claim(ctl, req, c) != 0)
        return -1;
    asf_callctl *sctl = &c.slot->ctl;
    *crtv_errno() = 0;
    int32_t rc = row.fn(sctl, &c.a->st, req);
    if (row.post != nullptr) {
        asf_assoc_state *pst = &c.a->st;
        if (service == ASF_ASSOCACCEPT) {
            asf_assoc *fresh = req->u.accept.assoc;
            pst = asf_assoc_valid(fresh) ? &fresh->st : nullptr;
        }
        if (row.post(sctl, pst) != 0)
            rc = -1;
    }
    complete(c.a, service, *c.slot);
    return rc;
}
