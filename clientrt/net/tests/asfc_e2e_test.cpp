// The connection establishment end to end over 127.0.0.1: a kit client and a kit listener
// in both request forms, the listener's parsed request against what the client sent, data
// after the exchange and a refusal's message at the client; and a scripted raw-socket peer
// (plain POSIX sockets) that checks the client's bytes against the hand-written request
// fixtures and answers with the hand-written reply fixtures, so that a misreading both kit
// sides share cannot pass.
#include "asfc_fixture.h"
#include "net/asfc_state.h"
#include "sl_fixture.h"

#include <algorithm>
#include <thread>

namespace {

using asfc_test::load_fixture;
using sl_test::raw_accept;
using sl_test::raw_listener;
using sl_test::raw_recv;
using sl_test::raw_send;

// Tests register associations in made and raw descriptors in fds instead of releasing them by
// hand, so an assertion that leaves a test early still leaves TearDown something to clean up from.
class EstablishE2e : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        asf_callctl c{};
        ASSERT_EQ(asfc_init(&c), 0);
        asf_wait_reset();
    }
    void TearDown() override
    {
        // Associations go first because closing them still needs the running layers; the base
        // class is torn down last, once everything allocated through the runtime has been given
        // back.
        for (asf_assoc *a : made)
            drop(a);
        for (int fd : fds)
            ::close(fd);
        asf_conn_layout_set(0, 0, 0);
        asf_drv_header_reserve_set(0);
        rt_test::Runtime::TearDown();
    }
    // Every call gets a freshly zeroed control record, so an asfcode or oserr seen afterwards
    // comes from that call and not from an earlier one on the same association.
    static asf_callctl ctl(asf_assoc *a)
    {
        asf_callctl c{};
        c.flags = ASF_CALL_SYNC;
        c.timeout = 10000;
        c.ascid = a;
        return c;
    }
    // The new association belongs to made. A test that drops one itself must also erase it from
    // the vector, as the scripted peer test does, or TearDown would free it a second time.
    asf_assoc *assoc(int32_t kind)
    {
        asf_callctl c{};
        asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
        EXPECT_NE(a, nullptr);
        made.push_back(a);
        return a;
    }
    // Takes an association down from the top layer to the bottom one: the connect state, then the
    // transport, then the record itself. The close results are ignored because this also runs on
    // associations whose connect failed or was refused.
    static void drop(asf_assoc *a)
    {
        asf_callctl c = ctl(a);
        if (asfc_state_of(a) != nullptr)
            asfc_close(&c, 10, nullptr);
        // Looked up only after the connect layer's close, so the transport is closed here just
        // when it is still attached at that point.
        if (sl_transport_of(a) != nullptr) {
            asf_callctl d = ctl(a);
            sl_drv_close(&d, 0);
        }
        asf_assoc_free(a);
    }

    // A kit listener on a port of the system's choosing.
    asf_assoc *listener(uint16_t *port)
    {
        // The middle field of the listen address, where address() puts a port, is left empty. The
        // port really bound is therefore read back from the socket and handed out through the
        // pointer.
        asf_assoc *l = assoc(ASF_KIND_LISTENER);
        asf_callctl c = ctl(l);
        asfc_listen_entry e{};
        std::strcpy(e.family, "vx");
        std::strcpy(e.transport, "soctcp");
        e.address = "127.0.0.1||soctcp";
        asf_listen_params lp{};
        lp.count = -1;
        lp.word = -1;
        EXPECT_EQ(asfc_listen(&c, &e, &lp), 0) << c.asfcode;
        // Sixteen bytes hold an IPv4 socket address, with the port at offset 2 in network byte
        // order. The bytes 0x1F 0x90 there become port 8080 after ntohs.
        uint8_t addr[16];
        int32_t len = sizeof addr;
        EXPECT_EQ(plat_getsockname(sl_transport_of(l)->drv.endpoint->handle, addr, &len), 0);
        uint16_t pn;
        std::memcpy(&pn, addr + 2, 2);
        *port = ntohs(pn);
        return l;
    }

    // The request of the end-to-end runs: option kind 11 with a database, an environment.
    static void e2e_request(asfc_test::request &r)
    {
        // The capability differs from the 1 that the request constructor sets and from the 7 that
        // serve answers with, so a value taken from the wrong record shows up in the comparison.
        r.ci->capability = 311;
        r.opts().kind = 11;
        // Entries are appended behind the DBPATH that the request constructor adds, so the
        // listener must see three variables in the order DBPATH, CLIENT_LOCALE, DBDATE.
        r.add_env("CLIENT_LOCALE", "en_US.819");
        r.add_env("DBDATE", "Y4MD-");
    }
    // The target keeps only a pointer into the address string, which must outlive the connect.
    // That is why the tests hold it in the local variable where instead of passing the result of
    // address() directly.
    static asfc_target target(const std::string &address, const char *password, int32_t form)
    {
        asfc_target t{};
        std::strcpy(t.family, "vx");
        std::strcpy(t.transport, "soctcp");
        t.server = "srv";
        t.database = "stores";
        t.address = address.c_str();
        t.login_kind = 1;
        t.user = "alice";
        t.password = password;
        t.form = form;
        return t;
    }
    static std::string address(uint16_t port)
    {
        return "127.0.0.1|" + std::to_string(port) + "|soctcp";
    }

    std::vector<asf_assoc *> made;
    std::vector<int> fds;
};

