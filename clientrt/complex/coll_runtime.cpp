// What the collection library gives the statement runtime: values made ready for their
// image, the type text of a host variable's value, and the match of a received
// description against the one a host variable declares.
#include <cstring>

#include "complex/coll_image.h"
#include "complex/coll_typetext.h"
#include "complex/coll_value.h"
#include "genlib/host_services.h"
#include "sqlda.h"
#include "sqlrt/sqli_bind.h"

using namespace vlm_sql;

namespace {

constexpr int32_t types_differ = -1818;

bool same_name(int16_t alen, const char *a, int16_t blen, const char *b)
{
    const int32_t n = alen < 0 ? 0 : (alen > 128 ? 128 : alen);
    return alen == blen && std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

// One received row against the host's; lengths the host left open are taken over.
bool row_matches(vlm_typerow_struct &h, const vlm_typerow_struct &r)
{
    const int32_t code = coll::code_of(r.type);
    if ((r.type & SQLDISTINCT) != 0) {
        h.type = r.type;
        h.length = r.length;
        return true;
    }
    bool ok = true;
    if (coll::is_nested(code)) {
        ok = coll::code_of(h.type) == code;
    } else if (coll::is_header(code)) {
        ok = coll::code_of(h.type) == code;
        if (ok && h.length == 0)
            h.length = r.length;
        if (ok && code == SQLUDTFIXED)
            ok = h.length == r.length;
    } else {
        // For the packed decimal kinds the length is the precision and scale or qualifier.
        ok = coll::code_of(h.type) == code && h.length == r.length;
    }
    if (ok && h.xtype_nm_len > 0)
        ok = same_name(h.xtype_nm_len, h.xtype_name, r.xtype_nm_len, r.xtype_name);
    if (ok && h.xtype_owner_len > 0)
        ok = same_name(h.xtype_owner_len, h.xtype_owner_name, r.xtype_owner_len, r.xtype_owner_name);
    return ok;
}

} // namespace

int32_t sqli_cl_typematch(vlm_cltypeinfo_struct *host, const vlm_cltypeinfo_struct *received)
{
    if (host == nullptr)
        return 0;
    if (received == nullptr || host->clt_numrows != received->clt_numrows)
        return types_differ;
    // The host's rows change only when every row matches.
    for (int32_t i = 0; i < host->clt_numrows; ++i) {
        vlm_typerow_struct trial = host->clt_rows[i];
        if (!row_matches(trial, received->clt_rows[i]))
            return types_differ;
    }
    for (int32_t i = 0; i < host->clt_numrows; ++i)
        row_matches(host->clt_rows[i], received->clt_rows[i]);
    return 0;
}

int32_t sqli_cl_presend(vlm_collection_t *c)
{
    if (c == nullptr)
        return coll::no_record;
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return 0;
    if (const int32_t rc = vlm_coll_tuple(c); rc != 0)
        return rc;
    return vlm_coll_hash(c);
}

int32_t sqli_coll_image_size(const vlm_collection_t *c, int32_t wide)
{
    vlm_collection_t null_value{};
    null_value.cl_flags = COLL_ISNULL;
    return coll::image_size(c != nullptr ? c : &null_value, wide);
}

char *sqli_cl_typename(const vlm_collection_t *c)
{
    if (c == nullptr)
        return nullptr;
    vlm_cltypeinfo_struct *ti = c->cl_typeinfo != nullptr ? c->cl_typeinfo : c->cl_svr_typeinfo;
    char *text = nullptr;
    return ti != nullptr && cltypetostr(ti, 1, &text, 1) == 0 ? text : nullptr;
}
