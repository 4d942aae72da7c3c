// Collection images against the golden bytes the stand-in server's tests share: read and
// written at both identifier widths, the NULL image, the short form, the UDT rows the
// reader renames, a client description kept over a load, and every count or length cut or
// inflated refused without a read past the bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coll_types.h"
#include "complex/coll_cursor.h"
#include "complex/coll_image.h"
#include "sqltypes.h"
#include "vlmexpr.h"

using namespace coll_test;
using namespace vlm_sql;

namespace {

// The bytes of a fixture: hex pairs, '#' to the end of a line a comment.
std::string image_fixture(const char *name)
{
    // COLL_FIXTURES is the fixture directory given to the build as a string. A file that can't be
    // opened fails the test through EXPECT_TRUE, which doesn't stop it, so the function then
    // returns an empty string.
    std::ifstream in(std::string(COLL_FIXTURES) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::string bytes, line;
    while (std::getline(in, line)) {
        // With no '#' in the line, find gives npos and substr keeps the whole line; with one at
        // column 0 the line becomes empty and yields no bytes.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            bytes.push_back(static_cast<char>(std::stoi(w, nullptr, 16)));
    }
    return bytes;
}

// A value freed at the end of a case.
struct held_value {
    // Zero-initialized, because the destructor also runs on values whose load was refused and
    // which hold nothing to free.
    vlm_collection_t c{};
    ~held_value() { vlm_coll_free(&c); }
};

// The image as stcollection writes it, its length word included. The buffer has the size
// image_size computes and starts as 0x55 bytes, so a byte the writer skips shows up in a
// comparison instead of passing for a written zero.
std::string written(vlm_collection_t *c, int32_t wide)
{
    std::string out(static_cast<size_t>(coll::image_size(c, wide)), '\x55');
    stcollection(c, out.data(), wide);
    return out;
}

// The flags word stands directly before the data, so it starts data + 4 bytes before the end: 4
// for a NULL image, which has no data, and 16 for the set of three 4-byte integers.
constexpr size_t flags_from_end(int32_t data) { return static_cast<size_t>(data) + 4; }

// What a load of one fixture must give. A length_word of 0 means that the test doesn't compare the
// word with a fixed number; it still has to equal the file's size less the word's own 4 bytes.
struct golden_case {
    const char *file;
    int32_t wide;
    int32_t length_word;
    int32_t rows;
    int32_t cardinality;
    bool null;
};

class CollImageGolden : public ::testing::TestWithParam<golden_case> {};

// Loads a fixture, checks the value, then writes it again and compares the bytes, so reader and
// writer are held to the same layout and can't agree on a wrong one between themselves.
TEST_P(CollImageGolden, ReadAndWrittenBack)
{
    const golden_case &g = GetParam();
    const std::string image = image_fixture(g.file);
    ASSERT_EQ(coll::get32(image.data()), image.size() - 4);
    if (g.length_word != 0) {
        EXPECT_EQ(coll::get32(image.data()), static_cast<uint32_t>(g.length_word));
    }
    held_value v;
    ASSERT_EQ(ldcollection(image.data(), &v.c, 1, g.wide, 1, nullptr), 0);
    EXPECT_EQ((v.c.cl_flags & COLL_ISNULL) != 0, g.null);
    ASSERT_NE(v.c.cl_svr_typeinfo, nullptr);
    EXPECT_EQ(v.c.cl_svr_typeinfo->clt_numrows, g.rows);
    EXPECT_EQ(v.c.cl_typed, 0);
    // The value owns the description the load made, and owns data only when there is some: a NULL
    // image must not set COLL_OWNS_DATA.
    EXPECT_EQ(v.c.cl_flags & (COLL_OWNS_TYPEINFO | COLL_OWNS_DATA),
              COLL_OWNS_TYPEINFO | (g.null ? 0u : COLL_OWNS_DATA));
    if (!g.null) {
        EXPECT_EQ(v.c.cl_cardinality, g.cardinality);
        const size_t data = static_cast<size_t>(v.c.cl_len);
        // The data are the last bytes of the image, so its final cl_len bytes must equal what the
        // value holds.
        EXPECT_EQ(std::string(v.c.cl_val.cldata, data), image.substr(image.size() - data));
    }
    // Written back, the same bytes; a NULL value writes its own flags word, without the
    // bits of the buffers it owns.
    std::string expect = image;
    // With no data the flags word is the last 4 bytes. The expected bytes take it from the loaded
    // value, since the flags in memory needn't equal the word that was read; the masked bits
    // describe memory and must not reach the image.
    if (g.null)
        coll::put32(expect.data() + expect.size() - flags_from_end(0),
                    v.c.cl_flags & ~(COLL_OWNS_TYPEINFO | COLL_OWNS_DATA | 0x04000000u));
    EXPECT_EQ(written(&v.c, g.wide), expect);

    // Without its length word the image reads alike.
    held_value bare;
    // Starts 4 bytes further on and passes 0 for the length word's presence, so the reader has to
    // find the end from the row count and the data length alone.
    ASSERT_EQ(ldcollection(image.data() + 4, &bare.c, 0, g.wide, 1, nullptr), 0);
    EXPECT_EQ(bare.c.cl_cardinality, v.c.cl_cardinality);
    EXPECT_EQ(bare.c.cl_len, v.c.cl_len);
}

// The length words follow from the layout with a name width N of 18 or 128: a header of 8 + N,
// rows of 30 + 3N, three words, then the data. The narrow set gives 26 + 2 * 84 + 12 + 12 = 218
// and the wide one 136 + 2 * 414 + 12 + 12 = 988. A NULL image has a row count of 0 but still
// holds the bytes of one row: 26 + 84 + 12 = 122.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CollImageGolden,
    ::testing::Values(golden_case{"coll_set3_narrow.hex", 0, 218, 2, 3, false},
                      golden_case{"coll_set3_wide.hex", 1, 988, 2, 3, false},
                      golden_case{"coll_null_narrow.hex", 0, 122, 0, 0, true},
                      golden_case{"coll_null_wide.hex", 1, 562, 0, 0, true},
                      golden_case{"coll_row_narrow.hex", 0, 309, 3, 2, false},
                      golden_case{"coll_row_wide.hex", 1, 0, 3, 2, false},
                      golden_case{"coll_list_set_narrow.hex", 0, 0, 3, 2, false},
                      golden_case{"coll_list_set_wide.hex", 1, 0, 3, 2, false}),
    [](const auto &info) {
        std::string n = info.param.file;
        // Drops the leading "coll_" (5) and the trailing ".hex" (4): "coll_set3_narrow.hex" has 20
        // characters, so 11 are kept from the fifth on, "set3_narrow". A test name may not contain
        // the dot.
        return n.substr(5, n.size() - 9);
    });

// The SET of three INTEGERs built in the client, as the golden bytes have it.
typeinfo_ptr set3_type()
{
    // The NOT NULL bit on the element row and the type id are part of the golden bytes, so a
    // change here breaks the comparison with the fixtures.
    typeinfo_ptr t = make_type({{0, SQLSET, 0, nullptr, 2000}, {1, SQLINT | SQLNOTNULLABLE, 4}});
    t->clt_typeid = 2000;
    const char name[] = "set(integer not null)";
    // The length leaves out the terminating NUL. The name has 21 characters, which fit the wide
    // field of 128 but not the narrow one of 18, so writing this type also covers a name longer
    // than its field.
    t->clt_namelen = static_cast<int16_t>(sizeof name - 1);
    std::memcpy(t->clt_typename, name, sizeof name - 1);
    return t;
}

// The same value written at both widths: the width is chosen when writing and isn't stored in the
// value. The description and the data stay alive until both images are written.
TEST(CollImage, BuiltValueWritesTheGoldenBytes)
{
    typeinfo_ptr t = set3_type();
    std::string data = be32(1) + be32(2) + be32(3);
    vlm_collection_t c{};
    ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, data.data(), 12), 0);
    EXPECT_EQ(written(&c, 0), image_fixture("coll_set3_narrow.hex"));
    EXPECT_EQ(written(&c, 1), image_fixture("coll_set3_wide.hex"));
}

