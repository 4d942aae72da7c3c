// The accepting side's login check through ASF_Call: at accept (listen mode 1) or later by
// ASF_VERIFY (mode 0x1000000), against the platform user table, with the error texts that
// name the user and never the password; the control selectors of the protocol layer; the
// server list; the save and restore of an association's protocol records; shutdown.
#include "asf_svc_fixture.h"
#include "core/user_emulation.h"
#include "net/asf_pack.h"
#include "net/net_support.h"
#include "platform/user_table.h"

#include <atomic>
#include <sys/stat.h>

namespace {

using namespace asf_svc_test;

// The clock stands still while an attempt runs and jumps far ahead when one fails, so each
// attempt has the whole limit and a client's slice is spent after one attempt: a client
// whose server went away does not try again.
std::atomic<int32_t> ticks{1000};
const sqli_open_ops one_attempt = {
    [](int32_t *s) {
        *s = ticks.load();
        return 0;
    },
    [](int32_t) {},
    [](asf_callctl *ctl, const asfc_target *target, asf_open_params *open,
       const asf_clientinfo *info, asf_clientinfo *received, asf_assoc *share) {
        const int32_t r = asfc_connect(ctl, target, open, info, received, share);
        if (r != 0)
            ticks += 100;
        return r;
    },
    asfc_connect_finish, asfc_close, srv_resolve};

class Verify : public Services {
protected:
    void SetUp() override
    {
        Services::SetUp();
        char line[PLAT_USER_LINE_MAX];
        ASSERT_GT(plat_user_table_entry("anna", "pw1", PLAT_USER_MIN_ITERATIONS, line, sizeof line), 0);
        std::string path = files_.write("users", line).string();
        ::chmod(path.c_str(), 0600);
        env.set(NT_USER_TABLE_SETTING, path);
        env.unset(ASF_TRUSTED_HOSTS_SETTING);
        env.set("VELMORTASERVER", "velmsrv");
        sqli_open_ops_set(&one_attempt);
    }

    // A client on a thread of its own that opens with the login and aborts what it got.
    static void client(const char *service, const char *user, const char *password)
    {
        open_request o(user, password);
        std::strcpy(o.r.ci->service, service);
        asf_callctl c = ctl_for(nullptr, 2000);
        ASF_Call(&c, &o.req);
        if (asf_assoc_valid(o.req.u.open.assoc))
            abort_assoc(o.req.u.open.assoc);
    }

