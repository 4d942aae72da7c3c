// The addresses the forwarding exports jump through, one per export (filled by the binding
// of the runtime's ordinals; empty before it).
#ifndef CLIENTRT07_RT_FORWARD_SLOTS_H
#define CLIENTRT07_RT_FORWARD_SLOTS_H

#define C07_FORWARD(name, ordinal, rtname)                                                    \
    extern "C" __attribute__((visibility("hidden"))) void *c07_fwd_##name;
#include "rt_forwards.def"
#undef C07_FORWARD

// Puts the routine that returns 0 back into every slot.
void c07_reset_forwards();

#endif
