// The registry store's in-memory hive and its text form; shared by the store's files only.
#ifndef PLATFORM_REGISTRY_TREE_H
#define PLATFORM_REGISTRY_TREE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reg_tree {

constexpr size_t max_hive_bytes = 16u << 20;
constexpr size_t max_data_bytes = 1u << 20;
constexpr size_t max_key_segment = 255;
constexpr size_t max_value_name = 16383;
// Keys nest at most this deep (the Win32 registry's own limit); a deeper path is refused.
constexpr size_t max_key_depth = 512;

struct reg_value {
    std::string name;
    uint32_t type;
    std::string data;   // texts without terminator; lists in their terminated form
};

struct reg_key {
    std::string name;
    std::vector<reg_value> values;
    std::vector<std::unique_ptr<reg_key>> subkeys;

    reg_key() = default;
    reg_key(reg_key &&) = default;
    reg_key &operator=(reg_key &&) = default;
    // Takes the subtree apart without recursion, however deep it is.
    ~reg_key();
};

// Splits a backslash-separated key path; false for an empty or too long segment, or for
// more than max_key_depth segments.
bool split_path(std::string_view path, std::vector<std::string> &out);
// The key at a path below `root`, made (with the keys above it) when `create` is set.
reg_key *find_key(reg_key *root, const std::vector<std::string> &segs, bool create);
reg_value *value_of(reg_key *k, std::string_view name);

// The hive's text form.  parse is false for any malformed line or a missing end line.
std::string serialize(const reg_key &root);
bool parse(std::string_view text, reg_key &root);

} // namespace reg_tree

#endif
