// The password field of the Host Information page (class "PasswordWClass"): it shows
// asterisks only, keeps its text, its restore text and the password handed over to the page in
// memory of its own that is wiped when the field or the run ends, and never gives the text to
// the window model.
#ifndef NTLINKSET_LINKSET_PASSWORD_H
#define NTLINKSET_LINKSET_PASSWORD_H

#include "platform/ui.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace linkset {

// A password of at most 18 characters in a fixed buffer, wiped whenever it is emptied or
// goes away.
class secret {
public:
    static constexpr size_t room = 18;
    secret() = default;
    secret(const secret &other) { assign(other.view()); }
    secret &operator=(const secret &other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    ~secret() { clear(); }
    // Takes at most `room` bytes of the text.
    void assign(std::string_view text);
    void clear();
    std::string_view view() const { return {text_, size_}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Writes the text into a field of `field_room` bytes with its terminator (cut to fit).
    void copy_to(char *field, size_t field_room) const;

private:
    char text_[room + 1] = {};
    size_t size_ = 0;
};

// Overwrites memory that held a secret, in a way the compiler keeps.
void wipe(void *p, size_t n);

// The class's name, and its messages.
inline constexpr char password_class[] = "PasswordWClass";
inline constexpr uint32_t password_empty = 1124;    // empties the field and its caret
inline constexpr uint32_t password_normal = 1125;   // the normal look
inline constexpr uint32_t password_greyed = 1126;   // the disabled look
inline constexpr int32_t password_hint = 405;       // the page's hint, shown while focused

// The class's procedure.
intptr_t password_field_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);

// What the field tells its page: the page is marked changed (true) or unchanged, and the
// text handed over as the typed password when the field loses the focus.
struct password_page_hooks {
    void (*mark)(plat_hwnd page, bool changed);
    void (*hand_over)(plat_hwnd page, const secret &typed);
};
void set_password_hooks(const password_page_hooks &hooks);

// The text Escape puts back into the field (the stored password).
void set_restore_text(plat_hwnd field, std::string_view stored);
// Forgets a field's memory, wiped (its page is going away).
void forget_password_field(plat_hwnd field);
// Forgets every field's memory, wiped (the run ends).
void forget_password_fields();

// What a test may read of a field: its length, caret and look (never its text).
struct password_field_facts {
    bool exists;
    size_t length;
    size_t caret;
    bool greyed;
};
password_field_facts password_facts(plat_hwnd field);

} // namespace linkset

#endif
