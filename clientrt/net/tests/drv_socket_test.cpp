// The TCP transport over 127.0.0.1: address texts and descriptions, connect limits through
// stalled and refused connects, options, transfers with partial sends and peer closes,
// export and import, descriptors above 1024, and an end-to-end exchange with urgent data.
#include "drv_fixture.h"

#include "net/asf_pack.h"
#include "oslib/crt_vector.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

using drv_test::Drv;

// One case for tcp_parse_addr. The ip and port are compared only when rc is 0, the code and errstr
// only when it is not, so a failing row may leave ip null.
struct parse_row {
    const char *text;
    bool listening;
    int32_t rc;
    int32_t code;
    const char *ip;     // dotted, for rc 0
    int port;
    const char *errstr;
};

TEST_F(Drv, AddressTexts)
{
    const parse_row rows[] = {
        {"127.0.0.1|1526|soctcp", false, 0, 0, "127.0.0.1", 1526, ""},
        {"localhost|1526|soctcp", false, 0, 0, "127.0.0.1", 1526, ""},
        {"127.0.0.1||soctcp", false, 0, 0, "127.0.0.1", 0, ""},
        {"127.0.0.1|ssh|soctcp", false, 0, 0, "127.0.0.1", 22, ""},
        {"*|1526|soctcp", true, 0, 0, "0.0.0.0", 1526, ""},
        {"*|1526|soctcp", false, 0, 0, "0.0.0.0", 1526, ""},
        {"*127.0.0.1|7|soctcp", false, 0, 0, "127.0.0.1", 7, ""},
        {"10.1.2.3|65535|a|b|soctcp", false, -1, -931, nullptr, 0, "65535|a|b"},
        {"127.0.0.1", false, -1, -25591, nullptr, 0, ""},
        {"127.0.0.1|soctcp", false, -1, -25591, nullptr, 0, ""},
        {"", false, -1, -25591, nullptr, 0, ""},
        {"1.2.3|1|soctcp", false, -1, -930, nullptr, 0, "1.2.3"},
        {"1.2.3.256|1|soctcp", false, -1, -930, nullptr, 0, "1.2.3.256"},
        {"127.0.0.1|70000|soctcp", false, -1, -931, nullptr, 0, "70000"},
    };
    for (const parse_row &r : rows) {
        asf_drvctx d{};
        d.flags = r.listening ? uint32_t{ASF_DRV_LISTENING} : 0u;
        asf_netaddr addr{};
        asf_callctl c{};
        c.oserr = 55;
        int32_t rc = tcp_parse_addr(r.text, &addr, &c, &d);
        EXPECT_EQ(rc, r.rc) << r.text;
        if (rc == 0) {
            char ip[32];
            inet_ntop(AF_INET, &addr.u.tcp.ip, ip, sizeof ip);
            EXPECT_STREQ(ip, r.ip) << r.text;
            // The port is kept in network byte order, so it is turned back before the comparison:
            // 1526 is 0x05f6, held in memory as the bytes 05 f6.
            EXPECT_EQ(ntohs(static_cast<uint16_t>(addr.u.tcp.port)), r.port) << r.text;
        } else {
            EXPECT_EQ(c.asfcode, r.code) << r.text;
            EXPECT_STREQ(c.errstr, r.errstr) << r.text;
        }
    }
    asf_netaddr addr{};
    asf_callctl c{};
    // A null text is refused with the same code as a malformed one, and the driver context may be
    // null too.
    EXPECT_EQ(tcp_parse_addr(nullptr, &addr, &c, nullptr), -1);
    EXPECT_EQ(c.asfcode, -25591);
}

TEST_F(Drv, OverlongAddressPartsAreRefusedNotCut)
{
    // The suffix "|1|soctcp" adds 9 characters. The first text, 396 + 9 = 405, is refused as a
    // whole, so no part is named. The second, 256 + 9 = 265, gets as far as its host, and the
    // third as far as its service; the refused part is then reported.
    struct row {
        std::string text;
        int32_t code;
        std::string errstr;
    } rows[] = {
        {std::string(396, 'h') + "|1|soctcp", -25591, ""},
        {std::string(256, 'h') + "|1|soctcp", -930, std::string(256, 'h')},
        {"h|" + std::string(128, '1') + "|soctcp", -931, std::string(128, '1')},
    };
    for (const row &r : rows) {
        asf_drvctx d{};
        asf_netaddr addr{};
        asf_callctl c{};
        EXPECT_EQ(tcp_parse_addr(r.text.c_str(), &addr, &c, &d), -1);
        EXPECT_EQ(c.asfcode, r.code);
        // The comparison takes in the full part, all 256 or 128 characters, so a shortened copy in
        // errstr would fail here as well.
        EXPECT_EQ(std::string(c.errstr), r.errstr);
    }
}

