/* The association layer's call interface: the call block, the request with one parameter
   block per service, the buffer-control record and the entry point.  Shared by the layers
   that carry the network (association, connect, session, transport, the SQLI codec) and by
   the stand-in server program, so it holds only its own records and compiles as C and C++.
   Records the layers below define (connection information, connect items, candidate lists,
   protocol entries, environment lists) appear here only as incomplete types. */
#ifndef CLIENTRT_NET_ASF_H
#define CLIENTRT_NET_ASF_H

#include <stdint.h>

#include "vlmdefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Service numbers: the first word of every request. */
#define ASF_INIT 0
#define ASF_LISTEN 1
#define ASF_SRVLIST 2
#define ASF_ASSOCOPEN 3
#define ASF_ASSOCACCEPT 4
#define ASF_ASSOCRESPOND 5
#define ASF_SEND 6
#define ASF_RECEIVE 7
#define ASF_INTERRUPT 8
#define ASF_ASSOCRELEASE 9
#define ASF_ASSOCABORT 10
#define ASF_MUXCALL 11
#define ASF_CONTROL 12
#define ASF_SHUTDOWN 13
#define ASF_RESERVED14 14
#define ASF_RESERVED15 15
#define ASF_GETBUFFER 16
#define ASF_FREEBUFFER 17
#define ASF_UNASSIGNED18 18
#define ASF_UNASSIGNED19 19
#define ASF_VERIFY 20
#define ASF_NSERVICES 21

/* Outcomes in asfcode besides 0. */
#define ASF_INPROGRESS 1
#define ASF_ABORTED 2
#define ASF_TIMEDOUT 6
#define ASF_REFUSED 7
#define ASF_FAILED 8
#define ASF_E_NOASSOC (-25546)
#define ASF_E_BADSERVICE (-25551)
#define ASF_E_BUSY (-25552)
#define ASF_E_NOTINIT (-25557)
#define ASF_E_BADARG (-25563)
#define ASF_E_LISTENKIND (-25564)
#define ASF_E_DBGINIT (-25568)
#define ASF_E_STATE (-25598)
#define ASF_E_LOCK (-27003)
#define ASF_E_NOMEM (-406)

/* Call-block flags. */
#define ASF_CALL_SYNC 0x1u
#define ASF_CALL_ASYNC 0x2u
/* Flag of the open, listen and accept parameters (and association flag): serialise the call
   claims on the association with its lock. */
#define ASF_SERIALIZE 0x10u
/* Init flags. */
#define ASF_INIT_FULL 0x10u
#define ASF_INIT_INHERIT 0x10000u

#define ASF_ERRSTR_SIZE 428
#define ASF_NAME_SIZE 8

struct asf_assoc;
struct asf_callctl;
struct asf_conninfo;
struct asf_connitem;
struct asf_connopts;
struct asf_protocol_entry;
struct srv_candidate_list;
struct evlist;

typedef void (*asf_async_fn)(struct asf_callctl *ctl);

/* The caller's call block, reused from call to call. */
typedef struct asf_callctl {
    int32_t asfcode;                  /* 0, 1 in progress, < 0 error, 2, 6, 7 or 8 */
    int32_t oserr;                    /* system or server error behind asfcode */
    char errstr[ASF_ERRSTR_SIZE];     /* NUL-terminated parameter text, empty if none */
    struct asf_assoc *ascid;          /* the association worked on or made */
    uint32_t flags;                   /* ASF_CALL_SYNC; the layer forces it */
    int32_t timeout;                  /* milliseconds, -1 without limit */
    asf_async_fn asyncfunc;           /* kept, never called */
    uint32_t asyncid;                 /* kept, not interpreted */
} asf_callctl;

/* A message buffer lent between the layers; the association owns it. */
typedef struct rscbufctl {
    char *p;                  /* start of the data */
    int32_t size;             /* data length (room left when empty) */
    int32_t type;             /* -1 while a caller holds it */
    struct rscbufctl *next;   /* chain link, null when single */
    char *buff;               /* start of the allocated area */
    int32_t lbuff;            /* allocated length */
    int32_t p_offset;         /* header room before p */
} rscbufctl;

/* An address: a kind (1 address text, 3 named server or database, 7 the default server)
   and its text. */
typedef struct asf_address {
    int32_t kind;
    char *text;
} asf_address;

typedef struct asf_init_params {
    uint32_t flags;                        /* ASF_INIT_* and bits for the lower layers */
    int32_t lower[2];                      /* handed to the lower layers' initialisation */
    int32_t config;                        /* reported by ASF_CONTROL option 4 */
    int32_t config_kept[2];
    int32_t nprotocols;
    const struct asf_protocol_entry *protocols;   /* copied into the process block */
    int32_t config_more[2];
    int32_t config_five[5];
    uint8_t *listener_status;              /* inherited listener: status record (in) */
    struct asf_assoc *listener;            /* and handle (out) */
    uint8_t *server_status;                /* inherited server association */
    struct asf_assoc *server;
    uint8_t *client_status;                /* inherited client association */
    struct asf_assoc *client;
} asf_init_params;

