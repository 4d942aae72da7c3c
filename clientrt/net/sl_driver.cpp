// The direct transport path: an association bound to a row of the protocol table, each
// transport operation carried to the driver of that row or of the association's driver
// context, the hand-over of a transport record and the start and stop of the transports.
#include <cstring>

#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "net/asf_pack.h"
#include "net/sl_session.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"

namespace {

constexpr const char *mux_transport = "sqlmux";
constexpr uint8_t started_mark = 0x40;

const asf_protocol_entry *protocol_rows()
{
    const asf_protocol_entry *t = nullptr;
    asf_protocol_table_get(&t);
    return t;
}

int32_t protocol_row_count()
{
    int32_t n = 0;
    for (const asf_protocol_entry *t = protocol_rows(); t != nullptr && t[n].name != nullptr; ++n) {
    }
    return n;
}

// The call block's association when it is valid by its second magic word and has a
// transport record; else -25546 is recorded.
asf_transport *record_of(asf_callctl *ctl)
{
    asf_transport *t = ctl != nullptr ? sl_transport_of(ctl->ascid) : nullptr;
    if (t == nullptr)
        asf_fail(ctl, ASF_E_NOASSOC);
    return t;
}

void bind_refs(asf_assoc *a, asf_transport *t)
{
    a->drvctx = &t->drv;
    a->drvops = &t->drv.ops;
}

void copy_row(asf_drvctx *drv, const asf_protocol_entry &row)
{
    drv->protocol_id = row.id;
    drv->name = row.name;
    drv->kind = row.kind;
}

// Carries one operation to the driver of the call block's association; a driver without
// it fails with the given code.
template <typename Fn, typename... Args>
int32_t pass_to_driver(asf_callctl *ctl, Fn asf_driver_ops::*op, int32_t missing, Args... args)
{
    asf_transport *t = record_of(ctl);
    if (t == nullptr)
        return -1;
    Fn fn = t->drv.ops.*op;
    if (fn == nullptr)
        return asf_fail(ctl, missing);
    return fn(&t->drv, args..., ctl);
}

// A transport that could not start: a missing operation is recorded as unsupported, the
// first record is marked failed and the second stopped (the same record but on accept).
int32_t start_failed(asf_callctl *ctl, bool missing, asf_transport *failed, asf_transport *stopped)
{
    if (missing)
        asf_fail(ctl, ASF_DRV_E_UNSUPPORTED);
    failed->flags |= SL_TR_FAILED;
    stopped->state = SL_TR_ST_STOPPED;
    return -1;
}

// A new transport record for the call block's association in the given state and, when
// the request names a direct address, the protocol row it names, copied into the record's
// driver context. Returns -1 on failure, 0 with *row = -1 when there is no address to
// bind, else 0 with the row's index.
int32_t start_record(asf_callctl *ctl, const asf_conn_request *req, uint32_t flag, int32_t state,
                     asf_transport **out, int32_t *row)
{
    *row = -1;
    if (asf_assoc_transport_alloc(ctl) != 0)
        return -1;
    auto *t = static_cast<asf_transport *>(ctl->ascid->transport);
    *out = t;
    t->flags |= flag;
    t->state = state;
    if (req == nullptr || req->address == nullptr || req->address->kind != 1)
        return 0;
    int32_t i = sl_drv_find(req->address->text);
    if (i < 0)
        return asf_fail(ctl, SL_E_NOROW);
    copy_row(&t->drv, protocol_rows()[i]);
    *row = i;
    return 0;
}

bool is_mux(const char *name) { return name != nullptr && std::strcmp(name, mux_transport) == 0; }

int32_t init_row(asf_callctl *ctl, const asf_init_params *init, const asf_protocol_entry &row)
{
    // A row without a start operation has nothing to start.
    if (row.init == nullptr)
        return 0;
    return row.init(ctl, const_cast<asf_init_params *>(init), row.id, row.name) == 0 ? 0 : -1;
}

} // namespace

asf_transport *sl_transport_of(asf_assoc *a)
{
    if (!asf_assoc_valid2(a) || a->transport == nullptr)
        return nullptr;
    return static_cast<asf_transport *>(a->transport);
}

int32_t sl_drv_find(const char *address)
{
    const char *bar = address != nullptr ? std::strrchr(address, '|') : nullptr;
    if (bar == nullptr)
        return -1;
    const asf_protocol_entry *t = protocol_rows();
    for (int32_t i = 0; t != nullptr && t[i].name != nullptr; ++i)
        if (std::strcmp(t[i].name, bar + 1) == 0)
            return i;
    return -1;
}

int32_t sl_drv_connect(asf_callctl *ctl, asf_conn_request *req)
{
    asf_transport *t = nullptr;
    int32_t row;
    if (start_record(ctl, req, SL_TR_CONNECTING, SL_TR_ST_CONNECTING, &t, &row) != 0)
        return -1;
    if (row < 0)
        return 0;
    const asf_protocol_entry &r = protocol_rows()[row];
    if (r.connect == nullptr || r.connect(&t->drv, req, ctl) != 0)
        return start_failed(ctl, r.connect == nullptr, t, t);
    t->proto_index = row;
    t->state = SL_TR_ST_ESTABLISHED;
    bind_refs(ctl->ascid, t);
    return 0;
}

