// The client and database locale defaults that every environment allocation sets in the
// runtime's configuration table; the runtime's lookup falls back to them.
#include "cli.h"

#include "vlmenv.h"

int32_t cli_locale_defaults_set()
{
    // The process lock also covers the connect's temporary settings.
    int rc = plat_mutex_wait(cli_proc_lock);
    if (rc != PLAT_WAIT_OBJECT_0 && rc != PLAT_WAIT_ABANDONED)
        return -1;
    // The table keeps the pointers: the texts live as long as the library.
    vlm_putenv("CLIENT_LOCALE=en_US.CP1252");
    vlm_putenv("DB_LOCALE=en_US.CP1252");
    plat_mutex_release(cli_proc_lock);
    return 0;
}
