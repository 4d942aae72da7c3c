// What the harness programs run by the manager fixture scripts share: the fixture's settings
// from the environment and a text as the manager's SQLCHAR argument.
#ifndef ODBC_TESTS_MANAGER_SUPPORT_H
#define ODBC_TESTS_MANAGER_SUPPORT_H

#include <sql.h>

#include <cstdlib>
#include <string>

namespace manager_test {

// A setting of the fixture script, or "" outside it.
inline const char *fixture_env(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr ? v : "";
}

inline SQLCHAR *sql_text(const std::string &t) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(t.c_str())); }

} // namespace manager_test

#endif
