/* Message texts by number from the message files of the installation. */
#ifndef VLMMSG_H
#define VLMMSG_H

#include <stdint.h>
#include <stdio.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Message texts by number, from the message files under VELMORTADIR for the user's
   language.  A text keeps its line end.  Results: 0; -1232 the text did not fit (it is
   returned cut to size - 1 bytes and terminated); -1227 the message file cannot be opened,
   -1228 the number is not in it, -1229 it is not a message file, -1230 no path can be
   built for it, -1231 it is truncated or its index is damaged (the buffer then holds the
   explanation); -406 without a thread block; a client-locale error with its explanation.
   The size is taken as at most 32767.  *len, when len is not null, receives the length of
   the whole text.  rget_lmsg is another name of rgetlmsg. */
VLM_API int32_t rgetlmsg(int32_t number, char *buf, int32_t size, int32_t *len);
VLM_API int32_t rget_lmsg(int32_t number, char *buf, int32_t size, int32_t *len);
VLM_API int32_t rgetmsg(int32_t number, char *buf, int32_t size);
/* Stores in *stream a read-mode stream (the caller's to close) positioned at the text of
   `number`: 0, -1227 when no stream can be made, or an error as above. */
VLM_API int32_t rseekmsg(int32_t number, FILE **stream);
/* The full path of a message file as the directory search finds it, in a buffer of the
   calling thread; empty when no candidate directory holds it; null for a null name, a name
   that leaves no room for a path, or without a thread block. */
VLM_API char *rmsgfname(const char *name);
/* Makes `path` the only message file of the calling thread (an empty path returns to the
   files of the number table).  The thread's copy of the path; null, with nothing changed,
   for a null path, a path of 264 bytes or more, or without a thread block. */
VLM_API char *_setmsgfile(const char *path);
/* The text of `number` in a 160-byte buffer of the calling thread (cut to fit, or the
   explanation of a failure), read again only for another number; null without a thread
   block. */
VLM_API char *mmsgtext(int32_t number);
/* The text of `number` without its line end, in memory of the calling thread's message
   pool that stays valid after the thread ends (until the library is unloaded); null
   without a thread block or when the text cannot be had. */
VLM_API char *service32(int32_t number);

VLM_END_DECLS

#endif
