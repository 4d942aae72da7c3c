// A tiny ODBC driver of the probe library's tests: fixed answers, and steps that fail on
// request.  Its connection text names what it does: API=n and SQL=n are the answers to the
// two conformance types, FAIL=connect or disconnect fails that step with SQL_ERROR.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The object behind an environment handle: SQLAllocHandle creates it and SQLFreeHandle deletes it.
struct probe_env {
    int version = SQL_OV_ODBC3;
};

// The object behind a connection handle. SQLDriverConnect keeps the whole connection text here so
// that SQLGetInfo and SQLDisconnect can look up their own keys later; until then the text is empty
// and each lookup finds nothing.
struct probe_dbc {
    std::string text;
    bool connected = false;
};

// Walks the parts between semicolons and returns what follows the key in the first part that
// matches; case and spaces count. With "DSN=probe;API=2;" and the key API, the first part ends at
// 9, the search goes on at 10, and "API=2" gives "2".
std::string value_of(const std::string &text, const std::string &key)
{
    // The equals sign belongs to the prefix, so a longer key that merely starts with this one does
    // not match.
    const std::string k = key + "=";
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(';', at);
        const std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.compare(0, k.size(), k) == 0)
            return part.substr(k.size());
        if (end == std::string::npos)
            break;
        // After a closing semicolon this equals the text's size, which ends the loop.
        at = end + 1;
    }
    // A missing key and a key with an empty value look the same to the caller.
    return "";
}

// Copies as much as fits and ends it with a zero byte, while length gets the full size. "Probe
// DBMS" with room 5 stores "Prob" and reports 10.
SQLRETURN put_text(const char *text, SQLPOINTER out, SQLSMALLINT room, SQLSMALLINT *length)
{
    const size_t n = std::strlen(text);
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(n);
    if (out != nullptr && room > 0) {
        // The check for room above zero comes first, because room - 1 would wrap to a huge size_t
        // at zero.
        const size_t m = n < static_cast<size_t>(room) - 1 ? n : static_cast<size_t>(room) - 1;
        std::memcpy(out, text, m);
        static_cast<char *>(out)[m] = '\0';
    }
    return SQL_SUCCESS;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE *out)
{
    if (out == nullptr)
        return SQL_ERROR;
    if (type == SQL_HANDLE_ENV)
        *out = new probe_env;
    else if (type == SQL_HANDLE_DBC)
        *out = new probe_dbc;
    else
        return SQL_ERROR;
    return SQL_SUCCESS;
}

// The type must be the one given at allocation: the handle is a void pointer, and the type alone
// picks the class to delete.
__attribute__((visibility("default"))) SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h)
{
    if (type == SQL_HANDLE_ENV) {
        delete static_cast<probe_env *>(h);
        return SQL_SUCCESS;
    }
    if (type == SQL_HANDLE_DBC) {
        delete static_cast<probe_dbc *>(h);
        return SQL_SUCCESS;
    }
    return SQL_ERROR;
}

__attribute__((visibility("default"))) SQLRETURN SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR *in, SQLSMALLINT in_len,
                                                                  SQLCHAR *out, SQLSMALLINT room, SQLSMALLINT *length,
                                                                  SQLUSMALLINT)
{
    auto *d = static_cast<probe_dbc *>(h);
    // The text is stored before the FAIL test, which reads it from here. A length other than
    // SQL_NTS is taken as a count of bytes.
    d->text = in_len == SQL_NTS ? std::string(reinterpret_cast<char *>(in))
                                : std::string(reinterpret_cast<char *>(in), static_cast<size_t>(in_len));
    if (value_of(d->text, "FAIL") == "connect")
        return SQL_ERROR;
    d->connected = true;
    return put_text(d->text.c_str(), out, room, length);
}

__attribute__((visibility("default"))) SQLRETURN SQLDisconnect(SQLHDBC h)
{
    auto *d = static_cast<probe_dbc *>(h);
    if (value_of(d->text, "FAIL") == "disconnect")
        return SQL_ERROR;
    d->connected = false;
    return SQL_SUCCESS;
}

__attribute__((visibility("default"))) SQLRETURN SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER out,
                                                            SQLSMALLINT room, SQLSMALLINT *length)
{
    auto *d = static_cast<probe_dbc *>(h);
    switch (type) {
    case SQL_ODBC_API_CONFORMANCE:
    case SQL_ODBC_SQL_CONFORMANCE: {
        const SQLSMALLINT v =
            static_cast<SQLSMALLINT>(std::atoi(value_of(d->text, type == SQL_ODBC_API_CONFORMANCE ? "API" : "SQL").c_str()));
        // Only two bytes are written; SQLGetInfoString zeroes its four-byte answer beforehand, so
        // the rest stay zero. A missing key gives atoi an empty text, hence 0.
        std::memcpy(out, &v, sizeof v);
        if (length != nullptr)
            *length = sizeof v;
        return SQL_SUCCESS;
    }
    case SQL_DRIVER_ODBC_VER: return put_text("03.00", out, room, length);
    case SQL_DBMS_NAME: return put_text("Probe DBMS", out, room, length);
    case SQL_DBMS_VER: return put_text("01.02.0003", out, room, length);
    case SQL_DRIVER_NAME: return put_text("libprobecli_test_driver.so", out, room, length);
    case SQL_DRIVER_VER: return put_text("04.05.0006", out, room, length);
    case SQL_DATA_SOURCE_NAME: return put_text(value_of(d->text, "DSN").c_str(), out, room, length);
    case SQL_USER_NAME: return put_text("probe_user", out, room, length);
    case SQL_DATABASE_NAME: return put_text("probe_db", out, room, length);
    default:
        // Four zero bytes serve a caller reading a number as 0 and one reading a text as empty.
        if (out != nullptr && room >= 4)
            std::memset(out, 0, 4);
        return SQL_SUCCESS;
    }
}

__attribute__((visibility("default"))) SQLRETURN SQLGetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *,
                                                               SQLCHAR *, SQLSMALLINT, SQLSMALLINT *)
{
    return SQL_NO_DATA;
}

} // extern "C"