TEST_F(Drv, UnknownHostAndServiceNames)
{
    const int32_t notfound = PLAT_WSAHOST_NOT_FOUND;
    // The scripted answer makes the lookup of the host name fail, so the result does not depend on
    // the resolver of the machine running the test.
    plat_resolver_script(PLAT_RESOLVE_BYNAME, &notfound, 1);
    asf_drvctx d{};
    asf_netaddr addr{};
    asf_callctl c{};
    // Starts from a nonzero value, so that the 0 expected below shows the parser clearing it: a
    // failed name lookup leaves no system error behind.
    c.oserr = 55;
    EXPECT_EQ(tcp_parse_addr("myhost|1526|soctcp", &addr, &c, &d), -1);
    EXPECT_EQ(c.asfcode, -930);
    EXPECT_EQ(c.oserr, 0);
    EXPECT_STREQ(c.errstr, "myhost");

    const int32_t nodata = PLAT_WSANO_DATA;
    plat_resolver_script(PLAT_RESOLVE_SERVICE, &nodata, 1);
    asf_callctl s{};
    // The host is a dotted address here, so the failure can come only from the service name.
    EXPECT_EQ(tcp_parse_addr("127.0.0.1|sqlexec|soctcp", &addr, &s, &d), -1);
    EXPECT_EQ(s.asfcode, -931);
    EXPECT_STREQ(s.errstr, "sqlexec");
}

TEST_F(Drv, OsiAddressTexts)
{
    asf_netaddr addr{};
    asf_callctl c{};
    ASSERT_EQ(osi_parse_addr("node7|12|socosi", &addr, &c, nullptr), 0);
    EXPECT_STREQ(addr.u.osi.host, "node7");
    EXPECT_EQ(ntohs(static_cast<uint16_t>(addr.u.osi.selector)), 12);
    // A host of 32 characters is too long for this transport, and the whole text is refused
    // without naming the part.
    EXPECT_EQ(osi_parse_addr((std::string(32, 'n') + "|1|socosi").c_str(), &addr, &c, nullptr), -1);
    EXPECT_EQ(c.asfcode, -25591);
    uint8_t native[72];
    // Parses the good text again, because the refused call above was given the same addr.
    ASSERT_EQ(osi_parse_addr("node7|12|socosi", &addr, &c, nullptr), 0);
    // The native form carries the host from byte 10, with its length in byte 4 counted as 5 + 2
    // for "node7". Converting back must restore both host and selector, so the two operations have
    // to agree on this layout.
    asf_osi_ops.drv_addr_to_native(&addr, native);
    EXPECT_EQ(native[0], 7);
    EXPECT_EQ(native[4], 7);   // host length + 2
    EXPECT_EQ(native[6], 2);
    EXPECT_EQ(std::memcmp(native + 10, "node7", 5), 0);
    asf_netaddr back{};
    asf_osi_ops.drv_native_to_addr(native, &back);
    EXPECT_STREQ(back.u.osi.host, "node7");
    EXPECT_EQ(back.u.osi.selector, addr.u.osi.selector);

    asf_addr_desc *desc = nullptr;
    asf_drvctx d{};
    // The description ends with the driver's name, which is how the text comes out the same as the
    // one parsed above.
    d.name = "socosi";
    ASSERT_EQ(osi_describe_addr(&addr, &desc, &d, &c), 0);
    EXPECT_STREQ(desc->addr->text, "node7|12|socosi");
    // The description belongs to the caller once the call has succeeded, and is released with
    // asf_addr_desc_free.
    asf_addr_desc_free(desc);
}

TEST_F(Drv, OsiSocketsCannotBeCreated)
{
    asf_assoc *a = assoc(ASF_KIND_CLIENT, ASF_PROTO_OSI, "socosi");
    // The same text parses without error in OsiAddressTexts, so the connect gets past the address
    // and fails when it needs a socket.
    request r("node7|12|socosi");
    asf_callctl c = ctl(a);
    EXPECT_EQ(asf_osi_ops.drv_connect(drv(a), &r.req, &c), -1);
    EXPECT_EQ(c.asfcode, -25574);
    EXPECT_EQ(drv(a)->endpoint, nullptr);
}

