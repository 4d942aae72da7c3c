// The protocol layer's part of an association handed over from another process, read from
// the hand-over record: the first byte picks the association's kind (client, server,
// listener), the rest is the record from its connect records on: the peer's connection
// information with the kind's items and environment list, its identity and the connect
// state.  The session layer below is a stub that takes nothing more from the record, so no
// descriptor named by the input is ever touched.
#define ASFC_FUZZ_OWN_INIT
#include "asfc_fuzz.h"

#include <cstring>

#include "net/asf_assoc.h"
#include "net/asf_pack.h"
#include "net/sqli_svc.h"

namespace {

int32_t ok(asf_callctl *) { return 0; }
int32_t s_listen(asf_callctl *c, asf_conn_request *, const sl_listen_params *) { return ok(c); }
int32_t s_connect(asf_callctl *c, int32_t, asf_conn_request *, int32_t, const sl_bytes *, sl_bytes *,
                  asf_assoc *)
{
    return ok(c);
}
int32_t s_accept(asf_callctl *c, asf_assoc *, sl_bytes *, asf_addr_desc **) { return ok(c); }
int32_t s_respond(asf_callctl *c, int32_t, int32_t, const sl_bytes *) { return ok(c); }
int32_t s_send(asf_callctl *c, rscbufctl *) { return ok(c); }
int32_t s_receive(asf_callctl *c, rscbufctl **) { return ok(c); }
int32_t s_close(asf_callctl *c, int32_t, rscbufctl *) { return ok(c); }
int32_t s_arg(asf_callctl *c, void *) { return ok(c); }
int32_t s_inquire(asf_callctl *c, sl_inquiry *) { return ok(c); }
int32_t s_pack(asf_callctl *c, asf_pack *) { return ok(c); }
int32_t s_dconnect(asf_callctl *c, asf_conn_request *) { return ok(c); }
int32_t s_dlisten(asf_callctl *c, asf_conn_request *, int32_t) { return ok(c); }
int32_t s_daccept(asf_callctl *c, asf_assoc *, asf_addr_desc **) { return ok(c); }
int32_t s_dclose(asf_callctl *c, int32_t) { return ok(c); }
void s_pause(int32_t) {}

const asfc_lower stub{s_listen, s_connect, s_accept, s_respond, s_send,     s_receive,
                      s_close,  s_arg,     s_inquire, s_pack,   s_pack,     s_dconnect,
                      s_dlisten, s_daccept, s_send,   s_receive, s_dclose,  s_pause};

alignas(8) char area[0x10000];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    asfc_fuzz::start();
    asf_callctl c{};
    asfc_init(&c);
    asfc_lower_set(&stub);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size - 1 > sizeof area)
        return 0;
    const int32_t kind = data[0] % 3 + 1;
    std::memcpy(area, data + 1, size - 1);
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    asf_assoc *a = asf_assoc_new(&c, kind, nullptr);
    FUZZ_CHECK(a != nullptr);
    c.ascid = a;
    asf_pack *pk = asf_pack_new(0, 0, area, static_cast<int32_t>(size - 1));
    if (pk != nullptr) {
        int32_t rc = sqli_assoc_restore(&c, &a->st, pk);
        FUZZ_CHECK((rc == 0) == (c.asfcode == 0));
        FUZZ_CHECK(c.errstr[0] == '\0');
        asf_pack_free(pk);
    }
    asf_callctl r = c;
    sqli_svc_release(&r, &a->st, ASF_ASSOCABORT, nullptr);
    FUZZ_CHECK(asf_assoc_free(a) == 0);
    return 0;
}
