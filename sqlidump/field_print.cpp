// The printers of fields that are more than a number: texts, type words, typed values and
// value lists, collection values, hex dumps, the database list, the server's version text
// and the describe field list; and the protocol state they keep (capability bits, float
// order).  Every printer advances the position past its field, across records where the
// field goes on; every length from the trace is used only within the bytes it describes.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/lvx_env.h"
#include "decimal.h"
#include "genlib/host_services.h"
#include "genlib/int8_service.h"
#include "int8.h"
#include "oslib/crt_vector.h"
#include "sqlidump/sqlidump.h"
#include "sqlrt/wire/sqli_version_caps.h"
#include "typed_value.h"
#include "vlmcoll.h"
#include "vlmbytes.h"
#include "vlmdate.h"
#include "zq_chars.h"
#include "zq_text.h"

namespace sqlidump {

namespace {

// Largest field kept without an allocation. field_text adds one byte to it for the closing NUL.
constexpr size_t shown_max = 4096;
constexpr char tabs3[] = "\t\t\t";
constexpr int type_max = 50;
// lddecimal reads at most this many bytes: the exponent byte and the digit pairs.
constexpr int32_t decimal_bytes_max = 1 + DECSIZE;

// Indexed by the low byte of a type word. Codes 25 to 39 have empty names but still pass the range
// check of print_type, which guards this table against codes above type_max.
const char *const type_names[type_max + 1] = {
    "CHAR",   "SMALLINT",     "INT",          "FLOAT",    "SMALLFLOAT",  "DECIMAL",     "SERIAL",
    "DATE",   "MONEY",        "NULL",         "DATETIME", "BYTES",       "TEXT",        "VARCHAR",
    "INTERVAL", "NCHAR",      "NVCHAR",       "INT8",     "SERIAL8",     "SQLSET",      "SQLMULTISET",
    "SQLLIST", "SQLROW",      "SQLCOLLECTION", "SQLROWREF", "", "", "", "", "", "", "", "", "", "", "",
    "",       "",             "",             "",         "SQLUDTVAR",   "SQLUDTFIXED", "SQLREFSER8",
    "SQLLVARCHAR", "SQLSENDRECV", "SQLBOOL",  "SQLIMPEXP", "SQLIMPEXPBIN", "SQLUDRDEFAULT", "SQLDBSENDRECV",
    "SQLSRVSENDRECV",
};

bool min_mode(const dump_state &st) { return st.opt.min; }

// The conversion handle of the current context for one direction, or null when there is no context
// or it has no settings. convert takes null as a reason to leave the text alone.
void *cv_handle(bool to_db)
{
    lvx_context *ctx = lvx_env_current();
    if (ctx == nullptr || ctx->settings == nullptr)
        return nullptr;
    return to_db ? ctx->settings->cv_to_db : ctx->settings->cv_from_db;
}

// Converts into st.conv and returns the length of the result, or 0 when conversion is switched off
// or has no handle. Callers then fall back to the original bytes.
int32_t convert(dump_state &st, const char *text, int32_t len, bool to_db)
{
    void *cv = cv_handle(to_db);
    if (!st.opt.csc || cv == nullptr)
        return 0;
    // A len of 0 or less means that the text is NUL-terminated and gets measured. Callers with an
    // empty counted text have to skip the call, as shown_text does.
    int32_t n = len > 0 ? len : static_cast<int32_t>(std::strlen(text));
    return lvx_conv_tobuf(static_cast<zq_cv_handle *>(cv), text, &n, &st.conv);
}

// The bytes of a field of len bytes: up to 4096 in the fixed buffer, more in a block of
// their own; when that cannot be had, the first 4096 and the rest stepped over.  False when
// the field could not be read.
struct field_text {
    // Holds the bytes of one field for as long as it is being printed. It owns big, so it is
    // passed by pointer and not copied; a copy would free the same block twice.
    char fixed[shown_max + 1];
    char *big = nullptr;
    int32_t shown = 0;
    const char *data() const { return big != nullptr ? big : fixed; }
    ~field_text() { crtv_free(big); }
};

bool read_text(dump_state &st, field_pos &fp, int32_t len, field_text *t)
{
    // A negative length is read as an empty field, which consumes nothing.
    if (len < 0)
        len = 0;
    size_t keep = static_cast<size_t>(len);
    char *into = t->fixed;
    if (keep > shown_max) {
        t->big = static_cast<char *>(crtv_malloc(keep + 1));
        if (t->big != nullptr)
            into = t->big;
        else
            keep = shown_max;
    }
    // When the large block was refused, the second call steps over what was not kept: of 5000
    // bytes, 4096 are stored and 904 skipped. Otherwise it steps over 0 bytes.
    if (!take_bytes(st, fp, into, keep) || !step_bytes(st, fp, static_cast<size_t>(len) - keep))
        return false;
    into[keep] = '\0';
    t->shown = static_cast<int32_t>(keep);
    // The pad depends on the length in the trace, not on the number of bytes kept.
    skip_pad(st, fp, static_cast<size_t>(len));
    return true;
}

// The text to show of a field: converted when conversion applies, else the bytes.
const char *shown_text(dump_state &st, const field_text &t, int32_t *n)
{
    // The returned pointer leads either into t or into st.conv, so it has to be used before t goes
    // away and before the next conversion.
    const int32_t c = t.shown > 0 ? conv_text(st, t.data(), t.shown) : 0;
    if (c > 0) {
        st.conv.data[c] = '\0';
        *n = c;
        return st.conv.data;
    }
    *n = t.shown;
    return t.data();
}

// Builds a double from its 8 bytes in the trace. In float mode 1 the bytes are in big-endian
// order, so a little-endian host reverses them; in other modes they are copied as they stand.
// set_internal_flags sets the mode.
double load_double(const dump_state &st, const unsigned char *b)
{
    unsigned char r[8];
    const bool reverse = st.proto.float_mode == 1 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    for (int i = 0; i < 8; ++i)
        r[i] = reverse ? b[7 - i] : b[i];
    double d;
    // Copied with memcpy because reading the byte array through a double pointer would break the
    // aliasing and alignment rules.
    std::memcpy(&d, r, sizeof d);
    return d;
}

// The 4-byte counterpart of load_double, with the same rule for the byte order.
float load_float(const dump_state &st, const unsigned char *b)
{
    unsigned char r[4];
    const bool reverse = st.proto.float_mode == 1 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    for (int i = 0; i < 4; ++i)
        r[i] = reverse ? b[3 - i] : b[i];
    float f;
    std::memcpy(&f, r, sizeof f);
    return f;
}

// A SQLSENDRECV whose type name is a row: "row", blanks, "(".
bool names_a_row(const std::string &name)
{
    size_t i = 0;
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i])))
        ++i;
    // Case is ignored and blanks may stand before the word and before the bracket: "ROW (a int)"
    // passes, while "rowset(" fails because "s" follows where the bracket is expected.
    if (name.size() - i < 3 || strncasecmp(name.c_str() + i, "row", 3) != 0)
        return false;
    i += 3;
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i])))
        ++i;
    return i < name.size() && name[i] == '(';
}

