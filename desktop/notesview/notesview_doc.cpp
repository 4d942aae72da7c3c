// The document: the table of the kit's note files, the lines of the file shown, and where the
// installation keeps them.
#include "notesview_app.h"

#include "cfgreg.h"
#include "platform/files.h"

#include <cctype>
#include <fstream>

namespace notesview {

namespace {

const char *const note_table[] = {
    "INSTALL.TXT",  "Installation Guide",
    "RELNOTES.TXT", "Release Notes",
    "CLIENTRT.TXT", "Client Runtime",
    "DTQLIB.TXT",   "Client Routine Interface",
    "TARN.TXT",     "Embedded SQL Build Tools",
    "ODBC.TXT",     "ODBC Driver",
    "OLEDB.TXT",    "OLE DB Provider",
    "CXXAPI.TXT",   "C++ Interface",
    "RT07.TXT",     "Compatibility Library",
    "PWCSM.TXT",    "Password Protection Module",
    "SQLIDUMP.TXT", "SQLI Trace Printer",
    "LINKSET.TXT",  "Settings Editor and Tools",
    "CUSTDEMO.TXT", "Demonstration Program",
};
static_assert(sizeof note_table / sizeof note_table[0] == 2 * VmrtDoc::rows);

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

VmrtDoc::VmrtDoc() : table_(std::begin(note_table), std::end(note_table)) {}

int32_t VmrtDoc::row_of_file(const std::string &upper_name) const
{
    for (int32_t r = 0; r < rows; ++r)
        if (file_name(r) == upper_name)
            return r;
    return -1;
}

int32_t VmrtDoc::row_of_title(const std::string &t) const
{
    for (int32_t r = 0; r < rows; ++r)
        if (title(r) == t)
            return r;
    return -1;
}

void VmrtDoc::load(const std::string &path)
{
    lines.clear();
    // The table's names are upper case; the file on disk may differ in case only.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        char found[4096];
        if (plat_find_path_nocase(path.c_str(), found, sizeof found) != 0)
            in.open(found, std::ios::binary);
    }
    // Read as text: a line ends at a line feed, a carriage return before it is dropped.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    const size_t slash = path.find_last_of('/');
    title_text = upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string installation_directory()
{
    char dir[256];
    uint32_t size = sizeof dir;
    // The per-user environment value as the registry library stores it; without one the
    // installation is taken to be the parent of the working directory.
    if (VelmRegGetEnv(PLAT_HKEY_CURRENT_USER, "VELMORTADIR", dir, &size) != 0)
        return "..";
    return dir;
}

std::string release_directory(const std::string &installation)
{
    std::string d = installation;
    if (d.empty() || d.back() != '/')
        d += '/';
    return d + "release/en_us/04e4/";
}

} // namespace notesview
