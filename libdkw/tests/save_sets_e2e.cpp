// Save sets and the older column accessors over the runtime as a program loads it, against
// the stand-in server: rows of a fetch loop kept in a save set across fetches and a second
// query, and the accessors on the described columns of a table of parameterised, distinct,
// collection and row types.
#include "dkw_standin_fixture.h"

#include "sqltypes.h"

#include <string>
#include <vector>

namespace {

using dkw_e2e::standin_event;

constexpr char k_user[] = "kira";
constexpr char k_password[] = "pw-of-kira";

// A reference to the fixture's own event list, not a copy, so a loop over it sees what the
// connection has recorded up to that moment.
std::vector<standin_event> &k_seen = dkw_e2e::standin_seen();

// Opens a connection before each test body and offers a printable form of a two-column row, so
// rows read from the fetch loop and rows read back from a save set can be compared as plain
// strings.
class DkwSaveSetStandin : public dkw_e2e::connected_fixture {
protected:
    void SetUp() override
    {
        // A fatal assertion inside connect only returns from connect; the wrapper carries the
        // failure up to SetUp, and the test body is then not run without a connection.
        ASSERT_NO_FATAL_FAILURE(connect("e2esaveset", k_user, k_password));
    }
    // A row's INTEGER and VARCHAR columns as "n:text".
    static std::string values_of(tq_row *row)
    {
        // Works only on rows fetched with TQ_CTL_BINARY, because column 0 is read as a raw
        // int32_t. A nonzero kind from tq_value, such as a NULL, turns into a question mark: "?"
        // when column 0 is not a plain value, "1:?" when column 1 is not.
        void *v = nullptr;
        long len = 0;
        if (tq_value(row, 0, &v, &len) != 0)
            return "?";
        std::string out = std::to_string(*static_cast<int32_t *>(v)) + ":";
        if (tq_value(row, 1, &v, &len) != 0)
            return out + "?";
        auto *var = static_cast<TQ_LVARCHAR *>(v);
        // The text is taken by its stored length and does not depend on a terminator.
        return out + std::string(tq_get_vardata(var), static_cast<size_t>(tq_get_varlen(var)));
    }
};

TEST_F(DkwSaveSetStandin, RowsKeptInASaveSetAcrossFetches)
{
    ASSERT_EQ(run("create table kept (n integer, t varchar(20))"), TQ_RESULT_DDL) << events();
    for (const char *sql : {"insert into kept values (1, 'one')", "insert into kept values (2, 'two')",
                            "insert into kept values (3, 'three')", "insert into kept values (4, 'four')"})
        ASSERT_EQ(run(sql), TQ_RESULT_DML) << events();
    // The set is tied to the connection and not to a query, which lets it collect rows from both
    // SELECTs below.
    tq_save_set *set = tq_save_set_create(conn);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(tq_exec(conn, "select n, t from kept order by n", TQ_CTL_BINARY), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    long err = 0;
    std::vector<tq_row *> members;
    std::vector<std::string> as_fetched;
    while (tq_row *row = tq_next_row(conn, &err)) {
        as_fetched.push_back(values_of(row));
        // Every other row is kept.
        if (as_fetched.size() % 2 == 1) {
            // The size is taken after the push, so sizes 1 and 3 pass the test and rows 1 and 3
            // are kept. The pointer returned by the insert is the set's member, needed later to
            // delete it.
            tq_row *m = tq_save_set_insert(set, row);
            ASSERT_NE(m, nullptr) << events();
            members.push_back(m);
        }
    }
    // tq_next_row returns null both at the end of the rows and on a failure; err tells the two
    // apart.
    EXPECT_EQ(err, 0) << events();
    EXPECT_EQ(as_fetched, (std::vector<std::string>{"1:one", "2:two", "3:three", "4:four"}));
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << "the SELECT's completion";
    // Counts the rows the SELECT delivered, 4, not the 2 that were kept.
    EXPECT_EQ(tq_result_row_count(conn), 4);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_END) << events();
    ASSERT_EQ(tq_save_set_count(set), 2);

    // A second query on the connection, its rows kept too.
    ASSERT_EQ(tq_exec(conn, "select n, t from kept where n = 4", TQ_CTL_BINARY), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    // The filter matches one row, which takes the set from 2 members to 3. The query is finished
    // before the set is walked, so the members must outlive the results they came from.
    while (tq_row *row = tq_next_row(conn, &err))
        EXPECT_NE(tq_save_set_insert(set, row), nullptr);
    ASSERT_EQ(tq_query_finish(conn), 0);

    std::vector<std::string> forwards, backwards;
    for (tq_row *m = tq_save_set_get_first(set, &err); m != nullptr; m = tq_save_set_get_next(set, &err))
        forwards.push_back(values_of(m));
    // The forward walk has run off the end of the set, and from there a step back gives the last
    // member. This loop therefore relies on the one above having reached null.
    for (tq_row *m = tq_save_set_get_previous(set, &err); m != nullptr; m = tq_save_set_get_previous(set, &err))
        backwards.push_back(values_of(m));
    EXPECT_EQ(forwards, (std::vector<std::string>{"1:one", "3:three", "4:four"}));
    EXPECT_EQ(backwards, (std::vector<std::string>{"4:four", "3:three", "1:one"}));
    EXPECT_EQ(err, 0);
    // A member belongs to its set: tq_row_free refuses it with -1 and leaves it in place, while
    // tq_save_set_delete removes it. The count drops from 3 to 2 and "3:three" becomes the first
    // member.
    EXPECT_EQ(tq_row_free(members[0]), -1);
    EXPECT_EQ(tq_save_set_delete(members[0]), 0);
    EXPECT_EQ(tq_save_set_count(set), 2);
    EXPECT_EQ(values_of(tq_save_set_get_first(set, &err)), "3:three");
    // The set is left to the close of the connection.
}

TEST_F(DkwSaveSetStandin, OlderAccessorsOnDescribedColumns)
{
    // The distinct type has to exist before the table that names it in column p.
    ASSERT_EQ(run("create distinct type price as decimal(10,2)"), TQ_RESULT_DDL) << events();
    ASSERT_EQ(run("create table shapes (d decimal(10,2), m money(8,2), dt datetime year to second, p price, "
                  "l list(integer not null), r row(a integer, b varchar(10)), s set(integer not null), i integer)"),
              TQ_RESULT_DDL)
        << events();
    ASSERT_EQ(tq_exec(conn, "select * from shapes", TQ_CTL_BINARY), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    // No row was inserted into shapes, so the descriptor has to come from the result itself and
    // not from a fetched row.
    tq_row_desc *rd = tq_get_row_desc_without_row(conn);
    ASSERT_NE(rd, nullptr);
    ASSERT_EQ(tq_column_count(rd), 8);

    struct column_case {
        long column;
        int32_t parameter;      // -2: the type's qualifier, and not its scale
        int32_t is_setof, is_composite;
        const char *subtype;    // null: none
        bool row_desc;          // tq_composite_column_desc gives the ROW's descriptor
    };
    // Column numbers follow the order in the CREATE TABLE. The scale of 2 is expected for the
    // decimal and the money, and the datetime's value works out as 3584 + 0 + 10 = 3594. The list
    // and the set count as setof with an element type name; the row counts as composite.
    const column_case cases[] = {
        {0, 2, 0, 0, nullptr, false},
        {1, 2, 0, 0, nullptr, false},
        {2, (14 << 8) | (0 << 4) | 10, 0, 0, nullptr, false},
        {3, -2, 0, 0, nullptr, false},
        {4, -2, 1, 0, "integer", false},
        {5, -2, 0, 1, nullptr, true},
        {6, -2, 1, 0, "integer", false},
        {7, -2, 0, 0, nullptr, false},
    };
    for (const column_case &c : cases) {
        SCOPED_TRACE(tq_column_name(rd, c.column));
        tq_type_desc *td = tq_column_typedesc(rd, c.column);
        ASSERT_NE(td, nullptr);
        // -2 is a marker of this table, not an expected result: it sends the check to the
        // qualifier of the column's type descriptor.
        if (c.parameter == -2) {
            EXPECT_EQ(tq_column_type_parameter(rd, c.column), tq_type_qualifier(td));
        } else {
            EXPECT_EQ(tq_column_type_parameter(rd, c.column), c.parameter);
        }
        EXPECT_EQ(tq_column_parameter(rd, c.column), tq_column_type_parameter(rd, c.column));
        EXPECT_EQ(tq_column_is_setof(rd, c.column), c.is_setof);
        EXPECT_EQ(tq_column_is_composite(rd, c.column), c.is_composite);
        EXPECT_EQ(tq_column_is_ref(rd, c.column), 0);
        EXPECT_EQ(tq_column_is_arrayof(rd, c.column), 0);
        EXPECT_EQ(tq_column_constructor_name(rd, c.column), nullptr);
        if (c.subtype == nullptr) {
            EXPECT_EQ(tq_column_subtype_name(rd, c.column), nullptr);
        } else {
            ASSERT_NE(tq_column_subtype_name(rd, c.column), nullptr);
            EXPECT_STREQ(tq_column_subtype_name(rd, c.column), c.subtype);
        }
        // EXPECT_EQ on C strings compares addresses, so both accessors must hand out the same
        // stored name, not merely equal text.
        EXPECT_EQ(tq_column_type_name(rd, c.column), tq_type_typename(td));
        EXPECT_EQ(tq_column_type_length(rd, c.column), tq_type_length(td));
        EXPECT_EQ(tq_column_type_align(rd, c.column), tq_type_align(td));
        EXPECT_EQ(tq_column_type_byvalue(rd, c.column), tq_type_byvalue(td));
        // Both bound accessors are expected to report the column's precision.
        EXPECT_EQ(tq_column_bound(rd, c.column), tq_column_precision(rd, c.column));
        EXPECT_EQ(tq_column_type_bound(rd, c.column), tq_column_precision(rd, c.column));
        tq_row_desc *inner = tq_composite_column_desc(rd, c.column);
        if (c.row_desc) {
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(tq_column_count(inner), 2);
            EXPECT_STREQ(tq_column_name(inner, 1), "b");
        } else {
            EXPECT_EQ(inner, nullptr);
        }
    }
    // The distinct DECIMAL's code word carries its flag: the qualifier, which is not the scale.
    tq_type_desc *price = tq_column_typedesc(rd, 3);
    EXPECT_NE(tq_typedesc_typeid(price)->tid, 5);
    // The low byte still holds 5 while the whole word differs from 5, so the flag must sit in the
    // higher bits. Code that compares type codes has to mask first.
    EXPECT_EQ(tq_typedesc_typeid(price)->tid & 0xff, 5);
    EXPECT_NE(tq_column_type_parameter(rd, 3), tq_type_scale(price));
    EXPECT_EQ(tq_query_finish(conn), 0);
    for (const standin_event &e : k_seen)
        EXPECT_NE(e.type, TQ_EVENT_SERVER_ERROR) << events();
}

TEST_F(DkwSaveSetStandin, FieldsOfFetchedRowValues)
{
    ASSERT_EQ(run("create table nests (id integer, r row(a integer, b char(4)))"), TQ_RESULT_DDL) << events();
    for (const char *sql : {"insert into nests values (1, row(7, 'hi'))", "insert into nests values (2, row(-8, 'ho'))",
                            "insert into nests values (3, row(null, 'hu'))"})
        ASSERT_EQ(run(sql), TQ_RESULT_DML) << events();
    // Both passes share one table and one expected list, so binary and text mode must yield the
    // same strings. Each pass finishes its query and destroys its set before the next begins.
    for (int32_t mode : {TQ_CTL_BINARY, 0}) {
        SCOPED_TRACE(mode);
        const bool binary = mode == TQ_CTL_BINARY;
        // The fields of column 1's row value as "a:b" (NULL for a null field): in binary mode
        // an INTEGER and a varying-length value, in text mode two texts.
        auto fields_of = [binary](tq_row *row) -> std::string {
            void *v = nullptr;
            long len = 0;
            if (tq_value(row, 1, &v, &len) != TQ_VALUE_ROW || v == nullptr)
                return "no row";
            // The nested row pointer is saved first because the tq_value calls in the loop
            // overwrite v and len.
            auto *nested = static_cast<tq_row *>(v);
            std::string out;
            for (long field : {0L, 1L}) {
                if (field == 1)
                    out += ":";
                const int32_t kind = tq_value(nested, field, &v, &len);
                // NULL is settled before v is read; the third row's null integer gives "NULL:hu
                // ".
                if (kind == TQ_VALUE_NULL)
                    out += "NULL";
                else if (kind != TQ_VALUE_NORMAL)
                    out += "kind " + std::to_string(kind);
                else if (!binary)
                    out += std::string(static_cast<const char *>(v), static_cast<size_t>(len));
                else if (field == 0)
                    out += std::to_string(*static_cast<int32_t *>(v));
                else
                    out += std::string(tq_get_vardata(static_cast<TQ_LVARCHAR *>(v)),
                                       static_cast<size_t>(tq_get_varlen(static_cast<TQ_LVARCHAR *>(v))));
            }
            return out;
        };
        tq_save_set *set = tq_save_set_create(conn);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(tq_exec(conn, "select id, r from nests order by id", mode), 0) << events();
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
        long err = 0;
        std::vector<std::string> fetched;
        while (tq_row *row = tq_next_row(conn, &err)) {
            fetched.push_back(fields_of(row));
            ASSERT_NE(tq_save_set_insert(set, row), nullptr);
        }
        EXPECT_EQ(err, 0) << events();
        // The char(4) field comes back padded with blanks to its full length, so 'hi' is expected
        // as "hi  " in both modes.
        const std::vector<std::string> expected{"7:hi  ", "-8:ho  ", "NULL:hu  "};
        EXPECT_EQ(fetched, expected) << events();
        // The kept rows are read only after the query is finished, so a nested row that still
        // pointed into the query's results would show up here.
        ASSERT_EQ(tq_query_finish(conn), 0);
        std::vector<std::string> kept;
        for (tq_row *m = tq_save_set_get_first(set, &err); m != nullptr; m = tq_save_set_get_next(set, &err))
            kept.push_back(fields_of(m));
        EXPECT_EQ(kept, expected) << "each row value kept with its row";
        EXPECT_EQ(tq_save_set_destroy(set), 0);
    }
}

} // namespace
