// Communication-support configurations in a scratch folder, the module list they load as
// one line of text per entry, and the test module's call counts.
#ifndef CLIENTRT_NET_TESTS_CSM_FIXTURE_H
#define CLIENTRT_NET_TESTS_CSM_FIXTURE_H

#include "net/csm.h"
#include "platform/module.h"
#include "scratch_dir.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace csm_test {

// An entry as "name(library|global|connection)" for a module, "name[member,...]" for a
// group.
inline std::string describe(const csm_entry *e)
{
    auto text = [](const char *s) { return std::string(s != nullptr ? s : ""); };
    std::string out = e->name;
    if (e->members != nullptr && e->members->count > 0) {
        out += "[";
        for (const csm_node *m = e->members->first; m != nullptr; m = m->next) {
            if (m != e->members->first)
                out += ",";
            out += static_cast<const csm_ref *>(m->item)->entry->name;
        }
        return out + "]";
    }
    return out + "(" + text(e->library) + "|" + text(e->global_options) + "|" +
           text(e->conn_options) + ")";
}

inline std::vector<std::string> describe(const csm_list *list)
{
    std::vector<std::string> out;
    for (const csm_node *n = list != nullptr ? list->first : nullptr; n != nullptr; n = n->next)
        out.push_back(describe(static_cast<const csm_entry *>(n->item)));
    return out;
}

// Configuration files with the mode the runtime trusts (owner-only writes) unless asked.
class config_dir {
public:
    std::string write(const std::string &name, const std::string &text, mode_t mode = 0644) const
    {
        std::string path = dir_.write(name, text).string();
        ::chmod(path.c_str(), mode);
        return path;
    }
    std::string str() const { return dir_.str(); }

private:
    kit_test::scratch_dir dir_{"csmcfg"};
};

// The outcome of loading a file: the error code (0) and text, and the entries.
struct loaded {
    int32_t code = 0;
    std::string text;
    std::vector<std::string> entries;
};

inline loaded load_file(const std::string &path)
{
    loaded out;
    csm_list *list = nullptr;
    csm_error err{};
    if (csm_chain_load(&list, path.c_str(), &err) != 0) {
        out.code = err.code;
        out.text = err.text;
        return out;
    }
    out.entries = describe(list);
    csm_chain_unload(&list, &err);
    return out;
}

// How often the test module's csm_init and csm_terminate ran in this process.
struct counts {
    int32_t inits = -1;
    int32_t terminates = -1;
};

inline counts module_counts(const char *path = KITCSM_TEST_MODULE)
{
    counts c;
    plat_module *m = plat_load_library(path);
    if (m == nullptr)
        return c;
    using fn_t = void (*)(int32_t *, int32_t *);
    if (auto fn = reinterpret_cast<fn_t>(plat_get_proc_address(m, "kitcsm_test_counts")))
        fn(&c.inits, &c.terminates);
    plat_free_library(m);
    return c;
}

} // namespace csm_test

#endif
