// File data sources: which of DSN and FILEDSN a connection string names, the steps before and
// after a connect, and the file's ODBC section read into and written from the settings
// through the installer's narrow file-data-source calls (the driver converts the texts).
#include "file_dsn.h"

#include "connstr.h"
#include "dsn.h"
#include "session.h"

#include "platform/crt.h"

#include <odbcinst.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Also compared with names that upper_ascii has folded, so this text must stay in upper case or
// has_odbc_section would find no match.
constexpr const char *section = "ODBC";
// Size of the buffer in read_key, terminator included: its last byte is forced to zero, so at most
// 511 characters of a value come through.
constexpr int32_t value_size = 512;
// Used by cli_filedsn_read when the file gives no locale, and by cli_filedsn_write when a locale
// value begins with "?".
constexpr const char *default_locale = "en_US.CP1252";

// Changes the bytes a to z and leaves the others as they are, whatever the C locale. Keywords
// compared with the result must therefore be written in upper case.
std::string upper_ascii(std::string s)
{
    for (char &c : s)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
}

void wipe(std::string &s)
{
    // Writes through a volatile pointer may not be dropped as dead stores. They come before
    // clear(), after which size() would be 0 and the loop would touch nothing.
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// An empty path, or one that stat fails on, counts as no file.
bool is_regular_file(const std::string &path)
{
    struct stat st {};
    return !path.empty() && plat_crt_stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// As with is_regular_file, an empty path or a failed stat gives false, so a folder that does not
// exist and a plain file get the same answer.
bool is_folder(const std::string &path)
{
    struct stat st {};
    return !path.empty() && plat_crt_stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path in its parts: the folder (up to and with the last "/"), the file name without its
// extension, and the extension (from the last "." of the name).  This system has no drives.
struct path_parts {
    std::string folder;
    std::string name;
    std::string ext;
};

// The three parts joined give the path back. "/a/b.c.dsn" splits into "/a/", "b.c" and ".dsn";
// "/a/" leaves name and extension empty; ".dsn" has an empty name and the extension ".dsn".
path_parts split(const std::string &path)
{
    path_parts p;
    const size_t slash = path.find_last_of('/');
    p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The dot is looked for in the file name alone, so a dot in a folder does not count: "/a.d/x"
    // has no extension.
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    p.name = dot == std::string::npos ? file : file.substr(0, dot);
    p.ext = dot == std::string::npos ? std::string() : file.substr(dot);
    return p;
}

// The folder part as the file dialog and the checks take it: without its last "/" unless it
// is the root.
std::string folder_of(const path_parts &p)
{
    if (p.folder.size() > 1 && p.folder.back() == '/')
        return p.folder.substr(0, p.folder.size() - 1);
    // Reached by "/" itself, and by the empty folder of a path without a slash.
    return p.folder;
}

// One key of the file: true with its text when the installer read it.
bool read_key(const std::string &file, const char *key, std::string &out)
{
    char buf[value_size] = {};
    WORD got = 0;
    // Cleared before the read, so that after a failure the caller does not see the previous key's
    // text; cli_filedsn_read uses one string for all its keys.
    out.clear();
    if (SQLReadFileDSN(file.c_str(), section, key, buf, value_size, &got) != 1)
        return false;
    buf[value_size - 1] = '\0';
    out = buf;
    // The key may have been PWD, so the text is not left in the buffer.
    std::memset(buf, 0, sizeof buf);
    return true;
}

// Whether the file has an ODBC section (asked of the installer, which reads the file).
bool has_odbc_section(const std::string &file)
{
    // With neither section nor key given, the call lists the section names, which are split at ";"
    // below. The length passed is one less than the buffer, so the last zero stays as terminator.
    std::vector<char> list(4096, '\0');
    WORD got = 0;
    if (SQLReadFileDSN(file.c_str(), nullptr, nullptr, list.data(), static_cast<WORD>(list.size() - 1), &got) != 1)
        return false;
    const std::string all(list.data());
    size_t at = 0;
    while (at <= all.size()) {
        // The last name has no ";" after it, so its end is the end of the text; at then becomes
        // size + 1 and the loop stops. For "A;ODBC" the pieces are 0 to 1 and 2 to 6.
        const size_t end = std::min(all.find(';', at), all.size());
        if (upper_ascii(all.substr(at, end - at)) == section)
            return true;
        at = end + 1;
    }
    return false;
}

// Text that does not start with a number gives 0 and anything after the digits is ignored: "yes"
// is 0, "1x" is 1.
long number_of(const std::string &v) { return std::strtol(v.c_str(), nullptr, 10); }

// The value of the pair whose keyword is `keyword` (ASCII case ignored); empty when none.
std::string pair_value(const cli_char *string, int32_t length, const char *keyword)
{
    std::vector<cli_char> kw(CLI_CONNSTR_MAX + 1);
    std::vector<cli_char> value(CLI_CONNSTR_MAX + 1);
    cli_connstr_scan scan{};
    std::string found;
    // The flag is 1 for the first call alone; the later calls go on with the same scan state. An
    // empty keyword ends the string.
    for (int32_t first = 1;; first = 0) {
        cli_connstr_next_pair(nullptr, &scan, string, length, kw.data(), value.data(), first);
        if (kw[0] == 0)
            break;
        // Just the scanned keyword is folded, so the caller passes its own in upper case. The
        // first matching pair wins.
        if (upper_ascii(cli_text_narrow(kw.data())) == keyword) {
            found = cli_text_narrow(value.data());
            break;
        }
    }
    // The values of the pairs passed over went through this buffer too, and a password may be
    // among them.
    std::memset(value.data(), 0, value.size() * sizeof(cli_char));
    return found;
}

} // namespace

// Returns 1 when a pair has exactly this keyword, given in upper case, and 0 otherwise, also for a
// null or empty string. Whole keywords are compared, so FILEDSN does not answer for DSN, and the
// value plays no part.
int32_t cli_connstr_names(const cli_char *string, int32_t length, const char *keyword)
{
    if (string == nullptr || length == 0)
        return 0;
    std::vector<cli_char> kw(CLI_CONNSTR_MAX + 1);
    std::vector<cli_char> value(CLI_CONNSTR_MAX + 1);
    cli_connstr_scan scan{};
    int32_t found = 0;
    for (int32_t first = 1; found == 0; first = 0) {
        cli_connstr_next_pair(nullptr, &scan, string, length, kw.data(), value.data(), first);
        if (kw[0] == 0)
            break;
        found = upper_ascii(cli_text_narrow(kw.data())) == keyword ? 1 : 0;
    }
    std::memset(value.data(), 0, value.size() * sizeof(cli_char));
    return found;
}

// The first piece that begins with DSN or FILEDSN decides, and 1 means DSN. The text before the
// first "=" is tried, then the pieces between semicolons after it. In "UID=a;FILEDSN=f;DSN=d",
// "UID" and "a" decide nothing and "FILEDSN=f" gives 0, so the later DSN is not reached.
int32_t cli_connstr_uses_dsn(const cli_char *string, int32_t length)
{
    if (string == nullptr)
        return 0;
    std::string text = upper_ascii(cli_text_narrow(string, length));
    const size_t eq = text.find('=');
    // Gives 1 for DSN, 0 for FILEDSN and -1 for neither, which keeps the search going. rfind with
    // position 0 can match at the start of the piece only.
    auto names = [](const std::string &piece) -> int32_t {
        if (piece.rfind("DSN", 0) == 0)
            return 1;
        if (piece.rfind("FILEDSN", 0) == 0)
            return 0;
        return -1;
    };
    int32_t result = names(text.substr(0, eq));
    if (result < 0 && eq != std::string::npos) {
        size_t at = eq + 1;
        while (result < 0 && at <= text.size()) {
            const size_t end = std::min(text.find(';', at), text.size());
            result = names(text.substr(at, end - at));
            at = end + 1;
        }
    }
    // This is a copy of the whole connection string, with a password if it holds one.
    wipe(text);
    // A search that found neither word ends with -1 and is answered as 0.
    return result > 0 ? 1 : 0;
}

// The FileDSNPath entry of odbcinst.ini comes first. Without it, ODBCSYSINI set to "/opt/x" gives
// "/opt/x/ODBCDataSources"; an empty variable counts as unset.
std::string cli_filedsn_folder()
{
    char buf[1024] = {};
    if (SQLGetPrivateProfileString("ODBC", "FileDSNPath", "", buf, sizeof buf, "odbcinst.ini") > 0 && buf[0] != '\0')
        return buf;
    // The installer's default: its system folder (ODBCSYSINI, else /etc) and ODBCDataSources.
    const char *sys = std::getenv("ODBCSYSINI");
    return std::string(sys != nullptr && *sys != '\0' ? sys : "/etc") + "/ODBCDataSources";
}

// Reading and writing both take their path from here, so one name leads both to the same file. A
// name that does not start with "/" goes under the file data source folder, even when it has a
// folder part of its own.
std::string cli_filedsn_installer_path(const std::string &name)
{
    std::string path = !name.empty() && name[0] == '/' ? name : cli_filedsn_folder() + "/" + name;
    // The size test comes first because size() - 4 would wrap around for a shorter path such as
    // "/a". The comparison heeds case: "/t/b.DSN" becomes "/t/b.DSN.dsn".
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".dsn") != 0)
        path += ".dsn";
    return path;
}

