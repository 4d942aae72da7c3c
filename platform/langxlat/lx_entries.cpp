// Our stand-in for the ODBC drivers' outside translation library: the six conversion entries
// in the argument order of the ODBC translation interface and the five option entries.
//
// An option value carries two code sets, (high << 16) | low: the narrow entries convert
// between them (SQLDriverToDataSource high to low, SQLDataSourceToDriver low to high); the
// wide entries take options whose low half is 0xE005, UTF-16 in the machine's byte order,
// and convert between that and the high half.  Option 0 needs no load: its narrow side is
// UTF-8.  Every other option must have been loaded with LoadTrans.  A failed conversion
// returns FALSE with the text "N(a:b)": N the error (-21000 .. -21004), a the input bytes
// left unconverted and b the output bytes left over; the output then holds what was
// converted before the failure.
#include "lx_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zq_api.h"

namespace {

using lx::outcome;

constexpr int32_t nts = -3;
constexpr int32_t true_ = 1;
constexpr int32_t false_ = 0;

enum class way { high_to_low, low_to_high, from_wide, to_wide };

int32_t text_length(const void *in, bool wide)
{
    if (!wide)
        return static_cast<int32_t>(std::strlen(static_cast<const char *>(in)));
    const auto *p = static_cast<const unsigned char *>(in);
    int32_t n = 0;
    for (;; n += 2) {
        uint16_t u;
        std::memcpy(&u, p + n, 2);
        if (u == 0)
            return n;
    }
}

void put_error(const outcome &r, int32_t in_len, int32_t out_max, unsigned char *err, int16_t err_max,
               int16_t *err_len)
{
    char text[64];
    int n = r.rc == lx::no_option || r.rc == lx::bad_argument
                ? std::snprintf(text, sizeof text, "%d", static_cast<int>(r.rc))
                : std::snprintf(text, sizeof text, "%d(%d:%d)", static_cast<int>(r.rc),
                                static_cast<int>(in_len - r.consumed), static_cast<int>(out_max - r.produced));
    if (err != nullptr && err_max > 0) {
        if (n >= err_max)
            n = err_max - 1;
        std::memcpy(err, text, static_cast<size_t>(n));
        err[n] = 0;
    } else {
        n = 0;
    }
    if (err_len != nullptr)
        *err_len = static_cast<int16_t>(n);
}

outcome dispatch(way w, uint32_t option, const unsigned char *in, int32_t in_len, unsigned char *out, int32_t out_max)
{
    const bool wide = w == way::from_wide || w == way::to_wide;
    const auto t = lx::find_option(option);
    if (t == nullptr)
        return {lx::no_option, 0, 0};
    const auto low = static_cast<uint16_t>(option & 0xFFFF);
    if (option != 0 && wide != (low == lx::cs_utf16))
        return {lx::bad_argument, 0, 0};
    if (wide) {
        // Option 0: UTF-8 on the narrow side.
        static const auto utf16 = lx::make_codec(lx::cs_utf16, {});
        const lx::codec &narrow = *t->high;
        const lx::codec &wide_side = option == 0 ? *utf16 : *t->low;
        return w == way::from_wide ? lx::convert(wide_side, narrow, in, in_len, out, out_max)
                                   : lx::convert(narrow, wide_side, in, in_len, out, out_max);
    }
    if (option == 0 || (option >> 16) == low)
        return lx::copy_bytes(in, in_len, out, out_max);
    const auto &file = w == way::high_to_low ? t->high_to_low : t->low_to_high;
    if (file != nullptr)
        return lx::convert_direct(*file, in, in_len, out, out_max);
    return w == way::high_to_low ? lx::convert(*t->high, *t->low, in, in_len, out, out_max)
                                 : lx::convert(*t->low, *t->high, in, in_len, out, out_max);
}

int32_t entry(way w, uint32_t option, const void *in, int32_t in_len, void *out, int32_t out_max, int32_t *out_len,
              unsigned char *err, int16_t err_max, int16_t *err_len)
{
    const bool wide_in = w == way::from_wide;
    outcome r;
    if (in_len == nts && in != nullptr)
        in_len = text_length(in, wide_in);
    if (in_len < 0 || out_max < 0 || (in == nullptr && in_len > 0) || (out == nullptr && out_max > 0)) {
        r.rc = lx::bad_argument;
        in_len = in_len < 0 ? 0 : in_len;
    } else {
        r = dispatch(w, option, static_cast<const unsigned char *>(in), in_len, static_cast<unsigned char *>(out),
                out_max);
    }
    if (out_len != nullptr)
        *out_len = r.produced;
    if (r.rc == lx::ok)
        return true_;
    put_error(r, in_len, out_max < 0 ? 0 : out_max, err, err_max, err_len);
    return false_;
}

// The worst-case output of n input bytes from one half of the option to the other.
int32_t expansion(uint32_t option, int32_t n, bool low_to_high)
{
    if (n <= 0)
        return 0;
    const auto t = lx::find_option(option);
    const auto low = static_cast<uint16_t>(option & 0xFFFF);
    if (t == nullptr || option == 0 || (option >> 16) == low)
        return n;
    const auto &file = low_to_high ? t->low_to_high : t->high_to_low;
    if (file != nullptr)
        return zq_cv_outbuflen(file->handle, n);
    const lx::codec &from = low_to_high ? *t->low : *t->high;
    const lx::codec &to = low_to_high ? *t->high : *t->low;
    const int64_t chars = (static_cast<int64_t>(n) + from.min_len - 1) / from.min_len;
    const int64_t most = chars * (to.kind == lx::codec::single ? 1 : to.max_len);
    return most > INT32_MAX ? INT32_MAX : static_cast<int32_t>(most);
}

} // namespace

