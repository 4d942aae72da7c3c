// What a connection owns beside its record: its query records, prepared statements, routine
// descriptors and save sets.  The query, statement, routine and save-set calls fill these
// in; until then a connection has a default query and nothing else.
#include "dkw_internal.h"

#include <cstdlib>

tq_query *dkw_new_query(tq_connection *conn, dkw_statement *owner)
{
    auto *q = static_cast<tq_query *>(std::calloc(1, sizeof(tq_query)));
    if (q == nullptr)
        return nullptr;
    q->state = 1;
    q->conn = conn;
    q->stmt = owner;
    return q;
}

void dkw_free_query(tq_query *q)
{
    if (q == nullptr)
        return;
    vlm_release_typedesc(q->cur_typedesc);
    vlm_release_typedesc(q->param_desc);
    std::free(q->stmt_name);
    std::free(q->curs_name);
    std::free(q);
}

// An idle query has nothing to end.
int32_t dkw_query_finish(tq_query *q)
{
    (void)q;
    return 0;
}

int32_t dkw_drop_first_statement(tq_connection *conn)
{
    return conn->stmt_list == nullptr ? 0 : -1;
}

void dkw_free_func_descs(tq_connection *conn) { conn->func_desc_list = nullptr; }

void dkw_destroy_savesets(tq_connection *conn) { conn->conn_savesets = nullptr; }
