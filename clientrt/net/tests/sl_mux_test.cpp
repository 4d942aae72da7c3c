// Shared sessions.  The client side against a raw-socket server that answers new-session
// requests as a script says; the accepting side against a raw-socket client that puts
// several sessions on one connection and interleaves their packets, served by one thread
// per session.
#include "net/tests/sl_fixture.h"

#include "oslib/vlmos.h"
#include "platform/fault.h"

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace sl_test;

struct packet {
    int length = -1, type = -1, byte3 = -1, value = -1;
    bytes payload;
};

// One packet off a raw socket; type -1 when the peer closed or went quiet.
packet read_packet(int fd)
{
    packet p;
    bytes h = raw_recv(fd, 6);
    if (h.size() < 6)
        return p;
    auto b = [&](int i) { return static_cast<unsigned char>(h[static_cast<size_t>(i)]); };
    p.length = b(0) << 8 | b(1);
    p.type = b(2);
    p.byte3 = b(3);
    p.value = b(4) << 8 | b(5);
    if (p.length > 6)
        p.payload = raw_recv(fd, static_cast<size_t>(p.length - 6));
    return p;
}

bytes data_packet(int slot, const bytes &payload)
{
    return header(6 + static_cast<int>(payload.size()), 6, slot, 0) + payload;
}

class Mux : public Sl {
protected:
    void SetUp() override
    {
        Sl::SetUp();
        asf_callctl c = ctl(nullptr);
        asf_request r = asf_test::request(ASF_INIT);
        r.u.init.flags = ASF_INIT_FULL;
        ASSERT_EQ(ASF_Call(&c, &r), 0) << c.asfcode;
        ASSERT_NE(asf_global_get(), nullptr);
    }
    void TearDown() override
    {
        for (asf_assoc *a : made)
            drop(a);
        made.clear();
        asf_callctl c = ctl(nullptr);
        asf_request r = asf_test::request(ASF_SHUTDOWN);
        EXPECT_EQ(ASF_Call(&c, &r), 0) << c.asfcode;
        Sl::TearDown();
    }

    // A client session to the port, sharing share's connection when it can.
    outcome open(asf_assoc *a, uint16_t port, asf_assoc *share, uint8_t mux = 1)
    {
        target t(address(port), mux);
        const bytes request = binary_request(40);
        sl_bytes rq{const_cast<char *>(request.data()), static_cast<int32_t>(request.size())};
        sl_bytes rp{};
        outcome o;
        o.ctl = ctl(a, 5000);
        o.rc = sl_connect(&o.ctl, 1 | 512, &t.req, SL_LEVEL_DEFAULT, &rq, &rp, share);
        if (rp.data != nullptr)
            o.reply.assign(rp.data, static_cast<size_t>(rp.length));
        sl_bytes_free(&rp);
        return o;
    }

    // Two sessions of one connection to the port: *first on its own, *second sharing it.
    void open_pair(uint16_t port, asf_assoc **first, asf_assoc **second)
    {
        *first = bound();
        ASSERT_EQ(open(*first, port, nullptr).rc, 0);
        *second = bound();
        ASSERT_EQ(open(*second, port, *first).rc, 0);
    }

    asf_assoc *mux_listener()
    {
        asf_assoc *l = bound(ASF_KIND_LISTENER);
        target t("127.0.0.1||sqlmux");
        sl_listen_params p{0, SL_LEVEL_DEFAULT};
        asf_callctl c = ctl(l);
        EXPECT_EQ(sl_listen(&c, &t.req, &p), 0) << c.asfcode;
        return l;
    }

    static int32_t close(asf_assoc *a, int32_t kind = 0)
    {
        asf_callctl c = ctl(a);
        return sl_close(&c, kind, nullptr);
    }
};

// The accepting half of a raw server: the first connection's request answered as accepted
// with multiplexing (or without), then each new-session request by the answers in turn
// (11 or 12), then every further connection accepted plainly.
struct raw_server {
    int listener = -1;
    uint16_t port = 0;
    std::vector<int> fds;
    std::vector<packet> requests;   // every connect and new-session request, in order
    std::thread th;

    raw_server() { listener = raw_listener(&port); }
    void run(bool mux_bit, std::vector<int> answers, int more_connections = 0)
    {
        th = std::thread([this, mux_bit, answers, more_connections] {
            int fd = raw_accept(listener);
            if (fd < 0)
                return;
            fds.push_back(fd);
            packet first = read_packet(fd);
            requests.push_back(first);
            raw_send(fd, header(10, 2, 61 | (mux_bit ? 0x80 : 0), 4096) + "okay");
            for (int answer : answers) {
                packet p = read_packet(fd);
                requests.push_back(p);
                if (answer == 11)
                    raw_send(fd, header(10, 11, p.byte3 | 0x80, 4096) + "okay");
                else
                    raw_send(fd, header(22, 12, 0x80, 0) + bytes(16, '\0'));
            }
            for (int i = 0; i < more_connections; ++i) {
                int more = raw_accept(listener);
                if (more < 0)
                    return;
                fds.push_back(more);
                requests.push_back(read_packet(more));
                raw_send(more, header(10, 2, 61 | 0x80, 4096) + "okay");
            }
        });
    }
    void join()
    {
        if (th.joinable())
            th.join();
    }
    ~raw_server()
    {
        join();
        for (int fd : fds)
            ::close(fd);
        ::close(listener);
    }
};

