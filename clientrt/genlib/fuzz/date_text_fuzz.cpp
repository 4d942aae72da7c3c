// DATE text as a user or a file hands it over: every byte from the input.  The first byte
// picks a mask for the lenient reader; the rest is the text.  The strict reader of the
// default layout and the lenient reader must accept only days of the DATE range (or NULL),
// and an accepted day must read back from its own text.
#include "tree_paths.h"
#include "fuzz_check.h"

#include "core/tcb.h"
#include "text_fuzz_start.h"
#include "vlmdate.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char *const masks[] = {"mm/dd/yyyy", "dd.mm.yy", "yyyy-mm-dd", "mmm dd yyyy", "ddmmyy",
                             "yymmdd", "dd mmm yy", "mm dd yyyy"};

bool in_range(int32_t n) { return n == VLM_DATE_NULL || (n >= -693594 && n <= 2958464); }

void check_round_trip(int32_t n)
{
    if (n == VLM_DATE_NULL)
        return;
    char text[VLM_DATE_TEXT_SIZE];
    FUZZ_CHECK(rdatestr(n, text) == 0);
    int32_t back = 0;
    FUZZ_CHECK(rstrdate(text, &back) == 0);
    FUZZ_CHECK(back == n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The default layout of the default locale, whatever the environment says.
    text_fuzz::start_once({"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBDATE", "ZQ_DATE", "DBCENTURY",
                           "KWB_RDEFMTDATE"},
                          KIT_FUZZ_BUILD_DIR);
    if (size == 0)
        return 0;
    const char *mask = masks[data[0] % (sizeof masks / sizeof masks[0])];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size > 257 ? 256 : size - 1);

    int32_t n = 0;
    const int32_t rc = rstrdate(text.c_str(), &n);
    FUZZ_CHECK(rc <= 0);
    FUZZ_CHECK(in_range(n));
    if (rc == 0)
        check_round_trip(n);

    int32_t m = 77;
    const int32_t mrc = rdefmtdate(&m, mask, text.c_str());
    FUZZ_CHECK(mrc <= 0);
    if (mrc == 0) {
        FUZZ_CHECK(in_range(m));
        check_round_trip(m);
    } else {
        FUZZ_CHECK(m == 77);
    }
    return 0;
}
