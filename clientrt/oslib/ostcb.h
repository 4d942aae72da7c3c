// The operating-system block of a thread.
#ifndef CLIENTRT_OSLIB_OSTCB_H
#define CLIENTRT_OSLIB_OSTCB_H

#include <stdint.h>

#include "rt_records.h"

// Operating-system block.  Its address names the client thread in the wire trace.
struct ostcb {
    int32_t start_words[4];   // 0, -1, -1, 0 at creation
    int32_t forkflag;
    void *spare;              // (void *)-1 at creation
    int32_t scratch_size;     // conversion scratch buffer
    char *scratch;            // owned
    uint8_t dbnls_mode;
    // Copies of the runtime's class and case tables, taken when the block is made.
    uint8_t char_class[258];
    uint8_t lower_case[256];
    uint8_t upper_case[256];
    int32_t initerr;          // OS layer start-up status (-1281 marks a failure)
    alltcb *back;
};

#endif
