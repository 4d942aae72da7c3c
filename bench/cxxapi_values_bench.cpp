// Type descriptions, raw values and the global mutex of the C++ interface against what a
// program on the routine interface or the standard library does for the same result, in one
// run:
// - the row type of a 21-column result described as ITTypeInfo and every column's name,
//   size, precision, scale and qualifier read, against the same reads through
//   tq_column_typedesc and the tq_type_* accessors into a plain array (stand-in server);
// - a raw value of 16 bytes made, printed as its "0x" text and released, against copying the
//   bytes and formatting the same text with snprintf;
// - the global mutex taken and given back through the operating-system object, and a waiting
//   ITMultiMutex, against std::mutex.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "standin_process.h"

#include "it/itmutex.h"
#include "it/ittypeinfo.h"
#include "it/itvalimpl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr char user[] = "vera";
constexpr char password[] = "bench-pw";
bool ready = false;
// Owns the login. The plain conn below is taken from it with GetConn, so it is never closed on its
// own.
ITConnection *cxx_conn = nullptr;
tq_connection *conn = nullptr;
// Description of the SELECT's columns, shared by both describing benchmarks. It stays null if any
// step of the setup in main fails, and ready is derived from that.
tq_row_desc *every = nullptr;

const char create_every[] =
    "CREATE TABLE every (c_char CHAR(10), c_varchar VARCHAR(40,4), c_smallint SMALLINT, c_int INTEGER, "
    "c_serial SERIAL, c_int8 INT8, c_serial8 SERIAL8, c_smallfloat SMALLFLOAT, c_float FLOAT, "
    "c_decimal DECIMAL(10,2), c_money MONEY(8,2), c_date DATE, c_dt_ys DATETIME YEAR TO SECOND, "
    "c_dt_hm DATETIME HOUR TO MINUTE, c_interval INTERVAL DAY TO SECOND, c_text TEXT, c_byte BYTE, "
    "c_nchar NCHAR(5), c_nvarchar NVARCHAR(30), c_lvarchar LVARCHAR(300), c_bool BOOLEAN)";

// Runs a statement on conn and reads its results until none is left, so that the connection is
// free for the next statement. False means the statement could not be sent.
bool run(const char *sql)
{
    if (tq_exec(conn, sql, 0) != 0)
        return false;
    while (tq_get_result(conn) > 0) {
    }
    return true;
}

void BM_ittypeinfo_describe_row(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    long sum = 0;
    for (auto _ : state) {
        // Built inside the loop, so each round pays for making and destroying the whole
        // description as well as for reading it.
        const ITTypeInfo row(*cxx_conn, every);
        for (long i = 0; i < row.ColumnCount(); ++i) {
            // A reference into row, valid only while row lives. The lengths and numbers are summed
            // so that every read has a use.
            const ITTypeInfo &t = *row.ColumnType(i);
            sum += row.ColumnName(i).Size() + t.Name().Size() + t.Size() + t.Precision() + t.Scale() +
                   t.Qualifier();
        }
    }
    benchmark::DoNotOptimize(sum);
}

// Holds one column on the peer's side. The strings are copies, so a filled array does not depend
// on the row description.
struct plain_column {
    std::string name, type;
    long size, precision, scale, qualifier;
};

void BM_tq_describe_row(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    long sum = 0;
    for (auto _ : state) {
        const long n = tq_column_count(every);
        // Allocated anew in each round to match the description object that the other side builds
        // each time.
        std::vector<plain_column> cols(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) {
            tq_type_desc *td = tq_column_typedesc(every, i);
            plain_column &p = cols[static_cast<size_t>(i)];
            p.name = tq_column_name(every, i);
            p.type = tq_type_typename(td);
            p.size = tq_type_length(td);
            p.precision = tq_type_precision(td);
            p.scale = tq_type_scale(td);
            p.qualifier = tq_type_qualifier(td);
            sum += static_cast<long>(p.name.size() + p.type.size()) + p.size + p.precision + p.scale + p.qualifier;
        }
    }
    benchmark::DoNotOptimize(sum);
}

unsigned char raw_bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

void BM_raw_value_print(benchmark::State &state)
{
    // Never opened: it serves only as the connection the type and the value refer to, so this
    // benchmark needs no server and does not test ready.
    ITConnection c;
    // Made ahead of the loop, so the cost of describing the type is not measured.
    ITTypeInfo type(c, ITString("udt16"), 16, -1, -1, -1, 0, nullptr);
    long sum = 0;
    for (auto _ : state) {
        ITMVDesc d{16, &c, TQ_VALUE_NORMAL, raw_bytes, &type, nullptr, nullptr};
        ITValue *v = ITRawDataImpl::MakeValue(&d);
        // Size is read from the returned text before v is released. For 16 bytes the "0x" form has
        // 2 + 32 = 34 characters.
        sum += v->Printable().Size();
        v->Release();
    }
    benchmark::DoNotOptimize(sum);
}

