// The date-format choice of a locale context.  Until DATE text is built the context keeps
// its date-format fields cleared.
#include "core/lvx_value_seams.h"

int32_t lvx_choose_date_format(lvx_context *) { return 0; }
