// The type text of a description, one case a row: the nested kinds, field names, lengths,
// precisions, qualifiers, the LVARCHAR length and its suppression, and the failures with
// the thread's conversion error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "coll_types.h"
#include "complex/coll_typetext.h"
#include "datetime.h"
#include "sqltypes.h"

using namespace coll_test;
using namespace vlm_sql;

namespace {

// Turns type descriptions into SQL type text and compares the result character by character. Most
// cases are rows of one table, built by make_type and run through a single loop that also checks
// the error left by a refusal. Two further tests change the built description by hand, for
// extended type names, which row_spec cannot carry, and for texts long enough to make the buffer
// grow. A text returned on success belongs to the test, which frees it.
constexpr int16_t year_to_day = TU_DTENCODE(TU_YEAR, TU_DAY);

struct text_case {
    const char *what;
    std::vector<row_spec> rows;
    // Nonzero asks for the length of an LVARCHAR to be written: 200 gives lvarchar(200) with it
    // and plain lvarchar without.
    int16_t lvarchar_len;
    // Nonzero takes the length out again even when lvarchar_len asks for it, and also selects the
    // call that has this extra argument.
    int16_t suppress;
    const char *text;   // null: refused
    int32_t toerrno;
};

const std::vector<text_case> &text_cases()
{
    // Lengths of some types pack two numbers, high byte first. DECIMAL 8 << 8 | 2 is precision 8
    // and scale 2, written decimal(8,2); a low byte of 255 means no scale, written decimal(16).
    // VARCHAR 5 << 8 | 20 has the minimum in the high byte and is written maximum first,
    // varchar(20,5). NOT NULL follows the whole text of a nested type and is left out for the top
    // row. A field named (expression) is written as its type alone.
    static const std::vector<text_case> cases = {
        {"set of NOT NULL integers", {{0, SQLSET, 0}, {1, SQLINT | SQLNOTNULLABLE, 4}}, 0, 0,
         "set(integer not null)", 0},
        {"row with two fields", {{0, SQLROW, 0}, {1, SQLINT, 4, "a"}, {1, SQLVARCHAR, 10, "b"}}, 0, 0,
         "row(a integer, b varchar(10))", 0},
        {"set of NOT NULL rows",
         {{0, SQLSET, 0}, {1, SQLROW | SQLNOTNULLABLE, 0}, {2, SQLINT, 4, "a"}, {2, SQLVARCHAR, 10, "b"}},
         0, 0, "set(row(a integer, b varchar(10)) not null)", 0},
        {"NOT NULL on the top row is not written", {{0, SQLLIST | SQLNOTNULLABLE, 0}, {1, SQLSMALLINT, 2}},
         0, 0, "list(smallint)", 0},
        {"floating decimal", {{0, SQLROW, 0}, {1, SQLDECIMAL, static_cast<int16_t>(16 << 8 | 255), "d"}},
         0, 0, "row(d decimal(16))", 0},
        {"decimal with scale", {{0, SQLMULTISET, 0}, {1, SQLDECIMAL, 8 << 8 | 2}}, 0, 0,
         "multiset(decimal(8,2))", 0},
        {"money", {{0, SQLSET, 0}, {1, SQLMONEY, 16 << 8 | 2}}, 0, 0, "set(money(16,2))", 0},
        {"datetime year to day", {{0, SQLROW, 0}, {1, SQLDATETIME, year_to_day, "t"}}, 0, 0,
         "row(t datetime year to day)", 0},
        {"lvarchar with its length", {{0, SQLSET, 0}, {1, SQLLVARCHAR, 200}}, 1, 0,
         "set(lvarchar(200))", 0},
        {"lvarchar without the flag", {{0, SQLSET, 0}, {1, SQLLVARCHAR, 200}}, 0, 0, "set(lvarchar)", 0},
        {"lvarchar length suppressed", {{0, SQLSET, 0}, {1, SQLLVARCHAR, 200}}, 1, 1, "set(lvarchar)", 0},
        {"varchar with a minimum", {{0, SQLLIST, 0}, {1, SQLVARCHAR, 5 << 8 | 20}}, 0, 0,
         "list(varchar(20,5))", 0},
        {"char and nchar", {{0, SQLROW, 0}, {1, SQLCHAR, 3, "c"}, {1, SQLNCHAR, 4, "n"}}, 0, 0,
         "row(c char(3), n nchar(4))", 0},
        {"field named (expression)", {{0, SQLROW, 0}, {1, SQLINT, 4, "(expression)"}, {1, SQLINT, 4, "b"}},
         0, 0, "row(integer, b integer)", 0},
        {"nested collections and rows",
         {{0, SQLLIST, 0}, {1, SQLROW, 0}, {2, SQLSET | SQLNOTNULLABLE, 0, "s"}, {3, SQLINT, 4},
          {2, SQLCHAR, 1, "c"}},
         0, 0, "list(row(s set(integer) not null, c char(1)))", 0},
        {"opaque rows: their length not written", {{0, SQLROW, 0}, {1, SQLUDTFIXED, 8, "f", 5},
                                                   {1, SQLBOOL, 1, "g"}},
         0, 0, "row(f fixed udt, g boolean)", 0},
        {"type without a name", {{0, SQLSET, 0}, {1, 30, 4}}, 0, 0, nullptr, -1285},
        {"bad qualifier", {{0, SQLSET, 0}, {1, SQLINTERVAL, TU_IENCODE(2, TU_YEAR, TU_DAY)}}, 0, 0,
         nullptr, DT_E_QUALIFIER},
    };
    return cases;
}

TEST(CollTypeText, EveryCase)
{
    for (const text_case &k : text_cases()) {
        typeinfo_ptr t = make_type(k.rows);
        char *sentinel = nullptr;
        // Starts null, so a refused call that wrote to the pointer would be noticed.
        char *out = sentinel;
        const int32_t rc = k.suppress != 0 ? cltypetostr(t.get(), k.lvarchar_len, &out, k.suppress)
                                           : vlm_cltypetostr(t.get(), k.lvarchar_len, &out);
        if (k.text == nullptr) {
            EXPECT_EQ(rc, -1) << k.what;
            EXPECT_EQ(out, sentinel) << k.what;
            EXPECT_EQ(get_toerrno(), k.toerrno) << k.what;
            // A refusal hands out no text, so there is nothing to compare or free.
            continue;
        }
        ASSERT_EQ(rc, 0) << k.what;
        EXPECT_STREQ(out, k.text) << k.what;
        EXPECT_EQ(get_toerrno(), 0) << k.what;
        std::free(out);
    }
}

TEST(CollTypeText, ExtendedNamesAndOwners)
{
    typeinfo_ptr t = make_type({{0, SQLROW, 0}, {1, SQLUDTVAR, 0, "p"}, {1, SQLUDTVAR, 0, "q"}});
    // Names are stored as bytes with a separate length. The description was zeroed when allocated,
    // so an empty owner is simply length 0, and the text then has no owner and no dot: "cents"
    // beside "alice.point".
    auto set_name = [](vlm_typerow_struct &r, const char *owner, const char *name) {
        r.xtype_owner_len = static_cast<int16_t>(std::strlen(owner));
        std::memcpy(r.xtype_owner_name, owner, std::strlen(owner));
        r.xtype_nm_len = static_cast<int16_t>(std::strlen(name));
        std::memcpy(r.xtype_name, name, std::strlen(name));
    };
    set_name(t->clt_rows[1], "alice", "point");
    set_name(t->clt_rows[2], "", "cents");
    // The flag must come after the extended name, as it does after a built-in type.
    t->clt_rows[2].type |= SQLNOTNULLABLE;
    char *out = nullptr;
    ASSERT_EQ(vlm_cltypetostr(t.get(), 0, &out), 0);
    EXPECT_STREQ(out, "row(p alice.point, q cents not null)");
    std::free(out);
}

TEST(CollTypeText, LongTextsGrowAndNullArguments)
{
    // More field text than the first buffer holds.
    std::vector<row_spec> rows = {{0, SQLROW, 0}};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(std::string(100, static_cast<char>('a' + i % 26)));
    // A second loop, because the rows keep pointers into the strings: the list must have stopped
    // growing before they are taken, and must live until make_type has copied the names.
    for (const std::string &n : names)
        rows.push_back({1, SQLCHAR, 1, n.c_str()});
    typeinfo_ptr t = make_type(rows);
    // Only the ROW and its first field count for this call. The full count is put back below; the
    // remaining rows were in the allocation all along.
    t->clt_numrows = 2;   // the first buffer sized for two rows
    char *out = nullptr;
    ASSERT_EQ(vlm_cltypetostr(t.get(), 0, &out), 0);
    std::free(out);
    // 41 rows: the ROW and its 40 fields.
    t->clt_numrows = static_cast<int16_t>(rows.size());
    ASSERT_EQ(vlm_cltypetostr(t.get(), 0, &out), 0);
    // "row(", each "<name> char(1)", the separators and ")".
    EXPECT_EQ(std::strlen(out), 4u + 40 * (100 + 8) + 39 * 2 + 1);
    std::free(out);
    EXPECT_EQ(vlm_cltypetostr(nullptr, 0, &out), -1);
}

} // namespace
