// The choice of the process's face, and the driver that tests install in its place.  The
// windows face lives in a library of its own (kitplatformui_gtk), loaded through the
// platform's loader only when windows are to be shown, so that no other process holds GTK.
#include "ui_script.h"

#include "platform/module.h"

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

using namespace kit_ui;

namespace {

std::unique_ptr<script_face> &started_face()
{
    static std::unique_ptr<script_face> f;
    return f;
}

std::unique_ptr<script_face> &driver_face()
{
    static std::unique_ptr<script_face> f;
    return f;
}

// The windows face made by plat_ui_start, and the one a driver plays its script on.
std::unique_ptr<face> &started_windows()
{
    static std::unique_ptr<face> f;
    return f;
}

std::unique_ptr<face> &driver_windows()
{
    static std::unique_ptr<face> f;
    return f;
}

// Whether VELMKIT_UI_FACE asks for windows ("windows") or the scripted face ("script", or
// unset); false with the reason for any other value.
bool wants_windows(bool &windows, std::string &error)
{
    const char *v = std::getenv("VELMKIT_UI_FACE");
    windows = v != nullptr && std::strcmp(v, "windows") == 0;
    if (v == nullptr || *v == '\0' || windows || std::strcmp(v, "script") == 0)
        return true;
    error = std::string("VELMKIT_UI_FACE is \"") + v + "\": it may be \"windows\" or \"script\"";
    return false;
}

// The windows face on the display, played by `script` or by a person (null); null with the
// reason when the display is not set or cannot be opened, or the face's library not loaded.
std::unique_ptr<face> open_windows(player *script, std::string &error)
{
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        error = "there is no display (DISPLAY) to show windows on";
        return nullptr;
    }
    // The library stays loaded: GTK cannot be unloaded from a process.
    static plat_module *library = plat_load_library("kitplatformui_gtk");
    auto entry = library != nullptr
                     ? reinterpret_cast<windows_face_entry>(plat_get_proc_address(library, "velmkit_ui_windows_face"))
                     : nullptr;
    if (entry == nullptr) {
        error = "the windows face (libkitplatformui_gtk.so) cannot be loaded";
        return nullptr;
    }
    static face_host host;
    host = {find, call_proc, notify_command, sheet_activate, sheet_button, sheet_apply_enabled, frame_close, script,
            updown_step, item_check};
    std::unique_ptr<face> f(entry(&host));
    if (!f)
        error = std::string("the display ") + display + " cannot be opened";
    return f;
}

std::string &driver_error()
{
    static std::string e;
    return e;
}

bool read_text(const char *path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

} // namespace

extern "C" {

int32_t plat_ui_start(void)
{
    if (current_face() != nullptr)
        return 0;
    bool windows = false;
    std::string error;
    if (!wants_windows(windows, error)) {
        std::fprintf(stderr, "ui: %s\n", error.c_str());
        return 2;
    }
    const char *script = std::getenv("VELMKIT_UI_SCRIPT");
    if (script != nullptr && *script != '\0') {
        std::string text;
        if (!read_text(script, text)) {
            std::fprintf(stderr, "ui: the script %s cannot be read\n", script);
            return 2;
        }
        std::vector<step> steps;
        if (!parse_script(text, steps, error)) {
            std::fprintf(stderr, "ui: the script %s: %s\n", script, error.c_str());
            return 2;
        }
        // The transcript goes to the file VELMKIT_UI_TRANSCRIPT names, else to standard error.
        std::FILE *out = stderr;
        if (const char *t = std::getenv("VELMKIT_UI_TRANSCRIPT"); t != nullptr && *t != '\0') {
            out = std::fopen(t, "w");
            if (out == nullptr) {
                std::fprintf(stderr, "ui: the transcript %s cannot be made\n", t);
                return 2;
            }
        }
        started_face() = std::make_unique<script_face>(std::move(steps), true, out);
        if (!windows) {
            install_face(started_face().get());
            return 0;
        }
        // The script played on windows (VELMKIT_UI_FACE=windows): the same steps and transcript.
        started_windows() = open_windows(started_face().get(), error);
        if (!started_windows()) {
            std::fprintf(stderr, "ui: %s\n", error.c_str());
            return 2;
        }
        install_face(started_windows().get());
        return 0;
    }
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "ui: there is no display and no script (VELMKIT_UI_SCRIPT) to show windows on\n");
        return 2;
    }
    started_windows() = open_windows(nullptr, error);
    if (!started_windows()) {
        std::fprintf(stderr, "ui: %s\n", error.c_str());
        return 2;
    }
    install_face(started_windows().get());
    return 0;
}

int32_t plat_ui_driver_begin(const char *script)
{
    driver_error().clear();
    std::vector<step> steps;
    if (!parse_script(script != nullptr ? script : "", steps, driver_error()))
        return 0;
    bool windows = false;
    if (!wants_windows(windows, driver_error()))
        return 0;
    plat_ui_driver_end();
    driver_face() = std::make_unique<script_face>(std::move(steps), false, nullptr);
    if (windows) {
        driver_windows() = open_windows(driver_face().get(), driver_error());
        if (!driver_windows()) {
            driver_face().reset();
            return 0;
        }
        install_face(driver_windows().get());
        return 1;
    }
    install_face(driver_face().get());
    return 1;
}

const char *plat_ui_driver_transcript(void) { return driver_face() ? driver_face()->transcript().c_str() : ""; }

const char *plat_ui_driver_failure(void)
{
    return driver_face() ? driver_face()->failure().c_str() : driver_error().c_str();
}

int32_t plat_ui_driver_steps_left(void)
{
    return driver_face() ? static_cast<int32_t>(driver_face()->steps_left()) : 0;
}

void plat_ui_driver_end(void)
{
    // The frames a program made while the driver played it go with the driver, as a
    // program's windows go with its process.
    if (driver_face())
        for (const plat_hwnd f : windows_of(window_kind::frame))
            destroy(f);
    if (current_face() != nullptr && (current_face() == driver_face().get() || current_face() == driver_windows().get()))
        install_face(started_windows() ? started_windows().get() : started_face().get());
    driver_windows().reset();
    driver_face().reset();
}

} // extern "C"
