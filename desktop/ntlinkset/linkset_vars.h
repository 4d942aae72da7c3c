// The environment variables the Environment page edits, in list order: the number of each
// name in linksetrgres, the block field, and the edit rule of the value combo box (read-only,
// the text limit, the values offered, each followed by a semicolon).  The settings files key
// their environment by the same names.
#ifndef NTLINKSET_LINKSET_VARS_H
#define NTLINKSET_LINKSET_VARS_H

#include "inetlogin.h"

#include <cstdint>

namespace linkset {

enum class var_kind : int32_t {
    text,           // a NUL-terminated field, cut to the limit
    yes_no_byte,    // one byte, y or n, no terminator (DBANSIWARN)
    yes_no,         // y or n and a NUL (DELIMIDENT)
    client_locale,  // the text behind the block
    db_locale,
    server_names,   // text; the combo offers the live server names
};

struct variable {
    uint32_t number;
    var_kind kind;
    char *(*field)(inetlogin &b);   // null for the two locale texts
    bool read_only;
    int32_t limit;                  // 0: none
    const char *values;             // "a;b;" or null
};

#define LINKSET_FIELD(f) [](inetlogin &b) { return &b.f[0]; }

inline constexpr variable variables[] = {
    {44, var_kind::text, LINKSET_FIELD(cc8bitlevel), true, 1, "0;1;2;3;"},
    {16, var_kind::client_locale, nullptr, false, 0, nullptr},
    {31, var_kind::text, LINKSET_FIELD(collchar), false, 2, nullptr},
    {17, var_kind::text, LINKSET_FIELD(velmortaconretry), false, 3, nullptr},
    {18, var_kind::text, LINKSET_FIELD(velmortacontime), false, 3, nullptr},
    {15, var_kind::db_locale, nullptr, false, 0, nullptr},
    {9, var_kind::yes_no_byte, [](inetlogin &b) { return &b.dbansiwarn; }, true, 1, "n;y;"},
    {10, var_kind::text, LINKSET_FIELD(dbdate), false, 255, nullptr},
    {11, var_kind::text, LINKSET_FIELD(dblang), false, 18, nullptr},
    {12, var_kind::text, LINKSET_FIELD(dbmoney), false, 18, nullptr},
    {30, var_kind::text, LINKSET_FIELD(dbnls), false, 2, "0;1;2;"},
    {13, var_kind::text, LINKSET_FIELD(dbpath), false, 128, nullptr},
    {14, var_kind::text, LINKSET_FIELD(dbtemp), false, 80, nullptr},
    {38, var_kind::text, LINKSET_FIELD(dbtime), false, 80, nullptr},
    {26, var_kind::yes_no, LINKSET_FIELD(delimident), true, 1, "n;y;"},
    {45, var_kind::text, LINKSET_FIELD(tarnmf), false, 1, nullptr},
    {43, var_kind::text, LINKSET_FIELD(fet_buf_size), false, 5, nullptr},
    {47, var_kind::text, LINKSET_FIELD(zq_date), false, 128, nullptr},
    {48, var_kind::text, LINKSET_FIELD(zq_datetime), false, 128, nullptr},
    {3, var_kind::text, LINKSET_FIELD(velmortadir), false, 254, nullptr},
    {4, var_kind::server_names, LINKSET_FIELD(velmortaserver), false, 128, nullptr},
    {39, var_kind::text, LINKSET_FIELD(velmortasqlhosts), false, 254, nullptr},
    {32, var_kind::text, LINKSET_FIELD(lang), false, 80, nullptr},
    {33, var_kind::text, LINKSET_FIELD(lc_collate), false, 80, nullptr},
    {34, var_kind::text, LINKSET_FIELD(lc_ctype), false, 80, nullptr},
    {35, var_kind::text, LINKSET_FIELD(lc_monetary), false, 80, nullptr},
    {36, var_kind::text, LINKSET_FIELD(lc_numeric), false, 80, nullptr},
    {37, var_kind::text, LINKSET_FIELD(lc_time), false, 80, nullptr},
    {51, var_kind::text, LINKSET_FIELD(dbalsbc), true, 1, "0;1;"},
    {52, var_kind::text, LINKSET_FIELD(dbapicode), false, 23, nullptr},
    {53, var_kind::text, LINKSET_FIELD(dbasciibc), true, 1, "0;1;"},
    {54, var_kind::text, LINKSET_FIELD(dbcentury), true, 1, "P;R;C;F;"},
    {55, var_kind::text, LINKSET_FIELD(dbcodeset), false, 23, nullptr},
    {56, var_kind::text, LINKSET_FIELD(dbconnect), true, 1, "1;3;"},
    {57, var_kind::text, LINKSET_FIELD(dbcsconv), false, 8, nullptr},
    {58, var_kind::text, LINKSET_FIELD(dbcsoverride), true, 1, "0;1;"},
    {59, var_kind::text, LINKSET_FIELD(dbcswidth), false, 11, nullptr},
    {60, var_kind::text, LINKSET_FIELD(dbfltmask), false, 3, nullptr},
    {61, var_kind::text, LINKSET_FIELD(dbmoneyscale), false, 5, nullptr},
    {62, var_kind::text, LINKSET_FIELD(dbss2), false, 4, nullptr},
    {63, var_kind::text, LINKSET_FIELD(dbss3), false, 4, nullptr},
    {66, var_kind::text, LINKSET_FIELD(vlm_autofree), false, 1, nullptr},
    {67, var_kind::text, LINKSET_FIELD(vlm_deferred_prepare), false, 1, nullptr},
    {64, var_kind::text, LINKSET_FIELD(optofc), false, 1, nullptr},
    {65, var_kind::text, LINKSET_FIELD(optmsg), false, 1, nullptr},
    {68, var_kind::text, LINKSET_FIELD(nodefdac), false, 3, nullptr},
    {80, var_kind::text, LINKSET_FIELD(vlm_use_prec_16), true, 1, "1;"},
    {81, var_kind::text, LINKSET_FIELD(nozeromdy), true, 1, "1;"},
};

#undef LINKSET_FIELD

inline constexpr int32_t variable_count = static_cast<int32_t>(sizeof variables / sizeof variables[0]);

} // namespace linkset

#endif
