// The listening side of the connect exchange: a connection is accepted through the direct
// path, its connect request read behind a plain header, behind the header encoded into
// characters in front of a text-form request, or without a header from an older peer; and
// the response goes out behind its header or behind an older peer's acceptance words.
#include <cstring>

#include "net/asf_assoc.h"
#include "net/b64v.h"
#include "net/sl_session.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

namespace {

constexpr char program_word[] = "srvexec";
constexpr int32_t unframed_mark = 4;     // "srve": a text request without a header
constexpr int32_t prefix_chars = 2;
constexpr int32_t encoded_header = b64v_encoded_len(SL_HEADER_SIZE);
constexpr int32_t refusal_wait_ms = 1000;

// A receive failure while the request is read: its time-out is the connect time-out.
int32_t request_lost(asf_callctl *ctl, sl_session *s)
{
    return sl_fail(ctl, s, ctl->asfcode == ASF_TIMEDOUT ? SL_E_CONNECT_TIME : 0);
}

// The payload of a new-session request that a "sqlmux" listener took: it follows the
// header in the connection's receive buffer, and other sessions' packets may follow it.
// *got counts the payload bytes taken from the stream, and *lost tells a failed receive
// other than a time-out.
int32_t read_shared_request(asf_callctl *ctl, sl_session *s, const sl_header &h, sl_bytes *out,
                            int32_t *got, bool *lost)
{
    sl_muxconn *m = s->mux;
    const int32_t due = h.length - SL_HEADER_SIZE;
    *got = 0;
    *lost = false;
    out->data = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(due) + 1));
    if (out->data == nullptr)
        return sl_fail(ctl, s, ASF_E_NOMEM);
    out->length = due;
    *got = sl_recv_take(m, out->data, due);
    while (*got < due) {
        if (sl_more(ctl, m, s->listen_timeout) != 0) {
            *lost = ctl->asfcode != ASF_TIMEDOUT;
            return request_lost(ctl, s);
        }
        *got += sl_recv_take(m, out->data + *got, due - *got);
    }
    out->data[due] = '\0';
    sl_session_clear_work(s);
    s->state = SL_ST_READ;
    return 0;
}

// A session that arrived on a connection another listener accepted, taken from the queue
// of the "sqlmux" listener of ctl.
int32_t accept_shared(asf_callctl *ctl, asf_assoc *newa, sl_session *s, sl_bytes *request)
{
    sl_pending *p = sl_take_request(ctl, s->listen_timeout);
    if (p == nullptr) {
        s->state = SL_ST_FAILED;
        return -1;
    }
    asf_callctl nc = *ctl;
    nc.ascid = newa;
    nc.asfcode = 0;
    const sl_header h = p->rx.h;
    int32_t rc = sl_join(&nc, s, p, ctl->ascid);
    vlmOS_free(nullptr, p);
    if (rc != 0) {
        ctl->asfcode = nc.asfcode;
        s->state = SL_ST_FAILED;
        return -1;
    }
    sl_muxconn *m = s->mux;
    s->state = SL_ST_READING;
    const int32_t slot = h.byte3 & 0xFF;
    bool taken = true;
    if (h.type == SL_NEW_SESSION && h.length > SL_HEADER_SIZE && h.length <= SL_CONNECT_MAX &&
        slot >= 1 && slot < SL_SLOTS) {
        os_mutex_guard hold(m->ctl_lock);
        if (hold.held()) {
            taken = m->slots[slot] != nullptr;
            if (!taken) {
                m->slots[slot] = newa;
                m->wait[slot] = 0;
            }
        }
    }
    s->peer = h;
    s->flags = SL_FRAMED | SL_SHARED;
    s->slot = slot;
    // A session that fails from here on leaves the connection at once: its request is
    // refused and its payload skipped, so that the turn it holds goes on to a reader that
    // finds the next packet's header, and closing it later touches the connection no more.
    auto undone = [&](int32_t code, int32_t consumed, bool lost) {
        sl_join_undo(&nc, s, h, consumed, lost);
        ctl->asfcode = code;
        ctl->oserr = nc.oserr;
        s->state = SL_ST_FAILED;
        return -1;
    };
    if (taken) {
        // Not a slot this connection can give: the session never joins the table.
        s->slot = 0;
        return undone(SL_E_PROTOCOL, 0, false);
    }
    auto *t = static_cast<asf_transport *>(newa->transport);
    const int32_t size = t->drv.buffer_size > 0 ? t->drv.buffer_size : ASF_DEFAULT_BUFSIZE;
    if (sl_session_records_make(&nc, size) != 0)
        return undone(nc.asfcode, 0, false);
    int32_t got = 0;
    bool lost = false;
    if (read_shared_request(&nc, s, h, request, &got, &lost) != 0)
        return undone(nc.asfcode, got, lost);
    ctl->asfcode = nc.asfcode;
    ctl->oserr = nc.oserr;
    return 0;
}

