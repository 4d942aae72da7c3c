// The money layouts: where the sign, the currency symbol, the blank and the parentheses
// stand around the number, by the locale's sign position, separation and precedence.
#include "lc_numtext.h"

namespace {

// Rows by sign position (0..4), columns by separation (0..2); '(' ')' parentheses, 'S' the
// symbol, 'N' the number, '-' the sign string, '_' a blank.
const char *const monlay_symbol_first[5][3] = {
    {"(SN)", "(S_N)", "(SN)"}, {"-SN", "-S_N", "-_SN"}, {"SN-", "S_N-", "SN-"},
    {"-SN", "-S_N", "-_SN"},   {"S-N", "S-_N", "S_-N"},
};
const char *const monlay_number_first[5][3] = {
    {"(NS)", "(N_S)", "(NS)"}, {"-NS", "-N_S", "-NS"}, {"NS-", "N_S-", "NS_-"},
    {"N-S", "N_-S", "N-_S"},   {"NS-", "N_S-", "NS_-"},
};

} // namespace

zq_mon_layout zq_mon_make_layout(int32_t cs_precedes, int32_t sep_by_space, int32_t sign_posn)
{
    // A locale that gives no conventions (the C locale's monetary category) writes the sign
    // before the symbol and the number, as the C library does for it.
    if (cs_precedes == ZQ_NT_NOT_GIVEN)
        cs_precedes = 1;
    if (sep_by_space == ZQ_NT_NOT_GIVEN)
        sep_by_space = 0;
    if (sign_posn == ZQ_NT_NOT_GIVEN)
        sign_posn = 1;
    zq_mon_layout l{0, {}};
    if ((cs_precedes != 0 && cs_precedes != 1) || sep_by_space < 0 || sep_by_space > 2 ||
        sign_posn < 0 || sign_posn > 4)
        return l;
    const char *row = cs_precedes == 1 ? monlay_symbol_first[sign_posn][sep_by_space]
                                       : monlay_number_first[sign_posn][sep_by_space];
    for (const char *c = row; *c != 0; ++c) {
        int32_t item = 0;
        switch (*c) {
        case '(': item = ZQ_MON_OPEN; break;
        case 'S': item = ZQ_MON_SYMBOL; break;
        case 'N': item = ZQ_MON_NUMBER; break;
        case '-': item = ZQ_MON_SIGN; break;
        case '_': item = ZQ_MON_BLANK; break;
        default: item = ZQ_MON_CLOSE; break;
        }
        l.items[l.count++] = item;
    }
    return l;
}
