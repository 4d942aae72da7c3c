// Save sets: connection-owned lists of member rows, each holding one reference on a fetched
// row so that the query's next fetch cannot reuse it, walked forwards and backwards from a
// current position (before the start, on an entry, or after the end).
#include "dkw_internal.h"

#include <cstring>

namespace {

bool bad_set(const tq_save_set *set) { return vlm_checkp(set, DKW_SAVE_SET) != 0; }

// A member record (kind 1) of the set, standing for `real` (null for the set's head entry).
tq_row *new_member(tq_save_set *set, tq_row *real)
{
    // The record is allocated under DKW_ROW like a fetched row, so a member passes the same
    // vlm_checkp test and can be handed to callers as a row.
    auto *m = static_cast<tq_row *>(vlm_clstalloc(sizeof(tq_row), DKW_ROW));
    if (m == nullptr)
        return nullptr;
    // The allocator's magic is saved because the memset below wipes the whole record; without it
    // the member would lose its tag.
    const uint32_t tag = m->magic;
    std::memset(static_cast<void *>(m), 0, sizeof *m);
    m->magic = tag;
    m->refcnt = 1;
    m->kind = 1;
    m->u.member.parent_set = set;
    m->u.member.rowp = real;
    // The record points at itself here, so step_to gives callers the member and not the row
    // beneath it. The head's copy is cleared in tq_save_set_create.
    m->u.member.savedrow = m;
    return m;
}

tq_saveset_entry &links(tq_row *m) { return m->u.member; }

// Releases the member's reference on its row and frees the member record.
void drop_member(tq_row *m)
{
    vlm_release_row(links(m).rowp);
    links(m).rowp = nullptr;
    vlm_clstfree(m, DKW_ROW);
}

// Takes the set out of its connection's list: false when it is not there.
bool unlink_from_connection(tq_save_set *set)
{
    tq_connection *conn = set->parent_conn;
    if (conn == nullptr)
        return false;
    // The walk goes over the link fields, not the sets, so the same assignment takes out the first
    // set (through conn_savesets) or a later one (through its predecessor's next).
    for (tq_save_set **p = &conn->conn_savesets; *p != nullptr; p = &(*p)->next)
        if (*p == set) {
            *p = set->next;
            set->next = nullptr;
            return true;
        }
    return false;
}

// Frees every member, the head entry and the set record.
void free_save_set(tq_save_set *set)
{
    tq_row *m = set->first;
    // The last member's next is null, while an empty set has first equal to head; the two tests
    // cover both cases. The next link is read before drop_member frees the record holding it.
    while (m != nullptr && m != set->head) {
        tq_row *next = links(m).next;
        drop_member(m);
        m = next;
    }
    vlm_clstfree(set->head, DKW_ROW);
    vlm_clstfree(set, DKW_SAVE_SET);
}

// Validates the set of a walking step: false after -1 went to *error (when given).
bool walk_start(tq_save_set *set, long *error)
{
    if (bad_set(set)) {
        if (error != nullptr)
            *error = -1;
        return false;
    }
    if (error != nullptr)
        *error = 0;
    return true;
}

bool no_members(const tq_save_set *set) { return set->tail == nullptr || set->first == set->head; }

// Moves current to m and returns the member there, or null at either end. The head stands for
// before the start and null for after the end, and current moves there too, so a walk that ran off
// one end can turn back.
tq_row *step_to(tq_save_set *set, tq_row *m)
{
    set->current = m;
    return m != nullptr && m != set->head ? links(m).savedrow : nullptr;
}

} // namespace

void dkw_destroy_savesets(tq_connection *conn)
{
    // Each set leaves the list before it is freed, so conn_savesets stays a valid list throughout.
    while (tq_save_set *set = conn->conn_savesets) {
        conn->conn_savesets = set->next;
        free_save_set(set);
    }
}

extern "C" {

// Builds an empty set: first and current on the head entry, tail null. The set joins the
// connection's list as the last step, so a failed allocation leaves that list untouched.
VLM_API tq_save_set *tq_save_set_create(tq_connection *conn)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0)
        return nullptr;
    auto *set = static_cast<tq_save_set *>(vlm_clstalloc(sizeof(tq_save_set), DKW_SAVE_SET));
    tq_row *head = set != nullptr ? new_member(set, nullptr) : nullptr;
    if (head == nullptr) {
        if (set != nullptr)
            vlm_clstfree(set, DKW_SAVE_SET);
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    // The head's links stay on itself for the life of the set. Members are reached through
    // set->first, and the list is not circular: the first member's prev is the head, the last
    // one's next is null.
    links(head).prev = head;
    links(head).next = head;
    links(head).savedrow = nullptr;
    set->first = head;
    set->current = head;
    set->tail = nullptr;
    set->head = head;
    set->number_of_entries = 0;
    set->parent_conn = conn;
    set->next = conn->conn_savesets;
    conn->conn_savesets = set;
    return set;
}

