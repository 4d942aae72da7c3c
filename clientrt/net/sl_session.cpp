// The session record and the block of a physical connection, the packet header, the older
// peer's reply, and the session operations that are neither the connect exchange nor data:
// listen, close, interrupt, inquire, save and restore.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cfg_getenv.h"
#include "net/asf_assoc.h"
#include "net/asf_pack.h"
#include "net/sl_session.h"
#include "oslib/vlmos.h"

namespace {

// Three 4-byte words that sl_save writes and sl_restore reads back: the state at 0, the level at
// 4, the peer's level at 8.
constexpr int32_t saved_size = 12;
constexpr int32_t older_marker = 15;
constexpr uint8_t urgent_byte = 0x42;
constexpr int32_t close_at_once = 0x8000;
constexpr int32_t abort_kind = 10;

int32_t word16(const uint8_t *p) { return p[0] << 8 | p[1]; }

// The session record of the call block's association; -25546 recorded when there is none.
sl_session *session_or_fail(asf_callctl *ctl)
{
    sl_session *s = ctl != nullptr ? sl_session_of(ctl->ascid) : nullptr;
    if (s == nullptr)
        asf_fail(ctl, ASF_E_NOASSOC);
    return s;
}

// Every lock of the block, in the order they are made.
void **locks_of(sl_muxconn *m, int i)
{
    void **all[5] = {&m->ctl_lock, &m->send_lock, &m->recv_lock, &m->xsend_lock, &m->xrecv_lock};
    return all[i];
}
// Parallel to locks_of: the name at index i belongs to the lock at index i, so both lists change
// together.
constexpr const char *lock_names[5] = {"slcommon_ctl", "slcommon_send", "slcommon_recv",
                                       "slcommon_xsend", "slcommon_xrecv"};

} // namespace

sl_session *sl_session_of(asf_assoc *a)
{
    // The size test keeps the cast below from giving a record that runs past a second part too
    // small to hold it.
    if (!asf_assoc_valid2(a) || a->binding != ASF_BOUND || a->conn_part2 == nullptr ||
        a->conn_size2 < sizeof(sl_session))
        return nullptr;
    return static_cast<sl_session *>(a->conn_part2);
}

void sl_layout_install()
{
    asf_conn_layout_set(sizeof(void *), sizeof(sl_session), sizeof(asf_transport));
    // This reserve is the room in front of the data that sl_header_put steps back into; without it
    // a header cannot be added in place.
    asf_drv_header_reserve_set(SL_HEADER_SIZE);
}

void sl_bytes_free(sl_bytes *b)
{
    if (b == nullptr)
        return;
    vlmOS_free(nullptr, b->data);
    b->data = nullptr;
    b->length = 0;
}

// Only the low 16 bits of length and value and the low 8 bits of type and byte3 go out; a length
// of 300 becomes 01 2C.
void sl_header_encode(const sl_header &h, uint8_t *out)
{
    out[0] = static_cast<uint8_t>(h.length >> 8);
    out[1] = static_cast<uint8_t>(h.length);
    out[2] = static_cast<uint8_t>(h.type);
    out[3] = static_cast<uint8_t>(h.byte3);
    out[4] = static_cast<uint8_t>(h.value >> 8);
    out[5] = static_cast<uint8_t>(h.value);
}

sl_header sl_header_decode(const uint8_t *in)
{
    return sl_header{word16(in), in[2], in[3], word16(in + 4)};
}

// Reads the raw bytes as a reply without a packet header. The caller drops the first *marker bytes
// and treats what follows as the reply.
int32_t sl_old_reply(int32_t open_kind, const uint8_t *raw, int32_t n, bool final,
                     int32_t *marker)
{
    *marker = 0;
    bool starts15 = n >= 2 && word16(raw) == older_marker;
    if (!final) {
        if (open_kind == 4 && starts15) {
            *marker = n;
            return SL_OLD_ACCEPTED;
        }
        return -1;
    }
    switch (open_kind) {
    case 1:
        // The third byte is not tested: 00 0F, any byte, 0F is an acceptance with a marker of 4.
        if (starts15 && n >= 4 && raw[3] == older_marker) {
            *marker = 4;
            return SL_OLD_ACCEPTED;
        }
        break;
    case 2:
        if (starts15) {
            *marker = 2;
            return SL_OLD_ACCEPTED;
        }
        break;
    case 4:
        if (starts15) {
            *marker = n;
            return SL_OLD_ACCEPTED;
        }
        break;
    default:
        return 0;
    }
    *marker = starts15 ? 2 : 0;
    // Kinds 2 and 4 get here only without the leading 15, so their marker is 0. Kind 1 can still
    // have it: 00 0F 00 05 is a refusal whose reply starts after 2 bytes.
    return SL_OLD_REFUSED;
}

