// The scripted face: steps played on the innermost open window, boxes and file dialogs
// answered by the next step, a transcript of what was shown and chosen.
#include "ui_script.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kit_ui {

namespace {

// Parses a text script into steps and plays them in order against the windows the program opens.
// One cursor feeds everything: a modal window takes steps until it ends, while a box or file
// dialog that opens in the middle of a step takes the one after it. Each step is checked against
// what is shown, written to the transcript and carried out through an actor, whose version here
// changes the model directly. The first failure stops the supply of steps and ends the open
// windows. Procedures called on the way may destroy windows, so code that goes on afterwards holds
// tokens and looks the window up again.
std::string unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is. Elsewhere it is
        // dropped and the next character decides: C:\\temp becomes C:\temp, while C:\temp becomes
        // "C:", a tab and "emp".
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    return out;
}

bool known_verb(const std::string &v)
{
    static const char *const verbs[] = {"type", "choose", "check", "click", "key", "page",
                                        "answer", "file", "filehelp", "expect", "enabled", "close", "menu",
                                        "endsession", "destroy", "wheel", "drop", "size"};
    for (const char *k : verbs)
        if (v == k)
            return true;
    return false;
}

// Whether a verb takes a target, and an argument after it.
bool has_target(const std::string &v)
{
    return v != "close" && v != "endsession" && v != "destroy" && v != "filehelp";
}
bool has_arg(const std::string &v)
{
    return v == "type" || v == "choose" || v == "check" || v == "key" || v == "expect" || v == "enabled" ||
           v == "wheel" || v == "size";
}

struct key_name {
    const char *name;
    int32_t code;
};

constexpr key_name keys[] = {{"F1", PLAT_UI_VK_F1},         {"RETURN", PLAT_UI_VK_RETURN},
                             {"ESCAPE", PLAT_UI_VK_ESCAPE}, {"TAB", PLAT_UI_VK_TAB},
                             {"LEFT", PLAT_UI_VK_LEFT},     {"UP", PLAT_UI_VK_UP},
                             {"RIGHT", PLAT_UI_VK_RIGHT},   {"DOWN", PLAT_UI_VK_DOWN},
                             {"DELETE", PLAT_UI_VK_DELETE}, {"BACK", PLAT_UI_VK_BACK},
                             {"PAGEUP", PLAT_UI_VK_PRIOR},  {"PAGEDOWN", PLAT_UI_VK_NEXT},
                             {"HOME", PLAT_UI_VK_HOME},     {"END", PLAT_UI_VK_END}};

