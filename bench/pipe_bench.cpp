// The pipe transports against plain pipes and local sockets: the empty request's round trip
// (2 bytes out, 2 back) through the local-pipe driver to a started program that echoes,
// against the same program over two plain pipes, and through the named-pipe driver to an
// echoing accepted association, against a plain local socket and an echoing thread.  Then a
// local-pipe connection (the start of the stand-in server's srvexec included: connect
// request, reply, SQ_EXIT, close) against the same exchange over TCP with the server
// running.  The summary gives the kit's time in units of the plain one's (wall clock); the
// round trips' goal is within 1.3.  Run with --benchmark_repetitions on a busy machine: the
// fastest repetition counts.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "asf_loopback_bench.h"
#include "bench_ratio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/drv_pipes.h"
#include "net/srvdir.h"
#include "platform/local_sockets.h"
#include "platform/user_table.h"
#include "standin_server.h"

// Four echo benchmarks pass the same two bytes out and back, and two more time a whole login and
// exit. The kit's side builds each association with bare, opens it through a driver table and ends
// it with close_assoc, while the plain side uses raw descriptors with write_all and read_all. The
// first call of the_scratch makes the folder, sets the environment and attaches the runtime, so a
// benchmark that uses associations must reach it before building one. Set-up stays outside the
// timed loops except in the connect pair, where opening and closing are what is measured.
extern char **environ;

