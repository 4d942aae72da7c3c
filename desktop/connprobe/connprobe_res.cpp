// The connectivity test tool's templates: the About box and its four pages.
#include "platform/ui.h"

#include <cstddef>
#include <cstdint>

namespace {

// Describes the tool's dialogs as constant data: arrays of controls, each wrapped in a template
// with an id, a title, a size and a control count, and one exported list of the templates. This
// helper takes an array by reference and lets the compiler deduce its length, so a control added
// to an array is counted without further change and a bare pointer does not compile. The ODBC page
// is laid out once, in a macro, and expanded into a working and a disabled template. The page
// procedures and the scripted tests address controls by the ids given here.
template <size_t N> constexpr int32_t count_of(const plat_ui_control (&)[N]) { return static_cast<int32_t>(N); }

// Style of the fields that only show results. The macro further down uses the name as well, so it
// must be declared before the arrays that expand it.
constexpr uint32_t ro = PLAT_UI_READONLY;

// The OK button is centred: 85 units on its left, 40 of its own and 85 on its right make the
// template's width of 210.
const plat_ui_control about_controls[] = {
    {101, PLAT_UI_LABEL, "ConnProbe: tests, step by step, whether this computer reaches a database server.", 10, 10, 200, 16, 0, nullptr},
    {PLAT_UI_IDOK, PLAT_UI_BUTTON, "OK", 85, 34, 40, 14, PLAT_UI_DEFAULT, nullptr},
};

// Control ids are private to a page and mean different things on each: 1012 is Close here, Test on
// the embedded-SQL page and a result field on the ODBC page. Only 1003, the target host, can be
// typed into. Rows are 16 units apart, and each label sits 2 units lower than its field to line up
// with the text.
const plat_ui_control tcpip_controls[] = {
    {1001, PLAT_UI_LABEL, "Computer name:", 6, 8, 80, 8, 0, nullptr},
    {1023, PLAT_UI_EDIT, "", 90, 6, 150, 12, ro, nullptr},
    {1015, PLAT_UI_LABEL, "Local host name:", 6, 24, 80, 8, 0, nullptr},
    {1016, PLAT_UI_EDIT, "", 90, 22, 150, 12, ro, nullptr},
    {1017, PLAT_UI_LABEL, "Local IP address:", 6, 40, 80, 8, 0, nullptr},
    {1018, PLAT_UI_EDIT, "", 90, 38, 150, 12, ro, nullptr},
    {1020, PLAT_UI_LABEL, "Local full name:", 6, 56, 80, 8, 0, nullptr},
    {1019, PLAT_UI_EDIT, "", 90, 54, 150, 12, ro, nullptr},
    {1002, PLAT_UI_LABEL, "Target host:", 6, 80, 80, 8, 0, nullptr},
    {1003, PLAT_UI_EDIT, "", 90, 78, 150, 12, 0, nullptr},
    {1005, PLAT_UI_LABEL, "Target IP address:", 6, 96, 80, 8, 0, nullptr},
    {1006, PLAT_UI_EDIT, "", 90, 94, 150, 12, ro, nullptr},
    {1009, PLAT_UI_LABEL, "Target full name:", 6, 112, 80, 8, 0, nullptr},
    {1008, PLAT_UI_EDIT, "", 90, 110, 150, 12, ro, nullptr},
    {1011, PLAT_UI_EDIT, "", 6, 132, 234, 12, ro, nullptr},
    {1007, PLAT_UI_BUTTON, "Test", 6, 152, 50, 14, PLAT_UI_DEFAULT, nullptr},
    {1013, PLAT_UI_BUTTON, "About...", 100, 152, 50, 14, 0, nullptr},
    {1012, PLAT_UI_BUTTON, "Close", 190, 152, 50, 14, 0, nullptr},
};

// All fields but the status line, 1016, take input. The password style on 1008 matters beyond the
// look: the tests check that text typed there does not turn up in the transcript.
const plat_ui_control esql_controls[] = {
    {1001, PLAT_UI_LABEL, "User name:", 6, 8, 80, 8, 0, nullptr},
    {1002, PLAT_UI_EDIT, "", 90, 6, 150, 12, 0, nullptr},
    {1007, PLAT_UI_LABEL, "Password:", 6, 24, 80, 8, 0, nullptr},
    {1008, PLAT_UI_EDIT, "", 90, 22, 150, 12, PLAT_UI_PASSWORD, nullptr},
    {1005, PLAT_UI_LABEL, "Server:", 6, 40, 80, 8, 0, nullptr},
    {1000, PLAT_UI_EDIT, "", 90, 38, 150, 12, 0, nullptr},
    {1006, PLAT_UI_LABEL, "Host:", 6, 56, 80, 8, 0, nullptr},
    {1003, PLAT_UI_EDIT, "", 90, 54, 150, 12, 0, nullptr},
    {1009, PLAT_UI_LABEL, "Service:", 6, 72, 80, 8, 0, nullptr},
    {1004, PLAT_UI_EDIT, "", 90, 70, 150, 12, 0, nullptr},
    {1011, PLAT_UI_LABEL, "Database:", 6, 88, 80, 8, 0, nullptr},
    {1010, PLAT_UI_EDIT, "", 90, 86, 150, 12, 0, nullptr},
    {1016, PLAT_UI_EDIT, "", 6, 110, 234, 12, ro, nullptr},
    {1012, PLAT_UI_BUTTON, "Test", 6, 152, 50, 14, PLAT_UI_DEFAULT, nullptr},
    {1014, PLAT_UI_BUTTON, "About...", 100, 152, 50, 14, 0, nullptr},
    {1013, PLAT_UI_BUTTON, "Close", 190, 152, 50, 14, 0, nullptr},
};

// Both ODBC pages come from this one list, so a change of layout or id reaches both. FIELD styles
// only the data source field, BUTTON the three buttons, and STATUS is the first text of 1020; the
// other fields are read-only in either case. A line comment must not be put inside, since the
// backslash would carry it on over the next line. In the last row the size field is followed by
// created, modified and accessed, ending at 120, 160, 200 and 240 units.
#define ODBC_CONTROLS(FIELD, BUTTON, STATUS)                                                        \
    {1040, PLAT_UI_LABEL, "Data source:", 6, 6, 70, 8, 0, nullptr},                               \
        {1015, PLAT_UI_EDIT, "", 80, 4, 160, 12, FIELD, nullptr},                                 \
        {1020, PLAT_UI_EDIT, STATUS, 6, 20, 234, 12, ro, nullptr},                                \
        {1041, PLAT_UI_LABEL, "Database:", 6, 38, 70, 8, 0, nullptr},                             \
        {1024, PLAT_UI_EDIT, "", 80, 36, 60, 12, ro, nullptr},                                    \
        {1042, PLAT_UI_LABEL, "Version:", 146, 38, 30, 8, 0, nullptr},                            \
        {1025, PLAT_UI_EDIT, "", 180, 36, 60, 12, ro, nullptr},                                   \
        {1043, PLAT_UI_LABEL, "Driver:", 6, 52, 70, 8, 0, nullptr},                               \
        {1023, PLAT_UI_EDIT, "", 80, 50, 160, 12, ro, nullptr},                                   \
        {1044, PLAT_UI_LABEL, "Driver version:", 6, 66, 70, 8, 0, nullptr},                       \
        {1022, PLAT_UI_EDIT, "", 80, 64, 60, 12, ro, nullptr},                                    \
        {1045, PLAT_UI_LABEL, "ODBC:", 146, 66, 30, 8, 0, nullptr},                               \
        {1021, PLAT_UI_EDIT, "", 180, 64, 60, 12, ro, nullptr},                                   \
        {1046, PLAT_UI_LABEL, "Manager ODBC:", 6, 80, 70, 8, 0, nullptr},                         \
        {1012, PLAT_UI_EDIT, "", 80, 78, 60, 12, ro, nullptr},                                    \
        {1047, PLAT_UI_LABEL, "User:", 146, 80, 30, 8, 0, nullptr},                               \
        {1013, PLAT_UI_EDIT, "", 180, 78, 60, 12, ro, nullptr},                                   \
        {1048, PLAT_UI_LABEL, "DBMS:", 6, 94, 70, 8, 0, nullptr},                                 \
        {1031, PLAT_UI_EDIT, "", 80, 92, 160, 12, ro, nullptr},                                   \
        {1049, PLAT_UI_LABEL, "API:", 6, 108, 70, 8, 0, nullptr},                                 \
        {1018, PLAT_UI_EDIT, "", 80, 106, 160, 12, ro, nullptr},                                  \
        {1050, PLAT_UI_LABEL, "SQL:", 6, 122, 70, 8, 0, nullptr},                                 \
        {1028, PLAT_UI_EDIT, "", 80, 120, 160, 12, ro, nullptr},                                  \
        {1051, PLAT_UI_LABEL, "File:", 6, 136, 70, 8, 0, nullptr},                                \
        {1032, PLAT_UI_EDIT, "", 80, 134, 160, 12, ro, nullptr},                                  \
        {1052, PLAT_UI_LABEL, "Size, times:", 6, 150, 70, 8, 0, nullptr},                         \
        {1033, PLAT_UI_EDIT, "", 80, 148, 40, 12, ro, nullptr},                                   \
        {1030, PLAT_UI_EDIT, "", 122, 148, 38, 12, ro, nullptr},                                  \
        {1034, PLAT_UI_EDIT, "", 162, 148, 38, 12, ro, nullptr},                                  \
        {1035, PLAT_UI_EDIT, "", 202, 148, 38, 12, ro, nullptr},                                  \
        {1016, PLAT_UI_BUTTON, "Test", 6, 166, 50, 14, BUTTON | PLAT_UI_DEFAULT, nullptr},        \
        {1017, PLAT_UI_BUTTON, "About...", 100, 166, 50, 14, BUTTON, nullptr},                    \
    {                                                                                              \
        1014, PLAT_UI_BUTTON, "Close", 190, 166, 50, 14, BUTTON, nullptr                           \
    }

// Zero adds no style, so the name can be typed, and the status stays blank until a test writes it.
const plat_ui_control odbc_controls[] = {ODBC_CONTROLS(0, 0, "")};
// The explanation is part of the template because this page's procedure writes no fields. It
// stands in the read-only status field, which FIELD does not disable, so the text is not shown as
// a disabled control.
const plat_ui_control no_cli_controls[] = {ODBC_CONTROLS(
    PLAT_UI_DISABLED, PLAT_UI_DISABLED,
    "The ODBC functions need the driver manager libodbc.so.2 (ODBC32.DLL) on the library path.")};

// The buttons of the pages end 6 units above the bottom edge: 152 + 14 + 6 = 172 here, and 166 +
// 14 + 6 = 186 for the two ODBC templates, which share title and size so that one can take the
// other's place.
const plat_ui_template about = {100, nullptr, "About ConnProbe", 210, 56, count_of(about_controls), about_controls};
const plat_ui_template tcpip = {129, nullptr, "TCP-IP", 250, 172, count_of(tcpip_controls), tcpip_controls};
const plat_ui_template esql = {130, nullptr, "CONDUVIA", 250, 172, count_of(esql_controls), esql_controls};
const plat_ui_template odbc = {132, nullptr, "ODBC", 250, 186, count_of(odbc_controls), odbc_controls};
const plat_ui_template no_cli = {133, nullptr, "ODBC", 250, 186, count_of(no_cli_controls), no_cli_controls};

} // namespace

// A const object at namespace scope is local to its file, so extern is needed for other files to
// link to the list. The null pointer marks its end and must stay last; a new template goes in
// before it.
extern const plat_ui_template *const connprobe_templates[] = {&about, &tcpip, &esql, &odbc, &no_cli, nullptr};
