// The password module's shared records: its error codes, the module and security contexts,
// the host's memory as the module reaches it, the option reader, the message framing and the
// key agreement and password cipher over libcrypto.  Only the module's own files and its
// tests include this header.
#ifndef PWCSM_PWCSM_H
#define PWCSM_PWCSM_H

#include <cstddef>
#include <cstdint>

#include "platform/threads.h"
#include "vlmcsm.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct ossl_lib_ctx_st OSSL_LIB_CTX;
typedef struct evp_cipher_st EVP_CIPHER;

namespace pwcsm {

// The module's error codes, as the status record carries them.
constexpr int32_t E_GENERIC = -5000;
constexpr int32_t E_NOMEM = -5001;
constexpr int32_t E_NOCONTEXT = -5004;
constexpr int32_t E_OPTION = -5006;
constexpr int32_t E_RESERVED_TYPE = -5008;
constexpr int32_t E_AUTH = -5009;
constexpr int32_t E_BAD_TOKEN = -5011;
constexpr int32_t E_NO_PASSWORD = -5013;
constexpr int32_t E_UNEXPECTED = -5022;

// Message types of a token.
constexpr uint16_t MSG_KEY = 1;
constexpr uint16_t MSG_PASSWORD = 2;
constexpr uint16_t MSG_DATA = 3;
constexpr uint16_t MSG_RESERVED = 4;
constexpr uint16_t MSG_ERROR = 5;

constexpr size_t password_limit = 128;     // a password is shorter than this
constexpr size_t error_text_max = 19;      // characters of a text in an error message
constexpr int32_t default_renewal = 100;
constexpr uint32_t service_flags = 0x30000;

// Texts the module supplies itself.
constexpr char text_bad_type[] = "CSM: received message of unexpected type.";
constexpr char text_no_context[] = "CSM: invalid csm context.";
constexpr char text_auth[] = "CSM: authentication error.";
constexpr char text_bad_password[] = "CSM: received bad password token";
constexpr char text_too_long[] = "CSM: password too long.";

// ---- the host's memory

// Zeroed bytes from the host's allocator, or null.
void *mem_alloc(const csm_services *svc, size_t n);
// Wipes n bytes and frees the block (null is ignored).
void mem_wipe_free(const csm_services *svc, void *block, size_t n);
void mem_free(const csm_services *svc, void *block);
// Appends n bytes to a host buffer record, enlarging it; false when memory runs out (the
// record keeps what it held).  The old data are wiped before they are freed.
bool buffer_append(const csm_services *svc, csm_buffer *b, const void *data, size_t n);
// Wipes and releases a record's data; the record stays, empty.
void buffer_wipe(const csm_services *svc, csm_buffer *b);
// Drops the first n bytes of a record, wiping what moved.
void buffer_consume(const csm_services *svc, csm_buffer *b, size_t n);

// ---- options

struct module_options {
    int32_t renewal;
};
struct conn_options {
    bool password_required;
};
// 0, or -1 with the text to report (the rejected item's letter, or the whole text when it
// is too long) in bad.
int32_t parse_module_options(const char *text, module_options *out, char *bad, size_t bad_size);
int32_t parse_conn_options(const char *text, conn_options *out, char *bad, size_t bad_size);

// ---- key agreement and the password cipher

// What one module context needs of libcrypto: a library context of its own with the
// default and legacy providers, the group and the cipher.
struct crypto {
    OSSL_LIB_CTX *libctx;
    void *default_provider;
    void *legacy_provider;
    EVP_PKEY *group;          // parameters only
    EVP_CIPHER *des_ecb;
};
// false when libcrypto cannot give them.
bool crypto_open(crypto *c);
void crypto_close(crypto *c);

// A key pair of the group: a fresh one, or (tests) one from a fixed private value.
EVP_PKEY *keypair_new(const crypto *c);
EVP_PKEY *keypair_from_private(const crypto *c, const unsigned char *priv, size_t n);
EVP_PKEY *keypair_copy(EVP_PKEY *k);
void keypair_free(EVP_PKEY *k);
// The pair's public value as big-endian bytes without leading zeros; its length, or 0.
size_t keypair_public(EVP_PKEY *k, unsigned char *out, size_t size);
// Test seam: while set, new key pairs of the client (side 0) or the server (side 1) take
// this private value instead of a random one.
void set_fixed_private(int side, const unsigned char *priv, size_t n);
EVP_PKEY *keypair_for(const crypto *c, int side);

// The shared secret with the peer's public value, without padding; its length, or 0 when
// the value is unusable (0, 1, p - 1 and above) or the computation fails.
size_t shared_secret(const crypto *c, EVP_PKEY *own, const unsigned char *peer, size_t peer_len,
                     unsigned char *out, size_t size);
// The DES key from the first 8 bytes of a secret, each byte given odd parity.
void des_key_from_secret(const unsigned char *secret, size_t n, unsigned char key[8]);
// Encrypts or decrypts whole 8-byte blocks, each on its own (ECB); false on failure.
bool des_blocks(const crypto *c, const unsigned char key[8], bool encrypt, const unsigned char *in,
                size_t n, unsigned char *out);

// ---- messages

// Appends a message with its 4-byte header; false when memory runs out.
bool message_append(const csm_services *svc, csm_buffer *token, uint16_t type, const void *payload,
                    size_t n);
// A message taken from the front of a buffer: 1 with its type and payload (pointing into
// the buffer), 0 when the buffer does not yet hold a whole message.
int32_t message_peek(const csm_buffer *in, uint16_t *type, const unsigned char **payload,
                     size_t *n);
// The payload of a key message for a public value; its length (at most 6 + n).
size_t key_payload(const unsigned char *value, size_t n, unsigned char *out);
// The public value inside a key message's payload: true with its place and length.
bool key_value(const unsigned char *payload, size_t n, const unsigned char **value, size_t *len);
// The error code and text of an error message's payload: false when it is shorter than
// its code; the text is empty when it is missing, unterminated or 20 characters or longer.
bool error_fields(const unsigned char *payload, size_t n, int32_t *code, char *text, size_t size);
// The two items of a password message, bounded by its payload.
struct password_items {
    const unsigned char *secret;
    size_t secret_len;
    const unsigned char *second;
    size_t second_len;
};
bool password_fields(const unsigned char *payload, size_t n, password_items *out);

// ---- contexts

struct module_context {
    int32_t iface_version;            // as the host passed it
    const csm_services *services;
    crypto lib;
    plat_critical_section lock;       // the server's key pair and count
    EVP_PKEY *server_pair;
    int64_t server_contexts;
};

enum hs_state : int32_t {
    HS_WAIT_KEY = 0,
    HS_WAIT_INPUT,
    HS_PASSWORD_DONE,
    HS_ERROR_SENT,
    HS_FINISHED,
};

struct sec_context {
    char name[12];
    module_context *module;
    int32_t server;
    char *user;
    char *password;
    size_t password_len;
    unsigned char *second;           // the decrypted second item, when one came
    bool password_required;
    bool no_password;
    int32_t state;
    int32_t error_code;
    char error_text[20];
    csm_buffer *input;
    csm_buffer *output;
    bool more_left;                  // a message is still in the input from the last call
    bool v1_wait;                    // a version-1 host: one call of state 5 first
    bool fresh;                      // made by this call
    EVP_PKEY *pair;
    unsigned char key[8];
};

// The module-wide renewal interval, set by every csm_init.
int32_t renewal_interval();
void set_renewal_interval(int32_t r);

// The host's text of a module error, else fallback, into status->text.
void host_text(const csm_sessargs *args, int32_t code, const char *fallback, csm_status *st);
void status_error(csm_status *st, int32_t code, const char *text);

sec_context *context_new(module_context *m, int32_t server, csm_status *st);
// Wipes and frees a context with everything it holds; the pointer becomes null.
void context_end(sec_context **c);

} // namespace pwcsm

extern "C" {
int32_t spwd_terminate(void **module_ctx, csm_status *status);
int32_t spwd_inquire_context(void *sec_ctx, int32_t *flags, csm_status *status);
int32_t spwd_init_sec_context(void **sec_ctx, void *module_ctx, csm_sessargs *args, csm_buffer *input,
                              csm_buffer **output, int32_t reserved, const char *conn_options,
                              csm_status *status);
int32_t spwd_accept_sec_context(void **sec_ctx, void *module_ctx, csm_sessargs *args, csm_buffer *input,
                                csm_buffer **output, const char *conn_options, csm_status *status);
int32_t spwd_wrap(void *sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *status);
int32_t spwd_unwrap(void *sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *status);
int32_t spwd_delete_sec_context(void **sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *status);
int32_t spwd_free_sec_context(void **sec_ctx, csm_buffer *input, csm_status *status);
int32_t spwd_free_buffer(void *sec_ctx, csm_buffer *buffer, csm_status *status);
int32_t csm_init(void **module_ctx, const csm_services *services, csm_iface *iface, const char *options,
                 int32_t *flags, csm_status *status);
}

#endif
