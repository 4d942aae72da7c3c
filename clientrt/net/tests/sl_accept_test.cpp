// The listening side against a raw-socket client: requests behind a plain header, behind
// the header in characters, and without one; requests that are none; the listen time-out
// through an injected wait; responses to peers with and without headers; hand-over of an
// accepted session.
#include "sl_fixture.h"

#include "net/asf_pack.h"

#include <thread>

namespace {

using namespace sl_test;

// Each row sends raw bytes to a fresh listener and checks what the accepted session learned from
// them: the request without its header, the peer's level byte as received, and the level both
// sides will use.
TEST_F(Sl, AcceptedRequests)
{
    const bytes text = text_request(200);
    const bytes bin = binary_request(50);
    // The length in a header includes its own six bytes: 0x0038 is 56, that is 6 plus the 50 bytes
    // of the binary request. In the multiplexing row the level byte is 61 | 0x80 = 189; it is kept
    // whole in byte3, while the agreed level is 61.
    struct row {
        const char *why;
        bytes wire;
        bytes request;
        int32_t byte3;
        int32_t level;
    } rows[] = {
        {"binary request behind a plain header", hex("0038013D0000") + bin, bin, 61, 61},
        {"text request behind the header in characters", "srAM4BPQAA" + text, text, 61, 61},
        {"text request of a peer without headers", text, text, 0, 0},
        {"a peer at level 60", header(56, 1, 60, 0) + bin, bin, 60, 60},
        {"an offer of multiplexing without a sqlmux listener", header(56, 1, 61 | 0x80, 0) + bin,
         bin, 61 | 0x80, 61},
    };
    for (const auto &r : rows) {
        uint16_t port;
        asf_assoc *l = listener(&port);
        int fd = keep(raw_connect(port));
        ASSERT_TRUE(raw_send(fd, r.wire)) << r.why;
        asf_assoc *s = nullptr;
        outcome o = accept(l, &s);
        ASSERT_EQ(o.rc, 0) << r.why << " " << o.ctl.asfcode;
        EXPECT_EQ(o.reply, r.request) << r.why;
        EXPECT_EQ(session(s)->state, SL_ST_READ) << r.why;
        EXPECT_EQ(session(s)->peer.byte3, r.byte3) << r.why;
        EXPECT_EQ(session(s)->mux->level, r.level) << r.why;
        EXPECT_EQ(session(s)->flags, 0u) << r.why;
        // rfind with start position 0 can match only at the beginning, so this is a prefix test;
        // the part after the bar is left open.
        EXPECT_EQ(std::string(session(s)->mux->address).rfind("localhost|", 0), 0u) << r.why;
        // Nothing but the response or an abort before the response.
        asf_callctl c = ctl(s);
        rscbufctl *v = nullptr;
        EXPECT_EQ(sl_receive(&c, &v), -1) << r.why;
        EXPECT_EQ(c.asfcode, ASF_E_STATE) << r.why;
        EXPECT_EQ(sl_close(&c, 1, nullptr), -1) << r.why;
        EXPECT_EQ(c.asfcode, ASF_E_STATE) << r.why;
    }
}

// The request read one byte a read: the accepted side starts with the listener's driver.
TEST_F(Sl, RequestHeaderSplitOverOneByteReads)
{
    // Both forms of the header carry the same 200-byte text: 206 is that text plus six header
    // bytes, while the form in characters takes ten bytes on the wire.
    for (const bytes &prefix : {header(206, 1, 61, 0), bytes("srAM4BPQAA")}) {
        uint16_t port;
        asf_assoc *l = listener(&port);
        // The receive function has to be replaced before the accept, which passes the listener's
        // driver on to the new session.
        transport(l)->drv.ops.drv_recv = one_byte_recv;
        one_byte_reads = 0;
        int fd = keep(raw_connect(port));
        const bytes text = text_request(200);
        ASSERT_TRUE(raw_send(fd, prefix + text));
        asf_assoc *s = nullptr;
        outcome o = accept(l, &s);
        ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
        EXPECT_EQ(o.reply, text);
        // The count must equal the bytes sent, 206 or 210: the accept neither stops short nor
        // tries to read beyond the request, which would block on a silent peer.
        EXPECT_EQ(one_byte_reads.load(), static_cast<int>(prefix.size() + text.size()));
    }
}

TEST_F(Sl, FirstPacketsThatAreNoRequest)
{
    // The last row announces 10 bytes, six of header and four of payload, but five payload bytes
    // follow. That is a different error from a first packet of the wrong kind.
    struct row {
        const char *why;
        bytes wire;
        int32_t code;
    } rows[] = {
        {"a data packet", header(10, 6, 0, 0) + "data", SL_E_PROTOCOL},
        {"a request without payload", header(6, 1, 61, 0), SL_E_PROTOCOL},
        {"a length above 2056 that is no text request", header(3000, 1, 61, 0) + "abcd",
         SL_E_PROTOCOL},
        {"characters that decode to another type", "srAM4CPQAA" + text_request(200),
         SL_E_PROTOCOL},
        {"a byte more than announced", header(10, 1, 61, 0) + "abcde", SL_E_PACKET},
    };
    for (const auto &r : rows) {
        uint16_t port;
        asf_assoc *l = listener(&port);
        int fd = keep(raw_connect(port));
        ASSERT_TRUE(raw_send(fd, r.wire)) << r.why;
        asf_assoc *s = nullptr;
        outcome o = accept(l, &s);
        EXPECT_EQ(o.rc, -1) << r.why;
        EXPECT_EQ(o.ctl.asfcode, r.code) << r.why;
        // A failed accept still hands out the new association, so its state can be examined.
        EXPECT_EQ(session(s)->state, SL_ST_FAILED) << r.why;
    }
}

std::atomic<int32_t> polled_ms{0};
// Stands in for the wait: it reports no events and returns 0, as poll does when time runs out, and
// keeps the limit it was given. The test therefore ends at once, whatever the time-out.
int32_t nothing_arrives(int32_t, int32_t, int32_t timeout, int32_t *revents)
{
    polled_ms = timeout;
    *revents = 0;
    return 0;
}

TEST_F(Sl, ListenTimeOut)
{
    // The setting is in seconds and the result in milliseconds. 2147483 gives 2147483000, which
    // still fits into 32 signed bits; 2147484 would give 2147484000, above 2147483647, and falls
    // back to 60000. Negative values and trailing characters fall back as well, while "0" is
    // accepted as 0.
    struct row {
        const char *value;
        int32_t ms;
    } rows[] = {
        {nullptr, 60000}, {"5", 5000}, {"0", 0}, {"-3", 60000}, {"abc", 60000},
        {"5s", 60000}, {"2147484", 60000}, {"2147483", 2147483000}, {"99999999999999999999", 60000},
    };
    for (const auto &r : rows) {
        if (r.value != nullptr)
            env.set("VLM_LISTEN_TIMEOUT", r.value);
        else
            env.unset("VLM_LISTEN_TIMEOUT");
        EXPECT_EQ(sl_listen_timeout_ms(), r.ms) << (r.value != nullptr ? r.value : "unset");
    }

    // Through the wait: a peer that connects and says nothing.
    for (const char *value : {"5", "-1"}) {
        // Must be set before the listener is made, because the session already holds the limit
        // before the accept.
        env.set("VLM_LISTEN_TIMEOUT", value);
        uint16_t port;
        asf_assoc *l = listener(&port);
        EXPECT_EQ(session(l)->listen_timeout, value[0] == '5' ? 5000 : 60000);
        keep(raw_connect(port));
        asf_wait.poll = nothing_arrives;
        // A value no row expects, so a wait that never reached the replacement would be noticed.
        polled_ms = -1;
        asf_assoc *s = nullptr;
        outcome o = accept(l, &s);
        // The replacement is global to the process, so it is removed right after the accept,
        // before any check.
        asf_wait_reset();
        EXPECT_EQ(o.rc, -1) << value;
        EXPECT_EQ(o.ctl.asfcode, SL_E_CONNECT_TIME) << value;
        EXPECT_EQ(polled_ms.load(), value[0] == '5' ? 5000 : 60000) << value;
        EXPECT_EQ(o.ctl.timeout, -1) << "the caller's time limit is its own";
        EXPECT_EQ(session(s)->state, SL_ST_FAILED);
    }
}

TEST_F(Sl, Responses)
{
    // Expected lengths again include the header: 12 is 6 plus "answer". Type 2 accepts and type 3
    // refuses, and the level is the lower one of both sides. A peer without headers gets a
    // four-byte or two-byte prefix, depending on the session kind, and no prefix at all when
    // refused.
    struct row {
        const char *why;
        bytes wire;
        int32_t kind;
        int32_t refuse;
        bytes expect;
    } rows[] = {
        {"accepted", header(9, 1, 61, 0) + "req", 1, 0, header(12, 2, 61, 4096) + "answer"},
        {"refused", header(9, 1, 61, 0) + "req", 1, 7, header(12, 3, 61, 4096) + "answer"},
        {"accepted at the lower level of the peer", header(9, 1, 60, 0) + "req", 1, 0,
         header(12, 2, 60, 4096) + "answer"},
        {"older peer, session kind 1", text_request(40), 1, 0, hex("000F000F") + "answer"},
        {"older peer, session kind 2", text_request(40), 2, 0, hex("000F") + "answer"},
        {"older peer refused", text_request(40), 1, 7, "answer"},
    };
    for (const auto &r : rows) {
        uint16_t port;
        asf_assoc *l = listener(&port);
        int fd = keep(raw_connect(port));
        ASSERT_TRUE(raw_send(fd, r.wire));
        asf_assoc *s = nullptr;
        ASSERT_EQ(accept(l, &s).rc, 0) << r.why;
        // Only the sending half is shut down, so the client can still read the refusal afterwards.
        if (r.refuse != 0)
            ::shutdown(fd, SHUT_WR);   // the peer goes on the refusal
        EXPECT_EQ(respond(s, "answer", r.refuse, r.kind), 0) << r.why;
        EXPECT_EQ(raw_recv(fd, r.expect.size()), r.expect) << r.why;
        EXPECT_EQ(session(s)->state, r.refuse != 0 ? SL_ST_FAILED : SL_ST_ESTABLISHED) << r.why;
        // A session takes one response: the second is refused after an acceptance as well as after
        // a refusal.
        EXPECT_EQ(respond(s, "twice"), -1) << r.why;
        if (r.refuse == 0) {
            // Data flows unframed from the first byte of the buffer.
            EXPECT_EQ(s->bufs[ASF_SLOT_SEND]->p_offset, 0) << r.why;
            ASSERT_EQ(send(s, "data out"), 0);
            EXPECT_EQ(raw_recv(fd, 8), "data out");
            ASSERT_TRUE(raw_send(fd, "data in"));
            EXPECT_EQ(receive(s, 7), "data in");
        }
    }
}

TEST_F(Sl, SaveAndRestoreAnAcceptedSession)
{
    uint16_t port;
    asf_assoc *l = listener(&port);
    int fd = keep(raw_connect(port));
    ASSERT_TRUE(raw_send(fd, header(9, 1, 61, 0) + "req"));
    asf_assoc *s = nullptr;
    ASSERT_EQ(accept(l, &s).rc, 0);
    ASSERT_EQ(respond(s, "ok"), 0);
    EXPECT_EQ(raw_recv(fd, 8), header(8, 2, 61, 4096) + "ok");

    // Both the saving and the restoring pack work on this one buffer, so it has to outlive them
    // and must not change in between.
    alignas(4) char area[128];
    asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
    asf_callctl c = ctl(s);
    ASSERT_EQ(sl_save(&c, pk), 0) << c.asfcode;
    EXPECT_EQ(session(s)->state, SL_ST_SAVED);
    int32_t w[3];
    std::memcpy(w, area, sizeof w);
    // The saved word is the state from before the save, although the session itself now reads
    // SL_ST_SAVED; the restored side takes it up as its own.
    EXPECT_EQ(w[0], SL_ST_ESTABLISHED);
    EXPECT_EQ(w[1], 61);
    EXPECT_EQ(w[2], 61);
    // The old side lets go; its socket stays for the new side.
    asf_callctl k = ctl(s);
    // Closing a saved session must leave the connection open, or the new side would have nothing
    // to take over. The client confirms this by not seeing the end of the stream.
    EXPECT_EQ(sl_close(&k, 10, nullptr), 0);
    EXPECT_FALSE(raw_closed(fd, 100));

    asf_assoc *n = bound(ASF_KIND_SERVER);
    asf_pack *in = asf_pack_new(0, 0, area, sizeof area);
    asf_callctl r = ctl(n);
    ASSERT_EQ(sl_restore(&r, in), 0) << r.asfcode;
    EXPECT_EQ(session(n)->state, SL_ST_ESTABLISHED);
    EXPECT_EQ(session(n)->mux->level, 61);
    // Traffic in both directions on the client's unchanged socket shows that the restored session
    // uses the same connection.
    ASSERT_TRUE(raw_send(fd, "after"));
    EXPECT_EQ(receive(n, 5), "after");
    ASSERT_EQ(send(n, "reply"), 0);
    EXPECT_EQ(raw_recv(fd, 5), "reply");

    // No room to save, nothing to restore from.
    asf_pack *tiny = asf_pack_new(0, 0, area, 4);
    asf_callctl f = ctl(n);
    EXPECT_EQ(sl_save(&f, tiny), -1);
    EXPECT_EQ(f.asfcode, ASF_E_NOTINIT);
    asf_assoc *e = bound(ASF_KIND_SERVER);
    asf_callctl g = ctl(e);
    EXPECT_EQ(sl_restore(&g, tiny), -1);
    EXPECT_EQ(g.asfcode, ASF_E_NOTINIT);
    for (asf_pack *p : {pk, in, tiny})
        asf_pack_free(p);
}

} // namespace
