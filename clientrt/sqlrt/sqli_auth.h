// The authorisation hook that the association layer asks while it chooses a connection
// candidate's login, and the thread's mark that suspends it while a server list is resolved.
#ifndef CLIENTRT_SQLRT_SQLI_AUTH_H
#define CLIENTRT_SQLRT_SQLI_AUTH_H

#include <cstddef>
#include <cstdint>

// The legacy hook record: eight NUL-terminated texts one after the other, 136 bytes.
struct sqli_auth_legacy {
    char server[19];
    char host[19];
    char user[19];
    char password[19];
    char ask[2];
    char service[19];
    char protocol[19];
    char options[20];
};
static_assert(sizeof(sqli_auth_legacy) == 136);

// Sets (1) or clears (0) the calling thread's server-lookup mark; the previous value.
int32_t sqli_srvlookup_mark(int32_t on);

// The hook library's file: "libtarnauth.so" in the installation's lib/ (the lib/ beside the
// directory of the module that holds the runtime).  0, or -1 when it cannot be named.
int32_t sqli_auth_library(char *out, size_t size);

// Tests point the hook at another build of the library; only an absolute path is taken
// (null restores the installation's).  0, or -1 for a relative path.
int32_t sqli_auth_library_override(const char *absolute_path);

#endif
