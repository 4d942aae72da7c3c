// A run of tagged fields as a hostile peer sends it.  A run read whole leaves the position
// on its end tag inside the bytes, and what it built writes back and reads again the same.
#include "asfc_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > asfc_fuzz::input_max)
        return 0;
    asfc_fuzz::received in(data, size);
    asfc_fuzz::decoded d;
    asf_callctl ctl{};
    auto *pos = reinterpret_cast<unsigned char *>(in.buf.p);
    int32_t used = 0, cap = in.buf.size;
    int32_t rc = asfc_tags_codec(&ctl, ASFC_READ, &pos, &used, &cap, &d.item, &d.env, &d.info);
    asfc_fuzz::check_outcome(rc, ctl);
    FUZZ_CHECK(ctl.asfcode != ASF_REFUSED);
    if (rc != 0)
        return 0;
    FUZZ_CHECK(used >= 0 && used + 2 <= cap);
    FUZZ_CHECK(pos[0] == 0 && pos[1] == ASFC_TAG_END);

    std::vector<unsigned char> again(size + 1024);
    unsigned char *wpos = again.data();
    int32_t wused = 0, wcap = static_cast<int32_t>(again.size()) - 2;
    if (asfc_tags_codec(&ctl, ASFC_WRITE, &wpos, &wused, &wcap, &d.item, &d.env, &d.info) != 0)
        return 0;   // a field over what a writer sends (a text of 32767 bytes and its NUL)
    wpos[0] = 0;
    wpos[1] = ASFC_TAG_END;
    asfc_fuzz::decoded e;
    unsigned char *rpos = again.data();
    int32_t rused = 0, rcap = wused + 2;
    FUZZ_CHECK(asfc_tags_codec(&ctl, ASFC_READ, &rpos, &rused, &rcap, &e.item, &e.env, &e.info) == 0);
    FUZZ_CHECK(rused == wused);
    FUZZ_CHECK((d.item == nullptr) == (e.item == nullptr));
    FUZZ_CHECK(d.item == nullptr || d.item->kind == e.item->kind);
    FUZZ_CHECK((d.env != nullptr && d.env->count > 0) == (e.env != nullptr));
    return 0;
}
