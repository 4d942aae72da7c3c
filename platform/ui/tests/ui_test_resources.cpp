// A resource library of the tests: the templates of four pages beside its string table.
#include "platform/ui.h"

namespace {

const plat_ui_control edit_row[] = {{1, PLAT_UI_EDIT, "", 4, 4, 100, 12, 0, nullptr}};
const plat_ui_template environment = {101, nullptr, "Environment", 250, 150, 1, edit_row};
const plat_ui_template server = {102, nullptr, "Server Information", 250, 150, 1, edit_row};
const plat_ui_template host = {103, nullptr, "Host Information", 250, 150, 1, edit_row};
const plat_ui_template about = {104, "ABOUT", "About", 250, 150, 0, nullptr};

} // namespace

extern const plat_ui_template *const test_templates[] = {&environment, &server, &host, &about, nullptr};
