// Type descriptions and raw values against the stand-in server: every built-in column type
// as the routine interface describes it, types looked up by name (built-in, named row,
// distinct, a name longer than any fixed buffer), one named type from two connections, the
// row types of query results under one login and after a new one, descriptors the
// description refuses, and raw bytes of opaque columns, valid only within their login.
#include "dkw_standin_fixture.h"

#include "conn_internal.h"
#include "cxx_fixture.h"
#include "it/ittypeinfo.h"
#include "it/itvalimpl.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char te_user[] = "tess";
constexpr char te_password[] = "pw-of-tess";

class CxxTypes : public dkw_e2e::standin_fixture {
protected:
    void SetUp() override
    {
        start(te_user, te_password);
        open_database(&setup, "types", te_user, te_password);
        for (const char *sql : {
                 "CREATE ROW TYPE person (name VARCHAR(20), age INTEGER)",
                 "CREATE DISTINCT TYPE cents AS INTEGER",
                 "CREATE ROW TYPE pay (amount cents, history LIST(cents))",
                 "CREATE TABLE every (c_char CHAR(10), c_varchar VARCHAR(40,4), c_smallint SMALLINT, c_int INTEGER, "
                 "c_serial SERIAL, c_int8 INT8, c_serial8 SERIAL8, c_smallfloat SMALLFLOAT, c_float FLOAT, "
                 "c_decimal DECIMAL(10,2), c_money MONEY(8,2), c_date DATE, c_dt_ys DATETIME YEAR TO SECOND, "
                 "c_dt_hm DATETIME HOUR TO MINUTE, c_interval INTERVAL DAY TO SECOND, c_text TEXT, c_byte BYTE, "
                 "c_nchar NCHAR(5), c_nvarchar NVARCHAR(30), c_lvarchar LVARCHAR(300), c_bool BOOLEAN)",
                 "CREATE TABLE opaque (b BOOL, l LVARCHAR(100))",
                 "INSERT INTO opaque VALUES ('t', 'abc')",
             })
            ASSERT_GE(run_on(setup, sql), 0) << sql;
    }
    void TearDown() override
    {
        if (setup != nullptr)
            (void)tq_close(setup);
        standin_fixture::TearDown();
    }
    ITDBInfo parameters() const
    {
        return ITDBInfo(ITString("types"), ITString(te_user), ITString(server.c_str()), ITString(te_password));
    }
    // The row descriptor of a query's result on the connection (its result left pending).
    static tq_row_desc *described(tq_connection *conn, const char *sql)
    {
        if (tq_exec(conn, sql, 0) != 0 || tq_get_result(conn) != TQ_RESULT_ROWS)
            return nullptr;
        return tq_get_row_desc_without_row(conn);
    }

    tq_connection *setup = nullptr;
};

// A DATETIME or INTERVAL qualifier word: the digits, the first field and the last.
constexpr long te_qualifier(long digits, long first, long last)
{
    return (digits << 8) | (first << 4) | last;
}
constexpr long te_year = 0, te_day = 4, te_hour = 6, te_minute = 8, te_second = 10;