// The server's side of one exchange: accept, keep what was parsed, answer.
struct server_side {
    // Both results start as failures, so a step that the server thread never reached cannot pass
    // for a success.
    int32_t accept_rc = -1, respond_rc = -1;
    asf_callctl lc{}, sc{};
    asfc_accept_params ap{};
    asf_clientinfo got{};
    std::string data;
    // Starts as true so that the test fails if the search of the receive buffer never ran.
    bool recv_holds_password = true;

    // The records parsed by asfc_accept are owned here. The thread that fills this holder has to
    // be joined before the holder is read or destroyed.
    ~server_side()
    {
        asf_conninfo_free(ap.conninfo);
        asf_connitem_free(ap.connitem);
        asfc_evlist_free(ap.env);
        asf_clientinfo_free(&got);
    }
};

// Runs on its own thread, because asfc_connect in the test waits for the answer produced here. It
// asserts nothing itself but leaves results and error codes in out for the test to check after the
// join. A code of 0 accepts; any other value refuses with an error entry.
void serve(asf_assoc *l, asf_assoc *s, server_side *out, int32_t code, bool receive)
{
    out->lc = asf_callctl{};
    out->lc.flags = ASF_CALL_SYNC;
    out->lc.timeout = 10000;
    out->lc.ascid = l;
    asf_clientinfo_defaults(&out->got);
    out->accept_rc = asfc_accept(&out->lc, s, &out->ap, &out->got);
    if (out->accept_rc != 0)
        return;
    // The request's bytes, password included, are gone from the receive buffer.
    if (const sl_session *ss = sl_session_of(s); ss != nullptr && ss->mux != nullptr &&
                                                 ss->mux->recv != nullptr) {
        const rscbufctl *r = ss->mux->recv;
        // std::search returns the end of the range when nothing matches, so being unequal to the
        // end means the password is still there. Only the literal "secret" is looked for, so the
        // flag says nothing about other passwords.
        out->recv_holds_password =
            std::search(r->buff, r->buff + r->lbuff, "secret", "secret" + 6) != r->buff + r->lbuff;
    }
    asf_conninfo *ci = asf_conninfo_new();
    std::strcpy(ci->service, "srvexec");
    ci->version = asfc_strdup("9.40");
    ci->stamp = asfc_strdup("stubsrv-0.1");
    ci->protocol = asfc_strdup("sqli");
    ci->capability = 7;
    asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
    auto *st = static_cast<asf_connstatus *>(status->ptr);
    st->subkind = ASFC_STATUS_ERRORS;
    // The client is expected to report this -951 as its oserr. The entry's length of 12 counts the
    // characters of "no such user" without the terminator.
    if (code != 0) {
        st->sql_error = -951;
        st->nentries = 1;
        st->entries = static_cast<asf_errentry *>(asfc_alloc(sizeof(asf_errentry)));
        st->entries[0].length = 12;
        st->entries[0].message = asfc_strdup("no such user");
    }
    asfc_respond_params rp{code, -1, -1, ci, status, nullptr};
    asf_clientinfo mine{};
    // The answer goes out on the accepted association s with the same call options; the listener's
    // association was needed only for the accept.
    out->sc = out->lc;
    out->sc.ascid = s;
    out->respond_rc = asfc_respond(&out->sc, &rp, &mine);
    asf_conninfo_free(ci);
    asf_connitem_free(status);
    // In the refusal run the caller passes receive as false, since no data follows a refusal.
    if (out->respond_rc != 0 || !receive)
        return;
    asf_receive_params recv{};
    asf_callctl rc = out->sc;
    // The data is copied into out because the test looks at it only after this thread has ended.
    if (asfc_receive(&rc, &recv) == 0)
        out->data.assign(recv.buf->p, static_cast<size_t>(recv.buf->size));
}

