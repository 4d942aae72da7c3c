// The trace printer against a packet analyser on the same session: one stand-in session that
// puts 50,000 rows through an insert cursor and fetches 200,000, and moves eight TEXT values of
// 1 MB to the server and back, traced by the runtime and,
// in the same run, captured on the loopback port by tshark (when it is installed and the
// program runs as root; else that peer is skipped and the program says so).  It times
// sqlidump (default options and -min, output to a file) on the trace and `tshark -r CAPTURE
// -V -x` (full detail with payload dumps, to a file) on the capture, and prints each one's
// input megabytes per second, their ratio (goal: at least tshark's rate), and plain reading of
// the trace as the ceiling.  bench/with_tshark.sh installs tshark and runs it.
#include "tree_paths.h"
#include "standin_run.h"

#include "locator.h"
#include "oslib/crt_vector.h"
#include "sqlcursor.h"
#include "sqltypes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int32_t put_rows = 50000;
constexpr int32_t fetch_rows = 200000;
constexpr int32_t text_values = 8;
constexpr int32_t text_bytes = 1 << 20;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the program with its arguments, its standard output to `out` (none: /dev/null); the
// exit status, -1 when it could not run.
int run_program(const std::vector<std::string> &args, const std::string &out)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The shortest of three runs, in seconds; negative when a run failed.
double best_of_three(const std::vector<std::string> &args, const std::string &out)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double t0 = now();
        if (run_program(args, out) != 0)
            return -1;
        const double t = now() - t0;
        if (best < 0 || t < best)
            best = t;
    }
    return best;
}

double read_file_seconds(const std::string &path)
{
    double best = -1;
    std::vector<char> buf(1 << 20);
    for (int i = 0; i < 3; ++i) {
        const double t0 = now();
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return -1;
        while (::read(fd, buf.data(), buf.size()) > 0) {
        }
        ::close(fd);
        const double t = now() - t0;
        if (best < 0 || t < best)
            best = t;
    }
    return best;
}

double megabytes(const std::string &path)
{
    struct stat sb{};
    return ::stat(path.c_str(), &sb) == 0 ? static_cast<double>(sb.st_size) / 1e6 : 0;
}

bool is_tshark_usable() { return ::geteuid() == 0 && run_program({"tshark", "--version"}, "") == 0; }

// tshark capturing the port into `file`, started and ready; its process id, or -1.
pid_t start_capture(const std::string &file, const char *port)
{
    const std::string filter = std::string("tcp port ") + port;
    std::vector<std::string> args = {"tshark", "-q", "-i", "lo", "-f", filter, "-w", file};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipe_fd[1], 2);
    posix_spawn_file_actions_addclose(&fa, pipe_fd[0]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "tshark", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipe_fd[1]);
    if (rc != 0) {
        ::close(pipe_fd[0]);
        return -1;
    }
    // Ready once it says that it captures (at most 20 seconds).
    std::string said;
    char c;
    const double until = now() + 20;
    while (now() < until && said.find("Capturing on") == std::string::npos && ::read(pipe_fd[0], &c, 1) == 1)
        said += c;
    ::close(pipe_fd[0]);
    if (said.find("Capturing on") == std::string::npos) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Eight TEXT values of 1 MB inserted from memory and fetched back into runtime buffers.
