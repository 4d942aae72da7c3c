// The connectivity test tool: an application object, the "ConnProbe" sheet of three pages
// (network, embedded-SQL connection, ODBC data source) over platform/ui, with the dialog-data
// exchange of the pages' text members, and the seams its tests use.
#ifndef CONNPROBE_CONNPROBE_H
#define CONNPROBE_CONNPROBE_H

#include "platform/ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace connprobe {

// Texts of the tool's string table.
enum text : uint32_t {
    esql_success = 102,
    sockets_failed = 103,
    odbc_attempt = 104,
    odbc_success = 112,
    odbc_failure = 113,
    esql_failure = 114,
    attempting = 115,
    tcp_success = 116,
    tcp_failure = 117,
    driver_not_found = 119,
};

// Templates of the tool.
enum layout : int32_t { about_box = 100, tcpip_page = 129, esql_page = 130, odbc_page = 132, no_cli_page = 133 };

// The application object: the computer name, or "Unknown".
struct application {
    std::string computer_name;
    application();
};

// One text member of a page and the control it is exchanged with.
struct text_member {
    int32_t control;
    std::string *value;
    size_t longest;   // 0: any length
};
// Dialog-data exchange: the controls' texts into the members (save, each cut to its longest)
// or the members into the controls.
void update_data(plat_hwnd page, const std::vector<text_member> &members, bool save);

// What the tool reaches outside itself, replaceable by its tests.
struct outside {
    // Ends the process at once (Close); the tests end the sheet instead.
    void (*close)(plat_hwnd page);
    // Whether the ODBC driver manager can be loaded.
    bool (*driver_manager)();
    // The ICMP echo's time-out in milliseconds.
    uint32_t echo_timeout_ms;
    // The name the ODBC probe library is loaded by.
    const char *probe_library;
};
outside &the_outside();

// Builds and runs the sheet (the ODBC page or its disabled stand-in by the driver manager's
// presence), on its first page unless another is named; the sheet's result.
intptr_t run_sheet(const application &app, int32_t start_page = 0);

// The program: sockets started (text 103 when they cannot be), the sheet run; exit status.
int run_tool();

// The page procedures.
intptr_t tcpip_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t esql_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t odbc_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t no_cli_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);

// A text of the tool's string table.
std::string text_of(uint32_t number);
// The About box, modal.
void show_about(plat_hwnd owner);

// Whether a typed data-source name may stand in "DSN=" + name + ";": none of the characters
// ODBC forbids in one.
bool acceptable_dsn(const std::string &name);

// The file of a driver searched as named, then along LD_LIBRARY_PATH and the system's
// library folders; empty when none is found.
std::string find_driver_file(const std::string &name);
// The standard 24-character date-and-time text of a time and a line end.
std::string time_text(int64_t seconds);

} // namespace connprobe

#endif
