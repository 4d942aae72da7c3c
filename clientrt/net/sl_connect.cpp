// The client side of the connect exchange: the connection is made through the direct path,
// the request goes out behind its header (plain, or encoded into characters in front of a
// text-form request), and the reply is read from a header split over any number of reads,
// or taken as an older peer's reply that has no header.
#include <chrono>
#include <cstring>

#include "net/asf_assoc.h"
#include "net/b64v.h"
#include "net/sl_session.h"
#include "net/srvdir.h"
#include "oslib/vlmos.h"

namespace {

constexpr char program_word[] = "srvexec";
constexpr int32_t text_form = 256;
constexpr int32_t prefix_chars = 2;
// Older peers' replies are at most this long when read as a header length.
constexpr int32_t older_below = 16;

// A receive failure while the reply is awaited: the reply is lost.
int32_t reply_lost(asf_callctl *ctl, sl_session *s)
{
    return sl_fail(ctl, s, ctl->asfcode == SL_E_NOBUF ? SL_E_NOBUF : SL_E_CONNECT_TIME);
}

int32_t connect_first(asf_callctl *ctl, sl_session *s)
{
    s->state = SL_ST_REQUEST_MORE;
    sl_muxconn *m = s->mux;
    rscbufctl *b = nullptr;
    if (asf_assoc_buf_take(ctl->ascid, ASF_PARK_SEND, &b) != 0)
        return sl_fail(ctl, s, SL_E_NOBUF);
    char *data = b->p;
    char *frame = b->p;
    if (m->level >= SL_LEVEL_HEADERS) {
        if (b->p - b->buff < SL_HEADER_SIZE) {
            asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, b);
            return sl_fail(ctl, s, SL_E_PACKET);
        }
        frame = b->p - SL_HEADER_SIZE;
        uint8_t raw[SL_HEADER_SIZE];
        sl_header_encode(m->send_header, raw);
        if (s->form == text_form) {
            constexpr int32_t chars = b64v_encoded_len(SL_HEADER_SIZE);
            if (chars > 8 || frame + prefix_chars + chars > b->buff + b->lbuff) {
                asf_assoc_buf_park(ctl->ascid, ASF_PARK_SEND, b);
                return sl_fail(ctl, s, SL_E_PACKET);
            }
            std::memcpy(frame, program_word, prefix_chars);
            b64v_encode(raw, frame + prefix_chars, SL_HEADER_SIZE);
            data = frame + prefix_chars + chars;
        } else {
            std::memcpy(frame, raw, SL_HEADER_SIZE);
        }
    }
    // Unframed data needs no room in front of it from now on.
    if ((s->flags & SL_FRAMED) == 0)
        b->p_offset = b->p_offset >= SL_HEADER_SIZE ? b->p_offset - SL_HEADER_SIZE : 0;
    int32_t n = sl_min(s->send_length - s->sent, static_cast<int32_t>(b->buff + b->lbuff - data));
    std::memcpy(data, s->sending + s->sent, static_cast<size_t>(n));
    s->sent += n;
    b->p = frame;
    b->size = static_cast<int32_t>(data + n - frame);
    if (sl_drv_send(ctl, b) != 0)
        return sl_fail(ctl, s, 0);
    return 0;
}

int32_t connect_more(asf_callctl *ctl, sl_session *s)
{
    while (s->sent < s->send_length) {
        rscbufctl *b = nullptr;
        if (asf_assoc_buf_take(ctl->ascid, ASF_PARK_SEND, &b) != 0)
            return sl_fail(ctl, s, SL_E_NOBUF);
        int32_t n = sl_min(s->send_length - s->sent, b->size);
        std::memcpy(b->p, s->sending + s->sent, static_cast<size_t>(n));
        b->size = n;
        s->sent += n;
        if (sl_drv_send(ctl, b) != 0)
            return sl_fail(ctl, s, 0);
    }
    s->state = SL_ST_REPLY;
    return 0;
}

// The reply buffer, handed to the caller before it is filled so that it is the caller's
// to free on every path.
bool make_reply(sl_session *s, int32_t length)
{
    sl_bytes *out = s->reply;
    out->data = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(length) + 1));
    if (out->data == nullptr)
        return false;
    out->length = length;
    return true;
}

// An older peer's reply: what is left of the header bytes after the acceptance marker, and
// for the kinds whose reply follows the marker everything that has arrived with them.
int32_t older_reply(asf_callctl *ctl, sl_session *s, int32_t type, int32_t marker)
{
    sl_muxconn *m = s->mux;
    sl_rxheader &rx = m->rx;
    int32_t back = rx.have - marker;
    int32_t rest = s->open_kind == 4 && type == SL_OLD_ACCEPTED ? 0
                   : m->recv != nullptr                          ? m->recv->size
                                                                 : 0;
    s->peer = sl_header{SL_HEADER_SIZE + back + rest, type, 0, 0};
    if (!make_reply(s, back + rest))
        return sl_fail(ctl, s, ASF_E_NOMEM);
    std::memcpy(s->reply->data, rx.raw + marker, static_cast<size_t>(back));
    sl_recv_take(m, s->reply->data + back, rest);
    s->reply->data[back + rest] = '\0';
    rx = sl_rxheader{};
    s->flags &= ~(SL_FRAMED | SL_SHARED);
    m->peer_level = 0;
    m->level = 0;
    if (type == SL_OLD_ACCEPTED) {
        s->state = SL_ST_ESTABLISHED;
        return 0;
    }
    s->state = SL_ST_REFUSED;
    ctl->asfcode = ASF_REFUSED;
    return -1;
}

