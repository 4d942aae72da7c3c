// The change log: entries made and linked in row order, and the inserts, deletes and
// updates of elements through cursors.
#include <cstring>

#include "complex/coll_cursor.h"
#include "genlib/packed_forms.h"
#include "vlmexpr.h"
#include "oslib/crt_vector.h"

namespace coll {

namespace {

constexpr size_t entry_head = (sizeof(vlm_changelog_struct) + 7) / 8 * 8;

// Records that mirror the value through a cursor are made equal to it again.
void refresh_mirrors(vlm_collection_t *c)
{
    // The whole record is copied, list heads included, so this runs after the last change to the
    // value's fields. It must also come before a reseek, which reads the cardinality and the log
    // through cur_coll.
    for (vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next)
        if (k->cur_coll != c && k->cur_coll != nullptr)
            std::memcpy(k->cur_coll, c, sizeof *c);
}

// Every cursor back at its position (shifted by `by` for those at or after `from`).
void reseek_all(vlm_collection_t *c, const vlm_coll_cur_struct *self, int32_t from, int32_t by)
{
    // A change to the log or the data can leave a cursor's entry and element pointers stale, so
    // even cursors that are not shifted are placed anew.
    for (vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next) {
        int32_t pos = k->cur_position;
        // The cursor that made the change keeps its number: after an insert at 3 it stays at 3, on
        // the new element, while another cursor at 3 goes to 4 with its old element.
        if (k != self && pos >= from && pos > 0)
            pos += by;
        if (pos > 0)
            reseek(k, pos);
    }
}

void shift_after(vlm_changelog_struct *e, int32_t by)
{
    for (; e != nullptr; e = e->ch_next)
        e->ch_rownum += by;
}

bool other_cursor_at(const vlm_collection_t *c, const vlm_coll_cur_struct *cur)
{
    for (const vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next)
        if (k != cur && k->cur_position == cur->cur_position)
            return true;
    return false;
}

} // namespace

// Makes an entry that is not yet linked; the caller links or frees it. A null result comes with
// the reason in status. With bytes null, as for a deletion, the entry has no row.
vlm_changelog_struct *new_changelog(vlm_collection_t *c, int32_t rownum, int32_t kind,
                                    const char *bytes, int32_t len, bool nested, int32_t *status)
{
    (void)c;
    *status = 0;
    int32_t size = bytes == nullptr ? 0 : len;
    envelope env{};
    if (bytes != nullptr && nested) {
        if (const int32_t rc = read_envelope(bytes, -1, &env); rc != 0) {
            *status = rc;
            return nullptr;
        }
        // The room needed depends on the envelope: a null one has its fixed size, and the payload
        // of a record envelope is a collection record, whose own cl_datalen counts instead of
        // payload_len.
        if (env.null)
            size = null_envelope;
        else if ((env.flags & 0xF) == kind_record)
            size = 16 + reinterpret_cast<const vlm_collection_t *>(env.payload)->cl_datalen;
        else
            size = 16 + env.payload_len;
    }
    // Refused before the cast to size_t, which would turn a negative size into a huge one.
    if (size < 0) {
        *status = bad_size;
        return nullptr;
    }
    // Entry and element share one block, so a single crtv_free releases both. The zero fill leaves
    // ch_next and ch_newrow null until they are set.
    auto *e = static_cast<vlm_changelog_struct *>(
        crtv_calloc(1, entry_head + static_cast<size_t>(size)));
    if (e == nullptr) {
        *status = no_memory;
        return nullptr;
    }
    e->ch_rownum = rownum;
    e->ch_modtype = kind;
    e->ch_flag = entry_made;
    if (bytes != nullptr) {
        e->ch_newrow = reinterpret_cast<char *>(e) + entry_head;
        e->ch_newrowlen = size;
        e->ch_maxrowlen = size;
        if (nested) {
            const int32_t rc = collcopy(bytes, e->ch_newrow, nullptr, 0, kind_inline);
            if (rc < 0) {
                crtv_free(e);
                *status = rc;
                return nullptr;
            }
        } else if (size > 0) {
            std::memcpy(e->ch_newrow, bytes, static_cast<size_t>(size));
        }
    }
    if ((debug_word & 0x8) != 0) {
        crtv_printf("new_changelog created\n");
        hexdump(e->ch_newrowlen, e->ch_newrow);
    }
    return e;
}

// Keeps the log in row order and cl_lastlog on its tail. Unlinking takes a null e, as it returns
// before e is used. An entry taken out is not freed, so the caller can still read its size.
void vlm_changelog_link(vlm_collection_t *c, vlm_changelog_struct *e, int32_t mode,
                        vlm_changelog_struct *other)
{
    // The link that is to hold the new entry, and the entry before it.
    vlm_changelog_struct **link = &c->cl_log;
    vlm_changelog_struct *prev = nullptr;
    auto advance = [&link, &prev] {
        prev = *link;
        link = &(*link)->ch_next;
    };
    switch (mode) {
    case link_after:
        // Without a neighbour the place is found by row number. The strict comparison puts the new
        // entry ahead of one with the same number: after data element 6 of 6 is deleted, an append
        // as row 6 goes before that delete entry, which the caller then renumbers to 7.
        if (other != nullptr) {
            prev = other;
            link = &other->ch_next;
        } else if (c->cl_lastlog != nullptr && c->cl_lastlog->ch_rownum < e->ch_rownum) {
            prev = c->cl_lastlog;
            link = &c->cl_lastlog->ch_next;
        } else {
            while (*link != nullptr && (*link)->ch_rownum < e->ch_rownum)
                advance();
        }
        break;
    case link_before:
        // With `other` null the loop stops at once and the entry becomes the head, the right place
        // for a change in the data before the first entry.
        while (other != nullptr && *link != nullptr && *link != other)
            advance();
        break;
    case link_replace:
    case link_unlink:
        while (*link != nullptr && *link != other)
            advance();
        if (*link == nullptr)
            return;
        *link = other->ch_next;
        other->ch_next = nullptr;
        if (c->cl_lastlog == other)
            c->cl_lastlog = prev;
        if (mode == link_unlink)
            return;
        break;
    default:
        return;
    }
    e->ch_next = *link;
    *link = e;
    if (e->ch_next == nullptr)
        c->cl_lastlog = e;
}

int32_t entry_size(const vlm_changelog_struct *e, bool nested)
{
    if (e->ch_newrow == nullptr)
        return 0;
    if (nested) {
        const auto *u = reinterpret_cast<const unsigned char *>(e->ch_newrow);
        // The envelope starts with its length, high byte first, not counting those two bytes: 0x00
        // 0x1E gives 30 + 2 = 32.
        return static_cast<int16_t>((u[0] << 8) | u[1]) + 2;
    }
    return e->ch_newrowlen;
}

void free_changelog(vlm_collection_t *c)
{
    for (vlm_changelog_struct *e = c->cl_log; e != nullptr;) {
        vlm_changelog_struct *next = e->ch_next;
        crtv_free(e);
        e = next;
    }
    c->cl_log = nullptr;
    c->cl_lastlog = nullptr;
}

void clear_elements(vlm_collection_t *c)
{
    // Owned data is released while cldata and the flags are still as they were. Cursors and
    // mirrors are not touched here, so the caller has to reset them.
    free_changelog(c);
    free_owned_data(c);
    c->cl_val.cldata = nullptr;
    c->cl_cardinality = 0;
    c->cl_len = 0;
    c->cl_datalen = 0;
    c->cl_hashvalue = 0;
    c->cl_flags |= hash_valid;
}

// Inserts in front of the cursor's element or at the end, by a log entry alone; cldata is not
// touched. A cursor outside 1 to the cardinality also means an append. `move_self` matters only
// for an append.
int32_t vlm_coll_insert_at(vlm_collection_t *c, vlm_coll_cur_struct *cur, const char *bytes,
                           int32_t len, bool append, bool nested, bool move_self)
{
    const int32_t card = c->cl_cardinality;
    if (cur->cur_position < 1 || cur->cur_position > card)
        append = true;
    const int32_t rownum = append ? card + 1 : cur->cur_position;
    int32_t status = 0;
    vlm_changelog_struct *e = new_changelog(c, rownum, mod_insert, bytes, len, nested, &status);
    if (e == nullptr)
        return status;
    // cur_changelog is the entry the cursor is on, or the one before its data run. At position 5
    // behind an entry for row 3 the new entry follows that one; at position 3 on the entry itself
    // it goes ahead of it.
    if (append)
        vlm_changelog_link(c, e, link_after, nullptr);
    else if (cur->cur_changelog != nullptr && cur->cur_position > cur->cur_changelog->ch_rownum)
        vlm_changelog_link(c, e, link_after, cur->cur_changelog);
    else
        vlm_changelog_link(c, e, link_before, cur->cur_changelog);
    shift_after(e->ch_next, 1);
    c->cl_len += entry_size(e, nested);
    c->cl_cardinality += 1;
    c->cl_flags &= ~hash_valid;
    refresh_mirrors(c);
    // The inserting cursor stands on the new element; the others keep whether their last
    // element was deleted under them, or their next move would pass over an element.
    cur->cur_flags &= static_cast<uint16_t>(~cur_deleted);
    if (append) {
        // Only the inserting cursor moves: the others stand before the new last element,
        // but one that stood past the end now names it, and is put on it.
        if (move_self)
            reseek(cur, c->cl_cardinality);
        for (vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next)
            if (k != cur && k->cur_position == c->cl_cardinality)
                reseek(k, k->cur_position);
    } else {
        reseek_all(c, cur, rownum, 1);
    }
    return 0;
}

// Deletes through the log and leaves the data in place. The cursor keeps its position, which now
// names the following element, and is flagged so that the next move does not pass over it: after
// deleting 3 of 5, vlm_coll_next gives the former 4.
int32_t vlm_coll_delete_curr(vlm_collection_t *c, vlm_coll_cur_struct *cur)
{
    const int32_t pos = cur->cur_position;
    if (pos < 1 || pos > c->cl_cardinality)
        return no_elem;
    if (other_cursor_at(c, cur))
        return cursor_on_delete;
    const vlm_typerow_struct *row = nullptr;
    if (const int32_t rc = elem_row(c, pos, &row); rc != 0)
        return rc;
    const bool nested = is_nested(code_of(row->type));
    vlm_changelog_struct *after = nullptr;
    // A run of 0 means the cursor stands on a log entry; above 0 it stands on a data element, that
    // many places after cur_changelog.
    if (cur->cur_run == 0) {
        vlm_changelog_struct *old = cur->cur_changelog;
        if (old == nullptr)
            return bad_data;
        if (old->ch_modtype != mod_insert && old->ch_modtype != mod_update)
            return not_changeable;
        // This entry stands in for an element still present in cldata. A delete entry with the
        // same flag has to take its place, or the old data element would show again; any other
        // entry can simply be unlinked.
        if ((old->ch_flag & with_data) != 0) {
            int32_t status = 0;
            vlm_changelog_struct *d = new_changelog(c, old->ch_rownum, mod_delete, nullptr, 0,
                                                    false, &status);
            if (d == nullptr)
                return status;
            d->ch_flag = old->ch_flag;
            vlm_changelog_link(c, d, link_replace, old);
            cur->cur_changelog = d;
            after = d->ch_next;
        } else {
            // Read before the unlink, which sets old->ch_next to null.
            after = old->ch_next;
            vlm_changelog_link(c, nullptr, link_unlink, old);
        }
        c->cl_len -= entry_size(old, nested);
        crtv_free(old);
    } else {
        const char *bytes = nullptr;
        int32_t n = 0;
        if (const int32_t rc = curr_elem_ref(cur, &bytes, &n, &row); rc != 0)
            return rc;
        int32_t status = 0;
        vlm_changelog_struct *d = new_changelog(c, pos, mod_delete, nullptr, 0, false, &status);
        if (d == nullptr)
            return status;
        d->ch_flag |= with_data;
        // The cursor's entry comes before its run, so the delete entry goes after it, or to the
        // head where there is none. With entries for rows 2 and 7, deleting data element 5 adds an
        // entry for 5, and 7 becomes 6 below.
        vlm_changelog_link(c, d, cur->cur_changelog != nullptr ? link_after : link_before,
                           cur->cur_changelog);
        after = d->ch_next;
        c->cl_len -= c->cl_isfixed != 0 ? c->cl_elsize : n;
    }
    c->cl_cardinality -= 1;
    shift_after(after, -1);
    c->cl_flags &= ~hash_valid;
    refresh_mirrors(c);
    cur->cur_flags &= static_cast<uint16_t>(~cur_deleted);
    reseek_all(c, cur, pos + 1, -1);
    cur->cur_flags |= cur_deleted;
    return 0;
}

int32_t vlm_coll_update_curr(vlm_collection_t *c, vlm_coll_cur_struct *cur, const char *bytes,
                             int32_t len)
{
    const int32_t pos = cur->cur_position;
    if (pos < 1 || pos > c->cl_cardinality)
        return no_elem;
    for (const vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next)
        if (k != cur && k->cur_position == pos)
            return cursor_on_update;
    const vlm_typerow_struct *row = nullptr;
    if (const int32_t rc = elem_row(c, pos, &row); rc != 0)
        return rc;
    const bool nested = is_nested(code_of(row->type));
    int32_t status = 0;
    if (cur->cur_run > 0) {
        const char *old_bytes = nullptr;
        int32_t old_len = 0;
        if (const int32_t rc = curr_elem_ref(cur, &old_bytes, &old_len, &row); rc != 0)
            return rc;
        // Made for a fixed element too, as a working copy: if the caller's bytes lie in the
        // element itself, they would otherwise be lost in the memset below.
        vlm_changelog_struct *e = new_changelog(c, pos, mod_update, bytes, len, nested, &status);
        if (e == nullptr)
            return status;
        if (c->cl_isfixed != 0) {
            // A fixed element is replaced in the data at once.
            const int32_t n = e->ch_newrowlen < c->cl_elsize ? e->ch_newrowlen : c->cl_elsize;
            // Zeros go in first so that a shorter element is padded: 5 bytes put into an 8-byte
            // element leave 3 zero bytes at its end.
            std::memset(cur->cur_elem, 0, static_cast<size_t>(c->cl_elsize));
            std::memcpy(cur->cur_elem, e->ch_newrow, static_cast<size_t>(n));
            crtv_free(e);
        } else {
            e->ch_flag |= with_data;
            vlm_changelog_link(c, e, cur->cur_changelog != nullptr ? link_after : link_before,
                               cur->cur_changelog);
            c->cl_len += entry_size(e, nested) - old_len;
        }
    } else {
        vlm_changelog_struct *old = cur->cur_changelog;
        if (old == nullptr)
            return bad_data;
        if (old->ch_modtype != mod_insert && old->ch_modtype != mod_update)
            return not_changeable;
        // The kind and the flag of the old entry are kept, so an element inserted and then updated
        // is still an insert entry.
        vlm_changelog_struct *e = new_changelog(c, pos, old->ch_modtype, bytes, len, nested,
                                                &status);
        if (e == nullptr)
            return status;
        e->ch_flag = old->ch_flag;
        vlm_changelog_link(c, e, link_replace, old);
        cur->cur_changelog = e;
        c->cl_len += entry_size(e, nested) - entry_size(old, nested);
        crtv_free(old);
    }
    c->cl_flags &= ~hash_valid;
    refresh_mirrors(c);
    // The updating cursor stands on the element it replaced.
    cur->cur_flags &= static_cast<uint16_t>(~cur_deleted);
    // A shift of 0 changes no position but places the cursors again: one in the run behind the
    // replaced entry would still hold the freed entry in cur_changelog.
    reseek_all(c, cur, pos + 1, 0);
    return 0;
}

// Works through a cursor of its own, linked to the value during the call, so another open cursor
// at the same position makes the update fail with cursor_on_update.
int32_t vlm_coll_update_at(vlm_collection_t *c, int32_t position, const char *bytes, int32_t len)
{
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return is_null;
    temp_cursor t(c);
    if (t.rc() != 0)
        return t.rc();
    if (const int32_t rc = cursor_seek(t.get(), position, seek_set); rc != 0)
        return rc;
    return vlm_coll_update_curr(c, t.get(), bytes, len);
}

// Nested elements show null in the envelope's third byte, header kinds in their first; other types
// are loaded and show it as an indicator of -1. An element that cannot be loaded, or is too short
// to hold its mark, counts as not null.
bool elem_is_null(const vlm_typerow_struct *row, const char *elem, int32_t len)
{
    const int32_t code = code_of(row->type);
    if (elem == nullptr)
        return true;
    if (is_nested(code))
        return len >= 3 && elem[2] == 1;
    if (is_header(code))
        return len >= 1 && elem[0] == 1;
    value v{};
    if (packed_load(elem, static_cast<size_t>(len < 0 ? 0 : len), row->type & 0xFF, row->length,
                    &v, nullptr, 1) != 0)
        return false;
    return v.v_ind == -1;
}

namespace {

// The element's length as held: the storage length for the packed decimal kinds.
int32_t held_len(const vlm_typerow_struct *row, int32_t len)
{
    return is_packed_decimal(code_of(row->type)) ? storage_len(row) : len;
}

bool is_collection_kind(int32_t kind)
{
    return kind == vlm_sql::SQLSET || kind == vlm_sql::SQLMULTISET || kind == vlm_sql::SQLLIST ||
           kind == vlm_sql::SQLCOLLECTION;
}

// vlm_coll_insert through the cursor given (own: the call's, not to be moved).
int32_t insert_through(vlm_collection_t *c, vlm_coll_cur_struct *cur, char *elem, int32_t len,
                       int32_t pos, int32_t kind, bool own)
{
    if (pos == VLM_COLL_FIRST && cur->cur_position == 0) {
        if (cursor_seek(cur, 1, seek_set) != 0)
            pos = 0;
    }
    const vlm_typerow_struct *row = nullptr;
    // Each field of a ROW has its own type, so the field about to be filled is looked up: the one
    // at the cursor, or one past the last.
    const int32_t at = kind == vlm_sql::SQLROW ? (cur->cur_position > 0 ? cur->cur_position
                                                                        : c->cl_cardinality + 1)
                                              : 1;
    if (const int32_t rc = vlm_coll_field_row(c, kind == vlm_sql::SQLROW ? at : 0, &row); rc != 0)
        return rc;
    if (row == nullptr)
        return no_row;
    const int32_t code = code_of(row->type);
    if (c->cl_isfixed != 0 && kind != vlm_sql::SQLROW && code != vlm_sql::SQLROW &&
        held_len(row, len) != c->cl_elsize)
        return bad_size;
    len = held_len(row, len);
    if (is_collection_kind(kind) && (row->type & SQLNOTNULLABLE) != 0 &&
        elem_is_null(row, elem, len))
        return null_insert;
    if (kind == vlm_sql::SQLSET && row->xid != 2 && row->xid != 21 && row->xid != 22) {
        // Adding an element that the SET already holds is reported as success and leaves the value
        // unchanged.
        const int32_t rc = vlm_coll_find_dup(c, elem, len, 0, excmp);
        if (rc == duplicate)
            return 0;
        if (rc != 0)
            return rc;
    }
    // A cursor of the call's own goes with it: it is not moved.
    return vlm_coll_insert_at(c, cur, elem, len, pos == 0, is_nested(code), !own);
}

} // namespace

} // namespace coll

