// The named-pipe transport over local sockets: address texts and pipe paths, connect and
// accept with the peer's ids, transfers and a peer's close, the busy wait with an injected
// sleep, and the listener's refusal of a pipe folder or socket that is not its own.
#include "drv_fixture.h"

#include "env_guard.h"

#include "net/drv_pipes.h"
#include "net/sqli_svc.h"
#include "platform/local_sockets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using drv_test::Drv;

std::vector<int32_t> slept;
void (*during_sleep)() = nullptr;
void record_sleep(int32_t s)
{
    slept.push_back(s);
    if (during_sleep != nullptr)
        during_sleep();
}

std::string pipe_folder;

class NamedPipe : public Drv {
protected:
    void SetUp() override
    {
        Drv::SetUp();
        char tmpl[] = "/tmp/npipe-test-XXXXXX";
        dir = ::mkdtemp(tmpl);
        pipe_folder = dir + "/pipes";
        env.set("VELMKIT_PIPE_DIR", pipe_folder);
        env.unset("VELM_NPIPE_CONN_TIMEOUT");
        env.unset("VELM_NPIPE_CONN_RETRY");
        plat_resolver_set_hostname("pipehost.example.com");
        slept.clear();
        during_sleep = nullptr;
        nmp_sleep_set(record_sleep);
    }
    void TearDown() override
    {
        Drv::TearDown();
        nmp_sleep_set(nullptr);
        env.restore();
        std::string cmd = "chmod -R u+rwx '" + dir + "'; rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir;
    }
    asf_assoc *npipe(int32_t kind = ASF_KIND_CLIENT)
    {
        asf_assoc *a = assoc(kind, ASF_PROTO_NPIPE, "ipcnmp");
        drv(a)->kind = "namedpipe";
        return a;
    }
    asf_assoc *listening(const std::string &name)
    {
        asf_assoc *l = npipe(ASF_KIND_LISTENER);
        request r("PIPEHOST|" + name + "|ipcnmp");
        asf_callctl c = ctl(l);
        EXPECT_EQ(asf_npipe_ops.drv_listen(drv(l), &r.req, 0, &c), 0) << c.asfcode;
        EXPECT_EQ(drv(l)->endpoint->pipe_state, 2);
        return l;
    }
    // Accepts on another thread while the client connects; the accepted association.
    asf_assoc *accept_async(asf_assoc *l, asf_callctl *out, std::thread *t)
    {
        asf_assoc *s = assoc(ASF_KIND_SERVER, ASF_PROTO_NPIPE, "ipcnmp");
        std::memcpy(s->transport, l->transport, sizeof(asf_transport));
        drv(s)->endpoint = nullptr;
        *t = std::thread([=] {
            *out = ctl(s);
            asf_npipe_ops.drv_accept(drv(l), s, nullptr, out);
        });
        return s;
    }
    int32_t connect(asf_assoc *a, const std::string &text, asf_callctl *out)
    {
        request r(text);
        *out = ctl(a);
        return asf_npipe_ops.drv_connect(drv(a), &r.req, out);
    }
    std::string dir;
    kit_test::env_guard env;
};

