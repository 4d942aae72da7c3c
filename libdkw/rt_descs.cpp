// Runtime descriptors for rows: descriptor blocks, the binding of one item in binary or text
// mode for receiving or sending, a query's fetch descriptor, the four blocks cached per row
// type, and the text form of a row type that text-mode queries ask for.
#include "dkw_internal.h"

#include "locator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {





// INTEGER and SERIAL values are 4 bytes: they are fetched into an int, not into the
// runtime's host of those codes (a long, 8 bytes here).
bool four_byte_integer(int32_t code) { return code == vlm_sql::SQLINT || code == vlm_sql::SQLSERIAL; }

// Replaces whatever type name the binding held. The old string is freed first, so a binding can be
// named again without leaking, and a null descriptor or name leaves it unnamed with length 0. The
// new copy belongs to the binding, and vlm_free_sqlvar frees it.
void name_type(sqlvar_struct *var, const tq_type_desc *td)
{
    std::free(var->sqltypename);
    var->sqltypename = nullptr;
    var->sqltypelen = 0;
    if (td != nullptr && td->name != nullptr) {
        var->sqltypename = vlm_strdup(td->name);
        var->sqltypelen = static_cast<int16_t>(std::strlen(td->name));
    }
}

// What every binding ends with: the storage the item's host type needs, by the type the
// binding chose.
void finish_sqlvar(sqlvar_struct *var)
{
    // The incoming type is read once, because the branches below overwrite sqltype while their
    // tests still need the type the binding chose. A type that matches no branch gets no storage
    // here and keeps its sqltype and sqllen.
    const int32_t t = var->sqltype;
    const int32_t code = dkw_code(t);
    if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT || t == CLOCTYPE) {
        var->sqltype = CLOCTYPE;
        var->sqldata = static_cast<char *>(std::calloc(1, sizeof(loc_t)));
        var->sqllen = 0;
    } else if (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED || t == CVARBINARYTYPE) {
        var->sqltype = CVARBINARYTYPE;
        vlm_Varlena *obj = nullptr;
        dkw_rt.vlm_var_init(&obj);
        var->sqldata = reinterpret_cast<char *>(obj);
    } else if (dkw_complex_code(code) || dkw_low7(t) == CCOLLECTIONTYPE || dkw_low7(t) == CROWTYPE) {
        // A host type that is not itself a complex SQL code is first turned back into one, ROW for
        // CROWTYPE and SET for the rest, so that rtoctype can pick the final host type. Rows then
        // get a collection object, while collections are only flagged as client-side and get no
        // storage.
        const int32_t c = dkw_complex_code(code) ? code : (dkw_low7(t) == CROWTYPE ? vlm_sql::SQLROW : vlm_sql::SQLSET);
        var->sqltype = static_cast<int16_t>(dkw_rt.rtoctype(c));
        if (var->sqltype == CROWTYPE)
            var->sqldata = reinterpret_cast<char *>(dkw_cl_alloc());
        else if (var->sqltype == CCOLLECTIONTYPE)
            var->sqltype = static_cast<int16_t>(var->sqltype | SQLCLIENTCOLLECTION);
    }
    var->sqlitype = CSHORTTYPE;
    var->sqlilen = 2;
}

// Binds an item in its native form, for receiving and sending alike. The order of tests matters:
// extended types are named and left to finish_sqlvar, qualified types take their qualifier as the
// length, and 4-byte integers are caught before the general branch would size them with rtypmsize.
void binmode_sqlvar(sqlvar_struct *var, const tq_type_desc *td)
{
    int32_t code = dkw_code(td->tyid.tid);
    var->sqlxid = td->tyid.xid;
    if (code == vlm_sql::SQLSENDRECV)
        code = CVARBINARYTYPE;
    var->sqltype = static_cast<int16_t>(code);
    bool named = false;
    if (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED || code == CVARBINARYTYPE) {
        var->sqllen = code == vlm_sql::SQLUDTFIXED ? td->length : 0;
        named = true;
    } else if (dkw_complex_code(code) || dkw_low7(code) == CCOLLECTIONTYPE || dkw_low7(code) == CROWTYPE) {
        named = true;
    } else if (dkw_qualified_code(code)) {
        // For these types sqllen carries the qualifier instead of a byte count. A descriptor
        // without one (qualifier 0) falls back to a default chosen by type.
        var->sqllen = td->qualifier != 0 ? td->qualifier
                      : code == vlm_sql::SQLDECIMAL ? 8192
                      : code == vlm_sql::SQLMONEY   ? 4098
                                                    : 3072;
    } else if (four_byte_integer(code)) {
        var->sqltype = CINTTYPE;
        var->sqllen = 4;
    } else {
        var->sqllen = dkw_rt.rtypmsize(code, td->maxlength);
    }
    if (named)
        name_type(var, td);
    finish_sqlvar(var);
}