sl_muxconn *sl_muxconn_new(asf_callctl *ctl, int32_t lock_code)
{
    auto *m = static_cast<sl_muxconn *>(vlmOS_alloc(nullptr, sizeof(sl_muxconn)));
    if (m == nullptr) {
        asf_nomem(ctl);
        return nullptr;
    }
    // Zeroed before any lock is made, so that sl_muxconn_free can run on a half-built block: when
    // the third creation fails, the last two pointers are null and are passed over.
    std::memset(m, 0, sizeof *m);
    for (int i = 0; i < 5; ++i) {
        if (vlmOS_mutex_create(locks_of(m, i), lock_names[i], 0) != 0) {
            sl_muxconn_free(m);
            asf_fail(ctl, lock_code);
            return nullptr;
        }
    }
    m->count = 1;
    return m;
}

void sl_muxconn_free(sl_muxconn *m)
{
    if (m == nullptr)
        return;
    for (int i = 0; i < 5; ++i)
        if (*locks_of(m, i) != nullptr)
            vlmOS_mutex_destroy(*locks_of(m, i));
    vlmOS_free(nullptr, m->address);
    vlmOS_free(nullptr, m);
}

// The pointers are dropped, not freed, so whoever owns the request and reply bytes must still hold
// them.
void sl_session_clear_work(sl_session *s)
{
    s->sending = nullptr;
    s->send_length = 0;
    s->sent = 0;
    s->reply = nullptr;
    s->view = rscbufctl{};
    s->saved_async = nullptr;
}

int32_t sl_listen_timeout_ms()
{
    const char *text = vlm_getenv("VLM_LISTEN_TIMEOUT");
    if (text == nullptr || *text == '\0')
        return SL_LISTEN_TIMEOUT_MS;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    long long seconds = std::strtoll(text, &end, 10);
    // Trailing text such as "30s" gives the default, while "0" is accepted as 0. The upper limit
    // is 2147483 seconds, which keeps the multiplication by 1000 within an int32_t.
    if (end == text || *end != '\0' || errno != 0 || seconds < 0 || seconds > INT32_MAX / 1000)
        return SL_LISTEN_TIMEOUT_MS;
    return static_cast<int32_t>(seconds * 1000);
}

int32_t sl_more(asf_callctl *ctl, sl_muxconn *m, int32_t timeout)
{
    if (m->recv != nullptr && m->recv->size > 0)
        return 0;
    asf_assoc *a = ctl->ascid;
    // With a buffer in the association's receive slot the driver is handed a null record;
    // otherwise it is handed the connection's current buffer to fill.
    const bool parked = a->bufs[ASF_SLOT_RECV] != nullptr;
    if (!parked && m->recv == nullptr)
        return asf_fail(ctl, SL_E_NOBUF);
    int32_t kept = ctl->timeout;
    ctl->timeout = timeout;
    rscbufctl *r = parked ? nullptr : m->recv;
    int32_t rc = sl_drv_receive(ctl, &r);
    // Restored before the result is looked at, so a failed receive does not leave the caller with
    // the temporary time limit either.
    ctl->timeout = kept;
    if (rc != 0)
        return -1;
    // Back in its slot at once: the slot keeps what is left of the data.
    if (parked)
        asf_assoc_buf_park(a, ASF_PARK_RECV, r);
    m->recv = r;
    return 0;
}

// Can be resumed: if only 4 bytes are there, have stays 4 and the next call, after sl_more, takes
// the other 2. Payload bytes behind the header stay in the buffer. Once have is 6, another call
// takes nothing more until the record is reset.
bool sl_header_take(sl_muxconn *m)
{
    sl_rxheader &rx = m->rx;
    rscbufctl *r = m->recv;
    while (rx.have < SL_HEADER_SIZE && r != nullptr && r->size > 0) {
        rx.raw[rx.have++] = static_cast<uint8_t>(*r->p);
        r->p += 1;
        r->size -= 1;
    }
    if (rx.have < SL_HEADER_SIZE)
        return false;
    rx.h = sl_header_decode(rx.raw);
    return true;
}

bool sl_header_put(rscbufctl *buf, const sl_header &h)
{
    // Nothing is changed on failure. With p 6 bytes into the buffer and size 100, success leaves p
    // at the start and size 106; h.length is written as given, so the caller must already have
    // counted the header in it.
    if (buf->p - buf->buff < SL_HEADER_SIZE)
        return false;
    buf->p -= SL_HEADER_SIZE;
    buf->size += SL_HEADER_SIZE;
    sl_header_encode(h, reinterpret_cast<uint8_t *>(buf->p));
    return true;
}

