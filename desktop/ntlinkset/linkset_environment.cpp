// The Environment page: the variables as lines name=value, a chosen line edited in the
// value combo box by its variable's rule, Set and Clear, the values collected into the block
// when the page is left, the per-user box, the settings-file buttons, and Apply.
#include "linkset_shell.h"
#include "linkset_texts.h"
#include "linkset_vars.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace linkset {

namespace {

// The buffer starts zeroed, so a call that writes nothing gives an empty name, which fill and
// refresh_server_line pass over.
std::string name_of(const state &s, const variable &v)
{
    char buf[64] = {};
    plat_ui_load_string(s.names, v.number, buf, sizeof buf);
    return buf;
}

// The variable's row by name, without regard to case; null for a name the table lacks.
const variable *row_of(const state &s, std::string_view name)
{
    // Names live in the string resource and not in the table, so each row's name is loaded for the
    // comparison, and the first match wins.
    for (const variable &v : variables)
        if (same_name(name_of(s, v), name))
            return &v;
    return nullptr;
}

// The text a line shows for a variable. The block is used without a test, so callers must know
// that s.block is not null, as fill and refresh_server_line do.
std::string value_in_block(const state &s, const variable &v)
{
    inetlogin &b = *s.block;
    switch (v.kind) {
    case var_kind::client_locale:
        return std::string(client_locale(s));
    case var_kind::db_locale:
        return std::string(db_locale(s));
    case var_kind::yes_no_byte:
    case var_kind::yes_no: {
        // Only the first byte counts for both yes/no kinds. A zero byte becomes an empty text and
        // not a one-character string holding a zero.
        const char c = *v.field(b);
        return c != '\0' ? std::string(1, c) : std::string();
    }
    default: {
        const char *f = v.field(b);
        // The limit plus one is the same field size that collect gives to put_cut, so a field
        // filled to its end without a terminator is not read past.
        return std::string(f, strnlen(f, static_cast<size_t>(v.limit) + 1));
    }
    }
}

// The text of one list line, or an empty string when the list answers with a negative length.
std::string item(plat_hwnd list, int32_t index)
{
    // The list gives no length: the room grows until the text fits with room to spare.
    std::string out(1024, '\0');
    for (;;) {
        const int32_t n = plat_ui_item_text(list, index, out.data(), static_cast<int32_t>(out.size()));
        if (n < 0)
            return {};
        // A text that just fills the buffer may have been cut, so it is asked for again: with 1024
        // bytes a length of 1022 is accepted, while 1023 goes round again with 2048.
        if (static_cast<size_t>(n) + 1 < out.size()) {
            out.resize(static_cast<size_t>(n));
            return out;
        }
        out.resize(out.size() * 2);
    }
}

// Edits on this page live only in the list control until collect runs, so this is how the other
// functions get at the current values.
std::vector<std::string> lines_of(plat_hwnd page)
{
    const plat_hwnd list = plat_ui_item(page, variable_list);
    std::vector<std::string> out;
    for (int32_t i = 0, n = plat_ui_item_count(list); i < n; ++i)
        out.push_back(item(list, i));
    return out;
}

void put_lines(plat_hwnd page, const std::vector<std::string> &lines)
{
    const plat_hwnd list = plat_ui_item(page, variable_list);
    plat_ui_reset_items(list);
    for (const std::string &l : lines)
        plat_ui_add_item(list, l.c_str());
}

// The index of the line of a name: the line that begins with the name and an equals sign.
int32_t line_of(const std::vector<std::string> &lines, std::string_view name)
{
    // Only the text before the first equals sign is compared, so a value may hold one itself:
    // "A=b=c" is the line of A.
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t eq = lines[i].find('=');
        if (eq != std::string::npos && same_name(std::string_view(lines[i]).substr(0, eq), name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

void no_memory_box(const state &s, plat_hwnd page) { message(s, page, no_memory, PLAT_UI_MB_OK | PLAT_UI_MB_STOP); }

// The placeholder put in the name field is the text set_line compares with, so Set and Clear do
// nothing until a line is chosen again.
void reset_edit_fields(const state &s, plat_hwnd page)
{
    plat_ui_set_text(plat_ui_item(page, variable_name), text_of(s, no_variable_chosen).c_str());
    plat_ui_set_text(plat_ui_item(page, variable_value), "");
}

// Rebuilds every line from the block, so edits not yet collected are lost. It takes only the page
// because it also serves as the s.refill_environment hook.
void fill(plat_hwnd page)
{
    state &s = the_state();
    if (s.block == nullptr)
        return;
    try {
        // The lines are gathered before put_lines empties the list, so running out of memory here
        // leaves the old lines standing.
        std::vector<std::string> lines;
        for (const variable &v : variables) {
            const std::string name = name_of(s, v);
            if (!name.empty())
                lines.push_back(name + "=" + value_in_block(s, v));
        }
        put_lines(page, lines);
    } catch (const std::bad_alloc &) {
        no_memory_box(s, page);
    }
    plat_ui_set_check(plat_ui_item(page, per_user_box), s.scope == "CU" ? 1 : 0);
}

// A line chosen: its name and value in the fields, the combo set by the variable's rule.
void choose_line(state &s, plat_hwnd page)
{
    const plat_hwnd list = plat_ui_item(page, variable_list);
    const int32_t at = plat_ui_selection(list);
    if (at < 0)
        return;
    const std::string line = item(list, at);
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return;
    const std::string name = line.substr(0, eq);
    const plat_hwnd combo = plat_ui_item(page, variable_value);
    plat_ui_set_text(plat_ui_item(page, variable_name), name.c_str());
    // For a line such as "NAME=" this points at the terminator, which gives an empty value.
    plat_ui_set_text(combo, line.c_str() + eq + 1);
    // The rule of the line chosen before is undone first, because a name without a row returns
    // below and keeps these plain settings.
    plat_ui_reset_items(combo);
    plat_ui_set_limit(combo, 0);
    plat_ui_set_readonly(combo, 0);
    const variable *v = row_of(s, name);
    if (v == nullptr)
        return;
    plat_ui_set_readonly(combo, v->read_only ? 1 : 0);
    plat_ui_set_limit(combo, v->limit);
    if (v->kind == var_kind::server_names) {
        for (size_t i : live_servers(s))
            add_once(combo, s.servers[i].name);
    } else if (v->values != nullptr) {
        std::string_view rest(v->values);
        // Only values that end in a semicolon are offered: "a;b;" gives a and b, while "a;b" would
        // give a alone.
        for (size_t semi = rest.find(';'); semi != std::string_view::npos; semi = rest.find(';')) {
            add_once(combo, std::string(rest.substr(0, semi)).c_str());
            rest.remove_prefix(semi + 1);
        }
    }
}

// Set (and Clear, with an empty value): the name's line replaced by name=value.
void set_line(state &s, plat_hwnd page, bool clear)
{
    const std::string name = text_in(page, variable_name);
    if (name == text_of(s, no_variable_chosen))
        return;
    try {
        const std::string value = clear ? std::string() : text_in(page, variable_value);
        std::vector<std::string> lines = lines_of(page);
        // The old line is removed and the new one goes to the end: setting A to 3 in "A=1", "B=2"
        // gives "B=2", "A=3". A name without a line is simply added.
        if (const int32_t at = line_of(lines, name); at >= 0)
            lines.erase(lines.begin() + at);
        lines.push_back(name + "=" + value);
        put_lines(page, lines);
    } catch (const std::bad_alloc &) {
        no_memory_box(s, page);
        return;
    }
    // Reached only on success, so after a memory failure the typed value is still in the field.
    // The block is not touched here; collect does that.
    reset_edit_fields(s, page);
    plat_ui_page_changed(page, 1);
}

// Leaving the page: every variable that has a line takes its value into the block.
void collect(state &s, plat_hwnd page)
{
    if (s.block == nullptr)
        return;
    try {
        const std::vector<std::string> lines = lines_of(page);
        // The found flag tells a missing line from an empty value: "NAME=" empties a text field,
        // while no line at all leaves the field as it was.
        const auto value_of = [&](const variable &v, bool &found) {
            const int32_t at = line_of(lines, name_of(s, v));
            found = at >= 0;
            return found ? lines[static_cast<size_t>(at)].substr(lines[static_cast<size_t>(at)].find('=') + 1)
                         : std::string();
        };
        // The locale texts first: the block is resized behind the record to hold them.
        std::string client(client_locale(s)), db(db_locale(s));
        for (const variable &v : variables) {
            bool found = false;
            if (v.kind == var_kind::client_locale) {
                if (std::string t = value_of(v, found); found)
                    client = t;
            } else if (v.kind == var_kind::db_locale) {
                if (std::string t = value_of(v, found); found)
                    db = t;
            }
        }
        // A failure returns before any other field is written, so the block is not left half
        // collected.
        if (!set_locales(s, client, db)) {
            no_memory_box(s, page);
            return;
        }
        // Taken only now, because set_locales resizes the block and may move it, which would leave
        // an earlier reference dangling.
        inetlogin &b = *s.block;
        for (const variable &v : variables) {
            bool found = false;
            const std::string t = value_of(v, found);
            if (!found)
                continue;
            switch (v.kind) {
            case var_kind::client_locale:
            case var_kind::db_locale:
                break;
            // Anything that does not begin with y or Y is stored as n, so "Yes" gives y and a
            // cleared line gives n. This kind is a single byte without a terminator.
            case var_kind::yes_no_byte:
                *v.field(b) = !t.empty() && (t[0] == 'y' || t[0] == 'Y') ? 'y' : 'n';
                break;
            // Same rule as above, but this field is a text and needs room for two bytes.
            case var_kind::yes_no: {
                char *f = v.field(b);
                f[0] = !t.empty() && (t[0] == 'y' || t[0] == 'Y') ? 'y' : 'n';
                f[1] = '\0';
                break;
            }
            default:
                // The field holds the limit plus a terminator; put_cut is given that whole size.
                put_cut(v.field(b), static_cast<size_t>(v.limit) + 1, t);
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        no_memory_box(s, page);
        return;
    }
    // The server list is read again only when the sqlhosts value differs from the one it was
    // listed for. While protocols_unsaved is set, as after reading a settings file, the lists in
    // memory are kept. The new value is remembered only if relisting succeeds, so a failure is
    // tried again at the next collect.
    const std::string sqlhosts(s.block->velmortasqlhosts, strnlen(s.block->velmortasqlhosts, sizeof s.block->velmortasqlhosts));
    if (sqlhosts != s.listed_sqlhosts && !s.protocols_unsaved && relist_servers(s, page))
        s.listed_sqlhosts = sqlhosts;
}

// VELMORTASERVER changed on the Server Information page: its line shows the block's value.
void refresh_server_line(state &s, plat_hwnd page)
{
    if (s.block == nullptr)
        return;
    for (const variable &v : variables) {
        if (v.kind != var_kind::server_names)
            continue;
        const std::string name = name_of(s, v);
        if (name.empty())
            return;
        try {
            // Only this one line is replaced, in its place, so edits to other lines that are not
            // yet collected survive.
            std::vector<std::string> lines = lines_of(page);
            const std::string line = name + "=" + value_in_block(s, v);
            if (const int32_t at = line_of(lines, name); at >= 0)
                lines[static_cast<size_t>(at)] = line;
            else
                lines.push_back(line);
            put_lines(page, lines);
        } catch (const std::bad_alloc &) {
            no_memory_box(s, page);
            return;
        }
    }
    plat_ui_page_changed(page, 1);
}

// The default server is looked up in the block and not in the list, so an edit counts only once
// collect has run. Any answer but OK returns with the page still marked changed.
void apply(state &s, plat_hwnd page)
{
    if (s.block != nullptr && s.block->velmortaserver[0] == '\0' &&
        message(s, page, no_default_server, PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_QUESTION) != PLAT_UI_IDOK)
        return;
    page_apply(s, 0, page);
    plat_ui_page_changed(page, 0);
}

// The help context of a control; for 0 the caller opens no popup.
uint32_t help_context(int32_t control)
{
    switch (control) {
    case 201:
    case variable_list:
        return 2020;
    case 203:
        return 2021;
    case variable_name:
        return 2022;
    case variable_value:
        return 2023;
    case set_button:
        return 2024;
    case clear_button:
        return 2025;
    case 208:
        return 2026;
    case read_file_button:
        return 2027;
    case write_file_button:
        return 2028;
    default:
        return 0;
    }
}

void command(state &s, plat_hwnd page, int32_t id, int32_t code)
{
    switch (id) {
    case variable_list:
        if (code == PLAT_UI_CHOICE)
            choose_line(s, page);
        return;
    case set_button:
    case clear_button:
        if (code == PLAT_UI_CLICKED)
            set_line(s, page, id == clear_button);
        return;
    case read_file_button:
        // Only a result of 0 rebuilds the lines from the block; any other leaves the list and its
        // edits alone.
        if (code == PLAT_UI_CLICKED && settings_file_reader()(s, std::string(), page) == 0) {
            fill(page);
            plat_ui_page_changed(page, 1);
        }
        return;
    case write_file_button:
        if (code != PLAT_UI_CLICKED)
            return;
        // The writer is handed the state and not the list, so the edited lines must reach the
        // block first or the file would lack them.
        collect(s, page);
        if (settings_file_writer()(s, page) == 0) {
            message(s, page, file_written, PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION);
            plat_ui_page_changed(page, 0);
        }
        return;
    case per_user_box:
        if (code == PLAT_UI_CLICKED) {
            // The scope changes at once, without waiting for Apply; marking the page changed is
            // what lets it be applied.
            s.scope = plat_ui_get_check(plat_ui_item(page, per_user_box)) != 0 ? "CU" : "LM";
            plat_ui_page_changed(page, 1);
        }
        return;
    default:
        return;
    }
}

} // namespace

intptr_t environment_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t)
{
    state &s = the_state();
    switch (msg) {
    case PLAT_UI_INIT:
        // The page handle and the refill hook go into the shared state, since fill itself cannot
        // be named outside this file.
        s.environment_page = page;
        s.refill_environment = fill;
        fill(page);
        reset_edit_fields(s, page);
        return 1;
    case refresh_message:
        refresh_server_line(s, page);
        return 1;
    case PLAT_UI_FILEHELP:
        open_file_help(s, page);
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
            // A one-time request: the flag is cleared as it is honoured, so later visits do not
            // mark the page again.
            if (s.mark_when_shown) {
                s.mark_when_shown = false;
                plat_ui_page_changed(page, 1);
            }
            return 0;
        // Collecting here brings the edits into the block, where the other pages and apply look
        // for them.
        case PLAT_UI_PSN_KILLACTIVE:
            collect(s, page);
            return 0;
        case PLAT_UI_PSN_APPLY:
            apply(s, page);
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