// Sixty-three further sessions take slots 1 to 63 of the first one's connection; the next
// one finds no slot and opens a connection of its own.
TEST_F(Mux, SixtyFourthSessionOpensANewConnection)
{
    raw_server srv;
    srv.run(true, std::vector<int>(63, 11), 1);
    asf_assoc *first = bound();
    ASSERT_EQ(open(first, srv.port, nullptr).rc, 0);
    for (int k = 1; k <= 63; ++k) {
        asf_assoc *a = bound();
        outcome o = open(a, srv.port, first);
        ASSERT_EQ(o.rc, 0) << k << " " << o.ctl.asfcode;
        EXPECT_EQ(o.reply, "okay");
        EXPECT_EQ(session(a)->slot, k);
        EXPECT_EQ(session(a)->mux, session(first)->mux);
    }
    EXPECT_EQ(session(first)->mux->count, 64);
    EXPECT_EQ(sl_free_slot(session(first)->mux), -1);
    asf_assoc *last = bound();
    ASSERT_EQ(open(last, srv.port, first).rc, 0);
    srv.join();
    EXPECT_EQ(session(last)->slot, 0);
    EXPECT_NE(session(last)->mux, session(first)->mux);
    ASSERT_EQ(srv.requests.size(), 65u);
    EXPECT_EQ(srv.requests[1].type, 10);
    EXPECT_EQ(srv.requests[1].byte3, 1);
    EXPECT_EQ(srv.requests[63].byte3, 63);
    EXPECT_EQ(srv.requests[64].type, 1) << "a request on a new physical connection";
}

// A refused session (type 12) connects again on a connection of its own, and the session
// already on the shared stream goes on working.
TEST_F(Mux, RefusedSessionConnectsAgainWithoutSharing)
{
    raw_server srv;
    srv.run(true, {12}, 1);
    asf_assoc *first = bound();
    ASSERT_EQ(open(first, srv.port, nullptr).rc, 0);
    asf_assoc *second = bound();
    outcome o = open(second, srv.port, first);
    srv.join();
    ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
    EXPECT_EQ(o.ctl.asfcode, 0);
    EXPECT_EQ(o.reply, "okay");
    EXPECT_EQ(session(second)->slot, 0);
    EXPECT_NE(session(second)->mux, session(first)->mux);
    EXPECT_EQ(session(first)->mux->count, 1);
    EXPECT_EQ(session(first)->mux->slots[1], nullptr);
    ASSERT_EQ(srv.requests.size(), 3u);
    EXPECT_EQ(srv.requests[1].type, 10);
    EXPECT_EQ(srv.requests[2].type, 1);
    EXPECT_NE(srv.requests[2].byte3 & 0x80, 0) << "the new connection still offers sharing";

    ASSERT_EQ(send(first, "ping"), 0);
    packet ping = read_packet(srv.fds[0]);
    EXPECT_EQ(ping.type, 6);
    EXPECT_EQ(ping.byte3, 0);
    EXPECT_EQ(ping.payload, "ping");
    ASSERT_TRUE(raw_send(srv.fds[0], data_packet(0, "pong")));
    EXPECT_EQ(receive(first, 4), "pong");
}

// A reply without bit 7 turns sharing off: the next session cannot share that connection.
TEST_F(Mux, ReplyWithoutMultiplexingBitTurnsSharingOff)
{
    raw_server srv;
    srv.run(false, {}, 1);
    asf_assoc *first = bound();
    ASSERT_EQ(open(first, srv.port, nullptr).rc, 0);
    EXPECT_EQ(session(first)->flags & (SL_SHARED | SL_FRAMED), 0u);
    asf_assoc *second = bound();
    ASSERT_EQ(open(second, srv.port, first).rc, 0);
    srv.join();
    EXPECT_EQ(session(second)->slot, 0);
    EXPECT_NE(session(second)->mux, session(first)->mux);
    ASSERT_EQ(srv.requests.size(), 2u);
    EXPECT_EQ(srv.requests[1].type, 1);
}