// Binds an item to be received as text. ROW is tested ahead of the code > 18 case so that it keeps
// a row host type and its name instead of being fetched as LVARCHAR.
void text_result_sqlvar(sqlvar_struct *var, const tq_type_desc *td)
{
    const int32_t code = dkw_code(td->tyid.tid);
    if (code == vlm_sql::SQLROW) {
        var->sqltype = CROWTYPE;
        var->sqllen = 0;
        name_type(var, td);
    } else if (code > 18) {
        var->sqltype = CLVARCHARTYPE;
        var->sqllen = 0;
    } else if (dkw_char_code(code)) {
        var->sqltype = static_cast<int16_t>(td->tyid.tid);
        var->sqllen = dkw_rt.rtypmsize(code, td->maxlength);
    } else {
        var->sqltype = CSTRINGTYPE;
        // Room for 30 characters and the terminator, the same width that NUMERIC_TEXT declares for
        // such fields inside a row.
        var->sqllen = 31;
    }
    finish_sqlvar(var);
}

// Binds an item to be sent as text. A null-terminated string is the default, with length 0 because
// no width is fixed in advance. A row keeps its row type and extended id unless the mode has
// DKW_MODE_NO_KINDS, in which case it is sent as a string too.
void text_param_sqlvar(sqlvar_struct *var, const tq_type_desc *td, int32_t mode)
{
    const int32_t code = dkw_code(td->tyid.tid);
    var->sqllen = 0;
    var->sqltype = CSTRINGTYPE;
    var->sqlxid = 0;
    if (code == vlm_sql::SQLROW && (mode & DKW_MODE_NO_KINDS) == 0) {
        var->sqltype = CROWTYPE;
        var->sqlxid = td->tyid.xid;
        name_type(var, td);
    } else if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT) {
        var->sqltype = CLOCTYPE;
    }
    finish_sqlvar(var);
}

// A fetch or send block of the row type in a mode; null when it cannot be made.
sqlda *build_da(tq_row_desc *rd, int32_t mode, bool fetch)
{
    sqlda *da = vlm_new_sqlda(rd->colcnt);
    if (da == nullptr)
        return nullptr;
    // A column without a type descriptor is skipped but keeps its place, so index i in the block
    // still means column i of the descriptor.
    for (int32_t i = 0; i < rd->colcnt; ++i) {
        if (rd->column_types[i] == nullptr)
            continue;
        if (fetch)
            vlm_result_sqlvar(&da->sqlvar[i], rd->column_types[i], mode);
        else
            vlm_param_sqlvar(&da->sqlvar[i], rd->column_types[i], mode);
    }
    return da;
}

// Builds a block on first use and hands back the same one afterwards. The block belongs to the row
// descriptor and is freed in free_row_desc, so callers must not free it.
sqlda *cached_da(tq_row_desc *rd, int32_t mode, bool fetch)
{
    if (rd == nullptr)
        return nullptr;
    const bool binary = (mode & DKW_MODE_BINARY) != 0;
    // The slot is a reference to the descriptor's own field, so the assignment below fills the
    // cache. If building fails the slot stays null and the next call tries again.
    sqlda *&slot = fetch ? (binary ? rd->binretda : rd->textretda) : (binary ? rd->binsrcda : rd->textsrcda);
    if (slot == nullptr)
        slot = build_da(rd, mode, fetch);
    return slot;
}

// The text of one field type, appended to out (size bytes, within which it must fit).
const char *const LVARCHAR_TEXT = "lvarchar";
// The lengths of these two texts, 8 and 11, are written as plain numbers in field_type_len, so
// changing a text means changing its number there.
const char *const NUMERIC_TEXT = "varchar(30)";

