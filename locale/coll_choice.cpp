// The comparison and transform slots of a context, chosen by its collation and code set so
// that callers reach the fastest routine that orders correctly without testing anything.
#include "coll_walk.h"
#include "zq_collate.h"

void zq_coll_choose(zq_locale *ctx)
{
    if (ctx->coll_kind == 2) {
        ctx->coll_mbscoll = _zq_thaismocoll;
        ctx->coll_mbfscoll = _vlm_zq_thaismoncoll;
        ctx->coll_mbsxfrm = _zq_thaismoxfrm;
        return;
    }
    ctx->coll_mbsxfrm = zq_full_mbsxfrm;
    ctx->coll_mbscoll = _zq_im_mbscoll;
    ctx->coll_mbfscoll = _vlm_zq_im_mbfscoll;
    if (!ctx->single_byte || ctx->coll_map == nullptr)
        return;
    bool backward = false;
    bool tables = true;
    for (int32_t p = 0; p < ctx->coll_passes; ++p) {
        backward = backward || ctx->coll_pass_flags[p] == 2;
        tables = tables && ctx->coll_byte_tabs[p] != nullptr;
    }
    bool exps = ctx->coll_exp_count > 0;
    bool elems = ctx->coll_elem_count > 0;
    if (!exps && !elems) {
        ctx->coll_mbscoll = _zq_is_mbscoll_back;
        ctx->coll_mbfscoll = _vlm_zq_is_mbfscoll_back;
        return;
    }
    // The byte paths need the tables prepared at load; a load short of memory may lack
    // them, and the general path then serves.
    if (backward || (exps && !tables) || (elems && ctx->coll_elem_starts == nullptr))
        return;
    if (exps && elems) {
        ctx->coll_mbscoll = _zq_is_mbscoll_exp_elem;
        ctx->coll_mbfscoll = _vlm_zq_is_mbfscoll_exp_elem;
    } else if (exps) {
        ctx->coll_mbscoll = _zq_is_mbscoll_exp;
        ctx->coll_mbfscoll = _vlm_zq_is_mbfscoll_exp;
    } else {
        ctx->coll_mbscoll = _zq_is_mbscoll_elem;
        ctx->coll_mbfscoll = _vlm_zq_is_mbfscoll_elem;
    }
}
