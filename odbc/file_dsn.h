// File data sources: the ODBC section of an installer's .dsn file read into a connection's
// settings before it connects (FILEDSN) and the completed connection written into one after
// it connected (SAVEFILE), with the open and save file dialogs; and which of DSN and FILEDSN
// a connection string names.
#ifndef ODBC_FILE_DSN_H
#define ODBC_FILE_DSN_H

#include "cli.h"

#include <string>

enum cli_filedsn_errno : int32_t {
    CLI_E_SAVEFILE_ALONE = 11280,
};

// 1 when a pair of the string has the keyword (upper case, ASCII case of the string
// ignored), else 0.
int32_t cli_connstr_names(const cli_char *string, int32_t length, const char *keyword);

// 1 when the string names DSN before FILEDSN, else 0 (neither named gives 0).  The string is
// upper-cased; the text before the first "=" is tested first, then each piece between
// semicolons after it, untrimmed.
int32_t cli_connstr_uses_dsn(const cli_char *string, int32_t length);

// The step before connecting: checks SAVEFILE's value and reads the file FILEDSN names into
// the connection's settings (completion 0: no dialog).  0, or -1 with the error posted.
SQLRETURN cli_filedsn_open(cli_dbc *dbc, const cli_char *string, int32_t length, int32_t completion, int32_t *warn);
// The step after connecting, when the string names SAVEFILE: writes the output connection
// string into the file.  0 (also when the save dialog was cancelled), or -1 with the error
// posted.
SQLRETURN cli_filedsn_save(cli_dbc *dbc, const cli_char *string, int32_t length, const cli_char *output,
                           int32_t output_length, int32_t completion, int32_t *warn);

// Reads the file into the connection's settings: 1 when it is a regular file with an ODBC
// section, else 0 (the settings untouched).
int32_t cli_filedsn_read(cli_dbc *dbc, const std::string &file);
// Writes the settings the output string names into the file (never the password): 1, or
// the result of the first write that failed.
int32_t cli_filedsn_write(cli_dbc *dbc, const cli_char *output, int32_t length, const std::string &file);

// The file dialogs: 0 with the chosen full path, -1 when a string of the resource library is
// missing or the dialog was cancelled or failed.  An empty folder starts in the installer's
// folder of file data sources.
int32_t cli_filedsn_pick_open(std::string &path, const std::string &folder);
int32_t cli_filedsn_pick_save(std::string &path, const std::string &folder);

// The installer's folder of file data sources (FileDSNPath of its odbcinst.ini, else its
// default), and the file the installer takes for a name (relative names in that folder, the
// extension ".dsn" added when the name does not end with it).
std::string cli_filedsn_folder();
std::string cli_filedsn_installer_path(const std::string &name);

#endif