// With a null buffer of size 0, snprintf writes nothing and returns the length it would need: 255
// gives 3.
int32_t digits_of(long v)
{
    return std::snprintf(nullptr, 0, "%ld", v);
}

tq_row_desc *nested_desc(const tq_type_desc *td) { return td != nullptr ? td->row_desc : nullptr; }

// The bytes a field's type text takes.
int32_t field_type_len(const tq_type_desc *td, int depth);
// Computes the buffer size print_row needs, terminator included, or -1 when the nesting is too
// deep. The starting 6 is "ROW(", ")" and the terminator. For "ROW(a varchar(30),b lvarchar)" the
// sum is 6 + 13 + 1 + 10 = 30, for 29 characters of text.
int32_t row_text_len(tq_row_desc *rd, int depth)
{
    // The limit stops runaway recursion through nested row types. print_row has the same limit,
    // and the two should stay equal so that a type that can be measured can also be printed.
    if (depth > 32)
        return -1;
    int32_t n = 6;
    for (int32_t i = 0; i < rd->colcnt; ++i) {
        if (i > 0)
            n += 1;
        n += vlm_lvx_strbytes(rd->column_names[i]) + 1;
        const int32_t f = field_type_len(rd->column_types[i], depth);
        if (f < 0)
            return -1;
        n += f;
    }
    return n;
}

// Must choose among the type texts exactly as print_row does. If a case here came out shorter than
// what is printed there, append would run out of room and the whole text would be refused.
int32_t field_type_len(const tq_type_desc *td, int depth)
{
    const int32_t code = td != nullptr ? dkw_code(td->tyid.tid) : vlm_sql::SQLNULL;
    if (dkw_char_code(code))
        return vlm_lvx_strbytes(td->name != nullptr ? td->name : "") + digits_of(td->maxlength) + 2;
    if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT)
        return vlm_lvx_strbytes(td->name != nullptr ? td->name : "");
    if (code == vlm_sql::SQLROW) {
        tq_row_desc *rd = nested_desc(td);
        // The nested length includes a terminator that the enclosing text does not need, hence the
        // - 1. A failure of -1 becomes -2, which the caller still sees as negative.
        return rd != nullptr ? row_text_len(rd, depth + 1) - 1 : 8;
    }
    if (code == vlm_sql::SQLNULL || code >= 19)
        return 8;
    return 11;
}

// Appends src to the text at buf (used bytes so far) when it fits within size: false
// when it does not.
bool append(char *buf, int32_t size, int32_t &used, const char *src)
{
    const int32_t n = vlm_lvx_strbytes(src);
    // The >= keeps one byte for the terminator: with size 30 and 28 bytes used, a final ")" fits
    // (29 < 30), but two more characters would not.
    if (used + n >= size)
        return false;
    vlm_lvx_strcat(buf + used, src);
    used += n;
    return true;
}

// Writes "ROW(name type,...)" and recurses for nested rows. The shared used count carries the
// write position through the recursion. On false, part of the text may already be in buf, and
// dkw_textrowprint clears it.
bool print_row(tq_row_desc *rd, char *buf, int32_t size, int32_t &used, int depth)
{
    if (depth > 32 || !append(buf, size, used, "ROW("))
        return false;
    for (int32_t i = 0; i < rd->colcnt; ++i) {
        if (i > 0 && !append(buf, size, used, ","))
            return false;
        if (!append(buf, size, used, rd->column_names[i]) || !append(buf, size, used, " "))
            return false;
        const tq_type_desc *td = rd->column_types[i];
        // A column without a type is treated as SQLNULL and so printed as lvarchar, matching the 8
        // bytes counted for it.
        const int32_t code = td != nullptr ? dkw_code(td->tyid.tid) : vlm_sql::SQLNULL;
        if (dkw_char_code(code)) {
            char text[200];
            std::snprintf(text, sizeof text, "%s(%ld)", td->name != nullptr ? td->name : "",
                          static_cast<long>(td->maxlength));
            if (!append(buf, size, used, text))
                return false;
        } else if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT) {
            if (!append(buf, size, used, td->name != nullptr ? td->name : ""))
                return false;
        } else if (code == vlm_sql::SQLROW && nested_desc(td) != nullptr) {
            if (!print_row(nested_desc(td), buf, size, used, depth + 1))
                return false;
        } else if (!append(buf, size, used, code == vlm_sql::SQLROW || code == vlm_sql::SQLNULL || code >= 19
                                                ? LVARCHAR_TEXT
                                                : NUMERIC_TEXT)) {
            return false;
        }
    }
    return append(buf, size, used, ")");
}

} // namespace

