/* The client runtime's own interface: start-up services, replaceable tables and the
   per-thread values that programs and sibling libraries reach. */
#ifndef SQLIAPI_H
#define SQLIAPI_H

#include <stdint.h>
#include <stdio.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Replaces slot `slot` (0..67) of the runtime's C-runtime table with `fn`.  For slot 0 `mode`
   chooses how the standard streams are found (0 a function returning the stream array, 1 the
   array itself, 2 a function taking the stream number, 3 an array of 24-byte records); for
   slot 9 it chooses whether the slot is a function returning the error cell (0) or the cell
   itself.  Slot 67 is an atexit-like registration function: it is called at once with the
   runtime's exit hook.  0, or -1 for a slot out of range or a null pointer (nothing
   changes). */
VLM_API int32_t _velmcexp(int32_t slot, void *fn, int32_t mode);

/* Replaces slot `slot` (0..17) of the thread-function table; slot 17 stores the calling
   thread's identifier through its argument.  0, or -1 for a slot out of range or a null
   function. */
VLM_API int32_t vlmOS_set_thrfunc(int32_t slot, void *fn);

/* The calling thread's control block, built on first use; null when none can be had. */
VLM_API void *CheckAlltcbInit(void);
/* The calling thread's general, OS and SQL blocks (null without a control block). */
VLM_API void *CheckGenInit(void);
VLM_API void *CheckOsInit(void);
VLM_API void *CheckGlobInit(void);
VLM_API void *service17(void);
/* The calling thread's SQL block and its root block. */
VLM_API void *GetSqliTcb(void);
VLM_API void *GetAllTcb(void);

/* The calling thread's value-conversion error and fork flag; 0 without a control block. */
VLM_API int32_t fntoerrno(void);
VLM_API int32_t fnforkflag(void);
/* The calling thread's locale error number; -406 without a control block. */
VLM_API int32_t service31(void);

/* Waits for (service16) and releases (service15) a process mutex of the runtime:
   0, or -1 when the mutex was not obtained or the caller does not own it. */
VLM_API int32_t service16(void *mutex);
VLM_API int32_t service15(void *mutex);

/* Frees memory that the runtime handed out: kinds 2 and 3 through the runtime's free;
   other kinds do nothing. */
VLM_API void SqlFreeMem(void *ptr, int32_t kind);

/* -- byte and string helpers -- */

/* Compares n bytes as unsigned values: 0, or -1 / 1 at the first difference. */
VLM_API int32_t bycmpr(const char *first, const char *second, int32_t n);
/* Copies n bytes; overlapping ranges get the source bytes as they were before the copy.
   Null pointers or n <= 0 do nothing. */
VLM_API void bycopy(const char *from, char *to, int32_t n);
/* Sets n bytes to `byte`. */
VLM_API void byfill(char *to, int32_t n, char byte);
/* The length of a CHAR field of `width` bytes without its trailing blanks (0x20); 0 for a
   null field. */
VLM_API int32_t vlm_byleng(const char *field, int32_t width);

/* NUL-terminated strings; null pointers are allowed everywhere. */
/* Copies `from` with its terminator (an empty string for a null `from`). */
VLM_API void stcopy(const char *from, char *to);
/* Appends `from` to `to`; nothing when either is null. */
VLM_API void stcat(const char *from, char *to);
/* The length; 0 for null. */
VLM_API int32_t stleng(const char *s);
/* Byte comparison: 0 when equal (also both null), -1 when only one is null, else 1 or -1 by
   the first differing byte (unsigned). */
VLM_API int32_t stcmpr(const char *first, const char *second);
/* The first occurrence of `c` before the terminator, or null. */
VLM_API char *stchr(const char *s, char c);
/* Compares at most n characters, a NUL and a blank both ending a text: 0 when the texts
   agree up to their ends (also both null), -1 otherwise. */
VLM_API int32_t cmprstr(const char *first, const char *second, int32_t n);