TEST_F(CxxTypes, EveryBuiltInColumnType)
{
    ITConnection c;
    ASSERT_EQ(c.Open(parameters()), 1) << cxx_test::text_of(c.ErrorText());
    tq_row_desc *desc = described(c.GetConn(), "SELECT * FROM every");
    ASSERT_NE(desc, nullptr);
    const ITTypeInfo row(c, desc);
    // Per column: the name the type has, its size (the longest text for CHAR, -1 for types
    // of varying length, the in-memory size of the others), precision, scale, qualifier and
    // whether it is passed by value.  A DECIMAL's, MONEY's, DATETIME's and INTERVAL's
    // precision and scale are the two bytes of its qualifier word.
    const struct {
        const char *column, *type;
        long size, precision, scale, qualifier;
        int by_value;
    } expected[] = {
        {"c_char", "char", 10, 10, 0, 10, 0},
        {"c_varchar", "varchar", -1, 40, 0, 4 * 256 + 40, 0},
        {"c_smallint", "smallint", 2, 0, 0, 0, 1},
        {"c_int", "integer", 4, 0, 0, 0, 1},
        {"c_serial", "serial", 4, 0, 0, 0, 1},
        {"c_int8", "int8", 12, 0, 0, 0, 0},
        {"c_serial8", "serial8", 12, 0, 0, 0, 0},
        {"c_smallfloat", "smallfloat", 4, 0, 0, 0, 0},
        {"c_float", "float", 8, 0, 0, 0, 0},
        {"c_decimal", "decimal", static_cast<long>(sizeof(dec_t)), 10, 2, 10 * 256 + 2, 0},
        {"c_money", "money", static_cast<long>(sizeof(dec_t)), 8, 2, 8 * 256 + 2, 0},
        {"c_date", "date", 4, 0, 0, 0, 1},
        {"c_dt_ys", "datetime", 24, 14, te_second, te_qualifier(14, te_year, te_second), 0},
        {"c_dt_hm", "datetime", 24, 4, te_qualifier(4, te_hour, te_minute) & 0xff,
         te_qualifier(4, te_hour, te_minute), 0},
        {"c_interval", "interval", 24, 8, te_qualifier(8, te_day, te_second) & 0xff,
         te_qualifier(8, te_day, te_second), 0},
        {"c_text", "text", 112, 0, 0, 0, 0},
        {"c_byte", "byte", 112, 0, 0, 0, 0},
        {"c_nchar", "nchar", -1, 5, 0, 5, 0},
        {"c_nvarchar", "nvarchar", -1, 30, 0, 30, 0},
        {"c_lvarchar", "lvarchar", -1, 0, 0, 0, 0},
        {"c_bool", "smallint", 2, 0, 0, 0, 1},
    };
    ASSERT_EQ(row.ColumnCount(), static_cast<long>(std::size(expected)));
    EXPECT_EQ(cxx_test::text_of(row.Name()), "(transient)");
    EXPECT_EQ(row.IsRow(), 1);
    for (long i = 0; i < row.ColumnCount(); ++i) {
        const auto &e = expected[i];
        SCOPED_TRACE(e.column);
        EXPECT_EQ(cxx_test::text_of(row.ColumnName(i)), e.column);
        EXPECT_EQ(row.ColumnId(ITString(e.column)), i);
        const ITTypeInfo &t = *row.ColumnType(i);
        EXPECT_EQ(cxx_test::text_of(t.Name()), e.type);
        EXPECT_EQ(t.IsSimple(), 1);
        EXPECT_EQ(t.IsDistinct(), 0);
        EXPECT_EQ(t.Size(), e.size);
        EXPECT_EQ(t.Variable(), e.size == -1 ? 1 : 0);
        EXPECT_EQ(t.Precision(), e.precision);
        EXPECT_EQ(t.Scale(), e.scale);
        EXPECT_EQ(t.Qualifier(), e.qualifier);
        EXPECT_EQ(t.ByValue(), e.by_value);
        ASSERT_NE(const_cast<ITTypeInfo &>(t).TqTypeId(), nullptr);
    }
    // Two DATETIME ranges: one name, other qualifiers.
    EXPECT_NE(row.ColumnType(12L)->Qualifier(), row.ColumnType(13L)->Qualifier());
    (void)tq_query_finish(c.GetConn());
}

