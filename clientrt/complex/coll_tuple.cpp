// Materialisation of the change log into one data buffer, the hash of a value's elements,
// whole values into and out of nested-element envelopes, and the copy of a value.
#include <cstring>

#include "complex/coll_cursor.h"
#include "oslib/crt_vector.h"

using namespace vlm_sql;

namespace coll {

// Folds the pending change log of a collection or row value into one contiguous buffer, hashes the
// elements, and moves whole values into and out of nested-element envelopes or into another value.
// vlm_coll_tuple walks the elements to size a varying-length buffer, walks them again to fill it,
// and gives up the old data and log only when the new buffer is complete. vlm_coll_hash keeps its
// result in cl_hashvalue under the hash_valid flag, and the envelope writer stores that result
// beside the data. vlm_coll_copy materialises its source first, so a plain buffer is all it has to
// duplicate. Materialising and copying also reposition the cursors open on the value whose buffer
// changes.
uint32_t strhash(const char *p, int32_t len)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < len && p[i] != '\0'; ++i) {
        // The signed char cast makes bytes from 0x80 up count as negative on every platform, so
        // the hash does not depend on whether plain char is signed. For "ab" the steps give 97,
        // then 97 * 16 + 98 = 1650, and 1650 % 211 = 173.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[i])));
        // The top four bits are folded into bits 4 to 7 and then cleared, so the next shift by
        // four pushes nothing out of the word.
        if (const uint32_t g = h & 0xF0000000u; g != 0) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    return h % 211;
}

uint32_t wordhash(const char *p, int32_t len)
{
    uint32_t h = 0;
    int32_t i = 0;
    for (; i + 4 <= len; i += 4)
        h ^= get32(p + i);
    // One to three bytes left over are zero-padded to a full word: 6 bytes hash as one word plus a
    // tail of two bytes and two zeros.
    if (i < len) {
        char tail[4] = {0, 0, 0, 0};
        std::memcpy(tail, p + i, static_cast<size_t>(len - i));
        h ^= get32(tail);
    }
    return h;
}

namespace {

// The element's share of the hash; 0, or bad_data for a nested element whose envelope does
// not fit inside the element, bad_kind for one that holds a record or a pointer.
int32_t elem_hash(const vlm_typerow_struct *row, const char *bytes, int32_t len, uint32_t *h)
{
    *h = 0;
    const int32_t code = code_of(row->type);
    switch (code) {
    case SQLCHAR:
    case SQLVARCHAR:
    case SQLNCHAR:
    case SQLNVCHAR:
    case SQLLVARCHAR:
        *h = strhash(bytes, len);
        return 0;
    case SQLSET:
    case SQLMULTISET:
    case SQLLIST:
    case SQLROW: {
        // Read within the element's own bytes: data from outside may cut an envelope short.
        envelope e{};
        const int32_t rc = read_envelope(bytes, len, &e);
        // A nested value contributes the hash stored in its envelope and its elements are not
        // walked again, so that stored hash must be right. A null one contributes 0.
        if (rc == 0 && !e.null)
            *h = e.hash;
        return rc;
    }
    case SQLUDTVAR:
    case SQLUDTFIXED:
        // The five header bytes stay out of the hash. An element whose first byte is 1, or one
        // with nothing after the header, contributes 0.
        if (len >= 1 && bytes[0] != 1 && len > 5)
            *h = wordhash(bytes + 5, len - 5);
        return 0;
    default:
        *h = wordhash(bytes, len);
        return 0;
    }
}

// The storage an element takes at a new offset: nested elements re-padded.
int32_t moved_len(const vlm_typerow_struct *row, const char *bytes, int32_t len, int64_t offset,
                  int32_t *status)
{
    *status = 0;
    if (!enveloped(row))
        return len;
    envelope e{};
    if (const int32_t rc = read_envelope(bytes, len, &e); rc != 0) {
        *status = rc;
        return 0;
    }
    if (e.null)
        return null_envelope;
    // The offset can stand in for the address because block_alloc hands out buffers aligned to 8.
    // The old padding, P - 3 bytes, is taken off and the new added: at offset 5 no padding is
    // needed, at offset 0 it is 5 bytes.
    const auto pad = static_cast<int32_t>((8 - (offset + 3) % 8) % 8);
    return e.L + 2 - (e.P - 3) + pad;
}

} // namespace

} // namespace coll

using namespace coll;

