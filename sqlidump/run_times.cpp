// Where the time of a traced run went: the messages of each record and the time until the
// next record shared among them in one timing table per direction, the run split into
// client time and server-and-network time, the counts the summary reports, and the summary
// itself after the last record.
#include <cstring>

#include "sqlidump/sqlidump.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

// Bit masks for the value of sq_kind(). A kind of 3 is both timed and counted for a statement, so
// the bits are tested with &, not by equality.
constexpr int timed = 1;
constexpr int statement = 2;

// A count of zero gives 0 and avoids the division, so the summary can print averages for things
// that did not occur.
double average(double total, int32_t count) { return count > 0 ? total / count : 0; }

} // namespace

void print_rule(FILE *out, char c, int n)
{
    for (int i = 0; i < n; ++i)
        std::fputc(c, out);
    std::fputc('\n', out);
}

// The number is formatted first and padded afterwards. Six is a minimum width: 1.5 under %6f
// becomes 1.500000 and is not cut. The last column goes without the trailing blanks.
void print_time_column(FILE *out, const char *fmt, double v, bool last)
{
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    std::fprintf(out, last ? "%6s" : "%6s    ", text);
}

// Collects the messages of the record being decoded until share_record_time charges them. The
// range check protects the tables that are later indexed by code.
void note_message(dump_state &st, int code, int32_t slot, int32_t stmt_id)
{
    if (code < 0 || code >= message_codes)
        return;
    // A repeated code raises the count of its entry and keeps the slot and statement id of its
    // first occurrence. Three messages of one code make one entry with count 3, which later
    // receives one share of the time.
    for (int i = 0; i < st.msg_list_len; ++i)
        if (st.msg_list[i].code == code) {
            ++st.msg_list[i].count;
            return;
        }
    // Each code is listed once, and the list has a place for every code.
    st.msg_list[st.msg_list_len++] = msg_list_entry{code, 1, slot, stmt_id};
}

// Charges the time since to the messages listed for the previous record, then empties the list. It
// therefore has to run before the next record's messages are noted, while decoded_dir and
// prev_first_code still describe the listed record.
void share_record_time(dump_state &st, double since)
{
    if (st.prev_first_code >= 1 && st.prev_first_code < message_codes) {
        // Index 0 is client to server and 1 the reverse, the order in which print_timing labels
        // them.
        msg_timing &table = st.timing[st.decoded_dir == 'c' ? 0 : 1];
        int timed_entries = 0;
        for (int i = 0; i < st.msg_list_len; ++i)
            if ((sq_kind(st.msg_list[i].code) & timed) != 0)
                ++timed_entries;
        // The time is split by list entry, not by message: 0.6 seconds over two timed entries
        // gives 0.3 each, even if one has count 5, whose printed average then becomes 0.06.
        // Without timed entries the share is 0, which also avoids a division by zero.
        const double share = timed_entries > 0 ? since / timed_entries : 0;
        for (int i = 0; i < st.msg_list_len; ++i) {
            const msg_list_entry &e = st.msg_list[i];
            const int kind = sq_kind(e.code);
            if (st.opt.verbose)
                std::fprintf(stderr, "PrevCmd[%d]: %s cnt=%d stats_ptr=%x\n", i, sq_name(e.code),
                             static_cast<int>(e.count), static_cast<unsigned>(reinterpret_cast<uintptr_t>(&table)));
            // Untimed messages are counted as well, so they get a row in the table with a count
            // and no times.
            table.count[e.code] += e.count;
            if ((kind & timed) != 0) {
                table.total[e.code] += share;
                // Minimum and maximum compare whole shares, not a share divided by the entry's
                // count.
                if (share < table.min[e.code])
                    table.min[e.code] = share;
                if (share > table.max[e.code])
                    table.max[e.code] = share;
            }
            // An untimed statement message still reports its count, with a time of 0.
            if (st.opt.stmt_stat && (kind & statement) != 0)
                stmt_stat(st, e.slot, e.stmt_id, e.code, (kind & timed) != 0 ? share : 0, e.count);
        }
    }
    // Emptied even when nothing was shared; otherwise the old entries would be charged again with
    // the next record's time.
    st.msg_list_len = 0;
}

void account_direction_time(dump_state &st, char tag0, double stamp, double since)
{
    // The time up to a client record is the client's (it answered a reply or went on
    // sending), the time up to a server record the server's and the network's.  Counted as
    // the gap since the previous record, the two always add up to the run's elapsed time.
    if (tag0 == 'C') {
        // The stamp is kept as the latest client time, and the gap goes to the client. Gaps of 0.2
        // before a client record and 0.5 before a server record give totals of 0.2 and 0.5. A tag
        // other than C falls to the server's side.
        st.last_cs = stamp;
        st.client_time += since;
    } else {
        st.last_sc = stamp;
        st.server_time += since;
    }
}

