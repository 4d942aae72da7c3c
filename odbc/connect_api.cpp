// SQLConnect, SQLDriverConnect and SQLBrowseConnect: the settings gathered from the data
// source, the arguments and the connection string, checked, and the common connect
// sequence run.  The wide build answers in the W forms and has narrow forms that convert
// their texts (UTF-8) and call them; the narrow build's plain forms are the workers.
// File data sources are read before and written after a connect (file_dsn.cpp); prompting
// shows the connection sheet (setup_sheet.cpp) until a connect succeeds or it is cancelled.
#include "session.h"

#include "connstr.h"
#include "dsn.h"
#include "file_dsn.h"
#include "setup_sheet.h"
#include "wide_text.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Limits in characters, compared after SQL_NTS has been resolved to a real length: a data source
// name of 128 passes and one of 129 is refused, and the user limit of 32 works the same way.
constexpr int32_t dsn_max = 128;
constexpr int32_t uid_max = 32;
constexpr int32_t pwd_max = 128;
// Bytes allocated for the narrow copy of the output string, terminator included, so at most 1023
// bytes of text are kept.
constexpr int32_t out_copy_size = 1024;
// Caps, in wide characters, on the intermediate output buffers of the narrow forms. Each buffer is
// allocated one element larger and zero-filled, so the text in it stays terminated.
constexpr int32_t narrow_driver_out = 1024;
constexpr int32_t narrow_browse_out = 256;
// The marker records on the connection which kind of entry point was called: 2 for a W form, 3 for
// a narrow form that converts and calls it, 1 for the narrow build.
constexpr int32_t marker_wide = 2;
constexpr int32_t marker_converted = 3;
constexpr int32_t marker_narrow = 1;

// SQL_NTS is -3, so -1 and -2 are refused while -3, 0 and every positive length pass.
bool bad_length(int32_t length) { return length < 0 && length != SQL_NTS; }

// A null text counts as empty whatever length came with it. Callers run bad_length first, so the
// length here is either SQL_NTS or not negative.
int32_t measured(const cli_char *text, int32_t length)
{
    if (text == nullptr)
        return 0;
    return cli_text_length(text, length);
}

// The writes go through a volatile pointer so that the compiler can't drop them as dead stores
// just before the memory is freed, as it may do with a plain memset. n is in bytes, so callers
// holding wide text multiply by the character size.
void wipe(void *p, size_t n)
{
    volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = 0;
}

// Fills in a locale only where the data source, string or sheet left it empty. It therefore has to
// run after all of those have been read and before the session is opened.
void locale_defaults(cli_connattrs *s)
{
    // The capacity is passed in characters, not bytes, hence the division: the two differ in the
    // wide build.
    if (s->client_locale[0] == 0)
        cli_text_set_ascii(s->client_locale, sizeof s->client_locale / sizeof(cli_char), "en_US.CP1252");
    if (s->db_locale[0] == 0)
        cli_text_set_ascii(s->db_locale, sizeof s->db_locale / sizeof(cli_char), "en_US.CP1252");
}

// The output connection string of a successful connect in the form asked, its narrow copy
// kept on the connection (at most 1023 characters and a terminator) and its length.
SQLRETURN output_string(cli_dbc *dbc, cli_char *out, int32_t out_max, SQLSMALLINT *out_len, int32_t browse,
                        int32_t *warn)
{
    // Allocated on first use and then kept by the connection, so a later connect on the same
    // handle reuses the buffer.
    if (dbc->out_connstr == nullptr) {
        dbc->out_connstr = static_cast<char *>(std::calloc(1, out_copy_size));
        if (dbc->out_connstr == nullptr)
            return cli_post_error(&dbc->h, CLI_E_MEMORY, warn);
    }
    if (out == nullptr || out_max <= 0)
        return CLI_OK;
    int32_t length = 0;
    // browse selects the form of the string: 0 for SQLDriverConnect, 1 for SQLBrowseConnect.
    const SQLRETURN rc = cli_connstr_build(&dbc->h, &dbc->settings, out, out_max, &length, browse, warn);
    std::string narrow = cli_text_narrow(out);
    // Clearing the whole buffer removes the previous string and also supplies the terminator,
    // since the copy below never reaches the last byte: 1024 bytes of text or more are cut to
    // 1023.
    wipe(dbc->out_connstr, out_copy_size);
    std::memcpy(dbc->out_connstr, narrow.data(), narrow.size() < out_copy_size ? narrow.size() : out_copy_size - 1);
    // The temporary is cleared because a connection string can carry a password.
    wipe(narrow.data(), narrow.size());
    if (out_len != nullptr)
        *out_len = static_cast<SQLSMALLINT>(length);
    return rc;
}

