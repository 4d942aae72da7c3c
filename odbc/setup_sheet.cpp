// The setup and connection sheets and their pages on the dialog model: the field checks, the
// server list of the registry library, the protocol list, the environment page with its
// fetch-buffer rule, the advanced page's switches, the about page; the help context of each
// field (its control number times ten) goes to the help call, there being no help file.
#include "setup_sheet.h"

#include "connstr.h"
#include "dsn.h"

#include "cfgreg.h"
#include "net/srvdir.h"
#include "vlmenv.h"

#include <odbcinst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli_sheet_pages {

#if defined(CLI_WIDE)
// Loaded by run_sheet only when the caller's parameter block brings no resource module of its own.
constexpr const char *resource_library = "odbcresw.dll";
#else
constexpr const char *resource_library = "odbcres.dll";
#endif
constexpr const char *help_file = "odbcdrv.hlp";
// The read limit lies above the largest maximum in the rules table (260), so an entry that is too
// long arrives long enough to be refused by cli_dlg_get_field instead of being cut to a length
// that passes.
constexpr int32_t read_max = 524;
constexpr int32_t edit_max = 512;
constexpr int32_t fetch_low = 4096;
constexpr int32_t fetch_high = 32767;
// The msg_ numbers are positive here; cli_dlg_message negates them before it asks for the text.
constexpr int32_t msg_caption = 11333;
constexpr int32_t msg_name_in_use = 11335;
constexpr int32_t msg_field = 11349;
constexpr int32_t msg_separator = 11350;
constexpr int32_t msg_too_long = 11351;
constexpr int32_t msg_fetch_size = 11025;
constexpr const char *default_locale = "en_US.CP1252";
constexpr const char *notice_text = "Velmorta Software, Inc.  This driver connects ODBC programs to Velmorta servers.";
#if defined(CLI_WIDE)
constexpr const char *version_text = " 3.80.0000 2.70.TC1  ";
#else
constexpr const char *version_text = " 3.34.0000 2.70.TC1  ";
#endif

