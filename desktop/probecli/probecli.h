/* probecli: one ODBC connection at a time through the ODBC driver manager, for the
   connectivity test tool, which loads the library by name for each test and frees it after.
   Each step writes a progress line to standard output.  Texts returned stay valid until the
   next call.  One caller thread at a time. */
#ifndef PROBECLI_H
#define PROBECLI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Connects with a NUL-terminated connection text (the driver may prompt for missing
   required values, with the desktop as its owner): 0, or the failing ODBC return code. */
int32_t DvrConnect(const char *connection);
/* The connection handle of the last DvrConnect (null when none). */
void *GetHandle(void);
/* An information text of the connection: for types 9 (API conformance) and 15 (SQL
   conformance) a text naming the level, else the driver's answer as a text (empty when the
   call fails). */
const char *SQLGetInfoString(void *connection, uint16_t type);
/* Disconnects and frees the connection and the environment: 0, or the failing code. */
int32_t cleanup(void);

#ifdef __cplusplus
}
#endif

#endif
