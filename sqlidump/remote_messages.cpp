// The messages servers exchange about remote tables, views, procedures and types when a
// statement reaches another database or server: remote-catalogue requests and replies,
// distributed prepares, fetches and reassociations.  Counts from the wire only drive loops:
// a negative count gives no items, and one past the message's bytes ends as a message cut
// at the end of the file.
#include "sqlidump/message_decode.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace sqlidump {

namespace {

// The level handed to the field readers and to prints() throughout this file. It governs output
// alone: the helpers below take their bytes first and ask prints() afterwards, so a hidden line
// still moves the position.
constexpr shown unless_min = shown::unless_min;

// Reads one text field per label, in list order, so a label list is also the wire layout: swapping
// two labels puts the wrong name on the data. The first failing field ends the walk with false,
// and the fields read before it stay printed.
bool texts(dump_state &st, field_pos &fp, std::initializer_list<const char *> labels)
{
    for (const char *label : labels)
        if (!text_field(st, fp, label, unless_min))
            return false;
    return true;
}

// Prints fixed text without reading, so a call can be added or dropped without shifting later
// fields.
void line(dump_state &st, const char *text)
{
    if (prints(st, unless_min))
        std::fputs(text, st.out);
}

// A 4-byte field whose line shows it as a 2-byte number.
bool long_as_short(dump_state &st, field_pos &fp, const char *fmt, int32_t *v = nullptr)
{
    int32_t x = 0;
    if (!take_long(st, fp, &x))
        return false;
    // The narrowing is for display alone: 70000 on the wire prints as 4464.
    if (prints(st, unless_min))
        std::fprintf(st.out, fmt, static_cast<short>(x));
    // The caller gets the unnarrowed value, since callers branch on it. A value of 65536 prints as
    // 0 yet must still count as nonzero in column_xtypes and as above 2048 in remote_table.
    if (v != nullptr)
        *v = x;
    return true;
}

// Reads one byte and prints it as a character, so fmt must hold exactly one %c.
bool byte_char(dump_state &st, field_pos &fp, const char *fmt)
{
    char c = 0;
    if (!take_bytes(st, fp, &c, 1))
        return false;
    if (prints(st, unless_min))
        std::fprintf(st.out, fmt, c);
    return true;
}

// Reads the extended-type block of a table, which remote_table expects only for type ids from 2048
// up. False means reading broke off part way, and the caller has to return too, because the
// position no longer matches the layout.
bool table_xtype(dump_state &st, field_pos &fp)
{
    int32_t source = 0;
    // The chain is the wire order. Short-circuiting stops at the first failed read, so no later
    // field is taken from a wrong position; reordering the terms would change which bytes each
    // label gets.
    if (!field_short(st, fp, "\t\tddt_maxrowsize..: %hd\n", unless_min) ||
        !texts(st, fp, {"\t\tddxt_owner......:", "\t\tddxt_name.......:"}) ||
        !byte_char(st, fp, "\t\tddxt_mode.......: %c\n") || !long_as_short(st, fp, "\t\tddxt_len........: %hd\n") ||
        !long_as_short(st, fp, "\t\tddxt_maxlen.....: %hd\n") || !long_as_short(st, fp, "\t\tddxt_type.......: %hd\n") ||
        !long_as_short(st, fp, "\t\tddxt_flags......: %hd\n") || !take_long(st, fp, &source))
        return false;
    // A nonzero source means two more texts follow on the wire; with zero the block ends here. The
    // test uses the 32-bit value, not the short that is printed.
    if (source != 0) {
        line(st, "\n");
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\tddxt_source....: %hd\n", static_cast<short>(source));
        if (!texts(st, fp, {"\t\tsource ddxt_owner:", "\t\tsource ddxt_name :"}))
            return false;
    }
    return true;
}

// Reads the extended types of one column. The count selects the layout: -1 has nothing behind it,
// 0 has one bare owner and name pair, and a positive count has that many full entries. Other
// negative counts print their line and read nothing more.
bool column_xtypes(dump_state &st, field_pos &fp)
{
    int16_t k = 0;
    if (!take_short(st, fp, &k))
        return false;
    // Tested before the count line, so a column without a list prints nothing at all.
    if (k == -1)
        return true;
    if (prints(st, unless_min))
        std::fprintf(st.out, "\t\t\tCount of xtd types..: %hd\n\n", k);
    // Zero is not empty: one owner and name pair still follows, without the mode, length and flag
    // fields of a full entry. Skipping it would make the next column start inside these texts.
    if (k == 0) {
        if (!texts(st, fp, {"\t\t\t\tType owner.:", "\t\t\t\tType name..:"}))
            return false;
        line(st, "\n");
        return true;
    }
    for (int16_t i = 0; i < k; ++i) {
        int32_t source = 0;
        if (!texts(st, fp, {"\t\t\t\tType owner.:", "\t\t\t\tType name..:"}) ||
            !byte_char(st, fp, "\t\t\t\tddxt_mode..: %c\n") || !long_as_short(st, fp, "\t\t\t\tddxt_len...: %hd\n") ||
            !long_as_short(st, fp, "\t\t\t\tddxt_maxlen: %hd\n") || !long_as_short(st, fp, "\t\t\t\tddxt_type..: %hd\n") ||
            !long_as_short(st, fp, "\t\t\t\tddxt_flags.: %hd\n") ||
            !long_as_short(st, fp, "\t\t\t\tddxt_source: %hd\n", &source))
            return false;
        // The source was already printed by long_as_short; its full value decides whether a second
        // owner and name pair belongs to this entry.
        if (source != 0 && !texts(st, fp, {"\t\t\t\tddxt_owner.:", "\t\t\t\tddxt_name..:"}))
            return false;
        line(st, "\n");
    }
    return true;
}

// Reads a table description as a header, then its permissions, columns and indexes. The three
// counts come from the header, and the lists must be read in this order because nothing on the
// wire separates them. A failed read returns at once.
void remote_table(dump_state &st, field_pos &fp)
{
    // The same bit adds the type id after the header's type field and a type list after each
    // column, so both tests have to agree for the whole message.
    const bool extended = (st.proto.caps & 0x200) != 0;
    int16_t columns = 0, indexes = 0, perms = 0;
    if (!texts(st, fp, {"\t\tOwner........:", "\t\tTable........:"}) ||
        !field_short(st, fp, "\t\t# of columns.: %hd\n", unless_min, &columns) ||
        !field_short(st, fp, "\t\t# of indexes.: %hd\n", unless_min, &indexes) ||
        !field_short(st, fp, "\t\trow size.....: %hd\n", unless_min) || !long_as_short(st, fp, "\t\t# of rows....: %hd\n") ||
        !field_short(st, fp, "\t\tmajor version: %hd\n", unless_min) ||
        !field_short(st, fp, "\t\tminor version: %hd\n", unless_min) ||
        !field_short(st, fp, "\t\ttype.........: %hd\n", unless_min))
        return;
    if (extended) {
        int32_t xid = 0;
        if (!long_as_short(st, fp, "\t\tddt_xid......: %hd\n", &xid))
            return;
        // Ids below 2048 have no type block: 2047 goes straight on to the blank line, 2048 reads
        // the block first.
        if (xid >= 2048 && !table_xtype(st, fp))
            return;
        line(st, "\n");
    }
    if (!long_as_short(st, fp, "\t\t# npused.....: %hd\n"))
        return;
    // Either bit is enough to put this field on the wire. The capability test stands first so that
    // nothing is read when both bits are clear.
    if ((st.proto.caps & (0x2 | 0x80)) != 0 && !long_as_short(st, fp, "\t\tddt_flag2....: %hd\n"))
        return;
    if (!field_short(st, fp, "\t\tps...........: %hd\n", unless_min) ||
        !field_short(st, fp, "\t\t# of perm....: %hd\n", unless_min, &perms))
        return;
    line(st, "\n");
    // The permission count is the last of the three counts, yet its entries come first. They are
    // numbered from 1 in the output.
    for (int16_t i = 0; i < perms; ++i) {
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\t%d) Permission\n", i + 1);
        if (!texts(st, fp, {"\t\t\tUser.........:", "\t\t\tAuthorization:"}))
            return;
        line(st, "\n");
    }
    for (int16_t c = 0; c < columns; ++c) {
        int16_t q = 0;
        // q, the column's own permission count, closes the fixed part of the column and drives the
        // loop below.
        if (!texts(st, fp, {"\t\tColumn...........:"}) ||
            !field_short(st, fp, "\t\t\tType.............: %hd\n", unless_min) ||
            !field_short(st, fp, "\t\t\tLength...........: %hd\n", unless_min) ||
            !long_as_short(st, fp, "\t\t\tFlags............: 0x%hx\n") ||
            !long_as_short(st, fp, "\t\t\tSpace #/min value: %hd\n") || !long_as_short(st, fp, "\t\t\tMax value: %hd\n") ||
            !take_short(st, fp, &q))
            return;
        for (int16_t i = 0; i < q; ++i) {
            // The heading waits for the first entry, so a column with a zero or negative count
            // prints no heading.
            if (i == 0)
                line(st, "\t\t\tColumn permission: \n");
            if (!texts(st, fp, {"\t\t\t\tUser........:", "\t\t\t\tAuthoriztion:"}))
                return;
            line(st, "\n");
        }
        // The type list follows the column's permissions and has to be consumed before the next
        // column, even when it is only the -1 count.
        if (extended && !column_xtypes(st, fp))
            return;
    }
    for (int16_t x = 0; x < indexes; ++x) {
        if (!texts(st, fp, {"\t\tIndex name:"}) || !field_short(st, fp, "\t\t\tFlag....: 0x%hx\n", unless_min))
            return;
        // Sixteen column numbers are read for an index with no count before them, so the loop must
        // run to the end whatever the values are.
        for (int k = 0; k < 16; ++k)
            if (!field_short(st, fp, "\t\t\tColumn #: %hd\n", unless_min))
                return;
        if (!field_short(st, fp, "\t\t\tLevels......: %hd\n", unless_min) ||
            !long_as_short(st, fp, "\t\t\tLeaves......: %hd\n") || !long_as_short(st, fp, "\t\t\t# unique....: %hd\n") ||
            !long_as_short(st, fp, "\t\t\tCluster.....: %hd\n"))
            return;
        line(st, "\n");
    }
}

