// The conversion selector: the built-in matrix in both directions as one table of cells,
// the extended types by their extended id, the date and time restriction on DATETIME
// values, the wide modes; the default C types and the SQL types of C types.
//
// Every routine the matrix names has a stand-in here, defined weakly: a routine built into
// the driver takes its place, so these tests check the selection whichever routines exist.
#include "conv/conv.h"

#include "conv/conv_routines.h"
#include "stmt_fixture.h"
#include "types/sqltype.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

// Each stand-in records its name, so that no two of them are the same code.
const char *stand_in_called = nullptr;
#define STAND_IN(name) \
    __attribute__((weak)) SQLRETURN name(cli_stmt *, cli_descrec *, cli_descrec *, int32_t *) \
    { \
        stand_in_called = #name; \
        return SQL_SUCCESS; \
    }
// Pastes the two names of a cell together, so that one entry in the cell list yields two
// functions: family A and group B give cli_pconv_A_B for parameters and cli_cconv_A_B for columns.
#define STAND_IN_CELL(family, group) STAND_IN(cli_pconv_##family##_##group) STAND_IN(cli_cconv_##family##_##group)
// The extended routines have no family and group, just one name: udt gives cli_pconv_udt and
// cli_cconv_udt, the same names that ExtendedTypesByTheirId puts together as strings.
#define STAND_IN_EXTENDED(name) STAND_IN(cli_pconv_##name) STAND_IN(cli_cconv_##name)
// Expanded at global scope because definitions inside the unnamed namespace below would have
// internal linkage and could not stand in for the driver's routines.
CLI_CONV_CELLS(STAND_IN_CELL)
CLI_CONV_EXTENDED(STAND_IN_EXTENDED)