namespace {

using bytes = std::string;
using kit_bench::ctl_of;
using kit_bench::drv_of;
using kit_bench::drv_recv_bytes;
using kit_bench::drv_send_bytes;

using kit_bench::connect_request;

// Loops because one call may take only part of the bytes; true means all n went out, and a zero or
// negative count ends it with false.
bool write_all(int fd, const char *p, size_t n, bool socket)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error for this call only. A pipe cannot take
        // send, and write has no such flag, so that branch depends on the process ignoring
        // SIGPIPE, which scratch arranges.
        ssize_t k = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Blocks until exactly n bytes are in. If 6 are wanted and the first read gives 4, p moves on by 4
// and 2 remain; the end of the stream before that counts as failure, which is how the echo loop
// over the plain socket ends.
bool read_all(int fd, char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = ::read(fd, p, n);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// A scratch folder: an installation whose srvexec echoes, the user table of alice, the
// pipe folder and the stand-in server's data.
struct scratch {
    std::string dir;
    scratch()
    {
        // A writable array, since mkdtemp puts the name it chose over the X's.
        char tmpl[] = "/tmp/pipe_bench_XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        ::mkdir((dir + "/echo").c_str(), 0700);
        ::mkdir((dir + "/echo/lib").c_str(), 0700);
        const std::string prog = dir + "/echo/lib/srvexec.exe";
        // With exec the shell becomes cat, so no shell stays between the driver and the echo, and
        // the program ends when its input closes.
        std::ofstream(prog) << "#!/bin/sh\nexec cat\n";
        ::chmod(prog.c_str(), 0700);
        char line[PLAT_USER_LINE_MAX];
        int32_t n = plat_user_table_entry("alice", "secret", PLAT_USER_MIN_ITERATIONS, line,
                                          sizeof line);
        if (n > 0)
            std::ofstream(dir + "/users") << std::string(line, static_cast<size_t>(n));
        ::chmod((dir + "/users").c_str(), 0600);
        ::setenv("VELMKIT_PIPE_DIR", (dir + "/pipes").c_str(), 1);
        ::setenv("VELMSRV_DATA", (dir + "/data").c_str(), 1);
        ::setenv("VELMSRV_USERS", (dir + "/users").c_str(), 1);
        ::signal(SIGPIPE, SIG_IGN);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        asf_conn_layout_set(sizeof(void *), 0, sizeof(asf_transport));
    }
    // Undoes the constructor in reverse: the layout is reset while the runtime is still attached,
    // and the folder goes last.
    ~scratch()
    {
        asf_conn_layout_set(0, 0, 0);
        clientrt_dll_main(RT_PROCESS_DETACH);
        if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
};

scratch &the_scratch()
{
    // Built on first use and destroyed after main returns, so every benchmark shares one folder
    // and one runtime attachment.
    static scratch s;
    return s;
}

// An association with a transport but no connection yet. The zeroed transport leaves endpoint
// null, which close_assoc reads as nothing to close; the id and names are filled in after the
// memset, which would wipe them.
asf_assoc *bare(int32_t kind, int32_t id, const char *name)
{
    asf_callctl c{};
    asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
    // The transport allocation receives only the control block, so the block must name the
    // association first.
    c.ascid = a;
    asf_assoc_transport_alloc(&c);
    std::memset(a->transport, 0, sizeof(asf_transport));
    drv_of(a)->protocol_id = id;
    drv_of(a)->name = name;
    drv_of(a)->kind = "pipe";
    return a;
}

// Accepts null, and an association whose connect never got an endpoint, which is only freed. The
// driver's close comes before the free because it works on the transport of the association.
void close_assoc(asf_assoc *a)
{
    if (a == nullptr)
        return;
    asf_callctl c = ctl_of(a);
    if (drv_of(a)->endpoint != nullptr)
        drv_of(a)->ops.drv_close(drv_of(a), 0, &c);
    asf_assoc_free(a);
}

// A local-pipe association to the program of the installation folder dir.
asf_assoc *lpipe_connect(const std::string &install)
{
    ::setenv("VELMORTADIR", install.c_str(), 1);
    char host[300] = {};
    ::gethostname(host, sizeof host);
    // Only the part before the first dot goes into the address: a host called node7.lan gives
    // node7|srvexec|ipcpip.
    if (char *dot = std::strchr(host, '.'))
        *dot = '\0';
    std::string text = std::string(host) + "|srvexec|ipcpip";
    asf_addr_ref ref{1, text.data()};
    srv_options opts{};
    asf_conn_request req{};
    req.address = &ref;
    req.options = &opts;
    req.arg_text = "velmsrv";
    asf_assoc *a = bare(ASF_KIND_CLIENT, ASF_PROTO_LPIPE, "ipcpip");
    asf_callctl c = ctl_of(a);
    // The address text, options and request are locals of this function, and the request holds
    // pointers to them, so they must stay in place until the connect returns.
    if (asf_lpipe_ops.drv_connect(drv_of(a), &req, &c) != 0) {
        close_assoc(a);
        return nullptr;
    }
    return a;
}

void BM_lpipe_roundtrip(benchmark::State &state)
{
    asf_assoc *a = lpipe_connect(the_scratch().dir + "/echo");
    if (a == nullptr) {
        state.SkipWithError("no program");
        return;
    }
    // The echo does not interpret these bytes, and only the count received is checked.
    const char two[2] = {0, 12};
    char got[2];
    for (auto _ : state)
        if (drv_send_bytes(a, two, 2) != 0 || !drv_recv_bytes(a, 2, got)) {
            state.SkipWithError("the round trip failed");
            break;
        }
    close_assoc(a);
    pip_reap_started();
}

void BM_plain_pipe_roundtrip(benchmark::State &state)
{
    int in[2], out[2];
    // Close-on-exec keeps the parent's ends out of cat. If cat inherited the write end of its own
    // input, it would never see the end of that input and the waitpid below would hang. The copies
    // that dup2 makes as descriptors 0 and 1 do not carry the flag, so cat keeps those.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipes");
        return;
    }
    posix_spawn_file_actions_t acts;
    posix_spawn_file_actions_init(&acts);
    posix_spawn_file_actions_adddup2(&acts, in[0], 0);
    posix_spawn_file_actions_adddup2(&acts, out[1], 1);
    const char *argv[] = {"/bin/cat", nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &acts, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&acts);
    ::close(in[0]);
    ::close(out[1]);
    const char two[2] = {0, 12};
    char got[2];
    if (rc == 0)
        for (auto _ : state)
            if (!write_all(in[1], two, 2, false) || !read_all(out[0], got, 2)) {
                state.SkipWithError("the echo failed");
                break;
            }
    ::close(in[1]);
    ::close(out[0]);
    // Cat has just lost its input and exits, so this wait ends and leaves no zombie.
    if (rc == 0)
        ::waitpid(pid, nullptr, 0);
}

void BM_npipe_roundtrip(benchmark::State &state)
{
    // Called for its effects alone: the pipe folder setting and the runtime must be in place
    // before bare is used.
    the_scratch();
    std::string text = ".|bench_pipe|ipcnmp";
    asf_addr_ref ref{1, text.data()};
    srv_options opts{};
    asf_conn_request req{};
    req.address = &ref;
    req.options = &opts;
    asf_assoc *l = bare(ASF_KIND_LISTENER, ASF_PROTO_NPIPE, "ipcnmp");
    asf_callctl lc = ctl_of(l);
    asf_assoc *s = bare(ASF_KIND_SERVER, ASF_PROTO_NPIPE, "ipcnmp");
    asf_assoc *a = bare(ASF_KIND_CLIENT, ASF_PROTO_NPIPE, "ipcnmp");
    // All three ends are driven from this one thread, so the order matters: listen, make an
    // instance at the pipe's path, connect the client, then accept. Each step runs only if the
    // ones before it succeeded.
    bool ok = asf_npipe_ops.drv_listen(drv_of(l), &req, 0, &lc) == 0;
    char path[300];
    ok = ok && nmp_pipe_path(&drv_of(l)->remote, path, sizeof path) == 0 &&
         nmp_make_instance(drv_of(l), drv_of(l)->endpoint, path) == 0;
    asf_callctl cc = ctl_of(a);
    ok = ok && asf_npipe_ops.drv_connect(drv_of(a), &req, &cc) == 0;
    if (ok) {
        // The server end starts as a byte copy of the listener's transport. Its endpoint is
        // cleared at once, otherwise a failed accept would leave two associations naming one
        // endpoint and close_assoc would close it twice.
        std::memcpy(s->transport, l->transport, sizeof(asf_transport));
        drv_of(s)->endpoint = nullptr;
        asf_callctl sc = ctl_of(s);
        ok = asf_npipe_ops.drv_accept(drv_of(l), s, nullptr, &sc) == 0;
    }
    if (!ok) {
        state.SkipWithError("no named pipe");
    } else {
        // While this thread runs, it alone uses s and the main thread uses a; s is closed only
        // after the join.
        std::thread echo([&] {
            char b[2];
            while (drv_recv_bytes(s, 2, b))
                if (drv_send_bytes(s, b, 2) != 0)
                    break;
        });
        const char two[2] = {0, 12};
        char got[2];
        for (auto _ : state)
            if (drv_send_bytes(a, two, 2) != 0 || !drv_recv_bytes(a, 2, got)) {
                state.SkipWithError("the round trip failed");
                break;
            }
        // Closing the client makes the echo's receive fail and so ends its thread; joining first
        // would wait forever. The pointer is then nulled because the shared clean-up below closes
        // a again.
        close_assoc(a);
        a = nullptr;
        echo.join();
    }
    close_assoc(a);
    close_assoc(s);
    close_assoc(l);
}

void BM_plain_unix_roundtrip(benchmark::State &state)
{
    const std::string path = the_scratch().dir + "/plain.sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener, 8);
    int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Connecting before accept works on one thread because the listening socket's backlog holds
    // the connection.
    if (::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        state.SkipWithError("no socket");
        return;
    }
    int server = ::accept(listener, nullptr, nullptr);
    std::thread echo([&] {
        char b[2];
        while (read_all(server, b, 2) && write_all(server, b, 2, true)) {
        }
    });
    const char two[2] = {0, 12};
    char got[2];
    for (auto _ : state)
        if (!write_all(client, two, 2, true) || !read_all(client, got, 2)) {
            state.SkipWithError("the echo failed");
            break;
        }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    // The shutdown above gives the echo thread an end of stream, so the join returns; its
    // descriptor is closed only afterwards.
    echo.join();
    ::close(server);
    ::close(listener);
    ::unlink(path.c_str());
}

// The connect exchange over a driver association: the request out, the whole reply back
// (which may come in one receive with its header).
bool drv_login(asf_assoc *a, const bytes &request)
{
    if (drv_send_bytes(a, request.data(), static_cast<int32_t>(request.size())) != 0)
        return false;
    bytes got;
    // Six header bytes are wanted at first; then the total comes from the first two, high byte
    // first, and counts the header too. Bytes 1 and 44 mean 1 * 256 + 44 = 300 in all. A reply
    // longer than its stated length fails the final comparison.
    size_t want = 6;
    while (got.size() < want) {
        rscbufctl *b = nullptr;
        asf_callctl c = ctl_of(a);
        if (drv_of(a)->ops.drv_recv(drv_of(a), &b, &c) != 0)
            return false;
        got.append(b->p, static_cast<size_t>(b->size));
        asf_assoc_buf_park(a, ASF_PARK_RECV, b);
        if (got.size() >= 6)
            want = (static_cast<uint8_t>(got[0]) << 8) | static_cast<uint8_t>(got[1]);
    }
    return got[2] == 2 && got.size() == want;
}

void BM_lpipe_connect(benchmark::State &state)
{
    the_scratch();
    const bytes request = connect_request();
    const char exit_msg[2] = {0, 56};
    char got[2];
    for (auto _ : state) {
        asf_assoc *a = lpipe_connect(KIT_BENCH_BUILD_DIR);
        bool ok = a != nullptr && drv_login(a, request) && drv_send_bytes(a, exit_msg, 2) == 0 &&
                  drv_recv_bytes(a, 2, got);
        close_assoc(a);
        if (!ok) {
            state.SkipWithError("the local-pipe connection failed");
            break;
        }
    }
    // Kept out of the loop so that reaping is not timed; the close of each association is.
    pip_reap_started();
}

// The stand-in server on TCP, started once for the run.
struct tcp_server : kit_bench::standin_server {
    // Calling the_scratch here completes the scratch folder before this object, so at exit the
    // server is destroyed first and its data folder still exists.
    tcp_server()
        : kit_bench::standin_server(the_scratch().dir + "/tcpdata", the_scratch().dir + "/users")
    {
    }
};

void BM_tcp_connect(benchmark::State &state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count; the server's start is never inside the timed loop.
    static tcp_server srv;
    const bytes request = connect_request();
    const char exit_msg[2] = {0, 56};
    char got[2];
    for (auto _ : state) {
        int fd = srv.port != 0 ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(srv.port);
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        // Without TCP_NODELAY the small exit message could be held back by the kernel, and the
        // delay would count as connection time.
        bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) == 0 &&
                  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
                  write_all(fd, request.data(), request.size(), true);
        char h[6];
        ok = ok && read_all(fd, h, 6) && h[2] == 2;
        if (ok) {
            std::string payload(((static_cast<uint8_t>(h[0]) << 8) | static_cast<uint8_t>(h[1])) - 6u, '\0');
            ok = read_all(fd, payload.data(), payload.size()) && write_all(fd, exit_msg, 2, true) &&
                 read_all(fd, got, 2);
        }
        if (fd >= 0)
            ::close(fd);
        if (!ok) {
            state.SkipWithError("the TCP connection failed");
            break;
        }
    }
}

// Real time is needed because the echo or server works in another thread or process, whose
// processor time the benchmark thread's clock would miss.
BENCHMARK(BM_lpipe_roundtrip)->UseRealTime();
BENCHMARK(BM_plain_pipe_roundtrip)->UseRealTime();
BENCHMARK(BM_npipe_roundtrip)->UseRealTime();
BENCHMARK(BM_plain_unix_roundtrip)->UseRealTime();
BENCHMARK(BM_lpipe_connect)->UseRealTime();
BENCHMARK(BM_tcp_connect)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Pairs are matched by benchmark name, so a renamed function must be renamed here too. With
    // the kit's time on top, 5.2 us against 4.0 us gives 1.3, just at the goal.
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Kit time / plain time, wall clock (goal for the round trips: within 1.3):",
         {{"empty request, local pipe", "BM_lpipe_roundtrip", "BM_plain_pipe_roundtrip"},
          {"empty request, named pipe", "BM_npipe_roundtrip", "BM_plain_unix_roundtrip"},
          {"local-pipe connect (start) / TCP connect", "BM_lpipe_connect", "BM_tcp_connect"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
}
