// Connection establishment over loopback, no SQL: a kit client's asfc_connect against a kit
// listener's asfc_accept and asfc_respond (the usual text-form request, an accepting reply),
// each association closed afterwards; against a plain TCP connect, accept and 200-byte
// exchange each way.  The summary gives the kit's time per connection in units of the plain
// one's (wall clock); the goal is within 1.5.  Run with --benchmark_repetitions on a busy
// machine: the fastest repetition counts.  Every connection leaves a socket in TIME_WAIT, and
// the socket transport binds its client sockets before connecting, which the kernel makes
// slower the more of them there are: let a minute pass between runs.
#include <benchmark/benchmark.h>

#include "asf_loopback_bench.h"
#include "bench_ratio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asfc.h"
#include "net/asfc_state.h"
#include "platform/sockets.h"

namespace {

// Builds a new block for each operation, so no result code carries over from an earlier call.
// Callers pass null while the association does not exist yet and set ascid once it does.
asf_callctl ctl_of(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

// Takes an association down from the top: the connect layer's state, then the transport driver,
// then the record itself, which both closes still need. Each layer is closed only if present, so
// an association whose connect or accept failed half way can be dropped too, and null is accepted.
void drop(asf_assoc *a)
{
    if (a == nullptr)
        return;
    asf_callctl c = ctl_of(a);
    if (asfc_state_of(a) != nullptr)
        asfc_close(&c, 10, nullptr);
    if (sl_transport_of(a) != nullptr) {
        asf_callctl d = ctl_of(a);
        sl_drv_close(&d, 0);
    }
    asf_assoc_free(a);
}

// The records of the usual request.
struct request {
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    evlist *env = asfc_evlist_new(1);
    asf_clientinfo info{};
    asf_open_params open{};
    request()
    {
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 1;
        ci->proto.version = -1;
        ci->proto.revision = -1;
        static_cast<asf_connopts *>(item->ptr)->kind = 2;
        env->names[0] = asfc_strdup("DBPATH");
        env->values[0] = asfc_strdup("//srv");
        env->count = 1;
        open.conninfo = ci;
        open.connitem = item;
        open.env = env;
    }
    ~request()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        asfc_evlist_free(env);
    }
};

// A kit listener answering every request with an acceptance until told to stop.
struct kit_listener {
    asf_assoc *l = nullptr;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::thread server;
    // Set only once the listener is bound and its port known. When it stays false no thread was
    // started, and the destructor has just the association to drop.
    bool ok = false;

    kit_listener()
    {
        asf_callctl c = ctl_of(nullptr);
        l = asf_assoc_new(&c, ASF_KIND_LISTENER, nullptr);
        c.ascid = l;
        asfc_listen_entry e{};
        std::strcpy(e.family, "vx");
        std::strcpy(e.transport, "soctcp");
        // The middle field, where the client's address carries the port, is empty here; the port
        // really bound is read back below.
        e.address = "127.0.0.1||soctcp";
        asf_listen_params lp{};
        lp.count = -1;
        lp.word = -1;
        if (asfc_listen(&c, &e, &lp) != 0)
            return;
        uint8_t addr[16];
        int32_t len = sizeof addr;
        plat_getsockname(sl_transport_of(l)->drv.endpoint->handle, addr, &len);
        // In an IPv4 socket address the port sits in bytes 2 and 3, in network order: 0x1F 0x90
        // becomes 8080 after ntohs.
        std::memcpy(&port, addr + 2, 2);
        port = ntohs(port);
        ok = true;
        // Started last, since the thread uses l and stop at once.
        server = std::thread([this] { serve(); });
    }
    // Serves one connection at a time on a new association. The reply records ci and status are
    // built once and reused for every acceptance, then freed after the loop.
    void serve()
    {
        asf_conninfo *ci = asf_conninfo_new();
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.40");
        ci->stamp = asfc_strdup("benchsrv");
        ci->protocol = asfc_strdup("sqli");
        asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
        static_cast<asf_connstatus *>(status->ptr)->subkind = ASFC_STATUS_ERRORS;
        while (!stop.load()) {
            asf_callctl c = ctl_of(nullptr);
            asf_assoc *s = asf_assoc_new(&c, ASF_KIND_SERVER, nullptr);
            // The call runs on the listener, while s is the association that receives the
            // connection.
            c.ascid = l;
            asfc_accept_params ap{};
            asf_clientinfo got{};
            asf_clientinfo_defaults(&got);
            // A failed accept, such as the bare connection that wakes the thread at the end, skips
            // the reply but still goes through the clean-up below before stop is read again.
            if (asfc_accept(&c, s, &ap, &got) == 0) {
                asfc_respond_params rp{0, -1, -1, ci, status, nullptr};
                asf_clientinfo mine{};
                asf_callctl r = ctl_of(s);
                asfc_respond(&r, &rp, &mine);
            }
            asf_conninfo_free(ap.conninfo);
            asf_connitem_free(ap.connitem);
            asfc_evlist_free(ap.env);
            asf_clientinfo_free(&got);
            drop(s);
        }
        asf_conninfo_free(ci);
        asf_connitem_free(status);
    }
    ~kit_listener()
    {
        if (server.joinable()) {
            // The flag must be set before the wake-up. In the other order the thread could see it
            // still false, go back into accept and leave the join waiting.
            stop.store(true);
            kit_bench::wake_accept(port);
            server.join();
        }
        // Only after the join, because the thread accepts on l until it ends.
        drop(l);
    }
};

void BM_kit_connect_accept(benchmark::State &state)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    asf_callctl init{};
    asfc_init(&init);
    {
        kit_listener kl;
        if (!kl.ok) {
            state.SkipWithError("no listener");
        } else {
            request req;
            std::string address = "127.0.0.1|" + std::to_string(kl.port) + "|soctcp";
            asfc_target t{};
            std::strcpy(t.family, "vx");
            std::strcpy(t.transport, "soctcp");
            t.server = "srv";
            t.database = "stores";
            // Points into the address string, which therefore has to outlive every connect made
            // with t.
            t.address = address.c_str();
            t.login_kind = 1;
            t.user = "alice";
            for (auto _ : state) {
                // The timed part covers creating the association, the whole exchange and the
                // client's close. The server has a single thread, so a connect may also wait for
                // it to finish dropping the previous session.
                asf_callctl c = ctl_of(nullptr);
                asf_assoc *a = asf_assoc_new(&c, ASF_KIND_CLIENT, nullptr);
                c.ascid = a;
                if (asfc_connect(&c, &t, &req.open, &req.info, nullptr, nullptr) != 0) {
                    state.SkipWithError("connect failed");
                    drop(a);
                    break;
                }
                // The connect leaves the peer's records in the reused open block. They are freed
                // and set to null on each pass, so the next connect does not start with pointers
                // to freed memory.
                asf_conninfo_free(req.open.peer_conninfo);
                asf_connitem_free(req.open.reply_connitem);
                req.open.peer_conninfo = nullptr;
                req.open.reply_connitem = nullptr;
                drop(a);
            }
        }
    }
    asf_conn_layout_set(0, 0, 0);
    clientrt_dll_main(RT_PROCESS_DETACH);
}

