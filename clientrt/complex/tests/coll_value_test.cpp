// Collection and row values: initialisation by type description, field lookup, storage
// lengths, element type descriptions, the data buffers and the nested-element envelope.
#include <gtest/gtest.h>

#include "coll_types.h"

using namespace coll_test;
using namespace vlm_sql;

namespace {

// Each test builds a type description from level, type and length rows with make_type, sets up a
// collection over it with vlm_coll_init, and checks what the accessors then derive. Initialisation
// comes first because the lookups read the description it stores; several tests also call them on
// a zeroed collection to fix the error results. The envelope tests write the bytes of a nested
// element by hand, or through vlm_coll_set_nested_coll, and pass them to collcopy. That call turns
// inline or pointer data into an inline copy or a record, with padding that depends on the
// destination address.
constexpr uint16_t dec16_2 = (16 << 8) | 2;

// One description with its value data and the state expected after initialisation. The layout
// fields count for failing cases too: a refused value still reports its element size, with a
// cardinality of 0.
struct init_case {
    const char *label;
    std::vector<row_spec> rows;
    std::string data;
    int32_t rc;
    int16_t isfixed;
    int32_t elsize;
    int32_t cardinality;
};

class CollInit : public ::testing::TestWithParam<init_case> {};

TEST_P(CollInit, LayoutAndCount)
{
    const init_case &k = GetParam();
    typeinfo_ptr t = make_type(k.rows);
    vlm_collection_t c{};
    // A copy is needed because the parameter is const and the call is given a writable pointer.
    // Empty data goes in as a null pointer with length 0.
    std::string data = k.data;
    const int32_t rc = vlm_coll_init(&c, t.get(), 0, data.empty() ? nullptr : data.data(),
                                     static_cast<int32_t>(data.size()));
    EXPECT_EQ(rc, k.rc);
    EXPECT_EQ(c.cl_magic, 0xDBDBDBDBu);
    EXPECT_EQ(c.cl_svr_typeinfo, t.get());
    // The third argument of vlm_coll_init picks the side: with 0 only the server description is
    // set, while the call with 1 in NullArgumentsAndCardinality sets this field.
    EXPECT_EQ(c.cl_typeinfo, nullptr);
    EXPECT_EQ(c.cl_isfixed, k.isfixed);
    EXPECT_EQ(c.cl_elsize, k.elsize);
    EXPECT_EQ(c.cl_cardinality, k.cardinality);
    // The length grows by 414 for each description row over a base of 304, so a set of integers
    // with two rows gives 304 + 828 = 1132.
    EXPECT_EQ(c.cl_typelen, 304 + 414 * t->clt_numrows);
}

std::string ints(std::initializer_list<int32_t> v)
{
    std::string s;
    for (int32_t x : v)
        s += be32(x);
    return s;
}

// Fixed-size elements are counted by division: 12 bytes of integers over 4 give 3. Variable-size
// ones need a word of -1 and offsets after the elements, and a bad trailer gives -9986. A ROW
// counts its level 1 fields whatever the data, so a, b and c make 3 and the level 2 row under c
// adds nothing. A list of rows sums its field sizes, 4 + 3 = 7.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, CollInit,
    ::testing::Values(
        init_case{"set_int", {{0, SQLSET, 0}, {1, SQLINT, 4}}, ints({1, 2, 3}), 0, 1, 4, 3},
        init_case{"set_varchar", {{0, SQLSET, 0}, {1, SQLVARCHAR, 10}},
                  varying({vc("ab"), vc("cde")}), 0, 0, 10, 2},
        init_case{"set_decimal", {{0, SQLSET, 0}, {1, SQLDECIMAL, dec16_2}}, std::string(18, 'x'),
                  0, 1, 9, 2},
        init_case{"list_of_sets", {{0, SQLLIST, 0}, {1, SQLSET, 0}, {2, SQLINT, 4}}, "", 0, 0,
                  16 + 4, 0},
        init_case{"row_counts_fields",
                  {{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLVARCHAR, 10, "b"},
                   {1, SQLSET, 0, "c"}, {2, SQLINT, 4}},
                  std::string(7, 'z'), 0, 0, 0, 3},
        init_case{"one_row_udtfixed", {{0, SQLUDTFIXED, 12}}, "", 0, 0, 12, 0},
        init_case{"no_minus_one_word", {{0, SQLLIST, 0}, {1, SQLVARCHAR, 10}},
                  vc("ab") + be32(0), -9986, 0, 10, 0},
        init_case{"offset_beyond_data", {{0, SQLLIST, 0}, {1, SQLVARCHAR, 10}},
                  vc("ab") + be32(-1) + be32(200), -9986, 0, 10, 0},
        init_case{"offset_past_the_elements", {{0, SQLLIST, 0}, {1, SQLVARCHAR, 10}},
                  vc("ab") + be32(-1) + be32(5), -9986, 0, 10, 0},
        init_case{"list_of_rows",
                  {{0, SQLLIST, 0}, {1, SQLROW, 0}, {2, SQLINT, 4, "a"}, {2, SQLCHAR, 3, "b"}},
                  "", 0, 0, 7, 0}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(CollValue, NullArgumentsAndCardinality)
{
    typeinfo_ptr t = make_type({{0, SQLSET, 0}, {1, SQLINT, 4}});
    vlm_collection_t c{};
    EXPECT_EQ(vlm_coll_init(nullptr, t.get(), 0, nullptr, 0), -1);
    EXPECT_EQ(vlm_coll_init(&c, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(vlm_cl_card(nullptr, nullptr), -1814);
    std::string data = ints({5, 6});
    ASSERT_EQ(vlm_coll_init(&c, t.get(), 1, data.data(), 8), 0);
    EXPECT_EQ(c.cl_typeinfo, t.get());
    // A starting value that is neither 0 nor 1 shows that the call really writes the indicator.
    int32_t isnull = 7;
    EXPECT_EQ(vlm_cl_card(&c, &isnull), 2);
    EXPECT_EQ(isnull, 0);
    c.cl_flags |= COLL_ISNULL;
    vlm_cl_card(&c, &isnull);
    EXPECT_EQ(isnull, 1);
}

TEST(CollValue, ElementTypeAndLength)
{
    struct tcase {
        std::vector<row_spec> rows;
        int32_t type;
        int32_t len;
    };
    // The not-null bit is stripped from the reported type. Storage lengths exceed declared ones
    // for variable types: VARCHAR 10 needs 11 and LVARCHAR 30 needs 35. MONEY with 8 digits, 3 of
    // them decimals, takes 3 bytes for the five whole digits, 2 for the decimals and one more, 6
    // in all. The ROW case gives its first field's type but the larger length, 30.
    const tcase cases[] = {
        {{{0, SQLSET, 0}, {1, SQLINT | SQLNOTNULLABLE, 4}}, SQLINT, 4},
        {{{0, SQLLIST, 0}, {1, SQLVARCHAR, 10}}, SQLVARCHAR, 11},
        {{{0, SQLLIST, 0}, {1, SQLMONEY, (8 << 8) | 3}}, SQLMONEY, 6},
        {{{0, SQLLIST, 0}, {1, SQLLVARCHAR, 30}}, SQLLVARCHAR, 35},
        {{{0, SQLLIST, 0}, {1, SQLSET, 0}, {2, SQLINT, 4}}, SQLSET, coll::pointer_envelope},
        {{{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLCHAR, 30, "b"}}, SQLINT, 30},
    };
    for (const tcase &k : cases) {
        typeinfo_ptr t = make_type(k.rows);
        vlm_collection_t c{};
        ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, nullptr, 0), 0);
        EXPECT_EQ(vlm_coll_elem_type(&c), k.type);
        EXPECT_EQ(vlm_coll_elem_len(&c), k.len);
    }
    vlm_collection_t none{};
    EXPECT_EQ(vlm_coll_elem_len(&none), -1);
    EXPECT_EQ(vlm_coll_elem_type(&none), -1);
}

TEST(CollValue, FieldLookup)
{
    typeinfo_ptr t = make_type({{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLSET, 0, "b"},
                                {2, SQLINT, 4}, {1, SQLCHAR, 5, "c"}});
    vlm_collection_t c{};
    ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, nullptr, 0), 0);
    int32_t type = 0, notnull = 0, storage = 0, declared = 0;
    // Positions start at 1 and count only level 1 rows, so 3 is c although the nested INT row
    // stands before it in the description.
    ASSERT_EQ(coll::vlm_coll_field_info(&c, 3, &type, &notnull, &storage, &declared), 0);
    EXPECT_EQ(type, SQLCHAR);
    EXPECT_EQ(storage, 5);
    // A position past the last field also overwrites the type with -1, so no earlier result
    // lingers there.
    EXPECT_EQ(coll::vlm_coll_field_info(&c, 4, &type, &notnull, &storage, &declared), -1);
    EXPECT_EQ(type, -1);

