// Database texts: the splitters of a database specification, the DBPATH search for further
// servers and directories, the absolute path of a database on this host's own "vz" server,
// and the address of the gateway families.
#include "net/srv_candidate.h"

#include "core/cfg_getenv.h"
#include "net/net_support.h"
#include "oslib/crt_vector.h"
#include "oslib/cv_files.h"
#include "platform/file_checks.h"
#include "vlmpaths.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The negative codes tell callers which text was too long: -909 for a database, -906 for a server
// name in the "//" form, -373 for a DBPATH element or the path built from it.
constexpr int32_t err_db_too_long = -909;
constexpr int32_t err_server_too_long = -906;
constexpr int32_t err_dbpath_too_long = -373;
constexpr size_t dbpath_max_elements = 100;
constexpr const char *default_install_dir = "/usr/velmorta";

// The "@" of a text: its offset, npos when there is none, or an error of the search.
struct at_search {
    size_t pos;
    bool failed;
};

at_search dbtext_find_at(const char *text)
{
    int32_t err = 0;
    // The offset counts only when err stays 0. An err of -1 means the text has no "@", which is a
    // normal outcome; any other value marks the search as failed, so callers refuse the text
    // instead of taking it as a plain database name.
    int32_t off = mb_find_at(text, &err);
    if (err == 0)
        return {static_cast<size_t>(off), false};
    if (err == -1)
        return {std::string_view::npos, false};
    return {std::string_view::npos, true};
}

// Copies text with a terminating zero, so it needs room for one byte more than the text: 8
// characters do not fit a room of 8. A text that does not fit returns false and leaves buf
// untouched, never truncated.
bool dbtext_store(char *buf, size_t room, std::string_view text)
{
    if (text.size() >= room)
        return false;
    // An empty view may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty())
        std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    return true;
}

// Cuts at the first blank, so anything after the name is dropped; a text without a blank comes
// back whole.
std::string_view dbtext_to_blank(std::string_view s)
{
    size_t b = s.find(' ');
    return b == std::string_view::npos ? s : s.substr(0, b);
}

// The "//" form's server and path of a text that begins with "//".
int32_t dbtext_split_dslash(std::string_view text, std::string &server, std::string &path)
{
    std::string_view rest = text.substr(2);
    size_t slash = rest.find('/');
    std::string_view srv = slash == std::string_view::npos ? rest : rest.substr(0, slash);
    if (srv.size() > SRV_NAME_MAX)
        return err_server_too_long;
    // The path keeps its leading slash: "//srv/a/b x" gives server "srv" and path "/a/b", while
    // "//srv" alone gives an empty path. Both outputs are assigned only after both lengths have
    // passed, so an error leaves them as they were.
    std::string_view p = slash == std::string_view::npos ? std::string_view{} : dbtext_to_blank(rest.substr(slash));
    if (p.size() > SRV_DB_MAX)
        return err_db_too_long;
    server.assign(srv);
    path.assign(p);
    return 0;
}

// Lowers only what follows the last slash, because directory names are case-sensitive:
// "/Data/Stores" becomes "/Data/stores". A name ending in a slash has an empty base and stays
// unchanged.
std::string dbtext_lower_base(std::string_view name)
{
    std::string out(name);
    size_t slash = out.rfind('/');
    // The cast to unsigned char is needed: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < out.size(); ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

bool dbtext_exists(const std::string &path) { return cv_access(path.c_str(), 0) == 0; }

// The absolute form of an existing directory through the platform's canonical path; the
// process's current directory is never changed for it, so other threads see no change.
bool dbtext_absolute_dir(const std::string &dir, std::string &out)
{
    if (!dbtext_exists(dir))
        return false;
    char full[1025];
    // A result of 0 is the failure here, unlike most calls in these functions; out is then left
    // alone.
    if (plat_full_path(dir.c_str(), full, sizeof full) == 0)
        return false;
    out = full;
    return true;
}

bool dbtext_is_vk_or_vx(const char *family) { return std::strcmp(family, "vk") == 0 || std::strcmp(family, "vx") == 0; }

// A DBPATH candidate is skipped when its database cannot be on that server.
bool dbpath_skips_entry(const srv_entry *entry, const std::string &path)
{
    // Only a "vz" server on this host has its files within reach, so only there can the disk
    // decide. With path "/data/Stores" the directory looked for is "/data/stores.dbs"; a path
    // ending in a slash, as when no database was named, is checked as the directory itself, and
    // "/" keeps its slash.
    if (srv_is_local_vz(entry) != 0 && !path.empty()) {
        std::string dir = path;
        if (dir.back() != '/')
            dir = dbtext_lower_base(dir) + ".dbs";
        else if (dir.size() > 1)
            dir.pop_back();
        if (!dbtext_exists(dir))
            return true;
    }
    // For the "vk" and "vx" families a path with a directory in it rules the candidate out:
    // "dir/stores" is skipped, while plain "stores" or a path beginning with "//" is kept.
    return dbtext_is_vk_or_vx(entry->family) && !path.empty() && path.find('/') != std::string::npos &&
           path.compare(0, 2, "//") != 0;
}

// Offers the entries to the candidate list in their order, leaving out those the filter rejects.
// The first nonzero result of an add ends the walk and is passed on; candidates added before it
// stay in the list.
int32_t dbpath_add_filtered(asf_callctl *ctl, const srv_entry_list *entries, const std::string &path,
                     const asf_credential *login, srv_candidate_list *list, int32_t status)
{
    const srv_entry *e = entries->head;
    for (int32_t i = 0; i < entries->count; ++i, e = e->next) {
        // The count drives the loop, so a chain shorter than its count is reported as an error
        // rather than followed through null.
        if (e == nullptr)
            return -1;
        if (dbpath_skips_entry(e, path))
            continue;
        int32_t rc = srv_candidate_add(ctl, e, path.c_str(), login, list, nullptr, status);
        if (rc != 0)
            return rc;
    }
    return 0;
}

std::string kit_install_dir()
{
    const char *dir = vlm_getenv("VELMORTADIR");
    std::string d = dir != nullptr && *dir != '\0' ? dir : default_install_dir;
    // The default replaces both an unset and an empty variable, so d is never empty and back() is
    // valid. Callers rely on the closing slash and append "bin/" or "lib/" directly.
    if (d.back() != '/')
        d += '/';
    return d;
}

} // namespace

