// The client side of the connection establishment: the request built from the open's
// records with the target's login, handed to the session layer, and the reply read into
// the open's records; the final reply of a two-step open.  Also what the connect layer's
// files share: the table of the layer below, the connect state of an association and the
// exchange buffer.
#include "net/asfc_state.h"

#include <cstring>

#include "net/asf_assoc.h"
#include "net/asfc.h"
#include "net/asfc_layer.h"
#include "net/csm_chain.h"
#include "oslib/vlmos.h"

namespace {

// Opens a connection by lending the target's names and login to the caller's records, encoding
// them into an exchange buffer, passing that to the layer below and decoding the reply. The
// asfc_state on the association records progress: it is set to sent, then becomes first-reply,
// established or failed. asfc_connect_finish accepts only the first-reply state and completes a
// two-step open from there. The layer below is reached through a replaceable table. Buffers that
// held a login are wiped before they are released, and the caller's own values are put back on the
// way out.
void default_pause(int32_t ms) { vlmOS_msleep(ms); }

// The entries are matched to the fields of asfc_lower by position alone, so their order must
// follow that declaration.
const asfc_lower session_layer{
    sl_listen,      sl_connect,     sl_accept,   sl_respond,    sl_send,      sl_receive,
    sl_close,       sl_interrupt,   sl_inquire,  sl_save,       sl_restore,   sl_drv_connect,
    sl_drv_listen,  sl_drv_accept,  sl_drv_send, sl_drv_receive, sl_drv_close, default_pause,
};

const asfc_lower *lower_in_use = &session_layer;

// What the request carries for the exchange and gets back at its end: the credential, the
// protocol information and the option record's server name and primary value.
struct request_saved {
    asf_conninfo *ci = nullptr;
    asf_connopts *opts = nullptr;
    asf_credential cred{};
    asf_protoinfo proto{};
    char *server = nullptr;
    char *primary = nullptr;

