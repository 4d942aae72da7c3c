// The keyword-protection filter over hostile source in the default client locale: protecting
// and then unprotecting gives the text back whenever the text holds no prefix of its own.
#include "kwshield.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "fuzz_check.h"
#include "tarnc.h"
#include "vlmlocale.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

zq_locale *g_loc = nullptr;
const std::u32string g_prefix = U"SQLKEYWORD_";

std::string run(const std::string &in, bool reverse)
{
    FILE *src = fmemopen(const_cast<char *>(in.data()), in.size(), "rb");
    char *buf = nullptr;
    size_t n = 0;
    FILE *dst = open_memstream(&buf, &n);
    FUZZ_CHECK(dst != nullptr);
    std::string out;
    if (src != nullptr) {
        kw_reader r;
        r.in = src;
        r.loc = g_loc;
        kw_writer w{dst, g_loc, &r};
        if (reverse)
            kw_unprotect(r, w, g_prefix);
        else
            kw_protect(r, w, g_prefix);
        FUZZ_CHECK(!r.failed);
        std::fclose(src);
    }
    std::fclose(dst);
    out.assign(buf, n);
    std::free(buf);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    unsetenv("CLIENT_LOCALE");
    clientrt_dll_main(RT_PROCESS_ATTACH);
    if (service30(1) != 0)
        std::abort();
    g_loc = static_cast<zq_locale *>(get_lvx_locale());
    p_msgfile_check();
    p_words_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fmemopen takes no empty buffer.
    if (size == 0)
        return 0;
    const std::string in(reinterpret_cast<const char *>(data), size);
    const std::string shielded = run(in, false);
    if (in.find("SQLKEYWORD_") == std::string::npos)
        FUZZ_CHECK(run(shielded, true) == in);
    return 0;
}
