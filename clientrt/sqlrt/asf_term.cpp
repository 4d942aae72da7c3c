// Shutting down the associations of the process at detach.
#include "net/asf.h"
#include "sqlrt/sqlrt_services.h"

void sqli_asf_term()
{
    asf_callctl ctl{};
    ctl.flags = ASF_CALL_SYNC;
    ctl.timeout = -1;
    asf_request req{};
    asf_request_init(ASF_SHUTDOWN, &req);
    ASF_Call(&ctl, &req);
}
