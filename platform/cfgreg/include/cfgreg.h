/* The kit's registry library: the client settings that the settings editor stores per user
   and per machine, read back by the runtime, the drivers and the tools.

   Key layout below each root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE of the store):
     Software\Velmkit\Client\Environment   one text value per setting, named as the setting
                                           (the per-user root also holds DEFAULT_USER_SETTING)
     Software\Velmkit\Client\Servers       the server entries (per machine only), one
                                           subkey per set: Standard (selector 40) and
                                           Alternative (46); in it one value per server
     Software\Velmkit\Client\Hosts         one value per host: its login data (per user
                                           only)
     Software\Velmkit\Client\Protocols     the protocol list (per user only): the list
                                           value "Names"
   A server entry or a host entry is one list value (items "field=text"), so that a write
   replaces it whole and a reader never sees half of one.  A server entry holds the items
   protocol, host, service and options; the entry of a server group (protocol "group") also
   holds one item member=NAME per member, in the group's order, each naming an entry of the
   same set.  A host entry holds user, password and ask.  Items of other names are kept
   as they are when an entry is rewritten.
   Passwords are kept only in the per-user hive and are handed out only while that hive is
   closed to other users; they never go into the settings record. */
#ifndef CFGREG_H
#define CFGREG_H

#include <stddef.h>
#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* A key of the registry store and its two roots, as the platform layer's registry declares
   them (its header is the kit's own and is not installed). */
#ifndef PLAT_HKEY_DECLARED
#define PLAT_HKEY_DECLARED
typedef struct plat_hkey_s *plat_hkey;
#define PLAT_HKEY_CURRENT_USER ((plat_hkey)(uintptr_t)0x80000001u)
#define PLAT_HKEY_LOCAL_MACHINE ((plat_hkey)(uintptr_t)0x80000002u)
#endif

#define CFGREG_CLIENT_KEY "Software\\Velmkit\\Client"
#define CFGREG_ENVIRONMENT_KEY CFGREG_CLIENT_KEY "\\Environment"
#define CFGREG_SERVERS_KEY CFGREG_CLIENT_KEY "\\Servers"
#define CFGREG_HOSTS_KEY CFGREG_CLIENT_KEY "\\Hosts"
#define CFGREG_PROTOCOLS_KEY CFGREG_CLIENT_KEY "\\Protocols"

/* VelmRegEnv operations. */
#define CFGREG_ENV_READ 1
#define CFGREG_ENV_WRITE 2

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
   otherwise; a failure leaves the fields empty.
   Operation CFGREG_ENV_WRITE stores the record's settings as the environment values of
   `root` (realloc_fn is not used): each field that the stored settings keep, the long form
   of a two-form setting and the texts the two locale pointers point to (each at most 4,095
   bytes).  An empty field removes its value.  Password and record-only settings are never
   written, nor DEFAULT_USER_SETTING (VelmRegSetEnv writes that).  0; 87 for a bad argument
   or a field not terminated inside its room (checked before anything is written); 5 when
   the hive may not be written; the store's error otherwise. */
VLM_API int32_t VelmRegEnv(plat_hkey root, int32_t op, void **block, cfgreg_realloc_fn realloc_fn);

/* Stores one environment value of `root` from the text "NAME=value" (form is 1); an empty
   value removes it.  0; 87 for a bad argument, an empty name or a value of 4,096 bytes or
   more; 5 for a password asked of the per-machine root or of a per-user hive that others may
   read, or when the hive may not be written; the store's error otherwise. */
VLM_API int32_t VelmRegSetEnv(plat_hkey root, const char *assignment, int32_t form);

/* ---- server entries, host logins and groups ------------------------------------------- */

/* Operations of VelmRegSqlHostsEx2 and VelmRegNetrcEx. */
#define CFGREG_OP_READ 1
#define CFGREG_OP_WRITE 2
#define CFGREG_OP_DELETE 4

/* Set selectors: the standard and the alternative set of server entries. */
#define CFGREG_SET_STANDARD 40
#define CFGREG_SET_ALTERNATIVE 46
/* The only record form the server calls know: the records below. */
#define CFGREG_FORM_1 1

/* Results beside the store's: no such entry (also: the entries live on another machine,
   whose registry cannot be reached from here), and a stored value that does not fit its
   field (refused, never cut). */
#define CFGREG_NO_ENTRY (-2)
#define CFGREG_ERROR_INVALID_DATA 13

/* One server entry; the caller sets `size` (688) before each call.  Texts NUL-terminated. */
typedef struct reg_server_entry {
    int32_t size;          /* 0 */
    char name[129];        /* 4: the key */
    char host[257];        /* 133 */
    char service[19];      /* 390 */
    char protocol[19];     /* 409 */
    char options[257];     /* 428 */
    char pad[3];           /* 685 */
} reg_server_entry;

/* The login data stored for one host; `size` is 316. */
typedef struct reg_netrc_entry {
    int32_t size;          /* 0 */
    char host[257];        /* 4: the key */
    char user[33];         /* 261 */
    char password[19];     /* 294 */
    char ask[3];           /* 313: "Y"/"y" asks for the password at connect time, "N" there
                              is none, "P" it is stored (either case) */
} reg_netrc_entry;

/* The settings editor's names of the same records. */
typedef reg_server_entry SqlHostsEntry;
typedef reg_netrc_entry NetrcEntry;

/* Reads (1), writes (2) or deletes (4) the server entry `entry->name` of set `set` (40 or
   46) in the per-machine hive of `machine` (null or empty: this machine; a name other than
   this machine's answers CFGREG_NO_ENTRY).  A read fills host, service, protocol and
   options and empties them on failure.  0; CFGREG_NO_ENTRY when there is no such entry;
   5 when the hive may not be read or written; 13 for a stored text too long for its field;
   87 for a bad size word, name, field, set, form or operation; the store's error otherwise. */
VLM_API int32_t VelmRegSqlHostsEx2(const char *machine, int32_t op, int32_t set, int32_t form,
                                   reg_server_entry *entry);

/* Reads (1), writes (2) or deletes (4) the login data of host `entry->host` in the per-user
   hive.  A password is handed out only while that hive is closed to other users (else the
   read gives an empty password) and written only into such a hive (else 5).  Results as
   VelmRegSqlHostsEx2; a read empties user, password and ask on failure. */
VLM_API int32_t VelmRegNetrcEx(int32_t op, reg_netrc_entry *entry);

/* Opens the server-entry hive of `machine` (as VelmRegSqlHostsEx2 names it) into *key,
   to be closed with RegCloseKey.  0, CFGREG_NO_ENTRY when it holds no entries or lies on
   another machine, 87 for a null *key, the store's error otherwise. */
VLM_API int32_t OpenSqlHosts(const char *machine, plat_hkey *key);

/* Opens set `set` (form 1) below a key of OpenSqlHosts into *sub, to be closed with
   RegCloseKey.  0, CFGREG_NO_ENTRY when the set holds no entries, 87 for a bad argument. */
VLM_API int32_t VelmOpenRegSubHive(plat_hkey key, int32_t set, int32_t form, plat_hkey *sub);

/* The number of members that the group entry `group` of an opened set lists; 0 when it
   lists none, is no entry, or cannot be read. */
VLM_API int32_t VelmRegGetNoGroupMembers(plat_hkey sub, const char *group);

/* Fills `members` (*count records, each with its size word set to 688) with the entries of
   the members of `group`, in the group's order; members without an entry of their own are
   left out.  *count becomes the number filled.  0; CFGREG_NO_ENTRY for no such group; 234
   with *count set to the number listed when the array is too short; 87 for a bad argument
   or size word; 13 or the store's error as VelmRegSqlHostsEx2. */
VLM_API int32_t VelmRegGetGroupMembersEx2(plat_hkey sub, const char *group, reg_server_entry *members,
                                          int32_t *count);

/* ---- name lists ------------------------------------------------------------------------
   The three listing calls hand out names as one run: each name NUL-terminated, in the order
   they were stored, and one more NUL after the last.  A null buffer asks for the size only:
   *size becomes the bytes needed and *count the number of names, and 0 is returned; a buffer
   smaller than *size says gives 234 with the same two words set, the buffer untouched; else
   the run is copied, with *size set to its bytes.  0; CFGREG_NO_ENTRY when there is no such
   list (or the entries live on another machine); 5 when the hive may not be read; 87 for a
   null size or count; the store's error otherwise. */

/* The server names of set `set` (40 or 46) in the per-machine hive of `machine` (as
   VelmRegSqlHostsEx2 names it).  A stored name too long for an entry is left out. */
VLM_API int32_t VelmRegSqlHostsEnum(const char *machine, int32_t set, char *buf, uint32_t *size,
                                    int32_t *count);

/* The host names of the stored login data (per-user hive). */
VLM_API int32_t VelmRegNetrcEnum(char *buf, uint32_t *size, int32_t *count);

/* Operation 1 lists the protocol names (per-user hive) as above.  Operation 2 stores
   *count names from buf, a run of NUL-terminated names inside the *size bytes given, as the
   new list, replacing the old one whole; each name 1 to 18 bytes.  0; 87 for a bad argument,
   a run that does not hold *count names inside *size bytes, or a name empty or too long;
   the store's error otherwise. */
#define CFGREG_PROTOCOL_MAX 18
VLM_API int32_t VelmRegProtocolEnum(int32_t op, char *buf, uint32_t *size, int32_t *count);

/* ---- stored passwords -------------------------------------------------------------- */

/* The longest plain password EnP takes, in bytes, and the buffer size its stored form needs. */
#define CFGREG_PASSWORD_MAX 255
#define CFGREG_STORED_PASSWORD_SIZE 400
#define CFGREG_ERROR_INVALID_PARAMETER 87

/* The password step: direction 1 scrambles the plain text into `stored` (at least
   CFGREG_STORED_PASSWORD_SIZE bytes), a text beginning "EP " that only the same user can turn
   back, under a key kept in a file that only its owner may read or write; direction 2 turns
   a stored text beginning "EP " back into `plain` (CFGREG_PASSWORD_MAX + 1 bytes) and copies
   any other text unchanged.  0; 13 when the text was tampered with, was made for another
   user or key, or the key file may be read or written by others (the output is then
   empty); 87 for a bad argument. */
VLM_API int32_t EnP(char *stored, char *plain, const char *user, int32_t direction);

/* Closes a key of OpenSqlHosts or VelmOpenRegSubHive; 0, or 6 for a null key. */
VLM_API int32_t RegCloseKey(plat_hkey key);

VLM_END_DECLS

#endif
