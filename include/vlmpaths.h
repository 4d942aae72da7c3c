/* Files, paths and host names through the client runtime. */
#ifndef VLMPATHS_H
#define VLMPATHS_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* 0 when `path` (a file or a directory) exists (mode 0), can be read (1, 4), written (2)
   or both (6, 7); -1 with the C runtime's errno set otherwise (EACCES for any other
   mode). */
VLM_API int32_t NT_access(const char *path, int32_t mode);
/* directory + "/" + name (the separator also without a directory), allocated; the caller
   frees it with free or SqlFreeMem kind 2.  Null when memory runs out. */
VLM_API char *gcatfpath(const char *dir, const char *name);
/* The directory part of `path`: before its last '/' or '', without that separator unless
   it is the root ("/name" gives "/"); allocated, freed as gcatfpath's.  Null for a path
   without a separator, a null path, or when memory runs out. */
VLM_API char *gpathname(const char *path);
/* Copies the local host name (completed with the machine's TCP/IP domain when it has no
   '.') into buf, cut to size - 1 characters; buf[size - 1] is always NUL.  0, or -1 with
   errno set to a Windows Sockets error number when the name cannot be had or size < 1. */
VLM_API int32_t rhostname(char *buf, int32_t size);
/* Splits a database specification ("db@server", "//server/path", "//server" or a plain name
   or path) into the server and database buffers (each emptied first, with its size).  The
   path flag becomes 1 when the database part holds a "/" (the leading one of the "//" form
   not counted), the double-slash flag 1 for the "//" forms.  0, or -1 for a null or empty
   specification, an empty server part or a part that does not fit its buffer. */
VLM_API int32_t _gpdbenv(const char *spec, char *server, int32_t server_size, char *database,
                         int32_t database_size, int32_t *path_flag, int32_t *dslash_flag);

VLM_END_DECLS

#endif
