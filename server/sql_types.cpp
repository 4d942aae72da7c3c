// The typing rule of declared columns and the statement types.  SQLite keeps whatever type
// text a column was declared with; the server describes each column by that text: the
// kit's own type names with their lengths, precisions and qualifiers, and a fixed rule for
// everything else (stated in the README).
#include <cctype>
#include <cstdlib>

#include "datetime.h"
#include "sql_colltype.h"
#include "sql_engine.h"

namespace vs {

namespace {

std::string upper(std::string_view s)
{
    std::string u;
    u.reserve(s.size());
    for (char c : s)
        u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The words of a text, upper case, with "(" ")" and "," as words of their own.
std::vector<std::string> words(std::string_view s)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '(' || c == ')' || c == ',' || c == ';') {
            w.emplace_back(1, static_cast<char>(c));
            ++i;
        } else {
            size_t j = i;
            while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '(' &&
                   s[j] != ')' && s[j] != ',' && s[j] != ';')
                ++j;
            w.push_back(upper(s.substr(i, j - i)));
            i = j;
        }
    }
    return w;
}

// The numbers inside the first parentheses: (a) or (a, b); -1 for the ones missing.
void params(const std::vector<std::string> &w, int32_t *a, int32_t *b)
{
    *a = *b = -1;
    for (size_t i = 0; i + 2 < w.size(); ++i) {
        if (w[i] != "(")
            continue;
        *a = std::atoi(w[i + 1].c_str());
        if (i + 4 < w.size() && w[i + 2] == ",")
            *b = std::atoi(w[i + 3].c_str());
        return;
    }
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The qualifier of a DATETIME or INTERVAL declaration ("DATETIME YEAR TO SECOND"); the
// default when the text names none or none that can be.
int32_t qualifier(int32_t type, std::string_view decl, int32_t fallback)
{
    size_t sp = decl.find_first_of(" \t");
    if (sp == std::string_view::npos)
        return fallback;
    // SQLite takes no "TO" inside a type name: "YEAR_TO_SECOND" stands for "year to second".
    std::string rest(decl.substr(sp + 1));
    for (char &c : rest)
        c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int32_t q = 0;
    return rtuqual(type, rest.c_str(), &q) == 0 ? q : fallback;
}

} // namespace