// A number of a step, within the int32_t range.
bool number_of(const std::string &t, int32_t &n)
{
    char *end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // The range is tested in the wider type, before narrowing. A number too long even for that is
    // clamped by strtoll to a limit that still lies outside int32_t, so it is refused too. Empty
    // text needs its own test, because strtoll then also stops at the terminator.
    if (t.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    n = static_cast<int32_t>(v);
    return true;
}

// A button's number from a step's target: a number, or the name of a standard button.
bool button_id(const std::string &t, int32_t &id)
{
    if (t == "ok")
        id = PLAT_UI_IDOK;
    else if (t == "cancel")
        id = PLAT_UI_IDCANCEL;
    else if (t == "apply")
        id = PLAT_UI_IDAPPLY;
    else if (t == "help")
        id = PLAT_UI_IDHELP;
    else {
        char *end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        // Ids are kept to 16 bits, the width a menu command is masked to. The same function reads
        // control, view and menu numbers, so "ok" can name any of these whose number is
        // PLAT_UI_IDOK. On failure the caller's id is left untouched.
        if (t.empty() || *end != '\0' || v < 0 || v > 0xFFFF)
            return false;
        id = static_cast<int32_t>(v);
    }
    return true;
}

const char *icon_of(uint32_t type)
{
    // The icon sits in bits 4 to 7 of the type and the buttons in bits 0 to 3, so each is masked
    // out before it is compared.
    switch (type & 0xF0u) {
    case PLAT_UI_MB_STOP: return "stop";
    case PLAT_UI_MB_QUESTION: return "question";
    case PLAT_UI_MB_WARNING: return "warning";
    case PLAT_UI_MB_INFORMATION: return "information";
    default: return "plain";
    }
}

// The buttons of a box and the answer each step word gives.
std::vector<std::pair<std::string, int32_t>> buttons_of(uint32_t type)
{
    // A button set not listed here is shown as a single OK, so a script can still answer it with
    // "ok".
    switch (type & 0xFu) {
    case PLAT_UI_MB_OKCANCEL: return {{"ok", PLAT_UI_IDOK}, {"cancel", PLAT_UI_IDCANCEL}};
    case PLAT_UI_MB_YESNO: return {{"yes", PLAT_UI_IDYES}, {"no", PLAT_UI_IDNO}};
    default: return {{"ok", PLAT_UI_IDOK}};
    }
}

// OK, Cancel and Apply are present unless a flag removes them; Help is absent unless a flag adds
// it. Requires a window whose sheet pointer is set.
bool sheet_button_shown(const window &sheet, int32_t id)
{
    const uint32_t f = sheet.sheet->flags;
    switch (id) {
    case PLAT_UI_IDOK: return (f & PLAT_UI_PSH_NOOK) == 0;
    case PLAT_UI_IDCANCEL: return (f & PLAT_UI_PSH_NOCANCEL) == 0;
    case PLAT_UI_IDAPPLY: return (f & PLAT_UI_PSH_NOAPPLY) == 0;
    case PLAT_UI_IDHELP: return (f & PLAT_UI_PSH_HASHELP) != 0;
    default: return false;
    }
}

// The scripted face's own hands: the steps change the model and tell the procedure directly.
class model_actor : public actor {
public:
    // Replaces the whole text rather than appending. The choice is cleared because typed text no
    // longer stands for a list item, and both are set before the parent is told, so that its
    // procedure reads the new state.
    void type(window &c, const std::string &text) override
    {
        c.text = text;
        c.choice = -1;
        tell(c, PLAT_UI_CHANGE);
    }
    void choose(window &c, int32_t index) override
    {
        // The token is taken first because the control is looked up afresh after the selection; if
        // it is gone by then, nobody is notified.
        const plat_hwnd token = c.token;
        plat_ui_select(token, index);
        if (window *w = find(token); w != nullptr)
            tell(*w, PLAT_UI_CHOICE);
    }
    void check(window &c, int32_t state) override
    {
        c.check = state;
        tell(c, PLAT_UI_CLICKED);
    }
    void click(window &c) override
    {
        // A click toggles a check box: 0 becomes 1, and any other state, 2 included, becomes 0.
        // The model changes before the notification, as a procedure usually reads the state while
        // handling it.
        if (c.control_kind == PLAT_UI_CHECK)
            c.check = c.check != 0 ? 0 : 1;
        tell(c, PLAT_UI_CLICKED);
    }
    void command(window &dialog, int32_t id) override { notify_command(dialog, id, PLAT_UI_CLICKED); }
    void sheet_button(window &sheet, int32_t id) override { kit_ui::sheet_button(sheet, id); }
    void page(window &sheet, int32_t index) override { sheet_activate(sheet, index); }
    void menu(window &frame, int32_t command) override
    {
        // The command goes in the low 16 bits with the high half zero. Numbers accepted by
        // button_id lie in 0 to 0xFFFF, so the mask loses nothing of them.
        call_proc(frame, PLAT_UI_COMMAND, static_cast<uint32_t>(command & 0xFFFF), 0);
    }
    void close_frame(window &frame) override { frame_close(frame); }
    void spin(window &updown, int32_t delta) override { updown_step(updown, delta); }
    void check_item(window &list, int32_t index, int32_t state) override { item_check(list, index, state); }

private:
    // Notifies the parent, not the control itself, and does nothing when the parent is gone. The
    // control may be destroyed by the procedure this calls, so callers must not touch it
    // afterwards.
    static void tell(window &c, int32_t code)
    {
        const int32_t id = c.id;
        if (window *w = find(c.parent); w != nullptr)
            notify_command(*w, id, code);
    }
};

} // namespace

// Appends to out and stops at the first bad line with a message in error; the steps read before
// that line remain in out. Only the form is checked here. Whether a target exists is known once
// the step is played.
bool parse_script(const std::string &text, std::vector<step> &out, std::string &error)
{
    std::istringstream in(text);
    std::string raw;
    int32_t n = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted as well, so the number matches the line in the
        // script.
        ++n;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        size_t at = raw.find_first_not_of(" \t");
        // A # opens a comment only as the first character that is not blank; later in a line it is
        // ordinary text.
        if (at == std::string::npos || raw[at] == '#')
            continue;
        step s;
        s.line = n;
        // Kept before any unescaping, so that failure messages quote the step as it was written.
        s.source = raw.substr(at);
        size_t end = raw.find_first_of(" \t", at);
        s.verb = raw.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!known_verb(s.verb)) {
            error = "line " + std::to_string(n) + ": no step \"" + s.verb + "\"";
            return false;
        }
        if (has_target(s.verb)) {
            at = end == std::string::npos ? std::string::npos : raw.find_first_not_of(" \t", end);
            if (at == std::string::npos) {
                error = "line " + std::to_string(n) + ": \"" + s.verb + "\" needs a target";
                return false;
            }
            // From here on end marks the blank after the target, and the argument starts one
            // character later. In "type 7  ab", with two blanks before ab, end is 6 and the
            // argument is " ab", its leading blank kept.
            end = raw.find_first_of(" \t", at);
            s.target = raw.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // The file answer is the whole rest of the line: a name may hold blanks.
            if (s.verb == "file" || s.verb == "drop")
                s.target = unescape(raw.substr(at));
        }
        if (has_arg(s.verb)) {
            // One blank separates the target from the argument; the rest is the text as given.
            s.arg = end == std::string::npos ? std::string() : unescape(raw.substr(end + 1));
            // An empty argument has a meaning for two verbs: "type" clears a field and "expect"
            // asks for empty text.
            if (s.arg.empty() && s.verb != "type" && s.verb != "expect") {
                error = "line " + std::to_string(n) + ": \"" + s.verb + "\" needs an argument";
                return false;
            }
        }
        out.push_back(std::move(s));
    }
    return true;
}

script_face::script_face(std::vector<step> steps, bool exit_on_failure, std::FILE *out)
    : steps_(std::move(steps)), exit_on_failure_(exit_on_failure), out_(out)
{
}

// Hands out each step once and moves the cursor on, whether or not the step then succeeds. After a
// failure it yields null for good, so boxes opened while the program unwinds get no answer from
// the remaining steps. The pointer refers into steps_, which must not be resized while a step is
// in use.
const step *script_face::take()
{
    if (failed() || next_ >= steps_.size())
        return nullptr;
    return &steps_[next_++];
}

std::string script_face::where(const step &s) const
{
    // The index comes from pointer subtraction, so s has to be an element of steps_ itself and not
    // a copy. The third element lies 2 past the start and is reported as step 3; the line number
    // beside it is usually larger, as it counts comments too.
    return "step " + std::to_string(&s - steps_.data() + 1) + " (line " + std::to_string(s.line) + ") \"" +
           s.source + "\"";
}

