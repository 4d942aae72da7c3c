// The translation library's error texts as a hostile library would write them: the decoder
// ends on any text, and gives counts only with a number it read.
#include "fuzz_check.h"
#include "xlat/xlat.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    int32_t unconverted = -1, left_over = -1;
    const int32_t number = cli_xlat_error(text.c_str(), &unconverted, &left_over);
    if (number == CLI_XLAT_UNKNOWN || number == INT32_MIN)
        FUZZ_CHECK(unconverted == 0 && left_over == 0);
    const char *p = text.c_str();
    char sep = 0;
    p = cli_xlat_skip_sep(p, &sep);
    int32_t v = 0;
    const int32_t got = cli_xlat_scan_int(&p, &v);
    FUZZ_CHECK(got >= -1 && got <= 1);
    FUZZ_CHECK(p >= text.c_str() && p <= text.c_str() + text.size());
    return 0;
}
