// The connection services that the field I/O and the version exchange call, in the form
// this runtime has them: there is no connection table yet, so a dropped connection stays
// with whoever made it, and no connect can be carried out.
#include "sqlrt/sqli_conn.h"

#include "core/tcb.h"
#include "sqlrt/sqli_io.h"

#include <cstring>

namespace {

constexpr size_t sqlerrm_kept = 71;
constexpr int32_t abort_at_once = 0x8000;

} // namespace

int32_t sqli_conn_drop(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return s->sqlcode != nullptr ? *s->sqlcode : -1;
    if (sqli_iobuf *io = c->iobuf; io != nullptr && io->io_call.ascid != nullptr) {
        asf_request req;
        asf_request_init(ASF_ASSOCABORT, &req);
        req.u.abort.close_flags = abort_at_once;
        asf_callctl ctl = io->io_call;
        ctl.timeout = -1;
        ASF_Call(&ctl, &req);
        io->io_call.ascid = nullptr;
        io->io_wbroken = 1;
        io->io_wspace = 0;
        io->io_rcount = 0;
    }
    c->assoc_status[0] = 1;
    s->req_active = 0;
    s->cur_conn = nullptr;
    return s->sqlcode != nullptr ? *s->sqlcode : -1;
}

int32_t sqli_connect_open_tcb(int32_t, int32_t, const char *, const char *, void *, int32_t, alltcb *t)
{
    // The association layer has no open to carry the request out.
    _iqseterr_tcb(ASF_E_NOTINIT, t);
    return ASF_E_NOTINIT;
}

void sqli_seterr_asf(int32_t asfcode, int32_t oserr, const char *errstr)
{
    sqlitcb *s = peek_sqlitcb();
    if (s == nullptr)
        return;
    _iqseterr_tcb(asfcode, s->back);
    if (sqlca_s *ca = s->sqlca; ca != nullptr) {
        ca->sqlerrd[1] = oserr;
        const size_t n = errstr != nullptr ? strnlen(errstr, sqlerrm_kept) : 0;
        std::memcpy(ca->sqlerrm, errstr != nullptr ? errstr : "", n);
        ca->sqlerrm[n] = '\0';
    }
}
