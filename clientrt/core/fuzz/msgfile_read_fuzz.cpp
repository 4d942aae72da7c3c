// Message files as a hostile file would be, read through the exported calls: the file is made
// the thread's only message file (_setmsgfile), and the numbers of its first index entries
// and a few fixed ones are read with rgetlmsg (buffers of several sizes, each exactly that
// large), rgetmsg, mmsgtext and rseekmsg.
#include "fuzz_check.h"
#include "core/msgfile_format.h"
#include "core/tcb.h"
#include "fuzz_scratch.h"
#include "vlmmsg.h"
#include "zq_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

kit_fuzz::scratch *g_dir = nullptr;
unsigned g_turn = 0;

void read_number(int32_t number, int32_t size)
{
    std::vector<char> buf(static_cast<size_t>(size));
    int32_t len = -7;
    const int32_t rc = rgetlmsg(number, buf.data(), size, &len);
    FUZZ_CHECK(rc <= 0);   // 0 or an error: a file's, a locale's, or -1
    FUZZ_CHECK(std::memchr(buf.data(), '\0', buf.size()) != nullptr);
    if (rc == 0)
        FUZZ_CHECK(len >= 0 && len < size && std::strlen(buf.data()) <= static_cast<size_t>(len));
    if (rc == -1232)
        FUZZ_CHECK(len >= size - 1);

    std::vector<char> small(static_cast<size_t>(size));
    // Not always rgetlmsg's result: a lookup scans the entries it cached before it
    // searches, and in a file whose index is out of order the two can disagree.
    const int32_t rc2 = rgetmsg(number, small.data(), size);
    FUZZ_CHECK(rc2 <= 0);
    FUZZ_CHECK(std::memchr(small.data(), '\0', small.size()) != nullptr);

    const char *m = mmsgtext(number);
    FUZZ_CHECK(m != nullptr && std::memchr(m, '\0', 160) != nullptr);

    FILE *f = nullptr;
    if (rseekmsg(number, &f) == 0) {
        FUZZ_CHECK(f != nullptr);
        char line[64];
        (void)std::fgets(line, sizeof line, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_msgfile");
    g_dir = &dir;
    setenv("VELMORTADIR", g_dir->dir().c_str(), 1);
    // The client locale is bound from the locale files of the build this program belongs
    // to (bin/ beside lvx/), so that reading goes past the binding to the file.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        std::filesystem::create_directory_symlink(exe.parent_path().parent_path() / "lvx",
                                                  std::filesystem::path(g_dir->dir()) / "lvx", ec);
    for (const char *v : {"DBLANG", "CLIENT_LOCALE", "DBNLS", "VLM_FREE_FD"})
        unsetenv(v);
    // Locale names resolve through the built-in code sets: the directory has no registry.
    zq_cache_registry(nullptr, (g_dir->dir() + "/no-registry").c_str());
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Two names in turn, so that each input is opened afresh rather than taken for the
    // file that is already open.
    const std::string path = g_dir->put((g_turn++ % 2) != 0 ? "a.iem" : "b.iem", data, size);
    FUZZ_CHECK(_setmsgfile(path.c_str()) != nullptr);

    std::vector<int32_t> numbers = {0, 1, -1, 1100, 32766};
    const bool long_entries = size >= 2 && msgf_get(data, 2) == MSGF_MAGIC_LONG;
    const uint32_t esize = long_entries ? MSGF_LONG_ENTRY : MSGF_SHORT_ENTRY;
    for (uint32_t i = 0; i < 4; ++i) {
        const size_t at = MSGF_HEADER_SIZE + static_cast<size_t>(esize) * i;
        if (at + esize > size)
            break;
        numbers.push_back(msgf_decode(data + at, long_entries).number);
    }
    const int32_t sizes[] = {1, 2, 7, 160, 1000};
    for (size_t i = 0; i < numbers.size(); ++i)
        read_number(numbers[i], sizes[i % 5]);
    return 0;
}
