// The association services through ASF_Call over 127.0.0.1: a kit listener on a directory
// entry, accept and respond on a thread of the test, an open through the default server,
// the buffer protocol, release and abort, refusals, and the listen kinds.
#include "asf_svc_fixture.h"

#include "oslib/vlmos.h"
#include "vlmpaths.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace asf_svc_test;

std::string file_text(const char *path)
{
    std::string out;
    if (FILE *f = std::fopen(path, "rb"); f != nullptr) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

TEST_F(Services, OpenThroughTheDefaultServerCarriesBuffersBothWays)
{
    asf_assoc *l = listen_on("velmsrv");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(listen_status[0], 0);
    EXPECT_EQ(asf_global_get()->listeners.count, 1);
    env.set("VELMORTASERVER", "velmsrv");

    server_run run;
    std::thread server(serve_one, l, &run, 0, true);
    open_request o("alice", "secret");
    outcome_t r = open(o);
    ASSERT_EQ(r.rc, 0) << r.ctl.asfcode << " " << r.ctl.oserr << " " << r.ctl.errstr;
    asf_assoc *a = o.req.u.open.assoc;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(r.ctl.ascid, a);
    EXPECT_EQ(o.status[0], 1);   // marked while it opened; the SQL layer reads the rest
    ASSERT_NE(o.req.u.open.peer_conninfo, nullptr);
    EXPECT_EQ(o.req.u.open.peer_conninfo->capability, 311);
    ASSERT_NE(o.req.u.open.reply_connitem, nullptr);
    EXPECT_EQ(o.req.u.open.reply_connitem->kind, ASFC_ITEM_STATUS);
    EXPECT_EQ(asf_global_get()->clients.count, 1);

    // The chosen candidate and the peer's records through the control selectors.
    asf_request c = req_for(ASF_CONTROL);
    srv_candidate **cand = nullptr;
    c.u.control.option = 7;
    c.u.control.value = &cand;
    asf_callctl cc = ctl_for(a);
    ASSERT_EQ(ASF_Call(&cc, &c), 0);
    ASSERT_NE(cand, nullptr);
    ASSERT_NE(*cand, nullptr);
    EXPECT_STREQ((*cand)->server, "velmsrv");
    asf_conninfo **peer = nullptr;
    c.u.control.option = 5;
    c.u.control.value = &peer;
    ASSERT_EQ(ASF_Call(&cc, &c), 0);
    EXPECT_EQ(*peer, o.req.u.open.peer_conninfo);

    // An interrupt goes to the server as its urgent byte; the session carries on.
    asf_request irq = req_for(ASF_INTERRUPT);
    asf_callctl ic = ctl_for(a);
    EXPECT_EQ(ASF_Call(&ic, &irq), 0) << ic.asfcode;

    for (const std::string &data : {std::string("\x00\x0c", 2), std::string("hello"),
                                     std::string(3000, 'x')})
        EXPECT_EQ(round_trip(a, data), data);
    EXPECT_EQ(release(a), 0);
    EXPECT_EQ(o.status[0], 1);
    EXPECT_FALSE(asf_assoc_valid(a));
    EXPECT_EQ(asf_global_get()->clients.count, 0);
    server.join();
    EXPECT_EQ(run.accept_rc, 0);
    EXPECT_EQ(run.respond_rc, 0) << run.respond_code;
    EXPECT_EQ(run.echoed, 3);
    EXPECT_EQ(run.user, "alice");
    EXPECT_EQ(run.service, "srvexec");
}

TEST_F(Services, SendTakesOnlyTheAssociationsOwnBuffer)
{
    asf_assoc *l = listen_on("velmsrv");
    env.set("VELMORTASERVER", "velmsrv");
    server_run run;
    std::thread server(serve_one, l, &run, 0, true);
    open_request o("alice", "secret");
    ASSERT_EQ(open(o).rc, 0);
    asf_assoc *a = o.req.u.open.assoc;

    asf_callctl c = ctl_for(a);
    asf_request g = req_for(ASF_GETBUFFER);
    ASSERT_EQ(ASF_Call(&c, &g), 0);
    rscbufctl *mine = g.u.getbuffer.buf;
    EXPECT_EQ(mine->type, -1);
    char *start = mine->p;
    const int32_t room = mine->size;

    // An empty buffer sends nothing and comes back empty.
    mine->size = 0;
    asf_request s = req_for(ASF_SEND);
    s.u.send.bufflag = -1;
    s.u.send.buf = mine;
    EXPECT_EQ(ASF_Call(&c, &s), 0);
    EXPECT_EQ(mine->p, start);
    EXPECT_EQ(mine->size, room);
    EXPECT_EQ(a->bufs[ASF_SLOT_SEND], mine);

    // A buffer of the caller's own is refused, and the association's is reset.
    char area[32] = "xyz";
    rscbufctl foreign{area, 3, -1, nullptr, area, sizeof area, 0};
    std::memcpy(mine->p, "half", 4);
    mine->p += 2;
    mine->size = 2;
    s.u.send.buf = &foreign;
    EXPECT_EQ(ASF_Call(&c, &s), -1);
    EXPECT_EQ(c.asfcode, ASF_E_BADARG);
    EXPECT_EQ(mine->p, start);
    EXPECT_EQ(mine->size, room);
    // Nothing reached the peer: the next exchange is the first it sees.
    EXPECT_EQ(round_trip(a, "ping"), "ping");
    EXPECT_EQ(release(a), 0);
    server.join();
    EXPECT_EQ(run.echoed, 1);
}

TEST_F(Services, RefusedOpenStaysForTheCallerToAbort)
{
    asf_assoc *l = listen_on("velmsrv");
    env.set("VELMORTASERVER", "velmsrv");
    server_run run;
    std::thread server(serve_one, l, &run, -951, false);
    open_request o("alice", "wrong");
    outcome_t r = open(o);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.ctl.asfcode, ASF_REFUSED);
    EXPECT_EQ(r.ctl.oserr, -951);
    asf_assoc *a = o.req.u.open.assoc;
    ASSERT_TRUE(asf_assoc_valid(a));
    EXPECT_EQ(a->st.state.load(), ASF_ST_FAILED);
    ASSERT_NE(o.req.u.open.reply_connitem, nullptr);
    EXPECT_EQ(static_cast<asf_connstatus *>(o.req.u.open.reply_connitem->ptr)->sql_error, -951);
    EXPECT_EQ(abort_assoc(a), 0);
    EXPECT_FALSE(asf_assoc_valid(a));
    EXPECT_EQ(asf_global_get()->clients.count, 0);
    server.join();
    EXPECT_EQ(run.respond_rc, 0) << run.respond_code;
}

