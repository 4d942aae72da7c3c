// The replies that carry statements' results: the describe, rows, completions, errors, the
// database list, cost estimates and transaction-level changes.
#include <cstring>

#include "genlib/int8_service.h"
#include "int8.h"
#include "sqlidump/message_decode.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

// Fields read with this level are the ones a reader needs even in the shortest output, such as the
// statement id and the error numbers.
constexpr shown always = shown::always;
constexpr shown unless_min = shown::unless_min;

// Reads the fixed head of a describe, then leaves the field list and the string table to
// print_describe, which needs both counts from the head.
void describe(dump_state &st, field_pos &fp)
{
    int16_t id = 0, fields = 0, table = 0;
    if (!field_short(st, fp, "\t\tStmt Type...........: %hd\n", unless_min) ||
        !field_short(st, fp, "\t\tServer Stmt Id......: %hd\n", always, &id))
        return;
    // The id is passed on as soon as it is read, so it is noted even if the rest of the describe
    // is cut off.
    server_stmt_id(st, id, true);
    if (!field_long(st, fp, "\t\tEstimated Cost......: %ld\n", unless_min) ||
        !field_short(st, fp, "\t\tSize of output tuple: %hd\n", unless_min) ||
        !field_short(st, fp, "\t\t# output fields.....: %hd\n", unless_min, &fields) ||
        !field_short(st, fp, "\t\tSize of string table: %hd\n", unless_min, &table))
        return;
    if (print_describe(st, fp, fields, table) != 0) {
        std::fprintf(st.out, "\nERROR:  Out of Memory.  Reset message to skip forward to next packet!\n");
        // After a failed describe the position within the field list is of no use, so the rest of
        // the packet is given up and decoding can resume at the next one.
        fp.at = st.packet_len;
        return;
    }
    // The field list and the string table are read; the table's pad byte is left.
    if (st.stop == stop_kind::none && table > 0)
        skip_pad(st, fp, static_cast<size_t>(table));
}

// The wording that differs between SQ_ERR and SQ_PUTERR, whose layout is the same. The first three
// are printf formats and need one %hd each; message is a plain label.
struct error_labels {
    const char *sql, *isam, *offset, *message;
};

// SQ_ERR and SQ_PUTERR: the numbers and the text, and for an error raised inside a server
// routine its SQLSTATE and message.  Every pending reply is forgotten.
void error_fields(dump_state &st, field_pos &fp, const error_labels &l)
{
    // An error stands in for the reply that was awaited. If a flag stayed set, the next request
    // with that code would be read as a reply.
    for (bool &pending : st.reply_pending)
        pending = false;
    int16_t e = 0;
    if (!field_short(st, fp, l.sql, always, &e) || !field_short(st, fp, l.isam, always) ||
        !field_short(st, fp, l.offset, always) || !text_field(st, fp, l.message, always))
        return;
    // Only 0 and -937 are followed by an SQLSTATE and a second message. An error such as -201 ends
    // here, and reading on would eat the next message.
    if (e != 0 && e != -937)
        return;
    // The SQLSTATE has a fixed size of five characters, so no length is read before it.
    print_string(st, fp, 5, "\t\tSQLSTATE...........:", true);
    int16_t n = 0;
    if (st.stop != stop_kind::none || !take_short(st, fp, &n))
        return;
    if (prints(st, unless_min)) {
        // Shown from the current record, as far as it holds the text.
        const uint32_t here = bytes_left(st, fp);
        // With a length of 300 and 120 bytes left in the record, 120 characters are shown while
        // the brackets still say 300. A negative length shows none.
        const int shown_len = n > 0 ? static_cast<int>(n < static_cast<int32_t>(here) ? n : here) : 0;
        std::fprintf(st.out, "\t\tTQ error message...: ");
        std::fprintf(st.out, "\"%*.*s\" [%d]\n", shown_len, shown_len,
                     packet_here(st, fp),
                     static_cast<int>(n));
    }
    // Printing did not move the position. The skip uses the full wire length, not shown_len, so
    // that text running past the current record is passed too.
    skip_field(st, fp, n > 0 ? static_cast<uint64_t>(n) : 0);
}

