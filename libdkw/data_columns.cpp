// Data columns: one value with its kind, length, null indicator and ownership; prepared
// for a fetch into a runtime descriptor's item, completed after it, set from a caller's
// value and bound into an item for sending.
#include "dkw_internal.h"

#include "locator.h"

#include <cstdlib>
#include <cstring>

namespace {




// Both codes get the same treatment throughout: the runtime hands the text over in memory it
// allocated, so no buffer is prepared before the fetch.
bool lvarchar_host(int32_t sqltype) { return sqltype == vlm_sql::SQLLVARCHAR || sqltype == CLVARCHARTYPE; }

// Puts len bytes into a varying-length value's own area (grown when short), terminated:
// false without memory.
bool var_put(TQ_LVARCHAR *v, const char *bytes, int32_t len)
{
    if (len < 0)
        len = 0;
    // One byte beyond len is needed for the terminator, so a 5-byte text needs maxsize 6 or more.
    // An area the value does not own is never written to; it is replaced by a fresh one whatever
    // its size.
    if ((v->flags & DKW_VAR_OWNED) == 0 || v->maxsize < len + 1) {
        auto *area = static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1));
        if (area == nullptr)
            return false;
        // The old area is released only once the new one exists, so a failed allocation leaves the
        // value as it was.
        if ((v->flags & DKW_VAR_OWNED) != 0)
            std::free(v->ptr);
        v->ptr = area;
        v->maxsize = len + 1;
        // Plain assignment drops every older flag along with the old area; the terminated flag is
        // set again below.
        v->flags = DKW_VAR_OWNED;
    }
    // Text that already sits in the area needs no copy. With null bytes only the size and the
    // terminator are written.
    if (len > 0 && bytes != nullptr && bytes != v->ptr)
        std::memmove(v->ptr, bytes, static_cast<size_t>(len));
    v->size = len;
    v->ptr[len] = '\0';
    v->flags |= DKW_VAR_TERMINATED;
    return true;
}

// Frees what the column owns and leaves it without a value.
void drop_value(tq_data_column *col)
{
    // A borrowed value is only forgotten, never freed. For an owned one the kind bits in the flags
    // pick the release routine, so they must match what value points to. The flags themselves stay
    // unchanged, and since value ends up null a second call frees nothing.
    if ((col->flags & DKW_COL_OWNED) != 0 && col->value != nullptr) {
        switch (col->flags & DKW_COL_FREE_MASK) {
        case DKW_COL_VARLEN: tq_var_free(static_cast<TQ_LVARCHAR *>(col->value)); break;
        case DKW_COL_ROW: vlm_release_row(static_cast<tq_row *>(col->value)); break;
        case DKW_COL_COLLECTION: vlm_free_tq_collection(static_cast<tq_collection *>(col->value)); break;
        default: std::free(col->value); break;
        }
    }
    col->value = nullptr;
}

// The column takes over a heap block as its value (the previous one freed).
void take_block(tq_data_column *col, void *block)
{
    // A block the column already holds must not be dropped, or the column would keep a pointer to
    // freed memory.
    if (col->value != block) {
        drop_value(col);
        col->value = block;
    }
    // The old kind bits are cleared first; otherwise the release routine of the previous value
    // would later be run on this block.
    col->flags = static_cast<uint16_t>((col->flags & ~DKW_COL_FREE_MASK) | DKW_COL_OWNED | DKW_COL_HEAP);
}

// The length of the text the runtime left in a buffer of `room` bytes, measured within it.
int32_t text_length(const char *text, int32_t room)
{
    // The search stops at room, so a buffer filled to its last byte without a terminator counts as
    // full: "abc" and a zero in 10 bytes gives 3, ten characters without a zero give 10.
    if (text == nullptr || room <= 0)
        return 0;
    const void *end = std::memchr(text, '\0', static_cast<size_t>(room));
    return end != nullptr ? static_cast<int32_t>(static_cast<const char *>(end) - text) : room;
}

// A by-value integer of `len` bytes (1, 2, 3 or 4) from a buffer, sign-extended.
long read_by_width(const void *p, int32_t len)
{
    // Going through memcpy lets the buffer have any alignment. A single byte 0xFF reads as -1; a
    // length outside 1 to 4 reads as 0.
    switch (len) {
    case 1: return *static_cast<const int8_t *>(p);
    case 2: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 3:
    case 4: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: return 0;
    }
}

