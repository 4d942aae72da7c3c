// Start-up, the sheet and the end of a run of the settings editor.
#include "linkset_password.h"
#include "linkset_shell.h"
#include "linkset_texts.h"

#include "platform/crt.h"
#include "platform/module.h"
#include "platform/process_info.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace linkset {

namespace {

// Skips the two characters of the option, so "-l FILE" and "-lFILE" give the same name. A bare
// "-l" gives an empty one. The text must have at least two characters, which the caller checks.
std::string after_option(const std::string &text)
{
    const size_t at = text.find_first_not_of(" \t", 2);
    return at == std::string::npos ? std::string() : text.substr(at);
}

// The page of each number, with its template and title; the About page has its own.
struct page_row {
    int32_t number;
    page_template layout;
    text title;
};
// The number is also the index into the titles and pages of show_sheet(), so the rows must cover 0
// to 3, each once.
constexpr page_row page_rows[] = {{0, environment_page, environment_title},
                                  {1, server_page, server_title},
                                  {2, host_page, host_title},
                                  {3, about_page, about_title}};

} // namespace

// Only the start of the text decides: "-R my file" reads "my file", inner blank included, and any
// word that begins with o chooses the alternative set. Other text leaves the normal mode.
command_line parse_command_line(const std::string &text)
{
    command_line cl;
    if (!text.empty() && (text[0] == 'o' || text[0] == 'O'))
        cl.set = CFGREG_SET_ALTERNATIVE;
    if (text.size() >= 2 && text[0] == '-') {
        const char option = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
        if (option == 'l' || option == 'r') {
            cl.mode = option == 'l' ? command_line::load_file : command_line::read_file;
            cl.file = after_option(text);
        }
    }
    return cl;
}

bool settings_file_path(const std::string &name, std::string &path)
{
    // A name with a colon or a slash of either kind counts as a path and is taken as it is; a
    // plain name is looked for in the current directory.
    if (name.find_first_of(":/\\") != std::string::npos) {
        path = name;
        return true;
    }
    char cwd[4096];
    if (plat_crt_getcwd(cwd, sizeof cwd) == nullptr)
        return false;
    path = std::string(cwd) + "/" + name;
    return true;
}

// Hands out the variable itself, so assigning to the result replaces the reader for every later
// call.
file_reader &settings_file_reader()
{
    static file_reader reader = read_settings_file;
    return reader;
}

file_writer &settings_file_writer()
{
    static file_writer writer = write_settings_file;
    return writer;
}

