// The shared library's attach and detach: the loader runs these when the library is mapped
// into and out of a process.  Static copies of the runtime call clientrt_dll_main instead.
#include "core/tcb.h"

namespace {

__attribute__((constructor)) void clientrt_attach() { clientrt_dll_main(RT_PROCESS_ATTACH); }

__attribute__((destructor)) void clientrt_detach() { clientrt_dll_main(RT_PROCESS_DETACH); }

} // namespace
