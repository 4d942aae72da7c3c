// Pass one over a hostile source: the input is the source file, read with its units,
// directives, macros and include statements into the intermediate file, which is then read
// back into the -P text.  Diagnostics go nowhere; nothing may crash, hang or be left over.
#include "tarnc_fuzz_start.h"

#include "fuzz_check.h"
#include "fuzz_scratch.h"

#include <cstdio>
#include <string>

namespace {

kit_fuzz::scratch *g_dir = nullptr;
std::string g_src, g_ic, g_out;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tarnc_fuzz_start(false);
    p_words_init();
    static kit_fuzz::scratch dir("tarnc_pass1_fuzz");
    g_dir = &dir;
    // Include names are found in the scratch directory (the fuzzer's own working directory
    // is left alone: it keeps its files there).
    static char *dirs[1] = {const_cast<char *>(dir.dir().c_str())};
    p_incdirs = dirs;
    p_nincdirs = 1;
    g_src = dir.dir() + "/f.ec";
    g_ic = dir.dir() + "/f.inter";
    g_out = dir.dir() + "/f.ic";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_dir->put("f.ec", data, size);
    p_srcpath = g_src.data();
    p_tmpname1 = g_ic.data();
    p_icname = g_out.data();
    p_errcount = p_warncount = 0;
    p_phase = 1;
    const int rc = p_pass1();
    FUZZ_CHECK(rc == 0 || p_errcount > 0);
    FUZZ_CHECK(p_in_stream == nullptr && p_out_stream == nullptr);
    if (rc == 0)
        FUZZ_CHECK(p_write_ic() == 0 || p_errcount > 0);
    FUZZ_CHECK(p_in_stream == nullptr && p_out_stream == nullptr);
    p_pass1_reset();
    return 0;
}
