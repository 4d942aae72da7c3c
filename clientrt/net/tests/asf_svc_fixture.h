// The association services over a scratch directory: the layer initialised through
// ASF_INIT, listeners on directory entries, open requests as the SQL layer fills them, and
// a kit server side that accepts, answers and echoes what it receives.
#ifndef CLIENTRT_NET_TESTS_ASF_SVC_FIXTURE_H
#define CLIENTRT_NET_TESTS_ASF_SVC_FIXTURE_H

#include "asfc_fixture.h"
#include "candidate_fixture.h"
#include "net/asf_assoc.h"
#include "net/sqli_svc.h"
#include "net/sl_session.h"
#include "platform/sockets.h"

#include <arpa/inet.h>

#include <string>
#include <thread>

namespace asf_svc_test {

// Drives the association services from both ends in one process, with each step going through
// ASF_Call on a control block from ctl_for and a request from req_for. SetUp initialises the
// layer; listen_on then starts a listener and publishes its real port in the directory, so that
// open can reach it by name. On the other end serve_one accepts, answers with a server_reply and
// echoes what round_trip sends, recording codes in a server_run. Opening and serving wait for each
// other, so tests put one of them on its own thread. TearDown shuts down a layer that is still up
// and clears the replaced hooks.
struct outcome_t {
    int32_t rc;
    asf_callctl ctl;
};

// A null association suits calls that are not made on an existing one, such as init, listen, open
// and shutdown; init and shutdown here also pass -1 as the timeout in place of the default.
inline asf_callctl ctl_for(asf_assoc *a, int32_t timeout = 5000)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = timeout;
    c.ascid = a;
    return c;
}

inline asf_request req_for(int32_t service)
{
    asf_request r;
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

// The port a kit listener listens on.
inline uint16_t port_of(asf_assoc *listener)
{
    // Every failure on the way yields 0, which listen_on reports as a test failure, since a bound
    // listener has a nonzero port.
    const asf_transport *t = sl_transport_of(listener);
    if (t == nullptr || t->drv.endpoint == nullptr)
        return 0;
    uint8_t addr[16];
    int32_t len = sizeof addr;
    if (plat_getsockname(t->drv.endpoint->handle, addr, &len) != 0)
        return 0;
    uint16_t pn;
    // The port follows the two-byte address family and is in network byte order: bytes 0x23 0x80
    // become 9088 after ntohs. Copying it out avoids an unaligned read.
    std::memcpy(&pn, addr + 2, 2);
    return ntohs(pn);
}

// The server's connection information and an accepting (sql 0) or refusing status.
struct server_reply {
    asf_conninfo *ci = nullptr;
    asf_connitem *status = nullptr;

    explicit server_reply(int32_t sql_error = 0)
    {
        // The reply owns both records until its destructor frees them, so it has to outlive the
        // respond call that borrows the pointers.
        ci = asf_conninfo_new();
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.0311");
        ci->stamp = asfc_strdup("stubsrv-0.1");
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 311;
        status = asf_connitem_new(ASFC_ITEM_STATUS);
        auto *st = static_cast<asf_connstatus *>(status->ptr);
        st->subkind = ASFC_STATUS_ERRORS;
        st->sql_error = sql_error;
    }
    ~server_reply()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(status);
    }
    // A copy would hold the same two pointers and free them a second time.
    server_reply(const server_reply &) = delete;
    server_reply &operator=(const server_reply &) = delete;
};

// One accepted connection served through ASF_Call: accept, respond (refusing with the SQL
// error when not 0), then each received buffer sent back until the peer goes.
struct server_run {
    // The start values differ from the success value 0, so a step that was never reached cannot be
    // mistaken for one that passed.
    int32_t accept_rc = -1, respond_rc = -1;
    int32_t accept_code = 1, respond_code = 1, last_code = 1;
    int32_t echoed = 0;
    std::string user, database, service;
    // Set once the accept succeeds and null again after serve_one's own abort. After a refusal, a
    // failed respond or a run without echo it still points at the association, which is then left
    // to the caller.
    asf_assoc *assoc = nullptr;
};