// Splits a specification into server and database for callers that bring their own buffer sizes.
// "db@srv" and "//srv/db" both name a server, and a plain text is all database. The outputs are
// cleared before the arguments are checked, so they hold empty texts and zero flags after a
// failure too, as far as the pointers and sizes allow it.
extern "C" VLM_API int32_t _gpdbenv(const char *spec, char *server, int32_t server_size, char *database,
                                    int32_t database_size, int32_t *path_flag, int32_t *dslash_flag)
{
    if (server != nullptr && server_size > 0)
        server[0] = '\0';
    if (database != nullptr && database_size > 0)
        database[0] = '\0';
    if (path_flag != nullptr)
        *path_flag = 0;
    if (dslash_flag != nullptr)
        *dslash_flag = 0;
    if (spec == nullptr || *spec == '\0' || server == nullptr || database == nullptr || server_size < 1 ||
        database_size < 1)
        return -1;
    std::string_view text(spec);
    auto srv_room = static_cast<size_t>(server_size);
    auto db_room = static_cast<size_t>(database_size);
    std::string_view srv, db;
    bool dslash = false;
    // The "@" is looked for first, so a text that has one is split there even when it begins with
    // "//".
    at_search at = dbtext_find_at(spec);
    if (at.failed)
        return -1;
    if (at.pos != std::string_view::npos) {
        db = text.substr(0, at.pos);
        srv = text.substr(at.pos + 1);
        // "db@" is refused because it announces a server and names none; "@srv" passes with an
        // empty database.
        if (srv.empty())
            return -1;
    } else if (text.compare(0, 2, "//") != 0) {
        db = text;
    } else {
        dslash = true;
        std::string_view rest = text.substr(2);
        size_t slash = rest.find('/');
        srv = slash == std::string_view::npos ? rest : rest.substr(0, slash);
        if (slash != std::string_view::npos)
            db = rest.substr(slash);
        if (srv.empty())
            return -1;
    }
    // Both lengths are checked before either text is stored, so the caller never gets a server
    // without its database.
    if (db.size() >= db_room || srv.size() >= srv_room) {
        server[0] = '\0';
        return -1;
    }
    dbtext_store(server, srv_room, srv);
    dbtext_store(database, db_room, db);
    if (dslash_flag != nullptr)
        *dslash_flag = dslash ? 1 : 0;
    // The slash that separates server and database in the "//" form is no sign of a path:
    // "//srv/db" stores "/db" with path_flag 0, while "//srv/a/b" stores "/a/b" with path_flag 1.
    std::string_view counted = dslash && !db.empty() ? db.substr(1) : db;
    if (path_flag != nullptr)
        *path_flag = counted.find('/') != std::string_view::npos ? 1 : 0;
    return 0;
}

