// The TCP transport's transfers on loopback against the same exchange over plain send and
// recv: a 16-byte ping-pong with an echoing thread, and 4096-byte streaming to a draining
// thread.  The summary gives each ratio (driver time / plain time, wall clock); the goal is
// within 1.1.  Run with --benchmark_repetitions on a busy machine: the fastest repetition
// counts.
#include <benchmark/benchmark.h>

#include "asf_loopback_bench.h"
#include "bench_ratio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/srvdir.h"
#include "platform/sockets.h"

namespace {

using kit_bench::ctl_of;
using kit_bench::drv_of;
using kit_bench::drv_recv_bytes;
using kit_bench::drv_send_bytes;

// Makes an association of the given kind with an empty transport labelled as the TCP driver, ready
// for a listen, connect or accept. The caller owns it and releases it through drv_pair::close.
asf_assoc *bare(int32_t kind)
{
    asf_callctl c{};
    asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
    // The transport allocation receives only the control block, so the association has to be
    // entered there first.
    c.ascid = a;
    asf_assoc_transport_alloc(&c);
    // The clearing comes before the driver fields are filled in; a later memset would wipe them.
    std::memset(a->transport, 0, sizeof(asf_transport));
    drv_of(a)->protocol_id = ASF_PROTO_TCP;
    drv_of(a)->name = "soctcp";
    drv_of(a)->kind = "socket";
    return a;
}

// A connected client and accepted server association over 127.0.0.1.
struct drv_pair {
    asf_assoc *listener = nullptr, *client = nullptr, *server = nullptr;
    // Becomes true only when listen, connect and accept have all succeeded.
    bool ok = false;

    // Each failed step returns early. The object still counts as constructed, so the destructor
    // releases whatever was made up to that point and detaches the runtime.
    drv_pair()
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        // Set before the first bare(), with the transport size that bare() clears and the accept
        // step copies.
        asf_conn_layout_set(sizeof(void *), 0, sizeof(asf_transport));
        srv_options opts{};
        std::string text = "127.0.0.1||soctcp";
        asf_addr_ref ref{1, text.data()};
        asf_conn_request req{};
        req.address = &ref;
        req.options = &opts;
        listener = bare(ASF_KIND_LISTENER);
        asf_callctl lc = ctl_of(listener);
        if (asf_soc_ops.drv_listen(drv_of(listener), &req, 0, &lc) != 0)
            return;
        text = "127.0.0.1|" + std::to_string(kit_bench::listen_port(drv_of(listener))) + "|soctcp";
        ref.text = text.data();
        client = bare(ASF_KIND_CLIENT);
        asf_callctl cc = ctl_of(client);
        if (asf_soc_ops.drv_connect(drv_of(client), &req, &cc) != 0)
            return;
        server = bare(ASF_KIND_SERVER);
        // The accepting side starts from the listener's driver state, but must not keep its
        // endpoint: both associations would then hold the same one and close it twice.
        std::memcpy(server->transport, listener->transport, sizeof(asf_transport));
        drv_of(server)->endpoint = nullptr;
        asf_callctl sc = ctl_of(server);
        asf_addr_desc *desc = nullptr;
        ok = asf_soc_ops.drv_accept(drv_of(listener), server, &desc, &sc) == 0;
        asf_addr_desc_free(desc);
    }
    static void close(asf_assoc *a)
    {
        if (a == nullptr)
            return;
        asf_callctl c = ctl_of(a);
        // An association whose listen or connect failed may have no endpoint, and then only its
        // memory is released.
        if (drv_of(a)->endpoint != nullptr)
            drv_of(a)->ops.drv_close(drv_of(a), 0, &c);
        asf_assoc_free(a);
    }
    // Ends the connection while the peer thread is still receiving, which lets that thread finish.
    // Clearing the pointer keeps the destructor from freeing the client again.
    void close_client()
    {
        close(client);
        client = nullptr;
    }
    // The layout is reset and the runtime detached only after the last association is gone, since
    // closing still goes through both.
    ~drv_pair()
    {
        close(client);
        close(server);
        close(listener);
        asf_conn_layout_set(0, 0, 0);
        clientrt_dll_main(RT_PROCESS_DETACH);
    }
};

