// Data of an established session: sent behind a type-6 header written into the room in
// front of the data when the peer took multiplexing, else as it is; received through a view
// into the receive buffer, packet by packet from headers split over any number of reads.
#include <cstring>

#include "net/asf_assoc.h"
#include "net/sl_session.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

namespace {

// A packet for another session of the connection.  On the accepting side the reader hands
// that session the receive turn and wakes it (true: read on when the turn comes back).  A
// client's sessions all belong to one thread, which is in this receive: the packet stays
// where it is for its own session's next receive, and this one gives up with -25595 (false,
// the session stays established).  A slot that is not in the table fails the stream.
bool for_another(asf_callctl *ctl, sl_session *s, int32_t slot, int32_t *rc)
{
    sl_muxconn *m = s->mux;
    asf_assoc *to = nullptr;
    if (slot >= 0 && slot < SL_SLOTS) {
        os_mutex_guard hold(m->ctl_lock);
        if (hold.held())
            to = m->slots[slot];
    }
    if (to == nullptr || to == ctl->ascid) {
        sl_fail_all(s);
        *rc = sl_fail(ctl, s, SL_E_PACKET);
        return false;
    }
    if ((s->flags & SL_CLIENT) != 0) {
        *rc = asf_fail(ctl, SL_E_PACKET);
        return false;
    }
    // The lookup above and the hand-over are apart: a session that has left the table
    // since is no session for this packet, as if it had not been in the table.
    if (sl_turn_pass(ctl, s, to) == 0) {
        sl_wake(ctl, m, to);
    } else if (ctl->asfcode == SL_E_PACKET) {
        sl_fail_all(s);
        *rc = sl_fail(ctl, s, SL_E_PACKET);
        return false;
    }
    return true;
}

void deliver(sl_session *s, rscbufctl *r, int32_t n)
{
    s->view = rscbufctl{};
    s->view.p = r->p;
    s->view.size = n;
    s->view.type = -1;
    s->view.buff = r->buff;
    s->view.lbuff = r->lbuff;
    r->p += n;
    r->size -= n;
}

} // namespace

