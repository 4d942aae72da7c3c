// The messages that open and switch connections and databases, exchange versions,
// information and environment with the server, run transactions (local, two-phase and XA)
// and carry the server's session notices.  Connection changes go to the connection table;
// the protocol versions they carry decide the optional fields of later messages.
#include "sqlidump/message_decode.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

constexpr shown always = shown::always;
constexpr shown unless_min = shown::unless_min;

// Indexed by the item type from the wire. info() rejects values outside 0 to 6 before the lookup,
// so a new name also needs that bound raised.
const char *const info_names[] = {"INFO_DONE", "INFO_REQUEST", "INFO_VERSION", "INFO_TYPE",
                                  "INFO_CAPABILITY", "INFO_DB", "INFO_ENV"};

// A short printed with its value twice, as number and in hexadecimal.
bool short_twice(dump_state &st, field_pos &fp, const char *fmt)
{
    int16_t v = 0;
    if (!take_short(st, fp, &v))
        return false;
    // The value is passed twice, so fmt needs a %hd and then a %x. A negative short is widened
    // with its sign: -1 shows as 0xffffffff.
    if (prints(st, unless_min))
        std::fprintf(st.out, fmt, v, static_cast<unsigned>(v));
    return true;
}

// Reads a transaction id as three longs and a data block, followed by the RMID and flags if
// with_rm is set. SQ_XASTATE is read without those two.
bool xid(dump_state &st, field_pos &fp, bool with_rm)
{
    if (!field_long(st, fp, "\n\t\t\tFormat:%ld \n", unless_min) || !field_long(st, fp, "\n\t\t\tLGTRID:%ld \n", unless_min) ||
        !field_long(st, fp, "\n\t\t\tLBQUAL:%ld \n", unless_min))
        return false;
    // The data block is read as 128 bytes whatever the two lengths before it say. print_hex
    // returns nothing here, so the stop state has to be asked before reading on.
    print_hex(st, fp, 128);
    if (st.stop != stop_kind::none)
        return false;
    return !with_rm || (field_long(st, fp, "\n\t\t\tRMID:  %ld \n", unless_min) &&
                        field_long(st, fp, "\n\t\t\tFlags: %ld \n", unless_min));
}

// Reads the connection kind and two optional strings, then reports the change. The first string is
// merely shown; the second is the name given to handle_connect.
void connection(dump_state &st, field_pos &fp, int code)
{
    int16_t kind = 0, a = 0, b = 0;
    if (!take_short(st, fp, &kind))
        return;
    static const char *const kinds[] = {nullptr, "\t\tDEFAULT\n", "\t\tALL\n", "\t\tCURRENT\n"};
    // The check keeps the lookup inside the table and off its null entry. Another kind prints
    // nothing, but its strings are still read and its number is passed on.
    if (kind >= 1 && kind <= 3)
        std::fprintf(st.out, "%s", kinds[kind]);
    if (!take_short(st, fp, &a))
        return;
    // A zero length has no string behind it, so nothing is printed and the next length follows
    // directly.
    if (a != 0)
        print_string(st, fp, a, "\t\t", false);
    if (st.stop != stop_kind::none || !take_short(st, fp, &b))
        return;
    std::string name;
    if (b != 0)
        print_string(st, fp, b, "\t\t", false, &name);
    // A name that was cut off must not reach the connection table.
    if (st.stop != stop_kind::none)
        return;
    // Without a name the call gets a null pointer and length 0. With one, the pointer refers to
    // the local string and is valid only until this function returns.
    handle_connect(st, code, kind, b != 0 ? static_cast<int32_t>(name.size()) : 0, b != 0 ? name.c_str() : nullptr);
}

