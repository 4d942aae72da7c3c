// The thread's cache of smart-large-object routine handles.
#ifndef CLIENTRT_COMPLEX_LO_CACHE_H
#define CLIENTRT_COMPLEX_LO_CACHE_H

#include "core/layer_services.h"
#include "sqlrt/wire/sqlitcb.h"

#endif
