// Message texts handed to sibling libraries and the table of texts filled from the message
// files.
#ifndef CLIENTRT_CORE_MSGTEXT_H
#define CLIENTRT_CORE_MSGTEXT_H

#include <cstdint>

#include "vlmmsg.h"

struct blkpool;

// One row of a text table: where to store the text of `number`.  A row with a null address
// ends the table.
struct msgtab {
    const char **text;
    int32_t number;
};

// service32: the text of a message without its line end, copied into the calling thread's
// message pool; null without a thread block or when the text cannot be had.
char *msgtext_copy(int32_t number);
// Stores the text of each row's number through its address; stops at the first number
// without a text and returns it; 0 when every row was filled.
int32_t msgtab_fill(msgtab *table);
// msgtab_fill on the built-in table (32766, 1202, 1203, 1204), whose rows hold built-in
// texts until they are filled.
int32_t msgtab_fill_default();
const msgtab *msgtab_default();
// The calling thread's message pool (null without a thread block), and its replacement
// (0; -1 without a thread block).
blkpool *msgpool_get();
int32_t msgpool_set(blkpool *pool);
// Frees every pool that service32 made and puts the built-in table back on its built-in
// texts.  Only for process detach, once no thread block refers to a pool.
void msgtext_pools_free();

#endif
