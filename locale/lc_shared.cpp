// The process-wide list of shared loaded locales with their reference counts, copying
// categories between contexts by reference, and releasing contexts.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lc_category.h"
#include "lc_fmt_cache.h"
#include "lc_context.h"
#include "zq_api.h"
#include "zq_context.h"

namespace {

struct shared_locale {
    char *text; // the file-name text the locale was loaded from
    zq_locale *ctx;
    int32_t refs;
    shared_locale *next;
};

// Newest first.  The caller serialises every use (the runtime holds its locale lock).
shared_locale *shared_head = nullptr;

shared_locale **find_link(const zq_locale *ctx)
{
    for (shared_locale **link = &shared_head; *link != nullptr; link = &(*link)->next)
        if ((*link)->ctx == ctx)
            return link;
    return nullptr;
}

void drop_node(shared_locale **link)
{
    shared_locale *node = *link;
    *link = node->next;
    zq_mem_free(node->text);
    zq_mem_free(node);
}

// Lets go of one use of ctx: true when no use is left (its shared node, if any, then
// unlinked) and the caller frees the context.
bool drop_reference(const zq_locale *ctx)
{
    if (shared_locale **link = find_link(ctx); link != nullptr) {
        if (--(*link)->refs > 0)
            return false;
        drop_node(link);
    }
    return true;
}

void log_release(const zq_locale *ctx)
{
    zq_diag_logf("freeing locale 0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ctx)));
}

// What a context with borrowed categories owns: its conventions members, parsed eras,
// single-byte tables and the data of categories it never received.
void release_own_parts(zq_locale *ctx)
{
    zq_free_conv_numeric(ctx);
    zq_free_conv_monetary(ctx);
    zq_free_eras(ctx->lc_time.eras, ctx->lc_time.era_count);
    ctx->lc_time.eras = nullptr;
    zq_free_byte_tables(ctx);
    for (int32_t c = ZQ_LC_CTYPE; c <= ZQ_LC_MESSAGES; ++c)
        if (ctx->cat_files[c - 2][0] == '\0')
            zq_free_category(ctx, c);
    zq_lc_changed();
    zq_mem_free(ctx);
}

bool copy_one(zq_locale *dst, zq_locale *src, int32_t category)
{
    zq_free_category(dst, category);
    switch (category) {
    case ZQ_LC_CTYPE:
        dst->ctype_map = src->ctype_map;
        dst->case_map = src->case_map;
        dst->class_count = src->class_count;
        dst->class_names = src->class_names;
        dst->case_pairs = src->case_pairs;
        // Case conversions size their output by the factor of the data they use.
        dst->case_expansion = src->case_expansion;
        break;
    case ZQ_LC_COLLATE:
        dst->coll_map = src->coll_map;
        dst->coll_passes = src->coll_passes;
        dst->coll_max_index = src->coll_max_index;
        dst->coll_exp_count = src->coll_exp_count;
        dst->coll_elem_count = src->coll_elem_count;
        dst->coll_max_weight = src->coll_max_weight;
        memcpy(dst->coll_pass_flags, src->coll_pass_flags, sizeof dst->coll_pass_flags);
        memcpy(dst->coll_weights, src->coll_weights, sizeof dst->coll_weights);
        dst->coll_expansions = src->coll_expansions;
        dst->coll_elements = src->coll_elements;
        dst->coll_mode = src->coll_mode;
        memcpy(dst->coll_byte_tabs, src->coll_byte_tabs, sizeof dst->coll_byte_tabs);
        dst->coll_elem_starts = src->coll_elem_starts;
        dst->coll_kind = src->coll_kind;
        dst->coll_ignorables = src->coll_ignorables;
        dst->coll_equivalents = src->coll_equivalents;
        // Pattern buffers are sized by the longest element of the data in use.
        dst->coll_max_chars = std::max(dst->coll_max_chars, src->coll_max_chars);
        break;
    case ZQ_LC_NUMERIC: {
        zq_lc_values &d = dst->lc_values;
        const zq_lc_values &s = src->lc_values;
        // The texts are borrowed from the source and given back when the conversion fails.
        auto take_texts = [&d](const zq_lc_values &from) {
            d.decimal_point = from.decimal_point;
            d.decimal_point_w = from.decimal_point_w;
            d.thousands_sep = from.thousands_sep;
            d.thousands_sep_w = from.thousands_sep_w;
            d.num_positive_sign = from.num_positive_sign;
            d.num_positive_sign_w = from.num_positive_sign_w;
            d.num_negative_sign = from.num_negative_sign;
            d.num_negative_sign_w = from.num_negative_sign_w;
        };
        take_texts(s);
        d.grouping = s.grouping;
        if (zq_conv_numeric(dst, src) != 0) {
            take_texts(zq_lc_values{});
            return false;
        }
        break;
    }
    case ZQ_LC_MONETARY: {
        zq_lc_values &d = dst->lc_values;
        const zq_lc_values &s = src->lc_values;
        d.int_curr_symbol = s.int_curr_symbol;
        d.int_curr_symbol_w = s.int_curr_symbol_w;
        d.currency_symbol = s.currency_symbol;
        d.currency_symbol_w = s.currency_symbol_w;
        d.mon_decimal_point = s.mon_decimal_point;
        d.mon_decimal_point_w = s.mon_decimal_point_w;
        d.mon_thousands_sep = s.mon_thousands_sep;
        d.mon_thousands_sep_w = s.mon_thousands_sep_w;
        d.mon_grouping = s.mon_grouping;
        d.positive_sign = s.positive_sign;
        d.positive_sign_w = s.positive_sign_w;
        d.negative_sign = s.negative_sign;
        d.negative_sign_w = s.negative_sign_w;
        d.int_frac_digits = s.int_frac_digits;
        d.frac_digits = s.frac_digits;
        d.p_cs_precedes = s.p_cs_precedes;
        d.p_sep_by_space = s.p_sep_by_space;
        d.n_cs_precedes = s.n_cs_precedes;
        d.n_sep_by_space = s.n_sep_by_space;
        d.p_sign_posn = s.p_sign_posn;
        d.n_sign_posn = s.n_sign_posn;
        if (zq_conv_monetary(dst, src) != 0) {
            for (char **t : {&d.int_curr_symbol, &d.currency_symbol, &d.mon_decimal_point,
                             &d.mon_thousands_sep, &d.positive_sign, &d.negative_sign})
                *t = nullptr;
            for (zq_wchar **w : {&d.int_curr_symbol_w, &d.currency_symbol_w,
                                 &d.mon_decimal_point_w, &d.mon_thousands_sep_w,
                                 &d.positive_sign_w, &d.negative_sign_w})
                *w = nullptr;
            return false;
        }
        break;
    }
    case ZQ_LC_TIME: {
        // The time record is shared, but the destination parses its own eras: the source's
        // records go with the source.
        zq_era *eras = nullptr;
        if (zq_parse_eras(src, src->lc_time.era_defs, src->lc_time.era_count, &eras, dst) != 0)
            return false;
        dst->lc_time = src->lc_time;
        dst->lc_time.eras = eras;
        break;
    }
    case ZQ_LC_MESSAGES:
        memcpy(dst->lc_values.msg_texts, src->lc_values.msg_texts,
               sizeof dst->lc_values.msg_texts);
        break;
    default:
        return false;
    }
    memcpy(dst->cs_names[category - 2], src->cs_names[category - 2], ZQ_CS_NAME_SIZE);
    memcpy(dst->cat_files[category - 2], src->cat_files[category - 2], ZQ_CAT_FILE_SIZE);
    return true;
}

} // namespace

extern "C" {

VLM_API int32_t zq_lc_load(zq_locale **out, const char *spec, const char *registry,
                           const char *dir)
{
    if (out == nullptr)
        return -1;
    if (spec == nullptr) {
        *out = zq_static_locale(ZQ_ENOFILE);
        return -1;
    }
    char fnames[ZQ_LC_FNAME_SIZE(0)];
    // A specification that does not convert is taken as the file text itself; the
    // conversion reports to no context.
    const char *text =
        zq_lc_spec2lc_fname(nullptr, spec, fnames, registry, nullptr) == 0 ? fnames : spec;
    for (shared_locale *n = shared_head; n != nullptr; n = n->next) {
        if (strcmp(n->text, text) == 0) {
            ++n->refs;
            *out = n->ctx;
            return 0;
        }
    }
    zq_locale *ctx = nullptr;
    if (zq_create_null_locale_4(&ctx) != 0) {
        *out = ctx;
        return -1;
    }
    *out = ctx;
    zq_destroystring(zq_set_categories(ctx, ZQ_LC_ALL, text, dir));
    int32_t *word = _zq_ext_errno(ctx);
    if (word != nullptr && *word != 0)
        return -1;
    auto *node = static_cast<shared_locale *>(zq_mem_alloc(sizeof(shared_locale)));
    size_t len = strlen(text);
    char *copy = node != nullptr ? static_cast<char *>(zq_mem_alloc(len + 1)) : nullptr;
    if (copy == nullptr) {
        zq_mem_free(node);
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    memcpy(copy, text, len + 1);
    *node = shared_locale{copy, ctx, 1, shared_head};
    shared_head = node;
    return 0;
}

VLM_API void zq_lc_unload(zq_locale *ctx)
{
    if (ctx == nullptr || zq_is_static_locale(ctx) || !drop_reference(ctx))
        return;
    log_release(ctx);
    zq_release_locale(ctx);
}

VLM_API void zq_free_nonshared_loc(zq_locale *ctx)
{
    if (ctx == nullptr || zq_is_static_locale(ctx) || !drop_reference(ctx))
        return;
    release_own_parts(ctx);
}

VLM_API int32_t zq_copy_cat(zq_locale *dst, zq_locale *src, int32_t category)
{
    if (dst == nullptr || src == nullptr || zq_is_static_locale(dst) || zq_is_static_locale(src)) {
        zq_set_error(dst, ZQ_ENULL);
        return -1;
    }
    if (category < ZQ_LC_ALL || category > ZQ_LC_MESSAGES) {
        zq_set_error(dst, ZQ_EBADARG);
        return -1;
    }
    int32_t first = category == ZQ_LC_ALL ? ZQ_LC_CTYPE : category;
    int32_t last = category == ZQ_LC_ALL ? ZQ_LC_MESSAGES : category;
    for (int32_t c = first; c <= last; ++c) {
        if (src->cat_files[c - 2][0] == '\0' || src->cs_names[c - 2][0] == '\0') {
            zq_set_error(dst, ZQ_ENOSRCCAT);
            return -1;
        }
        if (dst->cat_files[c - 2][0] != '\0' || dst->cs_names[c - 2][0] != '\0') {
            zq_set_error(dst, ZQ_EDSTCAT);
            return -1;
        }
    }
    for (int32_t c = first; c <= last; ++c) {
        if (!copy_one(dst, src, c)) {
            // A failed copy has let go of what it borrowed; the category becomes null.
            zq_make_null_category(dst, c);
            zq_set_error(dst, ZQ_ENOMEM);
            return -1;
        }
    }
    zq_prep_flags(dst);
    zq_check_codesets(dst);
    zq_widen_names(dst);
    zq_lc_changed();
    return 0;
}

} // extern "C"
