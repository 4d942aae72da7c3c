// Data sources: their values in the installer's ODBC.INI (through its narrow profile calls;
// the driver converts the texts itself), the network settings of their server in the
// registry library's server entries, and the existence test.
#include "dsn.h"

#include "cfgreg.h"

#include <odbcinst.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Tests for, reads and writes ODBC data sources, whose values are split between a section of
// ODBC.INI and the server entry in the registry library. A read runs the existence test first,
// then fills the settings record and marks what it found in `present`; the server name it reads
// selects the registry entry, and the user name it reads is the key for the password. A write
// sends the record back to both places, with the password scrambled under the same user name.
// Texts cross between the record and the narrow calls through the conversions of dsn.h.
constexpr const char *ini_file = "ODBC.INI";
constexpr size_t section_list_size = 65536;

bool same_name(const char *a, const std::string &b)
{
    if (std::strlen(a) != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i) {
        // Folds ASCII letters only, whatever the locale; other bytes, such as those of a UTF-8
        // sequence, must match exactly.
        auto up = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; };
        if (up(static_cast<unsigned char>(a[i])) != up(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// One value of the data source's section: the number of characters copied (0: absent or
// empty) and the text in `out`.
int read_value(const std::string &section, const char *value, const char *fallback, size_t size, std::string &out)
{
    // `size` counts characters, and one may take four bytes in UTF-8: 260 gives a buffer of 1041
    // bytes with the terminator.
    std::vector<char> buf(size * 4 + 1, '\0');
    const int n = SQLGetPrivateProfileString(section.c_str(), value, fallback, buf.data(),
                                             static_cast<int>(buf.size()), ini_file);
    out.assign(buf.data(), n > 0 ? std::strlen(buf.data()) : 0);
    // A fallback that is not empty counts too, so a positive result does not prove that the value
    // is stored.
    return n > 0 ? n : 0;
}

// "1" at the start of the text.
int16_t starts_one(const std::string &v) { return !v.empty() && v[0] == '1' ? 1 : 0; }

void write_value(const std::string &section, const char *value, const std::string &text)
{
    // The narrow driver removes a value rather than storing it empty.
    const bool remove = !cli_wide_build && text.empty();
    // A null text deletes the value from the section, while an empty one is stored as it is.
    SQLWritePrivateProfileString(section.c_str(), value, remove ? nullptr : text.c_str(), ini_file);
}

} // namespace

std::string cli_dsn_registry_machine()
{
    char buf[256] = {};
    // One less than the buffer, so its last zero byte stays as a terminator.
    uint32_t size = 255;
    if (VelmRegGetEnv(PLAT_HKEY_CURRENT_USER, "VelmortaSqlHosts", buf, &size) != 0)
        return {};
    return buf;
}

namespace {

// The installer's profile calls keep process-wide state of their own: the driver's threads
// make them one at a time, under the process lock.
struct installer_turn {
    // True only when the wait gave this object the lock; the destructor releases nothing
    // otherwise.
    bool held = false;
    installer_turn()
    {
        // There is no lock before cli_proc_init has made it or after cli_proc_term has closed it;
        // the turn is then empty.
        if (cli_proc_lock != nullptr) {
            const int rc = plat_mutex_wait(cli_proc_lock);
            // An abandoned wait hands over ownership as well, so it needs a release too.
            held = rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
        }
    }
    ~installer_turn()
    {
        if (held)
            plat_mutex_release(cli_proc_lock);
    }
    // A copy would release the same lock a second time.
    installer_turn(const installer_turn &) = delete;
    installer_turn &operator=(const installer_turn &) = delete;
};

} // namespace

SQLRETURN cli_dsn_exists(cli_dbc *dbc, const cli_char *name, int32_t length)
{
    const installer_turn turn;
    const std::string wanted = cli_text_narrow(name, length);
    UWORD mode = 0;
    bool found = false;
    // An empty name is never found, and a mode above ODBC_SYSTEM_DSN is not searched.
    if (!wanted.empty() && SQLGetConfigMode(&mode) && mode <= ODBC_SYSTEM_DSN) {
        // The installer lists the sections of the files its configuration mode names.
        std::vector<char> list(section_list_size, '\0');
        // With no section and no value named, the call returns the section names, each ended by a
        // zero byte and the list by an empty name.
        const int n = SQLGetPrivateProfileString(nullptr, nullptr, "", list.data(), static_cast<int>(list.size()), ini_file);
        // Steps over a name and its zero byte: in "ab", "c", "" the offsets are 0, 3 and 5, where
        // the empty name stops the loop.
        for (const char *p = list.data(); n > 0 && p < list.data() + list.size() && *p != '\0'; p += std::strlen(p) + 1) {
            if (same_name(p, wanted)) {
                found = true;
                break;
            }
        }
    }
    if (found)
        return CLI_OK;
    if (dbc != nullptr) {
        int32_t warn = 0;
        return cli_post_error(&dbc->h, CLI_E_NO_DSN, &warn);
    }
    return CLI_ERROR;
}

SQLRETURN cli_dsn_read(cli_dbc *dbc, cli_connattrs *s, const cli_char *name, int32_t length)
{
    // cli_dsn_exists takes a turn of its own inside this one, so the lock must let its owner take
    // it again.
    const installer_turn turn;
    if (SQLRETURN rc = cli_dsn_exists(dbc, name, length); rc != CLI_OK)
        return rc;
    CLI_SET(s->dsn, name, length);
    s->present |= CLI_KW_DSN;
    // Taken from the record's copy of the name, so the caller's `length` no longer matters.
    const std::string section = cli_text_narrow(s->dsn);
    std::string v;

    // A connection with `catalog_set` on keeps the database already in its settings.
    if (dbc == nullptr || dbc->catalog_set == 0) {
        if (read_value(section, "DATABASE", "", 260, v) > 0)
            s->present |= CLI_KW_DATABASE;
        CLI_SET_NARROW(s->database, v.c_str());
    }
    // The fallback guarantees a text, which is why the bit for each locale is set without a test.
    read_value(section, "CLIENT_LOCALE", "en_US.CP1252", 260, v);
    CLI_SET_NARROW(s->client_locale, v.c_str());
    s->present |= CLI_KW_CLIENT_LOCALE;
    read_value(section, "DB_LOCALE", "en_US.CP1252", 260, v);
    CLI_SET_NARROW(s->db_locale, v.c_str());
    s->present |= CLI_KW_DB_LOCALE;
    if (read_value(section, "TRANSLATIONDLL", "", 260, v) > 0)
        s->present |= CLI_KW_TRANSLATIONDLL;
    CLI_SET_NARROW(s->translation_dll, v.c_str());
    if (read_value(section, "TRANSLATIONOPTION", "", 129, v) > 0)
        s->present |= CLI_KW_TRANSLATIONOPTION;
    CLI_SET_NARROW(s->translation_option, v.c_str());
    if (read_value(section, "VMBCHARLENEXACT", "", 64, v) > 0) {
        s->present |= CLI_KW_VMBCHARLENEXACT;
        s->exact_char_len = starts_one(v);
    }
    // SERVERNAME is asked only when SERVER is absent or empty, and `v` holds the last one read. If
    // both are empty, the field is cleared and the bit is left alone.
    if (read_value(section, "SERVER", "", 129, v) > 0 || read_value(section, "SERVERNAME", "", 129, v) > 0)
        s->present |= CLI_KW_SERVER;
    CLI_SET_NARROW(s->server, v.c_str());

    // The network settings live in the server's entry; without one the rest is not read.
    reg_server_entry entry{};
    entry.size = static_cast<int32_t>(sizeof entry);
    std::snprintf(entry.name, sizeof entry.name, "%s", cli_text_narrow(s->server).c_str());
    const std::string machine = cli_dsn_registry_machine();
    // A missing entry is no failure: the call returns CLI_OK, with the user, password and switches
    // as the caller left them.
    if (VelmRegSqlHostsEx2(machine.c_str(), CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1, &entry) != 0)
        return CLI_OK;
    CLI_SET_NARROW(s->host, entry.host);
    CLI_SET_NARROW(s->service, entry.service);
    CLI_SET_NARROW(s->protocol, entry.protocol);
    CLI_SET_NARROW(s->options, entry.options);
    s->present |= CLI_KW_HOST | CLI_KW_SERVICE | CLI_KW_PROTOCOL | CLI_KW_OPTIONS;

    // Must come before the password, which is unscrambled with `s->uid` as its key.
    if (read_value(section, "UID", "", 33, v) > 0 || read_value(section, "LOGONID", "", 33, v) > 0)
        s->present |= CLI_KW_UID;
    CLI_SET_NARROW(s->uid, v.c_str());
    // The stored password: room for the whole stored form of the longest password.
    if (read_value(section, "PWD", "", CLI_PWD_STORED_MAX, v) > 0) {
        s->present |= CLI_KW_PWD;
        char plain[CLI_PWD_STORED_MAX + 1] = {};
        // The transform takes a writable, terminated text, hence the copy and the added zero byte.
        std::vector<char> stored(v.begin(), v.end());
        stored.push_back('\0');
        // Direction 2 turns the stored form into the plain one; cli_dsn_write uses 1 for the
        // reverse.
        cli_dsn_password_xform(stored.data(), plain, cli_text_narrow(s->uid).c_str(), 2);
        CLI_SET_NARROW(s->pwd, plain);
        std::memset(plain, 0, sizeof plain);
        std::memset(stored.data(), 0, stored.size());
    }
    if (read_value(section, "CURSORBEHAVIOR", "", 64, v) > 0) {
        s->present |= CLI_KW_CURSORBEHAVIOR;
        // The file's "1" becomes 2 and other texts become 1; cli_dsn_write maps them back.
        s->cursor_behavior = starts_one(v) != 0 ? 2 : 1;
    }
    if (read_value(section, "DESCRIPTION", "", 260, v) > 0)
        s->present |= CLI_KW_DESCRIPTION;
    CLI_SET_NARROW(s->description, v.c_str());
    if (dbc != nullptr) {
        read_value(section, "DefaultUDTFetchType", "", 64, v);
        // Only the first ten characters are compared, without regard to case, and the length test
        // keeps the index in range. "sql_c_char" gives 1; "SQL_C_BINARY" differs at the seventh
        // and gives -2, as does an absent value.
        bool character = v.size() >= 10;
        for (size_t i = 0; character && i < 10; ++i)
            character = (v[i] >= 'a' && v[i] <= 'z' ? v[i] - 'a' + 'A' : v[i]) == "SQL_C_CHAR"[i];
        dbc->udt_fetch_type = character ? 1 : -2;
    }

    // The switches a connection already carries are kept.
    struct flag {
        uint32_t bit;
        const char *value;
        int16_t *field;
        // When true, the switch is on unless the text starts with "0"; when false, it is off
        // unless the text starts with "1".
        bool zero_clears;
    } flags[] = {
        {CLI_KW_SCROLLABLE, "ENABLESCROLLABLECURSORS", &s->scrollable_cursors, false},
        {CLI_KW_INSERTCURSORS, "ENABLEINSERTCURSORS", &s->insert_cursors, false},
        {CLI_KW_AUTOCOMMIT_OPT, "OPTIMIZEAUTOCOMMIT", &s->optimize_autocommit, true},
        {CLI_KW_OPTOFC, "OPTOFC", &s->optofc, false},
        {CLI_KW_REPORTKEYSET, "REPORTKEYSETCURSORS", &s->report_keyset_cursors, false},
    };
    for (const flag &f : flags) {
        if ((s->present & f.bit) != 0)
            continue;
        read_value(section, f.value, "", 64, v);
        *f.field = f.zero_clears ? (!v.empty() && v[0] == '0' ? 0 : 1) : starts_one(v);
        // Set even when the default was used, so a second read into the same record skips this
        // switch.
        s->present |= f.bit;
    }
    if ((s->present & CLI_KW_ODBCTYPESONLY) == 0) {
        read_value(section, "NEEDODBCTYPESONLY", "", 64, v);
        s->odbc_types_only = starts_one(v);
        s->present |= CLI_KW_ODBCTYPESONLY;
    }
    if ((s->present & CLI_KW_FETCHBUFFERSIZE) == 0) {
        // Read as a connection string's FBS is, held to the sizes a connection accepts.
        read_value(section, "FETCHBUFFERSIZE", "4096", 64, v);
        // A scratch record takes the parse, so nothing but the buffer size reaches the caller's
        // settings.
        cli_connattrs one{};
        cli_char pair[80];
        CLI_SET_NARROW(pair, ("FBS=" + v).c_str());
        cli_connstr_parse(nullptr, &one, pair, SQL_NTS, nullptr);
        s->fetch_buffer_size = one.fetch_buffer_size;
    }
    if (read_value(section, "DESCRIBEDECIMALFLOATPOINT", "", 64, v) > 0)
        s->present |= CLI_KW_DECIMALFLOAT;
    // This field and the two below are overwritten even if the connection carried them; an absent
    // value gives 0.
    s->decimal_as_float = starts_one(v);
    if (read_value(section, "DONOTUSELVARCHAR", "", 64, v) > 0)
        s->present |= CLI_KW_NOLVARCHAR;
    s->no_lvarchar = starts_one(v);
    read_value(section, "USESERVERDBLOCALE", "", 64, v);
    s->server_db_locale = starts_one(v);
    return CLI_OK;
}

// Does not look at `present`: a field never filled in still replaces the stored value, so the
// record should be complete. DefaultUDTFetchType belongs to the connection and is not written.
void cli_dsn_write(const cli_connattrs *s, const cli_char *name)
{
    const std::string section = cli_text_narrow(name);
    write_value(section, "DATABASE", cli_text_narrow(s->database));
    write_value(section, "SERVER", cli_text_narrow(s->server));

    reg_server_entry entry{};
    entry.size = static_cast<int32_t>(sizeof entry);
    std::snprintf(entry.name, sizeof entry.name, "%s", cli_text_narrow(s->server).c_str());
    std::snprintf(entry.host, sizeof entry.host, "%s", cli_text_narrow(s->host).c_str());
    std::snprintf(entry.service, sizeof entry.service, "%s", cli_text_narrow(s->service).c_str());
    std::snprintf(entry.protocol, sizeof entry.protocol, "%s", cli_text_narrow(s->protocol).c_str());
    std::snprintf(entry.options, sizeof entry.options, "%s", cli_text_narrow(s->options).c_str());
    const std::string machine = cli_dsn_registry_machine();
    VelmRegSqlHostsEx2(machine.c_str(), CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &entry);

    std::string uid = cli_text_narrow(s->uid);
    // Cut before it is both stored and used as the key, so that a later read unscrambles the
    // password with the same name.
    if (!cli_wide_build && uid.size() > 32)
        uid.resize(32);
    write_value(section, "UID", uid);
    std::string pwd = cli_text_narrow(s->pwd);
    // Stays empty when the password is empty or longer than CFGREG_PASSWORD_MAX; writing it then
    // replaces any password stored earlier.
    char stored[CLI_PWD_STORED_MAX + 1] = {};
    if (!pwd.empty() && pwd.size() <= CFGREG_PASSWORD_MAX) {
        std::vector<char> plain(pwd.begin(), pwd.end());
        plain.push_back('\0');
        cli_dsn_password_xform(stored, plain.data(), uid.c_str(), 1);
        std::memset(plain.data(), 0, plain.size());
    }
    // A password that cannot be scrambled is never stored in plain form.
    write_value(section, "PWD", stored);
    std::memset(pwd.data(), 0, pwd.size());

    write_value(section, "CLIENT_LOCALE", cli_text_narrow(s->client_locale));
    write_value(section, "DB_LOCALE", cli_text_narrow(s->db_locale));
    write_value(section, "TRANSLATIONDLL", cli_text_narrow(s->translation_dll));
    write_value(section, "TRANSLATIONOPTION", cli_text_narrow(s->translation_option));
    // Just 1 counts as on; a 2 would be written as "0".
    auto one_zero = [](int32_t v) { return std::string(v == 1 ? "1" : "0"); };
    write_value(section, "VMBCHARLENEXACT", one_zero(s->exact_char_len));
    // The value 2 has to become 1 first, or one_zero would store it as "0".
    write_value(section, "CURSORBEHAVIOR", one_zero(s->cursor_behavior == 2 ? 1 : 0));
    write_value(section, "DESCRIPTION", cli_text_narrow(s->description));
    write_value(section, "ENABLESCROLLABLECURSORS", one_zero(s->scrollable_cursors));
    write_value(section, "ENABLEINSERTCURSORS", one_zero(s->insert_cursors));
    write_value(section, "OPTIMIZEAUTOCOMMIT", one_zero(s->optimize_autocommit));
    write_value(section, "OPTOFC", one_zero(s->optofc));
    write_value(section, "REPORTKEYSETCURSORS", one_zero(s->report_keyset_cursors));
    write_value(section, "NEEDODBCTYPESONLY", one_zero(s->odbc_types_only));
    // Enough for any 64-bit long: at most 20 characters with the sign, plus the terminator.
    char fbs[24];
    std::snprintf(fbs, sizeof fbs, "%ld", static_cast<long>(s->fetch_buffer_size));
    write_value(section, "FETCHBUFFERSIZE", fbs);
    write_value(section, "DESCRIBEDECIMALFLOATPOINT", one_zero(s->decimal_as_float));
    write_value(section, "DONOTUSELVARCHAR", one_zero(s->no_lvarchar));
    write_value(section, "USESERVERDBLOCALE", one_zero(s->server_db_locale));
}
