/* Local stream sockets (AF_UNIX) named by a path, for transports between processes of one
   computer, and the private folder they live in.  Every descriptor made here is closed in
   programs started later; writes never raise SIGPIPE.  Failures return -1 with errno set. */
#ifndef PLATFORM_LOCAL_SOCKETS_H
#define PLATFORM_LOCAL_SOCKETS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The longest socket path this system takes, without its terminator. */
int32_t plat_local_path_max(void);
/* The caller's own folder for local sockets: "velmkit-pipes" in $XDG_RUNTIME_DIR when that
   is an absolute path, else "/tmp/velmkit-pipes-UID".  The length written, or 0 when it
   does not fit size. */
int32_t plat_local_default_dir(char *out, uint32_t size);
/* Makes the folder at path (0700) when it is missing; 0 when it is a folder (not a link)
   owned by the caller that no one else may write to, else -1 (EACCES for a folder of
   another user or writable by others, ENOTDIR). */
int plat_local_private_dir(const char *path);
/* Listens at path with room for backlog pending connections.  A socket file left there by
   an earlier listener of the caller's own that no one listens on any more is replaced; a
   live listener gives EADDRINUSE, a file of another user or of another kind EACCES.  The
   socket file admits every local user (0666).  The descriptor, or -1. */
int plat_local_listen(const char *path, int32_t backlog);
/* Connects to the socket at path without waiting for room: ECONNREFUSED when no one
   listens, EAGAIN when the listener's backlog is full, ENOENT when there is no socket.  The
   descriptor (blocking), or -1. */
int plat_local_connect(const char *path);
/* Waits for the next connection on a listening descriptor; the peer's user, group and
   process ids into the pointers that are not null.  The descriptor, or -1. */
int plat_local_accept(int fd, int32_t *uid, int32_t *gid, int32_t *pid);
/* The user id the calling process runs as, to compare with a peer's. */
int32_t plat_local_euid(void);
/* Sends all n bytes: n, or -1 (EPIPE when the peer has gone). */
int32_t plat_local_send(int fd, const void *buf, int32_t n);
/* Receives up to n bytes: the count, 0 when the peer has closed, -1. */
int32_t plat_local_recv(int fd, void *buf, int32_t n);
/* Shuts both directions down, waking a thread blocked on the descriptor; 0 or -1. */
int plat_local_shutdown(int fd);
/* Closes a descriptor; 0 or -1. */
int plat_local_close(int fd);
/* Removes the socket file at path when it is a socket of the caller's; 0 or -1. */
int plat_local_unlink(const char *path);

#ifdef __cplusplus
}
#endif

#endif
