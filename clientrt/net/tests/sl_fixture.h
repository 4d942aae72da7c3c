// Associations bound to the session layer, raw-socket peers over 127.0.0.1 (plain POSIX
// sockets, nothing of the kit), the golden connect requests, and a receive that reads one
// byte at a time.
#ifndef CLIENTRT_NET_TESTS_SL_FIXTURE_H
#define CLIENTRT_NET_TESTS_SL_FIXTURE_H

#include "core/tests/rt_fixture.h"
#include "net/tests/asf_fixture.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/sl_session.h"
#include "net/srvdir.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include "raw_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace sl_test {

using bytes = std::string;

// Reads two digits at a time in base 16, skipping spaces between pairs, so "00 0a" gives the bytes
// 0 and 10. The digits of a pair must stand together, and a single digit left at the end is
// dropped.
inline bytes hex(const char *text)
{
    bytes out;
    for (const char *p = text; p[0] != '\0' && p[1] != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Length and value go high byte first: header(10, 2, 61, 4096) gives 0, 10, 2, 61, 16, 0. The
// length counts these six bytes too and is not checked, so a test can also build a header with a
// bad length.
inline bytes header(int length, int type, int byte3, int value)
{
    return bytes{static_cast<char>(length >> 8), static_cast<char>(length),
                 static_cast<char>(type),        static_cast<char>(byte3),
                 static_cast<char>(value >> 8),  static_cast<char>(value)};
}

// A text-form request of n bytes (it begins with the program word) and a binary one.
inline bytes text_request(size_t n)
{
    // The fixed start is 32 characters long, so the first filler letter is 'g' (32 % 26 = 6).
    bytes r = "srvexec sqlexec demo -d stores7 ";
    while (r.size() < n)
        r.push_back(static_cast<char>('a' + r.size() % 26));
    // Cuts the fixed start when n is below 32; otherwise the length is n already.
    r.resize(n);
    return r;
}
inline bytes binary_request(size_t n)
{
    bytes r{0, 100, 0, 101};
    // The filler depends on the position (28 at index 4, 35 at index 5) and repeats only after 256
    // bytes, so a lost or moved byte shows in a comparison.
    while (r.size() < n)
        r.push_back(static_cast<char>(r.size() * 7));
    r.resize(n);
    return r;
}

// Raw sockets.
inline int raw_listener(uint16_t *port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&in), sizeof in);
    ::listen(fd, 8);
    // The bind was made with port 0, so the system chose a free one; it has to be read back before
    // a peer can connect.
    socklen_t n = sizeof in;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&in), &n);
    *port = ntohs(in.sin_port);
    return fd;
}

// Succeeds as soon as the listener's backlog takes the connection, so one thread can connect first
// and accept afterwards. The caller owns the descriptor.
inline int raw_connect(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0) {
        ::close(fd);
        return -1;
    }
    // Small packets go out at once instead of waiting for earlier data to be acknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Accepts one connection within 5 seconds; -1 when none came.
inline int raw_accept(int listener)
{
    // The bounded wait keeps a script thread from blocking in accept, and its join from hanging,
    // when the client never connects.
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1)
        return -1;
    int fd = ::accept(listener, nullptr, nullptr);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

using kit_test::raw_recv;
using kit_test::raw_send;

// True when the peer has closed (a read gives 0 within the time).
inline bool raw_closed(int fd, int timeout_ms = 5000)
{
    pollfd p{fd, POLLIN, 0};
    char c;
    // Pending data also ends the poll: the result is then false, and one byte of that data is gone
    // from the stream.
    return ::poll(&p, 1, timeout_ms) == 1 && ::recv(fd, &c, 1, 0) == 0;
}

