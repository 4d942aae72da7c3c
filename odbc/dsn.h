// Data sources in the installer's ODBC.INI, the server entries of the registry library, and
// the text conversions between the settings record and the narrow texts of both.
#ifndef ODBC_DSN_H
#define ODBC_DSN_H

#include "connstr.h"

#include <string>

constexpr int32_t CLI_E_NO_DSN = 11041;

// The settings record's text as UTF-8 (the wide build) or as it stands (the narrow build).
std::string cli_text_narrow(const cli_char *text, int32_t length = SQL_NTS);
// A narrow text into a field of `cap` characters, cut at a whole character.
void cli_text_from_narrow(cli_char *field, size_t cap, const char *text);
#define CLI_SET_NARROW(field, text) cli_text_from_narrow((field), sizeof(field) / sizeof(cli_char), (text))

// 0 when the data source exists under the installer's configuration mode; else -1, with
// 11041 posted on the connection when one is given.
SQLRETURN cli_dsn_exists(cli_dbc *dbc, const cli_char *name, int32_t length);
// Reads the data source into the settings; the result of cli_dsn_exists.
SQLRETURN cli_dsn_read(cli_dbc *dbc, cli_connattrs *settings, const cli_char *name, int32_t length);
// Writes the settings to the data source's values and to its server's entry.
void cli_dsn_write(const cli_connattrs *settings, const cli_char *name);

// The registry machine of the server entries named by the user's settings.
std::string cli_dsn_registry_machine();

// Server entries: the runtime's login record (size and server name set) filled for the
// server.  Mode 1 is the full lookup (the registry entry, else the default server's
// settings, then the host's login); mode CLI_SRVENTRY_REGISTRY reads the registry entry only.
// 0 when found, else the registry library's result.
struct srv_login;
constexpr int32_t CLI_SRVENTRY_FULL = 1;
constexpr int32_t CLI_SRVENTRY_REGISTRY = 0x8001;
int32_t cli_srventry_get(int32_t mode, srv_login *record);
// Publishes the connection's server settings in the environment (five texts owned by its
// settings) unless its server's entry already holds them: 1 when it did, else 0.  Runs
// inside the process lock.
int32_t cli_srventry_env(cli_dbc *dbc);
// Makes the runtime copy's server lookup ask cli_srventry_get.
void cli_srventry_seam_set();

#endif