// Returns 1 once the settings are filled, or 0 with the settings untouched when there is no such
// file or section. A key missing from the file has one of two effects: most text settings keep
// what they held, while the locales, the switches, the cursor behavior and the fetch buffer size
// are set to a default.
int32_t cli_filedsn_read(cli_dbc *dbc, const std::string &given)
{
    // The installer would make an empty file of a name that is none: only a regular file with
    // an ODBC section is read.
    const std::string file = cli_filedsn_installer_path(given);
    if (!is_regular_file(file) || !has_odbc_section(file))
        return 0;
    cli_connattrs *s = &dbc->settings;
    // The data source name is kept as the caller gave it, without the folder or extension added
    // for the installer.
    CLI_SET_NARROW(s->dsn, given.c_str());
    std::string v;

    struct text_key {
        const char *key;
        // Asked for when the main key cannot be read; null when there is none.
        const char *alias;
        cli_char *field;
        // Counted in cli_char units, not bytes.
        size_t cap;
        // Set in present when the file supplied the value.
        uint32_t bit;
    };
    const text_key texts[] = {
        {"DRIVER", nullptr, s->driver, sizeof s->driver / sizeof(cli_char), CLI_KW_DRIVER},
        {"DATABASE", "DB", s->database, sizeof s->database / sizeof(cli_char), CLI_KW_DATABASE},
        {"SERVER", "SRVR", s->server, sizeof s->server / sizeof(cli_char), CLI_KW_SERVER},
        {"HOST", nullptr, s->host, sizeof s->host / sizeof(cli_char), CLI_KW_HOST},
        {"SERVICE", "SERV", s->service, sizeof s->service / sizeof(cli_char), CLI_KW_SERVICE},
        {"PROTOCOL", "PRO", s->protocol, sizeof s->protocol / sizeof(cli_char), CLI_KW_PROTOCOL},
        {"UID", nullptr, s->uid, sizeof s->uid / sizeof(cli_char), CLI_KW_UID},
    };
    for (const text_key &t : texts) {
        // With catalog_set nonzero the database already in the settings stays, and the file's
        // entry is not even read.
        if (t.bit == CLI_KW_DATABASE && dbc->catalog_set != 0)
            continue;
        if (read_key(file, t.key, v) || (t.alias != nullptr && read_key(file, t.alias, v))) {
            cli_text_from_narrow(t.field, t.cap, v.c_str());
            s->present |= t.bit;
        }
    }
    // Has to follow the loop above, which puts the file's UID in place.
    if (read_key(file, "PWD", v)) {
        // A password in a file is taken in its stored form (or as it stands), keyed by the
        // user the settings hold now.
        std::vector<char> stored(CLI_PWD_STORED_MAX + 1, '\0');
        std::vector<char> plain(CLI_PWD_STORED_MAX + 1, '\0');
        // At most CLI_PWD_STORED_MAX bytes go into a zeroed buffer one byte longer, so the text
        // stays terminated.
        std::memcpy(stored.data(), v.data(), v.size() < CLI_PWD_STORED_MAX ? v.size() : CLI_PWD_STORED_MAX);
        cli_dsn_password_xform(stored.data(), plain.data(), cli_text_narrow(s->uid).c_str(), 2);
        CLI_SET_NARROW(s->pwd, plain.data());
        s->present |= CLI_KW_PWD;
        std::memset(stored.data(), 0, stored.size());
        std::memset(plain.data(), 0, plain.size());
        wipe(v);
    }
    // The setting does not hold the file's number: 1 in the file is stored as 2, and anything
    // else, or no key, as 1.
    s->cursor_behavior = read_key(file, "CURSORBEHAVIOR", v) && number_of(v) == 1 ? 2 : 1;
    if (read_key(file, "CLIENT_LOCALE", v)) {
        CLI_SET_NARROW(s->client_locale, v.c_str());
        s->present |= CLI_KW_CLIENT_LOCALE;
    } else {
        // The default does not set the present bit, so a locale from the file can be told from
        // this one.
        CLI_SET_NARROW(s->client_locale, default_locale);
    }
    CLI_SET_NARROW(s->db_locale, read_key(file, "DB_LOCALE", v) ? v.c_str() : default_locale);
    if (read_key(file, "TRANSLATIONDLL", v))
        CLI_SET_NARROW(s->translation_dll, v.c_str());
    if (read_key(file, "TRANSLATIONOPTION", v))
        CLI_SET_NARROW(s->translation_option, v.c_str());
    s->exact_char_len = read_key(file, "VMBCHARLENEXACT", v) && number_of(v) == 1 ? 1 : 0;
    // The setting is the opposite of the key: YES stores 0 and NO stores 1. Any other word leaves
    // the setting alone, and a missing key stores 1.
    if (read_key(file, "CONNECTDATABASE", v)) {
        const std::string word = upper_ascii(v);
        if (word == "YES")
            s->no_database = 0;
        else if (word == "NO")
            s->no_database = 1;
    } else {
        s->no_database = 1;
    }
    if (read_key(file, "DESCRIPTION", v))
        CLI_SET_NARROW(s->description, v.c_str());
    if (read_key(file, "OPTIONS", v))
        CLI_SET_NARROW(s->options, v.c_str());

    // The switches: "one" takes 1 only from the integer 1, "nonzero" from any integer but 0.
    struct flag_key {
        const char *key;
        int16_t *field;
        bool nonzero;
        // Stored when the key cannot be read. OPTIMIZEAUTOCOMMIT is the one switch here that is on
        // by default.
        int16_t absent;
    };
    const flag_key flags[] = {
        {"ENABLESCROLLABLECURSORS", &s->scrollable_cursors, false, 0},
        {"ENABLEINSERTCURSORS", &s->insert_cursors, false, 0},
        {"OPTIMIZEAUTOCOMMIT", &s->optimize_autocommit, true, 1},
        {"OPTOFC", &s->optofc, false, 0},
        {"REPORTKEYSETCURSORS", &s->report_keyset_cursors, false, 0},
    };
    // A value of 2 shows the difference: it turns OPTIMIZEAUTOCOMMIT on, but leaves OPTOFC at 0.
    for (const flag_key &f : flags) {
        if (!read_key(file, f.key, v))
            *f.field = f.absent;
        else
            *f.field = static_cast<int16_t>(f.nonzero ? number_of(v) != 0 : number_of(v) == 1);
    }
    s->odbc_types_only = read_key(file, "NEEDODBCTYPESONLY", v) && number_of(v) != 0 ? 1 : 0;
    if (read_key(file, "FETCHBUFFERSIZE", v)) {
        // Held to the sizes a connection accepts, as a connection string's FBS is.
        cli_connattrs one{};
        // "FBS=" and at most 60 characters of the value make 64, which fits with the terminator.
        cli_char pair[80];
        CLI_SET_NARROW(pair, ("FBS=" + v.substr(0, 60)).c_str());
        // Set before the parse, so this size remains if the parser stores none. Parsing into a
        // separate structure keeps the connection's other settings out of it.
        one.fetch_buffer_size = 4096;
        cli_connstr_parse(nullptr, &one, pair, SQL_NTS, nullptr);
        s->fetch_buffer_size = one.fetch_buffer_size;
    } else {
        s->fetch_buffer_size = 4096;
    }
    s->decimal_as_float = read_key(file, "DESCRIBEDECIMALFLOATPOINT", v) && number_of(v) != 0 ? 1 : 0;
    s->no_lvarchar = read_key(file, "DONOTUSELVARCHAR", v) && number_of(v) != 0 ? 1 : 0;
    s->server_db_locale = read_key(file, "USESERVERDBLOCALE", v) && number_of(v) != 0 ? 1 : 0;
    return 1;
}

