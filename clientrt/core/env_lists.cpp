// The library's environment lists.  None is cached until connections build them.
#include "core/env_lists.h"

#include "core/cfg_getenv.h"

void env_lists_free() { cfg_settings_free(); }
