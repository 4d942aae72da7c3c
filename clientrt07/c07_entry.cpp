// The library's entry (attach and detach), its shutdown protection and the replacement of
// C-runtime functions that it shares with the runtime.
#include "c07_internal.h"

#include <atomic>

namespace {

std::atomic<bool> attached{false};

// Process detach: from then on, when the free routine the table holds belongs to no loaded
// module any more, every C-runtime call of the library answers 0 instead of jumping there.
void reset_if_free_gone()
{
    if (!crtv_free_callable())
        crtv_reset();
}

int32_t detach_work()
{
    if (attached.exchange(false))
        reset_if_free_gone();
    return 1;
}

} // namespace

bool c07_attached() { return attached.load(); }

// Process attach fills the table from the C runtime; process detach (once) and thread detach
// protect it against a free routine that went away.  Every reason succeeds.
extern "C" int32_t clientrt07_dllmain(void *, int32_t reason, void *)
{
    switch (reason) {
    case C07_PROCESS_ATTACH:
        attached.store(true);
        crtv_fill();
        crtv_set_exit_work(&detach_work);
        break;
    case C07_PROCESS_DETACH:
        detach_work();
        break;
    case C07_THREAD_DETACH:
        reset_if_free_gone();
        break;
    default:
        break;
    }
    return 1;
}

// Replaces slot `slot` (0..67) of this library's C-runtime table and then of the runtime's,
// so that both call the same function: for slot 0 the mode is the stream mode, for slot 9 the
// errno mode, and for slot 67 the function is called with this library's exit hook (which
// runs the process-detach work).  0, or -1 for a slot out of range or a null function, and
// then nothing changes in either table.
extern "C" VLM_API int32_t _velmcexp(int32_t slot, void *fn, int32_t mode)
{
    if (c07_crtv_replace(slot, fn, mode) != 0)
        return -1;
    if (c07_rt._velmcexp != nullptr)
        c07_rt._velmcexp(slot, fn, mode);
    return 0;
}