bool reply_type(int32_t type)
{
    return type >= SL_ACCEPTED && type <= SL_NEW_REFUSED && (type < 4 || type > 7) &&
           type != SL_NEW_SESSION;
}

// What is left of the call's time limit for the connect reply: -1 without a limit, else
// at least 1 millisecond (an expired limit still looks once at what has arrived).
struct reply_clock {
    int32_t limit;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int32_t left() const
    {
        if (limit < 0)
            return -1;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        return spent >= limit ? 1 : static_cast<int32_t>(limit - spent);
    }
};

// The answer to a request for a session on a shared connection: its payload is the connect
// reply; other sessions' packets may follow it in the buffer.
int32_t shared_reply(asf_callctl *ctl, sl_session *s, const sl_header &h, const reply_clock &clock)
{
    sl_muxconn *m = s->mux;
    s->peer = h;
    const int32_t due = h.length - SL_HEADER_SIZE;
    if (!make_reply(s, due))
        return sl_fail(ctl, s, ASF_E_NOMEM);
    int32_t got = sl_recv_take(m, s->reply->data, due);
    while (got < due) {
        if (sl_more(ctl, m, clock.left()) != 0)
            return reply_lost(ctl, s);
        got += sl_recv_take(m, s->reply->data + got, due - got);
    }
    s->reply->data[due] = '\0';
    m->rx = sl_rxheader{};
    if (h.type == SL_NEW_ACCEPTED) {
        s->state = SL_ST_ESTABLISHED;
        return 0;
    }
    s->state = SL_ST_REFUSED;
    ctl->asfcode = SL_NEW_SESSION_REFUSED;
    return -1;
}

int32_t connect_reply(asf_callctl *ctl, sl_session *s)
{
    sl_muxconn *m = s->mux;
    sl_rxheader &rx = m->rx;
    // A peer that accepted the connection but never answers must not hold the open past its
    // time limit.
    const reply_clock clock{ctl->timeout};
    // A session on a shared connection is answered by a peer that speaks headers.
    const bool shared = s->slot != 0;
    for (;;) {
        if (sl_more(ctl, m, clock.left()) != 0)
            return reply_lost(ctl, s);
        if (sl_header_take(m))
            break;
        int32_t marker = 0;
        if (!shared &&
            sl_old_reply(s->open_kind, rx.raw, rx.have, false, &marker) == SL_OLD_ACCEPTED)
            return older_reply(ctl, s, SL_OLD_ACCEPTED, marker);
    }
    const sl_header h = rx.h;
    if (shared) {
        // 11 names the session's slot; the refusal a receiver makes itself names none.
        if ((h.type != SL_NEW_ACCEPTED && h.type != SL_NEW_REFUSED) ||
            h.length < SL_HEADER_SIZE || h.length > SL_CONNECT_MAX ||
            (h.type == SL_NEW_ACCEPTED && (h.byte3 & 0x7F) != s->slot))
            return sl_fail(ctl, s, SL_E_PACKET);
        return shared_reply(ctl, s, h, clock);
    }
    // A header length below 16 is an older peer's first message code, unless the bytes are
    // a short reply of a peer with headers (an older peer's next byte is never 2 or 3).
    bool short_reply = h.length >= SL_HEADER_SIZE && (h.type == SL_ACCEPTED || h.type == SL_REFUSED);
    if (h.length < older_below && !short_reply) {
        int32_t marker = 0;
        int32_t type = sl_old_reply(s->open_kind, rx.raw, rx.have, true, &marker);
        if (type <= 0)
            return sl_fail(ctl, s, SL_E_PACKET);
        return older_reply(ctl, s, type, marker);
    }
    // Types 11 and 12 answer a request for a session on a shared connection, which this
    // session never makes.
    if (!reply_type(h.type) || h.type == SL_NEW_ACCEPTED || h.type == SL_NEW_REFUSED ||
        h.length < SL_HEADER_SIZE || h.length > SL_CONNECT_MAX)
        return sl_fail(ctl, s, SL_E_PACKET);
    if ((h.byte3 & SL_MUX_BIT) == 0)
        s->flags &= ~(SL_FRAMED | SL_SHARED);
    m->peer_level = h.byte3 & 0x7F;
    int32_t level = sl_min(m->level, m->peer_level);
    m->level = level >= SL_LEVEL_HEADERS ? level : 0;
    s->peer = h;
    const int32_t due = h.length - SL_HEADER_SIZE;
    if (!make_reply(s, due))
        return sl_fail(ctl, s, ASF_E_NOMEM);
    int32_t got = sl_recv_take(m, s->reply->data, due);
    while (got < due) {
        if (sl_more(ctl, m, clock.left()) != 0)
            return reply_lost(ctl, s);
        got += sl_recv_take(m, s->reply->data + got, due - got);
    }
    s->reply->data[due] = '\0';
    rx = sl_rxheader{};
    // The peer speaks again only after the next request: a byte beyond the reply is a
    // reply longer than announced.
    if (m->recv != nullptr && m->recv->size > 0)
        return sl_fail(ctl, s, SL_E_PACKET);
    if (h.type == SL_ACCEPTED || h.type == SL_OLD_ACCEPTED) {
        s->state = SL_ST_ESTABLISHED;
        return 0;
    }
    s->state = SL_ST_REFUSED;
    ctl->asfcode = ASF_REFUSED;
    return -1;
}

} // namespace