TEST(CollImage, NullBothWays)
{
    // A NULL value written reads back NULL, its zero row passed over.
    typeinfo_ptr t = set3_type();
    vlm_collection_t c{};
    ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, nullptr, 0), 0);
    // 0x40 is a bit besides the NULL one and 9 a handle that isn't the default, so the checks
    // below show that both travel in an image without data.
    c.cl_flags |= COLL_ISNULL | 0x40;
    c.cl_handle = 9;
    for (int32_t wide : {0, 1}) {
        const std::string image = written(&c, wide);
        // The length word's 4 bytes, the header, one row and three words: 4 + 136 + 414 + 12 = 566
        // wide and 4 + 26 + 84 + 12 = 126 narrow. The description has two rows, but a NULL image
        // carries one blank row in their place.
        EXPECT_EQ(image.size(), wide != 0 ? 566u : 126u);
        held_value v;
        ASSERT_EQ(ldcollection(image.data(), &v.c, 1, wide, 1, nullptr), 0);
        EXPECT_NE(v.c.cl_flags & COLL_ISNULL, 0u);
        EXPECT_NE(v.c.cl_flags & 0x40, 0u);
        EXPECT_EQ(v.c.cl_handle, 9);
    }
    // The NULL bit of the flags word with the type rows present: NULL, other bits kept.
    std::string image = image_fixture("coll_set3_narrow.hex");
    // 16 from the end is the flags word, before the 12 data bytes. The value sets its sign bit,
    // which marks NULL in the image, together with 0x40.
    coll::put32(image.data() + image.size() - 16, 0x80000040u);
    held_value v;
    ASSERT_EQ(ldcollection(image.data(), &v.c, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(v.c.cl_flags & (COLL_ISNULL | 0x40 | 0x80000000u), COLL_ISNULL | 0x40u);
}

// Writes a list whose element is a user-defined type and reads it back. By its extended id the
// reader turns 5 into BOOLEAN and 1 into LVARCHAR and clears the id; the NOT NULL bit stays. An id
// it doesn't rename, here 7, keeps both type and id.
TEST(CollImage, ServerOpaqueRowsReadAsTheirBuiltInTypes)
{
    struct udt_case {
        uint16_t type;
        int32_t xid;
        uint16_t read_type;
        int32_t read_xid;
    };
    const udt_case cases[] = {
        {SQLUDTVAR, 5, SQLBOOL, 0},
        {SQLUDTVAR, 1, SQLLVARCHAR, 0},
        {SQLUDTFIXED | SQLNOTNULLABLE, 5, SQLBOOL | SQLNOTNULLABLE, 0},
        {SQLUDTVAR, 7, SQLUDTVAR, 7},
    };
    for (const udt_case &k : cases) {
        typeinfo_ptr t = make_type({{0, SQLLIST, 0}, {1, k.type, 1, nullptr, k.xid}});
        // The length 6 must be given, since the literal begins with NUL bytes and would otherwise
        // make an empty string.
        std::string data = varying({std::string("\0\0\0\0\1\1", 6)});
        vlm_collection_t c{};
        ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, data.data(), static_cast<int32_t>(data.size())), 0);
        const std::string image = written(&c, 0);
        held_value v;
        ASSERT_EQ(ldcollection(image.data(), &v.c, 1, 0, 1, nullptr), 0) << k.xid;
        EXPECT_EQ(v.c.cl_svr_typeinfo->clt_rows[1].type, k.read_type) << k.xid;
        EXPECT_EQ(v.c.cl_svr_typeinfo->clt_rows[1].xid, k.read_xid) << k.xid;
        EXPECT_EQ(v.c.cl_cardinality, 1);
    }
}

