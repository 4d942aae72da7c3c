// Column values as a hostile server could send them, for a column of any description and
// either form (a fetched row or a routine's reply values): the readers read nothing outside
// the row, refuse a value that reaches past it with 11020, and a piecewise read returns no
// more bytes than the value holds.
// Input: the reader (byte 0), the server type (byte 1), the length word (bytes 2-3), the
// reply flag (byte 4, bit 0), the application buffer's length (byte 5), the row offset
// (byte 6), then the row.
#include "conv/values.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const cli_col_reader readers[] = {cli_col_smallint, cli_col_integer, cli_col_smallfloat, cli_col_float,
                                  cli_col_decimal,  cli_col_datetime, cli_col_int8,      cli_col_boolean,
                                  cli_col_char,     cli_col_varbytes, cli_col_udt_bytes};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    const cli_col_reader reader = readers[data[0] % (sizeof readers / sizeof readers[0])];
    cli_descrec ird{};
    cli_descrec ard{};
    ird.server_type_word = data[1];
    ird.length_word = (data[2] << 8) | data[3];
    ard.concise_type = (data[4] & 2) != 0 ? SQL_C_BINARY : SQL_C_CHAR;
    ard.octet_length = data[5] % 40;
    ird.row_offset = data[6] % 8;
    // The row in a buffer of exactly its size.
    std::vector<unsigned char> row(data + 7, data + size);
    int32_t row_len = static_cast<int32_t>(row.size());
    cli_stmt stmt{};
    stmt.h.type = CLI_STMT;
    stmt.wide_call = 1;
    stmt.reply_values = data[4] & 1;
    stmt.rowbuf = row.data();
    stmt.row_lens = &row_len;
    stmt.rows_held = 1;
    stmt.cur_row = row.data();
    // Room for the largest in-memory form and the buffer with its terminator.
    unsigned char target[64];
    int32_t read = 0;
    for (int pass = 0; pass < 64; ++pass) {
        SQLLEN length = -99;
        int32_t warn = 0;
        std::memset(target, 0xA5, sizeof target);
        const SQLRETURN rc = reader(&stmt, target, &length, &ird, &ard, &warn);
        FUZZ_CHECK(rc == SQL_SUCCESS || rc == SQL_ERROR || rc == SQL_NO_DATA);
        if (rc == SQL_ERROR) {
            FUZZ_CHECK(stmt.h.diag_count >= 1);
            break;
        }
        if (rc == SQL_NO_DATA)
            break;
        FUZZ_CHECK(length == SQL_NULL_DATA || (length >= 0 && length <= static_cast<SQLLEN>(row.size()) + 24));
        // A piecewise read has moved on by no more than the row holds.
        FUZZ_CHECK(ird.returned <= row_len + 1);
        if (ird.returned == read)
            break;
        read = ird.returned;
        cli_diag_free(&stmt.h);
    }
    cli_diag_free(&stmt.h);
    return 0;
}
