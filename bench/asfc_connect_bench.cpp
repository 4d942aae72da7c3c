// The connect exchange's codecs: writing and reading the usual text-form request and the
// accepting one-step reply, against memcpy of the same bytes.  The summary gives each time
// in units of memcpy's; the goal is within 20.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "core/tcb.h"
#include "net/asfc.h"

#include <cstring>
#include <vector>

namespace {

// Declared first in each benchmark function, so the attach comes before any record is allocated
// and, since locals are destroyed in reverse order, the detach comes after the exchange has freed
// them. Swapping the two declarations would turn that order round.
struct runtime {
    runtime() { clientrt_dll_main(RT_PROCESS_ATTACH); }
    ~runtime() { clientrt_dll_main(RT_PROCESS_DETACH); }
};

// The usual request and the server's accepting reply, as the two sides hold them.
struct exchange {
    // The item kind passed here decides what its ptr is cast to: asf_connopts for the options
    // item, asf_connstatus for the status item below.
    asf_conninfo *ci = asf_conninfo_new();
    asf_connitem *opts = asf_connitem_new(ASFC_ITEM_OPTIONS);
    evlist *env = asfc_evlist_new(1);
    asf_clientinfo info{};
    // Borrows ci, opts and env. The destructor frees those three directly and never through this
    // block, so nothing is freed twice.
    asf_open_params open{};
    asf_conninfo *server = asf_conninfo_new();
    asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
    // The encoded messages, each cut to its written length by the constructor. The read and memcpy
    // benchmarks take their byte counts from these sizes.
    std::vector<char> request, reply;

