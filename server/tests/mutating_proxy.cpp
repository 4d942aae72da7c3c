// Runs the test client (hostile_client) against the stand-in server through a relay of its
// own that changes one server reply per run, as a hostile or broken server or network
// would: a reply cut short, a message repeated, bytes dropped, a length field changed, extra
// SQ_EOT messages, bits flipped; in the session's replies or in the connect reply.  Every
// run is seeded, so that one can be run again alone, and bounded in time.  A run fails when
// the client crashes, reports a sanitizer finding, exits with another status, runs past the
// time limit, or reports success for a step whose result differs from that step's in the
// run without changes.
//
// usage: mutating_proxy --client PROGRAM --server VELMSRV --standin-env SCRIPT
//                       [--sessions N] [--connects N] [--workers N] [--seed N]
//                       [--time-limit MS] [--idle MS] [--replay session|connect SEED]
//
// Each worker starts a stand-in server of its own through standin-env and one client in
// its serving mode, which runs each session in a child process of its own (the runtime as
// loaded, without a new start-up per run); the relay takes the session's connection.  An
// open that fails is tried again by the client after a second; that connection is relayed
// unchanged.  The units changed are the server's replies: reply
// k is what the server sends after the client's k-th request (reply 0 answers the connect
// request).  A reply to be changed is held until it is whole (its length in the run
// without changes), changed, and passed on; when the client then waits for bytes that will
// not come, the relay closes the connection after a quiet time, as a server would drop it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;
using bytes = std::string;

struct options {
    std::string client, server, standin_env;
    int sessions = 1000, connects = 500, workers = 2;
    uint64_t seed = 1;
    int time_limit_ms = 5000;
    int idle_ms = 100;
    std::string replay_kind;
    uint64_t replay_seed = 0;
};

// ---- the seeded changes -------------------------------------------------------------------

// A generator whose values are the same on every platform (splitmix64).
struct rng {
    uint64_t s;
    explicit rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (0 for n of 0).
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
    size_t even_below(size_t n) { return n < 2 ? 0 : below(n / 2) * 2; }
};

enum class mode { none, truncate, repeat, drop, set_field, extra_eot, flip };

const char *mode_name(mode m)
{
    switch (m) {
    case mode::none: return "none";
    case mode::truncate: return "truncate";
    case mode::repeat: return "repeat";
    case mode::drop: return "drop";
    case mode::set_field: return "set-field";
    case mode::extra_eot: return "extra-eot";
    case mode::flip: return "flip";
    }
    return "?";
}

struct plan {
    mode m = mode::none;
    size_t reply = 0;      // the reply changed
    size_t at = 0, len = 0;
    int times = 0;         // repeat, extra-eot
    int width = 0;         // set-field: 2 or 4 bytes
    uint32_t value = 0;    // set-field
    std::vector<size_t> bits;   // flip
    size_t whole = 0;      // the reply's length in the run without changes

    std::string text() const
    {
        std::ostringstream o;
        o << mode_name(m) << " reply=" << reply;
        switch (m) {
        case mode::truncate: o << " keep=" << at; break;
        case mode::repeat: o << " at=" << at << " len=" << len << " times=" << times; break;
        case mode::drop: o << " at=" << at << " len=" << len; break;
        case mode::set_field: o << " at=" << at << " width=" << width << " value=0x" << std::hex << value; break;
        case mode::extra_eot: o << " at=" << at << " times=" << times; break;
        case mode::flip:
            o << " bits=";
            for (size_t i = 0; i < bits.size(); ++i)
                o << (i ? "," : "") << bits[i];
            break;
        case mode::none: break;
        }
        return o.str();
    }
    // Whether the change can alter a value inside a row or a name without touching the
    // message structure: such a value cannot be told from a true one.
    bool may_change_values() const { return m == mode::flip || m == mode::set_field; }
    size_t bytes_touched() const { return m == mode::flip ? bits.size() : m == mode::set_field ? width : 0; }
};

