// Runtime descriptors of rows over the runtime itself: how one value is bound for receiving
// and sending in binary and text mode, the fetch binding of a described column, and the
// text form of a row type with the size it is written into.
#include "dkw_runtime_fixture.h"

#include "sqltypes.h"

#include <cstring>

namespace {

using namespace dkw_test;

class DkwRowDescs : public dkw_runtime_fixture {};

// A descriptor of a code with the fields bindings read.
tq_type_desc type_of(int32_t code, int32_t maxlength = 0, int32_t qualifier = 0, const char *name = nullptr)
{
    // Value-initialization zeroes the fields not set below, so a test that gives only a code gets
    // zero lengths, a zero qualifier and a null name.
    tq_type_desc td{};
    td.tyid.tid = code;
    td.length = maxlength;
    td.maxlength = maxlength;
    td.qualifier = qualifier;
    // The field is a plain char pointer while the tests pass string literals, so nothing may write
    // through name.
    td.name = const_cast<char *>(name);
    return td;
}

TEST_F(DkwRowDescs, BinaryAndTextBindings)
{
    struct case_ {
        const char *what;
        tq_type_desc td;
        // 1 is binary and 0 is text. One sending case passes 0x4000 and still expects the string
        // form for a ROW.
        int32_t mode;
        bool receive;
        int16_t sqltype;
        int32_t sqllen;
    };
    // A DECIMAL qualifier holds the precision above the low byte and the scale in it:
    // DECIMAL(10,2) is 10 * 256 + 2 = 2562. In text mode CHAR(10) expects 11, one byte more for
    // the terminator.
    const case_ cases[] = {
        {"DECIMAL without qualifier", type_of(5), 1, true, 5, 8192},
        {"DECIMAL(10,2)", type_of(5, 0, (10 << 8) | 2), 1, true, 5, (10 << 8) | 2},
        {"MONEY without qualifier", type_of(8), 1, true, 8, 4098},
        {"DATETIME without qualifier", type_of(10), 1, true, 10, 3072},
        {"INTERVAL without qualifier", type_of(14), 1, false, 14, 3072},
        {"SENDRECV as a variable object", type_of(44), 1, true, CVARBINARYTYPE, 0},
        {"a fixed opaque type takes its length", type_of(41, 6), 1, true, CVARBINARYTYPE, 6},
        {"SMALLINT by its storage size", type_of(1), 1, true, 1, 2},
        {"INTEGER as a 32-bit int", type_of(2), 1, true, CINTTYPE, 4},
        {"text: a number as a 31-byte string", type_of(2), 0, true, CSTRINGTYPE, 31},
        {"text: CHAR keeps its code", type_of(0, 10), 0, true, 0, 11},
        {"text: SET as lvarchar", type_of(19), 0, true, CLVARCHARTYPE, 0},
        {"text: a ROW received as a row", type_of(22, 0, 0, "row(a int)"), 0, true, CROWTYPE, 0},
        {"text: TEXT sent through a locator", type_of(12), 0, false, CLOCTYPE, 0},
        {"text: a number sent as a string", type_of(3), 0, false, CSTRINGTYPE, 0},
        {"text: a ROW sent under 0x4000 as a string", type_of(22), 0x4000, false, CSTRINGTYPE, 0},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.what);
        sqlvar_struct var{};
        // The table is const and the binding functions take a mutable descriptor, so a copy is
        // passed and c.td stays intact for the name comparison below.
        tq_type_desc td = c.td;
        if (c.receive)
            vlm_result_sqlvar(&var, &td, c.mode);
        else
            vlm_param_sqlvar(&var, &td, c.mode);
        EXPECT_EQ(var.sqltype, c.sqltype);
        EXPECT_EQ(var.sqllen, c.sqllen);
        EXPECT_EQ(var.sqlitype, CSHORTTYPE);
        EXPECT_EQ(var.sqlilen, 2);
        if (var.sqltype == CVARBINARYTYPE || var.sqltype == CLOCTYPE || var.sqltype == CROWTYPE) {
            EXPECT_NE(var.sqldata, nullptr) << "its storage made by the binding";
        }
        if (var.sqltype == CROWTYPE && c.td.name != nullptr) {
            EXPECT_STREQ(var.sqltypename, c.td.name);
        }
        // Releases whatever storage the binding made before the next case starts with a fresh,
        // zeroed variable.
        vlm_free_sqlvar(&var);
    }
}