// Bytes sent each way. Both sides must use the same count, or one of them would wait for bytes
// that never come.
constexpr size_t exchange = 200;

// Moves exactly n bytes, since one call may move fewer: if the first recv brings 120 of 200, the
// next asks for the remaining 80. An error or a closed peer gives false. The parameter send hides
// the socket call of that name, hence the leading colons.
bool full(int fd, char *buf, size_t n, bool send)
{
    size_t off = 0;
    while (off < n) {
        ssize_t k = send ? ::send(fd, buf + off, n - off, MSG_NOSIGNAL) : ::recv(fd, buf + off, n - off, 0);
        if (k <= 0)
            return false;
        off += static_cast<size_t>(k);
    }
    return true;
}

void BM_tcp_connect_accept(benchmark::State &state)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, so the kernel picks a free one; getsockname then writes it back into
    // this same address, which the client connects to.
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr *>(&in), sizeof in);
    ::listen(lfd, 64);
    socklen_t n = sizeof in;
    ::getsockname(lfd, reinterpret_cast<sockaddr *>(&in), &n);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        char buf[exchange];
        while (!stop.load()) {
            int fd = ::accept(lfd, nullptr, nullptr);
            if (fd < 0)
                break;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The closing connection at the end sends nothing, so the receive fails, no answer is
            // sent and the loop gets to read stop.
            if (full(fd, buf, exchange, false))
                full(fd, buf, exchange, true);
            ::close(fd);
        }
    });
    char buf[exchange];
    std::memset(buf, 'q', sizeof buf);
    for (auto _ : state) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0 ||
            !full(fd, buf, exchange, true) || !full(fd, buf, exchange, false)) {
            state.SkipWithError("plain exchange failed");
            ::close(fd);
            break;
        }
        ::close(fd);
    }
    // Set before the last connection, which exists only to bring the server thread out of accept.
    stop.store(true);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in);
    ::close(fd);
    // The thread holds references to lfd, one and stop, so it has to end before the listener is
    // closed and these locals go away.
    server.join();
    ::close(lfd);
}

// Half of the work happens on the server's thread and in waiting for it, which the benchmark
// thread's processor time would miss; hence real time here and the wall clock in the summary.
BENCHMARK(BM_kit_connect_accept)->UseRealTime();
BENCHMARK(BM_tcp_connect_accept)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The quotient is kit time over plain time: 150 microseconds against 100 gives 1.5, just at
    // the goal.
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Kit connect and accept time / plain TCP connect, accept and 200-byte exchange, wall "
         "clock (goal: within 1.5):",
         {{"connection over loopback", "BM_kit_connect_accept", "BM_tcp_connect_accept"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
}
