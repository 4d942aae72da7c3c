// The settings editor's shell: its command line, start-up with its resource libraries, the
// property sheet of four pages, and the end of the run.
#ifndef NTLINKSET_LINKSET_SHELL_H
#define NTLINKSET_LINKSET_SHELL_H

#include "linkset_state.h"
#include "linkset_texts.h"

#include <string>

namespace linkset {

// What the command line asks for, judged on its first characters.
struct command_line {
    enum mode_kind { normal, load_file, read_file };
    mode_kind mode = normal;
    int32_t set = CFGREG_SET_STANDARD;
    std::string file;   // for load_file and read_file, as given
};
command_line parse_command_line(const std::string &text);

// A settings file's name as the editor opens it: one without a colon, slash or backslash is
// taken relative to the current directory; false when that cannot be had.
bool settings_file_path(const std::string &name, std::string &path);

// Reads a settings file into the state: 0, 1 on a failure, 3 when cancelled.  The reader in
// use; a test may put its own in.
using file_reader = int32_t (*)(state &s, const std::string &path, plat_hwnd owner);
file_reader &settings_file_reader();
// Writes the state to a settings file, asking for its name with the owner's dialog: 0, or 1
// on a failure or when cancelled.  The writer in use; a test may put its own in.
using file_writer = int32_t (*)(state &s, plat_hwnd owner);
file_writer &settings_file_writer();

// The settings files themselves.  Reading: with an owner the file is asked for with the open
// dialog (`path` unused) and the wait cursor is shown; without one `path` is read.  0, 1 when
// the file cannot be read or memory ran out (604 shown), 3 when cancelled.  A file without
// the keys gives an empty configuration; the state's block, entries and lists are replaced
// only by a file read whole, and the protocol list is then marked not stored.
int32_t read_settings_file(state &s, const std::string &path, plat_hwnd owner);
// Writing, with the save dialog and the wait cursor: 0, or 1 when cancelled (silently) or
// failed (608 or 604 shown).
int32_t write_settings_file(state &s, plat_hwnd owner);
// The Help button of the open read or write dialog: its help context of linkset32.hlp.
void open_file_help(state &s, plat_hwnd owner);
// Writes the state to `path` whole: 0, or the message number of the failure (608, 604).
int32_t write_settings_to(state &s, const std::string &path);

// Loads both resource libraries into the state (calling each one's version export once); on
// a missing one a box names its file under the program's path, and false is returned.
bool load_resources(state &s, const char *texts_library = resource_library,
                    const char *names_library_file = names_library);

// The start-up after the resource libraries: the command line, the class of the password
// field, the registry load unless a file was read, the sheet, and the end.  The program's
// exit status.
int run_editor(state &s, const command_line &cl);

// The registry load of start-up: per user, then per machine (scope "LM") unless the per-user
// setting says "CU".
bool load_at_start(state &s, plat_hwnd owner);

// The "-l" run: the file read, everything written to the registry without a window; the
// exit status.
int load_file_into_registry(state &s, const std::string &path);

// The page procedures, and the Help button's help.
intptr_t environment_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t server_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t about_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t host_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Wipes what the Host Information page and its password field held (the sheet has closed).
void forget_host_page();
void open_help_contents(plat_hwnd owner);

// The theme icon that an icon of linksetres ("LINKSET_ICON", "LINKSET_ICO") stands for;
// empty when it holds none.
std::string icon_of(const char *resource);

// Shows the sheet, on its first page unless another is named; its result.
intptr_t show_sheet(state &s, bool from_file, int32_t start_page = 0);

// The end of a run: warning 629 when VELMORTADIR is empty, then everything freed.
void end_run(state &s, plat_hwnd owner);

} // namespace linkset

#endif