    // Copies the pointers, not the texts, so the caller's strings must outlive the exchange. The
    // conninfo must not be null; opts stays null unless the item is an option record with
    // something behind it.
    void take(asf_open_params *open)
    {
        ci = open->conninfo;
        cred = ci->cred;
        proto = ci->proto;
        if (open->connitem != nullptr && open->connitem->kind == ASFC_ITEM_OPTIONS &&
            open->connitem->ptr != nullptr) {
            opts = static_cast<asf_connopts *>(open->connitem->ptr);
            server = opts->server;
            primary = opts->primary;
        }
    }
    // Afterwards the caller's records no longer point at strings that belong to the target.
    void put_back()
    {
        if (ci == nullptr)
            return;
        ci->cred = cred;
        ci->proto = proto;
        if (opts != nullptr) {
            opts->server = server;
            opts->primary = primary;
        }
    }
};

// The session layer's open kind for the request's option kind.
int32_t open_kind_of(const asf_connopts *opts)
{
    if (opts == nullptr)
        return 1;
    switch (opts->kind) {
    case 6:
        return 4;
    case 7:
        return 2;
    case 11:
        return opts->primary == nullptr || opts->primary[0] == '\0' ? 4 : 1;
    default:
        return 1;
    }
}

void copy_errstr(asf_callctl *ctl, const char *text)
{
    std::strncpy(ctl->errstr, text, ASF_ERRSTR_SIZE - 1);
    // strncpy writes no terminator when the text fills the whole count, so the last byte is set by
    // hand.
    ctl->errstr[ASF_ERRSTR_SIZE - 1] = '\0';
}

// The reply's records that the open does not keep.
void free_reply(asf_conninfo *&ci, asf_connitem *&status, evlist *&env)
{
    asf_conninfo_free(ci);
    asf_connitem_free(status);
    asfc_evlist_free(env);
    ci = nullptr;
    status = nullptr;
    env = nullptr;
}

// Moves the peer's records into the open's out fields, freeing any left from before.
void hand_out(asf_open_params *open, asf_conninfo *&ci, asf_connitem *&status)
{
    asf_conninfo_free(open->peer_conninfo);
    open->peer_conninfo = ci;
    // Clearing the caller's variable leaves the open as sole owner; otherwise free_reply at the
    // end of asfc_connect would free the same record again.
    ci = nullptr;
    asf_connitem_free(open->reply_connitem);
    open->reply_connitem = status;
    status = nullptr;
}

// The SQL error of a refusal's status of sub-kind 2, or 0.
int32_t refusal_error(const asf_connitem *status)
{
    if (status == nullptr || status->kind != ASFC_ITEM_STATUS || status->ptr == nullptr)
        return 0;
    const auto *s = static_cast<const asf_connstatus *>(status->ptr);
    return s->subkind == ASFC_STATUS_ERRORS ? s->sql_error : 0;
}

// The client information the reply carried, into the caller's record.
void take_info(asf_clientinfo *received, asf_clientinfo &info)
{
    if (received != nullptr) {
        asf_clientinfo_free(received);
        *received = info;
        // The assignment above copied the pointers inside the record. Resetting the source keeps
        // the final asf_clientinfo_free in asfc_connect away from what the caller now owns.
        asf_clientinfo_defaults(&info);
    } else {
        asf_clientinfo_free(&info);
    }
}

// The binary form of the request, whatever the text form would allow.
int32_t write_binary(asf_callctl *ctl, const asf_open_params *open, const asf_clientinfo *info,
                     rscbufctl *buf, int32_t *form)
{
    // Called only for its checks of the arguments: the form it prefers is ignored, and just a
    // negative result stops the write.
    if (asfc_request_form(ctl, open) < 0)
        return -1;
    if (buf->size < 4)
        return asf_nomem(ctl);
    auto *p = reinterpret_cast<unsigned char *>(buf->p);
    p[0] = 0;
    p[1] = ASFC_MARK_ONE_STEP;
    rscbufctl block = *buf;
    // Two bytes are kept free in front for the marker and two behind for the end tag. With room
    // for 100 bytes the block may use 96, and a block of 50 makes a request of 54.
    block.p = buf->p + 2;
    block.size = buf->size - 4;
    int32_t version = open->conninfo->proto.version == -1 ? ASFC_DEFAULT_VERSION
                                                          : open->conninfo->proto.version;
    asf_conninfo *ci = open->conninfo;
    asf_connitem *item = open->connitem;
    evlist *env = open->env;
    if (asfc_bin_codec(ctl, ASFC_WRITE, &block, &version, &ci, &item, &env,
                       const_cast<asf_clientinfo *>(info), nullptr) != 0)
        return -1;
    // block.size is now the length written, at most the room less 4, so the two bytes of the end
    // tag always fit.
    unsigned char *end = p + 2 + block.size;
    end[0] = 0;
    end[1] = ASFC_TAG_END;
    buf->size = block.size + 4;
    *form = ASFC_FORM_BINARY;
    ctl->asfcode = 0;
    return 0;
}

} // namespace

const asfc_lower *asfc_lower_get() { return lower_in_use; }
// Null puts the session layer's table back, so lower_in_use never becomes null.
void asfc_lower_set(const asfc_lower *table) { lower_in_use = table != nullptr ? table : &session_layer; }

// Gives null unless the association is valid and bound and its connection area is large enough for
// an asfc_state. The size test is what makes the cast permissible.
asfc_state *asfc_state_of(asf_assoc *a)
{
    if (!asf_assoc_valid2(a) || a->binding != ASF_BOUND || a->conn == nullptr ||
        a->conn_size1 < sizeof(asfc_state))
        return nullptr;
    return static_cast<asfc_state *>(a->conn);
}

