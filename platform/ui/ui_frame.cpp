// Frame windows: classes registered by name, frames with their menus, and the message loop
// that runs them until the program quits.
#include "ui_model.h"

#include <cstring>

namespace kit_ui {

namespace {

// The name is held as a string of its own, but the copied record keeps the caller's pointers: its
// icon and menu are read again at each window's creation and must still be valid then.
struct frame_class {
    std::string name;
    plat_ui_window_class c;
};

std::vector<frame_class> &frame_classes()
{
    static std::vector<frame_class> c;
    return c;
}

// The pointer leads into the vector, so a later registration may move what it points at; use it
// before registering another class.
const frame_class *frame_class_of(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const frame_class &c : frame_classes())
        if (c.name == name)
            return &c;
    return nullptr;
}

window *frame_of(plat_hwnd token)
{
    window *w = find(token);
    return w != nullptr && w->kind == window_kind::frame ? w : nullptr;
}

bool quit_asked = false;
int32_t quit_code = 0;

// The menu's text without its mnemonic marks and with what follows a tab left out.
std::string menu_plain(const char *text)
{
    std::string out;
    // The loop stops at the first tab. A doubled ampersand yields one and a single one yields
    // nothing, so "&Save && Close\tCtrl+S" becomes "Save & Close".
    for (const char *p = text != nullptr ? text : ""; *p != '\0' && *p != '\t'; ++p) {
        if (*p == '&' && p[1] == '&')
            out += *++p;
        else if (*p != '&')
            out += *p;
    }
    return out;
}

} // namespace

bool menu_has(const window &f, int32_t command)
{
    // Zero stands for a separator in the items, so it must not count as a command the menu offers.
    if (f.menu == nullptr || command <= 0)
        return false;
    for (int32_t i = 0; i < f.menu->count; ++i)
        if (f.menu->items[i].command == command)
            return true;
    return false;
}

// A popup "&File" holding "&Open" 101, a separator and "E&xit" 102 gives "File{Open 101, -, Exit
// 102}"; a second popup follows after a space.
std::string describe_menu(const plat_ui_menu &m)
{
    std::string out;
    bool first_in_popup = true;
    for (int32_t i = 0; i < m.count; ++i) {
        const plat_ui_menu_item &e = m.items[i];
        if (e.command == PLAT_UI_MENU_POPUP) {
            out += (out.empty() ? "" : " ") + menu_plain(e.text) + "{";
            first_in_popup = true;
            continue;
        }
        if (e.command == PLAT_UI_MENU_END) {
            out += "}";
            continue;
        }
        out += first_in_popup ? "" : ", ";
        first_in_popup = false;
        out += e.command == 0 ? std::string("-") : menu_plain(e.text) + " " + std::to_string(e.command);
    }
    return out;
}

void frame_close(window &f) { call_proc(f, PLAT_UI_CLOSE, 0, 0); }

void frame_end_session(window &f)
{
    // The procedure may destroy the frame while answering, so the token is kept and looked up
    // again before the answer is noted.
    const plat_hwnd token = f.token;
    const intptr_t ends = call_proc(f, PLAT_UI_QUERYENDSESSION, 0, 0);
    if (current_face() != nullptr && find(token) != nullptr)
        current_face()->note("  session end " + std::string(ends != 0 ? "allowed" : "refused"));
}

void frame_destroy(plat_hwnd token)
{
    window *f = frame_of(token);
    if (f == nullptr)
        return;
    // The procedure hears of the destruction while the token still finds the frame; the caption is
    // needed for the note, so the model's window goes last.
    call_proc(*f, PLAT_UI_DESTROY, 0, 0);
    if (current_face() != nullptr)
        current_face()->note("window " + quoted(f->caption) + " destroyed");
    destroy(token);
}

} // namespace kit_ui

using namespace kit_ui;

extern "C" {

int32_t plat_ui_register_window_class(const plat_ui_window_class *c)
{
    if (c == nullptr || c->name == nullptr || c->name[0] == '\0' || c->proc == nullptr ||
        frame_class_of(c->name) != nullptr)
        return 0;
    frame_classes().push_back({c->name, *c});
    return 1;
}

int32_t plat_ui_window_class_registered(const char *name) { return frame_class_of(name) != nullptr ? 1 : 0; }

plat_hwnd plat_ui_create_window(const char *class_name, const char *title, intptr_t lparam)
{
    const frame_class *c = frame_class_of(class_name);
    face *fc = current_face();
    if (c == nullptr) {
        diagnostic("no window class " + quoted(class_name != nullptr ? class_name : ""));
        return 0;
    }
    if (fc == nullptr) {
        diagnostic("no face to show the window (plat_ui_start)");
        return 0;
    }
    window &f = make(window_kind::frame, 0);
    f.proc = c->c.proc;
    f.class_name = c->name;
    f.caption = title != nullptr ? title : "";
    frame_own_menu(f, c->c.menu);
    f.cx = 640;
    f.cy = 480;
    f.icon = c->c.icon != nullptr ? c->c.icon : "";
    f.background = c->c.background;
    const plat_hwnd token = f.token;
    std::string line = "window " + quoted(f.caption) + " class " + f.class_name;
    if (!f.icon.empty())
        line += " icon " + f.icon;
    if (f.menu != nullptr)
        line += " menu " + std::string(f.menu->name != nullptr ? f.menu->name : "") + ": " +
                describe_menu(*f.menu);
    fc->note(line);
    // PLAT_UI_INIT comes last, on a frame already filled in and noted. Its procedure may destroy
    // the frame again, in which case the caller gets 0 and not a dead token.
    call_proc(f, PLAT_UI_INIT, 0, lparam);
    return find(token) != nullptr ? token : 0;
}

int32_t plat_ui_destroy_window(plat_hwnd token)
{
    if (frame_of(token) == nullptr)
        return 0;
    frame_destroy(token);
    return 1;
}

int32_t plat_ui_message_loop(void)
{
    face *fc = current_face();
    if (fc == nullptr) {
        diagnostic("no face to run the windows (plat_ui_start)");
        return -1;
    }
    for (;;) {
        // The quit request is used up here, so the loop can be run again later. It is tested
        // before the frames, hence a posted code is returned even while frames remain.
        if (quit_asked) {
            quit_asked = false;
            return quit_code;
        }
        // The newest frame runs; the loop ends with the last one.
        const std::vector<plat_hwnd> frames = windows_of(window_kind::frame);
        if (frames.empty())
            return 0;
        const plat_hwnd top = frames.back();
        window *f = find(top);
        // A mark left from an earlier run would make the face's modal loop end at once. The stack
        // entry made next lets plat_ui_post_quit find the frame.
        f->ended = false;
        modal_stack().push_back(top);
        fc->modal(*f);
        modal_stack().pop_back();
        if (fc->failed())
            return -1;
    }
}

void plat_ui_post_quit(int32_t code)
{
    quit_asked = true;
    quit_code = code;
    // Every frame's loop ends.
    for (plat_hwnd t : modal_stack())
        if (window *w = find(t); w != nullptr && w->kind == window_kind::frame)
            w->ended = true;
}

} // extern "C"
