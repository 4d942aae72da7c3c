// Locale specifications and names as a careless or hostile caller hands them over, into
// outputs of exactly the documented size.  The input holds texts split at NUL bytes: the
// specification, a directory, a code set and a modifier; its first byte also chooses the
// category and its next two the code-set numbers.  A call that succeeds leaves a terminated
// text inside its output; one that fails leaves the output as it was.
#include "fuzz_check.h"
#include "zq_api.h"
#include "zq_locale.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs a call into a fresh output of `size` bytes, filled with a pattern first.
void into(size_t size, const std::function<int32_t(char *)> &call)
{
    std::vector<char> out(size, '\x5a');
    const int32_t rc = call(out.data());
    FUZZ_CHECK(rc == 0 || rc == -1);
    if (rc == 0)
        FUZZ_CHECK(std::memchr(out.data(), '\0', size) != nullptr);
    else
        for (char c : out)
            FUZZ_CHECK(c == '\x5a');
}

std::string text_at(const std::vector<std::string> &texts, size_t i)
{
    return i < texts.size() ? texts[i] : std::string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Code-set names resolve through the built-in table.
    zq_cache_registry(nullptr, "/nonexistent/registry");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> texts;
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    while (p < end && texts.size() < 4) {
        const char *nul = static_cast<const char *>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
        const char *stop = nul != nullptr ? nul : end;
        texts.emplace_back(p, stop);
        p = stop + 1;
    }
    const std::string spec = text_at(texts, 0);
    const std::string dir = text_at(texts, 1).substr(0, 64);
    const std::string codeset = text_at(texts, 2);
    const std::string modifier = text_at(texts, 3);
    const int32_t category = size > 0 ? data[0] % 10 : 2;
    const auto a = static_cast<uint16_t>(size > 1 ? data[1] * 257 : 0);
    const auto b = static_cast<uint16_t>(size > 2 ? data[2] * 3 : 0);
    const char *s = spec.c_str();
    const char *d = dir.empty() ? nullptr : dir.c_str();
    const size_t dirlen = dir.size();

    zq_locale ctx{};
    into(ZQ_LC_FNAME_SIZE(dirlen), [&](char *o) { return zq_lc_spec2lc_fname(&ctx, s, o, nullptr, d); });
    into(ZQ_LC_FNAME_SIZE(0), [&](char *o) { return zq_lc_spec2lc_fname(&ctx, s, o, nullptr, nullptr); });
    into(11 + dirlen + 1, [&](char *o) { return zq_lc_spec2msg_dname(&ctx, s, o, nullptr, d); });
    into(13 + dirlen + 1, [&](char *o) { return zq_cs_nums2cv_fname(&ctx, a, b, o, d); });
    into(ZQ_LC_ITEM_SIZE, [&](char *o) {
        return zq_lc_pieces2lc_spec(&ctx, s, codeset.c_str(), modifier.empty() ? nullptr : modifier.c_str(), o);
    });
    {
        std::vector<char> lt(6, '\x5a'), cs(6, '\x5a'), mod(5, '\x5a');
        if (zq_lc_fname2lc_pieces(&ctx, s, lt.data(), cs.data(), mod.data()) == 0)
            FUZZ_CHECK(std::memchr(lt.data(), '\0', 6) != nullptr && std::memchr(cs.data(), '\0', 6) != nullptr &&
                  std::memchr(mod.data(), '\0', 5) != nullptr);
    }
    into(ZQ_LC_ITEM_SIZE, [&](char *o) { return _zq_lc_short_spec2lc_short_norm(&ctx, s, o, nullptr); });
    into(ZQ_LC_NORM_SIZE, [&](char *o) { return zq_lc_spec2lc_norm(&ctx, s, o, nullptr); });
    into(ZQ_LC_LONG_SIZE, [&](char *o) { return zq_lc_short2lc_long(&ctx, s, o, nullptr); });
    into(ZQ_LC_ITEM_SIZE, [&](char *o) { return zq_lc_spec2lc_short(&ctx, s, o, nullptr); });
    into(ZQ_LC_ITEM_SIZE, [&](char *o) { return zq_lc_spec2category(&ctx, s, category, o, nullptr); });
    into(spec.size() + 1, [&](char *o) { return zq_lc_fname2lc_spec(&ctx, s, o, "/nonexistent/"); });
    const int32_t well_formed = zq_is_lc_spec(&ctx, s);
    FUZZ_CHECK(well_formed == 0 || well_formed == -1);
    (void)zq_lc_spec2cs_num(&ctx, s, nullptr);
    return 0;
}
