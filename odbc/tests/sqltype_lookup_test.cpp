// Choosing a record's type entry: from ODBC types on servers before and from 9.00, from the
// server's type codes, DATETIME qualifiers with and without an open insert cursor, INTERVAL
// unit pairs, user-defined and distinct types; and the server type a parameter is sent as.
#include "types/sqltype.h"

#include "datetime.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

namespace {

// This equals what index_of returns for a record without an entry, so where a record starts empty
// a refused case can compare index_of(rec) with its expected index directly.
constexpr int refused = -1;

// The entry index of the record, -1 for none.
int index_of(const cli_descrec &rec) { return rec.type_entry == nullptr ? -1 : static_cast<int>(rec.type_entry - cli_sqltypes); }

// The two expected indexes differ only for types that came with 9.00. For the others the same
// index stands twice, which shows that the version does not disturb them.
struct odbc_case {
    int16_t odbc_type;
    // This goes into the record's scale before the lookup. It is nonzero only for intervals that
    // end in seconds: SQL_INTERVAL_SECOND with 0 digits gives entry 31, with 2 digits entry 32.
    int16_t digits;
    int before_900;
    int from_900;
};

TEST(SqlTypeByOdbc, EntriesBeforeAndFrom900)
{
    // Several codes share one entry: SQL_CHAR, SQL_WCHAR and SQL_BINARY all give 7, and the signed
    // and unsigned C integers give the entry of their SQL type. A near neighbour may still be
    // refused, as SQL_WVARCHAR is although SQL_WCHAR is known.
    const odbc_case cases[] = {
        {SQL_SMALLINT, 0, 0, 0},   {SQL_C_SSHORT, 0, 0, 0},     {SQL_C_USHORT, 0, 0, 0},
        {SQL_INTEGER, 0, 1, 1},    {SQL_C_SLONG, 0, 1, 1},      {SQL_C_ULONG, 0, 1, 1},
        {SQL_REAL, 0, 3, 3},       {SQL_FLOAT, 0, 4, 4},        {SQL_DOUBLE, 0, 4, 4},
        {SQL_NUMERIC, 0, 44, 44},  {SQL_DECIMAL, 0, 5, 5},      {SQL_CHAR, 0, 7, 7},
        {SQL_WCHAR, 0, 7, 7},      {SQL_BINARY, 0, 7, 7},       {SQL_VARCHAR, 0, 8, 8},
        {SQL_LONGVARCHAR, 0, 9, 9}, {SQL_LONGVARBINARY, 0, 10, 10},
        {SQL_DATE, 0, 11, 11},     {SQL_TYPE_DATE, 0, 11, 11},  {SQL_TIME, 0, 16, 16},
        {SQL_TYPE_TIME, 0, 16, 16}, {SQL_TIMESTAMP, 0, 12, 12}, {SQL_TYPE_TIMESTAMP, 0, 12, 12},
        {SQL_INTERVAL_YEAR, 0, 26, 26}, {SQL_INTERVAL_MONTH, 0, 27, 27}, {SQL_INTERVAL_DAY, 0, 28, 28},
        {SQL_INTERVAL_HOUR, 0, 29, 29}, {SQL_INTERVAL_MINUTE, 0, 30, 30},
        {SQL_INTERVAL_SECOND, 0, 31, 31}, {SQL_INTERVAL_SECOND, 2, 32, 32},
        {SQL_INTERVAL_YEAR_TO_MONTH, 0, 34, 34}, {SQL_INTERVAL_DAY_TO_HOUR, 0, 35, 35},
        {SQL_INTERVAL_DAY_TO_MINUTE, 0, 36, 36},
        {SQL_INTERVAL_DAY_TO_SECOND, 0, 37, 37}, {SQL_INTERVAL_DAY_TO_SECOND, 3, 38, 38},
        {SQL_INTERVAL_HOUR_TO_MINUTE, 0, 39, 39},
        {SQL_INTERVAL_HOUR_TO_SECOND, 0, 40, 40}, {SQL_INTERVAL_HOUR_TO_SECOND, 1, 41, 41},
        {SQL_INTERVAL_MINUTE_TO_SECOND, 0, 42, 42}, {SQL_INTERVAL_MINUTE_TO_SECOND, 5, 43, 43},
        // BIT and BIGINT came with 9.00: before it they are sent as SMALLINT and INTEGER.
        {SQL_BIT, 0, 25, 14},      {SQL_TINYINT, 0, 15, 15},    {SQL_C_STINYINT, 0, 15, 15},
        {SQL_C_UTINYINT, 0, 15, 15}, {SQL_BIGINT, 0, 1, 17},    {SQL_C_SBIGINT, 0, 1, 17},
        {SQL_C_UBIGINT, 0, 1, 17},
        // The driver's own types exist from 9.00 on.
        {-100, 0, refused, 20},    {-101, 0, refused, 21},      {-102, 0, refused, 23},
        {-103, 0, refused, 24},    {-104, 0, refused, 19},      {-105, 0, refused, 46},
        {-106, 0, refused, 47},    {-107, 0, refused, 47},      {-108, 0, refused, 48},
        {-109, 0, refused, 49},
        // Neither table knows these.
        {-110, 0, refused, refused}, {SQL_WVARCHAR, 0, refused, refused}, {0, 0, refused, refused},
        {SQL_GUID, 0, refused, refused}, {114, 0, refused, refused}, {100, 0, refused, refused},
    };
    // The list runs once on each side of the version switch, with a new fixture each time because
    // the version goes in through its constructor.
    for (int16_t version : {731, 900}) {
        stmt_fixture fx(version);
        for (const odbc_case &c : cases) {
            SCOPED_TRACE(testing::Message() << "server " << version << ", type " << c.odbc_type << ", digits "
                                            << c.digits);
            // For SQL_BIGINT this picks 1, the INTEGER entry, on 731 and 17, the INT8 entry, on
            // 900.
            const int want = version >= 900 ? c.from_900 : c.before_900;
            cli_descrec rec{};
            rec.scale = c.digits;
            // Entry 2 is SERIAL, which no row expects. A successful lookup therefore has to
            // overwrite it and a refused one has to leave it, and either mistake shows in the
            // index compared below.
            rec.type_entry = &cli_sqltypes[2];
            fx.warn = 0;
            const SQLRETURN rc = cli_sqltype_by_odbc(&fx.stmt.h, c.odbc_type, &rec, &fx.warn);
            if (want == refused) {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(fx.last_error(), CLI_E_TYPE);
                EXPECT_EQ(index_of(rec), 2) << "a failed lookup keeps the entry";
            } else {
                EXPECT_EQ(rc, SQL_SUCCESS);
                EXPECT_EQ(index_of(rec), want);
            }
            // One fixture serves all rows of a version, so the diagnostic is dropped here;
            // otherwise last_error in a later row could report an error left by this one.
            cli_diag_clear(&fx.stmt.h);
        }
    }
}

// A descriptor finds the server version through its connection, an implicit descriptor
// through its statement; any other handle is refused.
TEST(SqlTypeByOdbc, HandleKinds)
{
    // Starting at 9.00 lets the types below prove that the version was really found: on an older
    // server SQL_BIT would give 25 and SQL_BIGINT 1.
    stmt_fixture fx(900);
    // All calls of this test share this record, so after a refusal its index is the one stored by
    // the last successful lookup.
    cli_descrec rec{};
    EXPECT_EQ(cli_sqltype_by_odbc(&fx.stmt.ipd.h, SQL_BIT, &rec, &fx.warn), SQL_SUCCESS);
    EXPECT_EQ(index_of(rec), 14);

    // Only the type, the state and the parent are filled in and the rest stays zero, so the lookup
    // has to reach the connection with these alone.
    cli_desc explicit_desc{};
    explicit_desc.h.type = CLI_DESC;
    explicit_desc.h.state = CLI_DESC_EXPLICIT;
    explicit_desc.h.parent = &fx.dbc()->h;
    EXPECT_EQ(cli_sqltype_by_odbc(&explicit_desc.h, SQL_BIGINT, &rec, &fx.warn), SQL_SUCCESS);
    EXPECT_EQ(index_of(rec), 17);
    // Changing the connection after a first lookup shows that the version is read on each call and
    // not kept in the descriptor: the same SQL_BIGINT moves from entry 17 to 1.
    fx.dbc()->server_version = 731;
    EXPECT_EQ(cli_sqltype_by_odbc(&explicit_desc.h, SQL_BIGINT, &rec, &fx.warn), SQL_SUCCESS);
    EXPECT_EQ(index_of(rec), 1);
    EXPECT_EQ(cli_sqltype_by_odbc(&explicit_desc.h, -100, &rec, &fx.warn), SQL_ERROR);
    // The native code is the negative of the CLI_E_ value, hence the change of sign before the
    // comparison.
    EXPECT_EQ(-stmt_fixture::last_native(&explicit_desc.h), CLI_E_TYPE);
    // The descriptor is a local that the fixture does not know, so the diagnostics attached to it
    // by the refused call are released here.
    cli_diag_free(&explicit_desc.h);

    // A connection is refused by its kind even though it holds the version itself, and the error
    // is posted on the handle that was passed.
    EXPECT_EQ(cli_sqltype_by_odbc(&fx.dbc()->h, SQL_INTEGER, &rec, &fx.warn), SQL_ERROR);
    EXPECT_EQ(-stmt_fixture::last_native(&fx.dbc()->h), CLI_E_HANDLE_KIND);
    EXPECT_STREQ(cli_diag_newest(&fx.dbc()->h)->sqlstate, "HY092");
    // This is still the entry from the SQL_BIGINT lookup at 731; neither the refused -100 nor the
    // refused handle touched it.
    EXPECT_EQ(index_of(rec), 1);
    cli_diag_clear(&fx.dbc()->h);
}

// Which of these inputs counts depends on the type code: the built-in types listed here go by the
// code alone, the user-defined ones also by extended id and column flags.
struct server_case {
    const char *what;
    // The type code sits in the low byte with flags above it: 0x101 is SMALLINT (1) with the NOT
    // NULL bit and must still give entry 0.
    int32_t type_word;
    int32_t length_word;
    int32_t ext_id;
    int16_t column_flags;
    int want;
};

TEST(SqlTypeByServer, TypeCodes)
{
    const int16_t distinct = CLI_COL_DISTINCT;
    // Codes 40 and 41 are resolved by the extended id: 1, 5, 10 and 11 lead to LVARCHAR, BOOLEAN,
    // BLOB and CLOB, while ids such as 0 and 2050 lead to the general entries, 20 for code 41 and
    // 21 for code 40. A distinct type needs both of its flags, so CLI_COL_DISTINCT_BOOLEAN alone
    // leaves the record at 20. Code 44 is refused here, although the parameter test below sends
    // large objects as 44.
    const server_case cases[] = {
        {"CHAR", 0, 10, 0, 0, 7},
        {"NCHAR", 15, 10, 0, 0, 7},
        {"SMALLINT", 1, 2, 0, 0, 0},
        {"SMALLINT NOT NULL", 0x101, 2, 0, 0, 0},
        {"INTEGER", 2, 4, 0, 0, 1},
        {"FLOAT", 3, 8, 0, 0, 4},
        {"SMALLFLOAT", 4, 4, 0, 0, 3},
        {"DECIMAL", 5, 0x1002, 0, 0, 5},
        {"SERIAL", 6, 4, 0, 0, 2},
        {"DATE", 7, 4, 0, 0, 11},
        {"MONEY", 8, 0x1002, 0, 0, 6},
        {"BYTE", 11, 56, 0, 0, 10},
        {"TEXT", 12, 56, 0, 0, 9},
        {"VARCHAR", 13, 20, 0, 0, 8},
        {"NVARCHAR", 16, 20, 0, 0, 8},
        {"INT8", 17, 10, 0, 0, 17},
        {"SERIAL8", 18, 10, 0, 0, 18},
        {"SET", 19, 0, 0, 0, 48},
        {"MULTISET", 20, 0, 0, 0, 49},
        {"LIST", 21, 0, 0, 0, 47},
        {"ROW", 22, 0, 0, 0, 46},
        {"COLLECTION", 23, 0, 0, 0, 47},
        {"LVARCHAR", 43, 2048, 0, 0, 19},
        {"BOOLEAN", 45, 1, 0, 0, 14},
        // User-defined types by their extended id; a distinct type counts as its base.
        {"UDT LVARCHAR", 40, 0, 1, 0, 19},
        {"UDT BOOLEAN", 41, 0, 5, 0, 14},
        {"UDT BLOB", 41, 0, 10, 0, 23},
        {"UDT CLOB", 41, 0, 11, 0, 24},
        {"fixed UDT", 41, 72, 2050, 0, 20},
        {"varying UDT", 40, 0, 2050, 0, 21},
        {"fixed UDT without id", 41, 72, 0, 0, 20},
        {"distinct of BOOLEAN", 41, 1, 2051, distinct | CLI_COL_DISTINCT_BOOLEAN, 14},
        {"distinct of LVARCHAR", 40, 0, 2052, distinct | CLI_COL_DISTINCT_LVARCHAR, 19},
        {"BOOLEAN base without the distinct bit", 41, 1, 2051, CLI_COL_DISTINCT_BOOLEAN, 20},
        {"NULL type", 9, 0, 0, 0, refused},
        {"ROWREF", 24, 0, 0, 0, refused},
        {"REFSER8", 42, 0, 0, 0, refused},
        {"SENDRECV", 44, 0, 0, 0, refused},
        {"IMPEXP", 46, 0, 0, 0, refused},
        {"code 30", 30, 0, 0, 0, refused},
    };
    stmt_fixture fx;
    for (const server_case &c : cases) {
        SCOPED_TRACE(c.what);
        cli_descrec rec{};
        rec.length_word = c.length_word;
        rec.ext_type_id = c.ext_id;
        rec.column_flags = c.column_flags;
        // This gives the refused rows an entry that must survive the call.
        rec.type_entry = &cli_sqltypes[8];
        const SQLRETURN rc = cli_sqltype_by_server(&fx.stmt, c.type_word, &rec, &fx.warn);
        if (c.want == refused) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(fx.last_error(), CLI_E_TYPE);
            EXPECT_EQ(index_of(rec), 8);
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS);
            EXPECT_EQ(index_of(rec), c.want);
        }
        cli_diag_clear(&fx.stmt.h);
    }
}