void print_data_length(dump_state &st, int32_t n)
{
    if (!min_mode(st))
        std::fprintf(st.out, "\t\t\tData length: %hd\n", static_cast<short>(n));
}

} // namespace

// Converts text from the database's code set for display; conv_text_todb goes the other way. Both
// return 0 when nothing was converted.
int32_t conv_text(dump_state &st, const char *text, int32_t len) { return convert(st, text, len, false); }

int32_t conv_text_todb(dump_state &st, const char *text, int32_t len) { return convert(st, text, len, true); }

// Prints the name and flags of a type word: the low byte is the code, the bits above it are flags.
// For 0x102 the code is 2 and bit 0x100 is set, which gives "INT; NOT NULLABLE". Returns -1 for a
// code above type_max, even when minimal output suppresses the message.
int print_type(dump_state &st, uint16_t word, const char *label)
{
    const int code = word & 0xFF;
    if (code > type_max) {
        if (!min_mode(st))
            std::fprintf(st.out, "\nERROR: Invalid Type (%hd).\n", static_cast<short>(code));
        return -1;
    }
    if (min_mode(st))
        return 0;
    std::string flags = (word & 0x100) != 0 ? "NOT NULLABLE, " : "NULLABLE, ";
    if ((word & 0x400) != 0)
        flags += "FLT->DEC, ";
    if ((word & 0x800) != 0)
        flags += "DISTINCT, ";
    if ((word & 0x1000) != 0)
        flags += "NAMED, ";
    if ((word & 0x2000) != 0)
        flags += "DLVARCHAR, ";
    if ((word & 0x4000) != 0)
        flags += "DBOOLEAN, ";
    if ((word & 0x1000) != 0)
        flags += "CONSTRUCTOR, ";
    if ((word & 0x8000) != 0)
        flags += "CLIENT COLLECTION, ";
    // Each flag is added with a comma and a blank, and the first is always present, so a last
    // comma exists and erasing from it leaves a clean end.
    flags.erase(flags.rfind(','));
    std::fprintf(st.out, "%s%s; %s\n", label, type_names[code], flags.c_str());
    return 0;
}

