// The association layer's send path as the SQL layer drives it for every request:
// ASF_GETBUFFER then an empty ASF_SEND, on an association with and without serialised
// claims (flag 0x10), against one uncontended lock and unlock of the runtime's process
// mutex, the kind the association lock is.  The summary gives each ratio (time of the pair
// of calls / time of the lock and unlock); the goal is within 5 with flag 0x10.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "oslib/vlmos.h"

namespace {

// The open body of the layers below is not needed here: an association that opens at once.
int32_t open_at_once(asf_callctl *ctl, asf_assoc_state *, asf_request *)
{
    ctl->asfcode = 0;
    return 0;
}

struct session {
    asf_assoc *assoc = nullptr;
    char area[256] = {};
    rscbufctl buf{};

    explicit session(uint32_t flags)
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        asf_callctl ctl{};
        ctl.flags = ASF_CALL_SYNC;
        ctl.timeout = -1;
        asf_request req{};
        asf_request_init(ASF_INIT, &req);
        req.u.init.flags = ASF_INIT_FULL;
        ASF_Call(&ctl, &req);
        asf_services.rows[ASF_ASSOCOPEN].fn = open_at_once;
        asf_request_init(ASF_ASSOCOPEN, &req);
        req.u.open.flags = flags;
        ASF_Call(&ctl, &req);
        assoc = req.u.open.assoc;
        buf.buff = area;
        buf.lbuff = sizeof area;
        asf_assoc_buf_park(assoc, ASF_BUF_SEND | ASF_BUF_DATA, &buf);
    }
    ~session()
    {
        asf_callctl ctl{};
        ctl.flags = ASF_CALL_SYNC;
        asf_request req{};
        asf_request_init(ASF_SHUTDOWN, &req);
        ASF_Call(&ctl, &req);
        asf_services_reset();
        clientrt_dll_main(RT_PROCESS_DETACH);
    }
};

void send_path(benchmark::State &state, uint32_t flags)
{
    session s(flags);
    asf_callctl ctl{};
    asf_request get{};
    asf_request send{};
    for (auto _ : state) {
        ctl.ascid = s.assoc;
        asf_request_init(ASF_GETBUFFER, &get);
        ASF_Call(&ctl, &get);
        asf_request_init(ASF_SEND, &send);
        send.u.send.bufflag = -1;
        send.u.send.buf = get.u.getbuffer.buf;
        send.u.send.buf->size = 0;
        ASF_Call(&ctl, &send);
        benchmark::DoNotOptimize(ctl.asfcode);
    }
    if (ctl.asfcode != 0)
        state.SkipWithError("the send path failed");
}

void BM_getbuffer_send_serialised(benchmark::State &state) { send_path(state, ASF_SERIALIZE); }
void BM_getbuffer_send_plain(benchmark::State &state) { send_path(state, 0); }

void BM_mutex_lock_unlock(benchmark::State &state)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    void *m = nullptr;
    vlmOS_mutex_create(&m, "bench", 0);
    for (auto _ : state) {
        vlmOS_mutex_lock(m);
        vlmOS_mutex_unlock(m);
    }
    vlmOS_mutex_destroy(m);
    clientrt_dll_main(RT_PROCESS_DETACH);
}

BENCHMARK(BM_getbuffer_send_serialised);
BENCHMARK(BM_getbuffer_send_plain);
BENCHMARK(BM_mutex_lock_unlock);

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Ratio to one mutex lock and unlock (goal: within 5 with flag 0x10):",
         {{"BM_getbuffer_send_serialised", "BM_getbuffer_send_serialised", "BM_mutex_lock_unlock"},
          {"BM_getbuffer_send_plain", "BM_getbuffer_send_plain", "BM_mutex_lock_unlock"}},
         kit_bench::ratio_form::ours_over_peer,
         kit_bench::clock_kind::processor});
}