// Enters the connection, clears its diagnostics and refuses one already connected.
SQLRETURN connect_enter(void *handle, int32_t marker, int32_t *warn)
{
    // Until this succeeds the pointer isn't known to be a connection, so the cast and every access
    // through it come afterwards.
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, warn);
    if (rc != CLI_OK)
        return rc;
    auto *dbc = static_cast<cli_dbc *>(handle);
    // Diagnostics of the previous call go first, so that the already-connected error below is
    // posted to an empty list.
    cli_diag_clear(&dbc->h);
    dbc->text_marker = marker;
    if (cli_get_state(&dbc->h) >= 3)
        return cli_post_error(&dbc->h, CLI_E_CONNECTED, warn);
    return CLI_OK;
}

// Runs after each connect_enter, also a failed one. When the handle was found bad, null is passed
// on instead, so that the exit step doesn't work on a pointer that is no handle.
SQLRETURN connect_leave(void *handle, SQLRETURN rc, int32_t warn)
{
    return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
}

// Settings are built in layers: the data source is read first, then a non-empty user and password
// replace what it gave. Only then is completeness checked and the session opened, so arguments can
// supply what the data source lacks.
SQLRETURN connect_worker(cli_dbc *dbc, const cli_char *dsn, int32_t dsn_len, const cli_char *uid, int32_t uid_len,
                         const cli_char *pwd, int32_t pwd_len, int32_t *warn)
{
    // Raw lengths are checked before measuring and the measured ones after it, because SQL_NTS
    // says nothing about the size until the text has been counted.
    if (bad_length(dsn_len))
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    // The user and password share an error code that differs from the one for the data source
    // name.
    if (bad_length(uid_len) || bad_length(pwd_len))
        return cli_post_error(&dbc->h, CLI_E_LOGIN_LENGTH, warn);
    dsn_len = measured(dsn, dsn_len);
    uid_len = measured(uid, uid_len);
    pwd_len = measured(pwd, pwd_len);
    if (dsn_len > dsn_max)
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    if (uid_len > uid_max || pwd_len > pwd_max)
        return cli_post_error(&dbc->h, CLI_E_LOGIN_LENGTH, warn);
    cli_connattrs *s = &dbc->settings;
    // A null name is passed on as an empty string of length 0, so cli_dsn_read gets a valid
    // pointer in both cases.
    static const cli_char no_name[1] = {0};
    if (cli_dsn_read(dbc, s, dsn != nullptr ? dsn : no_name, dsn_len) != CLI_OK)
        return CLI_ERROR;
    // An empty or null user leaves the data source's own in place. The field is zeroed before the
    // copy so that no tail of a longer earlier name remains.
    if (uid_len > 0) {
        std::memset(s->uid, 0, sizeof s->uid);
        CLI_SET(s->uid, uid, uid_len);
        s->present |= CLI_KW_UID;
    }
    if (pwd_len > 0) {
        // The password step gives the plain text of a stored form; any other text is taken
        // as it stands.
        std::string given = cli_text_narrow(pwd, pwd_len);
        // One element beyond the maximum stays zero, so the stored text is terminated even when
        // the given password fills or exceeds the limit.
        std::vector<char> stored(CLI_PWD_STORED_MAX + 1, '\0');
        std::vector<char> plain(CLI_PWD_STORED_MAX + 1, '\0');
        std::memcpy(stored.data(), given.data(), given.size() < CLI_PWD_STORED_MAX ? given.size() : CLI_PWD_STORED_MAX);
        // The password step takes the user name as input, and it is read from the settings, so the
        // user argument must already have been applied above.
        const std::string user = cli_text_narrow(s->uid);
        cli_dsn_password_xform(stored.data(), plain.data(), user.c_str(), 2);
        wipe(s->pwd, sizeof s->pwd);
        CLI_SET_NARROW(s->pwd, plain.data());
        s->present |= CLI_KW_PWD;
        // All three working copies of the password are cleared, which leaves the one in the
        // settings.
        wipe(given.data(), given.size());
        wipe(stored.data(), stored.size());
        wipe(plain.data(), plain.size());
    }
    // User and password must be both set or both empty, wherever each came from. A user argument
    // with no password, over a data source that has none either, is refused here.
    if ((s->uid[0] == 0) != (s->pwd[0] == 0))
        return cli_post_error(&dbc->h, CLI_E_INCOMPLETE_SEC, warn);
    if (cli_kw_missing(dbc, cli_kwmask_dsn() | cli_kwmask_database() | cli_kwmask_network()) != 0)
        return cli_post_error_sec(&dbc->h, CLI_E_LOCK, CLI_E_INCOMPLETE_SEC, warn);
    return cli_connect_session(dbc, warn);
}

