// Fetched rows as a hostile server could send them, for columns of any description: the
// layout reads nothing outside the row, and the offsets it sets lie inside it, in order.
// Input: a column count byte (up to 16 columns), six bytes per column (server type, length
// word, return type, described length word), then the row.
#include "types/row_layout.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t count = data[0] % 17;
    if (size < 1 + 6 * count)
        return 0;
    std::vector<cli_descrec> recs(count + 1);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *d = data + 1 + 6 * i;
        cli_descrec &rec = recs[i + 1];
        rec.server_type_word = d[0];
        rec.length_word = (d[1] << 8) | d[2];
        rec.return_type = d[3];
        rec.described_length_word = (d[4] << 8) | d[5];
        rec.described_float = d[4] != 0 ? 1 : 0;
        rec.row_offset = -1;
    }
    cli_stmt stmt{};
    stmt.h.type = CLI_STMT;
    stmt.ird.recs = recs.data();
    stmt.ird.count = static_cast<int16_t>(count);
    // The row in a buffer of exactly its size.
    const size_t row_size = size - 1 - 6 * count;
    std::vector<unsigned char> row(data + 1 + 6 * count, data + size);
    int32_t warn = 0;
    const SQLRETURN rc = cli_row_layout(&stmt, row.data(), row_size, &warn);
    FUZZ_CHECK(rc == SQL_SUCCESS || rc == SQL_ERROR);
    FUZZ_CHECK((rc == SQL_ERROR) == (stmt.h.diag_count == 1));
    int32_t last = 0;
    for (size_t i = 1; i <= count; ++i) {
        const int32_t at = recs[i].row_offset;
        if (at == -1) {
            FUZZ_CHECK(rc == SQL_ERROR);
            break;
        }
        FUZZ_CHECK(at >= last && static_cast<size_t>(at) <= row_size);
        last = at;
    }
    cli_diag_free(&stmt.h);
    return 0;
}
