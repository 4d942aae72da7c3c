// The association services over loopback, all through ASF_Call: the empty request's round
// trip (ASF_GETBUFFER, a 2-byte ASF_SEND, ASF_RECEIVE) against a plain 2-byte echo over a
// TCP socket pair, and the time of an open to its release against a plain TCP connect,
// accept and close.  The kit's server side is a kit listener on a directory entry of a
// scratch registry, answering on a thread of its own.  The summary gives the kit's times in
// units of the plain ones (wall clock); the round trip's goal is within 1.2.  Run with
// --benchmark_repetitions on a busy machine: the fastest repetition counts.
#include <benchmark/benchmark.h>

#include "asf_loopback_bench.h"
#include "bench_ratio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "cfgreg.h"
#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asfc.h"
#include "net/sl_session.h"
#include "platform/registry.h"
#include "platform/sockets.h"
#include "srventry.h"

namespace {

using kit_bench::ctl_of;

asf_request request(int32_t service)
{
    asf_request r;
    std::memset(&r, 0, sizeof r);
    asf_request_init(service, &r);
    return r;
}

void add_entry(const char *name, uint16_t port)
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::strcpy(e.name, name);
    std::strcpy(e.host, "127.0.0.1");
    std::snprintf(e.service, sizeof e.service, "%u", port);
    std::strcpy(e.protocol, "vxsoctcp");
    if (VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e) != 0)
        std::abort();
}

uint16_t port_of(asf_assoc *l)
{
    uint8_t addr[16];
    int32_t len = sizeof addr;
    plat_getsockname(sl_transport_of(l)->drv.endpoint->handle, addr, &len);
    uint16_t p;
    std::memcpy(&p, addr + 2, 2);
    return ntohs(p);
}

// The longest a served association waits for its client's next buffer.
constexpr int32_t idle_limit_ms = 10000;

// The started layer with a scratch registry and a kit listener on its entry "benchsrv",
// serving every connection it accepts: an acceptance, then each buffer sent back.
struct kit_side {
    std::string dir;
    asf_assoc *l = nullptr;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::thread server;
    uint8_t status[2] = {};
    char text[16] = "benchsrv";
    int32_t code = 0;

    kit_side()
    {
        char tmpl[] = "/tmp/asf_services_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = tmpl;
        setenv(PLAT_REGISTRY_DIR_ENV, dir.c_str(), 1);
        // Both sides take the default server: a text naming a database would need the
        // client locale to be searched for its "@".
        setenv("VELMORTASERVER", "benchsrv", 1);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        asf_callctl c = ctl_of(nullptr);
        asf_request ir = request(ASF_INIT);
        ir.u.init.flags = ASF_INIT_FULL;
        if (ASF_Call(&c, &ir) != 0)
            std::abort();
        add_entry("benchsrv", 0);
        asf_request lr = request(ASF_LISTEN);
        lr.u.listen.status = status;
        lr.u.listen.address = {7, text};
        lr.u.listen.count = -1;
        lr.u.listen.word = -1;
        if (ASF_Call(&c, &lr) != 0) {
            code = c.asfcode;
            return;
        }
        l = lr.u.listen.listener;
        port = port_of(l);
        add_entry("benchsrv", port);
        server = std::thread([this] { serve(); });
    }

    void serve()
    {
        asf_conninfo *ci = asf_conninfo_new();
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.0311");
        ci->stamp = asfc_strdup("benchsrv");
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 311;
        asf_connitem *st = asf_connitem_new(ASFC_ITEM_STATUS);
        static_cast<asf_connstatus *>(st->ptr)->subkind = ASFC_STATUS_ERRORS;
        while (!stop.load()) {
            asf_callctl c = ctl_of(l);
            asf_request a = request(ASF_ASSOCACCEPT);
            if (ASF_Call(&c, &a) != 0) {
                if (asf_assoc_valid(a.u.accept.assoc)) {
                    asf_callctl x = ctl_of(a.u.accept.assoc);
                    asf_request ab = request(ASF_ASSOCABORT);
                    ASF_Call(&x, &ab);
                }
                continue;
            }
            asf_assoc *s = a.u.accept.assoc;
            asf_request r = request(ASF_ASSOCRESPOND);
            r.u.respond.conninfo = ci;
            r.u.respond.reply_status = st;
            asf_callctl sc = ctl_of(s);
            if (ASF_Call(&sc, &r) != 0) {
                asf_callctl z = ctl_of(s);
                asf_request ab = request(ASF_ASSOCABORT);
                ASF_Call(&z, &ab);
                continue;
            }
            for (;;) {
                // A client gone without a word frees the thread within the limit, so the
                // next connection is accepted and the end of the run is not held up.
                asf_callctl x = ctl_of(s);
                x.timeout = idle_limit_ms;
                asf_request rv = request(ASF_RECEIVE);
                if (ASF_Call(&x, &rv) != 0)
                    break;
                char data[64];
                int32_t n = rv.u.receive.buf->size < 64 ? rv.u.receive.buf->size : 64;
                std::memcpy(data, rv.u.receive.buf->p, static_cast<size_t>(n));
                asf_request g = request(ASF_GETBUFFER);
                if (ASF_Call(&x, &g) != 0)
                    break;
                std::memcpy(g.u.getbuffer.buf->p, data, static_cast<size_t>(n));
                g.u.getbuffer.buf->size = n;
                asf_request sd = request(ASF_SEND);
                sd.u.send.bufflag = -1;
                sd.u.send.buf = g.u.getbuffer.buf;
                if (ASF_Call(&x, &sd) != 0)
                    break;
            }
            asf_callctl z = ctl_of(s);
            asf_request ab = request(ASF_ASSOCABORT);
            ASF_Call(&z, &ab);
        }
        asf_conninfo_free(ci);
        asf_connitem_free(st);
    }

