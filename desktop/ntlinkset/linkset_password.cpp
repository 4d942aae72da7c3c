// The password field: 19 blanks and then an asterisk a character (never fewer than five) in
// the fixed font, a caret, overwrite typing up to 18 characters, Backspace, the arrows, and
// Escape putting the stored password back.  Its texts live here, never in the window model.
#include "linkset_password.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace linkset {

namespace {

// The field's size in pixels: control 404 of template 103 is 130 by 12 dialog units.
constexpr int32_t field_width = 260;
constexpr int32_t field_height = 24;
constexpr uint32_t black = 0x000000;
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t grey_pen = 0x808080;
constexpr uint32_t grey_text = 0x7F7F7F;
// The blanks and the asterisks are two separate draws that start at the same place; paint() fills
// the field white before both.
constexpr size_t blanks = 19;
// The least number of asterisks drawn, so an empty field shows five and a password shorter than
// five does not betray its length. Seven characters show seven.
constexpr size_t fewest_asterisks = 5;

// What one field remembers between messages, found by its window handle. The caret stays between 0
// and text.size(), and put_char() and backspace() rely on that for their copies.
struct field_state {
    secret text;
    // The stored password, set by set_restore_text(). Typing leaves it alone, so Escape can be
    // used again and again.
    secret restore;
    size_t caret = 0;
    bool greyed = false;
    bool focused = false;
};

// A map's elements stay where they are when others are added, so the reference
// password_field_proc() holds stays good until that very field is erased. A page hook must
// therefore not forget the field it is called for.
std::map<plat_hwnd, field_state> &fields()
{
    static std::map<plat_hwnd, field_state> f;
    return f;
}

void default_mark(plat_hwnd page, bool changed) { plat_ui_page_changed(page, changed ? 1 : 0); }
void default_hand_over(plat_hwnd, const secret &) {}

// Begins with the default hooks, so a field works before set_password_hooks() is called.
password_page_hooks &hooks()
{
    static password_page_hooks h{default_mark, default_hand_over};
    return h;
}

void paint(plat_hwnd w, const field_state &f)
{
    plat_ui_text_metrics m{};
    plat_ui_get_text_metrics(w, &m);
    // Text begins half a character in, and the caret uses the same offset: at a character width of
    // 8, caret 3 stands at 3 * 8 + 4 = 28.
    const int32_t half = m.char_width / 2;
    plat_ui_fill_rect(w, 0, 0, field_width, field_height, white);
    plat_ui_set_pen(w, f.greyed ? grey_pen : black, 1);
    // This platform draws the three-dimensional border of the newer systems.
    plat_ui_sunken_edge(w, 0, 0, field_width, field_height);
    const uint32_t colour = f.greyed ? grey_text : black;
    const std::string spaces(blanks, ' ');
    plat_ui_draw_text(w, half, 2, spaces.c_str(), static_cast<int32_t>(spaces.size()), colour);
    const std::string stars(std::max(f.text.size(), fewest_asterisks), '*');
    plat_ui_draw_text(w, half, 2, stars.c_str(), static_cast<int32_t>(stars.size()), colour);
    if (f.focused)
        plat_ui_caret(w, 1, static_cast<int32_t>(f.caret) * m.char_width + half, 2);
}

void show_hint(plat_hwnd w, bool on)
{
    const plat_hwnd page = plat_ui_parent(w);
    if (page != 0)
        plat_ui_show(plat_ui_item(page, password_hint), on ? 1 : 0);
}

// A character typed: overwrites the one at the caret and moves on, up to 18.
void put_char(plat_hwnd page, field_state &f, char c)
{
    hooks().mark(page, true);
    // Caret 18 is past the last place, so there is nothing left to overwrite. A full field still
    // takes characters while the caret stands further left.
    if (f.caret >= secret::room) {
        plat_ui_beep();
        return;
    }
    char buf[secret::room + 1];
    std::memcpy(buf, f.text.view().data(), f.text.size());
    buf[f.caret] = c;
    // The length grows only when typing at the end: in "abc" an x at caret 1 gives "axc" and
    // length 3, at caret 3 it gives "abcx" and length 4.
    const size_t n = std::max(f.text.size(), f.caret + 1);
    f.text.assign(std::string_view(buf, n));
    // The buffer on the stack held the password in clear, so it is wiped before the function
    // returns.
    wipe(buf, sizeof buf);
    ++f.caret;
}

void backspace(plat_hwnd page, field_state &f)
{
    if (f.caret > 0) {
        char buf[secret::room + 1];
        const std::string_view t = f.text.view();
        // Removes the character before the caret and closes the gap: "abcd" with caret 2 has at =
        // 1, keeps "a", appends "cd", and leaves "acd" with caret 1.
        const size_t at = f.caret - 1;
        std::memcpy(buf, t.data(), at);
        std::memcpy(buf + at, t.data() + at + 1, t.size() - at - 1);
        f.text.assign(std::string_view(buf, t.size() - 1));
        wipe(buf, sizeof buf);
        --f.caret;
    }
    // Reached at caret 0 too: the mark follows from whether any text is left, not from whether a
    // character was removed.
    hooks().mark(page, !f.text.empty());
}

} // namespace

