// The connection dialog a host program creates from the resource library with
// FDriverConnectProc, the centring of a dialog, and SQLDriverConnect's prompt: the connection
// sheet shown with the connection's server settings published, and the server entry written
// after it.
#include "setup_sheet.h"

#include "connstr.h"
#include "dsn.h"
#include "session.h"

#include "cfgreg.h"

#include <cstdio>
#include <cstring>

namespace cli_connect_dlg {

// A fixed screen size, not a measured one; cli_dlg_center passes it as the desktop rectangle.
constexpr int32_t desktop_cx = 1024;
constexpr int32_t desktop_cy = 768;
constexpr int32_t msg_caption = 11333;

void show(plat_hwnd dialog, int32_t id, const cli_char *field)
{
    std::string t = cli_text_narrow(field);
    const plat_hwnd c = plat_ui_item(dialog, id);
    plat_ui_set_text(c, t.c_str());
    plat_ui_set_readonly(c, 0);
    // The password passes through here too, so the narrow copy is overwritten once the control has
    // its text. The volatile pointer keeps the compiler from dropping writes to a string that is
    // about to be destroyed.
    volatile char *p = t.data();
    for (size_t i = 0; i < t.size(); ++i)
        p[i] = 0;
}

// One row per field read back from the sheet; bit is the flag set in the settings' present word
// once the field has been accepted.
struct take_row {
    int32_t id;
    int32_t message;
    int32_t max;
    int32_t required;
    uint32_t bit;
};

// Reads the fields in table order and stops at the first one refused. Values are stored as the
// loop goes, so the fields before a refused one are already in the settings with their bits set.
bool take_all(plat_hwnd dialog, cli_sheetparam *p)
{
    cli_connattrs *s = p->settings;
    const take_row rows[] = {{CLI_ID_DSN, 11336, 127, 1, CLI_KW_DSN},
                             {CLI_ID_DATABASE, 11339, 259, 1, CLI_KW_DATABASE},
                             {CLI_ID_SERVER, 11343, 128, 1, CLI_KW_SERVER},
                             {CLI_ID_HOST, 11344, 260, 1, CLI_KW_HOST},
                             {CLI_ID_SERVICE, 11340, 128, 1, CLI_KW_SERVICE},
                             {CLI_ID_PROTOCOL, 11341, 128, 1, CLI_KW_PROTOCOL},
                             {CLI_ID_UID, 11337, 32, 0, CLI_KW_UID},
                             {CLI_ID_PWD, 11338, 128, 0, CLI_KW_PWD}};
    for (const take_row &r : rows) {
        // The table holds only control ids; the switch pairs each id with its destination and that
        // array's size in bytes. The default case is the password row, so a new row needs its own
        // case or it would write over the password.
        cli_char *dest = nullptr;
        size_t cap = 0;
        switch (r.id) {
        case CLI_ID_DSN: dest = s->dsn; cap = sizeof s->dsn; break;
        case CLI_ID_DATABASE: dest = s->database; cap = sizeof s->database; break;
        case CLI_ID_SERVER: dest = s->server; cap = sizeof s->server; break;
        case CLI_ID_HOST: dest = s->host; cap = sizeof s->host; break;
        case CLI_ID_SERVICE: dest = s->service; cap = sizeof s->service; break;
        case CLI_ID_PROTOCOL: dest = s->protocol; cap = sizeof s->protocol; break;
        case CLI_ID_UID: dest = s->uid; cap = sizeof s->uid; break;
        default: dest = s->pwd; cap = sizeof s->pwd; break;
        }
        // With no name field the DSN control was hidden at init, so it is neither read nor
        // required. Its bit also stays as it was, which matters because cli_connect_session
        // publishes the server settings only when CLI_KW_DSN is clear.
        if (r.id == CLI_ID_DSN && p->name_field == 0)
            continue;
        // The capacity is passed in characters, not bytes: a 256-byte array of two-byte characters
        // gives 128.
        if (cli_dlg_get_field(dialog, r.id, r.message, r.max, r.required, p, dest, cap / sizeof(cli_char)) != 0)
            return false;
        s->present |= r.bit;
    }
    return true;
}

} // namespace cli_connect_dlg

using namespace cli_connect_dlg;