// Type word 10 is DATETIME and 14 is INTERVAL. The qualifier packs the unit pair and is handed
// over as the record's length word.
struct qualifier_case {
    const char *what;
    int32_t type_word;
    int32_t qualifier;
    int closed;         // entry while no insert cursor is open
    int open;           // entry while one is
};

// While an insert cursor is open, every DATETIME in the list resolves to the general entry 12,
// even the two ranges that otherwise count as a date or a time. The INTERVAL rows expect the same
// entry in both states.
TEST(SqlTypeByServer, DateTimeAndIntervalQualifiers)
{
    // A DATETIME must match YEAR TO DAY or HOUR TO SECOND exactly to get 11 or 16; HOUR TO MINUTE
    // falls back to 12. An interval ending in a fraction has another entry than one ending in
    // seconds: DAY TO SECOND is 37, DAY TO FRACTION(3) is 38. HOUR TO DAY uses TU_ENCODE, which
    // takes the stored length as given, because TU_IENCODE would add the end minus the start, here
    // a negative number.
    const qualifier_case cases[] = {
        {"DATETIME YEAR TO DAY", 10, TU_DTENCODE(TU_YEAR, TU_DAY), 11, 12},
        {"DATETIME HOUR TO SECOND", 10, TU_DTENCODE(TU_HOUR, TU_SECOND), 16, 12},
        {"DATETIME YEAR TO FRACTION(5)", 10, TU_DTENCODE(TU_YEAR, TU_F5), 12, 12},
        {"DATETIME YEAR TO SECOND", 10, TU_DTENCODE(TU_YEAR, TU_SECOND), 12, 12},
        {"DATETIME HOUR TO MINUTE", 10, TU_DTENCODE(TU_HOUR, TU_MINUTE), 12, 12},
        {"DATETIME MONTH TO DAY", 10, TU_DTENCODE(TU_MONTH, TU_DAY), 12, 12},
        {"YEAR TO YEAR", 14, TU_IENCODE(4, TU_YEAR, TU_YEAR), 26, 26},
        {"YEAR TO MONTH", 14, TU_IENCODE(4, TU_YEAR, TU_MONTH), 34, 34},
        {"MONTH TO MONTH", 14, TU_IENCODE(2, TU_MONTH, TU_MONTH), 27, 27},
        {"DAY TO DAY", 14, TU_IENCODE(5, TU_DAY, TU_DAY), 28, 28},
        {"DAY TO HOUR", 14, TU_IENCODE(2, TU_DAY, TU_HOUR), 35, 35},
        {"DAY TO MINUTE", 14, TU_IENCODE(2, TU_DAY, TU_MINUTE), 36, 36},
        {"DAY TO SECOND", 14, TU_IENCODE(2, TU_DAY, TU_SECOND), 37, 37},
        {"DAY TO FRACTION(3)", 14, TU_IENCODE(2, TU_DAY, TU_F3), 38, 38},
        {"HOUR TO HOUR", 14, TU_IENCODE(2, TU_HOUR, TU_HOUR), 29, 29},
        {"HOUR TO MINUTE", 14, TU_IENCODE(2, TU_HOUR, TU_MINUTE), 39, 39},
        {"HOUR TO SECOND", 14, TU_IENCODE(2, TU_HOUR, TU_SECOND), 40, 40},
        {"HOUR TO FRACTION(1)", 14, TU_IENCODE(2, TU_HOUR, TU_F1), 41, 41},
        {"MINUTE TO MINUTE", 14, TU_IENCODE(2, TU_MINUTE, TU_MINUTE), 30, 30},
        {"MINUTE TO SECOND", 14, TU_IENCODE(2, TU_MINUTE, TU_SECOND), 42, 42},
        {"MINUTE TO FRACTION(5)", 14, TU_IENCODE(2, TU_MINUTE, TU_F5), 43, 43},
        {"SECOND TO SECOND", 14, TU_IENCODE(2, TU_SECOND, TU_SECOND), 31, 31},
        {"SECOND TO FRACTION(2)", 14, TU_IENCODE(2, TU_SECOND, TU_F2), 32, 32},
        {"FRACTION TO FRACTION(3)", 14, TU_IENCODE(0, TU_FRACTION, TU_F3), 33, 33},
        // Year-month and day-time units do not mix; an end before the start is no pair.
        {"YEAR TO DAY", 14, TU_IENCODE(4, TU_YEAR, TU_DAY), refused, refused},
        {"MONTH TO HOUR", 14, TU_IENCODE(2, TU_MONTH, TU_HOUR), refused, refused},
        {"YEAR TO FRACTION(5)", 14, TU_IENCODE(4, TU_YEAR, TU_F5), refused, refused},
        {"HOUR TO DAY", 14, TU_ENCODE(4, TU_HOUR, TU_DAY), refused, refused},
    };
    stmt_fixture fx;
    for (const qualifier_case &c : cases) {
        for (int16_t open : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << (open != 0 ? ", insert cursor open" : ""));
            fx.stmt.insert_cursor_open = open;
            // Each pass starts without an entry, so a refused pair must read back as -1 and no
            // earlier result can stand in for a missing store.
            cli_descrec rec{};
            rec.length_word = c.qualifier;
            const int want = open != 0 ? c.open : c.closed;
            const SQLRETURN rc = cli_sqltype_by_server(&fx.stmt, c.type_word, &rec, &fx.warn);
            EXPECT_EQ(rc, want == refused ? SQL_ERROR : SQL_SUCCESS);
            EXPECT_EQ(index_of(rec), want);
            cli_diag_clear(&fx.stmt.h);
        }
    }
    // YEAR TO DAY describes as a date, HOUR TO SECOND as a time.
    EXPECT_EQ(cli_sqltypes[11].odbc_type, SQL_TYPE_DATE);
    EXPECT_EQ(cli_sqltypes[16].odbc_type, SQL_TYPE_TIME);
}

