// Transport drivers: the protocol table, the 22 driver operations, the per-association
// transport record with its driver context, and the routines every driver shares (error
// recording, table selection, transfer-buffer set-up and tear-down, the readiness wait).
#ifndef CLIENTRT_NET_ASF_DRIVER_H
#define CLIENTRT_NET_ASF_DRIVER_H

#include <cstdint>

#include "net/asf.h"

struct asf_assoc;
struct asf_drvctx;
struct asf_pack;

// Protocol ids.
enum : int32_t { ASF_PROTO_TCP = 1, ASF_PROTO_LPIPE = 9, ASF_PROTO_OSI = 13,
                 ASF_PROTO_NPIPE = 16 };

// Context flags.
enum : uint32_t {
    ASF_DRV_CONNECTING = 0x1,
    ASF_DRV_ACCEPTED = 0x2,
    ASF_DRV_CLOSED = 0x20,
    ASF_DRV_LISTENING = 0x40,
    ASF_DRV_NONBLOCK = 0x80,
    ASF_DRV_URGENT_ARMED = 0x100
};

// opt_flags: the socket options that took effect.
enum : int32_t { ASF_OPT_KEEPALIVE = 0x4, ASF_OPT_LINGER = 0x8, ASF_OPT_NODELAY = 0x10 };

// Park flags of the four transfer records.
enum : int32_t { ASF_PARK_SEND = 9, ASF_PARK_RECV = 10, ASF_PARK_URGENT_RECV = 6,
                 ASF_PARK_URGENT_SEND = 5 };

// Codes the drivers record.
enum : int32_t {
    ASF_DRV_E_NOTABLE = 25503,
    ASF_DRV_E_CONNECT = -908,
    ASF_DRV_E_HOST = -930,
    ASF_DRV_E_SERVICE = -931,
    ASF_DRV_E_NORECV = -25567,
    ASF_DRV_E_BIND = -25572,
    ASF_DRV_E_ACCEPT = -25573,
    ASF_DRV_E_SOCKET = -25574,
    ASF_DRV_E_NOURGENT = -25579,
    ASF_DRV_E_TRANSFER = -25580,
    ASF_DRV_E_ADDRESS = -25591,
    ASF_DRV_E_UNSUPPORTED = -25592
};

constexpr int32_t ASF_ADDR_TEXT_SIZE = 400;
constexpr int32_t ASF_DEFAULT_BUFSIZE = 4096;

// An address: per transport.
struct asf_netaddr {
    union {
        struct {
            uint32_t ip;      // IPv4, network order
            int32_t port;     // 16-bit port, network order
        } tcp;
        struct {
            char host[32];
            int32_t selector; // 16-bit, network order
        } osi;
        struct {
            char host[16];
            char pipe_name[276];
        } npipe;
        struct {
            char *argv[5];    // program, program again, argument text, host, null
            char path[ASF_ADDR_TEXT_SIZE];   // what argv 0, 1 and 3 refer to
            char host[258];
        } lpipe;
    } u;
};

// An address text (kind 1), or a description (kind 8 host name, kind 2 hexadecimal host).
struct asf_addr_ref {
    int32_t kind;
    char *text;
};

// The description of an address; belongs to the caller (asf_addr_desc_free).
struct asf_addr_desc {
    int32_t reserved[2];
    asf_addr_ref *addr;
    int32_t reserved2[3];
};
void asf_addr_desc_free(asf_addr_desc *d);

// The endpoint.  Sockets: handle, two unused words, option_word (16 bytes exported).  Local
// pipe: read handle, write handle, child process id, a word cleared after each read.  Named
// pipe: handle, three unused words, busy, pipe_state.
struct asf_endpoint {
    int32_t handle;
    int32_t w1;
    int32_t w2;
    int32_t option_word;
    int32_t busy;
    int32_t pipe_state;
};

// What the connection establishment hands a driver.  options is the server entry's options
// record; the drivers read its keep-alive and buffer-size words.
struct srv_options;
struct asf_conn_request {
    int32_t w0;
    int32_t w1;
    asf_addr_ref *address;
    const char *arg_text;
    int32_t w4;
    const srv_options *options;
};

// The request drv_get_handles takes: its second word refers to the pair of words.
struct asf_handles_request {
    int32_t w0;
    int32_t *pair;
};

