// The windows face: the model's dialogs, sheets, boxes and file dialogs as GTK 3 windows.
// The model stays the one source of truth: what a person (or a script played through these
// windows) does in a widget goes to the model and the procedure, and after each such act the
// widgets are set again from the model.  Built as a library of its own, loaded by platform/ui
// only when windows are shown.
#include "ui_model.h"

#include <gtk/gtk.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <vector>

using namespace kit_ui;

namespace {

// Dialog units to pixels: the fixed-pitch font's 8 by 16 cell is 4 by 8 dialog units.
int px_x(int32_t du) { return du * 2; }
// One horizontal unit is 8 / 4 = 2 pixels and one vertical unit 16 / 8 = 2, so both factors agree;
// a template of 100 by 60 units becomes 200 by 120 pixels.
int px_y(int32_t du) { return du * 2; }

// The height of a combo box's edit part: its template height includes the list dropped down.
constexpr int32_t combo_height = 12;

// Steps wait this long at most for a window to be drawn before they act on it.
constexpr auto draw_wait = std::chrono::seconds(5);

// Compact controls, so that GTK's widgets fit places laid out in dialog units.
constexpr char compact_css[] = "entry, button, combobox button, spinbutton { min-height: 0; padding: 1px 4px; }\n"
                               "checkbutton { min-height: 0; padding: 0; }\n"
                               "* { font-family: \"DejaVu Sans\"; font-size: 9pt; }\n";

// A label as GTK shows it: "&Name" marks a mnemonic, "&&" an ampersand.
std::string mnemonic(const std::string &text)
{
    // GTK reads an underscore as the mnemonic mark, so a literal one has to be doubled or it would
    // vanish from the label. "Save &As" becomes "Save _As", "a_b" becomes "a__b" and "R&&D"
    // becomes "R&D".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (text[i] == '&') {
            out += '_';
        } else if (text[i] == '_') {
            out += "__";
        } else {
            out += text[i];
        }
    }
    return out;
}

// A text of GTK's, which may be null.
std::string str(const char *text) { return text != nullptr ? text : ""; }

// Red sits in bits 16 to 23, green in 8 to 15 and blue in the low byte, each scaled to cairo's 0
// to 1: 0x3366CC gives 0.2, 0.4 and 0.8. Bits above 23 are ignored.
void rgb(cairo_t *cr, uint32_t colour)
{
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
}

// The key a procedure gets for a GDK key: PLAT_UI_VK_*, or 0 for a character.
int32_t virtual_key(guint keyval)
{
    // A 0 makes on_key try the key as a character instead. Both Enter keys give the same code, so
    // a procedure cannot tell them apart.
    switch (keyval) {
    case GDK_KEY_BackSpace: return PLAT_UI_VK_BACK;
    case GDK_KEY_Tab: return PLAT_UI_VK_TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return PLAT_UI_VK_RETURN;
    case GDK_KEY_Escape: return PLAT_UI_VK_ESCAPE;
    case GDK_KEY_Left: return PLAT_UI_VK_LEFT;
    case GDK_KEY_Up: return PLAT_UI_VK_UP;
    case GDK_KEY_Right: return PLAT_UI_VK_RIGHT;
    case GDK_KEY_Down: return PLAT_UI_VK_DOWN;
    case GDK_KEY_Delete: return PLAT_UI_VK_DELETE;
    case GDK_KEY_F1: return PLAT_UI_VK_F1;
    default: return 0;
    }
}

// The widgets of one control.
struct control_view {
    plat_hwnd token = 0;
    int32_t kind = 0;
    GtkWidget *widget = nullptr;   // what is placed: for a list its scrolled window
    GtkWidget *entry = nullptr;    // an edit, or a writable combo's edit part
    GtkWidget *tree = nullptr;     // a list box
    // Borrowed from the tree view, which holds the reference; it must not be used once the view is
    // destroyed.
    GtkListStore *store = nullptr;
};

// The widgets of one open dialog or sheet.
struct window_view {
    plat_hwnd token = 0;
    GtkWidget *top = nullptr;
    GtkWidget *fixed = nullptr;                 // a dialog's controls
    GtkWidget *notebook = nullptr;              // a sheet's pages
    std::vector<GtkWidget *> page_fixed;
    std::vector<plat_hwnd> page_shown;          // the page whose controls each holds
    std::map<int32_t, GtkWidget *> buttons;     // a sheet's OK, Cancel, Apply and Help
    std::map<int32_t, GtkWidget *> menu_items;  // a frame's menu commands
    GtkWidget *client = nullptr;                // a frame's client area
    std::vector<plat_hwnd> controls;            // the controls it shows
    GtkWidget *default_button = nullptr;
    // Set by on_drawn through a raw pointer, so a window_view must keep its address; views_ holds
    // each behind a unique_ptr, which leaves it in place when the vector grows.
    bool drawn = false;
};

class gtk_face;
// The signal handlers are static and get only a token, an id or a command as their data, so those
// that act on the model reach the object through this pointer and test it for null first.
gtk_face *the_face = nullptr;
void (*shown_hook)(const char *) = nullptr;

// A face and a script's actor in one object. modal builds a window's widgets and loops; acts
// arrive as GTK signals, from a person or from the actor methods working the same widgets. A
// handler looks its token up in the model, calls the procedure, and refresh sets the widgets from
// the result. Tokens rather than window pointers are kept between steps, because a procedure may
// end windows during a call.
class gtk_face : public face, public actor {
public:
    // The newest face takes the widgets' signals; the one before it takes them again when
    // this one goes (a test's driver over the program's own face).
    explicit gtk_face(const face_host &host) : host_(host), script_(host.script), before_(the_face)
    {
        the_face = this;
    }
    // The weak pointers are removed first, since they would write into elements of popups_. The
    // widgets are destroyed by hand, as a window_view's own destructor does not touch them.
    // the_face goes back only if this object still holds it, so a newer face is not displaced.
    ~gtk_face() override
    {
        for (GtkWidget *&p : popups_)
            if (p != nullptr) {
                g_object_remove_weak_pointer(G_OBJECT(p), reinterpret_cast<gpointer *>(&p));
                gtk_widget_destroy(p);
            }
        for (auto &v : views_)
            gtk_widget_destroy(v->top);
        if (the_face == this)
            the_face = before_;
    }

    // ---- face ----
    void modal(window &w) override;
    int32_t box(const box_request &b) override;
    bool file(const plat_ui_file_request &r, std::string &chosen) override;
    void help(const std::string &line, const std::string &text) override;
    void draw(const window &w, const draw_op &op) override;
    void note(const std::string &line) override
    {
        if (script_ != nullptr)
            script_->note(line);
    }
    void wait_cursor(bool on) override;
    bool failed() const override { return script_ != nullptr && script_->failed(); }

    // ---- actor: a script's steps through the widgets ----
    void type(window &c, const std::string &text) override;
    void choose(window &c, int32_t index) override;
    void check(window &c, int32_t state) override;
    void click(window &c) override;
    // Goes straight to the procedure without touching a widget, so an id with no button on show
    // works too; modal refreshes the widgets after the step.
    void command(window &dialog, int32_t id) override { host_.notify_command(dialog, id, PLAT_UI_CLICKED); }
    void sheet_button(window &sheet, int32_t id) override;
    void page(window &sheet, int32_t index) override;
    void menu(window &frame, int32_t command) override;
    void close_frame(window &frame) override { host_.frame_close(frame); }
    // The arrows and the check boxes act on the model; the widgets follow at the refresh.
    void spin(window &updown, int32_t delta) override
    {
        host_.updown_step(updown, delta);
        refresh();
    }
    void check_item(window &list, int32_t index, int32_t state) override
    {
        host_.item_check(list, index, state);
        refresh();
    }

    // What the widget of a control shows; false when it has none.
    bool widget_text(plat_hwnd control, std::string &text) const;
    // The widget a person works a control with (an edit's entry), or null.
    GtkWidget *widget_of(plat_hwnd control) const
    {
        auto it = controls_.find(control);
        if (it == controls_.end())
            return nullptr;
        return it->second.entry != nullptr ? it->second.entry : it->second.widget;
    }
    // The windows left to a person (a test's synthetic events) and back to the script.
    void leave_to_person(bool on)
    {
        // script_ is parked in held_, so by_person can become true and modal pumps events rather
        // than playing steps. A second call with the same value changes nothing, as each branch
        // tests for the state it leaves.
        if (on && script_ != nullptr) {
            held_ = script_;
            script_ = nullptr;
        } else if (!on && held_ != nullptr) {
            script_ = held_;
            held_ = nullptr;
        }
    }

