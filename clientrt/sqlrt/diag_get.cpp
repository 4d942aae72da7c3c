// GET DIAGNOSTICS: the statement information and, per exception, its SQLSTATE, origins,
// message text and the names it was recorded with.
#include "sqlrt/sqli_diag.h"

#include "core/lvx_env.h"
#include "core/msgfile.h"
#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqltypes.h"
#include "zq_chars.h"

#include <algorithm>
#include <cstring>

namespace {

// This limit applies only to a message merged with its parameter; other texts may fill the whole
// field but its last byte.
constexpr size_t msgfmt_limit = 360;
// Five characters and the terminator.
constexpr int32_t sqlstate_len = 6;
constexpr int32_t origin_len = 20;

// What GET DIAGNOSTICS reports of one exception.
struct exception_view {
    char sqlstate[6];
    char class_origin[origin_len];
    char subclass_origin[origin_len];
    char text[SQLI_DIAG_MSG_SIZE];
    // The length of text without its terminator, taken after one trailing newline is removed.
    int msg_len;
};

// The bytes of the character at p, never 0, so that a loop advancing by it ends. It can exceed
// what is left when the text stops inside a character, so sqli_diag_msgfmt takes the smaller of
// the two.
size_t char_step(zq_locale *loc, const char *p, size_t left)
{
    if (loc == nullptr)
        return 1;
    const int32_t k = zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(p),
                                    left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left));
    return k > 0 ? static_cast<size_t>(k) : 1;
}

// The text of message `number` into buf (SQLI_DIAG_MSG_SIZE bytes); the reader leaves its
// own explanation there when the text cannot be had.
void message_text(int32_t number, char *buf, alltcb *t)
{
    buf[0] = '\0';
    int32_t len = 0;
    msg_read_tcb(t, number, buf, static_cast<int32_t>(SQLI_DIAG_MSG_SIZE), &len, nullptr);
    buf[SQLI_DIAG_MSG_SIZE - 1] = '\0';
}

// False when there is no memory for the message template.
bool fill_exception(const sqli_diag_rec &r, sqlitcb *s, alltcb *t, exception_view &v)
{
    // The map's answer m picks the text: a positive m is itself the number of the message to read,
    // while 0 leaves the choice to the record's code, stored message and parameter.
    const int32_t c = r.sqlcode;
    char w[6];
    std::memcpy(w, r.sqlstate, 6);
    w[5] = '\0';
    int32_t m = sqli_sqlstate_of(v.sqlstate, c, w, s);
    if (m < 0) {
        // The map cannot be read (its failure is in the status): the exception is reported
        // as one the map does not know.
        std::memcpy(v.sqlstate, "IX000", 6);
        // With 0 the branches below still find a text, and a state the record holds with its own
        // message replaces the IX000 just set.
        m = 0;
    }
    // The record's own message counts only where the map has no entry: for DIAG_SRV_ROUTINE, or
    // for a warning, which has code 0 and a state.
    const bool server_text = m == 0 && (c == DIAG_SRV_ROUTINE || (c == 0 && w[0] != '\0'));
    if (m != 0) {
        message_text(m, v.text, t);
    } else if (server_text) {
        const size_t k = r.msg_len < 0 ? 0 : std::min(static_cast<size_t>(r.msg_len), SQLI_DIAG_MSG_SIZE - 1);
        std::memcpy(v.text, r.msg, k);
        v.text[k] = '\0';
        std::memcpy(v.sqlstate, w, 6);
    } else if (r.param[0] == '\0') {
        // With no parameter the template is reported as it stands, conversions included.
        message_text(c, v.text, t);
    } else {
        // The template needs its own buffer, because sqli_diag_msgfmt reads it while writing
        // v.text.
        auto *tmpl = static_cast<char *>(crtv_malloc(SQLI_DIAG_MSG_SIZE));
        if (tmpl == nullptr)
            return false;
        message_text(c, tmpl, t);
        sqli_diag_msgfmt(tmpl, r.param, v.text, SQLI_DIAG_MSG_SIZE, msgfmt_limit);
        crtv_free(tmpl);
    }
    // One trailing newline is dropped before the length is stored: "abc\n" is reported as "abc"
    // with length 3.
    size_t len = strnlen(v.text, SQLI_DIAG_MSG_SIZE - 1);
    if (len > 0 && v.text[len - 1] == '\n')
        v.text[--len] = '\0';
    v.msg_len = static_cast<int>(len);
    const char *co = "IX";
    const char *sco = "IX000";
    if (m != 0)
        co = sco = "ISO 9075";
    else if (server_text)
        co = sco = "U0001";
    std::strcpy(v.class_origin, co);
    std::strcpy(v.subclass_origin, sco);
    return true;
}

int32_t put(sqli_diag_item &it, const void *src, int32_t type, int32_t len, alltcb *t)
{
    return _sqhosthost_tcb(const_cast<void *>(src), type, len, it.hostaddr, it.hosttype, it.hostlen, t);
}

// The failures of GET DIAGNOSTICS leave the records it reads on as they are.
int32_t fail(int32_t code, sqlitcb *s)
{
    sqli_seterr_ix001(code, s);
    return -1;
}

} // namespace