// Usually runs on a thread of its own; out is written without a lock, so read it only after
// joining that thread.
inline void serve_one(asf_assoc *listener, server_run *out, int32_t refuse_with = 0,
                      bool echo = true)
{
    asf_callctl c = ctl_for(listener);
    asf_request a = req_for(ASF_ASSOCACCEPT);
    uint8_t status[2] = {};
    a.u.accept.status = status;
    out->accept_rc = ASF_Call(&c, &a);
    out->accept_code = c.asfcode;
    if (out->accept_rc != 0)
        return;
    asf_assoc *s = a.u.accept.assoc;
    out->assoc = s;
    if (auto *ci = static_cast<asf_conninfo *>(a.u.accept.body[0]); ci != nullptr) {
        out->user = ci->cred.user != nullptr ? ci->cred.user : "";
        out->service = ci->service;
    }
    if (auto *item = static_cast<asf_connitem *>(a.u.accept.body[1]); item != nullptr) {
        auto *o = static_cast<asf_connopts *>(item->ptr);
        out->database = o->primary != nullptr ? o->primary : "";
    }
    server_reply reply(refuse_with);
    asf_callctl rc = ctl_for(s);
    asf_request r = req_for(ASF_ASSOCRESPOND);
    r.u.respond.refusal = refuse_with != 0 ? ASF_REFUSED : 0;
    r.u.respond.conninfo = reply.ci;
    r.u.respond.reply_status = reply.status;
    out->respond_rc = ASF_Call(&rc, &r);
    out->respond_code = rc.asfcode;
    // Returning here skips the abort below, which lets a test go on working with the accepted
    // association through out->assoc.
    if (out->respond_rc != 0 || refuse_with != 0 || !echo)
        return;
    for (;;) {
        asf_callctl x = ctl_for(s);
        asf_request rv = req_for(ASF_RECEIVE);
        if (ASF_Call(&x, &rv) != 0) {
            // Only a failed receive is recorded; if getting a buffer or sending ends the loop,
            // last_code keeps its 1.
            out->last_code = x.asfcode;
            break;
        }
        // The length comes from the buffer and not from a terminator, so zero bytes are echoed
        // too. The copy is taken before another buffer is requested.
        std::string data(rv.u.receive.buf->p, static_cast<size_t>(rv.u.receive.buf->size));
        asf_request g = req_for(ASF_GETBUFFER);
        asf_callctl y = ctl_for(s);
        if (ASF_Call(&y, &g) != 0)
            break;
        rscbufctl *b = g.u.getbuffer.buf;
        std::memcpy(b->p, data.data(), data.size());
        b->size = static_cast<int32_t>(data.size());
        asf_request sd = req_for(ASF_SEND);
        sd.u.send.bufflag = -1;
        sd.u.send.buf = b;
        if (ASF_Call(&y, &sd) != 0)
            break;
        ++out->echoed;
    }
    asf_callctl z = ctl_for(s);
    asf_request ab = req_for(ASF_ASSOCABORT);
    ASF_Call(&z, &ab);
    out->assoc = nullptr;
}

class Services : public srv_test::Candidates {
protected:
    void SetUp() override
    {
        srv_test::Candidates::SetUp();
        plat_resolver_reset();
        env.unset("VELMORTACONRETRY");
        asf_services_reset();
        init_layer();
    }
    void TearDown() override
    {
        // A test may have shut the layer down itself; a second shutdown would fail with
        // ASF_E_NOTINIT.
        if (asf_global_get() != nullptr) {
            asf_callctl c = ctl_for(nullptr, -1);
            asf_request r = req_for(ASF_SHUTDOWN);
            EXPECT_EQ(ASF_Call(&c, &r), 0) << c.asfcode;
        }
        // The hooks are process-wide, so they are put back for the next test, but only after the
        // shutdown has run with the ones the test chose.
        sqli_open_ops_set(nullptr);
        asf_services_reset();
        asfc_lower_set(nullptr);
        srv_test::Candidates::TearDown();
    }

    static void init_layer()
    {
        asf_callctl c = ctl_for(nullptr, -1);
        asf_request r = req_for(ASF_INIT);
        r.u.init.flags = ASF_INIT_FULL;
        // A failed ASSERT returns from this function only; the calling SetUp or test body carries
        // on.
        ASSERT_EQ(ASF_Call(&c, &r), 0) << c.asfcode;
    }

