// DATETIME digits broken down into their fields.
#include "dt_fields.h"

#include "dt_values.h"

// Unpacks the digits into pairs and walks the units of q, with at marking the next unread pair, so
// a qualifier that starts at HOUR finds its hour in pair 0. The record is cleared before any
// check, which leaves zeros on every early return.
int32_t dttofields(int32_t fields[DTF_COUNT], const dec_t *digits, int32_t q)
{
    for (int32_t i = 0; i < DTF_COUNT; ++i)
        fields[i] = 0;
    if (chkqual(DT_KIND_DATETIME, q) != 0)
        return DT_E_QUALIFIER;
    if (digits == nullptr || digits->dec_pos == DEC_POS_NULL)
        return 0;
    uint8_t p[DT_PAIRS];
    rdtpairs(digits, q, p);
    const int32_t first = TU_START(q);
    const int32_t last = TU_END(q);
    int32_t at = 0;
    // Whole units lie two apart; the fraction is handled after the loop.
    for (int32_t u = first; u <= last && u <= TU_SECOND; u += 2) {
        switch (u) {
        case TU_YEAR:
            fields[DTF_YEAR] = p[0] * 100 + p[1] - 1900;
            at = 2;
            continue;
        case TU_MONTH: fields[DTF_MONTH] = p[at] - 1; break;
        case TU_DAY: fields[DTF_DAY] = p[at]; break;
        case TU_HOUR: fields[DTF_HOUR] = p[at]; break;
        case TU_MINUTE: fields[DTF_MINUTE] = p[at]; break;
        default: fields[DTF_SECOND] = p[at]; break;
        }
        ++at;
    }
    if (last > TU_SECOND) {
        // The fraction's digits, as many as q keeps, read as five digits.
        int32_t five = 0;
        for (int32_t k = 0; k < 5; ++k) {
            int32_t d = 0;
            // Digits beyond q's precision count as 0: FRACTION(3) .987 reads as 98700, and times
            // ten gives 987000 microseconds.
            if (k < last - TU_SECOND) {
                const int32_t pair = p[at + k / 2];
                d = k % 2 == 0 ? pair / 10 : pair % 10;
            }
            five = five * 10 + d;
        }
        fields[DTF_MICROSECOND] = five * 10;
    }
    return 0;
}
