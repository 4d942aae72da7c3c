/* Questions about files that the kit asks before it trusts them: the canonical absolute
   form of a path, and whether anyone but the file's owner may change it. */
#ifndef PLATFORM_FILE_CHECKS_H
#define PLATFORM_FILE_CHECKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The absolute path of an existing file or directory, symbolic links and "." and ".."
   resolved, into out: its length, or 0 when the path does not exist or the answer does not
   fit `size` (out is then empty).  The process's current directory is not changed. */
uint32_t plat_full_path(const char *path, char *out, uint32_t size);

/* 1 when the file opened as fd under the name path can be trusted to hold what its owner
   wrote: a regular file owned by the process's user or by root that neither its group nor
   others may write, which the name still leads to, in folders (every one up to the root,
   links resolved) of the process's user or root that neither their group nor others may
   write unless they are sticky; 0 otherwise.  The file checked is the one opened. */
int plat_fd_owner_writes_only(int fd, const char *path);

/* Opens path for reading when plat_fd_owner_writes_only holds for the file opened: the
   descriptor (closed in started programs), or -1 with errno set (EPERM for a file that
   others may change or that lies where others may replace it). */
int plat_open_owner_writes_only(const char *path);

/* 1 when plat_open_owner_writes_only would open the file; 0 otherwise, also when it does not
   exist.  Only an answer about the file as it is now: a reader opens it with
   plat_open_owner_writes_only. */
int plat_file_owner_writes_only(const char *path);

#ifdef __cplusplus
}
#endif

#endif
