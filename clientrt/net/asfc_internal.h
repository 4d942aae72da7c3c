// What the connect codec's files share: the outcome helpers and the tag-109 section.
#ifndef CLIENTRT_NET_ASFC_INTERNAL_H
#define CLIENTRT_NET_ASFC_INTERNAL_H

#include <cstdint>

#include "net/asfc.h"
#include "net/asfc_wire.h"

constexpr int32_t ASFC_E_OLD_REPLY = -25569;

inline int32_t asfc_fail(asf_callctl *ctl, int32_t code)
{
    if (ctl != nullptr)
        ctl->asfcode = code;
    return -1;
}

inline int32_t asfc_nomem(asf_callctl *ctl)
{
    if (ctl != nullptr)
        ctl->oserr = 12;
    return asfc_fail(ctl, ASF_E_NOMEM);
}

inline int32_t asfc_ok(asf_callctl *ctl)
{
    if (ctl != nullptr)
        ctl->asfcode = 0;
    return 0;
}

// A protocol information's version and revision with -1 read as their defaults.
inline int32_t asfc_version_of(const asf_protoinfo &pi)
{
    return pi.version == -1 ? ASFC_DEFAULT_VERSION : pi.version;
}

// The tags codec over a reader or writer (the public form works on position, used count and
// capacity).
int32_t asfc_tags_write(asf_callctl *ctl, asfc_wr *wr, const asf_connitem *item,
                        const evlist *env, const asf_clientinfo *info);
int32_t asfc_tags_read(asf_callctl *ctl, asfc_rd *rd, asf_connitem **item, evlist **env,
                       asf_clientinfo *info);

// The tag-101 block over a reader or writer.
int32_t asfc_block_write(asf_callctl *ctl, asfc_wr *wr, int32_t version, const asf_conninfo *ci,
                         const asf_connitem *item, const evlist *env, const asf_clientinfo *info);
int32_t asfc_block_read(asf_callctl *ctl, asfc_rd *rd, int32_t *version, asf_conninfo **ci,
                        asf_connitem **item, evlist **env, asf_clientinfo *info,
                        asf_dataformat *df);

// The listener's parse of a text-form request (asfc_text_codec, direction 2).
int32_t asfc_text_parse(asf_callctl *ctl, rscbufctl *buf, int32_t *version, asf_conninfo **ci,
                        asf_connitem **item, evlist **env, asf_clientinfo *info,
                        asf_dataformat *df);

// The option words of an option record into out (size bytes, NUL-terminated): their length,
// -1 when they do not fit (nothing is cut), or -25563 for a kind without words.
int32_t asfc_option_words(const asf_connopts *opts, char *out, int32_t size);

#endif
