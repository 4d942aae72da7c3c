// Product tables as a hostile file would be.  The first byte of the input gives the length
// of the product code looked up (taken from the bytes after it); the rest is the table.
#include "fuzz_check.h"
#include "product_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t code_len = data[0] % 40;
    if (code_len > size - 1)
        code_len = size - 1;
    std::string code(reinterpret_cast<const char *>(data + 1), code_len);
    std::string text(reinterpret_cast<const char *>(data + 1 + code_len), size - 1 - code_len);
    plat_installer::product p;
    plat_installer::table_result r = plat_installer::find_in_table(text, code, p);
    if (r == plat_installer::table_result::found) {
        // A found product's code and location are the table's own bytes, on one line.
        FUZZ_CHECK(text.find(code) != std::string::npos);
        FUZZ_CHECK(p.location.find('\n') == std::string::npos);
        FUZZ_CHECK(text.find(p.location) != std::string::npos);
    }
    return 0;
}