int32_t sl_drv_listen(asf_callctl *ctl, asf_conn_request *req, int32_t kind)
{
    if (kind == 0) {
        asf_transport *t = nullptr;
        int32_t row;
        if (start_record(ctl, req, SL_TR_LISTENING, SL_TR_ST_LISTENING, &t, &row) != 0)
            return -1;
        if (row < 0)
            return 0;
        const asf_protocol_entry &r = protocol_rows()[row];
        if (r.listen == nullptr || r.listen(&t->drv, req, 0, ctl) != 0)
            return start_failed(ctl, r.listen == nullptr, t, t);
        t->proto_index = row;
        bind_refs(ctl->ascid, t);
        return 0;
    }
    if (kind != 1 && kind != 2)
        return 0;
    asf_transport *t = record_of(ctl);
    if (t == nullptr)
        return -1;
    if (kind == 1) {
        t->state = SL_TR_ST_STOPPED;
        if (t->drv.ops.drv_close != nullptr)
            return t->drv.ops.drv_close(&t->drv, 0x200, ctl) == 0 ? 0 : -1;
        return 0;
    }
    // Again: an endpoint that still listens is kept; a stopped one listens anew at the
    // address the context keeps, with the options of the request given now (or defaults).
    t->state = SL_TR_ST_LISTENING;
    if (t->drv.endpoint != nullptr)
        return 0;
    if (t->drv.ops.drv_listen == nullptr)
        return asf_fail(ctl, ASF_DRV_E_UNSUPPORTED);
    if (t->drv.ops.drv_listen(&t->drv, req, 2, ctl) != 0)
        return start_failed(ctl, false, t, t);
    return 0;
}

int32_t sl_drv_accept(asf_callctl *ctl, asf_assoc *newa, asf_addr_desc **desc)
{
    asf_transport *lt = record_of(ctl);
    if (lt == nullptr)
        return -1;
    asf_assoc *listener = ctl->ascid;
    ctl->ascid = newa;
    int32_t made = asf_assoc_transport_alloc(ctl);
    ctl->ascid = listener;
    if (made != 0)
        return -1;
    auto *t = static_cast<asf_transport *>(newa->transport);
    *t = *lt;
    t->drv.endpoint = nullptr;
    t->state = SL_TR_ST_ACCEPTING;
    if (lt->drv.ops.drv_accept == nullptr ||
        lt->drv.ops.drv_accept(&lt->drv, newa, desc, ctl) != 0)
        return start_failed(ctl, lt->drv.ops.drv_accept == nullptr, lt, t);
    t->state = SL_TR_ST_ESTABLISHED;
    bind_refs(newa, t);
    return 0;
}

int32_t sl_drv_send(asf_callctl *ctl, rscbufctl *buf)
{
    return pass_to_driver(ctl, &asf_driver_ops::drv_send, ASF_DRV_E_TRANSFER, buf);
}

int32_t sl_drv_receive(asf_callctl *ctl, rscbufctl **out)
{
    return pass_to_driver(ctl, &asf_driver_ops::drv_recv, ASF_DRV_E_TRANSFER, out);
}

int32_t sl_drv_send_urgent(asf_callctl *ctl, rscbufctl *buf)
{
    return pass_to_driver(ctl, &asf_driver_ops::drv_send_urgent, ASF_DRV_E_UNSUPPORTED, buf);
}

int32_t sl_drv_close(asf_callctl *ctl, int32_t flags)
{
    asf_transport *t = record_of(ctl);
    if (t == nullptr)
        return -1;
    if (t->state == SL_TR_ST_EXPORTED) {
        // The operating-system handle stays open for the process that takes it over.
        t->flags |= SL_TR_EXPORTED;
        if (t->drv.endpoint != nullptr && t->drv.ops.drv_close != nullptr)
            t->drv.ops.drv_close(&t->drv, flags | 0x100, ctl);
    } else {
        t->state = SL_TR_ST_CLOSED;
        if (t->drv.ops.drv_close != nullptr)
            t->drv.ops.drv_close(&t->drv, flags, ctl);
    }
    asf_assoc *a = ctl->ascid;
    a->drvctx = nullptr;
    a->drvops = nullptr;
    return asf_assoc_transport_free(a);
}

int32_t sl_drv_save(asf_callctl *ctl, asf_pack *pk)
{
    asf_transport *t = record_of(ctl);
    if (t == nullptr)
        return -1;
    int32_t off;
    char *at = asf_pack_reserve(pk, SL_TR_SAVED_SIZE, &off);
    if (at == nullptr) {
        asf_seterr(ctl, -1, *crtv_errno());
        return -1;
    }
    const int32_t words[7] = {static_cast<int32_t>(t->flags), t->state, t->proto_index,
                              static_cast<int32_t>(t->drv.flags), t->drv.protocol_id,
                              t->drv.buffer_size, t->drv.endpoint != nullptr ? 1 : 0};
    for (int i = 0; i < 7; ++i)
        sl_word_put(at + 4 * i, words[i]);
    if (t->drv.endpoint != nullptr &&
        (t->drv.ops.drv_export == nullptr || t->drv.ops.drv_export(&t->drv, pk, ctl) != 0))
        return asf_fail(ctl, -1);
    t->state = SL_TR_ST_EXPORTED;
    return 0;
}

