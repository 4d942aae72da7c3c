// SQLGetInfo: the driver's answers about itself and its connection, fixed ones from a table
// and those that depend on the server's version, the connection's settings and the
// application's ODBC behaviour.  The wide build answers in SQLGetInfoW and its narrow form
// converts the character answers; the narrow build's SQLGetInfo answers in narrow text.
#include "session.h"

#include "dsn.h"
#include "wide_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers an information request in one path for both builds: info_entry checks the handle,
// get_info looks the type up in a table built once, and the row's kind decides how the answer is
// made and how wide the write is. Rows marked dynamic carry no answer; dynamic_answer computes one
// from the connection and replaces the kind with u16, u32 or text before anything is written.
// Texts are kept in UTF-8 until put_text, which alone knows the build's character width. In the
// wide build the narrow entry runs the same path into a temporary wide buffer and converts the
// result.
enum class kind : uint8_t { u16, u32, text, nothing, dynamic };

// One row of the table. The number counts only for u16 and u32 and the text only for the text
// kind; the text is not owned, so it must point at something that lives as long as the table, as
// the string literals do.
struct answer {
    uint16_t type;
    kind k;
    uint32_t value;
    const char *text;
};

#if defined(CLI_WIDE)
constexpr const char *driver_name = "odbcdrvW.dll";
// The blanks at both ends belong to the answer: put_text copies them and counts them, so this text
// is 21 characters long.
constexpr const char *driver_version = " 3.80.0000 2.70.TC1  ";
#else
constexpr const char *driver_name = "odbcdrv.dll";
constexpr const char *driver_version = " 3.34.0000 2.70.TC1  ";
#endif

// Makers that keep kind and payload in step, so a row cannot pair a number with the text kind or
// the reverse.
constexpr answer t(uint16_t type, const char *text) { return {type, kind::text, 0, text}; }
constexpr answer s16(uint16_t type, uint32_t v) { return {type, kind::u16, v, nullptr}; }
constexpr answer s32(uint16_t type, uint32_t v) { return {type, kind::u32, v, nullptr}; }
constexpr answer dyn(uint16_t type) { return {type, kind::dynamic, 0, nullptr}; }
constexpr answer none(uint16_t type) { return {type, kind::nothing, 0, nullptr}; }

