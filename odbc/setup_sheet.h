// The driver's dialogs over a settings record: the five-page setup sheet of ConfigDSN, the
// three-page connection sheet of SQLDriverConnect with prompting, the connection dialog
// procedure a host program creates from the resource library (FDriverConnectProc), and the
// sheet actions that need a server (test connection, database list, locale query) or write
// the data source.  Every page keeps its state in the sheet parameter, so that two sheets
// shown by two threads never share a setting.
#ifndef ODBC_SETUP_SHEET_H
#define ODBC_SETUP_SHEET_H

#include "cli.h"

#include "platform/ui.h"

#include <string>

// Control, template and string numbers of the resource library.
enum cli_dlg_id : int32_t {
    CLI_DLG_CONNECT = 1100,         // the connection dialog of FDriverConnectProc
    CLI_PAGE_DSN = 1101,
    CLI_PAGE_SETUP_CONN = 1102,
    CLI_PAGE_CONNECT_CONN = 1103,
    CLI_PAGE_ENV = 1104,
    CLI_PAGE_ADVANCED = 1105,
    CLI_PAGE_ABOUT = 1106,
    CLI_ID_DSN = 1201,
    CLI_ID_DESCRIPTION = 1202,
    CLI_ID_SERVER = 1301,
    CLI_ID_HOST = 1302,
    CLI_ID_SERVICE = 1303,
    CLI_ID_PROTOCOL = 1304,
    CLI_ID_OPTIONS = 1305,
    CLI_ID_DATABASE = 1306,
    CLI_ID_UID = 1307,
    CLI_ID_PWD = 1308,
    CLI_ID_TEST = 1309,
    CLI_ID_CLIENT_LOCALE = 1401,
    CLI_ID_DB_LOCALE = 1402,
    CLI_ID_SERVER_LOCALE = 1403,
    CLI_ID_XLAT_DLL = 1404,
    CLI_ID_XLAT_OPTION = 1405,
    CLI_ID_CURSOR = 1406,
    CLI_ID_EXACT = 1407,
    CLI_ID_FETCH_SIZE = 1408,
    CLI_ID_FETCH_UPDOWN = 1409,
    CLI_ID_SWITCHES = 1501,         // the advanced page's report list
    CLI_ID_EXACT_YES = 1510,
    CLI_ID_EXACT_NO = 1511,
    CLI_ID_BLINK = 1604,
    CLI_ID_VERSION = 1719,
    CLI_ID_NOTICE = 1720
};

// The sheet parameter: the page parameter of every page and the creation parameter of the
// connection dialog.  The fields after `renamed` are the sheet's own page state.
struct cli_sheetparam {
    plat_hwnd owner;
    const cli_char *driver;
    cli_connattrs *settings;
    int32_t adding;
    int32_t name_field;
    int32_t renamed;
    cli_char old_dsn[128];        // the name the data source had when the sheet opened
    int32_t pending_change;
    plat_hwnd list_view;
    int32_t about_counter;
    int32_t entry_saved;          // a test of the connection sheet wrote the server entry
    plat_ui_module *resources;    // the resource library's templates and texts
};

// Builds and shows the sheet; the property sheet's result (1 OK, 0 cancelled, -1 no sheet).
intptr_t cli_setup_sheet(plat_hwnd owner, cli_sheetparam *param);
intptr_t cli_connect_sheet(plat_hwnd owner, cli_sheetparam *param);

// Reads and checks one field into `dest` (a settings field of `cap` characters): 0 when
// accepted, -1 when refused (the error box shown).
int32_t cli_dlg_get_field(plat_hwnd window, int32_t control, int32_t name_message, int32_t max_length,
                          int32_t required, cli_sheetparam *param, cli_char *dest, size_t cap);
// Puts `text` back into the control and shows the message in an error box.
void cli_dlg_field_error(plat_hwnd window, int32_t control, const char *text, const char *message);
// The server entry of SERVER into host, service, protocol and options (cleared, and the
// first protocol chosen, when it has none); 1.
int32_t cli_page_fill_server(plat_hwnd window, cli_connattrs *settings);
// Empty locales become "en_US.CP1252"; 1.
int32_t cli_locale_defaults(cli_connattrs *settings);

// A dialog's place centred over its parent's client area and kept on the desktop.
struct cli_rect {
    int32_t left, top, right, bottom;
};
cli_rect cli_dlg_center_rect(cli_rect dialog, const cli_rect *parent, cli_rect desktop);
void cli_dlg_center(plat_hwnd window);

// The message text of a driver number (its line of the message file).
std::string cli_dlg_message(int32_t number);
// A box with a driver message's text and the caption of message 11333 (or `caption_number`).
int32_t cli_dlg_box(plat_hwnd owner, const std::string &text, uint32_t type, int32_t caption_number = 11333);

// ---- sheet actions ---------------------------------------------------------------------

enum cli_sheet_act : int32_t {
    CLI_ACT_WRITE = 1,       // Apply of the setup sheet
    CLI_ACT_WRITE_TEST = 2,  // test button in setup
    CLI_ACT_TEST = 3,        // test button when connecting
    CLI_ACT_DBLIST = 4,      // the database list opened
    CLI_ACT_LOCALE = 5       // the database's locale from the server
};
// Runs the action on a scratch environment and connection; its result (1 when there is no
// scratch connection).
int32_t cli_sheet_action(plat_hwnd window, cli_sheetparam *param, cli_connattrs *settings, int32_t action);

// SQLDriverConnect's prompt: the connection sheet over the connection's settings, its server
// settings published meanwhile and its server entry written after OK.  CLI_OK, SQL_NO_DATA
// when cancelled, or -1 with 11060 posted when the process lock cannot be had.
SQLRETURN cli_connect_prompt(cli_dbc *dbc, void *window, int32_t *warn);
// The first diagnostic of a failed attempt in a box before the sheet is shown again.
void cli_connect_prompt_error(cli_dbc *dbc, void *window);

// Reads the server's reply to SQ_DBLIST: the names of each SQ_DBLIST group (a 2-byte length
// and that many bytes, ended by a length of 0 or 0xFFFF) given to `add`, until SQ_EOT: 1.
// Any other code, or a reply that breaks off, ends the reading with 0.
int32_t cli_dblist_read(cli_msgbuf *buf, void (*add)(void *context, const char *name), void *context);

// ";" ends a setting in a connection string: a field that holds one is refused.
bool cli_dlg_holds_separator(const cli_char *text);

#endif