// The layout depends on earlier messages, through misc_flags_form. In form 0 the message is one
// long and the next is read in form 1, where a mode word chooses the fields; mode 256 leads back
// to form 0.
void misc_flags(dump_state &st, field_pos &fp)
{
    if (st.misc_flags_form == 0) {
        // The form changes only after the field was read, so a message that broke off leaves the
        // expected layout as it was.
        if (field_long(st, fp, "\t\tpc_boolmods: %ld\n", always))
            st.misc_flags_form = 1;
        return;
    }
    int16_t mode = 0;
    if (!take_short(st, fp, &mode))
        return;
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\tMode..: %d\n", mode);
    if (mode == 64) {
        // Mode 64 brings eight bytes that are passed over unshown. Modes other than 64 and 256
        // read nothing further.
        step_bytes(st, fp, 8);
    } else if (mode == 256) {
        if (field_long(st, fp, "\t\t\tUDR id: %ld\n", always) && text_field(st, fp, "\t\t\tDatabase:", unless_min))
            st.misc_flags_form = 0;
    }
}

// The environment pairs of INFO_ENV, each value shown in the client's code set.
bool info_env(dump_state &st, field_pos &fp)
{
    // These two lengths are printed and not used afterwards; the pairs below bring their own
    // lengths.
    if (!field_short(st, fp, "\t\t\tName Length = %d\n", unless_min) ||
        !field_short(st, fp, "\t\t\tValue Length = %d\n", unless_min))
        return false;
    for (;;) {
        int16_t n = 0;
        if (!take_short(st, fp, &n))
            return false;
        // A name length of zero or less ends the list, and no value length follows it. This is the
        // normal way out of the loop.
        if (n <= 0)
            return true;
        const uint32_t here = bytes_left(st, fp);
        // Printing is limited to what the current record holds: a 40-byte name with 25 bytes left
        // shows 25. The skip below still covers all 40.
        const int shown_n = static_cast<int>(static_cast<uint32_t>(n) < here ? static_cast<uint32_t>(n) : here);
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\t\t\"%*.*s\"=", shown_n, shown_n, packet_here(st, fp));
        if (!skip_field(st, fp, static_cast<uint64_t>(n)))
            return false;
        int16_t m = 0;
        if (!take_short(st, fp, &m))
            return false;
        const uint32_t left = bytes_left(st, fp);
        // The same limit for the value, with a negative length taken as 0. Conversion sees just
        // these bytes, so a value that runs into the next record is shown in part.
        const int32_t wire = m > 0 ? static_cast<int32_t>(static_cast<uint32_t>(m) < left ? static_cast<uint32_t>(m) : left) : 0;
        const char *value = st.packet != nullptr ? packet_here(st, fp) : "";
        if (prints(st, unless_min)) {
            // If the conversion yields nothing, the bytes are shown as they came.
            const int32_t c = wire > 0 ? conv_text(st, value, wire) : 0;
            if (c > 0)
                std::fprintf(st.out, "\"%*.*s\"\n", static_cast<int>(c), static_cast<int>(c), st.conv.data);
            else
                std::fprintf(st.out, "\"%*.*s\"\n", static_cast<int>(wire), static_cast<int>(wire), value);
        }
        if (!skip_field(st, fp, m > 0 ? static_cast<uint64_t>(m) : 0))
            return false;
    }
}

