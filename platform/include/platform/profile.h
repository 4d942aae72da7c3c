/* Reading initialisation (profile) files in the shape of the Win32 private-profile read. */
#ifndef PLATFORM_PROFILE_H
#define PLATFORM_PROFILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the value of key in [section] of a profile file into buf (size bytes, always
   terminated when size > 0) and returns the characters copied.  Section and key names
   match case-insensitively, the first match wins; blanks around names and values and one
   pair of enclosing quotes are removed; lines starting with ';' are comments.  A missing
   file, section or key gives def (null: empty) without its trailing blanks.  A value that
   does not fit is cut to size - 1 characters.  A null key lists the keys of the section,
   a null section the section names, each terminated and the list ended by a second
   terminator (cut to size - 2 characters when it does not fit).  A file named without a
   directory is looked for in plat_profile_dir, as given and then in lower case. */
uint32_t plat_get_private_profile_string(const char *section, const char *key, const char *def,
                                         char *buf, uint32_t size, const char *file);

/* Writes the directory of profile files named without a directory: $XDG_CONFIG_HOME, else
   $HOME/.config.  1, or 0 (empty buf) when there is none or it does not fit. */
int plat_profile_dir(char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
