// What the host-variable conversion needs of the statement runtime, in the form it has
// until insert cursors exist: the current connection's settings, COBOL mode and the report
// of a failed PUT.  The COBOL value hooks are the COBOL value conversion (cobol_host_*).
#include "core/layer_services.h"
#include "genlib/host_services.h"
#include "sqlrt/sqli_conn.h"

host_conn_settings sqli_host_settings(alltcb *t)
{
    const sqli_connection *c = t != nullptr ? sqli_cur_conn(t->sqli) : nullptr;
    if (c == nullptr)
        return {};
    // The ANSI-database mark the open (or a later database statement) reported.
    return {c->warn2 != 0 ? 1 : 0, c->pad_varchar};
}

int32_t sqli_cobol_mode(alltcb *t)
{
    return t != nullptr && t->sqli != nullptr && t->sqli->cobol_mode != 0 ? 1 : 0;
}

// No insert cursor buffers rows yet: there is nothing to send before the error is recorded.
void sqli_put_fail(void *, int32_t err, alltcb *t)
{
    _iqseterr_tcb(err, t);
}
