// Name arguments of the catalog functions as an application could pass them: any bytes, any
// length, any kind, buffer size and limit.  cli_cat_arg writes nothing past its buffer, an
// accepted copy is terminated and within it, and every refusal is posted; the accepted copy,
// used as schema, table and type list of SQLTables, gives a text whose literals all close
// (an even number of single quotes), so no name reaches outside its literal.
// Input: kind (byte 0), buffer size (byte 1, plus 1), limit (byte 2), flags (byte 3: bit 0
// metadata-ID, bit 1 ODBC 3, bit 2 delimited identifiers, bit 3 SQL_NTS), the length (byte
// 4, signed), then the text.
#include "catalog/cat_frame.h"
#include "catalog/cat_tables.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const int32_t kind = 1 + data[0] % 4;
    const int32_t buf_size = 1 + data[1];
    const int32_t limit = data[2];
    const uint8_t flags = data[3];
    // The text with a terminator after it, so that SQL_NTS ends inside the input.
    std::vector<char> text(data + 5, data + size);
    text.push_back(0);
    const int32_t given = (flags & 8) != 0 ? SQL_NTS : static_cast<int8_t>(data[4]);
    // A given length reaches at most the input.
    const int32_t length = given >= 0 && static_cast<size_t>(given) > text.size() - 1
                               ? static_cast<int32_t>(text.size() - 1)
                               : given;
    cli_dbc dbc{};
    dbc.h.type = CLI_DBC;
    dbc.delimident = (flags & 4) != 0 ? 1 : 0;
    cli_stmt stmt{};
    stmt.h.type = CLI_STMT;
    stmt.dbc = &dbc;
    // The buffer with guard bytes after it.
    std::vector<char> buf(static_cast<size_t>(buf_size) + 16, '\x5A');
    const char *out = nullptr;
    int32_t out_len = -1;
    int32_t warn = 0;
    const SQLRETURN rc =
        cli_cat_arg(&stmt, text.data(), length, kind, buf.data(), buf_size, limit, &out, &out_len, &warn);
    for (size_t i = static_cast<size_t>(buf_size); i < buf.size(); ++i)
        FUZZ_CHECK(buf[i] == '\x5A');
    FUZZ_CHECK(rc == SQL_SUCCESS || rc == SQL_ERROR);
    if (rc == SQL_ERROR) {
        FUZZ_CHECK(stmt.h.diag_count >= 1);
        cli_diag_free(&stmt.h);
        cli_diag_free(&dbc.h);
        return 0;
    }
    FUZZ_CHECK(out != nullptr && out >= buf.data() && out < buf.data() + buf_size);
    FUZZ_CHECK(static_cast<int32_t>(std::strlen(out)) == out_len && out_len < buf_size);
    // The copy as SQLTables' schema, table and types.
    const cli_tables_args a{nullptr, out, out, out, 0, out_len, out_len, given, (flags & 1) != 0, (flags & 2) != 0};
    int32_t form = -1;
    std::string q;
    if (cli_tables_text(&stmt, a, "db:", &form, &q, &warn) == SQL_SUCCESS) {
        size_t quotes = 0;
        for (char c : q)
            quotes += c == '\'' ? 1 : 0;
        FUZZ_CHECK(quotes % 2 == 0);
    }
    cli_diag_free(&stmt.h);
    cli_diag_free(&dbc.h);
    return 0;
}
