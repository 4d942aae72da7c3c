/* ICMP echo in the shape of the Win32 ICMP echo calls (IcmpCreateFile, IcmpSendEcho,
   IcmpCloseHandle).  An echo is sent through an unprivileged ICMP datagram socket where this
   system grants one, else through a raw ICMP socket where the process may open one; where
   neither is allowed, a TCP connection to the echo port (7) stands in, and a refused
   connection counts as the host's answer.  Addresses are IPv4 in network byte order. */
#ifndef PLATFORM_ICMP_H
#define PLATFORM_ICMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *plat_icmp_handle;
#define PLAT_ICMP_INVALID_HANDLE ((plat_icmp_handle)(intptr_t)-1)

/* The options of an echo: its time to live (0: the system's). */
typedef struct plat_ip_option_information {
    uint8_t ttl;
    uint8_t tos;
    uint8_t flags;
    uint8_t options_size;
    uint8_t *options_data;
} plat_ip_option_information;

/* One reply, as the reply buffer holds it. */
typedef struct plat_icmp_echo_reply {
    uint32_t address;          /* the replying address */
    uint32_t status;           /* 0: the host answered */
    uint32_t round_trip_time;  /* milliseconds */
    uint16_t data_size;
    uint16_t reserved;
    void *data;
    plat_ip_option_information options;
} plat_icmp_echo_reply;

#define PLAT_IP_SUCCESS 0
#define PLAT_IP_BUF_TOO_SMALL 11001
#define PLAT_IP_REQ_TIMED_OUT 11010
#define PLAT_IP_GENERAL_FAILURE 11050

/* A handle for echoes; PLAT_ICMP_INVALID_HANDLE (last error 8) when memory runs out. */
plat_icmp_handle plat_icmp_create_file(void);

/* Sends one echo to `destination` with `size` bytes of request data (none when 0) and the
   options (null: the system's), and waits up to `timeout_ms` for the answer.  The number of
   replies written to `reply` (at most one, with the request data echoed behind the record when
   it fits), or 0 with the last error set: PLAT_IP_REQ_TIMED_OUT when no answer came,
   PLAT_IP_BUF_TOO_SMALL when the reply buffer cannot hold a reply record, 87 for a bad
   argument, PLAT_IP_GENERAL_FAILURE when no way of sending is allowed. */
uint32_t plat_icmp_send_echo(plat_icmp_handle h, uint32_t destination, const void *request, uint16_t size,
                             const plat_ip_option_information *options, void *reply, uint32_t reply_size,
                             uint32_t timeout_ms);

/* Frees a handle: 1, or 0 (6) for an invalid one. */
int32_t plat_icmp_close_handle(plat_icmp_handle h);

/* Test seam.  The way of sending forced (0: the first allowed; 1 the datagram socket, 2 the raw
   socket, 3 the TCP connection) and answers ignored (the echo then times out); after each
   echo the way used and the time to live the socket carried.  Null removes the seam. */
typedef struct plat_icmp_seam {
    int32_t way;
    int32_t ignore_answers;
    int32_t way_used;   /* out: 0 when no way could be opened */
    int32_t ttl_used;   /* out: the socket's time to live, -1 when unknown */
} plat_icmp_seam;
void plat_icmp_set_seam(plat_icmp_seam *seam);

#ifdef __cplusplus
}
#endif

#endif