// The value declares a MULTISET while the image brings a SET, so the two descriptions can be told
// apart after the load: the client's stays in cl_typeinfo and the server's goes to
// cl_svr_typeinfo.
TEST(CollImage, ClientDescriptionKeptOverALoad)
{
    const std::string image = image_fixture("coll_set3_narrow.hex");
    // Owned by the value, and the caller's own (copied, since the value frees what it holds).
    for (bool owned : {true, false}) {
        typeinfo_ptr declared = make_type({{0, SQLMULTISET, 0}, {1, SQLINT, 4}});
        held_value v;
        ASSERT_EQ(vlm_coll_init(&v.c, declared.get(), 1, nullptr, 0), 0);
        if (owned) {
            // The copy and the ownership flag go together: the flag is what makes the value free
            // the copy, while declared stays with its typeinfo_ptr.
            v.c.cl_typeinfo = coll::typeinfo_copy(declared.get());
            v.c.cl_flags |= COLL_OWNS_TYPEINFO;
        }
        ASSERT_EQ(ldcollection(image.data(), &v.c, 1, 0, 1, nullptr), 0);
        EXPECT_EQ(v.c.cl_typed, 1);
        ASSERT_NE(v.c.cl_typeinfo, nullptr);
        // True in both rounds for different reasons: the owned description was already a copy, the
        // borrowed one must be copied by the load. Kept as it was, it would be freed by the value
        // and again by declared.
        EXPECT_NE(v.c.cl_typeinfo, declared.get());
        EXPECT_EQ(v.c.cl_typeinfo->clt_rows[0].type, SQLMULTISET);
        EXPECT_EQ(v.c.cl_svr_typeinfo->clt_rows[0].type, SQLSET);
        EXPECT_EQ(v.c.cl_svr_typeinfo->clt_typeid, 2000);
        EXPECT_EQ(v.c.cl_cardinality, 3);
        // A second load replaces the server's description and data, not the client's.
        ASSERT_EQ(ldcollection(image.data(), &v.c, 1, 0, 1, nullptr), 0);
        EXPECT_EQ(v.c.cl_typeinfo->clt_rows[0].type, SQLMULTISET);
    }
}

// What a load leaves in a value, as bytes: its server description, data, flags (without
// the memory bits), handle, layout and the image it writes again.
std::string loaded_state(vlm_collection_t *c, int32_t wide)
{
    std::string s;
    auto add = [&s](const void *p, size_t n) { s.append(static_cast<const char *>(p), n); };
    const vlm_cltypeinfo_struct *ti = c->cl_svr_typeinfo;
    // At least one row is taken even when the count is 0, as after a NULL image, so that row
    // contents left from an earlier load would show as a difference.
    if (ti != nullptr)
        add(ti, offsetof(vlm_cltypeinfo_struct, clt_rows) +
                    sizeof(vlm_typerow_struct) * static_cast<size_t>(ti->clt_numrows > 0 ? ti->clt_numrows : 1));
    s += c->cl_typeinfo != nullptr ? "client" : "none";
    const uint32_t flags = c->cl_flags & ~(COLL_OWNS_TYPEINFO | COLL_OWNS_DATA | 0x04000000u);
    add(&flags, sizeof flags);
    for (int32_t v : {c->cl_handle, c->cl_len, c->cl_cardinality, c->cl_elsize, c->cl_typelen, c->cl_datalen,
                      int32_t{c->cl_isfixed}, int32_t{c->cl_typed}})
        add(&v, sizeof v);
    // cl_len is checked as well as the pointer, because a negative length turned into size_t would
    // become a huge count.
    if (c->cl_val.cldata != nullptr && c->cl_len > 0)
        add(c->cl_val.cldata, static_cast<size_t>(c->cl_len));
    return s + written(c, wide);
}

