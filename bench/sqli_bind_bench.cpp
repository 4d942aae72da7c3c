// SQ_BIND of a 10-value mixed list (INTEGER, DECIMAL, CHAR, VARCHAR, DATE, FLOAT host
// variables) written through the buffered field I/O over 4 KiB association buffers, against
// memcpy of the same encoded bytes through a 4 KiB buffer.  Both count values; the summary
// gives the time per value in units of memcpy's; the goal is within 10 (at least a tenth of
// memcpy's rate).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "lean_session.h"

#include "sqlrt/sqli_bind.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqltypes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace lean_session;

constexpr int messages = 512;
constexpr int values_per_message = 10;

struct bind_list {
    int i1 = 123456;
    int i2 = -42;
    dec_t d1{};
    dec_t d2{};
    char c1[16] = "hello world";
    char c2[16] = "abc";
    char v1[32] = "a varying text";
    char v2[32] = "xyz";
    int32_t day = 45000;
    double f = 3.25;
    sqlvar_struct items[values_per_message]{};

    bind_list()
    {
        deccvasc("1234.56", 7, &d1);
        deccvasc("-0.001", 6, &d2);
        auto set = [this](int k, int type, void *data, int len) {
            items[k].sqltype = static_cast<int16_t>(type);
            items[k].sqldata = static_cast<char *>(data);
            items[k].sqllen = len;
        };
        set(0, CINTTYPE, &i1, 4);
        set(1, CDECIMALTYPE, &d1, 0);
        set(2, CCHARTYPE, c1, 16);
        set(3, CVARCHARTYPE, v1, 32);
        set(4, CDATETYPE, &day, 4);
        set(5, CDOUBLETYPE, &f, 8);
        set(6, CINTTYPE, &i2, 4);
        set(7, CDECIMALTYPE, &d2, 0);
        set(8, CCHARTYPE, c2, 16);
        set(9, CVARCHARTYPE, v2, 32);
    }
};

void write_all(bind_list &l, sqlitcb *s)
{
    for (int m = 0; m < messages; ++m)
        _sqs_bind(SQ_BIND, values_per_message, l.items, nullptr, s);
}

void capture_binds()
{
    capture_stream([](sqli_script::session &sess) {
        bind_list l;
        write_all(l, sess.thread);
    });
}

void BM_sqli_bind(benchmark::State &state)
{
    capture_binds();
    runtime rt;
    sqli_script::session sess(buffer_size);
    lean_sends();
    bind_list l;
    for (auto _ : state) {
        write_all(l, sess.thread);
        sqli_flush(&sess.io);
    }
    if (*sess.thread->sqlcode != 0)
        state.SkipWithError(("a bind failed: " + std::to_string(*sess.thread->sqlcode)).c_str());
    state.SetItemsProcessed(state.iterations() * messages * values_per_message);
}

void BM_memcpy_4k(benchmark::State &state)
{
    capture_binds();
    std::vector<unsigned char> window(buffer_size);
    for (auto _ : state)
        copy_through(window);
    state.SetItemsProcessed(state.iterations() * messages * values_per_message);
}

BENCHMARK(BM_sqli_bind);
BENCHMARK(BM_memcpy_4k);

} // namespace

int main(int argc, char **argv)
{
    // The locale files of the build, as an installation would have them.
    ::setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Time per bind value in units of memcpy's of the encoded bytes (goal: within 10):",
         {{"SQ_BIND of a 10-value mixed list", "BM_sqli_bind", "BM_memcpy_4k"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::processor});
}
