// The session multiplexer: several sessions on one physical connection, each on a slot of
// the connection's block.  A client's further session to a server it already talks to
// travels over the existing transport; on the accepting side a "sqlmux" listener takes the
// sessions that arrive on connections accepted by a plain listener.  Sessions of several
// threads of a server share one stream: one packet at a time goes out under the send lock,
// and only the holder of the receive turn reads; a reader that meets another session's
// packet hands it the turn and wakes it.  Locks are taken in one order: "asf_global", then a
// listener's "slglobal_lock", then "slcommon_recv", then "slcommon_ctl".  A session waiting
// for the turn sleeps on its slot's wake count with no lock held, and a wake is given after
// the waker has let its locks go: the woken session's first step, taking "slcommon_recv",
// does not find it still held by the waker.
#include <atomic>
#include <cstring>

#include "net/asf_assoc.h"
#include "net/sl_session.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

namespace {

constexpr int32_t wait_none = 0;
constexpr int32_t wait_turn = 1;
constexpr int32_t wait_failed = 2;
// Another thread is closing the waiting session and waits in turn until its thread has left
// the wait.
constexpr int32_t wait_closed = 3;

std::atomic_ref<uint32_t> mux_thread_of(asf_global *g) { return std::atomic_ref<uint32_t>(g->mux_thread); }

uint32_t this_thread()
{
    uint32_t self = 0;
    vlmOS_thr_self(&self);
    return self;
}

bool server_side(const sl_session *s)
{
    return (s->flags & SL_SHARED) != 0 && (s->flags & SL_CLIENT) == 0;
}

rscbufctl *record_new(int32_t size, int32_t offset, char *over)
{
    auto *r = static_cast<rscbufctl *>(vlmOS_alloc(nullptr, sizeof(rscbufctl)));
    if (r == nullptr)
        return nullptr;
    std::memset(r, 0, sizeof *r);
    if (over != nullptr) {
        r->buff = over;
    } else {
        r->buff = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(size)));
        if (r->buff == nullptr) {
            vlmOS_free(nullptr, r);
            return nullptr;
        }
        std::memset(r->buff, 0, static_cast<size_t>(size));
    }
    r->lbuff = size;
    r->p_offset = offset;
    asf_buf_reset(r);
    return r;
}

void record_free(asf_assoc *a, int32_t flags, bool with_buffer)
{
    rscbufctl *r = nullptr;
    if (asf_assoc_buf_take(a, flags, &r) != 0)
        return;
    if (with_buffer)
        vlmOS_free(nullptr, r->buff);
    vlmOS_free(nullptr, r);
}

// The association gives up its send records and its urgent receive record; the receive
// buffer (the connection's) stays with the block.
void own_records_free(asf_assoc *a, bool urgent_recv_too)
{
    record_free(a, ASF_PARK_SEND, true);
    record_free(a, ASF_PARK_URGENT_SEND, true);
    if (urgent_recv_too)
        record_free(a, ASF_PARK_URGENT_RECV, false);
}

void transport_detach(asf_assoc *a)
{
    a->transport = nullptr;
    a->transport_size = 0;
    a->transport_shared = 0;
    a->drvctx = nullptr;
    a->drvops = nullptr;
}

std::atomic_ref<uint32_t> wake_count(sl_muxconn *m, int32_t slot)
{
    return std::atomic_ref<uint32_t>(m->wake[slot]);
}

// Wakes the session of the slot from its wait for the turn: whatever it waits for has
// changed before (under "slcommon_recv" or "slcommon_ctl"), so that it finds the change when
// it looks again.  A session that did not sleep yet sees the count moved and does not.
void wake_slot(sl_muxconn *m, int32_t slot)
{
    wake_count(m, slot).fetch_add(1, std::memory_order_release);
    vlmOS_word_wake(&m->wake[slot]);
}

// Under "slcommon_ctl": the first slot whose session waits for the turn, or -1.
int32_t first_waiting(sl_muxconn *m)
{
    for (int32_t i = 0; i < SL_SLOTS; ++i)
        if (m->wait[i] == wait_turn && m->slots[i] != nullptr)
            return i;
    return -1;
}

