// The descriptor entry points: SQLCopyDesc, SQLGetDescField(W), SQLSetDescField(W),
// SQLGetDescRec(W) and SQLSetDescRec.  Descriptors take no lock, and the exit stores no
// return code for them.  The wide build answers in its W forms and has narrow forms over
// them; the narrow build's plain forms are the workers and write narrow text.
#include "desc.h"
#include "desc/desc_fields.h"
#include "desc/desc_text.h"

namespace {

// Turns a success with a warning into CLI_INFO. Errors and SQL_NO_DATA pass unchanged, even if a
// warning was also noted.
SQLRETURN desc_result(SQLRETURN rc, int32_t warn) { return rc == CLI_OK && warn != 0 ? CLI_INFO : rc; }

#if defined(CLI_WIDE)
// The text fields, returned through the narrow text return by the wide build's narrow form.
bool narrow_text_field(SQLSMALLINT id)
{
    // These identifiers must stay in step with the fields marked as text in the table of
    // desc_fields.cpp. A text field missing here would be handed to a narrow caller as wide
    // characters, and a numeric one listed here would be run through the text conversion.
    return (id >= 14 && id <= 18) || id == 22 || id == 23 || (id >= 27 && id <= 29) || id == SQL_DESC_NAME;
}
#endif

} // namespace

