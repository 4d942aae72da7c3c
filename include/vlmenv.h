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

/* An environment list: `count` filled slots of names and values.  The lists the runtime
   builds point their names at static texts and own their values; free them with
   _osfreevlist. */
typedef struct evlist {
    int32_t count;
    const char **names;
    char **values;
} evlist;

/* Builds the list a connect request carries: DBPATH first with `dbpath` (absent when null),
   then the client settings that are set, with their values converted into the database code
   set when the current locale context converts.  `unused` is not read.  0, or -1 when
   memory runs out or a value cannot be converted (nothing is left allocated). */
VLM_API int32_t _oscpevlist(evlist *list, const char *dbpath, void *unused);
/* Builds the list of the server settings that are set, converted like _oscpevlist; an empty
   list (count 0) when none is set.  0 or -1 (nothing left allocated). */
VLM_API int32_t _oscsevlist(evlist *list);
/* Frees the values and both arrays of a list the runtime built and nulls the arrays and the
   count; a null list does nothing.  0. */
VLM_API int32_t _osfreevlist(evlist *list);

VLM_END_DECLS

#endif
