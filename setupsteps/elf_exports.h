// Whether a file is a shared object this machine can load and whether it exports a name,
// read from its dynamic symbol table: the file's code never runs.
#ifndef SETUPSTEPS_ELF_EXPORTS_H
#define SETUPSTEPS_ELF_EXPORTS_H

#include <cstdint>
#include <span>
#include <string_view>

namespace setup {

enum class elf_export {
    not_loadable, // no ELF shared object of this machine, or a damaged one
    present,      // a defined global or weak dynamic symbol of that name
    absent,
};

// Looks `name` up among the dynamic symbols of the image `file` (a whole file's bytes).
elf_export find_elf_export(std::span<const uint8_t> file, std::string_view name);

} // namespace setup

#endif