// Overwrites a text that may hold a password. The writes go through a volatile pointer so that the
// compiler can't drop them as dead stores, and they come before clear() because the loop needs the
// old size.
void wipe(std::string &s)
{
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// The page's data is the lparam that each page procedure stores on PLAT_UI_INIT, so this holds for
// the messages after that one.
cli_sheetparam *param_of(plat_hwnd page) { return reinterpret_cast<cli_sheetparam *>(plat_ui_get_data(page)); }

// A control's text, at most `max` characters.
std::string text_of(plat_hwnd page, int32_t id, int32_t max = read_max)
{
    // Four bytes are kept for each character, and one for the NUL. With max 12 the buffer is 49
    // bytes, so up to 48 single-byte characters can come back; that is how env_leave can see an
    // entry longer than 12.
    std::vector<char> buf(static_cast<size_t>(max) * 4 + 1, '\0');
    plat_ui_get_text(plat_ui_item(page, id), buf.data(), static_cast<int32_t>(buf.size()));
    std::string out(buf.data());
    // The control may be the password field, so the raw buffer is overwritten too; the caller
    // wipes the returned string where that matters.
    volatile char *p = buf.data();
    for (size_t i = 0; i < buf.size(); ++i)
        p[i] = 0;
    return out;
}

void show(plat_hwnd page, int32_t id, const cli_char *field)
{
    // The narrow copy is wiped after use because the password field is shown through here as well.
    std::string t = cli_text_narrow(field);
    plat_ui_set_text(plat_ui_item(page, id), t.c_str());
    wipe(t);
}

// Marks unsaved work in two places, the parameter block and the sheet itself. The apply branch of
// dsn_proc resets both together.
void changed(plat_hwnd page)
{
    if (cli_sheetparam *p = param_of(page); p != nullptr)
        p->pending_change = 1;
    plat_ui_page_changed(page, 1);
}

// The settings field a control stands for, its room and present bit.
struct field_ref {
    cli_char *text;
    // Counted in cli_char units, not bytes, so clearing a field takes cap * sizeof(cli_char).
    size_t cap;
    uint32_t bit;
};
field_ref field_of(cli_connattrs *s, int32_t id)
{
// A macro and not a function, because sizeof must see the array member itself; passed as a
// pointer, the array would lose its length.
#define CLI_FIELD(f, b) field_ref{s->f, sizeof s->f / sizeof(cli_char), b}
    switch (id) {
    case CLI_ID_DSN: return CLI_FIELD(dsn, CLI_KW_DSN);
    case CLI_ID_DESCRIPTION: return CLI_FIELD(description, CLI_KW_DESCRIPTION);
    case CLI_ID_SERVER: return CLI_FIELD(server, CLI_KW_SERVER);
    case CLI_ID_HOST: return CLI_FIELD(host, CLI_KW_HOST);
    case CLI_ID_SERVICE: return CLI_FIELD(service, CLI_KW_SERVICE);
    case CLI_ID_PROTOCOL: return CLI_FIELD(protocol, CLI_KW_PROTOCOL);
    case CLI_ID_OPTIONS: return CLI_FIELD(options, CLI_KW_OPTIONS);
    case CLI_ID_DATABASE: return CLI_FIELD(database, CLI_KW_DATABASE);
    case CLI_ID_UID: return CLI_FIELD(uid, CLI_KW_UID);
    case CLI_ID_PWD: return CLI_FIELD(pwd, CLI_KW_PWD);
    case CLI_ID_CLIENT_LOCALE: return CLI_FIELD(client_locale, CLI_KW_CLIENT_LOCALE);
    case CLI_ID_DB_LOCALE: return CLI_FIELD(db_locale, CLI_KW_DB_LOCALE);
    case CLI_ID_XLAT_DLL: return CLI_FIELD(translation_dll, CLI_KW_TRANSLATIONDLL);
    case CLI_ID_XLAT_OPTION: return CLI_FIELD(translation_option, CLI_KW_TRANSLATIONOPTION);
    // A null text marks a control without a settings field. take and store_if_changed test for it;
    // read_connection_fields and test_button use the result directly, so an id added to their
    // lists needs a case here.
    default: return field_ref{nullptr, 0, 0};
    }
#undef CLI_FIELD
}

// The field checks of a control: field-name message, maximum characters, required.
struct field_rule {
    int32_t id;
    int32_t message;
    int32_t max;
    int32_t required;
};
// Each control that field_of knows has a row here, and take needs both. A new field therefore goes
// into both places, or take returns -1 for it without showing a message.
constexpr field_rule rules[] = {
    {CLI_ID_DSN, 11336, 127, 1},          {CLI_ID_DESCRIPTION, 11339, 259, 0}, {CLI_ID_SERVER, 11343, 128, 1},
    {CLI_ID_HOST, 11344, 260, 1},         {CLI_ID_SERVICE, 11340, 128, 1},     {CLI_ID_PROTOCOL, 11341, 128, 1},
    {CLI_ID_OPTIONS, 11338, 256, 0},      {CLI_ID_DATABASE, 11339, 259, 1},    {CLI_ID_UID, 11337, 32, 0},
    {CLI_ID_PWD, 11338, 128, 0},          {CLI_ID_CLIENT_LOCALE, 11345, 259, 0}, {CLI_ID_DB_LOCALE, 11346, 259, 0},
    {CLI_ID_XLAT_DLL, 11347, 259, 0},     {CLI_ID_XLAT_OPTION, 11348, 128, 0},
};
const field_rule *rule_of(int32_t id)
{
    for (const field_rule &r : rules)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Checks and takes a control into its setting, the present bit set when `with_bit`: 0 or -1.
int32_t take(plat_hwnd page, cli_sheetparam *p, int32_t id, bool with_bit)
{
    const field_rule *r = rule_of(id);
    field_ref f = field_of(p->settings, id);
    if (r == nullptr || f.text == nullptr)
        return -1;
    // The message to the user is shown inside cli_dlg_get_field, so callers of take only have to
    // stop.
    if (cli_dlg_get_field(page, id, r->message, r->max, r->required, p, f.text, f.cap) != 0)
        return -1;
    // The bit is set for an optional field that was left empty too: it records that the page has
    // taken the field, not that there is text in it.
    if (with_bit)
        p->settings->present |= f.bit;
    return 0;
}

// A text into a settings field when it differs, with its bit; true when it changed.
bool store_if_changed(cli_connattrs *s, int32_t id, const std::string &text)
{
    field_ref f = field_of(s, id);
    if (f.text == nullptr)
        return false;
    std::string old = cli_text_narrow(f.text);
    const bool differs = old != text;
    // The old value can be the stored password, so the copy made for the comparison is wiped.
    wipe(old);
    if (differs) {
        // The whole field is zeroed first, so that no tail of a longer old value stays behind a
        // shorter new one.
        std::memset(f.text, 0, f.cap * sizeof(cli_char));
        cli_text_from_narrow(f.text, f.cap, text.c_str());
        s->present |= f.bit;
    }
    return differs;
}

void set_ascii(cli_char *field, size_t cap, const char *text) { cli_text_set_ascii(field, cap, text); }

// The help context of a control: its number times ten; a label shares its field's.
uint32_t help_context(int32_t id)
{
    // Indexed by label number minus 1701, so the order must follow the labels: 1701 is the data
    // source name's label, and 1717 the last of the 17 entries. A further label needs both an
    // entry here and a wider range in the test below.
    static const int32_t label_fields[] = {CLI_ID_DSN,        CLI_ID_DESCRIPTION,   CLI_ID_SERVER,   CLI_ID_HOST,
                                           CLI_ID_SERVICE,    CLI_ID_PROTOCOL,      CLI_ID_OPTIONS,  CLI_ID_DATABASE,
                                           CLI_ID_UID,        CLI_ID_PWD,           CLI_ID_CLIENT_LOCALE,
                                           CLI_ID_DB_LOCALE,  CLI_ID_SERVER_LOCALE, CLI_ID_XLAT_DLL,
                                           CLI_ID_XLAT_OPTION, CLI_ID_CURSOR,       CLI_ID_EXACT};
    if (id >= 1701 && id <= 1717)
        return static_cast<uint32_t>(label_fields[id - 1701]) * 10u;
    // The fetch size's label lies outside the run of 1701 to 1717 and is mapped by itself.
    if (id == 1721)
        return static_cast<uint32_t>(CLI_ID_FETCH_SIZE) * 10u;
    return static_cast<uint32_t>(id) * 10u;
}

intptr_t help(plat_hwnd page, uintptr_t id)
{
    plat_ui_help_contents(page, help_file, help_context(static_cast<int32_t>(id)));
    return 1;
}

std::string resource_text(cli_sheetparam *p, uint32_t number)
{
    // Zeroed, so the text is empty if the load writes nothing. Longer resource texts are limited
    // to what fits in 512 bytes.
    char buf[512] = {};
    plat_ui_load_string(p != nullptr ? p->resources : nullptr, number, buf, sizeof buf);
    return buf;
}

// The two-entry boxes of the environment page hold texts such as "0 - Close" and "1 - Preserve",
// so the first character alone tells the choice. rfind from position 0 tests only the start of the
// text.
bool starts_with_one(plat_hwnd page, int32_t id) { return text_of(page, id, 8).rfind('1', 0) == 0; }

// ---- data source page -------------------------------------------------------------------

intptr_t dsn_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    // The name field is shown and checked only when the parameter block has name_field set; the
    // description is handled in both cases. Leaving the page moves the controls into the settings,
    // and apply then hands those settings to the write action, so the fields must have been taken
    // before apply.
    switch (msg) {
    case PLAT_UI_INIT: {
        auto *p = reinterpret_cast<cli_sheetparam *>(lparam);
        plat_ui_set_data(page, lparam);
        cli_connattrs *s = p->settings;
        if (p->driver != nullptr)
            CLI_SET(s->driver, p->driver, SQL_NTS);
        if (p->name_field != 0)
            show(page, CLI_ID_DSN, s->dsn);
        show(page, CLI_ID_DESCRIPTION, s->description);
        return 1;
    }
    case PLAT_UI_COMMAND:
        if (PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CHANGE)
            changed(page);
        return 0;
    case PLAT_UI_HELP:
        return help(page, wparam);
    case PLAT_UI_NOTIFY: {
        cli_sheetparam *p = param_of(page);
        // A result of 1 reports that a field was refused. The name is checked first, and the
        // description is not looked at when the name fails.
        if (wparam == PLAT_UI_PSN_KILLACTIVE) {
            if (p->name_field != 0 && take(page, p, CLI_ID_DSN, true) != 0)
                return 1;
            return take(page, p, CLI_ID_DESCRIPTION, false) != 0 ? 1 : 0;
        }
        // Of the page procedures only this one acts on apply, so the settings of all pages are
        // written from one place.
        if (wparam == PLAT_UI_PSN_APPLY) {
            cli_sheet_action(page, p, p->settings, CLI_ACT_WRITE);
            p->pending_change = 0;
            plat_ui_page_changed(page, 0);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ---- connection page --------------------------------------------------------------------

// The server names of the registry library (NUL-separated narrow texts).
std::vector<std::string> registry_servers()
{
    std::vector<std::string> out;
    const char *machine = vlm_getenv("VELMORTASQLHOSTS");
    if (machine == nullptr)
        machine = "";
    uint32_t size = 0;
    int32_t count = 0;
    // The first call passes no buffer and only learns the size needed; the second fills a buffer
    // of that size. An error or a size of 0 gives an empty list, which conn_init takes as no
    // registry entries.
    if (VelmRegSqlHostsEnum(machine, CFGREG_SET_STANDARD, nullptr, &size, &count) != 0 || size == 0)
        return out;
    // The extra zero byte ends the list even when the texts fill the whole size, so the walk below
    // can't run past the buffer.
    std::vector<char> buf(size + 1, '\0');
    if (VelmRegSqlHostsEnum(machine, CFGREG_SET_STANDARD, buf.data(), &size, &count) != 0)
        return out;
    // Each step skips a name and its NUL: for "ab", NUL, "cde", NUL, the names start at offsets 0
    // and 3, and the walk ends at offset 7, where the size is reached or an empty name stands.
    for (const char *at = buf.data(); at < buf.data() + size && *at != '\0'; at += std::strlen(at) + 1)
        out.emplace_back(at);
    return out;
}

void fill_protocols(plat_hwnd page, cli_sheetparam *p)
{
    const plat_hwnd box = plat_ui_item(page, CLI_ID_PROTOCOL);
    plat_ui_reset_items(box);
    std::string list = resource_text(p, 1113);
    if (list.size() > 511)
        list.resize(511);
    size_t at = 0;
    // The names are separated by ";", and empty pieces are skipped: "a;;b;" adds a and b. The test
    // is <= so that the piece after a final separator, at the very end, is still visited; it is
    // empty, and the search there finds nothing and ends the loop.
    while (at <= list.size()) {
        const size_t end = list.find(';', at);
        const std::string name = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!name.empty())
            plat_ui_add_item(box, name.c_str());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

// The server box's chosen entry, or its text when none is chosen.
std::string chosen_server(plat_hwnd page)
{
    const plat_hwnd box = plat_ui_item(page, CLI_ID_SERVER);
    // A negative position means that no list entry is chosen, as with a typed name, and then the
    // box's own text counts.
    const int32_t at = plat_ui_selection(box);
    if (at >= 0) {
        char buf[512] = {};
        plat_ui_item_text(box, at, buf, sizeof buf);
        return buf;
    }
    return text_of(page, CLI_ID_SERVER);
}

// The fields the test button and the database list read into the settings, each within its
// field's width and with its bit; false (the field's message shown) for a text holding ";".
bool read_connection_fields(plat_hwnd page, cli_connattrs *s)
{
    // The options field is not read here; conn_proc stores it whenever its text changes.
    static const int32_t ids[] = {CLI_ID_SERVER, CLI_ID_HOST, CLI_ID_SERVICE, CLI_ID_PROTOCOL,
                                  CLI_ID_DATABASE, CLI_ID_UID, CLI_ID_PWD};
    for (int32_t id : ids) {
        std::string text = text_of(page, id, edit_max);
        field_ref f = field_of(s, id);
        std::memset(f.text, 0, f.cap * sizeof(cli_char));
        cli_text_from_narrow(f.text, f.cap, text.c_str());
        s->present |= f.bit;
        // Wiped before the separator check, so that the early return below leaves no copy of a
        // password either. By then the refused text is already in the settings, as are the fields
        // before it.
        wipe(text);
        if (cli_dlg_holds_separator(f.text)) {
            const field_rule *r = rule_of(id);
            cli_dlg_box(page, cli_dlg_message(r->message) + " " + cli_dlg_message(msg_separator),
                        PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
            return false;
        }
    }
    return true;
}

void test_button(plat_hwnd page, cli_sheetparam *p)
{
    cli_connattrs *s = p->settings;
    if (!read_connection_fields(page, s))
        return;
    // User name and password are not in this list, so a test may run with both empty. The check
    // looks at the settings, which read_connection_fields has just filled from the controls.
    static const int32_t needed[] = {CLI_ID_SERVER, CLI_ID_HOST, CLI_ID_SERVICE, CLI_ID_PROTOCOL, CLI_ID_DATABASE};
    for (int32_t id : needed) {
        if (field_of(s, id).text[0] != 0)
            continue;
        cli_dlg_box(page, cli_dlg_message(rule_of(id)->message) + " " + cli_dlg_message(msg_field),
                    PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return;
    }
    // On a sheet that has a name field the data source is being set up, and the action asked for
    // is the write together with the test; on the connection sheet it is the test alone.
    cli_sheet_action(page, p, s, p->name_field != 0 ? CLI_ACT_WRITE_TEST : CLI_ACT_TEST);
}

void database_list(plat_hwnd page, cli_sheetparam *p)
{
    cli_connattrs *s = p->settings;
    // The database box is emptied below before the action runs, so the name chosen so far is
    // copied first, at the full width of the field.
    std::vector<cli_char> before(s->database, s->database + sizeof s->database / sizeof(cli_char));
    const plat_hwnd box = plat_ui_item(page, CLI_ID_DATABASE);
    plat_ui_reset_items(box);
    plat_ui_set_text(box, "");
    plat_ui_wait_cursor(1);
    const int32_t listed = cli_sheet_action(page, p, s, CLI_ACT_DBLIST);
    plat_ui_wait_cursor(0);
    // A result of 0 puts the earlier name back into both the settings and the box. After any other
    // result both stay as the action left them.
    if (listed == 0) {
        std::memcpy(s->database, before.data(), sizeof s->database);
        s->present |= CLI_KW_DATABASE;
        show(page, CLI_ID_DATABASE, s->database);
    }
}

// The order matters. The server is settled first, because its registry entry supplies host,
// service, protocol and options; the protocol box is filled only after that, because
// fill_protocols empties it and would undo a selection made earlier.
intptr_t conn_init(plat_hwnd page, cli_sheetparam *p)
{
    cli_connattrs *s = p->settings;
    const plat_hwnd box = plat_ui_item(page, CLI_ID_SERVER);
    show(page, CLI_ID_SERVER, s->server);
    const std::vector<std::string> servers = registry_servers();
    for (const std::string &name : servers)
        plat_ui_add_item(box, name.c_str());
    bool from_registry = false;
    if (s->server[0] != 0) {
        const std::string name = cli_text_narrow(s->server);
        int32_t at = plat_ui_find_item(box, name.c_str());
        from_registry = at >= 0;
        // A server that the registry doesn't list is added to the box, so that it can be selected
        // like the others. from_registry stays false for it.
        if (at < 0)
            at = plat_ui_add_item(box, name.c_str());
        plat_ui_select(box, at);
    } else if (!servers.empty()) {
        // Without a server in the settings the first registry name becomes the default, and it is
        // stored too, so that settings and box agree before the page is touched.
        plat_ui_select(box, 0);
        CLI_SET_NARROW(s->server, servers[0].c_str());
        s->present |= CLI_KW_SERVER;
        from_registry = true;
    }
    // A server the settings name without a registry entry keeps the connection's own
    // host, service, protocol and options.
    if (from_registry)
        cli_page_fill_server(page, s);
    show(page, CLI_ID_HOST, s->host);
    show(page, CLI_ID_SERVICE, s->service);
    fill_protocols(page, p);
    const plat_hwnd protocols = plat_ui_item(page, CLI_ID_PROTOCOL);
    // A protocol missing from the list is shown as plain text, not replaced by a listed one. With
    // no protocol set, the first entry is only selected; it reaches the settings when the controls
    // are next read, for example by conn_leave.
    if (s->protocol[0] != 0) {
        const std::string name = cli_text_narrow(s->protocol);
        const int32_t at = plat_ui_find_item(protocols, name.c_str());
        if (at >= 0)
            plat_ui_select(protocols, at);
        else
            plat_ui_set_text(protocols, name.c_str());
    } else {
        plat_ui_select(protocols, 0);
    }
    show(page, CLI_ID_OPTIONS, s->options);
    show(page, CLI_ID_DATABASE, s->database);
    show(page, CLI_ID_UID, s->uid);
    show(page, CLI_ID_PWD, s->pwd);
    return 1;
}

intptr_t conn_leave(plat_hwnd page, cli_sheetparam *p)
{
    // The required fields are taken in order, and the loop stops at the first refusal, so the user
    // sees one message at a time. Fields taken before the refused one stay in the settings.
    for (int32_t id : {CLI_ID_SERVER, CLI_ID_HOST, CLI_ID_SERVICE, CLI_ID_PROTOCOL})
        if (take(page, p, id, true) != 0)
            return 1;
    (void)take(page, p, CLI_ID_OPTIONS, true);
    if (take(page, p, CLI_ID_DATABASE, true) != 0)
        return 1;
    (void)take(page, p, CLI_ID_UID, true);
    (void)take(page, p, CLI_ID_PWD, true);
    return 0;
}

intptr_t conn_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    if (msg == PLAT_UI_INIT) {
        plat_ui_set_data(page, lparam);
        return conn_init(page, reinterpret_cast<cli_sheetparam *>(lparam));
    }
    cli_sheetparam *p = param_of(page);
    // Without a parameter block there are no settings to work on, so such a message is left
    // unhandled.
    if (p == nullptr)
        return 0;
    cli_connattrs *s = p->settings;
    switch (msg) {
    case PLAT_UI_HELP:
        return help(page, wparam);
    case PLAT_UI_NOTIFY:
        return wparam == PLAT_UI_PSN_KILLACTIVE ? conn_leave(page, p) : 0;
    case PLAT_UI_COMMAND:
        break;
    default:
        return 0;
    }
    const int32_t id = PLAT_UI_COMMAND_ID(wparam);
    const int32_t code = PLAT_UI_COMMAND_CODE(wparam);
    switch (id) {
    case CLI_ID_SERVER:
        if (code == PLAT_UI_LOSTFOCUS || code == PLAT_UI_CHOICE) {
            const std::string name = chosen_server(page);
            // The new name must be in the settings before cli_page_fill_server runs, because that
            // function reads the server from there and not from the control.
            std::memset(s->server, 0, sizeof s->server);
            CLI_SET_NARROW(s->server, name.c_str());
            s->present |= CLI_KW_SERVER;
            cli_page_fill_server(page, s);
            changed(page);
        }
        break;
    case CLI_ID_HOST:
    case CLI_ID_SERVICE:
    case CLI_ID_OPTIONS:
    case CLI_ID_UID:
    case CLI_ID_PWD:
        if (code == PLAT_UI_CHANGE) {
            std::string text = text_of(page, id, edit_max);
            // A change notice whose text equals the stored setting marks nothing. The comparison
            // keeps the sheet from counting as changed when a control merely receives the value
            // that the settings already hold.
            if (store_if_changed(s, id, text))
                changed(page);
            wipe(text);
        }
        break;
    case CLI_ID_PROTOCOL:
        // Only the change is noted here. The protocol itself is read from the control by
        // conn_leave or read_connection_fields.
        if (code == PLAT_UI_CHOICE)
            changed(page);
        break;
    case CLI_ID_DATABASE:
        if (code == PLAT_UI_LOSTFOCUS) {
            // This waits until the field is left, not for each keystroke, because a new database
            // name starts the locale action. The name is stored first, so the action finds it in
            // the settings.
            if (store_if_changed(s, id, text_of(page, id, edit_max)))
                cli_sheet_action(page, p, s, CLI_ACT_LOCALE);
        } else if (code == PLAT_UI_DROPDOWN) {
            database_list(page, p);
        }
        break;
    case CLI_ID_TEST:
        if (code == PLAT_UI_CLICKED)
            test_button(page, p);
        break;
    default:
        break;
    }
    return 0;
}

// ---- environment page -------------------------------------------------------------------

void select_first_or_second(plat_hwnd page, int32_t id, const char *first, const char *second, bool take_second)
{
    // The box is emptied first, so that its two entries stand at positions 0 and 1, which the
    // selection relies on.
    const plat_hwnd box = plat_ui_item(page, id);
    plat_ui_reset_items(box);
    plat_ui_add_item(box, first);
    plat_ui_add_item(box, second);
    plat_ui_select(box, take_second ? 1 : 0);
}

void show_fetch_size(plat_hwnd page, int32_t size)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(size));
    plat_ui_set_text(plat_ui_item(page, CLI_ID_FETCH_SIZE), text);
}

intptr_t env_init(plat_hwnd page, cli_sheetparam *p)
{
    cli_connattrs *s = p->settings;
    // Runs before the locale fields are shown, so that an empty locale setting appears as the
    // default and not as a blank field.
    cli_locale_defaults(s);
    show(page, CLI_ID_CLIENT_LOCALE, s->client_locale);
    show(page, CLI_ID_DB_LOCALE, s->db_locale);
    const plat_hwnd edit = plat_ui_item(page, CLI_ID_DB_LOCALE);
    const plat_hwnd box = plat_ui_item(page, CLI_ID_SERVER_LOCALE);
    // renamed is set by cli_dlg_get_field when the data source's name was changed. Both locale
    // controls are then disabled if the locale isn't taken from the server; env_proc enables them
    // again when the page becomes active with a server set.
    if (p->renamed != 0 && s->server_db_locale == 0) {
        plat_ui_enable(edit, 0);
        plat_ui_enable(box, 0);
    } else if (s->server_db_locale == 1) {
        plat_ui_enable(edit, 1);
        plat_ui_set_check(box, 1);
    } else {
        plat_ui_set_check(box, 0);
    }
    show(page, CLI_ID_XLAT_DLL, s->translation_dll);
    show(page, CLI_ID_XLAT_OPTION, s->translation_option);
    select_first_or_second(page, CLI_ID_CURSOR, "0 - Close", "1 - Preserve", s->cursor_behavior == 2);
    select_first_or_second(page, CLI_ID_EXACT, "0 - Estimate", "1 - Exact", s->exact_char_len == 1);
    plat_ui_updown_set_range(plat_ui_item(page, CLI_ID_FETCH_UPDOWN), fetch_low, fetch_high);
    const int32_t size = s->fetch_buffer_size;
    // A stored size outside the range, such as 0, is shown as 4096. The setting itself is not
    // touched until env_leave accepts a value.
    show_fetch_size(page, size >= fetch_low && size <= fetch_high ? size : fetch_low);
    return 1;
}

void server_locale_click(plat_hwnd page, cli_sheetparam *p)
{
    cli_connattrs *s = p->settings;
    const plat_hwnd box = plat_ui_item(page, CLI_ID_SERVER_LOCALE);
    // The model has set the box already: a cleared box was checked before the click.
    if (plat_ui_get_check(box) == 0) {
        // Clearing the box gives up the server's locale, and the database locale goes back to the
        // default. Checking it runs the locale action instead, and whichever value is then in the
        // settings is shown below.
        std::memset(s->db_locale, 0, sizeof s->db_locale);
        set_ascii(s->db_locale, sizeof s->db_locale / sizeof(cli_char), default_locale);
        plat_ui_set_check(box, 0);
    } else {
        plat_ui_wait_cursor(1);
        cli_sheet_action(page, p, s, CLI_ACT_LOCALE);
        plat_ui_wait_cursor(0);
        plat_ui_set_check(box, 1);
    }
    show(page, CLI_ID_DB_LOCALE, s->db_locale);
    changed(page);
}

intptr_t env_leave(plat_hwnd page, cli_sheetparam *p)
{
    cli_connattrs *s = p->settings;
    if (take(page, p, CLI_ID_CLIENT_LOCALE, true) != 0)
        return 1;
    // This tests the flag as it stood before the page is left; the check box is read into it
    // further down. With the flag at 1 the locale field is not taken, and the value in the
    // settings stays.
    if (s->server_db_locale == 0) {
        // The default is put in before the field is taken because cli_dlg_get_field leaves its
        // destination alone when the control is empty and there is no name field. In that case the
        // default remains; otherwise the control's text replaces it.
        std::memset(s->db_locale, 0, sizeof s->db_locale);
        set_ascii(s->db_locale, sizeof s->db_locale / sizeof(cli_char), default_locale);
        if (take(page, p, CLI_ID_DB_LOCALE, true) != 0)
            return 1;
    }
    s->server_db_locale = plat_ui_get_check(plat_ui_item(page, CLI_ID_SERVER_LOCALE)) != 0 ? 1 : 0;
    if (take(page, p, CLI_ID_XLAT_DLL, true) != 0 || take(page, p, CLI_ID_XLAT_OPTION, true) != 0)
        return 1;
    s->exact_char_len = starts_with_one(page, CLI_ID_EXACT) ? 1 : 0;
    s->present |= CLI_KW_VMBCHARLENEXACT;
    // The setting counts from 1 while the entries count from 0: "0 - Close" is stored as 1 and "1
    // - Preserve" as 2, which is why env_init compares with 2.
    s->cursor_behavior = starts_with_one(page, CLI_ID_CURSOR) ? 2 : 1;
    s->present |= CLI_KW_CURSORBEHAVIOR;
    // The fetch buffer size: refused, the field is set back to a size that is accepted.
    const std::string entered = text_of(page, CLI_ID_FETCH_SIZE, 12);
    const char *name = nullptr;
    // A text without leading digits gives 0, which is below the range and so is refused like any
    // other value that is too small.
    const int32_t value = static_cast<int32_t>(std::strtol(entered.c_str(), nullptr, 10));
    const std::string message = cli_dlg_message(msg_fetch_size);
    // Points into message, which therefore has to live as long as name is used.
    name = message.c_str();
    char composed[640];
    bool refused = false;
    if (entered.size() > 12) {
        std::snprintf(composed, sizeof composed, "%s %s %d %s", cli_dlg_message(msg_field).c_str(), name, 12,
                      cli_dlg_message(msg_too_long).c_str());
        refused = true;
    } else if (entered.empty()) {
        std::snprintf(composed, sizeof composed, "%s %s", name, cli_dlg_message(msg_field).c_str());
        refused = true;
    } else if (value < fetch_low || value > fetch_high) {
        std::snprintf(composed, sizeof composed, "%s (%d-%d)", name, fetch_low, fetch_high);
        refused = true;
    }
    s->present |= CLI_KW_FETCHBUFFERSIZE;
    if (refused) {
        cli_dlg_field_error(page, CLI_ID_FETCH_SIZE, entered.c_str(), composed);
        // The refused text was put back by the error call and is now replaced. A stored size other
        // than 4096 is shown again: with 8192 stored, an entry of 50000 turns back to 8192. With
        // 4096 stored the nearer limit is shown: 50000 becomes 32767 and 100 becomes 4096. The
        // setting does not change.
        const int32_t stored = s->fetch_buffer_size;
        if (stored != fetch_low)
            show_fetch_size(page, stored);
        else if (value >= fetch_high)
            show_fetch_size(page, fetch_high);
        else if (value <= fetch_low)
            show_fetch_size(page, fetch_low);
        return 1;
    }
    s->fetch_buffer_size = value;
    return 0;
}

intptr_t env_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    if (msg == PLAT_UI_INIT) {
        plat_ui_set_data(page, lparam);
        return env_init(page, reinterpret_cast<cli_sheetparam *>(lparam));
    }
    cli_sheetparam *p = param_of(page);
    if (p == nullptr)
        return 0;
    switch (msg) {
    case PLAT_UI_HELP:
        return help(page, wparam);
    case PLAT_UI_NOTIFY:
        // Once a server is named, the locale controls are usable again, which undoes what env_init
        // may have disabled.
        if (wparam == PLAT_UI_PSN_SETACTIVE && p->settings->server[0] != 0) {
            plat_ui_enable(plat_ui_item(page, CLI_ID_DB_LOCALE), 1);
            plat_ui_enable(plat_ui_item(page, CLI_ID_SERVER_LOCALE), 1);
        }
        return wparam == PLAT_UI_PSN_KILLACTIVE ? env_leave(page, p) : 0;
    case PLAT_UI_COMMAND: {
        const int32_t id = PLAT_UI_COMMAND_ID(wparam);
        const int32_t code = PLAT_UI_COMMAND_CODE(wparam);
        if (id == CLI_ID_SERVER_LOCALE && code == PLAT_UI_CLICKED)
            server_locale_click(page, p);
        else if (code == PLAT_UI_CHANGE || (code == PLAT_UI_CHOICE && (id == CLI_ID_CURSOR || id == CLI_ID_EXACT)))
            changed(page);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- advanced page ----------------------------------------------------------------------

struct switch_item {
    uint32_t text;
    // Each row sets exactly one of the two member pointers, as the settings fields differ in
    // width. Readers test value16 and otherwise use value32, so a row with neither would
    // dereference a null member pointer.
    int16_t cli_connattrs::*value16;
    int32_t cli_connattrs::*value32;
    uint32_t bit;
};
// The row order is also the order of the list view: options_proc adds the rows in this order and
// reads their checks back by position.
const switch_item switches[] = {
    {1114, &cli_connattrs::optimize_autocommit, nullptr, CLI_KW_AUTOCOMMIT_OPT},
    {1115, &cli_connattrs::optofc, nullptr, CLI_KW_OPTOFC},
    {1116, &cli_connattrs::insert_cursors, nullptr, CLI_KW_INSERTCURSORS},
    {1117, &cli_connattrs::scrollable_cursors, nullptr, CLI_KW_SCROLLABLE},
    {1118, &cli_connattrs::report_keyset_cursors, nullptr, CLI_KW_REPORTKEYSET},
    {1119, nullptr, &cli_connattrs::odbc_types_only, CLI_KW_ODBCTYPESONLY},
    {1121, &cli_connattrs::decimal_as_float, nullptr, CLI_KW_DECIMALFLOAT},
    {1122, &cli_connattrs::no_lvarchar, nullptr, CLI_KW_NOLVARCHAR},
};

int32_t switch_value(const cli_connattrs *s, const switch_item &w)
{
    return w.value16 != nullptr ? s->*w.value16 : s->*w.value32;
}

intptr_t options_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    if (msg == PLAT_UI_INIT) {
        plat_ui_set_data(page, lparam);
        auto *p = reinterpret_cast<cli_sheetparam *>(lparam);
        // Kept in the parameter block, because the checks are read from it when the page is left.
        p->list_view = plat_ui_item(page, CLI_ID_SWITCHES);
        plat_ui_reset_items(p->list_view);
        for (const switch_item &w : switches) {
            const int32_t at = plat_ui_add_item(p->list_view, resource_text(p, w.text).c_str());
            plat_ui_set_item_check(p->list_view, at, switch_value(p->settings, w) != 0 ? 1 : 0);
        }
        return 1;
    }
    cli_sheetparam *p = param_of(page);
    if (p == nullptr)
        return 0;
    switch (msg) {
    case PLAT_UI_HELP:
        plat_ui_help_contents(page, help_file, 15010);
        return 1;
    case PLAT_UI_COMMAND:
        if (PLAT_UI_COMMAND_ID(wparam) == CLI_ID_SWITCHES)
            changed(page);
        return 0;
    case PLAT_UI_NOTIFY:
        if (wparam == PLAT_UI_PSN_KILLACTIVE) {
            cli_connattrs *s = p->settings;
            int32_t at = 0;
            for (const switch_item &w : switches) {
                // Position and table row match only because the list was emptied and then filled
                // in table order when the page started.
                const int32_t on = plat_ui_get_item_check(p->list_view, at++);
                if (w.value16 != nullptr)
                    s->*w.value16 = static_cast<int16_t>(on != 0 ? 1 : 0);
                else
                    s->*w.value32 = on != 0 ? 1 : 0;
                // A switch that is off stores 0 but leaves its present bit as it was; only a
                // switch that is on sets the bit.
                if (on != 0)
                    s->present |= w.bit;
            }
        }
        return 0;
    default:
        return 0;
    }
}

// ---- about page -------------------------------------------------------------------------

intptr_t about_proc(plat_hwnd page, uint32_t msg, uintptr_t, intptr_t lparam)
{
    if (msg == PLAT_UI_INIT) {
        plat_ui_set_data(page, lparam);
        reinterpret_cast<cli_sheetparam *>(lparam)->about_counter = 0;
        plat_ui_set_text(plat_ui_item(page, CLI_ID_VERSION), version_text);
        plat_ui_set_text(plat_ui_item(page, CLI_ID_NOTICE), notice_text);
        return 1;
    }
    if (msg == PLAT_UI_NOTIFY) {
        if (cli_sheetparam *p = param_of(page); p != nullptr) {
            // The counter goes up with each notification and gives a cycle of four: counts 0 and 1
            // hide the control, 2 and 3 show it, and 4 hides it again.
            const int32_t before = p->about_counter++;
            plat_ui_show(plat_ui_item(page, CLI_ID_BLINK), before % 4 == 2 || before % 4 == 3 ? 1 : 0);
        }
    }
    return 0;
}

// ---- the sheets -------------------------------------------------------------------------

struct page_row {
    int32_t layout;
    uint32_t title;
    plat_ui_proc proc;
};

intptr_t run_sheet(plat_hwnd owner, cli_sheetparam *param, const page_row *rows, int32_t count, uint32_t flags)
{
    if (param == nullptr || param->settings == nullptr)
        return -1;
    plat_ui_start();
    // Set only when the module is loaded here. It decides who frees the resources: a module that
    // the caller supplied is not freed by this function.
    plat_ui_module *own = nullptr;
    if (param->resources == nullptr)
        param->resources = own = plat_ui_load_resources(resource_library);
    if (param->resources == nullptr)
        return -1;
    std::vector<plat_ui_page> pages;
    std::vector<std::string> titles;
    // The pages keep pointers into these strings, so all titles are built in a loop of their own
    // before the first pointer is taken. Adding a title later could move the strings and leave
    // those pointers dangling.
    titles.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        titles.push_back(resource_text(param, rows[i].title));
    for (int32_t i = 0; i < count; ++i) {
        const plat_ui_template *t = plat_ui_find_template(param->resources, rows[i].layout, nullptr);
        if (t == nullptr) {
            if (own != nullptr)
                plat_ui_free_resources(own);
            param->resources = nullptr;
            return -1;
        }
        // The parameter block travels as the page's lparam and comes back to the page procedure
        // with PLAT_UI_INIT.
        pages.push_back(plat_ui_page{t, titles[static_cast<size_t>(i)].c_str(), rows[i].proc,
                                     reinterpret_cast<intptr_t>(param)});
    }
    const std::string caption = resource_text(param, 1107);
    param->owner = owner;
    plat_ui_sheet sheet{};
    sheet.owner = owner;
    sheet.caption = caption.c_str();
    sheet.flags = flags;
    sheet.start_page = 0;
    sheet.page_count = count;
    sheet.pages = pages.data();
    // The sheet holds bare pointers to the caption, the pages and their titles, all of them locals
    // here, so they have to stay in place until this call returns.
    const intptr_t result = plat_ui_property_sheet(&sheet);
    if (own != nullptr) {
        plat_ui_free_resources(own);
        // Cleared along with the module, so that a second sheet run with the same parameter block
        // loads the resources afresh and doesn't use freed ones.
        param->resources = nullptr;
    }
    return result;
}

} // namespace cli_sheet_pages

using namespace cli_sheet_pages;

std::string cli_dlg_message(int32_t number)
{
    char buf[512];
    // The return type makes a string of its own, so the result doesn't depend on the local buffer.
    return cli_msg_text(buf, -number);
}

int32_t cli_dlg_box(plat_hwnd owner, const std::string &text, uint32_t type, int32_t caption_number)
{
    const std::string caption = cli_dlg_message(caption_number);
    return plat_ui_message_box(owner, text.c_str(), caption.c_str(), type);
}

bool cli_dlg_holds_separator(const cli_char *text)
{
    // The ";" separates the keyword and value pairs of a connection string, so a field holding one
    // would be split there. A null text counts as holding none.
    for (const cli_char *p = text; p != nullptr && *p != 0; ++p)
        if (*p == ';')
            return true;
    return false;
}

void cli_dlg_field_error(plat_hwnd window, int32_t control, const char *text, const char *message)
{
    plat_ui_set_text(plat_ui_item(window, control), text != nullptr ? text : "");
    cli_dlg_box(window, message != nullptr ? message : "", PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
}

// Reads a control, checks it and stores it: 0 when accepted, -1 when refused. The checks run in
// the order missing, too long, separator, and the first that fails gives the message. The
// destination is written only after all checks and the question about the name have passed, so a
// refusal leaves the old setting in place.
int32_t cli_dlg_get_field(plat_hwnd window, int32_t control, int32_t name_message, int32_t max_length,
                          int32_t required, cli_sheetparam *param, cli_char *dest, size_t cap)
{
    std::string text = text_of(window, control, read_max);
    std::vector<cli_char> wide(static_cast<size_t>(read_max) * 2 + 2, 0);
    cli_text_from_narrow(wide.data(), wide.size(), text.c_str());
    // The length is counted after the conversion, in the units in which the field is stored. A
    // server name of 128 passes its limit of 128, and one of 129 is refused.
    const int32_t length = cli_text_length(wide.data(), SQL_NTS);
    const std::string name = cli_dlg_message(name_message);
    char composed[1200];
    bool refused = false;
    if (required != 0 && length == 0) {
        std::snprintf(composed, sizeof composed, "%s %s", name.c_str(), cli_dlg_message(msg_field).c_str());
        refused = true;
    } else if (length > max_length) {
        std::snprintf(composed, sizeof composed, "%s %s %d %s", cli_dlg_message(msg_field).c_str(), name.c_str(),
                      static_cast<int>(max_length), cli_dlg_message(msg_too_long).c_str());
        refused = true;
    } else if (cli_dlg_holds_separator(wide.data())) {
        std::snprintf(composed, sizeof composed, "%s %s", name.c_str(), cli_dlg_message(msg_separator).c_str());
        refused = true;
    }
    // Each exit below goes through here, so that neither copy of the text outlives the call; the
    // field may be a password.
    auto done = [&](int32_t rc) {
        wipe(text);
        std::memset(wide.data(), 0, wide.size() * sizeof(cli_char));
        return rc;
    };
    if (refused) {
        cli_dlg_field_error(window, control, text.c_str(), composed);
        return done(-1);
    }
    cli_connattrs *s = param != nullptr ? param->settings : nullptr;
    // Only a name that differs from the stored one gets here, so an unchanged data source doesn't
    // ask about itself. If the new name exists already, any answer but yes refuses the field
    // without a further message.
    if (control == CLI_ID_DSN && s != nullptr && cli_text_narrow(s->dsn) != text) {
        if (length > 0 && cli_dsn_exists(nullptr, wide.data(), SQL_NTS) == CLI_OK &&
            cli_dlg_box(window, cli_dlg_message(msg_name_in_use), PLAT_UI_MB_YESNO | PLAT_UI_MB_WARNING) != PLAT_UI_IDYES)
            return done(-1);
        // The data source under its old name is removed once it is written under the new one.
        param->renamed = 1;
    }
    // An empty optional field overwrites the setting only when there is a name field or no
    // parameter block. On the connection sheet it leaves the earlier value alone, so a value given
    // beforehand isn't lost by passing through the page.
    if (dest != nullptr && (param == nullptr || param->name_field != 0 || length > 0)) {
        std::memset(dest, 0, cap * sizeof(cli_char));
        cli_text_set(dest, cap, wide.data(), SQL_NTS);
    }
    return done(0);
}

int32_t cli_page_fill_server(plat_hwnd window, cli_connattrs *s)
{
    srv_login rec{};
    rec.size = static_cast<int32_t>(sizeof rec);
    const std::string server = cli_text_narrow(s->server);
    std::snprintf(rec.server, sizeof rec.server, "%s", server.c_str());
    // An empty server name skips the lookup and counts as not found.
    const bool found = !server.empty() && cli_srventry_get(CLI_SRVENTRY_FULL, &rec) == 0;
    // The record may carry a password that this page doesn't use, so it is cleared straight after
    // the lookup.
    std::memset(rec.password, 0, sizeof rec.password);
    // The four fields are cleared whether or not an entry was found, so that values of the
    // previous server don't stay beside the new server's name.
    std::memset(s->host, 0, sizeof s->host);
    std::memset(s->service, 0, sizeof s->service);
    std::memset(s->protocol, 0, sizeof s->protocol);
    std::memset(s->options, 0, sizeof s->options);
    const plat_hwnd protocols = plat_ui_item(window, CLI_ID_PROTOCOL);
    if (found) {
        CLI_SET_NARROW(s->host, rec.host);
        CLI_SET_NARROW(s->service, rec.service);
        CLI_SET_NARROW(s->protocol, rec.protocol);
        CLI_SET_NARROW(s->options, rec.options);
        s->present |= CLI_KW_HOST | CLI_KW_SERVICE | CLI_KW_PROTOCOL | CLI_KW_OPTIONS;
        const int32_t at = plat_ui_find_item(protocols, rec.protocol);
        if (at >= 0)
            plat_ui_select(protocols, at);
        else
            plat_ui_set_text(protocols, rec.protocol);
    } else if (plat_ui_item_count(protocols) > 0) {
        // Without an entry only the box moves to its first protocol; the setting stays empty.
        // While conn_init runs the list may not be filled yet, hence the test of its count.
        plat_ui_select(protocols, 0);
    }
    show(window, CLI_ID_HOST, s->host);
    show(window, CLI_ID_SERVICE, s->service);
    show(window, CLI_ID_OPTIONS, s->options);
    return 1;
}

// Fills in only locales that are empty and sets no present bit, so a default isn't marked as given
// until env_leave takes the field.
int32_t cli_locale_defaults(cli_connattrs *s)
{
    if (s->client_locale[0] == 0)
        set_ascii(s->client_locale, sizeof s->client_locale / sizeof(cli_char), default_locale);
    if (s->db_locale[0] == 0)
        set_ascii(s->db_locale, sizeof s->db_locale / sizeof(cli_char), default_locale);
    return 1;
}

intptr_t cli_setup_sheet(plat_hwnd owner, cli_sheetparam *param)
{
    static const page_row rows[] = {{CLI_PAGE_DSN, 1108, dsn_proc},
                                    {CLI_PAGE_SETUP_CONN, 1109, conn_proc},
                                    {CLI_PAGE_ENV, 1110, env_proc},
                                    {CLI_PAGE_ADVANCED, 1111, options_proc},
                                    {CLI_PAGE_ABOUT, 1112, about_proc}};
    // The count must match the rows above, as run_sheet gets a bare pointer and can't check it.
    return run_sheet(owner, param, rows, 5, 0);
}

intptr_t cli_connect_sheet(plat_hwnd owner, cli_sheetparam *param)
{
    static const page_row rows[] = {{CLI_PAGE_CONNECT_CONN, 1109, conn_proc},
                                    {CLI_PAGE_ENV, 1110, env_proc},
                                    {CLI_PAGE_ADVANCED, 1111, options_proc}};
    // This sheet lacks the data source page, the only one that acts on apply, and so it is opened
    // without an apply button. The three procedures are the same as in the setup sheet, and
    // name_field in the parameter block tells them which of the two they serve.
    return run_sheet(owner, param, rows, 3, PLAT_UI_PSH_NOAPPLY);
}