// Whichever socket cannot be made (the system out of descriptors), the connect or the listen
// fails with -25574 and the system's error, and holds nothing.
TEST_F(Drv, NoSocketToBeHad)
{
    uint16_t port = 0;
    // The connect row needs a live peer, because a pass in which no failure is injected has to
    // succeed.
    listener(&port);
    const std::string to = "127.0.0.1|" + std::to_string(port) + "|soctcp";
    const struct {
        const char *what;
        int32_t kind;
        std::string text;
    } rows[] = {{"connect", ASF_KIND_CLIENT, to}, {"listen", ASF_KIND_LISTENER, "127.0.0.1||soctcp"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        kit_test::sweep(kit_test::socket_open(), [&](kit_test::fault_shot &shot) {
            // Each pass starts with a new association, so nothing left by an earlier pass can hide
            // a leak in this one.
            asf_assoc *a = assoc(r.kind);
            request req(r.text);
            asf_callctl c = ctl(a);
            // Armed only around the driver call, so that the failure cannot strike while the
            // association and the request are being set up.
            shot.arm();
            const int32_t rc = r.kind == ASF_KIND_CLIENT ? asf_soc_ops.drv_connect(drv(a), &req.req, &c)
                                                         : asf_soc_ops.drv_listen(drv(a), &req.req, 0, &c);
            shot.disarm();
            // The armed failure was not reached, so the call had every socket it asked for and
            // must have succeeded.
            if (!shot.fired()) {
                EXPECT_EQ(rc, 0);
                return;
            }
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(c.asfcode, -25574);
            EXPECT_EQ(c.oserr, EMFILE);
            EXPECT_EQ(drv(a)->endpoint, nullptr);
            // The buffers must be gone as well as the endpoint: a failed call leaves no record in
            // any slot.
            for (rscbufctl *b : a->bufs)
                EXPECT_EQ(b, nullptr);
        });
    }
}

TEST_F(Drv, Descriptions)
{
    const int32_t nohost = PLAT_WSAHOST_NOT_FOUND;
    struct row {
        uint32_t ip;
        int port;
        const char *text;
        int32_t kind;
    } rows[] = {
        {0x7f000001, 1526, "localhost|1526|soctcp", 8},
        {0, 9088, "WILDCARD|9088|soctcp", 8},
        {0x0a010203, 7, "a010203|7|soctcp", 2},   // no reverse name: hexadecimal
    };
    for (const row &r : rows) {
        // Reverse lookup is scripted to fail for every row, so "localhost" and "WILDCARD" cannot
        // have come from the resolver.
        plat_resolver_script(PLAT_RESOLVE_BYADDR, &nohost, 1);
        asf_drvctx d{};
        d.name = "soctcp";
        asf_netaddr addr{};
        addr.u.tcp.ip = htonl(r.ip);
        addr.u.tcp.port = static_cast<int16_t>(htons(static_cast<uint16_t>(r.port)));
        asf_addr_desc *desc = nullptr;
        asf_callctl c{};
        ASSERT_EQ(tcp_describe_addr(&addr, &desc, &d, &c), 0);
        EXPECT_STREQ(desc->addr->text, r.text);
        EXPECT_EQ(desc->addr->kind, r.kind);
        asf_addr_desc_free(desc);
        // Drops whatever is left of the script, since a row that asks for no reverse name would
        // otherwise leave its failure for the next lookup.
        plat_resolver_reset();
    }

    // The address of both ends is this host: its own name.
    plat_resolver_set_hostname("testhost");
    asf_drvctx d{};
    d.name = "soctcp";
    d.local.u.tcp.ip = d.remote.u.tcp.ip = htonl(0x0a000005);
    asf_netaddr addr = d.local;
    addr.u.tcp.port = static_cast<int16_t>(htons(5));
    asf_addr_desc *desc = nullptr;
    asf_callctl c{};
    ASSERT_EQ(tcp_describe_addr(&addr, &desc, &d, &c), 0);
    // The start and the end of the text are checked separately, which leaves room for something
    // between the host name and the port. rfind with position 0 looks only at the beginning.
    EXPECT_EQ(std::string(desc->addr->text).rfind("testhost", 0), 0u) << desc->addr->text;
    EXPECT_NE(std::string(desc->addr->text).find("|5|soctcp"), std::string::npos);
    asf_addr_desc_free(desc);
}

TEST_F(Drv, ConnectListenAcceptAndOptionBits)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port, 1);
    EXPECT_EQ(drv(l)->endpoint->option_word, 15);
    EXPECT_EQ(drv(l)->flags & ASF_DRV_LISTENING, ASF_DRV_LISTENING);
    // A listener carries no data, so it gets no send buffer, unlike the client below.
    EXPECT_EQ(l->bufs[ASF_SLOT_SEND], nullptr);

    asf_assoc *a = client(port, 8192);
    // The mask covers two bits but only one is expected: CONNECTING is set, and NONBLOCK must be
    // clear once the connect has returned.
    EXPECT_EQ(drv(a)->flags & (ASF_DRV_CONNECTING | ASF_DRV_NONBLOCK), ASF_DRV_CONNECTING);
    EXPECT_EQ(drv(a)->opt_flags, ASF_OPT_LINGER | ASF_OPT_NODELAY);
    // The requested 8192 must arrive in both places, the driver's buffer size and the length of
    // the send record made from it.
    EXPECT_EQ(drv(a)->buffer_size, 8192);
    ASSERT_NE(a->bufs[ASF_SLOT_SEND], nullptr);
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND]->lbuff, 8192);

    asf_addr_desc *desc = nullptr;
    asf_assoc *s = accepted(l, &desc);
    ASSERT_NE(desc, nullptr);
    // Only the beginning is compared, because the client's port is picked by the system and
    // differs between runs.
    EXPECT_EQ(std::string(desc->addr->text).rfind("localhost|", 0), 0u) << desc->addr->text;
    EXPECT_EQ(desc->addr->kind, 8);
    asf_addr_desc_free(desc);
    EXPECT_EQ(drv(s)->flags & ASF_DRV_ACCEPTED, ASF_DRV_ACCEPTED);
    // Keep-alive came from the listener's option word.
    EXPECT_EQ(drv(s)->opt_flags & ASF_OPT_KEEPALIVE, ASF_OPT_KEEPALIVE);
    EXPECT_NE(drv(s)->endpoint->handle, drv(l)->endpoint->handle);

    // Preset to -1, which is no descriptor, so that both entries are seen to be written. One
    // socket serves both directions, so the pair holds the same handle twice.
    int32_t pair[2] = {-1, -1};
    asf_handles_request hr{0, pair};
    asf_callctl c = ctl(a);
    EXPECT_EQ(drv(a)->ops.drv_get_handles(drv(a), &hr, &c), 0);
    EXPECT_EQ(pair[0], drv(a)->endpoint->handle);
    EXPECT_EQ(pair[1], drv(a)->endpoint->handle);
    // A null control request is accepted and does nothing that the test can see; the association
    // is still usable for the close below.
    EXPECT_EQ(drv(a)->ops.drv_control(drv(a), nullptr, &c), 0);

    asf_callctl k = ctl(a);
    // A plain close drops the endpoint, marks the driver closed and empties every buffer slot.
    EXPECT_EQ(drv(a)->ops.drv_close(drv(a), 0, &k), 0);
    EXPECT_EQ(drv(a)->endpoint, nullptr);
    EXPECT_EQ(drv(a)->flags & ASF_DRV_CLOSED, ASF_DRV_CLOSED);
    for (rscbufctl *b : a->bufs)
        EXPECT_EQ(b, nullptr);
}