TEST_F(NamedPipe, AddressTextsAndPipePaths)
{
    const std::string longname(120, 'n');
    const struct {
        const char *why;
        std::string text;
        int32_t rc;
        const char *name;
    } rows[] = {
        {"the computer name", "PIPEHOST|velm_pipe|ipcnmp", 0, "velm_pipe"},
        {"the computer name in lower case", "pipehost|velm_pipe|ipcnmp", 0, "velm_pipe"},
        {"the computer name in mixed case", "PipeHost|p2|ipcnmp", 0, "p2"},
        {"this computer", ".|p3|ipcnmp", 0, "p3"},
        {"the transport part is not looked at", ".|p4|whatever|else", 0, "p4"},
        {"another computer", "otherhost|p|ipcnmp", -1, nullptr},
        {"the full host name is no computer name", "pipehost.example.com|p|ipcnmp", -1, nullptr},
        {"one separator", "PIPEHOST|p", -1, nullptr},
        {"no separator", "PIPEHOST", -1, nullptr},
        {"no text", "", -1, nullptr},
        {"an empty pipe name", "PIPEHOST||ipcnmp", -1, nullptr},
        {"a slash", "PIPEHOST|a/b|ipcnmp", -1, nullptr},
        {"a parent step", "PIPEHOST|..|ipcnmp", -1, nullptr},
        {"a path too long for a socket", "PIPEHOST|" + longname + "|ipcnmp", -1, nullptr},
    };
    for (const auto &r : rows) {
        asf_netaddr a{};
        asf_callctl c{};
        ASSERT_EQ(nmp_parse_addr(r.text.c_str(), &a, &c, nullptr), r.rc) << r.why;
        if (r.rc != 0) {
            EXPECT_EQ(c.asfcode, -25591) << r.why;
            continue;
        }
        EXPECT_STREQ(a.u.npipe.pipe_name, r.name) << r.why;
        char path[300];
        ASSERT_EQ(nmp_pipe_path(&a, path, sizeof path), 0) << r.why;
        EXPECT_EQ(std::string(path), pipe_folder + "/" + r.name) << r.why;
        uint8_t native[276];
        ASSERT_EQ(asf_npipe_ops.drv_addr_to_native(&a, native), 0);
        EXPECT_STREQ(reinterpret_cast<char *>(native), path);
    }
    EXPECT_EQ(nmp_parse_addr(nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(NamedPipe, ThePipeFolderWithoutASetting)
{
    env.unset("VELMKIT_PIPE_DIR");
    char out[300];
    size_t n = nmp_pipe_dir(out, sizeof out);
    ASSERT_GT(n, 0u);
    const char *run = std::getenv("XDG_RUNTIME_DIR");
    std::string want = run != nullptr && run[0] == '/'
                           ? std::string(run) + "/velmkit-pipes"
                           : "/tmp/velmkit-pipes-" + std::to_string(::geteuid());
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(nmp_pipe_dir(out, 4), 0u);
}

TEST_F(NamedPipe, AClientTakesTheDefaultFolderOnlyWhenItIsItsOwn)
{
    env.unset("VELMKIT_PIPE_DIR");
    env.set("XDG_RUNTIME_DIR", dir);
    const std::string folder = dir + "/velmkit-pipes";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    asf_assoc *a = npipe();
    asf_callctl c;
    EXPECT_EQ(connect(a, ".|planted|ipcnmp", &c), -1);
    EXPECT_EQ(c.asfcode, -25580);
    EXPECT_EQ(c.oserr, EACCES);
    // Its own folder: the pipe is merely missing.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(connect(a, ".|planted|ipcnmp", &c), -1);
    EXPECT_EQ(c.asfcode, -25580);
    EXPECT_EQ(c.oserr, ENOENT);
}

TEST_F(NamedPipe, ConnectAcceptAndTransfer)
{
    asf_assoc *l = listening("velm_e2e");
    asf_callctl ac;
    std::thread t;
    asf_assoc *s = accept_async(l, &ac, &t);
    // The socket exists once the first accept runs; a client before it finds no pipe
    // (-25580), and one between its bind and its listen finds it busy until the busy wait,
    // whose sleeps this fixture skips, runs out (-908).
    asf_assoc *a = npipe();
    asf_callctl cc;
    int32_t rc = -1;
    for (int i = 0; i < 500 && rc != 0; ++i) {
        rc = connect(a, "pipehost|velm_e2e|ipcnmp", &cc);
        if (rc != 0) {
            EXPECT_TRUE(cc.asfcode == -25580 || cc.asfcode == -908) << cc.asfcode;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    t.join();
    ASSERT_EQ(rc, 0) << cc.asfcode << " " << cc.oserr;
    ASSERT_EQ(ac.asfcode, 0) << ac.oserr;
    EXPECT_NE(drv(s)->flags & ASF_DRV_ACCEPTED, 0u);
    EXPECT_NE(drv(a)->flags & ASF_DRV_CONNECTING, 0u);
    int32_t uid = -1, gid = -1;
    ASSERT_EQ(nmp_peer_ids(drv(s), &uid, &gid), 0);
    EXPECT_EQ(uid, static_cast<int32_t>(::geteuid()));
    EXPECT_EQ(gid, static_cast<int32_t>(::getegid()));
    EXPECT_EQ(nmp_peer_ids(drv(a), &uid, &gid), -1);   // the connecting side proves nothing

    // The accepted end vouches for its peer: the same user as this process.  The connecting
    // end proves nothing, and neither does a peer of another user id.
    EXPECT_TRUE(sqli_transport_vouches(s));
    EXPECT_FALSE(sqli_transport_vouches(a));
    drv(s)->endpoint->w1 = uid + 1;
    EXPECT_FALSE(sqli_transport_vouches(s));
    drv(s)->endpoint->w1 = uid;

    ASSERT_EQ(send(a, "to the server"), 0);
    EXPECT_EQ(drv(a)->endpoint->pipe_state, 4);
    EXPECT_EQ(recv(s, 13), "to the server");
    EXPECT_EQ(drv(s)->endpoint->pipe_state, 5);
    ASSERT_EQ(send(s, "and back"), 0);
    EXPECT_EQ(recv(a, 8), "and back");

    // A receive on a pipe the peer closed fails with -25580, its record back in the slot.
    asf_callctl sc = ctl(s);
    EXPECT_EQ(asf_npipe_ops.drv_close(drv(s), 0, &sc), 0);
    rscbufctl *b = nullptr;
    asf_callctl rc2 = ctl(a);
    EXPECT_EQ(asf_npipe_ops.drv_recv(drv(a), &b, &rc2), -1);
    EXPECT_EQ(rc2.asfcode, -25580);
    rscbufctl *slot = nullptr;
    EXPECT_EQ(asf_assoc_buf_take(a, ASF_PARK_RECV, &slot), 0);
    asf_assoc_buf_park(a, ASF_PARK_RECV, slot);

    // The listener's close removes its socket: a later client finds no pipe.
    asf_callctl lc = ctl(l);
    EXPECT_EQ(asf_npipe_ops.drv_close(drv(l), 0, &lc), 0);
    struct stat st;
    EXPECT_NE(::lstat((pipe_folder + "/velm_e2e").c_str(), &st), 0);
    asf_assoc *late = npipe();
    EXPECT_EQ(connect(late, ".|velm_e2e|ipcnmp", &cc), -1);
    EXPECT_EQ(cc.asfcode, -25580);
    EXPECT_EQ(cc.oserr, ENOENT);
}

// A socket file that no one listens on: every open is refused, as a pipe whose instances
// are all busy.
void stale_pipe(const std::string &name)
{
    ASSERT_EQ(plat_local_private_dir(pipe_folder.c_str()), 0);
    int fd = plat_local_listen((pipe_folder + "/" + name).c_str(), 1);
    ASSERT_GE(fd, 0);
    plat_local_close(fd);
}

TEST_F(NamedPipe, TheBusyWait)
{
    const struct {
        const char *why;
        const char *timeout;   // null: unset
        const char *retry;
        std::vector<int32_t> sleeps;
    } rows[] = {
        {"no further attempts asked: one after the time-out", "1", "0", {1}},
        {"an empty time-out keeps 3 seconds", "", "1", {3}},
        {"the defaults: 60 attempts 3 seconds apart", nullptr, nullptr, std::vector<int32_t>(60, 3)},
        {"three attempts", "0", "3", {0, 0, 0}},
    };
    stale_pipe("busy");
    for (const auto &r : rows) {
        if (r.timeout != nullptr)
            env.set("VELM_NPIPE_CONN_TIMEOUT", r.timeout);
        else
            env.unset("VELM_NPIPE_CONN_TIMEOUT");
        if (r.retry != nullptr)
            env.set("VELM_NPIPE_CONN_RETRY", r.retry);
        else
            env.unset("VELM_NPIPE_CONN_RETRY");
        slept.clear();
        asf_assoc *a = npipe();
        asf_callctl c;
        EXPECT_EQ(connect(a, ".|busy|ipcnmp", &c), -1) << r.why;
        EXPECT_EQ(c.asfcode, -908) << r.why;
        EXPECT_EQ(c.oserr, ECONNREFUSED) << r.why;
        EXPECT_EQ(slept, r.sleeps) << r.why;
        EXPECT_EQ(drv(a)->endpoint, nullptr) << r.why;
    }
}

asf_assoc *waiting_listener = nullptr;

TEST_F(NamedPipe, ABusyPipeThatStartsAcceptingDuringTheWaitConnects)
{
    stale_pipe("later");
    env.set("VELM_NPIPE_CONN_RETRY", "5");
    waiting_listener = listening("later");
    // The listener makes its socket in place of the stale one during the second sleep; the
    // client's next attempt gets in.
    during_sleep = [] {
        if (slept.size() != 2)
            return;
        asf_drvctx *l = Drv::drv(waiting_listener);
        EXPECT_EQ(nmp_make_instance(l, l->endpoint, (pipe_folder + "/later").c_str()), 0);
    };
    asf_assoc *a = npipe();
    asf_callctl c;
    EXPECT_EQ(connect(a, ".|later|ipcnmp", &c), 0) << c.asfcode << " " << c.oserr;
    EXPECT_EQ(slept.size(), 2u);
    ASSERT_NE(drv(a)->endpoint, nullptr);
    EXPECT_EQ(drv(a)->endpoint->busy, 0);
    during_sleep = nullptr;
}

TEST_F(NamedPipe, AListenerTakesOnlyAFolderAndSocketOfItsOwn)
{
    const struct {
        const char *why;
        void (*arrange)();
        int32_t oserr;
    } rows[] = {
        {"a folder others may write to",
         [] { ::mkdir(pipe_folder.c_str(), 0700); ::chmod(pipe_folder.c_str(), 0777); }, EACCES},
        {"a file that is no socket at the pipe's path",
         [] {
             ::mkdir(pipe_folder.c_str(), 0700);
             std::ofstream(pipe_folder + "/mine") << "x";
         },
         EACCES},
        {"a listener already there",
         [] {
             ::mkdir(pipe_folder.c_str(), 0700);
             static int keep = plat_local_listen((pipe_folder + "/mine").c_str(), 1);
             (void)keep;
         },
         EADDRINUSE},
    };
    for (const auto &r : rows) {
        std::string cmd = "rm -rf '" + pipe_folder + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        r.arrange();
        asf_assoc *l = listening("mine");
        asf_assoc *s = assoc(ASF_KIND_SERVER, ASF_PROTO_NPIPE, "ipcnmp");
        std::memcpy(s->transport, l->transport, sizeof(asf_transport));
        drv(s)->endpoint = nullptr;
        asf_callctl c = ctl(s);
        EXPECT_EQ(asf_npipe_ops.drv_accept(drv(l), s, nullptr, &c), -1) << r.why;
        EXPECT_EQ(c.asfcode, -25573) << r.why;
        EXPECT_EQ(c.oserr, r.oserr) << r.why;
        EXPECT_EQ(drv(s)->endpoint, nullptr) << r.why;
    }
}

TEST_F(NamedPipe, OperationsANamedPipeCannotCarry)
{
    asf_assoc *a = npipe();
    asf_drvctx *d = drv(a);
    ASSERT_EQ(asf_drv_select(d), 0);
    using op = int32_t (*)(asf_drvctx *, asf_callctl *);
    const op ops[] = {
        [](asf_drvctx *x, asf_callctl *c) { return x->ops.drv_send_urgent(x, nullptr, c); },
        [](asf_drvctx *x, asf_callctl *c) {
            rscbufctl *o = nullptr;
            return x->ops.drv_take_urgent(x, &o, c);
        },
        [](asf_drvctx *x, asf_callctl *c) { return x->ops.drv_export(x, nullptr, c); },
        [](asf_drvctx *x, asf_callctl *c) { return x->ops.drv_import(x, nullptr, c); },
        [](asf_drvctx *x, asf_callctl *c) { return x->ops.drv_get_handles(x, nullptr, c); },
        [](asf_drvctx *x, asf_callctl *c) { return x->ops.drv_control(x, nullptr, c); },
    };
    for (op f : ops) {
        asf_callctl c = ctl(a);
        EXPECT_EQ(f(d, &c), -1);
        EXPECT_EQ(c.asfcode, -25592);
    }
    EXPECT_EQ(d->ops.drv_describe_addr, nullptr);
    EXPECT_EQ(d->ops.drv_native_to_addr(nullptr, nullptr), -1);
    EXPECT_EQ(d->ops.drv_arm_urgent(a, d), -1);
    EXPECT_EQ(d->ops.drv_set_options(d, 0, 0), 0);
    // A receive without a receive record to read into.
    rscbufctl *b = nullptr;
    asf_callctl rc = ctl(a);
    EXPECT_EQ(d->ops.drv_recv(d, &b, &rc), -1);
    EXPECT_EQ(rc.asfcode, -25567);
}

} // namespace
