// Multibyte to wide strings: the language library's general converter (_zq_im_mbstowcs)
// against the C library's mbstowcs in the same code set, on the same UTF-8 and EUC-JP texts,
// in one run; the summary gives each pair's speed ratio (above 1: the library is faster).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include <iconv.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "zq_api.h"
#include "zq_chars.h"
#include "zq_context.h"

namespace {

// About 64 KiB of mixed Japanese and Latin script in UTF-8, with half-width katakana.
std::string japanese_utf8()
{
    const std::string line = "Order 42: \xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAE"
                             "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90\xE3\x81\xB8\xE6\x8E\xA5"
                             "\xE7\xB6\x9A\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F "
                             "(\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3) ok.\n";
    std::string s;
    while (s.size() < 65536)
        s += line;
    return s;
}

// The same text in EUC-JP, through the C library's converter.
std::string to_eucjp(const std::string &utf8)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(utf8.size() * 2, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    char *op = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &op, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return {};
    out.resize(out.size() - out_left);
    return out;
}

struct text_case {
    const char *spec;     // the kit's locale
    const char *compiled; // the C library's compiled locale of the same code set
    std::string text;
    zq_locale *ctx = nullptr;
    locale_t loc = nullptr;
};

text_case &utf8_case()
{
    static text_case c{"en_us.utf8", "en_US.UTF-8", japanese_utf8()};
    return c;
}

text_case &eucjp_case()
{
    static text_case c{"ja_jp.ujis", "ja_JP.EUC-JP", to_eucjp(japanese_utf8())};
    return c;
}

// Loads both sides once; false (with the benchmark skipped) when either is missing.
bool prepare(benchmark::State &state, text_case &c)
{
    if (c.ctx == nullptr) {
        std::string build = KIT_BENCH_BUILD_DIR;
        setenv("VELMORTADIR", build.c_str(), 1);
        setenv("LOCPATH", (build + "/locale/glibc").c_str(), 1);
        if (zq_lc_load(&c.ctx, c.spec, nullptr, nullptr) != 0)
            c.ctx = nullptr;
        c.loc = newlocale(LC_CTYPE_MASK, c.compiled, nullptr);
    }
    if (c.ctx == nullptr || c.loc == nullptr || c.text.empty()) {
        state.SkipWithError("locale missing (build the lvx_locales target)");
        return false;
    }
    return true;
}

void BM_zq_im_mbstowcs(benchmark::State &state, text_case &c)
{
    if (!prepare(state, c))
        return;
    std::vector<zq_wchar> out(c.text.size() + 1);
    const auto *bytes = reinterpret_cast<const unsigned char *>(c.text.c_str());
    int32_t n = 0;
    for (auto _ : state) {
        n = _zq_im_mbstowcs(c.ctx, out.data(), bytes, static_cast<int32_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    if (n < 0)
        state.SkipWithError("the text did not convert");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.text.size()));
    state.counters["chars"] = n;
}

void BM_glibc_mbstowcs(benchmark::State &state, text_case &c)
{
    if (!prepare(state, c))
        return;
    std::vector<wchar_t> out(c.text.size() + 1);
    locale_t old = uselocale(c.loc);
    size_t n = 0;
    for (auto _ : state) {
        n = mbstowcs(out.data(), c.text.c_str(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    uselocale(old);
    if (n == static_cast<size_t>(-1))
        state.SkipWithError("the text did not convert");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.text.size()));
    state.counters["chars"] = static_cast<double>(n);
}

void BM_zq_utf8(benchmark::State &s) { BM_zq_im_mbstowcs(s, utf8_case()); }
void BM_glibc_utf8(benchmark::State &s) { BM_glibc_mbstowcs(s, utf8_case()); }
void BM_zq_eucjp(benchmark::State &s) { BM_zq_im_mbstowcs(s, eucjp_case()); }
void BM_glibc_eucjp(benchmark::State &s) { BM_glibc_mbstowcs(s, eucjp_case()); }

BENCHMARK(BM_zq_utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_glibc_utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_zq_eucjp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_glibc_eucjp)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (glibc time / library time; above 1 the library is faster):",
         {{"_zq_im_mbstowcs vs mbstowcs, UTF-8", "BM_zq_utf8", "BM_glibc_utf8"},
          {"_zq_im_mbstowcs vs mbstowcs, EUC-JP", "BM_zq_eucjp", "BM_glibc_eucjp"}}});
}
