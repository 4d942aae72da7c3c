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

/* Writes `key`=`value` into [section] of a profile file, in the shape of the Win32
   private-profile write: an existing key of the first section of that name is replaced (any
   later line of the same key there is dropped), a new one is added at the end of that
   section, a missing section is added at the end of the file.  A null value deletes the key;
   a null key deletes every section of that name with its lines.  The file is named as for
   plat_get_private_profile_string (without a directory: the first of its names that exists in
   plat_profile_dir, else as given there).  Every other line is kept byte for byte.  The whole
   file is written to a new file beside it, made 0600 whatever the umask, and renamed over it:
   a failed write leaves the old file as it was.  1, or 0 with the last error set: 87 for a
   null section or file, a name holding a line break, a key holding '=' or starting with '['
   or ';', a section name holding ']' or a value holding a line break; 13 when the old file is
   no regular file; the file error otherwise. */
int plat_write_private_profile_string(const char *section, const char *key, const char *value,
                                      const char *file);

/* Renames a profile file written under another name of the same folder over `file` in one
   step, so that readers see the old file or the new one whole.  1, or 0 with the last error
   set (the staged file is then left as it was). */
int plat_replace_profile(const char *staged, const char *file);

/* Writes the directory of profile files named without a directory: $XDG_CONFIG_HOME, else
   $HOME/.config.  1, or 0 (empty buf) when there is none or it does not fit. */
int plat_profile_dir(char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
