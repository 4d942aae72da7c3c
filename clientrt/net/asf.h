// The association layer's call interface.
#ifndef CLIENTRT_NET_ASF_H
#define CLIENTRT_NET_ASF_H

#include <cstdint>

#include "sqliapi.h"

// Service 13: shut down every association of the process, synchronously.
constexpr int32_t ASF_SERVICE_SHUTDOWN = 13;

struct asf_callctl {
    int32_t status;
};

struct asf_request {
    int32_t service_type;
};

extern "C" {
// Performs one service request; its status (0 success).
VLM_API int32_t ASF_Call(asf_callctl *ctl, asf_request *req);
}

#endif