// The result counts the terminator, while dkw_textrowprint returns the length without it: 30 and
// 29 for the same row. A null descriptor gives -1.
int32_t dkw_textrowlen(tq_row_desc *rd) { return rd != nullptr ? row_text_len(rd, 0) : -1; }

int32_t dkw_textrowprint(tq_row_desc *rd, char *buf, int32_t size)
{
    if (rd == nullptr || buf == nullptr || size <= 0)
        return -1;
    // The empty string gives the first append a terminator to join onto.
    buf[0] = '\0';
    int32_t used = 0;
    if (!print_row(rd, buf, size, used, 0)) {
        buf[0] = '\0';
        return -1;
    }
    return used;
}

extern "C" {

// Header and bindings share one zeroed allocation, so a single free of the block releases both and
// sqlvar must never be freed by itself. A negative count is taken as 0.
sqlda *vlm_new_sqlda(int32_t count)
{
    if (count < 0)
        count = 0;
    const size_t size = sizeof(sqlda) + static_cast<size_t>(count) * sizeof(sqlvar_struct);
    auto *da = static_cast<sqlda *>(std::calloc(1, size));
    if (da == nullptr)
        return nullptr;
    da->sqld = static_cast<int16_t>(count);
    da->sqlvar = reinterpret_cast<sqlvar_struct *>(da + 1);
    for (int32_t i = 0; i < count; ++i) {
        da->sqlvar[i].sqlitype = CSHORTTYPE;
        da->sqlvar[i].sqlilen = 2;
    }
    return da;
}

// Carries over the described lengths but no types or names; vlm_setup_retvar fills in the types
// later.
sqlda *vlm_new_retda(sqlda *describe)
{
    if (describe == nullptr)
        return nullptr;
    sqlda *da = vlm_new_sqlda(describe->sqld);
    if (da == nullptr)
        return nullptr;
    for (int32_t i = 0; i < describe->sqld; ++i)
        da->sqlvar[i].sqllen = describe->sqlvar[i].sqllen;
    return da;
}

// Binary mode binds the same way for receiving and sending. Text mode differs, since a result
// needs a buffer width and a parameter does not.
void vlm_result_sqlvar(sqlvar_struct *var, tq_type_desc *td, int32_t mode)
{
    if ((mode & DKW_MODE_BINARY) != 0)
        binmode_sqlvar(var, td);
    else
        text_result_sqlvar(var, td);
}

void vlm_param_sqlvar(sqlvar_struct *var, tq_type_desc *td, int32_t mode)
{
    if ((mode & DKW_MODE_BINARY) != 0)
        binmode_sqlvar(var, td);
    else
        text_param_sqlvar(var, td, mode);
}

// Undoes finish_sqlvar. How sqldata is released depends on sqltype, so the type must not be
// changed while the storage is held. For other types sqldata is just cleared, not freed, and the
// struct itself stays with its owner.
void vlm_free_sqlvar(sqlvar_struct *var)
{
    if (var == nullptr)
        return;
    const int32_t t = var->sqltype;
    if (t == CLOCTYPE) {
        auto *loc = reinterpret_cast<loc_t *>(var->sqldata);
        // A buffer the runtime made and no column took over goes with the locator.
        if (loc != nullptr && (loc->lc_union.lc_mem.lc_mflags & 0x1) != 0)
            dkw_rt.SqlFreeMem(loc->lc_union.lc_mem.lc_buffer, 2);
        std::free(loc);
    } else if (t == CVARBINARYTYPE) {
        auto *obj = reinterpret_cast<vlm_Varlena *>(var->sqldata);
        if (obj != nullptr) {
            dkw_rt.vlm_var_dealloc(&obj);
            std::free(obj);
        }
    } else if (dkw_code(t) == vlm_sql::SQLROW || dkw_low7(t) == CROWTYPE) {
        dkw_cl_dealloc(reinterpret_cast<vlm_collection_t *>(var->sqldata));
    }
    var->sqldata = nullptr;
    std::free(var->sqlname);
    std::free(var->sqltypename);
    std::free(var->sqlownername);
    var->sqlname = var->sqltypename = var->sqlownername = nullptr;
}

// Null is accepted because free_row_desc passes all four cached slots, including those never
// built. The bindings are released first, as they live inside the block.
void vlm_freeda(sqlda *da)
{
    if (da == nullptr)
        return;
    for (int32_t i = 0; i < da->sqld; ++i)
        vlm_free_sqlvar(&da->sqlvar[i]);
    std::free(da);
}

// Binds a fetch column from the server's description instead of a type descriptor. BYTES and TEXT
// are handled ahead of the mode test, so finish_sqlvar turns them into locators in both modes.
void vlm_setup_retvar(tq_connection *conn, int32_t mode, sqlvar_struct *var, sqlvar_struct *described)
{
    var->sqltype = described->sqltype;
    var->sqlxid = described->sqlxid;
    const int32_t code = dkw_code(described->sqltype);
    const int32_t len = described->sqllen;
    if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT) {
        var->sqllen = len;
    } else if ((mode & DKW_MODE_BINARY) != 0) {
        if (code == vlm_sql::SQLUDTVAR)
            var->sqllen = 0;
        else if (code == vlm_sql::SQLUDTFIXED || dkw_qualified_code(code))
            var->sqllen = len;
        else if (four_byte_integer(code))
            var->sqltype = CINTTYPE, var->sqllen = 4;
        else
            var->sqllen = dkw_rt.rtypmsize(code, len);
    } else {
        // If no text can be made for a row, the column falls through to the cases below instead of
        // failing.
        char *text = code == vlm_sql::SQLROW ? gentextrow(conn, described) : nullptr;
        if (text != nullptr) {
            std::free(var->sqltypename);
            // The binding takes over the generated text, which vlm_free_sqlvar later frees.
            var->sqltypename = text;
            var->sqltypelen = static_cast<int16_t>(std::strlen(text));
            var->sqltype = CROWTYPE;
            var->sqllen = 0;
            var->sqlxid = 0;
        } else if (code > 18) {
            var->sqltype = CLVARCHARTYPE;
            var->sqllen = 0;
        } else if (dkw_char_code(code)) {
            // One extra byte for the terminator, so a described length of 20 becomes 21.
            var->sqllen = len + 1;
        } else {
            var->sqltype = CSTRINGTYPE;
            var->sqllen = dkw_rt.rtypwidth(described->sqltype, len) + 1;
        }
    }
    finish_sqlvar(var);
}

