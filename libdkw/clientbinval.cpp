// Client binary values: the memory form of a value in which a cast's argument travels to
// the server's conversion routine and its result comes back, as a varying-length value.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Room of a row or collection image beyond its data: per type row and once.
constexpr int32_t IMAGE_ROW_ROOM = 414;
constexpr int32_t IMAGE_ROOM = 152;

bool builtin_kind(const tq_type_desc *td)
{
    const int32_t code = dkw_code(td->tyid.tid);
    return code < 19 || code == vlm_sql::SQLLVARCHAR || code == vlm_sql::SQLSENDRECV || code == vlm_sql::SQLBOOL ||
           (code == vlm_sql::SQLUDTVAR && (td->tyid.xid == 1 || td->tyid.xid == 2)) ||
           (code == vlm_sql::SQLUDTFIXED && td->tyid.xid == 5);
}

// A varying-length value holding len bytes; null without memory.
TQ_LVARCHAR *var_of(const void *bytes, int32_t len)
{
    TQ_LVARCHAR *v = tq_new_var(len);
    if (v == nullptr)
        return nullptr;
    if (len > 0 && bytes != nullptr)
        std::memcpy(v->ptr, bytes, static_cast<size_t>(len));
    v->size = len;
    return v;
}

// The image of a runtime value, sized for its data and type rows.
TQ_LVARCHAR *image_of(vlm_collection_t *value)
{
    const vlm_cltypeinfo_struct *ti = value->cl_typed != 0 ? value->cl_typeinfo : value->cl_svr_typeinfo;
    const int64_t rows = ti != nullptr ? ti->clt_numrows : 0;
    const int64_t size = static_cast<int64_t>(value->cl_datalen > 0 ? value->cl_datalen : 0) + IMAGE_ROW_ROOM * rows +
                         IMAGE_ROOM;
    if (size >= INT32_MAX)
        return nullptr;
    TQ_LVARCHAR *v = tq_new_var(static_cast<long>(size));
    if (v == nullptr)
        return nullptr;
    dkw_rt.stcollection(value, v->ptr, 1);
    int32_t used = 0;
    std::memcpy(&used, v->ptr, sizeof used);
    // The image's length word counts the bytes after it.
    v->size = used > 0 && used <= size - 4 ? used + 4 : static_cast<int32_t>(size);
    return v;
}

// A copy of a varying-length value (none for a negative length); null on failure.
TQ_LVARCHAR *copy_var(void *value)
{
    auto *v = static_cast<TQ_LVARCHAR *>(value);
    if (vlm_checkp(v, DKW_LVARCHAR) != 0 || v->size < 0)
        return nullptr;
    return var_of(v->ptr, v->size);
}

// The fixed-length bytes of a value: the value word of a type passed by value, else the
// bytes the value points to.
TQ_LVARCHAR *fixed_of(void *value, const tq_type_desc *td)
{
    const int32_t len = td->length;
    if (len <= 0)
        return nullptr;
    if (td->byvalue != 0 && len <= 4) {
        const auto word = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
        unsigned char bytes[4];
        if (len == 1) {
            bytes[0] = static_cast<unsigned char>(word);
        } else if (len == 2) {
            const auto h = static_cast<int16_t>(word);
            std::memcpy(bytes, &h, sizeof h);
        } else {
            // Three bytes are the low three of the 32-bit word.
            std::memcpy(bytes, &word, sizeof word);
        }
        return var_of(bytes, len);
    }
    if (value == nullptr)
        return nullptr;
    return var_of(value, len);
}

TQ_LVARCHAR *pack_row(tq_connection *conn, void *value, tq_type_desc *td)
{
    vlm_cltypeinfo_struct *ti = nullptr;
    if (vlm_make_cltypeinfo(conn, td, &ti) != 0)
        return nullptr;
    auto *row = static_cast<tq_row *>(value);
    if (vlm_checkp(row, DKW_ROW) != 0) {
        std::free(ti);
        return nullptr;
    }
    vlm_collection_t *c = dkw_cl_alloc();
    if (c == nullptr) {
        std::free(ti);
        return nullptr;
    }
    TQ_LVARCHAR *out = nullptr;
    if (dkw_rt.vlm_coll_init(c, ti, 1, nullptr, 0) != 0) {
        std::free(ti);
    } else {
        c->cl_flags |= COLL_OWNS_TYPEINFO;
        if (vlm_pack_row(c, row) == 0 && dkw_rt.vlm_coll_tuple(c) == 0)
            out = image_of(c);
    }
    dkw_cl_dealloc(c);
    return out;
}

} // namespace

