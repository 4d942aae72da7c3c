// The common catalog column routines and the text delivery (cat_cols.h).
#include "catalog/cat_cols.h"

#include "conv/values.h"

#include <cstring>

namespace {

// Decides how a NULL is delivered: types 0, 13, 15 and 16 count as character columns. The catalog
// shape's type wins when one is present, otherwise the low byte of the server's type word is
// taken, so bits above it do not affect the comparison.
bool text_shape(const cli_descrec *rec)
{
    const int32_t t = rec->catcol.present != 0 ? rec->catcol.server_type : rec->server_type_word & 0xFF;
    return t == 0 || t == 13 || t == 15 || t == 16;
}

// The type and length words of the row's field: as described, also for a column read in
// its catalog shape.
int32_t row_type(const cli_descrec *rec)
{
    // A record with a column routine is read by row_type_word, since its result shape may differ
    // from what the row holds. Both words are masked to the low byte before callers compare them
    // with 1, 13 or 16.
    return (rec->col_routine != nullptr ? rec->row_type_word : rec->server_type_word) & 0xFF;
}

int32_t row_length(const cli_descrec *rec)
{
    return rec->col_routine != nullptr ? rec->row_length_word : rec->length_word;
}

// Returns the posting call's result, so a caller can leave with it directly.
SQLRETURN catcol_cut_row(cli_stmt *stmt, int32_t *warn) { return cli_post_error(&stmt->h, CLI_E_ROW_VALUE, warn); }

// Points *p at the field and makes sure that at least need bytes of the row remain, so the integer
// readers can take their 2 or 4 bytes without a check of their own.
SQLRETURN row_field(cli_stmt *stmt, const cli_descrec *rec, size_t need, const unsigned char **p, int32_t *warn)
{
    size_t left = 0;
    if (!cli_col_row_bytes(stmt, rec, p, &left) || left < need)
        return catcol_cut_row(stmt, warn);
    return CLI_OK;
}

SQLRETURN deliver(cli_stmt *stmt, void *target, SQLLEN *length, int32_t text_len, const char *text, cli_descrec *ird,
                  cli_descrec *ard, bool translate, int32_t *warn)
{
    cli_descrec none{};
    // Without a target or an application record, an empty record stands in, so cli_col_piece is
    // handed a record in each case and the caller's buffer size is not used when there is no
    // buffer.
    cli_descrec *app = ard != nullptr && target != nullptr ? ard : &none;
    return cli_col_piece(stmt, text, text_len, target, length, ird, app, translate ? 1 : 0, warn);
}

// The length is tested before text[0] is read, so a zero-length text is never dereferenced.
bool empty_text(int32_t text_len, const char *text) { return text == nullptr || text_len <= 0 || text[0] == 0; }

// NULL by the catalog's blank rule: one blank, or three blanks at the start.
bool blank_null(const char *text, int32_t len)
{
    // Exactly two blanks are not NULL by this rule, while three blanks followed by text are. Each
    // length test stands before the bytes it guards.
    return (len == 1 && text[0] == ' ') || (len >= 3 && text[0] == ' ' && text[1] == ' ' && text[2] == ' ');
}

// Shared by the blank-null and the trimmed routine. The NULL rule looks at the text before
// trimming: "   tab" is NULL in both, while "  tab" comes out as "tab" when trimmed and unchanged
// when not.
SQLRETURN row_text_routine(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           bool trimmed, int32_t *warn)
{
    const char *text = nullptr;
    int32_t len = 0;
    bool null = false;
    if (const SQLRETURN rc = cli_catcol_row_text(stmt, ird, &text, &len, &null, warn); rc != CLI_OK)
        return rc;
    if (null || blank_null(text, len))
        return cli_catcol_deliver_null(ird, length);
    if (trimmed) {
        // Only the local pointer and length move; the row's bytes stay as they are. Two blanks end
        // with length 0, which cli_catcol_put_text turns into NULL.
        while (len > 0 && *text == ' ') {
            ++text;
            --len;
        }
    }
    return cli_catcol_put_text(stmt, target, length, len, text, ird, ard, warn);
}

// Drops one closing colon by shortening the length, so the statement's stored qualifier is not
// changed: "stores:" has length 7 and is delivered as the 6 bytes "stores". An empty qualifier, or
// a colon alone, has length 0 and becomes NULL.
SQLRETURN qualifier_of(cli_stmt *stmt, const char *q, void *target, SQLLEN *length, cli_descrec *ird,
                       cli_descrec *ard, int32_t *warn)
{
    auto n = static_cast<int32_t>(std::strlen(q));
    if (n > 0 && q[n - 1] == ':')
        --n;
    return cli_catcol_put_text(stmt, target, length, n, q, ird, ard, warn);
}

} // namespace