TEST_F(EstablishE2e, KitClientAndKitListener)
{
    struct row {
        const char *why;
        const char *password;
        int32_t form;
        int32_t sent_form;
    } rows[] = {
        {"text form", "secret", 0, ASFC_FORM_TEXT},
        {"binary form", "secret", ASFC_FORM_BINARY, ASFC_FORM_BINARY},
        {"binary form by the password's blank", "a b", 0, ASFC_FORM_BINARY},
    };
    uint16_t port;
    asf_assoc *l = listener(&port);
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        asf_assoc *s = assoc(ASF_KIND_SERVER);
        server_side srv;
        // The accepting side is started before the connect, which cannot finish without an answer.
        // One listener serves all rows, while each row brings a fresh server and client
        // association.
        std::thread server(serve, l, s, &srv, 0, true);
        asf_assoc *a = assoc(ASF_KIND_CLIENT);
        asfc_test::request req;
        e2e_request(req);
        std::string where = address(port);
        asfc_target t = target(where, w.password, w.form);
        asf_callctl c = ctl(a);
        asf_clientinfo got{};
        asf_clientinfo_defaults(&got);
        int32_t rc = asfc_connect(&c, &t, &req.open, &req.info, &got, nullptr);
        EXPECT_EQ(rc, 0) << c.asfcode;
        if (rc == 0) {
            rscbufctl *b = a->bufs[ASF_SLOT_SEND];
            const std::string pw = w.password;
            EXPECT_EQ(std::search(b->buff, b->buff + b->lbuff, pw.begin(), pw.end()),
                      b->buff + b->lbuff)
                << "the request's copy in the send buffer is wiped";
            // The first data reuses the send buffer that carried the request, writing at p as the
            // exchange left it.
            std::memcpy(b->p, "ping", 4);
            b->size = 4;
            asf_send_params sp{-1, b};
            asf_callctl d = ctl(a);
            EXPECT_EQ(asfc_send(&d, &sp), 0) << d.asfcode;
        }
        // Joined before the first ASSERT, because a failing ASSERT returns from the test and
        // destroying a thread that is still joinable ends the process. The join also makes the
        // thread's writes to srv visible here.
        server.join();
        ASSERT_EQ(srv.accept_rc, 0) << srv.lc.asfcode;
        ASSERT_EQ(srv.respond_rc, 0) << srv.sc.asfcode;
        EXPECT_EQ(srv.ap.form, w.sent_form);
        // The row with "a b" is left out because serve searches for "secret" only, and the check
        // would pass there without showing anything.
        if (std::strcmp(w.password, "secret") == 0) {
            EXPECT_FALSE(srv.recv_holds_password);
        }
        const asf_conninfo *ci = srv.ap.conninfo;
        ASSERT_NE(ci, nullptr);
        EXPECT_STREQ(ci->service, "srvexec");
        EXPECT_STREQ(ci->version, "9.250");
        EXPECT_STREQ(ci->stamp, ASFC_PRODUCT_STAMP);
        EXPECT_STREQ(ci->protocol, "sqli");
        EXPECT_EQ(ci->capability, 311);
        EXPECT_STREQ(ci->cred.user, "alice");
        EXPECT_STREQ(ci->cred.password, w.password);
        ASSERT_NE(srv.ap.connitem, nullptr);
        const auto &o = *static_cast<const asf_connopts *>(srv.ap.connitem->ptr);
        EXPECT_EQ(o.kind, 11);
        EXPECT_STREQ(o.server, "srv");
        EXPECT_STREQ(o.primary, "stores");
        ASSERT_NE(srv.ap.env, nullptr);
        ASSERT_EQ(srv.ap.env->count, 3);
        const char *names[] = {"DBPATH", "CLIENT_LOCALE", "DBDATE"};
        const char *values[] = {"//srv", "en_US.819", "Y4MD-"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(srv.ap.env->names[i], names[i]);
            EXPECT_STREQ(srv.ap.env->values[i], values[i]);
        }
        // The number is the fixed value that the request constructor stores, not the id of the
        // running process, so it can be compared exactly.
        EXPECT_EQ(srv.got.words[1], 0x1234) << "the client's process id";
        const std::string host = srv.got.texts[0] != nullptr ? srv.got.texts[0] : "";
        EXPECT_TRUE(host == "localhost" || host == "127.0.0.1") << host;
        EXPECT_EQ(srv.data, "ping");
        // An accepted exchange leaves both ends in state 20, while the refusal further down leaves
        // both in state 100.
        EXPECT_EQ(asfc_state_of(a)->state, 20);
        EXPECT_EQ(asfc_state_of(s)->state, 20);
        ASSERT_NE(req.open.peer_conninfo, nullptr);
        EXPECT_STREQ(req.open.peer_conninfo->stamp, "stubsrv-0.1");
        EXPECT_EQ(req.open.peer_conninfo->capability, 7);
        asf_callctl k = ctl(a);
        EXPECT_EQ(asfc_close(&k, 1, nullptr), 0) << k.asfcode;
        // The peer's records arrive through the open parameters, but the request's destructor
        // frees only the records it built, so the test releases these itself.
        asf_conninfo_free(req.open.peer_conninfo);
        asf_connitem_free(req.open.reply_connitem);
        asf_clientinfo_free(&got);
    }

    // A refusal's message reaches the client.
    asf_assoc *s = assoc(ASF_KIND_SERVER);
    server_side srv;
    std::thread server(serve, l, s, &srv, ASF_REFUSED, false);
    asf_assoc *a = assoc(ASF_KIND_CLIENT);
    asfc_test::request req;
    e2e_request(req);
    std::string where = address(port);
    asfc_target t = target(where, "secret", 0);
    asf_callctl c = ctl(a);
    EXPECT_EQ(asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr), -1);
    EXPECT_EQ(c.asfcode, ASF_REFUSED);
    EXPECT_EQ(c.oserr, -951);
    EXPECT_EQ(asfc_state_of(a)->state, 100);
    // Only a close is useful now; the listener waits for it.
    asf_callctl k = ctl(a);
    EXPECT_EQ(asfc_close(&k, 10, nullptr), 0);
    // Joining before the close would leave this thread waiting for a server that is itself waiting
    // for the client to close.
    server.join();
    // The status item is delivered although the connect returned -1, so a caller has to read and
    // free it on the refusal path as well.
    ASSERT_NE(req.open.reply_connitem, nullptr);
    const auto *st = static_cast<const asf_connstatus *>(req.open.reply_connitem->ptr);
    ASSERT_EQ(st->nentries, 1);
    EXPECT_EQ(std::string(st->entries[0].message, 12), "no such user");
    EXPECT_EQ(srv.respond_rc, 0) << srv.sc.asfcode;
    EXPECT_EQ(asfc_state_of(s)->state, 100);
    asf_conninfo_free(req.open.peer_conninfo);
    asf_connitem_free(req.open.reply_connitem);
}

