// The kit's own client against the program over 127.0.0.1, through the association
// services as the SQL layer calls them: ASF_ASSOCOPEN to the server's directory entry (found
// through VELMORTASERVER in the server's own registry), the session messages at internal
// version 0 through ASF_SEND and ASF_RECEIVE, ASF_ASSOCRELEASE; and a wrong password, which
// ends the open with 7 and -951 in oserr.
#include "server_fixture.h"

#include "core/tcb.h"
#include "net/asf.h"
#include "net/asfc_records.h"
#include "platform/registry.h"

namespace {

using namespace srv_test;

asf_request request_for(int32_t service)
{
    asf_request r;
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

asf_callctl ctl_for(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = 5000;
    c.ascid = a;
    return c;
}

// An open request as the connection layer fills it: the default server, alice, database
// stores, one setting; the records it was given freed with it.
struct open_request {
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    evlist *env = asfc_evlist_new(2);
    uint8_t status[2] = {};
    asf_request req = request_for(ASF_ASSOCOPEN);

    explicit open_request(const char *password)
    {
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup("velmkit-0.1");
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 1;
        ci->cred.kind = 1;
        ci->cred.user = asfc_strdup("alice");
        ci->cred.password = asfc_strdup(password);
        ci->proto.version = -1;
        ci->proto.revision = -1;
        auto *o = static_cast<asf_connopts *>(item->ptr);
        o->kind = 11;
        o->primary = asfc_strdup("stores");
        env->names[0] = asfc_strdup("DBDATE");
        env->values[0] = asfc_strdup("Y4MD-");
        env->count = 1;
        req.u.open.address.kind = 7;
        req.u.open.attempts = 1;
        req.u.open.status = status;
        req.u.open.conninfo = ci;
        req.u.open.env = env;
        req.u.open.connitem = item;
    }
    ~open_request()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        asfc_evlist_free(env);
        // The peer's records belong to the association.
    }
    open_request(const open_request &) = delete;
    open_request &operator=(const open_request &) = delete;
};

// Sends a batch and receives until n bytes came: the bytes, or "!" and the code.
bytes round_trip(asf_assoc *a, const bytes &out, size_t n)
{
    asf_callctl c = ctl_for(a);
    asf_request g = request_for(ASF_GETBUFFER);
    if (ASF_Call(&c, &g) != 0)
        return "!get " + std::to_string(c.asfcode);
    rscbufctl *b = g.u.getbuffer.buf;
    std::memcpy(b->p, out.data(), out.size());
    b->size = static_cast<int32_t>(out.size());
    asf_request s = request_for(ASF_SEND);
    s.u.send.bufflag = -1;
    s.u.send.buf = b;
    if (ASF_Call(&c, &s) != 0)
        return "!send " + std::to_string(c.asfcode);
    bytes got;
    while (got.size() < n) {
        asf_request r = request_for(ASF_RECEIVE);
        if (ASF_Call(&c, &r) != 0)
            return "!receive " + std::to_string(c.asfcode);
        got.append(r.u.receive.buf->p, static_cast<size_t>(r.u.receive.buf->size));
    }
    return got;
}

TEST_F(Server, KitClientThroughTheAssociationServices)
{
    const char version_text[] = "9.0311.UC1";
    int port = start({"--version-number", "0", "--version-text", version_text});
    ASSERT_GT(port, 0);
    // The client reads the server's own directory entry.
    ::setenv(PLAT_REGISTRY_DIR_ENV, (dir + "/data/registry").c_str(), 1);
    ::setenv("VELMORTASERVER", "velmsrv", 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    {
        asf_callctl c = ctl_for(nullptr);
        asf_request init = request_for(ASF_INIT);
        init.u.init.flags = ASF_INIT_FULL;
        ASSERT_EQ(ASF_Call(&c, &init), 0) << c.asfcode;

        open_request good("secret");
        asf_callctl oc = ctl_for(nullptr);
        ASSERT_EQ(ASF_Call(&oc, &good.req), 0) << oc.asfcode << " " << oc.oserr << " " << oc.errstr;
        asf_assoc *a = good.req.u.open.assoc;
        ASSERT_NE(a, nullptr);
        ASSERT_NE(good.req.u.open.peer_conninfo, nullptr);
        EXPECT_EQ(good.req.u.open.peer_conninfo->capability, 0) << "no internal version";
        EXPECT_STREQ(good.req.u.open.peer_conninfo->version, version_text);

        const struct {
            const char *why;
            bytes sent, expected;
        } rows[] = {
            {"SQ_VERSION", hex("0035 000C"), hex("0035 000A") + version_text + hex("000C")},
            {"SQ_INFO item 6", hex("0051 0006 0016 0006 0006 0006") + "DBDATE" + hex("0005") +
                                   "Y4MD-" + hex("00 0000 0000 000C"),
             hex("000C")},
            {"SQ_INFO item 1", hex("0051 0001 0000 0000"),
             hex("0051 0002 000E 00000000") + version_text +
                 hex("0003 0004 00000001 0004 0004 00000000 0000")},
            {"SQ_TXSTATE", hex("0054 000C"), hex("0054 0000 000C")},
            {"an empty batch", hex("000C"), hex("000C")},
            {"SQ_EXIT", hex("0038"), hex("0038")},
        };
        for (const auto &r : rows)
            EXPECT_EQ(to_hex(round_trip(a, r.sent, r.expected.size())), to_hex(r.expected)) << r.why;
        asf_callctl rc = ctl_for(a);
        asf_request rel = request_for(ASF_ASSOCRELEASE);
        if (ASF_Call(&rc, &rel) != 0) {
            // The server may have closed first after SQ_EXIT.
            asf_request ab = request_for(ASF_ASSOCABORT);
            asf_callctl ac = ctl_for(a);
            EXPECT_EQ(ASF_Call(&ac, &ab), 0) << ac.asfcode;
        }

        open_request bad("wrong");
        asf_callctl bc = ctl_for(nullptr);
        EXPECT_EQ(ASF_Call(&bc, &bad.req), -1);
        EXPECT_EQ(bc.asfcode, ASF_REFUSED);
        EXPECT_EQ(bc.oserr, -951);

        asf_request down = request_for(ASF_SHUTDOWN);
        asf_callctl dc = ctl_for(nullptr);
        EXPECT_EQ(ASF_Call(&dc, &down), 0) << dc.asfcode;
    }
    clientrt_dll_main(RT_PROCESS_DETACH);
}

} // namespace
