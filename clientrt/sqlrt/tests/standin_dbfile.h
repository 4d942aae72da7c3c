// The stand-in server's database file of an end-to-end test, read directly with SQLite:
// what a statement through the kit stored, or the values a fetch must deliver.
#ifndef CLIENTRT_SQLRT_TESTS_STANDIN_DBFILE_H
#define CLIENTRT_SQLRT_TESTS_STANDIN_DBFILE_H

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace standin_test {

// The server's database file, read directly.
class db_file {
public:
    explicit db_file(const std::filesystem::path &path, bool create = false)
    {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~db_file() { sqlite3_close(db_); }
    db_file(const db_file &) = delete;
    db_file &operator=(const db_file &) = delete;
    bool ok() const { return db_ != nullptr; }
    // The first row of a query, each column as its text ("NULL" for NULL).
    std::vector<std::string> row(const std::string &sql) const
    {
        std::vector<std::string> out;
        sqlite3_stmt *st = nullptr;
        if (db_ == nullptr || sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return out;
        if (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char *t = sqlite3_column_text(st, i);
                out.emplace_back(t != nullptr ? reinterpret_cast<const char *>(t) : "NULL");
            }
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string &sql) const
    {
        const std::vector<std::string> r = row(sql);
        return r.empty() ? std::string("<no row>") : r[0];
    }
    bool exec(const std::string &sql) const
    {
        return db_ != nullptr && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3 *db_ = nullptr;
};

} // namespace standin_test

#endif
