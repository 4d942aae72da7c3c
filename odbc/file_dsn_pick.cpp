// The open and save dialogs of file data sources, on the kit's dialog model: the filter, the
// first name and the title from the resource library's strings, the default extension "dsn",
// a name that must exist for opening and the overwrite question for saving, started in the
// caller's folder or in the installer's folder of file data sources.
#include "file_dsn.h"

#include "platform/ui.h"

#include <cstring>

// The resource library's strings (odbcresw, odbcres).
extern "C" int32_t CLILoadString(uint32_t id, char *buf, int32_t size);

namespace {

constexpr uint32_t filter_string = 2;
constexpr uint32_t first_name_string = 3;
constexpr uint32_t open_title_string = 4;
constexpr uint32_t save_title_string = 5;
constexpr int32_t name_size = 256;

int32_t pick(std::string &path, const std::string &folder, bool save)
{
    char filter[512] = {};
    char title[256] = {};
    char name[name_size] = {};
    if (CLILoadString(filter_string, filter, sizeof filter) <= 0 ||
        CLILoadString(first_name_string, name, sizeof name) <= 0 ||
        CLILoadString(save ? save_title_string : open_title_string, title, sizeof title) <= 0)
        return -1;
    // Without a display and a script there is no face: the dialog is then cancelled.
    plat_ui_start();
    plat_ui_file_request r{};
    r.owner = 0;
    r.save = save ? 1 : 0;
    r.title = title;
    r.filter = filter;
    r.default_ext = "dsn";
    r.flags = save ? PLAT_UI_OFN_OVERWRITEPROMPT : PLAT_UI_OFN_MUSTEXIST;
    r.file = name;
    r.file_size = name_size;
    const std::string start = folder.empty() ? cli_filedsn_folder() : folder;
    if (plat_ui_file_dialog_in(&r, start.c_str()) != 1)
        return -1;
    path = name;
    return 0;
}

} // namespace

int32_t cli_filedsn_pick_open(std::string &path, const std::string &folder) { return pick(path, folder, false); }

int32_t cli_filedsn_pick_save(std::string &path, const std::string &folder) { return pick(path, folder, true); }