// Reads the field in every mode, since the position has to move past it even when nothing is
// shown; always prints it in minimal mode too. The number in brackets is the length of the text
// shown, which conversion may have changed.
void print_string(dump_state &st, field_pos &fp, int32_t len, const char *label, bool always, std::string *text)
{
    field_text t;
    if (!read_text(st, fp, len, &t))
        return;
    // The caller gets the bytes before conversion, so print_values tests the type name as it came
    // over the wire.
    if (text != nullptr)
        text->assign(t.data(), static_cast<size_t>(t.shown));
    int32_t n = 0;
    const char *s = shown_text(st, t, &n);
    if (always || !min_mode(st))
        std::fprintf(st.out, "%s \"%s\" [%d]\n", label, s, static_cast<int>(n));
    std::fflush(st.out);
}

// Prints the text of a value. With the isprint option, characters that can't be shown become dots,
// one for each of their bytes, and the length is left out.
void print_chars(dump_state &st, field_pos &fp, int32_t len)
{
    field_text t;
    if (!read_text(st, fp, len, &t))
        return;
    int32_t n = 0;
    const char *s = shown_text(st, t, &n);
    if (!st.opt.isprint) {
        std::fprintf(st.out, "\"%s\" [%hd]\n", s, static_cast<short>(n));
        return;
    }
    lvx_context *ctx = lvx_env_current();
    auto *loc = ctx != nullptr ? static_cast<zq_locale *>(ctx->locale) : nullptr;
    std::fputc('"', st.out);
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    for (int32_t i = 0; i < n;) {
        // No character is measured beyond 4 bytes or beyond the end of the text, so a multibyte
        // character cut off at the end is not read past n.
        const int32_t room = n - i < 4 ? n - i : 4;
        int32_t k = loc != nullptr ? _vlm_zq_full_mblen(loc, u + i, room) : (u[i] != 0 ? 1 : 0);
        // A NUL or a byte that starts no valid character becomes a dot. Moving on by one byte
        // keeps the loop from standing still.
        if (k <= 0) {
            std::fputc('.', st.out);
            ++i;
            continue;
        }
        if (k > room)
            k = room;
        // Without a locale each byte is a character of its own, and just 0x20 to 0x7E count as
        // printable.
        const bool printable = loc != nullptr ? _vlm_zq_im_ismctype(loc, u + i, k, 0x100) != 0
                                              : (u[i] >= 0x20 && u[i] < 0x7F);
        for (int32_t j = 0; j < k; ++j)
            std::fputc(printable ? u[i + j] : '.', st.out);
        i += k;
    }
    std::fputs("\"\n", st.out);
}

