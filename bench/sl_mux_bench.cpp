// Shared sessions against sessions of their own, over 127.0.0.1 through the session layer,
// with a plain and a "sqlmux" listener in this process: the open of a session on an
// existing connection (a type-10 exchange) against the open of a new physical connection
// (TCP connect and type-1 exchange), each closed again; and SQ_EOT round trips on 8 shared
// sessions against 8 sessions of their own, one echoing server thread per session.  The
// summary gives plain time / shared time (wall clock): the goal for opens is at least 3, for
// round trips at least 0.67 (shared within 1.5 times the plain time).  Run with
// --benchmark_repetitions on a busy machine: the fastest repetition counts.
#include <benchmark/benchmark.h>

#include "asf_loopback_bench.h"
#include "bench_ratio.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/sl_session.h"
#include "net/srvdir.h"

namespace {

using kit_bench::ctl_of;
using kit_bench::drv_of;

constexpr int sessions = 8;
const char eot[2] = {0, 12};

asf_assoc *bound(int32_t kind)
{
    asf_callctl c{};
    asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
    c.ascid = a;
    asf_assoc_conn_init(&c, 0, "", "soctcp");
    return a;
}

void drop(asf_assoc *a)
{
    if (a == nullptr)
        return;
    asf_callctl c = ctl_of(a);
    sl_close(&c, 10, nullptr);
    asf_assoc_free(a);
}

struct target {
    std::string text;
    asf_addr_ref ref{};
    srv_options opts{};
    asf_conn_request req{};
    explicit target(std::string t, uint8_t mux) : text(std::move(t))
    {
        ref.kind = 1;
        ref.text = text.data();
        opts.mux = mux;
        req.address = &ref;
        req.options = &opts;
    }
};

int32_t send_bytes(asf_assoc *a, const char *data, int32_t n)
{
    rscbufctl *b = a->bufs[ASF_SLOT_SEND];
    std::memcpy(b->p, data, static_cast<size_t>(n));
    b->size = n;
    asf_callctl c = ctl_of(a);
    return sl_send(&c, b);
}

bool recv_bytes(asf_assoc *a, int32_t n)
{
    for (int32_t got = 0; got < n;) {
        asf_callctl c = ctl_of(a);
        rscbufctl *v = nullptr;
        if (sl_receive(&c, &v) != 0)
            return false;
        got += v->size;
    }
    return true;
}

// The server: a plain listener whose connections take multiplexing, a "sqlmux" listener,
// an acceptor thread on each, and, when echo is set, a thread per accepted session that
// answers each SQ_EOT until the session is gone; without echo an accepted session is
// closed at once (the first one of each connection stays, reading, so that further
// sessions' requests are seen).
struct server {
    asf_assoc *plain = nullptr, *mux = nullptr;
    uint16_t port = 0;
    std::atomic<bool> echo{false};
    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
    std::mutex lock;

    server()
    {
        plain = bound(ASF_KIND_LISTENER);
        target lt("127.0.0.1||soctcp", 0);
        sl_listen_params params{0, SL_LEVEL_DEFAULT};
        asf_callctl lc = ctl_of(plain);
        sl_listen(&lc, &lt.req, &params);
        port = kit_bench::listen_port(drv_of(plain));
        mux = bound(ASF_KIND_LISTENER);
        target mt("127.0.0.1||sqlmux", 0);
        asf_callctl mc = ctl_of(mux);
        sl_listen(&mc, &mt.req, &params);
        threads.emplace_back([this] { accept_loop(plain, true); });
        threads.emplace_back([this] { accept_loop(mux, false); });
    }

    void accept_loop(asf_assoc *l, bool first_of_connection)
    {
        while (!stopping) {
            asf_assoc *s = bound(ASF_KIND_SERVER);
            asf_callctl c = ctl_of(l);
            sl_bytes rq{};
            int32_t rc = sl_accept(&c, s, &rq, nullptr);
            sl_bytes_free(&rq);
            asf_callctl r = ctl_of(s);
            sl_bytes empty{nullptr, 0};
            if (rc != 0 || sl_respond(&r, 1, 0, &empty) != 0) {
                drop(s);
                continue;
            }
            if (echo || first_of_connection) {
                std::lock_guard<std::mutex> g(lock);
                threads.emplace_back([this, s] { serve(s); });
            } else {
                drop(s);
            }
        }
    }

