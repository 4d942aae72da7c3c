// SQLColumns' description routines (cat_coldesc.h).
#include "catalog/cat_coldesc.h"

#include "catalog/cat_cols.h"
#include "session.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include "datetime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Server type codes that need their own handling below. They are compared with the low byte of the
// type word, after the flag bits above it are masked off.
enum : int32_t { coldesc_date = 7, coldesc_datetime = 10, coldesc_interval = 14 };

// Pairs a qualifier's unit code with its SQL name. Codes go up by two as far as SECOND and by one
// through the fractions, so a fraction's digit count is its code minus 10: 13 is FRACTION(3).
struct unit_name {
    int32_t unit;
    const char *name;
};
const unit_name unit_names[] = {
    {0, "YEAR"},         {2, "MONTH"},        {4, "DAY"},          {6, "HOUR"},
    {8, "MINUTE"},       {10, "SECOND"},      {11, "FRACTION(1)"}, {12, "FRACTION(2)"},
    {13, "FRACTION(3)"}, {14, "FRACTION(4)"}, {15, "FRACTION(5)"},
};

// The current row described in a work record, or the posted error.
struct row_description {
    // The record is filled by the constructor. Callers must test rc before using e(), because
    // type_entry is known to be set only when rc is CLI_OK.
    cli_descrec rec{};
    SQLRETURN rc;
    row_description(cli_stmt *stmt, int32_t *warn) { rc = cli_catcol_describe(stmt, &rec, warn); }
    const cli_sqltype &e() const { return *rec.type_entry; }
    int32_t attr(cli_sqltype_attr f, cli_stmt *stmt, int32_t *warn) const
    {
        // A type entry may have no routine for an attribute; -1 then stands for "no value", which
        // most callers turn into a NULL.
        return f != nullptr ? f(stmt, &rec, warn) : -1;
    }
};

// Reports the length even when no target is bound, so length must not be null. The value is cut to
// 16 bits.
SQLRETURN put_short(void *target, SQLLEN *length, int32_t v)
{
    if (target != nullptr)
        *static_cast<int16_t *>(target) = static_cast<int16_t>(v);
    *length = 2;
    return CLI_OK;
}

// The 32-bit counterpart of put_short, with the same rule for an unbound target.
SQLRETURN put_long(void *target, SQLLEN *length, int32_t v)
{
    if (target != nullptr)
        *static_cast<int32_t *>(target) = v;
    *length = 4;
    return CLI_OK;
}

// The type as reported to the application.
int16_t reported_type(cli_stmt *stmt, const row_description &d) { return cli_app_sqltype(stmt, d.e().odbc_type); }

// The ODBC codes for CHAR, VARCHAR and LONGVARCHAR (1, 12, -1) and for BINARY, VARBINARY and
// LONGVARBINARY (-2, -3, -4).
bool char_or_binary(int32_t t) { return t == 1 || t == 12 || t == -1 || t == -2 || t == -3 || t == -4; }

} // namespace

// Builds the type description of the current row from its raw type and length words; the column
// routines start from it through row_description. CLI_OK guarantees a non-null type_entry, since a
// type without an entry is posted as CLI_E_TYPE.
SQLRETURN cli_catcol_describe(cli_stmt *stmt, cli_descrec *work, int32_t *warn)
{
    int32_t word = 0, len = 0;
    if (const SQLRETURN rc = cli_catcol_row_int(stmt, cli_catcol_rec(stmt, 5), &word, warn); rc != CLI_OK)
        return rc;
    if (const SQLRETURN rc = cli_catcol_row_int(stmt, cli_catcol_rec(stmt, 8), &len, warn); rc != CLI_OK)
        return rc;
    // Removes the sign extension of a 16-bit value: -1 becomes 65535, so the bit tests and unit
    // macros below see just the stored word.
    word &= 0xFFFF;
    len &= 0xFFFF;
    work->server_type_word = static_cast<int16_t>(word);
    work->length_word = len;
    if (stmt->dbc != nullptr && stmt->dbc->server_version >= 900 && stmt->catalog_kind == 2) {
        // EXTENDED_ID is the last column of the SQLColumns result: 19th with the six ODBC 3
        // columns, 13th without them. Reading it for another kind or an older server would hit a
        // different column.
        const int32_t column = cli_is_odbc3(&stmt->h) != 0 ? 19 : 13;
        int32_t ext = 0;
        if (const SQLRETURN rc = cli_catcol_row_int(stmt, cli_catcol_rec(stmt, column), &ext, warn); rc != CLI_OK)
            return rc;
        // INT32_MIN is stored as 0, so it is not carried on as a type id.
        work->ext_type_id = ext == INT32_MIN ? 0 : ext;
    }
    work->column_flags = cli_coltype_flags(word);
    // The lookup gets the record too, so the extended id and the flags are filled in before it.
    if (const SQLRETURN rc = cli_sqltype_by_server(stmt, word, work, warn); rc != CLI_OK)
        return rc;
    if (work->type_entry == nullptr)
        return cli_post_error(&stmt->h, CLI_E_TYPE, warn);
    const int32_t code = word & 0xFF;
    if (code == coldesc_datetime || code == coldesc_interval) {
        const int32_t s = TU_START(len), e = TU_END(len), n = TU_LEN(len);
        // The length word holds the start unit, the end unit and the total digits. Each unit after
        // the first adds two digits and two to the code, so taking off e - s leaves the leading
        // digits: DAY(3) TO SECOND has n = 9, s = 4, e = 10, giving 9 - 10 + 4 = 3. A start within
        // the fractions has no leading field and gives 0.
        work->dt_precision = s < TU_F1 ? n - e + s : 0;
        int32_t w = 0;
        work->display_size = cli_sqltype_iv_display(stmt, work, &w);
        // The scale is the number of fraction digits: an end of FRACTION(3), code 13, gives 13 -
        // 10 = 3, and an end at SECOND or before gives 0.
        work->scale = static_cast<int16_t>(e >= TU_SECOND ? e - TU_SECOND : 0);
    }
    return CLI_OK;
}

