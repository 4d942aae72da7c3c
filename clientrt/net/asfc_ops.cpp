// The connect layer's operations on an association past its connect exchange: close, data
// in both directions, interrupt, inquiry and the hand-over to another process.
#include "net/asfc_state.h"

#include <cstring>

#include "net/asf_assoc.h"
#include "net/asf_pack.h"
#include "net/asfc_layer.h"
#include "net/csm_chain.h"

namespace {

// Runs an association after its connect exchange: it closes it, moves data, interrupts, answers
// inquiries and hands it to another process. Each entry point clears asfcode first and then works
// through the lower layer's table, or through the module session where one wraps the data. A
// peer_version of -1 selects the drv_ calls for close, send and receive. Send, receive and
// interrupt need the established state, and close leaves that state before it calls the lower
// layer. asfc_save and asfc_restore write and read the same fields in the same order, followed by
// the lower layer's own part.
constexpr int32_t abort_kind = 10;
// This bit may come with the kind or in the close flags. asfc_close masks it off before comparing,
// so 0x800A still counts as abort kind 10.
constexpr int32_t at_once = 0x8000;

// Writes the high byte first and moves p on by four: 61 becomes 00 00 00 3D and -1 becomes four FF
// bytes. The byte order of the host does not matter.
void put32(unsigned char *&p, int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    *p++ = static_cast<unsigned char>(u >> 24);
    *p++ = static_cast<unsigned char>(u >> 16);
    *p++ = static_cast<unsigned char>(u >> 8);
    *p++ = static_cast<unsigned char>(u);
}

int32_t get32(const unsigned char *&p)
{
    // Each byte is widened before its shift, since a plain int could not hold a high byte shifted
    // by 24.
    uint32_t u = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    p += 4;
    return static_cast<int32_t>(u);
}

// Copies the whole field, padding included, so name must be an array of ASFC_NAME_SIZE bytes and
// not just a short text.
void put_name(unsigned char *&p, const char *name)
{
    std::memcpy(p, name, ASFC_NAME_SIZE);
    p += ASFC_NAME_SIZE;
}

void get_name(const unsigned char *&p, char *name)
{
    std::memcpy(name, p, ASFC_NAME_SIZE);
    // The name is used as a text later, so it is ended here whatever the pack held.
    name[ASFC_NAME_SIZE - 1] = '\0';
    p += ASFC_NAME_SIZE;
}

// Aborts the association's module session, if any, leaving the call block as it was.
void asfcsm_abort_kept(asf_callctl *ctl)
{
    if (asfcsm_active(ctl) == 0)
        return;
    asf_callctl cc = *ctl;
    asfcsm_abort(&cc);
}

// Gives the state only while the association can carry data. A failed, closed or handed-over one
// gets the same ASF_E_NOASSOC as a missing one.
asfc_state *established(asf_callctl *ctl)
{
    asfc_state *st = asfc_state_of(ctl->ascid);
    if (st == nullptr || st->state != ASFC_ST_ESTABLISHED) {
        asf_fail(ctl, ASF_E_NOASSOC);
        return nullptr;
    }
    return st;
}

} // namespace

