/* Where the running program lives and where the calling user keeps settings, in the shape of
   the Win32 module-file-name call: each returns the length copied (without the terminator);
   when the text does not fit, `size` with the last error 122 and an empty buffer (never a
   cut path); 0 with the last error set when the answer cannot be had. */
#ifndef PLATFORM_PROCESS_INFO_H
#define PLATFORM_PROCESS_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_ERROR_INSUFFICIENT_BUFFER 122

/* The full path of the running program's executable file. */
uint32_t plat_exe_path(char *buf, uint32_t size);

/* The full path of the loaded module (program or shared library) that contains `addr`. */
uint32_t plat_module_path_of(const void *addr, char *buf, uint32_t size);

/* The calling user's configuration directory: $XDG_CONFIG_HOME when it is an absolute path,
   else the home directory's .config ($HOME, or the user database when HOME is unset). */
uint32_t plat_user_config_dir(char *buf, uint32_t size);

/* The name of the account the process runs under. */
uint32_t plat_user_name(char *buf, uint32_t size);

/* The calling user's home directory: $HOME when it is an absolute path, else the user
   database's entry. */
uint32_t plat_user_home_dir(char *buf, uint32_t size);

/* The console behind a descriptor: the number of rows of its screen, or 0 when the
   descriptor is no console (or its size cannot be had). */
int plat_console_rows(int fd);
/* One key from the console behind a descriptor, once the keys typed before are discarded:
   read as it is typed, without echo, Ctrl+C arriving as the character 3.  The character, or
   -1 when the descriptor is no console or nothing can be read. */
int plat_console_key(int fd);

#ifdef __cplusplus
}
#endif

#endif