uint32_t field_at(const bytes &b, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// A plan for a run: kind "session" changes one of the replies after the connect reply,
// "connect" the connect reply; lengths are the replies' in the run without changes.
plan make_plan(bool connect, uint64_t seed, const std::vector<bytes> &base)
{
    rng r(seed * 2 + (connect ? 1 : 0));
    plan p;
    if (base.size() < 2)
        return p;
    p.reply = connect ? 0 : 1 + r.below(base.size() - 1);
    const bytes &b = base[p.reply];
    const size_t n = b.size();
    p.whole = n;
    static const mode session_modes[] = {mode::truncate, mode::repeat, mode::drop,
                                         mode::set_field, mode::extra_eot, mode::flip};
    static const mode connect_modes[] = {mode::truncate, mode::repeat, mode::drop,
                                         mode::set_field, mode::flip, mode::flip};
    p.m = connect ? connect_modes[r.below(6)] : session_modes[r.below(6)];
    static const int times[] = {1, 2, 10};
    switch (p.m) {
    case mode::truncate:
        p.at = r.below(n);
        break;
    case mode::repeat:
        // A third of them repeat the reply's last message (its SQ_EOT); the others a piece.
        if (r.below(3) == 0 && n >= 2) {
            p.at = n - 2;
            p.len = 2;
        } else {
            p.at = r.even_below(n > 1 ? n - 1 : 1);
            p.len = 2 + r.even_below(std::min<size_t>(64, n - p.at));
            p.len = std::min(p.len, n - p.at);
        }
        p.times = times[r.below(3)];
        break;
    case mode::drop:
        p.at = r.below(n);
        p.len = 1 + r.below(std::min<size_t>(8, n - p.at));
        break;
    case mode::set_field: {
        p.width = n >= 4 && r.below(2) == 0 ? 4 : 2;
        p.at = r.even_below(n - static_cast<size_t>(p.width) + 1);
        const uint32_t old = n >= static_cast<size_t>(p.width) ? field_at(b, p.at, p.width) : 0;
        const uint32_t top = p.width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        const uint32_t choices[] = {0, 1, old + 1, old - 1, old * 2, top >> 1, top, top / 2 + 1};
        p.value = choices[r.below(8)] & top;
        break;
    }
    case mode::extra_eot:
        p.at = r.even_below(n + 1);
        p.times = times[r.below(3)];
        break;
    case mode::flip: {
        const size_t count = 1 + r.below(connect ? 5 : 4);
        // Half of the connect reply's flips hit its session header (length, type).
        const bool header = connect && r.below(2) == 0;
        for (size_t i = 0; i < count; ++i)
            p.bits.push_back(header ? r.below(std::min<size_t>(6, n) * 8) : r.below(n * 8));
        break;
    }
    case mode::none:
        break;
    }
    return p;
}

// The reply as changed; *close_after when nothing may follow it.
bytes apply(const plan &p, const bytes &in, bool *close_after)
{
    *close_after = false;
    bytes b = in;
    const size_t n = b.size();
    switch (p.m) {
    case mode::none:
        break;
    case mode::truncate:
        b.resize(std::min(p.at, n));
        *close_after = true;
        break;
    case mode::repeat:
        if (p.at + p.len <= n) {
            const bytes piece = b.substr(p.at, p.len);
            bytes copies;
            for (int i = 0; i < p.times; ++i)
                copies += piece;
            b.insert(p.at + p.len, copies);
        }
        break;
    case mode::drop:
        if (p.at < n)
            b.erase(p.at, std::min(p.len, n - p.at));
        break;
    case mode::set_field:
        if (p.at + static_cast<size_t>(p.width) <= n)
            for (int i = 0; i < p.width; ++i)
                b[p.at + static_cast<size_t>(i)] =
                    static_cast<char>(p.value >> (8 * (p.width - 1 - i)));
        break;
    case mode::extra_eot: {
        bytes eots;
        for (int i = 0; i < p.times; ++i)
            eots += bytes("\x00\x0C", 2);
        b.insert(std::min(p.at, n), eots);
        break;
    }
    case mode::flip:
        for (size_t bit : p.bits)
            if (bit / 8 < n)
                b[bit / 8] = static_cast<char>(b[bit / 8] ^ (0x80 >> (bit % 8)));
        break;
    }
    return b;
}

// ---- processes and files ------------------------------------------------------------------

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts argv with stdin, stdout and stderr from the given files (empty: /dev/null) and
// the extra environment; the pid, or -1.
pid_t spawn(const std::vector<std::string> &argv, const std::string &in, const std::string &out,
            const std::string &err, const std::vector<std::string> &env_extra)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.empty() ? "/dev/null" : err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string &x : env_extra)
            if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0)
                replaced = true;
        if (!replaced)
            env.emplace_back(*e);
    }
    env.insert(env.end(), env_extra.begin(), env_extra.end());
    std::vector<char *> a, e;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string &s : env)
        e.push_back(const_cast<char *>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

int wait_exit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A listening socket on 127.0.0.1 and its port.
int listen_loopback(uint16_t *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int connect_loopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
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

bool send_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// ---- the relay ----------------------------------------------------------------------------

struct relay_result {
    std::vector<bytes> replies;   // as the server sent them
    std::string end;              // who ended the connection
};

// Relays one accepted client connection to the server, changing the planned reply.  Ends
// when either side ends, after a change that leaves the client waiting, or at the deadline.
relay_result relay(int client, uint16_t server_port, const plan &p, int idle_ms,
                   clock_type::time_point deadline)
{
    relay_result res;
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int server = connect_loopback(server_port);
    if (server < 0) {
        res.end = "no-server";
        return res;
    }
    bool server_since_client = true;   // the first client bytes start reply 0
    long current = -1;                  // the reply the server is sending
    bytes held;                         // the planned reply, held until whole
    bool changed = false;
    auto last = clock_type::now();
    char buf[65536];
    for (;;) {
        const auto now = clock_type::now();
        if (now >= deadline) {
            res.end = "deadline";
            break;
        }
        int wait_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (changed || !held.empty())
            wait_ms = std::min(wait_ms, idle_ms);
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        const int k = ::poll(fds, 2, std::max(wait_ms, 1));
        if (k < 0 && errno == EINTR)
            continue;
        if (k == 0) {
            const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - last).count();
            if (!held.empty() && quiet >= idle_ms) {
                // The reply stayed shorter than planned: changed as it is.
                bool close_after = false;
                const bytes out = apply(p, held, &close_after);
                held.clear();
                changed = true;
                send_all(client, out.data(), out.size());
                last = clock_type::now();
                if (close_after) {
                    res.end = "proxy-close";
                    break;
                }
                continue;
            }
            if (changed && quiet >= idle_ms) {
                res.end = "proxy-close";
                break;
            }
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) {
                res.end = "client-eof";
                break;
            }
            if (server_since_client) {
                ++current;
                res.replies.emplace_back();
                server_since_client = false;
            }
            last = clock_type::now();
            if (!send_all(server, buf, static_cast<size_t>(n))) {
                res.end = "server-gone";
                break;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0) {
                if (!held.empty()) {
                    bool close_after = false;
                    const bytes out = apply(p, held, &close_after);
                    send_all(client, out.data(), out.size());
                    held.clear();
                }
                res.end = "server-eof";
                break;
            }
            last = clock_type::now();
            server_since_client = true;
            if (current < 0) {
                ++current;
                res.replies.emplace_back();
            }
            res.replies.back().append(buf, static_cast<size_t>(n));
            const bool planned = p.m != mode::none && static_cast<size_t>(current) == p.reply && !changed;
            if (!planned) {
                if (!send_all(client, buf, static_cast<size_t>(n))) {
                    res.end = "client-gone";
                    break;
                }
                continue;
            }
            held.append(buf, static_cast<size_t>(n));
            if (held.size() >= p.whole) {
                bool close_after = false;
                const bytes out = apply(p, held.substr(0, p.whole), &close_after);
                const bytes rest = held.substr(p.whole);
                held.clear();
                changed = true;
                send_all(client, out.data(), out.size());
                if (close_after) {
                    res.end = "proxy-close";
                    break;
                }
                if (!rest.empty())
                    send_all(client, rest.data(), rest.size());
            }
        }
    }
    ::close(server);
    return res;
}


