// The association layer's entry.  No association can be opened yet, so shutting them all
// down has nothing to do; every other service is refused.
#include "net/asf.h"

extern "C" VLM_API int32_t ASF_Call(asf_callctl *ctl, asf_request *req)
{
    if (ctl == nullptr || req == nullptr)
        return -1;
    ctl->status = req->service_type == ASF_SERVICE_SHUTDOWN ? 0 : -1;
    return ctl->status;
}