// Under "slcommon_ctl": the slot of the session in the table, or -1.
int32_t slot_of(sl_muxconn *m, asf_assoc *a)
{
    for (int32_t i = 0; i < SL_SLOTS; ++i)
        if (m->slots[i] == a)
            return i;
    return -1;
}

// The header record holds a data packet for the slot (its header read, perhaps a part of
// its payload too): what is left of its payload becomes bytes for the next reader to skip.
void packet_leave(sl_rxheader &rx, int32_t slot)
{
    if (rx.have < SL_HEADER_SIZE || rx.h.type != SL_DATA || rx.h.byte3 != slot)
        return;
    sl_rx_skip_rest(rx, rx.due > 0 ? rx.due : rx.h.length - SL_HEADER_SIZE);
}

// A session that another thread closes may have a thread of its own asleep waiting for the
// turn: nothing else would wake it, as the turn never goes to a session that has left the
// table.  It is woken to find its session closed, and the close goes on only once that
// thread has let go of the block's locks, so that a block the close (or a later one) frees
// is not touched again.  The session stays in the table meanwhile: its slot is not given
// to another one while its thread still looks at it.
void waiter_dismiss(sl_muxconn *m, asf_assoc *a, int32_t slot)
{
    bool waiting = false;
    {
        os_mutex_guard recv(m->recv_lock);
        if (!recv.held())
            return;
        {
            os_mutex_guard ctl(m->ctl_lock);
            if (ctl.held()) {
                waiting = m->slots[slot] == a && m->wait[slot] == wait_turn;
                if (waiting)
                    m->wait[slot] = wait_closed;
            }
        }
        // Under "slcommon_recv", under which the waiter reads its count before it sleeps.
        if (waiting)
            wake_slot(m, slot);
    }
    // The woken thread clears the mark and moves the count under "slcommon_ctl", while
    // holding "slcommon_recv": the mark seen with the count cannot miss that wake, and
    // taking "slcommon_recv" here finds it let go.
    while (waiting) {
        uint32_t seen = 0;
        {
            os_mutex_guard recv(m->recv_lock);
            if (!recv.held())
                return;
            os_mutex_guard ctl(m->ctl_lock);
            waiting = ctl.held() && m->wait[slot] == wait_closed;
            if (ctl.held())
                seen = wake_count(m, slot).load(std::memory_order_acquire);
        }
        if (waiting)
            vlmOS_word_wait(&m->wake[slot], seen);
    }
}

sl_muxlistener *listeners_head()
{
    asf_global *g = asf_global_get();
    return g != nullptr ? static_cast<sl_muxlistener *>(g->sqlmux_listeners) : nullptr;
}

// Under "slcommon_recv", for the holder of the turn: it goes to the first session waiting
// for it (or to nobody), and that session is woken.
void hand_on_locked(sl_muxconn *m)
{
    int32_t next = -1;
    {
        os_mutex_guard ctl(m->ctl_lock);
        if (ctl.held()) {
            next = first_waiting(m);
            m->turn = next >= 0 ? m->slots[next] : nullptr;
        } else {
            m->turn = nullptr;
        }
    }
    if (next >= 0)
        wake_slot(m, next);
}

// The shared stream is lost: it is marked broken, the given slot (or none, -1) and every
// waiting one failed, and the waiting ones woken.
void fail_waiters(sl_muxconn *m, int32_t own)
{
    int32_t waiting[SL_SLOTS];
    int32_t n = 0;
    {
        os_mutex_guard ctl(m->ctl_lock);
        if (!ctl.held())
            return;
        m->broken = true;
        if (own >= 0 && own < SL_SLOTS)
            m->wait[own] = wait_failed;
        for (int32_t i = 0; i < SL_SLOTS; ++i) {
            if (m->wait[i] == wait_turn && m->slots[i] != nullptr) {
                m->wait[i] = wait_failed;
                waiting[n++] = i;
            }
        }
    }
    if (n == 0)
        return;
    os_mutex_guard recv(m->recv_lock);
    if (!recv.held())
        return;
    for (int32_t i = 0; i < n; ++i)
        wake_slot(m, waiting[i]);
}