// ---- what the client reported -------------------------------------------------------------

struct step_out {
    std::string header, name;
    long rc = 0, code = 0;
    bool stop = false;
    std::vector<std::string> details;
    bool failed() const { return rc < 0 || code < 0; }
};

std::vector<step_out> parse_steps(const std::string &out)
{
    std::vector<step_out> steps;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("  ", 0) == 0) {
            if (!steps.empty())
                steps.back().details.push_back(line);
            continue;
        }
        step_out s;
        s.header = line;
        if (line.rfind("STOP at ", 0) == 0) {
            s.stop = true;
        } else {
            const size_t sp = line.find(' ');
            s.name = line.substr(0, sp);
            long rc = 0, code = 0;
            if (sp != std::string::npos && std::sscanf(line.c_str() + sp, " rc=%ld sqlcode=%ld", &rc, &code) == 2) {
                s.rc = rc;
                s.code = code;
            } else {
                s.rc = s.code = -99999;   // not a step line: a failure of its own kind below
            }
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

struct verdict {
    std::string kind;   // same, error, value-only; or a failure: crash, sanitizer, hang,
                        // bad-exit, wrong-success, bad-output
    std::string why;
    bool failure() const { return kind != "same" && kind != "error" && kind != "value-only"; }
};

// Each step the changed run reports as a success must give what it gave without changes.
verdict compare(const std::vector<step_out> &base, const std::vector<step_out> &got, const plan &p)
{
    size_t value_lines = 0;
    bool any_failed = false;
    std::string value_why;
    size_t i = 0;
    for (; i < got.size(); ++i) {
        const step_out &g = got[i];
        if (g.stop)
            return {any_failed ? "error" : "bad-output", any_failed ? "" : "a stop after no failure: " + g.header};
        if (i >= base.size())
            return {"wrong-success", "a step past the end: " + g.header};
        const step_out &b = base[i];
        if (g.name != b.name)
            return {"bad-output", "step " + std::to_string(i) + " is " + g.header + ", not " + b.name};
        if (g.failed()) {
            // A failure the run without changes had too (the statement that must fail) is
            // no error of this run's.
            if (g.header != b.header)
                any_failed = true;
            continue;
        }
        if (g.header != b.header)
            return {"wrong-success", "step " + b.name + ": '" + g.header + "' where it gave '" + b.header + "'"};
        if (g.details == b.details)
            continue;
        // Values that differ where the change may have hit them, row for row.
        bool only_values = p.may_change_values() && g.details.size() == b.details.size();
        for (size_t k = 0; only_values && k < g.details.size(); ++k) {
            if (g.details[k] == b.details[k])
                continue;
            const std::string &l = b.details[k];
            // Values as the server states them: a row's, a column's name, type or length, a
            // count of rows processed.  The number of rows fetched and of columns are the
            // replies' structure.
            bool value = false;
            for (const char *kind : {"  row ", "  col ", "  rows=", "  count="})
                value = value || l.rfind(kind, 0) == 0;
            if (!value) {
                only_values = false;
                break;
            }
            ++value_lines;
            if (value_why.empty())
                value_why = "step " + b.name + ": '" + g.details[k] + "' where it gave '" + l + "'";
        }
        if (!only_values || value_lines > std::max<size_t>(1, p.bytes_touched())) {
            size_t k = 0;
            while (k < g.details.size() && k < b.details.size() && g.details[k] == b.details[k])
                ++k;
            const std::string gl = k < g.details.size() ? g.details[k] : "(nothing)";
            const std::string bl = k < b.details.size() ? b.details[k] : "(nothing)";
            return {"wrong-success", "step " + b.name + " (" + g.header + "): '" + gl + "' where it gave '" + bl + "'"};
        }
    }
    if (i < base.size() && !any_failed)
        return {"bad-output", "the output ends after " + std::to_string(i) + " steps"};
    if (value_lines > 0)
        return {"value-only", value_why};
    return {any_failed ? "error" : "same", ""};
}

// ---- workers ------------------------------------------------------------------------------

bool has_sanitizer_report(const std::string &err)
{
    for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "WARNING: ThreadSanitizer", "UndefinedBehaviorSanitizer"})
        if (err.find(mark) != std::string::npos)
            return true;
    return false;
}