col_type declared_type(std::string_view decl)
{
    const std::vector<std::string> w = words(decl);
    if (w.empty())
        return {t_varchar, 255};
    const std::string &k = w[0];
    int32_t a, b;
    params(w, &a, &b);
    if (k == "CHAR" || k == "CHARACTER" || k == "NCHAR") {
        if (w.size() > 1 && w[1] == "VARYING")
            return {t_varchar, clamp(a < 0 ? 1 : a, 1, 255)};
        return {k == "NCHAR" ? t_nchar : t_char, clamp(a < 0 ? 1 : a, 1, 32767)};
    }
    if (k == "VARCHAR" || k == "NVARCHAR") {
        int32_t max = clamp(a < 0 ? 1 : a, 1, 255);
        int32_t min = b < 0 ? 0 : clamp(b, 0, max);
        return {k == "NVARCHAR" ? t_nvarchar : t_varchar, (min << 8) | max};
    }
    if (k == "SMALLINT")
        return {t_smallint, 2};
    if (k == "INTEGER" || k == "INT")
        return {t_integer, 4};
    if (k == "SERIAL")
        return {t_serial, 4};
    if (k == "INT8" || k == "BIGINT")
        return {t_int8, 10};
    if (k == "SERIAL8" || k == "BIGSERIAL")
        return {t_serial8, 10};
    if (k == "SMALLFLOAT" || k == "REAL")
        return {t_smallfloat, 4};
    if (k == "FLOAT" || k == "DOUBLE")
        return {t_float, 8};
    if (k == "DECIMAL" || k == "DEC" || k == "NUMERIC" || k == "MONEY") {
        const bool money = k == "MONEY";
        // A DECIMAL without a scale is a floating DECIMAL (scale 255); MONEY's is 2.
        int32_t p = clamp(a < 0 ? 16 : a, 1, 32);
        int32_t s = b < 0 ? (money ? 2 : (a < 0 ? 255 : 0)) : clamp(b, 0, p);
        return {money ? t_money : t_decimal, (p << 8) | s};
    }
    if (k == "DATE")
        return {t_date, 4};
    if (k == "DATETIME" || k == "TIMESTAMP")
        return {t_datetime, qualifier(t_datetime, decl, TU_DTENCODE(TU_YEAR, TU_SECOND))};
    if (k == "INTERVAL")
        return {t_interval, qualifier(t_interval, decl, TU_IENCODE(2, TU_DAY, TU_SECOND))};
    if (k == "BOOLEAN")
        return {t_smallint, 2};
    if (k == "BOOL")
        return {t_bool, 1};
    if (k == "TEXT")
        return {t_text, 56};
    if (k == "BYTE")
        return {t_byte, 56};
    if (k == "LVARCHAR")
        return {t_lvarchar, clamp(a < 0 ? 2048 : a, 1, 32739)};
    // A collection or row column, kept under its type's id (sql_colltype.cpp).
    if (int32_t code = 0; read_stored_decl(k, a, &code))
        return {code, 0, a};
    if (int32_t code = 0, len = 0; read_distinct_decl(k, a, b, &code, &len))
        return {code, len, a};
    if (k == "SMARTBLOB")
        return {t_sblob, 72};
    if (k == "SMARTCLOB" || k == "CLOB")
        return {t_sclob, 72};
    // SQLite's affinity words for the rest.
    if (k.find("INT") != std::string::npos)
        return {t_int8, 10};
    if (k.find("REAL") != std::string::npos || k.find("FLOA") != std::string::npos ||
        k.find("DOUB") != std::string::npos)
        return {t_float, 8};
    return {t_varchar, 255};
}

int32_t statement_type(std::string_view text)
{
    std::vector<std::string> w = words(text.substr(0, 200));
    auto at = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    const std::string k = at(0), k1 = at(1);
    size_t obj = 1;
    if (k == "CREATE") {
        // CREATE [UNIQUE] INDEX, CREATE [TEMP] TABLE and the like.
        while (obj < w.size() && (w[obj] == "UNIQUE" || w[obj] == "TEMP" || w[obj] == "TEMPORARY" ||
                                  w[obj] == "VIRTUAL"))
            ++obj;
    }
    const std::string o = at(obj);
    if (k == "SELECT" || k == "WITH" || k == "VALUES")
        return st_select;
    if (k == "INSERT" || k == "REPLACE")
        return st_insert;
    if (k == "UPDATE")
        return st_update;
    if (k == "DELETE")
        return st_delete;
    if (k == "DATABASE")
        return at(2) == "EXCLUSIVE" ? st_database_exclusive : st_database;
    if (k == "CLOSE" && k1 == "DATABASE")
        return st_close_database;
    if (k == "BEGIN")
        return st_begin;
    if (k == "COMMIT" || k == "END")
        return st_commit;
    if (k == "ROLLBACK" && at(1) != "TO")
        return st_rollback;
    if (k == "EXECUTE" && k1 == "PROCEDURE")
        return st_procedure;
    if (k == "CREATE" || k == "DROP") {
        const bool c = k == "CREATE";
        if (o == "DATABASE")
            return c ? st_create_database : st_drop_database;
        if (o == "TABLE")
            return c ? st_create_table : st_drop_table;
        if (o == "INDEX")
            return c ? st_create_index : st_drop_index;
        if (o == "VIEW")
            return c ? st_create_view : st_drop_view;
        if (o == "TRIGGER")
            return c ? st_create_trigger : st_drop_trigger;
    }
    if (k == "ALTER" && k1 == "TABLE")
        return st_alter_table;
    return st_other;
}

} // namespace vs