void BM_drv_pingpong16(benchmark::State &state)
{
    drv_pair p;
    if (!p.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    // The thread uses only the server side and this one only the client side. It must be joined
    // before the function returns, because destroying a joinable std::thread terminates the
    // program.
    std::thread echo([&] {
        char buf[16];
        while (drv_recv_bytes(p.server, 16, buf))
            if (drv_send_bytes(p.server, buf, 16) != 0)
                break;
    });
    // Fifteen characters and the terminating zero fill the 16 bytes exactly.
    char msg[16] = "ping-pong-16byt";
    char back[16];
    for (auto _ : state) {
        drv_send_bytes(p.client, msg, 16);
        drv_recv_bytes(p.client, 16, back);
    }
    p.close_client();
    echo.join();
}

void BM_drv_stream4096(benchmark::State &state)
{
    drv_pair p;
    if (!p.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::thread drain([&] {
        while (drv_recv_bytes(p.server, 1, nullptr)) {
        }
    });
    std::vector<char> block(4096, 'b');
    for (auto _ : state)
        drv_send_bytes(p.client, block.data(), 4096);
    // Counts bytes handed to the send call; the last blocks may still be on their way to the
    // draining thread when timing stops.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
    p.close_client();
    drain.join();
}

// The same connection over plain sockets, with the driver's options (no delay, linger).
struct plain_pair {
    int listener = -1, client = -1, server = -1;
    plain_pair()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so bind picks a free one and getsockname writes it back into the
        // same structure for the connect.
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&in), sizeof in);
        ::listen(listener, 8);
        socklen_t n = sizeof in;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&in), &n);
        // Connecting before accepting works on a single thread because the kernel completes the
        // handshake for a listening socket and queues the connection.
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr *>(&in), sizeof in);
        server = ::accept(listener, nullptr, nullptr);
        int one = 1;
        // Without TCP_NODELAY on both ends, small messages could be held back for an
        // acknowledgement and distort the comparison.
        for (int s : {client, server})
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    void close_client()
    {
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        // Marks the descriptor as closed for the destructor, which could otherwise close a number
        // already reused elsewhere.
        client = -1;
    }
    ~plain_pair()
    {
        for (int s : {client, server, listener})
            if (s >= 0)
                ::close(s);
    }
};

bool plain_send(int s, const char *data, size_t n)
{
    while (n > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the program.
        ssize_t r = ::send(s, data, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// With a buffer it reads exactly n bytes. Without one it discards data and may take more than n:
// asked for 1, it can swallow up to 4096 in one call, which suits draining but not framed
// messages. End of stream gives false and so ends the helper threads.
bool plain_recv(int s, char *out, size_t n)
{
    size_t got = 0;
    char scratch[4096];
    while (got < n) {
        ssize_t r = ::recv(s, out != nullptr ? out + got : scratch,
                           out != nullptr ? n - got : sizeof scratch, 0);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

void BM_plain_pingpong16(benchmark::State &state)
{
    plain_pair p;
    std::thread echo([&] {
        char buf[16];
        while (plain_recv(p.server, buf, 16))
            if (!plain_send(p.server, buf, 16))
                break;
    });
    char msg[16] = "ping-pong-16byt";
    char back[16];
    for (auto _ : state) {
        plain_send(p.client, msg, 16);
        plain_recv(p.client, back, 16);
    }
    p.close_client();
    echo.join();
}

void BM_plain_stream4096(benchmark::State &state)
{
    plain_pair p;
    std::thread drain([&] {
        while (plain_recv(p.server, nullptr, 1)) {
        }
    });
    std::vector<char> block(4096, 'b');
    for (auto _ : state)
        plain_send(p.client, block.data(), 4096);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
    p.close_client();
    drain.join();
}

// Much of the work happens in the second thread and in waiting, which this thread's processor time
// would miss, so wall time is measured, as in the summary.
BENCHMARK(BM_drv_pingpong16)->UseRealTime();
BENCHMARK(BM_plain_pingpong16)->UseRealTime();
BENCHMARK(BM_drv_stream4096)->UseRealTime();
BENCHMARK(BM_plain_stream4096)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The runtime is not attached here: each drv_pair attaches and detaches it for itself. A
    // ping-pong of 11 microseconds against 10 gives 1.1, just at the goal.
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Driver time / plain send and recv time, wall clock (goal: within 1.1):",
         {{"16-byte ping-pong", "BM_drv_pingpong16", "BM_plain_pingpong16"},
          {"4096-byte streaming", "BM_drv_stream4096", "BM_plain_stream4096"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
}
