// Cursors of one connection: a batch names what its SQ_OPEN opens (SQ_CURNAME, SQ_SCROLL,
// SQ_HOLD, SQ_AUTOFREE before it), SQ_OPEN opens a cursor over the batch's statement with its
// bound values, SQ_CLOSE closes it.  A plain cursor steps the statement as it is fetched; a
// scroll cursor steps it to the end at the open and keeps the packed rows, up to the
// connection's limit of bytes.  A COMMIT ends every cursor but those opened WITH HOLD, a
// ROLLBACK every one.
#include <sqlite3.h>

#include "sql_engine.h"

namespace vs {

void sql_conn::end_of_batch()
{
    failed_ = false;
    open_name_.clear();
    open_scroll_ = open_hold_ = open_autofree_ = false;
    opened_.clear();
}

void sql_conn::open(wire_out &out)
{
    const bool scroll = open_scroll_, hold = open_hold_, autofree = open_autofree_;
    std::string name = std::move(open_name_);
    open_name_.clear();
    open_scroll_ = open_hold_ = open_autofree_ = false;
    if (failed_)
        return;
    if (cur_ == nullptr) {
        fail(out, our_error(e_statement_id));
        return;
    }
    statement &s = *cur_;
    const bool insert = s.st != nullptr && s.type == st_insert && !s.result;
    if (s.st == nullptr || (!s.result && !insert)) {
        fail(out, our_error(e_failed, "a cursor over a statement that returns no rows"));
        return;
    }
    s.cursor.reset();
    auto c = std::make_unique<cursor_state>();
    c->name = std::move(name);
    c->scroll = scroll && !insert;
    c->hold = hold;
    c->autofree = autofree;
    c->insert = insert;
    c->updatable = !insert && !c->scroll && s.rowid_col >= 0;
    if (!insert) {
        if (!apply_binds(s, out))
            return;
        blobs_.drop(s.id);
        form_.blob_stmt = s.id;
        if (c->scroll) {
            // The whole result, packed, so that any row can be had again.
            arm_deadline();
            int64_t held = 0;
            const row_shape &shape = packed_shape(s, form_);
            std::string row;
            for (;;) {
                const int rc = sqlite3_step(s.st);
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_ROW) {
                    fail(out, sqlite_error(db_, rc, s.text));
                    sqlite3_reset(s.st);
                    return;
                }
                // Packed in a buffer kept across the rows, each held at its own size.
                row.clear();
                size_t col = 0;
                const int32_t e = pack_row(s.st, shape, form_, &row, &col);
                if (e != 0) {
                    sqlite3_reset(s.st);
                    fail(out, our_error(e, s.cols[col].name));
                    return;
                }
                held += static_cast<int64_t>(row.size());
                if (held > cfg_.scroll_bytes) {
                    sqlite3_reset(s.st);
                    fail(out, our_error(e_failed, "the scroll cursor's result is larger than " +
                                                      std::to_string(cfg_.scroll_bytes) + " bytes"));
                    return;
                }
                c->rows.push_back(row);
            }
            sqlite3_reset(s.st);
        }
    }
    opened_.push_back(s.id);
    s.cursor = std::move(c);
}

void sql_conn::close_cursor(wire_out &out)
{
    if (failed_)
        return;
    if (cur_ == nullptr) {
        fail(out, our_error(e_statement_id));
        return;
    }
    // Closing a statement without an open cursor does nothing.
    statement &s = *cur_;
    const bool autofree = s.cursor != nullptr && s.cursor->autofree;
    s.cursor.reset();
    if (s.st != nullptr)
        sqlite3_reset(s.st);
    if (autofree)
        release();
}

void sql_conn::end_cursors(int32_t kind)
{
    for (auto &[id, s] : stmts_) {
        if (s->cursor == nullptr || (kind == st_commit && s->cursor->hold) || kind == st_begin)
            continue;
        s->cursor.reset();
        sqlite3_reset(s->st);
    }
}

} // namespace vs
