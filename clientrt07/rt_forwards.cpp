// The exports that mean exactly what the runtime's export of the same name means: each is a
// jump through its bound address, so that the arguments (integers, doubles, stack words) and
// the result pass untouched whatever the function's signature.  Before the runtime is bound
// (or after a failed bind) the slot holds a routine that returns 0.
#include "rt_forward_slots.h"

extern "C" __attribute__((visibility("hidden"))) long c07_unbound_forward();
extern "C" long c07_unbound_forward() { return 0; }

#define C07_FORWARD(name, ordinal, rtname)                                                    \
    void *c07_fwd_##name = reinterpret_cast<void *>(&c07_unbound_forward);
#include "rt_forwards.def"
#undef C07_FORWARD

void c07_reset_forwards()
{
#define C07_FORWARD(name, ordinal, rtname)                                                    \
    c07_fwd_##name = reinterpret_cast<void *>(&c07_unbound_forward);
#include "rt_forwards.def"
#undef C07_FORWARD
}

#define C07_FORWARD(name, ordinal, rtname)                                                    \
    asm(".text\n"                                                                             \
        ".globl " #name "\n"                                                                  \
        ".type " #name ", @function\n"                                                        \
        ".p2align 4\n" #name ":\n"                                                            \
        "    jmp *c07_fwd_" #name "(%rip)\n"                                                  \
        ".size " #name ", . - " #name "\n");
#include "rt_forwards.def"
#undef C07_FORWARD
