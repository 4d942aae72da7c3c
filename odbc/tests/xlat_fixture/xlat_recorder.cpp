// A translation library for the binding's tests: it records every option entry it is called
// with, knows four locale names, refuses the option 0x7777, copies text unchanged (as much
// as fits) and fails a conversion with a text the test sets.  Built with three export lists: every entry, the
// conversion entries only, and all but one conversion entry.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string calls;
std::string next_failure;
bool failing = false;

void note(const char *what, uint32_t option)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s%08x ", what, option);
    calls += buf;
}

int32_t convert(const void *in, int32_t in_len, void *out, int32_t out_max, int32_t *out_len, unsigned char *err,
                int16_t err_max, int16_t *err_len)
{
    if (failing) {
        failing = false;
        const size_t n = next_failure.size() < static_cast<size_t>(err_max) ? next_failure.size() : err_max - 1;
        std::memcpy(err, next_failure.data(), n);
        err[n] = 0;
        *err_len = static_cast<int16_t>(n);
        return 0;
    }
    const int32_t n = in_len < out_max ? in_len : out_max;
    std::memcpy(out, in, static_cast<size_t>(n));
    *out_len = n;
    if (n == in_len)
        return 1;
    *err_len = static_cast<int16_t>(std::snprintf(reinterpret_cast<char *>(err), static_cast<size_t>(err_max),
                                                  "-21002(%d:0)", static_cast<int>(in_len - n)));
    return 0;
}

} // namespace

#define REC_API extern "C" __attribute__((visibility("default")))
#define REC_CONVERSION(name)                                                                                       \
    REC_API int32_t name(uint32_t, int16_t, void *in, int32_t in_len, void *out, int32_t out_max, int32_t *out_len, \
                         unsigned char *err, int16_t err_max, int16_t *err_len)                                    \
    {                                                                                                              \
        return convert(in, in_len, out, out_max, out_len, err, err_max, err_len);                                \
    }

REC_CONVERSION(SQLDriverToDataSource)
REC_CONVERSION(SQLDataSourceToDriver)
REC_CONVERSION(SQLDriverToDataSourceW)
REC_CONVERSION(SQLDataSourceToDriverW)
REC_CONVERSION(OdbcUnicodeToClient)
REC_CONVERSION(OdbcClientToUnicode)

REC_API int32_t LoadTrans(uint32_t option, const char *)
{
    note("L", option);
    return option == 0x7777 ? 0 : 1;
}
REC_API void UnLoadTrans(uint32_t option) { note("U", option); }
REC_API int32_t GetCSNum(const char *locale, const char *)
{
    const struct {
        const char *name;
        int32_t number;
    } known[] = {{"en_US.CP1252", 0x04e4}, {"en_US.819", 0x0333}, {"en_US.utf8", 0xe01c}, {"ja_JP.ujis", 0xe007}};
    for (const auto &k : known)
        if (std::strcmp(locale, k.name) == 0)
            return k.number;
    return 0xe000;
}
REC_API int32_t SrcToDrvExpansion(uint32_t, int32_t n) { return 3 * n; }
REC_API int32_t DrvToSrcExpansion(uint32_t, int32_t n) { return 3 * n; }

// The option calls so far ("L" load, "U" unload, the option in hexadecimal), and forgetting them.
REC_API const char *xrec_calls() { return calls.c_str(); }
REC_API void xrec_reset() { calls.clear(); }
// The next conversion fails with this text.
REC_API void xrec_fail_with(const char *text)
{
    next_failure = text;
    failing = true;
}
