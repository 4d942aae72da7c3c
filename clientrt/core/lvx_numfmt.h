// The number and money formatting record of a locale context: separators, signs, grouping
// and currency conventions, built once per context by the value types (from DBMONEY or the
// locale's conventions) and read by every number and money text conversion.  A context's
// settings point to one; the binding owns the record, the value types fill it.
#ifndef CLIENTRT_CORE_LVX_NUMFMT_H
#define CLIENTRT_CORE_LVX_NUMFMT_H

#include <cstdint>

// Separators and signs are one (multibyte) character with its terminator, or empty where
// the field allows it; each comes with its byte length.
struct lvx_numfmt {
    char decsep[8];            // decimal separator; DBMONEY may replace the locale's
    int32_t decsep_len;
    int32_t decsep_width;      // display columns
    char thousep[8];           // thousands separator, or empty
    int32_t thousep_len;
    char grouping[4];          // group sizes as bytes; 0 repeats the last, CHAR_MAX ends
    char int_curr_symbol[65];
    char curr_symbol[65];
    char mon_decsep[6];        // the decimal separator when the locale has none of its own
    int32_t mon_decsep_len;
    int32_t mon_decsep_width;
    char mon_thousep[8];       // the thousands separator when the locale has none
    int32_t mon_thousep_len;
    char mon_grouping[4];
    char pos_sign[8];          // may be empty
    int32_t pos_sign_len;
    char neg_sign[8];
    int32_t neg_sign_len;
    // The one-byte conventions, in the order of the C library's lconv members.
    char int_frac_digits;
    char frac_digits;
    char p_cs_precedes;
    char p_sep_by_space;
    char n_cs_precedes;
    char n_sep_by_space;
    char p_sign_posn;
    char n_sign_posn;
    char decpoint[8];          // the locale's own decimal point, whatever DBMONEY says
    int32_t decpoint_len;
};

// Values of lvx_settings::money_ready.
enum : int16_t {
    LVX_MONEY_UNBUILT = 0,
    LVX_MONEY_FROM_DBMONEY = 1,
    LVX_MONEY_FROM_LOCALE = 2
};

#endif
