// The statement and cursor messages: their fields and lines, the statement texts kept for
// the summary and the statement statistics, and the counts the summary reports.
#include "sqlidump/message_decode.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

// Decodes the bodies of the statement and cursor messages: fields are taken from the packet
// through a field_pos, printed as the options ask, and passed on to the summary counters and the
// statement statistics. decode_stmt_message picks the case by message code and leaves the longer
// layouts to statement_text, put_rows and return_types, which give up at the first field that
// cannot be completed. The reason for such a stop stays in st.stop. Statement texts also give the
// current connection entry its statement id, under which later messages are booked.
constexpr shown always = shown::always;
constexpr shown unless_min = shown::unless_min;

// SQ_COMMAND and SQ_PREPARE: the number of values and the text, kept for the summary's list
// and, under -stmt_stat, as a new statement under a provisional id.
bool statement_text(dump_state &st, field_pos &fp, bool prepared)
{
    if (!field_short(st, fp, "\t\t# values: %hd\n", unless_min))
        return false;
    int16_t n = 0;
    if (!take_short(st, fp, &n))
        return false;
    std::string text;
    print_string(st, fp, n, "\t\tCMD.....:", true, &text);
    // print_string returns nothing, so a text cut short shows in st.stop alone; such a text is
    // neither listed nor given a statement record.
    if (st.stop != stop_kind::none)
        return false;
    const int32_t length = n > 0 ? n : 0;
    note_command(st, text.data(), text.size(), length, prepared);
    if (st.opt.stmt_stat) {
        conn_entry &c = *st.current;
        // The id is unique per record: a statement in record 7 becomes 1000007. It is stored in
        // the connection entry as well as in the new record, because later messages find the
        // record by the entry's slot and id.
        c.stmt_id = st.records + provisional_stmt_base;
        new_stmt(st, c.slot, text.data(), c.stmt_id, static_cast<int32_t>(text.size()));
    }
    return true;
}

bool put_rows(dump_state &st, field_pos &fp)
{
    int32_t size = 0;
    // Bit 0x10 of the capabilities widens the row size from 16 to 32 bits; reading the wrong width
    // would shift every field after it.
    if ((st.proto.caps & 0x10) != 0) {
        if (!field_long(st, fp, "\t\tSize of data row: %ld\n", unless_min, &size))
            return false;
    } else {
        int16_t s = 0;
        if (!field_short(st, fp, "\t\tSize of data row: %hd\n", unless_min, &s))
            return false;
        size = s;
    }
    int16_t rows = 0;
    if (!take_short(st, fp, &rows))
        return false;
    // The decoder notes the message itself once, so the loop starts at 1 and adds the remaining
    // rows: 5 rows give four notes here and five in all.
    if (st.opt.stmt_stat)
        for (int i = 1; i < rows; ++i)
            note_message(st, SQ_PUT, st.current->slot, st.current->stmt_id);
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\t# rows..........: %hd\n", rows);
    // The rows' data: each row made even, no pad after them; sizes from the wire in 64 bits.
    const int64_t even = size > 0 ? int64_t{size} + (size % 2) : 0;
    // A row size of 7 with 3 rows gives 8 * 3 = 24 bytes. A zero or negative size or row count
    // gives 0, and nothing is stepped over.
    const uint64_t bytes = rows > 0 ? static_cast<uint64_t>(even) * static_cast<uint64_t>(rows) : 0;
    count_put(st, size, rows);
    // print_hex takes a 32-bit count, so larger row data is stepped over below even when a dump
    // was asked for.
    if (st.opt.tuple && bytes <= UINT32_MAX) {
        print_hex(st, fp, static_cast<uint32_t>(bytes), false);
        return st.stop == stop_kind::none;
    }
    // Pieces of at most 1 GiB keep the count within size_t where that has 32 bits.
    for (uint64_t left = bytes; left > 0;) {
        const uint64_t piece = left < (uint64_t{1} << 30) ? left : (uint64_t{1} << 30);
        if (!step_bytes(st, fp, static_cast<size_t>(piece)))
            return false;
        left -= piece;
    }
    return true;
}