    typeinfo_ptr s = make_type({{0, SQLSET, 0}, {1, SQLINT, 4}});
    vlm_collection_t set{};
    ASSERT_EQ(vlm_coll_init(&set, s.get(), 0, nullptr, 0), 0);
    const vlm_typerow_struct *row = nullptr;
    EXPECT_EQ(coll::vlm_coll_field_row(&set, 1, &row), -9972);
}

TEST(CollValue, ElementTypeDescription)
{
    typeinfo_ptr t = make_type({{0, SQLLIST, 0}, {1, SQLSET, 0}, {2, SQLINT, 4}});
    vlm_collection_t c{};
    ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, nullptr, 0), 0);
    // This pointer is input as well as output: the second call below frees what it holds, so it
    // must start null.
    vlm_cltypeinfo_struct *elem = nullptr;
    ASSERT_EQ(vlm_coll_elem_typeinfo(&c, &elem, 1), 0);
    ASSERT_NE(elem, nullptr);
    EXPECT_EQ(elem->clt_numrows, 2);
    EXPECT_EQ(elem->clt_rows[0].type, SQLSET);
    // Levels are shifted so that the element becomes the root: source levels 1 and 2 turn into 0
    // and 1.
    EXPECT_EQ(elem->clt_rows[0].level_no, 0);
    EXPECT_EQ(elem->clt_rows[1].level_no, 1);

    // A ROW whose field has no sub-rows has no description: the old one is freed and the
    // pointer cleared.
    typeinfo_ptr r = make_type({{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLINT, 4, "b"}});
    vlm_collection_t row{};
    ASSERT_EQ(vlm_coll_init(&row, r.get(), 0, nullptr, 0), 0);
    EXPECT_EQ(vlm_coll_elem_typeinfo(&row, &elem, 2), -9969);
    EXPECT_EQ(elem, nullptr);
}

