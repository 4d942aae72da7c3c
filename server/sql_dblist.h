// The server's answers about itself: the list of its databases (SQ_DBLIST) and the name of
// its owner (SQ_SERVEROWNER).
#ifndef SERVER_SQL_DBLIST_H
#define SERVER_SQL_DBLIST_H

#include <string>
#include <vector>

#include "sql_engine.h"

namespace vs {

// The databases of the data directory dir: the names of its regular files NAME.db (never
// through a link) whose NAME a database statement could open, sorted by their bytes.
std::vector<std::string> database_names(const std::string &dir);
// SQ_DBLIST, or SQ_DLEXIT when the session is to end after the list, with the names of
// dir's databases, then the length 0 that ends them.
void put_dblist(wire_out &out, const std::string &dir, bool exit_after);
// SQ_DBLIST in two groups, each with its names and the length 0: the first name alone, then
// the rest.
void put_dblist_split(wire_out &out, const std::string &dir);
// The closing reply after SQ_DLEXIT to the client's SQ_EXIT: SQ_DONE, then SQ_EXIT.
void put_dlexit_end(wire_out &out);
// SQ_SERVEROWNER with the owner's name.
void put_owner(wire_out &out, const std::string &owner);
// The name of the user the server runs as ("velmsrv" when it has none).
std::string process_owner();

} // namespace vs

#endif
