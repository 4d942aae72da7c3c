// The runtime's per-thread records.  Shared by every subsystem of the runtime and by the
// libraries that carry a static copy of it; a subsystem adds behaviour around these fields
// and never moves them.  The SQL block is a fixed record whose known fields keep their
// 32-bit order; the reserved stretches between them belong to the SQL runtime.
#ifndef CLIENTRT_RT_RECORDS_H
#define CLIENTRT_RT_RECORDS_H

#include <stdint.h>

#include "decimal.h"
#include "sqlca.h"

struct alltcb;
struct blkpool;
struct strhash;
struct lvx_context;

// General block.
struct gentcb {
    blkpool *msgpool;   // the thread's message-text pool (service32)
    int32_t toerrno;    // error of the last value conversion
    void *workbuf;      // owned work buffer
    int32_t flags;      // GEN_FLAG_* below
    int32_t initerr;    // general layer start-up status (-1280 marks a failure)
    int32_t lvxerrno;   // error of the last locale operation

    // Message files.
    char *msg_override;    // owned: the file named by setmsgfile
    int32_t msg_fd;        // open message file, -1 when none
    char *msg_curfile;     // owned: name of the open message file
    void *msg_index;       // owned: cached index
    int32_t msg_lastnum;   // last message number read
    char *msg_buf;         // owned: message-text buffer of service32
    int32_t msg_bufsize;
    char *msg_buf80;       // owned
    char *msg_buf160;      // owned

    int32_t fltmode;    // float exchange mode: 0 this machine's order, 1 reversed, 2 as reported

    // Value types.
    char *dec_digits;          // owned: DECIMAL digit buffer
    int32_t dec_digits_cap;
    int32_t today_flags;       // 0x2 DBTODAY being read, 0x4 in force, 0x8 absent or unusable
    int32_t today_stamp;       // quarter-hour of the last clock reading
    int32_t today_cached;      // day number rtoday returned last
    int32_t now_flags;         // current-time state; 0x20 and 0x40 are the USE_DTENV bits
    int16_t now_shift_qual;    // DBTODAY shift: INTERVAL qualifier
    dec_t now_shift;           // DBTODAY shift: INTERVAL digits
    int32_t now_today[2];      // today under a DBTODAY shift
    int16_t match_badesc;      // pattern matching met a bad escape

    alltcb *back;
};

enum : int32_t {
    GEN_FLAG_SRVCAP = 0x10,      // the current server has capability bit 0x200
    GEN_FLAG_PREC16_VAL = 0x80,  // VLM_USE_PREC_16 was exactly "1"
    GEN_FLAG_PREC16_READ = 0x100 // VLM_USE_PREC_16 has been read for this thread
};

// Operating-system block.  Its address names the client thread in the wire trace.
struct ostcb {
    int32_t start_words[4];   // 0, -1, -1, 0 at creation
    int32_t forkflag;
    void *spare;              // (void *)-1 at creation
    int32_t scratch_size;     // conversion scratch buffer
    char *scratch;            // owned
    uint8_t dbnls_mode;
    int32_t initerr;          // OS layer start-up status (-1281 marks a failure)
    alltcb *back;
};

// SQL block: the known fields at their 32-bit positions (offset in the comment), the
// stretches between them reserved for the SQL runtime.
struct sqlitcb {
    uint8_t rsv_0[16];
    int32_t w16;                    // 16: 1 at creation
    uint8_t rsv_20[8];
    void *cur_conn;                 // 28: current connection, none at creation
    strhash *desc_table;            //     named descriptors
    strhash *lo_cache;              //     smart-large-object routine handles
    uint8_t rsv_40[40];
    int32_t start_guard;            // 80: 1 while a start-up error is being recorded
    uint8_t rsv_84[520];
    uint16_t flags;                 // 604: SQLI_FLAG_* below
    uint8_t rsv_606[18];
    int32_t w624;                   // 624: -1 at creation
    int32_t w628;                   // 628: -1 at creation
    uint8_t rsv_632[148];
    sqlca_s *sqlca;                 // 780: owned, 116 bytes
    int32_t *sqlcode;               // 784: owned sqlcode cell
    char *sqlstate;                 // 788: owned, 6 bytes
    uint8_t rsv_792[692];
    int32_t w1484;                  // 1484: -1 at creation
    uint8_t rsv_1488[640];
    alltcb *back;                   // 2128
};

enum : uint16_t {
    SQLI_FLAG_AUTOFREE = 0x02,
    SQLI_FLAG_AUTOFREE_OFF = 0x04,
    SQLI_FLAG_DEFPREP = 0x08,
    SQLI_FLAG_CA_CLEARED = 0x80,
    SQLI_FLAG_BLANK_NOT_NULL = 0x100
};

// Reserved block.
constexpr int RSV_BUFFERS = 15;
struct rsvtcb {
    int32_t words[6];
    void *buffers[RSV_BUFFERS];   // owned
    alltcb *back;
};

// The root block of one thread.
struct alltcb {
    gentcb *gen;
    ostcb *os;
    sqlitcb *sqli;
    lvx_context *lvx;   // current locale context; not owned
    rsvtcb *rsv;
    void *spare;        // owned
    int16_t inited;     // 1 once CheckAlltcbInit completed the block
    alltcb *next;       // next root in the process list
};

#endif