TEST_F(Drv, ListenOnAPortInUseFailsToBind)
{
    uint16_t port = 0;
    listener(&port);
    asf_assoc *b = assoc(ASF_KIND_LISTENER);
    request r("127.0.0.1|" + std::to_string(port) + "|soctcp");
    asf_callctl c = ctl(b);
    // The address itself is good, so the failure comes at the bind, -25572, and the socket made
    // for it is not kept.
    EXPECT_EQ(asf_soc_ops.drv_listen(drv(b), &r.req, 0, &c), -1);
    EXPECT_EQ(c.asfcode, -25572);
    EXPECT_EQ(c.oserr, 48);
    EXPECT_EQ(drv(b)->endpoint, nullptr);
    asf_callctl m = ctl(b);
    // The port is still in use, so a 0 with no endpoint shows that no bind is attempted when the
    // third argument is 1.
    EXPECT_EQ(asf_soc_ops.drv_listen(drv(b), &r.req, 1, &m), 0);   // nothing to do
    EXPECT_EQ(drv(b)->endpoint, nullptr);
}

// A client that opens and closes connections quickly leaves their ports waiting out their
// close; the connect can still use such a port towards another peer, a bind to port 0 cannot.
// The client takes its port at the connect, so it goes on connecting where a listener on a
// free port is refused.
TEST_F(Drv, ClientConnectsWhileClosedConnectionsHoldTheFreePorts)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    // Set after the listener exists: with this fault on, a listen on a free port is refused, as
    // the second half of the test shows.
    plat_sock_fault_set(PLAT_SOCK_PORTS_TAKEN, 1);
    asf_assoc *a = client(port);
    ASSERT_NE(drv(a)->endpoint, nullptr);
    asf_assoc *s = accepted(l);
    EXPECT_NE(drv(s)->endpoint, nullptr);

    asf_assoc *b = assoc(ASF_KIND_LISTENER);
    // The empty service asks for port 0, any free port, which is the bind that cannot be satisfied
    // now.
    request r("127.0.0.1||soctcp");
    asf_callctl c = ctl(b);
    EXPECT_EQ(asf_soc_ops.drv_listen(drv(b), &r.req, 0, &c), -1);
    EXPECT_EQ(c.asfcode, -25572);
    EXPECT_EQ(c.oserr, 48);
}

