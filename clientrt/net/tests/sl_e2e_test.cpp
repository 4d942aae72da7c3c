// Both ends of the session layer over 127.0.0.1: a client connects to a listener with a
// text-form request, the accept hands out exactly its bytes, an accepting response lets 64
// KiB travel each way, a refusing one gives the client 7.  And the wire tool's session-layer
// side against raw-socket peers.
#include "sl_fixture.h"

#include <thread>

namespace {

using namespace sl_test;

TEST_F(Sl, EndToEnd)
{
    uint16_t port;
    asf_assoc *l = listener(&port);
    const bytes text = text_request(300);
    const size_t kib64 = 64 * 1024;
    // Each direction gets its own pattern, starting 7, 38 going up and 3, 20 coming down. Swapped,
    // shifted or lost data therefore shows up in the comparison, unless the shift is a multiple of
    // 256 bytes, where the patterns repeat.
    bytes up(kib64, '\0'), down(kib64, '\0');
    for (size_t i = 0; i < kib64; ++i) {
        up[i] = static_cast<char>(i * 31 + 7);
        down[i] = static_cast<char>(i * 17 + 3);
    }

    asf_assoc *s = nullptr;
    outcome accepted;
    bytes server_got;
    // The server needs its own thread because connect waits for the response while accept waits
    // for the request. The thread writes s, accepted and server_got, so the test looks at them
    // only after the join.
    std::thread server([&] {
        accepted = accept(l, &s);
        if (accepted.rc != 0 || respond(s, "welcome") != 0)
            return;
        // The server takes all 64 KiB before it sends any, and the client sends all before it
        // receives. If both sent first, each could block on full socket buffers with nobody
        // reading.
        server_got = receive(s, kib64);
        for (size_t off = 0; off < kib64;) {
            // The size of the parked send record limits one send, so the data goes out in pieces
            // of at most that size, with a shorter last piece if needed.
            size_t n = std::min<size_t>(static_cast<size_t>(s->bufs[ASF_SLOT_SEND]->size), kib64 - off);
            if (send(s, down.substr(off, n)) != 0)
                return;
            off += n;
        }
    });
    asf_assoc *a = bound();
    outcome o = connect(a, port, text, 256);
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(o.reply, "welcome");
    EXPECT_EQ(session(a)->peer.value, 4096) << "the responder's send-buffer size";
    for (size_t off = 0; off < kib64;) {
        size_t n = std::min<size_t>(static_cast<size_t>(a->bufs[ASF_SLOT_SEND]->size), kib64 - off);
        ASSERT_EQ(send(a, up.substr(off, n)), 0);
        off += n;
    }
    bytes client_got = receive(a, kib64);
    server.join();
    ASSERT_EQ(accepted.rc, 0) << accepted.ctl.asfcode;
    // On the accepting side the outcome's reply field carries the client's request.
    EXPECT_EQ(accepted.reply, text);
    // Compared as a plain truth value, because EXPECT_EQ would print the contents of both 64 KiB
    // strings on a failure.
    EXPECT_TRUE(server_got == up);
    EXPECT_TRUE(client_got == down);

    // An orderly close with a last buffer.
    rscbufctl *last = a->bufs[ASF_SLOT_SEND];
    std::memcpy(last->p, "bye", 3);
    last->size = 3;
    asf_callctl k = ctl(a);
    ASSERT_EQ(sl_close(&k, 1, last), 0) << k.asfcode;
    EXPECT_EQ(receive(s, 3), "bye");

    // A refusal.
    asf_assoc *r = nullptr;
    // The listener is used a second time, which also shows that the first connection and its close
    // left it working.
    std::thread refuser([&] {
        if (accept(l, &r).rc == 0)
            respond(r, "go away", 7);
    });
    asf_assoc *b = bound();
    outcome no = connect(b, port, binary_request(100));
    refuser.join();
    EXPECT_EQ(no.rc, -1);
    EXPECT_EQ(no.ctl.asfcode, ASF_REFUSED);
    EXPECT_EQ(no.reply, "go away");
}

TEST_F(Sl, ToolConnect)
{
    struct row {
        const char *why;
        bytes request;
        // What the tool must put in front of the request: ten characters in text form, six bytes
        // in binary form. Both stand for a length of 206, type 1 and level 61.
        bytes prefix;
        bytes answer;
        int32_t status;
        int32_t type, level, mux, value;
        bytes payload;
    } rows[] = {
        {"text form, accepted", text_request(200), bytes("srAM4BPQAA"),
         header(10, 2, 61, 8192) + "good", 0, 2, 61, 0, 8192, "good"},
        {"binary form, refused", binary_request(200), hex("00CE013D0000"),
         header(8, 3, 60 | 0x80, 4096) + "no", 7, 3, 60, 1, 4096, "no"},
    };
    for (const auto &r : rows) {
        uint16_t port;
        int lfd = keep(raw_listener(&port));
        bytes got;
        std::thread peer([&] {
            int fd = raw_accept(lfd);
            got = raw_recv(fd, r.prefix.size() + r.request.size());
            raw_send(fd, r.answer);
            // The peer watches for the tool to end the connection before it closes its own end, so
            // the tool is not cut off while it reads the answer.
            raw_closed(fd);
            ::close(fd);
        });
        sl_tool_packet out;
        int32_t status = sl_tool_connect(address(port).c_str(), r.request.data(),
                                         static_cast<int32_t>(r.request.size()), &out);
        peer.join();
        EXPECT_EQ(status, r.status) << r.why << " " << out.ctl.asfcode;
        EXPECT_EQ(got, r.prefix + r.request) << r.why;
        EXPECT_EQ(out.type, r.type) << r.why;
        EXPECT_EQ(out.level, r.level) << r.why;
        EXPECT_EQ(out.mux, r.mux) << r.why;
        EXPECT_EQ(out.value, r.value) << r.why;
        EXPECT_EQ(bytes(out.payload.data, static_cast<size_t>(out.payload.length)), r.payload)
            << r.why;
        // The payload belongs to the packet, so it is compared before this call. The packet is
        // released after a failed connect as well, as below.
        sl_tool_packet_free(&out);
    }
    // Nobody listening.
    uint16_t port;
    ::close(raw_listener(&port));
    sl_tool_packet out;
    EXPECT_EQ(sl_tool_connect(address(port).c_str(), "x", 1, &out), -1);
    EXPECT_EQ(out.ctl.asfcode, ASF_DRV_E_CONNECT);
    sl_tool_packet_free(&out);
}

TEST_F(Sl, ToolListen)
{
    // Stays at -1 until the listener reports its port. It is atomic because the callback stores it
    // on the test's thread while the client's thread polls it.
    std::atomic<int32_t> bound_port{-1};
    bytes answer;
    const bytes request = binary_request(80);
    std::thread client([&] {
        while (bound_port.load() < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int fd = raw_connect(static_cast<uint16_t>(bound_port.load()));
        // The request's length is 6 + 80 = 86. The answer read next is just six bytes, since the
        // tool accepts with a header and no payload.
        raw_send(fd, header(86, 1, 61, 0) + request);
        answer = raw_recv(fd, 6);
        ::close(fd);
    });
    sl_tool_packet out;
    // The lambda captures nothing, so it can be passed as a plain function pointer, and the atomic
    // reaches it through the argument pointer. Port 0 leaves the choice to the system, so this
    // call is how the client learns where to connect.
    auto ready = [](void *arg, int32_t port) {
        static_cast<std::atomic<int32_t> *>(arg)->store(port);
    };
    int32_t rc = sl_tool_listen("127.0.0.1|0|soctcp", ready, &bound_port, &out);
    client.join();
    ASSERT_EQ(rc, 0) << out.ctl.asfcode;
    EXPECT_GT(bound_port.load(), 0);
    EXPECT_EQ(out.type, 1);
    EXPECT_EQ(out.level, 61);
    EXPECT_EQ(out.mux, 0);
    EXPECT_EQ(bytes(out.payload.data, static_cast<size_t>(out.payload.length)), request);
    EXPECT_EQ(answer, header(6, 2, 61, 4096)) << "an empty acceptance";
    sl_tool_packet_free(&out);

    sl_tool_packet bad;
    // The transport name has no row, so the call fails before there is a port to report, and no
    // callback is given.
    EXPECT_EQ(sl_tool_listen("127.0.0.1|0|nosuch", nullptr, nullptr, &bad), -1);
    EXPECT_EQ(bad.ctl.asfcode, SL_E_NOROW);
    sl_tool_packet_free(&bad);
}

} // namespace
