// The one-row table of the UPDATE benchmarks, made the same way on the stand-in server (on
// a connection of the runtime) and on the PostgreSQL peer.  A benchmark that includes it is
// given KIT_BENCH_BUILD_DIR and STANDIN_ENV by the build, and KIT_BENCH_HAVE_LIBPQ with libpq.
#ifndef BENCH_UPDATE_TABLE_H
#define BENCH_UPDATE_TABLE_H

#include "tree_paths.h"
#include "standin_run.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <cstdio>

namespace kit_bench {

constexpr const char *update_table_sql[] = {"create table t (id integer primary key, a integer, b char(20))",
                                            "insert into t values (1, 0, 'start')"};

// The stand-in server with a database "bench" holding the table, and the connection to it.
struct update_standin {
    standin_run run;
    bool ready = false;

    void start(const char *name)
    {
        if (!run.start(name))
            return;
        int32_t rc = standin_run::connect("bench");
        for (const char *text : update_table_sql) {
            if (rc != 0)
                break;
            rc = standin_run::run_statement(text);
        }
        ready = rc == 0;
        if (!ready)
            std::fprintf(stderr, "stand-in set-up: %d %s\n", rc, fnsqlca()->sqlerrm);
    }
    void stop() { run.stop(ready); }
};

#ifdef KIT_BENCH_HAVE_LIBPQ
// The peer with the table made anew; nullptr, with a line that says why, without one.
inline PGconn *pg_update_table(const char *bench)
{
    return pg_connect_with(bench, {"drop table if exists t", update_table_sql[0], update_table_sql[1]});
}
#endif

} // namespace kit_bench

#endif