// These families talk to the driver directly, with no request or reply of this layer. The
// comparison is exact, so "RAW" gives 0.
int32_t asfc_direct_family(const char *family)
{
    return family != nullptr && (std::strcmp(family, "raw") == 0 || std::strcmp(family, "dr") == 0)
               ? 1
               : 0;
}

void asfc_layout_install()
{
    sl_layout_install();
    // The first size is the one that matters to asfc_state_of, which rejects a connection area
    // smaller than an asfc_state.
    asf_conn_layout_set(sizeof(asfc_state), sizeof(sl_session), sizeof(asf_transport));
}

char *asfc_exchange_new()
{
    return static_cast<char *>(vlmOS_alloc(nullptr, ASFC_EXCHANGE_SIZE));
}

// Wipes the full ASFC_EXCHANGE_SIZE whatever was used, because the buffer may have held a login.
// Only a buffer from asfc_exchange_new may be passed, since a shorter one would be overrun.
void asfc_exchange_free(char *buf)
{
    if (buf == nullptr)
        return;
    asfc_wipe(buf, ASFC_EXCHANGE_SIZE);
    vlmOS_free(nullptr, buf);
}

void asfc_wipe_send_buffer(asf_assoc *a)
{
    rscbufctl *b = a->bufs[ASF_SLOT_SEND];
    if (b == nullptr || b->buff == nullptr || b->lbuff <= 0)
        return;
    // A request never reaches beyond the header room and the largest connect packet.
    int64_t n = (b->p != nullptr ? b->p - b->buff : 0) + SL_CONNECT_MAX;
    // If p stands 32 bytes into the buffer, the first 32 + SL_CONNECT_MAX bytes are wiped, or the
    // whole buffer where it is shorter than that.
    asfc_wipe(b->buff, static_cast<size_t>(n < b->lbuff ? n : b->lbuff));
}

// Clears all of the buffer except the bytes still to be read, from p for size bytes. With 100
// bytes, p at offset 10 and size 30, offsets 0 to 9 and 40 to 99 are cleared and 10 to 39 are
// kept.
void asfc_wipe_spent(rscbufctl *b)
{
    if (b == nullptr || b->buff == nullptr || b->lbuff <= 0)
        return;
    char *end = b->buff + b->lbuff;
    // A null p, or one outside the buffer, counts as standing at the end, so nothing is kept and
    // the whole buffer is cleared.
    char *from = b->p != nullptr && b->p >= b->buff && b->p <= end ? b->p : end;
    // A size that is not positive or runs past the end also means that nothing is kept.
    char *to = from + (b->size > 0 && b->size <= end - from ? b->size : 0);
    asfc_wipe(b->buff, static_cast<size_t>(from - b->buff));
    asfc_wipe(to, static_cast<size_t>(end - to));
}

bool asfc_two_bars(const char *address)
{
    if (address == nullptr)
        return false;
    const char *first = std::strchr(address, '|');
    return first != nullptr && std::strchr(first + 1, '|') != nullptr;
}

// Replaces what follows the last bar: "h|1526|tcp" with transport "soc" becomes "h|1526|soc". The
// address must contain a bar, which asfc_connect makes sure of with asfc_two_bars. The caller
// frees the result with vlmOS_free; null means that there was no memory.
char *asfc_address_with(const char *address, const char *transport)
{
    const char *bar = std::strrchr(address, '|');
    size_t head = static_cast<size_t>(bar + 1 - address);
    size_t n = 0;
    // The count is bounded because the transport may be a fixed-size name field that is full and
    // has no terminator.
    while (n < ASFC_NAME_SIZE && transport[n] != '\0')
        ++n;
    char *out = static_cast<char *>(vlmOS_alloc(nullptr, head + n + 1));
    if (out == nullptr)
        return nullptr;
    std::memcpy(out, address, head);
    std::memcpy(out + head, transport, n);
    return out;
}

