// An older connect reply as a hostile server sends it; the first byte picks the request's
// option kind (1 to 11) that the reply answers.
#include "asfc_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > asfc_fuzz::input_max)
        return 0;
    int32_t option_kind = data[0] % 11 + 1;
    asfc_fuzz::received in(data + 1, size - 1);
    asfc_fuzz::decoded d;
    asf_callctl ctl{};
    int32_t rc = asfc_old_reply_codec(&ctl, option_kind, ASFC_READ, &in.buf, &d.version, &d.ci,
                                      &d.item, &d.env, &d.info, &d.df);
    asfc_fuzz::check_outcome(rc, ctl);
    if (ctl.asfcode != -406) {
        FUZZ_CHECK(d.ci != nullptr && d.item != nullptr);
        const auto *s = static_cast<const asf_connstatus *>(d.item->ptr);
        FUZZ_CHECK(s->ntexts <= ASFC_TEXTS_MAX && s->nentries <= 1);
    }
    FUZZ_CHECK(d.env == nullptr && d.version == 0);
    return 0;
}
