// Type identifiers and descriptors over the runtime: the predicates, the client and server
// forms, the built-in descriptors and their cache, descriptors of described columns, and
// the accessors on other handles.
#include "dkw_runtime_fixture.h"

#include "sqltypes.h"

#include <cstring>

namespace {

using dkw_test::dkw_runtime_fixture;
using dkw_test::seen;

// Checks how type ids and descriptors are made, looked up, cached and read on one connection per
// test. The connection can serve built-in types and described columns itself, but a request that
// needs the server fails, and the tests use that to reach the error paths. Descriptors are
// compared by pointer, since a cache hit must return the same object and not an equal copy. Errors
// are read from the recorded events, so a test clears these first where an earlier call could have
// left one.
class DkwTypeDescs : public dkw_runtime_fixture {
protected:
    void SetUp() override
    {
        dkw_runtime_fixture::SetUp();
        tq_connection_info info{const_cast<char *>("srvx"), 0, nullptr, 0, 0};
        conn = tq_server_connect(&info);
        ASSERT_NE(conn, nullptr);
    }
    // The connection is closed before the base fixture's teardown, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        tq_close(conn);
        dkw_runtime_fixture::TearDown();
    }
    // A described column.
    static sqlvar_struct column(int32_t type, int32_t len, int32_t xid = 0, const char *name = nullptr)
    {
        // Value-initialised, so fields not set below stay zero; a distinct column has to fill in
        // sqlsourcetype itself.
        sqlvar_struct v{};
        v.sqltype = static_cast<int16_t>(type);
        v.sqllen = len;
        v.sqlxid = xid;
        v.sqltypename = const_cast<char *>(name);
        // The length leaves out the terminator, and is 0 when the column has no type name.
        v.sqltypelen = static_cast<int16_t>(name != nullptr ? std::strlen(name) : 0);
        return v;
    }
    tq_connection *conn = nullptr;
};

TEST_F(DkwTypeDescs, PredicatesOnIdentifiers)
{
    tq_typeid row1{22, 7}, row2{22 | SQLNAMED, 7}, set1{19, 7}, set2{19 | SQLNAMED, 7}, other_xid{22, 8};
    EXPECT_TRUE(tq_typeid_equals(&row1, &row2)) << "ROW ids apart in the named bit only";
    EXPECT_FALSE(tq_typeid_equals(&set1, &set2)) << "SET ids are not";
    EXPECT_FALSE(tq_typeid_equals(&row1, &other_xid));
    EXPECT_TRUE(tq_typeid_equals(&set1, &set1));
    struct pred_case {
        int32_t tid;
        bool builtin, complex, collection, constructor, distinct;
    };
    // Flags count as well as codes: the not-nullable bit leaves INTEGER a built-in, while the
    // distinct bit takes that away. A ROW (22) is complex but no collection, and code 40 counts as
    // a constructor here with the named bit set.
    const pred_case cases[] = {
        {2, true, false, false, false, false},
        {2 | SQLNOTNULLABLE, true, false, false, false, false},
        {43, false, false, false, false, false},   // LVARCHAR: no built-in for the predicate
        {2 | SQLDISTINCT, false, false, false, false, true},
        {19, false, true, true, false, false},
        {22, false, true, false, false, false},
        {23, false, true, true, false, false},
        {40 | SQLNAMED, false, false, false, true, false},
        {41, false, false, false, false, false},
    };
    for (const pred_case &c : cases) {
        SCOPED_TRACE(c.tid);
        tq_typeid id{c.tid, 0};
        EXPECT_EQ(tq_typeid_is_builtin(&id) != 0, c.builtin);
        EXPECT_EQ(tq_typeid_is_complex(&id) != 0, c.complex);
        EXPECT_EQ(tq_typeid_is_collection(&id) != 0, c.collection);
        EXPECT_EQ(tq_typeid_is_constructor(&id) != 0, c.constructor);
        EXPECT_EQ(tq_typeid_is_distinct(&id) != 0, c.distinct);
    }
    tq_typeid list{21, 0}, multiset{20, 0}, ref{24, 0};
    EXPECT_TRUE(tq_typeid_is_list(&list));
    EXPECT_TRUE(tq_typeid_is_multiset(&multiset));
    EXPECT_TRUE(tq_typeid_is_reference(&ref));
    EXPECT_TRUE(tq_typeid_is_set(&set1));
    EXPECT_TRUE(tq_typeid_is_row(&row2));
    // Cleared so that the code read below comes from the null id and not from an earlier
    // predicate.
    seen().clear();
    EXPECT_FALSE(tq_typeid_is_row(nullptr));
    EXPECT_EQ(last_code(), -7520);
    EXPECT_FALSE(tq_typeid_equals(&row1, nullptr));
}

