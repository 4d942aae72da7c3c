// The stand-in server over loopback, seen by a raw-socket client: an SQ_EOT round trip on an
// established session against a plain socket that echoes 2 bytes, and a whole connection
// (connect, the connect exchange with a login, SQ_EXIT, close) against a plain TCP connect
// that reads 2 bytes from its acceptor.  The summary gives the server's time in units of
// the plain one's (wall clock); the goals are within 1.5 (round trip) and 3 (connects).
// The server checks a user's PBKDF2 hash at the user's first login and remembers the login
// verified as a keyed tag, so the repeated logins measured here are checked against the tag;
// the hash check alone (what a first login pays) is measured too and given in microseconds.
// Loopback times on a shared machine drift with its load: every benchmark runs in
// repetitions taken in random order among the others', and the summary takes the median
// repetition of each.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/user_table.h"
#include "stall_guard.h"
#include "standin_server.h"

namespace {

using bytes = std::string;

using kit_bench::connect_request;
using kit_bench::recv_all;
using kit_bench::send_all;

int tcp_connect(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The connect exchange up to the end of the reply; false when it was no acceptance.
bool login(int fd, const bytes &request)
{
    char h[6];
    if (!send_all(fd, request.data(), request.size()) || !recv_all(fd, h, 6) || h[2] != 2)
        return false;
    size_t n = ((static_cast<uint8_t>(h[0]) << 8) | static_cast<uint8_t>(h[1])) - 6;
    std::string payload(n, '\0');
    return recv_all(fd, payload.data(), n);
}

// The server, started once for the whole run in a directory of its own.
using server = kit_bench::standin_server;

server &the_server()
{
    static server s("velmsrv_bench");
    return s;
}

// A plain peer: each connection accepted gets its 2 bytes echoed until it closes.
struct echo_peer {
    int listener = -1;
    uint16_t port = 0;
    std::thread thread;

    echo_peer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listener, 64) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            for (;;) {
                int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0)
                    return;
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                char b[2];
                while (recv_all(fd, b, 2) && send_all(fd, b, 2)) {
                }
                ::close(fd);
            }
        });
    }
    ~echo_peer()
    {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        if (thread.joinable())
            thread.join();
    }
};

echo_peer &the_peer()
{
    static echo_peer p;
    return p;
}

void BM_velmsrv_eot_roundtrip(benchmark::State &state)
{
    server &s = the_server();
    int fd = s.port != 0 ? tcp_connect(s.port) : -1;
    if (fd < 0 || !login(fd, connect_request())) {
        state.SkipWithError("no server");
        return;
    }
    const char eot[2] = {0, 12};
    char got[2];
    for (auto _ : state)
        if (!send_all(fd, eot, 2) || !recv_all(fd, got, 2) || got[1] != 12) {
            state.SkipWithError("the round trip failed");
            break;
        }
    ::close(fd);
}

void BM_plain_echo_roundtrip(benchmark::State &state)
{
    int fd = tcp_connect(the_peer().port);
    const char two[2] = {0, 12};
    char got[2];
    for (auto _ : state)
        if (!send_all(fd, two, 2) || !recv_all(fd, got, 2)) {
            state.SkipWithError("the echo failed");
            break;
        }
    ::close(fd);
}

void BM_velmsrv_connect(benchmark::State &state)
{
    server &s = the_server();
    const bytes request = connect_request();
    const char exit_msg[2] = {0, 56};
    char got[2];
    for (auto _ : state) {
        int fd = s.port != 0 ? tcp_connect(s.port) : -1;
        if (fd < 0 || !login(fd, request) || !send_all(fd, exit_msg, 2) || !recv_all(fd, got, 2)) {
            state.SkipWithError("the connection failed");
            if (fd >= 0)
                ::close(fd);
            break;
        }
        ::close(fd);
    }
}

void BM_plain_connect(benchmark::State &state)
{
    const uint16_t port = the_peer().port;
    const char two[2] = {0, 56};
    char got[2];
    for (auto _ : state) {
        int fd = tcp_connect(port);
        if (fd < 0 || !send_all(fd, two, 2) || !recv_all(fd, got, 2)) {
            state.SkipWithError("the plain connection failed");
            if (fd >= 0)
                ::close(fd);
            break;
        }
        ::close(fd);
    }
}

// The hash check the server makes at a user's first login, alone.
void BM_user_table_check(benchmark::State &state)
{
    server &s = the_server();
    const std::string users = s.dir + "/users";
    for (auto _ : state)
        if (plat_user_table_check(users.c_str(), "alice", "secret") != PLAT_USER_OK) {
            state.SkipWithError("the check failed");
            break;
        }
}

constexpr int repetitions = 9;

BENCHMARK(BM_velmsrv_eot_roundtrip)->UseRealTime()->Repetitions(repetitions);
BENCHMARK(BM_plain_echo_roundtrip)->UseRealTime()->Repetitions(repetitions);
BENCHMARK(BM_velmsrv_connect)->UseRealTime()->Repetitions(repetitions);
BENCHMARK(BM_plain_connect)->UseRealTime()->Repetitions(repetitions);
BENCHMARK(BM_user_table_check)->UseRealTime()->Repetitions(repetitions);

// The wall-clock time per iteration of every repetition, summed up as the median.
class median_reporter : public benchmark::ConsoleReporter {
public:
    explicit median_reporter(kit_bench::stall_guard *guard) : guard_(guard) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        if (!runs.empty())
            guard_->progress(runs.back().benchmark_name());
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                times_[r.run_name.function_name].push_back(r.real_accumulated_time /
                                                           static_cast<double>(r.iterations));
        ConsoleReporter::ReportRuns(runs);
    }

    // Negative when the benchmark did not run.
    double median(const char *name) const
    {
        const auto it = times_.find(name);
        if (it == times_.end() || it->second.empty())
            return -1;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        const size_t n = t.size();
        return n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }

private:
    kit_bench::stall_guard *guard_;
    std::map<std::string, std::vector<double>> times_;
};

void print_ratio(const char *label, double ours, double theirs)
{
    if (ours >= 0 && theirs > 0)
        std::printf("  %-48s %7.2f\n", label, ours / theirs);
}

} // namespace

int main(int argc, char **argv)
{
    // Repetitions in random order, unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    if (!given)
        args.insert(args.begin() + 1, interleave);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    kit_bench::stall_guard guard;
    median_reporter reporter(&guard);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double eot = reporter.median("BM_velmsrv_eot_roundtrip");
    const double echo = reporter.median("BM_plain_echo_roundtrip");
    const double conn = reporter.median("BM_velmsrv_connect");
    const double plain = reporter.median("BM_plain_connect");
    const double hash = reporter.median("BM_user_table_check");
    std::printf("\nStand-in server time / plain socket time, wall clock, medians of %d repetitions\n"
                "(goals: round trip within 1.5, connects within 3):\n",
                repetitions);
    print_ratio("SQ_EOT round trip", eot, echo);
    print_ratio("connection with login and SQ_EXIT", conn, plain);
    if (hash >= 0)
        std::printf("  a first login's hash check alone (%u iterations, not paid by the\n"
                    "  repeated logins above): %.0f us\n",
                    PLAT_USER_MIN_ITERATIONS, hash * 1e6);
    benchmark::Shutdown();
    return 0;
}
