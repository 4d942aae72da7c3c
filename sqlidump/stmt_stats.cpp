// The statement statistics: a record per statement met in SQ_COMMAND or SQ_PREPARE, its
// text normalised so that statements that differ only in literals, spacing or letter case
// look alike, the statement messages and their times per record, and after the last record
// the records merged by text, ordered and printed.
#include <cctype>
#include <cstring>

#include "oslib/crt_vector.h"
#include "sqlidump/sqlidump.h"

namespace sqlidump {

namespace {

// Keeps a linked list of statement records and turns it into the final report. new_stmt appends a
// record with a normalised text, stmt_stat books messages and times on the record found by slot
// and statement id, and set_stmt_id and close_stmt change that id as the trace goes on. At the end
// report_stmt_stats merges records of equal text, sorts them and prints them. Merged records
// borrow their texts from the records they were made from, so both lists live until
// free_stmt_stats.
constexpr int timed = 1;
// The id of a closed statement. Its record stays in the list for the report, but a lookup by the
// old id no longer finds it, so the id can be used for another statement.
constexpr int32_t detached_id = -2;

// Entries must be in lower case, because they are compared with text that fold_case has already
// been through. The two-word entries match across a single space, which is why squeeze_blanks has
// to run earlier.
const char *const keywords[] = {"select", "insert", "update", "delete", "drop",     "create", "table", "index",
                                "where",  "and",    "order by", "group by", "between", "alter", "rename", "unique",
                                "values", "from",   "set",    "into",   "temp",     "gorgonzola"};

void out_of_memory() { std::fprintf(stderr, "Not enough memory!\nStatistics not complete!\n"); }

bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_separator(char c) { return is_white(c) || c == '(' || c == ')' || c == '=' || c == '>' || c == '<'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Replaces literals with '?' and blanks without changing the length, leaving squeeze_blanks to
// close the gaps. For example a=12.5 and a=100 become '?' followed by three and two blanks, and
// both end as "a=? ".
void mask_literals(char *t)
{
    // The start of the text counts as following a separator, so a number there is masked too.
    bool after_separator = true;
    size_t i = 0;
    for (;;) {
        if (is_quote(t[i])) {
            t[i++] = '?';
            // Either quote character ends the literal, and a literal that is never closed is
            // blanked up to the end of the text.
            while (t[i] != '\0') {
                const bool closing = is_quote(t[i]);
                t[i++] = ' ';
                if (closing)
                    break;
            }
        }
        // Digits count as a literal only after a separator, so a name such as t1 keeps its digit
        // and statements on t1 and t2 stay apart.
        if (is_digit(t[i]) && after_separator) {
            t[i++] = '?';
            while (is_digit(t[i]) || t[i] == '.')
                t[i++] = ' ';
        }
        if (t[i] == '\0')
            return;
        after_separator = is_separator(t[i]);
        ++i;
    }
}

// Every run of white space becomes its first character; done in place, so it needs no
// memory of its own.
void squeeze_blanks(char *t)
{
    size_t to = 0;
    for (size_t from = 0; t[from] != '\0'; ++from) {
        // The write position never passes the read position, so t[from - 1] still holds its
        // original character here. A blank, a tab and another blank in a row leave just the first
        // blank.
        if (is_white(t[from]) && from > 0 && is_white(t[from - 1]))
            continue;
        t[to++] = t[from];
    }
    t[to] = '\0';
}

// Changes A to Z alone and leaves other bytes, such as those of multi-byte characters, as they
// are.
void fold_case(char *t)
{
    for (; *t != '\0'; ++t)
        if (*t >= 'A' && *t <= 'Z')
            *t = static_cast<char>(*t - 'A' + 'a');
}

// Tries the keywords at the start of each word, then moves past the next separator. A match is
// turned to upper case, so no other entry can match at the same place afterwards.
void keyword_case(char *t)
{
    size_t i = 0;
    while (t[i] != '\0') {
        for (const char *kw : keywords) {
            const size_t n = std::strlen(kw);
            if (std::strncmp(t + i, kw, n) == 0)
                for (size_t k = 0; k < n; ++k)
                    t[i + k] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i + k])));
        }
        while (t[i] != '\0' && !is_separator(t[i]))
            ++i;
        if (t[i] != '\0')
            ++i;
    }
}

void free_stats(msg_stat *m)
{
    while (m != nullptr) {
        msg_stat *next = m->next;
        crtv_free(m);
        m = next;
    }
}

void free_list(stmt_entry *e)
{
    while (e != nullptr) {
        stmt_entry *next = e->next;
        free_stats(e->first);
        // Merged records point at a text owned by another record; freeing it here as well would
        // free it twice.
        if (e->owns_text)
            crtv_free(e->text);
        crtv_free(e);
        e = next;
    }
}

