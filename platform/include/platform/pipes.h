/* Anonymous pipes to a started program and the program's start and end, over this system's
   pipes and processes.  Every descriptor made here is closed in programs started later, so a
   started program gets exactly the three standard descriptors it is given.  Writes never
   raise SIGPIPE: a write to a pipe whose reader has gone fails with EPIPE.  Failures return
   -1 with errno set. */
#ifndef PLATFORM_PIPES_H
#define PLATFORM_PIPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A pipe: fds[0] the read end, fds[1] the write end.  0 or -1. */
int plat_pipe_private(int fds[2]);
/* Reads up to n bytes (interrupted reads are repeated): the count, 0 at the end of the
   pipe (its writer has gone), -1. */
int32_t plat_pipe_read(int fd, void *buf, int32_t n);
/* Writes all n bytes (short and interrupted writes are repeated): n, or -1 (EPIPE when the
   reader has gone). */
int32_t plat_pipe_write(int fd, const void *buf, int32_t n);
/* Closes a descriptor; 0 or -1. */
int plat_pipe_close(int fd);

/* Starts the program argv[0] with the arguments argv (ended by a null entry), the
   descriptors in_fd, out_fd and err_fd as its standard input, output and error (and no
   other descriptor of the caller's), the
   environment and current directory of the caller, the default action for every signal,
   and, when detached is nonzero, in a session of its own (no controlling terminal).  The
   process id into *pid.  0 or -1 (the program cannot be run). */
int plat_spawn(const char *const argv[], int in_fd, int out_fd, int err_fd, int detached,
               int32_t *pid);
/* Collects a started program that has ended, without waiting: 1 when it had ended (its exit
   status into *status when not null), 0 while it runs, -1 (no such child). */
int plat_reap(int32_t pid, int *status);

/* The program a command name stands for: a name holding a '/' as it is, else the first
   directory of PATH (an empty entry is the current directory) that holds a regular file of
   that name which may be run, joined with the name, into buf (size bytes with the ending
   zero).  0, or -1 with errno ENOENT (none found) or ENAMETOOLONG (the path does not fit). */
int plat_find_program(const char *name, char *buf, int32_t size);
/* plat_spawn for the program a command name stands for (plat_find_program), attached: -1
   with errno ENOENT when no program of that name is found, or the start's own error. */
int plat_spawn_path(const char *const argv[], int in_fd, int out_fd, int err_fd, int32_t *pid);
/* Waits until a started program ends and collects it: 0 when it exited, its exit status
   into *code; 1 when a signal ended it, the signal's number into *code; -1 (no such child). */
int plat_wait(int32_t pid, int *code);

#ifdef __cplusplus
}
#endif

#endif