// Walks a list of items, each a type and, except for the end item, a length and a body. Type 2
// holds a version, type 6 the environment pairs, and the others a run of 4-byte attributes.
void info(dump_state &st, field_pos &fp)
{
    for (;;) {
        int16_t s = 0;
        if (!take_short(st, fp, &s))
            return;
        // An unknown type ends the walk before its length is read or its name looked up.
        if (s < 0 || s > 6)
            return;
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\t%s\n", info_names[s]);
        // The end item has no length, so this return has to come before the next read.
        if (s == 0)
            return;
        int16_t length = 0;
        if (!take_short(st, fp, &length))
            return;
        if (s == 2) {
            if (!field_long(st, fp, "\t\t\tSQLIVersion: %ld\n", unless_min))
                return;
            // The length includes the 4-byte version number just read: a length of 20 leaves 16
            // bytes of text, and 4 or less leaves none.
            const int32_t n = length - 4;
            if (n > 0) {
                const uint32_t here = bytes_left(st, fp);
                const int shown_n = static_cast<int>(static_cast<uint32_t>(n) < here ? static_cast<uint32_t>(n) : here);
                if (prints(st, unless_min))
                    std::fprintf(st.out, "\t\t\tVersion....: \"%*.*s\" [%d]\n", shown_n, shown_n,
                                 packet_here(st, fp), static_cast<int>(n));
                // Steps over the whole text, not just the part that was printed, to reach the next
                // item's type.
                if (!step_bytes(st, fp, static_cast<size_t>(n)))
                    return;
            }
        } else if (s == 6) {
            if (!info_env(st, fp))
                return;
        } else {
            // The body is a row of 4-byte values, so a length of 12 prints three attributes and a
            // length below 4 prints none.
            for (int i = 0; i < length / 4; ++i)
                if (!field_long(st, fp, "\t\t\tAttribute: 0x%x\n", unless_min))
                    return;
        }
    }
}

// Reads the sixteen bytes field by field: 4, 2, 2, 1, 1 and six node bytes. Each is printed as
// soon as it is read, so a cut message still shows its beginning. The bytes are signed, so 0xFF
// prints as -1.
void uuid(dump_state &st, field_pos &fp)
{
    int32_t low = 0;
    int16_t mid = 0, hi = 0;
    signed char b[8];
    if (!take_long(st, fp, &low))
        return;
    std::fprintf(st.out, "\t\t Time Low = %d\n", static_cast<int>(low));
    if (!take_short(st, fp, &mid))
        return;
    std::fprintf(st.out, "\t\t Time Mid = %d\n", mid);
    if (!take_short(st, fp, &hi))
        return;
    std::fprintf(st.out, "\t\t Time_hi_and_version = %d\n", hi);
    if (!take_bytes(st, fp, &b[0], 1))
        return;
    std::fprintf(st.out, "\t\t Clock_seq_hi_reserved = %d\n", b[0]);
    if (!take_bytes(st, fp, &b[1], 1))
        return;
    std::fprintf(st.out, "\t\t Clock_seq_low = %d\n", b[1]);
    std::fprintf(st.out, "\t\t Node \n");
    for (int i = 0; i < 6; ++i) {
        signed char node = 0;
        if (!take_bytes(st, fp, &node, 1))
            return;
        std::fprintf(st.out, "\t\t\t Node[%d] = %d\n", i, node);
    }
}

} // namespace