TEST_F(Services, RespondAboveTheAcceptedLevelIsRefused)
{
    asf_assoc *l = listen_on("velmsrv");
    env.set("VELMORTASERVER", "velmsrv");
    // Each reading of the clock is far past the last: the client's slice is spent after its
    // first attempt, which it does not repeat.
    static int32_t ticks = 1000;
    static const sqli_open_ops jumping = {
        [](int32_t *s) {
            *s = (ticks += 100);
            return 0;
        },
        [](int32_t) {}, asfc_connect, asfc_connect_finish, asfc_close, srv_resolve};
    sqli_open_ops_set(&jumping);
    std::thread client([] {
        open_request o("alice", "secret");
        asf_callctl c = ctl_for(nullptr, 2000);
        if (ASF_Call(&c, &o.req) == 0)
            abort_assoc(o.req.u.open.assoc);
    });
    asf_callctl c = ctl_for(l);
    asf_request a = req_for(ASF_ASSOCACCEPT);
    uint8_t status[2] = {};
    ASSERT_EQ(ASF_Call(&c, &a), 0) << c.asfcode;
    asf_assoc *s = a.u.accept.assoc;
    EXPECT_EQ(s->st.level, ASFC_DEFAULT_VERSION);
    EXPECT_EQ(asf_global_get()->servers.count, 1);
    EXPECT_EQ(s->st.state.load(), ASF_ST_CONNECTING);
    server_reply reply;
    asf_request r = req_for(ASF_ASSOCRESPOND);
    r.u.respond.level = ASFC_DEFAULT_VERSION + 1;
    r.u.respond.conninfo = reply.ci;
    r.u.respond.reply_status = reply.status;
    asf_callctl sc = ctl_for(s);
    EXPECT_EQ(ASF_Call(&sc, &r), -1);
    EXPECT_EQ(sc.asfcode, SQLI_E_LEVEL);
    EXPECT_FALSE(asf_assoc_valid(s));   // a failed respond ends the association
    EXPECT_EQ(asf_global_get()->servers.count, 0);
    client.join();
    (void)status;
}

TEST_F(Services, ListenKindsAndAddresses)
{
    // A first listen loads what the directory keeps for the process.
    {
        char none[] = "@nosuch";
        asf_callctl c = ctl_for(nullptr);
        asf_request r = req_for(ASF_LISTEN);
        r.u.listen.address = {3, none};
        ASF_Call(&c, &r);
    }
    long live = rt_test::live.load();
    struct row {
        const char *why;
        int32_t kind;
        int32_t mode;
        const char *text;
        int32_t code;
    } rows[] = {
        {"kind above 3", 4, 0, "@velmsrv", ASF_E_LISTENKIND},
        {"mode neither 0, 1 nor 0x1000000", 0, 2, "@velmsrv", ASF_E_BADARG},
        {"empty address", 0, 0, "", ASF_E_BADARG},
        {"unknown server", 0, 0, "@nosuch", SRV_ERR_NOT_FOUND},
    };
    for (const row &w : rows) {
        std::string text = w.text;
        asf_callctl c = ctl_for(nullptr);
        asf_request r = req_for(ASF_LISTEN);
        r.u.listen.kind = w.kind;
        r.u.listen.mode = w.mode;
        r.u.listen.address = {3, text.data()};
        r.u.listen.status = listen_status;
        EXPECT_EQ(ASF_Call(&c, &r), -1) << w.why;
        EXPECT_EQ(c.asfcode, w.code) << w.why;
        EXPECT_EQ(r.u.listen.listener, nullptr) << w.why;
        EXPECT_EQ(asf_global_get()->listeners.count, 0) << w.why;
    }
    EXPECT_EQ(rt_test::live.load(), live);
}

