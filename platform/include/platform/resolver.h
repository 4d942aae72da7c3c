/* Host and service names in the shape of Windows Sockets 1.1, over this system's resolver
   (getaddrinfo, getnameinfo, getservbyname_r).  Results are records of the calling thread,
   valid until that thread's next call of the same lookup; failures set the calling thread's
   socket error (plat_wsa_get_last_error) to a Windows Sockets error number.  IPv4 only, as
   the 1.1 calls are. */
#ifndef PLATFORM_RESOLVER_H
#define PLATFORM_RESOLVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Windows Sockets error numbers of the lookups. */
#define PLAT_WSAEFAULT 10014
#define PLAT_WSAEINVAL 10022
#define PLAT_WSAEAFNOSUPPORT 10047
#define PLAT_WSAENOBUFS 10055
#define PLAT_WSAVERNOTSUPPORTED 10092
#define PLAT_WSAHOST_NOT_FOUND 11001
#define PLAT_WSATRY_AGAIN 11002
#define PLAT_WSANO_RECOVERY 11003
#define PLAT_WSANO_DATA 11004

#define PLAT_AF_INET 2

struct plat_hostent {
    char *h_name;
    char **h_aliases;      /* ended by a null pointer */
    int16_t h_addrtype;
    int16_t h_length;
    char **h_addr_list;    /* addresses in network order, ended by a null pointer */
};

struct plat_servent {
    char *s_name;
    char **s_aliases;
    int16_t s_port;        /* network order */
    char *s_proto;
};

/* Starts the socket library for `version` (major in the low byte): 0, or
   PLAT_WSAVERNOTSUPPORTED for a version below 1.1.  Lookups work without it. */
int32_t plat_wsa_startup(uint16_t version);
/* Releases the socket library; 0. */
int32_t plat_wsa_cleanup(void);
/* The calling thread's last socket error, and its replacement. */
int32_t plat_wsa_get_last_error(void);
void plat_wsa_set_last_error(int32_t code);

/* The host name, terminated, in name[0..len).  0; -1 with PLAT_WSAEFAULT when it does not
   fit or an argument is bad. */
int32_t plat_gethostname(char *name, int32_t len);

/* Forward lookup of a host name or a dotted address: the canonical name and the IPv4
   addresses.  Null on failure (11001 unknown, 11002 try again, 11003 resolver failure,
   11004 no IPv4 address, 10014 null name). */
struct plat_hostent *plat_gethostbyname(const char *name);

/* Reverse lookup of a 4-byte IPv4 address (`type` PLAT_AF_INET).  Null on failure (10014 a
   bad address or length, 10047 another type, 11001 no name, 11002, 11003). */
struct plat_hostent *plat_gethostbyaddr(const char *addr, int32_t len, int32_t type);

/* A service of a protocol ("tcp", "udp" or null for any).  Null on failure (11004 unknown,
   10014 null name). */
struct plat_servent *plat_getservbyname(const char *name, const char *proto);

/* The computer name: the host name up to its first '.', in upper case, at most 15
   characters.  *size gives the buffer's size and receives the length copied (without the
   terminator), or the size needed with last error 111 when it does not fit.  1 or 0. */
int plat_get_computer_name(char *buf, uint32_t *size);

/* Test hook.  Scripts the next `count` calls (at most 64) of one lookup: a nonzero entry
   makes that call fail with that error, 0 lets it run for real; after the script the calls
   run for real.  `count` 0 removes the script. */
enum plat_resolver_call {
    PLAT_RESOLVE_HOSTNAME,
    PLAT_RESOLVE_BYNAME,
    PLAT_RESOLVE_BYADDR,
    PLAT_RESOLVE_SERVICE,
    PLAT_RESOLVE_STARTUP,
    PLAT_RESOLVE_COMPUTERNAME,
    PLAT_RESOLVE_CALLS
};
void plat_resolver_script(enum plat_resolver_call call, const int32_t *errors, int32_t count);
/* Test hook: the host name the calls report instead of the system's (null, or a name
   longer than 255 characters: the system's). */
void plat_resolver_set_hostname(const char *name);
/* Removes every script and the host name override. */
void plat_resolver_reset(void);

#ifdef __cplusplus
}
#endif

#endif
