// The request writers: one operation per client message, each appending its message to the
// send buffer of the thread's current connection.  None ends the batch or reads a reply;
// the round trip of the reply loop does both.  Without a current connection nothing is
// written (and a writer that can fail returns -1).
#ifndef CLIENTRT_SQLRT_WIRE_SQLI_REQUESTS_H
#define CLIENTRT_SQLRT_WIRE_SQLI_REQUESTS_H

#include <atomic>
#include <cstdint>

#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "vlmdefs.h"

// Longest text a message carries: its length is a 2-byte unsigned field.
constexpr int32_t SQLI_TEXT_MAX = 65535;

// Process-wide settings read by the writers and the round trip.
extern int16_t OptMsg;        // 1: requests that allow it wait for the next batch
extern int16_t FetBufSize;    // fetch buffer size (4096 at load)
extern int16_t FetArrSize;    // fetch-array size (0 at load)

// The fetch sizes as the runtime reads them: FETCH lowers the fetch-array size on any
// thread, so every read and write inside the runtime is atomic.
inline int16_t sqli_fetbuf_size() { return std::atomic_ref<int16_t>(FetBufSize).load(std::memory_order_relaxed); }
inline int16_t sqli_fetarr_size() { return std::atomic_ref<int16_t>(FetArrSize).load(std::memory_order_relaxed); }
inline void sqli_fetarr_lower(int16_t size) { std::atomic_ref<int16_t>(FetArrSize).store(size, std::memory_order_relaxed); }

// Messages made of their code alone.
void _sqs_scroll(sqlitcb *s);
void _sqs_hold(sqlitcb *s);
void _sqs_autofree(sqlitcb *s);
void _sqs_open(sqlitcb *s);
void _sqs_reoptopen(sqlitcb *s);
void _sqs_ndescribe(sqlitcb *s);
void _sqs_ndesc_id(sqlitcb *s);
void _sqs_wantdone(sqlitcb *s);
void _sqs_dblist(sqlitcb *s);
void _sqs_execute(sqlitcb *s);
void _sqs_release(sqlitcb *s);
void _sqs_exselect(sqlitcb *s);
void _sqs_dbclose(sqlitcb *s);
void _sqs_close(sqlitcb *s);
void _sqs_begin(sqlitcb *s);
void _sqs_begin_norepl(sqlitcb *s);
void _sqs_cmmtwork(sqlitcb *s);
void _sqs_exproc(sqlitcb *s);

// SQ_CURNAME with the block's name (_SQCname; a null name is sent empty).
void _sqs_curname(const _vlm_cursor *cursor, sqlitcb *s);
// SQ_COMMAND: the parameter count and the pieces (a null-terminated list) joined into one
// text.  0; -460 when a piece is over 65535 bytes or the whole reaches 65536 (nothing
// written); the locale error of a piece that does not convert (nothing written); -406.
int32_t _sqs_command(const char *const *pieces, int32_t nparams, sqlitcb *s);
// SQ_PREPARE: the count of '?' characters and the text without trailing blanks.  0, or -1
// with the error recorded and nothing written: -202 for a character the client locale
// cannot step over, -460 for a text of 65536 bytes or more, the locale error of a text
// that does not convert.
int32_t _sqs_prepare(const char *text, sqlitcb *s);
// SQ_DBOPEN: the database name and the exclusive flag.  0, or -460 for a name too long for
// its length field (nothing written).
int32_t _sqs_dbopen(const char *name, int32_t exclusive, sqlitcb *s);
// SQ_RBWORK with its short 0.
void _sqs_rbwork(sqlitcb *s);
// SQ_RELCOLL with the collection handle.
void _sqs_relcoll(int32_t handle, sqlitcb *s);
// SQ_COMMAND with the contents of a procedure file (CREATE PROCEDURE FROM).  0; -461 for a
// name of 261 bytes or more, a file that cannot be opened or sized, or one over 65536
// bytes; -463 when it cannot be read or converted; -462 when it cannot be closed; -406.
int32_t _sqs_procfile(const char *filename, sqlitcb *s);
// SQ_PUPDATE: the id and a name list.  0, or -460 for a name too long (the message is then
// cut short: the caller abandons the request).
int32_t _sqs_pupdate(int32_t id, const char *const *names, sqlitcb *s);
// Each text of a null-terminated list as a string, then a short 0.  0 or -460 as above.
int32_t _sqs_namelist(const char *const *names, sqlitcb *s);
// The texts of a null-terminated list joined by one blank as one string; a short 0 for no
// list.  0, or -460 when the joined text is too long (nothing written).
int32_t _sqs_textlist(const char *const *texts, sqlitcb *s);

extern "C" {
// SQ_ID with the statement id.
VLM_API void _sqs_id(int32_t id, sqlitcb *s);
// SQ_NFETCH: the fetch buffer size, and FetArrSize when the server takes fetch arrays.
VLM_API void _sqs_fetch(int32_t bufsize, sqlitcb *s);
// SQ_SFETCH: scroll type, row position, fetch buffer size.
VLM_API void _sqs_sfetch(int32_t scrolltype, int32_t position, int32_t bufsize, sqlitcb *s);
// The addresses of the three process settings.
VLM_API int16_t *fnOptMsg(void);
VLM_API int16_t *fnFetBufSize(void);
VLM_API int16_t *fnFetArrSize(void);
}

#endif
