// The model behind platform/ui.h: every window by its token, the modal stack and the face
// that shows them.  The model belongs to the thread that runs the program's windows; procedures
// call back into it while it runs them.
#ifndef PLATFORM_UI_UI_MODEL_H
#define PLATFORM_UI_UI_MODEL_H

#include "platform/ui.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit_ui {

enum class window_kind { dialog, page, sheet, control, frame };

struct window {
    plat_hwnd token = 0;
    window_kind kind = window_kind::control;
    plat_hwnd parent = 0;
    intptr_t data = 0;
    plat_ui_proc proc = nullptr;   // a dialog's or page's procedure, a custom control's class

    // Controls.
    int32_t id = 0;
    int32_t control_kind = 0;
    std::string text;
    uint32_t style = 0;
    int32_t limit = 0;
    bool enabled = true;
    bool visible = true;
    int32_t check = 0;
    std::vector<std::string> items;
    int32_t choice = -1;
    std::string class_name;
    std::vector<int32_t> item_checks;   // a checked list's items (missing: 0)
    int32_t range_low = 0;              // an up-down control's range
    int32_t range_high = 100;

    // Dialogs and pages.
    const plat_ui_template *layout = nullptr;
    std::string caption;
    std::vector<plat_hwnd> controls;
    bool ended = false;
    intptr_t result = 0;

    // Sheets.
    const plat_ui_sheet *sheet = nullptr;
    std::vector<plat_hwnd> pages;     // 0 for a page not made yet
    std::vector<bool> changed;
    int32_t active = -1;
    bool applied = false;

    // Frames.
    const plat_ui_menu *menu = nullptr;
    std::string icon;
    uint32_t background = 0xFFFFFF;
    std::vector<plat_ui_menu_item> menu_items;   // the frame's own copy of its class's menu
    plat_ui_menu own_menu{};
    std::vector<plat_ui_menu_item> toolbar;
    uint32_t toolbar_style = 0;
    bool has_toolbar = false;
    std::vector<std::string> indicators;
    bool has_statusbar = false;
    bool accept_files = false;
    plat_hwnd splitter = 0;
    plat_hwnd active_view = 0;

    // Frames and views: the client size.  Scroll views: the scroll sizes and position.
    int32_t cx = 0, cy = 0;
    int32_t total_cx = 0, total_cy = 0;
    int32_t scroll_x = 0, scroll_y = 0;

    bool is_password() const { return control_kind == PLAT_UI_EDIT && (style & PLAT_UI_PASSWORD) != 0; }
};

// What a face shows of a message box.
struct box_request {
    plat_hwnd owner;
    std::string text;
    std::string caption;
    uint32_t type;
};

// One drawing call of a registered class's paint.
enum class draw_kind { fill, frame, sunken, pen, line, text, caret };
struct draw_op {
    draw_kind kind = draw_kind::fill;
    int32_t x = 0, y = 0, cx = 0, cy = 0;   // a line: from x, y to cx, cy
    uint32_t colour = 0;
    int32_t width = 0;
    std::string text;
    bool shown = true;                       // a caret: shown or taken away
};
// The operation as a transcript writes it ("fill 2 2 76 16 #ffffff").
std::string describe(const draw_op &op);

// A face shows the model to a user or to a script.
class face {
public:
    virtual ~face() = default;
    // Runs the modal loop of w (a dialog or a sheet) until it has ended; for a frame, the
    // message loop until the program quits or the frame is gone.
    virtual void modal(window &w) = 0;
    // The answer to a box: PLAT_UI_IDOK and the others, 0 when the run failed.
    virtual int32_t box(const box_request &b) = 0;
    // The name chosen for a file dialog, false when cancelled or the run failed.
    virtual bool file(const plat_ui_file_request &r, std::string &chosen) = 0;
    // A help popup or help contents: the transcript's line and the text a person reads.
    virtual void help(const std::string &line, const std::string &text) = 0;
    // A drawing operation of a paint.
    virtual void draw(const window &w, const draw_op &op) = 0;
    // A line of what the program did (a dialog shown, a sheet's page changed).
    virtual void note(const std::string &line) = 0;
    // The wait cursor shown or taken away.
    virtual void wait_cursor(bool) {}
    // A failed run: the model ends every open window with -1.
    virtual bool failed() const = 0;
};

