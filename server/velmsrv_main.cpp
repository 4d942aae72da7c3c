// velmsrv: the kit's stand-in server, the peer of the end-to-end tests.  The command line,
// and the two things it does: serve, or put a user into a user table.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <sqlite3.h>
#include <termios.h>
#include <unistd.h>

#include "core/tcb.h"
#include "platform/registry.h"
#include "sql_dblist.h"
#include "velmsrv.h"

namespace {

// Exit status 2 means the command line was refused; 1 means that it was well formed but the work
// failed, such as a data directory or user table that cannot be used. Scripts that start the
// program can tell the two apart.
constexpr int exit_usage = 2;
constexpr int exit_failed = 1;
// The two literals are joined at compile time, so VELMSRV_VERSION must expand to a quoted string
// or the build fails.
constexpr char version[] = "velmsrv " VELMSRV_VERSION;
// The refusal message of --version-number spells this limit out as digits, so a change here needs
// the same change there.
constexpr int32_t version_number_max = 999999;

// The defaults quoted here are copies of the initial values in dispatch_config (311, 9.0311, 30000
// and 16 << 20 = 16777216) and of the listen address main adds; nothing ties them together, so
// change both sides at once.
const char usage_text[] =
    "usage: velmsrv --data DIR --users FILE [OPTION]...\n"
    "       velmsrv --add-user FILE USER   (the password is read from standard input)\n"
    "Serves SQLI sessions in the foreground until SIGTERM or the end of the process\n"
    "that started it; on standard error it says why it stops.\n"
    "  --listen tcp:HOST:PORT  listen on a loopback address (PORT 0: a free port);\n"
    "                          may be given more than once; default tcp:127.0.0.1:0\n"
    "  --listen tcp:HOST:PORT:sqlmux\n"
    "                          the same, and take shared sessions on its connections\n"
    "  --listen pipe:NAME      listen on the named pipe NAME of this computer\n"
    "  --server-name NAME      the server's name (default velmsrv)\n"
    "  --data DIR              one file DIR/NAME.db a database, and the server's own\n"
    "                          entry in the registry DIR/registry (made when missing)\n"
    "  --no-create             refuse a database whose file does not exist (-329)\n"
    "  --users FILE            the user table logins are checked against\n"
    "  --log FILE              the server's log (made 0600; passwords never appear)\n"
    "  --version-number N      the internal version sent at connect (default 311;\n"
    "                          0 sends none, so that clients ask with SQ_VERSION;\n"
    "                          a client announcing less gets its own number)\n"
    "  --version-text T        the version text (default 9.0311)\n"
    "  --fault FILE            the fault rules that disturb the session bytes\n"
    "                          (velmsrv(1) lists them)\n"
    "  --ansi                  database statements report an ANSI database (0x2)\n"
    "  --no-log                databases have no transaction log: connect and\n"
    "                          database replies carry no 0x1, and BEGIN WORK is\n"
    "                          refused (-256)\n"
    "  --floats-as-decimal     database statements report floats as DECIMAL (0x8)\n"
    "  --lo-xactstat           large-object write replies carry SQ_XACTSTAT\n"
    "  --coll-handles          fetched collection values carry handles of their own\n"
    "                          (each SQ_RELCOLL is logged)\n"
    "  --statement-time MS     the time one statement may run (default 30000)\n"
    "  --scroll-limit BYTES    the most row bytes a scroll cursor's result may hold\n"
    "                          (default 16777216)\n"
    "  --options TEXT          the option text of the server's entry; one that names\n"
    "                          a communication-support module (csm=NAME) makes every\n"
    "                          connection open in two steps through that module\n"
    "  --owner NAME            the owner's name the server reports (default: its\n"
    "                          user)\n"
    "  --db-locale NAME        the locale sysmaster's sysdbslocale gives every\n"
    "                          database (default en_US.819)\n"
    "  --dblist-exit           answer the database list as SQ_DLEXIT, then end the\n"
    "                          session\n"
    "  --moved DB=SERVER       opening database DB sends the client to SERVER\n"
    "                          (SQ_REASSOC); may be given more than once\n"
    "  --client-files DIR      take \"COPY CLIENT FILE a TO b\": the client's files\n"
    "                          DIR/a and DIR/b are read and written through SQ_FILE\n"
    "  --add-user FILE USER    add USER to the user table FILE (made 0600, its folder\n"
    "                          0700 when missing), the password read from standard\n"
    "                          input\n"
    "  --help (-h), --version\n"
    "Each listener prints \"listening tcp HOST:PORT\" or \"listening pipe NAME\" on\n"
    "standard output when it is up.\n";

// Returns the exit status so that a caller can refuse the command line in one statement, "return
// usage(...)". Both the reason and the help text go to standard error, which leaves standard
// output to the listener lines.
int usage(const char *why)
{
    if (why != nullptr)
        std::fprintf(stderr, "velmsrv: %s\n", why);
    std::fputs(usage_text, stderr);
    return exit_usage;
}

// Accepts 1 to 128 bytes. '=' is not among the permitted characters, and the --moved rule depends
// on that to refuse a second one.
bool plain_name(const std::string &s)
{
    if (s.empty() || s.size() > 128)
        return false;
    // The bytes are taken as unsigned because std::isalnum is undefined for the negative values a
    // signed char gives above 0x7F.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// Accepts 1 to 64 bytes from 0x21 to 0x7E. A space (0x20) is therefore refused, as is any byte of
// a multi-byte UTF-8 character: "9.0311" passes, "9 0311" does not. An empty value fails too,
// which lets main read an empty owner as "not given".
bool printable(const std::string &s)
{
    if (s.empty() || s.size() > 64)
        return false;
    for (unsigned char c : s)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

int add_user(const std::string &path, const std::string &user)
{
    // The password's first line, not echoed when it is typed.
    termios saved{};
    // The settings must have been read successfully before echo is touched, since saved is what
    // gets put back later. With a pipe or a file as input, tty is false and neither the prompt nor
    // the terminal changes happen.
    bool tty = ::isatty(0) == 1 && ::tcgetattr(0, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        // Only echo is cleared; the terminal stays in its line mode, so the person typing can
        // still correct the line before Enter.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSANOW, &quiet);
        std::fputs("password: ", stderr);
    }
    std::string password;
    std::getline(std::cin, password);
    if (tty) {
        ::tcsetattr(0, TCSANOW, &saved);
        // The Enter that ended the password was not echoed either, so the cursor is still on the
        // prompt's line.
        std::fputs("\n", stderr);
    }
    // getline removes only the '\n', so a line that ends in CR LF would leave '\r' in the
    // password: "abc\r" becomes "abc". Just one is dropped.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    std::string why;
    bool ok = vs::user_add(path, user, password, &why);
    // Overwrites the password once user_add is done with it. Writing through a volatile pointer
    // keeps the compiler from discarding stores to a string that is not read again.
    volatile char *p = password.data();
    for (size_t i = 0; i < password.size(); ++i)
        p[i] = '\0';
    if (!ok) {
        std::fprintf(stderr, "velmsrv: %s\n", why.c_str());
        return exit_failed;
    }
    return 0;
}

} // namespace

// Works in a fixed order: SQLite's configuration, which the library accepts only before it is
// initialized; the local-pipe role, decided by argv[0] before any option is read; the options;
// checks that need the complete set of them; then the directory, the environment and the runtime.
// Each refusal returns before the runtime is attached, so none of them owes a detach.
int main(int argc, char **argv)
{
    // The server keeps no count of SQLite's memory, so its allocations go without the lock
    // that shares the count between threads.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Started by a client for its local pipe: its command line is the client's.
    if (argc > 0 && vs::is_srvexec(argv[0]))
        return vs::srvexec_main(argc, argv);
    vs::run_options o;
    bool named_listen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next word and moves i past it, or gives null when the option is the last word.
        // Each use stands behind the && of its option's name, so a word is consumed only on a
        // match; on null the chain falls through to the final else. The word is not examined:
        // "--log --ansi" names a log file "--ansi".
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        // Options act in the order they stand, so an unreadable one before --help still ends in a
        // usage error.
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("%s\n", version);
            return 0;
        } else if (a == "--add-user") {
            // The option must be followed by exactly two words that end the command line: with
            // --add-user at i = 1, argc has to be 4.
            if (argc != i + 3)
                return usage("--add-user FILE USER");
            return add_user(argv[i + 1], argv[i + 2]);
        } else if (a == "--no-create") {
            o.cfg.no_create = true;
        } else if (a == "--ansi") {
            o.cfg.sqli.ansi = true;
        } else if (a == "--no-log") {
            o.cfg.sqli.no_log = true;
        } else if (a == "--full-engine") {
            o.cfg.sqli.full_engine = true;
        } else if (a == "--lo-xactstat") {
            o.cfg.sqli.lo_write_xactstat = true;
        } else if (a == "--coll-handles") {
            o.cfg.sqli.coll_handles = true;
        } else if (a == "--floats-as-decimal") {
            o.cfg.sqli.floats_as_decimal = true;
        } else if (a == "--statement-time" && (v = value()) != nullptr) {
            char *end = nullptr;
            long n = std::strtol(v, &end, 10);
            // end == v catches a value without digits, *end one with something after them ("30s"
            // stops at 's'). A number too big for long comes back as LONG_MAX, which the upper
            // bound refuses.
            if (end == v || *end != '\0' || n < 1 || n > 3600000)
                return usage("--statement-time takes 1 to 3600000 milliseconds");
            o.cfg.sqli.statement_ms = n;
        } else if (a == "--scroll-limit" && (v = value()) != nullptr) {
            char *end = nullptr;
            // Read as long long because the limit, 1LL << 32 = 4294967296, does not fit where long
            // has 32 bits.
            long long n = std::strtoll(v, &end, 10);
            if (end == v || *end != '\0' || n < 1 || n > (1LL << 32))
                return usage("--scroll-limit takes 1 to 4294967296 bytes");
            o.cfg.sqli.scroll_bytes = n;
        } else if (a == "--listen" && (v = value()) != nullptr) {
            o.listens.emplace_back(v);
            named_listen = true;
        } else if (a == "--server-name" && (v = value()) != nullptr) {
            if (!plain_name(v))
                return usage("a server name is letters, digits, '_', '-' and '.'");
            o.cfg.sqli.server_name = v;
        } else if (a == "--data" && (v = value()) != nullptr) {
            o.cfg.data_dir = v;
        } else if (a == "--users" && (v = value()) != nullptr) {
            o.cfg.users = v;
        } else if (a == "--log" && (v = value()) != nullptr) {
            o.log_path = v;
        } else if (a == "--fault" && (v = value()) != nullptr) {
            o.fault_path = v;
        } else if (a == "--options" && (v = value()) != nullptr) {
            if (!printable(v) || std::strlen(v) > 256)
                return usage("--options takes 1 to 256 printable characters");
            o.cfg.entry_options = v;
        } else if (a == "--owner" && (v = value()) != nullptr) {
            if (!printable(v))
                return usage("--owner takes 1 to 64 printable characters");
            o.cfg.sqli.owner = v;
        } else if (a == "--db-locale" && (v = value()) != nullptr) {
            // The bound of 31 is tighter than the 64 that printable allows, so it is tested
            // separately.
            if (!printable(v) || std::strlen(v) > 31)
                return usage("--db-locale takes 1 to 31 printable characters");
            // This setting goes straight to the sysmaster code instead of into run_options, so it
            // takes effect during parsing.
            vs::set_sysmaster_locale(v);
        } else if (a == "--dblist-exit") {
            o.cfg.sqli.dblist_exit = true;
        } else if (a == "--moved" && (v = value()) != nullptr) {
            const std::string rule = v;
            const size_t eq = rule.find('=');
            // The split is at the first '='. "a=b=c" leaves "b=c" as the server, which plain_name
            // refuses, and "=b" fails on its empty database name.
            if (eq == std::string::npos || !plain_name(rule.substr(0, eq)) || !plain_name(rule.substr(eq + 1)))
                return usage("--moved takes DB=SERVER, both names");
            o.cfg.sqli.moved.emplace_back(rule.substr(0, eq), rule.substr(eq + 1));
        } else if (a == "--client-files" && (v = value()) != nullptr) {
            // An empty value is refused here as well, since its first character is the terminating
            // '\0'.
            if (v[0] != '/')
                return usage("--client-files takes an absolute folder");
            o.cfg.sqli.client_files = v;
        } else if (a == "--version-number" && (v = value()) != nullptr) {
            char *end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (end == v || *end != '\0' || n < 0 || n > version_number_max)
                return usage("--version-number takes 0 to 999999");
            // The range test above has already bounded n, so the narrowing loses nothing.
            o.cfg.sqli.version_number = static_cast<int32_t>(n);
        } else if (a == "--version-text" && (v = value()) != nullptr) {
            if (!printable(v))
                return usage("--version-text takes 1 to 64 printable characters");
            o.cfg.sqli.version_text = v;
        } else {
            // The joined string is a temporary that lives until the whole return expression is
            // done, so the pointer stays valid throughout usage.
            return usage(("unknown option or missing value: " + a).c_str());
        }
    }
    if (!named_listen)
        o.listens.emplace_back("tcp:127.0.0.1:0");
    // Resolved after parsing, so the process's owner is looked up only when no --owner was given.
    if (o.cfg.sqli.owner.empty())
        o.cfg.sqli.owner = vs::process_owner();
    if (o.cfg.data_dir.empty())
        return usage("--data DIR is needed");
    if (o.cfg.users.empty())
        return usage("--users FILE is needed: every login is checked");
    std::string why;
    for (const std::string &l : o.listens) {
        std::string host;
        int32_t port;
        std::string plain = l;
        vs::listen_shared(l, &plain);
        if (!vs::listen_address(plain, &host, &port, &why)) {
            std::fprintf(stderr, "velmsrv: %s\n", why.c_str());
            return exit_usage;
        }
    }
    // Comes after the command line has been accepted, because data_dir_ready may create the
    // directory and a mistyped option should leave nothing behind. The || stops at the first
    // failure, so why describes the one that is reported.
    if (!vs::data_dir_ready(o.cfg.data_dir, &why) || !vs::user_table_usable(o.cfg.users, &why)) {
        std::fprintf(stderr, "velmsrv: %s\n", why.c_str());
        return exit_failed;
    }
    // The server's own registry, in its data directory: never the user's or the
    // installation's.  Set before the runtime starts, on the only thread there is.
    const std::string registry = o.cfg.data_dir + "/registry";
    ::setenv(PLAT_REGISTRY_DIR_ENV, registry.c_str(), 1);
    // One accept at a time per listener: a client silent in its connect request holds the
    // others back for no longer than this, in seconds, unless the environment says otherwise.
    ::setenv("VLM_LISTEN_TIMEOUT", "1", 0);
    // The environment settings above must precede this call. Attach and detach enclose run_server,
    // and its status is held in rc so that the detach still runs before main returns.
    clientrt_dll_main(RT_PROCESS_ATTACH);
    int rc = vs::run_server(o);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
