// A binary connect request or reply as a hostile peer sends it: the listener's and the
// client's reading of the marker, the tag-101 block and the end tag.
#include "asfc_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > asfc_fuzz::input_max)
        return 0;
    {
        asfc_fuzz::received in(data, size);
        asfc_fuzz::decoded d;
        asf_callctl ctl{};
        int32_t form = 0;
        int32_t rc = asfc_request_read(&ctl, &in.buf, &d.version, &d.ci, &d.item, &d.env, &d.info,
                                       &d.df, &form);
        asfc_fuzz::check_outcome(rc, ctl);
        FUZZ_CHECK(form == ASFC_FORM_TEXT || form == ASFC_FORM_BINARY);
        if (rc == 0)
            FUZZ_CHECK(d.ci != nullptr);
    }
    {
        asfc_fuzz::received in(data, size);
        asfc_fuzz::decoded d;
        asf_callctl ctl{};
        int32_t marker = -1;
        int32_t rc = asfc_reply_read(&ctl, 2, &in.buf, &d.version, &d.ci, &d.item, &d.env, &d.info,
                                     &d.df, &marker);
        asfc_fuzz::check_outcome(rc, ctl);
        FUZZ_CHECK(marker == 0 || marker == 100 || marker == 110 || marker == 111);
        if (rc == 0 || ctl.asfcode == ASF_REFUSED)
            FUZZ_CHECK(d.ci != nullptr);
    }
    return 0;
}
