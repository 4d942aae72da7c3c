// Windows by token, their controls and modal dialogs.
#include "ui_model.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace kit_ui {

namespace {

// Holds each window, control and page of the program in one map keyed by token, and lets the
// plat_ui_ calls read and change them by that token. open_container builds a dialog or page from a
// template, binds custom controls to registered classes and runs the window's procedure with
// PLAT_UI_INIT; plat_ui_dialog_box then hands the dialog to the installed face until
// plat_ui_end_dialog marks it ended, and destroys it. Procedures run through call_proc and may
// call back in and destroy windows, so code that goes on after such a call looks the token up
// again instead of keeping a pointer.
std::map<plat_hwnd, std::unique_ptr<window>> &table()
{
    static std::map<plat_hwnd, std::unique_ptr<window>> t;
    return t;
}

// Tokens only count up, so 0 can mean "no window" throughout, and a token kept after its window is
// gone finds nothing rather than a later window.
plat_hwnd next_token = 0x10;
plat_hwnd focused = 0;
// Depth of nested wait cursor requests, kept at zero or above by plat_ui_wait_cursor.
int32_t waits = 0;
// Borrowed: install_face just stores the pointer, and nothing here deletes it.
face *the_face = nullptr;

// The dialogs and pages whose procedures run now: their password controls hand out their text.
std::vector<plat_hwnd> &running()
{
    static std::vector<plat_hwnd> r;
    return r;
}

struct class_row {
    std::string name;
    plat_ui_proc proc;
};

// Grows only through plat_ui_register_class, which refuses a name already present, so a name has
// at most one row. Names are compared exactly, case included.
std::vector<class_row> &classes()
{
    static std::vector<class_row> c;
    return c;
}

plat_ui_proc class_proc(const std::string &name)
{
    for (const class_row &c : classes())
        if (c.name == name)
            return c.proc;
    return nullptr;
}

// The filter for calls that make sense on controls alone: a dialog, page, sheet or frame token
// gives null here just as an unknown one does, so callers need a single check.
window *control(plat_hwnd w)
{
    window *c = find(w);
    return c != nullptr && c->kind == window_kind::control ? c : nullptr;
}

int32_t copy_out(const std::string &text, char *buf, int32_t size)
{
    // This must come before the subtraction below: with size 0, the unsigned size - 1 would wrap
    // to a huge number and lift the limit on the copy.
    if (buf == nullptr || size <= 0)
        return 0;
    // Leaves one byte for the terminator and cuts what does not fit: "customer" into a buffer of 8
    // copies 7 bytes, "custome", and returns 7. A size of 1 gives an empty string and 0.
    size_t n = text.size() < static_cast<size_t>(size) - 1 ? text.size() : static_cast<size_t>(size) - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int32_t>(n);
}

// The kinds whose items and choice are in use; the item calls below turn down other controls
// through this test.
bool holds_items(const window &c)
{
    return c.control_kind == PLAT_UI_COMBO || c.control_kind == PLAT_UI_LIST || c.control_kind == PLAT_UI_TREE;
}

} // namespace

face *current_face() { return the_face; }
void install_face(face *f) { the_face = f; }

// The pointer stays good while other windows are made or destroyed, since the map owns each window
// through its own unique_ptr. It dies with its own window, so don't keep it across a call into a
// procedure.
window *find(plat_hwnd token)
{
    auto it = table().find(token);
    return it == table().end() ? nullptr : it->second.get();
}

window &make(window_kind kind, plat_hwnd parent)
{
    auto w = std::make_unique<window>();
    w->token = next_token++;
    w->kind = kind;
    w->parent = parent;
    // Taken before the move, because w is empty once the map owns the window.
    window &ref = *w;
    table()[ref.token] = std::move(w);
    return ref;
}

void destroy(plat_hwnd token)
{
    // Destroying a token twice, or one that a procedure has already destroyed, does nothing.
    window *w = find(token);
    if (w == nullptr)
        return;
    // Children go first, while w still holds their tokens. The recursion erases other map entries
    // and never edits this list, so walking it in place works. A control destroyed on its own
    // stays listed in its parent, which is why readers of controls check what find returns.
    for (plat_hwnd c : w->controls)
        destroy(c);
    for (plat_hwnd p : w->pages)
        if (p != 0)
            destroy(p);
    // Each destroyed window passes here, children included, so focus held by a control of a
    // closing dialog is dropped with it.
    if (focused == token)
        focused = 0;
    table().erase(token);
}