// Reads both directions of SQ_REMPROC. The request names the procedure and leaves owner_missing
// behind; the reply lists arguments and return types and consults that flag, so it is read
// correctly only after its own request.
void remote_proc(dump_state &st, field_pos &fp)
{
    const bool extended = (st.proto.caps & 0x4000) != 0;
    if (!reply_form(st, SQ_REMPROC)) {
        int16_t owner_len = 0;
        // The owner's length is taken by hand, not through texts(), because its value is needed
        // below as well as its text.
        if (!texts(st, fp, {"\t\tDatabase:"}) || !take_short(st, fp, &owner_len))
            return;
        print_string(st, fp, owner_len, "\t\tOwner...:", false);
        // Remembered for the reply: an owner length of 0 sets the flag and the reply is then read
        // with an owner field, while a length of 8 clears it.
        st.owner_missing = owner_len <= 0;
        if (st.stop != stop_kind::none || !texts(st, fp, {"\t\tName....:", "\t\tdbuserstr....:"}))
            return;
        if (!extended)
            return;
        int16_t ignored = 0, n = 0;
        // The first short is passed over unshown; the second counts the type entries that follow.
        if (!take_short(st, fp, &ignored) || !take_short(st, fp, &n))
            return;
        for (int16_t i = 0; i < n; ++i)
            if (!field_short(st, fp, "\t\tType ID: %d\n", unless_min) ||
                !texts(st, fp, {"\t\tXTD type name....:", "\t\tXTD owner name:....:"}))
                return;
        // The flags come after the routine type, so they are read only if that succeeded. These
        // are the request's last fields.
        if (field_long(st, fp, "\t\tUDR type....: %ld\n", unless_min))
            field_long(st, fp, "\t\tdtflags....: %ld\n", unless_min);
        return;
    }
    int16_t returns = 0;
    if (!field_short(st, fp, "\t\t# of args...: %hd\n", unless_min) ||
        !field_short(st, fp, "\t\t# of returns: %hd\n", unless_min, &returns))
        return;
    for (int16_t i = 0; i < returns; ++i) {
        int16_t word = 0, length = 0;
        if (!take_short(st, fp, &word))
            return;
        // The cast hands the word over as unsigned, so 0x8001 arrives as 32769, not -32767.
        print_type(st, static_cast<uint16_t>(word), "\t\t\tType.: ");
        if (!take_short(st, fp, &length))
            return;
        if (prints(st, unless_min))
            std::fprintf(st.out, "\n\t\t\tLength: %hd (0x%x)\n", length, static_cast<unsigned>(length));
        if (extended && !texts(st, fp, {"\t\t\tXTD type name:", "\t\t\tXTD owner name:"}))
            return;
    }
    // The reply repeats an owner just when the request gave none. Reading it at the wrong time
    // would shift the trailing bytes below.
    if (st.owner_missing && !texts(st, fp, {"\t\tOwner......:"}))
        return;
    // Twelve further bytes close the extended reply; they are passed over without being shown.
    if (extended)
        step_bytes(st, fp, 12);
}