// Offsets in an image (after its length word) of the header's fields and of row 1's.
struct image_at {
    int32_t n;
    size_t typeid_() const { return 0; }
    size_t namelen() const { return 4; }
    size_t name() const { return 6; }
    size_t row1() const { return static_cast<size_t>(8 + n + 30 + 3 * n); }
    size_t field(int32_t in_row) const { return row1() + static_cast<size_t>(in_row); }
};

TEST(CollImage, LoadsIntoOneValueReadAsIntoAFreshOne)
{
    // A fetch loads each row's image into the same value, which keeps its description when
    // the next image brings the same one: every load must leave what a load into a fresh
    // value leaves, whatever came before, and a refused image must leave the value as it was.
    typeinfo_ptr set3 = set3_type();
    // The types come in pairs that differ in one thing: this one in the type id, the two VARCHAR
    // lists in the length, the two rows in the name of the second field, the two opaque lists in
    // the extended id. A load that compared too little would keep the wrong one of a pair.
    typeinfo_ptr set_other_id = set3_type();
    set_other_id->clt_typeid = 2001;
    typeinfo_ptr multiset = make_type({{0, SQLMULTISET, 0}, {1, SQLINT, 4}});
    typeinfo_ptr list_vc10 = make_type({{0, SQLLIST, 0}, {1, SQLVARCHAR, 10}});
    typeinfo_ptr list_vc20 = make_type({{0, SQLLIST, 0}, {1, SQLVARCHAR, 20}});
    typeinfo_ptr row_ab = make_type({{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLVARCHAR, 10, "b"}});
    typeinfo_ptr row_ac = make_type({{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLVARCHAR, 10, "c"}});
    // The reader renames these rows, so the description held in the value no longer looks like the
    // one in the image. Loading them in turn shows that a kept description is still the right one.
    typeinfo_ptr list_bool = make_type({{0, SQLLIST, 0}, {1, SQLUDTVAR, 1, nullptr, 5}});
    typeinfo_ptr list_lvc = make_type({{0, SQLLIST, 0}, {1, SQLUDTVAR, 1, nullptr, 1}});
    const std::string ints_a = be32(1) + be32(2) + be32(3);
    const std::string ints_b = be32(7) + be32(8) + be32(9) + be32(10);
    const std::string texts = varying({vc("ab"), vc("cde")});
    const std::string fields = varying({be32(5), vc("xyz")});
    const std::string opaque = varying({std::string("\0\0\0\0\1\1", 6)});

    struct built {
        const vlm_cltypeinfo_struct *type;  // null: the image is a fixture
        const std::string *data;
        bool null;
    };
    // Writes an image from a value built on the spot. NULL is set after the init, so the value
    // still has its rows and data and the writer itself must leave them out.
    auto image_of = [](const built &b, int32_t wide) {
        vlm_collection_t c{};
        EXPECT_EQ(vlm_coll_init(&c, const_cast<vlm_cltypeinfo_struct *>(b.type), 0, const_cast<char *>(b.data->data()),
                                static_cast<int32_t>(b.data->size())),
                  0);
        if (b.null)
            c.cl_flags |= COLL_ISNULL;
        return written(&c, wide);
    };
    for (int32_t wide : {0, 1}) {
        const image_at at{wide != 0 ? 128 : 18};
        const char *const w = wide != 0 ? "wide" : "narrow";
        auto fixture = [w](const std::string &kind) { return image_fixture(("coll_" + kind + "_" + w + ".hex").c_str()); };
        const std::string set_a = image_of({set3.get(), &ints_a, false}, wide);
        const std::string row_a_b = image_of({row_ab.get(), &fields, false}, wide);
        // An image with one byte after its length word changed.
        auto changed = [](std::string image, size_t at_byte, unsigned char to) {
            image[4 + at_byte] = static_cast<char>(to);
            return image;
        };
        const int32_t n = at.n;
        struct step {
            const char *what;
            std::string image;
            int32_t rc;
        };
        // One field of the header or of row 1 changed, each loaded after set_a: every field
        // is compared before the description is kept.
        struct one_field {
            const char *what;
            size_t at_byte;
            unsigned char to;
        };
        // Numbers are big-endian, so an offset such as type id + 3 hits the low byte: 2000 is
        // 0x07D0 and becomes 0x0755. All these images still load, since no length goes beyond its
        // field. The byte in the field name past its length is there because it too has to come
        // out as in a fresh value.
        const one_field one_fields[] = {
            {"type id byte", at.typeid_() + 3, 0x55},
            {"type name byte", at.name() + 2, 'S'},
            {"type name length", at.namelen() + 1, 3},
            {"row 1 seqno", at.field(1), 9},
            {"row 1 level", at.field(3), 2},
            {"row 1 parent", at.field(5), 1},
            {"row 1 field name length", at.field(7), 1},
            {"row 1 field name past its length", at.field(8 + 5), 'q'},
            {"row 1 field number", at.field(9 + n), 1},
            {"row 1 nullable", at.field(10 + n), 0},
            {"row 1 length", at.field(13 + n), 6},
            {"row 1 xid", at.field(17 + n), 4},
            {"row 1 flags", at.field(19 + n), 0x10},
            {"row 1 type name", at.field(22 + n), 'i'},
            {"row 1 owner name length", at.field(23 + 2 * n), 2},
            {"row 1 owner name", at.field(24 + 2 * n + n - 1), 'o'},
            {"row 1 alignment", at.field(25 + 3 * n), 4},
            {"row 1 source type", at.field(29 + 3 * n), 6},
        };
        // The order matters: "same" and "again" steps follow an image with the same description,
        // so that it can be kept, and the others force it to be replaced. A refused image is
        // followed by a good one, to show that the value is still usable.
        std::vector<step> steps = {
            {"set", set_a, 0},
            {"same set, other elements", image_of({set3.get(), &ints_b, false}, wide), 0},
            {"same set again", set_a, 0},
            {"the golden set", fixture("set3"), 0},
            {"same set, NULL", image_of({set3.get(), &ints_a, true}, wide), 0},
            {"the NULL image", fixture("null"), 0},
            {"set after NULL", set_a, 0},
            {"other type id", image_of({set_other_id.get(), &ints_a, false}, wide), 0},
            {"multiset", image_of({multiset.get(), &ints_a, false}, wide), 0},
            {"set", set_a, 0},
            {"same set, data cut", be32(static_cast<int32_t>(set_a.size()) - 8) + set_a.substr(4, set_a.size() - 8),
             -9986},
            {"same set, name length beyond the field", changed(set_a, at.field(7), static_cast<unsigned char>(n + 1)),
             -9986},
            {"same set, bytes past its fields", be32(static_cast<int32_t>(set_a.size())) + set_a.substr(4) + be32(0),
             -9986},
            {"same set after the refused", set_a, 0},
            {"varchar(10) list", image_of({list_vc10.get(), &texts, false}, wide), 0},
            {"varchar(20) list", image_of({list_vc20.get(), &texts, false}, wide), 0},
            {"varchar(20) list again", image_of({list_vc20.get(), &texts, false}, wide), 0},
            {"row(a, b)", row_a_b, 0},
            {"same row, its offset table broken", changed(row_a_b, row_a_b.size() - 5, 0x7f), -9986},
            {"same row after the refused", row_a_b, 0},
            {"row(a, c)", image_of({row_ac.get(), &fields, false}, wide), 0},
            {"the golden row", fixture("row"), 0},
            {"the golden row again", fixture("row"), 0},
            {"list of sets", fixture("list_set"), 0},
            {"list of sets again", fixture("list_set"), 0},
            {"list of BOOLEAN sent as a UDT", image_of({list_bool.get(), &opaque, false}, wide), 0},
            {"list of LVARCHAR sent as a UDT", image_of({list_lvc.get(), &opaque, false}, wide), 0},
            {"list of BOOLEAN again", image_of({list_bool.get(), &opaque, false}, wide), 0},
            {"set at the end", set_a, 0},
        };
        // set_a is loaded before each change so that the description in the value differs from the
        // next image in that one field. Without it the previous change would differ too and could
        // hide a field the comparison misses.
        for (const one_field &f : one_fields) {
            steps.push_back({"set", set_a, 0});
            steps.push_back({f.what, changed(set_a, f.at_byte, f.to), 0});
        }
        held_value one;
        for (const step &k : steps) {
            SCOPED_TRACE(std::string(w) + ": " + k.what);
            // Taken before the load, since a refused image must leave all of this as it was, the
            // handle and the image the value would write included.
            const std::string before = loaded_state(&one.c, wide);
            const int32_t rc = ldcollection(k.image.data(), &one.c, 1, wide, 1, nullptr);
            EXPECT_EQ(rc, k.rc);
            if (rc != 0) {
                EXPECT_EQ(loaded_state(&one.c, wide), before);
                continue;
            }
            // The measure for the reused value: a new one that has seen no other image, made again
            // for each accepted step.
            held_value fresh;
            ASSERT_EQ(ldcollection(k.image.data(), &fresh.c, 1, wide, 1, nullptr), 0);
            EXPECT_EQ(loaded_state(&one.c, wide), loaded_state(&fresh.c, wide));
        }
    }
    // A name past the narrow width that a wide image left in the value is gone when a narrow
    // image of the otherwise same description follows.
    std::string wide_image = image_of({set3.get(), &ints_a, false}, 1);
    std::string narrow_image = image_of({set3.get(), &ints_a, false}, 0);
    // Both without a type name, so that their headers read the same.
    wide_image.replace(4 + 4, 2 + 128, std::string(2 + 128, '\0'));
    narrow_image.replace(4 + 4, 2 + 18, std::string(2 + 18, '\0'));
    // Character 20 of row 1's field name lies outside the 18 bytes a narrow image can hold, and
    // the name's length isn't changed. A comparison over the narrow width alone would find the
    // descriptions equal and leave the 'z' in place.
    wide_image[4 + image_at{128}.field(8 + 20)] = 'z';
    held_value one;
    ASSERT_EQ(ldcollection(wide_image.data(), &one.c, 1, 1, 1, nullptr), 0);
    ASSERT_EQ(ldcollection(narrow_image.data(), &one.c, 1, 0, 1, nullptr), 0);
    held_value fresh;
    ASSERT_EQ(ldcollection(narrow_image.data(), &fresh.c, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(loaded_state(&one.c, 0), loaded_state(&fresh.c, 0));
    EXPECT_EQ(one.c.cl_svr_typeinfo->clt_rows[1].fieldname[20], '\0');
}

// Two steps put the cursor on the second element; the load then replaces the data under it without
// closing it. The next step must give element 1 at position 1, not the third element.
TEST(CollImage, LoadUnderAnOpenCursorPutsItBeforeTheFirst)
{
    const std::string image = image_fixture("coll_set3_narrow.hex");
    held_value v;
    ASSERT_EQ(ldcollection(image.data(), &v.c, 1, 0, 1, nullptr), 0);
    vlm_coll_cur_struct cur{};
    ASSERT_EQ(vlm_coll_open(&v.c, &cur), 0);
    char *e = nullptr;
    int32_t len = 0;
    ASSERT_EQ(vlm_coll_next(&v.c, &cur, &e, &len), 0);
    ASSERT_EQ(vlm_coll_next(&v.c, &cur, &e, &len), 0);
    ASSERT_EQ(ldcollection(image.data(), &v.c, 1, 0, 1, nullptr), 0);
    // Cleared so that the checks below can't pass on a pointer left from the steps before the
    // load.
    e = nullptr;
    ASSERT_EQ(vlm_coll_next(&v.c, &cur, &e, &len), 0);
    EXPECT_EQ(cur.cur_position, 1);
    EXPECT_EQ(coll::get32(e), 1u);
    EXPECT_EQ(vlm_coll_close(&v.c, &cur), 0);
}

TEST(CollImage, LoadedValueComparesByItsElementsNotTheSendersHash)
{
    // The sender's flags word says its hash is valid; the image carries no hash.
    std::string image = image_fixture("coll_set3_narrow.hex");
    coll::put32(image.data() + image.size() - 16, 0x100);
    held_value v;
    ASSERT_EQ(ldcollection(image.data(), &v.c, 1, 0, 1, nullptr), 0);
    // Kept, the bit would vouch for a hash that the load never computed, and the comparison below
    // could rely on it.
    EXPECT_EQ(v.c.cl_flags & 0x100u, 0u);
    typeinfo_ptr t = set3_type();
    // The same members in another order, 3, 1, 2 against 1, 2, 3. Two sets are equal whatever
    // their order, so the result must be 0.
    std::string data = be32(3) + be32(1) + be32(2);
    vlm_collection_t local{};
    ASSERT_EQ(vlm_coll_init(&local, t.get(), 0, data.data(), 12), 0);
    int32_t status = -1;
    EXPECT_EQ(coll::vlm_coll_compare(&v.c, &local, excmp, &status), 0);
}

// The form read when the sixth argument is 2: a first word, the flags, the data length and the
// data, with no type rows, so the caller passes the description. With negative flags the image
// ends after the second word.
TEST(CollImage, ShortForm)
{
    typeinfo_ptr t = set3_type();
    struct short_case {
        const char *what;
        std::string bytes;
        int32_t rc;
        int32_t cardinality;
        bool null;
    };
    const std::string three = be32(1) + be32(2) + be32(3);
    // A length of 16 asks for more than the 12 bytes present. A length of 10 matches its bytes but
    // isn't a whole number of 4-byte integers. The first word's bit 0 has an error code of its
    // own, which needs no length word to be found.
    const short_case cases[] = {
        {"data", be32(0) + be32(0) + be32(12) + three, 0, 3, false},
        {"first word bit 0", be32(1) + be32(0) + be32(12) + three, -1815, 0, false},
        {"negative flags: no data", be32(0) + be32(static_cast<int32_t>(0x80000000u)), 0, 0, true},
        {"data length past the bytes", be32(0) + be32(0) + be32(16) + three, -9986, 0, false},
        {"offsets of a fixed layout cut", be32(0) + be32(0) + be32(10) + three.substr(0, 10),
         -9986, 0, false},
    };
    for (const short_case &k : cases) {
        for (int32_t has_len : {1, 0}) {
            if (has_len == 0 && k.rc == -9986)
                continue;   // without a length word nothing bounds the bytes
            const std::string image = has_len != 0 ? be32(static_cast<int32_t>(k.bytes.size())) + k.bytes
                                                   : k.bytes;
            held_value v;
            // A value no case sends, so it shows both outcomes: a refused load leaves 77, an
            // accepted one sets 0.
            v.c.cl_handle = 77;
            const int32_t rc = coll::load_image(image.data(), image.size(), &v.c, has_len, 0, 2, t.get());
            EXPECT_EQ(rc, k.rc) << k.what;
            if (rc != 0) {
                EXPECT_EQ(v.c.cl_handle, 77) << k.what;
                continue;
            }
            EXPECT_EQ(v.c.cl_handle, 0) << k.what;
            EXPECT_EQ((v.c.cl_flags & COLL_ISNULL) != 0, k.null) << k.what;
            EXPECT_EQ(v.c.cl_cardinality, k.cardinality) << k.what;
            // The description passed in still belongs to t, and the value frees what it owns, so
            // the load must not store the caller's pointer.
            EXPECT_NE(v.c.cl_svr_typeinfo, t.get()) << k.what;
        }
    }
}

// A change to one field of a golden image: the offset from the image's start (negative:
// from its end) and the 2 or 4 bytes written there.
struct field_change {
    const char *what;
    const char *file;
    int32_t wide;
    int32_t at;
    int32_t size;
    int32_t value;
};

// Where the row count stands, counted from the length word: 4 for that word, 6 for the type id and
// name length, then the name. That is 28 narrow and 138 wide; row 0 follows 2 bytes later.
int32_t rows_at(int32_t wide) { return 4 + 6 + (wide != 0 ? 128 : 18); }
int32_t row_size(int32_t wide) { return 30 + 3 * (wide != 0 ? 128 : 18); }

// File names are given in their narrow form and turned into the wide ones by wide_name. Offsets
// from the start depend on the name width, while those from the end hold for both, since the data
// and the words before them don't change with it.
std::vector<field_change> field_changes()
{
    std::vector<field_change> out;
    for (int32_t wide : {0, 1}) {
        const int32_t n = wide != 0 ? 128 : 18;
        const int32_t rows = rows_at(wide);   // the row count's field
        const int32_t row1 = rows + 2 + row_size(wide);
        out.push_back({"length word inflated", "coll_set3_narrow.hex", wide, 0, 4, 0});
        out.push_back({"type name length over N", "coll_set3_narrow.hex", wide, 8, 2, n + 1});
        out.push_back({"type name length negative", "coll_set3_narrow.hex", wide, 8, 2, -1});
        // Too many rows must be refused for lack of bytes, and a negative count before it is used
        // as a size. With one row too few, the words after the rows would be read from the start
        // of row 1.
        out.push_back({"row count inflated", "coll_set3_narrow.hex", wide, rows, 2, 3});
        out.push_back({"row count far beyond", "coll_set3_narrow.hex", wide, rows, 2, 0x7FFF});
        out.push_back({"row count negative", "coll_set3_narrow.hex", wide, rows, 2, -1});
        out.push_back({"row count cut", "coll_set3_narrow.hex", wide, rows, 2, 1});
        out.push_back({"field name length over N", "coll_row_narrow.hex", wide, row1 + 6, 2, n + 1});
        out.push_back({"extended name length over N", "coll_row_narrow.hex", wide,
                       row1 + 8 + n + 12, 2, n + 1});
        out.push_back({"owner length over N", "coll_row_narrow.hex", wide,
                       row1 + 8 + n + 14 + n, 2, 200});
        // The set's 12 data bytes come last, the flags word at -16 and the data length at -20. 16
        // reaches past the end, 8 leaves 4 bytes over, and 0x7FFFFFF0 would overflow a 32-bit sum
        // of position and length, so the check has to compare it with the bytes that remain.
        out.push_back({"data length inflated", "coll_set3_narrow.hex", wide, -20, 4, 16});
        out.push_back({"data length cut", "coll_set3_narrow.hex", wide, -20, 4, 8});
        out.push_back({"data length negative", "coll_set3_narrow.hex", wide, -20, 4, -4});
        out.push_back({"data length huge", "coll_set3_narrow.hex", wide, -20, 4, 0x7FFFFFF0});
        // The row's data end in a -1 word and one offset per field, the last field's first: -1 at
        // -12, the second field's offset at -8, the first's at -4. A -1 written at -8 therefore
        // ends the table after a single offset, though the row has two fields.
        out.push_back({"row offset past the -1 word", "coll_row_narrow.hex", wide, -8, 4, 40});
        out.push_back({"row offsets out of order", "coll_row_narrow.hex", wide, -4, 4, 6});
        out.push_back({"row without its -1 word", "coll_row_narrow.hex", wide, -12, 4, 0});
        out.push_back({"row offset table short of a field", "coll_row_narrow.hex", wide, -8, 4, -1});
        out.push_back({"NULL image's data length counted", "coll_null_narrow.hex", wide, 0, 4, 0});
    }
    return out;
}

std::string wide_name(const char *file, int32_t wide)
{
    std::string f = file;
    if (wide != 0)
        f.replace(f.find("narrow"), 6, "wide");
    return f;
}

TEST(CollImageRefused, EachCountOrLengthChanged)
{
    for (const field_change &k : field_changes()) {
        std::string image = image_fixture(wide_name(k.file, k.wide).c_str());
        // A negative offset counts from the end: -20 in the narrow set's 222 bytes is 202.
        const int32_t at = k.at >= 0 ? k.at : static_cast<int32_t>(image.size()) + k.at;
        int32_t value = k.value;
        // The 0 in the table is a placeholder here, as the right word differs by file: the narrow
        // set's 218 becomes 222.
        if (k.at == 0)
            value = static_cast<int32_t>(coll::get32(image.data())) + 4;   // one word more than there is
        if (k.size == 4)
            coll::put32(image.data() + at, static_cast<uint32_t>(value));
        else {
            // Two bytes, high one first: 19 is written as 00 13 and -1 as FF FF.
            image[static_cast<size_t>(at)] = static_cast<char>(value >> 8);
            image[static_cast<size_t>(at) + 1] = static_cast<char>(value);
        }
        // The bytes in a block of exactly their size: a read past them is seen.
        std::vector<char> exact(image.begin(), image.end());
        held_value v;
        v.c.cl_handle = 55;
        // load_image is called directly because it takes the number of bytes there are, which
        // ldcollection has no parameter for.
        const int32_t rc = coll::load_image(exact.data(), exact.size(), &v.c, 1, k.wide, 1, nullptr);
        EXPECT_EQ(rc, -9986) << k.what << (k.wide != 0 ? " (wide)" : "");
        EXPECT_EQ(v.c.cl_handle, 55) << k.what;
        EXPECT_EQ(v.c.cl_svr_typeinfo, nullptr) << k.what;
    }
}

// Cuts below 4 bytes end inside the length word itself; longer ones keep a word that promises more
// than is there. Starting at 1 and stopping before the full size, each length between must be
// refused with the same code.
TEST(CollImageRefused, EveryCutOfTheBytes)
{
    for (const char *file : {"coll_set3_narrow.hex", "coll_row_wide.hex", "coll_list_set_narrow.hex",
                             "coll_null_wide.hex"}) {
        const std::string image = image_fixture(file);
        const int32_t wide = std::string(file).find("wide") != std::string::npos ? 1 : 0;
        for (size_t cut = 1; cut < image.size(); ++cut) {
            std::vector<char> exact(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
            held_value v;
            EXPECT_EQ(coll::load_image(exact.data(), exact.size(), &v.c, 1, wide, 1, nullptr), -9986)
                << file << " cut at " << cut;
            EXPECT_EQ(v.c.cl_svr_typeinfo, nullptr);
        }
    }
}

TEST(CollImageRefused, NestedEnvelopesChecked)
{
    // LIST(SET(INTEGER)): the first element's envelope length and its inner data.
    const std::string image = image_fixture("coll_list_set_narrow.hex");
    held_value ok;
    ASSERT_EQ(ldcollection(image.data(), &ok.c, 1, 0, 1, nullptr), 0);
    const int32_t d = ok.c.cl_len;
    // The data are the last part of the image, so their start follows from the loaded value's
    // length. The first element's envelope begins right there.
    const size_t data_at = image.size() - static_cast<size_t>(d);
    struct nested_change {
        const char *what;
        int32_t offset;   // inside the data
        int32_t size;
        int32_t value;
    };
    // An envelope's length stands in 2 bytes and counts what follows them: 6 of padding, the kind
    // at offset 8, the hash, then the inner data, so 14 is the least. 0x0100 is 256, more than the
    // element holds; 4 is less than 14; 0x15 is 21 and leaves 7 bytes, not a whole number of
    // 4-byte integers.
    const nested_change changes[] = {
        {"envelope length past its element", 0, 2, 0x0100},
        {"envelope length below its header", 0, 2, 4},
        {"envelope of a pointer kind", 8, 4, 8},
        {"envelope of a record kind", 8, 4, 4},
        {"inner data not a whole element", 0, 2, 0x15},
    };
    for (const nested_change &k : changes) {
        std::string changed = image;
        char *p = changed.data() + data_at + k.offset;
        if (k.size == 4)
            coll::put32(p, static_cast<uint32_t>(k.value));
        else {
            p[0] = static_cast<char>(k.value >> 8);
            p[1] = static_cast<char>(k.value);
        }
        std::vector<char> exact(changed.begin(), changed.end());
        held_value v;
        const int32_t rc = coll::load_image(exact.data(), exact.size(), &v.c, 1, 0, 1, nullptr);
        // Either code counts as a refusal here; what is held fixed is that the load fails and
        // leaves no description in the value.
        EXPECT_TRUE(rc == -9986 || rc == -9875) << k.what << " " << rc;
        EXPECT_EQ(v.c.cl_svr_typeinfo, nullptr) << k.what;
    }
}

} // namespace
