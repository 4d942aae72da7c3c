// Values of the character, integer, floating, INT8, DECIMAL, MONEY, DATE, DATETIME and
// INTERVAL types made from a row the stand-in sends in the binary form, as the library's
// queries take it: their texts, their conversions or parts, and the NULLs of a second row;
// then values changed through the classes, sent back as a prepared statement's binary
// parameters through their data, and read again equal.
#include "dkw_standin_fixture.h"

#include "cxx_fixture.h"
#include "it/ittypeinfo.h"
#include "scalar_internal.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The server is started with this pair, and both the setup connection and parameters() log in with
// it, so the three places have to agree.
constexpr char sv_user[] = "sven";
constexpr char sv_password[] = "pw-of-sven";

class CxxScalarValues : public dkw_e2e::standin_fixture {
protected:
    void SetUp() override
    {
        // The server has to be up before the database can be opened on it.
        start(sv_user, sv_password);
        tq_connection *setup = nullptr;
        open_database(&setup, "scalars", sv_user, sv_password);
        // Run in order, since the rows need the table. The first row sits on edges: -32767 and
        // 2147483647 are the ends of their types' non-NULL ranges, -9000000000 does not fit 32
        // bits, and 0.1 has no exact binary form. The serials 7 and 8 fix the order in which the
        // tests read the rows.
        for (const char *sql : {
                 "CREATE TABLE s (c_char CHAR(6), c_varchar VARCHAR(20), c_lvarchar LVARCHAR(100), c_nchar NCHAR(4), "
                 "c_bool BOOL, c_smallint SMALLINT, c_int INTEGER, c_serial SERIAL, c_int8 INT8, c_serial8 SERIAL8, "
                 "c_float FLOAT, c_smallfloat SMALLFLOAT, c_decimal DECIMAL(10,2), c_money MONEY(8,2), c_date DATE, "
                 "c_dt DATETIME YEAR TO SECOND, c_inv INTERVAL DAY TO SECOND)",
                 "INSERT INTO s VALUES ('ab', 'hello there', 'a long one', 'xy', 't', -32767, 2147483647, 7, "
                 "-9000000000, 12, 0.1, 2.5, 12.5, 7.25, '2001-04-20', '2001-04-20 10:11:12', '3 04:05:06')",
                 "INSERT INTO s (c_serial, c_serial8) VALUES (8, 13)",
             })
            ASSERT_GE(run_on(setup, sql), 0) << sql;
        (void)tq_close(setup);
    }
    // The server name comes from the fixture, so this is usable only after SetUp has started the
    // server.
    ITDBInfo parameters() const
    {
        return ITDBInfo(ITString("scalars"), ITString(sv_user), ITString(server.c_str()), ITString(sv_password));
    }
};

using sv_maker = ITValue *(*)(ITMVDesc *);

