// The protocol table and the routines the transport drivers share.
#include "net/asf_driver.h"

#include <cstdint>
#include <cstring>
#include <ctime>

#include "net/asf_assoc.h"
#include "net/drv_pipes.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "platform/resolver.h"
#include "platform/sockets.h"

namespace {

const asf_family_desc internet_family{2, "internet"};

// The row with a null name marks the end, so new protocols go before it. The namedpipe row has no
// address routines, and users of the table must test those two pointers. Both socket rows share
// the soc routines and differ in their id, family and address routines.
const asf_protocol_entry protocol_table[] = {
    {"ipcpip", ASF_PROTO_LPIPE, nullptr, "pipe", pip_init, pip_term, pip_connect, pip_listen,
     pip_import, pip_parse_addr, pip_describe_addr},
    {"ipcnmp", ASF_PROTO_NPIPE, nullptr, "namedpipe", nmp_init, nmp_term, nmp_connect,
     nmp_listen, nmp_import, nullptr, nullptr},
    {"soctcp", ASF_PROTO_TCP, &internet_family, "socket", soc_init, soc_term, soc_connect,
     soc_listen, soc_import, tcp_parse_addr, tcp_describe_addr},
    {"socosi", ASF_PROTO_OSI, nullptr, "socket", soc_init, soc_term, soc_connect, soc_listen,
     soc_import, osi_parse_addr, osi_describe_addr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};

// Held as pointers because asf_driver_table_set can exchange the two pipe tables; the TCP and OSI
// tables are fixed in asf_driver_table.
const asf_driver_ops *lpipe_ops = &asf_lpipe_ops;
const asf_driver_ops *npipe_ops = &asf_npipe_ops;
int32_t header_reserve = 0;

int32_t wall_clock(int64_t *seconds)
{
    std::time_t t = std::time(nullptr);
    if (t == static_cast<std::time_t>(-1))
        return -1;
    *seconds = static_cast<int64_t>(t);
    return 0;
}

// An unknown mode gives an empty event set, not an error.
int32_t events_of(int32_t mode)
{
    switch (mode) {
    case 1: return PLAT_POLL_IN;
    case 2: return PLAT_POLL_OUT;
    case 3: return PLAT_POLL_IN | PLAT_POLL_OUT | PLAT_POLL_PRI;
    case 4: return PLAT_POLL_IN | PLAT_POLL_PRI;
    case 5: return PLAT_POLL_OUT | PLAT_POLL_PRI;
    default: return 0;
    }
}

rscbufctl *new_record()
{
    auto *r = static_cast<rscbufctl *>(vlmOS_alloc(nullptr, sizeof(rscbufctl)));
    if (r != nullptr)
        std::memset(r, 0, sizeof *r);
    return r;
}

// with_buffer is false where the bytes do not belong to the record, as with the urgent receive
// record, whose buffer lies inside the association.
void free_record(rscbufctl *r, bool with_buffer)
{
    if (r == nullptr)
        return;
    if (with_buffer)
        vlmOS_free(nullptr, r->buff);
    vlmOS_free(nullptr, r);
}

} // namespace

// asf_fd_wait reaches the clock and the poll through these hooks alone, so replacing them controls
// its whole timing; asf_wait_reset puts the system routines back.
asf_wait_hooks asf_wait{wall_clock, plat_sock_poll};

void asf_wait_reset() { asf_wait = asf_wait_hooks{wall_clock, plat_sock_poll}; }

// The row size is set even when out is null.
int32_t asf_protocol_table_get(const asf_protocol_entry **out)
{
    asf_protocol_entry_size_set(sizeof(asf_protocol_entry));
    if (out != nullptr)
        *out = protocol_table;
    return 0;
}

const asf_driver_ops *asf_driver_table(int32_t id)
{
    switch (id) {
    case ASF_PROTO_TCP: return &asf_soc_ops;
    case ASF_PROTO_OSI: return &asf_osi_ops;
    case ASF_PROTO_LPIPE: return lpipe_ops;
    case ASF_PROTO_NPIPE: return npipe_ops;
    default: return nullptr;
    }
}

// Ids other than the two pipe protocols are ignored. A null ops makes asf_driver_table return null
// for that id, and asf_drv_select then fails with -1.
void asf_driver_table_set(int32_t id, const asf_driver_ops *ops)
{
    if (id == ASF_PROTO_LPIPE)
        lpipe_ops = ops;
    else if (id == ASF_PROTO_NPIPE)
        npipe_ops = ops;
}

// Used when buffers are allocated, so a change does not reach buffers that already exist.
void asf_drv_header_reserve_set(int32_t bytes) { header_reserve = bytes < 0 ? 0 : bytes; }

// Returns oserr, not the association layer's code, and does so even without a call block to fill.
int32_t asf_seterr(asf_callctl *ctl, int32_t code, int32_t oserr)
{
    if (ctl != nullptr) {
        ctl->asfcode = code;
        ctl->oserr = oserr;
    }
    return oserr;
}

void asf_drv_sent(asf_assoc *a, rscbufctl *buf)
{
    // Buffers of type -2 are left as they are, neither emptied nor parked.
    if (buf->type != -2) {
        // Emptied first: a buffer the park cannot take (its slot is held) is still the
        // caller's to fill again.
        asf_buf_reset(buf);
        asf_assoc_buf_park(a, ASF_PARK_SEND, buf);
    }
}

int32_t asf_drv_select(asf_drvctx *drv)
{
    const asf_driver_ops *ops = drv != nullptr ? asf_driver_table(drv->protocol_id) : nullptr;
    if (ops == nullptr)
        return -1;
    // The table is copied, so a later asf_driver_table_set does not affect a context that has
    // already selected its driver. On failure the earlier ops stay in place.
    drv->ops = *ops;
    return 0;
}

// Builds four records (send, receive, urgent receive, urgent send) and parks them in the
// association. It is all or nothing: each failure path frees what was allocated, fills ctl and
// returns -1.
int32_t asf_drv_bufs_alloc(asf_drvctx *drv, asf_assoc *a, asf_callctl *ctl)
{
    rscbufctl *rec[4] = {new_record(), new_record(), new_record(), new_record()};
    if (rec[0] == nullptr || rec[1] == nullptr || rec[2] == nullptr || rec[3] == nullptr ||
        !asf_assoc_valid2(a)) {
        // Worked out before the cleanup: ASF_E_NOASSOC is reported just for a non-null association
        // that fails its check, even if an allocation failed as well.
        bool nomem = a == nullptr || asf_assoc_valid2(a);
        for (rscbufctl *r : rec)
            free_record(r, false);
        if (nomem) {
            asf_seterr(ctl, ASF_E_NOMEM, *crtv_errno());
            return -1;
        }
        asf_seterr(ctl, ASF_E_NOASSOC, 0);
        return -1;
    }
    int32_t size = drv->buffer_size > 0 ? drv->buffer_size : ASF_DEFAULT_BUFSIZE;
    char *sendb = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(size)));
    char *recvb = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(size)));
    char *urgb = static_cast<char *>(vlmOS_alloc(nullptr, 1));
    if (sendb == nullptr || recvb == nullptr || urgb == nullptr) {
        vlmOS_free(nullptr, sendb);
        vlmOS_free(nullptr, recvb);
        vlmOS_free(nullptr, urgb);
        for (rscbufctl *r : rec)
            free_record(r, false);
        asf_seterr(ctl, ASF_E_NOMEM, *crtv_errno());
        return -1;
    }
    std::memset(sendb, 0, static_cast<size_t>(size));
    std::memset(recvb, 0, static_cast<size_t>(size));
    urgb[0] = 0;
    // The reserve must leave room for data. A reserve of 24 in a buffer of 4096 is kept; one as
    // large as the buffer or larger is dropped to 0.
    int32_t reserve = header_reserve < size ? header_reserve : 0;
    rec[0]->buff = sendb;
    rec[1]->buff = recvb;
    for (int i = 0; i < 2; ++i) {
        rec[i]->lbuff = size;
        rec[i]->p_offset = reserve;
        asf_buf_reset(rec[i]);
    }
    // The urgent byte lands in the second byte of the association's status record, where
    // the layers above look for it.
    rec[2]->buff = reinterpret_cast<char *>(a->status + 1);
    rec[3]->buff = urgb;
    // The urgent records carry one byte each, so they start with size 1 and no header reserve.
    for (int i = 2; i < 4; ++i) {
        rec[i]->lbuff = 1;
        rec[i]->p_offset = 0;
        rec[i]->p = rec[i]->buff;
        rec[i]->size = 1;
    }
    const int32_t park[4] = {ASF_PARK_SEND, ASF_PARK_RECV, ASF_PARK_URGENT_RECV,
                             ASF_PARK_URGENT_SEND};
    for (int i = 0; i < 4; ++i) {
        if (asf_assoc_buf_park(a, park[i], rec[i]) != 0) {
            // A slot already taken: the association has records of another transport.
            for (int j = 0; j < i; ++j) {
                rscbufctl *back = nullptr;
                // Records already parked are taken back before they are freed, or the association
                // would keep pointers to released memory. If the third park fails, the first two
                // are taken back; the third was never stored.
                asf_assoc_buf_take(a, park[j], &back);
            }
            vlmOS_free(nullptr, sendb);
            vlmOS_free(nullptr, recvb);
            vlmOS_free(nullptr, urgb);
            for (rscbufctl *r : rec)
                free_record(r, false);
            asf_seterr(ctl, ASF_E_NOMEM, 0);
            return -1;
        }
    }
    return 0;
}

