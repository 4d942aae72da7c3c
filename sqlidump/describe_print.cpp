// The field list of a describe: its records (the extended layout with type names when the
// peer sends extended type data, else the plain one of 8 bytes a field) and the string table
// of the field names after them.  Names come from the table one after another and are read
// only inside it.
#include <cstring>
#include <string>

#include "oslib/crt_vector.h"
#include "sqlidump/sqlidump.h"

namespace sqlidump {

namespace {

// One field as either layout delivers it. The plain layout fills only index, offset, type and
// length; the other members keep their zero and null defaults. Offset and length are 32 bits wide
// because the extended layout sends them as longs, and the plain shorts are widened into them.
struct field_record {
    uint16_t index = 0;
    int32_t offset = 0;
    uint16_t type = 0;
    int32_t xid = 0;
    int16_t owner_len = 0;
    char *owner = nullptr;
    int16_t xname_len = 0;
    char *xname = nullptr;
    int16_t by_ref = 0;
    int16_t alignment = 0;
    int32_t source_type = 0;
    int32_t length = 0;
};

// Everything print_describe allocates, released together.
struct describe_memory {
    field_record *fields = nullptr;
    int32_t count = 0;
    char *table = nullptr;
    ~describe_memory()
    {
        // count covers the records that were constructed, including those not read yet, whose name
        // pointers are still null. That is why a describe broken off halfway can be released here
        // as well.
        for (int32_t i = 0; fields != nullptr && i < count; ++i) {
            crtv_free(fields[i].owner);
            crtv_free(fields[i].xname);
        }
        crtv_free(fields);
        crtv_free(table);
    }
};

// How a read of one record ended. print_describe turns no_memory into -1 but stopped into 0,
// because a stopped read has already left its reason in st.stop.
enum class got { ok, stopped, no_memory };

// A name of len bytes with its pad byte, into a new NUL-terminated block (null for 0).
got take_name(dump_state &st, field_pos &fp, int16_t len, char **out)
{
    if (len <= 0)
        return got::ok;
    *out = static_cast<char *>(crtv_malloc(static_cast<size_t>(len) + 1));
    // The block is stored in the record before its bytes are read, so if the read stops,
    // describe_memory still finds and frees it.
    if (*out == nullptr)
        return got::no_memory;
    if (!take_bytes(st, fp, *out, static_cast<size_t>(len)))
        return got::stopped;
    (*out)[len] = '\0';
    // An odd length is followed by one pad byte: a name of 5 bytes takes 6 in the trace, one of 4
    // takes just 4.
    skip_pad(st, fp, static_cast<size_t>(len));
    return got::ok;
}

// Reads one record in wire order, each name directly after its own length. On any result but ok
// the record is partly filled, with the names already read owned by it.
got take_extended(dump_state &st, field_pos &fp, field_record *r)
{
    int16_t s = 0;
    if (!take_short(st, fp, &s))
        return got::stopped;
    // Shorts arrive signed. The cast keeps the same 16 bits, so an index or type word with its top
    // bit set does not become negative.
    r->index = static_cast<uint16_t>(s);
    if (!take_long(st, fp, &r->offset) || !take_short(st, fp, &s))
        return got::stopped;
    r->type = static_cast<uint16_t>(s);
    if (!take_long(st, fp, &r->xid) || !take_short(st, fp, &r->owner_len))
        return got::stopped;
    got g = take_name(st, fp, r->owner_len, &r->owner);
    if (g != got::ok)
        return g;
    if (!take_short(st, fp, &r->xname_len))
        return got::stopped;
    if ((g = take_name(st, fp, r->xname_len, &r->xname)) != got::ok)
        return g;
    if (!take_short(st, fp, &r->by_ref) || !take_short(st, fp, &r->alignment) ||
        !take_long(st, fp, &r->source_type) || !take_long(st, fp, &r->length))
        return got::stopped;
    return got::ok;
}

// Reads the four shorts into locals first, so the record is changed only when all of them have
// arrived.
got take_plain(dump_state &st, field_pos &fp, field_record *r)
{
    int16_t index = 0, offset = 0, type = 0, length = 0;
    if (!take_short(st, fp, &index) || !take_short(st, fp, &offset) || !take_short(st, fp, &type) ||
        !take_short(st, fp, &length))
        return got::stopped;
    r->index = static_cast<uint16_t>(index);
    r->offset = offset;
    r->type = static_cast<uint16_t>(type);
    r->length = length;
    return got::ok;
}

// The next name of the table from *at, bounded by the table; *at moves past its NUL.
std::string next_name(const char *table, int32_t size, int32_t *at)
{
    // With no table, or after its last name, the result is an empty name and the field is still
    // listed.
    if (table == nullptr || *at >= size)
        return {};
    const char *start = table + *at;
    // The search stops at the end of the table, so a last name without a NUL is cut there. For a
    // table of 8 bytes holding id, NUL, name, NUL, the first call takes 2 bytes and moves *at to
    // 3, the second takes 4 and moves it to 8, and a third returns empty.
    const auto *nul = static_cast<const char *>(std::memchr(start, '\0', static_cast<size_t>(size - *at)));
    const size_t n = nul != nullptr ? static_cast<size_t>(nul - start) : static_cast<size_t>(size - *at);
    *at += static_cast<int32_t>(n) + 1;
    return std::string(start, n);
}

// A name as shown: converted when conversion applies.
std::string shown_name(dump_state &st, const std::string &name)
{
    if (name.empty())
        return name;
    // The converted text sits in st.conv, which the next conversion reuses, so it is copied out. A
    // result of 0 or less means nothing was converted and the name is shown as it came.
    const int32_t n = conv_text_todb(st, name.data(), static_cast<int32_t>(name.size()));
    return n > 0 ? std::string(st.conv.data, static_cast<size_t>(n)) : name;
}

} // namespace

// Reads every record and the string table before printing anything, because the names come after
// the records that need them. Returns -1 when memory runs out, otherwise 0, also when the trace
// ends or changes direction partway; in that case no field is printed.
int print_describe(dump_state &st, field_pos &fp, int32_t count, int32_t table_size)
{
    describe_memory mem;
    const bool extended = (st.proto.caps & 0x4) != 0 && count > 0;
    if (count > 0) {
        mem.fields = static_cast<field_record *>(crtv_malloc(sizeof(field_record) * static_cast<size_t>(count)));
        if (mem.fields == nullptr)
            return -1;
        // The block is raw memory, so each record is constructed before count is set. The
        // destructor of mem would otherwise free name pointers that were never initialized.
        for (int32_t i = 0; i < count; ++i)
            new (&mem.fields[i]) field_record{};
        mem.count = count;
        for (int32_t i = 0; i < count; ++i) {
            const got g = extended ? take_extended(st, fp, &mem.fields[i]) : take_plain(st, fp, &mem.fields[i]);
            if (g == got::no_memory)
                return -1;
            if (g == got::stopped)
                return 0;
        }
    }
    // A negative table size counts as no table; the fields are then listed with empty names.
    const int32_t size = table_size > 0 ? table_size : 0;
    if (size > 0) {
        mem.table = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
        if (mem.table == nullptr)
            return -1;
        if (!take_bytes(st, fp, mem.table, static_cast<size_t>(size)))
            return 0;
    }
    // Minimal output leaves only here, after all reads, so that fp stands behind the describe for
    // whatever is read next.
    if (st.opt.min)
        return 0;
    int32_t at = 0;
    for (int32_t j = 0; j < count; ++j) {
        const field_record &r = mem.fields[j];
        const std::string name = next_name(mem.table, size, &at);
        // Extended fields are numbered from 0 with a blank line before all but the first; plain
        // ones from 1 with a blank line after all but the last.
        if (extended) {
            if (j > 0)
                std::fputc('\n', st.out);
            std::fprintf(st.out, "\t\t%d) Field '%s'\n", static_cast<int>(j), shown_name(st, name).c_str());
            std::fprintf(st.out, "\t\t\tIndex into string table: %d\n", static_cast<int>(r.index));
            std::fprintf(st.out, "\t\t\tStarting offset in tuple: %ld\n", static_cast<long>(r.offset));
            print_type(st, r.type, "\t\t\tType....................: ");
            std::fprintf(st.out, "\n\t\t\tExtended ID: %ld\n", static_cast<long>(r.xid));
            std::fprintf(st.out, "\t\t\tOwner Name Length: %hd\n", r.owner_len);
            // A positive length guarantees a block here, since a failed allocation or read has
            // already returned.
            if (r.owner_len > 0)
                std::fprintf(st.out, "\t\t\tOwner Name: %s\n", shown_name(st, r.owner).c_str());
            std::fprintf(st.out, "\t\t\tExtended Type Name Length: %hd\n", r.xname_len);
            if (r.xname_len > 0)
                std::fprintf(st.out, "\t\t\tExtended Type Name: %s\n", shown_name(st, r.xname).c_str());
            std::fprintf(st.out, "\t\t\tPass By Reference Flag: %hd\n", r.by_ref);
            std::fprintf(st.out, "\t\t\tAlignment: %hd\n", r.alignment);
            std::fprintf(st.out, "\t\t\tSource Type for Distinct Type: %ld\n", static_cast<long>(r.source_type));
            std::fprintf(st.out, "\t\t\tLength : %ld (0x%x)\n", static_cast<long>(r.length),
                         static_cast<unsigned>(r.length));
        } else {
            std::fprintf(st.out, "\t\t%d) Field '%s'\n", static_cast<int>(j + 1), name.c_str());
            std::fprintf(st.out, "\t\t\tIndex into string table.: %d\n", static_cast<int>(r.index));
            std::fprintf(st.out, "\t\t\tStarting offset in tuple: %hd\n", static_cast<short>(r.offset));
            print_type(st, r.type, "\t\t\tType....................: ");
            // The hexadecimal form goes through uint16_t to stay within four digits: a length of
            // -1 prints as -1 (0xffff).
            std::fprintf(st.out, "\n\t\t\tLength..................: %hd (0x%x)\n", static_cast<short>(r.length),
                         static_cast<unsigned>(static_cast<uint16_t>(r.length)));
            if (j + 1 < count)
                std::fputc('\n', st.out);
        }
    }
    std::fflush(st.out);
    return 0;
}

} // namespace sqlidump
