// Element cursors: opening and closing, seeking over runs of unchanged data elements and
// change-log entries, and reading the element under a cursor.
#include <cstring>

#include "complex/coll_cursor.h"
#include "oslib/crt_vector.h"

namespace coll {

namespace {

const char *origin_text(int32_t origin)
{
    return origin == seek_set ? "CSEEK_SET" : origin == seek_cur ? "CSEEK_CUR" : "CSEEK_END";
}

unsigned addr(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The data elements from the one after `from` to the one before `to`.
inline int32_t run_between(const vlm_changelog_struct *from, const vlm_changelog_struct *to,
                           int32_t cardinality)
{
    // An entry takes up a row unless it is a deletion, hence the extra 1. Between an insert at 2
    // and an entry at 5 lie 5 - 2 - 1 = 2 data elements; after a deletion at 3 that leaves 4
    // elements, 4 - 3 + 1 = 2 follow.
    int32_t run = 0;
    if (from != nullptr) {
        run = to != nullptr ? to->ch_rownum - from->ch_rownum - 1 : cardinality - from->ch_rownum;
        if (from->ch_modtype == mod_delete)
            ++run;
    } else {
        run = to != nullptr ? to->ch_rownum - 1 : cardinality;
    }
    return run;
}

// The row of a collection's elements, as vlm_coll_field_row(c, 0) gives it; null for a ROW
// value or a value without type rows.
[[gnu::always_inline]] inline const vlm_typerow_struct *collection_row(const vlm_collection_t *c)
{
    const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
    if (ti == nullptr || ti->clt_numrows <= 0 || code_of(ti->clt_rows[0].type) == vlm_sql::SQLROW)
        return nullptr;
    return &ti->clt_rows[ti->clt_numrows == 1 ? 0 : 1];
}

// Not taken: the step is left to next_elem.
constexpr int32_t step_not_taken = 1;

// vlm_coll_next's step to the next data element of the cursor's run, with no trace selected
// and the caller's buffer not given: what next_elem gives, or step_not_taken (cursor
// unchanged) where the step is not a plain one.
[[gnu::always_inline]] inline int32_t next_in_run(vlm_collection_t *c, vlm_coll_cur_struct *cur,
                                                  char **elem, int32_t *len)
{
    const int32_t card = c->cl_cardinality;
    const int32_t pos = cur->cur_position;
    char *loc = cur->cur_elem;
    char *data = c->cl_val.cldata;
    if (pos < 1 || pos >= card)
        return step_not_taken;
    vlm_changelog_struct *entry = cur->cur_changelog;
    vlm_changelog_struct *next = entry != nullptr ? entry->ch_next : c->cl_log;
    // What is left of the run behind the cursor: in a run of 4, a cursor on the first has 3.
    const int32_t avail = run_between(entry, next, card) - cur->cur_run;
    if (avail < 0 || collection_row(c) == nullptr)
        return step_not_taken;
    if (avail == 0) {
        // The next element is the next entry's, inserted or updated, with no data element
        // passed on the way to it and no data element yet reached.
        if (next == nullptr || loc != nullptr || (next->ch_flag & with_data) != 0 ||
            (next->ch_modtype != mod_insert && next->ch_modtype != mod_update))
            return step_not_taken;
        cur->cur_position = pos + 1;
        cur->cur_run = 0;
        cur->cur_changelog = next;
        *elem = next->ch_newrow;
        *len = next->ch_newrowlen;
        return 0;
    }
    if (loc == nullptr || data == nullptr)
        return step_not_taken;
    const int64_t datalen = c->cl_datalen;
    if (c->cl_isfixed != 0) {
        const int64_t size = c->cl_elsize;
        // Offsets are kept in 64 bits so that the sums cannot overflow. With elements of 8 bytes
        // in 24 bytes of data, steps to 8 and 16 are taken here and one to 24 is left to
        // next_elem.
        const int64_t at = (loc - data) + size;
        if (at < 0 || at + size > datalen)
            return step_not_taken;
        cur->cur_position = pos + 1;
        cur->cur_run += 1;
        cur->cur_elem = data + at;
        *elem = data + at;
        *len = c->cl_elsize;
        return 0;
    }
    // The offset word of the next element, and the one after it (or the -1 word).
    const int64_t at = (loc - data) - 4;
    if (at < 0 || at + 4 > datalen)
        return step_not_taken;
    // The cursor moves before the offsets are checked, so bad data leaves it where next_elem
    // would: there cursor_seek moves it first and the reading fails afterwards.
    cur->cur_position = pos + 1;
    cur->cur_run += 1;
    cur->cur_elem = data + at;
    if (at < 4)
        return bad_data;
    const auto start = static_cast<int32_t>(get32(data + at));
    const auto following = static_cast<int32_t>(get32(data + at - 4));
    // The last element ends where the -1 word begins.
    const int64_t end = following == -1 ? at - 4 : following;
    if (start < 0 || end < start || end > at - 4)
        return bad_data;
    *elem = data + start;
    *len = static_cast<int32_t>(end - start);
    return 0;
}

} // namespace

int32_t get_max_run(const vlm_changelog_struct *from, const vlm_changelog_struct *to,
                    int32_t cardinality)
{
    if ((debug_word & 0x4) != 0) {
        crtv_printf("get_max_run(from 0x%x, to 0x%x, cl_cardinality %d)\n", addr(from), addr(to),
                    cardinality);
        if (from != nullptr)
            crtv_printf("\tfrom->ch_rownum: %d\n", from->ch_rownum);
        if (to != nullptr)
            crtv_printf("\tto->ch_rownum: %d\n", to->ch_rownum);
    }
    const int32_t run = run_between(from, to, cardinality);
    if ((debug_word & 0x4) != 0)
        crtv_printf("\t returns data_elem_run: %d\n", run);
    return run;
}

// Finds the place `pass` data elements on from `start`, or from before the first if that is null.
// For variable-length elements this is the place of the offset word, not of the bytes; the words
// run down from the end of the data, hence the step of -4.
int32_t get_cldata_loc(const vlm_collection_t *c, char *start, int32_t pass, char **out)
{
    if ((debug_word & 0x4) != 0)
        crtv_printf("get_cldata_loc(cldata: 0x%x, skip_n_elems: %d)\n", addr(start), pass);
    char *data = c->cl_val.cldata;
    *out = nullptr;
    if (data == nullptr)
        return start != nullptr || pass > 0 ? no_elem : 0;
    if (start == nullptr && pass == 0)
        return 0;
    const bool fixed = c->cl_isfixed != 0;
    int64_t at = 0;
    if (start == nullptr) {
        at = fixed ? 0 : int64_t{c->cl_datalen} - 4;
        // Reaching the first element uses up one step: passing 3 elements of 8 bytes gives 0 + 8 *
        // 2 = 16.
        --pass;
    } else {
        at = start - data;
    }
    at += (fixed ? int64_t{c->cl_elsize} : -4) * pass;
    const int64_t width = fixed ? c->cl_elsize : 4;
    if (at < 0 || at + width > c->cl_datalen)
        return no_elem;
    *out = data + at;
    return 0;
}

// A forward move goes on from the cursor's present place; other moves walk the log from its head.
// The cursor is written only at the end, so a failed seek leaves it as it was.
int32_t cursor_seek(vlm_coll_cur_struct *cur, int32_t n, int32_t origin)
{
    vlm_collection_t *c = cur->cur_coll;
    const int32_t card = c->cl_cardinality;
    if ((debug_word & 0x4) != 0)
        crtv_printf("cursor_seek( n_elems: %d, %s), cardinality: %d\n", n, origin_text(origin),
                    card);
    if (card == 0)
        return no_elem;
    int32_t target = 0;
    int32_t remaining = 0;
    int32_t run = 0;
    vlm_changelog_struct *entry = nullptr;
    char *loc = nullptr;
    if (origin == seek_cur && n >= 0) {
        target = cur->cur_position + n;
        remaining = n;
        run = cur->cur_run;
        entry = cur->cur_changelog;
        loc = cur->cur_elem;
    } else {
        // From the end, 0 means the last element and -1 the one before it.
        target = origin == seek_cur ? cur->cur_position + n : origin == seek_end ? card + n : n;
        remaining = target;
    }
    if (target < 1 || target > card)
        return no_elem;
    vlm_changelog_struct *next = entry != nullptr ? entry->ch_next : c->cl_log;
    int32_t passed = 0;
    // `remaining` counts rows still to go, `passed` the data elements stepped over. With data a b
    // c d e and b deleted, a seek to 3 passes a in the first run, then b with its entry, which
    // uses up no row, then 2 more in the next run: passed is 4, the element d.
    while (remaining > 0) {
        const int32_t avail = get_max_run(entry, next, card) - run;
        if (remaining <= avail) {
            run += remaining;
            passed += remaining;
            remaining = 0;
            break;
        }
        if (next == nullptr)
            return no_elem;
        if (avail > 0) {
            passed += avail;
            remaining -= avail;
        }
        // The old element of such an entry is still in the data, so the data place has to move
        // past it even when no row is used up.
        if ((next->ch_flag & with_data) != 0)
            ++passed;
        if (next->ch_modtype != mod_delete)
            --remaining;
        entry = next;
        run = 0;
        next = entry->ch_next;
    }
    char *found = nullptr;
    if (get_cldata_loc(c, loc, passed, &found) != 0)
        return no_elem;
    cur->cur_position = target;
    cur->cur_run = run;
    cur->cur_changelog = entry;
    // On an inserted element this still names the last data element reached, or is null if there
    // was none; a later forward move counts on from it.
    cur->cur_elem = passed > 0 ? found : loc;
    cur->cur_flags &= static_cast<uint16_t>(~cur_deleted);
    return 0;
}

void clear_cursor(vlm_coll_cur_struct *cur, int32_t position)
{
    cur->cur_position = position;
    cur->cur_run = 0;
    cur->cur_changelog = nullptr;
    cur->cur_elem = nullptr;
}

// Works out a cursor's place again after the value has changed. The old place is cleared first, so
// that a failed seek leaves no pointer to a freed entry. The deleted flag is put back because
// cursor_seek drops it.
void reseek(vlm_coll_cur_struct *cur, int32_t position)
{
    const int32_t card = cur->cur_coll->cl_cardinality;
    const uint16_t deleted = cur->cur_flags & cur_deleted;
    // A position beyond the last keeps the last element's place, so that no cursor is left
    // on an entry that has gone.
    const int32_t place = position > card ? card : position;
    clear_cursor(cur, 0);
    if (place >= 1)
        cursor_seek(cur, place, seek_set);
    // The number asked for is kept even past the end: when the last of 5 is deleted, its cursor
    // gets the place of element 4 but stays at position 5, where a read gives no_elem.
    cur->cur_position = position;
    cur->cur_flags = static_cast<uint16_t>(cur->cur_flags | deleted);
}

int32_t data_elem_bounds(const vlm_collection_t *c, const char *elem_word, const char **bytes,
                         int32_t *len)
{
    const char *data = c->cl_val.cldata;
    if (c->cl_isfixed != 0) {
        *bytes = elem_word;
        *len = c->cl_elsize;
        return 0;
    }
    // Elements of 5 and 3 bytes take 20 bytes: their bytes at 0 to 7, the -1 word at 8, the offset
    // 5 at 12 and the offset 0 at 16. For the second, the word at 12 gives start 5, the word below
    // is -1, so the end is 12 - 4 = 8 and the length 3.
    const int64_t word_at = elem_word - data;
    if (word_at < 4 || word_at + 4 > c->cl_datalen)
        return bad_data;
    const auto start = static_cast<int32_t>(get32(elem_word));
    const auto following = static_cast<int32_t>(get32(elem_word - 4));
    // The last element ends where the -1 word begins.
    const int64_t end = following == -1 ? word_at - 4 : following;
    if (start < 0 || end < start || end > word_at - 4)
        return bad_data;
    *bytes = data + start;
    *len = static_cast<int32_t>(end - start);
    return 0;
}

int32_t elem_row(const vlm_collection_t *c, int32_t position, const vlm_typerow_struct **row)
{
    if (const vlm_typerow_struct *r = collection_row(c); r != nullptr) {
        *row = r;
        return 0;
    }
    // Only a ROW value has a type for each position; other kinds ask with 0.
    const int32_t rc = vlm_coll_field_row(c, row_value(c) ? position : 0, row);
    if (rc != 0)
        return rc;
    return *row == nullptr ? no_row : 0;
}

bool enveloped(const vlm_typerow_struct *row)
{
    return is_nested(code_of(row->type)) || (row->flags & row_enveloped) != 0;
}

// Gives the element where it lies, so the bytes hold only until the value is changed. The position
// is tested first because a cursor past the end may still have the last element's place.
int32_t curr_elem_ref(const vlm_coll_cur_struct *cur, const char **bytes, int32_t *len,
                      const vlm_typerow_struct **row)
{
    const vlm_collection_t *c = cur->cur_coll;
    if (cur->cur_position < 1 || cur->cur_position > c->cl_cardinality)
        return no_elem;
    if (const int32_t rc = elem_row(c, cur->cur_position, row); rc != 0)
        return rc;
    if (cur->cur_run > 0) {
        if (cur->cur_elem == nullptr)
            return bad_data;
        return data_elem_bounds(c, cur->cur_elem, bytes, len);
    }
    const vlm_changelog_struct *e = cur->cur_changelog;
    if (e == nullptr || (e->ch_modtype != mod_insert && e->ch_modtype != mod_update))
        return bad_data;
    *bytes = e->ch_newrow;
    *len = e->ch_newrowlen;
    return 0;
}

// With *elem null the caller gets a pointer into the value; otherwise *elem is the caller's buffer
// and is written to.
int32_t vlm_coll_curr_elem(vlm_coll_cur_struct *cur, char **elem, int32_t *len)
{
    const char *bytes = nullptr;
    int32_t n = 0;
    const vlm_typerow_struct *row = nullptr;
    if (const int32_t rc = curr_elem_ref(cur, &bytes, &n, &row); rc != 0)
        return rc;
    if (*elem == nullptr) {
        *elem = const_cast<char *>(bytes);
        *len = n;
        return 0;
    }
    if (is_nested(code_of(row->type))) {
        // The caller gets a data-pointer envelope to the bytes held in the value.
        envelope e{};
        if (const int32_t rc = read_envelope(bytes, n, &e); rc != 0)
            return rc;
        if (e.null) {
            vlm_coll_null_elem(*elem);
            *len = null_envelope;
            return 0;
        }
        const int32_t P = pad_at(reinterpret_cast<uintptr_t>(*elem));
        char *d = *elem;
        d[2] = 0;
        std::memset(d + 3, 0, static_cast<size_t>(P - 3));
        // The length leaves out the two bytes that hold it: a payload of 40 with P at 4 gives 50,
        // and *len becomes 52. Only the payload's address is copied, so the envelope is good only
        // while the value keeps those bytes.
        const int32_t L = e.payload_len + P + 6;
        d[0] = static_cast<char>(L >> 8);
        d[1] = static_cast<char>(L);
        put32(d + P, kind_pointer | (e.flags & env_no_count));
        put32(d + P + 4, e.hash);
        std::memcpy(d + P + 8, &e.payload, sizeof e.payload);
        *len = L + 2;
        return 0;
    }
    // The caller's buffer is sized by the element's type: an element longer than its
    // storage length (data from outside, or an insert past a VARCHAR's length) is refused
    // rather than copied past it.  Header and packed decimal kinds are copied as they are.
    const int32_t code = code_of(row->type);
    if (!is_header(code) && !is_packed_decimal(code) && n > storage_len(row))
        return bad_data;
    std::memcpy(*elem, bytes, static_cast<size_t>(n));
    *len = n;
    return 0;
}

namespace {

// vlm_coll_next past its argument checks.
[[gnu::noinline]] int32_t next_elem(vlm_collection_t *c, vlm_coll_cur_struct *cur, char **elem,
                                    int32_t *len)
{
    int32_t rc = 0;
    // After a deletion the cursor already stands on the element to give, so dropping the flag is
    // the whole move.
    if (cur->cur_position == 0)
        rc = cursor_seek(cur, 1, seek_set);
    else if ((cur->cur_flags & cur_deleted) != 0)
        cur->cur_flags &= static_cast<uint16_t>(~cur_deleted);
    else
        rc = cursor_seek(cur, 1, seek_cur);
    if (rc != 0)
        return rc;
    if (row_value(c) && cur->cur_position > c->cl_cardinality)
        return no_elem;
    rc = vlm_coll_curr_elem(cur, elem, len);
    if (rc == 0 && (debug_word & 0x1) != 0) {
        crtv_printf("vlm_coll_next returns data:\n");
        hexdump(*len, *elem);
    }
    return rc;
}

} // namespace

// The value's cursor list holds the address of cur_, so the object must stay in place until it is
// closed. The destructor closes only a cursor that was opened.
temp_cursor::temp_cursor(vlm_collection_t *c) : c_(c) { rc_ = vlm_coll_open(c, &cur_); }
temp_cursor::~temp_cursor()
{
    if (rc_ == 0)
        vlm_coll_close(c_, &cur_);
}

} // namespace coll

using namespace coll;

extern "C" {

int32_t vlm_coll_open(vlm_collection_t *c, vlm_coll_cur_struct *cur)
{
    if (c == nullptr || cur == nullptr)
        return bad_arg;
    vlm_coll_cur_struct **link = &c->cl_curs;
    // A cursor already in the list is refused, since zeroing it below would cut off the cursors
    // linked behind it.
    for (; *link != nullptr; link = &(*link)->cur_next)
        if (*link == cur)
            return cursor_open;
    *link = cur;
    *cur = vlm_coll_cur_struct{};
    cur->cur_coll = c;
    return 0;
}

int32_t vlm_coll_close(vlm_collection_t *c, vlm_coll_cur_struct *cur)
{
    if (c == nullptr || cur == nullptr)
        return bad_arg;
    for (vlm_coll_cur_struct **link = &c->cl_curs; *link != nullptr; link = &(*link)->cur_next)
        if (*link == cur) {
            *link = cur->cur_next;
            return 0;
        }
    return bad_arg;
}

int32_t vlm_coll_next(vlm_collection_t *c, vlm_coll_cur_struct *cur, char **elem, int32_t *len)
{
    if (c == nullptr || cur == nullptr || elem == nullptr || len == nullptr)
        return bad_arg;
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return is_null;
    if (*elem == nullptr && (debug_word & 0x5) == 0 && (cur->cur_flags & cur_deleted) == 0)
        if (const int32_t rc = next_in_run(c, cur, elem, len); rc != step_not_taken)
            return rc;
    return next_elem(c, cur, elem, len);
}

int32_t vlm_coll_pos(vlm_collection_t *c, vlm_coll_cur_struct *cur, int32_t pos)
{
    if (c == nullptr || cur == nullptr)
        return bad_arg;
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return is_null;
    // In this mode only the number moves, one step at a time, and no element is looked for.
    if ((c->cl_flags & next_only) != 0) {
        if (pos != cur->cur_position + 1)
            return not_sequential;
        cur->cur_position = pos;
        return 0;
    }
    int32_t rc = pos >= 1 && pos <= c->cl_cardinality ? cursor_seek(cur, pos, seek_set) : no_elem;
    if (rc != 0) {
        // A move to no element is still the move that follows a deletion.
        cur->cur_flags &= static_cast<uint16_t>(~cur_deleted);
        reseek(cur, pos < 0 ? 0 : pos);
        rc = no_elem;
    }
    // The position asked for is kept even when no element is there: a move to 9 among 4 elements
    // gives no_elem, and an insert through this cursor then appends.
    cur->cur_position = pos;
    return rc;
}

} // extern "C"