// A receive that lets the socket give at most one byte per call.
inline std::atomic<int> one_byte_reads{0};
inline int32_t one_byte_recv(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    // A record passed in stays the caller's whatever happens; otherwise the one parked in the
    // association's receive slot is borrowed.
    bool own = *ref != nullptr;
    rscbufctl *r = *ref;
    if (!own && asf_assoc_buf_take(a, ASF_PARK_RECV, &r) != 0) {
        ctl->asfcode = SL_E_NOBUF;
        return -1;
    }
    // The length is lowered to 1 for this call only and must be put back on success and failure
    // alike, or later users of the record would keep the limit.
    int32_t keep = r->lbuff;
    r->lbuff = 1;
    // The driver gets a copy of the pointer, so r still names the record whose length is restored,
    // even if the driver changes its argument.
    rscbufctl *mine = r;
    int32_t rc = asf_soc_ops.drv_recv(drv, &mine, ctl);
    r->lbuff = keep;
    // After a failure the borrowed record goes back to its slot, where the next receive looks for
    // it.
    if (!own) {
        if (rc != 0)
            asf_assoc_buf_park(a, ASF_PARK_RECV, r);
        *ref = r;
    }
    // Counts failed driver calls as well, but not a call that ended for want of a record.
    one_byte_reads.fetch_add(1);
    return rc;
}

// What the fixture's connect returns.
struct outcome {
    int32_t rc = 0;
    asf_callctl ctl{};
    // The server's response after connect, the client's request after accept; empty when none
    // came.
    bytes reply;
};

