// Fast-path routine calls: the request writers of a lookup and an execution, and the reply
// readers the reply loop hands SQ_GETROUTINE, SQ_FPROUTINE and SQ_FPARAM.  For the length of
// one call a reply context hangs on the scratch statement block (_SQCcls); a reply that
// finds none is not ours to read, and ends the connection.
#ifndef CLIENTRT_SQLRT_SQLI_FASTPATH_H
#define CLIENTRT_SQLRT_SQLI_FASTPATH_H

#include <cstdint>

#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "vlmfparam.h"

// The reply context of one lookup (mode 0) or execution (mode 1).
struct sqli_fp_context {
    tq_fparam *fparam;   // the record the SQ_FPARAM reply fills, or null
    int32_t handle;      // the routine handle received
    int16_t mode;
    int16_t got_handle;  // 1 once the handle reply came
};
enum : int16_t { SQLI_FP_LOOKUP = 0, SQLI_FP_EXECUTE = 1 };

// Connection capability bits the readers look at.
enum : uint32_t {
    SQLI_CAP_FP_TYPEHDR = 0x4,    // returned values of extended types carry two more shorts
    SQLI_CAP_FP_LONGENTRY = 0x8   // parameter entries carry length, precision and scale
};

// SQ_GETROUTINE: the signature text (prepared as an outgoing statement text) and the
// want-description short.  0, or the error recorded with nothing written: -460 for a text
// over 65535 bytes, the locale error of a text that does not convert, -406.
int32_t _sqs_getroutine(const char *signature, int32_t want_description, sqlitcb *s);
// SQ_EXFPROUTINE: handle, argument count, 1 when a parameter record goes with it.
void _sqs_exfproutine(int32_t handle, int32_t nargs, int32_t with_fparam, sqlitcb *s);
// SQ_FPARAM: funcState as INT8, request, isDone as one byte.
int32_t _sqs_fparam(const tq_fparam *fp, sqlitcb *s);

// The readers, after the message code.  Each returns 0, or -1 when the connection was
// dropped (a reply without a context, a count or value the stream cannot stay in step
// with).
int32_t _sqg_getroutine(_vlm_cursor *cursor, sqlitcb *s);
int32_t _sqg_fparam(_vlm_cursor *cursor, sqlitcb *s);
int32_t _sqg_fproutine(_vlm_cursor *cursor, sqlitcb *s);
// One returned value into item (null, or store false: read and discarded).  0, or -1 as
// above.
int32_t _sqg_fpvalue(sqlvar_struct *item, bool store, sqlitcb *s);


#endif
