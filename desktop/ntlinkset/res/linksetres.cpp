// The settings editor's resource library: its four page templates, the icons of its sheet and
// About page, its version, and (from linksetres.txt) its texts.
#include "platform/ui.h"

#include <cstdint>
#include <cstring>

namespace {

// Environment.
const plat_ui_control environment_controls[] = {
    {201, PLAT_UI_LABEL, "Environment variables:", 6, 6, 120, 8, 0, nullptr},
    {202, PLAT_UI_LIST, "", 6, 16, 238, 86, 0, nullptr},
    {203, PLAT_UI_LABEL, "Variable:", 6, 108, 40, 8, 0, nullptr},
    {204, PLAT_UI_EDIT, "", 50, 106, 110, 12, PLAT_UI_READONLY, nullptr},
    {208, PLAT_UI_LABEL, "Value:", 6, 124, 40, 8, 0, nullptr},
    {205, PLAT_UI_COMBO, "", 50, 122, 110, 60, 0, nullptr},
    {206, PLAT_UI_BUTTON, "Set", 170, 106, 36, 14, 0, nullptr},
    {207, PLAT_UI_BUTTON, "Clear", 210, 106, 36, 14, 0, nullptr},
    {209, PLAT_UI_BUTTON, "Read File...", 6, 146, 64, 14, 0, nullptr},
    {210, PLAT_UI_BUTTON, "Write File...", 76, 146, 64, 14, 0, nullptr},
    {211, PLAT_UI_CHECK, "Settings of this user only", 150, 148, 110, 10, 0, nullptr},
};

// Server Information.
const plat_ui_control server_controls[] = {
    {316, PLAT_UI_LABEL, "Server entries of the client programs:", 6, 6, 200, 8, 0, nullptr},
    {304, PLAT_UI_LABEL, "Server:", 6, 22, 50, 8, 0, nullptr},
    {305, PLAT_UI_COMBO, "", 60, 20, 130, 80, 0, nullptr},
    {306, PLAT_UI_LABEL, "Host:", 6, 40, 50, 8, 0, nullptr},
    {307, PLAT_UI_COMBO, "", 60, 38, 130, 80, 0, nullptr},
    {308, PLAT_UI_LABEL, "Service:", 6, 58, 50, 8, 0, nullptr},
    {309, PLAT_UI_EDIT, "", 60, 56, 130, 12, 0, nullptr},
    {315, PLAT_UI_LABEL, "Protocol:", 6, 76, 50, 8, 0, nullptr},
    {314, PLAT_UI_COMBO, "", 60, 74, 130, 80, PLAT_UI_DROPLIST, nullptr},
    {320, PLAT_UI_LABEL, "Options:", 6, 94, 50, 8, 0, nullptr},
    {319, PLAT_UI_EDIT, "", 60, 92, 130, 12, 0, nullptr},
    {317, PLAT_UI_BUTTON, "Make Default", 196, 20, 54, 14, 0, nullptr},
    {318, PLAT_UI_BUTTON, "Delete", 196, 38, 54, 14, 0, nullptr},
};

// Host Information.
const plat_ui_control host_controls[] = {
    {401, PLAT_UI_LABEL, "Host entries with their user names:", 6, 6, 200, 8, 0, nullptr},
    {310, PLAT_UI_LABEL, "Host:", 6, 22, 60, 8, 0, nullptr},
    {312, PLAT_UI_COMBO, "", 70, 20, 130, 80, 0, nullptr},
    {302, PLAT_UI_LABEL, "User:", 6, 40, 60, 8, 0, nullptr},
    {303, PLAT_UI_EDIT, "", 70, 38, 130, 12, 0, nullptr},
    {402, PLAT_UI_LABEL, "Password:", 6, 58, 60, 8, 0, nullptr},
    {313, PLAT_UI_COMBO, "", 70, 56, 130, 60, PLAT_UI_DROPLIST, nullptr},
    {403, PLAT_UI_LABEL, "Stored:", 6, 76, 60, 8, 0, nullptr},
    {404, PLAT_UI_CUSTOM, "", 70, 74, 130, 12, PLAT_UI_PASSWORD, "PasswordWClass"},
    {405, PLAT_UI_LABEL, "Type the password; it is shown as asterisks.", 6, 94, 200, 8, PLAT_UI_HIDDEN, nullptr},
    {406, PLAT_UI_BUTTON, "Delete", 206, 20, 44, 14, 0, nullptr},
};

// About.
const plat_ui_control about_controls[] = {
    {501, PLAT_UI_ICON, "", 10, 10, 20, 20, 0, nullptr},   // LINKSET_ICO, set by the page
    {502, PLAT_UI_LABEL, "Linkset32", 40, 12, 200, 8, 0, nullptr},
    {505, PLAT_UI_LABEL, "", 40, 30, 200, 40, 0, nullptr},
    {506, PLAT_UI_LABEL, "Settings file signature:", 40, 80, 200, 8, 0, nullptr},
    {507, PLAT_UI_LABEL, "", 40, 92, 200, 8, 0, nullptr},
    {150, PLAT_UI_BUTTON, "More...", 40, 112, 50, 14, 0, nullptr},
};

// The length comes from the array's type, so a row added to a control table is counted without
// further edits. A plain pointer does not compile here.
template <size_t N> constexpr int32_t count_of(const plat_ui_control (&)[N]) { return static_cast<int32_t>(N); }

// The first number is the template's identity and equals environment_page in linkset_texts.h. The
// control numbers in the tables are matched by hand with the control enum there (202 is
// variable_list, for one), so a number changed on one side has to change on the other as well.
const plat_ui_template environment = {101, nullptr, "Environment", 256, 166, count_of(environment_controls),
                                      environment_controls};
// Control numbers do not follow the order of the rows: the protocol label 315 stands before its
// combo box 314. Look a control up by its number, not by its position.
const plat_ui_template server = {102, nullptr, "Server Information", 256, 166, count_of(server_controls),
                                 server_controls};
// Control 404 is a custom control of class PasswordWClass, not a built-in kind. The start-up
// described in linkset_shell.h deals with that class before it shows the sheet, and this order has
// to stay.
const plat_ui_template host = {103, nullptr, "Host Information", 256, 166, count_of(host_controls), host_controls};
// Labels 505 and 507 and icon 501 are empty in the table, so their content has to be set at run
// time.
const plat_ui_template about = {104, nullptr, "About", 256, 166, count_of(about_controls), about_controls};

// The library's icons by resource name: the theme icon each stands for.
struct icon_row {
    // Has to be the same text, letter for letter, as sheet_icon or about_icon in linkset_texts.h,
    // because the lookup uses strcmp and so minds the case.
    const char *resource;
    const char *theme_icon;
};
// Both names stand for the same theme icon now, but each has its own row, so one can change
// without the other.
constexpr icon_row icons[] = {{"LINKSET_ICON", "preferences-system"}, {"LINKSET_ICO", "preferences-system"}};

} // namespace

// A const object at namespace scope is private to its source file by default; extern gives this
// table a name that other files can link to. The closing null marks the end, so a new template
// goes before it.
extern const plat_ui_template *const linkset_templates[] = {&environment, &server, &host, &about, nullptr};

extern "C" {

// The library's version (major x 100 + minor).
__attribute__((visibility("default"))) int32_t LINKSETVersionNumber(void) { return 100; }

// The theme icon of an icon resource; null for a name the library does not hold.
__attribute__((visibility("default"))) const char *LINKSETIconName(const char *resource)
{
    // strcmp must not be given a null pointer, so a null name skips the search and ends in the
    // same null result as an unknown one. The text returned is a literal inside this library: a
    // caller that needs it after the library is unloaded has to copy it first.
    if (resource != nullptr)
        for (const icon_row &row : icons)
            if (std::strcmp(row.resource, resource) == 0)
                return row.theme_icon;
    return nullptr;
}

} // extern "C"
