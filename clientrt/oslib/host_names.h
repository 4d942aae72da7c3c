// Host-name services of the operating-system layer: the local host name, forward, reverse
// and service lookups in Windows Sockets shape, completed with the machine's TCP/IP domain
// (registry, local machine, SYSTEM\CurrentControlSet\Services\Tcpip\Parameters, "Domain").
// Failures set the C runtime's error number to a Windows Sockets error number.
#ifndef CLIENTRT_OSLIB_HOST_NAMES_H
#define CLIENTRT_OSLIB_HOST_NAMES_H

#include <cstddef>
#include <cstdint>

#include "platform/resolver.h"
#include "vlmpaths.h"

// Whether the socket library was started for a host or service lookup.
bool sock_lib_started();
// Releases the socket library when it was started and marks it not started.
void sock_lib_release();
// Starts the socket library (version 1.1) on the first call; true when it runs.
bool sock_lib_ensure();

// The local host name in buf (size bytes), or the lower-cased computer name when the socket
// library cannot give it, completed with the domain when it has no '.' and the whole result
// fits.  0, or -1 with error number 14 when neither name fits or can be had.
int32_t vlmOS_gethostname(char *buf, int32_t size);
// The socket library's forward and service lookups (records of the calling thread); the
// error number becomes the socket error, 0 on success.
plat_hostent *vlmOS_gethostbyname(const char *name);
plat_servent *vlmOS_getservbyname(const char *name, const char *proto);
// The reverse lookup, copied into the calling thread's own record whose name gets the
// domain when it has no '.' and there is room; null with the socket error on failure.
plat_hostent *vlmOS_gethostbyaddr(const char *addr, int32_t len, int32_t type);
// The socket library's last error of the calling thread.
int32_t vlmOS_sockerrno();
// The computer name in a process-wide 16-byte buffer, or null.
char *vlmOS_computername();

// The machine's TCP/IP domain, read from the registry once per process ("" when none).
const char *host_domain();
// Appends "." and the domain to a name without '.' when the domain is set and the result
// fits `size`; true when it did.
bool host_complete_domain(char *name, size_t size);
// Test hook: the next host_domain reads the registry again.
void host_domain_forget();

#endif
