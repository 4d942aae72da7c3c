// The runtime's conversion service lvx_conv_into against the C library's iconv on the same
// text: UTF-8 to ISO 8859-1 and back, about 64 KiB of Western European text, each through
// its own pre-opened conversion.  Goal: no slower than iconv (ratio at least 1).
#include "tree_paths.h"
#include "bench_ratio.h"
#include "text_sample_bench.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "zq_api.h"

#include <iconv.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// About 64 KiB of text that ISO 8859-1 can hold, in UTF-8.
std::string western_utf8()
{
    // The literal is broken before each "e" that follows an escape, because a hex escape takes in
    // every hex digit after it: \xA9e would be read as one number.
    const std::string line = "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e 12,50 na\xC3\xAFve "
                             "\xC2\xABquoted\xC2\xBB Stra\xC3\x9F" "e \xC3\x85ngstr\xC3\xB6m\n";
    return kit_bench::sample_text(line);
}

// Recoded from the UTF-8 sample, so both directions carry the same characters; it is shorter,
// since an accented letter takes one byte here and two in UTF-8.
std::string western_latin1()
{
    return kit_bench::iconv_recode(western_utf8(), "ISO-8859-1", "UTF-8");
}

// One conversion under two sets of names: the _spec pair goes to zq_cv_load, the other pair to
// iconv_open. Target comes before source in both calls.
struct pair_spec {
    const char *target_spec;
    const char *source_spec;
    const char *target;
    const char *source;
};
const pair_spec to_latin1{"en_us.8859-1", "en_us.utf8", "ISO-8859-1", "UTF-8"};
const pair_spec to_utf8{"en_us.utf8", "en_us.8859-1", "UTF-8", "ISO-8859-1"};

void kit(benchmark::State &state, const pair_spec &p, const std::string &text)
{
    zq_cv_handle *cv = nullptr;
    // This call reports success as 1, so a zero return also skips the benchmark.
    if (zq_cv_load(&cv, p.target_spec, p.source_spec, nullptr, nullptr) != 1) {
        state.SkipWithError("no conversion object (build the lvx_locales target)");
        return;
    }
    const auto n = static_cast<int32_t>(text.size());
    // The room comes from the runtime's own estimate for n source bytes, with 4 bytes to spare.
    std::vector<char> out(static_cast<size_t>(lvx_conv_outlen(cv, n)) + 4);
    int32_t cut = 0;
    bool failed = false;
    for (auto _ : state) {
        // A negative return or a nonzero cut counts as failure. The call is the left operand of
        // ||, so cut is tested after the call has had its chance to set it; |= keeps an early
        // failure until the check after the loop.
        failed |= lvx_conv_into(cv, text.data(), &n, out.data(), static_cast<int32_t>(out.size()),
                                &cut) < 0 || cut != 0;
        benchmark::DoNotOptimize(out.data());
    }
    if (failed)
        state.SkipWithError("a conversion failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    // The table is reached through the handle, so it is released before the handle is unloaded.
    zq_destroystring(cv->sb_table);
    zq_cv_unload(cv);
}

void glibc(benchmark::State &state, const pair_spec &p, const std::string &text)
{
    iconv_t cd = iconv_open(p.target, p.source);
    // Twice the source is enough either way: a Latin-1 byte becomes at most two bytes in UTF-8,
    // and the other direction never grows.
    std::vector<char> out(text.size() * 2 + 4);
    bool failed = false;
    for (auto _ : state) {
        // Puts the descriptor back in its initial state, so each pass starts alike.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv moves both pointers and counts down both sizes, so they are set anew for each
        // pass.
        char *in = const_cast<char *>(text.data());
        size_t il = text.size();
        char *op = out.data();
        size_t ol = out.size();
        failed |= iconv(cd, &in, &il, &op, &ol) == static_cast<size_t>(-1);
        benchmark::DoNotOptimize(out.data());
    }
    if (failed)
        state.SkipWithError("a conversion failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    iconv_close(cd);
}

// The sample is built as the argument, before the timed loop starts. Its encoding has to match the
// source of the pair: UTF-8 for to_latin1, Latin-1 for to_utf8.
void BM_lvx_conv_into_utf8_to_latin1(benchmark::State &s) { kit(s, to_latin1, western_utf8()); }
void BM_iconv_utf8_to_latin1(benchmark::State &s) { glibc(s, to_latin1, western_utf8()); }
void BM_lvx_conv_into_latin1_to_utf8(benchmark::State &s) { kit(s, to_utf8, western_latin1()); }
void BM_iconv_latin1_to_utf8(benchmark::State &s) { glibc(s, to_utf8, western_latin1()); }

BENCHMARK(BM_lvx_conv_into_utf8_to_latin1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_iconv_utf8_to_latin1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lvx_conv_into_latin1_to_utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_iconv_latin1_to_utf8)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The environment is settled before the runtime is attached and initialized; removing the
    // three variables keeps the caller's shell from changing the locales of the run.
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // The conversions report through the thread's blocks and the bound locale's hooks.
    if (lvx_init() != 0)
        return 1;
    // The result is held so that the detach can run before the process returns it.
    int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (iconv time / lvx_conv_into time; above 1 the runtime is faster):",
         {{"UTF-8 to ISO 8859-1", "BM_lvx_conv_into_utf8_to_latin1", "BM_iconv_utf8_to_latin1"},
          {"ISO 8859-1 to UTF-8", "BM_lvx_conv_into_latin1_to_utf8", "BM_iconv_latin1_to_utf8"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::processor});
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
