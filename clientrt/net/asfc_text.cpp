// The text form of the connect request, client side: the request line with its option and
// environment words, and the tag-109 section after " :" in the base64 variant.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "net/asfc_internal.h"
#include "net/b64v.h"

namespace {

// Appends into a fixed buffer, keeping one byte for the NUL; a text that does not fit
// marks the whole build as overflowed and is not cut in.
struct text_out {
    char *buf;
    size_t cap;   // including the NUL's byte
    size_t len = 0;
    bool over = false;

    text_out &operator<<(std::string_view s)
    {
        if (over || cap - 1 - len < s.size()) {
            over = true;
            return *this;
        }
        std::memcpy(buf + len, s.data(), s.size());
        len += s.size();
        buf[len] = '\0';
        return *this;
    }
};

bool given(const char *text) { return text != nullptr && *text != '\0'; }
std::string_view sv(const char *text) { return text != nullptr ? text : ""; }

// " -a", " -l" or " -b" and the option argument right after it, as kinds 1 and 3 write them.
void modifier(text_out &out, const asf_connopts &o, bool with_b)
{
    const char *word = with_b && (o.flags & ASFC_OPT_B) != 0 ? " -b"
                       : (o.flags & ASFC_OPT_A) != 0         ? " -a"
                       : (o.flags & ASFC_OPT_L) != 0         ? " -l"
                                                             : nullptr;
    if (word != nullptr)
        out << word << sv(o.argument);
}

// The section's fixed part and tags into wr; false when it does not fit.
int32_t write_section(asf_callctl *ctl, asfc_wr *wr, int32_t version, const asf_conninfo &ci,
                      const asf_connopts &o, const asf_clientinfo *info)
{
    bool ok = asfc_put_u16(wr, ASFC_TAG_SECTION) && asfc_put_s32(wr, version) &&
              asfc_put_name(wr, ci.proto.family, ASFC_NAME_SIZE) &&
              asfc_put_s32(wr, ci.proto.version) &&
              asfc_put_name(wr, ci.proto.transport, ASFC_NAME_SIZE) &&
              asfc_put_s32(wr, ci.proto.revision) && asfc_put_s32(wr, ci.capability) &&
              asfc_put_s32(wr, ci.word6) && asfc_put_s32(wr, ci.word7) &&
              asfc_put_name(wr, ci.service, ASFC_SERVICE_SIZE) &&
              asfc_put_str16(wr, ci.protocol) &&
              asfc_put_u16(wr, static_cast<uint32_t>(o.kind)) &&
              asfc_put_s32(wr, static_cast<int32_t>(o.flags)) && asfc_put_str16(wr, o.server);
    if (!ok)
        return asfc_nomem(ctl);
    // Options and environment travel as words; the section carries only the client
    // information.
    if (asfc_tags_write(ctl, wr, nullptr, nullptr, info) != 0)
        return -1;
    return asfc_put_u16(wr, ASFC_TAG_END) ? 0 : asfc_nomem(ctl);
}

int32_t text_write(asf_callctl *ctl, rscbufctl *buf, int32_t *version, const asf_conninfo *ci,
                   const asf_connitem *item, const evlist *env, const asf_clientinfo *info)
{
    if (ci == nullptr || item == nullptr || item->kind != ASFC_ITEM_OPTIONS || item->ptr == nullptr)
        return asfc_fail(ctl, ASF_E_BADARG);
    const auto &o = *static_cast<const asf_connopts *>(item->ptr);
    std::array<char, ASFC_OPTION_WORDS_MAX> words;   // NUL-terminated by the builder
    int32_t n = asfc_option_words(&o, words.data(), static_cast<int32_t>(words.size()));
    if (n == ASF_E_BADARG)
        return asfc_fail(ctl, ASF_E_BADARG);
    const char *password = ci->cred.password;
    // Nothing is cut: option words or a password too long for the text form refuse it (the
    // form choice sends such a request in the binary form).
    if (n < 0 || (given(password) && std::strlen(password) > size_t(ASFC_TEXT_PASSWORD_MAX)))
        return asfc_nomem(ctl);
    size_t cap = static_cast<size_t>(std::min(buf->size, ASFC_REQUEST_MAX));
    if (cap == 0)
        return asfc_nomem(ctl);
    text_out out{buf->p, cap};
    out << "srvexec " << sv(ci->cred.user) << " ";
    if (given(password))
        out << "-p" << password;
    out << " " << sv(ci->version) << " " << (ci->stamp != nullptr ? ci->stamp : ASFC_PRODUCT_STAMP)
        << " " << words.data() << " -f" << "IEEEI";
    if (env != nullptr && env->names != nullptr && env->values != nullptr)
        for (int32_t i = 0; i < env->count; ++i)
            out << " " << sv(env->names[i]) << "=" << sv(env->values[i]);
    out << " :";
    if (out.over)
        return asfc_nomem(ctl);
    *version = asfc_version_of(ci->proto);
    std::array<unsigned char, ASFC_REQUEST_MAX> raw;   // filled by the section's writer
    asfc_wr wr{raw.data(), raw.size(), 0};
    if (write_section(ctl, &wr, *version, *ci, o, info) != 0)
        return -1;
    auto coded = static_cast<size_t>(b64v_encoded_len(static_cast<int32_t>(wr.pos)));
    if (cap - 1 - out.len < coded)
        return asfc_nomem(ctl);
    b64v_encode(raw.data(), buf->p + out.len, static_cast<int32_t>(wr.pos));
    out.len += coded;
    buf->p[out.len] = '\0';
    buf->size = static_cast<int32_t>(out.len + 1);
    return asfc_ok(ctl);
}

} // namespace

