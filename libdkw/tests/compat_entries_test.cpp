// The older column accessors and data-buffer calls over the runtime: the parameter of
// scaled and qualified columns, the error values of a bad descriptor and of a column outside
// it (with the events each raises), and the data-buffer calls raising -7568 once.
#include "dkw_runtime_fixture.h"

#include "sqltypes.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using dkw_test::dkw_runtime_fixture;
using dkw_test::seen;

// Runs the column accessors over a five-column row descriptor and calls the data-buffer functions
// that report an error instead of converting. SetUp describes the columns in an sqlda, turns that
// into a type descriptor and takes the row descriptor from it; TearDown releases the type before
// closing the connection. Return values are checked together with the events in seen(), which is
// emptied before each call whose events are counted, because both the number of events and their
// codes matter.
class DkwCompatEntries : public dkw_runtime_fixture {
protected:
    void SetUp() override
    {
        dkw_runtime_fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(open_unlogged(&conn));
        // DECIMAL(10,2), MONEY(8,3), DATETIME YEAR TO SECOND, a distinct DECIMAL(10,2),
        // INTEGER.
        cols[0] = column(5, (10 << 8) | 2, "d");
        // A DECIMAL or MONEY length packs the precision above the low byte and the scale in it: (8
        // << 8) | 3 is 2051, for precision 8 and scale 3.
        cols[1] = column(8, (8 << 8) | 3, "m");
        cols[2] = column(10, 3594, "dt");
        cols[3] = column(5 | SQLDISTINCT, (10 << 8) | 2, "p", 301, "price");
        // The type word marks the column as distinct, and the source type says what it is built
        // on, here code 5 as in the plain DECIMAL column.
        cols[3].sqlsourcetype = 5;
        cols[4] = column(2, 4, "i");
        sqlda da{};
        // The count must match the entries in cols, and it makes 0 to 4 the valid column numbers
        // for the tests.
        da.sqld = 5;
        da.sqlvar = cols;
        row_type = vlm_get_type_desc(conn, &da, nullptr);
        ASSERT_NE(row_type, nullptr);
        // Takes the fixture's own reference, which TearDown gives back. The row descriptor is
        // derived from this type, so the type has to last as long as the tests use rd.
        vlm_ref_type_desc(row_type);
        rd = tq_get_row_desc_from_type_desc(row_type);
        ASSERT_NE(rd, nullptr);
        // Events raised while the descriptors were built would otherwise spoil the tests that
        // expect none.
        seen().clear();
    }
    void TearDown() override
    {
        vlm_release_typedesc(row_type);
        tq_close(conn);
        dkw_runtime_fixture::TearDown();
    }
    // Only the pointers to the names are stored, so the strings must outlive the column; the
    // callers pass literals. A column without a type name gets length 0, since strlen cannot take
    // a null pointer.
    static sqlvar_struct column(int32_t type, int32_t len, const char *name, int32_t xid = 0,
                                const char *type_name = nullptr)
    {
        sqlvar_struct v{};
        v.sqltype = static_cast<int16_t>(type);
        v.sqllen = len;
        v.sqlname = const_cast<char *>(name);
        v.sqlxid = xid;
        v.sqltypename = const_cast<char *>(type_name);
        v.sqltypelen = static_cast<int16_t>(type_name != nullptr ? std::strlen(type_name) : 0);
        return v;
    }

    tq_connection *conn = nullptr;
    sqlvar_struct cols[5]{};
    tq_type_desc *row_type = nullptr;
    tq_row_desc *rd = nullptr;
};

// Columns 0 and 3 have the same packed length, (10 << 8) | 2 = 2562. The plain DECIMAL gives its
// low part, 2, while the distinct type gives the whole 2562. Both accessors must agree on every
// column.
TEST_F(DkwCompatEntries, TheParameterIsTheScaleOnlyOfPlainDecimalAndMoney)
{
    struct case_ {
        long column;
        int32_t parameter;
    };
    const case_ cases[] = {
        {0, 2},
        {1, 3},
        {2, 3594},
        {3, (10 << 8) | 2},   // the distinct type's qualifier, not its scale
        {4, 0},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(tq_column_type_parameter(rd, c.column), c.parameter);
        EXPECT_EQ(tq_column_parameter(rd, c.column), c.parameter);
    }
    EXPECT_EQ(tq_type_scale(tq_column_typedesc(rd, 3)), 2) << "the distinct type has a scale it does not give";
    // The bound of a DECIMAL is its precision, the upper part of the packed length: 2562 >> 8 =
    // 10.
    EXPECT_EQ(tq_column_type_bound(rd, 0), 10);
    EXPECT_EQ(tq_column_bound(rd, 2), tq_column_precision(rd, 2));
    EXPECT_EQ(tq_column_type_length(rd, 4), 4);
    EXPECT_EQ(tq_column_type_byvalue(rd, 4), 1);
    // The accessor is compared with the same question put to the column's type descriptor, so the
    // test fixes no alignment of its own.
    EXPECT_EQ(tq_column_type_align(rd, 4), tq_type_align(tq_column_typedesc(rd, 4)));
    EXPECT_EQ(tq_column_subtype_name(rd, 4), nullptr) << "INTEGER has no element type";
    EXPECT_STREQ(tq_column_type_name(rd, 4), tq_type_typename(tq_column_typedesc(rd, 4)));
    EXPECT_TRUE(seen().empty());
}