// The connection-string checks and reading that SQLDriverConnect and SQLBrowseConnect share:
// lengths, the 1024-character limit and the copy into the work buffer.
SQLRETURN string_input(cli_dbc *dbc, const cli_char *in, int32_t in_len, int32_t out_max,
                       std::vector<cli_char> &work, int32_t *length, int32_t *warn)
{
    if (bad_length(in_len) || out_max < 0)
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    const int32_t n = measured(in, in_len);
    if (n > CLI_CONNSTR_MAX)
        return cli_post_error_sec(&dbc->h, CLI_E_LOCK, CLI_E_TOO_LONG_SEC, warn);
    // The buffer has a fixed size of the maximum plus one, all zero, so the copy is terminated
    // even at the full length. It also means work.data() is valid to read when the string is
    // empty.
    work.assign(CLI_CONNSTR_MAX + 1, 0);
    if (n > 0)
        std::memcpy(work.data(), in, static_cast<size_t>(n) * sizeof(cli_char));
    *length = n;
    return CLI_OK;
}

// The data source the string names, read when the settings have none yet.
SQLRETURN string_dsn(cli_dbc *dbc, const cli_char *text, int32_t length)
{
    // As large as the longest accepted string, so any value found inside it fits. If the string
    // has no DSN value the buffer stays empty and the settings are left as they are.
    std::vector<cli_char> value(CLI_CONNSTR_MAX + 1, 0);
    cli_connstr_find(&dbc->h, text, length, "DSN", 3, value.data());
    if (value[0] == 0)
        return CLI_OK;
    return cli_dsn_read(dbc, &dbc->settings, value.data(), SQL_NTS);
}

