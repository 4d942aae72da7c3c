// The packed type data of the type-description routines: a type's qualified identifier,
// owner, name, alignment, by-value flag, kind, distinct flag and the types it is made of
// (a collection's element, a ROW's fields and their names), in the client's byte order,
// for a built-in type, a catalogued collection or row type, a named row type or a distinct
// type, looked up by its code and extended id or by its name.
#include "sql_typedata.h"

#include <cctype>

#include "sql_engine.h"

namespace vs {

namespace {

void le(std::string *o, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        o->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void str(std::string *o, const std::string &s)
{
    le(o, static_cast<uint32_t>(s.size()), 4);
    *o += s;
}

bool by_value(int32_t code)
{
    return code == t_smallint || code == t_integer || code == t_serial || code == t_date || code == t_smallfloat ||
           code == t_bool;
}

// The server form of a client code and id: LVARCHAR and BOOLEAN as the opaque types of
// their ids (a distinct one by its flag).
void server_form(int32_t code, int32_t xid, bool distinct, int32_t *out_code, int32_t *out_xid)
{
    *out_code = code;
    *out_xid = xid;
    if (code == t_lvarchar) {
        *out_code = 40 | (distinct ? 0x2000 : 0);
        *out_xid = distinct ? xid : 1;
    } else if (code == t_bool) {
        *out_code = 41 | (distinct ? 0x4000 : 0);
        *out_xid = distinct ? xid : 5;
    }
}

// The qualified identifier of a row of a description: code, id, constructor id, length,
// maximum length, precision, scale, nullable, and the reserved word.
void qualified(std::string *o, const type_row &r)
{
    const int32_t c = r.code();
    const bool distinct = (r.type & type_distinct) != 0;
    int32_t code = 0, xid = 0;
    server_form(c, r.xid, distinct, &code, &xid);
    if (c < 19 && distinct)
        code |= type_distinct;
    if ((r.type & type_named) != 0)
        code |= type_named;
    int32_t length = r.length, max = r.length, precision = 0, scale = 0;
    if (nested_kind(c)) {
        length = max = 0;
    } else if (c == t_decimal || c == t_money) {
        precision = (r.length >> 8) & 0xFF;
        scale = (r.length & 0xFF) == 0xFF ? -1 : r.length & 0xFF;
        length = max = (precision + 3) / 2;   // the packed form's bytes at most
    } else if (c == t_varchar || c == t_nvarchar) {
        length = max = r.length & 0xFF;
    } else if (c == t_int8 || c == t_serial8) {
        length = max = 10;
    } else if (c == t_float) {
        length = max = 8;
    }
    le(o, static_cast<uint32_t>(code), 2);
    le(o, static_cast<uint32_t>(xid), 4);
    le(o, 0, 4);
    le(o, static_cast<uint32_t>(length), 4);
    le(o, static_cast<uint32_t>(max), 4);
    le(o, static_cast<uint32_t>(precision), 2);
    le(o, static_cast<uint32_t>(scale), 2);
    o->push_back((r.type & type_notnull) != 0 ? '\0' : '\1');
    le(o, 0, 4);
}

// The record of the type whose rows start at `from` (its name and owner given).
void record(std::string *o, const type_rows &rows, size_t from, const std::string &owner, const std::string &name)
{
    const type_row &r = rows[from];
    const int32_t c = r.code();
    qualified(o, r);
    str(o, owner);
    str(o, name);
    const bool distinct = (r.type & type_distinct) != 0;
    const int32_t width = nested_kind(c) ? 8 : packed_width({c, r.length});
    le(o, static_cast<uint32_t>(width >= 8 ? 8 : width >= 4 ? 4 : width >= 2 ? 2 : 1), 2);   // alignment
    o->push_back(by_value(c) ? '\1' : '\0');
    o->push_back('\0');   // kind: no constructor of its own
    o->push_back('\0');
    o->push_back(distinct ? '\1' : '\0');
    if (distinct) {
        // The source: a built-in's record ends here; an opaque source's identifier follows.
        if (c == t_lvarchar || c == t_bool) {
            type_row source = r;
            source.type = c;
            source.xid = 0;
            qualified(o, source);
        }
        return;
    }
    if (!nested_kind(c)) {
        le(o, 0, 4);
        return;
    }
    std::vector<size_t> members;
    for (size_t k = from + 1; k < subtree_end(rows, from); k = subtree_end(rows, k))
        members.push_back(k);
    le(o, static_cast<uint32_t>(members.size()), 4);
    for (const size_t k : members)
        qualified(o, rows[k]);
    if (c == t_row)
        for (const size_t k : members)
            str(o, rows[k].field);
}

// A built-in type's one row from its code and length word.
type_rows builtin_rows(int32_t code, int32_t len)
{
    type_row r;
    r.type = code;
    r.length = len;
    return {r};
}

// The built-in type of a code with its usual length; false for a code no column has.
bool builtin_of(int32_t code, type_rows *rows)
{
    static const struct {
        int32_t code;
        const char *decl;
    } types[] = {{t_char, "CHAR"},          {t_smallint, "SMALLINT"}, {t_integer, "INTEGER"},   {t_float, "FLOAT"},
                 {t_smallfloat, "SMALLFLOAT"}, {t_decimal, "DECIMAL"}, {t_serial, "SERIAL"},     {t_date, "DATE"},
                 {t_money, "MONEY"},        {t_datetime, "DATETIME"}, {t_byte, "BYTE"},        {t_text, "TEXT"},
                 {t_varchar, "VARCHAR(255)"}, {t_interval, "INTERVAL"}, {t_nchar, "NCHAR"},    {t_nvarchar, "NVARCHAR(255)"},
                 {t_int8, "INT8"},          {t_serial8, "SERIAL8"},   {t_lvarchar, "LVARCHAR"}, {t_bool, "BOOL"}};
    for (const auto &t : types)
        if (t.code == code) {
            const col_type c = declared_type(t.decl);
            *rows = builtin_rows(c.code, c.len);
            return true;
        }
    return false;
}

std::string builtin_name(const type_rows &rows)
{
    // The row's type text without a NOT NULL.
    type_rows r = rows;
    r[0].type &= 0xFF;
    return type_text(r, 0, false);
}

const std::string unknown_type("\xFF\xFF", 2);

} // namespace

std::string type_data_by_id(type_catalog &cat, int32_t code, int32_t xid)
{
    const int32_t c = code & 0xFF;
    if (xid >= first_type_id) {
        const coll_type *t = cat.find(xid);
        if (t == nullptr)
            return unknown_type;
        const int32_t own = t->rows[0].code();
        // The code asked with must be the type's (an opaque code for a distinct LVARCHAR or
        // BOOLEAN).
        if (c != own && !(own == t_lvarchar && c == 40) && !(own == t_bool && c == 41))
            return unknown_type;
        std::string o;
        record(&o, t->rows, 0, t->owner, t->name);
        return o;
    }
    type_rows rows;
    const int32_t client = c == 40 && xid == 1 ? t_lvarchar : c == 41 && xid == 5 ? t_bool : c;
    if ((xid != 0 && client == c) || !builtin_of(client, &rows))
        return unknown_type;
    std::string o;
    record(&o, rows, 0, "", builtin_name(rows));
    return o;
}

std::string type_data_by_name(type_catalog &cat, const std::string &name)
{
    // A named row or distinct type; a collection or row type by its text; a built-in type
    // with its parameters.
    if (const coll_type *t = cat.find_name(name); t != nullptr)
        return type_data_by_id(cat, t->rows[0].code(), t->id);
    const int32_t id = cat.lookup(name);
    if (id != 0)
        if (const coll_type *t = cat.find(id); t != nullptr)
            return type_data_by_id(cat, t->rows[0].code(), id);
    type_rows rows;
    std::string why;
    if (!parse_type_text("LIST(" + name + ")", &rows, &why) || rows.size() != 2 || nested_kind(rows[1].code()))
        return unknown_type;
    type_rows one(rows.begin() + 1, rows.end());
    one[0].level = 0;
    one[0].type &= 0xFF;
    std::string o;
    record(&o, one, 0, "", builtin_name(one));
    return o;
}

} // namespace vs
