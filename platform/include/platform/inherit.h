/* Descriptors that a process hands to a program it starts: a pipe whose read end survives
   the start of another program, the test of what a descriptor number names, the mark that
   keeps a descriptor out of started programs, and the private file that a diagnostic dump
   goes to. */
#ifndef PLATFORM_INHERIT_H
#define PLATFORM_INHERIT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A pipe of `size` bytes: fds[0] the read end, left open in programs started later; fds[1]
   the write end, closed in them.  0, or -1 with errno set. */
int plat_pipe_inheritable(int fds[2], unsigned int size);
/* 1 when fd is an open descriptor of a pipe, else 0. */
int plat_fd_is_pipe(int fd);
/* inherit 0 closes fd in programs started later, 1 leaves it open in them.  0, or -1 with
   errno set. */
int plat_fd_set_inherit(int fd, int inherit);
/* Opens path as a stream for writing, truncated, that only its owner may read or write:
   created 0600 when missing, never through a symbolic link and only when it is a regular
   file.  The stream, or null with errno set. */
FILE *plat_fopen_trunc_private(const char *path);

#ifdef __cplusplus
}
#endif

#endif
