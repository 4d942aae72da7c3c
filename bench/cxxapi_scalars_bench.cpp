// Values of INTEGER, DECIMAL(10,2) and DATE data made by their classes' MakeValue and turned
// into text (ConvertTo of an ITString; Printable for the DATE, which has parts instead of
// conversions), against the routine interface's own text conversions of the same data
// (tq_decimal_to_string, tq_date_to_string; snprintf for the integer, which has none), in one
// run (goal: at least 0.8 of the peer's rate).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include "scalar_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ready = false;
// Set in main once the library is up and deleted after the runs. It is never opened in this
// program; it is there because type descriptions and value descriptions need a connection to refer
// to.
ITConnection *conn = nullptr;
int32_t integer_datum = 123456789;
// Filled by deccvasc in main before any benchmark runs, so both decimal benchmarks convert the
// same 12345.67.
dec_t decimal_datum;
int32_t date_datum = 37000; // 2001-04-20

// One type description per run, as a query's row type gives each value its column's type.
struct typed {
    ITTypeInfo type;
    // Dereferences conn, so an object of this type may only be made after main has set it. The
    // benchmarks make theirs ahead of the timed loop.
    typed(const char *name, long length) : type(*conn, ITString(name), length, -1, -1, -1, 0, nullptr) {}
};

// One round of work for a class: make the value, take its text, release it. The text's length is
// returned so that the callers have a result to add up, which keeps the work from being optimised
// away.
long value_text(ITValue *(*make)(ITMVDesc *), ITTypeInfo &type, long length, void *datum, bool converts)
{
    // The description only points at the caller's datum and type, so both must outlive the call to
    // make.
    ITMVDesc d{length, conn, TQ_VALUE_NORMAL, datum, &type, nullptr, nullptr};
    ITValue *v = make(&d);
    long n = 0;
    if (converts) {
        void *p = nullptr;
        (void)v->QueryInterface(ITConversionsIID, &p);
        // The conversions interface is a reference of its own: it is released here, separately
        // from the release of v below.
        auto *c = static_cast<ITConversions *>(p);
        ITString text;
        (void)c->ConvertTo(text);
        n = text.Size();
        c->Release();
    } else {
        n = v->Printable().Size();
    }
    v->Release();
    return n;
}

void BM_integer_value(benchmark::State &state)
{
    typed t("integer", 4);
    long sum = 0;
    for (auto _ : state)
        sum += value_text(&ITIntegerValImpl::MakeValue, t.type, 4, &integer_datum, true);
    benchmark::DoNotOptimize(sum);
}

void BM_integer_snprintf(benchmark::State &state)
{
    long sum = 0;
    for (auto _ : state) {
        char text[16];
        // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so 16
        // bytes are enough.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(integer_datum));
        // The copy to the heap gives this side an allocation and a free per round, like the tq_
        // conversions, whose text is handed back with tq_free.
        char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
        std::strcpy(copy, text);
        sum += static_cast<long>(std::strlen(copy));
        std::free(copy);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_decimal_value(benchmark::State &state)
{
    // The length here and the one given to value_text describe the same column and must stay
    // equal.
    typed t("decimal", 22);
    long sum = 0;
    for (auto _ : state)
        sum += value_text(&ITNumericValImpl::MakeValue, t.type, 22, &decimal_datum, true);
    benchmark::DoNotOptimize(sum);
}

void BM_tq_decimal_to_string(benchmark::State &state)
{
    long sum = 0;
    for (auto _ : state) {
        char *text = tq_decimal_to_string(&decimal_datum);
        // A failed conversion returns null and counts as length 0 instead of reaching strlen.
        sum += text != nullptr ? static_cast<long>(std::strlen(text)) : 0;
        tq_free(text);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_date_value(benchmark::State &state)
{
    typed t("date", 4);
    long sum = 0;
    for (auto _ : state)
        sum += value_text(&ITDateValImpl::MakeValue, t.type, 4, &date_datum, false);
    benchmark::DoNotOptimize(sum);
}

void BM_tq_date_to_string(benchmark::State &state)
{
    long sum = 0;
    for (auto _ : state) {
        char *text = tq_date_to_string(date_datum);
        sum += text != nullptr ? static_cast<long>(std::strlen(text)) : 0;
        tq_free(text);
    }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_integer_value);
BENCHMARK(BM_integer_snprintf);
BENCHMARK(BM_decimal_value);
BENCHMARK(BM_tq_decimal_to_string);
BENCHMARK(BM_date_value);
BENCHMARK(BM_tq_date_to_string);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    // The conversion is tried only when the library has started. The 8 is the length of
    // "12345.67": five digits, the point and two digits.
    ready = tq_init_library(0) >= 0 && deccvasc("12345.67", 8, &decimal_datum) == 0;
    if (!ready) {
        std::fprintf(stderr, "the routine interface does not start\n");
        return 1;
    }
    // Must come before the runs, since the value benchmarks dereference conn.
    conn = new ITConnection;
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate of MakeValue and the value's text as a share of the routine interface's conversion (goal: 0.8):",
         {{"INTEGER value / snprintf", "BM_integer_value", "BM_integer_snprintf"},
          {"DECIMAL(10,2) value / tq_decimal_to_string", "BM_decimal_value", "BM_tq_decimal_to_string"},
          {"DATE value / tq_date_to_string", "BM_date_value", "BM_tq_date_to_string"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::processor});
    // The connection goes first, while the library it was made under is still up.
    delete conn;
    tq_cleanup();
    return rc;
}