TEST(CollValue, RowXidAndName)
{
    typeinfo_ptr t = make_type({{0, SQLROW, 0, nullptr, 77}, {1, SQLINT, 4, "a"}});
    std::memcpy(t->clt_rows[0].xtype_name, "point", 6);
    vlm_collection_t c{};
    int32_t rows = 0;
    EXPECT_EQ(vlm_get_row_xid(&c, &rows), -1);
    EXPECT_EQ(vlm_get_row_extended_name(&c), nullptr);
    ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, nullptr, 0), 0);
    EXPECT_EQ(vlm_get_row_xid(&c, &rows), 77);
    // The count covers the ROW's own entry as well as its field.
    EXPECT_EQ(rows, 2);
    EXPECT_STREQ(vlm_get_row_extended_name(&c), "point");
}

TEST(CollValue, FreeOwnedParts)
{
    typeinfo_ptr t = make_type({{0, SQLSET, 0}, {1, SQLINT, 4}});
    vlm_collection_t c{};
    // The smart pointer gives up the description here; the ownership flag set below makes
    // vlm_coll_free release it.
    ASSERT_EQ(vlm_coll_init(&c, t.release(), 0, nullptr, 0), 0);
    char *data = coll::vlm_coll_data_alloc(&c, 8);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 8, 0u);
    c.cl_val.cldata = data;
    c.cl_flags |= COLL_OWNS_DATA | COLL_OWNS_TYPEINFO;
    vlm_coll_cur_struct cur{};
    c.cl_curs = &cur;
    // An attached cursor blocks the free, and the data must stay in place so that a later call can
    // still release it.
    EXPECT_EQ(vlm_coll_free(&c), -9984);
    EXPECT_EQ(c.cl_val.cldata, data);
    c.cl_curs = nullptr;
    EXPECT_EQ(vlm_coll_free(&c), 0);   // the sanitizer build catches a leak or a bad free
    EXPECT_EQ(c.cl_magic, 0u);
}

