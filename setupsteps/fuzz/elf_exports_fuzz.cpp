// Files as hostile as anyone could put in a runtime library's place.  The whole input is
// the file; the name looked up is the marker of the compatibility library.
#include "elf_exports.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::span<const uint8_t> file(data, size);
    setup::elf_export e = setup::find_elf_export(file, "ThisIsTMDll");
    FUZZ_CHECK(e == setup::elf_export::not_loadable || e == setup::elf_export::present ||
               e == setup::elf_export::absent);
    // Too short for an ELF header: never taken for a shared object.
    if (size < 64)
        FUZZ_CHECK(e == setup::elf_export::not_loadable);
    return 0;
}
