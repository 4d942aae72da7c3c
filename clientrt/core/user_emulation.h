// The emulated Unix user of the process: one entry for the current user, id 1234, group 0.
#ifndef CLIENTRT_CORE_USER_EMULATION_H
#define CLIENTRT_CORE_USER_EMULATION_H

#include <cstdint>

struct nt_passwd {
    char *pw_name;      // the current user's name; "Velmorta" when it cannot be read
    char *pw_passwd;    // empty
    int16_t pw_uid;     // 1234
    int16_t pw_gid;     // 0
    int32_t pw_zero;
    char *pw_comment;   // empty
    char *pw_gecos;     // "Velmorta User"
    char *pw_dir;       // empty
    char *pw_shell;     // empty
};

constexpr int32_t NT_USER_ID = 1234;

int32_t NT_getuid();
int32_t NT_getgid();
// The entry for the id 1234, else null.
const nt_passwd *NT_getpwuid(int32_t uid);

#endif
