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

/* 1 when the file can be trusted to hold what its owner wrote: a regular file owned by the
   process's user or by root that neither its group nor others may write; 0 otherwise, also
   when it does not exist. */
int plat_file_owner_writes_only(const char *path);

#ifdef __cplusplus
}
#endif

#endif