void print_hex_chars(dump_state &st, const unsigned char *bytes, uint32_t n)
{
    std::fputc('\t', st.out);
    for (uint32_t i = 0; i < n; ++i)
        std::fputc(bytes[i] >= 0x20 && bytes[i] <= 0x7E ? bytes[i] : '.', st.out);
}

namespace {

const char dump_rule[] = "================================================================================";
// sizeof counts the closing NUL, so this pins the rule to 80 characters.
static_assert(sizeof dump_rule == 81);

// One line of a dump: its offset, up to 16 bytes (blanks for the missing ones, so that the
// character columns line up) and their characters.
void dump_line(dump_state &st, uint32_t offset, const unsigned char *b, uint32_t n)
{
    std::fprintf(st.out, "%#8x: ", offset);
    for (uint32_t i = 0; i < n; ++i)
        std::fprintf(st.out, " %02x", b[i]);
    // Each missing byte gets three blanks, the width of one " %02x". A line of 10 bytes is filled
    // up with 18 blanks.
    for (uint32_t i = n; i < 16; ++i)
        std::fputs("   ", st.out);
    print_hex_chars(st, b, n);
    std::fputc('\n', st.out);
}

// A dump of bytes the printer holds itself (not of the trace record's).
void dump_bytes(dump_state &st, const unsigned char *b, uint32_t count)
{
    std::fprintf(st.out, "%s\nHEX DUMP:\n", dump_rule);
    for (uint32_t off = 0; off < count; off += 16)
        dump_line(st, off, b + off, count - off < 16 ? count - off : 16);
    std::fprintf(st.out, "%s\n", dump_rule);
}

} // namespace

// Dumps count bytes directly from the trace and moves the position past them. padded says whether
// an odd count is followed by a pad byte. If the trace ends or changes direction first, the dump
// breaks off without its closing rule.
void print_hex(dump_state &st, field_pos &fp, uint32_t count, bool padded)
{
    std::fprintf(st.out, "%s\nHEX DUMP:\n", dump_rule);
    uint32_t offset = 0;
    while (offset < count) {
        if (bytes_left(st, fp) == 0 && !next_record(st, fp))
            return;
        // One line: at most 16 bytes, and no more than the record holds.
        uint32_t n = count - offset < 16 ? count - offset : 16;
        // A line ends where the record ends, because next_record replaces the packet. With 20
        // bytes to dump and 10 left in the record, the lines start at offsets 0 and 0xa with 10
        // bytes each. Offsets count from the start of the field, not of the record.
        if (n > bytes_left(st, fp))
            n = bytes_left(st, fp);
        dump_line(st, offset, st.packet + fp.at, n);
        fp.at += n;
        offset += n;
    }
    std::fprintf(st.out, "%s\n", dump_rule);
    if (padded)
        skip_pad(st, fp, count);
    std::fflush(st.out);
}

// Prints the data of an extended value whose length the caller has already read. A negative length
// counts as 0, and a code without a case here consumes nothing.
void print_xvalue(dump_state &st, field_pos &fp, int32_t len, int code)
{
    const auto n = static_cast<uint32_t>(len > 0 ? len : 0);
    switch (code) {
    case 40:
    case 41:
    case 44:
    case 50:
        std::fputc('\n', st.out);
        // Dumped or not, the data end at the same place: these carry no pad byte.
        if (st.opt.udt)
            print_hex(st, fp, n, false);
        else
            step_bytes(st, fp, n);
        break;
    case 43:
        print_chars(st, fp, len);
        break;
    case 45: {
        signed char first = 0;
        if (n > 0 && !take_bytes(st, fp, &first, 1))
            return;
        std::fprintf(st.out, "%x\n", static_cast<int>(first));
        // Just the first byte is shown, but the whole declared length is consumed so that the next
        // field starts in the right place.
        if (n > 1)
            step_bytes(st, fp, n - 1);
        break;
    }
    default:
        break;
    }
}