// Each column of each row goes the same way: the column's type and raw datum are put in a
// descriptor, the class's MakeValue turns that into a value, and the value is checked through its
// text and through one further interface. The connection stays open throughout, because the types
// and descriptors refer to it.
TEST_F(CxxScalarValues, EveryColumnBecomesItsValue)
{
    // Per column: the class, then the first row's text and its conversions to a string, a
    // long, a double, a short and an INT8.
    const struct {
        const char *column;
        sv_maker make;
        // The word refused stands for a conversion that returned 0. Fractions differ by class:
        // DECIMAL 12.5 gives the long 12, while FLOAT 2.5 is refused as a long yet gives the INT8
        // 2. The integer 2147483647 is refused as a short, being above 32767. A null as_string
        // marks the date and interval classes, which are checked by their parts.
        const char *text, *as_string, *as_long, *as_double, *as_short, *as_int8;
    } expected[] = {
        {"c_char", &ITStringValImpl::MakeValue, "ab    ", "ab    ", "refused", "refused", "refused", "refused"},
        {"c_varchar", &ITStringValImpl::MakeValue, "hello there", "hello there", "refused", "refused", "refused",
         "refused"},
        {"c_lvarchar", &ITStringValImpl::MakeValue, "a long one", "a long one", "refused", "refused", "refused",
         "refused"},
        {"c_nchar", &ITStringValImpl::MakeValue, "xy  ", "xy  ", "refused", "refused", "refused", "refused"},
        {"c_bool", &ITIntegerValImpl::MakeValue, "t", "1", "1", "1.000000", "1", "1"},
        {"c_smallint", &ITIntegerValImpl::MakeValue, "-32767", "-32767", "-32767", "-32767.000000", "-32767",
         "-32767"},
        {"c_int", &ITIntegerValImpl::MakeValue, "2147483647", "2147483647", "2147483647", "2147483647.000000",
         "refused", "2147483647"},
        {"c_serial", &ITIntegerValImpl::MakeValue, "7", "7", "7", "7.000000", "7", "7"},
        {"c_int8", &ITInt8ValImpl::MakeValue, "-9000000000", "refused", "-9000000000", "-9000000000.000000",
         "refused", "-9000000000"},
        {"c_serial8", &ITInt8ValImpl::MakeValue, "12", "refused", "12", "12.000000", "12", "12"},
        {"c_float", &ITDoubleValImpl::MakeValue, "0.1", "0.1", "refused", "0.100000", "refused", "0"},
        {"c_smallfloat", &ITDoubleValImpl::MakeValue, "2.5", "2.5", "refused", "2.500000", "refused", "2"},
        {"c_decimal", &ITNumericValImpl::MakeValue, "12.5", "12.5", "12", "12.500000", "12", "12"},
        {"c_money", &ITMoneyValImpl::MakeValue, "$7.25", "$7.25", "7", "7.250000", "7", "7"},
        {"c_date", &ITDateValImpl::MakeValue, "04/20/2001", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"c_dt", &ITDateTimeValImpl::MakeValue, "2001-04-20 10:11:12", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"c_inv", &ITIntervalValImpl::MakeValue, "  3 04:05:06", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    ITConnection c;
    ASSERT_EQ(c.Open(parameters()), 1) << c.ErrorText().Data();
    tq_connection *conn = c.GetConn();
    ASSERT_EQ(tq_exec(conn, "SELECT * FROM s ORDER BY c_serial", TQ_CTL_BINARY), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long error = 0;
    // Ordered by serial, row 0 is the full row (7) and row 1 the one of NULLs (8).
    for (int r = 0; r < 2; ++r) {
        tq_row *row = tq_next_row(conn, &error);
        ASSERT_NE(row, nullptr);
        tq_row_desc *desc = tq_get_row_desc(row);
        // The table above is indexed by column position, so it must cover exactly the columns of
        // SELECT *; a column added to s needs an entry here as well.
        ASSERT_EQ(tq_column_count(desc), static_cast<long>(std::size(expected)));
        for (long i = 0; i < tq_column_count(desc); ++i) {
            const auto &e = expected[i];
            SCOPED_TRACE(std::string(e.column) + " row " + std::to_string(r));
            // Stops at the first column out of step, since every later check would use the wrong
            // class and texts.
            ASSERT_STREQ(tq_column_name(desc, i), e.column);
            ITTypeInfo type(c, tq_column_typedesc(desc, i));
            void *datum = nullptr;
            long length = 0;
            // The returned kind is what tells a NULL from a value; it goes into the descriptor
            // next to the datum and its length.
            const int32_t kind = tq_value(row, i, &datum, &length);
            ITMVDesc d{length, &c, kind, datum, &type, nullptr, nullptr};
            ITValue *v = e.make(&d);
            ASSERT_NE(v, nullptr);
            // Dates and times have parts instead of conversions.
            void *p = nullptr;
            const bool converts = e.as_string != nullptr;
            // The pointer that comes back is of the interface asked for, so the two casts below
            // must follow the same converts flag as this query.
            ASSERT_EQ(v->QueryInterface(converts ? ITConversionsIID : ITDateTimeIID, &p), 0);
            auto *conv = converts ? static_cast<ITConversions *>(p) : nullptr;
            auto *dt = converts ? nullptr : static_cast<ITDateTime *>(p);
            // The serials of the second row were given; all else is NULL there.
            const bool serial = std::string(e.column).find("serial") != std::string::npos;
            if (r == 0 || serial) {
                EXPECT_EQ(v->IsNull(), 0);
                if (r == 0 && !converts) {
                    EXPECT_STREQ(v->Printable().Data(), e.text);
                    // The date and the datetime both fall on 20 April; for the interval 3 04:05:06
                    // the day part is its count of days, 3.
                    EXPECT_EQ(dt->Day(), std::string(e.column) == "c_inv" ? 3 : 20);
                } else if (r == 0) {
                    EXPECT_STREQ(v->Printable().Data(), e.text);
                    // The results are compared as texts, numbers printed in the manner of
                    // std::to_string: the double 2.5 reads 2.500000.
                    EXPECT_EQ(cxx_test::converted<ITString>(conv), e.as_string);
                    EXPECT_EQ(cxx_test::converted<long>(conv), e.as_long);
                    EXPECT_EQ(cxx_test::converted<double>(conv), e.as_double);
                    EXPECT_EQ(cxx_test::converted<short>(conv), e.as_short);
                    EXPECT_EQ(cxx_test::converted<ITInt8>(conv), e.as_int8);
                }
            } else {
                EXPECT_EQ(v->IsNull(), 1);
                // A NULL prints as the word null, yet it refuses to become a number.
                EXPECT_STREQ(v->Printable().Data(), "null");
                if (converts) {
                    EXPECT_EQ(cxx_test::converted<long>(conv), "refused");
                } else {
                    // A NULL date, datetime or interval answers -1 for a part, a number no real
                    // day has here.
                    EXPECT_EQ(dt->Day(), -1);
                }
            }
            // The value owns its data: it outlives the row.
            static_cast<ITEssential *>(p)->Release();
            // The interface's reference is given back just before, so 0 here shows that the value
            // held no other and is gone.
            EXPECT_EQ(v->Release(), 0u);
        }
    }
    (void)tq_query_finish(conn);
}

// The values of one binary row, each made by its column's class.
std::vector<ITValue *> sv_values_of(ITConnection &c, tq_row *row, const std::vector<sv_maker> &makers,
                                    std::vector<ITTypeInfo> &types)
{
    tq_row_desc *desc = tq_get_row_desc(row);
    std::vector<ITValue *> out;
    // The makers are taken by column position without a bounds check, so the caller passes at
    // least one for each column of the row.
    for (long i = 0; i < tq_column_count(desc); ++i) {
        types.emplace_back(c, tq_column_typedesc(desc, i));
        void *datum = nullptr;
        long length = 0;
        const int32_t kind = tq_value(row, i, &datum, &length);
        ITMVDesc d{length, &c, kind, datum, &types.back(), nullptr, nullptr};
        // A maker may answer null, which is stored as it is; the callers test for it. They also
        // own the values and release them.
        out.push_back(makers[static_cast<size_t>(i)](&d));
    }
    return out;
}

// Sends the values as the binary parameters of an INSERT of every column, through their data
// and data lengths, each named by the type of its data (a floating value's is a double, an
// integer value's 32 bits, whatever the column).
int32_t sv_insert(tq_connection *conn, const std::vector<ITValue *> &values, const std::vector<char *> &types)
{
    // One marker for each value, so three values would give INSERT INTO s VALUES (?, ?, ?).
    std::string sql = "INSERT INTO s VALUES (";
    for (size_t i = 0; i < values.size(); ++i)
        sql += i == 0 ? "?" : ", ?";
    sql += ")";
    // The failures have numbers of their own: -100 when the statement cannot be prepared, -101
    // when a value offers no data interface, -102 when the INSERT did not report exactly one row.
    // Another nonzero result is the one the execution returned.
    tq_statement *ins = tq_prepare(conn, sql.c_str(), nullptr);
    if (ins == nullptr)
        return -100;
    std::vector<void *> data;
    std::vector<long> lengths, nulls;
    for (ITValue *v : values) {
        ITDatum *datum = nullptr;
        if (v->QueryInterface(ITDatumIID, reinterpret_cast<void **>(&datum)) != 0)
            return -101;
        nulls.push_back(v->IsNull());
        // A NULL goes as a null pointer with length 0 and is marked in nulls, so its data is never
        // asked for.
        data.push_back(v->IsNull() ? nullptr : datum->Data());
        lengths.push_back(v->IsNull() ? 0 : datum->DataLength());
        // The data pointer is used after this release. That works because the caller still holds
        // the value itself until the statement has been executed.
        datum->Release();
    }
    int32_t rc = tq_exec_prepared_statement(ins, 0, TQ_CTL_BINARY, static_cast<int32_t>(values.size()), data.data(),
                                            lengths.data(), nulls.data(), const_cast<char **>(types.data()), 0,
                                            nullptr);
    if (rc == 0)
        rc = tq_get_result(conn) == TQ_RESULT_DML && tq_result_row_count(conn) == 1 ? 0 : -102;
    (void)tq_query_finish(conn);
    (void)tq_drop_prepared_statement(ins);
    // By now the result has been finished and the statement dropped, whether or not the INSERT
    // succeeded, so the connection can take the next command.
    return rc;
}

// Changes a value through its class: a text or a conversion.
using sv_change = std::function<int(ITValue *)>;

sv_change sv_text(const char *text)
{
    // The lambda keeps the pointer and not the characters, so the text must live as long as the
    // change; the table below passes literals.
    return [text](ITValue *v) { return v->FromPrintable(ITString(text)); };
}

// T selects the ConvertFrom overload under test: 20L goes in as a long, the cast 32767 as a short
// and 1.0 / 3.0 as a double. The argument's type in the table therefore matters as much as its
// value.
template <typename T> sv_change sv_from(T x)
{
    return [x](ITValue *v) {
        ITConversions *conv = nullptr;
        // A value without conversions answers 0, the same as a refused conversion, and so fails
        // the caller's check for 1.
        if (v->QueryInterface(ITConversionsIID, reinterpret_cast<void **>(&conv)) != 0)
            return 0;
        const int done = conv->ConvertFrom(x);
        // Without this the value's last Release at the end of the test would not return 0.
        conv->Release();
        return done;
    };
}

sv_change sv_null()
{
    return [](ITValue *v) {
        // SetNull is followed by a fixed 1, so this change fits the table, where 1 means done.
        v->SetNull();
        return 1;
    };
}

// Reads both rows, changes the first row's values and the second row's serials, inserts both rows
// through sv_insert, and selects them again to compare value by value. The values sent are kept
// until the end, because they are what the rows read back are measured against.
TEST_F(CxxScalarValues, ChangedValuesGoBackThroughTheirData)
{
    // Per column: its class, the type its data is sent as, the change made to the first
    // row's value, and its text after the change.
    const struct {
        const char *column;
        sv_maker make;
        const char *sent_as;
        sv_change change;
        // Not always the text that went in: one third prints with 15 digits, the money 3.5 becomes
        // $3.50, and the interval's day count is padded, giving a blank before 10.
        const char *text;
    } cases[] = {
        {"c_char", &ITStringValImpl::MakeValue, "char(6)", sv_text("uvwxyz"), "uvwxyz"},
        {"c_varchar", &ITStringValImpl::MakeValue, "varchar(20)", sv_from("changed text"), "changed text"},
        {"c_lvarchar", &ITStringValImpl::MakeValue, "lvarchar", sv_from(ITString("a longer one, changed")),
         "a longer one, changed"},
        {"c_nchar", &ITStringValImpl::MakeValue, "nchar(4)", sv_null(), "null"},
        {"c_bool", &ITIntegerValImpl::MakeValue, "boolean", sv_text("f"), "f"},
        {"c_smallint", &ITIntegerValImpl::MakeValue, "integer", sv_from(static_cast<short>(32767)), "32767"},
        {"c_int", &ITIntegerValImpl::MakeValue, "integer", sv_from(-2147483647), "-2147483647"},
        {"c_serial", &ITIntegerValImpl::MakeValue, "integer", sv_from(20L), "20"},
        {"c_int8", &ITInt8ValImpl::MakeValue, "int8", sv_from(ITInt8(9000000001LL)), "9000000001"},
        {"c_serial8", &ITInt8ValImpl::MakeValue, "int8", sv_text("21"), "21"},
        {"c_float", &ITDoubleValImpl::MakeValue, "float", sv_from(1.0 / 3.0), "0.333333333333333"},
        {"c_smallfloat", &ITDoubleValImpl::MakeValue, "float", sv_text("-0.75"), "-0.75"},
        {"c_decimal", &ITNumericValImpl::MakeValue, "decimal(10,2)", sv_text("-98765432.1"), "-98765432.1"},
        {"c_money", &ITMoneyValImpl::MakeValue, "money(8,2)", sv_from(3.5), "$3.50"},
        {"c_date", &ITDateValImpl::MakeValue, "date", sv_text("12/31/1999"), "12/31/1999"},
        {"c_dt", &ITDateTimeValImpl::MakeValue, "datetime year to second", sv_text("1999-12-31 23:59:58"), "1999-12-31 23:59:58"},
        {"c_inv", &ITIntervalValImpl::MakeValue, "interval day to second", sv_text("10 23:00:01"), " 10 23:00:01"},
    };
    std::vector<sv_maker> makers;
    std::vector<char *> sent_as;
    // Entry i of makers, sent_as and the value vectors all belong to column i of s.
    for (const auto &e : cases) {
        makers.push_back(e.make);
        sent_as.push_back(const_cast<char *>(e.sent_as));
    }
    ITConnection c;
    ASSERT_EQ(c.Open(parameters()), 1) << c.ErrorText().Data();
    tq_connection *conn = c.GetConn();

    // The first row's values, each changed; the second row's NULLs as they came, but for
    // new serials.
    std::vector<ITTypeInfo> types;
    types.reserve(2 * std::size(cases));
    std::vector<ITValue *> changed, nulls;
    ASSERT_EQ(tq_exec(conn, "SELECT * FROM s ORDER BY c_serial", TQ_CTL_BINARY), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long error = 0;
    // The loop runs over pointers to the two vectors, so the first row fetched fills changed and
    // the second fills nulls.
    for (std::vector<ITValue *> *values : {&changed, &nulls}) {
        tq_row *row = tq_next_row(conn, &error);
        ASSERT_NE(row, nullptr);
        *values = sv_values_of(c, row, makers, types);
        ASSERT_EQ(values->size(), std::size(cases));
        // Checked before anything is sent or changed, since the steps below call methods on each
        // value without testing it.
        for (ITValue *v : *values)
            ASSERT_NE(v, nullptr);
    }
    (void)tq_query_finish(conn);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].column);
        EXPECT_EQ(cases[i].change(changed[i]), 1);
        // Checked before the values are sent, so a wrong text here points at the class and not at
        // the way through the server.
        EXPECT_STREQ(changed[i]->Printable().Data(), cases[i].text);
    }
    // Counted from 0, entry 7 is c_serial and entry 9 is c_serial8. With 20 in the changed row and
    // 30 here, the later condition c_serial >= 20 finds both inserted rows and leaves out the
    // original 7 and 8.
    ASSERT_EQ(nulls[7]->FromPrintable(ITString("30")), 1);
    ASSERT_EQ(nulls[9]->FromPrintable(ITString("31")), 1);
    ASSERT_EQ(sv_insert(conn, changed, sent_as), 0);
    ASSERT_EQ(sv_insert(conn, nulls, sent_as), 0);

    // Read again, each value equals the one sent and prints as it did.
    ASSERT_EQ(tq_exec(conn, "SELECT * FROM s WHERE c_serial >= 20 ORDER BY c_serial", TQ_CTL_BINARY), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    // The same order as the rows come back: serial 20 is the changed row, serial 30 the one of
    // NULLs.
    for (std::vector<ITValue *> *sent : {&changed, &nulls}) {
        tq_row *row = tq_next_row(conn, &error);
        ASSERT_NE(row, nullptr);
        std::vector<ITValue *> back = sv_values_of(c, row, makers, types);
        ASSERT_EQ(back.size(), std::size(cases));
        for (size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(std::string(cases[i].column) + (sent == &nulls ? " (NULL row)" : ""));
            ASSERT_NE(back[i], nullptr);
            ITValue *s = (*sent)[i];
            EXPECT_EQ(back[i]->IsNull(), s->IsNull());
            EXPECT_STREQ(back[i]->Printable().Data(), s->Printable().Data());
            // A comparison with a NULL answers 0 rather than equal, so for NULLs the flag and the
            // text have to do.
            if (!s->IsNull()) {
                EXPECT_EQ(back[i]->Equal(s), 1);
            }
            // Also shows that Equal kept no reference to the value it was called on.
            EXPECT_EQ(back[i]->Release(), 0u);
        }
    }
    // Exactly the two inserted rows match.
    EXPECT_EQ(tq_next_row(conn, &error), nullptr);
    (void)tq_query_finish(conn);
    for (std::vector<ITValue *> *values : {&changed, &nulls})
        for (ITValue *v : *values)
            EXPECT_EQ(v->Release(), 0u);
}

} // namespace
