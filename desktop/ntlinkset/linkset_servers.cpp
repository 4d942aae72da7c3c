// The Server Information page: the server entries shown and edited one at a time, the entry
// validated and stored in memory whenever the page is left, the default server, and deletes
// that act on the registry at once.
#include "linkset_shell.h"
#include "linkset_texts.h"

#include <cstring>
#include <string>

namespace linkset {

namespace {

// The entry the page's fields mirror, and whether the page is being filled (its
// notifications then mark nothing changed).
SqlHostsEntry working{};
bool filling = false;

bool standard(const state &s) { return s.set != CFGREG_SET_ALTERNATIVE; }

// The entry of the server combo box's text shown in the fields.
void show_selected(state &s, plat_hwnd page)
{
    const bool was = filling;
    filling = true;
    put_cut(s.current_server, sizeof s.current_server, text_in(page, server_combo, sizeof s.current_server));
    if (const SqlHostsEntry *e = live_server(s, view(s.current_server)); e != nullptr)
        working = *e;
    else {
        working = SqlHostsEntry{};
        working.size = sizeof working;
    }
    plat_ui_set_text(plat_ui_item(page, host_combo), working.host);
    plat_ui_set_text(plat_ui_item(page, service_field), working.service);
    plat_ui_set_text(plat_ui_item(page, options_field), working.options);
    const plat_hwnd protocol = plat_ui_item(page, protocol_combo);
    const int32_t at = plat_ui_find_item(protocol, working.protocol);
    plat_ui_select(protocol, at);
    if (at < 0)
        plat_ui_set_text(protocol, "");
    filling = was;
}

void server_names(state &s, plat_hwnd page)
{
    const plat_hwnd combo = plat_ui_item(page, server_combo);
    plat_ui_reset_items(combo);
    for (size_t i : live_servers(s))
        add_once(combo, s.servers[i].name);
    int32_t at = plat_ui_find_item(combo, s.current_server);
    if (at < 0 && plat_ui_item_count(combo) > 0)
        at = 0;
    if (at >= 0)
        plat_ui_select(combo, at);
}

void fill(state &s, plat_hwnd page)
{
    filling = true;
    server_names(s, page);
    const plat_hwnd hosts = plat_ui_item(page, host_combo);
    plat_ui_reset_items(hosts);
    for (size_t i = 0; i < s.hosts.size(); ++i)
        if (!s.host_deleted[i])
            add_once(hosts, s.hosts[i].host);
    const plat_hwnd protocols = plat_ui_item(page, protocol_combo);
    plat_ui_reset_items(protocols);
    for (const std::string &p : s.protocols)
        add_once(protocols, p.c_str());
    show_selected(s, page);
    filling = false;
}

// Leaving the page: the fields make the working entry, which must be complete; it updates
// the live entry of its name or, asked, becomes a new one.  True when the page stays.
bool leave(state &s, plat_hwnd page)
{
    SqlHostsEntry e{};
    e.size = sizeof e;
    put_cut(e.name, sizeof e.name, text_in(page, server_combo, sizeof e.name));
    put_cut(e.host, sizeof e.host, text_in(page, host_combo, sizeof e.host));
    put_cut(e.service, sizeof e.service, text_in(page, service_field, sizeof e.service));
    put_cut(e.options, sizeof e.options, text_in(page, options_field, sizeof e.options));
    put_cut(e.protocol, sizeof e.protocol, text_in(page, protocol_combo, sizeof e.protocol));
    working = e;
    // Every system here is of the NT family, where the named-pipe protocols work.
    if (e.name[0] == '\0' || e.host[0] == '\0' || e.service[0] == '\0' || e.protocol[0] == '\0') {
        message(s, page, server_fields_missing, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return true;
    }
    put_cut(s.current_server, sizeof s.current_server, view(e.name));
    put_cut(s.current_host, sizeof s.current_host, view(e.host));
    if (SqlHostsEntry *live = live_server(s, view(e.name)); live != nullptr) {
        // The stored name is kept: the registry names its entries as they were written.
        std::memcpy(e.name, live->name, sizeof e.name);
        *live = e;
        return false;
    }
    const uint32_t question = standard(s) ? server_add_question : server_add_question_alt;
    if (message(s, page, question, PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_QUESTION) != PLAT_UI_IDOK)
        return false;
    for (size_t i = 0; i < s.servers.size(); ++i)
        if (s.server_deleted[i]) {
            s.servers[i] = e;
            s.server_deleted[i] = false;
            ++s.server_live;
            return false;
        }
    if (s.servers.size() >= static_cast<size_t>(max_entries)) {
        message(s, page, no_memory, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return true;
    }
    s.servers.push_back(e);
    ++s.server_live;
    const plat_hwnd combo = plat_ui_item(page, server_combo);
    plat_ui_select(combo, plat_ui_add_item(combo, e.name));
    return false;
}

void make_default(state &s, plat_hwnd page)
{
    if (s.block == nullptr)
        return;
    put_cut(s.block->velmortaserver, sizeof s.block->velmortaserver,
            text_in(page, server_combo, sizeof s.block->velmortaserver));
    if (s.environment_page != 0)
        plat_ui_send(s.environment_page, refresh_message, 0, 0);
}

void delete_shown(state &s, plat_hwnd page)
{
    if (s.protocols_unsaved) {
        message(s, page, protocols_not_stored, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return;
    }
    char name[129];
    put_cut(name, sizeof name, text_in(page, server_combo, sizeof name));
    const uint32_t question = standard(s) ? server_delete_question : server_delete_question_alt;
    if (message(s, page, question, PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_QUESTION) != PLAT_UI_IDOK)
        return;
    if (delete_server(s, name, page) != 0)
        return;
    // The name fills the text's "%s" as it is: it is never a format of its own.
    std::string told = text_of(s, standard(s) ? server_deleted_text : server_deleted_text_alt);
    if (const size_t at = told.find("%s"); at != std::string::npos)
        told.replace(at, 2, name);
    plat_ui_message_box(page, told.c_str(), text_of(s, box_title).c_str(), PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION);
    if (SqlHostsEntry *live = live_server(s, name); live != nullptr) {
        s.server_deleted[static_cast<size_t>(live - s.servers.data())] = true;
        --s.server_live;
    }
    const plat_hwnd combo = plat_ui_item(page, server_combo);
    filling = true;
    server_names(s, page);
    if (plat_ui_item_count(combo) > 0)
        plat_ui_select(combo, 0);
    else
        plat_ui_set_text(combo, "");
    // The fields show the entry now chosen, so that leaving never stores the deleted one's
    // fields under another name.
    show_selected(s, page);
    filling = false;
}

uint32_t help_context(int32_t control)
{
    switch (control) {
    case 316: return 2010;
    case 304:
    case server_combo: return 2011;
    case 306:
    case host_combo: return 2012;
    case 315:
    case protocol_combo: return 2013;
    case 308:
    case service_field: return 2014;
    case 320:
    case options_field: return 2015;
    case make_default_button: return 2016;
    case delete_server_button: return 2017;
    default: return 0;
    }
}

void command(state &s, plat_hwnd page, int32_t id, int32_t code)
{
    const auto changed = [&] {
        if (!filling)
            plat_ui_page_changed(page, 1);
    };
    switch (id) {
    case server_combo:
        if (code == PLAT_UI_CHOICE)
            show_selected(s, page);
        else if (code == PLAT_UI_CHANGE)
            changed();
        return;
    case host_combo:
        if (code == PLAT_UI_CHANGE || code == PLAT_UI_CHOICE)
            changed();
        return;
    case protocol_combo:
        if (code == PLAT_UI_CHOICE)
            changed();
        return;
    case service_field:
    case options_field:
        if (code == PLAT_UI_CHANGE)
            changed();
        return;
    case make_default_button:
        if (code == PLAT_UI_CLICKED)
            make_default(s, page);
        return;
    case delete_server_button:
        if (code == PLAT_UI_CLICKED)
            delete_shown(s, page);
        return;
    default:
        return;
    }
}

} // namespace

intptr_t server_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t)
{
    state &s = the_state();
    switch (msg) {
    case PLAT_UI_INIT:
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
            return 0;
        case PLAT_UI_PSN_KILLACTIVE:
            return leave(s, page) ? 1 : 0;
        case PLAT_UI_PSN_APPLY:
            page_apply(s, 1, page);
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
