// Hand-over and take-over within one process and without a peer: the process settings
// through ASF_G, a started program without variables, and variables or pipes that must not
// be taken (no pipe, no number, a record cut short or altered), each refused with nothing
// linked, the variable removed and the pipe closed.
#include "asf_svc_fixture.h"

#include "net/asf_handover.h"
#include "net/asf_pack.h"
#include "platform/inherit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace {

using namespace asf_svc_test;

bool fd_open(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

class Handover : public Services {
protected:
    void SetUp() override
    {
        Services::SetUp();
        for (const char *v : {"ASF_G", "ASF_C", "ASF_S", "ASF_L"})
            env.unset(v);
    }

    static int32_t shutdown(int32_t flags)
    {
        asf_callctl c = ctl_for(nullptr, -1);
        asf_request r = req_for(ASF_SHUTDOWN);
        r.u.shutdown.flags = flags;
        return ASF_Call(&c, &r) == 0 ? 0 : c.asfcode;
    }

    // ASF_INIT taking over, with every kind's status record given; its asfcode.
    int32_t take_over(asf_request *out = nullptr, uint32_t flags = ASF_INIT_FULL | ASF_INIT_INHERIT)
    {
        asf_callctl c = ctl_for(nullptr, -1);
        asf_request r = req_for(ASF_INIT);
        r.u.init.flags = flags;
        r.u.init.client_status = client_status;
        r.u.init.server_status = server_status;
        r.u.init.listener_status = listener_status;
        ASF_Call(&c, &r);
        if (out != nullptr)
            *out = r;
        return c.asfcode;
    }

    // A pipe holding bytes, its read end named by the variable; the read end.
    int pipe_with(const char *name, const std::string &bytes)
    {
        int fds[2];
        EXPECT_EQ(plat_pipe_inheritable(fds, 4096), 0);
        EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fds[1]);
        env.set(name, std::to_string(fds[0]));
        return fds[0];
    }

    uint8_t client_status[2] = {7, 7};
    uint8_t server_status[2] = {7, 7};
    uint8_t listener_status[2] = {7, 7};
};

std::string words(std::initializer_list<int32_t> ws)
{
    std::string s;
    for (int32_t w : ws)
        s.append(reinterpret_cast<const char *>(&w), 4);
    return s;
}

// Sends the bytes on an association; 0 or the code.
int32_t send_bytes(asf_assoc *a, const std::string &data)
{
    asf_callctl c = ctl_for(a);
    asf_request g = req_for(ASF_GETBUFFER);
    if (ASF_Call(&c, &g) != 0)
        return c.asfcode;
    rscbufctl *b = g.u.getbuffer.buf;
    std::memcpy(b->p, data.data(), data.size());
    b->size = static_cast<int32_t>(data.size());
    asf_request r = req_for(ASF_SEND);
    r.u.send.bufflag = -1;
    r.u.send.buf = b;
    return ASF_Call(&c, &r) == 0 ? 0 : c.asfcode;
}

// The next message received on an association, or "!" and the code.
std::string receive_bytes(asf_assoc *a)
{
    asf_callctl c = ctl_for(a);
    asf_request r = req_for(ASF_RECEIVE);
    if (ASF_Call(&c, &r) != 0)
        return "!" + std::to_string(c.asfcode);
    return std::string(r.u.receive.buf->p, static_cast<size_t>(r.u.receive.buf->size));
}

