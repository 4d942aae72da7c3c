// The system catalog: the tables velmorta.systables, velmorta.syscolumns, velmorta.sysdefaults
// and velmorta.syssyntable, read live from a database's SQLite schema each time a statement
// reads them, so that they always show the current objects (also those another connection
// made).  Names are "velmorta.x", "db:velmorta.x" and "db@server:velmorta.x" (the server
// being this one); the owners of tables and views, and the synonyms, live in the database's
// own tables velm_owners and velm_synonyms.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace vs {

struct catalog_place {
    std::string data_dir;      // where other databases' files are (empty: none reachable)
    std::string server_name;   // this server's name, the only one a qualifier may name
    std::string database;      // the connection's database
    std::string user;          // the connection's user: the owner of objects with none recorded
};

// Registers the catalog's tables (as eponymous virtual tables velm_systables, ...) and
// velm_like(text, pattern) on db.
void add_catalog(sqlite3 *db, const catalog_place &place);

// A statement text with its catalog names in SQLite's terms: "[db[@server]:]velmorta.x"
// becomes velm_x (or velm_x('db@server') for another database), "d.default" a quoted
// name, and in a text that reads the catalog, "a.b LIKE 'p'" the case-sensitive
// velm_like(a.b, 'p') with "\" as its escape.  Texts without catalog names come back
// unchanged.
std::string catalog_text(const std::string &text);

// velm_like's match: "%" any run, "_" one character (UTF-8), "\" takes the next literally.
bool catalog_like(const std::string &text, const std::string &pattern);

// After a CREATE or DROP of a table or view: the owner table gets user for the objects it
// lacks and loses the names that are gone.
void catalog_objects_changed(sqlite3 *db, const std::string &user);

// Whether text is CREATE [PUBLIC | PRIVATE] SYNONYM s FOR [db[@server]:][owner.]t or
// DROP SYNONYM s.
bool synonym_statement(const std::string &text);
// Runs one: 0, or an error number with *param its message parameter.
int32_t run_synonym(sqlite3 *db, const catalog_place &place, const std::string &user, const std::string &text,
                    std::string *param);

}   // namespace vs

namespace vs {

// CREATE TABLE ... FRAGMENT BY ROUND ROBIN IN d1, d2 without its clause, and CREATE
// [UNIQUE | DISTINCT] [CLUSTER] INDEX with DISTINCT as UNIQUE and without CLUSTER, as SQLite
// takes them; other texts unchanged.
std::string catalog_ddl_text(const std::string &text);
// After such a CREATE ran (the text as the client wrote it): a table's fragments (and no
// counts of a table of that name before), an index's clustered flag, recorded.
void catalog_ddl_done(sqlite3 *db, const std::string &text);

// Whether text is UPDATE STATISTICS [LOW | MEDIUM | HIGH] [FOR TABLE [[db:][owner.]t]].
bool statistics_statement(const std::string &text);
// Runs one: the tables' rows and pages (the page rule) recorded for systables.  0, or an
// error number with *param its message parameter (-206 no such table, -329 another database).
int32_t run_statistics(sqlite3 *db, const catalog_place &place, const std::string &user, const std::string &text,
                       std::string *param);

}   // namespace vs
