// Documents and views on frame windows: a frame's own menu that a program trims, its tool
// bar and status bar, a static splitter with a tree view and a scroll view, dropped files, the
// recent-file list and the fields of a document template's text.
#include "ui_model.h"

#include <algorithm>
#include <cstring>

namespace kit_ui {

namespace {

// Null for an unknown token and for a window that isn't a frame, so the calls below test one
// pointer to refuse both.
window *frame_window(plat_hwnd token)
{
    window *w = find(token);
    return w != nullptr && w->kind == window_kind::frame ? w : nullptr;
}

// The kind test keeps a tree view's token, or a frame's, out of calls that work on scroll fields.
window *view(plat_hwnd token, int32_t kind)
{
    window *w = find(token);
    return w != nullptr && w->kind == window_kind::control && w->control_kind == kind ? w : nullptr;
}

// Without a face the line is dropped, so the calls below keep the model up to date even when
// nothing is shown.
void view_note(const std::string &line)
{
    if (face *f = current_face(); f != nullptr)
        f->note(line);
}

// own_menu points into the storage of menu_items, which an assign or erase can move or shorten.
// Call this after a change to the vector, before anything reads the menu through f.menu.
void sync_menu(window &f)
{
    f.own_menu.count = static_cast<int32_t>(f.menu_items.size());
    f.own_menu.items = f.menu_items.data();
}

// The index in the frame's menu of popup `popup`'s entry, or -1.
int32_t popup_at(const window &f, int32_t popup)
{
    int32_t seen = -1;
    int32_t depth = 0;
    for (size_t i = 0; i < f.menu_items.size(); ++i) {
        const int32_t c = f.menu_items[i].command;
        // The tests run in this order on purpose: depth goes up at a popup of any level, while
        // seen goes up just for those met at depth 0. With File { Open, Recent { a } } followed by
        // Edit, the entries are 0 File, 1 Open, 2 Recent, 3 a, 4 and 5 ends, 6 Edit; popup 1 skips
        // Recent at depth 1 and gives 6. A negative popup never matches, since seen is at least 0
        // when compared.
        if (c == PLAT_UI_MENU_POPUP && depth++ == 0 && ++seen == popup)
            return static_cast<int32_t>(i);
        if (c == PLAT_UI_MENU_END)
            --depth;
    }
    return -1;
}

// The entries of the popup starting at `at`, directly in it (a nested popup counts once), as
// their indexes; the index of its end last.
std::vector<size_t> popup_entries(const window &f, int32_t at)
{
    std::vector<size_t> out;
    int32_t depth = 0;
    for (size_t i = static_cast<size_t>(at) + 1; i < f.menu_items.size(); ++i) {
        const int32_t c = f.menu_items[i].command;
        // An end met at depth 0 closes the popup asked about; deeper ones take the depth back
        // down.
        if (c == PLAT_UI_MENU_END && depth-- == 0) {
            out.push_back(i);
            return out;
        }
        if (depth == 0)
            out.push_back(i);
        if (c == PLAT_UI_MENU_POPUP)
            ++depth;
    }
    // A list that stops without the popup's end still gets a last index, one past the final item,
    // so callers can rely on the result not being empty.
    out.push_back(f.menu_items.size());
    return out;
}

// The span [from, to) of the entry at i: a popup runs to its end.
size_t entry_end(const window &f, size_t i)
{
    if (f.menu_items[i].command != PLAT_UI_MENU_POPUP)
        return i + 1;
    const std::vector<size_t> e = popup_entries(f, static_cast<int32_t>(i));
    // The bound matters for a popup without its end: there e.back() is already the item count, and
    // one more would put the erase range past the vector.
    return std::min(e.back() + 1, f.menu_items.size());
}

// Gives a line such as "Open 100, -, Save 101"; command 0 marks a separator and its text is
// ignored.
std::string bar_text(const std::vector<plat_ui_menu_item> &buttons)
{
    std::string out;
    for (const plat_ui_menu_item &b : buttons) {
        out += out.empty() ? "" : ", ";
        out += b.command == 0 ? std::string("-")
                              : std::string(b.text != nullptr ? b.text : "") + " " + std::to_string(b.command);
    }
    return out;
}

// Width left between two columns, counted in when the last column's share is worked out.
constexpr int32_t splitter_bar = 6;

// Lays the splitter's columns over the frame: the first keeps its width, the last takes the
// rest.
void lay_out(window &f)
{
    window *s = find(f.splitter);
    if (s == nullptr)
        return;
    int32_t left = 0;
    for (size_t i = 0; i < s->controls.size(); ++i) {
        window *v = find(s->controls[i]);
        if (v == nullptr)
            continue;
        // The height asked for at creation gives way to the frame's.
        v->cy = f.cy;
        // A lone column has i equal to 0 and keeps its width. With two, a frame 800 wide and a
        // first view of 200 give left = 206, so the last gets 594; a frame narrower than left
        // gives 0, not a negative width.
        if (i + 1 == s->controls.size() && i > 0)
            v->cx = std::max(0, f.cx - left);
        left += v->cx + splitter_bar;
    }
}

// The scroll view's position kept within its sizes less its client size.
void clamp_scroll(window &v)
{
    // Worked out in 64 bits so the subtraction cannot overflow. A total of 1000 with a client size
    // of 300 allows 0 to 700; content smaller than the view allows just 0, which also keeps the
    // clamp's bounds in order.
    const int64_t max_x = std::max<int64_t>(0, int64_t{v.total_cx} - v.cx);
    const int64_t max_y = std::max<int64_t>(0, int64_t{v.total_cy} - v.cy);
    v.scroll_x = static_cast<int32_t>(std::clamp<int64_t>(v.scroll_x, 0, max_x));
    v.scroll_y = static_cast<int32_t>(std::clamp<int64_t>(v.scroll_y, 0, max_y));
}

// The limit on the recent list, shared by plat_ui_recent_set_size and plat_ui_recent_add.
size_t recent_size = 4;
// Newest first, so cutting the tail drops the oldest paths. One list serves the whole program, not
// one per frame.
std::vector<std::string> &recent()
{
    static std::vector<std::string> r;
    return r;
}

// Returns the bytes copied, without the terminator: "report" into a buffer of 5 gives "repo" and
// 4. A null buffer or a size below 1 is left alone and gives 0.
int32_t copy_text(const std::string &t, char *buf, int32_t size)
{
    if (buf == nullptr || size <= 0)
        return 0;
    const size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, t.data(), n);
    buf[n] = '\0';
    return static_cast<int32_t>(n);
}

} // namespace

