// The SQL runtime's own view of the services it gives start-up and shutdown.
#ifndef CLIENTRT_SQLRT_SQLRT_SERVICES_H
#define CLIENTRT_SQLRT_SQLRT_SERVICES_H

#include "core/layer_services.h"
#include "sqlrt/wire/sqlitcb.h"

#endif