void script_face::line(const std::string &text)
{
    transcript_ += text;
    transcript_ += '\n';
    // Flushed line by line, so the output already holds everything up to this point if the program
    // then hangs or ends abruptly.
    if (out_ != nullptr) {
        std::fputs(text.c_str(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

// Keeps the first reason. The failures that follow while windows and boxes unwind are consequences
// of it and return here at once.
void script_face::fail(const std::string &why)
{
    if (failed())
        return;
    failure_ = why;
    line("FAILED: " + why);
    if (exit_on_failure_) {
        std::fprintf(stderr, "ui script: %s\n", why.c_str());
        // _Exit runs no destructors or exit handlers and need not flush streams, so all open
        // output streams are flushed first.
        std::fflush(nullptr);
        std::_Exit(3);
    }
    // Every open window ends, innermost first, so that the program's calls return.
    for (plat_hwnd t : modal_stack())
        if (window *w = find(t); w != nullptr) {
            // The loop in modal() tests this flag before each step, so nested windows leave one
            // after another as control returns to them.
            w->ended = true;
            w->result = -1;
        }
}

void script_face::note(const std::string &text) { line(text); }
void script_face::help(const std::string &text, const std::string &) { line(text); }

void script_face::draw(const window &w, const draw_op &op) { line("  paint " + std::to_string(w.id) + ": " + describe(op)); }

// Plays steps until the window is gone, has ended, or play() reports false. The window is found
// again by token each round, because the step just played may have destroyed it.
void script_face::modal(window &w)
{
    const plat_hwnd token = w.token;
    model_actor hands;
    for (;;) {
        window *top = find(token);
        if (top == nullptr || top->ended || !play(*top, hands))
            return;
    }
}

// Plays one step. A window left open with no steps remaining counts as a failure, which ends it
// instead of leaving the program waiting.
bool script_face::play(window &top, actor &a)
{
    if (failed())
        return false;
    const step *s = take();
    if (s == nullptr) {
        fail("no step answers " +
             std::string(top.kind == window_kind::sheet   ? "sheet "
                         : top.kind == window_kind::frame ? "window "
                                                          : "dialog ") +
             quoted(top.caption));
        return false;
    }
    return apply(*s, top, a);
}

bool script_face::apply(const step &s, window &top, actor &a)
{
    // Boxes and file dialogs take their steps straight from the queue in box() and file(). Such a
    // step arriving here means the box or dialog it was meant for did not open, so it is reported
    // and not skipped.
    if (s.verb == "answer" || s.verb == "file" || s.verb == "filehelp") {
        fail(where(s) + " answers no box or file dialog: " + quoted(top.caption) + " is shown");
        return false;
    }
    if (top.kind == window_kind::frame)
        return apply_to_frame(s, top, a);
    if (s.verb == "menu" || s.verb == "endsession" || s.verb == "destroy") {
        fail(where(s) + ": " + quoted(top.caption) + " is no window with a menu");
        return false;
    }
    if (s.verb == "close") {
        line("  close");
        // Closing is the same as cancelling: a sheet gets its Cancel button, and so must have one,
        // while a dialog gets the Cancel command whether or not its template holds that button.
        if (top.kind == window_kind::sheet) {
            if (!sheet_button_shown(top, PLAT_UI_IDCANCEL)) {
                fail(where(s) + ": the sheet has no Cancel");
                return false;
            }
            a.sheet_button(top, PLAT_UI_IDCANCEL);
        } else {
            a.command(top, PLAT_UI_IDCANCEL);
        }
        return true;
    }
    if (s.verb == "page") {
        if (top.kind != window_kind::sheet) {
            fail(where(s) + ": " + quoted(top.caption) + " is no sheet");
            return false;
        }
        // Scripts count pages from 1 and the model from 0: "page 2" activates index 1. On a sheet
        // of 3 pages, 0 and 4 are both refused.
        char *end = nullptr;
        const long n = std::strtol(s.target.c_str(), &end, 10);
        if (*end != '\0' || n < 1 || n > top.sheet->page_count) {
            fail(where(s) + ": the sheet has no page " + s.target);
            return false;
        }
        a.page(top, static_cast<int32_t>(n - 1));
        return true;
    }
    if (s.verb == "click" && top.kind == window_kind::sheet) {
        int32_t id = 0;
        // Only the four words reach the sheet's own buttons. button_id also accepts plain numbers,
        // so without the comparison of the words a number equal to PLAT_UI_IDOK would press the
        // sheet's OK; as it is, a number goes on to the controls of the page.
        if (button_id(s.target, id) && (id == PLAT_UI_IDOK || id == PLAT_UI_IDCANCEL || id == PLAT_UI_IDAPPLY ||
                                        id == PLAT_UI_IDHELP) &&
            (s.target == "ok" || s.target == "cancel" || s.target == "apply" || s.target == "help")) {
            if (!sheet_button_shown(top, id)) {
                fail(where(s) + ": the sheet has no such button");
                return false;
            }
            // A disabled Apply could not be pressed by hand, so the script may not press it
            // either.
            if (id == PLAT_UI_IDAPPLY && !sheet_apply_enabled(top)) {
                fail(where(s) + ": Apply is not enabled (no page is marked changed)");
                return false;
            }
            line("  click " + s.target);
            a.sheet_button(top, id);
            return true;
        }
    }
    window *container = container_of(top);
    if (container == nullptr) {
        fail(where(s) + ": no page is shown");
        return false;
    }
    return apply_to_control(s, *container, top, a);
}

// Verbs for the window itself are carried out here; key, choose, wheel and expect go on to one of
// its views. A frame's steps do not reach apply_to_control, so its views have their own, smaller
// set of verbs.
bool script_face::apply_to_frame(const step &s, window &frame, actor &a)
{
    if (s.verb == "close") {
        line("  close");
        a.close_frame(frame);
        return true;
    }
    if (s.verb == "endsession") {
        line("  end session");
        frame_end_session(frame);
        return true;
    }
    if (s.verb == "destroy") {
        line("  destroy");
        frame_destroy(frame.token);
        return true;
    }
    if (s.verb == "menu") {
        int32_t id = 0;
        // The command has to be in the frame's menu, so a script cannot send one that the menu
        // does not offer.
        if (!button_id(s.target, id) || !menu_has(frame, id)) {
            fail(where(s) + ": the menu of " + quoted(frame.caption) + " has no command " + s.target);
            return false;
        }
        line("  menu " + std::to_string(id));
        a.menu(frame, id);
        return true;
    }
    if (s.verb == "drop") {
        line("  drop " + quoted(s.target));
        // The result is taken from failed() and not simply set to true, so a failure recorded
        // while the drop was being handled also stops the script.
        if (!frame_drop(frame, s.target))
            fail(where(s) + ": " + quoted(frame.caption) + " takes no dropped files");
        return !failed();
    }
    if (s.verb == "size") {
        int32_t cx = 0, cy = 0;
        // The target is the width and the argument the height: "size 640 480" sets cx to 640 and
        // cy to 480. Zero is allowed, negative values are not.
        if (!number_of(s.target, cx) || !number_of(s.arg, cy) || cx < 0 || cy < 0) {
            fail(where(s) + ": no size");
            return false;
        }
        plat_ui_set_window_size(frame.token, cx, cy);
        return true;
    }
    if (s.verb == "key" || s.verb == "choose" || s.verb == "wheel" || s.verb == "expect") {
        int32_t id = 0;
        // A target that is no number and a number without a view both end as null, so one message
        // covers the two cases.
        window *v = button_id(s.target, id) ? view_of(frame, id) : nullptr;
        if (v == nullptr) {
            fail(where(s) + ": " + quoted(frame.caption) + " has no view " + s.target);
            return false;
        }
        return apply_to_view(s, *v);
    }
    fail(where(s) + ": " + quoted(frame.caption) +
         " takes only menu, close, endsession and destroy (drop and size, and key, choose, wheel and "
                                  "expect on its views)");
    return false;
}

// Carries out a step on a view. The "expect" verb changes nothing and writes no line when it
// succeeds; the other verbs write theirs before they act, so that whatever the action causes
// follows it in the transcript.
bool script_face::apply_to_view(const step &s, window &v)
{
    const std::string id = std::to_string(v.id);
    if (s.verb == "expect") {
        // A tree shows the text of its chosen item, or empty text when the choice is outside the
        // list. Other views show their scroll position as two numbers: scroll_x 0 and scroll_y 40
        // are expected as "0 40".
        std::string shown;
        if (v.control_kind == PLAT_UI_TREE)
            shown = v.choice >= 0 && v.choice < static_cast<int32_t>(v.items.size())
                        ? v.items[static_cast<size_t>(v.choice)]
                        : std::string();
        else
            shown = std::to_string(v.scroll_x) + " " + std::to_string(v.scroll_y);
        if (shown != s.arg)
            fail(where(s) + ": view " + id + " shows " + quoted(shown));
        return !failed();
    }
    if (s.verb == "choose") {
        if (v.control_kind != PLAT_UI_TREE) {
            fail(where(s) + ": view " + id + " is no tree");
            return false;
        }
        line("  choose " + id + " " + quoted(s.arg));
        if (!tree_choose(v, s.arg))
            fail(where(s) + ": the tree has no item " + quoted(s.arg));
        return !failed();
    }
    if (s.verb == "wheel") {
        int32_t delta = 0;
        // The turn has to fit a signed 16-bit number; both ends of that range are accepted.
        if (!number_of(s.arg, delta) || delta < -32768 || delta > 32767) {
            fail(where(s) + ": no wheel turn " + quoted(s.arg));
            return false;
        }
        line("  wheel " + id + " " + s.arg);
        view_wheel(v, delta);
        return true;
    }
    // Starts at -1 so that an unknown name can be told from a real code. Names match exactly,
    // capitals included, and a view takes named keys only, not single characters.
    int32_t code = -1;
    for (const key_name &k : keys)
        if (s.arg == k.name)
            code = k.code;
    if (code < 0) {
        fail(where(s) + ": no key \"" + s.arg + "\"");
        return false;
    }
    line("  key " + id + " " + s.arg);
    view_key(v, code);
    return true;
}

// Finds the control in container, which for a sheet is not top itself. The order of the tests
// matters: reading verbs come first, then the check that the control can be used, then the verbs
// that act. What is left at the end is treated as a key.
bool script_face::apply_to_control(const step &s, window &container, window &top, actor &a)
{
    int32_t id = 0;
    if (!button_id(s.target, id)) {
        fail(where(s) + ": \"" + s.target + "\" is no control number");
        return false;
    }
    window *c = control_of(container, id);
    if (c == nullptr) {
        // A dialog's standard buttons need not be in its template: the procedure gets them.
        if (s.verb == "click" && (id == PLAT_UI_IDOK || id == PLAT_UI_IDCANCEL) && top.kind == window_kind::dialog) {
            line("  click " + std::to_string(id));
            a.command(container, id);
            return true;
        }
        fail(where(s) + ": " + quoted(container.caption) + " has no control " + std::to_string(id));
        return false;
    }
    const plat_hwnd control_token = c->token;
    // Done before the test for disabled and hidden controls, so a script can check the text of a
    // control it could not operate; the same holds for "enabled" below.
    if (s.verb == "expect") {
        const std::string shown = shown_text(*c);
        if (shown != s.arg)
            fail(where(s) + ": control " + std::to_string(id) + " shows " + quoted(shown));
        return !failed();
    }
    if (s.verb == "enabled") {
        if (s.arg != "0" && s.arg != "1")
            fail(where(s) + ": the state is not 0 or 1");
        else if (c->enabled != (s.arg == "1"))
            fail(where(s) + ": control " + std::to_string(id) + " is " + (c->enabled ? "enabled" : "disabled"));
        return !failed();
    }
    // From here on the control has to be both enabled and visible, as it would for a person. When
    // it is disabled and hidden at once, the message says disabled.
    if (!c->enabled || !c->visible) {
        fail(where(s) + ": control " + std::to_string(id) + " is " + (c->enabled ? "hidden" : "disabled"));
        return false;
    }
    const int32_t kind = c->control_kind;
    if (s.verb == "type") {
        // An edit takes text unless it is read-only, and a combo unless it is a pure drop-down
        // list; other kinds refuse it.
        const bool writable = (kind == PLAT_UI_EDIT && (c->style & PLAT_UI_READONLY) == 0) ||
                              (kind == PLAT_UI_COMBO && (c->style & PLAT_UI_DROPLIST) == 0);
        if (!writable) {
            fail(where(s) + ": control " + std::to_string(id) + " takes no typing");
            return false;
        }
        // Moving the focus may run procedures that destroy the control, so the old pointer is
        // dropped and the control found again by its token.
        plat_ui_set_focus(control_token);
        c = find(control_token);
        if (c == nullptr)
            return false;
        std::string text = s.arg;
        // The limit counts bytes, and 0 or less means none. With a limit of 5, "abcdefg" is cut to
        // "abcde" and the transcript notes a beep before the typing.
        if (c->limit > 0 && text.size() > static_cast<size_t>(c->limit)) {
            text.resize(static_cast<size_t>(c->limit));
            line("  beep");
        }
        line("  type " + std::to_string(id) + " " +
             quoted(c->is_password() ? std::string(text.size(), '*') : text));
        a.type(*c, text);
        return true;
    }
    if (s.verb == "choose") {
        if (kind != PLAT_UI_COMBO && kind != PLAT_UI_LIST) {
            fail(where(s) + ": control " + std::to_string(id) + " has no items");
            return false;
        }
        // The item is found before anything is written or changed, so a missing one leaves the
        // control as it was.
        const int32_t at = plat_ui_find_item(control_token, s.arg.c_str());
        if (at < 0) {
            fail(where(s) + ": control " + std::to_string(id) + " has no item " + quoted(s.arg));
            return false;
        }
        line("  choose " + std::to_string(id) + " " + quoted(s.arg));
        a.choose(*c, at);
        return true;
    }
    if (s.verb == "check" && kind == PLAT_UI_LIST && (c->style & PLAT_UI_CHECKBOXES) != 0) {
        // "check ID 0|1 ITEM": an item's check box.
        const std::string state = s.arg.substr(0, s.arg.find(' '));
        // The argument "1 Blue pen" splits into the state "1" and the item "Blue pen". The text
        // starts at index 2, after a one-character state and one blank. The length is tested
        // before s.arg[1] is read, and fewer than 3 characters leave no room for an item.
        const std::string item = s.arg.size() > 2 ? s.arg.substr(2) : std::string();
        const int32_t at = plat_ui_find_item(control_token, item.c_str());
        if ((state != "0" && state != "1") || s.arg.size() < 3 || s.arg[1] != ' ' || at < 0) {
            fail(where(s) + ": control " + std::to_string(id) + " has no item " + quoted(item) +
                 ", or the state is not 0 or 1");
            return false;
        }
        line("  check " + std::to_string(id) + " " + state + " " + quoted(item));
        a.check_item(*c, at, state == "1" ? 1 : 0);
        return true;
    }
    if (s.verb == "check") {
        // Unlike "click", which toggles, this sets the state it is given and notifies even if the
        // box was already in that state.
        if (kind != PLAT_UI_CHECK || (s.arg != "0" && s.arg != "1")) {
            fail(where(s) + ": control " + std::to_string(id) + " is no check box, or the state is not 0 or 1");
            return false;
        }
        line("  check " + std::to_string(id) + " " + s.arg);
        a.check(*c, s.arg == "1" ? 1 : 0);
        return true;
    }
    if (s.verb == "click") {
        if (kind != PLAT_UI_BUTTON && kind != PLAT_UI_CHECK) {
            fail(where(s) + ": control " + std::to_string(id) + " is no button");
            return false;
        }
        line("  click " + std::to_string(id));
        a.click(*c);
        return true;
    }
    // A key.
    int32_t code = -1;
    for (const key_name &k : keys)
        if (s.arg == k.name)
            code = k.code;
    // Without a key name the argument has to be a single byte, which is sent as a character. "A"
    // is accepted, but a letter that takes two bytes in UTF-8 is refused.
    if (code < 0 && s.arg.size() != 1) {
        fail(where(s) + ": no key \"" + s.arg + "\"");
        return false;
    }
    // A character keyed into a password control is written as an asterisk.
    const bool hidden = (c->style & PLAT_UI_PASSWORD) != 0 && code < 0;
    plat_ui_set_focus(control_token);
    line("  key " + std::to_string(id) + " " + (hidden ? std::string("*") : s.arg));
    if (kind == PLAT_UI_UPDOWN) {
        // An up-down control takes its arrows' keys.
        if (code != PLAT_UI_VK_UP && code != PLAT_UI_VK_DOWN) {
            fail(where(s) + ": an up-down control takes only UP and DOWN");
            return false;
        }
        // UP steps by 1 and DOWN by -1. The control is looked up again because the change of focus
        // above may have removed it.
        if (window *w = find(control_token); w != nullptr)
            a.spin(*w, code == PLAT_UI_VK_UP ? 1 : -1);
        return true;
    }
    const plat_hwnd container_token = container.token;
    if (window *w = find(control_token); w != nullptr) {
        // A control without a procedure of its own cannot handle DOWN or F1 itself, so its
        // container is told instead. One that has a procedure receives these like other keys.
        // Named keys go out as key-down messages and single characters as character messages,
        // converted through unsigned char so that a byte above 127 does not turn negative.
        if (code == PLAT_UI_VK_DOWN && w->control_kind == PLAT_UI_COMBO && w->proc == nullptr) {
            // DOWN opens a combo's list.
            if (window *d = find(container_token); d != nullptr)
                notify_command(*d, id, PLAT_UI_DROPDOWN);
        } else if (code == PLAT_UI_VK_F1 && w->proc == nullptr) {
            // A standard control's F1 asks its dialog or page for the control's help.
            if (window *d = find(container_token); d != nullptr)
                call_proc(*d, PLAT_UI_HELP, static_cast<uintptr_t>(id), 0);
        } else if (code >= 0)
            call_proc(*w, PLAT_UI_KEYDOWN, static_cast<uintptr_t>(code), 0);
        else
            call_proc(*w, PLAT_UI_CHAR, static_cast<unsigned char>(s.arg[0]), 0);
    }
    return true;
}

// Answers a box with the next step and returns the chosen button's id, or 0 on failure. Often runs
// inside a step that is still being applied, since a click may open the box. On failure the box is
// written out before the reason, so the transcript shows what was left unanswered.
int32_t script_face::box(const box_request &b)
{
    const auto buttons = buttons_of(b.type);
    std::string names;
    for (const auto &[name, answer] : buttons)
        names += (names.empty() ? "" : " ") + name;
    const std::string shown =
        std::string("box ") + icon_of(b.type) + " " + quoted(b.caption) + ": " + quoted(b.text) + " [" + names + "]";
    const step *s = take();
    if (s == nullptr) {
        line(shown);
        fail("no step answers the box " + quoted(b.caption) + ": " + quoted(b.text));
        return 0;
    }
    if (s->verb != "answer") {
        line(shown);
        fail(where(*s) + " does not answer the box " + quoted(b.caption) + ": " + quoted(b.text));
        return 0;
    }
    // Only a button the box shows can be chosen: "answer cancel" fails on a box with yes and no.
    // The words have to match exactly.
    for (const auto &[name, answer] : buttons)
        if (s->target == name) {
            line(shown + " -> " + name);
            return answer;
        }
    line(shown);
    fail(where(*s) + ": the box has no button \"" + s->target + "\"");
    return 0;
}

// Returns true with chosen set, or false with chosen untouched. False covers both a cancelled
// dialog and a failure; failed() tells them apart.
bool script_face::file(const plat_ui_file_request &r, std::string &chosen)
{
    const std::string shown = std::string("file ") + (r.save != 0 ? "save " : "open ") +
                              quoted(r.title != nullptr ? r.title : "") + " " +
                              quoted(r.file != nullptr ? r.file : "");
    const step *s = take();
    // The Help button, as often as the script presses it, before the answer.
    while (s != nullptr && s->verb == "filehelp") {
        if ((r.flags & PLAT_UI_OFN_SHOWHELP) == 0) {
            line(shown);
            fail(where(*s) + ": the file dialog has no Help button");
            return false;
        }
        line(shown + " help");
        // The owner's procedure runs before the next step is taken, so a box it opens for the help
        // uses up its own "answer" first. The script then reads filehelp, answer, file.
        plat_ui_send(r.owner, PLAT_UI_FILEHELP, 0, 0);
        s = take();
    }
    if (s == nullptr || s->verb != "file") {
        line(shown);
        fail(s == nullptr ? "no step answers the file dialog " + quoted(r.title != nullptr ? r.title : "")
                          : where(*s) + " does not answer the file dialog " + quoted(r.title != nullptr ? r.title : ""));
        return false;
    }
    // This word is reserved for the Cancel button; a file of that name has to be given with a
    // path, such as ./cancel.
    if (s->target == "cancel") {
        line(shown + " -> cancel");
        return false;
    }
    line(shown + " -> " + quoted(s->target));
    chosen = s->target;
    return true;
}

} // namespace kit_ui
