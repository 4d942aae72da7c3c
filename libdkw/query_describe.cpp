// The describe step of a prepared runtime statement: its result columns read through a
// named descriptor into an sqlda of the library's own, with each column's scale, precision
// and nullability beside it.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// The descriptor's size is a first try, doubled as long as the runtime answers TOO_MANY_COLUMNS: a
// statement with 35 columns is described with 10, 20 and then 40 entries.
constexpr int32_t FIRST_ENTRIES = 10;
constexpr int32_t TOO_MANY_COLUMNS = -479;
constexpr int32_t NOT_INTO_NAMED = -486;
// The sizes include the terminating zero, so a name has room for 128 bytes.
constexpr int32_t NAME_ROOM = 129;
constexpr int32_t TYPE_NAME_ROOM = 2001;
constexpr int32_t OWNER_NAME_ROOM = 129;

int32_t sqlcode() { return *dkw_rt.fnsqlcode(); }


// One item to read from a descriptor and the variable that receives it. A request of zeros ends
// the list, so each array must close with one.
vlm_hostvar_t request(int16_t item, int16_t hosttype, int32_t len, void *addr)
{
    vlm_hostvar_t r{};
    r.hostaddr = static_cast<char *>(addr);
    r.fieldtype = item;
    r.hosttype = hosttype;
    r.hostlen = len;
    return r;
}

// A trimmed copy of a counted name, or null when it is empty.
char *trimmed_or_null(const char *text, int32_t len)
{
    // The length only decides whether there is a name; the copy itself runs to the terminating
    // zero.
    if (text == nullptr || len < 1)
        return nullptr;
    return vlm_trimdup(text);
}

// The columns of the runtime's own sqlda get texts of the library's: names copied, type
// and owner names trimmed.
void own_texts(sqlda *da)
{
    for (int32_t i = 0; da != nullptr && i < da->sqld; ++i) {
        sqlvar_struct &v = da->sqlvar[i];
        // The old pointers are replaced, not freed, since those texts are the runtime's.
        v.sqlname = v.sqlname != nullptr ? vlm_strdup(v.sqlname) : nullptr;
        v.sqltypename = trimmed_or_null(v.sqltypename, v.sqltypelen);
        // Counted again because trimming can shorten the text.
        v.sqltypelen = static_cast<int16_t>(v.sqltypename != nullptr ? std::strlen(v.sqltypename) : 0);
        v.sqlownername = trimmed_or_null(v.sqlownername, v.sqlownerlen);
        v.sqlownerlen = static_cast<int16_t>(v.sqlownername != nullptr ? std::strlen(v.sqlownername) : 0);
    }
}

// Reads column i (from 1) of the named descriptor into v and its extras: false on an error.
bool read_column(const char *dname, int32_t i, sqlvar_struct &v, otherdesc *extra)
{
    // Starting from zero gives an item that the runtime leaves unset a defined value.
    int type = 0, length = 0, xid = 0, scale = 0, precision = 0, nullable = 0, srctype = 0, srcid = 0;
    char name[NAME_ROOM] = {};
    auto *type_name = static_cast<char *>(std::calloc(TYPE_NAME_ROOM, 1));
    char owner[OWNER_NAME_ROOM] = {};
    if (type_name == nullptr)
        return false;
    vlm_hostvar_t reqs[] = {
        request(SQLI_DI_TYPE, CINTTYPE, sizeof type, &type),
        request(SQLI_DI_LENGTH, CINTTYPE, sizeof length, &length),
        request(SQLI_DI_NAME, CCHARTYPE, NAME_ROOM, name),
        request(SQLI_DI_EXTYPENAME, CCHARTYPE, TYPE_NAME_ROOM, type_name),
        request(SQLI_DI_EXTYPEOWNERNAME, CCHARTYPE, OWNER_NAME_ROOM, owner),
        request(SQLI_DI_EXTYPEID, CINTTYPE, sizeof xid, &xid),
        request(SQLI_DI_SCALE, CINTTYPE, sizeof scale, &scale),
        request(SQLI_DI_PRECISION, CINTTYPE, sizeof precision, &precision),
        request(SQLI_DI_NULLABLE, CINTTYPE, sizeof nullable, &nullable),
        request(SQLI_DI_SOURCETYPE, CINTTYPE, sizeof srctype, &srctype),
        request(SQLI_DI_SOURCEID, CINTTYPE, sizeof srcid, &srcid),
        request(0, 0, 0, nullptr),
    };
    dkw_rt.sqli_desc_get(1, dname, i, reqs, 0);
    // On an error v has not been touched, and the caller frees the columns read before it with the
    // whole sqlda.
    if (sqlcode() < 0) {
        std::free(type_name);
        return false;
    }
    // A text that fills its whole buffer may arrive without a terminating zero, and the copies
    // below need one.
    name[NAME_ROOM - 1] = '\0';
    type_name[TYPE_NAME_ROOM - 1] = '\0';
    owner[OWNER_NAME_ROOM - 1] = '\0';
    v.sqltype = static_cast<int16_t>(type);
    v.sqllen = length;
    v.sqlname = vlm_trimdup(name);
    v.sqldata = nullptr;
    v.sqlind = nullptr;
    v.sqlformat = nullptr;
    v.sqlitype = 0;
    v.sqlilen = 0;
    v.sqlidata = nullptr;
    v.sqlxid = xid;
    v.sqltypename = type_name[0] != '\0' ? vlm_trimdup(type_name) : nullptr;
    v.sqltypelen = static_cast<int16_t>(v.sqltypename != nullptr ? std::strlen(v.sqltypename) : 0);
    v.sqlownername = owner[0] != '\0' ? vlm_trimdup(owner) : nullptr;
    v.sqlownerlen = static_cast<int16_t>(v.sqlownername != nullptr ? std::strlen(v.sqlownername) : 0);
    v.sqlsourcetype = static_cast<int16_t>(srctype);
    v.sqlsourceid = srcid;
    std::free(type_name);
    if (extra != nullptr) {
        // A character column reports its length as precision: 20 characters give precision 20 and
        // scale 0, while a decimal(8,2) keeps precision 8 and scale 2. The mask removes the flag
        // bits above the type code.
        if (dkw_char_code(type & 0xff)) {
            extra->scale = 0;
            extra->precision = length;
        } else {
            extra->scale = scale;
            extra->precision = precision;
        }
        extra->nullable = nullable;
    }
    return true;
}

} // namespace

