// The check of a fuzz target's promise: a broken one names itself and ends the run as a
// fault would, so that the fuzzer keeps the input.
#ifndef KIT_FUZZ_CHECK_H
#define KIT_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

#endif
