// What the DATETIME and INTERVAL files of the value types library share: the pair buffer of
// a value's fields, the qualifier checks and the unit tables.
#ifndef CLIENTRT_GENLIB_DT_VALUES_H
#define CLIENTRT_GENLIB_DT_VALUES_H

#include <cstdint>

#include "datetime.h"

// A value's fields as base-100 pairs, the first field first.
constexpr int32_t DT_PAIRS = 16;

// The digits of qualifier q's first field.
inline int32_t first_field_digits(int32_t q) { return TU_LEN(q) - (TU_END(q) - TU_START(q)); }

// Kinds of the checks.
enum dt_kind : int32_t { DT_KIND_DATETIME = 0, DT_KIND_INTERVAL = 1 };

// 0 for a valid qualifier word, else -1268 (also stored as the thread's conversion status).
// An INTERVAL may not run from YEAR or MONTH to DAY or later.
int32_t chkqual(int32_t kind, int32_t q);
// 0 when every field of the digits lies in its range for qualifier q, else -1263.
// `datetime` 1 for a DATETIME, 0 for an INTERVAL.
int32_t chkdtdigits(const dec_t *value, int32_t q, int32_t datetime);

// The number of pairs of qualifier q's buffer, and the base-100 exponent of its first pair.
inline int32_t dt_pair_count(int32_t q) { return (TU_LEN(q) + (TU_END(q) & 1) + 1) / 2; }
inline int32_t dt_pair_exponent(int32_t q) { return (TU_LEN(q) - TU_END(q) + 11) / 2; }
// Spreads the digits of value into pairs (DT_PAIRS of them) laid out for q: all zero for
// NULL, for no digits, or for a value whose first pair would land before the buffer.
void rdtpairs(const dec_t *value, int32_t q, uint8_t pairs[DT_PAIRS]);
// Builds value from the pairs laid out for q with a sign (1, 0, or -1 for NULL).
void rdtfrompairs(const uint8_t *pairs, int32_t q, int32_t sign, dec_t *value);

// The radix of each unit, by unit / 2: YEAR 100 (the century pair), MONTH 12, DAY 1, HOUR
// 24, MINUTE 60, SECOND 60, fraction pairs 100.
extern const int32_t dt_radix[8];
// Days of a month for the checks: 31 without a month, 29 for February without a year.
int32_t rmonthdays(int32_t month, int32_t year, bool has_month, bool has_year);

// Nonzero when USE_DTENV is "1" for the calling thread (read once per thread).
int32_t rusedtenv();

// The current local date and time as YEAR TO FRACTION(5) digits, shifted by the thread's
// DBTODAY offset (examined on the thread's first reading).
void rdtcurrent(dec_t *out);
// Examines DBTODAY for the calling thread once: a YEAR TO SECOND text gives the shift from
// the clock to it.
void dt_examine_dbtoday();
// Today's DATE under the thread's DBTODAY shift in *day; false when no shift is in force.
bool dt_shifted_today(int32_t *day);

// DATETIME digits of qualifier q of a DATE.  As rdtextend.
int32_t rdatetodt(int32_t jdate, dec_t *t, int32_t q);
// DATETIME digits of qualifier q (starting at YEAR) of a C time value.  0, or -1 when the
// clock value has no local time.
int32_t rtimetodt(int64_t time_value, int32_t q, dec_t *t);

// INTERVAL digits of qualifier q as a count of q's last unit (whole units and a fraction).
// With `upto` a unit at or after q's first, the digits are read as if q ended there.
// A qualifier may give its first field up to 24 digits, more than 64 bits hold.
using dt_wide = __int128;
struct dt_count {
    bool negative = false;
    dt_wide whole = 0;
    int32_t frac = 0;   // five fraction digits
};
dt_count dt_count_of(const dec_t *digits, int32_t q, int32_t upto);
// INTERVAL digits of qualifier q from a count of q's last unit.  0, or -1265 (the first
// field overflows; the target is NULL).
int32_t dt_from_count(const dt_count &c, dec_t *target, int32_t q);
// The same through DECIMAL counts.
void invtodec(const dec_t *digits, int32_t q, dec_t *count);
int32_t dectoinv(const dec_t *count, dec_t *target, int32_t q);

// DATETIME digits d (qualifier a) plus INTERVAL digits i (qualifier b) into r with a's
// qualifier.  0, -1266, -1267 or -1268 (r NULL on error).
int32_t rdtaddinv(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r);
// The same sum carried pair by pair, for any pair of qualifiers (what rdtaddinv's shorter
// way is checked against).
int32_t rdtaddinv_pairs(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r);
// DATETIME digits d1 (qualifier a) minus d2 (qualifier b) into INTERVAL digits r of
// qualifier q.  0 or the error.
int32_t rdtsub(const dec_t *d1, int32_t a, const dec_t *d2, int32_t b, dec_t *r, int32_t q);
// INTERVAL times or divided by a DECIMAL, into r's qualifier.  0 or the error.
int32_t invmuldec(const intrvl_t *i, const dec_t *x, intrvl_t *r);
int32_t invdivdec(const intrvl_t *i, const dec_t *x, intrvl_t *r);

#endif
