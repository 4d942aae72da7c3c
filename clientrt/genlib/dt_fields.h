// A DATETIME's fields broken down, for callers that fill structures of their own from them.
#ifndef CLIENTRT_GENLIB_DT_FIELDS_H
#define CLIENTRT_GENLIB_DT_FIELDS_H

#include <cstdint>

#include "datetime.h"

// Slots of the field record.
enum dt_field_slot : int32_t {
    DTF_MICROSECOND = 0,    // the fraction in microseconds
    DTF_SECOND = 1,
    DTF_MINUTE = 2,
    DTF_HOUR = 3,
    DTF_DAY = 4,            // 1 .. 31
    DTF_MONTH = 5,          // counted from 0
    DTF_YEAR = 6,           // the year less 1900
    DTF_COUNT = 7
};

// Fills the record from DATETIME digits of qualifier q: the fields q holds are taken from the
// digits, every other field is 0 (the year 1900, the month January, the day 0).  A NULL
// value leaves all fields 0.  0, or -1268 for an invalid qualifier (the fields then all 0).
int32_t dttofields(int32_t fields[DTF_COUNT], const dec_t *digits, int32_t q);

#endif
