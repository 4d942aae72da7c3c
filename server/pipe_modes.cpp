// The server on pipes: a listener on a named pipe of this computer ("--listen pipe:NAME"),
// and the program a client starts for a local-pipe connection (srvexec.exe), which serves
// the one connection on its own standard input and output and ends with it.  That program's
// command line is fixed by the client (its path, the server name, the host), so it takes its
// settings from the environment it inherits: VELMSRV_DATA and VELMSRV_USERS (needed),
// VELMSRV_LOG, VELMSRV_FAULT, VELMSRV_VERSION_NUMBER and VELMSRV_VERSION_TEXT.  Its standard output is the client's pipe:
// nothing else is ever written there.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tcb.h"
#include "net/asf_driver.h"
#include "net/drv_pipes.h"
#include "platform/local_sockets.h"
#include "platform/registry.h"
#include "platform/resolver.h"
#include "velmsrv.h"

namespace vs {

namespace {

// A missing or malformed setting ends the program with 2, a step that fails after that with 1.
constexpr int exit_usage = 2;
constexpr int exit_failed = 1;
constexpr char program_name[] = "srvexec.exe";

// Holds for 1 to 128 characters, each a letter, a digit, '_', '-' or '.'; an empty string fails.
bool plain_name(const std::string &s)
{
    if (s.empty() || s.size() > 128)
        return false;
    // The bytes are taken as unsigned because std::isalnum is undefined for negative values, which
    // a plain char above 0x7F can give.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// A variable set to the empty string counts as unset, so callers test for null alone. The text
// still belongs to the environment.
const char *env(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

bool read_file(const std::string &path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    // An empty file puts nothing into s and sets its failbit, which is not consulted: the result
    // is an empty string and true.
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The one connection of the program: accepted, decided, answered and served.
int serve_stdio(const run_options &o, const std::string &host)
{
    log lg;
    std::string why;
    if (!o.log_path.empty() && !lg.open(o.log_path, &why)) {
        std::fprintf(stderr, "srvexec: %s\n", why.c_str());
        return exit_failed;
    }
    std::vector<fault_rule> faults;
    if (!o.fault_path.empty()) {
        std::string script;
        if (!read_file(o.fault_path, &script) || !fault_script_parse(script, &faults, &why)) {
            std::fprintf(stderr, "srvexec: cannot use the fault script %s %s\n",
                         o.fault_path.c_str(), why.c_str());
            return exit_failed;
        }
    }
    listener *l = net_listen_stdio(host, &why);
    if (l == nullptr) {
        std::fprintf(stderr, "srvexec: %s\n", why.c_str());
        return exit_failed;
    }
    const std::string tag = "srvexec " + std::to_string(::getpid());
    accepted_request req;
    int32_t code = 0;
    connection *c = net_accept(l, &req, &code);
    // Stays a failure only when no connect request was accepted. A refused user, a dropped reply
    // or a lost session still ends with 0.
    int rc = exit_failed;
    if (c == nullptr) {
        lg.line(tag + " connect request failed (" + std::to_string(code) + ")");
    } else {
        lg.line(tag + " from " + req.peer_host + ": " + req.shown);
        connect_decision d = connect_decide(o.cfg, req.conninfo, req.connitem);
        lg.line(tag + " user " + d.user + " database " +
                (d.database.empty() ? "(none)" : d.database) + ": " +
                (d.sql_error == 0 ? "accepted" : "refused " + std::to_string(d.sql_error)) +
                " (" + d.why + ")");
        // The rules are picked by database name, so the plan has to come after the decision that
        // fills d.database.
        fault_plan plan = fault_plan_for(faults, d.database);
        if (plan.reply_stall_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(plan.reply_stall_ms));
        // This start value stands for every path without a session, so that a dropped, refused or
        // unsent reply is closed below like a lost connection.
        session_end e = session_end::io;
        // A refusal is answered too: net_respond runs first in the condition below, and only then
        // does d.sql_error decide whether a session starts.
        if (plan.reply_drop) {
            lg.line(tag + " dropped in place of the connect reply");
        } else if (net_respond(c, o.cfg, d) == 0 && d.sql_error == 0) {
            fault_stream faulty(net_stream(c), plan);
            // With no fault planned the session runs on the connection's own stream, and the
            // wrapper is only asked afterwards whether it cut.
            stream *s = plan.any() ? static_cast<stream *>(&faulty) : net_stream(c);
            e = sqli_session(s, o.cfg.sqli, &lg, tag);
            lg.line(tag + " session " +
                    (faulty.cut() ? "cut off by the fault rules"
                                  : e == session_end::exit ? "ended by SQ_EXIT" : "ended"));
        }
        // The flag is false only after SQ_EXIT; every other end passes true.
        net_close(c, e != session_end::exit);
        sqlite3_close(d.db);
        rc = 0;
    }
    net_unlisten(l);
    net_end();
    return rc;
}

} // namespace

bool pipe_listen_name(const std::string &text, std::string *name, std::string *why)
{
    // Text shorter than the prefix compares unequal rather than throwing, so substr(5) below is
    // always in range. "pipe:" alone passes here and is refused as an empty name.
    if (text.compare(0, 5, "pipe:") != 0) {
        *why = "a pipe listen address is pipe:NAME";
        return false;
    }
    std::string n = text.substr(5);
    if (n.empty() || n.size() > 100 || n.find('/') != std::string::npos ||
        n.find("..") != std::string::npos || n.find('|') != std::string::npos) {
        *why = "a pipe name is a plain name without '/', '|' or \"..\": " + n;
        return false;
    }
    *name = n;
    return true;
}

bool pipe_folder_ready(std::string *why)
{
    char dir[512];
    // Zero is the failure here, unlike nmp_pipe_path below, where zero is success.
    if (nmp_pipe_dir(dir, sizeof dir) == 0) {
        *why = "the pipe folder's name is too long";
        return false;
    }
    if (plat_local_private_dir(dir) != 0) {
        *why = std::string("the pipe folder ") + dir + " is not the server's own (" +
               std::strerror(errno) + ")";
        return false;
    }
    return true;
}

std::string pipe_listen_path(const std::string &name)
{
    asf_netaddr a{};
    std::snprintf(a.u.npipe.host, sizeof a.u.npipe.host, ".");
    std::snprintf(a.u.npipe.pipe_name, sizeof a.u.npipe.pipe_name, "%s", name.c_str());
    char path[300];
    // An empty string tells the caller that no path could be made; run_server treats it like a
    // pipe that did not come up.
    return nmp_pipe_path(&a, path, sizeof path) == 0 ? path : "";
}

bool pipe_wait_ready(const std::string &path, int timeout_ms)
{
    // Time is counted in sleeps, not read from a clock: 10000 gives 1001 checks and somewhat over
    // ten seconds, and 0 still checks once.
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        struct stat st;
        // Looking at the file, rather than connecting, leaves the listener's accept undisturbed.
        // lstat does not follow links, so a symbolic link to a socket does not count.
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Connects and hangs up at once, so that a thread waiting in accept on the pipe returns.
// run_server sets its stopping flag first, which makes that thread leave its loop; a failed
// connect is ignored.
void pipe_wake(const std::string &path)
{
    int fd = plat_local_connect(path.c_str());
    if (fd >= 0)
        plat_local_close(fd);
}

bool is_srvexec(const char *argv0)
{
    if (argv0 == nullptr)
        return false;
    // Only the last path component counts: "/opt/bin/srvexec.exe" matches, and a name without a
    // slash is compared whole. Case matters.
    const char *base = std::strrchr(argv0, '/');
    return std::strcmp(base != nullptr ? base + 1 : argv0, program_name) == 0;
}

int srvexec_main(int argc, char **argv)
{
    run_options o;
    const char *data = env("VELMSRV_DATA");
    const char *users = env("VELMSRV_USERS");
    if (data == nullptr || users == nullptr) {
        std::fprintf(stderr, "srvexec: VELMSRV_DATA and VELMSRV_USERS must name the data "
                             "folder and the user table\n");
        return exit_usage;
    }
    o.cfg.data_dir = data;
    o.cfg.users = users;
    if (const char *v = env("VELMSRV_LOG"))
        o.log_path = v;
    if (const char *v = env("VELMSRV_FAULT"))
        o.fault_path = v;
    // The version the program answers with, as --version-number and --version-text give it
    // to the listening server.
    if (const char *v = env("VELMSRV_VERSION_NUMBER")) {
        char *end = nullptr;
        long n = std::strtol(v, &end, 10);
        // "12a" stops at 'a' and is refused. A number too big for long comes back as LONG_MAX and
        // fails the range test.
        if (*end != '\0' || n < 0 || n > 999999) {
            std::fprintf(stderr, "srvexec: VELMSRV_VERSION_NUMBER takes 0 to 999999\n");
            return exit_usage;
        }
        o.cfg.sqli.version_number = static_cast<int32_t>(n);
    }
    if (const char *v = env("VELMSRV_VERSION_TEXT")) {
        std::string t = v;
        // env has already ruled out the empty text, so only the upper limit is tested. The range
        // below starts at 0x21, which excludes the space.
        bool ok = t.size() <= 64;
        for (unsigned char c : t)
            ok = ok && c >= 0x21 && c <= 0x7E;
        if (!ok) {
            std::fprintf(stderr, "srvexec: VELMSRV_VERSION_TEXT takes 1 to 64 printable "
                                 "characters\n");
            return exit_usage;
        }
        o.cfg.sqli.version_text = t;
    }
    // An unsuitable server name is passed over without an error, and the configured default stays.
    if (argc > 1 && plain_name(argv[1]))
        o.cfg.sqli.server_name = argv[1];
    std::string host = argc > 2 ? argv[2] : "";
    // A missing host, or one containing '|', is replaced by this computer's own name, or by
    // "localhost" if that cannot be had.
    if (host.empty() || host.find('|') != std::string::npos) {
        char name[256] = {};
        host = plat_gethostname(name, sizeof name) == 0 ? name : "localhost";
    }
    std::string why;
    // The user table is looked at only once the data folder is ready, so the message tells of the
    // first failure.
    if (!data_dir_ready(o.cfg.data_dir, &why) || !user_table_usable(o.cfg.users, &why)) {
        std::fprintf(stderr, "srvexec: %s\n", why.c_str());
        return exit_failed;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // The registry folder replaces any inherited value, while the listen time-out below yields to
    // one already set. Both are in place before the runtime is attached.
    const std::string registry = o.cfg.data_dir + "/registry";
    ::setenv(PLAT_REGISTRY_DIR_ENV, registry.c_str(), 1);
    // The client writes its connect request as soon as the program starts; a slow start
    // of the program is no reason to give up on it.
    ::setenv("VLM_LISTEN_TIMEOUT", "30", 0);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // Failures in here come back as a return code rather than through exit, so the detach below
    // always follows the attach.
    int rc = serve_stdio(o, host);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}

} // namespace vs