// Reads the connect request on the new association (the call block's) into *out.
int32_t read_request(asf_callctl *ctl, sl_session *s, sl_bytes *out)
{
    sl_muxconn *m = s->mux;
    const int32_t timeout = s->listen_timeout;
    char first[prefix_chars + encoded_header];
    int32_t have = 0;
    // The first bytes, gathered over as many reads as they take.
    auto gather = [&](int32_t need) {
        while (have < need) {
            if (sl_more(ctl, m, timeout) != 0)
                return false;
            have += sl_recv_take(m, first + have, need - have);
        }
        return true;
    };
    if (!gather(SL_HEADER_SIZE))
        return request_lost(ctl, s);
    sl_header h = sl_header_decode(reinterpret_cast<const uint8_t *>(first));
    int32_t skip = SL_HEADER_SIZE;
    if (h.length > SL_CONNECT_MAX) {
        if (std::memcmp(first, program_word, unframed_mark) == 0) {
            int32_t rest = m->recv != nullptr ? m->recv->size : 0;
            h = sl_header{have + rest + SL_HEADER_SIZE, SL_CONNECT, 0, 0};
            skip = 0;
        } else {
            if (!gather(prefix_chars + encoded_header))
                return request_lost(ctl, s);
            uint8_t raw[SL_HEADER_SIZE];
            b64v_decode(first + prefix_chars, raw, encoded_header);
            h = sl_header_decode(raw);
            skip = prefix_chars + encoded_header;
        }
    }
    if (h.type != SL_CONNECT || h.length <= SL_HEADER_SIZE || h.length > SL_CONNECT_MAX)
        return sl_fail(ctl, s, SL_E_PROTOCOL);
    m->peer_level = h.byte3 & 0x7F;
    int32_t level = sl_min(m->level, m->peer_level);
    m->level = level >= SL_LEVEL_HEADERS ? level : 0;
    s->peer = h;
    s->flags = 0;
    if ((h.byte3 & SL_MUX_BIT) != 0 && sl_mux_listening())
        s->flags = SL_FRAMED | SL_SHARED;
    const int32_t due = h.length - SL_HEADER_SIZE;
    out->data = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(due) + 1));
    if (out->data == nullptr)
        return sl_fail(ctl, s, ASF_E_NOMEM);
    out->length = due;
    int32_t got = have - skip;
    std::memcpy(out->data, first + skip, static_cast<size_t>(got));
    got += sl_recv_take(m, out->data + got, due - got);
    while (got < due) {
        if (sl_more(ctl, m, timeout) != 0)
            return request_lost(ctl, s);
        got += sl_recv_take(m, out->data + got, due - got);
    }
    out->data[due] = '\0';
    // The peer waits for the response before it sends again: a byte beyond the request is
    // a request longer than announced.
    if (m->recv != nullptr && m->recv->size > 0)
        return sl_fail(ctl, s, SL_E_PACKET);
    m->rx = sl_rxheader{};
    sl_session_clear_work(s);
    s->state = SL_ST_READ;
    return 0;
}

} // namespace

int32_t sl_accept(asf_callctl *ctl, asf_assoc *newa, sl_bytes *request, asf_addr_desc **desc)
{
    sl_session *ls = ctl != nullptr ? sl_session_of(ctl->ascid) : nullptr;
    sl_session *s = sl_session_of(newa);
    if (ls == nullptr || s == nullptr || request == nullptr)
        return asf_fail(ctl, request == nullptr ? ASF_E_BADARG : ASF_E_NOASSOC);
    request->data = nullptr;
    request->length = 0;
    *s = *ls;
    s->state = SL_ST_ACCEPTING;
    s->mux = nullptr;
    s->slot = 0;
    sl_session_clear_work(s);
    s->recv_cond = nullptr;
    if (vlmOS_cond_create(&s->recv_cond, "sl_mux_recv") != 0)
        return sl_fail(ctl, s, ASF_E_NOMEM);
    if ((ls->flags & SL_SHARED) != 0)
        return accept_shared(ctl, newa, s, request);
    s->mux = sl_muxconn_new(ctl, ASF_E_LOCK);
    if (s->mux == nullptr)
        return sl_fail(ctl, s, 0);
    sl_muxconn *m = s->mux;
    m->slots[0] = newa;
    m->turn = newa;
    m->level = ls->mux != nullptr ? ls->mux->level : 0;
    asf_addr_desc *mine = nullptr;
    asf_addr_desc **where = desc != nullptr ? desc : &mine;
    if (sl_drv_accept(ctl, newa, where) != 0)
        return sl_fail(ctl, s, 0);
    if (*where != nullptr && (*where)->addr != nullptr && (*where)->addr->text != nullptr) {
        m->address = asf_strdup(0, (*where)->addr->text);
        if (m->address == nullptr) {
            asf_addr_desc_free(mine);
            return sl_fail(ctl, s, ASF_E_NOMEM);
        }
    }
    asf_addr_desc_free(mine);
    s->state = SL_ST_READING;
    asf_callctl nc = *ctl;
    nc.ascid = newa;
    int32_t rc = read_request(&nc, s, request);
    ctl->asfcode = nc.asfcode;
    ctl->oserr = nc.oserr;
    std::memcpy(ctl->errstr, nc.errstr, sizeof ctl->errstr);
    return rc;
}

