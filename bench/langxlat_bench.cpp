// The translation library (our stand-in, as the ODBC drivers call it) against the C library's
// iconv on the same text: 64 MiB of mixed text converted in 4 KiB pieces to UTF-16 and back,
// UTF-8 and CP1252.  A character cut at a piece end is carried to the next piece by both.
// The ratio is iconv's time over ours: above 1 the stand-in is faster.
#include "tree_paths.h"
#include "bench_ratio.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
// Each converter answers 0 on failure and then leaves a message in the error buffer. The int32_t
// pointer after the output size receives the number of bytes written.
int32_t SQLDataSourceToDriverW(uint32_t, int16_t, void *, int32_t, void *, int32_t, int32_t *, unsigned char *,
                               int16_t, int16_t *);
int32_t SQLDriverToDataSourceW(uint32_t, int16_t, void *, int32_t, void *, int32_t, int32_t *, unsigned char *,
                               int16_t, int16_t *);
int32_t LoadTrans(uint32_t, const char *);
}

namespace {

constexpr size_t total = 64u << 20;
constexpr size_t piece = 4096;

// The reserve leaves room for one line past the total, so the last append does not reallocate
// before the cut to exactly 64 MiB.
std::string repeated(const std::string &line)
{
    std::string s;
    s.reserve(total + line.size());
    while (s.size() < total)
        s += line;
    // The cut must not fall inside a character, because a last piece holding only part of one
    // would never advance either loop below. The UTF-8 line is 125 bytes and 67108864 is 536870
    // lines plus 114 bytes, which lands in the ASCII tail; check this again if the line changes.
    s.resize(total);
    return s;
}

// Mixed Latin, accented, Japanese and emoji text in UTF-8.
const std::string &mixed_utf8()
{
    static const std::string text = repeated(
        "Order 42 for Caf\xC3\xA9 M\xC3\xBCller: \xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAE"
        "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90 ok \xF0\x9F\x98\x80, 12,50 \xE2\x82\xAC total; plain ASCII "
        "words make most of a row of a table.\n");
    return text;
}

// Western European text in CP1252.
const std::string &mixed_cp1252()
{
    // The literal is split after some escapes because a hex escape takes every hex digit that
    // follows: without the split, the letter e would join the \xE9 before it.
    static const std::string text = repeated("Caf\xE9 cr\xE8me br\xFBl\xE9" "e \x80 12,50 \x96 na\xEFve "
                                             "\x93quoted\x94 Stra\xDF" "e \xC5ngstr\xF6m, and plain words.\n");
    return text;
}

// The option of a code set with UTF-16, loaded once from the build's files.
uint32_t option_of(uint16_t cs)
{
    // The code set fills the high half, so 0x04E4 gives 0x04E4E005. The low half is never zero,
    // which leaves 0 free to mean that loading failed.
    const uint32_t option = (static_cast<uint32_t>(cs) << 16) | 0xE005;
    static const std::string folder = std::string(KIT_BENCH_BUILD_DIR) + "/lvx";
    return LoadTrans(option, folder.c_str()) != 0 ? option : 0;
}

// Our round trip: each piece to UTF-16 and the UTF-16 back; a cut character is carried.
bool ours(const std::string &text, uint32_t option, std::vector<char> &wide, std::vector<char> &back)
{
    size_t at = 0;
    char err[100];
    int16_t err_len = 0;
    while (at < text.size()) {
        const auto n = static_cast<int32_t>(std::min(piece, text.size() - at));
        int32_t made = 0;
        if (SQLDataSourceToDriverW(option, 1, const_cast<char *>(text.data() + at), n, wide.data(),
                                   static_cast<int32_t>(wide.size()), &made, reinterpret_cast<unsigned char *>(err),
                                   sizeof err, &err_len) == 0) {
            // A cut character at the piece end is reported as a failure, yet the whole characters
            // before it have been converted and counted in made. Only a message with this
            // seven-character prefix is accepted; the number after it is read as the count of cut
            // bytes.
            if (std::strncmp(err, "-21001(", 7) != 0)
                return false;
            at -= static_cast<size_t>(std::atoi(err + 7));   // the cut character's bytes again
        }
        // The full piece is added after the cut bytes were taken off. The second piece would end
        // at 8192, two bytes into a euro sign, so at goes from 4096 to 4094 and then to 8190,
        // where that sign starts.
        at += static_cast<size_t>(n);
        int32_t again = 0;
        // The way back gets only the made bytes, which hold whole characters, so here any failure
        // ends the run. The returned text is not compared with the input.
        if (SQLDriverToDataSourceW(option, 1, wide.data(), made, back.data(), static_cast<int32_t>(back.size()),
                                   &again, reinterpret_cast<unsigned char *>(err), sizeof err, &err_len) == 0)
            return false;
    }
    return true;
}

bool theirs(const std::string &text, iconv_t there, iconv_t back_cd, std::vector<char> &wide, std::vector<char> &back)
{
    size_t at = 0;
    // Null arguments put a descriptor back in its initial state, so nothing is left over from the
    // round before.
    iconv(there, nullptr, nullptr, nullptr, nullptr);
    iconv(back_cd, nullptr, nullptr, nullptr, nullptr);
    while (at < text.size()) {
        const size_t n = std::min(piece, text.size() - at);
        char *in = const_cast<char *>(text.data() + at);
        size_t il = n;
        char *op = wide.data();
        size_t ol = wide.size();
        // EINVAL means the input ended inside a character, which is expected at a piece end; any
        // other error is a real failure.
        if (iconv(there, &in, &il, &op, &ol) == static_cast<size_t>(-1) && errno != EINVAL)
            return false;
        // il counts the bytes iconv left unread, so the next piece starts at the cut character.
        at += n - il;
        char *win = wide.data();
        size_t wl = static_cast<size_t>(op - wide.data());
        char *bp = back.data();
        size_t bl = back.size();
        if (iconv(back_cd, &win, &wl, &bp, &bl) == static_cast<size_t>(-1))
            return false;
    }
    return true;
}

void run_ours(benchmark::State &state, const std::string &text, uint16_t cs)
{
    const uint32_t option = option_of(cs);
    if (option == 0) {
        state.SkipWithError("no conversion files (build lvx_locales)");
        return;
    }
    // An ASCII or CP1252 byte grows to two bytes of UTF-16, so a piece needs at most 8192 of these
    // 16384 bytes.
    std::vector<char> wide(piece * 4), back(piece * 4);
    for (auto _ : state)
        if (!ours(text, option, wide, back))
            state.SkipWithError("a conversion failed");
    // The text is counted once per round trip, not once for each direction.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void run_theirs(benchmark::State &state, const std::string &text, const char *code_set)
{
    // iconv_open takes the target first. Naming the byte order keeps iconv from writing a byte
    // order mark.
    iconv_t there = iconv_open("UTF-16LE", code_set), back_cd = iconv_open(code_set, "UTF-16LE");
    std::vector<char> wide(piece * 4), back(piece * 4);
    for (auto _ : state)
        if (!theirs(text, there, back_cd, wide, back))
            state.SkipWithError("a conversion failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    iconv_close(there);
    iconv_close(back_cd);
}

void BM_Utf8RoundTrip_Langxlat(benchmark::State &s) { run_ours(s, mixed_utf8(), 0xE01C); }
void BM_Utf8RoundTrip_Iconv(benchmark::State &s) { run_theirs(s, mixed_utf8(), "UTF-8"); }
void BM_Cp1252RoundTrip_Langxlat(benchmark::State &s) { run_ours(s, mixed_cp1252(), 0x04E4); }
void BM_Cp1252RoundTrip_Iconv(benchmark::State &s) { run_theirs(s, mixed_cp1252(), "CP1252"); }

BENCHMARK(BM_Utf8RoundTrip_Langxlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8RoundTrip_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1252RoundTrip_Langxlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1252RoundTrip_Iconv)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The rows name the benchmarks by their function names, so renaming one means changing its row
    // too.
    const kit_bench::ratio_summary summary{
        "iconv time / translation library time (above 1: the stand-in is faster; goal: at least 1)",
        {{"UTF-8 to UTF-16 and back, 4 KiB pieces", "BM_Utf8RoundTrip_Langxlat", "BM_Utf8RoundTrip_Iconv"},
         {"CP1252 to UTF-16 and back, 4 KiB pieces", "BM_Cp1252RoundTrip_Langxlat", "BM_Cp1252RoundTrip_Iconv"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::processor};
    return kit_bench::run_with_ratios(argc, argv, summary);
}