// The frame gets its own copy of the item array, so plat_ui_menu_remove can trim it and leave the
// program's menu whole. The text pointers are copied as they are, so the strings must outlive
// their use here. A null menu leaves the frame with none.
void frame_own_menu(window &f, const plat_ui_menu *m)
{
    f.menu = nullptr;
    f.menu_items.clear();
    if (m == nullptr)
        return;
    if (m->items != nullptr && m->count > 0)
        f.menu_items.assign(m->items, m->items + m->count);
    f.own_menu.name = m->name;
    sync_menu(f);
    f.menu = &f.own_menu;
}

// Looks among the splitter's columns, where ids are PLAT_UI_PANE_FIRST plus the column; a column
// not yet filled is passed over.
window *view_of(window &f, int32_t id)
{
    window *s = find(f.splitter);
    if (s == nullptr)
        return nullptr;
    for (plat_hwnd t : s->controls)
        if (window *v = find(t); v != nullptr && v->id == id)
            return v;
    return nullptr;
}

// Picks the first item whose text matches exactly, so a later duplicate cannot be reached this
// way.
bool tree_choose(window &tree, const std::string &text)
{
    const auto at = std::find(tree.items.begin(), tree.items.end(), text);
    if (at == tree.items.end())
        return false;
    // Set before the notification, so a handler that reads the tree's choice finds the new one.
    tree.choice = static_cast<int32_t>(at - tree.items.begin());
    call_proc(tree, PLAT_UI_NOTIFY, PLAT_UI_TVN_SELCHANGED, tree.choice);
    return true;
}

