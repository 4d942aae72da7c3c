// The application and its main frame: the document template, the frame's bars and trimmed
// menus, the splitter with the two views, the About box, and the program's run.
#include "notesview_app.h"

#include <string>

namespace notesview {

namespace {

// Brings the program up and routes its window messages. start() resets the shared app object,
// registers the window class and creates the frame; the frame's PLAT_UI_INIT message runs
// CMainFrame::create(), which builds the bars, the splitter and both views. Only then does start()
// fill the tree and open a file named in the arguments, and run() goes on to the message loop. The
// window procedures hold no state: they reach the frame and the views through the_app() and pass
// selections, keys, painting and printing on to them.
const char frame_class[] = "notesviewFrame";

// CMainFrame::create() removes entries from this table by position, so adding or moving one in
// File or Edit means changing the indexes and loop counts there.
const plat_ui_menu_item menu_items[] = {
    {PLAT_UI_MENU_POPUP, "&File"},
    {file_new, "&New\tCtrl+N"},
    {file_open, "&Open...\tCtrl+O"},
    {file_save, "&Save\tCtrl+S"},
    {file_save_as, "Save &As..."},
    {0, nullptr},
    {file_print, "&Print...\tCtrl+P"},
    {file_print_preview, "Print Pre&view"},
    {file_print_setup, "P&rint Setup..."},
    {0, nullptr},
    {file_mru_first, "Recent File"},
    {0, nullptr},
    {app_exit, "E&xit"},
    {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&Edit"},
    {edit_cut, "Cu&t\tCtrl+X"},
    {edit_copy, "&Copy\tCtrl+C"},
    {edit_paste, "&Paste\tCtrl+V"},
    {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&View"},
    {view_toolbar, "&Toolbar"},
    {view_status_bar, "&Status Bar"},
    {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&Help"},
    {app_about, "&About notesview..."},
    {PLAT_UI_MENU_END, nullptr},
};

// create() passes the number of panes as a literal 4, which has to change with this list.
const char *const indicators[] = {"", "CAP", "NUM", "SCRL"};

const plat_ui_control about_controls[] = {
    {-1, PLAT_UI_ICON, "", 10, 10, 20, 20, 0, nullptr},
    {-1, PLAT_UI_LABEL, "notesview Version 1.0", 40, 10, 160, 8, 0, nullptr},
    {-1, PLAT_UI_LABEL, "The release notes of the Velmorta client kit", 40, 22, 200, 8, 0, nullptr},
    {PLAT_UI_IDOK, PLAT_UI_BUTTON, "OK", 100, 40, 40, 14, PLAT_UI_DEFAULT, nullptr},
};

// Returns 1 for a message it has dealt with. Cancel ends the box as well as OK, though the
// template has no Cancel button.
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

// Opens a document by path (the command line, a dropped file, the recent-file list).
void open_document(const std::string &path)
{
    // The path goes on the recent list before the load, so a file that cannot be opened is listed
    // too.
    plat_ui_recent_add(path.c_str());
    announce(path);
}

intptr_t frame_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    app &a = the_app();
    switch (msg) {
    case PLAT_UI_INIT:
        // The handle is stored first because create() hands this member to every call it makes.
        a.frame.hwnd = w;
        return a.frame.create() ? 0 : -1;
    case PLAT_UI_COMMAND:
        switch (PLAT_UI_COMMAND_ID(wparam)) {
        // The pages come from text_proc, through its begin, page and end print messages.
        case file_print: plat_ui_print_view(a.text.hwnd, "Print"); return 0;
        case app_about:
            if (const plat_ui_template *t = plat_ui_find_template(nullptr, about_dialog, nullptr); t != nullptr)
                plat_ui_dialog_box(t, w, about_proc, 0);
            return 0;
        case app_exit: plat_ui_destroy_window(w); return 0;
        default: return 0; // print preview and set-up, the bars' switches: nothing here
        }
    case PLAT_UI_DROPFILES:
        if (lparam != 0)
            open_document(reinterpret_cast<const char *>(lparam));
        return 0;
    case PLAT_UI_CLOSE: plat_ui_destroy_window(w); return 0;
    case PLAT_UI_QUERYENDSESSION: return 1;
    default: return 0;
    }
}

intptr_t tree_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    app &a = the_app();
    // The index goes to the tree's own handler, and the message still reaches the default handling
    // below.
    if (msg == PLAT_UI_NOTIFY && wparam == PLAT_UI_TVN_SELCHANGED)
        a.tree.selection_changed(static_cast<int32_t>(lparam));
    else if (msg == PLAT_UI_KEYDOWN && wparam == PLAT_UI_VK_TAB)
        plat_ui_set_active_view(a.frame.hwnd, a.text.hwnd);
    return plat_ui_view_default(w, msg, wparam, lparam);
}

intptr_t text_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    TextView &t = the_app().text;
    auto *print = reinterpret_cast<plat_ui_print_info *>(lparam);
    switch (msg) {
    case PLAT_UI_PAINT: t.draw(); return 0;
    case PLAT_UI_KEYDOWN: t.key(static_cast<int32_t>(wparam)); break;
    // The break lets the default handling scroll as well: with 16-pixel lines a delta of -120 at 0
    // moves to 16 here, and the view's own three lines then take it to 64.
    case PLAT_UI_MOUSEWHEEL: t.wheel(PLAT_UI_WHEEL_DELTA(wparam)); break;
    case PLAT_UI_PRINT_BEGIN: t.begin_printing(print); return 0;
    case PLAT_UI_PRINT_PAGE: t.print_page(print, static_cast<int32_t>(wparam)); return 0;
    case PLAT_UI_PRINT_END: return 0; // the printer's font goes with the printer
    default: break;
    }
    return plat_ui_view_default(w, msg, wparam, lparam);
}

} // namespace

const plat_ui_menu main_menu = {"notesview", sizeof menu_items / sizeof menu_items[0], menu_items};

// Tool-bar resource 128: New, Open, Save, Cut, Copy, Paste, Print and About with separators.
const plat_ui_menu_item toolbar_buttons[] = {
    {file_new, "New"},   {file_open, "Open"}, {file_save, "Save"},   {0, nullptr},
    {edit_cut, "Cut"},   {edit_copy, "Copy"}, {edit_paste, "Paste"}, {0, nullptr},
    {file_print, "Print"}, {0, nullptr},      {app_about, "About"},
};
const int32_t toolbar_button_count = sizeof toolbar_buttons / sizeof toolbar_buttons[0];

const plat_ui_template about_box = {about_dialog, nullptr, "About notesview", 250, 60,
                                    sizeof about_controls / sizeof about_controls[0], about_controls};

// Runs inside the frame's PLAT_UI_INIT message. A false return makes frame_proc answer -1.
bool CMainFrame::create()
{
    if (plat_ui_toolbar_create(hwnd, toolbar_buttons, toolbar_button_count,
                               PLAT_UI_TBS_FLAT | PLAT_UI_TBS_TOOLTIPS | PLAT_UI_TBS_FLYBY | PLAT_UI_TBS_DOCK_ANY) == 0)
        return false;
    // Each deletion moves the rest down, so index 0 eight times takes New to the second separator
    // and leaves Print, a separator and About.
    for (int i = 0; i < 8; ++i)
        plat_ui_toolbar_delete(hwnd, 0);
    if (plat_ui_statusbar_create(hwnd, indicators, 4) == 0)
        return false;
    // File: New, Open, Save, Save As and the separator go, then the separator, the recent
    // file and the separator after Print Setup; Edit goes whole.
    for (int i = 0; i < 5; ++i)
        plat_ui_menu_remove(hwnd, 0, 0);
    // With five entries gone, Print, Print Preview and Print Setup stand at 0 to 2. Position 3 is
    // then the separator, the recent file and the next separator in turn, which leaves Exit there.
    for (int i = 0; i < 3; ++i)
        plat_ui_menu_remove(hwnd, 0, 3);
    // Position -1 stands for the popup itself. File has to keep its place at 0 for index 1 to mean
    // Edit.
    plat_ui_menu_remove(hwnd, 1, -1);
    plat_ui_draw_menu_bar(hwnd);

    app &a = the_app();
    if (plat_ui_splitter_create(hwnd, 2) == 0)
        return false;
    a.tree.hwnd = plat_ui_splitter_view(hwnd, 0, PLAT_UI_TREE, tree_proc, tree_width, 100);
    a.text.hwnd = plat_ui_splitter_view(hwnd, 1, PLAT_UI_SCROLL, text_proc, 100, 100);
    if (a.tree.hwnd == 0 || a.text.hwnd == 0)
        return false;
    // The text pane takes the keys first; Tab switches between the two views.
    plat_ui_set_active_view(hwnd, a.text.hwnd);
    plat_ui_accept_files(hwnd, 1);
    return true;
}

// Gives "RELNOTES.TXT - notesview" for a document of that title, and "Untitled - notesview" for an
// empty one.
void CMainFrame::set_title(const std::string &doc_title)
{
    const std::string caption = (doc_title.empty() ? std::string("Untitled") : doc_title) + " - " +
                                the_app().app_title;
    plat_ui_set_text(hwnd, caption.c_str());
}

app &the_app()
{
    static app a;
    return a;
}

// Returns 0 with the windows built and the first note shown, before any message loop runs; another
// value is the exit status.
int start(int argc, char **argv)
{
    if (const int32_t rc = plat_ui_start(); rc != 0)
        return rc;
    app &a = the_app();
    // Clears the handles and document of an earlier run in the same process, so the check of
    // a.text.hwnd below speaks for this run. It must come before the window is created, since
    // creation fills the handles in.
    a = app{};
    // The document template's text names the program's windows.
    char text[512];
    plat_ui_load_string(nullptr, template_resource, text, sizeof text);
    char title[128];
    a.app_title = plat_ui_doc_string(text, 0, title, sizeof title) > 0 ? title : "notesview";
    plat_ui_recent_set_size(4);
    // A second start in the same process finds the class registered and skips this.
    if (plat_ui_window_class_registered(frame_class) == 0) {
        const plat_ui_window_class c = {frame_class, frame_proc, "notesview", &main_menu, 0xFFFFFF};
        if (plat_ui_register_window_class(&c) == 0)
            return 1;
    }
    if (plat_ui_create_window(frame_class, a.app_title.c_str(), 0) == 0 || a.text.hwnd == 0)
        return 1;
    // Needs the frame and both views, because it also shows the first file and sets the caption. A
    // file from the arguments is opened afterwards and so replaces that first one.
    a.tree.initial_update();
    // A file named on the command line opens, as the document's.
    if (argc > 1 && argv[1] != nullptr && argv[1][0] != '\0')
        open_document(argv[1]);
    return 0;
}

int run(int argc, char **argv)
{
    // Exit status 1 or the platform's own start code comes from start(); 3 means that the message
    // loop failed.
    if (const int rc = start(argc, argv); rc != 0)
        return rc;
    return plat_ui_message_loop() < 0 ? 3 : 0;
}

} // namespace notesview

// The extern is needed: a const object at namespace scope would otherwise be local to this source
// file. The null pointer ends the list.
extern const plat_ui_template *const notesview_templates[] = {&notesview::about_box, nullptr};