// Gives nullptr for a code without a name, such as 1 or 3; callers must check before printing the
// result.
const char *cli_qual_unit_name(int32_t unit)
{
    for (const auto &u : unit_names)
        if (u.unit == unit)
            return u.name;
    return nullptr;
}

// Writes the type's SQL name into out, cut to size if needed. Gives false, with out untouched,
// when a qualifier has a unit without a name.
bool cli_catcol_type_text(const cli_descrec *work, char *out, size_t size)
{
    const int32_t code = work->server_type_word & 0xFF;
    const int32_t s = TU_START(work->length_word), e = TU_END(work->length_word);
    const char *fmt = work->type_entry != nullptr ? work->type_entry->type_name : "";
    if (code == coldesc_datetime) {
        // A start within the fractions is written without digits, since the end unit carries them:
        // start 0 and end 13 give "DATETIME YEAR TO FRACTION(3)".
        const char *from = s >= TU_F1 ? "FRACTION" : cli_qual_unit_name(s);
        const char *to = cli_qual_unit_name(e);
        if (from == nullptr || to == nullptr)
            return false;
        std::snprintf(out, size, "DATETIME %s TO %s", from, to);
        return true;
    }
    if (code == coldesc_interval) {
        if (cli_qual_unit_name(s) == nullptr && s < TU_F1)
            return false;
        if (cli_qual_unit_name(e) == nullptr)
            return false;
        const int lead = work->dt_precision, frac = work->scale;
        // The entry's name is a format of the type table: the precisions go into its "%d"s.
        if (s >= TU_F1)
            std::snprintf(out, size, fmt, frac);
        else if (e >= TU_F1)
            std::snprintf(out, size, fmt, lead, frac);
        else
            std::snprintf(out, size, fmt, lead);
        return true;
    }
    // Other names are copied through "%s", so a percent sign in one is not read as a format.
    std::snprintf(out, size, "%s", fmt);
    return true;
}

SQLRETURN cli_catcol_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *,
                               int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    return put_short(target, length, reported_type(stmt, d));
}

SQLRETURN cli_catcol_type_name(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    char name[160] = {};
    // The row may describe well and still have no printable name, so this failure is posted
    // separately.
    if (!cli_catcol_type_text(&d.rec, name, sizeof name))
        return cli_post_error(&stmt->h, CLI_E_TYPE, warn);
    return cli_catcol_put_text(stmt, target, length, static_cast<int32_t>(std::strlen(name)), name, ird, ard, warn);
}

SQLRETURN cli_catcol_column_size(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                 int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    const int32_t code = d.rec.server_type_word & 0xFF;
    // For these types the column size is the length of the displayed text, not a digit precision.
    const bool by_display = code == coldesc_date || code == coldesc_datetime || code == coldesc_interval;
    const int32_t v = d.attr(by_display ? d.e().display : d.e().precision, stmt, warn);
    if (v == -1)
        return cli_catcol_deliver_null(ird, length);
    return put_long(target, length, v);
}

// Takes the size from the type entry's octets routine; a result of -1 becomes a NULL.
SQLRETURN cli_catcol_buffer_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                   int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    const int32_t v = d.attr(d.e().octets, stmt, warn);
    if (v == -1)
        return cli_catcol_deliver_null(ird, length);
    return put_long(target, length, v);
}

SQLRETURN cli_catcol_decimal_digits(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                    int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    const int32_t v = d.attr(d.e().scale_of, stmt, warn);
    if (v > 0)
        return put_short(target, length, v);
    // A zero scale is a real answer only for the server types listed here and is delivered as 0;
    // for the others it means that no scale applies, so the column is NULL.
    switch (d.e().server_type) {
    case 1: case 2: case 6: case 14: case 17: case 18: case 45: return put_short(target, length, v);
    default: return cli_catcol_deliver_null(ird, length);
    }
}

