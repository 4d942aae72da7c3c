// The emulated Unix user of the process: one entry for the current user, id 1234, group 0,
// and the account check for logins.
#ifndef CLIENTRT_CORE_USER_EMULATION_H
#define CLIENTRT_CORE_USER_EMULATION_H

#include <cstdint>

#include "vlmdefs.h"
#include "vlmtext.h"

struct nt_passwd {
    char *pw_name;      // the current user's name; "Velmorta" when it cannot be read
    char *pw_passwd;    // empty
    int16_t pw_uid;     // 1234
    int16_t pw_gid;     // 0
    int32_t pw_zero;
    char *pw_comment;   // empty
    char *pw_gecos;     // "Velmorta User"
    char *pw_dir;       // the home directory, at most 255 bytes
    char *pw_shell;     // empty
};

constexpr int32_t NT_USER_ID = 1234;

// The setting that names the user table the account check reads.
constexpr const char *NT_USER_TABLE_SETTING = "VELMORTAUSERTABLE";

// Fills the emulated entry (once) and returns the user name.
char *sqgetuser();
int32_t NT_getuid();
int32_t NT_getgid();
// The entry for the id 1234, else null.
const nt_passwd *NT_getpwuid(int32_t uid);
// The entry when the name is the user's (in either case), else null.
const nt_passwd *NT_getpwnam(const char *name);
// Files have no owners to change here: 0.
int32_t NT_chown(const char *path, int32_t uid, int32_t gid);
// 0 only when the user table named by VELMORTAUSERTABLE lists the user with this password;
// -1 otherwise, also when there is no table or it is not owner-only.  The handle is left as
// given.
int32_t NT_validuser(const char *user, int32_t flags, const char *password, void **handle);
// Nothing to release.
void NT_releaseuser(void *handle);
// Run by the process exit path before the streams are flushed; nothing to do.
void NT_exit_hook();

// _sqgetuser (vlmtext.h): the user name, or null when the platform could not give it.

#endif