// The rows are built on the first call and never change afterwards, so the pointers find hands out
// stay valid. A type without a row is refused by get_info, even if dynamic_answer has a case for
// it; a new dynamic type therefore needs both.
const std::vector<answer> &table()
{
    static const std::vector<answer> rows = [] {
        std::vector<answer> r = {
            dyn(SQL_DATA_SOURCE_NAME), t(SQL_DRIVER_NAME, driver_name), t(SQL_DRIVER_VER, driver_version),
            dyn(SQL_SERVER_NAME), t(SQL_SEARCH_PATTERN_ESCAPE, "\\"), dyn(SQL_DATABASE_NAME),
            t(SQL_DBMS_NAME, "Velmorta"), dyn(SQL_DBMS_VER), t(SQL_IDENTIFIER_QUOTE_CHAR, " "),
            t(SQL_OWNER_TERM, "Owner"), t(SQL_PROCEDURE_TERM, "Procedure"), t(SQL_QUALIFIER_NAME_SEPARATOR, ":"),
            t(SQL_QUALIFIER_TERM, "Database"), t(SQL_TABLE_TERM, "Table"), dyn(SQL_USER_NAME),
            t(SQL_DRIVER_ODBC_VER, "03.00"), t(1012, "ROWID"), t(1016, "_0123456789"), t(1019, "_0123456789"),
            t(1023, "FOR UPDATE OF"), t(SQL_XOPEN_CLI_YEAR, "1995"),
            // Handles, the ODBC version and the library handle: the driver manager's own.
            none(SQL_DRIVER_HENV), none(SQL_DRIVER_HDBC), none(SQL_DRIVER_HSTMT), none(SQL_ODBC_VER),
            none(SQL_DRIVER_HLIB), none(SQL_DRIVER_HDESC),
            // Answers of the connection.
            dyn(SQL_MAX_COLUMN_NAME_LEN), dyn(SQL_MAX_CURSOR_NAME_LEN), dyn(SQL_MAX_PROCEDURE_NAME_LEN),
            dyn(SQL_MAX_QUALIFIER_NAME_LEN), dyn(SQL_MAX_TABLE_NAME_LEN), dyn(SQL_MAX_OWNER_NAME_LEN),
            dyn(SQL_MAX_USER_NAME_LEN), dyn(SQL_MAX_IDENTIFIER_LEN), dyn(SQL_CURSOR_COMMIT_BEHAVIOR),
            dyn(SQL_CURSOR_ROLLBACK_BEHAVIOR), dyn(SQL_TXN_CAPABLE), dyn(SQL_QUOTED_IDENTIFIER_CASE),
            dyn(SQL_STRING_FUNCTIONS), dyn(SQL_SYSTEM_FUNCTIONS), dyn(SQL_TIMEDATE_FUNCTIONS),
            dyn(SQL_FETCH_DIRECTION), dyn(SQL_SCROLL_OPTIONS), dyn(SQL_STATIC_CURSOR_ATTRIBUTES1),
            s16(SQL_MAX_COLUMNS_IN_INDEX, 16), s16(2250, 596), s16(2251, 72), s16(2252, 644),
            s32(SQL_NUMERIC_FUNCTIONS, 0xD8ED5F), s32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 0x11E01),
            s32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 0x880), s32(SQL_AGGREGATE_FUNCTIONS, 64),
            s32(SQL_SQL92_REVOKE, 96), s32(SQL_OJ_CAPABILITIES, 107), s32(SQL_MAX_INDEX_SIZE, 255),
            s32(SQL_MAX_ROW_SIZE, 32767), s32(SQL_GETDATA_EXTENSIONS, 15), s32(SQL_POS_OPERATIONS, 30),
        };
        // From here on the types are grouped by their answer. A type must stand in the group of
        // the right width, because get_info writes two bytes for s16 and four for s32 into the
        // caller's variable without asking its size.
        for (uint16_t ty : {89, 94, 10004, 1011, 1013, 1014, 1015, 1018})
            r.push_back(t(ty, ""));
        for (uint16_t ty : {19, 20, 21, 38, 90, 111, 113, 10003})
            r.push_back(t(ty, "Y"));
        for (uint16_t ty : {11, 25, 27, 36, 37, 73, 87, 103, 10002})
            r.push_back(t(ty, "N"));
        for (uint16_t ty : {0, 1, 22, 84, 97, 99, 100, 101, 106, 116, 1022, 1026})
            r.push_back(s16(ty, 0));
        for (uint16_t ty : {9, 12, 15, 75, 85, 114})
            r.push_back(s16(ty, 1));
        for (uint16_t ty : {28, 74, 88, 1021, 1024})
            r.push_back(s16(ty, 2));
        // Types answered by a four-byte zero; the two-byte zeros are in the s16 group above. The
        // ranges that follow include both ends, so 53 to 71 adds nineteen types.
        std::vector<uint16_t> zero32 = {48,  82,  83,  105, 108, 109, 110, 112, 117,   133,   142,
                                        144, 145, 149, 150, 151, 168, 10021, 10022, 1025};
        for (uint16_t ty = 53; ty <= 71; ++ty)
            zero32.push_back(ty);
        for (uint16_t ty = 119; ty <= 131; ++ty)
            zero32.push_back(ty);
        // The gap after 131 is deliberate in effect: 132 and 134 have nonzero answers in by_value,
        // and 133 is already in the list above.
        for (uint16_t ty = 136; ty <= 140; ++ty)
            zero32.push_back(ty);
        for (uint16_t ty = 155; ty <= 161; ++ty)
            zero32.push_back(ty);
        for (uint16_t ty = 163; ty <= 165; ++ty)
            zero32.push_back(ty);
        for (uint16_t ty : zero32)
            r.push_back(s32(ty, 0));
        // Each entry is a value followed by the types it answers, so {2, {26, 153}} makes two rows
        // that both give 2.
        const std::vector<std::pair<uint32_t, std::vector<uint16_t>>> by_value = {
            {1, {78, 92, 118, 132, 152, 10001}}, {2, {26, 153}},  {3, {43, 96, 134, 148, 154, 166, 170}},
            {7, {80, 141, 143, 172}},              {11, {72, 86}}, {31, {91, 95}},
        };
        for (const auto &[v, types] : by_value)
            for (uint16_t ty : types)
                r.push_back(s32(ty, v));
        return r;
    }();
    return rows;
}

// Gives the first row that matches, or null for an unknown type. If a type were entered twice, the
// earlier row would win and the later one would have no effect.
const answer *find(SQLUSMALLINT type)
{
    for (const answer &a : table())
        if (a.type == type)
            return &a;
    return nullptr;
}

