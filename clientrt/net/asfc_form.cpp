// The choice between the two request forms and the whole requests and replies with their
// markers and end tags, over the text, block and older-reply codecs.
#include <algorithm>
#include <array>
#include <cstring>

#include "net/asfc_internal.h"

namespace {

// Decides whether a request can travel as space-separated words or needs the binary form, and
// frames complete messages around the codecs. A binary message is a two-byte marker, one block and
// an end tag; a final reply has one more word after its marker that tells whether it refuses.
// Readers recognise the form from the first two bytes: "sr" starts a text request, and a reply
// without a known marker is taken as the older format. Writers turn buf->size from the room
// available into the length used. A refusal is reported as an error, yet the decoded records stay
// with the caller.
bool has_any(const char *text, const char *chars)
{
    return text != nullptr && std::strpbrk(text, chars) != nullptr;
}

bool given(const char *text) { return text != nullptr && *text != '\0'; }

// The end tag that must follow a block read from rd.
int32_t expect_end(asf_callctl *ctl, asfc_rd *rd)
{
    uint32_t tag = 0;
    if (asfc_rd_u16(rd, &tag) != ASFC_RD_OK || tag != ASFC_TAG_END)
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    return 0;
}

// A request or reply that refuses: asfcode 7 with the SQL error in oserr.
int32_t refused(asf_callctl *ctl, const asf_connitem *status)
{
    int32_t sql = 0;
    // The error number is taken whatever the status's sub-kind, while status_refuses counts only
    // the errors sub-kind.
    if (status != nullptr && status->kind == ASFC_ITEM_STATUS && status->ptr != nullptr)
        sql = static_cast<const asf_connstatus *>(status->ptr)->sql_error;
    ctl->oserr = sql;
    return asfc_fail(ctl, ASF_REFUSED);
}

// Only the final reply has a refusal word, so in the other replies an error status with a number
// other than 0 is what makes a refusal.
bool status_refuses(const asf_connitem *status)
{
    if (status == nullptr || status->kind != ASFC_ITEM_STATUS || status->ptr == nullptr)
        return false;
    const auto *s = static_cast<const asf_connstatus *>(status->ptr);
    return s->subkind == ASFC_STATUS_ERRORS && s->sql_error != 0;
}

} // namespace

// In the text form a space ends a word and "=" parts an environment name from its value. A
// password "a b" or a value "x=y" would be split wrongly there, so either one forces the binary
// form.
int32_t asfc_needs_binary(const asf_open_params *open)
{
    if (open == nullptr)
        return 0;
    if (open->conninfo != nullptr &&
        (has_any(open->conninfo->cred.user, " ") || has_any(open->conninfo->cred.password, " ")))
        return 1;
    const evlist *env = open->env;
    if (env != nullptr && env->names != nullptr && env->values != nullptr)
        for (int32_t i = 0; i < env->count; ++i)
            if (has_any(env->names[i], " =") || has_any(env->values[i], " ="))
                return 1;
    return 0;
}

