// The server's own SQL forms that SQLite does not read, taken to SQLite's: outer tables of a
// FROM list as left joins, DATETIME and INTERVAL literals, CURRENT and TODAY, TRIM with
// LEADING or TRAILING, the bare USER; and the server's functions SQLite lacks.
#ifndef VELMSRV_SQL_FORMS_H
#define VELMSRV_SQL_FORMS_H

#include <string>

#include <sqlite3.h>

namespace vs {

// The text in SQLite's syntax: the server's forms rewritten, everything else as it stands.
// A literal whose text does not fit its qualifier stays as it is, for SQLite to refuse.
std::string server_forms(const std::string &text);

// Adds the server's functions that SQLite lacks to db (user: the name USER gives).
void add_form_functions(sqlite3 *db, const std::string &user);

} // namespace vs

#endif
