/* Variable-length host variables: the calls that create a vlm_Varlena in the program's
   pointer cell, give it storage, and set and read its data, length and NULL state.  Each
   takes the address of the program's pointer, so a null pointer is created in place.

   Storage the runtime allocated (VL_REALLOC set) belongs to the object and is freed through
   the runtime's C-runtime table; storage the program put in vl_dat (VL_REALLOC clear) stays
   the program's and is never freed or resized by these calls.

   Each call clears the thread's sqlca first (returning the pending sqlcode while a request
   is still in progress) and records its error there.  Unless said otherwise the result is
   the sqlcode: 0, -1822 for a bad argument (a null object where one is needed, a size or
   length out of range, a flag other than 0 or 1), -1823 for program storage too small for
   the length, -1820 for a missing object where the call reads one, -406 when memory runs
   out, -1 when the thread has no SQL block. */
#ifndef VLMVAR_H
#define VLMVAR_H

#include <stdint.h>

#include "sqltypes.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Creates a runtime-owned object, all zero but VL_REALLOC, when *cell is null. */
VLM_API int32_t vlm_var_init(vlm_Varlena **cell);
/* Creates the object when needed; flag 1 sets VL_REALLOC, flag 0 clears it, frees storage
   the runtime owned and zeroes vl_len, vl_olen and vl_dat. */
VLM_API int32_t vlm_var_flag(vlm_Varlena **cell, int32_t flag);
/* Creates the object when needed and makes its storage at least size (> 0) bytes: storage
   that is large enough is kept with vl_len; otherwise new runtime-owned storage of size bytes
   replaces it and vl_len and vl_olen become size.  The first size bytes are zeroed. */
VLM_API int32_t vlm_var_alloc(vlm_Varlena **cell, int32_t size);
/* Frees storage the runtime owned and zeroes vl_dat, vl_olen and vl_len; the object stays. */
VLM_API int32_t vlm_var_dealloc(vlm_Varlena **cell);
/* Copies len (> 0) bytes into the object (created with storage of len bytes when *cell is
   null), growing runtime-owned storage as needed; sets vl_len and clears VL_NULL.  -1823,
   copying nothing, when program storage holds fewer than len bytes. */
VLM_API int32_t vlm_var_setdata(vlm_Varlena **cell, const void *bytes, int32_t len);
/* Sets vl_len (0 or more); -1823 when vl_olen is smaller, -1820 for a null object. */
VLM_API int32_t vlm_var_setlen(vlm_Varlena **cell, int32_t len);
/* Sets (1) or clears (0) VL_NULL; -1822 for another flag or a null object. */
VLM_API int32_t vlm_var_setnull(vlm_Varlena **cell, int32_t flag);
/* 1 when VL_NULL is set, else 0; -1822 for a null object. */
VLM_API int32_t vlm_var_isnull(vlm_Varlena **cell);
/* vl_dat, or null when the value is NULL, the object is null (-1820) or the call cannot
   run. */
VLM_API void *vlm_var_getdata(vlm_Varlena **cell);
/* vl_len; -1820 for a null object. */
VLM_API int32_t vlm_var_getlen(vlm_Varlena **cell);

VLM_END_DECLS

#endif