// The reply holds just an ID. The request holds the number of input values, the command text and,
// with capability 0x200, a user name.
void distributed_prepare(dump_state &st, field_pos &fp)
{
    if (reply_form(st, SQ_DPREPARE)) {
        field_short(st, fp, "\t\tID: %hd\n", unless_min);
        return;
    }
    int16_t n = 0;
    if (!field_short(st, fp, "\t\t# input values: %hd\n", unless_min) || !take_short(st, fp, &n))
        return;
    std::string text;
    // The text is printed and also copied into text, because the summary's command list needs it
    // after the position has moved on.
    print_string(st, fp, n, "\t\tCMD...........:", true, &text);
    if (st.stop != stop_kind::none)
        return;
    // The length from the wire goes along separately from the copied text, with a negative one
    // entered as 0. The final true marks the command as prepared, which the summary shows as P.
    note_command(st, text.data(), text.size(), n > 0 ? n : 0, true);
    if ((st.proto.caps & 0x200) != 0)
        texts(st, fp, {"\t\tUser..........:"});
}

// The request names one table. The reply gives a count and then four texts per pair, a table's
// owner and name followed by its parent's, so a count of 3 reads twelve texts.
void hierarchy(dump_state &st, field_pos &fp)
{
    if (!reply_form(st, SQ_GETHIERARCHY)) {
        texts(st, fp, {"\t\tDatabase.....:", "\t\tOwner........:", "\t\tTable........:"});
        return;
    }
    int16_t n = 0;
    if (!field_short(st, fp, "\t\tNumber of hierarchy pairs: %hd\n", unless_min, &n))
        return;
    for (int16_t i = 0; i < n; ++i) {
        line(st, "\n");
        if (!texts(st, fp, {"\t\tTable Owner..:", "\t\tTable Name...:", "\t\tParent Owner.:", "\t\tParent Name..:"}))
            return;
    }
}

} // namespace

