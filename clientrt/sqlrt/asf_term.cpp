// Shutting down the associations of the process at detach.
#include "net/asf.h"
#include "sqlrt/sqlrt_services.h"

void sqli_asf_term()
{
    asf_callctl ctl{};
    asf_request req{};
    req.service_type = ASF_SERVICE_SHUTDOWN;
    ASF_Call(&ctl, &req);
}
