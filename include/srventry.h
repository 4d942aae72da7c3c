/* The server directory's entry as the runtime hands it to the kit's other libraries.

   The field order and widths are a binary interface: name at 0, protocol at 129, family at
   146, transport at 155, host at 164, service at 421, options at 550, then the link of a
   group's member list.  Every text is NUL-terminated and empty when not set. */
#ifndef SRVENTRY_H
#define SRVENTRY_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

typedef struct srv_entry {
    char name[129];        /* the server name, at most 128 characters */
    char protocol[17];     /* as configured, e.g. "vksoctcp" or "group" */
    char family[9];        /* the protocol name before its transport, e.g. "vk" */
    char transport[9];     /* the protocol name's last six characters, e.g. "soctcp" */
    char host[257];        /* host name ("-" in a group entry) */
    char service[129];     /* service, port or server program ("-" in a group entry) */
    char options[257];     /* option text */
    struct srv_entry *next; /* the next member of a group's member list; null at the end */
} srv_entry;

/* Looks up server `name` (null or empty: the server that VELMORTASERVER names) and fills
   *entry; the first argument is not used.  0; -1 for a null entry; -25560 when no name is
   given and VELMORTASERVER has none; -25554 for a name over 128 characters; -25555 (given
   name) or -25596 (VELMORTASERVER) when the server is not in the directory; -25556 when its
   entry is not usable.  Name, protocol, family, transport, host and service are emptied
   first; a failure leaves them empty and the option text as it was. */
VLM_API int32_t service1(int32_t unused, const char *name, srv_entry *entry);

VLM_END_DECLS

#endif