    // ---- signals ----
    static void on_entry_changed(GtkEditable *, gpointer token);
    static void on_combo_changed(GtkComboBox *, gpointer token);
    static void on_combo_popup(GObject *, GParamSpec *, gpointer token);
    static void on_list_changed(GtkTreeSelection *, gpointer token);
    static void on_toggled(GtkToggleButton *, gpointer token);
    static void on_clicked(GtkButton *, gpointer token);
    static void on_updown(GtkButton *, gpointer token);
    static void on_item_toggled(GtkCellRendererToggle *, gchar *path, gpointer token);
    static void on_sheet_button(GtkButton *, gpointer id);
    static void on_menu(GtkMenuItem *, gpointer command);
    static gboolean on_client_paint(GtkWidget *, cairo_t *, gpointer token);
    static void on_switch_page(GtkNotebook *, GtkWidget *, guint index, gpointer token);
    static gboolean on_delete(GtkWidget *, GdkEvent *, gpointer token);
    static gboolean on_window_key(GtkWidget *, GdkEventKey *, gpointer token);
    static gboolean on_drawn(GtkWidget *, cairo_t *, gpointer flag);
    static gboolean on_paint(GtkWidget *, cairo_t *, gpointer token);
    static gboolean on_key(GtkWidget *, GdkEventKey *, gpointer token);
    static gboolean on_mouse(GtkWidget *, GdkEventButton *, gpointer token);
    static gboolean on_focus(GtkWidget *, GdkEventFocus *, gpointer token);

private:
    window_view &build(window &w);
    void build_frame(window_view &v, window &frame);
    void fill(window_view &view, GtkWidget *fixed, window &container);
    void forget(window_view &v);
    control_view make_control(const window &c);
    window_view *view_of(plat_hwnd token);
    window_view *sheet_view_of(GtkWidget *button);
    // Sets every open window's widgets from the model.
    void refresh();
    void refresh_control(control_view &v);
    void refresh_sheet(window_view &v, window &sheet);
    // Runs the loop until *drawn (a few seconds at most), and until what was drawn is shown.
    void wait_drawn(const bool &drawn);
    void shown(const std::string &what);
    // A person's act on a control told to the container's procedure, the windows set again.
    void tell(plat_hwnd control, int32_t code);
    // Handlers for raw keys, the mouse, focus and closing ask this, so that stray desktop events
    // do not disturb a playing script. The handlers for changed values and pressed buttons test
    // only syncing_, because a script works through their signals.
    bool by_person() const { return script_ == nullptr && !syncing_; }
    // A person's F1 on a control without a procedure of its own: its dialog or page is asked
    // for the control's help; false when no such control has the focus.
    bool help_key(GtkWidget *top);

    face_host host_;
    player *script_;
    player *held_ = nullptr;          // the script while the windows are left to a person
    gtk_face *before_;
    std::vector<std::unique_ptr<window_view>> views_;
    std::map<plat_hwnd, control_view> controls_;
    // A list and not a vector: GTK's weak pointers hold the address of each element, which must
    // not move as more popups are added.
    std::list<GtkWidget *> popups_;   // help popups still open (null once closed)
    bool syncing_ = false;            // widgets set from the model: their signals are not acts
    // While set, refresh_sheet leaves the current page alone; setting it inside the switch-page
    // signal would start a second switch within the first.
    bool switching_ = false;          // a notebook switches its page now
    // The paint under way (a GTK draw of a custom control): its cairo context and pen.
    plat_hwnd painting_ = 0;
    // Borrowed from GTK for the length of one draw signal and null outside it; draw and on_paint
    // test it to know whether a paint is under way.
    cairo_t *cr_ = nullptr;
    uint32_t pen_colour_ = 0;
    double pen_width_ = 1;
};

// ---- building ----

control_view gtk_face::make_control(const window &c)
{
    // Creates the widget and connects its signals; place and size come later from fill, the
    // enabled state and the current contents from refresh_control. Each handler gets the token,
    // not the window, so a signal that comes after the model's window is gone finds nothing.
    control_view v;
    v.token = c.token;
    v.kind = c.control_kind;
    const gpointer token = GUINT_TO_POINTER(c.token);
    switch (c.control_kind) {
    case PLAT_UI_LABEL: {
        v.widget = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(v.widget), 0);
        gtk_label_set_line_wrap(GTK_LABEL(v.widget), TRUE);
        break;
    }
    case PLAT_UI_EDIT:
        v.widget = v.entry = gtk_entry_new();
        // An entry asks for a wide size of its own; one character lets the size from the template
        // decide.
        gtk_entry_set_width_chars(GTK_ENTRY(v.entry), 1);
        // Return in the entry presses the dialog's default button, which build has GTK grab.
        gtk_entry_set_activates_default(GTK_ENTRY(v.entry), TRUE);
        if (c.is_password()) {
            gtk_entry_set_visibility(GTK_ENTRY(v.entry), FALSE);
            gtk_entry_set_invisible_char(GTK_ENTRY(v.entry), '*');
        }
        g_signal_connect(v.entry, "changed", G_CALLBACK(on_entry_changed), token);
        g_signal_connect(v.entry, "focus-in-event", G_CALLBACK(on_focus), token);
        break;
    case PLAT_UI_COMBO:
        if ((c.style & PLAT_UI_DROPLIST) != 0) {
            v.widget = gtk_combo_box_text_new();
        } else {
            v.widget = gtk_combo_box_text_new_with_entry();
            v.entry = gtk_bin_get_child(GTK_BIN(v.widget));
            gtk_entry_set_width_chars(GTK_ENTRY(v.entry), 1);
            g_signal_connect(v.entry, "changed", G_CALLBACK(on_entry_changed), token);
        }
        g_signal_connect(v.widget, "changed", G_CALLBACK(on_combo_changed), token);
        // The property changes when the list closes as well; on_combo_popup reads it to tell the
        // two apart.
        g_signal_connect(v.widget, "notify::popup-shown", G_CALLBACK(on_combo_popup), token);
        break;
    case PLAT_UI_CHECK:
        v.widget = gtk_check_button_new_with_mnemonic(mnemonic(c.text).c_str());
        g_signal_connect(v.widget, "toggled", G_CALLBACK(on_toggled), token);
        break;
    case PLAT_UI_BUTTON:
        v.widget = gtk_button_new_with_mnemonic(mnemonic(c.text).c_str());
        g_signal_connect(v.widget, "clicked", G_CALLBACK(on_clicked), token);
        break;
    case PLAT_UI_UPDOWN: {
        // Two arrows; the number they step is the buddy's, in the model.
        v.widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        const struct {
            const char *icon;
            int32_t delta;
        } arrows[] = {{"pan-up-symbolic", 1}, {"pan-down-symbolic", -1}};
        for (const auto &a : arrows) {
            GtkWidget *b = gtk_button_new_from_icon_name(a.icon, GTK_ICON_SIZE_MENU);
            // Both arrows share one handler and one token, so the step of 1 or -1 travels on the
            // button itself and on_updown reads it back.
            g_object_set_data(G_OBJECT(b), "kit-delta", GINT_TO_POINTER(a.delta));
            g_signal_connect(b, "clicked", G_CALLBACK(on_updown), token);
            gtk_box_pack_start(GTK_BOX(v.widget), b, TRUE, TRUE, 0);
        }
        break;
    }
    case PLAT_UI_LIST: {
        // Column 0 the item's text, column 1 its check box (shown for PLAT_UI_CHECKBOXES).
        v.store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_BOOLEAN);
        v.tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(v.store));
        g_object_unref(v.store);   // the view holds it
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(v.tree), FALSE);
        // The toggle column is appended before the text column, so the box stands at the left.
        // Without the style the store still has its column 1, and refresh_control may write it
        // regardless.
        if ((c.style & PLAT_UI_CHECKBOXES) != 0) {
            GtkCellRenderer *toggle = gtk_cell_renderer_toggle_new();
            g_signal_connect(toggle, "toggled", G_CALLBACK(on_item_toggled), token);
            gtk_tree_view_append_column(GTK_TREE_VIEW(v.tree),
                                        gtk_tree_view_column_new_with_attributes("", toggle, "active", 1, nullptr));
        }
        gtk_tree_view_append_column(GTK_TREE_VIEW(v.tree),
                                    gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(),
                                                                             "text", 0, nullptr));
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(v.tree)), "changed", G_CALLBACK(on_list_changed),
                         token);
        v.widget = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(v.widget), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(v.widget), v.tree);
        break;
    }
    case PLAT_UI_ICON:
        v.widget = gtk_image_new_from_icon_name(c.text.empty() ? "dialog-information" : c.text.c_str(),
                                                GTK_ICON_SIZE_DIALOG);
        break;
    default: // a registered class, drawn by its procedure
        v.widget = gtk_drawing_area_new();
        // A drawing area takes neither focus nor key and button events unless asked; without these
        // two calls the procedure would get no PLAT_UI_KEYDOWN, PLAT_UI_CHAR or PLAT_UI_MOUSEDOWN.
        gtk_widget_set_can_focus(v.widget, TRUE);
        gtk_widget_add_events(v.widget, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
        g_signal_connect(v.widget, "draw", G_CALLBACK(on_paint), token);
        g_signal_connect(v.widget, "key-press-event", G_CALLBACK(on_key), token);
        g_signal_connect(v.widget, "button-press-event", G_CALLBACK(on_mouse), token);
        g_signal_connect(v.widget, "focus-in-event", G_CALLBACK(on_focus), token);
        break;
    }
    return v;
}

