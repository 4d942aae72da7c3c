// The collection trace facility: a process-wide word selects trace points, which print a
// value's record, its type description, its change log and bytes to standard output.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "complex/coll_value.h"
#include "oslib/crt_vector.h"

namespace coll {

// Prints collection values as text for tracing, working from the value inwards. dump writes a
// banner and hands over to dump_record, which prints the value's fields and then calls
// dump_typeinfo, dump_changelog and hexdump for the parts it points to. They read what they are
// given and change nothing in it. The one piece of shared state is this word: vlm_coll_set_debug
// replaces it, and within these functions only dump_typeinfo tests it, for bit 0x2, before listing
// rows.
uint32_t debug_word = 0;

namespace {

// Keeps the low 32 bits of a pointer so that the result matches the %x conversions used here; in a
// 64-bit process the upper half is not shown.
unsigned addr(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// An unlisted code gives an empty text, so the caller can print the result without testing it.
const char *kind_text(int32_t code)
{
    switch (code) {
    case vlm_sql::SQLSET: return "\tSET ";
    case vlm_sql::SQLMULTISET: return "\tMULTISET ";
    case vlm_sql::SQLLIST: return "\tLIST ";
    case vlm_sql::SQLROW: return "\tROW ";
    default: return "";
    }
}

// A name field of at most 128 bytes, as a terminated text.
std::string name_text(const char *name, int32_t len)
{
    // The length is clamped before the field is read: -1 becomes 0 and 200 becomes 128. strnlen
    // then stops at an earlier zero byte, so a field filled to its end needs no terminator.
    const size_t n = len < 0 ? 0 : static_cast<size_t>(len > 128 ? 128 : len);
    return std::string(name, strnlen(name, n));
}

} // namespace

// Prints rows of 16 bytes, each with its decimal offset, and collapses repeats of the row before.
// For n of zero or less only the heading and the closing newline appear; otherwise n bytes must be
// readable.
void hexdump(int32_t n, const void *bytes)
{
    const auto *b = static_cast<const unsigned char *>(bytes);
    crtv_printf("%d bytes @ 0x%x\n", n, addr(bytes));
    std::string hex;
    std::string chars;
    std::string last;
    bool have_last = false;
    int32_t suppressed = 0;
    int32_t line_start = 0;
    char piece[8];
    // k counts from 1, so k % 16 == 0 marks the byte that completes a row.
    for (int32_t k = 1; k <= n; ++k) {
        const unsigned char c = b[k - 1];
        if (k % 16 == 0)
            std::snprintf(piece, sizeof piece, "%02x", c);
        else if (k % 8 == 0)
            std::snprintf(piece, sizeof piece, "%02x  ", c);
        else
            std::snprintf(piece, sizeof piece, "%02x ", c);
        // A full row is 48 characters: 32 hex digits, 14 single spaces and the double space after
        // the eighth byte. The %-48s for the last row relies on this to line up its text column.
        hex += piece;
        if (k % 8 == 0 && k % 16 != 0)
            chars += ' ';
        // c is unsigned because isalnum and ispunct are not defined for negative values other than
        // EOF. A space is neither class and shows as a dot.
        chars += (std::isalnum(c) != 0 || std::ispunct(c) != 0) ? static_cast<char>(c) : '.';
        if (k % 16 != 0)
            continue;
        // Comparing the hex text is enough, since the character column derives from the same
        // bytes. For 48 zero bytes, the row at 0 is printed and the rows at 16 and 32 are counted
        // as 2 suppressed.
        if (have_last && hex == last) {
            ++suppressed;
        } else {
            if (suppressed > 0)
                crtv_printf("\t****** dup output suppressed %d rows\n", suppressed);
            suppressed = 0;
            crtv_printf("%5d: %s %s\n", line_start, hex.c_str(), chars.c_str());
        }
        last = hex;
        have_last = true;
        hex.clear();
        chars.clear();
        line_start = k;
    }
    // Reports a run of repeats that reached the end of the full rows, which no later differing row
    // has flushed.
    if (suppressed > 0)
        crtv_printf("\t****** dup output suppressed %d rows\n", suppressed);
    // A partial last row is never compared with the one before it, so it is printed even when its
    // bytes repeat.
    if (!hex.empty())
        crtv_printf("%5d: %-48s %s\n", line_start, hex.c_str(), chars.c_str());
    std::putchar('\n');
}

void dump_typeinfo(const vlm_cltypeinfo_struct *ti)
{
    crtv_printf("typeinfo: 0x%x\n", addr(ti));
    // The address is already out by now, so a null description or a clear bit 0x2 still leaves one
    // line in the trace.
    if (ti == nullptr || (debug_word & 0x2) == 0)
        return;
    for (int32_t i = 0; i < ti->clt_numrows; ++i) {
        const vlm_typerow_struct &r = ti->clt_rows[i];
        crtv_printf("\t[%d]\n", i);
        crtv_printf("\t\tseqno = %d, level_no=%d, parent_no=%d, field_no=%d\n", r.seqno,
                    r.level_no, r.parent_no, r.field_no);
        crtv_printf("\t\tfieldnmlen = %d, ", r.fieldnmlen);
        crtv_printf("fieldname = %s\n", name_text(r.fieldname, r.fieldnmlen).c_str());
        crtv_printf("\t\ttype: %s %d (0x%x)/xid=%d\n", rtypname(r.type), r.type & 0xFF,
                    static_cast<unsigned>(r.type), r.xid);
        crtv_printf("\t\tlength = %d, flags=0x%x,", r.length, static_cast<unsigned>(r.flags));
        crtv_printf(" align = %d, srctype = %d\n", r.alignment, r.sourcetype);
        if (r.xtype_nm_len > 0) {
            crtv_printf("\t\txtype_nm_len = %d, ", r.xtype_nm_len);
            crtv_printf("xtype_name = %s\n", name_text(r.xtype_name, r.xtype_nm_len).c_str());
        }
        if (r.xtype_owner_len > 0) {
            crtv_printf("\t\txtype_owner_len = %d, ", r.xtype_owner_len);
            crtv_printf("xtype_owner_name = %s\n",
                        name_text(r.xtype_owner_name, r.xtype_owner_len).c_str());
        }
    }
}

// Follows ch_next until null, so the chain must be terminated; a null start prints the heading
// alone. first_only stops after one entry, while the ch_next printed still shows whether more
// follow.
void dump_changelog(const vlm_changelog_struct *first, bool first_only)
{
    crtv_printf("Dumping changelog starting at 0x%x\n", addr(first));
    for (const vlm_changelog_struct *e = first; e != nullptr; e = e->ch_next) {
        crtv_printf("\tch_rownum = %d\n", e->ch_rownum);
        crtv_printf("\tch_modtype = %d\n", e->ch_modtype);
        crtv_printf("\tch_newrow = 0x%x\n", addr(e->ch_newrow));
        crtv_printf("\tch_newrowlen = %d\n", e->ch_newrowlen);
        crtv_printf((e->ch_flag & with_data) != 0 ? "\tch_flag = CHANGELOG_WITH_DATA\n"
                                                  : "\tch_flag = 0\n");
        crtv_printf("\tch_next = 0x%x\n", addr(e->ch_next));
        if (e->ch_newrow != nullptr)
            hexdump(e->ch_newrowlen, e->ch_newrow);
        if (first_only)
            break;
    }
}

void dump_record(const vlm_collection_t *c)
{
    crtv_printf("collp: 0x%x\n", addr(c));
    if (c == nullptr)
        return;
    if ((c->cl_flags & COLL_ISNULL) != 0)
        crtv_printf("COLL_ISNULL\n");
    const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
    // Without a description the trace ends here, before the lengths, flags, log and data.
    if (ti == nullptr)
        return;
    // Row 0 describes the collection itself. Its text has no newline, so it becomes the start of
    // the cl_len line.
    if (ti->clt_numrows > 0)
        crtv_printf("%s", kind_text(code_of(ti->clt_rows[0].type)));
    crtv_printf("cl_len = %d, cl_datalen = %d\n", c->cl_len, c->cl_datalen);
    crtv_printf("\tcl_data = 0x%x\n", addr(c->cl_val.cldata));
    crtv_printf("\tcl_handle = %d, cl_curs = 0x%x\n", c->cl_handle, addr(c->cl_curs));
    crtv_printf("\tcl_isfixed = %d, cl_elsize = %d\n", c->cl_isfixed, c->cl_elsize);
    crtv_printf("\tcl_flags = %d, cl_cardinality = %d\n", static_cast<int>(c->cl_flags),
                c->cl_cardinality);
    crtv_printf("\tcl_log = 0x%x, cl_lastlog = 0x%x\n", addr(c->cl_log), addr(c->cl_lastlog));
    crtv_printf("\tcl_hashvalue = %d\n", static_cast<int>(c->cl_hashvalue));
    crtv_printf("\tcl_typed = %d, cl_typelen = %d\n", c->cl_typed, c->cl_typelen);
    crtv_printf("\tcl_svr_typeinfo = 0x%x, cl_typeinfo = 0x%x\n", addr(c->cl_svr_typeinfo),
                addr(c->cl_typeinfo));
    // cl_typeinfo takes precedence when both descriptions are present; the line above shows both
    // addresses, so it can be seen which was used.
    dump_typeinfo(c->cl_typeinfo != nullptr ? c->cl_typeinfo : c->cl_svr_typeinfo);
    if (c->cl_log != nullptr)
        dump_changelog(c->cl_log, false);
    if (c->cl_val.cldata != nullptr) {
        crtv_printf("\tcl_data at 0x%x\n\t", addr(c->cl_val.cldata));
        hexdump(c->cl_datalen, c->cl_val.cldata);
    }
}

// Prints whatever debug_word holds, so a caller that wants the dump to be conditional tests the
// word itself. label must be a terminated string.
void dump(const vlm_collection_t *c, const char *label)
{
    crtv_printf("************************************************************\n");
    crtv_printf("Dumping collection in %s\n", label);
    dump_record(c);
}

} // namespace coll

// Replaces the whole word instead of adding bits: setting 1 after 2 turns the type rows off again,
// while 3 keeps them on.
extern "C" void vlm_coll_set_debug(int32_t value) { coll::debug_word = static_cast<uint32_t>(value); }