// A name field of a type description: its length, cut to the field, and its bytes.
void print_type_name(dump_state &st, const char *label, const char *field, int16_t len)
{
    // The precision keeps the output within 128 characters, while the brackets show the length as
    // received: 200 prints up to 128 characters and then [200].
    const int shown = len < 0 ? 0 : (len > 128 ? 128 : len);
    std::fprintf(st.out, "%s\"%*.*s\" [%d]\n", label, shown, shown, field, len);
}

// Prints a loaded collection: its header and type rows unless output is minimal, and its data as a
// dump in both modes. The structure stays the caller's to free.
void print_collection(dump_state &st, const _vlm_collection_struct *c)
{
    if (!min_mode(st)) {
        std::fprintf(st.out, "\t\t\tHandle.....: %hd\n", static_cast<short>(c->cl_handle));
        std::fprintf(st.out, "\t\t\tData length: %hd\n", static_cast<short>(c->cl_datalen));
        std::fprintf(st.out, "\t\t\tFlags......: %hd\n", static_cast<short>(c->cl_flags));
        std::fprintf(st.out, "\t\t\tType length: %hd\n", static_cast<short>(c->cl_typelen));
    }
    // The description the value was received with, while its message is a reply.
    const bool reply = st.current_code >= 0 && st.current_code < message_codes && st.reply_pending[st.current_code];
    const vlm_cltypeinfo_struct *ti = c->cl_typeinfo != nullptr && !reply ? c->cl_typeinfo : c->cl_svr_typeinfo;
    if (ti != nullptr && !min_mode(st)) {
        std::fprintf(st.out, "\t\t\tType id....: %hd\n", static_cast<short>(ti->clt_typeid));
        print_type_name(st, "\t\t\tType name..: ", ti->clt_typename, ti->clt_namelen);
        std::fprintf(st.out, "\t\t\t# of type info rows..: %hd\n", ti->clt_numrows);
        for (int i = 0; i < ti->clt_numrows; ++i) {
            const vlm_typerow_struct &r = ti->clt_rows[i];
            std::fprintf(st.out, "\t\t\t    Type info %d)\n", i);
            std::fprintf(st.out, "\t\t\t\tSequence #.: %hd\n", r.seqno);
            std::fprintf(st.out, "\t\t\t\tLevel #....: %hd\n", r.level_no);
            std::fprintf(st.out, "\t\t\t\tParent #...: %hd\n", r.parent_no);
            print_type_name(st, "\t\t\t\tField name.: ", r.fieldname, r.fieldnmlen);
            std::fprintf(st.out, "\t\t\t\tField #....: %hd\n", r.field_no);
            print_type(st, r.type, "\t\t\t\tType #....: ");
            std::fprintf(st.out, "\n\t\t\t\tLength #...: %hd (0x%x)\n", r.length,
                         static_cast<unsigned>(static_cast<uint16_t>(r.length)));
            std::fprintf(st.out, "\t\t\t\tExtend ID..: %hd\n", static_cast<short>(r.xid));
            std::fprintf(st.out, "\t\t\t\tFlags......: %hd\n", static_cast<short>(r.flags));
            print_type_name(st, "\t\t\t\tXType name.: ", r.xtype_name, r.xtype_nm_len);
            print_type_name(st, "\t\t\t\tXType owner: ", r.xtype_owner_name, r.xtype_owner_len);
            std::fprintf(st.out, "\t\t\t\talignment..: %hd\n", r.alignment);
            std::fprintf(st.out, "\t\t\t\tsource type: %hd\n", static_cast<short>(r.sourcetype));
        }
    }
    const auto *b = reinterpret_cast<const unsigned char *>(c->cl_val.cldata);
    // Missing data or a length of 0 or less gives an empty dump, just the heading between its
    // rules, and b is not touched.
    dump_bytes(st, b, b != nullptr && c->cl_datalen > 0 ? static_cast<uint32_t>(c->cl_datalen) : 0);
}