// Closing one of two shared sessions keeps the transport; closing the second closes it,
// whichever of them made the connection.
TEST_F(Mux, LastSessionClosesTheTransport)
{
    for (bool owner_first : {true, false}) {
        raw_server srv;
        srv.run(true, {11});
        asf_assoc *first = nullptr, *second = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_pair(srv.port, &first, &second));
        srv.join();
        const int fd = srv.fds[0];
        asf_assoc *one = owner_first ? first : second;
        asf_assoc *other = owner_first ? second : first;
        const int other_slot = session(other)->slot;
        EXPECT_EQ(close(one), 0) << owner_first;
        EXPECT_EQ(sl_transport_of(one), nullptr);
        EXPECT_FALSE(raw_closed(fd, 200)) << owner_first;
        ASSERT_EQ(send(other, "still"), 0) << owner_first;
        packet p = read_packet(fd);
        EXPECT_EQ(p.byte3, other_slot);
        EXPECT_EQ(p.payload, "still");
        ASSERT_TRUE(raw_send(fd, data_packet(other_slot, "here")));
        EXPECT_EQ(receive(other, 4), "here") << owner_first;
        EXPECT_EQ(close(other), 0);
        EXPECT_TRUE(raw_closed(fd)) << owner_first;
    }
}

// The multiplexing thread owns the shared client sessions: another thread is refused.
TEST_F(Mux, SharedClientSessionRefusesAnotherThread)
{
    ASSERT_TRUE(mux_owner_claim());
    raw_server srv;
    srv.run(true, {});
    asf_assoc *first = bound();
    ASSERT_EQ(open(first, srv.port, nullptr).rc, 0);
    srv.join();
    auto codes = std::async(std::launch::async, [&] {
        std::vector<int32_t> out;
        rscbufctl *b = first->bufs[ASF_SLOT_SEND];
        b->size = 3;
        asf_callctl s = ctl(first);
        EXPECT_EQ(sl_send(&s, b), -1);
        out.push_back(s.asfcode);
        rscbufctl *v = nullptr;
        asf_callctl r = ctl(first, 100);
        EXPECT_EQ(sl_receive(&r, &v), -1);
        out.push_back(r.asfcode);
        asf_callctl c = ctl(first);
        EXPECT_EQ(sl_close(&c, 0, nullptr), -1);
        out.push_back(c.asfcode);
        asf_buf_reset(b);
        EXPECT_FALSE(mux_owner_claim());
        return out;
    }).get();
    EXPECT_EQ(codes, (std::vector<int32_t>{SL_E_THREAD, SL_E_THREAD, SL_E_THREAD}));
    EXPECT_EQ(session(first)->state, SL_ST_ESTABLISHED) << "the owner's session is untouched";
    ASSERT_EQ(send(first, "mine"), 0);
    EXPECT_EQ(read_packet(srv.fds[0]).payload, "mine");
}

// A session that closes with a packet of its own still on the stream (part of it read, or
// only its header, which another session's receive met and left to it) leaves what is
// left of it behind: the other session skips it and reads its own next packet.
TEST_F(Mux, ClosingSessionsPacketIsSkipped)
{
    for (bool part_read : {true, false}) {
        raw_server srv;
        srv.run(true, {11});
        asf_assoc *first = nullptr, *second = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_pair(srv.port, &first, &second));
        srv.join();
        const int fd = srv.fds[0];
        const int slot = session(second)->slot;
        asf_callctl c;
        if (part_read) {
            // The rest of the packet is not sent yet: one receive delivers a part of it.
            ASSERT_TRUE(raw_send(fd, header(14, 6, slot, 0) + "mine"));
            c = ctl(second, 10000);
            rscbufctl *v = nullptr;
            ASSERT_EQ(sl_receive(&c, &v), 0) << c.asfcode;
            EXPECT_GE(v->size, 1);
            EXPECT_LE(v->size, 4);
            EXPECT_EQ(close(second), 0);
            ASSERT_TRUE(raw_send(fd, "trap" + data_packet(0, "real")));
        } else {
            ASSERT_TRUE(raw_send(fd, data_packet(slot, "trap") + data_packet(0, "real")));
            EXPECT_EQ(receive(first, 4, &c, 10000), "");
            EXPECT_EQ(c.asfcode, SL_E_PACKET) << "the packet is left to its session";
            EXPECT_EQ(close(second), 0);
        }
        EXPECT_EQ(receive(first, 4, &c, 10000), "real") << part_read << " " << c.asfcode;
        EXPECT_EQ(session(first)->state, SL_ST_ESTABLISHED) << part_read;
        EXPECT_EQ(session(first)->mux->count, 1) << part_read;
    }
}

