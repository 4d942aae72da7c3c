// The decoder of a data record's messages: each message's name and its fields one per line,
// the pad byte between messages, messages that go on into the following records of the same
// direction, and each message noted for the timing tables and statement statistics.  The
// message layouts are in the message tables.
#include <cstring>

#include "sqlidump/message_decode.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

// Packets that begin with these messages carry no pad byte between their fields.
bool pad_exempt(int first_code)
{
    switch (first_code) {
    case SQ_REMTAB:
    case SQ_GETROUTINE:
    case SQ_EXFPROUTINE:
    case SQ_FPARAM:
    case SQ_DGETROUTINE:
    case SQ_DEXFPROUTINE:
    case SQ_DFPARAM:
        return true;
    default:
        return false;
    }
}

void invalid_message(dump_state &st, field_pos &fp, int code)
{
    std::fprintf(st.out, "\nERROR: Invalid msg type: %hd (0x%x).  Reset Message to skip forward to next packet!\n",
                 static_cast<short>(code), static_cast<unsigned>(code));
    fp.at = st.packet_len;
}

void decode_packet(dump_state &st)
{
    field_pos fp;
    st.first_code = st.packet_len >= 2 ? static_cast<int16_t>(st.packet[0] << 8 | st.packet[1]) : 0;
    st.counters.record_has_open = false;
    st.file_read = false;
    while (bytes_left(st, fp) > 0 && st.stop == stop_kind::none && st.status == 0) {
        if ((bytes_left(st, fp) & 1) != 0 && !pad_exempt(st.first_code)) {
            ++fp.at;
            if (bytes_left(st, fp) == 0)
                break;
        }
        const uint32_t left = bytes_left(st, fp);
        int16_t raw = 0;
        if (!take_short(st, fp, &raw))
            break;
        const int code = raw;
        st.current_code = code;
        if (st.opt.verbose) {
            std::fprintf(stderr, "printpacket: ");
            std::fprintf(stderr, "msgtyp = %3d/%-12s  ", code, sq_name(code));
            std::fprintf(stderr, "msglen = %d\n", static_cast<int>(left));
        }
        if (code >= 1 && code < message_codes) {
            std::fprintf(st.out, "\t%s\n", sq_name(code));
            std::fflush(st.out);
        }
        const bool known = code >= 1 && code < message_codes && code != SQ_MIG && code != SQ_CDR &&
                           (decode_stmt_message(st, fp, code) || decode_result_message(st, fp, code) ||
                            decode_session_message(st, fp, code) || decode_remote_message(st, fp, code) ||
                            decode_lo_message(st, fp, code));
        if (!known)
            invalid_message(st, fp, code);
        std::fflush(st.out);
        note_message(st, code, st.current->slot, st.current->stmt_id);
    }
}

} // namespace

bool field_short(dump_state &st, field_pos &fp, const char *fmt, shown s, int16_t *v)
{
    int16_t x = 0;
    if (!take_short(st, fp, &x))
        return false;
    if (prints(st, s))
        std::fprintf(st.out, fmt, x);
    if (v != nullptr)
        *v = x;
    return true;
}

bool field_long(dump_state &st, field_pos &fp, const char *fmt, shown s, int32_t *v)
{
    int32_t x = 0;
    if (!take_long(st, fp, &x))
        return false;
    if (prints(st, s))
        std::fprintf(st.out, fmt, static_cast<long>(x));
    if (v != nullptr)
        *v = x;
    return true;
}

bool skip_field(dump_state &st, field_pos &fp, uint64_t n)
{
    // Stepped over record by record: a length beyond the file ends as a message cut short.
    const bool odd = (n & 1) != 0;
    while (n > 0) {
        const uint64_t piece = n < (uint64_t{1} << 30) ? n : (uint64_t{1} << 30);
        if (!step_bytes(st, fp, static_cast<size_t>(piece)))
            return false;
        n -= piece;
    }
    skip_pad(st, fp, odd ? 1 : 0);
    return true;
}

bool text_field(dump_state &st, field_pos &fp, const char *label, shown s, std::string *text)
{
    int16_t n = 0;
    if (!take_short(st, fp, &n))
        return false;
    print_string(st, fp, n, label, s == shown::always, text);
    return st.stop == stop_kind::none;
}

void server_stmt_id(dump_state &st, int16_t id, bool detach_older)
{
    conn_entry &c = *st.current;
    const int32_t old_id = c.stmt_id;
    if (st.opt.stmt_stat && old_id >= provisional_stmt_base) {
        if (detach_older)
            close_stmt(st, c.slot, id);
        set_stmt_id(st, c.slot, id, old_id);
        for (int i = 0; i < st.msg_list_len; ++i)
            if (st.msg_list[i].stmt_id == old_id)
                st.msg_list[i].stmt_id = id;
        if (st.opt.verbose)
            std::fprintf(stderr, "new stmt ID now %d (prev. %d)\n", static_cast<int>(id), static_cast<int>(old_id));
    }
    c.stmt_id = id;
}

void printpacket(dump_state &st)
{
    for (;;) {
        decode_packet(st);
        // A field ended by a record of the other direction: that record is the current
        // packet now, and is decoded from its start.
        if (st.stop == stop_kind::too_far && st.status == 0) {
            st.stop = stop_kind::none;
            continue;
        }
        st.stop = stop_kind::none;
        return;
    }
}

} // namespace sqlidump