msg_stat *stat_of(stmt_entry *e, int code)
{
    for (msg_stat *m = e->first; m != nullptr; m = m->next)
        if (m->code == code)
            return m;
    return nullptr;
}

void append_stat(stmt_entry *e, msg_stat *m)
{
    if (e->last != nullptr)
        e->last->next = m;
    else
        e->first = m;
    e->last = m;
}

// The statistics of `from` added into `into`; false when a copy could not be had (the
// rest of `from` is then not merged).
bool merge_into(stmt_entry *into, const stmt_entry *from)
{
    // The overall figures are added before the per-code ones, so they stay complete even if a copy
    // below cannot be allocated.
    into->messages += from->messages;
    into->total += from->total;
    for (const msg_stat *m = from->first; m != nullptr; m = m->next) {
        msg_stat *have = stat_of(into, m->code);
        if (have != nullptr) {
            have->count += m->count;
            have->total += m->total;
            if (m->min < have->min)
                have->min = m->min;
            if (m->max > have->max)
                have->max = m->max;
            continue;
        }
        auto *copy = static_cast<msg_stat *>(crtv_calloc(1, sizeof(msg_stat)));
        if (copy == nullptr)
            return false;
        *copy = *m;
        // The copied link still points into the list of `from`; left in place, it would tie the
        // two lists together and their entries would be freed twice.
        copy->next = nullptr;
        append_stat(into, copy);
    }
    return true;
}

// An int32_t converts to double exactly, so one comparison serves both orders.
double order_key(const stmt_entry *e, bool by_count) { return by_count ? e->messages : e->total; }

// A stable merge sort of the list, largest key first; equal keys keep their order.
stmt_entry *sort_list(stmt_entry *head, bool by_count)
{
    if (head == nullptr || head->next == nullptr)
        return head;
    // Starting fast one node ahead splits a list of two into one and one. Started at head, it
    // would leave the second half empty and the recursion would never end.
    stmt_entry *slow = head, *fast = head->next;
    while (fast != nullptr && fast->next != nullptr) {
        slow = slow->next;
        fast = fast->next->next;
    }
    stmt_entry *second = slow->next;
    slow->next = nullptr;
    stmt_entry *a = sort_list(head, by_count), *b = sort_list(second, by_count);
    stmt_entry merged, *tail = &merged;
    while (a != nullptr && b != nullptr) {
        // Only a strictly larger key lets the second half go first; on a tie the record from the
        // first half is taken, which keeps the sort stable.
        if (order_key(b, by_count) > order_key(a, by_count)) {
            tail->next = b;
            b = b->next;
        } else {
            tail->next = a;
            a = a->next;
        }
        tail = tail->next;
    }
    tail->next = a != nullptr ? a : b;
    return merged.next;
}


} // namespace

// The order matters: masking leaves blanks for squeezing, and keywords are matched after folding.
// "Select  *  From t1 where a = 'Bob'" ends as "SELECT * FROM t1 WHERE a = ? ".
void normalise_stmt_text(char *text)
{
    mask_literals(text);
    squeeze_blanks(text);
    fold_case(text);
    keyword_case(text);
}