// A new-session request that no session will take, while holder holds the receive turn it
// was queued with: the next reader skips what is left of its payload (consumed bytes of it
// are read already), the peer gets the refusal through via (an association on the
// connection's transport), so that it opens a connection of its own instead of waiting for
// an answer, and the turn goes on to the first waiting session.  A refusal that cannot go
// out (another session is inside a packet, or the transport fails) is left out: a lost
// transport fails the next reader.  Nothing happens when holder no longer holds the turn.
void request_drop(sl_muxconn *m, asf_assoc *holder, asf_assoc *via, const sl_header &h,
                  int32_t consumed)
{
    bool held = false;
    {
        os_mutex_guard recv(m->recv_lock);
        if (!recv.held())
            return;
        held = m->turn == holder;
        if (held)
            sl_rx_skip_rest(m->rx, h.length - SL_HEADER_SIZE - consumed);
    }
    if (!held)
        return;
    // The turn is still held here: nobody reads the stream while the refusal goes out.
    asf_callctl c{};
    c.ascid = via;
    c.timeout = -1;
    sl_refuse_request(&c, m, true);
    os_mutex_guard recv(m->recv_lock);
    if (recv.held() && m->turn == holder)
        hand_on_locked(m);
}

// The connection a queued request came on, reached through the session it arrived on
// (which waits for the turn the listener holds), or null when that session has gone.
sl_muxconn *request_connection(const sl_pending *p)
{
    sl_session *cs = asf_assoc_valid2(p->carrier) ? sl_session_of(p->carrier) : nullptr;
    if (cs == nullptr || cs->mux == nullptr || cs->mux->recv != p->buf)
        return nullptr;
    return cs->mux;
}

} // namespace

sl_send_guard::sl_send_guard(asf_callctl *ctl, sl_muxconn *m, bool take)
    : ctl_(ctl), lock_(take ? m->send_lock : nullptr), ok_(!take)
{
    if (!take)
        return;
    ok_ = lock_.held() && (m->sending == nullptr || m->sending == ctl->ascid);
    if (!ok_) {
        lock_.unlock();
        asf_fail(ctl, SL_E_PACKET);
    }
}

int32_t sl_send_guard::release()
{
    if (!lock_.held())
        return 0;
    if (lock_.unlock() != 0)
        return asf_fail(ctl_, SL_E_PACKET);
    return 0;
}

int32_t sl_refuse_request(asf_callctl *ctl, sl_muxconn *m, bool shared)
{
    // The refusal a receiver sends for a new-session request it cannot take: the header and
    // 16 bytes, all zero.
    constexpr int32_t refusal_length = 22;
    sl_send_guard send(ctl, m, shared);
    if (!send.ok())
        return -1;
    char bytes[refusal_length] = {};
    sl_header_encode(sl_header{refusal_length, SL_NEW_REFUSED, SL_MUX_BIT, 0},
                     reinterpret_cast<uint8_t *>(bytes));
    // A record of its own (type -2), so that a request the caller is building in the send
    // buffer stays as it is.
    rscbufctl own{};
    own.p = own.buff = bytes;
    own.size = own.lbuff = refusal_length;
    own.type = -2;
    int32_t kept = ctl->timeout;
    ctl->timeout = -1;
    int32_t rc = sl_drv_send(ctl, &own);
    ctl->timeout = kept;
    if (send.release() != 0)
        rc = -1;
    if (rc == 0)
        ctl->asfcode = 0;
    return rc;
}

bool mux_owner_claim()
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return false;
    const uint32_t self = this_thread();
    uint32_t none = 0;
    if (mux_thread_of(g).compare_exchange_strong(none, self))
        return true;
    return none == self;
}

int32_t mux_owner_check()
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return 0;
    const uint32_t owner = mux_thread_of(g).load();
    return owner == 0 || owner == this_thread() ? 0 : -1;
}

bool sl_foreign_thread(const sl_session *s)
{
    return (s->flags & (SL_SHARED | SL_CLIENT)) == (SL_SHARED | SL_CLIENT) &&
           mux_owner_check() != 0;
}