// Row i of the template describes the control at index i of the container, so the two must keep
// the same order; the shorter of them ends the loop. A dialog is filled while it is built, a
// sheet's page only when refresh_sheet first sees that the model has made it.
void gtk_face::fill(window_view &view, GtkWidget *fixed, window &container)
{
    const plat_ui_template *t = container.layout;
    gtk_widget_set_size_request(fixed, px_x(t->cx), px_y(t->cy));
    for (size_t i = 0; i < container.controls.size() && i < static_cast<size_t>(t->count); ++i) {
        window *c = host_.find(container.controls[i]);
        if (c == nullptr)
            continue;
        const plat_ui_control &row = t->controls[i];
        control_view v = make_control(*c);
        // A combo with a template height of 60 units gets 12, so 24 pixels; one of 10 units keeps
        // its 20 pixels.
        const int32_t cy = c->control_kind == PLAT_UI_COMBO && row.cy > combo_height ? combo_height : row.cy;
        gtk_widget_set_size_request(v.widget, px_x(row.cx), px_y(cy));
        gtk_fixed_put(GTK_FIXED(fixed), v.widget, px_x(row.x), px_y(row.y));
        if ((row.style & PLAT_UI_DEFAULT) != 0 && c->control_kind == PLAT_UI_BUTTON) {
            gtk_widget_set_can_default(v.widget, TRUE);
            view.default_button = v.widget;
        }
        gtk_widget_show_all(v.widget);
        controls_[c->token] = v;
        view.controls.push_back(c->token);
    }
}

// Makes the window, fills it and puts it on views_ before the first refresh, which sets texts,
// choices and enabled states from the model. The reference stays good until forget, as the view is
// held by pointer and windows opened meanwhile only move the pointers.
window_view &gtk_face::build(window &w)
{
    auto v = std::make_unique<window_view>();
    v->token = w.token;
    v->top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(v->top), w.caption.c_str());
    gtk_window_set_modal(GTK_WINDOW(v->top), w.kind == window_kind::frame ? FALSE : TRUE);
    gtk_window_set_resizable(GTK_WINDOW(v->top), w.kind == window_kind::frame ? TRUE : FALSE);
    gtk_window_set_position(GTK_WINDOW(v->top), GTK_WIN_POS_CENTER);
    if (!views_.empty() && w.kind != window_kind::frame)
        gtk_window_set_transient_for(GTK_WINDOW(v->top), GTK_WINDOW(views_.back()->top));
    const gpointer token = GUINT_TO_POINTER(w.token);
    g_signal_connect(v->top, "delete-event", G_CALLBACK(on_delete), token);
    g_signal_connect(v->top, "key-press-event", G_CALLBACK(on_window_key), token);
    // Connected to run after GTK's own handler, so the flag is set once the window has drawn its
    // children and not when the drawing starts.
    g_signal_connect_after(v->top, "draw", G_CALLBACK(on_drawn), &v->drawn);
    // Filling widgets sends the same signals a person's act does; with this set the handlers
    // ignore them.
    syncing_ = true;
    if (w.kind == window_kind::frame) {
        build_frame(*v, w);
    } else if (w.kind == window_kind::sheet) {
        GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(column), 6);
        v->notebook = gtk_notebook_new();
        const plat_ui_sheet &s = *w.sheet;
        for (int32_t i = 0; i < s.page_count; ++i) {
            const plat_ui_page &p = s.pages[i];
            const char *title = p.title != nullptr ? p.title : p.page != nullptr ? p.page->caption : nullptr;
            GtkWidget *fixed = gtk_fixed_new();
            // A notebook switches only to a page whose child is visible: shown now, so that
            // a sheet that starts on another page than the first opens there.
            gtk_widget_show(fixed);
            if (p.page != nullptr)
                gtk_widget_set_size_request(fixed, px_x(p.page->cx), px_y(p.page->cy));
            gtk_notebook_append_page(GTK_NOTEBOOK(v->notebook), fixed,
                                     gtk_label_new_with_mnemonic(mnemonic(title != nullptr ? title : "").c_str()));
            v->page_fixed.push_back(fixed);
            // 0 means that no page is placed yet: refresh_sheet fills the container once the
            // model's page token differs from it.
            v->page_shown.push_back(0);
        }
        // Connected after the pages are appended, since adding the first page already switches to
        // it and the model must not take that as an act.
        g_signal_connect(v->notebook, "switch-page", G_CALLBACK(on_switch_page), token);
        gtk_box_pack_start(GTK_BOX(column), v->notebook, TRUE, TRUE, 0);
        GtkWidget *row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
        gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_END);
        gtk_box_set_spacing(GTK_BOX(row), 6);
        const struct {
            int32_t id;
            const char *label;
            bool shown;
        } buttons[] = {{PLAT_UI_IDOK, "OK", (s.flags & PLAT_UI_PSH_NOOK) == 0},
                       {PLAT_UI_IDCANCEL, "Cancel", (s.flags & PLAT_UI_PSH_NOCANCEL) == 0},
                       {PLAT_UI_IDAPPLY, "_Apply", (s.flags & PLAT_UI_PSH_NOAPPLY) == 0},
                       {PLAT_UI_IDHELP, "_Help", (s.flags & PLAT_UI_PSH_HASHELP) != 0}};
        // OK, Cancel and Apply are there unless a flag takes them away; Help is the reverse and
        // needs its flag.
        for (const auto &b : buttons) {
            if (!b.shown)
                continue;
            GtkWidget *button = gtk_button_new_with_mnemonic(b.label);
            g_signal_connect(button, "clicked", G_CALLBACK(on_sheet_button), GINT_TO_POINTER(b.id));
            gtk_container_add(GTK_CONTAINER(row), button);
            v->buttons[b.id] = button;
        }
        gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(v->top), column);
    } else {
        v->fixed = gtk_fixed_new();
        gtk_container_set_border_width(GTK_CONTAINER(v->top), 4);
        fill(*v, v->fixed, w);
        gtk_container_add(GTK_CONTAINER(v->top), v->fixed);
        // A button can become the default only inside a window, so this waits until the controls
        // hang under top.
        if (v->default_button != nullptr)
            gtk_widget_grab_default(v->default_button);
    }
    syncing_ = false;
    views_.push_back(std::move(v));
    window_view &made = *views_.back();
    // show_all makes hidden controls visible too; the refresh after it hides those again by the
    // model.
    gtk_widget_show_all(made.top);
    refresh();
    return made;
}

// A frame: its menu bar above a client area of the class's colour.
void gtk_face::build_frame(window_view &v, window &frame)
{
    gtk_window_set_default_size(GTK_WINDOW(v.top), 480, 320);
    if (!frame.icon.empty())
        gtk_window_set_icon_name(GTK_WINDOW(v.top), frame.icon.c_str());
    GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (frame.menu != nullptr) {
        GtkWidget *bar = gtk_menu_bar_new();
        GtkWidget *popup = nullptr;
        for (int32_t i = 0; i < frame.menu->count; ++i) {
            const plat_ui_menu_item &e = frame.menu->items[i];
            if (e.command == PLAT_UI_MENU_POPUP) {
                GtkWidget *title = gtk_menu_item_new_with_mnemonic(mnemonic(str(e.text)).c_str());
                popup = gtk_menu_new();
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), popup);
                gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
                continue;
            }
            if (e.command == PLAT_UI_MENU_END) {
                popup = nullptr;
                continue;
            }
            GtkWidget *shell = popup != nullptr ? popup : bar;
            if (e.command == 0) {
                gtk_menu_shell_append(GTK_MENU_SHELL(shell), gtk_separator_menu_item_new());
                continue;
            }
            // The text after a tab (a key's name) stands at the right of the item.
            const std::string text = str(e.text);
            // "&Open\tCtrl+O" splits at index 5 into "&Open" and "Ctrl+O". Without a tab the
            // position is npos and substr returns the whole text.
            const size_t tab = text.find('\t');
            GtkWidget *item = gtk_menu_item_new();
            GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
            GtkWidget *label = gtk_label_new_with_mnemonic(mnemonic(text.substr(0, tab)).c_str());
            gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
            if (tab != std::string::npos)
                gtk_box_pack_end(GTK_BOX(row), gtk_label_new(text.substr(tab + 1).c_str()), FALSE, FALSE, 0);
            gtk_container_add(GTK_CONTAINER(item), row);
            // The handler's one data argument carries the command, so the frame's token is stored
            // on the item for on_menu.
            g_object_set_data(G_OBJECT(item), "kit-frame", GUINT_TO_POINTER(frame.token));
            g_signal_connect(item, "activate", G_CALLBACK(on_menu), GINT_TO_POINTER(e.command));
            gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
            v.menu_items[e.command] = item;
        }
        gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    }
    GtkWidget *client = gtk_drawing_area_new();
    v.client = client;
    // The client area has the model's size, where a splitter lays out its views.
    if (frame.splitter != 0)
        gtk_widget_set_size_request(client, frame.cx, frame.cy);
    g_signal_connect(client, "draw", G_CALLBACK(on_client_paint), GUINT_TO_POINTER(frame.token));
    gtk_box_pack_start(GTK_BOX(column), client, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(v.top), column);
}

