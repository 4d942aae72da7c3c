// Configuration lookup: the process environment.
#include "core/cfg_getenv.h"

#include "oslib/crt_vector.h"

extern "C" VLM_API char *vlm_getenv(const char *name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    return crtv_getenv(name);
}
