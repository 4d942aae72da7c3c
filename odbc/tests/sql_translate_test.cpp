// The escape-clause translator through cli_translate_sql: one table of statement texts with
// the connection and statement settings they are translated under, and what they give (the
// text for the server, the statement kind, the clause flags, the names, the marker count and
// the diagnostic); then the texts whose size is the point, the no-scan form and the SQL
// buffer's growth.
#include "core/lvx_env.h"
#include "core/lvx_value_seams.h"
#include "sql/sqlxlat.h"
#include "stmt_fixture.h"
#include "util/drv_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// How a row's statement is set up.
enum setup : uint32_t {
    // Apart from none these are separate bits, so a row can combine them with | and run picks them
    // out by mask; the next one added has to be 16.
    none = 0,
    static_cursor = 1,      // SQL_CURSOR_STATIC
    // Differs from opt_manual in the autocommit mode alone, since run turns optimize_autocommit on
    // for both. The rows show the effect: here FOR UPDATE OF a is cut from the text, under
    // opt_manual FOR UPDATE stays.
    opt_autocommit = 2,     // OPTIMIZEAUTOCOMMIT with autocommit on
    opt_manual = 4,         // OPTIMIZEAUTOCOMMIT with autocommit off
    // The translator still runs under this setting, so such a row can expect a kind, a marker
    // count or a posted error next to a text equal to its source.
    no_scan = 8             // SQL_ATTR_NOSCAN on
};

// One row of the table. When text is null only the return code, the diagnostic and a nonzero kind
// are compared, so the remaining columns of a failing row are placeholders.
struct xl_case {
    const char *why;
    const char *source;
    // The server version as a number of three digits: 731 stands for 7.31 and 940 for 9.40. It
    // matters to some escapes only, such as UCASE, which the rows accept at 731 and 930 and refuse
    // at 810 and 910.
    int16_t version;
    uint32_t setup;
    const char *dbdate;     // null: DBDATE unset
    const char *text;       // null: the translation fails
    // In a row whose translation fails, 0 means that the kind is not compared. In a row with a
    // text 0 is a real expectation, as in the no-scan row for NOSUCH.
    int16_t kind;
    // Compared as a whole string with what flags_of builds, so the letters have to stand in its
    // order, F T G S O C R P: a grouped outer join over two tables is "GSO", and "SOG" would fail.
    const char *flags;      // F for update, T tail dropped, G group by, S several tables, O outer
                            // join, C current of, R returns a value, P client function
    const char *table;
    // Filled by the statements that name a database: DATABASE, CREATE DATABASE and DROP DATABASE.
    // The name set on the connection does not show up here, so the other rows expect an empty
    // string.
    const char *database;
    const char *cursor;
    // The marker for a return value counts as well: {?= call f(?)} gives 2 although the text for
    // the server holds a single question mark. A question mark inside a string does not count.
    int32_t markers;
    // The sign tells the two sources apart in the table only. The record holds a negative number
    // either way: 11060 is expected as -11060, while -1206 is compared as it stands.
    int32_t error;          // driver error (positive) or server/routine code (negative); 0 none
    // Written without its sign and negated for the comparison, so 11323 is expected as -11323 and
    // 0 stays 0.
    int32_t secondary;
    // Null leaves the message text uncompared. The rows that set it have error 11060 with
    // secondary 0, where the two numbers alone do not say what went wrong.
    const char *message;    // the message text of an error posted with one
};

