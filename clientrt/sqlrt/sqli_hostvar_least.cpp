// What the host-variable conversion needs of the statement runtime: the current
// connection's settings and COBOL mode (the report of a failed PUT belongs to the insert
// cursors).  The COBOL value hooks are the COBOL value conversion (cobol_host_*).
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
