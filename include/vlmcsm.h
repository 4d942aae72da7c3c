/* The communication-support module interface: what a module library and the runtime that
   loads it hand each other.  The runtime calls the module's only export, csm_init, with
   its services table and an interface table that csm_init fills; every later call goes
   through the slots of that table.  Memory crosses the boundary in both directions, so
   both sides allocate and free only through the services table. */
#ifndef VLMCSM_H
#define VLMCSM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version the runtime offers and accepts, and that of its services table. */
#define CSM_IFACE_VERSION 3
#define CSM_SERVICES_VERSION 1

#define CSM_TEXT_SIZE 256

/* A token or data buffer; a length of 0 means no data. */
typedef struct csm_buffer {
    void *data;
    uint32_t length;
} csm_buffer;

/* Continuation codes of csm_status.state after a handshake, wrap, unwrap or delete call. */
#define CSM_STATE_DONE 1        /* finished, nothing to send */
#define CSM_STATE_DONE_MORE 2   /* finished, input left for the next call */
#define CSM_STATE_TOKEN 3       /* a token to send; the peer's answer is the next input */
#define CSM_STATE_TOKEN_AGAIN 4 /* a token to send; call again with the same input */
#define CSM_STATE_NEED_INPUT 5  /* no token; call again with the next input */

/* The status record a module fills on every call. */
typedef struct csm_status {
    int32_t state;              /* continuation code, 1 to 5 */
    int32_t code;               /* the module's error code: -5001 to -5013 are known */
    int32_t second;             /* a second code behind it */
    char text[CSM_TEXT_SIZE];   /* message text, NUL-terminated */
} csm_status;

/* The runtime's callbacks for modules: the login check with the trusted-host rules (0, or
   the error; the user id, group id and user name it yields) and the message-text lookup
   (0, or the error). */
typedef struct csm_callbacks {
    int32_t (*login_check)(const char *user, const char *password, const char *client_host,
                           uint32_t trust, int32_t *uid, int32_t *gid, char *name,
                           size_t name_size);
    int32_t (*rgetmsg)(int32_t number, char *buf, int32_t size);
} csm_callbacks;

#define CSM_USER_SIZE 256

/* A login as the runtime keeps it: its kind, user name and password (either may be null). */
typedef struct csm_credential {
    int32_t kind;
    char *user;
    char *password;
    int32_t local[2];
} csm_credential;

/* The session arguments the runtime hands to the handshake slots, zeroed before they are
   filled.  The records are the runtime's and live only as long as the handshake (they are
   cleared after it); a module reads them and, on the server side, may fill the identity
   results. */
typedef struct csm_sessargs {
    const csm_credential *local_cred;
    const void *local_conninfo;      /* the local connection information */
    int32_t zero1;
    const void *local_client;        /* the local client information */
    const csm_credential *peer_cred;
    const void *peer_conninfo;
    int32_t zero2;
    const void *peer_client;
    const char *server_name;
    const void *address;             /* the server entry's address record */
    const void *server_entry;
    /* Server side: a module that verified the client's identity sets verified, the two
       words and the user's name. */
    int32_t verified;
    int32_t words[2];
    char user[CSM_USER_SIZE];
    const csm_callbacks *callbacks;
    /* Server side: the host the client connected from, as the login check takes it. */
    const char *peer_host;
} csm_sessargs;

/* The interface slots.  Each returns 0 on success and non-zero on failure, with the details
   in the status record. */
typedef int32_t (*csm_terminate_fn)(void **module_ctx, csm_status *status);
typedef int32_t (*csm_inquire_context_fn)(void *sec_ctx, int32_t *service_flags,
                                          csm_status *status);
typedef int32_t (*csm_init_sec_context_fn)(void **sec_ctx, void *module_ctx,
                                           struct csm_sessargs *args, csm_buffer *input,
                                           csm_buffer **output, int32_t flags,
                                           const char *conn_options, csm_status *status);
typedef int32_t (*csm_accept_sec_context_fn)(void **sec_ctx, void *module_ctx,
                                             struct csm_sessargs *args, csm_buffer *input,
                                             csm_buffer **output, const char *conn_options,
                                             csm_status *status);
typedef int32_t (*csm_wrap_fn)(void *sec_ctx, csm_buffer *input, csm_buffer **output,
                               csm_status *status);
typedef int32_t (*csm_unwrap_fn)(void *sec_ctx, csm_buffer *input, csm_buffer **output,
                                 csm_status *status);
typedef int32_t (*csm_delete_sec_context_fn)(void **sec_ctx, csm_buffer *input,
                                             csm_buffer **output, csm_status *status);
typedef int32_t (*csm_free_sec_context_fn)(void **sec_ctx, csm_buffer *input,
                                           csm_status *status);
typedef int32_t (*csm_free_buffer_fn)(void *sec_ctx, csm_buffer *buffer, csm_status *status);

/* The interface table: the runtime allocates it with the version word 3 and every slot
   empty; csm_init fills the slots the module has and leaves the version word at 3. */
typedef struct csm_iface {
    int32_t version;
    csm_terminate_fn csm_terminate;
    csm_inquire_context_fn csm_inquire_context;
    csm_init_sec_context_fn csm_init_sec_context;
    csm_accept_sec_context_fn csm_accept_sec_context;
    csm_wrap_fn csm_wrap;
    csm_unwrap_fn csm_unwrap;
    csm_delete_sec_context_fn csm_delete_sec_context;
    csm_free_sec_context_fn csm_free_sec_context;
    csm_free_buffer_fn csm_free_buffer;
} csm_iface;

/* The runtime's memory functions: n zeroed bytes (null when memory runs out); free (a null
   block is ignored); resize; and an entry that does nothing. */
typedef struct csm_memory_services {
    void *(*mem_alloc)(size_t n);
    void (*mem_free)(void *block);
    void *(*mem_realloc)(void *block, size_t n);
    void (*mem_nothing)(void);
} csm_memory_services;

/* The runtime's buffer functions.  Each returns null when memory runs out. */
typedef struct csm_buffer_services {
    /* A new empty descriptor. */
    csm_buffer *(*buf_new)(void);
    /* A new descriptor holding n zeroed bytes (no data for n = 0). */
    csm_buffer *(*buf_new_sized)(uint32_t n);
    /* n zeroed bytes into the descriptor, which is returned (unchanged for n = 0). */
    csm_buffer *(*buf_alloc)(csm_buffer *buffer, uint32_t n);
    /* Length 0 and no data; nothing is freed. */
    void (*buf_clear)(csm_buffer *buffer);
    /* Frees the data when the length is not 0, then clears the descriptor. */
    void (*buf_release)(csm_buffer *buffer);
    /* Releases the data and frees the descriptor. */
    void (*buf_free)(csm_buffer *buffer);
} csm_buffer_services;

/* The services table handed to every csm_init; it lives as long as the process. */
typedef struct csm_services {
    int32_t version;                       /* CSM_SERVICES_VERSION */
    const csm_memory_services *memory;
    const csm_buffer_services *buffers;
} csm_services;

/* The module's export "csm_init": stores its module context, fills the interface table and
   returns 0, or fails with non-zero and its status record filled.  `flags` is a word the
   runtime keeps with the module's entry. */
typedef int32_t (*csm_init_fn)(void **module_ctx, const csm_services *services,
                               csm_iface *iface, const char *options, int32_t *flags,
                               csm_status *status);

#ifdef __cplusplus
}
#endif

#endif