int32_t sl_free_slot(sl_muxconn *m)
{
    if (m == nullptr)
        return -1;
    os_mutex_guard ctl(m->ctl_lock);
    if (!ctl.held())
        return -1;
    for (int32_t i = 1; i < SL_SLOTS; ++i)
        if (m->slots[i] == nullptr)
            return i;
    return -1;
}

int32_t sl_session_records_make(asf_callctl *ctl, int32_t size)
{
    asf_assoc *a = ctl->ascid;
    int32_t offset = SL_HEADER_SIZE < size ? SL_HEADER_SIZE : 0;
    rscbufctl *send = record_new(size, offset, nullptr);
    rscbufctl *urgent = record_new(1, 0, nullptr);
    rscbufctl *urgent_in = record_new(1, 0, reinterpret_cast<char *>(a->status + 1));
    // Each record goes into its slot or none does: a slot that already holds a record keeps
    // it, and the records made here go again.
    int32_t parked = 0;
    if (send != nullptr && urgent != nullptr && urgent_in != nullptr) {
        const int32_t where[3] = {ASF_PARK_SEND, ASF_PARK_URGENT_SEND, ASF_PARK_URGENT_RECV};
        rscbufctl *what[3] = {send, urgent, urgent_in};
        while (parked < 3 && asf_assoc_buf_park(a, where[parked], what[parked]) == 0)
            ++parked;
        if (parked == 3)
            return 0;
        for (int32_t i = parked - 1; i >= 0; --i) {
            rscbufctl *r = nullptr;
            asf_assoc_buf_take(a, where[i], &r);
        }
    }
    for (rscbufctl *r : {send, urgent}) {
        if (r != nullptr)
            vlmOS_free(nullptr, r->buff);
        vlmOS_free(nullptr, r);
    }
    vlmOS_free(nullptr, urgent_in);
    return asf_nomem(ctl);
}

int32_t sl_transport_join(asf_callctl *ctl, asf_assoc *from)
{
    asf_assoc *a = ctl->ascid;
    if (asf_assoc_transport_share(from, a) != 0)
        return asf_fail(ctl, SL_E_LOCK);
    auto *t = static_cast<asf_transport *>(a->transport);
    a->drvctx = &t->drv;
    a->drvops = &t->drv.ops;
    return 0;
}

int32_t sl_share_begin(asf_callctl *ctl, sl_session *s, asf_assoc *share)
{
    sl_session *ss = sl_session_of(share);
    if (ss == nullptr || ss->mux == nullptr || ss->state != SL_ST_ESTABLISHED ||
        (ss->flags & SL_SHARED) == 0 || sl_transport_of(share) == nullptr)
        return 0;
    sl_muxconn *m = ss->mux;
    // The answer comes through the header record, behind what is left of a packet another
    // session is inside of (its header taken, payload still due or to skip): that rest
    // would be read as the answer and the header record lose its packet, so the session
    // makes a connection of its own.
    {
        os_mutex_guard recv(m->recv_lock);
        if (!recv.held() || sl_rx_inside(m->rx))
            return 0;
    }
    const int32_t slot = sl_free_slot(m);
    if (slot < 0)
        return 0;
    asf_assoc *a = ctl->ascid;
    if (sl_transport_join(ctl, share) != 0)
        return -1;
    auto *t = static_cast<asf_transport *>(a->transport);
    const int32_t size = t->drv.buffer_size > 0 ? t->drv.buffer_size : ASF_DEFAULT_BUFSIZE;
    if (sl_session_records_make(ctl, size) != 0) {
        transport_detach(a);
        return -1;
    }
    {
        os_mutex_guard hold(m->ctl_lock);
        if (!hold.held()) {
            own_records_free(a, true);
            transport_detach(a);
            return asf_fail(ctl, SL_E_LOCK);
        }
        m->slots[slot] = a;
        m->wait[slot] = wait_none;
        m->count += 1;
    }
    s->mux = m;
    s->slot = slot;
    s->flags = SL_FRAMED | SL_SHARED;
    return 1;
}