TEST_F(CxxTypes, TypesLookedUpByName)
{
    cxx_test::message_numbers numbers;
    ITConnection c;
    ASSERT_EQ(c.Open(parameters()), 1) << cxx_test::text_of(c.ErrorText());
    const struct {
        const char *text;
        long first;
        const char *name;
        long size, precision, scale;
    } simple[] = {
        {"decimal(10,2)", -1, "decimal", static_cast<long>(sizeof(dec_t)), 10, 2},
        {"varchar(40)", -1, "varchar", -1, 40, 0},
        {"integer", -1, "integer", 4, 0, 0},
        // CHAR takes its length from the first number.
        {"CHAR", 10, "char", 10, 10, 0},
        {"char", 3, "char", 3, 3, 0},
        // A given precision replaces the server's.
        {"decimal(10,2)", 12, "decimal", static_cast<long>(sizeof(dec_t)), 12, 2},
    };
    for (const auto &k : simple) {
        SCOPED_TRACE(std::string(k.text) + " " + std::to_string(k.first));
        ITTypeInfo t(c, ITString(k.text), k.first, -1, -1);
        EXPECT_EQ(cxx_test::text_of(t.Name()), k.name);
        EXPECT_EQ(t.IsSimple(), 1);
        EXPECT_EQ(t.Size(), k.size);
        EXPECT_EQ(t.Precision(), k.precision);
        EXPECT_EQ(t.Scale(), k.scale);
    }

    ITTypeInfo person(c, ITString("person"), -1, -1, -1);
    EXPECT_EQ(cxx_test::text_of(person.Name()), "person");
    EXPECT_EQ(person.IsRow(), 1);
    ASSERT_EQ(person.ColumnCount(), 2);
    EXPECT_EQ(cxx_test::text_of(person.ColumnName(0)), "name");
    EXPECT_EQ(cxx_test::text_of(person.ColumnType(ITString("age"))->Name()), "integer");
    EXPECT_EQ(cxx_test::text_of(person.ColumnType(0L)->Name()), "varchar");
    EXPECT_EQ(person.ColumnType(0L)->Precision(), 20);
    ASSERT_NE(person.TqTypeId(), nullptr);

    ITTypeInfo cents(c, ITString("cents"), -1, -1, -1);
    EXPECT_EQ(cxx_test::text_of(cents.Name()), "cents");
    EXPECT_EQ(cents.IsDistinct(), 1);
    EXPECT_EQ(cents.IsSimple(), 1);
    ASSERT_NE(cents.Source(), nullptr);
    EXPECT_EQ(cxx_test::text_of(cents.Source()->Name()), "integer");
    EXPECT_EQ(cents.Size(), 4);

    ITTypeInfo pay(c, ITString("pay"), -1, -1, -1);
    ASSERT_EQ(pay.IsRow(), 1);
    ASSERT_EQ(pay.ColumnCount(), 2);
    EXPECT_EQ(pay.ColumnType(0L)->IsDistinct(), 1);
    const ITTypeInfo &history = *pay.ColumnType(1L);
    EXPECT_EQ(history.IsCollection(), 1);
    EXPECT_EQ(cxx_test::text_of(history.Quality()), "list");
    EXPECT_EQ(history.Source(), history.MemberType());
    EXPECT_EQ(history.MemberType()->IsDistinct(), 1);

    // A name longer than any fixed buffer is looked up whole.
    const std::string long_name = "t" + std::string(120, 'x');
    ASSERT_GE(run_on(setup, ("CREATE DISTINCT TYPE " + long_name + " AS SMALLINT").c_str()), 0);
    ITTypeInfo long_type(c, ITString(long_name.c_str()), -1, -1, -1);
    EXPECT_EQ(cxx_test::text_of(long_type.Name()), long_name);
    EXPECT_EQ(long_type.IsDistinct(), 1);
    EXPECT_EQ(long_type.Size(), 2);

    // A name the server does not have: the routine interface reports it; no description.
    ITTypeInfo none(c, ITString("nosuch"), -1, -1, -1);
    EXPECT_TRUE(none.Name().IsNull());
    EXPECT_EQ(none.IsSimple() + none.IsRow() + none.IsDistinct(), 0);
    EXPECT_EQ(none.Size(), -1);

    // After Close the connection is not open.
    ASSERT_EQ(c.Close(), 1);
    ITTypeInfo closed(c, ITString("integer"), -1, -1, -1);
    EXPECT_EQ(cxx_test::text_of(c.ErrorText()), "-49897");
    EXPECT_TRUE(closed.Name().IsNull());
    EXPECT_EQ(closed.IsSimple(), 0);
}