SQLRETURN cli_catcol_deliver_null(cli_descrec *ird, SQLLEN *length)
{
    // Character columns go through cli_col_null_piece, which takes the record as well, because
    // repeated SQLGetData calls must see the value end. Other columns just get the NULL mark in
    // *length.
    if (text_shape(ird))
        return cli_col_null_piece(ird, length);
    *length = SQL_NULL_DATA;
    return CLI_OK;
}

SQLRETURN cli_catcol_put_text(cli_stmt *stmt, void *target, SQLLEN *length, int32_t text_len, const char *text,
                              cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    // The cut comes before the empty test and before delivery, so the shortened length is what
    // cli_col_piece is given as the whole text: 40 bytes with a limit of 10 are handed on as 10. A
    // limit of 0 means no cut.
    if (stmt->max_length > 0 && text_len > stmt->max_length)
        text_len = stmt->max_length;
    if (empty_text(text_len, text))
        return cli_catcol_deliver_null(ird, length);
    return deliver(stmt, target, length, text_len, text, ird, ard, true, warn);
}

SQLRETURN cli_catcol_put_bytes(cli_stmt *stmt, void *target, SQLLEN *length, int32_t text_len, const char *text,
                               cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    // Capacity 0 stands for no buffer. The test below then compares with -1, so a text of any
    // positive length goes straight to delivery, even one that begins with a 0 byte.
    const int32_t cap = ard != nullptr && target != nullptr ? ard->octet_length : 0;
    // One byte is kept for the terminator: with a capacity of 10, a text of 9 bytes still goes
    // through the empty test, and one of 10 does not.
    if (text != nullptr && text_len > cap - 1 && text_len > 0)
        return deliver(stmt, target, length, text_len, text, ird, ard, false, warn);
    if (empty_text(text_len, text))
        return cli_catcol_deliver_null(ird, length);
    return deliver(stmt, target, length, text_len, text, ird, ard, false, warn);
}

cli_descrec *cli_catcol_rec(cli_stmt *stmt, int32_t column)
{
    // Columns index recs directly from 1, so the capacity is tested as well as the count; an index
    // equal to the capacity would lie past the array. Callers may pass the null result on, as the
    // row readers below check for it.
    if (column < 1 || column > stmt->ird.count || column >= stmt->ird.capacity)
        return nullptr;
    return &stmt->ird.recs[column];
}

// The cast through int16_t restores the sign: bytes FF FE give -2, and 80 00 gives -32768, the
// NULL form.
SQLRETURN cli_catcol_row_short(cli_stmt *stmt, const cli_descrec *rec, int32_t *out, int32_t *warn)
{
    const unsigned char *p = nullptr;
    if (rec == nullptr)
        return catcol_cut_row(stmt, warn);
    if (const SQLRETURN rc = row_field(stmt, rec, 2, &p, warn); rc != CLI_OK)
        return rc;
    *out = static_cast<int16_t>((p[0] << 8) | p[1]);
    return CLI_OK;
}

// Bytes are widened to unsigned before shifting, since a first byte of 80 or more would not fit a
// signed shift by 24. Bytes 80 00 00 00 give INT32_MIN.
SQLRETURN cli_catcol_row_long(cli_stmt *stmt, const cli_descrec *rec, int32_t *out, int32_t *warn)
{
    const unsigned char *p = nullptr;
    if (rec == nullptr)
        return catcol_cut_row(stmt, warn);
    if (const SQLRETURN rc = row_field(stmt, rec, 4, &p, warn); rc != CLI_OK)
        return rc;
    *out = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
    return CLI_OK;
}

SQLRETURN cli_catcol_row_int(cli_stmt *stmt, const cli_descrec *rec, int32_t *out, int32_t *warn)
{
    // Type 1 is read as 2 bytes and every other type as 4. The NULL form therefore depends on the
    // type, and a caller must test for the matching one. A null record falls through to
    // cli_catcol_row_long, which posts the error.
    if (rec != nullptr && row_type(rec) == 1)
        return cli_catcol_row_short(stmt, rec, out, warn);
    return cli_catcol_row_long(stmt, rec, out, warn);
}