/* CHAR fields: fixed-width, blank-padded, not terminated. */
/* Compares two fields as if the shorter were padded with blanks: <0, 0, >0; 0 when both are
   null, -1 when one is. */
VLM_API int32_t charcmp(const char *first, int32_t width1, const char *second, int32_t width2);
/* Copies a field without its trailing blanks into `to` and terminates it. */
VLM_API void ldchar(const char *field, int32_t width, char *to);
/* Stores a string into a field and fills the rest with blanks (all blanks for null); a
   string longer than the field fills it. */
VLM_API void stchar(const char *from, char *field, int32_t width);

/* Numbers in buffers. */
/* Stores a 32-bit integer big-endian; returns the stored bytes read in this machine's order. */
VLM_API int32_t stlong(int32_t value, char *buf);
/* Loads a 32-bit big-endian integer. */
VLM_API int32_t ldlong(const char *buf);
/* Stores a float in this machine's order, or 4 bytes 0xFF (NULL) when `isnull` is set. */
VLM_API void stfltnull(float value, char *buf, int16_t isnull);
/* Loads a float; *isnull becomes 1 for 4 bytes 0xFF (the value then has all bits set),
   else 0. */
VLM_API float ldfltnull(const char *buf, int16_t *isnull);
/* Stores a double in this machine's order, or 8 bytes 0xFF when `isnull` is set. */
VLM_API void stdblnull(double value, char *buf, int16_t isnull);
/* Loads a double; *isnull becomes 1 for 8 bytes 0xFF, else 0. */
VLM_API double lddblnull(const char *buf, int16_t *isnull);

/* -- configuration -- */

/* The value of a configuration variable: the process environment, then the calling
   thread's effective locale values, then the program's login record (inetlogin.h), then the
   settings stored per user or per machine, and for other names the process environment
   again.  Null when no source sets it.  The text belongs to the runtime or the
   environment: read it, never free or change it.  ggetenv is another name of the same
   function. */
VLM_API char *vlm_getenv(const char *name);
VLM_API char *ggetenv(const char *name);
/* Sets a variable from "NAME=value": a known configuration variable goes into the login
   record (a locale name keeps pointing into `assignment`, which must stay alive), any other
   name into the process environment.  0; -1 for a null or empty text, a value that does not
   fit its field (the field is left unchanged) or a Y/N flag with another value; for other
   names the result of the C runtime's putenv. */
VLM_API int32_t vlm_putenv(const char *assignment);

/* -- message files -- */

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

/* -- files, paths and host names -- */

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

/* -- DATE values -- */
/* A DATE is a signed 32-bit day number: day 0 is 31 December 1899, 1 January 0001 is
   -693594 and 31 December 9999 is 2958464.  A month-day-year triple is three 16-bit
   integers: month 1..12, day 1..31, full year 1..9999; all zero stands for NULL. */
#define VLM_DATE_NULL INT32_MIN

/* Splits `jdate` into mdy.  0 (NULL gives 0, 0, 0), or -1210 for a value outside the DATE
   range (mdy then 0, 0, 0). */
VLM_API int32_t rjulmdy(int32_t jdate, int16_t mdy[3]);
/* Stores the day number of mdy in *jdate.  The all-zero triple gives NULL, or -1206 when
   VLM_NOZEROMDY is 1.  -1204 bad year, -1205 bad month, -1206 bad day (checked in that
   order); on error *jdate is not written. */
VLM_API int32_t rmdyjul(const int16_t mdy[3], int32_t *jdate);
/* 1 for a leap year, else 0. */
VLM_API int32_t rleapyear(int32_t year);
/* Day of the week of `jdate`, 0 Sunday .. 6 Saturday; NULL gives 0. */
VLM_API int32_t rdayofweek(int32_t jdate);
/* Stores today's local date in *today; stores nothing when the thread has no control
   block.  A clock that cannot be read as local time gives NULL. */
VLM_API void rtoday(int32_t *today);

VLM_END_DECLS

#endif
