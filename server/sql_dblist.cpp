// The list of a server's databases and the name of its owner.
#include "sql_dblist.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vs {

namespace {

constexpr char db_suffix[] = ".db";
// sizeof counts the closing NUL too, so 4 - 1 gives 3 for ".db".
constexpr size_t db_suffix_len = sizeof db_suffix - 1;

} // namespace

std::vector<std::string> database_names(const std::string &dir)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // A directory that cannot be opened sets ec instead of throwing; the loop is then skipped and
    // the list is empty.
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // With <=, a file called just ".db" is skipped, as its name would be empty.
        if (file.size() <= db_suffix_len || file.compare(file.size() - db_suffix_len, db_suffix_len, db_suffix) != 0)
            continue;
        std::error_code sec;
        // symlink_status looks at the entry itself, so a link to a regular file is skipped too.
        if (!fs::is_regular_file(it->symlink_status(sec)) || sec)
            continue;
        const std::string name = file.substr(0, file.size() - db_suffix_len);
        std::string path;
        if (db_file(dir, name, &path))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting also settles which name put_dblist_split sends
    // alone.
    std::sort(names.begin(), names.end());
    return names;
}

void put_dblist(wire_out &out, const std::string &dir, bool exit_after)
{
    out.code(exit_after ? SQ_DLEXIT : SQ_DBLIST);
    if (!dir.empty())
        for (const std::string &name : database_names(dir))
            out.counted(name);
    out.short16(0);
}

void put_dblist_split(wire_out &out, const std::string &dir)
{
    const std::vector<std::string> names = dir.empty() ? std::vector<std::string>() : database_names(dir);
    for (size_t group = 0; group < 2; ++group) {
        out.code(SQ_DBLIST);
        // Names a, b, c go out as "a", then "b" and "c". With one name or none the second group is
        // empty, yet still has its code and closing 0.
        for (size_t i = group == 0 ? 0 : 1; i < (group == 0 ? std::min<size_t>(1, names.size()) : names.size()); ++i)
            out.counted(names[i]);
        out.short16(0);
    }
}

void put_dlexit_end(wire_out &out)
{
    out.code(SQ_DONE);
    out.short16(0);
    out.long32(0);
    out.long32(0);
    out.long32(0);
    out.code(SQ_EXIT);
}

void put_owner(wire_out &out, const std::string &owner)
{
    out.code(SQ_SERVEROWNER);
    out.counted(owner);
}

std::string process_owner()
{
    passwd pw{};
    passwd *found = nullptr;
    char buf[4096];
    // A user id without an entry returns 0 with found null, so both are tested. pw_name points
    // into buf, and the returned string copies it.
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || found->pw_name[0] == '\0')
        return "velmsrv";
    return found->pw_name;
}

} // namespace vs