    ~kit_side()
    {
        if (server.joinable()) {
            stop.store(true);
            kit_bench::wake_accept(port);
            server.join();
        }
        asf_callctl c = ctl_of(nullptr);
        asf_request sr = request(ASF_SHUTDOWN);
        ASF_Call(&c, &sr);
        clientrt_dll_main(RT_PROCESS_DETACH);
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
};

// The open request of a CONNECT to the entry.
struct open_request {
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    evlist *env = asfc_evlist_new(1);
    asf_request req = request(ASF_ASSOCOPEN);
    uint8_t status[2] = {};

    open_request()
    {
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = 311;
        ci->cred.kind = 1;
        ci->cred.user = asfc_strdup("alice");
        ci->cred.password = asfc_strdup("secret");
        ci->proto.version = -1;
        ci->proto.revision = -1;
        static_cast<asf_connopts *>(item->ptr)->kind = 11;
        req.u.open.address = {7, nullptr};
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
    }
    asf_assoc *open()
    {
        asf_callctl c = ctl_of(nullptr);
        c.timeout = 5000;
        return ASF_Call(&c, &req) == 0 ? req.u.open.assoc : nullptr;
    }
};

bool release(asf_assoc *a)
{
    asf_callctl c = ctl_of(a);
    asf_request r = request(ASF_ASSOCRELEASE);
    return ASF_Call(&c, &r) == 0;
}

void BM_asf_round_trip(benchmark::State &state)
{
    kit_side kit;
    open_request o;
    asf_assoc *a = kit.l != nullptr ? o.open() : nullptr;
    if (a == nullptr) {
        state.SkipWithError("no association");
        return;
    }
    asf_request g = request(ASF_GETBUFFER);
    asf_request s = request(ASF_SEND);
    asf_request r = request(ASF_RECEIVE);
    s.u.send.bufflag = -1;
    for (auto _ : state) {
        asf_callctl c = ctl_of(a);
        if (ASF_Call(&c, &g) != 0) {
            state.SkipWithError("getbuffer");
            break;
        }
        g.u.getbuffer.buf->p[0] = 0;
        g.u.getbuffer.buf->p[1] = 12;
        g.u.getbuffer.buf->size = 2;
        s.u.send.buf = g.u.getbuffer.buf;
        if (ASF_Call(&c, &s) != 0 || ASF_Call(&c, &r) != 0 || r.u.receive.buf->size != 2) {
            state.SkipWithError("exchange");
            break;
        }
    }
    release(a);
}

void BM_asf_open_release(benchmark::State &state)
{
    kit_side kit;
    if (kit.l == nullptr) {
        state.SkipWithError(("no listener: " + std::to_string(kit.code)).c_str());
        return;
    }
    open_request o;
    for (auto _ : state) {
        asf_assoc *a = o.open();
        if (a == nullptr || !release(a)) {
            state.SkipWithError("open");
            break;
        }
    }
}

// A TCP listener on loopback; its port in *port.
int plain_listener(sockaddr_in *in)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // accept() gives up after the idle limit, so a client that never came cannot hold the
    // server thread and with it the end of the run.
    const timeval idle{idle_limit_ms / 1000, 0};
    ::setsockopt(lfd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    *in = sockaddr_in{};
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr *>(in), sizeof *in);
    ::listen(lfd, 64);
    socklen_t n = sizeof *in;
    ::getsockname(lfd, reinterpret_cast<sockaddr *>(in), &n);
    return lfd;
}

void BM_plain_echo(benchmark::State &state)
{
    sockaddr_in in{};
    int lfd = plain_listener(&in);
    int one = 1;
    std::thread server([&] {
        int fd = ::accept(lfd, nullptr, nullptr);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buf[2];
        while (::recv(fd, buf, 2, MSG_WAITALL) == 2 && ::send(fd, buf, 2, MSG_NOSIGNAL) == 2) {
        }
        ::close(fd);
    });
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0)
        state.SkipWithError("connect");
    char buf[2] = {0, 12};
    for (auto _ : state) {
        if (::send(fd, buf, 2, MSG_NOSIGNAL) != 2 || ::recv(fd, buf, 2, MSG_WAITALL) != 2) {
            state.SkipWithError("echo");
            break;
        }
    }
    ::close(fd);
    server.join();
    ::close(lfd);
}

void BM_tcp_connect_close(benchmark::State &state)
{
    sockaddr_in in{};
    int lfd = plain_listener(&in);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        char b;
        while (!stop.load()) {
            int fd = ::accept(lfd, nullptr, nullptr);
            if (fd < 0)
                break;
            // The client's close ends the connection, as the release ends a session.
            while (::recv(fd, &b, 1, 0) > 0) {
            }
            ::close(fd);
        }
    });
    for (auto _ : state) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) != 0) {
            state.SkipWithError("connect");
            ::close(fd);
            break;
        }
        ::close(fd);
    }
    stop.store(true);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in);
    ::close(fd);
    server.join();
    ::close(lfd);
}

BENCHMARK(BM_asf_round_trip)->UseRealTime();
BENCHMARK(BM_plain_echo)->UseRealTime();
BENCHMARK(BM_asf_open_release)->UseRealTime();
BENCHMARK(BM_tcp_connect_close)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Kit times / plain socket times, wall clock (goal: the round trip within 1.2):",
         {{"empty request round trip", "BM_asf_round_trip", "BM_plain_echo"},
          {"open to release", "BM_asf_open_release", "BM_tcp_connect_close"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
}
