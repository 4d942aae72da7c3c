// The wire trace (SQLIDEBUG): every SQLI buffer a connection sends or receives goes to a file
// of the process, with marks for changes of the writing thread and of the process, for
// connection events and for the client's protocol version.  The text form dumps bytes in
// hexadecimal for reading by eye; the binary form is what the trace printer decodes:
//
//     "SQLI", format version 1 (4 bytes big-endian), then records, each a 2-letter tag:
//     "CS"/"SC"  length n (4 bytes big-endian), timestamp (IEEE double, little-endian:
//                seconds since 1970 UTC with the milliseconds as a fraction), n bytes
//     "MT"       the writing thread's identity as eight lower-case hex digits
//     "CF"/"SF"  process id (4 bytes big-endian): a new process traces to its own file
//
// Records go to the file whole and gathered, many to a write: a received buffer that does
// not end its reply (in SQ_EOT) is held in memory until the next record that is not one, a
// full room (sqlidebug_room bytes), the trace's move to another file or the end of the
// process; every other record goes out at once with what was held.
//
// The buffer hooks the field I/O calls (sqlidebug_on, sqlidebug_send, sqlidebug_recv) and the
// version record of the version exchange (sqlidebug_version) are declared with the I/O in
// sqli_io.h.  Tracing never changes the sqlca or the result of a call: what goes wrong in the
// trace is said on the standard error stream, once, and the call goes on.
#ifndef CLIENTRT_SQLRT_SQLIDEBUG_H
#define CLIENTRT_SQLRT_SQLIDEBUG_H

#include <cstddef>
#include <cstdint>

// The room for held records.  Writes of a quarter of a MiB cost the file system less a byte
// than smaller ones, and a long reply is read with fewer pauses for them.
constexpr size_t sqlidebug_room = 256 * 1024;

// Reads SQLIDEBUG from the process environment and opens the process's trace file.  Once per
// process (a later change of the variable has no effect); the network set-up calls it under
// its lock, before the first connection exists.
void sqlidebug_init();

// One connection-event record: kind 0 a connection opened (SQ_CONNECT), 1 made current
// (SQ_SETCONN), 2 closed (SQ_DISCONNECT); the value is the connect, set or close kind; each
// text (null for none) is cut to 80 bytes.  Nothing while the trace is off, or for another
// kind.
void sqlidebug_connevent(int32_t kind, const char *text1, const char *text2, int32_t value);

// The connection code's name for the same record: the connection's environment text and the
// name given to the statement.
inline void sqlidebug_connrec(int32_t kind, const char *dbenv, const char *name, int32_t value)
{
    sqlidebug_connevent(kind, dbenv, name, value);
}

// Writes what is held to the file now (the end of the process does it too).
void sqlidebug_flush();

// For tests.  With the fixed clock on, the records' timestamps are 1577836800.0 (the start of
// 2020, UTC) and then a quarter second more for each record, so that a trace of the same
// exchange is the same file byte for byte; off, the real clock.
void sqlidebug_fixed_clock(bool on);
// Puts the trace back as before sqlidebug_init: files closed, table freed, trace off, clock
// real, so that the next sqlidebug_init reads the setting again.
void sqlidebug_forget();

#endif