std::vector<plat_hwnd> windows_of(window_kind kind)
{
    std::vector<plat_hwnd> out;
    // The map is ordered by token and tokens rise with each window made, so the result is oldest
    // first without sorting.
    for (const auto &[token, w] : table())
        if (w->kind == kind)
            out.push_back(token);
    return out;
}

std::vector<plat_hwnd> &modal_stack()
{
    static std::vector<plat_hwnd> s;
    return s;
}

window *control_of(window &container, int32_t id)
{
    // Goes in template order, so the first control wins when several share a number.
    for (plat_hwnd c : container.controls)
        if (window *w = find(c); w != nullptr && w->id == id)
            return w;
    return nullptr;
}

window *container_of(window &w)
{
    if (w.kind != window_kind::sheet)
        return &w;
    // With no page active, active is -1 and there is no container. A page not made yet has token
    // 0, which find below turns into null as well.
    if (w.active < 0 || w.active >= static_cast<int32_t>(w.pages.size()))
        return nullptr;
    return find(w.pages[static_cast<size_t>(w.active)]);
}

intptr_t call_proc(window &w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    if (w.proc == nullptr)
        return 0;
    // Both are copied before the call because the procedure may destroy w; after it returns, w
    // must not be touched.
    const plat_hwnd token = w.token;
    const plat_ui_proc proc = w.proc;
    // A stack, since a procedure may cause another to run. plat_ui_get_text looks at its top only,
    // so while an inner procedure runs, the outer dialog's passwords are masked again.
    running().push_back(token);
    const intptr_t r = proc(token, msg, wparam, lparam);
    running().pop_back();
    return r;
}

void notify_command(window &container, int32_t id, int32_t code)
{
    // The control number goes in the low 16 bits and the notification in the high 16. For id 1001
    // and code 2 this gives 0x000203E9. The masks keep a negative or large id from spilling into
    // the code.
    const uintptr_t w = static_cast<uint32_t>(id & 0xFFFF) | (static_cast<uint32_t>(code & 0xFFFF) << 16);
    call_proc(container, PLAT_UI_COMMAND, w, 0);
}

window *open_container(window_kind kind, const plat_ui_template *t, plat_hwnd parent, plat_ui_proc proc,
                       intptr_t lparam)
{
    // A template without controls may leave the array null; a positive count with no array is
    // refused before any window is made.
    if (t == nullptr || (t->count > 0 && t->controls == nullptr)) {
        diagnostic("no template for the dialog");
        return nullptr;
    }
    window &d = make(kind, parent);
    // Kept as a pointer, not a copy, so the template must outlive the window.
    d.layout = t;
    d.caption = t->caption != nullptr ? t->caption : "";
    d.proc = proc;
    const plat_hwnd token = d.token;
    for (int32_t i = 0; i < t->count; ++i) {
        const plat_ui_control &row = t->controls[i];
        window &c = make(window_kind::control, token);
        c.id = row.id;
        c.control_kind = row.kind;
        c.text = row.text != nullptr ? row.text : "";
        c.style = row.style;
        c.enabled = (row.style & PLAT_UI_DISABLED) == 0;
        c.visible = (row.style & PLAT_UI_HIDDEN) == 0;
        if (row.kind == PLAT_UI_CUSTOM) {
            c.class_name = row.class_name != nullptr ? row.class_name : "";
            // Looked up once, when the control is made: a class registered later does not reach
            // controls that already exist. With no class the control is still made, and call_proc
            // answers 0 for it.
            c.proc = class_proc(c.class_name);
            if (c.proc == nullptr)
                diagnostic("control " + std::to_string(row.id) + " of template " + std::to_string(t->number) +
                           ": no class \"" + c.class_name + "\"");
        }
        find(token)->controls.push_back(c.token);
    }
    window *made = find(token);
    // A sheet tells of its pages as they are shown.
    if (face *f = current_face(); f != nullptr && kind == window_kind::dialog)
        f->note("dialog " + std::to_string(t->number) + " " + quoted(made->caption));
    // INIT runs after all controls exist, so the procedure can find and fill them. It may also
    // destroy the window, hence the new lookup below and a null return in that case.
    call_proc(*made, PLAT_UI_INIT, 0, lparam);
    made = find(token);
    // Painting follows INIT so that custom controls draw the state INIT gave them.
    if (made != nullptr)
        paint_all(*made);
    return made;
}

