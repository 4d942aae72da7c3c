// Text from a server as the conversion services get it: any bytes, converted from UTF-8 to
// ISO 8859-1 and from ISO 8859-1 to UTF-8 into caller buffers of several sizes, in place,
// into new blocks and into a growable buffer.  No service may write past what it was
// given, and each result must agree with what the others say of the same text.
#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "fuzz_check.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

zq_cv_handle *g_to_latin = nullptr;
zq_cv_handle *g_to_utf8 = nullptr;

// A buffer with guard bytes on both sides of its room.
constexpr size_t guard = 16;

void check_guards(const std::vector<char> &buf, size_t room)
{
    for (size_t i = 0; i < guard; ++i) {
        FUZZ_CHECK(buf[i] == '\x5A');
        FUZZ_CHECK(buf[guard + room + i] == '\x5A');
    }
}

void exercise(zq_cv_handle *cv, const char *text, int32_t n)
{
    const int32_t need = lvx_conv_outlen(cv, n);
    FUZZ_CHECK(need >= 0);

    char *block = nullptr;
    const int32_t whole = lvx_conv_alloc(cv, text, &n, &block);
    FUZZ_CHECK(whole >= -1 && whole <= need);
    FUZZ_CHECK((whole >= 0) == (block != nullptr));

    for (int32_t size : {1, 3, n, need, need + 4}) {
        if (size <= 0)
            continue;
        std::vector<char> buf(static_cast<size_t>(size) + 2 * guard, '\x5A');
        int32_t cut = -1;
        const int32_t got = lvx_conv_into(cv, text, &n, buf.data() + guard, size, &cut);
        check_guards(buf, static_cast<size_t>(size));
        FUZZ_CHECK(got >= -1 && got <= size);
        FUZZ_CHECK(cut == 0 || cut == 1);
        if (got >= 0 && cut == 0 && whole >= 0) {
            // Converted whole: the same bytes as the new block holds.
            FUZZ_CHECK(got == whole);
            FUZZ_CHECK(std::memcmp(buf.data() + guard, block, static_cast<size_t>(got)) == 0);
        }
        if (got >= 0 && cut == 1 && whole >= 0)
            FUZZ_CHECK(std::memcmp(buf.data() + guard, block, static_cast<size_t>(got)) == 0);
    }

    std::vector<char> room(static_cast<size_t>(n) + 2 * guard, '\x5A');
    std::memcpy(room.data() + guard, text, static_cast<size_t>(n));
    int32_t cut = -1;
    const int32_t in_place = lvx_conv_inplace(cv, room.data() + guard, &n, n, &cut);
    check_guards(room, static_cast<size_t>(n));
    FUZZ_CHECK(in_place >= -1 && in_place <= n);

    lvx_growbuf grow{1, nullptr};
    const int32_t into_buf = lvx_conv_tobuf(cv, text, &n, &grow);
    FUZZ_CHECK(into_buf == whole);
    if (into_buf >= 0)
        FUZZ_CHECK(grow.size >= into_buf &&
                   std::memcmp(grow.data, block, static_cast<size_t>(into_buf)) == 0);
    crtv_free(grow.data);
    crtv_free(block);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The conversion objects of the build this program belongs to (bin/ beside lvx/).
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        setenv("VELMORTADIR", exe.parent_path().parent_path().c_str(), 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // The hooks the services report through come with the binding.
    lvx_init();
    if (zq_cv_load(&g_to_latin, "en_us.8859-1", "en_us.utf8", nullptr, nullptr) != 1 ||
        zq_cv_load(&g_to_utf8, "en_us.utf8", "en_us.8859-1", nullptr, nullptr) != 1)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const auto n = static_cast<int32_t>(size);
    const char *text = reinterpret_cast<const char *>(data);
    exercise(g_to_latin, text, n);
    exercise(g_to_utf8, text, n);
    exercise(nullptr, text, n);
    return 0;
}
