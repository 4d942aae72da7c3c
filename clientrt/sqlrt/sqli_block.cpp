// The thread's SQL block: creation, initial values, per-thread settings and release.
#include "sqlrt/sqli_diag.h"

#include "core/cfg_getenv.h"
#include "core/strhash.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_clientfile.h"
#include "sqlrt/sqli_cur7.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_mt_state.h"
#include "sqlrt/sqli_reassoc.h"

#include <cstring>

namespace {

// Takes a thread's SQL block from allocation to release. The calls build on each other:
// sqli_block_alloc gives a zeroed block tied to its root, sqli_block_init resets the flags and
// allocates the status areas, and sqli_block_apply_settings then turns named settings into flag
// bits, which a later init would wipe out. sqli_block_free releases the block together with what
// hangs on it.
constexpr int32_t sqlca_size = 116;
constexpr int32_t sqlstate_size = 6;
static_assert(sizeof(sqlca_s) == sqlca_size, "the sqlca keeps its 116-byte layout");

// Settings read once per thread when its SQL block is made.
struct sqli_flag_setting {
    const char *name;
    void (*apply)(sqlitcb *s, const char *value);
};

const sqli_flag_setting sqli_flag_settings[] = {
    {"VLM_AUTOFREE",
     [](sqlitcb *s, const char *v) {
         if (v == nullptr)
             return;
         // The two bits exclude each other: "1" sets the first and clears the second, "0" does the
         // reverse. Other text changes neither, so after init both stay clear.
         if (std::strcmp(v, "1") == 0)
             s->flags = static_cast<uint16_t>((s->flags | SQLI_FLAG_AUTOFREE) & ~SQLI_FLAG_AUTOFREE_OFF);
         else if (std::strcmp(v, "0") == 0)
             s->flags = static_cast<uint16_t>((s->flags | SQLI_FLAG_AUTOFREE_OFF) & ~SQLI_FLAG_AUTOFREE);
     }},
    {"VLM_DEFERRED_PREPARE",
     [](sqlitcb *s, const char *v) {
         // Cleared first, so a missing value or anything but "1", such as "yes", leaves the bit
         // off.
         s->flags = static_cast<uint16_t>(s->flags & ~SQLI_FLAG_DEFPREP);
         if (v != nullptr && std::strcmp(v, "1") == 0)
             s->flags |= SQLI_FLAG_DEFPREP;
     }},
    {"BLANK_STRINGS_NOT_NULL",
     [](sqlitcb *s, const char *v) {
         // Presence alone counts: even "0" sets the bit.
         if (v != nullptr)
             s->flags |= SQLI_FLAG_BLANK_NOT_NULL;
     }},
};

} // namespace

sqlitcb *sqli_block_alloc(alltcb *root)
{
    auto *s = static_cast<sqlitcb *>(crtv_zalloc(sizeof(sqlitcb)));
    if (s != nullptr) {
        s->back = root;
        s->cfile_fd = -1;   // never descriptor 0: no client file is open
        s->xa_xid.format = -1;   // no transaction branch is current
        s->xa_rmid = -1;
    }
    return s;
}

bool sqli_block_init(sqlitcb *s)
{
    sqli_status_recorders_install();
    sqli_reply_handlers_install();
    s->cur_conn = nullptr;
    s->flags = 0;
    s->w16 = 1;
    s->w624 = -1;
    s->w628 = -1;
    s->w1484 = -1;
    s->sqlca = static_cast<sqlca_s *>(crtv_zalloc(sqlca_size));
    s->sqlcode = static_cast<int32_t *>(crtv_zalloc(sizeof(int32_t)));
    s->sqlstate = static_cast<char *>(crtv_zalloc(sqlstate_size));
    // One failed allocation fails the init; the areas that were obtained stay in the block for
    // sqli_block_free to release.
    return s->sqlca != nullptr && s->sqlcode != nullptr && s->sqlstate != nullptr;
}

void sqli_block_apply_settings(sqlitcb *s)
{
    for (const auto &setting : sqli_flag_settings)
        setting.apply(s, vlm_getenv(setting.name));
}

alltcb *sqli_block_root(const sqlitcb *s) { return s != nullptr ? s->back : nullptr; }

bool sqli_block_recording(const sqlitcb *s) { return s->start_guard != 0; }

void sqli_block_record_start_error(sqlitcb *s, int32_t err)
{
    // Raised just for the length of the _iqseterr call, so that code reached from it can ask
    // sqli_block_recording whether a start error is being recorded.
    s->start_guard = 1;
    _iqseterr(err);
    s->start_guard = 0;
}

void sqli_block_free(sqlitcb *s)
{
    if (s == nullptr)
        return;
    crtv_free_if(s->sqlca);
    crtv_free_if(s->sqlcode);
    crtv_free_if(s->sqlstate);
    crtv_free_if(s->scratch);
    crtv_free_if(s->blob_chunk);
    crtv_free_if(s->blob_conv);
    sqli_conv_spares_free(s);
    crtv_free_if(s->helper7_in.sqlvar);
    crtv_free_if(s->helper7_out.sqlvar);
    sqli_diag_free(s);
    sqli_desc_table_free(s);
    sqli_mt_state_free(s);
    sqli_reassoc_forget(s);
    sqli_file_close(s);
    strhash_free(s->lo_cache);
    // The block goes last, because the releases above still read their pointers and the file
    // descriptor from it.
    crtv_free(s);
}