// Copies values from the connection string in output to the file, key by key. Returns 1 when all
// writes succeed, also when there was nothing to write. The first failed write ends it, and the
// keys written before it stay in the file.
int32_t cli_filedsn_write(cli_dbc *dbc, const cli_char *output, int32_t length, const std::string &given)
{
    const std::string file = cli_filedsn_installer_path(given);
    // The file is meant to be shared: the password is never written to it.
    struct key {
        const char *name;
        // The keyword looked up in the connection string, in upper case as pair_value needs it.
        const char *shortform;
        int32_t kind; // 0 as it stands, 1 a locale, 2 skipped when it begins with "?"
    };
    static const key keys[] = {
        {"DRIVER", "DRIVER", 0}, {"UID", "UID", 0}, {"DATABASE", "DATABASE", 0}, {"HOST", "HOST", 0},
        {"SERVER", "SRVR", 0}, {"SERVICE", "SERV", 0}, {"PROTOCOL", "PRO", 0}, {"CLIENT_LOCALE", "CLOC", 1},
        {"DB_LOCALE", "DLOC", 1}, {"TRANSLATIONDLL", "TDLL", 2}, {"TRANSLATIONOPTION", "TOPT", 2},
        {"VMBCHARLENEXACT", "VMB", 2}, {"CONNECTDATABASE", "CONDB", 2}, {"EXCLUSIVE", "XCL", 2},
        {"CURSORBEHAVIOR", "CURB", 2}, {"DESCRIPTION", "DESC", 2}, {"OPTIONS", "OPT", 2},
        {"ENABLESCROLLABLECURSORS", "SCUR", 2}, {"ENABLEINSERTCURSORS", "ICUR", 2},
        {"OPTIMIZEAUTOCOMMIT", "OAC", 2}, {"OPTOFC", "OPTOFC", 2}, {"REPORTKEYSETCURSORS", "RKC", 2},
        {"NEEDODBCTYPESONLY", "ODTYP", 2}, {"FETCHBUFFERSIZE", "FBS", 2},
        {"DESCRIBEDECIMALFLOATPOINT", "DDFP", 2}, {"DONOTUSELVARCHAR", "DNL", 2}, {"USESERVERDBLOCALE", "SDLOC", 2},
    };
    int32_t result = 1;
    for (const key &k : keys) {
        std::string v = pair_value(output, length, k.shortform);
        // A missing pair and an empty value look the same here; in both cases the file's entry is
        // not touched.
        if (v.empty())
            continue;
        if (std::strcmp(k.name, "DATABASE") == 0 && dbc->catalog_set != 0)
            continue;
        // "CLOC=?" is written as CLIENT_LOCALE with the default locale, "VMB=?" is not written,
        // and for kind 0 a value such as "HOST=?" goes out as it stands.
        if (k.kind == 1 && v[0] == '?')
            v = default_locale;
        if (k.kind == 2 && v[0] == '?')
            continue;
        result = SQLWriteFileDSN(file.c_str(), section, k.name, v.c_str()) == 1 ? 1 : 0;
        if (result != 1)
            return result;
    }
    return result;
}

