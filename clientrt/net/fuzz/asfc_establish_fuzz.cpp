// The connection establishment with a hostile peer: the first byte picks the side.  Even: the
// rest is the connect reply a client receives (and, after a first reply, also the final
// one).  Odd: the rest is the connect request a listener accepts, which it then answers.
// The session layer below is a script that hands the bytes over.
#define ASFC_FUZZ_OWN_INIT
#include "asfc_fuzz.h"

#include <cstring>

#include "net/asf_assoc.h"
#include "net/asfc_state.h"
#include "oslib/vlmos.h"

namespace {

// Every run points these at the engine's buffer, just past the side byte, before either side
// starts. The bytes are borrowed, not owned, and no callback advances the pointer, so each
// delivery replays the whole payload from its beginning.
const uint8_t *input = nullptr;
size_t input_size = 0;
// The storage behind what s_receive hands out. It is overwritten by the next s_receive, so a view
// taken earlier does not survive a second one.
rscbufctl view{};
std::vector<char> held;

// Returns a fresh copy on each call. The extra byte keeps the request nonzero for an empty payload
// and is not counted in length; if the allocation fails, the result stays all zero.
sl_bytes copy_input()
{
    sl_bytes b{};
    b.data = static_cast<char *>(vlmOS_alloc(nullptr, input_size + 1));
    if (b.data != nullptr) {
        std::memcpy(b.data, input, input_size);
        b.length = static_cast<int32_t>(input_size);
    }
    return b;
}

int32_t ok(asf_callctl *) { return 0; }
int32_t s_listen(asf_callctl *, asf_conn_request *, const sl_listen_params *) { return 0; }
int32_t s_connect(asf_callctl *, int32_t, asf_conn_request *, int32_t, const sl_bytes *,
                  sl_bytes *reply, asf_assoc *)
{
    *reply = copy_input();
    return 0;
}
int32_t s_accept(asf_callctl *, asf_assoc *, sl_bytes *request, asf_addr_desc **)
{
    *request = copy_input();
    return 0;
}
int32_t s_respond(asf_callctl *c, int32_t, int32_t, const sl_bytes *) { return ok(c); }
int32_t s_send(asf_callctl *c, rscbufctl *) { return ok(c); }
// Lends static storage instead of allocating. The added terminator keeps p pointing at real memory
// even for an empty payload, and size leaves it out: 5 payload bytes give 6 in held and a size of
// 5.
int32_t s_receive(asf_callctl *, rscbufctl **out)
{
    held.assign(input, input + input_size);
    held.push_back('\0');
    view = rscbufctl{};
    view.p = held.data();
    view.size = static_cast<int32_t>(input_size);
    *out = &view;
    return 0;
}
int32_t s_close(asf_callctl *c, int32_t, rscbufctl *) { return ok(c); }
int32_t s_arg(asf_callctl *c, void *) { return ok(c); }
int32_t s_inquire(asf_callctl *c, sl_inquiry *) { return ok(c); }
int32_t s_pack(asf_callctl *c, asf_pack *) { return ok(c); }
int32_t s_dconnect(asf_callctl *c, asf_conn_request *) { return ok(c); }
int32_t s_dlisten(asf_callctl *c, asf_conn_request *, int32_t) { return ok(c); }
int32_t s_daccept(asf_callctl *c, asf_assoc *, asf_addr_desc **) { return ok(c); }
int32_t s_dclose(asf_callctl *c, int32_t) { return ok(c); }
void s_pause(int32_t) {}

// Filled by position, so the order has to follow the members of asfc_lower. s_pack, s_send and
// s_receive each serve two slots. Every entry that returns a code returns 0, so a failure seen
// above comes from the bytes or from memory, not from a reported transport error.
const asfc_lower script{s_listen, s_connect, s_accept, s_respond, s_send,     s_receive,
                        s_close,  s_arg,     s_inquire, s_pack,   s_pack,     s_dconnect,
                        s_dlisten, s_daccept, s_send,   s_receive, s_dclose,  s_pause};

// Built anew for separate calls so that no error text or code from an earlier call carries over.
asf_callctl ctl_of(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

void client()
{
    asf_callctl c = ctl_of(nullptr);
    asf_assoc *a = asf_assoc_new(&c, ASF_KIND_CLIENT, nullptr);
    FUZZ_CHECK(a != nullptr);
    c.ascid = a;
    asf_conninfo *ci = asf_conninfo_new();
    std::strcpy(ci->service, "srvexec");
    ci->version = asfc_strdup("9.250");
    ci->proto.version = -1;
    ci->proto.revision = -1;
    asf_connitem *item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    static_cast<asf_connopts *>(item->ptr)->kind = 2;
    asf_open_params open{};
    open.conninfo = ci;
    open.connitem = item;
    asfc_target t{};
    std::strcpy(t.family, "vx");
    std::strcpy(t.transport, "soctcp");
    t.address = "h|s|soctcp";
    t.login_kind = 1;
    t.user = "u";
    t.password = "p w";
    asf_clientinfo info{};
    asf_clientinfo got{};
    asf_clientinfo_defaults(&got);
    int32_t rc = asfc_connect(&c, &t, &open, &info, &got, nullptr);
    FUZZ_CHECK(c.errstr[0] == '\0');
    const asfc_state *st = asfc_state_of(a);
    FUZZ_CHECK(st != nullptr);
    // The || binds tighter than ?:, so success allows state 20 or 11, while any failure must leave
    // 100.
    FUZZ_CHECK(rc == 0 ? st->state == 20 || st->state == 11 : st->state == 100);
    // Holds on success and failure alike: the user and password given in the target must not
    // remain in the caller's ci.
    FUZZ_CHECK(ci->cred.user == nullptr && ci->cred.password == nullptr);
    // State 11 means a second step is still due; it ends in 20 or, on failure, 100.
    if (rc == 0 && st->state == 11) {
        asf_connitem *status = nullptr;
        evlist *env = nullptr;
        c = ctl_of(a);
        rc = asfc_connect_finish(&c, &status, &env, &got, &open);
        FUZZ_CHECK(asfc_state_of(a)->state == (rc == 0 ? 20 : 100));
        asf_connitem_free(status);
        asfc_evlist_free(env);
    }
    asf_conninfo_free(open.peer_conninfo);
    asf_connitem_free(open.reply_connitem);
    asf_clientinfo_free(&got);
    asf_conninfo_free(ci);
    asf_connitem_free(item);
    c = ctl_of(a);
    // Close comes before free and also runs after a failed connect.
    asfc_close(&c, 10, nullptr);
    asf_assoc_free(a);
}

// Two associations take part: l listens and stays in c.ascid, while s receives the accepted
// connection and carries the state checked afterwards.
void listener()
{
    asf_callctl c = ctl_of(nullptr);
    asf_assoc *l = asf_assoc_new(&c, ASF_KIND_LISTENER, nullptr);
    asf_assoc *s = asf_assoc_new(&c, ASF_KIND_SERVER, nullptr);
    FUZZ_CHECK(l != nullptr && s != nullptr);
    c.ascid = l;
    asfc_listen_entry e{};
    std::strcpy(e.family, "vx");
    std::strcpy(e.transport, "soctcp");
    e.address = "h|s|soctcp";
    asf_listen_params lp{};
    lp.count = -1;
    lp.word = -1;
    FUZZ_CHECK(asfc_listen(&c, &e, &lp) == 0);
    asfc_accept_params ap{};
    asf_clientinfo got{};
    asf_clientinfo_defaults(&got);
    int32_t rc = asfc_accept(&c, s, &ap, &got);
    const asfc_state *st = asfc_state_of(s);
    FUZZ_CHECK(st != nullptr);
    FUZZ_CHECK(rc == 0 ? st->state == 13 : st->state == 100);
    if (rc == 0) {
        FUZZ_CHECK(ap.conninfo != nullptr && got.texts[0] != nullptr);
        asf_conninfo *server = asf_conninfo_new();
        asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
        static_cast<asf_connstatus *>(status->ptr)->subkind = ASFC_STATUS_ERRORS;
        asfc_respond_params rp{0, -1, -1, server, status, nullptr};
        asf_clientinfo mine{};
        asf_callctl r = ctl_of(s);
        // No outcome is asserted for the answer. server and status still belong to this function
        // and are freed after the call.
        asfc_respond(&r, &rp, &mine);
        asf_conninfo_free(server);
        asf_connitem_free(status);
    }
    asf_conninfo_free(ap.conninfo);
    asf_connitem_free(ap.connitem);
    asfc_evlist_free(ap.env);
    asf_clientinfo_free(&got);
    // The accepted side goes first, then the listener, each with its own control block.
    for (asf_assoc *a : {s, l}) {
        asf_callctl k = ctl_of(a);
        asfc_close(&k, 10, nullptr);
        asf_assoc_free(a);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    asfc_fuzz::start();
    asf_callctl c{};
    asfc_init(&c);
    // Installed once for the whole process, before any input runs; both sides depend on it.
    asfc_lower_set(&script);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no side byte. The upper bound leaves at most 65535 payload bytes, so the
    // casts to int32_t lose nothing.
    if (size == 0 || size > 0x10000)
        return 0;
    input = data + 1;
    input_size = size - 1;
    // A first byte of 2 runs the client, 3 the listener; a one-byte input gives either side an
    // empty payload.
    if (data[0] % 2 == 0)
        client();
    else
        listener();
    return 0;
}
