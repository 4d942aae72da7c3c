// The service table and the service functions: the association layer's own records (the
// process block at init and shutdown, the send buffer, the abort, the layer and association
// options) and, around the protocol layer's bodies, the listen with the dynamic listener,
// open, accept, respond, verify, send, receive, interrupt and release.
#include "net/asf_assoc.h"
#include "net/asf_debug.h"
#include "net/asf_handover.h"
#include "net/csm.h"
#include "net/sqli_svc.h"
#include "net/srv_candidate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "platform/crt.h"
#include "vlmpaths.h"

// Carries out the numbered services of the association layer and binds them to their numbers in
// one table. A service body gets the call block, the association state and the request, does its
// own bookkeeping and often passes the work on to a sqli_svc_ or asfc_ routine. Failure is a
// nonzero return with the error left in the call block. svc_init creates the process block on a
// full init, and svc_shutdown takes it down after the associations are handed over or aborted.
// Send and release reach their bodies through asf_services, so an entry replaced there takes
// effect at the next call.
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

int32_t release_body(asf_callctl *ctl, asf_assoc_state *st, int32_t service, asf_request *req)
{
    return sqli_svc_release(ctl, st, service, req);
}

int32_t send_body(asf_callctl *ctl, asf_assoc_state *, rscbufctl *buf)
{
    asf_send_params p{-1, buf};
    return asfc_send(ctl, &p);
}

int32_t svc_init(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    ctl->ascid = nullptr;
    asf_init_params &p = req->u.init;
    // A full init makes the process block only when there is none, so repeating it keeps the
    // existing block and its lists.
    if ((p.flags & ASF_INIT_FULL) != 0 && asf_global_get() == nullptr) {
        if (asf_global_create(ctl, &p) != 0)
            return -1;
        // Runs only for the init that has just made the block. A result of -2 is reported as short
        // memory, any other failure as a debug setup error.
        if (int32_t dbg = asf_dbg_init(); dbg != 0) {
            ctl->ascid = nullptr;
            return asf_fail(ctl, dbg == -2 ? ASF_E_NOMEM : ASF_E_DBGINIT);
        }
    }
    // Each step runs only if the one before returned 0, so associations are inherited after both
    // lower layers have started.
    int32_t rc = sqli_svc_init(ctl, &p);
    if (rc == 0)
        rc = asfc_init(ctl);
    if (rc == 0 && (p.flags & ASF_INIT_FULL) != 0 && (p.flags & ASF_INIT_INHERIT) != 0)
        rc = asf_inherit_all(ctl, &p);
    if (rc == 0)
        if (asf_global *g = asf_global_get(); g != nullptr)
            g->terminating = 0;
    ctl->ascid = nullptr;
    return rc;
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
        // Compared before asf_assoc_end, so it is the abort that must have taken the association
        // off the head. If the head is unchanged the walk stops with an error, as it would
        // otherwise meet the same entry forever.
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
    // Flag value 1 hands the associations over; any other value aborts clients, then listeners,
    // then servers, stopping at the first list that fails. The lower layers are shut down only
    // after this has succeeded.
    if (req->u.shutdown.flags == 1)
        rc = asf_handover_all(ctl);
    else if (abort_list(ctl, g->clients) != 0 || abort_list(ctl, g->listeners) != 0 ||
             abort_list(ctl, g->servers) != 0)
        rc = -1;
    if (rc == 0)
        rc = sqli_svc_shutdown(ctl);
    if (rc == 0)
        rc = asfc_shutdown(ctl);
    // A configuration that cannot be unloaded keeps the process block; its error stays.
    if (rc == 0 && csm_config_unload(ctl) != 0) {
        ctl->ascid = nullptr;
        return 0;
    }
    if (rc == 0) {
        // Set before the block is destroyed. If destroying fails the mark stays, until a later
        // successful svc_init clears it.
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
    // Only the association's own send buffer, the one svc_getbuffer hands out, is accepted. Any
    // other pointer is refused, and the data waiting in the own buffer is dropped.
    if (buf == nullptr || buf != mine) {
        if (mine != nullptr)
            asf_buf_reset(mine);
        return asf_fail(ctl, ASF_E_BADARG);
    }
    // An empty buffer is a success that sends nothing; it is only reset.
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
    // One busy slot among these three classes is enough to call the hook. The result is 0 either
    // way, since the abort itself is not carried out here.
    if (st->slots[ASF_CLASS_A].busy.load() != 0 || st->slots[ASF_CLASS_B].busy.load() != 0 ||
        st->slots[ASF_CLASS_D].busy.load() != 0)
        asf_wakeup_hook(st->self);
    return 0;
}

int32_t svc_muxcall(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    asf_assoc *a = ctl->ascid;
    // This service fails in both cases: ASF_E_NOASSOC for an invalid association or one with no
    // transport, ASF_E_NOTINIT otherwise. The association is cleared from the call block after the
    // error is stored.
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
    // Answered from the process block before st is touched, so this option does not depend on an
    // association.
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
        // Replaces the whole word, ASF_SERIALIZE included. To change one bit, the caller must pass
        // the others along with it.
        a->flags.store(*static_cast<const uint32_t *>(value));
        return 0;
    case 16:
        if (value == nullptr)
            return asf_fail(ctl, ASF_E_BADARG);
        *static_cast<uint8_t **>(value) = a->status;
        return 0;
    case 272: {
        // A null value returns to the association's own status bytes. A caller's area needs at
        // least two bytes and must stay valid while it is in use, because the association keeps
        // the pointer.
        uint8_t *status = value != nullptr ? static_cast<uint8_t *>(value) : a->default_status;
        status[0] = status[1] = 0;
        a->status = status;
        st->status = status;
        // The buffer in this slot is one byte long and lies on the second status byte. It has to
        // move with the status, or data would still arrive in the previous area.
        if (rscbufctl *oob = a->bufs[ASF_SLOT_RECV2]; oob != nullptr) {
            oob->buff = reinterpret_cast<char *>(status + 1);
            oob->lbuff = 1;
            oob->p_offset = 0;
        }
        return 0;
    }
    default:
        return sqli_svc_control(ctl, st, &req->u.control);
    }
}