extern "C" {

// Copies the text without its trailing spaces; leading and inner ones stay. "ab  " gives "ab", and
// a text of spaces gives an empty string, not null. Null comes back for a null text or when memory
// runs out, and the caller frees the copy.
char *vlm_trimdup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const char *end = text;
    for (const char *p = text; *p != '\0';) {
        const int32_t n = vlm_lvx_nbytes(p);
        // A length of zero or less would stop the loop from advancing, so it counts as one byte.
        // Only a one-byte character can be a space, never a byte inside a longer one.
        const int32_t step = n > 0 ? n : 1;
        if (!(step == 1 && *p == ' '))
            end = p + step;
        for (int32_t k = 0; k < step && *p != '\0'; ++k)
            ++p;
    }
    const size_t len = static_cast<size_t>(end - text);
    auto *copy = static_cast<char *>(std::malloc(len + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// Gives the statement type, or a negative number on failure. On success the caller owns *out and
// *extras; the extras stay null for a statement without columns and for one described without a
// named descriptor.
int32_t vlm_midescribe(const char *stmt_name, sqlda **out, otherdesc **extras)
{
    *out = nullptr;
    if (extras != nullptr)
        *extras = nullptr;
    char *dname = vlm_generate_name("desc");
    if (dname == nullptr)
        return -1;
    int32_t entries = FIRST_ENTRIES;
    int32_t type = 0;
    for (;;) {
        dkw_rt.sqli_desc_alloc(dname, entries);
        dkw_rt.sqli_describe_stmt(1, dkw_rt.sqli_curs_locate(1, stmt_name, 257), nullptr, dname);
        // After a describe the code carries the statement type when it is not negative, so one
        // value serves both as error and as answer.
        type = sqlcode();
        // Such a statement cannot be described into a named descriptor, so the runtime builds an
        // sqlda itself and own_texts replaces its texts with copies.
        if (type == NOT_INTO_NAMED) {
            dkw_rt.sqli_desc_dealloc(dname);
            std::free(dname);
            sqlda *da = nullptr;
            dkw_rt.sqli_describe_stmt(1, dkw_rt.sqli_curs_locate(1, stmt_name, 257), &da, nullptr);
            own_texts(da);
            *out = da;
            return sqlcode();
        }
        if (type != TOO_MANY_COLUMNS)
            break;
        // The same name is allocated again with more entries, so the smaller descriptor has to go
        // first.
        dkw_rt.sqli_desc_dealloc(dname);
        entries *= 2;
    }
    if (type < 0) {
        dkw_rt.sqli_desc_dealloc(dname);
        std::free(dname);
        return -1;
    }
    int count = 0;
    vlm_hostvar_t count_req[] = {request(SQLI_DI_COUNT, CINTTYPE, sizeof count, &count), request(0, 0, 0, nullptr)};
    // Column number -1 addresses the descriptor as a whole, here to read its column count.
    dkw_rt.sqli_desc_get(1, dname, -1, count_req, 0);
    auto fail = [&] {
        dkw_rt.sqli_desc_dealloc(dname);
        std::free(dname);
        return -1;
    };
    if (sqlcode() < 0 || count < 0)
        return fail();
    sqlda *da = vlm_new_sqlda(count);
    otherdesc *ex = nullptr;
    // With no columns there is nothing to allocate, and a null ex is then not a failure.
    if (extras != nullptr && count > 0)
        ex = static_cast<otherdesc *>(std::calloc(static_cast<size_t>(count), sizeof(otherdesc)));
    if (da == nullptr || (extras != nullptr && count > 0 && ex == nullptr)) {
        vlm_freeda(da);
        std::free(ex);
        return fail();
    }
    for (int32_t i = 0; i < count; ++i) {
        // The runtime numbers columns from 1, the arrays from 0. One unreadable column gives up
        // the whole description, since a partly filled sqlda would be of no use to the caller.
        if (!read_column(dname, i + 1, da->sqlvar[i], ex != nullptr ? ex + i : nullptr)) {
            vlm_freeda(da);
            std::free(ex);
            return fail();
        }
    }
    dkw_rt.sqli_desc_dealloc(dname);
    std::free(dname);
    *out = da;
    if (extras != nullptr)
        *extras = ex;
    return type;
}

} // extern "C"
