// User tables as a hostile file would be.  The first byte of the input gives the length of
// the name looked up (taken from the bytes after it); the rest is the table text.
#include "fuzz_check.h"
#include "platform/user_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t name_len = data[0] % 32;
    if (name_len > size - 1)
        name_len = size - 1;
    std::string name(reinterpret_cast<const char *>(data + 1), name_len);
    std::string text(reinterpret_cast<const char *>(data + 1 + name_len), size - 1 - name_len);
    plat_user_entry e{};
    int32_t rc = plat_user_table_find(text.data(), static_cast<uint32_t>(text.size()),
                                      name.c_str(), &e);
    FUZZ_CHECK(rc == PLAT_USER_OK || rc == PLAT_USER_REFUSED || rc == PLAT_USER_BAD_ENTRY);
    if (rc == PLAT_USER_OK) {
        FUZZ_CHECK(e.iterations >= PLAT_USER_MIN_ITERATIONS &&
                   e.iterations <= PLAT_USER_MAX_ITERATIONS);
        FUZZ_CHECK(e.salt_len >= 8 && e.salt_len <= PLAT_USER_SALT_MAX);
        // The name looked up is the C string: the bytes before a NUL in the input.
        const std::string looked_up(name.c_str());
        FUZZ_CHECK(!looked_up.empty() && text.find(looked_up + ":") != std::string::npos);
    }
    return 0;
}
