// The product table's line reader, shared by the installer services and their fuzz target.
#ifndef PLATFORM_PRODUCT_TABLE_H
#define PLATFORM_PRODUCT_TABLE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace plat_installer {

struct product {
    int32_t state = 0;
    std::string location;
};

enum class table_result { found, no_product, unreadable };

// Looks product `code` up in the table text: found (its first row fills out), no_product,
// or unreadable when any line cannot be read (the whole table is read either way).
table_result find_in_table(std::string_view text, std::string_view code, product &out);

} // namespace plat_installer

#endif
