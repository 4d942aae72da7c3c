// SQLTables' listings: which one the arguments ask for (catalogs refused, owners, table
// types, objects) and the query text of each, with its owner, table and type conditions.
#include "catalog/cat_frame.h"
#include "catalog/cat_tables.h"
#include "cat_locale.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The object listing's parts as the server receives them (qualifier "db:").
const char *const part[4] = {
    " select '1', owner, tabname, 'SYSTEM TABLE', '1' from db:velmorta.systables t where t.tabid < 99 and tabtype "
    "in ('T','V','S','P') ",
    " union select '2', owner, tabname, 'TABLE', '2' from db:velmorta.systables t where t.tabid > 99 and t.tabtype "
    "= 'T' ",
    " union select '3', owner, tabname, 'VIEW', '3' from db:velmorta.systables t where t.tabid > 99 and t.tabtype "
    "= 'V' ",
    " union select '4', owner, tabname, 'SYNONYM', '4' from db:velmorta.systables t where t.tabid > 99 and "
    "t.tabtype = 'S' ",
};
// Column 4 is the type, so rows are sorted by type before qualifier, owner and name. The spaces at
// both ends count, as the texts are compared exactly.
const std::string order = " order by 4, 1, 2, 3 ";

// The object listing with each part's type selection ('1' selected, '0' not, '-' no type
// condition) and the condition after it.
std::string objects(const char *selection, const std::string &cond)
{
    // All four selects are present whatever the selection, and an unselected one is switched off
    // by a false condition. For example, "0110" puts 1 = 1 after the TABLE and VIEW parts and 1 =
    // 0 after the other two. The condition is repeated in each part because every select of a
    // union has its own where clause.
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += std::string(part[i]) + (selection[i] == '1' ? " and 1 = 1 " : selection[i] == '0' ? " and 1 = 0 " : "") +
               cond;
    return out + order;
}

// One select covers the system objects and one the rest. The union removes duplicate rows, so an
// owner of many tables appears once.
const std::string owners =
    " select '1', owner, '1', '1', '1' from db:velmorta.systables t where t.tabid < 99 and tabtype in "
    "('T','V','S','P') union select '1', owner, '1', '1', '1' from db:velmorta.systables t where t.tabid > 99 " +
    order;
// Each select yields the same constant row for every entry of systables, and the union reduces
// these to one row per type.
const std::string types = std::string(" select '1', '1', '1', 'SYSTEM TABLE', '1' from db:velmorta.systables t "
                                      "where 1 = 1 ") +
                          " union select '2', '2', '2', 'TABLE', '2' from db:velmorta.systables t where 1 = 1 " +
                          " union select '3', '3', '3', 'VIEW', '3' from db:velmorta.systables t where 1 = 1 " +
                          " union select '4', '4', '4', 'SYNONYM', '4' from db:velmorta.systables t where 1 = 1 " +
                          order;
// The condition expected when no schema is given but another argument is. Unlike the conditions
// built from a value it has no space at its end, and a text that differs by that space fails. An
// empty schema gives no condition, and neither does a call with all arguments NULL.
const std::string any_owner = " and t.owner like '%'";