// Takes one of three ways: the drv_ close for peer_version -1, an abort that reports success, or
// an orderly close that first lets the modules finish.
int32_t asfc_close(asf_callctl *ctl, int32_t kind, const asfc_close_params *params)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    const int32_t bare = kind & ~at_once;
    const int32_t flags = params != nullptr ? params->flags : 0;
    const asfc_lower *low = asfc_lower_get();
    asfc_state *st = asfc_state_of(ctl->ascid);
    // Aborting what is already gone succeeds, so an abort can be repeated; any other kind fails.
    if (st == nullptr) {
        if (bare != abort_kind)
            return asf_fail(ctl, ASF_E_LOCK);
        return 0;
    }
    if (st->peer_version == -1) {
        st->state = ASFC_ST_CLOSED;
        asfcsm_abort_kept(ctl);
        int32_t rc = low->drv_close(ctl, kind | (flags & at_once));
        // After a failed close that was no abort the connection stays allocated, and a later abort
        // can still release it.
        if (rc == 0 || bare == abort_kind)
            asf_assoc_conn_free(ctl->ascid);
        return rc == 0 ? 0 : -1;
    }
    if (bare == abort_kind) {
        asfcsm_abort_kept(ctl);
        // An association closed before, for instance by an orderly close that failed below, skips
        // the second lower close and only has its connection freed.
        if (st->state != ASFC_ST_CLOSED) {
            st->state = ASFC_ST_CLOSED;
            // The lower layer works on a copy because its outcome must not show in the caller's
            // call block.
            asf_callctl cc = *ctl;
            low->close(&cc, abort_kind | (flags & at_once), nullptr);
        }
        asf_assoc_conn_free(ctl->ascid);
        ctl->asfcode = 0;
        return 0;
    }
    // The connection is not freed here, so a failed association still needs an abort to release
    // it.
    if (st->state != ASFC_ST_ESTABLISHED)
        return asf_fail(ctl, st->state == ASFC_ST_FAILED ? ASF_ABORTED : ASF_E_BADARG);
    // The modules end their contexts in order while the connection is still there; a
    // session that cannot is abandoned.
    if (asfcsm_active(ctl) != 0) {
        asf_callctl cc = *ctl;
        if (asfcsm_end(&cc) != 0)
            asfcsm_abort_kept(ctl);
    }
    // Set before the lower close. If that fails, another orderly close is refused above and only
    // an abort gets through to free the connection.
    st->state = ASFC_ST_CLOSED;
    // A final buffer is passed down only when bufflag is -1.
    rscbufctl *last = params != nullptr && params->bufflag == -1 ? params->buf : nullptr;
    if (low->close(ctl, kind, last) != 0)
        return -1;
    asf_assoc_conn_free(ctl->ascid);
    return 0;
}

// Sends one buffer by the first way that applies: the module session, the drv_ call for
// peer_version -1, or the normal lower send.
int32_t asfc_send(asf_callctl *ctl, asf_send_params *params)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    asfc_state *st = established(ctl);
    if (st == nullptr)
        return -1;
    if (params == nullptr || params->bufflag != -1 || params->buf == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    if (params->buf->size == 0) {
        // Nothing to send: the buffer goes back to its slot.
        asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, params->buf);
        return 0;
    }
    if (asfcsm_wraps_send(ctl) != 0) {
        // The modules' output went out: the association's buffer is free again, unless the
        // caller repeats an interrupted send with it.
        int32_t rc = asfcsm_send(ctl, params->buf);
        if (rc == 0 || ctl->asfcode != ASF_TIMEDOUT)
            asfcsm_give_back_send_buffer(ctl, params->buf);
        return rc;
    }
    if (st->peer_version == -1)
        return asfc_lower_get()->drv_send(ctl, params->buf);
    return asfc_lower_get()->send(ctl, params->buf);
}

int32_t asfc_receive(asf_callctl *ctl, asf_receive_params *params)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    if (params == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    // Cleared before any check that can fail, so a failed receive never leaves an old buffer in
    // params.
    params->bufflag = 0;
    params->buf = nullptr;
    asfc_state *st = established(ctl);
    if (st == nullptr)
        return -1;
    rscbufctl *buf = nullptr;
    int32_t rc;
    if (asfcsm_wraps_receive(ctl) != 0) {
        rc = asfcsm_receive(ctl, &buf);
    } else if (st->peer_version == -1) {
        rc = asfc_lower_get()->drv_receive(ctl, &buf);
        if (rc == 0 && buf != nullptr)
            asf_assoc_buf_park(ctl->ascid, ASF_PARK_RECV, buf);
    } else {
        rc = asfc_lower_get()->receive(ctl, &buf);
    }
    // Success without a buffer counts as failure too, so a caller that gets 0 has a non-null buf.
    if (rc != 0 || buf == nullptr)
        return -1;
    params->bufflag = -1;
    params->buf = buf;
    return 0;
}