TEST_F(DkwRowDescs, AQueryColumnsFetchBinding)
{
    struct case_ {
        const char *what;
        int16_t type;
        int32_t len;
        int32_t mode;
        int16_t sqltype;
        int32_t sqllen;
    };
    // The lengths are those of the described column, not of a type descriptor: VARCHAR(40) needs
    // 41 bytes, and a SMALLINT as text needs 7, six characters as in -32768 plus the terminator.
    const case_ cases[] = {
        {"DECIMAL keeps its qualifier", 5, (10 << 8) | 2, 1, 5, (10 << 8) | 2},
        {"VARCHAR by its storage size", 13, 40, 1, 13, 41},
        {"a variable opaque type", 40, 2048, 1, CVARBINARYTYPE, 0},
        {"TEXT keeps its length", 12, 56, 1, CLOCTYPE, 0},
        {"text: CHAR(20) with its terminator", 0, 20, 0, 0, 21},
        {"text: SMALLINT by its display width", 1, 2, 0, CSTRINGTYPE, 7},
        {"text: a collection as lvarchar", 19, 0, 0, CLVARCHARTYPE, 0},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.what);
        sqlvar_struct described{};
        described.sqltype = c.type;
        described.sqllen = c.len;
        sqlvar_struct var{};
        vlm_setup_retvar(nullptr, c.mode, &var, &described);
        EXPECT_EQ(var.sqltype, c.sqltype);
        // The length of a locator is not compared, so the 0 in the TEXT row of the table is a
        // filler and not an expectation.
        if (c.sqltype != CLOCTYPE) {
            EXPECT_EQ(var.sqllen, c.sqllen);
        }
        vlm_free_sqlvar(&var);
    }
}

TEST_F(DkwRowDescs, TheTextOfARowTypeFitsTheSizeItIsWrittenInto)
{
    tq_type_desc a = type_of(2);
    tq_type_desc b = type_of(0, 10, 0, "char");
    tq_type_desc nested_without_desc = type_of(22);
    tq_type_desc *types[] = {&a, &b, &nested_without_desc};
    char name_a[] = "a", name_b[] = "b", name_c[] = "c";
    char *names[] = {name_a, name_b, name_c};
    tq_row_desc rd{};
    // The arrays hold three columns, but the count hides the third until the second half of the
    // test raises it to 3.
    rd.colcnt = 2;
    rd.column_types = types;
    rd.column_names = names;
    const int32_t size = dkw_textrowlen(&rd);
    // The filler is not zero, so strlen finds the end of the text only if the print wrote its own
    // terminator. The text has 29 characters, so the size must be 30.
    std::vector<char> buf(static_cast<size_t>(size), 'Z');
    ASSERT_GT(dkw_textrowprint(&rd, buf.data(), size), 0);
    EXPECT_STREQ(buf.data(), "ROW(a varchar(30),b char(10))");
    EXPECT_EQ(std::strlen(buf.data()) + 1, static_cast<size_t>(size)) << "exactly the size computed";
    // A nested ROW without a row descriptor is written as lvarchar.
    rd.colcnt = 3;
    const int32_t size3 = dkw_textrowlen(&rd);
    std::vector<char> buf3(static_cast<size_t>(size3));
    ASSERT_GT(dkw_textrowprint(&rd, buf3.data(), size3), 0);
    EXPECT_STREQ(buf3.data(), "ROW(a varchar(30),b char(10),c lvarchar)");
    // A buffer the text does not fit: nothing written past it, and failure.
    std::vector<char> small(12, 'Z');
    // A guard byte at index 12, just past the 12 bytes announced to the print; it must survive the
    // failed call, while index 0 must hold a terminator.
    small.push_back('!');
    EXPECT_EQ(dkw_textrowprint(&rd, small.data(), 12), -1);
    EXPECT_EQ(small[12], '!');
    EXPECT_EQ(small[0], '\0');
}

TEST_F(DkwRowDescs, DescriptorBlocks)
{
    sqlda *da = vlm_new_sqlda(3);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->sqld, 3);
    // Header and items share one allocation, with the first item directly after the header.
    EXPECT_EQ(reinterpret_cast<char *>(da->sqlvar), reinterpret_cast<char *>(da + 1)) << "items behind the header";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(da->sqlvar[i].sqlitype, CSHORTTYPE);
        EXPECT_EQ(da->sqlvar[i].sqlilen, 2);
        EXPECT_EQ(da->sqlvar[i].sqldata, nullptr);
    }
    // A recognizable value in the middle item shows that lengths are carried over item by item.
    da->sqlvar[1].sqllen = 77;
    sqlda *ret = vlm_new_retda(da);
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->sqlvar[1].sqllen, 77);
    EXPECT_EQ(ret->sqlvar[1].sqltype, 0) << "only the length is copied";
    vlm_freeda(ret);
    vlm_freeda(da);
    // Freeing a null descriptor must be accepted; the test passes if this call returns.
    vlm_freeda(nullptr);
}

} // namespace
