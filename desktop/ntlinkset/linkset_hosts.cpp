// The Host Information page: the host entries shown and edited one at a time with the user
// name and the password setting, the password typed into the password field, the entry
// validated and stored in memory when the page is left after a change, and deletes that act
// on the registry at once.
#include "linkset_password.h"
#include "linkset_shell.h"
#include "linkset_texts.h"

#include <cctype>
#include <cstring>
#include <string>

namespace linkset {

namespace {

// The entry the page's fields mirror, the password typed (handed over by the field when it
// loses the focus), the page's changed flag, and whether the page is being filled.
NetrcEntry working{};
secret typed;
bool changed = false;
bool filling = false;

std::vector<size_t> live_hosts(const state &s)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < s.hosts.size(); ++i)
        if (!s.host_deleted[i])
            out.push_back(i);
    return out;
}

NetrcEntry *live_host(state &s, std::string_view name)
{
    for (size_t i : live_hosts(s))
        if (same_name(view(s.hosts[i].host), name))
            return &s.hosts[i];
    return nullptr;
}

void mark_changed(plat_hwnd page)
{
    changed = true;
    plat_ui_page_changed(page, 1);
}

plat_hwnd field_of(plat_hwnd page) { return plat_ui_item(page, password_field); }

// The field off and greyed, its text and the typed password emptied.
void password_off(plat_hwnd page)
{
    const plat_hwnd field = field_of(page);
    plat_ui_send(field, password_empty, 0, 0);
    plat_ui_send(field, password_greyed, 0, 0);
    plat_ui_enable(field, 0);
    typed.clear();
}

// The entry of the host combo box's text shown in the fields: the user, the password
// setting by the entry's letter, the field emptied with the stored password to restore.
void show_host(state &s, plat_hwnd page, bool chosen)
{
    const bool was = filling;
    filling = true;
    const plat_hwnd combo = plat_ui_item(page, host_combo_box);
    if (!chosen) {
        if (s.current_host[0] != '\0')
            plat_ui_set_text(combo, s.current_host);
        else if (plat_ui_item_count(combo) > 0)
            plat_ui_select(combo, 0);
    }
    put_cut(s.current_host, sizeof s.current_host, text_in(page, host_combo_box, sizeof s.current_host));
    if (const NetrcEntry *e = live_host(s, view(s.current_host)); e != nullptr)
        working = *e;
    else {
        wipe(&working, sizeof working);
        working.size = sizeof working;
    }
    plat_ui_set_text(plat_ui_item(page, user_field), working.user);

    const plat_hwnd choice = plat_ui_item(page, password_choice);
    plat_ui_reset_items(choice);
    for (uint32_t t : {ask_password_text, no_password_text, stored_password_text})
        plat_ui_add_item(choice, text_of(s, t).c_str());
    const plat_hwnd field = field_of(page);
    switch (std::toupper(static_cast<unsigned char>(working.ask[0]))) {
    case 'N':
    case 'Y':
        plat_ui_select(choice, working.ask[0] == 'N' || working.ask[0] == 'n' ? 1 : 0);
        plat_ui_enable(field, 0);
        plat_ui_send(field, password_greyed, 0, 0);
        break;
    case 'P':
        plat_ui_select(choice, 2);
        plat_ui_enable(field, 1);
        plat_ui_send(field, password_normal, 0, 0);
        break;
    default:
        plat_ui_select(choice, -1);
        plat_ui_set_text(choice, "");
        break;
    }
    // The field starts empty, so that no host's password is ever handed to another; Escape
    // puts this one's back.
    typed.clear();
    plat_ui_send(field, password_empty, 0, 0);
    set_restore_text(field, view(working.password));
    plat_ui_show(plat_ui_item(page, password_hint), 0);
    filling = was;
}

void fill(state &s, plat_hwnd page)
{
    filling = true;
    const plat_hwnd combo = plat_ui_item(page, host_combo_box);
    plat_ui_reset_items(combo);
    for (size_t i : live_hosts(s))
        add_once(combo, s.hosts[i].host);
    show_host(s, page, false);
    filling = false;
}

