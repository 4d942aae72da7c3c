// The runtime's text helpers against what a program would use from the C library: the
// keyword lookup against bsearch with strcasecmp over the same table, and the blank-padded
// CHAR comparison by collation against strcoll_l on the same pairs (trimmed and terminated,
// as the C library needs them), in the Latin-1 and the UTF-8 English locales.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include "core/keywords.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/text_helpers.h"

#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Words as a statement's text holds them: keywords in mixed case and names that are not.
std::vector<std::string> lookup_words()
{
    // The fixed seed gives both lookup benchmarks the same 4096 words, although each builds its
    // own list.
    std::mt19937 rng(20261217);
    std::vector<std::string> words;
    auto table = keyword_list();
    for (int i = 0; i < 4096; ++i) {
        std::string w = table[rng() % table.size()].word;
        // About one word in three gets the suffix, added before the case loop so that its letters
        // are mixed too.
        if (rng() % 3 == 0)
            w += "_col";
        // rng() is drawn before the letter test, so each character uses one draw whether or not it
        // can change. Subtracting 32 makes an ASCII lower-case letter upper-case: 'a' (97) becomes
        // 'A' (65).
        for (char &c : w)
            if (rng() % 2 == 0 && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        words.push_back(w);
    }
    return words;
}

// bsearch hands over the key first and the table row second. The key here is a bare C string and
// not a sql_keyword, hence the two different casts. The search works only while the table is
// sorted in strcasecmp order.
int by_name(const void *key, const void *row)
{
    return strcasecmp(static_cast<const char *>(key), static_cast<const sql_keyword *>(row)->word);
}

void kwlookup_kit(benchmark::State &state)
{
    // Static, because the library may call the function several times while it settles the
    // iteration count; the list is then built once and outside the timed loop.
    static const std::vector<std::string> words = lookup_words();
    int16_t flag = 0;
    for (auto _ : state)
        for (const std::string &w : words)
            benchmark::DoNotOptimize(sql_kwlookup(w.c_str(), &flag));
    // One iteration looks up the whole list, so the item rate is per word, not per pass.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}

void kwlookup_bsearch(benchmark::State &state)
{
    static const std::vector<std::string> words = lookup_words();
    auto table = keyword_list();
    for (auto _ : state)
        for (const std::string &w : words)
            benchmark::DoNotOptimize(
                std::bsearch(w.c_str(), table.data(), table.size(), sizeof(sql_keyword), by_name));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}

struct locale_pair {
    const char *client;     // the kit's client locale
    const char *compiled;   // the C library's compiled locale
    bool utf8;
};

const locale_pair latin1{"en_US.819", "en_US.ISO-8859-1", false};
const locale_pair utf8{"en_us.utf8", "en_US.UTF-8", true};

constexpr int field_width = 24;

// CHAR fields of names, blank-padded to the width; accented letters in the locale's form.
std::vector<std::string> fields(bool as_utf8)
{
    // The stems are in Latin-1, one byte per accented letter. A \x escape swallows every hex digit
    // after it, so a stem with one of a to f right behind the escape would need its literal split.
    static const char *const stems[] = {"m\xFCller", "muller", "Martin", "martinez", "\xC9mile",
                                        "emile", "Zo\xEB", "zoe", "caf\xE9", "cafe", "Anders"};
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int i = 0; i < 2048; ++i) {
        std::string s;
        for (const char *p = stems[rng() % std::size(stems)]; *p != '\0'; ++p) {
            auto c = static_cast<unsigned char>(*p);
            // Latin-1 bytes equal their code points, so two UTF-8 bytes are enough: 0xFC gives
            // 0xC0 | 3 = 0xC3 and 0x80 | 0x3C = 0xBC.
            if (as_utf8 && c >= 0x80) {
                s.push_back(static_cast<char>(0xC0 | (c >> 6)));
                s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                s.push_back(static_cast<char>(c));
            }
        }
        s += std::to_string(rng() % 50);
        // The longest field is "martinez" with two digits, 10 bytes, so this only pads. A longer
        // stem could be cut here, in UTF-8 even inside a character.
        s.resize(field_width, ' ');
        out.push_back(s);
    }
    return out;
}

// The runtime attached with the client locale loaded, once per locale for the whole run.
zq_locale *client_locale(const locale_pair &p)
{
    // These two remember the last locale asked for. A failed load is remembered as well: the same
    // name then returns nullptr again without another attempt.
    static std::string bound;
    static zq_locale *loc = nullptr;
    if (bound == p.client)
        return loc;
    if (!bound.empty())
        clientrt_dll_main(RT_PROCESS_DETACH);
    // Both variables are set before the attach and lvx_init, so they are in place whichever of the
    // two reads them.
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    setenv("CLIENT_LOCALE", p.client, 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    bound = p.client;
    loc = lvx_init() == 0 ? static_cast<zq_locale *>(get_lvx_locale()) : nullptr;
    return loc;
}

void charcmp_kit(benchmark::State &state, const locale_pair &p)
{
    // Asked for anew at each run and not kept, because a call for the other locale detaches the
    // runtime this pointer came from.
    zq_locale *loc = client_locale(p);
    if (loc == nullptr) {
        state.SkipWithError("the client locale did not load (build the lvx_locales target)");
        return;
    }
    const std::vector<std::string> f = fields(p.utf8);
    int32_t status = 0;
    for (auto _ : state)
        for (size_t i = 0; i + 1 < f.size(); ++i)
            benchmark::DoNotOptimize(
                lvx_charcmp(loc, f[i].data(), field_width, f[i + 1].data(), field_width, &status));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.size() - 1));
}