TEST_F(Services, ListenerStopsAndListensAgain)
{
    asf_assoc *l = listen_on("velmsrv");
    ASSERT_NE(l, nullptr);
    for (int32_t kind : {1, 2}) {
        asf_callctl c = ctl_for(l);
        asf_request r = req_for(ASF_LISTEN);
        r.u.listen.kind = kind;
        EXPECT_EQ(ASF_Call(&c, &r), 0) << kind << " " << c.asfcode;
        EXPECT_EQ(r.u.listen.listener, l);
    }
    EXPECT_NE(port_of(l), 0);
}

TEST_F(Services, DynamicListenerPortsAndItsFile)
{
    EXPECT_EQ(sqli_dynamic_port(0x12345678u), 38520);
    EXPECT_EQ(sqli_dynamic_port(0), 20480);
    EXPECT_EQ(sqli_dynamic_port(0x4fffu), 40959);
    EXPECT_EQ(sqli_dynamic_port(0xffffffffu), 40959);

    kit_test::scratch_dir work("dynlisten");
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.str().c_str()), 0);
    static int32_t fixed = 0;
    static const sqli_open_ops clock_ops = {
        [](int32_t *s) {
            *s = fixed;
            return 0;
        },
        vlmOS_sleep, asfc_connect, asfc_connect_finish, asfc_close, srv_resolve};
    sqli_open_ops_set(&clock_ops);
    char host[257];
    ASSERT_EQ(rhostname(host, sizeof host), 0);
    // The listen address names the host, whose entry gives the listener's login record.
    add_server(host, host, "0", "vxsoctcp");

    int32_t last_code = 0;
    auto dynamic = [&](uint32_t seconds, std::string *line) {
        fixed = static_cast<int32_t>(seconds);
        char text[600] = "";
        asf_callctl c = ctl_for(nullptr);
        asf_request r = req_for(ASF_LISTEN);
        r.u.listen.kind = 3;
        r.u.listen.address = {1, text};
        std::memcpy(r.u.listen.transport, "soctcp", 6);
        r.u.listen.count = -1;
        r.u.listen.word = -1;
        r.u.listen.status = listen_status;
        int32_t rc = ASF_Call(&c, &r);
        last_code = c.asfcode;
        *line = text;
        EXPECT_EQ(r.u.listen.address.kind, 1) << c.asfcode << " " << c.oserr;
        return std::make_pair(rc, r.u.listen.listener);
    };

    // The listeners take ports that the clock chooses: clock readings whose ports are free
    // now, so that a port another program holds does not fail the test.
    auto free_clock = [](int32_t after) {
        for (int32_t p = 0x5000 + after; p <= 0x9fff; ++p) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<uint16_t>(p));
            sa.sin_addr.s_addr = htonl(INADDR_ANY);
            int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
            ::close(fd);
            if (ok)
                return static_cast<uint32_t>(p - 0x5000);
        }
        return 0u;
    };
    auto line_for = [&](uint32_t seconds) {
        return std::string(host) + "|" + std::to_string(sqli_dynamic_port(seconds)) + "|soctcp\n";
    };

    // Without the folder the line is not written; the listener stays.
    std::string line;
    const uint32_t t1 = free_clock(0x100);
    auto [rc, l] = dynamic(t1, &line);
    EXPECT_EQ(line, line_for(t1));
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(last_code, 0);
    ASSERT_TRUE(asf_assoc_valid(l));
    EXPECT_EQ(port_of(l), sqli_dynamic_port(t1));

    // With it, one line per listener in an owner-only file.
    ASSERT_EQ(mkdir("VELMTMP", 0700), 0);
    const uint32_t t2 = free_clock(static_cast<int32_t>(t1) + 1);
    auto [rc2, l2] = dynamic(t2, &line);
    EXPECT_EQ(rc2, 0) << last_code;
    EXPECT_EQ(port_of(l2), sqli_dynamic_port(t2));
    struct stat sb {};
    ASSERT_EQ(stat("VELMTMP/.dynamic_listener", &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_TRUE(asf_assoc_valid(l2));
    EXPECT_EQ(file_text("VELMTMP/.dynamic_listener"), line_for(t2));

    // A link in the file's place is not followed.
    ASSERT_EQ(unlink("VELMTMP/.dynamic_listener"), 0);
    ASSERT_EQ(symlink("../elsewhere", "VELMTMP/.dynamic_listener"), 0);
    const uint32_t t3 = free_clock(static_cast<int32_t>(t2) + 1);
    auto [rc3, l3] = dynamic(t3, &line);
    EXPECT_EQ(rc3, -1);
    EXPECT_TRUE(asf_assoc_valid(l3));
    struct stat lb {};
    EXPECT_NE(stat("elsewhere", &lb), 0);
    // A listener that never accepted is aborted by the shutdown.
    EXPECT_EQ(asf_global_get()->listeners.count, 3);
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace
