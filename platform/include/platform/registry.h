/* A registry in the Win32 shape, kept in human-readable text files: one file (hive) per
   root.  The per-user hive lives in the user's configuration directory (velmkit/, made 0700;
   the file is 0600), the machine-wide hive in the installation's etc/ (the parent of the
   directory that holds the module carrying this code).  PLAT_REGISTRY_DIR_ENV, when set,
   names one directory (made 0700) that holds both hives instead (tests and demonstrations
   use it).

   Keys are named by backslash-separated paths below a root; values are typed; key and value
   names are compared without regard to ASCII case and keep the case they were made with.
   A write takes an exclusive lock on the hive, writes a temporary file beside it, flushes it
   to disk and renames it over the hive, so readers always see a whole file and a crash never
   leaves half a hive.  A hive that does not parse is refused (PLAT_ERROR_BADDB), never read
   in part and never overwritten.  The machine-wide hive names the servers, so it is read
   only when no other user may write it or replace it (plat_fd_owner_writes_only: a file of
   the process's user or root, in folders that no other user may write unless sticky); any
   other is refused (5), for reading and for writing.

   Every call returns a Win32 error code: 0 success, 2 no such key or value, 5 the hive cannot
   be read or written, 6 a null handle, 8 no memory, 87 a bad argument, 234 the buffer is too
   small (the size needed is stored), 259 no more items, 1009 the hive is corrupt, 1016 the
   hive could not be written. */
#ifndef PLATFORM_REGISTRY_H
#define PLATFORM_REGISTRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The key handle and the two roots (never closed); cfgreg.h, whose calls take them, declares
   the same under the same guard. */
#ifndef PLAT_HKEY_DECLARED
#define PLAT_HKEY_DECLARED
typedef struct plat_hkey_s *plat_hkey;
#define PLAT_HKEY_CURRENT_USER ((plat_hkey)(uintptr_t)0x80000001u)
#define PLAT_HKEY_LOCAL_MACHINE ((plat_hkey)(uintptr_t)0x80000002u)
#endif

/* Value types. */
#define PLAT_REG_SZ 1        /* a text; stored without, handed out with its terminator */
#define PLAT_REG_BINARY 3    /* bytes */
#define PLAT_REG_DWORD 4     /* a 32-bit number, 4 bytes in this machine's order */
#define PLAT_REG_MULTI_SZ 7  /* texts, each terminated, the list ended by one more NUL */

#define PLAT_ERROR_SUCCESS 0
#define PLAT_ERROR_FILE_NOT_FOUND 2
#define PLAT_ERROR_ACCESS_DENIED 5
#define PLAT_ERROR_INVALID_HANDLE 6
#define PLAT_ERROR_NOT_ENOUGH_MEMORY 8
#define PLAT_ERROR_INVALID_PARAMETER 87
#define PLAT_ERROR_MORE_DATA 234
#define PLAT_ERROR_NO_MORE_ITEMS 259
#define PLAT_ERROR_BADDB 1009
#define PLAT_ERROR_REGISTRY_IO_FAILED 1016

#define PLAT_REGISTRY_DIR_ENV "VELMKIT_REGISTRY_DIR"
/* File names of the hives inside their directories. */
#define PLAT_REGISTRY_USER_FILE "user-registry.txt"
#define PLAT_REGISTRY_MACHINE_FILE "machine-registry.txt"

/* Opens the existing key `subkey` below `parent` (null or "" opens `parent` again); *out
   receives a handle to close with plat_reg_close_key.  2 when the key does not exist. */
int32_t plat_reg_open_key(plat_hkey parent, const char *subkey, plat_hkey *out);

/* Opens `subkey`, creating it and any missing keys above it. */
int32_t plat_reg_create_key(plat_hkey parent, const char *subkey, plat_hkey *out);

/* Releases a handle; the roots are left alone.  6 for a null handle. */
int32_t plat_reg_close_key(plat_hkey key);

/* Reads value `name` (null or "" is the key's unnamed value).  *type, when type is not null,
   receives its type.  With data null only *size is set to the size of the data; otherwise
   *size gives the buffer's size and receives the data's size; 234 when it is too small (the
   buffer is then left as it was). */
int32_t plat_reg_query_value(plat_hkey key, const char *name, uint32_t *type, void *data,
                             uint32_t *size);

/* Stores value `name` with the given type and `size` bytes of data, replacing an existing
   value.  A text is taken up to its first NUL (or `size` bytes); a DWORD needs 4 bytes; a
   list of texts is read up to its empty text.  87 for another type. */
int32_t plat_reg_set_value(plat_hkey key, const char *name, uint32_t type, const void *data,
                           uint32_t size);

/* Removes value `name`; 2 when there is none. */
int32_t plat_reg_delete_value(plat_hkey key, const char *name);

/* Removes the key `subkey` below `parent` with its values; 5 while it has subkeys. */
int32_t plat_reg_delete_key(plat_hkey parent, const char *subkey);

/* The name of the key's subkey or value number `index`, in the order they were made; *size
   gives the buffer's size and receives the name's length without the terminator.  259 past
   the last one; 234 when the buffer is too small (*size then holds the length). */
int32_t plat_reg_enum_key(plat_hkey key, uint32_t index, char *name, uint32_t *size);
int32_t plat_reg_enum_value(plat_hkey key, uint32_t index, char *name, uint32_t *size,
                            uint32_t *type);

/* 1 when the root's hive file is absent, or owned by the calling user and closed to every
   other user; 0 otherwise (group or others may read or write it). */
int plat_reg_hive_private(plat_hkey root);

/* 1 when the calling user may write the root's hive by the permissions of its file and of
   the folder it is replaced in (while there is no file, of its folder, or of the nearest
   folder above that exists); 0 otherwise.  The answer is read from the permission bits for
   the process's user and groups, as for any user: a hive marked read-only is not writable
   for the superuser either. */
int plat_reg_hive_writable(plat_hkey root);

/* The path of the root's hive file: the length, or the size needed (with the terminator)
   when the buffer is too small; 0 when it cannot be found. */
uint32_t plat_reg_hive_file(plat_hkey root, char *buf, uint32_t size);

/* Test hook: called after the new hive has been written to its temporary file and flushed,
   just before that file replaces the hive; null removes it. */
void plat_reg_set_commit_hook(void (*hook)(const char *hive_path));

#ifdef __cplusplus
}
#endif

#endif
