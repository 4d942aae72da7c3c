// The communication-support configuration as a file hands it over: the bytes are read as
// lines (cut at 1023 characters, as the file reader cuts them) into a module list and
// checked, and then read again as a connection's module text.  Every load either fails with
// one of the configuration's numbers or gives entries whose names and texts stay within
// their limits, whose members are entries of the same list, and which are found by name.
#include "fuzz_check.h"
#include "core/tcb.h"
#include "net/csm.h"

#include <cstring>
#include <string>

namespace {

struct memory_lines {
    const char *data;
    size_t size;
    size_t pos;
};

int32_t next_line(void *ctx, char *buf, size_t size)
{
    auto *m = static_cast<memory_lines *>(ctx);
    if (m->pos >= m->size)
        return 0;
    const char *start = m->data + m->pos;
    const auto *nl = static_cast<const char *>(std::memchr(start, '\n', m->size - m->pos));
    const size_t len = nl != nullptr ? static_cast<size_t>(nl - start) : m->size - m->pos;
    const size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(buf, start, n);
    buf[n] = '\0';
    m->pos += len + (nl != nullptr ? 1 : 0);
    return 1;
}

bool known_code(int32_t c)
{
    return c == CSM_E_SYNTAX || c == CSM_E_NOMEM || c == CSM_E_TWICE || c == CSM_E_UNDEFINED ||
           c == CSM_E_NOLIBRARY || c == CSM_E_SELF || c == CSM_E_EMPTY || c == CSM_E_NONAME;
}

bool on_list(const csm_list *list, const csm_entry *e)
{
    for (const csm_node *n = list->first; n != nullptr; n = n->next)
        if (n->item == e)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    memory_lines lines{reinterpret_cast<const char *>(data), size, 0};
    csm_list *list = csm_list_new();
    FUZZ_CHECK(list != nullptr);
    csm_error err{};
    int32_t rc = csm_config_read(list, next_line, &lines, &err);
    if (rc == 0)
        rc = csm_config_check(list, &err);
    FUZZ_CHECK(rc == 0 || rc == -1);
    if (rc != 0) {
        FUZZ_CHECK(known_code(err.code));
        FUZZ_CHECK(std::memchr(err.text, '\0', sizeof err.text) != nullptr);
    } else {
        for (const csm_node *n = list->first; n != nullptr; n = n->next) {
            const auto *e = static_cast<const csm_entry *>(n->item);
            FUZZ_CHECK(e->name != nullptr && std::strlen(e->name) >= 1 &&
                       std::strlen(e->name) <= CSM_NAME_MAX);
            for (const char *t : {e->library, e->global_options, e->conn_options})
                FUZZ_CHECK(t == nullptr || std::strlen(t) <= CSM_STRING_MAX);
            std::string upper = e->name;
            for (char &c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            FUZZ_CHECK(csm_entry_find(list, upper.c_str()) == e);
            if (e->members != nullptr)
                for (const csm_node *m = e->members->first; m != nullptr; m = m->next) {
                    const csm_entry *member = static_cast<const csm_ref *>(m->item)->entry;
                    FUZZ_CHECK(member != e && on_list(list, member));
                }
        }
    }
    csm_list_free_entries(list);

    // The same bytes as a connection's module text: the readers only move forward and stop.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    const char *pos = text.c_str();
    const char *end = pos + text.size();
    char token[CSM_TOKEN_SIZE];
    for (int step = 0;; ++step) {
        const char *before = pos;
        int32_t r = (step % 2 == 0) ? csm_read_name(&pos, token) : csm_read_string(&pos, token);
        FUZZ_CHECK(pos >= before && pos <= end);
        FUZZ_CHECK(std::strlen(token) <= CSM_STRING_MAX);
        if (r != 0 || pos == before)
            break;
    }
    return 0;
}