typedef struct asf_listen_params {
    int32_t kind;                          /* 0 start, 1 stop, 2 again, 3 dynamic; | 0x10 */
    struct asf_assoc *listener;            /* out */
    uint8_t *status;
    int32_t mode;                          /* 0, 1 or 0x1000000 */
    asf_address address;
    char family[ASF_NAME_SIZE];            /* empty: the server entry's */
    int32_t count;                         /* -1: default */
    char transport[ASF_NAME_SIZE];         /* empty: the server entry's */
    int32_t word;                          /* -1: default */
} asf_listen_params;

typedef struct asf_srvlist_params {
    int32_t mode;                          /* 0 resolve, else nothing */
    asf_address address;
    struct srv_candidate_list *list;       /* out; freed with asf_srvlist_free */
} asf_srvlist_params;

typedef struct asf_open_params {
    uint32_t flags;                        /* ASF_SERIALIZE */
    asf_address address;
    int32_t attempts;                      /* at least 1 */
    uint8_t *status;
    struct asf_assoc *parent;              /* server association of this session, or null */
    struct asf_conninfo *conninfo;         /* service name and credential */
    struct evlist *env;
    struct asf_connitem *connitem;         /* kind 1 with the option record */
    struct asf_conninfo *peer_conninfo;    /* out */
    char server_family[ASF_NAME_SIZE];     /* out */
    struct asf_connitem *reply_connitem;   /* out: the refusal status (asfcode 7) */
    struct asf_assoc *assoc;               /* out */
} asf_open_params;

typedef struct asf_accept_params {
    uint32_t flags;                        /* ASF_SERIALIZE on the new association */
    uint8_t *status;                       /* of the new association */
    int32_t words[3];
    struct asf_assoc *assoc;               /* out: the new server association */
    int32_t level;                         /* in: above 0 bounds the association's level */
    /* out: the accepted request's connection information, options item and environment
       list; they belong to the new association and live until it ends. */
    void *body[3];
} asf_accept_params;

typedef struct asf_respond_params {
    int32_t refusal;                       /* 7 refuses the connection */
    int32_t level;                         /* above 0: may lower the association's level */
    struct asf_connitem *reply_status;
    struct asf_connopts *options;
    struct asf_conninfo *conninfo;         /* the server's connection information */
    struct evlist *env;                    /* sent with the reply, or null */
} asf_respond_params;

typedef struct asf_send_params {
    int16_t bufflag;                       /* must be -1 */
    rscbufctl *buf;                        /* the association's send buffer */
} asf_send_params;

typedef struct asf_receive_params {
    int16_t bufflag;                       /* out: -1 with a buffer, 0 without */
    rscbufctl *buf;                        /* out */
} asf_receive_params;

typedef struct asf_interrupt_params {
    int32_t word;                          /* 0 from the SQL layer */
} asf_interrupt_params;

typedef struct asf_release_params {
    int32_t close_flags;
    int16_t bufflag;                       /* -1 when a last buffer is passed */
    rscbufctl *buf;
} asf_release_params;

typedef struct asf_abort_params {
    int32_t close_flags;                   /* 0, or 0x8000 to close at once */
} asf_abort_params;

typedef struct asf_muxcall_params {
    int32_t op;
    void *args[4];                         /* handed to the session layer */
} asf_muxcall_params;

typedef struct asf_control_params {
    int32_t option;
    void *value;                           /* in, or where read options store their answer */
} asf_control_params;

typedef struct asf_shutdown_params {
    int32_t flags;                         /* 1 hands the associations to a child process */
} asf_shutdown_params;

typedef struct asf_getbuffer_params {
    rscbufctl *buf;                        /* out */
} asf_getbuffer_params;

typedef struct asf_freebuffer_params {
    rscbufctl *buf;                        /* in, not used */
} asf_freebuffer_params;

typedef struct asf_verify_params {
    void *login;                           /* the request's login, for the verify body */
    int32_t words[2];
} asf_verify_params;

/* A request: the service number and that service's parameter block. */
typedef struct asf_request {
    int32_t service;
    union {
        asf_init_params init;
        asf_listen_params listen;
        asf_srvlist_params srvlist;
        asf_open_params open;
        asf_accept_params accept;
        asf_respond_params respond;
        asf_send_params send;
        asf_receive_params receive;
        asf_interrupt_params interrupt;
        asf_release_params release;
        asf_abort_params abort;
        asf_muxcall_params muxcall;
        asf_control_params control;
        asf_shutdown_params shutdown;
        asf_getbuffer_params getbuffer;
        asf_freebuffer_params freebuffer;
        asf_verify_params verify;
    } u;
} asf_request;

/* Performs one service synchronously (exported also as _asf_call).  0 on success, -1 on
   failure with the details in asfcode, oserr and errstr; results go to the request's block
   and to ascid.  A null call block: -1, nothing written; a null request: asfcode -25563. */
VLM_API int32_t ASF_Call(asf_callctl *ctl, asf_request *req);

/* Stores the service number and zeroes exactly that service's parameter block; -1 for a
   number without one (18, 19, or outside 0..20), nothing written. */
int32_t asf_request_init(int32_t service, asf_request *req);

#ifdef __cplusplus
}
#endif

#endif
