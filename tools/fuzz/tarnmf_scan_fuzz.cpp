// The multibyte filter's scanner over hostile text in the Shift-JIS locale: the first byte
// chooses the switches, the second how the text is cut into read pieces.  However the text
// is cut, the pieces convert to what the whole text converts to, and no piece grows more
// than four times.
#include "tree_paths.h"
#include "tarnmf.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "fuzz_check.h"
#include "vlmlocale.h"

#include <cstdlib>
#include <string>

namespace {

zq_locale *g_loc = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string sjis = TOOLS_SJIS_LVX;
    const std::string stage = KIT_STAGE;
    setenv("CLIENT_LOCALE", "ja_jp.sjis", 1);
    setenv("ZQ_PATH", (sjis + "/lc11;" + sjis + "/cm3;" + stage + "/lvx/cm3").c_str(), 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    if (service30(1) != 0)
        std::abort();
    g_loc = static_cast<zq_locale *>(get_lvx_locale());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    mf_switches sw;
    sw.all = (data[0] & 1) != 0;
    sw.comments = (data[0] & 2) != 0;
    const size_t step = 1 + data[1] % 64;
    const unsigned char *text = data + 2;
    const size_t len = size - 2;

    int whole_state = MF_CODE;
    std::string whole;
    FUZZ_CHECK(mf_convert(g_loc, sw, &whole_state, text, len, true, whole) == len);
    FUZZ_CHECK(whole.size() <= 4 * len);

    int state = MF_CODE;
    std::string pieces;
    std::string buf;
    size_t at = 0;
    while (at < len || !buf.empty()) {
        const size_t take = len - at < step ? len - at : step;
        buf.append(reinterpret_cast<const char *>(text + at), take);
        at += take;
        const bool last = at == len;
        const size_t used = mf_convert(g_loc, sw, &state, reinterpret_cast<const unsigned char *>(buf.data()),
                                       buf.size(), last, pieces);
        FUZZ_CHECK(used <= buf.size());
        // Only a cut construct waits: a backslash and the longest character.
        FUZZ_CHECK(last ? used == buf.size() : buf.size() - used <= 5);
        buf.erase(0, used);
    }
    FUZZ_CHECK(pieces == whole);
    FUZZ_CHECK(state == whole_state);
    return 0;
}