// Everything left in a pipe; the read end is closed.
std::string drain(int fd)
{
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

int socket_of(asf_assoc *a)
{
    const asf_transport *t = sl_transport_of(a);
    return t != nullptr && t->drv.endpoint != nullptr ? t->drv.endpoint->handle : -1;
}

using env_pairs = std::vector<std::pair<std::string, std::string>>;

env_pairs pairs_of(const evlist *env)
{
    env_pairs out;
    for (int32_t i = 0; env != nullptr && i < env->count; ++i)
        out.emplace_back(env->names[i] != nullptr ? env->names[i] : "(none)",
                         env->values[i] != nullptr ? env->values[i] : "(none)");
    return out;
}

TEST_F(Handover, ProcessSettingsTravelThroughAsfG)
{
    ASSERT_EQ(shutdown(0), 0);
    asf_callctl c = ctl_for(nullptr, -1);
    asf_request r = req_for(ASF_INIT);
    r.u.init.flags = ASF_INIT_FULL;
    r.u.init.config = 17;
    r.u.init.config_kept[0] = 3;
    r.u.init.config_kept[1] = 4;
    ASSERT_EQ(ASF_Call(&c, &r), 0) << c.asfcode;

    ASSERT_EQ(shutdown(1), 0);
    EXPECT_EQ(asf_global_get(), nullptr);
    const char *g = std::getenv("ASF_G");
    ASSERT_NE(g, nullptr);
    const int fd = std::atoi(g);
    EXPECT_EQ(plat_fd_is_pipe(fd), 1);
    // With no association of any kind, no other variable appears.
    for (const char *v : {"ASF_C", "ASF_S", "ASF_L"})
        EXPECT_EQ(std::getenv(v), nullptr) << v;
    // The read end is left open for a started program.
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

    asf_request taken;
    ASSERT_EQ(take_over(&taken), 0);
    ASSERT_NE(asf_global_get(), nullptr);
    EXPECT_EQ(asf_global_get()->config_pair[0], 17);
    EXPECT_EQ(asf_global_get()->config_pair[1], 17);
    EXPECT_EQ(asf_global_get()->init.config_kept[1], 4);
    EXPECT_EQ(asf_global_get()->terminating, 0);
    EXPECT_EQ(taken.u.init.client, nullptr);
    // Read once: the variable is gone and the pipe closed.
    EXPECT_EQ(std::getenv("ASF_G"), nullptr);
    EXPECT_FALSE(fd_open(fd));
}

TEST_F(Handover, NothingToTakeOver)
{
    ASSERT_EQ(shutdown(0), 0);
    asf_request r;
    EXPECT_EQ(take_over(&r), 0);
    EXPECT_EQ(r.u.init.client, nullptr);
    EXPECT_EQ(r.u.init.server, nullptr);
    EXPECT_EQ(r.u.init.listener, nullptr);
    ASSERT_EQ(shutdown(0), 0);

    // Without the take-over flag, or without a status record, a named pipe stays untouched.
    const int fd = pipe_with("ASF_C", words({28}));
    EXPECT_EQ(take_over(&r, ASF_INIT_FULL), 0);
    EXPECT_STREQ(std::getenv("ASF_C"), std::to_string(fd).c_str());
    ASSERT_EQ(shutdown(0), 0);
    asf_callctl c = ctl_for(nullptr, -1);
    asf_request plain = req_for(ASF_INIT);
    plain.u.init.flags = ASF_INIT_FULL | ASF_INIT_INHERIT;
    EXPECT_EQ(ASF_Call(&c, &plain), 0) << c.asfcode;
    EXPECT_TRUE(fd_open(fd));
    ::close(fd);
}

TEST_F(Handover, VariablesAndRecordsThatAreNotTaken)
{
    kit_test::scratch_dir dir{"asfhand"};
    const std::string file = dir.str() + "/plain";
    std::ofstream(file) << std::string(64, '\0');
    const std::string header_only = words({28, ASF_ST_ESTABLISHED, 0, 0, 0, 0, 0});
    struct row {
        const char *why;
        const char *variable;
        std::string value;     // when no pipe is made
        bool pipe;
        std::string bytes;
        int32_t code;
    } rows[] = {
        {"not a number", "ASF_C", "twelve", false, "", ASF_E_INHERIT},
        {"a number and more", "ASF_C", "5x", false, "", ASF_E_INHERIT},
        {"no descriptor there", "ASF_C", "999999", false, "", ASF_E_INHERIT},
        {"a file, no pipe", "ASF_C", "", false, "", ASF_E_INHERIT},
        {"a header cut short", "ASF_C", "", true, words({28, 1}), ASF_E_INHERIT},
        {"a header of another length", "ASF_C", "", true, words({32, 1, 0, 0, 0, 0, 0}),
         ASF_E_INHERIT},
        {"a state no association has", "ASF_C", "", true, words({28, 99, 0, 0, 0, 0, 0}),
         ASF_E_INHERIT},
        {"a header without the saved state", "ASF_S", "", true, header_only, -1},
        {"connect records pointing outside", "ASF_C", "", true, header_only + words({4096, -1}),
         -1},
        {"connect records pointing back at the header", "ASF_C", "", true,
         header_only + words({0, -1}), -1},
        {"settings cut short", "ASF_G", "", true, words({28, 1, 1}), ASF_E_INHERIT},
    };
    for (const row &r : rows) {
        ASSERT_EQ(shutdown(0), 0) << r.why;
        int fd = -1;
        int file_fd = -1;
        if (r.pipe) {
            fd = pipe_with(r.variable, r.bytes);
        } else if (r.value.empty()) {
            file_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            env.set(r.variable, std::to_string(file_fd));
        } else {
            env.set(r.variable, r.value);
        }
        asf_request taken;
        EXPECT_EQ(take_over(&taken), r.code) << r.why;
        EXPECT_EQ(std::getenv(r.variable), nullptr) << r.why;
        EXPECT_EQ(taken.u.init.client, nullptr) << r.why;
        EXPECT_EQ(taken.u.init.server, nullptr) << r.why;
        ASSERT_NE(asf_global_get(), nullptr);
        EXPECT_EQ(asf_global_get()->clients.head, nullptr) << r.why;
        EXPECT_EQ(asf_global_get()->servers.head, nullptr) << r.why;
        if (fd >= 0) {
            EXPECT_FALSE(fd_open(fd)) << r.why;
        }
        // What is not a pipe is not read, and not closed either.
        if (file_fd >= 0) {
            EXPECT_TRUE(fd_open(file_fd)) << r.why;
            ::close(file_fd);
        }
    }
}

TEST_F(Handover, PublishingThePipe)
{
    asf_callctl c = ctl_for(nullptr);
    const std::string data = "0123456789";
    ASSERT_EQ(asf_handover_pipe(&c, "ASF_L", data.data(), 10, nullptr, nullptr), 0);
    const char *v = std::getenv("ASF_L");
    ASSERT_NE(v, nullptr);
    const int fd = std::atoi(v);
    char back[32] = {};
    EXPECT_EQ(::read(fd, back, sizeof back), 10);
    EXPECT_EQ(std::string(back), data);
    ::close(fd);

    // Kept in a gone association instead: refused, nothing left open.
    asf_callctl nc{};
    asf_assoc *a = asf_assoc_new(&nc, ASF_KIND_CLIENT, nullptr);
    asf_assoc_free(a);
    char text[12];
    EXPECT_EQ(asf_handover_pipe(&c, nullptr, data.data(), 10, a, text), -1);
    EXPECT_EQ(c.asfcode, ASF_E_NOASSOC);
}

TEST_F(Handover, ListenerTakenOverKeepsAccepting)
{
    asf_assoc *l = listen_on("velmsrv");
    ASSERT_NE(l, nullptr);
    const uint16_t port = port_of(l);
    ASSERT_EQ(shutdown(1), 0);
    ASSERT_NE(std::getenv("ASF_L"), nullptr);
    EXPECT_EQ(std::getenv("ASF_C"), nullptr);
    EXPECT_EQ(std::getenv("ASF_S"), nullptr);

    asf_request taken;
    ASSERT_EQ(take_over(&taken), 0);
    asf_assoc *back = taken.u.init.listener;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(asf_global_get()->listeners.head, back);
    EXPECT_EQ(port_of(back), port);
    EXPECT_EQ(std::getenv("ASF_L"), nullptr);
    // The listening socket is this program's own now: closed in programs it starts.
    const asf_transport *t = sl_transport_of(back);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->drv.endpoint, nullptr);
    EXPECT_NE(::fcntl(t->drv.endpoint->handle, F_GETFD) & FD_CLOEXEC, 0);

    server_run run;
    std::thread server(serve_one, back, &run, 0, true);
    open_request o("alice", "pw", "@velmsrv");
    outcome_t out = open(o);
    EXPECT_EQ(out.rc, 0) << out.ctl.asfcode;
    if (out.rc != 0) {
        abort_assoc(back);   // lets the server's accept go
        server.join();
        return;
    }
    EXPECT_EQ(round_trip(o.req.u.open.assoc, "\x01\x02"), "\x01\x02");
    EXPECT_EQ(release(o.req.u.open.assoc), 0);
    server.join();
    EXPECT_EQ(run.user, "alice");
    EXPECT_EQ(run.echoed, 1);
}