// Order of work: check the arguments, read the data source or file the string names, parse the
// string itself, then loop over prompt, completeness check and connect. At the end the settings
// are written to a file if the string asked for it.
SQLRETURN driver_connect_worker(cli_dbc *dbc, void *window, const cli_char *in, int32_t in_len, cli_char *out,
                                int32_t out_max, SQLSMALLINT *out_len, int32_t completion, int32_t *warn)
{
    // The accepted values run from SQL_DRIVER_NOPROMPT (0) to SQL_DRIVER_COMPLETE_REQUIRED (3),
    // with COMPLETE (1) and PROMPT (2) between them.
    if (completion < SQL_DRIVER_NOPROMPT || completion > SQL_DRIVER_COMPLETE_REQUIRED)
        return cli_post_error(&dbc->h, CLI_E_COMPLETION, warn);
    std::vector<cli_char> work;
    int32_t length = 0;
    if (string_input(dbc, in, in_len, out_max, work, &length, warn) != CLI_OK)
        return CLI_ERROR;
    // Clears the copied string on every return path, of which there are many below. It is declared
    // after work and so destroyed before it, while the memory is still owned.
    struct wipe_guard {
        std::vector<cli_char> &w;
        ~wipe_guard() { wipe(w.data(), w.size() * sizeof(cli_char)); }
    } guard{work};
    cli_connattrs *s = &dbc->settings;
    const std::string narrow = length > 0 ? cli_text_narrow(work.data(), length) : std::string();
    // Skipped when the settings already hold a data source name, so that source isn't read a
    // second time.
    if (s->dsn[0] == 0 && length > 0) {
        if (cli_connstr_uses_dsn(work.data(), length) == 1) {
            if (string_dsn(dbc, work.data(), length) != CLI_OK)
                return CLI_ERROR;
        } else {
            // These two defaults apply only to a string that doesn't use a data source and doesn't
            // mention the keyword. They are set before the file is opened and the string parsed,
            // so both still run after them.
            if (narrow.find("FETCHBUFFERSIZE") == std::string::npos)
                s->fetch_buffer_size = 4096;
            if (narrow.find("OPTIMIZEAUTOCOMMIT") == std::string::npos)
                s->optimize_autocommit = 1;
            if (cli_filedsn_open(dbc, work.data(), length, completion, warn) != CLI_OK)
                return CLI_ERROR;
        }
    }
    // Parsed after the data source or file, so the string is applied to settings that already hold
    // their values.
    if (length > 0 && cli_connstr_parse(&dbc->h, s, work.data(), length, warn) != CLI_OK)
        return CLI_ERROR;
    // Without a window no sheet can be shown, so even SQL_DRIVER_PROMPT then behaves like a
    // connect without prompting.
    const bool prompting = window != nullptr && completion != SQL_DRIVER_NOPROMPT;
    // SQL_DRIVER_PROMPT shows the sheet at once. The two COMPLETE forms show it first only if a
    // required setting is missing; otherwise a connect is tried silently and the sheet appears
    // only if that fails.
    bool show_sheet = prompting && (completion == SQL_DRIVER_PROMPT || cli_kw_missing(dbc, cli_kwmask_required(s)) != 0);
    bool shown = false;
    const bool saving = cli_connstr_names(work.data(), length, "SAVEFILE") != 0;
    SQLRETURN rc = CLI_ERROR;
    // Without prompting this makes a single attempt. With it, the loop ends when a connect
    // succeeds or when the sheet returns anything but CLI_OK.
    for (;;) {
        if (show_sheet) {
            if (const SQLRETURN asked = cli_connect_prompt(dbc, window, warn); asked != CLI_OK)
                return asked;
            shown = true;
        }
        // Worked out again on each pass, because the mask depends on the settings and the sheet
        // may have changed them.
        const uint32_t required = cli_kwmask_required(s);
        // A connection saved to a file names every setting it has but the password.
        if (saving)
            s->present = required | cli_kwmask_optional();
        if (cli_kw_missing(dbc, required) != 0) {
            (void)cli_post_error_sec(&dbc->h, CLI_E_LOCK, CLI_E_INCOMPLETE_SEC, warn);
        } else {
            locale_defaults(s);
            if (cli_connect_session(dbc, warn) == CLI_OK) {
                // A warning result also leaves the loop: the session is open and the caller gets
                // that code.
                rc = output_string(dbc, out, out_max, out_len, 0, warn);
                if (rc != CLI_ERROR)
                    break;
            }
        }
        if (!prompting)
            return CLI_ERROR;
        // With prompting, the sheet is shown again after the failure's message.
        if (shown)
            cli_connect_prompt_error(dbc, window);
        // Errors of the failed attempt are dropped so that they don't remain on the handle if the
        // next attempt succeeds. The message has to be shown before this.
        cli_diag_clear(&dbc->h);
        show_sheet = true;
    }
    if (!saving || length == 0 || rc == CLI_ERROR)
        return rc;
    // The file gets the whole output string, also when the caller's buffer took less or none.
    std::vector<cli_char> whole(CLI_CONNSTR_MAX * 2 + 1, 0);
    int32_t whole_len = 0;
    (void)cli_connstr_build(nullptr, s, whole.data(), static_cast<int32_t>(whole.size()), &whole_len, 0, nullptr);
    // The original string is passed along with the built one. A result other than CLI_OK from the
    // save replaces the connect's own.
    const SQLRETURN saved = cli_filedsn_save(dbc, work.data(), length, whole.data(), SQL_NTS, completion, warn);
    wipe(whole.data(), whole.size() * sizeof(cli_char));
    return saved != CLI_OK ? saved : rc;
}

