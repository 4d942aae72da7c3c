// The direct transport path: rows found by the transport name, the transport record's
// flags and states through connect, listen, accept and close, the 28-byte saved record with
// an exported association's socket kept open, start and stop of the transports, inquiries.
#include "sl_fixture.h"

#include "net/asf_pack.h"

#include <fcntl.h>

#include <thread>

namespace {

using namespace sl_test;

// The lookup uses the part after the last bar and returns the row's index, or -1. Index 2, the TCP
// row, appears again as proto_index and in the saved record in the tests below.
TEST_F(Sl, DriverRowsByTransportName)
{
    struct row {
        const char *text;
        int32_t index;
        const char *why;
    } rows[] = {
        {"myhost|1526|soctcp", 2, "the TCP row"},
        {"h|s|socosi", 3, "the OSI row"},
        {"h|s|ipcpip", 0, "the local-pipe row"},
        {"h|s|ipcnmp", 1, "the named-pipe row"},
        {"h|s|vksoctcp", -1, "a server-directory protocol name is no transport name"},
        {"h|s|SOCTCP", -1, "names compare case-sensitively"},
        {"h|s|sqlmux", -1, "no row for the multiplexer"},
        {"soctcp", -1, "no bar at all"},
        {"h|s|", -1, "empty transport name"},
        {"a|b|c|soctcp", 2, "after the last bar"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(sl_drv_find(r.text), r.index) << r.why;
    EXPECT_EQ(sl_drv_find(nullptr), -1);
}

TEST_F(Sl, DriverConnectStatesAndFailures)
{
    // An address reference of another kind: success, nothing connected.
    asf_assoc *a = bound();
    target t("127.0.0.1|1|soctcp");
    t.ref.kind = 8;
    asf_callctl c = ctl(a);
    // The call creates the transport record and sets its connecting state, then stops there. The
    // association's driver context stays null because no endpoint was opened, so a caller cannot
    // take the zero result as proof of a connection.
    EXPECT_EQ(sl_drv_connect(&c, &t.req), 0);
    ASSERT_NE(transport(a), nullptr);
    EXPECT_EQ(transport(a)->state, SL_TR_ST_CONNECTING);
    EXPECT_EQ(transport(a)->flags, SL_TR_CONNECTING);
    EXPECT_EQ(transport(a)->drv.endpoint, nullptr);
    EXPECT_EQ(a->drvctx, nullptr);

    // No row: the positive 25507.
    asf_assoc *b = bound();
    target u("127.0.0.1|1|vksoctcp");
    asf_callctl d = ctl(b);
    EXPECT_EQ(sl_drv_connect(&d, &u.req), -1);
    EXPECT_EQ(d.asfcode, SL_E_NOROW);

    // A refused connect keeps the driver's code and marks the record failed.
    uint16_t port;
    // The listener is closed again at once, which leaves a port that refuses connections.
    int fd = raw_listener(&port);
    ::close(fd);
    asf_assoc *e = bound();
    target v(address(port));
    asf_callctl f = ctl(e);
    EXPECT_EQ(sl_drv_connect(&f, &v.req), -1);
    EXPECT_EQ(f.asfcode, ASF_DRV_E_CONNECT);
    EXPECT_EQ(transport(e)->state, SL_TR_ST_STOPPED);
    // The failed flag is added to the connecting flag and does not replace it, so the record still
    // tells which operation went wrong.
    EXPECT_EQ(transport(e)->flags, SL_TR_CONNECTING | SL_TR_FAILED);

    // Without a transport record, or without an association.
    asf_assoc *g = bound();
    // Binding alone creates no transport record. That is why the receive on this association gives
    // the same code as a close with no association at all.
    asf_callctl h = ctl(g);
    rscbufctl *none = nullptr;
    EXPECT_EQ(sl_drv_receive(&h, &none), -1);
    EXPECT_EQ(h.asfcode, ASF_E_NOASSOC);
    asf_callctl n = ctl(nullptr);
    EXPECT_EQ(sl_drv_close(&n, 0), -1);
    EXPECT_EQ(n.asfcode, ASF_E_NOASSOC);
}

// Follows one listener and one accepted connection through their whole life. The third argument of
// sl_drv_listen selects the action: 0 starts listening, 1 stops, 2 starts again on the existing
// record, and 7 is accepted with a zero result.
TEST_F(Sl, DriverListenAcceptTransferClose)
{
    asf_assoc *l = bound(ASF_KIND_LISTENER);
    target t("127.0.0.1||soctcp");
    asf_callctl c = ctl(l);
    ASSERT_EQ(sl_drv_listen(&c, &t.req, 0), 0) << c.asfcode;
    asf_transport *lt = transport(l);
    EXPECT_EQ(lt->state, SL_TR_ST_LISTENING);
    EXPECT_EQ(lt->flags, SL_TR_LISTENING);
    EXPECT_EQ(lt->proto_index, 2);
    EXPECT_STREQ(lt->drv.name, "soctcp");
    EXPECT_STREQ(lt->drv.kind, "socket");
    // The association's driver pointers lead into the transport record itself. They are valid only
    // as long as that record, which is why the close at the end must clear them.
    EXPECT_EQ(l->drvctx, &lt->drv);
    EXPECT_EQ(l->drvops, &lt->drv.ops);
    uint8_t addr[16];
    int32_t len = sizeof addr;
    // The listen address names no port, so the port actually in use is read back from the socket.
    // In an IPv4 socket address it occupies bytes 2 and 3 in network order, hence the copy from
    // offset 2 and ntohs.
    ASSERT_EQ(plat_getsockname(lt->drv.endpoint->handle, addr, &len), 0);
    uint16_t port;
    std::memcpy(&port, addr + 2, 2);
    port = ntohs(port);

    int peer = keep(raw_connect(port));
    ASSERT_GE(peer, 0);
    asf_assoc *s = bound(ASF_KIND_SERVER);
    asf_addr_desc *desc = nullptr;
    asf_callctl a = ctl(l);
    // The call runs on the listener's control block, while the new connection goes to the
    // association passed as the second argument. The control block must still name the listener
    // afterwards.
    ASSERT_EQ(sl_drv_accept(&a, s, &desc), 0) << a.asfcode;
    EXPECT_EQ(a.ascid, l);
    ASSERT_NE(desc, nullptr);
    // rfind with position 0 can match only at the start of the text, so this is a test for the
    // prefix. The remainder holds details of the peer that change from run to run.
    EXPECT_EQ(std::string(desc->addr->text).rfind("localhost|", 0), 0u) << desc->addr->text;
    // The descriptor is handed over to the caller, who has to free it.
    asf_addr_desc_free(desc);
    EXPECT_EQ(transport(s)->state, SL_TR_ST_ESTABLISHED);
    EXPECT_EQ(s->drvctx, &transport(s)->drv);
    // The accepted connection has its own endpoint. If it shared the listener's, closing one would
    // end the other.
    EXPECT_NE(transport(s)->drv.endpoint, lt->drv.endpoint);

    // The records keep six bytes of room in front of their data.
    rscbufctl *b = s->bufs[ASF_SLOT_SEND];
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->p_offset, SL_HEADER_SIZE);
    // The record is taken out of its slot before it is filled, so that the test holds it while it
    // writes. The size is then set to the number of data bytes, 5, without the six bytes of room
    // in front.
    asf_assoc_buf_take(s, ASF_PARK_SEND, &b);
    std::memcpy(b->p, "hello", 5);
    b->size = 5;
    asf_callctl sc = ctl(s);
    ASSERT_EQ(sl_drv_send(&sc, b), 0);
    EXPECT_EQ(raw_recv(peer, 5), "hello");
    ASSERT_TRUE(raw_send(peer, "back"));
    rscbufctl *r = nullptr;
    asf_callctl rc = ctl(s);
    ASSERT_EQ(sl_drv_receive(&rc, &r), 0);
    EXPECT_EQ(bytes(r->p, static_cast<size_t>(r->size)), "back");
    // The receive handed this record out, so it is parked again once its data has been checked.
    asf_assoc_buf_park(s, ASF_PARK_RECV, r);

    // Stop listening, then listen again at the same address.
    asf_callctl stop = ctl(l);
    // Stopping drops the endpoint but keeps the transport record, so lt stays valid and the next
    // listen must bring the same record back to the listening state.
    ASSERT_EQ(sl_drv_listen(&stop, nullptr, 1), 0);
    EXPECT_EQ(lt->state, SL_TR_ST_STOPPED);
    EXPECT_EQ(lt->drv.endpoint, nullptr);
    asf_callctl again = ctl(l);
    ASSERT_EQ(sl_drv_listen(&again, &t.req, 2), 0) << again.asfcode;
    EXPECT_EQ(lt->state, SL_TR_ST_LISTENING);
    ASSERT_NE(lt->drv.endpoint, nullptr);
    asf_callctl other = ctl(l);
    EXPECT_EQ(sl_drv_listen(&other, nullptr, 7), 0);

    // Close: the peer sees the end, the record is gone.
    asf_callctl k = ctl(s);
    ASSERT_EQ(sl_drv_close(&k, 0), 0);
    EXPECT_EQ(s->transport, nullptr);
    EXPECT_EQ(s->drvctx, nullptr);
    EXPECT_TRUE(raw_closed(peer));
}

// Moves a live connection from one association to another by way of a saved record. The order
// matters: the save marks the first association as exported, its close then leaves the socket
// alone, and only after that does the second association take the socket over.
TEST_F(Sl, DriverSaveKeepsTheSocketForTheRestore)
{
    uint16_t port;
    int lfd = keep(raw_listener(&port));
    asf_assoc *a = bound();
    target t(address(port));
    asf_callctl c = ctl(a);
    ASSERT_EQ(sl_drv_connect(&c, &t.req), 0) << c.asfcode;
    int peer = keep(raw_accept(lfd));
    // Noted now because the close below removes the transport record, after which the number could
    // no longer be looked up.
    int handle = transport(a)->drv.endpoint->handle;

    alignas(4) char area[64];
    asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
    asf_callctl s = ctl(a);
    ASSERT_EQ(sl_drv_save(&s, pk), 0);
    // The live record becomes exported, yet the saved state in w[1] is established. The saved
    // state is the one the restored association must start in, so it may not be the exported mark.
    EXPECT_EQ(transport(a)->state, SL_TR_ST_EXPORTED);
    // Seven words of four bytes make the 28 bytes of the transport's part. In order they begin
    // with the record's flags, its state and its row index.
    int32_t w[7];
    std::memcpy(w, area, sizeof w);
    EXPECT_EQ(w[0], static_cast<int32_t>(SL_TR_CONNECTING));
    EXPECT_EQ(w[1], SL_TR_ST_ESTABLISHED);
    EXPECT_EQ(w[2], 2);
    EXPECT_EQ(w[3], static_cast<int32_t>(transport(a)->drv.flags));
    EXPECT_EQ(w[4], ASF_PROTO_TCP);
    EXPECT_EQ(w[5], ASF_DEFAULT_BUFSIZE);
    EXPECT_EQ(w[6], 1);
    // Sixteen more bytes follow the seven words, 28 + 16 = 44 in all, which fits the 64-byte area.
    EXPECT_EQ(pk->used, SL_TR_SAVED_SIZE + 16);

    // The exported association's close keeps its socket.
    asf_callctl k = ctl(a);
    ASSERT_EQ(sl_drv_close(&k, 0), 0);
    // F_GETFD fails on a closed descriptor, so any other result shows that this one is still open.
    // The check on the peer then makes sure that the connection was not shut down either.
    EXPECT_NE(::fcntl(handle, F_GETFD), -1) << "the socket is still open";
    EXPECT_FALSE(raw_closed(peer, 100));

    asf_assoc *b = bound();
    // A second pack over the same memory reads the saved bytes from their start. The socket is
    // saved as a descriptor number, so the restore works here because this process still has it
    // open.
    asf_pack *in = asf_pack_new(0, 0, area, sizeof area);
    asf_callctl r = ctl(b);
    ASSERT_EQ(sl_drv_restore(&r, in), 0) << r.asfcode;
    asf_transport *bt = transport(b);
    EXPECT_EQ(bt->state, SL_TR_ST_ESTABLISHED);
    EXPECT_EQ(bt->proto_index, 2);
    EXPECT_STREQ(bt->drv.name, "soctcp");
    EXPECT_EQ(bt->drv.endpoint->handle, handle);
    EXPECT_EQ(b->drvctx, &bt->drv);
    rscbufctl *sb = nullptr;
    asf_assoc_buf_take(b, ASF_PARK_SEND, &sb);
    std::memcpy(sb->p, "moved", 5);
    sb->size = 5;
    asf_callctl sc = ctl(b);
    ASSERT_EQ(sl_drv_send(&sc, sb), 0);
    EXPECT_EQ(raw_recv(peer, 5), "moved");

    // No room, nothing to read, a row from nowhere.
    asf_pack *tiny = asf_pack_new(0, 0, area, 8);
    // Eight bytes are too few for the 28-byte record, so the same pack serves to make both the
    // save and the restore fail.
    asf_callctl f = ctl(b);
    EXPECT_EQ(sl_drv_save(&f, tiny), -1);
    EXPECT_EQ(f.asfcode, -1);
    EXPECT_EQ(f.oserr, 12);
    asf_assoc *e = bound();
    asf_callctl g = ctl(e);
    EXPECT_EQ(sl_drv_restore(&g, tiny), -1);
    EXPECT_EQ(g.asfcode, -1);
    alignas(4) char bad[SL_TR_SAVED_SIZE] = {};
    int32_t row = 9;
    // Offset 8 is the third word, the row index. All else is zero, so the index 9, which has no
    // row, is what the restore must reject, and it must leave no transport record behind on the
    // association.
    std::memcpy(bad + 8, &row, 4);
    asf_pack *odd = asf_pack_new(0, 0, bad, sizeof bad);
    asf_callctl h = ctl(e);
    EXPECT_EQ(sl_drv_restore(&h, odd), -1);
    EXPECT_EQ(h.asfcode, SL_E_NOROW);
    EXPECT_EQ(e->transport, nullptr);
    for (asf_pack *p : {pk, in, tiny, odd})
        asf_pack_free(p);
}

// The full initialisation comes first because the list of started transports hangs on the process
// block it creates. The rows then start and stop the transports directly on that block.
TEST_F(Sl, DriverStartAndStop)
{
    asf_request init{};
    asf_request_init(ASF_INIT, &init);
    init.u.init.flags = ASF_INIT_FULL;
    asf_callctl c{};
    ASSERT_EQ(ASF_Call(&c, &init), 0);
    asf_global *g = asf_global_get();
    ASSERT_NE(g, nullptr);

    struct row {
        std::vector<const char *> names;
        int32_t rc;
        int32_t code;
        const char *why;
    } rows[] = {
        {{""}, 0, 0, "one unnamed entry starts every transport"},
        {{"soctcp", "sqlmux"}, 0, 0, "the multiplexer is skipped"},
        {{"soctcp", "nosuch"}, -1, SL_E_NOROW, "a name without a row"},
        {{}, -1, ASF_E_BADARG, "no list"},
    };
    for (const auto &r : rows) {
        std::vector<asf_protocol_entry> list;
        for (const char *n : r.names) {
            asf_protocol_entry e{};
            e.name = n;
            list.push_back(e);
        }
        asf_init_params p{};
        p.flags = ASF_INIT_FULL;
        p.nprotocols = static_cast<int32_t>(list.size());
        // An empty list is passed as a null pointer with a count of 0, which is the case the last
        // row expects to be refused.
        p.protocols = list.empty() ? nullptr : list.data();
        asf_callctl k{};
        EXPECT_EQ(sl_drv_init_all(&k, &p), r.rc) << r.why;
        EXPECT_EQ(k.asfcode, r.code) << r.why;
        // The marker is checked in the failing rows too. A failed start still leaves it set, so
        // the stop below is needed after every row, and it returns the block to a state from which
        // the next row can begin.
        ASSERT_NE(g->transports_started, nullptr) << r.why;
        EXPECT_EQ(g->transports_started[0], 0x40) << r.why;
        asf_callctl t{};
        EXPECT_EQ(sl_drv_term_all(&t, nullptr), 0);
        EXPECT_EQ(g->transports_started, nullptr);
    }

    asf_request down{};
    asf_request_init(ASF_SHUTDOWN, &down);
    asf_callctl d{};
    EXPECT_EQ(ASF_Call(&d, &down), 0);
    // These parameters have no protocol list either, which gave ASF_E_BADARG in the table above.
    // Getting ASF_E_NOTINIT instead shows that the process block is looked for first.
    asf_init_params p{};
    p.flags = ASF_INIT_FULL;
    asf_callctl k{};
    EXPECT_EQ(sl_drv_init_all(&k, &p), -1);
    EXPECT_EQ(k.asfcode, ASF_E_NOTINIT) << "no process block to keep the marker";
}

TEST_F(Sl, DriverInquireAndControl)
{
    uint16_t port;
    int lfd = keep(raw_listener(&port));
    asf_assoc *a = bound();
    target t(address(port));
    asf_callctl c = ctl(a);
    ASSERT_EQ(sl_drv_connect(&c, &t.req), 0);
    keep(raw_accept(lfd));
    int32_t pair[2] = {-1, -1};
    // Kind 3 writes the handles through the pointer. A socket serves both directions, so the two
    // entries come out equal. Kind 1 sets the pointer itself to null, and kind 257 succeeds and
    // leaves it as it was.
    asf_handles_request h{3, pair};
    asf_callctl q = ctl(a);
    ASSERT_EQ(sl_drv_inquire(&q, &h), 0);
    EXPECT_EQ(pair[0], transport(a)->drv.endpoint->handle);
    EXPECT_EQ(pair[1], pair[0]);
    asf_handles_request one{1, pair};
    EXPECT_EQ(sl_drv_inquire(&q, &one), 0);
    EXPECT_EQ(one.pair, nullptr);
    asf_handles_request other{257, pair};
    EXPECT_EQ(sl_drv_inquire(&q, &other), 0);
    EXPECT_EQ(other.pair, pair);
    EXPECT_EQ(sl_drv_control(&q, nullptr), 0);

    // The session layer's inquiries on top.
    sl_inquiry nine{9, nullptr, nullptr, nullptr};
    asf_callctl s = ctl(a);
    EXPECT_EQ(sl_inquire(&s, &nine), 0);
    // This inquiry returns the address of the session's own flags and not a copy, so the pointer
    // is good only while the session exists.
    EXPECT_EQ(nine.flags, &session(a)->flags);
    sl_inquiry two{2, pair, nullptr, nullptr};
    EXPECT_EQ(sl_inquire(&s, &two), 0);
    sl_inquiry handles{3, pair, nullptr, nullptr};
    // The array still holds the handles from the first inquiry. Resetting it makes sure that the
    // value checked below was written by this call.
    pair[0] = pair[1] = -1;
    EXPECT_EQ(sl_inquire(&s, &handles), 0);
    EXPECT_EQ(pair[0], transport(a)->drv.endpoint->handle);
}

} // namespace
