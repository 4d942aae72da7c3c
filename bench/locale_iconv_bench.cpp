// Code-set conversion through the kit's handles (zq_miconv) against the C library's iconv on
// the same texts, in one run: each iteration converts the text with both and the counters
// give both rates and their ratio (glibc time / kit time: above 1 the kit is faster).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tree_paths.h"
#include "zq_api.h"
#include "zq_conv.h"

#include "text_sample_bench.h"

namespace {

// A text of about 64 KiB of mixed Japanese and Latin script in UTF-8.
std::string japanese_utf8()
{
    const std::string line = "Order 42: \xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAE"
                             "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90\xE3\x81\xB8\xE6\x8E\xA5"
                             "\xE7\xB6\x9A\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F "
                             "(\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3) ok.\n";
    return kit_bench::sample_text(line);
}

// About 64 KiB of Western European text in CP1252.
std::string western_cp1252()
{
    // The splits after \xE9 and \xDF stop the hex escape from taking the following e as another
    // digit.
    const std::string line = "Caf\xE9 cr\xE8me br\xFBl\xE9" "e \x80 12,50 \x96 na\xEFve "
                             "\x93quoted\x94 Stra\xDF" "e \xC5ngstr\xF6m\n";
    return kit_bench::sample_text(line);
}

// Times both converters separately inside each iteration, so the time the benchmark itself reports
// covers the two together; the counters hold the comparison. Both pairs of names give the target
// before the source.
void convert(benchmark::State &state, const char *target_spec, const char *source_spec,
             const char *target, const char *source, const std::string &text)
{
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    zq_cv_handle *cv = nullptr;
    // Success is 1 here, whereas zq_miconv below answers 0.
    if (zq_cv_load(&cv, target_spec, source_spec, nullptr, nullptr) != 1) {
        state.SkipWithError("no conversion object (build the lvx_locales target)");
        return;
    }
    iconv_t cd = iconv_open(target, source);
    // The size comes from the kit's own bound for this text, and iconv then writes into the same
    // buffer.
    std::vector<unsigned char> buf(static_cast<size_t>(
        zq_cv_outbuflen(cv, static_cast<int32_t>(text.size()))));
    using clock = std::chrono::steady_clock;
    clock::duration kit{};
    clock::duration glibc{};
    bool failed = false;
    for (auto _ : state) {
        auto t0 = clock::now();
        // The call takes the addresses of these four, so they are set afresh in every iteration.
        const unsigned char *in = reinterpret_cast<const unsigned char *>(text.data());
        int32_t len = static_cast<int32_t>(text.size());
        unsigned char *out = buf.data();
        int32_t room = static_cast<int32_t>(buf.size());
        // A failure is remembered and reported after the loop, which keeps the reporting out of
        // the timed spans.
        failed |= zq_miconv(cv, &in, &len, &out, &room, nullptr) != 0;
        auto t1 = clock::now();
        // Resets the descriptor to its initial state; this small cost counts towards glibc's time.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *gin = const_cast<char *>(text.data());
        size_t gil = text.size();
        char *gout = reinterpret_cast<char *>(buf.data());
        size_t gol = buf.size();
        failed |= iconv(cd, &gin, &gil, &gout, &gol) == static_cast<size_t>(-1);
        auto t2 = clock::now();
        benchmark::DoNotOptimize(buf.data());
        kit += t1 - t0;
        glibc += t2 - t1;
    }
    if (failed)
        state.SkipWithError("a conversion failed");
    // Rates count input bytes in units of 1e6: 65536 bytes converted 1000 times in 0.1 s give
    // 655.36 MB/s.
    double bytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations());
    double kit_s = std::chrono::duration<double>(kit).count();
    double glibc_s = std::chrono::duration<double>(glibc).count();
    state.counters["kit_MB/s"] = kit_s > 0 ? bytes / kit_s / 1e6 : 0;
    state.counters["glibc_MB/s"] = glibc_s > 0 ? bytes / glibc_s / 1e6 : 0;
    // A glibc total of 3 ms against 1 ms for the kit gives 3; a zero kit time gives 0 instead of a
    // division by zero.
    state.counters["ratio"] = kit_s > 0 ? glibc_s / kit_s : 0;
    iconv_close(cd);
    // The table is reached through cv, so it must be released before cv is unloaded.
    zq_destroystring(cv->sb_table);
    zq_cv_unload(cv);
}

void BM_Utf8ToEucJp(benchmark::State &state)
{
    convert(state, "ja_jp.ujis", "en_us.utf8", "EUC-JP", "UTF-8", japanese_utf8());
}

void BM_EucJpToUtf8(benchmark::State &state)
{
    // The EUC-JP input is made by recoding the Japanese text before convert starts, so that work
    // is not timed.
    convert(state, "en_us.utf8", "ja_jp.ujis", "UTF-8", "EUC-JP",
            kit_bench::iconv_recode(japanese_utf8(), "EUC-JP", "UTF-8"));
}

void BM_Cp1252To8859_1(benchmark::State &state)
{
    // The C library fails at the bytes Latin-1 lacks: keep to those both convert.
    std::string text = western_cp1252();
    // The euro sign 0x80 and the dash 0x96 become hyphens, while 0xE9 has the same value in both
    // sets and stays. The length does not change.
    for (char &c : text)
        if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F)
            c = '-';
    convert(state, "en_us.8859-1", "en_us.cp1252", "ISO-8859-1", "CP1252", text);
}

void BM_Cp1252ToUtf8(benchmark::State &state)
{
    // Here the bytes from 0x80 to 0x9F stay in, so output grows unevenly: 0x80 becomes three UTF-8
    // bytes and 0xE9 two.
    convert(state, "en_us.utf8", "en_us.cp1252", "UTF-8", "CP1252", western_cp1252());
}

BENCHMARK(BM_Utf8ToEucJp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EucJpToUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cp1252To8859_1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cp1252ToUtf8)->Unit(benchmark::kMicrosecond);

} // namespace

// No ratio table is needed after the run, as each benchmark already carries its ratio as a
// counter.
BENCHMARK_MAIN();
