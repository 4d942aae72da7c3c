/* The kit's registry library: the client settings that the settings editor stores per user
   and per machine, read back by the runtime, the drivers and the tools.

   Key layout below each root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE of the store):
     Software\Velmkit\Client\Environment   one text value per setting, named as the setting
                                           (the per-user root also holds DEFAULT_USER_SETTING)
     Software\Velmkit\Client\Servers       one subkey per server entry
     Software\Velmkit\Client\Hosts         host, user and password entries (per user only)
     Software\Velmkit\Client\Groups        one subkey per server group
     Software\Velmkit\Client\Protocols     the protocol list
   Passwords are kept only in the per-user hive and are handed out only while that hive is
   closed to other users; they never go into the settings record. */
#ifndef CFGREG_H
#define CFGREG_H

#include <stddef.h>
#include <stdint.h>

#include "platform/registry.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

#define CFGREG_CLIENT_KEY "Software\\Velmkit\\Client"
#define CFGREG_ENVIRONMENT_KEY CFGREG_CLIENT_KEY "\\Environment"
#define CFGREG_SERVERS_KEY CFGREG_CLIENT_KEY "\\Servers"
#define CFGREG_HOSTS_KEY CFGREG_CLIENT_KEY "\\Hosts"
#define CFGREG_GROUPS_KEY CFGREG_CLIENT_KEY "\\Groups"
#define CFGREG_PROTOCOLS_KEY CFGREG_CLIENT_KEY "\\Protocols"

/* VelmRegEnv operations. */
#define CFGREG_ENV_READ 1

typedef void *(*cfgreg_realloc_fn)(void *block, size_t size);

/* Reads the stored environment value `name` of `root` into `buf`, whose size *size gives.
   0 with the NUL-terminated value and *size set to its size with the terminator; 234 with
   *size set to the size needed when it does not fit (the buffer is left alone); 2 when
   nothing is stored (or the value is not a text); 5 for a password asked of the per-machine
   root or of a per-user hive that others may read; 87 for a null argument or another root;
   the store's error otherwise. */
VLM_API int32_t VelmRegGetEnv(plat_hkey root, const char *name, char *buf, uint32_t *size);

/* Operation CFGREG_ENV_READ: fills the zero-filled settings record (struct inetlogin) that
   *block points to from the environment values of `root`.  A value that does not fit its
   field is left out.  The locale texts are kept behind the record: the block is enlarged with
   `realloc_fn` and *block updated, and the record's two pointers point into it, so freeing
   the block frees them.  Password and record-only settings are never filled.  0, 2 when the
   root holds no environment key, 87 for a bad argument or operation, the store's error
   otherwise; a failure leaves the fields empty. */
VLM_API int32_t VelmRegEnv(plat_hkey root, int32_t op, void **block, cfgreg_realloc_fn realloc_fn);

VLM_END_DECLS

#endif
