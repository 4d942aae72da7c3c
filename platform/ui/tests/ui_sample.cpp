// The sample program of the windowing tests: shows its sheet on the face the process has and
// prints what was saved.  On windows with VELMKIT_UI_SAMPLE_SHOT naming a file, the screen is
// written there when the question is shown over the sheet.
#include "ui_sample_sheet.h"
#include "ui_screenshot.h"

#include "platform/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void shot_at_question(const char *caption)
{
    if (std::strcmp(caption, "Sample") != 0)
        return;
    if (const char *path = std::getenv("VELMKIT_UI_SAMPLE_SHOT"); path != nullptr && *path != '\0')
        if (!ui_test::take_screenshot(path))
            std::fprintf(stderr, "sample: no screenshot in %s\n", path);
}

void ask_for_shot()
{
    const char *path = std::getenv("VELMKIT_UI_SAMPLE_SHOT");
    if (path == nullptr || *path == '\0')
        return;
    static plat_module *const face = plat_load_library("kitplatformui_gtk");
    void *hook = face != nullptr ? plat_get_proc_address(face, "velmkit_ui_windows_on_shown") : nullptr;
    if (hook != nullptr)
        reinterpret_cast<void (*)(void (*)(const char *))>(hook)(shot_at_question);
}

} // namespace

int main()
{
    if (const int32_t rc = plat_ui_start(); rc != 0)
        return rc;
    ask_for_shot();
    const intptr_t result = ui_sample::run();
    std::printf("result %ld saved \"%s\"\n", static_cast<long>(result), ui_sample::saved.c_str());
    return result == 1 ? 0 : 1;
}
