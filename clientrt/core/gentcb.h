// The general block of a thread: message files and the value types' per-thread state.
#ifndef CLIENTRT_CORE_GENTCB_H
#define CLIENTRT_CORE_GENTCB_H

#include <stdint.h>

#include "decimal.h"
#include "rt_records.h"

struct blkpool;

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
    void *match_cache;         // the evaluator's last compiled MATCHES/LIKE pattern

    alltcb *back;
};

enum : int32_t {
    GEN_FLAG_SRVCAP = 0x10,      // the current server has capability bit 0x200
    GEN_FLAG_PREC16_VAL = 0x80,  // VLM_USE_PREC_16 was exactly "1"
    GEN_FLAG_PREC16_READ = 0x100 // VLM_USE_PREC_16 has been read for this thread
};

#endif
