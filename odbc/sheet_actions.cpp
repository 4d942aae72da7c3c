// The sheets' actions on a scratch environment and connection of the driver's own: writing
// the data source, the test connection with the server entry it needs, the server's raw
// database list, the database's locale from the server's system database, and the code-set
// check after writing.  Each action frees its scratch handles before it returns.
#include "setup_sheet.h"

#include "connstr.h"
#include "dsn.h"
#include "proto/proto.h"
#include "xlat/xlat.h"

#include "cfgreg.h"
#include "platform/module.h"
#include "platform/process_info.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <odbcinst.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace cli_sheet_acts {

constexpr int32_t msg_caption = 11333;
constexpr int32_t msg_not_created = 11334;
constexpr int32_t msg_test_ok = 11355;
constexpr int32_t msg_test_caption = 11357;
constexpr int32_t msg_bad_reply = 11301;
constexpr int32_t msg_separator = 11350;
constexpr int32_t msg_cs_differ = 11417;
constexpr int32_t msg_cs_unknown = 11418;
constexpr int32_t cs_unknown = 0xE000;
// Counted in characters, not bytes, because the diagnostic call takes its buffer length that way;
// the wide build's buffer therefore holds 512 wide characters.
constexpr size_t diag_chars = 512;
constexpr size_t locale_bytes = 64;