int32_t sl_send(asf_callctl *ctl, rscbufctl *buf)
{
    sl_session *s = ctl != nullptr ? sl_session_of(ctl->ascid) : nullptr;
    if (s == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (s->state != SL_ST_ESTABLISHED && s->state != SL_ST_CLOSING)
        return asf_fail(ctl, ASF_E_STATE);
    if (buf == nullptr || s->mux == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    sl_muxconn *m = s->mux;
    const bool shared = (s->flags & SL_SHARED) != 0;
    if (shared && sl_foreign_thread(s))
        return asf_fail(ctl, SL_E_THREAD);
    sl_send_guard send(ctl, m, shared);
    if (!send.ok())
        return sl_fail(ctl, s, 0);
    // A send that ran out of time keeps its header: calling again goes on without a new one.
    // On a shared connection it stays the sending session until its packet is out whole.
    const bool resuming = shared ? m->sending == ctl->ascid : m->send_header.length != 0;
    if ((s->flags & SL_FRAMED) != 0 && !resuming) {
        sl_header h{buf->size + SL_HEADER_SIZE, SL_DATA, shared ? s->slot : 0, 0};
        if (buf->size <= 0 || h.length > 0xFFFF || !sl_header_put(buf, h)) {
            send.release();
            return sl_fail(ctl, s, SL_E_PACKET);
        }
        m->send_header = h;
    }
    if (shared)
        m->sending = ctl->ascid;
    int32_t rc = sl_drv_send(ctl, buf);
    if (rc == 0 || ctl->asfcode != ASF_TIMEDOUT) {
        m->send_header = sl_header{};
        if (shared)
            m->sending = nullptr;
    }
    if (send.release() != 0)
        return sl_fail(ctl, s, 0);
    return rc;
}

int32_t sl_receive(asf_callctl *ctl, rscbufctl **out)
{
    sl_session *s = ctl != nullptr ? sl_session_of(ctl->ascid) : nullptr;
    if (s == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (s->state != SL_ST_ESTABLISHED)
        return asf_fail(ctl, ASF_E_STATE);
    if (out == nullptr || s->mux == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    *out = nullptr;
    sl_muxconn *m = s->mux;
    sl_rxheader &rx = m->rx;
    const bool shared = (s->flags & SL_SHARED) != 0;
    if (shared && sl_foreign_thread(s))
        return asf_fail(ctl, SL_E_THREAD);
    for (;;) {
        if (const int32_t took = shared ? sl_turn_take(ctl, s) : 0; took != 0) {
            // A session closed by another thread meanwhile is that thread's to finish, and
            // its connection is not lost.
            if (took == SL_TURN_CLOSED)
                return -1;
            s->state = SL_ST_FAILED;
            sl_fail_all(s);
            return -1;
        }
        // A session that joined a shared connection reads the connection's buffer.
        if (!shared && ctl->ascid->bufs[ASF_SLOT_RECV] == nullptr)
            return sl_fail(ctl, s, SL_E_NOBUF);
        if (m->recv == nullptr) {
            sl_fail_all(s);
            return sl_fail(ctl, s, ASF_E_LOCK);
        }
        if (sl_more(ctl, m, ctl->timeout) != 0) {
            if (ctl->asfcode != ASF_TIMEDOUT)
                sl_fail_all(s);
            return -1;
        }
        rscbufctl *r = m->recv;
        if ((s->flags & SL_FRAMED) == 0) {
            deliver(s, r, r->size);
            break;
        }
        if (rx.skip > 0) {
            int32_t n = sl_min(rx.skip, r->size);
            r->p += n;
            r->size -= n;
            rx.skip -= n;
            continue;
        }
        if (rx.due == 0) {
            if (!sl_header_take(m))
                continue;
            const sl_header h = rx.h;
            if (h.length <= SL_HEADER_SIZE) {
                sl_fail_all(s);
                return sl_fail(ctl, s, SL_E_PACKET);
            }
            if (h.type == SL_NEW_SESSION) {
                if (h.length > SL_CONNECT_MAX) {
                    sl_fail_all(s);
                    return sl_fail(ctl, s, SL_E_PACKET);
                }
                // A connection that took multiplexing hands the request to the process's
                // "sqlmux" listener; without one it is refused and its payload skipped.
                if (shared && (s->flags & SL_CLIENT) == 0 && sl_queue_request(ctl, s) == 0)
                    continue;
                // Only a "sqlmux" listener could take it: it is refused.
                if (sl_refuse_request(ctl, m, shared) != 0) {
                    // The peer waits for an answer that does not reach it: the connection
                    // fails, so that its end reaches the peer, and no session of it waits
                    // for the turn this one holds.
                    sl_fail_all(s);
                    return sl_fail(ctl, s, 0);
                }
                sl_rx_skip_rest(rx, h.length - SL_HEADER_SIZE);
                if (!shared)
                    m->send_header = sl_header{};
                continue;
            }
            if (h.type == SL_DATA && h.byte3 == s->slot) {
                rx.due = h.length - SL_HEADER_SIZE;
            } else if (shared && (h.type == SL_DATA || h.type == SL_NEW_ACCEPTED)) {
                int32_t rc = 0;
                if (!for_another(ctl, s, h.byte3, &rc))
                    return rc;
                continue;
            } else if (h.type == SL_DATA || h.type == SL_NEW_ACCEPTED) {
                // Another session's packet: there are no other sessions on this connection.
                return sl_fail(ctl, s, SL_E_PACKET);
            } else {
                return sl_fail(ctl, s, SL_E_PROTOCOL);
            }
        }
        if (r->size == 0)
            continue;
        deliver(s, r, sl_min(r->size, rx.due));
        rx.due -= s->view.size;
        if (rx.due == 0)
            rx = sl_rxheader{};
        break;
    }
    *out = &s->view;
    return 0;
}
