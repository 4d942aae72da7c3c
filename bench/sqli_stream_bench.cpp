// A mixed SQLI field stream (shorts, longs, counted strings, DECIMAL, INT8) written and read
// through the buffered field I/O over 4 KiB association buffers, against memcpy of the same
// bytes through a 4 KiB buffer.  The summary gives each time in units of memcpy's; the goal is
// within 10 (at least a tenth of memcpy's rate).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "sqlrt/sqli_codec.h"
#include "sqlrt/tests/sqli_script.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t buffer_size = 4096;
constexpr int records = 2048;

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

int64_t read_record(sqli_iobuf *io, dec_t *dec, vlm_int8_t *i8)
{
    int64_t sum = sqli_getshort(io);
    sum += sqli_getlong(io);
    char text[16];
    const auto n = static_cast<size_t>(sqli_getushort(io));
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

// The stream the reads play, and where the next received buffer starts.
std::vector<unsigned char> stream;
size_t stream_pos = 0;
rscbufctl recv_buf{};

int32_t lean_send(asf_callctl *ctl, asf_assoc_state *, rscbufctl *buf)
{
    asf_buf_reset(buf);
    ctl->asfcode = 0;
    return 0;
}

// The session's one send buffer again, without the scripted double's bookkeeping (its
// error text is formatted on every answer).
int32_t lean_getbuffer(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    sqli_script::active->sbuf.type = -1;
    req->u.getbuffer.buf = &sqli_script::active->sbuf;
    ctl->asfcode = 0;
    return 0;
}

int32_t lean_receive(asf_callctl *ctl, asf_assoc_state *, asf_request *req)
{
    if (stream_pos >= stream.size())
        stream_pos = 0;
    const size_t n = std::min(buffer_size, stream.size() - stream_pos);
    recv_buf.p = reinterpret_cast<char *>(stream.data() + stream_pos);
    recv_buf.size = static_cast<int32_t>(n);
    stream_pos += n;
    req->u.receive.bufflag = -1;
    req->u.receive.buf = &recv_buf;
    ctl->asfcode = 0;
    return 0;
}

// The runtime with a connection over 4 KiB buffers whose sends go nowhere and whose
// receives play the stream.
struct bench_session {
    bench_session() { clientrt_dll_main(RT_PROCESS_ATTACH); }
    ~bench_session() { clientrt_dll_main(RT_PROCESS_DETACH); }
};

void capture_stream()
{
    bench_session rt;
    sqli_script::session sess(1 << 20);
    const fields f;
    for (int i = 0; i < records; ++i)
        write_record(f, i, &sess.io);
    sqli_flush(&sess.io);
    stream = sess.d.sent_stream;
}

void BM_sqli_encode(benchmark::State &state)
{
    capture_stream();
    bench_session rt;
    sqli_script::session sess(buffer_size);
    asf_services.send_body = lean_send;
    asf_services.rows[ASF_GETBUFFER].fn = lean_getbuffer;
    const fields f;
    for (auto _ : state) {
        for (int i = 0; i < records; ++i)
            write_record(f, i, &sess.io);
        sqli_flush(&sess.io);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_sqli_decode(benchmark::State &state)
{
    capture_stream();
    bench_session rt;
    sqli_script::session sess(buffer_size);
    asf_services.rows[ASF_RECEIVE].fn = lean_receive;
    dec_t dec{};
    vlm_int8_t i8{};
    for (auto _ : state) {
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
    capture_stream();
    std::vector<unsigned char> window(buffer_size);
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += buffer_size) {
            const size_t n = std::min(buffer_size, stream.size() - at);
            std::memcpy(window.data(), stream.data() + at, n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_sqli_encode);
BENCHMARK(BM_sqli_decode);
BENCHMARK(BM_memcpy_4k);

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Time in units of memcpy's through 4 KiB buffers (goal: within 10):",
         {{"encode the mixed field stream", "BM_sqli_encode", "BM_memcpy_4k"},
          {"decode the mixed field stream", "BM_sqli_decode", "BM_memcpy_4k"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::processor});
}
