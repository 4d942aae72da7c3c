// The messages that move TEXT and BYTE data and smart-large-object data, the messages with
// which the server reads and writes files on the client's side, and the fast-path messages
// that look up and run server routines, with the small state machines that tell a request
// from its reply where both travel under one code.
#include "genlib/int8_service.h"
#include "int8.h"
#include "sqlidump/message_decode.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

// Decodes the large-object, client-file and server-routine messages of a trace. decode_lo_message
// picks a handler by code, and the handler reads the fields in wire order and prints a line for
// those it shows. The field helpers return false when a field cannot be read, and the handler then
// leaves at once, with the reason kept in the dump state. Requests and replies are told apart by
// memory in that state: reply_pending flags, last_file_op with file_waiting, and the xfer_state
// stack. Messages must therefore be decoded once each and in trace order, with end_of_transfer
// called when a file's data ends.
constexpr shown unless_min = shown::unless_min;

// Capability bit 0x2000 widens several sizes from 2 to 4 bytes, and some file offsets and totals
// from a long to an INT8. Reading with the wrong width would shift every later field of the
// message.
bool wide(const dump_state &st) { return (st.proto.caps & 0x2000) != 0; }

// An INT8 shown in hexadecimal; always printed.
bool int8_field(dump_state &st, field_pos &fp, const char *fmt)
{
    char stored[INT8_STORED_SIZE];
    if (!take_bytes(st, fp, stored, sizeof stored))
        return false;
    vlm_int8_t v{};
    ldint8(stored, &v);
    // Starts zeroed, so whatever the conversion leaves unwritten ends the string for the fprintf
    // below.
    char text[25] = {};
    vlm_int8toasc_radix(&v, text, sizeof text, 16);
    std::fprintf(st.out, fmt, text);
    return true;
}

// A long or short size by the capability, printed with the format of its width.
bool size_field(dump_state &st, field_pos &fp, const char *long_fmt, const char *short_fmt, int32_t *v)
{
    // On success *v is set in both widths, also under -min, since callers use it to step over the
    // data that follows. After a failed read it keeps the caller's value.
    if (wide(st))
        return field_long(st, fp, long_fmt, unless_min, v);
    int16_t s = 0;
    if (!field_short(st, fp, short_fmt, unless_min, &s))
        return false;
    *v = s;
    return true;
}

// Prints one value twice, signed and in hexadecimal, so fmt needs a %ld and a %#lx in that order.
// The value passes through uint32_t first: -1 shows as 0xffffffff even where long has 64 bits.
bool long_twice(dump_state &st, field_pos &fp, const char *fmt, int32_t *v = nullptr)
{
    int32_t x = 0;
    if (!take_long(st, fp, &x))
        return false;
    if (prints(st, unless_min))
        std::fprintf(st.out, fmt, static_cast<long>(x), static_cast<unsigned long>(static_cast<uint32_t>(x)));
    if (v != nullptr)
        *v = x;
    return true;
}

// Only the value 1 counts as TRUE here; 2 or -1 prints FALSE. The null byte in null_line follows
// another rule, where anything but 0 is TRUE.
bool true_false(dump_state &st, field_pos &fp, const char *fmt)
{
    int16_t f = 0;
    if (!take_short(st, fp, &f))
        return false;
    if (prints(st, unless_min))
        std::fprintf(st.out, fmt, f == 1 ? "TRUE" : "FALSE");
    return true;
}

// Data in sized pieces until the total is used up or a size of 0 or less.
void sized_pieces(dump_state &st, field_pos &fp, int64_t total, bool long_sizes, const char *long_fmt,
                  const char *short_fmt)
{
    // With a total of 10 and pieces of 4 and 6, total goes 10, 6, 0 and the loop ends. A piece
    // larger than what is left is still stepped over whole, which takes total below 0 and ends the
    // loop too. A negative total reads nothing.
    while (total > 0) {
        int32_t s = 0;
        if (long_sizes) {
            if (!field_long(st, fp, long_fmt, unless_min, &s))
                return;
        } else {
            int16_t v = 0;
            if (!field_short(st, fp, short_fmt, unless_min, &v))
                return;
            s = v;
        }
        if (s <= 0 || !skip_field(st, fp, static_cast<uint64_t>(s)))
            return;
        // Only the data bytes count towards the total; the pad byte that skip_field steps over
        // after an odd piece does not.
        total -= s;
    }
}

