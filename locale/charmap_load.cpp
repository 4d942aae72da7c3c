// Loading, releasing and reading character maps: the object file's header and symbol lines
// into the character trie and the symbol tables.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lc_charmap.h"
#include "lc_files.h"
#include "lc_support.h"
#include "zq_api.h"

namespace {

// The objects a failed load hands out when it has nothing of its own.
zq_charmap no_memory_map{ZQ_ENOMEM, {}, ZQ_CS_NONE, 0, 0, nullptr, {}, nullptr, nullptr};
// Shared by all failed loads, so that a caller can still read an error number through its handle.
// Neither object is allocated, and is_static keeps zq_cm_unload from freeing them.
zq_charmap not_found_map{ZQ_ENOFILE, {}, ZQ_CS_NONE, 0, 0, nullptr, {}, nullptr, nullptr};

bool is_static(const zq_charmap *cm) { return cm == &no_memory_map || cm == &not_found_map; }

// Lets a character map be passed where the trie lookup expects a locale. It relies on both structs
// agreeing in the fields the callee touches, so a change to the layout of either must keep that.
zq_locale *as_ctx(zq_charmap *cm) { return reinterpret_cast<zq_locale *>(cm); }

constexpr int line_size = 128;

// One line of at most 127 characters without its line end.  0 at the end of the file, -1
// for a longer line (read to its end), else 1.
int read_map_line(zq_in &in, char (&buf)[line_size])
{
    if (in.gets(buf, line_size) == nullptr)
        return 0;
    size_t n = strlen(buf);
    // A missing newline is accepted in a buffer that is not full, as on a last line without one.
    // In a full buffer it means the line goes on, so the rest is skipped and the next call starts
    // on a new line.
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = '\0';
    } else if (n == line_size - 1) {
        in.skip_line();
        return -1;
    }
    // Done after the newline is gone, so a line ending in "\r\n" loses both characters.
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
    return 1;
}

// A cursor over one symbol line.
struct line_cursor {
    const char *p;