bool load_resources(state &s, const char *texts_library, const char *names_library_file)
{
    for (const char *name : {texts_library, names_library_file}) {
        // Compares pointers, not texts: the loop's name is the very argument passed in, and that
        // picks the slot. A library loaded earlier is kept.
        plat_ui_module *&m = name == texts_library ? s.texts : s.names;
        if (m == nullptr)
            m = plat_ui_load_resources(name);
        if (m == nullptr) {
            char path[4096] = {};
            plat_exe_path(path, sizeof path);
            // The message is built here because the library that failed may be the one that holds
            // the texts. The program's path serves as the box's title.
            const std::string text = std::string("The library ") + name + " cannot be loaded.";
            plat_ui_message_box(0, text.c_str(), path, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
            return false;
        }
    }
    // Each library's version, asked once; the answer is not needed.
    for (const auto &[name, entry] : {std::pair{texts_library, "LINKSETVersionNumber"},
                                      std::pair{names_library_file, "VQREGVersionNumber"}}) {
        plat_module *lib = plat_load_library(name);
        if (auto *fn = lib != nullptr ? reinterpret_cast<int32_t (*)()>(plat_get_proc_address(lib, entry)) : nullptr)
            (void)fn();
        plat_free_library(lib);
    }
    return true;
}

bool load_at_start(state &s, plat_hwnd owner)
{
    // The user's settings are read first because they say which scope applies. Any scope but "CU"
    // has the machine's settings loaded after them, and the scope then becomes "LM".
    if (!load_from(s, PLAT_HKEY_CURRENT_USER, owner))
        return false;
    if (s.scope == "CU")
        return true;
    if (!load_from(s, PLAT_HKEY_LOCAL_MACHINE, owner))
        return false;
    s.scope = "LM";
    return true;
}

int load_file_into_registry(state &s, const std::string &path)
{
    // Nothing is written unless the file was read and gave a block, which the saving functions
    // below need.
    if (settings_file_reader()(s, path, 0) != 0 || s.block == nullptr) {
        free_all(s);
        return 1;
    }
    // No scope was read from the registry: the stored scope setting comes out empty.
    save_environment_to(s, PLAT_HKEY_CURRENT_USER, "");
    // Comes while the block still exists, as the entries are written to the place it names. The
    // owner is 0 because this mode has no window.
    save_servers(s, 0);
    save_hosts(s);
    free_all(s);
    return 0;
}

std::string icon_of(const char *resource)
{
    // Loaded once and kept for the whole run. A missing library, function or name gives an empty
    // string, not an error.
    static plat_module *const lib = plat_load_library(resource_library);
    using icon_fn = const char *(*)(const char *);
    auto *fn = lib != nullptr ? reinterpret_cast<icon_fn>(plat_get_proc_address(lib, "LINKSETIconName")) : nullptr;
    const char *name = fn != nullptr ? fn(resource) : nullptr;
    return name != nullptr ? name : "";
}

void open_help_contents(plat_hwnd owner) { plat_ui_help_contents(owner, help_file, help_contents); }

intptr_t show_sheet(state &s, bool from_file, int32_t start_page)
{
    s.mark_when_shown = from_file;
    // The pages hold pointers into these strings, so the array must outlive the sheet and a title
    // must not change once its page is made.
    std::string titles[4];
    plat_ui_page pages[4];
    for (const page_row &row : page_rows) {
        titles[row.number] = text_of(s, row.title);
        const plat_ui_template *t = plat_ui_find_template(s.texts, row.layout, nullptr);
        if (t == nullptr) {
            std::fprintf(stderr, "Linkset32: %s holds no page %d\n", resource_library, row.layout);
            // Returned before any sheet is shown; run_editor() turns a negative result into exit
            // code 1.
            return -1;
        }
        pages[row.number] = {t, titles[row.number].c_str(), row.number == 0   ? environment_proc
                                                        : row.number == 1 ? server_proc
                                                        : row.number == 2 ? host_proc
                                                                          : about_proc,
                             row.number};
    }
    const std::string caption = text_of(s, sheet_caption);
    const std::string icon = icon_of(sheet_icon);
    const plat_ui_sheet sheet{0, caption.c_str(), icon.c_str(), PLAT_UI_PSH_HASHELP, start_page, 4, pages};
    const intptr_t result = plat_ui_property_sheet(&sheet);
    // The sheet's windows are gone. The other functions test this handle for 0 before they use the
    // page.
    s.environment_page = 0;
    forget_host_page();
    return result;
}

void end_run(state &s, plat_hwnd owner)
{
    // The warning needs both the block and the loaded texts, so it comes before everything is
    // freed.
    if (s.block != nullptr && s.block->velmortadir[0] == '\0')
        message(s, owner, no_installation_dir, PLAT_UI_MB_OK | PLAT_UI_MB_WARNING);
    free_all(s);
}

int run_editor(state &s, const command_line &cl)
{
    if (s.kind == kind_refused) {
        message(s, 0, system_refused, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return 1;
    }
    // Set before anything is loaded or saved, because the server entries are written to the set
    // chosen here.
    s.set = cl.set;
    bool from_file = false;
    if (cl.mode != command_line::normal) {
        std::string path;
        const bool have_path = settings_file_path(cl.file, path);
        if (cl.mode == command_line::load_file)
            return have_path ? load_file_into_registry(s, path) : 1;
        // A file that cannot be read does not end the run: from_file stays false and the registry
        // is loaded below instead.
        from_file = have_path && settings_file_reader()(s, path, 0) == 0 && s.block != nullptr;
    }
    // The static makes the registration happen once in a process, however often the editor is run.
    // It must come before the sheet, whose host page holds a field of this class.
    static const bool registered = plat_ui_register_class(password_class, password_field_proc) == 1;
    (void)registered;
    if (!from_file && !load_at_start(s, 0)) {
        free_all(s);
        return 1;
    }
    // While this flag is set, deleting a server is refused and save_hosts() writes the protocol
    // list, so the editor starts with it clear.
    s.protocols_unsaved = false;
    const intptr_t result = show_sheet(s, from_file);
    end_run(s, 0);
    return result < 0 ? 1 : 0;
}

} // namespace linkset
