// Text as an application would hand it to the translation library, through the entries of
// option 0 (UTF-8 on the narrow side): UTF-8 to UTF-16 and UTF-16 to UTF-8.  Whatever
// converts comes back unchanged the other way; a failure stops on a character boundary with
// everything before it converted, and the error text tells the counts that are left.
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
int32_t SQLDataSourceToDriverW(uint32_t, int16_t, void *, int32_t, void *, int32_t, int32_t *, unsigned char *,
                               int16_t, int16_t *);
int32_t SQLDriverToDataSourceW(uint32_t, int16_t, void *, int32_t, void *, int32_t, int32_t *, unsigned char *,
                               int16_t, int16_t *);
}

namespace {

using entry = int32_t (*)(uint32_t, int16_t, void *, int32_t, void *, int32_t, int32_t *, unsigned char *, int16_t,
                          int16_t *);

// Converts all of in; true on success.  On failure *consumed is read from the error text.
bool run(entry fn, const std::string &in, int32_t room, std::string &out, int32_t &consumed, int32_t &rc)
{
    std::vector<char> buf(static_cast<size_t>(room) + 1);
    int32_t produced = -1;
    unsigned char err[100] = {0};
    int16_t err_len = 0;
    const int32_t ok = fn(0, 1, const_cast<char *>(in.data()), static_cast<int32_t>(in.size()), buf.data(), room,
                          &produced, err, sizeof err, &err_len);
    FUZZ_CHECK(produced >= 0 && produced <= room);
    out.assign(buf.data(), static_cast<size_t>(produced));
    if (ok != 0) {
        consumed = static_cast<int32_t>(in.size());
        rc = 0;
        return true;
    }
    int a = -1, b = -1, n = 0;
    FUZZ_CHECK(std::sscanf(reinterpret_cast<char *>(err), "%d(%d:%d)", &n, &a, &b) == 3);
    FUZZ_CHECK(n >= -21002 && n <= -21000);
    FUZZ_CHECK(a >= 0 && a <= static_cast<int>(in.size()) && b == room - produced);
    consumed = static_cast<int32_t>(in.size()) - a;
    rc = n;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool from_wide = (data[0] & 1) != 0;
    const std::string in(reinterpret_cast<const char *>(data + 1), size - 1);
    const int32_t room = static_cast<int32_t>(in.size() * 2 + 8);
    entry there = from_wide ? SQLDriverToDataSourceW : SQLDataSourceToDriverW;
    entry back = from_wide ? SQLDataSourceToDriverW : SQLDriverToDataSourceW;
    std::string out;
    int32_t consumed = 0, rc = 0;
    run(there, in, room, out, consumed, rc);
    FUZZ_CHECK(rc != -21002);   // the room always holds the whole text
    // What converted comes back as it was.
    std::string again;
    int32_t consumed2 = 0, rc2 = 0;
    FUZZ_CHECK(run(back, out, static_cast<int32_t>(out.size() * 2 + 8), again, consumed2, rc2));
    FUZZ_CHECK(again == in.substr(0, static_cast<size_t>(consumed)));
    // A short output stops on a character: converting the rest finishes the same text.
    if (rc == 0 && out.size() > 1) {
        std::string first, second;
        int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        run(there, in, static_cast<int32_t>(out.size() / 2), first, c1, r1);
        FUZZ_CHECK(r1 == 0 || r1 == -21002);
        run(there, in.substr(static_cast<size_t>(c1)), room, second, c2, r2);
        FUZZ_CHECK(r2 == 0 && first + second == out);
    }
    return 0;
}
