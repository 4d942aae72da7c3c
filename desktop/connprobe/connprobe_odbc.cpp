// The ODBC page: probecli loaded by name for each test, a connection to the typed data
// source, the driver's answers, the driver file's size and times, and the library freed.
// The stand-in page without a driver manager shows the same layout disabled.
#include "connprobe.h"

#include "platform/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace connprobe {

namespace {

// Runs one connection test for each click of Test on the ODBC page. The single file-wide m mirrors
// the page: test() reads the typed name through m.table(), blanks the old results, loads the probe
// library, connects, copies the driver's answers into m, has file_information() add the file's
// facts and writes m back to the page. Answers come from library code, so they are copied before
// cleanup() and before the library is freed. odbc_proc() turns page messages into these calls,
// while no_cli_proc() keeps no state at all.
struct odbc_members {
    std::string dsn, status, database, database_version, driver, driver_version, driver_odbc_version, odbc_version,
        user, dbms, api, sql, created, length, modified, path, accessed;
    // Pairs control ids with the addresses of this object's own strings, so a table is usable only
    // while its object lives. The ids must match the edit controls of the ODBC template.
    std::vector<text_member> table()
    {
        return {{1015, &dsn, 0},
                {1020, &status, 0},
                {1024, &database, 0},
                {1025, &database_version, 0},
                {1023, &driver, 0},
                {1022, &driver_version, 0},
                {1021, &driver_odbc_version, 0},
                {1012, &odbc_version, 0},
                {1013, &user, 0},
                {1031, &dbms, 0},
                {1018, &api, 0},
                {1028, &sql, 0},
                {1030, &created, 0},
                {1033, &length, 0},
                {1034, &modified, 0},
                {1032, &path, 0},
                {1035, &accessed, 0}};
    }
    void clear_results()
    {
        // The assignment below blanks dsn too, so the typed name waits in a copy. Assigning in
        // place also keeps the addresses given out by table() valid.
        const std::string keep = dsn;
        *this = odbc_members{};
        dsn = keep;
    }
};
odbc_members m;

void wipe(std::string &s)
{
    // Writes through a pointer to volatile may not be dropped as dead stores, which plain zeroes
    // just before clear() could be.
    volatile char *b = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        b[i] = 0;
    s.clear();
}

using connect_fn = int32_t (*)(const char *);
using handle_fn = void *(*)();
using info_fn = const char *(*)(void *, uint16_t);
using cleanup_fn = int32_t (*)();

// The driver file's path, size and times.
void file_information(const std::string &driver)
{
    // Runs after the success line is already in m.status. If the file is not found, that line is
    // replaced while the driver's answers stay in their fields.
    const std::string found = find_driver_file(driver);
    if (found.empty()) {
        m.status = text_of(driver_not_found);
        return;
    }
    // statx() is used because stat() reports no birth time. The mask in the result tells whether
    // this file was given one.
    struct statx sx {};
    if (::statx(AT_FDCWD, found.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        m.status = text_of(driver_not_found);
        return;
    }
    // The birth time where the file system keeps one, else the change time.
    m.created = time_text((sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec);
    m.modified = time_text(sx.stx_mtime.tv_sec);
    m.accessed = time_text(sx.stx_atime.tv_sec);
    m.length = std::to_string(sx.stx_size) + " bytes";
    m.path = found;
}

void test(plat_hwnd page)
{
    update_data(page, m.table(), true);
    m.clear_results();
    m.status = text_of(odbc_attempt);
    // The attempt line and the blanked results go to the page before the load and the connection,
    // which may take a while.
    update_data(page, m.table(), false);
    plat_module *lib = plat_load_library(the_outside().probe_library);
    // The lookup gives untyped addresses, so each cast must match the function the library
    // exports; nothing checks it. A failed load leaves all four null and ends in the same branch
    // as a missing entry point.
    auto *connect = lib != nullptr ? reinterpret_cast<connect_fn>(plat_get_proc_address(lib, "DvrConnect")) : nullptr;
    auto *handle = lib != nullptr ? reinterpret_cast<handle_fn>(plat_get_proc_address(lib, "GetHandle")) : nullptr;
    auto *cleanup = lib != nullptr ? reinterpret_cast<cleanup_fn>(plat_get_proc_address(lib, "cleanup")) : nullptr;
    auto *info = lib != nullptr ? reinterpret_cast<info_fn>(plat_get_proc_address(lib, "SQLGetInfoString")) : nullptr;
    // A name that holds a character ODBC forbids in one could add keywords of its own.
    if (connect == nullptr || handle == nullptr || cleanup == nullptr || info == nullptr || !acceptable_dsn(m.dsn)) {
        m.status = text_of(odbc_failure);
    } else {
        std::string connection = "DSN=" + m.dsn + ";";
        const int32_t rc = connect(connection.c_str());
        wipe(connection);
        if (rc != 0) {
            m.status = text_of(odbc_failure);
        } else {
            m.status = text_of(odbc_success);
            void *dbc = handle();
            // Each pair is an information type and the member that takes its answer. The first one
            // replaces the typed name with the one reported, and a null answer becomes an empty
            // string.
            const struct {
                uint16_t type;
                std::string *field;
            } answers[] = {{2, &m.dsn},       {47, &m.user},    {16, &m.database},  {18, &m.database_version},
                           {6, &m.driver},    {7, &m.driver_version}, {77, &m.driver_odbc_version},
                           {10, &m.odbc_version}, {17, &m.dbms}, {9, &m.api},         {15, &m.sql}};
            for (const auto &a : answers) {
                const char *t = info(dbc, a.type);
                *a.field = t != nullptr ? t : "";
            }
            // Needs m.driver, which the loop above has just filled.
            file_information(m.driver);
            cleanup();
        }
    }
    update_data(page, m.table(), false);
    plat_free_library(lib);
}

} // namespace

// Looks at single characters only: "probe;DRIVER={x}" is refused for its semicolon, equals sign
// and braces. An empty name holds none of them and passes.
bool acceptable_dsn(const std::string &name)
{
    return name.find_first_of("[]{}(),;?*=!@\\") == std::string::npos;
}

// A name with a slash is taken as a path and not searched for. A bare name is tried in the current
// directory, then in LD_LIBRARY_PATH, then in the fixed directories, and the first regular file
// wins; the result is empty when there is none.
std::string find_driver_file(const std::string &name)
{
    if (name.empty())
        return "";
    struct stat st {};
    // stat() follows symbolic links, so a link to a versioned library file counts as regular.
    const auto regular = [&](const std::string &p) { return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode); };
    if (name.find('/') != std::string::npos)
        return regular(name) ? name : "";
    if (regular(name))
        return name;
    // With the variable unset the list starts with a colon: the first pass finds colon 0 and an
    // empty directory, skips it, and moves on to position 1, "/lib".
    std::string dirs = std::getenv("LD_LIBRARY_PATH") != nullptr ? std::getenv("LD_LIBRARY_PATH") : "";
    dirs += ":/lib:/usr/lib:/lib64:/usr/lib64:/usr/local/lib:/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu";
    size_t at = 0;
    while (at <= dirs.size()) {
        const size_t colon = dirs.find(':', at);
        const std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && regular(dir + "/" + name))
            return dir + "/" + name;
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return "";
}

std::string time_text(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (::localtime_r(&t, &local) == nullptr)
        return "";
    // In the C locale the text has 24 characters, a newline and the terminator, 26 in all.
    char text[32];
    // The day is blank-padded, as the standard text has it ("Jun  5").
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
    return text;
}

intptr_t odbc_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t)
{
    switch (msg) {
    case PLAT_UI_INIT:
        // m outlives the sheet, so without this a page opened again would start with the results
        // of the last run.
        m = odbc_members{};
        return 1;
    case PLAT_UI_COMMAND:
        if (PLAT_UI_COMMAND_CODE(wparam) != PLAT_UI_CLICKED)
            return 0;
        switch (PLAT_UI_COMMAND_ID(wparam)) {
        case 1016: test(page); break;
        case 1017: show_about(page); break;
        case 1014: the_outside().close(page); break;
        default: break;
        }
        return 0;
    default:
        return 0;
    }
}

intptr_t no_cli_proc(plat_hwnd page, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_INIT)
        return 1;
    // Only Close is left on this page.
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CLICKED && PLAT_UI_COMMAND_ID(wparam) == 1014)
        the_outside().close(page);
    return 0;
}

} // namespace connprobe