int32_t sl_run(asf_callctl *ctl, sl_session *s)
{
    for (;;) {
        switch (s->state) {
        case SL_ST_REQUEST:
            if (ctl->asfcode != 0)
                return sl_fail(ctl, s, 0);
            connect_first(ctl, s);
            break;
        case SL_ST_REQUEST_MORE:
            connect_more(ctl, s);
            break;
        case SL_ST_REPLY:
            connect_reply(ctl, s);
            break;
        case SL_ST_ESTABLISHED:
        case SL_ST_REFUSED:
            s->sending = nullptr;
            s->send_length = s->sent = 0;
            s->mux->send_header = sl_header{};
            return ctl->asfcode == 0 ? 0 : -1;
        case SL_ST_FAILED:
            return -1;
        default:
            return sl_fail(ctl, s, ASF_E_NOTINIT);
        }
    }
}

int32_t sl_connect(asf_callctl *ctl, int32_t kind, asf_conn_request *target, int32_t level,
                   const sl_bytes *request, sl_bytes *reply, asf_assoc *share)
{
    sl_session *s = ctl != nullptr ? sl_session_of(ctl->ascid) : nullptr;
    if (s == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    for (;;) {
        std::memset(s, 0, sizeof *s);
        s->state = SL_ST_REQUEST;
        if (request == nullptr || request->data == nullptr || request->length < 1 ||
            request->length > SL_CONNECT_MAX - SL_HEADER_SIZE || reply == nullptr)
            return sl_fail(ctl, s, ASF_E_BADARG);
        reply->data = nullptr;
        reply->length = 0;
        if (vlmOS_cond_create(&s->recv_cond, "sl_mux_recv") != 0)
            return sl_fail(ctl, s, ASF_E_NOMEM);
        asf_assoc *a = ctl->ascid;
        const int32_t shared = share != nullptr ? sl_share_begin(ctl, s, share) : 0;
        if (shared < 0)
            return sl_fail(ctl, s, 0);
        int32_t rc = 0;
        sl_muxconn *m = s->mux;
        if (shared != 0) {
            ctl->asfcode = 0;
            m->send_header = sl_header{request->length + SL_HEADER_SIZE, SL_NEW_SESSION, s->slot, 0};
        } else {
            s->mux = m = sl_muxconn_new(ctl, ASF_E_NOTINIT);
            if (m == nullptr)
                return sl_fail(ctl, s, 0);
            m->slots[0] = a;
            if (target != nullptr && target->address != nullptr && target->address->text != nullptr) {
                m->address = asf_strdup(0, target->address->text);
                if (m->address == nullptr)
                    return sl_fail(ctl, s, ASF_E_NOMEM);
            }
            m->level = level >= SL_LEVEL_HEADERS ? level : 0;
            m->send_header = sl_header{request->length + SL_HEADER_SIZE, SL_CONNECT, m->level, 0};
            if (target != nullptr && target->options != nullptr && target->options->mux != 0) {
                s->flags |= SL_FRAMED | SL_SHARED;
                m->send_header.byte3 |= SL_MUX_BIT;
            }
            ctl->asfcode = 0;
            rc = sl_drv_connect(ctl, target);
            m->turn = a;
            m->sending = nullptr;
        }
        s->flags |= SL_CLIENT;
        s->sending = request->data;
        s->send_length = request->length;
        s->sent = 0;
        s->form = shared != 0 ? 512 : kind & 0xF00;
        s->open_kind = kind & 0xFF;
        s->reply = reply;
        if (rc != 0 && ctl->asfcode == 0)
            ctl->asfcode = ASF_E_NOASSOC;
        rc = sl_run(ctl, s);
        if (shared == 0 || ctl->asfcode != SL_NEW_SESSION_REFUSED)
            return rc;
        // The server takes no further session on that connection: this one makes its own.
        sl_share_undo(ctl, s);
        sl_bytes_free(reply);
        vlmOS_cond_destroy(&s->recv_cond);
        ctl->asfcode = 0;
        ctl->oserr = 0;
        share = nullptr;
    }
}
