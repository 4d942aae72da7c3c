/* Fresh 16-byte identifiers from the system's random source. */
#ifndef PLATFORM_UUID_H
#define PLATFORM_UUID_H

#include "platform/com_decl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills *out with a random (version 4, variant 1) identifier.  1, or 0 when the random
   source gave nothing (*out zeroed). */
int plat_uuid_create(GUID *out);

#ifdef __cplusplus
}
#endif

#endif