// Where a script's steps act: on the model itself (the scripted face), or through the windows
// of the windows face, which pass them on to the model as they pass on a person's.  Each tells
// the procedure as the user's act does.
class actor {
public:
    virtual ~actor() = default;
    virtual void type(window &control, const std::string &text) = 0;   // cut at the limit already
    virtual void choose(window &control, int32_t index) = 0;
    virtual void check(window &control, int32_t state) = 0;
    virtual void click(window &control) = 0;                           // a button or check box
    // A dialog's own OK or Cancel that its template does not hold.
    virtual void command(window &dialog, int32_t id) = 0;
    virtual void sheet_button(window &sheet, int32_t id) = 0;
    virtual void page(window &sheet, int32_t index) = 0;
    // A frame's menu command chosen, and a frame's close request.
    virtual void menu(window &frame, int32_t command) = 0;
    virtual void close_frame(window &frame) = 0;
    // An up-down control stepped, and an item's check box of a list set.
    virtual void spin(window &updown, int32_t delta) = 0;
    virtual void check_item(window &list, int32_t index, int32_t state) = 0;
};

// A script that plays the user: the scripted face, which also plays it for the windows face.
class player : public face {
public:
    // The next step applied to top through a; false when there is none or the run failed.
    virtual bool play(window &top, actor &a) = 0;
};

// What the windows face takes of the model beyond the public calls, handed to it when its
// library is loaded (the model's own names stay inside this library).
struct face_host {
    window *(*find)(plat_hwnd);
    intptr_t (*call_proc)(window &, uint32_t, uintptr_t, intptr_t);
    void (*notify_command)(window &, int32_t, int32_t);
    bool (*sheet_activate)(window &, int32_t);
    void (*sheet_button)(window &, int32_t);
    bool (*sheet_apply_enabled)(const window &);
    void (*frame_close)(window &);
    player *script;   // null: a person answers
    void (*updown_step)(window &, int32_t);
    void (*item_check)(window &, int32_t, int32_t);
};
// The entry of the windows face's library, exported as "velmkit_ui_windows_face": the face,
// or null when the display cannot be opened.
using windows_face_entry = face *(*)(const face_host *);

// The face of the process, made by plat_ui_start or installed by a test driver (null: none).
face *current_face();
void install_face(face *f);

// The window of a token, or null.
window *find(plat_hwnd token);
// A window made by the model; its token.
window &make(window_kind kind, plat_hwnd parent);
// Forgets a window and its controls.
void destroy(plat_hwnd token);
// The windows of a kind, oldest first.
std::vector<plat_hwnd> windows_of(window_kind kind);
// The open modal windows, innermost last.
std::vector<plat_hwnd> &modal_stack();

// A control of a dialog or page by number, or null.
window *control_of(window &container, int32_t id);
// The dialog or page whose controls the user works on in w: w, or a sheet's active page.
window *container_of(window &w);

// Calls a window's procedure, the window's password controls readable meanwhile.
intptr_t call_proc(window &w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Sends PLAT_UI_COMMAND for control id of container with the notification.
void notify_command(window &container, int32_t id, int32_t code);
// Lays out the controls of a template in a new dialog or page and runs its PLAT_UI_INIT.
window *open_container(window_kind kind, const plat_ui_template *t, plat_hwnd parent, plat_ui_proc proc,
                       intptr_t lparam);
// Paints every custom control of a container.
void paint_all(window &container);

// The text a control shows to others than its own procedure: asterisks for a password.
std::string shown_text(const window &control);

// Sheet operations that the faces take: a page made active (false when the page left stays),
// the sheet's buttons.
bool sheet_activate(window &sheet, int32_t index);
void sheet_button(window &sheet, int32_t id);
// Whether Apply can be pressed now: a page is marked changed.
bool sheet_apply_enabled(const window &sheet);

// Frames: whether the frame's menu holds the command; the menu as a transcript line
// ("Customer{Open Database 102, -, Exit 103} Help{About 101}"); a frame's close request and
// the session's end as the model passes them to its procedure, and its destruction.
bool menu_has(const window &frame, int32_t command);
std::string describe_menu(const plat_ui_menu &m);
void frame_close(window &frame);
void frame_end_session(window &frame);
void frame_destroy(plat_hwnd frame);
// A frame's menu taken as its own copy, which the program may trim.
void frame_own_menu(window &frame, const plat_ui_menu *m);
// The views of a frame's splitter, by column; a view of a frame by number, or null.
window *view_of(window &frame, int32_t id);
// A tree item chosen by its text (false when there is none), a key or wheel turn to a view,
// a file dropped on a frame (false when it takes none): as a user's acts.
bool tree_choose(window &tree, const std::string &text);
void view_key(window &view, int32_t key);
void view_wheel(window &view, int32_t delta);
bool frame_drop(window &frame, const std::string &path);

// An up-down control stepped by delta (its buddy's number changed and told); an item's
// check box of a list set (its dialog told with PLAT_UI_ITEMCHECK).
void updown_step(window &updown, int32_t delta);
void item_check(window &list, int32_t index, int32_t state);

// A diagnostic line on standard error ("ui: ...").
void diagnostic(const std::string &text);

// "text" as the transcript writes it: quotes, with \, " and control characters escaped.
std::string quoted(const std::string &text);

} // namespace kit_ui

#endif
