// What the fuzz targets of the text readers share: the runtime started on the first input,
// with the settings that would bend the readers' conventions removed from the environment,
// so a run follows the default locale whatever the environment it was started in says.
#ifndef CLIENTRT_GENLIB_FUZZ_TEXT_FUZZ_START_H
#define CLIENTRT_GENLIB_FUZZ_TEXT_FUZZ_START_H

#include "core/tcb.h"

#include <cstdlib>
#include <initializer_list>

namespace text_fuzz {

// locales_dir, when given, is where the generated locales are read unless the environment
// names a place already.
inline void start_once(std::initializer_list<const char *> cleared,
                       const char *locales_dir = nullptr)
{
    static bool attached = false;
    if (attached)
        return;
    for (const char *v : cleared)
        unsetenv(v);
    if (locales_dir != nullptr)
        setenv("VELMORTADIR", locales_dir, 0);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    attached = true;
}

} // namespace text_fuzz

#endif
