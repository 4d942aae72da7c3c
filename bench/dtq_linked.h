// The routine interface of the benchmarks bound to the runtime they link (not one they
// load), a connection of it logged in to the stand-in server, and the host variables of the
// runtime's own descriptors.
#ifndef BENCH_DTQ_LINKED_H
#define BENCH_DTQ_LINKED_H

#include "standin_run.h"

#include "core/lvx_env.h"
#include "dkw_internal.h"
#include "sqlda.h"
#include "sqlimt.h"
#include "vlmbytes.h"
#include "vlmdate.h"
#include "vlmenv.h"
#include "vlmmsg.h"
#include "vlmtext.h"

#include <cstdint>
#include <cstdlib>

namespace kit_bench {

inline void dtq_bind_linked_runtime()
{
#define DKW_BIND(name, ordinal, ...) dkw_rt.name = reinterpret_cast<decltype(dkw_rt.name)>(&name);
    DKW_RT_IMPORTS(DKW_BIND)
#undef DKW_BIND
}

// *conn a connection to the server VELMORTASERVER names, logged in to its database "bench"
// as the stand-in's user: false when it does not connect or log in.
inline bool dtq_bench_login(tq_connection **conn)
{
    tq_connection_info info{std::getenv("VELMORTASERVER"), 0, nullptr, 0, 0};
    *conn = tq_server_connect(&info);
    tq_database_info d{const_cast<char *>("bench"), const_cast<char *>(standin_user),
                       const_cast<char *>(standin_password)};
    return *conn != nullptr && tq_login(*conn, &d) == 0;
}

// A host variable of a descriptor: its C type, length, data and indicator.
inline void dtq_host_var(sqlvar_struct &item, int type, int32_t len, void *data, int16_t *ind)
{
    item.sqltype = static_cast<int16_t>(type);
    item.sqllen = len;
    item.sqldata = static_cast<char *>(data);
    item.sqlind = ind;
}

} // namespace kit_bench

#endif