struct param_case {
    const char *what;
    // This is set on the statement, while described belongs to one record. With this at 1 and
    // described at 0, the record falls back to its bound ODBC type.
    int16_t params_described;
    int32_t described;
    // This turns a described FLOAT (3) into DECIMAL, with entry 5 and server type 5.
    int32_t described_float;
    int16_t server_type_word;
    int16_t odbc_type;
    int want_entry;
    int16_t want_server_type;
};

TEST(ParamServerType, DescribedAndBoundParameters)
{
    // A server description wins over the bound type: the first row binds SQL_CHAR yet resolves to
    // INTEGER. Without one the ODBC type decides, except that the long types look at the server's
    // type word: for 41 they become CLOB (24) or BLOB (23) and are sent as 44, while for 40
    // SQL_LONGVARCHAR stays TEXT, sent as 12.
    const param_case cases[] = {
        {"described INTEGER", 1, 1, 0, 2, SQL_CHAR, 1, 2},
        {"described floating DECIMAL", 1, 1, 1, 3, SQL_DOUBLE, 5, 5},
        {"described INTERVAL without qualifier", 1, 1, 0, 14, SQL_CHAR, refused, -7},
        {"not described among described", 1, 0, 0, 0, SQL_INTEGER, 1, 2},
        {"bound VARCHAR", 0, 0, 0, 0, SQL_VARCHAR, 8, 13},
        {"bound BIT", 0, 0, 0, 0, SQL_BIT, 14, 45},
        {"LONGVARCHAR for a fixed UDT", 0, 0, 0, 41, SQL_LONGVARCHAR, 24, 44},
        {"LONGVARBINARY for a fixed UDT", 0, 0, 0, 41, SQL_LONGVARBINARY, 23, 44},
        {"LONGVARCHAR otherwise", 0, 0, 0, 40, SQL_LONGVARCHAR, 9, 12},
        {"unknown type", 0, 0, 0, 0, SQL_GUID, refused, -7},
    };
    stmt_fixture fx;
    for (const param_case &c : cases) {
        SCOPED_TRACE(c.what);
        fx.stmt.params_described = c.params_described;
        cli_descrec rec{};
        rec.described = c.described;
        rec.described_float = c.described_float;
        rec.server_type_word = c.server_type_word;
        rec.concise_type = c.odbc_type;
        // The value 4 suits INTEGER but is no unit pair the lookup accepts for INTERVAL, which is
        // what makes that described row fail.
        rec.length_word = c.described_float != 0 ? 8 : 4;
        // No successful row expects -7, so finding it afterwards means that the refused call left
        // the output alone.
        int16_t server_type = -7;
        const SQLRETURN rc = cli_param_server_type(&fx.stmt, &server_type, &rec, &fx.warn);
        EXPECT_EQ(rc, c.want_entry == refused ? SQL_ERROR : SQL_SUCCESS);
        EXPECT_EQ(index_of(rec), c.want_entry);
        EXPECT_EQ(server_type, c.want_server_type);
        cli_diag_clear(&fx.stmt.h);
    }
}

