/* tarn_1: the connection test of the kit's embedded-SQL runtime, as the connectivity test
   tool calls it. */
#ifndef TARN_1_H
#define TARN_1_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The connection record: 1,884 bytes; the test reads five fields of 19 bytes each (the
   offsets of the same values in the login record): the server name at 0, the host at 1124,
   the user at 1143, the password at 1162 and the service at 1183. */
#define TARN_1_RECORD_SIZE 1884

/* Puts the record's server, host, service, user and password into the program's login
   record (fninetlogin), connects to `database` at that server through the runtime,
   disconnects, and restores the login record as it was (its password copy wiped).  0 when
   the connection succeeded, else the connect's SQLCODE (-1 for a null argument). */
int32_t testDBConnection(const void *record, const char *database);

#ifdef __cplusplus
}
#endif

#endif