class Sl : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        sl_layout_install();
        asf_wait_reset();
        // A value inherited from the environment would change how long an accept waits; a test
        // that needs one sets it after this.
        env.unset("VLM_LISTEN_TIMEOUT");
    }
    void TearDown() override
    {
        // Walks the list without the lock, so peer threads that bind associations must have ended
        // by now. The layout sizes are zeroed only after the associations laid out with them are
        // gone.
        for (asf_assoc *a : made)
            drop(a);
        made.clear();
        for (int fd : fds)
            ::close(fd);
        asf_conn_layout_set(0, 0, 0);
        asf_drv_header_reserve_set(0);
        asf_wait_reset();
        rt_test::Runtime::TearDown();
    }

    static asf_callctl ctl(asf_assoc *a, int32_t timeout = -1)
    {
        return asf_test::fresh_ctl(a, timeout);
    }
    static sl_session *session(asf_assoc *a) { return sl_session_of(a); }
    static asf_transport *transport(asf_assoc *a) { return sl_transport_of(a); }

    // An association bound to the session layer.
    asf_assoc *bound(int32_t kind = ASF_KIND_CLIENT)
    {
        asf_callctl c{};
        asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
        EXPECT_NE(a, nullptr);
        c.ascid = a;
        EXPECT_EQ(asf_assoc_conn_init(&c, 0, "", "soctcp"), 0);
        // The lock covers just the list; peer threads may bind at the same time.
        std::lock_guard hold(made_lock);
        made.push_back(a);
        return a;
    }
    // Aborts the session (when it has one left) and frees the association.
    void drop(asf_assoc *a)
    {
        // A test may already have freed the association itself.
        if (!asf_assoc_valid(a))
            return;
        asf_callctl c = ctl(a);
        if (session(a) != nullptr && session(a)->state != 0)
            sl_close(&c, 10, nullptr);
        // Looked up again after the close, which may have detached the transport; one that is
        // still there is closed through the driver before the association is freed.
        if (sl_transport_of(a) != nullptr) {
            asf_callctl d = ctl(a);
            sl_drv_close(&d, 0);
        }
        asf_assoc_free(a);
    }
    // Only takes the association off the list, so TearDown leaves it alone; nothing is closed or
    // freed.
    void forget(asf_assoc *a)
    {
        std::lock_guard hold(made_lock);
        std::erase(made, a);
    }
    // Hands the descriptor to TearDown for closing and returns it, so a call can wrap raw_connect.
    // The list has no lock.
    int keep(int fd)
    {
        fds.push_back(fd);
        return fd;
    }

    // A connect target.
    struct target {
        // The request points at ref and opts, and ref at this string's characters, so a target
        // must stay in place, uncopied, until the call using it returns.
        std::string text;
        asf_addr_ref ref{};
        srv_options opts{};
        asf_conn_request req{};
        explicit target(std::string t, uint8_t mux = 0) : text(std::move(t))
        {
            ref.kind = 1;
            ref.text = text.data();
            opts.mux = mux;
            req.address = &ref;
            req.options = &opts;
        }
    };
    static std::string address(uint16_t port) { return "127.0.0.1|" + std::to_string(port) + "|soctcp"; }

    // Connects a to the port with the request.
    outcome connect(asf_assoc *a, uint16_t port, const bytes &request, int32_t form = 512,
                    int32_t level = SL_LEVEL_DEFAULT, uint8_t mux = 0, int32_t open_kind = 1)
    {
        target t(address(port), mux);
        sl_bytes rq{const_cast<char *>(request.data()), static_cast<int32_t>(request.size())};
        sl_bytes rp{};
        outcome o;
        o.ctl = ctl(a);
        o.rc = sl_connect(&o.ctl, open_kind | form, &t.req, level, &rq, &rp, nullptr);
        // The reply is copied before its storage is released; data stays null when no response
        // came.
        if (rp.data != nullptr)
            o.reply.assign(rp.data, static_cast<size_t>(rp.length));
        sl_bytes_free(&rp);
        return o;
    }

    // A session listener on 127.0.0.1 at a port of the system's choosing.
    asf_assoc *listener(uint16_t *port, int32_t level = SL_LEVEL_DEFAULT)
    {
        asf_assoc *l = bound(ASF_KIND_LISTENER);
        // The empty middle field leaves the port to the system.
        target t("127.0.0.1||soctcp");
        sl_listen_params p{0, level};
        asf_callctl c = ctl(l);
        EXPECT_EQ(sl_listen(&c, &t.req, &p), 0) << c.asfcode;
        uint8_t addr[16];
        int32_t len = sizeof addr;
        EXPECT_EQ(plat_getsockname(transport(l)->drv.endpoint->handle, addr, &len), 0);
        uint16_t pn;
        // In an IPv4 socket address the port follows the two-byte family, high byte first: bytes
        // 31 and 144 mean 8080.
        std::memcpy(&pn, addr + 2, 2);
        *port = ntohs(pn);
        return l;
    }

    // Accepts on the listener into a new association.
    outcome accept(asf_assoc *l, asf_assoc **out)
    {
        *out = bound(ASF_KIND_SERVER);
        outcome o;
        // The call runs on the listener's control block, so asfcode is the listener's. The new
        // association is set in *out even when the accept fails, and the caller can still close
        // it.
        o.ctl = ctl(l);
        sl_bytes rq{};
        o.rc = sl_accept(&o.ctl, *out, &rq, nullptr);
        if (rq.data != nullptr) {
            EXPECT_EQ(rq.data[rq.length], '\0') << "the request is NUL-terminated";
            o.reply.assign(rq.data, static_cast<size_t>(rq.length));
        }
        sl_bytes_free(&rq);
        return o;
    }

    int32_t respond(asf_assoc *s, const bytes &response, int32_t refuse = 0, int32_t kind = 1)
    {
        asf_callctl c = ctl(s);
        sl_bytes b{const_cast<char *>(response.data()), static_cast<int32_t>(response.size())};
        return sl_respond(&c, kind, refuse, &b);
    }

    // Sends the bytes through the session (one send buffer).
    int32_t send(asf_assoc *a, const bytes &data, asf_callctl *out = nullptr)
    {
        rscbufctl *b = a->bufs[ASF_SLOT_SEND];
        EXPECT_NE(b, nullptr);
        if (b == nullptr)
            return -1;
        EXPECT_LE(data.size(), static_cast<size_t>(b->size));
        std::memcpy(b->p, data.data(), data.size());
        // Until here size gave the room in the buffer; from now on it is the number of bytes to
        // send.
        b->size = static_cast<int32_t>(data.size());
        asf_callctl c = ctl(a);
        int32_t rc = sl_send(&c, b);
        if (out != nullptr)
            *out = c;
        return rc;
    }

    // Receives until n bytes have come through the session (or a failure).
    bytes receive(asf_assoc *a, size_t n, asf_callctl *out = nullptr, int32_t timeout = -1)
    {
        bytes got;
        while (got.size() < n) {
            // Each pass gets a fresh control block, so the timeout applies to each receive and not
            // to the whole loop.
            asf_callctl c = ctl(a, timeout);
            rscbufctl *v = nullptr;
            int32_t rc = sl_receive(&c, &v);
            if (out != nullptr)
                *out = c;
            // What arrived before the failure is still returned, and out holds the failing code.
            if (rc != 0)
                break;
            EXPECT_EQ(v->type, -1);
            // The whole delivery is appended, so the result can be longer than n.
            got.append(v->p, static_cast<size_t>(v->size));
        }
        return got;
    }

    std::vector<asf_assoc *> made;   // tests bind associations from their peer threads too
    std::mutex made_lock;
    std::vector<int> fds;
};

} // namespace sl_test

#endif
