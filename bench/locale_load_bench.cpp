// Loading a locale: the kit's locale objects (the UTF-8 locale with its tries in the shared
// layout, as shipped, and in the nested layout; the single-byte locales) against the C
// library's newlocale of the same locale, with the heap bytes the kit's loaded context
// holds and the resident growth.
//
// The C library keeps every locale it has loaded for the rest of the process, so each of its
// loads runs in a child process of its own (forked from a parent that never loads it) and
// times only the newlocale call there.  A locale the system lacks is compiled by localedef
// into a private directory first.
#include <benchmark/benchmark.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "zq_api.h"
#include "zq_context.h"

namespace {

// Heap use through the language library's allocation hooks: each block carries its size.
size_t live_bytes = 0;

void *counting_malloc(size_t n)
{
    auto *p = static_cast<size_t *>(std::malloc(n + sizeof(size_t) * 2));
    if (p == nullptr)
        return nullptr;
    p[0] = n;
    live_bytes += n;
    return p + 2;
}

void counting_free(void *block)
{
    if (block == nullptr)
        return;
    size_t *p = static_cast<size_t *>(block) - 2;
    live_bytes -= p[0];
    std::free(p);
}

long resident_kb()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void load(benchmark::State &state, const char *search_dir, const char *file)
{
    std::string build = KIT_BENCH_BUILD_DIR;
    setenv("VELMORTADIR", build.c_str(), 1);
    std::string path = build + "/" + search_dir + ";" + build + "/lvx/cm3";
    setenv("ZQ_PATH", path.c_str(), 1);
    zq_setextfunc(nullptr, ZQ_EXT_MALLOC, reinterpret_cast<zq_ext_func>(counting_malloc));
    zq_setextfunc(nullptr, ZQ_EXT_FREE, reinterpret_cast<zq_ext_func>(counting_free));
    size_t held = 0;
    long grown = 0;
    for (auto _ : state) {
        size_t before = live_bytes;
        long rss = resident_kb();
        auto start = std::chrono::steady_clock::now();
        zq_locale *ctx = nullptr;
        if (zq_create_null_locale_4(&ctx) != 0) {
            state.SkipWithError("no context");
            break;
        }
        char *r = zq_setlocale_4(ctx, ZQ_LC_ALL, file);
        if (r == nullptr) {
            state.SkipWithError("the locale did not load (build the lvx_locales target)");
            zq_lc_unload(ctx);
            break;
        }
        state.SetIterationTime(seconds_since(start));
        zq_destroystring(r);
        held = live_bytes - before;
        grown = resident_kb() - rss;
        zq_lc_unload(ctx);
    }
    state.counters["heap_bytes"] = static_cast<double>(held);
    state.counters["rss_growth_kb"] = static_cast<double>(grown);
    zq_setextfunc(nullptr, ZQ_EXT_MALLOC, nullptr);
    zq_setextfunc(nullptr, ZQ_EXT_FREE, nullptr);
}

// Runs fn in a child process; the seconds it wrote back, or a negative number on failure.
template <typename Fn>
double in_child(Fn fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        double t = fn();
        ssize_t w = write(fds[1], &t, sizeof t);
        _exit(w == static_cast<ssize_t>(sizeof t) ? 0 : 1);
    }
    close(fds[1]);
    double t = -1;
    if (read(fds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t))
        t = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// The seconds of one newlocale of name in a fresh child, or a negative number when the C
// library cannot load it.
double newlocale_seconds(const char *name)
{
    return in_child([name] {
        auto start = std::chrono::steady_clock::now();
        locale_t loc = newlocale(LC_ALL_MASK, name, nullptr);
        double t = seconds_since(start);
        if (loc == nullptr)
            return -1.0;
        freelocale(loc);
        return t;
    });
}

// The private directory of compiled locales, removed at the end of the run.
std::string dir;

// Makes sure the C library can load the locale: compiled into the private directory (and
// LOCPATH pointed at it) when the system does not have it.  False when that fails.
bool have_c_locale(const char *source, const char *charmap, const char *name)
{
    if (newlocale_seconds(name) >= 0)
        return true;
    if (dir.empty()) {
        char tmpl[] = "/tmp/locale_load_bench.XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return false;
        dir = tmpl;
    }
    std::string out = dir + "/" + name;
    if (!std::filesystem::exists(out)) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("localedef", "localedef", "-c", "-i", source, "-f", charmap, out.c_str(),
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0)
            return false;
        // localedef -c reports warnings with status 1 and still writes the locale.
    }
    setenv("LOCPATH", dir.c_str(), 1);
    return newlocale_seconds(name) >= 0;
}

void c_library(benchmark::State &state, const char *source, const char *charmap,
               const char *name)
{
    if (!have_c_locale(source, charmap, name)) {
        state.SkipWithError("the C library cannot load the locale (is localedef there?)");
        return;
    }
    for (auto _ : state) {
        double t = newlocale_seconds(name);
        if (t < 0) {
            state.SkipWithError("newlocale failed");
            break;
        }
        state.SetIterationTime(t);
    }
}

void BM_LoadUtf8Shared(benchmark::State &state) { load(state, "lvx/lc11", "en_us/e01c.lco"); }
void BM_LoadUtf8Nested(benchmark::State &state) { load(state, "bench_data", "e01c_nested.lco"); }
void BM_Load8859_1(benchmark::State &state) { load(state, "lvx/lc11", "en_us/0333.lco"); }
void BM_LoadCp1252(benchmark::State &state) { load(state, "lvx/lc11", "en_us/04e4.lco"); }
void BM_NewlocaleUtf8(benchmark::State &state)
{
    c_library(state, "en_US", "UTF-8", "en_US.UTF-8");
}
void BM_Newlocale8859_1(benchmark::State &state)
{
    c_library(state, "en_US", "ISO-8859-1", "en_US.ISO-8859-1");
}
void BM_NewlocaleCp1252(benchmark::State &state)
{
    c_library(state, "en_US", "CP1252", "en_US.CP1252");
}

BENCHMARK(BM_LoadUtf8Shared)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadUtf8Nested)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_NewlocaleUtf8)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Load8859_1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Newlocale8859_1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadCp1252)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_NewlocaleCp1252)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    // Goals: the UTF-8 locale within 10 times newlocale, the single-byte ones within 2.
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Load time ratio (kit time / newlocale time; the goals are 10 for UTF-8, 2 for the "
         "single-byte locales):",
         {{"en_US.UTF-8, shared layout", "BM_LoadUtf8Shared", "BM_NewlocaleUtf8"},
          {"en_US.UTF-8, nested layout", "BM_LoadUtf8Nested", "BM_NewlocaleUtf8"},
          {"en_US.ISO-8859-1", "BM_Load8859_1", "BM_Newlocale8859_1"},
          {"en_US.CP1252", "BM_LoadCp1252", "BM_NewlocaleCp1252"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::wall});
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rc;
}
