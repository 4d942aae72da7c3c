// The application object, the dialog-data exchange of the pages, the sheet and the program.
#include "connprobe.h"

#include "platform/module.h"
#include "platform/resolver.h"

#include <cstdlib>
#include <cstring>

namespace connprobe {

namespace {

// std::exit does not unwind the stack, so the code that follows the sheet in run_tool does not run
// after this. The status is 0.
void end_process(plat_hwnd) { std::exit(0); }

// Only the presence of the library matters, so it is let go as soon as it has loaded.
bool driver_manager_loads()
{
    plat_module *m = plat_load_library("libodbc.so.2");
    if (m == nullptr)
        return false;
    plat_free_library(m);
    return true;
}

} // namespace

application::application()
{
    char name[16] = {};
    uint32_t size = sizeof name;
    // Any answer but 1 selects "Unknown", so computer_name is not left unset by a failed call.
    computer_name = plat_get_computer_name(name, &size) == 1 ? std::string(name) : std::string("Unknown");
}

void update_data(plat_hwnd page, const std::vector<text_member> &members, bool save)
{
    for (const text_member &m : members) {
        const plat_hwnd c = plat_ui_item(page, m.control);
        if (!save) {
            plat_ui_set_text(c, m.value->c_str());
            continue;
        }
        // The extra character is room for the NUL: a text of 5 needs 6. The resize that follows
        // cuts at the first NUL, dropping the terminator and any unused tail.
        std::string text(static_cast<size_t>(plat_ui_text_length(c)) + 1, '\0');
        plat_ui_get_text(c, text.data(), static_cast<int32_t>(text.size()));
        text.resize(std::strlen(text.c_str()));
        // The limit counts bytes and applies only when saving. With a longest of 80, a text of 100
        // is cut to 80; a longest of 0 leaves it whole.
        if (m.longest > 0 && text.size() > m.longest)
            text.resize(m.longest);
        *m.value = text;
    }
}

outside &the_outside()
{
    // Built on the first call and shared from then on. Callers get a reference, so a replaced
    // entry is seen by later calls. The initializers follow the field order of the struct.
    static outside o{end_process, driver_manager_loads, 8000, "probecli"};
    return o;
}

std::string text_of(uint32_t number)
{
    char buf[512];
    plat_ui_load_string(nullptr, number, buf, sizeof buf);
    return buf;
}

void show_about(plat_hwnd owner)
{
    const plat_ui_template *t = plat_ui_find_template(nullptr, about_box, nullptr);
    plat_ui_dialog_box(t, owner, [](plat_hwnd d, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        // Initialization and the two closing buttons are the cases handled; OK and Cancel both end
        // the dialog, with their own id as the result.
        if (msg == PLAT_UI_INIT)
            return 1;
        if (msg == PLAT_UI_COMMAND && (PLAT_UI_COMMAND_ID(w) == PLAT_UI_IDOK || PLAT_UI_COMMAND_ID(w) == PLAT_UI_IDCANCEL))
            plat_ui_end_dialog(d, PLAT_UI_COMMAND_ID(w));
        return 0;
    }, 0);
}

intptr_t run_sheet(const application &app, int32_t start_page)
{
    // Asked once and kept, so the third page's template and its procedure are chosen by the same
    // answer.
    const bool odbc = the_outside().driver_manager();
    const plat_ui_template *tcp = plat_ui_find_template(nullptr, tcpip_page, nullptr);
    const plat_ui_template *esql = plat_ui_find_template(nullptr, esql_page, nullptr);
    const plat_ui_template *third = plat_ui_find_template(nullptr, odbc ? odbc_page : no_cli_page, nullptr);
    if (tcp == nullptr || esql == nullptr || third == nullptr)
        return -1;
    // The address of app goes to the first page, so app has to live until the sheet returns. The
    // count of 3 in the sheet must match this array.
    const plat_ui_page pages[] = {
        {tcp, nullptr, tcpip_proc, reinterpret_cast<intptr_t>(&app)},
        {esql, nullptr, esql_proc, 0},
        {third, nullptr, odbc ? odbc_proc : no_cli_proc, 0},
    };
    // No Apply and no Help; OK and Cancel are hidden: each page has its own Close.
    const plat_ui_sheet sheet{0, "ConnProbe", "", PLAT_UI_PSH_NOAPPLY | PLAT_UI_PSH_NOOK | PLAT_UI_PSH_NOCANCEL, start_page, 3,
                              pages};
    return plat_ui_property_sheet(&sheet);
}

// Sockets come first because a failed start ends the program before any page is shown. Cleanup is
// paired only with a successful start, and a negative sheet result, such as the -1 for a missing
// template, becomes exit status 1.
int run_tool()
{
    if (plat_wsa_startup(0x0101) != 0) {
        plat_ui_message_box(0, text_of(sockets_failed).c_str(), "ConnProbe", PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return 1;
    }
    const application app;
    const intptr_t result = run_sheet(app);
    plat_wsa_cleanup();
    return result < 0 ? 1 : 0;
}

} // namespace connprobe