// Goes straight to the lower layer's interrupt, also when modules wrap the data or peer_version is
// -1.
int32_t asfc_interrupt(asf_callctl *ctl, void *arg)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    if (established(ctl) == nullptr)
        return -1;
    return asfc_lower_get()->interrupt(ctl, arg);
}

int32_t asfc_inquire(asf_callctl *ctl, int32_t item, void **out)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    // The caller receives a pointer into the association's own state, not a copy, so it must not
    // outlive the association. The state need not be established.
    if (item == 2) {
        asfc_state *st = asfc_state_of(ctl->ascid);
        if (st == nullptr)
            return asf_fail(ctl, ASF_E_NOASSOC);
        if (out == nullptr)
            return asf_fail(ctl, ASF_E_BADARG);
        *out = &st->proto;
        return 0;
    }
    // Accepted without an answer: out is not touched and may be null.
    if (item == 258)
        return 0;
    // For other items the caller supplies the sl_inquiry that *out points to, and its item is
    // filled in here.
    if (out == nullptr || *out == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    auto *inq = static_cast<sl_inquiry *>(*out);
    inq->item = item;
    return asfc_lower_get()->inquire(ctl, inq);
}

int32_t asfc_save(asf_callctl *ctl, asf_pack *pk)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    asfc_state *st = asfc_state_of(ctl->ascid);
    if (st == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    int32_t offset = 0;
    auto *p = pk != nullptr ? reinterpret_cast<unsigned char *>(
                                  asf_pack_reserve(pk, ASFC_SAVED_SIZE, &offset))
                            : nullptr;
    if (p == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    // Twelve numbers of 4 bytes and two names of 8 make 64 bytes, which ASFC_SAVED_SIZE must
    // cover. A field added here has to be read at the same place in asfc_restore.
    put32(p, st->state);
    put32(p, st->peer_version);
    put32(p, st->option_kind);
    put_name(p, st->proto.family);
    put32(p, st->proto.version);
    put_name(p, st->proto.transport);
    put32(p, st->proto.revision);
    put32(p, st->proto.local);
    for (int32_t v : st->df.format)
        put32(p, v);
    put32(p, st->df.float_code);
    put32(p, st->df.text_code);
    put32(p, st->df.last);
    if (asfc_lower_get()->save(ctl, pk) != 0)
        return -1;
    // Changed only after both parts are written. The pack therefore carries the earlier state, and
    // a failed save leaves the association as it was.
    st->state = ASFC_ST_HANDED_OVER;
    return 0;
}

int32_t asfc_restore(asf_callctl *ctl, asf_pack *pk)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    int32_t offset = 0;
    const auto *p = pk != nullptr ? reinterpret_cast<const unsigned char *>(
                                        asf_pack_reserve(pk, ASFC_SAVED_SIZE, &offset))
                                  : nullptr;
    if (p == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    // Read into a local record first, because asf_assoc_conn_init needs the family and transport
    // names before there is a state to fill.
    asfc_state saved{};
    saved.state = get32(p);
    saved.peer_version = get32(p);
    saved.option_kind = get32(p);
    get_name(p, saved.proto.family);
    saved.proto.version = get32(p);
    get_name(p, saved.proto.transport);
    saved.proto.revision = get32(p);
    saved.proto.local = get32(p);
    for (int32_t &v : saved.df.format)
        v = get32(p);
    saved.df.float_code = get32(p);
    saved.df.text_code = get32(p);
    saved.df.last = get32(p);
    if (asf_assoc_conn_init(ctl, 1, saved.proto.family, saved.proto.transport) != 0)
        return asf_fail(ctl, ASF_E_NOTINIT);
    asfc_state *st = asfc_state_of(ctl->ascid);
    if (st == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    *st = saved;
    if (asfc_lower_get()->restore(ctl, pk) != 0) {
        // The connection stays allocated in the failed state, so the caller still has to abort it.
        st->state = ASFC_ST_FAILED;
        return -1;
    }
    return 0;
}