// A listener, the server association it accepted and the client association that reached
// it, all in this process, handed over at once and taken over again: the server side keeps
// the options and environment its client sent, the client side the server's status, and
// the two go on talking over the same connection.
TEST_F(Handover, ServerAndClientTakenOverWithTheirRecords)
{
    asf_assoc *l = listen_on("velmsrv");
    ASSERT_NE(l, nullptr);
    server_run run;
    std::thread server(serve_one, l, &run, 0, false);
    open_request o("alice", "pw", "@velmsrv");
    o.r.add_env("VELMORTAPATH", "/opt/velm");
    const outcome_t out = open(o);
    server.join();
    ASSERT_EQ(out.rc, 0) << out.ctl.asfcode;
    ASSERT_EQ(run.respond_rc, 0) << run.respond_code;
    asf_assoc *s = run.assoc;
    asf_assoc *c = o.req.u.open.assoc;
    ASSERT_NE(s->st.connitem, nullptr);
    ASSERT_NE(s->st.env, nullptr);
    const auto *sent = static_cast<const asf_connopts *>(s->st.connitem->ptr);
    ASSERT_NE(sent, nullptr);
    const int32_t opts_kind = sent->kind;
    const std::string database = sent->primary != nullptr ? sent->primary : "(none)";
    const env_pairs env_sent = pairs_of(s->st.env);
    ASSERT_FALSE(env_sent.empty());
    const bool client_has_status = c->st.connitem != nullptr;

    ASSERT_EQ(shutdown(1), 0);
    for (const char *v : {"ASF_G", "ASF_S", "ASF_C", "ASF_L"})
        ASSERT_NE(std::getenv(v), nullptr) << v;

    asf_request taken;
    ASSERT_EQ(take_over(&taken), 0);
    asf_assoc *ts = taken.u.init.server;
    asf_assoc *tc = taken.u.init.client;
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(tc, nullptr);
    ASSERT_NE(taken.u.init.listener, nullptr);
    EXPECT_EQ(asf_global_get()->servers.head, ts);
    EXPECT_EQ(asf_global_get()->clients.head, tc);

    // The server side: the client's login (without its password), options and environment.
    ASSERT_NE(ts->st.peer_conninfo, nullptr);
    EXPECT_STREQ(ts->st.peer_conninfo->cred.user, "alice");
    EXPECT_EQ(ts->st.peer_conninfo->cred.password, nullptr);
    ASSERT_NE(ts->st.connitem, nullptr);
    EXPECT_EQ(ts->st.connitem->kind, ASFC_ITEM_OPTIONS);
    const auto *opts = static_cast<const asf_connopts *>(ts->st.connitem->ptr);
    ASSERT_NE(opts, nullptr);
    EXPECT_EQ(opts->kind, opts_kind);
    EXPECT_EQ(opts->primary != nullptr ? opts->primary : "(none)", database);
    EXPECT_EQ(pairs_of(ts->st.env), env_sent);
    // The client side: the server's connection information and status.
    ASSERT_NE(tc->st.peer_conninfo, nullptr);
    EXPECT_STREQ(tc->st.peer_conninfo->stamp, "stubsrv-0.1");
    EXPECT_EQ(tc->st.env, nullptr);
    EXPECT_EQ(tc->st.connitem != nullptr, client_has_status);
    if (tc->st.connitem != nullptr) {
        EXPECT_EQ(tc->st.connitem->kind, ASFC_ITEM_STATUS);
        const auto *st = static_cast<const asf_connstatus *>(tc->st.connitem->ptr);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->subkind, ASFC_STATUS_ERRORS);
        EXPECT_EQ(st->sql_error, 0);
    }

    ASSERT_EQ(send_bytes(tc, "\x01\x02\x03"), 0);
    EXPECT_EQ(receive_bytes(ts), "\x01\x02\x03");
    ASSERT_EQ(send_bytes(ts, "\x04"), 0);
    EXPECT_EQ(receive_bytes(tc), "\x04");
    EXPECT_EQ(release(tc), 0);
    EXPECT_EQ(abort_assoc(ts), 0);
}