SQLRETURN cli_catcol_radix(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                           int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    const int32_t v = d.attr(d.e().radix_of, stmt, warn);
    if (v == -1)
        return cli_catcol_deliver_null(ird, length);
    return put_short(target, length, v);
}

SQLRETURN cli_catcol_nullable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *,
                              int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    // 1 and 0 are ODBC's SQL_NULLABLE and SQL_NO_NULLS; the flag comes from the type word, not
    // from a catalog column of its own.
    return put_short(target, length, (d.rec.column_flags & CLI_COL_NULLABLE) != 0 ? 1 : 0);
}

SQLRETURN cli_catcol_sql_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *,
                                   int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    const int32_t t = reported_type(stmt, d);
    // ODBC 3 numbers datetime types from 91 and intervals from 101, and this column wants the
    // general code: 93 becomes SQL_DATETIME, 103 SQL_INTERVAL, and 4 stays 4.
    return put_short(target, length, t <= 90 ? t : t <= 100 ? SQL_DATETIME : SQL_INTERVAL);
}

SQLRETURN cli_catcol_datetime_sub(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                  int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    const int32_t t = reported_type(stmt, d);
    if (t <= 90)
        return cli_catcol_deliver_null(ird, length);
    // The subcode is the distance from the base of the range: 93 gives 3, 110 gives 10. Together
    // with SQL_DATA_TYPE it identifies the concise type again.
    return put_short(target, length, t <= 100 ? t - 90 : t - 100);
}

SQLRETURN cli_catcol_octet_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                  int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    // The octet length applies to character and binary types alone; the others get a NULL even
    // though they have a buffer length.
    if (!char_or_binary(reported_type(stmt, d)))
        return cli_catcol_deliver_null(ird, length);
    const int32_t v = d.attr(d.e().octets, stmt, warn);
    if (v == -1)
        return cli_catcol_deliver_null(ird, length);
    return put_long(target, length, v);
}

SQLRETURN cli_catcol_is_nullable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                 int32_t *warn)
{
    const row_description d(stmt, warn);
    if (d.rc != CLI_OK)
        return d.rc;
    const bool yes = (d.rec.column_flags & CLI_COL_NULLABLE) != 0;
    // The lengths 3 and 2 leave out the terminator.
    return cli_catcol_put_text(stmt, target, length, yes ? 3 : 2, yes ? "YES" : "NO", ird, ard, warn);
}

// Delivers the default as a quoted text. Position 13 is COLUMN_DEF only in the ODBC 3 layout, the
// one that uses this routine.
SQLRETURN cli_catcol_column_def(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                int32_t *warn)
{
    const char *text = nullptr;
    int32_t len = 0;
    bool null = false;
    if (const SQLRETURN rc = cli_catcol_row_text(stmt, cli_catcol_rec(stmt, 13), &text, &len, &null, warn);
        rc != CLI_OK)
        return rc;
    // Without a descriptor or a target the capacity is 0, and any value that gets as far as the
    // size test becomes "TRUNCATED".
    const int32_t cap = ard != nullptr && target != nullptr ? ard->octet_length : 0;
    // A single blank, or a text starting with three blanks, counts as no default, the same as a
    // NULL.
    if (null || (len == 1 && text[0] == ' ') || (len >= 3 && std::strncmp(text, "   ", 3) == 0)) {
        if (cap > 0 && ird->returned == 0)
            static_cast<char *>(target)[0] = 0;
        return cli_catcol_deliver_null(ird, length);
    }
    // The value is delivered whole or as "TRUNCATED": a second read finds nothing left.
    if (ird->returned != 0)
        return SQL_NO_DATA;
    std::string v(text, static_cast<size_t>(len));
    // The value ends at the first blank after its first non-blank character, which drops trailing
    // padding but keeps leading blanks: "abc   " becomes "abc".
    const size_t first = v.find_first_not_of(' ');
    if (first != std::string::npos) {
        const size_t blank = v.find(' ', first);
        if (blank != std::string::npos)
            v.resize(blank);
    }
    // The quotes add two characters, and the size tests below count them; an empty value stays
    // empty and unquoted.
    if (!v.empty())
        v = "'" + v + "'";
    auto n = static_cast<int32_t>(v.size());
    // The statement's maximum length is applied first, so a value shortened by it may still fit
    // the buffer.
    if (stmt->max_length > 0 && n > stmt->max_length)
        n = stmt->max_length;
    // One byte is kept for the terminator: 'abc' with its quotes is 5 long and needs a capacity of
    // 6.
    if (n > cap - 1) {
        static const char truncated[] = "TRUNCATED";
        return cli_catcol_put_text(stmt, target, length, static_cast<int32_t>(sizeof truncated - 1), truncated, ird,
                                   ard, warn);
    }
    return cli_catcol_put_text(stmt, target, length, n, v.data(), ird, ard, warn);
}
