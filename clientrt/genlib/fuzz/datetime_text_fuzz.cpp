// DATETIME and INTERVAL text as a user, a file or a server hands it over: every byte from
// the input.  The first byte picks a qualifier; the rest is the text.  A value the reader
// accepts must pass the digit checks, and its standard text must read back as the same
// value.
#include "tree_paths.h"
#include "fuzz_check.h"

#include "core/tcb.h"
#include "text_fuzz_start.h"
#include "datetime.h"
#include "genlib/dt_values.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct kind_qual {
    bool datetime;
    int32_t q;
};

const kind_qual quals[] = {
    {true, TU_DTENCODE(TU_YEAR, TU_F3)},          {true, TU_DTENCODE(TU_YEAR, TU_SECOND)},
    {true, TU_DTENCODE(TU_YEAR, TU_DAY)},         {true, TU_DTENCODE(TU_MONTH, TU_DAY)},
    {true, TU_DTENCODE(TU_HOUR, TU_F5)},          {true, TU_ENCODE(3, TU_FRACTION, TU_F3)},
    {false, TU_IENCODE(3, TU_DAY, TU_HOUR)},      {false, TU_IENCODE(9, TU_DAY, TU_F5)},
    {false, TU_IENCODE(4, TU_YEAR, TU_MONTH)},    {false, TU_IENCODE(2, TU_MINUTE, TU_SECOND)},
    {false, TU_IENCODE(9, TU_HOUR, TU_F2)},       {false, TU_IENCODE(5, TU_SECOND, TU_F1)},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    text_fuzz::start_once(
        {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBCENTURY", "DBTODAY", "USE_DTENV"},
        KIT_FUZZ_BUILD_DIR);
    if (size == 0)
        return 0;
    const kind_qual &k = quals[data[0] % (sizeof quals / sizeof quals[0])];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size > 257 ? 256 : size - 1);
    dec_t v{};
    const int32_t rc = k.datetime ? rstrdtime(text.c_str(), &v, k.q) : rstrinv(text.c_str(), &v, k.q);
    FUZZ_CHECK(rc <= 0);
    if (rc != 0 || v.dec_pos == DEC_POS_NULL)
        return 0;
    FUZZ_CHECK(chkdtdigits(&v, k.q, k.datetime ? 1 : 0) == 0);
    char out[DT_TEXT_SIZE];
    FUZZ_CHECK((k.datetime ? rdtimestr(&v, k.q, out) : rinvstr(&v, k.q, out)) == 0);
    dec_t back{};
    FUZZ_CHECK((k.datetime ? rstrdtime(out, &back, k.q) : rstrinv(out, &back, k.q)) == 0);
    FUZZ_CHECK(deccmp(&v, &back) == 0 || (DEC_IS_ZERO(&v) && DEC_IS_ZERO(&back)));
    return 0;
}