    void serve(asf_assoc *s)
    {
        while (recv_bytes(s, 2) && (!echo || send_bytes(s, eot, 2) == 0)) {
        }
        drop(s);
    }

    ~server()
    {
        stopping = true;
        // The listeners' accepts end at their time-outs; the sessions' threads when their
        // clients close.
        for (std::thread &t : threads)
            if (t.joinable() && t.get_id() != std::this_thread::get_id())
                t.detach();
    }
};

struct process {
    process()
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        sl_layout_install();
        asf_callctl c = ctl_of(nullptr);
        asf_request r{};
        asf_request_init(ASF_INIT, &r);
        r.u.init.flags = ASF_INIT_FULL;
        ASF_Call(&c, &r);
    }
};

process &the_process()
{
    static process p;
    return p;
}

// The last open's failure: the layer's code and the system's.
std::string open_failure;

bool open_session(asf_assoc *a, uint16_t port, asf_assoc *share)
{
    target t("127.0.0.1|" + std::to_string(port) + "|soctcp", 1);
    std::string request = "srvexec bench request";
    sl_bytes rq{request.data(), static_cast<int32_t>(request.size())};
    sl_bytes rp{};
    asf_callctl c = ctl_of(a);
    bool ok = sl_connect(&c, 1 | 512, &t.req, SL_LEVEL_DEFAULT, &rq, &rp, share) == 0;
    sl_bytes_free(&rp);
    if (!ok)
        open_failure = "no session: " + std::to_string(c.asfcode) + " (system error " +
                       std::to_string(c.oserr) + ")";
    return ok;
}

// One server for the process, as its "sqlmux" listener is the process's: its threads and
// listeners last to the process's end.  echo chooses what it does with the sessions it
// accepts from now on.
server *new_server(bool echo)
{
    the_process();
    static server *srv = new server;
    srv->echo = echo;
    return srv;
}

void BM_open_shared(benchmark::State &state)
{
    server *srv = new_server(false);
    asf_assoc *first = bound(ASF_KIND_CLIENT);
    if (!open_session(first, srv->port, nullptr)) {
        state.SkipWithError(("first session: " + open_failure).c_str());
        return;
    }
    for (auto _ : state) {
        asf_assoc *a = bound(ASF_KIND_CLIENT);
        if (!open_session(a, srv->port, first) || sl_session_of(a)->slot == 0) {
            state.SkipWithError("not shared");
            drop(a);
            break;
        }
        drop(a);
    }
    drop(first);
}

void BM_open_plain(benchmark::State &state)
{
    server *srv = new_server(false);
    for (auto _ : state) {
        asf_assoc *a = bound(ASF_KIND_CLIENT);
        if (!open_session(a, srv->port, nullptr)) {
            state.SkipWithError(open_failure.c_str());
            drop(a);
            break;
        }
        drop(a);
    }
}

void round_trips(benchmark::State &state, bool shared)
{
    server *srv = new_server(true);
    std::vector<asf_assoc *> s;
    for (int k = 0; k < sessions; ++k) {
        s.push_back(bound(ASF_KIND_CLIENT));
        if (!open_session(s.back(), srv->port, shared && k > 0 ? s[0] : nullptr)) {
            state.SkipWithError(open_failure.c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (asf_assoc *a : s) {
            if (send_bytes(a, eot, 2) != 0 || !recv_bytes(a, 2)) {
                state.SkipWithError("round trip failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * sessions);
    for (asf_assoc *a : s)
        drop(a);
}

void BM_eot8_shared(benchmark::State &state) { round_trips(state, true); }
void BM_eot8_plain(benchmark::State &state) { round_trips(state, false); }

BENCHMARK(BM_open_shared)->UseRealTime();
BENCHMARK(BM_open_plain)->UseRealTime();
BENCHMARK(BM_eot8_shared)->UseRealTime();
BENCHMARK(BM_eot8_plain)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Plain session time / shared session time, wall clock (goal: opens at least 3, "
         "SQ_EOT round trips at least 0.67):",
         {{"open and close of a session", "BM_open_shared", "BM_open_plain"},
          {"SQ_EOT round trips on 8 sessions", "BM_eot8_shared", "BM_eot8_plain"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
}
