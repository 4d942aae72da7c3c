// Character, date-time, interval and LVARCHAR column values as a hostile server could send
// them, converted into every kind of buffer their column routines fill: nothing is written
// past the application's buffer, a stored length stays within what the value can make, and
// a value read in pieces moves on by no more than its row holds.
// Input: the routine (byte 0), the server type (byte 1), the length word (bytes 2-3), the
// buffer's length (byte 4), the application's leading and fraction precision (byte 5), the
// row offset (byte 6), then the row.
#include "conv/conv_routines.h"
#include "conv/values.h"
#include "fuzz_check.h"

#include "sqltypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct routine {
    cli_convfn fn;
    int16_t ctype;
};

const routine routines[] = {
    {cli_cconv_char_char, SQL_C_CHAR},
    {cli_cconv_char_binary, SQL_C_BINARY},
    {cli_cconv_char_wchar, SQL_C_WCHAR},
    {cli_cconv_char_long, SQL_C_SLONG},
    {cli_cconv_char_bigint, SQL_C_SBIGINT},
    {cli_cconv_char_numeric, SQL_C_NUMERIC},
    {cli_cconv_char_double, SQL_C_DOUBLE},
    {cli_cconv_char_date, SQL_C_TYPE_DATE},
    {cli_cconv_char_timestamp, SQL_C_TYPE_TIMESTAMP},
    {cli_cconv_char_interval, SQL_C_INTERVAL_DAY_TO_SECOND},
    {cli_cconv_date_char, SQL_C_CHAR},
    {cli_cconv_date_timestamp, SQL_C_TYPE_TIMESTAMP},
    {cli_cconv_date_wchar, SQL_C_WCHAR},
    {cli_cconv_datetime_char, SQL_C_CHAR},
    {cli_cconv_datetime_timestamp, SQL_C_TYPE_TIMESTAMP},
    {cli_cconv_datetime_date, SQL_C_TYPE_DATE},
    {cli_cconv_datetime_binary, SQL_C_BINARY},
    {cli_cconv_datetime_wchar, SQL_C_WCHAR},
    {cli_cconv_interval_char, SQL_C_CHAR},
    {cli_cconv_interval_binary, SQL_C_BINARY},
    {cli_cconv_interval_interval, SQL_C_INTERVAL_DAY_TO_SECOND},
    {cli_cconv_interval_interval, SQL_C_INTERVAL_YEAR_TO_MONTH},
    {cli_cconv_interval_long, SQL_C_SLONG},
    {cli_cconv_interval_wchar, SQL_C_WCHAR},
    {cli_cconv_udt, SQL_C_CHAR},
    {cli_cconv_udt, SQL_C_BINARY},
    {cli_cconv_udt_wchar, SQL_C_WCHAR},
    {cli_cconv_text_char, SQL_C_CHAR},
    {cli_cconv_text_wchar, SQL_C_WCHAR},
    {cli_cconv_byte_char, SQL_C_CHAR},
    {cli_cconv_byte_binary, SQL_C_BINARY},
};

// The server types the routines read: CHAR, VARCHAR, NCHAR, NVARCHAR, DATE, DATETIME,
// INTERVAL, LVARCHAR, and TEXT and BYTE (their descriptors: without a connection a value
// that has to be asked for fails, a NULL or empty one is read from the descriptor alone).
const int16_t server_types[] = {0, 13, 15, 16, 7, 10, 14, 43, 12, 11};

constexpr size_t guard = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    const routine &r = routines[data[0] % (sizeof routines / sizeof routines[0])];
    cli_descrec ird{};
    cli_descrec ard{};
    ird.server_type_word = server_types[data[1] % (sizeof server_types / sizeof server_types[0])];
    ird.length_word = (data[2] << 8) | data[3];
    ard.concise_type = r.ctype;
    ard.octet_length = data[4] % 72;
    ard.dt_precision = data[5] & 0x0F;
    ard.precision = static_cast<int16_t>(data[5] >> 4);
    ird.row_offset = data[6] % 8;
    std::vector<unsigned char> row(data + 7, data + size);
    int32_t row_len = static_cast<int32_t>(row.size());
    cli_stmt stmt{};
    stmt.h.type = CLI_STMT;
    // No connection, so no translation library: the text passes as the data source sent it.
    stmt.wide_call = 1;
    stmt.rowbuf = row.data();
    stmt.row_lens = &row_len;
    stmt.rows_held = 1;
    stmt.cur_row = row.data();
    // The buffer with guard bytes after it: text and bytes keep to the buffer's length, a
    // structure or number takes its own size whatever the length says.
    const bool variable = r.ctype == SQL_C_CHAR || r.ctype == SQL_C_WCHAR || r.ctype == SQL_C_BINARY;
    const size_t room = variable ? static_cast<size_t>(ard.octet_length) : sizeof(SQL_INTERVAL_STRUCT);
    std::vector<unsigned char> buffer(room + guard, 0xA5);
    SQLLEN length = -99;
    ard.data_ptr = buffer.data();
    ard.octet_length_ptr = &length;
    int32_t read = 0;
    for (int pass = 0; pass < 64; ++pass) {
        int32_t warn = 0;
        length = -99;
        const SQLRETURN rc = r.fn(&stmt, &ird, &ard, &warn);
        FUZZ_CHECK(rc == SQL_SUCCESS || rc == SQL_ERROR || rc == SQL_NO_DATA);
        for (size_t i = room; i < buffer.size(); ++i)
            FUZZ_CHECK(buffer[i] == 0xA5);
        if (rc == SQL_ERROR || rc == SQL_NO_DATA)
            break;
        // Text can grow by translation and widening, never beyond four times the row's bytes
        // and the structures' sizes.
        FUZZ_CHECK(length == -99 || length == SQL_NULL_DATA || length == SQL_NO_TOTAL ||
                   (length >= 0 && length <= static_cast<SQLLEN>(row.size()) * 4 + 64));
        FUZZ_CHECK(ird.returned <= row_len + 64);
        if (ird.returned == read)
            break;
        read = ird.returned;
        cli_diag_free(&stmt.h);
    }
    cli_diag_free(&stmt.h);
    return 0;
}
