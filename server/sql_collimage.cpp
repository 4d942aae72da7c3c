// The image of a collection or row value (header, type rows, handle, data length, flags,
// element data), the element data's two layouts and its nested-element envelopes, and the
// literals that write element data and that element data reads as.  Written from the
// layouts alone, apart from the client's collection library, so that golden bytes pin both.
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sql_colltype.h"
#include "sql_engine.h"

namespace vs {

namespace {

// put_image writes this bit into the flags word of a NULL value. read_image takes a value as NULL
// when either this bit or coll_isnull is set.
constexpr uint32_t image_null_flag = 0x80000000u;
constexpr uint32_t coll_isnull = 0x4;

// Appends the low 16 bits, high byte first. Bits above them are lost without notice, so callers
// have to keep lengths and counts within 16 bits.
void put16(std::string *o, int32_t v)
{
    o->push_back(static_cast<char>((v >> 8) & 0xFF));
    o->push_back(static_cast<char>(v & 0xFF));
}
void put32(std::string *o, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        o->push_back(static_cast<char>((v >> s) & 0xFF));
}
// The cast to int16_t makes the word signed: FF FF reads as -1, not 65535. Length and count checks
// therefore also test for negative values, and read_image masks type and flags back to 16 bits.
int32_t get16(const unsigned char *p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }
uint32_t get32(const unsigned char *p)
{
    // Each byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted by
    // 24 as an int would run into the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Big-endian fields written into room already made for them.
struct image_writer {
    // The next byte to write. Each method moves it forward and none checks for an end, so the
    // caller must have made room for the exact total beforehand.
    char *p;
    void u16(int32_t v)
    {
        p[0] = static_cast<char>((v >> 8) & 0xFF);
        p[1] = static_cast<char>(v & 0xFF);
        p += 2;
    }
    void u32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            *p++ = static_cast<char>((v >> s) & 0xFF);
    }
    // An identifier's length and its field of n bytes, zero-filled.
    void name(const std::string &s, size_t n)
    {
        // A name longer than its field is cut to n bytes, and the length written is that of the
        // cut name. The field thus takes 2 + n bytes whatever the name, and read_image's test that
        // a length is at most n holds.
        const size_t k = s.size() < n ? s.size() : n;
        u16(static_cast<int32_t>(k));
        std::memcpy(p, s.data(), k);
        std::memset(p + k, 0, n - k);
        p += n;
    }
};

// The form element data packs its scalars in: big-endian floats, VARCHAR at its length.
wire_form element_form()
{
    // Packing and unpacking both have to use this form. With different forms on the two sides, the
    // byte counts compared in check_data would no longer agree.
    wire_form f;
    f.caps = cap_float_big;
    f.varchar_actual = true;
    return f;
}

col_type scalar_of(const type_row &r) { return {r.code(), r.length}; }

// The scalar types an element may have.
bool element_code(int32_t c)
{
    // The codes from t_char to t_nvarchar are taken as a range with exceptions, so a new code
    // inside that range is accepted unless it is excluded here. read_image refuses an image with a
    // scalar row that fails this test.
    return (c >= t_char && c <= t_nvarchar && c != 9 && c != t_byte && c != t_text && c != t_serial) || c == t_int8 ||
           c == t_lvarchar || c == t_bool;
}

// Types whose storage length is their declared length plus 5. fixed_layout never gives them a
// fixed layout, so their elements are found through the offset table.
bool header_kind(int32_t c) { return c == 40 || c == 41 || c == t_lvarchar || c == t_bool; }

// The storage length of an element of row r in a fixed layout.
size_t storage_length(const type_row &r)
{
    const int32_t c = r.code(), len = r.length;
    if (nested_kind(c))
        return 20;
    // The high byte of the length and its lowest bit decide the size. For example, 0x1002 gives
    // (16 + 0 + 3) / 2 = 9 bytes, while 0x1001 gives (16 + 1 + 3) / 2 = 10.
    if (c == t_decimal || c == t_money || c == t_datetime || c == t_interval)
        return static_cast<size_t>((((len >> 8) & 0xFF) + (len & 1) + 3) / 2);
    if (c == t_varchar || c == t_nvarchar)
        return static_cast<size_t>((len & 0xFF) + 1);
    if (header_kind(c))
        return static_cast<size_t>(len + 5);
    return static_cast<size_t>(len);
}

// Whether the value of rows[from] lays its elements out at a fixed size, and that size.
bool fixed_layout(const type_rows &rows, size_t from, size_t *elsize)
{
    // A ROW has an offset table even when all its fields have a fixed size. The readers and the
    // packers both ask this function for the layout, so a change here changes the written format
    // and the way existing data is read together.
    if (rows[from].code() == t_row || from + 1 >= rows.size())
        return false;
    const type_row &e = rows[from + 1];
    const int32_t c = e.code();
    if (nested_kind(c) || c == t_varchar || c == t_nvarchar || header_kind(c))
        return false;
    *elsize = storage_length(e);
    // A size of zero counts as not fixed, which lets callers take data.size() % elsize without a
    // test of their own.
    return *elsize > 0;
}

// The element rows of rows[from]: the element row of a collection (once per element), the
// field rows of a ROW.
std::vector<size_t> member_rows(const type_rows &rows, size_t from)
{
    // Steps from one direct member to the next by jumping over everything below it. For ROW(a
    // INTEGER, b SET(INTEGER)) the rows are 0 the ROW, 1 a, 2 b and 3 the element of b, and the
    // result for row 0 is {1, 2}.
    std::vector<size_t> m;
    for (size_t k = from + 1; k < subtree_end(rows, from); k = subtree_end(rows, k))
        m.push_back(k);
    return m;
}

// An element's offset and length in bytes, counted from the start of its own value's data and not
// from the start of the image.
struct span {
    size_t at, len;
};

// The elements of a value's data, where each lies.  False, with *why, for data whose
// layout does not hold together.
bool element_spans(const type_rows &rows, size_t from, std::string_view data, std::vector<span> *out,
                   std::string *why)
{
    out->clear();
    size_t elsize = 0;
    // Without an offset table the position follows from the size alone: 12 bytes of 4-byte
    // elements give spans at 0, 4 and 8. Empty data is a valid collection of no elements.
    if (fixed_layout(rows, from, &elsize)) {
        if (data.size() % elsize != 0) {
            *why = "element data of " + std::to_string(data.size()) + " bytes for elements of " +
                   std::to_string(elsize);
            return false;
        }
        for (size_t at = 0; at < data.size(); at += elsize)
            out->push_back({at, elsize});
        return true;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    const size_t n = data.size();
    // Even an empty collection of the varying layout has its -1 word, so fewer than 4 bytes can't
    // be valid.
    if (n < 4) {
        *why = "element data without its offset table";
        return false;
    }
    // Offsets backwards from the end to the -1 word.
    std::vector<uint32_t> offs;
    // The table is stored last offset first, so reading backwards yields the offsets in element
    // order. Elements of 3 and 5 bytes are stored as 8 data bytes, then the words -1, 3, 0. The
    // walk reads 0, then 3, then stops at the -1 word at byte 8.
    size_t at = n;
    for (;;) {
        if (at < 4) {
            *why = "an offset table without its -1 word";
            return false;
        }
        at -= 4;
        const uint32_t w = get32(p + at);
        if (w == 0xFFFFFFFFu)
            break;
        offs.push_back(w);
    }
    const size_t end = at;   // the elements end where the -1 word begins
    for (size_t k = 0; k < offs.size(); ++k) {
        const size_t o = offs[k], next = k + 1 < offs.size() ? offs[k + 1] : end;
        // The first offset has to be 0, the offsets may not decrease and none may pass the end.
        // Each span then lies inside the data and next - o can't wrap. Two equal offsets are
        // allowed and mean an element of length zero.
        if (o > end || next > end || o > next || (k == 0 && o != 0)) {
            *why = "an element offset outside its data";
            return false;
        }
        out->push_back({o, next - o});
    }
    return true;
}

// The envelope padding P at an offset of 8-aligned data.
size_t envelope_pad(size_t off) { return (off + 3) % 8 == 0 ? 3 : 11 - (off + 3) % 8; }

// A shift-and-fold string hash that stops at the first zero byte or after n bytes. For "ab" it
// computes 97 * 16 + 98 = 1650, and 1650 % 211 = 173.
uint32_t strhash(const unsigned char *p, size_t n)
{
    uint32_t h = 0;
    for (size_t i = 0; i < n && p[i] != 0; ++i) {
        // Bytes are added as signed values whatever the platform's plain char is: 0xE9 adds -23,
        // not 233. Adding them unsigned would change the hash of text outside ASCII.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[i])));
        const uint32_t g = h & 0xF0000000u;
        // The top four bits are folded into lower ones and then cleared, so the next shift by 4
        // pushes no set bit out of the word.
        if (g != 0) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    return h % 211;
}

// XORs the data as big-endian words. The bytes 01 02 03 04 05 give 0x01020304 ^ 0x05000000 =
// 0x04020304.
uint32_t wordhash(const unsigned char *p, size_t n)
{
    uint32_t h = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        h ^= get32(p + i);
    if (i < n) {
        // One to three left-over bytes are copied into a zeroed word, which keeps the read inside
        // the data and makes them its high bytes.
        unsigned char t[4] = {};
        for (size_t k = 0; i + k < n; ++k)
            t[k] = p[i + k];
        h ^= get32(t);
    }
    return h;
}

// An envelope of inline data (payload kind 1) at offset off of its parent's data.
void put_envelope(std::string *o, size_t off, std::string_view payload, uint32_t hash)
{
    // The padding puts the payload kind at a multiple of 8 within the parent's data: offset 0
    // gives 8 bytes, offset 5 gives 3, and offset 6 gives 10. These bytes include the length word
    // and the zero byte after it. The off passed in must therefore be the place where the envelope
    // really ends up.
    const size_t pad = envelope_pad(off);
    // The length leaves out its own two bytes. The envelope takes pad + 8 + payload bytes in all,
    // so 12 payload bytes at offset 0 make 28 bytes and the word says 26.
    put16(o, static_cast<int32_t>(payload.size() + pad + 6));
    o->push_back('\0');
    o->append(pad - 3, '\0');
    put32(o, 1);
    put32(o, hash);
    o->append(payload);
}

// Element data from elements already packed: a fixed layout's, or a varying one's with its
// offset table.
std::string lay_out(const std::vector<std::string> &elems, bool fixed)
{
    // Each offset is the size of the data before its element is added, so the first is always 0.
    // The caller has to pass the fixed flag that fixed_layout gives for the same rows, as the data
    // itself doesn't tell the layouts apart.
    std::string d;
    std::vector<uint32_t> offs;
    for (const std::string &e : elems) {
        offs.push_back(static_cast<uint32_t>(d.size()));
        d += e;
    }
    if (fixed)
        return d;
    put32(&d, 0xFFFFFFFFu);
    // The offsets are written last to first, so that element_spans, which starts at the end of the
    // data, meets them in element order.
    for (size_t k = offs.size(); k-- > 0;)
        put32(&d, offs[k]);
    return d;
}

} // namespace

void put_image(std::string *out, const coll_type &t, bool wide, int32_t handle, std::string_view data, bool null)
{
    // A type row takes 30 bytes of numbers and name lengths plus three name fields of n bytes.
    // read_image uses the same figure, so a field added to a row has to change both.
    const size_t n = id_width(wide), row = 30 + 3 * n;
    if (null) {
        // The length word doesn't count itself: id 4, name 2 + n, row count 2, one row, and 12 for
        // handle, data length and flags.
        put32(out, static_cast<uint32_t>(8 + n + row + 12));
        put32(out, 0);
        put16(out, 0);
        out->append(n, '\0');
        // The row count is 0 although one zero row follows. read_image recognises this form by its
        // count together with its exact length.
        put16(out, 0);
        out->append(row, '\0');   // the NULL image's one zero row
        put32(out, static_cast<uint32_t>(handle));
        put32(out, 0);
        put32(out, image_null_flag);
        return;
    }
    // The image is written in place, into room made for all of it at once.
    const size_t total = 12 + n + t.rows.size() * row + 12 + data.size();
    // The image goes after whatever out already holds. The resize may move the buffer, so data
    // must not be a view into out, and w is set up only afterwards. Nothing may be appended to out
    // while w is in use.
    const size_t at = out->size();
    out->resize(at + total);
    image_writer w{out->data() + at};
    // As in the NULL form, the length leaves out its own 4 bytes.
    w.u32(static_cast<uint32_t>(total - 4));
    w.u32(static_cast<uint32_t>(t.id));
    w.name(t.name, n);
    w.u16(static_cast<int32_t>(t.rows.size()));
    for (const type_row &r : t.rows) {
        w.u16(r.seqno);
        w.u16(r.level);
        w.u16(r.parent);
        w.name(r.field, n);
        w.u16(r.field_no);
        w.u16(r.type);
        w.u16(r.length);
        w.u32(static_cast<uint32_t>(r.xid));
        w.u16(r.flags);
        w.name(r.xname, n);
        w.name(r.xowner, n);
        w.u16(r.align);
        w.u32(static_cast<uint32_t>(r.source));
    }
    w.u32(static_cast<uint32_t>(handle));
    w.u32(static_cast<uint32_t>(data.size()));
    w.u32(0);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty())
        std::memcpy(w.p, data.data(), data.size());
}

// Writes an image around type bytes prepared earlier. For the result to equal put_image's, head
// has to hold the bytes from the type id through the last type row, without the length word in
// front.
void put_image_over(std::string *out, const std::string &head, int32_t handle, std::string_view data)
{
    char word[12];
    image_writer w{word};
    w.u32(static_cast<uint32_t>(head.size() + 12 + data.size()));
    out->append(word, 4);
    out->append(head);
    // The buffer is used a second time: it held the 4-byte length, which is already appended, and
    // now takes the 12 bytes that stand between the type rows and the data.
    w.p = word;
    w.u32(static_cast<uint32_t>(handle));
    w.u32(static_cast<uint32_t>(data.size()));
    w.u32(0);
    out->append(word, 12);
    out->append(data);
}

// p points at the type id, just past the image's length word, and len is what that word counts. On
// failure *why is set and *r may be partly filled. Element data is copied but not looked into, so
// its layout is left to check_data.
bool read_image(const unsigned char *p, size_t len, bool wide, image_read *r, std::string *why)
{
    *r = image_read();
    const size_t n = id_width(wide), row = 30 + 3 * n;
    auto cut = [&](const char *what) {
        *why = std::string("a collection image whose ") + what + " reaches past its length";
        return false;
    };
    // This covers the header and the 12 bytes that end every image, so the reads up to the row
    // count need no further test, and len - at below can't wrap.
    if (len < 8 + n + 12)
        return cut("header");
    size_t at = 0;
    r->type_id = static_cast<int32_t>(get32(p));
    const int32_t namelen = get16(p + 4);
    if (namelen < 0 || static_cast<size_t>(namelen) > n)
        return cut("type name");
    r->name.assign(reinterpret_cast<const char *>(p + 6), static_cast<size_t>(namelen));
    const int32_t count = get16(p + 6 + n);
    at = 8 + n;
    if (count < 0 || count > type_rows_max) {
        *why = "a collection image of " + std::to_string(count) + " type rows";
        return false;
    }
    // The NULL image: no rows, one zero row nevertheless.
    const bool null_form = count == 0 && len == at + row + 12;
    // The NULL form has a count of 0 but still carries one row, so its size is counted as one row
    // here and skipped after the loop.
    const size_t rows_bytes = static_cast<size_t>(null_form ? 1 : count) * row;
    // The first comparison has to come first, as it keeps the subtraction in the second from
    // wrapping. Together they ensure that all rows and the 12 bytes after them lie within len.
    if (rows_bytes > len - at || len - at - rows_bytes < 12)
        return cut("type rows");
    // Reads a length word and its name from a field of n bytes. It tests the length only against
    // n, relying on the check above that the complete rows are in range.
    auto name_at = [&](size_t a, std::string *s) {
        const int32_t k = get16(p + a);
        if (k < 0 || static_cast<size_t>(k) > n)
            return false;
        s->assign(reinterpret_cast<const char *>(p + a + 2), static_cast<size_t>(k));
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char *q = p + at;
        type_row t;
        t.seqno = get16(q);
        t.level = get16(q + 2);
        t.parent = get16(q + 4);
        if (!name_at(at + 6, &t.field))
            return cut("field name");
        // Offset within the row just past the three leading numbers (6 bytes) and the field name
        // (2 + n). The later steps are 14 + n, for 12 bytes of numbers plus the extended name, and
        // 2 + n for the owner.
        size_t o = 8 + n;
        t.field_no = get16(q + o);
        // The mask undoes get16's sign extension, so a set top bit doesn't turn the type into a
        // negative number. The length on the next line stays signed.
        t.type = get16(q + o + 2) & 0xFFFF;
        t.length = get16(q + o + 4);
        t.xid = static_cast<int32_t>(get32(q + o + 6));
        t.flags = get16(q + o + 10) & 0xFFFF;
        if (!name_at(at + o + 12, &t.xname))
            return cut("extended type name");
        o += 14 + n;
        if (!name_at(at + o, &t.xowner))
            return cut("extended type owner");
        o += 2 + n;
        t.align = get16(q + o);
        t.source = static_cast<int32_t>(get32(q + o + 2));
        r->rows.push_back(std::move(t));
        at += row;
    }
    if (null_form)
        at += row;
    r->handle = static_cast<int32_t>(get32(p + at));
    const uint32_t d = get32(p + at + 4);
    r->flags = get32(p + at + 8);
    at += 12;
    // The stated data length is compared with what remains instead of being added to at, so a huge
    // value can't overflow. The test after it refuses left-over bytes, so the image has to fill
    // len exactly.
    if (d > len - at)
        return cut("data length");
    if (d != len - at) {
        *why = "a collection image with " + std::to_string(len - at - d) + " bytes after its data";
        return false;
    }
    // A NULL image is accepted at this point, before its type rows are checked as one type. A
    // caller can't assume that a NULL value's rows are well formed, and r->data stays empty.
    r->null = (r->flags & (image_null_flag | coll_isnull)) != 0;
    if (r->null)
        return true;
    if (null_form) {
        *why = "a collection image without type rows";
        return false;
    }
    // The rows make one type: row 0 a collection or ROW, each row at most one level below
    // the one before it, a collection with one element row, a ROW with fields, no rows
    // under a scalar.
    const type_rows &rs = r->rows;
    if (!nested_kind(rs[0].code()) || rs[0].code() == t_collection) {
        *why = "a collection image whose first row is of type " + std::to_string(rs[0].code());
        return false;
    }
    for (size_t i = 0; i < rs.size(); ++i) {
        // Levels count relative to row 0. Levels 0, 1, 2, 1 pass, 0, 2 fails because it skips one,
        // and 0, 1, 0 fails because a second row at the top would begin another type.
        const int32_t lv = rs[i].level - rs[0].level;
        if ((i == 0 ? lv != 0 : lv < 1 || rs[i].level > rs[i - 1].level + 1) || lv > nesting_max) {
            *why = "a collection image whose type row " + std::to_string(i) + " is at no level";
            return false;
        }
        const size_t members = subtree_end(rs, i) == i + 1 ? 0 : member_rows(rs, i).size();
        const int32_t c = rs[i].code();
        // For a nested row the count must be at least one for a ROW and exactly one for a
        // collection. For a scalar row it must be zero.
        if (nested_kind(c) ? (c == t_row ? members == 0 : members != 1) || c == t_collection : members != 0) {
            *why = "a collection image whose type row " + std::to_string(i) + " has " + std::to_string(members) +
                   " rows under it";
            return false;
        }
        if (!nested_kind(c) && !element_code(c)) {
            *why = "a collection image whose type row " + std::to_string(i) + " is of type " + std::to_string(c);
            return false;
        }
    }
    if (subtree_end(rs, 0) != rs.size()) {
        *why = "a collection image with type rows after its type";
        return false;
    }
    r->data.assign(reinterpret_cast<const char *>(p + at), d);
    return true;
}

// Walks the data along the type rows and recurses into nested values. True means that each element
// unpacks as its type, fills its span exactly and isn't NULL where the type forbids it. literal_of
// and data_converter walk data with fewer tests of their own.
bool check_data(const type_rows &rows, size_t from, std::string_view data, std::string *why, int depth)
{
    if (depth > nesting_max) {
        *why = "element data nested deeper than " + std::to_string(nesting_max);
        return false;
    }
    const wire_form f = element_form();
    size_t elsize = 0;
    if (fixed_layout(rows, from, &elsize)) {
        // Elements of one scalar type one after another: each is read where it lies, with
        // the checks of the general walk below and nothing to allocate.
        if (data.size() % elsize != 0) {
            *why = "element data of " + std::to_string(data.size()) + " bytes for elements of " +
                   std::to_string(elsize);
            return false;
        }
        const size_t er = from + 1;
        const type_row &e = rows[er];
        const col_type scalar = scalar_of(e);
        const bool notnull = (e.type & type_notnull) != 0;
        const auto *q = reinterpret_cast<const unsigned char *>(data.data());
        const int32_t c = e.code();
        // The size is tested as well as the code, because the length comes from the type row and
        // may differ from the usual one. Such a row goes through unpack_column below.
        if ((c == t_smallint && elsize == 2) || (c == t_integer && elsize == 4)) {
            // Any bytes are a SMALLINT or an INTEGER: only a NULL of a NOT NULL type is wrong.
            if (notnull)
                for (size_t at = 0; at < data.size(); at += elsize)
                    if (elsize == 2 ? get16(q + at) == -32768 : get32(q + at) == 0x80000000u) {
                        *why = "a NULL element of a NOT NULL type";
                        return false;
                    }
            return true;
        }
        bind_value v;
        std::string what;
        for (size_t at = 0; at < data.size(); at += elsize) {
            size_t used = 0;
            // The unpacked value has to use up the whole element. If fewer bytes were accepted,
            // the unused rest would pass unnoticed.
            if (unpack_column(q + at, elsize, scalar, f, &v, &used, &what) != 0 || used != elsize) {
                *why = "an element that is no " + type_text(rows, er, true) + (what.empty() ? "" : ": " + what);
                return false;
            }
            if (notnull && v.kind == bind_value::null) {
                *why = "a NULL element of a NOT NULL type";
                return false;
            }
        }
        return true;
    }
    std::vector<span> spans;
    if (!element_spans(rows, from, data, &spans, why))
        return false;
    const std::vector<size_t> members = member_rows(rows, from);
    const bool is_row = rows[from].code() == t_row;
    // Equal counts are what make members[k] valid in the loop below. A collection uses members[0]
    // for all its elements instead, which the next test covers.
    if (is_row && spans.size() != members.size()) {
        *why = "a ROW of " + std::to_string(spans.size()) + " fields for " + std::to_string(members.size());
        return false;
    }
    if (members.empty()) {
        *why = "a type without element rows";
        return false;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (size_t k = 0; k < spans.size(); ++k) {
        const size_t er = is_row ? members[k] : members[0];
        const type_row &e = rows[er];
        const unsigned char *q = p + spans[k].at;
        const size_t len = spans[k].len;
        const bool notnull = (e.type & type_notnull) != 0;
        if (nested_kind(e.code())) {
            // A NULL nested element is the three bytes 00 01 01: a length of 1, then two bytes of
            // 1. A real envelope has 0 in its third byte and at least 11 bytes in all, so the two
            // can't be confused.
            if (len == 3 && q[0] == 0 && q[1] == 1 && q[2] == 1) {
                if (notnull) {
                    *why = "a NULL element of a NOT NULL type";
                    return false;
                }
                continue;
            }
            const size_t pad = envelope_pad(spans[k].at);
            // The size test comes first, because it ensures that the length word, the kind and the
            // hash can be read and that len - pad - 8 doesn't wrap. The stored length leaves out
            // its own two bytes, hence the + 2.
            if (len < pad + 8 || static_cast<size_t>(get16(q)) + 2 != len || q[2] != 0) {
                *why = "a nested element whose envelope does not fit it";
                return false;
            }
            const uint32_t kind = get32(q + pad);
            // The low four bits must be 1 or 2 unless bit 0x10 is set: 3 is refused, while 0x13
            // passes.
            if ((kind & 0xF) != 1 && (kind & 0xF) != 2 && (kind & 0x10) == 0) {
                *why = "a nested element of payload kind " + std::to_string(kind & 0xF);
                return false;
            }
            // Offsets start again at 0 inside the nested data. Its alignment still holds within
            // the parent, as the payload itself starts at a multiple of 8.
            if (!check_data(rows, er, std::string_view(data.data() + spans[k].at + pad + 8, len - pad - 8), why,
                            depth + 1))
                return false;
            continue;
        }
        bind_value v;
        size_t used = 0;
        std::string what;
        if (unpack_column(q, len, scalar_of(e), f, &v, &used, &what) != 0 || used != len) {
            *why = "an element that is no " + type_text(rows, er, true) + (what.empty() ? "" : ": " + what);
            return false;
        }
        if (notnull && v.kind == bind_value::null) {
            *why = "a NULL element of a NOT NULL type";
            return false;
        }
    }
    return true;
}

// XORs the element hashes, so the order of elements has no effect: INTEGER elements 1, 2 and 2, 1
// both give 3. Equal elements cancel in pairs, so 5, 5 gives 0. Data whose layout doesn't hold
// together also gives 0.
uint32_t data_hash(const type_rows &rows, size_t from, std::string_view data)
{
    std::vector<span> spans;
    std::string why;
    if (!element_spans(rows, from, data, &spans, &why))
        return 0;
    const std::vector<size_t> members = member_rows(rows, from);
    const bool is_row = rows[from].code() == t_row;
    uint32_t h = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (size_t k = 0; k < spans.size() && !members.empty(); ++k) {
        // The field count hasn't been compared with the spans here, so the modulo keeps the index
        // within the members.
        const type_row &e = rows[is_row ? members[k % members.size()] : members[0]];
        const unsigned char *q = p + spans[k].at;
        const size_t len = spans[k].len;
        switch (e.code()) {
        case t_char:
        case t_varchar:
        case t_nchar:
        case t_nvarchar:
        case t_lvarchar:
            h ^= strhash(q, len);
            break;
        case t_set:
        case t_multiset:
        case t_list:
        case t_row:
            if (len >= 8 && !(len == 3 && q[1] == 1))
                h ^= get32(q + envelope_pad(spans[k].at) + 4);
            break;
        case 40:
        case 41:
            if (len > 5 && q[0] != 1)
                h ^= wordhash(q + 5, len - 5);
            break;
        default:
            h ^= wordhash(q, len);
        }
    }
    return h;
}

// ---- literals ---------------------------------------------------------------------------

namespace {

// A literal read: a collection or ROW with its items, or a scalar (its text, and whether
// it was a string, a number or NULL).
struct literal {
    // code is set for coll and row only, and text for string and number only. A string's text has
    // its quotes removed and doubled quotes made single.
    enum kind_t { coll, row, string, number, null } kind = null;
    int32_t code = 0;
    std::string text;
    std::vector<literal> items;
};

struct literal_reader {
    std::string_view s;
    // The read position, shared by all the methods. After a successful read it stands just past
    // the value, with blanks after it left to the caller.
    size_t i = 0;
    std::string *why;

    void blanks()
    {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) != 0)
            ++i;
    }
    bool fail(const std::string &w)
    {
        *why = w;
        return false;
    }
    // Returns the word in capitals, so keywords match in any case. It doesn't move i, so the
    // caller has to step over the word itself.
    std::string word()
    {
        size_t j = i;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) != 0 || s[j] == '_'))
            ++j;
        std::string w(s.substr(i, j - i));
        for (char &c : w)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return w;
    }

    bool read(literal *l, int depth)
    {
        if (depth > nesting_max)
            return fail("a literal nested deeper than " + std::to_string(nesting_max));
        blanks();
        if (i >= s.size())
            return fail("a value expected at the end of the literal");
        const char c = s[i];
        if (c == '\'') {
            l->kind = literal::string;
            ++i;
            for (;;) {
                if (i >= s.size())
                    return fail("a string without its closing quote");
                if (s[i] == '\'') {
                    // A doubled quote is one quote of the text and doesn't end the string: 'it''s'
                    // reads as it's.
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        l->text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    return true;
                }
                l->text += s[i++];
            }
        }
        if (c == '+' || c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            l->kind = literal::number;
            size_t j = i + (c == '+' || c == '-' ? 1 : 0);
            const size_t digits = j;
            // This finds only how far the number reaches. More than one point gets through, so the
            // text is not yet known to be a number that fits the element.
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) != 0 || s[j] == '.'))
                ++j;
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                ++j;
                if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                    ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) != 0)
                    ++j;
            }
            if (j == digits)
                return fail("a number expected after \"" + std::string(1, c) + "\"");
            // A leading plus is dropped and a minus is kept: "+1.5e3" gives "1.5e3" and "-7" stays
            // "-7".
            l->text = std::string(s.substr(c == '+' ? i + 1 : i, j - (c == '+' ? i + 1 : i)));
            i = j;
            return true;
        }
        const std::string w = word();
        if (w == "NULL") {
            i += 4;
            l->kind = literal::null;
            return true;
        }
        const bool coll = w == "SET" || w == "MULTISET" || w == "LIST";
        if (!coll && w != "ROW")
            return fail(w.empty() ? "\"" + std::string(1, c) + "\" in a literal" : "\"" + w + "\" in a literal");
        i += w.size();
        blanks();
        const char open = coll ? '{' : '(', close = coll ? '}' : ')';
        if (i >= s.size() || s[i] != open)
            return fail(w + " without its \"" + std::string(1, open) + "\"");
        ++i;
        l->kind = coll ? literal::coll : literal::row;
        l->code = w == "SET" ? t_set : w == "MULTISET" ? t_multiset : w == "LIST" ? t_list : t_row;
        blanks();
        // Only a collection may be empty. ROW() goes on to the loop, where the closing parenthesis
        // is refused as a value.
        if (i < s.size() && s[i] == close && coll) {
            ++i;
            return true;
        }
        for (;;) {
            if (l->items.size() >= 32767)
                return fail("a literal of too many elements");
            literal item;
            if (!read(&item, depth + 1))
                return false;
            l->items.push_back(std::move(item));
            blanks();
            // After a comma the loop expects another value, so SET{1,} fails.
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == close) {
                ++i;
                return true;
            }
            return fail(w + " without its \"" + std::string(1, close) + "\"");
        }
    }
};

