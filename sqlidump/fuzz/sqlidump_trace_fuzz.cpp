// The whole trace printer on one trace file held in memory, with -summary -stmt_stat -tuple
// -blob, its output thrown away: every input ends the run with status 0 or 1, and a second
// run in the same process starts from a clean state.
#include "fuzz_check.h"
#include "sqlidump/sqlidump.h"

#include "core/tcb.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ::setenv("TZ", "UTC", 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *in = ::fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (in == nullptr)
        return 0;
    char a0[] = "sqlidump", a1[] = "-summary", a2[] = "-stmt_stat", a3[] = "-tuple", a4[] = "-blob",
         a5[] = "-o", a6[] = "/dev/null", a7[] = "memory";
    char *argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, nullptr};
    const int rc = sqlidump::run(8, argv, nullptr, in);
    FUZZ_CHECK(rc == 0 || rc == 1);
    std::fclose(in);
    return 0;
}