// Builds the message in out, always terminated, and returns its length without the terminator.
// "Table (%s) not found" with "t1" gives "Table (t1) not found"; a null param just removes the
// conversion.
size_t sqli_diag_msgfmt(const char *text, const char *param, char *out, size_t size, size_t limit)
{
    if (out == nullptr || size == 0)
        return 0;
    const size_t cap = std::min(limit, size - 1);
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    size_t at = 0;
    bool placed = false;
    // Copies whole characters of src while they fit; false once one does not.
    auto copy = [&](const char *src, size_t n) {
        size_t i = 0;
        while (i < n) {
            const size_t k = std::min(char_step(loc, src + i, n - i), n - i);
            // A character that does not fit is left out whole: with cap 360 and 359 bytes written,
            // a two-byte character ends the text at 359.
            if (at + k > cap)
                return false;
            std::memcpy(out + at, src + i, k);
            at += k;
            i += k;
        }
        return true;
    };
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    size_t i = 0;
    while (i < n) {
        if (text[i] == '%') {
            // The parameter goes where the first conversion stood; later ones are dropped.
            if (!placed && param != nullptr && !copy(param, std::strlen(param)))
                break;
            placed = true;
            // A conversion is taken as two bytes, the percent sign and the one after it; a percent
            // sign ending the text is skipped alone.
            i += i + 1 < n ? 2 : 1;
            continue;
        }
        const size_t k = std::min(char_step(loc, text + i, n - i), n - i);
        if (!copy(text + i, k))
            break;
        i += k;
    }
    out[at] = '\0';
    return at;
}

extern "C" {

// An exception of -1 asks for the statement information, 1 to n for a record. The item list must
// end with an itemcode of 0, since nothing else stops the loops.
VLM_API int32_t sqli_diag_get_tcb(int32_t, sqli_diag_item *items, int32_t exception, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr || items == nullptr)
        return -1;
    sqli_diag_area *d = s->diag;
    const int32_t n = d != nullptr ? d->count : 0;
    if (exception == -1) {
        for (sqli_diag_item *it = items; it->itemcode != 0; ++it) {
            int count = n;
            int rows = s->sqlca != nullptr ? s->sqlca->sqlerrd[2] : 0;
            switch (it->itemcode) {
            case SQLI_DIAG_NUMBER: put(*it, &count, CINTTYPE, 4, t); break;
            case SQLI_DIAG_MORE: put(*it, "N", CCHARTYPE, 2, t); break;
            case SQLI_DIAG_ROW_COUNT: put(*it, &rows, CINTTYPE, 4, t); break;
            // Items ahead of the unknown one have already been stored by then.
            default: return fail(DIAG_E_BADITEM, s);
            }
        }
        return s->sqlcode != nullptr ? *s->sqlcode : 0;
    }
    // Without an area n is 0, so every number is refused here and d is not dereferenced below.
    if (exception < 1 || exception > n)
        return fail(DIAG_E_BADITEM, s);
    // This refers into the area's array, which is freed when it grows, so no record may be added
    // while r is in use.
    const sqli_diag_rec &r = d->recs[exception - 1];
    auto *v = static_cast<exception_view *>(crtv_malloc(sizeof(exception_view)));
    if (v == nullptr || !fill_exception(r, s, t, *v)) {
        // Reached with v null or with v allocated but not filled.
        crtv_free_if(v);
        return fail(DIAG_E_NOMEM, s);
    }
    const long code = r.sqlcode;
    for (sqli_diag_item *it = items; it->itemcode != 0; ++it) {
        switch (it->itemcode) {
        case SQLI_DIAG_RETURNED_SQLSTATE: put(*it, v->sqlstate, CCHARTYPE, sqlstate_len, t); break;
        case SQLI_DIAG_CLASS_ORIGIN: put(*it, v->class_origin, CCHARTYPE, origin_len, t); break;
        case SQLI_DIAG_SUBCLASS_ORIGIN: put(*it, v->subclass_origin, CCHARTYPE, origin_len, t); break;
        case SQLI_DIAG_MESSAGE_TEXT:
            put(*it, v->text, CCHARTYPE, static_cast<int32_t>(SQLI_DIAG_MSG_SIZE), t);
            break;
        case SQLI_DIAG_MESSAGE_LENGTH: put(*it, &v->msg_len, CINTTYPE, 4, t); break;
        case SQLI_DIAG_SERVER_NAME: put(*it, r.server, CCHARTYPE, SQLI_DIAG_NAME_SIZE, t); break;
        case SQLI_DIAG_CONNECTION_NAME: put(*it, r.conn, CCHARTYPE, SQLI_DIAG_NAME_SIZE, t); break;
        case SQLI_DIAG_VELMORTA_SQLCODE: put(*it, &code, CLONGTYPE, 4, t); break;
        default: break;
        }
    }
    // The items were stored from v, so it can be freed only after the loop.
    crtv_free(v);
    return s->sqlcode != nullptr ? *s->sqlcode : 0;
}

VLM_API int32_t sqli_diag_get(int32_t version, sqli_diag_item *items, int32_t exception)
{
    return sqli_diag_get_tcb(version, items, exception, rt_check_alltcb());
}

} // extern "C"
