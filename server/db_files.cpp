// The data directory: one SQLite file per database, named after the database.  A name can
// only ever reach a file directly inside the directory, and no file is opened through a
// symbolic link, so a connect request cannot make the server read or create a file
// elsewhere.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmsrv.h"
#include "sql_dblist.h"

namespace vs {

namespace {

constexpr int32_t no_database = -329;

std::string &sysmaster_locale()
{
    static std::string locale = "en_US.819";
    return locale;
}
constexpr size_t name_max = 128;

} // namespace

bool db_file(const std::string &dir, const std::string &name, std::string *path)
{
    if (name.empty() || name.size() > name_max || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F)
            return false;
    *path = dir + "/" + name + ".db";
    return true;
}

bool data_dir_ready(const std::string &dir, std::string *why)
{
    if (dir.empty()) {
        *why = "no data directory";
        return false;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = dir + " is no directory";
        return false;
    }
    return true;
}

void set_sysmaster_locale(const std::string &locale) { sysmaster_locale() = locale; }

int32_t sysmaster_open(const std::string &dir, sqlite3 **db, std::string *why)
{
    *db = nullptr;
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(":memory:", &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(h, "CREATE TABLE sysdbslocale (dbs_dbsname VARCHAR(128), dbs_collate CHAR(32))", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        *why = "cannot make the system database";
        sqlite3_close(h);
        return no_database;
    }
    sqlite3_stmt *add = nullptr;
    if (sqlite3_prepare_v2(h, "INSERT INTO sysdbslocale VALUES (?, ?)", -1, &add, nullptr) != SQLITE_OK) {
        *why = "cannot make the system database";
        sqlite3_close(h);
        return no_database;
    }
    for (const std::string &name : database_names(dir)) {
        sqlite3_bind_text(add, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(add, 2, sysmaster_locale().data(), static_cast<int>(sysmaster_locale().size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(add);
        sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    // Read-only from here: no statement of a client changes it.
    sqlite3_exec(h, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    *db = h;
    return 0;
}

int32_t db_open(const std::string &dir, const std::string &name, bool no_create, sqlite3 **db,
                std::string *why)
{
    *db = nullptr;
    if (name == sysmaster_name)
        return sysmaster_open(dir, db, why);
    std::string path;
    if (!db_file(dir, name, &path)) {
        // A host and port belong in the server's entry, never in the database's name.
        *why = name.find(':') != std::string::npos
                   ? "database name refused: it holds ':' (a host and port are the server's entry's)"
                   : "database name refused";
        return no_database;
    }
    struct stat st{};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        *why = "the database's file is no regular file";
        return no_database;
    }
    if (!exists && no_create) {
        *why = "no such database";
        return no_database;
    }
    // One thread at a time uses a connection (the one that opened it, then the one that
    // serves its session), so it goes without SQLite's locks around every call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    if (!exists) {
        // Made here, owner-only and exclusively, so that a link put in its place meanwhile
        // is not followed.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            *why = std::string("cannot create the database's file: ") + std::strerror(errno);
            return no_database;
        }
        if (fd >= 0)
            ::close(fd);
    }
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(path.c_str(), &h, flags, nullptr) != SQLITE_OK) {
        *why = std::string("cannot open the database: ") + (h != nullptr ? sqlite3_errmsg(h) : "");
        sqlite3_close(h);
        return no_database;
    }
    // Another connection may be writing the file: wait for it a while.
    sqlite3_busy_timeout(h, 10000);
    // An empty file is a database SQLite has not written yet; anything else must read as one.
    if (sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *why = std::string("not a database: ") + sqlite3_errmsg(h);
        sqlite3_close(h);
        return no_database;
    }
    *db = h;
    return 0;
}

} // namespace vs
