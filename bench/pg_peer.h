// The PostgreSQL peer of a benchmark: the local server that bench/with_postgres.sh starts
// and names through the libpq environment (PGHOST, PGPORT, PGUSER, PGDATABASE).  Included
// only where the build found libpq.
#ifndef BENCH_PG_PEER_H
#define BENCH_PG_PEER_H

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace kit_bench {

// A connection to the peer; nullptr, with a line that says why, when no server is named or
// it cannot be reached.  BENCH is the benchmark's name, for the line that says how to run it.
inline PGconn *pg_connect(const char *bench)
{
    if (std::getenv("PGHOST") == nullptr) {
        std::printf("PostgreSQL peer skipped: no server named (run bench/with_postgres.sh %s)\n", bench);
        return nullptr;
    }
    PGconn *pg = PQconnectdb("");
    if (PQstatus(pg) != CONNECTION_OK) {
        std::printf("PostgreSQL peer skipped: %s\n", PQerrorMessage(pg));
        PQfinish(pg);
        return nullptr;
    }
    return pg;
}

// A statement that returns no rows; false, with a line naming it, when it fails.
inline bool pg_command(PGconn *pg, const char *sql)
{
    PGresult *res = PQexec(pg, sql);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    if (!ok)
        std::printf("PostgreSQL: %s: %s", sql, PQerrorMessage(pg));
    return ok;
}

// The connection of pg_connect with the statements SQLS run on it in turn; nullptr when
// any of them fails (the connection is then closed).
inline PGconn *pg_connect_with(const char *bench, std::initializer_list<const char *> sqls)
{
    PGconn *pg = pg_connect(bench);
    if (pg == nullptr)
        return nullptr;
    for (const char *sql : sqls) {
        if (!pg_command(pg, sql)) {
            std::printf("PostgreSQL peer skipped: the set-up failed\n");
            PQfinish(pg);
            return nullptr;
        }
    }
    return pg;
}

} // namespace kit_bench

#endif