int32_t svc_getbuffer(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    rscbufctl *mine = st->self->bufs[ASF_SLOT_SEND];
    if (mine == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    // The buffer stays the association's property; the caller fills it and gives the same pointer
    // to svc_send.
    mine->type = -1;
    req->u.getbuffer.buf = mine;
    return 0;
}

int32_t svc_srvlist(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    (void)st;
    // Any mode other than 0 succeeds without touching the list in the request.
    if (req->u.srvlist.mode != 0)
        return 0;
    asf_credential none{};
    return srv_resolve(ctl, 0, &none, &req->u.srvlist.address, &req->u.srvlist.list);
}

// The listener failed: it is aborted at once and marked not usable.
int32_t listen_failed(asf_assoc_state *st, bool dynamic)
{
    // The abort gets no call block from here, so the error of the failed listen stays as the
    // caller's result. The state is stored after it, which leaves ASF_ST_FAILED as the last value
    // written.
    asf_abort_fresh(st);
    st->state.store(ASF_ST_FAILED);
    // A dynamic listener keeps the other bits of the status byte: 4 becomes 5, where a plain
    // listener would get 1.
    if (st->status != nullptr)
        st->status[0] = dynamic ? static_cast<uint8_t>(st->status[0] | 1) : 1;
    return -1;
}

// Appends the line to the dynamic-listener file.  The folder is never made, and neither an
// existing link nor a file of another mode is followed or widened.  0, or -1 with the
// system's error in oserr.
int32_t dynamic_record(asf_callctl *ctl, const char *line)
{
    char path[64];
    // The fixed part takes 18 characters and the NUL one, so SQLI_DYNAMIC_DIR may have up to 45
    // before the path is cut off.
    std::snprintf(path, sizeof path, "%s/.dynamic_listener", SQLI_DYNAMIC_DIR);
    int fd;
    do {
        fd = plat_open_append_private(path);
    } while (fd < 0 && *crtv_errno() == EINTR);
    if (fd < 0) {
        ctl->oserr = *crtv_errno();
        return -1;
    }
    const size_t n = std::strlen(line);
    int w = crtv_write(fd, line, static_cast<unsigned int>(n));
    // Saved at once, because closing the file may change errno.
    int saved = *crtv_errno();
    crtv_close(fd);
    if (w < 0 || static_cast<size_t>(w) != n) {
        // The line goes out in a single write. A short one is not continued but reported as EIO,
        // as errno says nothing about it.
        ctl->oserr = w < 0 ? saved : EIO;
        return -1;
    }
    return 0;
}

int32_t svc_listen(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    asf_listen_params &p = req->u.listen;
    st->kind = ASF_KIND_LISTENER;
    p.listener = st->self;
    // The serialize bit shares this word and is removed before the kinds are compared. Kinds 1 and
    // 2 leave for sl_drv_listen before a status area is taken over, 0 is the plain listen and 3
    // the dynamic one.
    const int32_t kind = p.kind & ~static_cast<int32_t>(ASF_SERIALIZE);
    if (kind == 1 || kind == 2)
        return sl_drv_listen(ctl, nullptr, kind);
    if (kind > 3 || kind < 0)
        return asf_fail(ctl, ASF_E_LISTENKIND);
    if (p.status != nullptr) {
        st->status = p.status;
        st->self->status = p.status;
    }
    if (kind == 0) {
        // The association joins its list before it listens, and a failed listen then goes through
        // listen_failed, which aborts it.
        if (asf_list_insert(st->self, nullptr) != 0)
            return asf_fail(ctl, ASF_E_NOASSOC);
        if (sqli_svc_listen(ctl, st, &p) != 0)
            return listen_failed(st, false);
        if (st->status != nullptr)
            st->status[0] = 0;
        return 0;
    }

    // The dynamic listener: a port of its own for a TCP transport, and a line that tells
    // where it listens.
    char host[257];
    if (rhostname(host, sizeof host) != 0)
        return asf_nomem(ctl);
    if (p.address.text == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    char server[SRV_NAME_MAX + 1] = "";
    char database[SRV_DB_MAX + 1] = "";
    // The server name must be taken out now, since the address text is overwritten further down.
    // Text that cannot be split leaves the name empty.
    if (p.address.kind == 3 && srv_split_dbtext(p.address.text, server, database) != 0)
        server[0] = '\0';
    if (p.transport[0] == '\0')
        std::strncpy(p.transport, "ipcshm", ASF_NAME_SIZE - 1);
    char transport[ASF_NAME_SIZE + 1] = {};
    std::memcpy(transport, p.transport, ASF_NAME_SIZE);
    // Looks at characters 4 to 6 only: "soctcp" counts as TCP, "ipcshm" does not.
    const bool tcp = std::strlen(transport) >= 6 && std::strncmp(transport + 3, "tcp", 3) == 0;
    int32_t port = 0;
    if (tcp) {
        int32_t now = 0;
        if (sqli_open_ops_get()->clock(&now) != 0)
            return asf_fail(ctl, SQLI_E_CLOCK);
        // The port is derived from the current time. Transports other than TCP keep port 0.
        port = sqli_dynamic_port(static_cast<uint32_t>(now));
    }
    char line[600];
    // With host alpha and port 5001, transport soctcp gives "alpha|5001|soctcp" and a newline; a
    // shared memory listener for srv1 gives "alpha|0|srv1" and a newline.
    std::snprintf(line, sizeof line, "%s%s%d%s%s%c", host, "|", port, "|", tcp ? transport : server,
                  '\n');
    // The caller's address text receives the line, newline included, so it must be writable and
    // have room for up to 600 bytes with the NUL.
    std::strcpy(p.address.text, line);
    p.address.kind = 1;
    // The listen itself goes to the explicit address with the protocol name of the family
    // and the transport.
    char family[ASF_NAME_SIZE + 1] = {};
    std::memcpy(family, p.family, ASF_NAME_SIZE);
    char listen_text[600];
    std::snprintf(listen_text, sizeof listen_text, "%s|%d|%s%s", host, port,
                  family[0] != '\0' ? family : "vx", transport);
    // A copy carries the explicit text, so the request keeps the published line and no pointer to
    // this function's local buffer.
    asf_listen_params explicit_params = p;
    explicit_params.address.text = listen_text;
    if (asf_list_insert(st->self, nullptr) != 0)
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (sqli_svc_listen(ctl, st, &explicit_params) != 0)
        return listen_failed(st, true);
    if (st->status != nullptr)
        st->status[0] = 0;
    // Written last, so that a line is added only for a listener that is already up.
    return dynamic_record(ctl, line);
}

int32_t svc_open(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    st->kind = ASF_KIND_CLIENT;
    // Starts as 1, the value listen_failed also writes for an association that is not usable.
    if (st->status != nullptr)
        st->status[0] = 1;
    return sqli_svc_open(ctl, st, &req->u.open);
}

int32_t svc_accept(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    asf_accept_params &p = req->u.accept;
    if (p.status != nullptr)
        p.status[0] = 1;
    // The new association is made under its own call block; only the two error codes are copied
    // back to the caller's.
    asf_callctl nc{};
    asf_assoc *n = asf_assoc_new(&nc, ASF_KIND_SERVER, p.status);
    if (n == nullptr) {
        ctl->asfcode = nc.asfcode;
        ctl->oserr = nc.oserr;
        return -1;
    }
    if (!asf_assoc_valid(n))
        return asf_fail(ctl, ASF_E_NOASSOC);
    asf_assoc_state &ns = n->st;
    ns.kind = ASF_KIND_SERVER;
    // The new association takes over the listener's state and the caller and request of its class
    // B slot, so both refer to the same accept call.
    ns.state.store(st->state.load());
    ns.slots[ASF_CLASS_B].caller = st->slots[ASF_CLASS_B].caller;
    ns.slots[ASF_CLASS_B].req = st->slots[ASF_CLASS_B].req;
    if ((p.flags & ASF_SERIALIZE) != 0)
        n->flags.fetch_or(ASF_SERIALIZE);
    // Stored before the accept runs, so the request names the new association even when the accept
    // fails.
    p.assoc = n;
    if (sqli_svc_accept(ctl, st, n, &p) != 0) {
        // Only a negative error code aborts the new association; with any other code it is left as
        // it stands.
        if (ctl->asfcode < 0)
            asf_abort_fresh(&ns);
        return -1;
    }
    return 0;
}

int32_t svc_respond(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    st->kind = ASF_KIND_SERVER;
    return sqli_svc_respond(ctl, st, &req->u.respond);
}

int32_t svc_verify(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    st->kind = ASF_KIND_SERVER;
    return sqli_svc_verify(ctl, st, &req->u.verify);
}

int32_t svc_receive(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    if (asfc_receive(ctl, &req->u.receive) != 0)
        return -1;
    // Marked only after a successful receive, with the same -1 that svc_getbuffer gives the send
    // buffer.
    req->u.receive.buf->type = -1;
    return 0;
}

int32_t svc_interrupt(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    return asfc_interrupt(ctl, &req->u.interrupt);
}

// The position in the list is the service number, so entries cannot be moved or left out. The
// second member is a completion routine, null where a service has none. Unused numbers 14 and 15
// succeed and do nothing, 18 and 19 fail with ASF_E_NOASSOC, and freeing a buffer does nothing
// because the association keeps it.
constexpr asf_service_table builtin = {
    {
        {svc_init, nullptr},                    // 0 ASF_INIT
        {svc_listen, nullptr},                  // 1 ASF_LISTEN
        {svc_srvlist, nullptr},                 // 2 ASF_SRVLIST
        {svc_open, asf_post_open},              // 3 ASF_ASSOCOPEN
        {svc_accept, asf_post_accept},          // 4 ASF_ASSOCACCEPT
        {svc_respond, asf_post_respond},        // 5 ASF_ASSOCRESPOND
        {svc_send, nullptr},                    // 6 ASF_SEND
        {svc_receive, nullptr},                 // 7 ASF_RECEIVE
        {svc_interrupt, nullptr},               // 8 ASF_INTERRUPT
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
        {svc_verify, nullptr},                  // 20 ASF_VERIFY
    },
    release_body,
    send_body,
};

} // namespace

// Filled by constant initialisation, so it is ready before anything can call.
asf_service_table asf_services = builtin;

// Copies the constant table back over asf_services, which undoes every entry replaced since the
// start.
void asf_services_reset() { asf_services = builtin; }
