// The local-pipe transport: the program path from the installation folder, the local-host
// test, the refusals before a start, the accepting side's description and first read, and
// transfers with started programs that echo, end at once, stop reading or die in the middle
// of a reply: no hang, no SIGPIPE, no ended program left uncollected.
#include "drv_fixture.h"

#include "env_guard.h"

#include "net/drv_pipes.h"
#include "oslib/crt_vector.h"
#include "platform/pipes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using drv_test::Drv;

// A scratch installation folder whose lib/srvexec.exe is the given shell script.
struct install_dir {
    std::string root;
    kit_test::env_guard env;
    explicit install_dir(const std::string &script = "")
    {
        char tmpl[] = "/tmp/lpipe-test-XXXXXX";
        root = ::mkdtemp(tmpl);
        ::mkdir((root + "/lib").c_str(), 0700);
        if (!script.empty()) {
            std::ofstream(program()) << "#!/bin/sh\n" << script << "\n";
            ::chmod(program().c_str(), 0700);
        }
        env.set("VELMORTADIR", root);
    }
    ~install_dir()
    {
        env.restore();
        std::string cmd = "rm -rf '" + root + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << root;
    }
    std::string program() const { return root + "/lib/srvexec.exe"; }
    std::string file(const char *name) const
    {
        std::ifstream in(root + "/" + name);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// 'Z' for an ended program nobody collected, 0 when the process is gone.
char process_state(int32_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Waits (generously) for the program to be collected: a later connect collects what the
// close could not yet.
bool collected(int32_t pid)
{
    for (int i = 0; i < 500; ++i) {
        pip_reap_started();
        char s = process_state(pid);
        if (s == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class LocalPipe : public Drv {
protected:
    void SetUp() override
    {
        Drv::SetUp();
        plat_resolver_set_hostname("pipehost.example.com");
    }
    asf_assoc *lpipe(int32_t kind = ASF_KIND_CLIENT)
    {
        asf_assoc *a = assoc(kind, ASF_PROTO_LPIPE, "ipcpip");
        drv(a)->kind = "pipe";
        return a;
    }
    int32_t connect(asf_assoc *a, const std::string &text, asf_callctl *out,
                    const char *server = "srv1")
    {
        request r(text);
        r.req.arg_text = server;
        *out = ctl(a);
        return asf_lpipe_ops.drv_connect(drv(a), &r.req, out);
    }
    static int32_t pid_of(asf_assoc *a) { return drv(a)->endpoint->w2; }
};

TEST_F(LocalPipe, ProgramPathAndHostPart)
{
    kit_test::env_guard env;
    const struct {
        const char *dir;
        const char *text;
        int32_t rc;
        const char *path;
        const char *host;
    } rows[] = {
        {"C:\\kit\\velm", "pipehost|srvexec|ipcpip", 0, "C:/kit/velm/lib/srvexec.exe", "pipehost"},
        {"/opt/kit", "h|x|ipcpip", 0, "/opt/kit/lib/srvexec.exe", "h"},
        {"\\\\srv\\share\\", "|svc|ipcpip", 0, "//srv/share//lib/srvexec.exe", ""},
        {"/opt/kit", "only-host", 0, "/opt/kit/lib/srvexec.exe", "only-host"},
        {"/opt/kit", nullptr, -1, nullptr, nullptr},
    };
    for (const auto &r : rows) {
        env.set("VELMORTADIR", r.dir);
        asf_netaddr a{};
        asf_callctl c{};
        ASSERT_EQ(pip_parse_addr(r.text, &a, &c, nullptr), r.rc) << r.dir;
        if (r.rc != 0) {
            EXPECT_EQ(c.asfcode, -25591);
            continue;
        }
        EXPECT_STREQ(a.u.lpipe.argv[0], r.path);
        EXPECT_STREQ(a.u.lpipe.argv[1], r.path);
        EXPECT_STREQ(a.u.lpipe.argv[2], "");
        EXPECT_STREQ(a.u.lpipe.argv[3], r.host);
        EXPECT_EQ(a.u.lpipe.argv[4], nullptr);
    }
}

TEST_F(LocalPipe, LocalHostIsTheHostNameUpToItsFirstDotInAnyCase)
{
    const struct {
        const char *text;
        int32_t local;
    } rows[] = {
        {"pipehost|srvexec|ipcpip", 1},
        {"PIPEHOST|srvexec|ipcpip", 1},
        {"PipeHost", 1},
        {"pipehost.example.com|srvexec|ipcpip", 0},
        {"otherhost|srvexec|ipcpip", 0},
        {"|srvexec|ipcpip", 0},     // a gateway text: no host of this computer
        {"", 0},
        {nullptr, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(pip_is_local_host(r.text), r.local) << (r.text ? r.text : "(null)");
    // A host name that cannot be had makes no host local.
    const int32_t fail[] = {11003};
    plat_resolver_script(PLAT_RESOLVE_HOSTNAME, fail, 1);
    plat_resolver_script(PLAT_RESOLVE_COMPUTERNAME, fail, 1);
    EXPECT_EQ(pip_is_local_host("pipehost|srvexec|ipcpip"), -1);
}

TEST_F(LocalPipe, RefusalsBeforeAnyStart)
{
    install_dir dir;   // no program in it
    const struct {
        const char *why;
        const char *text;
        bool no_host_name;
        int32_t code;
    } rows[] = {
        {"another computer", "otherhost|srvexec|ipcpip", false, -908},
        {"a gateway text", "|srvgw|ipcpip", false, -908},
        {"the program missing", "PIPEHOST|srvexec|ipcpip", false, -25584},
        {"no host name", "pipehost|srvexec|ipcpip", true, -406},
    };
    for (const auto &r : rows) {
        if (r.no_host_name) {
            const int32_t fail[] = {11003};
            plat_resolver_script(PLAT_RESOLVE_HOSTNAME, fail, 1);
            plat_resolver_script(PLAT_RESOLVE_COMPUTERNAME, fail, 1);
        }
        asf_assoc *a = lpipe();
        asf_callctl c;
        EXPECT_EQ(connect(a, r.text, &c), -1) << r.why;
        EXPECT_EQ(c.asfcode, r.code) << r.why;
        EXPECT_EQ(drv(a)->endpoint, nullptr) << r.why;
        if (r.code == -25584) {
            EXPECT_EQ(std::string(c.errstr), dir.program()) << r.why;
        }
        dir.env.set("VELMORTADIR", dir.root);
        plat_resolver_reset();
        plat_resolver_set_hostname("pipehost.example.com");
    }
}

TEST_F(LocalPipe, TheProgramGetsItsArgumentsAndOnlyTheThreeStandardDescriptors)
{
    install_dir dir("printf '%s\\n' \"$0\" \"$1\" \"$2\" > \"$VELMORTADIR/args\"\n"
                    "ls /proc/self/fd > \"$VELMORTADIR/fds\"\n"
                    "exec cat");
    asf_assoc *a = lpipe();
    asf_callctl c;
    ASSERT_EQ(connect(a, "PipeHost|ignored|ipcpip", &c, "srv_a"), 0) << c.asfcode << " " << c.oserr;
    int32_t pid = pid_of(a);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(drv(a)->buffer_size, 4096);
    EXPECT_NE(drv(a)->flags & ASF_DRV_CONNECTING, 0u);
    ASSERT_EQ(send(a, "hello program"), 0);
    EXPECT_EQ(recv(a, 13), "hello program");
    EXPECT_EQ(dir.file("args"), dir.program() + "\nsrv_a\nPipeHost\n");
    // The folder ls reads aside (3): 0, 1, 2 and nothing else.
    std::istringstream fds(dir.file("fds"));
    std::string fd;
    int count = 0;
    while (fds >> fd) {
        if (fd != "3") {
            EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << "descriptor " << fd;
        } else {
            ++count;
        }
    }
    EXPECT_LE(count, 1);
    asf_callctl cc = ctl(a);
    EXPECT_EQ(asf_lpipe_ops.drv_close(drv(a), 0, &cc), 0);
    EXPECT_EQ(drv(a)->endpoint, nullptr);
    EXPECT_TRUE(collected(pid));
}

TEST_F(LocalPipe, AProgramThatEndsAtOnceFailsTheReceiveAndIsCollected)
{
    install_dir dir("exit 0");
    asf_assoc *a = lpipe();
    asf_callctl c;
    ASSERT_EQ(connect(a, "pipehost|srvexec|ipcpip", &c), 0) << c.asfcode;
    int32_t pid = pid_of(a);
    rscbufctl *b = nullptr;
    asf_callctl rc = ctl(a);
    EXPECT_EQ(asf_lpipe_ops.drv_recv(drv(a), &b, &rc), -1);
    EXPECT_EQ(rc.asfcode, -25587);
    // The handles are closed: a later send fails at once, and so does a receive.
    asf_callctl sc;
    EXPECT_EQ(send(a, "x", &sc), -1);
    EXPECT_EQ(sc.asfcode, -25586);
    b = nullptr;
    rc = ctl(a);
    EXPECT_EQ(asf_lpipe_ops.drv_recv(drv(a), &b, &rc), -1);
    EXPECT_EQ(rc.asfcode, -25587);
    asf_callctl cc = ctl(a);
    asf_lpipe_ops.drv_close(drv(a), 0, &cc);
    EXPECT_TRUE(collected(pid));
}

TEST_F(LocalPipe, WritingToAProgramThatStoppedReadingRaisesNoSignal)
{
    install_dir dir("exec 0<&-\nprintf r\nsleep 0.2");
    asf_assoc *a = lpipe();
    asf_callctl c;
    ASSERT_EQ(connect(a, "pipehost|srvexec|ipcpip", &c), 0) << c.asfcode;
    int32_t pid = pid_of(a);
    ASSERT_EQ(recv(a, 1), "r");
    asf_callctl sc;
    EXPECT_EQ(send(a, "nobody reads this", &sc), -1);
    EXPECT_EQ(sc.asfcode, -25586);
    EXPECT_EQ(sc.oserr, 32);
    asf_callctl cc = ctl(a);
    asf_lpipe_ops.drv_close(drv(a), 0, &cc);
    EXPECT_TRUE(collected(pid));
}

TEST_F(LocalPipe, AProgramThatDiesInTheMiddleOfAReplyEndsTheReceive)
{
    install_dir dir("head -c 4 > /dev/null\nprintf ab\nexit 3");
    asf_assoc *a = lpipe();
    asf_callctl c;
    ASSERT_EQ(connect(a, "pipehost|srvexec|ipcpip", &c), 0) << c.asfcode;
    int32_t pid = pid_of(a);
    ASSERT_EQ(send(a, "ping"), 0);
    EXPECT_EQ(recv(a, 2), "ab");
    auto started = std::chrono::steady_clock::now();
    rscbufctl *b = nullptr;
    asf_callctl rc = ctl(a);
    EXPECT_EQ(asf_lpipe_ops.drv_recv(drv(a), &b, &rc), -1);
    EXPECT_EQ(rc.asfcode, -25587);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // The receive record is back in its slot for the close.
    rscbufctl *slot = nullptr;
    EXPECT_EQ(asf_assoc_buf_take(a, ASF_PARK_RECV, &slot), 0);
    asf_assoc_buf_park(a, ASF_PARK_RECV, slot);
    asf_callctl cc = ctl(a);
    asf_lpipe_ops.drv_close(drv(a), 0, &cc);
    EXPECT_TRUE(collected(pid));
}

TEST_F(LocalPipe, AReceiveWithATimeLimitGivesUpOnASilentProgram)
{
    install_dir dir("read line");
    asf_assoc *a = lpipe();
    asf_callctl c;
    ASSERT_EQ(connect(a, "pipehost|srvexec|ipcpip", &c), 0) << c.asfcode;
    int32_t pid = pid_of(a);
    rscbufctl *b = nullptr;
    asf_callctl rc = ctl(a, 50);
    EXPECT_EQ(asf_lpipe_ops.drv_recv(drv(a), &b, &rc), -1);
    EXPECT_EQ(rc.asfcode, ASF_TIMEDOUT);
    asf_callctl cc = ctl(a);
    asf_lpipe_ops.drv_close(drv(a), 0, &cc);
    EXPECT_TRUE(collected(pid));
}

TEST_F(LocalPipe, TheAcceptingSideDescribesItselfAndReadsItsFirstRequest)
{
    asf_assoc *l = lpipe(ASF_KIND_LISTENER);
    asf_callctl lc = ctl(l);
    ASSERT_EQ(asf_lpipe_ops.drv_listen(drv(l), nullptr, 0, &lc), 0);
    EXPECT_EQ(drv(l)->endpoint, nullptr);
    const struct {
        const char *why;
        const char *input;     // null: the pipe ends before any byte
        int32_t rc;
    } rows[] = {
        {"a first request", "request", 0},
        {"the pipe at its end", nullptr, -1},
    };
    for (const auto &r : rows) {
        asf_addr_desc *desc = nullptr;
        asf_assoc *s = accepted(l, &desc);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->addr->kind, 8);
        EXPECT_STREQ(desc->addr->text, "pipehost.example.com||ipcpip");
        asf_addr_desc_free(desc);
        asf_endpoint *ep = drv(s)->endpoint;
        ASSERT_NE(ep, nullptr);
        EXPECT_EQ(ep->handle, 0);
        EXPECT_EQ(ep->w1, 1);
        EXPECT_EQ(ep->w2, -1);
        EXPECT_EQ(drv(s)->first_recv, 3);
        // The standard handles stand in for a pipe of the test's own.
        int p[2];
        ASSERT_EQ(plat_pipe_private(p), 0);
        if (r.input != nullptr) {
            ASSERT_EQ(plat_pipe_write(p[1], r.input, 7), 7);
        }
        plat_pipe_close(p[1]);
        ep->handle = p[0];
        ep->w1 = -1;
        rscbufctl *b = nullptr;
        asf_callctl rc = ctl(s);
        EXPECT_EQ(asf_lpipe_ops.drv_recv(drv(s), &b, &rc), r.rc) << r.why;
        EXPECT_EQ(drv(s)->first_recv, 0) << r.why;
        if (r.rc == 0) {
            EXPECT_EQ(std::string(b->p, static_cast<size_t>(b->size)), "request");
            asf_assoc_buf_park(s, ASF_PARK_RECV, b);
        } else {
            EXPECT_EQ(rc.asfcode, -25591) << r.why;
            EXPECT_STREQ(rc.errstr, "read") << r.why;
        }
    }
}

TEST_F(LocalPipe, OperationsAPipeCannotCarry)
{
    asf_assoc *a = lpipe();
    asf_drvctx *d = drv(a);
    ASSERT_EQ(asf_drv_select(d), 0);
    asf_callctl c = ctl(a);
    rscbufctl *out = nullptr;
    EXPECT_EQ(d->ops.drv_send_urgent(d, nullptr, &c), -1);
    EXPECT_EQ(d->ops.drv_take_urgent(d, &out, &c), -1);
    EXPECT_EQ(d->ops.drv_export(d, nullptr, &c), -1);
    EXPECT_EQ(d->ops.drv_import(d, nullptr, &c), -1);
    EXPECT_EQ(d->ops.drv_get_handles(d, nullptr, &c), -1);
    EXPECT_EQ(c.asfcode, 0);
    EXPECT_EQ(d->ops.drv_control(d, nullptr, &c), -1);
    EXPECT_EQ(c.asfcode, -25592);
    EXPECT_NE(d->ops.drv_arm_urgent(a, d), 0);
    EXPECT_EQ(d->ops.drv_addr_to_native, nullptr);
    EXPECT_EQ(d->ops.drv_set_options, nullptr);
    // A close without an endpoint has nothing to do.
    EXPECT_EQ(d->ops.drv_close(d, 0, &c), 0);
}

} // namespace