window_view *gtk_face::view_of(plat_hwnd token)
{
    for (auto &v : views_)
        if (v->token == token)
            return v.get();
    return nullptr;
}

// A sheet button's signal data is its id, so the sheet is found by looking for the button itself
// among the open views.
window_view *gtk_face::sheet_view_of(GtkWidget *button)
{
    for (auto &v : views_)
        for (const auto &[id, b] : v->buttons)
            if (b == button)
                return v.get();
    return nullptr;
}

// ---- model to widgets ----

void gtk_face::refresh_control(control_view &v)
{
    // Texts, choices and ticks are written only where they differ from the model. That matters for
    // an entry while a person types, since setting its text again would move the cursor.
    window *c = host_.find(v.token);
    if (c == nullptr)
        return;
    gtk_widget_set_sensitive(v.widget, c->enabled);
    gtk_widget_set_visible(v.widget, c->visible);
    switch (v.kind) {
    case PLAT_UI_LABEL:
        if (mnemonic(c->text) != str(gtk_label_get_label(GTK_LABEL(v.widget))))
            gtk_label_set_text_with_mnemonic(GTK_LABEL(v.widget), mnemonic(c->text).c_str());
        break;
    case PLAT_UI_EDIT:
        gtk_editable_set_editable(GTK_EDITABLE(v.entry), (c->style & PLAT_UI_READONLY) == 0);
        gtk_entry_set_max_length(GTK_ENTRY(v.entry), c->limit);
        if (c->text != str(gtk_entry_get_text(GTK_ENTRY(v.entry))))
            gtk_entry_set_text(GTK_ENTRY(v.entry), c->text.c_str());
        break;
    case PLAT_UI_COMBO: {
        GtkComboBoxText *combo = GTK_COMBO_BOX_TEXT(v.widget);
        GtkTreeModel *m = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
        // Starts as the comparison of the counts; the loop stops at the first text that differs.
        // Each string read from the tree model is a copy and has to be freed, also when the
        // comparison fails.
        bool same = gtk_tree_model_iter_n_children(m, nullptr) == static_cast<gint>(c->items.size());
        GtkTreeIter it;
        for (size_t i = 0; same && i < c->items.size(); ++i) {
            gchar *text = nullptr;
            if (gtk_tree_model_iter_nth_child(m, &it, nullptr, static_cast<gint>(i)))
                gtk_tree_model_get(m, &it, 0, &text, -1);
            same = text != nullptr && c->items[i] == text;
            g_free(text);
        }
        if (!same) {
            gtk_combo_box_text_remove_all(combo);
            for (const std::string &item : c->items)
                gtk_combo_box_text_append_text(combo, item.c_str());
        }
        // The choice is set after the items, because remove_all leaves the combo with no active
        // row. The edit text comes last, since activating a row puts that row's text in the entry.
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != c->choice)
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c->choice);
        if (v.entry != nullptr) {
            gtk_editable_set_editable(GTK_EDITABLE(v.entry), (c->style & PLAT_UI_DROPLIST) == 0);
            gtk_entry_set_max_length(GTK_ENTRY(v.entry), c->limit);
            if (c->text != str(gtk_entry_get_text(GTK_ENTRY(v.entry))))
                gtk_entry_set_text(GTK_ENTRY(v.entry), c->text.c_str());
        }
        break;
    }
    case PLAT_UI_CHECK:
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(v.widget)) != (c->check != 0))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.widget), c->check != 0);
        if (mnemonic(c->text) != str(gtk_button_get_label(GTK_BUTTON(v.widget))))
            gtk_button_set_label(GTK_BUTTON(v.widget), mnemonic(c->text).c_str());
        break;
    case PLAT_UI_BUTTON:
        if (mnemonic(c->text) != str(gtk_button_get_label(GTK_BUTTON(v.widget))))
            gtk_button_set_label(GTK_BUTTON(v.widget), mnemonic(c->text).c_str());
        break;
    case PLAT_UI_LIST: {
        GtkTreeModel *m = GTK_TREE_MODEL(v.store);
        if (gtk_tree_model_iter_n_children(m, nullptr) != static_cast<gint>(c->items.size())) {
            gtk_list_store_clear(v.store);
            for (const std::string &item : c->items) {
                GtkTreeIter it;
                gtk_list_store_append(v.store, &it);
                gtk_list_store_set(v.store, &it, 0, item.c_str(), -1);
            }
        }
        GtkTreeIter row;
        for (gint i = 0; gtk_tree_model_iter_nth_child(m, &row, nullptr, i); ++i) {
            const size_t at = static_cast<size_t>(i);
            // Items past the end of item_checks count as unchecked, so that vector may be shorter
            // than the items.
            const gboolean checked = at < c->item_checks.size() && c->item_checks[at] != 0;
            gboolean shown = FALSE;
            gtk_tree_model_get(m, &row, 1, &shown, -1);
            if (shown != checked)
                gtk_list_store_set(v.store, &row, 1, checked, -1);
        }
        GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(v.tree));
        GtkTreeIter it;
        // A negative choice means none. A choice past the last row finds no iterator and leaves
        // the selection as it was.
        if (c->choice < 0)
            gtk_tree_selection_unselect_all(sel);
        else if (gtk_tree_model_iter_nth_child(m, &it, nullptr, c->choice))
            gtk_tree_selection_select_iter(sel, &it);
        break;
    }
    default:
        break;
    }
}

void gtk_face::refresh_sheet(window_view &v, window &sheet)
{
    // Pages are made by the model when first shown; their controls are placed then.
    for (size_t i = 0; i < v.page_fixed.size() && i < sheet.pages.size(); ++i)
        if (sheet.pages[i] != 0 && v.page_shown[i] != sheet.pages[i]) {
            if (window *page = host_.find(sheet.pages[i]); page != nullptr) {
                fill(v, v.page_fixed[i], *page);
                v.page_shown[i] = page->token;
            }
        }
    if (!switching_ && sheet.active >= 0 && gtk_notebook_get_current_page(GTK_NOTEBOOK(v.notebook)) != sheet.active)
        gtk_notebook_set_current_page(GTK_NOTEBOOK(v.notebook), sheet.active);
    if (auto it = v.buttons.find(PLAT_UI_IDAPPLY); it != v.buttons.end())
        gtk_widget_set_sensitive(it->second, host_.sheet_apply_enabled(sheet));
}

void gtk_face::refresh()
{
    // The former value is put back rather than false, so that a refresh running inside another one
    // does not let the handlers act too early.
    const bool was = syncing_;
    syncing_ = true;
    // Sheets come before controls: refresh_sheet may place a new page's controls, and the second
    // loop then fills them in the same pass.
    for (auto &v : views_) {
        window *w = host_.find(v->token);
        if (w == nullptr)
            continue;
        if (w->caption != str(gtk_window_get_title(GTK_WINDOW(v->top))))
            gtk_window_set_title(GTK_WINDOW(v->top), w->caption.c_str());
        if (w->kind == window_kind::sheet)
            refresh_sheet(*v, *w);
    }
    for (auto it = controls_.begin(); it != controls_.end();) {
        if (host_.find(it->first) == nullptr) {
            it = controls_.erase(it);   // its window went with its dialog
            continue;
        }
        refresh_control(it->second);
        ++it;
    }
    syncing_ = was;
}

// ---- the loop ----

gboolean wake(gpointer) { return G_SOURCE_CONTINUE; }

// drawn is changed by on_drawn while this function runs the loop, so it has to be a reference to
// the flag itself, not a copy.
void gtk_face::wait_drawn(const bool &drawn)
{
    const auto until = std::chrono::steady_clock::now() + draw_wait;
    // The blocking iteration returns only after some event. The 50 ms timer supplies one, so the
    // deadline is tested even when the window is never drawn; after five seconds the caller goes
    // on without the drawing.
    const guint timer = g_timeout_add(50, wake, nullptr);
    while (!drawn && std::chrono::steady_clock::now() < until)
        gtk_main_iteration_do(TRUE);
    g_source_remove(timer);
    // What was drawn reaches the server before anyone looks at it.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    gdk_display_sync(gdk_display_get_default());
}

void gtk_face::shown(const std::string &what)
{
    if (shown_hook != nullptr)
        shown_hook(what.c_str());
}

// Opens one window and returns when the model ends it, when play returns false or when the script
// has failed. A procedure called from here may open another dialog, which runs a nested modal over
// the same views_, so windows close in the reverse of their opening order.
void gtk_face::modal(window &w)
{
    const plat_hwnd token = w.token;
    window_view &v = build(w);
    const bool &drawn = v.drawn;
    // A timer wakes the loop now and then, so that a window that ends without an event of
    // its own is seen to have ended.
    const guint timer = g_timeout_add(50, wake, nullptr);
    wait_drawn(drawn);
    shown(w.caption);
    for (;;) {
        // Looked up anew each round: a step or an event may have destroyed the window, and w may
        // no longer exist.
        window *top = host_.find(token);
        if (top == nullptr || top->ended || failed())
            break;
        // Tested each round too, as leave_to_person can take the script out or put it back while
        // the window is open.
        if (script_ == nullptr) {
            gtk_main_iteration_do(TRUE);
            continue;
        }
        if (!script_->play(*top, *this))
            break;
        // Some steps write only the model, such as type with an unchanged text. This brings the
        // widgets level before the next step, and the pending events then let them redraw.
        refresh();
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
    g_source_remove(timer);
    // This window's widgets go first; the refresh is for the windows that remain, whose contents
    // the procedure may have changed while this one was open.
    forget(v);
    refresh();
}

void gtk_face::forget(window_view &v)
{
    // The entries must leave controls_ along with the widgets, or the next refresh would write to
    // destroyed ones.
    for (plat_hwnd c : v.controls)
        controls_.erase(c);
    gtk_widget_destroy(v.top);
    for (auto it = views_.begin(); it != views_.end(); ++it)
        if (it->get() == &v) {
            // This destroys v itself; neither v nor the iterator may be used afterwards, which is
            // why the loop stops here.
            views_.erase(it);
            break;
        }
}

// ---- boxes, file dialogs, help ----

struct box_shown {
    bool drawn = false;
    gint response = GTK_RESPONSE_NONE;
};

void on_box_response(GtkDialog *, gint response, gpointer shown) { static_cast<box_shown *>(shown)->response = response; }

int32_t gtk_face::box(const box_request &b)
{
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // The second hex digit of the type picks the picture and the lowest one the buttons, so 0x24
    // splits into 0x20 and 4.
    switch (b.type & 0xF0u) {
    case PLAT_UI_MB_STOP: type = GTK_MESSAGE_ERROR; break;
    case PLAT_UI_MB_QUESTION: type = GTK_MESSAGE_QUESTION; break;
    case PLAT_UI_MB_WARNING: type = GTK_MESSAGE_WARNING; break;
    case PLAT_UI_MB_INFORMATION: type = GTK_MESSAGE_INFO; break;
    default: break;
    }
    const uint32_t buttons = b.type & 0xFu;
    GtkWindow *owner = views_.empty() ? nullptr : GTK_WINDOW(views_.back()->top);
    // The message goes through "%s" because GTK takes a printf format here; a percent sign in the
    // text would otherwise be read as a directive.
    GtkWidget *d = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type,
                                          buttons == PLAT_UI_MB_YESNO      ? GTK_BUTTONS_YES_NO
                                          : buttons == PLAT_UI_MB_OKCANCEL ? GTK_BUTTONS_OK_CANCEL
                                                                           : GTK_BUTTONS_OK,
                                          "%s", b.text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), b.caption.c_str());
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    box_shown state;
    g_signal_connect_after(d, "draw", G_CALLBACK(on_drawn), &state.drawn);
    g_signal_connect(d, "response", G_CALLBACK(on_box_response), &state);
    gtk_widget_show_all(d);
    int32_t answer = 0;
    // A script answers the box itself: the dialog is put on screen and announced to the hook, but
    // its buttons are not pressed.
    if (script_ != nullptr) {
        wait_drawn(state.drawn);
        shown(b.caption);
        answer = script_->box(b);
    } else {
        while (state.response == GTK_RESPONSE_NONE)
            gtk_main_iteration_do(TRUE);
        switch (state.response) {
        case GTK_RESPONSE_OK: answer = PLAT_UI_IDOK; break;
        case GTK_RESPONSE_YES: answer = PLAT_UI_IDYES; break;
        case GTK_RESPONSE_NO: answer = PLAT_UI_IDNO; break;
        // A box closed from its frame answers as its Cancel, No or OK would.
        default:
            answer = buttons == PLAT_UI_MB_YESNO      ? PLAT_UI_IDNO
                     : buttons == PLAT_UI_MB_OKCANCEL ? PLAT_UI_IDCANCEL
                                                      : PLAT_UI_IDOK;
            break;
        }
    }
    gtk_widget_destroy(d);
    return answer;
}

bool gtk_face::file(const plat_ui_file_request &r, std::string &chosen)
{
    GtkWindow *owner = views_.empty() ? nullptr : GTK_WINDOW(views_.back()->top);
    const bool save = r.save != 0;
    GtkWidget *d = gtk_file_chooser_dialog_new(r.title != nullptr ? r.title : (save ? "Save" : "Open"), owner,
                                               save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                               "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                               GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(d), TRUE);
    if ((r.flags & PLAT_UI_OFN_SHOWHELP) != 0)
        gtk_dialog_add_button(GTK_DIALOG(d), "_Help", GTK_RESPONSE_HELP);
    // "Name|pattern;pattern|...||": one filter a pair.
    if (r.filter != nullptr) {
        // "Text|*.txt;*.csv||" gives the parts "Text" and "*.txt;*.csv", hence one filter with two
        // patterns. The scan stops at the terminator, at a doubled bar or at a bar that ends the
        // string, so no empty part trails.
        std::vector<std::string> parts;
        std::string part;
        for (const char *p = r.filter;; ++p) {
            if (*p == '|' || *p == '\0') {
                parts.push_back(part);
                part.clear();
                if (*p == '\0' || p[1] == '|' || p[1] == '\0')
                    break;
            } else {
                part += *p;
            }
        }
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            GtkFileFilter *f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, parts[i].c_str());
            size_t at = 0;
            const std::string &patterns = parts[i + 1];
            while (at <= patterns.size()) {
                // find gives npos after the last semicolon, and min turns that into the end of the
                // text. For "*.txt;*.csv" the ends are 5 and 11; at then becomes 12, past the
                // size, and the loop stops. An empty pattern between two semicolons is left out.
                const size_t end = std::min(patterns.find(';', at), patterns.size());
                if (end > at)
                    gtk_file_filter_add_pattern(f, patterns.substr(at, end - at).c_str());
                at = end + 1;
            }
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), f);
        }
    }
    if (r.file != nullptr && *r.file != '\0') {
        // A first name in a folder starts the chooser there; a pattern is no name to select.
        const std::string first = r.file;
        // "/work/a.txt" has its last slash at 5: folder "/work", name "a.txt". For "/a.txt" the
        // slash is at 0 and the folder would come out empty, so "/" is given instead.
        const size_t slash = first.find_last_of('/');
        const std::string name = slash == std::string::npos ? first : first.substr(slash + 1);
        if (slash != std::string::npos)
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), slash == 0 ? "/" : first.substr(0, slash).c_str());
        if (save)
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), name.c_str());
        else if (name.find('*') == std::string::npos)
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d), r.file);
    }
    box_shown state;
    g_signal_connect_after(d, "draw", G_CALLBACK(on_drawn), &state.drawn);
    g_signal_connect(d, "response", G_CALLBACK(on_box_response), &state);
    gtk_widget_show_all(d);
    bool ok = false;
    if (script_ != nullptr) {
        wait_drawn(state.drawn);
        shown(r.title != nullptr ? r.title : "");
        ok = script_->file(r, chosen);
    } else {
        for (;;) {
            while (state.response == GTK_RESPONSE_NONE)
                gtk_main_iteration_do(TRUE);
            if (state.response != GTK_RESPONSE_HELP)
                break;
            // Help asks the owner; the chooser stays.
            state.response = GTK_RESPONSE_NONE;
            if (window *o = host_.find(r.owner); o != nullptr)
                host_.call_proc(*o, PLAT_UI_FILEHELP, 0, 0);
        }
        if (state.response == GTK_RESPONSE_ACCEPT) {
            // GTK returns a copy that has to be freed, or null when the choice has no local path;
            // then ok stays false and chosen is left untouched.
            if (gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)); name != nullptr) {
                chosen = name;
                g_free(name);
                ok = true;
            }
        }
    }
    gtk_widget_destroy(d);
    return ok;
}

void gtk_face::help(const std::string &line, const std::string &text)
{
    if (script_ != nullptr)
        script_->help(line, text);
    GtkWindow *owner = views_.empty() ? nullptr : GTK_WINDOW(views_.back()->top);
    // The popup is not waited for: it closes on its own button or with its owner, and control
    // returns to the caller at once.
    GtkWidget *d = gtk_message_dialog_new(owner, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE,
                                          "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), "Help");
    g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    popups_.push_back(d);
    // GTK sets the element to null when the popup is destroyed, which tells the destructor there
    // is nothing left to close.
    g_object_add_weak_pointer(G_OBJECT(d), reinterpret_cast<gpointer *>(&popups_.back()));
    gtk_widget_show_all(d);
}

void gtk_face::wait_cursor(bool on)
{
    GdkDisplay *display = gdk_display_get_default();
    // A null cursor returns each window to the default pointer. Windows not yet realized have no
    // GdkWindow and are skipped. Each window takes its own reference, so the one made here is
    // released at the end.
    GdkCursor *cursor = on ? gdk_cursor_new_from_name(display, "wait") : nullptr;
    for (auto &v : views_)
        if (GdkWindow *g = gtk_widget_get_window(v->top); g != nullptr)
            gdk_window_set_cursor(g, cursor);
    if (cursor != nullptr)
        g_object_unref(cursor);
}

// ---- drawing ----

void gtk_face::draw(const window &w, const draw_op &op)
{
    // Both tests matter: a procedure may draw on another window during its own paint, and those
    // calls must not land in this context.
    if (painting_ != w.token || cr_ == nullptr) {
        // A paint the model asked for: the script's transcript has it, and the widget is
        // drawn again from the loop.
        if (script_ != nullptr)
            script_->draw(w, op);
        if (auto it = controls_.find(w.token); it != controls_.end())
            gtk_widget_queue_draw(it->second.widget);
        // A view of a frame's splitter is drawn with the frame's client area.
        if (const window *splitter = host_.find(w.parent); splitter != nullptr)
            if (window_view *fv = view_of(splitter->parent); fv != nullptr && fv->client != nullptr)
                gtk_widget_queue_draw(fv->client);
        return;
    }
    cairo_t *cr = cr_;
    switch (op.kind) {
    case draw_kind::fill:
        rgb(cr, op.colour);
        cairo_rectangle(cr, op.x, op.y, op.cx, op.cy);
        cairo_fill(cr);
        break;
    case draw_kind::frame:
        rgb(cr, op.colour);
        cairo_set_line_width(cr, 1);
        // Cairo centres a line on its path, so half a pixel is added to make it cover whole
        // pixels. With the size cut by 1, a frame at 0 with a width of 10 runs from 0.5 to 9.5 and
        // covers pixels 0 to 9.
        cairo_rectangle(cr, op.x + 0.5, op.y + 0.5, op.cx - 1, op.cy - 1);
        cairo_stroke(cr);
        break;
    case draw_kind::sunken:
        cairo_set_line_width(cr, 1);
        rgb(cr, 0x808080);
        cairo_move_to(cr, op.x + 0.5, op.y + op.cy - 0.5);
        cairo_line_to(cr, op.x + 0.5, op.y + 0.5);
        cairo_line_to(cr, op.x + op.cx - 0.5, op.y + 0.5);
        cairo_stroke(cr);
        rgb(cr, 0xFFFFFF);
        cairo_move_to(cr, op.x + op.cx - 0.5, op.y + 0.5);
        cairo_line_to(cr, op.x + op.cx - 0.5, op.y + op.cy - 0.5);
        cairo_line_to(cr, op.x + 0.5, op.y + op.cy - 0.5);
        cairo_stroke(cr);
        break;
    case draw_kind::pen:
        // The pen draws nothing itself: it is remembered for the lines that follow, and on_paint
        // resets it before a control's paint. A width of 0 or less counts as 1.
        pen_colour_ = op.colour;
        pen_width_ = op.width > 0 ? op.width : 1;
        break;
    case draw_kind::line:
        rgb(cr, pen_colour_);
        cairo_set_line_width(cr, pen_width_);
        cairo_move_to(cr, op.x + 0.5, op.y + 0.5);
        // cx and cy hold the line's end point, as plat_ui_line passes it: 10 10 50 10 is a line
        // from x 10 to x 50 at height 10.
        cairo_line_to(cr, op.cx + 0.5, op.cy + 0.5);
        cairo_stroke(cr);
        break;
    case draw_kind::text:
        // The model's fixed pitch: 8 pixels a character, the baseline 12 below the top.
        rgb(cr, op.colour);
        cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 13.3);
        cairo_move_to(cr, op.x, op.y + 12);
        cairo_show_text(cr, op.text.c_str());
        break;
    case draw_kind::caret:
        if (op.shown) {
            rgb(cr, 0x000000);
            cairo_rectangle(cr, op.x, op.y, 1, 16);
            cairo_fill(cr);
        }
        break;
    }
}

// ---- a script's steps through the widgets ----

void gtk_face::type(window &c, const std::string &text)
{
    auto it = controls_.find(c.token);
    GtkWidget *entry = it != controls_.end() ? it->second.entry : nullptr;
    if (entry == nullptr || text == str(gtk_entry_get_text(GTK_ENTRY(entry)))) {
        // The same text again changes nothing in the widget: the procedure is told as the
        // user's typing would tell it.
        c.text = text;
        c.choice = -1;
        if (window *p = host_.find(c.parent); p != nullptr)
            host_.notify_command(*p, c.id, PLAT_UI_CHANGE);
        return;
    }
    // Emits the changed signal, and on_entry_changed stores the text and tells the procedure;
    // doing so here as well would tell it twice.
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
}

// The widget is worked where it would change, so that its signal takes the same way as a person's
// choice. A row that is already active sends no signal; the model is then set and the procedure
// told directly.
void gtk_face::choose(window &c, int32_t index)
{
    auto it = controls_.find(c.token);
    const plat_hwnd token = c.token;
    if (it != controls_.end() && it->second.kind == PLAT_UI_COMBO &&
        gtk_combo_box_get_active(GTK_COMBO_BOX(it->second.widget)) != index) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(it->second.widget), index);
        return;
    }
    if (it != controls_.end() && it->second.kind == PLAT_UI_LIST && c.choice != index) {
        GtkTreeIter row;
        if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(it->second.store), &row, nullptr, index)) {
            gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(it->second.tree)), &row);
            return;
        }
    }
    plat_ui_select(token, index);
    tell(token, PLAT_UI_CHOICE);
}

// Only a change between 0 and another value moves the toggle, and on_toggled then stores 1 for
// ticked. With the tick already right, the given state is stored as it is and told directly.
void gtk_face::check(window &c, int32_t state)
{
    auto it = controls_.find(c.token);
    if (it != controls_.end() && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(it->second.widget)) != (state != 0)) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->second.widget), state != 0);
        return;
    }
    c.check = state;
    tell(c.token, PLAT_UI_CLICKED);
}

void gtk_face::click(window &c)
{
    if (auto it = controls_.find(c.token); it != controls_.end())
        gtk_button_clicked(GTK_BUTTON(it->second.widget));
}

// A button left out by the sheet's flags has no widget, so its id goes to the model directly.
void gtk_face::sheet_button(window &sheet, int32_t id)
{
    window_view *v = view_of(sheet.token);
    if (v != nullptr && v->buttons.count(id) != 0)
        gtk_button_clicked(GTK_BUTTON(v->buttons[id]));
    else
        host_.sheet_button(sheet, id);
}

void gtk_face::page(window &sheet, int32_t index)
{
    window_view *v = view_of(sheet.token);
    // Setting the page that is already current emits nothing, so the model is asked directly;
    // otherwise on_switch_page does the asking, and the page may be refused.
    if (v == nullptr || gtk_notebook_get_current_page(GTK_NOTEBOOK(v->notebook)) == index) {
        host_.sheet_activate(sheet, index);
        return;
    }
    gtk_notebook_set_current_page(GTK_NOTEBOOK(v->notebook), index);
}

void gtk_face::menu(window &frame, int32_t command)
{
    window_view *v = view_of(frame.token);
    // A command without a menu item goes to the procedure directly, cut to its low 16 bits:
    // 0x10005 arrives as 5.
    if (v != nullptr && v->menu_items.count(command) != 0)
        gtk_menu_item_activate(GTK_MENU_ITEM(v->menu_items[command]));
    else
        host_.call_proc(frame, PLAT_UI_COMMAND, static_cast<uint32_t>(command & 0xFFFF), 0);
}

bool gtk_face::widget_text(plat_hwnd control, std::string &text) const
{
    auto it = controls_.find(control);
    if (it == controls_.end())
        return false;
    const control_view &v = it->second;
    if (v.entry != nullptr) {
        // For a password the asterisks are counted in characters, not bytes, so an accented letter
        // of two bytes shows as one.
        text = str(gtk_entry_get_text(GTK_ENTRY(v.entry)));
        // What a person sees of a password.
        if (!gtk_entry_get_visibility(GTK_ENTRY(v.entry)))
            text = std::string(g_utf8_strlen(text.c_str(), -1), '*');
    } else if (v.kind == PLAT_UI_LABEL) {
        text = str(gtk_label_get_text(GTK_LABEL(v.widget)));
    } else if (v.kind == PLAT_UI_COMBO) {
        gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(v.widget));
        text = t != nullptr ? t : "";
        g_free(t);
    } else if (v.kind == PLAT_UI_CHECK || v.kind == PLAT_UI_BUTTON) {
        text = str(gtk_button_get_label(GTK_BUTTON(v.widget)));
    } else {
        text.clear();
    }
    return true;
}

// ---- a person's acts ----

void gtk_face::tell(plat_hwnd control, int32_t code)
{
    // The control may have gone by the time its signal is handled; nothing is told then. The
    // refresh follows in each case, because it also drops the entries of windows the procedure has
    // ended.
    window *c = host_.find(control);
    window *p = c != nullptr ? host_.find(c->parent) : nullptr;
    if (p != nullptr)
        host_.notify_command(*p, c->id, code);
    refresh();
}

void gtk_face::on_entry_changed(GtkEditable *e, gpointer token)
{
    gtk_face *f = the_face;
    if (f == nullptr || f->syncing_)
        return;
    window *c = f->host_.find(GPOINTER_TO_UINT(token));
    if (c == nullptr)
        return;
    // The text is stored before the procedure is told, so that the model already has it. For a
    // choice from the list it is stored too, though on_combo_changed does the telling.
    c->text = str(gtk_entry_get_text(GTK_ENTRY(e)));
    if (c->control_kind == PLAT_UI_COMBO) {
        auto it = f->controls_.find(c->token);
        // The edit part follows a choice from the list: that is told as the choice.
        if (it != f->controls_.end() && gtk_combo_box_get_active(GTK_COMBO_BOX(it->second.widget)) >= 0)
            return;
        // With no active row the text was typed; the model's choice must not go on naming the
        // former row.
        c->choice = -1;
    }
    f->tell(c->token, PLAT_UI_CHANGE);
}

void gtk_face::on_combo_changed(GtkComboBox *combo, gpointer token)
{
    gtk_face *f = the_face;
    const gint index = gtk_combo_box_get_active(combo);
    // An index of -1 comes when typing in the edit part clears the row; on_entry_changed reports
    // that, so nothing is told here.
    if (f == nullptr || f->syncing_ || index < 0)
        return;
    plat_ui_select(GPOINTER_TO_UINT(token), index);
    f->tell(GPOINTER_TO_UINT(token), PLAT_UI_CHOICE);
}

// A person opened a combo's list: told before it is shown, so that the procedure may fill it.
void gtk_face::on_combo_popup(GObject *combo, GParamSpec *, gpointer token)
{
    gtk_face *f = the_face;
    gboolean shown = FALSE;
    g_object_get(combo, "popup-shown", &shown, nullptr);
    if (f == nullptr || f->syncing_ || !shown)
        return;
    f->tell(GPOINTER_TO_UINT(token), PLAT_UI_DROPDOWN);
}

void gtk_face::on_list_changed(GtkTreeSelection *sel, gpointer token)
{
    gtk_face *f = the_face;
    GtkTreeModel *m = nullptr;
    GtkTreeIter it;
    if (f == nullptr || f->syncing_ || !gtk_tree_selection_get_selected(sel, &m, &it))
        return;
    GtkTreePath *path = gtk_tree_model_get_path(m, &it);
    const gint index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    plat_ui_select(GPOINTER_TO_UINT(token), index);
    f->tell(GPOINTER_TO_UINT(token), PLAT_UI_CHOICE);
}

void gtk_face::on_toggled(GtkToggleButton *b, gpointer token)
{
    gtk_face *f = the_face;
    if (f == nullptr || f->syncing_)
        return;
    // The model takes the tick from the widget before the procedure is told, so a procedure that
    // asks for the state gets the new one.
    if (window *c = f->host_.find(GPOINTER_TO_UINT(token)); c != nullptr)
        c->check = gtk_toggle_button_get_active(b) ? 1 : 0;
    f->tell(GPOINTER_TO_UINT(token), PLAT_UI_CLICKED);
}

void gtk_face::on_clicked(GtkButton *, gpointer token)
{
    gtk_face *f = the_face;
    if (f == nullptr || f->syncing_)
        return;
    f->tell(GPOINTER_TO_UINT(token), PLAT_UI_CLICKED);
}

void gtk_face::on_updown(GtkButton *b, gpointer token)
{
    gtk_face *f = the_face;
    window *c = f != nullptr && !f->syncing_ ? f->host_.find(GPOINTER_TO_UINT(token)) : nullptr;
    if (c == nullptr)
        return;
    f->host_.updown_step(*c, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "kit-delta")));
    f->refresh();
}

void gtk_face::on_item_toggled(GtkCellRendererToggle *r, gchar *path, gpointer token)
{
    gtk_face *f = the_face;
    window *c = f != nullptr && !f->syncing_ ? f->host_.find(GPOINTER_TO_UINT(token)) : nullptr;
    if (c == nullptr || path == nullptr)
        return;
    // GTK does not flip the box itself: get_active still gives the state before the click, so its
    // opposite goes to the model and refresh draws it. The path of a flat list is the row number
    // as text, "3" for the fourth item.
    f->host_.item_check(*c, std::atoi(path), gtk_cell_renderer_toggle_get_active(r) ? 0 : 1);
    f->refresh();
}

void gtk_face::on_menu(GtkMenuItem *item, gpointer command)
{
    gtk_face *f = the_face;
    window *frame = f != nullptr && !f->syncing_
                        ? f->host_.find(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "kit-frame")))
                        : nullptr;
    if (frame == nullptr)
        return;
    f->host_.call_proc(*frame, PLAT_UI_COMMAND, static_cast<uint32_t>(GPOINTER_TO_INT(command) & 0xFFFF), 0);
    f->refresh();
}

gboolean gtk_face::on_client_paint(GtkWidget *, cairo_t *cr, gpointer token)
{
    gtk_face *f = the_face;
    const window *frame = f != nullptr ? f->host_.find(GPOINTER_TO_UINT(token)) : nullptr;
    rgb(cr, frame != nullptr ? frame->background : 0xFFFFFF);
    cairo_paint(cr);
    const window *splitter = frame != nullptr ? f->host_.find(frame->splitter) : nullptr;
    if (splitter == nullptr)
        return TRUE;
    // The splitter's views side by side: a tree's items, a scroll view's own paint at its
    // position, a bar between them.
    int32_t left = 0;
    // Walks a copy of the list, because a paint procedure may change the splitter's controls on
    // the way.
    for (plat_hwnd t : std::vector<plat_hwnd>(splitter->controls)) {
        window *v = f->host_.find(t);
        if (v == nullptr)
            continue;
        cairo_save(cr);
        // The clip keeps a view from painting over the bar and its neighbour; the restore below
        // undoes both the clip and the shift.
        cairo_rectangle(cr, left, 0, v->cx, v->cy);
        cairo_clip(cr);
        if (v->control_kind == PLAT_UI_TREE) {
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 11);
            for (size_t i = 0; i < v->items.size(); ++i) {
                // Rows stand 18 pixels apart, starting at 2: the third begins at y 38, its
                // highlight is 17 high and its text stands on 51.
                const double y = 2 + 18.0 * static_cast<double>(i);
                const bool chosen = static_cast<int32_t>(i) == v->choice;
                if (chosen) {
                    rgb(cr, 0x3366CC);
                    cairo_rectangle(cr, left + 2, y, v->cx - 4, 17);
                    cairo_fill(cr);
                }
                rgb(cr, chosen ? 0xFFFFFF : 0x000000);
                cairo_move_to(cr, left + 6, y + 13);
                cairo_show_text(cr, v->items[i].c_str());
            }
        } else {
            const plat_hwnd token = v->token;
            // Moves the origin to the view's left edge less its scroll position, so the procedure
            // draws in unscrolled coordinates: with left at 206 and scroll_x at 50, x 60 lands at
            // 216.
            cairo_translate(cr, left - v->scroll_x, -v->scroll_y);
            f->painting_ = token;
            f->cr_ = cr;
            f->host_.call_proc(*v, PLAT_UI_PAINT, 0, 0);
            f->cr_ = nullptr;
            f->painting_ = 0;
        }
        cairo_restore(cr);
        // The procedure may have destroyed the view; v is then dead and its width can no longer be
        // read.
        if (f->host_.find(t) == nullptr)
            break;
        // After a view 200 wide at 0, the bar covers 200 to 205 and the next view starts at 206.
        left += v->cx;
        rgb(cr, 0xC0C0C0);
        cairo_rectangle(cr, left, 0, 6, frame->cy);
        cairo_fill(cr);
        left += 6;
    }
    return TRUE;
}

void gtk_face::on_sheet_button(GtkButton *b, gpointer id)
{
    gtk_face *f = the_face;
    window_view *v = f != nullptr && !f->syncing_ ? f->sheet_view_of(GTK_WIDGET(b)) : nullptr;
    window *sheet = v != nullptr ? f->host_.find(v->token) : nullptr;
    if (sheet == nullptr)
        return;
    f->host_.sheet_button(*sheet, GPOINTER_TO_INT(id));
    f->refresh();
}

