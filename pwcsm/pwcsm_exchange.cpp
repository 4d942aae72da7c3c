// The password exchange: the client's and the server's handshake (a Diffie-Hellman key
// message each way, then the client's password under DES), the error path that sends the
// peer an error message before the failure is reported, and the framing of data after the
// handshake.  Passwords, secrets and keys are wiped wherever they are dropped.
#include <cstring>

#include <openssl/crypto.h>

#include "pwcsm/pwcsm.h"

namespace pwcsm {

namespace {

// A local credential of this kind lets the client go on without a password, unless the connection
// options require one.
constexpr int32_t credential_may_omit = 17;
// The client may go without a password towards a server of this name; server_password compares the
// second item with the user under the same name.
constexpr char no_password_server[] = "srvvelm";
// Room for a public value of the 64-byte group; append_key_message adds 6 bytes for what
// key_payload puts around it.
constexpr size_t value_max = 80;
constexpr size_t secret_max = 128;

const csm_services *svc_of(const sec_context *c) { return c->module->services; }
// Hosts of version 1 or below get an extra call in the handshake and generic error codes.
bool old_host(const sec_context *c) { return c->module->iface_version <= 1; }

bool input_has_data(const csm_buffer *in) { return in != nullptr && in->length > 0 && in->data != nullptr; }

// A call without data counts as success, so only a failed append makes this false.
bool keep_input(sec_context *c, const csm_buffer *in)
{
    return !input_has_data(in) || buffer_append(svc_of(c), c->input, in->data, in->length);
}

bool ensure_output(sec_context *c)
{
    // give passes the record on to the host, so the next token needs a new one.
    if (c->output == nullptr)
        c->output = svc_of(c)->buffers->buf_new();
    return c->output != nullptr;
}

// Hands the output token to the host (none when it is empty) with the state word.
int32_t give(sec_context *c, csm_buffer **output, int32_t state, csm_status *st)
{
    // The host owns the token from here. Clearing the context's pointer keeps context_end from
    // freeing it as well.
    if (output != nullptr && c->output != nullptr && c->output->length > 0) {
        *output = c->output;
        c->output = nullptr;
    }
    st->state = state;
    return 0;
}

// Fails the call: the context ends at once.
int32_t fail(sec_context **cp, void **sec_ctx, int32_t code, const char *text, csm_status *st)
{
    // Clearing the host's pointer along with the context means that a later call cannot reach
    // freed memory.
    status_error(st, code, text);
    context_end(cp);
    *sec_ctx = nullptr;
    return -1;
}

// An unexpected message: -5022, or -5000 with the host's text for a version-1 host.
int32_t unexpected(sec_context **cp, void **sec_ctx, const csm_sessargs *args, csm_status *st)
{
    // The host's version is read through the context, so it must be looked at before context_end.
    if (old_host(*cp)) {
        st->code = E_GENERIC;
        host_text(args, E_UNEXPECTED, text_bad_type, st);
        context_end(cp);
        *sec_ctx = nullptr;
        return -1;
    }
    return fail(cp, sec_ctx, E_UNEXPECTED, nullptr, st);
}

// The error path: the peer is sent an error message now, the failure is reported on the
// next call.
int32_t error_path(sec_context **cp, void **sec_ctx, csm_buffer **output, int32_t code, csm_status *st)
{
    sec_context *c = *cp;
    if (!ensure_output(c))
        return fail(cp, sec_ctx, E_NOMEM, nullptr, st);
    // A key message that this call had queued but not yet sent is dropped: the token carries the
    // error message alone.
    buffer_wipe(svc_of(c), c->output);
    // The text sent is whatever the status already holds, cut to 19 characters so that it fits
    // error_text with its terminator.
    size_t len = strnlen(st->text, sizeof st->text);
    if (len > error_text_max)
        len = error_text_max;
    unsigned char payload[2 + error_text_max + 1] = {};
    // The code travels as two bytes, high byte first, in two's complement: -5011 goes out as EC
    // 6D.
    payload[0] = static_cast<unsigned char>((code >> 8) & 0xFF);
    payload[1] = static_cast<unsigned char>(code & 0xFF);
    std::memcpy(payload + 2, st->text, len);
    // The length counts the terminator, because error_fields treats an unterminated text as
    // missing. An empty text makes a payload of 3 bytes.
    if (!message_append(svc_of(c), c->output, MSG_ERROR, payload, 2 + len + 1))
        return fail(cp, sec_ctx, E_NOMEM, nullptr, st);
    c->error_code = code;
    std::memcpy(c->error_text, st->text, len);
    c->error_text[len] = '\0';
    c->state = HS_ERROR_SENT;
    // The call itself succeeds, so that the host sends the token and calls again. That next call
    // finds HS_ERROR_SENT and reports the stored code.
    st->code = 0;
    return give(c, output, CSM_STATE_TOKEN_AGAIN, st);
}

// The call after the error path: the stored failure.
int32_t report_stored(sec_context **cp, void **sec_ctx, const csm_sessargs *args, csm_status *st)
{
    sec_context *c = *cp;
    // An old host gets the generic code and the authentication text, whatever code was stored.
    if (old_host(c)) {
        st->code = E_GENERIC;
        host_text(args, E_AUTH, text_auth, st);
    } else {
        // error_text lives in the context, so the status must be filled before context_end.
        status_error(st, c->error_code, c->error_text);
    }
    context_end(cp);
    *sec_ctx = nullptr;
    st->state = CSM_STATE_DONE;
    return -1;
}

// An error message from the peer becomes the status; the context ends.
int32_t peer_error(sec_context **cp, void **sec_ctx, const unsigned char *payload, size_t n, csm_status *st)
{
    int32_t code = E_BAD_TOKEN;
    char text[20] = {};
    // A payload too short for a code is reported as a bad token with an empty text. The payload
    // points into the context's input, so it is read into locals before fail frees the context.
    if (!error_fields(payload, n, &code, text, sizeof text))
        code = E_BAD_TOKEN;
    return fail(cp, sec_ctx, code, text, st);
}

bool append_key_message(sec_context *c)
{
    unsigned char value[value_max];
    unsigned char payload[value_max + 6];
    // A length of 0 means that the value could not be read or did not fit. Callers report this as
    // out of memory, like a failed append.
    const size_t n = keypair_public(c->pair, value, sizeof value);
    if (n == 0 || !ensure_output(c))
        return false;
    const size_t len = key_payload(value, n, payload);
    return message_append(svc_of(c), c->output, MSG_KEY, payload, len);
}

// The DES key from the peer's key message; false when the message or the computation is bad.
bool derive_key(sec_context *c, const unsigned char *payload, size_t n)
{
    const unsigned char *value = nullptr;
    size_t vlen = 0;
    if (!key_value(payload, n, &value, &vlen))
        return false;
    unsigned char secret[secret_max];
    // The value still points into the payload, so the message must stay in the input until this
    // returns.
    const size_t s = shared_secret(&c->module->lib, c->pair, value, vlen, secret, sizeof secret);
    if (s > 0)
        des_key_from_secret(secret, s, c->key);
    // The secret is wiped on failure too; only the 8-byte key stays, in the context.
    OPENSSL_cleanse(secret, sizeof secret);
    return s > 0;
}

char *copy_text(const csm_services *svc, const char *s, size_t *len)
{
    const size_t n = std::strlen(s);
    auto *t = static_cast<char *>(mem_alloc(svc, n + 1));
    if (t != nullptr) {
        std::memcpy(t, s, n);
        t[n] = '\0';
        // The length includes the terminator: "s3cret" gives 7. client_key_reply takes the 1 off
        // again.
        if (len != nullptr)
            *len = n + 1;
    }
    return t;
}

// The next message of the peer, after the call's input is kept: true with it when the caller
// takes it (a key message, or with any_type a password or data message too); otherwise false
// with the call's result in *rc: waiting (wait_state), the peer's error, or a failure.
struct message_in {
    // The payload points into the context's input and is valid only until buffer_consume moves or
    // wipes those bytes.
    uint16_t type = 0;
    const unsigned char *payload = nullptr;
    size_t n = 0;
};

bool take_message(sec_context **cp, void **sec_ctx, const csm_sessargs *args, const csm_buffer *input,
                  csm_buffer **output, csm_status *st, int32_t wait_state, bool any_type, message_in *m,
                  int32_t *rc)
{
    sec_context *c = *cp;
    // Input is collected in the context before it is looked at, so a message may arrive in pieces
    // over several calls.
    if (!keep_input(c, input)) {
        *rc = fail(cp, sec_ctx, E_NOMEM, nullptr, st);
        return false;
    }
    // The incomplete message stays in the input for the next call. A token already waiting in the
    // context goes out with this result.
    if (message_peek(c->input, &m->type, &m->payload, &m->n) == 0) {
        *rc = give(c, output, wait_state, st);
        return false;
    }
    // A message that is accepted is not removed here; the caller consumes it once it has used the
    // payload.
    switch (m->type) {
    case MSG_KEY:
        return true;
    // Only server_password passes any_type, so in the key stage these two types end the handshake.
    case MSG_PASSWORD:
    case MSG_DATA:
        if (any_type)
            return true;
        *rc = unexpected(cp, sec_ctx, args, st);
        return false;
    case MSG_ERROR:
        *rc = peer_error(cp, sec_ctx, m->payload, m->n, st);
        return false;
    case MSG_RESERVED:
        *rc = fail(cp, sec_ctx, E_RESERVED_TYPE, nullptr, st);
        return false;
    // Type 0 and types above 5 end up here.
    default:
        *rc = fail(cp, sec_ctx, E_GENERIC, text_bad_type, st);
        return false;
    }
}

// The peer's key message taken: the DES key derived from it, the message out of the input.
bool take_key(sec_context *c, const message_in &m)
{
    // The key is derived first because consuming the message moves the bytes that m.payload points
    // to. The 4 is the message header; a message with a bad key is consumed as well.
    const bool derived = derive_key(c, m.payload, m.n);
    buffer_consume(svc_of(c), c->input, 4 + m.n);
    return derived;
}

// ---- the client

int32_t client_key_reply(sec_context **cp, void **sec_ctx, csm_sessargs *args, csm_buffer *input,
                         csm_buffer **output, csm_status *st)
{
    sec_context *c = *cp;
    message_in m;
    int32_t rc = 0;
    // Until the server's key has come, the client accepts nothing but a key message.
    if (!take_message(cp, sec_ctx, args, input, output, st, CSM_STATE_NEED_INPUT, false, &m, &rc))
        return rc;
    // This failure is worth telling the peer, so it takes the path that sends an error message and
    // keeps the context for one more call.
    if (!take_key(c, m))
        return error_path(cp, sec_ctx, output, E_BAD_TOKEN, st);
    // L, the blocks, and M = 0.
    unsigned char message[2 + password_limit + 2] = {};
    size_t blocks = 0;
    if (!c->no_password) {
        // password_len counts the terminator. A password is present whenever no_password is false,
        // as the first call of spwd_init_sec_context sees to.
        const size_t len = c->password_len - 1;
        // The bound keeps the copy and the rounded-up blocks inside the 128 bytes of plain and the
        // space set aside in message.
        if (len >= password_limit)
            return fail(cp, sec_ctx, E_GENERIC, text_too_long, st);
        // Rounded up to whole blocks, the rest staying zero: 6 characters take one block, 9 take
        // two.
        blocks = (len + 7) / 8;
        unsigned char plain[password_limit] = {};
        std::memcpy(plain, c->password, len);
        const bool ok = des_blocks(&c->module->lib, c->key, true, plain, blocks * 8, message + 2);
        OPENSSL_cleanse(plain, sizeof plain);
        if (!ok)
            return fail(cp, sec_ctx, E_GENERIC, nullptr, st);
    }
    const size_t l = blocks * 8;
    // The length goes out high byte first, then the blocks, then two zero bytes for an absent
    // second item. A 6-character password gives l = 8 and a payload of 12 bytes; no password gives
    // 4 zero bytes.
    message[0] = static_cast<unsigned char>(l >> 8);
    message[1] = static_cast<unsigned char>(l);
    const bool appended = ensure_output(c) && message_append(svc_of(c), c->output, MSG_PASSWORD, message, l + 4);
    // Wiped before the result is tested, so the failing path is covered as well.
    OPENSSL_cleanse(message, sizeof message);
    if (!appended)
        return fail(cp, sec_ctx, E_NOMEM, nullptr, st);
    // No answer to the password is awaited: the host's next call just gets CSM_STATE_DONE.
    c->state = HS_PASSWORD_DONE;
    return give(c, output, CSM_STATE_TOKEN_AGAIN, st);
}

// ---- the server

// The key pair of a new server context: a new one for the first context and every r-th one
// after it, else the saved one.
EVP_PKEY *server_pair(module_context *m)
{
    // The lock covers the count and the saved pair together, so contexts made at the same time
    // cannot take a pair while it is being replaced.
    plat_cs_enter(&m->lock);
    // The count starts at 1. With an interval of 100, contexts 1, 101 and 201 make a new pair and
    // the others share the saved one. The interval is a divisor and must not be 0.
    const int64_t n = ++m->server_contexts;
    EVP_PKEY *k = nullptr;
    if (m->server_pair == nullptr || (n - 1) % renewal_interval() == 0) {
        k = keypair_for(&m->lib, 1);
        // When no pair can be made the saved one stays and the caller gets null. Otherwise the
        // module and the context each hold their own reference, so replacing the saved pair leaves
        // running handshakes alone.
        if (k != nullptr) {
            keypair_free(m->server_pair);
            m->server_pair = keypair_copy(k);
        }
    } else {
        k = keypair_copy(m->server_pair);
    }
    plat_cs_leave(&m->lock);
    return k;
}

int32_t server_key(sec_context **cp, void **sec_ctx, csm_sessargs *args, csm_buffer *input, csm_buffer **output,
                   csm_status *st)
{
    sec_context *c = *cp;
    // The server's own key message, made by this call, goes out while it waits.
    const bool have_token = c->output != nullptr && c->output->length > 0;
    message_in m;
    int32_t rc = 0;
    // CSM_STATE_TOKEN is right only in the call that made the server's key message. Later calls
    // have nothing to send and simply ask for more input.
    if (!take_message(cp, sec_ctx, args, input, output, st, have_token ? CSM_STATE_TOKEN : CSM_STATE_NEED_INPUT,
                      false, &m, &rc))
        return rc;
    // The key message must end the client's token.
    if (!take_key(c, m) || c->input->length > 0)
        return error_path(cp, sec_ctx, output, E_BAD_TOKEN, st);
    // The DES key is now in place, so the next call's message goes to server_password.
    c->state = HS_WAIT_INPUT;
    return give(c, output, CSM_STATE_TOKEN, st);
}

int32_t bad_password_token(sec_context **cp, void **sec_ctx, const csm_sessargs *args, csm_status *st)
{
    // Unlike error_path, this ends the handshake at once and sends the peer nothing. The code
    // stays -5011 for every host version; only the text may come from the host.
    st->code = E_BAD_TOKEN;
    host_text(args, E_BAD_TOKEN, text_bad_password, st);
    context_end(cp);
    *sec_ctx = nullptr;
    return -1;
}

int32_t auth_failed(sec_context **cp, void **sec_ctx, csm_status *st)
{
    // The state is final and the peer gets no message about the refusal.
    st->state = CSM_STATE_DONE;
    return fail(cp, sec_ctx, E_AUTH, nullptr, st);
}

int32_t server_password(sec_context **cp, void **sec_ctx, csm_sessargs *args, csm_buffer *input,
                        csm_buffer **output, csm_status *st)
{
    sec_context *c = *cp;
    // The client sends type 2; types 1 and 3 are read the same way.
    message_in m;
    int32_t rc = 0;
    if (!take_message(cp, sec_ctx, args, input, output, st, CSM_STATE_NEED_INPUT, true, &m, &rc))
        return rc;
    const unsigned char *payload = m.payload;
    const size_t n = m.n;
    // The items will point into the context's input, so decryption has to finish before the
    // message is consumed.
    password_items items{};
    // Whole blocks only: a length that is not a multiple of 8 would have its last block
    // read beyond the password.
    if (!password_fields(payload, n, &items) ||
        !(items.secret_len == 0 || (items.secret_len >= 8 && items.secret_len <= 127 && items.secret_len % 8 == 0)) ||
        !(items.second_len == 0 || items.second_len == 8))
        return bad_password_token(cp, sec_ctx, args, st);
    // Zeroed and larger than the longest accepted password, so there is room for the terminator
    // after the last block.
    unsigned char plain[129] = {};
    bool ok = true;
    // Each block is followed by a zero that the next block overwrites, so plain is a string after
    // every round. The client's zero padding ends a shorter password earlier: "s3cret" comes back
    // as 6 characters and two zeros.
    for (size_t at = 0; ok && at < items.secret_len; at += 8) {
        ok = des_blocks(&c->module->lib, c->key, false, items.secret + at, 8, plain + at);
        plain[at + 8] = 0;
    }
    if (ok && items.second_len == 8) {
        // Eight bytes and a ninth that mem_alloc has zeroed, which makes the item a terminated
        // string. The context owns it.
        c->second = static_cast<unsigned char *>(mem_alloc(svc_of(c), 9));
        ok = c->second != nullptr && des_blocks(&c->module->lib, c->key, false, items.second, 8, c->second);
    }
    // Both items are decrypted by now. Their lengths are still used below, but their pointers must
    // not be.
    buffer_consume(svc_of(c), c->input, 4 + n);
    if (!ok) {
        OPENSSL_cleanse(plain, sizeof plain);
        return fail(cp, sec_ctx, c->second == nullptr && items.second_len == 8 ? E_NOMEM : E_BAD_TOKEN, nullptr,
                    st);
    }
    // The option is checked before the host is asked, so a missing password that is required never
    // reaches login_check.
    const bool has_password = items.secret_len > 0;
    if (!has_password && c->password_required) {
        OPENSSL_cleanse(plain, sizeof plain);
        return auth_failed(cp, sec_ctx, st);
    }
    if (c->user != nullptr) {
        // Without arguments or a login callback the result stays -1 and the user is refused.
        const csm_callbacks *cb = args != nullptr ? args->callbacks : nullptr;
        int32_t uid = -1, gid = -1;
        char name[CSM_USER_SIZE] = {};
        const int32_t rc = cb != nullptr && cb->login_check != nullptr
                               ? cb->login_check(c->user, has_password ? reinterpret_cast<const char *>(plain) : nullptr,
                                                 args->peer_host, 0, &uid, &gid, name, sizeof name)
                               : -1;
        // The password is wiped as soon as the callback returns, before its result is looked at.
        OPENSSL_cleanse(plain, sizeof plain);
        // A result of 0 can only come from a callback, so args is not null below this line.
        if (rc != 0)
            return auth_failed(cp, sec_ctx, st);
        // A second item names the user the client claims to be: it must be the one checked.
        const bool fixed_server = args->server_name != nullptr && std::strcmp(args->server_name, no_password_server) == 0;
        // Nine characters cover the eight of the item and its terminator. "alice" must match in
        // full, and a user name longer than 8 characters cannot match.
        if (fixed_server && c->second != nullptr &&
            strncmp(reinterpret_cast<const char *>(c->second), c->user, 9) != 0)
            return auth_failed(cp, sec_ctx, st);
        // Set only once the login check and the name comparison have passed.
        args->verified = 1;
        args->words[0] = uid;
        args->words[1] = gid;
        // The name the callback wrote is preferred; the context's own user is taken when it left
        // the name empty.
        std::memcpy(args->user, name[0] != '\0' ? name : c->user,
                    strnlen(name[0] != '\0' ? name : c->user, CSM_USER_SIZE - 1));
    }
    // Needed for a context without a user, which has not passed the wipe above.
    OPENSSL_cleanse(plain, sizeof plain);
    c->state = HS_FINISHED;
    return give(c, output, CSM_STATE_DONE, st);
}

// The start of a handshake call: the output cleared, the arguments checked and, on the first
// call, the connection's options read and the context made.  The context, or null with the
// status set (*failed then 1).
sec_context *enter(void **sec_ctx, void *module_ctx, csm_buffer **output, const char *conn_text, int32_t server,
                   csm_status *st, int *failed)
{
    *failed = 1;
    // Cleared before any check, so the host finds no old pointer there when the call fails.
    if (output != nullptr)
        *output = nullptr;
    auto *m = static_cast<module_context *>(module_ctx);
    // Both are required on every call, also after the context exists.
    if (sec_ctx == nullptr || m == nullptr) {
        status_error(st, E_NOCONTEXT, text_no_context);
        return nullptr;
    }
    // A null context marks the first call. Later calls ignore the option text, since
    // password_required is already stored.
    auto *c = static_cast<sec_context *>(*sec_ctx);
    if (c == nullptr) {
        conn_options o{};
        char bad[CSM_TEXT_SIZE] = {};
        // Options are read before the context is made, so a bad option leaves nothing to free.
        if (parse_conn_options(conn_text, &o, bad, sizeof bad) != 0) {
            status_error(st, E_OPTION, bad);
            return nullptr;
        }
        if ((c = context_new(m, server, st)) == nullptr)
            return nullptr;
        *sec_ctx = c;
        c->password_required = o.password_required;
        // Tells the caller to do its one-time setup; it clears the flag itself.
        c->fresh = true;
    }
    *failed = 0;
    return c;
}

} // namespace

} // namespace pwcsm