void sl_share_undo(asf_callctl *ctl, sl_session *s)
{
    sl_muxconn *m = s->mux;
    asf_assoc *a = ctl->ascid;
    if (m == nullptr)
        return;
    {
        os_mutex_guard hold(m->ctl_lock);
        if (hold.held()) {
            m->count -= 1;
            if (m->slots[s->slot] == a)
                m->slots[s->slot] = nullptr;
            m->wait[s->slot] = wait_none;
        }
    }
    // The header record is left as it is: the refusal was read whole, and what follows it
    // is the other sessions'.
    m->send_header = sl_header{};
    sl_turn_pass(ctl, s, nullptr);
    sl_wake(ctl, m, nullptr);
    s->flags = 0;
    s->slot = 0;
    own_records_free(a, true);
    transport_detach(a);
    s->mux = nullptr;
    s->view = rscbufctl{};
}

int32_t sl_mux_leave(asf_callctl *ctl, sl_session *s, int32_t kind)
{
    sl_muxconn *m = s->mux;
    if (m == nullptr)
        return 0;
    asf_assoc *a = ctl->ascid;
    // A session that never got its slot (its request named a taken one) leaves the table
    // as it is.
    const int32_t slot = s->slot >= 0 && s->slot < SL_SLOTS ? s->slot : 0;
    if (server_side(s))
        waiter_dismiss(m, a, slot);
    // The table lock goes before the connection is freed with it.
    os_mutex_guard table(m->ctl_lock);
    m->count -= 1;
    int32_t rc = 0;
    if (m->count <= 0) {
        // The last session: it takes over what the one that made the connection left, so
        // that the transport close frees the connection's buffer and record.
        if (m->orphaned && a->transport != nullptr) {
            own_records_free(a, false);
            if (m->recv != nullptr)
                asf_assoc_buf_park(a, ASF_PARK_RECV, m->recv);
            a->transport_shared = 0;
        }
        m->recv = nullptr;
        if (sl_transport_of(a) != nullptr && sl_drv_close(ctl, kind) != 0)
            rc = -1;
        table.unlock();
        sl_muxconn_free(m);
        s->mux = nullptr;
        s->view = rscbufctl{};
        return rc;
    }
    const bool in_table = m->slots[slot] == a;
    bool noted = true;
    if (in_table) {
        m->slots[slot] = nullptr;
        noted = m->wait[slot] != wait_failed;
        m->wait[slot] = wait_none;
    }
    if (server_side(s))
        asf_mux_unsupported_hook();
    if (a->transport != nullptr && a->transport_shared == 0) {
        // The session that made the connection goes first: its receive buffer is the
        // connection's, and its transport record stays for the others.
        rscbufctl *r = nullptr;
        if (asf_assoc_buf_take(a, ASF_PARK_RECV, &r) == 0) {
            if (m->recv == nullptr) {
                r->p = r->buff;
                r->size = 0;
                m->recv = r;
            } else if (r != m->recv) {
                vlmOS_free(nullptr, r->buff);
                vlmOS_free(nullptr, r);
            }
        }
        m->orphaned = true;
    }
    table.unlock();
    own_records_free(a, true);
    transport_detach(a);
    {
        os_mutex_guard send(m->send_lock);
        if (send.held() && m->sending == a)
            m->sending = nullptr;
    }
    // A packet of this session's still on the stream is nobody else's: taken up by the next
    // reader, its rest would pass for that reader's data, and its header would name a slot
    // that has gone and fail every session.  The header record is the turn holder's (a
    // client's sessions all belong to the one thread that is here).
    if (in_table) {
        os_mutex_guard recv(m->recv_lock);
        if (recv.held() && (!server_side(s) || m->turn == a))
            packet_leave(m->rx, slot);
    }
    if (noted)
        sl_turn_release(ctl, s);
    s->mux = nullptr;
    s->view = rscbufctl{};
    return 0;
}


