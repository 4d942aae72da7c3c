// The addresses the forwarding exports call through, one per export (filled by the binding
// of the runtime's ordinals; empty before it).
#ifndef CLIENTRT07_RT_FORWARD_SLOTS_H
#define CLIENTRT07_RT_FORWARD_SLOTS_H

#define C07_FORWARD(name, ordinal, rtname)                                                    \
    extern "C" __attribute__((visibility("hidden"))) void *c07_fwd_##name;
#include "rt_forwards.def"
#undef C07_FORWARD

// Empties every slot: a forwarder with an empty slot answers 0.
void c07_reset_forwards();

#endif