struct literal_packer {
    // A prepared statement that returns its single parameter as column 0. It is borrowed and
    // reused for one scalar after another, so nothing else may be stepping it meanwhile.
    sqlite3_stmt *one;
    const type_rows &rows;
    std::string *why;

    int32_t fail(int32_t e, const std::string &w)
    {
        *why = w;
        return e;
    }

    // The packed bytes of one element (at offset off of its parent's data).
    int32_t element(const literal &l, size_t er, size_t off, std::string *out)
    {
        const type_row &e = rows[er];
        const bool notnull = (e.type & type_notnull) != 0;
        if (l.kind == literal::null && notnull)
            return fail(e_conversion, "NULL for a NOT NULL " + type_text(rows, er, true));
        if (nested_kind(e.code())) {
            if (l.kind == literal::null) {
                // The length is passed explicitly because the bytes begin with a zero, at which a
                // plain C string would end.
                out->append("\x00\x01\x01", 3);
                return 0;
            }
            std::string inner;
            // The nested value is packed first, since its envelope carries both its size and its
            // hash.
            const int32_t rc = value(l, er, &inner);
            if (rc != 0)
                return rc;
            put_envelope(out, off, inner, data_hash(rows, er, inner));
            return 0;
        }
        if (l.kind == literal::coll || l.kind == literal::row)
            return fail(e_conversion, "a collection or ROW for the element type " + type_text(rows, er, true));
        // SQLite refuses to bind to a statement that has been stepped and not reset. Resetting
        // here also clears up after an earlier element that failed before its own reset.
        sqlite3_reset(one);
        if (l.kind == literal::null) {
            sqlite3_bind_null(one, 1);
        } else if (e.code() == t_bool) {
            std::string t = l.text;
            for (char &c : t)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The text is compared in lower case and its kind isn't asked, so 't', 'TRUE' and a
            // bare 1 all mean true.
            const bool yes = t == "t" || t == "true" || t == "1", no = t == "f" || t == "false" || t == "0";
            if (!yes && !no)
                return fail(e_conversion, "\"" + l.text + "\" for a boolean element");
            sqlite3_bind_int(one, 1, yes ? 1 : 0);
        } else {
            // Numbers and strings are both bound as text, so 5 and '5' give the same element. The
            // target type in pack_column decides how the text is read.
            sqlite3_bind_text(one, 1, l.text.data(), static_cast<int>(l.text.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(one) != SQLITE_ROW)
            return fail(e_failed, "an element that cannot be read");
        const int32_t rc = pack_column(one, 0, scalar_of(e), element_form(), out);
        sqlite3_reset(one);
        if (rc != 0)
            return fail(rc, "\"" + l.text + "\" is no " + type_text(rows, er, true));
        return 0;
    }

    // The element data of a collection or ROW literal for rows[from].
    int32_t value(const literal &l, size_t from, std::string *data)
    {
        const int32_t code = rows[from].code();
        const bool is_row = code == t_row;
        // A collection literal needs the very keyword of its type: LIST{1} is refused for a SET,
        // even with the same element type.
        if (is_row ? l.kind != literal::row : (l.kind != literal::coll || l.code != code))
            return fail(e_conversion, "a literal that is no " + type_text(rows, from, true));
        const std::vector<size_t> members = member_rows(rows, from);
        if (is_row && l.items.size() != members.size())
            return fail(e_conversion, "a ROW of " + std::to_string(l.items.size()) + " values for " +
                                           std::to_string(members.size()) + " fields");
        size_t elsize = 0;
        const bool fixed = fixed_layout(rows, from, &elsize);
        std::vector<std::string> elems;
        // The running offset equals the place lay_out will give the next element. Envelopes are
        // padded for that place, so it has to count exactly the elements that are kept.
        size_t off = 0;
        for (size_t k = 0; k < l.items.size(); ++k) {
            std::string e;
            const int32_t rc = element(l.items[k], is_row ? members[k] : members[0], off, &e);
            if (rc != 0)
                return rc;
            // A SET holds each element once.
            bool again = false;
            // Elements are compared by their packed bytes, before the offset advances, so a
            // repeated one takes no room: SET{1, 2, 1} stores two elements.
            if (code == t_set)
                for (const std::string &x : elems)
                    again = again || x == e;
            if (again)
                continue;
            off += e.size();
            elems.push_back(std::move(e));
        }
        *data = lay_out(elems, fixed);
        return 0;
    }
};

// A scalar element's text in a literal.
void scalar_literal(int32_t code, const bind_value &v, std::string *out)
{
    switch (v.kind) {
    case bind_value::null:
        *out += "NULL";
        return;
    case bind_value::integer:
        // Written in a form that literal_packer::element reads back as the same boolean.
        if (code == t_bool)
            *out += v.i != 0 ? "'t'" : "'f'";
        else
            *out += std::to_string(v.i);
        return;
    case bind_value::real: {
        char b[40];
        // 17 significant digits are enough for any double to read back as the same value.
        std::snprintf(b, sizeof b, "%.17g", v.d);
        *out += b;
        return;
    }
    default:
        // Decimal and money values arrive as text and are written bare, as numbers. Other text
        // values are quoted, with inner quotes doubled as literal_reader expects.
        if (code == t_decimal || code == t_money) {
            *out += v.s;
            return;
        }
        *out += '\'';
        for (char c : v.s) {
            *out += c;
            if (c == '\'')
                *out += '\'';
        }
        *out += '\'';
    }
}

// Appends to *out as it goes, so a false result can leave part of a literal behind. Unlike
// check_data, it doesn't compare the bytes used with the element's length.
bool literal_of(const type_rows &rows, size_t from, std::string_view data, std::string *out, int depth)
{
    std::vector<span> spans;
    std::string why;
    if (depth > nesting_max || !element_spans(rows, from, data, &spans, &why))
        return false;
    const int32_t code = rows[from].code();
    const std::vector<size_t> members = member_rows(rows, from);
    if (members.empty())
        return false;
    // The index relies on the codes of SET, MULTISET, LIST and ROW being consecutive in that order
    // from t_set on.
    static const char *const heads[] = {"SET{", "MULTISET{", "LIST{", "ROW("};
    *out += heads[code - t_set];
    const wire_form f = element_form();
    for (size_t k = 0; k < spans.size(); ++k) {
        if (k > 0)
            *out += ", ";
        const size_t er = code == t_row ? members[k % members.size()] : members[0];
        const char *q = data.data() + spans[k].at;
        const size_t len = spans[k].len;
        if (nested_kind(rows[er].code())) {
            const size_t pad = envelope_pad(spans[k].at);
            if (len == 3)
                *out += "NULL";
            else if (len < pad + 8 ||
                     !literal_of(rows, er, std::string_view(q + pad + 8, len - pad - 8), out, depth + 1))
                return false;
            continue;
        }
        bind_value v;
        size_t used = 0;
        if (unpack_column(reinterpret_cast<const unsigned char *>(q), len, scalar_of(rows[er]), f, &v, &used, &why) != 0)
            return false;
        scalar_literal(rows[er].code(), v, out);
    }
    *out += code == t_row ? ")" : "}";
    return true;
}

} // namespace

namespace {

// Element data of one type as element data of another of the same shape, element by
// element: scalars through their values ("SELECT ?1" packs them in the target's type),
// nested values recursively.
struct data_converter {
    sqlite3_stmt *one;
    const type_rows &a, &b;
    std::string *why;