// The block needs room for at least as many bindings as the description has. Once attached as
// resltda, it is what vlm_buildrow uses to prepare the columns of new rows.
void vlm_setup_retda(tq_query *q, sqlda *describe, sqlda *block)
{
    block->sqld = describe->sqld;
    for (int32_t i = 0; i < describe->sqld; ++i)
        vlm_setup_retvar(q->conn, q->stmt_flags, &block->sqlvar[i], &describe->sqlvar[i]);
    q->resltda = block;
}

// With no description, or when memory runs out, it returns without reporting an error and leaves
// resltda as it was.
void vlm_setupdesc(tq_query *q)
{
    sqlda *block = vlm_new_retda(q->descda);
    if (block == nullptr)
        return;
    vlm_setup_retda(q, q->descda, block);
}

sqlda *gettargetda(tq_row_desc *rd, int32_t mode) { return cached_da(rd, mode, true); }

sqlda *getsourceda(tq_row_desc *rd, int32_t mode) { return cached_da(rd, mode, false); }

// Finds the row type by its code and extended id, measures its text, then prints into a buffer of
// exactly that size. The caller owns the result and frees it with std::free. Null means the type
// has no row descriptor, is nested too deeply, or memory ran out.
char *gentextrow(tq_connection *conn, sqlvar_struct *var)
{
    tq_typeid id{var->sqltype, var->sqlxid};
    tq_type_desc *td = tq_type_typedesc(conn, &id);
    tq_row_desc *rd = td != nullptr ? td->row_desc : nullptr;
    if (rd == nullptr)
        return nullptr;
    const int32_t size = dkw_textrowlen(rd);
    if (size <= 0)
        return nullptr;
    auto *text = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (text == nullptr)
        return nullptr;
    if (dkw_textrowprint(rd, text, size) < 0) {
        std::free(text);
        return nullptr;
    }
    return text;
}

} // extern "C"
