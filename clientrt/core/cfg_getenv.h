// Configuration lookup.
#ifndef CLIENTRT_CORE_CFG_GETENV_H
#define CLIENTRT_CORE_CFG_GETENV_H

#include <cstddef>
#include <cstdint>

#include "inetlogin.h"
#include "vlmenv.h"

extern "C" {
// The value of a configuration variable, or null when no source sets it.
VLM_API char *vlm_getenv(const char *name);
}

// Sets name=value through vlm_putenv from a text the runtime keeps until process detach (a
// locale name may point into it).  0, or -2 when memory runs out or vlm_putenv refuses.
int32_t cfg_setenv(const char *name, const char *value);
// The lookup without the process environment's first answer and without the locale
// context: the login record, the stored settings, then for names outside the table of
// known variables the process environment.
char *cfg_stored_getenv(const char *name);
// The table of known variables alone: *found (when not null) becomes 1 when `name` is one of
// them, and the result is its value from the login record or the stored settings, or null.
char *cfgvar_lookup(const char *name, int32_t *found);
// Whether the stored settings are not loaded because the last try to load them ran out of
// memory: a lookup that found nothing may then have missed a stored value.
bool cfg_stored_settings_short();
// Frees the kept texts and the stored settings and marks them unloaded (process detach).
void cfg_settings_free();

// The installation directory of a program file: the parent of its directory when that is
// named bin or lib (in any case).  False, and nothing stored, otherwise or when it does not
// fit `size`.
bool cfg_installation_dir(const char *exe_path, char *out, size_t size);

#endif
