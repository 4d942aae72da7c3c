// Our stand-in for the ODBC drivers' resource libraries (odbcresw for the wide driver,
// odbcres for the narrow one, built from this one source): the version entry that binds the
// library to its driver at load time, the string table of the texts the drivers show, and
// the templates of the drivers' setup and connection sheets and of their connection dialog
// (the dialog model's resources, "velmkit_ui_resources").
#include "platform/ui.h"

#include <cstdint>
#include <cstring>

namespace {

#if defined(ODBCRES_WIDE)
// Chosen when the build defines ODBCRES_WIDE: 3 x 100 + 80. The strings and templates below are
// the same in both builds; this number is what differs.
constexpr int32_t version_number = 380;   // driver version 3.80
#else
// The same reckoning for the narrow driver: 3 x 100 + 34.
constexpr int32_t version_number = 334;   // driver version 3.34
#endif

using string_row = plat_ui_string;

// In ascending order of number.
const string_row strings[] = {
    {2, "File Data Sources (*.dsn)|*.dsn|All Files (*.*)|*.*||"},
    {3, "*.dsn"},
    {4, "Select a File Data Source"},
    {5, "Save as a File Data Source"},
    {1107, "Velmorta ODBC Driver Setup"},
    {1108, "Data Source"},
    {1109, "Connection"},
    {1110, "Environment"},
    {1111, "Advanced"},
    {1112, "About"},
    {1113, "vxsoctcp;vkipcnmp;vxsqlmux"},
    {1114, "Optimize commits when autocommit is on"},
    {1115, "Open, fetch and close a cursor in one request"},
    {1116, "Use insert cursors"},
    {1117, "Use scrollable cursors"},
    {1118, "Report keyset cursors as static"},
    {1119, "Describe only ODBC types"},
    {1121, "Describe DECIMAL as a floating-point type"},
    {1122, "Do not describe LVARCHAR"},
    {11333, "Velmorta ODBC Driver"},
};

// Takes the array by reference, so the compiler deduces N and a template's count follows when rows
// are added or removed. A plain pointer would not compile here, which keeps a wrong count from
// slipping in. For dsn_controls it gives 4.
template <size_t N> constexpr int32_t count_of(const plat_ui_control (&)[N]) { return static_cast<int32_t>(N); }

// Data Source (1101).
const plat_ui_control dsn_controls[] = {
    {1701, PLAT_UI_LABEL, "Data source name:", 6, 10, 70, 8, 0, nullptr},
    {1201, PLAT_UI_EDIT, "", 80, 8, 160, 12, 0, nullptr},
    {1702, PLAT_UI_LABEL, "Description:", 6, 28, 70, 8, 0, nullptr},
    {1202, PLAT_UI_EDIT, "", 80, 26, 160, 12, 0, nullptr},
};

// Connection (1102 in setup, 1103 when connecting: the same fields and the test button).
#define CONNECTION_FIELDS                                                                       \
    {1703, PLAT_UI_LABEL, "Server:", 6, 10, 60, 8, 0, nullptr},                                \
    {1301, PLAT_UI_COMBO, "", 70, 8, 120, 80, 0, nullptr},                                     \
    {1704, PLAT_UI_LABEL, "Host:", 6, 26, 60, 8, 0, nullptr},                                  \
    {1302, PLAT_UI_EDIT, "", 70, 24, 120, 12, 0, nullptr},                                     \
    {1705, PLAT_UI_LABEL, "Service:", 6, 42, 60, 8, 0, nullptr},                               \
    {1303, PLAT_UI_EDIT, "", 70, 40, 120, 12, 0, nullptr},                                     \
    {1706, PLAT_UI_LABEL, "Protocol:", 6, 58, 60, 8, 0, nullptr},                              \
    {1304, PLAT_UI_COMBO, "", 70, 56, 120, 60, 0, nullptr},                                    \
    {1707, PLAT_UI_LABEL, "Options:", 6, 74, 60, 8, 0, nullptr},                               \
    {1305, PLAT_UI_EDIT, "", 70, 72, 120, 12, 0, nullptr},                                     \
    {1708, PLAT_UI_LABEL, "Database:", 6, 90, 60, 8, 0, nullptr},                              \
    {1306, PLAT_UI_COMBO, "", 70, 88, 120, 80, 0, nullptr},                                    \
    {1709, PLAT_UI_LABEL, "User:", 6, 106, 60, 8, 0, nullptr},                                 \
    {1307, PLAT_UI_EDIT, "", 70, 104, 120, 12, 0, nullptr},                                    \
    {1710, PLAT_UI_LABEL, "Password:", 6, 122, 60, 8, 0, nullptr},                             \
    {1308, PLAT_UI_EDIT, "", 70, 120, 120, 12, PLAT_UI_PASSWORD, nullptr}
// The shared macro expands to 16 rows, a label and a field for each of eight settings, and the
// button makes 17. The macro's last row has no comma of its own, so the one after
// CONNECTION_FIELDS is needed. A change to the macro changes both connection pages, numbers and
// positions alike.
const plat_ui_control setup_connection_controls[] = {
    CONNECTION_FIELDS,
    {1309, PLAT_UI_BUTTON, "Test Connection", 70, 140, 80, 14, 0, nullptr},
};
// Differs from the setup page in the button's caption alone. The button keeps number 1309 and its
// place, so code that looks it up by number can treat both pages the same way.
const plat_ui_control connect_connection_controls[] = {
    CONNECTION_FIELDS,
    {1309, PLAT_UI_BUTTON, "Test", 70, 140, 80, 14, 0, nullptr},
};
#undef CONNECTION_FIELDS

// Environment (1104).
const plat_ui_control environment_controls[] = {
    {1711, PLAT_UI_LABEL, "Client locale:", 6, 10, 70, 8, 0, nullptr},
    {1401, PLAT_UI_EDIT, "", 80, 8, 120, 12, 0, nullptr},
    {1712, PLAT_UI_LABEL, "Database locale:", 6, 26, 70, 8, 0, nullptr},
    {1402, PLAT_UI_EDIT, "", 80, 24, 120, 12, 0, nullptr},
    {1713, PLAT_UI_LABEL, "", 6, 42, 0, 8, PLAT_UI_HIDDEN, nullptr},
    {1403, PLAT_UI_CHECK, "Use the server's database locale", 80, 40, 140, 10, 0, nullptr},
    {1714, PLAT_UI_LABEL, "Translation library:", 6, 58, 70, 8, 0, nullptr},
    {1404, PLAT_UI_EDIT, "", 80, 56, 120, 12, 0, nullptr},
    {1715, PLAT_UI_LABEL, "Translation option:", 6, 74, 70, 8, 0, nullptr},
    {1405, PLAT_UI_EDIT, "", 80, 72, 120, 12, 0, nullptr},
    {1716, PLAT_UI_LABEL, "Cursor behaviour:", 6, 90, 70, 8, 0, nullptr},
    {1406, PLAT_UI_COMBO, "", 80, 88, 80, 40, PLAT_UI_DROPLIST, nullptr},
    {1717, PLAT_UI_LABEL, "Character length:", 6, 106, 70, 8, 0, nullptr},
    {1407, PLAT_UI_COMBO, "", 80, 104, 80, 40, PLAT_UI_DROPLIST, nullptr},
    {1721, PLAT_UI_LABEL, "Fetch buffer size:", 6, 122, 70, 8, 0, nullptr},
    {1408, PLAT_UI_EDIT, "", 80, 120, 50, 12, 0, nullptr},
    {1409, PLAT_UI_UPDOWN, "", 130, 120, 10, 12, 0, nullptr},
};

// Advanced (1105): the page's whole client area is its report list of switches with check
// boxes, filled by the page.
const plat_ui_control advanced_controls[] = {
    {1501, PLAT_UI_LIST, "", 0, 0, 250, 160, PLAT_UI_CHECKBOXES, nullptr},
};

// About (1106).
const plat_ui_control about_controls[] = {
    {1718, PLAT_UI_LABEL, "Velmorta ODBC Driver", 40, 10, 200, 8, 0, nullptr},
    {1719, PLAT_UI_LABEL, "", 40, 26, 200, 8, 0, nullptr},
    {1720, PLAT_UI_LABEL, "", 40, 42, 200, 24, 0, nullptr},
    {1604, PLAT_UI_ICON, "", 10, 10, 20, 20, 0, nullptr},
};

// The connection dialog of FDriverConnectProc (1100): the fields of the connection and
// environment pages, the exact-length choice as two boxes, OK and Cancel.
const plat_ui_control connect_dialog_controls[] = {
    {1701, PLAT_UI_LABEL, "Data source name:", 6, 10, 70, 8, 0, nullptr},
    {1201, PLAT_UI_EDIT, "", 80, 8, 120, 12, 0, nullptr},
    {1708, PLAT_UI_LABEL, "Database:", 6, 26, 70, 8, 0, nullptr},
    {1306, PLAT_UI_EDIT, "", 80, 24, 120, 12, 0, nullptr},
    {1703, PLAT_UI_LABEL, "Server:", 6, 42, 70, 8, 0, nullptr},
    {1301, PLAT_UI_EDIT, "", 80, 40, 120, 12, 0, nullptr},
    {1704, PLAT_UI_LABEL, "Host:", 6, 58, 70, 8, 0, nullptr},
    {1302, PLAT_UI_EDIT, "", 80, 56, 120, 12, 0, nullptr},
    {1705, PLAT_UI_LABEL, "Service:", 6, 74, 70, 8, 0, nullptr},
    {1303, PLAT_UI_EDIT, "", 80, 72, 120, 12, 0, nullptr},
    {1706, PLAT_UI_LABEL, "Protocol:", 6, 90, 70, 8, 0, nullptr},
    {1304, PLAT_UI_EDIT, "", 80, 88, 120, 12, 0, nullptr},
    {1709, PLAT_UI_LABEL, "User:", 6, 106, 70, 8, 0, nullptr},
    {1307, PLAT_UI_EDIT, "", 80, 104, 120, 12, 0, nullptr},
    {1710, PLAT_UI_LABEL, "Password:", 6, 122, 70, 8, 0, nullptr},
    {1308, PLAT_UI_EDIT, "", 80, 120, 120, 12, PLAT_UI_PASSWORD, nullptr},
    {1711, PLAT_UI_LABEL, "Client locale:", 210, 10, 70, 8, 0, nullptr},
    {1401, PLAT_UI_EDIT, "", 284, 8, 110, 12, 0, nullptr},
    {1712, PLAT_UI_LABEL, "Database locale:", 210, 26, 70, 8, 0, nullptr},
    {1402, PLAT_UI_EDIT, "", 284, 24, 110, 12, 0, nullptr},
    {1714, PLAT_UI_LABEL, "Translation library:", 210, 42, 70, 8, 0, nullptr},
    {1404, PLAT_UI_EDIT, "", 284, 40, 110, 12, 0, nullptr},
    {1715, PLAT_UI_LABEL, "Translation option:", 210, 58, 70, 8, 0, nullptr},
    {1405, PLAT_UI_EDIT, "", 284, 56, 110, 12, 0, nullptr},
    {1510, PLAT_UI_CHECK, "Exact character length", 210, 74, 110, 10, 0, nullptr},
    {1511, PLAT_UI_CHECK, "Estimated character length", 210, 88, 110, 10, 0, nullptr},
    {1716, PLAT_UI_LABEL, "Cursor behaviour:", 210, 106, 70, 8, 0, nullptr},
    {1406, PLAT_UI_COMBO, "", 284, 104, 80, 40, PLAT_UI_DROPLIST, nullptr},
    {PLAT_UI_IDOK, PLAT_UI_BUTTON, "OK", 284, 140, 50, 14, PLAT_UI_DEFAULT, nullptr},
    {PLAT_UI_IDCANCEL, PLAT_UI_BUTTON, "Cancel", 344, 140, 50, 14, 0, nullptr},
};

// Control numbers are unique within one template, not across them: 1301, 1304 and 1306 are edit
// fields here but combo boxes on the connection pages, so code that goes by number must not assume
// the kind of control. The right column ends at 344 + 50 = 394 of the 400 units of width, and the
// buttons at 140 + 14 = 154 of the 160 units of height; a wider or lower control needs a larger
// dialog.
const plat_ui_template connect_dialog = {1100, nullptr, "Velmorta ODBC Connection", 400, 160,
                                         count_of(connect_dialog_controls), connect_dialog_controls};
// The sheet pages share the size 250 by 160, so a control added to one has to fit the same area.
// Here the edit fields reach 80 + 160 = 240 across.
const plat_ui_template dsn_page = {1101, nullptr, "Data Source", 250, 160, count_of(dsn_controls), dsn_controls};
// Number 1102 tells this page from its twin 1103, although title, size and fields are the same.
// The test button ends at 140 + 14 = 154, which leaves 6 units below it.
const plat_ui_template setup_connection_page = {1102, nullptr, "Connection", 250, 160,
                                                count_of(setup_connection_controls), setup_connection_controls};
// Kept as a template of its own because the button's caption belongs to the control rows, which a
// template points to and does not copy.
const plat_ui_template connect_connection_page = {1103, nullptr, "Connection", 250, 160,
                                                  count_of(connect_connection_controls), connect_connection_controls};
// The fetch buffer size is made of two controls that touch: edit field 1408 ends at 80 + 50 = 130,
// where up-down 1409 begins. Moving or widening one means moving the other. Label 1713 is hidden
// and has no width, so check box 1403 stands in its row without a visible label.
const plat_ui_template environment_page = {1104, nullptr, "Environment", 250, 160, count_of(environment_controls),
                                           environment_controls};
// The list has the same 250 by 160 as the page, so the two sizes have to be changed together.
const plat_ui_template advanced_page = {1105, nullptr, "Advanced", 250, 160, count_of(advanced_controls),
                                        advanced_controls};
// Labels 1719 and 1720 and icon 1604 are empty in the template; label 1718 is the one control with
// a text of its own.
const plat_ui_template about_page = {1106, nullptr, "About", 250, 160, count_of(about_controls), about_controls};

// The closing null ends the list. The resources structure carries a count for the strings but none
// for the templates, so a new template goes before the null. The entries point to objects with
// static storage, so they stay valid as long as the library is loaded.
const plat_ui_template *const templates[] = {&connect_dialog, &dsn_page, &setup_connection_page,
                                             &connect_connection_page, &environment_page, &advanced_page,
                                             &about_page, nullptr};

} // namespace

