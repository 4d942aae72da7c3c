// The statements that run in the client on collection and row host variables, and the
// value lists their INSERT and UPDATE statements carry.
#ifndef COMPLEX_COLL_STMT_H
#define COMPLEX_COLL_STMT_H

#include <cstdint>

#include "sqlcursor.h"
#include "sqlda.h"
#include "sqlimt.h"
#include "typed_value.h"

namespace coll_stmt {

// Value-table entry marks.
enum : int16_t {
    lit_end_ctor = -1,
    lit_null = -2,
    lit_placeholder = -3,
    lit_field_sep = -4,
    lit_item_sep = -5,
};

// Errors of the value lists and the statements.
enum : int32_t {
    e_nomem = -406,
    e_no_typeinfo = -1815,
    e_no_name = -1816,
    e_not_coll = -1817,
    e_types = -1818,
    e_too_many = -1819,
    e_pairs = -236,
    e_pairs_update = -505,
    e_not_null = -1225,
    e_row_value = -1825,
};

// The entries of a table up to (not including) its end entry.
int32_t table_count(const vlm_literal *table);
bool is_end(const vlm_literal &e);

// INSERT and PUT (position 0 appends); UPDATE of every element; UPDATE of the element under
// the cursor block's element cursor.  0 or a negative error.  The table is the working copy
// of one execution: it may be changed.
int32_t insert_values(vlm_collection_t *target, const vlm_namelist *names, vlm_literal *table,
                      int32_t position);
int32_t update_all(vlm_collection_t *target, const vlm_namelist *names, vlm_literal *table);
int32_t update_curr(vlm_collection_t *target, const vlm_namelist *names, vlm_literal *table,
                    vlm_cursor_t *block);

} // namespace coll_stmt

#endif