int32_t sl_init(asf_callctl *) { return 0; }

// The "sqlmux" listeners' list goes with the process block it hangs on.
int32_t sl_shutdown(asf_callctl *)
{
    sl_mux_listeners_free();
    return 0;
}

int32_t sl_listen(asf_callctl *ctl, asf_conn_request *entry, const sl_listen_params *params)
{
    sl_session *s = session_or_fail(ctl);
    if (s == nullptr)
        return -1;
    // Wipes the record without releasing anything, so it must not hold a live condition or block
    // at this point.
    std::memset(s, 0, sizeof *s);
    s->listen_timeout = sl_listen_timeout_ms();
    // Only marks the session: the condition and the block made so far stay in the record, and
    // sl_close with the abort kind still takes it in this state.
    auto failed = [&] {
        s->state = SL_ST_FAILED;
        return -1;
    };
    if (vlmOS_cond_create(&s->recv_cond, "sl_mux_recv") != 0) {
        asf_nomem(ctl);
        return failed();
    }
    s->mux = sl_muxconn_new(ctl, ASF_E_NOTINIT);
    if (s->mux == nullptr)
        return failed();
    s->mux->slots[0] = ctl->ascid;
    if (params == nullptr || (params->kind != 0 && params->kind != 0x10)) {
        asf_fail(ctl, ASF_E_NOTINIT);
        return failed();
    }
    s->state = SL_ST_LISTENING;
    // A level below 60 is stored as 0, meaning no headers: 61 stays 61, 59 becomes 0.
    s->mux->level = params->level >= SL_LEVEL_HEADERS ? params->level : 0;
    s->flags = SL_FRAMED;
    const char *text = entry != nullptr && entry->address != nullptr ? entry->address->text : nullptr;
    // The transport is the text after the last bar, as in "host|service|sqlmux". An entry without
    // text or without a bar goes to the direct path.
    const char *bar = text != nullptr ? std::strrchr(text, '|') : nullptr;
    if (bar == nullptr || std::strcmp(bar + 1, "sqlmux") != 0) {
        if (sl_drv_listen(ctl, entry, 0) != 0)
            return failed();
        return 0;
    }
    // A "sqlmux" listener has no endpoint of its own: its sessions arrive on connections
    // that a plain listener of the process accepted.
    s->flags |= SL_SHARED;
    if (sl_mux_listen(ctl) != 0)
        return failed();
    return 0;
}

int32_t sl_close(asf_callctl *ctl, int32_t kind, rscbufctl *last)
{
    sl_session *s = session_or_fail(ctl);
    if (s == nullptr)
        return -1;
    const int32_t plain = kind & ~close_at_once;
    const bool abort = plain == abort_kind;
    // The 0x8000 bit reaches the driver only with an abort: 0x800A is passed on whole, 0x8001 as
    // 1.
    const int32_t drv_kind = abort ? kind : plain;
    if (s->state == SL_ST_REFUSED && s->slot == 0) {
        // A refused connection still holds its transport: it goes with the block.
        sl_mux_leave(ctl, s, drv_kind);
        s->state = SL_ST_CLOSED;
        vlmOS_cond_destroy(&s->recv_cond);
        return 0;
    }
    if (sl_foreign_thread(s))
        return asf_fail(ctl, SL_E_THREAD);
    // A second close ends here, so the condition is not destroyed twice.
    if (s->state == SL_ST_CLOSED)
        return 0;
    // An abort ends a session in any state, and a listener ends with its endpoint whatever
    // the kind, so that neither leaves its socket behind.
    bool listener = s->state == SL_ST_LISTENING;
    if (!abort && !listener && s->state != SL_ST_ESTABLISHED && s->state != SL_ST_FAILED)
        return asf_fail(ctl, ASF_E_STATE);
    // Done while the session still has its block, before sl_mux_leave gives it up, because the
    // process list names this association until then.
    if (listener && (s->flags & SL_SHARED) != 0)
        sl_mux_unlisten(ctl->ascid);
    if (abort || listener) {
        s->state = SL_ST_CLOSED;
    } else {
        // Only a failed session is turned away here, since the test above let it through; it can
        // be ended by an abort alone.
        if (s->state != SL_ST_ESTABLISHED)
            return asf_fail(ctl, ASF_E_BADARG);
        if (last != nullptr) {
            // The state is already closing while the last data is sent. If the send fails, the
            // session is left failed and has not left its connection.
            s->state = SL_ST_CLOSING;
            if (sl_send(ctl, last) != 0) {
                s->state = SL_ST_FAILED;
                return -1;
            }
        }
        s->state = SL_ST_CLOSED;
    }
    // An abort carries on after a failed leave, so that the condition is still destroyed.
    if (sl_mux_leave(ctl, s, drv_kind) != 0 && !abort)
        return -1;
    if (vlmOS_cond_destroy(&s->recv_cond) != 0)
        return asf_fail(ctl, ASF_E_LOCK);
    return 0;
}

