// Privileges and stored routines as the system catalog keeps them: GRANT and REVOKE of table
// and column privileges are recorded (not enforced) in the database's velm_tabauth and
// velm_colauth tables; CREATE PROCEDURE and CREATE FUNCTION texts are kept as written in
// velm_routines (the body is never run), with DROP PROCEDURE and DROP FUNCTION.  The catalog
// shows them as velmorta.systabauth, syscolauth, sysprocedures and sysprocbody.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace vs {

// Whether text is GRANT privileges ON t TO ... or REVOKE privileges ON t FROM ...
bool privilege_statement(const std::string &text);
// Whether text is CREATE [DBA] PROCEDURE | FUNCTION, or DROP PROCEDURE | FUNCTION.
bool routine_statement(const std::string &text);
// Runs either kind for user: 0, or an error number with *param its message parameter.
int32_t run_catalog_statement(sqlite3 *db, const std::string &user, const std::string &text, std::string *param);

// Whether name is a stored routine of db (EXECUTE PROCEDURE of one is refused).
bool stored_routine(sqlite3 *db, const std::string &name);
// The name that EXECUTE PROCEDURE text calls (lower case), or empty.
std::string executed_routine(const std::string &text);

// After a DROP of a table: the grants on tables that are gone are removed.
void catalog_grants_changed(sqlite3 *db);

// name[a,b] (character positions a to b of a column) in SQLite's terms: substr(name, a, b-a+1).
std::string character_subscripts(const std::string &text);

// The routine texts' pieces as sysprocbody holds them.
constexpr size_t routine_piece = 256;

}   // namespace vs
