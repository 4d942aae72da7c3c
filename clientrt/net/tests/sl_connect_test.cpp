// The client side of the connect exchange against a raw-socket peer: the golden request
// bytes, the reply headers of every type a peer can give, older peers without headers, data
// framed or not by what the peer took, headers split at every offset, the answer to a
// new-session request, interrupt, and the calls refused by the session's state.
#include "sl_fixture.h"

#include <thread>

namespace {

using namespace sl_test;

// A raw peer that takes one connection, reads `expect` bytes and answers with `answer`.
struct raw_peer {
    // Both descriptors belong to this object and are closed in the destructor. The listener is
    // opened in the constructor, so port is known, and a client can connect, before serve() starts
    // its thread.
    int listener = -1;
    uint16_t port = 0;
    // Written by the serving thread, as got is, so a test reads either only after join(). It stays
    // -1 if the accept fails. After join() the connection is still open, and several tests go on
    // exchanging data over it.
    int fd = -1;
    bytes got;
    std::thread th;

    raw_peer() { listener = raw_listener(&port); }
    void serve(size_t expect, bytes answer)
    {
        // The thread takes its own copy of answer but reaches the members through this, so the
        // object must stay where it is until the thread ends. Calling serve() again before join()
        // would assign to a running std::thread, which ends the process.
        th = std::thread([this, expect, answer] {
            fd = raw_accept(listener);
            if (fd < 0)
                return;
            // The reply goes out only after the expected bytes have been read, so expect has to
            // match the request with its header: 206 for a binary request of 200 bytes, 210 for a
            // text one.
            got = raw_recv(fd, expect);
            raw_send(fd, answer);
        });
    }
    void join()
    {
        // A thread can be joined once. The check lets a test call join() itself and the destructor
        // call it again, and covers a peer whose serve() was not called.
        if (th.joinable())
            th.join();
    }
    ~raw_peer()
    {
        // The thread must end before the descriptors are closed, since it may still be accepting,
        // reading or sending on them.
        join();
        if (fd >= 0)
            ::close(fd);
        ::close(listener);
    }
};

// Checks the request bytes in both forms against fixed values. The header is six bytes: a two-byte
// length with the high byte first, the type, the level and a two-byte value. For 200 bytes of
// request the length is 206, which is 00 CE, then type 01 and level 61, which is 3D.
TEST_F(Sl, GoldenTextAndBinaryRequests)
{
    const bytes text = text_request(200);
    raw_peer p;
    bytes reply = "reply payload";
    // In text form the six header bytes become "sr" and eight base64 characters, so the peer reads
    // 10 + 200 = 210 bytes. The length inside still says 206, as it counts the header at its
    // binary size. The reply's header is binary here: 6 + 13 = 19.
    p.serve(210, header(6 + static_cast<int>(reply.size()), 2, 61, 4096) + reply);
    asf_assoc *a = bound();
    outcome o = connect(a, p.port, text, 256);
    p.join();
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(p.got.substr(0, 10), "srAM4BPQAA") << "header 00 CE 01 3D 00 00 in characters";
    EXPECT_EQ(p.got.substr(10), text);
    EXPECT_EQ(o.reply, reply);
    EXPECT_EQ(session(a)->state, SL_ST_ESTABLISHED);
    EXPECT_EQ(session(a)->mux->level, 61);
    EXPECT_EQ(session(a)->mux->peer_level, 61);
    // The reply's level byte is a plain 61 with bit 7 clear, so neither the framed nor the shared
    // flag is set.
    EXPECT_EQ(session(a)->flags, SL_CLIENT);

    const bytes bin = binary_request(200);
    raw_peer q;
    // A length of 6 announces a header and nothing after it, so the connect must finish without
    // waiting for payload.
    q.serve(206, header(6, 2, 61, 4096));
    asf_assoc *b = bound();
    outcome r = connect(b, q.port, bin, 512);
    q.join();
    ASSERT_EQ(r.rc, 0) << r.ctl.asfcode;
    EXPECT_EQ(q.got.substr(0, 6), hex("00CE013D0000"));
    EXPECT_EQ(q.got.substr(6), bin);
    EXPECT_EQ(r.reply, "") << "an empty reply is a reply";
}

// One fresh connection for each answer, with the same 200-byte request. The first two rows have
// headers, the next five are headerless replies of older peers, which the session records as type
// 8 for an acceptance and 9 for a refusal, and the rest must fail the session.
TEST_F(Sl, ReplyHeadersAndOlderReplies)
{
    struct row {
        const char *why;
        int32_t open_kind;
        bytes answer;
        int32_t rc;
        int32_t code;
        // Zero means the type is not compared. The rows that use it are those whose header is
        // itself rejected.
        int32_t type;        // the peer's packet as the session saw it
        bytes reply;
        int32_t state;
    } rows[] = {
        {"accepted", 1, header(9, 2, 61, 4096) + "yes", 0, 0, 2, "yes", SL_ST_ESTABLISHED},
        {"refused: the refusal is the reply", 1, header(8, 3, 61, 0) + "no", -1, ASF_REFUSED, 3,
         "no", SL_ST_REFUSED},
        {"older peer accepts kind 1 with 15, 15", 1, hex("000F000F") + "older reply", 0, 0, 8,
         "older reply", SL_ST_ESTABLISHED},
        {"older peer accepts kind 2 with one 15", 2, hex("000F") + "kind two reply", 0, 0, 8,
         "kind two reply", SL_ST_ESTABLISHED},
        {"older peer accepts kind 4: empty reply", 4, hex("000F"), 0, 0, 8, "",
         SL_ST_ESTABLISHED},
        {"older peer refuses", 1, hex("000700") + "refusal text", -1, ASF_REFUSED, 9,
         hex("000700") + "refusal text", SL_ST_REFUSED},
        {"older refusal starting with 15 drops it", 1, hex("000F0001") + "why", -1, ASF_REFUSED,
         9, hex("0001") + "why", SL_ST_REFUSED},
        {"new-session refusal to a session that asked none", 1, header(22, 12, 0x80, 0) +
         bytes(16, '\0'), -1, SL_E_PACKET, 0, "", SL_ST_FAILED},
        {"type 4 is never sent", 1, header(20, 4, 61, 0) + bytes(14, 'x'), -1, SL_E_PACKET, 0,
         "", SL_ST_FAILED},
        {"type 10 is no reply", 1, header(20, 10, 61, 0) + bytes(14, 'x'), -1, SL_E_PACKET, 0, "",
         SL_ST_FAILED},
        {"length above 2056", 1, header(2057, 2, 61, 0) + bytes(30, 'x'), -1, SL_E_PACKET, 0, "",
         SL_ST_FAILED},
        {"a byte more than announced", 1, header(9, 2, 61, 0) + "yes!", -1, SL_E_PACKET, 2, "yes",
         SL_ST_FAILED},
    };
    for (const auto &r : rows) {
        raw_peer p;
        p.serve(206, r.answer);
        asf_assoc *a = bound();
        outcome o = connect(a, p.port, binary_request(200), 512, 61, 0, r.open_kind);
        p.join();
        EXPECT_EQ(o.rc, r.rc) << r.why;
        EXPECT_EQ(o.ctl.asfcode, r.code) << r.why;
        EXPECT_EQ(o.reply, r.reply) << r.why;
        EXPECT_EQ(session(a)->state, r.state) << r.why;
        // The row with one byte too many still expects type 2 and the reply "yes": its header is
        // valid and announces 9 - 6 = 3 bytes, and the failure comes from the fourth.
        if (r.type != 0) {
            EXPECT_EQ(session(a)->peer.type, r.type) << r.why;
        }
        // Whatever the outcome, an abort ends the session and its socket.
        asf_callctl k = ctl(a);
        // Kind 10 is the abort. It has to succeed from the established, refused and failed states
        // alike, whereas an orderly close, kind 1, is turned down on a failed session.
        EXPECT_EQ(sl_close(&k, 10, nullptr), 0) << r.why;
        EXPECT_EQ(a->transport, nullptr) << r.why;
        EXPECT_EQ(session(a)->mux, nullptr) << r.why;
    }
}

// Unlike a failed session, a refused one accepts the orderly close, kind 1. The peer's end of the
// socket shows that the connection really went down and not just the session's state.
TEST_F(Sl, ARefusedConnectionClosesItsSocket)
{
    raw_peer p;
    p.serve(206, header(8, 3, 61, 0) + "no");
    asf_assoc *a = bound();
    outcome o = connect(a, p.port, binary_request(200));
    p.join();
    ASSERT_EQ(o.ctl.asfcode, ASF_REFUSED);
    asf_callctl k = ctl(a);
    EXPECT_EQ(sl_close(&k, 1, nullptr), 0);
    EXPECT_EQ(session(a)->state, SL_ST_CLOSED);
    EXPECT_TRUE(raw_closed(p.fd));
}

// At level 59 the peer reads exactly the 120 request bytes with nothing in front. The peer answers
// in the headerless style, and the multiplexing level ends up as 0.
TEST_F(Sl, LevelBelowSixtySendsNoHeader)
{
    raw_peer p;
    const bytes text = text_request(120);
    p.serve(120, hex("000F000F") + "older");
    asf_assoc *a = bound();
    outcome o = connect(a, p.port, text, 256, 59);
    p.join();
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(p.got, text);
    EXPECT_EQ(session(a)->mux->level, 0);
    // Data then flows unframed, in the full buffer.
    ASSERT_EQ(a->bufs[ASF_SLOT_SEND]->p_offset, 0);
    // With no header to carry, the send record needs no room in front, so its data starts at
    // offset 0 and the peer reads the ten bytes as they are.
    ASSERT_EQ(send(a, "plain data"), 0);
    EXPECT_EQ(raw_recv(p.fd, 10), "plain data");
}

// A peer that takes multiplexing frames data both ways; one that does not, neither way.
TEST_F(Sl, DataIsFramedOnlyWhenThePeerTookMultiplexing)
{
    raw_peer p;
    // Multiplexing needs both sides: the request offers it with bit 7 of the level byte, 3D
    // becoming BD, and the reply takes it with the same bit. Here the reply sets the bit, and for
    // the second peer below it does not, though the client asks in the same way.
    p.serve(206, header(6, 2, 61 | 0x80, 4096));
    asf_assoc *a = bound();
    outcome o = connect(a, p.port, binary_request(200), 512, 61, 4);
    p.join();
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(p.got.substr(0, 6), hex("00CE01BD0000")) << "the offer: bit 7 of byte 3";
    EXPECT_EQ(session(a)->flags, SL_FRAMED | SL_SHARED | SL_CLIENT);
    ASSERT_EQ(send(a, "abc"), 0);
    // Three bytes of data travel as a packet of 6 + 3 = 9 bytes with type 6.
    EXPECT_EQ(raw_recv(p.fd, 9), hex("000906000000") + "abc");
    // Two packets of 10 - 6 = 4 and 8 - 6 = 2 data bytes. The receive of six bytes has to cross
    // the packet boundary and leave both headers out.
    ASSERT_TRUE(raw_send(p.fd, header(10, 6, 0, 0) + "wxyz" + header(8, 6, 0, 0) + "12"));
    EXPECT_EQ(receive(a, 6), "wxyz12");

    raw_peer q;
    q.serve(206, header(6, 2, 61, 4096));
    asf_assoc *b = bound();
    outcome r = connect(b, q.port, binary_request(200), 512, 61, 4);
    q.join();
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(session(b)->flags, SL_CLIENT) << "bit 7 clear turns multiplexing off";
    ASSERT_EQ(send(b, "abc"), 0);
    EXPECT_EQ(raw_recv(q.fd, 3), "abc");
    // These six bytes would be a valid data header on a framed connection. Here they must arrive
    // as ordinary data.
    ASSERT_TRUE(raw_send(q.fd, header(10, 6, 0, 0)));
    EXPECT_EQ(receive(b, 6), header(10, 6, 0, 0)) << "unframed: the bytes as they come";
}

// Every header, the reply's and the data packets', split at every offset: the peer gives
// the reply a byte at a time, and the data packets reach the session one byte a read.
TEST_F(Sl, HeadersSplitOverOneByteReads)
{
    raw_peer p;
    // serve() sends its answer in one go, so this test supplies its own thread. Storing it in p.th
    // lets join() and the destructor handle it as usual.
    p.th = std::thread([&p] {
        p.fd = raw_accept(p.listener);
        p.got = raw_recv(p.fd, 206);
        for (char c : header(10, 2, 61 | 0x80, 4096) + "okay") {
            raw_send(p.fd, bytes(1, c));
            // The pause gives each byte time to arrive on its own, so that the client's reads are
            // likely to see the header in pieces.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    asf_assoc *a = bound();
    outcome o = connect(a, p.port, binary_request(200), 512, 61, 1);
    p.join();
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(o.reply, "okay");
    EXPECT_EQ(session(a)->peer.value, 4096);

    // The transport record exists only once the connect has run, so the one-byte receive is put in
    // afterwards. The connect itself was covered by the slow peer above.
    transport(a)->drv.ops.drv_recv = one_byte_recv;
    // The counter is shared with other tests that use one_byte_recv, so it starts from zero here.
    one_byte_reads = 0;
    const bytes data = header(11, 6, 0, 0) + "first" + header(7, 6, 0, 0) + "!" +
                       header(12, 6, 0, 0) + "second";
    ASSERT_TRUE(raw_send(p.fd, data));
    EXPECT_EQ(receive(a, 12), "first!second");
    // The three packets are 11 + 7 + 12 = 30 bytes, of which 12 are data. Exactly 30 reads means
    // that every byte was fetched once and that the receive did not read on after the last packet.
    EXPECT_EQ(one_byte_reads.load(), static_cast<int>(data.size()));
    EXPECT_EQ(session(a)->mux->rx.have, 0) << "the last packet is complete";
}

// A new-session request where no "sqlmux" listener exists gets the 22-byte refusal, and
// its payload is skipped over however it arrives.
TEST_F(Sl, NewSessionRequestIsRefused)
{
    raw_peer p;
    p.serve(206, header(6, 2, 61 | 0x80, 4096));
    asf_assoc *a = bound();
    ASSERT_EQ(connect(a, p.port, binary_request(200), 512, 61, 1).rc, 0);
    p.join();
    transport(a)->drv.ops.drv_recv = one_byte_recv;
    // The request is 30 bytes long, so 24 bytes of payload must be passed over before the next
    // header. If the count were wrong by one, the data packet behind it would be misread and "end"
    // would not come out.
    ASSERT_TRUE(raw_send(p.fd, header(30, 10, 1, 0) + bytes(24, 'q') + header(9, 6, 0, 0) + "end"));
    asf_callctl c;
    EXPECT_EQ(receive(a, 3, &c), "end") << c.asfcode;
    // The refusal is written while the receive is working, without a call of its own. Its length
    // is 0x16, or 22: the header with type 12 and 16 zero bytes.
    EXPECT_EQ(raw_recv(p.fd, 22), hex("00160C800000") + bytes(16, '\0'));
}

// Each row needs a connection of its own because the bad packet leaves its session failed. In a
// data packet the byte after the type is the session number, so 5 there is not this session, which
// is 0.
TEST_F(Sl, MalformedDataPackets)
{
    struct row {
        const char *why;
        bytes packet;
        int32_t code;
    } rows[] = {
        {"a data packet without data", header(6, 6, 0, 0), SL_E_PACKET},
        {"a length below the header", header(3, 6, 0, 0), SL_E_PACKET},
        {"another session's data", header(9, 6, 5, 0) + "abc", SL_E_PACKET},
        {"a new-session acceptance on an unshared connection", header(9, 11, 1, 0) + "abc",
         SL_E_PACKET},
        {"an unknown type", header(9, 5, 0, 0) + "abc", SL_E_PROTOCOL},
    };
    for (const auto &r : rows) {
        raw_peer p;
        p.serve(206, header(6, 2, 61 | 0x80, 4096));
        asf_assoc *a = bound();
        ASSERT_EQ(connect(a, p.port, binary_request(200), 512, 61, 1).rc, 0) << r.why;
        p.join();
        ASSERT_TRUE(raw_send(p.fd, r.packet));
        asf_callctl c;
        EXPECT_EQ(receive(a, 1, &c), "") << r.why;
        EXPECT_EQ(c.asfcode, r.code) << r.why;
        EXPECT_EQ(session(a)->state, SL_ST_FAILED) << r.why;
    }
}

// A receive that runs out of time is not a failure of the session. The part of the header already
// read has to be kept, so that a later receive can carry on from there.
TEST_F(Sl, ReceiveTimeLimitKeepsTheHeaderSoFar)
{
    raw_peer p;
    p.serve(206, header(6, 2, 61 | 0x80, 4096));
    asf_assoc *a = bound();
    ASSERT_EQ(connect(a, p.port, binary_request(200), 512, 61, 1).rc, 0);
    p.join();
    const bytes packet = header(10, 6, 0, 0) + "late";
    // Three of the six header bytes arrive before the 100 ms limit. The second part holds the
    // other three and "late". Had the first three been dropped, the second receive would take its
    // header from the wrong bytes.
    ASSERT_TRUE(raw_send(p.fd, packet.substr(0, 3)));
    asf_callctl c;
    EXPECT_EQ(receive(a, 1, &c, 100), "");
    EXPECT_EQ(c.asfcode, ASF_TIMEDOUT);
    EXPECT_EQ(session(a)->state, SL_ST_ESTABLISHED);
    ASSERT_TRUE(raw_send(p.fd, packet.substr(3)));
    EXPECT_EQ(receive(a, 4, &c, 2000), "late");
}

TEST_F(Sl, InterruptSendsTheUrgentByte)
{
    raw_peer p;
    p.serve(206, header(6, 2, 61, 4096));
    asf_assoc *a = bound();
    ASSERT_EQ(connect(a, p.port, binary_request(200)).rc, 0);
    p.join();
    asf_callctl c = ctl(a);
    ASSERT_EQ(sl_interrupt(&c, nullptr), 0) << c.asfcode;
    // The urgent byte travels out of band, so an ordinary read would not be the way to get it.
    // Waiting for POLLPRI first matters because a receive with MSG_OOB fails if the byte has not
    // arrived yet.
    pollfd pf{p.fd, POLLPRI, 0};
    ASSERT_EQ(::poll(&pf, 1, 5000), 1);
    char u = 0;
    ASSERT_EQ(::recv(p.fd, &u, 1, MSG_OOB), 1);
    EXPECT_EQ(u, 0x42);
    ASSERT_NE(a->bufs[ASF_SLOT_SEND2], nullptr) << "the urgent record is back in its slot";
}

TEST_F(Sl, CallsOutOfState)
{
    // No session record: an association never bound.
    asf_callctl n{};
    asf_assoc *bare = asf_assoc_new(&n, ASF_KIND_CLIENT, nullptr);
    asf_callctl c = ctl(bare);
    rscbufctl *v = nullptr;
    EXPECT_EQ(sl_receive(&c, &v), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOASSOC);
    sl_listen_params lp{0, 61};
    EXPECT_EQ(sl_listen(&c, nullptr, &lp), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOASSOC);
    asf_assoc_free(bare);

    // A session that failed: no data, no respond, an orderly close is refused, an abort ends it.
    uint16_t port;
    // Opening a listener and closing it at once yields a port with nobody listening, so the
    // connect below is refused.
    int fd = raw_listener(&port);
    ::close(fd);
    asf_assoc *a = bound();
    outcome o = connect(a, port, binary_request(200));
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, ASF_DRV_E_CONNECT);
    EXPECT_EQ(session(a)->state, SL_ST_FAILED);
    struct call {
        const char *why;
        // The lambdas capture nothing, which lets them convert to plain function pointers. The
        // association is handed in as an argument for that reason.
        int32_t (*run)(asf_callctl *, asf_assoc *);
        int32_t code;
    } calls[] = {
        {"send", [](asf_callctl *k, asf_assoc *x) {
             rscbufctl b{};
             (void)x;
             return sl_send(k, &b);
         }, ASF_E_STATE},
        {"receive", [](asf_callctl *k, asf_assoc *) {
             rscbufctl *r = nullptr;
             return sl_receive(k, &r);
         }, ASF_E_STATE},
        {"respond", [](asf_callctl *k, asf_assoc *) {
             sl_bytes b{};
             return sl_respond(k, 1, 0, &b);
         }, ASF_E_STATE},
        {"interrupt", [](asf_callctl *k, asf_assoc *) { return sl_interrupt(k, nullptr); },
         ASF_E_NOASSOC},
        {"orderly close", [](asf_callctl *k, asf_assoc *) { return sl_close(k, 1, nullptr); },
         ASF_E_BADARG},
    };
    for (const auto &r : calls) {
        asf_callctl k = ctl(a);
        EXPECT_EQ(r.run(&k, a), -1) << r.why;
        EXPECT_EQ(k.asfcode, r.code) << r.why;
    }
    asf_callctl k = ctl(a);
    // The abort is recognised with the extra bit 0x8000 set as well. It moves the failed session
    // to closed, and from there even the orderly close, refused a moment ago, succeeds.
    EXPECT_EQ(sl_close(&k, 10 | 0x8000, nullptr), 0);
    EXPECT_EQ(session(a)->state, SL_ST_CLOSED);
    EXPECT_EQ(sl_close(&k, 1, nullptr), 0) << "closed is closed";

    // A connect whose address names nothing to connect to has no transfer records.
    asf_assoc *x = bound();
    target nowhere(address(1));
    nowhere.ref.kind = 8;
    const bytes req = binary_request(20);
    sl_bytes rq{const_cast<char *>(req.data()), 20};
    sl_bytes rp{};
    asf_callctl xc = ctl(x);
    // The driver reports success for a reference of this kind but connects nothing, so the failure
    // shows up only when the session looks for a record to put its request in.
    EXPECT_EQ(sl_connect(&xc, 1 | 512, &nowhere.req, 61, &rq, &rp, nullptr), -1);
    EXPECT_EQ(xc.asfcode, SL_E_NOBUF);
    EXPECT_EQ(session(x)->state, SL_ST_FAILED);

    // Records without room in front of their data cannot carry a header.
    uint16_t hport;
    int hfd = keep(raw_listener(&hport));
    // This setting holds for the whole process and affects records made during the connect. It is
    // therefore changed just before the connect and put back straight after it, or later tests
    // would get records without room for a header.
    asf_drv_header_reserve_set(0);
    asf_assoc *y = bound();
    outcome yo = connect(y, hport, req);
    asf_drv_header_reserve_set(SL_HEADER_SIZE);
    EXPECT_EQ(yo.ctl.asfcode, SL_E_PACKET);
    EXPECT_EQ(session(y)->state, SL_ST_FAILED);
    keep(raw_accept(hfd));

    // Requests that cannot be framed.
    asf_assoc *z = bound();
    // With the header this makes 2051 + 6 = 2057 bytes, one more than the 2056 a packet may have.
    // A request of 2050 bytes would just fit.
    const bytes big(2051, 'b');
    outcome zo = connect(z, hport, big);
    EXPECT_EQ(zo.ctl.asfcode, ASF_E_BADARG);

    // A listen kind other than 0 and 0x10.
    asf_assoc *l = bound(ASF_KIND_LISTENER);
    target t("127.0.0.1||soctcp");
    sl_listen_params bad{3, 61};
    asf_callctl lc = ctl(l);
    EXPECT_EQ(sl_listen(&lc, &t.req, &bad), -1);
    EXPECT_EQ(lc.asfcode, ASF_E_NOTINIT);
    EXPECT_EQ(session(l)->state, SL_ST_FAILED);
    // And a listener for shared sessions without the association layer's process block,
    // whose list it joins.
    asf_assoc *m = bound(ASF_KIND_LISTENER);
    // This listen asks for kind 0x10 with a valid level, so what stops it is the absent process
    // block and not its parameters.
    target mux("127.0.0.1||sqlmux");
    sl_listen_params ok{0x10, 61};
    asf_callctl mc = ctl(m);
    EXPECT_EQ(sl_listen(&mc, &mux.req, &ok), -1);
    EXPECT_EQ(mc.asfcode, SL_E_LOCK);
}

} // namespace
