// 4096-byte data packets over loopback through the session layer (sl_send, sl_receive on a
// session pair made by the connect exchange) against the same transfers through the TCP
// driver's calls alone: streaming to a draining thread, and a round trip through an echoing
// thread.  The summary gives each ratio (session time / driver time, wall clock); the goal is
// within 1.05.  Run with --benchmark_repetitions on a busy machine: the fastest repetition
// counts.
#include <benchmark/benchmark.h>

#include "asf_loopback_bench.h"
#include "bench_ratio.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/sl_session.h"
#include "net/srvdir.h"
#include "platform/sockets.h"

namespace {

// Both sides of each ratio move this same unit: a send hands over exactly this many bytes, and a
// receive loops until at least this many have come in.
constexpr int32_t packet = 4096;

using kit_bench::ctl_of;
using kit_bench::drv_of;

// The control block starts without an association because asf_assoc_new makes it. ascid must be
// set before asf_assoc_conn_init, which gets the association only through the block.
asf_assoc *bound(int32_t kind)
{
    asf_callctl c{};
    asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
    c.ascid = a;
    asf_assoc_conn_init(&c, 0, "", "soctcp");
    return a;
}

// The request points at this object's own ref and opts, and ref at its own text, so a target must
// stay in place and alive while a call uses req; a copy would still point into the original.
struct target {
    std::string text;
    asf_addr_ref ref{};
    srv_options opts{};
    asf_conn_request req{};
    explicit target(std::string t) : text(std::move(t))
    {
        ref.kind = 1;
        ref.text = text.data();
        req.address = &ref;
        req.options = &opts;
    }
};

// A client session and the server session it was accepted as, over 127.0.0.1.
struct session_pair {
    asf_assoc *listener = nullptr, *client = nullptr, *server = nullptr;
    // Stays false when the listen fails and the constructor returns early; client and server are
    // then still null, which close accepts.
    bool ok = false;

    session_pair()
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        sl_layout_install();
        listener = bound(ASF_KIND_LISTENER);
        target lt("127.0.0.1||soctcp");
        sl_listen_params params{0, SL_LEVEL_DEFAULT};
        asf_callctl lc = ctl_of(listener);
        if (sl_listen(&lc, &lt.req, &params) != 0)
            return;
        // The listen address leaves its port part empty, so the port is read back from the driver
        // for the client's address.
        const uint16_t port = kit_bench::listen_port(drv_of(listener));
        server = bound(ASF_KIND_SERVER);
        bool accepted = false;
        // Both ends of the connect exchange live in this process, so accept and respond need a
        // thread of their own while sl_connect waits for the reply here. The thread holds
        // references to locals, so it must be joined before the constructor returns, and accepted
        // is read only after that join.
        std::thread acceptor([&] {
            asf_callctl c = ctl_of(listener);
            sl_bytes rq{};
            accepted = sl_accept(&c, server, &rq, nullptr) == 0;
            sl_bytes_free(&rq);
            asf_callctl r = ctl_of(server);
            sl_bytes empty{nullptr, 0};
            accepted = accepted && sl_respond(&r, 1, 0, &empty) == 0;
        });
        client = bound(ASF_KIND_CLIENT);
        target ct("127.0.0.1|" + std::to_string(port) + "|soctcp");
        std::string request = "srvexec bench request";
        sl_bytes rq{request.data(), static_cast<int32_t>(request.size())};
        sl_bytes rp{};
        asf_callctl cc = ctl_of(client);
        bool connected = sl_connect(&cc, 1 | 256, &ct.req, SL_LEVEL_DEFAULT, &rq, &rp, nullptr) == 0;
        sl_bytes_free(&rp);
        acceptor.join();
        ok = connected && accepted;
    }
    static void close(asf_assoc *a)
    {
        if (a == nullptr)
            return;
        asf_callctl c = ctl_of(a);
        sl_close(&c, 10, nullptr);
        asf_assoc_free(a);
    }
    // Clearing the pointer keeps the destructor from closing and freeing the client a second time.
    void close_client()
    {
        close(client);
        client = nullptr;
    }
    ~session_pair()
    {
        close(client);
        close(server);
        close(listener);
        asf_conn_layout_set(0, 0, 0);
        clientrt_dll_main(RT_PROCESS_DETACH);
    }
};

