// The sheet of the sample program: two pages, the first with a name field; its apply asks
// whether to save.  Shared by the sample program and the test that plays it in process.
#ifndef PLATFORM_UI_TESTS_UI_SAMPLE_SHEET_H
#define PLATFORM_UI_TESTS_UI_SAMPLE_SHEET_H

#include "platform/ui.h"

#include <string>

namespace ui_sample {

inline std::string saved;   // the name saved by the apply

inline const plat_ui_control name_row[] = {{1, PLAT_UI_EDIT, "", 4, 4, 100, 12, 0, nullptr},
                                           {2, PLAT_UI_CHECK, "Per user", 4, 20, 60, 10, 0, nullptr}};
inline const plat_ui_template general = {101, nullptr, "General", 200, 100, 2, name_row};
inline const plat_ui_template about = {102, nullptr, "About", 200, 100, 0, nullptr};

inline intptr_t general_proc(plat_hwnd p, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CHANGE)
        plat_ui_page_changed(p, 1);
    if (msg == PLAT_UI_NOTIFY && wparam == PLAT_UI_PSN_APPLY) {
        if (plat_ui_message_box(p, "Save the settings?", "Sample", PLAT_UI_MB_YESNO | PLAT_UI_MB_QUESTION) !=
            PLAT_UI_IDYES)
            return 1;
        char name[64];
        plat_ui_get_text(plat_ui_item(p, 1), name, sizeof name);
        saved = name;
    }
    return 0;
}

inline intptr_t about_proc(plat_hwnd, uint32_t, uintptr_t, intptr_t) { return 0; }

inline intptr_t run()
{
    static const plat_ui_page pages[] = {{&general, nullptr, general_proc, 0}, {&about, nullptr, about_proc, 0}};
    static const plat_ui_sheet sheet = {0, "Sample Settings", nullptr, PLAT_UI_PSH_HASHELP, 0, 2, pages};
    return plat_ui_property_sheet(&sheet);
}

// The script of the end-to-end run: a sheet opened, text typed, Apply, a question answered Yes.
inline const char script[] = "type 1 Velmorta Demo\n"
                             "check 2 1\n"
                             "page 2\n"
                             "page 1\n"
                             "click apply\n"
                             "answer yes\n"
                             "click ok\n"
                             "answer yes\n";

} // namespace ui_sample

#endif