TEST_F(CxxTypes, ANamedTypeFromTwoConnectionsIsOneType)
{
    ITConnection a;
    ITConnection b;
    ASSERT_EQ(a.Open(parameters()), 1);
    ASSERT_EQ(b.Open(parameters()), 1);
    for (const char *name : {"person", "cents", "integer"}) {
        SCOPED_TRACE(name);
        ITTypeInfo from_a(a, ITString(name), -1, -1, -1);
        ITTypeInfo from_b(b, ITString(name), -1, -1, -1);
        // The stamps differ; the identifiers are equal.
        EXPECT_EQ(a.GetStamp().Equal(b.GetStamp()), 0);
        EXPECT_EQ(from_a.SameType(from_b), 1);
        EXPECT_EQ(from_b.CompatibleType(from_a), 1);
    }
    ITTypeInfo person(a, ITString("person"), -1, -1, -1);
    ITTypeInfo pay(b, ITString("pay"), -1, -1, -1);
    EXPECT_EQ(person.SameType(pay), 0);
    // A type made from parts under a name is looked up on first use.
    ITTypeInfo parts(a, ITString("cents"), 4, 0, 0, 0, 1, nullptr);
    ITTypeInfo cents(b, ITString("cents"), -1, -1, -1);
    EXPECT_EQ(parts.SameType(cents), 1);
    ASSERT_NE(parts.TqTypeId(), nullptr);
    EXPECT_EQ(tq_typeid_equals(const_cast<tq_typeid *>(parts.TqTypeId()), const_cast<tq_typeid *>(cents.TqTypeId())),
              1);
}

TEST_F(CxxTypes, TransientRowTypesAreOneTypeWithinOneLogin)
{
    ITConnection c;
    ASSERT_EQ(c.Open(parameters()), 1);
    tq_row_desc *first_desc = described(c.GetConn(), "SELECT c_int, c_char FROM every");
    ASSERT_NE(first_desc, nullptr);
    const ITTypeInfo first(c, first_desc);
    (void)tq_query_finish(c.GetConn());
    tq_row_desc *second_desc = described(c.GetConn(), "SELECT c_date FROM every");
    ASSERT_NE(second_desc, nullptr);
    const ITTypeInfo second(c, second_desc);
    (void)tq_query_finish(c.GetConn());
    // Whatever their columns, both are "(transient)" under one stamp.
    EXPECT_EQ(first.SameType(second), 1);
    EXPECT_EQ(first.CompatibleType(second), 1);
    EXPECT_EQ(first.ColumnType(0L)->SameType(*second.ColumnType(0L)), 0);

    // Under another login they have no identifier to compare.
    ASSERT_EQ(c.Close(), 1);
    ASSERT_EQ(c.Open(), 1);
    tq_row_desc *third_desc = described(c.GetConn(), "SELECT c_int, c_char FROM every");
    ASSERT_NE(third_desc, nullptr);
    const ITTypeInfo third(c, third_desc);
    (void)tq_query_finish(c.GetConn());
    EXPECT_EQ(first.SameType(third), 0);
    // Rows of the same column types stay compatible.
    EXPECT_EQ(first.CompatibleType(third), 1);
    EXPECT_EQ(second.CompatibleType(third), 0);
}

