// A server entry of the registry in use for a TCP port of loopback, for end-to-end tests that
// reach a server through a relay or under a name of their own.
#ifndef PLATFORM_TESTS_SUPPORT_SERVER_ENTRY_H
#define PLATFORM_TESTS_SUPPORT_SERVER_ENTRY_H

#include <cstdio>

#include "cfgreg.h"

namespace kit_test {

// 0, or the registry library's error.
inline int write_loopback_entry(const char *name, int port, const char *options)
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.host, sizeof e.host, "127.0.0.1");
    std::snprintf(e.service, sizeof e.service, "%d", port);
    std::snprintf(e.protocol, sizeof e.protocol, "vxsoctcp");
    std::snprintf(e.options, sizeof e.options, "%s", options);
    return VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e);
}

} // namespace kit_test

#endif