int32_t sl_drv_restore(asf_callctl *ctl, asf_pack *pk)
{
    int32_t off;
    const char *at = asf_pack_reserve(pk, SL_TR_SAVED_SIZE, &off);
    if (at == nullptr) {
        asf_seterr(ctl, -1, *crtv_errno());
        return -1;
    }
    int32_t w[7];
    for (int i = 0; i < 7; ++i)
        w[i] = sl_word_get(at + 4 * i);
    // The row comes from the other process: one outside the table is no transport.
    if (w[2] < 0 || w[2] >= protocol_row_count())
        return asf_fail(ctl, SL_E_NOROW);
    if (asf_assoc_transport_alloc(ctl) != 0)
        return -1;
    auto *t = static_cast<asf_transport *>(ctl->ascid->transport);
    t->state = SL_TR_ST_IMPORTED;
    t->flags = static_cast<uint32_t>(w[0]);
    t->proto_index = w[2];
    t->drv.flags = static_cast<uint32_t>(w[3]);
    t->drv.protocol_id = w[4];
    t->drv.buffer_size = w[5];
    t->state = w[1];
    const asf_protocol_entry &r = protocol_rows()[w[2]];
    t->drv.name = r.name;
    t->drv.kind = r.kind;
    if (w[6] == 0)
        return 0;
    if (r.import == nullptr || r.import(&t->drv, pk, ctl) != 0) {
        if (r.import == nullptr)
            asf_fail(ctl, ASF_DRV_E_UNSUPPORTED);
        return -1;
    }
    bind_refs(ctl->ascid, t);
    return 0;
}

int32_t sl_drv_init_all(asf_callctl *ctl, const asf_init_params *init)
{
    if (init == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    // Data records keep room in front of their data for a session header.
    asf_drv_header_reserve_set(SL_HEADER_SIZE);
    if ((init->flags & ASF_INIT_FULL) != 0) {
        asf_global *g = asf_global_get();
        if (g == nullptr)
            return asf_fail(ctl, ASF_E_NOTINIT);
        if (g->transports_started == nullptr) {
            auto *mark = static_cast<uint8_t *>(vlmOS_alloc(nullptr, 1));
            if (mark == nullptr)
                return asf_nomem(ctl);
            mark[0] = 0;
            protocol_rows();
            if (asf_net_first_use_hook() == -1) {
                vlmOS_free(nullptr, mark);
                return asf_nomem(ctl);
            }
            mark[0] |= started_mark;
            g->transports_started = mark;
        }
    }
    if (init->nprotocols <= 0 || init->protocols == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    const asf_protocol_entry *t = protocol_rows();
    const asf_protocol_entry *list = init->protocols;
    if (init->nprotocols == 1 && (list[0].name == nullptr || list[0].name[0] == '\0')) {
        for (int32_t i = 0; t[i].name != nullptr; ++i)
            if (!is_mux(t[i].name) && init_row(ctl, init, t[i]) != 0)
                return -1;
        return 0;
    }
    for (int32_t k = 0; k < init->nprotocols; ++k) {
        if (is_mux(list[k].name))
            continue;
        int32_t i = 0;
        while (t[i].name != nullptr &&
               (list[k].name == nullptr || std::strcmp(t[i].name, list[k].name) != 0))
            ++i;
        if (t[i].name == nullptr)
            return asf_fail(ctl, SL_E_NOROW);
        if (init_row(ctl, init, t[i]) != 0)
            return -1;
    }
    return 0;
}

int32_t sl_drv_term_all(asf_callctl *ctl, void *arg)
{
    const asf_protocol_entry *t = protocol_rows();
    for (int32_t i = 0; t[i].name != nullptr; ++i)
        if (!is_mux(t[i].name) && t[i].term != nullptr && t[i].term(ctl, arg) != 0)
            return -1;
    if (asf_global *g = asf_global_get(); g != nullptr) {
        vlmOS_free(nullptr, g->transports_started);
        g->transports_started = nullptr;
    }
    return 0;
}

int32_t sl_drv_control(asf_callctl *ctl, void *arg)
{
    return pass_to_driver(ctl, &asf_driver_ops::drv_control, ASF_DRV_E_UNSUPPORTED, arg);
}

int32_t sl_drv_inquire(asf_callctl *ctl, asf_handles_request *inq)
{
    if (inq == nullptr)
        return asf_fail(ctl, ASF_E_BADARG);
    if (inq->w0 == 1) {
        inq->pair = nullptr;
        return 0;
    }
    if (inq->w0 == 257)
        return 0;
    return pass_to_driver(ctl, &asf_driver_ops::drv_get_handles, ASF_DRV_E_UNSUPPORTED, inq);
}
