// Unix-shaped file calls over the platform's Win32-shaped files: descriptors are file
// handles, flags are the C runtime's open flags (platform/crt.h numbering), and a failure
// sets the C runtime's error number through NT_maperrno.  An unexpected Win32 failure is
// reported through the C-runtime table's printf as "<call>: w32ec=<code> at nt_filio:<line>".
#ifndef CLIENTRT_OSLIB_NT_FILES_H
#define CLIENTRT_OSLIB_NT_FILES_H

#include <cstdint>

#include "vlmpaths.h"

// The C error number for a Win32 error code; 0 for a code the table does not know.
int32_t NT_maperrno(uint32_t w32);
// Sets the C runtime's error number for a Win32 error code (EIO when NT_maperrno gives 0, so
// that a failure never leaves 0) and returns it.
int32_t nt_set_errno(uint32_t w32);

// Opens `path` with the C runtime's open flags (access, create, exclusive, truncate,
// append); a leading '*' opens without buffering, a second one also asks for overlapped I/O
// and opens an existing file only.  The descriptor, or -1 with the error number set
// (reported unless it is ENOENT).
int NT_open(const char *path, int flags);
// Reads or writes up to count bytes: the count moved, or -1 with the error number set
// (reported unless it is EBADF).  NT_write sends descriptors 1 and 2 to the process's
// standard output and error handles.
int NT_read(int fd, void *buf, unsigned int count);
int NT_write(int fd, const void *buf, unsigned int count);
// 0, or -1 with the error number set (reported unless it is EBADF).
int NT_close(int fd);

#endif