bool return_types(dump_state &st, field_pos &fp)
{
    int16_t direction = 0;
    if (!take_short(st, fp, &direction))
        return false;
    if (prints(st, unless_min))
        std::fprintf(st.out, direction == 0 ? "\t\tDirection: %hd \t(FOR PUT)\n" : "\t\tDirection: %hd \t(FOR FETCH)\n",
                     direction);
    int16_t n = 0;
    if (!field_short(st, fp, "\t\t# of types: %hd\n", unless_min, &n))
        return false;
    for (int16_t i = 0; i < n; ++i) {
        if (prints(st, unless_min))
            std::fputc('\n', st.out);
        int16_t word = 0;
        if (!take_short(st, fp, &word))
            return false;
        const auto w = static_cast<uint16_t>(word);
        print_type(st, w, "\t\t\tType.....: ");
        const int code = w & 0xFF;
        // The low byte is the type code. Codes above 18 other than 42 carry an owner and a type
        // name, and bit 0x800 adds them to any code: 0x002A has no names, 0x082A has both. The two
        // lengths are on the wire even when they are 0.
        if ((code > 18 && code != 42) || (w & 0x800) != 0) {
            int16_t len = 0;
            if (!take_short(st, fp, &len))
                return false;
            if (len > 0)
                print_string(st, fp, len, "\t\t\tOwner Name: ", false);
            if (!take_short(st, fp, &len))
                return false;
            if (len > 0)
                print_string(st, fp, len, "\t\t\tExtended Type Name: ", false);
            if (st.stop != stop_kind::none)
                return false;
        }
        if (!field_long(st, fp, "\t\t\tVariable Length: %ld\n", unless_min))
            return false;
    }
    return true;
}

} // namespace

// True means that the code belongs to this group, not that its fields were complete, which is why
// the helpers' results are dropped here; a caller has to look at st.stop for that.
bool decode_stmt_message(dump_state &st, field_pos &fp, int code)
{
    switch (code) {
    case SQ_COMMAND:
        statement_text(st, fp, false);
        return true;
    case SQ_PREPARE:
        // Counted before the text is read, so a prepare whose text is cut short still counts.
        count_message(st, code);
        statement_text(st, fp, true);
        return true;
    case SQ_CURNAME:
        text_field(st, fp, "\t\t", always);
        return true;
    case SQ_ID: {
        int16_t id = 0;
        if (field_short(st, fp, "\t\t%hd\n", always, &id))
            server_stmt_id(st, id, false);
        return true;
    }
    case SQ_BIND: {
        int16_t n = 0;
        if (field_short(st, fp, "\t\t# values: %hd\n", unless_min, &n))
            print_values(st, fp, n);
        return true;
    }
    case SQ_OPEN:
    case SQ_EXECUTE:
    case SQ_CLOSE:
    case SQ_EXSELECT:
    case SQ_REOPTOPEN:
        count_message(st, code);
        return true;
    case SQ_NFETCH:
        if (!field_short(st, fp, "\t\tTuple buffer size: %hd\n", unless_min))
            return true;
        // Either bit adds the second field. The fetch is counted after its fields, so one that is
        // cut short is left out of the summary.
        if ((st.proto.caps & (0x80 | 0x100)) != 0 && !field_short(st, fp, "\t\tFetch Array  size: %hd\n", unless_min))
            return true;
        count_message(st, code);
        return true;
    case SQ_EOT:
        end_of_transfer(st);
        return true;
    // These codes have no fields to read here; returning true keeps them apart from codes this
    // group does not know.
    case SQ_RELEASE:
    case SQ_NDESCRIBE:
    case SQ_SCROLL:
    case SQ_HOLD:
    case SQ_WANTDONE:
    case SQ_DEFER:
    case SQ_AUTOFREE:
    case SQ_NDESC_ID:
        return true;
    case SQ_PUT:
        put_rows(st, fp);
        return true;
    case SQ_SFETCH:
        if (field_short(st, fp, "\t\tScroll direction: %hd\n", unless_min) &&
            field_long(st, fp, "\t\tOffset..........: %ld\n", unless_min))
            field_short(st, fp, "\t\tFE Buffer size..: %hd\n", unless_min);
        return true;
    case SQ_TUPID:
        field_long(st, fp, "\t\tFirst rowid: %ld\n", unless_min);
        return true;
    case SQ_FETARRSIZE: {
        int16_t size = 0;
        if (field_short(st, fp, "\t\t%hd\n", unless_min, &size))
            count_fetch_array(st, size);
        return true;
    }
    case SQ_RET_TYPE:
        return_types(st, fp);
        return true;
    case SQ_RELCOLL: {
        int32_t handle = 0;
        // The cast through uint32_t keeps the hexadecimal form at 32 bits: a handle of -1 prints
        // as 0xffffffff even where long has 64 bits.
        if (take_long(st, fp, &handle) && prints(st, unless_min))
            std::fprintf(st.out, "\t\tCollection handle: %ld [%#lx]\n", static_cast<long>(handle),
                         static_cast<unsigned long>(static_cast<uint32_t>(handle)));
        return true;
    }
    default:
        return false;
    }
}

} // namespace sqlidump