void view_key(window &v, int32_t key) { call_proc(v, PLAT_UI_KEYDOWN, static_cast<uint32_t>(key), 0); }

void view_wheel(window &v, int32_t delta)
{
    // The delta travels as a signed 16-bit value in bits 16 to 31. Going through uint16_t stops a
    // negative one from filling the bits above: -120 becomes 0xFF88, then 0xFF880000.
    const uintptr_t w = static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16;
    call_proc(v, PLAT_UI_MOUSEWHEEL, w, 0);
}

// The handler gets a pointer into `path`, not a copy, so it must copy the name to keep it after
// the caller's string goes.
bool frame_drop(window &f, const std::string &path)
{
    if (!f.accept_files)
        return false;
    call_proc(f, PLAT_UI_DROPFILES, 0, reinterpret_cast<intptr_t>(path.c_str()));
    return true;
}

} // namespace kit_ui

using namespace kit_ui;

extern "C" {

// Position -1 takes out the whole popup, others one entry in it. Later entries move up, so a
// program that removes several by position should go from the last to the first.
int32_t plat_ui_menu_remove(plat_hwnd frame, int32_t popup, int32_t position)
{
    window *f = frame_window(frame);
    if (f == nullptr || f->menu == nullptr)
        return 0;
    const int32_t at = popup_at(*f, popup);
    if (at < 0)
        return 0;
    size_t from = static_cast<size_t>(at);
    if (position >= 0) {
        const std::vector<size_t> e = popup_entries(*f, at);
        // The last index in e is the popup's end, which must stay. For a popup at 0 with Open,
        // Save and its end, e is {1, 2, 3}: position 1 removes item 2, position 2 is refused.
        if (static_cast<size_t>(position) + 1 >= e.size())
            return 0;
        from = e[static_cast<size_t>(position)];
    } else if (position != -1) {
        return 0;
    }
    const size_t to = entry_end(*f, from);
    f->menu_items.erase(f->menu_items.begin() + static_cast<std::ptrdiff_t>(from),
                        f->menu_items.begin() + static_cast<std::ptrdiff_t>(to));
    sync_menu(*f);
    return 1;
}

// Popup -1 asks for the number of top-level popups, found by probing until one is missing. -1
// comes back for a token that isn't a frame or a popup that isn't there, which keeps it apart from
// an empty popup's 0.
int32_t plat_ui_menu_count(plat_hwnd frame, int32_t popup)
{
    window *f = frame_window(frame);
    if (f == nullptr)
        return -1;
    if (popup == -1) {
        int32_t n = 0;
        while (popup_at(*f, n) >= 0)
            ++n;
        return n;
    }
    const int32_t at = popup_at(*f, popup);
    return at < 0 ? -1 : static_cast<int32_t>(popup_entries(*f, at).size()) - 1;
}

// Describes the bars as they stand through the face's notes; it changes nothing in the model, and
// a frame without a menu gives an empty description.
int32_t plat_ui_draw_menu_bar(plat_hwnd frame)
{
    window *f = frame_window(frame);
    if (f == nullptr)
        return 0;
    view_note("  menu bar: " + (f->menu != nullptr ? describe_menu(*f->menu) : std::string()));
    if (f->has_toolbar)
        view_note("  tool bar: " + bar_text(f->toolbar));
    if (f->has_statusbar) {
        std::string line = "  status bar:";
        for (const std::string &i : f->indicators)
            line += " " + quoted(i);
        view_note(line);
    }
    return 1;
}

// Replaces an earlier tool bar. Zero buttons still make a bar, and null is accepted for them then.
// The button text pointers are kept, so the caller's strings must outlive the bar.
int32_t plat_ui_toolbar_create(plat_hwnd frame, const plat_ui_menu_item *buttons, int32_t count, uint32_t style)
{
    window *f = frame_window(frame);
    if (f == nullptr || count < 0 || (count > 0 && buttons == nullptr))
        return 0;
    f->toolbar.assign(buttons, buttons + count);
    f->toolbar_style = style;
    f->has_toolbar = true;
    return 1;
}

int32_t plat_ui_toolbar_delete(plat_hwnd frame, int32_t index)
{
    window *f = frame_window(frame);
    if (f == nullptr || !f->has_toolbar || index < 0 || index >= static_cast<int32_t>(f->toolbar.size()))
        return 0;
    f->toolbar.erase(f->toolbar.begin() + index);
    return 1;
}

int32_t plat_ui_toolbar_count(plat_hwnd frame)
{
    window *f = frame_window(frame);
    return f != nullptr && f->has_toolbar ? static_cast<int32_t>(f->toolbar.size()) : 0;
}

// Needs no has_toolbar test, as a frame without a bar has no buttons and any index is refused. 0
// is a separator, -1 no such button.
int32_t plat_ui_toolbar_command(plat_hwnd frame, int32_t index)
{
    window *f = frame_window(frame);
    if (f == nullptr || index < 0 || index >= static_cast<int32_t>(f->toolbar.size()))
        return -1;
    return f->toolbar[static_cast<size_t>(index)].command;
}

int32_t plat_ui_statusbar_create(plat_hwnd frame, const char *const *indicators, int32_t count)
{
    window *f = frame_window(frame);
    if (f == nullptr || count < 0 || (count > 0 && indicators == nullptr))
        return 0;
    f->indicators.clear();
    // Unlike the tool bar's texts, the indicators are copied into strings, so the caller's array
    // may go afterwards; a null one becomes empty.
    for (int32_t i = 0; i < count; ++i)
        f->indicators.emplace_back(indicators[i] != nullptr ? indicators[i] : "");
    f->has_statusbar = true;
    return 1;
}

int32_t plat_ui_statusbar_count(plat_hwnd frame)
{
    window *f = frame_window(frame);
    return f != nullptr && f->has_statusbar ? static_cast<int32_t>(f->indicators.size()) : 0;
}

int32_t plat_ui_set_window_size(plat_hwnd w, int32_t cx, int32_t cy)
{
    window *x = find(w);
    if (x == nullptr || cx < 0 || cy < 0)
        return 0;
    x->cx = cx;
    x->cy = cy;
    if (x->kind == window_kind::frame) {
        // The layout comes first because it gives the views their new sizes, and the scroll range
        // depends on those. A taller frame can therefore pull a view's scroll position back.
        lay_out(*x);
        if (window *s = find(x->splitter); s != nullptr)
            for (plat_hwnd t : s->controls)
                if (window *v = find(t); v != nullptr && v->control_kind == PLAT_UI_SCROLL)
                    clamp_scroll(*v);
        view_note("  size " + std::to_string(cx) + " " + std::to_string(cy));
    } else if (x->control_kind == PLAT_UI_SCROLL) {
        clamp_scroll(*x);
    }
    return 1;
}

int32_t plat_ui_client_size(plat_hwnd w, int32_t *cx, int32_t *cy)
{
    window *x = find(w);
    if (x == nullptr)
        return 0;
    if (cx != nullptr)
        *cx = x->cx;
    if (cy != nullptr)
        *cy = x->cy;
    return 1;
}

// One splitter a frame, with one or two columns. The columns start as 0, meaning empty, and
// plat_ui_splitter_view fills them.
plat_hwnd plat_ui_splitter_create(plat_hwnd frame, int32_t columns)
{
    window *f = frame_window(frame);
    if (f == nullptr || f->splitter != 0 || columns < 1 || columns > 2)
        return 0;
    window &s = make(window_kind::control, frame);
    s.control_kind = PLAT_UI_LABEL;
    s.class_name = "splitter";
    s.cx = f->cx;
    s.cy = f->cy;
    s.controls.assign(static_cast<size_t>(columns), 0);
    // Looked up again after make, so this doesn't depend on make leaving existing windows where
    // they were.
    f = frame_window(frame);
    f->splitter = s.token;
    f->controls.push_back(s.token);
    return s.token;
}

plat_hwnd plat_ui_splitter_view(plat_hwnd frame, int32_t column, int32_t kind, plat_ui_proc proc, int32_t cx,
                                int32_t cy)
{
    window *f = frame_window(frame);
    window *s = f != nullptr ? find(f->splitter) : nullptr;
    // A column takes one view, once; a second request for it is refused and the first view stays.
    if (s == nullptr || column < 0 || column >= static_cast<int32_t>(s->controls.size()) ||
        s->controls[static_cast<size_t>(column)] != 0 || (kind != PLAT_UI_TREE && kind != PLAT_UI_SCROLL) ||
        cx < 0 || cy < 0)
        return 0;
    const plat_hwnd splitter = s->token;
    window &v = make(window_kind::control, splitter);
    v.control_kind = kind;
    v.id = PLAT_UI_PANE_FIRST + column;
    v.proc = proc;
    v.cx = cx;
    v.cy = cy;
    v.class_name = kind == PLAT_UI_TREE ? "tree view" : "scroll view";
    // The splitter is found by its token again, since s was fetched before make.
    find(splitter)->controls[static_cast<size_t>(column)] = v.token;
    view_note("  view " + std::to_string(v.id) + ": " + v.class_name + " " + std::to_string(cx) + " by " +
         std::to_string(cy));
    if (window *fr = frame_window(frame); fr != nullptr) {
        // The first view made becomes the active one, whichever column it is in.
        if (fr->active_view == 0)
            fr->active_view = v.token;
        // Run after each view is added: a second column made first gets the full frame width, then
        // gives room up once the first exists.
        lay_out(*fr);
    }
    return v.token;
}

// 0 stands both for a column that isn't there and for one with no view yet.
plat_hwnd plat_ui_splitter_pane(plat_hwnd frame, int32_t column)
{
    window *f = frame_window(frame);
    window *s = f != nullptr ? find(f->splitter) : nullptr;
    if (s == nullptr || column < 0 || column >= static_cast<int32_t>(s->controls.size()))
        return 0;
    return s->controls[static_cast<size_t>(column)];
}

int32_t plat_ui_set_active_view(plat_hwnd frame, plat_hwnd v)
{
    window *f = frame_window(frame);
    window *x = find(v);
    // Ids repeat from frame to frame, so matching the id is not enough: the view found under it in
    // this frame must be the very window asked for.
    if (f == nullptr || x == nullptr || view_of(*f, x->id) != x)
        return 0;
    if (f->active_view != v) {
        f->active_view = v;
        view_note("  active view " + std::to_string(x->id));
    }
    return 1;
}

// The stored token is checked again, so 0 comes back once its window can no longer be found.
plat_hwnd plat_ui_active_view(plat_hwnd frame)
{
    window *f = frame_window(frame);
    return f != nullptr && find(f->active_view) != nullptr ? f->active_view : 0;
}

intptr_t plat_ui_view_default(plat_hwnd token, uint32_t msg, uintptr_t wparam, intptr_t)
{
    window *v = view(token, PLAT_UI_SCROLL);
    if (v == nullptr || msg != PLAT_UI_MOUSEWHEEL)
        return 0;
    // Three lines a notch, toward the user down, at most a page.
    const int64_t line = v->total_cy / 100;
    // Not negative, as plat_ui_set_scroll_sizes refuses negative totals, so the clamp from -page
    // to page has its bounds in order.
    const int64_t page = v->total_cy / 10;
    // Holds lines, despite its name: a delta of -120 gives 3. With a total height of 1000 a line
    // is 10, so the view moves down 30, well under the page of 100.
    const int64_t notches = -int64_t{PLAT_UI_WHEEL_DELTA(wparam)} * 3 / 120;
    int64_t by = notches * line;
    by = std::clamp<int64_t>(by, -page, page);
    // The sum is held to 32 bits just for the cast; plat_ui_scroll_to then brings it into the
    // view's real range. A move of 0 leaves no note and no repaint.
    if (by != 0)
        plat_ui_scroll_to(token, v->scroll_x, static_cast<int32_t>(std::clamp<int64_t>(v->scroll_y + by, INT32_MIN, INT32_MAX)));
    return 0;
}

int32_t plat_ui_set_scroll_sizes(plat_hwnd token, int32_t cx, int32_t cy)
{
    window *v = view(token, PLAT_UI_SCROLL);
    if (v == nullptr || cx < 0 || cy < 0)
        return 0;
    v->total_cx = cx;
    v->total_cy = cy;
    // Smaller sizes can leave the old position out of range: at 700, with a client size of 300 and
    // a new total of 500, it drops to 200.
    clamp_scroll(*v);
    view_note("  scroll sizes " + std::to_string(v->id) + ": " + std::to_string(cx) + " " + std::to_string(cy));
    return 1;
}

int32_t plat_ui_scroll_to(plat_hwnd token, int32_t x, int32_t y)
{
    window *v = view(token, PLAT_UI_SCROLL);
    if (v == nullptr)
        return 0;
    v->scroll_x = x;
    v->scroll_y = y;
    // Positions out of range are pulled in, not refused, and the note below carries the one
    // reached. The view is repainted even if it did not move.
    clamp_scroll(*v);
    view_note("  scroll " + std::to_string(v->id) + ": " + std::to_string(v->scroll_x) + " " +
         std::to_string(v->scroll_y));
    plat_ui_invalidate(token);
    return 1;
}

int32_t plat_ui_scroll_position(plat_hwnd token, int32_t *x, int32_t *y)
{
    window *v = view(token, PLAT_UI_SCROLL);
    if (v == nullptr)
        return 0;
    if (x != nullptr)
        *x = v->scroll_x;
    if (y != nullptr)
        *y = v->scroll_y;
    return 1;
}

int32_t plat_ui_accept_files(plat_hwnd frame, int32_t on)
{
    window *f = frame_window(frame);
    if (f == nullptr)
        return 0;
    f->accept_files = on != 0;
    return 1;
}

// Shrinking drops the oldest paths at once; 0 empties the list and keeps it empty.
int32_t plat_ui_recent_set_size(int32_t size)
{
    if (size < 0 || size > 16)
        return 0;
    recent_size = static_cast<size_t>(size);
    if (recent().size() > recent_size)
        recent().resize(recent_size);
    return 1;
}

int32_t plat_ui_recent_add(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    std::vector<std::string> &r = recent();
    // A path already listed moves to the front instead of appearing twice. With a limit of 4,
    // adding c to a, b, c, d gives c, a, b, d; adding e then gives e, c, a, b. Paths are compared
    // as plain text.
    r.erase(std::remove(r.begin(), r.end(), std::string(path)), r.end());
    r.insert(r.begin(), path);
    if (r.size() > recent_size)
        r.resize(recent_size);
    return 1;
}

int32_t plat_ui_recent_count(void) { return static_cast<int32_t>(recent().size()); }

// Index 0 is the newest path. A bad index empties the buffer, so the caller never reads an old
// name from it.
int32_t plat_ui_recent_file(int32_t index, char *buf, int32_t size)
{
    if (index < 0 || index >= plat_ui_recent_count()) {
        copy_text("", buf, size);
        return 0;
    }
    return copy_text(recent()[static_cast<size_t>(index)], buf, size);
}

// Fields are split by newlines and counted from 0. In "Doc\n\nText" field 1 is empty and gives 0,
// field 2 is "Text" and gives 4, and field 3 gives -1, so an empty field can be told from a
// missing one.
int32_t plat_ui_doc_string(const char *text, int32_t index, char *buf, int32_t size)
{
    // Emptied before the checks, so a failure leaves an empty string in a usable buffer.
    copy_text("", buf, size);
    if (text == nullptr || index < 0)
        return -1;
    const char *p = text;
    for (int32_t i = 0; i < index; ++i) {
        p = std::strchr(p, '\n');
        if (p == nullptr)
            return -1;
        ++p;
    }
    const char *end = std::strchr(p, '\n');
    return copy_text(end != nullptr ? std::string(p, end) : std::string(p), buf, size);
}

} // extern "C"