// Checks SAVEFILE first, so that a bad name is refused before the connect, then finds the FILEDSN
// file and reads it into the settings. A string without FILEDSN returns CLI_OK with the settings
// unchanged.
SQLRETURN cli_filedsn_open(cli_dbc *dbc, const cli_char *string, int32_t length, int32_t completion, int32_t *warn)
{
    // Every completion mode except SQL_DRIVER_NOPROMPT may open the file dialog.
    const bool prompting = completion != SQL_DRIVER_NOPROMPT;
    auto refuse = [&] { return cli_post_error_sec(&dbc->h, CLI_E_FILE_NAME, CLI_E_INCOMPLETE_SEC, warn); };
    // The keywords are looked for as keywords: a path or a name that merely contains one of
    // the words names nothing.
    const bool names_file = cli_connstr_names(string, length, "FILEDSN") != 0;
    if (cli_connstr_names(string, length, "SAVEFILE") != 0) {
        if (!names_file && cli_connstr_names(string, length, "DRIVER") == 0) {
            // A warning: the file saved will name no driver.
            if (cli_post_error_sec(&dbc->h, CLI_E_SAVEFILE_ALONE, CLI_E_INCOMPLETE_SEC, warn) != CLI_OK)
                return CLI_ERROR;
        } else {
            const path_parts save = split(pair_value(string, length, "SAVEFILE"));
            // With no dialog to complete the name, a path with a folder must have an extension:
            // "/a/b" is refused, while "b" and "/a/b.dsn" pass.
            if (!save.folder.empty() && save.ext.empty() && !prompting)
                return refuse();
        }
    }
    if (!names_file)
        return CLI_OK;
    std::string path = pair_value(string, length, "FILEDSN");
    const path_parts parts = split(path);
    if (!path.empty() && prompting) {
        const std::string folder = folder_of(parts);
        // Checked before the dialog, which is given this folder to work with. A bare file name has
        // no folder part and skips the check.
        if (!parts.folder.empty() && !is_folder(folder))
            return refuse();
        if (cli_filedsn_pick_open(path, folder) != 0)
            return refuse();
    } else if (!path.empty()) {
        // True for a path that ends in "/", such as "/a/". A name like ".dsn" has an extension and
        // goes on.
        if (parts.name.empty() && parts.ext.empty())
            return refuse();
        // Catches a path whose last part is itself a folder, which the split alone cannot tell
        // from a file name.
        if (!parts.folder.empty() && is_folder(path))
            return refuse();
    } else {
        // FILEDSN was named without a value: the dialog has to supply the file, and without
        // prompting the call is refused.
        if (!prompting || cli_filedsn_pick_open(path, std::string()) != 0)
            return refuse();
    }
    if (cli_filedsn_read(dbc, path) != 1)
        return cli_post_error_sec(&dbc->h, CLI_E_BAD_VALUE, CLI_E_INCOMPLETE_SEC, warn);
    return CLI_OK;
}

