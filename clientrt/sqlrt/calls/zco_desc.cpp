// The COBOL call interface's descriptor, field-list and bind-item entry points: named SQL
// descriptors, the thread's field list of GET and SET DESCRIPTOR and GET DIAGNOSTICS, and
// the items of the thread's bind lists.
#include "sqlrt/calls/zco.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"
#include "sqldesc.h"
#include "sqlimt.h"
#include "sqlrt/calls/sqli_mt.h"
#include "sqltypes.h"
#include "zcobol.h"

#include <cstring>

using namespace zco;

namespace {

constexpr int32_t version = 1;

// The first n records of the field list as a list that ends after them: the record past
// them is cleared while the call runs and put back afterwards.
class bounded_list {
public:
    bounded_list(sqli_mt_state *m, int32_t n) : m_(m)
    {
        if (m_ == nullptr || m_->items == nullptr)
            return;
        if (n >= 0 && n < m_->items_count) {
            at_ = n;
            saved_ = m_->items[n];
            m_->items[n] = vlm_hostvar_t{};
        }
    }
    ~bounded_list()
    {
        if (at_ >= 0)
            m_->items[at_] = saved_;
    }
    bounded_list(const bounded_list &) = delete;
    bounded_list &operator=(const bounded_list &) = delete;
    vlm_hostvar_t *items() const { return m_ != nullptr ? m_->items : nullptr; }

private:
    sqli_mt_state *m_;
    int32_t at_ = -1;
    vlm_hostvar_t saved_{};
};

// The field list for GET or SET DESCRIPTOR; null with -406 recorded when there is none.
vlm_hostvar_t *field_list(const call &c, sqli_mt_state *&m)
{
    m = sqli_mt_state_of(c.sql());
    if (m != nullptr && m->items == nullptr) {
        // A GET or SET before any ZCO_CDS sees an empty list.
        m->items = static_cast<vlm_hostvar_t *>(crtv_zalloc(sizeof(vlm_hostvar_t)));
        m->items_cap = 0;
        m->items_count = 0;
    }
    if (m == nullptr || m->items == nullptr) {
        _iqseterr_tcb(e_nomem, c.tcb());
        return nullptr;
    }
    return m->items;
}

int32_t desc_get_set(const char *desc, const int32_t *item, const int32_t *fields, const int32_t *len, bool set)
{
    call c;
    if (!c)
        return e_nomem;
    char name[name_max + 1];
    if (!name_ok(desc, get4(len), name, e_desc_name, c))
        return e_desc_name;
    sqli_mt_state *m;
    if (field_list(c, m) == nullptr)
        return e_nomem;
    // The field count bounds the list; the X/Open codes are not asked for.
    bounded_list list(m, get4(fields));
    return set ? sqli_desc_set_tcb(version, name, get4(item), list.items(), 0, c.tcb())
               : sqli_desc_get_tcb(version, name, get4(item), list.items(), 0, c.tcb());
}

// One item onto the input or output bind list, with its indicator when one is given.
using bind_call = void (*)(int32_t, char *, int32_t, int32_t, char *, int32_t, int32_t, char *, int32_t, char *,
                           int32_t, char *, int32_t, int32_t);
int32_t bind_item(bind_call bind, const int32_t *type, void *hostvar, const int32_t *len, const int32_t *itype,
                  void *indvar, const int32_t *ilen)
{
    call c;
    if (!c)
        return e_nomem;
    bind(get4(type), static_cast<char *>(hostvar), get4(len), get4(itype),
         static_cast<char *>(indvar), get4(ilen), 0, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    return 0;
}

} // namespace

extern "C" {

VLM_API int32_t ZCO_DSC(const char *stmt, const char *desc, const int32_t *stmtlen, const int32_t *desclen)
{
    call c;
    if (!c)
        return e_nomem;
    char dname[name_max + 1], sname[name_max + 1];
    if (!name_ok(desc, get4(desclen), dname, e_desc_name, c))
        return e_desc_name;
    if (!name_ok(stmt, get4(stmtlen), sname, e_curs_name, c))
        return e_curs_name;
    return sqli_mt_describe(1, sname, nullptr, dname);
}

VLM_API int32_t ZCO_ALC(const char *desc, const int32_t *max, const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    char name[name_max + 1];
    if (!name_ok(desc, get4(len), name, e_desc_name, c))
        return e_desc_name;
    return sqli_desc_alloc_tcb(name, get4(max), c.tcb());
}

VLM_API int32_t ZCO_DLC(const char *desc, const int32_t *len)
{
    call c;
    if (!c)
        return e_nomem;
    char name[name_max + 1];
    if (!name_ok(desc, get4(len), name, e_desc_name, c))
        return e_desc_name;
    return sqli_desc_dealloc_tcb(name, c.tcb());
}

VLM_API int32_t ZCO_CDS(const int32_t *count)
{
    call c;
    if (!c)
        return e_nomem;
    sqli_mt_state *m = sqli_mt_state_of(c.sql());
    if (m == nullptr) {
        _iqseterr_tcb(e_nomem, c.tcb());
        return e_nomem;
    }
    const int32_t n = get4(count) > 0 ? get4(count) : 0;
    m->items_count = 0;
    if (m->items == nullptr || m->items_cap < n) {
        crtv_free_if(m->items);
        m->items = static_cast<vlm_hostvar_t *>(crtv_malloc(sizeof(vlm_hostvar_t) * (static_cast<size_t>(n) + 1)));
        m->items_cap = m->items != nullptr ? n : 0;
        if (m->items == nullptr) {
            _iqseterr_tcb(e_nomem, c.tcb());
            return e_nomem;
        }
    }
    std::memset(static_cast<void *>(m->items), 0, sizeof(vlm_hostvar_t) * (static_cast<size_t>(m->items_cap) + 1));
    return 0;
}

VLM_API int32_t ZCO_BDS(const int16_t *fieldtype, const int32_t *hosttype, const int16_t *qualifier,
                        void *hostvar, const int32_t *hostlen)
{
    call c;
    if (!c)
        return e_nomem;
    sqli_mt_state *m = sqli_mt_state_of(c.sql());
    // A full list (or none) takes nothing more, and says nothing.
    if (m == nullptr || m->items == nullptr || m->items_count >= m->items_cap)
        return 0;
    sqli_mt_hostbind(1, &m->items[m->items_count], get2(fieldtype), static_cast<int16_t>(get4(hosttype)),
                     get2(qualifier), get4(hostlen), static_cast<char *>(hostvar));
    ++m->items_count;
    return 0;
}

VLM_API int32_t ZCO_GDS(const char *desc, const int32_t *item, const int32_t *fields, const int32_t *len)
{
    return desc_get_set(desc, item, fields, len, false);
}

VLM_API int32_t ZCO_SDS(const char *desc, const int32_t *item, const int32_t *fields, const int32_t *len)
{
    return desc_get_set(desc, item, fields, len, true);
}

VLM_API int32_t ZCO_DIA(const int32_t *fields)
{
    call c;
    if (!c)
        return e_nomem;
    sqli_mt_state *m;
    if (field_list(c, m) == nullptr)
        return e_nomem;
    // GET DIAGNOSTICS takes its own item records: the field list's, ended by a zero code.
    const int32_t n = m->items_count;
    auto *items = static_cast<sqli_diag_item *>(crtv_zalloc(sizeof(sqli_diag_item) * (static_cast<size_t>(n) + 1)));
    if (items == nullptr) {
        _iqseterr_tcb(e_nomem, c.tcb());
        return e_nomem;
    }
    for (int32_t k = 0; k < n; ++k) {
        items[k].hostaddr = m->items[k].hostaddr;
        items[k].itemcode = m->items[k].fieldtype;
        items[k].hosttype = m->items[k].hosttype;
        items[k].hostlen = m->items[k].hostlen;
    }
    const int32_t rc = sqli_diag_get_tcb(version, items, get4(fields), c.tcb());
    crtv_free(items);
    return rc;
}

VLM_API int32_t ZCO_IC(const int32_t *count)
{
    call c;
    if (!c)
        return e_nomem;
    sqli_mt_ibc(get4(count));
    return 0;
}

VLM_API int32_t ZCO_OC(const int32_t *count)
{
    call c;
    if (!c)
        return e_nomem;
    sqli_mt_obc(get4(count));
    return 0;
}

VLM_API int32_t ZCO_IBC(const int32_t *type, void *hostvar, const int32_t *len, const int32_t *itype,
                        void *indvar, const int32_t *ilen)
{
    return bind_item(sqli_mt_ibind, type, hostvar, len, itype, indvar, ilen);
}

VLM_API int32_t ZCO_BIC(const int32_t *type, void *hostvar, const int32_t *len)
{
    return bind_item(sqli_mt_ibind, type, hostvar, len, nullptr, nullptr, nullptr);
}

VLM_API int32_t ZCO_OBC(const int32_t *type, void *hostvar, const int32_t *len, const int32_t *itype,
                        void *indvar, const int32_t *ilen)
{
    return bind_item(sqli_mt_obind, type, hostvar, len, itype, indvar, ilen);
}

VLM_API int32_t ZCO_BOC(const int32_t *type, void *hostvar, const int32_t *len)
{
    return bind_item(sqli_mt_obind, type, hostvar, len, nullptr, nullptr, nullptr);
}

} // extern "C"