// Each call adds what its string supplies to dbc->settings, which nothing here resets between
// calls. While something is missing it answers SQL_NEED_DATA with the string to complete; once
// nothing is, it connects and returns the finished string.
SQLRETURN browse_connect_worker(cli_dbc *dbc, const cli_char *in, int32_t in_len, cli_char *out, int32_t out_max,
                                SQLSMALLINT *out_len, int32_t *warn)
{
    std::vector<cli_char> work;
    int32_t length = 0;
    if (string_input(dbc, in, in_len, out_max, work, &length, warn) != CLI_OK)
        return CLI_ERROR;
    struct wipe_guard {
        std::vector<cli_char> &w;
        ~wipe_guard() { wipe(w.data(), w.size() * sizeof(cli_char)); }
    } guard{work};
    cli_connattrs *s = &dbc->settings;
    // On a follow-up call the name is normally already in the settings, so the data source isn't
    // read over values gathered since.
    if (s->dsn[0] == 0 && length > 0 && string_dsn(dbc, work.data(), length) != CLI_OK)
        return CLI_ERROR;
    if (length > 0 && cli_connstr_parse(&dbc->h, s, work.data(), length, warn) != CLI_OK)
        return CLI_ERROR;
    // Settings still missing: the application is told which, in the browse form, and calls
    // again with them.
    if (cli_kw_missing(dbc, cli_kwmask_login()) != 0 || cli_kw_missing(dbc, cli_kwmask_network()) != 0 ||
        (s->no_database == 0 && cli_kw_missing(dbc, cli_kwmask_database()) != 0)) {
        // With no usable buffer the string is still built, with null handle and buffer, just to
        // learn its length for the caller.
        int32_t needed = 0;
        if (out != nullptr && out_max > 0)
            (void)cli_connstr_build(&dbc->h, s, out, out_max, &needed, 1, warn);
        else
            (void)cli_connstr_build(nullptr, s, nullptr, 0, &needed, 1, nullptr);
        if (out_len != nullptr)
            *out_len = static_cast<SQLSMALLINT>(needed);
        return SQL_NEED_DATA;
    }
    locale_defaults(s);
    if (cli_connect_session(dbc, warn) != CLI_OK)
        return CLI_ERROR;
    return output_string(dbc, out, out_max, out_len, 1, warn);
}

#if defined(CLI_WIDE)
// A narrow text of the application as UTF-16 (length -3: terminated).
std::vector<SQLWCHAR> widened(const SQLCHAR *text, int32_t length)
{
    std::vector<SQLWCHAR> out;
    if (text == nullptr)
        return out;
    // A length other than SQL_NTS is cast to size_t, so callers must have turned away other
    // negative values beforehand.
    const size_t n = length == SQL_NTS ? std::strlen(reinterpret_cast<const char *>(text)) : static_cast<size_t>(length);
    std::string copy(reinterpret_cast<const char *>(text), n);
    // n bytes of UTF-8 never need more than n UTF-16 units: a two-byte letter becomes one unit and
    // a four-byte character two. One more element holds the terminator.
    out.assign(n + 1, 0);
    cli_utf8_to_utf16(copy.c_str(), out.data(), out.size(), nullptr, true);
    wipe(copy.data(), copy.size());
    return out;
}

void wipe_vector(std::vector<SQLWCHAR> &v) { wipe(v.data(), v.size() * sizeof(SQLWCHAR)); }

// The wide output back to the caller's narrow buffer: the reported length when it is
// below the buffer's, else the buffer less one, and a terminator.
void narrowed(const std::vector<SQLWCHAR> &wide, SQLSMALLINT reported, SQLCHAR *out, int32_t out_max)
{
    // Nothing can be written here, not even a terminator, which needs at least one byte.
    if (out == nullptr || out_max <= 0)
        return;
    std::string text;
    cli_utf16_to_utf8(wide.data(), SQL_NTS, text, true);
    // With out_max 10, a reported length of 5 gives 5 and one of 25 gives 9, leaving room for the
    // terminator in out[9].
    size_t n = reported < out_max ? static_cast<size_t>(reported < 0 ? 0 : reported) : static_cast<size_t>(out_max - 1);
    // The reported length can exceed the converted text, because the wide buffer is capped below
    // what a large caller buffer would take. Without this the copy would read past the end of
    // text.
    if (n > text.size())
        n = text.size();
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    wipe(text.data(), text.size());
}
#endif

} // namespace

// ---- SQLConnect -------------------------------------------------------------------------

