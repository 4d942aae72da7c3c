// The reply loop, twice against a plain peer.  Rows: a reply of SQ_TUPLE messages read from
// prepared 4 KiB receive buffers into a statement's row buffer, against memcpy of the same
// bytes (rows per second; goal: at least a fifth of memcpy's rate).  Round trips: an empty
// batch (SQ_EOT answered by SQ_EOT) on a connection of the runtime to the stand-in server
// over TCP loopback, against a bare two-byte TCP ping-pong between two processes (goal: at
// least half the ping-pong's rate).  The summary gives each rate as a share of its peer's.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "lean_session.h"
#include "standin_run.h"
#include "standin_server.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/tests/sqli_script.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace lean_session;

constexpr int16_t row_size = 64;
constexpr int rows = 1000;

void build_reply()
{
    stream.clear();
    for (int i = 0; i < rows; ++i) {
        const unsigned char head[6] = {0, SQ_TUPLE, 0, 0, 0, static_cast<unsigned char>(row_size)};
        stream.insert(stream.end(), head, head + sizeof head);
        for (int k = 0; k < row_size; ++k)
            stream.push_back(static_cast<unsigned char>(i + k));
    }
    stream.push_back(0);
    stream.push_back(SQ_EOT);
}

void BM_reply_rows(benchmark::State &state)
{
    build_reply();
    runtime rt;
    sqli_script::session sess(buffer_size);
    lean_sends();
    asf_services.rows[ASF_RECEIVE].fn = lean_receive;
    std::vector<char> buffer(static_cast<size_t>(row_size) * rows);
    _vlm_cursor c{};
    c._SQCtsize = row_size;
    c._SQCtbsize = static_cast<int32_t>(buffer.size());
    c._SQCtbuf = buffer.data();
    for (auto _ : state) {
        stream_pos = 0;
        sess.io.io_rcount = 0;
        c._SQCtuple = c._SQCtbuf;
        c._SQCtcount = 0;
        sqli_roundtrip(&c, 0, sess.thread);
        if (c._SQCtcount != rows) {
            state.SkipWithError("rows lost");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_memcpy_rows(benchmark::State &state)
{
    build_reply();
    std::vector<char> buffer(static_cast<size_t>(row_size) * rows);
    std::vector<unsigned char> window(buffer_size);
    for (auto _ : state) {
        // The same bytes through a 4 KiB window into the row buffer.
        size_t out = 0;
        for (size_t at = 0; at < stream.size(); at += buffer_size) {
            const size_t n = std::min(buffer_size, stream.size() - at);
            std::memcpy(window.data(), stream.data() + at, n);
            const size_t k = std::min(n, buffer.size() - out);
            std::memcpy(buffer.data() + out, window.data(), k);
            out += k;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The stand-in server and a connection of the runtime to it.
struct standin {
    kit_bench::standin_run run;
    bool connected = false;
    standin()
    {
        if (!run.start("sqli_reply_bench"))
            return;
        void *u = vlm_alloc_conn_user(kit_bench::standin_user, kit_bench::standin_password);
        const int32_t rc = sqli_connect_open(1, SQLI_CONNECT_DEFAULT, nullptr, nullptr, u, 0);
        connected = rc == 0;
        if (!connected)
            std::fprintf(stderr, "connect: %d %s\n", rc, fnsqlca()->sqlerrm);
        vlm_free_conn_user(&u);
    }
    ~standin() { run.stop(connected); }
    standin(const standin &) = delete;
    standin &operator=(const standin &) = delete;
};

void BM_standin_empty_roundtrip(benchmark::State &state)
{
    standin srv;
    if (!srv.connected) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    kit_bench::empty_roundtrips(state);
}

using kit_bench::recv_all;
using kit_bench::send_all;

void BM_tcp_pingpong(benchmark::State &state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        state.SkipWithError("no listener");
        ::close(listener);
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The other process: echoes two bytes at a time until the peer closes.
        const int fd = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char b[2];
        while (recv_all(fd, b, 2) && send_all(fd, b, 2)) {
        }
        ::_exit(0);
    }
    ::close(listener);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        state.SkipWithError("no connection");
    } else {
        const char two[2] = {0, SQ_EOT};
        char got[2];
        for (auto _ : state)
            if (!send_all(fd, two, 2) || !recv_all(fd, got, 2)) {
                state.SkipWithError("the ping-pong failed");
                break;
            }
    }
    ::close(fd);
    ::waitpid(child, nullptr, 0);
}

BENCHMARK(BM_reply_rows);
BENCHMARK(BM_memcpy_rows);
BENCHMARK(BM_standin_empty_roundtrip)->UseRealTime();
BENCHMARK(BM_tcp_pingpong)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of the peer's (goals: rows at least 0.20, round trips at least 0.50):",
         {{"SQ_TUPLE rows read / memcpy of the bytes", "BM_reply_rows", "BM_memcpy_rows"},
          {"empty round trip / two-byte TCP ping-pong", "BM_standin_empty_roundtrip",
           "BM_tcp_pingpong"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
}