    exchange()
    {
        std::strcpy(ci->service, "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(ASFC_PRODUCT_STAMP);
        ci->protocol = asfc_strdup("sqli");
        ci->cred.kind = 1;
        ci->cred.user = asfc_strdup("alice");
        std::strcpy(ci->proto.family, "vx");
        ci->proto.version = -1;
        std::strcpy(ci->proto.transport, "soctcp");
        ci->proto.revision = -1;
        auto *o = static_cast<asf_connopts *>(opts->ptr);
        o->kind = 2;
        o->server = asfc_strdup("srv");
        o->primary = asfc_strdup("stores");
        env->names[0] = asfc_strdup("DBPATH");
        env->values[0] = asfc_strdup("//srv");
        env->count = 1;
        asf_clientinfo_defaults(&info);
        info.words[1] = 0x1234;
        open.conninfo = ci;
        open.connitem = opts;
        open.env = env;
        std::strcpy(server->service, "srvexec");
        server->version = asfc_strdup("9.40");
        server->stamp = asfc_strdup("stubsrv-0.1");
        server->protocol = asfc_strdup("sqli");
        static_cast<asf_connstatus *>(status->ptr)->subkind = ASFC_STATUS_ERRORS;
        // Both vectors get their full capacity before the first write, because the writers
        // announce ASFC_REQUEST_MAX bytes of room whatever pointer they are given.
        request.resize(ASFC_REQUEST_MAX);
        reply.resize(ASFC_REQUEST_MAX);
        write_request(request.data());
        write_reply(reply.data());
    }
    ~exchange()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(opts);
        asfc_evlist_free(env);
        asf_conninfo_free(server);
        asf_connitem_free(status);
    }
    // Encodes the request into out, which must have room for ASFC_REQUEST_MAX bytes. buf.size goes
    // in as the capacity and is used afterwards as the length written; a failed write returns 0
    // and leaves the stored vector's size alone.
    int32_t write_request(char *out)
    {
        rscbufctl buf{};
        buf.p = out;
        buf.size = ASFC_REQUEST_MAX;
        asf_callctl ctl{};
        int32_t form = 0;
        if (asfc_request_write(&ctl, &open, &info, &buf, &form) != 0)
            return 0;
        // Only the constructor's call passes the vector's own storage, so only that call trims it.
        // If a 300-byte message stayed in the full-size vector, memcpy would be timed over the
        // whole capacity and the ratio would come out too low. Shrinking a vector does not move
        // its data.
        if (out == request.data())
            request.resize(size_t(buf.size));
        return buf.size;
    }
    // Works as write_request does, with the server's own records and the one-step mark; the stored
    // reply is trimmed under the same address test.
    int32_t write_reply(char *out)
    {
        rscbufctl buf{};
        buf.p = out;
        buf.size = ASFC_REQUEST_MAX;
        asf_callctl ctl{};
        if (asfc_reply_write(&ctl, ASFC_MARK_ONE_STEP, 0, 61, 2, 61, server, status, nullptr,
                             nullptr, &buf) != 0)
            return 0;
        if (out == reply.data())
            reply.resize(size_t(buf.size));
        return buf.size;
    }
};

// One decode and the freeing of what it built.
int32_t read(std::vector<char> &bytes, bool is_request)
{
    // A new control block for each pass, so every decode starts at the first byte with the full
    // length, whatever the previous pass did to its block.
    rscbufctl buf{};
    buf.p = bytes.data();
    buf.size = static_cast<int32_t>(bytes.size());
    asf_callctl ctl{};
    int32_t version = 0, form = 0;
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    asf_clientinfo info{};
    asf_dataformat df{};
    int32_t r = is_request
                    ? asfc_request_read(&ctl, &buf, &version, &ci, &item, &env, &info, &df, &form)
                    : asfc_reply_read(&ctl, 2, &buf, &version, &ci, &item, &env, &info, &df, &form);
    // The results start out null or zeroed and are freed whatever the reader returned. The freeing
    // is part of the measured time.
    asf_conninfo_free(ci);
    asf_connitem_free(item);
    asfc_evlist_free(env);
    asf_clientinfo_free(&info);
    return r;
}

// The member pointer chooses which message is encoded; the records are built once, outside the
// timed loop.
void write_bench(benchmark::State &state, int32_t (exchange::*write)(char *))
{
    runtime rt;
    exchange x;
    // A buffer apart from the exchange's vectors, so the address test in the writers fails and no
    // resize falls into the timed loop.
    std::vector<char> out(ASFC_REQUEST_MAX);
    for (auto _ : state)
        benchmark::DoNotOptimize((x.*write)(out.data()));
    state.SetItemsProcessed(state.iterations());
}

void read_bench(benchmark::State &state, bool request)
{
    runtime rt;
    exchange x;
    for (auto _ : state)
        benchmark::DoNotOptimize(read(request ? x.request : x.reply, request));
    state.SetItemsProcessed(state.iterations());
}

void BM_request_write(benchmark::State &state) { write_bench(state, &exchange::write_request); }
void BM_request_read(benchmark::State &state) { read_bench(state, true); }
void BM_reply_write(benchmark::State &state) { write_bench(state, &exchange::write_reply); }
void BM_reply_read(benchmark::State &state) { read_bench(state, false); }

void copy_bench(benchmark::State &state, bool request)
{
    runtime rt;
    exchange x;
    const std::vector<char> &from = request ? x.request : x.reply;
    std::vector<char> out(ASFC_REQUEST_MAX);
    for (auto _ : state) {
        std::memcpy(out.data(), from.data(), from.size());
        // Makes the compiler treat the copied bytes as observed; without it the memcpy could be
        // removed as a dead store and the baseline would shrink to nothing.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_memcpy_request(benchmark::State &state) { copy_bench(state, true); }
void BM_memcpy_reply(benchmark::State &state) { copy_bench(state, false); }

BENCHMARK(BM_request_write);
BENCHMARK(BM_request_read);
BENCHMARK(BM_memcpy_request);
BENCHMARK(BM_reply_write);
BENCHMARK(BM_reply_read);
BENCHMARK(BM_memcpy_reply);

} // namespace

int main(int argc, char **argv)
{
    // Each row names our benchmark and then its peer, spelled as the registered functions are. A
    // codec at 600 ns against a memcpy at 40 ns gives 15, which meets the goal.
    const kit_bench::ratio_summary summary{
        "Connect codecs, time in units of memcpy of the same bytes (goal: within 20):",
        {
            {"text request written", "BM_request_write", "BM_memcpy_request"},
            {"text request read by the listener", "BM_request_read", "BM_memcpy_request"},
            {"accepting reply written", "BM_reply_write", "BM_memcpy_reply"},
            {"accepting reply read", "BM_reply_read", "BM_memcpy_reply"},
        },
        kit_bench::ratio_form::ours_over_peer,
        kit_bench::clock_kind::processor,
    };
    return kit_bench::run_with_ratios(argc, argv, summary);
}