TEST_F(Drv, ConnectLimits)
{
    // The caller's limit can lengthen the wait for a connect but not shorten it below 20000: 5000
    // and -1 both become 20000, while 45000 is kept.
    struct row {
        int32_t timeout;
        int32_t waited;
    } rows[] = {{-1, 20000}, {5000, 20000}, {20000, 20000}, {45000, 45000}};
    for (const row &r : rows) {
        // Reset and set again for each row, so that every connect meets a stall and the limit read
        // back belongs to this row.
        plat_sock_fault_reset();
        plat_sock_fault_set(PLAT_SOCK_CONNECT_STALL, 1);
        asf_assoc *a = assoc();
        request req("127.0.0.1|9|soctcp");
        asf_callctl c = ctl(a, r.timeout);
        EXPECT_EQ(asf_soc_ops.drv_connect(drv(a), &req.req, &c), -1);
        EXPECT_EQ(c.asfcode, -908);
        // The limit that the stalled connect was given, as recorded by the platform layer.
        EXPECT_EQ(plat_sock_stall_timeout(), r.waited) << r.timeout;
        EXPECT_EQ(drv(a)->endpoint, nullptr);
        EXPECT_EQ(a->bufs[ASF_SLOT_SEND], nullptr);
    }
}

TEST_F(Drv, RefusedConnect)
{
    plat_sock_fault_set(PLAT_SOCK_CONNECT_REFUSE, 1);
    asf_assoc *a = assoc();
    request req("127.0.0.1|9|soctcp");
    asf_callctl c = ctl(a);
    EXPECT_EQ(asf_soc_ops.drv_connect(drv(a), &req.req, &c), -1);
    // A refused connect gives the same -908 as a stalled one in ConnectLimits; the reason is in
    // the system error.
    EXPECT_EQ(c.asfcode, -908);
    EXPECT_EQ(c.oserr, 61);
    EXPECT_EQ(drv(a)->endpoint, nullptr);
}

TEST_F(Drv, PartialSendsDeliverEverything)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    asf_assoc *s = accepted(l);
    // Set once the connection is up. From here a write may take less than it was offered, so
    // drv_send has to go on from where the last one stopped until all 1000 bytes are out.
    plat_sock_fault_set(PLAT_SOCK_SHORT_WRITE, 3);
    std::string msg;
    // The repeating alphabet makes a lost or repeated piece visible, since the letters after it
    // shift unless its length is a multiple of 26.
    for (int i = 0; i < 1000; ++i)
        msg.push_back(static_cast<char>('a' + i % 26));
    ASSERT_EQ(send(a, msg), 0);
    plat_sock_fault_set(PLAT_SOCK_SHORT_WRITE, 0);
    // Back in its slot, empty.
    rscbufctl *b = a->bufs[ASF_SLOT_SEND];
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->p, b->buff + b->p_offset);
    // In an empty send record size is the free room after the offset; in a record handed to
    // drv_send it is the number of bytes to send. A completed send must therefore restore both p
    // and size.
    EXPECT_EQ(b->size, b->lbuff - b->p_offset);
    EXPECT_EQ(recv(s, msg.size()), msg);
}

TEST_F(Drv, PeerCloseParksTheReceiveRecordBack)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    asf_assoc *s = accepted(l);
    asf_callctl k = ctl(s);
    ASSERT_EQ(drv(s)->ops.drv_close(drv(s), 0, &k), 0);

    rscbufctl *b = nullptr;
    asf_callctl c = ctl(a);
    // With a null record the driver takes the one in the association's receive slot and returns it
    // through b, even when it fails.
    EXPECT_EQ(drv(a)->ops.drv_recv(drv(a), &b, &c), -1);
    EXPECT_EQ(c.asfcode, -25580);
    ASSERT_NE(a->bufs[ASF_SLOT_RECV], nullptr);
    // The slot and b now name the same record, so b is only a borrowed pointer and must not be
    // parked again by the caller.
    EXPECT_EQ(a->bufs[ASF_SLOT_RECV], b);
    EXPECT_EQ(b->size, 0);

    // Without a receive record.
    rscbufctl *none = nullptr;
    // Emptying the slot leaves the driver nothing to receive into, which it reports as -25567
    // instead of looking at the closed connection.
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_PARK_RECV, &none), 0);
    rscbufctl *ref = nullptr;
    asf_callctl n = ctl(a);
    EXPECT_EQ(drv(a)->ops.drv_recv(drv(a), &ref, &n), -1);
    EXPECT_EQ(n.asfcode, -25567);
    // The taken record goes back to its slot, so the association holds it again when the test
    // ends.
    asf_assoc_buf_park(a, ASF_PARK_RECV, none);
}

TEST_F(Drv, ReceiveTimeLimitKeepsTheRecord)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    // Completes the connection but sends nothing, so the receive below can end only by its time
    // limit.
    accepted(l);
    rscbufctl *b = nullptr;
    asf_callctl c = ctl(a, 50);
    EXPECT_EQ(drv(a)->ops.drv_recv(drv(a), &b, &c), -1);
    EXPECT_EQ(c.asfcode, ASF_TIMEDOUT);
    EXPECT_EQ(a->bufs[ASF_SLOT_RECV], b);

    // The caller's own record is never parked.
    char area[16];
    // A record on the stack, handed in through ref in place of null. Parking it would leave the
    // slot pointing at memory that is gone after the test.
    rscbufctl own{};
    own.buff = own.p = area;
    own.lbuff = sizeof area;
    own.type = -2;
    rscbufctl *ref = &own;
    rscbufctl *parked = nullptr;
    // The slot is emptied first; otherwise the check below could not tell a wrongly parked record
    // from the one already there.
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_PARK_RECV, &parked), 0);
    asf_callctl o = ctl(a, 50);
    EXPECT_EQ(drv(a)->ops.drv_recv(drv(a), &ref, &o), -1);
    EXPECT_EQ(a->bufs[ASF_SLOT_RECV], nullptr);
    asf_assoc_buf_park(a, ASF_PARK_RECV, parked);
}

