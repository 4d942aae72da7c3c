/* Stream sockets in the shape of Windows Sockets 1.1 over this system's sockets.  Addresses
   are the Windows byte layouts (a 16-byte IPv4 address: family word in host order, port and
   address in network order, eight zero bytes); failures return -1 (or PLAT_INVALID_SOCKET)
   and set the calling thread's socket error (plat_wsa_get_last_error) to a Windows Sockets
   error number.  Writes never raise SIGPIPE.  Descriptors of any number are handled. */
#ifndef PLATFORM_SOCKETS_H
#define PLATFORM_SOCKETS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t plat_socket_t;
#define PLAT_INVALID_SOCKET (-1)

/* Families, types and protocols. */
#define PLAT_SOCK_AF_INET 2
#define PLAT_SOCK_AF_ISO 7
#define PLAT_SOCK_STREAM 1
#define PLAT_SOCK_SEQPACKET 5
#define PLAT_SOCK_ISO_TP4 29

/* Option levels and names. */
#define PLAT_SOL_SOCKET 0xffff
#define PLAT_SO_REUSEADDR 0x0004
#define PLAT_SO_KEEPALIVE 0x0008
#define PLAT_SO_LINGER 0x0080
#define PLAT_IPPROTO_TCP 6
#define PLAT_TCP_NODELAY 0x0001
/* A bound socket whose port is 0 gets its port at connect, where a port still held by a
   closed connection of another peer can be taken again (ours: no Win32 counterpart). */
#define PLAT_IPPROTO_IP 0
#define PLAT_IP_BIND_ADDRESS_NO_PORT 24

#define PLAT_MSG_OOB 0x1
#define PLAT_SD_BOTH 2
#define PLAT_FIONBIO 0x8004667eu
#define PLAT_SIOCSPGRP 0x80047308u

/* Readiness events of plat_sock_poll. */
#define PLAT_POLL_IN 0x1
#define PLAT_POLL_OUT 0x2
#define PLAT_POLL_PRI 0x4
#define PLAT_POLL_ERR 0x8
#define PLAT_POLL_HUP 0x10

/* Windows Sockets error numbers of the socket calls. */
#define PLAT_WSAEINTR 10004
#define PLAT_WSAEBADF 10009
#define PLAT_WSAEACCES 10013
#define PLAT_WSAEMFILE 10024
#define PLAT_WSAEWOULDBLOCK 10035
#define PLAT_WSAEINPROGRESS 10036
#define PLAT_WSAEALREADY 10037
#define PLAT_WSAENOTSOCK 10038
#define PLAT_WSAEDESTADDRREQ 10039
#define PLAT_WSAEMSGSIZE 10040
#define PLAT_WSAEPROTOTYPE 10041
#define PLAT_WSAENOPROTOOPT 10042
#define PLAT_WSAEPROTONOSUPPORT 10043
#define PLAT_WSAESOCKTNOSUPPORT 10044
#define PLAT_WSAEOPNOTSUPP 10045
#define PLAT_WSAEADDRINUSE 10048
#define PLAT_WSAEADDRNOTAVAIL 10049
#define PLAT_WSAENETDOWN 10050
#define PLAT_WSAENETUNREACH 10051
#define PLAT_WSAENETRESET 10052
#define PLAT_WSAECONNABORTED 10053
#define PLAT_WSAECONNRESET 10054
#define PLAT_WSAEISCONN 10056
#define PLAT_WSAENOTCONN 10057
#define PLAT_WSAESHUTDOWN 10058
#define PLAT_WSAETIMEDOUT 10060
#define PLAT_WSAECONNREFUSED 10061
#define PLAT_WSANOTINITIALISED 10093

/* Starts the socket library for `version` (major in the low byte) and stores the version
   granted (1.1, 0x0101) into *granted: 0, or PLAT_WSAVERNOTSUPPORTED below 1.1. */
int32_t plat_sock_startup(uint16_t version, uint16_t *granted);
/* Stops it again: 0. */
int32_t plat_sock_cleanup(void);

plat_socket_t plat_socket(int32_t family, int32_t type, int32_t protocol);
int32_t plat_bind(plat_socket_t s, const uint8_t *addr, int32_t len);
int32_t plat_listen(plat_socket_t s, int32_t backlog);
/* The peer's address into addr (room *len, at least 16), its length into *len. */
plat_socket_t plat_accept(plat_socket_t s, uint8_t *addr, int32_t *len);
/* On a non-blocking socket a connect that has not completed fails with
   PLAT_WSAEWOULDBLOCK. */
int32_t plat_connect(plat_socket_t s, const uint8_t *addr, int32_t len);
/* The bytes sent or received (0: the peer closed), -1 on failure. */
int32_t plat_send(plat_socket_t s, const char *buf, int32_t len, int32_t flags);
int32_t plat_recv(plat_socket_t s, char *buf, int32_t len, int32_t flags);
int32_t plat_closesocket(plat_socket_t s);
int32_t plat_shutdown(plat_socket_t s, int32_t how);
/* Options by the Windows names; SO_LINGER takes two 16-bit words (on, seconds). */
int32_t plat_setsockopt(plat_socket_t s, int32_t level, int32_t name, const char *value,
                        int32_t len);
int32_t plat_getpeername(plat_socket_t s, uint8_t *addr, int32_t *len);
int32_t plat_getsockname(plat_socket_t s, uint8_t *addr, int32_t *len);
/* PLAT_FIONBIO (*arg nonzero: non-blocking) and PLAT_SIOCSPGRP (*arg: the owner process). */
int32_t plat_ioctlsocket(plat_socket_t s, uint32_t cmd, uint32_t *arg);
/* Waits up to timeout_ms (negative: without limit) for the PLAT_POLL_* events; the events
   seen into *revents.  1 ready, 0 timed out, -1 failed (PLAT_WSAEINTR when interrupted). */
int32_t plat_sock_poll(plat_socket_t s, int32_t events, int32_t timeout_ms, int32_t *revents);

/* Test hooks.  Short writes: every send moves at most `value` bytes (0 ends it).  Stalled
   connects: the next `value` connects report PLAT_WSAEWOULDBLOCK without connecting, and a
   wait for writability on such a socket times out at once.  Refused connects: the next
   `value` connects fail with PLAT_WSAECONNREFUSED.  Ports taken: while `value` is not 0, a
   bind to port 0 that would take its port at once fails with PLAT_WSAEADDRINUSE, as when
   closed connections waiting out their time hold every free port; a socket that leaves its
   port to the connect (PLAT_IP_BIND_ADDRESS_NO_PORT) binds. */
enum plat_sock_fault {
    PLAT_SOCK_SHORT_WRITE,
    PLAT_SOCK_CONNECT_STALL,
    PLAT_SOCK_CONNECT_REFUSE,
    PLAT_SOCK_PORTS_TAKEN,
    PLAT_SOCK_FAULTS
};
void plat_sock_fault_set(enum plat_sock_fault fault, int32_t value);
/* The time-out (milliseconds) of the last wait on a stalled socket, -2 when none. */
int32_t plat_sock_stall_timeout(void);
void plat_sock_fault_reset(void);

#ifdef __cplusplus
}
#endif

#endif
