// What follows a service: the post steps that link, settle or unlink an association, and
// the abort procedure that tears one down.
#include "net/asf_assoc.h"

#include <cerrno>

#include "oslib/crt_vector.h"

// Every step runs even when an earlier one fails, and the first failure is the one returned: a
// list error is reported only while rc is still 0. A null request stands for a plain abort.
int32_t asf_abort_now(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    asf_assoc *a = st->self;
    int32_t service = req != nullptr ? req->service : ASF_ASSOCABORT;
    int32_t rc = asf_services.release_body(ctl, st, service, req) == 0 ? 0 : -1;
    st->state.store(ASF_ST_ABORTING);
    if (asf_list_remove(a) != 0 && rc == 0)
        rc = asf_fail(ctl, ASF_E_NOASSOC);
    st->state.store(ASF_ST_TORNDOWN);
    if (st->inherited != 0) {
        while (crtv_close(st->inherited_fd) != 0 && *crtv_errno() == EINTR) {
        }
        // Clearing the flag keeps a second abort from closing a descriptor number that the process
        // may have reused.
        st->inherited = 0;
        st->inherited_fd = 0;
    }
    return rc;
}

// The abort runs on its own call block, so the asfcode in the caller's block, which tells why the
// association failed, survives the teardown.
int32_t asf_abort_fresh(asf_assoc_state *st)
{
    asf_callctl ctl{};
    ctl.flags = ASF_CALL_SYNC;
    ctl.timeout = -1;
    ctl.ascid = st->self;
    asf_request req{};
    asf_request_init(ASF_ASSOCABORT, &req);
    return asf_abort_now(&ctl, st, &req);
}

namespace {

void set_unusable(asf_assoc_state *st, uint8_t value)
{
    if (st->status != nullptr)
        st->status[0] = value;
}

} // namespace

int32_t asf_post_open(asf_callctl *ctl, asf_assoc_state *st)
{
    asf_assoc *a = st->self;
    asf_request *req = st->slots[ASF_CLASS_A].req;
    // A refused open passes this test: it is listed and handed back through the request like a
    // good one, but ends in ASF_ST_FAILED with return 0.
    if (ctl->asfcode != 0 && ctl->asfcode != ASF_REFUSED) {
        asf_abort_fresh(st);
        // The abort leaves the state at ASF_ST_TORNDOWN, so the failed state has to be stored
        // after it.
        st->state.store(ASF_ST_FAILED);
        set_unusable(st, 1);
        return -1;
    }
    asf_assoc *parent = req->u.open.parent;
    if ((parent != nullptr && !asf_assoc_valid(parent)) || asf_list_insert(a, parent) != 0) {
        // The association that cannot be listed is freed: what the open made of it (its
        // session with the server, its transport) goes first.
        asf_abort_fresh(st);
        st->state.store(ASF_ST_FAILED);
        set_unusable(st, 1);
        return asf_fail(ctl, ASF_E_NOASSOC);
    }
    req->u.open.assoc = a;
    st->state.store(ctl->asfcode == 0 ? ASF_ST_ESTABLISHED : ASF_ST_FAILED);
    return 0;
}

int32_t asf_post_accept(asf_callctl *ctl, asf_assoc_state *st)
{
    if (st == nullptr || ctl->asfcode != 0)
        return 0;
    if (asf_list_insert(st->self, nullptr) != 0)
        return asf_fail(ctl, ASF_E_NOASSOC);
    st->state.store(ASF_ST_CONNECTING);
    st->slots[ASF_CLASS_B].req = nullptr;
    st->slots[ASF_CLASS_B].caller = nullptr;
    return 0;
}

int32_t asf_post_respond(asf_callctl *ctl, asf_assoc_state *st)
{
    asf_request *req = st->slots[ASF_CLASS_A].req;
    // A refusal that was sent successfully still tears the association down. The return is 0
    // either way, and asfcode carries the outcome.
    if (ctl->asfcode == 0 && req->u.respond.refusal != ASF_REFUSED) {
        st->state.store(ASF_ST_ESTABLISHED);
        set_unusable(st, 0);
        return 0;
    }
    asf_abort_fresh(st);
    return 0;
}

int32_t asf_post_release(asf_callctl *ctl, asf_assoc_state *st)
{
    // A failed release leaves the association listed, so a later abort can still remove it.
    if (ctl->asfcode != 0) {
        st->state.store(ASF_ST_FAILED);
        return 0;
    }
    if (asf_list_remove(st->self) != 0)
        return asf_fail(ctl, ASF_E_NOASSOC);
    st->state.store(ASF_ST_RELEASED);
    set_unusable(st, 1);
    return 0;
}
