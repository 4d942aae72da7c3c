// The listening side of the connection establishment: the listen, the accepted request read
// into the caller's records with the peer's host name, and the responses of the one-step and
// two-step exchanges.
#include "net/asfc_state.h"

#include <cstring>

#include "net/asf_assoc.h"
#include "net/asfc.h"
#include "net/asfc_layer.h"
#include "net/csm_chain.h"
#include "oslib/vlmos.h"

namespace {

// A connect request can carry a password, so the bytes are overwritten before their memory is
// given back.
void wipe(sl_bytes *b)
{
    asfc_wipe(b->data, static_cast<size_t>(b->length));
    sl_bytes_free(b);
}

// The host part of a peer's address value: of a host-name text (kind 8) the part before the
// first '|' or, when that is empty, the next part; of a hexadecimal text (kind 2) the part
// before '|'.  Null when the value gives none.
char *peer_host(const asf_addr_desc *desc)
{
    if (desc == nullptr || desc->addr == nullptr || desc->addr->text == nullptr)
        return nullptr;
    const char *text = desc->addr->text;
    const char *from = text;
    // For kind 8, "box1|x" gives "box1", and "|box1|x" skips the leading bar and gives "box1" too.
    // A text without a bar is taken whole.
    if (desc->addr->kind == 8) {
        const char *bar = std::strchr(text, '|');
        if (bar == text)
            from = bar + 1;
    } else if (desc->addr->kind != 2) {
        return nullptr;
    }
    size_t n = std::strcspn(from, "|");
    // An empty part, as in "||x", counts as no name, and asfc_accept then falls back to
    // ASFC_UNKNOWN_HOST.
    if (n == 0)
        return nullptr;
    char *out = static_cast<char *>(asfc_alloc(n + 1));
    if (out != nullptr)
        std::memcpy(out, from, n);
    return out;
}

// The versions of a response: a given one becomes the negotiated one, -1 takes it.
void settle(asfc_state *st, asfc_respond_params *params)
{
    // Afterwards params and state hold the same value. With 61 negotiated, a given -1 becomes 61
    // in the caller's record; a given 60 replaces the 61 in the state.
    if (params->version == -1)
        params->version = st->negotiated;
    else
        st->negotiated = params->version;
    if (params->second == -1)
        params->second = st->negotiated2;
    else
        st->negotiated2 = params->second;
}

// The response built in a fresh exchange buffer; null with asfcode set on failure.
char *write_response(asf_callctl *ctl, asfc_state *st, int32_t marker, int32_t refused,
                     int32_t peer_version, asfc_respond_params *params,
                     const asf_clientinfo *info, int32_t *length)
{
    // On success the buffer belongs to the caller, which frees it with asfc_exchange_free; on
    // failure it is freed here.
    char *exchange = asfc_exchange_new();
    if (exchange == nullptr) {
        asf_nomem(ctl);
        return nullptr;
    }
    // The protocol data always comes from the state, overwriting what the caller put in its
    // record.
    if (params->conninfo != nullptr)
        params->conninfo->proto = st->proto;
    rscbufctl buf{};
    buf.p = exchange;
    buf.buff = exchange;
    buf.lbuff = ASFC_EXCHANGE_SIZE;
    // The size is the capacity on entry and the length written on return. It leaves room for the
    // session header within the largest connect packet, whatever the buffer could hold.
    buf.size = SL_CONNECT_MAX - SL_HEADER_SIZE;
    if (asfc_reply_write(ctl, marker, refused, peer_version, st->option_kind, params->version,
                         params->conninfo, params->status, params->env, info, &buf) != 0) {
        asfc_exchange_free(exchange);
        return nullptr;
    }
    *length = buf.size;
    return exchange;
}

} // namespace

