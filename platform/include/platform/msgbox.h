/* The message box: a stand-in that reports on standard error and never waits for a user. */
#ifndef PLATFORM_MSGBOX_H
#define PLATFORM_MSGBOX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_MB_OK 0x0u
#define PLAT_IDOK 1

/* Writes "caption: text" and a newline to standard error and returns at once with
   PLAT_IDOK, whatever the owner and the button type; null texts are written as empty. */
int plat_message_box(void *owner, const char *text, const char *caption, uint32_t type);

#ifdef __cplusplus
}
#endif

#endif
