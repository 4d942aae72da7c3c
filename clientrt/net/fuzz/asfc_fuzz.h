// What the connect decoders' fuzz targets share: the started runtime, the decoded records
// freed after each input, and the outcomes a decoder may give.
#ifndef CLIENTRT_NET_FUZZ_ASFC_FUZZ_H
#define CLIENTRT_NET_FUZZ_ASFC_FUZZ_H

#include "core/tcb.h"
#include "fuzz_check.h"
#include "net/asfc.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace asfc_fuzz {

struct decoded {
    int32_t version = 0;
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    asf_clientinfo info{};
    asf_dataformat df{};

    decoded() { asf_clientinfo_defaults(&info); }
    ~decoded()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        asfc_evlist_free(env);
        asf_clientinfo_free(&info);
    }
};

// The input as a received buffer of its own (so reads past it are caught).
struct received {
    std::vector<char> bytes;
    rscbufctl buf{};

    received(const uint8_t *data, size_t size) : bytes(data, data + size)
    {
        bytes.push_back('\0');   // keeps the area non-empty; not counted
        buf.p = bytes.data();
        buf.size = static_cast<int32_t>(size);
    }
};

// A decoder's result and outcome agree, and the outcome is one it may give.
inline void check_outcome(int32_t rc, const asf_callctl &ctl)
{
    FUZZ_CHECK((rc == 0) == (ctl.asfcode == 0));
    FUZZ_CHECK(rc == 0 || ctl.asfcode == -408 || ctl.asfcode == -406 || ctl.asfcode == ASF_REFUSED);
    FUZZ_CHECK(ctl.errstr[0] == '\0');
}

// Inputs longer than this are passed over: a connect message is far shorter.
constexpr size_t input_max = 0x10000;

// The runtime started before the first input.
inline void start() { clientrt_dll_main(RT_PROCESS_ATTACH); }

} // namespace asfc_fuzz

// Each target includes this header once, in its only source; a target with more to set up
// defines ASFC_FUZZ_OWN_INIT and its own initializer, which calls start().
#ifndef ASFC_FUZZ_OWN_INIT
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    asfc_fuzz::start();
    return 0;
}
#endif

#endif
