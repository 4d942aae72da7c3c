// Small helpers over SQLite shared by the catalog's parts: a query's rows walked, a column's
// text read, a name lower-cased.
#pragma once

#include <sqlite3.h>

#include <cctype>
#include <string>
#include <vector>

namespace vs {

// Runs q on db with text arguments; each row through f.  False when it cannot run.
template <typename F>
bool sql_each_row(sqlite3 *db, const char *q, const std::vector<std::string> &args, F f)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, q, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        f(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Column i of the current row as text (empty for NULL).
inline std::string sql_text_at(sqlite3_stmt *st, int i)
{
    const unsigned char *t = sqlite3_column_text(st, i);
    return t != nullptr ? std::string(reinterpret_cast<const char *>(t)) : std::string();
}

// s with its ASCII letters lower-cased.
inline std::string ascii_lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}   // namespace vs