TEST(CatalogTables, ListingsAndTheirTexts)
{
    // The same as objects("----", "") but for one character: the last part loses its trailing
    // space, so a single space is left before order by.
    const std::string all_null =
        std::string(part[0]) + part[1] + part[2] + std::string(part[3]).substr(0, std::string(part[3]).size() - 1) +
        order;
    // The arguments are catalog, schema, table and types, then their four lengths in the same
    // order, then the metadata-ID flag and whether the application is ODBC 3. The literal
    // comparison needs both flags: with the last one false, the owner is still compared with like.
    // Given lengths are respected, so VIEWS with length 4 is read as VIEW and gives "0010". Quotes
    // inside a value are doubled, which turns o'x' into o''x'' within the literal.
    const struct {
        const char *why;
        cli_tables_args a;
        int32_t form;
        int32_t native;
        std::string text;
    } cases[] = {
        {"\"%\" as catalog with length 1: the catalog list is refused",
         {"%", nullptr, nullptr, nullptr, 1, 0, 0, 0, false, true}, 0, 11040, ""},
        {"\"%\" as catalog with length 1 and empty names: refused too",
         {"%", "", "", nullptr, 1, 0, 0, 0, false, true}, 0, 11040, ""},
        {"\"%\" as catalog by SQL_NTS: the normal listing",
         {"%", nullptr, nullptr, nullptr, SQL_NTS, 0, 0, 0, false, true}, CLI_TABLES_OBJECTS, 0,
         objects("----", any_owner)},
        {"metadata-ID and catalog \"%\": no result set",
         {"%", nullptr, nullptr, nullptr, SQL_NTS, 0, 0, 0, true, true}, CLI_TABLES_NONE, 0, ""},
        {"schema \"%\": one row per owner", {nullptr, "%", nullptr, nullptr, 0, 1, 0, 0, false, true},
         CLI_TABLES_OWNERS, 0, owners},
        {"schema \"%\" with a table name: an ordinary listing",
         {nullptr, "%", "t", nullptr, 0, 1, 1, 0, false, true}, CLI_TABLES_OBJECTS, 0,
         objects("----", " and t.owner like '%'  and t.tabname like 't' ")},
        {"type \"%\": one row per type", {nullptr, nullptr, nullptr, "%", 0, 0, 0, 1, false, true}, CLI_TABLES_TYPES,
         0, types},
        {"type \"%\" by SQL_NTS", {nullptr, "", "", "%", 0, 0, 0, SQL_NTS, false, true}, CLI_TABLES_TYPES, 0, types},
        {"quoted 'TABLE','VIEW' in mixed case", {nullptr, nullptr, nullptr, "'Table','VIEW'", 0, 0, 0, SQL_NTS, false, true},
         CLI_TABLES_OBJECTS, 0, objects("0110", any_owner)},
        {"\"%\" after them: no rows", {nullptr, nullptr, nullptr, "'TABLE','VIEW',%", 0, 0, 0, SQL_NTS, false, true},
         CLI_TABLES_OBJECTS, 0, objects("0000", any_owner)},
        {"\"%\" before one: that type", {nullptr, nullptr, nullptr, "%, VIEW", 0, 0, 0, SQL_NTS, false, true},
         CLI_TABLES_OBJECTS, 0, objects("0010", any_owner)},
        {"system table", {nullptr, nullptr, nullptr, "SYSTEM TABLE", 0, 0, 0, SQL_NTS, false, true},
         CLI_TABLES_OBJECTS, 0, objects("1000", any_owner)},
        {"system followed by another word: that word counts",
         {nullptr, nullptr, nullptr, "system view", 0, 0, 0, SQL_NTS, false, true}, CLI_TABLES_OBJECTS, 0,
         objects("0010", any_owner)},
        {"synonym, and a word of no type", {nullptr, nullptr, nullptr, "synonym,other", 0, 0, 0, SQL_NTS, false, true},
         CLI_TABLES_OBJECTS, 0, objects("0001", any_owner)},
        {"the first word cut to its given length", {nullptr, nullptr, nullptr, "VIEWS", 0, 0, 0, 4, false, true},
         CLI_TABLES_OBJECTS, 0, objects("0010", any_owner)},
        {"separators only", {nullptr, nullptr, nullptr, " ,' ", 0, 0, 0, SQL_NTS, false, true}, CLI_TABLES_OBJECTS, 0,
         objects("0000", any_owner)},
        {"an empty type list of length 0 without a table", {nullptr, nullptr, nullptr, "", 0, 0, 0, 0, false, true},
         CLI_TABLES_OBJECTS, 0, objects("0000", any_owner)},
        {"all NULL", {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, false, true}, CLI_TABLES_OBJECTS, 0, all_null},
        {"metadata-ID compares \"%\" and \"_\" literally",
         {nullptr, "o%", "t_1", nullptr, 0, SQL_NTS, SQL_NTS, 0, true, true}, CLI_TABLES_OBJECTS, 0,
         objects("----", " and t.owner = 'o%'  and t.tabname = 't_1' ")},
        {"metadata-ID under ODBC 2 keeps like", {nullptr, "o%", nullptr, nullptr, 0, SQL_NTS, 0, 0, true, false},
         CLI_TABLES_OBJECTS, 0, objects("----", " and t.owner like 'o%' ")},
        {"an owner with a quote stays one literal",
         {nullptr, "o'x' or 1=1 --", nullptr, nullptr, 0, SQL_NTS, 0, 0, false, true}, CLI_TABLES_OBJECTS, 0,
         objects("----", " and t.owner like 'o''x'' or 1=1 --' ")},
        {"a quoted owner is the text inside its quotes, never folded",
         {nullptr, "\"Big Boss\"", nullptr, nullptr, 0, SQL_NTS, 0, 0, false, true}, CLI_TABLES_OBJECTS, 0,
         objects("----", " and t.owner like 'Big Boss' ")},
        {"a table name is folded", {nullptr, nullptr, "CusT%", nullptr, 0, 0, SQL_NTS, 0, false, true},
         CLI_TABLES_OBJECTS, 0, objects("----", any_owner + " and t.tabname like 'cust%' ")},
        {"an empty schema gives no owner condition", {nullptr, "", "t", nullptr, 0, 0, SQL_NTS, 0, false, true},
         CLI_TABLES_OBJECTS, 0, objects("----", " and t.tabname like 't' ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_fixture f;
        client_locale loc("en_US.819");
        // Form and text are new for each case, so no case can pass on what the one before it left
        // behind.
        int32_t form = -1;
        std::string text;
        // The qualifier is handed over ready made, and the catalog argument does not alter it: a
        // "%" given with SQL_NTS still produces db: in front of the system tables.
        EXPECT_EQ(cli_tables_text(&f.stmt, c.a, "db:", &form, &text, &f.warn),
                  c.native == 0 ? SQL_SUCCESS : SQL_ERROR);
        EXPECT_EQ(stmt_fixture::last_native(&f.stmt.h), -c.native);
        // For a refused call the form and text of the row are only fillers and are not compared.
        // CLI_TABLES_NONE is different: that call succeeds, and its empty text is checked.
        if (c.native != 0)
            continue;
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(text, c.text);
    }
}

TEST(CatalogTables, QuotedTypeWordsUnderDelimitedIdentifiers)
{
    stmt_fixture f;
    client_locale loc("en_US.819");
    // The setting belongs to the connection and has to be made before the text is built, because
    // it decides how the double quotes in the type list are read.
    f.dbc()->delimident = 1;
    int32_t form = -1;
    std::string text;
    // A word in double quotes is not folded and so names no type; the others still count.
    const cli_tables_args a{nullptr, nullptr, nullptr, "\"TABLE\" view", 0, 0, 0, SQL_NTS, false, true};
    // The text is worth comparing only if the call succeeded, so a failure ends the test here.
    ASSERT_EQ(cli_tables_text(&f.stmt, a, "db:", &form, &text, &f.warn), SQL_SUCCESS);
    // Only the VIEW part is selected. Had the quoted word counted as a type, the selection would
    // be "0110".
    EXPECT_EQ(text, objects("0010", any_owner));
}

}   // namespace