// A further session's answer would come through the header record the connection's
// packets are read with: while a session is inside a packet, the new session opens a
// connection of its own, and the packet in progress still reaches its session whole.
TEST_F(Mux, NoSharingInsideAPacket)
{
    enum where { part_read, header_left, rest_to_skip };
    struct row {
        const char *why;
        where at;
    } rows[] = {
        {"a packet's payload partly delivered, the rest still to come", part_read},
        {"a packet's header met by another session's receive and left to it", header_left},
        {"the rest of a closed session's packet still to skip", rest_to_skip},
    };
    for (const row &r : rows) {
        raw_server srv;
        srv.run(true, {11}, 1);
        SCOPED_TRACE(r.why);
        asf_assoc *first = nullptr, *second = nullptr;
        ASSERT_NO_FATAL_FAILURE(open_pair(srv.port, &first, &second));
        const int fd = srv.fds[0];
        const int slot = session(second)->slot;
        asf_callctl c;
        bytes got;
        if (r.at == header_left) {
            ASSERT_TRUE(raw_send(fd, data_packet(slot, "left")));
            EXPECT_EQ(receive(first, 4, &c, 10000), "") << r.why;
            EXPECT_EQ(c.asfcode, SL_E_PACKET) << r.why;
        } else {
            asf_assoc *inside = r.at == part_read ? first : second;
            ASSERT_TRUE(raw_send(fd, header(14, 6, session(inside)->slot, 0) + "mine"));
            c = ctl(inside, 10000);
            rscbufctl *v = nullptr;
            ASSERT_EQ(sl_receive(&c, &v), 0) << r.why << " " << c.asfcode;
            ASSERT_GE(v->size, 1) << r.why;
            ASSERT_LE(v->size, 4) << r.why;
            got.assign(v->p, static_cast<size_t>(v->size));
            if (r.at == rest_to_skip) {
                EXPECT_EQ(close(second), 0) << r.why;
            }
        }
        asf_assoc *third = bound();
        outcome o = open(third, srv.port, first);
        srv.join();
        ASSERT_EQ(o.rc, 0) << r.why << " " << o.ctl.asfcode;
        EXPECT_EQ(session(third)->slot, 0) << r.why;
        EXPECT_NE(session(third)->mux, session(first)->mux) << r.why;
        ASSERT_EQ(srv.requests.size(), 3u) << r.why;
        EXPECT_EQ(srv.requests[2].type, 1) << r.why << ": a request on a new connection";
        switch (r.at) {
        case part_read:
            ASSERT_TRUE(raw_send(fd, "rest" + data_packet(0, "next")));
            EXPECT_EQ(got + receive(first, 8 - got.size(), &c, 10000), "minerest") << r.why;
            EXPECT_EQ(receive(first, 4, &c, 10000), "next") << r.why;
            break;
        case header_left:
            EXPECT_EQ(receive(second, 4, &c, 10000), "left") << r.why << " " << c.asfcode;
            break;
        case rest_to_skip:
            ASSERT_TRUE(raw_send(fd, "rest" + data_packet(0, "real")));
            EXPECT_EQ(receive(first, 4, &c, 10000), "real") << r.why << " " << c.asfcode;
            break;
        }
        EXPECT_EQ(session(first)->state, SL_ST_ESTABLISHED) << r.why;
    }
}

// The accepting side: a plain listener, a "sqlmux" listener, and a raw client that puts
// three sessions on one connection.
class MuxServer : public Mux {
protected:
    static constexpr int sessions = 3;
    int fd = -1;
    asf_assoc *s[sessions] = {};
    asf_assoc *plain = nullptr;
    asf_assoc *mux = nullptr;

    void unlisten()
    {
        EXPECT_EQ(close(plain, 10), 0);
        EXPECT_EQ(close(mux, 10), 0);
    }

    // Only the holder of the receive turn reads the stream, and a session that joins takes
    // the turn: each session's thread runs reader from the moment it is established, so
    // that the next new-session request is seen.
    void establish(std::function<void(int, asf_assoc *)> reader, std::thread *t)
    {
        uint16_t port = 0;
        plain = listener(&port);
        mux = mux_listener();
        fd = keep(raw_connect(port));
        ASSERT_TRUE(raw_send(fd, header(46, 1, 61 | 0x80, 0) + binary_request(40)));
        ASSERT_EQ(accept(plain, &s[0]).rc, 0);
        EXPECT_EQ(session(s[0])->flags & SL_SHARED, SL_SHARED);
        ASSERT_EQ(respond(s[0], "ok0"), 0);
        packet r = read_packet(fd);
        EXPECT_EQ(r.type, 2);
        EXPECT_EQ(r.byte3, 61 | 0x80);
        t[0] = std::thread(reader, 0, s[0]);
        for (int k = 1; k < sessions; ++k) {
            ASSERT_TRUE(raw_send(fd, header(46, 10, k, 0) + binary_request(40)));
            outcome o = accept(mux, &s[k]);
            ASSERT_EQ(o.rc, 0) << o.ctl.asfcode;
            EXPECT_EQ(o.reply, binary_request(40));
            EXPECT_EQ(session(s[k])->slot, k);
            EXPECT_EQ(session(s[k])->mux, session(s[0])->mux);
            ASSERT_EQ(respond(s[k], "ok" + std::to_string(k)), 0);
            packet a = read_packet(fd);
            EXPECT_EQ(a.type, 11);
            EXPECT_EQ(a.byte3, k | 0x80);
            EXPECT_EQ(a.payload, "ok" + std::to_string(k));
            t[k] = std::thread(reader, k, s[k]);
        }
    }
};

constexpr size_t message = 24;

