// The main window: the menu's commands, and the "Closing Session" question on every way out
// (the window closed, destroyed, or the session ending).
#include "custdemo_app.h"

namespace custdemo {

namespace {

// Whether the user lets the program end; a Yes ends the message loop.
bool closing_confirmed(plat_hwnd w)
{
    if (plat_ui_message_box(w, "Closing Session", "Message From custdemo",
                            PLAT_UI_MB_YESNO | PLAT_UI_MB_QUESTION) != PLAT_UI_IDYES)
        return false;
    plat_ui_post_quit(0);
    return true;
}

intptr_t show_dialog(plat_hwnd owner, const char *name, plat_ui_proc proc)
{
    const plat_ui_template *t = plat_ui_find_template(nullptr, 0, name);
    return t != nullptr ? plat_ui_dialog_box(t, owner, proc, 0) : -1;
}

} // namespace

intptr_t main_window_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    switch (msg) {
    case PLAT_UI_COMMAND:
        switch (PLAT_UI_COMMAND_ID(wparam)) {
        case about_command: show_dialog(w, "AboutBox", about_proc); return 0;
        case open_command: show_dialog(w, "CUSTOMERINFO", customer_proc); return 0;
        case exit_command: plat_ui_send(w, PLAT_UI_CLOSE, 0, 0); return 0;
        default: return 0;
        }
    case PLAT_UI_CLOSE:
        closing_confirmed(w);
        return 0;
    case PLAT_UI_QUERYENDSESSION:
        return closing_confirmed(w) ? 1 : 0;
    case PLAT_UI_DESTROY:
        // The window goes whatever the answer: without it the program has nothing left to
        // show, and the message loop ends with the last window.
        closing_confirmed(w);
        return 0;
    default:
        return 0;
    }
}

intptr_t about_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_INIT)
        return 1;
    if (msg == PLAT_UI_COMMAND &&
        (PLAT_UI_COMMAND_ID(wparam) == PLAT_UI_IDOK || PLAT_UI_COMMAND_ID(wparam) == PLAT_UI_IDCANCEL)) {
        plat_ui_end_dialog(w, PLAT_UI_COMMAND_ID(wparam));
        return 1;
    }
    return 0;
}

int run()
{
    if (const int32_t rc = plat_ui_start(); rc != 0)
        return rc;
    // Only the first instance registers the class.
    if (plat_ui_window_class_registered(window_class) == 0) {
        const plat_ui_window_class c = {window_class, main_window_proc, "CUSTDEMO", &main_menu, 0xFFFFFF};
        if (plat_ui_register_window_class(&c) == 0)
            return 1;
    }
    if (plat_ui_create_window(window_class, window_title, 0) == 0)
        return 1;
    return plat_ui_message_loop() < 0 ? 3 : 0;
}

} // namespace custdemo