TEST_F(EstablishE2e, ScriptedPeerWithTheHandWrittenFixtures)
{
    struct row {
        const char *why;
        const char *password;
        uint8_t mux;
        // All rows connect with form 0, so the password alone decides which of the two request
        // fixtures applies.
        const char *request_fixture;   // what the peer must receive, header included
        // The accepting replies go out under type 2 and the refusal under type 3.
        int type;                      // of the peer's answer
        const char *reply_fixture;
        int32_t rc, asfcode, oserr;
    } rows[] = {
        {"text form, accepted", nullptr, 0, "text_request_header", 2, "reply_accept", 0, 0, 0},
        {"binary form, accepted", "a b", 1, "binary_request_header", 2, "reply_accept", 0, 0, 0},
        {"text form, refused", nullptr, 0, "text_request_header", 3, "reply_refused", -1,
         ASF_REFUSED, -951},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        const asfc_test::bytes expected = load_fixture(w.request_fixture);
        const asfc_test::bytes answer = load_fixture(w.reply_fixture);
        uint16_t port;
        int lfd = raw_listener(&port);
        // TearDown closes the listening socket; the accepted one belongs to the peer thread, which
        // closes it.
        fds.push_back(lfd);
        std::string got;
        // The lambda captures by reference, so got, expected, answer and the row must stay alive
        // until the join. If the accept fails, got stays empty and the comparison below fails.
        std::thread peer([&] {
            int fd = raw_accept(lfd);
            if (fd < 0)
                return;
            got = raw_recv(fd, expected.size());
            std::string out = sl_test::header(static_cast<int>(answer.size()) + 6, w.type, 61, 4096);
            out.append(answer.begin(), answer.end());
            raw_send(fd, out);
            sl_test::raw_closed(fd, 2000);
            ::close(fd);
        });
        asf_assoc *a = assoc(ASF_KIND_CLIENT);
        // Protocol version and revision keep the constructor's -1, so matching the fixture also
        // shows that the connect fills in its defaults.
        asfc_test::request req;
        std::string where = address(port);
        asfc_target t = target(where, w.password, 0);
        t.options.mux = w.mux;
        asf_callctl c = ctl(a);
        int32_t rc = asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr);
        // Dropped before the join so that the client's end is closed while the peer is still in
        // raw_closed. The drop uses control records of its own, so c keeps the codes of the
        // connect for the checks below.
        drop(a);
        std::erase(made, a);
        peer.join();
        EXPECT_EQ(asfc_test::bytes(got.begin(), got.end()), expected);
        EXPECT_EQ(rc, w.rc) << c.asfcode;
        EXPECT_EQ(c.asfcode, w.asfcode);
        EXPECT_EQ(c.oserr, w.oserr);
        if (w.rc == 0) {
            ASSERT_NE(req.open.peer_conninfo, nullptr);
            EXPECT_STREQ(req.open.peer_conninfo->stamp, "stubsrv-0.1");
        }
        asf_conninfo_free(req.open.peer_conninfo);
        asf_connitem_free(req.open.reply_connitem);
    }
}

} // namespace