// Fills only what is empty or -1, so a name or number given by the caller wins over the target's.
void asfc_fill_proto(asf_protoinfo *pi, const char *family, const char *transport)
{
    if (pi->family[0] == '\0')
        std::strncpy(pi->family, family, ASFC_NAME_SIZE - 1);
    if (pi->transport[0] == '\0')
        std::strncpy(pi->transport, transport, ASFC_NAME_SIZE - 1);
    if (pi->version == -1)
        pi->version = ASFC_DEFAULT_VERSION;
    if (pi->revision == -1)
        pi->revision = ASFC_DEFAULT_REVISION;
}

int32_t asfc_init(asf_callctl *ctl)
{
    asfc_layout_install();
    sl_init(ctl);
    if (ctl != nullptr)
        ctl->asfcode = 0;
    return 0;
}

int32_t asfc_shutdown(asf_callctl *ctl)
{
    sl_shutdown(ctl);
    if (ctl != nullptr)
        ctl->asfcode = 0;
    return 0;
}

// Returns 0 with the association in ctl->ascid, or -1 with the reason in asfcode. A failed open
// does not close the association here; that is left to the caller. A refusal returns -1 too, but
// the peer's records and client information are still handed over.
int32_t asfc_connect(asf_callctl *ctl, const asfc_target *target, asf_open_params *open,
                     const asf_clientinfo *info, asf_clientinfo *received, asf_assoc *share)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    if (target == nullptr || open == nullptr || open->conninfo == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    asf_conninfo *ci = open->conninfo;
    request_saved saved;
    // Must run before asfc_fill_proto, or the filled-in names and defaults would be saved and
    // later "restored" as the caller's own.
    saved.take(open);

    // The request's protocol information with the target's names and the defaults (61,
    // 1) for -1: the request is written from it, so that the wire never carries -1, and
    // the caller's values are put back at the end.
    asfc_fill_proto(&ci->proto, target->family, target->transport);
    // This copy outlives put_back and serves the association state and server_family.
    const asf_protoinfo proto = ci->proto;
    ci->cred.kind = target->login_kind;
    // The strings are only lent: the record does not own them, and put_back removes them before
    // the call returns.
    ci->cred.user = const_cast<char *>(target->user);
    ci->cred.password = const_cast<char *>(target->password);
    if (saved.opts != nullptr) {
        saved.opts->server = const_cast<char *>(target->server);
        saved.opts->primary = const_cast<char *>(target->database);
    }

    int32_t rc = -1;
    char *exchange = nullptr;
    char *address = nullptr;
    asf_conninfo *peer = nullptr;
    asf_connitem *status = nullptr;
    evlist *peer_env = nullptr;
    asf_clientinfo peer_info{};
    asf_clientinfo_defaults(&peer_info);
    sl_bytes reply{};
    asfc_state *st = nullptr;
    // Runs once. Each break leads to the common cleanup below with rc still -1, unless the success
    // path has set it to 0.
    do {
        if (asf_assoc_conn_init(ctl, 1, proto.family, proto.transport) != 0)
            break;
        st = asfc_state_of(ctl->ascid);
        if (st == nullptr) {
            asf_fail(ctl, ASF_E_NOASSOC);
            break;
        }
        // The csm pointer is already in place before the state is cleared, and would be lost if it
        // were not carried across.
        void *csm = st->csm;
        std::memset(st, 0, sizeof *st);
        st->csm = csm;
        st->state = ASFC_ST_SENT;
        st->proto = proto;
        st->option_kind = saved.opts != nullptr ? saved.opts->kind : -1;
        // Also guarantees the bar that asfc_address_with relies on.
        if (!asfc_two_bars(target->address)) {
            asf_fail(ctl, ASFC_E_ADDRESS);
            st->state = ASFC_ST_FAILED;
            break;
        }
        // The protocol information names the transport the driver is chosen by.
        address = asfc_address_with(target->address, proto.transport);
        if (address == nullptr) {
            asf_nomem(ctl);
            st->state = ASFC_ST_FAILED;
            break;
        }
        // ref and req point into address, so address is freed only after the loop, when the lower
        // layer has returned.
        asf_addr_ref ref{1, address};
        asf_conn_request req{};
        req.address = &ref;
        req.options = &target->options;
        // The local pipe hands the server name to the program it starts.
        req.arg_text = target->server;
        const asfc_lower *low = asfc_lower_get();

        if (asfc_direct_family(proto.family) != 0) {
            if (low->drv_connect(ctl, &req) != 0) {
                st->state = ASFC_ST_FAILED;
                break;
            }
            st->state = ASFC_ST_ESTABLISHED;
            // No reply is read for a direct family, so there is no peer version to record. Records
            // left in the open by an earlier attempt are freed, so that they are not taken for
            // this peer's.
            st->peer_version = -1;
            st->negotiated = -1;
            asf_conninfo_free(open->peer_conninfo);
            open->peer_conninfo = nullptr;
            asf_connitem_free(open->reply_connitem);
            open->reply_connitem = nullptr;
            if (received != nullptr) {
                asf_clientinfo_free(received);
                *received = asf_clientinfo{};
            }
            rc = 0;
            break;
        }

        exchange = asfc_exchange_new();
        if (exchange == nullptr) {
            asf_nomem(ctl);
            st->state = ASFC_ST_FAILED;
            break;
        }
        rscbufctl buf{};
        buf.p = exchange;
        buf.buff = exchange;
        buf.lbuff = ASFC_EXCHANGE_SIZE;
        // The room is the largest connect packet less the session header, so that request and
        // header together fit one packet.
        buf.size = SL_CONNECT_MAX - SL_HEADER_SIZE;
        int32_t form = 0;
        if ((target->form == ASFC_FORM_BINARY ? write_binary(ctl, open, info, &buf, &form)
                                              : asfc_request_write(ctl, open, info, &buf, &form)) != 0) {
            st->state = ASFC_ST_FAILED;
            break;
        }
        sl_bytes request{exchange, buf.size};
        int32_t kind = open_kind_of(saved.opts) | form;
        int32_t sent = low->connect(ctl, kind, &req, proto.version, &request, &reply, share);
        // Done before the result is examined, so that the login does not stay in the send buffer
        // on any outcome.
        asfc_wipe_send_buffer(ctl->ascid);
        if (sent != 0 && ctl->asfcode != ASF_REFUSED) {
            // Only the server's name says which server could not be reached; the state stays
            // until the association is closed.
            if (ctl->asfcode == ASFC_E_UNREACHABLE && saved.opts != nullptr &&
                saved.opts->server != nullptr && saved.opts->server[0] != '\0')
                copy_errstr(ctl, saved.opts->server);
            break;
        }
        // A refusal by the session layer is no transport failure: its reply may still carry the
        // status that explains it, so decoding goes on.
        int32_t refused = ctl->asfcode == ASF_REFUSED;
        // Decoding reports into its own control record, so the code set by the connect is replaced
        // only where the lines below decide so.
        asf_callctl rd{};
        rscbufctl in{};
        in.p = reply.data;
        in.size = reply.length;
        int32_t marker = 0;
        // A refusal needs no reply to be one.
        int32_t r = reply.data == nullptr || (refused && reply.length == 0)
                        ? asf_fail(&rd, refused ? ASF_REFUSED : ASFC_E_MALFORMED)
                        : asfc_reply_read(&rd, st->option_kind, &in, &st->peer_version, &peer,
                                          &status, &peer_env, &peer_info, &st->df, &marker);
        if (r != 0 && rd.asfcode != ASF_REFUSED) {
            ctl->asfcode = rd.asfcode;
            ctl->oserr = rd.oserr;
            st->state = ASFC_ST_FAILED;
            break;
        }
        if (r != 0 || refused) {
            ctl->asfcode = ASF_REFUSED;
            // Has to be read before hand_out, which clears status.
            ctl->oserr = refusal_error(status);
            st->state = ASFC_ST_FAILED;
            hand_out(open, peer, status);
            take_info(received, peer_info);
            break;
        }
        // Only the first-step marker leaves the open half done. An older reply has marker 0 and
        // counts as established at once.
        st->state = marker == ASFC_MARK_FIRST ? ASFC_ST_FIRST_REPLY : ASFC_ST_ESTABLISHED;
        hand_out(open, peer, status);
        take_info(received, peer_info);
        ctl->asfcode = 0;
        rc = 0;
    } while (false);

    asfc_exchange_free(exchange);
    // The reply's block has credential fields of its own, so it is wiped before being freed.
    asfc_wipe(reply.data, static_cast<size_t>(reply.length));
    sl_bytes_free(&reply);
    vlmOS_free(nullptr, address);
    // After hand_out the first two are null, so this frees the environment list and whatever a
    // failed read left behind.
    free_reply(peer, status, peer_env);
    asf_clientinfo_free(&peer_info);
    std::memcpy(open->server_family, proto.family, ASF_NAME_SIZE);
    saved.put_back();
    return rc;
}