// The take-over with each of its allocations failed in turn, through the runtime's
// allocator: every failure fails the take-over with nothing linked, nothing left allocated,
// the variable removed and the pipe closed, until a run needs no more allocations than were
// allowed and takes the association over.  The code is -406 for the hand-over buffer, its
// descriptor and the records, -25597 for the association itself, and what the layers below
// give for theirs: -25557 for the connect state's block, -1 for the transport's buffers.
TEST_F(Handover, TakeOverWithMemoryShortAtEachAllocation)
{
    asf_assoc *l = listen_on("velmsrv");
    ASSERT_NE(l, nullptr);
    server_run run;
    std::thread server(serve_one, l, &run, 0, false);
    open_request o("alice", "pw", "@velmsrv");
    const outcome_t out = open(o);
    server.join();
    ASSERT_EQ(out.rc, 0) << out.ctl.asfcode;
    asf_assoc *c = o.req.u.open.assoc;
    // Only the client association is handed over; its socket is kept under another number
    // too, so that a failed take-over that closes it leaves the next run the same socket.
    EXPECT_EQ(abort_assoc(run.assoc), 0);
    EXPECT_EQ(abort_assoc(l), 0);
    const int sock = socket_of(c);
    ASSERT_GE(sock, 0);
    const int keep = ::fcntl(sock, F_DUPFD_CLOEXEC, 64);
    ASSERT_GE(keep, 0);
    ASSERT_EQ(shutdown(1), 0);
    ASSERT_NE(std::getenv("ASF_C"), nullptr);
    const std::string record = drain(std::atoi(std::getenv("ASF_C")));
    drain(std::atoi(std::getenv("ASF_G")));
    env.unset("ASF_C");
    env.unset("ASF_G");
    ASSERT_GT(record.size(), static_cast<size_t>(ASF_HANDOVER_HEADER));
    init_layer();

    bool saw_nomem = false;
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        ASSERT_EQ(::dup2(keep, sock), sock);
        const int fd = pipe_with("ASF_C", record);
        const long before = rt_test::live.load();
        shot.arm();
        asf_request taken;
        const int32_t code = take_over(&taken);
        shot.disarm();
        EXPECT_EQ(std::getenv("ASF_C"), nullptr);
        EXPECT_FALSE(fd_open(fd));
        if (!shot.fired()) {
            ASSERT_EQ(code, 0);
            ASSERT_NE(taken.u.init.client, nullptr);
            EXPECT_EQ(asf_global_get()->clients.head, taken.u.init.client);
            EXPECT_EQ(socket_of(taken.u.init.client), sock);
            EXPECT_EQ(release(taken.u.init.client), 0);
            return;
        }
        EXPECT_TRUE(code == ASF_E_NOMEM || code == ASF_E_INHERIT || code == ASF_E_NOTINIT ||
                    code == -1)
            << code;
        saw_nomem = saw_nomem || code == ASF_E_NOMEM;
        EXPECT_EQ(taken.u.init.client, nullptr);
        EXPECT_EQ(asf_global_get()->clients.head, nullptr);
        EXPECT_EQ(rt_test::live.load(), before) << "left allocated";
    }, 500);
    EXPECT_TRUE(saw_nomem);
    ::close(keep);
}

