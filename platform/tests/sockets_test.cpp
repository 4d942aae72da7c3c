// Stream sockets in Windows shape over loopback: address layouts, the Windows error numbers
// of failing calls, no SIGPIPE, options, the poll, and the fault hooks.
#include "platform/resolver.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <unistd.h>

namespace {

// Runs the socket calls over real loopback connections and checks their results, the Windows error
// numbers and the fault hooks. make() records each socket in open_, listener() builds on it, and
// pair() uses both to give two connected ends. TearDown closes what open_ still holds, so a test
// that closes a recorded socket itself has to take it out. Armed faults are cleared there too,
// before the closing.
class Sockets : public ::testing::Test {
protected:
    void TearDown() override
    {
        plat_sock_fault_reset();
        for (plat_socket_t s : open_)
            plat_closesocket(s);
    }

    // Builds the 16-byte Windows address by hand: the family in host order at 0, the port at 2 and
    // the IPv4 address at 4 in network order, the rest zero. 0x7f000001 becomes the bytes 7f 00 00
    // 01 at 4 to 7.
    static void address(uint8_t (&out)[16], uint32_t ip, uint16_t port)
    {
        std::memset(out, 0, sizeof out);
        uint16_t family = PLAT_SOCK_AF_INET;
        uint16_t p = htons(port);
        uint32_t a = htonl(ip);
        std::memcpy(out, &family, 2);
        std::memcpy(out + 2, &p, 2);
        std::memcpy(out + 4, &a, 4);
    }
    plat_socket_t make()
    {
        plat_socket_t s = plat_socket(PLAT_SOCK_AF_INET, PLAT_SOCK_STREAM, 0);
        EXPECT_NE(s, PLAT_INVALID_SOCKET);
        open_.push_back(s);
        return s;
    }
    // A listener on loopback; its port into *port.
    plat_socket_t listener(uint16_t *port)
    {
        plat_socket_t l = make();
        uint8_t a[16];
        // Port 0 lets the system pick a free one; plat_getsockname then writes the real address
        // over a, with the port in bytes 2 and 3.
        address(a, 0x7f000001, 0);
        EXPECT_EQ(plat_bind(l, a, 16), 0);
        EXPECT_EQ(plat_listen(l, 4), 0);
        int32_t len = 16;
        EXPECT_EQ(plat_getsockname(l, a, &len), 0);
        EXPECT_EQ(len, 16);
        uint16_t p;
        std::memcpy(&p, a + 2, 2);
        *port = ntohs(p);
        return l;
    }
    // A connected pair: client and accepted.
    void pair(plat_socket_t *c, plat_socket_t *s)
    {
        uint16_t port = 0;
        plat_socket_t l = listener(&port);
        *c = make();
        uint8_t a[16];
        address(a, 0x7f000001, port);
        // The system completes the connection from the listen queue, so one thread can connect
        // first and accept afterwards.
        ASSERT_EQ(plat_connect(*c, a, 16), 0);
        uint8_t peer[16];
        int32_t len = 16;
        *s = plat_accept(l, peer, &len);
        ASSERT_NE(*s, PLAT_INVALID_SOCKET);
        open_.push_back(*s);
        EXPECT_EQ(peer[4], 127);
    }
    std::vector<plat_socket_t> open_;
};

TEST_F(Sockets, StartGrantsVersionOneOne)
{
    uint16_t granted = 0;
    EXPECT_EQ(plat_sock_startup(0x0202, &granted), 0);
    EXPECT_EQ(granted, 0x0101);
    EXPECT_EQ(plat_sock_cleanup(), 0);
}

TEST_F(Sockets, CreationRefusesWhatLinuxCannotDo)
{
    // The rows are refused for the family, the type and the protocol in turn, and each reason has
    // an error of its own.
    struct row {
        int32_t family, type, proto, wsa;
    } rows[] = {{PLAT_SOCK_AF_ISO, PLAT_SOCK_SEQPACKET, PLAT_SOCK_ISO_TP4, PLAT_WSAEAFNOSUPPORT},
                {PLAT_SOCK_AF_INET, PLAT_SOCK_SEQPACKET, 0, PLAT_WSAESOCKTNOSUPPORT},
                {PLAT_SOCK_AF_INET, PLAT_SOCK_STREAM, 17, PLAT_WSAEPROTONOSUPPORT}};
    for (const row &r : rows) {
        EXPECT_EQ(plat_socket(r.family, r.type, r.proto), PLAT_INVALID_SOCKET);
        EXPECT_EQ(plat_wsa_get_last_error(), r.wsa);
    }
}

TEST_F(Sockets, ErrorsAreWindowsNumbers)
{
    uint16_t port = 0;
    listener(&port);
    uint8_t a[16];
    address(a, 0x7f000001, port);
    plat_socket_t b = make();
    EXPECT_EQ(plat_bind(b, a, 16), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAEADDRINUSE);
    EXPECT_EQ(plat_bind(b, a, 8), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAEFAULT);

    // A port nobody listens on.
    plat_socket_t probe = make();
    // probe is bound but never listens, so it keeps the port from others while a connection to it
    // is refused.
    uint8_t free_addr[16];
    address(free_addr, 0x7f000001, 0);
    ASSERT_EQ(plat_bind(probe, free_addr, 16), 0);
    int32_t len = 16;
    ASSERT_EQ(plat_getsockname(probe, free_addr, &len), 0);
    plat_socket_t c = make();
    EXPECT_EQ(plat_connect(c, free_addr, 16), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAECONNREFUSED);

    plat_socket_t idle = make();
    char byte = 0;
    EXPECT_EQ(plat_recv(idle, &byte, 1, 0), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAENOTCONN);
    EXPECT_EQ(plat_getpeername(idle, a, &len), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAENOTCONN);
}

TEST_F(Sockets, WritesToAClosedPeerFailWithoutSignal)
{
    plat_socket_t c, s;
    pair(&c, &s);
    ASSERT_EQ(plat_closesocket(s), 0);
    // pair() put s last in open_; taking it out keeps TearDown from closing the descriptor a
    // second time.
    open_.pop_back();
    int32_t rc = 0;
    char block[4096] = {};
    // The first sends may still succeed, as the system takes the data before the peer's reset
    // arrives, so this goes on until one fails. Timing decides which of the two errors comes. A
    // SIGPIPE would end the test program here.
    for (int i = 0; i < 1000 && rc >= 0; ++i)
        rc = plat_send(c, block, sizeof block, 0);
    EXPECT_EQ(rc, -1);
    int32_t e = plat_wsa_get_last_error();
    EXPECT_TRUE(e == PLAT_WSAESHUTDOWN || e == PLAT_WSAECONNRESET) << e;
}

TEST_F(Sockets, TransfersOptionsAndUrgentData)
{
    plat_socket_t c, s;
    pair(&c, &s);
    int32_t one = 1;
    // The Windows linger structure is two 16-bit fields, on/off and seconds, so 4 bytes in all;
    // Linux uses two ints.
    uint16_t linger[2] = {1, 60};
    EXPECT_EQ(plat_setsockopt(c, PLAT_SOL_SOCKET, PLAT_SO_REUSEADDR, reinterpret_cast<char *>(&one), 4), 0);
    EXPECT_EQ(plat_setsockopt(c, PLAT_SOL_SOCKET, PLAT_SO_KEEPALIVE, reinterpret_cast<char *>(&one), 4), 0);
    EXPECT_EQ(plat_setsockopt(c, PLAT_SOL_SOCKET, PLAT_SO_LINGER, reinterpret_cast<char *>(linger), 4), 0);
    EXPECT_EQ(plat_setsockopt(c, PLAT_IPPROTO_TCP, PLAT_TCP_NODELAY, reinterpret_cast<char *>(&one), 4), 0);
    EXPECT_EQ(plat_setsockopt(c, PLAT_SOL_SOCKET, 0x1234, reinterpret_cast<char *>(&one), 4), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAENOPROTOOPT);

    int32_t rev = 0;
    EXPECT_EQ(plat_sock_poll(s, PLAT_POLL_IN, 0, &rev), 0);
    ASSERT_EQ(plat_send(c, "ab", 2, 0), 2);
    ASSERT_EQ(plat_send(c, "!", 1, PLAT_MSG_OOB), 1);
    ASSERT_EQ(plat_send(c, "cd", 2, 0), 2);
    EXPECT_EQ(plat_sock_poll(s, PLAT_POLL_IN | PLAT_POLL_PRI, 2000, &rev), 1);
    char buf[8];
    std::string inband;
    char urgent = 0;
    // The urgent byte is read apart from the stream and may be seen before or after its
    // neighbours, so each round takes what is ready until four in-band bytes and the urgent one
    // are in. A failed urgent read falls through to the ordinary one.
    for (int i = 0; i < 20 && (inband.size() < 4 || urgent == 0); ++i) {
        ASSERT_EQ(plat_sock_poll(s, PLAT_POLL_IN | PLAT_POLL_PRI, 2000, &rev), 1);
        if ((rev & PLAT_POLL_PRI) != 0 && plat_recv(s, &urgent, 1, PLAT_MSG_OOB) == 1)
            continue;
        int32_t n = plat_recv(s, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        inband.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(inband, "abcd");
    EXPECT_EQ(urgent, '!');

    // The loop above drained the stream, so a non-blocking read has to report that it would block.
    uint32_t on = 1;
    EXPECT_EQ(plat_ioctlsocket(s, PLAT_FIONBIO, &on), 0);
    EXPECT_EQ(plat_recv(s, buf, 1, 0), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAEWOULDBLOCK);
    EXPECT_EQ(plat_ioctlsocket(s, 0x1, &on), -1);
    EXPECT_EQ(plat_shutdown(c, PLAT_SD_BOTH), 0);
}

TEST_F(Sockets, PollOnAClosedDescriptorFails)
{
    // Not from make(), so TearDown does not close it again.
    plat_socket_t s = plat_socket(PLAT_SOCK_AF_INET, PLAT_SOCK_STREAM, 0);
    ASSERT_EQ(plat_closesocket(s), 0);
    int32_t rev = 0;
    // The Linux poll() reports a closed descriptor in revents and returns 1; this call has to
    // return -1 instead.
    EXPECT_EQ(plat_sock_poll(s, PLAT_POLL_IN, 0, &rev), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAENOTSOCK);
}

TEST_F(Sockets, FaultHooks)
{
    plat_socket_t c, s;
    pair(&c, &s);
    plat_sock_fault_set(PLAT_SOCK_SHORT_WRITE, 3);
    // 3 of the 8 bytes go out; setting 0 ends the limit, and the remaining 8 - 3 = 5 go in one
    // call.
    EXPECT_EQ(plat_send(c, "abcdefgh", 8, 0), 3);
    plat_sock_fault_set(PLAT_SOCK_SHORT_WRITE, 0);
    EXPECT_EQ(plat_send(c, "defgh", 5, 0), 5);

    uint16_t port = 0;
    listener(&port);
    uint8_t a[16];
    address(a, 0x7f000001, port);
    // The listener is real, so the refusal can only come from the hook.
    plat_sock_fault_set(PLAT_SOCK_CONNECT_REFUSE, 1);
    plat_socket_t r = make();
    EXPECT_EQ(plat_connect(r, a, 16), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAECONNREFUSED);

    plat_sock_fault_set(PLAT_SOCK_CONNECT_STALL, 1);
    plat_socket_t st = make();
    // Reads -2 before the poll below and that poll's timeout after it. The poll reports a timeout
    // without waiting out its 600000 ms.
    EXPECT_EQ(plat_sock_stall_timeout(), -2);
    EXPECT_EQ(plat_connect(st, a, 16), -1);
    EXPECT_EQ(plat_wsa_get_last_error(), PLAT_WSAEWOULDBLOCK);
    int32_t rev = 0;
    EXPECT_EQ(plat_sock_poll(st, PLAT_POLL_OUT, 600000, &rev), 0);   // at once
    EXPECT_EQ(plat_sock_stall_timeout(), 600000);
    int32_t len = 16;
    EXPECT_EQ(plat_getpeername(st, a, &len), -1);
    // The next connect is real again.
    plat_socket_t ok = make();
    EXPECT_EQ(plat_connect(ok, a, 16), 0);
}

} // namespace
