// The choice of the process's face, and the driver that tests install in its place.
#include "ui_script.h"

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
    const char *script = std::getenv("VELMKIT_UI_SCRIPT");
    if (script != nullptr && *script != '\0') {
        std::string text;
        if (!read_text(script, text)) {
            std::fprintf(stderr, "ui: the script %s cannot be read\n", script);
            return 2;
        }
        std::vector<step> steps;
        std::string error;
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
        install_face(started_face().get());
        return 0;
    }
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        std::fprintf(stderr, "ui: there is no display and no script (VELMKIT_UI_SCRIPT) to show windows on\n");
    else
        std::fprintf(stderr, "ui: this build shows windows only to a script (VELMKIT_UI_SCRIPT)\n");
    return 2;
}

int32_t plat_ui_driver_begin(const char *script)
{
    driver_error().clear();
    std::vector<step> steps;
    if (!parse_script(script != nullptr ? script : "", steps, driver_error()))
        return 0;
    driver_face() = std::make_unique<script_face>(std::move(steps), false, nullptr);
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
    if (current_face() == driver_face().get())
        install_face(started_face().get());
    driver_face().reset();
}

} // extern "C"