int32_t vlm_coll_hash(vlm_collection_t *c)
{
    if (c == nullptr)
        return bad_arg;
    // Null and empty values hash to 0 without opening a cursor.
    if ((c->cl_flags & COLL_ISNULL) != 0 || c->cl_cardinality == 0) {
        c->cl_hashvalue = 0;
        c->cl_flags |= hash_valid;
        return 0;
    }
    if ((c->cl_flags & hash_valid) != 0)
        return 0;
    temp_cursor t(c);
    if (t.rc() != 0)
        return t.rc();
    uint32_t h = 0;
    int32_t rc = 0;
    for (;;) {
        char *bytes = nullptr;
        int32_t len = 0;
        rc = vlm_coll_next(c, t.get(), &bytes, &len);
        if (rc != 0)
            break;
        const vlm_typerow_struct *row = nullptr;
        rc = elem_row(c, t.get()->cur_position, &row);
        if (rc != 0)
            break;
        uint32_t eh = 0;
        rc = elem_hash(row, bytes, len, &eh);
        if (rc != 0)
            break;
        // XOR makes the result independent of element order, so two sets holding the same elements
        // in different order hash alike. Two equal elements cancel each other out.
        h ^= eh;
    }
    // no_elem is the normal end of the walk. Any other code leaves hash_valid unset, so the next
    // call computes the hash again.
    if (rc != no_elem)
        return rc;
    c->cl_hashvalue = h;
    c->cl_flags |= hash_valid;
    return 0;
}