// Takes no sizes: server must have room for SRV_NAME_MAX + 1 bytes and database for SRV_DB_MAX +
// 1. A null or empty text succeeds with both empty. After an error both are empty as well, since
// storing comes after the length checks.
int32_t srv_split_dbtext(const char *text, char *server, char *database)
{
    server[0] = '\0';
    database[0] = '\0';
    if (text == nullptr || *text == '\0')
        return 0;
    std::string_view t(text);
    at_search at = dbtext_find_at(text);
    if (at.failed)
        return err_db_too_long;
    if (at.pos != std::string_view::npos) {
        std::string_view db = t.substr(0, at.pos);
        // The server ends at the first blank, so "db@srv more" gives "srv"; the database part in
        // front of the "@" keeps its blanks.
        std::string_view srv = dbtext_to_blank(t.substr(at.pos + 1));
        if (db.size() > SRV_DB_MAX || srv.size() > SRV_NAME_MAX)
            return err_db_too_long;
        dbtext_store(database, SRV_DB_MAX + 1, db);
        dbtext_store(server, SRV_NAME_MAX + 1, srv);
        return 0;
    }
    if (t.compare(0, 2, "//") == 0) {
        std::string srv, path;
        if (int32_t rc = dbtext_split_dslash(t, srv, path); rc != 0)
            return rc;
        dbtext_store(server, SRV_NAME_MAX + 1, srv);
        dbtext_store(database, SRV_DB_MAX + 1, path);
        return 0;
    }
    if (t.size() > SRV_DB_MAX)
        return err_db_too_long;
    dbtext_store(database, SRV_DB_MAX + 1, t);
    return 0;
}