// Long identifiers: a server of 9.00 or later that accepts them.
bool long_identifiers(const cli_dbc *dbc)
{
    // The connection information can be absent, so it is tested before its capability bits are
    // read; without it the short limits apply.
    return dbc->server_version >= 900 && dbc->conninfo != nullptr && (dbc->conninfo->capabilities & 0x200) != 0;
}

// The functions of the newer servers: 7.30 to 7.99, and 9.20 on.
bool new_functions(const cli_dbc *dbc)
{
    // Versions are the major number times 100 plus the minor. The range has a hole: 731 and 920
    // qualify, while 810 and 910 do not.
    return (dbc->server_version >= 730 && dbc->server_version <= 799) || dbc->server_version >= 920;
}

// The server's version text as "%02d.%02d.0000 %s", from its first digit.
std::string dbms_version(const char *text)
{
    // Skips any words before the number. A text without a digit leaves p at the terminator, the
    // scan then reads nothing, and the text is returned unchanged.
    const char *p = text;
    while (*p != '\0' && std::isdigit(static_cast<unsigned char>(*p)) == 0)
        ++p;
    int major = 0;
    int minor = 0;
    char rest[96] = {};
    // Two numbers are enough, the third part is optional and ends at the first blank. "Version
    // 9.40.UC2 x" gives major 9, minor 40 and rest "UC2", hence "09.40.0000 UC2"; a bare "9.40"
    // gives "09.40.0000" with a blank after it. The width 95 leaves room for the terminator in
    // rest.
    if (std::sscanf(p, "%d.%d.%95s", &major, &minor, rest) < 2)
        return text;
    char out[128];
    std::snprintf(out, sizeof out, "%02d.%02d.0000 %s", major, minor, rest);
    return out;
}

// The answer on its way to the caller. Unlike a table row it owns its text, since a computed text
// such as the server's version has no literal behind it.
struct value {
    kind k = kind::nothing;
    uint32_t number = 0;
    std::string text;
};

// The answer of a connection-dependent type; -1 with the error posted.
SQLRETURN dynamic_answer(cli_dbc *dbc, SQLUSMALLINT type, value *out, int32_t *warn)
{
    const cli_connattrs &s = dbc->settings;
    const bool odbc3 = cli_is_odbc3(&dbc->h) != 0;
    const bool scroll = s.scrollable_cursors != 0;
    // The three helpers set the kind along with the answer and return CLI_OK, so a case can finish
    // in one return. The kind has to be set here because get_info enters with the kind still
    // dynamic.
    auto u16 = [&](uint32_t v) {
        out->k = kind::u16;
        out->number = v;
        return CLI_OK;
    };
    auto u32 = [&](uint32_t v) {
        out->k = kind::u32;
        out->number = v;
        return CLI_OK;
    };
    auto text = [&](std::string v) {
        out->k = kind::text;
        out->text = std::move(v);
        return CLI_OK;
    };
    switch (type) {
    case SQL_DATA_SOURCE_NAME: return text(cli_text_narrow(s.dsn));
    case SQL_SERVER_NAME: return text(cli_text_narrow(s.server));
    case SQL_DATABASE_NAME: return text(cli_text_narrow(s.database));
    case SQL_USER_NAME: return text(cli_text_narrow(s.uid));
    case SQL_DBMS_VER:
        // Only a session can ask the server.
        if (cli_get_state(&dbc->h) < CLI_DBC_CONNECTED || dbc->msgbuf == nullptr)
            return cli_post_error(&dbc->h, CLI_E_NOT_OPEN, warn);
        // The server is asked only while the connection holds no version text yet; later calls
        // reuse the stored one. A request that ends with CLI_INFO still counts as answered.
        if (dbc->server_info.text[0] == '\0') {
            if (const SQLRETURN rc = cli_info_request(dbc, warn); rc != CLI_OK && rc != CLI_INFO)
                return CLI_ERROR;
        }
        return text(dbms_version(dbc->server_info.text));
    // These limits share one answer: 128 when long_identifiers holds, else 18. The owner, user and
    // identifier limits below come from the connection's own fields instead.
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_QUALIFIER_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN: return u16(long_identifiers(dbc) ? 128 : 18);
    case SQL_MAX_OWNER_NAME_LEN:
    case SQL_MAX_USER_NAME_LEN: return u16(static_cast<uint32_t>(dbc->owner_width));
    case SQL_MAX_IDENTIFIER_LEN: return u16(static_cast<uint32_t>(dbc->ident_limit));
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    // Commit and rollback are answered alike, from the one setting.
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: return u16(s.cursor_behavior == 2 ? SQL_CB_PRESERVE : SQL_CB_CLOSE);
    case SQL_TXN_CAPABLE: return u16(dbc->db_has_transactions != 0 ? SQL_TC_DDL_COMMIT : SQL_TC_NONE);
    case SQL_QUOTED_IDENTIFIER_CASE: return u16(dbc->delimident != 0 ? SQL_IC_SENSITIVE : SQL_IC_LOWER);
    case SQL_STRING_FUNCTIONS: {
        // The base bits hold for every server. The ODBC 3 bits are added only together with the
        // newer functions: 0x419 becomes 0x1F5D on a newer server and 0x701F5D when the
        // application is ODBC 3 as well.
        uint32_t v = 0x419;
        if (new_functions(dbc))
            v |= 0x1B44 | (odbc3 ? 0x700000u : 0u);
        return u32(v);
    }
    case SQL_SYSTEM_FUNCTIONS: return u32(new_functions(dbc) ? 7 : 3);
    case SQL_TIMEDATE_FUNCTIONS:
        // Here the two additions are independent, unlike the string functions: an ODBC 3
        // application on an older server gets 0xE032F, on a newer one 0xF832F.
        return u32(0x32Fu | (new_functions(dbc) ? 0x18000u : 0u) | (odbc3 ? 0xE0000u : 0u));
    case SQL_FETCH_DIRECTION: return u32(scroll ? 63 : 1);
    // The keyset setting matters only with scrollable cursors on; it adds the bit 2, turning 17
    // into 19.
    case SQL_SCROLL_OPTIONS: return u32(scroll ? (s.report_keyset_cursors != 0 ? 19 : 17) : 1);
    case SQL_STATIC_CURSOR_ATTRIBUTES1: return u32(scroll ? 0x11E47 : 0x1E01);
    default: return cli_post_error(&dbc->h, CLI_E_INFO_TYPE, warn);
    }
}

