// The association layer's debug dump: VELMORTAASFDBG picks the record categories, the
// options and the file; the records go to that file or to the standard error stream.
#ifndef CLIENTRT_NET_ASF_DEBUG_H
#define CLIENTRT_NET_ASF_DEBUG_H

#include <cstdint>
#include <ctime>

#include "net/asf.h"

// Categories and options.
constexpr uint32_t ASF_DBG_E = 0x01;
constexpr uint32_t ASF_DBG_C = 0x02;
constexpr uint32_t ASF_DBG_O = 0x04;
constexpr uint32_t ASF_DBG_S = 0x10;
constexpr uint32_t ASF_DBG_ALL = 0x17;
constexpr uint32_t ASF_DBG_OPT_LINE = 0x02;
constexpr uint32_t ASF_DBG_OPT_TIME = 0x04;

// Record types and directions.
enum : int32_t { ASF_DBG_COMMENT = 0, ASF_DBG_BUFFER = 1, ASF_DBG_SVCEXEC = 2,
                 ASF_DBG_ERROR = 3 };
enum : int32_t { ASF_DBG_IN = 0, ASF_DBG_OUT = 1, ASF_DBG_NA = 2 };

// The length a call block counts as in a record.
constexpr int32_t ASF_DBG_CALLCTL_LEN = 456;

// Reads VELMORTAASFDBG into the process block's settings.  0, -2 when the settings cannot be
// allocated, or -1 without a process block or for an invalid value (after its message on the
// standard error stream).
int32_t asf_dbg_init();
// Closes the dump file and frees the settings of the process block.
void asf_dbg_term();
// Writes one record when cats meets the mask.  data: the comment text, the rscbufctl, the
// call block or two 32-bit words (asfcode, oserr).  A buffer is written only for an
// established association: before that its buffers carry the connect exchange.  0 (also
// when nothing is written), -1 without a process block.
int32_t asf_dbg_record(uint32_t cats, const asf_assoc *a, int32_t direction, int32_t type,
                       const void *data, const char *file, int32_t line);
// Whether cats meets the mask (0 without a process block).
int32_t asf_dbg_enabled(uint32_t cats);
// "bufReg  Failed!..." (which non-zero) or "bufGet  Failed!..." on the standard error stream.
void asf_buf_fail_msg(int32_t which);

// The clock of the dump's time texts: fills the local time; tests replace it (null: the
// system's).
using asf_dbg_clock_fn = void (*)(std::tm *out);
void asf_dbg_clock_set(asf_dbg_clock_fn fn);
// The settings now in force: category mask, option mask, and whether a file is the output.
struct asf_dbg_view {
    uint32_t cats;
    uint32_t opts;
    int32_t to_file;
};
int32_t asf_dbg_settings(asf_dbg_view *out);

#endif