// The choice of the password setting, told apart by its first letter.
void choose_setting(plat_hwnd page)
{
    const std::string chosen = text_in(page, password_choice, 25);
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(chosen.empty() ? '\0' : chosen[0])));
    const plat_hwnd field = field_of(page);
    if (first == 'A' || first == 'N') {
        password_off(page);
    } else if (first == 'P') {
        plat_ui_send(field, password_normal, 0, 0);
        plat_ui_enable(field, 1);
        plat_ui_set_focus(field);
    }
    mark_changed(page);
}

// Leaving the page after a change: the fields make the entry, which must be complete; it
// updates the live entry of its name or, asked, becomes a new one.  True when the page stays.
bool leave(state &s, plat_hwnd page)
{
    if (!changed)
        return false;
    const plat_hwnd field = field_of(page);
    if (plat_ui_focus() == field)
        plat_ui_set_focus(plat_ui_item(page, host_combo_box));
    NetrcEntry e = working;
    typed.copy_to(e.password, sizeof e.password);
    put_cut(e.host, sizeof e.host, text_in(page, host_combo_box, sizeof e.host));
    put_cut(e.user, sizeof e.user, text_in(page, user_field, sizeof e.user));
    const std::string choice = text_in(page, password_choice, 25);
    if (choice == text_of(s, stored_password_text)) {
        std::strcpy(e.ask, "P");
    } else if (choice == text_of(s, ask_password_text) || choice == text_of(s, no_password_text)) {
        std::strcpy(e.ask, choice == text_of(s, ask_password_text) ? "Y" : "N");
        wipe(e.password, sizeof e.password);
    }
    const bool stored = std::toupper(static_cast<unsigned char>(e.ask[0])) == 'P';
    if (stored && e.password[0] == '\0') {
        wipe(&e, sizeof e);
        message(s, page, password_missing, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return true;
    }
    if (e.host[0] == '\0' || e.user[0] == '\0') {
        wipe(&e, sizeof e);
        message(s, page, host_fields_missing, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return true;
    }
    put_cut(s.current_host, sizeof s.current_host, view(e.host));
    working = e;
    if (NetrcEntry *live = live_host(s, view(e.host)); live != nullptr) {
        // The stored name is kept: the registry names its entries as they were written.
        std::memcpy(e.host, live->host, sizeof e.host);
        *live = e;
        wipe(&e, sizeof e);
        return false;
    }
    const bool add = message(s, page, host_add_question, PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_QUESTION) == PLAT_UI_IDOK;
    bool stays = false;
    if (add) {
        size_t slot = s.hosts.size();
        for (size_t i = 0; i < s.hosts.size() && slot == s.hosts.size(); ++i)
            if (s.host_deleted[i])
                slot = i;
        if (slot < s.hosts.size()) {
            s.hosts[slot] = e;
            s.host_deleted[slot] = false;
            ++s.host_live;
        } else if (s.hosts.size() >= static_cast<size_t>(max_entries)) {
            message(s, page, no_memory, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
            stays = true;
        } else {
            s.hosts.push_back(e);
            ++s.host_live;
        }
        if (!stays) {
            const plat_hwnd combo = plat_ui_item(page, host_combo_box);
            if (plat_ui_find_item(combo, e.host) < 0)
                plat_ui_select(combo, plat_ui_add_item(combo, e.host));
        }
    }
    wipe(&e, sizeof e);
    return stays;
}

void delete_shown(state &s, plat_hwnd page)
{
    if (s.protocols_unsaved) {
        message(s, page, protocols_not_stored, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return;
    }
    char host[257];
    put_cut(host, sizeof host, text_in(page, host_combo_box, sizeof host));
    if (message(s, page, host_delete_question, PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_QUESTION) != PLAT_UI_IDOK)
        return;
    if (delete_host(s, host) != 0)
        return;
    // The name fills the text's "%s" as it is: it is never a format of its own.
    std::string told = text_of(s, host_deleted_text);
    if (const size_t at = told.find("%s"); at != std::string::npos)
        told.replace(at, 2, host);
    plat_ui_message_box(page, told.c_str(), text_of(s, box_title).c_str(), PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION);
    if (NetrcEntry *live = live_host(s, host); live != nullptr) {
        wipe(live->password, sizeof live->password);
        s.host_deleted[static_cast<size_t>(live - s.hosts.data())] = true;
        --s.host_live;
    }
    const plat_hwnd combo = plat_ui_item(page, host_combo_box);
    if (const int32_t at = plat_ui_find_item(combo, host); at >= 0) {
        // The combo box's items again, without the deleted name.
        std::vector<std::string> names;
        for (int32_t i = 0, n = plat_ui_item_count(combo); i < n; ++i)
            if (i != at) {
                char buf[258];
                plat_ui_item_text(combo, i, buf, sizeof buf);
                names.emplace_back(buf);
            }
        plat_ui_reset_items(combo);
        for (const std::string &n : names)
            plat_ui_add_item(combo, n.c_str());
    }
    filling = true;
    if (plat_ui_item_count(combo) > 0)
        plat_ui_select(combo, 0);
    else
        plat_ui_set_text(combo, "");
    // The fields show the entry now chosen, so that leaving never stores the deleted one's
    // fields under another name.
    show_host(s, page, true);
    filling = false;
}

uint32_t help_context(int32_t control)
{
    switch (control) {
    case 401: return 2000;
    case 310:
    case host_combo_box: return 2001;
    case 302:
    case user_field: return 2002;
    case 402:
    case password_choice: return 2003;
    case 403:
    case password_field: return 2004;
    case delete_host_button: return 2005;
    default: return 0;
    }
}

void command(state &s, plat_hwnd page, int32_t id, int32_t code)
{
    switch (id) {
    case host_combo_box:
        if (code == PLAT_UI_CHOICE)
            show_host(s, page, true);
        else if (code == PLAT_UI_CHANGE && !filling)
            mark_changed(page);
        return;
    case user_field:
        if (code == PLAT_UI_CHANGE && !filling)
            mark_changed(page);
        return;
    case password_choice:
        if (code == PLAT_UI_CHOICE && !filling)
            choose_setting(page);
        return;
    case delete_host_button:
        if (code == PLAT_UI_CLICKED)
            delete_shown(s, page);
        return;
    default:
        return;
    }
}

// What the password field tells the page.
void field_marks(plat_hwnd page, bool now_changed)
{
    if (filling)
        return;
    // The field's marks move the sheet's Apply; the page's own flag, once set by an edit,
    // stays until the page is shown again, so that leaving still checks the entry.
    if (now_changed)
        changed = true;
    plat_ui_page_changed(page, now_changed ? 1 : 0);
}

void field_hands_over(plat_hwnd, const secret &text) { typed = text; }

} // namespace

void forget_host_page()
{
    typed.clear();
    wipe(&working, sizeof working);
    changed = false;
    filling = false;
    forget_password_fields();
}

intptr_t host_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t)
{
    state &s = the_state();
    switch (msg) {
    case PLAT_UI_INIT:
        set_password_hooks({field_marks, field_hands_over});
        fill(s, page);
        return 1;
    case PLAT_UI_COMMAND:
        command(s, page, PLAT_UI_COMMAND_ID(wparam), PLAT_UI_COMMAND_CODE(wparam));
        return 0;
    case PLAT_UI_HELP:
        if (const uint32_t context = help_context(static_cast<int32_t>(wparam)); context != 0)
            plat_ui_help_popup(page, nullptr, context);
        return 1;
    case PLAT_UI_NOTIFY:
        switch (wparam) {
        case PLAT_UI_PSN_SETACTIVE:
            fill(s, page);
            changed = false;
            filling = false;
            return 0;
        case PLAT_UI_PSN_KILLACTIVE:
            return leave(s, page) ? 1 : 0;
        case PLAT_UI_PSN_APPLY:
            page_apply(s, 2, page);
            changed = false;
            plat_ui_page_changed(page, 0);
            return 0;
        case PLAT_UI_PSN_HELP:
            open_help_contents(page);
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

} // namespace linkset