struct run_record {
    bool connect = false;
    uint64_t seed = 0;
    plan p;
    verdict v;
    std::string end;
    double secs = 0;
    std::string out, err;
    std::vector<bytes> replies;
    int connections = 0;
};

class worker {
public:
    worker(const options &o, int id) : opt_(o), id_(id) {}
    ~worker() { stop(); }

    bool start(std::string *why)
    {
        char tmpl[] = "/tmp/velmkit-mutate-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            *why = "no scratch folder";
            return false;
        }
        dir_ = tmpl;
        const std::string standin = dir_ + "/standin";
        ::mkdir(standin.c_str(), 0700);
        ::mkdir((dir_ + "/registry").c_str(), 0700);
        // A random password for the one user, in a file that only its owner may read.
        unsigned char raw[16];
        std::ifstream("/dev/urandom", std::ios::binary).read(reinterpret_cast<char *>(raw), sizeof raw);
        std::string pw;
        for (unsigned char c : raw) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", c);
            pw += h;
        }
        password_ = dir_ + "/password";
        {
            const int fd = ::open(password_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, (pw + "\n").data(), pw.size() + 1) != static_cast<ssize_t>(pw.size() + 1)) {
                if (fd >= 0)
                    ::close(fd);
                *why = "no password file";
                return false;
            }
            ::close(fd);
        }
        pid_t pid = spawn({opt_.server, "--add-user", standin + "/users", "hostile"}, password_, "", "", {});
        if (pid < 0 || !WIFEXITED(wait_exit(pid))) {
            *why = "the user could not be added";
            return false;
        }
        const std::string env_file = dir_ + "/standin.env";
        pid = spawn({"/bin/sh", opt_.standin_env, standin}, "", env_file, dir_ + "/standin.err",
                    {"VELMSRV=" + opt_.server});
        const int st = pid < 0 ? -1 : wait_exit(pid);
        const std::string env = slurp(env_file);
        auto value = [&](const char *name) {
            const std::string key = std::string("export ") + name + "='";
            const size_t at = env.find(key);
            if (at == std::string::npos)
                return std::string();
            const size_t from = at + key.size();
            return env.substr(from, env.find('\'', from) - from);
        };
        const std::string spid = value("STANDIN_PID"), sport = value("STANDIN_PORT");
        if (pid < 0 || !WIFEXITED(st) || WEXITSTATUS(st) != 0 || spid.empty() || sport.empty()) {
            *why = "the stand-in did not start: " + slurp(dir_ + "/standin.err");
            return false;
        }
        server_pid_ = static_cast<pid_t>(std::stol(spid));
        server_port_ = static_cast<uint16_t>(std::stoul(sport));
        listen_ = listen_loopback(&relay_port_);
        if (listen_ < 0) {
            *why = "no relay port";
            return false;
        }
        return true;
    }

    // Stops the stand-in by its pid and removes the scratch folder.
    void stop()
    {
        stop_serving();
        if (listen_ >= 0)
            ::close(listen_);
        listen_ = -1;
        if (server_pid_ > 0) {
            ::kill(server_pid_, SIGTERM);
            for (int i = 0; i < 200 && ::kill(server_pid_, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (::kill(server_pid_, 0) == 0)
                ::kill(server_pid_, SIGKILL);
            server_pid_ = -1;
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

    run_record run(bool connect, uint64_t seed, const plan &p, const std::vector<step_out> *base_steps)
    {
        run_record r;
        r.connect = connect;
        r.seed = seed;
        r.p = p;
        const auto t0 = clock_type::now();
        const auto deadline = t0 + std::chrono::milliseconds(opt_.time_limit_ms);
        const std::string out = dir_ + "/out", err = dir_ + "/err";
        const pid_t pid = begin_session(out, err);
        if (pid < 0) {
            r.v = {"bad-exit", "the client could not start a session: " + first_lines(slurp(dir_ + "/serve.err"))};
            return r;
        }
        bool exited = false, killed = false;
        int status = 0;
        // The client's connection, unless it ends first.
        int client = -1;
        while (client < 0 && clock_type::now() < deadline) {
            pollfd pf{listen_, POLLIN, 0};
            if (::poll(&pf, 1, 5) > 0)
                client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 && session_ended(0, &status)) {
                exited = true;
                break;
            }
        }
        if (client >= 0) {
            relay_result rr = relay(client, server_port_, p, opt_.idle_ms, deadline);
            ::close(client);
            r.connections = 1;
            r.end = rr.end;
            r.replies = std::move(rr.replies);
        }
        // A client that tries its connection again (the open's retries) gets the server as
        // it is, unchanged; the run's change was the first connection's.
        while (!exited) {
            if (session_ended(0, &status)) {
                exited = true;
                break;
            }
            if (clock_type::now() >= deadline) {
                ::kill(pid, SIGKILL);
                killed = true;
                if (!session_ended(2000, &status))
                    stop_serving();
                break;
            }
            pollfd pf[2] = {{listen_, POLLIN, 0}, {from_serve_, POLLIN, 0}};
            if (::poll(pf, 2, 5) > 0 && (pf[0].revents & POLLIN) != 0) {
                const int again = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (again >= 0) {
                    relay_result rr = relay(again, server_port_, plan{}, opt_.idle_ms, deadline);
                    ::close(again);
                    r.end += ", again " + rr.end;
                    ++r.connections;
                }
            }
        }
        r.secs = std::chrono::duration<double>(clock_type::now() - t0).count();
        r.out = slurp(out);
        r.err = slurp(err);
        if (killed)
            r.v = {"hang", "killed after " + std::to_string(opt_.time_limit_ms) + " ms"};
        else if (has_sanitizer_report(r.err))
            r.v = {"sanitizer", first_lines(r.err)};
        else if (WIFSIGNALED(status))
            r.v = {"crash", std::string("signal ") + strsignal(WTERMSIG(status))};
        else if (WEXITSTATUS(status) != 0)
            r.v = {"bad-exit", "exit status " + std::to_string(WEXITSTATUS(status)) + ": " + first_lines(r.err)};
        else if (base_steps != nullptr)
            r.v = compare(*base_steps, parse_steps(r.out), p);
        else
            r.v = {"same", ""};
        return r;
    }

    // The client that runs the sessions, one child process each, started once: the pid of
    // the child it started for this session, or -1.
    pid_t begin_session(const std::string &out, const std::string &err)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (serve_pid_ < 0 && !start_serving())
                return -1;
            const std::string cmd = "run " + out + " " + err + "\n";
            std::string line;
            if (::write(to_serve_, cmd.data(), cmd.size()) == static_cast<ssize_t>(cmd.size()) &&
                read_line(5000, &line) && line.rfind("pid ", 0) == 0) {
                const pid_t pid = static_cast<pid_t>(std::atol(line.c_str() + 4));
                if (pid > 0)
                    return pid;
            }
            stop_serving();
        }
        return -1;
    }

    // Whether the session's "exit S" came within wait_ms; *status its wait status.
    bool session_ended(int wait_ms, int *status)
    {
        std::string line;
        if (!read_line(wait_ms, &line))
            return false;
        if (line.rfind("exit ", 0) != 0) {
            stop_serving();
            *status = 0x7F00;   // exit status 127: the client lost its way
            return true;
        }
        *status = std::atoi(line.c_str() + 5);
        return true;
    }

    // A whole line from the serving client within wait_ms (0: only what is there).
    bool read_line(int wait_ms, std::string *line)
    {
        const auto until = clock_type::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            const size_t nl = serve_buf_.find('\n');
            if (nl != std::string::npos) {
                *line = serve_buf_.substr(0, nl);
                serve_buf_.erase(0, nl + 1);
                return true;
            }
            if (from_serve_ < 0)
                return false;
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count());
            pollfd pf{from_serve_, POLLIN, 0};
            if (::poll(&pf, 1, std::max(left, 0)) <= 0)
                return false;
            char buf[256];
            const ssize_t n = ::read(from_serve_, buf, sizeof buf);
            if (n <= 0) {
                // The serving client is gone: what it said last is the session's end.
                stop_serving();
                serve_buf_ += "exit 32512\n";
                continue;
            }
            serve_buf_.append(buf, static_cast<size_t>(n));
        }
    }

    bool start_serving()
    {
        int in[2], back[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(back, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, back[1], 1);
        const std::string err = dir_ + "/serve.err";
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<std::string> argv = {opt_.client, "--serve", "127.0.0.1", std::to_string(relay_port_),
                                               "hostile", "hostile", password_};
        std::vector<std::string> env = client_env();
        std::vector<char *> a, e;
        for (const std::string &x : argv)
            a.push_back(const_cast<char *>(x.c_str()));
        a.push_back(nullptr);
        for (const std::string &x : env)
            e.push_back(const_cast<char *>(x.c_str()));
        e.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(back[1]);
        if (rc != 0) {
            ::close(in[1]);
            ::close(back[0]);
            return false;
        }
        serve_pid_ = pid;
        to_serve_ = in[1];
        from_serve_ = back[0];
        serve_buf_.clear();
        return true;
    }

    void stop_serving()
    {
        if (to_serve_ >= 0)
            ::close(to_serve_);
        if (from_serve_ >= 0)
            ::close(from_serve_);
        to_serve_ = from_serve_ = -1;
        if (serve_pid_ > 0) {
            // Its end of input ends it; a client that does not go is stopped.
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(serve_pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (::waitpid(serve_pid_, &status, WNOHANG) == 0) {
                ::kill(serve_pid_, SIGKILL);
                wait_exit(serve_pid_);
            }
        }
        serve_pid_ = -1;
    }

    // The client's environment: the caller's, with its registry and the relay as the
    // server.  An open that fails is tried once more after a second (the shortest wait the
    // settings give), within two seconds.
    std::vector<std::string> client_env() const
    {
        const std::vector<std::string> extra = {"VELMKIT_REGISTRY_DIR=" + dir_ + "/registry", "VELMORTASERVER=relay",
                                                "VELMORTACONRETRY=2", "VELMORTACONTIME=2"};
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            bool replaced = false;
            for (const std::string &x : extra)
                if (std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0)
                    replaced = true;
            if (!replaced)
                env.emplace_back(*e);
        }
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    int id() const { return id_; }

private:
    static std::string first_lines(const std::string &s)
    {
        std::string t = s.substr(0, 600);
        for (char &c : t)
            if (c == '\n')
                c = '|';
        return t;
    }

    const options &opt_;
    int id_;
    std::string dir_, password_;
    pid_t server_pid_ = -1;
    uint16_t server_port_ = 0, relay_port_ = 0;
    int listen_ = -1;
    pid_t serve_pid_ = -1;
    int to_serve_ = -1, from_serve_ = -1;
    std::string serve_buf_;
};

std::string hex_of(const bytes &b)
{
    static const char d[] = "0123456789abcdef";
    std::string o;
    for (unsigned char c : b) {
        o += d[c >> 4];
        o += d[c & 15];
    }
    return o;
}

bool parse_args(int argc, char **argv, options *o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--client")
            o->client = next();
        else if (a == "--server")
            o->server = next();
        else if (a == "--standin-env")
            o->standin_env = next();
        else if (a == "--sessions")
            o->sessions = std::atoi(next().c_str());
        else if (a == "--connects")
            o->connects = std::atoi(next().c_str());
        else if (a == "--workers")
            o->workers = std::max(1, std::atoi(next().c_str()));
        else if (a == "--seed")
            o->seed = std::strtoull(next().c_str(), nullptr, 10);
        else if (a == "--time-limit")
            o->time_limit_ms = std::atoi(next().c_str());
        else if (a == "--idle")
            o->idle_ms = std::atoi(next().c_str());

        else if (a == "--replay") {
            o->replay_kind = next();
            o->replay_seed = std::strtoull(next().c_str(), nullptr, 10);
        } else
            return false;
    }
    return !o->client.empty() && !o->server.empty() && !o->standin_env.empty() &&
           (o->replay_kind.empty() || o->replay_kind == "session" || o->replay_kind == "connect");
}

} // namespace