// Stands in for poll and answers as poll does at a timeout, 0 with no events, but at once. The
// send wait expires however ready the socket is.
int32_t never_ready(int32_t, int32_t, int32_t, int32_t *revents)
{
    *revents = 0;
    return 0;
}

TEST_F(Drv, ExpiredSendWaitKeepsWhatIsLeftToSend)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    asf_assoc *s = accepted(l);
    rscbufctl *b = nullptr;
    // The sender owns the record while it is out of its slot, and passes it on with drv_send.
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_PARK_SEND, &b), 0);
    std::memcpy(b->p, "abcdef", 6);
    // Makes the record look half sent: "ab" is behind p, and the 4 bytes "cdef" remain.
    b->p += 2;
    b->size = 4;
    // Replaces the wait function for everything that waits through asf_wait, so it is reset before
    // the second send.
    asf_wait.poll = never_ready;
    asf_callctl c = ctl(a, 100);
    EXPECT_EQ(drv(a)->ops.drv_send(drv(a), b, &c), -1);
    EXPECT_EQ(c.asfcode, ASF_TIMEDOUT);
    // Back in its slot with its unsent bytes, so that calling again sends them.
    ASSERT_EQ(a->bufs[ASF_SLOT_SEND], b);
    // Unlike a completed send, an expired one must not rewind p, or the next call would send "ab"
    // as well or lose the tail.
    EXPECT_EQ(b->p, b->buff + b->p_offset + 2);
    EXPECT_EQ(b->size, 4);
    asf_wait_reset();
    // The record is taken out of its slot again before the retry, because drv_send expects to be
    // handed it.
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_PARK_SEND, &b), 0);
    asf_callctl again = ctl(a, 1000);
    ASSERT_EQ(drv(a)->ops.drv_send(drv(a), b, &again), 0);
    EXPECT_EQ(recv(s, 4), "cdef");
}

TEST_F(Drv, ArmedReceiveTakesALoneUrgentByteAndKeepsWaiting)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    asf_assoc *s = accepted(l);
    ASSERT_EQ(drv(s)->ops.drv_arm_urgent(s, drv(s)), 0);
    // The flag is set beside the arm call to put the driver in the state an import leaves it in,
    // as ExportAndImport checks.
    drv(s)->flags |= ASF_DRV_URGENT_ARMED;

    // Nothing at all: the time limit ends the wait, the record goes back.
    rscbufctl *b = nullptr;
    asf_callctl c = ctl(s, 50);
    EXPECT_EQ(drv(s)->ops.drv_recv(drv(s), &b, &c), -1);
    EXPECT_EQ(c.asfcode, ASF_TIMEDOUT);
    EXPECT_EQ(s->bufs[ASF_SLOT_RECV], b);

    // An urgent byte alone is taken; the receive goes on waiting for in-band data.
    rscbufctl *u = nullptr;
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_PARK_URGENT_SEND, &u), 0);
    u->p = u->buff;
    u->p[0] = '#';
    asf_callctl uc = ctl(a);
    ASSERT_EQ(drv(a)->ops.drv_send_urgent(drv(a), u, &uc), 0);
    // The byte must not count as received data. Were the wait to end on it, this call would return
    // before its limit with something other than ASF_TIMEDOUT.
    asf_callctl w = ctl(s, 300);
    rscbufctl *r = nullptr;
    EXPECT_EQ(drv(s)->ops.drv_recv(drv(s), &r, &w), -1);
    EXPECT_EQ(w.asfcode, ASF_TIMEDOUT);
    // The urgent byte ends up in the association's status, not in the receive record.
    EXPECT_EQ(s->status[1], '#');
    ASSERT_EQ(send(a, "after"), 0);
    // After two expired waits and an urgent byte the in-band stream is intact, with '#' nowhere in
    // it.
    EXPECT_EQ(recv(s, 5, 2000), "after");
}