// Valid only after asfc_connect has left the state at first-reply. Once a reply has been decoded,
// *status and *env belong to the caller even when the result is -1, since a refusal's status is
// returned that way.
int32_t asfc_connect_finish(asf_callctl *ctl, asf_connitem **status, evlist **env,
                            asf_clientinfo *received, asf_open_params *open)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    asfc_state *st = asfc_state_of(ctl->ascid);
    if (st == nullptr || st->state != ASFC_ST_FIRST_REPLY)
        return asf_fail(ctl, ASF_E_NOASSOC);
    // Nothing is received in this case, and *status and *env are left untouched.
    if (st->peer_version == -1) {
        st->state = ASFC_ST_ESTABLISHED;
        return 0;
    }
    if (status == nullptr || env == nullptr || open == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    // The final reply comes through the module session when it unwraps received data,
    // else as session data.
    rscbufctl *in = nullptr;
    const int32_t got = asfcsm_wraps_receive(ctl) != 0 ? asfcsm_receive(ctl, &in)
                                                       : asfc_lower_get()->receive(ctl, &in);
    if (got != 0) {
        st->state = ASFC_ST_FAILED;
        return -1;
    }
    // Dereferences in, so it may be called only behind the null and size tests of the condition
    // below, which run first. The marker's high byte comes first.
    auto b = [&](int32_t i) { return static_cast<unsigned char>(in->p[i]); };
    if (in == nullptr || in->p == nullptr || in->size < 2 ||
        (b(0) << 8 | b(1)) != ASFC_MARK_FINAL) {
        st->state = ASFC_ST_FAILED;
        return asf_fail(ctl, ASFC_E_MALFORMED);
    }
    asf_conninfo *peer = nullptr;
    asf_connitem *item = nullptr;
    evlist *peer_env = nullptr;
    asf_clientinfo peer_info{};
    asf_clientinfo_defaults(&peer_info);
    // A copy of the control record, so that decoding does not alter the fields of the receive
    // buffer itself.
    rscbufctl view = *in;
    int32_t marker = 0;
    // Kept local: st->peer_version goes on holding the version from the first reply.
    int32_t version = 0;
    int32_t r = asfc_reply_read(ctl, st->option_kind, &view, &version, &peer, &item, &peer_env,
                                &peer_info, &st->df, &marker);
    asf_conninfo_free(open->peer_conninfo);
    open->peer_conninfo = peer;
    take_info(received, peer_info);
    *status = item;
    *env = peer_env;
    if (r != 0) {
        if (ctl->asfcode == ASF_REFUSED)
            ctl->oserr = refusal_error(item);
        st->state = ASFC_ST_FAILED;
        return -1;
    }
    st->state = ASFC_ST_ESTABLISHED;
    return 0;
}
