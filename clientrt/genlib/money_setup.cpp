// Money and number set-up of a locale context.  Until the money conventions are built the
// formatting record stays cleared.
#include "core/lvx_value_seams.h"

int32_t lvx_money_setup(lvx_context *) { return 0; }