#define LX_API extern "C" __attribute__((visibility("default")))

// Client (high half) to data source (low half) text.
LX_API int32_t SQLDriverToDataSource(uint32_t option, int16_t, void *in, int32_t in_len, void *out, int32_t out_max,
                                     int32_t *out_len, unsigned char *err, int16_t err_max, int16_t *err_len)
{
    return entry(way::high_to_low, option, in, in_len, out, out_max, out_len, err, err_max, err_len);
}

// Data source (low half) to client (high half) text.
LX_API int32_t SQLDataSourceToDriver(uint32_t option, int16_t, void *in, int32_t in_len, void *out, int32_t out_max,
                                     int32_t *out_len, unsigned char *err, int16_t err_max, int16_t *err_len)
{
    return entry(way::low_to_high, option, in, in_len, out, out_max, out_len, err, err_max, err_len);
}

// Wide text to the option's narrow code set (the data source's).
LX_API int32_t SQLDriverToDataSourceW(uint32_t option, int16_t, void *in, int32_t in_len, void *out, int32_t out_max,
                                      int32_t *out_len, unsigned char *err, int16_t err_max, int16_t *err_len)
{
    return entry(way::from_wide, option, in, in_len, out, out_max, out_len, err, err_max, err_len);
}

// The option's narrow code set (the data source's) to wide text.
LX_API int32_t SQLDataSourceToDriverW(uint32_t option, int16_t, void *in, int32_t in_len, void *out, int32_t out_max,
                                      int32_t *out_len, unsigned char *err, int16_t err_max, int16_t *err_len)
{
    return entry(way::to_wide, option, in, in_len, out, out_max, out_len, err, err_max, err_len);
}

// Wide text to the option's narrow code set (the client's).
LX_API int32_t OdbcUnicodeToClient(uint32_t option, int16_t, void *in, int32_t in_len, void *out, int32_t out_max,
                                   int32_t *out_len, unsigned char *err, int16_t err_max, int16_t *err_len)
{
    return entry(way::from_wide, option, in, in_len, out, out_max, out_len, err, err_max, err_len);
}

// The option's narrow code set (the client's) to wide text.
LX_API int32_t OdbcClientToUnicode(uint32_t option, int16_t, void *in, int32_t in_len, void *out, int32_t out_max,
                                   int32_t *out_len, unsigned char *err, int16_t err_max, int16_t *err_len)
{
    return entry(way::to_wide, option, in, in_len, out, out_max, out_len, err, err_max, err_len);
}

// Loads the tables of the option's two code sets from the folder of the language library's
// files (its cv9 conversions); 1, or 0 when a code set is unknown or its files are missing.
LX_API int32_t LoadTrans(uint32_t option, const char *folder)
{
    if (folder == nullptr)
        return 0;
    return lx::load_option(option, folder) ? 1 : 0;
}

// Drops one load of the option.
LX_API void UnLoadTrans(uint32_t option) { lx::unload_option(option); }

// The code-set number of a locale name from the kit's code-set registry in the folder
// (cm3/registry); 0xE000 when it has none.
LX_API int32_t GetCSNum(const char *locale, const char *folder)
{
    if (locale == nullptr || folder == nullptr || locale[0] == '\0')
        return lx::cs_none;
    std::string registry = folder;
    if (!registry.empty() && registry.back() != '/')
        registry += '/';
    registry += "cm3/registry";
    return zq_lc_spec2cs_num(nullptr, locale, registry.c_str());
}

// The most bytes that n bytes of the data source's text (low half) become for the client.
LX_API int32_t SrcToDrvExpansion(uint32_t option, int32_t n) { return expansion(option, n, true); }

// The most bytes that n bytes of the client's text become for the data source.
LX_API int32_t DrvToSrcExpansion(uint32_t option, int32_t n) { return expansion(option, n, false); }
