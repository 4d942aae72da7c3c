// Module loading by name and by ordinal over the dynamic loader.
#include "platform/module.h"

#include "platform/file_checks.h"
#include "platform/files.h"

#include "platform/threads.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// Owns one dlopen reference, given back by plat_free_library.
struct plat_module {
    void *handle;
};

namespace {

constexpr uint32_t error_access_denied = 5;
constexpr uint32_t error_mod_not_found = 126;
constexpr uint32_t error_proc_not_found = 127;
// A module that offers ordinals exports this symbol as an array of plat_ordinal_entry, ended by an
// entry with a null name.
constexpr const char *ordinal_table_symbol = "__export_ordinals";

std::string exe_dir()
{
    char buf[4096];
    // readlink writes no terminator, so a byte is held back for it. A result that fills the rest
    // may have been cut and counts as failure; the caller then leaves out the forms based on this
    // folder.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf - 1))
        return {};
    buf[n] = '\0';
    char *slash = std::strrchr(buf, '/');
    if (slash == nullptr)
        return {};
    *slash = '\0';
    return buf;
}

std::vector<std::string> candidates(const std::string &name)
{
    // Worked example: "Foo.DLL" loses its ending and gives Foo, Foo.so and libFoo.so, tried in the
    // program's folder, then in ../lib beside it, then as bare names.
    std::string base = name;
    // Longer than 4, so that a name that is just ".dll" does not become empty.
    if (base.size() > 4) {
        std::string tail = base.substr(base.size() - 4);
        for (char &c : tail)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".dll")
            base.resize(base.size() - 4);
    }
    std::vector<std::string> forms;
    // A name with a folder is not looked for elsewhere; it is tried as given and, unless it
    // contains ".so", with that ending added.
    if (base.find('/') != std::string::npos) {
        forms.push_back(base);
        if (base.find(".so") == std::string::npos)
            forms.push_back(base + ".so");
        return forms;
    }
    std::vector<std::string> names{base};
    if (base.find(".so") == std::string::npos) {
        names.push_back(base + ".so");
        names.push_back("lib" + base + ".so");
    }
    std::string dir = exe_dir();
    if (!dir.empty()) {
        for (const auto &n : names)
            forms.push_back(dir + "/" + n);
        for (const auto &n : names)
            forms.push_back(dir + "/../lib/" + n);
    }
    // Bare names come last and leave the search to the dynamic loader, so a copy near the program
    // wins.
    for (const auto &n : names)
        forms.push_back(n);
    return forms;
}

} // namespace

extern "C" {

plat_module *plat_load_library(const char *name)
{
    if (name == nullptr || *name == '\0') {
        plat_set_last_error(error_mod_not_found);
        return nullptr;
    }
    void *h = nullptr;
    for (std::string path : candidates(name)) {
        // Bare names skip this test, because their place is known to the loader alone.
        if (path.find('/') != std::string::npos && access(path.c_str(), F_OK) != 0) {
            // Module names are not case-sensitive: "CLIENTRT.DLL" is libclientrt.so.
            char found[4096];
            uint32_t n = plat_find_path_nocase(path.c_str(), found, sizeof found);
            if (n == 0)
                continue;
            path.assign(found, n);
        }
        // RTLD_NOW makes unresolved functions fail here, where the next form can still be tried,
        // instead of at a later call. RTLD_LOCAL keeps the module's symbols from resolving those
        // of modules loaded later.
        h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h != nullptr)
            break;
    }
    if (h == nullptr) {
        plat_set_last_error(error_mod_not_found);
        return nullptr;
    }
    auto *mod = new (std::nothrow) plat_module{h};
    if (mod == nullptr)
        dlclose(h);
    return mod;
}

plat_module *plat_load_trusted_library(const char *path)
{
    if (path == nullptr || path[0] != '/') {
        plat_set_last_error(error_mod_not_found);
        return nullptr;
    }
    // The descriptor stays open until after dlopen, so the file's inode number cannot pass to
    // another file while it is being compared.
    const int fd = plat_open_owner_writes_only(path);
    if (fd < 0) {
        plat_set_last_error(errno == EPERM ? error_access_denied : error_mod_not_found);
        return nullptr;
    }
    // The file opened was checked, and so were the folders of its resolved name: no one but
    // their owners can put another file there, so the loader, given that name, maps the
    // file that was checked.  (A descriptor's /proc name would not do: the loader takes a
    // name it has loaded before as that module, and descriptor numbers come round again.)
    char *full = realpath(path, nullptr);
    struct stat opened {}, named {};
    void *h = nullptr;
    // Equal device and inode show that the resolved name still leads to the file that was opened.
    // If any step fails, h stays null and the load is reported as not found.
    if (full != nullptr && fstat(fd, &opened) == 0 && stat(full, &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        h = dlopen(full, RTLD_NOW | RTLD_LOCAL);
    std::free(full);
    close(fd);
    if (h == nullptr) {
        plat_set_last_error(error_mod_not_found);
        return nullptr;
    }
    auto *mod = new (std::nothrow) plat_module{h};
    if (mod == nullptr)
        dlclose(h);
    return mod;
}

// The module pointer is invalid afterwards, and so may be the addresses obtained through it.
// Returns 1 for any non-null module, 0 for null.
int plat_free_library(plat_module *mod)
{
    if (mod == nullptr)
        return 0;
    dlclose(mod->handle);
    delete mod;
    return 1;
}

void *plat_get_proc_by_ordinal(plat_module *mod, uint32_t ordinal)
{
    if (mod == nullptr) {
        plat_set_last_error(error_proc_not_found);
        return nullptr;
    }
    auto *table = static_cast<const plat_ordinal_entry *>(dlsym(mod->handle, ordinal_table_symbol));
    if (table != nullptr) {
        for (; table->name != nullptr; ++table) {
            if (static_cast<uint32_t>(table->ordinal) == ordinal) {
                void *p = dlsym(mod->handle, table->name);
                if (p != nullptr)
                    return p;
                // The first entry with the ordinal decides; if its name does not resolve, the
                // lookup fails.
                break;
            }
        }
    }
    plat_set_last_error(error_proc_not_found);
    return nullptr;
}

void *plat_get_proc_address(plat_module *mod, const char *name)
{
    auto as_int = reinterpret_cast<uintptr_t>(name);
    // A value below 0x10000 is an ordinal carried in the pointer, as Windows does it, and must not
    // be read as text: the pointer value 12 asks for ordinal 12, and null for ordinal 0.
    if (as_int < 0x10000)
        return plat_get_proc_by_ordinal(mod, static_cast<uint32_t>(as_int));
    if (mod == nullptr) {
        plat_set_last_error(error_proc_not_found);
        return nullptr;
    }
    void *p = dlsym(mod->handle, name);
    if (p == nullptr)
        plat_set_last_error(error_proc_not_found);
    return p;
}

int plat_is_code_pointer(const void *addr)
{
    if (addr == nullptr)
        return 0;
    Dl_info info;
    // Nonzero when the address lies within an object the loader has mapped; heap and stack
    // addresses give 0.
    return dladdr(addr, &info) != 0 ? 1 : 0;
}

} // extern "C"