int32_t sl_turn_take(asf_callctl *ctl, sl_session *s)
{
    if (!server_side(s))
        return 0;
    sl_muxconn *m = s->mux;
    asf_assoc *self = ctl->ascid;
    const int32_t slot = s->slot;
    os_mutex_guard recv(m->recv_lock);
    if (!recv.held())
        return asf_fail(ctl, SL_E_PACKET);
    bool closed = false;
    for (;;) {
        bool failed = true;
        bool free = false;
        if (os_mutex_guard table(m->ctl_lock); table.held()) {
            // A session that has left the table meanwhile is never handed the turn.
            closed = m->slots[slot] != self || m->wait[slot] == wait_closed;
            failed = closed || m->broken || m->wait[slot] == wait_failed;
            free = m->turn == nullptr || m->turn == self;
            if (!failed)
                m->wait[slot] = free ? wait_none : wait_turn;
        }
        if (failed)
            break;
        if (free) {
            m->turn = self;
            return 0;
        }
        // The count is read under "slcommon_recv": a wake after this look moves it, so the
        // sleep below cannot miss it.
        const uint32_t seen = wake_count(m, slot).load(std::memory_order_acquire);
        recv.unlock();
        vlmOS_word_wait(&m->wake[slot], seen);
        if (!recv.lock())
            break;
    }
    // The slot is another session's once this one has left the table.
    if (os_mutex_guard table(m->ctl_lock); table.held()) {
        if (m->slots[slot] == self && m->wait[slot] != wait_failed) {
            // The closing thread waits for this wake to go on with the close.
            if (m->wait[slot] == wait_closed) {
                closed = true;
                wake_slot(m, slot);
            }
            m->wait[slot] = wait_none;
        }
    }
    recv.unlock();
    asf_fail(ctl, SL_E_PACKET);
    return closed ? SL_TURN_CLOSED : -1;
}

int32_t sl_turn_pass(asf_callctl *ctl, sl_session *s, asf_assoc *to)
{
    sl_muxconn *m = s->mux;
    os_mutex_guard recv(m->recv_lock);
    if (!recv.held())
        return asf_fail(ctl, SL_E_LOCK);
    if (m->turn != ctl->ascid)
        return asf_fail(ctl, SL_E_LOCK);
    if (to == nullptr) {
        m->turn = nullptr;
        return 0;
    }
    // The session named may have closed since the caller looked it up: the turn goes only
    // to one still in the table, looked up under the same hold of "slcommon_recv" that
    // hands it over (a session leaving after this finds the turn its own).
    os_mutex_guard table(m->ctl_lock);
    if (!table.held())
        return asf_fail(ctl, SL_E_LOCK);
    if (slot_of(m, to) < 0)
        return asf_fail(ctl, SL_E_PACKET);
    m->turn = to;
    return 0;
}

int32_t sl_wake(asf_callctl *ctl, sl_muxconn *m, asf_assoc *to)
{
    int32_t slot = -1;
    {
        os_mutex_guard table(m->ctl_lock);
        if (!table.held())
            return asf_fail(ctl, SL_E_PACKET);
        slot = to == nullptr ? first_waiting(m) : slot_of(m, to);
        // A session that does not wait yet finds the turn changed when it looks: no wake.
        if (slot >= 0 && m->wait[slot] != wait_turn)
            slot = -1;
    }
    // Without a lock: the woken session's first step takes "slcommon_recv" and then
    // "slcommon_ctl", and would otherwise find the waker still holding one of them.
    if (slot >= 0)
        wake_slot(m, slot);
    return 0;
}

int32_t sl_turn_release(asf_callctl *ctl, sl_session *s)
{
    sl_muxconn *m = s->mux;
    os_mutex_guard recv(m->recv_lock);
    if (!recv.held() || m->turn != ctl->ascid)
        return asf_fail(ctl, SL_E_LOCK);
    hand_on_locked(m);
    return 0;
}

void sl_fail_all(sl_session *s)
{
    sl_muxconn *m = s->mux;
    if (m == nullptr || (s->flags & SL_SHARED) == 0)
        return;
    fail_waiters(m, s->slot);
}