struct asf_driver_ops {
    int32_t (*drv_init)(asf_callctl *ctl, void *init_req, int32_t id, const char *name);
    int32_t (*drv_term)(asf_callctl *ctl, void *arg);
    int32_t (*drv_connect)(asf_drvctx *drv, asf_conn_request *req, asf_callctl *ctl);
    int32_t (*drv_listen)(asf_drvctx *drv, asf_conn_request *req, int32_t mode, asf_callctl *ctl);
    int32_t (*drv_accept)(asf_drvctx *listener, asf_assoc *a, asf_addr_desc **desc,
                          asf_callctl *ctl);
    int32_t (*drv_send)(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl);
    int32_t (*drv_recv)(asf_drvctx *drv, rscbufctl **buf, asf_callctl *ctl);
    int32_t (*drv_send_urgent)(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl);
    int32_t (*drv_take_urgent)(asf_drvctx *drv, rscbufctl **out, asf_callctl *ctl);
    int32_t (*drv_close)(asf_drvctx *drv, int32_t flags, asf_callctl *ctl);
    int32_t (*drv_export)(asf_drvctx *drv, asf_pack *pk, asf_callctl *ctl);
    int32_t (*drv_import)(asf_drvctx *drv, asf_pack *pk, asf_callctl *ctl);
    int32_t (*drv_get_handles)(asf_drvctx *drv, asf_handles_request *req, asf_callctl *ctl);
    int32_t (*drv_control)(asf_drvctx *drv, void *arg, asf_callctl *ctl);
    int32_t (*drv_parse_addr)(const char *text, asf_netaddr *addr, asf_callctl *ctl,
                              asf_drvctx *drv);
    int32_t (*drv_describe_addr)(const asf_netaddr *addr, asf_addr_desc **desc, asf_drvctx *drv,
                                 asf_callctl *ctl);
    int32_t (*drv_reserved16)();
    int32_t (*drv_addr_to_native)(const asf_netaddr *addr, uint8_t *native);
    int32_t (*drv_native_to_addr)(const uint8_t *native, asf_netaddr *addr);
    int32_t (*drv_set_options)(asf_drvctx *drv, int32_t handle, int32_t word);
    int32_t (*drv_arm_urgent)(asf_assoc *a, asf_drvctx *drv);
    int32_t (*drv_reserved21)();
};

struct asf_drvctx {
    uint32_t flags;
    int32_t saved;            // cleared by asf_nb_enter
    asf_driver_ops ops;
    asf_endpoint *endpoint;
    int32_t protocol_id;
    const char *name;         // the protocol row's texts
    const char *kind;
    int32_t opt_flags;
    int32_t buffer_size;
    int32_t first_recv;
    asf_netaddr remote;
    asf_netaddr local;
};

// One per association; flags, state and proto_index belong to the transport dispatch.
struct asf_transport {
    uint32_t flags;
    int32_t state;
    int32_t proto_index;
    int32_t reserved;
    asf_drvctx drv;
};

struct asf_family_desc {
    int32_t number;
    const char *name;
};

struct asf_protocol_entry {
    const char *name;
    int32_t id;
    const asf_family_desc *family;
    const char *kind;
    decltype(asf_driver_ops::drv_init) init;
    decltype(asf_driver_ops::drv_term) term;
    decltype(asf_driver_ops::drv_connect) connect;
    decltype(asf_driver_ops::drv_listen) listen;
    decltype(asf_driver_ops::drv_import) import;
    decltype(asf_driver_ops::drv_parse_addr) parse;
    decltype(asf_driver_ops::drv_describe_addr) describe;
};

// The protocol table, ended by an all-zero row.  0.
int32_t asf_protocol_table_get(const asf_protocol_entry **out);
// The operations of a protocol id, or null.
const asf_driver_ops *asf_driver_table(int32_t id);
// The pipe drivers register their tables here (null removes).
void asf_driver_table_set(int32_t id, const asf_driver_ops *ops);

// Shared routines.
int32_t asf_seterr(asf_callctl *ctl, int32_t code, int32_t oserr);
int32_t asf_drv_select(asf_drvctx *drv);
// A completed send: the buffer, emptied, goes back to the association's send park unless
// it is the caller's own (type -2).
void asf_drv_sent(asf_assoc *a, rscbufctl *buf);
int32_t asf_drv_bufs_alloc(asf_drvctx *drv, asf_assoc *a, asf_callctl *ctl);
int32_t asf_drv_bufs_free(asf_drvctx *drv, asf_callctl *ctl);
int32_t asf_fd_wait(int32_t handle, int32_t seconds, int32_t ms, int32_t mode);
int32_t asf_nb_enter(asf_drvctx *drv, int32_t handle, asf_callctl *ctl);
int32_t asf_nb_leave(asf_drvctx *drv, int32_t handle, asf_callctl *ctl);
// The room the layers above keep in front of the data of the send and receive records.
void asf_drv_header_reserve_set(int32_t bytes);

// The readiness wait's clock and poll, replaceable by tests.  clock: the wall clock in whole
// seconds, 0 or -1.  poll: as plat_sock_poll.
struct asf_wait_hooks {
    int32_t (*clock)(int64_t *seconds);
    int32_t (*poll)(int32_t fd, int32_t events, int32_t timeout_ms, int32_t *revents);
};
extern asf_wait_hooks asf_wait;
void asf_wait_reset();

// The socket transports: their tables, and the operations the protocol table names.
extern const asf_driver_ops asf_soc_ops;
extern const asf_driver_ops asf_osi_ops;
int32_t soc_init(asf_callctl *ctl, void *init_req, int32_t id, const char *name);
int32_t soc_term(asf_callctl *ctl, void *arg);
int32_t soc_connect(asf_drvctx *drv, asf_conn_request *req, asf_callctl *ctl);
int32_t soc_listen(asf_drvctx *drv, asf_conn_request *req, int32_t mode, asf_callctl *ctl);
int32_t soc_import(asf_drvctx *drv, asf_pack *pk, asf_callctl *ctl);
int32_t tcp_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *drv);
int32_t osi_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *drv);
int32_t tcp_describe_addr(const asf_netaddr *addr, asf_addr_desc **desc, asf_drvctx *drv,
                          asf_callctl *ctl);
int32_t osi_describe_addr(const asf_netaddr *addr, asf_addr_desc **desc, asf_drvctx *drv,
                          asf_callctl *ctl);
// The association and context whose urgent data the socket transport takes (null when
// none); drv_arm_urgent replaces them.
asf_assoc *soc_urgent_assoc();

#endif
