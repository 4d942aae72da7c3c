// What the two pipe transports share inside their drivers: the error cell and the recording
// of a failure, the endpoint's release, the return of a taken buffer, and the wait for a
// readable handle within a call's time limit.
#ifndef CLIENTRT_NET_DRV_PIPE_COMMON_H
#define CLIENTRT_NET_DRV_PIPE_COMMON_H

#include <cstdint>

#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "platform/resolver.h"
#include "platform/sockets.h"

namespace drv_pipe_common {

inline int &err() { return *crtv_errno(); }

// Sets errno to OSERR and records CODE with it in the call block.
inline void record(asf_callctl *ctl, int32_t code, int32_t oserr)
{
    err() = oserr;
    asf_seterr(ctl, code, oserr);
}

inline void set_notable(asf_callctl *ctl)
{
    if (ctl != nullptr)
        ctl->asfcode = ASF_DRV_E_NOTABLE;
}

inline void drop_endpoint(asf_drvctx *drv)
{
    vlmOS_free(nullptr, drv->endpoint);
    drv->endpoint = nullptr;
}

// Puts a buffer taken from the association back, unless it is one of the caller's own.
inline void park_back(asf_assoc *a, int32_t flags, rscbufctl *r)
{
    if (r != nullptr && r->type != -2)
        asf_assoc_buf_park(a, flags, r);
}

// Waits for the handle FD to be readable within the call block's time limit (none when
// negative).  0 ready, -1 expired or failed.
inline int32_t wait_readable(int32_t fd, const asf_callctl *ctl)
{
    if (ctl->timeout < 0)
        return 0;
    for (;;) {
        int32_t rev = 0;
        int32_t r = asf_wait.poll(fd, PLAT_POLL_IN, ctl->timeout, &rev);
        if (r > 0)
            return 0;
        if (r < 0 && plat_wsa_get_last_error() == PLAT_WSAEINTR)
            continue;
        return -1;
    }
}

} // namespace drv_pipe_common

#endif
