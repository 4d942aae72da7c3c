// Message boxes, file dialogs and help through the face; the file dialog's rules (default
// extension, a name that must exist, the overwrite question) are the model's.
#include "ui_model.h"

#include <sys/stat.h>

#include <cstring>

using namespace kit_ui;

namespace {

bool exists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The name with the default extension when its last part has none.
std::string with_extension(const std::string &name, const char *ext)
{
    if (ext == nullptr || *ext == '\0')
        return name;
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return name;
    return name + "." + ext;
}

std::string in_folder(const std::string &folder, const std::string &name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

extern "C" {

int32_t plat_ui_message_box(plat_hwnd owner, const char *text, const char *caption, uint32_t type)
{
    face *f = current_face();
    // No one to ask: the box takes its first button, so that a program never waits for an
    // answer that cannot come.
    if (f == nullptr)
        return (type & 0xFu) == PLAT_UI_MB_YESNO ? PLAT_UI_IDYES : PLAT_UI_IDOK;
    return f->box({owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type});
}

int32_t plat_ui_file_dialog(plat_ui_file_request *r) { return plat_ui_file_dialog_in(r, nullptr); }

int32_t plat_ui_file_dialog_in(plat_ui_file_request *r, const char *folder)
{
    face *f = current_face();
    if (r == nullptr || r->file == nullptr || r->file_size <= 0)
        return 0;
    if (f == nullptr) {
        diagnostic("no face to show the file dialog " + quoted(r->title != nullptr ? r->title : ""));
        return 0;
    }
    // The first name shown in the folder: the request the face sees carries it.
    const std::string place = folder != nullptr ? folder : "";
    std::string first = r->file;
    if (!place.empty() && first.find('/') == std::string::npos)
        first = in_folder(place, first);
    plat_ui_file_request shown = *r;
    shown.file = first.data();
    shown.file_size = static_cast<int32_t>(first.size() + 1);
    // The dialog stays until a name passes its rules or it is cancelled.
    for (;;) {
        std::string chosen;
        if (!f->file(shown, chosen))
            return 0;
        if (!place.empty() && !chosen.empty() && chosen[0] != '/')
            chosen = in_folder(place, chosen);
        chosen = with_extension(chosen, r->default_ext);
        if ((r->flags & PLAT_UI_OFN_MUSTEXIST) != 0 && !exists(chosen)) {
            if (f->box({r->owner, chosen + "\nFile not found.", r->title != nullptr ? r->title : "",
                        PLAT_UI_MB_OK | PLAT_UI_MB_WARNING}) == 0)
                return 0;
            continue;
        }
        if (r->save != 0 && (r->flags & PLAT_UI_OFN_OVERWRITEPROMPT) != 0 && exists(chosen)) {
            const int32_t a = f->box({r->owner, chosen + " already exists.\nDo you want to replace it?",
                                      r->title != nullptr ? r->title : "",
                                      PLAT_UI_MB_YESNO | PLAT_UI_MB_WARNING});
            if (a == 0)
                return 0;
            if (a != PLAT_UI_IDYES)
                continue;
        }
        if (chosen.size() + 1 > static_cast<size_t>(r->file_size)) {
            diagnostic("the name chosen does not fit the caller's buffer");
            return 0;
        }
        std::memcpy(r->file, chosen.c_str(), chosen.size() + 1);
        return 1;
    }
}

int32_t plat_ui_help_popup(plat_hwnd, plat_ui_module *m, uint32_t number)
{
    face *f = current_face();
    if (f == nullptr)
        return 0;
    char text[1024];
    plat_ui_load_string(m, number, text, sizeof text);
    f->help("help popup " + std::to_string(number) + " " + quoted(text), text);
    return 1;
}

int32_t plat_ui_help_contents(plat_hwnd, const char *file, uint32_t context)
{
    face *f = current_face();
    if (f == nullptr)
        return 0;
    const std::string name = file != nullptr ? file : "";
    f->help("help contents " + quoted(name) + " " + std::to_string(context),
            "Help " + name + ", context " + std::to_string(context));
    return 1;
}

} // extern "C"
