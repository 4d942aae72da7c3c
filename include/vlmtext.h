/* Text helpers of the client runtime: case in the client locale, the runtime's character
   classes, reserved words, temporary file names and the process user. */
#ifndef VLMTEXT_H
#define VLMTEXT_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Lower- or upper-cases a NUL-terminated text in place in the client locale.  The text never
   grows: a character whose other case does not fit ends it, and the bytes it gave up become
   NUL.  A null text is left alone. */
VLM_API void rdownshift(char *text);
VLM_API void rupshift(char *text);
/* Once per process: the runtime's character classes become those of the system's locale
   when DBNLS is "1" or "2".  0, or -1 when that locale cannot be set (the classes stay
   ASCII). */
VLM_API int32_t rldctype(void);
/* 0 when the word, in either case, is a reserved word of ANSI SQL; -1 otherwise. */
VLM_API int32_t a_kwcheck(const char *word);
/* Makes a unique file name in place from a template whose last path component holds a run
   of N (letters "aa" to "zz") followed by a run of X (digits of the process id); the
   template, or null when it has no N there or every name exists. */
VLM_API char *rmktemp(char *templ);
/* The name of the user the process runs as, or null when it cannot be had. */
VLM_API char *_sqgetuser(void);

VLM_END_DECLS

#endif