// Prints one value by its type code. Each case reads the layout of its own type, since the bytes
// carry no mark of where a value ends.
void print_value(dump_state &st, field_pos &fp, uint16_t word, int16_t indicator, int16_t precision)
{
    std::fprintf(st.out, "%sIndicator: %s\n", tabs3, indicator == -1 ? "NULL" : "NOT NULL");
    std::fprintf(st.out, "%sPrecision: 0x%x\n", tabs3, static_cast<unsigned>(static_cast<uint16_t>(precision)));
    // A NULL value has no data in the message, so nothing may be read for it.
    if (indicator == -1)
        return;
    // A word with bit 0x8000 is read as a collection, whatever code its low byte holds.
    const int code = (word & 0x8000) != 0 ? 19 : word & 0xFF;
    std::fprintf(st.out, "%sData.....: ", tabs3);
    // Sized for the largest fixed value read into it, the 10 bytes of codes 17 and 18.
    unsigned char b[10];
    switch (code) {
    case 0:
    case 13:
    case 15:
    case 16: {
        int16_t n = 0;
        // The length is taken as unsigned, so 0x9C40 means 40000 bytes and not a negative count.
        if (take_short(st, fp, &n))
            print_chars(st, fp, static_cast<uint16_t>(n));
        return;
    }
    case 1: {
        int16_t v = 0;
        if (take_short(st, fp, &v))
            std::fprintf(st.out, "%hd\n", v);
        return;
    }
    case 2:
    case 6: {
        int32_t v = 0;
        if (take_long(st, fp, &v))
            std::fprintf(st.out, "%ld\n", static_cast<long>(v));
        return;
    }
    case 3:
        if (take_bytes(st, fp, b, 8))
            std::fprintf(st.out, "%g\n", load_double(st, b));
        return;
    case 4:
        if (take_bytes(st, fp, b, 4))
            std::fprintf(st.out, "%g\n", static_cast<double>(load_float(st, b)));
        return;
    case 5:
    case 8:
    case 10:
    case 14: {
        int16_t n = 0;
        if (!take_short(st, fp, &n))
            return;
        const int32_t len = static_cast<uint16_t>(n);
        // packed holds decimal_bytes_max bytes, so this check has to come before the read into it.
        if (len > decimal_bytes_max) {
            // More than a packed DECIMAL holds: the bytes as they are.
            print_hex(st, fp, static_cast<uint32_t>(len));
            return;
        }
        char packed[decimal_bytes_max];
        if (!take_bytes(st, fp, packed, static_cast<size_t>(len)))
            return;
        skip_pad(st, fp, static_cast<size_t>(len));
        dec_t d{};
        char text[80] = {};
        // dectoasc fills the buffer with trailing blanks and adds no NUL. Hence one byte is held
        // back for the terminator, and ldchar then removes the blanks.
        if (lddecimal(packed, len, &d) != 0 || dectoasc(&d, text, 79, -1) != 0) {
            std::fprintf(st.out, "\n");
            return;
        }
        text[79] = '\0';
        char trimmed[80] = {};
        ldchar(text, 79, trimmed);
        std::fprintf(st.out, "%s\n", trimmed);
        return;
    }
    case 7: {
        int32_t day = 0;
        if (!take_long(st, fp, &day))
            return;
        // If the day number can't be converted, an empty line is printed; its 4 bytes have been
        // consumed either way.
        char text[VLM_DATE_TEXT_SIZE] = {};
        if (rdatestr(day, text) != 0)
            text[0] = '\0';
        std::fprintf(st.out, "%s\n", text);
        return;
    }
    case 9:
        return;
    case 11:
    case 12:
        std::fputc('\n', st.out);
        // Both branches move on by the same 56 bytes, so the option changes just the output.
        if (st.opt.blob)
            print_hex(st, fp, 56, false);
        else
            step_bytes(st, fp, 56);
        return;
    case 17:
    case 18: {
        if (!take_bytes(st, fp, b, 10))
            return;
        vlm_int8_t v{};
        char text[80] = {};
        // A failed conversion prints an empty line, and the 10 bytes are already behind the
        // position.
        if (ldint8(reinterpret_cast<const char *>(b), &v) != 0 || vlm_int8tostr(&v, text, sizeof text) != 0)
            text[0] = '\0';
        std::fprintf(st.out, "%s\n", text);
        return;
    }
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: {
        std::fputc('\n', st.out);
        int32_t len = 0;
        if (!take_long(st, fp, &len))
            return;
        print_data_length(st, len);
        const size_t n = len > 0 ? static_cast<size_t>(len) : 0;
        // The image with its length word, as the collection loader reads it.  It grows as
        // its bytes arrive, so a length beyond the file costs no more than the file holds.
        std::vector<char> image(4);
        // Puts the length back in front in big-endian order: 300 becomes 00 00 01 2c.
        image[0] = static_cast<char>(len >> 24);
        image[1] = static_cast<char>(len >> 16);
        image[2] = static_cast<char>(len >> 8);
        image[3] = static_cast<char>(len);
        for (size_t got = 0; got < n;) {
            // Reads in steps of 64 KiB: 150000 bytes arrive as 65536, 65536 and 18928. If the
            // trace stops in between, the value is dropped and the vector frees itself.
            const size_t piece = n - got < 65536 ? n - got : 65536;
            image.resize(4 + got + piece);
            if (!take_bytes(st, fp, image.data() + 4 + got, piece))
                return;
            got += piece;
        }
        vlm_collection_t c{};
        if (ldcollection(image.data(), &c, 1, (st.proto.caps & 0x200) != 0 ? 1 : 0, 1, nullptr) == 0) {
            print_collection(st, &c);
            // A successful load leaves memory in c, which has to be released after printing.
            vlm_coll_free(&c);
        } else
            // An image the collection loader does not take: its bytes.
            dump_bytes(st, reinterpret_cast<const unsigned char *>(image.data()) + 4, static_cast<uint32_t>(n));
        return;
    }
    case 40:
    case 41:
    case 43:
    case 44:
    case 45:
    case 50: {
        std::fputc('\n', st.out);
        int32_t len = 0;
        if (!take_long(st, fp, &len))
            return;
        print_data_length(st, len);
        print_xvalue(st, fp, len, code);
        return;
    }
    default:
        std::fprintf(st.out, "Invalid Type in value: %hd\n", static_cast<short>(word));
        return;
    }
}

