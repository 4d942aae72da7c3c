// A mixed SQLI field stream (shorts, longs, counted strings, DECIMAL, INT8) written and read
// through the buffered field I/O over 4 KiB association buffers, against memcpy of the same
// bytes through a 4 KiB buffer.  The summary gives each time in units of memcpy's; the goal is
// within 10 (at least a tenth of memcpy's rate).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "lean_session.h"

#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/tests/sqli_script.h"

#include <cstring>
#include <vector>

namespace {

using namespace lean_session;

// Capture, encode and decode all loop to this count, so a decode pass reads exactly as many
// records as were captured.
constexpr int records = 2048;

// Converts the DECIMAL and INT8 values once, on construction, so the timed loops pay only for
// putting them on the wire.
struct fields {
    dec_t dec{};
    vlm_int8_t i8{};
    fields()
    {
        deccvdbl(1234.56, &dec);
        vlm_int8cvlong(-987654321, &i8);
    }
};

void write_record(const fields &f, int i, sqli_iobuf *io)
{
    sqli_putshort(14, io);
    sqli_putlong(i, io);
    sqli_putstring("hello world", 11, io);
    sqli_putdecimal(&f.dec, io);
    sqli_putint8(&f.i8, io);
    sqli_putshort(-1, io);
}

// Must take the fields in the order write_record puts them. The sum makes the result depend on
// what was read: record i gives 14 + i + 104 ('h') - 1 = i + 117.
int64_t read_record(sqli_iobuf *io, dec_t *dec, vlm_int8_t *i8)
{
    int64_t sum = sqli_getshort(io);
    sum += sqli_getlong(io);
    char text[16];
    const auto n = static_cast<size_t>(sqli_getushort(io));
    // The count comes from the stream, so it is checked against the buffer first. A longer string
    // is skipped whole, which leaves the stream at the DECIMAL; the 11 bytes written here fit.
    if (n <= sizeof text) {
        sqli_getbytes(text, n, io);
        sum += text[0];
    } else {
        sqli_skip(static_cast<int64_t>(n), io);
    }
    sqli_getdecimal(dec, io);
    sqli_getint8(i8, io);
    sum += sqli_getshort(io);
    return sum;
}

void capture_records()
{
    capture_stream([](sqli_script::session &sess) {
        const fields f;
        for (int i = 0; i < records; ++i)
            write_record(f, i, &sess.io);
    });
}

void BM_sqli_encode(benchmark::State &state)
{
    // Fills the stream before timing starts; its size is the byte count credited to each
    // iteration.
    capture_records();
    runtime rt;
    sqli_script::session sess(buffer_size);
    lean_sends();
    const fields f;
    for (auto _ : state) {
        for (int i = 0; i < records; ++i)
            write_record(f, i, &sess.io);
        // Sends the last, partly filled buffer within the timing, so that no iteration leaves
        // bytes for the next.
        sqli_flush(&sess.io);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_sqli_decode(benchmark::State &state)
{
    capture_records();
    runtime rt;
    sqli_script::session sess(buffer_size);
    asf_services.rows[ASF_RECEIVE].fn = lean_receive;
    dec_t dec{};
    vlm_int8_t i8{};
    for (auto _ : state) {
        // Rewinds the stream and drops what is left in the buffer, so each pass starts at the
        // first record.
        stream_pos = 0;
        sess.io.io_rcount = 0;
        int64_t sum = 0;
        for (int i = 0; i < records; ++i)
            sum += read_record(&sess.io, &dec, &i8);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_memcpy_4k(benchmark::State &state)
{
    capture_records();
    std::vector<unsigned char> window(buffer_size);
    for (auto _ : state)
        copy_through(window);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_sqli_encode);
BENCHMARK(BM_sqli_decode);
BENCHMARK(BM_memcpy_4k);

} // namespace

int main(int argc, char **argv)
{
    // The names must match the registered benchmarks. An encode time of 6 against a memcpy time of
    // 2 gives 3.
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Time in units of memcpy's through 4 KiB buffers (goal: within 10):",
         {{"encode the mixed field stream", "BM_sqli_encode", "BM_memcpy_4k"},
          {"decode the mixed field stream", "BM_sqli_decode", "BM_memcpy_4k"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::processor});
}