int32_t sl_interrupt(asf_callctl *ctl, void *)
{
    sl_session *s = session_or_fail(ctl);
    if (s == nullptr)
        return -1;
    if (s->state != SL_ST_ESTABLISHED)
        return asf_fail(ctl, ASF_E_NOASSOC);
    // A session on a slot other than 0 reports success without sending an urgent byte.
    if (s->slot != 0)
        return 0;
    rscbufctl *u = nullptr;
    if ((s->flags & SL_CLIENT) == 0)
        return asf_fail(ctl, ASF_E_STATE);
    if (asf_assoc_buf_take(ctl->ascid, ASF_PARK_URGENT_SEND, &u) != 0)
        return asf_fail(ctl, SL_E_NOBUF);
    // The record is reset to its start, whatever an earlier use left in p and size.
    u->p = u->buff;
    u->p[0] = static_cast<char>(urgent_byte);
    u->size = 1;
    return sl_drv_send_urgent(ctl, u);
}

int32_t sl_inquire(asf_callctl *ctl, sl_inquiry *inq)
{
    if (inq == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    if (inq->item == 2 || inq->item == 258)
        return 0;
    if (inq->item == 9) {
        sl_session *s = session_or_fail(ctl);
        if (s == nullptr)
            return -1;
        // The caller gets references into the live records, not copies: they follow later changes
        // and must not be used after the session or its block is gone.
        inq->count = s->mux != nullptr ? &s->mux->count : nullptr;
        inq->flags = &s->flags;
        return 0;
    }
    asf_handles_request r{inq->item, inq->pair};
    int32_t rc = sl_drv_inquire(ctl, &r);
    // Copied back even when the driver fails, because the inquiry may have changed the reference
    // in the local request.
    inq->pair = r.pair;
    return rc;
}

int32_t sl_save(asf_callctl *ctl, asf_pack *pk)
{
    sl_session *s = session_or_fail(ctl);
    if (s == nullptr)
        return -1;
    int32_t off;
    char *at = asf_pack_reserve(pk, saved_size, &off);
    if (at == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    // The state is written before it becomes saved below, so an established session travels as 20,
    // not 60. The words go ahead of the transport record, the order in which sl_restore reads
    // them.
    sl_word_put(at, s->state);
    sl_word_put(at + 4, s->mux != nullptr ? s->mux->level : 0);
    sl_word_put(at + 8, s->mux != nullptr ? s->mux->peer_level : 0);
    if (sl_drv_save(ctl, pk) != 0)
        return -1;
    s->state = SL_ST_SAVED;
    return 0;
}

int32_t sl_restore(asf_callctl *ctl, asf_pack *pk)
{
    sl_session *s = session_or_fail(ctl);
    if (s == nullptr)
        return -1;
    int32_t off;
    const char *at = asf_pack_reserve(pk, saved_size, &off);
    if (at == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    // Held back until the transport is restored; until then the session shows as restoring, and a
    // driver failure leaves it failed instead.
    const int32_t state = sl_word_get(at);
    s->state = SL_ST_RESTORING;
    s->mux = sl_muxconn_new(ctl, ASF_E_LOCK);
    if (s->mux == nullptr)
        return -1;
    sl_muxconn *m = s->mux;
    m->slots[0] = ctl->ascid;
    // The block starts with this one session in slot 0, so it holds the receive turn from the
    // beginning.
    m->turn = ctl->ascid;
    m->send_header = sl_header{0, SL_DATA, 0, 0};
    m->level = sl_word_get(at + 4);
    m->peer_level = sl_word_get(at + 8);
    sl_session_clear_work(s);
    s->slot = 0;
    if (vlmOS_cond_create(&s->recv_cond, "sl_mux_recv") != 0)
        return asf_nomem(ctl);
    if (sl_drv_restore(ctl, pk) != 0) {
        s->state = SL_ST_FAILED;
        return -1;
    }
    s->state = state;
    rscbufctl *r = nullptr;
    // Without a buffer in the slot, recv stays null and the restore still succeeds. With one, its
    // size of 0 makes the first sl_more go to the driver.
    if (asf_assoc_buf_take(ctl->ascid, int32_t{ASF_PARK_RECV} | ASF_BUF_PEEK, &r) == 0) {
        // Nothing has arrived in this process yet.
        r->p = r->buff;
        r->size = 0;
        m->recv = r;
    }
    return 0;
}