bool move_texts()
{
    std::string value(text_bytes, 'x');
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>('a' + i % 26);
    if (kit_bench::standin_run::run_statement("create table tx (t text)") != 0)
        return false;
    loc_t in{};
    in.loc_loctype = VLM_LOC_MEMORY;
    in.loc_type = 12;   // TEXT
    in.lc_union.lc_mem.lc_buffer = value.data();
    in.lc_union.lc_mem.lc_bufsize = text_bytes;
    in.loc_size = text_bytes;
    sqlvar_struct item{};
    item.sqltype = CLOCTYPE;
    item.sqllen = sizeof(loc_t);
    item.sqldata = reinterpret_cast<char *>(&in);
    for (int i = 0; i < text_values; ++i) {
        _vlm_statement r{0, 0};
        const char *const pieces[] = {"insert into tx values (?)", nullptr};
        if (sqli_stmt(1, &r, pieces, 1, &item, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != 0)
            return false;
    }
    loc_t out{};
    out.loc_loctype = VLM_LOC_MEMORY;
    out.loc_type = 12;
    out.lc_union.lc_mem.lc_bufsize = -1;
    sqlvar_struct got{};
    got.sqltype = CLOCTYPE;
    got.sqllen = sizeof(loc_t);
    got.sqldata = reinterpret_cast<char *>(&out);
    sqlda outputs{};
    outputs.sqld = 1;
    outputs.sqlvar = &got;
    const char *const select_text[] = {"select t from tx", nullptr};
    vlm_cursor_t *c = sqli_curs_locate(1, "texts", 0);
    _FetchSpec next{0, 1, 0};
    if (c == nullptr || sqli_curs_decl_stat(1, c, "texts", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0 ||
        sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0)
        return false;
    int fetched = 0;
    bool same = true;
    while (sqli_curs_fetch(1, c, nullptr, &outputs, nullptr, &next) == 0) {
        ++fetched;
        same = same && out.loc_size == text_bytes &&
               std::memcmp(out.lc_union.lc_mem.lc_buffer, value.data(), value.size()) == 0;
    }
    if ((out.lc_union.lc_mem.lc_mflags & 0x1) != 0)
        crtv_free(out.lc_union.lc_mem.lc_buffer);
    return same && fetched == text_values && sqli_curs_close(1, c) == 0;
}

// The session: 50,000 rows put through an insert cursor, the table grown to 200,000 rows and
// fetched through a cursor.  False with a line that says why.
bool run_session()
{
    if (kit_bench::standin_run::connect("traced") != 0 ||
        kit_bench::standin_run::run_statement("create table r (n integer, t char(16))") != 0)
        return false;
    int32_t n = 0;
    char text[17] = "a traced row";
    sqlvar_struct in[2] = {};
    in[0].sqltype = CINTTYPE;
    in[0].sqllen = sizeof n;
    in[0].sqldata = reinterpret_cast<char *>(&n);
    in[1].sqltype = CCHARTYPE;
    in[1].sqllen = sizeof text;
    in[1].sqldata = text;
    sqlda inputs{};
    inputs.sqld = 2;
    inputs.sqlvar = in;
    const char *const insert_text[] = {"insert into r values (?, ?)", nullptr};
    vlm_cursor_t *ins = sqli_curs_locate(1, "putter", 0);
    if (ins == nullptr || sqli_curs_decl_stat(1, ins, "putter", insert_text, &inputs, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0 ||
        sqli_curs_open(1, ins, nullptr, nullptr, nullptr, 0, 0) != 0)
        return false;
    for (n = 0; n < put_rows; ++n)
        if (sqli_curs_put(1, ins, nullptr, nullptr) != 0)
            return false;
    if (sqli_curs_flush(1, ins) != 0 || sqli_curs_close(1, ins) != 0 || sqli_curs_free(1, ins) != 0)
        return false;
    if (kit_bench::standin_run::run_statement("insert into r select * from r") != 0 ||
        kit_bench::standin_run::run_statement("insert into r select * from r") != 0)
        return false;
    const char *const select_text[] = {"select n, t from r", nullptr};
    vlm_cursor_t *c = sqli_curs_locate(1, "reader", 0);
    sqlvar_struct out[2] = {in[0], in[1]};
    sqlda outputs{};
    outputs.sqld = 2;
    outputs.sqlvar = out;
    _FetchSpec next{0, 1, 0};
    if (c == nullptr || sqli_curs_decl_stat(1, c, "reader", select_text, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0 ||
        sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0)
        return false;
    int32_t fetched = 0;
    while (sqli_curs_fetch(1, c, nullptr, &outputs, nullptr, &next) == 0)
        ++fetched;
    return fetched == fetch_rows && sqli_curs_close(1, c) == 0 && move_texts();
}

std::string trace_in(const std::string &dir)
{
    DIR *d = ::opendir(dir.c_str());
    std::string found;
    if (d == nullptr)
        return found;
    while (const dirent *e = ::readdir(d))
        if (std::strncmp(e->d_name, "t_", 2) == 0)
            found = dir + "/" + e->d_name;
    ::closedir(d);
    return found;
}

} // namespace

int main()
{
    char work_tmpl[] = "/tmp/sqlidump_bench_XXXXXX";
    if (::mkdtemp(work_tmpl) == nullptr)
        return 1;
    const std::string work = work_tmpl;
    // The runtime of this program writes the trace from its first connection on.
    ::setenv("SQLIDEBUG", ("2:" + work + "/t").c_str(), 1);
    kit_bench::standin_run run;
    if (!run.start("sqlidump_bench")) {
        std::fprintf(stderr, "sqlidump_bench: no stand-in server\n");
        return 1;
    }
    const bool tshark = is_tshark_usable();
    const std::string capture = work + "/capture.pcapng";
    pid_t capturing = -1;
    if (tshark && (capturing = start_capture(capture, std::getenv("STANDIN_PORT"))) < 0)
        std::fprintf(stderr, "sqlidump_bench: tshark did not start capturing; its figures are left out\n");
    if (!tshark)
        std::printf("tshark is not installed or this is not root: the packet analyser's figures are left out "
                    "(bench/with_tshark.sh installs it)\n");
    const bool ok = run_session();
    run.stop(ok);
    if (capturing > 0) {
        ::kill(capturing, SIGINT);
        ::waitpid(capturing, nullptr, 0);
    }
    if (!ok) {
        std::fprintf(stderr, "sqlidump_bench: the session failed\n");
        return 1;
    }
    const std::string trace = trace_in(work);
    const std::string printer = std::string(KIT_BENCH_BUILD_DIR) + "/bin/sqlidump";
    const double trace_mb = megabytes(trace);
    const double plain = best_of_three({printer, "-o", work + "/plain.txt", trace}, "");
    const double min = best_of_three({printer, "-min", "-o", work + "/min.txt", trace}, "");
    const double reading = read_file_seconds(trace);
    std::printf("\nThe trace of one session (%d rows put, %d fetched, %d TEXT values of 1 MB each way): %.1f MB\n",
                put_rows, fetch_rows, text_values, trace_mb);
    std::printf("  %-34s %8.1f MB/s\n", "reading the trace", reading > 0 ? trace_mb / reading : 0);
    std::printf("  %-34s %8.1f MB/s\n", "sqlidump", plain > 0 ? trace_mb / plain : 0);
    std::printf("  %-34s %8.1f MB/s\n", "sqlidump -min", min > 0 ? trace_mb / min : 0);
    if (capturing > 0) {
        const double capture_mb = megabytes(capture);
        const double analyser = best_of_three({"tshark", "-r", capture, "-V", "-x"}, work + "/tshark.txt");
        std::printf("  %-34s %8.1f MB/s (%.1f MB captured)\n", "tshark -r -V -x", analyser > 0 ? capture_mb / analyser : 0,
                    capture_mb);
        if (analyser > 0 && plain > 0)
            std::printf("\nsqlidump's rate / tshark's rate (goal 1 or more) %6.2f\n",
                        (trace_mb / plain) / (capture_mb / analyser));
    }
    if (std::system(("rm -rf '" + work + "'").c_str()) != 0)
        std::fprintf(stderr, "sqlidump_bench: cannot remove %s\n", work.c_str());
    return plain > 0 && min > 0 ? 0 : 1;
}
