// Client files that a server reads or writes from inside its reply (SQ_FILE): the server
// names a file, the client opens it, sends its bytes or stores the server's, and answers
// each step with a small batch of its own.  One such file per thread is open at a time.
#ifndef CLIENTRT_SQLRT_SQLI_CLIENTFILE_H
#define CLIENTRT_SQLRT_SQLI_CLIENTFILE_H

#include <cstdint>

#include "sqlrt/wire/sqlitcb.h"

// Sub-commands of SQ_FILE.
enum : int32_t { SQLI_FILE_OPEN = 0, SQLI_FILE_CLOSE = 1, SQLI_FILE_READ = 2, SQLI_FILE_WRITE = 3 };
// Capability bit of 64-bit positions (INT8) and 32-bit chunk lengths.
constexpr uint32_t SQLI_CAP_LARGEFILE = 0x2000;
// The most bytes of one SQ_FILE_WRITE chunk the client holds at a time: a longer chunk is
// stored in slices of this size.
constexpr int32_t SQLI_FILE_SLICE = 32000;

// How the transfer opens a client file: the system's open with its own flags and mode (the
// C-runtime table's open cannot make a file owner-only).  A fuzz target points it elsewhere
// before its first input.
using sqli_cfile_open_fn = int (*)(const char *path, int flags, int mode);
extern sqli_cfile_open_fn sqli_cfile_open;

// Reads one SQ_FILE sub-command after its code, does the file operation and sends the
// answer batch (ended by SQ_EOT and flushed).  The server's reply goes on after it.
// Failures go to the server in the answer (an errno, 9 without an open file, -406, -408 for
// a message that does not end where it must, the INT8 conversion error of a position, the
// server's own number after SQ_ERR in a write); nothing is recorded in the sqlca.
void _sqg_file(sqlitcb *s);
// The size of the thread's open client file, its position kept: 0, or -1 when no file is
// open (or its size cannot be had).
int32_t sqli_file_size(sqlitcb *s, int64_t *size);
// Closes the thread's client file, if one is open.
void sqli_file_close(sqlitcb *s);

#endif