// Keeps the dialog's size and moves only its origin. A 400 by 300 dialog without a parent on a
// 1024 by 768 desktop gets left (1024 - 400) / 2 = 312 and top (768 - 300) / 2 = 234, so the
// result is 312, 234, 712, 534.
cli_rect cli_dlg_center_rect(cli_rect dialog, const cli_rect *parent, cli_rect desktop)
{
    const int32_t cx = dialog.right - dialog.left;
    const int32_t cy = dialog.bottom - dialog.top;
    const cli_rect over = parent != nullptr ? *parent : desktop;
    int32_t left = over.left + ((over.right - over.left) - cx) / 2;
    int32_t top = over.top + ((over.bottom - over.top) - cy) / 2;
    // Inside the desktop: the right and bottom edges first, then left and top not below 0.
    if (left + cx > desktop.right)
        left = desktop.right - cx;
    if (top + cy > desktop.bottom)
        top = desktop.bottom - cy;
    // Checked last so that the top left corner wins when the dialog is larger than the desktop. At
    // width 1200 on 1024, left goes from -88 to -176 and then to 0, and the overhang falls on the
    // right.
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    return cli_rect{left, top, left + cx, top + cy};
}

void cli_dlg_center(plat_hwnd window)
{
    // The dialog model places its dialogs itself (a face centres them over their owner);
    // the place is computed for the record only.
    const cli_rect desktop{0, 0, desktop_cx, desktop_cy};
    int32_t cx = 0;
    int32_t cy = 0;
    if (plat_ui_client_size(window, &cx, &cy) == 0)
        return;
    (void)cli_dlg_center_rect(cli_rect{0, 0, cx, cy}, nullptr, desktop);
}

// Returns 1 for a message it has handled and 0 for the rest. The parameter block arrives only with
// the init message, so it is kept as the dialog's data for the later button clicks.
CLI_API intptr_t FDriverConnectProc(plat_hwnd dialog, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    if (msg == PLAT_UI_INIT) {
        auto *p = reinterpret_cast<cli_sheetparam *>(lparam);
        // Stored before the null check, so the OK branch has to test the pointer again.
        plat_ui_set_data(dialog, lparam);
        cli_dlg_center(dialog);
        if (p == nullptr || p->settings == nullptr)
            return 1;
        cli_connattrs *s = p->settings;
        if (p->name_field != 0) {
            show(dialog, CLI_ID_DSN, s->dsn);
        } else {
            plat_ui_show(plat_ui_item(dialog, CLI_ID_DSN), 0);
            plat_ui_show(plat_ui_item(dialog, 1701), 0);
        }
        show(dialog, CLI_ID_DATABASE, s->database);
        show(dialog, CLI_ID_SERVER, s->server);
        show(dialog, CLI_ID_HOST, s->host);
        show(dialog, CLI_ID_SERVICE, s->service);
        show(dialog, CLI_ID_PROTOCOL, s->protocol);
        show(dialog, CLI_ID_UID, s->uid);
        show(dialog, CLI_ID_PWD, s->pwd);
        show(dialog, CLI_ID_CLIENT_LOCALE, s->client_locale);
        show(dialog, CLI_ID_DB_LOCALE, s->db_locale);
        show(dialog, CLI_ID_XLAT_DLL, s->translation_dll);
        show(dialog, CLI_ID_XLAT_OPTION, s->translation_option);
        plat_ui_set_check(plat_ui_item(dialog, s->exact_char_len != 0 ? CLI_ID_EXACT_YES : CLI_ID_EXACT_NO), 1);
        const plat_hwnd box = plat_ui_item(dialog, CLI_ID_CURSOR);
        plat_ui_reset_items(box);
        plat_ui_add_item(box, "0 - Close");
        plat_ui_add_item(box, "1 - Preserve");
        // Only the value 2 selects the second item, "1 - Preserve"; every other value shows "0 -
        // Close".
        plat_ui_select(box, s->cursor_behavior == 2 ? 1 : 0);
        return 1;
    }
    if (msg != PLAT_UI_COMMAND || PLAT_UI_COMMAND_CODE(wparam) != PLAT_UI_CLICKED)
        return 0;
    auto *p = reinterpret_cast<cli_sheetparam *>(plat_ui_get_data(dialog));
    switch (PLAT_UI_COMMAND_ID(wparam)) {
    // A refused field returns 1 without ending the dialog, so the user can correct it. Without a
    // parameter block or settings there is nothing to read and the dialog simply ends with 1.
    case PLAT_UI_IDOK:
        // The locale, translation, exact-length and cursor controls are shown only.
        if (p != nullptr && p->settings != nullptr && !take_all(dialog, p))
            return 1;
        plat_ui_end_dialog(dialog, 1);
        return 1;
    case PLAT_UI_IDCANCEL:
        plat_ui_end_dialog(dialog, 0);
        return 1;
    default:
        return 0;
    }
}