// One packet through the session layer or through the driver alone.
int32_t sl_send_packet(asf_assoc *a, const char *data)
{
    rscbufctl *b = a->bufs[ASF_SLOT_SEND];
    std::memcpy(b->p, data, packet);
    b->size = packet;
    asf_callctl c = ctl_of(a);
    return sl_send(&c, b);
}

// One packet may arrive in several pieces, so pieces are added up until 4096 bytes are in. A null
// out discards the data.
bool sl_recv_packet(asf_assoc *a, char *out)
{
    int32_t got = 0;
    while (got < packet) {
        asf_callctl c = ctl_of(a);
        rscbufctl *v = nullptr;
        if (sl_receive(&c, &v) != 0)
            return false;
        // Bounds the copy to the room left in out: with 4000 bytes in and a piece of 200, 96 are
        // copied.
        int32_t n = v->size < packet - got ? v->size : packet - got;
        if (out != nullptr)
            std::memcpy(out + got, v->p, static_cast<size_t>(n));
        got += v->size;
    }
    return true;
}

// Has the same signature as sl_send_packet, so both paths run through the same loops on the same
// kind of session pair and differ only in the calls made per packet.
int32_t drv_send_packet(asf_assoc *a, const char *data)
{
    return kit_bench::drv_send_bytes(a, data, packet);
}

bool drv_recv_packet(asf_assoc *a, char *out) { return kit_bench::drv_recv_bytes(a, packet, out); }

using send_fn = int32_t (*)(asf_assoc *, const char *);
using recv_fn = bool (*)(asf_assoc *, char *);

// Times the sends alone; the drain thread keeps reading so that the connection does not fill up
// and stall them.
void stream(benchmark::State &state, send_fn snd, recv_fn rcv)
{
    session_pair p;
    if (!p.ok) {
        state.SkipWithError("no session pair");
        return;
    }
    std::thread drain([&] {
        while (rcv(p.server, nullptr)) {
        }
    });
    std::vector<char> block(packet, 'b');
    for (auto _ : state)
        snd(p.client, block.data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Closing the client makes the drain thread's receive fail, which is what ends its loop;
    // joining first would wait forever. The join must also come before p is destroyed, as the
    // thread uses p.server.
    p.close_client();
    drain.join();
}

// Only one packet is under way at a time: the next send waits until the whole echo is back.
void round_trip(benchmark::State &state, send_fn snd, recv_fn rcv)
{
    session_pair p;
    if (!p.ok) {
        state.SkipWithError("no session pair");
        return;
    }
    std::thread echo([&] {
        std::vector<char> buf(packet);
        while (rcv(p.server, buf.data()))
            if (snd(p.server, buf.data()) != 0)
                break;
    });
    std::vector<char> block(packet, 'e'), back(packet);
    for (auto _ : state) {
        snd(p.client, block.data());
        rcv(p.client, back.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    p.close_client();
    echo.join();
}

void BM_sl_stream4096(benchmark::State &state) { stream(state, sl_send_packet, sl_recv_packet); }
void BM_drv_stream4096(benchmark::State &state) { stream(state, drv_send_packet, drv_recv_packet); }
void BM_sl_roundtrip4096(benchmark::State &state)
{
    round_trip(state, sl_send_packet, sl_recv_packet);
}
void BM_drv_roundtrip4096(benchmark::State &state)
{
    round_trip(state, drv_send_packet, drv_recv_packet);
}

// Wall time is used because part of the work and waiting falls to the second thread, which this
// thread's processor time would not show.
BENCHMARK(BM_sl_stream4096)->UseRealTime();
BENCHMARK(BM_drv_stream4096)->UseRealTime();
BENCHMARK(BM_sl_roundtrip4096)->UseRealTime();
BENCHMARK(BM_drv_roundtrip4096)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The names in each row must match the registered benchmarks, session layer first and driver
    // second; 10.4 against 10.0 microseconds would give 1.04, within the goal.
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Session layer time / driver calls time, wall clock (goal: within 1.05):",
         {{"4096-byte packets streamed", "BM_sl_stream4096", "BM_drv_stream4096"},
          {"4096-byte packets round trip", "BM_sl_roundtrip4096", "BM_drv_roundtrip4096"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
}
