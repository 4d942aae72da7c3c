// Shared sessions.  The client side against a raw-socket server that answers new-session
// requests as a script says; the accepting side against a raw-socket client that puts
// several sessions on one connection and interleaves their packets, served by one thread
// per session.
#include "net/tests/sl_fixture.h"

#include <chrono>
#include <future>
#include <map>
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
        asf_assoc *first = bound();
        ASSERT_EQ(open(first, srv.port, nullptr).rc, 0);
        asf_assoc *second = bound();
        ASSERT_EQ(open(second, srv.port, first).rc, 0);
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