    void blanks()
    {
        while (*p == ' ' || *p == '\t')
            ++p;
    }
    // A decimal number as strtol reads one (white space, a sign, digits), within 32 bits.
    bool number(int32_t &out)
    {
        blanks();
        const char *q = p;
        while (zq_is_space(static_cast<unsigned char>(*q)))
            ++q;
        bool negative = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        if (*q < '0' || *q > '9')
            return false;
        int64_t v = 0;
        // The digits are all consumed, but v stops growing once it passes INT32_MAX. It therefore
        // stays at or below 21474836479, and the 64-bit sum cannot overflow however long the
        // number is.
        for (; *q >= '0' && *q <= '9'; ++q)
            if (v <= INT32_MAX)
                v = v * 10 + (*q - '0');
        if (negative)
            v = -v;
        if (v > INT32_MAX || v < INT32_MIN)
            return false;
        // The cursor moves past the number only on success; a failure leaves it where the blanks
        // ended.
        p = q;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool token(char *out, size_t size)
    {
        blanks();
        size_t n = 0;
        while (p[n] != '\0' && p[n] != ' ' && p[n] != '\t')
            ++n;
        // size counts the terminator, so a token of size - 1 characters is the longest that fits.
        // A longer one is refused, not cut.
        if (n == 0 || n >= size)
            return false;
        memcpy(out, p, n);
        out[n] = '\0';
        p += n;
        return true;
    }
    // Up to two hexadecimal digits after optional blanks.
    bool hexbyte(unsigned char &out)
    {
        blanks();
        int v = 0;
        int digits = 0;
        // Stopping after two digits lets bytes stand without separators: "8140" gives 8 * 16 + 1 =
        // 0x81 on one call and 0x40 on the next. A single digit followed by a blank is also a
        // byte.
        while (digits < 2) {
            char c = *p;
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                break;
            v = v * 16 + d;
            ++p;
            ++digits;
        }
        out = static_cast<unsigned char>(v);
        return digits > 0;
    }
};

// One parsed line. Only kind 'r' fills first_number and count; a single symbol keeps the defaults
// 0 and 1.
struct symbol_line {
    char kind;
    char name[ZQ_SYM_NAME_SIZE];
    int32_t first_number = 0;
    int32_t count = 1;
    zq_bytes bytes{};
};

// Parses "kind number name [first count] length bytes..."; false for a malformed line.
bool parse_symbol(const char *text, symbol_line &out)
{
    // "s 5 A 1 41" gives the name A with the one byte 0x41, and the 5 is read but dropped. Text
    // after the last byte is not looked at.
    line_cursor c{text};
    out.kind = *c.p;
    if (out.kind != 's' && out.kind != 'r')
        return false;
    ++c.p;
    int32_t ignored = 0;
    if (!c.number(ignored) || !c.token(out.name, 71))
        return false;
    if (out.kind == 'r' && (!c.number(out.first_number) || !c.number(out.count) ||
                            out.first_number < 0 || out.count < 1))
        return false;
    // Checked before the loop below uses the length as its bound for storing bytes.
    if (!c.number(out.bytes.len) || out.bytes.len < 1 || out.bytes.len > 4)
        return false;
    for (int32_t i = 0; i < out.bytes.len; ++i)
        if (!c.hexbyte(out.bytes.b[i]))
            return false;
    if (out.kind == 'r') {
        // A range never wraps past the last sequence of its length.
        uint64_t last = uint64_t{zq_bytes_value(&out.bytes)} + static_cast<uint64_t>(out.count) - 1;
        // For one byte the bound is 256: a range from 0xF0 with count 16 ends at 255 and passes,
        // while count 17 ends at 256 and is refused. The 64-bit sum keeps four-byte ranges from
        // wrapping.
        if (last >= (uint64_t{1} << (8 * out.bytes.len)))
            return false;
    }
    return true;
}

// A bucket mixes single symbols, ranges and different names with the same hash, so both kind and
// name must match. The search runs from the last entry backwards.
zq_symentry *find_range_entry(zq_dlist &bucket, const char *name)
{
    for (zq_dlist_node *n = bucket.last; n != nullptr; n = n->prev) {
        auto *e = static_cast<zq_symentry *>(n->payload);
        if (e->kind == ZQ_SYM_RANGE && strcmp(e->name, name) == 0)
            return e;
    }
    return nullptr;
}

// Adds one parsed line to the trie and the tables; the error number, or 0.
int32_t add_symbol(zq_charmap *cm, const symbol_line &s)
{
    if (s.kind == 's') {
        zq_symentry e{};
        e.kind = ZQ_SYM_SINGLE;
        memcpy(e.name, s.name, sizeof e.name);
        e.bytes = s.bytes;
        // A single symbol is entered under its name and under its bytes; a range, further down,
        // goes into the name table only and is also kept in cm->ranges.
        if (zq_dlist_append(&cm->name_table[zq_sym_name_hash(s.name)], &e, sizeof e) == nullptr ||
            zq_dlist_append(&cm->byte_table[zq_sym_bytes_hash(&s.bytes)], &e, sizeof e) ==
                nullptr)
            return ZQ_ENOMEM;
        // A sequence that conflicts with a character already there adds nothing.
        if (zq_mbtree_insert(cm->chars, s.bytes.b, s.bytes.len, nullptr) != 0 &&
            cm->chars->status == ZQ_ENOMEM)
            return ZQ_ENOMEM;
        return 0;
    }
    zq_symrange r{};
    r.count = s.count;
    r.first = s.bytes;
    r.first_number = s.first_number;
    memcpy(r.name_template, s.name, sizeof r.name_template);
    if (zq_dlist_insert(&cm->ranges, nullptr, &r, sizeof r) == nullptr)
        return ZQ_ENOMEM;
    // Each sequence of the range becomes a character of the trie: first byte 0x61 with count 3
    // inserts 0x61, 0x62 and 0x63. The work grows with count.
    for (int32_t i = 0; i < s.count; ++i) {
        zq_bytes seq{};
        zq_bytes_add(&s.bytes, i, &seq);
        if (zq_mbtree_insert(cm->chars, seq.b, seq.len, nullptr) != 0 &&
            cm->chars->status == ZQ_ENOMEM)
            return ZQ_ENOMEM;
    }
    zq_dlist &bucket = cm->name_table[zq_sym_name_hash(s.name)];
    // Ranges that share a name template collect under one entry, whose own bytes stay those of the
    // first range loaded.
    if (zq_symentry *e = find_range_entry(bucket, s.name); e != nullptr)
        return zq_dlist_insert(&e->ranges, nullptr, &r, sizeof r) != nullptr ? 0 : ZQ_ENOMEM;
    zq_symentry e{};
    e.kind = ZQ_SYM_RANGE;
    memcpy(e.name, s.name, sizeof e.name);
    e.bytes = s.bytes;
    if (zq_dlist_insert(&e.ranges, nullptr, &r, sizeof r) == nullptr)
        return ZQ_ENOMEM;
    if (zq_dlist_append(&bucket, &e, sizeof e) == nullptr) {
        // Until the append succeeds, no table reaches this range list, so it has to be released
        // here. Afterwards free_table releases it through the entry.
        zq_dlist_free(&e.ranges);
        return ZQ_ENOMEM;
    }
    return 0;
}

void free_table(zq_dlist *table)
{
    if (table == nullptr)
        return;
    for (int32_t i = 0; i < ZQ_SYM_BUCKETS; ++i) {
        for (zq_dlist_node *n = table[i].last; n != nullptr; n = n->prev) {
            auto *e = static_cast<zq_symentry *>(n->payload);
            // A range entry owns a list of its own, which must go before the bucket that holds the
            // entry is freed.
            if (e->kind == ZQ_SYM_RANGE)
                zq_dlist_free(&e->ranges);
        }
        zq_dlist_free(&table[i]);
    }
    zq_mem_free(table);
}

zq_dlist *new_table()
{
    auto *t = static_cast<zq_dlist *>(zq_mem_alloc(sizeof(zq_dlist) * ZQ_SYM_BUCKETS));
    // The buckets are cleared one by one before use, because the appends and free_table expect
    // valid lists. A null return is left for zq_cm_load to check.
    if (t != nullptr)
        for (int32_t i = 0; i < ZQ_SYM_BUCKETS; ++i)
            zq_dlist_clear(&t[i]);
    return t;
}

// Releases only the trie and clears the pointer, so that zq_cm_unload does not free it twice. The
// map itself stays with the caller, who reads the error from it and must still unload it.
int32_t load_fail(zq_charmap *cm, int32_t err)
{
    cm->error = err;
    zq_mbtree_free(cm->chars);
    cm->chars = nullptr;
    return -1;
}

} // namespace