TEST_F(Drv, ExportAndImport)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    asf_assoc *s = accepted(l);
    // One area serves all the packs in turn: the import reads what the export wrote there, and 16
    // bytes are enough for it.
    alignas(4) char area[16];
    asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
    asf_callctl c = ctl(a);
    ASSERT_EQ(drv(a)->ops.drv_export(drv(a), pk, &c), 0);
    int32_t handle = drv(a)->endpoint->handle;

    asf_assoc *b = assoc();
    // The copy brings over the operations and addresses, but also the endpoint pointer and flags
    // of the exporting side. Both are cleared, so that the import builds its own endpoint and the
    // two sides do not share one.
    std::memcpy(b->transport, a->transport, sizeof(asf_transport));
    drv(b)->endpoint = nullptr;
    drv(b)->flags = 0;
    asf_pack *in = asf_pack_new(0, 0, area, sizeof area);
    asf_callctl i = ctl(b);
    ASSERT_EQ(drv(b)->ops.drv_import(drv(b), in, &i), 0);
    // The descriptor number itself travels in the pack, so both associations now refer to one open
    // socket.
    EXPECT_EQ(drv(b)->endpoint->handle, handle);
    EXPECT_EQ(drv(b)->flags & ASF_DRV_URGENT_ARMED, ASF_DRV_URGENT_ARMED);
    // Importing also arms urgent data and makes b the association that receives it.
    EXPECT_EQ(soc_urgent_assoc(), b);
    ASSERT_NE(b->bufs[ASF_SLOT_SEND], nullptr);

    // The exporting side lets go without closing the socket.
    asf_callctl k = ctl(a);
    ASSERT_EQ(drv(a)->ops.drv_close(drv(a), 0x100, &k), 0);
    ASSERT_EQ(send(b, "still open"), 0);
    EXPECT_EQ(recv(s, 10), "still open");

    // Nothing left in the pack buffer to import, and no room to export.
    asf_assoc *e = assoc();
    std::memcpy(e->transport, b->transport, sizeof(asf_transport));
    drv(e)->endpoint = nullptr;
    asf_callctl f = ctl(e);
    // The earlier import used up this pack, so the same one fails now, and no endpoint may be left
    // behind.
    EXPECT_EQ(drv(e)->ops.drv_import(drv(e), in, &f), -1);
    EXPECT_EQ(f.asfcode, -1);
    EXPECT_EQ(drv(e)->endpoint, nullptr);
    asf_callctl g = ctl(b);
    // 8 bytes are too few for what fitted in 16. A failed export reports -1 and leaves b usable
    // for its close below.
    asf_pack *full = asf_pack_new(0, 0, area, 8);
    EXPECT_EQ(drv(b)->ops.drv_export(drv(b), full, &g), -1);
    EXPECT_EQ(g.asfcode, -1);
    asf_pack_free(full);
    asf_pack_free(in);
    asf_pack_free(pk);
    asf_callctl z = ctl(b);
    drv(b)->ops.drv_close(drv(b), 0, &z);
    // Closing the association registered for urgent data must also unregister it, or the pointer
    // would outlive the connection.
    EXPECT_EQ(soc_urgent_assoc(), nullptr);
}

TEST_F(Drv, DescriptorAboveTheSelectLimit)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    asf_assoc *s = accepted(l);
    // The process's descriptor limit must be above 1500, or dup2 fails and the test stops here.
    int high = 1500;
    ASSERT_EQ(dup2(drv(a)->endpoint->handle, high), high);
    // Leaves the high number as the only descriptor for the connection, so neither send nor
    // receive can work through the low one.
    close(drv(a)->endpoint->handle);
    drv(a)->endpoint->handle = high;
    asf_callctl c = ctl(a, 2000);
    rscbufctl *b = nullptr;
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_PARK_SEND, &b), 0);
    std::memcpy(b->p, "ping", 4);
    b->size = 4;
    ASSERT_EQ(drv(a)->ops.drv_send(drv(a), b, &c), 0) << c.asfcode;
    EXPECT_EQ(recv(s, 4), "ping");
    ASSERT_EQ(send(s, "pong"), 0);
    // Covers the waiting side too: the receive has a time limit and has to watch descriptor 1500.
    EXPECT_EQ(recv(a, 4, 2000), "pong");
}

TEST_F(Drv, StartAndStop)
{
    asf_callctl c{};
    EXPECT_EQ(asf_soc_ops.drv_init(&c, nullptr, 1, "soctcp"), 0);
    EXPECT_EQ(asf_soc_ops.drv_term(&c, nullptr), 0);
    EXPECT_EQ(asf_soc_ops.drv_reserved16(), 0);
    EXPECT_EQ(asf_soc_ops.drv_reserved21(), 0);
    const int32_t refused = PLAT_WSAVERNOTSUPPORTED;
    plat_resolver_script(PLAT_RESOLVE_STARTUP, &refused, 1);
    asf_callctl f{};
    // A refused startup returns -1 but leaves asfcode 0, so a caller has to go by the return
    // value.
    EXPECT_EQ(asf_soc_ops.drv_init(&f, nullptr, 1, "soctcp"), -1);
    EXPECT_EQ(f.asfcode, 0);   // nothing recorded
}