int32_t asfc_listen(asf_callctl *ctl, const asfc_listen_entry *entry, asf_listen_params *params)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    if (entry == nullptr || params == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    asf_protoinfo proto{};
    // The names are copied at fixed width and may fill it completely, so the last byte is forced
    // to NUL before they are used as strings.
    std::memcpy(proto.family, params->family, ASFC_NAME_SIZE);
    proto.family[ASFC_NAME_SIZE - 1] = '\0';
    std::memcpy(proto.transport, params->transport, ASFC_NAME_SIZE);
    proto.transport[ASFC_NAME_SIZE - 1] = '\0';
    proto.version = params->count;
    proto.revision = params->word;
    asfc_fill_proto(&proto, entry->family, entry->transport);
    if (asf_assoc_conn_init(ctl, 1, proto.family, proto.transport) != 0)
        return -1;
    asfc_state *st = asfc_state_of(ctl->ascid);
    if (st == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    int32_t kind = params->kind;
    if (kind != 0 && kind != 0x10 && kind != 3) {
        st->state = ASFC_ST_FAILED;
        return asf_fail(ctl, ASF_E_NOTINIT);
    }
    // The csm pointer has to outlive the memset, which resets everything else in the state.
    void *csm = st->csm;
    std::memset(st, 0, sizeof *st);
    st->csm = csm;
    st->state = ASFC_ST_LISTENING;
    st->proto = proto;
    st->option_kind = -1;
    if (!asfc_two_bars(entry->address)) {
        st->state = ASFC_ST_FAILED;
        return asf_fail(ctl, ASFC_E_ADDRESS);
    }
    char *address = asfc_address_with(entry->address, proto.transport);
    if (address == nullptr) {
        st->state = ASFC_ST_FAILED;
        return asf_nomem(ctl);
    }
    asf_addr_ref ref{1, address};
    asf_conn_request req{};
    req.address = &ref;
    req.options = &entry->options;
    int32_t rc;
    if (asfc_direct_family(proto.family) != 0) {
        // The -1 marks a direct family. asfc_accept inherits it with the copied state and takes
        // the driver's path, and the two respond functions then settle without sending anything.
        st->peer_version = -1;
        rc = asfc_lower_get()->drv_listen(ctl, &req, 0);
    } else {
        // Only the 0x10 bit reaches the session layer: kind 0x10 passes 0x10, while kinds 0 and 3
        // both pass 0.
        sl_listen_params lp{kind & 0x10, proto.version};
        rc = asfc_lower_get()->listen(ctl, &req, &lp);
    }
    // The address text was built for this one call and is released whether or not the listen
    // succeeded.
    vlmOS_free(nullptr, address);
    if (rc != 0) {
        st->state = ASFC_ST_FAILED;
        return -1;
    }
    return 0;
}

int32_t asfc_accept(asf_callctl *ctl, asf_assoc *newa, asfc_accept_params *params,
                    asf_clientinfo *received)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    asfc_state *ls = asfc_state_of(ctl->ascid);
    if (ls == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (newa == nullptr || params == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    // The new association is set up through a copy of the call block, because ctl must keep naming
    // the listening one for the accept below. Only asfcode is carried back on failure.
    asf_callctl nc = *ctl;
    nc.ascid = newa;
    if (asf_assoc_conn_init(&nc, 1, ctl->ascid->family, ctl->ascid->transport_name) != 0) {
        ctl->asfcode = nc.asfcode;
        return -1;
    }
    asfc_state *st = asfc_state_of(newa);
    if (st == nullptr)
        return asf_fail(ctl, ASF_E_NOTINIT);
    *st = *ls;
    // The copy brought over the listener's csm pointer, which the new association must not share.
    st->csm = nullptr;
    st->state = ASFC_ST_ACCEPTING;
    // The outputs start out null so that the decoder builds new records, and so that after a
    // failure the caller can tell which ones it has to free.
    params->conninfo = nullptr;
    params->connitem = nullptr;
    params->env = nullptr;
    params->form = 0;
    asf_clientinfo info{};
    asf_clientinfo_defaults(&info);
    asf_addr_desc *desc = nullptr;
    const asfc_lower *low = asfc_lower_get();

    // A direct family has no connect request to decode, so the caller gets an empty conninfo
    // record and no options or environment.
    if (ls->peer_version == -1) {
        if (low->drv_accept(ctl, newa, &desc) != 0) {
            st->state = ASFC_ST_FAILED;
            asf_addr_desc_free(desc);
            return -1;
        }
        st->state = ASFC_ST_ONE_STEP;
        st->peer_version = -1;
        st->negotiated = -1;
        st->df = asf_dataformat{};
        params->conninfo = asf_conninfo_new();
        info = asf_clientinfo{};
        if (params->conninfo == nullptr) {
            asf_addr_desc_free(desc);
            st->state = ASFC_ST_FAILED;
            return asf_nomem(ctl);
        }
    } else {
        sl_bytes request{};
        if (low->accept(ctl, newa, &request, &desc) != 0) {
            wipe(&request);
            asf_addr_desc_free(desc);
            st->state = ASFC_ST_FAILED;
            return -1;
        }
        // The cast keeps bytes above 0x7f from turning negative in the shifts below.
        auto b = [&](int32_t i) { return static_cast<unsigned char>(request.data[i]); };
        bool text = request.length >= 2 && b(0) == 's' && b(1) == 'r';
        // Both words are read high byte first: 0, 100, 0, 101 gives marker 100 and tag 101. The
        // text form cannot be mistaken for it, as "sr" reads as 29554.
        bool binary = request.length >= 4 && (b(0) << 8 | b(1)) == ASFC_MARK_ONE_STEP &&
                      (b(2) << 8 | b(3)) == ASFC_TAG_BLOCK;
        int32_t r = -1;
        if (text || binary) {
            rscbufctl in{};
            in.p = request.data;
            in.size = request.length;
            r = asfc_request_read(ctl, &in, &st->peer_version, &params->conninfo,
                                  &params->connitem, &params->env, &info, &st->df,
                                  &params->form);
        } else {
            asf_fail(ctl, ASFC_E_MALFORMED);
        }
        // The request is wiped whether or not it was decoded, since a malformed one may hold a
        // password as well.
        wipe(&request);
        // The transport's receive buffer still holds the request as it arrived.
        if (sl_session *ss = sl_session_of(newa); ss != nullptr && ss->mux != nullptr)
            asfc_wipe_spent(ss->mux->recv);
        // Only the client information is freed here. Records already decoded into params stay with
        // the caller, also on failure.
        if (r != 0) {
            asf_addr_desc_free(desc);
            asf_clientinfo_free(&info);
            st->state = ASFC_ST_FAILED;
            return -1;
        }
        // The listener's own protocol version is the starting value; a response given version -1
        // will use it.
        st->negotiated = st->proto.version;
    }

    // The peer's host name is what its address says: display text, not an identity.
    char *host = peer_host(desc);
    asf_addr_desc_free(desc);
    if (host == nullptr)
        host = asfc_strdup(ASFC_UNKNOWN_HOST);
    if (host == nullptr) {
        asf_clientinfo_free(&info);
        st->state = ASFC_ST_FAILED;
        return asf_nomem(ctl);
    }
    // The name derived from the address replaces any host name the client sent, which is released
    // first.
    asfc_release(info.texts[0]);
    info.texts[0] = host;
    // The old contents of received are freed before it takes over the new ones, so the caller must
    // pass an initialized record. Without a receiver the information is freed here.
    if (received != nullptr) {
        asf_clientinfo_free(received);
        *received = info;
    } else {
        asf_clientinfo_free(&info);
    }
    params->proto = st->proto;
    const asf_connitem *item = params->connitem;
    // The item's pointer may be read as connopts only once its kind says so; in other cases the
    // option kind stays -1.
    st->option_kind = item != nullptr && item->kind == ASFC_ITEM_OPTIONS && item->ptr != nullptr
                          ? static_cast<const asf_connopts *>(item->ptr)->kind
                          : -1;
    params->option_kind = st->option_kind;
    // The listener's protocol version decides the exchange: from ASFC_DEFAULT_VERSION up,
    // asfc_respond_first is allowed before asfc_respond. This also overrides the state set on the
    // direct path.
    st->state = st->proto.version >= ASFC_DEFAULT_VERSION ? ASFC_ST_TWO_STEP : ASFC_ST_ONE_STEP;
    return 0;
}

int32_t asfc_respond_first(asf_callctl *ctl, asfc_respond_params *params,
                           const asf_clientinfo *info)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    asfc_state *st = asfc_state_of(ctl->ascid);
    if (st == nullptr)
        return asf_fail(ctl, ASF_E_NOASSOC);
    // A one-step exchange gets its own error code, so the caller can tell it from an association
    // in the wrong state.
    if (st->state == ASFC_ST_ONE_STEP)
        return asf_fail(ctl, ASFC_E_ONE_STEP);
    if (st->state != ASFC_ST_TWO_STEP)
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (st->peer_version == -1) {
        st->state = ASFC_ST_ESTABLISHED;
        return 0;
    }
    if (params == nullptr || params->conninfo == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    settle(st, params);
    // Status and environment are left out of the first response. They are cleared in a copy so
    // that the caller's params keep them for the final one, along with the versions just settled.
    asfc_respond_params first = *params;
    first.status = nullptr;
    first.env = nullptr;
    int32_t length = 0;
    // The first response is never an older reply: it exists only from version 61 on.
    char *exchange = write_response(ctl, st, ASFC_MARK_FIRST, 0, ASFC_OLD_REPLY_BELOW, &first,
                                    info, &length);
    if (exchange == nullptr) {
        st->state = ASFC_ST_FAILED;
        return -1;
    }
    st->state = ASFC_ST_FIRST_SENDING;
    sl_bytes out{exchange, length};
    int32_t rc = asfc_lower_get()->respond(ctl, 1, 0, &out);
    asfc_exchange_free(exchange);
    st->state = rc == 0 ? ASFC_ST_FIRST_SENT : ASFC_ST_FAILED;
    return rc == 0 ? 0 : -1;
}

int32_t asfc_respond(asf_callctl *ctl, asfc_respond_params *params, const asf_clientinfo *info)
{
    if (ctl == nullptr)
        return -1;
    ctl->asfcode = 0;
    asfc_state *st = asfc_state_of(ctl->ascid);
    // A response is accepted straight after the accept, with or without two-step support, or after
    // a first response. Any other state, such as one already established or failed, is rejected.
    if (st == nullptr || (st->state != ASFC_ST_ONE_STEP && st->state != ASFC_ST_TWO_STEP &&
                          st->state != ASFC_ST_FIRST_SENT))
        return asf_fail(ctl, ASF_E_NOASSOC);
    if (st->peer_version == -1) {
        st->state = ASFC_ST_ESTABLISHED;
        return 0;
    }
    if (params == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    settle(st, params);
    // A first response already sent makes this one final, with marker 111; otherwise it settles
    // the exchange at once with marker 100.
    const bool final = st->state == ASFC_ST_FIRST_SENT;
    // A peer at version 59 gets the older reply, one at 60 the tagged form. A final response is
    // never older, which is why 60 is passed as the peer version below.
    const bool older = !final && st->peer_version < ASFC_OLD_REPLY_BELOW;
    const int32_t code = params->code;
    int32_t session_kind = 1;
    bool delay = false;
    if (older) {
        const asf_connitem *s = params->status;
        if (s == nullptr || s->kind != ASFC_ITEM_STATUS || s->ptr == nullptr)
            return asf_fail(ctl, ASFC_E_OLD_STATUS);
        if (static_cast<const asf_connstatus *>(s->ptr)->subkind == ASFC_STATUS_TEXTS ||
            st->option_kind == 6 || st->option_kind == 7)
            session_kind = 2;
        // For option kind 7 an older refusal is sent to the session layer as code 0, so the peer
        // receives the reply as data; the close follows after a pause.
        delay = code == ASF_REFUSED && st->option_kind == 7;
    }
    int32_t marker = final ? ASFC_MARK_FINAL : ASFC_MARK_ONE_STEP;
    int32_t length = 0;
    char *exchange = write_response(ctl, st, marker, code == ASF_REFUSED ? 1 : 0,
                                    final ? ASFC_OLD_REPLY_BELOW : st->peer_version, params,
                                    info, &length);
    if (exchange == nullptr) {
        st->state = ASFC_ST_FAILED;
        return -1;
    }
    const asfc_lower *low = asfc_lower_get();
    int32_t rc;
    if (final) {
        // The final response goes through the module session when it wraps sent data, else
        // as session data.
        st->state = ASFC_ST_FINAL_SENDING;
        // A final response has no session code to carry a refusal, so any non-zero code makes the
        // pause and close below follow the send.
        delay = code != 0;
        rscbufctl *b = ctl->ascid->bufs[ASF_SLOT_SEND];
        // The room is counted from the buffer's payload offset. With a capacity of 2048 and an
        // offset of 48, a response of up to 2000 bytes fits.
        if (b == nullptr || b->p == nullptr || b->lbuff - b->p_offset < length) {
            rc = asf_fail(ctl, SL_E_NOBUF);
        } else {
            std::memcpy(b->p, exchange, static_cast<size_t>(length));
            b->size = length;
            if (asfcsm_wraps_send(ctl) != 0) {
                rc = asfcsm_send(ctl, b);
                // The response is in the exchange buffer too: the slot's copy goes.
                asfc_wipe(b->p, static_cast<size_t>(length));
                // After a timeout the send buffer is not given back; after success or any other
                // error it is.
                if (rc == 0 || ctl->asfcode != ASF_TIMEDOUT)
                    asfcsm_give_back_send_buffer(ctl, b);
            } else {
                rc = low->send(ctl, b);
            }
        }
    } else {
        st->state = ASFC_ST_RESPONDING;
        sl_bytes out{exchange, length};
        rc = low->respond(ctl, session_kind, delay ? 0 : code, &out);
    }
    asfc_exchange_free(exchange);
    // The pause comes between a sent refusal and the close, and is skipped when the send failed.
    if (delay && rc == 0) {
        low->pause(ASFC_REFUSAL_DELAY_MS);
        if (code != 0) {
            // The close works on a copy of the call block, so its outcome does not replace the
            // asfcode of the response.
            asf_callctl cc = *ctl;
            low->close(&cc, 10, nullptr);
        }
    }
    // The return value tells only whether the response went out. A refusal delivered properly
    // returns 0, yet leaves the state at ASFC_ST_FAILED.
    st->state = rc != 0 || code != 0 ? ASFC_ST_FAILED : ASFC_ST_ESTABLISHED;
    return rc == 0 ? 0 : -1;
}
