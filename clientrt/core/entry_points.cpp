// Entry functions of the export table that do their own small work.
#include "oslib/crt_vector.h"
#include "sqliapi.h"

// Kinds 2 and 3 are memory the runtime allocated for the caller; other kinds are not the
// runtime's to free.
extern "C" VLM_API void SqlFreeMem(void *ptr, int32_t kind)
{
    if ((kind == 2 || kind == 3) && ptr != nullptr)
        crtv_free(ptr);
}
