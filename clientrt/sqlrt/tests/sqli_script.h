// A scripted association for the field I/O: a double behind the association layer's three
// buffer requests (take a send buffer, send it, receive the next buffer).  It plays a reply
// script cut at chosen offsets, answers the time limit (status 6) or a failure on cue, and
// records every buffer sent.  A session puts it behind a connection that is the calling
// thread's current one.  Free of the test framework, so that fuzz targets use it too.
#ifndef CLIENTRT_SQLRT_TESTS_SQLI_SCRIPT_H
#define CLIENTRT_SQLRT_TESTS_SQLI_SCRIPT_H

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sqli_script {

using bytes = std::vector<unsigned char>;

// What one call of a buffer request answers instead of doing its work.
struct cue {
    enum kind_t { timeout, fail } kind = timeout;
    int32_t code = 0;           // asfcode of a failure
    int32_t oserr = 0;
    std::string errstr;
    size_t taken = 0;           // a send at its time limit: the bytes the peer took first
};

inline cue time_limit(size_t taken = 0) { return cue{cue::timeout, ASF_TIMEDOUT, 0, {}, taken}; }
inline cue failure(int32_t code, int32_t oserr = 0, std::string text = {})
{
    return cue{cue::fail, code, oserr, std::move(text), 0};
}

// The double's state; one session at a time is active.
struct script {
    bytes reply;                  // what the peer sends, in order
    std::vector<size_t> cuts;     // offsets where one received buffer ends and the next begins
    size_t pos = 0;               // next byte of reply to deliver
    size_t next_cut = 0;
    std::deque<cue> recv_cues;    // answered, in order, before the next buffer is delivered
    std::deque<cue> send_cues;
    int getbuffer_fail_at = -1;   // the number (from 0) of the buffer request that fails
    // A peer answers a request only once the request has come: at each send, what the client
    // has not read yet of the buffer it holds after a reply's SQ_EOT goes back to the script,
    // to come in the next buffer (a script may hold the replies to several requests).  Set,
    // the bytes stay with the client, as from a peer that sent them ahead of the request.
    bool sent_ahead = false;
    sqli_iobuf *client = nullptr;  // the buffer block of the session's connection

    int receives = 0;             // calls of each request
    int sends = 0;
    int getbuffers = 0;
    std::vector<bytes> sent;      // the bytes each send call handed over and the peer took
    bytes sent_stream;            // all of them in order
    std::vector<int32_t> recv_limits;   // the call block's time limit at each receive
    std::vector<int32_t> send_limits;

    bytes chunk;                  // the buffer last delivered, sized exactly
    rscbufctl rbuf{};
    std::vector<char> send_area;
    rscbufctl sbuf{};
};

inline script *active = nullptr;

inline int32_t answer(asf_callctl *ctl, int32_t code, int32_t oserr = 0, const std::string &text = {})
{
    ctl->asfcode = code;
    ctl->oserr = oserr;
    std::snprintf(ctl->errstr, sizeof ctl->errstr, "%s", text.c_str());
    return code == 0 ? 0 : -1;
}

inline int32_t scripted_receive(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    script &d = *active;
    ++d.receives;
    d.recv_limits.push_back(ctl->timeout);
    req->u.receive.bufflag = 0;
    req->u.receive.buf = nullptr;
    if (!d.recv_cues.empty()) {
        const cue c = d.recv_cues.front();
        d.recv_cues.pop_front();
        return answer(ctl, c.kind == cue::timeout ? ASF_TIMEDOUT : c.code, c.oserr, c.errstr);
    }
    if (d.pos >= d.reply.size())
        return answer(ctl, ASF_E_NOASSOC, 0, "the script has ended");
    size_t end = d.reply.size();
    while (d.next_cut < d.cuts.size() && d.cuts[d.next_cut] <= d.pos)
        ++d.next_cut;
    if (d.next_cut < d.cuts.size())
        end = d.cuts[d.next_cut];
    // A buffer of exactly the bytes delivered: a read past it is caught by the sanitizers.
    d.chunk.assign(d.reply.begin() + static_cast<long>(d.pos), d.reply.begin() + static_cast<long>(end));
    d.pos = end;
    d.rbuf.buff = reinterpret_cast<char *>(d.chunk.data());
    d.rbuf.p = d.rbuf.buff;
    d.rbuf.size = static_cast<int32_t>(d.chunk.size());
    d.rbuf.lbuff = d.rbuf.size;
    req->u.receive.bufflag = -1;
    req->u.receive.buf = &d.rbuf;
    return answer(ctl, 0);
}

// The bytes of the last buffer the client has not read after a reply's end, back to the
// script.
inline void take_back_unread(script &d)
{
    sqli_iobuf *io = d.client;
    if (d.sent_ahead || io == nullptr || io->io_rbufobj != &d.rbuf || io->io_rcount <= 0)
        return;
    const unsigned char *at = io->io_rcur;
    if (at - d.chunk.data() < 2 || at[-2] != 0x00 || at[-1] != 0x0C)
        return;
    d.pos -= static_cast<size_t>(io->io_rcount);
    io->io_rcount = 0;
}

inline int32_t scripted_send(asf_callctl *ctl, asf_assoc_state *, rscbufctl *buf)
{
    script &d = *active;
    ++d.sends;
    take_back_unread(d);
    d.send_limits.push_back(ctl->timeout);
    const auto *p = reinterpret_cast<const unsigned char *>(buf->p);
    if (!d.send_cues.empty()) {
        const cue c = d.send_cues.front();
        d.send_cues.pop_front();
        if (c.kind == cue::fail)
            return answer(ctl, c.code, c.oserr, c.errstr);
        const size_t taken = std::min(c.taken, static_cast<size_t>(buf->size));
        d.sent.emplace_back(p, p + taken);
        d.sent_stream.insert(d.sent_stream.end(), p, p + taken);
        buf->p += taken;
        buf->size -= static_cast<int32_t>(taken);
        return answer(ctl, ASF_TIMEDOUT);
    }
    d.sent.emplace_back(p, p + buf->size);
    d.sent_stream.insert(d.sent_stream.end(), p, p + buf->size);
    asf_buf_reset(buf);
    return answer(ctl, 0);
}

inline int32_t scripted_getbuffer(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    script &d = *active;
    if (d.getbuffers++ == d.getbuffer_fail_at)
        return answer(ctl, ASF_E_NOASSOC, 5, "no send buffer");
    d.sbuf.type = -1;
    req->u.getbuffer.buf = &d.sbuf;
    return answer(ctl, 0);
}

inline int32_t open_at_once(asf_callctl *ctl, asf_assoc_state *, asf_request *) { return answer(ctl, 0); }

// Puts the double behind the association layer's buffer requests, sets the layer up and
// opens one association whose send buffer holds send_capacity bytes; the association.
inline asf_assoc *open_scripted(script &d, uint8_t *status, size_t send_capacity)
{
    active = &d;
    asf_services_reset();
    asf_services.rows[ASF_ASSOCOPEN].fn = open_at_once;
    asf_services.rows[ASF_RECEIVE].fn = scripted_receive;
    asf_services.rows[ASF_GETBUFFER].fn = scripted_getbuffer;
    asf_services.send_body = scripted_send;
    asf_callctl ctl{};
    ctl.flags = ASF_CALL_SYNC;
    ctl.timeout = -1;
    asf_request req;
    asf_request_init(ASF_INIT, &req);
    req.u.init.flags = ASF_INIT_FULL;
    ASF_Call(&ctl, &req);
    asf_request_init(ASF_ASSOCOPEN, &req);
    req.u.open.status = status;
    ASF_Call(&ctl, &req);
    asf_assoc *assoc = req.u.open.assoc;
    d.send_area.assign(send_capacity, '\0');
    d.sbuf.buff = d.send_area.data();
    d.sbuf.lbuff = static_cast<int32_t>(send_capacity);
    d.sbuf.p_offset = 0;
    asf_buf_reset(&d.sbuf);
    if (assoc != nullptr)
        asf_assoc_buf_park(assoc, ASF_BUF_SEND | ASF_BUF_DATA, &d.sbuf);
    return assoc;
}

// Shuts the association layer down and takes the double away.
inline void close_scripted()
{
    asf_callctl ctl{};
    ctl.flags = ASF_CALL_SYNC;
    ctl.timeout = -1;
    asf_request req;
    asf_request_init(ASF_SHUTDOWN, &req);
    ASF_Call(&ctl, &req);
    asf_services_reset();
    active = nullptr;
}

// A connection over the scripted association, current on the calling thread.  The runtime
// must be attached; the session owns the association layer's set-up while it lives.
class session {
public:
    explicit session(size_t send_capacity = 4096)
    {
        assoc = open_scripted(d, status, send_capacity);
        thread = rt_check_sqli();
        attach();
    }
    ~session()
    {
        if (thread != nullptr && thread->cur_conn == &conn)
            thread->cur_conn = nullptr;
        close_scripted();
    }
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    // Makes the connection current with a fresh buffer block, as after its open.
    void attach()
    {
        io = sqli_iobuf{};
        conn.iobuf = &io;
        conn.brk_timeout = -1;
        io.io_call.ascid = assoc;
        io.io_conn = &conn;
        d.client = &io;
        if (thread != nullptr) {
            io.io_reqflag = &thread->req_active;
            io.io_ostcb = thread->back != nullptr ? thread->back->os : nullptr;
            thread->cur_conn = &conn;
        }
        sqli_iobuf_reset(&io);
        // Scripts hold the replies to several requests; what is left behind one is taken
        // back at the next request (take_back_unread).
        io.io_peer_queues = 1;
    }

    // The peer's bytes from now on, delivered in buffers that end at the given offsets.
    void play(bytes reply, std::vector<size_t> cuts = {})
    {
        d.reply = std::move(reply);
        d.cuts = std::move(cuts);
        d.pos = 0;
        d.next_cut = 0;
    }
    // The same, in buffers of chunk bytes (the last one shorter).
    void play_chunks(bytes reply, size_t chunk)
    {
        std::vector<size_t> cuts;
        for (size_t at = chunk; chunk > 0 && at < reply.size(); at += chunk)
            cuts.push_back(at);
        play(std::move(reply), std::move(cuts));
    }
    // Bytes the peer has not been asked for yet.
    size_t unread() const { return d.reply.size() - d.pos; }

    script d;
    asf_assoc *assoc = nullptr;
    uint8_t status[2] = {};
    sqlitcb *thread = nullptr;
    sqli_connection conn{};
    sqli_iobuf io{};
};

// The explicit-connection mode while it lives: a session's connection is then the current
// one of an explicit connection.  Given a connection, that one is also the implicit default.
struct explicit_mode {
    int32_t was_mode = sqli_connect_mode;
    sqli_connection *was_default = sqli_default_conn;
    int32_t was_kind = sqli_default_kind;
    explicit explicit_mode(sqli_connection *implicit = nullptr)
    {
        sqli_connect_mode = 2;
        if (implicit != nullptr) {
            sqli_default_conn = implicit;
            sqli_default_kind = 1;
        }
    }
    ~explicit_mode()
    {
        sqli_connect_mode = was_mode;
        sqli_default_conn = was_default;
        sqli_default_kind = was_kind;
    }
    explicit_mode(const explicit_mode &) = delete;
    explicit_mode &operator=(const explicit_mode &) = delete;
};

// Break callbacks of both shapes that record each call: the status and, for the shape with
// a user value, that value.
inline std::vector<int32_t> heard;
inline std::vector<int32_t> heard_user;
inline void note(int32_t status) { heard.push_back(status); }
inline void note_with(int32_t status, int32_t user)
{
    heard.push_back(status);
    heard_user.push_back(user);
}
inline void forget_heard()
{
    heard.clear();
    heard_user.clear();
}

} // namespace sqli_script

#endif