// Handles both directions of SQ_LODATA. The reply_form call flips the pending flag, so it must run
// exactly once per message, before any field is read.
void lo_data(dump_state &st, field_pos &fp)
{
    if (!reply_form(st, SQ_LODATA)) {
        int16_t op = 0;
        int32_t total = 0;
        if (!field_short(st, fp, "\t\t Optype : %d\n", unless_min, &op) ||
            !field_short(st, fp, "\t\t lofd :%d\n", unless_min) ||
            !field_long(st, fp, "\t\t Total Size: %ld\n", unless_min, &total) ||
            !field_short(st, fp, "\t\t Chunk Size: %d\n", unless_min))
            return;
        // Operations 1 and 3 carry an offset and a whence. Operation 1 ends there, while 3 goes on
        // to the data as operation 2 does.
        if (op == 1 || op == 3) {
            if (!int8_field(st, fp, "\t\t Offset: %s\n") || !field_short(st, fp, "\t\t Whence : %d\n", unless_min))
                return;
            if (op == 1)
                return;
        }
        if (op != 2 && op != 3)
            return;
        // A total of 0 still has one size field on the wire. sized_pieces would not read it, and
        // it would then be taken for the next message's code.
        if (total == 0) {
            field_short(st, fp, "\t\t Size: %d\n", unless_min);
            return;
        }
        // Request pieces have 2-byte sizes whatever the capability says, hence the fixed false and
        // the null long format. The reply below chooses the width by wide.
        sized_pieces(st, fp, total, false, nullptr, "\t\t Size: %d\n");
        return;
    }
    int16_t op = 0;
    if (!field_short(st, fp, "\t\t Optype : %d\n", unless_min, &op))
        return;
    if (op == 0 || op == 1) {
        int32_t total = 0;
        if (!field_long(st, fp, "\t\t Total Size: %ld\n", unless_min, &total))
            return;
        // A negative total is followed by one size field and no data. The field is stepped over by
        // its width, 4 or 2 bytes, and sized_pieces then does nothing.
        if (total < 0 && !step_bytes(st, fp, wide(st) ? 4 : 2))
            return;
        sized_pieces(st, fp, total, wide(st), "\t\t Size: %ld\n", "\t\t Size : %d\n");
    } else if (op == 2 || op == 3) {
        int32_t v = 0;
        // The same long is a byte total when it is 0 or more and an error number when negative, so
        // it is read first and its label chosen afterwards.
        if (!take_long(st, fp, &v))
            return;
        if (v >= 0) {
            if (prints(st, unless_min))
                std::fprintf(st.out, "\t\t Total Size: %ld\n", static_cast<long>(v));
            return;
        }
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\t RSAM Error: %ld\n", static_cast<long>(v));
        if (wide(st))
            field_long(st, fp, "\t\t Amount Written: %ld\n", unless_min);
    }
}

// A request or reply of the seek, tell and status operations, paired by the last operation
// and the count of requests waiting.
bool is_waiting_reply(dump_state &st, int op)
{
    // For example, a seek with nothing waiting is a request and raises file_waiting to 1. The next
    // message, if it is a seek too, is its reply and brings the count back to 0. A message of
    // another operation in between breaks the pair, because last_file_op no longer matches.
    return st.last_file_op == op && st.file_waiting > 0;
}

