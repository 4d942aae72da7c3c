// The wire trace's entry points as the field I/O calls them.  This runtime has no trace
// writer: the trace is never on and the hooks record nothing.
#include "sqlrt/sqli_io.h"

bool sqlidebug_on() { return false; }

void sqlidebug_send(const unsigned char *, int32_t, ostcb *, sqli_iobuf *) {}

void sqlidebug_recv(int32_t, const unsigned char *, ostcb *, sqli_iobuf *) {}

void sqlidebug_version(int32_t, sqlitcb *) {}
