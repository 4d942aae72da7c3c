// Translation files as a hostile file would be: the decoder takes both tables from a whole
// file or refuses it, leaving the tables as they were.
#include "fuzz_check.h"
#include "core/text_helpers.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t client[256];
    uint8_t server[256];
    std::memset(client, 0x5A, sizeof client);
    std::memset(server, 0x5A, sizeof server);
    int32_t rc = apicode_decode(data, size, client, server);
    if (rc == 0) {
        FUZZ_CHECK(size >= APICODE_FILE_SIZE && std::memcmp(data, "crtc00", 6) == 0);
        FUZZ_CHECK(std::memcmp(client, data + 6, 256) == 0);
        FUZZ_CHECK(std::memcmp(server, data + 262, 256) == 0);
    } else {
        FUZZ_CHECK(rc == APICODE_BAD_FILE);
        for (int i = 0; i < 256; ++i)
            FUZZ_CHECK(client[i] == 0x5A && server[i] == 0x5A);
    }
    return 0;
}
