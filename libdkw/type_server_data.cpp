// What the server tells about types, and the row descriptions of described statements.
// Fetching type data needs the server's type-description routines, which the routine calls
// bring; until then a fetch fails as the server's answer would be missing.
#include "dkw_internal.h"

tq_type_desc *dkw_fetch_type_desc(tq_connection *conn, tq_typeid *id)
{
    (void)id;
    vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, "type data from the server");
    return nullptr;
}

int32_t dkw_complete_type_desc(tq_type_desc *td)
{
    vlm_client_error_param(td->parent_conn, TQ_LIB_INTERR, -7402, "type data from the server");
    return -1;
}

int32_t dkw_refresh_type_name(tq_type_desc *td) { return dkw_complete_type_desc(td); }

tq_row_desc *dkw_row_desc_from_sqlda(tq_connection *conn, sqlda *da, otherdesc *od, tq_type_desc *row_type)
{
    (void)conn;
    (void)da;
    (void)od;
    (void)row_type;
    return nullptr;
}

void dkw_destroy_row_desc(tq_row_desc *rd) { (void)rd; }
