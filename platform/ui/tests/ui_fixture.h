// The scripted face as a test drives it: a script installed for one test, its transcript and
// failure read back, and a small dialog of every kind of control.
#ifndef PLATFORM_UI_TESTS_UI_FIXTURE_H
#define PLATFORM_UI_TESTS_UI_FIXTURE_H

#include "platform/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_test {

class Script : public ::testing::Test {
protected:
    void TearDown() override { plat_ui_driver_end(); }

    // Installs the script; the test fails when it is no script.
    void play(const std::string &script)
    {
        plat_ui_driver_end();
        ASSERT_EQ(plat_ui_driver_begin(script.c_str()), 1) << plat_ui_driver_failure();
    }
    static std::string transcript() { return plat_ui_driver_transcript(); }
    static std::string failure() { return plat_ui_driver_failure(); }
    static int32_t steps_left() { return plat_ui_driver_steps_left(); }
};

// Control numbers of the test dialog.
enum : int32_t {
    name_edit = 101,
    short_edit = 102,   // limit 4
    shown_edit = 103,   // read-only
    secret_edit = 104,  // password
    kind_combo = 105,   // writable
    mode_combo = 106,   // drop list
    keep_check = 107,
    add_button = 108,
    names_list = 109,
    label = 110,
    badge = 111,        // icon
    meter = 112,        // a control of the class "TestMeter"
};

inline const plat_ui_control dialog_controls[] = {
    {label, PLAT_UI_LABEL, "Name:", 4, 4, 40, 8, 0, nullptr},
    {name_edit, PLAT_UI_EDIT, "", 50, 4, 100, 12, 0, nullptr},
    {short_edit, PLAT_UI_EDIT, "", 50, 20, 40, 12, 0, nullptr},
    {shown_edit, PLAT_UI_EDIT, "fixed", 50, 36, 100, 12, PLAT_UI_READONLY, nullptr},
    {secret_edit, PLAT_UI_EDIT, "", 50, 52, 100, 12, PLAT_UI_PASSWORD, nullptr},
    {kind_combo, PLAT_UI_COMBO, "", 50, 68, 100, 60, 0, nullptr},
    {mode_combo, PLAT_UI_COMBO, "", 50, 84, 100, 60, PLAT_UI_DROPLIST, nullptr},
    {keep_check, PLAT_UI_CHECK, "Keep", 50, 100, 60, 10, 0, nullptr},
    {add_button, PLAT_UI_BUTTON, "Add", 120, 100, 40, 14, 0, nullptr},
    {names_list, PLAT_UI_LIST, "", 4, 120, 150, 40, 0, nullptr},
    {PLAT_UI_IDOK, PLAT_UI_BUTTON, "OK", 60, 170, 40, 14, PLAT_UI_DEFAULT, nullptr},
    {PLAT_UI_IDCANCEL, PLAT_UI_BUTTON, "Cancel", 110, 170, 40, 14, 0, nullptr},
    // Only in the dialog of every kind.
    {badge, PLAT_UI_ICON, "dialog-information", 170, 4, 20, 20, 0, nullptr},
    {meter, PLAT_UI_CUSTOM, "42%", 160, 120, 40, 20, 0, "TestMeter"},
};
constexpr int32_t every_kind_count = static_cast<int32_t>(sizeof dialog_controls / sizeof dialog_controls[0]);

inline const plat_ui_template test_dialog = {200, "TESTDIALOG", "Test Dialog", 200, 190, every_kind_count - 2,
                                             dialog_controls};
// The test dialog with an icon and a registered class's control beside the others.
inline const plat_ui_template every_kind_dialog = {210, nullptr, "Every Kind", 210, 190, every_kind_count,
                                                   dialog_controls};

// The text of control id of dialog d.
inline std::string text_of(plat_hwnd d, int32_t id)
{
    char buf[256];
    plat_ui_get_text(plat_ui_item(d, id), buf, sizeof buf);
    return buf;
}

// The test dialog's INIT: the short edit's limit, the combos' items and the drop list's choice.
inline void init_test_dialog(plat_hwnd d)
{
    plat_ui_set_limit(plat_ui_item(d, short_edit), 4);
    for (const char *k : {"tcp", "pipe"})
        plat_ui_add_item(plat_ui_item(d, kind_combo), k);
    for (const char *m : {"CU", "LM"})
        plat_ui_add_item(plat_ui_item(d, mode_combo), m);
    plat_ui_select(plat_ui_item(d, mode_combo), 0);
}

// A dialog of a number stepped by an up-down control and a report list with check boxes:
// what its procedure was told, and what it read at OK.
enum : int32_t { size_edit = 301, size_arrows = 302, switches_list = 303 };
inline const plat_ui_control stepped_controls[] = {
    {size_edit, PLAT_UI_EDIT, "", 4, 4, 60, 12, 0, nullptr},
    {size_arrows, PLAT_UI_UPDOWN, "", 64, 4, 10, 12, 0, nullptr},
    {switches_list, PLAT_UI_LIST, "", 4, 20, 120, 40, PLAT_UI_CHECKBOXES, nullptr},
    {PLAT_UI_IDOK, PLAT_UI_BUTTON, "OK", 4, 64, 40, 14, PLAT_UI_DEFAULT, nullptr},
};
inline const plat_ui_template stepped_dialog = {220, nullptr, "Stepped", 130, 82, 4, stepped_controls};

struct stepped_record {
    std::vector<std::string> told;
    std::string size;
    std::vector<int32_t> checks;
};
inline stepped_record stepped;

// INIT: the range 1 to 3, a buddy that shows no number, two items with the second checked.
inline intptr_t stepped_proc(plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_INIT) {
        plat_ui_updown_set_range(plat_ui_item(d, size_arrows), 1, 3);
        plat_ui_set_text(plat_ui_item(d, size_edit), "x");
        const plat_hwnd list = plat_ui_item(d, switches_list);
        plat_ui_add_item(list, "Alpha");
        plat_ui_add_item(list, "Beta");
        plat_ui_set_item_check(list, 1, 1);
        return 1;
    }
    if (msg != PLAT_UI_COMMAND)
        return 0;
    const int32_t id = PLAT_UI_COMMAND_ID(wparam);
    const int32_t code = PLAT_UI_COMMAND_CODE(wparam);
    if (id == PLAT_UI_IDOK) {
        stepped.size = text_of(d, size_edit);
        for (int32_t i = 0; i < 2; ++i)
            stepped.checks.push_back(plat_ui_get_item_check(plat_ui_item(d, switches_list), i));
        plat_ui_end_dialog(d, 1);
    } else if (code == PLAT_UI_CHANGE || code == PLAT_UI_ITEMCHECK) {
        stepped.told.push_back(std::to_string(id) + (code == PLAT_UI_CHANGE ? " change " + text_of(d, id) : " item"));
    }
    return 0;
}

// Up past the range's top and down again, an item checked and one cleared.
inline const char *stepped_script = "key 302 UP\nkey 302 UP\nkey 302 UP\nkey 302 DOWN\n"
                                    "check 303 1 Alpha\ncheck 303 0 Beta\nexpect 301 2\nclick 1\n";

} // namespace ui_test

#endif