TEST(CollEnvelope, PaddingByAddress)
{
    // The flags sit at offset 8 from an 8-byte aligned start, at 3 when the start leaves 5.
    aligned_buf src{};
    aligned_buf dst{};
    char *s = src.bytes;
    const std::string payload = "abcdef";
    // An inline source at an aligned address.
    s[0] = 0;
    // The first two bytes hold the count, high byte first, of everything after them: the null byte
    // and 5 of padding (6), two 4-byte words (8) and the data. Six payload bytes give 20.
    s[1] = static_cast<char>(payload.size() + 8 + 6);
    s[2] = 0;
    coll::put32(s + 8, coll::kind_inline);
    coll::put32(s + 12, 0x1234);
    std::memcpy(s + 16, payload.data(), payload.size());
    for (int32_t rem : {0, 5}) {
        char *d = dst.bytes + rem;
        const int32_t total = coll::collcopy(s, d, nullptr, 0, coll::kind_inline);
        // The flags need an 8-byte boundary after a 3-byte header. From remainder 0 that is offset
        // 8; from remainder 5 it is offset 3 with no padding, so the totals are 22 and 17.
        const int32_t P = rem == 0 ? 8 : 3;
        EXPECT_EQ(total, static_cast<int32_t>(payload.size()) + P + 8) << rem;
        EXPECT_EQ(coll::get32(d + P), 1u);
        EXPECT_EQ(coll::get32(d + P + 4), 0x1234u);
        EXPECT_EQ(std::string(d + P + 8, payload.size()), payload);
        for (int32_t i = 3; i < P; ++i)
            EXPECT_EQ(d[i], 0);
    }
}

TEST(CollEnvelope, CopyOfNullAndOfPointer)
{
    aligned_buf src{};
    aligned_buf dst{};
    coll::vlm_coll_null_elem(src.bytes);
    // A null element is a count of 1 followed by a null byte of 1, with no flags or data.
    EXPECT_EQ(coll::collcopy(src.bytes, dst.bytes, nullptr, 0, coll::kind_inline), 3);
    EXPECT_EQ(std::string(dst.bytes, 3), std::string("\x00\x01\x01", 3));

    // A data-pointer envelope to inline data keeps the hash and bit 0x10.
    alignas(8) char data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    char *s = src.bytes;
    std::memset(s, 0, 32);
    // The count describes the 12 bytes pointed to as if they were inline, not the 8-byte pointer
    // stored here. It is 26, and the copy takes 28 with the count's own two bytes.
    const int32_t L = 12 + 8 + 6;
    s[1] = static_cast<char>(L);
    coll::put32(s + 8, coll::kind_pointer | coll::env_no_count);
    coll::put32(s + 12, 0xCAFE);
    char *p = data;
    std::memcpy(s + 16, &p, sizeof p);
    EXPECT_EQ(coll::collcopy(s, dst.bytes, nullptr, 0, coll::kind_inline), L + 2);
    EXPECT_EQ(coll::get32(dst.bytes + 8), uint32_t{coll::kind_inline | coll::env_no_count});
    EXPECT_EQ(coll::get32(dst.bytes + 12), 0xCAFEu);
    EXPECT_EQ(std::memcmp(dst.bytes + 16, data, 12), 0);

    // Kinds that are not known fail; so does a record without a description.
    coll::put32(s + 8, 3);
    EXPECT_EQ(coll::collcopy(s, dst.bytes, nullptr, 0, coll::kind_inline), -9875);
    coll::put32(s + 8, coll::kind_inline);
    EXPECT_EQ(coll::collcopy(s, dst.bytes, nullptr, 0, coll::kind_record), -9875);
    EXPECT_EQ(coll::collcopy(s, dst.bytes, nullptr, 0, 5), -9875);
    // A pointer read from value data is never followed.
    coll::put32(s + 8, coll::kind_pointer);
    EXPECT_EQ(coll::copy_envelope(s, 64, dst.bytes, nullptr, 0, coll::kind_inline), -9875);
}