int32_t asf_drv_bufs_free(asf_drvctx *drv, asf_callctl *ctl)
{
    asf_assoc *a = ctl != nullptr ? ctl->ascid : nullptr;
    if (asf_assoc_valid2(a)) {
        // These three slots own their buffers, which are freed with the record. The urgent receive
        // slot is handled apart because its byte lives in the association.
        const int32_t owned[3] = {ASF_PARK_SEND, ASF_PARK_RECV, ASF_PARK_URGENT_SEND};
        for (int32_t flags : owned) {
            rscbufctl *r = nullptr;
            if (asf_assoc_buf_take(a, flags, &r) == 0)
                free_record(r, true);
        }
        rscbufctl *r = nullptr;
        if (asf_assoc_buf_take(a, ASF_PARK_URGENT_RECV, &r) == 0)
            free_record(r, false);
    }
    // Done whether or not the association is still valid, since the endpoint belongs to the driver
    // context.
    if (drv != nullptr && drv->endpoint != nullptr)
        vlmOS_free(nullptr, drv->endpoint);
    return 0;
}

// Returns 0 when the poll reports an event and -1 on timeout or failure. With both times zero it
// returns 0 at once without polling.
int32_t asf_fd_wait(int32_t handle, int32_t seconds, int32_t ms, int32_t mode)
{
    if (seconds == 0 && ms == 0)
        return 0;
    // Non-zero seconds win and ms is then ignored. Without them, 1000 ms or more is cut to whole
    // seconds, so 2500 ms waits 2 seconds; 999 ms or less stays in milliseconds and needs no
    // clock.
    int64_t wait_secs = seconds != 0 ? seconds : ms >= 1000 ? ms / 1000 : 0;
    bool in_seconds = wait_secs != 0;
    int64_t start = 0;
    if (in_seconds && asf_wait.clock(&start) != 0)
        return -1;
    int64_t left_ms = in_seconds ? wait_secs * 1000 : ms;
    int32_t events = events_of(mode);
    for (;;) {
        *crtv_errno() = 0;
        int32_t revents = 0;
        // The time left is kept in 64 bits because seconds times 1000 can exceed 32: 3,000,000
        // seconds is 3,000,000,000 ms, which is capped at INT32_MAX for the poll.
        int32_t timeout = left_ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left_ms);
        int32_t r = asf_wait.poll(handle, events, timeout, &revents);
        if (r > 0)
            return 0;
        if (r == 0)
            return -1;
        // Only an interrupted poll goes round the loop again; other errors end the wait.
        if (plat_wsa_get_last_error() != PLAT_WSAEINTR)
            return -1;
        *crtv_errno() = 4;
        if (in_seconds) {
            int64_t now = 0;
            if (asf_wait.clock(&now) != 0 || now - start > wait_secs)
                return -1;
            // Shortens the next poll by the time already spent: a 10-second wait interrupted after
            // 4 seconds continues with 6000 ms. At exactly 10 seconds the remainder is 0, which
            // allows one last poll without waiting.
            left_ms = (wait_secs - (now - start)) * 1000;
        }
    }
}

// Records the mode in the context's flags and makes no system call on the handle.
int32_t asf_nb_enter(asf_drvctx *drv, int32_t, asf_callctl *)
{
    *crtv_errno() = 0;
    drv->saved = 0;
    drv->flags |= ASF_DRV_NONBLOCK;
    return 0;
}

int32_t asf_nb_leave(asf_drvctx *drv, int32_t, asf_callctl *)
{
    *crtv_errno() = 0;
    // Clears this one bit and keeps the other flags of the context.
    drv->flags &= ~ASF_DRV_NONBLOCK;
    return 0;
}

// Frees from the inside out, as the text and the address can be reached only through the blocks
// that hold them. A null descriptor or a descriptor without an address is accepted.
void asf_addr_desc_free(asf_addr_desc *d)
{
    if (d == nullptr)
        return;
    if (d->addr != nullptr) {
        vlmOS_free(nullptr, d->addr->text);
        vlmOS_free(nullptr, d->addr);
    }
    vlmOS_free(nullptr, d);
}
