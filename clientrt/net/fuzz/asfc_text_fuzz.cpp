// A text-form connect request as a hostile client sends it to a listener.  A request read
// whole gives the connection information, and an options item unless a tag-101 block in
// the section carried the request without one.
#include "asfc_fuzz.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > asfc_fuzz::input_max)
        return 0;
    asfc_fuzz::received in(data, size);
    asfc_fuzz::decoded d;
    asf_callctl ctl{};
    int32_t rc = asfc_text_codec(&ctl, ASFC_READ, &in.buf, &d.version, &d.ci, &d.item, &d.env,
                                 &d.info, &d.df);
    asfc_fuzz::check_outcome(rc, ctl);
    FUZZ_CHECK(ctl.asfcode != ASF_REFUSED);
    if (rc == 0) {
        FUZZ_CHECK(d.ci != nullptr);
        FUZZ_CHECK(d.item != nullptr || std::strstr(in.bytes.data(), ":AG") != nullptr);
        FUZZ_CHECK(d.ci->service[ASFC_SERVICE_SIZE - 1] == '\0');
        FUZZ_CHECK(d.env == nullptr || d.env->count > 0);
    }
    return 0;
}
