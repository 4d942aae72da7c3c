/* Files in the shape of the Win32 file calls, over this system's descriptors.  A handle is a
   descriptor; failures set the calling thread's last error (plat_get_last_error) to a Win32
   error code taken from one translation table of this system's error numbers, so that a
   failed call never leaves the last error 0.

   What this system has no counterpart for: sharing modes are accepted and not enforced
   (files are always shared); "no buffering" makes writes synchronous (O_DSYNC) instead of
   bypassing the cache, so that callers need no aligned buffers; overlapped I/O is accepted
   and runs synchronously. */
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t plat_handle;
#define PLAT_INVALID_HANDLE ((plat_handle)-1)

/* Access rights; 0 asks only whether the path exists. */
#define PLAT_GENERIC_READ 0x80000000u
#define PLAT_GENERIC_WRITE 0x40000000u

#define PLAT_FILE_SHARE_READ 0x1u
#define PLAT_FILE_SHARE_WRITE 0x2u

/* Creation dispositions. */
#define PLAT_CREATE_NEW 1u        /* fails with 80 when the file exists */
#define PLAT_CREATE_ALWAYS 2u     /* creates or truncates */
#define PLAT_OPEN_EXISTING 3u
#define PLAT_OPEN_ALWAYS 4u       /* opens or creates */
#define PLAT_TRUNCATE_EXISTING 5u /* needs PLAT_GENERIC_WRITE (else 87) */

/* Attributes and flags. */
#define PLAT_FILE_ATTRIBUTE_NORMAL 0x80u
#define PLAT_FILE_FLAG_BACKUP_SEMANTICS 0x02000000u /* allows opening a directory */
#define PLAT_FILE_FLAG_NO_BUFFERING 0x20000000u
#define PLAT_FILE_FLAG_OVERLAPPED 0x40000000u

/* Origins of plat_set_file_pointer. */
#define PLAT_FILE_BEGIN 0u
#define PLAT_FILE_CURRENT 1u
#define PLAT_FILE_END 2u
#define PLAT_INVALID_SET_FILE_POINTER 0xFFFFFFFFu

/* Standard handles. */
#define PLAT_STD_INPUT_HANDLE ((uint32_t)-10)
#define PLAT_STD_OUTPUT_HANDLE ((uint32_t)-11)
#define PLAT_STD_ERROR_HANDLE ((uint32_t)-12)

/* Win32 error codes this layer sets. */
#define PLAT_ERROR_FILE_NOT_FOUND 2
#define PLAT_ERROR_PATH_NOT_FOUND 3
#define PLAT_ERROR_TOO_MANY_OPEN_FILES 4
#define PLAT_ERROR_ACCESS_DENIED 5
#define PLAT_ERROR_INVALID_HANDLE 6
#define PLAT_ERROR_NOT_ENOUGH_MEMORY 8
#define PLAT_ERROR_SHARING_VIOLATION 32
#define PLAT_ERROR_FILE_EXISTS 80
#define PLAT_ERROR_INVALID_PARAMETER 87
#define PLAT_ERROR_BROKEN_PIPE 109
#define PLAT_ERROR_BUFFER_OVERFLOW 111
#define PLAT_ERROR_DISK_FULL 112
#define PLAT_ERROR_PATH_BUSY 148
#define PLAT_ERROR_DIRECTORY 267
#define PLAT_ERROR_IO_DEVICE 1117
#define PLAT_ERROR_INVALID_USER_BUFFER 1784

/* Opens or creates `path`.  A directory opens only with PLAT_FILE_FLAG_BACKUP_SEMANTICS (its
   access rights are checked, the handle reads nothing).  PLAT_INVALID_HANDLE on failure. */
plat_handle plat_create_file(const char *path, uint32_t access, uint32_t share,
                             uint32_t disposition, uint32_t flags);

/* Reads up to n bytes; *done receives the count (0 at the end of the file).  1, or 0 on
   failure (*done 0). */
int plat_read_file(plat_handle h, void *buf, uint32_t n, uint32_t *done);

/* Writes n bytes (retrying short writes); *done receives the count written.  1 or 0. */
int plat_write_file(plat_handle h, const void *buf, uint32_t n, uint32_t *done);

/* Moves the position: the low 32 bits of the new position, or
   PLAT_INVALID_SET_FILE_POINTER with the last error set (0 in the last error when that is
   the true low word of a position).  `high`, when not null, carries the high 32 bits of the
   distance in and of the position out. */
uint32_t plat_set_file_pointer(plat_handle h, int32_t distance, int32_t *high, uint32_t origin);

/* Ends the file at the current position.  1 or 0. */
int plat_set_end_of_file(plat_handle h);

/* Closes a handle.  1, or 0 (6 for a handle that is not open). */
int plat_close_handle(plat_handle h);

/* The process's standard input, output or error handle; PLAT_INVALID_HANDLE with 6 when it
   is closed, with 87 for another number. */
plat_handle plat_get_std_handle(uint32_t which);

/* The Win32 error code for one of this system's error numbers (the table every call of this
   layer uses).  Never 0: numbers without a counterpart give PLAT_ERROR_IO_DEVICE. */
uint32_t plat_win32_error_of(int sys_errno);

/* Finds an existing path whose components may differ from `path` in ASCII case only (the
   exact name wins when it exists).  Writes it to out and returns its length; 0 when there
   is none or it does not fit `size`. */
uint32_t plat_find_path_nocase(const char *path, char *out, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