SQLRETURN cli_catcol_row_text(cli_stmt *stmt, const cli_descrec *rec, const char **text, int32_t *len, bool *null,
                              int32_t *warn)
{
    // The text is not copied: *text points at the row's own bytes and has no terminator to rely
    // on, so callers must work with *len.
    const unsigned char *p = nullptr;
    size_t left = 0;
    if (rec == nullptr || !cli_col_row_bytes(stmt, rec, &p, &left))
        return catcol_cut_row(stmt, warn);
    *null = false;
    const int32_t type = row_type(rec);
    if (type == 13 || type == 16) {
        // The length byte itself counts: a first byte of 3 needs 4 bytes left in the row. The NULL
        // form is length 1 with a single 0 byte, while length 0 is an empty text.
        if (left < 1 || static_cast<size_t>(p[0]) + 1 > left)
            return catcol_cut_row(stmt, warn);
        *len = p[0];
        *text = reinterpret_cast<const char *>(p + 1);
        *null = *len == 1 && p[1] == 0;
    } else {
        // A fixed-length text has no length byte, so its size is the low 16 bits of the length
        // word. The test for n != 0 keeps p[0] from being read for a zero-length field.
        const int32_t n = row_length(rec) & 0xFFFF;
        if (static_cast<size_t>(n) > left)
            return catcol_cut_row(stmt, warn);
        *len = n;
        *text = reinterpret_cast<const char *>(p);
        *null = n != 0 && p[0] == 0;
    }
    // With the length at 0, a caller that passes the text on without looking at *null still ends
    // with NULL.
    if (*null)
        *len = 0;
    return CLI_OK;
}

SQLRETURN cli_catcol_qualifier(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn)
{
    return qualifier_of(stmt, stmt->cat_qualifier, target, length, ird, ard, warn);
}

SQLRETURN cli_catcol_fk_qualifier(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                  cli_descrec *ard, int32_t *warn)
{
    return qualifier_of(stmt, stmt->cat_fk_qualifier, target, length, ird, ard, warn);
}

SQLRETURN cli_catcol_null(cli_stmt *, void *, SQLLEN *length, cli_descrec *ird, cli_descrec *, int32_t *)
{
    return cli_catcol_deliver_null(ird, length);
}

SQLRETURN cli_catcol_null_zero(cli_stmt *, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *)
{
    if (target != nullptr) {
        switch (ird->catcol.server_type) {
        case 1: *static_cast<int16_t *>(target) = 0; break;
        case 2: *static_cast<int32_t *>(target) = 0; break;
        default:
            // A character buffer gets just a terminator, and only when its octet length is above
            // 0.
            if (ard != nullptr && ard->octet_length > 0)
                *static_cast<char *>(target) = 0;
            break;
        }
    }
    return cli_catcol_deliver_null(ird, length);
}

SQLRETURN cli_catcol_long(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                          int32_t *warn)
{
    int32_t v = 0;
    if (const SQLRETURN rc = cli_catcol_row_long(stmt, ird, &v, warn); rc != CLI_OK)
        return rc;
    // The NULL test must come before the narrowing below, because the low 16 bits of INT32_MIN are
    // 0 and would look like a real value. The target is left untouched for NULL.
    if (v == INT32_MIN) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<int16_t *>(target) = static_cast<int16_t>(v);
    *length = 2;
    return CLI_OK;
}

SQLRETURN cli_catcol_row_varchar(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                 int32_t *warn)
{
    const char *text = nullptr;
    int32_t len = 0;
    bool null = false;
    if (const SQLRETURN rc = cli_catcol_row_text(stmt, ird, &text, &len, &null, warn); rc != CLI_OK)
        return rc;
    if (null)
        return cli_catcol_deliver_null(ird, length);
    // Trailing blanks alone are removed: "ab  " goes from length 4 to 2, and leading or inner
    // blanks stay.
    while (len > 0 && text[len - 1] == ' ')
        --len;
    // Calls cli_col_piece directly because cli_catcol_put_text would report length 0 as NULL. A
    // VARCHAR of length 0 takes this path too.
    if (len == 0) {
        // An all-blank CHAR is the empty text, not NULL.
        cli_descrec none{};
        return cli_col_piece(stmt, "", 0, target, length, ird, ard != nullptr && target != nullptr ? ard : &none, 0,
                             warn);
    }
    return cli_catcol_put_text(stmt, target, length, len, text, ird, ard, warn);
}

SQLRETURN cli_catcol_text_blank_null(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                     cli_descrec *ard, int32_t *warn)
{
    return row_text_routine(stmt, target, length, ird, ard, false, warn);
}

SQLRETURN cli_catcol_text_trimmed(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird,
                                  cli_descrec *ard, int32_t *warn)
{
    return row_text_routine(stmt, target, length, ird, ard, true, warn);
}