int main(int argc, char **argv)
{
    options opt;
    if (!parse_args(argc, argv, &opt)) {
        std::fputs("usage: mutating_proxy --client PROGRAM --server VELMSRV --standin-env SCRIPT\n"
                   "       [--sessions N] [--connects N] [--workers N] [--seed N] [--time-limit MS]\n"
                   "       [--idle MS] [--replay session|connect SEED]\n",
                   stderr);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const auto t0 = clock_type::now();

    // The run without changes, twice: its replies must be the same both times, for the
    // planned offsets to mean the same bytes in every run.
    worker first(opt, 0);
    std::string why;
    if (!first.start(&why)) {
        std::fprintf(stderr, "mutating_proxy: %s\n", why.c_str());
        return 1;
    }
    const run_record base = first.run(false, 0, plan{}, nullptr);
    const run_record again = first.run(false, 0, plan{}, nullptr);
    std::vector<size_t> lens, lens_again;
    for (const bytes &b : base.replies)
        lens.push_back(b.size());
    for (const bytes &b : again.replies)
        lens_again.push_back(b.size());
    const std::vector<step_out> base_steps = parse_steps(base.out);
    if (base.v.failure() || base.out.find("disconnect rc=0 sqlcode=0") == std::string::npos ||
        base.out != again.out || lens != lens_again || base.replies.size() < 4) {
        std::fprintf(stderr, "mutating_proxy: the run without changes did not end well or twice alike "
                             "(%zu and %zu replies, end %s)\n--- out\n%s--- err\n%s\n",
                     base.replies.size(), again.replies.size(), base.end.c_str(), base.out.c_str(),
                     base.err.c_str());
        return 1;
    }

    if (!opt.replay_kind.empty()) {
        const bool connect = opt.replay_kind == "connect";
        std::printf("replies without changes:");
        for (size_t n : lens)
            std::printf(" %zu", n);
        std::printf("\n");
        const plan p = make_plan(connect, opt.replay_seed, base.replies);
        const run_record r = first.run(connect, opt.replay_seed, p, &base_steps);
        std::printf("%s seed=%llu plan: %s\nverdict: %s %s\nrelay end: %s, %.2f s\n", opt.replay_kind.c_str(),
                    static_cast<unsigned long long>(opt.replay_seed), p.text().c_str(), r.v.kind.c_str(),
                    r.v.why.c_str(), r.end.c_str(), r.secs);
        for (size_t k = 0; k < r.replies.size(); ++k) {
            bool close_after = false;
            std::printf("reply %zu (%zu bytes)%s: %s\n", k, r.replies[k].size(), k == p.reply ? " CHANGED" : "",
                        hex_of(r.replies[k]).c_str());
            if (k == p.reply && p.m != mode::none)
                std::printf("  as sent: %s\n", hex_of(apply(p, r.replies[k].substr(0, p.whole), &close_after)).c_str());
        }
        std::printf("--- client output\n%s--- client errors\n%s", r.out.c_str(), r.err.c_str());
        return r.v.failure() ? 1 : 0;
    }

    // The runs: sessions first, then connect replies, shared out to the workers.
    struct job {
        bool connect;
        uint64_t seed;
    };
    std::vector<job> jobs;
    for (int i = 0; i < opt.sessions; ++i)
        jobs.push_back({false, opt.seed + static_cast<uint64_t>(i)});
    for (int i = 0; i < opt.connects; ++i)
        jobs.push_back({true, opt.seed + static_cast<uint64_t>(i)});
    std::vector<run_record> records(jobs.size());
    std::atomic<size_t> next{0};
    std::mutex start_lock;
    std::vector<std::string> start_failures;
    auto work = [&](worker &w) {
        for (size_t j = next++; j < jobs.size(); j = next++) {
            const plan p = make_plan(jobs[j].connect, jobs[j].seed, base.replies);
            records[j] = w.run(jobs[j].connect, jobs[j].seed, p, &base_steps);
            // What passed needs no transcript.
            if (!records[j].v.failure()) {
                records[j].out.clear();
                records[j].err.clear();
            }
            records[j].replies.clear();
        }
    };
    std::vector<std::unique_ptr<worker>> more;
    std::vector<std::thread> threads;
    for (int i = 1; i < opt.workers; ++i) {
        more.push_back(std::make_unique<worker>(opt, i));
        threads.emplace_back([&, w = more.back().get()] {
            std::string why_not;
            if (!w->start(&why_not)) {
                std::lock_guard<std::mutex> g(start_lock);
                start_failures.push_back(why_not);
                return;
            }
            work(*w);
        });
    }
    work(first);
    for (std::thread &t : threads)
        t.join();
    more.clear();
    first.stop();

    std::map<std::string, int> counts[2];
    int failures = 0;
    for (const run_record &r : records) {
        ++counts[r.connect ? 1 : 0][r.v.kind];
        if (r.v.failure())
            ++failures;
    }
    const double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    std::printf("mutated replies: %d session runs (seeds %llu..%llu), %d connect runs (seeds %llu..%llu), "
                "%d workers, %zu replies in a session, %.1f s\n",
                opt.sessions, static_cast<unsigned long long>(opt.seed),
                static_cast<unsigned long long>(opt.seed + static_cast<uint64_t>(std::max(opt.sessions, 1)) - 1),
                opt.connects, static_cast<unsigned long long>(opt.seed),
                static_cast<unsigned long long>(opt.seed + static_cast<uint64_t>(std::max(opt.connects, 1)) - 1),
                opt.workers, base.replies.size(), secs);
    for (int k = 0; k < 2; ++k) {
        std::printf("  %s:", k == 0 ? "session" : "connect");
        for (const auto &[kind, n] : counts[k])
            std::printf(" %s=%d", kind.c_str(), n);
        std::printf("\n");
    }
    for (const std::string &f : start_failures)
        std::printf("FAIL a worker did not start: %s\n", f.c_str());
    // Values changed where the change hit them are no failure (no client can tell them
    // from true ones), but they are listed.
    for (const run_record &r : records)
        if (r.v.kind == "value-only")
            std::printf("value-only %s seed=%llu %s: %s\n", r.connect ? "connect" : "session",
                        static_cast<unsigned long long>(r.seed), r.p.text().c_str(), r.v.why.c_str());
    for (const run_record &r : records)
        if (r.v.failure())
            std::printf("FAIL %s seed=%llu %s (%s, %.2f s): %s: %s\n", r.connect ? "connect" : "session",
                        static_cast<unsigned long long>(r.seed), r.p.text().c_str(), r.end.c_str(), r.secs,
                        r.v.kind.c_str(), r.v.why.c_str());
    if (failures > 0)
        std::printf("%d of %zu runs failed; run one again with --replay session|connect SEED\n", failures,
                    records.size());
    return failures == 0 && start_failures.empty() ? 0 : 1;
}
