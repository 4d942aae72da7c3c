// Handing the associations of this process to a program it starts, and taking them over in
// that program: the process settings and each kind's single association travel in pipes
// whose read ends the started program inherits, named by ASF_G, ASF_S, ASF_C and ASF_L.
#ifndef CLIENTRT_NET_ASF_HANDOVER_H
#define CLIENTRT_NET_ASF_HANDOVER_H

#include <cstdint>

#include "net/asf_assoc.h"

constexpr int32_t ASF_E_INHERIT = -25597;
constexpr int32_t ASF_E_NOTSINGLE = -25548;

// The hand-over buffer of one association, its header and the process-settings record.
constexpr int32_t ASF_HANDOVER_SIZE = 2056;
constexpr int32_t ASF_HANDOVER_HEADER = 28;
constexpr int32_t ASF_HANDOVER_GLOBAL = 28;
// The room of each pipe.
constexpr unsigned int ASF_HANDOVER_PIPE = 4096;

// The variable of a kind (1 client, 2 server, 3 listener), or null.
const char *asf_handover_name(int32_t kind);

// Writes used bytes of data into a new pipe and publishes its read end as "name=fd" in the
// environment; with export_to, keeps it in that association instead and writes the number
// into text (12 bytes).  0, or -1 with asfcode -25597 (-25546 when export_to is gone).
int32_t asf_handover_pipe(asf_callctl *ctl, const char *name, const char *data, int32_t used,
                          asf_assoc *export_to, char *text);
// ASF_G from the process block.  0 or -1.
int32_t asf_handover_global(asf_callctl *ctl);
// The single association of a kind: packed, published, then aborted here.  Nothing when
// the kind has none.  0 or -1 (-25546, -25548, -406, -25597 or the save's code); after a
// failure the association goes on working here as before.
int32_t asf_handover_assoc(int32_t kind, asf_callctl *ctl);
// Takes over ASF_G (unset: nothing).  0 or -1 with -25597.
int32_t asf_inherit_global(asf_callctl *ctl);
// Takes over the association of a kind named by its variable into the kind's result slot of
// the init parameters; skipped when the kind's status pointer is null or the variable unset
// or empty.  0 or -1.
int32_t asf_inherit_assoc(int32_t kind, asf_callctl *ctl, asf_init_params *params);
// Packs the call block's association like a hand-over into a pipe whose read end the
// association keeps (closed by its abort); *text becomes a new 12-byte buffer with the
// descriptor's number.  The association stays open here.  0 or -1.
int32_t asf_assoc_export_one(asf_callctl *ctl, char **text);

// The steps of ASF_SHUTDOWN with the hand-over flag (ASF_G, then the server, client and
// listener) and of ASF_INIT taking over (ASF_G, then the server, listener and client); each
// stops at the first failure.  0 or -1.
int32_t asf_handover_all(asf_callctl *ctl);
int32_t asf_inherit_all(asf_callctl *ctl, asf_init_params *params);

#endif