TEST_F(DkwCompatEntries, ErrorValuesOfABadDescriptorAndOfAColumnOutsideIt)
{
    // Each accessor with its column error value; "raises" when a bad descriptor reaches the
    // descriptor's validation.
    struct case_ {
        const char *name;
        std::function<long(tq_row_desc *, long)> call;
        long error_value;
        bool raises;
    };
    // Turns a pointer result into 0 or 1, so that accessors returning names or descriptors fit the
    // same table as the numeric ones, with null as error value 0.
    auto ptr = [](const void *p) { return p == nullptr ? 0L : 1L; };
    // The parameter and bound accessors use -1 as their error value, because 0 can be a real
    // answer: the INTEGER column's parameter is 0. The two rows marked false give 0 for a bad
    // descriptor without raising anything.
    const case_ cases[] = {
        {"composite_column_desc", [&](tq_row_desc *d, long n) { return ptr(tq_composite_column_desc(d, n)); }, 0, true},
        {"column_type_name", [&](tq_row_desc *d, long n) { return ptr(tq_column_type_name(d, n)); }, 0, true},
        {"column_subtype_name", [&](tq_row_desc *d, long n) { return ptr(tq_column_subtype_name(d, n)); }, 0, true},
        {"column_constructor_name", [&](tq_row_desc *d, long n) { return ptr(tq_column_constructor_name(d, n)); }, 0,
         false},
        {"column_is_composite", [](tq_row_desc *d, long n) { return long{tq_column_is_composite(d, n)}; }, 0, true},
        {"column_is_ref", [](tq_row_desc *d, long n) { return long{tq_column_is_ref(d, n)}; }, 0, true},
        {"column_is_setof", [](tq_row_desc *d, long n) { return long{tq_column_is_setof(d, n)}; }, 0, true},
        {"column_is_arrayof", [](tq_row_desc *d, long n) { return long{tq_column_is_arrayof(d, n)}; }, 0, false},
        {"column_type_align", [](tq_row_desc *d, long n) { return long{tq_column_type_align(d, n)}; }, 0, true},
        {"column_type_byvalue", [](tq_row_desc *d, long n) { return long{tq_column_type_byvalue(d, n)}; }, 0, true},
        {"column_type_length", [](tq_row_desc *d, long n) { return long{tq_column_type_length(d, n)}; }, 0, true},
        {"column_type_parameter", [](tq_row_desc *d, long n) { return long{tq_column_type_parameter(d, n)}; }, -1,
         true},
        {"column_parameter", [](tq_row_desc *d, long n) { return long{tq_column_parameter(d, n)}; }, -1, true},
        {"column_type_bound", [](tq_row_desc *d, long n) { return long{tq_column_type_bound(d, n)}; }, -1, true},
        {"column_bound", [](tq_row_desc *d, long n) { return long{tq_column_bound(d, n)}; }, -1, true},
    };
    // The first word carries the mark of a live type descriptor, so the handle is refused for its
    // kind. That is why it gives -7401, where a null pointer gives -7520.
    uint32_t not_a_desc[16] = {DKW_TYPE_DESC | DKW_ALIVE};
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.name);
        // A column number equal to the count and one below 0: the value, no event.
        for (long n : {5L, -1L}) {
            // Numbers 5 and -1 lie just outside 0 to 4, one on each side. The descriptor is good
            // here, so even the accessors that validate it stay quiet.
            seen().clear();
            EXPECT_EQ(c.call(rd, n), c.error_value);
            EXPECT_TRUE(seen().empty());
        }
        // A null descriptor and a handle of another kind: the value and one validation error.
        for (auto *bad : {static_cast<tq_row_desc *>(nullptr), reinterpret_cast<tq_row_desc *>(not_a_desc)}) {
            seen().clear();
            // Column 0 exists in the real descriptor, so the descriptor is the one thing wrong
            // with the call.
            EXPECT_EQ(c.call(bad, 0), c.error_value);
            if (c.raises) {
                // Exactly one event: an accessor that goes through another must not report the
                // same bad descriptor twice. The assertion also guards the index below it.
                ASSERT_EQ(seen().size(), 1u);
                EXPECT_EQ(seen()[0].code, bad == nullptr ? -7520 : -7401);
            } else {
                EXPECT_TRUE(seen().empty());
            }
        }
    }
}