void paint_all(window &container)
{
    // A copy, because a paint procedure may destroy the container and its list with it. Each token
    // is looked up again for the same reason.
    const std::vector<plat_hwnd> controls = container.controls;
    for (plat_hwnd c : controls)
        if (window *w = find(c); w != nullptr && w->control_kind == PLAT_UI_CUSTOM && w->visible)
            call_proc(*w, PLAT_UI_PAINT, 0, 0);
}

std::string shown_text(const window &c)
{
    if (!c.is_password())
        return c.text;
    // One asterisk for each byte, so the masked text has the length plat_ui_text_length reports.
    return std::string(c.text.size(), '*');
}

void diagnostic(const std::string &text)
{
    std::fprintf(stderr, "ui: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char ch : text) {
        // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative and
        // fall under the 0x20 test, when they should pass through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char hex[8];
            // Byte 0x01 becomes the four characters \x01, which fit the buffer with their
            // terminator.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

} // namespace kit_ui

using namespace kit_ui;

extern "C" {

// Returns once the dialog has ended, with the result given to plat_ui_end_dialog. -1 also stands
// for no face, no template, a failed run or a dialog destroyed along the way, so a procedure that
// ends with -1 cannot be told from these.
intptr_t plat_ui_dialog_box(const plat_ui_template *t, plat_hwnd owner, plat_ui_proc proc, intptr_t lparam)
{
    face *f = current_face();
    if (f == nullptr) {
        diagnostic("no face to show the dialog (plat_ui_start)");
        return -1;
    }
    window *d = open_container(window_kind::dialog, t, owner, proc, lparam);
    if (d == nullptr)
        return -1;
    const plat_hwnd token = d->token;
    modal_stack().push_back(token);
    // The procedure may have ended the dialog during INIT already; the face is then never asked to
    // show it.
    if (!d->ended)
        f->modal(*d);
    modal_stack().pop_back();
    // Anything may have happened in the modal loop, so d is fetched anew. The result must be read
    // before destroy below, which frees the window.
    d = find(token);
    const intptr_t result = d != nullptr && !f->failed() ? d->result : -1;
    if (d != nullptr)
        f->note("dialog " + std::to_string(d->layout->number) + " ended " + std::to_string(result));
    destroy(token);
    return result;
}

int32_t plat_ui_end_dialog(plat_hwnd dialog, intptr_t result)
{
    window *d = find(dialog);
    // A property sheet ends the same way, with its result.
    if (d == nullptr || (d->kind != window_kind::dialog && d->kind != window_kind::sheet))
        return 0;
    // Only marks the dialog. It and its controls live on until the modal call returns, so the
    // procedure can still read them after this. A second call replaces the result.
    d->ended = true;
    d->result = result;
    return 1;
}

plat_hwnd plat_ui_item(plat_hwnd dialog, int32_t id)
{
    window *d = find(dialog);
    if (d == nullptr || (d->kind != window_kind::dialog && d->kind != window_kind::page)) {
        diagnostic("no dialog " + std::to_string(dialog));
        return 0;
    }
    window *c = control_of(*d, id);
    if (c == nullptr) {
        diagnostic("dialog " + std::to_string(d->layout != nullptr ? d->layout->number : 0) + " has no control " +
                   std::to_string(id));
        return 0;
    }
    return c->token;
}

int32_t plat_ui_item_id(plat_hwnd w)
{
    window *c = control(w);
    return c != nullptr ? c->id : 0;
}

plat_hwnd plat_ui_parent(plat_hwnd w)
{
    window *x = find(w);
    return x != nullptr ? x->parent : 0;
}

int32_t plat_ui_set_text(plat_hwnd w, const char *text)
{
    window *x = find(w);
    if (x == nullptr)
        return 0;
    // Copied before the assignment, so text may point into the very string that is replaced.
    std::string t = text != nullptr ? text : "";
    if (x->kind == window_kind::control) {
        x->text = std::move(t);
        if (x->control_kind == PLAT_UI_CUSTOM)
            call_proc(*x, PLAT_UI_PAINT, 0, 0);
    } else {
        x->caption = std::move(t);
    }
    return 1;
}

int32_t plat_ui_get_text(plat_hwnd w, char *buf, int32_t size)
{
    window *x = find(w);
    if (x == nullptr)
        return copy_out("", buf, size);
    if (x->kind != window_kind::control)
        return copy_out(x->caption, buf, size);
    // A password hands its text only to the procedure of its own dialog.
    const bool own = !running().empty() && running().back() == x->parent;
    return copy_out(own ? x->text : shown_text(*x), buf, size);
}

int32_t plat_ui_text_length(plat_hwnd w)
{
    window *x = find(w);
    if (x == nullptr)
        return 0;
    // Counts bytes without the terminator; a buffer for plat_ui_get_text needs one more.
    return static_cast<int32_t>(x->kind == window_kind::control ? x->text.size() : x->caption.size());
}

int32_t plat_ui_set_limit(plat_hwnd w, int32_t limit)
{
    window *c = control(w);
    if (c == nullptr || (c->control_kind != PLAT_UI_EDIT && c->control_kind != PLAT_UI_COMBO) || limit < 0)
        return 0;
    c->limit = limit;
    return 1;
}

int32_t plat_ui_set_readonly(plat_hwnd w, int32_t on)
{
    window *c = control(w);
    if (c == nullptr || (c->control_kind != PLAT_UI_EDIT && c->control_kind != PLAT_UI_COMBO))
        return 0;
    // A combo box's edit part takes no typing; its list can still be chosen from.
    const uint32_t bit = c->control_kind == PLAT_UI_EDIT ? PLAT_UI_READONLY : PLAT_UI_DROPLIST;
    c->style = on != 0 ? c->style | bit : c->style & ~bit;
    return 1;
}

int32_t plat_ui_enable(plat_hwnd w, int32_t on)
{
    window *c = find(w);
    if (c == nullptr)
        return 0;
    c->enabled = on != 0;
    return 1;
}

int32_t plat_ui_is_enabled(plat_hwnd w)
{
    window *c = find(w);
    return c != nullptr && c->enabled ? 1 : 0;
}

int32_t plat_ui_show(plat_hwnd w, int32_t on)
{
    window *c = find(w);
    if (c == nullptr)
        return 0;
    c->visible = on != 0;
    return 1;
}

int32_t plat_ui_is_visible(plat_hwnd w)
{
    window *c = find(w);
    return c != nullptr && c->visible ? 1 : 0;
}

// Moves the focus and tells both sides in order: the old control loses it, then the new one gains
// it. A custom control hears through its own procedure first, then its parent gets the command.
int32_t plat_ui_set_focus(plat_hwnd w)
{
    window *c = control(w);
    if (c == nullptr || !c->enabled || !c->visible)
        return 0;
    // Setting the focus where it already is succeeds without any notice, so a procedure that does
    // this in its GOTFOCUS handler does not loop.
    if (focused == w)
        return 1;
    if (window *old = control(focused); old != nullptr) {
        // Parent and id are saved first, as the control's procedure may destroy it before the
        // parent is told.
        const plat_hwnd parent = old->parent;
        const int32_t id = old->id;
        if (old->control_kind == PLAT_UI_CUSTOM)
            call_proc(*old, PLAT_UI_KILLFOCUS, 0, 0);
        if (window *p = find(parent); p != nullptr)
            notify_command(*p, id, PLAT_UI_LOSTFOCUS);
    }
    // Changed only after the losing side was told: plat_ui_focus still names the old control
    // during KILLFOCUS and LOSTFOCUS, and the new one during SETFOCUS and GOTFOCUS.
    focused = w;
    if (window *now = control(w); now != nullptr) {
        const plat_hwnd parent = now->parent;
        const int32_t id = now->id;
        if (now->control_kind == PLAT_UI_CUSTOM)
            call_proc(*now, PLAT_UI_SETFOCUS, 0, 0);
        if (window *p = find(parent); p != nullptr)
            notify_command(*p, id, PLAT_UI_GOTFOCUS);
    }
    return 1;
}

plat_hwnd plat_ui_focus(void) { return focused; }

int32_t plat_ui_set_check(plat_hwnd w, int32_t state)
{
    window *c = control(w);
    if (c == nullptr || c->control_kind != PLAT_UI_CHECK)
        return 0;
    c->check = state != 0 ? 1 : 0;
    return 1;
}

int32_t plat_ui_get_check(plat_hwnd w)
{
    window *c = control(w);
    return c != nullptr && c->control_kind == PLAT_UI_CHECK ? c->check : 0;
}

int32_t plat_ui_add_item(plat_hwnd w, const char *text)
{
    window *c = control(w);
    if (c == nullptr || !holds_items(*c))
        return -1;
    c->items.emplace_back(text != nullptr ? text : "");
    return static_cast<int32_t>(c->items.size()) - 1;
}

int32_t plat_ui_reset_items(plat_hwnd w)
{
    window *c = control(w);
    if (c == nullptr || !holds_items(*c))
        return 0;
    c->items.clear();
    c->item_checks.clear();
    // The old choice would index an emptied list. The text of a combo box is left alone.
    c->choice = -1;
    return 1;
}

int32_t plat_ui_item_count(plat_hwnd w)
{
    window *c = control(w);
    return c != nullptr && holds_items(*c) ? static_cast<int32_t>(c->items.size()) : 0;
}

int32_t plat_ui_item_text(plat_hwnd w, int32_t index, char *buf, int32_t size)
{
    window *c = control(w);
    // An empty copy returns 0, so the -1 here tells a bad index or control from an item whose text
    // is empty.
    if (c == nullptr || !holds_items(*c) || index < 0 || index >= static_cast<int32_t>(c->items.size()))
        return copy_out("", buf, size) - 1;
    return copy_out(c->items[static_cast<size_t>(index)], buf, size);
}

int32_t plat_ui_find_item(plat_hwnd w, const char *text)
{
    window *c = control(w);
    if (c == nullptr || !holds_items(*c) || text == nullptr)
        return -1;
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i] == text)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t plat_ui_select(plat_hwnd w, int32_t index)
{
    window *c = control(w);
    // -1 is allowed and clears the choice; a combo box then keeps the text it shows. The procedure
    // is not notified of a choice made by the program.
    if (c == nullptr || !holds_items(*c) || index < -1 || index >= static_cast<int32_t>(c->items.size()))
        return 0;
    c->choice = index;
    if (c->control_kind == PLAT_UI_COMBO && index >= 0)
        c->text = c->items[static_cast<size_t>(index)];
    return 1;
}

int32_t plat_ui_selection(plat_hwnd w)
{
    window *c = control(w);
    return c != nullptr && holds_items(*c) ? c->choice : -1;
}

int32_t plat_ui_set_data(plat_hwnd w, intptr_t value)
{
    window *x = find(w);
    if (x == nullptr)
        return 0;
    x->data = value;
    return 1;
}

intptr_t plat_ui_get_data(plat_hwnd w)
{
    window *x = find(w);
    return x != nullptr ? x->data : 0;
}

intptr_t plat_ui_send(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    window *x = find(w);
    return x != nullptr ? call_proc(*x, msg, wparam, lparam) : 0;
}

void plat_ui_wait_cursor(int32_t on)
{
    const int32_t before = waits;
    // Calls nest: on, on, off, off counts 1, 2, 1, 0. An off too many stays at 0.
    waits += on != 0 ? 1 : (waits > 0 ? -1 : 0);
    // True just when the count leaves or reaches zero, so in that example the face hears of the
    // first on and the last off.
    if (face *f = current_face(); f != nullptr && (before == 0) != (waits == 0)) {
        f->note(waits > 0 ? "wait cursor on" : "wait cursor off");
        f->wait_cursor(waits > 0);
    }
}

int32_t plat_ui_register_class(const char *name, plat_ui_proc proc)
{
    if (name == nullptr || proc == nullptr || class_proc(name) != nullptr)
        return 0;
    classes().push_back({name, proc});
    return 1;
}

int32_t plat_ui_invalidate(plat_hwnd w)
{
    window *c = control(w);
    if (c == nullptr || (c->control_kind != PLAT_UI_CUSTOM && c->control_kind != PLAT_UI_SCROLL))
        return 0;
    // Paints at once, before returning, rather than queuing. A hidden control is not painted, yet
    // the call still reports success.
    if (c->visible)
        call_proc(*c, PLAT_UI_PAINT, 0, 0);
    return 1;
}

} // extern "C"