// Overwrites the text before letting it go, since connection strings carry a password. The
// volatile pointer keeps the compiler from dropping writes to memory that is not read again, and
// clear() comes last because the loop needs the size.
void wipe(std::string &s)
{
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// Zeroes the elements' bytes, so 10 two-byte characters mean 20 writes. Unlike wipe() it keeps the
// size: the vector afterwards holds that many zero elements.
template <typename T> void wipe_vector(std::vector<T> &v)
{
    volatile unsigned char *p = reinterpret_cast<volatile unsigned char *>(v.data());
    for (size_t i = 0; i < v.size() * sizeof(T); ++i)
        p[i] = 0;
}

// The settings into the scratch connection, without the environment texts of another
// connection's connect.
void load_settings(cli_dbc *dbc, const cli_connattrs *settings)
{
    // The byte copy takes over the pointers in env_texts as well, which would leave two records
    // pointing at the same texts. They are set to null right after it, so the scratch connection
    // starts with none of them.
    std::memcpy(&dbc->settings, settings, sizeof dbc->settings);
    for (char *&t : dbc->settings.env_texts)
        t = nullptr;
}

std::string n(const cli_char *text) { return cli_text_narrow(text); }

// The connection strings of the actions; false (the field's message shown) when a value
// holds ";", which would add settings of its own to the string.
enum class conn_kind { test, dblist, locale };
// Builds "KEY=value;" for each part and then a fixed tail that depends on the kind. A test names
// the user's database, the database list connects to the server without opening one, and the
// locale query opens sysmaster instead. With window 0 a refusal is silent. `out` is filled only
// when the result is true.
bool action_string(plat_hwnd window, const cli_connattrs *s, conn_kind kind, std::vector<cli_char> &out)
{
    struct part {
        const char *key;
        const cli_char *value;
        int32_t message;
    };
    // UID and PWD go in together or not at all: with a password but no user name the string still
    // holds "UID=;PWD=...;", and with both empty neither key appears.
    const bool login = s->uid[0] != 0 || s->pwd[0] != 0;
    std::vector<part> parts = {{"DRIVER", s->driver, 0}};
    if (kind == conn_kind::test)
        parts.push_back({"DATABASE", s->database, 11339});
    parts.push_back({"SERVER", s->server, 11343});
    parts.push_back({"HOST", s->host, 11344});
    parts.push_back({"SERVICE", s->service, 11340});
    parts.push_back({"PROTOCOL", s->protocol, 11341});
    if (login) {
        parts.push_back({"UID", s->uid, 11337});
        parts.push_back({"PWD", s->pwd, 11338});
    }
    parts.push_back({"CLIENT_LOCALE", s->client_locale, 11345});
    parts.push_back({"DB_LOCALE", s->db_locale, 11346});
    std::string text;
    for (const part &p : parts) {
        if (cli_dlg_holds_separator(p.value)) {
            // A message number of 0 means the field has no name text of its own, so the box then
            // shows the separator message alone.
            if (window != 0)
                cli_dlg_box(window,
                            (p.message != 0 ? cli_dlg_message(p.message) + " " : std::string()) +
                                cli_dlg_message(msg_separator),
                            PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
            // The parts before the refused one, possibly the password too, are already in the
            // text, so it is wiped on this way out as well.
            wipe(text);
            return false;
        }
        std::string v = n(p.value);
        text += std::string(p.key) + "=" + v + ";";
        wipe(v);
    }
    if (kind == conn_kind::dblist)
        text += "connectdatabase=no";
    else if (kind == conn_kind::locale)
        text += "DATABASE=sysmaster;connectdatabase=yes";
    // One element for each narrow byte and one for the terminator, since the connect call reads
    // the string up to its null (SQL_NTS).
    out.assign(text.size() + 1, 0);
    cli_text_from_narrow(out.data(), out.size(), text.c_str());
    wipe(text);
    return true;
}

// Connects without prompting, because a sheet is already on the screen: a setting that does not
// suffice makes the call fail instead of opening another dialog. The string is wiped whatever the
// outcome, so a second attempt needs a new one from action_string.
SQLRETURN connect_with(SQLHDBC dbc, plat_hwnd window, std::vector<cli_char> &text)
{
    SQLHWND hwnd = reinterpret_cast<SQLHWND>(static_cast<uintptr_t>(window));
#if defined(CLI_WIDE)
    const SQLRETURN rc = SQLDriverConnectW(dbc, hwnd, reinterpret_cast<SQLWCHAR *>(text.data()), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT);
#else
    const SQLRETURN rc = SQLDriverConnect(dbc, hwnd, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
#endif
    wipe_vector(text);
    return rc;
}

// The first diagnostic of the scratch connection in an error box.
void show_first_diagnostic(SQLHDBC dbc, plat_hwnd window)
{
    // Five characters of SQLSTATE and the terminator. Both buffers start zeroed, so the box gets
    // an empty text rather than stray characters when there is no record to fetch.
    cli_char state[6] = {};
    cli_char message[diag_chars] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
#if defined(CLI_WIDE)
    SQLGetDiagRecW(SQL_HANDLE_DBC, dbc, 1, reinterpret_cast<SQLWCHAR *>(state), &native,
                   reinterpret_cast<SQLWCHAR *>(message), static_cast<SQLSMALLINT>(diag_chars), &length);
#else
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, static_cast<SQLSMALLINT>(diag_chars), &length);
#endif
    cli_dlg_box(window, n(message), PLAT_UI_MB_OK | PLAT_UI_MB_STOP, msg_caption);
}

// The server entry of the settings in the registry library: written when missing (true
// returned through created), replaced when its host, service, protocol or options differ.
reg_server_entry entry_of(const cli_connattrs *s)
{
    reg_server_entry e{};
    e.size = static_cast<int32_t>(sizeof e);
    // The temporary that n() returns lives until the end of the full expression, so c_str() stays
    // valid throughout the call. A value longer than the entry's field is cut to fit and still
    // terminated.
    std::snprintf(e.name, sizeof e.name, "%s", n(s->server).c_str());
    std::snprintf(e.host, sizeof e.host, "%s", n(s->host).c_str());
    std::snprintf(e.service, sizeof e.service, "%s", n(s->service).c_str());
    std::snprintf(e.protocol, sizeof e.protocol, "%s", n(s->protocol).c_str());
    std::snprintf(e.options, sizeof e.options, "%s", n(s->options).c_str());
    return e;
}

// The one way into the registry library for read, write and delete. The entry is passed by address
// and may come back changed, so callers hand over a copy where they need the values again. 0 means
// success.
int32_t entry_call(const std::string &machine, int32_t op, reg_server_entry &e)
{
    e.size = static_cast<int32_t>(sizeof e);
    return VelmRegSqlHostsEx2(machine.c_str(), op, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

void delete_entry(const std::string &machine, const cli_connattrs *s)
{
    reg_server_entry e = entry_of(s);
    entry_call(machine, CFGREG_OP_DELETE, e);
}

// Returns true only when the read found no entry, which tells the caller to delete it again if its
// connection fails. A replaced entry gives false: the server was known before the action, and
// cleaning up must not remove it.
bool make_entry(const std::string &machine, const cli_connattrs *s, bool replace_differing)
{
    reg_server_entry wanted = entry_of(s);
    // The read is given a copy that already carries the server name, while `wanted` keeps the
    // settings for the write and the comparison.
    reg_server_entry found = wanted;
    if (entry_call(machine, CFGREG_OP_READ, found) != 0) {
        entry_call(machine, CFGREG_OP_WRITE, wanted);
        return true;
    }
    // The comparison is exact, so a host "db1" in the registry and "DB1" in the settings count as
    // different and the entry is rewritten.
    if (replace_differing &&
        (std::strcmp(found.host, wanted.host) != 0 || std::strcmp(found.service, wanted.service) != 0 ||
         std::strcmp(found.protocol, wanted.protocol) != 0 || std::strcmp(found.options, wanted.options) != 0)) {
        // Deleting works on its own copy, so nothing the call stores in the entry reaches the
        // write that follows.
        reg_server_entry gone = wanted;
        entry_call(machine, CFGREG_OP_DELETE, gone);
        entry_call(machine, CFGREG_OP_WRITE, wanted);
    }
    return false;
}

// ---- the actions ------------------------------------------------------------------------

int32_t write_dsn(plat_hwnd window, cli_sheetparam *p, cli_connattrs *s)
{
    int32_t rc = 1;
    if (p->renamed != 0) {
        const std::string name = n(s->dsn);
        const std::string driver = n(s->driver);
        rc = SQLWriteDSNToIni(name.c_str(), driver.c_str()) ? 1 : 0;
        if (rc == 0 && window != 0)
            cli_dlg_box(window, cli_dlg_message(msg_not_created), PLAT_UI_MB_OK | PLAT_UI_MB_WARNING);
        // The old name goes once the data source stands under the new one.
        const std::string old = n(p->old_dsn);
        // With old name "sales" and new name "stock", "stock" is registered first and "sales"
        // removed after it; if registering fails, "sales" stays. Nothing is removed while adding,
        // or when the name is unchanged, as that would delete the data source just written.
        if (rc != 0 && p->adding == 0 && !old.empty() && old != name)
            SQLRemoveDSNFromIni(old.c_str());
        // The new name becomes the old one, so that a second Apply in the same sheet compares with
        // what is now registered.
        if (rc != 0)
            CLI_SET(p->old_dsn, s->dsn, SQL_NTS);
        p->renamed = 0;
    }
    cli_dsn_write(s, s->dsn);
    return rc;
}

// Builds the string before touching the registry, so a refused field leaves no entry behind. The
// entry must stand before the connect, and one made here is deleted again when the connect fails;
// after a success it stays. Returns 1 when connected, otherwise 0 with a message shown.
int32_t test_connect(SQLHDBC handle, plat_hwnd window, cli_connattrs *s)
{
    auto *dbc = static_cast<cli_dbc *>(handle);
    load_settings(dbc, s);
    std::vector<cli_char> text;
    if (!action_string(window, s, conn_kind::test, text))
        return 0;
    const std::string machine = cli_dsn_registry_machine();
    const bool created = make_entry(machine, s, true);
    if (SQL_SUCCEEDED(connect_with(handle, window, text))) {
        cli_dlg_box(window, cli_dlg_message(msg_test_ok), PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION, msg_test_caption);
        return 1;
    }
    if (created)
        delete_entry(machine, s);
    show_first_diagnostic(handle, window);
    return 0;
}

// Fills the database control with the names the server reports. It works on the scratch
// connection's copy of the settings, so the field texts read here do not reach the caller's
// record.
int32_t db_list(SQLHDBC handle, plat_hwnd window, cli_sheetparam *p, cli_connattrs *s)
{
    auto *dbc = static_cast<cli_dbc *>(handle);
    load_settings(dbc, s);
    cli_connattrs *own = &dbc->settings;
    const std::string machine = cli_dsn_registry_machine();
    bool created = false;
    if (p->renamed != 0) {
        cli_locale_defaults(own);
        struct field {
            int32_t id;
            cli_char *text;
            size_t cap;
        };
        const field fields[] = {{CLI_ID_SERVER, own->server, sizeof own->server / sizeof(cli_char)},
                                {CLI_ID_HOST, own->host, sizeof own->host / sizeof(cli_char)},
                                {CLI_ID_SERVICE, own->service, sizeof own->service / sizeof(cli_char)},
                                {CLI_ID_PROTOCOL, own->protocol, sizeof own->protocol / sizeof(cli_char)},
                                {CLI_ID_DATABASE, own->database, sizeof own->database / sizeof(cli_char)},
                                {CLI_ID_UID, own->uid, sizeof own->uid / sizeof(cli_char)},
                                {CLI_ID_PWD, own->pwd, sizeof own->pwd / sizeof(cli_char)}};
        for (const field &f : fields) {
            // Leaves room for four narrow bytes per character and the terminator: a field of 19
            // characters gets 77 bytes.
            std::vector<char> buf(f.cap * 4 + 1, '\0');
            plat_ui_get_text(plat_ui_item(window, f.id), buf.data(), static_cast<int32_t>(buf.size()));
            // Clears the whole field first, so a shorter new text leaves no tail of the earlier
            // value behind its terminator.
            std::memset(f.text, 0, f.cap * sizeof(cli_char));
            cli_text_from_narrow(f.text, f.cap, buf.data());
            // One of the texts read through this buffer is the password.
            wipe_vector(buf);
        }
        // An entry that already exists is left as it is, even when it differs: opening the list
        // only adds a missing server. From here on each failure up to the connect has to delete an
        // entry made here.
        created = make_entry(machine, own, false);
    }
    std::vector<cli_char> text;
    if (!action_string(window, own, conn_kind::dblist, text)) {
        if (created)
            delete_entry(machine, own);
        return 0;
    }
    if (!SQL_SUCCEEDED(connect_with(handle, window, text))) {
        if (created)
            delete_entry(machine, own);
        show_first_diagnostic(handle, window);
        return 0;
    }
    cli_msgbuf *buf = dbc->msgbuf;
    int32_t warn = 0;
    if (buf == nullptr)
        return 1;
    // The request is just the two codes; the reply is read from the same buffer by
    // cli_dblist_read.
    sqli_putshort(SQ_DBLIST, buf);
    sqli_putshort(SQ_EOT, buf);
    if (cli_msg_send_busy(&dbc->h, dbc, buf, &warn) != CLI_OK)
        return 1;
    plat_hwnd box = plat_ui_item(window, CLI_ID_DATABASE);
    // A lambda without captures converts to the plain function pointer the reader expects, so the
    // control's handle travels through the context pointer. `box` has to outlive the read.
    auto add = [](void *context, const char *name) { plat_ui_add_item(*static_cast<plat_hwnd *>(context), name); };
    if (cli_dblist_read(buf, add, &box) == 1)
        return 1;
    cli_dlg_box(window, cli_dlg_message(msg_bad_reply), PLAT_UI_MB_OK | PLAT_UI_MB_STOP, msg_caption);
    return 0;
}

// The statement calls the locale query needs, found among the driver's own entry points
// while it runs (a driver built without them answers no locale).
struct statement_calls {
    using bind_fn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                                  SQLPOINTER, SQLLEN, SQLLEN *);
    using fetch_fn = SQLRETURN (*)(SQLHSTMT);
    using get_fn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *);
    plat_module *self = nullptr;
    bind_fn bind = nullptr;
    fetch_fn fetch = nullptr;
    get_fn get = nullptr;

    // Loads the module that contains cli_sheet_action by its own path, which gives a handle for
    // name lookups. On any failure the pointers stay null and usable() is false.
    statement_calls()
    {
        char path[4096] = {};
        if (plat_module_path_of(reinterpret_cast<const void *>(&cli_sheet_action), path, sizeof path) == 0)
            return;
        self = plat_load_library(path);
        if (self == nullptr)
            return;
        // Only the driver's own: never a call of the same name in another module.
        const std::string own = path;
        // A lookup by name can end in another module, such as a driver manager exporting the same
        // ODBC names, and a handle of this driver would mean nothing there. The address is
        // accepted only if its module's path equals the driver's.
        auto own_entry = [&](const char *name) -> void * {
            void *p = plat_get_proc_address(self, name);
            char where[4096] = {};
            return p != nullptr && plat_module_path_of(p, where, sizeof where) != 0 && own == where ? p : nullptr;
        };
        bind = reinterpret_cast<bind_fn>(own_entry("SQLBindParameter"));
        fetch = reinterpret_cast<fetch_fn>(own_entry("SQLFetch"));
        get = reinterpret_cast<get_fn>(own_entry("SQLGetData"));
    }
    ~statement_calls()
    {
        if (self != nullptr)
            plat_free_library(self);
    }
    // A copy would release the same library handle a second time.
    statement_calls(const statement_calls &) = delete;
    statement_calls &operator=(const statement_calls &) = delete;
    bool usable() const { return bind != nullptr && fetch != nullptr && get != nullptr; }
};

// Returns 0 with the locale stored in the caller's settings, otherwise the ODBC code of the step
// that failed, such as SQL_NO_DATA when the server lists no such database. Window 0 goes to
// action_string, so a field with a separator gives SQL_ERROR without a box.
int32_t locale_query(SQLHDBC handle, plat_hwnd window, cli_connattrs *s)
{
    auto *dbc = static_cast<cli_dbc *>(handle);
    load_settings(dbc, s);
    std::vector<cli_char> text;
    if (!action_string(0, s, conn_kind::locale, text))
        return SQL_ERROR;
    SQLRETURN rc = connect_with(handle, window, text);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    // Declared at function level so the library stays loaded until the last call through these
    // pointers; the check comes before the statement is allocated, so leaving here has no
    // statement to free.
    statement_calls calls;
    if (!calls.usable())
        return SQL_ERROR;
    SQLHSTMT stmt = nullptr;
    if (!SQL_SUCCEEDED(rc = SQLAllocHandle(SQL_HANDLE_STMT, handle, &stmt)))
        return rc;
    // The bound parameter is read when the statement executes, not when it is bound, so both the
    // name and its length must stay alive and unchanged until then.
    std::string name = n(s->database);
    SQLLEN name_length = static_cast<SQLLEN>(name.size());
    rc = calls.bind(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, name.size() > 0 ? name.size() : 1, 0,
                    name.data(), name_length + 1, &name_length);
    if (SQL_SUCCEEDED(rc)) {
        static const char query[] = "SELECT dbs_collate FROM sysdbslocale WHERE dbs_dbsname = ?";
        std::vector<cli_char> q(sizeof query, 0);
        cli_text_from_narrow(q.data(), q.size(), query);
#if defined(CLI_WIDE)
        rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR *>(q.data()), SQL_NTS);
#else
        rc = SQLExecDirect(stmt, q.data(), SQL_NTS);
#endif
    }
    if (SQL_SUCCEEDED(rc))
        rc = calls.fetch(stmt);
    char locale[locale_bytes] = {};
    SQLLEN got = 0;
    if (SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        rc = calls.get(stmt, 1, SQL_C_CHAR, locale, sizeof locale, &got);
    // Freed on success and failure alike; the result is ignored so that rc still tells how the
    // query went.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (!SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return rc;
    locale[sizeof locale - 1] = '\0';
    // Cuts blank padding of the column: "en_US.CP1252    " becomes "en_US.CP1252".
    if (char *blank = std::strchr(locale, ' '); blank != nullptr)
        *blank = '\0';
    std::memset(s->db_locale, 0, sizeof s->db_locale);
    CLI_SET_NARROW(s->db_locale, locale);
    s->server_db_locale = 1;
    return 0;
}

// The language and territory of a locale name: the part before the first "."; a name
// without one is compared whole.
std::string language_part(const cli_char *locale)
{
    std::string t = n(locale);
    const size_t dot = t.find('.');
    return dot == std::string::npos ? t : t.substr(0, dot);
}

// Compares code sets only when language and territory agree: "en_US.CP1252" with "en_US.UTF8" goes
// on, "en_US.CP1252" with "de_DE.CP1252" returns at once. The outcome is advice in a box; the
// result is 1 either way.
int32_t locale_check(SQLHDBC handle, plat_hwnd window, cli_connattrs *s)
{
    if (language_part(s->client_locale) != language_part(s->db_locale))
        return 1;
    auto *dbc = static_cast<cli_dbc *>(handle);
    // The loader takes its locales from the connection, and writing the data source does not fill
    // the scratch one, so they are set here first.
    CLI_SET(dbc->settings.client_locale, s->client_locale, SQL_NTS);
    CLI_SET(dbc->settings.db_locale, s->db_locale, SQL_NTS);
    int32_t client_cs = cs_unknown;
    int32_t db_cs = cs_unknown;
    int32_t warn = 0;
    (void)cli_xlat_load(dbc, &client_cs, &db_cs, 1, &warn);
    if (client_cs == cs_unknown || db_cs == cs_unknown)
        cli_dlg_box(window, cli_dlg_message(msg_cs_unknown), PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION, msg_caption);
    // Two unknown code sets are equal, so that case shows only the message above.
    if (client_cs != db_cs)
        cli_dlg_box(window, cli_dlg_message(msg_cs_differ), PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION, msg_caption);
    return 1;
}

} // namespace cli_sheet_acts

using namespace cli_sheet_acts;

// For a reply of SQ_DBLIST, 4, "shop", 0, SQ_EOT, `add` is called once and the result is 1. Names
// are handed over as they arrive, so those before a break have already been added when 0 is
// returned.
int32_t cli_dblist_read(cli_msgbuf *buf, void (*add)(void *context, const char *name), void *context)
{
    for (;;) {
        const int32_t code = sqli_getshort(buf);
        if (cli_reply_broken(buf))
            return 0;
        if (code == SQ_EOT)
            return 1;
        if (code != SQ_DBLIST)
            return 0;
        for (;;) {
            // Read unsigned, so the end mark arrives as 65535 and not as -1. Leaving this loop
            // ends only the group; the outer loop then expects another code.
            const int32_t length = sqli_getushort(buf);
            if (cli_reply_broken(buf))
                return 0;
            if (length == 0 || length == 0xFFFF)
                break;
            // The bytes on the wire carry no terminator; the extra zero element supplies it. The
            // buffer is gone after the call, so `add` must copy a name it wants to keep.
            std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
            sqli_getbytes(name.data(), static_cast<size_t>(length), buf);
            if (cli_reply_broken(buf))
                return 0;
            add(context, name.data());
        }
    }
}

int32_t cli_sheet_action(plat_hwnd window, cli_sheetparam *param, cli_connattrs *settings, int32_t action)
{
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return 1;
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return 1;
    }
    // Works on the caller's record, before any action, so that the data source written, the test
    // and the code-set check see the same locales.
    cli_locale_defaults(settings);
    int32_t result = 1;
    switch (action) {
    case CLI_ACT_WRITE:
        result = write_dsn(window, param, settings);
        locale_check(dbc, window, settings);
        break;
    case CLI_ACT_WRITE_TEST:
        // The result reported is that of the test; a failure to register the name shows its own
        // box in write_dsn.
        write_dsn(window, param, settings);
        result = test_connect(dbc, window, settings);
        break;
    case CLI_ACT_TEST:
        result = test_connect(dbc, window, settings);
        if (result == 1)
            param->entry_saved = 1;
        break;
    case CLI_ACT_DBLIST:
        result = db_list(dbc, window, param, settings);
        break;
    case CLI_ACT_LOCALE:
        // Without a database name there is nothing to ask the server, and the answer is 1 without
        // a connect.
        result = settings->database[0] != 0 ? locale_query(dbc, window, settings) : 1;
        break;
    default:
        break;
    }
    // A connected handle cannot be freed, so the disconnect comes first, and the environment goes
    // last because it owns the connection. When the action never connected, the disconnect just
    // fails and its result is ignored.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return result;
}