TEST_F(CxxTypes, DescriptorsTheDescriptionRefuses)
{
    ITConnection c(setup);
    setup = nullptr; // the connection closes it
    const struct {
        const char *what;
        int32_t tid;
        const char *thrown;
    } cases[] = {
        {"a row type without its row descriptor", 22, "could not get row desc from type desc"},
        {"a collection of no known kind", 23, "could not get collection quality"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        tq_type_desc *td = dkw_new_type_desc();
        ASSERT_NE(td, nullptr);
        // Counted and of an extended type, so that the release frees it.
        td->tyid = tq_typeid{k.tid, 2999};
        td->refcnt = 1;
        EXPECT_EQ(cxx_test::thrown([&] { ITTypeInfo t(c, td); }), k.thrown);
        vlm_release_typedesc(td);
    }
    // A missing descriptor gives a type without a name.
    ITTypeInfo none(c, static_cast<tq_type_desc *>(nullptr));
    EXPECT_TRUE(none.Name().IsNull());
    EXPECT_EQ(none.IsSimple(), 0);
}

// Raw values of the opaque columns of the first row of "opaque".
class raw_row {
public:
    explicit raw_row(ITConnection &c) : conn_(c)
    {
        // In the binary form, as the library's queries run, a value of varying length comes
        // as a varying-length value.
        if (tq_exec(c.GetConn(), "SELECT b, l FROM opaque", TQ_CTL_BINARY) == 0 &&
            tq_get_result(c.GetConn()) == TQ_RESULT_ROWS)
            desc_ = tq_get_row_desc_without_row(c.GetConn());
        long error = 0;
        row_ = desc_ != nullptr ? tq_next_row(c.GetConn(), &error) : nullptr;
    }
    tq_row *row() const { return row_; }
    // The value of a column made as the factories make one of a type without a class.
    ITValue *value(long column, ITTypeInfo &type)
    {
        void *datum = nullptr;
        long length = 0;
        const int32_t kind = tq_value(row_, column, &datum, &length);
        ITMVDesc d{length, &conn_, kind, datum, &type, nullptr, nullptr};
        return ITRawDataImpl::MakeValue(&d);
    }

private:
    ITConnection &conn_;
    tq_row_desc *desc_ = nullptr;
    tq_row *row_ = nullptr;
};

TEST_F(CxxTypes, RawValuesOfOpaqueColumnsWithinTheirLogin)
{
    ITConnection c;
    ASSERT_EQ(c.Open(parameters()), 1);
    raw_row r(c);
    ASSERT_NE(r.row(), nullptr);
    tq_row_desc *desc = tq_get_row_desc(r.row());
    ITTypeInfo b_type(c, tq_column_typedesc(desc, 0));
    ITTypeInfo l_type(c, tq_column_typedesc(desc, 1));
    EXPECT_EQ(cxx_test::text_of(b_type.Name()), "boolean");
    EXPECT_EQ(b_type.Size(), 1);
    EXPECT_EQ(cxx_test::text_of(l_type.Name()), "lvarchar");
    EXPECT_EQ(l_type.Variable(), 1);
    // A fixed-size opaque value is its bytes; a varying one the data of its varying value.
    const struct {
        ITTypeInfo *type;
        long column;
        const char *text;
        long length;
    } cases[] = {{&b_type, 0, "0x01", 1}, {&l_type, 1, "0x616263", 3}};
    std::vector<ITValue *> values;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        ITValue *v = r.value(k.column, *k.type);
        ASSERT_NE(v, nullptr);
        values.push_back(v);
        EXPECT_EQ(cxx_test::text_of(v->Printable()), k.text);
        void *out = nullptr;
        ASSERT_EQ(v->QueryInterface(ITRawDataIID, &out), 0);
        auto *raw = static_cast<ITRawData *>(out);
        EXPECT_EQ(raw->DataLength(), k.length);
        EXPECT_NE(raw->Data(), nullptr);
        raw->Release();
        EXPECT_EQ(v->IsNull(), 0);
        EXPECT_EQ(v->TypeOf().SameType(*k.type), 1);
    }
    (void)tq_query_finish(c.GetConn());
    // A copy the value owns stays readable within the login.
    EXPECT_EQ(values[1]->FromPrintable(ITString("0x7a7a")), 1);
    EXPECT_EQ(cxx_test::text_of(values[1]->Printable()), "0x7a7a");

    // Another login: nothing of the old row is read any more.
    ASSERT_EQ(c.Close(), 1);
    ASSERT_EQ(c.Open(), 1);
    for (ITValue *v : values) {
        EXPECT_TRUE(v->Printable().IsNull());
        EXPECT_EQ(v->FromPrintable(ITString("0x00")), 0);
        void *out = nullptr;
        ASSERT_EQ(v->QueryInterface(ITDatumIID, &out), 0);
        auto *datum = static_cast<ITDatum *>(out);
        EXPECT_EQ(datum->Data(), nullptr);
        EXPECT_EQ(datum->DataLength(), -1);
        char byte = 0;
        EXPECT_EQ(datum->SetData(&byte, 1, nullptr), 0);
        datum->Release();
        EXPECT_EQ(v->Release(), 0u);
    }
}

} // namespace