// ---- SQLDriverConnect's prompt ----------------------------------------------------------

namespace cli_connect_dlg {

// True when the caller now owns the process lock and must release it. An abandoned wait counts as
// success because ownership has still passed to this thread; a lock that was never created counts
// as failure.
bool proc_lock()
{
    const int rc = cli_proc_lock != nullptr ? plat_mutex_wait(cli_proc_lock) : PLAT_WAIT_FAILED;
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// The server entry of the settings after the sheet, as the connect writes it.
void save_entry(const cli_connattrs *s)
{
    reg_server_entry e{};
    e.size = static_cast<int32_t>(sizeof e);
    // Each snprintf cuts a text that is too long for its field and still terminates it.
    std::snprintf(e.name, sizeof e.name, "%s", cli_text_narrow(s->server).c_str());
    std::snprintf(e.host, sizeof e.host, "%s", cli_text_narrow(s->host).c_str());
    std::snprintf(e.service, sizeof e.service, "%s", cli_text_narrow(s->service).c_str());
    std::snprintf(e.protocol, sizeof e.protocol, "%s", cli_text_narrow(s->protocol).c_str());
    std::snprintf(e.options, sizeof e.options, "%s", cli_text_narrow(s->options).c_str());
    const std::string machine = cli_dsn_registry_machine();
    (void)VelmRegSqlHostsEx2(machine.c_str(), CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

} // namespace cli_connect_dlg

// Runs the sheet on the connection's own settings, so accepted fields land directly in
// dbc->settings. Returns CLI_OK after an accepted sheet, SQL_NO_DATA when it was dismissed, and a
// posted error when the process lock cannot be taken.
SQLRETURN cli_connect_prompt(cli_dbc *dbc, void *window, int32_t *warn)
{
    if (!proc_lock())
        return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
    // The published server settings belong to the whole process. If any were set, the lock stays
    // held while the sheet is open, so a connect on another thread waits instead of reading this
    // connection's server; if none were, it is released at once.
    const bool env_changed = cli_srventry_env(dbc) != 0;
    if (!env_changed)
        plat_mutex_release(cli_proc_lock);
    cli_sheetparam param{};
    const auto token = static_cast<plat_hwnd>(reinterpret_cast<uintptr_t>(window));
    // A window of the host program that is none of the dialog model's owns nothing here.
    param.owner = plat_ui_is_visible(token) != 0 ? token : 0;
    param.driver = dbc->settings.driver;
    param.settings = &dbc->settings;
    const intptr_t result = cli_connect_sheet(param.owner, &param);
    // The settings are cleared before the lock is released; in the other order another thread
    // could still see them. This runs ahead of the result check so that a cancelled sheet cleans
    // up as well.
    if (env_changed) {
        cli_tmpenv_clear(dbc);
        plat_mutex_release(cli_proc_lock);
    }
    // Cancel ends the dialog with 0, and a negative result is treated the same way: no server
    // entry is written.
    if (result <= 0)
        return SQL_NO_DATA;
    // An entry without a server or host would name nothing.
    if (dbc->settings.server[0] != 0 && dbc->settings.host[0] != 0)
        save_entry(&dbc->settings);
    return CLI_OK;
}

// The connect's message of a failed attempt before the sheet is shown again.
void cli_connect_prompt_error(cli_dbc *dbc, void *window)
{
    // Only the first diagnostic record is shown; with none there is no message box.
    cli_diagrec *rec = cli_diag_find(&dbc->h, 1);
    if (rec == nullptr)
        return;
    SQLCHAR message[512] = {};
    int32_t length = 0;
    cli_diag_message<SQLCHAR>(0, &dbc->h, rec, message, sizeof message, &length);
    // Larger than the message buffer, to leave room for the native code, the SQLSTATE and the
    // fixed text around the message.
    char text[1024];
    std::snprintf(text, sizeof text, "ERROR: %d : %s : %s \r\n", static_cast<int>(rec->native), rec->sqlstate,
                  reinterpret_cast<const char *>(message));
    const auto token = static_cast<plat_hwnd>(reinterpret_cast<uintptr_t>(window));
    plat_ui_message_box(plat_ui_is_visible(token) != 0 ? token : 0, text, "Velmorta Software, Inc.", PLAT_UI_MB_OK);
}