// Each session's thread echoes its own messages; the client's packets for the three
// sessions arrive interleaved and split across reads, and each answer names its session.
TEST_F(MuxServer, SessionsOfSeveralThreadsShareOneConnection)
{
    constexpr int rounds = 20;
    auto echo = [this](int, asf_assoc *a) {
        for (int i = 0; i < rounds; ++i) {
            asf_callctl c;
            bytes m = receive(a, message, &c, 10000);
            if (m.size() != message) {
                ADD_FAILURE() << "receive " << c.asfcode;
                return;
            }
            if (send(a, "E" + m) != 0) {
                ADD_FAILURE() << "send";
                return;
            }
        }
        // A session keeps the receive turn until it receives again or closes: done, it
        // closes, handing the turn to a session still waiting.
        EXPECT_EQ(close(a), 0);
    };
    std::thread t[sessions];
    establish(echo, t);
    std::thread client([this] {
        for (int i = 0; i < rounds; ++i) {
            bytes batch;
            for (int k : {2, 0, 1}) {
                bytes m = "r" + std::to_string(i) + "s" + std::to_string(k);
                m.resize(message, '.');
                // A message in two packets now and then.
                if (i % 3 == 0)
                    batch += data_packet(k, m.substr(0, 5)) + data_packet(k, m.substr(5));
                else
                    batch += data_packet(k, m);
            }
            raw_send(fd, batch);
        }
    });
    std::map<int, std::vector<bytes>> got;
    for (int n = 0; n < rounds * sessions; ++n) {
        packet p = read_packet(fd);
        ASSERT_EQ(p.type, 6) << n;
        got[p.byte3].push_back(p.payload);
    }
    client.join();
    for (std::thread &x : t)
        x.join();
    for (int k = 0; k < sessions; ++k) {
        ASSERT_EQ(got[k].size(), static_cast<size_t>(rounds)) << k;
        for (int i = 0; i < rounds; ++i) {
            bytes m = "r" + std::to_string(i) + "s" + std::to_string(k);
            m.resize(message, '.');
            EXPECT_EQ(got[k][static_cast<size_t>(i)], "E" + m) << k << " " << i;
        }
    }
    // The last of the sessions to close closed the connection.
    EXPECT_TRUE(raw_closed(fd));
}

// A framing error on the shared stream fails every session waiting for it, and none of
// them waits for ever.
TEST_F(MuxServer, FramingErrorFailsEveryWaiter)
{
    struct row {
        const char *why;
        bytes packet;
    } rows[] = {
        {"a length of 6 or less", header(4, 6, 0, 0)},
        {"data for a slot not in the table", data_packet(40, "abcd")},
        {"a new-session answer naming no session", header(10, 11, 9, 0) + "abcd"},
    };
    for (const row &r : rows) {
        std::promise<int32_t> first_code;
        auto fail_one = [this](asf_assoc *a, std::promise<int32_t> *out) {
            asf_callctl c;
            receive(a, 1, &c, 10000);
            out->set_value(c.asfcode);
        };
        std::thread t[sessions];
        std::promise<int32_t> codes[sessions];
        establish([&](int k, asf_assoc *a) { fail_one(a, &codes[k]); }, t);
        ASSERT_TRUE(raw_send(fd, r.packet));
        for (int k = 0; k < sessions; ++k) {
            auto f = codes[k].get_future();
            ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready) << r.why;
            EXPECT_EQ(f.get(), SL_E_PACKET) << r.why << " session " << k;
        }
        for (std::thread &x : t)
            x.join();
        for (asf_assoc *a : s)
            EXPECT_EQ(close(a, 10), 0) << r.why;
        EXPECT_TRUE(raw_closed(fd)) << r.why;
        unlisten();
    }
}

// The accepting side with a single session on the connection: a plain listener's session
// s0 on slot 0, a "sqlmux" listener, and s0 reading on its own thread, so that a new-session
// request the raw client sends is queued for the listener, which then holds the receive turn.
class MuxQueue : public Mux {
protected:
    int fd = -1;
    asf_assoc *plain = nullptr;
    asf_assoc *mux = nullptr;
    asf_assoc *s0 = nullptr;
    std::future<bytes> reading;
    int32_t s0_code = 0;         // the asfcode of s0's last receive, once reading is ready
    sl_muxconn *conn = nullptr;  // the connection's block, also once s0 has left it

    void SetUp() override
    {
        Mux::SetUp();
        uint16_t port = 0;
        plain = listener(&port);
        mux = mux_listener();
        fd = keep(raw_connect(port));
        ASSERT_TRUE(raw_send(fd, header(46, 1, 61 | 0x80, 0) + binary_request(40)));
        ASSERT_EQ(accept(plain, &s0).rc, 0);
        ASSERT_EQ(session(s0)->flags & SL_SHARED, SL_SHARED);
        ASSERT_EQ(respond(s0, "ok0"), 0);
        ASSERT_EQ(read_packet(fd).type, 2);
        conn = session(s0)->mux;
    }
    void TearDown() override
    {
        unstick();
        Mux::TearDown();
    }