extern "C" {

int32_t vlm_coll_tuple(vlm_collection_t *c)
{
    if (c == nullptr)
        return bad_arg;
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return is_null;
    // Without a change log the buffer already holds the whole value.
    if (c->cl_log == nullptr)
        return 0;
    if (c->cl_cardinality == 0) {
        clear_elements(c);
        return 0;
    }
    if (row_value(c)) {
        const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
        // Only rows exactly one level below the top are fields; the rows of a nested field lie
        // deeper and are not counted. A row value must have one element per field before it can be
        // laid out.
        const int32_t level = ti->clt_rows[0].level_no + 1;
        int32_t fields = 0;
        for (int32_t i = 1; i < ti->clt_numrows; ++i)
            fields += ti->clt_rows[i].level_no == level ? 1 : 0;
        if (fields != c->cl_cardinality)
            return row_count;
    }
    const bool fixed = c->cl_isfixed != 0;
    const int32_t card = c->cl_cardinality;
    int64_t size = 0;
    {
        temp_cursor t(c);
        if (t.rc() != 0)
            return t.rc();
        if (fixed) {
            size = int64_t{c->cl_elsize} * card;
        } else {
            int64_t off = 0;
            for (int32_t k = 1; k <= card; ++k) {
                char *bytes = nullptr;
                int32_t len = 0;
                int32_t rc = vlm_coll_next(c, t.get(), &bytes, &len);
                const vlm_typerow_struct *row = nullptr;
                if (rc == 0)
                    rc = elem_row(c, k, &row);
                // Running out of elements before cl_cardinality is reached means the count and the
                // contents disagree. no_elem is turned into bad_data because callers such as
                // vlm_coll_hash take it for a normal end.
                if (rc != 0)
                    return rc == no_elem ? bad_data : rc;
                int32_t status = 0;
                off += moved_len(row, bytes, len, off, &status);
                if (status != 0)
                    return status;
            }
            // Varying elements are followed by a table of one offset word per element plus an end
            // word. Lengths 5, 7 and 4 give 16 bytes of elements and 4 * 4 bytes of table, 32 in
            // all.
            size = off + 4 * (int64_t{card} + 1);
        }
    }
    if (size > INT32_MAX - 8)
        return no_memory;
    bool shifted = false;
    char *buf = block_alloc(static_cast<int32_t>(size), &shifted);
    if (buf == nullptr)
        return no_memory;
    // Zeroing supplies the fill behind fixed elements shorter than cl_elsize.
    std::memset(buf, 0, static_cast<size_t>(size));
    int32_t rc = 0;
    {
        // A second cursor starts the walk again from the first element. The old data and log must
        // still exist here, as the element bytes are read through them.
        temp_cursor t(c);
        rc = t.rc();
        int64_t off = 0;
        const int64_t table = size - 4 * (int64_t{card} + 1);
        for (int32_t k = 1; rc == 0 && k <= card; ++k) {
            char *bytes = nullptr;
            int32_t len = 0;
            rc = vlm_coll_next(c, t.get(), &bytes, &len);
            const vlm_typerow_struct *row = nullptr;
            if (rc == 0)
                rc = elem_row(c, k, &row);
            if (rc != 0) {
                rc = rc == no_elem ? bad_data : rc;
                break;
            }
            int32_t status = 0;
            const int32_t room = moved_len(row, bytes, len, off, &status);
            const int64_t limit = fixed ? size : table;
            if (status != 0 || off + (fixed ? c->cl_elsize : room) > limit) {
                rc = status != 0 ? status : bad_data;
                break;
            }
            // Offsets run backwards from the end of the buffer. With lengths 5, 7 and 4 in 32
            // bytes, the offsets 0, 5 and 12 go to bytes 28, 24 and 20, and the end word to byte
            // 16.
            if (!fixed)
                put32(buf + size - 4 * k, static_cast<uint32_t>(off));
            if (enveloped(row)) {
                // An envelope cannot be copied byte for byte, since its padding depends on the
                // address it lies at. copy_envelope pads it again for its new place, matching the
                // room moved_len counted.
                const int32_t n = copy_envelope(bytes, len, buf + off, nullptr, 0, kind_inline);
                if (n < 0) {
                    rc = n;
                    break;
                }
            } else {
                const int32_t n = fixed && len > c->cl_elsize ? c->cl_elsize : len;
                std::memcpy(buf + off, bytes, static_cast<size_t>(n));
            }
            off += fixed ? c->cl_elsize : room;
        }
        // The -1 word tells vlm_coll_count where the offsets stop.
        if (rc == 0 && !fixed)
            put32(buf + table, 0xFFFFFFFFu);
    }
    if (rc != 0) {
        block_free(buf, shifted);
        return rc;
    }
    // The old block goes first, because free_owned_data needs the data_shifted bit of that block,
    // which the lines below overwrite for the new one.
    free_owned_data(c);
    free_changelog(c);
    c->cl_val.cldata = buf;
    c->cl_datalen = static_cast<int32_t>(size);
    c->cl_len = c->cl_datalen;
    c->cl_flags |= COLL_OWNS_DATA;
    c->cl_flags = shifted ? c->cl_flags | data_shifted : c->cl_flags & ~data_shifted;
    c->cl_flags &= ~hash_valid;
    rc = vlm_coll_hash(c);
    // Cursors still refer to the released buffer or log entries. Those on an element are sought
    // again by position, the others reset.
    for (vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next)
        if (k->cur_position > 0)
            reseek(k, k->cur_position);
        else
            clear_cursor(k, 0);
    // A failure of the hash is reported although the new buffer is already in place.
    return rc;
}

int32_t vlm_coll_set_nested_coll(vlm_collection_t *c, char *env)
{
    if (c == nullptr || env == nullptr)
        return 0;
    if ((c->cl_flags & COLL_ISNULL) != 0) {
        vlm_coll_null_elem(env);
        return 0;
    }
    if (vlm_coll_hash(c) != 0)
        return bad_arg;
    const int32_t P = pad_at(reinterpret_cast<uintptr_t>(env));
    // Data longer than an envelope's 16-bit count can say are refused, not cut short.
    if (c->cl_datalen > max_envelope_count - P - 6)
        return bad_arg;
    // L counts the data pointed to, not the pointer stored as payload. With P = 8 and 40 bytes of
    // data L is 54, and read_envelope gets back 54 - 8 - 6 = 40.
    const int32_t L = c->cl_datalen + P + 6;
    env[0] = static_cast<char>(L >> 8);
    env[1] = static_cast<char>(L);
    env[2] = 0;
    std::memset(env + 3, 0, static_cast<size_t>(P - 3));
    put32(env + P, kind_pointer | ((c->cl_flags & keep_count) != 0 ? env_no_count : 0));
    put32(env + P + 4, c->cl_hashvalue);
    // Only the address is stored, so the envelope is usable no longer than the value keeps this
    // buffer.
    std::memcpy(env + P + 8, &c->cl_val.cldata, sizeof c->cl_val.cldata);
    return 0;
}

int32_t vlm_coll_put_coll(vlm_collection_t *c, char *env)
{
    if (c == nullptr || env == nullptr)
        return 0;
    envelope e{};
    // The -1 switches off the bounds checks and admits pointer and record envelopes, which are
    // valid only in memory.
    if (const int32_t rc = read_envelope(env, -1, &e); rc != 0)
        return rc;
    if (e.null) {
        free_owned_data(c);
        c->cl_val.cldata = nullptr;
        c->cl_len = 0;
        c->cl_datalen = 0;
        c->cl_cardinality = 0;
        c->cl_hashvalue = 0;
        c->cl_flags |= hash_valid | COLL_ISNULL;
    } else {
        // Success leaves hash_valid set, and that flag then covers the envelope's hash stored
        // below. A failure returns before the value is changed.
        if (const int32_t rc = vlm_coll_hash(c); rc != 0)
            return rc;
        const uint32_t kind = e.flags & 0xF;
        c->cl_flags &= ~COLL_ISNULL;
        if ((e.flags & env_no_count) != 0)
            c->cl_flags |= keep_count;
        c->cl_len = e.payload_len;
        c->cl_datalen = e.payload_len;
        c->cl_hashvalue = e.hash;
        if (kind == kind_pointer || kind == kind_record) {
            // Data held elsewhere in memory: borrowed.
            char *data = nullptr;
            if (kind == kind_pointer) {
                std::memcpy(&data, e.payload, sizeof data);
            } else {
                const auto *rec = reinterpret_cast<const vlm_collection_t *>(e.payload);
                data = rec->cl_val.cldata;
                c->cl_len = c->cl_datalen = rec->cl_datalen;
            }
            // The value's own data handed back keeps its owner.
            if (data != c->cl_val.cldata) {
                free_owned_data(c);
                c->cl_val.cldata = data;
            }
            if (const int32_t rc = vlm_coll_count(c); rc != 0)
                return rc;
        } else if (kind == kind_inline || kind == 3 || (e.flags & env_no_count) != 0) {
            // Copied before the old data go: the envelope may lie inside them.
            bool shifted = false;
            char *data = nullptr;
            if (e.payload_len > 0) {
                data = block_alloc(e.payload_len, &shifted);
                if (data == nullptr) {
                    c->cl_len = c->cl_datalen = 0;
                    return no_memory;
                }
                std::memcpy(data, e.payload, static_cast<size_t>(e.payload_len));
            }
            free_owned_data(c);
            c->cl_val.cldata = data;
            if (data != nullptr)
                c->cl_flags |= COLL_OWNS_DATA | (shifted ? data_shifted : 0);
            // With env_no_count the payload is not read as elements and cl_cardinality keeps its
            // value.
            if ((e.flags & env_no_count) == 0)
                if (const int32_t rc = vlm_coll_count(c); rc != 0)
                    return rc;
        } else if (kind == kind_inline2) {
            c->cl_flags |= from_kind2;
        } else {
            return bad_kind;
        }
    }
    if ((debug_word & 0x1) != 0)
        dump(c, "vlm_coll_put_col\n");
    return 0;
}

int32_t vlm_coll_copy(vlm_collection_t *dst, vlm_collection_t *src)
{
    if (dst == nullptr || src == nullptr)
        return bad_arg;
    // Pending changes in the source must be folded into its buffer first, because only
    // cl_val.cldata is copied. This can replace the source's buffer and move its cursors.
    if ((src->cl_flags & COLL_ISNULL) == 0)
        if (const int32_t rc = vlm_coll_tuple(src); rc != 0)
            return rc;
    char *data = nullptr;
    bool shifted = false;
    if (src->cl_val.cldata != nullptr && src->cl_datalen > 0) {
        // The block is allocated before the destination is touched, so running out of memory
        // leaves the destination as it was.
        data = block_alloc(src->cl_datalen, &shifted);
        if (data == nullptr)
            return no_memory;
        std::memcpy(data, src->cl_val.cldata, static_cast<size_t>(src->cl_datalen));
    }
    dst->cl_magic = 0xDBDBDBDBu;
    dst->cl_len = src->cl_len;
    dst->cl_cardinality = src->cl_cardinality;
    dst->cl_isfixed = src->cl_isfixed;
    dst->cl_elsize = src->cl_elsize;
    // Of the source's flags only hash_valid is taken. Ownership and shift describe the
    // destination's own block and are set below.
    dst->cl_flags = (dst->cl_flags & ~hash_valid) | (src->cl_flags & hash_valid);
    dst->cl_hashvalue = src->cl_hashvalue;
    dst->cl_datalen = src->cl_datalen;
    dst->cl_typelen = src->cl_typelen;
    free_changelog(dst);
    if (data != nullptr) {
        free_owned_data(dst);
        dst->cl_val.cldata = data;
        dst->cl_flags |= COLL_OWNS_DATA;
        dst->cl_flags = shifted ? dst->cl_flags | data_shifted : dst->cl_flags & ~data_shifted;
    }
    // Cursors open on the destination held its old entries and data: each is put back at
    // its position among the copied elements.
    for (vlm_coll_cur_struct *k = dst->cl_curs; k != nullptr; k = k->cur_next)
        reseek(k, k->cur_position);
    return 0;
}

} // extern "C"