// The result tells whether the code belongs to this group, not whether decoding succeeded: a
// message that breaks off half way still returns true. For a foreign code nothing is read, so the
// caller's position is unchanged.
bool decode_remote_message(dump_state &st, field_pos &fp, int code)
{
    switch (code) {
    // No fields are read for these codes. They are listed so that they count as recognised and do
    // not fall through to the default.
    case SQ_PCOMMAND:
    case SQ_POPEN:
    case SQ_PCLOSE:
    case SQ_PFETCH:
    case SQ_PDELETE:
    case SQ_PUPDATE:
    case SQ_PUEXECUTE:
    case SQ_PPUT:
    case SQ_REMPERMS:
    case SQ_EXPROC:
    case SQ_DESCBIND:
        return true;
    case SQ_DPREPARE:
        distributed_prepare(st, fp);
        return true;
    case SQ_DCATALOG:
        // The result of the last read is dropped, here and in the cases below, because nothing
        // follows it in the message.
        if (texts(st, fp, {"\t\tDatabase.....:", "\t\tOwner........:", "\t\tTable........:"}) &&
            field_short(st, fp, "\t\tMajor version: %hd\n", unless_min))
            field_short(st, fp, "\t\tMinor version: %hd\n", unless_min);
        return true;
    case SQ_REMTAB:
        remote_table(st, fp);
        return true;
    case SQ_REMNAME:
        texts(st, fp, {"\t\tServer..:", "\t\tDatabase:", "\t\tOwner...:", "\t\tTable...:"});
        return true;
    case SQ_REMVIEW:
        // The same code serves both directions with different layouts, so the direction has to be
        // settled before the first field is read.
        if (reply_form(st, code))
            texts(st, fp, {"\t\tView:"});
        else
            texts(st, fp, {"\t\tDatabase:", "\t\tOwner...:", "\t\tName....:"});
        return true;
    case SQ_REMPROC:
        remote_proc(st, fp);
        return true;
    case SQ_REMDML:
        field_short(st, fp, "\t\tFlag..: %d\n", unless_min);
        return true;
    case SQ_REMPPERMS:
        if (reply_form(st, code))
            field_short(st, fp, "\t\tPermission: %hd\n", unless_min);
        else
            texts(st, fp, {"\t\tDatabase.:", "\t\tOwner....:", "\t\tProcedure:", "\t\tUser.....:"});
        return true;
    case SQ_DISTFETCH:
        texts(st, fp, {"\t\tDatabase:", "\t\tOwner...:", "\t\tTable...:", "\t\tColumn..:"});
        return true;
    case SQ_REASSOC: {
        int16_t type = 0;
        int32_t opts = 0;
        if (!texts(st, fp, {"\t\tServer Name....:", "\t\tDatabase Name..:"}) || !take_short(st, fp, &type))
            return true;
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\tStatement type.: %hd [%#x]\n", type, static_cast<unsigned>(type));
        if (!take_long(st, fp, &opts))
            return true;
        // Going through uint32_t keeps the hexadecimal form at 32 bits where long is wider: -1
        // shows as 0xffffffff, not as sixteen digits.
        if (prints(st, unless_min))
            std::fprintf(st.out, "\t\tStatement Opts.: %ld [%#lx]\n", static_cast<long>(opts),
                         static_cast<unsigned long>(static_cast<uint32_t>(opts)));
        texts(st, fp, {"\t\tDb Location....:", "\t\tLogfile path...:"});
        return true;
    }
    case SQ_REMUTYPE:
        if (reply_form(st, code)) {
            int16_t t = 0;
            // The character sits in the low byte of a short, so 0x0141 prints as A.
            if (take_short(st, fp, &t) && prints(st, unless_min))
                std::fprintf(st.out, "\t\tUtype: %c\n", static_cast<char>(t & 0xFF));
        } else {
            texts(st, fp, {"\t\tDatabase:", "\t\tUser....:"});
        }
        return true;
    case SQ_GETHIERARCHY:
        hierarchy(st, fp);
        return true;
    default:
        return false;
    }
}

} // namespace sqlidump
