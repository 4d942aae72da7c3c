// The reader of the server's packed type data on any bytes: read into a new descriptor, and
// served as the server's answer to a fetch by id, whose nested fetches get the same bytes
// again (a chain that only the reader's own limits end).
#include "dkw_internal.h"
#include "tree_paths.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

tq_connection *conn = nullptr;
plat_module *runtime = nullptr;
std::string input;

void finish()
{
    tq_close(conn);
    tq_cleanup();
    dkw_unbind_runtime();
    plat_free_library(runtime);
}

int32_t quiet(int32_t, tq_connection *, void *, void *) { return 0; }

int32_t serve_input(tq_connection *, tq_typeid *, TQ_LVARCHAR **out)
{
    *out = tq_new_var(static_cast<long>(input.size()));
    if (*out == nullptr)
        return -1;
    if (!input.empty())
        std::memcpy((*out)->ptr, input.data(), input.size());
    (*out)->size = static_cast<int32_t>(input.size());
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("VELMORTADIR", KIT_FUZZ_BUILD_DIR, 0);
    runtime = plat_load_library("clientrt.dll");
    if (runtime == nullptr || dkw_bind_runtime(runtime) != nullptr || tq_init_library(0) < 0)
        std::abort();
    tq_register_callback(nullptr, TQ_EVENT_ALL, &quiet, nullptr, nullptr);
    tq_connection_info info{const_cast<char *>("fuzz"), 0, nullptr, 0, 0};
    conn = tq_server_connect(&info);
    if (conn == nullptr)
        std::abort();
    dkw_set_type_data_source(&serve_input);
    std::atexit(&finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    input.assign(reinterpret_cast<const char *>(data), size);
    tq_type_desc *td = dkw_new_type_desc();
    if (td != nullptr) {
        td->parent_conn = conn;
        td->tyid = {19, 2001};
        dkw_read_type_data(conn, td, input.data(), static_cast<int32_t>(input.size()));
        td->tyid = {19, 2001};
        vlm_ref_type_desc(td);
        vlm_release_typedesc(td);
    }
    // By id: the first identifier of the input, as the reader will compare it.
    tq_typeid id{19, 2001};
    if (size >= 6) {
        int16_t code = 0;
        std::memcpy(&code, data, sizeof code);
        std::memcpy(&id.xid, data + 2, sizeof id.xid);
        id.tid = code;
        vlm_be2fe_typeid(&id);
    }
    if (!dkw_builtin_code(id.tid))
        tq_type_typedesc(conn, &id);
    vlm_clear_type_cache(conn);
    return 0;
}
