// The library's environment lists.  None is cached until connections build them.
#include "core/env_lists.h"

void env_lists_free() {}