TEST_F(DkwTypeDescs, ClientAndServerFormsBothWays)
{
    struct form_case {
        tq_typeid client;
        tq_typeid server;
    };
    // Several client codes share one server code, so the extended id tells them apart on the way
    // back: {40, 1} becomes 43 and {40, 2} becomes 44. A distinct type has an id of its own, such
    // as 300, which says nothing of its base; there SQLDLVARCHAR or SQLDBOOLEAN carries that
    // instead.
    const form_case cases[] = {
        {{43, 1}, {40, 1}},
        {{44, 2}, {40, 2}},
        {{45, 5}, {41, 5}},
        {{46, 3}, {40, 3}},
        {{47, 4}, {40, 4}},
        {{43 | SQLDISTINCT, 300}, {40 | SQLDISTINCT | SQLDLVARCHAR, 300}},
        {{45 | SQLDISTINCT, 301}, {41 | SQLDISTINCT | SQLDBOOLEAN, 301}},
        {{2, 0}, {2, 0}},
    };
    for (const form_case &c : cases) {
        SCOPED_TRACE(c.client.tid);
        tq_typeid id = c.client;
        vlm_fe2be_typeid(&id);
        EXPECT_EQ(id.tid, c.server.tid);
        EXPECT_EQ(id.xid, c.server.xid);
        // Both conversions work in place on the same id, so this one starts from the server form
        // just checked and must restore the client form exactly.
        vlm_be2fe_typeid(&id);
        EXPECT_EQ(id.tid, c.client.tid);
        EXPECT_EQ(id.xid, c.client.xid);
    }
    // From the server: a ROW keeps only its distinct flag, nothing stays not-nullable.
    tq_typeid row{22 | SQLNAMED | SQLNOTNULLABLE | SQLDISTINCT, 9};
    vlm_be2fe_typeid(&row);
    EXPECT_EQ(row.tid, 22 | SQLDISTINCT);
    tq_typeid dlv{40 | SQLDLVARCHAR, 77};
    vlm_be2fe_typeid(&dlv);
    // The input had no SQLDISTINCT; SQLDLVARCHAR alone is enough for the client form to be a
    // distinct LVARCHAR.
    EXPECT_EQ(dlv.tid, 43 | SQLDISTINCT);
}