// Copies the text, so the caller's buffer may go away afterwards. A negative length counts as 0
// and gives an empty text. The record goes to the end of the list, which keeps creation order.
stmt_entry *new_stmt(dump_state &st, int32_t slot, const char *text, int32_t stmt_id, int32_t length)
{
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (st.opt.verbose)
        std::fprintf(stderr, "new_stmt: %d %d %.*s\n", static_cast<int>(slot), static_cast<int>(stmt_id),
                     static_cast<int>(n), text);
    auto *e = static_cast<stmt_entry *>(crtv_calloc(1, sizeof(stmt_entry)));
    char *copy = static_cast<char *>(crtv_malloc(n + 1));
    // One of the two allocations may have succeeded, so both pointers are released before giving
    // up.
    if (e == nullptr || copy == nullptr) {
        crtv_free(e);
        crtv_free(copy);
        out_of_memory();
        return nullptr;
    }
    if (n > 0)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    normalise_stmt_text(copy);
    *e = stmt_entry{};
    e->text = copy;
    e->owns_text = true;
    e->stmt_id = stmt_id;
    e->slot = slot;
    if (st.stmts_tail != nullptr)
        st.stmts_tail->next = e;
    else
        st.stmts = e;
    st.stmts_tail = e;
    if (st.opt.verbose)
        std::fprintf(stderr, "new_stmt: new adress=0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(e)));
    return e;
}

// Slot and id must both match, since two connections may use the same id. The oldest match wins,
// so an id that is used again reaches its new record only after the earlier one was detached.
stmt_entry *find_stmt(dump_state &st, int32_t slot, int32_t stmt_id)
{
    for (stmt_entry *e = st.stmts; e != nullptr; e = e->next)
        if (e->slot == slot && e->stmt_id == stmt_id) {
            if (st.opt.verbose)
                std::fprintf(stderr, "find_stmt: at 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(e)));
            return e;
        }
    return nullptr;
}

void set_stmt_id(dump_state &st, int32_t slot, int32_t new_id, int32_t old_id)
{
    // Negative ids are refused, which keeps detached_id for close_stmt. A normal call replaces a
    // provisional id, say 1000007, with the server's.
    if (new_id < 0)
        return;
    stmt_entry *e = find_stmt(st, slot, old_id);
    if (e == nullptr)
        return;
    if (st.opt.verbose)
        std::fprintf(stderr, "Set ID=%d for %d\n", static_cast<int>(new_id), static_cast<int>(old_id));
    e->stmt_id = new_id;
}

void close_stmt(dump_state &st, int32_t slot, int32_t stmt_id)
{
    if (st.opt.verbose)
        std::fprintf(stderr, "close_stmt: ID=%d THREAD=%d\n", static_cast<int>(stmt_id), static_cast<int>(slot));
    if (stmt_id < 0)
        return;
    stmt_entry *e = find_stmt(st, slot, stmt_id);
    if (e != nullptr)
        e->stmt_id = detached_id;
}

void stmt_stat(dump_state &st, int32_t slot, int32_t stmt_id, int code, double time, int32_t occurrences)
{
    if (st.opt.verbose)
        std::fprintf(stderr, "stmt_stat: %s %3.5f ID=%d THREAD=%d\n", sq_name(code), time, static_cast<int>(stmt_id),
                     static_cast<int>(slot));
    stmt_entry *e = find_stmt(st, slot, stmt_id);
    // A message without a matching statement record is left out of the statistics; nothing is
    // created for it here.
    if (e == nullptr) {
        if (st.opt.verbose)
            std::fprintf(stderr, "... no statement entry found!!! ERROR !!!\n");
        return;
    }
    msg_stat *m = stat_of(e, code);
    if (m != nullptr) {
        m->count += occurrences;
        m->total += time;
        if (time < m->min)
            m->min = time;
        if (time > m->max)
            m->max = time;
    } else {
        m = static_cast<msg_stat *>(crtv_calloc(1, sizeof(msg_stat)));
        if (m == nullptr) {
            out_of_memory();
            return;
        }
        *m = msg_stat{code, occurrences, time, time, time, nullptr};
        append_stat(e, m);
        if (st.opt.verbose)
            std::fprintf(stderr, "... allocated new\n");
    }
    ++e->messages;
    e->total += time;
}

// Builds a second list with one record per distinct text, or per text and slot. The merged records
// have statement id 0, so they can no longer be found by their old ids; grouping therefore belongs
// after the last trace record.
void group_stmts(dump_state &st, bool per_slot)
{
    if (st.opt.verbose)
        std::fprintf(stderr, "group_stmts: ithread=%d\n", per_slot ? 1 : 0);
    stmt_entry *head = nullptr, *tail = nullptr;
    for (stmt_entry *e = st.stmts; e != nullptr; e = e->next) {
        // Without per-slot grouping every merged record gets slot 0, so the text alone decides:
        // the same text from slots 1 and 2 becomes one record.
        const int32_t slot = per_slot ? e->slot : 0;
        stmt_entry *into = head;
        while (into != nullptr && !(std::strcmp(into->text, e->text) == 0 && into->slot == slot))
            into = into->next;
        if (into == nullptr) {
            into = static_cast<stmt_entry *>(crtv_calloc(1, sizeof(stmt_entry)));
            if (into == nullptr) {
                // The records as they were stay in use.
                out_of_memory();
                free_list(head);
                return;
            }
            *into = stmt_entry{};
            // The text is shared, not copied, and owns_text stays false from the reset above.
            into->text = e->text;
            into->slot = slot;
            if (tail != nullptr)
                tail->next = into;
            else
                head = into;
            tail = into;
        }
        // After a failed merge the loop goes on with the next record; the report is then
        // incomplete, as the message says.
        if (!merge_into(into, e))
            out_of_memory();
    }
    // The records merged from keep the texts the merged ones share, until the run ends.
    if (st.stmts_made == nullptr) {
        st.stmts_made = st.stmts;
    } else {
        // Records from an earlier grouping may already be here, and later ones may borrow their
        // texts, so the list is extended and not replaced.
        stmt_entry *end = st.stmts_made;
        while (end->next != nullptr)
            end = end->next;
        end->next = st.stmts;
    }
    st.stmts = head;
    st.stmts_tail = tail;
}

void order_stmts(dump_state &st, bool by_count)
{
    if (st.opt.verbose)
        std::fprintf(stderr, "order_stmts: iorder = %d\n", by_count ? 1 : 0);
    st.stmts = sort_list(st.stmts, by_count);
    // Sorting relinks the nodes, so the old tail may now be anywhere in the list and has to be
    // looked up again.
    st.stmts_tail = st.stmts;
    while (st.stmts_tail != nullptr && st.stmts_tail->next != nullptr)
        st.stmts_tail = st.stmts_tail->next;
}

void print_stmt_stats(dump_state &st, bool per_slot)
{
    FILE *out = st.out;
    std::fprintf(out, ">>>>>>>>>>>>>>>>>> STATEMENT STATISTICS <<<<<<<<<<<<<<<<<\n\n");
    print_rule(out, '=', 77);
    for (const stmt_entry *e = st.stmts; e != nullptr; e = e->next) {
        if (e != st.stmts)
            print_rule(out, '-', 66);
        const size_t len = std::strlen(e->text);
        std::fprintf(out, "SQL: %-70.70s\n", e->text);
        // The first line holds 70 characters after the five of "SQL: ", and the following lines
        // hold 75: a text of 200 is printed as 70, 75 and 55.
        for (size_t at = 70; at < len; at += 75)
            std::fprintf(out, "%-*.*s\n", 75, 75, e->text + at);
        std::fprintf(out, "Overall Messages: %5d    Total Time: %6f", static_cast<int>(e->messages), e->total);
        if (per_slot)
            std::fprintf(out, "    Thread: %d\n", static_cast<int>(e->slot));
        else
            std::fprintf(out, "\n");
        std::fprintf(out, "Msg          Occured     Total       Avg         Min         Max\n");
        for (const msg_stat *m = e->first; m != nullptr; m = m->next) {
            std::fprintf(out, "%-12s %5d    ", sq_name(m->code), static_cast<int>(m->count));
            // Message kinds without the timed bit show their count and no times.
            if ((sq_kind(m->code) & timed) != 0) {
                print_time_column(out, " %6f", m->total, false);
                print_time_column(out, " %6f", m->count > 0 ? m->total / m->count : 0, false);
                // A minimum still at no_sample was never sampled and is shown as 0.
                print_time_column(out, " %6f", m->min >= no_sample ? 0 : m->min, false);
                print_time_column(out, " %6f", m->max, true);
            }
            std::fprintf(out, "\n");
        }
    }
    print_rule(out, '=', 77);
}

// Writes to stderr, so the listing stays out of the report, and shows times for untimed message
// kinds too.
void dump_stmt_stats(dump_state &st)
{
    std::fprintf(stderr, "Debug-Info for statement stats ...\n");
    int i = 0;
    for (const stmt_entry *e = st.stmts; e != nullptr; e = e->next, ++i) {
        std::fprintf(stderr, "STATEMENT[%03d]: %s\n", i, e->text);
        std::fprintf(stderr, "ICNT: %5d DTOTAL: %3.5f\n", static_cast<int>(e->messages), e->total);
        for (const msg_stat *m = e->first; m != nullptr; m = m->next) {
            std::fprintf(stderr, "  TYPE: %s\n", sq_name(m->code));
            std::fprintf(stderr, "  ICNT: %5d DTOTAL: %3.5f DMIN: %3.5f DMAX: %3.5f\n", static_cast<int>(m->count),
                         m->total, m->min, m->max);
        }
    }
    print_rule(stderr, '*', 48);
}

void report_stmt_stats(dump_state &st)
{
    if (st.opt.verbose)
        dump_stmt_stats(st);
    // Grouping comes before ordering because the sort has to see the merged totals. Without it the
    // records are sorted and printed one per statement met.
    if (st.opt.group)
        group_stmts(st, st.opt.per_thread);
    order_stmts(st, st.opt.order_cnt);
    print_stmt_stats(st, st.opt.per_thread);
    if (st.opt.verbose && st.opt.group) {
        std::fprintf(stderr, "After grouping of statements ...\n");
        dump_stmt_stats(st);
    }
}

void free_stmt_stats(dump_state &st)
{
    free_list(st.stmts);
    // Holds the records that own the texts once grouping has run, and is empty otherwise. Clearing
    // the pointers afterwards lets a second call find nothing to free.
    free_list(st.stmts_made);
    st.stmts = st.stmts_tail = st.stmts_made = nullptr;
}

} // namespace sqlidump