    // A listener on the directory entry NAME (kit TCP on 127.0.0.1, a port of the system's
    // choosing), whose entry then names the real port for the clients.
    asf_assoc *listen_on(const char *name, int32_t mode = 0)
    {
        add_server(name, "127.0.0.1", "0", "vxsoctcp");
        asf_callctl c = ctl_for(nullptr);
        asf_request r = req_for(ASF_LISTEN);
        // The name becomes an address text such as "@velmsrv". The request keeps only a pointer to
        // it, so the string stays in scope across the call.
        std::string text = std::string("@") + name;
        r.u.listen.kind = 0;
        r.u.listen.status = listen_status;
        r.u.listen.mode = mode;
        r.u.listen.address = {3, text.data()};
        r.u.listen.count = -1;
        r.u.listen.word = -1;
        EXPECT_EQ(ASF_Call(&c, &r), 0) << c.asfcode << " " << c.oserr;
        // The checks around this do not stop the test, so the result can be null and callers
        // should test it.
        asf_assoc *l = r.u.listen.listener;
        uint16_t port = l != nullptr ? port_of(l) : 0;
        EXPECT_NE(port, 0);
        add_server(name, "127.0.0.1", std::to_string(port), "vxsoctcp");
        return l;
    }

    // An open request as the SQL layer fills it: kind 7 (the default server) or kind 3 with
    // a text, one attempt.
    struct open_request {
        asfc_test::request r;
        asf_request req = req_for(ASF_ASSOCOPEN);
        // Filled with 9 beforehand so that a test can tell whether the call wrote to it.
        uint8_t status[2] = {9, 9};
        std::string text;

        open_request(const char *user, const char *password, const char *address = nullptr)
        {
            r.ci->capability = 311;
            asfc_test::request::set(r.ci->cred.user, user);
            asfc_test::request::set(r.ci->cred.password, password);
            r.ci->cred.kind = user != nullptr ? ASF_LOGIN_USER : ASF_LOGIN_NONE;
            r.ci->proto = asf_protoinfo{};
            r.ci->proto.version = -1;
            r.ci->proto.revision = -1;
            r.opts().kind = 11;
            req.u.open.address.kind = 7;
            if (address != nullptr) {
                text = address;
                // The request points into this object's own text and status, so the object must
                // stay where it is, uncopied, until the call is done.
                req.u.open.address = {3, text.data()};
            }
            req.u.open.attempts = 1;
            req.u.open.status = status;
            req.u.open.conninfo = r.ci;
            req.u.open.env = r.env;
            req.u.open.connitem = r.item;
        }
    };

    // The limit bounds only a peer that never answers; a loaded machine needs room before the
    // login's slow hash is checked and the reply sent.
    static outcome_t open(open_request &o, int32_t timeout = 20000)
    {
        outcome_t out{0, ctl_for(nullptr, timeout)};
        out.rc = ASF_Call(&out.ctl, &o.req);
        return out;
    }

    // Folds the outcome into one number, 0 or the layer's code, so that a test can compare it
    // directly.
    static int32_t release(asf_assoc *a)
    {
        asf_callctl c = ctl_for(a);
        asf_request r = req_for(ASF_ASSOCRELEASE);
        return ASF_Call(&c, &r) == 0 ? 0 : c.asfcode;
    }
    static int32_t abort_assoc(asf_assoc *a)
    {
        asf_callctl c = ctl_for(a);
        asf_request r = req_for(ASF_ASSOCABORT);
        return ASF_Call(&c, &r) == 0 ? 0 : c.asfcode;
    }

    // Sends data and receives the reply; the reply, or "!" and the code.
    static std::string round_trip(asf_assoc *a, const std::string &data)
    {
        // One control block serves all three calls in turn, so the code in the returned text
        // belongs to the step named before it.
        asf_callctl c = ctl_for(a);
        asf_request g = req_for(ASF_GETBUFFER);
        if (ASF_Call(&c, &g) != 0)
            return "!get " + std::to_string(c.asfcode);
        rscbufctl *b = g.u.getbuffer.buf;
        std::memcpy(b->p, data.data(), data.size());
        b->size = static_cast<int32_t>(data.size());
        asf_request s = req_for(ASF_SEND);
        s.u.send.bufflag = -1;
        s.u.send.buf = b;
        if (ASF_Call(&c, &s) != 0)
            return "!send " + std::to_string(c.asfcode);
        asf_request r = req_for(ASF_RECEIVE);
        if (ASF_Call(&c, &r) != 0)
            return "!receive " + std::to_string(c.asfcode);
        return std::string(r.u.receive.buf->p, static_cast<size_t>(r.u.receive.buf->size));
    }

    uint8_t listen_status[2] = {9, 9};
};

} // namespace asf_svc_test

#endif