TEST_F(DkwCompatEntries, DataBufferCallsAreNotInTheClient)
{
    // The zeros after the four letters end the string, so the last check can compare it as text.
    char data[8] = {'k', 'e', 'e', 'p', 0, 0, 0, 0};
    // Each lambda is true when its call gives the failure value, null for the pointer results and
    // 0 for the two fix calls. Some pass null and some pass usable buffers, and the outcome is the
    // same. The one with v also checks that the output variable keeps its 7.
    const std::function<bool()> calls[] = {
        [] { return tq_get_string(nullptr, nullptr, 0) == nullptr; },
        [] { return tq_put_string(nullptr, nullptr, 0) == nullptr; },
        [] { return tq_fix_integer(0x01020304UL) == 0; },
        [] { return tq_fix_smallint(0x0102UL) == 0; },
        [&] { return tq_get_bytes(data, data, 4) == nullptr; },
        [&] { return tq_put_bytes(data, data, 4) == nullptr; },
        [] { return tq_get_double_precision(nullptr, nullptr) == nullptr; },
        [] { return tq_put_double_precision(nullptr, nullptr) == nullptr; },
        [] { return tq_get_real(nullptr, nullptr) == nullptr; },
        [] { return tq_put_real(nullptr, nullptr) == nullptr; },
        [] { return tq_get_integer(nullptr, nullptr) == nullptr; },
        [&] { long v = 7; return tq_get_integer(data, &v) == nullptr && v == 7; },
        [&] { return tq_put_integer(data, 99) == nullptr; },
        [] { return tq_get_smallint(nullptr, nullptr) == nullptr; },
        [&] { return tq_put_smallint(data, 5) == nullptr; },
        [] { return tq_get_date(nullptr, nullptr) == nullptr; },
        [] { return tq_put_date(nullptr, nullptr) == nullptr; },
        [] { return tq_get_int8(nullptr, nullptr) == nullptr; },
        [] { return tq_put_int8(nullptr, nullptr) == nullptr; },
        [] { return tq_get_datetime(nullptr, nullptr) == nullptr; },
        [] { return tq_put_datetime(nullptr, nullptr) == nullptr; },
        [] { return tq_get_interval(nullptr, nullptr) == nullptr; },
        [] { return tq_put_interval(nullptr, nullptr) == nullptr; },
        [] { return tq_get_money(nullptr, nullptr) == nullptr; },
        [] { return tq_put_money(nullptr, nullptr) == nullptr; },
        [] { return tq_get_decimal(nullptr, nullptr) == nullptr; },
        [] { return tq_put_decimal(nullptr, nullptr) == nullptr; },
        [] { return tq_get_ref(nullptr, nullptr) == nullptr; },
        [] { return tq_put_ref(nullptr, nullptr) == nullptr; },
        [] { return tq_get_type(nullptr, nullptr) == nullptr; },
        [] { return tq_put_type(nullptr, nullptr) == nullptr; },
        [] { return tq_get_lo_handle(nullptr, nullptr) == nullptr; },
        [] { return tq_put_lo_handle(nullptr, nullptr) == nullptr; },
    };
    // The lambdas have no names, so a failure is traced by position, counted from 0: "call 11" is
    // the tq_get_integer with real arguments.
    int32_t n = 0;
    for (const auto &call : calls) {
        SCOPED_TRACE("call " + std::to_string(n++));
        seen().clear();
        EXPECT_TRUE(call());
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].type, TQ_EVENT_LIBRARY_ERROR);
        EXPECT_EQ(seen()[0].code, -7568);
        EXPECT_EQ(seen()[0].level, TQ_LIB_NOIMP);
        // These calls take no connection, so the event cannot name one.
        EXPECT_EQ(seen()[0].conn, nullptr);
    }
    // Checked after the whole loop, so it covers each call that was handed the buffer.
    EXPECT_STREQ(data, "keep") << "nothing is written";
}

} // namespace
