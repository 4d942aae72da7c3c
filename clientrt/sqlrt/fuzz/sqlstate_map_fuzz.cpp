// SQLSTATE map files as a damaged or hostile file would be: the decoder takes exactly the
// header's entries from a whole, well-ordered file or refuses it and keeps nothing, and
// the search over what it took finds every entry and never leaves the table.
#include "fuzz_check.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sqli_map_entry *table = nullptr;
    int32_t count = -1;
    const int32_t rc = sqli_sqlstate_decode(data, size, &table, &count);
    if (rc != 0) {
        FUZZ_CHECK(rc == DIAG_E_BADMAP || rc == DIAG_E_NOMEM);
        FUZZ_CHECK(table == nullptr && count == 0);
        return 0;
    }
    FUZZ_CHECK(table != nullptr && std::memcmp(data, "itox00", 6) == 0);
    FUZZ_CHECK(size == SQLI_MAP_HEADER + SQLI_MAP_ENTRY * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        FUZZ_CHECK(i == 0 || table[i].sqlcode < table[i - 1].sqlcode);
        FUZZ_CHECK(table[i].sqlstate[5] == '\0' && table[i].msgno >= 0);
        FUZZ_CHECK(sqli_sqlstate_find(table, count, table[i].sqlcode) == &table[i]);
        // A code between two entries is not found (the gap is taken in 64 bits: the codes
        // may lie at both ends of the 32-bit range).
        if (i > 0 && int64_t{table[i - 1].sqlcode} - table[i].sqlcode > 1)
            FUZZ_CHECK(sqli_sqlstate_find(table, count, table[i].sqlcode + 1) == nullptr);
    }
    crtv_free(table);
    return 0;
}
