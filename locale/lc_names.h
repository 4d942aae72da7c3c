// The code-set registry: its built-in table and the lookup that the name conversions share.
#ifndef LOCALE_LC_NAMES_H
#define LOCALE_LC_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// One row of the built-in code-set table.
struct zq_cs_row {
    const char *name;
    uint16_t number;
};

// The built-in table, used when the registry file cannot be cached; *count gets its rows.
const zq_cs_row *zq_builtin_codesets(size_t *count);

// Longest code-set name the registry holds and lookups compare.
inline constexpr size_t ZQ_CS_NAME_MAX = 21;
// Name of the registry file in the character-map directory.
inline constexpr const char *ZQ_REGISTRY_NAME = "registry";

// The code-set number of a name, as zq_cs_name2cs_num finds it, with the error number
// (7, 11, 15) put in err instead of a context's word; ZQ_CS_NONE on failure.
uint16_t zq_cs_lookup(std::string_view name, const char *registry, int32_t &err);

#endif