// Returns one of the form values, or a negative result for bad arguments, which callers test with
// < 0. The tests run from the record kinds to the contents, and the first that rules out text
// decides.
int32_t asfc_request_form(asf_callctl *ctl, const asf_open_params *open)
{
    if (open == nullptr || open->conninfo == nullptr || open->connitem == nullptr)
        return asfc_fail(ctl, ASF_E_BADARG);
    const asf_conninfo &ci = *open->conninfo;
    const asf_connitem &item = *open->connitem;
    if (item.kind != ASFC_ITEM_OPTIONS && item.kind != ASFC_ITEM_OPAQUE)
        return asfc_fail(ctl, ASF_E_BADARG);
    if (item.kind != ASFC_ITEM_OPTIONS || item.ptr == nullptr)
        return ASFC_FORM_BINARY;
    // Both names begin with "sr", the two bytes by which asfc_request_read knows a text request. A
    // service with another beginning would not be recognised as text.
    if (std::strncmp(ci.service, "srvexec", ASFC_SERVICE_SIZE) != 0 &&
        std::strncmp(ci.service, "srvvelm", ASFC_SERVICE_SIZE) != 0)
        return ASFC_FORM_BINARY;
    if (asfc_needs_binary(open) != 0)
        return ASFC_FORM_BINARY;
    // The listener finds the user, version and stamp by their places among the words, so
    // none of them may be missing from a text form; and nothing is cut to fit it.
    if (!given(ci.cred.user) || !given(ci.version) ||
        (given(ci.cred.password) && std::strlen(ci.cred.password) > size_t(ASFC_TEXT_PASSWORD_MAX)))
        return ASFC_FORM_BINARY;
    std::array<char, ASFC_OPTION_WORDS_MAX> words;
    int32_t n = asfc_option_words(static_cast<const asf_connopts *>(item.ptr), words.data(),
                                  static_cast<int32_t>(words.size()));
    // Only -1 selects the binary form; another negative result skips the word count and still
    // chooses text.
    if (n == -1)
        return ASFC_FORM_BINARY;
    // A text the listener's word table cannot hold goes in the binary form.
    if (n >= 0) {
        // Six fixed words, one for a password and one for each environment entry, then the option
        // words. A password, two entries and options "-a b" make 6 + 1 + 2 + 2 = 11.
        int32_t count = 6 + (given(ci.cred.password) ? 1 : 0) + (open->env != nullptr ? open->env->count : 0);
        for (int32_t i = 0; i < n; ++i)
            count += words[size_t(i)] != ' ' && (i == 0 || words[size_t(i) - 1] == ' ') ? 1 : 0;
        if (count > ASFC_TEXT_WORDS_MAX)
            return ASFC_FORM_BINARY;
    }
    return ASFC_FORM_TEXT;
}

// *form is set once the choice has succeeded, even if the encoding then fails. In the binary form
// buf->size changes only on success.
int32_t asfc_request_write(asf_callctl *ctl, const asf_open_params *open,
                           const asf_clientinfo *info, rscbufctl *buf, int32_t *form)
{
    if (buf == nullptr || (buf->p == nullptr && buf->size != 0) || buf->size < 0 || form == nullptr)
        return asfc_fail(ctl, ASF_E_BADARG);
    int32_t f = asfc_request_form(ctl, open);
    if (f < 0)
        return -1;
    *form = f;
    asf_conninfo *ci = open->conninfo;
    asf_connitem *item = open->connitem;
    evlist *env = open->env;
    int32_t version = 0;
    if (f == ASFC_FORM_TEXT)
        return asfc_text_codec(ctl, ASFC_WRITE, buf, &version, &ci, &item, &env,
                               const_cast<asf_clientinfo *>(info), nullptr);
    // A larger buffer does not allow a longer request: the writer stops at ASFC_REQUEST_MAX.
    size_t cap = static_cast<size_t>(std::min(buf->size, ASFC_REQUEST_MAX));
    asfc_wr wr{reinterpret_cast<unsigned char *>(buf->p), cap, 0};
    if (!asfc_put_u16(&wr, ASFC_MARK_ONE_STEP))
        return asfc_nomem(ctl);
    if (asfc_block_write(ctl, &wr, asfc_version_of(ci->proto), ci, item, env, info) != 0)
        return -1;
    if (!asfc_put_u16(&wr, ASFC_TAG_END))
        return asfc_nomem(ctl);
    buf->size = static_cast<int32_t>(wr.pos);
    return asfc_ok(ctl);
}

int32_t asfc_request_read(asf_callctl *ctl, rscbufctl *buf, int32_t *version, asf_conninfo **ci,
                          asf_connitem **item, evlist **env, asf_clientinfo *info,
                          asf_dataformat *df, int32_t *form)
{
    if (buf == nullptr || (buf->p == nullptr && buf->size != 0) || buf->size < 0 ||
        version == nullptr || form == nullptr)
        return asfc_fail(ctl, ASF_E_BADARG);
    if (buf->size >= 2 && buf->p[0] == 's' && buf->p[1] == 'r') {
        *form = ASFC_FORM_TEXT;
        return asfc_text_codec(ctl, ASFC_READ, buf, version, ci, item, env, info, df);
    }
    *form = ASFC_FORM_BINARY;
    asfc_rd rd = asfc_rd_over(buf->p, static_cast<size_t>(buf->size));
    uint32_t marker = 0;
    // Requests have only the one-step marker; the first and final markers belong to replies.
    if (asfc_rd_u16(&rd, &marker) != ASFC_RD_OK || marker != ASFC_MARK_ONE_STEP)
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    // On a failure here, or a missing end tag after it, the records already read remain in the out
    // pointers for the caller to free.
    if (asfc_block_read(ctl, &rd, version, ci, item, env, info, df) != 0)
        return -1;
    return expect_end(ctl, &rd) != 0 ? -1 : asfc_ok(ctl);
}