// Decodes one SQ_FILE message, whose layout depends on its operation number. The cases leave by
// break even when a field fails, so that last_file_op is still recorded at the end.
void client_file(dump_state &st, field_pos &fp)
{
    int16_t op = 0;
    if (!field_short(st, fp, "\t\tOptype..: %d\n", unless_min, &op))
        return;
    switch (op) {
    case 0: {
        int16_t n = 0;
        // A length of 0 or less steps over nothing. The cast happens only for positive values,
        // since a negative one would turn into a huge unsigned count.
        if (!field_short(st, fp, "\t\tFilename length :%d\n", unless_min, &n) ||
            !skip_field(st, fp, n > 0 ? static_cast<uint64_t>(n) : 0) ||
            !field_long(st, fp, "\t\tMode: %ld\n", unless_min) || !field_long(st, fp, "\t\tFlags: %ld\n", unless_min))
            break;
        if (wide(st))
            int8_field(st, fp, "\t\tOffset: %s\n");
        else
            field_long(st, fp, "\t\tOffset: %ld\n", unless_min);
        break;
    }
    case 2: {
        int32_t size = 0;
        if (size_field(st, fp, "\t\tBuffer Size: %ld\n", "\t\tBuffer Size :%d\n", &size))
            field_long(st, fp, "\t\tRead Amount: %ld\n", unless_min);
        break;
    }
    case 3:
        // A third nested transfer pushes nothing: the top level starts again.
        if (st.xfer_depth + 1 >= 2) {
            if (st.opt.verbose)
                std::fprintf(stderr, "SQ_FILE: a third nested transfer; the top one starts again\n");
            st.xfer_state[st.xfer_depth] = 0;
        } else {
            st.xfer_state[++st.xfer_depth] = 0;
        }
        break;
    case 4:
        // The count changes only after the fields have been read, so a seek cut short leaves the
        // pairing as it was.
        if (is_waiting_reply(st, op)) {
            if (int8_field(st, fp, "\t\tNew position: %s\n"))
                --st.file_waiting;
        } else if (int8_field(st, fp, "\t\tOffset: %s\n") && field_long(st, fp, "\t\tWhence: %ld\n", unless_min)) {
            ++st.file_waiting;
        }
        break;
    case 5:
        if (is_waiting_reply(st, op)) {
            if (int8_field(st, fp, "\t\tPosition: %s\n"))
                --st.file_waiting;
        } else {
            // The request has no fields beyond the operation, so counting it is all there is to
            // do.
            ++st.file_waiting;
        }
        break;
    case 6:
    case 7:
        if (is_waiting_reply(st, op)) {
            if (field_short(st, fp, "\t\tStatus: %d\n", unless_min))
                --st.file_waiting;
        } else {
            ++st.file_waiting;
        }
        break;
    case 8:
        // Operations 8 and 9 share the one pending flag of SQ_FILE, and the other operations do
        // not touch it. The call has to be made for a request too, although a request prints
        // nothing here.
        if (reply_form(st, SQ_FILE))
            field_short(st, fp, "\t\tFile descriptor: %d\n", unless_min);
        break;
    case 9: {
        const bool reply = reply_form(st, SQ_FILE);
        field_short(st, fp, reply ? "\t\tStatus: %d\n" : "\t\tFile descriptor: %d\n", unless_min);
        break;
    }
    default:
        break;
    }
    st.last_file_op = op;
}

// The first message gives the total and later ones a sized buffer. The file_read flag tells them
// apart; end_of_transfer clears it, and so does decode_packet at the start of each packet.
void file_read(dump_state &st, field_pos &fp)
{
    if (!st.file_read) {
        if (field_long(st, fp, "\t\tTotal Size: %ld\n", unless_min))
            st.file_read = true;
        return;
    }
    int32_t n = 0;
    if (size_field(st, fp, "\t\tBuffer size: %ld\n", "\t\tBuffer size :%d\n", &n))
        skip_field(st, fp, n > 0 ? static_cast<uint64_t>(n) : 0);
}

// Follows the transfer on top of the stack: state 0 has seen no data, 1 has seen some, and 2 is
// past the end of the data. In state 2 the message is the closing total instead of a chunk.
void file_write(dump_state &st, field_pos &fp)
{
    // With no transfer open the message is read as a data chunk, and no state is changed.
    const int state = st.xfer_depth >= 0 ? st.xfer_state[st.xfer_depth] : 0;
    if (state != 2) {
        // A data chunk: its size is 4 bytes under the capability of 4-byte sizes.
        int32_t n = 0;
        if (wide(st)) {
            if (!take_long(st, fp, &n))
                return;
        } else {
            int16_t s = 0;
            if (!take_short(st, fp, &s))
                return;
            n = s;
        }
        if (!skip_field(st, fp, n > 0 ? static_cast<uint64_t>(n) : 0))
            return;
        if (st.xfer_depth >= 0 && state == 0)
            st.xfer_state[st.xfer_depth] = 1;
        return;
    }
    const bool ok = wide(st) ? int8_field(st, fp, "\t\tTotal Size : %s\n")
                             : field_long(st, fp, "\t\tTotal Size: %d\n", unless_min);
    // The closing total ends this transfer, so the one it was nested in, if there is one, is on
    // top again with its own state intact.
    if (ok)
        --st.xfer_depth;
}