int32_t sl_mux_listen(asf_callctl *ctl)
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return asf_fail(ctl, SL_E_LOCK);
    os_mutex_guard process(g->lock);
    if (!process.held())
        return asf_fail(ctl, SL_E_LOCK);
    auto *node = static_cast<sl_muxlistener *>(vlmOS_alloc(nullptr, sizeof(sl_muxlistener)));
    int32_t rc = 0;
    if (node == nullptr) {
        rc = asf_nomem(ctl);
    } else {
        std::memset(node, 0, sizeof *node);
        if (vlmOS_mutex_create(&node->lock, "slglobal_lock", 0) != 0 ||
            vlmOS_cond_create(&node->available, "muxcon_available") != 0) {
            if (node->lock != nullptr)
                vlmOS_mutex_destroy(node->lock);
            vlmOS_free(nullptr, node);
            rc = asf_fail(ctl, SL_E_LOCK);
        } else {
            node->listener = ctl->ascid;
            auto **at = reinterpret_cast<sl_muxlistener **>(&g->sqlmux_listeners);
            while (*at != nullptr)
                at = &(*at)->next;
            *at = node;
        }
    }
    if (process.unlock() != 0 && rc == 0)
        rc = asf_fail(ctl, SL_E_LOCK);
    return rc;
}

void sl_mux_unlisten(asf_assoc *listener)
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return;
    sl_pending *dropped = nullptr;
    {
        os_mutex_guard process(g->lock);
        if (!process.held())
            return;
        for (sl_muxlistener *n = listeners_head(); n != nullptr; n = n->next) {
            if (n->listener != listener)
                continue;
            os_mutex_guard queue(n->lock);
            if (queue.held()) {
                n->listener = nullptr;
                if (n->last != nullptr) {
                    n->last->next = dropped;
                    dropped = n->first;
                }
                n->first = n->last = nullptr;
                vlmOS_cond_broadcast(n->available);
            }
        }
    }
    // Requests nobody will take now.  Each one's connection waits for the turn its queueing
    // gave this listener (its carrying session among the waiters, so the connection stays):
    // the request is refused and skipped and the turn goes on.  Outside the process lock,
    // as the refusal goes out on the connection.
    while (dropped != nullptr) {
        sl_pending *p = dropped;
        dropped = p->next;
        if (sl_muxconn *m = request_connection(p); m != nullptr)
            request_drop(m, listener, p->carrier, p->rx.h, 0);
        vlmOS_free(nullptr, p);
    }
}

void sl_mux_listeners_free()
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return;
    sl_muxlistener *n = nullptr;
    {
        os_mutex_guard process(g->lock);
        if (!process.held())
            return;
        n = listeners_head();
        g->sqlmux_listeners = nullptr;
    }
    while (n != nullptr) {
        sl_muxlistener *next = n->next;
        // No turn to hand on here: the association layer's shutdown has closed every
        // listener (each close refuses what it had queued) and every session first, and a
        // hand-over stops at a "sqlmux" listener, which has no transport to hand over.
        while (n->first != nullptr) {
            sl_pending *p = n->first;
            n->first = p->next;
            vlmOS_free(nullptr, p);
        }
        vlmOS_cond_destroy(&n->available);
        vlmOS_mutex_destroy(n->lock);
        vlmOS_free(nullptr, n);
        n = next;
    }
}

bool sl_mux_listening()
{
    asf_global *g = asf_global_get();
    if (g == nullptr)
        return false;
    os_mutex_guard process(g->lock);
    if (!process.held())
        return false;
    for (sl_muxlistener *n = listeners_head(); n != nullptr; n = n->next)
        if (n->listener != nullptr)
            return true;
    return false;
}

int32_t sl_queue_request(asf_callctl *ctl, sl_session *s)
{
    sl_muxconn *m = s->mux;
    auto *p = static_cast<sl_pending *>(vlmOS_alloc(nullptr, sizeof(sl_pending)));
    if (p == nullptr)
        return asf_nomem(ctl);
    p->rx = m->rx;
    p->buf = m->recv;
    p->carrier = ctl->ascid;
    p->next = nullptr;
    asf_global *g = asf_global_get();
    int32_t rc = -1;
    if (g != nullptr) {
        os_mutex_guard process(g->lock);
        if (process.held()) {
            sl_muxlistener *n = listeners_head();
            while (n != nullptr && n->listener == nullptr)
                n = n->next;
            os_mutex_guard queue(n != nullptr ? n->lock : nullptr);
            if (queue.held()) {
                // The listener holds the turn until its accept joins the new session, which
                // then reads the request's payload from where it lies.
                bool passed = false;
                if (os_mutex_guard recv(m->recv_lock); recv.held()) {
                    passed = m->turn == ctl->ascid;
                    if (passed)
                        m->turn = n->listener;
                }
                if (passed) {
                    m->rx = sl_rxheader{};
                    if (n->last != nullptr)
                        n->last->next = p;
                    else
                        n->first = p;
                    n->last = p;
                    vlmOS_cond_signal(n->available);
                    rc = 0;
                }
            }
        }
    }
    if (rc != 0) {
        vlmOS_free(nullptr, p);
        return asf_fail(ctl, SL_E_PACKET);
    }
    return 0;
}

