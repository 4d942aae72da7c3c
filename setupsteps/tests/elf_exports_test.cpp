// The ELF reader: built shared objects, and one of them with single fields damaged.
#include "elf_exports.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <functional>

namespace {

using setup::elf_export;

// Hands whole files, held as byte vectors, to setup::find_elf_export and checks which of present,
// absent and not_loadable comes back. Built objects are tried as they are. For the damage cases
// one sound library is read once, and each row changes a single field in a copy of it, at an
// offset taken from the ELF structures and, for the symbol table, from section_header.
std::vector<uint8_t> bytes_of(const char *path)
{
    std::string s = kit_test::slurp(path);
    return {s.begin(), s.end()};
}

// The default name is the marker that the kit's library exports and the old runtime does not.
elf_export look_up(const std::vector<uint8_t> &file, std::string_view name = "ThisIsTMDll")
{
    return setup::find_elf_export(file, name);
}

// Goes through memcpy because an offset into a byte vector need not be aligned for T. The caller
// must keep off + sizeof(T) within the vector.
template <typename T> T field(const std::vector<uint8_t> &f, size_t off)
{
    T v;
    std::memcpy(&v, f.data() + off, sizeof v);
    return v;
}
// Overwrites in place and never resizes, under the same bound as field. T fixes the number of
// bytes written, so callers spell it out: a plain 0 would write four bytes over the two of
// e_phnum.
template <typename T> void set_field(std::vector<uint8_t> &f, size_t off, T v)
{
    std::memcpy(f.data() + off, &v, sizeof v);
}

// The offset of the header of the first section of the given type.
size_t section_header(const std::vector<uint8_t> &f, uint32_t type)
{
    // Both values are used as read, so this is meant for the undamaged file.
    auto shoff = field<uint64_t>(f, offsetof(Elf64_Ehdr, e_shoff));
    auto shnum = field<uint16_t>(f, offsetof(Elf64_Ehdr, e_shnum));
    for (size_t i = 0; i < shnum; ++i) {
        // Section headers lie back to back, 64 bytes each in this class, so the header at index 3
        // starts at shoff + 192.
        size_t at = shoff + i * sizeof(Elf64_Shdr);
        if (field<uint32_t>(f, at + offsetof(Elf64_Shdr, sh_type)) == type)
            return at;
    }
    // 0 can stand for "not found" because the ELF header itself lies at offset 0.
    return 0;
}

TEST(ElfExports, BuiltObjects)
{
    EXPECT_EQ(look_up(bytes_of(SETUP_KIT_C07)), elf_export::present);
    EXPECT_EQ(look_up(bytes_of(SETUP_OLD_RUNTIME)), elf_export::absent);
    EXPECT_EQ(look_up(bytes_of(SETUP_OLD_RUNTIME), "sqli_connect_old"), elf_export::present);
    // An import is no export: the old runtime calls nothing named so, the kit's library
    // imports plat_get_proc_address from the platform layer.
    EXPECT_EQ(look_up(bytes_of(SETUP_KIT_C07), "plat_get_proc_address"), elf_export::absent);
    // A program is no shared object, even with a dynamic table.
    EXPECT_EQ(look_up(bytes_of("/proc/self/exe")), elf_export::not_loadable);
}

TEST(ElfExports, DamagedFields)
{
    const std::vector<uint8_t> base = bytes_of(SETUP_KIT_C07);
    // Were the base already unreadable, the rows that expect not_loadable would pass for the wrong
    // reason.
    ASSERT_EQ(look_up(base), elf_export::present);
    const size_t dynsym = section_header(base, SHT_DYNSYM);
    ASSERT_NE(dynsym, 0u);
    using change = std::function<void(std::vector<uint8_t> &)>;
    // Two rows probe the arithmetic of bounds. With e_phoff at size - 8 the table starts inside
    // the file but a 56-byte program header does not fit. With e_shoff at 2^64 - 17, adding one
    // 64-byte header wraps round to 47, which looks like a valid end.
    struct row {
        const char *why;
        change apply;
        elf_export expected;
    } rows[] = {
        {"no magic", [](auto &f) { f[1] = 'X'; }, elf_export::not_loadable},
        {"32-bit class", [](auto &f) { f[EI_CLASS] = ELFCLASS32; }, elf_export::not_loadable},
        {"big-endian", [](auto &f) { f[EI_DATA] = ELFDATA2MSB; }, elf_export::not_loadable},
        {"a relocatable object", [](auto &f) { set_field<uint16_t>(f, offsetof(Elf64_Ehdr, e_type), ET_REL); },
         elf_export::not_loadable},
        {"another machine", [](auto &f) { set_field<uint16_t>(f, offsetof(Elf64_Ehdr, e_machine), EM_PPC64); },
         elf_export::not_loadable},
        {"program headers past the end",
         [](auto &f) { set_field<uint64_t>(f, offsetof(Elf64_Ehdr, e_phoff), f.size() - 8); },
         elf_export::not_loadable},
        {"no program headers", [](auto &f) { set_field<uint16_t>(f, offsetof(Elf64_Ehdr, e_phnum), 0); },
         elf_export::not_loadable},
        {"section headers past the end",
         [](auto &f) { set_field<uint64_t>(f, offsetof(Elf64_Ehdr, e_shoff), ~uint64_t{0} - 16); },
         elf_export::not_loadable},
        {"odd section header size",
         [](auto &f) { set_field<uint16_t>(f, offsetof(Elf64_Ehdr, e_shentsize), 40); },
         elf_export::not_loadable},
        {"symbols past the end",
         [dynsym](auto &f) { set_field<uint64_t>(f, dynsym + offsetof(Elf64_Shdr, sh_size), f.size()); },
         elf_export::not_loadable},
        {"odd symbol size",
         [dynsym](auto &f) { set_field<uint64_t>(f, dynsym + offsetof(Elf64_Shdr, sh_entsize), 16); },
         elf_export::not_loadable},
        {"names in no string table",
         [dynsym](auto &f) { set_field<uint32_t>(f, dynsym + offsetof(Elf64_Shdr, sh_link), 0); },
         elf_export::not_loadable},
        {"names in a section past the list",
         [dynsym](auto &f) { set_field<uint32_t>(f, dynsym + offsetof(Elf64_Shdr, sh_link), 0xffff); },
         elf_export::not_loadable},
        {"no symbols at all",
         [dynsym](auto &f) { set_field<uint64_t>(f, dynsym + offsetof(Elf64_Shdr, sh_size), 0); },
         elf_export::absent},
    };
    for (const row &r : rows) {
        // A new copy for each row keeps the damage of one from reaching the next.
        std::vector<uint8_t> f = base;
        r.apply(f);
        EXPECT_EQ(look_up(f), r.expected) << r.why;
    }
    // Cut anywhere in its headers, the file is no object this machine can load.
    for (size_t n : {size_t{0}, size_t{4}, size_t{63}, size_t{64}, size_t{120}})
        EXPECT_EQ(look_up(std::vector<uint8_t>(base.begin(), base.begin() + n)),
                  elf_export::not_loadable) << n;
}

} // namespace
