// SQLSTATE map files as a hostile file would be: the reader keeps no more entries than the
// bytes hold, whatever the count says, and every kept entry can be searched for.
#include "cli.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cli_sqlstate_map map{};
    const int32_t rc = cli_sqlstate_map_parse(data, size, &map);
    FUZZ_CHECK(rc == 0 || rc == -1);
    if (rc != 0) {
        FUZZ_CHECK(map.entries == nullptr && map.count == 0);
        return 0;
    }
    FUZZ_CHECK(size >= 10 && static_cast<size_t>(map.count) <= (size - 10) / 13);
    for (int32_t i = 0; i < map.count; ++i) {
        FUZZ_CHECK(std::strlen(map.entries[i].sqlstate) <= 5);
        // The search needs the file's order; it must still end on any input.
        cli_sqlstate_search(&map, map.entries[i].number);
    }
    cli_sqlstate_search(&map, INT32_MIN);
    cli_sqlstate_search(&map, INT32_MAX);
    cli_sqlstate_map_release(&map);
    return 0;
}