int32_t asfc_reply_write(asf_callctl *ctl, int32_t marker, int32_t refused_word,
                         int32_t peer_version, int32_t option_kind, int32_t version,
                         asf_conninfo *ci, asf_connitem *status, evlist *env,
                         const asf_clientinfo *info, rscbufctl *buf)
{
    if (buf == nullptr || (buf->p == nullptr && buf->size != 0) || buf->size < 0)
        return asfc_fail(ctl, ASF_E_BADARG);
    // A peer this old gets the status alone: the marker, refusal word, connection information,
    // environment and client information are not sent.
    if (peer_version < ASFC_OLD_REPLY_BELOW)
        return asfc_old_reply_codec(ctl, option_kind, ASFC_WRITE, buf, nullptr, nullptr, &status,
                                    nullptr, nullptr, nullptr);
    if (marker != ASFC_MARK_ONE_STEP && marker != ASFC_MARK_FIRST && marker != ASFC_MARK_FINAL)
        return asfc_fail(ctl, ASF_E_BADARG);
    asfc_wr wr{reinterpret_cast<unsigned char *>(buf->p), static_cast<size_t>(buf->size), 0};
    if (!asfc_put_u16(&wr, static_cast<uint32_t>(marker)) ||
        (marker == ASFC_MARK_FINAL && !asfc_put_u16(&wr, refused_word != 0 ? 1 : 0)))
        return asfc_nomem(ctl);
    if (asfc_block_write(ctl, &wr, version, ci, status, env, info) != 0)
        return -1;
    if (!asfc_put_u16(&wr, ASFC_TAG_END))
        return asfc_nomem(ctl);
    buf->size = static_cast<int32_t>(wr.pos);
    return asfc_ok(ctl);
}

// Returns 0 for an accepting reply. A refusal gives -1 with asfcode ASF_REFUSED, and the records
// stay in the out pointers, which is how asfc_connect can still hand them to its caller.
int32_t asfc_reply_read(asf_callctl *ctl, int32_t option_kind, rscbufctl *buf, int32_t *version,
                        asf_conninfo **ci, asf_connitem **status, evlist **env,
                        asf_clientinfo *info, asf_dataformat *df, int32_t *marker)
{
    if (buf == nullptr || (buf->p == nullptr && buf->size != 0) || buf->size < 0 || marker == nullptr)
        return asfc_fail(ctl, ASF_E_BADARG);
    asfc_rd rd = asfc_rd_over(buf->p, static_cast<size_t>(buf->size));
    uint32_t m = 0;
    // A reply too short for a marker also goes to the older codec, which gets the whole buffer
    // from its start, because the two bytes were taken through a separate cursor.
    if (asfc_rd_u16(&rd, &m) != ASFC_RD_OK ||
        (m != ASFC_MARK_ONE_STEP && m != ASFC_MARK_FIRST && m != ASFC_MARK_FINAL)) {
        *marker = 0;
        return asfc_old_reply_codec(ctl, option_kind, ASFC_READ, buf, version, ci, status, env,
                                    info, df);
    }
    *marker = static_cast<int32_t>(m);
    uint32_t word = 0;
    // The refusal word may only be 0 or 1; for the other markers word stays 0.
    if (m == ASFC_MARK_FINAL && (asfc_rd_u16(&rd, &word) != ASFC_RD_OK || word > 1))
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    if (asfc_block_read(ctl, &rd, version, ci, status, env, info, df) != 0)
        return -1;
    if (expect_end(ctl, &rd) != 0)
        return -1;
    // A reply may come without an item, but one that is present must be a status, since callers
    // read it as such.
    if (*status != nullptr && (*status)->kind != ASFC_ITEM_STATUS)
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    if (word == 1 || status_refuses(*status))
        return refused(ctl, *status);
    return asfc_ok(ctl);
}
