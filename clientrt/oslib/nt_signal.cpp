// A Unix-style table of signal handlers, kept by the runtime for the network layer.
#include "oslib/vlmos.h"

#include <atomic>

namespace {
std::atomic<nt_sighandler> nt_sigtab[NT_NSIG];
}

void nt_sig_default(int) {}
void nt_sig_ignore(int) {}

// Stores the handler for the signal: null stores the default disposition, the value 1 the
// ignore disposition.  The previous slot value (null for an empty slot); a signal number
// outside 0..49 changes nothing and gives null.
nt_sighandler NT_signal(int sig, nt_sighandler handler)
{
    if (sig < 0 || sig >= NT_NSIG)
        return nullptr;
    nt_sighandler h = handler;
    if (h == nullptr)
        h = &nt_sig_default;
    else if (h == NT_SIG_IGN_VALUE)
        h = &nt_sig_ignore;
    return nt_sigtab[sig].exchange(h);
}
