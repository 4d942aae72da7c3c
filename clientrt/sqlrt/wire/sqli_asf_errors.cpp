// An association-layer failure recorded in the calling thread's sqlca, for the buffered
// I/O and every other caller of the association layer.
#include "sqlrt/wire/sqli_conn_block.h"

#include "core/tcb.h"

#include <cstring>

namespace {

// The part of the association's error text that the sqlca keeps.
constexpr size_t sqlerrm_kept = 71;

} // namespace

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