extern "C" {

TQ_LVARCHAR *vlm_pack_clientbinval(tq_connection *conn, void *value, tq_type_desc *td)
{
    if (td == nullptr)
        return nullptr;
    const int32_t code = dkw_code(td->tyid.tid);
    if (code == vlm_sql::SQLROW)
        return pack_row(conn, value, td);
    if (dkw_complex_code(code)) {
        auto *c = static_cast<tq_collection *>(value);
        if (vlm_checkp(c, DKW_COLLECTION) != 0 || c->icoll == nullptr || dkw_rt.vlm_coll_tuple(c->icoll) != 0)
            return nullptr;
        return image_of(c->icoll);
    }
    if (builtin_kind(td) && (dkw_char_code(code) || td->length < 0))
        return copy_var(value);
    if (builtin_kind(td))
        return fixed_of(value, td);
    if (td->length < 0)
        return copy_var(value);
    if (td->length == 0 || value == nullptr)
        return nullptr;
    return var_of(value, td->length);
}

void *vlm_unpack_clientbinval(tq_connection *conn, TQ_LVARCHAR *cbv, tq_type_desc *td, int32_t *err)
{
    *err = 1;
    if (td == nullptr || vlm_checkp(cbv, DKW_LVARCHAR) != 0 || cbv->size < 0)
        return nullptr;
    const int32_t code = dkw_code(td->tyid.tid);
    if (code == vlm_sql::SQLROW) {
        vlm_cltypeinfo_struct *ti = nullptr;
        if (vlm_make_cltypeinfo(conn, td, &ti) != 0)
            return nullptr;
        vlm_collection_t *c = dkw_cl_alloc();
        if (c == nullptr) {
            std::free(ti);
            return nullptr;
        }
        tq_row *row = nullptr;
        if (dkw_rt.vlm_coll_init(c, ti, 0, nullptr, 0) != 0) {
            std::free(ti);
        } else {
            c->cl_flags |= COLL_OWNS_TYPEINFO;
            if (cbv->size >= 4 && dkw_rt.ldcollection(cbv->ptr, c, 1, 1, 0, nullptr) == 0)
                row = vlm_setnestedrow(nullptr, c, td, DKW_MODE_BINARY);
        }
        dkw_cl_dealloc(c);
        if (row != nullptr)
            *err = 0;
        return row;
    }
    if (dkw_complex_code(code)) {
        tq_collection *c = tq_collection_create(conn, &td->tyid);
        if (c == nullptr)
            return nullptr;
        if (cbv->size < 4 || dkw_rt.ldcollection(cbv->ptr, c->icoll, 1, 1, 0, nullptr) != 0) {
            vlm_free_tq_collection(c);
            return nullptr;
        }
        *err = 0;
        return c;
    }
    if (dkw_char_code(code) || td->length < 0) {
        TQ_LVARCHAR *v = var_of(cbv->ptr, cbv->size);
        if (v != nullptr)
            *err = 0;
        return v;
    }
    // A fixed-length value has exactly its type's length.
    if (td->length <= 0 || cbv->size != td->length)
        return nullptr;
    if (builtin_kind(td) && td->byvalue != 0 && td->length <= 4) {
        *err = 0;
        return reinterpret_cast<void *>(static_cast<intptr_t>(dkw_by_value(cbv->ptr, td->length)));
    }
    void *block = std::malloc(static_cast<size_t>(td->length));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, cbv->ptr, static_cast<size_t>(td->length));
    *err = 0;
    return block;
}

void vlm_free_clientbinval(TQ_LVARCHAR *cbv)
{
    if (cbv != nullptr)
        tq_var_free(cbv);
}

} // extern "C"
