// Server entries of the registry in use: any entry, and one for a TCP port of loopback, for
// end-to-end tests that reach a server through a relay or under a name of their own.
#ifndef PLATFORM_TESTS_SUPPORT_SERVER_ENTRY_H
#define PLATFORM_TESTS_SUPPORT_SERVER_ENTRY_H

#include <cstdio>
#include <string>

#include "cfgreg.h"

namespace kit_test {

// Each writes the entry of this machine's set and gives 0, or the registry library's error.
inline int write_server_entry(const char *name, const char *host, const char *service, const char *protocol,
                              const char *options = "", int set = CFGREG_SET_STANDARD)
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.host, sizeof e.host, "%s", host);
    std::snprintf(e.service, sizeof e.service, "%s", service);
    std::snprintf(e.protocol, sizeof e.protocol, "%s", protocol);
    std::snprintf(e.options, sizeof e.options, "%s", options);
    return VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, set, CFGREG_FORM_1, &e);
}

inline int write_loopback_entry(const char *name, int port, const char *options)
{
    return write_server_entry(name, "127.0.0.1", std::to_string(port).c_str(), "vxsoctcp", options);
}

} // namespace kit_test

#endif