int32_t asfc_option_words(const asf_connopts *opts, char *out, int32_t size)
{
    if (size <= 0)
        return -1;
    const asf_connopts &o = *opts;
    text_out w{out, static_cast<size_t>(size)};
    out[0] = '\0';
    switch (o.kind) {
    case 1:
        w << "-c" << sv(o.primary) << (given(o.second) ? " " : " -") << sv(o.second);
        modifier(w, o, true);
        break;
    case 2:
        w << "-d" << sv(o.primary) << ((o.flags & ASFC_OPT_EXCL) != 0 ? " -e" : "");
        break;
    case 3:
        w << "-s" << sv(o.primary) << " -";
        modifier(w, o, false);
        break;
    case 4:
        w << "-n" << sv(o.primary)
          << ((o.flags & ASFC_OPT_A) != 0   ? " -a"
              : (o.flags & ASFC_OPT_L) != 0 ? " -l"
              : (o.flags & ASFC_OPT_N) != 0 ? " -n"
                                            : "");
        break;
    case 5:
        w << "-r" << sv(o.primary);
        break;
    case 6:
        w << "-p";
        break;
    case 7:
        w << "-l" << sv(o.second);
        break;
    case 10:
        w << "-x";
        break;
    case 11:
        if (given(o.primary))
            w << "-d" << o.primary;
        else
            w << "-p";
        break;
    default:
        return ASF_E_BADARG;
    }
    if (given(o.group)) {
        w << ((o.flags & ASFC_OPT_GROUP_R) != 0 ? " -gr " : " -g ") << o.group;
        if (given(o.member))
            w << " " << o.member;
    }
    return w.over ? -1 : static_cast<int32_t>(w.len);
}

int32_t asfc_text_codec(asf_callctl *ctl, int32_t direction, rscbufctl *buf, int32_t *version,
                        asf_conninfo **ci, asf_connitem **item, evlist **env,
                        asf_clientinfo *info, asf_dataformat *df)
{
    if (buf == nullptr || buf->p == nullptr || buf->size < 0 || version == nullptr)
        return asfc_fail(ctl, ASF_E_BADARG);
    if (direction == ASFC_WRITE)
        return text_write(ctl, buf, version, ci != nullptr ? *ci : nullptr,
                          item != nullptr ? *item : nullptr, env != nullptr ? *env : nullptr, info);
    if (direction == ASFC_READ)
        return asfc_text_parse(ctl, buf, version, ci, item, env, info, df);
    return asfc_fail(ctl, ASF_E_BADARG);
}
