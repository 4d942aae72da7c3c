/* Configuration variables of the client runtime: lookup and setting. */
#ifndef VLMENV_H
#define VLMENV_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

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

VLM_END_DECLS

#endif