// Appends a member for the row and returns the member record, which is what tq_save_set_delete
// takes. The same row may be inserted twice; each member then holds its own reference.
VLM_API tq_row *tq_save_set_insert(tq_save_set *set, tq_row *row)
{
    if (bad_set(set) || vlm_checkp(row, DKW_ROW) != 0)
        return nullptr;
    if (dkw_row_conn(row) != set->parent_conn) {
        vlm_client_error(set->parent_conn, TQ_LIB_USAGE, -7428);
        return nullptr;
    }
    // The reference is counted on the row found here, the one drop_member later releases, and not
    // on the record the caller passed.
    tq_row *real = vlm_get_real_row(row);
    if (real == nullptr) {
        vlm_client_error(set->parent_conn, TQ_LIB_INTERR, -7402);
        return nullptr;
    }
    tq_row *m = new_member(set, real);
    if (m == nullptr) {
        vlm_client_error(set->parent_conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    // Counted only once the member exists, so the failures above have no reference to give back.
    ++real->refcnt;
    if (set->tail == nullptr) {
        links(m).prev = set->head;
        set->first = m;
        set->tail = m;
        // The first insert puts current on the new member, so tq_save_set_get_next then goes to
        // the second one; tq_save_set_get_first is what returns the first. Later inserts leave
        // current alone.
        set->current = m;
    } else {
        links(m).prev = set->tail;
        links(set->tail).next = m;
        set->tail = m;
    }
    ++set->number_of_entries;
    return m;
}

VLM_API int32_t tq_save_set_delete(tq_row *row)
{
    if (vlm_checkp(row, DKW_ROW) != 0)
        return -1;
    if (row->kind != 1) {
        vlm_client_error(dkw_row_conn(row), TQ_LIB_USAGE, -7428);
        return -1;
    }
    tq_save_set *set = links(row).parent_set;
    // The head entry also has kind 1 and passes the test above, so it is refused here; without it
    // the list would lose its anchor.
    if (bad_set(set) || row == set->head)
        return -1;
    tq_row *prev = links(row).prev;
    tq_row *next = links(row).next;
    // The links are checked before anything changes, so that a refused delete leaves the
    // member and its reference as they were.
    if (prev == set->head && set->first != row) {
        vlm_client_error(set->parent_conn, TQ_LIB_INTERR, -7402);
        return -1;
    }
    if (prev != set->head && next == nullptr && set->tail != row) {
        vlm_client_error(set->parent_conn, TQ_LIB_INTERR, -7428);
        return -1;
    }
    if (prev == set->head) {
        if (next == nullptr) {
            // The only member is going, so the set returns to its state after creation, wherever
            // current stood.
            set->current = set->head;
            set->first = set->head;
            set->tail = nullptr;
        } else {
            if (set->current == row)
                set->current = next;
            set->first = next;
            links(next).prev = set->head;
        }
    } else if (next == nullptr) {
        // With members A, B, C and current on C, deleting C moves current to B. Elsewhere in the
        // list current moves on to the following member. A current of null, after the end, stays
        // null.
        if (set->current == row)
            set->current = prev;
        set->tail = prev;
        links(prev).next = nullptr;
    } else {
        if (set->current == row)
            set->current = next;
        links(prev).next = next;
        links(next).prev = prev;
    }
    --set->number_of_entries;
    drop_member(row);
    return 0;
}

VLM_API int32_t tq_save_set_count(tq_save_set *set) { return bad_set(set) ? -1 : set->number_of_entries; }

VLM_API int32_t tq_save_set_member(tq_row *row)
{
    if (vlm_checkp(row, DKW_ROW) != 0)
        return -1;
    return row->kind == 1 ? 1 : 0;
}

VLM_API tq_row *tq_save_set_get_first(tq_save_set *set, long *error)
{
    if (!walk_start(set, error))
        return nullptr;
    // Here error is required, and walk_start accepts null, so it is tested separately. With it, a
    // null result and *error 0 means an empty set, and -1 a bad one.
    if (error == nullptr) {
        vlm_client_error(set->parent_conn, TQ_LIB_BADARG, -7520);
        return nullptr;
    }
    return no_members(set) ? nullptr : step_to(set, set->first);
}

VLM_API tq_row *tq_save_set_get_last(tq_save_set *set, long *error)
{
    if (!walk_start(set, error))
        return nullptr;
    if (error == nullptr) {
        vlm_client_error(set->parent_conn, TQ_LIB_BADARG, -7520);
        return nullptr;
    }
    return set->tail == nullptr ? nullptr : step_to(set, set->tail);
}

VLM_API tq_row *tq_save_set_get_next(tq_save_set *set, long *error)
{
    if (!walk_start(set, error))
        return nullptr;
    // After the end a further step stays there; only a step back or tq_save_set_get_first leaves
    // it.
    if (set->current == nullptr || no_members(set))
        return nullptr;
    if (set->current == set->head)
        return step_to(set, set->first);
    return step_to(set, links(set->current).next);
}

VLM_API tq_row *tq_save_set_get_previous(tq_save_set *set, long *error)
{
    if (!walk_start(set, error))
        return nullptr;
    if (set->current == set->head || no_members(set))
        return nullptr;
    // From after the end, a step back lands on the last member, including one appended since the
    // walk ran off.
    if (set->current == nullptr)
        return step_to(set, set->tail);
    return step_to(set, links(set->current).prev);
}

VLM_API int32_t tq_save_set_destroy(tq_save_set *set)
{
    if (bad_set(set))
        return -1;
    // Unlinking comes first: a set not found in its connection's list is reported and left
    // unfreed.
    if (!unlink_from_connection(set)) {
        vlm_client_error(set->parent_conn, TQ_LIB_INTERR, -7402);
        return -1;
    }
    free_save_set(set);
    return 0;
}

} // extern "C"
