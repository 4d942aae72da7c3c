// The About page: its two texts, its help map, and an apply that only marks it unchanged.
#include "linkset_shell.h"
#include "linkset_texts.h"

namespace linkset {

namespace {

// The help context of a control of the page; 0 for one without help.
uint32_t about_context(int32_t control)
{
    switch (control) {
    case about_icon_control:
    case 502:
    case about_text_control:
    case 506:
    case about_signature_control:
        return about_help;
    case about_more_button:
        return about_more_help;
    default:
        return 0;
    }
}

void help_popup(plat_hwnd page, int32_t control)
{
    if (const uint32_t context = about_context(control); context != 0)
        plat_ui_help_popup(page, nullptr, context);
}

} // namespace

intptr_t about_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t)
{
    state &s = the_state();
    switch (msg) {
    case PLAT_UI_INIT:
        plat_ui_set_text(plat_ui_item(page, about_text_control), text_of(s, about_text).c_str());
        plat_ui_set_text(plat_ui_item(page, about_signature_control), text_of(s, signature).c_str());
        if (const std::string icon = icon_of(about_icon); !icon.empty())
            plat_ui_set_text(plat_ui_item(page, about_icon_control), icon.c_str());
        return 1;
    case PLAT_UI_HELP:
        help_popup(page, static_cast<int32_t>(wparam));
        return 1;
    case PLAT_UI_COMMAND:
        if (PLAT_UI_COMMAND_ID(wparam) == about_more_button && PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CLICKED)
            help_popup(page, about_more_button);
        return 0;
    case PLAT_UI_NOTIFY:
        if (wparam == PLAT_UI_PSN_APPLY)
            plat_ui_page_changed(page, 0);
        else if (wparam == PLAT_UI_PSN_HELP)
            open_help_contents(page);
        return 0;
    default:
        return 0;
    }
}

} // namespace linkset