// A hand-over whose pipe cannot be made (no descriptor left to this process) fails with
// -25597 and leaves the association as it was: on its list, its socket closed in started
// programs again, and still talking to its peer.
TEST_F(Handover, PipeThatCannotBeMadeLeavesTheAssociationHere)
{
    asf_assoc *l = listen_on("velmsrv");
    ASSERT_NE(l, nullptr);
    server_run run;
    std::thread server(serve_one, l, &run, 0, true);
    open_request o("alice", "pw", "@velmsrv");
    const outcome_t out = open(o);
    if (out.rc != 0) {
        abort_assoc(l);   // lets the server's accept go
        server.join();
        FAIL() << out.ctl.asfcode;
    }
    asf_assoc *c = o.req.u.open.assoc;
    const int sock = socket_of(c);
    ASSERT_GE(sock, 0);
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit none = was;
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    asf_callctl hc = ctl_for(nullptr, -1);
    const int32_t rc = asf_handover_assoc(ASF_KIND_CLIENT, &hc);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(hc.asfcode, ASF_E_INHERIT);
    EXPECT_EQ(std::getenv("ASF_C"), nullptr);
    ASSERT_TRUE(asf_assoc_valid(c));
    EXPECT_EQ(asf_global_get()->clients.head, c);
    EXPECT_EQ(socket_of(c), sock);
    EXPECT_NE(::fcntl(sock, F_GETFD) & FD_CLOEXEC, 0);

    EXPECT_EQ(round_trip(c, "\x05"), "\x05");
    EXPECT_EQ(release(c), 0);
    server.join();
    EXPECT_EQ(run.echoed, 1);
    // Its release closed the socket: nothing of it was kept for another program.
    EXPECT_FALSE(fd_open(sock));
}

} // namespace