// Prints count values, each made of a type word, optional names, indicator, precision and data.
// Values have no separators, so the loop ends as soon as st.stop shows that a read failed.
void print_values(dump_state &st, field_pos &fp, int32_t count)
{
    for (int32_t i = 0; i < count && st.stop == stop_kind::none; ++i) {
        int16_t word = 0;
        if (!take_short(st, fp, &word))
            return;
        const auto w = static_cast<uint16_t>(word);
        char label[48];
        std::snprintf(label, sizeof label, "%s%d) Type.....: ", tabs3, static_cast<int>(i));
        print_type(st, w, label);
        const int code = w & 0xFF;
        std::string xname;
        // A peer with capability 0x4 sends an owner and a type name for codes above 18 other than
        // 42, and for any type with flag 0x800. Word 0x802 therefore has both name lengths after
        // it, word 0x002 has neither. Skipping them wrongly would shift all later fields.
        if ((st.proto.caps & 0x4) != 0 && ((code > 18 && code != 42) || (w & 0x800) != 0)) {
            int16_t n = 0;
            if (!take_short(st, fp, &n))
                return;
            if (n > 0)
                print_string(st, fp, n, "\t\t\tOwner Name: ", false);
            if (!take_short(st, fp, &n))
                return;
            if (n > 0)
                print_string(st, fp, n, "\t\t\tExtended Type Name: ", false, &xname);
        }
        int16_t indicator = 0, precision = 0;
        if (!take_short(st, fp, &indicator) || !take_short(st, fp, &precision))
            return;
        uint16_t shown = w;
        // A code 44 value whose type name is a row is read as code 22, with the flags kept: 0x012C
        // becomes 0x0116. print_value then takes it through the collection loader.
        if (code == 44 && names_a_row(xname))
            shown = static_cast<uint16_t>((w & 0xFF00) | 22);
        print_value(st, fp, shown, indicator, precision);
        std::fputc('\n', st.out);
    }
}