void wipe(void *p, size_t n)
{
    // The writes go through a volatile pointer because a compiler may drop a plain memset on
    // memory that is not read again.
    volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = 0;
}

void secret::assign(std::string_view text)
{
    const size_t n = std::min(text.size(), room);
    char copy[room];
    std::memcpy(copy, text.data(), n);   // the text may lie in this buffer
    // Clears the whole buffer, not just the old length, so a shorter text leaves no tail of the
    // longer one behind it.
    clear();
    std::memcpy(text_, copy, n);
    wipe(copy, sizeof copy);
    size_ = n;
}

void secret::clear()
{
    wipe(text_, sizeof text_);
    size_ = 0;
}

// A field of 4 bytes gets the first 3 characters and a terminator. The rest of the field is
// zeroed, so nothing of a longer earlier text stays in it; a field of no bytes is left untouched.
void secret::copy_to(char *field, size_t field_room) const
{
    if (field_room == 0)
        return;
    const size_t n = std::min(size_, field_room - 1);
    std::memcpy(field, text_, n);
    std::memset(field + n, 0, field_room - n);
}

void set_password_hooks(const password_page_hooks &h)
{
    // A null hook becomes the default one, so the callers in this file need no check before a
    // call.
    hooks() = {h.mark != nullptr ? h.mark : default_mark, h.hand_over != nullptr ? h.hand_over : default_hand_over};
}

// Makes the field's state if there is none yet, so it may be called before the field gets its
// first message. The shown text stays as it is until Escape.
void set_restore_text(plat_hwnd field, std::string_view stored) { fields()[field].restore.assign(stored); }

// Erasing destroys both secrets, and their destructors wipe them. A message that comes later
// starts again with an empty state.
void forget_password_field(plat_hwnd field) { fields().erase(field); }

void forget_password_fields() { fields().clear(); }

password_field_facts password_facts(plat_hwnd field)
{
    // Looks the field up with find, since indexing the map would create the state whose existence
    // is being asked about.
    const auto it = fields().find(field);
    if (it == fields().end())
        return {false, 0, 0, false};
    return {true, it->second.text.size(), it->second.caret, it->second.greyed};
}

intptr_t password_field_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    // The first message of any kind creates the field's state, empty and in the normal look.
    field_state &f = fields()[w];
    const plat_hwnd page = plat_ui_parent(w);
    switch (msg) {
    case PLAT_UI_PAINT:
        paint(w, f);
        return 0;
    case PLAT_UI_SETFOCUS:
        f.focused = true;
        show_hint(w, true);
        // Taking the focus already sets the page's mark from the text: changed if there is any,
        // unchanged if the field is empty.
        hooks().mark(page, !f.text.empty());
        plat_ui_invalidate(w);
        return 0;
    case PLAT_UI_KILLFOCUS:
        f.focused = false;
        show_hint(w, false);
        plat_ui_caret(w, 0, 0, 0);
        // The page gets a reference to the field's own text, not a copy, so it must copy what it
        // wants to keep.
        hooks().hand_over(page, f.text);
        plat_ui_invalidate(w);
        return 0;
    case PLAT_UI_MOUSEDOWN:
        plat_ui_set_focus(w);
        return 0;
    case PLAT_UI_CHAR:
        if (wparam == PLAT_UI_VK_BACK)
            backspace(page, f);
        else if (wparam == ' ')
            plat_ui_beep();
        else if (wparam > ' ' && wparam <= 0xFF && wparam != 0x7F)
            put_char(page, f, static_cast<char>(wparam));
        else
            return 0;   // Return and the other control characters
        plat_ui_invalidate(w);
        return 0;
    case PLAT_UI_KEYDOWN:
        switch (wparam) {
        case PLAT_UI_VK_BACK:
            backspace(page, f);
            break;
        case PLAT_UI_VK_LEFT:
            f.caret = f.caret > 0 ? f.caret - 1 : 0;
            break;
        case PLAT_UI_VK_RIGHT:
            // The caret may stand just behind the last character, where the next one typed is
            // appended.
            f.caret = std::min(f.caret + 1, f.text.size());
            break;
        case PLAT_UI_VK_F1:
            // The field's help is its page's.
            plat_ui_send(page, PLAT_UI_HELP, static_cast<uintptr_t>(plat_ui_item_id(w)), 0);
            return 0;
        case PLAT_UI_VK_ESCAPE:
            // The key's release puts the stored password back.
            f.text = f.restore;
            f.caret = f.text.size();
            hooks().mark(page, true);
            break;
        default:
            return 0;
        }
        plat_ui_invalidate(w);
        return 0;
    case password_empty:
        // Only the typed text goes: the restore text stays for Escape, and the page is not marked.
        f.text.clear();
        f.caret = 0;
        plat_ui_invalidate(w);
        return 0;
    case password_normal:
    case password_greyed:
        // Changes only the colours paint() picks; the handling of keys does not look at it.
        f.greyed = msg == password_greyed;
        plat_ui_invalidate(w);
        return 0;
    default:
        return 0;
    }
}

} // namespace linkset
