/* Module loading by name and by ordinal, in the shape of the Win32 loader. */
#ifndef PLATFORM_MODULE_H
#define PLATFORM_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One row of a library's names-by-ordinal table (generated from its export list). */
struct plat_ordinal_entry {
    int32_t ordinal;
    const char *name;
};

typedef struct plat_module plat_module;

/* Loads a module by name.  A name without a directory is searched for as given, with ".so"
   and with "lib" + name + ".so" (a trailing ".dll" is dropped), first beside the running
   program and in its ../lib, then along the loader's own path.  Null on failure with the
   last error 126 (module not found). */
plat_module *plat_load_library(const char *name);

/* Loads the module file at an absolute path, and only when it is a file that its owner
   alone may change, in folders where no one else can put another (plat_open_owner_writes_only
   on the file opened): the file checked is the file loaded.
   Null on failure with the last error 5 (access denied) for a file others may change or
   replace, else 126. */
plat_module *plat_load_trusted_library(const char *path);

/* Releases a module loaded by plat_load_library or plat_load_trusted_library; 1, or 0 for a
   null module. */
int plat_free_library(plat_module *mod);

/* The address of an export.  A "name" below 0x10000 is an ordinal, as with the Win32 call.
   Null with the last error 127 when the module has no such export. */
void *plat_get_proc_address(plat_module *mod, const char *name);

/* The address of the export with the given ordinal, through the module's ordinal table. */
void *plat_get_proc_by_ordinal(plat_module *mod, uint32_t ordinal);

/* 1 when the address lies inside a loaded module's mapped image, else 0. */
int plat_is_code_pointer(const void *addr);

#ifdef __cplusplus
}
#endif

#endif
