// F1 on the scripted face: a standard control's F1 asks its dialog for the control's help; a
// control of a registered class gets the key itself.
#include "ui_fixture.h"

namespace {

// Checks who receives F1 in a dialog: for the edit and the button the dialog procedure gets a help
// request with the control's number, while the custom control's own procedure gets the key. Both
// procedures append to this one list, so its order is the order of the script's steps.
std::vector<std::string> help_key_events;

intptr_t help_key_class_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_KEYDOWN)
        help_key_events.push_back("key " + std::to_string(plat_ui_item_id(w)) + " " + std::to_string(wparam));
    return 0;
}

intptr_t help_key_dialog_proc(plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_HELP)
        help_key_events.push_back("help " + std::to_string(wparam));
    // None of the dialog's controls is a cancel button, so the script's close step must arrive as
    // this command; it ends the dialog with 2.
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(wparam) == PLAT_UI_IDCANCEL &&
        PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CLICKED)
        plat_ui_end_dialog(d, 2);
    return 0;
}

const plat_ui_control help_key_controls[] = {
    {1, PLAT_UI_EDIT, "", 4, 4, 100, 12, 0, nullptr},
    {4, PLAT_UI_BUTTON, "More", 4, 20, 40, 14, 0, nullptr},
    {3, PLAT_UI_CUSTOM, "", 4, 40, 100, 12, 0, "HelpKeyClass"},
};
const plat_ui_template help_key_dialog = {230, nullptr, "Help Keys", 120, 60, 3, help_key_controls};

using HelpKey = ui_test::Script;

TEST_F(HelpKey, F1GoesToTheDialogUnlessTheControlHasAProcedure)
{
    // A static registers the class once per process, even if the test is repeated.
    static const bool registered = plat_ui_register_class("HelpKeyClass", help_key_class_proc) == 1;
    ASSERT_TRUE(registered);
    help_key_events.clear();
    // RETURN in the edit must leave the dialog open for the close step, and it adds nothing to the
    // list.
    play("key 1 F1\nkey 4 F1\nkey 3 F1\nkey 1 RETURN\nclose\n");
    EXPECT_EQ(plat_ui_dialog_box(&help_key_dialog, 0, help_key_dialog_proc, 0), 2);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_EQ(help_key_events,
              (std::vector<std::string>{"help 1", "help 4", "key 3 " + std::to_string(PLAT_UI_VK_F1)}))
        << transcript();
}

} // namespace