void tuple(dump_state &st, field_pos &fp)
{
    int32_t n = 0;
    if (!field_short(st, fp, "\t\t# Warnings..: %hd\n", unless_min))
        return;
    // This capability widens the tuple length from two bytes to four. Both branches leave the
    // result in n, so the code below does not care which was sent.
    if ((st.proto.caps & 0x4) != 0) {
        if (!field_long(st, fp, "\t\tTuple length: %ld\n", unless_min, &n))
            return;
    } else {
        int16_t s = 0;
        if (!field_short(st, fp, "\t\tTuple length: %hd\n", unless_min, &s))
            return;
        n = s;
    }
    const uint64_t bytes = n > 0 ? static_cast<uint64_t>(n) : 0;
    // Counted before the data is consumed and whatever the display options are, so the summary's
    // fetch figures do not depend on them. A negative length counts as a row of size 0.
    count_tuple(st, n > 0 ? n : 0);
    // Both branches must move past the row data; the option merely decides whether it is seen.
    if (st.opt.tuple)
        print_hex(st, fp, static_cast<uint32_t>(bytes), true);
    else
        skip_field(st, fp, bytes);
}

// Takes the 8-byte integer in its stored form, unpacks it with ldint8 and prints it as text, with
// no level test.
void insert_done(dump_state &st, field_pos &fp)
{
    char stored[INT8_STORED_SIZE];
    if (!take_bytes(st, fp, stored, sizeof stored))
        return;
    vlm_int8_t v{};
    ldint8(stored, &v);
    // The buffer is zeroed and one byte longer than the 25 offered to the conversion, so the text
    // stays terminated.
    char text[26] = {};
    vlm_int8tostr(&v, text, 25);
    std::fprintf(st.out, "\t\t%s\n", text);
}

} // namespace

// True means the code belongs to this group, even if its fields were cut short; false means
// nothing was read.
bool decode_result_message(dump_state &st, field_pos &fp, int code)
{
    switch (code) {
    case SQ_DESCRIBE:
        describe(st, fp);
        return true;
    case SQ_ERR:
        error_fields(st, fp,
                     {"\t\tSQL error..........: %hd\n", "\t\tISAM/RSAM error....: %hd\n",
                      "\t\tOffset in statement: %hd\n", "\t\tError message......:"});
        return true;
    case SQ_PUTERR:
        // This error starts with the number of rows inserted; the rest has the layout of SQ_ERR.
        if (field_long(st, fp, "\t\t# rows inserted......: %ld\n", always))
            error_fields(st, fp,
                         {"\t\tSQL error..........: %hd\n", "\t\tISQM/RSAM error......: %hd\n",
                          "\t\tOffset into statement: %hd\n", "\t\tError message......:"});
        return true;
    case SQ_TUPLE:
        tuple(st, fp);
        return true;
    case SQ_DONE:
        if (field_short(st, fp, "\t\tWarning..: 0x%hx\n", unless_min) &&
            field_long(st, fp, "\t\t# rows...: %ld\n", unless_min) && field_long(st, fp, "\t\trowid....: %ld\n", unless_min))
            field_long(st, fp, "\t\tserial id: %ld\n", unless_min);
        return true;
    case SQ_DBLIST: {
        // The request carries nothing; the reply the names.
        bool &pending = st.reply_pending[SQ_DBLIST];
        if (pending)
            print_dblist(st, fp);
        pending = !pending;
        return true;
    }
    case SQ_FERR:
    case SQ_EXIT:
    case SQ_DLEXIT:
        return true;
    case SQ_COST:
        if (field_long(st, fp, "\t\testimated #rows: %ld\n", unless_min))
            field_long(st, fp, "\t\testimated I/O..: %ld\n", unless_min);
        return true;
    case SQ_INSERTDONE:
        insert_done(st, fp);
        return true;
    case SQ_XACTSTAT:
        if (field_short(st, fp, "\t\tEvent..: %d\n", unless_min) && field_short(st, fp, "\t\tNew Level..: %d\n", unless_min))
            field_short(st, fp, "\t\tOld Level..: %d\n", unless_min);
        return true;
    default:
        return false;
    }
}

} // namespace sqlidump
