// The settings that the editor also reads and writes as values of their own beside the block,
// in their order, with the room each is read into.
#ifndef NTLINKSET_LINKSET_SEPARATE_H
#define NTLINKSET_LINKSET_SEPARATE_H

#include "inetlogin.h"

#include <cstdint>

namespace linkset {

struct separate_value {
    const char *name;
    char *(*field)(inetlogin &b);
    uint32_t bytes;
};

inline constexpr separate_value separate_values[] = {
    {"DBDATE", [](inetlogin &b) { return b.dbdate; }, 256},
    {"VELMORTASERVER", [](inetlogin &b) { return b.velmortaserver; }, 129},
    {"VLM_AUTOFREE", [](inetlogin &b) { return b.vlm_autofree; }, 2},
    {"VLM_DEFERRED_PREPARE", [](inetlogin &b) { return b.vlm_deferred_prepare; }, 2},
    {"OPTOFC", [](inetlogin &b) { return b.optofc; }, 2},
    {"OPTMSG", [](inetlogin &b) { return b.optmsg; }, 2},
    {"NODEFDAC", [](inetlogin &b) { return b.nodefdac; }, 4},
    {"VLM_USE_PREC_16", [](inetlogin &b) { return b.vlm_use_prec_16; }, 2},
    {"VLM_NOZEROMDY", [](inetlogin &b) { return b.nozeromdy; }, 2},
};

// The stored scope setting, and its room in the block.
inline constexpr char scope_setting[] = "DEFAULT_USER_SETTING";
inline constexpr uint32_t scope_bytes = 3;

} // namespace linkset

#endif