// The model decides on the switch before the notebook makes it: this handler runs ahead of GTK's
// own, and stopping the emission keeps the old page. The refresh after it places the controls of a
// page the model has just made.
void gtk_face::on_switch_page(GtkNotebook *notebook, GtkWidget *, guint index, gpointer token)
{
    gtk_face *f = the_face;
    if (f == nullptr || f->syncing_)
        return;
    window *sheet = f->host_.find(GPOINTER_TO_UINT(token));
    if (sheet == nullptr)
        return;
    // A page that refuses to be left stays: the notebook does not switch.
    if (!f->host_.sheet_activate(*sheet, static_cast<int32_t>(index)))
        g_signal_stop_emission_by_name(notebook, "switch-page");
    f->switching_ = true;
    f->refresh();
    f->switching_ = false;
}

// Returns TRUE in each case, so GTK does not destroy the window itself; modal still holds the view
// and takes it down through forget once the model has ended the window. During a script the
// request is ignored.
gboolean gtk_face::on_delete(GtkWidget *, GdkEvent *, gpointer token)
{
    gtk_face *f = the_face;
    window *w = f != nullptr ? f->host_.find(GPOINTER_TO_UINT(token)) : nullptr;
    if (w == nullptr || !f->by_person())
        return TRUE;
    // A frame's procedure is asked; a dialog's or sheet's closing is Cancel.  The window goes
    // when the model ends it.
    if (w->kind == window_kind::frame) {
        f->host_.frame_close(*w);
    } else if (w->kind == window_kind::sheet) {
        // With its Cancel taken away, a sheet cannot be closed from its title bar either.
        if ((w->sheet->flags & PLAT_UI_PSH_NOCANCEL) == 0)
            f->host_.sheet_button(*w, PLAT_UI_IDCANCEL);
    } else {
        f->host_.notify_command(*w, PLAT_UI_IDCANCEL, PLAT_UI_CLICKED);
    }
    f->refresh();
    return TRUE;
}

bool gtk_face::help_key(GtkWidget *top)
{
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(top));
    if (focus == nullptr)
        return false;
    // The focus may sit on an inner widget, such as a combo's entry or a list's tree, so a control
    // also matches when its widget is an ancestor of the focus.
    for (const auto &[token, v] : controls_) {
        if (v.widget == nullptr || (focus != v.widget && !gtk_widget_is_ancestor(focus, v.widget)))
            continue;
        window *c = host_.find(token);
        // A control of a registered class gets the key itself.
        if (c == nullptr || c->proc != nullptr)
            return false;
        window *container = host_.find(c->parent);
        if (container == nullptr)
            return false;
        host_.call_proc(*container, PLAT_UI_HELP, static_cast<uintptr_t>(c->id), 0);
        // The procedure and this refresh may take entries out of controls_, so the walk over it
        // must end here and not go on.
        refresh();
        return true;
    }
    return false;
}

gboolean gtk_face::on_window_key(GtkWidget *w, GdkEventKey *e, gpointer token)
{
    // F1 asks for the help of the control that has the focus.
    if (e->keyval == GDK_KEY_F1) {
        gtk_face *f = the_face;
        // FALSE lets the key go on to the focused widget, so a registered class still gets F1
        // through on_key.
        return f != nullptr && f->by_person() && f->help_key(w) ? TRUE : FALSE;
    }
    // Escape closes the window as its Cancel would.
    if (e->keyval != GDK_KEY_Escape)
        return FALSE;
    on_delete(w, nullptr, token);
    return TRUE;
}

gboolean gtk_face::on_drawn(GtkWidget *, cairo_t *, gpointer flag)
{
    *static_cast<bool *>(flag) = true;
    return FALSE;
}

gboolean gtk_face::on_paint(GtkWidget *, cairo_t *cr, gpointer token)
{
    gtk_face *f = the_face;
    window *c = f != nullptr ? f->host_.find(GPOINTER_TO_UINT(token)) : nullptr;
    // A second paint inside a running one would replace cr_ and clear it on return, leaving the
    // outer one without a context.
    if (c == nullptr || f->cr_ != nullptr)
        return FALSE;
    f->painting_ = c->token;
    f->cr_ = cr;
    f->pen_colour_ = 0;
    f->pen_width_ = 1;
    f->host_.call_proc(*c, PLAT_UI_PAINT, 0, 0);
    f->cr_ = nullptr;
    f->painting_ = 0;
    return TRUE;
}

gboolean gtk_face::on_key(GtkWidget *, GdkEventKey *e, gpointer token)
{
    gtk_face *f = the_face;
    window *c = f != nullptr && f->by_person() ? f->host_.find(GPOINTER_TO_UINT(token)) : nullptr;
    if (c == nullptr)
        return FALSE;
    // A key with a PLAT_UI_VK code goes as PLAT_UI_KEYDOWN and the rest as PLAT_UI_CHAR, so one
    // press makes one call and not both.
    if (const int32_t vk = virtual_key(e->keyval); vk != 0) {
        f->host_.call_proc(*c, PLAT_UI_KEYDOWN, static_cast<uintptr_t>(vk), 0);
    } else {
        const guint32 ch = gdk_keyval_to_unicode(e->keyval);
        // Characters past 0xFF, and keys without one such as Shift, are left to GTK: an e with an
        // acute accent is 0xE9 and passes, the euro sign 0x20AC does not.
        if (ch == 0 || ch > 0xFF)
            return FALSE;
        f->host_.call_proc(*c, PLAT_UI_CHAR, ch, 0);
    }
    f->refresh();
    return TRUE;
}

gboolean gtk_face::on_mouse(GtkWidget *w, GdkEventButton *e, gpointer token)
{
    gtk_face *f = the_face;
    // For a double click GDK sends an event of another type besides the two presses; filtering it
    // out spares the procedure a third call.
    if (f == nullptr || !f->by_person() || e->type != GDK_BUTTON_PRESS)
        return FALSE;
    // A drawing area does not take the focus on a click by itself, and without it the keys would
    // go elsewhere. Taking it can run on_focus, which calls into the model, so the window is
    // looked up only afterwards.
    gtk_widget_grab_focus(w);
    window *c = f->host_.find(GPOINTER_TO_UINT(token));
    if (c == nullptr)
        return FALSE;
    // x goes in the low 16 bits and y in the next 16: a click at 10, 3 gives 3 * 65536 + 10 =
    // 196618. The fractions of GDK's coordinates are cut off.
    const intptr_t at = static_cast<intptr_t>(static_cast<uint16_t>(e->x)) |
                        (static_cast<intptr_t>(static_cast<uint16_t>(e->y)) << 16);
    f->host_.call_proc(*c, PLAT_UI_MOUSEDOWN, 0, at);
    f->refresh();
    return TRUE;
}

gboolean gtk_face::on_focus(GtkWidget *, GdkEventFocus *, gpointer token)
{
    gtk_face *f = the_face;
    if (f != nullptr && f->by_person()) {
        plat_ui_set_focus(GPOINTER_TO_UINT(token));
        f->refresh();
    }
    // FALSE in each case, as GTK has its own work to do when the focus arrives, such as showing an
    // entry's cursor.
    return FALSE;
}

// GTK is opened and the style sheet installed once per process; later faces share both. It stays
// false after a failed opening, so the next call tries again.
bool started = false;

} // namespace

extern "C" {

// The windows face for platform/ui; null when the display cannot be opened.
__attribute__((visibility("default"))) face *velmkit_ui_windows_face(const face_host *host)
{
    if (host == nullptr)
        return nullptr;
    if (!started) {
        if (!gtk_init_check(nullptr, nullptr))
            return nullptr;
        started = true;
        GtkCssProvider *css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, compact_css, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
    // The caller has to delete the object. Making it also puts it in the_face, so it takes the
    // widgets' signals from here on.
    return new gtk_face(*host);
}

// What the windows show of a control (a password as asterisks): the bytes copied, or -1 when
// no window shows it.
__attribute__((visibility("default"))) int32_t velmkit_ui_windows_text(plat_hwnd control, char *buf, int32_t size)
{
    std::string text;
    if (the_face == nullptr || !the_face->widget_text(control, text) || buf == nullptr || size <= 0)
        return -1;
    // One byte is kept for the terminator: with a size of 4, "hello" gives "hel" and a return of
    // 3. The return counts the bytes copied, not the full length, so it does not say by itself
    // that the text was cut.
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int32_t>(n);
}

// The widget of a control (an edit's entry), for a test to send a person's events to; null
// when no window shows it.
__attribute__((visibility("default"))) void *velmkit_ui_windows_widget(plat_hwnd control)
{
    return the_face != nullptr ? the_face->widget_of(control) : nullptr;
}

// While on, the windows wait for a person's acts (a test's synthetic events) instead of the
// script's steps.
__attribute__((visibility("default"))) void velmkit_ui_windows_by_person(int32_t on)
{
    if (the_face != nullptr)
        the_face->leave_to_person(on != 0);
}

// A hook told the caption of each window, sheet, box and file dialog once it is drawn, before
// a script acts on it (tests take their screenshots there); null removes it.
__attribute__((visibility("default"))) void velmkit_ui_windows_on_shown(void (*hook)(const char *caption))
{
    shown_hook = hook;
}

} // extern "C"