// Walks the colon-separated DBPATH and adds candidates for each element: a "//server/dir" element
// asks for that server, any other is a directory tried on the default servers. An unset or empty
// DBPATH is a success that adds nothing. The first error stops the walk, with earlier candidates
// left in the list.
int32_t srv_dbpath_search(asf_callctl *ctl, const char *database, const srv_entry_list *defaults,
                          const asf_credential *login, srv_candidate_list *list, srv_entry_list *extra)
{
    (void)extra;   // single entries get a list of their own per element
    const char *value = vlm_getenv("DBPATH");
    if (value == nullptr || *value == '\0')
        return 0;
    std::string_view rest(value);
    std::string_view db = database != nullptr ? database : "";
    size_t taken = 0;
    while (!rest.empty() && taken < dbpath_max_elements && list->count < SRV_CANDIDATE_MAX) {
        size_t colon = rest.find(':');
        std::string_view element = colon == std::string_view::npos ? rest : rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // Empty elements count toward the limit too: "a::b" has three, and the middle one yields
        // the bare database name as its path. A colon at the very end adds no element, because the
        // rest is then empty.
        ++taken;
        if (element.size() >= SRV_PATH_MAX)
            return err_dbpath_too_long;
        std::string server, dir;
        if (element.compare(0, 2, "//") == 0) {
            if (int32_t rc = dbtext_split_dslash(element, server, dir); rc != 0)
                return rc;
        } else {
            dir.assign(element);
        }
        std::string path;
        // Joins directory and database with exactly one slash: "/data" and "/data/" both give
        // "/data/stores". With "//srv" there is no directory, so the path is just "stores".
        if (!dir.empty())
            path = dir + (dir.back() == '/' ? "" : "/");
        path.append(db);
        if (path.size() > SRV_PATH_MAX)
            return err_dbpath_too_long;
        int32_t rc = 0;
        if (server.empty()) {
            if (defaults != nullptr)
                rc = dbpath_add_filtered(ctl, defaults, path, login, list, 0);
        } else {
            srv_entry entry{};
            rc = service1(0, server.c_str(), &entry);
            // A group entry stands for several servers, so its members are offered in its place,
            // and their list is freed once they have been added.
            if (rc == 0 && std::strcmp(entry.protocol, "group") == 0) {
                srv_entry_list members{};
                rc = srv_group_expand(0, server.c_str(), &entry, &members);
                if (rc < 0)
                    return rc;
                rc = dbpath_add_filtered(ctl, &members, path, login, list, 0);
                srv_entry_list_free(&members);
            } else if (rc == 0) {
                // A list of one on the stack lets a single entry pass through the same filter as a
                // group; the count of 1 ends the walk after it.
                srv_entry_list one{1, &entry};
                rc = dbpath_add_filtered(ctl, &one, path, login, list, 0);
            } else if (rc == SRV_ERR_NOT_FOUND) {
                // An unknown server still becomes a candidate, marked as a placeholder and
                // carrying only its name. Its family is empty, so no filter rule can skip it. Any
                // other lookup error falls through to the return below.
                srv_entry holder{};
                dbtext_store(holder.name, sizeof holder.name, server);
                srv_entry_list one{1, &holder};
                rc = dbpath_add_filtered(ctl, &one, path, login, list, SRV_STATUS_PLACEHOLDER);
            }
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

int32_t srv_is_local_vz(const srv_entry *entry)
{
    if (entry == nullptr || std::strcmp(entry->family, "vz") != 0)
        return 0;
    char host[257];
    // When the host name cannot be had, the entry counts as not local, and the directory check for
    // DBPATH candidates is then left out.
    if (rhostname(host, sizeof host) != 0)
        return 0;
    // The comparison is exact, so a short host name does not match its full form, nor does a
    // different letter case.
    return std::strcmp(entry->host, host) == 0 ? 1 : 0;
}

// Turns a database name into an absolute path without its ".dbs" ending. In "/work", "Stores"
// gives "/work/stores", whether or not "stores.dbs" exists there. out needs SRV_DB_MAX + 1 bytes
// and is not written when -1 is returned; copy is filled before anything can fail.
int32_t srv_local_dbpath(asf_callctl *ctl, const srv_entry *entry, const char *database, srv_entry *copy,
                         char *out)
{
    (void)ctl;
    if (copy != nullptr && entry != nullptr)
        *copy = *entry;
    std::string name = dbtext_lower_base(database != nullptr ? database : "");
    std::string dir;
    bool suffixed = false;
    if (name.empty())
        dir = "./";
    else if (name.back() == '/')
        dir = name;
    else {
        dir = name + ".dbs";
        suffixed = true;
    }
    std::string result;
    std::string base;
    if (!dbtext_absolute_dir(dir, result)) {
        result.clear();
        // A database that does not exist yet has no canonical path, so its parent directory is
        // resolved instead and the base name is put back afterwards. Names without an added suffix
        // have no such second try.
        if (suffixed) {
            size_t slash = dir.rfind('/');
            std::string parent = slash == std::string::npos ? std::string(".") : dir.substr(0, slash + 1);
            base = slash == std::string::npos ? dir : dir.substr(slash + 1);
            if (!dbtext_absolute_dir(parent, result))
                result.clear();
        }
    }
    // Neither the directory nor its parent could be resolved, so the name goes out as given, apart
    // from its lowered base.
    if (result.empty()) {
        if (name.size() > SRV_DB_MAX)
            return -1;
        dbtext_store(out, SRV_DB_MAX + 1, name);
        return 0;
    }
    if (!base.empty()) {
        if (result.back() != '/')
            result += '/';
        result += base;
    }
    // Exactly one ending is removed, so a database named "x.dbs", looked up as "x.dbs.dbs", comes
    // out as "x.dbs" again.
    if (result.size() > 4 && result.compare(result.size() - 4, 4, ".dbs") == 0)
        result.resize(result.size() - 4);
    if (result.size() > SRV_DB_MAX)
        return -1;
    dbtext_store(out, SRV_DB_MAX + 1, result);
    return 0;
}

// Works by exclusion: each family outside this list counts as a gateway, an empty one included.
// family must not be null.
int32_t srv_is_gateway_family(const char *family)
{
    static const char *const own[] = {"vk", "vx", "vz", "raw", "dr"};
    for (const char *f : own)
        if (std::strcmp(family, f) == 0)
            return 0;
    return 1;
}

int32_t srv_gateway_address(const srv_entry *entry, char *host, size_t host_size, char *program,
                            size_t program_size, char *transport, size_t transport_size)
{
    // With host "h", service "s", transport "t" and family "f" the address becomes
    // "||ipcpip&h|s|t&vz&f", and the program is "srvgwft" in the installation's bin/.
    std::string h = std::string("||ipcpip&") + entry->host + "|" + entry->service + "|" + entry->transport +
                    "&vz&" + entry->family;
    std::string p = kit_install_dir() + "bin/srvgw" + entry->family + entry->transport;
    // The three texts are stored in turn and the first that does not fit ends the chain, so after
    // -1 the earlier buffers may already be filled.
    if (!dbtext_store(host, host_size, h) || !dbtext_store(program, program_size, p) || !dbtext_store(transport, transport_size, "ipcpip"))
        return -1;
    return 0;
}

// The program of an "ipcpip" entry: its service when that is a path, else the service in
// the installation's lib/ (or the installation directory itself when the service names a
// subdirectory).
int32_t srv_ipcpip_program(const srv_entry *entry, std::string &program)
{
    // With the default installation, service "prog" gives "/usr/velmorta/lib/prog" and "bin/prog"
    // gives "/usr/velmorta/bin/prog". The program is assigned even when it is too long, so callers
    // must go by the result.
    if (entry->service[0] == '/')
        program = entry->service;
    else
        program = kit_install_dir() + (std::strchr(entry->service, '/') == nullptr ? "lib/" : "") + entry->service;
    return program.size() > SRV_PATH_MAX ? -1 : 0;
}
