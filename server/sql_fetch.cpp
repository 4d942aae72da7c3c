// Fetches of an open cursor.  SQ_NFETCH sends the next rows: as many SQ_TUPLE as the client's
// buffer holds (the row bytes of a batch never exceed it) and, when it names one, its array
// size; SQ_DONE follows the last row of the result.  A plain cursor opened in its first
// fetch's batch is closed by the server after its last row (SQ_DONE, SQ_CLOSE), and its
// statement freed too when it was opened with SQ_AUTOFREE.  SQ_SFETCH positions a scroll
// cursor on a row of its result (numbered from 1) and sends the rows from there, then
// SQ_TUPID with that row's number; a row outside the result gets SQ_DONE alone and leaves
// the position as it was.  Once a batch that fetched from a plain cursor has gone out, the
// rows of one more such fetch are read ahead (read_ahead) while the client works, and those
// of a few more while no request has come: a fetch takes those first, as many as it would
// have stepped, and a failure met on the way comes after the rows before it.
#include <poll.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "sql_engine.h"
#include "sqlrt/wire/sqli_codec.h"

namespace vs {

namespace {

// Fetch directions of SQ_SFETCH.
enum : int32_t { fd_next = 1, fd_previous, fd_first, fd_last, fd_current, fd_absolute, fd_relative };

// Past the rows of the next fetch, the rows of at most this many fetches of its size are
// read ahead, in at most this many bytes of tuples.
constexpr int ahead_batches_max = 4;
constexpr size_t ahead_bytes_max = 256 * 1024;

sql_error too_small(size_t row, int32_t buffer)
{
    return our_error(e_failed, "a row of " + std::to_string(row) + " bytes is larger than the fetch buffer of " +
                                   std::to_string(buffer) + " bytes");
}

} // namespace

bool sql_conn::fetch_ready(wire_out &out, cursor_state **c)
{
    if (failed_)
        return false;
    if (cur_ == nullptr) {
        fail(out, our_error(e_statement_id));
        return false;
    }
    if (cur_->cursor == nullptr || cur_->cursor->insert) {
        fail(out, our_error(e_failed, "a fetch on a cursor that is not open"));
        return false;
    }
    *c = cur_->cursor.get();
    arm_deadline();
    return true;
}

bool sql_conn::put_tuple(wire_out &out, const std::string &row, int64_t *in_fetch)
{
    const size_t start = out.bytes().size();
    const int32_t announced = static_cast<int32_t>(row.size()) + (badlen_ ? 2 : 0);
    badlen_ = false;
    out.code(SQ_TUPLE);
    out.short16(0);
    if ((form_.caps & cap_extended) != 0)
        out.long32(announced);
    else
        out.short16(announced);
    out.padded(row);
    if (drop_row_ > 0 && ++*in_fetch == drop_row_) {
        // The fault rule: the connection goes in the middle of this tuple.
        out.cut_at(start + (out.bytes().size() - start) / 2);
        return false;
    }
    return true;
}

// The next row of a plain cursor into its pending row: *row false at the end.  False when
// the statement failed (the cursor is closed then).
bool sql_conn::next_plain(statement &s, cursor_state &c, wire_out &out, bool *row)
{
    *row = false;
    if (c.pending) {
        *row = true;
        return true;
    }
    if (c.at_end)
        return true;
    const int rc = sqlite3_step(s.st);
    if (rc == SQLITE_DONE) {
        c.at_end = true;
        sqlite3_reset(s.st);
        return true;
    }
    if (rc != SQLITE_ROW) {
        fail(out, sqlite_error(db_, rc, s.text));
        sqlite3_reset(s.st);
        s.cursor.reset();
        return false;
    }
    c.pending_row.clear();
    size_t col = 0;
    const int32_t e = pack_row(s.st, packed_shape(s, form_), form_, &c.pending_row, &col);
    if (e != 0) {
        fail(out, our_error(e, s.cols[col].name));
        sqlite3_reset(s.st);
        s.cursor.reset();
        return false;
    }
    if (s.rowid_col >= 0)
        c.pending_rowid = sqlite3_column_int64(s.st, s.rowid_col);
    c.pending = true;
    *row = true;
    return true;
}

void sql_conn::after_last_row(statement &s, wire_out &out)
{
    cursor_state &c = *s.cursor;
    done(out, 0, static_cast<int32_t>(std::min<int64_t>(c.sent, std::numeric_limits<int32_t>::max())), 0, 0);
    if (!c.ofc)
        return;
    out.code(SQ_CLOSE);
    const bool autofree = c.autofree;
    s.cursor.reset();
    sqlite3_reset(s.st);
    if (autofree)
        release();
}

void sql_conn::nfetch(int32_t buffer, int32_t array, wire_out &out)
{
    cursor_state *c = nullptr;
    if (!fetch_ready(out, &c))
        return;
    statement &s = *cur_;
    if (!c->scroll && std::find(opened_.begin(), opened_.end(), s.id) != opened_.end())
        c->ofc = true;
    if (!c->scroll)
        blobs_.next_fetch(s.id);
    form_.blob_stmt = s.id;
    // A cursor over rows that CURRENT OF changes sends one a fetch: the one sent last is the
    // current row, on both sides.
    const int64_t limit = c->updatable ? 1 : array > 0 ? array : std::numeric_limits<int64_t>::max();
    int64_t count = 0, bytes = 0, in_fetch = 0;
    std::string retyped;
    if (c->scroll) {
        // From the row after the last one sent.
        const auto n = static_cast<int64_t>(c->rows.size());
        int64_t at = c->last;
        const int64_t first = at + 1;
        for (; count < limit && at < n; ++at, ++count) {
            const std::string &row = sent_form(s, form_, c->rows[static_cast<size_t>(at)], &retyped);
            if (bytes + static_cast<int64_t>(row.size()) > buffer) {
                if (count == 0) {
                    fail(out, too_small(row.size(), buffer));
                    return;
                }
                break;
            }
            if (!put_tuple(out, row, &in_fetch))
                return;
            bytes += static_cast<int64_t>(row.size());
            ++c->sent;
        }
        if (count > 0) {
            c->first = first;
            c->last = at;
        }
        if (at >= n)
            done(out, 0, static_cast<int32_t>(std::min<int64_t>(c->sent, std::numeric_limits<int32_t>::max())),
                 0, 0);
        return;
    }
    if (!c->ahead_rows.empty() || c->ahead_failed) {
        if (!take_ahead(s, *c, buffer, limit, &count, &bytes, out))
            return;
    }
    while (c->ahead_rows.empty() && count < limit) {
        bool row = false;
        if (!next_plain(s, *c, out, &row))
            return;
        if (!row) {
            c->has_current = false;
            after_last_row(s, out);
            return;
        }
        const std::string &sent = sent_form(s, form_, c->pending_row, &retyped);
        if (bytes + static_cast<int64_t>(sent.size()) > buffer) {
            // It stays pending for the next fetch.
            if (count == 0) {
                fail(out, too_small(sent.size(), buffer));
                return;
            }
            break;
        }
        if (!put_tuple(out, sent, &in_fetch))
            return;
        bytes += static_cast<int64_t>(sent.size());
        if (c->updatable) {
            c->has_current = true;
            c->current_rowid = c->pending_rowid;
        }
        c->pending = false;
        ++c->sent;
        ++count;
    }
    // The batch's rows are out; the next ones may be read ahead once they have gone.
    ahead_stmt_ = s.id;
    ahead_buffer_ = buffer;
    ahead_array_ = array;
}

bool sql_conn::take_ahead(statement &s, cursor_state &c, int32_t buffer, int64_t limit, int64_t *count,
                          int64_t *bytes, wire_out &out)
{
    const size_t head = (form_.caps & cap_extended) != 0 ? 8 : 6;
    size_t rows = 0, end = 0;
    for (; rows < c.ahead_rows.size() && *count < limit; ++rows) {
        const size_t row = c.ahead_rows[rows];
        if (*bytes + static_cast<int64_t>(row) > buffer) {
            if (*count == 0) {
                fail(out, too_small(row, buffer));
                return false;
            }
            break;
        }
        *bytes += static_cast<int64_t>(row);
        end += head + row + (row & 1);
        ++c.sent;
        ++*count;
    }
    out.raw(std::string_view(c.ahead).substr(0, end));
    // The rows left move to the front.
    c.ahead.erase(0, end);
    c.ahead_rows.erase(c.ahead_rows.begin(), c.ahead_rows.begin() + static_cast<std::ptrdiff_t>(rows));
    if (!c.ahead_rows.empty() || !c.ahead_failed || *count >= limit)
        return true;
    // The statement failed past the rows read ahead (it was reset then).
    fail(out, c.ahead_error);
    s.cursor.reset();
    return false;
}

bool sql_conn::ahead_eligible(const statement &s) const
{
    if (s.type != st_select || s.st == nullptr || sqlite3_stmt_readonly(s.st) == 0 || s.for_update)
        return false;
    // A cursor FOR UPDATE steps its rows as they are asked for.
    std::string lower(s.text);
    for (char &ch : lower)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    if (lower.find("update") != std::string::npos)
        return false;
    for (const column &col : s.cols) {
        const int32_t code = wire_type(col.type, form_).code;
        // BOOLEAN columns go out in the types SQ_RET_TYPE asks, which may come after a fetch.
        if (code == t_byte || code == t_text || code == t_bool)
            return false;
    }
    return true;
}

void sql_conn::read_ahead(bool input_buffered)
{
    const int32_t id = ahead_stmt_;
    ahead_stmt_ = 0;
    if (!ahead_ok_ || id == 0 || xa_ != nullptr || drop_row_ > 0 || badlen_)
        return;
    const auto it = stmts_.find(id);
    if (it == stmts_.end())
        return;
    statement &s = *it->second;
    cursor_state *c = s.cursor.get();
    if (c == nullptr || c->scroll || c->insert || c->at_end || c->ahead_failed)
        return;
    // The statement's text and columns do not change while its cursor is open.
    if (c->ahead_allowed < 0)
        c->ahead_allowed = ahead_eligible(s) ? 1 : 0;
    if (c->ahead_allowed == 0)
        return;
    const bool extended = (form_.caps & cap_extended) != 0;
    const int64_t limit = ahead_array_ > 0 ? ahead_array_ : std::numeric_limits<int64_t>::max();
    const int32_t buffer = ahead_buffer_;
    // Where the rows already ahead leave the fetches of this size: the batches they fill and
    // the rows of the one not yet full.  A row opens the next batch when the last one has no
    // room for it, as the fetches will take them.
    int64_t count = 0, bytes = 0;
    int batches = 0;
    for (const uint32_t row : c->ahead_rows) {
        if (count >= limit || bytes + static_cast<int64_t>(row) > buffer) {
            if (static_cast<int64_t>(row) > buffer)
                return;   // no fetch of this size takes it
            ++batches;
            count = bytes = 0;
        }
        bytes += static_cast<int64_t>(row);
        ++count;
    }
    // Past the next fetch's rows, more batches are read only while no request has come.
    const bool deeper = !input_buffered && urgent_fd_ >= 0;
    auto more = [&] {
        return batches == 0 ||
               (deeper && batches < ahead_batches_max && c->ahead.size() < ahead_bytes_max && !input_waiting());
    };
    if (!more())
        return;
    arm_deadline();
    form_.blob_stmt = s.id;
    // Reading ahead stops between rows once it has taken a while: the client may be waiting.
    const auto stop = deadline_ - std::chrono::milliseconds(cfg_.statement_ms) + std::chrono::milliseconds(2);
    const size_t head = extended ? 8 : 6;
    const row_shape &shape = packed_shape(s, form_);
    for (int64_t stepped = 1;; ++stepped) {
        if (count >= limit) {
            // The batch is full: the next row opens another.
            ++batches;
            count = bytes = 0;
            if (!more())
                break;
        }
        // A look at the clock every few rows; one at the socket now and then, once the next
        // fetch's rows are in.
        if ((stepped & 3) == 0 && (std::chrono::steady_clock::now() > stop ||
                                   ((stepped & 15) == 0 && batches > 0 && input_waiting())))
            break;
        // The row's tuple goes straight after the ones before it, its header filled in once
        // its size is known; a row the last fetch had no room for comes from its pending row.
        const size_t at = c->ahead.size();
        c->ahead.append(head, '\0');
        if (c->pending) {
            c->ahead += c->pending_row;
        } else {
            const int rc = sqlite3_step(s.st);
            if (rc == SQLITE_DONE) {
                c->ahead.resize(at);
                c->at_end = true;
                sqlite3_reset(s.st);
                break;
            }
            bool failed = rc != SQLITE_ROW;
            if (failed) {
                c->ahead_error = sqlite_error(db_, rc, s.text);
            } else {
                size_t col = 0;
                const int32_t e = pack_row(s.st, shape, form_, &c->ahead, &col);
                if (e != 0) {
                    c->ahead_error = our_error(e, s.cols[col].name);
                    failed = true;
                }
            }
            if (failed) {
                c->ahead.resize(at);
                c->ahead_failed = true;
                sqlite3_reset(s.st);
                break;
            }
        }
        c->pending = false;
        const size_t row = c->ahead.size() - at - head;
        auto *h = reinterpret_cast<unsigned char *>(c->ahead.data() + at);
        sqli_enc_short(SQ_TUPLE, h);
        sqli_enc_short(0, h + 2);
        if (extended)
            sqli_enc_long(static_cast<int32_t>(row), h + 4);
        else
            sqli_enc_short(static_cast<int32_t>(row), h + 4);
        if (row % 2 != 0)
            c->ahead += '\0';
        c->ahead_rows.push_back(static_cast<uint32_t>(row));
        if (bytes + static_cast<int64_t>(row) > buffer) {
            // It opens the next batch, as the next fetch leaves it for the one after.
            ++batches;
            if (static_cast<int64_t>(row) > buffer || !more())
                break;
            count = bytes = 0;
        }
        bytes += static_cast<int64_t>(row);
        ++count;
    }
}

bool sql_conn::input_waiting() const
{
    pollfd p{urgent_fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void sql_conn::sfetch(int32_t direction, int32_t row, int32_t buffer, wire_out &out)
{
    cursor_state *c = nullptr;
    if (!fetch_ready(out, &c))
        return;
    if (!c->scroll) {
        fail(out, our_error(e_failed, "a scroll fetch on a cursor opened without SCROLL"));
        return;
    }
    const auto n = static_cast<int64_t>(c->rows.size());
    int64_t target = 0;
    switch (direction) {
    case fd_next:
        target = c->last + 1;
        break;
    case fd_previous:
        target = c->first - 1;
        break;
    case fd_first:
        target = 1;
        break;
    case fd_last:
        target = n;
        break;
    case fd_current:
        target = c->first;
        break;
    case fd_absolute:
        target = row;
        break;
    case fd_relative:
        target = c->first + row;
        break;
    default:
        fail(out, our_error(e_failed, "fetch direction " + std::to_string(direction)));
        return;
    }
    if (target < 1 || target > n) {
        done(out, 0, 0, 0, 0);
        return;
    }
    int64_t at = target - 1, bytes = 0, in_fetch = 0;
    std::string retyped;
    for (; at < n; ++at) {
        const std::string &r = sent_form(*cur_, form_, c->rows[static_cast<size_t>(at)], &retyped);
        if (bytes + static_cast<int64_t>(r.size()) > buffer) {
            if (at == target - 1) {
                fail(out, too_small(r.size(), buffer));
                return;
            }
            break;
        }
        if (!put_tuple(out, r, &in_fetch))
            return;
        bytes += static_cast<int64_t>(r.size());
        ++c->sent;
    }
    c->first = target;
    c->last = at;
    out.code(SQ_TUPID);
    const bool faulty = tupid_at_ > 0 && ++tupids_ == tupid_at_;
    out.long32(static_cast<int32_t>(faulty ? tupid_row_ : target));
}

} // namespace vs
