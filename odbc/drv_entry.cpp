// The library's attach and detach.  The loader runs the constructor each time the driver
// manager loads the driver and the destructor each time it unloads it; a thread that ends
// meanwhile leaves through the runtime's thread-block slot, whose end-of-thread call goes
// with the slot at detach.
#include "cli.h"
#include "sql/sqlxlat.h"
#include "proto/proto.h"
#include "dsn.h"
#include "session.h"
#include "xa_conn.h"

#include "core/tcb.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/process_info.h"
#include "sqlrt/wire/sqlidebug.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The resource library's version entry: calling it binds the library at load time.
extern "C" int32_t CLIVersionNumber(void);

plat_mutex *cli_proc_lock;
plat_mutex *cli_xa_lock;
plat_mutex *cli_dtc_lock;

namespace {

#if defined(CLI_WIDE)
constexpr const char *resource_library = "odbcresw.dll";
#else
constexpr const char *resource_library = "odbcres.dll";
#endif

plat_module *g_resources;
bool g_ready;

void close_lock(plat_mutex *&m)
{
    if (m != nullptr)
        plat_mutex_close(m);
    m = nullptr;
}

// Tells that the resource library is not loaded: its name and the last error's text, with
// the driver's own file as the caption.
void cli_res_missing(const void *module, const char *name)
{
    char text[512];
    std::snprintf(text, sizeof text, "%s: %s\n", name, std::strerror(errno));
    if (std::strlen(text) < 2)
        std::snprintf(text, sizeof text, "%s,%s", name, "???");
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    char caption[4096] = "";
    plat_module_path_of(module, caption, sizeof caption);
    plat_message_box(nullptr, text, caption, PLAT_MB_OK);
}

int32_t process_attach()
{
    CLIVersionNumber();
    g_resources = plat_load_library(resource_library);
    if (g_resources == nullptr)
        cli_res_missing(reinterpret_cast<const void *>(&cli_dll_main), resource_library);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    if (tcb_procinit() != 0 || cli_proc_init() != 0)
        return 0;
    cli_srventry_seam_set();
    g_ready = true;
    return 1;
}

__attribute__((constructor)) void cli_attach() { cli_dll_main(RT_PROCESS_ATTACH); }

__attribute__((destructor)) void cli_detach() { cli_dll_main(RT_PROCESS_DETACH); }

} // namespace

bool cli_proc_ready() { return g_ready; }

int32_t cli_proc_init()
{
    if (cli_proc_lock == nullptr && (cli_proc_lock = plat_mutex_create()) == nullptr)
        return -1;
    if ((cli_xa_lock = plat_mutex_create()) == nullptr)
        return -1;
    if ((cli_dtc_lock = plat_mutex_create()) == nullptr)
        return -1;
    return 0;
}

void cli_proc_term()
{
    g_ready = false;
    // The wire trace of the sessions: written out and closed, its table freed.
    if (cli_transport_started()) {
        sqlidebug_flush();
        sqlidebug_forget();
        cli_transport_forget();
    }
    cli_sqlstate_maps_free();
    cli_stmt_kinds_release();
    cli_spool_dir_remove();
    cli_dtc_rm_registry_clear();
    cli_dtc_unpin_all();
    close_lock(cli_proc_lock);
    close_lock(cli_xa_lock);
    close_lock(cli_dtc_lock);
    // The runtime's own teardown: locale contexts, environment lists, the transport, the
    // sockets, its process mutexes, every thread block and the thread-block slot.
    clientrt_dll_main(RT_PROCESS_DETACH);
    if (g_resources != nullptr)
        plat_free_library(g_resources);
    g_resources = nullptr;
}

int32_t cli_dll_main(int32_t reason)
{
    switch (reason) {
    case RT_PROCESS_ATTACH:
        return process_attach();
    case RT_PROCESS_DETACH:
        cli_proc_term();
        return 1;
    case RT_THREAD_DETACH:
        // The runtime unlinks the thread's block when it has one.
        return clientrt_dll_main(RT_THREAD_DETACH);
    default:
        return 1;
    }
}
