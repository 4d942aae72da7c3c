// Configuration lookup.
#ifndef CLIENTRT_CORE_CFG_GETENV_H
#define CLIENTRT_CORE_CFG_GETENV_H

#include "sqliapi.h"

extern "C" {
// The value of a configuration variable, or null when no source sets it.
VLM_API char *vlm_getenv(const char *name);
}

#endif