// The library's texts and templates for the dialog model.
extern "C" __attribute__((visibility("default"))) constexpr plat_ui_resources velmkit_ui_resources = {static_cast<int32_t>(sizeof strings / sizeof strings[0]), strings,
                                                templates};

extern "C" {

// The driver version the library belongs to (major x 100 + minor).
__attribute__((visibility("default"))) int32_t CLIVersionNumber(void) { return version_number; }

// Copies string resource `id` into `buf` of `size` bytes, cut to fit and terminated, and
// returns the number of characters copied; 0 when the table has no such string or there is
// no room.
__attribute__((visibility("default"))) int32_t CLILoadString(uint32_t id, char *buf, int32_t size)
{
    // Without a byte for the terminator the buffer is left untouched, unlike the case of an
    // unknown number, which empties it.
    if (buf == nullptr || size <= 0)
        return 0;
    // Each row is compared in turn until one matches, so this lookup does not depend on the order
    // of the table, and of two rows with the same number the first would win.
    for (const string_row &row : strings) {
        if (row.number != id)
            continue;
        size_t n = std::strlen(row.text);
        // One byte is kept for the terminator. With size 8, string 1108, "Data Source", has n cut
        // from 11 to 7: the buffer gets "Data So" and the result is 7. With size 12 it fits whole
        // and the result is 11. A result of size - 1 can therefore mean an exact fit or a cut
        // text.
        if (n > static_cast<size_t>(size) - 1)
            n = static_cast<size_t>(size) - 1;
        std::memcpy(buf, row.text, n);
        // n is at most size - 1 here, so the terminator stays inside the buffer. With size 1
        // nothing is copied, and the result is 0 with an empty text.
        buf[n] = '\0';
        return static_cast<int32_t>(n);
    }
    // An unknown number leaves an empty text, so a caller that ignores the result does not show
    // old buffer contents.
    buf[0] = '\0';
    return 0;
}

}