namespace {

// Shared frame of the SQLConnect forms: enter, run the worker only if that succeeded, and leave in
// either case. warn is carried through all three steps.
SQLRETURN connect_entry(void *handle, int32_t marker, const cli_char *dsn, int32_t dsn_len, const cli_char *uid,
                        int32_t uid_len, const cli_char *pwd, int32_t pwd_len)
{
    int32_t warn = 0;
    SQLRETURN rc = connect_enter(handle, marker, &warn);
    if (rc == CLI_OK)
        rc = connect_worker(static_cast<cli_dbc *>(handle), dsn, dsn_len, uid, uid_len, pwd, pwd_len, &warn);
    return connect_leave(handle, rc, warn);
}

// The same enter, work and leave frame for the SQLDriverConnect forms. The worker's result passes
// through connect_leave, so the code returned there is the one the application sees.
SQLRETURN driver_connect_entry(void *handle, int32_t marker, void *window, const cli_char *in, int32_t in_len,
                               cli_char *out, int32_t out_max, SQLSMALLINT *out_len, int32_t completion)
{
    int32_t warn = 0;
    SQLRETURN rc = connect_enter(handle, marker, &warn);
    if (rc == CLI_OK)
        rc = driver_connect_worker(static_cast<cli_dbc *>(handle), window, in, in_len, out, out_max, out_len,
                                   completion, &warn);
    return connect_leave(handle, rc, warn);
}

SQLRETURN browse_connect_entry(void *handle, int32_t marker, const cli_char *in, int32_t in_len, cli_char *out,
                               int32_t out_max, SQLSMALLINT *out_len)
{
    int32_t warn = 0;
    SQLRETURN rc = connect_enter(handle, marker, &warn);
    if (rc == CLI_OK)
        rc = browse_connect_worker(static_cast<cli_dbc *>(handle), in, in_len, out, out_max, out_len, &warn);
    return connect_leave(handle, rc, warn);
}

} // namespace

#if defined(CLI_WIDE)

CLI_API SQLRETURN SQLConnectW(SQLHDBC dbc, SQLWCHAR *dsn, SQLSMALLINT dsn_len, SQLWCHAR *uid, SQLSMALLINT uid_len,
                              SQLWCHAR *pwd, SQLSMALLINT pwd_len)
{
    return connect_entry(dbc, marker_wide, dsn, dsn_len, uid, uid_len, pwd, pwd_len);
}

CLI_API SQLRETURN SQLConnect(SQLHDBC dbc, SQLCHAR *dsn, SQLSMALLINT dsn_len, SQLCHAR *uid, SQLSMALLINT uid_len,
                             SQLCHAR *pwd, SQLSMALLINT pwd_len)
{
    // Checked before widening, which would otherwise turn a length such as -1 into a huge unsigned
    // size.
    if (bad_length(dsn_len) || bad_length(uid_len) || bad_length(pwd_len))
        return CLI_ERROR;
    std::vector<SQLWCHAR> wdsn = widened(dsn, dsn_len);
    std::vector<SQLWCHAR> wuid = widened(uid, uid_len);
    std::vector<SQLWCHAR> wpwd = widened(pwd, pwd_len);
    // Lengths are counted again on the wide text, since the byte lengths no longer fit: four UTF-8
    // bytes holding three letters become three units. A null argument stays null, which differs
    // from a pointer to an empty vector.
    const SQLRETURN rc = connect_entry(dbc, marker_converted, dsn != nullptr ? wdsn.data() : nullptr,
                                       dsn != nullptr ? cli_wlen(wdsn.data()) : 0, uid != nullptr ? wuid.data() : nullptr,
                                       uid != nullptr ? cli_wlen(wuid.data()) : 0, pwd != nullptr ? wpwd.data() : nullptr,
                                       pwd != nullptr ? cli_wlen(wpwd.data()) : 0);
    wipe_vector(wpwd);
    return rc;
}

CLI_API SQLRETURN SQLDriverConnectW(SQLHDBC dbc, SQLHWND window, SQLWCHAR *in, SQLSMALLINT in_len, SQLWCHAR *out,
                                    SQLSMALLINT out_max, SQLSMALLINT *out_len, SQLUSMALLINT completion)
{
    return driver_connect_entry(dbc, marker_wide, window, in, in_len, out, out_max, out_len, completion);
}