    // s0 receives n bytes on its own thread.
    void read_on_s0(size_t n)
    {
        reading = std::async(std::launch::async, [this, n] {
            asf_callctl c;
            bytes got = receive(s0, n, &c, 10000);
            s0_code = c.asfcode;
            return got;
        });
    }
    // True when the session of the slot still waits for the turn after the guard: the
    // stream is then marked broken and the session woken, so that the test ends either way.
    template <class T> bool hung(std::future<T> &f, int slot)
    {
        if (f.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
            return false;
        sl_muxconn *m = conn;
        EXPECT_EQ(vlmOS_mutex_lock(m->ctl_lock), 0);
        m->broken = true;
        vlmOS_mutex_unlock(m->ctl_lock);
        std::atomic_ref<uint32_t>(m->wake[slot]).fetch_add(1);
        vlmOS_word_wake(&m->wake[slot]);
        f.wait();
        return true;
    }
    // What s0 received, or "(hung)" when it still waits for the turn after the guard.
    bytes s0_got()
    {
        if (hung(reading, 0)) {
            reading.get();
            return "(hung)";
        }
        return reading.get();
    }
    // A session s1 on slot 1, established through the "sqlmux" listener while s0 waits for
    // the turn, which s1 then holds.
    asf_assoc *join_s1()
    {
        read_on_s0(4);
        EXPECT_TRUE(raw_send(fd, header(46, 10, 1, 0) + binary_request(40)));
        asf_assoc *s1 = nullptr;
        EXPECT_EQ(accept(mux, &s1).rc, 0);
        EXPECT_EQ(session(s1)->slot, 1);
        EXPECT_EQ(respond(s1, "ok1"), 0);
        EXPECT_EQ(read_packet(fd).type, 11);
        return s1;
    }
    void unstick()
    {
        if (reading.valid())
            s0_got();
    }
    // Holds the turn: read under "slcommon_recv".
    asf_assoc *turn()
    {
        sl_muxconn *m = conn;
        EXPECT_EQ(vlmOS_mutex_lock(m->recv_lock), 0);
        asf_assoc *t = m->turn;
        vlmOS_mutex_unlock(m->recv_lock);
        return t;
    }
    // Waits (guarded) until s0 has queued a request for the listener, which then holds the
    // turn.  The wait decides nothing: a test that never gets there fails on the guard.
    bool queued()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (turn() != mux) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Waits (guarded, deciding nothing) until the session of the slot sleeps waiting for
    // the turn (its wait mark 1).
    bool waits(int slot)
    {
        sl_muxconn *m = conn;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            EXPECT_EQ(vlmOS_mutex_lock(m->ctl_lock), 0);
            const bool asleep = m->wait[slot] == 1;
            vlmOS_mutex_unlock(m->ctl_lock);
            if (asleep)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The new-session request for the slot with a payload that reads as a data packet for
    // slot 0, the bytes a reader must not take for s0's.
    static bytes request_for(int slot)
    {
        const bytes payload = data_packet(0, "trap") + binary_request(30);
        return header(6 + static_cast<int>(payload.size()), 10, slot, 0) + payload;
    }
};

// A "sqlmux" listener that closes with a request queued refuses it: the client gets the
// type-12 answer, the request's payload is skipped, and the turn the queueing gave the
// listener goes back to the session waiting for it.
TEST_F(MuxQueue, ClosedListenerHandsTheTurnOn)
{
    read_on_s0(4);
    ASSERT_TRUE(raw_send(fd, request_for(1)));
    ASSERT_TRUE(queued());
    EXPECT_EQ(close(mux, 10), 0);
    packet refusal = read_packet(fd);
    EXPECT_EQ(refusal.type, 12);
    EXPECT_EQ(refusal.length, 22);
    ASSERT_TRUE(raw_send(fd, data_packet(0, "real")));
    EXPECT_EQ(s0_got(), "real");
    EXPECT_EQ(session(s0)->mux->count, 1);
}

// A join that fails (here its hold of "slcommon_recv") leaves the session count as it was
// and the connection's turn with its waiting session, the request refused.
TEST_F(MuxQueue, FailedJoinLeavesTheConnectionAsItWas)
{
    read_on_s0(4);
    ASSERT_TRUE(raw_send(fd, request_for(1)));
    ASSERT_TRUE(queued());
    asf_callctl lc = ctl(mux);
    sl_pending *p = sl_take_request(&lc, 0);
    ASSERT_NE(p, nullptr) << lc.asfcode;
    asf_assoc *n = bound(ASF_KIND_SERVER);
    asf_callctl nc = ctl(n);
    // Only this thread takes locks now (s0 sleeps on its wake count): the second lock the
    // join takes, after "slcommon_ctl", is "slcommon_recv".
    plat_fault_arm(PLAT_FAULT_MUTEX_WAIT, 1, 1);
    int32_t rc = sl_join(&nc, session(n), p, mux);
    const int fired = plat_fault_fired(PLAT_FAULT_MUTEX_WAIT);
    plat_fault_arm(PLAT_FAULT_MUTEX_WAIT, 0, 0);
    vlmOS_free(nullptr, p);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(nc.asfcode, SL_E_LOCK);
    EXPECT_EQ(session(s0)->mux->count, 1) << "the count the join raised is lowered again";
    EXPECT_EQ(session(n)->mux, nullptr);
    EXPECT_EQ(sl_transport_of(n), nullptr);
    EXPECT_EQ(read_packet(fd).type, 12);
    ASSERT_TRUE(raw_send(fd, data_packet(0, "real")));
    EXPECT_EQ(s0_got(), "real");
}

// A request for a slot the connection cannot give fails its accept with -408; its payload
// is skipped (here it reads like a data packet for s0) and the client refused, also when
// the failed session closes and hands on a turn.
TEST_F(MuxQueue, RefusedSlotSkipsItsPayload)
{
    for (int slot : {0, 70}) {
        read_on_s0(4);
        ASSERT_TRUE(raw_send(fd, request_for(slot)));
        asf_assoc *n = nullptr;
        outcome o = accept(mux, &n);
        EXPECT_EQ(o.rc, -1) << slot;
        EXPECT_EQ(o.ctl.asfcode, SL_E_PROTOCOL) << slot;
        EXPECT_EQ(close(n, 10), 0) << slot;
        EXPECT_EQ(session(s0)->mux->count, 1) << slot;
        packet refusal = read_packet(fd);
        EXPECT_EQ(refusal.type, 12) << slot;
        ASSERT_TRUE(raw_send(fd, data_packet(0, "real")));
        EXPECT_EQ(s0_got(), "real") << slot;
    }
}

// A reader that looked up the session of a packet hands it the turn only while that session
// is still in the table: one that has closed since would hold the turn for ever.
TEST_F(MuxQueue, TurnGoesOnlyToASessionInTheTable)
{
    asf_assoc *s1 = join_s1();
    // s1 leaves; the turn goes to s0, which receives and then holds it.
    EXPECT_EQ(close(s1), 0);
    ASSERT_TRUE(raw_send(fd, data_packet(0, "done")));
    ASSERT_EQ(s0_got(), "done");
    ASSERT_EQ(turn(), s0);
    // What a reader's hand-over does after its look-up found s1, had s1 closed in between.
    asf_callctl c = ctl(s0);
    EXPECT_EQ(sl_turn_pass(&c, session(s0), s1), -1);
    EXPECT_EQ(c.asfcode, SL_E_PACKET);
    EXPECT_EQ(turn(), s0);
    read_on_s0(4);
    ASSERT_TRUE(raw_send(fd, data_packet(0, "more")));
    EXPECT_EQ(s0_got(), "more");
}

// A session that closes holding the turn in the middle of its own packet leaves the rest
// of it behind: the session the turn goes to skips it and reads its own next packet.
TEST_F(MuxQueue, ClosingInsideOwnPacketSkipsItsRest)
{
    asf_assoc *s1 = join_s1();
    // The rest of the packet is not sent yet: one receive delivers a part of it.
    ASSERT_TRUE(raw_send(fd, header(14, 6, 1, 0) + "mine"));
    asf_callctl c = ctl(s1, 10000);
    rscbufctl *v = nullptr;
    ASSERT_EQ(sl_receive(&c, &v), 0) << c.asfcode;
    EXPECT_GE(v->size, 1);
    EXPECT_LE(v->size, 4);
    EXPECT_EQ(close(s1), 0);
    ASSERT_TRUE(raw_send(fd, "trap" + data_packet(0, "real")));
    EXPECT_EQ(s0_got(), "real");
    EXPECT_EQ(session(s0)->mux->count, 1);
}

// A session closed from another thread while its own thread waits for the receive turn
// wakes that thread, whose receive fails with -25595; the session stays closed and the
// connection goes on for the others.  The second close is the connection's last (the
// listener holds the turn for a queued request), so the block goes with it: the woken
// thread must be done with the block before the close frees it.
TEST_F(MuxQueue, ClosingAWaitingSessionWakesIt)
{
    asf_assoc *s1 = join_s1();
    ASSERT_TRUE(waits(0)) << "s0 waits for the turn s1 holds";
    sl_muxconn *m = conn;
    EXPECT_EQ(close(s0), 0);
    ASSERT_FALSE(hung(reading, 0)) << "s0 still waits for the turn";
    EXPECT_EQ(reading.get(), "");
    EXPECT_EQ(s0_code, SL_E_PACKET);
    EXPECT_EQ(session(s0)->state, SL_ST_CLOSED);
    EXPECT_FALSE(m->broken) << "a close is no loss of the stream";
    EXPECT_EQ(m->count, 1);
    ASSERT_TRUE(raw_send(fd, data_packet(1, "more")));
    EXPECT_EQ(receive(s1, 4), "more");

    // s1 queues a request for the listener and waits for the turn it gave it.
    auto code = std::make_shared<std::promise<int32_t>>();
    std::future<int32_t> done = code->get_future();
    std::thread([s1, code] {
        asf_callctl c = ctl(s1, 10000);
        rscbufctl *v = nullptr;
        sl_receive(&c, &v);
        code->set_value(c.asfcode);
    }).detach();
    ASSERT_TRUE(raw_send(fd, request_for(2)));
    ASSERT_TRUE(queued());
    ASSERT_TRUE(waits(1)) << "s1 waits for the turn the listener holds";
    EXPECT_EQ(close(s1), 0);
    // A thread still asleep here sleeps on a freed block, which nobody can wake: it stays
    // behind, detached.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "s1 still waits for the turn";
    EXPECT_EQ(done.get(), SL_E_PACKET);
    EXPECT_EQ(session(s1)->mux, nullptr);
    EXPECT_TRUE(raw_closed(fd)) << "the last session closed the connection";
}

// A new-session request whose refusal cannot go out (the transport no longer sends) fails
// the connection: the session waiting for the turn is failed too and does not wait for ever.
TEST_F(MuxQueue, UnsentRefusalFailsTheWaiters)
{
    asf_assoc *s1 = join_s1();
    // s1 hands the turn to s0 for its packet and then waits for it.
    auto waiting = std::async(std::launch::async, [this, s1] {
        asf_callctl c;
        receive(s1, 4, &c, 10000);
        return c.asfcode;
    });
    ASSERT_TRUE(raw_send(fd, data_packet(0, "done")));
    ASSERT_EQ(s0_got(), "done");
    EXPECT_EQ(close(mux, 10), 0) << "no listener takes the next request";
    ASSERT_EQ(::shutdown(transport(s0)->drv.endpoint->handle, SHUT_WR), 0);
    ASSERT_TRUE(raw_send(fd, header(46, 10, 2, 0) + binary_request(40)));
    asf_callctl c;
    EXPECT_EQ(receive(s0, 1, &c, 10000), "");
    EXPECT_EQ(session(s0)->state, SL_ST_FAILED);
    EXPECT_FALSE(hung(waiting, 1)) << "s1 still waits for the turn";
    EXPECT_EQ(waiting.get(), SL_E_PACKET);
}

// The session records of a shared connection go into their slots all or none: a slot that
// holds a record already keeps it and the call fails.
TEST_F(Mux, SessionRecordsAllOrNone)
{
    for (int32_t held : {int32_t{ASF_PARK_SEND}, int32_t{ASF_PARK_URGENT_SEND},
                         int32_t{ASF_PARK_URGENT_RECV}}) {
        asf_assoc *a = bound();
        rscbufctl mine{};
        ASSERT_EQ(asf_assoc_buf_park(a, held, &mine), 0);
        asf_callctl c = ctl(a);
        EXPECT_EQ(sl_session_records_make(&c, 256), -1) << held;
        EXPECT_EQ(c.asfcode, ASF_E_NOMEM) << held;
        for (int32_t slot : {int32_t{ASF_PARK_SEND}, int32_t{ASF_PARK_URGENT_SEND},
                             int32_t{ASF_PARK_URGENT_RECV}}) {
            rscbufctl *r = nullptr;
            const int32_t got = asf_assoc_buf_take(a, slot, &r);
            if (slot == held) {
                EXPECT_EQ(got, 0) << held;
                EXPECT_EQ(r, &mine) << held;
            } else {
                EXPECT_NE(got, 0) << held << " left a record in " << slot;
            }
        }
    }
    asf_assoc *a = bound();
    asf_callctl c = ctl(a);
    ASSERT_EQ(sl_session_records_make(&c, 256), 0);
    // All three parked; the fixture's count of allocations sees them freed (the urgent
    // receive record lies over the status byte and has no buffer of its own).
    for (int32_t slot : {int32_t{ASF_PARK_SEND}, int32_t{ASF_PARK_URGENT_SEND},
                         int32_t{ASF_PARK_URGENT_RECV}}) {
        rscbufctl *r = nullptr;
        ASSERT_EQ(asf_assoc_buf_take(a, slot, &r), 0) << slot;
        if (slot != ASF_PARK_URGENT_RECV)
            vlmOS_free(nullptr, r->buff);
        vlmOS_free(nullptr, r);
    }
}

// A "sqlmux" listener whose queue stays empty gives up after the listen time-out, so that a
// server can look up from its accept.
TEST_F(Mux, EmptyQueueTimesOut)
{
    env.set("VLM_LISTEN_TIMEOUT", "1");
    asf_assoc *mux = mux_listener();
    asf_assoc *n = nullptr;
    outcome o = accept(mux, &n);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.ctl.asfcode, SL_E_CONNECT_TIME);
}

} // namespace
