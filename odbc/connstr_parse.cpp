// Applying the pairs of a connection string to the settings record.
#include "dsn.h"

#include <cstring>
#include <string>

namespace {

// Applies a connection string to the settings: cli_connstr_parse takes pairs one at a time from
// cli_connstr_next_pair, finds the first entry of kw_words that matches the keyword, and runs its
// action, which as a rule sets a present bit and a field. A later pair overwrites an earlier one
// for the same setting. An unknown keyword only warns, while a refused value ends the parse with
// the earlier pairs already applied. A stored password is unscrambled with the user name held at
// that moment, so a UID pair counts for it only when it comes before PWD.
enum kw_action : int {
    ACT_DSN, ACT_IGNORE, ACT_PWD, ACT_UID, ACT_DATABASE, ACT_HOST, ACT_SERVER, ACT_SERVICE, ACT_PROTOCOL,
    ACT_DRIVER, ACT_CLOC, ACT_DLOC, ACT_TDLL, ACT_TOPT, ACT_CONDB, ACT_XCL, ACT_VMB, ACT_CURB, ACT_OAC,
    ACT_OPTOFC, ACT_OPTIONS, ACT_DDFP, ACT_DESC, ACT_SCUR, ACT_ICUR, ACT_DNL, ACT_RKC, ACT_ODTYP, ACT_FBS
};

// One spelling of a keyword and its action. With exact set, the keyword must end where the word
// ends; "DB" needs this, since otherwise DB_LOCALE would match it first and be taken for the
// database name.
struct kw_word {
    const char *word;
    kw_action action;
    bool exact;
};

// Tested in this order; a keyword matches a word it begins with, so the first match wins.
constexpr kw_word kw_words[] = {
    {"DSN", ACT_DSN, false},
    {"FILEDSN", ACT_IGNORE, false}, {"SAVEFILE", ACT_IGNORE, false},
    {"PWD", ACT_PWD, false},
    {"UID", ACT_UID, false}, {"LOGONID", ACT_UID, false},
    {"DATABASE", ACT_DATABASE, false}, {"DB", ACT_DATABASE, true},
    {"HOST", ACT_HOST, false}, {"HOSTNAME", ACT_HOST, false},
    {"SERVER", ACT_SERVER, false}, {"SRVR", ACT_SERVER, false}, {"SERVERNAME", ACT_SERVER, false},
    {"SERVICE", ACT_SERVICE, false}, {"SERV", ACT_SERVICE, false},
    {"PROTOCOL", ACT_PROTOCOL, false}, {"PRO", ACT_PROTOCOL, false},
    {"DRIVER", ACT_DRIVER, false},
    {"CLIENT_LOCALE", ACT_CLOC, false}, {"CLOC", ACT_CLOC, false},
    {"DB_LOCALE", ACT_DLOC, false}, {"DLOC", ACT_DLOC, false},
    {"TRANSLATIONDLL", ACT_TDLL, false}, {"TDLL", ACT_TDLL, false},
    {"TRANSLATIONOPTION", ACT_TOPT, false}, {"TOPT", ACT_TOPT, false},
    {"CONNECTDATABASE", ACT_CONDB, false}, {"CONDB", ACT_CONDB, false},
    {"EXCLUSIVE", ACT_XCL, false}, {"XCL", ACT_XCL, false},
    {"VMBCHARLENEXACT", ACT_VMB, false}, {"VMB", ACT_VMB, false},
    {"CURSORBEHAVIOR", ACT_CURB, false}, {"CURB", ACT_CURB, false},
    {"OPTIMIZEAUTOCOMMIT", ACT_OAC, false}, {"OAC", ACT_OAC, false},
    {"OPTOFC", ACT_OPTOFC, false},
    {"OPTIONS", ACT_OPTIONS, false}, {"OPT", ACT_OPTIONS, false},
    {"DESCRIBEDECIMALFLO", ACT_DDFP, false}, {"DDFP", ACT_DDFP, false},
    {"DESCRIPTION", ACT_DESC, false}, {"DESC", ACT_DESC, false},
    {"ENABLESCROLLABLECURSORS", ACT_SCUR, false}, {"SCUR", ACT_SCUR, false},
    {"ENABLEINSERTCURSORS", ACT_ICUR, false}, {"ICUR", ACT_ICUR, false},
    {"DONOTUSELVARCHAR", ACT_DNL, false}, {"DNL", ACT_DNL, false},
    {"REPORTKEYSETCURSORS", ACT_RKC, false}, {"RKC", ACT_RKC, false},
    {"NEEDODBCTYPESONLY", ACT_ODTYP, false}, {"ODTYP", ACT_ODTYP, false},
    {"FETCHBUFFERSIZE", ACT_FBS, false}, {"FBS", ACT_FBS, false},
};

// The fetch buffer sizes a connection accepts.
constexpr int32_t fetch_buffer_min = 4096;
constexpr int32_t fetch_buffer_max = 32767;

// Folds only ASCII letters and leaves other characters alone, so the result does not depend on the
// locale.
cli_char upper(cli_char c) { return (c >= 'a' && c <= 'z') ? static_cast<cli_char>(c - 'a' + 'A') : c; }

// Tests whether the keyword begins with the word, ignoring the case of the keyword; the words in
// the table must therefore be upper case. "hostname" matches "HOST", while "HOS" fails at its
// terminator, so nothing is read past the end.
bool matches(const cli_char *kw, const kw_word &w)
{
    size_t i = 0;
    for (; w.word[i] != '\0'; ++i) {
        if (kw[i] == 0 || upper(kw[i]) != static_cast<unsigned char>(w.word[i]))
            return false;
    }
    return !w.exact || kw[i] == 0;
}

// Unlike matches, the whole value has to agree: "yes" equals "YES", but "YESX" does not. A shorter
// value fails at its terminator.
bool equals_word(const cli_char *value, const char *word)
{
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (upper(value[i]) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return value[i] == 0;
}

// Leading decimal digits with an optional sign; anything after them is ignored.
int32_t leading_int(const cli_char *v)
{
    size_t i = 0;
    bool negative = false;
    if (v[i] == '-' || v[i] == '+')
        negative = v[i++] == '-';
    int64_t n = 0;
    for (; v[i] >= '0' && v[i] <= '9'; ++i) {
        // Digits stop being added once n reaches 2^31, so n never exceeds 21474836479 and cannot
        // overflow 64 bits; the remaining digits are still stepped over.
        if (n < 0x80000000LL)
            n = n * 10 + (v[i] - '0');
    }
    if (negative)
        n = -n;
    // Out-of-range numbers are held to the 32-bit limits: "99999999999" gives 2147483647. A value
    // without leading digits gives 0.
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

// The plain password of a PWD value: a stored form ("EP ...") is unscrambled with the user
// name, any other value taken as it stands.
void take_password(cli_connattrs *s, const cli_char *value)
{
    // The scanner trims blanks at both ends, so a value of just "EP " arrives as "EP" and is taken
    // as a plain password.
    if (!(value[0] == 'E' && value[1] == 'P' && value[2] == ' ')) {
        CLI_SET(s->pwd, value, SQL_NTS);
        return;
    }
    std::string stored = cli_text_narrow(value);
    // Cut to the longest stored form that the password step handles.
    if (stored.size() > CLI_PWD_STORED_MAX)
        stored.resize(CLI_PWD_STORED_MAX);
    char plain[CLI_PWD_STORED_MAX + 1] = {};
    // Uses the user name already in the settings; direction 2 turns the stored form into plain
    // text.
    cli_dsn_password_xform(stored.data(), plain, cli_text_narrow(s->uid).c_str(), 2);
    CLI_SET_NARROW(s->pwd, plain);
    std::memset(plain, 0, sizeof plain);
}

// Posts 11060 together with the number that tells which values are accepted. Without a connection,
// the return code is the only sign.
SQLRETURN bad_value(cli_handle *conn, int32_t secondary, int32_t *warn)
{
    if (conn != nullptr)
        cli_post_error_sec(conn, CLI_E_BAD_VALUE, secondary, warn);
    return CLI_ERROR;
}

} // namespace

SQLRETURN cli_connstr_parse(cli_handle *conn, cli_connattrs *s, const cli_char *string, int32_t length, int32_t *warn)
{
    int32_t local_warn = 0;
    // Gives the posting calls a place to write when the caller wants no warning flag.
    if (warn == nullptr)
        warn = &local_warn;
    cli_char kw[CLI_CONNSTR_MAX + 1];
    cli_char v[CLI_CONNSTR_MAX + 1];
    cli_connstr_scan scan{};
    for (int32_t first = 1;; first = 0) {
        // The scan keeps a pointer into the caller's string, so the string must stay unchanged
        // during the loop. The end is recognized by the empty keyword, not by the return code.
        cli_connstr_next_pair(conn, &scan, string, length, kw, v, first);
        if (kw[0] == 0)
            return CLI_OK;
        const kw_word *hit = nullptr;
        // Stopping at the first hit matters: "OPTOFC" also begins with "OPT", and going on would
        // turn it into ACT_OPTIONS.
        for (const kw_word &w : kw_words) {
            if (matches(kw, w)) {
                hit = &w;
                break;
            }
        }
        if (hit == nullptr) {
            if (conn != nullptr)
                cli_post_error(conn, CLI_E_UNKNOWN_KEYWORD, warn);
            continue;
        }
        // Worked out for every pair, though only the numeric actions use it.
        const int32_t n = leading_int(v);
        switch (hit->action) {
        // Records only that a DSN was named; s->dsn keeps what it held.
        case ACT_DSN: s->present |= CLI_KW_DSN; break;
        case ACT_IGNORE: break;
        case ACT_PWD: s->present |= CLI_KW_PWD; take_password(s, v); break;
        case ACT_UID: s->present |= CLI_KW_UID; CLI_SET(s->uid, v, SQL_NTS); break;
        case ACT_DATABASE: s->present |= CLI_KW_DATABASE; CLI_SET(s->database, v, SQL_NTS); break;
        case ACT_HOST: s->present |= CLI_KW_HOST; CLI_SET(s->host, v, SQL_NTS); break;
        case ACT_SERVER: s->present |= CLI_KW_SERVER; CLI_SET(s->server, v, SQL_NTS); break;
        case ACT_SERVICE: s->present |= CLI_KW_SERVICE; CLI_SET(s->service, v, SQL_NTS); break;
        case ACT_PROTOCOL: s->present |= CLI_KW_PROTOCOL; CLI_SET(s->protocol, v, SQL_NTS); break;
        case ACT_DRIVER: s->present |= CLI_KW_DRIVER; CLI_SET(s->driver, v, SQL_NTS); break;
        case ACT_CLOC: s->present |= CLI_KW_CLIENT_LOCALE; CLI_SET(s->client_locale, v, SQL_NTS); break;
        case ACT_DLOC: s->present |= CLI_KW_DB_LOCALE; CLI_SET(s->db_locale, v, SQL_NTS); break;
        case ACT_TDLL: s->present |= CLI_KW_TRANSLATIONDLL; CLI_SET(s->translation_dll, v, SQL_NTS); break;
        case ACT_TOPT: s->present |= CLI_KW_TRANSLATIONOPTION; CLI_SET(s->translation_option, v, SQL_NTS); break;
        case ACT_CONDB:
            // The bit is set before the value is checked, so it stays set even when the value is
            // refused. The same holds for XCL and VMB.
            s->present |= CLI_KW_CONNECTDATABASE;
            // The field has the opposite sense of the keyword: "NO" sets no_database to 1.
            if (equals_word(v, "NO"))
                s->no_database = 1;
            else if (equals_word(v, "YES"))
                s->no_database = 0;
            else
                return bad_value(conn, CLI_E_YES_NO, warn);
            break;
        case ACT_XCL:
            s->present |= CLI_KW_EXCLUSIVE;
            if (equals_word(v, "NO"))
                s->exclusive = 0;
            else if (equals_word(v, "YES"))
                s->exclusive = 1;
            else
                return bad_value(conn, CLI_E_YES_NO, warn);
            break;
        case ACT_VMB:
            s->present |= CLI_KW_VMBCHARLENEXACT;
            // The one numeric keyword that refuses a value; the others fold theirs to a flag or
            // hold it to a range.
            if (n != 0 && n != 1)
                return bad_value(conn, CLI_E_ZERO_ONE, warn);
            s->exact_char_len = n;
            break;
        // 1 in the string is stored as 2 and anything else as 1; build_complete maps it back.
        case ACT_CURB: s->present |= CLI_KW_CURSORBEHAVIOR; s->cursor_behavior = n == 1 ? 2 : 1; break;
        // OAC, DDFP and ODTYP take any nonzero number as 1, whereas OPTOFC, SCUR, ICUR, DNL and
        // RKC take only 1. A value of 2 thus turns OAC on and OPTOFC off.
        case ACT_OAC: s->present |= CLI_KW_AUTOCOMMIT_OPT; s->optimize_autocommit = n != 0 ? 1 : 0; break;
        case ACT_OPTOFC: s->present |= CLI_KW_OPTOFC; s->optofc = n == 1 ? 1 : 0; break;
        case ACT_OPTIONS: s->present |= CLI_KW_OPTIONS; CLI_SET(s->options, v, SQL_NTS); break;
        case ACT_DDFP: s->present |= CLI_KW_DECIMALFLOAT; s->decimal_as_float = n != 0 ? 1 : 0; break;
        case ACT_DESC: s->present |= CLI_KW_DESCRIPTION; CLI_SET(s->description, v, SQL_NTS); break;
        case ACT_SCUR: s->present |= CLI_KW_SCROLLABLE; s->scrollable_cursors = n == 1 ? 1 : 0; break;
        case ACT_ICUR: s->present |= CLI_KW_INSERTCURSORS; s->insert_cursors = n == 1 ? 1 : 0; break;
        case ACT_DNL: s->present |= CLI_KW_NOLVARCHAR; s->no_lvarchar = n == 1 ? 1 : 0; break;
        case ACT_RKC: s->present |= CLI_KW_REPORTKEYSET; s->report_keyset_cursors = n == 1 ? 1 : 0; break;
        case ACT_ODTYP: s->present |= CLI_KW_ODBCTYPESONLY; s->odbc_types_only = n != 0 ? 1 : 0; break;
        case ACT_FBS:
            // The size of the fetch buffers: held to the range a connection accepts.
            s->present |= CLI_KW_FETCHBUFFERSIZE;
            // 1000 becomes 4096, 40000 becomes 32767 and 8192 stays as it is.
            s->fetch_buffer_size = n < fetch_buffer_min ? fetch_buffer_min : n > fetch_buffer_max ? fetch_buffer_max : n;
            // A changed size is only a warning, and the parse goes on with the adjusted value.
            if (s->fetch_buffer_size != n && conn != nullptr)
                cli_post_error(conn, CLI_E_OPTION_CHANGED, warn);
            break;
        }
    }
}
