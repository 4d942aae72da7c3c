// Host names: the socket library's start-up state.  This system's resolver needs no
// start-up call, so starting and releasing only keep the mark.
#include "oslib/host_names.h"

#include <atomic>

namespace {
std::atomic<bool> g_sock_started{false};
}

bool sock_lib_started() { return g_sock_started.load(); }

void sock_lib_release() { g_sock_started.store(false); }
