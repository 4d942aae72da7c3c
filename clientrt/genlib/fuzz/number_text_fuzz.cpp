// Number text as a user, a file or a server hands it over: every byte from the input.  The
// DECIMAL, INT8, double and integer readers run on it under the default locale; a DECIMAL
// they accept must be a record in normal form whose text reads back as the same value.
#include "fuzz_check.h"

#include "core/tcb.h"
#include "text_fuzz_start.h"
#include "decimal.h"
#include "int8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check_normal(const dec_t &d)
{
    if (d.dec_pos == DEC_POS_NULL)
        return;
    FUZZ_CHECK(d.dec_pos == DEC_POS_NEG || d.dec_pos == DEC_POS_POS);
    FUZZ_CHECK(d.dec_ndgts >= 0 && d.dec_ndgts <= DECSIZE);
    if (d.dec_ndgts == 0) {
        FUZZ_CHECK(d.dec_exp == DEC_EXP_ZERO && d.dec_pos == DEC_POS_POS);
        return;
    }
    FUZZ_CHECK(d.dec_dgts[0] != 0);
    for (int i = 0; i < d.dec_ndgts; ++i)
        FUZZ_CHECK(d.dec_dgts[i] >= 0 && d.dec_dgts[i] <= 99);
    FUZZ_CHECK(d.dec_exp >= DEC_EXP_MIN && d.dec_exp <= DEC_EXP_MAX);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    text_fuzz::start_once({"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBMONEY"});
    const auto *text = reinterpret_cast<const char *>(data);
    const auto len = static_cast<int32_t>(size > 4096 ? 4096 : size);

    dec_t d{};
    const int32_t rc = deccvasc(text, len, &d);
    FUZZ_CHECK(rc == 0 || rc == DEC_E_NOTNUM || rc == DEC_E_OVERFLOW);
    if (rc == 0) {
        check_normal(d);
        // 1e123 and 1e-130 both fit 160 bytes with every place they hold.
        char buf[160];
        FUZZ_CHECK(dectoasc(&d, buf, sizeof buf, -1) == 0);
        dec_t back{};
        FUZZ_CHECK(deccvasc(buf, sizeof buf, &back) == 0);
        FUZZ_CHECK(d.dec_pos == DEC_POS_NULL ? back.dec_pos == DEC_POS_NULL : deccmp(&d, &back) == 0);
        char narrow[9];
        const int32_t nrc = dectoasc(&d, narrow, 8, -1);
        FUZZ_CHECK(nrc == 0 || nrc == -1);
    }

    vlm_int8_t v{};
    const int32_t irc = vlm_int8cvasc(text, len, &v);
    FUZZ_CHECK(irc == 0 || irc == DEC_E_NOTNUM || irc == INT8_E_RANGE);
    if (irc == 0)
        FUZZ_CHECK(v.sign == INT8_SIGN_NULL || v.sign == INT8_SIGN_POS || v.sign == INT8_SIGN_NEG);

    const std::string s(text, static_cast<size_t>(len));
    double x = 0;
    const int32_t drc = rstod(s.c_str(), &x);
    FUZZ_CHECK(drc == 0 || drc == DEC_E_NOTNUM);
    int32_t i = 0;
    const int32_t src = rstoi(s.c_str(), &i);
    FUZZ_CHECK(src == 0 || src == DEC_E_NOTNUM || src == DEC_E_SMALLINT);
    FUZZ_CHECK(src != 0 || (i >= -32768 && i <= 32767));
    const int32_t lrc = rstol(s.c_str(), &i);
    FUZZ_CHECK(lrc == 0 || lrc == DEC_E_NOTNUM || lrc == DEC_E_LONG);
    return 0;
}