// Raises the summary's counter for the statement and cursor messages; other codes pass without
// effect.
void count_message(dump_state &st, int code)
{
    summary_counters &c = st.counters;
    switch (code) {
    case SQ_PREPARE: ++c.prepares; break;
    case SQ_EXECUTE: ++c.executes; break;
    case SQ_EXSELECT: ++c.selects; break;
    case SQ_OPEN:
        ++c.opens;
        // Marks that an open was seen, so that a following SQ_NFETCH counts as a saved open. This
        // works only if messages are counted in the order they stand in the record.
        c.record_has_open = true;
        break;
    case SQ_CLOSE: ++c.closes; break;
    case SQ_NFETCH:
        if (c.record_has_open)
            ++c.saved_opens;
        break;
    case SQ_REOPTOPEN: ++c.reopt_opens; break;
    default: break;
    }
}

void count_fetch_array(dump_state &st, int16_t size)
{
    // The number of uses and the sum of sizes are kept apart, so that print_summary can form the
    // average at the end.
    ++st.counters.fetch_arrays;
    st.counters.fetch_array_sizes += size;
}

void count_put(dump_state &st, int32_t row_size, int32_t rows)
{
    ++st.counters.puts;
    // An odd row size is rounded up to even: 7 counts as 8, so three rows add 24 bytes. Working in
    // double keeps a large size times a large row count from overflowing 32 bits.
    const double even = static_cast<double>(row_size) + (row_size % 2 != 0 ? 1 : 0);
    st.counters.put_bytes += even * rows;
}

void count_tuple(dump_state &st, int32_t size)
{
    ++st.counters.fetches;
    st.counters.fetch_bytes += size;
}

void count_blob(dump_state &st, int16_t length)
{
    // An empty piece is left out, so it does not pull the average size down.
    if (length == 0)
        return;
    // Blob data from the client is a put, in the other direction a fetch.
    if (st.direction == 'c') {
        ++st.counters.blob_puts;
        st.counters.blob_put_bytes += length;
    } else {
        ++st.counters.blob_fetches;
        st.counters.blob_fetch_bytes += length;
    }
}

// Keeps the first cmd_texts commands in the order they arrive, which is also their number in the
// summary. Later ones are dropped without notice.
void note_command(dump_state &st, const char *text, size_t text_len, int32_t length, bool prepared)
{
    if (st.cmd_count >= cmd_texts)
        return;
    cmd_text &c = st.cmds[st.cmd_count++];
    // At most 59 bytes are kept, plus the terminator. The length is stored as given, so an 80-byte
    // command shows 59 bytes of text beside the number 80. A zero byte inside the text ends it
    // early when printed.
    const size_t keep = text_len < 59 ? text_len : 59;
    std::memcpy(c.text, text, keep);
    c.text[keep] = '\0';
    c.prepared = prepared;
    c.length = length;
}

// Prints one direction's table, in code order, leaving out codes that did not occur.
void print_timing(dump_state &st, int direction)
{
    const msg_timing &t = st.timing[direction];
    std::fprintf(st.out, "FROM %s\n", direction == 0 ? "C->S" : "S->C");
    std::fprintf(st.out, "Msg          occured    Total        Avg         Min         Max\n");
    print_rule(st.out, '-', 66);
    for (int code = 0; code < message_codes; ++code) {
        if (t.count[code] <= 0)
            continue;
        std::fprintf(st.out, "%-12s ", sq_name(code));
        std::fprintf(st.out, "%5d    ", static_cast<int>(t.count[code]));
        if ((sq_kind(code) & timed) != 0) {
            print_time_column(st.out, "%6f", t.total[code], false);
            print_time_column(st.out, "%6f", average(t.total[code], t.count[code]), false);
            // A minimum still at no_sample has had no share recorded, and is printed as 0 in place
            // of that marker.
            print_time_column(st.out, "%6f", t.min[code] >= no_sample ? 0 : t.min[code], false);
            print_time_column(st.out, "%6f", t.max[code], true);
        }
        std::fputc('\n', st.out);
    }
    print_rule(st.out, '-', 66);
    std::fputc('\n', st.out);
}