// The length, precision and scale of a routine value, under capability 0x8.
bool value_shape(dump_state &st, field_pos &fp)
{
    // Without the capability the fields are not on the wire, so nothing is read and true lets the
    // caller carry on with the next value.
    if ((st.proto.caps & 0x8) == 0)
        return true;
    int16_t prec = 0, scale = 0;
    if (!long_twice(st, fp, "\t\t\tLength..: %ld [%#lx]\n") || !take_short(st, fp, &prec))
        return false;
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\t\tPrec....: %d [%#x]\n", prec, static_cast<unsigned>(prec));
    if (!take_short(st, fp, &scale))
        return false;
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\t\tScale...: %d [%#x]\n", scale, static_cast<unsigned>(scale));
    return true;
}

// The null indicator is a single byte rather than a short; number is the value's position, counted
// from 1.
bool null_line(dump_state &st, field_pos &fp, int number)
{
    signed char n = 0;
    if (!take_bytes(st, fp, &n, 1))
        return false;
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\t    %d) Null....: %s\n", number, n != 0 ? "TRUE" : "FALSE");
    return true;
}

bool type_word(dump_state &st, field_pos &fp)
{
    int16_t word = 0;
    if (!take_short(st, fp, &word))
        return false;
    // The cast to unsigned keeps a type word with its top bit set from reaching print_type as a
    // negative number.
    print_type(st, static_cast<uint16_t>(word), "\t\t\tType ...");
    return true;
}

// The layout depends on the message that opened the packet, not only on this one. Function state,
// request and done byte come every time; the routine's description follows only in a packet that
// starts with SQ_GETROUTINE or SQ_DGETROUTINE.
void routine_param(dump_state &st, field_pos &fp)
{
    char done = 0;
    if (!int8_field(st, fp, "\t\tFunc State: %s\n") || !long_twice(st, fp, "\t\tRequest....: %ld [%#lx]\n") ||
        !take_bytes(st, fp, &done, 1))
        return;
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\tIs Done....: %c\n", done);
    const bool by_name = st.first_code == SQ_GETROUTINE;
    if (!by_name && st.first_code != SQ_DGETROUTINE)
        return;
    int16_t returns = 0, params = 0;
    if (!long_twice(st, fp, "\t\tRoutine id.: %ld [%#lx]\n") || !int8_field(st, fp, "\t\tRowi.......:%s\n") ||
        !long_twice(st, fp, "\t\tColumn id..: %ld [%#lx]\n") ||
        !field_short(st, fp, "\t\t# return...: %hd\n", unless_min, &returns))
        return;
    // A count of 0 or less runs no pass, and the first field that fails ends the whole message.
    for (int16_t i = 0; i < returns; ++i) {
        if (!null_line(st, fp, i + 1) || !type_word(st, fp))
            return;
        // A packet opened by SQ_GETROUTINE gives the return type's extended id as a number, one
        // opened by SQ_DGETROUTINE gives owner and name as texts. The parameters further down use
        // the number in both.
        if (by_name) {
            if (!long_twice(st, fp, "\t\t\tExtended: %ld [%#lx]\n"))
                return;
        } else if (!text_field(st, fp, "\t\t\tType Owner:", unless_min) || !text_field(st, fp, "\t\t\tType Name:", unless_min)) {
            return;
        }
        if (!value_shape(st, fp))
            return;
        std::fputc('\n', st.out);
    }
    if (!field_short(st, fp, "\t\t# Params...: %hd\n", unless_min, &params))
        return;
    for (int16_t i = 0; i < params; ++i) {
        if (!null_line(st, fp, i + 1) || !type_word(st, fp) || !long_twice(st, fp, "\t\t\tExtended: %ld [%#lx]\n") ||
            !value_shape(st, fp))
            return;
        std::fputc('\n', st.out);
    }
}

// Each of the two codes has its own pending flag, so a waiting SQ_GETROUTINE does not turn an
// SQ_DGETROUTINE request into a reply.
void get_routine(dump_state &st, field_pos &fp, int code)
{
    if (reply_form(st, code)) {
        long_twice(st, fp, "\t\tRoutine handle: %ld [%#lx]\n");
        return;
    }
    if (text_field(st, fp, "\t\tSignature..:", unless_min) && true_false(st, fp, "\t\tSend fparam: %s\n") &&
        code == SQ_DGETROUTINE)
        true_false(st, fp, "\t\tSend proc info: %s\n");
}

void execute_routine(dump_state &st, field_pos &fp)
{
    int32_t handle = 0;
    if (!take_long(st, fp, &handle))
        return;
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\tRoutine handle: %d [%#x]\n", static_cast<int>(handle), static_cast<unsigned>(handle));
    if (field_short(st, fp, "\t\tBind #........: %hd\n", unless_min))
        true_false(st, fp, "\t\tSending fparam: %s\n");
}

} // namespace

void end_of_transfer(dump_state &st)
{
    st.file_read = false;
    // Only a transfer that has seen data moves on. One still in state 0 stays there, so the next
    // SQ_FILE_WRITE is read as a chunk and not as the total.
    if (st.xfer_depth >= 0 && st.xfer_state[st.xfer_depth] == 1)
        st.xfer_state[st.xfer_depth] = 2;
}

// True means that the code is known here, even if a field could not be read; that failure travels
// in the dump state. decode_packet tries this table last, so false makes it report an invalid
// message and drop the rest of the packet.
bool decode_lo_message(dump_state &st, field_pos &fp, int code)
{
    switch (code) {
    case SQ_FETCHBLOB:
        if (st.opt.blob)
            print_hex(st, fp, 56);
        else
            skip_field(st, fp, 56);
        return true;
    case SQ_BLOB: {
        int16_t n = 0;
        if (!take_short(st, fp, &n))
            return true;
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\t<%hd bytes of BLOB DATA>\n", n);
        // A negative count is printed and passed to count_blob as it was read, but stands for no
        // bytes when the data is consumed.
        const uint32_t bytes = n > 0 ? static_cast<uint32_t>(n) : 0;
        if (st.opt.blob)
            print_hex(st, fp, bytes);
        else
            skip_field(st, fp, bytes);
        count_blob(st, n);
        return true;
    }
    case SQ_BBIND:
        field_short(st, fp, "\t\t#blobs: %hd\n", unless_min);
        return true;
    case SQ_SBBIND:
        return true;
    case SQ_LODATA:
        lo_data(st, fp);
        return true;
    case SQ_FILE:
        client_file(st, fp);
        return true;
    case SQ_GETROUTINE:
    case SQ_DGETROUTINE:
        get_routine(st, fp, code);
        return true;
    case SQ_EXFPROUTINE:
        execute_routine(st, fp);
        return true;
    case SQ_DEXFPROUTINE:
        // The database name comes first; after it the layout is that of SQ_EXFPROUTINE.
        if (text_field(st, fp, "\t\tDatabase.....:", unless_min))
            execute_routine(st, fp);
        return true;
    case SQ_FPROUTINE: {
        int16_t n = 0;
        if (field_short(st, fp, "\t\t# values: %hd\n", unless_min, &n))
            print_values(st, fp, n);
        return true;
    }
    case SQ_FPARAM:
    case SQ_DFPARAM:
        routine_param(st, fp);
        return true;
    case SQ_FILE_READ:
        file_read(st, fp);
        return true;
    case SQ_FILE_WRITE:
        file_write(st, fp);
        return true;
    case SQ_FP_PROCINFO:
        if (field_short(st, fp, "\t\t# Output Params.: %hd\n", unless_min) &&
            long_twice(st, fp, "\t\t\tBoolean modifiers: %ld [%#lx]\n") && text_field(st, fp, "\t\t\tCommutator:", unless_min))
            text_field(st, fp, "\t\t\tNegator:", unless_min);
        return true;
    default:
        return false;
    }
}

} // namespace sqlidump