using namespace coll;

extern "C" {

int32_t vlm_coll_insert(vlm_collection_t *c, char *elem, int32_t len, int32_t pos)
{
    if (c == nullptr)
        return bad_arg;
    if ((debug_word & 0x1) != 0)
        dump(c, "vlm_coll_insert");
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return is_null;
    const int32_t kind = value_kind(c);
    if (pos > 0 && kind != vlm_sql::SQLLIST)
        return not_list;
    // vlm_coll_open links at the tail, so of the open cursors this is the one opened first.
    if (c->cl_curs != nullptr)
        return insert_through(c, c->cl_curs, elem, len, pos, kind, false);
    if (pos == 0 && kind != vlm_sql::SQLROW) {
        // An append with no cursor open: the call's cursor is never moved nor seen by
        // another, so it need not be linked to the value.
        vlm_coll_cur_struct lone{};
        lone.cur_coll = c;
        return insert_through(c, &lone, elem, len, pos, kind, true);
    }
    temp_cursor t(c);
    if (t.rc() != 0)
        return t.rc();
    vlm_coll_cur_struct *cur = t.get();
    if (kind == vlm_sql::SQLROW) {
        // A ROW value is filled field by field: the next field is the one after the last.
        cur->cur_position = c->cl_cardinality + 1;
        // The seek past the end fails and leaves the position as set above, so insert_through
        // looks up the next field and appends: with 2 fields filled it takes the type of field 3.
        if (cursor_seek(cur, c->cl_cardinality + 1, seek_set) == no_elem)
            pos = 0;
    } else if (pos > 0 && cursor_seek(cur, pos, seek_set) == no_elem) {
        pos = 0;
    }
    return insert_through(c, cur, elem, len, pos, kind, true);
}

int32_t vlm_coll_delete(vlm_collection_t *c, vlm_coll_cur_struct *cur, int32_t mode)
{
    if (c == nullptr)
        return bad_arg;
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return is_null;
    if ((mode & 1) != 0) {
        for (const vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next)
            if (k != cur && k->cur_position == 0)
                return cursor_on_delete;
        clear_elements(c);
        // The value keeps its hold on its type descriptions, which would leak otherwise.
        c->cl_flags = hash_valid | (c->cl_flags & COLL_OWNS_TYPEINFO);
        // Every cursor is put before the first element, which no longer exists.
        for (vlm_coll_cur_struct *k = c->cl_curs; k != nullptr; k = k->cur_next) {
            clear_cursor(k, 0);
            k->cur_flags = 0;
        }
        refresh_mirrors(c);
        return 0;
    }
    if (cur == nullptr)
        return bad_arg;
    if (row_value(c))
        return row_field;
    // The cursor already stands on the element after the deleted one, which the caller has not
    // been given, so a second deletion needs a move first.
    if ((cur->cur_flags & cur_deleted) != 0)
        return not_changeable;
    return vlm_coll_delete_curr(c, cur);
}

int32_t vlm_coll_update(vlm_collection_t *c, vlm_coll_cur_struct *cur, char *elem, int32_t len)
{
    if (c == nullptr || cur == nullptr)
        return bad_arg;
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return is_null;
    const int32_t kind = value_kind(c);
    const vlm_typerow_struct *row = nullptr;
    if (const int32_t rc = elem_row(c, cur->cur_position > 0 ? cur->cur_position : 1, &row);
        rc != 0)
        return rc;
    len = held_len(row, len);
    if (is_collection_kind(kind) && (row->type & SQLNOTNULLABLE) != 0 &&
        elem_is_null(row, elem, len))
        return null_update;
    if (c->cl_isfixed != 0 && kind != vlm_sql::SQLROW && code_of(row->type) != vlm_sql::SQLROW &&
        len != c->cl_elsize)
        return bad_size;
    if (kind == vlm_sql::SQLSET) {
        // The current element is skipped, so it may be set to its own value. If another element
        // equals the new one, the current one is deleted: in {1, 2, 3}, updating 3 to 1 leaves {1,
        // 2}.
        const int32_t rc = vlm_coll_find_dup(c, elem, len, cur->cur_position, excmp);
        if (rc == duplicate)
            return vlm_coll_delete_curr(c, cur);
        if (rc != 0)
            return rc;
    }
    return vlm_coll_update_curr(c, cur, elem, len);
}

} // extern "C"