namespace {

// The columns of the matrix and the server type words that stand for each.
const std::vector<std::vector<int32_t>> columns = {
    {0, 13, 15, 16},          // CHAR, VARCHAR, NCHAR, NVARCHAR
    {1},                      // SMALLINT
    {2, 6},                   // INTEGER, SERIAL
    {3},                      // FLOAT
    {4},                      // SMALLFLOAT
    {5, 8},                   // DECIMAL, MONEY
    {7},                      // DATE
    {10},                     // DATETIME
    {11},                     // BYTE
    {12},                     // TEXT
    {14},                     // INTERVAL
    {17, 18},                 // INT8, SERIAL8
    {19, 20, 21, 22, 23},     // SET, MULTISET, LIST, ROW, COLLECTION
    {9, 24, 42, 44, 46, 0x102, 0x802}, // other types, and words that still carry flag bits
};

// One row of the expected matrix. The C types listed together are expected to get the same answer
// in each column, and the same routine where there is one.
struct matrix_row {
    const char *what;
    // Each of these is tried against each server word of a column, so a row with three C types and
    // a column with two words makes six selections in each direction.
    std::vector<int16_t> ctypes;
    // One token a column: PC a routine each way, - error 11013, 64 error 11064, I8 a
    // routine for INT8 and 11013 for SERIAL8.
    const char *cells;
};

// Tokens are matched to the columns by position, so a new column needs a token in each row. In the
// DATE row, for example, the tokens at 0, 6, 7 and 9 are PC: CHAR, DATE, DATETIME and TEXT
// convert, the rest is refused. BIGINT differs from the other numeric rows in that its refusals
// carry 11064 instead of 11013.
const matrix_row matrix[] = {
    {"CHAR", {SQL_C_CHAR}, "PC PC PC PC PC PC PC PC PC PC PC PC PC 64"},
    {"WCHAR", {SQL_C_WCHAR}, "PC PC PC PC PC PC PC PC PC PC PC PC PC 64"},
    {"NUMERIC", {SQL_C_NUMERIC}, "PC PC PC PC PC PC - - - PC - PC - -"},
    {"LONG", {SQL_C_LONG, SQL_C_SLONG, SQL_C_ULONG}, "PC PC PC PC PC PC - - - PC PC PC - -"},
    {"SHORT", {SQL_C_SHORT, SQL_C_SSHORT, SQL_C_USHORT}, "PC PC PC PC PC PC - - - PC PC - - -"},
    {"FLOAT", {SQL_C_FLOAT}, "PC PC PC PC PC PC - - - PC - - - -"},
    {"DOUBLE", {SQL_C_DOUBLE}, "PC PC PC PC PC PC - - - PC - I8 - -"},
    {"DATE", {SQL_C_DATE, SQL_C_TYPE_DATE}, "PC - - - - - PC PC - PC - - - -"},
    {"TIME", {SQL_C_TIME, SQL_C_TYPE_TIME}, "PC - - - - - - PC - PC - - - -"},
    {"TIMESTAMP", {SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP}, "PC - - - - - PC PC - PC - - - -"},
    {"INTERVAL",
     {SQL_C_INTERVAL_YEAR, SQL_C_INTERVAL_MONTH, SQL_C_INTERVAL_DAY, SQL_C_INTERVAL_HOUR, SQL_C_INTERVAL_MINUTE,
      SQL_C_INTERVAL_SECOND, SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_C_INTERVAL_DAY_TO_HOUR, SQL_C_INTERVAL_DAY_TO_MINUTE,
      SQL_C_INTERVAL_DAY_TO_SECOND, SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_C_INTERVAL_HOUR_TO_SECOND,
      SQL_C_INTERVAL_MINUTE_TO_SECOND},
     "PC PC PC - - - - - - PC PC PC - -"},
    {"TINYINT", {SQL_C_TINYINT, SQL_C_STINYINT, SQL_C_UTINYINT}, "PC PC PC PC PC PC - - - PC PC - - -"},
    {"BIGINT", {SQL_C_SBIGINT, SQL_C_UBIGINT}, "PC PC PC PC PC PC 64 64 64 PC PC PC 64 64"},
    {"BIT", {SQL_C_BIT}, "PC PC PC PC PC PC - - - PC PC - - -"},
    {"BINARY", {SQL_C_BINARY}, "PC PC PC PC PC PC PC PC PC PC PC PC PC 64"},
    {"other C types", {0, 3, 6, 12, 99, -1, -3, -9, -10, 100, 114, 30000}, "64 64 64 64 64 64 64 64 64 64 64 64 64 64"},
};

// Splits at white space, and a run of blanks counts as one separator, so the rows above may be
// spaced freely.
std::vector<std::string> tokens(const char *s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    // The extraction itself is the loop condition: it fails at the end of the text, so an empty
    // string gives an empty vector.
    for (std::string t; in >> t;)
        out.push_back(t);
    return out;
}

// Selects into a fresh record; the routine, or null with the error number.
struct outcome {
    // Null exactly when the record still had no routine after the call, which select() expects of
    // each refusal.
    cli_convfn routine;
    // Stays 0 when the selection succeeded, so a test can compare with 0 to see that nothing was
    // refused.
    int32_t error;
    int32_t return_type;
};

// Besides returning the outcome it checks the contract of both results on each call: success sets
// a routine and conv_ready, refusal sets neither. The default concise type is a timestamp, which
// takes dates and times alike, so the DATETIME restriction does not get in the way of tests that
// are about something else.
outcome select(stmt_fixture &fx, int16_t ctype, int32_t word, int16_t direction, const cli_sqltype *entry = nullptr,
               int16_t concise = SQL_TYPE_TIMESTAMP)
{
    // Value-initialised, so routine, ready flag and return type start as null and 0; the checks
    // after a refusal depend on that.
    cli_descrec rec{};
    rec.type_entry = entry;
    rec.concise_type = concise;
    const SQLRETURN rc = cli_select_conv(&fx.stmt, ctype, word, &rec, direction, &fx.warn);
    // Copied before the result code is looked at: after a refusal this holds the untouched null
    // and the untouched return type.
    outcome o{rec.conv, 0, rec.return_type};
    if (rc != SQL_SUCCESS) {
        // Has to be read before the diagnostics are cleared at the end of the function.
        o.error = fx.last_error();
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(rec.conv, nullptr);
        EXPECT_EQ(rec.conv_ready, 0);
    } else {
        EXPECT_NE(rec.conv, nullptr);
        EXPECT_EQ(rec.conv_ready, 1);
    }
    // The statement serves many selections in one test, and an error left on it could be taken for
    // that of a later one.
    cli_diag_clear(&fx.stmt.h);
    return o;
}

// Walks row by column by direction. Within a cell the routines are compared with the first one
// found, and after the cell that routine is entered in cell_of, where a second cell claiming it
// shows up as a failure.
TEST(ConvSelect, BuiltInMatrixBothDirections)
{
    stmt_fixture fx;
    // Which cell each routine served, to see that members of one cell share a routine
    // and no two cells share one (row and collection values excepted, which take the
    // routines shared with user-defined types).
    std::map<cli_convfn, std::string> cell_of;
    for (const matrix_row &row : matrix) {
        const std::vector<std::string> want = tokens(row.cells);
        // Fatal, because want[col] below would read past the end of a row with too few tokens.
        ASSERT_EQ(want.size(), columns.size()) << row.what;
        for (size_t col = 0; col < columns.size(); ++col) {
            for (int16_t direction : {CLI_CONV_PARAM, CLI_CONV_COLUMN}) {
                // The direction is part of the label, and the map is filled once per direction, so
                // the parameter and the column routine of one cell must differ as well.
                const std::string cell = std::string(row.what) + " x column " + std::to_string(col) +
                                         (direction == CLI_CONV_PARAM ? " parameter" : " column");
                // Starts anew for each direction and takes the first routine selected; the other
                // members of the cell are measured against it.
                cli_convfn shared = nullptr;
                for (int16_t ctype : row.ctypes) {
                    for (int32_t word : columns[col]) {
                        SCOPED_TRACE(testing::Message() << cell << ": C type " << ctype << ", server word " << word);
                        // A copy, since I8 has to be resolved anew for each word of the column:
                        // for SQL_C_DOUBLE, word 17 becomes PC and word 18 becomes a refusal with
                        // 11013.
                        std::string w = want[col];
                        if (w == "I8")
                            w = word == 17 ? "PC" : "-";
                        const outcome o = select(fx, ctype, word, direction);
                        if (w == "PC") {
                            // Fatal, so that a null routine is never taken as the shared one,
                            // which would look like a cell without routines.
                            ASSERT_NE(o.routine, nullptr);
                            if (word == 18)
                                continue;   // SERIAL8 is checked against INT8 below
                            if (shared == nullptr)
                                shared = o.routine;
                            EXPECT_EQ(o.routine, shared) << "members of one cell share its routine";
                        } else {
                            // What is left here is 64 or -, so the two-way choice covers both
                            // kinds of refusal.
                            EXPECT_EQ(o.error, w == "64" ? CLI_E_TYPE : CLI_E_RESTRICTED_TYPE);
                        }
                    }
                }
                // Still null when the whole cell is refused; there is no routine to enter in the
                // map.
                if (shared == nullptr)
                    continue;
                // Index 12, counted from 0, is the column of SET, MULTISET, LIST, ROW and
                // COLLECTION. CHAR and BINARY both take the plain user-defined routine there, so
                // the second of them would otherwise be reported.
                const bool rowcoll = col == 12;
                // emplace leaves an existing entry alone and returns it, so on a clash at->second
                // still names the cell that claimed the routine first.
                auto [at, fresh] = cell_of.emplace(shared, cell);
                if (!fresh && !rowcoll)
                    ADD_FAILURE() << cell << " shares its routine with " << at->second;
            }
        }
    }
    // SERIAL8 takes the INT8 routines.
    for (int16_t ctype : {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_NUMERIC, SQL_C_SLONG, SQL_C_INTERVAL_DAY, SQL_C_SBIGINT,
                          SQL_C_BINARY})
        for (int16_t direction : {CLI_CONV_PARAM, CLI_CONV_COLUMN})
            EXPECT_EQ(select(fx, ctype, 18, direction).routine, select(fx, ctype, 17, direction).routine) << ctype;
    // Row and collection values share the routines of user-defined types.
    for (int16_t direction : {CLI_CONV_PARAM, CLI_CONV_COLUMN}) {
        // Word 40 is a user-defined type and is given no type entry here; its routine is the
        // reference for a ROW (22) fetched as CHAR and a SET (19) fetched as BINARY.
        const outcome udt = select(fx, SQL_C_CHAR, 40, direction);
        EXPECT_EQ(select(fx, SQL_C_CHAR, 22, direction).routine, udt.routine);
        EXPECT_EQ(select(fx, SQL_C_BINARY, 19, direction).routine, udt.routine);
    }
}

// The routine of an extended type, by its name.
cli_convfn named(const char *name)
{
    // A name the driver does not know is reported as a failure but does not end the test; the null
    // check then keeps the return from dereferencing it.
    const cli_conv_cell *cell = cli_conv_extended(name);
    EXPECT_NE(cell, nullptr) << name;
    return cell != nullptr ? cell->routine : nullptr;
}

// One selection to try in both directions; both are expected to give the same kind of answer and
// the same return type.
struct extended_case {
    const char *what;
    // Index into cli_sqltypes, which is where the selector learns the extended type from.
    int entry;          // -1: no entry
    int32_t word;
    // Put into the statement before the selection; it decides between the smartlob routine and the
    // plain one for BLOB and CLOB values.
    int16_t lo_automatic;
    int16_t ctype;
    const char *routine; // without its direction prefix; null: refused with 11013
    // In the rows below 43 goes with user-defined types as CHAR and 44 with those as BINARY; 0 is
    // what the fresh record starts with.
    int32_t return_type;
};

TEST(ConvSelect, ExtendedTypesByTheirId)
{
    // The entry outweighs the server word: entry 19 with word 40 is still treated as LVARCHAR and
    // gets no return type, while entry 21 with the same word gets 43. Without an entry, word 41 is
    // handled as a user-defined type. A BLOB as BINARY shows the effect of lo_automatic: smartlob
    // when it is 1, udt when it is 0.
    const extended_case cases[] = {
        {"LVARCHAR as CHAR", 19, 43, 0, SQL_C_CHAR, "udt", 0},
        {"LVARCHAR as WCHAR", 19, 43, 0, SQL_C_WCHAR, "udt_wchar", 0},
        {"LVARCHAR as BINARY", 19, 43, 0, SQL_C_BINARY, "udt", 0},
        {"LVARCHAR as BIT", 19, 43, 0, SQL_C_BIT, nullptr, 0},
        {"LVARCHAR as LONG", 19, 43, 0, SQL_C_SLONG, nullptr, 0},
        {"distinct LVARCHAR described as UDT", 19, 40, 0, SQL_C_CHAR, "udt", 0},
        {"BOOLEAN as CHAR", 14, 45, 0, SQL_C_CHAR, "boolean_char", 0},
        {"BOOLEAN as WCHAR", 14, 45, 0, SQL_C_WCHAR, nullptr, 0},
        {"BOOLEAN as BINARY", 14, 45, 0, SQL_C_BINARY, "boolean_binary", 0},
        {"BOOLEAN as BIT", 14, 45, 0, SQL_C_BIT, "boolean_bit", 0},
        {"BOOLEAN as TINYINT", 14, 45, 0, SQL_C_TINYINT, nullptr, 0},
        {"BLOB as CHAR, automatic", 23, 41, 1, SQL_C_CHAR, "smartlob", 0},
        {"BLOB as BINARY, automatic", 23, 41, 1, SQL_C_BINARY, "smartlob", 0},
        {"BLOB as WCHAR, automatic", 23, 41, 1, SQL_C_WCHAR, nullptr, 0},
        {"BLOB as CHAR", 23, 41, 0, SQL_C_CHAR, nullptr, 0},
        {"BLOB as BINARY", 23, 41, 0, SQL_C_BINARY, "udt", 0},
        {"CLOB as CHAR, automatic", 24, 41, 1, SQL_C_CHAR, "smartlob", 0},
        {"CLOB as CHAR", 24, 41, 0, SQL_C_CHAR, nullptr, 0},
        {"CLOB as BINARY", 24, 41, 0, SQL_C_BINARY, "udt", 0},
        {"CLOB as BIT, automatic", 24, 41, 1, SQL_C_BIT, nullptr, 0},
        {"UDT as CHAR", 21, 40, 0, SQL_C_CHAR, "udt", 43},
        {"UDT as BINARY", 21, 40, 0, SQL_C_BINARY, "udt", 44},
        {"UDT as WCHAR", 21, 40, 0, SQL_C_WCHAR, nullptr, 0},
        {"UDT as DOUBLE", 21, 40, 0, SQL_C_DOUBLE, nullptr, 0},
        {"fixed UDT as CHAR", 20, 41, 0, SQL_C_CHAR, "udt", 43},
        {"UDT without entry as BINARY", -1, 41, 0, SQL_C_BINARY, "udt", 44},
        {"UDT as an unknown C type", 21, 40, 0, 30000, nullptr, 0},
    };
    stmt_fixture fx;
    for (const extended_case &c : cases) {
        for (int16_t direction : {CLI_CONV_PARAM, CLI_CONV_COLUMN}) {
            SCOPED_TRACE(testing::Message() << c.what << (direction == CLI_CONV_PARAM ? ", parameter" : ", column"));
            // Set for each case, 0 included, because the statement is shared and would keep the
            // value of the case before.
            fx.stmt.lo_automatic = c.lo_automatic;
            const cli_sqltype *entry = c.entry >= 0 ? &cli_sqltypes[c.entry] : nullptr;
            const outcome o = select(fx, c.ctype, c.word, direction, entry);
            if (c.routine == nullptr) {
                EXPECT_EQ(o.error, CLI_E_RESTRICTED_TYPE);
            } else {
                // For udt this gives cli_pconv_udt as a parameter and cli_cconv_udt as a column,
                // so a routine of the wrong direction fails the comparison.
                const std::string name = std::string(direction == CLI_CONV_PARAM ? "cli_pconv_" : "cli_cconv_") + c.routine;
                EXPECT_EQ(o.routine, named(name.c_str())) << name;
            }
            // Checked after refusals too: a selection that finds no routine must not leave a
            // return type behind.
            EXPECT_EQ(o.return_type, c.return_type);
        }
    }
}

// A DATETIME described with a date type has no time of day to give, and one described
// with a time type no date; timestamps take either.
TEST(ConvSelect, DateTimeRestriction)
{
    // A concise type in the record, a C type asked for, and whether the pair yields a routine. The
    // server word is DATETIME (10) in each case, so differences come from these two alone.
    struct restriction_case {
        int16_t concise;
        int16_t ctype;
        bool selected;
    };
    // Concise type 9 is a date, 10 a time and 93 a timestamp. A date asked for as SQL_C_TYPE_TIME
    // is refused, but as SQL_C_TIMESTAMP it is selected, and the older C codes SQL_C_DATE and
    // SQL_C_TIME behave like their newer counterparts.
    const restriction_case cases[] = {
        {9, SQL_C_TIME, false},        {9, SQL_C_TYPE_TIME, false},   {9, SQL_C_TIMESTAMP, true},
        {9, SQL_C_TYPE_DATE, true},    {9, SQL_C_DATE, true},         {10, SQL_C_DATE, false},
        {10, SQL_C_TYPE_DATE, false},  {10, SQL_C_TYPE_TIME, true},   {10, SQL_C_TYPE_TIMESTAMP, true},
        {93, SQL_C_TYPE_DATE, true},   {93, SQL_C_TYPE_TIME, true},   {93, SQL_C_TYPE_TIMESTAMP, true},
    };
    stmt_fixture fx;
    for (const restriction_case &c : cases) {
        for (int16_t direction : {CLI_CONV_PARAM, CLI_CONV_COLUMN}) {
            SCOPED_TRACE(testing::Message() << "concise " << c.concise << ", C type " << c.ctype);
            const outcome o = select(fx, c.ctype, 10, direction, &cli_sqltypes[12], c.concise);
            EXPECT_EQ(o.routine != nullptr, c.selected);
            if (!c.selected) {
                EXPECT_EQ(o.error, CLI_E_RESTRICTED_TYPE);
            }
        }
    }
    // The restriction is DATETIME's alone: a DATE column is fetched as a date whatever its record says.
    EXPECT_EQ(select(fx, SQL_C_TYPE_DATE, 7, CLI_CONV_COLUMN, &cli_sqltypes[11], 10).error, 0);
}

// Calls the selector directly, since select() starts from an empty record and could not show that
// earlier contents survive.
TEST(ConvSelect, RefusalLeavesTheRecordAsItWas)
{
    stmt_fixture fx;
    // One record goes through three refusals without being reset, so the checks at the end cover
    // them together.
    cli_descrec rec{};
    // A real routine, taken from an INTEGER column as CHAR, so that clearing the field or
    // replacing it would both be noticed.
    const cli_convfn before = select(fx, SQL_C_CHAR, 2, CLI_CONV_COLUMN).routine;
    rec.conv = before;
    rec.conv_ready = 1;
    // Neither 0 nor one of the return types 43 and 44 that user-defined types get, so that any of
    // these being written would be seen.
    rec.return_type = 7;
    rec.type_entry = &cli_sqltypes[21];
    for (int16_t ctype : {SQL_C_WCHAR, SQL_C_DOUBLE}) {
        EXPECT_EQ(cli_select_conv(&fx.stmt, ctype, 40, &rec, CLI_CONV_COLUMN, &fx.warn), SQL_ERROR);
        EXPECT_EQ(fx.last_error(), CLI_E_RESTRICTED_TYPE);
        EXPECT_EQ(fx.last_state(), "07006");
    }
    // Without the entry, and with word 7, the request goes to the built-in matrix, where BIGINT by
    // DATE is an 11064 cell. This covers the other kind of refusal and its own SQLSTATE.
    rec.type_entry = nullptr;
    EXPECT_EQ(cli_select_conv(&fx.stmt, SQL_C_SBIGINT, 7, &rec, CLI_CONV_PARAM, &fx.warn), SQL_ERROR);
    EXPECT_EQ(fx.last_error(), CLI_E_TYPE);
    EXPECT_EQ(fx.last_state(), "HY004");
    EXPECT_EQ(rec.conv, before);
    EXPECT_EQ(rec.conv_ready, 1);
    EXPECT_EQ(rec.return_type, 7);
    EXPECT_EQ(fx.warn, 0);
}

// SQL_C_WCHAR buffers are served by the wide routines in both wide-text modes of a
// connection; a connection in another mode has wide column routines but no wide parameter
// routines to give.
TEST(ConvSelect, WideModes)
{
    // The mode belongs to the connection, so it is changed there, while the selections go through
    // the statement.
    stmt_fixture fx;
    for (int32_t mode : {2, 3}) {
        fx.dbc()->text_marker = mode;
        EXPECT_NE(select(fx, SQL_C_WCHAR, 13, CLI_CONV_COLUMN).routine, nullptr) << mode;
        EXPECT_NE(select(fx, SQL_C_WCHAR, 2, CLI_CONV_PARAM).routine, nullptr) << mode;
    }
    // In this mode the direction matters: the same C type and server word give a routine for a
    // column and 11013 for a parameter.
    fx.dbc()->text_marker = 1;
    EXPECT_NE(select(fx, SQL_C_WCHAR, 13, CLI_CONV_COLUMN).routine, nullptr);
    EXPECT_EQ(select(fx, SQL_C_WCHAR, 13, CLI_CONV_PARAM).error, CLI_E_RESTRICTED_TYPE);
    // The extended types follow the same rule, although LVARCHAR as WCHAR is among the selected
    // cases of ExtendedTypesByTheirId.
    EXPECT_EQ(select(fx, SQL_C_WCHAR, 43, CLI_CONV_PARAM, &cli_sqltypes[19]).error, CLI_E_RESTRICTED_TYPE);
    // SQL_C_CHAR is the counter-check: it keeps its routines in this mode, both from the matrix
    // and for an extended type.
    EXPECT_NE(select(fx, SQL_C_CHAR, 13, CLI_CONV_COLUMN).routine, nullptr);
    EXPECT_NE(select(fx, SQL_C_CHAR, 43, CLI_CONV_PARAM, &cli_sqltypes[19]).routine, nullptr);
}

// Used by two tests in opposite directions: in is an SQL type for the default C types and a C type
// for the SQL types.
struct map_case {
    int16_t in;
    int16_t out;        // 0x7FFF: refused with 11064
};
// The largest int16_t, which is not the code of any type in the tables and so cannot be mistaken
// for an expected answer.
constexpr int16_t none = 0x7FFF;

TEST(CTypeMaps, DefaultCTypes)
{
    // The date and time types are mapped under their newer codes, and the older SQL_DATE, SQL_TIME
    // and SQL_TIMESTAMP are refused, as are the wide character types. DECIMAL goes to CHAR
    // although NUMERIC has a C type of its own.
    const map_case cases[] = {
        {SQL_CHAR, SQL_C_CHAR},           {SQL_DECIMAL, SQL_C_CHAR},         {SQL_VARCHAR, SQL_C_CHAR},
        {SQL_LONGVARCHAR, SQL_C_CHAR},    {SQL_NUMERIC, SQL_C_NUMERIC},      {SQL_INTEGER, SQL_C_SLONG},
        {SQL_SMALLINT, SQL_C_SSHORT},     {SQL_FLOAT, SQL_C_DOUBLE},         {SQL_DOUBLE, SQL_C_DOUBLE},
        {SQL_REAL, SQL_C_FLOAT},          {SQL_TYPE_DATE, SQL_C_TYPE_DATE},  {SQL_TYPE_TIME, SQL_C_TYPE_TIME},
        {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP}, {SQL_INTERVAL_YEAR, SQL_C_INTERVAL_YEAR},
        {SQL_INTERVAL_DAY_TO_SECOND, SQL_C_INTERVAL_DAY_TO_SECOND},
        {SQL_INTERVAL_MINUTE_TO_SECOND, SQL_C_INTERVAL_MINUTE_TO_SECOND},
        {SQL_BIT, SQL_C_BIT},             {SQL_TINYINT, SQL_C_STINYINT},     {SQL_BIGINT, SQL_C_SBIGINT},
        {SQL_LONGVARBINARY, SQL_C_BINARY}, {SQL_VARBINARY, SQL_C_BINARY},    {SQL_BINARY, SQL_C_BINARY},
        {SQL_WCHAR, none},                {SQL_WVARCHAR, none},              {SQL_WLONGVARCHAR, none},
        {SQL_DATE, none},                 {SQL_TIME, none},                  {SQL_TIMESTAMP, none},
        {-102, none},                     {-103, none},                      {-104, none},
        {-110, none},                     {114, none},                       {0, none},
    };
    stmt_fixture fx;
    for (const map_case &c : cases) {
        // A value that no case expects; finding it again after a refusal proves that the output
        // was not written.
        int16_t out = 4321;
        const SQLRETURN rc = cli_default_ctype(&fx.stmt.h, &out, c.in, &fx.warn);
        if (c.out == none) {
            EXPECT_EQ(rc, SQL_ERROR) << c.in;
            EXPECT_EQ(fx.last_error(), CLI_E_TYPE) << c.in;
            EXPECT_EQ(out, 4321) << c.in;
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS) << c.in;
            EXPECT_EQ(out, c.out) << c.in;
        }
        cli_diag_clear(&fx.stmt.h);
    }
}