void BM_snprintf_hex(benchmark::State &state)
{
    long sum = 0;
    for (auto _ : state) {
        // Stands for the value's own copy of the data and costs an allocation per round.
        std::vector<unsigned char> copy(raw_bytes, raw_bytes + 16);
        // Room for the prefix, two digits per byte and the terminator: 2 + 32 + 1 = 35.
        char text[2 + 2 * 16 + 1] = "0x";
        // Each call writes two digits and a terminator at 2 + 2 * i, and the next call overwrites
        // that terminator. The last one, i = 15, fills positions 32 to 34, exactly the end of the
        // buffer.
        for (size_t i = 0; i < copy.size(); ++i)
            std::snprintf(text + 2 + 2 * i, 3, "%02x", copy[i]);
        std::string held(text);
        sum += static_cast<long>(held.size());
    }
    benchmark::DoNotOptimize(sum);
}

void BM_global_mutex(benchmark::State &state)
{
    // Taken and given back by one thread with no other contending, so this is the cost of the
    // calls and not of waiting. The two benchmarks below measure the same case.
    for (auto _ : state) {
        ITDefaultMutex::GetGlobalMutex(nullptr);
        ITDefaultMutex::ReleaseGlobalMutex(nullptr);
    }
}

void BM_multi_mutex(benchmark::State &state)
{
    auto *m = new ITMultiMutex;
    ITConnection errors;
    for (auto _ : state) {
        m->GetMutex(errors);
        m->ReleaseMutex(errors);
    }
    // Given up through Release rather than delete, to match how the interface's objects are let
    // go.
    m->Release();
}

void BM_std_mutex(benchmark::State &state)
{
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        // Makes the compiler treat memory as changed in each round, so it cannot carry state
        // across rounds.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ittypeinfo_describe_row);
BENCHMARK(BM_tq_describe_row);
BENCHMARK(BM_raw_value_print);
BENCHMARK(BM_snprintf_hex);
BENCHMARK(BM_global_mutex);
BENCHMARK(BM_multi_mutex);
BENCHMARK(BM_std_mutex);

} // namespace

int main(int argc, char **argv)
{
    kit_bench::standin_process srv;
    const bool started = srv.start("cxxapi_values_bench", user, password);
    if (started && tq_init_library(0) >= 0) {
        ITDBInfo p(ITString("bench"), ITString(user), ITString(std::getenv("VELMORTASERVER")),
                         ITString(password));
        cxx_conn = new ITConnection;
        // The steps depend on each other from left to right: the database, the login, the plain
        // connection, the table, then the query up to its first result. The first failure stops
        // the chain and leaves every null. conn may already be set by then, which is why it is
        // tested on its own at the end.
        if (p.CreateDatabase(1, ITString()) == 1 && cxx_conn->Open(p) == 1 &&
            (conn = cxx_conn->GetConn()) != nullptr && run(create_every) &&
            tq_exec(conn, "SELECT * FROM every", 0) == 0 && tq_get_result(conn) == TQ_RESULT_ROWS)
            every = tq_get_row_desc_without_row(conn);
        ready = every != nullptr;
    }
    // A failed setup does not end the program: the two describing benchmarks skip themselves, and
    // the raw value and mutex benchmarks still run.
    if (!ready)
        std::fprintf(stderr, "no stand-in server, or the routine interface does not start\n");
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate of the C++ interface as a share of its peer's:",
         {{"ITTypeInfo of a 21-column row / tq_ accessors into a plain array", "BM_ittypeinfo_describe_row",
           "BM_tq_describe_row"},
          {"raw value made, printed, released / bytes copied, snprintf hex", "BM_raw_value_print",
           "BM_snprintf_hex"},
          {"global mutex taken and given back / std::mutex", "BM_global_mutex", "BM_std_mutex"},
          {"ITMultiMutex taken and given back / std::mutex", "BM_multi_mutex", "BM_std_mutex"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::processor});
    // The query was left open after its first result because its row description is used during
    // the runs. It is finished here, before the connection goes.
    if (conn != nullptr)
        (void)tq_query_finish(conn);
    // Closing runs from the inside out: the connection, then the library, then the server they
    // talked to.
    delete cxx_conn;
    tq_cleanup();
    srv.stop();
    return rc;
}
