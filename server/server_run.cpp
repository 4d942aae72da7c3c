// The server in the foreground: its listeners, a thread per connection, its own entry in
// the registry of its data directory, and the end: SIGTERM, or the end of the process that
// started it, wakes every connection's thread and the server exits 0.
#include <arpa/inet.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "cfgreg.h"
#include "net/asfc_records.h"
#include "vlmenv.h"
#include "platform/resolver.h"
#include "net/asfc_records.h"
#include "velmsrv.h"

namespace vs {

namespace {

constexpr int poll_ms = 100;
constexpr int32_t malformed_request = -408;
constexpr int32_t request_time_out = -27001;
constexpr auto stop_wait = std::chrono::seconds(2);
// Threads of a listener kept waiting for their next turn once their connection is done.
constexpr int idle_max = 4;

// The signal can land on any of the server's threads, so the flag is an atomic (lock-free, thus
// safe in a handler) rather than a plain sig_atomic_t, which only orders against its own thread.
std::atomic<int> stop_asked{0};   // the signal that asked, or 0
static_assert(std::atomic<int>::is_always_lock_free);

void on_stop(int sig) { stop_asked.store(sig); }

struct server_state {
    const run_options &opts;
    std::vector<fault_rule> faults;
    log lg;
    std::mutex lock;
    std::condition_variable changed;
    int threads = 0;                  // connection threads alive, acceptors included
    // Every thread, joined once it is done, so that none outlives the server's end (the
    // libraries' per-thread state goes with a thread's own end).
    struct worker {
        std::thread t;
        bool done = false;
    };
    std::list<worker> workers;
    std::multiset<int> fds;           // sockets of established connections (shared ones
                                      // once for each session on them)
    std::atomic<uint64_t> next_id{0};
    std::atomic<int> live{0};             // connections accepted and not yet closed
    std::atomic<bool> stopping{false};    // also when the starter ended without a signal