// The file's path comes from SAVEFILE in string, while the values written come from output.
SQLRETURN cli_filedsn_save(cli_dbc *dbc, const cli_char *string, int32_t length, const cli_char *output,
                           int32_t output_length, int32_t completion, int32_t *warn)
{
    auto refuse = [&] { return cli_post_error_sec(&dbc->h, CLI_E_FILE_NAME, CLI_E_INCOMPLETE_SEC, warn); };
    std::string path = pair_value(string, length, "SAVEFILE");
    const path_parts parts = split(path);
    const std::string folder = folder_of(parts);
    if (completion != SQL_DRIVER_NOPROMPT) {
        if (!parts.folder.empty() && !is_folder(folder))
            return refuse();
        // Unlike in cli_filedsn_open, a dialog that returns no file is not an error: nothing is
        // saved and the call still succeeds.
        if (cli_filedsn_pick_save(path, folder) != 0)
            return CLI_OK;
    } else if ((parts.name.empty() && parts.ext.empty()) || (!parts.folder.empty() && !is_folder(folder))) {
        return refuse();
    }
    if (cli_filedsn_write(dbc, output, output_length, path) != 1)
        return cli_post_error_sec(&dbc->h, CLI_E_BAD_VALUE, CLI_E_INCOMPLETE_SEC, warn);
    return CLI_OK;
}