// User-defined, row and collection types take the default fetch type: the statement's, or
// for an explicit descriptor the connection's.
TEST(CTypeMaps, DefaultFetchTypeOfUserDefinedTypes)
{
    stmt_fixture fx;
    // Statement and connection get different types, so the answer itself tells which of the two
    // was consulted.
    fx.stmt.udt_fetch_type = SQL_C_BINARY;
    fx.dbc()->udt_fetch_type = SQL_C_CHAR;
    // Built by hand instead of being allocated; the type, the explicit state and the parent link
    // are what lead from it to the connection.
    cli_desc explicit_desc{};
    explicit_desc.h.type = CLI_DESC;
    explicit_desc.h.state = CLI_DESC_EXPLICIT;
    explicit_desc.h.parent = &fx.dbc()->h;
    for (int16_t t : {-100, -101, -105, -106, -107, -108, -109}) {
        int16_t out = 0;
        EXPECT_EQ(cli_default_ctype(&fx.stmt.h, &out, t, &fx.warn), SQL_SUCCESS);
        EXPECT_EQ(out, SQL_C_BINARY) << t;
        // The statement's own row descriptor must give the statement's setting, unlike the
        // explicit descriptor below.
        EXPECT_EQ(cli_default_ctype(&fx.stmt.ard.h, &out, t, &fx.warn), SQL_SUCCESS);
        EXPECT_EQ(out, SQL_C_BINARY) << t;
        EXPECT_EQ(cli_default_ctype(&explicit_desc.h, &out, t, &fx.warn), SQL_SUCCESS);
        EXPECT_EQ(out, SQL_C_CHAR) << t;
    }
}