void charcmp_strcoll(benchmark::State &state, const locale_pair &p)
{
    // glibc looks up LOCPATH inside newlocale, so it has to be set first.
    setenv("LOCPATH", (std::string(KIT_BENCH_BUILD_DIR) + "/locale/glibc").c_str(), 1);
    locale_t loc = newlocale(LC_ALL_MASK, p.compiled, nullptr);
    if (loc == nullptr) {
        state.SkipWithError("the C library's locale did not load");
        return;
    }
    const std::vector<std::string> f = fields(p.utf8);
    char a[field_width + 1];
    char b[field_width + 1];
    // Cuts the trailing blanks and adds the terminator; an all-blank field becomes an empty
    // string. It runs inside the timed loop, so the peer's time includes the preparation strcoll_l
    // needs.
    auto terminate = [](char *to, const std::string &field) {
        int n = field_width;
        while (n > 0 && field[static_cast<size_t>(n) - 1] == ' ')
            --n;
        std::memcpy(to, field.data(), static_cast<size_t>(n));
        to[n] = '\0';
    };
    for (auto _ : state)
        for (size_t i = 0; i + 1 < f.size(); ++i) {
            terminate(a, f[i]);
            terminate(b, f[i + 1]);
            benchmark::DoNotOptimize(strcoll_l(a, b, loc));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.size() - 1));
    freelocale(loc);
}

// BENCHMARK registers a function that takes only the state, so each locale gets a wrapper; its
// name is also the key the summary in main uses.
void charcmp_kit_latin1(benchmark::State &s) { charcmp_kit(s, latin1); }
void charcmp_strcoll_latin1(benchmark::State &s) { charcmp_strcoll(s, latin1); }
void charcmp_kit_utf8(benchmark::State &s) { charcmp_kit(s, utf8); }
void charcmp_strcoll_utf8(benchmark::State &s) { charcmp_strcoll(s, utf8); }

// In this order the two Latin-1 runs come before the UTF-8 ones, so client_locale has to switch
// only once.
BENCHMARK(kwlookup_kit);
BENCHMARK(kwlookup_bsearch);
BENCHMARK(charcmp_kit_latin1);
BENCHMARK(charcmp_strcoll_latin1);
BENCHMARK(charcmp_kit_utf8);
BENCHMARK(charcmp_strcoll_utf8);

} // namespace

int main(int argc, char **argv)
{
    // Each entry holds a label, the kit's benchmark and its peer. The two names must match the
    // registered functions exactly, so renaming a function means changing its entry here.
    kit_bench::ratio_summary summary{
        "peer time / kit time (above 1: the kit is faster)",
        {{"sql_kwlookup vs bsearch+strcasecmp", "kwlookup_kit", "kwlookup_bsearch"},
         {"lvx_charcmp vs strcoll_l, Latin-1", "charcmp_kit_latin1", "charcmp_strcoll_latin1"},
         {"lvx_charcmp vs strcoll_l, UTF-8", "charcmp_kit_utf8", "charcmp_strcoll_utf8"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::processor};
    int rc = kit_bench::run_with_ratios(argc, argv, summary);
    // client_locale leaves the last locale attached, so the closing detach is made here, after the
    // last run.
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