    kit_test::scratch_dir files_{"asfverify"};
};

TEST_F(Verify, LoginCheckedAtAcceptOrLater)
{
    struct row {
        const char *why;
        int32_t mode;
        const char *service, *user, *password;
        int32_t accept_code, verify_code, oserr;
        const char *errstr;
    } rows[] = {
        {"at accept, right password", 1, "srvexec", "anna", "pw1", 0, -1, 0, ""},
        {"at accept, wrong password", 1, "srvexec", "anna", "bad", ASF_FAILED, -1, -951, "anna"},
        {"at accept, no password over TCP", 1, "vkutil", "anna", nullptr, ASF_FAILED, -1, -956,
         "(anna@localhost)"},
        {"later, right password", 0x1000000, "srvexec", "anna", "pw1", 0, 0, 0, ""},
        {"later, wrong password", 0x1000000, "srvexec", "anna", "bad", 0, ASF_FAILED, -951, "anna"},
        {"not checked", 0, "srvexec", "anna", "bad", 0, -1, 0, ""},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        asf_assoc *l = listen_on("velmsrv", w.mode);
        ASSERT_NE(l, nullptr);
        std::thread peer(client, w.service, w.user, w.password);
        asf_callctl c = ctl_for(l);
        asf_request a = req_for(ASF_ASSOCACCEPT);
        uint8_t status[2] = {};
        a.u.accept.status = status;
        int32_t rc = ASF_Call(&c, &a);
        EXPECT_EQ(c.asfcode, w.accept_code);
        EXPECT_EQ(rc, w.accept_code == 0 ? 0 : -1);
        asf_assoc *s = a.u.accept.assoc;
        ASSERT_TRUE(asf_assoc_valid(s));
        int32_t oserr = c.oserr;
        std::string errstr = c.errstr;
        if (w.verify_code >= 0) {
            asf_callctl v = ctl_for(s);
            asf_request r = req_for(ASF_VERIFY);
            // The request's empty login becomes the current user's.
            asf_credential login{};
            r.u.verify.login = &login;
            EXPECT_EQ(ASF_Call(&v, &r), w.verify_code == 0 ? 0 : -1);
            EXPECT_EQ(v.asfcode, w.verify_code);
            EXPECT_EQ(login.kind, ASF_LOGIN_OSUSER);
            char me[257];
            ASSERT_EQ(os_login_name(me, sizeof me), 0);
            EXPECT_STREQ(login.user, me);
            oserr = v.oserr;
            errstr = v.errstr;
        }
        EXPECT_EQ(oserr, w.oserr);
        EXPECT_EQ(errstr, w.errstr);
        if (w.oserr == 0 && w.mode != 0) {
            EXPECT_STREQ(s->st.peer_identity.peer_user, "anna");
        }
        // The peer identity through selector 3 names the peer's host.
        asf_request q = req_for(ASF_CONTROL);
        asf_identity *id = nullptr;
        q.u.control.option = 3;
        q.u.control.value = &id;
        asf_callctl qc = ctl_for(s);
        EXPECT_EQ(ASF_Call(&qc, &q), 0);
        ASSERT_NE(id, nullptr);
        EXPECT_STREQ(id->host, "localhost");
        EXPECT_EQ(abort_assoc(s), 0);
        EXPECT_EQ(abort_assoc(l), 0);
        peer.join();
        EXPECT_EQ(asf_global_get()->servers.count, 0);
        EXPECT_EQ(asf_global_get()->listeners.count, 0);
    }
}

TEST_F(Verify, ControlSelectorsOfTheProtocolLayer)
{
    asf_assoc *l = listen_on("velmsrv");
    std::thread peer(client, "srvexec", "anna", "pw1");
    asf_callctl c = ctl_for(l);
    asf_request a = req_for(ASF_ASSOCACCEPT);
    ASSERT_EQ(ASF_Call(&c, &a), 0);
    asf_assoc *s = a.u.accept.assoc;

    auto control = [](asf_assoc *on, int32_t option, void *value) {
        asf_request q = req_for(ASF_CONTROL);
        q.u.control.option = option;
        q.u.control.value = value;
        asf_callctl qc = ctl_for(on);
        return ASF_Call(&qc, &q) == 0 ? 0 : qc.asfcode;
    };
    void *out = &out;
    // The candidate slot only for opened and listening associations.
    EXPECT_EQ(control(s, 7, &out), 0);
    EXPECT_EQ(out, nullptr);
    srv_candidate **slot = nullptr;
    EXPECT_EQ(control(l, 7, &slot), 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ((*slot)->server, "velmsrv");
    asf_conninfo **ci = nullptr;
    EXPECT_EQ(control(s, 5, &ci), 0);
    ASSERT_NE(*ci, nullptr);
    EXPECT_STREQ((*ci)->cred.user, "anna");
    for (int32_t nothing : {259, 261, 263}) {
        out = &out;
        EXPECT_EQ(control(s, nothing, &out), 0) << nothing;
        EXPECT_EQ(out, &out) << nothing;
    }
    // The connect layer answers the rest: item 2 is the protocol information.
    asf_protoinfo *pi = nullptr;
    EXPECT_EQ(control(s, 2, &pi), 0);
    ASSERT_NE(pi, nullptr);
    EXPECT_STREQ(pi->transport, "soctcp");
    EXPECT_EQ(control(s, 5, nullptr), ASF_E_BADARG);

    server_reply reply;
    asf_request r = req_for(ASF_ASSOCRESPOND);
    r.u.respond.conninfo = reply.ci;
    r.u.respond.reply_status = reply.status;
    asf_callctl sc = ctl_for(s);
    EXPECT_EQ(ASF_Call(&sc, &r), 0) << sc.asfcode;
    peer.join();
    EXPECT_EQ(abort_assoc(s), 0);
}

TEST_F(Verify, ServerListOnlyWhenAsked)
{
    add_server("velmsrv", "127.0.0.1", "9088", "vxsoctcp");
    asf_request r = req_for(ASF_SRVLIST);
    auto *untouched = reinterpret_cast<srv_candidate_list *>(&r);
    r.u.srvlist.mode = 1;
    r.u.srvlist.list = untouched;
    asf_callctl c = ctl_for(nullptr);
    EXPECT_EQ(ASF_Call(&c, &r), 0);
    EXPECT_EQ(r.u.srvlist.list, untouched);
    r.u.srvlist.mode = 0;
    r.u.srvlist.address.kind = 7;
    EXPECT_EQ(ASF_Call(&c, &r), 0) << c.asfcode;
    ASSERT_NE(r.u.srvlist.list, nullptr);
    EXPECT_EQ(r.u.srvlist.list->count, 1);
    EXPECT_STREQ(r.u.srvlist.list->slots[0].server, "velmsrv");
    asf_srvlist_free(r.u.srvlist.list);
}

TEST_F(Verify, SaveAndRestoreCarryThePeersRecords)
{
    asf_assoc *l = listen_on("velmsrv", 1);
    std::thread peer(client, "srvexec", "anna", "pw1");
    asf_callctl c = ctl_for(l);
    asf_request a = req_for(ASF_ASSOCACCEPT);
    ASSERT_EQ(ASF_Call(&c, &a), 0) << c.asfcode;
    asf_assoc *s = a.u.accept.assoc;

    alignas(8) static char area[4096];
    asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
    ASSERT_NE(pk, nullptr);
    asf_callctl sc = ctl_for(s);
    ASSERT_EQ(sqli_assoc_save(&sc, &s->st, pk), 0) << sc.asfcode;
    asf_pack_free(pk);

    asf_callctl nc = ctl_for(nullptr);
    asf_assoc *copy = asf_assoc_new(&nc, ASF_KIND_SERVER, nullptr);
    nc.ascid = copy;
    pk = asf_pack_new(0, 0, area, sizeof area);
    ASSERT_EQ(sqli_assoc_restore(&nc, &copy->st, pk), 0) << nc.asfcode;
    asf_pack_free(pk);
    ASSERT_NE(copy->st.peer_conninfo, nullptr);
    EXPECT_STREQ(copy->st.peer_conninfo->service, "srvexec");
    EXPECT_STREQ(copy->st.peer_conninfo->cred.user, "anna");
    EXPECT_EQ(copy->st.peer_conninfo->cred.password, nullptr);   // never carried
    EXPECT_EQ(copy->st.peer_conninfo->capability, 311);
    EXPECT_STREQ(copy->st.peer_identity.host, "localhost");
    EXPECT_STREQ(copy->st.peer_identity.peer_user, "anna");
    EXPECT_EQ(copy->st.peer_identity.pid, s->st.peer_identity.pid);
    // A server association's option item and environment list come along.
    ASSERT_NE(s->st.connitem, nullptr);
    ASSERT_NE(copy->st.connitem, nullptr);
    EXPECT_EQ(copy->st.connitem->kind, ASFC_ITEM_OPTIONS);
    const auto *was = static_cast<const asf_connopts *>(s->st.connitem->ptr);
    const auto *opts = static_cast<const asf_connopts *>(copy->st.connitem->ptr);
    ASSERT_NE(opts, nullptr);
    EXPECT_EQ(opts->kind, was->kind);
    EXPECT_EQ(opts->flags, was->flags);
    EXPECT_STREQ(opts->primary, was->primary);
    ASSERT_NE(s->st.env, nullptr);
    ASSERT_NE(copy->st.env, nullptr);
    ASSERT_GT(s->st.env->count, 0);
    ASSERT_EQ(copy->st.env->count, s->st.env->count);
    for (int32_t i = 0; i < s->st.env->count; ++i) {
        EXPECT_STREQ(copy->st.env->names[i], s->st.env->names[i]) << i;
        EXPECT_STREQ(copy->st.env->values[i], s->st.env->values[i]) << i;
    }

    // A stream cut short restores nothing and leaves no memory behind.
    long live = rt_test::live.load();
    for (int32_t cut : {0, 3, 12, 40}) {
        asf_callctl xc = ctl_for(nullptr);
        asf_assoc *x = asf_assoc_new(&xc, ASF_KIND_SERVER, nullptr);
        xc.ascid = x;
        asf_pack *short_pk = asf_pack_new(0, 0, area, cut);
        EXPECT_EQ(sqli_assoc_restore(&xc, &x->st, short_pk), -1) << cut;
        asf_pack_free(short_pk);
        asf_callctl rc = ctl_for(x);
        sqli_svc_release(&rc, &x->st, ASF_ASSOCABORT, nullptr);
        asf_assoc_free(x);
    }
    EXPECT_EQ(rt_test::live.load(), live);

    asf_callctl rc = ctl_for(copy);
    EXPECT_EQ(sqli_svc_release(&rc, &copy->st, ASF_ASSOCABORT, nullptr), 0);
    EXPECT_EQ(asf_assoc_free(copy), 0);
    // The saved association is handed over: only an abort ends it here.
    EXPECT_EQ(abort_assoc(s), 0);
    EXPECT_EQ(abort_assoc(l), 0);
    peer.join();
}

// A listener that checks logins at accept, handed over through ASF_L and taken over again,
// checks them there as before: a wrong password is refused, the right one accepted.
TEST_F(Verify, ListenerTakenOverChecksLoginsAsBefore)
{
    for (const char *v : {"ASF_G", "ASF_C", "ASF_S", "ASF_L"})
        env.unset(v);
    asf_assoc *l = listen_on("velmsrv", 1);
    ASSERT_NE(l, nullptr);
    asf_callctl c = ctl_for(nullptr, -1);
    asf_request down = req_for(ASF_SHUTDOWN);
    down.u.shutdown.flags = 1;
    ASSERT_EQ(ASF_Call(&c, &down), 0) << c.asfcode;
    uint8_t listener_status[2] = {};
    asf_request init = req_for(ASF_INIT);
    init.u.init.flags = ASF_INIT_FULL | ASF_INIT_INHERIT;
    init.u.init.listener_status = listener_status;
    ASSERT_EQ(ASF_Call(&c, &init), 0) << c.asfcode;
    asf_assoc *back = init.u.init.listener;
    ASSERT_NE(back, nullptr);

    struct row {
        const char *password;
        int32_t code, oserr;
    } rows[] = {{"bad", ASF_FAILED, -951}, {"pw1", 0, 0}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.password);
        std::thread peer(client, "srvexec", "anna", w.password);
        asf_callctl ac = ctl_for(back);
        asf_request a = req_for(ASF_ASSOCACCEPT);
        uint8_t status[2] = {};
        a.u.accept.status = status;
        EXPECT_EQ(ASF_Call(&ac, &a), w.code == 0 ? 0 : -1);
        EXPECT_EQ(ac.asfcode, w.code);
        EXPECT_EQ(ac.oserr, w.oserr);
        if (asf_assoc_valid(a.u.accept.assoc)) {
            EXPECT_EQ(abort_assoc(a.u.accept.assoc), 0);
        }
        peer.join();
    }
    EXPECT_EQ(abort_assoc(back), 0);
}

// A server association whose login is to be checked later is taken over with that still to
// do; without the password, which never travels, the check in the taking program refuses.
TEST_F(Verify, LoginLeftToCheckIsNotPassedAfterTheTakeOver)
{
    asf_assoc *l = listen_on("velmsrv", 0x1000000);
    std::thread peer(client, "srvexec", "anna", "pw1");
    asf_callctl c = ctl_for(l);
    asf_request a = req_for(ASF_ASSOCACCEPT);
    ASSERT_EQ(ASF_Call(&c, &a), 0) << c.asfcode;
    asf_assoc *s = a.u.accept.assoc;

    alignas(8) static char area[4096];
    asf_pack *pk = asf_pack_new(0, 0, area, sizeof area);
    asf_callctl sc = ctl_for(s);
    ASSERT_EQ(sqli_assoc_save(&sc, &s->st, pk), 0) << sc.asfcode;
    asf_pack_free(pk);
    asf_callctl nc = ctl_for(nullptr);
    asf_assoc *copy = asf_assoc_new(&nc, ASF_KIND_SERVER, nullptr);
    nc.ascid = copy;
    pk = asf_pack_new(0, 0, area, sizeof area);
    ASSERT_EQ(sqli_assoc_restore(&nc, &copy->st, pk), 0) << nc.asfcode;
    asf_pack_free(pk);
    EXPECT_EQ(copy->st.verify_kind, 0x1000000);

    asf_callctl vc = ctl_for(copy);
    EXPECT_EQ(sqli_svc_verify(&vc, &copy->st, nullptr), -1);
    EXPECT_EQ(vc.asfcode, ASF_FAILED);

    asf_callctl rc = ctl_for(copy);
    EXPECT_EQ(sqli_svc_release(&rc, &copy->st, ASF_ASSOCABORT, nullptr), 0);
    EXPECT_EQ(asf_assoc_free(copy), 0);
    EXPECT_EQ(abort_assoc(s), 0);
    EXPECT_EQ(abort_assoc(l), 0);
    peer.join();
}

TEST_F(Verify, ShutdownAbortsWhatIsLeft)
{
    asf_assoc *l = listen_on("velmsrv");
    server_run run;
    std::thread server(serve_one, l, &run, 0, false);
    open_request o("anna", "pw1");
    ASSERT_EQ(open(o).rc, 0);
    server.join();
    ASSERT_TRUE(asf_assoc_valid(run.assoc));
    EXPECT_EQ(asf_global_get()->clients.count, 1);
    EXPECT_EQ(asf_global_get()->servers.count, 1);
    EXPECT_EQ(asf_global_get()->listeners.count, 1);
    asf_callctl c = ctl_for(nullptr, -1);
    asf_request r = req_for(ASF_SHUTDOWN);
    EXPECT_EQ(ASF_Call(&c, &r), 0) << c.asfcode;
    EXPECT_EQ(asf_global_get(), nullptr);
    EXPECT_FALSE(asf_assoc_valid(l));
    EXPECT_FALSE(asf_assoc_valid(run.assoc));
    EXPECT_FALSE(asf_assoc_valid(o.req.u.open.assoc));
    // The process identity and the lists are gone with the process block; a second
    // shutdown has nothing to work on, and the bodies need the block.
    EXPECT_EQ(ASF_Call(&c, &r), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOTINIT);
    asf_init_params ip{};
    ip.flags = ASF_INIT_FULL;
    EXPECT_EQ(sqli_svc_init(&c, &ip), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOTINIT);
    EXPECT_EQ(sqli_svc_shutdown(&c), -1);
    init_layer();
    ASSERT_NE(sqli_process_identity(), nullptr);
    EXPECT_EQ(sqli_process_identity()->pid, static_cast<int32_t>(getpid()));
}

} // namespace
