// The offsets of the columns in a fetched row: each column starts where the one before it
// ends; its size follows from its server type and length word, and for values that carry
// their own length, from the 4-byte length stored in the row.
#include "types/row_layout.h"

#include <cstdint>

#include "sqltypes.h"
#include "vlmbytes.h"

namespace {

namespace sq = vlm_sql;

// The bytes of a packed DECIMAL, MONEY, DATETIME or INTERVAL of this length word
// (precision or digits in the high byte, scale or units in the low byte).
size_t packed_size(int32_t word)
{
    const int32_t p = (word >> 8) & 0xFF;
    const int32_t s = word & 0xFF;
    return static_cast<size_t>((p + (s & 1) + 3) / 2);
}

// A value of `lead` bytes, then a 4-byte big-endian length at `lead_of_length` from the
// column's start, then that many bytes.  False when the length field is not inside the row
// or is negative.
bool counted_size(const unsigned char *row, size_t size, size_t at, size_t length_at, size_t lead, size_t *out)
{
    if (size - at < length_at + 4)
        return false;
    const int32_t length = ldlong(reinterpret_cast<const char *>(row + at + length_at));
    if (length < 0)
        return false;
    *out = lead + static_cast<size_t>(length);
    return true;
}

bool column_size(const cli_descrec *rec, const unsigned char *row, size_t size, size_t at, size_t *out)
{
    // A catalog column with a routine is read in its catalog shape: its field keeps the
    // type and length words it was described with.
    const bool shaped = rec->col_routine != nullptr;
    const int32_t word = (shaped ? rec->row_length_word : rec->length_word) & 0xFFFF;
    switch ((shaped ? rec->row_type_word : rec->server_type_word) & 0xFF) {
    case sq::SQLDECIMAL: case sq::SQLMONEY: case sq::SQLDATETIME: case sq::SQLINTERVAL:
        *out = packed_size(word);
        return true;
    case sq::SQLFLOAT: case sq::SQLSMALLFLOAT:
        *out = rec->described_float != 0 ? packed_size(rec->described_length_word & 0xFFFF) : static_cast<size_t>(word);
        return true;
    case sq::SQLVARCHAR: case sq::SQLNVCHAR:
        *out = static_cast<size_t>(word & 0xFF) + 1;
        return true;
    case sq::SQLUDTVAR: case sq::SQLUDTFIXED: case sq::SQLLVARCHAR: case sq::SQLBOOL:
        // A flag byte, the length, the bytes.
        return counted_size(row, size, at, 1, 5, out);
    case sq::SQLSET: case sq::SQLMULTISET: case sq::SQLLIST: case sq::SQLROW: case sq::SQLCOLLECTION:
        if (rec->return_type == sq::SQLLVARCHAR)
            return counted_size(row, size, at, 1, 5, out);
        return counted_size(row, size, at, 0, 4, out);
    default:
        *out = static_cast<size_t>(word);
        return true;
    }
}

} // namespace

SQLRETURN cli_row_layout(cli_stmt *stmt, const unsigned char *row, size_t size, int32_t *warn)
{
    size_t at = 0;
    for (int32_t i = 1; i <= stmt->ird.count; ++i) {
        cli_descrec *rec = &stmt->ird.recs[i];
        size_t width = 0;
        if (at > size || !column_size(rec, row, size, at, &width) || width > size - at)
            return cli_post_error_sec(&stmt->h, CLI_E_REPLY, CLI_E_REPLY_UNEXPECTED, warn);
        rec->row_offset = static_cast<int32_t>(at);
        at += width;
    }
    return CLI_OK;
}