// clang-format off
const xl_case cases[] = {
    // Function escapes.
    {"CONCAT whatever the version", "SELECT {fn CONCAT(a, b)} FROM t", 810, none, nullptr,
     "SELECT ( a || b ) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"UCASE on 7.31", "SELECT {fn UCASE(name)} FROM t", 731, none, nullptr, "SELECT UPPER(name) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"UCASE on 9.30", "SELECT {fn UCASE(name)} FROM t", 930, none, nullptr, "SELECT UPPER(name) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"UCASE not on 8.10", "SELECT {fn UCASE(name)} FROM t", 810, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 11323, nullptr},
    {"UCASE not on 9.10", "SELECT {fn UCASE(name)} FROM t", 910, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 11323, nullptr},
    {"LCASE", "SELECT {fn LCASE(name)} FROM t", 940, none, nullptr, "SELECT LOWER(name) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"LEFT", "SELECT {fn LEFT(name, 3)} FROM t", 940, none, nullptr, "SELECT SUBSTR(name, 1, 3) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"RIGHT", "SELECT {fn RIGHT(name, 3)} FROM t", 940, none, nullptr, "SELECT SUBSTR(name, -3, 3) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"SUBSTRING without blanks", "SELECT {fn SUBSTRING(name, 2, 3)} FROM t", 940, none, nullptr,
     "SELECT SUBSTR(name,2,3) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"IFNULL", "SELECT {fn IFNULL(a, 0)} FROM t", 940, none, nullptr, "SELECT NVL(a,0) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"DAYNAME", "SELECT {fn DAYNAME(d)} FROM t", 940, none, nullptr, "SELECT TO_CHAR(d, '%A') FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"MONTHNAME", "SELECT {fn MONTHNAME(d)} FROM t", 940, none, nullptr, "SELECT TO_CHAR(d, '%B') FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"REPLACE keeps its commas", "SELECT {fn REPLACE(s, 'a', 'b')} FROM t", 940, none, nullptr,
     "SELECT REPLACE(s , 'a' , 'b') FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"CHAR_LENGTH", "SELECT {fn CHARACTER_LENGTH(s)} FROM t", 940, none, nullptr, "SELECT CHAR_LENGTH(s) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"OCTET_LENGTH", "SELECT {fn OCTET_LENGTH(s)} FROM t", 940, none, nullptr, "SELECT OCTET_LENGTH(s) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"POWER rebuilt from its tokens", "SELECT {fn POWER(x, 2)} FROM t", 940, none, nullptr, "SELECT POW(x , 2) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"LOG", "SELECT {fn LOG(x)} FROM t", 940, none, nullptr, "SELECT LOGN(x) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"TRUNCATE", "SELECT {fn TRUNCATE(x, 1)} FROM t", 940, none, nullptr, "SELECT TRUNC(x , 1) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"DAYOFMONTH", "SELECT {fn DAYOFMONTH(d)} FROM t", 940, none, nullptr, "SELECT DAY(d) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"USER()", "SELECT {fn USER()} FROM t", 940, none, nullptr, "SELECT USER FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"DAYOFWEEK", "SELECT {fn DAYOFWEEK(d)} FROM t", 940, none, nullptr, "SELECT (WEEKDAY(d)+1) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"NOW", "SELECT {fn NOW()} FROM t", 940, none, nullptr, "SELECT CURRENT FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"CURDATE", "SELECT {fn CURDATE()} FROM t", 940, none, nullptr, "SELECT TODAY FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"CURRENT_DATE", "SELECT {fn CURRENT_DATE()} FROM t", 940, none, nullptr, "SELECT TODAY FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"CURTIME", "SELECT {fn CURTIME()} FROM t", 940, none, nullptr, "SELECT CURRENT HOUR TO SECOND FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"CURRENT_TIMESTAMP with a precision", "SELECT {fn CURRENT_TIMESTAMP(3)} FROM t", 940, none, nullptr,
     "SELECT CURRENT YEAR TO FRACTION(3) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"CURRENT_TIMESTAMP", "SELECT {fn CURRENT_TIMESTAMP()} FROM t", 940, none, nullptr,
     "SELECT CURRENT YEAR TO SECOND FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"CURRENT_TIME with a precision", "SELECT {fn CURRENT_TIME(2)} FROM t", 940, none, nullptr,
     "SELECT CURRENT HOUR TO FRACTION(2) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"LTRIM", "SELECT {fn LTRIM(s)} FROM t", 810, none, nullptr, "SELECT TRIM(LEADING FROM s) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"RTRIM", "SELECT {fn rtrim(s)} FROM t", 810, none, nullptr, "SELECT TRIM(TRAILING FROM s) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
#if !defined(CLI_WIDE)
    // The wide driver converts the name through the translation library (its test is the
    // driver manager's).
    {"DATABASE()", "SELECT {fn DATABASE()} FROM t", 940, none, nullptr, "SELECT 'stores' FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
#endif
    {"a server function", "SELECT {fn COUNT(*)} FROM t", 810, none, nullptr, "SELECT COUNT(*) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"YEAR through the word retry", "SELECT {fn YEAR(d)} FROM t", 940, none, nullptr, "SELECT YEAR(d) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"not a server function", "SELECT {fn NOSUCH(x)} FROM t", 940, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 11323, nullptr},
    {"HOUR is no server function", "SELECT {fn HOUR(t)} FROM t", 940, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 11323, nullptr},
    {"nested escapes", "SELECT {fn CONCAT({fn UCASE(a)}, b)} FROM t", 940, none, nullptr,
     "SELECT ( UPPER(a) || b ) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"the long form", "SELECT --(*vendor(Microsoft),product(ODBC) fn UCASE(a) *)-- FROM t", 940, none, nullptr,
     "SELECT UPPER(a) FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"the long form with blanks", "SELECT -- ( * vendor ( Microsoft ) , product ( ODBC ) fn NOW() * ) -- FROM t", 940, none, nullptr,
     "SELECT CURRENT FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},

    // Literals.
    {"timestamp to the second", "SELECT * FROM t WHERE c = {ts '1999-12-31 23:59:59'}", 940, none, nullptr,
     "SELECT * FROM t WHERE c = DATETIME (1999-12-31 23:59:59.) YEAR TO SECOND", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"timestamp with a fraction", "SELECT * FROM t WHERE c = {ts '1999-12-31 23:59:59.25'}", 940, none, nullptr,
     "SELECT * FROM t WHERE c = DATETIME (1999-12-31 23:59:59.25) YEAR TO FRACTION(5)", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"timestamp with a short year", "SELECT * FROM t WHERE c = {ts '99-12-31 23:59:59'}", 940, none, nullptr,
     nullptr, 0, "", "", "", "", 0, 11060, 11320, nullptr},
    {"time", "SELECT * FROM t WHERE c = {t '23:59:59'}", 940, none, nullptr, "SELECT * FROM t WHERE c = '23:59:59'", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"date under MDY4/", "SELECT * FROM t WHERE c = {d '1999-12-31'}", 940, none, "MDY4/",
     "SELECT * FROM t WHERE c = '12/31/1999'", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"date under Y4MD-", "SELECT * FROM t WHERE c = {d '1999-12-31'}", 940, none, "Y4MD-",
     "SELECT * FROM t WHERE c = '1999-12-31'", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"date under DMY2.", "SELECT * FROM t WHERE c = {D '2001-02-03'}", 940, none, "DMY2.",
     "SELECT * FROM t WHERE c = '03.02.01'", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"a date the date routines refuse", "SELECT * FROM t WHERE c = {d '1999-02-30'}", 940, none, nullptr,
     nullptr, 0, "", "", "", "", 0, -1206, 0, nullptr},
    {"interval", "SELECT * FROM t WHERE c = {INTERVAL '5' DAY}", 940, none, nullptr,
     "SELECT * FROM t WHERE c = INTERVAL (5) DAY", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"negative interval", "SELECT * FROM t WHERE c = {interval - '1 2' DAY TO HOUR}", 940, none, nullptr,
     "SELECT * FROM t WHERE c = interval (-1 2) DAY TO HOUR", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"interval to the second", "SELECT * FROM t WHERE c = {INTERVAL '1:30' MINUTE TO SECOND}", 940, none, nullptr,
     "SELECT * FROM t WHERE c = INTERVAL (1:30) MINUTE TO FRACTION", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"interval with precisions", "SELECT * FROM t WHERE c = {INTERVAL '12:30' HOUR(3) TO SECOND(2)}", 940, none, nullptr,
     "SELECT * FROM t WHERE c = INTERVAL (12:30) HOUR(3) TO FRACTION(2)", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"escape clause of LIKE", "SELECT * FROM t WHERE a LIKE 'x\\%' {escape '\\'}", 940, none, nullptr,
     "SELECT * FROM t WHERE a LIKE 'x\\%' escape '\\'", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"another one-word escape", "SELECT * FROM t WHERE a = {guid 'x'}", 940, none, nullptr,
     "SELECT * FROM t WHERE a = { guid 'x' }", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"pass-through", "SELECT {vendor thing} FROM t", 940, none, nullptr, "SELECT {vendor thing} FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
    {"pass-through in the long form", "SELECT --(*vendor(Microsoft),product(ODBC) vendor thing *)-- FROM t", 940, none, nullptr,
     nullptr, 0, "", "", "", "", 0, 11060, 11320, nullptr},

    // Procedure calls.
    {"call", "{call p(?, ?)}", 940, none, nullptr, "EXECUTE PROCEDURE p(? , ?)", 72, "", "", "", "", 2, 0, 0, nullptr},
    {"call with a return value", "{?= call f(?)}", 940, none, nullptr, "EXECUTE PROCEDURE f(?)", 72, "R", "", "", "", 2, 0, 0, nullptr},
    {"a client function", "{call vlm_lo_open(?, ?, ?)}", 940, none, nullptr, "", 72, "P", "", "", "", 3, 0, 0, nullptr},

    // Outer joins.
    {"outer join before WHERE", "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} WHERE a.x = 1", 940, none, nullptr,
     "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k AND  a.x = 1", 2, "SO", "{", "", "", 0, 0, 0, nullptr},
    {"outer join without WHERE", "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}", 940, none, nullptr,
     "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k ", 2, "SO", "{", "", "", 0, 0, 0, nullptr},
    {"outer join before GROUP BY", "SELECT a.x FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} GROUP BY a.x", 940, none, nullptr,
     "SELECT a.x FROM  a  , OUTER ( b )  WHERE a.k = b.k GROUP BY a.x", 2, "GSO", "{", "", "", 0, 0, 0, nullptr},
    {"outer join before ;", "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k};", 940, none, nullptr,
     "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k ;", 2, "SO", "{", "", "", 0, 0, 0, nullptr},
    {"outer join before INTO TEMP", "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} INTO TEMP x", 940, none, nullptr,
     "SELECT * FROM  a  , OUTER ( b )  WHERE a.k = b.k INTO TEMP x", 3, "SO", "{", "", "", 0, 0, 0, nullptr},
    {"two-character operators stay whole", "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k <= b.k AND a.j != b.j}", 940, none, nullptr,
     "SELECT * FROM  a  , OUTER ( b ) WHERE a.k <= b.k AND a.j != b.j ", 2, "SO", "{", "", "", 0, 0, 0, nullptr},
    {"nested outer joins", "SELECT * FROM {oj a LEFT OUTER JOIN b LEFT OUTER JOIN c ON b.k = c.k ON a.k = b.k}", 940, none, nullptr,
     "SELECT * FROM  a  , OUTER ( b   ) , OUTER ( c ) WHERE b.k = c.k AND a.k = b.k ", 2, "SO", "{", "", "", 0, 0, 0, nullptr},
    {"a second join after ON", "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k LEFT OUTER JOIN c ON b.k = c.k}", 940, none, nullptr,
     nullptr, 0, "", "", "", "", 0, 11060, 0, "Syntax error"},
    {"the server's OUTER", "SELECT * FROM a, OUTER b WHERE a.k = b.k", 940, none, nullptr,
     "SELECT * FROM a, OUTER b WHERE a.k = b.k", 2, "SO", "a", "", "", 0, 0, 0, nullptr},

    // Statement kinds, names and flags.
    {"positioned update", "UPDATE t SET c = 1 WHERE CURRENT OF c1", 940, none, nullptr,
     "UPDATE t SET c = 1 WHERE CURRENT OF c1", 7, "C", "t", "", "c1", 0, 0, 0, nullptr},
    {"positioned delete", "DELETE FROM t WHERE CURRENT OF c2", 940, none, nullptr,
     "DELETE FROM t WHERE CURRENT OF c2", 8, "C", "t", "", "c2", 0, 0, 0, nullptr},
    {"positioned update on a static cursor has no cursor to find", "UPDATE t SET c = 1 WHERE CURRENT OF c1", 940, static_cursor, nullptr,
     nullptr, 7, "CT", "t", "", "c1", 0, 11034, 0, nullptr},
    {"FOR UPDATE on a static cursor", "SELECT * FROM t FOR UPDATE", 940, static_cursor, nullptr, "SELECT * FROM t ", 2, "FT", "t", "", "", 0, 0, 0, nullptr},
    {"FOR UPDATE under optimised autocommit", "SELECT * FROM t FOR UPDATE OF a", 940, opt_autocommit, nullptr,
     "SELECT * FROM t ", 2, "FT", "t", "", "", 0, 0, 0, nullptr},
    {"FOR UPDATE on a forward-only cursor", "SELECT * FROM t FOR UPDATE", 940, opt_manual, nullptr,
     "SELECT * FROM t FOR UPDATE", 2, "F", "t", "", "", 0, 0, 0, nullptr},
    {"INTO TEMP", "SELECT a FROM t INTO TEMP x", 940, none, nullptr, "SELECT a FROM t INTO TEMP x", 3, "", "t", "", "", 0, 0, 0, nullptr},
    {"UNION", "SELECT a FROM t UNION SELECT b FROM u", 940, none, nullptr, "SELECT a FROM t UNION SELECT b FROM u", 2, "S", "u", "", "", 0, 0, 0, nullptr},
    {"UNION ALL", "SELECT a FROM t UNION ALL SELECT b FROM u", 940, none, nullptr, "SELECT a FROM t UNION ALL SELECT b FROM u", 2, "S", "u", "", "", 0, 0, 0, nullptr},
    {"UNION DISTINCT", "SELECT a FROM t UNION DISTINCT SELECT b FROM u", 940, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 11320, nullptr},
    {"several tables", "SELECT * FROM t, u WHERE t.a = u.a", 940, none, nullptr, "SELECT * FROM t, u WHERE t.a = u.a", 2, "S", "t", "", "", 0, 0, 0, nullptr},
    {"GROUP BY", "SELECT a, COUNT(*) FROM t GROUP BY a", 940, none, nullptr, "SELECT a, COUNT(*) FROM t GROUP BY a", 2, "G", "t", "", "", 0, 0, 0, nullptr},
    {"CREATE TABLE", "CREATE TABLE x (a INT)", 940, none, nullptr, "CREATE TABLE x (a INT)", 14, "", "", "", "", 0, 0, 0, nullptr},
    {"CREATE TABLE after a line feed", "\nCREATE TABLE x (a INT)", 940, none, nullptr, "\nCREATE TABLE x (a INT)", 72, "", "", "", "", 0, 0, 0, nullptr},
    {"CREATE TEMP TABLE", "create temp table x (a int)", 940, none, nullptr, "create temp table x (a int)", 45, "", "", "", "", 0, 0, 0, nullptr},
    {"SET LOCK MODE", "SET LOCK MODE TO WAIT", 940, none, nullptr, "SET LOCK MODE TO WAIT", 46, "", "", "", "", 0, 0, 0, nullptr},
    {"not in the kind table", "GRANTS x", 940, none, nullptr, "GRANTS x", 72, "", "", "", "", 0, 0, 0, nullptr},
    {"DATABASE", "DATABASE stores", 940, none, nullptr, "DATABASE stores", 1, "", "", "stores", "", 0, 0, 0, nullptr},
    {"CREATE DATABASE", "CREATE DATABASE d2 WITH LOG", 940, none, nullptr, "CREATE DATABASE d2 WITH LOG", 12, "", "", "d2", "", 0, 0, 0, nullptr},
    {"DROP DATABASE", "DROP DATABASE d3", 940, none, nullptr, "DROP DATABASE d3", 13, "", "", "d3", "", 0, 0, 0, nullptr},
    {"BEGIN WORK", "BEGIN WORK", 940, none, nullptr, "BEGIN WORK", 34, "", "", "", "", 0, 0, 0, nullptr},
    {"INSERT", "INSERT INTO t VALUES (?, ?)", 940, none, nullptr, "INSERT INTO t VALUES (?, ?)", 6, "", "t", "", "", 2, 0, 0, nullptr},
    {"DELETE", "DELETE FROM t WHERE a = 1", 940, none, nullptr, "DELETE FROM t WHERE a = 1", 5, "", "t", "", "", 0, 0, 0, nullptr},
    {"UPDATE", "UPDATE ONLY (t) SET a = 1", 940, none, nullptr, "UPDATE ONLY (t) SET a = 1", 4, "", "t", "", "", 0, 0, 0, nullptr},
    {"UPDATE STATISTICS names no table", "UPDATE STATISTICS", 940, none, nullptr, "UPDATE STATISTICS", 4, "", "", "", "", 0, 0, 0, nullptr},
    {"a procedure body records its own kind only", "CREATE PROCEDURE p() ; UPDATE t SET a = 1; END PROCEDURE", 940, none, nullptr,
     "CREATE PROCEDURE p() ; UPDATE t SET a = 1; END PROCEDURE", 53, "", "t", "", "", 0, 0, 0, nullptr},
    {"a quoted owner", "SELECT * FROM 'own'.t", 940, none, nullptr, "SELECT * FROM 'own'.t", 2, "", "'own'.t", "", "", 0, 0, 0, nullptr},
    {"a keyword after the select list", "SELECT a, database FROM t", 940, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 0, "Syntax error"},
    {"a keyword as the select list", "SELECT database FROM t", 940, none, nullptr, "SELECT database FROM t", 2, "", "", "", "", 0, 0, 0, nullptr},
    {"WORK cannot begin a select list", "SELECT work FROM t", 940, none, nullptr, "SELECT work FROM t", 2, "", "", "", "", 0, 0, 0, nullptr},
    {"an unterminated string", "SELECT 'abc FROM t", 940, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 11320, nullptr},
    {"markers outside strings", "SELECT a, 'x?y', b FROM t WHERE c = ?", 940, none, nullptr,
     "SELECT a, 'x?y', b FROM t WHERE c = ?", 2, "", "t", "", "", 1, 0, 0, nullptr},
    {"an empty text", "", 940, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 0, "Syntax error"},
    {"blanks only", "  \t ", 940, none, nullptr, nullptr, 0, "", "", "", "", 0, 11060, 0, "Syntax error"},

    // With no-scan on the source goes out unchanged.
    {"no-scan: a function error is still posted", "SELECT {fn NOSUCH(x)} FROM t", 940, no_scan, nullptr,
     "SELECT {fn NOSUCH(x)} FROM t", 0, "", "", "", "", 0, 11060, 11323, nullptr},
    {"no-scan: a rejected text posts nothing and counts its markers", "SELECT a, database FROM t WHERE c = ? AND d = '?'", 940, no_scan, nullptr,
     "SELECT a, database FROM t WHERE c = ? AND d = '?'", 2, "", "", "", "", 1, 0, 0, nullptr},
    {"no-scan: a translated text", "SELECT {fn NOW()} FROM t", 940, no_scan, nullptr, "SELECT {fn NOW()} FROM t", 2, "", "t", "", "", 0, 0, 0, nullptr},
};
// clang-format on

std::string flags_of(cli_stmt &stmt)
{
    // The flags live in three places: most in the translation state xl, the call details in the
    // SQL text, and outer_join on the statement itself.
    const cli_sqltext &st = stmt.sql;
    const cli_sqlxlat &xl = st.xl;
    std::string f;
    // The order of these tests is the order of the letters in the result, and the rows are
    // compared with the result literally. A new flag is best appended at the end, since a letter
    // in the middle changes the strings of existing rows.
    if (xl.for_update != 0)
        f += 'F';
    // T goes with F in the FOR UPDATE rows, because the clause is still recorded after it is cut
    // from the text.
    if (xl.tail_dropped != 0)
        f += 'T';
    if (xl.group_by != 0)
        f += 'G';
    if (xl.several_tables != 0)
        f += 'S';
    if (stmt.outer_join != 0)
        f += 'O';
    if (xl.where_current_of != 0)
        f += 'C';
    // R needs both signs of a return value, the one in the translation state and the lowest bit of
    // call_param_flags. If the two disagree the letter is missing and the row for {?= call f(?)}
    // fails.
    if (xl.returns_value != 0 && (st.call_param_flags & 1) != 0)
        f += 'R';
    // A call to a client function is known by this pointer alone. Its row expects an empty text
    // for the server together with kind 72.
    if (st.client_func != nullptr)
        f += 'P';
    return f;
}

// Adds to the fixture a connection with a database name and a way to translate one text under
// chosen settings. One object can serve many calls, because run sets again whatever a previous
// call may have changed in those settings.
struct translator : stmt_fixture {
    translator()
    {
        // The row for {fn DATABASE()} expects this name as the literal 'stores', so the two have
        // to change together. The copy goes character by character because cli_char need not be
        // char, and it does not write a terminator of its own.
        const char *name = "stores";
        for (int i = 0; name[i] != 0; ++i)
            dbc()->settings.database[i] = static_cast<cli_char>(name[i]);
    }
    // The SQL buffer grown by the translations belongs to the statement. It is released here,
    // before the base class destructor runs, while the statement still exists.
    ~translator() { cli_sqlbuf_free(&stmt); }

    // Translates the text under the row's settings; the return code.
    SQLRETURN run(const char *source, int32_t length, int16_t version, uint32_t how, const char *dbdate)
    {
        // DBDATE is process-wide, so a row without a layout has to remove it; otherwise a value
        // from the user's environment would decide how {d '1999-12-31'} is written.
        if (dbdate != nullptr)
            setenv("DBDATE", dbdate, 1);
        else
            unsetenv("DBDATE");
        // The date layout is chosen again under the row's DBDATE.
        cli_use_conn_locale(&stmt.h);
        // The layout is kept in the context's settings, so changing the variable alone would leave
        // the previous row's choice in force. The call needs both the context and its settings,
        // hence the two null tests.
        if (lvx_context *ctx = get_lvx_env(); ctx != nullptr && ctx->settings != nullptr)
            lvx_choose_date_format(ctx);
        dbc()->server_version = version;
        // Anything but static_cursor gives a forward-only cursor. Setting it on both branches
        // keeps a static row from affecting the next one.
        stmt.cursor_type = (how & static_cursor) != 0 ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
        // Either bit turns the optimisation on, and the autocommit mode set next separates them:
        // opt_autocommit gives 1 with autocommit on, opt_manual 1 with it off, and none 0 with it
        // on.
        dbc()->settings.optimize_autocommit = (how & (opt_autocommit | opt_manual)) != 0 ? 1 : 0;
        dbc()->autocommit = (how & opt_manual) != 0 ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON;
        stmt.no_scan = (how & no_scan) != 0 ? SQL_NOSCAN_ON : SQL_NOSCAN_OFF;
        // Leftover records would be taken for this run's: the table test reads the newest record
        // and wants a count of exactly 1 after an error and no record at all otherwise.
        cli_diag_clear(&stmt.h);
        warn = 0;
        // The same variable carries the length of the source in and the length of the result out.
        // SQL_NTS goes in for a terminated text, and after a success the member holds the byte
        // count that the tests compare.
        out_length = length;
        const SQLRETURN rc = cli_translate_sql(&stmt.h, dbc(), &stmt, source, &out_length, &warn);
        // Taken away again so that the layout does not reach code that runs after this call. The
        // return code is already held in rc.
        unsetenv("DBDATE");
        return rc;
    }
    // Built from the recorded length instead of the terminator, so a wrong len shows up as a
    // different string. With no buffer the result is empty, which looks the same as an empty text.
    std::string text() const { return stmt.sql.buf != nullptr ? std::string(stmt.sql.buf, stmt.sql.len) : ""; }
    // Holds the result length only after a successful run; the tests do not read it after a failed
    // one.
    int32_t out_length = 0;
};

// Runs the rows in order through one translator, so it also shows that a failed or unusual text
// leaves nothing behind that changes the next one.
TEST(SqlTranslate, TheTableOfTexts)
{
    translator f;
    for (const xl_case &c : cases) {
        // Adds the row's description to the failure messages below, which would otherwise point at
        // the same source line for many rows.
        SCOPED_TRACE(c.why);
        const SQLRETURN rc = f.run(c.source, SQL_NTS, c.version, c.setup, c.dbdate);
        cli_diagrec *rec = cli_diag_newest(&f.stmt.h);
        // The diagnostic is compared apart from the return code, since an error can come with a
        // success: the no-scan row for NOSUCH expects 11060 and still gets its text back with
        // SQL_SUCCESS.
        if (c.error != 0) {
            // Has to be an assertion because rec is read next. When it fails the whole test
            // function returns and the remaining rows are not run.
            ASSERT_NE(rec, nullptr);
            // Driver errors are positive in the table and negative in the record, server and
            // routine codes are negative in both. So 11060 becomes -11060 and -1206 is left alone.
            EXPECT_EQ(rec->native, c.error > 0 ? -c.error : c.error);
            EXPECT_EQ(rec->secondary, -c.secondary);
            if (c.message != nullptr) {
                EXPECT_STREQ(rec->message, c.message);
            }
            // One failure has to post one record. A layer that reported the same error again would
            // pass the comparisons above, which look at the newest record only.
            EXPECT_EQ(f.stmt.h.diag_count, 1);
        } else {
            EXPECT_EQ(rec, nullptr) << (rec != nullptr ? rec->native : 0);
        }
        if (c.text == nullptr) {
            EXPECT_EQ(rc, SQL_ERROR);
            // The positioned update on a static cursor is such a row: its kind 7 is already known
            // when the translation fails with 11034. Failing rows with kind 0 skip the comparison.
            if (c.kind != 0) {
                EXPECT_EQ(f.stmt.sql.xl.kind, c.kind);
            }
            // After a failure the text, names, flags and marker count are not compared.
            continue;
        }
        EXPECT_EQ(rc, SQL_SUCCESS);
        EXPECT_EQ(f.text(), c.text);
        // The length is reported through run's in-out argument and is separate from the buffer's
        // own count, which text() used in the line above, so both are checked.
        EXPECT_EQ(f.out_length, static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_EQ(f.stmt.sql.xl.kind, c.kind);
        // For a call with a return value the flags come out as "R", for a grouped outer join as
        // "GSO", and for a plain SELECT from one table as an empty string.
        EXPECT_EQ(flags_of(f.stmt), c.flags);
        // The name keeps its owner and quotes, as in 'own'.t. For an {oj ...} escape the rows
        // expect the opening brace, and for a UNION the table of the last SELECT.
        EXPECT_STREQ(f.stmt.sql.xl.table, c.table);
        EXPECT_STREQ(f.stmt.sql.xl.database, c.database);
        EXPECT_STREQ(f.stmt.sql.xl.cursor, c.cursor);
        // Counted in the source, so the clause flags and rewriting do not change it: a client
        // function with three arguments gives 3 although its text is empty.
        EXPECT_EQ(f.stmt.sql.xl.marker_count, c.markers);
        // Nothing of the translation's own storage stays.
        EXPECT_EQ(f.stmt.sql.xl.temps, nullptr);
        EXPECT_EQ(f.stmt.sql.xl.more_kinds, nullptr);
        EXPECT_EQ(f.stmt.sql.xl.join_conds, nullptr);
    }
}

// The kinds of every statement of a text are known while the translation runs; afterwards
// the statement kind stands for them.
TEST(SqlTranslate, KindsOfSeveralStatements)
{
    translator f;
    cli_stmt &s = f.stmt;
    // No translation is started in this test, so the state has to be emptied by hand before kinds
    // are added to it.
    s.sql.xl = cli_sqlxlat{};
    cli_handle *h = &s.h;
    for (int16_t k : {2, 3, 6, 4, 5, 1, 9, 10})
        ASSERT_EQ(cli_stmt_add_kind(h, f.dbc(), &s, &f.warn, k), 0);
    // 3 after 2 turns the statement kind into 3 and keeps the 2.
    EXPECT_EQ(s.sql.xl.kind, 3);
    // The kinds are looked up in the order they were added, and the ones behind the statement kind
    // have to be found too, not just the 3 that now stands in xl.kind.
    for (int16_t k : {2, 3, 6, 4, 5, 1, 9, 10})
        EXPECT_EQ(cli_stmt_has_kind(&s, k), 1) << k;
    // 7 is the positioned UPDATE, which was not added; the lookup has to say no for it before the
    // marking below is tried.
    EXPECT_EQ(cli_stmt_has_kind(&s, 7), 0);
    // CURRENT OF turns the latest UPDATE or DELETE into its positioned form.
    cli_stmt_mark_current_of(&s);
    // The table gives 4 for UPDATE and 5 for DELETE, with 7 and 8 as their positioned forms. 5 was
    // added after 4, so the 5 is the one that turns into 8.
    EXPECT_EQ(cli_stmt_has_kind(&s, 8), 1);
    // The earlier UPDATE keeps its plain kind, since only one statement is marked.
    EXPECT_EQ(cli_stmt_has_kind(&s, 4), 1);
    // Drops the list of further kinds. From here on a lookup can find only the statement kind, so
    // 3 is still there and 6, found a moment ago, is gone.
    cli_sql_cleanup(&s);
    EXPECT_EQ(s.sql.xl.more_kind_count, 0);
    EXPECT_EQ(cli_stmt_has_kind(&s, 3), 1);
    EXPECT_EQ(cli_stmt_has_kind(&s, 6), 0);
}

// Texts whose size is the point: words and delimiters longer than a token buffer of 260
// bytes, more outer joins than 22 pending conditions, statements of more than 32767 bytes
// and the 65535-byte limit.
TEST(SqlTranslate, LongWordsManyJoinsAndLongTexts)
{
    translator f;
    // 300 bytes exceed the 260 of a token buffer, so the word cannot pass through one in a single
    // piece. It is used as a column, as a table and as a function argument.
    const std::string word(300, 'w');
    std::string src = "SELECT " + word + " FROM " + word;
    ASSERT_EQ(f.run(src.c_str(), SQL_NTS, 940, none, nullptr), SQL_SUCCESS);
    EXPECT_EQ(f.text(), src);
    // The recorded table name is cut to 128 characters while the text above keeps all 300, so the
    // cut must not reach what goes to the server.
    EXPECT_EQ(std::string(f.stmt.sql.xl.table), std::string(128, 'w'));

    // Blanks are allowed between the parts of the long form's opening delimiter, and 300 of them
    // make the delimiter itself longer than a token buffer.
    src = "SELECT --(*vendor(Microsoft)," + std::string(300, ' ') + "product(ODBC) fn UCASE(a) *)-- FROM t";
    ASSERT_EQ(f.run(src.c_str(), SQL_NTS, 940, none, nullptr), SQL_SUCCESS);
    EXPECT_EQ(f.text(), "SELECT UPPER(a) FROM t");

    // Here the word passes through the rewriting of an escape and not just a copy, so the rebuilt
    // expression has to hold it whole as well.
    src = "SELECT {fn CONCAT(" + word + ", b)} FROM t";
    ASSERT_EQ(f.run(src.c_str(), SQL_NTS, 940, none, nullptr), SQL_SUCCESS);
    EXPECT_EQ(f.text(), "SELECT ( " + word + " || b ) FROM t");

    // 23 outer joins: every condition reaches the WHERE clause.
    src = "SELECT * FROM ";
    // Gathers the expected conditions beside the source, in the order of the joins, so both come
    // from the same loop.
    std::string where;
    // 23 is one more than the 22 conditions named above, the smallest count that goes past it.
    for (int i = 0; i < 23; ++i) {
        const std::string n = std::to_string(i);
        // For i = 1 this appends ", {oj a1 LEFT OUTER JOIN b1 ON a1.k = b1.k}". The std::string in
        // the middle is needed because two character pointers cannot be added.
        src += (i != 0 ? ", " : "") + std::string("{oj a") + n + " LEFT OUTER JOIN b" + n + " ON a" + n + ".k = b" + n + ".k}";
        where += (i != 0 ? " AND " : "") + std::string("a") + n + ".k = b" + n + ".k";
    }
    ASSERT_EQ(f.run(src.c_str(), SQL_NTS, 940, none, nullptr), SQL_SUCCESS);
    const std::string out = f.text();
    // The 8 is the length of " WHERE " plus the blank after the last condition. Without this check
    // a short result would make the subtraction below wrap around, and substr would throw instead
    // of reporting a failed test.
    ASSERT_GE(out.size(), where.size() + 8);
    // Comparing the end of the text checks that the conditions are complete, in order, joined by
    // AND and followed by nothing else.
    EXPECT_EQ(out.substr(out.size() - where.size() - 8), " WHERE " + where + " ");
    // b22 is the table of the last join, so finding it shows that the FROM clause was not cut
    // short either.
    EXPECT_NE(out.find(", OUTER ( b22 )"), std::string::npos);

    // A statement of 40000 bytes, of many tokens in one WHERE clause.
    src = "SELECT a FROM t WHERE a = 0";
    // The start has 27 bytes and a piece 9, so the loop stops after 4442 pieces at 40005 bytes,
    // well above the 32767 that a signed 16-bit count can hold.
    while (src.size() < 40000)
        src += " OR a = ?";
    // The length is given explicitly this time, which takes the other way in than SQL_NTS and
    // needs the same result.
    ASSERT_EQ(f.run(src.c_str(), static_cast<int32_t>(src.size()), 940, none, nullptr), SQL_SUCCESS);
    EXPECT_EQ(f.text(), src);
    EXPECT_EQ(f.out_length, static_cast<int32_t>(src.size()));
    // Takes the 27 bytes of the start away and divides by the 9 of a piece, one marker in each:
    // (40005 - 27) / 9 = 4442.
    EXPECT_EQ(f.stmt.sql.xl.marker_count, static_cast<int32_t>((src.size() - 27) / 9));

    // Escape clauses make a text longer; above 65535 bytes it is refused.
    src = "SELECT a FROM t WHERE a = 0";
    // A piece has 32 bytes, so the source stops at 65019, still under the limit. Its 26-byte
    // escape turns into a DATETIME literal of 46 bytes, which brings the result to about 105000,
    // so it is the output that has to be refused.
    while (src.size() < 65000)
        src += " OR a={ts '1999-12-31 23:59:59'}";
    ASSERT_EQ(f.run(src.c_str(), SQL_NTS, 940, none, nullptr), SQL_ERROR);
    EXPECT_EQ(f.last_native(&f.stmt.h), -460);
    // A source over the limit is refused before it is read.
    src.assign(65536, ' ');
    // One byte over the limit. The table shows that a text of blanks is a syntax error with 11060,
    // so getting -460 here tells that the length was tested before the parser saw the text.
    ASSERT_EQ(f.run(src.c_str(), 65536, 940, none, nullptr), SQL_ERROR);
    EXPECT_EQ(f.last_native(&f.stmt.h), -460);
    // A negative length other than SQL_NTS is refused with the same number as one that is too
    // large. SQLNativeSql reports -11071 for it instead, as its own test shows.
    ASSERT_EQ(f.run("SELECT a FROM t", -5, 940, none, nullptr), SQL_ERROR);
    EXPECT_EQ(f.last_native(&f.stmt.h), -460);
    // A source of a given length stops there.
    ASSERT_EQ(f.run("SELECT a FROM t WHERE junk", 15, 940, none, nullptr), SQL_SUCCESS);
    // The first 15 bytes end right after the t, so nothing of the WHERE may appear. It also shows
    // that the translator works again after three refused texts.
    EXPECT_EQ(f.text(), "SELECT a FROM t");
}

// More than 150 parser states: nested escape clauses.
TEST(SqlTranslate, ParserStackOverflow)
{
    translator f;
    std::string src = "SELECT ";
    // The escapes are opened one inside the other, so the parser has to keep the states of the
    // outer ones while it reads the inner. At 100 levels, two states a level are already enough to
    // pass 150.
    for (int i = 0; i < 100; ++i)
        src += "{fn CONCAT(";
    src += "a";
    // Closes as many escapes as were opened. With the text balanced, the depth is the only reason
    // left for it to fail.
    for (int i = 0; i < 100; ++i)
        src += ", b)}";
    src += " FROM t";
    ASSERT_EQ(f.run(src.c_str(), SQL_NTS, 940, none, nullptr), SQL_ERROR);
    cli_diagrec *rec = cli_diag_newest(&f.stmt.h);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->native, -11060);
    // A syntax error has the same number, 11060, so the message is what tells the two apart.
    EXPECT_STREQ(rec->message, "Parser stack overflow");
}

// The SQL buffer: appends grow it as they reach its capacity; counts hold texts beyond
// 32767 bytes.
TEST(SqlTranslate, BufferGrowth)
{
    translator f;
    cli_stmt &s = f.stmt;
    // No translation has run on this statement, so the buffer gets its first allocation here
    // before anything is appended.
    ASSERT_EQ(cli_sqlbuf_grow(&s.h, &s, CLI_SQLBUF_INITIAL, &f.warn), SQL_SUCCESS);
    const std::string chunk(1000, 'x');
    // 40 chunks of 1000 bytes give 40000, past the 32767 that the length has to be able to exceed.
    // The append takes a terminated string, so chunk needs no length.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(cli_sqlbuf_append(&s.h, &s, chunk.c_str(), &f.warn), SQL_SUCCESS);
    EXPECT_EQ(s.sql.len, 40000);
    // Strictly greater, because the terminator needs a byte beyond the 40000 counted in len.
    EXPECT_GT(s.sql.cap, 40000);
    // Adds one character at a time, the other way to grow the buffer, going from 40000 to 45000.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(cli_sqlbuf_putc(&s.h, &s, 'y', &f.warn), SQL_SUCCESS);
    EXPECT_EQ(s.sql.len, 45000);
    // Equal to len only if a terminator follows the last character and no zero stands earlier in
    // the text.
    EXPECT_EQ(std::strlen(s.sql.buf), 45000u);
    EXPECT_EQ(s.sql.buf[44999], 'y');
    // The last x sits just before the first y. It shows that the single characters went behind the
    // chunks and that growing the buffer kept the old content.
    EXPECT_EQ(s.sql.buf[39999], 'x');
}

// SQLNativeSql on a connection: the translated text into the caller's buffer, cut and
// terminated with 11003 when it does not fit, and the argument errors.
TEST(SqlTranslate, NativeSql)
{
    translator f;
    // This test calls SQLNativeSql directly and not run, so the version that run would set has to
    // be given here.
    f.dbc()->server_version = 940;
    // The ODBC prototype takes a non-const SQLCHAR pointer for the source, although it is an input
    // only, so a literal needs both casts.
    auto src = [](const char *t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t)); };
    // SQLNativeSql works on a connection, so its errors are read from the connection handle and
    // not from the statement as in the tests above.
    auto newest = [&] { return f.last_native(&f.dbc()->h); };
    struct row {
        const char *why;
        const char *source;
        // "{fn NOW()} xy" has 13 bytes, so the row with 13 stops before " and more" and gives the
        // same result as the terminated text.
        SQLINTEGER source_len;
        // Counts the terminator. "CURRENT xy" has 10 characters, so a size of 10 holds nine of
        // them and the zero, giving "CURRENT x" and 11003, and 11 is the smallest size that fits.
        SQLINTEGER size;          // -100: no buffer
        SQLRETURN rc;
        // "untouched" is the filling put in before the call and means that nothing was written.
        // Null, used where there is no buffer, skips the comparison.
        const char *out;
        // The full length of the translated text, 10 even when the copy is cut or there is no
        // buffer, so a caller can learn the size it needs. -7 is the value set before the call and
        // means that none was stored.
        SQLINTEGER length;
        int32_t native;
    } rows[] = {
        {"a buffer of the text's length", "{fn NOW()} xy", SQL_NTS, 10, SQL_SUCCESS_WITH_INFO, "CURRENT x", 10, -11003},
        {"a buffer with room for the terminator", "{fn NOW()} xy", SQL_NTS, 11, SQL_SUCCESS, "CURRENT xy", 10, 0},
        {"a source length", "{fn NOW()} xy and more", 13, 64, SQL_SUCCESS, "CURRENT xy", 10, 0},
        {"no buffer: the length alone", "{fn NOW()} xy", SQL_NTS, -100, SQL_SUCCESS, nullptr, 10, 0},
        {"a buffer of 0 bytes receives nothing", "{fn NOW()} xy", SQL_NTS, 0, SQL_SUCCESS_WITH_INFO, "untouched", 10, -11003},
        {"no source", nullptr, SQL_NTS, 64, SQL_ERROR, "untouched", -7, -11066},
        {"a negative source length", "x", -5, 64, SQL_ERROR, "untouched", -7, -11071},
        {"a negative buffer length", "x", SQL_NTS, -1, SQL_ERROR, "untouched", -7, -11071},
        {"a translation error", "SELECT {fn NOSUCH(x)} FROM t", SQL_NTS, 64, SQL_ERROR, "untouched", -7, -11060},
    };
    // The rows share one connection. A row that expects 0 follows one that posted 11003, so a call
    // also has to clear the diagnostics of the call before it.
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        char buf[64];
        // Filled again for each row, because a text left by an earlier row could hide that a call
        // wrote nothing.
        std::strcpy(buf, "untouched");
        // No length can be negative, so -7 still standing after the call proves that an error left
        // the caller's variable alone.
        SQLINTEGER length = -7;
        // The -100 of a row is turned into a null buffer with size 0 and is not passed on. That is
        // a different case from size 0 with a buffer, which is reported as cut with 11003.
        const SQLRETURN rc = SQLNativeSql(f.dbc_handle, r.source != nullptr ? src(r.source) : nullptr, r.source_len,
                                          r.size == -100 ? nullptr : reinterpret_cast<SQLCHAR *>(buf),
                                          r.size == -100 ? 0 : r.size, &length);
        EXPECT_EQ(rc, r.rc);
        if (r.out != nullptr) {
            EXPECT_STREQ(buf, r.out);
        }
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(newest(), r.native);
    }
    // Without a handle there is nowhere to post a diagnostic, so the return code is the whole
    // answer.
    EXPECT_EQ(SQLNativeSql(nullptr, src("x"), SQL_NTS, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
    // An environment handle is not null but of the wrong kind, and has to be refused in the same
    // way instead of being used as a connection.
    EXPECT_EQ(SQLNativeSql(f.env, src("x"), SQL_NTS, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
}

// Tests the counter that works on the bare text, without a parse: it only has to know which
// question marks lie inside quotes.
TEST(SqlTranslate, CountMarkers)
{
    // Both kinds of quote hide a marker, and one kind inside the other is plain text: in 'a"?' ?
    // the double quote opens nothing, so the last marker counts and the result is 1. A string left
    // open hides everything to the end, giving 0.
    struct row {
        const char *text;
        int32_t markers;
    } rows[] = {{"", 0}, {"?", 1}, {"a = ? AND b = ?", 2}, {"'?'", 0}, {"\"?\" ?", 1}, {"'a\"?' ?", 1}, {"'unterminated ?", 0}};
    for (const row &r : rows)
        EXPECT_EQ(cli_count_markers(r.text), r.markers) << r.text;
}

} // namespace