using namespace pwcsm;

extern "C" {

// The first call sends the client's key message, a later one answers the server's key with the
// encrypted password, and the one after that reports the end. Every call starts in enter, and
// c->state picks the step.
int32_t spwd_init_sec_context(void **sec_ctx, void *module_ctx, csm_sessargs *args, csm_buffer *input,
                              csm_buffer **output, int32_t, const char *conn_text, csm_status *st)
{
    int failed = 0;
    sec_context *c = enter(sec_ctx, module_ctx, output, conn_text, 0, st, &failed);
    if (failed != 0)
        return -1;
    if (c->fresh) {
        c->fresh = false;
        module_context *m = c->module;
        const csm_credential *cred = args != nullptr ? args->local_cred : nullptr;
        const csm_services *svc = m->services;
        // The context needs the user and password in later calls, so it keeps its own copies.
        if (cred != nullptr && cred->user != nullptr && (c->user = copy_text(svc, cred->user, nullptr)) == nullptr)
            return fail(&c, sec_ctx, E_NOMEM, nullptr, st);
        // An empty password is treated like a missing one.
        if (cred != nullptr && cred->password != nullptr && cred->password[0] != '\0') {
            if ((c->password = copy_text(svc, cred->password, &c->password_len)) == nullptr)
                return fail(&c, sec_ctx, E_NOMEM, nullptr, st);
        } else {
            const bool fixed_server = args != nullptr && args->server_name != nullptr &&
                                      std::strcmp(args->server_name, no_password_server) == 0;
            const bool may_omit = cred != nullptr && cred->kind == credential_may_omit;
            // The option outweighs both exceptions. Refusal goes through error_path, so the
            // client's first token is then an error message and the host learns of -5013 on its
            // next call.
            if (c->password_required || (!may_omit && !fixed_server))
                return error_path(&c, sec_ctx, output, E_NO_PASSWORD, st);
            c->no_password = true;
        }
        if ((c->pair = keypair_for(&m->lib, 0)) == nullptr || !append_key_message(c))
            return fail(&c, sec_ctx, E_NOMEM, nullptr, st);
        // The server may have spoken first; its key is then answered in this same call.
        if (input_has_data(input))
            return client_key_reply(&c, sec_ctx, args, input, output, st);
        c->state = HS_WAIT_KEY;
        // An old host is told to call again at once. That extra call is answered through v1_wait
        // below.
        if (old_host(c)) {
            c->v1_wait = true;
            return give(c, output, CSM_STATE_TOKEN_AGAIN, st);
        }
        return give(c, output, CSM_STATE_TOKEN, st);
    }
    switch (c->state) {
    case HS_ERROR_SENT:
        return report_stored(&c, sec_ctx, args, st);
    // The host calls again after the password token and is told that the handshake is over.
    // Further calls get the same answer.
    case HS_PASSWORD_DONE:
    case HS_FINISHED:
        c->state = HS_FINISHED;
        st->state = CSM_STATE_DONE;
        return 0;
    default:
        break;
    }
    // This call only changes the state to "need input"; it does not read the input it was given.
    if (c->v1_wait) {
        c->v1_wait = false;
        st->state = CSM_STATE_NEED_INPUT;
        return 0;
    }
    return client_key_reply(&c, sec_ctx, args, input, output, st);
}

// The server's side: the first call makes its key message, the next message must be the client's
// key, and the one after that carries the password. The state moves from HS_WAIT_KEY over
// HS_WAIT_INPUT to HS_FINISHED.
int32_t spwd_accept_sec_context(void **sec_ctx, void *module_ctx, csm_sessargs *args, csm_buffer *input,
                                csm_buffer **output, const char *conn_text, csm_status *st)
{
    int failed = 0;
    sec_context *c = enter(sec_ctx, module_ctx, output, conn_text, 1, st, &failed);
    if (failed != 0)
        return -1;
    if (c->fresh) {
        c->fresh = false;
        module_context *m = c->module;
        const csm_credential *peer = args != nullptr ? args->peer_cred : nullptr;
        // Copied because the name is not used until the password arrives, normally in a later
        // call.
        if (peer != nullptr && peer->user != nullptr && peer->user[0] != '\0' &&
            (c->user = copy_text(m->services, peer->user, nullptr)) == nullptr)
            return fail(&c, sec_ctx, E_NOMEM, nullptr, st);
        // The pair comes from server_pair, not straight from keypair_for, so that contexts share
        // one between renewals.
        if ((c->pair = server_pair(m)) == nullptr || !append_key_message(c))
            return fail(&c, sec_ctx, E_NOMEM, nullptr, st);
        // Set before the input is read, so a key message that is still incomplete is continued by
        // the next call.
        c->state = HS_WAIT_KEY;
        // The client's key may already be here; the server's own key message then leaves with the
        // result of server_key.
        if (input_has_data(input))
            return server_key(&c, sec_ctx, args, input, output, st);
        if (old_host(c)) {
            c->v1_wait = true;
            return give(c, output, CSM_STATE_TOKEN_AGAIN, st);
        }
        return give(c, output, CSM_STATE_TOKEN, st);
    }
    switch (c->state) {
    case HS_ERROR_SENT:
        return report_stored(&c, sec_ctx, args, st);
    case HS_FINISHED:
        st->state = CSM_STATE_DONE;
        return 0;
    default:
        break;
    }
    if (c->v1_wait) {
        c->v1_wait = false;
        st->state = CSM_STATE_NEED_INPUT;
        return 0;
    }
    // After the cases above only the two waiting states remain, so anything but HS_WAIT_KEY is
    // waiting for the password.
    if (c->state == HS_WAIT_KEY)
        return server_key(&c, sec_ctx, args, input, output, st);
    return server_password(&c, sec_ctx, args, input, output, st);
}

// Puts the input, bytes unchanged, behind a 4-byte header as one data message. Empty input or a
// null context gives CSM_STATE_DONE and no token.
int32_t spwd_wrap(void *sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *st)
{
    if (output != nullptr)
        *output = nullptr;
    auto *c = static_cast<sec_context *>(sec_ctx);
    if (c != nullptr && input_has_data(input)) {
        const csm_services *svc = svc_of(c);
        csm_buffer *t = svc->buffers->buf_new();
        if (t == nullptr || !message_append(svc, t, MSG_DATA, input->data, input->length)) {
            // The append can fail after the record was made, so the record is released here.
            if (t != nullptr)
                svc->buffers->buf_free(t);
            status_error(st, E_NOMEM, nullptr);
            return -1;
        }
        // The host takes over the token; without a place to put it, it is freed at once.
        if (output != nullptr)
            *output = t;
        else
            svc->buffers->buf_free(t);
    }
    st->state = CSM_STATE_DONE;
    return 0;
}

int32_t spwd_unwrap(void *sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *st)
{
    if (output != nullptr)
        *output = nullptr;
    auto *c = static_cast<sec_context *>(sec_ctx);
    // An empty call returns 0 and leaves the status untouched, even for a null context.
    if (!input_has_data(input))
        return 0;
    if (c == nullptr) {
        status_error(st, E_NOCONTEXT, text_no_context);
        return -1;
    }
    const csm_services *svc = svc_of(c);
    // After CSM_STATE_DONE_MORE the host calls again with input whose bytes are already in the
    // context; appending them again would duplicate them. With two messages in one buffer, the
    // first call stores both and returns one, and the second stores nothing and returns the other.
    if (c->more_left)
        c->more_left = false;
    else if (!buffer_append(svc, c->input, input->data, input->length)) {
        status_error(st, E_NOMEM, nullptr);
        return -1;
    }
    uint16_t type = 0;
    const unsigned char *payload = nullptr;
    size_t n = 0;
    // Also reached when the rest from the last call is only part of a message. more_left is false
    // by now, so the next input is appended to that part.
    if (message_peek(c->input, &type, &payload, &n) == 0) {
        st->state = CSM_STATE_NEED_INPUT;
        return 0;
    }
    // Failures here do not end the context, unlike those in the handshake; the host still has to
    // delete it.
    if (type == MSG_RESERVED) {
        status_error(st, E_RESERVED_TYPE, nullptr);
        return -1;
    }
    // The types 1, 2, 3 and 5 are all unwrapped alike.
    if (type < MSG_KEY || type > MSG_ERROR) {
        status_error(st, E_GENERIC, text_bad_type);
        return -1;
    }
    csm_buffer *d = svc->buffers->buf_new_sized(static_cast<uint32_t>(n));
    if (d == nullptr) {
        status_error(st, E_NOMEM, nullptr);
        return -1;
    }
    // A message without a payload gives an empty record, and there is nothing to copy.
    if (n > 0)
        std::memcpy(d->data, payload, n);
    // The payload points into this buffer, so it is copied out before the message is dropped.
    buffer_consume(svc, c->input, 4 + n);
    // Any leftover byte counts, be it a whole message or the start of one.
    c->more_left = c->input->length > 0;
    if (output != nullptr)
        *output = d;
    else
        svc->buffers->buf_free(d);
    st->state = c->more_left ? CSM_STATE_DONE_MORE : CSM_STATE_DONE;
    return 0;
}

} // extern "C"