// A character answer into the buffer of `size` bytes: cut to fit with its terminator
// (warning 11003); the full length in characters (narrow texts) or bytes (wide).
SQLRETURN put_text(cli_dbc *dbc, const std::string &text, SQLPOINTER buffer, int32_t size, SQLSMALLINT *length,
                   int32_t *warn)
{
#if defined(CLI_WIDE)
    // UTF-8 of n bytes never needs more than n UTF-16 units, so the byte count plus a terminator
    // is enough room.
    std::vector<SQLWCHAR> wide(text.size() + 1, 0);
    int32_t units = 0;
    cli_utf8_to_utf16(text.c_str(), wide.data(), wide.size(), &units, true);
    const int32_t n = cli_wlen(wide.data());
    // The length is set before the text is cut or the buffer tested, so the caller learns the full
    // size even with a null buffer. "Owner" reports 5 when text_marker is 1 and 10 otherwise.
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(dbc->text_marker == 1 ? n : 2 * n);
    if (buffer == nullptr)
        return CLI_OK;
    auto *out = static_cast<SQLWCHAR *>(buffer);
    // The buffer size is in bytes, so an odd last byte goes unused. "Owner" needs room for 6
    // units: size 12 takes it whole, size 10 gives room 5 and leaves "Owne" with its terminator
    // and the warning.
    const int32_t room = size / 2;
    if (n < room) {
        std::memcpy(out, wide.data(), (static_cast<size_t>(n) + 1) * sizeof(SQLWCHAR));
        return CLI_OK;
    }
    // With no room for even a terminator nothing is written, yet the warning is still posted.
    if (room > 0) {
        std::memcpy(out, wide.data(), static_cast<size_t>(room - 1) * sizeof(SQLWCHAR));
        out[room - 1] = 0;
    }
#else
    const auto n = static_cast<int32_t>(text.size());
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(n);
    if (buffer == nullptr)
        return CLI_OK;
    auto *out = static_cast<char *>(buffer);
    // Strictly less, because the terminator needs a byte too: "Owner" fits in 6 bytes and is cut
    // to "Owne" in 5.
    if (n < size) {
        std::memcpy(out, text.c_str(), static_cast<size_t>(n) + 1);
        return CLI_OK;
    }
    if (size > 0) {
        std::memcpy(out, text.data(), static_cast<size_t>(size) - 1);
        out[size - 1] = 0;
    }
#endif
    return cli_post_error(&dbc->h, CLI_E_TEXT_CUT, warn);
}

