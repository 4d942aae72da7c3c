// String tables and templates of a module: the running program's own, or a resource library
// loaded through the platform's loader.  Each carries them as "velmkit_ui_resources".
#include "ui_model.h"

#include "platform/module.h"
#include "platform/threads.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

// Finds strings and dialog templates by number or name in a resource table that a module exports
// under one symbol. A handle pairs a loaded library with the table inside it, so the table must
// not be used once the handle is freed. The lookups also take a null handle, which stands for the
// program's own table.
struct plat_ui_module {
    plat_module *library;
    const plat_ui_resources *resources;
};

namespace {

constexpr char resources_symbol[] = "velmkit_ui_resources";

// The program's own resources, looked up once (null when it carries none).
const plat_ui_resources *program_resources()
{
    // The static keeps the first answer, null included, so a table that becomes visible later is
    // not noticed.
    static const plat_ui_resources *const r =
        static_cast<const plat_ui_resources *>(dlsym(RTLD_DEFAULT, resources_symbol));
    return r;
}

const plat_ui_resources *resources_of(plat_ui_module *m)
{
    return m != nullptr ? m->resources : program_resources();
}

} // namespace

extern "C" {

plat_ui_module *plat_ui_load_resources(const char *name)
{
    plat_module *lib = plat_load_library(name);
    if (lib == nullptr)
        return nullptr;
    const auto *r = static_cast<const plat_ui_resources *>(plat_get_proc_address(lib, resources_symbol));
    if (r == nullptr) {
        plat_free_library(lib);
        // Set after the release, so that whatever the release leaves as last error is replaced.
        plat_set_last_error(126);
        return nullptr;
    }
    return new plat_ui_module{lib, r};
}

void plat_ui_free_resources(plat_ui_module *m)
{
    if (m == nullptr)
        return;
    plat_free_library(m->library);
    delete m;
}

// Returns the bytes copied, without the terminator; 0 also stands for a missing or an empty
// string.
int32_t plat_ui_load_string(plat_ui_module *m, uint32_t number, char *buf, int32_t size)
{
    if (buf == nullptr || size <= 0)
        return 0;
    buf[0] = '\0';
    const plat_ui_resources *r = resources_of(m);
    if (r != nullptr && r->string_count > 0) {
        const plat_ui_string *end = r->strings + r->string_count;
        // The binary search needs the rows in ascending order of number.
        const plat_ui_string *s = std::lower_bound(
            r->strings, end, number, [](const plat_ui_string &row, uint32_t n) { return row.number < n; });
        if (s != end && s->number == number) {
            size_t n = std::strlen(s->text);
            // With size 4, "Cancel" is cut from 6 bytes to 3 and arrives as "Can".
            if (n > static_cast<size_t>(size) - 1)
                n = static_cast<size_t>(size) - 1;
            std::memcpy(buf, s->text, n);
            buf[n] = '\0';
            return static_cast<int32_t>(n);
        }
    }
    kit_ui::diagnostic("no string " + std::to_string(number));
    return 0;
}

// A name, when given, overrides the number; the first match wins. The list ends at a null pointer.
const plat_ui_template *plat_ui_find_template(plat_ui_module *m, int32_t number, const char *name)
{
    const plat_ui_resources *r = resources_of(m);
    if (r == nullptr)
        return nullptr;
    for (const plat_ui_template *const *at = r->templates; at != nullptr && *at != nullptr; ++at) {
        const plat_ui_template *t = *at;
        if (name != nullptr ? (t->name != nullptr && std::strcmp(t->name, name) == 0) : t->number == number)
            return t;
    }
    return nullptr;
}

} // extern "C"
