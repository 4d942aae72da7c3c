// The dynamic symbols of an ELF shared object, read from its bytes.
//
// Reader contract: every offset, size and count comes from the file and is checked against
// the image's length by field_at / range_ok before the bytes it names are read; fields are
// read one by one in the file's byte order (little-endian 64-bit objects of this machine
// only; any other file is one this machine cannot load).
#include "elf_exports.h"

#include <cstddef>
#include <cstring>
#include <elf.h>

namespace setup {

namespace {

#if defined(__x86_64__)
constexpr uint16_t host_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t host_machine = EM_AARCH64;
#else
#error "the machine's ELF code is not known here"
#endif

class image {
public:
    explicit image(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool range_ok(uint64_t off, uint64_t len) const
    {
        return off <= bytes_.size() && len <= bytes_.size() - off;
    }

    // Reads an unsigned little-endian field of n bytes at off into v; false when outside.
    template <typename T> bool field_at(uint64_t off, T &v) const
    {
        if (!range_ok(off, sizeof(T)))
            return false;
        uint64_t x = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            x |= static_cast<uint64_t>(bytes_[off + i]) << (8 * i);
        v = static_cast<T>(x);
        return true;
    }

    const uint8_t *at(uint64_t off) const { return bytes_.data() + off; }

private:
    std::span<const uint8_t> bytes_;
};

struct section {
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
    uint64_t entsize = 0;
};

bool read_section(const image &img, uint64_t shoff, uint64_t index, section &s)
{
    uint64_t base = shoff + index * sizeof(Elf64_Shdr);
    return img.field_at(base + offsetof(Elf64_Shdr, sh_type), s.type) &&
           img.field_at(base + offsetof(Elf64_Shdr, sh_offset), s.offset) &&
           img.field_at(base + offsetof(Elf64_Shdr, sh_size), s.size) &&
           img.field_at(base + offsetof(Elf64_Shdr, sh_link), s.link) &&
           img.field_at(base + offsetof(Elf64_Shdr, sh_entsize), s.entsize);
}

// True when the dynamic segment at off (size bytes) marks a program (a position-independent
// executable), which the loader refuses to load as a library.
bool marks_program(const image &img, uint64_t off, uint64_t size)
{
    for (uint64_t at = off; at + sizeof(Elf64_Dyn) <= off + size; at += sizeof(Elf64_Dyn)) {
        int64_t tag = 0;
        uint64_t val = 0;
        img.field_at(at + offsetof(Elf64_Dyn, d_tag), tag);
        img.field_at(at + offsetof(Elf64_Dyn, d_un), val);
        if (tag == DT_NULL)
            break;
        if (tag == DT_FLAGS_1 && (val & DF_1_PIE) != 0)
            return true;
    }
    return false;
}

// True when the program headers hold a dynamic segment, within the file, of a library:
// what makes the object loadable.
bool has_library_dynamic_segment(const image &img)
{
    uint64_t phoff = 0;
    uint16_t phentsize = 0, phnum = 0;
    if (!img.field_at(offsetof(Elf64_Ehdr, e_phoff), phoff) ||
        !img.field_at(offsetof(Elf64_Ehdr, e_phentsize), phentsize) ||
        !img.field_at(offsetof(Elf64_Ehdr, e_phnum), phnum) || phentsize != sizeof(Elf64_Phdr) ||
        !img.range_ok(phoff, uint64_t{phnum} * sizeof(Elf64_Phdr)))
        return false;
    for (uint16_t i = 0; i < phnum; ++i) {
        uint64_t base = phoff + i * sizeof(Elf64_Phdr);
        uint32_t type = 0;
        uint64_t off = 0, size = 0;
        img.field_at(base + offsetof(Elf64_Phdr, p_type), type);
        img.field_at(base + offsetof(Elf64_Phdr, p_offset), off);
        img.field_at(base + offsetof(Elf64_Phdr, p_filesz), size);
        if (type == PT_DYNAMIC)
            return img.range_ok(off, size) && !marks_program(img, off, size);
    }
    return false;
}

// Looks name up in one dynamic symbol section; not_loadable when it is damaged.
elf_export search_symbols(const image &img, const section &syms, const section &strs,
                          std::string_view name)
{
    if (syms.entsize != sizeof(Elf64_Sym) || syms.size % sizeof(Elf64_Sym) != 0 ||
        !img.range_ok(syms.offset, syms.size) || strs.type != SHT_STRTAB ||
        !img.range_ok(strs.offset, strs.size))
        return elf_export::not_loadable;
    for (uint64_t off = syms.offset; off < syms.offset + syms.size; off += sizeof(Elf64_Sym)) {
        uint32_t name_off = 0;
        uint8_t info = 0;
        uint16_t shndx = 0;
        img.field_at(off + offsetof(Elf64_Sym, st_name), name_off);
        img.field_at(off + offsetof(Elf64_Sym, st_info), info);
        img.field_at(off + offsetof(Elf64_Sym, st_shndx), shndx);
        if (name_off >= strs.size)
            continue;
        const char *text = reinterpret_cast<const char *>(img.at(strs.offset + name_off));
        size_t room = strs.size - name_off;
        size_t len = strnlen(text, room);
        if (len == room || std::string_view(text, len) != name)
            continue;
        unsigned bind = ELF64_ST_BIND(info);
        if (shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE))
            return elf_export::present;
    }
    return elf_export::absent;
}

} // namespace

elf_export find_elf_export(std::span<const uint8_t> file, std::string_view name)
{
    image img(file);
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
        file[EI_CLASS] != ELFCLASS64 || file[EI_DATA] != ELFDATA2LSB ||
        file[EI_VERSION] != EV_CURRENT)
        return elf_export::not_loadable;
    uint16_t type = 0, machine = 0, shentsize = 0, shnum = 0;
    uint64_t shoff = 0;
    img.field_at(offsetof(Elf64_Ehdr, e_type), type);
    img.field_at(offsetof(Elf64_Ehdr, e_machine), machine);
    img.field_at(offsetof(Elf64_Ehdr, e_shoff), shoff);
    img.field_at(offsetof(Elf64_Ehdr, e_shentsize), shentsize);
    img.field_at(offsetof(Elf64_Ehdr, e_shnum), shnum);
    if (type != ET_DYN || machine != host_machine || !has_library_dynamic_segment(img))
        return elf_export::not_loadable;
    if (shnum == 0)
        return elf_export::absent;
    if (shentsize != sizeof(Elf64_Shdr) || !img.range_ok(shoff, uint64_t{shnum} * shentsize))
        return elf_export::not_loadable;
    for (uint16_t i = 0; i < shnum; ++i) {
        section syms;
        read_section(img, shoff, i, syms);
        if (syms.type != SHT_DYNSYM)
            continue;
        section strs;
        if (syms.link >= shnum || !read_section(img, shoff, syms.link, strs))
            return elf_export::not_loadable;
        return search_symbols(img, syms, strs, name);
    }
    return elf_export::absent;
}

} // namespace setup
