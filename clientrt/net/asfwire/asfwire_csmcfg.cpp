// asfwire csmcfg: reads a communication-support configuration as an open reads it and
// prints its entries, or loads one entry's modules and prints the interface version each
// answered.  Without FILE the file is the one an open would read.
#include <cstdio>
#include <cstring>
#include <string>

#include "asfwire.h"
#include "net/csm.h"

namespace {

int print_error(const csm_error &err)
{
    std::printf(err.text[0] != '\0' ? "error=%d %s\n" : "error=%d\n", err.code, err.text);
    return 1;
}

const char *text_of(const char *s) { return s != nullptr ? s : ""; }

void print_entry(const csm_entry *e)
{
    std::string members;
    if (e->members != nullptr)
        for (const csm_node *m = e->members->first; m != nullptr; m = m->next) {
            if (!members.empty())
                members += ',';
            members += static_cast<const csm_ref *>(m->item)->entry->name;
        }
    std::printf("name=%s\nlibrary=%s\nglobal=%s\nconnection=%s\nmembers=%s\n", e->name,
                text_of(e->library), text_of(e->global_options), text_of(e->conn_options),
                members.c_str());
}

// Loads the modules of an entry, a group's members in order and depth first.  The
// configuration's check has made sure that no group reaches itself.
int load_entry(csm_entry *e)
{
    if (e->members != nullptr && e->members->count > 0) {
        for (const csm_node *m = e->members->first; m != nullptr; m = m->next)
            if (int rc = load_entry(static_cast<const csm_ref *>(m->item)->entry); rc != 0)
                return rc;
        return 0;
    }
    csm_error err{};
    if (csm_module_load(e, &err) != 0)
        return print_error(err);
    std::printf("module=%s\nversion=%d\n", e->name, e->iface->version);
    return 0;
}

} // namespace

int asfwire_csmcfg(int argc, char **argv)
{
    const char *file = nullptr;
    const char *load = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "asfwire csmcfg: --load needs a name\n");
                return asfwire_mode_usage("csmcfg");
            }
            load = argv[++i];
        } else if (argv[i][0] == '-' || file != nullptr) {
            std::fprintf(stderr, "asfwire csmcfg: unexpected argument: %s\n", argv[i]);
            return asfwire_mode_usage("csmcfg");
        } else {
            file = argv[i];
        }
    }
    char path[4096];
    csm_error err{};
    if (file == nullptr && csm_config_path(path, sizeof path) != 0) {
        csm_error_set(&err, CSM_E_OPEN, "");
        return print_error(err);
    }
    csm_list *list = nullptr;
    if (csm_chain_load(&list, file != nullptr ? file : path, &err) != 0)
        return print_error(err);
    int status = 0;
    if (load != nullptr) {
        csm_entry *e = csm_entry_find(list, load);
        if (e == nullptr) {
            csm_error_set(&err, CSM_E_NOENTRY, load);
            status = print_error(err);
        } else {
            status = load_entry(e);
        }
    } else {
        for (const csm_node *n = list->first; n != nullptr; n = n->next)
            print_entry(static_cast<const csm_entry *>(n->item));
    }
    csm_chain_unload(&list, &err);
    std::fflush(stdout);
    return status;
}