// No lookup ever lands on the three entries that hold nothing.
TEST(SqlTypeLookups, NeverTheUnusedEntries)
{
    stmt_fixture fx;
    // This covers every value of the low byte, with no flag bits above it.
    for (int32_t word = 0; word < 256; ++word) {
        // With these length words code 10 meets a date range and code 14 a pair it accepts, so
        // both also get past the refusal. The int32_t braces give the list a single element type,
        // which the range loop needs.
        for (int32_t q : {int32_t{TU_DTENCODE(TU_YEAR, TU_DAY)}, int32_t{TU_IENCODE(2, TU_DAY, TU_F3)}, int32_t{0}}) {
            cli_descrec rec{};
            rec.length_word = q;
            rec.ext_type_id = word;
            cli_sqltype_by_server(&fx.stmt, word, &rec, &fx.warn);
            const int i = index_of(rec);
            // A refused lookup leaves -1, which passes; the return codes are ignored because only
            // the chosen entry matters here.
            EXPECT_TRUE(i != 13 && i != 22 && i != 45) << word;
        }
    }
    // The range takes in the driver's own types down to -109 and the interval types up to 113.
    for (int32_t t = -200; t < 200; ++t) {
        cli_descrec rec{};
        cli_sqltype_by_odbc(&fx.stmt.h, static_cast<int16_t>(t), &rec, &fx.warn);
        const int i = index_of(rec);
        EXPECT_TRUE(i != 13 && i != 22 && i != 45) << t;
    }
    cli_diag_clear(&fx.stmt.h);
}

} // namespace
