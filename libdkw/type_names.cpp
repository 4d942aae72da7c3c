// Descriptors of type-name texts: a built-in name with its parameters ("decimal(10,2)",
// "char(20)", "datetime year to second"), a name of the connection's cached types, else
// the server's answer for the text.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct name_alias {
    const char *name;
    int32_t code;
};
// Spellings the runtime's own name table may not give. The caller cuts the text at the first
// space, so "double precision" arrives here as "double".
constexpr name_alias aliases[] = {
    {"real", vlm_sql::SQLSMALLFLOAT}, {"double precision", vlm_sql::SQLFLOAT}, {"double", vlm_sql::SQLFLOAT},
    {"numeric", vlm_sql::SQLDECIMAL}, {"dec", vlm_sql::SQLDECIMAL}, {"int", vlm_sql::SQLINT},
    {"character", vlm_sql::SQLCHAR},
};

// The built-in code of a lower-case name, or -1.
int32_t builtin_code_of(const std::string &name)
{
    // Only codes 0 to 18 are tried by their runtime names. Other names give -1 and are left to the
    // cached types or the server.
    for (int32_t code = 0; code <= 18; ++code) {
        const char *n = dkw_rt.rtypname(code);
        if (n != nullptr && *n != '\0' && name == n)
            return code;
    }
    for (const name_alias &a : aliases)
        if (name == a.name)
            return a.code;
    return -1;
}

} // namespace

// The descriptor a type-name text names on the connection, without asking the server.
tq_type_desc *lookup_type_by_name(tq_connection *conn, const char *text)
{
    const char *p = text;
    std::string name;
    // Collects the first word, up to a space or an opening parenthesis. Only ASCII capitals are
    // lowered; bytes of a longer character are copied unchanged, so none of them is mistaken for a
    // letter or a delimiter.
    while (*p != '\0' && *p != ' ' && *p != '(') {
        const int32_t n = vlm_lvx_nbytes(p);
        if (n > 1) {
            // A character of several bytes is passed over whole.
            for (int32_t i = 0; i < n && *p != '\0'; ++i)
                name += *p++;
            continue;
        }
        const char c = *p++;
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const char stop = *p;
    long n = 0;
    long m = 0;
    if (stop == '(') {
        char *after = nullptr;
        n = std::strtol(p + 1, &after, 10);
        // Marks a missing second number: "decimal(10)" gives n = 10 and scale -1, hence qualifier
        // 10 * 256 + 255 = 2815, while "decimal(10,2)" gives 2562.
        m = -1;
        if (after != nullptr && *after == ',')
            m = std::strtol(after + 1, nullptr, 10);
    }
    const int32_t code = builtin_code_of(name);
    if (code < 0) {
        // The cached names are compared with the whole text as given, not the lowered first word,
        // so case counts here. A null return means the name is unknown locally, and the caller
        // goes on to the server.
        for (tq_type_desc *td = conn->types; td != nullptr; td = td->cache_next)
            if (td->name != nullptr && std::strcmp(td->name, text) == 0)
                return td;
        return nullptr;
    }
    if (dkw_parameterised_builtin(code) && (stop == ' ' || stop == '(')) {
        if (code == vlm_sql::SQLDATETIME || code == vlm_sql::SQLINTERVAL)
            return vlm_find_builtin_type_desc(conn, code, 0, nullptr);
        otherdesc od{static_cast<int32_t>(m), static_cast<int32_t>(n), 0};
        // Character types use the length n as their key and the numeric ones the record, so
        // "char(20)" finds the entry with qualifier 20.
        return vlm_find_builtin_type_desc(conn, code, static_cast<int32_t>(n), &od);
    }
    // A name without parameters goes through the general lookup, which supplies length 1, so a
    // bare "char" means char(1).
    tq_typeid id{code, 0};
    return tq_type_typedesc(conn, &id);
}

extern "C" {

VLM_API tq_type_desc *tq_typestring_to_typedesc(tq_connection *conn, const char *text)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0)
        return nullptr;
    if (text == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
        return nullptr;
    }
    // Local answers come first, so the server is asked only for a name that is neither built-in
    // nor cached.
    if (tq_type_desc *td = lookup_type_by_name(conn, text); td != nullptr)
        return td;
    return vlm_type_desc_from_server2(conn, text);
}

// The id returned is a field inside the descriptor, so it is valid only as long as that descriptor
// and must not be freed.
VLM_API tq_typeid *tq_typestring_to_id(tq_connection *conn, const char *text)
{
    tq_type_desc *td = tq_typestring_to_typedesc(conn, text);
    return td != nullptr ? &td->tyid : nullptr;
}

VLM_API tq_type_desc *tq_typename_to_typedesc(tq_connection *conn, TQ_LVARCHAR *name)
{
    // Both handles are checked before the text is taken out; the rest is left to
    // tq_typestring_to_typedesc, so both forms of a name resolve alike.
    if (vlm_checkp(conn, DKW_CONNECTION) != 0 || vlm_checkp(name, DKW_LVARCHAR) != 0)
        return nullptr;
    const char *text = vlm_lvarchar_to_string(name);
    return text != nullptr ? tq_typestring_to_typedesc(conn, text) : nullptr;
}

VLM_API tq_typeid *tq_typename_to_id(tq_connection *conn, TQ_LVARCHAR *name)
{
    tq_type_desc *td = tq_typename_to_typedesc(conn, name);
    return td != nullptr ? &td->tyid : nullptr;
}

} // extern "C"