SQLRETURN get_info(cli_dbc *dbc, SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT size, SQLSMALLINT *length,
                   int32_t *warn)
{
    // Diagnostics of the previous call are dropped first, so those left afterwards belong to this
    // one.
    cli_diag_clear(&dbc->h);
    if (type == SQL_ODBC_VER && cli_get_state(&dbc->h) == CLI_DBC_ALLOCATED)
        return cli_post_error(&dbc->h, CLI_E_NOT_OPEN, warn);
    // Checked for every type, including numeric ones, whose size is otherwise not looked at.
    if (size < 0)
        return cli_post_error(&dbc->h, CLI_E_LENGTH, warn);
    const answer *a = find(type);
    if (a == nullptr)
        return cli_post_error(&dbc->h, CLI_E_INFO_TYPE, warn);
    value v;
    v.k = a->k;
    v.number = a->value;
    if (a->k == kind::text)
        v.text = a->text;
    else if (a->k == kind::dynamic && dynamic_answer(dbc, type, &v, warn) != CLI_OK)
        return CLI_ERROR;
    // The kind is final here: a dynamic row has been given its real kind or has already returned
    // an error. What reaches the default is the nothing kind, which succeeds and leaves buffer and
    // length untouched.
    switch (v.k) {
    case kind::u16:
        if (buffer != nullptr)
            *static_cast<SQLUSMALLINT *>(buffer) = static_cast<SQLUSMALLINT>(v.number);
        if (length != nullptr)
            *length = 2;
        return CLI_OK;
    case kind::u32:
        if (buffer != nullptr)
            *static_cast<SQLUINTEGER *>(buffer) = v.number;
        if (length != nullptr)
            *length = 4;
        return CLI_OK;
    case kind::text: return put_text(dbc, v.text, buffer, size, length, warn);
    default: return CLI_OK;
    }
}

SQLRETURN info_entry(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT size, SQLSMALLINT *length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    // A bad handle must not be used as an object, so the exit gets null in that case; for other
    // failures it gets the handle.
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    rc = get_info(dbc, type, buffer, size, length, &warn);
    return cli_api_exit(&dbc->h, rc, warn);
}

} // namespace

#if defined(CLI_WIDE)

CLI_API SQLRETURN SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT size,
                              SQLSMALLINT *length)
{
    return info_entry(dbc, type, buffer, size, length);
}

CLI_API SQLRETURN SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT size,
                             SQLSMALLINT *length)
{
    const answer *a = find(type);
    // Dynamic rows do not tell their final kind, so those with character answers are named here.
    // The list must match the cases of dynamic_answer that return text; one left out would hand
    // UTF-16 to a narrow caller.
    const bool character = a != nullptr && (a->k == kind::text || type == SQL_DATA_SOURCE_NAME ||
                                            type == SQL_SERVER_NAME || type == SQL_DATABASE_NAME ||
                                            type == SQL_DBMS_VER || type == SQL_USER_NAME);
    // Numbers are the same in both forms and go straight through; a negative size is passed on so
    // that get_info posts its error, and never reaches the allocation below.
    if (!character || size < 0)
        return info_entry(handle, type, buffer, size, length);
    // Twice the buffer's length in bytes: as many characters as the caller has bytes.
    std::vector<SQLWCHAR> wide(static_cast<size_t>(size) + 1, 0);
    SQLSMALLINT wide_len = 0;
    // A caller with 6 bytes gets a wide buffer of 12. The size parameter is a signed 16-bit
    // number, so from 16384 bytes on the doubled value would overflow; it is held at 32766, the
    // largest even value that fits.
    const int32_t bytes = 2 * static_cast<int32_t>(size);
    const SQLRETURN rc = info_entry(handle, type, buffer != nullptr ? wide.data() : nullptr,
                                    static_cast<SQLSMALLINT>(std::min(bytes, 32766)), &wide_len);
    // On failure the caller's buffer and length stay as they were.
    if (rc == CLI_ERROR || rc == CLI_BADHANDLE)
        return rc;
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(wide_len / 2);
    if (buffer != nullptr && size > 0) {
        std::string text;
        cli_utf16_to_utf8(wide.data(), SQL_NTS, text, true);
        auto *out = static_cast<char *>(buffer);
        // The UTF-8 text can take more bytes than the wide text had units, so the copy is bounded
        // again by the caller's size, less the terminator.
        const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
        std::memcpy(out, text.data(), n);
        out[n] = 0;
    }
    return rc;
}

#else

CLI_API SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT size,
                             SQLSMALLINT *length)
{
    return info_entry(dbc, type, buffer, size, length);
}

#endif