TEST(CTypeMaps, SqlTypesOfCTypes)
{
    // Not the reverse of the default map: SQL_C_FLOAT gives SQL_FLOAT, whose default C type is
    // SQL_C_DOUBLE. Signed and unsigned variants fall together, and SQL_C_DEFAULT passes through
    // unchanged.
    const map_case cases[] = {
        {SQL_C_CHAR, SQL_CHAR},           {SQL_C_NUMERIC, SQL_NUMERIC},      {SQL_C_LONG, SQL_INTEGER},
        {SQL_C_ULONG, SQL_INTEGER},       {SQL_C_SLONG, SQL_INTEGER},        {SQL_C_SHORT, SQL_SMALLINT},
        {SQL_C_USHORT, SQL_SMALLINT},     {SQL_C_SSHORT, SQL_SMALLINT},      {SQL_C_FLOAT, SQL_FLOAT},
        {SQL_C_DOUBLE, SQL_DOUBLE},       {SQL_C_TYPE_DATE, SQL_TYPE_DATE},  {SQL_C_TYPE_TIME, SQL_TYPE_TIME},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP}, {SQL_C_DEFAULT, SQL_C_DEFAULT},
        {SQL_C_INTERVAL_YEAR, SQL_INTERVAL_YEAR}, {SQL_C_INTERVAL_MINUTE_TO_SECOND, SQL_INTERVAL_MINUTE_TO_SECOND},
        {SQL_C_UTINYINT, SQL_TINYINT},    {SQL_C_STINYINT, SQL_TINYINT},     {SQL_C_TINYINT, SQL_TINYINT},
        {SQL_C_UBIGINT, SQL_BIGINT},      {SQL_C_SBIGINT, SQL_BIGINT},       {SQL_C_BIT, SQL_BIT},
        {SQL_C_BINARY, SQL_BINARY},
        {SQL_C_WCHAR, none},              {SQL_C_DATE, none},                {SQL_C_TIME, none},
        {SQL_C_TIMESTAMP, none},          {100, none},                       {114, none},
        {0, none},
    };
    stmt_fixture fx;
    for (const map_case &c : cases) {
        int16_t out = 4321;
        // Input comes before output here, the other way round from cli_default_ctype; both are
        // 16-bit types, but one is passed by address.
        const SQLRETURN rc = cli_ctype_to_sqltype(&fx.stmt.ipd.h, c.in, &out, &fx.warn);
        if (c.out == none) {
            EXPECT_EQ(rc, SQL_ERROR) << c.in;
            // The call was made on the descriptor, so the error is looked up there and not on the
            // statement. The native code carries the opposite sign of the CLI_E constants.
            EXPECT_EQ(-stmt_fixture::last_native(&fx.stmt.ipd.h), CLI_E_TYPE) << c.in;
            EXPECT_EQ(out, 4321) << c.in;
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS) << c.in;
            EXPECT_EQ(out, c.out) << c.in;
        }
        cli_diag_clear(&fx.stmt.ipd.h);
    }
}

} // namespace
