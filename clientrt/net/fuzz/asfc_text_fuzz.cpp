// A text-form connect request as a hostile client sends it to a listener.  A request read
// whole gives the connection information, and an options item unless a tag-101 block in
// the section carried the request without one.
#include "asfc_fuzz.h"
#include "net/b64v.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Whether a word of the text starts with ':' and decodes to a tag-101 block.  A character
// outside the base64 alphabet decodes as 0, as 'A' does, so the block is known by what
// the word decodes to, not by its characters.
bool has_block_word(const char *text)
{
    std::string_view t(text);
    size_t i = 0;
    while (i < t.size()) {
        const size_t end = std::min(t.find_first_of(" \n", i), t.size());
        const std::string_view word = t.substr(i, end - i);
        i = end + 1;
        if (word.size() < 4 || word[0] != ':')
            continue;
        std::vector<unsigned char> raw(static_cast<size_t>(b64v_decoded_len(3)));
        b64v_decode(word.data() + 1, raw.data(), 3);
        if (raw[0] == 0 && raw[1] == 101)
            return true;
    }
    return false;
}

} // namespace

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
        FUZZ_CHECK(d.item != nullptr || has_block_word(in.bytes.data()));
        FUZZ_CHECK(d.ci->service[ASFC_SERVICE_SIZE - 1] == '\0');
        FUZZ_CHECK(d.env == nullptr || d.env->count > 0);
    }
    return 0;
}