// True means the code belongs to this group, whether or not its fields could be read completely;
// for other codes the position is left untouched.
bool decode_session_message(dump_state &st, field_pos &fp, int code)
{
    switch (code) {
    // No fields are read for these codes; naming them here marks them as recognised.
    case SQ_CMMTWORK:
    case SQ_SVPOINT:
    case SQ_BEGIN:
    case SQ_DBCLOSE:
    case SQ_LOCKWAIT:
    case SQ_TXPREPARE:
    case SQ_TXREADONLY:
    case SQ_TXFORGET:
    case SQ_TXINQUIRE:
    case SQ_TRIGLVL:
    case SQ_ARCHIVE:
    case SQ_PLOAD:
    case SQ_VKASSIST:
    case SQ_DDR:
    case SQ_VKUTIL:
    case SQ_BEGIN_NOREPL:
        return true;
    case SQ_RBWORK:
        field_short(st, fp, "\t\tSavepoint: %hd\n", unless_min);
        return true;
    case SQ_DBOPEN: {
        int16_t x = 0;
        // The chain skips the print if either read failed, so x is not interpreted unless it came
        // from the wire. Zero prints NOT EXCLUSIVE.
        if (text_field(st, fp, "\t\t", unless_min) && take_short(st, fp, &x) && prints(st, unless_min))
            std::fprintf(st.out, "\t\t%sEXCLUSIVE\n", x == 0 ? "NOT " : " ");
        return true;
    }
    case SQ_ISOLEVEL:
    case SQ_NLS:
        field_short(st, fp, "\t\t%hd\n", unless_min);
        return true;
    case SQ_VERSION:
        // The request is passed without reading. The reply goes to set_version_flags, and the
        // outcome affects how later messages are read.
        if (reply_form(st, code))
            set_version_flags(st, fp);
        return true;
    case SQ_XROLLBACK:
    case SQ_XCOMMIT:
    case SQ_XEND:
    case SQ_XFORGET:
    case SQ_XPREPARE:
    case SQ_XSTART:
        xid(st, fp, true);
        return true;
    case SQ_XASTATE:
        xid(st, fp, false);
        return true;
    case SQ_XCLOSE:
    case SQ_XOPEN:
        if (text_field(st, fp, "\t\tInfo.....:", unless_min) && field_long(st, fp, "\n\t\t\tRMID:  %ld \n", unless_min))
            field_long(st, fp, "\n\t\t\tFlags: %ld \n", unless_min);
        return true;
    case SQ_XRECOVER:
        if (field_long(st, fp, "\n\t\t\tStart: %ld \n", unless_min) && field_long(st, fp, "\n\t\t\tEnd:   %ld \n", unless_min))
            field_long(st, fp, "\n\t\t\tFlags: %ld \n", unless_min);
        return true;
    case SQ_XERR:
        short_twice(st, fp, "\n\t\t\tCode:    %hd (0x%x)\n");
        return true;
    case SQ_SETGTRID:
        if (!field_long(st, fp, "\t\tFlags....: 0x%lx\n", unless_min))
            return true;
        // The host name takes a fixed 19 bytes with no length before it. print_string gives no
        // result here, so the stop state is tested before the next field.
        print_string(st, fp, 19, "\t\tHost Name:", false);
        if (st.stop == stop_kind::none && field_long(st, fp, "\t\tStamp....: %ld\n", unless_min) &&
            field_long(st, fp, "\t\tMagic....: %ld\n", unless_min))
            field_long(st, fp, "\t\tServer...: %ld\n", unless_min);
        return true;
    case SQ_MISCFLAGS:
        misc_flags(st, fp);
        return true;
    case SQ_INFO:
        info(st, fp);
        return true;
    case SQ_TXSTATE:
        // The direction is taken from the last record's tag. The value is read only in a record
        // from server to client; in the other direction nothing is read.
        if (st.last_tag[0] == 'S' && st.last_tag[1] == 'C')
            field_short(st, fp, "\t\t%hd\n", unless_min);
        return true;
    case SQ_SERVEROWNER:
        if (reply_form(st, code))
            text_field(st, fp, "\t\tServer Owner Name: ", always);
        return true;
    case SQ_INTERNALVER: {
        int16_t v = 0;
        if (field_short(st, fp, "\t\tInternal Version Number: %hd\n", always, &v)) {
            // Stored before set_internal_flags is called, because that function receives only the
            // state and has to find the new version there.
            st.proto.internal_version = v;
            set_internal_flags(st);
        }
        return true;
    }
    case SQ_CONNECT:
    case SQ_SETCONN:
    case SQ_DISCONNECT:
        connection(st, fp, code);
        return true;
    case SQ_DRAIN_MEM:
    case SQ_CALLBACK:
        if (short_twice(st, fp, "\t\tMessage type:    %hd (0x%x)\n") &&
            short_twice(st, fp, "\t\tTransition type:    %hd (0x%x)\n"))
            short_twice(st, fp, "\t\tFlag:    %hd (0x%x)\n");
        return true;
    case SQ_UUID:
        if (reply_form(st, code))
            uuid(st, fp);
        return true;
    default:
        return false;
    }
}

} // namespace sqlidump