// Counterpart of read_by_width: the value is narrowed to the width, so 300 written as one byte
// becomes 44. Other lengths write nothing.
void write_by_width(void *p, long value, int32_t len)
{
    switch (len) {
    case 1: *static_cast<int8_t *>(p) = static_cast<int8_t>(value); break;
    case 2: {
        const auto v = static_cast<int16_t>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case 3:
    case 4: {
        const auto v = static_cast<int32_t>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    default: break;
    }
}

// Without a descriptor the answer is false, and callers then treat the value as a pointer to data.
bool by_value_type(const tq_type_desc *td, int32_t len) { return td != nullptr && td->byvalue != 0 && len >= 1 && len <= 4; }

} // namespace

long dkw_by_value(const void *p, int32_t len) { return read_by_width(p, len); }

extern "C" {

// The order of the tests decides the kind. DKW_MODE_NO_KINDS overrides everything; a row is a row
// in text mode too, while a collection needs binary mode. DKW_MODE_PLAIN_CHARS comes after both
// and so turns off only the varying-length kind: an SQLLVARCHAR is DKW_KIND_VARLEN in binary mode,
// but DKW_KIND_NORMAL in text mode or with plain characters.
int32_t data_column_kind(const sqlvar_struct *var, const tq_type_desc *td, int32_t mode)
{
    if ((mode & DKW_MODE_NO_KINDS) != 0)
        return DKW_KIND_NORMAL;
    const int32_t t = var->sqltype;
    if (dkw_low7(t) == CROWTYPE)
        return DKW_KIND_ROW;
    if ((mode & DKW_MODE_BINARY) == 0)
        return DKW_KIND_NORMAL;
    if (dkw_low7(t) == CCOLLECTIONTYPE)
        return DKW_KIND_COLLECTION;
    if ((mode & DKW_MODE_PLAIN_CHARS) != 0)
        return DKW_KIND_NORMAL;
    if (dkw_char_code(dkw_code(t)) || t == CSTRINGTYPE || t == vlm_sql::SQLLVARCHAR || t == CLVARCHARTYPE)
        return DKW_KIND_VARLEN;
    // Only a descriptor length of -1 marks the binary type as varying; with a fixed length, or no
    // descriptor, it stays a normal value.
    if (t == CVARBINARYTYPE && td != nullptr && td->length == -1)
        return DKW_KIND_VARLEN;
    return DKW_KIND_NORMAL;
}

// Ties a column to its descriptor item before a fetch and prepares whatever storage the type
// needs. Returns 0, or -1 when an allocation fails. An earlier value is not released here, and the
// row, locator and normal lvarchar cases leave col->value untouched, so it must be null or valid
// on entry.
int32_t vlm_init_data_column(tq_connection *conn, tq_data_column *col, sqlvar_struct *var, tq_type_desc *td,
                             int32_t mode)
{
    col->valkind = static_cast<uint16_t>(data_column_kind(var, td, mode));
    col->vallen = td != nullptr && td->length > 0 ? td->length : 0;
    col->flags = DKW_COL_OWNED;
    col->indvar = 0;
    // The runtime writes the null indicator straight into the column, so the column must not move
    // in memory while the item is in use.
    var->sqlind = &col->indvar;
    const int32_t t = var->sqltype;
    // No storage is made for a row yet; vlm_complete_data_column builds it from the fetched value.
    if (dkw_low7(t) == CROWTYPE) {
        col->flags |= DKW_COL_ROW;
        return 0;
    }
    if (dkw_low7(t) == CCOLLECTIONTYPE) {
        tq_collection *c = vlm_new_tq_collection(conn, td);
        if (c == nullptr)
            return -1;
        c->querymode = mode & DKW_MODE_BINARY;
        col->value = c;
        // The item points at the collection's inner runtime object, so the fetch fills the
        // collection in place.
        var->sqldata = reinterpret_cast<char *>(c->icoll);
        col->flags |= DKW_COL_COLLECTION;
        return 0;
    }
    if (t == CLOCTYPE) {
        // The runtime allocates each value's buffer, which the column then takes over.
        auto *loc = reinterpret_cast<loc_t *>(var->sqldata);
        if (loc != nullptr) {
            loc->loc_loctype = VLM_LOC_MEMORY;
            loc->lc_union.lc_mem.lc_bufsize = -1;
            loc->lc_union.lc_mem.lc_buffer = nullptr;
            loc->lc_union.lc_mem.lc_mflags = 0;
            loc->loc_oflags = 0;
        }
        return 0;
    }
    if (lvarchar_host(t)) {
        var->sqllen = 0;
        var->sqldata = nullptr;
        // The empty value must exist before the fetch, because completion copies the text only
        // into a value that is already there.
        if (col->valkind == DKW_KIND_VARLEN) {
            col->value = tq_new_var(0);
            col->flags |= DKW_COL_VARLEN;
            return col->value != nullptr ? 0 : -1;
        }
        return 0;
    }
    if (t == CVARBINARYTYPE) {
        if (col->valkind == DKW_KIND_VARLEN) {
            col->value = tq_new_var(0);
            col->flags |= DKW_COL_VARLEN;
            return col->value != nullptr ? 0 : -1;
        }
        return 0;
    }
    if (col->valkind == DKW_KIND_VARLEN) {
        // With a known length the runtime fetches directly into the value's own area; completion
        // recognises this by the equal pointers. With length 0 the item has no buffer.
        TQ_LVARCHAR *v = tq_new_var(var->sqllen > 0 ? var->sqllen : 0);
        if (v == nullptr)
            return -1;
        col->value = v;
        col->flags |= DKW_COL_VARLEN;
        var->sqldata = var->sqllen > 0 ? v->ptr : nullptr;
        return 0;
    }
    const int32_t code = dkw_code(t);
    // For qualified types sqllen carries the qualifier rather than a byte count, so the runtime is
    // asked for the real size.
    const int32_t size = dkw_qualified_code(code) ? dkw_rt.rtypmsize(code, var->sqllen) : var->sqllen;
    // A type without a size gets no buffer, and this still counts as success.
    if (size <= 0) {
        col->vallen = 0;
        col->value = nullptr;
        var->sqldata = nullptr;
        return 0;
    }
    auto *buf = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (buf == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    // Column and item share this buffer, but the column alone owns it; with no kind bits set,
    // drop_value releases it with std::free.
    col->value = buf;
    var->sqldata = buf;
    col->vallen = size;
    // The first two bytes of such a value hold its qualifier, the place where vlm_bind_data_column
    // reads it back.
    if (t == vlm_sql::SQLDATETIME || t == vlm_sql::SQLINTERVAL) {
        const int16_t qual = 0;
        std::memcpy(buf, &qual, sizeof qual);
    }
    return 0;
}

// Runs after each fetch on a column prepared by vlm_init_data_column. It works out the length of
// the value that arrived and moves or copies runtime memory into the column, leaving the item
// ready for the next fetch. Types handled by no branch already have their value and length in the
// buffer.
void vlm_complete_data_column(tq_connection *conn, tq_data_column *col, sqlvar_struct *var, tq_type_desc *td,
                              int32_t mode)
{
    const int32_t t = var->sqltype;
    const int32_t code = dkw_code(t);
    // This comes before the null test, so that text the runtime allocated is taken over or
    // released whatever the indicator says.
    if (lvarchar_host(t)) {
        // The runtime allocated the text; the column takes it, or copies it into its value.
        char *text = var->sqldata;
        col->vallen = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
        if (col->valkind == DKW_KIND_VARLEN) {
            auto *v = static_cast<TQ_LVARCHAR *>(col->value);
            if (v != nullptr && !var_put(v, text, col->vallen))
                vlm_client_error(conn, TQ_LIB_INTERR, -208);
            // The copy now lives in the column's value, so the runtime's text is released here,
            // even if the copy failed.
            if (text != nullptr)
                dkw_rt.SqlFreeMem(text, 2);
        } else if (text != nullptr) {
            take_block(col, text);
        }
        var->sqldata = nullptr;
        var->sqllen = 0;
        return;
    }
    // For a null the value and length of the previous fetch stay in place; the indicator alone
    // tells that they do not count.
    if (col->indvar == -1)
        return;
    if (dkw_char_code(code) || t == CSTRINGTYPE) {
        col->vallen = text_length(var->sqldata, var->sqllen);
        if (col->valkind == DKW_KIND_VARLEN) {
            auto *v = static_cast<TQ_LVARCHAR *>(col->value);
            if (v == nullptr)
                return;
            // Text fetched into the value's own area only needs its size updated. Text found
            // elsewhere is copied, then released, and the item is redirected to the copy so that
            // it does not keep a freed pointer.
            if (v->ptr == var->sqldata) {
                v->size = col->vallen;
            } else if (var_put(v, var->sqldata, col->vallen)) {
                dkw_rt.SqlFreeMem(var->sqldata, 2);
                var->sqldata = v->ptr;
            }
        }
        return;
    }
    if (t == CVARBINARYTYPE) {
        auto *obj = reinterpret_cast<vlm_Varlena *>(var->sqldata);
        if (obj == nullptr)
            return;
        col->vallen = dkw_rt.vlm_var_getlen(&obj);
        // A negative length from the runtime is stored as 0.
        if (col->vallen < 0)
            col->vallen = 0;
        if (col->valkind == DKW_KIND_VARLEN) {
            auto *v = static_cast<TQ_LVARCHAR *>(col->value);
            if (v != nullptr && !var_put(v, obj->vl_dat, col->vallen))
                vlm_client_error(conn, TQ_LIB_INTERR, -208);
        } else {
            // The data block changes owner: the column will free it, so the runtime object's
            // pointer and lengths are cleared to keep it from using the same block.
            take_block(col, obj->vl_dat);
            obj->vl_dat = nullptr;
            obj->vl_len = 0;
            obj->vl_olen = 0;
        }
        return;
    }
    if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT || t == CLOCTYPE) {
        // The buffer becomes the column's; the locator gets a new one at the next fetch.
        auto *loc = reinterpret_cast<loc_t *>(var->sqldata);
        if (loc == nullptr)
            return;
        col->vallen = loc->loc_size > 0 ? loc->loc_size : 0;
        take_block(col, loc->lc_union.lc_mem.lc_buffer);
        loc->lc_union.lc_mem.lc_buffer = nullptr;
        loc->lc_union.lc_mem.lc_bufsize = -1;
        loc->lc_union.lc_mem.lc_mflags = 0;
        return;
    }
    if (col->valkind == DKW_KIND_ROW || col->valkind == DKW_KIND_COLLECTION ||
        dkw_low7(t) == CROWTYPE || dkw_low7(t) == CCOLLECTIONTYPE) {
        auto *value = reinterpret_cast<vlm_collection_t *>(var->sqldata);
        // A descriptor marked incomplete gets its missing parts from the first value that arrives,
        // which must happen before the row below is built with it.
        if (td != nullptr && (td->flags & DKW_TD_INCOMPLETE) != 0 && value != nullptr)
            vlm_complete_complex_type(conn, td, value);
        if (dkw_low7(t) == CROWTYPE && value != nullptr) {
            // Only a row the column owns is handed on as the old one; a borrowed row belongs to
            // the caller. A collection needs no such step, since its object was created before the
            // fetch.
            auto *old = (col->flags & DKW_COL_OWNED) != 0 ? static_cast<tq_row *>(col->value) : nullptr;
            col->value = vlm_setnestedrow(old, value, td, mode);
            col->flags = DKW_COL_OWNED | DKW_COL_ROW;
        }
        return;
    }
}

// Describes a caller's value to the column, mostly without copying it. The flags are reset without
// releasing anything, so an owned earlier value has to be destroyed before this call.
void vlm_set_data_column(tq_data_column *col, sqlvar_struct *var, tq_type_desc *td, int32_t mode, void *value,
                         int32_t length, int32_t is_null)
{
    const bool binary = (mode & DKW_MODE_BINARY) != 0;
    // In binary mode values count as by-value unless DKW_MODE_BYPOINTER is given alone; if both
    // flags are set, DKW_MODE_BYVALUE wins.
    const bool by_value = binary && ((mode & DKW_MODE_BYVALUE) != 0 || (mode & DKW_MODE_BYPOINTER) == 0);
    col->flags = 0;
    col->indvar = is_null != 0 ? -1 : 0;
    if (is_null != 0) {
        col->valkind = DKW_KIND_NULL;
        col->vallen = 0;
        col->value = nullptr;
        return;
    }
    col->valkind = static_cast<uint16_t>(data_column_kind(var, td, mode));
    const int32_t code = td != nullptr ? dkw_code(td->tyid.tid) : dkw_code(var->sqltype);
    // The caller's length comes first, then the type's fixed length, then the value's own size or
    // its terminator. With length 0 in binary mode, a type of length 4 gives 4, while one of
    // length -1 goes on to the varying-length test.
    if (length > 0)
        col->vallen = length;
    else if (binary && td != nullptr && td->length > 0)
        col->vallen = td->length;
    else if (col->valkind == DKW_KIND_VARLEN && value != nullptr)
        col->vallen = static_cast<int32_t>(tq_get_varlen(static_cast<TQ_LVARCHAR *>(value)));
    else if (value != nullptr && ((col->valkind == DKW_KIND_NORMAL && !binary) || dkw_char_code(code) ||
                                  code == vlm_sql::SQLLVARCHAR))
        col->vallen = dkw_rt.stleng(static_cast<const char *>(value));
    else
        col->vallen = 0;
    // Here the pointer argument is itself the integer: value 7 with length 4 becomes an owned
    // 4-byte block holding 7, so that binding can use an address as for other types.
    if (by_value && by_value_type(td, col->vallen)) {
        void *block = std::malloc(static_cast<size_t>(col->vallen));
        if (block != nullptr)
            write_by_width(block, static_cast<long>(reinterpret_cast<intptr_t>(value)), col->vallen);
        col->value = block;
        col->flags = DKW_COL_OWNED;
        return;
    }
    // The column borrows the caller's memory, so that memory must stay valid for as long as the
    // column is bound.
    col->value = value;
}

// Points an item at the column's value for sending. Plain data is not copied, so the column has to
// outlive the send. Returns 0 or a negative code for an unusable collection or row; a failing
// runtime call passes its own code on.
int32_t vlm_bind_data_column(tq_connection *conn, sqlvar_struct *var, tq_data_column *col, tq_type_desc *td)
{
    var->sqlind = &col->indvar;
    char *data = static_cast<char *>(col->value);
    int32_t len = col->vallen;
    switch (col->valkind) {
    case DKW_KIND_NULL:
        col->indvar = -1;
        var->sqldata = data;
        return 0;
    case DKW_KIND_COLLECTION: {
        auto *c = static_cast<tq_collection *>(col->value);
        // The magic number holds both the object's type and its alive mark, so a wrong or already
        // released handle is refused.
        if (c == nullptr || c->magic != (DKW_COLLECTION | DKW_ALIVE))
            return -7427;
        var->sqllen = 80;
        var->sqldata = reinterpret_cast<char *>(c->icoll);
        return 0;
    }
    case DKW_KIND_ROW: {
        auto *row = static_cast<tq_row *>(col->value);
        if (row == nullptr || row->magic != (DKW_ROW | DKW_ALIVE))
            return -7427;
        var->sqllen = 80;
        // A row is packed into a runtime object that must already hang on the item. Its old
        // content is freed and it is initialised again at each bind.
        auto *value = reinterpret_cast<vlm_collection_t *>(var->sqldata);
        if (value == nullptr)
            return -7427;
        dkw_rt.vlm_coll_free(value);
        tq_data_row *dr = vlm_get_data_row(row);
        vlm_cltypeinfo_struct *ti = nullptr;
        if (dr == nullptr || vlm_make_cltypeinfo(conn, dr->rowdesc->row_type, &ti) != 0)
            return -1;
        if (const int32_t rc = dkw_rt.vlm_coll_init(value, ti, 1, nullptr, 0); rc != 0) {
            // Until vlm_coll_init succeeds the type information still belongs to this function;
            // afterwards COLL_OWNS_TYPEINFO passes it to the value.
            std::free(ti);
            return rc;
        }
        value->cl_flags |= COLL_OWNS_TYPEINFO;
        return vlm_pack_row(value, row);
    }
    case DKW_KIND_VARLEN: {
        auto *v = static_cast<TQ_LVARCHAR *>(col->value);
        data = v != nullptr ? v->ptr : nullptr;
        // A missing value or area gives -1, which becomes a locator size of -1, or an sqllen of 0
        // for the varying character types below.
        len = v != nullptr && v->ptr != nullptr ? v->size : -1;
        break;
    }
    default: break;
    }
    const int32_t t = var->sqltype;
    const int32_t code = dkw_code(t);
    if (t == CVARBINARYTYPE) {
        auto *obj = reinterpret_cast<vlm_Varlena *>(var->sqldata);
        // The object goes in by address and is stored back below, so the item follows if the call
        // changes the pointer.
        if (len > 0)
            dkw_rt.vlm_var_setdata(&obj, data, len);
        var->sqldata = reinterpret_cast<char *>(obj);
        if (td != nullptr && td->length == -1)
            var->sqllen = len;
        return 0;
    }
    if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT || t == CLOCTYPE) {
        auto *loc = reinterpret_cast<loc_t *>(var->sqldata);
        if (loc == nullptr)
            return 0;
        // The locator describes the column's own memory as its buffer, with size and buffer size
        // both equal to the value's length.
        loc->loc_loctype = VLM_LOC_MEMORY;
        loc->loc_size = len;
        loc->lc_union.lc_mem.lc_bufsize = len;
        loc->lc_union.lc_mem.lc_buffer = data;
        loc->loc_indicator = 0;
        loc->lc_union.lc_mem.lc_mflags = 0;
        loc->loc_oflags = 0;
        return 0;
    }
    var->sqldata = data;
    // Fixed-length characters are sent with the type's declared length; varying ones with the
    // value's length plus its terminator, so 5 bytes give 6.
    if (code == vlm_sql::SQLCHAR || code == vlm_sql::SQLNCHAR) {
        var->sqllen = td != nullptr ? td->maxlength : len;
    } else if (code == vlm_sql::SQLVARCHAR || code == vlm_sql::SQLNVCHAR || code == vlm_sql::SQLLVARCHAR ||
               code == CLVARCHARTYPE || code == CLVARCHARPTRTYPE || t == CSTRINGTYPE) {
        var->sqllen = len + 1;
    } else if (code == vlm_sql::SQLDATETIME || t == CDATETIMETYPE || code == vlm_sql::SQLINTERVAL ||
               t == CINTERVALTYPE) {
        // An sqllen above 255 is taken as a qualifier already and kept. A smaller one, such as 8,
        // is a byte count and is replaced by the qualifier in the value's first two bytes.
        if (var->sqllen <= 255 && data != nullptr) {
            int16_t qual;
            std::memcpy(&qual, data, sizeof qual);
            var->sqllen = qual;
        }
    } else if (var->sqllen <= 0) {
        var->sqllen = len;
    }
    return 0;
}

// Releases the value only, not the column structure, and may be called again on the same column.
void vlm_destroy_data_column(tq_data_column *col)
{
    if (col == nullptr)
        return;
    drop_value(col);
}

// Copies a caller's value into the column's own storage, by the kind already set in the column.
// For a normal value vallen must be set beforehand, as it decides how many bytes are read. Returns
// 0 or -1.
int32_t copy_data_column(tq_data_column *col, void *value, tq_type_desc *td)
{
    switch (col->valkind) {
    case DKW_KIND_NORMAL: {
        if (col->value == nullptr && col->vallen > 0) {
            col->value = std::calloc(static_cast<size_t>(col->vallen), 1);
            if (col->value == nullptr)
                return -1;
            col->flags = DKW_COL_OWNED | DKW_COL_HEAP;
        }
        // For a by-value type a null pointer is simply the integer 0 and is stored. For other
        // types null is an error unless vallen is 0, when there is nothing to copy.
        if (by_value_type(td, col->vallen))
            write_by_width(col->value, static_cast<long>(reinterpret_cast<intptr_t>(value)), col->vallen);
        else if (col->vallen > 0 && value != nullptr)
            std::memcpy(col->value, value, static_cast<size_t>(col->vallen));
        else if (col->vallen > 0)
            return -1;
        return 0;
    }
    case DKW_KIND_ROW: {
        auto *row = static_cast<tq_row *>(value);
        if (row == nullptr || row->magic != (DKW_ROW | DKW_ALIVE))
            return -1;
        drop_value(col);
        col->value = vlm_copy_row(row);
        col->flags = DKW_COL_OWNED | DKW_COL_ROW;
        return 0;
    }
    case DKW_KIND_COLLECTION: {
        auto *src = static_cast<tq_collection *>(value);
        // The collection is copied into an existing one; unlike the varying-length case below,
        // none is created here.
        auto *dst = static_cast<tq_collection *>(col->value);
        if (src == nullptr || src->magic != (DKW_COLLECTION | DKW_ALIVE) || dst == nullptr)
            return -1;
        return vlm_copy_tq_collection(dst, src) == 0 ? 0 : -1;
    }
    case DKW_KIND_VARLEN: {
        auto *src = static_cast<TQ_LVARCHAR *>(value);
        if (src == nullptr || src->magic != (DKW_LVARCHAR | DKW_ALIVE))
            return -1;
        auto *dst = static_cast<TQ_LVARCHAR *>(col->value);
        // The first copy creates the value; later ones reuse its area, which var_put enlarges when
        // needed.
        if (dst == nullptr) {
            dst = tq_new_var(0);
            if (dst == nullptr)
                return -1;
            col->value = dst;
            col->flags = DKW_COL_OWNED | DKW_COL_VARLEN;
        }
        if (!var_put(dst, src->ptr, src->size))
            return -1;
        col->vallen = src->size;
        return 0;
    }
    default: return -1;
    }
}

} // extern "C"