// A plain byte sum, so the order of letters does not matter: "ab" and "ba" both sum to 195 and
// share a bucket, and a lookup must compare names. Reading bytes as unsigned keeps the index from
// going negative.
int32_t zq_sym_name_hash(const char *name)
{
    uint32_t sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p)
        sum += *p;
    return static_cast<int32_t>(sum % ZQ_SYM_BUCKETS);
}

int32_t zq_sym_bytes_hash(const zq_bytes *seq)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < seq->len && i < 4; ++i)
        sum += seq->b[i];
    return static_cast<int32_t>(sum % ZQ_SYM_BUCKETS);
}

extern "C" {

VLM_API int32_t zq_cm_load(zq_charmap **handle, const char *spec, const char *registry,
                           const char *dir)
{
    if (handle == nullptr)
        return -1;
    if (spec == nullptr) {
        *handle = &not_found_map;
        return -1;
    }
    auto *cm = static_cast<zq_charmap *>(zq_mem_alloc(sizeof(zq_charmap)));
    if (cm == nullptr) {
        *handle = &no_memory_map;
        return -1;
    }
    *cm = zq_charmap{0, {}, ZQ_CS_NONE, 0, 0, nullptr, {}, nullptr, nullptr};

    uint16_t csnum = zq_lc_spec2cs_num(nullptr, spec, registry);
    char number_name[16];
    const char *name = spec;
    // A spec that resolves to a code set number is looked up by that number in four hex digits,
    // 850 becoming "0352.cmo"; otherwise the spec itself is the file name.
    if (csnum != ZQ_CS_NONE) {
        snprintf(number_name, sizeof number_name, "%.4x.cmo", csnum);
        name = number_name;
    }
    FILE *stream = dir != nullptr ? zq_open_in_dir(nullptr, dir, name, 0)
                                  : zq_open_object(nullptr, name, ZQ_CM_DIRWORD, ZQ_CM_VERSION);
    // The handle has not been given the new map yet, so it is freed here and the shared object is
    // returned. From the assignment to the handle on, failures go through load_fail instead.
    if (stream == nullptr) {
        zq_mem_free(cm);
        *handle = &not_found_map;
        return -1;
    }
    cm->csnum = csnum;
    *handle = cm;
    cm->chars = zq_mbtree_create(2, 0, nullptr);
    cm->name_table = new_table();
    cm->byte_table = new_table();
    zq_in in;
    bool loaded = in.load(stream);
    _zq_ext_fclose(stream);
    // Everything is created and the stream closed before this single test, so no failure path
    // leaves the file open. Whatever was allocated hangs on cm and goes with zq_cm_unload.
    if (!loaded || cm->chars == nullptr || cm->name_table == nullptr || cm->byte_table == nullptr)
        return load_fail(cm, ZQ_ENOMEM);

    zq_cm_header h{};
    int32_t err = 0;
    if (zq_cm_read_header(in, &h, &err) != 1)
        return load_fail(cm, err != 0 ? err : ZQ_EBADOBJ);
    memcpy(cm->csname, h.codeset, sizeof cm->csname);
    cm->csname[sizeof cm->csname - 1] = '\0';
    cm->source_version = h.source_version;
    cm->compiler_version = h.compiler_version;

    char line[line_size];
    read_map_line(in, line); // the line after the header carries nothing
    for (int got; (got = read_map_line(in, line)) != 0;) {
        symbol_line s{};
        // An overlong line and an empty one both end the load: the first arrives as -1, the second
        // has no kind letter for parse_symbol.
        if (got < 0 || !parse_symbol(line, s))
            return load_fail(cm, ZQ_EBADOBJ);
        if (int32_t e = add_symbol(cm, s); e != 0)
            return load_fail(cm, e);
    }
    return 0;
}

// Also the way to release a map whose load failed. The shared error objects are passed over, so a
// caller may unload whatever handle it was given.
VLM_API void zq_cm_unload(zq_charmap *cm)
{
    if (cm == nullptr || is_static(cm))
        return;
    zq_mbtree_free(cm->chars);
    zq_dlist_free(&cm->ranges);
    free_table(cm->name_table);
    free_table(cm->byte_table);
    zq_mem_free(cm);
}

VLM_API int32_t zq_cm_mblen(zq_charmap *cm, const unsigned char *s, int32_t n)
{
    if (s == nullptr)
        return 0;
    if (cm == nullptr)
        return -1;
    int32_t len = 0;
    if (zq_mbtree_nvalue(s, cm->chars, n, &len, as_ctx(cm)) == nullptr)
        return -1;
    return len;
}

VLM_API int32_t zq_mb_cm_max(zq_charmap *cm)
{
    return cm != nullptr && cm->chars != nullptr ? zq_mbtree_maxlen(cm->chars) : 0;
}

// Without a trie the minimum is ZQ_MB_MAX and the maximum in zq_mb_cm_max is 0, so a minimum above
// the maximum marks a map with no characters loaded.
VLM_API int32_t zq_mb_cm_min(zq_charmap *cm)
{
    return cm != nullptr && cm->chars != nullptr ? zq_mbtree_minlen(cm->chars) : ZQ_MB_MAX;
}

// The pointer leads into the map itself and is dead once the map is unloaded.
VLM_API const char *zq_cm_csname(zq_charmap *cm) { return cm != nullptr ? cm->csname : nullptr; }

VLM_API int32_t zq_cm_cmpver(zq_charmap *cm) { return cm != nullptr ? cm->compiler_version : 0; }

VLM_API int32_t zq_cm_srcver(zq_charmap *cm) { return cm != nullptr ? cm->source_version : 0; }

} // extern "C"
