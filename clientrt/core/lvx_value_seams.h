// What loading a locale context needs of the value types.  The binding calls these at
// fixed points of a load; the value-types library (genlib) implements them, each in the
// file of the value type it belongs to.
#ifndef CLIENTRT_CORE_LVX_VALUE_SEAMS_H
#define CLIENTRT_CORE_LVX_VALUE_SEAMS_H

#include <cstdint>

#include "core/lvx_env.h"

struct zq_tm;

// Chooses the context's date format and field order (DBDATE, ZQ_DATE or the locale) into
// its settings, after the date-format fields were cleared; 0 or the negative code of the
// choice, which fails the load.
int32_t lvx_choose_date_format(lvx_context *ctx);

// Fills the context's DATETIME format table when USE_DTENV is set; leaves it empty
// otherwise.  0 or a negative code.
int32_t lvx_build_dt_formats(lvx_context *ctx);
// Frees the entries of the context's DATETIME format table and clears them.
void lvx_free_dt_formats(lvx_context *ctx);

// Sets up the money and number formatting of the context for the calling thread, after
// the context was loaded.  0 or a negative code.
int32_t lvx_money_setup(lvx_context *ctx);

// The current local date as month, day and year (century x 100 + year); 0 or -1.
int32_t lvx_current_mdy(int16_t mdy[3]);

// The local broken-down time of the current clock; 0 or -1.
int32_t lvx_current_tm(zq_tm *out);

#endif
