/* The client runtime's own interface: start-up services, replaceable tables and the
   per-thread values that programs and sibling libraries reach. */
#ifndef SQLIAPI_H
#define SQLIAPI_H

#include <stdint.h>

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

VLM_END_DECLS

#endif
