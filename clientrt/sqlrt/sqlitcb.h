// The SQL block of a thread.
#ifndef CLIENTRT_SQLRT_SQLITCB_H
#define CLIENTRT_SQLRT_SQLITCB_H

#include <stdint.h>

#include "rt_records.h"
#include "sqlca.h"

struct strhash;

// SQL block of a thread: its status records, current connection and statement tables.
struct sqlitcb {
    int32_t w16;                    // 1 at creation
    void *cur_conn;                 // current connection, none at creation
    strhash *desc_table;            // named descriptors
    strhash *lo_cache;              // smart-large-object routine handles
    int32_t start_guard;            // 1 while a start-up error is being recorded
    uint16_t flags;                 // SQLI_FLAG_* below
    int32_t w624;                   // -1 at creation
    int32_t w628;                   // -1 at creation
    sqlca_s *sqlca;                 // owned, 116 bytes
    int32_t *sqlcode;               // owned sqlcode cell
    char *sqlstate;                 // owned, 6 bytes
    int32_t w1484;                  // -1 at creation
    int16_t req_active;             // non-zero while a request of the thread is outstanding
    char *scratch;                  // owned: outgoing text on its way to the send buffer
    int32_t scratch_cap;            // its capacity
    alltcb *back;
};

enum : uint16_t {
    SQLI_FLAG_AUTOFREE = 0x02,
    SQLI_FLAG_AUTOFREE_OFF = 0x04,
    SQLI_FLAG_DEFPREP = 0x08,
    SQLI_FLAG_CA_CLEARED = 0x80,
    SQLI_FLAG_BLANK_NOT_NULL = 0x100
};

#endif