// Both ends over loopback: a megabyte each way, an urgent byte in the middle of in-band
// data, and a peer that goes away while the other end still sends.
TEST_F(Drv, EndToEnd)
{
    uint16_t port = 0;
    asf_assoc *l = listener(&port);
    asf_assoc *a = client(port);
    asf_assoc *s = accepted(l);

    const size_t mib = 1u << 20;
    std::string out(mib, '\0');
    // i * 131 repeats every 256 bytes, so i / 4096 is added to set the blocks apart: bytes 0 and
    // 4096 would both be 0, but the second becomes 1. A swapped or repeated block then shows.
    for (size_t i = 0; i < mib; ++i)
        out[i] = static_cast<char>(i * 131 + i / 4096);
    // Sends 4000 bytes at a time: 262 full pieces and a last one of 576, which substr shortens by
    // itself. It stops at the first failure.
    auto pump = [&](asf_assoc *from) {
        for (size_t at = 0; at < mib; at += 4000)
            if (send(from, out.substr(at, 4000)) != 0)
                return;
    };
    {
        // The sender needs its own thread, because a megabyte can fill the socket buffers, and a
        // single thread would then wait in send with nobody reading.
        std::thread t(pump, a);
        // Compared with EXPECT_TRUE so that a mismatch does not print two megabytes.
        EXPECT_TRUE(recv(s, mib) == out);
        t.join();
    }
    {
        std::thread t(pump, s);
        EXPECT_TRUE(recv(a, mib) == out);
        t.join();
    }

    // The urgent byte, sent between two runs of in-band data, taken by the accepted side
    // once it is armed for urgent data (as an imported server association is).
    ASSERT_EQ(drv(s)->ops.drv_arm_urgent(s, drv(s)), 0);
    drv(s)->flags |= ASF_DRV_URGENT_ARMED;
    EXPECT_EQ(soc_urgent_assoc(), s);
    ASSERT_EQ(send(a, std::string(1000, 'x')), 0);
    rscbufctl *u = nullptr;
    ASSERT_EQ(asf_assoc_buf_take(a, ASF_PARK_URGENT_SEND, &u), 0);
    u->p = u->buff;
    u->p[0] = '!';
    u->size = 1;
    asf_callctl uc = ctl(a);
    ASSERT_EQ(drv(a)->ops.drv_send_urgent(drv(a), u, &uc), 0);
    // A sent urgent record is parked by the driver, in the second send slot.
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND2], u);
    ASSERT_EQ(send(a, std::string(1000, 'y')), 0);
    // The 2000 in-band bytes must join up with no '!' between them; the receive sets the urgent
    // byte aside for drv_take_urgent.
    EXPECT_EQ(recv(s, 2000), std::string(1000, 'x') + std::string(1000, 'y'));
    rscbufctl *got = nullptr;
    asf_callctl tc = ctl(s);
    ASSERT_EQ(drv(s)->ops.drv_take_urgent(drv(s), &got, &tc), 0);
    EXPECT_EQ(got->size, 1);
    EXPECT_EQ(got->p[0], '!');
    asf_callctl none = ctl(s);
    rscbufctl *again = nullptr;
    // One byte was sent, so a second take finds nothing and says so with -25579.
    EXPECT_EQ(drv(s)->ops.drv_take_urgent(drv(s), &again, &none), -1);
    EXPECT_EQ(none.asfcode, -25579);
    asf_assoc_buf_park(s, ASF_PARK_URGENT_RECV, got);
    // The accepting side sends no urgent data.
    rscbufctl *su = nullptr;
    ASSERT_EQ(asf_assoc_buf_take(s, ASF_PARK_URGENT_SEND, &su), 0);
    asf_callctl sc = ctl(s);
    // The call succeeds, but the test still holds su and parks it itself, unlike the client's
    // record above.
    EXPECT_EQ(drv(s)->ops.drv_send_urgent(drv(s), su, &sc), 0);
    asf_assoc_buf_park(s, ASF_PARK_URGENT_SEND, su);

    // The peer goes away in the middle: the sender fails, without SIGPIPE.
    asf_callctl k = ctl(s);
    ASSERT_EQ(drv(s)->ops.drv_close(drv(s), 0x8000, &k), 0);
    int32_t rc = 0;
    asf_callctl last{};
    // The first sends may succeed after the peer has closed, because the system accepts data
    // before it learns of that. The loop offers up to 1000 * 4000 bytes and stops at the first
    // failure.
    for (int i = 0; i < 1000 && rc == 0; ++i)
        rc = send(a, std::string(4000, 'z'), &last);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(last.asfcode, -25580);
    // The send record is back in its slot even though the connection is lost, so the close below
    // can release it.
    EXPECT_NE(a->bufs[ASF_SLOT_SEND], nullptr);
    asf_callctl ac = ctl(a);
    EXPECT_EQ(drv(a)->ops.drv_close(drv(a), 0, &ac), 0);
}

} // namespace
