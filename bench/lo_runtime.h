// What the large-object benchmarks share: the runtime's object created on the current
// connection and written from its start in 1 MiB calls, and the loop that times a transfer.
#ifndef BENCH_LO_RUNTIME_H
#define BENCH_LO_RUNTIME_H

#include "lo_payload.h"

#include <benchmark/benchmark.h>

#include "int8.h"
#include "sqlca.h"
#include "sqliapi.h"
#include "vlmlo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kit_bench {

// The object of fd written whole from its start in 1 MiB calls: true when every call took
// its bytes.
inline bool lo_write_whole(int32_t fd)
{
    vlm_int8_t zero{};
    vlm_int8cvint(0, &zero);
    vlm_int8_t pos{};
    if (vlm_lo_seek(fd, &zero, 0, &pos) != 0)
        return false;
    for (int32_t i = 0; i < lo_calls; ++i) {
        int32_t err = 0;
        if (vlm_lo_write(fd, lo_payload().data() + int64_t{i} * lo_call_size, lo_call_size, &err) != lo_call_size)
            return false;
    }
    return true;
}

// A new object of the default specification opened on *fd (its handle in *handle), written
// whole and read back equal by read_back(buffer); a line naming whose object it was when it
// did not come back whole.
template <class ReadBack>
bool lo_create_checked(int32_t *fd, vlm_lo_ts *handle, const char *whose, ReadBack read_back)
{
    vlm_lo_create_spec_t *spec = nullptr;
    int32_t err = 0;
    if (vlm_lo_def_create_spec(&spec) != 0)
        return false;
    *fd = vlm_lo_create(spec, 8, handle, &err);
    vlm_lo_spec_free(spec);
    std::vector<char> back(static_cast<size_t>(lo_object_size));
    if (*fd < 0 || !lo_write_whole(*fd) || !read_back(back) ||
        std::memcmp(back.data(), lo_payload().data(), back.size()) != 0) {
        std::printf("%s object did not come back whole (sqlcode %d)\n", whose, *fnsqlcode());
        return false;
    }
    return true;
}

// A benchmark of one transfer of bytes a round: skipped with absent when the side is not
// ready, stopped with failed at the first round that does not succeed.
template <class Round>
void lo_transfer_loop(benchmark::State &state, bool ready, const char *absent, const char *failed, int64_t bytes,
                      Round round)
{
    if (!ready) {
        state.SkipWithError(absent);
        return;
    }
    for (auto _ : state)
        if (!round()) {
            state.SkipWithError(failed);
            break;
        }
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace kit_bench

#endif
