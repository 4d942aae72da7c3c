// MATCHES and LIKE patterns as a user types them: the first byte chooses MATCHES or LIKE,
// collation mode and ANSI mode; the rest is the pattern, then after a zero byte the subject.
// Every engine must answer 0 or 1 (rwildmatch may also say the text does not convert), the
// byte and wide matchers must agree in the single-byte default locale, and no engine may
// take more than a small multiple of pattern length x subject length in steps (x subject
// length once more for the compiled matcher in collation mode).
#include "tree_paths.h"
#include "fuzz_check.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/wildmatch.h"
#include "zq_locale.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool attached = false;

// One ignorable and one equivalence, so that collation mode has a table to go through.
char soft_hyphen[] = "\xAD";
char *ignorables[] = {soft_hyphen, nullptr};
char e_acute[] = "\xE9";
char e_plain[] = "e";
zq_coll_equiv equivalents[] = {{e_acute, e_plain}, {nullptr, nullptr}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!attached) {
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LC_COLLATE"})
            unsetenv(v);
        setenv("VELMORTADIR", KIT_FUZZ_BUILD_DIR, 0);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        FUZZ_CHECK(lvx_init() == 0);
        auto *loc = static_cast<zq_locale *>(get_lvx_locale());
        FUZZ_CHECK(loc != nullptr && loc->single_byte);
        loc->coll_ignorables = ignorables;
        loc->coll_equivalents = equivalents;
        wm_freetree();
        attached = true;
    }
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const bool like = (mode & 1) != 0;
    const int32_t coll = (mode & 2) != 0 ? 1 : 0;
    set_ansimode((mode & 4) != 0 ? 1 : 0);
    const char any = like ? '%' : '*';
    const char one = like ? '_' : '?';

    std::string rest(reinterpret_cast<const char *>(data) + 1, size > 1025 ? 1024 : size - 1);
    size_t cut = rest.find('\0');
    std::string pattern = rest.substr(0, cut);
    std::string subject = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    subject = subject.substr(0, subject.find('\0'));
    const uint64_t bound =
        64 + 16ull * (pattern.size() + 1) * (subject.size() + 1);

    uint64_t before = wm_steps();
    const auto *s = reinterpret_cast<const unsigned char *>(subject.data());
    const auto *p = reinterpret_cast<const unsigned char *>(pattern.data());
    int32_t byte = wm_bytematch(s, static_cast<int32_t>(subject.size()), p,
                                static_cast<int32_t>(pattern.size()), any, one, '\\');
    FUZZ_CHECK(byte == 0 || byte == 1);
    FUZZ_CHECK(wm_steps() - before <= bound);

    std::vector<zq_wchar> ws(s, s + subject.size());
    ws.push_back(0);
    std::vector<zq_wchar> wp(p, p + pattern.size());
    wp.push_back(0);
    before = wm_steps();
    int32_t wide = wm_widematch(ws.data(), wp.data(), static_cast<unsigned char>(any),
                                static_cast<unsigned char>(one), '\\');
    FUZZ_CHECK(wide == byte);
    FUZZ_CHECK(wm_steps() - before <= bound);

    if (!like) {
        int32_t r = rwildmatch(subject.c_str(), pattern.c_str(), '*', '?');
        FUZZ_CHECK(r == byte || r == -1);
    }

    // In collation mode a literal may read through a run of characters that convert to
    // nothing from each place an any-string run tries: one more factor of the subject.
    const uint64_t compiled_bound = coll != 0 ? bound * (subject.size() + 1) : bound;
    before = wm_steps();
    wm_node *list = wm_compile(wp.data(), static_cast<unsigned char>(any),
                               static_cast<unsigned char>(one), '\\', coll);
    FUZZ_CHECK(list != nullptr);
    int32_t c = wm_match(s, static_cast<int32_t>(subject.size()), list, coll);
    FUZZ_CHECK(c == 0 || c == 1);
    wm_freelist(list);
    FUZZ_CHECK(wm_steps() - before <= compiled_bound);
    set_ansimode(0);
    return 0;
}