sl_pending *sl_take_request(asf_callctl *ctl, int32_t timeout)
{
    asf_global *g = asf_global_get();
    sl_muxlistener *n = nullptr;
    {
        os_mutex_guard process(g != nullptr ? g->lock : nullptr);
        if (!process.held()) {
            asf_fail(ctl, SL_E_LOCK);
            return nullptr;
        }
        n = listeners_head();
        while (n != nullptr && n->listener != ctl->ascid)
            n = n->next;
    }
    int32_t waited = 0;
    sl_pending *p = nullptr;
    {
        os_mutex_guard queue(n != nullptr ? n->lock : nullptr);
        if (!queue.held()) {
            asf_fail(ctl, SL_E_LOCK);
            return nullptr;
        }
        while (n->first == nullptr && n->listener == ctl->ascid && waited == 0)
            waited = vlmOS_cond_wait_ms(n->available, n->lock, timeout);
        if (n->first != nullptr && n->listener == ctl->ascid) {
            p = n->first;
            n->first = p->next;
            if (n->first == nullptr)
                n->last = nullptr;
        }
    }
    if (p == nullptr)
        asf_fail(ctl, waited == 1 ? int32_t{SL_E_CONNECT_TIME} : int32_t{SL_E_LOCK});
    return p;
}

int32_t sl_join(asf_callctl *ctl, sl_session *s, const sl_pending *p, asf_assoc *listener)
{
    // The connection is reached through the session it arrived on, which waits for the
    // turn the listener holds; one that has gone meanwhile took the connection's last use.
    sl_muxconn *m = request_connection(p);
    if (m == nullptr)
        return asf_fail(ctl, SL_E_LOCK);
    // A join that fails leaves the connection as it found it and the request refused, so
    // that the turn the listener holds goes on to the sessions waiting for it.
    auto refused = [&] {
        request_drop(m, listener, p->carrier, p->rx.h, 0);
        return -1;
    };
    if (sl_transport_join(ctl, p->carrier) != 0)
        return refused();
    // Both locks before anything changes, in their order, so that a failure has nothing to
    // take back.
    {
        os_mutex_guard recv(m->recv_lock);
        os_mutex_guard table(recv.held() ? m->ctl_lock : nullptr);
        if (table.held()) {
            m->count += 1;
            table.unlock();
            s->mux = m;
            m->turn = ctl->ascid;
            return 0;
        }
    }
    // Both let go: the refusal takes "slcommon_recv" again.
    transport_detach(ctl->ascid);
    asf_fail(ctl, SL_E_LOCK);
    return refused();
}

void sl_join_undo(asf_callctl *ctl, sl_session *s, const sl_header &h, int32_t consumed, bool lost)
{
    sl_muxconn *m = s->mux;
    asf_assoc *a = ctl->ascid;
    if (m == nullptr)
        return;
    if (os_mutex_guard table(m->ctl_lock); table.held()) {
        const int32_t slot = s->slot;
        if (slot > 0 && slot < SL_SLOTS && m->slots[slot] == a) {
            m->slots[slot] = nullptr;
            m->wait[slot] = wait_none;
        }
        m->count -= 1;
    }
    if (lost)
        fail_waiters(m, -1);
    else
        request_drop(m, a, a, h, consumed);
    // After a loss the turn goes to nobody: the broken mark fails every later take.
    if (os_mutex_guard recv(m->recv_lock); recv.held() && m->turn == a)
        m->turn = nullptr;
    own_records_free(a, true);
    transport_detach(a);
    s->mux = nullptr;
    s->slot = 0;
    s->flags = 0;
    s->view = rscbufctl{};
}
