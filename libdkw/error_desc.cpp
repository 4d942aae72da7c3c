// Error descriptors and transaction-transition descriptors: the accessors of the payloads
// that error and transaction events carry.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Serves callbacks that receive error and transaction events. The error functions that read a
// descriptor first have vlm_checkp test its DKW_ERROR_DESC tag and give -1, null or nothing when
// that fails, while the transition functions test only for null. A descriptor made for a dispatch
// has is_copy 0 and is freed when the callback returns, so code that needs it later takes
// tq_error_desc_copy and ends that with tq_error_desc_destroy.
const char *text_of(const tq_error_desc *d) { return d->error_text != nullptr ? d->error_text : "no error"; }

// Copies at most len bytes with a terminator in the last; nothing for a length below 1.
bool copy_out(const char *text, char *buf, long len)
{
    if (buf == nullptr || len < 1)
        return false;
    // Longer text is cut: with len 6, "no error" arrives as "no er", since the sixth byte becomes
    // the terminator.
    std::strncpy(buf, text, static_cast<size_t>(len));
    buf[len - 1] = '\0';
    return true;
}

} // namespace

extern "C" {

VLM_API void tq_errmsg(tq_error_desc *desc, char *buf, long len)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0)
        return;
    copy_out(text_of(desc), buf, len);
}

VLM_API char *tq_error_text(tq_error_desc *desc)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0)
        return nullptr;
    // The pointer is the descriptor's own text or a literal, so the caller must neither write to
    // it nor free it.
    return const_cast<char *>(text_of(desc));
}

VLM_API int32_t tq_error_sqlcode(tq_error_desc *desc, long *code)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0 || vlm_validp(code) != 0)
        return -1;
    *code = desc->error_code;
    return 0;
}

VLM_API int32_t tq_error_level(tq_error_desc *desc)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0)
        return -1;
    return desc->error_level;
}

VLM_API int32_t tq_error_sql_state(tq_error_desc *desc, char *buf, long len)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0)
        return -1;
    return copy_out(desc->sqlstate, buf, len) ? 0 : -1;
}

VLM_API tq_error_desc *tq_error_desc_copy(tq_error_desc *desc)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0)
        return nullptr;
    auto *copy = static_cast<tq_error_desc *>(vlm_clstalloc(sizeof(tq_error_desc), DKW_ERROR_DESC));
    char *text = desc->error_text != nullptr ? vlm_strdup(desc->error_text) : nullptr;
    // A null text is a failure only if the source had one to duplicate.
    if (copy == nullptr || (desc->error_text != nullptr && text == nullptr)) {
        std::free(text);
        if (copy != nullptr)
            vlm_clstfree(copy, DKW_ERROR_DESC);
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    // The struct assignment overwrites the new block's magic, so it is saved here and put back.
    const uint32_t magic = copy->magic;
    *copy = *desc;
    copy->magic = magic;
    // The copy needs its own text, because the source's is freed after the callback.
    copy->error_text = text;
    copy->is_copy = 1;
    return copy;
}

VLM_API int32_t tq_error_desc_destroy(tq_error_desc *desc)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0)
        return -1;
    // A descriptor still in dispatch is left alone with 0; vlm_do_dispatch frees it itself.
    if (desc->is_copy != 1)
        return 0;
    std::free(desc->error_text);
    desc->error_text = nullptr;
    vlm_clstfree(desc, DKW_ERROR_DESC);
    return 0;
}

VLM_API int32_t tq_error_desc_is_copy(tq_error_desc *desc)
{
    if (vlm_checkp(desc, DKW_ERROR_DESC) != 0)
        return -1;
    return desc->is_copy;
}

VLM_API tq_error_desc *tq_error_desc_next(tq_error_desc *)
{
    vlm_client_error(nullptr, TQ_LIB_NOIMP, -7568);
    return nullptr;
}

VLM_API int32_t tq_error_desc_finish(tq_error_desc *)
{
    vlm_client_error(nullptr, TQ_LIB_NOIMP, -7568);
    return -1;
}

VLM_API int32_t tq_db_error_raise(tq_connection *, const char *, const char *, ...) { return -1; }

VLM_API int32_t tq_xact_state(tq_transition_desc *desc) { return desc != nullptr ? desc->xc_event : -1; }

VLM_API void tq_xact_levels(tq_transition_desc *desc, int32_t *old_level, int32_t *new_level)
{
    if (desc == nullptr)
        return;
    if (old_level != nullptr)
        *old_level = desc->xc_old_level;
    if (new_level != nullptr)
        *new_level = desc->xc_new_level;
}

VLM_API int32_t tq_transition_type(tq_transition_desc *desc)
{
    if (desc == nullptr)
        return -1;
    // An event of 3 gives -1 here, while tq_xact_state returns it unchanged.
    return desc->xc_event >= 0 && desc->xc_event <= 2 ? desc->xc_event : -1;
}

} // extern "C"