    explicit server_state(const run_options &o) : opts(o) {}
};

// A listener and its threads: the association services take one accept at a time on a
// listener, so one thread at a time accepts and reads a connect request.  That thread then
// serves the connection itself and passes the accepting on to a waiting thread, or to a
// new one when none waits: the connection never waits for a thread to start, and a thread
// done with its connection waits for another turn rather than ending.
struct listening {
    listener *l;
    int fd;
    int idle = 0;     // threads waiting for a turn (under the server's lock)
    int wanted = 0;   // turns handed to them and not yet taken
    // Wakes one of this listener's waiting threads to accept, or all of them at the end.
    std::unique_ptr<std::condition_variable> turn = std::make_unique<std::condition_variable>();
};

const char *end_text(session_end e)
{
    switch (e) {
    case session_end::exit:
        return "ended by SQ_EXIT";
    case session_end::eof:
        return "closed by the client";
    case session_end::malformed:
        return "ended: a message that cannot be read (-408)";
    case session_end::io:
        return "lost";
    }
    return "";
}

// True when the connect request's environment list names the setting.
bool env_names(const evlist *env, const char *name)
{
    if (env == nullptr || env->names == nullptr)
        return false;
    for (int32_t i = 0; i < env->count; ++i)
        if (env->names[i] != nullptr && std::strcmp(env->names[i], name) == 0)
            return true;
    return false;
}

// The settings of one connection: its protocol level is the smaller of the protocol number
// the client announces and the configured one.  A number below 300 is no protocol level
// (clients of the older kind send their own small words there), and a server configured
// without a number sends none: both keep the configured.  The connect reply, the SQ_VERSION text and
// the capability word then follow the level.
server_config connection_config(const server_config &cfg, const asf_conninfo *peer)
{
    server_config out = cfg;
    const int32_t asked = peer != nullptr ? peer->capability : 0;
    const int32_t mine = cfg.sqli.version_number;
    if (asked < 300 || mine == 0 || asked >= mine)
        return out;
    out.sqli.version_number = asked;
    char text[16] = {};
    std::snprintf(text, sizeof text, "9.%04d", static_cast<int>(mine));
    if (cfg.sqli.version_text == text) {
        std::snprintf(text, sizeof text, "9.%04d", static_cast<int>(asked));
        out.sqli.version_text = text;
    }
    return out;
}

void serve(server_state *ss, connection *c, accepted_request req)
{
    const std::string tag = "conn " + std::to_string(++ss->next_id);
    // The log's lines are made only when there is a log to write them to.
    const bool logged = ss->lg.is_open();
    if (logged)
        ss->lg.line(tag + " from " + req.peer_host + ": " + req.shown);
    const server_config cfg = connection_config(ss->opts.cfg, req.conninfo);
    connect_decision d = req.by_module ? connect_decide_verified(cfg, req.verified_user, req.connitem)
                                       : connect_decide(cfg, req.conninfo, req.connitem);
    if (req.by_module && req.verify_code != 0)
        d.why = "the modules' verification failed (" + std::to_string(req.verify_code) + ", " +
                std::to_string(req.verify_oserr) + ")";
    if (logged && req.connitem != nullptr && req.connitem->kind == ASFC_ITEM_OPTIONS &&
        req.connitem->ptr != nullptr) {
        const auto *o = static_cast<const asf_connopts *>(req.connitem->ptr);
        ss->lg.line(tag + " options kind " + std::to_string(o->kind) + " flags " +
                    std::to_string(o->flags));
    }
    if (logged)
        ss->lg.line(tag + " user " + d.user + " database " +
                    (d.database.empty() ? "(none)" : d.database) + ": " +
                    (d.sql_error == 0 ? "accepted" : "refused " + std::to_string(d.sql_error)) +
                    " (" + d.why + ")");
    int fd = net_connection_fd(c);
    {
        std::lock_guard<std::mutex> g(ss->lock);
        ss->fds.insert(fd);
    }
    session_end e = session_end::io;
    bool cut = false;
    fault_plan plan = fault_plan_for(ss->faults, d.database);
    if (plan.reply_stall_ms > 0) {
        ss->lg.line(tag + " connect reply stalled " + std::to_string(plan.reply_stall_ms) + " ms");
        std::this_thread::sleep_for(std::chrono::milliseconds(plan.reply_stall_ms));
    }
    ++ss->live;
    if (plan.reply_drop) {
        ss->lg.line(tag + " dropped in place of the connect reply");
    } else if (net_respond(c, cfg, d) == 0 && d.sql_error == 0) {
        const int urgent_fd = net_urgent_fd(c);
        fault_stream faulty(net_stream(c), plan);
        faulty.watch_urgent(urgent_fd);
        stream *s = plan.any() ? static_cast<stream *>(&faulty) : net_stream(c);
        session_setup setup;
        setup.db = d.db;
        d.db = nullptr;   // the session's from here on
        setup.database = d.database;
        setup.user = d.user;
        setup.data_dir = cfg.data_dir;
        setup.no_create = cfg.no_create;
        setup.pad_varchar_env = env_names(req.env, "VLM_PAD_VARCHAR");
        setup.badlen = plan.badlen;
        setup.badlen_rows = plan.badlen_rows;
        setup.badlen_blob = plan.badlen_blob;
        setup.splitfield_ms = plan.splitfield_ms;
        setup.drop_row = plan.drop_row;
        setup.tupid_at = plan.tupid_at;
        setup.tupid_row = plan.tupid_row;
        setup.lodata_pieces = plan.lodata_pieces;
        setup.exit_on = plan.exit_on;
        setup.exit_at = plan.exit_at;
        setup.dblist_split = plan.dblist_split;
        setup.urgent_fd = urgent_fd;
        setup.stream_faults = plan.any();
        e = sqli_session(s, cfg.sqli, &ss->lg, tag, std::move(setup));
        cut = faulty.cut();
        if (logged)
            ss->lg.line(tag + " " + (cut ? "cut off by the fault rules" : end_text(e)));
    }
    {
        std::lock_guard<std::mutex> g(ss->lock);
        if (auto it = ss->fds.find(fd); it != ss->fds.end())
            ss->fds.erase(it);
    }
    net_close(c, e != session_end::exit);
    sqlite3_close(d.db);
    // The count and its line go together, so the last line the log has is the count now.
    std::lock_guard<std::mutex> g(ss->lock);
    const int live = --ss->live;
    if (logged)
        ss->lg.line(tag + " closed; connections live: " + std::to_string(live));
}

void run_thread(server_state *ss, std::function<void()> work)
{
    std::lock_guard<std::mutex> g(ss->lock);
    ++ss->threads;
    auto w = ss->workers.emplace(ss->workers.end());
    w->t = std::thread([ss, w, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> g2(ss->lock);
        --ss->threads;
        w->done = true;
        ss->changed.notify_all();
    });
}

// Joins the threads that are done.
void reap(server_state *ss)
{
    std::list<server_state::worker> gone;
    {
        std::lock_guard<std::mutex> g(ss->lock);
        for (auto it = ss->workers.begin(); it != ss->workers.end();) {
            auto next = std::next(it);
            if (it->done)
                gone.splice(gone.end(), ss->workers, it);
            it = next;
        }
    }
    for (server_state::worker &w : gone)
        w.t.join();
}

void accept_loop(server_state *ss, listening *ln);

// Another thread takes over the accepting on the listener.
void hand_over(server_state *ss, listening *ln)
{
    bool waiting;
    {
        std::lock_guard<std::mutex> g(ss->lock);
        waiting = ln->idle > ln->wanted;
        if (waiting)
            ++ln->wanted;
    }
    // One thread takes the turn; woken after the lock is given up, it need not wait for it.
    if (waiting)
        ln->turn->notify_one();
    else
        run_thread(ss, [ss, ln] { accept_loop(ss, ln); });
}

// Waits for the next turn to accept; false when the thread is to end instead.
bool wait_turn(server_state *ss, listening *ln)
{
    std::unique_lock<std::mutex> g(ss->lock);
    if (ss->stopping || ln->idle >= idle_max)
        return false;
    ++ln->idle;
    ln->turn->wait(g, [&] { return ss->stopping || ln->wanted > 0; });
    --ln->idle;
    if (ss->stopping)
        return false;
    --ln->wanted;
    return true;
}

void accept_loop(server_state *ss, listening *ln)
{
    while (!ss->stopping) {
        accepted_request req;
        int32_t code = 0;
        connection *c = net_accept(ln->l, &req, &code);
        if (c == nullptr) {
            if (ss->stopping)
                break;
            // A "sqlmux" listener's accept looks up from its empty queue every listen
            // time-out: that is no failure.
            if (ln->fd >= 0 || code != request_time_out)
                ss->lg.line("connect request failed (" + std::to_string(code) + ")");
            // A client's bad or late request is its own; anything else may last: no spin.
            if (code != malformed_request && code != request_time_out)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        hand_over(ss, ln);
        serve(ss, c, req);
        if (!wait_turn(ss, ln))
            break;
    }
}

bool read_file(const std::string &path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

bool parent_gone(pid_t parent) { return ::getppid() != parent; }

} // namespace

bool listen_shared(const std::string &text, std::string *plain)
{
    static const std::string suffix = ":sqlmux";
    if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    *plain = text.substr(0, text.size() - suffix.size());
    return true;
}

bool listen_address(const std::string &text, std::string *host, int32_t *port, std::string *why)
{
    if (text.compare(0, 5, "pipe:") == 0) {
        // A pipe listener: its name for the host, no port.
        if (!pipe_listen_name(text, host, why))
            return false;
        *port = -1;
        return true;
    }
    size_t colon = text.rfind(':');
    if (text.compare(0, 4, "tcp:") != 0 || colon < 4) {
        *why = "a listen address is tcp:HOST:PORT";
        return false;
    }
    std::string h = text.substr(4, colon - 4), p = text.substr(colon + 1);
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(p) > 65535) {
        *why = "not a port: " + p;
        return false;
    }
    if (h == "localhost")
        h = "127.0.0.1";
    in_addr a{};
    if (::inet_pton(AF_INET, h.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
        *why = "only loopback addresses are served: " + h;
        return false;
    }
    *host = h;
    *port = std::stoi(p);
    return true;
}

int run_server(const run_options &opts)
{
    const pid_t parent = ::getppid();
    // The process that started the server ends: so does the server.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction sa{};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    if (parent_gone(parent) || parent == 1) {
        std::fprintf(stderr, "velmsrv: not started: the process that started it has ended\n");
        return 0;
    }

    server_state ss(opts);
    net_entry_options(opts.cfg.entry_options, opts.cfg.users);
    std::string why;
    if (!opts.log_path.empty() && !ss.lg.open(opts.log_path, &why)) {
        std::fprintf(stderr, "velmsrv: %s\n", why.c_str());
        return 1;
    }
    net_keep_requests(ss.lg.is_open());
    if (!opts.fault_path.empty()) {
        std::string script;
        if (!read_file(opts.fault_path, &script)) {
            std::fprintf(stderr, "velmsrv: cannot read the fault script %s\n", opts.fault_path.c_str());
            return 1;
        }
        if (!fault_script_parse(script, &ss.faults, &why)) {
            std::fprintf(stderr, "velmsrv: %s: %s\n", opts.fault_path.c_str(), why.c_str());
            return 1;
        }
    }

    std::vector<listening> ls;
    ls.reserve(opts.listens.size() * 2);
    std::vector<std::pair<size_t, std::string>> pipes;   // listener index, pipe name
    bool failed = false;
    for (size_t i = 0; i < opts.listens.size(); ++i) {
        std::string host;
        int32_t port = 0, bound = -1;
        // The first listener's entry is the server's name, which clients look up.
        const std::string entry = opts.cfg.sqli.server_name + (i == 0 ? "" : "_" + std::to_string(i));
        std::string text = opts.listens[i];
        const bool shared = listen_shared(opts.listens[i], &text);
        bool listened = listen_address(text, &host, &port, &why);
        bool pipe = listened && port < 0;
        if (pipe && !pipe_folder_ready(&why))
            listened = false;
        char computer[16] = {};
        uint32_t csize = sizeof computer;
        if (pipe && plat_get_computer_name(computer, &csize) == 0)
            std::snprintf(computer, sizeof computer, ".");
        listener *l = nullptr;
        if (listened && pipe) {
            l = net_listen_pipe(entry, computer, host, &why);
        } else if (listened) {
            // The "sqlmux" listener first, so that the plain one's entry names multiplexing.
            listener *m = shared ? net_listen_mux(entry + "_mux", host, &why) : nullptr;
            if (m != nullptr) {
                ls.push_back(listening{m, -1});
                ss.lg.line("listening sqlmux " + entry + "_mux");
            }
            if (!shared || m != nullptr)
                l = net_listen(entry, host, port, &bound, &why);
        }
        if (l == nullptr) {
            std::fprintf(stderr, "velmsrv: %s\n", why.c_str());
            for (listening &x : ls)
                net_unlisten(x.l);
            return 1;
        }
        ls.push_back(listening{l, net_listener_fd(l)});
        if (pipe) {
            // Announced once its socket exists, which its first accept makes.
            pipes.emplace_back(ls.size() - 1, host);
            continue;
        }
        ss.lg.line("listening tcp " + host + ":" + std::to_string(bound));
        if (shared)
            std::printf("listening sqlmux %s_mux\n", entry.c_str());
        std::printf("listening tcp %s:%d\n", host.c_str(), bound);
        std::fflush(stdout);
    }
    for (listening &x : ls)
        run_thread(&ss, [&ss, &x] { accept_loop(&ss, &x); });
    for (auto &[at, name] : pipes) {
        const std::string path = pipe_listen_path(name);
        if (path.empty() || !pipe_wait_ready(path, 10000)) {
            std::fprintf(stderr, "velmsrv: the pipe %s does not come up\n", name.c_str());
            stop_asked.store(1);
            failed = true;
            break;
        }
        ss.lg.line("listening pipe " + name);
        std::printf("listening pipe %s\n", name.c_str());
        std::fflush(stdout);
    }
    while (stop_asked == 0 && !parent_gone(parent)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
        reap(&ss);
    }

    // Why it stops, on standard error and in the log.
    const int sig = stop_asked.load();
    const std::string reason = failed                 ? "a listener did not come up"
                               : sig == SIGTERM       ? "SIGTERM"
                               : sig == SIGINT        ? "SIGINT"
                               : parent_gone(parent) ? "the process that started it has ended"
                                                     : "asked to";
    std::fprintf(stderr, "velmsrv: stopping: %s\n", reason.c_str());
    ss.lg.line("stopping: " + reason);
    ss.stopping = true;
    std::unique_lock<std::mutex> g(ss.lock);
    for (listening &x : ls)
        x.turn->notify_all();
    for (listening &x : ls)
        if (x.fd >= 0)
            ::shutdown(x.fd, SHUT_RDWR);
    for (auto &[at, name] : pipes)
        pipe_wake(pipe_listen_path(name));
    for (int fd : ss.fds)
        ::shutdown(fd, SHUT_RDWR);
    bool all = ss.changed.wait_for(g, stop_wait, [&] { return ss.threads == 0; });
    g.unlock();
    if (!all) {
        // A thread still in a call that the shutdown of its socket did not end.
        ss.lg.line("stopped");
        std::fflush(stdout);
        std::_Exit(0);
    }
    reap(&ss);
    for (listening &x : ls)
        net_unlisten(x.l);
    net_end();
    ss.lg.line("stopped");
    return failed ? 1 : 0;
}

} // namespace vs