CLI_API SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR *in, SQLSMALLINT in_len, SQLCHAR *out,
                                   SQLSMALLINT out_max, SQLSMALLINT *out_len, SQLUSMALLINT completion)
{
    // Bad lengths are told by the wide form, which sees them unchanged.
    if (bad_length(in_len) || out_max < 0)
        return driver_connect_entry(dbc, marker_converted, window, nullptr, in_len, nullptr, out_max, out_len,
                                    completion);
    std::vector<SQLWCHAR> win = widened(in, in_len);
    std::vector<SQLWCHAR> wout(narrow_driver_out + 1, 0);
    // A caller buffer of 4000 is offered to the worker as 1024, one of 200 as 200.
    const int32_t wide_max = out_max < narrow_driver_out ? out_max : narrow_driver_out;
    SQLSMALLINT reported = 0;
    // The wide buffer is passed even when the caller gave no output buffer; narrowed then skips
    // the copy.
    const SQLRETURN rc =
        driver_connect_entry(dbc, marker_converted, window, in != nullptr ? win.data() : nullptr,
                             in != nullptr ? cli_wlen(win.data()) : 0, wout.data(), wide_max, &reported, completion);
    if (rc != CLI_ERROR && out_len != nullptr) {
        narrowed(wout, reported, out, out_max);
        *out_len = reported;
    }
    wipe_vector(win);
    wipe_vector(wout);
    return rc;
}

CLI_API SQLRETURN SQLBrowseConnectW(SQLHDBC dbc, SQLWCHAR *in, SQLSMALLINT in_len, SQLWCHAR *out, SQLSMALLINT out_max,
                                    SQLSMALLINT *out_len)
{
    return browse_connect_entry(dbc, marker_wide, in, in_len, out, out_max, out_len);
}

CLI_API SQLRETURN SQLBrowseConnect(SQLHDBC dbc, SQLCHAR *in, SQLSMALLINT in_len, SQLCHAR *out, SQLSMALLINT out_max,
                                   SQLSMALLINT *out_len)
{
    // As in SQLDriverConnect, a bad length goes on unchanged with null texts. string_input refuses
    // it before looking at the text, so the error is posted on the connection.
    if (bad_length(in_len) || out_max < 0)
        return browse_connect_entry(dbc, marker_converted, nullptr, in_len, nullptr, out_max, out_len);
    std::vector<SQLWCHAR> win = widened(in, in_len);
    std::vector<SQLWCHAR> wout(narrow_browse_out + 1, 0);
    const int32_t wide_max = out_max < narrow_browse_out ? out_max : narrow_browse_out;
    SQLSMALLINT reported = 0;
    const SQLRETURN rc = browse_connect_entry(dbc, marker_converted, in != nullptr ? win.data() : nullptr,
                                              in != nullptr ? cli_wlen(win.data()) : 0, wout.data(), wide_max,
                                              &reported);
    // SQL_NEED_DATA passes this test too, so the string naming the missing settings reaches a
    // narrow application just as a finished one does.
    if (rc != CLI_ERROR && out_len != nullptr) {
        narrowed(wout, reported, out, out_max);
        *out_len = reported;
    }
    // Both buffers may hold a password, the input as given and the output as built, so they are
    // cleared whatever the result.
    wipe_vector(win);
    wipe_vector(wout);
    return rc;
}

#else

CLI_API SQLRETURN SQLConnect(SQLHDBC dbc, SQLCHAR *dsn, SQLSMALLINT dsn_len, SQLCHAR *uid, SQLSMALLINT uid_len,
                             SQLCHAR *pwd, SQLSMALLINT pwd_len)
{
    // In this build the application's text is already in the worker's character type, so it goes
    // straight through without conversion or an intermediate buffer.
    return connect_entry(dbc, marker_narrow, dsn, dsn_len, uid, uid_len, pwd, pwd_len);
}

CLI_API SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR *in, SQLSMALLINT in_len, SQLCHAR *out,
                                   SQLSMALLINT out_max, SQLSMALLINT *out_len, SQLUSMALLINT completion)
{
    return driver_connect_entry(dbc, marker_narrow, window, in, in_len, out, out_max, out_len, completion);
}

CLI_API SQLRETURN SQLBrowseConnect(SQLHDBC dbc, SQLCHAR *in, SQLSMALLINT in_len, SQLCHAR *out, SQLSMALLINT out_max,
                                   SQLSMALLINT *out_len)
{
    return browse_connect_entry(dbc, marker_narrow, in, in_len, out, out_max, out_len);
}

#endif