TEST_F(DkwTypeDescs, BuiltinDescriptors)
{
    struct builtin_case {
        const char *what;
        int32_t tid;
        int32_t length, maxlength, scale, precision;
        uint8_t byvalue;
        const char *name;
    };
    // A length of -1 goes with the two character types, whose bound is in maxlength instead: 1 for
    // plain CHAR, 2048 for LVARCHAR. A scale of -1 is a real value too, that of a DECIMAL declared
    // without one.
    const builtin_case cases[] = {
        {"plain CHAR is CHAR(1)", 0, -1, 1, 0, 1, 0, "char"},
        {"plain DECIMAL", 5, 22, 22, -1, 16, 0, "decimal"},
        {"plain MONEY", 8, 22, 22, 2, 16, 0, "money"},
        {"INTEGER by value, 32 bits", 2, 4, 4, 0, 0, 1, "integer"},
        {"LVARCHAR", 43, -1, 2048, 0, 0, 0, "lvarchar"},
        {"BOOL by value", 45, 1, 1, 0, 0, 1, "boolean"},
    };
    for (const builtin_case &c : cases) {
        SCOPED_TRACE(c.what);
        tq_typeid id{c.tid, 0};
        tq_type_desc *td = tq_type_typedesc(conn, &id);
        ASSERT_NE(td, nullptr);
        EXPECT_EQ(tq_type_length(td), c.length);
        if (c.tid != 45) {
            EXPECT_EQ(tq_type_maxlength(td), c.maxlength);
        }
        EXPECT_EQ(tq_type_scale(td), c.scale);
        EXPECT_EQ(tq_type_precision(td), c.precision);
        EXPECT_EQ(tq_type_byvalue(td), c.byvalue);
        EXPECT_STREQ(tq_type_typename(td), dkw_rt.rtypname(c.tid));
        EXPECT_STREQ(tq_type_owner(td), "velmorta");
        EXPECT_EQ(tq_type_typedesc(conn, &id), td) << "cached";
    }
    tq_typeid integer{2, 0};
    // The full name is the owner, a dot and the type name.
    EXPECT_STREQ(tq_type_full_name(tq_type_typedesc(conn, &integer)), (std::string("velmorta.") + dkw_rt.rtypname(2)).c_str());
    // The not-nullable bit takes an id outside the cache's codes.
    tq_typeid notnull{0x102, 0};
    EXPECT_EQ(tq_type_typedesc(conn, &notnull), nullptr);
    // The lookup just refused may have left an event, and the text checked below must be that of
    // the null id.
    seen().clear();
    EXPECT_EQ(tq_type_typedesc(conn, nullptr), nullptr);
    ASSERT_FALSE(seen().empty());
    EXPECT_NE(seen().back().text.find("type id"), std::string::npos) << seen().back().text;
    // An extended id not in the cache goes to the server, which this connection cannot reach.
    tq_typeid udt{40 | SQLNAMED, 4711};
    EXPECT_EQ(tq_type_typedesc(conn, &udt), nullptr);
    EXPECT_EQ(last_code(), -7402);
}

