// The checks of collection and row host variables in the form they have until the
// statements on collection host variables exist: a collection or row host variable must
// have its record, and a type description to be sent.
#include "sqlrt/sqli_bind.h"

#include "core/layer_services.h"
#include "sqltypes.h"

namespace {

constexpr int32_t no_record = -1814;
constexpr int32_t no_typeinfo = -1815;

bool is_coll_host(const sqlvar_struct *item)
{
    const int32_t code = static_cast<uint16_t>(item->sqltype) & 0xFF;
    return code == CCOLLECTIONTYPE || code == CROWTYPE;
}

bool null_by_indicator(const sqlvar_struct *item)
{
    return item->sqlind != nullptr && *item->sqlind < 0;
}

int32_t refuse(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

} // namespace

int32_t sqli_cl_chkbind(int32_t count, const sqlvar_struct *items, sqlitcb *s)
{
    for (int32_t i = 0; items != nullptr && i < count; ++i)
        if (is_coll_host(&items[i]) && items[i].sqldata == nullptr && !null_by_indicator(&items[i]))
            return refuse(no_record, s);
    return 0;
}

int32_t sqli_cl_chkalloc(int32_t count, const sqlvar_struct *items, sqlitcb *s)
{
    for (int32_t i = 0; items != nullptr && i < count; ++i) {
        const sqlvar_struct *item = &items[i];
        if (!is_coll_host(item))
            continue;
        if (item->sqldata == nullptr) {
            if (!null_by_indicator(item))
                return refuse(no_record, s);
            continue;
        }
        const auto *c = reinterpret_cast<const vlm_collection_t *>(item->sqldata);
        if (c->cl_typed == 0 && c->cl_typeinfo == nullptr && c->cl_svr_typeinfo == nullptr)
            return refuse(no_typeinfo, s);
    }
    return 0;
}