// Prints the totals after the last record. Shares and gaps must have been booked by then, since
// nothing is computed here beyond averages and the elapsed time.
void print_summary(dump_state &st)
{
    FILE *out = st.out;
    const summary_counters &c = st.counters;
    std::fprintf(out, "\n\n>>>>>>>>>>>>>>>>>> SUMMARY INFORMATION <<<<<<<<<<<<<<<<<\n\n");
    // The difference between the last and first record times means something only if a record was
    // read.
    const double elapsed = st.data_read ? st.prev_time - st.first_time : 0;
    std::fprintf(out, ">>>>>>>>>>TOTAL ELAPSED CLOCK TIME (sec): %f\n\n", elapsed);
    std::fprintf(out, ">>>>>>>>>>CLIENT ELAPSED CLOCK TIME (sec): %f\n\n", st.client_time);
    std::fprintf(out, ">>>>>>>>>>SERVER+NETWORK CLOCK TIME (sec): %f\n\n", st.server_time);
    print_timing(st, 0);
    print_timing(st, 1);

    print_rule(out, '=', 71);
    std::fprintf(out, "  COMMAND TEXT INFORMATION (first %d are listed)\n", cmd_texts);
    std::fprintf(out, "a(    b) CMD[##]= '  first %d bytes of cmd text '\n", 60);
    std::fprintf(out, "where a = 'P'repare, or 'N'ot prepared, and b = length of command string\n");
    print_rule(out, '-', 71);
    for (int i = 0; i < st.cmd_count; ++i) {
        const cmd_text &cmd = st.cmds[i];
        std::fprintf(out, "%c", cmd.prepared ? 'P' : 'N');
        std::fprintf(out, "(%5d)", static_cast<int>(cmd.length));
        const char *shown = cmd.text;
        const int32_t n = static_cast<int32_t>(std::strlen(cmd.text));
        // Within this loop c is the converted length and hides the counters of the same name. A
        // result of 0 or less leaves the original text to be shown.
        const int32_t c = n > 0 ? conv_text(st, cmd.text, n) : 0;
        if (c > 0) {
            // The conversion reports a length, so the terminator is set here for the %s below; the
            // buffer needs room for one byte past the converted text.
            st.conv.data[c] = '\0';
            shown = st.conv.data;
        }
        std::fprintf(out, " CMD[%2d]='%s'\n", i, shown);
    }
    print_rule(out, '-', 71);
    std::fputc('\n', out);
    print_rule(out, '=', 71);

    // Tested here because this average divides directly and does not go through average().
    if (c.fetch_arrays > 0)
        std::fprintf(out, " Fetch Array feature used %d times, avg array size = %f\n", static_cast<int>(c.fetch_arrays),
                     c.fetch_array_sizes / c.fetch_arrays);
    else
        std::fprintf(out, " Fetch Array feature not used\n");
    if (c.saved_opens > 0)
        std::fprintf(out, " OPTOFC feture used, and %d open message saved\n", static_cast<int>(c.saved_opens));
    else
        std::fprintf(out, " OPTOFC feture not used\n");
    std::fprintf(out, " Number of open/reoptimzation encountered = %d\n", static_cast<int>(c.reopt_opens));
    std::fprintf(out, " Number of C->S message send = %d\n", static_cast<int>(st.client_records));
    std::fprintf(out, " Number of S->C message send = %d\n", static_cast<int>(st.server_records));
    std::fprintf(out, "\n");
    std::fprintf(out, " Number of prepare statements encountered = %d\n", static_cast<int>(c.prepares));
    std::fprintf(out, " Number of execute statements encountered = %d\n", static_cast<int>(c.executes));
    std::fprintf(out, " Number of   singleton select encountered = %d\n", static_cast<int>(c.selects));
    std::fprintf(out, " Number of        open cursor encountered = %d\n", static_cast<int>(c.opens));
    std::fprintf(out, " Number of       close cursor encountered = %d\n", static_cast<int>(c.closes));
    std::fprintf(out, "\n");
    std::fprintf(out, " Number of   non-blob put = %d, averge size of each   put is %f\n", static_cast<int>(c.puts),
                 average(c.put_bytes, c.puts));
    std::fprintf(out, " Number of non-blob fetch = %d, averge size of each fetch is %f\n", static_cast<int>(c.fetches),
                 average(c.fetch_bytes, c.fetches));
    std::fprintf(out, " Number of       blob put = %d, averge size of each   put is %f\n",
                 static_cast<int>(c.blob_puts), average(c.blob_put_bytes, c.blob_puts));
    std::fprintf(out, " Number of     blob fetch = %d, averge size of each fetch is %f\n",
                 static_cast<int>(c.blob_fetches), average(c.blob_fetch_bytes, c.blob_fetches));
    std::fprintf(out, "\n");
    std::fprintf(out, ">>>>>>>>>>>>>>> END SUMMARY INFORMATION <<<<<<<<<<<<<<<\n\n");
}

} // namespace sqlidump