int32_t sl_respond(asf_callctl *ctl, int32_t session_kind, int32_t refuse, const sl_bytes *response)
{
    sl_session *s = ctl != nullptr ? sl_session_of(ctl->ascid) : nullptr;
    if (s == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (s->state != SL_ST_READ || s->mux == nullptr)
        return asf_fail(ctl, ASF_E_STATE);
    const char *bytes = response != nullptr ? response->data : nullptr;
    const int32_t length = response != nullptr ? response->length : 0;
    if (length < 0 || length > SL_CONNECT_MAX - SL_HEADER_SIZE || (length > 0 && bytes == nullptr))
        return asf_fail(ctl, ASF_E_BADARG);
    sl_muxconn *m = s->mux;
    const bool on_slot = s->slot > 0 && s->slot < SL_SLOTS;
    rscbufctl *b = nullptr;
    if (asf_assoc_buf_take(ctl->ascid, ASF_PARK_SEND, &b) != 0)
        return sl_fail(ctl, s, SL_E_NOBUF);
    char *frame = b->p;
    int32_t room = static_cast<int32_t>(b->p - b->buff);
    if (m->level >= SL_LEVEL_HEADERS || on_slot) {
        int32_t byte3 = (on_slot ? s->slot : m->level) | ((s->flags & SL_FRAMED) != 0 ? SL_MUX_BIT : 0);
        int32_t size = b->lbuff > 0xFFFF ? 0xFFFF : b->lbuff;
        int32_t type = on_slot ? (refuse != 0 ? SL_NEW_REFUSED : SL_NEW_ACCEPTED)
                               : (refuse != 0 ? SL_REFUSED : SL_ACCEPTED);
        sl_header h{length + SL_HEADER_SIZE, type, byte3, size};
        if (room < SL_HEADER_SIZE) {
            asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, b);
            return sl_fail(ctl, s, SL_E_PACKET);
        }
        frame -= SL_HEADER_SIZE;
        sl_header_encode(h, reinterpret_cast<uint8_t *>(frame));
    } else if (refuse == 0 && (session_kind == 1 || session_kind == 2)) {
        const uint8_t words[4] = {0, 15, 0, 15};
        int32_t n = session_kind == 1 ? 4 : 2;
        if (room < n) {
            asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, b);
            return sl_fail(ctl, s, SL_E_PACKET);
        }
        frame -= n;
        std::memcpy(frame, words, static_cast<size_t>(n));
    }
    // Unframed data needs no room in front of it from now on.
    if ((s->flags & SL_FRAMED) == 0)
        b->p_offset = b->p_offset >= SL_HEADER_SIZE ? b->p_offset - SL_HEADER_SIZE : 0;
    int32_t sent = sl_min(length, static_cast<int32_t>(b->buff + b->lbuff - b->p));
    if (sent > 0)
        std::memcpy(b->p, bytes, static_cast<size_t>(sent));
    b->size = static_cast<int32_t>(b->p + sent - frame);
    b->p = frame;
    s->state = SL_ST_RESPONDING;
    // Other sessions of a shared connection send on the same stream: the response goes out
    // whole before any of theirs.
    const bool locked = on_slot && (s->flags & SL_SHARED) != 0;
    sl_send_guard send(ctl, s->mux, locked);
    if (!send.ok()) {
        asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, b);
        return sl_fail(ctl, s, 0);
    }
    auto unlock_failed = [&] {
        send.release();
        return sl_fail(ctl, s, 0);
    };
    if (sl_drv_send(ctl, b) != 0)
        return unlock_failed();
    while (sent < length) {
        if (asf_assoc_buf_take(ctl->ascid, ASF_PARK_SEND, &b) != 0) {
            ctl->asfcode = SL_E_NOBUF;
            return unlock_failed();
        }
        int32_t n = sl_min(length - sent, b->size);
        std::memcpy(b->p, bytes + sent, static_cast<size_t>(n));
        b->size = n;
        sent += n;
        if (sl_drv_send(ctl, b) != 0)
            return unlock_failed();
    }
    if (send.release() != 0)
        return sl_fail(ctl, s, 0);
    if (refuse == 0) {
        s->state = SL_ST_ESTABLISHED;
        return 0;
    }
    s->state = SL_ST_REFUSED;
    if (s->slot == 0) {
        // The peer closes on the refusal; give it a moment before this end goes.
        int32_t kept = ctl->timeout;
        if (ctl->timeout < 0)
            ctl->timeout = refusal_wait_ms;
        rscbufctl *r = nullptr;
        sl_drv_receive(ctl, &r);
        if (r != nullptr && ctl->ascid->bufs[ASF_SLOT_RECV] == nullptr)
            asf_assoc_buf_park(ctl->ascid, ASF_PARK_RECV, r);
        ctl->timeout = kept;
        ctl->asfcode = 0;
        ctl->oserr = 0;
        s->state = SL_ST_FAILED;
    }
    return 0;
}
