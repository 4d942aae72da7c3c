// The DATETIME format table of a locale context.  Until DATETIME text is built the table
// stays empty, as it does without USE_DTENV.
#include "core/lvx_value_seams.h"

int32_t lvx_build_dt_formats(lvx_context *) { return 0; }