// Both handles must be valid descriptors before anything is copied. The worker posts its errors on
// the target, so that is the handle to ask for diagnostics.
CLI_API SQLRETURN SQLCopyDesc(SQLHDESC source, SQLHDESC target)
{
    int32_t warn = 0;
    // The source is checked first; if it is refused, the target is not entered at all.
    if (cli_handle_enter(source, CLI_DESC, &warn) != CLI_OK || cli_handle_enter(target, CLI_DESC, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    return desc_result(cli_desc_copy(static_cast<cli_desc *>(source), static_cast<cli_desc *>(target), &warn), warn);
}

// Shared by the plain and the W form. The integer or pointer travels unchanged in value, and the
// worker decides by the field identifier how to read it.
static SQLRETURN set_desc_field(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                                SQLINTEGER buflen)
{
    int32_t warn = 0;
    if (cli_handle_enter(desc, CLI_DESC, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    return desc_result(cli_desc_set_field(static_cast<cli_desc *>(desc), recno, id, value, buflen, &warn), warn);
}

// No field the driver sets is a text, so one worker serves both names.
CLI_API SQLRETURN SQLSetDescField(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                                  SQLINTEGER buflen)
{
    return set_desc_field(desc, recno, id, value, buflen);
}

// Passes all the record's settings to cli_desc_set_rec in one call, where SQLSetDescField would
// take one call for each field.
CLI_API SQLRETURN SQLSetDescRec(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT type, SQLSMALLINT subcode,
                                SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                                SQLLEN *length_ptr, SQLLEN *indicator_ptr)
{
    int32_t warn = 0;
    if (cli_handle_enter(desc, CLI_DESC, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    return desc_result(cli_desc_set_rec(static_cast<cli_desc *>(desc), recno, type, subcode, length, precision, scale,
                                  data, length_ptr, indicator_ptr, &warn),
                 warn);
}

// Reads a field in the build's own character type: text leaves as wide characters in the wide
// build and as narrow ones in the other. The narrow form of the wide build therefore uses it for
// non-text fields only.
static SQLRETURN get_desc_field(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                                SQLINTEGER buflen, SQLINTEGER *outlen)
{
    int32_t warn = 0;
    if (cli_handle_enter(desc, CLI_DESC, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    return desc_result(cli_desc_get_field(static_cast<cli_desc *>(desc), recno, id, value, buflen, outlen, &warn), warn);
}

// The name is typed cli_char so that one body serves both builds; the remaining outputs do not
// depend on the character width.
static SQLRETURN get_desc_rec(SQLHDESC desc, SQLSMALLINT recno, cli_char *name, SQLSMALLINT buflen,
                              SQLSMALLINT *namelen, SQLSMALLINT *type, SQLSMALLINT *subcode, SQLLEN *length,
                              SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable)
{
    int32_t warn = 0;
    if (cli_handle_enter(desc, CLI_DESC, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    return desc_result(cli_desc_get_rec(static_cast<cli_desc *>(desc), recno, name, buflen, namelen, type, subcode, length,
                                  precision, scale, nullable, &warn),
                 warn);
}

#if defined(CLI_WIDE)

CLI_API SQLRETURN SQLSetDescFieldW(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                                   SQLINTEGER buflen)
{
    return set_desc_field(desc, recno, id, value, buflen);
}

// In the wide build the worker already produces wide text, so no conversion is needed here. Buffer
// and reported lengths of text fields are in bytes unless the connection's text_marker is 1, when
// the reported length stays in characters.
CLI_API SQLRETURN SQLGetDescFieldW(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                                   SQLINTEGER buflen, SQLINTEGER *outlen)
{
    return get_desc_field(desc, recno, id, value, buflen, outlen);
}

CLI_API SQLRETURN SQLGetDescRecW(SQLHDESC desc, SQLSMALLINT recno, SQLWCHAR *name, SQLSMALLINT buflen,
                                 SQLSMALLINT *namelen, SQLSMALLINT *type, SQLSMALLINT *subcode, SQLLEN *length,
                                 SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable)
{
    return get_desc_rec(desc, recno, name, buflen, namelen, type, subcode, length, precision, scale, nullable);
}

// The narrow form over the wide worker. Numeric and pointer fields go straight through, while text
// is fetched into a wide buffer supplied by cli_narrow_text_return and converted for the
// application.
CLI_API SQLRETURN SQLGetDescField(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                                  SQLINTEGER buflen, SQLINTEGER *outlen)
{
    // The handle has not been entered yet at this point, because get_desc_field enters it itself.
    if (!narrow_text_field(id))
        return get_desc_field(desc, recno, id, value, buflen, outlen);
    int32_t warn = 0;
    if (cli_handle_enter(desc, CLI_DESC, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    // The descriptor gives the conversion both a handle to post errors on and, through
    // cli_desc_dbc, the connection it works for.
    auto *d = static_cast<cli_desc *>(desc);
    int32_t len = 0;
    SQLRETURN rc = cli_narrow_text_return(
        &d->h, cli_desc_dbc(d), static_cast<char *>(value), buflen, &len, true,
        [&](SQLWCHAR *wbuf, int32_t wlen, int32_t *reported) {
            // Starts at zero, because the worker leaves the length untouched when it fails or
            // returns SQL_NO_DATA, and the value is passed on regardless.
            SQLINTEGER n = 0;
            // The worker shares the outer warning flag, so a warning raised while fetching reaches
            // desc_result just like one raised while converting.
            const SQLRETURN r = cli_desc_get_field(d, recno, id, wbuf, wlen, &n, &warn);
            *reported = n;
            return r;
        },
        &warn);
    // On an error or SQL_NO_DATA the application's length variable keeps its old value. The length
    // stored otherwise is the one reported by the conversion, not the wide length from the worker.
    if (outlen != nullptr && rc != CLI_ERROR && rc != SQL_NO_DATA)
        *outlen = len;
    return desc_result(rc, warn);
}

// Only the name needs conversion. Type, lengths, precision, scale and nullability are written by
// the worker directly into the application's variables from inside the callback.
CLI_API SQLRETURN SQLGetDescRec(SQLHDESC desc, SQLSMALLINT recno, SQLCHAR *name, SQLSMALLINT buflen,
                                SQLSMALLINT *namelen, SQLSMALLINT *type, SQLSMALLINT *subcode, SQLLEN *length,
                                SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable)
{
    int32_t warn = 0;
    if (cli_handle_enter(desc, CLI_DESC, &warn) != CLI_OK)
        return CLI_BADHANDLE;
    auto *d = static_cast<cli_desc *>(desc);
    int32_t len = 0;
    SQLRETURN rc = cli_narrow_text_return(
        &d->h, cli_desc_dbc(d), reinterpret_cast<char *>(name), buflen, &len, false,
        [&](SQLWCHAR *wbuf, int32_t wlen, int32_t *reported) {
            SQLSMALLINT n = 0;
            // The worker takes a 16-bit buffer length, as SQLGetDescRec itself does, hence the
            // narrowing of wlen.
            const SQLRETURN r = cli_desc_get_rec(d, recno, wbuf, static_cast<SQLSMALLINT>(wlen), &n, type, subcode,
                                                 length, precision, scale, nullable, &warn);
            *reported = n;
            return r;
        },
        &warn);
    // As with the field form, a failed call or a record past the end does not touch the
    // application's name length.
    if (namelen != nullptr && rc != CLI_ERROR && rc != SQL_NO_DATA)
        *namelen = static_cast<SQLSMALLINT>(len);
    return desc_result(rc, warn);
}

#else

// In the narrow build the worker's text is already narrow, so text and numeric fields take the
// same path.
CLI_API SQLRETURN SQLGetDescField(SQLHDESC desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                                  SQLINTEGER buflen, SQLINTEGER *outlen)
{
    return get_desc_field(desc, recno, id, value, buflen, outlen);
}

CLI_API SQLRETURN SQLGetDescRec(SQLHDESC desc, SQLSMALLINT recno, SQLCHAR *name, SQLSMALLINT buflen,
                                SQLSMALLINT *namelen, SQLSMALLINT *type, SQLSMALLINT *subcode, SQLLEN *length,
                                SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable)
{
    return get_desc_rec(desc, recno, name, buflen, namelen, type, subcode, length, precision, scale, nullable);
}

#endif
