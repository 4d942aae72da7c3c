// What the catalog's tests share: a data folder of their own, and a query's rows as one text.
#ifndef SERVER_TESTS_CATALOG_ROWS_H
#define SERVER_TESTS_CATALOG_ROWS_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace catalog_test {

// A new folder below /tmp whose name begins with prefix (empty when none could be made).
inline std::string new_folder(const char *prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    return ::mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
}

// The rows of q (in SQLite's terms) on h as "a|b;c|d" (NULL as "~"), or "error: ...".
inline std::string rows_of(sqlite3 *h, const std::string &q)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, q.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return std::string("error: ") + sqlite3_errmsg(h);
    std::string out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        out += out.empty() ? "" : ";";
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char *t = sqlite3_column_text(st, i);
            out += (i ? "|" : "") + (t ? std::string(reinterpret_cast<const char *>(t)) : std::string("~"));
        }
    }
    if (rc != SQLITE_DONE)
        out = std::string("error: ") + sqlite3_errmsg(h);
    sqlite3_finalize(st);
    return out;
}

}   // namespace catalog_test

#endif
