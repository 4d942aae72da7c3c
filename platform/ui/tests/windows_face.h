// What a test that shows a program's windows under the private X server needs: whether the
// windows face can be shown and screenshot here, its hook told each window's caption once
// drawn, and the environment the face is shown in.
#ifndef PLATFORM_UI_TESTS_WINDOWS_FACE_H
#define PLATFORM_UI_TESTS_WINDOWS_FACE_H

#include "env_guard.h"
#include "xvfb_display.h"

#include "platform/module.h"

#include <cstdlib>
#include <string>

namespace ui_test {

using shown_hook_setter = void (*)(void (*)(const char *));

// The windows face's hook (its library loaded once for the program's life), or null when
// the library is not built.
inline shown_hook_setter windows_shown_hook()
{
    static plat_module *const m = plat_load_library("kitplatformui_gtk");
    return m != nullptr ? reinterpret_cast<shown_hook_setter>(plat_get_proc_address(m, "velmkit_ui_windows_on_shown"))
                        : nullptr;
}

// Why the windows face cannot be shown and screenshot on the display, or "" when it can,
// with the face's hook in `hook`.
inline std::string windows_face_missing(const xvfb_display &d, shown_hook_setter &hook)
{
    if (!d.running())
        return "no X server for the windows face: " + d.why();
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        return "no import (imagemagick) to take screenshots with";
    hook = windows_shown_hook();
    if (hook == nullptr)
        return "the windows face (libkitplatformui_gtk.so) is not built";
    return "";
}

// The environment the windows face is shown in: the private display, no settings daemon and
// no accessibility bus.
inline void windows_face_env(kit_test::env_guard &env, const xvfb_display &d)
{
    env.set("DISPLAY", d.name());
    env.set("GSETTINGS_BACKEND", "memory");
    env.set("NO_AT_BRIDGE", "1");
}

} // namespace ui_test

#endif