TEST_F(DkwTypeDescs, DescribedColumns)
{
    // DECIMAL(10,2) and (10,3) are two descriptors; a second (10,2) is the first.
    sqlvar_struct d102 = column(5, (10 << 8) | 2), d103 = column(5, (10 << 8) | 3), again = column(5, (10 << 8) | 2);
    tq_type_desc *a = vlm_find_type_desc(conn, &d102, nullptr);
    tq_type_desc *b = vlm_find_type_desc(conn, &d103, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(tq_type_qualifier(a), 10 * 256 + 2);
    EXPECT_EQ(tq_type_qualifier(b), 10 * 256 + 3);
    EXPECT_EQ(tq_type_scale(a), 2);
    EXPECT_EQ(tq_type_precision(a), 10);
    // A separate struct with equal contents finds the first descriptor, so the match is on the
    // column's values and not on its address.
    EXPECT_EQ(vlm_find_type_desc(conn, &again, nullptr), a);
    otherdesc od{2, 10, 1};
    EXPECT_EQ(vlm_find_type_desc(conn, &again, &od), a) << "the column record gives the same qualifier";
    // A NOT NULL column has the type of its nullable kind.
    sqlvar_struct notnull = column(5 | SQLNOTNULLABLE, (10 << 8) | 2);
    EXPECT_EQ(vlm_find_type_desc(conn, &notnull, nullptr), a);
    // DATETIME: its qualifier in the name.
    sqlvar_struct dt = column(10, 3594);
    tq_type_desc *t = vlm_find_type_desc(conn, &dt, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(tq_type_typename(t), "datetime year to second");
    EXPECT_EQ(tq_type_precision(t), 14);

    // A distinct INTEGER of the server: its source is the cached INTEGER, whose properties
    // it takes.
    sqlvar_struct distinct = column(2 | SQLDISTINCT, 4, 300, "myint");
    // Names the source type by its code; column() leaves this field at zero.
    distinct.sqlsourcetype = 2;
    tq_type_desc *d = vlm_find_type_desc(conn, &distinct, nullptr);
    ASSERT_NE(d, nullptr);
    tq_typeid integer{2, 0};
    tq_type_desc *integer_td = tq_type_typedesc(conn, &integer);
    EXPECT_EQ(tq_get_type_source_type(d), integer_td);
    EXPECT_EQ(tq_typedesc_typeid(d)->tid, 2 | SQLDISTINCT);
    EXPECT_EQ(tq_typedesc_typeid(d)->xid, 300);
    EXPECT_EQ(tq_type_length(d), tq_type_length(integer_td));
    EXPECT_EQ(tq_type_align(d), tq_type_align(integer_td));
    EXPECT_EQ(tq_type_byvalue(d), tq_type_byvalue(integer_td));
    EXPECT_STREQ(tq_type_typename(d), "myint");
    // The count is exact: tq_type_typedesc was called for INTEGER just above and added nothing, so
    // the pointer it returns is borrowed and must not be released by the caller.
    EXPECT_EQ(integer_td->refcnt, 2) << "the cache's reference and the distinct type's";
    // The key is the code with its distinct bit together with the extended id; the type name plays
    // no part in this lookup.
    tq_typeid did{2 | SQLDISTINCT, 300};
    EXPECT_EQ(tq_type_typedesc(conn, &did), d) << "found in the cache";

    // A SET column is incomplete until the server completes it; that fails here.
    sqlvar_struct set = column(19, 40, 500, "set(integer not null)");
    tq_type_desc *s = vlm_find_type_desc(conn, &set, nullptr);
    ASSERT_NE(s, nullptr);
    // Finding the descriptor needed only the column's data. Asking for the element type is what
    // sets off the completion, hence the error appears here and not at the lookup.
    EXPECT_EQ(tq_type_element_typedesc(s), nullptr);
    EXPECT_EQ(last_code(), -7402);
    EXPECT_NE(s->flags & DKW_TD_INCOMPLETE, 0u) << "left as it was";

    // The anonymous row type of a result: uncached, no reference yet.
    sqlvar_struct cols[2] = {column(2, 4), column(0, 10)};
    sqlda da{};
    da.sqld = 2;
    da.sqlvar = cols;
    tq_type_desc *row = vlm_get_type_desc(conn, &da, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(tq_typedesc_typeid(row)->tid, -1);
    EXPECT_EQ(row->refcnt, 0);
    // The new descriptor starts at 0 references and no cache holds it, so one is taken for the
    // release to drop. The count goes 0, 1, 0, and row must not be used after that.
    vlm_ref_type_desc(row);
    vlm_release_typedesc(row);   // destroyed at no reference
    // With sqld at 0 there are no columns to describe, and the result is null instead of an empty
    // row type.
    sqlda empty{};
    EXPECT_EQ(vlm_get_type_desc(conn, &empty, nullptr), nullptr);
}

TEST_F(DkwTypeDescs, AccessorsOnOtherHandles)
{
    // Only the first word is set, with a connection's tag; the other seven are zero. The accessors
    // have to refuse the handle on that tag, before they read descriptor fields that this small
    // buffer does not hold.
    uint32_t other[8] = {DKW_CONNECTION | DKW_ALIVE};
    auto *td = reinterpret_cast<tq_type_desc *>(other);
    EXPECT_EQ(tq_typedesc_typeid(td), nullptr);
    EXPECT_EQ(last_code(), -7401);
    EXPECT_EQ(tq_type_typename(td), nullptr);
    EXPECT_EQ(tq_type_owner(td), nullptr);
    EXPECT_EQ(tq_type_full_name(td), nullptr);
    // The failure value differs by accessor: byvalue and length give 0, the other numeric ones -1.
    // As -1 is also the scale of a plain DECIMAL, a caller needs the recorded event to tell an
    // error from a value.
    EXPECT_EQ(tq_type_align(td), -1);
    EXPECT_EQ(tq_type_byvalue(td), 0);
    EXPECT_EQ(tq_type_length(td), 0);
    EXPECT_EQ(tq_type_maxlength(td), -1);
    EXPECT_EQ(tq_type_scale(td), -1);
    EXPECT_EQ(tq_type_precision(td), -1);
    EXPECT_EQ(tq_type_qualifier(td), -1);
    EXPECT_EQ(tq_type_element_typedesc(td), nullptr);
    EXPECT_EQ(tq_type_constructor_typedesc(td), nullptr);
    EXPECT_EQ(tq_get_row_desc_from_type_desc(td), nullptr);
    EXPECT_EQ(tq_get_type_source_type(td), nullptr);
    tq_typeid id{2, 0};
    // Four words in, the buffer is zero and has no connection tag, whereas its start would pass
    // for a connection. The id is a valid one, so the refusal is due to the handle.
    EXPECT_EQ(tq_type_typedesc(reinterpret_cast<tq_connection *>(other + 4), &id), nullptr);
}

} // namespace

namespace {

// Type-name texts resolved on the connection: the built-in names and their parameters, and
// a cached extended type's whole text.
TEST_F(DkwTypeDescs, TypeNameTexts)
{
    // In the precision, scale and qualifier fields -2 also means not checked; -1 could not serve,
    // being the scale expected for decimal(10).
    struct case_ {
        const char *text;
        int32_t code;
        int32_t precision;
        int32_t scale;
        int32_t qualifier;
        int32_t maxlength;   // -2: not checked
    };
    // Built-in names match in either case, and synonyms share a code: decimal and numeric both
    // give 5. For numeric(8,3) the qualifier is 8 * 256 + 3 = 2051, while for char(20) it is
    // simply the length, and character without one counts as length 1.
    const case_ cases[] = {
        {"INTEGER", 2, -2, -2, 0, -2},
        {"int", 2, -2, -2, 0, -2},
        {"double precision", 3, -2, -2, 0, -2},
        {"Real", 4, -2, -2, 0, -2},
        {"decimal(10)", 5, 10, -1, -2, -2},
        {"decimal(10,2)", 5, 10, 2, (10 << 8) | 2, -2},
        {"numeric(8,3)", 5, 8, 3, (8 << 8) | 3, -2},
        {"char(20)", 0, -2, -2, 20, 20},
        {"character", 0, -2, -2, 1, 1},
        {"datetime year to second", 10, -2, -2, 0, -2},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.text);
        tq_type_desc *td = tq_typestring_to_typedesc(conn, c.text);
        ASSERT_NE(td, nullptr);
        EXPECT_EQ(td->tyid.tid, c.code);
        if (c.precision != -2) {
            EXPECT_EQ(td->precision, c.precision);
        }
        if (c.scale != -2) {
            EXPECT_EQ(td->scale, c.scale);
        }
        if (c.qualifier != -2) {
            EXPECT_EQ(td->qualifier, c.qualifier);
        }
        if (c.maxlength != -2) {
            EXPECT_EQ(td->maxlength, c.maxlength);
        }
    }
    tq_typeid integer{2, 0};
    EXPECT_EQ(tq_typestring_to_typedesc(conn, "INTEGER"), tq_type_typedesc(conn, &integer)) << "the cached one";
    EXPECT_EQ(tq_typestring_to_id(conn, "int")->tid, 2);

    // An extended type's text is matched whole, with case, among the cached descriptors.
    tq_type_desc *set = dkw_new_type_desc();
    set->tyid = {19, 2500};
    set->name = vlm_strdup("set(integer not null)");
    set->parent_conn = conn;
    vlm_remember_typedesc(conn, set);
    EXPECT_EQ(tq_typestring_to_typedesc(conn, "set(integer not null)"), set);
    TQ_LVARCHAR *name = tq_string_to_lvarchar("set(integer not null)");
    EXPECT_EQ(tq_typename_to_typedesc(conn, name), set);
    // The lookup does not take over the LVARCHAR; the caller still frees it.
    tq_var_free(name);
    // Not cached: the server is asked, which this connection cannot reach.
    seen().clear();
    // Only the case of "SET" differs from the cached text, and that is enough to miss it, unlike
    // with the built-in names above.
    EXPECT_EQ(tq_typestring_to_typedesc(conn, "SET(integer not null)"), nullptr);
    EXPECT_FALSE(seen().empty());
    seen().clear();
    EXPECT_EQ(tq_typestring_to_typedesc(conn, nullptr), nullptr);
    EXPECT_EQ(last_code(), -7520);
}

} // namespace