// Prints names until a length of 0 closes the list. A length of 0xFFFF is an error mark rather
// than a size; it sets a failing status and ends the whole dump.
void print_dblist(dump_state &st, field_pos &fp)
{
    for (;;) {
        int16_t n = 0;
        if (!take_short(st, fp, &n))
            return;
        const auto len = static_cast<uint16_t>(n);
        if (len == 0)
            return;
        if (len == 0xFFFF) {
            std::fprintf(st.out, "\nERROR: in SQ_DBLIST.\n");
            st.status = 1;
            st.stop = stop_kind::ended;
            return;
        }
        field_text t;
        if (!read_text(st, fp, len, &t))
            return;
        int32_t shown = 0;
        const char *s = shown_text(st, t, &shown);
        std::fprintf(st.out, "\t\t\"%*.*s\" [%d]\n", static_cast<int>(shown), static_cast<int>(shown), s,
                     static_cast<int>(shown));
    }
}

// Prints the server's version text and derives capability bits from it, unless an internal version
// is known; then the bits already set stay as they are.
void set_version_flags(dump_state &st, field_pos &fp)
{
    int16_t n = 0;
    if (!take_short(st, fp, &n))
        return;
    const auto len = static_cast<uint16_t>(n);
    field_text t;
    if (!read_text(st, fp, len, &t))
        return;
    std::fprintf(st.out, "\t\t\"%*.*s\" [%d]\n", static_cast<int>(t.shown), static_cast<int>(t.shown), t.data(),
                 static_cast<int>(t.shown));
    char version[9] = {};
    // At most 8 bytes are copied into 9 zeroed ones, so the text is terminated even when it is
    // shorter or longer than that.
    std::memcpy(version, t.data(), t.shown < 8 ? static_cast<size_t>(t.shown) : 8);
    sqli_version_cut(version);
    if (st.proto.internal_version != 0)
        return;
    const std::string v = version;
    struct row {
        const char *least, *before;
        uint32_t bits;
        bool set;
    } rows[] = {
        {"9.0304", nullptr, 0x29C, false}, {"9.0303", nullptr, 0x9C, false}, {"9.03", nullptr, 0x1D, false},
        {"9.02", nullptr, 0xD, false},     {"9.00", nullptr, 0x5, false},    {"7.30", "7.z", 0x143, false},
        {"7.23", "7.z", 0x43, false},      {"7.22", "7.z", 0x3, false},      {"6.00", nullptr, 0x1, true},
    };
    for (const row &r : rows) {
        if (std::strcmp(v.c_str(), r.least) < 0 || (r.before != nullptr && std::strcmp(v.c_str(), r.before) >= 0))
            continue;
        // The last row replaces the capabilities; the others add their bits to those already set.
        // Below 6.00 no row matches and nothing changes.
        st.proto.caps = r.set ? r.bits : st.proto.caps | r.bits;
        return;
    }
}

// Derives the capabilities from the internal version number alone, dropping the earlier ones.
// Below 300 none remain, and float_mode is left untouched.
void set_internal_flags(dump_state &st)
{
    const int32_t v = st.proto.internal_version;
    st.proto.caps = 0;
    if (v < 300)
        return;
    st.proto.caps = 0x3C;
    const struct {
        int32_t from;
        uint32_t bit;
    } steps[] = {{303, 0x80}, {304, 0x200}, {305, 0x400}, {306, 0x800}, {307, 0x1000},
                 {308, 0x2000}, {309, 0x4000}, {310, 0x8000}};
    // The steps add up: version 305 gets 0x3C, 0x80, 0x200 and 0x400, together 0x6BC.
    for (const auto &s : steps)
        if (v >= s.from)
            st.proto.caps |= s.bit;
    st.proto.float_mode = (v & 0x131) != 0 ? 1 : 0;
}

} // namespace sqlidump