    int32_t fail(int32_t e, const std::string &w)
    {
        *why = w;
        return e;
    }

    // Walks both types in step. The kind has to match at each nested level, so a SET never becomes
    // a LIST, while scalar types may differ. The data must already fit the rows of a, as
    // check_data establishes, since field counts and envelope sizes aren't tested again here.
    int32_t value(size_t fa, size_t fb, std::string_view data, std::string *out, int depth)
    {
        const int32_t ca = a[fa].code(), cb = b[fb].code();
        if (depth > nesting_max || ca != cb)
            return fail(e_no_cast, type_text(a, fa) + " to " + type_text(b, fb));
        const std::vector<size_t> ma = member_rows(a, fa), mb = member_rows(b, fb);
        if (ma.size() != mb.size() || ma.empty())
            return fail(e_no_cast, type_text(a, fa) + " to " + type_text(b, fb));
        std::vector<span> spans;
        if (!element_spans(a, fa, data, &spans, why))
            return e_cast_value;
        const bool is_row = ca == t_row;
        size_t elsize = 0;
        // The layout is the target's and may differ from the source's: INTEGER elements have no
        // offset table, but as VARCHAR they get one.
        const bool fixed = fixed_layout(b, fb, &elsize);
        std::vector<std::string> elems;
        size_t off = 0;
        const wire_form f = element_form();
        for (size_t k = 0; k < spans.size(); ++k) {
            const size_t ea = is_row ? ma[k] : ma[0], eb = is_row ? mb[k] : mb[0];
            const char *q = data.data() + spans[k].at;
            const size_t len = spans[k].len;
            std::string e;
            if (nested_kind(a[ea].code())) {
                if (len == 3) {
                    if ((b[eb].type & type_notnull) != 0)
                        return fail(e_cast_range, "NULL as " + type_text(b, eb));
                    e.assign("\x00\x01\x01", 3);
                } else {
                    const size_t pad = envelope_pad(spans[k].at);
                    std::string inner;
                    // The source padding is skipped and put_envelope pads anew, because the
                    // element may land at another offset in the target. The hash is also computed
                    // again, over the converted data and the target's rows.
                    const int32_t rc = value(ea, eb, std::string_view(q + pad + 8, len - pad - 8), &inner, depth + 1);
                    if (rc != 0)
                        return rc;
                    put_envelope(&e, off, inner, data_hash(b, eb, inner));
                }
            } else {
                // The opposite case, a nested source with a scalar target, is refused by the
                // comparison of codes at the start of the recursive call.
                if (nested_kind(b[eb].code()))
                    return fail(e_no_cast, type_text(a, ea) + " to " + type_text(b, eb));
                bind_value v;
                size_t used = 0;
                std::string what;
                if (unpack_column(reinterpret_cast<const unsigned char *>(q), len, scalar_of(a[ea]), f, &v, &used, &what) != 0)
                    return fail(e_cast_value, type_text(a, ea));
                if (v.kind == bind_value::null && (b[eb].type & type_notnull) != 0)
                    return fail(e_cast_range, "NULL as " + type_text(b, eb));
                sqlite3_reset(one);
                // The value is bound in the kind it was unpacked as, so a number reaches
                // pack_column as a number and not by way of text.
                switch (v.kind) {
                case bind_value::null: sqlite3_bind_null(one, 1); break;
                case bind_value::integer: sqlite3_bind_int64(one, 1, v.i); break;
                case bind_value::real: sqlite3_bind_double(one, 1, v.d); break;
                default: sqlite3_bind_text(one, 1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
                }
                const int32_t rc = sqlite3_step(one) == SQLITE_ROW ? pack_column(one, 0, scalar_of(b[eb]), f, &e) : e_failed;
                sqlite3_reset(one);
                // Any failure of the step or the packing is reported as e_cast_range, with the two
                // types named. The code that pack_column returned is dropped.
                if (rc != 0)
                    return fail(e_cast_range, "an element of " + type_text(a, ea) + " as " + type_text(b, eb));
            }
            off += e.size();
            elems.push_back(std::move(e));
        }
        *out = lay_out(elems, fixed);
        return 0;
    }
};

} // namespace

int32_t convert_data(sqlite3_stmt *one, const type_rows &from_rows, const type_rows &to_rows, std::string_view data,
                     std::string *out, std::string *why)
{
    data_converter c{one, from_rows, to_rows, why};
    return c.value(0, 0, data, out, 0);
}

// The text has to be one literal and nothing more, with blanks allowed around it. Text that can't
// be read gives e_syntax, and a literal that reads but doesn't fit the type gives the packer's
// error.
int32_t literal_data(sqlite3_stmt *one, const type_rows &rows, size_t from, std::string_view text,
                     std::string *data, std::string *why)
{
    literal l;
    literal_reader r{text, 0, why};
    if (!r.read(&l, 0))
        return e_syntax;
    r.blanks();
    // At most 20 characters of the remainder go into the message.
    if (r.i != text.size()) {
        *why = "\"" + std::string(text.substr(r.i, 20)) + "\" after the literal";
        return e_syntax;
    }
    literal_packer p{one, rows, why};
    return p.value(l, from, data);
}

// The reverse of literal_data. *text is cleared first, and it's meaningful only when the result is
// true.
bool data_literal(const type_rows &rows, size_t from, std::string_view data, std::string *text)
{
    text->clear();
    return literal_of(rows, from, data, text, 0);
}

// Returns the position just past the collection or ROW literal that starts at at, or 0 if none
// does. "SET{1, 2}, 5" from 0 gives 9. The keyword must begin exactly at at, which may not exceed
// the text's size. A literal that opens correctly but doesn't read gives the end of the whole
// text.
size_t literal_end(std::string_view text, size_t at)
{
    std::string why;
    literal_reader r{text, at, &why};
    const std::string w = r.word();
    if (w != "SET" && w != "MULTISET" && w != "LIST" && w != "ROW")
        return 0;
    size_t j = at + w.size();
    while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])) != 0)
        ++j;
    // The bracket is tested before reading, so that a plain word SET, as in "SET x = 1", gives 0
    // and isn't taken for a broken literal.
    if (j >= text.size() || text[j] != (w == "ROW" ? '(' : '{'))
        return 0;
    literal l;
    // A literal that does not read still ends somewhere: at its last closing character.
    if (!r.read(&l, 0))
        return text.size();
    return r.i;
}

} // namespace vs