TEST(CollEnvelope, DataTooLongForTheCountRefused)
{
    // L counts the bytes after it in 16 bits: 32753 data bytes fit at an aligned start
    // (32753 + 8 + 6 = 32767), one more does not; a record's data are not counted.
    typeinfo_ptr t = make_type({{0, SQLLIST, 0}, {1, SQLCHAR, 1}});
    for (const int32_t n : {32753, 32754}) {
        std::vector<char> data(static_cast<size_t>(n), 'd');
        vlm_collection_t c{};
        ASSERT_EQ(vlm_coll_init(&c, t.get(), 0, data.data(), n), 0);
        aligned_buf env{};
        const int32_t rc = vlm_coll_set_nested_coll(&c, env.bytes);
        EXPECT_EQ(rc, n == 32753 ? 0 : -1) << n;
        if (rc != 0)
            continue;
        // aligned_alloc wants a size that is a multiple of its alignment, and 32776 is the first
        // one that holds 32769 bytes.
        auto *inline_copy = static_cast<char *>(std::aligned_alloc(8, 32776));
        EXPECT_EQ(coll::collcopy(env.bytes, inline_copy, nullptr, 0, coll::kind_inline), 32769);
        // At a start that needs 9 bytes of padding the same data do not fit.
        EXPECT_EQ(coll::collcopy(env.bytes, inline_copy + 7, nullptr, 0, coll::kind_inline), -9986);
        std::free(inline_copy);
        // A small buffer is enough because a record points to the data instead of holding it.
        alignas(8) char rec[256];
        EXPECT_GT(coll::collcopy(env.bytes, rec, t.get(), 0, coll::kind_record), 0);
        EXPECT_EQ(vlm_coll_free(&c), 0);
    }
}

TEST(CollEnvelope, RecordKindMadeFromData)
{
    typeinfo_ptr t = make_type({{0, SQLSET, 0}, {1, SQLINT, 4}});
    aligned_buf src{};
    alignas(8) char dst[256];
    char *s = src.bytes;
    const std::string data = be32(1) + be32(2);
    s[1] = static_cast<char>(data.size() + 14);
    coll::put32(s + 8, coll::kind_inline);
    std::memcpy(s + 16, data.data(), data.size());
    const int32_t total = coll::collcopy(s, dst, t.get(), 0, coll::kind_record);
    // The record follows a 16-byte header: 3 bytes, 5 of padding and two words.
    EXPECT_EQ(total, static_cast<int32_t>(sizeof(vlm_collection_t)) + 16);
    vlm_collection_t rec{};
    // Copying the record out reads it without treating the char buffer as a collection object.
    std::memcpy(&rec, dst + 16, sizeof rec);
    EXPECT_EQ(rec.cl_cardinality, 2);
    // The record refers to the source envelope's bytes, so the source must outlive it.
    EXPECT_EQ(rec.cl_val.cldata, s + 16);
}

} // namespace
