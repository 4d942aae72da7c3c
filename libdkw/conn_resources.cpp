// What a connection owns beside its record: its query records, prepared statements, routine
// descriptors and save sets.  The statement, routine and save-set calls fill these in;
// until then a connection has a default query and nothing else.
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
    vlm_release_row(q->cur_row);
    vlm_release_typedesc(q->cur_typedesc);
    vlm_release_typedesc(q->param_desc);
    vlm_freeda(q->descda);
    vlm_freeda(q->resltda);
    vlm_freeda(q->paramda);
    for (int32_t i = 0; q->param != nullptr && i < q->nparams; ++i)
        vlm_destroy_data_column(&q->param[i]);
    std::free(q->param);
    std::free(q->stmt_name);
    std::free(q->curs_name);
    std::free(q);
}

int32_t dkw_query_finish(tq_query *q) { return q == nullptr ? 0 : tq_query_finish(q->conn); }

