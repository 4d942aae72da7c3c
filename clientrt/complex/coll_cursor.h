// What the element cursors, the change log and materialisation share.
#ifndef COMPLEX_COLL_CURSOR_H
#define COMPLEX_COLL_CURSOR_H

#include "complex/coll_value.h"
#include "genlib/host_services.h"

namespace coll {

enum : int32_t { seek_set = 0, seek_cur = 1, seek_end = 2 };

int32_t get_max_run(const vlm_changelog_struct *from, const vlm_changelog_struct *to,
                    int32_t cardinality);
int32_t get_cldata_loc(const vlm_collection_t *c, char *start, int32_t pass, char **out);
int32_t cursor_seek(vlm_coll_cur_struct *cur, int32_t n, int32_t origin);
// Puts a cursor at a position again after a change; beyond the last it keeps the position
// number with the last element's place.
void reseek(vlm_coll_cur_struct *cur, int32_t position);
// A cursor before any element, its position number set.
void clear_cursor(vlm_coll_cur_struct *cur, int32_t position);
// The bytes of the data element whose place (element or offset word) is given.
int32_t data_elem_bounds(const vlm_collection_t *c, const char *elem_word, const char **bytes,
                         int32_t *len);
// The type row of the element at a position (a ROW value's field there).
int32_t elem_row(const vlm_collection_t *c, int32_t position, const vlm_typerow_struct **row);
// Elements held in the nested-element envelope.
bool enveloped(const vlm_typerow_struct *row);
// The bytes of the element under the cursor, where they lie.
int32_t curr_elem_ref(const vlm_coll_cur_struct *cur, const char **bytes, int32_t *len,
                      const vlm_typerow_struct **row);
int32_t vlm_coll_curr_elem(vlm_coll_cur_struct *cur, char **elem, int32_t *len);

// A cursor of an operation's own, closed when it goes.
class temp_cursor {
public:
    explicit temp_cursor(vlm_collection_t *c);
    ~temp_cursor();
    temp_cursor(const temp_cursor &) = delete;
    temp_cursor &operator=(const temp_cursor &) = delete;
    int32_t rc() const { return rc_; }
    vlm_coll_cur_struct *get() { return &cur_; }

private:
    vlm_collection_t *c_;
    vlm_coll_cur_struct cur_{};
    int32_t rc_;
};

// Change-log entries.
vlm_changelog_struct *new_changelog(vlm_collection_t *c, int32_t rownum, int32_t kind,
                                    const char *bytes, int32_t len, bool nested, int32_t *status);
enum : int32_t { link_after = 0, link_before = 1, link_replace = 2, link_unlink = 3 };
void vlm_changelog_link(vlm_collection_t *c, vlm_changelog_struct *e, int32_t mode,
                        vlm_changelog_struct *other);
// The changes through a cursor, and the replacement at a position.
int32_t vlm_coll_insert_at(vlm_collection_t *c, vlm_coll_cur_struct *cur, const char *bytes,
                           int32_t len, bool append, bool nested, bool move_self);
int32_t vlm_coll_delete_curr(vlm_collection_t *c, vlm_coll_cur_struct *cur);
int32_t vlm_coll_update_curr(vlm_collection_t *c, vlm_coll_cur_struct *cur, const char *bytes,
                             int32_t len);
int32_t vlm_coll_update_at(vlm_collection_t *c, int32_t position, const char *bytes, int32_t len);
int32_t entry_size(const vlm_changelog_struct *e, bool nested);
void free_changelog(vlm_collection_t *c);
// No elements left: the log and owned data freed, lengths and hash cleared, the hash valid.
void clear_elements(vlm_collection_t *c);

// Hashes and equality.
uint32_t strhash(const char *p, int32_t len);
uint32_t wordhash(const char *p, int32_t len);
using elem_cmp = int32_t (*)(int32_t op, value *a, value *b, value *result);
int32_t vlm_coll_compare(vlm_collection_t *a, vlm_collection_t *b, elem_cmp cmp, int32_t *status);
int32_t vlm_coll_find_dup(vlm_collection_t *c, const char *elem, int32_t len, int32_t skip,
                          elem_cmp cmp);
// 1 when the element is NULL.
bool elem_is_null(const vlm_typerow_struct *row, const char *elem, int32_t len);

} // namespace coll

#endif
